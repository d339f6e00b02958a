// The player of the collision tests with an animation state it can be put in, a pad whose
// buttons the test sets, and the bowl, carry and lasso state cleared before each test.
#pragma once

#include "core/anim/xAnim.h"
#include "game/player/zEntPlayerAttack.h"
#include "game/player/zEntPlayerBowl.h"
#include "game/player/zEntPlayerCarry.h"
#include "game/player/zEntPlayerFX.h"
#include "game/player/zEntPlayerLasso.h"
#include "game/player/zEntPlayerPhysics.h"
#include "game/scene/zScene.h"
#include "game/zGameState.h"
#include "platform/pad/iPad.h"
#include "playerCollFixture.h"

#include <string>
#include <vector>

namespace qv27test {

// An enemy that keeps what was done to it.
class loggingEnemy : public zNMECommon {
  public:
    std::vector<int32_t> damage; // the damage kinds, in order
    int32_t agrees = 1;          // the answer to "may it be lifted"
    uint32_t ropable = 1;
    uint32_t healthy = 1;
    uint32_t IsHealthy() override { return healthy; }
    std::vector<int32_t> carryStates;
    void Damage(int32_t kind, const xBase*, const xVec3*, int32_t, int32_t) override {
        damage.push_back(kind);
    }
    int32_t SetCarryState(int32_t state) override {
        carryStates.push_back(state);
        return state == 4 ? agrees : 0;
    }
    uint32_t CanRope() override { return ropable; }
};

class bowlCarryFixture : public playerCollFixture {
  protected:
    xAnimState animState{};
    xAnimSingle animSingle{};
    xAnimSingle blendSingle{};
    xAnimPlay animPlay{};
    std::string stateName;
    _tagxPad testPad{};
    _tagxPad* savedPad = nullptr;
    xMat4x3 savedCamera{};
    std::deque<loggingEnemy> loggers;
    std::deque<xMat4x3> mats;
    // The scene the grab search walks.
    zScene zscene{};

    void SetUp() override {
        playerCollFixture::SetUp();
        zPlayerGlobals& p = globals.player;
        p.ent = &player;
        animPlay.Single = &animSingle;
        animPlay.NumSingle = 1;
        animSingle.State = &animState;
        animSingle.CurrentSpeed = 1.0f;
        model.Anim = &animPlay;
        savedPad = globals.pad[0];
        globals.pad[0] = &testPad;
        savedCamera = globals.camera.mat;
        globals.camera.mat = g_I3;
        for (uint8_t& level : p.powerUp)
            level = 0;
        p.bubbleBowlBall[0] = p.bubbleBowlBall[1] = nullptr;
        p.carryEnt = nullptr;
        p.throwTarget = nullptr;
        p.lassoTarget = nullptr;
        globals.lasso.flags = 0;
        p.carryMat = g_I3;
        p.grabActive = 0;
        p.swingVel = {0, 0, 0};
        sBubbleBowlTimer = 0.0f;
        sShouldBubbleBowl = 0;
        sBubbleBowlMultiplier = 1.0f;
        sBowlBlastRadius = sThrowBlastRadius = 0.0f;
        sGauntletHaz = nullptr;
        sStartBubbleBowlTimer = 0.0f;
        gBowlButton = 0;
        zEntPlayerFX::GauntletExplosion::Exploding = 0;
        zEntPlayerFX::GauntletExplosion::Sparking = 0;
        zEntPlayerFX::SuperMachoBowlLightning::Exploding = 0;
        zEntPlayerFX::SuperMachoBowlLightning::TargetCount = 0;
        for (zEntPlayerBowlTarget& t : zEntPlayerBowlTargetPool)
            t = {};
        sBowlTargetHead = sBowlTargetTail = nullptr;
        sNumActiveBowlTargets = 0;
        hammer_button = hammer_start = hammer_first = hammer_throw = 0;
        sLastHammerTime = sThrowChargeTime = gThrowPower = 0.0f;
        for (int32_t i = 0; i < 2; i++) {
            gReticleTarget[i] = nullptr;
            sReticleAlpha[i] = sReticleRot[i] = sTimeToRetarget[i] = 0.0f;
            sTypeOfTarget[i] = 0;
        }
        sNumHitches = 0;
        sHitchAngle = 0.0f;
    }
    // The attack test the bowl uses by default, put back after each test.
    uint8_t (*savedBowlAttack)(xEnt*, zScene*, xBound*, int32_t) = zEntPlayerBowlAttack;
    void TearDown() override {
        globals.pad[0] = savedPad;
        globals.camera.mat = savedCamera;
        zEntPlayerBowlAttack = savedBowlAttack;
        sGauntletHaz = nullptr;
        // A wind-up left with its charge taken would hold back the next test's cruise bubble.
        sShouldBubbleBowl = 0;
        sBubbleBowlTimer = 0.0f;
        sBubbleBowlLastWindupTime = -1.0f;
        sBubbleBowlMultiplier = 1.0f;
        for (int32_t i = 0; i < 2; i++)
            gReticleTarget[i] = nullptr;
        sNumHitches = 0;
        // The targets are this fixture's entities, which go with it.
        zEntPlayerBowlTargetSceneExit();
        playerCollFixture::TearDown();
    }

    void inState(const char* name, float time = 0.0f) {
        stateName = name;
        animState.Name = stateName.c_str();
        animSingle.Time = time;
    }
    // This frame's pad: what is held, and what changed since the last frame.
    void padFrame(uint32_t held, uint32_t pressed = 0, uint32_t released = 0) {
        testPad.held = held;
        testPad.pressed = pressed;
        testPad.released = released;
    }
    // A shown entity of the base type with a model placed at `at`.
    void shape(xEnt& e, uint8_t baseType, const xVec3& at) {
        e.base.baseType = baseType;
        e.base.baseFlags = XBASE_IS_ENTITY | XBASE_ENABLED;
        e.flags = XENT_VISIBLE;
        e.model = &models.emplace_back();
        xMat4x3& m = mats.emplace_back(g_I3);
        m.pos = at;
        e.model->Mat = &m;
        e.bound.type = XBOUND_TYPE_SPHERE;
        e.bound.sph.center = at;
        e.bound.sph.r = 0.5f;
    }
    xEnt& thing(uint8_t baseType, const xVec3& at) {
        xEnt& e = ents.emplace_back();
        shape(e, baseType, at);
        return e;
    }
    // An enemy: base type 43 and an enemy kind's row.
    loggingEnemy& logger(const xVec3& at) {
        static const xBaseKind enemyKind = {.name = "logging enemy",
                                            .flags = XKIND_ENTITY | XKIND_NPC};
        loggingEnemy& n = loggers.emplace_back();
        shape(n.ent, 0x2B, at);
        n.ent.base.kind = &enemyKind;
        return n;
    }
};

} // namespace qv27test
