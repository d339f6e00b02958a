/*
 * Turns a text description of camera key poses into one camera frame every 1/30 s and packs those
 * frames as little-endian float records. flyParseDescription collects flyKey values and attaches
 * each "cut" to the key that follows it. flyPath walks each pair of neighbouring keys, moving the
 * pose in a straight line, and gives each pose to flyFrameFromPose to get an orthonormal
 * right/up/at basis. flyWrite then lays out each frame as sixteen 4-byte words.
 */
#include "tools/lib/flyWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

namespace {

// The output must be a different array from both inputs, because o[0] is written before a[0] and
// b[0] are read for o[1].
void cross(float o[3], const float a[3], const float b[3]) {
    o[0] = a[1] * b[2] - a[2] * b[1];
    o[1] = a[2] * b[0] - a[0] * b[2];
    o[2] = a[0] * b[1] - a[1] * b[0];
}

// A zero-length vector is left as it is rather than divided by zero.
void normalize(float v[3]) {
    const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (l > 0.0f)
        for (int i = 0; i < 3; i++)
            v[i] /= l;
}

void putLE(std::vector<uint8_t>& out, float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    for (int s = 0; s < 32; s += 8)
        out.push_back(static_cast<uint8_t>(u >> s));
}

// At t = 0 it gives a and at t = 1 it gives b; flyPath only passes t in [0, 1).
flyPose lerp(const flyPose& a, const flyPose& b, float t) {
    flyPose p;
    for (int i = 0; i < 3; i++) {
        p.pos[i] = a.pos[i] + (b.pos[i] - a.pos[i]) * t;
        p.lookat[i] = a.lookat[i] + (b.lookat[i] - a.lookat[i]) * t;
    }
    return p;
}

} // namespace

// right = worldUp × at works out to (at.z, 0, -at.x), so it is always horizontal, and up = at ×
// right completes the basis. If pos equals lookat, at stays zero, right falls back to (1, 0, 0)
// and up comes out zero.
flyFrameDesc flyFrameFromPose(const flyPose& pose) {
    flyFrameDesc f = {};
    for (int i = 0; i < 3; i++) {
        f.pos[i] = pose.pos[i];
        f.at[i] = pose.lookat[i] - pose.pos[i];
    }
    normalize(f.at);
    const float worldUp[3] = {0.0f, 1.0f, 0.0f};
    cross(f.right, worldUp, f.at);
    // This is the case where at is parallel to world up (or zero), so the cross product vanishes.
    if (f.right[0] == 0.0f && f.right[1] == 0.0f && f.right[2] == 0.0f)
        f.right[0] = 1.0f; // straight up or down: any horizontal right will do
    normalize(f.right);
    cross(f.up, f.at, f.right);
    normalize(f.up);
    return f;
}

// Each segment gives n frames at t = j/n and leaves out its end pose, which starts the next
// segment; the last key is added alone. For keys A and B with B.seconds = 0.5, n = lround(15) =
// 15, so the path holds 16 frames. One key gives one frame, and no keys give none.
std::vector<flyFrameDesc> flyPath(const std::vector<flyKey>& keys) {
    std::vector<flyFrameDesc> frames;
    for (size_t k = 0; k + 1 < keys.size(); k++) {
        const flyKey& next = keys[k + 1];
        // A cut gives a single frame at the earlier pose, and the cut key comes straight after it.
        // Durations under 1/60 s, and negative ones, still give one frame.
        const int n = next.cut ? 1 : std::max(1, int(std::lround(next.seconds * 30.0f)));
        for (int j = 0; j < n; j++)
            frames.push_back(flyFrameFromPose(lerp(keys[k].pose, next.pose, float(j) / float(n))));
    }
    if (!keys.empty())
        frames.push_back(flyFrameFromPose(keys.back().pose));
    return frames;
}

// Each frame is 16 words, which is 64 bytes and matches the reserve.
std::vector<uint8_t> flyWrite(const std::vector<flyFrameDesc>& frames) {
    std::vector<uint8_t> out;
    out.reserve(frames.size() * 64);
    for (const flyFrameDesc& f : frames) {
        putLE(out, 0.0f);
        for (int i = 0; i < 3; i++)
            putLE(out, -f.right[i]);
        for (int i = 0; i < 3; i++)
            putLE(out, f.up[i]);
        for (int i = 0; i < 3; i++)
            putLE(out, -f.at[i]);
        for (int i = 0; i < 3; i++)
            putLE(out, f.pos[i]);
        for (int i = 0; i < 3; i++)
            putLE(out, 0.0f);
    }
    return out;
}

// Appends to keys without clearing it first. It stops at the first bad line and returns its error,
// leaving any keys read before that line in place. A "cut" marks only the next key line and is
// then cleared, so a trailing cut is dropped. Tokens after the seven numbers are ignored.
bool flyParseDescription(const std::string& text, std::vector<flyKey>* keys, std::string* error) {
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    bool cut = false;
    while (std::getline(in, line)) {
        lineNo++;
        // Everything from '#' on is dropped before the line is split into words.
        const size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.resize(hash);
        std::istringstream ls(line);
        std::string word;
        if (!(ls >> word))
            continue;
        if (word == "cut") {
            cut = true;
            continue;
        }
        if (word != "key") {
            *error = "line " + std::to_string(lineNo) + ": unknown word " + word;
            return false;
        }
        flyKey k = {};
        if (!(ls >> k.pose.pos[0] >> k.pose.pos[1] >> k.pose.pos[2] >> k.pose.lookat[0] >>
              k.pose.lookat[1] >> k.pose.lookat[2] >> k.seconds)) {
            *error = "line " + std::to_string(lineNo) + ": key X Y Z LX LY LZ SECONDS";
            return false;
        }
        k.cut = cut;
        cut = false;
        keys->push_back(k);
    }
    if (keys->empty()) {
        *error = "no key poses";
        return false;
    }
    return true;
}
