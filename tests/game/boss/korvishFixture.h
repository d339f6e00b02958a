// The world both Korvish fights' tests stand in: the hazard handlers with the fixture's ball
// model, the behaviour manager with the enemy goals, a camera group of the test's own, and a
// player in health at a place; and the mail the tests send the boss.
#pragma once

#include "game/enemy/hazardFixture.h"

#include "core/behave/xBehaveMgr.h"
#include "core/camera/xCam.h"
#include "core/entity/xEnt.h"
#include "core/math/xMath3.h"
#include "core/math/xRand.h"
#include "core/model/xModel.h"
#include "game/camera/zCamera.h"
#include "game/enemy/goals/zNMEGoals.h"
#include "game/enemy/zMODEnemy.h"
#include "game/enemy/zNMECommon.h"
#include "game/enemy/zNMEMsg.h"
#include "game/player/zEntCruiseBubble.h"
#include "game/player/zEntPlayer.h"
#include "game/zGlobals.h"

#include <gtest/gtest.h>

namespace korvishtest {

class bossFixture : public haztest::fixture {
  protected:
    zPlayerGlobals savedPlayer{};
    int32_t savedCurrent = 0;
    xCamGroup* savedGroup = nullptr;
    xCamGroup camGroup{};
    xEnt player{};
    xEntFrame frame{};
    xModelInstance playerModel{};
    xMat4x3 playerMat{};

    void SetUp() override {
        haztest::fixture::SetUp();
        for (int32_t t = 0; t < HAZ_TYPE_COUNT; t++) {
            GlobalData::haztypeHandlers[t] = saved[t];
            saved[t]->ScenePrepare();
            saved[t]->model = ball->atomic;
        }
        xBehaveMgr_PowerOn();
        xBehaveMgr_Startup();
        ASSERT_EQ(zNMEGoals_RegisterTypes(xBehaveMgr_GetSelf()->GetFactory()), 1);
        xrand_RandomInit();
        sceneEnter();
        savedPlayer = globals.player;
        savedCurrent = gCurrentPlayer;
        savedGroup = gCameraGroup;
        camGroup.create();
        gCameraGroup = &camGroup;
        NME::GlobalData::flg_wonder = 0;
        placePlayer({0, 0, 100});
        cruise_bubble::Cam_Launch = nullptr;
        cruise_bubble::Cam_Return = nullptr;
    }
    void TearDown() override {
        HAZ_Reset();
        xBehaveMgr_Shutdown();
        for (int32_t t = 0; t < HAZ_TYPE_COUNT; t++) {
            saved[t]->model = nullptr;
            saved[t]->ScenePrepare();
        }
        sceneExit();
        gCameraGroup = savedGroup;
        globals.player = savedPlayer;
        gCurrentPlayer = savedCurrent;
        NME::GlobalData::flg_wonder = 0;
        cruise_bubble::Cam_Launch = nullptr;
        cruise_bubble::Cam_Return = nullptr;
        cruise_bubble::xCamLaunchCam = nullptr;
        haztest::fixture::TearDown();
    }
    // What a fight's tests add to the scene after the goals, and take away before the
    // camera group and the player are restored.
    virtual void sceneEnter() {}
    virtual void sceneExit() {}
    // The player at `at`, in health (3 of 3), unhurt, with no power-ups.
    virtual void placePlayer(const xVec3& at) {
        playerMat = g_I3;
        playerMat.pos = at;
        playerModel.Mat = &playerMat;
        player.model = &playerModel;
        player.frame = &frame;
        player.bound.type = XBOUND_TYPE_SPHERE;
        player.bound.sph = {at + xVec3{0, 2, 0}, 0.5f};
        zPlayerGlobals& p = globals.player;
        p.ent = &player;
        p.currentCharData = &p.tamblorData;
        p.tamblorData.Health = 3;
        p.tamblorData.MaxHealth = 3;
        p.damageTimer = 0.0f;
        p.controlOwner = 0;
        for (uint8_t& l : p.powerUp)
            l = 0;
        gCurrentPlayer = 0;
    }
    void movePlayer(const xVec3& at) {
        playerMat.pos = at;
        player.bound.sph.center = at + xVec3{0, 2, 0};
    }
    // A damage mail of `kind`; the boss spends what the kind costs, not the amount carried.
    static NMEMsg damage(zNMECommon& to, int32_t kind, int32_t amount = 1) {
        NMEMsg m = to.selfMail(NME_MSG_DAMAGE, NME_DATA_DAMAGE);
        m.data.damage.kind = kind;
        m.data.damage.amount = amount;
        return m;
    }
    // Mail as the enemy layer offers it: the active goal first, then the class.
    template <class Boss> static int32_t mail(Boss& k, NMEMsg m) {
        if (xGoal* g = k.psyche->GetCurGoal())
            if (static_cast<zNMEGoalCommon*>(g)->GoalHandleMail(&m) != 0)
                return 1;
        return k.TypeHandleMail(&m);
    }
};

} // namespace korvishtest
