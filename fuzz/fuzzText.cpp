// Tagged text and subtitles. The first byte chooses: even, the rest is a text laid out and
// drawn in a box whose width and flags come from the next two bytes, through a font of every
// printable character and a localised page, with tags that insert texts (one of them
// dynamic and one inserting itself); odd, the rest is a "SUBT" asset drawn at a few times.
#include "core/font/xFont.h"
#include "core/str/xString.h"
#include "core/text/xSubTitles.h"
#include "core/text/xTextBox.h"
#include "fuzz/fuzzHost.h"
#include "host/gfx/hostRwRaster.h"
#include "platform/system/iSystem.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// The texture id the font row names; findTexture answers it with the font texture.
constexpr uint32_t FONT_ID = 0x464F4E54;

RwTexture* sFontTexture = nullptr;
RwTexture* sPage = nullptr;

// The lookup handed to xFontBuild: the font's id gives the font texture, the hash of "lfont_0"
// gives the localised page, and any other id gives null.
RwTexture* findTexture(uint32_t id) {
    if (id == FONT_ID)
        return sFontTexture;
    return id == xStrHash("lfont_0") ? sPage : nullptr;
}

// Builds a white texture whose alpha cuts it into 8 by 10 cells, opaque in columns 2 to 7 of each
// 8 and rows 1 to 7 of each 10; for example, pixel (5, 3) gets alpha 255 and pixel (0, 3) gets 0,
// matching the font row's du and dv.
RwTexture* inkedTexture(int w, int h) {
    RwRaster* r = RwRasterCreate(w, h, 0, rwRASTERTYPETEXTURE | rwRASTERFORMAT8888);
    for (int i = 0; i < w * h; i++) {
        r->pixels[i * 4] = r->pixels[i * 4 + 1] = r->pixels[i * 4 + 2] = 255;
        r->pixels[i * 4 + 3] =
            ((i % w) % 8 >= 2 && (i / w) % 10 >= 1 && (i / w) % 10 <= 7) ? 255 : 0;
    }
    return RwTextureCreate(r);
}

const char* kInserted = "{b}in{ins2}serted";
const char* kSelf = "{self}x";
// A tag with a value inserts kInserted, which carries its own {b} and {ins2} tags; one without a
// value inserts kSelf, whose {self} tag inserts kSelf again. The size is the string length without
// its NUL.
void parseInsert(xtextbox::jot& j, const xtextbox&, const xtextbox&, const xtextbox::split_tag& t) {
    j.context = const_cast<char*>(t.value.size > 0 ? kInserted : kSelf);
    j.context_size = static_cast<uint16_t>(std::strlen(static_cast<const char*>(j.context)));
    j.flags.second |= xtextbox::JOT_INSERT;
}
// Writes the tag value's length in decimal into the jot's context. The 32 is the buffer length
// given to snprintf, not the length of the text.
void parseDynamic(xtextbox::jot& j, const xtextbox&, const xtextbox&,
                  const xtextbox::split_tag& t) {
    std::snprintf(static_cast<char*>(j.context), 32, "%d", static_cast<int>(t.value.size));
    j.context_size = 32;
    j.flags.second |= xtextbox::JOT_INSERT | xtextbox::JOT_DYNAMIC;
}
void parseBreak(xtextbox::jot& j, const xtextbox&, const xtextbox&, const xtextbox::split_tag&) {
    j.flags.second |= xtextbox::JOT_PAGE_BREAK;
}
// Five rows, matching the count passed to register_tags.
const xtextbox::tag_type kTags[] = {{{"dyn", 3}, parseDynamic, nullptr, nullptr},
                                    {{"ins", 3}, parseInsert, parseInsert, nullptr},
                                    {{"ins2", 4}, parseInsert, nullptr, nullptr},
                                    {{"pb", 2}, parseBreak, nullptr, nullptr},
                                    {{"self", 4}, parseInsert, nullptr, nullptr}};

