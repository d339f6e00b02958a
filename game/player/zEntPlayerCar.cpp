/*
 * Runs the player's car: a zCar object that holds the driving state, swaps damage models by damage
 * level, and plays sounds, one-liners and rumbles, plus the glue that feeds the pad into it each
 * frame. Initialize finds the damage models and rumble objects, then calls Reset, which zeroes the
 * driving state and looks up the emitters, brake-light texture and nitro counter. Exit frees
 * damage models 1 to 3 and drops every scene pointer, so Initialize must run again before the car
 * is used. Each glue function acts on sCar, which is playerCar unless zEntPlayerCarUse hands in
 * another car.
 */
#include "game/player/zEntPlayerCar.h"

#include "core/anim/xAnim.h"
#include "core/base/xBaseKind.h"
#include "core/entity/xEnt.h"
#include "core/event/xEvent.h"
#include "core/fx/xScrFx.h"
#include "core/logic/xCounter.h"
#include "core/math/xColor.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "core/pack/xST.h"
#include "core/pad/xRumble.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "game/event/zEvent.h"
#include "game/fx/zParEmitter.h"
#include "game/fx/zParPTank.h"
#include "game/player/zEntPlayer.h"
#include "game/scene/zScene.h"
#include "game/player/zEntPlayerCollision.h"
#include "game/zGameState.h"
#include "game/zGlobals.h"
#include "platform/pad/iPad.h"
#include "host/os/hostOS.h"
#include "platform/system/iSystem.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

// ---- The car object ---------------------------------------------------------------------------

xModelInstance* sDamageModelInstances[4] = {};
// Reset fills this from sEmitterNames, index for index, and Exit clears it.
xParEmitter* zCarEmitters[ZCAR_EMIT_COUNT] = {};
void* zCarBrakeLightTexture = nullptr;

namespace {

// Event ids the car answers or sends.
constexpr uint32_t EV_PLAYER_DEATH = 51;
constexpr uint32_t EV_GIVE_HEALTH = 54;
constexpr uint32_t EV_ENGINE_START = 772;
constexpr uint32_t EV_ENGINE_STOP = 773;

// The one-liners: 7 rows bound, the eighth ends the table.
zStreamedSound carOneLinersData[8] = {
    {"OneL_Car_Smash_Crate_SG", 40.0f, 0xA00, 0.0f, nullptr},
    {"", 0.0f, 0, 0.0f, nullptr},
    {"OneL_Car_Boost_SG", 40.0f, 0xC80, 0.0f, nullptr},
    {"OneL_Car_Reverse_SG", 40.0f, 0x1900, 0.0f, nullptr},
    {"OneL_Car_Slippery_SG", 40.0f, 0x1900, 0.0f, nullptr},
    {"OneL_Car_Damaged_SG", 40.0f, 0x1080, 0.0f, nullptr},
    {"OneL_Car_Got_Health_SG", 40.0f, 0x2580, 0.0f, nullptr},
    {nullptr, 0.0f, 0, 0.0f, nullptr},
};

// The order must match the zCarEmitters indices, since Reset pairs the two arrays by index.
const char* const sEmitterNames[ZCAR_EMIT_COUNT] = {
    "CAR_SMOKE_EMIT", "CAR_KETCHUP_EMIT", "CAR_MUSTARD_EMIT", "CAR_SEEDS_EMIT", "CAR_GRASS_EMIT",
    "CAR_SAND_EMIT",  "CAR_DIRT_EMIT",    "CAR_WATER_EMIT",   "CAR_STEAM_EMIT", "CAR_OIL_EMIT"};

// The brake lights' texture asset.
constexpr uint32_t BRAKE_LIGHT_TEXTURE = 0xF09CA85F;

// Asset type tags for xSTFindAssetOfType, so that only a model or a texture is accepted for a
// given hash.
constexpr uint32_t ASSET_MODL = xFourCC('M', 'O', 'D', 'L');
constexpr uint32_t ASSET_RWTX = xFourCC('R', 'W', 'T', 'X');

// Reset stores this in reverseBeepAt to mark that no reverse beep is scheduled.
constexpr iTime REVERSE_BEEP_UNSET = 0xFFFFFFFF;

// A scene object by name, taken only when it is of the kind asked for.
xBase* findOfKind(const char* name, const xBaseKind* a, const xBaseKind* b = nullptr,
                  const xBaseKind* c = nullptr) {
    // Kinds are compared by pointer identity, and b and c are optional. An object with a null
    // kind, or a counter found under a rumble's name, yields null.
    xBase* o = zSceneFindObject(xStrHash(name));
    if (o == nullptr || o->kind == nullptr)
        return nullptr;
    return o->kind == a || (b != nullptr && o->kind == b) || (c != nullptr && o->kind == c)
               ? o
               : nullptr;
}

xBase* findRumble(const char* name) {
    return findOfKind(name, &xRumbleEffectKind, &xRumbleSphericalEmitterKind,
                      &xRumbleBoxEmitterKind);
}

} // namespace

