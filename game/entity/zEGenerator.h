// Generators.
#pragma once

class xSerial;
struct xScene;
struct zEGenerator;

inline void zEGenerator_Setup(zEGenerator*, xScene*) {}
inline void zEGenerator_Reset(zEGenerator*, xScene*) {}
inline void zEGenerator_Save(zEGenerator*, xSerial*) {}
inline void zEGenerator_Load(zEGenerator*, xSerial*) {}
