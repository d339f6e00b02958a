/*
 * Lays out and draws marked-up text. The text is cut into jots: one per character, a two-byte
 * character counting as one, and one per "{name action value}" tag. Each tag is looked up in a
 * shared table kept sorted by name, and its parse function sets the jot's flags, bounds, callbacks
 * and context bytes. layout::calc walks the texts, stepping into inserted texts on a stack, and
 * adds each visible jot to the open line. It closes the line on overflow, line breaks and page
 * breaks, and fit_line chooses the wrap point, trims white space and merges runs. render replays
 * the tags' render_update callbacks on a working copy of the box and draws each visible jot at its
 * line's justified pen position. The one shared cached layout is rebuilt only when a layout
 * setting, the text hash or what a dynamic jot prints changes.
 */
#include "core/text/xTextBox.h"

#include "core/logic/xCounter.h"
#include "core/logic/xLogic.h"
#include "core/logic/xTimer.h"
#include "core/math/xMath3.h"
#include "core/model/xModel.h"
#include "core/pack/xST.h"
#include "core/text/xText.h"
#include "core/util/xUtil.h"
#include "host/gfx/hostRwRaster.h"
#include "host/gfx/hostRwRenderState.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// When set, textJot lets a line break before any two-byte character, and glues a two-byte
// character followed by the marker and two more bytes into one 6-byte jot.
bool xtextbox::japanese_word_breaking = false;

namespace {

using jot = xtextbox::jot;
using jot_line = xtextbox::jot_line;
using split_tag = xtextbox::split_tag;
using tag_type = xtextbox::tag_type;

// The size given to NUL-terminated texts. Every scan stops at the NUL long before this, so it
// works as no limit.
constexpr unsigned long WHOLE_TEXT = 1ul << 30;
// Every tag finds at least this many free bytes of context where its jot starts.
constexpr uint32_t TAG_CONTEXT_MIN = 32;
// The capacity of each half of the tag table. register_tags drops the entries that would go past
// it.
constexpr uint32_t MAX_TAGS = 128;

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

// The NUL test matters because strchr finds the terminator, so '\0' would otherwise match every
// set.
bool isOneOf(char c, const char* set) {
    return c != '\0' && std::strchr(set, c) != nullptr;
}

// The screen box of a character in the text object's font; empty without a glyph, for the
// marker and for a lead byte without its second byte.
basic_rect glyphBox(const xfont& font, uint32_t code) {
    const xfont_data* fd = xFontData(font.id);
    // An unknown font id gives no font data. Codes from XFONT_MARKER up include the 0xFFFFFFFF
    // that decodeChar gives an unpaired lead byte.
    if (fd == nullptr || code >= XFONT_MARKER)
        return {0.0f, 0.0f, 0.0f, 0.0f};
    // Every two-byte code uses the size of the one page glyph. Single bytes go through char_index.
    const uint32_t g = code >= 256 ? fd->page_glyph : fd->char_index[code];
    if (g == XFONT_NO_GLYPH)
        return {0.0f, 0.0f, 0.0f, 0.0f};
    const basic_rect& d = fd->dims[g];
    // Glyph sizes are stored per unit and scaled by the font's width and height. space is added to
    // the width alone, so it widens the step after each glyph.
    return {d.x * font.width, d.y * font.height, d.w * font.width + font.space, d.h * font.height};
}

// "{}": a visible jot drawing a left brace with the text object's callback.
void parseLiteralBrace(jot& j, const xtextbox& tb, const xtextbox&, const split_tag& st) {
    // tagJot made the jot cover the whole "{}"; narrowing it to the '{' makes the text callback
    // draw just the brace. Flags of 0 make it visible, not mergeable and no break point.
    j.s = {st.tag.text, 1};
    j.flags.first = 0;
    j.flags.second = 0;
    j.cb = tb.cb;
    j.bounds = glyphBox(tb.font, '{');
}

// The shared tag table, in two halves: the one in use and the one the next merge fills.
// Filled with the built-in tags before any caller runs (at the end of this file).
tag_type format_tags_buffer[2][MAX_TAGS];
// Points at the half of format_tags_buffer that lookups use; register_tags switches it to the
// other half.
tag_type* format_tags = format_tags_buffer[0];
uint32_t format_tags_size = 0;

// The one layout behind every temp_layout call. A second text box laid out this way replaces the
// first one's jots.
xtextbox::layout tl_cache;

// Counts calc runs, so xTextLayoutBuilds shows whether temp_layout reused the cache.
uint32_t sLayoutBuilds = 0;

// Decodes one character: its code and length; a lead byte without its second byte is one
// byte of no character (code 0xFFFFFFFF).
uint32_t decodeChar(const char* t, unsigned long n, uint32_t& code) {
    const uint8_t c = static_cast<uint8_t>(t[0]);
    if (c < 0x80) {
        code = c;
        return 1;
    }
    // A lead byte at the end of the slice or before a NUL covers one byte, so the walk still moves
    // forward.
    if (n < 2 || t[1] == '\0') {
        code = 0xFFFFFFFFu;
        return 1;
    }
    // Example: bytes 0x82 0x41 give (2 << 7) + 0x41 = 321, which is at least 256 and so is a
    // two-byte glyph.
    code = ((c & 0x7Fu) << 7) + (static_cast<uint8_t>(t[1]) & 0x7Fu);
    return 2;
}

// The character jot at t (n bytes left, t[0] not NUL); returns the bytes it covers.
unsigned long textJot(jot& j, const xtextbox& tb, const char* t, unsigned long n) {
    uint32_t code;
    unsigned long len = decodeChar(t, n, code);
    j.s = {t, len};
    // Plain characters start mergeable, so merge_line can join a run of them into one draw.
    j.flags.first = xtextbox::JOT_MERGEABLE;
    j.flags.second = 0;
    j.cb = &xtextbox::text_cb;
    j.context = nullptr;
    j.context_size = 0;
    j.tag = nullptr;
    if (xtextbox::japanese_word_breaking && code >= 256 && code != 0xFFFFFFFFu) {
        uint32_t next = 0;
        // Needs six bytes: this character, a two-byte code equal to XFONT_MARKER, and two non-NUL
        // bytes. The group is measured as a whole by font.bounds.
        if (n >= 6 && len == 2 && decodeChar(t + 2, n - 2, next) == 2 && next == XFONT_MARKER &&
            t[4] != '\0' && t[5] != '\0') {
            j.s.size = 6;
            unsigned long used;
            j.bounds = tb.font.bounds(t, 6, 1e38f, used);
            return 6;
        }
        // Other two-byte characters allow a break before them, so text without spaces can still
        // wrap between characters.
        j.flags.second |= xtextbox::JOT_BREAK_BEFORE;
    }
    j.bounds = glyphBox(tb.font, code);
    // A space is a break point and white space, so it is trimmed at line ends. A hyphen allows a
    // break after it. A newline also makes calc close the line.
    switch (code) {
    case ' ':
        j.flags.first |= xtextbox::JOT_BREAK_POINT | xtextbox::JOT_WHITESPACE;
        break;
    case '-':
        j.flags.first |= xtextbox::JOT_HYPHEN;
        break;
    case '\n':
        j.flags.first |=
            xtextbox::JOT_LINE_BREAK | xtextbox::JOT_BREAK_POINT | xtextbox::JOT_WHITESPACE;
        break;
    case '\t':
        j.flags.first |= xtextbox::JOT_TAB | xtextbox::JOT_BREAK_POINT | xtextbox::JOT_WHITESPACE;
        break;
    default:
        break;
    }
    return len;
}

// The tag jot: it covers the whole tag, invisible white space with no callback until the
// tag's function says otherwise; a reset calls the reset function of the tag its value names.
void tagJot(jot& j, const xtextbox& tb, const xtextbox& ctb, const split_tag& st) {
    j.s = st.tag;
    // It starts as invisible white space with no callback, so a tag whose name is unknown or whose
    // value is rejected takes no room and draws nothing.
    j.flags.first = xtextbox::JOT_INVISIBLE | xtextbox::JOT_WHITESPACE;
    j.flags.second = 0;
    j.cb = nullptr;
    j.tag = nullptr;
    j.bounds = {0.0f, 0.0f, 0.0f, 0.0f};
    // Example: "{reset:color}" has the name "reset" and the value "color", so the reset function
    // of "color" picks the callbacks that restore the caller's colour.
    if (icompare(st.name, {"~", 1}) == 0 || icompare(st.name, {"reset", 5}) == 0) {
        const tag_type* t = xtextbox::find_format_tag(st.value);
        if (t != nullptr && t->reset_tag != nullptr)
            t->reset_tag(j, tb, ctb, st);
        return;
    }
    const tag_type* t = xtextbox::find_format_tag(st.name);
    if (t != nullptr && t->parse_tag != nullptr)
        t->parse_tag(j, tb, ctb, st);
}

// What a dynamic jot shows: the hash of its context bytes (its inserted text, or what its tag
// wrote there). Never the context's address: a parse made aside writes the same bytes
// elsewhere.
uint32_t contextKey(const jot& j) {
    // No context, or an empty one, gives 0.
    if (j.context == nullptr || j.context_size == 0)
        return 0;
    // xStrHash with a size stops at a NUL, so zero padding after the printed text does not change
    // the key.
    return xStrHash(static_cast<const char*>(j.context), j.context_size);
}

// Strips spaces, tabs and newlines from both ends. An all-space range gives an empty slice at its
// end.
substr trimmed(const char* t, unsigned long from, unsigned long to) {
    while (from < to && isSpace(t[from]))
        from++;
    while (to > from && isSpace(t[to - 1]))
        to--;
    return {t + from, to - from};
}

// A number argument as a NUL-terminated copy (long arguments are cut).
void argText(const substr& a, char (&buf)[48]) {
    // Keeps at most 47 bytes so the NUL still fits, because strtol and strtof need a terminated
    // string.
    unsigned long n = a.size < sizeof(buf) - 1 ? a.size : sizeof(buf) - 1;
    std::memcpy(buf, a.text, n);
    buf[n] = '\0';
}

} // namespace

