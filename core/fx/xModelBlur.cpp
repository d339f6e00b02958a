#include "core/fx/xModelBlur.h"

namespace xModelBlur {
void update_all(float) {}
} // namespace xModelBlur
