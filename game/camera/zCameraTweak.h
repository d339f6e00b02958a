// Camera tweaks.
#pragma once

void zCameraTweakGlobal_Init();
