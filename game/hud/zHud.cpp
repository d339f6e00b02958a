#include "game/hud/zHud.h"

namespace zHud {

hud_system& hud_system::instance() {
    static hud_system sInstance;
    return sInstance;
}

void hud_system::startup() {}
void hud_system::destroy() {}
void hud_system::update(float) {}
void hud_system::render() {}

} // namespace zHud