// Draws only. A plain character changes no setting while laying out or drawing.
const xtextbox::callback xtextbox::text_cb = {xtextbox::text_render, nullptr, nullptr};

void xtextbox::text_render(const jot& j, const xtextbox& tb, float x, float y) {
    // Draws with the working copy's font, so colour and size changes made by earlier render_update
    // callbacks show.
    tb.font.irender(j.s.text, j.s.size, x, y);
}

xtextbox& xtextbox::operator=(const xtextbox& o) {
    if (this == &o)
        return *this;
    // Every field is a plain value or pointer.
    std::memcpy(static_cast<void*>(this), static_cast<const void*>(&o), sizeof(xtextbox));
    // After the byte copy, texts would still point into o's own text field, which set_text(const
    // char*) uses. Both pointers are moved to this object's field so the copy outlives o.
    if (o.texts == &o.text.text)
        texts = &text.text;
    if (o.text_sizes == &o.text.size)
        text_sizes = &text.size;
    return *this;
}

xtextbox xtextbox::create() {
    // Value-initialised first, so the text fields and sizes are empty. Width and height start at
    // 0, which makes every glyph box empty until the caller sets them, as the subtitle box does.
    xtextbox t{};
    t.font = {0,
              0.0f,
              0.0f,
              0.0f,
              {255, 255, 255, 255},
              {0, 0, 0, 255},
              2.0f,
              2.0f,
              {0.0f, 0.0f, 1.0f, 1.0f}};
    t.bounds = {0.0f, 0.0f, 1.0f, 1.0f};
    t.cb = &text_cb;
    return t;
}

void xtextbox::set_text(const char* s) {
    // A null text clears the list, and calc then makes no jots.
    text = {s, WHOLE_TEXT};
    if (s == nullptr) {
        texts = nullptr;
        text_sizes = nullptr;
        texts_size = 0;
        text_hash = 0;
        return;
    }
    texts = &text.text;
    text_sizes = &text.size;
    texts_size = 1;
    // The hash is the layout cache's key for the text. It covers the string up to its NUL.
    text_hash = xStrHash(s, WHOLE_TEXT);
}

void xtextbox::set_text(const char* const* list, unsigned long count) {
    // Set even for 0, so calc then sees no text to lay out.
    texts_size = count;
    text_hash = 0;
    if (count == 0)
        return;
    texts = list;
    // Without sizes every text runs to its NUL.
    text_sizes = nullptr;
    for (unsigned long i = 0; i < count; i++)
        text_hash = text_hash * 131u + (list[i] != nullptr ? xStrHash(list[i]) : 0u);
}

// --- the built-in markup tags -----------------------------------------------------------

namespace {

// The value of a tag as a NUL-terminated copy.
void valueText(const substr& v, char (&buf)[48]) {
    argText(v, buf);
}

char tagAction(const split_tag& st) {
    // An empty action (as in "{n}") or a longer one gives '\0'.
    return st.action.size == 1 && st.action.text != nullptr ? st.action.text[0] : '\0';
}

// How a number combines with the current setting: "=" itself, "+" added, "*" multiplied;
// false for any other action or an empty value.
bool combine(const split_tag& st, float current, float lo, float hi, float& out) {
    // Example: "{a*0.5}" with alpha 200 reads current as 200 / 255 ≈ 0.784 and gives 0.392, which
    // is clamped to [0, 1].
    if (st.value.size == 0 || st.value.text == nullptr)
        return false;
    char buf[48];
    valueText(st.value, buf);
    const float v = std::strtof(buf, nullptr);
    switch (tagAction(st)) {
    case '=':
        out = v;
        break;
    case '+':
        out = current + v;
        break;
    case '*':
        out = current * v;
        break;
    default:
        return false;
    }
    // Written as a negated test so that a NaN, which fails every comparison, also becomes lo.
    if (!(out >= lo))
        out = lo;
    if (out > hi)
        out = hi;
    return true;
}

// Up to 8 hexadecimal digits, stopping at the first other character.
uint32_t readHex(const substr& v, unsigned long* digits = nullptr) {
    uint32_t x = 0;
    unsigned long n = 0;
    for (; n < v.size && n < 8 && v.text[n] != '\0'; n++) {
        const char c = v.text[n];
        uint32_t d;
        if (c >= '0' && c <= '9')
            d = static_cast<uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            d = static_cast<uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            d = static_cast<uint32_t>(c - 'A' + 10);
        else
            break;
        x = (x << 4) | d;
    }
    if (digits != nullptr)
        *digits = n;
    return x;
}

uint8_t channelByte(float v) {
    // Rounds to nearest: 0.5 gives 127.5 + 0.5, which is 128. combine has already clamped the
    // value to [0, 1].
    return static_cast<uint8_t>(static_cast<int>(255.0f * v + 0.5f));
}

// Which setting a simple tag works on.
enum setting : uint8_t {
    // The first eight settings are colour bytes and the rest are floats. channel and number each
    // return null for the other group, which is how applySetting chooses a field.
    S_ALPHA,
    S_RED,
    S_GREEN,
    S_BLUE,
    S_SALPHA,
    S_SRED,
    S_SGREEN,
    S_SBLUE,
    S_WIDTH,
    S_HEIGHT,
    S_XSPACE,
    S_YSPACE,
    S_TAB,
    S_LEFT,
    S_RIGHT,
};

uint8_t* channel(xtextbox& tb, setting s) {
    switch (s) {
    case S_ALPHA:
        return &tb.font.color.a;
    case S_RED:
        return &tb.font.color.r;
    case S_GREEN:
        return &tb.font.color.g;
    case S_BLUE:
        return &tb.font.color.b;
    case S_SALPHA:
        return &tb.font.shadow_color.a;
    case S_SRED:
        return &tb.font.shadow_color.r;
    case S_SGREEN:
        return &tb.font.shadow_color.g;
    case S_SBLUE:
        return &tb.font.shadow_color.b;
    default:
        return nullptr;
    }
}

float* number(xtextbox& tb, setting s) {
    switch (s) {
    case S_WIDTH:
        return &tb.font.width;
    case S_HEIGHT:
        return &tb.font.height;
    case S_XSPACE:
        return &tb.font.space;
    case S_YSPACE:
        return &tb.line_space;
    case S_TAB:
        return &tb.tab_stop;
    case S_LEFT:
        return &tb.left_margin;
    case S_RIGHT:
        return &tb.right_margin;
    default:
        return nullptr;
    }
}

// One callback set per setting: apply the parsed value, or restore the caller's.
template <setting S> void applySetting(const jot& j, xtextbox& tb, const xtextbox&) {
    // context_float holds the value parseSetting clamped. Colour channels store it as a byte.
    if (uint8_t* c = channel(tb, S))
        *c = channelByte(j.context_float);
    else if (float* f = number(tb, S))
        *f = j.context_float;
}
template <setting S> void restoreSetting(const jot&, xtextbox& tb, const xtextbox& caller) {
    // The cast only lets the same field helpers be used; the caller's box is only read.
    xtextbox& from = const_cast<xtextbox&>(caller);
    if (uint8_t* c = channel(tb, S))
        *c = *channel(from, S);
    else if (float* f = number(tb, S))
        *f = *number(from, S);
}
// Spacings, tab stop and margins are layout-only: drawing starts from the caller's.
constexpr bool layoutOnly(setting s) {
    return s == S_YSPACE || s == S_TAB || s == S_LEFT || s == S_RIGHT;
}
template <setting S> struct settingCallbacks {
    // layout_update always applies the value, so later jots are measured with it. render_update
    // applies it too unless the setting matters only to layout.
    static constexpr xtextbox::callback apply = {nullptr, applySetting<S>,
                                                 layoutOnly(S) ? nullptr : applySetting<S>};
    static constexpr xtextbox::callback restore = {nullptr, restoreSetting<S>,
                                                   layoutOnly(S) ? nullptr : restoreSetting<S>};
};

template <setting S, int LO, int HI>
void parseSetting(jot& j, const xtextbox& tb, const xtextbox&, const split_tag& st) {
    // Reads the layout's working copy, which holds the layout_update changes of earlier tags. So
    // "+" and "*" stack: "{w+0.01}" after a width of 0.03 gives 0.04.
    xtextbox& cur = const_cast<xtextbox&>(tb);
    float current;
    if (uint8_t* c = channel(cur, S))
        current = static_cast<float>(*c) / 255.0f;
    else
        current = *number(cur, S);
    float v;
    // A rejected value leaves the jot without callbacks, so the tag changes nothing.
    if (!combine(st, current, static_cast<float>(LO), static_cast<float>(HI), v))
        return;
    j.context_float = v;
    j.cb = &settingCallbacks<S>::apply;
}
template <setting S>
void resetSetting(jot& j, const xtextbox&, const xtextbox&, const split_tag&) {
    j.cb = &settingCallbacks<S>::restore;
}

// Colour: AARRGGBB, the alpha of a shorter value from the current colour; only red, green
// and blue change.
void applyColor(const jot& j, xtextbox& tb, const xtextbox&) {
    tb.font.color.r = j.context_color[0];
    tb.font.color.g = j.context_color[1];
    tb.font.color.b = j.context_color[2];
}
void restoreColor(const jot&, xtextbox& tb, const xtextbox& caller) {
    tb.font.color = caller.font.color;
}
const xtextbox::callback colorCb = {nullptr, applyColor, applyColor};
const xtextbox::callback colorResetCb = {nullptr, restoreColor, restoreColor};
void parseColor(jot& j, const xtextbox& tb, const xtextbox&, const split_tag& st) {
    const char op = tagAction(st);
    // The value needs at least six hex characters, and the action must be "=", "+" or "*".
    if (st.value.size < 6 || (op != '=' && op != '+' && op != '*'))
        return;
    unsigned long digits = 0;
    uint32_t v = readHex(st.value, &digits);
    // Example: "{c=FF8000}" reads 0xFF8000 and takes alpha from the current colour, giving red
    // 0xFF, green 0x80 and blue 0x00.
    if (st.value.size < 8)
        v = (v & 0x00FFFFFFu) | (static_cast<uint32_t>(tb.font.color.a) << 24);
    const uint8_t val[4] = {static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                            static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 24)};
    const uint8_t cur[4] = {tb.font.color.r, tb.font.color.g, tb.font.color.b, tb.font.color.a};
    for (int k = 0; k < 4; k++) {
        int c = val[k];
        // "+" adds per channel with a cap at 255, so 200 + 100 gives 255. "*" scales by the
        // current value over 255, so 128 with a current 255 stays 128.
        if (op == '+')
            c = cur[k] + val[k] > 255 ? 255 : cur[k] + val[k];
        else if (op == '*')
            c = val[k] * cur[k] / 255;
        j.context_color[k] = static_cast<uint8_t>(c);
    }
    j.cb = &colorCb;
}
void resetColor(jot& j, const xtextbox&, const xtextbox&, const split_tag&) {
    j.cb = &colorResetCb;
}

