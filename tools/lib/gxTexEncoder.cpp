/*
 * Encodes RGBA pictures into the texture formats described by hostGxTexture.h, with 16-bit values
 * stored big-endian. gxTexEncode checks its arguments and copies the bytes into a picture. It
 * encodes each mip level block by block through encodeLevel and halves the picture between levels.
 * Paletted formats share one paletteBuilder across all levels, so indices at every level point
 * into the same palette, which is written out after the last level. The two name lookups map text
 * to format codes.
 */
#include "tools/lib/gxTexEncoder.h"

#include "host/gfx/hostGxTexture.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <strings.h>

namespace {

typedef std::array<uint8_t, 4> rgba8;

// Rescales an 8-bit value to the given bit count, rounding; narrow(200, 5) = (6200 + 127) / 255 =
// 24, and 255 maps to the top value.
uint32_t narrow(uint32_t v, uint32_t bits) {
    const uint32_t top = (1u << bits) - 1;
    return (v * top + 127) / 255;
}

// The weights add up to 256, so white (255, 255, 255) gives exactly 255.
uint8_t luma(const rgba8& c) {
    return static_cast<uint8_t>((77 * c[0] + 150 * c[1] + 29 * c[2]) >> 8);
}

uint16_t to565(const rgba8& c) {
    return static_cast<uint16_t>((narrow(c[0], 5) << 11) | (narrow(c[1], 6) << 5) |
                                 narrow(c[2], 5));
}

// A fully opaque colour sets the top bit and keeps 5 bits each of RGB. Anything else clears it and
// stores 3 bits of alpha with 4 bits of RGB, so alpha 254 becomes 7, the highest translucent
// level.
uint16_t to5A3(const rgba8& c) {
    if (c[3] == 255)
        return static_cast<uint16_t>(0x8000 | (narrow(c[0], 5) << 10) | (narrow(c[1], 5) << 5) |
                                     narrow(c[2], 5));
    return static_cast<uint16_t>((narrow(c[3], 3) << 12) | (narrow(c[0], 4) << 8) |
                                 (narrow(c[1], 4) << 4) | narrow(c[2], 4));
}

uint16_t toIA8(const rgba8& c) {
    return static_cast<uint16_t>((c[3] << 8) | luma(c));
}

// Any palette format other than IA8 or RGB565 is encoded as RGB5A3; gxTexEncode has already
// rejected unknown ones.
uint16_t toEntry(uint32_t paletteFormat, const rgba8& c) {
    switch (paletteFormat) {
    case HOST_GX_TL_IA8:
        return toIA8(c);
    case HOST_GX_TL_RGB565:
        return to565(c);
    default:
        return to5A3(c);
    }
}

// Decodes an entry back to RGBA so palette entries can be compared with picture colours in the
// same space.
rgba8 fromEntry(uint32_t paletteFormat, uint16_t v) {
    rgba8 c;
    if (paletteFormat == HOST_GX_TL_IA8)
        hostGxDecodeIA8(v, c.data());
    else if (paletteFormat == HOST_GX_TL_RGB565)
        hostGxDecodeRGB565(v, c.data());
    else
        hostGxDecodeRGB5A3(v, c.data());
    return c;
}

// The squared distance over all four channels; the largest, 4 × 255², fits in an int.
int distance(const rgba8& a, const rgba8& b) {
    int d = 0;
    for (int k = 0; k < 4; k++)
        d += (a[k] - b[k]) * (a[k] - b[k]);
    return d;
}

void be16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

struct picture {
    uint32_t width, height;
    std::vector<rgba8> px;
    // Texels outside the picture (block padding) read as transparent black.
    rgba8 at(uint32_t x, uint32_t y) const {
        return x < width && y < height ? px[size_t{y} * width + x] : rgba8{0, 0, 0, 0};
    }
    bool inside(uint32_t x, uint32_t y) const { return x < width && y < height; }
};

// Each output texel is the rounded average of a 2 × 2 block. A side of length n becomes max(1,
// n/2), so an odd last row or column is dropped, and fewer than four texels are averaged only when
// a side is 1. For example, 1 × 3 becomes 1 × 1 from texels (0, 0) and (0, 1). The block's first
// texel is always inside, so n is never zero.
picture halve(const picture& p) {
    picture h{std::max(1u, p.width / 2), std::max(1u, p.height / 2), {}};
    h.px.resize(size_t{h.width} * h.height);
    for (uint32_t y = 0; y < h.height; y++)
        for (uint32_t x = 0; x < h.width; x++) {
            std::array<int, 4> sum = {};
            int n = 0;
            for (uint32_t dy = 0; dy < 2; dy++)
                for (uint32_t dx = 0; dx < 2; dx++)
                    if (p.inside(2 * x + dx, 2 * y + dy)) {
                        const rgba8 c = p.at(2 * x + dx, 2 * y + dy);
                        for (int k = 0; k < 4; k++)
                            sum[k] += c[k];
                        n++;
                    }
            for (int k = 0; k < 4; k++)
                h.px[size_t{y} * h.width + x][k] = static_cast<uint8_t>((sum[k] + n / 2) / n);
        }
    return h;
}

// The palette: entries in the order met, at most `size`.
struct paletteBuilder {
    // format is the palette format and size is the largest number of entries allowed.
    uint32_t format, size;
    std::vector<uint16_t> entries;

