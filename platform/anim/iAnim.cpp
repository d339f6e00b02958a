/*
 * Reads SKB animation data in place, through big-endian views, with no copy. partsOf finds the
 * keys, times and interval table behind the header, and every function below works from those
 * parts. Evaluation clamps the time, finds its time interval, takes each bone's key pair from that
 * interval's table row, slerps the rotations and lerps the stored translations times the header
 * scale. The root-motion helpers walk one bone's consecutive keys at 30 Hz and rewrite keys and
 * scales in the loaded asset, so later evaluations see the changed data.
 */
#include "platform/anim/iAnim.h"

#include "core/math/xMath.h"
#include "core/math/xQuat.h"
#include "core/util/xAssetView.h"
#include "host/gfx/hostRtQuat.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace {

// The parts of one loaded SKB data, found from its header.
struct skbParts {
    iAnimSKBHeader* hdr;
    uint32_t bones;
    uint32_t times;
    uint32_t keys;
    iAnimSKBKey* key;
    be<float>* time;
    be<uint16_t>* table; // (times - 1) rows of bones entries; none with a single time
};

// The layout is the header, KeyCount 16-byte keys, TimeCount 4-byte times, then the table. For
// example, with 3 keys and 2 times, the keys start at 0x1C, the times at 0x4C and the table at
// 0x54. Nothing is bounds-checked here: the counts are trusted as iAnimSKBCheck left them.
skbParts partsOf(iAnimSKBHeader* hdr) {
    skbParts p;
    p.hdr = hdr;
    p.bones = hdr->BoneCount;
    p.times = hdr->TimeCount;
    p.keys = hdr->KeyCount;
    uint8_t* base = reinterpret_cast<uint8_t*>(hdr);
    p.key = reinterpret_cast<iAnimSKBKey*>(base + sizeof(iAnimSKBHeader));
    // The key count is widened to 64 bits so its byte size cannot wrap before it is added.
    p.time = reinterpret_cast<be<float>*>(base + sizeof(iAnimSKBHeader) +
                                          sizeof(iAnimSKBKey) * uint64_t(p.keys));
    p.table = reinterpret_cast<be<uint16_t>*>(p.time + p.times);
    return p;
}

// Undoes the ×32767 that storeQuat applies to each component.
constexpr float kQuatScale = 1.0f / 32767.0f;
constexpr xQuat kNeutralQuat = {{0.0f, 0.0f, 0.0f}, 1.0f};

void keyQuat(const iAnimSKBKey& k, xQuat* q) {
    q->v.x = float(k.Quat[0].get()) * kQuatScale;
    q->v.y = float(k.Quat[1].get()) * kQuatScale;
    q->v.z = float(k.Quat[2].get()) * kQuatScale;
    q->s = float(k.Quat[3].get()) * kQuatScale;
}

float keyTran(const skbParts& p, const iAnimSKBKey& k, int axis) {
    return float(k.Tran[axis].get()) * p.hdr->Scale[axis].get();
}

// Truncates toward zero and clamps to ±32767, so -32768 is never stored. The negated test also
// sends NaN to -32767. For example, 40000.7 gives 32767 and -12.9 gives -12.
int16_t quantise(float v) {
    float t = std::trunc(v);
    if (!(t > -32767.0f))
        return -32767;
    if (t > 32767.0f)
        return 32767;
    return int16_t(t);
}

void storeQuat(iAnimSKBKey& k, const xQuat& q) {
    k.Quat[0] = quantise(q.v.x * 32767.0f);
    k.Quat[1] = quantise(q.v.y * 32767.0f);
    k.Quat[2] = quantise(q.v.z * 32767.0f);
    k.Quat[3] = quantise(q.s * 32767.0f);
}

// sin by its Taylor series up to the 13th power: the angles here lie in [0, pi].
float sinSeries(float x) {
    // Horner form: r gathers the coefficients from x^13 down, so the result is x - x^3/3! + x^5/5!
    // - … + x^13/13!.
    const float x2 = x * x;
    float r = 1.0f / 6227020800.0f;
    r = r * x2 - 1.0f / 39916800.0f;
    r = r * x2 + 1.0f / 362880.0f;
    r = r * x2 - 1.0f / 5040.0f;
    r = r * x2 + 1.0f / 120.0f;
    r = r * x2 - 1.0f / 6.0f;
    return x + x * x2 * r;
}

