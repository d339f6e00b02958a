#include "core/text/xTextBox.h"

#include <cstdlib>
#include <cstring>

bool xtextbox::japanese_word_breaking = false;

namespace {

using jot = xtextbox::jot;
using jot_line = xtextbox::jot_line;
using split_tag = xtextbox::split_tag;
using tag_type = xtextbox::tag_type;

constexpr unsigned long WHOLE_TEXT = 1ul << 30;
// Every tag finds at least this many free bytes of context where its jot starts.
constexpr uint32_t TAG_CONTEXT_MIN = 32;
constexpr uint32_t MAX_TAGS = 128;

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

bool isOneOf(char c, const char* set) {
    return c != '\0' && std::strchr(set, c) != nullptr;
}

// The screen box of a character in the text object's font; empty without a glyph, for the
// marker and for a lead byte without its second byte.
basic_rect glyphBox(const xfont& font, uint32_t code) {
    const xfont_data* fd = xFontData(font.id);
    if (fd == nullptr || code >= XFONT_MARKER)
        return {0.0f, 0.0f, 0.0f, 0.0f};
    const uint32_t g = code >= 256 ? fd->page_glyph : fd->char_index[code];
    if (g == XFONT_NO_GLYPH)
        return {0.0f, 0.0f, 0.0f, 0.0f};
    const basic_rect& d = fd->dims[g];
    return {d.x * font.width, d.y * font.height, d.w * font.width + font.space, d.h * font.height};
}

// "{}": a visible jot drawing a left brace with the text object's callback.
void parseLiteralBrace(jot& j, const xtextbox& tb, const xtextbox&, const split_tag& st) {
    j.s = {st.tag.text, 1};
    j.flags.first = 0;
    j.flags.second = 0;
    j.cb = tb.cb;
    j.bounds = glyphBox(tb.font, '{');
}

// The shared tag table, in two halves: the one in use and the one the next merge fills.
tag_type format_tags_buffer[2][MAX_TAGS] = {{{{"", 0}, parseLiteralBrace, nullptr, nullptr}}};
tag_type* format_tags = format_tags_buffer[0];
uint32_t format_tags_size = 1;

xtextbox::layout tl_cache;

uint32_t sLayoutBuilds = 0;

// Decodes one character: its code and length; a lead byte without its second byte is one
// byte of no character (code 0xFFFFFFFF).
uint32_t decodeChar(const char* t, unsigned long n, uint32_t& code) {
    const uint8_t c = static_cast<uint8_t>(t[0]);
    if (c < 0x80) {
        code = c;
        return 1;
    }
    if (n < 2 || t[1] == '\0') {
        code = 0xFFFFFFFFu;
        return 1;
    }
    code = ((c & 0x7Fu) << 7) + (static_cast<uint8_t>(t[1]) & 0x7Fu);
    return 2;
}

// The character jot at t (n bytes left, t[0] not NUL); returns the bytes it covers.
unsigned long textJot(jot& j, const xtextbox& tb, const char* t, unsigned long n) {
    uint32_t code;
    unsigned long len = decodeChar(t, n, code);
    j.s = {t, len};
    j.flags.first = xtextbox::JOT_MERGEABLE;
    j.flags.second = 0;
    j.cb = &xtextbox::text_cb;
    j.context = nullptr;
    j.context_size = 0;
    j.tag = nullptr;
    if (xtextbox::japanese_word_breaking && code >= 256 && code != 0xFFFFFFFFu) {
        uint32_t next = 0;
        if (n >= 6 && len == 2 && decodeChar(t + 2, n - 2, next) == 2 && next == XFONT_MARKER &&
            t[4] != '\0' && t[5] != '\0') {
            j.s.size = 6;
            unsigned long used;
            j.bounds = tb.font.bounds(t, 6, 1e38f, used);
            return 6;
        }
        j.flags.second |= xtextbox::JOT_BREAK_BEFORE;
    }
    j.bounds = glyphBox(tb.font, code);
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
    j.flags.first = xtextbox::JOT_INVISIBLE | xtextbox::JOT_WHITESPACE;
    j.flags.second = 0;
    j.cb = nullptr;
    j.tag = nullptr;
    j.bounds = {0.0f, 0.0f, 0.0f, 0.0f};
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

// What a dynamic jot shows: the hash of its inserted text, or its value.
uint32_t contextKey(const jot& j) {
    if (j.flags.second & xtextbox::JOT_INSERT)
        return j.context != nullptr ? xStrHash(static_cast<const char*>(j.context), j.context_size)
                                    : 0;
    return static_cast<uint32_t>(j.context_int);
}

substr trimmed(const char* t, unsigned long from, unsigned long to) {
    while (from < to && isSpace(t[from]))
        from++;
    while (to > from && isSpace(t[to - 1]))
        to--;
    return {t + from, to - from};
}

// A number argument as a NUL-terminated copy (long arguments are cut).
void argText(const substr& a, char (&buf)[48]) {
    unsigned long n = a.size < sizeof(buf) - 1 ? a.size : sizeof(buf) - 1;
    std::memcpy(buf, a.text, n);
    buf[n] = '\0';
}

} // namespace

const xtextbox::callback xtextbox::text_cb = {xtextbox::text_render, nullptr, nullptr};

void xtextbox::text_render(const jot& j, const xtextbox& tb, float x, float y) {
    tb.font.irender(j.s.text, j.s.size, x, y);
}

xtextbox& xtextbox::operator=(const xtextbox& o) {
    if (this == &o)
        return *this;
    // Every field is a plain value or pointer.
    std::memcpy(static_cast<void*>(this), static_cast<const void*>(&o), sizeof(xtextbox));
    if (o.texts == &o.text.text)
        texts = &text.text;
    if (o.text_sizes == &o.text.size)
        text_sizes = &text.size;
    return *this;
}

xtextbox xtextbox::create() {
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
    text_hash = xStrHash(s, WHOLE_TEXT);
}

void xtextbox::set_text(const char* const* list, unsigned long count) {
    texts_size = count;
    text_hash = 0;
    if (count == 0)
        return;
    texts = list;
    text_sizes = nullptr;
    for (unsigned long i = 0; i < count; i++)
        text_hash = text_hash * 131u + (list[i] != nullptr ? xStrHash(list[i]) : 0u);
}

// --- the tag table ----------------------------------------------------------------------

const tag_type* xtextbox::find_format_tag(const substr& name) {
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

void xtextbox::reset_tags() {
    format_tags_buffer[0][0] = {{"", 0}, parseLiteralBrace, nullptr, nullptr};
    format_tags = format_tags_buffer[0];
    format_tags_size = 1;
}

uint32_t xtextbox::format_tag_count() {
    return format_tags_size;
}

void xtextbox::register_tags(const tag_type* tags, unsigned long count) {
    if (tags == nullptr || count == 0)
        return;
    tag_type* out =
        format_tags == format_tags_buffer[0] ? format_tags_buffer[1] : format_tags_buffer[0];
    uint32_t i = 0, n = 0;
    unsigned long j = 0;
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
                out[n++] = tags[j++];
                i++;
            }
        }
    }
    format_tags = out;
    format_tags_size = n;
}

