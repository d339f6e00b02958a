// Where a particle generator's particles are born: a frame (fixed, or following an entity's
// model or one of its bones, with an offset) and an emission volume (point, sphere, circle,
// line, cylinder, capsule or the vertices of the attached entity's models). While its
// generator is on, a locator holds one record of a pool of 128; live records are packed at
// the front and a released record is filled by the last one.
//
// Volume parameters at 0x5C of the generator asset, by kind:
//   1 sphere  f32 radius
//   2 circle  f32 radius, f32 arc in radians
//   3 line    u8 flags (bit 0: flat ends), 3 bytes, f32 radius (0 or less: thin line),
//             f32 length
//   4 model   u8 flags (bit 0: not usable), u8 skip mask (bit i: skip the i-th model of the
//             chain), 2 bytes, f32 expansion
#pragma once

#include "core/math/xMath3.h"

#include <cstdint>

struct xEnt;
struct xModelInstance;
struct zParticleAsset;

constexpr int32_t ZPARTICLE_LOCATOR_ACTIVITIES = 128;
constexpr int32_t ZPARTICLE_LOCATOR_MODELS = 8;

class zParticleLocator {
  public:
    struct activity_data;
    activity_data* activity = nullptr;

    // Inactive.
    void create() { activity = nullptr; }
    // Takes a record and sets its frame and volume up. True at once when already active;
    // false when the pool is full or the set-up fails (the locator stays inactive).
    bool activate(const zParticleAsset& asset, xEnt* entity);
    // Gives the record back (the last live record moves into its place).
    void deactivate();
    void restart() {}
    // Follows the attachment; the time step is not used.
    void update(float dt);
    // Writes `count` birth positions, each the xVec3 at data + i * stride + offset.
    void make_locations(void* data, int32_t stride, int32_t count, int32_t offset) const;
    const xMat4x3* get_frame() const;
    void get_center(xVec3& out) const;
    bool active() const { return activity != nullptr; }

    // The pool from the level heap, empty; at every scene enter.
    static void scene_enter();
    // Forgets the pool, which goes with the scene's heap.
    static void scene_exit();
    // Records in use (tests and the debug display).
    static int32_t activities_used();
};

struct zParticleLocator::activity_data {
    zParticleLocator* owner;
    const zParticleAsset* asset;
    void (*attach_update)(activity_data& a);
    void (*sampler)(const activity_data& a, xVec3& offset);
    xMat4x3 local_frame;
    uint32_t bone;
    union {
        struct {
            float radius;
            float length_or_scale; // line: length; circle: angle scale
            uint32_t cap_threshold;
        } shape;
        struct {
            int32_t vert_count[ZPARTICLE_LOCATOR_MODELS];
            xModelInstance* models[ZPARTICLE_LOCATOR_MODELS];
            int32_t model_count;
            int32_t total_verts;
        } model;
    } volume;
    xEnt* entity;
    xMat4x3 world_frame;
    const xMat4x3* frame;
};