RtQuat toRt(const xQuat& q) {
    return RtQuat{{q.v.x, q.v.y, q.v.z}, q.s};
}

// RtQuatSetupSlerpCache prepares omega and the endpoints raFrom and raTo, and only those cached
// endpoints are combined here. When the angle is nearly zero, the sine weights give way to plain
// linear weights 1-u and u.
void slerp(xQuat* out, const xQuat* from, const xQuat* to, float u) {
    const RtQuat a = toRt(*from);
    const RtQuat b = toRt(*to);
    RtQuatSlerpCache cache;
    RtQuatSetupSlerpCache(&a, &b, &cache);
    float s0, s1;
    if (cache.nearlyZeroOm) {
        s0 = 1.0f - u;
        s1 = u;
    } else {
        s0 = sinSeries((1.0f - u) * cache.omega);
        s1 = sinSeries(u * cache.omega);
    }
    out->v.x = cache.raFrom.imag.x * s0 + cache.raTo.imag.x * s1;
    out->v.y = cache.raFrom.imag.y * s0 + cache.raTo.imag.y * s1;
    out->v.z = cache.raFrom.imag.z * s0 + cache.raTo.imag.z * s1;
    out->s = cache.raFrom.real * s0 + cache.raTo.real * s1;
}

// The first and one-past-last key of a bone, from the interval table (two or more times).
void boneKeys(const skbParts& p, uint32_t bone, uint32_t* first, uint32_t* end) {
    *first = p.table[bone];
    *end = uint32_t(p.table[(p.times - 2) * p.bones + bone]) + 2;
}

// The last 30 Hz sample an int holds: the largest float below 2^31.
constexpr float kLastSample = 2147483520.0f;

// The 30 Hz sample of a time; the check keeps loaded times inside 0 .. kLastSample, and any
// other value stays in range too.
int sampleOfTime(float time) {
    // For example, time 0.5 gives f = 15 and sample 15. Negative and NaN times fail the test and
    // give sample 0.
    const float f = 30.0f * time;
    if (!(f > 0.0f))
        return 0;
    return f < kLastSample ? int(f) : int(kLastSample);
}

// The 30 Hz sample a key falls on.
int sampleOf(const skbParts& p, const iAnimSKBKey& k) {
    return sampleOfTime(p.time[k.TimeIndex.get()].get());
}

// Where the key lies between the first and the last time, 0 .. 1.
float timeFraction(const skbParts& p, const iAnimSKBKey& k) {
    // For example, with times 0, 1 and 2, a key at index 1 lies at 0.5. When all times are equal
    // the span is 0, and every key reads 0 instead of dividing by zero.
    const float t0 = p.time[0];
    const float span = p.time[p.times - 1].get() - t0;
    return span != 0.0f ? (p.time[k.TimeIndex.get()].get() - t0) / span : 0.0f;
}

// rotation * (rotation about Y by angle), requantised into the key.
void turnKeyAboutY(iAnimSKBKey& k, float angle) {
    // The component formulas are the product q · (0, sin, 0, cos) of half the angle. Requantising
    // means repeated turns add up rounding in the stored 16-bit values.
    xQuat q;
    keyQuat(k, &q);
    const float c = std::cos(angle * 0.5f);
    const float s = std::sin(angle * 0.5f);
    xQuat r;
    r.v.x = q.v.x * c - q.v.z * s;
    r.v.y = q.v.y * c + q.s * s;
    r.v.z = q.v.z * c + q.v.x * s;
    r.s = q.s * c - q.v.y * s;
    storeQuat(k, r);
}

// Checks only the magic, never the size; the callers rely on the data having passed iAnimSKBCheck.
bool isSKB(const void* data) {
    return data != nullptr && static_cast<const iAnimSKBHeader*>(data)->Magic == IANIM_SKB_MAGIC;
}

} // namespace

// Nothing to set up: the functions here keep no state between calls.
void iAnimInit() {}

