// Lightweight systems.
#pragma once

namespace z {
struct lightweight_manager {
    static void scene_setup() {}
    static void reset() {}
};
} // namespace z
