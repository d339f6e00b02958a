#include "core/cutscene/xCutscene.h"

#include "core/math/xMath.h"
#include "core/math/xQuat.h"
#include "core/render/xRenderBuffer.h"
#include "platform/model/iModel.h"

#include <algorithm>
#include <cmath>

void xCutscene_Init(void*) {} // hook: until the cutscene player

xCutscene* xCutscene_Create(uint32_t, uint32_t) {
    return nullptr; // hook: until the cutscene player
}

int xCutscene_Destroy(xCutscene*) {
    return 1; // hook: until the cutscene player
}

void xCutscene_LoadStart(xCutscene*) {} // hook: until the cutscene player

void iCSLoadStep(xCutscene*) {} // hook: until the cutscene player

const void* iCSSoundGetData(uint32_t, uint32_t* size) {
    *size = 0;
    return nullptr; // hook: until the cutscene player
}

int xCutscene_Update(xCutscene*, float) {
    return 0; // hook: until the cutscene player
}

void xCutscene_Render(xCutscene*, xEnt**, int*, float*) {} // hook: until the cutscene player

namespace {
constexpr float FRAME = 1.0f / 30.0f;
constexpr float MAX_RATE = 4.0f;
constexpr float MIN_RATE = 0.001f;
} // namespace

float xCutsceneRenderTime(const xCutsceneTocView& toc, float time, int32_t model) {
    for (uint32_t i = 0; i < toc.breakCount; i++) {
        const float ahead = toc.breaks[i].time - time;
        if (toc.breaks[i].index == model && ahead > 0.0f && ahead < FRAME)
            return toc.breaks[i].time - FRAME;
    }
    return time;
}

xCutsceneClockResult xCutsceneClockStep(xCutsceneClock* c, const xCutsceneTocView& toc, float dt,
                                        float chunkEnd, bool last, bool nextBusy) {
    c->time += c->rate * dt;
    c->renderTime = xCutsceneRenderTime(toc, c->time, -1);
    if (c->time <= chunkEnd && c->held == 0)
        return XCSN_CLOCK_PLAY;
    if (last) {
        c->time = chunkEnd;
        return XCSN_CLOCK_ENDED;
    }
    if (c->held != 0 && !nextBusy) {
        c->held = 0;
        float r = c->heldRate > MAX_RATE ? MAX_RATE : c->heldRate;
        c->rate = r < MIN_RATE ? 0.0f : r;
    }
    if (c->renderTime != c->time)
        return XCSN_CLOCK_PLAY; // a cut is being held back
    if (nextBusy) {
        c->time = chunkEnd;
        c->renderTime = xCutsceneRenderTime(toc, c->time, -1);
        if (c->held == 0) {
            c->heldRate = c->rate;
            c->rate = 0.0f;
            c->held = 1;
        }
        return XCSN_CLOCK_PLAY;
    }
    return XCSN_CLOCK_NEXT;
}

namespace {

void keyQuat(const xCutsceneCameraKey& k, xQuat* q) {
    xMat3x3 m = {};
    m.right = {-k.right[0], -k.right[1], -k.right[2]};
    m.up = {k.up[0], k.up[1], k.up[2]};
    m.at = {-k.at[0], -k.at[1], -k.at[2]};
    xQuatFromMat(q, &m);
}

} // namespace

bool xCutsceneCameraEval(xAssetView payload, float renderTime, xMat4x3* mat, float* fov) {
    const be<uint32_t>* count = payload.at<be<uint32_t>>(0);
    if (!count || *count == 0)
        return false;
    const uint32_t n = *count;
    const xCutsceneCameraKey* keys = payload.array<xCutsceneCameraKey>(4, n);
    if (!keys)
        return false;
    const float frameTime = 30.0f * renderTime;
    const float f = std::floor(frameTime);
    const float first = float(uint32_t(keys[0].frame));
    const float lastFrame = float(uint32_t(keys[n - 1].frame));
    // A one-key track stands still on its key.
    uint32_t k0 = 0, k1 = n > 1 ? 1 : 0;
    float u = 0.0f;
    if (f >= lastFrame) {
        k0 = n > 1 ? n - 2 : 0;
        k1 = n - 1;
        u = 1.0f;
    } else if (f >= first) {
        const float i = f - first;
        if (i + 1.0f < float(n)) {
            k0 = uint32_t(i);
            k1 = k0 + 1;
            u = frameTime - f;
        } else { // frame numbers with gaps run out of keys: hold the last pair's end
            k0 = n > 1 ? n - 2 : 0;
            k1 = n - 1;
            u = 1.0f;
        }
    }
    const xCutsceneCameraKey& a = keys[k0];
    const xCutsceneCameraKey& b = keys[k1];
    xQuat q0, q1, q;
    keyQuat(a, &q0);
    keyQuat(b, &q1);
    xQuatSlerp(&q, &q0, &q1, u);
    *mat = {};
    xQuatToMat(&q, mat);
    mat->pos = {a.pos[0] + (b.pos[0] - a.pos[0]) * u, a.pos[1] + (b.pos[1] - a.pos[1]) * u,
                a.pos[2] + (b.pos[2] - a.pos[2]) * u};
    const float aperture = a.aperture + (b.aperture - a.aperture) * u;
    const float focal = a.focal + (b.focal - a.focal) * u;
    *fov = 2.0f * xAngleClampFast(std::atan2(12.7f * aperture, focal));
    return true;
}

