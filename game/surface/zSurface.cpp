/*
 * Builds the game's properties for the scene's SURF assets and answers surface queries for
 * collision and drawing. zSurfaceInit sizes the core surface table to the SURF asset count and
 * binds each surface to its asset. When the props array was allocated, it also gives each surface
 * a zSurfaceProps row, reached through moprops. The accessors read that asset and fall back to
 * fixed values for a surface without props. Mapper assets registered later map material indices to
 * surface ids; each frame zSurfaceUpdate animates UV layers and flip-book textures, events switch
 * them on and off, and zSurfacePipe packs the results into an xEntSurfacePipe.
 */
#include "game/surface/zSurface.h"

#include "core/base/xBaseKind.h"
#include "core/collision/xCollide.h"
#include "core/entity/xEnt.h"
#include "core/group/xGroup.h"
#include "core/math/xRand.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "core/pack/xPkrSvc.h"
#include "core/pack/xST.h"
#include "core/save/xSerial.h"
#include "core/scene/xScene.h"
#include "core/surface/xSurface.h"
#include "core/util/xAssetView.h"
#include "core/util/xUtil.h"
#include "game/zGame.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t ASSET_SURF = xFourCC('S', 'U', 'R', 'F');
constexpr uint32_t ASSET_RWTX = xFourCC('R', 'W', 'T', 'X');
constexpr float DEG_TO_RAD = 3.14159265f / 180.0f;

// A "MAPR" asset: id, entry count, then the entries.
struct zMapperEntry {
    // be<> reads the asset's big-endian bytes.
    be<uint32_t> surfaceID;
    be<uint32_t> materialIndex;
};
// Must match the asset's 8-byte entry stride, so that array<> lines up with the entries.
static_assert(sizeof(zMapperEntry) == 8);

struct zMapper {
    // Points into the asset's own data rather than a copy.
    const zMapperEntry* entries;
    uint32_t count;
};

// Registrations beyond ZSURFACE_MAX_MAPPERS are ignored.
zMapper sMapper[ZSURFACE_MAX_MAPPERS];
int32_t sMapperCount = 0;

// Indexed like the surfaces: row i belongs to the surface at index i.
zSurfaceProps* sProps = nullptr;
xSurface* sDefault = nullptr;
xSurface sBuiltInDefault;

// A surface with friction 1.0 and no props, so every accessor gives its fallback value for it.
void initBuiltInDefault() {
    sBuiltInDefault = xSurface{};
    sBuiltInDefault.base.baseType = XSURFACE_BASE_TYPE;
    sBuiltInDefault.friction = 1.0f;
    sBuiltInDefault.off = 0;
    sBuiltInDefault.moprops = nullptr;
    sDefault = &sBuiltInDefault;
}

const zSurfAssetBase* assetOf(const xSurface* surf) {
    const zSurfaceProps* p = zSurfaceGetProps(surf);
    return p ? p->asset : nullptr;
}

xSurface* surfaceByID(uint32_t id) {
    return xSurfaceGetByID(id);
}

void loadLayer(zSurfaceLayer& l, const zSurfLayerAsset& a) {
    // Reset first, so pulse_time and any field the asset lacks start at 0.
    l = zSurfaceLayer{};
    l.mode = a.mode;
    l.rot = a.rot;
    l.rot_spd = a.rot_spd;
    for (int k = 0; k < 3; k++) {
        l.trans[k] = a.trans[k];
        l.trans_spd[k] = a.trans_spd[k];
        l.scale[k] = a.scale[k];
        l.scale_spd[k] = a.scale_spd[k];
        l.min[k] = a.min[k];
        l.max[k] = a.max[k];
        l.freq[k] = a.freq[k];
    }
}

// Brings x into [0, range) by whole steps: -0.25 with range 1 gives 0.75. The loops run once per
// range that x lies outside it.
float wrap(float x, float range) {
    while (x < 0.0f)
        x += range;
    while (x >= range)
        x -= range;
    return x;
}

void pulse(zSurfaceLayer& l, int k, float dt) {
    const float f = l.freq[k];
    // A frequency of 0 holds the offset at min.
    if (f == 0.0f) {
        l.trans[k] = l.min[k];
        return;
    }
    l.pulse_time[k] += dt;
    // x counts half periods. sin(pi/2 * (x - even)) rises from 0 at x = 0 to 1 at x = 1 and falls
    // back towards 0 near x = 2. With f = 2 and pulse_time 0.25, x = 0.5 and the offset is min +
    // 0.707 * (max - min). Past two half periods, one full period 2/f is taken off pulse_time.
    const float x = l.pulse_time[k] * f;
    const int n = static_cast<int>(x);
    if (n > 1)
        l.pulse_time[k] -= 2.0f / f;
    const int even = n & ~1;
    l.trans[k] =
        l.min[k] + (l.max[k] - l.min[k]) * std::sin(1.5707964f * (x - static_cast<float>(even)));
}