// The static flag makes the font, pages, tags and subtitle hook get built once per process,
// however many inputs run.
void setUp() {
    static bool done = false;
    if (done)
        return;
    done = true;
    FB_XRES = 640;
    FB_YRES = 480;
    sFontTexture = inkedTexture(256, 64);
    sPage = inkedTexture(256, 256);
    // The character list holds 94 printable ASCII characters plus 64 from 0xC0 up, 158 in all
    // unless XFONT_MAX_CHARS caps it. With 32 cells of 8 pixels per 256-wide line, that takes 5
    // rows of 10 pixels, which fits the 64-pixel-tall font texture.
    font_asset row{};
    row.tex_id = FONT_ID;
    row.du = 8;
    row.dv = 10;
    row.line_size = 32;
    row.flags = XFONT_CAPS_SERVE_LOWER;
    int n = 0;
    for (int c = 0x21; c < 0x7F && n < XFONT_MAX_CHARS; c++)
        row.char_set[n++] = static_cast<char>(c);
    for (int c = 0xC0; c < 0x100 && n < XFONT_MAX_CHARS; c++)
        row.char_set[n++] = static_cast<char>(c);
    xFontBuild(&row, 1, findTexture);
    xtextbox::register_tags(kTags, 5);
    xSubTitlesSetOnQuery([] { return true; });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Three header bytes are needed, and inputs over 64 KiB are dropped.
    if (size < 3 || size > 1 << 16)
        return 0;
    qv27fuzz::powerOnOnce();
    setUp();
    if ((data[0] & 1) == 0) {
        // The text gets exactly its bytes, without a NUL after them, and its size.
        std::vector<char> bytes(data + 3, data + size);
        const char* texts[1] = {bytes.data()};
        const unsigned long sizes[1] = {bytes.size()};
        xtextbox tb = xtextbox::create();
        tb.font.width = 0.02f;
        tb.font.height = 0.04f;
        // The high nibble gives a glyph spacing of 0 to 0.015, and bits 1 to 3 give a line spacing
        // of 0 to 0.07.
        tb.font.space = (data[0] >> 4) * 0.001f;
        // The box width runs from 1/256 to 1; for example, data[1] = 127 gives 0.5.
        tb.bounds = {0.1f, 0.1f, (data[1] + 1) / 256.0f, 0.8f};
        tb.flags = data[2];
        tb.line_space = (data[0] >> 1 & 7) * 0.01f;
        tb.texts = texts;
        tb.text_sizes = sizes;
        // An empty text leaves the box with no texts at all, though its hash is still taken.
        tb.texts_size = bytes.empty() ? 0 : 1;
        tb.text_hash = xStrHash(bytes.data(), bytes.size());
        xtextbox::layout& l = tb.temp_layout(false);
        int jots = 0;
        // Counts into jots the jots that fit a height of 0.5, and the next two renders start from
        // jot 0 and from that count.
        tb.yextent(0.5f, jots, l, 0, -1);
        tb.render(l, 0, -1);
        tb.render(l, jots, -1);
        tb.temp_layout(true);
        // The layout is fetched again after the first refetch, and the last render covers jots 1
        // to half the layout's size.
        xtextbox::layout& again = tb.temp_layout(true);
        tb.render(again, 1, static_cast<int>(again.jots_size) / 2);
        // Drops the cached layouts so the next input does not start from this one's.
        xtextbox::clear_layout_cache();
    } else {
        std::vector<uint8_t> asset(data + 3, data + size);
        // The first four asset bytes form a big-endian id; for example, 01 02 03 04 gives
        // 0x01020304. With fewer than four bytes the id is 0.
        const uint32_t id = asset.size() >= 4
                                ? (uint32_t(asset[0]) << 24) | (uint32_t(asset[1]) << 16) |
                                      (uint32_t(asset[2]) << 8) | asset[3]
                                : 0;
        // Draws the asset at time 0, at data[1]/16 (up to 15.9375), at data[2]/8 (up to 31.875),
        // at 1 and at 1e9.
        for (float t : {0.0f, data[1] / 16.0f, data[2] / 8.0f, 1.0f, 1e9f})
            xSubTitlesRenderAsset(asset.data(), static_cast<uint32_t>(asset.size()), id, t);
        xtextbox::clear_layout_cache();
    }
    return 0;
}
