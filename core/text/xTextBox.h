// Text boxes: tagged text laid out in a box on the screen.
#pragma once

#include "core/str/xString.h"

#include <cstdint>

struct iColor_tag {
    uint8_t r, g, b, a;
};

struct basic_rect {
    float x, y, w, h;
};

struct xtextbox {
    uint32_t font;
    float width;  // glyph width, fraction of the screen
    float height; // glyph height, fraction of the screen
    iColor_tag color;
    basic_rect bounds;
    const char* text;

    // Two localised characters joined by the marker 0x3FFF stay on one line (Japanese
    // text); set at start-up from the localisation.
    static bool japanese_word_breaking;

    struct jot;
    struct split_tag;
    struct tag_type;

    // What a jot does when laid out and drawn; each operation may be absent.
    struct callback {
        void (*render)(const jot&, const xtextbox&, float x, float y);
        void (*layout_update)(const jot&, xtextbox& laidOut, const xtextbox& caller);
        void (*render_update)(const jot&, xtextbox& drawn, const xtextbox& caller);
    };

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
    // Does nothing yet. Once built: adds tags to the tag table; the table comes with the text
    // layout.
    static void register_tags(const tag_type*, unsigned long) {} // hook: until xTextBox
    // Does nothing yet. Once built: forgets the cached text layouts.
    static void clear_layout_cache() {} // hook: until xTextBox

    // Height of the laid-out text, fraction of the screen.
    float yextent(bool cache) const;
    void render(bool cache) const;
};
