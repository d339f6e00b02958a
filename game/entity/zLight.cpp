/*
 * Keeps the scene's lights in a fixed list of at most ZLIGHT_MAX entries and in a spatial
 * partition, both filled as each light asset is initialised. Each frame a light may follow its
 * attached entity and runs its colour effect, picked from two tables indexed by the asset's effect
 * kind. Around the environment's drawing, the lights that are on and marked for the environment
 * are appended to the light world, then the same number is removed from its tail. Scene set-up
 * calls zLightResetAll before the lights are made, and zLightResolveLinks once every object
 * exists.
 */
#include "game/entity/zLight.h"

#include "core/base/xBaseKind.h"
#include "core/entity/xEnt.h"
#include "core/fx/xShadow.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "core/save/xSerial.h"
#include "core/str/xString.h"
#include "game/scene/zScene.h"
#include "game/zVolume.h"
#include "host/gfx/hostRpWorld.h"

#include <cstdlib>

namespace {

// Registered lights in creation order. Only the first sLightTotal entries count, and a light
// enters only when its platform light was made.
_zLight* sLight[ZLIGHT_MAX];
uint32_t sLightTotal = 0;

// Built by zLightResetAll. zLightInit and zLightUpdate file each light by its position and keep
// the returned cell in the light's reg.
_tagPartition sLightPart;
// Set by zLightSetVolume. While null, the partition spans the environment's world instead.
zVolume* sPartitionVolume = nullptr;

// The lights zLightAddLocalEnv appended to the light world this pass; removal uses only their
// count.
_zLight* gTemporaryLights[ZLIGHT_MAX];
uint32_t gNumTemporaryLights = 0;

const xVec3 sDefaultShadowVec = {0.0f, 1.0f, 0.0f};

// The events zLightEventCB acts on; it accepts any other event and does nothing with it.
enum : uint32_t { EV_RESET = 10, EV_ON = 38, EV_OFF = 39 };

// A fraction of the C runtime's generator, 0 to 1.
float randomFraction() {
    // The low 16 bits divided by 65535, so both 0 and 1 can come out.
    return static_cast<float>(std::rand() & 0xFFFF) / 65535.0f;
}

float clamp01(float v) {
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

bool hasLight(const _zLight* light) {
    return light->light.hw != nullptr;
}

// The flickers: every A x q + B seconds each component falls below the asset's by
// 0.1 to 0.3.
void flicker(_zLight* light, float dt, float a, float b) {
    // The countdown to the next colour change, kept in effect_data's first word between frames.
    float& time = light->effect_data[0];
    time -= dt;
    if (time > 0.0f)
        return;
    // The next interval lies between b and a + b seconds. Normal flicker waits 0.05 to 0.25 s,
    // slow 0.2 to 0.5 s, erratic 0 to 0.1 s.
    time = a * randomFraction() + b;
    const be<float>* c = light->asset->lightColor;
    // Each component gets its own draw and is always measured from the asset's colour, not the
    // current one, so repeated flickers never drift. Clamping keeps a component below 0.1 at 0.
    light->light.color.r = clamp01(c[0] - (0.2f * randomFraction() + 0.1f));
    light->light.color.g = clamp01(c[1] - (0.2f * randomFraction() + 0.1f));
    light->light.color.b = clamp01(c[2] - (0.2f * randomFraction() + 0.1f));
    iLightSetColor(&light->light, &light->light.color);
}

void zLightEffectFlicker(_zLight* light, float dt) {
    flicker(light, dt, 0.2f, 0.05f);
}
void zLightEffectFlickerSlow(_zLight* light, float dt) {
    flicker(light, dt, 0.3f, 0.2f);
}
void zLightEffectFlickerErratic(_zLight* light, float dt) {
    flicker(light, dt, 0.1f, 0.0f);
}

// Towards `target` by at most `step`, stopping there.
float approach(float value, float target, float step) {
    // Example: value 0.2, target 0.5, step 0.05 gives 0.25, while value 0.48 gives exactly 0.5 and
    // never overshoots. Equal values return the target.
    if (value < target)
        return value + step < target ? value + step : target;
    return value - step > target ? value - step : target;
}

// The cauldron: a greenish colour drifting to new targets every quarter second.
void zLightEffectCauldron(_zLight* light, float dt) {
    float* d = light->effect_data;
    d[0] -= dt;
    // Every 0.25 s the targets are redrawn: red and blue from 0 to 0.5, green from 0.6 to 1.
    if (d[0] <= 0.0f) {
        d[0] = 0.25f;
        d[1] = 0.5f * randomFraction();
        d[2] = 0.6f + 0.4f * randomFraction();
        d[3] = 0.5f * randomFraction();
    }
    // Each component moves 3 per second. At dt 1/60 that is at most 0.05 a frame, so a swing of
    // 0.4 takes 8 frames.
    const float step = 3.0f * dt;
    _xFColor& c = light->light.color;
    c.r = approach(c.r, d[1], step);
    c.g = approach(c.g, d[2], step);
    c.b = approach(c.b, d[3], step);
    iLightSetColor(&light->light, &c);
}

// Flickers and the cauldron start at once, and switch the light on.
void zLightEffectInitFlicker(_zLight* light) {
    // A zero countdown makes the first update pick a colour at once, not after a delay.
    light->effect_data[0] = 0.0f;
    light->flags |= ZLIGHT_ON;
}
void zLightEffectInitCauldron(_zLight* light) {
    light->effect_data[0] = 0.0f;
    light->flags |= ZLIGHT_ON;
}

// The strobes, dims, half-dims and random colours have nothing to do on this platform.
void zLightEffectStrobeSlow(_zLight*, float) {}
void zLightEffectStrobe(_zLight*, float) {}
void zLightEffectStrobeFast(_zLight*, float) {}
void zLightEffectDimSlow(_zLight*, float) {}
void zLightEffectDim(_zLight*, float) {}
void zLightEffectDimFast(_zLight*, float) {}
void zLightEffectHalfDimSlow(_zLight*, float) {}
void zLightEffectHalfDim(_zLight*, float) {}
void zLightEffectHalfDimFast(_zLight*, float) {}
void zLightEffectRandomColSlow(_zLight*, float) {}
void zLightEffectRandomCol(_zLight*, float) {}
void zLightEffectRandomColFast(_zLight*, float) {}
void zLightEffectInitStrobe(_zLight*) {}
void zLightEffectInitDim(_zLight*) {}
void zLightEffectInitHalfDim(_zLight*) {}
void zLightEffectInitRandomCol(_zLight*) {}

typedef void (*effectFunc)(_zLight*, float);
typedef void (*effectInitFunc)(_zLight*);

// Indexed by effect_idx. Entries 0 and 1 are null, so those kinds, and a light without effect
// memory, get no per-frame work.
const effectFunc sEffectFuncs[ZLIGHT_EFFECT_COUNT] = {
    nullptr,
    nullptr,
    zLightEffectFlickerSlow,
    zLightEffectFlicker,
    zLightEffectFlickerErratic,
    zLightEffectStrobeSlow,
    zLightEffectStrobe,
    zLightEffectStrobeFast,
    zLightEffectDimSlow,
    zLightEffectDim,
    zLightEffectDimFast,
    zLightEffectHalfDimSlow,
    zLightEffectHalfDim,
    zLightEffectHalfDimFast,
    zLightEffectRandomColSlow,
    zLightEffectRandomCol,
    zLightEffectRandomColFast,
    zLightEffectCauldron,
};

// Parallel to sEffectFuncs: the same index picks the set-up run at init and again on reset.
const effectInitFunc sEffectInitFuncs[ZLIGHT_EFFECT_COUNT] = {
    nullptr,
    nullptr,
    zLightEffectInitFlicker,
    zLightEffectInitFlicker,
    zLightEffectInitFlicker,
    zLightEffectInitStrobe,
    zLightEffectInitStrobe,
    zLightEffectInitStrobe,
    zLightEffectInitDim,
    zLightEffectInitDim,
    zLightEffectInitDim,
    zLightEffectInitHalfDim,
    zLightEffectInitHalfDim,
    zLightEffectInitHalfDim,
    zLightEffectInitRandomCol,
    zLightEffectInitRandomCol,
    zLightEffectInitRandomCol,
    zLightEffectInitCauldron,
};

// The asset's effect kind again, and its set-up. Kinds past the table have no effect.
void startEffect(_zLight* light) {
    const uint32_t kind = light->asset->lightEffect;
    // Clamping before the lookup keeps both table reads in bounds for any byte the asset holds.
    light->effect_idx = kind < ZLIGHT_EFFECT_COUNT ? kind : ZLIGHT_EFFECT_NONE;
    if (effectInitFunc f = sEffectInitFuncs[light->effect_idx])
        f(light);
}

xVec3 assetVec(const be<float> v[3]) {
    return {v[0], v[1], v[2]};
}

} // namespace

void zLightInit(_zLight* light, xAssetView view) {
    xBaseInit(&light->base, view.at<xBaseAsset>(0));
    light->base.eventFunc = zLightEventCB;
    light->flags = 0;
    light->asset = view.at<zLightAsset>(0);
    light->light = iLight{};
    light->attached = nullptr;
    // -1 marks a light that was never filed in the partition.
    light->reg = -1;
    light->effect_data = nullptr;
    light->effect_idx = ZLIGHT_EFFECT_NONE;
    // An asset too short for its record gets no links and no platform light. Its hw stays null, so
    // zLightUpdate skips it.
    if (light->asset == nullptr) {
        light->base.linkCount = 0;
        light->base.link = nullptr;
        return;
    }
    xBaseSetLinks(&light->base, view, sizeof(zLightAsset));
    const zLightAsset* a = light->asset;

    // The lists hold 32: a light past them gets no platform light, as if making it failed.
    if (sLightTotal >= ZLIGHT_MAX)
        return;
    // A failed create clears the record back to null hw and skips registration, so the light is
    // never updated, listed or filed.
    if (!iLightCreate(&light->light, a->lightType == 1 ? ILIGHT_TYPE_SPOT : ILIGHT_TYPE_POINT)) {
        light->light = iLight{};
        return;
    }
    sLight[sLightTotal++] = light;

    light->light.pos = assetVec(a->lightPos);
    light->light.radius = a->lightRadius;
    light->light.radius_sq = light->light.radius * light->light.radius;
    light->light.color = {a->lightColor[0], a->lightColor[1], a->lightColor[2], a->lightColor[3]};
    light->light.coneangle = a->lightConeAngle;
    // One modify call pushes every field set above to the platform light.
    iLightModify(&light->light, ILIGHT_MODIFY_POS | ILIGHT_MODIFY_RADIUS | ILIGHT_MODIFY_DIR |
                                    ILIGHT_MODIFY_COLOR | ILIGHT_MODIFY_CONE);

    if (a->lightFlags & ZLIGHT_ASSET_ON)
        light->flags |= ZLIGHT_ON;
    if (a->lightEffect != ZLIGHT_EFFECT_NONE) {
        // 32 bytes give the effect eight floats. If the allocation fails, effect_data stays null:
        // the light still lights but runs no effect, now or after a reset.
        light->effect_data = static_cast<float*>(xMemAlloc(gActiveHeap, 32, 0));
        if (light->effect_data != nullptr)
            startEffect(light);
    }
    // Filed last, at the asset's position, once every other field is set.
    light->reg = xPartitionInsert(&sLightPart, light, &light->light.pos);
}

int32_t zLightEventCB(xBase*, xBase* to, uint32_t event, const float*, xParamWidget, uint32_t) {
    _zLight* light = reinterpret_cast<_zLight*>(to);
    switch (event) {
    case EV_RESET:
        if (light->asset == nullptr)
            break;
        xBaseReset(&light->base, &light->asset->base);
        // Reset restores the on flag from the asset, discarding any On or Off received since.
        light->flags = (light->asset->lightFlags & ZLIGHT_ASSET_ON) ? uint32_t(ZLIGHT_ON) : 0u;
        // Restarting sets the flicker and cauldron countdowns back to zero, so the colour changes
        // on the next update.
        if (light->effect_data != nullptr)
            startEffect(light);
        break;
    case EV_ON:
        light->flags |= ZLIGHT_ON;
        break;
    case EV_OFF:
        light->flags &= ~ZLIGHT_ON;
        break;
    default:
        break;
    }
    // Every event reports handled, including the ones this light ignores.
    return 1;
}

void zLightUpdate(xBase* b, xScene*, float dt) {
    _zLight* light = reinterpret_cast<_zLight*>(b);
    if (!hasLight(light))
        return;
    // An off light stays where it last was, even while its entity moves.
    if ((light->flags & ZLIGHT_ON) && light->attached != nullptr &&
        light->attached->model != nullptr && light->attached->model->Mat != nullptr) {
        xVec3 pos = light->attached->model->Mat->pos;
        pos.y += 1.0f;
        iLightSetPos(&light->light, &pos);
        light->light.pos = pos;
        // The partition is told the new position every frame, so lookups by place find the light
        // where it now is.
        light->reg = xPartitionUpdate(&sLightPart, light, light->reg, &pos);
    }
    // Not gated on ZLIGHT_ON, so a flickering light keeps changing colour while it is off.
    if (light->effect_data != nullptr && light->effect_idx < ZLIGHT_EFFECT_COUNT)
        if (effectFunc f = sEffectFuncs[light->effect_idx])
            f(light, dt);
}

void zLightSave(_zLight* light, xSerial* s) {
    xBaseSave(&light->base, s);
}

void zLightLoad(_zLight* light, xSerial* s) {
    xBaseLoad(&light->base, s);
}

// Must run after every object of the scene exists, since it looks ids up in the scene. Clearing
// attached first means a target that is missing or not an entity leaves the light following
// nothing.
void zLightResolveLinks() {
    for (uint32_t i = 0; i < sLightTotal; i++) {
        _zLight* light = sLight[i];
        light->attached = nullptr;
        const uint32_t id = light->asset->attachID;
        if (id == 0)
            continue;
        xBase* b = zSceneFindObject(id);
        if (b != nullptr && xBaseIsEntity(b))
            light->attached = xEntFromBase(b);
    }
}

// Only registered lights own platform lights, so lights whose creation failed or overflowed the
// list are skipped.
void zLightDestroyAll() {
    for (uint32_t i = 0; i < sLightTotal; i++)
        iLightDestroy(&sLight[i]->light);
    sLightTotal = 0;
    gNumTemporaryLights = 0;
    // The partition's cells and links lie in the scene's memory, which goes with it.
    sLightPart = _tagPartition{};
}

// Unlike zLightDestroyAll, it frees no platform light and clears every slot of the list, not just
// the used ones.
void zLightForgetAll() {
    for (_zLight*& l : sLight)
        l = nullptr;
    sLightTotal = 0;
    gNumTemporaryLights = 0;
    sLightPart = _tagPartition{};
}

void zLightResetAll(xEnv* env) {
    // Forgetting first guarantees the lists are empty before the partition is rebuilt over the new
    // area.
    zLightForgetAll();
    if (sPartitionVolume != nullptr)
        xPartitionVolume(&sLightPart, sPartitionVolume, 10, 1, 10);
    else
        xPartitionWorld(&sLightPart, env, 10, 1, 10);
}

void zLightSetVolume(zVolume* vol) {
    // The id is compared with the name's hash. Any other volume leaves the current choice
    // untouched.
    if (vol == nullptr)
        sPartitionVolume = nullptr;
    else if (vol->base.id == xStrHash("LIGHT_PARTITION"))
        sPartitionVolume = vol;
}

void zLightAddLocalEnv() {
    gNumTemporaryLights = 0;
    if (gLightWorld == nullptr)
        return;
    // The scan ends at the registered count or when the temporary list is full, whichever comes
    // first.
    for (uint32_t i = 0; i < sLightTotal && gNumTemporaryLights < ZLIGHT_MAX; i++) {
        _zLight* light = sLight[i];
        if (!(light->flags & ZLIGHT_ON) || !(light->asset->lightFlags & ZLIGHT_ASSET_ENV))
            continue;
        iLightEnv(&light->light, ILIGHT_ENV_WORLD);
        hostRpWorldAppendLight(gLightWorld, light->light.hw);
        gTemporaryLights[gNumTemporaryLights++] = light;
    }
}

void zLightRemoveLocalEnv() {
    // Removes from the tail as many lights as were appended, whatever they are. No other light may
    // be appended to the world between the two calls. The loop stops early if the world's list
    // runs out.
    for (uint32_t i = 0; i < gNumTemporaryLights; i++) {
        RpLight* last = hostRpWorldLastLight(gLightWorld);
        if (last == nullptr)
            break;
        RpWorldRemoveLight(gLightWorld, last);
    }
    gNumTemporaryLights = 0;
}

void zLightAddLocal(xEnt* ent) {
    // The record is made once per entity from the active heap and then kept. Later calls reuse its
    // stored position even after the entity moves.
    if (ent->shadow == nullptr) {
        if (ent->model == nullptr || ent->model->Mat == nullptr)
            return;
        xEntShadow* rec = static_cast<xEntShadow*>(xMemAlloc(gActiveHeap, sizeof(xEntShadow), 0));
        if (rec == nullptr)
            return;
        rec->pos = ent->model->Mat->pos;
        rec->pos.y += 1.0f;
        rec->dir = sDefaultShadowVec;
        ent->shadow = rec;
    }
    xShadowSetLight(&ent->shadow->pos, &ent->shadow->dir, 1.0f);
}

uint32_t zLightCount() {
    return sLightTotal;
}

_zLight* zLightGet(uint32_t index) {
    return index < sLightTotal ? sLight[index] : nullptr;
}

_tagPartition* zLightPartition() {
    return &sLightPart;
}

// linksAt tells the kind code that the links follow the 68-byte asset record.
const xBaseKind zLightKind = {
    .name = "Light",
    .baseType = BT_LIGHT,
    .size = sizeof(_zLight),
    .linksAt = sizeof(zLightAsset),
    .init = xKindInit<zLightInit>,
    .save = [](xBase* b, xSerial* s) { zLightSave(xKindRecord<_zLight>(b), s); },
    .load = [](xBase* b, xSerial* s) { zLightLoad(xKindRecord<_zLight>(b), s); },
    .update = zLightUpdate,
};
