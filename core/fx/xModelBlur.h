// Motion blur of models.
#pragma once

namespace xModelBlur {
void update_all(float dt);
inline void reset_all() {}
inline void scene_enter() {}
inline void render_all() {}
} // namespace xModelBlur
