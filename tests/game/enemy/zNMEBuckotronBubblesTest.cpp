// The rurade-z-azod's bubbles, seen in the bubble tank they fill: three a frame from the
// nozzle while it gives birth, and while it is beaten sixteen a frame on a line sweeping round
// it from 5 above, sinking as the "Defeat" animation plays.
#include "game/fx/zParPTankFixture.h"

#include "core/anim/xAnim.h"
#include "core/behave/xBehaveMgr.h"
#include "game/enemy/goals/zNMEGoals.h"
#include "game/enemy/zNMEBuckotron.h"
#include "game/enemy/zNMEMsg.h"

#include <gtest/gtest.h>

#include <vector>

using ptanktest::read;

namespace {

constexpr float kDt = 1.0f / 60.0f;
constexpr float kSpread = 0.26f; // the trails' own scatter, 0.25 at most

// A machine on its own matrices with a two-second animation that only the test moves on.
struct bubbler : zNMEBuckotron {
    xEntAsset asset{};
    xModelInstance model{};
    xMat4x3 mats[11]{};
    xAnimFile file{};
    xAnimState state{};
    xAnimSingle single{};
    xAnimPlay play{};
    bubbler() {
        typeId = 88;
        for (xMat4x3& m : mats) {
            m = {};
            m.right = {1, 0, 0};
            m.up = {0, 1, 0};
            m.at = {0, 0, 1};
        }
        asset.flags = 0x01;
        for (int i = 0; i < 3; i++)
            asset.scale[i] = 1.0f;
        asset.pos[0] = 10.0f;
        asset.pos[2] = 30.0f;
        mats[BUCK_BONE_NOZZLE].pos = {0, 3, 1}; // the nozzle, in the model's frame
        model.Mat = mats;
        model.BoneCount = 10;
        file.Duration = 2.0f;
        state.Data = &file;
        single.State = &state;
        play.NumSingle = 1;
        play.Single = &single;
        model.Anim = &play;
        ent.model = &model;
        ent.asset = &asset;
        ent.base.kind = &zNMECommonKind;
        ent.base.baseType = 43;
        ent.base.baseFlags |= 1;
        ent.base.eventFunc = NME_entwrap_event;
        ent.bound.type = XBOUND_TYPE_SPHERE;
        savedStatus = static_cast<uint8_t>(NME_STAT_ACTIVE >> 24);
        CreateConfig(nullptr);
        SelfSetup();
        Reset();
    }
    ~bubbler() override {
        SelfDestroy();
        ent.model = nullptr;
    }
};

class zNMEBuckotronBubblesTest : public ptanktest::fixture {
  protected:
    void SetUp() override {
        ptanktest::fixture::SetUp();
        xBehaveMgr_PowerOn();
        xBehaveMgr_Startup();
        ASSERT_EQ(zNMEGoals_RegisterTypes(xBehaveMgr_GetSelf()->GetFactory()), 1);
    }
    void TearDown() override {
        xBehaveMgr_Shutdown();
        ptanktest::fixture::TearDown();
    }
    static std::vector<xVec3> tank(uint32_t from) {
        std::vector<xVec3> out;
        for (uint32_t k = from; k < sBubblePTank->num_particles; k++) {
            const RwV3d p = read(sBubblePTank->ptank, k).pos;
            out.push_back({p.x, p.y, p.z});
        }
        return out;
    }
    static uint32_t count() { return sBubblePTank->num_particles; }
};

} // namespace

TEST_F(zNMEBuckotronBubblesTest, BirthingBlowsThreeBubblesAFrameFromTheNozzle) {
    bubbler m;
    ASSERT_NE(sBubblePTank, nullptr);
    m.SysEvent(nullptr, &m.ent.base, 310, nullptr, xParamWidget::none(), 0, nullptr);
    ASSERT_EQ(m.psyche->GIDOfActive(), NME_GOAL_BUCK_BIRTHING);
    const uint32_t before = count();
    m.Process(kDt);
    const std::vector<xVec3> b = tank(before);
    ASSERT_EQ(b.size(), 3u);
    for (const xVec3& p : b) {
        EXPECT_NEAR(p.x, 10.0f, kSpread);
        EXPECT_NEAR(p.y, 3.0f, kSpread);
        EXPECT_NEAR(p.z, 31.0f, kSpread);
    }
}

TEST_F(zNMEBuckotronBubblesTest, BeatenItsBubblesSweepRoundItAndSink) {
    bubbler m;
    ASSERT_NE(sBubblePTank, nullptr);
    NMEMsg hit = m.selfMail(NME_MSG_DAMAGE, NME_DATA_DAMAGE);
    hit.data.damage.kind = 3;
    zNMEMsg_Deliver(&hit, &m);
    ASSERT_EQ(m.psyche->GIDOfActive(), NME_GOAL_BUCK_DYING);
    struct row {
        float time;       // of the two-second "Defeat"
        float height;     // 5 (1 - p)^3
        float zFrom, zTo; // the line's reach along the model's at axis
    } rows[] = {
        {0.0f, 5.0f, 30.0f, 35.0f},   // at the start: 5 above, along +at
        {1.0f, 0.625f, 25.0f, 30.0f}, // half way: turned one and a half times, along -at
    };
    for (const row& r : rows) {
        m.single.Time = r.time;
        const uint32_t before = count();
        m.Process(kDt);
        const std::vector<xVec3> b = tank(before);
        ASSERT_EQ(b.size(), 16u) << r.time;
        for (const xVec3& p : b) {
            EXPECT_NEAR(p.y, r.height, kSpread) << r.time;
            EXPECT_NEAR(p.x, 10.0f, kSpread) << r.time;
            EXPECT_GE(p.z, r.zFrom - kSpread) << r.time;
            EXPECT_LE(p.z, r.zTo + kSpread) << r.time;
        }
    }
}