bool iAnimSKBCheck(const void* data, uint32_t size) {
    const xAssetView view(const_cast<void*>(data), size);
    const iAnimSKBHeader* hdr = view.at<iAnimSKBHeader>(0);
    if (hdr == nullptr || hdr->Magic != IANIM_SKB_MAGIC)
        return false;
    // The counts are widened to 64 bits so the offsets and the table size cannot overflow before
    // the fits checks.
    const uint64_t bones = hdr->BoneCount;
    const uint64_t times = hdr->TimeCount;
    const uint64_t keys = hdr->KeyCount;
    if (bones > IANIM_MAX_BONES || times == 0)
        return false;
    const uint64_t keyAt = sizeof(iAnimSKBHeader);
    const uint64_t timeAt = keyAt + sizeof(iAnimSKBKey) * keys;
    const uint64_t tableAt = timeAt + 4 * times;
    const uint64_t tableEntries = (times - 1) * bones;
    if (!view.fits(keyAt, sizeof(iAnimSKBKey), keys) || !view.fits(timeAt, 4, times) ||
        !view.fits(tableAt, 2, tableEntries))
        return false;
    // Times are seconds from the start, ascending, and each one's 30 Hz sample is an int.
    float previous = 0.0f;
    for (uint64_t t = 0; t < times; t++) {
        const float time = std::bit_cast<float>(view.u32(timeAt + 4 * t));
        const float sample = 30.0f * time;
        // The negated range test also rejects NaN. Equal neighbouring times pass, since only a
        // drop below the previous time fails.
        if (!(sample >= 0.0f && sample <= kLastSample) || time < previous)
            return false;
        previous = time;
    }
    const iAnimSKBKey* key = reinterpret_cast<const iAnimSKBKey*>(view.data + keyAt);
    for (uint64_t k = 0; k < keys; k++)
        if (key[k].TimeIndex.get() >= times)
            return false;
    // With one time there is no table, and evaluation reads key 2·bone, so every bone needs its
    // pair.
    if (times == 1)
        return keys >= 2 * bones;
    // Each entry plus one must be a key, because evaluation reads key[k] and key[k + 1] for an
    // entry k.
    for (uint64_t e = 0; e < tableEntries; e++)
        if (uint64_t(view.u16(tableAt + 2 * e)) + 1 >= keys)
            return false;
    return true;
}

uint32_t iAnimBoneCount(void* data) {
    return isSKB(data) ? static_cast<iAnimSKBHeader*>(data)->BoneCount.get() : 0;
}

float iAnimDuration(void* data) {
    if (!isSKB(data))
        return 0.0f;
    const skbParts p = partsOf(static_cast<iAnimSKBHeader*>(data));
    return p.times != 0 ? p.time[p.times - 1].get() : 0.0f;
}

void iAnimEval(void* data, float time, uint32_t flags, xVec3* translations, xQuat* rotations) {
    iAnimEvalSKB(static_cast<iAnimSKBHeader*>(data), time, flags, translations, rotations);
}

