/*
 * The game's particle commands. Each update reads its record from cmd->tasset and walks the
 * group's linked list of particles, changing velocity or size, killing particles by setting life
 * to -1, or damaging the player. zParCmdInit binds each command type id to its record size and
 * update after xParCmdInit has run. The clip-volume table and the damage hook are shared state
 * other code may set.
 */
#include "game/fx/zParCmd.h"

#include "core/collision/xBound.h"
#include "core/collision/xCollide.h"
#include "core/collision/xQuickCull.h"
#include "core/math/xMath3.h"
#include "core/math/xRand.h"
#include "core/model/xModel.h"
#include "core/particle/xPar.h"
#include "core/particle/xParCmd.h"
#include "core/volume/xVolume.h"
#include "game/player/zEntPlayerDamage.h"
#include "game/zGlobals.h"

#include <cmath>
#include <cstring>

// Volumes whose particles the clip command kills. Only the first sClipVolumeTotal slots, capped at
// ZPARCMD_CLIP_VOLUME_MAX, are read.
xVolume* sClipVolume[ZPARCMD_CLIP_VOLUME_MAX] = {};
int32_t sClipVolumeTotal = 0;

// A pointer, so it can be replaced; by default it forwards to zEntPlayer_Damage.
int32_t (*zParCmdDamageHook)(xBase* source, uint32_t amount) = [](xBase* s, uint32_t a) {
    return zEntPlayer_Damage(s, a);
};

namespace {

template <typename T> const T* record(const xParCmd* cmd) {
    return reinterpret_cast<const T*>(cmd->tasset);
}

// The player's position, or null while there is no player model.
const xVec3* playerPos() {
    xEnt* ent = globals.player.ent;
    if (ent == nullptr || ent->model == nullptr || ent->model->Mat == nullptr)
        return nullptr;
    return &ent->model->Mat->pos;
}

// The distance from a squared one: a sum not above 0 stays as it is, and one so large that
// its inverse root falls to 0.00001 or below counts as 100000.
float softDistance(float sum) {
    // Example: a sum of 4 gives 2. From about 1e10 up the root reaches 100000, so the cap returns
    // 100000.
    if (sum <= 0.0f)
        return sum;
    const float root = std::sqrt(sum);
    if (1.0f / root <= 0.00001f)
        return 100000.0f;
    return root;
}

void kill(xPar* p) {
    // Life -1 is below the 0.1 the damage command needs, so a killed particle is never tested
    // there.
    p->life = -1.0f;
}

// Scratch shared by the damage command, cleared at the start of every update.
xCollis sDamageColl;
xBound sDamageBound;

} // namespace

void xParCmdJet_Update(xParCmd* cmd, xParGroup* group, float dt) {
    const xParCmdJetAsset* a = record<xParCmdJetAsset>(cmd);
    xVec3 centre;
    // centreSource 0 follows the player; without a player model the jet does nothing this frame.
    if (a->centreSource != 0) {
        centre = {a->centre[0], a->centre[1], a->centre[2]};
    } else {
        const xVec3* pp = playerPos();
        if (pp == nullptr)
            return;
        centre = *pp;
    }
    const float k0 = a->strength * dt;
    const float radiusSqr = a->radiusSqr, soften = a->soften;
    const xVec3 push = {a->push[0], a->push[1], a->push[2]};
    for (xPar* p = group->first; p != nullptr; p = p->next) {
        const xVec3 d = {centre.x - p->pos.x, centre.y - p->pos.y, centre.z - p->pos.z};
        const float q = d.x * d.x + d.y * d.y + d.z * d.z;
        if (!(q < radiusSqr))
            continue;
        // Example: strength 2 and dt 0.5 give k0 = 1. With q = 3 and soften 1 the distance is 2,
        // so k is 0.5, and push.x 4 changes vel.x by 2.
        const float k = k0 / softDistance(q + soften);
        // The horizontal push points away from the centre on each axis: d.x >= 0 (centre at +x or
        // level) gives -1. y is pushed by push.y with no sign.
        const float sx = d.x >= 0.0f ? -1.0f : 1.0f;
        const float sz = d.z >= 0.0f ? -1.0f : 1.0f;
        p->vel.x += sx * push.x * k;
        p->vel.y += push.y * k;
        p->vel.z += sz * push.z * k;
    }
}

void xParCmdPlayerCollision_Update(xParCmd*, xParGroup*, float) {}

