// The robot tests' shared set-up: a behaviour manager with the enemy goals registered, a
// robot whose model stands on its own matrix (no animation player) with the robot brain, and
// paths of move points with their records' wait times, wander and arena radii.
#pragma once

#include "core/behave/xBehaveMgr.h"
#include "core/entity/xEnt.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "game/enemy/goals/zNMEGoals.h"
#include "game/enemy/zNMEStandard.h"
#include "game/entity/zMovePoint.h"
#include "game/player/zEntPlayer.h"

#include <gtest/gtest.h>

#include <vector>

namespace robottest {

// A robot whose AnimPick notes the spots asked for (answering nothing), whose class collision
// answers can be set, and whose spawner notes and events are recorded.
struct testRobot : zNMEStandard {
    xEntAsset asset{};
    xModelInstance model{};
    xMat4x3 mat{};
    std::vector<int32_t> spots;
    std::vector<int32_t> notes;
    std::vector<uint32_t> events;
    uint8_t chk = 0;
    int32_t freq = -1;
    int32_t freqCalls = 0;
    uint32_t dflt = 0;
    testRobot() {
        cfg = &Common::Config::cfg_common; // top speed 1.0, acceleration 3.0, tolerance 0.1
        mat.right = {1, 0, 0};
        mat.up = {0, 1, 0};
        mat.at = {0, 0, 1};
        model.Mat = &mat;
        ent.model = &model;
        ent.asset = &asset;
        ent.base.kind = &zNMECommonKind;
        ent.base.baseType = 43;
        ent.base.baseFlags |= 1;
        ent.base.eventFunc = NME_entwrap_event;
        navnet.owner = this;
        navData = &navnet; // as the common init keeps it
    }
    ~testRobot() override {
        SelfDestroy();
        ent.model = nullptr;
    }
    uint32_t AnimPick(int32_t, en_npcgspot spot, xGoal*) override {
        spots.push_back(spot);
        return 0;
    }
    uint8_t ColChkFlags() const override { return chk; }
    int32_t ColFreqReset() override {
        freqCalls++;
        return freq;
    }
    uint32_t DfltVulnFlags() override { return dflt; }
    void DuploNotice(int32_t note, void*) override { notes.push_back(note); }
    int32_t SysEvent(xBase*, xBase*, uint32_t event, const float*, xParamWidget, uint32_t,
                     int32_t*) override {
        events.push_back(event);
        return 1;
    }
};

// Points with their record values; pts[i] connects to pts[i + 1] (and the last to the first
// when closed).
struct path {
    struct pt {
        xVec3 at;
        float wait = 0.0f;
        float wander = 0.0f;
        float arena = 0.0f;
    };
    std::vector<xMovePointAsset> assets;
    std::vector<zMovePoint> pts;
    std::vector<xMovePoint*> links;
    explicit path(const std::vector<pt>& at, bool closed = false)
        : assets(at.size()), pts(at.size()), links(at.size()) {
        for (size_t i = 0; i < at.size(); i++) {
            assets[i] = {};
            assets[i].weight = 1;
            assets[i].on = 1;
            assets[i].delay = at[i].wait;
            assets[i].unused32[0] = at[i].wander;
            assets[i].unused32[1] = at[i].arena;
            zMovePoint& p = pts[i];
            p = {};
            p.base.id = 0x100 + uint32_t(i);
            p.asset = &assets[i];
            p.pos = at[i].at;
            p.on = 1;
            p.delay = at[i].wait;
            const size_t to = i + 1 < at.size() ? i + 1 : (closed ? 0 : at.size());
            if (to < at.size()) {
                links[i] = &pts[to];
                p.nodes = &links[i];
                p.numNodes = 1;
                p.nodeWeightSum = 1;
            }
        }
    }
};

class RobotTest : public ::testing::Test {
  protected:
    void SetUp() override {
        xMemPushBase();
        xBehaveMgr_PowerOn();
        xBehaveMgr_Startup();
        ASSERT_EQ(zNMEGoals_RegisterTypes(xBehaveMgr_GetSelf()->GetFactory()), 1);
    }
    void TearDown() override {
        robot.SelfDestroy();
        xBehaveMgr_Shutdown();
        xMemPopBase(-1);
        gCurrentPlayer = 0;
    }
    // The robot brain, on idle.
    void brain() {
        robot.SelfSetup();
        ASSERT_NE(robot.psyche, nullptr);
        robot.Reset();
    }
    int32_t active() { return robot.psyche->GIDOfActive(); }
    void run(float seconds, float dt = 1.0f / 60.0f) {
        for (float t = 0.0f; t < seconds - 0.5f * dt; t += dt)
            robot.StdTyp_Process(dt);
    }
    testRobot robot;
};

} // namespace robottest
