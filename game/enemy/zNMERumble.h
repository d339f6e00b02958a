// Enemy rumble.
#pragma once

// Does nothing yet. Once built: looks up the objects the enemy rumble table names.
inline void zNMERumbleScenePostInit() {} // hook: until zNMERumble