// Slot 0 and slots past the table are ignored. A negative volume passes no volume pointer at all.
void zCarPlay(zCar& car, int32_t slot, float volume) {
    if (slot <= 0 || slot >= ZCAR_SOUND_SLOTS)
        return;
    const float* v = volume >= 0.0f ? &volume : nullptr;
    xSndMgrPlay(zCarSoundAsset[slot], 2, nullptr, nullptr, car.ent, v, nullptr);
}

// Out-of-range slots give -1, the same value Reset uses for "no sound handle".
iSndHandle zCarPlayHandle(zCar& car, int32_t slot) {
    if (slot <= 0 || slot >= ZCAR_SOUND_SLOTS)
        return -1;
    return xSndMgrPlay(zCarSoundAsset[slot], 2, nullptr, nullptr, car.ent, nullptr, nullptr);
}

// Plays only when the slot is below the bound count and the sound array exists.
void zCarOneLiner(zCar& car, uint32_t slot) {
    if (car.oneLiners.count > slot && car.oneLiners.sounds != nullptr)
        car.oneLiners.sounds[slot].PlaySound();
}

// The rumble event gets the active pad index as a float in param[0]. The intensity is only set
// when the caller asks for it.
void zCarRumble(xBase* rumble, float intensity, bool setIntensity) {
    if (rumble == nullptr)
        return;
    if (setIntensity)
        reinterpret_cast<xRumble::emitterBase*>(rumble)->SetIntensity(intensity);
    const float param[4] = {static_cast<float>(globals.currentActivePad), 0.0f, 0.0f, 0.0f};
    zEntEvent(rumble, XEVENT_START_RUMBLE_EFFECT, param);
}

// Binds 7 rows of one-liners; the eighth row ends the table. Damage model 0 is the player's car
// model if there is one, otherwise the entity's own model. Initialize finishes with a Reset at the
// origin with yaw 0.
void zCar::Initialize(xEnt* e) {
    zCarSoundInitAssetTable();
    oneLiners.InitWithSounds(carOneLinersData, 7);
    sDamageModelInstances[0] = globals.player.modelCar != nullptr
                                   ? globals.player.modelCar
                                   : (e != nullptr ? e->model : nullptr);
    for (int32_t level = 1; level <= 3; level++) {
        char name[40];
        // For level 2 this gives "roviz_wagon_damage2_bind.dff".
        std::snprintf(name, sizeof(name), "roviz_wagon_damage%1d_bind.dff", level);
        RpAtomic* atomic =
            static_cast<RpAtomic*>(xSTFindAssetOfType(xStrHash(name), ASSET_MODL, nullptr));
        // Each level gets its own instance, which Exit frees. A missing asset leaves null, so
        // ModelSwap keeps the current model for that level.
        sDamageModelInstances[level] =
            atomic != nullptr ? xModelInstanceAllocReuse(atomic, nullptr, 0, 0, nullptr, nullptr)
                              : nullptr;
    }
    rumbleCollide = findRumble("RUMBLE_CAR_COLLIDE");
    rumbleDamage = findRumble("RUMBLE_CAR_DAMAGE");
    rumbleBoostStart = findRumble("RUMBLE_CAR_BOOST_START");
    rumbleBoost = findRumble("RUMBLE_CAR_BOOST");
    blur = xModelBlur{};
    const xVec3 origin = {0.0f, 0.0f, 0.0f};
    Reset(e, 0.0f, &origin);
}

