/*
 * Keeps a registry of up to 32 decal emitters and drives each one's ring of units. An emitter is
 * set up by init (which registers it and allocates the ring), then set_default_config or direct
 * field writes followed by refresh_config, then set_curve and set_texture; emit pushes units at
 * the front of the ring. Once a frame xDecalUpdate runs update on every registered emitter that
 * has live units. update ages the units, culls them, interpolates the curve and writes each
 * visible unit into a particle-tank pool through get_render_data. xDecalInit, also run by the
 * power-on hook, empties the registry.
 */
#include "core/fx/xDecal.h"

#include "core/camera/xCamera.h"
#include "core/fx/xFX.h"
#include "core/math/xRand.h"
#include "core/mem/xMemMgr.h"
#include "core/pack/xST.h"
#include "core/particle/xPTankPool.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "host/gfx/hostRwCamera.h"
#include "host/os/hostOS.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Emitters past the 32nd are not recorded, so xDecalUpdate never reaches them. The array holds
// pointers only, so a registered emitter must stay alive until xDecalInit clears the registry.
constexpr int kEmittersMax = 32;
xDecalEmitter* sActive[kEmittersMax];
int sActiveSize = 0;

// Length of a matrix row, used for a unit's radius; a zero vector gives 0.
float rowLength(const xVec3& v) {
    const float sq = v.x * v.x + v.y * v.y + v.z * v.z;
    return sq > 0.0f ? std::sqrt(sq) : 0.0f;
}

xVec3 scaled(const xVec3& v, float s) {
    return {v.x * s, v.y * s, v.z * s};
}

// refresh_config only calls this with lo at most hi.
float clampTo(float v, float lo, float hi) {
    if (v <= lo)
        return lo;
    if (v >= hi)
        return hi;
    return v;
}

} // namespace

void xDecalInit() {
    sActiveSize = 0;
}

namespace {
// A switched-off run's emitters lay in its memory.
const bool sPowerOnHooked = hostAddPowerOnHook(xDecalInit);
} // namespace

int xDecalEmitterCount() {
    return sActiveSize;
}

void xDecalEmitter::init(int capacity, const char*) {
    // Registration happens even if the allocation below fails; such an emitter keeps capacity 0,
    // and emit returns at once for it.
    if (sActiveSize < kEmittersMax)
        sActive[sActiveSize++] = this;
    // The largest power of two not above capacity + 1.
    uint32_t want = capacity < 1 ? 2u : static_cast<uint32_t>(capacity) + 1;
    // Example: capacity 10 gives want 11 and ring 8, which holds 7 units; capacity 15 gives want
    // 16 and ring 16, which holds 15.
    uint32_t ring = 1;
    while (ring * 2 <= want)
        ring *= 2;
    if (ring < 2)
        ring = 2;
    units = static_cast<unit_data*>(xMemAlloc(gActiveHeap, ring * sizeof(unit_data), 16));
    units_capacity = units != nullptr ? ring : 0;
    // Indices wrap with this mask because the ring size is a power of two.
    units_mask = units_capacity != 0 ? units_capacity - 1 : 0;
    units_start = 0;
    units_size = 0;
}

void xDecalEmitter::set_default_config() {
    flags = 0;
    life_time = 1.0f;
    blend_src = 5;
    blend_dst = 2;
    u_min = v_min = 0.0f;
    u_max = v_max = 1.0f;
    cols = rows = 1;
    cell_choice = 0;
    // Derived fields are recomputed at once, so the defaults are usable without a separate
    // refresh.
    refresh_config();
}

void xDecalEmitter::set_curve(const curve_node* nodes, unsigned long count) {
    // Only the pointer is kept, so the node array must outlive every update that draws with it.
    curve = nodes;
    curve_size = static_cast<uint32_t>(count);
}

void xDecalEmitter::set_texture(const char* name) {
    const uint32_t id = name != nullptr ? xStrHash(name) : 0;
    texture =
        id != 0
            ? static_cast<RwTexture*>(xSTFindAssetOfType(id, xFourCC('R', 'W', 'T', 'X'), nullptr))
            : nullptr;
    // Because emit increments before use, the next sequential emit (cell_choice 2) picks cell 1 %
    // cells.
    sequence = 0;
}

