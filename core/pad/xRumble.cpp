/*
 * Plays rumble effects placed in a scene and shakes the camera with them. A plain effect, a
 * spherical emitter and a box emitter are built over their assets, and each answers through a
 * function table how strongly it rumbles for a listener position. The two emitters take timing and
 * strength from the effect record they name. Start and stop events put an emitter into a Manager
 * slot or end it. Each frame, Update ages the slots and then either plays the priority slot alone
 * or sums the active slots, shaping each by its effect's time curve, driving a camera shake, and
 * sending the capped total to pad 0.
 */
#include "core/pad/xRumble.h"

#include "core/base/xBaseKind.h"
#include "core/save/xSerial.h"

#include "core/event/xEvent.h"
#include "core/pack/xST.h"
#include "host/os/hostOS.h"

#include <cmath>
#include <new>

namespace xRumble {

namespace {

constexpr float SHAKE_END_SECS = 0.3f;
constexpr float NEAR_ZERO = 0.00001f;
constexpr float TWO_PI = 6.28318530717958647692f;

// This is set by SetPlayerGroundedHook. While none is registered, grounded-only emitters never
// rumble.
bool (*sPlayerGrounded)() = nullptr;

bool playerGrounded() {
    return sPlayerGrounded && sPlayerGrounded();
}

bool nearZero(float v) {
    return std::fabs(v) <= NEAR_ZERO;
}

// Base, event callback and links. The links follow the record, so an asset too short for
// its record or its links gets none.
void initBase(emitterBase& e, xAssetView asset, uint32_t recordSize) {
    xBaseInit(&e.base, asset.at<xBaseAsset>(0));
    e.base.eventFunc = emitter_EventCB;
    xBaseSetLinks(&e.base, asset, recordSize);
}

// The effect record an emitter names; an id that names no asset, or an asset too short to
// be an effect, leaves the emitter without one.
effectAsset* findEffect(uint32_t id) {
    uint32_t size = 0;
    void* data = xSTFindAsset(id, &size);
    return xAssetView(data, size).at<effectAsset>(0);
}

void setIntensity(const emitterBase& e, float intensity) {
    if (e.record)
        e.record->intensity = intensity;
}

bool effectIntensity(const emitterBase& e, const xVec3&, float& out) {
    if (!e.record)
        return false;
    out = e.record->intensity;
    return true;
}

bool sphereIntensity(const emitterBase& base, const xVec3& listener, float& out) {
    const sphericalEmitter& e = static_cast<const sphericalEmitter&>(base);
    if (!e.record || !e.asset)
        return false;
    const sphericalEmitterAsset& a = *e.asset;
    float cx = a.centre[0], cy = a.centre[1], cz = a.centre[2];
    float dx = listener.x - cx, dy = listener.y - cy, dz = listener.z - cz;
    float distSq = dx * dx + dy * dy + dz * dz;
    // The radius test is done squared. With sameHeight, the centre's y over the listener's y must
    // be within 10% of 1: cy = 10 passes for y = 10.5 but not for y = 12. With falloff, strength
    // drops linearly to 0 at the edge, so half way out gives half the intensity.
    if (distSq > e.radiusSq)
        return false;
    if (a.sameHeight && !(std::fabs(cy / listener.y - 1.0f) <= 0.1f))
        return false;
    if (a.groundedOnly && !playerGrounded())
        return false;
    float intensity = e.record->intensity;
    out = a.falloff ? intensity * (1.0f - std::sqrt(distSq) / static_cast<float>(a.radius))
                    : intensity;
    return true;
}

bool boxIntensity(const emitterBase& base, const xVec3& listener, float& out) {
    const boxEmitter& e = static_cast<const boxEmitter&>(base);
    if (!e.record || !e.asset)
        return false;
    const boxEmitterAsset& a = *e.asset;
    if (a.groundedOnly && !playerGrounded())
        return false;
    const float p[3] = {listener.x, listener.y, listener.z};
    for (int i = 0; i < 3; i++)
        if (p[i] < a.lower[i] || p[i] > a.upper[i])
            return false;
    out = e.record->intensity;
    return true;
}

// Each kind has its own intensity test, but all share setIntensity. It writes the effect record,
// so it changes every emitter that names that effect.
const emitterVTable sEffectVTable = {effectIntensity, setIntensity};
const emitterVTable sSphereVTable = {sphereIntensity, setIntensity};
const emitterVTable sBoxVTable = {boxIntensity, setIntensity};

// The shape of an effect over time: t seconds since its start, `left` seconds to go.
float shapeFactor(const effectAsset& r, float t, float left) {
    float p1 = r.param1;
    float p2 = r.param2;
    switch (r.shape) {
    case SHAPE_CONSTANT:
        return 1.0f;
    // On for param1 seconds, then off for param2. With 0.2 and 0.3, t = 0.6 is 0.1 s into the
    // third cycle, so the factor is 1.
    case SHAPE_SQUARE: {
        float cycle = p1 + p2;
        float q = t / cycle;
        // Whole cycles as an unsigned count; out-of-range values saturate, as the
        // console's conversion does.
        uint32_t n = !(q >= 0.0f) ? 0u : (q >= 4294967296.0f ? 0xFFFFFFFFu : uint32_t(q));
        float into = t - static_cast<float>(n) * cycle;
        return into < p1 ? 1.0f : 0.0f;
    }
    // param1 is cycles per second, and the factor swings between 0 and 1.
    case SHAPE_SINE:
        return (1.0f + std::sin(TWO_PI * p1 * t)) * 0.5f;
    // Ramps to 0 over the last param1 seconds: with 0.5 s left of a 1 s fade, the factor is 0.5.
    case SHAPE_FADE_OUT:
        return left <= p1 ? left / p1 : 1.0f;
    case SHAPE_FADE_IN:
        return t < p1 ? t / p1 : 1.0f;
    default:
        return 0.0f;
    }
}

bool active(const Manager::slot& s) {
    return s.emitter && (s.forever || s.timeLeft > 0.0f);
}

// Add refuses emitters without a record, so every slot's emitter has one, and this and the Manager
// methods read it unchecked.
bool runsWhilePaused(const Manager::slot& s) {
    return s.emitter->record->runsWhilePaused != 0;
}

// The shake is handed back to wind down over 0.3 s rather than stopped dead.
void endShake(Manager::slot& s) {
    if (s.shake) {
        xCameraFXShakeEnd(s.shake, SHAKE_END_SECS);
        s.shake = nullptr;
    }
    s.lastIntensity = 0.0f;
}

} // namespace

// ---------------------------------------------------------------------------------------

void effect::Init(xBase* obj, xAssetView asset) {
    // Built in place over the object's storage. A plain effect is its own record.
    effect* e = new (static_cast<void*>(obj)) effect;
    initBase(*e, asset, sizeof(effectAsset));
    e->vtbl = &sEffectVTable;
    e->record = asset.at<effectAsset>(0);
}

void sphericalEmitter::Init(xBase* obj, xAssetView asset) {
    sphericalEmitter* e = new (static_cast<void*>(obj)) sphericalEmitter;
    initBase(*e, asset, sizeof(sphericalEmitterAsset));
    e->vtbl = &sSphereVTable;
    e->asset = asset.at<sphericalEmitterAsset>(0);
    // An emitter takes its timing, strength and priority from the effect it names, not from its
    // own asset.
    e->record = e->asset ? findEffect(e->asset->effect) : nullptr;
    float r = e->asset ? static_cast<float>(e->asset->radius) : 0.0f;
    e->radiusSq = r * r;
}

// Moves the sphere by rewriting the centre in its asset, which sphereIntensity reads on every
// call.
void sphericalEmitter::UpdatePosition(const xVec3& centre) const {
    if (!asset)
        return;
    asset->centre[0] = centre.x;
    asset->centre[1] = centre.y;
    asset->centre[2] = centre.z;
}

void boxEmitter::Init(xBase* obj, xAssetView asset) {
    boxEmitter* e = new (static_cast<void*>(obj)) boxEmitter;
    initBase(*e, asset, sizeof(boxEmitterAsset));
    e->vtbl = &sBoxVTable;
    e->asset = asset.at<boxEmitterAsset>(0);
    e->record = e->asset ? findEffect(e->asset->effect) : nullptr;
}

int32_t emitter_EventCB(xBase*, xBase* to, uint32_t event, const float* param, xParamWidget,
                        uint32_t) {
    if (event != XEVENT_START_RUMBLE_EFFECT && event != XEVENT_STOP_RUMBLE_EFFECT)
        return 0;
    // The pad index comes from data: one outside the game's pad table is ignored.
    if (!to || !param || !(param[0] > -1.0f && param[0] < float(iPadGetPadTableCount())))
        return 0;
    emitterBase* self = reinterpret_cast<emitterBase*>(to);
    // The index is truncated toward zero. With four table entries, values from -0.99 to 3.99 pick
    // entries 0 to 3.
    _tagxPad* pad = iPadGetPadTableEntry(static_cast<int>(param[0]));
    Manager& m = Manager::Get();
    if (event == XEVENT_START_RUMBLE_EFFECT) {
        m.Add(pad, self);
        return 1;
    }
    if (!self->record)
        return 1;
    // Only the first slot playing the same effect record ends. Its camera shake is left for Update
    // to end.
    for (Manager::slot& s : m.slots) {
        if (s.emitter && s.emitter->record == self->record) {
            s.timeLeft = 0.0f;
            s.forever = 0;
            break;
        }
    }
    return 1;
}

void SetPlayerGroundedHook(bool (*grounded)()) {
    sPlayerGrounded = grounded;
}

// ---------------------------------------------------------------------------------------

Manager& Manager::Get() {
    static Manager sManager{};
    return sManager;
}

namespace {
// A run switched off mid-scene leaves its running effects behind, pointing at emitters and
// camera shakes in memory that power-on lays out anew: the next run forgets them unread.
void forgetSlots() {
    Manager& m = Manager::Get();
    for (Manager::slot& s : m.slots)
        s = Manager::slot{};
    m.priority = nullptr;
}
const bool sPowerOnHooked = hostAddPowerOnHook(forgetSlots);
} // namespace

void Manager::Reset() {
    iPadStopRumble();
    for (slot& s : slots) {
        endShake(s);
        s = slot{};
    }
    priority = nullptr;
}

void Manager::StopRumbling() {
    iPadStopRumble();
}

void Manager::Place(slot& s, emitterBase* e, float duration, bool forever) {
    s.emitter = e;
    s.timeLeft = duration;
    s.forever = forever ? 1 : 0;
    // A duration that is no length of time (NaN, or below zero) ends at once; a NaN kept
    // here would never age and never count as ended, holding its slot for good.
    if (!forever && !(duration > 0.0f))
        s.timeLeft = 0.0f;
}

void Manager::ChoosePriority() {
    // The highest priority among active slots wins. Priority 0 never wins, and on a tie the
    // earlier slot keeps it.
    priority = nullptr;
    int best = 0;
    for (slot& s : slots) {
        if (!active(s))
            continue;
        int p = s.emitter->record->priority;
        if (p > best) {
            best = p;
            priority = &s;
        }
    }
}

int Manager::Add(_tagxPad*, emitterBase* e) {
    // An object whose effect asset is missing or short plays nothing.
    if (!e || !e->record)
        return 0;
    const effectAsset& r = *e->record;
    float d = r.duration;
    // A duration of 0 means the effect runs until stopped.
    bool forever = d == 0.0f;
    uint32_t group = r.group;

    if (priority && priority->emitter) {
        const effectAsset& pr = *priority->emitter->record;
        if (group != 0 && pr.group == group) {
            Place(*priority, e, d, forever);
            priority = nullptr;
            if (r.priority == 0)
                ChoosePriority();
            return 1;
        }
        // A newcomer that does not outrank the priority slot is refused while that slot runs
        // forever or has at least as long left. With 2 s left there, a 1.5 s effect is refused and
        // a 3 s one goes on.
        if (r.priority == 0 || r.priority <= pr.priority) {
            if (priority->forever || priority->timeLeft >= d)
                return 0;
        }
    }

    slot* freeSlot = nullptr;
    // Another slot of the same nonzero group is overwritten even while it plays. Otherwise the
    // first slot that is neither forever nor has time left takes the effect. With no such slot
    // nothing is placed, yet 1 is still returned.
    for (slot& s : slots) {
        if (group != 0 && s.emitter && s.emitter->record->group == group) {
            Place(s, e, d, forever);
            if (!priority && r.priority != 0)
                priority = &s;
            return 1;
        }
        if (!freeSlot && !s.forever && s.timeLeft <= 0.0f)
            freeSlot = &s;
    }
    if (freeSlot) {
        Place(*freeSlot, e, d, forever);
        if (!priority && r.priority != 0)
            priority = freeSlot;
    }
    return 1;
}

float Manager::Intensity(slot& s, const xVec3& listener) {
    float out = 0.0f;
    // An emitter that does not reach the listener plays nothing and ends its shake.
    if (!s.emitter->GetIntensity(listener, out)) {
        endShake(s);
        return 0.0f;
    }
    const effectAsset& r = *s.emitter->record;
    float duration = r.duration;
    float t = duration - s.timeLeft;
    out *= shapeFactor(r, t, duration - t);

    // n is the strength as a fraction of the effect's own intensity, and it scales the shake.
    float n = out / static_cast<float>(r.intensity);
    float shake1 = r.shake1, shake2 = r.shake2, shake3 = r.shake3;
    if (!s.shake) {
        // A shake starts only when shake2 is nonzero and shake1 or shake3 is nonzero.
        if (!((nearZero(shake1) && nearZero(shake3)) || nearZero(shake2)))
            s.shake = xCameraFXShakeForever(n * shake1, shake2, n * shake3, 0.0f, nullptr, nullptr,
                                            r.shakeVertical != 0);
    } else if (r.shape == SHAPE_SQUARE && nearZero(n)) {
        // The off phase of a square wave: the shake dies down instead of stopping dead.
        if (nearZero(s.lastIntensity)) {
            // The first off frame sets decayStep from the last on strength, and later off frames
            // shrink the shake by it. After n = 1 with shake1 = 2, decayStep is 0.05 and magnitude
            // falls by 0.1 a frame, from 2 to 0 in 20 frames.
            s.shake->magnitude = std::fmax(s.shake->magnitude - s.shake->decayStep * shake1, 0.0f);
            s.shake->roll = std::fmax(s.shake->roll - s.shake->decayStep * shake3, 0.0f);
        } else {
            s.shake->decayStep = s.lastIntensity / 20.0f;
        }
    } else {
        s.shake->magnitude = n * shake1;
        s.shake->roll = n * shake3;
    }
    s.lastIntensity = n;
    return out;
}

void Manager::Rumble(_tagxPad* pad, float strength) {
    // Strengths above 1 are capped, so a sum of 0.6 and 0.7 plays at 1. A strength near zero stops
    // the motor instead.
    if (strength > 1.0f)
        strength = 1.0f;
    if (nearZero(strength))
        iPadStopRumble(pad);
    else
        iPadStartRumble(pad, strength);
}

void Manager::Update(_tagxPad* pad, const xVec3& listener, float dt, bool paused) {
    if (!pad || pad->port != 0)
        return;

    // Timers count down only while not negative, so expired and forever slots stop just below
    // zero. When paused, slots not marked to run while paused keep their time.
    for (slot& s : slots) {
        if (!s.emitter || (paused && !runsWhilePaused(s)))
            continue;
        if (s.timeLeft >= 0.0f)
            s.timeLeft -= dt;
    }

    // A forever priority slot plays alone without a new choice. Otherwise the choice is made
    // again, since the old slot may have ended, and the winner plays alone; only when no slot
    // qualifies are the active slots summed.
    if (priority) {
        if (priority->forever) {
            Rumble(pad, Intensity(*priority, listener));
            return;
        }
        ChoosePriority();
        if (priority) {
            Rumble(pad, Intensity(*priority, listener));
            return;
        }
    }

    float sum = 0.0f;
    for (slot& s : slots) {
        if (active(s)) {
            if (paused && !runsWhilePaused(s))
                continue;
            sum += Intensity(s, listener);
        } else if (s.shake) {
            // Slots that are no longer active lose their shakes here.
            endShake(s);
        }
    }
    Rumble(pad, sum);
}

} // namespace xRumble

const xBaseKind xRumbleEffectKind = {
    .name = "effect:Rumble",
    .baseType = 91,
    .size = sizeof(xRumble::effect),
    .assetSize = sizeof(xRumble::effectAsset),
    .init = [](xBase* b, xAssetView a, const xBaseKind&) { xRumble::effect::Init(b, a); },
};

const xBaseKind xRumbleSphericalEmitterKind = {
    .name = "effect:Rumble Spherical Emitter",
    .baseType = 92,
    .size = sizeof(xRumble::sphericalEmitter),
    .assetSize = sizeof(xRumble::sphericalEmitterAsset),
    .init = [](xBase* b, xAssetView a, const xBaseKind&) { xRumble::sphericalEmitter::Init(b, a); },
};

const xBaseKind xRumbleBoxEmitterKind = {
    .name = "effect:Rumble Box Emitter",
    .baseType = 93,
    .size = sizeof(xRumble::boxEmitter),
    .assetSize = sizeof(xRumble::boxEmitterAsset),
    .init = [](xBase* b, xAssetView a, const xBaseKind&) { xRumble::boxEmitter::Init(b, a); },
};
