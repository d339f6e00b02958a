/*
 * Lays out a credits asset in one growing byte vector: the header, each chunk with its presets and
 * items, a zero word, then the texts. Chunk and item sizes are filled in after their bytes are
 * written. Text offsets are collected as refs while items are written and filled in once the text
 * area begins, so the texts must come after every chunk. Scrambling runs last, over everything
 * past the header, so it covers the final sizes and offsets.
 */
#include "tools/lib/crdtWriter.h"

#include "core/credits/xCM.h"
#include "tools/lib/beBytes.h"

using namespace beBytes;

namespace {

// A style is 32 bytes: the font word, four colour bytes, then six floats, of which the third and
// fourth are written as 0.
void putStyle(std::vector<uint8_t>& out, const crdtStyle& s) {
    put32(out, s.font);
    for (uint8_t c : s.color)
        out.push_back(c);
    putF(out, s.charW);
    putF(out, s.charH);
    putF(out, 0.0f);
    putF(out, 0.0f);
    putF(out, s.boxW);
    putF(out, s.boxH);
}

} // namespace

std::vector<uint8_t> crdtWrite(const crdtDesc& d) {
    std::vector<uint8_t> out;
    put32(out, XCM_MAGIC);
    put32(out, 0);
    put32(out, 0);
    put32(out, XCM_FLAG_OFFSETS | (d.scramble ? XCM_FLAG_SCRAMBLED : 0));
    putF(out, d.length);
    put32(out, 0); // the size, patched at the end

    // Text references are patched once the texts' place after the chunks is known.
    struct ref {
        size_t at;
        std::string text;
    };
    std::vector<ref> refs;
    for (const crdtChunk& c : d.chunks) {
        // The chunk's first word is a zero placeholder; it is set to the chunk's full byte size
        // once its presets and items are written.
        const size_t start = out.size();
        put32(out, 0);
        for (int k = 0; k < 3; k++)
            put32(out, 0);
        putF(out, c.startPos);
        putF(out, 0.0f);
        putF(out, c.endPos);
        put32(out, 0);
        put32(out, 0);
        for (float f : c.fades)
            putF(out, f);
        put32(out, static_cast<uint32_t>(c.presets.size()));
        for (const crdtPreset& p : c.presets) {
            put16(out, 0);
            put16(out, p.kind);
            put32(out, 0);
            put32(out, 0);
            if (p.kind == CM_ALIGN_TEXTURE) {
                put32(out, p.texture);
                put32(out, 0);
                putF(out, p.left);
                putF(out, 0.0f);
                putF(out, p.width);
                putF(out, p.height);
                put32(out, 0);
                put32(out, 0);
            } else {
                putStyle(out, p.style1);
            }
            putStyle(out, p.style2);
        }
        for (const crdtItem& it : c.items) {
            const size_t itemAt = out.size();
            put32(out, 0);
            put32(out, it.preset);
            putF(out, it.start);
            putF(out, it.end);
            put32(out, 0);
            put32(out, 0);
            // An item's header is six words, and offsets 16 and 20 are its two text slots; an
            // empty text leaves its slot at 0 and adds no ref.
            if (!it.text1.empty())
                refs.push_back({itemAt + 16, it.text1});
            if (!it.text2.empty())
                refs.push_back({itemAt + 20, it.text2});
            if (!it.caption.empty()) {
                out.insert(out.end(), it.caption.begin(), it.caption.end());
                out.push_back(0);
                // The caption is zero-terminated, then padded so the next item starts on a 4-byte
                // boundary.
                while (out.size() % 4 != 0)
                    out.push_back(0);
            }
            // The item size counts its 24-byte header plus the caption and its padding.
            set32(out, itemAt, static_cast<uint32_t>(out.size() - itemAt));
        }
        set32(out, start, static_cast<uint32_t>(out.size() - start));
    }
    // The texts follow the chunks behind a word of 0, which ends the walk through the chunks
    // (a chunk of no size): the roll finds them by offset only.
    put32(out, 0);
    for (const ref& r : refs) {
        // out.size() is measured from byte 0, so each text slot holds an offset from the asset's
        // start.
        set32(out, r.at, static_cast<uint32_t>(out.size()));
        out.insert(out.end(), r.text.begin(), r.text.end());
        out.push_back(0);
    }
    // Offset 20 is the header's size word left at 0 above; it gets the whole asset size, texts
    // included.
    set32(out, 20, static_cast<uint32_t>(out.size()));
    if (d.scramble)
        xCMScramble(out.data() + XCM_HEADER_SIZE,
                    static_cast<uint32_t>(out.size() - XCM_HEADER_SIZE));
    return out;
}
