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

    // Height of the laid-out text, fraction of the screen.
    float yextent(bool cache) const;
    void render(bool cache) const;
};
