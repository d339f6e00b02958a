/*
 * Sound-effect objects play one sound group when scene events ask for it. Creation resolves the
 * group through a per-scene cache keyed by asset address. The event callback handles reset, stop,
 * play and a random play. Environmental groups are only marked as requested on play; the per-frame
 * update starts the single most important requested one in range and stops the one before it. The
 * same update sends event 191 for objects whose sound has ended. The cache and the managed object
 * are cleared at power-on and at scene exit.
 */
#include "core/snd/xSoundFX.h"

#include "core/base/xBaseKind.h"
#include "core/entity/xEnt.h"
#include "core/event/xEvent.h"
#include "core/logic/xLogic.h"
#include "core/math/xRand.h"
#include "core/model/xModel.h"
#include "host/os/hostOS.h"

namespace {

// The groups resolved this scene, by asset.
struct resolvedGroup {
    const void* asset;
    iSndGroupHandle group;
};
constexpr int RESOLVED_GROUPS = 512;
// Once all 512 slots are taken, groups are still looked up but no longer cached.
resolvedGroup sResolved[RESOLVED_GROUPS];
int sResolvedCount = 0;
// The environmental object whose sound the update last started; at most one plays at a time.
xSoundFX* s_managedEnvSoundFX = nullptr;
bool (*sFreeStream)(bool) = nullptr;

void forget() {
    sResolvedCount = 0;
    s_managedEnvSoundFX = nullptr;
}
// Runs the registration during static initialisation; the stored value only exists to make that
// call happen.
const bool sPowerOnHooked = hostAddPowerOnHook(forget);

// A linear search by asset address. A null group is never cached, so an asset whose group is
// missing asks the manager again on every call.
iSndGroupHandle groupOf(const xSoundFXAsset* asset) {
    for (int i = 0; i < sResolvedCount; i++)
        if (sResolved[i].asset == asset)
            return sResolved[i].group;
    iSndGroupHandle g = xSndMgrGetSoundGroup(asset->groupId);
    if (g != nullptr && sResolvedCount < RESOLVED_GROUPS)
        sResolved[sResolvedCount++] = {asset, g};
    return g;
}

bool environmental(const xSoundFX& s) {
    const xSndGroupHeader* head = xSndMgrGroupHeader(s.group);
    return head != nullptr && (head->flags & XSND_GROUP_ENV_STREAM) != 0;
}

// Called only on objects that environmental() accepted, so the header exists. Example: priority
// 200 and category 3 give 203; 250 and 5 cap at 255.
uint32_t importance(const xSoundFX& s) {
    const xSndGroupHeader* head = xSndMgrGroupHeader(s.group);
    const uint32_t v = uint32_t(head->priority) + head->category;
    return v < 255 ? v : 255;
}

void stopSound(xSoundFX& s) {
    if (s.handle != -1)
        xSndMgrStop(s.handle);
    s.handle = -1;
}

// Any earlier sound of the object is stopped first, so an object holds at most one handle.
void startSound(xSoundFX& s) {
    stopSound(s);
    if (s.asset == nullptr)
        return;
    if (s.flags & XSOUNDFX_ATTACH) {
        xBase* on = xLogicFindObject(s.asset->attachId);
        // An attach target that is missing or not an entity leaves the object silent, with its
        // handle at -1.
        if (on == nullptr || !xBaseIsEntity(on))
            return;
        xEnt* ent = xEntFromBase(on);
        const xVec3* pos =
            ent->model != nullptr && ent->model->Mat != nullptr ? &ent->model->Mat->pos : nullptr;
        s.handle = xSndMgrPlay(s.group, XSND_PLAY_FOLLOW, pos, nullptr, ent, nullptr, nullptr);
        return;
    }
    if (s.base.id == XSOUNDFX_UNPLACED_ID) {
        s.handle = xSndMgrPlay(s.group, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
        return;
    }
    // The asset's big-endian coordinates are converted into a local vector.
    const xVec3 pos = {s.asset->pos[0], s.asset->pos[1], s.asset->pos[2]};
    // The manager copies the place at the start; the object does not move.
    s.handle = xSndMgrPlay(s.group, 0, &pos, nullptr, nullptr, nullptr, nullptr);
}

void play(xSoundFX& s, const float* param) {
    // Set even for environmental groups, whose start is then left to the per-frame update.
    s.flags |= XSOUNDFX_REQUESTED;
    if (environmental(s))
        return;
    // Only a first parameter of exactly 1.0 calls the free-stream function, with true.
    if (param != nullptr && param[0] == 1.0f && sFreeStream != nullptr)
        sFreeStream(true);
    startSound(s);
}

} // namespace

void xSoundFXSetFreeStreamFunc(bool (*fn)(bool)) {
    sFreeStream = fn;
}

void xSoundFXInit(xSoundFX* sfx, xAssetView view) {
    xBaseAsset* base = view.at<xBaseAsset>(0);
    xBaseInit(&sfx->base, base);
    sfx->base.eventFunc = xSoundFXEventCB;
    sfx->asset = view.at<xSoundFXAsset>(0);
    sfx->group = nullptr;
    sfx->flags = 0;
    sfx->handle = -1;
    sfx->range2 = 0.0f;
    if (sfx->asset == nullptr) {
        sfx->base.linkCount = 0;
        sfx->base.link = nullptr;
        return;
    }
    // Links start right after the 32-byte record.
    xBaseSetLinks(&sfx->base, view, sizeof(xSoundFXAsset));
    sfx->group = groupOf(sfx->asset);
    // Of the asset's flags only the attach bit is kept; the run-time bits start cleared.
    sfx->flags = sfx->asset->flags & XSOUNDFX_ATTACH;
    for (uint32_t i = 0; sfx->base.link != nullptr && i < sfx->base.linkCount; i++)
        if (sfx->base.link[i].srcEvent == XSOUNDFX_EVENT_DONE)
            sfx->flags |= XSOUNDFX_HAS_DONE_LINK;
    if (const xSndGroupHeader* head = xSndMgrGroupHeader(sfx->group))
        sfx->range2 = float(head->priority) * float(head->priority);
}

int32_t xSoundFXEventCB(xBase*, xBase* to, uint32_t event, const float* param, xParamWidget,
                        uint32_t) {
    // Events for objects of another kind are ignored; the callback returns 1 in every case.
    if (to == nullptr || to->kind != &xSoundFXKind)
        return 1;
    xSoundFX& s = *reinterpret_cast<xSoundFX*>(to);
    switch (event) {
    case XEVENT_RESET:
        if (s.asset != nullptr)
            xBaseReset(&s.base, reinterpret_cast<const xBaseAsset*>(s.asset));
        break;
    case XEVENT_STOP:
        // With no handle, a stop leaves the requested bit set. An environmental sound is not
        // stopped here: clearing its bit makes the next update drop it.
        if (s.handle != -1) {
            s.flags &= ~uint32_t(XSOUNDFX_REQUESTED);
            if (!environmental(s))
                stopSound(s);
        }
        break;
    case XSOUNDFX_EVENT_PLAY:
        play(s, param);
        break;
    case XSOUNDFX_EVENT_PLAY_MAYBE: {
        // Sent without parameters, the chance of silence reads as 0.
        const uint32_t r = ((xrand_GenRandInt32() & 0xFFFF) * 100) >> 16;
        const float silence = param != nullptr ? param[0] : 0.0f;
        if (float(r) >= silence)
            play(s, param);
        break;
    }
    default:
        break;
    }
    return 1;
}

xSoundFX* xSoundFXGet(xSoundFX* objects, int32_t count, uint32_t id) {
    for (int32_t i = 0; objects != nullptr && i < count; i++)
        if (objects[i].base.id == id)
            return &objects[i];
    return nullptr;
}

void xSoundFXUpdateEnvironmentalStreamSounds(xSoundFX* objects, int32_t count) {
    if (objects == nullptr)
        return;
    for (int32_t i = 0; i < count; i++) {
        xSoundFX& s = objects[i];
        if ((s.flags & XSOUNDFX_HAS_DONE_LINK) != 0 && s.handle != -1 &&
            !xSndMgrIsPlaying(s.handle)) {
            s.handle = -1;
            s.flags &= ~uint32_t(XSOUNDFX_REQUESTED);
            xLogicSendEvent(&s.base, &s.base, XSOUNDFX_EVENT_DONE);
        }
    }
    xSoundFX* best = nullptr;
    float bestD2 = 0.0f;
    for (int32_t i = 0; i < count; i++) {
        xSoundFX& s = objects[i];
        if (s.asset == nullptr || !environmental(s) || (s.flags & XSOUNDFX_REQUESTED) == 0)
            continue;
        const xVec3 at = {s.asset->pos[0], s.asset->pos[1], s.asset->pos[2]};
        xVec3 p;
        // The position is pulled the same way the manager pulls it for the listener mode, so range
        // matches what is heard.
        xSndMgrProcessSoundPosition(&p, &at);
        const xVec3 d = {p.x - gSnd.listenerPos.x, p.y - gSnd.listenerPos.y,
                         p.z - gSnd.listenerPos.z};
        const float d2 = d.x * d.x + d.y * d.y + d.z * d.z;
        // Written as a negation so that a NaN distance is also skipped.
        if (!(d2 <= s.range2))
            continue;
        if (best == nullptr || importance(s) > importance(*best) ||
            (importance(s) == importance(*best) && d2 < bestD2)) {
            best = &s;
            bestD2 = d2;
        }
    }
    // When the choice is unchanged, the sound already playing goes on uninterrupted.
    if (best == s_managedEnvSoundFX)
        return;
    if (s_managedEnvSoundFX != nullptr)
        stopSound(*s_managedEnvSoundFX);
    s_managedEnvSoundFX = best;
    if (best != nullptr)
        startSound(*best);
}

void xSoundFXSceneExit() {
    // Sounds are not stopped here.
    forget();
}

const xBaseKind xSoundFXKind = {
    .name = "SoundFX",
    .baseType = 75,
    .size = sizeof(xSoundFX),
    .assetSize = sizeof(xSoundFXAsset),
    .init = xKindInit<xSoundFXInit>,
};
