#include "core/model/xLightKit.h"

#include "core/util/xAssetView.h"
#include "host/gfx/hostRpWorld.h"
#include "host/gfx/hostRwMatrix.h"
#include "host/os/hostOS.h"

#include <cmath>

xLightKit* gLastLightKit = nullptr;
RpWorld* gLightWorld = nullptr;

namespace {

constexpr uint32_t KIT_COUNT_OFFSET = 8;
constexpr uint32_t KIT_RECORDS_OFFSET = 16;

// What a prepared kit owns: the asset stays as the file gave it, but for its colours.
struct kitSide {
    const void* asset;
    uint32_t count;
    xLightKitRecord* records;
    RpLight* lights[XLIGHTKIT_MAX_LIGHTS];
};

kitSide sKits[XLIGHTKIT_MAX_KITS];

kitSide* findSide(const void* asset) {
    if (asset == nullptr)
        return nullptr;
    for (kitSide& k : sKits)
        if (k.asset == asset)
            return &k;
    return nullptr;
}

RwV3d unitOf(const be<float> v[3], float sign) {
    RwV3d out = {v[0] * sign, v[1] * sign, v[2] * sign};
    RwV3dNormalize(&out, &out);
    return out;
}

RpLight* makeLight(xLightKitRecord& rec) {
    static const RwInt32 kinds[5] = {0, rpLIGHTAMBIENT, rpLIGHTDIRECTIONAL, rpLIGHTPOINT,
                                     rpLIGHTSPOTSOFT};
    const uint32_t type = rec.type;
    if (type < 1 || type > 4)
        return nullptr;
    float r = rec.color[0], g = rec.color[1], b = rec.color[2];
    if (r > 1.0f || g > 1.0f || b > 1.0f) {
        float most = std::fmax(std::fmax(r, g), std::fmax(b, 1e-5f));
        rec.color[0] = r / most;
        rec.color[1] = g / most;
        rec.color[2] = b / most;
    }
    RpLight* light = RpLightCreate(kinds[type]);
    if (light == nullptr)
        return nullptr;
    const RwRGBAReal colour = {rec.color[0], rec.color[1], rec.color[2], rec.color[3]};
    RpLightSetColor(light, &colour);
    if (type >= 2) {
        if (RwFrame* frame = RwFrameCreate()) {
            RwMatrix m = {};
            m.right = unitOf(rec.right, -1.0f);
            m.up = unitOf(rec.up, 1.0f);
            m.at = unitOf(rec.at, -1.0f);
            m.pos = {rec.pos[0], rec.pos[1], rec.pos[2]};
            RwFrameTransform(frame, &m, rwCOMBINEREPLACE);
            RpLightSetFrame(light, frame);
        }
    }
    if (type >= 3)
        RpLightSetRadius(light, rec.radius);
    if (type == 4)
        RpLightSetConeAngle(light, rec.coneAngle);
    return light;
}

// The lights live in the console's memory: a switched-off console takes them along, and
// with them every kit's record.
void forgetAll() {
    for (kitSide& k : sKits)
        k = kitSide{};
    gLastLightKit = nullptr;
    gLightWorld = nullptr;
}

} // namespace

xLightKit* xLightKit_Prepare(void* asset, uint32_t size) {
    static bool hooked = false;
    if (!hooked) {
        hooked = true;
        hostAddShutdownHook(forgetAll);
    }
    const xAssetView view(asset, size);
    const be<uint32_t>* countField = view.at<be<uint32_t>>(KIT_COUNT_OFFSET);
    if (countField == nullptr)
        return nullptr;
    const uint32_t count = *countField;
    xLightKitRecord* records =
        count != 0 ? view.array<xLightKitRecord>(KIT_RECORDS_OFFSET, count) : nullptr;
    if ((count != 0 && records == nullptr) || count > XLIGHTKIT_MAX_LIGHTS)
        return nullptr;
    kitSide* side = findSide(asset);
    if (side == nullptr) {
        for (kitSide& k : sKits)
            if (k.asset == nullptr) {
                side = &k;
                break;
            }
        if (side == nullptr)
            return nullptr;
        *side = kitSide{};
        side->asset = asset;
        side->count = count;
        side->records = records;
    }
    for (uint32_t i = 0; i < side->count; i++) {
        if (side->lights[i] != nullptr)
            break;
        side->lights[i] = makeLight(side->records[i]);
    }
    return static_cast<xLightKit*>(asset);
}

void xLightKit_Enable(xLightKit* kit, RpWorld* world) {
    if (kit == gLastLightKit)
        return;
    if (const kitSide* old = findSide(gLastLightKit))
        for (uint32_t i = 0; i < old->count; i++)
            if (old->lights[i] != nullptr)
                RpWorldRemoveLight(world, old->lights[i]);
    gLastLightKit = kit;
    if (const kitSide* side = findSide(kit))
        for (uint32_t i = 0; i < side->count; i++)
            if (side->lights[i] != nullptr)
                RpWorldAddLight(world, side->lights[i]);
}

xLightKit* xLightKit_GetCurrent(RpWorld*) {
    return gLastLightKit;
}

void xLightKit_Destroy(xLightKit* kit) {
    kitSide* side = findSide(kit);
    if (side == nullptr)
        return;
    if (gLastLightKit == kit)
        gLastLightKit = nullptr;
    for (uint32_t i = 0; i < side->count; i++) {
        RpLight* light = side->lights[i];
        if (light == nullptr)
            continue;
        if (RwFrame* frame = RpLightGetFrame(light)) {
            _rwFrameSyncDirty();
            RpLightSetFrame(light, nullptr);
            RwFrameDestroy(frame);
        }
        RpLightDestroy(light);
        side->lights[i] = nullptr;
    }
    *side = kitSide{};
}

uint32_t xLightKit_GetLights(const xLightKit* kit, RpLight* const** lights) {
    const kitSide* side = findSide(kit);
    if (lights != nullptr)
        *lights = side != nullptr ? side->lights : nullptr;
    return side != nullptr ? side->count : 0;
}
