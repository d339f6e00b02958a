// Rumble: scene objects that describe rumble effects and where in the world they are felt,
// and the manager that mixes up to 16 running effects into one motor strength per frame.
// Only port 0 rumbles.
#pragma once

#include "core/camera/xCameraFX.h"
#include "core/math/xMath3.h"
#include "core/base/xDynAsset.h"
#include "core/pad/xPad.h"

namespace xRumble {

// The asset records (big-endian, used in place); each object's links follow its record.
struct effectAsset : xDynAsset {
    be<float> duration;  // seconds; 0 = runs until stopped
    be<float> intensity; // 0..1
    be<uint32_t> group;  // 0 none; an effect of a running group takes that one's slot
    uint8_t priority;    // 0 none; the highest running priority is felt alone
    uint8_t shape;       // see below
    uint8_t runsWhilePaused;
    uint8_t pad0;
    be<float> param1; // square-wave on time, sine frequency, or fade time
    be<float> param2; // square-wave off time
    be<float> shake1; // camera shake magnitude (scaled by the normalised intensity)
    be<float> shake2; // camera shake cycle length
    be<float> shake3; // camera shake roll (scaled by the normalised intensity)
    uint8_t shakeVertical;
    uint8_t pad1[3];
};
static_assert(sizeof(effectAsset) == 56);

enum : uint8_t {
    SHAPE_CONSTANT = 0,
    SHAPE_SQUARE = 1,
    SHAPE_SINE = 2,
    SHAPE_FADE_OUT = 3,
    SHAPE_FADE_IN = 4,
};

struct sphericalEmitterAsset : xDynAsset {
    be<uint32_t> effect; // id of the effect asset it plays
    be<float> radius;
    be<float> centre[3];
    uint8_t sameHeight;
    uint8_t falloff; // fades with the distance from the centre
    uint8_t groundedOnly;
    uint8_t pad0;
};
static_assert(sizeof(sphericalEmitterAsset) == 40);

struct boxEmitterAsset : xDynAsset {
    be<uint32_t> effect;
    be<float> lower[3];
    be<float> upper[3];
    uint8_t groundedOnly;
    uint8_t pad0[3];
};
static_assert(sizeof(boxEmitterAsset) == 48);

struct emitterBase;
struct emitterVTable {
    // Given the listener's position: whether it feels the rumble, and how strongly.
    bool (*GetIntensity)(const emitterBase& e, const xVec3& listener, float& out);
    void (*SetIntensity)(const emitterBase& e, float intensity);
};

// An object that plays a rumble effect: the scene object's base, the effect record it
// plays (null when its asset is missing or too short, which makes the object inert) and
// its operations.
struct emitterBase {
    xBase base;
    effectAsset* record;
    const emitterVTable* vtbl;

    bool GetIntensity(const xVec3& listener, float& out) const {
        return vtbl->GetIntensity(*this, listener, out);
    }
    void SetIntensity(float intensity) const { vtbl->SetIntensity(*this, intensity); }
};

// The initialisers of the three dynamic types take the object's memory (the size of its
// type) and its asset; the asset's bytes are checked against the record and its links.

// "effect:Rumble" (base type 91): felt everywhere.
struct effect : emitterBase {
    static void Init(xBase* obj, xAssetView asset);
};

// "effect:Rumble Spherical Emitter" (base type 92).
struct sphericalEmitter : emitterBase {
    sphericalEmitterAsset* asset;
    float radiusSq;

    void UpdatePosition(const xVec3& centre) const;
    static void Init(xBase* obj, xAssetView asset);
};

// "effect:Rumble Box Emitter" (base type 93).
struct boxEmitter : emitterBase {
    boxEmitterAsset* asset;

    static void Init(xBase* obj, xAssetView asset);
};

// Event 231 "StartRumbleEffect" and 639 "StopRumbleEffect", param[0] = pad index.
int32_t emitter_EventCB(xBase* from, xBase* to, uint32_t event, const float* param,
                        xParamWidget widget, uint32_t widgetID);

// Whether the player stands on something (the hit bit of its first collision record),
// registered by the game; without it grounded-only emitters are never felt.
void SetPlayerGroundedHook(bool (*grounded)());

class Manager {
  public:
    static constexpr int SLOTS = 16;
    struct slot {
        emitterBase* emitter;
        float timeLeft;
        float lastIntensity; // normalised
        cameraFX* shake;
        uint8_t forever;
    };

    static Manager& Get();
    void Reset();
    void StopRumbling();
    // 0 when refused, else 1 (also when every slot was busy and nothing started).
    int Add(_tagxPad* pad, emitterBase* e);
    void Update(_tagxPad* pad, const xVec3& listener, float dt, bool paused);

    slot slots[SLOTS];
    slot* priority;

  private:
    void Place(slot& s, emitterBase* e, float duration, bool forever);
    void ChoosePriority();
    float Intensity(slot& s, const xVec3& listener);
    static void Rumble(_tagxPad* pad, float strength);
};

} // namespace xRumble

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind xRumbleEffectKind;
extern const xBaseKind xRumbleSphericalEmitterKind;
extern const xBaseKind xRumbleBoxEmitterKind;
