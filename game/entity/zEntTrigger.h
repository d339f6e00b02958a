// Triggers.
#pragma once

class xSerial;
struct zEntTrigger;

inline void zEntTriggerSave(zEntTrigger*, xSerial*) {}
inline void zEntTriggerLoad(zEntTrigger*, xSerial*) {}
