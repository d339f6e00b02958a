// Bitmap fonts.
#pragma once

// Draws the top text of a gameplay frame.
void xFontPrintTopText();

namespace xfont {
void init();
}

// Does nothing yet. Once built: empties the cache of models drawn in text; at every scene load.
inline void xFontInitModelCache() {} // hook: until xFont