// Font: "=" and an index below the number of loaded fonts.
void applyFont(const jot& j, xtextbox& tb, const xtextbox&) {
    tb.font.id = static_cast<uint32_t>(j.context_int);
}
void restoreFont(const jot&, xtextbox& tb, const xtextbox& caller) {
    tb.font.id = caller.font.id;
}
const xtextbox::callback fontCb = {nullptr, applyFont, applyFont};
const xtextbox::callback fontResetCb = {nullptr, restoreFont, restoreFont};
void parseFont(jot& j, const xtextbox&, const xtextbox&, const split_tag& st) {
    // Only "=" with a value. strtol reads a value that is not a number as 0, so "{f=x}" picks font
    // 0 whenever a font is loaded.
    if (tagAction(st) != '=' || st.value.size == 0)
        return;
    char buf[48];
    valueText(st.value, buf);
    const long id = std::strtol(buf, nullptr, 10);
    if (id < 0 || static_cast<unsigned long>(id) >= xFontCount())
        return;
    j.context_int = static_cast<int32_t>(id);
    j.cb = &fontCb;
}
void resetFont(jot& j, const xtextbox&, const xtextbox&, const split_tag&) {
    j.cb = &fontResetCb;
}

// Justification and wrapping: a keyword sets one field of the flags.
template <uint32_t MASK> void applyFlags(const jot& j, xtextbox& tb, const xtextbox&) {
    // Only the bits under MASK change. For example, "{xj=center}" puts JUSTIFY_CENTRE into the
    // JUSTIFY_X field and keeps the wrap bits.
    tb.flags = (tb.flags & ~MASK) | (static_cast<uint32_t>(j.context_int) & MASK);
}
template <uint32_t MASK> void restoreFlags(const jot&, xtextbox& tb, const xtextbox& caller) {
    tb.flags = (tb.flags & ~MASK) | (caller.flags & MASK);
}
// Justification applies while drawing; wrapping while the layout is built.
const xtextbox::callback xjCb = {nullptr, nullptr, applyFlags<xtextbox::JUSTIFY_X>};
const xtextbox::callback xjResetCb = {nullptr, nullptr, restoreFlags<xtextbox::JUSTIFY_X>};
const xtextbox::callback yjCb = {nullptr, nullptr, applyFlags<xtextbox::JUSTIFY_Y>};
const xtextbox::callback yjResetCb = {nullptr, nullptr, restoreFlags<xtextbox::JUSTIFY_Y>};
const xtextbox::callback wrapCb = {nullptr, applyFlags<xtextbox::WRAP>, nullptr};
const xtextbox::callback wrapResetCb = {nullptr, restoreFlags<xtextbox::WRAP>, nullptr};

bool keyword(const split_tag& st, const char* const (&words)[3], const uint32_t (&bits)[3],
             uint32_t& out) {
    // The value must equal one of the three words without regard to case, after an "=".
    if (tagAction(st) != '=')
        return false;
    for (int k = 0; k < 3; k++)
        if (icompare(st.value, {words[k], std::strlen(words[k])}) == 0) {
            out = bits[k];
            return true;
        }
    return false;
}
void parseXJ(jot& j, const xtextbox&, const xtextbox&, const split_tag& st) {
    static const char* const words[3] = {"left", "center", "right"};
    static const uint32_t bits[3] = {0, xtextbox::JUSTIFY_CENTRE, xtextbox::JUSTIFY_RIGHT};
    uint32_t f;
    if (keyword(st, words, bits, f)) {
        j.context_int = static_cast<int32_t>(f);
        j.cb = &xjCb;
    }
}
void resetXJ(jot& j, const xtextbox&, const xtextbox&, const split_tag&) {
    j.cb = &xjResetCb;
}
void parseYJ(jot& j, const xtextbox&, const xtextbox&, const split_tag& st) {
    static const char* const words[3] = {"top", "center", "bottom"};
    static const uint32_t bits[3] = {0, xtextbox::JUSTIFY_MIDDLE, xtextbox::JUSTIFY_BOTTOM};
    uint32_t f;
    if (keyword(st, words, bits, f)) {
        j.context_int = static_cast<int32_t>(f);
        j.cb = &yjCb;
    }
}
void resetYJ(jot& j, const xtextbox&, const xtextbox&, const split_tag&) {
    j.cb = &yjResetCb;
}
void parseWrap(jot& j, const xtextbox&, const xtextbox&, const split_tag& st) {
    static const char* const words[3] = {"word", "char", "none"};
    static const uint32_t bits[3] = {0, xtextbox::WRAP_CHAR, xtextbox::WRAP_NONE};
    uint32_t f;
    // The three wrap words are each four letters long.
    if (st.value.size == 4 && keyword(st, words, bits, f)) {
        j.context_int = static_cast<int32_t>(f);
        j.cb = &wrapCb;
    }
}
void resetWrap(jot& j, const xtextbox&, const xtextbox&, const split_tag&) {
    j.cb = &wrapResetCb;
}

// {reset:all}: the whole working copy from the caller (the texts are the caller's already).
void restoreAll(const jot&, xtextbox& tb, const xtextbox& caller) {
    // texts, text_sizes and the hash are not copied, so the walk over the texts goes on
    // undisturbed.
    tb.font = caller.font;
    tb.bounds = caller.bounds;
    tb.flags = caller.flags;
    tb.line_space = caller.line_space;
    tb.tab_stop = caller.tab_stop;
    tb.left_margin = caller.left_margin;
    tb.right_margin = caller.right_margin;
}
const xtextbox::callback allResetCb = {nullptr, restoreAll, restoreAll};
void resetAll(jot& j, const xtextbox&, const xtextbox&, const split_tag&) {
    j.cb = &allResetCb;
}

// Breaks and spaces.
void parseNewline(jot& j, const xtextbox& tb, const xtextbox&, const split_tag&) {
    // Replacing the flags makes the jot visible, so it adds the newline glyph's height to its
    // line. As white space it is never drawn, and the line-break flag makes calc close the line
    // after it.
    j.flags.first = xtextbox::JOT_LINE_BREAK | xtextbox::JOT_WHITESPACE;
    j.bounds = glyphBox(tb.font, '\n');
}
void parsePageBreak(jot& j, const xtextbox&, const xtextbox&, const split_tag&) {
    // It stays invisible. calc closes the line after it, measure_line marks that line, and both
    // yextent and render stop at the marked line.
    j.flags.second |= xtextbox::JOT_PAGE_BREAK;
}
void parseWordBreak(jot& j, const xtextbox&, const xtextbox&, const split_tag&) {
    // An invisible break point, so word wrapping can break here without a visible space.
    j.flags.first |= xtextbox::JOT_BREAK_POINT;
}
void parseTab(jot& j, const xtextbox&, const xtextbox&, const split_tag&) {
    j.flags.first |= xtextbox::JOT_TAB;
}
void parseNbsp(jot& j, const xtextbox& tb, const xtextbox&, const split_tag&) {
    static const char space[] = " ";
    // A visible space that is neither white space nor a break point, so it is never trimmed and
    // never wrapped at.
    j.s = {space, 1};
    j.flags.first = xtextbox::JOT_MERGEABLE;
    j.flags.second = 0;
    j.cb = &xtextbox::text_cb;
    j.bounds = glyphBox(tb.font, ' ');
}
// A tag the layout accepts and that changes nothing.
void parseNothing(jot&, const xtextbox&, const xtextbox&, const split_tag&) {}

// Insertions: a text asset laid out in the tag's place.
void insertText(jot& j, const char* text, uint32_t length) {
    if (text == nullptr)
        return;
    // The context points at the asset's text and uses no space in the layout's buffer. calc then
    // walks that text in the tag's place.
    j.context = const_cast<char*>(text);
    // context_size is 16 bits, so longer inserts are cut at 0xFFFF bytes.
    j.context_size = static_cast<uint16_t>(length < 0xFFFFu ? length : 0xFFFFu);
    j.flags.second |= xtextbox::JOT_INSERT;
}
void parseInsert(jot& j, const xtextbox&, const xtextbox&, const split_tag& st) {
    if (tagAction(st) != ':' || st.value.size == 0)
        return;
    uint32_t length = 0;
    // Example: "{i:greeting}" looks up the TEXT asset whose id is the hash of "greeting".
    const char* text = xTextFindString(xStrHash(st.value.text, st.value.size), &length);
    insertText(j, text, length);
}
void parseInsertId(jot& j, const xtextbox&, const xtextbox&, const split_tag& st) {
    if (tagAction(st) != ':' || st.value.size == 0)
        return;
    // An id of 0, or a value that is not hex, inserts nothing.
    const uint32_t id = readHex(st.value);
    if (id == 0)
        return;
    uint32_t length = 0;
    const char* text = xTextFindString(id, &length);
    insertText(j, text, length);
}

