// Motion blur of models.
#pragma once

namespace xModelBlur {
void update_all(float dt);
inline void reset_all() {}   // hook: until xModelBlur
inline void scene_enter() {} // hook: until xModelBlur
inline void scene_exit() {}  // hook: until xModelBlur
inline void render_all() {}  // hook: until xModelBlur
} // namespace xModelBlur