bool xtextbox::parse_split_tag(const substr& s, split_tag& out) {
    const char* t = s.text;
    const unsigned long n = s.size;
    if (t == nullptr || n == 0 || t[0] != '{')
        return false;
    auto more = [&](unsigned long i) { return i < n && t[i] != '\0'; };
    unsigned long i = 1;
    while (more(i) && isSpace(t[i]))
        i++;
    const unsigned long nameStart = i;
    while (more(i) && !isOneOf(t[i], " \t\n{}=*+:;,"))
        i++;
    if (!more(i))
        return false;
    out.name = {t + nameStart, i - nameStart};
    while (more(i) && isSpace(t[i]))
        i++;
    if (!more(i) || t[i] == '{')
        return false;
    if (t[i] == '}') {
        out.action = {t + i, 0};
        out.value = {t + i, 0};
        out.tag = {t, i + 1};
        return true;
    }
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
    while (valueEnd > valueStart && isSpace(t[valueEnd - 1]))
        valueEnd--;
    out.value = {t + valueStart, valueEnd - valueStart};
    out.tag = {t, i + 1};
    return true;
}

xtextbox::tag_entry_list xtextbox::read_tag(const substr& tag) {
    static tag_entry entries[16];
    static substr args[32];
    tag_entry_list list = {entries, 0};
    uint32_t argc = 0;
    const char* t = tag.text;
    const unsigned long n = t != nullptr ? tag.size : 0;
    auto more = [&](unsigned long i) { return i < n && t[i] != '\0'; };
    unsigned long i = 0;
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
        tag_entry e = {trimmed(t, nameStart, i), 0, args + argc, 0};
        const bool keep = e.name.size > 0 && list.size < 16;
        const char d = t[i++];
        if (d == '}') {
            if (keep)
                entries[list.size++] = e;
            break;
        }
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
    lines[0] = jot_line{};
    tb = xtextbox::create();
}

