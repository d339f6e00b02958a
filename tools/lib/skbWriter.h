// Writes raw skeletal animation data ("1BKS", big-endian): per bone, key-framed rotations
// (quantised by 32767) and translations (quantised by a per-axis scale), a list of key
// times and the table of which key opens each interval for each bone. Tests build their
// animation fixtures with it, and the demo's animations come from its text descriptions.
//
// It can also forge what a damaged file might carry (counts and indices that do not fit),
// so tests can show the reader refusing it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct skbKey {
    uint16_t time; // index into the times
    float rot[4];  // x, y, z, w of a unit quaternion
    float tran[3];
};

struct skbAnim {
    std::vector<float> times; // ascending; the last one is the duration
    // Keys of each bone in time order. With two or more times each bone's keys start at
    // time 0 and end at the last time; with a single time each bone has one key (written
    // twice, as the format wants a pair).
    std::vector<std::vector<skbKey>> bones;
    float scale[3] = {0.0f, 0.0f, 0.0f}; // 0: fitted to the largest translation on the axis
};

// The data's bytes; false with a message in error when the description cannot be written.
bool skbWrite(const skbAnim& anim, std::vector<uint8_t>* out, std::string* error);

// Reads a text description (the format is documented in tools/skbanim.cpp).
bool skbParseDescription(const std::string& text, skbAnim* anim, std::string* error);

// A one-key-per-time animation of `bones` bones over the given times; every key has the
// turn (0, 0, 0, 1) and the translation (0, 0, 0) until the caller changes it.
skbAnim skbDense(uint32_t bones, const std::vector<float>& times);

// Where the parts of written data lie, for forging fields.
constexpr size_t SKB_HEADER_SIZE = 0x1C;
constexpr size_t SKB_BONE_COUNT_AT = 0x08;
constexpr size_t SKB_TIME_COUNT_AT = 0x0A;
constexpr size_t SKB_KEY_COUNT_AT = 0x0C;
inline size_t skbKeyAt(uint32_t key) {
    return SKB_HEADER_SIZE + 16 * size_t(key);
}
inline size_t skbTimeAt(uint32_t keys, uint32_t time) {
    return SKB_HEADER_SIZE + 16 * size_t(keys) + 4 * size_t(time);
}
inline size_t skbTableAt(uint32_t keys, uint32_t times, uint32_t row, uint32_t bones,
                         uint32_t bone) {
    return skbTimeAt(keys, times) + 2 * (size_t(row) * bones + bone);
}
void skbPatchU16(std::vector<uint8_t>* data, size_t at, uint16_t v);
void skbPatchU32(std::vector<uint8_t>* data, size_t at, uint32_t v);
void skbPatchF32(std::vector<uint8_t>* data, size_t at, float v);
