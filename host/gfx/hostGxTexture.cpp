/*
 * Decodes the console's blocked texture formats into row-major RGBA, 4 bytes a texel, and answers
 * size questions about them. Each format's bit depth fixes its block shape and byte count, and the
 * size, level and decode functions all work from that. Decoding walks the blocks row by row and
 * left to right, advancing through the texel data one block at a time. For each block it calls a
 * per-format lambda through blockWalker, which skips texels outside the picture. Paletted formats
 * look each index up in a big-endian palette, decoded as IA8, RGB565 or RGB5A3.
 */
#include "host/gfx/hostGxTexture.h"

#include <cstring>

namespace {

inline RwUInt8 widen3(RwUInt32 v) {
    // Widens a 3-bit value to 8 bits by repeating its bits, so 0 gives 0 and 7 gives 224|28|3 =
    // 255; the other widen functions do the same for their widths.
    return static_cast<RwUInt8>((v << 5) | (v << 2) | (v >> 1));
}
inline RwUInt8 widen4(RwUInt32 v) {
    return static_cast<RwUInt8>(v * 0x11);
}
inline RwUInt8 widen5(RwUInt32 v) {
    return static_cast<RwUInt8>((v << 3) | (v >> 2));
}
inline RwUInt8 widen6(RwUInt32 v) {
    return static_cast<RwUInt8>((v << 2) | (v >> 4));
}
// Reads big-endian: the first byte is the high byte.
inline RwUInt16 be16(const RwUInt8* p) {
    return static_cast<RwUInt16>((p[0] << 8) | p[1]);
}
inline void set(RwUInt8* out, RwUInt8 r, RwUInt8 g, RwUInt8 b, RwUInt8 a) {
    out[0] = r;
    out[1] = g;
    out[2] = b;
    out[3] = a;
}

typedef void (*paletteDecode)(RwUInt16 v, RwUInt8 out[4]);

// Any palette format other than IA8 or RGB565 decodes as RGB5A3.
paletteDecode paletteDecoder(RwUInt32 paletteFormat) {
    switch (paletteFormat) {
    case HOST_GX_TL_IA8:
        return hostGxDecodeIA8;
    case HOST_GX_TL_RGB565:
        return hostGxDecodeRGB565;
    default:
        return hostGxDecodeRGB5A3;
    }
}

// Decodes the texel at position `i` of a block (row-major inside the block).
struct blockWalker {
    // The picture's size, the block's size in texels, and the RGBA output the whole picture is
    // written into.
    RwUInt32 width, height, bw, bh;
    RwUInt8* rgba;

    // Calls fn(texel index in block, out pixel) for every texel of the block at (bx, by)
    // that lies inside the picture.
    template <typename Fn> void each(RwUInt32 bx, RwUInt32 by, Fn fn) const {
        for (RwUInt32 y = 0; y < bh; y++) {
            const RwUInt32 py = by + y;
            if (py >= height)
                break;
            for (RwUInt32 x = 0; x < bw; x++) {
                const RwUInt32 px = bx + x;
                if (px >= width)
                    break;
                fn(y * bw + x, rgba + (static_cast<size_t>(py) * width + px) * 4);
            }
        }
    }
};

// One 4 x 4 sub-block of 8 bytes: two RGB565 colours, then four row bytes of 2-bit indices.
void decodeCmprSub(const RwUInt8* sub, RwUInt32 x0, RwUInt32 y0, RwUInt32 width, RwUInt32 height,
                   RwUInt8* rgba) {
    RwUInt8 c[4][4];
    const RwUInt16 c0 = be16(sub), c1 = be16(sub + 2);
    hostGxDecodeRGB565(c0, c[0]);
    hostGxDecodeRGB565(c1, c[1]);
    // The raw 16-bit values choose the mode. When c0 > c1 there are four opaque colours, with c2
    // and c3 at thirds between the two: red 255 and 0 give 170 and 85. Otherwise c2 is the
    // midpoint (127) and index 3 is transparent black.
    if (c0 > c1) {
        for (int k = 0; k < 3; k++) {
            c[2][k] = static_cast<RwUInt8>((2 * c[0][k] + c[1][k]) / 3);
            c[3][k] = static_cast<RwUInt8>((c[0][k] + 2 * c[1][k]) / 3);
        }
        c[2][3] = c[3][3] = 255;
    } else {
        for (int k = 0; k < 3; k++)
            c[2][k] = static_cast<RwUInt8>((c[0][k] + c[1][k]) / 2);
        c[2][3] = 255;
        set(c[3], 0, 0, 0, 0);
    }
    for (RwUInt32 y = 0; y < 4; y++) {
        const RwUInt32 py = y0 + y;
        if (py >= height)
            break;
        // Each row byte holds four 2-bit indices, leftmost texel in the top bits: x = 0 shifts by
        // 6 and x = 3 by 0.
        const RwUInt8 row = sub[4 + y];
        for (RwUInt32 x = 0; x < 4; x++) {
            const RwUInt32 px = x0 + x;
            if (px >= width)
                break;
            std::memcpy(rgba + (static_cast<size_t>(py) * width + px) * 4,
                        c[(row >> (6 - 2 * x)) & 3], 4);
        }
    }
}

} // namespace

