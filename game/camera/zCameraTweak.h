// Camera tweaks.
#pragma once

void zCameraTweakGlobal_Init();

class xSerial;
struct zCameraTweak;

// Empties the stack of active tweaks and puts the tweak values back to neutral.
void zCameraTweakGlobal_Reset();
// The saved state of a camera tweak is its base record.
void zCameraTweak_Save(zCameraTweak* tweak, xSerial* s);
void zCameraTweak_Load(zCameraTweak* tweak, xSerial* s);
