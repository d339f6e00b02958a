// Lightweight systems.
#pragma once

namespace z {
struct lightweight_manager {
    // Counts and sets up the scene's lightweight systems once its objects are counted.
    static void setup() {}
    static void scene_setup() {}
    static void reset() {}
};
} // namespace z
