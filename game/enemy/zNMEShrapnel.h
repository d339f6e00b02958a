// Enemy shrapnel.
#pragma once

// Does nothing yet. Once built: looks up the objects the enemy shrapnel table names.
inline void zNMEShrapnelScenePostInit() {} // hook: until zNMEShrapnel
