// Screen warps.
#pragma once

namespace xScreenWarp {
void pre_render();
}
