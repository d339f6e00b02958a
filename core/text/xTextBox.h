// Text boxes: tagged text laid out in a box on the screen.
#pragma once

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

    // A laid-out piece of text, and a tag split into its parts; they come with the text
    // layout.
    struct jot;
    struct split_tag;
    // A text tag: its name and the callbacks that parse it, reset it and draw it.
    struct tag_type {
        const char* name;
        uint32_t nameLength;
        void (*parse_tag)(jot&, const xtextbox&, const xtextbox&, const split_tag&);
        void (*reset_tag)(jot&, const xtextbox&, const xtextbox&, const split_tag&);
        void* (*render_tag)(jot&, const xtextbox&, float, float, void*);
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