void animateLayer(zSurfaceLayer& l, float dt) {
    // Mode 0 scrolls: the angle wraps at 360, and only the first two axes wrap (offsets into [0,
    // 1), scales into [0, 8)). Mode 1 follows the global frame count and ignores dt. Mode 2 pulses
    // both offsets with the scale fixed at 1. Any other mode leaves the layer unchanged.
    switch (l.mode) {
    case 0:
        l.rot = wrap(l.rot + l.rot_spd * dt, 360.0f);
        for (int k = 0; k < 3; k++) {
            l.trans[k] += l.trans_spd[k] * dt;
            l.scale[k] += l.scale_spd[k] * dt;
        }
        for (int k = 0; k < 2; k++) {
            l.trans[k] = wrap(l.trans[k], 1.0f);
            l.scale[k] = wrap(l.scale[k], 8.0f);
        }
        break;
    case 1: {
        const float s = std::sin(2.0f * static_cast<float>(gFrameCount) * (1.0f / 60.0f));
        l.trans[0] = l.trans[1] = l.scale[0] = l.scale[1] = s;
        break;
    }
    case 2:
        pulse(l, 0, dt);
        pulse(l, 1, dt);
        l.scale[0] = l.scale[1] = 1.0f;
        break;
    default:
        break;
    }
}

// A group object of the current scene with that id, or null.
xGroup* groupByID(uint32_t id) {
    if (id == 0 || g_xSceneCur == nullptr)
        return nullptr;
    xBase* b = xSceneResolvID(g_xSceneCur, id);
    // The kind is checked before the cast, so another kind of object with this id gives null.
    if (b == nullptr || b->kind != &xGroupKind)
        return nullptr;
    return reinterpret_cast<xGroup*>(b);
}

void animateFlipBook(zSurfaceFlipBook& fb, float dt) {
    // The group is looked up by id and cached, and then looked up again while it is still missing.
    if (fb.group == nullptr)
        fb.group = groupByID(fb.group_idx);
    if (fb.group == nullptr)
        return;
    const uint32_t count = xGroupGetCount(fb.group);
    if (count == 0)
        return;
    // Whole steps are taken and the fraction kept: speed 12 with dt 0.1 gives time 1.2, one step,
    // and 0.2 left over.
    fb.time += fb.speed * dt;
    if (fb.time < 1.0f)
        return;
    const float whole = std::floor(fb.time);
    const uint32_t steps = static_cast<uint32_t>(whole);
    switch (fb.mode) {
    case 0:
        fb.frame += steps;
        break;
    case 1:
        // Going back from frame 0 wraps the unsigned frame past count, and the check below then
        // sets it to 0. Going forward past the end also gives 0: with count 4, frame 3 plus 2
        // steps is 0.
        fb.frame -= steps;
        break;
    case 2:
        // A 16-bit random value scaled by count, then shifted down by 16, gives a frame from 0 to
        // count-1.
        fb.frame = static_cast<uint32_t>(
            (static_cast<uint64_t>(count) * (xrand_GenRandInt32() & 0xFFFF)) >> 16);
        break;
    default:
        break;
    }
    fb.time -= whole;
    if (fb.frame >= count)
        fb.frame = 0;
}

RwTexture* textureOf(uint32_t id) {
    if (id == 0)
        return nullptr;
    PKRAssetTOCInfo info{};
    // Only an asset whose type is RWTX is returned as a texture; any other id gives null.
    if (!xSTGetAssetInfo(id, &info) || info.typeref == nullptr ||
        info.typeref->typetag != ASSET_RWTX)
        return nullptr;
    return static_cast<RwTexture*>(xSTFindAsset(id, nullptr));
}

} // namespace

