// The robots' base: for now what the robots' move goals need of it, the path they follow and
// their current move speed. Hit points, stun, the default brain and the rest come with the
// robot kinds.
#pragma once

#include "game/enemy/zNMECommon.h"
#include "game/enemy/zNMENavNet.h"

class zNMEStandard : public zNMECommon {
  public:
    void* Gimme_NavNet() override { return &navnet; }

    zNMENavNet navnet;
    float spd_move = 0.0f; // units per second, set by the move goals
};
