/*
 * Prepares light kits that are read in place from their asset bytes. Each kit gets an entry in a
 * fixed table, a contiguous run of slots in a shared light array, and one RpLight per asset record
 * built by makeLight. Enable moves the lights of the previous and the new current kit out of and
 * into a world. Destroy frees the run and destroys its lights and frames, and GetLights hands out
 * the run. A shutdown hook installed on the first Prepare clears every table without destroying
 * lights.
 */
#include "core/model/xLightKit.h"

#include "core/pack/xST.h"
#include "core/util/xAssetView.h"
#include "host/gfx/hostRpWorld.h"
#include "host/gfx/hostRwMatrix.h"
#include "host/os/hostOS.h"

#include <cmath>
#include <cstdio>

xLightKit* gLastLightKit = nullptr;

namespace {

constexpr uint32_t KIT_COUNT_OFFSET = 8;
constexpr uint32_t KIT_RECORDS_OFFSET = 16;

// What a prepared kit owns: the asset stays as the file gave it, but for its colours. Its
// lights are a run of `count` slots from `first` in the shared light slots, so a kit has as
// many lights as its asset holds.
struct kitSide {
    // The asset pointer identifies the kit: findSide matches kits by comparing pointers.
    const void* asset;
    uint32_t count;
    xLightKitRecord* records;
    uint32_t first;
};

kitSide sKits[XLIGHTKIT_MAX_KITS];
RpLight* sLights[XLIGHTKIT_MAX_LIGHTS];
bool sTaken[XLIGHTKIT_MAX_LIGHTS];

RpLight** lightsOf(const kitSide& k) {
    return k.count != 0 ? &sLights[k.first] : nullptr;
}

// The first run of `count` free light slots; false when there is none that long.
bool takeRun(uint32_t count, uint32_t* first) {
    // A kit with no lights succeeds without taking any slot.
    if (count == 0) {
        *first = 0;
        return true;
    }
    uint32_t run = 0;
    for (uint32_t i = 0; i < XLIGHTKIT_MAX_LIGHTS; i++) {
        // run counts the free slots ending at i. For example, with slots 0 and 3 taken and count
        // 2, run reaches 2 at i = 2, so first = 1.
        run = sTaken[i] ? 0 : run + 1;
        if (run == count) {
            *first = i + 1 - count;
            for (uint32_t j = *first; j <= i; j++)
                sTaken[j] = true;
            return true;
        }
    }
    return false;
}

uint32_t freeSlots() {
    uint32_t n = 0;
    for (bool taken : sTaken)
        n += taken ? 0 : 1;
    return n;
}

// A well-formed kit that finds no room is said in one line, by name: the scene would be drawn
// without its lights.
void reportRefused(const void* asset, uint32_t count, const char* why) {
    // The asset's first four bytes are read as its id, to look up a name.
    const uint32_t id = *static_cast<const be<uint32_t>*>(asset);
    const char* name = xSTAssetName(id);
    OSReport("xLightKit_Prepare: light kit %s (0x%08X) with %u lights left unlit: %s\n",
             name != nullptr ? name : "unnamed", unsigned(id), unsigned(count), why);
}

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
    // The table is indexed by record type; entry 0 is never used, since types outside 1 to 4 get
    // no light.
    static const RwInt32 kinds[5] = {0, rpLIGHTAMBIENT, rpLIGHTDIRECTIONAL, rpLIGHTPOINT,
                                     rpLIGHTSPOTSOFT};
    const uint32_t type = rec.type;
    if (type < 1 || type > 4)
        return nullptr;
    float r = rec.color[0], g = rec.color[1], b = rec.color[2];
    // Colours are scaled down by their largest channel and written back into the asset; alpha is
    // left alone. For example, (2, 1, 0.5) becomes (1, 0.5, 0.25).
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
    // Every type but ambient gets a frame built from the record's axes, with right and at negated.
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
    for (uint32_t i = 0; i < XLIGHTKIT_MAX_LIGHTS; i++) {
        sLights[i] = nullptr;
        sTaken[i] = false;
    }
    gLastLightKit = nullptr;
    gLightWorld = nullptr;
}

} // namespace

xLightKit* xLightKit_Prepare(void* asset, uint32_t size) {
    // Ensures the shutdown hook is added only once, however many kits are prepared.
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
    // The view returns null when the records do not fit the given size, and the kit is then
    // refused.
    xLightKitRecord* records =
        count != 0 ? view.array<xLightKitRecord>(KIT_RECORDS_OFFSET, count) : nullptr;
    if (count != 0 && records == nullptr)
        return nullptr;
    // A kit prepared before keeps its entry and slot run, with no new allocation.
    kitSide* side = findSide(asset);
    if (side == nullptr) {
        for (kitSide& k : sKits)
            if (k.asset == nullptr) {
                side = &k;
                break;
            }
        if (side == nullptr) {
            char why[64];
            std::snprintf(why, sizeof why, "all %u kit records are in use",
                          unsigned(XLIGHTKIT_MAX_KITS));
            reportRefused(asset, count, why);
            return nullptr;
        }
        uint32_t first = 0;
        if (!takeRun(count, &first)) {
            char why[80];
            std::snprintf(why, sizeof why, "not as many free light slots in a row (%u of %u free)",
                          unsigned(freeSlots()), unsigned(XLIGHTKIT_MAX_LIGHTS));
            reportRefused(asset, count, why);
            return nullptr;
        }
        *side = kitSide{};
        side->asset = asset;
        side->count = count;
        side->records = records;
        side->first = first;
    }
    RpLight** lights = lightsOf(*side);
    // Lights are built only up to the first slot that already holds one, so preparing a kit again
    // after it succeeded makes no new lights.
    for (uint32_t i = 0; i < side->count; i++) {
        if (lights[i] != nullptr)
            break;
        lights[i] = makeLight(side->records[i]);
    }
    return static_cast<xLightKit*>(asset);
}

void xLightKit_Enable(xLightKit* kit, RpWorld* world) {
    // Passing null removes the current kit's lights and leaves no kit current.
    if (kit == gLastLightKit)
        return;
    if (const kitSide* old = findSide(gLastLightKit)) {
        RpLight** lights = lightsOf(*old);
        for (uint32_t i = 0; i < old->count; i++)
            if (lights[i] != nullptr)
                RpWorldRemoveLight(world, lights[i]);
    }
    gLastLightKit = kit;
    if (const kitSide* side = findSide(kit)) {
        RpLight** lights = lightsOf(*side);
        for (uint32_t i = 0; i < side->count; i++)
            if (lights[i] != nullptr)
                RpWorldAddLight(world, lights[i]);
    }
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
    RpLight** lights = lightsOf(*side);
    for (uint32_t i = 0; i < side->count; i++) {
        // Slots are freed even where no light was made, because the whole run was taken at
        // prepare.
        sTaken[side->first + i] = false;
        RpLight* light = lights[i];
        if (light == nullptr)
            continue;
        if (RwFrame* frame = RpLightGetFrame(light)) {
            _rwFrameSyncDirty();
            RpLightSetFrame(light, nullptr);
            RwFrameDestroy(frame);
        }
        RpLightDestroy(light);
        lights[i] = nullptr;
    }
    *side = kitSide{};
}

uint32_t xLightKit_GetLights(const xLightKit* kit, RpLight* const** lights) {
    const kitSide* side = findSide(kit);
    // The caller may pass null for lights to get only the count.
    if (lights != nullptr)
        *lights = side != nullptr ? lightsOf(*side) : nullptr;
    return side != nullptr ? side->count : 0;
}
