// Puts the rescue's countdown at `seconds` as the run checks read it: the out state with the
// player on out-of-bounds ground this frame (a negative value reads as no countdown).
#pragma once

#include "game/player/zEntPlayerOOBState.h"

inline void setOOBCountdown(float seconds) {
    oob_state::OOBState::shared.reset_timer = oob_state::OOBState::fixed.reset_time;
    oob_state::OOBState::shared.out_timer = seconds;
}