// The intact model is put on the entity directly because ModelSwap returns early when damage is
// already DAMAGE_NONE. Without this, a first Reset would leave the entity's own model in place.
void zCar::Reset(xEnt* e, float startYaw, const xVec3* pos) {
    ent = e;
    if (ent != nullptr && sDamageModelInstances[0] != nullptr)
        ent->model = sDamageModelInstances[0];
    ModelSwap(DAMAGE_NONE, true);
    spinning = spinLeft = spinRight = crashed = landedHard = inJump = succeeded = failed = 0;
    engineOn = 0;
    playStopSound = 1;
    boostSound = -1;
    nitros = 0;
    yaw = startYaw;
    bunPos = pos != nullptr ? *pos : xVec3{0.0f, 0.0f, 0.0f};
    bunVel = {0.0f, 0.0f, 0.0f};
    jumpHeight = jumpSpeed = jumpBlend = 0.0f;
    propAngle = 0;
    vel = {0.0f, 0.0f, 0.0f};
    suspension = 0.0f;
    onGround = 1;
    airTime = 0.0f;
    // ModelSwap's bubbles use these values: their centre sits 0.7 along the car's up axis, at
    // radius 1.3.
    sphereHeight = 0.7f;
    sphereRadius = 1.3f;
    floorBand = 0.15f;
    boostTime = oilTimer = animBlend = 0.0f;
    animRequest = 0;
    for (int32_t i = 0; i < ZCAR_EMIT_COUNT; i++)
        zCarEmitters[i] = zParEmitterFind(xStrHash(sEmitterNames[i]));
    skid = 0.0f;
    steer = 0.0f;
    surface = &surfaceDescriptors[0];
    surfaceIndex = 0;
    zCarBrakeLightTexture = xSTFindAssetOfType(BRAKE_LIGHT_TEXTURE, ASSET_RWTX, nullptr);
    damage = DAMAGE_NONE;
    oneLiners.Reset();
    enginePitch = 1.0f;
    engineSound = -1;
    engineSoundLevel = 4;
    boostLoopSound = -1;
    throttleEngaged = 1;
    reverseBeepAt = REVERSE_BEEP_UNSET;
    reverseSound = -1;
    soundSurface = nullptr;
    driveSound = skidSound = -1;
    oilLinePlayed = 0;
    // The counter is kept only if the object is of counter kind; otherwise it is null.
    nitroCounter = findOfKind("COUNTER_NITRO", &xCounterKind);
}

// Asking for the current level or an out-of-range level does nothing. The new instance takes over
// the old instance's Anim and first matrix, and the Anim is pointed back at the new instance.
void zCar::ModelSwap(int32_t level, bool bubbles) {
    if (damage == level || level < DAMAGE_NONE || level > DAMAGE_DESTROYED)
        return;
    xModelInstance* next = sDamageModelInstances[level];
    // A level whose model is missing keeps the model it has: only the level changes.
    if (ent != nullptr && ent->model != nullptr && next != nullptr) {
        xModelInstance* old = ent->model;
        if (next != old) {
            next->Anim = old->Anim;
            if (old->Mat != nullptr && next->Mat != nullptr)
                next->Mat[0] = old->Mat[0];
        }
        if (next->Anim != nullptr)
            next->Anim->ModelInst = next;
        next->Flags |= XMODEL_ANIMATED | XMODEL_CHOOSE_TRANSITION;
        ent->model = next;
    }
    damage = level;
    if (!bubbles)
        return;
    // One temporary block holds 100 positions followed by 100 velocities. Each velocity is a
    // random unit direction, and its position is that direction scaled by sphereRadius and moved
    // to the centre.
    constexpr uint32_t COUNT = 100;
    void* block = iMemPushTemp(2 * COUNT * sizeof(xVec3));
    if (block == nullptr)
        return;
    xVec3* positions = static_cast<xVec3*>(block);
    xVec3* velocities = positions + COUNT;
    const xVec3 centre = mat.pos + mat.up * sphereHeight;
    const xSphere unit = {{0.0f, 0.0f, 0.0f}, 1.0f};
    for (uint32_t i = 0; i < COUNT; i++) {
        xVec3 p;
        xSphereRandomPointOnSphere(unit, p);
        velocities[i] = p;
        positions[i] = p * sphereRadius + centre;
    }
    zParPTankSpawnBubbles(positions, velocities, COUNT, 1.0f);
    iMemPopTemp(block);
}

