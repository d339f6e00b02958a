// Fire and flames.
#pragma once

namespace zFire {
void pre_render();
}