void xDecalEmitter::refresh_config() {
    // The floor keeps ilife finite: a life_time of 0 becomes 0.001, giving ilife 1000, so units
    // age 1000 × dt a frame.
    life_time = std::max(life_time, 0.001f);
    ilife = 1.0f / life_time;
    if (cols == 0)
        cols = 1;
    if (rows == 0)
        rows = 1;
    // u_min stays at or below 0.99 so that u_max, forced to at least u_min + 0.01, still fits
    // under 1. For example, u_min 0.5 with u_max 0.2 gives u_max 0.51.
    u_min = clampTo(u_min, 0.0f, 0.99f);
    v_min = clampTo(v_min, 0.0f, 0.99f);
    u_max = clampTo(u_max, u_min + 0.01f, 1.0f);
    v_max = clampTo(v_max, v_min + 0.01f, 1.0f);
    // cols and rows are bytes, so cells is at most 255 × 255. With a u range of 1 and cols 4,
    // cell_w is 0.25.
    cells = static_cast<uint32_t>(cols) * rows;
    cell_w = (u_max - u_min) / static_cast<float>(cols);
    cell_h = (v_max - v_min) / static_cast<float>(rows);
}

void xDecalEmitter::emit(const xMat4x3& transform, const xVec3& scale, int cell) {
    if (units == nullptr)
        return;
    // A ring of size N holds N - 1 units; at that point the oldest, at the back, is dropped before
    // the new one goes in front.
    if (units_size == units_capacity - 1)
        units_size--;
    units_size++;
    // The newest unit sits at units_start and older ones follow it; the unsigned wrap of 0 - 1
    // through the mask lands on the last slot.
    units_start = (units_start - 1) & units_mask;
    unit_data& u = units[units_start];
    u = unit_data{};
    u.age = 0.0f;
    // Camera-facing units store the raw scale in the right row, because get_render_data rebuilds
    // their axes from the camera. Their size is half the largest component: scale (2, 4, 1) gives
    // 2.
    if (flags & FLAG_CAMERA_FACING) {
        u.mat = transform;
        u.mat.right = scale;
        u.size = 0.5f * std::max({scale.x, scale.y, scale.z});
    } else {
        u.mat = transform;
        u.mat.right = scaled(transform.right, scale.x);
        u.mat.up = scaled(transform.up, scale.y);
        u.mat.at = scaled(transform.at, scale.z);
        u.size =
            0.5f * std::max({rowLength(u.mat.right), rowLength(u.mat.up), rowLength(u.mat.at)});
    }
    uint32_t index = 0;
    // An in-range explicit cell overrides cell_choice; any other cell_choice value falls back to
    // cell 0. With cells 4, the sequential choice yields 1, 2, 3, 0 and so on.
    if (cell >= 0 && static_cast<uint32_t>(cell) < cells) {
        index = static_cast<uint32_t>(cell);
    } else if (cell_choice == 1) {
        index = (xrand_GenRandInt32() >> 13) % cells;
    } else if (cell_choice == 2) {
        sequence++;
        index = sequence % cells;
    }
    // The index splits row-major: with cols 3, index 5 is column 2, row 1.
    u.cell_column = static_cast<uint8_t>(index % cols);
    u.cell_row = static_cast<uint8_t>(index / cols);
}

void xDecalEmitter::get_render_data(const unit_data& unit, float s, xColor_tag& color, xMat4x3& mat,
                                    xDecalVec2& first, xDecalVec2& second, int min_alpha) const {
    const xColor_tag& c0 = curve[unit.segment].color;
    const xColor_tag& c1 = curve[unit.segment + 1].color;
    const float t = unit.segment_pos;
    // Channels interpolate in float and round half up: 0 to 255 at t 0.5 gives 128.
    const auto lerp = [t](uint8_t a, uint8_t b) {
        return static_cast<uint8_t>(static_cast<int>(0.5f + a + t * (static_cast<float>(b) - a)));
    };
    color = {lerp(c0.r, c1.r), lerp(c0.g, c1.g), lerp(c0.b, c1.b), lerp(c0.a, c1.a)};
    // Glowing emitters pass the background glow here, so their alpha never falls below it.
    if (color.a < min_alpha)
        color.a = static_cast<uint8_t>(std::min(min_alpha, 255));
    if (flags & FLAG_CAMERA_FACING) {
        RwCamera* cam = RwCameraGetCurrentCamera();
        // Without a current camera, the screen camera supplies the axes. With neither, only the
        // position is set on the default-constructed matrix.
        if (cam == nullptr && gCameraScreen != nullptr)
            cam = gCameraScreen->camera;
        const RwMatrix* m = cam != nullptr ? RwFrameGetLTM(RwCameraGetFrame(cam)) : nullptr;
        mat = xMat4x3{};
        if (m != nullptr) {
            // Each camera axis is scaled by the curve scale times the matching component of the
            // stored emission scale.
            mat.right = scaled({m->right.x, m->right.y, m->right.z}, s * unit.mat.right.x);
            mat.up = scaled({m->up.x, m->up.y, m->up.z}, s * unit.mat.right.y);
            mat.at = scaled({m->at.x, m->at.y, m->at.z}, s * unit.mat.right.z);
        }
        mat.pos = unit.mat.pos;
    } else {
        mat = unit.mat;
        mat.right = scaled(unit.mat.right, s);
        mat.up = scaled(unit.mat.up, s);
        mat.at = scaled(unit.mat.at, s);
    }
    // Cell corners: with u_min 0, cell_w 0.25 and column 2, u spans 0.5 to 0.75.
    first = {u_min + unit.cell_column * cell_w, v_min + unit.cell_row * cell_h};
    second = {first.x + cell_w, first.y + cell_h};
}