void zSurfaceInit() {
    sMapperCount = 0;
    sProps = nullptr;
    sDefault = nullptr;
    // Clamped to the uint16 range that xSurfaceInit takes.
    const int count = std::clamp(xSTAssetCountByType(ASSET_SURF), 0, 0xFFFF);
    xSurfaceInit(static_cast<uint16_t>(count));
    // Props are allocated only when the core table holds exactly count surfaces; otherwise every
    // surface stays without props and the accessors give their fallbacks.
    if (count > 0 && xSurfaceGetNumSurfaces() == count) {
        sProps = static_cast<zSurfaceProps*>(
            xMemAlloc(gActiveHeap, sizeof(zSurfaceProps) * static_cast<uint32_t>(count), 0));
        if (sProps != nullptr)
            std::memset(sProps, 0, sizeof(zSurfaceProps) * static_cast<uint32_t>(count));
    }
    for (int i = 0; i < count; i++) {
        xSurface* surf = xSurfaceGetByIdx(static_cast<uint16_t>(i));
        uint32_t size = 0;
        void* data = xSTFindAssetByType(ASSET_SURF, i, &size);
        // at<> gives null when the asset is too small for the requested type.
        const xAssetView view(data, size);
        const xBaseAsset* header = view.at<xBaseAsset>(0);
        if (surf == nullptr || header == nullptr)
            continue;
        xBaseInit(&surf->base, header);
        surf->friction = 1.0f;
        surf->off = 0;
        surf->moprops = nullptr;
        // Routes this surface's events to zSurfaceEventCB.
        surf->base.eventFunc = zSurfaceEventCB;
        if (header->id == ZSURFACE_DEFAULT_ID)
            sDefault = surf;
        const zSurfAssetBase* a = view.at<zSurfAssetBase>(0);
        // An asset too short for zSurfAssetBase, or no props array, leaves the surface bare, with
        // no links.
        if (a == nullptr || sProps == nullptr) {
            surf->base.linkCount = 0;
            surf->base.link = nullptr;
            continue;
        }
        // The links follow the zSurfAssetBase part of the asset.
        xBaseSetLinks(&surf->base, view, sizeof(zSurfAssetBase));
        zSurfaceProps& p = sProps[i];
        surf->moprops = &p;
        surf->friction = a->friction;
        surf->off = a->on == 0;
        p.asset = a;
        p.texanim_flags = a->texanim_flags;
        for (int k = 0; k < 2; k++) {
            p.texanim[k] = zSurfaceFlipBook{};
            p.texanim[k].mode = a->texanim[k].mode;
            p.texanim[k].group_idx = a->texanim[k].group;
            p.texanim[k].speed = a->texanim[k].speed;
            loadLayer(p.uvfx[k], a->uvfx[k]);
        }
        p.uvfx_flags = a->uvfx_flags;
    }
    // Without a surface having ZSURFACE_DEFAULT_ID, the built-in default is used.
    if (sDefault == nullptr)
        initBuiltInDefault();
}

void zSurfaceExit() {
    // zSurfaceGetDefault after this rebuilds the built-in default.
    sMapperCount = 0;
    sProps = nullptr;
    sDefault = nullptr;
    xSurfaceExit();
}

void zSurfaceRegisterMapper(uint32_t id) {
    if (sMapperCount >= ZSURFACE_MAX_MAPPERS || id == 0)
        return;
    uint32_t size = 0;
    void* data = xSTFindAsset(id, &size);
    const xAssetView view(data, size);
    // The layout is a count at byte 4 and the entries from byte 8; an asset too short for the
    // count is skipped.
    if (view.at<be<uint32_t>>(4) == nullptr)
        return;
    const uint32_t n = *view.at<be<uint32_t>>(4);
    // array<> gives null when n entries do not fit in the asset.
    const zMapperEntry* entries = n ? view.array<zMapperEntry>(8, n) : nullptr;
    if (n != 0 && entries == nullptr)
        return; // more entries than the asset holds
    sMapper[sMapperCount++] = {entries, n};
}

xSurface* zSurfaceGetSurface(uint32_t materialIndex) {
    // Mappers are searched in registration order; an entry whose surface id resolves to nothing is
    // skipped, and no match gives the default.
    for (int32_t m = 0; m < sMapperCount; m++) {
        for (uint32_t e = 0; e < sMapper[m].count; e++) {
            const zMapperEntry& entry = sMapper[m].entries[e];
            if (entry.materialIndex != materialIndex)
                continue;
            if (xSurface* s = surfaceByID(entry.surfaceID))
                return s;
        }
    }
    return zSurfaceGetDefault();
}

xSurface* zSurfaceGetSurface(const xCollis* coll) {
    if (coll == nullptr || !(coll->flags & XCOLLIS_HIT))
        return zSurfaceGetDefault();
    // A hit on an object uses the surface of its model, else the default; without an object, oid
    // is looked up as a material index.
    if (coll->optr != nullptr) {
        if (coll->mptr != nullptr && coll->mptr->Surface != nullptr)
            return coll->mptr->Surface;
        return zSurfaceGetDefault();
    }
    return zSurfaceGetSurface(coll->oid);
}