// If the entity is showing a damage model, it is switched back to the intact model before that
// instance is freed. ModelSwap makes the instances share one Anim pointer, so the Anim is detached
// from each instance before it is freed.
void zCar::Exit() {
    for (int32_t level = 1; level <= 3; level++) {
        xModelInstance*& m = sDamageModelInstances[level];
        if (m == nullptr)
            continue;
        if (ent != nullptr && ent->model == m)
            ent->model = sDamageModelInstances[0];
        m->Anim = nullptr;
        xModelInstanceFree(m);
        m = nullptr;
    }
    // The intact model and everything else the set-up found lay in the scene: the next
    // set-up finds them again.
    sDamageModelInstances[0] = nullptr;
    for (xParEmitter*& e : zCarEmitters)
        e = nullptr;
    zCarBrakeLightTexture = nullptr;
    rumbleCollide = rumbleDamage = rumbleBoostStart = rumbleBoost = nullptr;
    nitroCounter = nullptr;
    // The car's entity goes with the scene too: the next set-up hands it the new one.
    ent = nullptr;
    // The damage went with its models: the next set-up starts from an intact car, as the
    // first did, and puffs no repair bubbles where this scene left the car.
    damage = DAMAGE_NONE;
}

// The four events handled here return 0 without reaching zEntPlayerEventCB. Every other event is
// passed to that callback, and this method returns 0 in every case.
uint32_t zCar::HandleEvent(xBase* from, xBase* to, uint32_t event, const float* param,
                           xBase* widget, uint32_t widgetId) {
    switch (event) {
    case XEVENT_HIT:
        // The side of the spin comes from a random draw.
        SpinHit((std::rand() & 1) == 0);
        return 0;
    case EV_GIVE_HEALTH: {
        // The amount is param[0] truncated to an integer, and a missing or zero amount counts as
        // 1. A negative amount damages the car by one level through SpinHit, so -2 gives one hit,
        // not two.
        int32_t amount = param != nullptr ? static_cast<int32_t>(param[0]) : 1;
        if (amount == 0)
            amount = 1;
        if (amount > 0)
            GiveHealth(amount);
        else
            SpinHit((std::rand() & 1) == 0);
        return 0;
    }
    case EV_ENGINE_START:
        engineOn = 1;
        playStopSound = 1;
        return 0;
    case EV_ENGINE_STOP:
        engineOn = 0;
        // The stop sound plays unless param[0] is present and nonzero.
        playStopSound = param == nullptr || param[0] == 0.0f ? 1 : 0;
        return 0;
    default:
        break;
    }
    zEntPlayerEventCB(from, to, event, param, widget, widgetId);
    return 0;
}

void zCar::SpinHit(bool left) {
    // Hits are ignored while any spin flag is set or once the car is destroyed. Each accepted hit
    // raises damage by exactly one level.
    if (spinning || spinLeft || spinRight || damage >= DAMAGE_DESTROYED)
        return;
    if (left)
        spinLeft = 1;
    else
        spinRight = 1;
    ModelSwap(damage + 1, true);
    if (damage == DAMAGE_DESTROYED) {
        // On destruction the death event is sent from the entity to itself, and the engine is
        // switched off.
        if (ent != nullptr)
            zEntEvent(&ent->base, &ent->base, EV_PLAYER_DEATH);
        engineOn = 0;
        zCarPlay(*this, ZCAR_SND_DESTROYED);
        return;
    }
    zCarPlay(*this, ZCAR_SND_HIT_DAMAGE, 1.0f);
    zCarRumble(rumbleDamage, 1.0f, true);
    zCarOneLiner(*this, 5);
}

void zCar::SetMatrix(const xMat4x3* m) {
    // Keeps the previous matrix in lastMat before the new one replaces it.
    lastMat = mat;
    mat = *m;
}

xMat4x3* zCar::GetMatrix() {
    return &mat;
}

void zCar::SetFullHealth() {
    // Clears only the spin and result flags; crashed, landedHard and inJump keep their values.
    ModelSwap(DAMAGE_NONE, true);
    spinning = spinLeft = spinRight = succeeded = failed = 0;
}

