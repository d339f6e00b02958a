// Motion blur of models.
#pragma once

#include "core/math/xMath3.h"

#include <cstdint>

struct xModelInstance;

// A blur: copies of a model drawn along the trail of positions it was moved through.
class xModelBlur {
  public:
    // Eight values of the blur kit (the seventh: the smallest distance between two recorded
    // positions of the trail) and the number of copies drawn.
    struct config_data {
        float value[8];
        uint32_t copies;
    };

    // Does nothing yet. Once built: starts the blur of `model` (at most six at once).
    void activate(float, float, const config_data&, xModelInstance*) {} // hook: until xModelBlur
    // Does nothing yet. Once built: records the next position of the trail.
    void move(const xVec3&) {} // hook: until xModelBlur
    // Does nothing yet. Once built: ends the blur.
    void deactivate() {} // hook: until xModelBlur

    static void update_all(float dt);
    static void reset_all() {}   // hook: until xModelBlur
    static void scene_enter() {} // hook: until xModelBlur
    static void scene_exit() {}  // hook: until xModelBlur
    static void render_all() {}  // hook: until xModelBlur
};
