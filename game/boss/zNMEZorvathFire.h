// The final boss's fire: the hose (stage 0) and the lightning (stages 1 and 2), his own
// particle pool, and the burn marks on the player with their smoke.
#pragma once

#include "core/math/xMath3.h"

#include <cstdint>

struct RpAtomic;
struct RwTexture;
struct RwIm3DVertex;
struct zLightning;
struct ZorvathLoopingSound;

// One particle of the boss's pool.
struct zZorvathParticle {
    xVec3 pos;
    float age;
    xVec3 vel;
    float age_rate;
    uint8_t kind; // 0 stream, 1 swirl, 2 falling, 3 splash
    uint8_t tex_key, col_key, size_key;
    uint8_t kind_data[28];
};

// One lightning ring.
struct ZorvathRing {
    xMat4x3 mat;
    zLightning* bolt;
    float radius;
    float grow_speed;
    float launch_time;
};

// One burn mark on the player.
struct ZorvathScorch {
    RpAtomic* atomic;
    const xMat4x3* mat;
    float area;
    float age;
};

// Data of the fire modes, the particle pool and the burn marks.
struct ZorvathFireData {
    xVec3 nozzle_history[20] = {};
    uint32_t nozzle_count = 0, nozzle_index = 0;
    float hose_time = -1.0f;
    float stream_accum = 0.0f;
    float swirl_accum[2] = {};
    int32_t hose_started = 0;
    xVec3 hose_sound_pos = {}, hose_sound_vel = {};
    float hose_impact_time = -1.0f;
    xVec3 hose_impact_pos = {};
    float bolt_time = -1.0f;
    zLightning* beam_bolt = nullptr;
    xVec3 beam_tip = {};
    zLightning* feelers[12] = {};
    xVec3 feeler_ends[12][2] = {};
    ZorvathRing rings[12] = {};
    int32_t rings_launched = 0;
    zZorvathParticle particles[1024] = {};
    int32_t particle_count = 0;
    RwTexture* particle_texture = nullptr;
    RwTexture* decal_texture = nullptr;
    ZorvathScorch scorches[16] = {};
    int32_t scorch_count = 0;
    float scorch_accum = 0.0f;
    float scorch_area = 0.0f;
};

namespace Zorvath {
// The bolts' draw callbacks. Today: nothing.
void LightningBeamRenderCB(zLightning* bolt, RwIm3DVertex* core, RwIm3DVertex* glow,
                           unsigned count);
void LightningFeelerRenderCB(zLightning* bolt, RwIm3DVertex* core, RwIm3DVertex* glow,
                             unsigned count);
void LightningRingRenderCB(zLightning* bolt, RwIm3DVertex* core, RwIm3DVertex* glow,
                           unsigned count);
// The fire loops' sound callbacks. Today: false (the sound ends).
bool SndHose(ZorvathLoopingSound* slot);
bool SndLightning(ZorvathLoopingSound* slot);
bool SndRing(ZorvathLoopingSound* slot);
// The decal service's callbacks for a burn mark made and destroyed. Today: nothing.
void DecalEmitCB(RpAtomic* decal, const xMat4x3* mat);
void DecalDestCB(RpAtomic* decal);
namespace Par {
// Fills a smoke particle from a random burn mark. Today: 2, the particle untouched.
int EmitScorchCB(zZorvathParticle* p, void* user, float t);
} // namespace Par
} // namespace Zorvath