void hostGxDecodeRGB565(RwUInt16 v, RwUInt8 out[4]) {
    set(out, widen5((v >> 11) & 31), widen6((v >> 5) & 63), widen5(v & 31), 255);
}

// With the top bit set, an opaque 5-5-5 colour. Otherwise a 3-bit alpha in bits 12 to 14 and a
// 4-4-4 colour.
void hostGxDecodeRGB5A3(RwUInt16 v, RwUInt8 out[4]) {
    if (v & 0x8000)
        set(out, widen5((v >> 10) & 31), widen5((v >> 5) & 31), widen5(v & 31), 255);
    else
        set(out, widen4((v >> 8) & 15), widen4((v >> 4) & 15), widen4(v & 15),
            widen3((v >> 12) & 7));
}

// The low byte is the intensity and the high byte the alpha. Read big-endian, that is the second
// and first byte in memory.
void hostGxDecodeIA8(RwUInt16 v, RwUInt8 out[4]) {
    const RwUInt8 i = static_cast<RwUInt8>(v & 0xFF);
    set(out, i, i, i, static_cast<RwUInt8>(v >> 8));
}

bool hostGxTexFormatKnown(RwUInt32 format) {
    return hostGxTexDepth(format) != 0;
}

// Zero marks an unknown format, which the block, size and decode functions all treat as nothing to
// do.
RwInt32 hostGxTexDepth(RwUInt32 format) {
    switch (format) {
    case HOST_GX_TF_I4:
    case HOST_GX_TF_C4:
    case HOST_GX_TF_CMPR:
        return 4;
    case HOST_GX_TF_I8:
    case HOST_GX_TF_IA4:
    case HOST_GX_TF_C8:
        return 8;
    case HOST_GX_TF_IA8:
    case HOST_GX_TF_RGB565:
    case HOST_GX_TF_RGB5A3:
    case HOST_GX_TF_C14X2:
        return 16;
    case HOST_GX_TF_RGBA8:
        return 32;
    default:
        return 0;
    }
}

RwUInt32 hostGxTexPaletteEntries(RwUInt32 format) {
    switch (format) {
    case HOST_GX_TF_C4:
        return 16;
    case HOST_GX_TF_C8:
        return 256;
    case HOST_GX_TF_C14X2:
        return 16384;
    default:
        return 0;
    }
}

// Accepts every value up to HOST_GX_TL_RGB5A3, the same values paletteDecoder tells apart or falls
// back on.
bool hostGxTexPaletteFormatKnown(RwUInt32 paletteFormat) {
    return paletteFormat <= HOST_GX_TL_RGB5A3;
}

// Every block is 32 bytes except 32-bit ones: 8 x 8 texels at 4 bits, 8 x 4 at 8 bits, 4 x 4 at 16
// bits, and 4 x 4 in 64 bytes at 32 bits. An unknown format gives zeros.
void hostGxTexBlock(RwUInt32 format, RwUInt32* blockWidth, RwUInt32* blockHeight,
                    RwUInt32* blockBytes) {
    RwUInt32 w = 0, h = 0, bytes = 32;
    switch (hostGxTexDepth(format)) {
    case 4:
        w = h = 8;
        break;
    case 8:
        w = 8;
        h = 4;
        break;
    case 16:
        w = h = 4;
        break;
    case 32:
        w = h = 4;
        bytes = 64;
        break;
    default:
        bytes = 0;
        break;
    }
    *blockWidth = w;
    *blockHeight = h;
    *blockBytes = bytes;
}

uint64_t hostGxTexLevelSize(RwUInt32 format, RwUInt32 width, RwUInt32 height) {
    RwUInt32 bw, bh, bytes;
    hostGxTexBlock(format, &bw, &bh, &bytes);
    if (bytes == 0)
        return 0;
    // Partial blocks count whole. RGB565 at 10 x 6 is 3 blocks across and 2 down, so 6 x 32 = 192
    // bytes.
    const uint64_t across = (static_cast<uint64_t>(width) + bw - 1) / bw;
    const uint64_t down = (static_cast<uint64_t>(height) + bh - 1) / bh;
    return across * down * bytes;
}