void xDecalEmitter::update(float dt) {
    if (units == nullptr || units_size == 0)
        return;
    // A curve of fewer than two nodes has no segment to follow: nothing is drawn, and the
    // units age as usual.
    const bool drawable = curve != nullptr && curve_size >= 2;
    // step converts dt into fractions of a life: a life_time of 2 ages units by dt / 2.
    const float step = dt * ilife;
    ptank_pool__color_mat_uv2 pool(PGT_COLOR_MAT_UV2);
    pool.texture = texture;
    pool.src_blend = blend_src;
    pool.dst_blend = blend_dst;
    pool.flags = (flags & FLAG_NO_ZTEST) | ((flags & FLAG_GLOW) ? PTANK_POOL_GLOW : 0u);
    const int min_alpha = (flags & FLAG_GLOW) ? xFXHighDynamicRangeGetBackgroundGlow() : 0;
    pool.used = 65535;
    // The segment search restarts at 0 each frame and only moves forward. This works because units
    // are walked newest first, so ages never decrease along the walk.
    curve_index = 0;
    RwCamera* cam = gCameraScreen != nullptr ? gCameraScreen->camera : nullptr;

    uint32_t i = 0;
    bool stopped = false;
    for (; i < units_size; i++) {
        unit_data& u = units[(units_start + i) & units_mask];
        u.age += step;
        // Ages increase along the walk, so once one unit reaches 1, every older one has too.
        if (u.age >= 1.0f) {
            stopped = true;
            break;
        }
        if (!drawable)
            continue;
        // The search stops at curve_size - 2, so curve_index + 1 is always a valid node. Example:
        // node times 0, 0.5 and 1 with age 0.75 give segment 1 and segment_pos 0.5.
        while (curve_index < curve_size - 2 &&
               !(curve[curve_index].time <= u.age && u.age <= curve[curve_index + 1].time))
            curve_index++;
        u.segment = static_cast<uint8_t>(std::min<uint32_t>(curve_index, 255));
        const float t0 = curve[curve_index].time, t1 = curve[curve_index + 1].time;
        u.segment_pos = t1 > t0 ? (u.age - t0) / (t1 - t0) : 0.0f;
        const float s = curve[curve_index].scale +
                        u.segment_pos * (curve[curve_index + 1].scale - curve[curve_index].scale);
        // Culling uses the unit's radius at the current curve scale.
        u.cull_size = u.size * s;
        if (cam != nullptr) {
            const RwSphere sphere{{u.mat.pos.x, u.mat.pos.y, u.mat.pos.z}, u.cull_size};
            if (RwCameraFrustumTestSphere(cam, &sphere) == rwSPHEREOUTSIDE)
                continue;
        }
        // A full pool ends the walk the same way a dead unit does, so the units from here on are
        // dropped even if still young.
        if (!pool.next()) {
            stopped = true;
            break;
        }
        xColor_tag color;
        xMat4x3 mat;
        xDecalVec2 first, second;
        get_render_data(u, s, color, mat, first, second, min_alpha);
        std::memcpy(pool.color.data, &color, sizeof(color));
        // The padding words are zeroed so the pool receives fully defined matrix bytes.
        mat.flags = mat.pad1 = mat.pad2 = mat.pad3 = 0;
        std::memcpy(pool.mat.data, &mat, sizeof(mat));
        const float uv[4] = {first.x, first.y, second.x, second.y};
        std::memcpy(pool.uv.data, uv, sizeof(uv));
    }
    if (stopped) {
        // The unit the walk stopped at and every older one go.
        units_size = i;
    }
    if (pool.ptank != nullptr)
        pool.flush();
}

void xDecalUpdate(float dt) {
    for (int i = 0; i < sActiveSize; i++)
        if (sActive[i]->live() != 0)
            sActive[i]->update(dt);
}