    // Colours whose encoded value is equal share an entry. New values are added while there is
    // room; after that a colour gets the entry nearest to it once decoded, with ties going to the
    // lower index, and the palette does not change again.
    uint32_t index(const rgba8& c) {
        const uint16_t v = toEntry(format, c);
        for (size_t i = 0; i < entries.size(); i++)
            if (entries[i] == v)
                return static_cast<uint32_t>(i);
        if (entries.size() < size) {
            entries.push_back(v);
            return static_cast<uint32_t>(entries.size() - 1);
        }
        uint32_t best = 0;
        int bestD = INT32_MAX;
        for (size_t i = 0; i < entries.size(); i++) {
            const int d = distance(fromEntry(format, entries[i]), c);
            if (d < bestD) {
                bestD = d;
                best = static_cast<uint32_t>(i);
            }
        }
        return best;
    }
};

// Writes one 8-byte 4 × 4 sub-block: two big-endian 565 endpoints, then one byte per row of 2-bit
// indices, with the leftmost texel in the top bits. The endpoints are the two texels furthest
// apart among those inside the picture with alpha of 128 or more. If there are none, both
// endpoints are black.
void encodeCmprSub(const picture& p, uint32_t x0, uint32_t y0, std::vector<uint8_t>& out) {
    std::vector<rgba8> valid;
    bool transparent = false;
    for (uint32_t y = 0; y < 4; y++)
        for (uint32_t x = 0; x < 4; x++)
            if (p.inside(x0 + x, y0 + y)) {
                const rgba8 c = p.at(x0 + x, y0 + y);
                if (c[3] < 128)
                    transparent = true;
                else
                    valid.push_back(c);
            }
    rgba8 e0 = {0, 0, 0, 255}, e1 = e0;
    // Starting at -1 makes a single valid texel (i = j, d = 0) still become both endpoints.
    int far = -1;
    for (size_t i = 0; i < valid.size(); i++)
        for (size_t j = i; j < valid.size(); j++) {
            const int d = distance(valid[i], valid[j]);
            if (d > far) {
                far = d;
                e0 = valid[i];
                e1 = valid[j];
            }
        }
    uint16_t c0 = to565(e0), c1 = to565(e1);
    // The order of the two colours picks the mode.
    if (transparent ? c0 > c1 : c0 < c1)
        std::swap(c0, c1);
    rgba8 colours[4];
    hostGxDecodeRGB565(c0, colours[0].data());
    hostGxDecodeRGB565(c1, colours[1].data());
    const bool four = c0 > c1;
    for (int k = 0; k < 3; k++) {
        // Four-colour mode blends at 2/3 and 1/3; three-colour mode takes the midpoint. colours[3]
        // is computed either way but is only chosen in four-colour mode.
        colours[2][k] = static_cast<uint8_t>(four ? (2 * colours[0][k] + colours[1][k]) / 3
                                                  : (colours[0][k] + colours[1][k]) / 2);
        colours[3][k] = static_cast<uint8_t>((colours[0][k] + 2 * colours[1][k]) / 3);
    }
    colours[2][3] = colours[3][3] = 255;
    be16(out, c0);
    be16(out, c1);
    for (uint32_t y = 0; y < 4; y++) {
        uint8_t row = 0;
        for (uint32_t x = 0; x < 4; x++) {
            uint32_t best = 0;
            const rgba8 c = p.at(x0 + x, y0 + y);
            // Only real texels with alpha below 128 take index 3. Padding outside the picture
            // reads as transparent black but is matched against the opaque colours.
            if (p.inside(x0 + x, y0 + y) && c[3] < 128) {
                best = 3;
            } else {
                int bestD = INT32_MAX;
                for (uint32_t k = 0; k < (four ? 4u : 3u); k++) {
                    // The alpha is forced to 255 so the match depends on RGB alone, since all
                    // candidate colours are opaque.
                    rgba8 opaque = c;
                    opaque[3] = 255;
                    const int d = distance(colours[k], opaque);
                    if (d < bestD) {
                        bestD = d;
                        best = k;
                    }
                }
            }
            row = static_cast<uint8_t>(row | (best << (6 - 2 * x)));
        }
        out.push_back(row);
    }
}

// Walks the picture in block rows, using the block size from hostGxTexBlock. Texels past the edge
// read as transparent black through picture::at. A CMPR block is written as four 4 × 4 sub-blocks,
// in the order top-left, top-right, bottom-left, bottom-right.
void encodeLevel(uint32_t format, const picture& p, paletteBuilder* pal,
                 std::vector<uint8_t>& out) {
    uint32_t bw, bh, bytes;
    hostGxTexBlock(format, &bw, &bh, &bytes);
    for (uint32_t by = 0; by < p.height; by += bh)
        for (uint32_t bx = 0; bx < p.width; bx += bw) {
            if (format == HOST_GX_TF_CMPR) {
                for (uint32_t s = 0; s < 4; s++)
                    encodeCmprSub(p, bx + (s & 1) * 4, by + (s >> 1) * 4, out);
                continue;
            }
            // An RGBA8 block is two 32-byte planes: first the alpha/red pairs for all 16 texels,
            // then the green/blue pairs.
            if (format == HOST_GX_TF_RGBA8) {
                for (int plane = 0; plane < 2; plane++)
                    for (uint32_t y = 0; y < 4; y++)
                        for (uint32_t x = 0; x < 4; x++) {
                            const rgba8 c = p.at(bx + x, by + y);
                            out.push_back(plane ? c[1] : c[3]);
                            out.push_back(plane ? c[2] : c[0]);
                        }
                continue;
            }
            // half holds the high nibble from an even texel until the odd texel beside it
            // completes the byte.
            uint8_t half = 0;
            for (uint32_t y = 0; y < bh; y++)
                for (uint32_t x = 0; x < bw; x++) {
                    const rgba8 c = p.at(bx + x, by + y);
                    const bool odd = (x & 1) != 0;
                    switch (format) {
                    case HOST_GX_TF_I4:
                    case HOST_GX_TF_C4: {
                        const uint32_t v =
                            format == HOST_GX_TF_I4 ? narrow(luma(c), 4) : pal->index(c);
                        if (odd)
                            out.push_back(static_cast<uint8_t>(half | v));
                        else
                            half = static_cast<uint8_t>(v << 4);
                        break;
                    }
                    case HOST_GX_TF_I8:
                        out.push_back(luma(c));
                        break;
                    case HOST_GX_TF_IA4:
                        // Alpha goes in the high nibble and luma in the low one.
                        out.push_back(
                            static_cast<uint8_t>((narrow(c[3], 4) << 4) | narrow(luma(c), 4)));
                        break;
                    case HOST_GX_TF_IA8:
                        be16(out, toIA8(c));
                        break;
                    case HOST_GX_TF_RGB565:
                        be16(out, to565(c));
                        break;
                    case HOST_GX_TF_RGB5A3:
                        be16(out, to5A3(c));
                        break;
                    case HOST_GX_TF_C8:
                        out.push_back(static_cast<uint8_t>(pal->index(c)));
                        break;
                    case HOST_GX_TF_C14X2:
                        be16(out, static_cast<uint16_t>(pal->index(c)));
                        break;
                    default:
                        break;
                    }
                }
        }
}

} // namespace

