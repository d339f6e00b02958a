#include "game/enemy/zNMEHazard.h"

namespace {
zNMEHazard sPool[HAZ_POOL_SIZE];
int32_t (*sConfigure[HAZ_TYPE_COUNT])(zNMEHazard&) = {};

// The music-note hazards of the missile weapon.
bool noHandlerYet(int32_t t) {
    return t >= 52 && t <= 55;
}
} // namespace

void HAZ_RegisterConfigure(int32_t t, int32_t (*configure)(zNMEHazard&)) {
    if (t >= 0 && t < HAZ_TYPE_COUNT)
        sConfigure[t] = configure;
}

int32_t zNMEHazard::ConfigHelper(int32_t t) {
    type = t;
    if (t >= 0 && t < HAZ_TYPE_COUNT && sConfigure[t] != nullptr)
        return sConfigure[t](*this);
    if (noHandlerYet(t)) // hook: until the music-note hazards
        return 0;
    return 1;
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
    life = l;
    remaining = l;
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
