// The rurade-z-azod's bubbles, seen in the bubble tank they fill: three a frame from the
// nozzle while it gives birth, and while it is beaten sixteen a frame on a line sweeping round
// it from 5 above, sinking as the "Defeat" animation plays. And a beaten critter's: four a
// frame at a random bone of its body.
#include "game/fx/zParPTankFixture.h"

#include "core/anim/xAnim.h"
#include "core/behave/xBehaveMgr.h"
#include "game/enemy/goals/zNMEGoals.h"
#include "game/enemy/zNMEBuckotron.h"
#include "game/enemy/zNMECritter.h"
#include "game/enemy/zNMEMsg.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// A basic critter at (10, 0, 30) whose bones 1 to 16 stand 1 to 16 above it.
struct critBubbler : zNMECritBasic {
    xEntAsset asset{};
    xModelInstance model{};
    xMat4x3 mats[17]{};
    critBubbler() {
        typeId = NME_TYPE_CRITBASIC;
        for (int32_t i = 0; i < 17; i++) {
            mats[i] = {};
            mats[i].right = {1, 0, 0};
            mats[i].up = {0, 1, 0};
            mats[i].at = {0, 0, 1};
            mats[i].pos = {0, float(i), 0};
        }
        mats[0].pos = {10, 0, 30};
        asset.flags = 0x01;
        for (int i = 0; i < 3; i++)
            asset.scale[i] = 1.0f;
        asset.pos[0] = 10.0f;
        asset.pos[2] = 30.0f;
        model.Mat = mats;
        model.BoneCount = 16;
        model.Alpha = 1.0f;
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
    ~critBubbler() override {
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

TEST_F(zNMEBuckotronBubblesTest, ABeatenCritterBubblesFourAFrameFromTheBonesOfItsBody) {
    critBubbler c;
    ASSERT_NE(sBubblePTank, nullptr);
    NMEMsg hit = c.selfMail(NME_MSG_DAMAGE, NME_DATA_DAMAGE);
    hit.data.damage.kind = 3;
    zNMEMsg_Deliver(&hit, &c);
    ASSERT_EQ(c.psyche->GIDOfActive(), NME_GOAL_CRIT_DYING);
    float lowest = 100.0f, highest = -100.0f;
    for (int32_t f = 0; f < 40; f++) {
        const uint32_t before = count();
        c.Process(kDt);
        const std::vector<xVec3> b = tank(before);
        ASSERT_EQ(b.size(), 4u) << f;
        for (const xVec3& p : b) {
            // One bone for the frame's four: a whole height from 2 (bones 0 and 1 are raised
            // by 2) to 16.
            EXPECT_NEAR(p.y, b[0].y, 2.0f * kSpread) << f;
            lowest = std::min(lowest, p.y);
            highest = std::max(highest, p.y);
        }
    }
    EXPECT_GE(lowest, 2.0f - kSpread) << "the model's own matrix or its root";
    EXPECT_LE(highest, 16.0f + kSpread);
    EXPECT_GT(highest - lowest, 6.0f) << "the bone is drawn at random";
}