// The match ignores case (strcasecmp), so "rgb5a3" finds RGB5A3.
bool gxTexFormatFromName(const std::string& name, uint32_t* format) {
    static const struct {
        const char* name;
        uint32_t format;
    } names[] = {
        {"I4", HOST_GX_TF_I4},       {"I8", HOST_GX_TF_I8},         {"IA4", HOST_GX_TF_IA4},
        {"IA8", HOST_GX_TF_IA8},     {"RGB565", HOST_GX_TF_RGB565}, {"RGB5A3", HOST_GX_TF_RGB5A3},
        {"RGBA8", HOST_GX_TF_RGBA8}, {"C4", HOST_GX_TF_C4},         {"C8", HOST_GX_TF_C8},
        {"C14X2", HOST_GX_TF_C14X2}, {"CMPR", HOST_GX_TF_CMPR}};
    for (const auto& n : names)
        if (strcasecmp(n.name, name.c_str()) == 0) {
            *format = n.format;
            return true;
        }
    return false;
}

bool gxTexPaletteFormatFromName(const std::string& name, uint32_t* paletteFormat) {
    static const char* const names[] = {"IA8", "RGB565", "RGB5A3"};
    for (uint32_t i = 0; i < 3; i++)
        if (strcasecmp(names[i], name.c_str()) == 0) {
            *paletteFormat = i;
            return true;
        }
    return false;
}