namespace {

struct xCutsceneMorphKeyHdr {
    uint8_t unused0[6];
    be<uint16_t> vertCount;
    be<uint32_t> flags;
    be<float> scale;
    uint8_t unused1[16];
};
static_assert(sizeof(xCutsceneMorphKeyHdr) == 32);

struct xCutsceneRange {
    be<uint32_t> first;
    be<uint32_t> count;
};

} // namespace

bool xCutsceneMorphEval(xAssetView payload, float t, float* verts, uint32_t vertCount) {
    const be<uint32_t>* head = payload.array<be<uint32_t>>(0, 2);
    if (!head)
        return false;
    const uint64_t keyCount = head[0], rangeCount = head[1];
    if (keyCount < 2)
        return false; // a blend needs two keys
    const be<float>* times = payload.array<be<float>>(8, keyCount * 2);
    if (!times)
        return false;
    const uint64_t rangeAt = 8 + keyCount * 8;
    const xCutsceneRange* ranges =
        rangeCount ? payload.array<xCutsceneRange>(rangeAt, rangeCount) : nullptr;
    if (rangeCount && !ranges)
        return false;
    const uint64_t blockAt = (rangeAt + rangeCount * 8 + 15) / 16 * 16;
    const xCutsceneMorphKeyHdr* block = payload.at<xCutsceneMorphKeyHdr>(blockAt);
    if (!block)
        return false;
    const uint64_t values = 3 * uint64_t(block->vertCount);
    const uint64_t stride = (values + 7) / 8 * 8 * ((block->flags & 1) ? 2 : 1);
    const iMorphTarget* keys =
        payload.array<iMorphTarget>(blockAt + sizeof(xCutsceneMorphKeyHdr), keyCount * stride);
    if (!keys || values * sizeof(float) > RENDER_ARR_SIZE)
        return false;
    uint64_t used = 0;
    for (uint64_t r = 0; r < rangeCount; r++) {
        const uint64_t first = ranges[r].first, count = ranges[r].count;
        used += count;
        if (first + count > vertCount || used > block->vertCount)
            return false;
    }

    uint64_t i = 1;
    if (keyCount >= 3)
        while (i < keyCount - 1 && float(times[2 * i]) < t)
            i++;
    const float t0 = times[2 * (i - 1)], t1 = times[2 * i];
    // Keys at one time, or a time before the first key: the nearer key whole.
    float w = t1 > t0 ? 16384.0f * (t - t0) / (t1 - t0) : 16384.0f;
    w = w < 0.0f ? 0.0f : (w > 16384.0f ? 16384.0f : w);
    const int16_t weights[2] = {int16_t(16384 - int32_t(w)), int16_t(int32_t(w))};
    const iMorphTarget* pair[2] = {keys + (i - 1) * stride, keys + i * stride};
    float* out = reinterpret_cast<float*>(gRenderArr);
    FastS16weight2(out, pair, weights, int(values), block->scale / 16384.0f);

    const float* src = out;
    for (uint64_t r = 0; r < rangeCount; r++) {
        const uint64_t n = 3 * uint64_t(ranges[r].count);
        std::copy(src, src + n, verts + 3 * uint64_t(ranges[r].first));
        src += n;
    }
    return true;
}

