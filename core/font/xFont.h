// Bitmap fonts.
#pragma once

// Draws the top text of a gameplay frame.
void xFontPrintTopText();

namespace xfont {
void init();
}
