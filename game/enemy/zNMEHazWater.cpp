/*
 * Water effect hazards. One shared set-up gives every kind a model, a size of 1 and a UV scroll
 * speed, or turns scrolling off when the model has nothing to scroll. Each update moves the
 * current size from the start size toward the end size as the flight fraction grows. Splash rings
 * throw liquid shrapnel on their first update and are drawn twice with a pulsing height. Droplets
 * and bow waves emit sea mist from their own emitter whenever their timer fires.
 */
#include "game/enemy/zNMEHazWater.h"

#include "core/model/xModel.h"
#include "game/enemy/zNMEHazBlast.h"

#include <cmath>

namespace {

constexpr uint32_t kWaterFlags = 0x109980;

const NPARCurve kDripCurve[2] = {{0.0f, 30, 80, 135, 255, 1.0f}, {1.0f, 30, 80, 135, 0, 0.5f}};

constexpr SparkyEmitter seaDrips(const NPARCurve* keys) {
    return {NPAR_TYP_SEAMIST,
            0,
            0,
            10.0f,
            0.0f,
            0.15f,
            1.0f,
            0.25f,
            0.1f,
            0.9f,
            32,
            1.0f,
            0.5f,
            1,
            0,
            1.0f,
            -1.0f,
            10.0f,
            -1.0f,
            10.0f,
            5.0f,
            0.0f,
            0.0f,
            {0, 0, 0},
            keys,
            2,
            1.0f,
            3.0f};
}

// The steps every water kind's Configure shares; the scroll speed is the class's.
int32_t configure(HAZBasic& k, zNMEHazard* h, float speedU, float speedV) {
    // The flags are set before the model set-up, so a record whose set-up fails and returns 0
    // still carries them.
    h->flags |= kWaterFlags;
    if (k.StdModelSetup(h) == 0)
        return 0;
    // A lifespan of 1 second, with start and end sizes both 1, so the size stays 1 unless a caller
    // changes kindF after configure.
    h->remaining = 1.0f;
    h->typdata.kindF[0] = 1.0f;
    h->typdata.kindF[1] = 1.0f;
    h->typdata.radius = 1.0f;
    h->typdata.vel = {0.0f, 0.0f, 0.0f};
    HAZUVAnimInfo* uv = k.uvinfo;
    // With no atomic or no copied UVs, the scroll flag is cleared, so the module never queues this
    // type for scrolling.
    if (uv == nullptr || uv->atomic == nullptr || uv->uvCopy == nullptr) {
        h->flags &= ~HAZ_FLAG_UVSCROLL;
    } else {
        uv->speedU = speedU;
        uv->speedV = speedV;
    }
    return 1;
}

void grow(zNMEHazard* h) {
    zNMEHazardTypData& d = h->typdata;
    // A linear blend on the flight fraction: start 1, end 3, fraction 0.5 gives a radius of 2.
    d.radius = d.kindF[0] + h->fraction * (d.kindF[1] - d.kindF[0]);
}

void opaque(zNMEHazard* h) {
    if (h->model != nullptr) {
        h->model->Flags |= 0x4000;
        h->model->Alpha = 1.0f;
    }
}

} // namespace

namespace Droplet::FX_SeaDrips {
const SparkyEmitter sea_drips = seaDrips(kDripCurve);
}
namespace BowWave::FX_SeaDrips {
const SparkyEmitter sea_drips = seaDrips(kDripCurve);
}

// Only the seven liquid ring types have shrapnel: 62 gives index 6 and 68 gives index 12. Any
// other type gives 0, which means no shrapnel.
int32_t HAZ_WaveRingShrapnel(int32_t type) {
    return type >= 62 && type <= 68 ? type - 56 : 0;
}

// ---- The splash ring ------------------------------------------------------------------------

void WaveRing::HAZWaveRing::ScenePostInit() {
    Stuff_PostInit();
    zNMEParFX_PartyInvite(NPAR_TYP_RAIN, nullptr, 0);
}

int32_t WaveRing::HAZWaveRing::Configure(zNMEHazard* h) {
    return configure(*this, h, 0.0f, -1.0f);
}

void WaveRing::HAZWaveRing::Update(zNMEHazard* h, float) {
    // A ring does not wait for the module's second timed step; it asks to be discarded on its
    // first update after life runs out.
    if (h->flags & HAZ_FLAG_LIFE_OUT) {
        h->flags |= HAZ_FLAG_DISCARD;
        return;
    }
    grow(h);
    // The ring grows before the launch, so the droplets' speed uses this frame's radius.
    if (h->flags & HAZ_FLAG_FIRSTFRAME)
        LaunchDroplets(h);
}

void WaveRing::HAZWaveRing::LaunchDroplets(zNMEHazard* h) {
    const int32_t index = HAZ_WaveRingShrapnel(h->type);
    if (index == 0 || h->model == nullptr || h->model->Mat == nullptr)
        return;
    // Droplets fly along the model's up row at 1.25 times the radius: radius 2 gives a speed of
    // 2.5.
    const xVec3 vel = h->model->Mat->up * (1.25f * h->typdata.radius);
    HAZ_ShrapnelLaunch(index, h->model, &vel);
}

void WaveRing::HAZWaveRing::Render(zNMEHazard* h) {
    opaque(h);
    // The pulse is 0 at the start and end of the life and 1 halfway through.
    float pulse = std::fabs(std::sin(3.1415927f * h->fraction));
    pulse = pulse < 0.0f ? 0.0f : (pulse > 1.0f ? 1.0f : pulse);
    const float s = h->typdata.radius;
    // The first pass is wide and flat, the second narrow and tall: with s = 1 and pulse = 1, the
    // scales are (2, 0.8, 2) and then (1, 1.6, 1).
    if (h->model != nullptr)
        h->model->Scale = {2.0f * s, 0.8f * pulse * s, 2.0f * s};
    Stuff_Render(h, -1.0f);
    if (h->model != nullptr)
        h->model->Scale = {1.0f * s, 1.6f * pulse * s, 1.0f * s};
    Stuff_Render(h, -1.0f);
}

// ---- Droplets and bow waves -----------------------------------------------------------------

void HAZDripper::ScenePostInit() {
    Stuff_PostInit();
    zNMEParFX_PartyInvite(NPAR_TYP_SEAMIST, nullptr, 0);
}

int32_t HAZDripper::Configure(zNMEHazard* h) {
    return configure(*this, h, 0.0f, 2.0f);
}

void HAZDripper::Update(zNMEHazard* h, float dt) {
    // Once life runs out, the record neither grows nor drips.
    if (h->flags & HAZ_FLAG_LIFE_OUT)
        return;
    grow(h);
    // Nothing is emitted on frames where timer 0 has not fired.
    if (!HAZ_CountDown(*h, 0, dt, 10.0f))
        return;
    const xVec3 at = h->model != nullptr && h->model->Mat != nullptr ? h->model->Mat->pos : h->pos;
    drips.KorSeaItRain(&at, &at, nullptr, -100000.0f, 1.0f, -1);
}

void HAZDripper::Render(zNMEHazard* h) {
    opaque(h);
    if (h->model != nullptr) {
        const float s = h->typdata.radius;
        h->model->Scale = {s, s, s};
    }
    Stuff_Render(h, -1.0f);
}