void xParCmdCustom_Update(xParCmd* cmd, xParGroup* group, float dt) {
    const uint32_t mode = record<xParCmdCustomAsset>(cmd)->mode;
    switch (mode) {
    // Mode 0, within 4 units of the player: size = 1 / (40 * dt / dist * (sx + sz)). Example: dt
    // 0.02 and dist 2 give 0.4 * 2 = 0.8, so size becomes 1.25, or -1.25 when both signs are
    // negative.
    case 0: {
        const xVec3* pp = playerPos();
        if (pp == nullptr)
            return;
        for (xPar* p = group->first; p != nullptr; p = p->next) {
            const xVec3 d = {pp->x - p->pos.x, pp->y - p->pos.y, pp->z - p->pos.z};
            const float q = d.x * d.x + d.y * d.y + d.z * d.z;
            if (!(q < 16.0f))
                continue;
            const float dist = softDistance(q + 0.001f);
            const float sx = d.x >= 0.0f ? -1.0f : 1.0f;
            const float sz = d.z >= 0.0f ? -1.0f : 1.0f;
            // On one side of the player in x and on the other in z the signs cancel: the
            // size would become infinite, so it stays.
            if (sx + sz == 0.0f)
                continue;
            p->size = 1.0f / (10.0f * (4.0f * dt / dist) * (sx + sz));
        }
        break;
    }
    // Mode 2 stops every particle.
    case 2:
        for (xPar* p = group->first; p != nullptr; p = p->next)
            p->vel = {0.0f, 0.0f, 0.0f};
        break;
    // Mode 10: within about 1.41 units (squared distance under 2), size shrinks 4 per second down
    // to 0.1. Elsewhere it grows 0.01 per second up to 1.
    case 10: {
        const xVec3* pp = playerPos();
        if (pp == nullptr)
            return;
        for (xPar* p = group->first; p != nullptr; p = p->next) {
            const xVec3 d = {pp->x - p->pos.x, pp->y - p->pos.y, pp->z - p->pos.z};
            if (d.x * d.x + d.y * d.y + d.z * d.z < 2.0f) {
                p->size -= 4.0f * dt;
                if (p->size < 0.1f)
                    p->size = 0.1f;
            } else {
                p->size += 0.01f * dt;
                if (p->size > 1.0f)
                    p->size = 1.0f;
            }
        }
        break;
    }
    // Mode 11 damps velocity by 2% per call, whatever dt is. Unlisted modes do nothing.
    case 11:
        for (xPar* p = group->first; p != nullptr; p = p->next) {
            p->vel.x *= 0.98f;
            p->vel.y *= 0.98f;
            p->vel.z *= 0.98f;
        }
        break;
    default:
        break;
    }
}

void xParCmdKillDistance_Update(xParCmd* cmd, xParGroup* group, float) {
    const xParCmdKillDistanceAsset* a = record<xParCmdKillDistanceAsset>(cmd);
    const float limit = a->distSqr;
    const bool farther = a->killFarther != 0u;
    const xVec3& cam = globals.camera.mat.pos;
    for (xPar* p = group->first; p != nullptr; p = p->next) {
        const xVec3 d = {p->pos.x - cam.x, p->pos.y - cam.y, p->pos.z - cam.z};
        const float q = d.x * d.x + d.y * d.y + d.z * d.z;
        // A particle exactly at the limit survives in both modes.
        if (farther ? q > limit : q < limit)
            kill(p);
    }
}

void xParCmdApplyCamMat_Update(xParCmd* cmd, xParGroup* group, float dt) {
    const xParCmdApplyCamMatAsset* a = record<xParCmdApplyCamMatAsset>(cmd);
    const xMat4x3& m = globals.camera.mat;
    const xVec3* axes[3] = {&m.right, &m.up, &m.at};
    for (int i = 0; i < 3; i++) {
        const float acc = a->accel[i];
        // An axis with zero acceleration is skipped for every particle.
        if (acc == 0.0f)
            continue;
        const float k = acc * dt;
        for (xPar* p = group->first; p != nullptr; p = p->next) {
            p->vel.x += axes[i]->x * k;
            p->vel.y += axes[i]->y * k;
            p->vel.z += axes[i]->z * k;
        }
    }
}

void xParCmdClipVolumes_Update(xParCmd*, xParGroup* group, float) {
    if (sClipVolumeTotal <= 0)
        return;
    xBound bounds[ZPARCMD_CLIP_VOLUME_MAX];
    int32_t n = 0;
    // Bounds are gathered once per call, and null slots are left out.
    for (int32_t i = 0; i < sClipVolumeTotal && i < ZPARCMD_CLIP_VOLUME_MAX; i++)
        if (sClipVolume[i] != nullptr)
            bounds[n++] = sClipVolume[i]->GetBound();
    for (xPar* p = group->first; p != nullptr; p = p->next) {
        for (int32_t i = 0; i < n; i++) {
            xCollis c = {};
            xVecHitsBound(&p->pos, &bounds[i], &c);
            // Bit 1 of the flags marks a hit, and a particle dies on its first hit.
            if (c.flags & 1u) {
                kill(p);
                break;
            }
        }
    }
}

