#include "game/enemy/zNMEHazard.h"

#include "game/enemy/zNMEHazPlyrBang.h"

namespace {
zNMEHazard sPool[HAZ_POOL_SIZE];
int32_t (*sConfigure[HAZ_TYPE_COUNT])(zNMEHazard&) = {};

// The music-note hazards of the missile weapon.
bool noHandlerYet(int32_t t) {
    return t >= 52 && t <= 55;
}

float clamp01(float v) {
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}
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

void HAZ_RegisterConfigure(int32_t t, int32_t (*configure)(zNMEHazard&)) {
    if (t >= 0 && t < HAZ_TYPE_COUNT)
        sConfigure[t] = configure;
}

int32_t zNMEHazard::ConfigHelper(int32_t t) {
    type = t;
    int32_t ok = 1;
    if (t >= 0 && t < HAZ_TYPE_COUNT && sConfigure[t] != nullptr)
        ok = sConfigure[t](*this);
    else if (zNMEHazardType* handler = HAZ_TypeHandler(t))
        ok = handler->Configure(this);
    else if (noHandlerYet(t)) // hook: until the music-note hazards
        ok = 0;
    if (ok == 0)
        flags |= HAZ_FLAG_DISCARD;
    return ok;
}

void zNMEHazard::TypData_RotMatSet(const xMat3x3* m) {
    if (m != nullptr)
        rot = *m;
}

void zNMEHazard::OrientToDir(const xVec3* dir, int32_t) {
    if (dir == nullptr)
        return;
    if (!(dir->x * dir->x + dir->y * dir->y + dir->z * dir->z > 0.0f))
        return;
    // LookVec's at points away from the vector it is given.
    const xVec3 back = {-dir->x, -dir->y, -dir->z};
    xMat3x3LookVec(&rot, &back);
}

void zNMEHazard::PosSet(const xVec3* p) {
    if (p != nullptr)
        pos = *p;
}

void zNMEHazard::Reconfigure(int32_t t) {
    type = t;
}

void zNMEHazard::Start(const xVec3* p, float l) {
    if (p != nullptr)
        pos = *p;
    if (l > 0.0f)
        remaining = l;
    life = remaining;
    fraction = 0.0f;
    inFlight = true;
}

void zNMEHazard::Discard() {
    HAZNotify* listener = notify;
    notify = nullptr;
    if (listener != nullptr)
        listener->Notify(0, this);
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
            if (zNMEHazardType* handler = HAZ_TypeHandler(h.type)) {
                h.fraction = h.life > 0.0f ? clamp01(1.0f - h.remaining / h.life) : 0.0f;
                handler->Update(&h, dt);
            }
        if (!h.acquired) // the update gave the record back
            return;
        h.remaining = h.remaining - dt < -1.0f ? -1.0f : h.remaining - dt;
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
