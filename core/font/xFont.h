// Bitmap fonts.
#pragma once

namespace xfont {
void init();
}