// The counter and timer tags read only objects of those kinds: an id may name anything.
void parseCounter(jot& j, const xtextbox&, const xtextbox&, const split_tag& st) {
    if (tagAction(st) != ':' || st.value.size == 0)
        return;
    const xBase* b = xLogicFindObject(xStrHash(st.value.text, st.value.size));
    // The id must name a counter by both kind and base type before its count is read.
    if (b == nullptr || b->kind != &xCounterKind || b->baseType != BT_COUNTER)
        return;
    char* out = static_cast<char*>(j.context);
    // Printed into the jot's own context, where calc guarantees at least TAG_CONTEXT_MIN bytes.
    // This jot is not dynamic, so changed() does not check it again.
    std::snprintf(out, TAG_CONTEXT_MIN, "%d", reinterpret_cast<const _xCounter*>(b)->count);
    j.context_size = static_cast<uint16_t>(std::strlen(out));
    j.flags.second |= xtextbox::JOT_INSERT;
}
void parseTimer(jot& j, const xtextbox&, const xtextbox&, const split_tag& st) {
    if (tagAction(st) != ':' || st.value.size == 0)
        return;
    const xBase* b = xLogicFindObject(xStrHash(st.value.text, st.value.size));
    if (b == nullptr || b->kind != &xTimerKind || b->baseType != BT_TIMER)
        return;
    const float left = reinterpret_cast<const xTimer*>(b)->secondsLeft;
    // Seconds far outside an int print as the largest count.
    const float whole = left > 2.0e9f ? 2.0e9f : (left < -2.0e9f ? -2.0e9f : left);
    // Example: 75.3 seconds give 76, printed "1:16". 4.2 seconds give 5, printed "05".
    const int t = static_cast<int>(whole) + 1;
    char buf[48];
    if (t >= 60)
        std::snprintf(buf, sizeof(buf), "%d:%02d", t / 60, t % 60);
    else
        std::snprintf(buf, sizeof(buf), "%02d", t);
    char* out = static_cast<char*>(j.context);
    // A fixed 16 bytes padded with NULs, so the same time always gives the same context bytes and
    // key. The dynamic flag lets changed() rebuild the layout when the printed time changes.
    std::memset(out, 0, 16);
    std::memcpy(out, buf, std::strlen(buf) < 15 ? std::strlen(buf) : 15);
    j.context_size = 16;
    j.flags.second |= xtextbox::JOT_INSERT | xtextbox::JOT_DYNAMIC;
}

// Texture and model tags: running arguments shared by the tags of one layout.
struct texArgs {
    RwRaster* raster;
    float rot;
    basic_rect src, dst;
    struct {
        float x, y;
    } off;
    // An index into the scale words of parseTex, from 0 for "font" to 6 for "screen_height".
    int scale;
};
struct modelArgs {
    xModelInstance* model;
    xVec3 rot;
    basic_rect dst;
    struct {
        float x, y;
    } off;
    int scale;
};
const texArgs kDefTexArgs = {nullptr, 0.0f, {0, 0, 1, 1}, {0, 0, 1, 1}, {1, 1}, 0};
const modelArgs kDefModelArgs = {nullptr, {0, 0, 0}, {0, 0, 1, 1}, {1, 1}, 0};
texArgs def_tex_args = kDefTexArgs;
modelArgs def_model_args = kDefModelArgs;

// The part of the arguments that a tex jot copies into its context for drawing.
struct texContext {
    RwRaster* raster;
    float rot;
    basic_rect src, dst;
};
struct modelContext {
    xModelInstance* model;
    xVec3 rot;
    basic_rect dst;
    xSphere sphere;
};
// Both contexts must fit in the largest tag context the layout allows.
static_assert(sizeof(texContext) <= xtextbox::layout::TAG_CONTEXT_MAX &&
              sizeof(modelContext) <= xtextbox::layout::TAG_CONTEXT_MAX);

// The id a tag names: "0x" and 8 hexadecimal digits, or the hash of the name.
uint32_t namedId(const substr& name) {
    // Exactly "0x" and eight hex digits is read as the id itself. Any other name is hashed,
    // case-blind.
    if (name.size == 10 && name.text[0] == '0' && (name.text[1] == 'x' || name.text[1] == 'X'))
        return readHex({name.text + 2, 8});
    return xStrHash(name.text, name.size);
}

// The first group's argument, when it names something.
const substr* firstArgument(const xtextbox::tag_entry_list& list) {
    if (list.size == 0)
        return nullptr;
    const xtextbox::tag_entry& e = list.entries[0];
    // The first group names something either as "tex:name" or as a single argument after another
    // operator, such as "tex=name".
    if ((e.op == ':' && e.args_size > 0) || e.args_size == 1)
        return &e.args[0];
    return nullptr;
}

bool groupNumbers(const xtextbox::tag_entry_list& list, const char* name, float* out,
                  unsigned long count) {
    const xtextbox::tag_entry* e = xtextbox::find_entry(list, {name, std::strlen(name)});
    // The group needs "=" and exactly count arguments, such as "src=0,0,0.5,0.5".
    if (e == nullptr || e->op != '=' || e->args_size != count)
        return false;
    xtextbox::read_list(*e, out, count);
    return true;
}

const xtextbox::tag_entry* groupWord(const xtextbox::tag_entry_list& list, const char* name) {
    const xtextbox::tag_entry* e = xtextbox::find_entry(list, {name, std::strlen(name)});
    if (e == nullptr || e->op != '=' || e->args_size != 1)
        return nullptr;
    return e;
}

void renderTex(const jot& j, const xtextbox& tb, float x, float y) {
    const texContext& c = *static_cast<const texContext*>(j.context);
    xfont_set_texture(c.raster);
    // The offsets stored at parse time are moved to the pen position.
    const basic_rect dst = {c.dst.x + x, c.dst.y + y, c.dst.w, c.dst.h};
    xfont_tex_render(c.src, dst, tb.font.clip, tb.font.color);
}
const xtextbox::callback texCb = {renderTex, nullptr, nullptr};

void parseTex(jot& j, const xtextbox& tb, const xtextbox&, const split_tag& st) {
    const xtextbox::tag_entry_list list = xtextbox::read_tag(st.tag);
    if (const substr* name = firstArgument(list)) {
        RwTexture* t = static_cast<RwTexture*>(
            xSTFindAssetOfType(namedId(*name), xFourCC('R', 'W', 'T', 'X'), nullptr));
        // Only rasters from 1 to 4096 pixels on each side are taken. Otherwise the raster from an
        // earlier tag, if any, stays.
        if (t != nullptr && t->raster != nullptr && t->raster->width >= 1 &&
            t->raster->width <= 4096 && t->raster->height >= 1 && t->raster->height <= 4096)
            def_tex_args.raster = t->raster;
    }
    float v[4];
    if (groupNumbers(list, "rot", v, 1))
        def_tex_args.rot = v[0];
    if (groupNumbers(list, "src", v, 4))
        def_tex_args.src = {v[0], v[1], v[2], v[3]};
    if (groupNumbers(list, "dst", v, 4))
        def_tex_args.dst = {v[0], v[1], v[2], v[3]};
    if (groupNumbers(list, "off", v, 2))
        def_tex_args.off = {v[0], v[1]};
    if (const xtextbox::tag_entry* e = groupWord(list, "scale")) {
        static const char* const modes[7] = {"font",       "screen",       "size",
                                             "font_width", "font_height",  "screen_width",
                                             "screen_height"};
        // A scale word that is not in the list means "font".
        def_tex_args.scale = 0;
        for (int k = 0; k < 7; k++)
            if (icompare(e->args[0], {modes[k], std::strlen(modes[k])}) == 0)
                def_tex_args.scale = k;
    }
    const texArgs& a = def_tex_args;
    // No raster so far leaves the invisible tag jot.
    if (a.raster == nullptr)
        return;
    const float W = tb.font.width, H = tb.font.height;
    const float tw = static_cast<float>(a.raster->width) / 640.0f;
    const float th = static_cast<float>(a.raster->height) / 480.0f;
    float sx = W, sy = H;
    switch (a.scale) {
    case 1:
        sx = 1.0f;
        sy = 1.0f;
        break;
    case 2:
        sx = tw;
        sy = th;
        break;
    case 3:
        sx = W;
        // font_width keeps the font width and sets the height from the raster's shape. A 64 × 32
        // raster gives tw 0.1 and th ≈ 0.0667, so a width of 0.03 gives sy ≈ 0.02.
        sy = th * W / tw;
        break;
    case 4:
        sx = tw * H / th;
        sy = H;
        break;
    case 5:
        sx = 1.0f;
        sy = th / tw;
        break;
    case 6:
        sx = tw / th;
        sy = 1.0f;
        break;
    default:
        break;
    }
    texContext& c = *static_cast<texContext*>(j.context);
    c.raster = a.raster;
    c.rot = a.rot;
    c.src = a.src;
    // dst is moved up by off.y, so the picture sits above the baseline by that height.
    c.dst = {a.dst.x * sx, (a.dst.y - a.off.y) * sy, a.dst.w * sx, a.dst.h * sy};
    j.context_size = sizeof(texContext);
    // The jot takes off.x across and off.y above the baseline. The default off of {1, 1} takes one
    // font cell.
    j.bounds = {0.0f, -a.off.y * sy, a.off.x * sx, a.off.y * sy};
    // Visible, not mergeable and no break point, so the picture is never joined to text.
    j.flags.first = 0;
    j.cb = &texCb;
}
void resetTex(jot&, const xtextbox&, const xtextbox&, const split_tag&) {
    def_tex_args = kDefTexArgs;
}

