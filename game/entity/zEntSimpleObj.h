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

struct RpWorld;
struct zScene;
// Calls the update of every simple object with a custom update that is not culled.
inline void zEntSimpleObj_MgrCustomUpdate(zScene*, float) {}
// Draws the managed simple objects, and calls the custom render of those that have one.
inline void zEntSimpleObj_MgrUpdateRender(RpWorld*, float) {}
inline void zEntSimpleObj_MgrCustomRender() {}
