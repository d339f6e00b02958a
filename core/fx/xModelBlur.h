// Model blur: the after-image trail of a moving model. The owner keeps an `xModelBlur`
// handle, activates it with a lifetime, an opacity and a configuration, and reports the
// model's position every frame with `move`. For each active blur (six at most) the module
// keeps the last 32 positions, ages them, drops those older than the lifetime, and resamples
// the path they describe into evenly spaced trail points whose weights fall from the
// configured opacity at the model to 0 at the trail's end.
//
// The trail is not drawn: `render_all` visits the active blurs and draws nothing; the points
// are there for whoever draws them (`points`).
#pragma once

#include "core/math/xMath3.h"

#include <cstdint>

struct xModelInstance;

class xModelBlur {
  public:
    static constexpr int32_t MAX_ACTIVE = 6;
    static constexpr int32_t MAX_SAMPLES = 32;
    static constexpr int32_t MAX_POINTS = 32;

    enum : uint32_t {
        FLAG_KEEP_ALIVE = 0x2, // stays active when the lifetime reaches 0
        FLAG_FROZEN = 0x8,     // the per-frame update skips the blur
    };

    // The owner's configuration, read through a pointer while the blur is active.
    struct config_data {
        uint32_t flags;
        float drawing[4];   // for the drawing of the trail; not read here
        float alpha_scale;  // weight of the newest trail point per unit of opacity
        float spacing;      // distance between trail points and between the newest samples
        float drawing2;     // for the drawing of the trail; not read here
        int32_t max_points; // most trail points built a frame (32 at most are kept)
    };

    struct sample_data {
        uint8_t is_new; // added since the last update: not aged in that update
        float age;      // seconds
        xVec3 loc;
    };
    struct point_data {
        float weight;
        xVec3 loc;
    };
    // A value blended from `start` to `target` as `t` runs from 0 to 1 at `rate` a second.
    struct blend_data {
        float current, start, target, t, rate;
    };
    struct activity_data {
        int32_t index; // the record's slot in the table
        xModelBlur* owner;
        const config_data* config;
        xModelInstance* model;
        xVec3 last_loc;
        sample_data samples[MAX_SAMPLES]; // a ring; `head` is the newest
        point_data points[MAX_POINTS];
        int32_t head;
        int32_t samples_size;
        int32_t points_size;
        blend_data lifetime;
        blend_data opacity;
    };

    activity_data* activity = nullptr; // null while inactive

    // The handle starts inactive.
    void create();
    // Takes a record (false when six blurs are active). An active handle only gets the new
    // lifetime and opacity, and keeps its configuration and model.
    bool activate(float lifetime, float opacity, const config_data& config, xModelInstance* model);
    // Releases the record, if any.
    void deactivate();
    // Blends the lifetime to `lifetime` over `time` seconds (at once when `time` is 0 or the
    // lifetime already is that). A blend to 0 ends the blur when it arrives, unless
    // FLAG_KEEP_ALIVE. Does nothing on an inactive handle.
    void set_lifetime(float lifetime, float time);
    // Adds the model's position to the history. Does nothing on an inactive handle.
    void move(const xVec3& loc);
    // The trail points built by the last update (none while inactive): their count, and
    // the points in *out.
    int32_t points(const point_data** out) const;
    // The `i`-th history sample from the newest (i < samples_size); null when out of range.
    const sample_data* sample(int32_t i) const;

    // Once a frame from the game loop: blends, ages and resamples every active blur that is
    // not frozen; a blur whose lifetime has run out is released.
    static void update_all(float dt);
    // Visits the active blurs when rendering is enabled; draws nothing.
    static void render_all();
    static void render_enable(bool on);
    // Scene reset: every owner's handle cleared, no blur active.
    static void reset_all();
    // The camera texture and the six records for the scene; none active.
    static void scene_enter();
    // Every owner's handle cleared, the records forgotten, the camera texture destroyed.
    static void scene_exit();
    // Active blurs (tests and the debug display).
    static int32_t active_count();
};
