// Move points of the game.
#pragma once

#include "core/base/xBase.h"

struct zMovePoint;
struct zScene;

inline void zMovePointSetup(zMovePoint*, zScene*) {}
// The saved state of a move point is its base record.
inline void zMovePointSave(zMovePoint* mvpt, xSerial* s) {
    xBaseSave(reinterpret_cast<xBase*>(mvpt), s);
}
inline void zMovePointLoad(zMovePoint* mvpt, xSerial* s) {
    xBaseLoad(reinterpret_cast<xBase*>(mvpt), s);
}
