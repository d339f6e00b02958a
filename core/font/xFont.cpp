#include "core/font/xFont.h"

void xFontPrintTopText() {}

namespace xfont {
void init() {}
} // namespace xfont
