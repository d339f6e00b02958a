/*
 * Keeps up to eight running camera tweaks in a list sorted by descending priority; a tweak
 * object's Run adds its entry and Stop removes it. Whenever the top entry changes, startBlend
 * freezes the value currently shown as the blend's source, sets the new top's values as the target
 * and sets the lerp to 1. Update moves the lerp toward 0 over that time and writes the current
 * pitch and distance multiplier. View applies them to a near or far row to give distance, height
 * and pitch. Init must run before View, since it builds both rows.
 */
#include "game/camera/zCameraTweak.h"

#include "core/base/xBase.h"
#include "core/base/xBaseKind.h"
#include "core/save/xSerial.h"
#include "game/camera/zCamera.h"

#include <cmath>

// Built by zCameraTweakGlobal_Init from the follow camera's near and far settings.
zCameraViewRow zcam_neartweak = {};
zCameraViewRow zcam_fartweak = {};
float sCamTweakPitchCur = 0.0f;
float sCamTweakDistMultCur = 1.0f;

namespace {

constexpr uint32_t EV_ENABLE = 1;
constexpr uint32_t EV_DISABLE = 2;
constexpr uint32_t EV_RUN = 18;
constexpr uint32_t EV_STOP = 19;

// Sorted by descending priority; index 0 is the tweak in force, and slots from sCamTweakCount on
// are unused.
zCameraTweakEntry sCamTweakList[ZCAM_TWEAK_MAX];
int sCamTweakCount = 0;
// [0] the value blended to, [1] the one blended from.
float sCamTweakPitch[2] = {0.0f, 0.0f};
float sCamTweakDistMult[2] = {1.0f, 1.0f};
// A lerp of 1 shows the [1] values and 0 shows the [0] values.
float sCamTweakLerp = 0.0f;
// Divisor in Update. It never reaches zero, since entries clamp their time to at least 0.001 and
// Reset uses 0.1.
float sCamTweakTime = 0.1f;

// k = d tan p puts the pivot at h - k and the radius at sqrt(k² + d²), so View at neutral returns
// d, h and p. For example, with d = 3, h = 2 and tan p = 1: pivot -1, radius 4.243, and View gives
// 4.243 cos p = 3 and 4.243 sin p - 1 = 2.
zCameraViewRow makeRow(float d, float h, float p) {
    const double k = double(d) * std::tan(double(p));
    return {double(h) - k, std::sqrt(k * k + double(d) * double(d)), double(p)};
}

// A new blend from the values in force now to (pitch, mult) over `time`.
void startBlend(float time, float pitch, float mult) {
    // The source takes the value shown at this moment, so an interrupted blend continues without a
    // jump. For example, halfway (l = 0.5) from 0 to 0.2 shows 0.1, and the new blend starts from
    // 0.1.
    const float l = sCamTweakLerp;
    sCamTweakPitch[1] = sCamTweakPitch[1] * l + sCamTweakPitch[0] * (1.0f - l);
    sCamTweakDistMult[1] = sCamTweakDistMult[1] * l + sCamTweakDistMult[0] * (1.0f - l);
    sCamTweakLerp = 1.0f;
    sCamTweakTime = time;
    sCamTweakPitch[0] = pitch;
    sCamTweakDistMult[0] = mult;
}

} // namespace

void zCameraTweak_Init(xBase& object, xAssetView view) {
    zCameraTweak& tweak = reinterpret_cast<zCameraTweak&>(object);
    const zCameraTweakAsset* asset = view.at<zCameraTweakAsset>(0);
    if (asset == nullptr) {
        // Too short for its own record: the base when there is one, no links, deaf.
        xDynAssetBaseInit(object, view, 0);
        object.link = nullptr;
        tweak.asset = nullptr;
        return;
    }
    xDynAssetBaseInit(object, view, sizeof(zCameraTweakAsset));
    tweak.asset = asset;
    object.eventFunc = zCameraTweak_EventCB;
}

// Run adds the tweak with its integer priority converted to float; Stop removes it. Both are
// ignored while the object is disabled.
int32_t zCameraTweak_EventCB(xBase*, xBase* to, uint32_t event, const float*, xParamWidget,
                             uint32_t) {
    zCameraTweak& tweak = *reinterpret_cast<zCameraTweak*>(to);
    if (tweak.asset == nullptr)
        return 1;
    switch (event) {
    case EV_ENABLE:
        to->baseFlags |= 0x1;
        break;
    case EV_DISABLE:
        to->baseFlags &= ~0x1;
        break;
    case EV_RUN:
        if (xBaseIsEnabled(to))
            zCameraTweakGlobal_Add(to->id, float(int32_t(tweak.asset->priority)), tweak.asset->time,
                                   tweak.asset->pitch, tweak.asset->dist_mult);
        break;
    case EV_STOP:
        if (xBaseIsEnabled(to))
            zCameraTweakGlobal_Remove(to->id);
        break;
    default:
        break;
    }
    return 1;
}