void iAnimEvalSKB(iAnimSKBHeader* data, float time, uint32_t flags, xVec3* tran, xQuat* quat) {
    const skbParts p = partsOf(data);
    if (p.times == 0)
        return;

    // For example, with 20 bones and SKIP_ROOT, first is 1 and count is 19. ROOT_ONLY together
    // with SKIP_ROOT gives count 1 - 1 = 0, so nothing is written.
    const uint32_t first = (flags & IANIM_EVAL_SKIP_ROOT) ? 1 : 0;
    uint32_t count = (flags & IANIM_EVAL_ROOT_ONLY) ? 1 : p.bones;
    count = count > first ? count - first : 0;
    // Keeps the outputs inside the bones, e.g. when data has 0 bones.
    if (first + count > p.bones)
        count = p.bones > first ? p.bones - first : 0;
    if (count == 0)
        return;

    if (p.times == 1) {
        // One pose: each bone's first key of its pair.
        for (uint32_t i = 0; i < count; i++) {
            const iAnimSKBKey& k = p.key[2 * (first + i)];
            keyQuat(k, &quat[i]);
            tran[i] = {keyTran(p, k, 0), keyTran(p, k, 1), keyTran(p, k, 2)};
        }
        return;
    }

    // The negated test also sends a NaN time to 0, so the search below always sees a time inside 0
    // .. last.
    const float last = p.time[p.times - 1];
    float t = time;
    if (!(t > 0.0f))
        t = 0.0f;
    if (t > last)
        t = last;

    // The last interval opening below t: coarse steps of four, then back one at a time.
    uint32_t i = (p.times - 1) % 4;
    // Starting at (times-1) % 4 lets the steps of four reach index times-1 exactly. For example,
    // with times = 10, i runs 1, 5, 9 while the time at i is below t. The backward walk then stops
    // at the largest index whose time is below t, or at 0.
    while (i + 4 < p.times && p.time[i].get() < t)
        i += 4;
    while (i > 0 && t <= p.time[i].get())
        i--;
    // Keeps i a valid row: the table has times-1 rows, one per interval.
    if (i > p.times - 2)
        i = p.times - 2;

    // Row i holds, per bone, the opening key of the bone's interval that contains interval i.
    const be<uint16_t>* row = p.table + uint64_t(i) * p.bones;
    for (uint32_t b = 0; b < count; b++) {
        const uint32_t k = row[first + b];
        const iAnimSKBKey& a = p.key[k];
        const iAnimSKBKey& c = p.key[k + 1];
        const float ta = p.time[a.TimeIndex.get()];
        // A bone's keys need not sit on every time, so u is measured against the key pair's own
        // times, not interval i.
        const float span = p.time[c.TimeIndex.get()].get() - ta;
        // A zero-length interval stays at its opening key.
        const float u = span != 0.0f ? (t - ta) / span : 0.0f;

        xQuat qa, qc;
        keyQuat(a, &qa);
        keyQuat(c, &qc);
        // Ends of the range copy the key exactly and skip the slerp.
        if (u <= 0.0f)
            quat[b] = qa;
        else if (u >= 1.0f)
            quat[b] = qc;
        else
            slerp(&quat[b], &qa, &qc, u);

        float v[3];
        for (int axis = 0; axis < 3; axis++) {
            const float sa = a.Tran[axis].get();
            const float sc = c.Tran[axis].get();
            // For example, stored 100 and 200 with u = 0.25 and scale 0.01 give 1.25.
            v[axis] = (sa + u * (sc - sa)) * p.hdr->Scale[axis].get();
        }
        tran[b] = {v[0], v[1], v[2]};
    }
}

void iAnimBlend(float blendTime, float blendRate, uint16_t* fadeTable, float* boneWeights,
                uint32_t count, xVec3* t1, xQuat* q1, xVec3* t2, xQuat* q2, xVec3* outT,
                xQuat* outQ) {
    // A missing q2 and a negative blendTime each flip the direction, so together they cancel.
    bool reverse = false;
    if (q2 == nullptr)
        reverse = !reverse;
    if (blendTime < 0.0f) {
        blendTime = -blendTime;
        reverse = !reverse;
    }

    // For example, blendTime 0.5 at rate 4 gives 2, which clamps to 1; a reversed blend then gives
    // 0.
    float uniform = blendTime * blendRate;
    uniform = uniform < 0.0f ? 0.0f : (uniform > 1.0f ? 1.0f : uniform);
    if (reverse)
        uniform = 1.0f - uniform;

    // With q2 given, translations also need t2. Without q2 they blend toward zero, like the
    // rotations toward kNeutralQuat.
    const bool doTran = t1 != nullptr && outT != nullptr && (t2 != nullptr || q2 == nullptr);
    const bool doQuat = q1 != nullptr && outQ != nullptr;
    for (uint32_t i = 0; i < count; i++) {
        float w = uniform;
        if (fadeTable != nullptr) {
            // For example, delay 512 (0.5 s) and rate 2048 (2) at blendTime 0.75 give (0.25)·2 =
            // 0.5. A zero rate gives a step: 0 before the delay, 1 from it on.
            const float delay = float(fadeTable[2 * i]) / 1024.0f;
            const float rate = float(fadeTable[2 * i + 1]) / 1024.0f;
            w = blendTime - delay;
            if (rate != 0.0f) {
                w *= rate;
                w = w < 0.0f ? 0.0f : (w > 1.0f ? 1.0f : w);
            } else {
                w = w < 0.0f ? 0.0f : 1.0f;
            }
            if (reverse)
                w = 1.0f - w;
        }
        if (boneWeights != nullptr)
            w *= boneWeights[i];

        if (doQuat) {
            // Both ends are copied before the write, so outQ may be q1 or q2.
            const xQuat to = q2 != nullptr ? q2[i] : kNeutralQuat;
            const xQuat from = q1[i];
            if (w <= 0.0f)
                outQ[i] = from;
            else if (w >= 1.0f)
                outQ[i] = to;
            else
                slerp(&outQ[i], &from, &to, w);
        }
        if (doTran) {
            const xVec3 to = q2 != nullptr ? t2[i] : xVec3{0.0f, 0.0f, 0.0f};
            const xVec3 from = t1[i];
            outT[i] = {from.x + w * (to.x - from.x), from.y + w * (to.y - from.y),
                       from.z + w * (to.z - from.z)};
        }
    }
}

