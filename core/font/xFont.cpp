#include "core/font/xFont.h"

namespace xfont {
void init() {}
} // namespace xfont
