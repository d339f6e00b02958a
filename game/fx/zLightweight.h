// Lightweight systems: objects the scene drives through its phases (set-up, update, render,
// reset, exit) without entries in the scene's object registry.
#pragma once

#include <cstdint>

namespace z {

// A system the lightweight manager drives. Every phase does nothing unless overridden.
class lightweight_system {
  public:
    virtual ~lightweight_system() = default;
    virtual void scene_setup() {}
    virtual void reset() {}
    virtual void update(float) {}
    virtual void render() {}
    virtual void post_render_2d() {}
    virtual void post_render_3d() {}
    virtual void exit() {}
};

// Each phase calls the same operation of every registered system, in registration order.
struct lightweight_manager {
    static constexpr int32_t MAX_SYSTEMS = 10;

    // At scene init: no systems.
    static void setup();
    // Adds a system for this scene; false when it is null or ten are registered already.
    static bool add(lightweight_system* system);
    static int32_t count();

    static void scene_setup();
    static void reset();
    static void update(float dt);
    static void render();
    static void post_render_3d();
    static void post_render_2d();
    static void exit();
};

} // namespace z
