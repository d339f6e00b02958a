#include "game/enemy/zNMEHazard.h"

#include "game/enemy/zNMEHazPlyrBang.h"

namespace {
zNMEHazard sPool[HAZ_POOL_SIZE];
} // namespace

zNMEHazardType* HAZ_TypeHandler(int32_t type) {
    static PlyrBang::HAZPlyrBang plyrbang;
    switch (type) {
    case HAZ_TYPE_GAUNTLET:
        return &plyrbang;
    default:
        return nullptr;
    }
}

int32_t zNMEHazard::ConfigHelper(int32_t t) {
    type = t;
    zNMEHazardType* handler = HAZ_TypeHandler(t);
    if (handler == nullptr)
        return 1;
    const int32_t ok = handler->Configure(this);
    if (ok == 0)
        flags |= HAZ_FLAG_DISCARD;
    return ok;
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

void zMODHazard_Timestep(float dt) {
    // Types in order, records in pool order within a type: a record's type is data, so one
    // outside 0..71 is never updated but still counts down and can be discarded.
    auto step = [dt](zNMEHazard& h) {
        if ((h.flags & HAZ_FLAG_DISCARD) != 0) {
            h.Discard();
            return;
        }
        if (!h.inFlight)
            return;
        if ((h.flags & HAZ_FLAG_UPDATE) != 0)
            if (zNMEHazardType* handler = HAZ_TypeHandler(h.type))
                handler->Update(&h, dt);
        if (!h.acquired) // the update gave the record back
            return;
        h.life = h.life - dt < -1.0f ? -1.0f : h.life - dt;
        if ((h.flags & HAZ_FLAG_DISCARD) != 0)
            h.Discard();
    };
    for (int32_t t = 0; t < HAZ_TYPE_COUNT; t++)
        for (zNMEHazard& h : sPool)
            if (h.acquired && h.type == t)
                step(h);
    for (zNMEHazard& h : sPool)
        if (h.acquired && (h.type < 0 || h.type >= HAZ_TYPE_COUNT))
            step(h);
}
