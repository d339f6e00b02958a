// Light volumes: drawable volumes of light (a spotlight's cone derives from one). Active
// volumes are listed in a table of 64 slots for the scene; on this platform they are
// listed but never drawn.
#pragma once

#include "core/math/xColor.h"

#include <cstdint>

struct RpAtomic;

class xLightVolume {
  public:
    static constexpr uint32_t MAX_ACTIVE = 64;

    // Each kind of volume draws itself.
    virtual void render() = 0;
    virtual void render_immediate_pass(xColor_tag, bool, bool) {}

    // A new volume is inactive.
    void create();
    // Takes the first free slot; false (still inactive) when all 64 are in use.
    bool activate();
    // Gives up the slot; the volume in the last used slot moves into it. Only for an
    // active volume.
    void deactivate();
    bool active() const { return slot != nullptr; }

    // The scene's table, from the active heap, empty.
    static void scene_enter();
    static void scene_exit();
    // Every active volume becomes inactive; the table empties.
    static void reset_all();
    // Light volumes are not drawn on this platform: both do nothing.
    static void render_all();
    static void render_atomic(RpAtomic*, xColor_tag, bool, unsigned int);

    static xLightVolume** activities;
    static uint32_t activities_used;

  protected:
    ~xLightVolume() = default;

  private:
    xLightVolume** slot = nullptr;
};
