// Lightweight systems.
#pragma once

namespace z {
struct lightweight_manager {
    // Counts and sets up the scene's lightweight systems once its objects are counted.
    static void setup() {}
    static void scene_setup() {}
    static void reset() {}
    static void update(float) {}
    static void render() {}
    static void post_render_3d() {}
    static void post_render_2d() {}
};
} // namespace z
