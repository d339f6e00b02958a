#include "game/player/zEntPlayerCar.h"

#include "core/anim/xAnim.h"
#include "core/entity/xEnt.h"
#include "core/fx/xScrFx.h"
#include "core/math/xColor.h"
#include "core/model/xModel.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zEntPlayerCollision.h"
#include "game/zGameState.h"
#include "game/zGlobals.h"
#include "platform/pad/iPad.h"
#include "platform/system/iSystem.h"

#include <cmath>

// ---- The car, as far as it is built -----------------------------------------------------------

// hook: until the drivable car
void zCar::Initialize(xEnt*) {}

// hook: until the drivable car
uint32_t zCar::HandleEvent(xBase* from, xBase* to, uint32_t event, const float* param,
                           xBase* widget, uint32_t widgetId) {
    // No event is the car's own yet: all of them are the player's.
    zEntPlayerEventCB(from, to, event, param, widget, widgetId);
    return 0;
}

void zCar::SetMatrix(const xMat4x3* m) {
    lastMat = mat;
    mat = *m;
}

xMat4x3* zCar::GetMatrix() {
    return &mat;
}

// hook: until the drivable car
void zCar::CarUpdate(float, float, bool, bool, bool) {}

void zCar::SetFullHealth() {
    damage = 0;
}

// hook: until the drivable car
bool zCar::CanPickupNitros() {
    return true;
}
// hook: until the drivable car
void zCar::AddNitros(int32_t) {}

void zCar::GiveHealth(int32_t count) {
    if (count > 0)
        damage = damage > count ? damage - count : 0;
}

// hook: until the drivable car
void zCar::UpdateEffects(float) {}
// hook: until the drivable car
void zCar::UpdateAnimState(xEnt*) {}
// hook: until the drivable car
void zCar::SoundUpdate() {}
// hook: until the drivable car
void zCar::SoundPlayHorn() {}
// hook: until the drivable car
void zCar::RenderBrakeLights(xModelInstance*) {}
// hook: until the drivable car
void zCar::Exit() {}

// ---- The driving glue -------------------------------------------------------------------------

namespace {

zCar playerCar = {};
zCar* sCar = &playerCar;
// Set by the death fade until the next death: a held fade stays on the screen, and is not
// started again while it does.
bool sDeathFaded = false;

constexpr int32_t STICK_DEAD = 40;
constexpr uint32_t PAD_THROTTLE = 0x10000;
constexpr uint32_t PAD_BRAKE = 0x80000;
constexpr uint32_t PAD_BOOST = 0x1000;
constexpr uint32_t PAD_HORN = 0x20000;
constexpr int32_t CAR_HEALTH = 3;
constexpr float DEATH_TIME = 10.0f;
constexpr float FADE_START = 0.3f;
constexpr float FADE_TIME = 0.15f;
constexpr int32_t GAME_STATE_LOSE_CHANCE = 2;

void countDown(float& t, float dt) {
    t -= dt;
    if (t < 0.0f)
        t = 0.0f;
}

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
    sCar = car != nullptr ? car : &playerCar;
}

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
    if (p.controlOwner == 0 && pad != nullptr) {
        // The pad's stick x is positive to the right; the car steers by its negation.
        steer = zEntPlayerCarStick(-static_cast<int32_t>(pad->analogRaw[0]));
        throttle = (pad->held & PAD_THROTTLE) != 0;
        brake = (pad->held & PAD_BRAKE) != 0;
        boost = (pad->held & PAD_BOOST) != 0;
        if (pad->pressed & PAD_HORN)
            car.SoundPlayHorn();
    }

    xEntBeginUpdate(ent, scene, dt);

    const float step = 1.0f / VBLANKS_PER_SEC;
    const int32_t n = dt > 1.5f * step ? static_cast<int32_t>(std::ceil(dt / step)) : 1;
    for (int32_t i = 0; i < n; i++) {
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
        if (d->Health == 0) {
            if (p.controlOwner == 0) {
                p.damageTimer = DEATH_TIME;
                sDeathFaded = false;
                zEntPlayerControlOff(ZCONTROL_OWNER_DEATH);
            } else {
                p.damageTimer -= dt;
                if (p.damageTimer <= FADE_START && animSpeed(ent) == 0.0f && !xScrFxIsFading() &&
                    !sDeathFaded) {
                    sDeathFaded = true;
                    const xColor_tag clear = {0, 0, 0, 0};
                    const xColor_tag black = {0, 0, 0, 255};
                    xScrFxFade(&clear, &black, FADE_TIME, 1);
                    p.damageTimer = FADE_START;
                }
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

    countDown(p.damageTimer, dt);
    countDown(p.controlGraceTime, dt);
}

int32_t zEntPlayerCarHandleEvents(xBase* from, xBase* to, uint32_t event, const float* param,
                                  xParamWidget widget, uint32_t widgetId) {
    return static_cast<int32_t>(sCar->HandleEvent(from, to, event, param, widget.object, widgetId));
}

void zEntPlayerCarRenderFX(xEnt* ent) {
    if (ent != nullptr)
        sCar->RenderBrakeLights(ent->model);
}

void zEntPlayerCarExit() {
    sCar->Exit();
}
