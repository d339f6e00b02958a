// Motion blur of models.
#pragma once

namespace xModelBlur {
void update_all(float dt);
}
