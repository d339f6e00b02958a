// Lightweight systems.
#pragma once

namespace z {
struct lightweight_manager {
    // Does nothing yet. Once built: counts and sets up the scene's lightweight systems once its
    // objects are counted.
    static void setup() {}          // hook: until zLightweight
    static void scene_setup() {}    // hook: until zLightweight
    static void reset() {}          // hook: until zLightweight
    static void update(float) {}    // hook: until zLightweight
    static void render() {}         // hook: until zLightweight
    static void post_render_3d() {} // hook: until zLightweight
    static void post_render_2d() {} // hook: until zLightweight
};
} // namespace z