bool zCar::CanPickupNitros() {
    return nitros < MAX_NITROS;
}

void zCar::AddNitros(int32_t count) {
    // No clamp is applied here, so callers check CanPickupNitros first.
    nitros += count;
    zCarPlay(*this, ZCAR_SND_BOOST_PICKUP);
}

void zCar::GiveHealth(int32_t count) {
    if (damage == DAMAGE_DESTROYED)
        return;
    zCarOneLiner(*this, 6);
    // Damage goes down by count, clamped to 0..3. For example, damage 2 with count 5 gives level
    // 0, which swaps to the intact model with bubbles.
    int32_t level = damage - count;
    level = level < 0 ? 0 : (level > 3 ? 3 : level);
    ModelSwap(level, true);
}

// ---- The driving glue -------------------------------------------------------------------------

namespace {

// The default car; sCar points here unless zEntPlayerCarUse hands in another car.
zCar playerCar = {};
zCar* sCar = &playerCar;
// Set by the death fade until the next death: a held fade stays on the screen, and is not
// started again while it does.
bool sDeathFaded = false;

// Raw stick values from -40 to 40 count as centred.
constexpr int32_t STICK_DEAD = 40;
// Pad bit masks, tested against held for driving and against pressed for the horn.
constexpr uint32_t PAD_THROTTLE = 0x10000;
constexpr uint32_t PAD_BRAKE = 0x80000;
constexpr uint32_t PAD_BOOST = 0x1000;
constexpr uint32_t PAD_HORN = 0x20000;
// Health shown to the player is 3 minus the damage level, floored at 0.
constexpr int32_t CAR_HEALTH = 3;
// Starting value of damageTimer when health hits 0; FADE_START is the timer value at which the
// fade may start, and FADE_TIME is the fade's length.
constexpr float DEATH_TIME = 10.0f;
constexpr float FADE_START = 0.3f;
constexpr float FADE_TIME = 0.15f;
constexpr int32_t GAME_STATE_LOSE_CHANCE = 2;

// The car's models, emitters and texture lay in the console's memory: a run switched off in
// the car leaves none of them to the next run, whose first scene exit would free them again.
const bool sPowerOnHooked = hostAddPowerOnHook([] {
    // Only clears the pointers; nothing is freed.
    for (xModelInstance*& m : sDamageModelInstances)
        m = nullptr;
    for (xParEmitter*& e : zCarEmitters)
        e = nullptr;
    zCarBrakeLightTexture = nullptr;
    playerCar = zCar{};
    sCar = &playerCar;
    sDeathFaded = false;
});

// Counts down but never below zero.
void countDown(float& t, float dt) {
    t -= dt;
    if (t < 0.0f)
        t = 0.0f;
}

// Speed of the first single animation, or 0 when there is none. The death fade waits until this is
// 0.
float animSpeed(const xEnt* ent) {
    const xModelInstance* m = ent->model;
    if (m == nullptr || m->Anim == nullptr || m->Anim->Single == nullptr || m->Anim->NumSingle == 0)
        return 0.0f;
    return m->Anim->Single[0].CurrentSpeed;
}

} // namespace

zCar* zEntPlayerCarGetCar() {
    return sCar;
}

void zEntPlayerCarUse(zCar* car) {
    // Passing null goes back to playerCar.
    sCar = car != nullptr ? car : &playerCar;
}

// Maps a raw stick value to -1..1 with a dead zone. For example, 84 gives (84-40)/87 ≈ 0.506, and
// -84 gives -44/88 = -0.5. The extremes 127 and -128 return exactly 1 and -1.
float zEntPlayerCarStick(int32_t v) {
    if (v >= -STICK_DEAD && v <= STICK_DEAD)
        return 0.0f;
    if (v >= 127)
        return 1.0f;
    if (v <= -128)
        return -1.0f;
    if (v > 0)
        return static_cast<float>(v - STICK_DEAD) / 87.0f;
    return static_cast<float>(v + STICK_DEAD) / 88.0f;
}

