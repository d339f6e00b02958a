// Lightweight systems.
#pragma once

namespace z {
struct lightweight_manager {
    static void scene_setup() {}
    static void reset() {}
    static void update(float) {}
    static void render() {}
    static void post_render_3d() {}
    static void post_render_2d() {}
};
} // namespace z
