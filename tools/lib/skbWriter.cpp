/*
 * Builds and serialises skeletal animations. skbParseDescription reads directives into times, a
 * scale and per-bone generators, then turns each generated bone into one key per time. skbWrite
 * checks the result, pads single-time bones to a key pair and fits any zero axis scale. It then
 * writes the header, the quantised keys, the times and the interval table. skbDense builds a blank
 * animation for tests to edit, and the patch helpers overwrite big-endian fields in written bytes.
 */
#include "tools/lib/skbWriter.h"

#include <cmath>
#include <cstring>
#include <sstream>

namespace {

void put16(std::vector<uint8_t>* o, uint16_t v) {
    o->push_back(uint8_t(v >> 8));
    o->push_back(uint8_t(v));
}
void put32(std::vector<uint8_t>* o, uint32_t v) {
    put16(o, uint16_t(v >> 16));
    put16(o, uint16_t(v));
}
void putF(std::vector<uint8_t>* o, float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    put32(o, u);
}

// Rounds, then clamps to ±32767, keeping the range symmetric so -1.0 and 1.0 quantise to matching
// magnitudes.
int16_t quant(float v) {
    float r = std::round(v);
    if (r > 32767.0f)
        r = 32767.0f;
    if (r < -32767.0f)
        r = -32767.0f;
    return int16_t(r);
}

constexpr float kPi = 3.14159265358979f;

struct quat {
    float x, y, z, w;
};

// Hamilton product a x b; the caller applies it as q = q x step, so each later swing is composed
// on the right.
quat mul(const quat& a, const quat& b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
            a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

quat axisAngle(float ax, float ay, float az, float radians) {
    const float len = std::sqrt(ax * ax + ay * ay + az * az);
    // A zero axis yields the identity turn instead of dividing by zero.
    if (len == 0.0f)
        return {0, 0, 0, 1};
    // Dividing by len normalises the axis, so any non-zero axis length gives a unit quaternion.
    const float s = std::sin(radians * 0.5f) / len;
    return {ax * s, ay * s, az * s, std::cos(radians * 0.5f)};
}

// A generated bone: its rest translation and the periodic motions laid over it.
struct wave {
    float v[3];
    float amount; // degrees for a swing; 1 for a move (the size is in v)
    float phase;
    float freq;
    bool swing;
};
struct genBone {
    float rest[3];
    std::vector<wave> waves;
    std::vector<skbKey> keys; // explicit keys, when given
};

bool numbers(std::istringstream& in, float* out, int n) {
    for (int i = 0; i < n; i++)
        if (!(in >> out[i]))
            return false;
    return true;
}

} // namespace

skbAnim skbDense(uint32_t bones, const std::vector<float>& times) {
    skbAnim a;
    a.times = times;
    a.bones.resize(bones);
    for (auto& keys : a.bones)
        for (size_t t = 0; t < times.size(); t++)
            keys.push_back(skbKey{uint16_t(t), {0, 0, 0, 1}, {0, 0, 0}});
    return a;
}

bool skbWrite(const skbAnim& anim, std::vector<uint8_t>* out, std::string* error) {
    const size_t times = anim.times.size();
    if (times == 0 || times > 0xFFFF) {
        *error = "an animation needs 1 to 65535 times";
        return false;
    }
    if (anim.bones.size() > 0xFFFF) {
        *error = "too many bones";
        return false;
    }
    // The negated >= also rejects NaN times.
    for (size_t t = 1; t < times; t++)
        if (!(anim.times[t] >= anim.times[t - 1])) {
            *error = "times must ascend";
            return false;
        }

    // The keys as written: a pair per bone for a single time.
    std::vector<std::vector<skbKey>> bones = anim.bones;
    for (size_t b = 0; b < bones.size(); b++) {
        auto& keys = bones[b];
        if (keys.empty()) {
            *error = "bone " + std::to_string(b) + " has no keys";
            return false;
        }
        // With a single time only the bone's first key is kept, doubled, and its time index is not
        // checked.
        if (times == 1) {
            const skbKey pose = keys.front();
            keys.assign(2, pose);
            continue;
        }
        // Every interval row needs a key at or before it and a key after it, hence keys at index 0
        // and at times - 1.
        if (keys.front().time != 0 || keys.back().time != times - 1 || keys.size() < 2) {
            *error = "bone " + std::to_string(b) + " must have keys at the first and last time";
            return false;
        }
        for (size_t k = 1; k < keys.size(); k++)
            if (keys[k].time <= keys[k - 1].time) {
                *error = "bone " + std::to_string(b) + ": keys must go forward in time";
                return false;
            }
    }

    float scale[3];
    for (int a = 0; a < 3; a++) {
        scale[a] = anim.scale[a];
        if (scale[a] != 0.0f)
            continue;
        float m = 0.0f;
        for (const auto& keys : bones)
            for (const skbKey& k : keys)
                m = std::fmax(m, std::fabs(k.tran[a]));
        // Example: a largest translation magnitude of 2.0 gives a scale of 2 / 32767, so 2.0 is
        // written as 32767; an axis with no motion gets 1.
        scale[a] = m > 0.0f ? m / 32767.0f : 1.0f;
    }

    uint32_t keyCount = 0;
    for (const auto& keys : bones)
        keyCount += uint32_t(keys.size());
    // The interval table stores key indices counted across all bones as 16-bit values, so the
    // total must fit.
    if (keyCount > 0xFFFF) {
        *error = "too many keys for the interval table";
        return false;
    }

    out->clear();
    // Header: magic, a zero word, bone and time counts, key count and three scales, 28 bytes in
    // all, matching SKB_HEADER_SIZE.
    put32(out, 0x31424B53);
    put32(out, 0);
    put16(out, uint16_t(bones.size()));
    put16(out, uint16_t(times));
    put32(out, keyCount);
    for (float s : scale)
        putF(out, s);
    // Each key takes 16 bytes: the time index, four rotation halfwords and three translation
    // halfwords.
    for (const auto& keys : bones)
        for (const skbKey& k : keys) {
            put16(out, k.time);
            for (float r : k.rot)
                put16(out, uint16_t(quant(r * 32767.0f)));
            for (int a = 0; a < 3; a++)
                put16(out, uint16_t(quant(k.tran[a] / scale[a])));
        }
    for (float t : anim.times)
        putF(out, t);
    if (times > 1) {
        // One row per interval (times - 1 rows), one u16 per bone, giving the global index of the
        // key that opens that interval.
        for (size_t row = 0; row + 1 < times; row++) {
            uint32_t base = 0;
            for (const auto& keys : bones) {
                size_t k = 0;
                // Advance while the next key lies at or before the row, but never onto the last
                // key. Keys at times 0, 2 and 4 give 0 for rows 0 and 1, and 1 for rows 2 and 3.
                while (k + 2 < keys.size() && keys[k + 1].time <= row)
                    k++;
                put16(out, uint16_t(base + k));
                base += uint32_t(keys.size());
            }
        }
    }
    return true;
}

bool skbParseDescription(const std::string& text, skbAnim* anim, std::string* error) {
    std::istringstream lines(text);
    std::string line;
    int lineNo = 0;
    // anim is reset before any line is read, so a failed parse leaves partial results rather than
    // the caller's old ones.
    std::vector<genBone> bones;
    *anim = skbAnim();
    auto fail = [&](const std::string& msg) {
        *error = "line " + std::to_string(lineNo) + ": " + msg;
        return false;
    };
    while (std::getline(lines, line)) {
        lineNo++;
        const size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.resize(hash);
        std::istringstream in(line);
        std::string op;
        if (!(in >> op))
            continue;
        if (op == "times") {
            // A later times or cycle line replaces the earlier list.
            anim->times.clear();
            float t;
            while (in >> t)
                anim->times.push_back(t);
            if (anim->times.empty())
                return fail("\"times\" needs at least one time");
        } else if (op == "cycle") {
            float seconds = 0;
            int steps = 0;
            if (!(in >> seconds >> steps) || !(seconds > 0) || steps < 1 || steps > 10000)
                return fail("\"cycle\" needs a length in seconds and a step count");
            anim->times.clear();
            // Gives steps + 1 evenly spaced times from 0 to seconds; "cycle 1 4" gives 0, 0.25,
            // 0.5, 0.75 and 1.
            for (int i = 0; i <= steps; i++)
                anim->times.push_back(seconds * float(i) / float(steps));
        } else if (op == "scale") {
            if (!numbers(in, anim->scale, 3))
                return fail("\"scale\" needs three numbers");
        } else if (op == "bone") {
            genBone b{};
            if (!numbers(in, b.rest, 3))
                return fail("\"bone\" needs its rest translation");
            bones.push_back(b);
        } else if (op == "key" || op == "swing" || op == "move") {
            if (bones.empty())
                return fail("\"" + op + "\" needs a bone before it");
            genBone& b = bones.back();
            if (op == "key") {
                int t = 0;
                skbKey k{};
                if (!(in >> t) || t < 0 || t > 0xFFFF || !numbers(in, k.rot, 4) ||
                    !numbers(in, k.tran, 3))
                    return fail("\"key\" needs a time index, four turn and three move values");
                k.time = uint16_t(t);
                b.keys.push_back(k);
            } else {
                wave w{};
                w.swing = op == "swing";
                w.freq = 1.0f;
                if (!numbers(in, w.v, 3))
                    return fail("\"" + op + "\" needs three numbers");
                if (w.swing && !(in >> w.amount))
                    return fail("\"swing\" needs an angle in degrees");
                if (!w.swing)
                    w.amount = 1.0f;
                // The frequency is read only when a phase was given; otherwise the phase is 0 and
                // the frequency 1.
                if (in >> w.phase)
                    in >> w.freq;
                b.waves.push_back(w);
            }
        } else {
            return fail("unknown directive \"" + op + "\"");
        }
    }
    if (anim->times.empty()) {
        *error = "no times given";
        return false;
    }
    // Keys are generated only after every line has been read, so a times line that comes after the
    // bones still applies.
    const float length = anim->times.back();
    for (const genBone& b : bones) {
        // Explicit keys win: the bone's waves are then ignored, and the keys are checked by
        // skbWrite rather than here.
        if (!b.keys.empty()) {
            anim->bones.push_back(b.keys);
            continue;
        }
        std::vector<skbKey> keys;
        for (size_t t = 0; t < anim->times.size(); t++) {
            // x runs from 0 to 1 over the animation; a zero-length animation stays at 0.
            const float x = length > 0.0f ? anim->times[t] / length : 0.0f;
            quat q = {0, 0, 0, 1};
            skbKey k{};
            k.time = uint16_t(t);
            std::memcpy(k.tran, b.rest, sizeof(k.tran));
            for (const wave& w : b.waves) {
                // Example: a move of (0, 1, 0) over "cycle 1 4" adds sin(2πx) to y, giving about
                // 0, 1, 0, -1, 0.
                const float s = std::sin(2.0f * kPi * (w.freq * x + w.phase));
                if (w.swing) {
                    // A swing turns by amount x s degrees about its axis, converted to radians.
                    q = mul(q, axisAngle(w.v[0], w.v[1], w.v[2], w.amount * s * kPi / 180.0f));
                } else {
                    for (int a = 0; a < 3; a++)
                        k.tran[a] += w.v[a] * s;
                }
            }
            k.rot[0] = q.x;
            k.rot[1] = q.y;
            k.rot[2] = q.z;
            k.rot[3] = q.w;
            keys.push_back(k);
        }
        anim->bones.push_back(keys);
    }
    return true;
}

void skbPatchU16(std::vector<uint8_t>* data, size_t at, uint16_t v) {
    if (at + 2 > data->size())
        return;
    (*data)[at] = uint8_t(v >> 8);
    (*data)[at + 1] = uint8_t(v);
}

void skbPatchU32(std::vector<uint8_t>* data, size_t at, uint32_t v) {
    skbPatchU16(data, at, uint16_t(v >> 16));
    // Written as two big-endian halves, high half first.
    skbPatchU16(data, at + 2, uint16_t(v));
}

void skbPatchF32(std::vector<uint8_t>* data, size_t at, float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    skbPatchU32(data, at, u);
}