bool xtextbox::layout::changed(const xtextbox& ctb) {
    if (tb.text_hash != ctb.text_hash || tb.font.id != ctb.font.id ||
        tb.font.width != ctb.font.width || tb.font.height != ctb.font.height ||
        tb.font.space != ctb.font.space || tb.bounds.w != ctb.bounds.w ||
        ((tb.flags ^ ctb.flags) & LAYOUT_KEY) != 0 || tb.line_space != ctb.line_space)
        return true;
    // Dynamic jots are parsed again aside; a new text means a new layout.
    alignas(8) uint8_t scratch[TAG_CONTEXT_MIN * 2];
    for (uint32_t k = dynamics_size; k-- > 0;) {
        if (dynamics[k] >= jots_size)
            continue;
        const jot& j = jots[dynamics[k]];
        jot again = j;
        again.context = scratch;
        again.context_size = 0;
        std::memset(scratch, 0, sizeof(scratch));
        split_tag st;
        if (j.s.text != nullptr && j.s.size > 0 && j.s.text[0] == '{' && parse_split_tag(j.s, st))
            tagJot(again, tb, ctb, st);
        else if (j.s.text != nullptr && j.s.size > 0)
            textJot(again, tb, j.s.text, j.s.size);
        if (contextKey(again) != dynamic_keys[k] ||
            (again.flags.second & JOT_INSERT) != (j.flags.second & JOT_INSERT))
            return true;
    }
    return false;
}

void xtextbox::layout::refresh(const xtextbox& ctb, bool force) {
    if (!force && !changed(ctb))
        return;
    tb = ctb;
    calc(ctb, 0);
    // The working copy keeps the settings it was built for: the key of the next reuse.
    tb = ctb;
}

void xtextbox::layout::refresh_end(const xtextbox& ctb) {
    if (ctb.texts_size <= tb.texts_size)
        return;
    const unsigned long from = jots_size == 0 ? 0 : tb.texts_size;
    tb = ctb;
    calc(ctb, from);
    tb = ctb;
}

void xtextbox::layout::measure_line(jot_line& line) {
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
    line.page_break =
        line.last > line.first && (jots[line.last - 1].flags.second & JOT_PAGE_BREAK) ? 1 : 0;
}

void xtextbox::layout::remove_jot(uint32_t index) {
    if (index >= jots_size)
        return;
    std::memmove(static_cast<void*>(jots + index), jots + index + 1,
                 (jots_size - index - 1) * sizeof(jot));
    jots_size--;
}