xSurface* zSurfaceGetDefault() {
    if (sDefault == nullptr)
        initBuiltInDefault();
    return sDefault;
}

zSurfaceProps* zSurfaceGetProps(const xSurface* surf) {
    return surf ? static_cast<zSurfaceProps*>(surf->moprops) : nullptr;
}

float zSurfaceGetFriction(const xSurface* surf) {
    // surf must not be null; the slickness and damping functions read it the same way.
    return surf->friction;
}

int32_t zSurfaceGetSlickness(const xSurface* surf) {
    // 1/friction truncated: friction 0.25 gives 4, friction 0.3 gives 3.
    const float inv = 1.0f / surf->friction;
    // Data should avoid a friction of 0; the division would give infinity.
    if (!(inv < static_cast<float>(INT32_MAX)))
        return INT32_MAX;
    return static_cast<int32_t>(inv);
}

float zSurfaceGetDamping(const xSurface* surf, float value) {
    // value raised to the friction: 0.5 with friction 2 gives 0.25.
    return std::pow(value, surf->friction);
}

uint32_t zSurfaceGetStandOn(const xSurface* surf) {
    // Each accessor from here reads one field or bit of the surface's asset and returns the fixed
    // value shown when there is none; stand-on is the only flag that defaults to 1.
    const zSurfAssetBase* a = assetOf(surf);
    return a ? !(a->moveFlags & 0x8) : 1;
}
uint32_t zSurfaceGetRayMark(const xSurface* surf) {
    const zSurfAssetBase* a = assetOf(surf);
    return a ? a->rayMark : 0;
}
uint32_t zSurfaceGetSticky(const xSurface* surf) {
    const zSurfAssetBase* a = assetOf(surf);
    return a ? a->sticky : 0;
}
uint32_t zSurfaceGetDamagePassthrough(const xSurface* surf) {
    const zSurfAssetBase* a = assetOf(surf);
    return a ? a->damageFlags & 0x1 : 0;
}
uint32_t zSurfaceGetDamageType(const xSurface* surf) {
    const zSurfAssetBase* a = assetOf(surf);
    return a ? a->damageType : 0;
}
uint32_t zSurfaceGetMatchOrient(const xSurface* surf) {
    const zSurfAssetBase* a = assetOf(surf);
    return a ? (a->moveFlags >> 1) & 0x1 : 0;
}
uint32_t zSurfaceGetSlide(const xSurface* surf) {
    const zSurfAssetBase* a = assetOf(surf);
    return a ? a->moveFlags & 0x1 : 0;
}
uint32_t zSurfaceGetStep(const xSurface* surf) {
    const zSurfAssetBase* a = assetOf(surf);
    return a ? (a->moveFlags >> 2) & 0x1 : 0;
}
uint32_t zSurfaceOutOfBounds(const xSurface* surf) {
    const zSurfAssetBase* a = assetOf(surf);
    return a ? (a->moveFlags & 0x10) != 0 : 0;
}
float zSurfaceGetSlideStartAngle(const xSurface* surf) {
    const zSurfAssetBase* a = assetOf(surf);
    // The fallbacks are 20 degrees for the start and 10 degrees for the stop, in radians.
    return a ? a->slideStart * DEG_TO_RAD : 0.3490658f;
}
float zSurfaceGetSlideStopAngle(const xSurface* surf) {
    const zSurfAssetBase* a = assetOf(surf);
    return a ? a->slideStop * DEG_TO_RAD : 0.1745329f;
}
float zSurfaceGetOutOfBoundsDelay(const xSurface* surf) {
    const zSurfAssetBase* a = assetOf(surf);
    // -1 when the surface has no asset.
    return a ? static_cast<float>(a->oob_delay) : -1.0f;
}

int32_t zSurfaceGetCarSurface(const xSurface* surf) {
    const zSurfAssetBase* a = assetOf(surf);
    // The car keeps one flag per kind, 22 of them: a larger byte names no kind.
    if (a == nullptr || a->carSurface > 21)
        return -1;
    return a->carSurface;
}

void zSurfaceUpdate(xBase* b, xScene*, float dt) {
    zSurfaceProps* p = zSurfaceGetProps(reinterpret_cast<xSurface*>(b));
    if (p == nullptr)
        return;
    // Bit k of uvfx_flags drives layer k, and bit k of texanim_flags drives flip-book k.
    for (int k = 0; k < 2; k++)
        if (p->uvfx_flags & (1u << k))
            animateLayer(p->uvfx[k], dt);
    for (int k = 0; k < 2; k++)
        if (p->texanim_flags & (1u << k))
            animateFlipBook(p->texanim[k], dt);
}