namespace {

struct xCutsceneDeltaHdr {
    be<uint32_t> size;
    be<uint32_t> rangeCount;
    be<uint32_t> unused;
    be<float> scale; // 0: f32 values; otherwise i16 values times this
};

// A delta block checked against the payload and the geometry: its ranges, and its values
// starting at the next 16-byte boundary of the payload.
struct deltaBlock {
    const xCutsceneDeltaHdr* hdr = nullptr;
    const xCutsceneRange* ranges = nullptr;
    uint64_t valuesAt = 0;
};

bool checkDelta(xAssetView p, uint64_t at, uint32_t vertCount, deltaBlock* out) {
    const xCutsceneDeltaHdr* h = p.at<xCutsceneDeltaHdr>(at);
    if (!h)
        return false;
    const uint64_t r = h->rangeCount;
    const xCutsceneRange* ranges = r ? p.array<xCutsceneRange>(at + 16, r) : nullptr;
    if (r && !ranges)
        return false;
    uint64_t values = 0;
    for (uint64_t i = 0; i < r; i++) {
        if (uint64_t(ranges[i].first) + ranges[i].count > vertCount)
            return false;
        values += 3 * uint64_t(ranges[i].count);
    }
    const uint64_t valuesAt = (at + 16 + r * 8 + 15) / 16 * 16;
    if (!p.fits(valuesAt, h->scale == 0.0f ? 4 : 2, values))
        return false;
    *out = {h, ranges, valuesAt};
    return true;
}

void applyDelta(xAssetView p, const deltaBlock& b, float weight, bool add, float* verts) {
    const float scale = b.hdr->scale;
    uint64_t v = 0;
    for (uint32_t i = 0; i < b.hdr->rangeCount; i++) {
        float* dst = verts + 3 * uint64_t(b.ranges[i].first);
        for (uint64_t k = 0; k < 3 * uint64_t(b.ranges[i].count); k++, v++) {
            const float x = scale == 0.0f
                                ? float(*p.at<be<float>>(b.valuesAt + 4 * v))
                                : float(int16_t(*p.at<be<int16_t>>(b.valuesAt + 2 * v))) * scale;
            dst[k] = add ? dst[k] + weight * x : x;
        }
    }
}

} // namespace

bool JDeltaEval(xAssetView deltas, xAssetView weights, float t, float* verts, uint32_t vertCount) {
    deltaBlock base;
    if (!checkDelta(deltas, 8, vertCount, &base))
        return false;
    applyDelta(deltas, base, 1.0f, false, verts);

    const be<uint32_t>* head = weights.array<be<uint32_t>>(0, 3);
    if (!head)
        return true;
    const uint64_t keys = head[1], channels = head[2];
    const be<float>* times = keys ? weights.array<be<float>>(12, keys) : nullptr;
    const be<float>* rows =
        times ? weights.array<be<float>>(12 + 4 * keys, keys * channels) : nullptr;
    if (!rows)
        return true; // a weight curve that does not fit leaves the base
    uint64_t row = 0, next = 0;
    float u = 0.0f;
    if (keys == 1 || t <= times[0]) {
        row = next = 0;
    } else if (t >= times[keys - 1]) {
        row = next = keys - 1;
    } else {
        while (row + 1 < keys - 1 && !(times[row] < t && t <= times[row + 1]))
            row++;
        next = row + 1;
        const float span = times[next] - times[row];
        u = span > 0.0f ? (t - times[row]) / span : 0.0f;
    }

    uint64_t at = 8;
    for (uint64_t c = 0; c < channels; c++) {
        const uint64_t size = deltas.at<xCutsceneDeltaHdr>(at)->size;
        if (size < sizeof(xCutsceneDeltaHdr))
            break;
        at += size;
        deltaBlock b;
        if (!checkDelta(deltas, at, vertCount, &b))
            break;
        const float w0 = rows[row * channels + c], w1 = rows[next * channels + c];
        const float w = w0 + (w1 - w0) * u;
        if (w != 0.0f)
            applyDelta(deltas, b, w, true, verts);
    }
    return true;
}

uint32_t xCutsceneVisibleMask(const xCutsceneTocView& toc, uint32_t model, float t) {
    uint32_t mask = 0xFFFFFFFFu;
    const float frames = 30.0f * t;
    const uint32_t frame = frames > 0.0f ? (frames < 4.0e9f ? uint32_t(frames) : 0xFFFFFFFFu) : 0;
    uint32_t pos = 0;
    xCutsceneVisTrack track;
    for (uint32_t i = 0; i < toc.visCount && iCSVisTrackNext(toc, &pos, &track); i++) {
        if (track.model == model && track.atomic < 32 && !iCSVisTrackShows(track, frame))
            mask &= ~(1u << track.atomic);
    }
    return mask;
}
