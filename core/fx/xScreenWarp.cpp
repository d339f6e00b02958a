#include "core/fx/xScreenWarp.h"

namespace xScreenWarp {
void pre_render() {}
} // namespace xScreenWarp