void zEntPlayerCarUpdate(xEnt* ent, xScene* scene, float dt) {
    if (ent == nullptr || ent->frame == nullptr)
        return;
    zPlayerGlobals& p = globals.player;
    zCar& car = *sCar;

    float steer = 0.0f;
    bool throttle = false, brake = false, boost = false;
    const _tagxPad* pad = globals.pad[0];
    // The pad is read only while no one else holds control. Steering uses the raw stick, not
    // zEntPlayerCarStick.
    if (p.controlOwner == 0 && pad != nullptr) {
        // The pad's stick x is positive to the right; the car steers by its negation.
        steer = -static_cast<float>(pad->analogRaw[0]);
        throttle = (pad->held & PAD_THROTTLE) != 0;
        brake = (pad->held & PAD_BRAKE) != 0;
        boost = (pad->held & PAD_BOOST) != 0;
        if (pad->pressed & PAD_HORN)
            car.SoundPlayHorn();
    }

    xEntBeginUpdate(ent, scene, dt);

    const float step = 1.0f / VBLANKS_PER_SEC;
    // Long frames are split into substeps of one vblank each. A dt of 2.5 steps runs ceil(2.5) = 3
    // substeps, while anything up to 1.5 steps runs one.
    const int32_t n = dt > 1.5f * step ? static_cast<int32_t>(std::ceil(dt / step)) : 1;
    for (int32_t i = 0; i < n; i++) {
        // The frame matrix is copied in and out on every substep, so each substep starts from the
        // last one's result and lastMat holds the previous substep's matrix.
        car.SetMatrix(&ent->frame->transform);
        car.CarUpdate(dt / static_cast<float>(n), steer, throttle, brake, boost);
        ent->frame->transform = *car.GetMatrix();
        if (p.controlOwner != 0 && p.controlOnPending != 0) {
            zEntPlayerControlOn(ZCONTROL_OWNER_EVENT);
            p.controlOnPending = 0;
        }
    }

    zEntPlayerCollTrigger(ent, scene);

    zPlayerCharData* d = p.currentCharData;
    if (d != nullptr) {
        d->Health = CAR_HEALTH - car.damage;
        if (d->Health < 0)
            d->Health = 0;
        // On the first frame at zero health, the timer is set and control is taken away with the
        // death owner. Later frames take the else branch and count the timer down.
        if (d->Health == 0) {
            if (p.controlOwner == 0) {
                p.damageTimer = DEATH_TIME;
                sDeathFaded = false;
                zEntPlayerControlOff(ZCONTROL_OWNER_DEATH);
            } else {
                p.damageTimer -= dt;
                // The fade starts once: the car's animation must have stopped, no other fade may
                // be running, and the timer is then set back to FADE_START.
                if (p.damageTimer <= FADE_START && animSpeed(ent) == 0.0f && !xScrFxIsFading() &&
                    !sDeathFaded) {
                    sDeathFaded = true;
                    const xColor_tag clear = {0, 0, 0, 0};
                    const xColor_tag black = {0, 0, 0, 255};
                    xScrFxFade(&clear, &black, FADE_TIME, 1);
                    p.damageTimer = FADE_START;
                }
                // When time runs out, the lose-chance state is entered, health is restored to max
                // and the car is repaired.
                if (p.damageTimer <= 0.0f) {
                    zGameStateSwitch(GAME_STATE_LOSE_CHANCE);
                    d->Health = d->MaxHealth;
                    car.SetFullHealth();
                }
            }
        }
    }

    xEntEndUpdate(ent, scene, dt);
    car.UpdateEffects(dt);
    car.UpdateAnimState(ent);
    car.SoundUpdate();

    // Both timers are clamped at zero each frame.
    countDown(p.damageTimer, dt);
    countDown(p.controlGraceTime, dt);
}

int32_t zEntPlayerCarHandleEvents(xBase* from, xBase* to, uint32_t event, const float* param,
                                  xParamWidget widget, uint32_t widgetId) {
    // Only the widget's object is passed on to the car.
    return static_cast<int32_t>(sCar->HandleEvent(from, to, event, param, widget.object, widgetId));
}

void zEntPlayerCarRenderFX(xEnt* ent) {
    // The brake lights are drawn on the entity's current model, whichever damage level it shows.
    if (ent != nullptr)
        sCar->RenderBrakeLights(ent->model);
}

void zEntPlayerCarExit() {
    // Exits whichever car is in use, so a car handed in through zEntPlayerCarUse gets this Exit
    // instead of playerCar.
    sCar->Exit();
}