void renderModel(const jot& j, const xtextbox& tb, float x, float y) {
    const modelContext& c = *static_cast<const modelContext*>(j.context);
    if (c.model == nullptr || c.model->Mat == nullptr)
        return;
    const basic_rect dst = {c.dst.x + x, c.dst.y + y, c.dst.w, c.dst.h};
    xMat3x3 rot;
    xMat3x3Euler(&rot, &c.rot);
    // The scale maps the bounding sphere's radius to about half a unit. A radius of 0 keeps the
    // plain rotation.
    const float k = c.sphere.r > 0.0f ? 1.001f * 0.5f / c.sphere.r : 1.001f;
    xMat4x3& m = *c.model->Mat;
    m.right = rot.right * k;
    m.up = rot.up * k;
    m.at = rot.at * k;
    m.pos = c.sphere.center;
    // The font colour's alpha fades the model, so "{a=...}" tags apply to models as well.
    c.model->Alpha = static_cast<float>(tb.font.color.a) / 255.0f;
    // Glyphs still queued are drawn before the render states change. Afterwards flat shading is
    // set and z is turned off again.
    xfont_flush();
    RwRenderStateSet(rwRENDERSTATESHADEMODE, reinterpret_cast<void*>(rwSHADEMODEGOURAUD));
    RwRenderStateSet(rwRENDERSTATEZWRITEENABLE, reinterpret_cast<void*>(1));
    RwRenderStateSet(rwRENDERSTATEZTESTENABLE, reinterpret_cast<void*>(1));
    xModelRender2D(*c.model, dst, xVec3{0.0f, 0.0f, 1.0f}, xVec3{0.0f, 0.0f, -0.001f});
    RwRenderStateSet(rwRENDERSTATESHADEMODE, reinterpret_cast<void*>(rwSHADEMODEFLAT));
    RwRenderStateSet(rwRENDERSTATEZWRITEENABLE, reinterpret_cast<void*>(0));
    RwRenderStateSet(rwRENDERSTATEZTESTENABLE, reinterpret_cast<void*>(0));
}
const xtextbox::callback modelCb = {renderModel, nullptr, nullptr};

void parseModel(jot& j, const xtextbox& tb, const xtextbox&, const split_tag& st) {
    const xtextbox::tag_entry_list list = xtextbox::read_tag(st.tag);
    if (const substr* name = firstArgument(list)) {
        if (xModelInstance* m = xFontModelCacheLookup(namedId(*name)))
            def_model_args.model = m;
    }
    float v[4];
    if (groupNumbers(list, "rot", v, 3))
        def_model_args.rot = {v[0] * 0.0174533f, v[1] * 0.0174533f, v[2] * 0.0174533f};
    if (groupNumbers(list, "dst", v, 4))
        def_model_args.dst = {v[0], v[1], v[2], v[3]};
    if (groupNumbers(list, "off", v, 2))
        def_model_args.off = {v[0], v[1]};
    if (const xtextbox::tag_entry* e = groupWord(list, "scale"))
        def_model_args.scale = icompare(e->args[0], {"screen", 6}) == 0 ? 1 : 0;
    const modelArgs& a = def_model_args;
    if (a.model == nullptr)
        return;
    const float sx = a.scale == 0 ? tb.font.width : 1.0f;
    const float sy = a.scale == 0 ? tb.font.height : 1.0f;
    modelContext& c = *static_cast<modelContext*>(j.context);
    c.model = a.model;
    c.rot = a.rot;
    c.dst = {a.dst.x * sx, (a.dst.y - a.off.y) * sy, a.dst.w * sx, a.dst.h * sy};
    // The sphere is taken when the tag is parsed. renderModel scales and places the model by it.
    xSphereForModel(c.sphere, a.model, false);
    j.context_size = sizeof(modelContext);
    j.bounds = {0.0f, -a.off.y * sy, a.off.x * sx, a.off.y * sy};
    j.flags.first = 0;
    j.cb = &modelCb;
}
void resetModel(jot&, const xtextbox&, const xtextbox&, const split_tag&) {
    def_model_args = kDefModelArgs;
}

// The built-in table (sorted at reset).
#define XTAG(name, parse, reset) {{name, sizeof(name) - 1}, parse, reset, nullptr}
// A setting tag gets parseSetting with its clamp range and a resetSetting for the same field.
#define XSET(name, S, LO, HI) XTAG(name, (parseSetting<S, LO, HI>), resetSetting<S>)
// Listed in any order. reset_tags sorts the table, and names such as "a" and "alpha" share their
// functions.
const tag_type kBuiltinTags[] = {
    XTAG("", parseLiteralBrace, nullptr),
    XSET("a", S_ALPHA, 0, 1),
    XSET("alpha", S_ALPHA, 0, 1),
    XSET("r", S_RED, 0, 1),
    XSET("red", S_RED, 0, 1),
    XSET("g", S_GREEN, 0, 1),
    XSET("green", S_GREEN, 0, 1),
    XSET("b", S_BLUE, 0, 1),
    XSET("blue", S_BLUE, 0, 1),
    XSET("sa", S_SALPHA, 0, 1),
    XSET("salpha", S_SALPHA, 0, 1),
    XSET("sr", S_SRED, 0, 1),
    XSET("sred", S_SRED, 0, 1),
    XSET("sg", S_SGREEN, 0, 1),
    XSET("sgreen", S_SGREEN, 0, 1),
    XSET("sb", S_SBLUE, 0, 1),
    XSET("sblue", S_SBLUE, 0, 1),
    XTAG("c", parseColor, resetColor),
    XTAG("color", parseColor, resetColor),
    XTAG("f", parseFont, resetFont),
    XTAG("font", parseFont, resetFont),
    XSET("w", S_WIDTH, 0, 1),
    XSET("width", S_WIDTH, 0, 1),
    XSET("h", S_HEIGHT, 0, 1),
    XSET("height", S_HEIGHT, 0, 1),
    XSET("xs", S_XSPACE, -1, 1),
    XSET("xspace", S_XSPACE, -1, 1),
    XSET("ys", S_YSPACE, -1, 1),
    XSET("yspace", S_YSPACE, -1, 1),
    XSET("ts", S_TAB, 0, 1),
    XSET("tab_stop", S_TAB, 0, 1),
    XSET("li", S_LEFT, -1, 1),
    XSET("left_indent", S_LEFT, -1, 1),
    XSET("ri", S_RIGHT, -1, 1),
    XSET("right_indent", S_RIGHT, -1, 1),
    XTAG("xj", parseXJ, resetXJ),
    XTAG("xjustify", parseXJ, resetXJ),
    XTAG("yj", parseYJ, resetYJ),
    XTAG("yjustify", parseYJ, resetYJ),
    XTAG("wrap", parseWrap, resetWrap),
    XTAG("all", nullptr, resetAll),
    XTAG("n", parseNewline, nullptr),
    XTAG("newline", parseNewline, nullptr),
    XTAG("pb", parsePageBreak, nullptr),
    XTAG("page_break", parsePageBreak, nullptr),
    XTAG("wb", parseWordBreak, nullptr),
    XTAG("word_break", parseWordBreak, nullptr),
    XTAG("t", parseTab, nullptr),
    XTAG("tab", parseTab, nullptr),
    XTAG("nbsp", parseNbsp, nullptr),
    XTAG("pop", parseNothing, nullptr),
    XTAG("i", parseInsert, nullptr),
    XTAG("insert", parseInsert, nullptr),
    XTAG("ih", parseInsertId, nullptr),
    XTAG("counter", parseCounter, nullptr),
    XTAG("timer", parseTimer, nullptr),
    XTAG("tex", parseTex, resetTex),
    XTAG("model", parseModel, resetModel),
};
#undef XSET
#undef XTAG
// Adding or removing a built-in tag means changing this count.
static_assert(sizeof(kBuiltinTags) / sizeof(kBuiltinTags[0]) == 58);

} // namespace

// A full layout rebuild calls this, so tex and model tags never take arguments left from another
// layout.
void xTextResetTagArgs() {
    def_tex_args = kDefTexArgs;
    def_model_args = kDefModelArgs;
}

// --- the tag table ----------------------------------------------------------------------

