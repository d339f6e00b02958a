// The tagged text object: a font, a box on the screen, layout flags and spacing, and texts
// in a small markup language. Tags stand in braces ("{name}", "{name=value}", with the
// actions "=", ":", "+", "*"; "{reset:name}" or "{~:name}" undoes one; "{}" is a literal
// "{"). A layout cuts the texts into jots (runs of characters, or one tag each) and lines,
// and draws them.
#pragma once

#include "core/font/xFont.h"
#include "core/str/xString.h"

#include <cstdint>

struct xtextbox {
    struct jot;
    struct jot_line;
    struct layout;
    struct split_tag;
    struct tag_type;

    // What a jot does when laid out and drawn; each operation may be absent.
    struct callback {
        void (*render)(const jot&, const xtextbox&, float x, float y);
        void (*layout_update)(const jot&, xtextbox& laidOut, const xtextbox& caller);
        void (*render_update)(const jot&, xtextbox& drawn, const xtextbox& caller);
    };

    xfont font;
    // The box: its width is the wrapping width, its height serves vertical justification.
    basic_rect bounds;
    // Bits 0-1 horizontal justification (0 left, 1 right, 2 centre); bits 2-3 vertical (0 top,
    // 4 bottom, 8 centre); bits 4-5 wrapping (0 at words, 16 at any character, 32 none); bit 6
    // part of the layout key; bit 7 keeps every character a jot of its own.
    uint32_t flags;
    float line_space;                          // extra space per line when drawing
    float tab_stop, left_margin, right_margin; // carried, not used by the layout
    const callback* cb;                        // draws the literal brace
    void* context;                             // the owner's, carried unchanged
    const char* const* texts;
    const unsigned long* text_sizes; // null: every text runs to its NUL
    unsigned long texts_size;
    substr text; // storage of a single text set with set_text
    uint32_t text_hash;

    // Justification and wrapping fields of `flags`.
    enum : uint32_t {
        JUSTIFY_RIGHT = 1,
        JUSTIFY_CENTRE = 2,
        JUSTIFY_X = 3,
        JUSTIFY_BOTTOM = 4,
        JUSTIFY_MIDDLE = 8,
        JUSTIFY_Y = 12,
        WRAP_CHAR = 16,
        WRAP_NONE = 32,
        WRAP = 48,
        LAYOUT_KEY = 0x70,
        ONE_JOT_PER_CHAR = 0x80,
    };

    xtextbox() = default;
    // A copy of a text object set with set_text(const char*) holds that text itself: its
    // text list points at its own storage, not at the original's.
    xtextbox(const xtextbox& o) { *this = o; }
    xtextbox& operator=(const xtextbox& o);

    // The default text object: font 0 of size 0, white text with a black shadow at (2, 2)
    // pixels, clip and box the whole screen, flags and spacings 0, `text_cb`, no text.
    static xtextbox create();

    // One text up to its NUL (null: no text).
    void set_text(const char* text);
    // Several texts laid out one after the other, each up to its NUL.
    void set_text(const char* const* texts, unsigned long count);

    // Two localised characters joined by the marker 0x3FFF stay on one line (Japanese
    // text); set at start-up from the localisation.
    static bool japanese_word_breaking;

    // Jot flags, first byte.
    enum : uint8_t {
        JOT_TAB = 0x01,
        JOT_STOP = 0x02, // the layout ends after this jot
        JOT_LINE_BREAK = 0x04,
        JOT_HYPHEN = 0x08,      // a line may end after this jot
        JOT_BREAK_POINT = 0x10, // a line may end here
        JOT_MERGEABLE = 0x20,   // joins neighbouring text jots with the same callback
        JOT_INVISIBLE = 0x40,   // takes no room, never drawn
        JOT_WHITESPACE = 0x80,  // dropped at either end of a line, never drawn
    };
    // Jot flags, second byte.
    enum : uint8_t {
        JOT_BREAK_BEFORE = 0x08, // a line may end before this jot
        JOT_PAGE_BREAK = 0x20,
        JOT_DYNAMIC = 0x40, // the tag is parsed again before a cached layout is reused
        JOT_INSERT = 0x80,  // the context holds text laid out in the jot's place
    };

    // One piece of laid-out text: a run of characters or one tag.
    struct jot {
        // The text the jot covers; a tag's jot covers the whole tag.
        substr s;
        struct {
            uint8_t first;
            uint8_t second;
        } flags;
        // Bytes of the context.
        uint16_t context_size;
        // The jot's context bytes (in the layout's context buffer, which gives a tag at least
        // 32 bytes there, or an inserted text), or for simple tags the value itself.
        union {
            void* context;
            int32_t context_int;
            float context_float;
            uint8_t context_color[4];
        };
        // Position within the line once laid out, top relative to the baseline, size.
        basic_rect bounds;
        // Carried unchanged with the jot.
        basic_rect bounds2;
        const callback* cb;
        const tag_type* tag;
    };

    // A tag cut into its parts: the whole tag from "{" through "}", its name, the one
    // operator character (or empty) and its value.
    struct split_tag {
        substr tag;
        substr name;
        substr action;
        substr value;
    };