// Counts exactly what the extract loops write when max leaves room. The first key counts 1; a key
// on a later sample adds the gap (the filled samples plus the key); any other change of sample
// adds 1. For example, samples 0, 3, 3, 5 count 1 + 3 + 0 + 2 = 6.
uint32_t _iAnimSKBNumExtract(iAnimSKBHeader* data, uint32_t bone) {
    const skbParts p = partsOf(data);
    if (p.times < 2 || bone >= p.bones)
        return 0;
    uint32_t first, end;
    boneKeys(p, bone, &first, &end);
    // Keys that jump back and forth over the whole range add up past 32 bits: such a count
    // stays at the largest one, which no caller can hold.
    uint64_t count = 0;
    int prev = 0;
    for (uint32_t k = first; k < end; k++) {
        const int f = sampleOf(p, p.key[k]);
        if (k == first)
            count = 1;
        else if (f != prev)
            count += f > prev + 1 ? uint64_t(f - prev) : 1u;
        prev = f;
    }
    // The count is clamped to 32 bits rather than wrapping.
    return count < 0xFFFFFFFFu ? uint32_t(count) : 0xFFFFFFFFu;
}

uint32_t _iAnimSKBExtractTranslateAxis(iAnimSKBHeader* data, uint32_t bone, xVec3* out, int max,
                                       uint8_t* axes) {
    const skbParts p = partsOf(data);
    if (p.times < 2 || bone >= p.bones || max <= 0)
        return 0;
    uint32_t first, end;
    boneKeys(p, bone, &first, &end);
    const uint32_t room = uint32_t(max);
    uint32_t written = 0;
    xVec3 last = {0.0f, 0.0f, 0.0f};
    int prev = 0;
    for (uint32_t k = first; k < end; k++) {
        iAnimSKBKey& key = p.key[k];
        const int f = sampleOf(p, key);
        float v[3];
        for (int axis = 0; axis < 3; axis++)
            v[axis] = axes[axis] ? keyTran(p, key, axis) : 0.0f;
        const xVec3 value = {v[0], v[1], v[2]};
        // Fills the samples strictly between the last written value and this key linearly. For
        // example, going from sample 2 to sample 5 writes the points at 1/3 and 2/3, then the key.
        if (k != first && f > prev + 1) {
            const float gap = float(f - prev);
            for (int j = 1; j < f - prev && written < room; j++)
                out[written++] = last + (value - last) * (float(j) / gap);
        }
        // A key on the same sample as the one before writes nothing, but it is still zeroed below.
        if ((k == first || f != prev) && written < room) {
            out[written++] = value;
            last = value;
        }
        // Zeroing runs for every key of the bone, even once out is full, so the motion leaves the
        // keys whether or not it was all returned.
        for (int axis = 0; axis < 3; axis++)
            if (axes[axis])
                key.Tran[axis] = int16_t(0);
        prev = f;
    }
    return written;
}

uint32_t _iAnimSKBExtractTranslate(iAnimSKBHeader* data, uint32_t bone, xVec3* out, int max) {
    uint8_t all[3] = {1, 1, 1};
    return _iAnimSKBExtractTranslateAxis(data, bone, out, max, all);
}