void zCameraTweakGlobal_Init() {
    zcam_neartweak = makeRow(zcam_near_d, zcam_near_h, zcam_near_pitch);
    zcam_fartweak = makeRow(zcam_far_d, zcam_far_h, zcam_far_pitch);
    zCameraTweakGlobal_Reset();
}

void zCameraTweakGlobal_Reset() {
    sCamTweakCount = 0;
    sCamTweakPitch[0] = sCamTweakPitch[1] = 0.0f;
    sCamTweakDistMult[0] = sCamTweakDistMult[1] = 1.0f;
    sCamTweakTime = 0.1f;
    sCamTweakLerp = 0.0f;
    sCamTweakPitchCur = 0.0f;
    sCamTweakDistMultCur = 1.0f;
}

bool zCameraTweakGlobal_Add(uint32_t owner, float priority, float time, float pitchDegrees,
                            float distMult) {
    // An owner already on the list keeps its old priority and values; the call still counts as
    // success.
    for (int i = 0; i < sCamTweakCount; i++)
        if (sCamTweakList[i].owner == owner)
            return true;
    if (sCamTweakCount >= ZCAM_TWEAK_MAX)
        return false;
    int pos = 0;
    // Stops at the first entry with priority not above the new one, so a newer tweak goes before
    // equal priorities. For example, with [5, 3], adding 3 gives [5, 3 new, 3 old], and adding 5
    // puts the new entry on top.
    while (pos < sCamTweakCount && sCamTweakList[pos].priority > priority)
        pos++;
    // There is room to shift right because the count is below ZCAM_TWEAK_MAX here.
    for (int i = sCamTweakCount; i > pos; i--)
        sCamTweakList[i] = sCamTweakList[i - 1];
    zCameraTweakEntry& e = sCamTweakList[pos];
    e.owner = owner;
    e.priority = priority;
    e.time = std::fmax(time, 0.001f);
    // Converts the degrees to the radians the entry stores.
    e.pitch = pitchDegrees * 0.017453292f;
    e.dist_mult = std::fmax(distMult, 0.001f);
    sCamTweakCount++;
    // Only a new top entry changes what is in force.
    if (pos == 0)
        startBlend(e.time, e.pitch, e.dist_mult);
    return true;
}

void zCameraTweakGlobal_Remove(uint32_t owner) {
    int pos = 0;
    while (pos < sCamTweakCount && sCamTweakList[pos].owner != owner)
        pos++;
    if (pos >= sCamTweakCount)
        return;
    // Removing the top entry blends to the second entry's values, or to neutral when it was the
    // only one, over the removed entry's time. Removing any lower entry changes nothing in force.
    if (pos == 0) {
        if (sCamTweakCount > 1)
            startBlend(sCamTweakList[0].time, sCamTweakList[1].pitch, sCamTweakList[1].dist_mult);
        else
            startBlend(sCamTweakList[0].time, 0.0f, 1.0f);
    }
    for (int i = pos; i + 1 < sCamTweakCount; i++)
        sCamTweakList[i] = sCamTweakList[i + 1];
    sCamTweakCount--;
}

void zCameraTweakGlobal_Update(float dt) {
    // The lerp falls by dt/time and stops at 0. For example, a time of 0.5 with dt = 0.1 finishes
    // in five updates.
    sCamTweakLerp = std::fmax(0.0f, sCamTweakLerp - dt / sCamTweakTime);
    const float l = sCamTweakLerp;
    sCamTweakPitchCur = sCamTweakPitch[1] * l + sCamTweakPitch[0] * (1.0f - l);
    sCamTweakDistMultCur = sCamTweakDistMult[1] * l + sCamTweakDistMult[0] * (1.0f - l);
}

// The tweak pitch is added to the row's pitch and the radius is scaled, then d = r cos p and h = r
// sin p + pivot height.
void zCameraTweakGlobal_View(const zCameraViewRow& row, float& d, float& h, float& pitch) {
    const double p = row.pitch + double(sCamTweakPitchCur);
    const double r = double(sCamTweakDistMultCur) * row.radius;
    pitch = float(p);
    d = float(r * std::cos(p));
    h = float(r * std::sin(p) + row.pivot_height);
}

int zCameraTweakGlobal_Count() {
    return sCamTweakCount;
}

// The tweak is passed as an xBase because base is its first member.
void zCameraTweak_Save(zCameraTweak* tweak, xSerial* s) {
    xBaseSave(reinterpret_cast<xBase*>(tweak), s);
}

void zCameraTweak_Load(zCameraTweak* tweak, xSerial* s) {
    xBaseLoad(reinterpret_cast<xBase*>(tweak), s);
}

const xBaseKind zCameraTweakKind = {
    .name = "game_object:Camera_Tweak",
    .baseType = BT_CAMERA_TWEAK,
    .size = sizeof(zCameraTweak),
    .assetSize = sizeof(zCameraTweakAsset),
    .init = xKindInit<zCameraTweak_Init>,
    .save = [](xBase* b, xSerial* s) { zCameraTweak_Save(xKindRecord<zCameraTweak>(b), s); },
    .load = [](xBase* b, xSerial* s) { zCameraTweak_Load(xKindRecord<zCameraTweak>(b), s); },
};