int32_t zSurfaceEventCB(xBase*, xBase* to, uint32_t event, const float* param, xParamWidget widget,
                        uint32_t) {
    xSurface* surf = reinterpret_cast<xSurface*>(to);
    zSurfaceProps* p = zSurfaceGetProps(surf);
    // A nonzero param[3] selects slot 1, otherwise slot 0; the handler returns 1 for every event.
    const int k = (param != nullptr && param[3] != 0.0f) ? 1 : 0;
    const uint32_t bit = 1u << k;
    switch (event) {
    case 10: // Reset
        // Reset restores the asset's friction and switches the surface on, leaving the animation
        // flags as they are.
        surf->friction = p ? static_cast<float>(p->asset->friction) : 1.0f;
        surf->off = 0;
        break;
    case 15: // Toggle
        surf->off = !surf->off;
        break;
    case 38: // On
        surf->off = 0;
        break;
    case 39: // Off
        surf->off = 1;
        break;
    case 241: // TextureAnimateOn
        if (p)
            p->texanim_flags |= bit;
        break;
    case 242: // TextureAnimateOff
        if (p)
            p->texanim_flags &= ~bit;
        break;
    case 243: // TextureAnimateToggle
        if (p)
            p->texanim_flags ^= bit;
        break;
    case 247: // SetTextureAnimGroup
        if (p) {
            // Only a group object is taken: asset bytes or another kind of object would be
            // read as a group's member list.
            xBase* o = widget.object;
            if (o != nullptr && o->kind == &xGroupKind) {
                p->texanim[k].group = reinterpret_cast<xGroup*>(o);
                p->texanim[k].group_idx = o->id;
            } else {
                p->texanim[k].group = nullptr;
                p->texanim[k].group_idx = 0;
            }
        }
        break;
    case 248: // SetTextureAnimSpeed
        if (p && param)
            p->texanim[k].speed = param[0];
        break;
    case 249: // TextureAnimateStep
        // The time is added only while the flip-book animates; the next update turns whole units
        // of it into frames.
        if (p && param && (p->texanim_flags & bit))
            p->texanim[k].time += param[0];
        break;
    default:
        break;
    }
    return 1;
}

uint32_t zSurfaceFlipBookTextureID(const zSurfaceFlipBook* fb) {
    // 0 when no group is bound or the frame lies outside the group.
    if (fb->group == nullptr || fb->frame >= xGroupGetCount(fb->group))
        return 0;
    return xGroupGetItem(fb->group, fb->frame);
}

bool zSurfacePipe(const xSurface* surf, xEntSurfacePipe* out) {
    const zSurfaceProps* p = zSurfaceGetProps(surf);
    // Without props the function returns false and `out` is left untouched.
    if (p == nullptr)
        return false;
    *out = xEntSurfacePipe{};
    // Only the two low bits pass, one for each slot.
    out->flipFlags = p->texanim_flags & 0x3;
    for (int k = 0; k < 2; k++)
        out->flipTexture[k] = textureOf(zSurfaceFlipBookTextureID(&p->texanim[k]));
    out->transformFlags = p->uvfx_flags & 0x3;
    out->secondLayerTexture = nullptr;
    for (int k = 0; k < 2; k++) {
        out->layer[k].offset[0] = p->uvfx[k].trans[0];
        out->layer[k].offset[1] = p->uvfx[k].trans[1];
        out->layer[k].scale[0] = p->uvfx[k].scale[0];
        out->layer[k].scale[1] = p->uvfx[k].scale[1];
        out->layer[k].rotation = p->uvfx[k].rot;
    }
    return true;
}

const xBaseKind zSurfaceKind = {
    .name = "Surface",
    .baseType = BT_SURFACE,
    .size = sizeof(xSurface),
    .save = xBaseSave,
    .load = xBaseLoad,
    .update = zSurfaceUpdate,
    .updatesWhilePaused =
        [](const xBase* b) { return reinterpret_cast<const xSurface*>(b)->state == 3; },
};

bool zSurfaceIsGrabbable(const xSurface* surface) {
    // Reads moprops directly, as zSurfaceGetProps does, and requires bit 0x40 of moveFlags.
    const zSurfaceProps* props =
        surface != nullptr ? static_cast<const zSurfaceProps*>(surface->moprops) : nullptr;
    return props != nullptr && props->asset != nullptr && (props->asset->moveFlags & 0x40) != 0;
}
