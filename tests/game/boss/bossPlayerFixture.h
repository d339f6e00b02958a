// The player the boss fights' tests put beside the boss, made of the test's own entity,
// frame, model and matrix.
#pragma once

#include "core/entity/xEnt.h"
#include "core/math/xMath3.h"
#include "core/model/xModel.h"
#include "core/collision/xBound.h"
#include "game/player/zEntPlayer.h"
#include "game/zGlobals.h"

namespace bosstest {

// Puts the player entity at `at` and makes it the program's player: one matrix, its frame, a
// sphere bound of radius 0.5 centred 0.5 above `at`; in health (3 of 3), unhurt, without
// control grace time, the first character current, a hit keeping him hurt `hitTime` seconds.
inline void placePlayer(xEnt& player, xEntFrame& frame, xModelInstance& model, xMat4x3& mat,
                        const xVec3& at, float hitTime) {
    mat = g_I3;
    mat.pos = at;
    model.Mat = &mat;
    player.model = &model;
    player.frame = &frame;
    player.bound.type = XBOUND_TYPE_SPHERE;
    player.bound.sph = {at + xVec3{0.0f, 0.5f, 0.0f}, 0.5f};
    zPlayerGlobals& p = globals.player;
    p.ent = &player;
    p.currentCharData = &p.tamblorData;
    p.tamblorData.Health = 3;
    p.tamblorData.MaxHealth = 3;
    p.damageTimer = 0.0f;
    p.controlGraceTime = 0.0f;
    p.g.DamageTimeHit = hitTime;
    gCurrentPlayer = 0;
}

} // namespace bosstest