void xtextbox::layout::trim_line(jot_line& line) {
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
            a.s.size = static_cast<unsigned long>(b.s.text + b.s.size - a.s.text);
            const float x0 = a.bounds.x < b.bounds.x ? a.bounds.x : b.bounds.x;
            const float y0 = a.bounds.y < b.bounds.y ? a.bounds.y : b.bounds.y;
            const float ax1 = a.bounds.x + a.bounds.w, bx1 = b.bounds.x + b.bounds.w;
            const float ay1 = a.bounds.y + a.bounds.h, by1 = b.bounds.y + b.bounds.h;
            a.bounds = {x0, y0, (ax1 > bx1 ? ax1 : bx1) - x0, (ay1 > by1 ? ay1 : by1) - y0};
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
        if (wrap & WRAP_NONE) {
            merge_line(line);
            measure_line(line);
            return false;
        }
        if (wrap & WRAP_CHAR) {
            if (line.last - line.first > 1)
                line.last--;
        } else {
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
    if (last)
        trim_line(line);
    merge_line(line);
    measure_line(line);
    return true;
}

bool xtextbox::layout::close_line(bool last) {
    jot_line& line = lines[lines_size];
    line.last = jots_size;
    const bool more = fit_line(last);
    const uint32_t end = line.last;
    const float bottom = line.bounds.y + line.bounds.h;
    lines_size++;
    if (lines_size >= MAX_LINES) {
        full = true;
        return false;
    }
    jot_line& next = lines[lines_size];
    next = jot_line{};
    next.first = end;
    next.last = jots_size;
    next.bounds.y = bottom;
    measure_line(next);
    return more;
}

void xtextbox::layout::calc(const xtextbox& ctb, unsigned long first_text) {
    sLayoutBuilds++;
    if (first_text == 0) {
        jots_size = 0;
        lines_size = 0;
        context_buffer_size = 0;
        dynamics_size = 0;
        dynamic_count = 0;
        lines[0] = jot_line{};
    } else if (lines_size < MAX_LINES) {
        // A continued layout starts its first new line after the existing jots, below the
        // existing lines.
        jot_line& line = lines[lines_size];
        const float top =
            lines_size > 0 ? lines[lines_size - 1].bounds.y + lines[lines_size - 1].bounds.h : 0.0f;
        line = jot_line{};
        line.first = jots_size;
        line.last = jots_size;
        line.bounds.y = top;
    }
    full = false;
    if (tb.texts == nullptr || first_text >= tb.texts_size || lines_size >= MAX_LINES)
        return;

    struct cursor {
        const char* base;
        unsigned long pos, size;
    };
    auto textAt = [&](unsigned long i) -> cursor {
        return {tb.texts[i], 0, tb.text_sizes != nullptr ? tb.text_sizes[i] : WHOLE_TEXT};
    };
    cursor stack[MAX_INSERTS];
    uint32_t depth = 0;
    unsigned long ti = first_text;
    cursor cur = textAt(ti);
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
        j.context = context_buffer + context_buffer_size;
        const char* at = cur.base + cur.pos;
        const unsigned long left = cur.size - cur.pos;
        split_tag st;
        if (at[0] == '{' && parse_split_tag({at, left}, st)) {
            if (CONTEXT_BYTES - context_buffer_size < TAG_CONTEXT_MIN)
                break;
            tagJot(j, tb, ctb, st);
            cur.pos += st.tag.size;
        } else {
            cur.pos += textJot(j, tb, at, left);
        }
        if (tb.flags & ONE_JOT_PER_CHAR)
            j.flags.first &= static_cast<uint8_t>(~JOT_MERGEABLE);
        if (j.flags.second & JOT_DYNAMIC) {
            if (dynamic_count >= MAX_DYNAMICS)
                break;
            dynamic_count++;
        }
        if (j.context == context_buffer + context_buffer_size) {
            uint32_t advance = (static_cast<uint32_t>(j.context_size) + 3u) & ~3u;
            if (advance > CONTEXT_BYTES - context_buffer_size)
                advance = CONTEXT_BYTES - context_buffer_size;
            context_buffer_size += advance;
        }
        jots_size++;
        if (j.cb != nullptr && j.cb->layout_update != nullptr)
            j.cb->layout_update(j, tb, ctb);
        // Closing a line moves jots: what follows reads this copy.
        const jot made = j;
        if (made.flags.first & JOT_STOP)
            break;
        if (!(made.flags.first & JOT_INVISIBLE)) {
            jot_line& line = lines[lines_size];
            j.bounds.x += line.bounds.w;
            line.bounds.w += made.bounds.w;
            if (line.bounds.w >= tb.bounds.w && !close_line(false))
                break;
        }
        if ((made.flags.first & JOT_LINE_BREAK) || (made.flags.second & JOT_PAGE_BREAK)) {
            if (!close_line(false))
                break;
        }
        if ((made.flags.second & JOT_INSERT) && made.context != nullptr && depth < MAX_INSERTS) {
            stack[depth++] = cur;
            cur = {static_cast<const char*>(made.context), 0, made.context_size};
        }
    }

    if (lines_size < MAX_LINES && jots_size > lines[lines_size].first)
        close_line(true);

    dynamics_size = 0;
    for (uint32_t i = 0; i < jots_size && dynamics_size < MAX_DYNAMICS; i++)
        if (jots[i].flags.second & JOT_DYNAMIC) {
            dynamic_keys[dynamics_size] = contextKey(jots[i]);
            dynamics[dynamics_size++] = static_cast<uint16_t>(i);
        }
}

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
            const float spare =
                wc.bounds.h - lineCount * l.bounds.h - (lineCount - 1.0f) * wc.line_space;
            const uint32_t vy = wc.flags & JUSTIFY_Y;
            if (vy == JUSTIFY_BOTTOM)
                penY += spare;
            else if (vy == JUSTIFY_MIDDLE)
                penY += 0.5f * spare;
            if (l.page_break && static_cast<uint32_t>(last) > l.last)
                last = static_cast<int>(l.last);
        }
        const jot& j = jots[i];
        if (j.cb != nullptr && j.cb->render_update != nullptr)
            j.cb->render_update(j, wc, ctb);
        if (!(j.flags.first & (JOT_INVISIBLE | JOT_WHITESPACE)) && j.cb != nullptr &&
            j.cb->render != nullptr)
            j.cb->render(j, wc, penX + j.bounds.x, penY);
    }
    xfont_flush();
    xfont::restore_render_state();
}
