/*
 * Drives rain and snow around the camera. xClimateSetGameHooks supplies the emitter lookup and
 * snow spawner, and xClimateInit finds the two emitters and stops them running. xClimateInitAsset
 * makes its climate the one the rain and snow setters change, and reads type and strength from the
 * environment record. Each frame, xClimateUpdate emits drops or spawns flakes in a square around a
 * point 10 units ahead of the camera. The setters do nothing until xClimateInitAsset has run.
 */
#include "core/fx/xClimate.h"

#include "core/camera/xCamera.h"
#include "core/math/xRand.h"
#include "core/particle/xParEmitter.h"
#include "core/util/xEndian.h"
#include "host/gfx/hostRwCamera.h"
#include "host/gfx/hostRwFrame.h"

namespace {

// The hooks stay zero until set, so xClimateInit then finds no emitters and snow spawns nothing.
xClimateGameHooks sHooks{};
_tagClimate* sClimate = nullptr;

const xVec3 snow_vel = {0.0f, -2.0f, 0.0f};
const xVec3 snow_dvel = {0.1f, 0.1f, 0.1f};
constexpr uint32_t MAX_FLAKES = 8;

float draw() {
    return xurand();
}

// Reads the forward row and position of the screen camera's world matrix; false when the camera,
// frame or matrix is missing, and the update then skips the frame.
bool cameraRows(xVec3& at, xVec3& pos) {
    RwCamera* cam = gCameraScreen != nullptr ? gCameraScreen->camera : nullptr;
    RwFrame* f = cam != nullptr ? RwCameraGetFrame(cam) : nullptr;
    const RwMatrix* m = f != nullptr ? RwFrameGetLTM(f) : nullptr;
    if (m == nullptr)
        return false;
    at = {m->at.x, m->at.y, m->at.z};
    pos = {m->pos.x, m->pos.y, m->pos.z};
    return true;
}

} // namespace

void xClimateSetGameHooks(const xClimateGameHooks& hooks) {
    sHooks = hooks;
}

void xClimateInit(_tagClimate* c) {
    c->strength = 0.0f;
    c->rain = sHooks.findEmitter != nullptr ? sHooks.findEmitter(XCLIMATE_RAIN_EMITTER) : nullptr;
    c->snow = sHooks.findEmitter != nullptr ? sHooks.findEmitter(XCLIMATE_SNOW_EMITTER) : nullptr;
    if (c->rain != nullptr)
        c->rain->emitFlags &= static_cast<uint8_t>(~XPAREMITTER_RUNNING);
    if (c->snow != nullptr)
        c->snow->emitFlags &= static_cast<uint8_t>(~XPAREMITTER_RUNNING);
}

void xClimateInitAsset(_tagClimate* c, const xEnvAsset* asset) {
    sClimate = c;
    if (asset == nullptr)
        return;
    // The climate fields lie within the environment record's first 28 bytes.
    const uint8_t* b = reinterpret_cast<const uint8_t*>(asset);
    const uint32_t flags = reinterpret_cast<const be<uint32_t>*>(b + 16)->get();
    const float lo = reinterpret_cast<const be<float>*>(b + 20)->get();
    const float hi = reinterpret_cast<const be<float>*>(b + 24)->get();
    // Zero flags clear the strength but keep the type. Bit 0 wins over bit 1, and other non-zero
    // flags change nothing. Strength is the midpoint, e.g. lo 0.2, hi 0.6 gives 0.4.
    if (flags == 0) {
        c->strength = 0.0f;
    } else if (flags & 0x1) {
        c->type = 1;
        c->strength = lo + 0.5f * (hi - lo);
    } else if (flags & 0x2) {
        c->type = 0;
        c->strength = lo + 0.5f * (hi - lo);
    }
}

void xClimateSetRain(float strength) {
    if (sClimate == nullptr)
        return;
    sClimate->type = 1;
    sClimate->strength = strength;
}

void xClimateSetSnow(float strength) {
    if (sClimate == nullptr)
        return;
    sClimate->type = 0;
    sClimate->strength = strength;
}

void xClimateUpdate(_tagClimate* c, float dt) {
    xVec3 at, eye;
    if (!cameraRows(at, eye))
        return;
    const xVec3 centre = eye + at * 10.0f;
    // Strengths from the data beyond 0..1 are held there, so counts stay small.
    const float s = c->strength < 0.0f ? 0.0f : (c->strength > 1.0f ? 1.0f : c->strength);
    if (c->type == 1) {
        if (c->rain == nullptr)
            return;
        // At s = 0.5 this gives 12 drops a frame, each at a random spot in a 25 by 25 square
        // centred 8 units above the point.
        const int n = static_cast<int>(25.0f * s);
        for (int i = 0; i < n; i++) {
            const float r1 = draw(), r2 = draw();
            xParEmitterCustomSettings settings{};
            settings.flags = 0x100;
            settings.pos = {centre.x + 25.0f * r1 - 12.5f, centre.y + 8.0f,
                            centre.z + 25.0f * r2 - 12.5f};
            xParEmitterEmitCustom(c->rain, dt, &settings);
        }
    } else if (c->type == 0) {
        const int k = static_cast<int>(25.0f * s);
        // At s = 1, k = 25 and m = 2. Below s = 0.4, k is under 10, so m is 0 and no snow falls.
        const uint32_t m = static_cast<uint32_t>(static_cast<int>(0.1f * static_cast<float>(k)));
        if (m == 0 || m > MAX_FLAKES)
            return;
        xVec3 pos[MAX_FLAKES], vel[MAX_FLAKES];
        for (uint32_t i = 0; i < m; i++) {
            const float r1 = draw(), r2 = draw();
            const float x = centre.x + 45.0f * r1 - 22.5f, z = centre.z + 45.0f * r2 - 22.5f;
            const float dx = x - centre.x, dz = z - centre.z;
            // 506.25 is 22.5 squared: a flake at the centre starts 8 above it, one at an edge
            // midpoint 4 above, one at a corner level with it.
            const float y = centre.y + 4.0f + 4.0f * (1.0f - (dx * dx + dz * dz) / 506.25f);
            pos[i] = {x, y, z};
            const float r3 = draw(), r4 = draw(), r5 = draw();
            vel[i] = {snow_vel.x + snow_dvel.x * r3, snow_vel.y + snow_dvel.y * r4,
                      snow_vel.z + snow_dvel.z * r5};
        }
        // Flakes go to the game's spawner rather than the snow emitter; when no spawner is set,
        // none appear.
        if (sHooks.spawnSnow != nullptr)
            sHooks.spawnSnow(pos, vel, m);
    }
}
