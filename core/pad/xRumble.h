// Rumble: the manager that mixes the running rumble effects into one strength per frame.
#pragma once

#include "core/math/xMath3.h"

struct _tagxPad;

namespace xRumble {

class Manager {
  public:
    static Manager& Get();
    void Reset();
    void StopRumbling();
    // One frame for one pad; the listener is where emitters are felt from.
    void Update(_tagxPad* pad, const xVec3& listener, float dt, bool paused);
};

} // namespace xRumble
