#include "game/hud/zHud.h"

namespace zHud {

hud_system& hud_system::instance() {
    static hud_system sInstance;
    return sInstance;
}

void hud_system::startup() {}
void hud_system::destroy() {
    elementCount = 0;
}

void hud_system::add(hud_element* element) {
    if (element != nullptr && elementCount < MAX_ELEMENTS)
        elements[elementCount++] = element;
}
void hud_system::update(float) {}
void hud_system::render() {}

} // namespace zHud
