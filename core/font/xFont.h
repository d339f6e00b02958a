// Bitmap fonts.
#pragma once

namespace xfont {
void init();
}

// Empties the cache of models drawn in text; at every scene load.
inline void xFontInitModelCache() {}
