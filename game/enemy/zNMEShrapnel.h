// Enemy shrapnel.
#pragma once

// Looks up the objects the enemy shrapnel table names.
inline void zNMEShrapnelScenePostInit() {}
