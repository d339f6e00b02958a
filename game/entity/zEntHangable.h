// Hangers.
#pragma once

class xSerial;
struct zEntHangable;

inline void zEntHangable_SetupFX() {}
inline void zEntHangable_Reset(zEntHangable*) {}
inline void zEntHangable_Save(zEntHangable*, xSerial*) {}
inline void zEntHangable_Load(zEntHangable*, xSerial*) {}