uint32_t _iAnimSKBExtractYaw(iAnimSKBHeader* data, uint32_t bone, float* out, int max) {
    const skbParts p = partsOf(data);
    if (p.times < 2 || bone >= p.bones || max <= 0)
        return 0;
    uint32_t first, end;
    boneKeys(p, bone, &first, &end);
    const uint32_t room = uint32_t(max);
    uint32_t written = 0;
    float last = 0.0f;
    float prevYaw = 0.0f;
    int prev = 0;
    for (uint32_t k = first; k < end; k++) {
        iAnimSKBKey& key = p.key[k];
        const int f = sampleOf(p, key);
        xQuat q;
        keyQuat(key, &q);
        // The yaw is unwrapped against the previous key before gap filling, so interpolation never
        // crosses the wrap point the long way round.
        float y = QuatToYaw(&q);
        if (k != first) {
            // Whole turns keep the curve continuous: y within half a turn of the last key.
            while (y > prevYaw + xPI)
                y -= x2PI;
            while (y <= prevYaw - xPI)
                y += x2PI;
        }
        if (k != first && f > prev + 1) {
            const float gap = float(f - prev);
            for (int j = 1; j < f - prev && written < room; j++)
                out[written++] = last + (y - last) * (float(j) / gap);
        }
        if ((k == first || f != prev) && written < room) {
            out[written++] = y;
            last = y;
        }
        // Turning by an unwrapped angle differs from the wrapped one only by whole turns, which
        // flips the quaternion's sign but not the rotation.
        turnKeyAboutY(key, -y);
        prevYaw = y;
        prev = f;
    }
    return written;
}

void _iAnimSKBAdjustTranslate(iAnimSKBHeader* data, uint32_t bone, float* start, float* end) {
    const skbParts p = partsOf(data);
    if (p.times < 2 || bone >= p.bones)
        return;
    uint32_t first, last;
    boneKeys(p, bone, &first, &last);
    for (int axis = 0; axis < 3; axis++) {
        const float s = start[axis];
        const float e = end[axis];
        if (s == 0.0f && e == 0.0f)
            continue;
        const float oldScale = p.hdr->Scale[axis];
        float boneMax = 0.0f;
        // The first pass finds the largest magnitude among the bone's adjusted values, which
        // decides whether the axis scale must grow.
        for (uint32_t k = first; k < last; k++) {
            const float v = keyTran(p, p.key[k], axis) + s + (e - s) * timeFraction(p, p.key[k]);
            boneMax = std::fmax(boneMax, std::fabs(v));
        }
        // The scale widens only as far as the bone's new values need. (Scaling by the ratio
        // to the largest value left in the data would overshoot once the extraction has
        // zeroed the largest ones, and cost every other bone its precision.)
        float newScale = oldScale;
        // For example, scale 0.01 holds up to 327.67. A boneMax of 500 makes the new scale
        // 500/32767 ≈ 0.01526.
        if (boneMax > 32767.0f * oldScale)
            newScale = boneMax / 32767.0f;

        // The second pass decodes every key with the old scale. It rewrites the bone's keys with
        // the offset added and, only when the scale changed, requantises the other bones' keys.
        for (uint32_t k = 0; k < p.keys; k++) {
            iAnimSKBKey& key = p.key[k];
            const float v = float(key.Tran[axis].get()) * oldScale;
            if (k >= first && k < last)
                key.Tran[axis] = quantise((v + s + (e - s) * timeFraction(p, key)) / newScale);
            else if (newScale != oldScale)
                key.Tran[axis] = quantise(v / newScale);
        }
        // The header changes after all keys are rewritten, so every key above was decoded with the
        // same old scale.
        p.hdr->Scale[axis] = newScale;
    }
}

void _iAnimSKBAdjustYaw(iAnimSKBHeader* data, uint32_t bone, float startYaw, float endYaw) {
    const skbParts p = partsOf(data);
    if (p.times < 2 || bone >= p.bones)
        return;
    uint32_t first, last;
    boneKeys(p, bone, &first, &last);
    // For example, startYaw 0 and endYaw π turn a key at time fraction 0.5 by π/2. The first key
    // of the range turns by startYaw.
    for (uint32_t k = first; k < last; k++)
        turnKeyAboutY(p.key[k], startYaw + (endYaw - startYaw) * timeFraction(p, p.key[k]));
}

float QuatToYaw(xQuat* q) {
    const float x = q->v.x, y = q->v.y, z = q->v.z, w = q->s;
    // atan2 gives the heading about Y in (-π, π], and xAngleClampFast brings it into the range the
    // header states.
    return xAngleClampFast(std::atan2(2.0f * (w * y - x * z), w * w + x * x - y * y - z * z));
}
