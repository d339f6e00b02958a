// Writes credits assets ("CRDT", big-endian) as the credits roll reads them in place
// (core/credits/xCM.h): the 24-byte header, the chunks (each its header, its presets and its
// items), a word of 0 that ends the chunks, then the texts the items refer to by offset from
// the asset's start. A texture item's caption is written inside the item, after its 24-byte
// header. With `scramble` the bytes from 24 on are scrambled with the roll's key and flag 0x2
// is set.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct crdtStyle {
    uint32_t font = 0;
    uint8_t color[4] = {255, 255, 255, 255};
    float charW = 16.0f, charH = 20.0f; // pixels of a 640 x 480 screen
    float boxW = 0.8f, boxH = 0.1f;     // fractions of the destination
};

struct crdtPreset {
    uint16_t kind = 0; // 0 centre, 1 left, 2 right, 3 inner, 4 texture
    crdtStyle style1, style2;
    // Kind 4: the texture (its id) and its left edge, width and height as fractions.
    uint32_t texture = 0;
    float left = 0.4f, width = 0.2f, height = 0.15f;
};

struct crdtItem {
    uint32_t preset = 0;
    float start = 0.0f, end = 1.0f;
    std::string text1, text2; // empty: none
    std::string caption;      // a texture item's own text
};

struct crdtChunk {
    float startPos = 1.0f, endPos = -0.2f;
    float fades[4] = {0.0f, 0.1f, 0.9f, 1.0f};
    std::vector<crdtPreset> presets;
    std::vector<crdtItem> items;
};

struct crdtDesc {
    float length = 10.0f;
    std::vector<crdtChunk> chunks;
    bool scramble = false;
};

std::vector<uint8_t> crdtWrite(const crdtDesc& d);
