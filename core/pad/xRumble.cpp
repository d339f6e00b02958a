#include "core/pad/xRumble.h"

namespace xRumble {

Manager& Manager::Get() {
    static Manager sManager;
    return sManager;
}
void Manager::Reset() {}
void Manager::StopRumbling() {}
void Manager::Update(_tagxPad*, const xVec3&, float, bool) {}

} // namespace xRumble