uint64_t hostGxTexDataSize(RwUInt32 format, RwUInt32 width, RwUInt32 height, RwUInt32 mips) {
    uint64_t total = 0;
    // Each level halves both sides, never below 1, and at most 32 levels are counted however large
    // mips is.
    for (RwUInt32 level = 0; level < mips && level < 32; level++) {
        total += hostGxTexLevelSize(format, width, height);
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
    }
    return total;
}

// Counts halvings of the longer side down to 1, plus one. 640 x 480 gives 10 levels; a zero side
// gives 1.
RwUInt32 hostGxTexMaxMips(RwUInt32 width, RwUInt32 height) {
    RwUInt32 side = width > height ? width : height, levels = 1;
    while (side > 1) {
        side /= 2;
        levels++;
    }
    return levels;
}

void hostGxTexDecode(RwUInt32 format, RwUInt32 paletteFormat, RwUInt32 width, RwUInt32 height,
                     const RwUInt8* texels, const RwUInt8* palette, RwUInt8* rgba) {
    RwUInt32 bw, bh, bytes;
    hostGxTexBlock(format, &bw, &bh, &bytes);
    if (bytes == 0)
        return;
    const blockWalker walk{width, height, bw, bh, rgba};
    const paletteDecode entry = paletteDecoder(paletteFormat);
    const RwUInt8* b = texels;
    // Blocks that stick out past the right or bottom edge still take their full bytes from the
    // texel data; only their texels inside the picture are written.
    for (RwUInt32 by = 0; by < height; by += bh) {
        for (RwUInt32 bx = 0; bx < width; bx += bw, b += bytes) {
            switch (format) {
            case HOST_GX_TF_I4:
                walk.each(bx, by, [b](RwUInt32 i, RwUInt8* out) {
                    // Even indices take the high nibble, odd ones the low. Intensity is copied
                    // into alpha as well, as it is for I8.
                    const RwUInt8 v = widen4((b[i / 2] >> ((i & 1) ? 0 : 4)) & 15);
                    set(out, v, v, v, v);
                });
                break;
            case HOST_GX_TF_I8:
                walk.each(bx, by,
                          [b](RwUInt32 i, RwUInt8* out) { set(out, b[i], b[i], b[i], b[i]); });
                break;
            case HOST_GX_TF_IA4:
                walk.each(bx, by, [b](RwUInt32 i, RwUInt8* out) {
                    // The low nibble is the intensity and the high nibble the alpha.
                    const RwUInt8 v = widen4(b[i] & 15);
                    set(out, v, v, v, widen4(b[i] >> 4));
                });
                break;
            case HOST_GX_TF_IA8:
                walk.each(bx, by,
                          [b](RwUInt32 i, RwUInt8* out) { hostGxDecodeIA8(be16(b + 2 * i), out); });
                break;
            case HOST_GX_TF_RGB565:
                walk.each(bx, by, [b](RwUInt32 i, RwUInt8* out) {
                    hostGxDecodeRGB565(be16(b + 2 * i), out);
                });
                break;
            case HOST_GX_TF_RGB5A3:
                walk.each(bx, by, [b](RwUInt32 i, RwUInt8* out) {
                    hostGxDecodeRGB5A3(be16(b + 2 * i), out);
                });
                break;
            case HOST_GX_TF_RGBA8:
                walk.each(bx, by, [b](RwUInt32 i, RwUInt8* out) {
                    set(out, b[2 * i + 1], b[32 + 2 * i], b[32 + 2 * i + 1], b[2 * i]);
                });
                break;
            case HOST_GX_TF_C4:
                walk.each(bx, by, [b, palette, entry](RwUInt32 i, RwUInt8* out) {
                    const RwUInt32 k = (b[i / 2] >> ((i & 1) ? 0 : 4)) & 15;
                    entry(be16(palette + 2 * k), out);
                });
                break;
            case HOST_GX_TF_C8:
                walk.each(bx, by, [b, palette, entry](RwUInt32 i, RwUInt8* out) {
                    entry(be16(palette + 2 * b[i]), out);
                });
                break;
            case HOST_GX_TF_C14X2:
                walk.each(bx, by, [b, palette, entry](RwUInt32 i, RwUInt8* out) {
                    // Only the low 14 bits index the palette, which matches the 16384 entries
                    // given for this format.
                    const RwUInt32 k = be16(b + 2 * i) & 0x3FFF;
                    entry(be16(palette + 2 * k), out);
                });
                break;
            case HOST_GX_TF_CMPR:
                // The 32-byte block is four 8-byte sub-blocks, laid out as top-left, top-right,
                // bottom-left, bottom-right: s & 1 picks the column and s >> 1 the row.
                for (RwUInt32 s = 0; s < 4; s++)
                    decodeCmprSub(b + 8 * s, bx + (s & 1) * 4, by + (s >> 1) * 4, width, height,
                                  rgba);
                break;
            default:
                return;
            }
        }
    }
}
