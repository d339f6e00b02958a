// Motion blur of models.
#pragma once

namespace xModelBlur {
void update_all(float dt);
inline void render_all() {}
} // namespace xModelBlur