// On a false return, palette and texels are left untouched. All levels are written one after
// another into texels. The palette is padded with zero entries up to the format's entry count, and
// it is empty for formats with no palette.
bool gxTexEncode(uint32_t format, uint32_t paletteFormat, uint32_t width, uint32_t height,
                 uint32_t mips, const std::vector<uint8_t>& rgba, std::vector<uint8_t>* palette,
                 std::vector<uint8_t>* texels) {
    const uint32_t entries = hostGxTexPaletteEntries(format);
    if (!hostGxTexFormatKnown(format) || (entries && !hostGxTexPaletteFormatKnown(paletteFormat)) ||
        width == 0 || height == 0 || mips == 0 || mips > hostGxTexMaxMips(width, height) ||
        rgba.size() != size_t{width} * height * 4)
        return false;
    picture p{width, height, std::vector<rgba8>(size_t{width} * height)};
    // Each 4 input bytes become one rgba8 texel.
    std::memcpy(p.px.data(), rgba.data(), rgba.size());
    // A single builder serves every mip level, so all levels index the same palette.
    paletteBuilder pal{paletteFormat, entries, {}};
    texels->clear();
    for (uint32_t level = 0; level < mips; level++) {
        encodeLevel(format, p, &pal, *texels);
        if (level + 1 < mips)
            p = halve(p);
    }
    palette->clear();
    for (uint32_t i = 0; i < entries; i++)
        be16(*palette, i < pal.entries.size() ? pal.entries[i] : 0);
    return true;
}