    // One entry of the tag table: its name and the functions that parse it and undo it
    // (either may be null); the context is the owner's and comes back with the entry.
    struct tag_type {
        substr name;
        void (*parse_tag)(jot&, const xtextbox& laidOut, const xtextbox& caller, const split_tag&);
        void (*reset_tag)(jot&, const xtextbox& laidOut, const xtextbox& caller, const split_tag&);
        void* context;
    };

    // One argument group of a tag ("name op arg, arg, ..."), and the groups of one tag.
    struct tag_entry {
        substr name;
        char op; // 0 when none
        substr* args;
        uint32_t args_size;
    };
    struct tag_entry_list {
        tag_entry* entries;
        uint32_t size;
    };

    // Merges a table sorted by name (case-blind) into the shared tag table; an entry whose
    // name is already there replaces it. The table holds at most 128 entries: entries past
    // that are not added.
    static void register_tags(const tag_type* tags, unsigned long count);
    // The entry of that name (case-blind), or null.
    static const tag_type* find_format_tag(const substr& name);
    // Puts the tag table back to the built-in tags alone, as at power-on.
    static void reset_tags();
    static uint32_t format_tag_count();
    // Cuts the tag at the start of `text` (which begins with "{"); false when it is not a tag.
    static bool parse_split_tag(const substr& text, split_tag& out);
    // The argument groups of a tag such as {tex:NAME;src=0,0,1,1}, in shared buffers valid
    // until the next call: at most 16 groups and 32 arguments, the rest dropped.
    static tag_entry_list read_tag(const substr& tag);
    static tag_entry* find_entry(const tag_entry_list& list, const substr& name);
    static unsigned long read_list(const tag_entry& e, int* out, unsigned long max);
    static unsigned long read_list(const tag_entry& e, float* out, unsigned long max);

    // The shared cached layout: with cache false it is rebuilt from this text object; with
    // cache true only when the layout key changed (texts, font and sizes, box width, flags
    // 0x70, line spacing, a dynamic jot's new text), else it takes this object's other
    // settings (colours, position, clip, justification) and is reused.
    layout& temp_layout(bool cache) const;
    // Draws jots [first, last) of the layout (last below first: to the end).
    void render(layout& l, int first, int last) const;
    // Height of the lines holding jots [first, last) that fit in max_height; size = the jots
    // that fit.
    float yextent(float max_height, int& size, const layout& l, int first, int last) const;
    // Empties the shared layout (at every scene start).
    static void clear_layout_cache();

    // Draws the jot's characters with the text object's current font.
    static void text_render(const jot& j, const xtextbox& tb, float x, float y);
    static const callback text_cb;
};

// A line of a layout: jots [first, last).
struct xtextbox::jot_line {
    basic_rect bounds; // x 0; y top relative to the first line; width; height
    float baseline;    // from the line's top to its baseline
    uint32_t first, last;
    uint8_t page_break;
};

struct xtextbox::layout {
    static constexpr uint32_t MAX_JOTS = 512;
    static constexpr uint32_t MAX_LINES = 128;
    static constexpr uint32_t CONTEXT_BYTES = 1024;
    static constexpr uint32_t MAX_DYNAMICS = 64;
    static constexpr uint32_t MAX_INSERTS = 16;
    // A tag finds at least 32 free bytes at its context position, and may write up to this
    // many there: the buffer has that much room past its end, which the next tag never gets.
    static constexpr uint32_t TAG_CONTEXT_MAX = 96;

    xtextbox tb; // the working copy
    jot jots[MAX_JOTS];
    uint32_t jots_size;
    // The lines; lines[lines_size] is the line being filled while a layout is built.
    jot_line lines[MAX_LINES];
    uint32_t lines_size;
    alignas(8) uint8_t context_buffer[CONTEXT_BYTES + TAG_CONTEXT_MAX];
    uint32_t context_buffer_size;
    uint16_t dynamics[MAX_DYNAMICS];
    uint32_t dynamics_size;
    // What each dynamic jot showed when the layout was built (the hash of its inserted text).
    uint32_t dynamic_keys[MAX_DYNAMICS];

    // Unless force, nothing when `changed` is false; else copies the text object and builds.
    void refresh(const xtextbox& ctb, bool force);
    // Lays out the texts the text object has beyond the working copy's, after the existing
    // jots and below the existing lines.
    void refresh_end(const xtextbox& ctb);
    void clear();
    bool changed(const xtextbox& ctb);
    void calc(const xtextbox& ctb, unsigned long first_text);
    float yextent(float max_height, int& size, int first, int last) const;
    void render(const xtextbox& ctb, int first, int last);

    // Line closing steps of the build: false when no more lines may follow.
    bool fit_line(bool last);
    void merge_line(jot_line& line);
    void trim_line(jot_line& line);

  private:
    bool close_line(bool last);
    void measure_line(jot_line& line);
    void remove_jot(uint32_t index);
    bool full; // a fixed limit was reached: the build stops
    uint32_t dynamic_count;
};

// Puts the running arguments of the texture and model tags back to their defaults (at the
// start of every layout build).
void xTextResetTagArgs();

// How many layouts have been built since start-up (the cache's rebuilds among them).
uint32_t xTextLayoutBuilds();
