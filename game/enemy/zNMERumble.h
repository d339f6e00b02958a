// Enemy rumble.
#pragma once

// Looks up the objects the enemy rumble table names.
inline void zNMERumbleScenePostInit() {}