const tag_type* xtextbox::find_format_tag(const substr& name) {
    // A binary search by icompare. It needs the table sorted the same way, which reset_tags and
    // register_tags both keep.
    uint32_t lo = 0, hi = format_tags_size;
    while (lo < hi) {
        const uint32_t mid = (lo + hi) / 2;
        const int c = icompare(name, format_tags[mid].name);
        if (c == 0)
            return &format_tags[mid];
        if (c < 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    return nullptr;
}

// Goes back to the built-ins alone and drops every registered tag.
void xtextbox::reset_tags() {
    // The built-in table, sorted by name the way lookups compare.
    constexpr uint32_t n = sizeof(kBuiltinTags) / sizeof(kBuiltinTags[0]);
    tag_type* out = format_tags_buffer[0];
    for (uint32_t i = 0; i < n; i++) {
        uint32_t k = i;
        // An insertion sort into half 0, comparing the way lookups do.
        while (k > 0 && icompare(out[k - 1].name, kBuiltinTags[i].name) > 0) {
            out[k] = out[k - 1];
            k--;
        }
        out[k] = kBuiltinTags[i];
    }
    format_tags = out;
    format_tags_size = n;
}

namespace {
// The built-in tags are there from power-on.
const struct builtinTagsAtStart {
    // Runs during static initialisation, so the built-in tags are there before any caller lays out
    // text.
    builtinTagsAtStart() { xtextbox::reset_tags(); }
} sBuiltinTagsAtStart;
} // namespace

uint32_t xtextbox::format_tag_count() {
    return format_tags_size;
}

void xtextbox::register_tags(const tag_type* tags, unsigned long count) {
    if (tags == nullptr || count == 0)
        return;
    // Merges into the half not in use, so the table being read stays whole until the switch at the
    // end.
    tag_type* out =
        format_tags == format_tags_buffer[0] ? format_tags_buffer[1] : format_tags_buffer[0];
    uint32_t i = 0, n = 0;
    unsigned long j = 0;
    // The new tags must be sorted by icompare for this merge to work. When both lists are
    // exhausted, or MAX_TAGS entries are written, the merge ends; the names that sort last are
    // dropped.
    while ((i < format_tags_size || j < count) && n < MAX_TAGS) {
        if (j >= count) {
            out[n++] = format_tags[i++];
        } else if (i >= format_tags_size) {
            out[n++] = tags[j++];
        } else {
            const int c = icompare(format_tags[i].name, tags[j].name);
            if (c < 0) {
                out[n++] = format_tags[i++];
            } else if (c > 0) {
                out[n++] = tags[j++];
            } else {
                // On equal names the new entry replaces the old one.
                out[n++] = tags[j++];
                i++;
            }
        }
    }
    // Entries in the old half stay valid until the next register_tags writes over it.
    format_tags = out;
    format_tags_size = n;
}

bool xtextbox::parse_split_tag(const substr& s, split_tag& out) {
    const char* t = s.text;
    const unsigned long n = s.size;
    // Example: "{ a = 0.5 }" gives the name "a", the action "=", the value "0.5" and a tag of all
    // 11 bytes.
    if (t == nullptr || n == 0 || t[0] != '{')
        return false;
    auto more = [&](unsigned long i) { return i < n && t[i] != '\0'; };
    unsigned long i = 1;
    while (more(i) && isSpace(t[i]))
        i++;
    const unsigned long nameStart = i;
    // A name ends at white space, a brace or an operator character, so "{a=1}" splits after "a".
    while (more(i) && !isOneOf(t[i], " \t\n{}=*+:;,"))
        i++;
    // A '{' without a closing part, within the slice or before a NUL, is not a tag. calc then
    // draws it as a character.
    if (!more(i))
        return false;
    out.name = {t + nameStart, i - nameStart};
    while (more(i) && isSpace(t[i]))
        i++;
    // A second '{' before the action also makes this no tag.
    if (!more(i) || t[i] == '{')
        return false;
    if (t[i] == '}') {
        // "{n}" has no action, so the action and value are empty slices at the '}'.
        out.action = {t + i, 0};
        out.value = {t + i, 0};
        out.tag = {t, i + 1};
        return true;
    }
    // The action is exactly one character. Any delimiter, including ';' and ',', can be the
    // action.
    out.action = {t + i, 1};
    i++;
    while (more(i) && isSpace(t[i]))
        i++;
    const unsigned long valueStart = i;
    while (more(i) && t[i] != '}')
        i++;
    if (!more(i))
        return false;
    unsigned long valueEnd = i;
    // Trailing white space is cut from the value; leading white space was skipped above.
    while (valueEnd > valueStart && isSpace(t[valueEnd - 1]))
        valueEnd--;
    out.value = {t + valueStart, valueEnd - valueStart};
    out.tag = {t, i + 1};
    return true;
}

xtextbox::tag_entry_list xtextbox::read_tag(const substr& tag) {
    // Static storage: each call overwrites the lists of the one before, and a caller must finish
    // with its result before the next read_tag.
    static tag_entry entries[16];
    static substr args[32];
    tag_entry_list list = {entries, 0};
    uint32_t argc = 0;
    const char* t = tag.text;
    const unsigned long n = t != nullptr ? tag.size : 0;
    auto more = [&](unsigned long i) { return i < n && t[i] != '\0'; };
    unsigned long i = 0;
    // Reading starts after the first '{'. Without one it starts at byte 0.
    for (unsigned long k = 0; more(k); k++) {
        if (t[k] == '{') {
            i = k + 1;
            break;
        }
    }
    for (;;) {
        const unsigned long nameStart = i;
        while (more(i) && !isOneOf(t[i], "=:+*;}"))
            i++;
        if (!more(i))
            break;
        // Example: "{tex:logo; dst=0,0,2,1}" gives the entry "tex" with ':' and ["logo"], then
        // "dst" with '=' and four arguments.
        tag_entry e = {trimmed(t, nameStart, i), 0, args + argc, 0};
        // Groups with an empty name, or beyond the sixteenth, are parsed but not kept.
        const bool keep = e.name.size > 0 && list.size < 16;
        const char d = t[i++];
        if (d == '}') {
            if (keep)
                entries[list.size++] = e;
            break;
        }
        // A name ended by ';' or '}' has op 0 and no arguments.
        if (d == ';') {
            if (keep)
                entries[list.size++] = e;
            continue;
        }
        e.op = d;
        bool end = false;
        for (;;) {
            const unsigned long argStart = i;
            while (more(i) && !isOneOf(t[i], ",;}"))
                i++;
            const substr a = trimmed(t, argStart, i);
            // Empty arguments are dropped, so "1,,2" gives two. Arguments beyond the thirty-second
            // are dropped too.
            if (keep && a.size > 0 && argc < 32) {
                args[argc++] = a;
                e.args_size++;
            }
            if (!more(i)) {
                end = true;
                break;
            }
            const char c = t[i++];
            if (c == ',')
                continue;
            end = c == '}';
            break;
        }
        if (keep)
            entries[list.size++] = e;
        if (end)
            break;
    }
    return list;
}

xtextbox::tag_entry* xtextbox::find_entry(const tag_entry_list& list, const substr& name) {
    for (uint32_t i = 0; i < list.size; i++)
        if (icompare(list.entries[i].name, name) == 0)
            return &list.entries[i];
    return nullptr;
}

// strtol reads any argument that is not a number as 0.
unsigned long xtextbox::read_list(const tag_entry& e, int* out, unsigned long max) {
    unsigned long n = e.args_size < max ? e.args_size : max;
    for (unsigned long k = 0; k < n; k++) {
        char buf[48];
        argText(e.args[k], buf);
        out[k] = static_cast<int>(std::strtol(buf, nullptr, 10));
    }
    return n;
}

unsigned long xtextbox::read_list(const tag_entry& e, float* out, unsigned long max) {
    unsigned long n = e.args_size < max ? e.args_size : max;
    for (unsigned long k = 0; k < n; k++) {
        char buf[48];
        argText(e.args[k], buf);
        out[k] = std::strtof(buf, nullptr);
    }
    return n;
}

// --- layout -----------------------------------------------------------------------------

xtextbox::layout& xtextbox::temp_layout(bool cache) const {
    // Without cache the layout is always rebuilt. With it, unchanged settings only copy this box
    // into the working copy, so drawing settings such as colour, position and justification apply
    // without a rebuild. The reference stays valid until the next temp_layout or
    // clear_layout_cache.
    if (!cache || tl_cache.changed(*this))
        tl_cache.refresh(*this, true);
    else
        tl_cache.tb = *this;
    return tl_cache;
}

void xtextbox::clear_layout_cache() {
    tl_cache.clear();
}

void xtextbox::render(layout& l, int first, int last) const {
    l.render(*this, first, last);
}

float xtextbox::yextent(float max_height, int& size, const layout& l, int first, int last) const {
    return l.yextent(max_height, size, first, last);
}

uint32_t xTextLayoutBuilds() {
    return sLayoutBuilds;
}

void xtextbox::layout::clear() {
    jots_size = 0;
    lines_size = 0;
    context_buffer_size = 0;
    dynamics_size = 0;
    dynamic_count = 0;
    full = false;
    // The working box returns to defaults with no text, so the next changed() compares against an
    // empty layout.
    lines[0] = jot_line{};
    tb = xtextbox::create();
}

bool xtextbox::layout::changed(const xtextbox& ctb) {
    // The layout key: text hash, font id and size, spacing, box width, the LAYOUT_KEY flags and
    // line spacing. Position, height and colours are not in it because drawing reads them.
    if (tb.text_hash != ctb.text_hash || tb.font.id != ctb.font.id ||
        tb.font.width != ctb.font.width || tb.font.height != ctb.font.height ||
        tb.font.space != ctb.font.space || tb.bounds.w != ctb.bounds.w ||
        ((tb.flags ^ ctb.flags) & LAYOUT_KEY) != 0 || tb.line_space != ctb.line_space)
        return true;
    // Dynamic jots are parsed again aside; a new text means a new layout.
    alignas(8) uint8_t scratch[TAG_CONTEXT_MAX];
    for (uint32_t k = dynamics_size; k-- > 0;) {
        // Skips a stored index that lies past the current jots.
        if (dynamics[k] >= jots_size)
            continue;
        const jot& j = jots[dynamics[k]];
        jot again = j;
        again.context = scratch;
        again.context_size = 0;
        // The scratch is zeroed so a parse that writes a padded text, such as the timer's, gives
        // the same bytes as the build did.
        std::memset(scratch, 0, sizeof(scratch));
        split_tag st;
        if (j.s.text != nullptr && j.s.size > 0 && j.s.text[0] == '{' && parse_split_tag(j.s, st))
            tagJot(again, tb, ctb, st);
        else if (j.s.text != nullptr && j.s.size > 0)
            textJot(again, tb, j.s.text, j.s.size);
        // A changed print, or an insert that appears or vanishes, means a rebuild.
        if (contextKey(again) != dynamic_keys[k] ||
            (again.flags.second & JOT_INSERT) != (j.flags.second & JOT_INSERT))
            return true;
    }
    return false;
}

void xtextbox::layout::refresh(const xtextbox& ctb, bool force) {
    if (!force && !changed(ctb))
        return;
    // calc works on tb, and layout_update callbacks change it along the way. Copying ctb before
    // and after makes the build start from the caller's settings and leaves the cache key exact.
    tb = ctb;
    calc(ctb, 0);
    // The working copy keeps the settings it was built for: the key of the next reuse.
    tb = ctb;
}

void xtextbox::layout::refresh_end(const xtextbox& ctb) {
    // Only the text count is compared. The earlier texts must be the ones already laid out, and a
    // box with no more texts changes nothing.
    if (ctb.texts_size <= tb.texts_size)
        return;
    // Example: with three texts laid out and ctb now holding five, calc starts at text 3. A layout
    // without jots starts over from text 0.
    const unsigned long from = jots_size == 0 ? 0 : tb.texts_size;
    tb = ctb;
    calc(ctb, from);
    tb = ctb;
}

void xtextbox::layout::measure_line(jot_line& line) {
    // Places the visible jots left to right from 0. The baseline is the deepest part above it
    // (-bounds.y), because glyphs above the baseline have negative y.
    float x = 0.0f, base = 0.0f;
    for (uint32_t i = line.first; i < line.last; i++) {
        jot& j = jots[i];
        if (j.flags.first & JOT_INVISIBLE)
            continue;
        j.bounds.x = x;
        x += j.bounds.w;
        if (-j.bounds.y > base)
            base = -j.bounds.y;
    }
    // Example: jots with y -0.03 and h 0.04, and y -0.02 and h 0.02, give a base of 0.03 and a
    // height of max(0.04, 0.03) = 0.04.
    float h = 0.0f;
    for (uint32_t i = line.first; i < line.last; i++) {
        const jot& j = jots[i];
        if (!(j.flags.first & JOT_INVISIBLE) && base + j.bounds.y + j.bounds.h > h)
            h = base + j.bounds.y + j.bounds.h;
    }
    line.bounds.x = 0.0f;
    line.bounds.w = x;
    line.bounds.h = h;
    line.baseline = base;
    // Set only when the last jot of the line carries the page break.
    line.page_break =
        line.last > line.first && (jots[line.last - 1].flags.second & JOT_PAGE_BREAK) ? 1 : 0;
}

void xtextbox::layout::remove_jot(uint32_t index) {
    // Shifts the later jots down, and the caller lowers line.last. It is only used on the open
    // line, which is the last line, so no later line needs shifting.
    if (index >= jots_size)
        return;
    std::memmove(static_cast<void*>(jots + index), jots + index + 1,
                 (jots_size - index - 1) * sizeof(jot));
    jots_size--;
}

void xtextbox::layout::trim_line(jot_line& line) {
    // Removes at most one white space jot at the end, skipping invisible jots after it, and at
    // most one at the start.
    for (uint32_t i = line.last; i > line.first; i--) {
        const jot& j = jots[i - 1];
        if (j.flags.first & JOT_INVISIBLE)
            continue;
        if (j.flags.first & JOT_WHITESPACE) {
            remove_jot(i - 1);
            line.last--;
        }
        break;
    }
    for (uint32_t i = line.first; i < line.last; i++) {
        const jot& j = jots[i];
        if (j.flags.first & JOT_INVISIBLE)
            continue;
        if (j.flags.first & JOT_WHITESPACE) {
            remove_jot(i);
            line.last--;
        }
        break;
    }
}

void xtextbox::layout::merge_line(jot_line& line) {
    if (line.last <= line.first + 1)
        return;
    // Two jots join only when both are visible and mergeable, use the same callback, and the
    // second one's text starts where the first one's ends.
    auto mergeable = [](const jot& a, const jot& b) {
        const uint8_t need = JOT_MERGEABLE;
        return !((a.flags.first | b.flags.first) & JOT_INVISIBLE) && (a.flags.first & need) &&
               (b.flags.first & need) && a.cb == b.cb && a.s.text != nullptr &&
               a.s.text + a.s.size == b.s.text;
    };
    uint32_t w = line.first;
    for (uint32_t r = line.first + 1; r < line.last; r++) {
        jot& a = jots[w];
        const jot& b = jots[r];
        if (mergeable(a, b)) {
            // Example: 'a' at x 0 with width 0.03 and 'b' at x 0.03 with width 0.03 become one
            // "ab" jot at x 0 with width 0.06. The bounds are the union, which needs measure_line
            // to have run first.
            a.s.size = static_cast<unsigned long>(b.s.text + b.s.size - a.s.text);
            const float x0 = a.bounds.x < b.bounds.x ? a.bounds.x : b.bounds.x;
            const float y0 = a.bounds.y < b.bounds.y ? a.bounds.y : b.bounds.y;
            const float ax1 = a.bounds.x + a.bounds.w, bx1 = b.bounds.x + b.bounds.w;
            const float ay1 = a.bounds.y + a.bounds.h, by1 = b.bounds.y + b.bounds.h;
            a.bounds = {x0, y0, (ax1 > bx1 ? ax1 : bx1) - x0, (ay1 > by1 ? ay1 : by1) - y0};
            // A merged jot keeps a flag only when every part had it. So a space joined to a letter
            // loses its white space and break point flags.
            a.flags.first &= b.flags.first;
            a.flags.second &= b.flags.second;
            continue;
        }
        w++;
        if (w != r)
            jots[w] = jots[r];
    }
    w++;
    const uint32_t removed = line.last - w;
    if (removed == 0)
        return;
    // Closes the gap left by merged jots. This moves every jot after the line, including the ones
    // waiting for the next line.
    std::memmove(static_cast<void*>(jots + w), jots + line.last,
                 (jots_size - line.last) * sizeof(jot));
    jots_size -= removed;
    line.last = w;
}

bool xtextbox::layout::fit_line(bool last) {
    jot_line& line = lines[lines_size];
    measure_line(line);
    if (line.bounds.w > tb.bounds.w) {
        const uint32_t wrap = tb.flags & WRAP;
        // No wrapping keeps the too-wide line whole and returns false. close_line passes that on
        // and calc stops, so nothing after the first overflowing line is laid out.
        if (wrap & WRAP_NONE) {
            merge_line(line);
            measure_line(line);
            return false;
        }
        if (wrap & WRAP_CHAR) {
            // Character wrapping moves only the last jot to the next line, and never empties the
            // line.
            if (line.last - line.first > 1)
                line.last--;
        } else {
            // Example: "hello world" overflowing at 'r' finds the space at index 5 and ends the
            // line after it. The trim below drops the space, and "world" starts the next line. If
            // no break is found, the line stays too wide.
            for (uint32_t i = line.last; i-- > line.first;) {
                if (jots[i].flags.first & JOT_BREAK_POINT) {
                    line.last = i + 1;
                    break;
                }
                if (i > line.first && ((jots[i - 1].flags.first & JOT_HYPHEN) ||
                                       (jots[i].flags.second & JOT_BREAK_BEFORE))) {
                    line.last = i;
                    break;
                }
            }
            trim_line(line);
        }
    }
    // The last line of the text also loses its trailing white space.
    if (last)
        trim_line(line);
    merge_line(line);
    measure_line(line);
    return true;
}

bool xtextbox::layout::close_line(bool last) {
    jot_line& line = lines[lines_size];
    // The line takes every jot so far. fit_line may hand the tail of them to the next line.
    line.last = jots_size;
    const bool more = fit_line(last);
    const uint32_t end = line.last;
    const float bottom = line.bounds.y + line.bounds.h;
    lines_size++;
    // Reaching MAX_LINES marks the layout full, and calc stops.
    if (lines_size >= MAX_LINES) {
        full = true;
        return false;
    }
    jot_line& next = lines[lines_size];
    next = jot_line{};
    next.first = end;
    // Jots beyond the fitted end start the next line, directly below this one. Measuring it gives
    // calc the width those jots already take.
    next.last = jots_size;
    next.bounds.y = bottom;
    measure_line(next);
    return more;
}

void xtextbox::layout::calc(const xtextbox& ctb, unsigned long first_text) {
    sLayoutBuilds++;
    // Text 0 means a full rebuild, which also resets the running tex and model arguments.
    if (first_text == 0) {
        jots_size = 0;
        lines_size = 0;
        context_buffer_size = 0;
        dynamics_size = 0;
        dynamic_count = 0;
        lines[0] = jot_line{};
        xTextResetTagArgs();
    } else if (lines_size < MAX_LINES) {
        // A continued layout starts its first new line after the existing jots, below the
        // existing lines.
        jot_line& line = lines[lines_size];
        // Continued layouts open a new line below the last one, so appended texts always start on
        // their own line.
        const float top =
            lines_size > 0 ? lines[lines_size - 1].bounds.y + lines[lines_size - 1].bounds.h : 0.0f;
        line = jot_line{};
        line.first = jots_size;
        line.last = jots_size;
        line.bounds.y = top;
    }
    full = false;
    // No texts, nothing new, or no line left means no jots are made.
    if (tb.texts == nullptr || first_text >= tb.texts_size || lines_size >= MAX_LINES)
        return;

    struct cursor {
        const char* base;
        unsigned long pos, size;
    };
    auto textAt = [&](unsigned long i) -> cursor {
        return {tb.texts[i], 0, tb.text_sizes != nullptr ? tb.text_sizes[i] : WHOLE_TEXT};
    };
    // Inserts can nest MAX_INSERTS deep. A deeper insert jot stays but its text is not walked.
    cursor stack[MAX_INSERTS];
    uint32_t depth = 0;
    unsigned long ti = first_text;
    cursor cur = textAt(ti);
    // Marks each end of an inserted text and each change to the next text with an invisible jot of
    // no width that points at the end.
    auto addEmpty = [&](const cursor& c) {
        if (jots_size >= MAX_JOTS)
            return false;
        jot& e = jots[jots_size++];
        e = jot{};
        e.s = {c.base != nullptr ? c.base + c.pos : nullptr, 0};
        e.flags.first = JOT_INVISIBLE | JOT_WHITESPACE;
        e.context = nullptr;
        return true;
    };

    for (;;) {
        // A text ends at a null base, at its size or at a NUL. Inserts pop back to the tag that
        // opened them, and only then does the next text start.
        if (cur.base == nullptr || cur.pos >= cur.size || cur.base[cur.pos] == '\0') {
            if (depth > 0) {
                if (!addEmpty(cur))
                    break;
                cur = stack[--depth];
                continue;
            }
            if (++ti < tb.texts_size) {
                if (!addEmpty(cur))
                    break;
                cur = textAt(ti);
                continue;
            }
            break;
        }
        if (jots_size >= MAX_JOTS)
            break;
        jot& j = jots[jots_size];
        j = jot{};
        // Tags write into the next free bytes of the shared context buffer.
        j.context = context_buffer + context_buffer_size;
        const char* at = cur.base + cur.pos;
        const unsigned long left = cur.size - cur.pos;
        split_tag st;
        if (at[0] == '{' && parse_split_tag({at, left}, st)) {
            // Stops before a tag with fewer than TAG_CONTEXT_MIN bytes left, so every tag finds at
            // least that many.
            if (CONTEXT_BYTES - context_buffer_size < TAG_CONTEXT_MIN)
                break;
            tagJot(j, tb, ctb, st);
            cur.pos += st.tag.size;
        } else {
            cur.pos += textJot(j, tb, at, left);
        }
        // This keeps merge_line from joining characters, so each character stays its own jot.
        if (tb.flags & ONE_JOT_PER_CHAR)
            j.flags.first &= static_cast<uint8_t>(~JOT_MERGEABLE);
        // The layout ends at a dynamic jot beyond MAX_DYNAMICS, so changed() can check every one.
        if (j.flags.second & JOT_DYNAMIC) {
            if (dynamic_count >= MAX_DYNAMICS)
                break;
            dynamic_count++;
        }
        if (j.context == context_buffer + context_buffer_size) {
            // Only jots that kept their context in the buffer use it, rounded up to 4 bytes. The
            // timer's 16 takes 16, and a 3-byte counter takes 4. Inserts that point into assets
            // take none.
            uint32_t advance = (static_cast<uint32_t>(j.context_size) + 3u) & ~3u;
            if (advance > CONTEXT_BYTES - context_buffer_size)
                advance = CONTEXT_BYTES - context_buffer_size;
            context_buffer_size += advance;
        }
        jots_size++;
        // Applies the tag's setting to the working copy before the next jot is made, so later
        // glyphs are measured with it.
        if (j.cb != nullptr && j.cb->layout_update != nullptr)
            j.cb->layout_update(j, tb, ctb);
        // Closing a line moves jots: what follows reads this copy.
        const jot made = j;
        // A jot with JOT_STOP ends the layout after itself.
        if (made.flags.first & JOT_STOP)
            break;
        if (!(made.flags.first & JOT_INVISIBLE)) {
            jot_line& line = lines[lines_size];
            // The jot is placed at the line's running width. Reaching the box width closes the
            // line, which may carry jots to the next line.
            j.bounds.x += line.bounds.w;
            line.bounds.w += made.bounds.w;
            if (line.bounds.w >= tb.bounds.w && !close_line(false))
                break;
        }
        // Break jots close their line after themselves.
        if ((made.flags.first & JOT_LINE_BREAK) || (made.flags.second & JOT_PAGE_BREAK)) {
            if (!close_line(false))
                break;
        }
        // The cursor is saved and the inserted bytes are walked next. At their end an empty jot is
        // added and the saved cursor comes back.
        if ((made.flags.second & JOT_INSERT) && made.context != nullptr && depth < MAX_INSERTS) {
            stack[depth++] = cur;
            cur = {static_cast<const char*>(made.context), 0, made.context_size};
        }
    }

    // Closes the open line if it holds jots, trimming its trailing white space.
    if (lines_size < MAX_LINES && jots_size > lines[lines_size].first)
        close_line(true);

    // Indexes are recorded only now, because trimming and merging move jots while the layout is
    // built.
    dynamics_size = 0;
    for (uint32_t i = 0; i < jots_size && dynamics_size < MAX_DYNAMICS; i++)
        if (jots[i].flags.second & JOT_DYNAMIC) {
            dynamic_keys[dynamics_size] = contextKey(jots[i]);
            dynamics[dynamics_size++] = static_cast<uint16_t>(i);
        }
}

// Counts how many lines from the one holding first fit in max_height, ending after the line that
// reaches last or a page break. It returns their height and puts the jot count in size. A last
// below first means the end of the text.
float xtextbox::layout::yextent(float max_height, int& size, int first, int last) const {
    size = 0;
    if (first < 0)
        first = 0;
    if (last < first)
        last = static_cast<int>(jots_size);
    if (first >= last)
        return 0.0f;
    uint32_t k = 0;
    while (k < lines_size && lines[k].last <= static_cast<uint32_t>(first))
        k++;
    if (k >= lines_size)
        return 0.0f;
    const float top = lines[k].bounds.y;
    int lastLine = -1;
    for (uint32_t i = k; i < lines_size; i++) {
        const jot_line& l = lines[i];
        if (l.bounds.y + l.bounds.h > top + max_height)
            break;
        lastLine = static_cast<int>(i);
        if (l.last >= static_cast<uint32_t>(last) || l.page_break)
            break;
    }
    if (lastLine < 0)
        return 0.0f;
    const jot_line& l = lines[lastLine];
    const int end = static_cast<int>(l.last) < last ? static_cast<int>(l.last) : last;
    size = end - first;
    return l.bounds.y + l.bounds.h - top;
}

void xtextbox::layout::render(const xtextbox& ctb, int first, int last) {
    if (first < 0)
        first = 0;
    if (last < first)
        last = static_cast<int>(jots_size);
    if (first >= last)
        return;
    // Works on a copy, so tag callbacks never change the caller's box.
    xtextbox wc = ctb;
    const xfont_data* fd = xFontData(wc.font.id);
    xfont::set_render_state(fd != nullptr ? fd->raster : nullptr);
    uint32_t k = 0;
    while (k < lines_size && lines[k].last <= static_cast<uint32_t>(first))
        k++;
    if (k >= lines_size) {
        xfont_flush();
        xfont::restore_render_state();
        return;
    }
    // Replays the settings of the jots before first, so a page starting mid-text draws with the
    // colours and fonts set earlier.
    for (int i = 0; i < first && i < static_cast<int>(jots_size); i++) {
        const jot& j = jots[i];
        if (j.cb != nullptr && j.cb->render_update != nullptr)
            j.cb->render_update(j, wc, ctb);
    }
    const float top = lines[k].bounds.y;
    const float lineCount = static_cast<float>(lines_size);
    uint32_t cur = k;
    bool placed = false;
    float penX = 0.0f, penY = 0.0f;
    for (int i = first; i < last && i < static_cast<int>(jots_size); i++) {
        // On each new line the pen is set from the line's position and justification. The baseline
        // lies below the first drawn line's top, plus line_space for each line before it.
        if (!placed || static_cast<uint32_t>(i) >= lines[cur].last) {
            while (cur < lines_size && lines[cur].last <= static_cast<uint32_t>(i))
                cur++;
            if (cur >= lines_size)
                break;
            placed = true;
            const jot_line& l = lines[cur];
            penX = wc.bounds.x + l.bounds.x;
            const uint32_t hx = wc.flags & JUSTIFY_X;
            if (hx == JUSTIFY_RIGHT)
                penX += wc.bounds.w - l.bounds.w;
            else if (hx == JUSTIFY_CENTRE)
                penX += 0.5f * (wc.bounds.w - l.bounds.w);
            penY = wc.bounds.y + (l.bounds.y - top) + l.baseline +
                   static_cast<float>(cur) * wc.line_space;
            // Uses every line of the layout and this line's height. Example: a box 0.125 tall with
            // 2 lines of 0.04 and line_space 0.01 leaves 0.035, and middle justification adds
            // 0.0175.
            const float spare =
                wc.bounds.h - lineCount * l.bounds.h - (lineCount - 1.0f) * wc.line_space;
            const uint32_t vy = wc.flags & JUSTIFY_Y;
            if (vy == JUSTIFY_BOTTOM)
                penY += spare;
            else if (vy == JUSTIFY_MIDDLE)
                penY += 0.5f * spare;
            // A page-break line ends the drawing, even when last lies beyond it.
            if (l.page_break && static_cast<uint32_t>(last) > l.last)
                last = static_cast<int>(l.last);
        }
        const jot& j = jots[i];
        if (j.cb != nullptr && j.cb->render_update != nullptr)
            j.cb->render_update(j, wc, ctb);
        // White space and invisible jots are never drawn. bounds.x is the jot's offset from the
        // start of its line.
        if (!(j.flags.first & (JOT_INVISIBLE | JOT_WHITESPACE)) && j.cb != nullptr &&
            j.cb->render != nullptr)
            j.cb->render(j, wc, penX + j.bounds.x, penY);
    }
    xfont_flush();
    xfont::restore_render_state();
}
