#include "game/enemy/zNMEHazard.h"

namespace {
zNMEHazard sPool[HAZ_POOL_SIZE];
} // namespace

int32_t zNMEHazard::ConfigHelper(int32_t t) {
    type = t;
    return 1;
}

void zNMEHazard::Reconfigure(int32_t t) {
    type = t;
}

void zNMEHazard::Start(const xVec3* p, float l) {
    if (p != nullptr)
        pos = *p;
    life = l;
    inFlight = true;
}

void zNMEHazard::Discard() {
    *this = zNMEHazard{};
}

zNMEHazard* HAZ_Acquire() {
    for (zNMEHazard& h : sPool) {
        if (!h.acquired) {
            h = zNMEHazard{};
            h.acquired = true;
            return &h;
        }
    }
    return nullptr;
}

void HAZ_Iterate(bool (*cb)(zNMEHazard&, void*), void* data, uint32_t flags) {
    if (cb == nullptr)
        return;
    for (zNMEHazard& h : sPool)
        if (h.acquired && h.inFlight && (h.flags & flags) == flags && !cb(h, data))
            return;
}

void HAZ_Reset() {
    for (zNMEHazard& h : sPool)
        h = zNMEHazard{};
}
