// Simple objects.
#pragma once

#include <cstdint>

class xSerial;
struct zEntSimpleObj;

inline void zEntSimpleObj_Setup(zEntSimpleObj*) {}
inline void zEntSimpleObj_Save(zEntSimpleObj*, xSerial*) {}
inline void zEntSimpleObj_Load(zEntSimpleObj*, xSerial*) {}
// Sorts the scene's simple objects into the manager's render and custom lists.
inline void zEntSimpleObj_MgrInit(zEntSimpleObj**, uint32_t) {}
