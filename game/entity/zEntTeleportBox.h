// Teleport boxes.
#pragma once

class xSerial;
struct _zEntTeleportBox;

inline void zEntTeleportBox_Setup(_zEntTeleportBox*) {}
inline void zEntTeleportBox_Save(_zEntTeleportBox*, xSerial*) {}
inline void zEntTeleportBox_Load(_zEntTeleportBox*, xSerial*) {}