void xParCmdAnimalMagentism_Update(xParCmd* cmd, xParGroup* group, float dt) {
    const xVec3* pp = playerPos();
    if (pp == nullptr)
        return;
    // Negative strength times dt, applied along the direction from the target to the particle. For
    // a positive strength this pulls towards a point one unit above the player.
    const float pull = -record<xParCmdAnimalMagnetismAsset>(cmd)->strength.get() * dt;
    const xVec3 target = {pp->x, pp->y + 1.0f, pp->z};
    for (xPar* p = group->first; p != nullptr; p = p->next) {
        const xVec3 v = {p->pos.x - target.x, p->pos.y - target.y, p->pos.z - target.z};
        xVec3 dir;
        const float len = xVec3Normalize(&dir, &v);
        p->vel.x += dir.x * pull;
        p->vel.y += dir.y * pull;
        p->vel.z += dir.z * pull;
        // Within 0.25 the particle dies. Within 2, its velocity is scaled by len * 0.49, e.g. 0.49
        // at 1 and almost 0.98 near 2.
        if (len < 0.25f) {
            kill(p);
        } else if (len < 2.0f) {
            const float f = len * 0.49f;
            p->vel.x *= f;
            p->vel.y *= f;
            p->vel.z *= f;
        }
    }
}

// Registered as the load check for type 28, so records with a stride below 1 are refused.
bool zParCmdDamagePlayerCheck(const uint8_t* record) {
    return reinterpret_cast<const xParCmdDamagePlayerAsset*>(record)->stride.get() >= 1;
}

void xParCmdDamagePlayer_Update(xParCmd* cmd, xParGroup* group, float) {
    // The load refuses a stride below 1 (it would test one particle over and over); a record
    // handed in by other means still tests none.
    const int32_t stride = record<xParCmdDamagePlayerAsset>(cmd)->stride;
    xEnt* player = globals.player.ent;
    if (stride < 1 || player == nullptr)
        return;
    xPar* p = group->first;
    // The effects' own generator: particle commands leave gameplay's sequence alone.
    const int32_t start = (xrand_RandomInt32() & 1u) ? 9 : 10;
    for (int32_t i = 0; i < start && p != nullptr; i++)
        p = p->next;
    std::memset(&sDamageColl, 0, sizeof(sDamageColl));
    std::memset(&sDamageBound, 0, sizeof(sDamageBound));
    sDamageBound.type = XBOUND_TYPE_SPHERE;
    while (p != nullptr) {
        if (p->life > 0.1f) {
            sDamageColl.flags = 0;
            // Sizes up to 1 test the particle's point. Larger ones become a sphere of half the
            // size in radius, with its quick-cull data refreshed before the bound test.
            if (p->size <= 1.0f) {
                xVecHitsBound(&p->pos, &player->bound, &sDamageColl);
            } else {
                sDamageBound.sph.center = p->pos;
                sDamageBound.sph.r = 0.5f * p->size;
                xQuickCullForBound(&xqc_def_ctrl, &sDamageBound.qcd, &sDamageBound);
                xBoundHitsBound(&sDamageBound, &player->bound, &sDamageColl);
            }
            // The hook is called once per hit with amount 1, so several hits in one update call it
            // several times.
            if (sDamageColl.flags & 1u)
                zParCmdDamageHook(nullptr, 1);
        }
        for (int32_t i = 0; i < stride && p != nullptr; i++)
            p = p->next;
    }
}

// Types 14 and 26 are registered with fixed record sizes; type 28 also gets the stride check.
void zParCmdInit() {
    xParCmdInit();
    xParCmdRegister(4, sizeof(xParCmdJetAsset), xParCmdJet_Update);
    xParCmdRegister(14, 16, xParCmdPlayerCollision_Update);
    xParCmdRegister(16, sizeof(xParCmdCustomAsset), xParCmdCustom_Update);
    xParCmdRegister(26, 12, xParCmdClipVolumes_Update);
    xParCmdRegister(27, sizeof(xParCmdAnimalMagnetismAsset), xParCmdAnimalMagentism_Update);
    xParCmdRegister(28, sizeof(xParCmdDamagePlayerAsset), xParCmdDamagePlayer_Update);
    xParCmdRegisterCheck(28, zParCmdDamagePlayerCheck);
    xParCmdRegister(22, sizeof(xParCmdApplyCamMatAsset), xParCmdApplyCamMat_Update);
    xParCmdRegister(17, sizeof(xParCmdKillDistanceAsset), xParCmdKillDistance_Update);
}
