// Antennas: the spring that carries the tip after the animation, the bending of the base
// and tip joints, the chain dragged behind, holding an inactive enemy's antennas, and the
// table of antennas.
#include "core/model/xAntenna.h"

#include "core/base/xBase.h"
#include "core/entity/xEnt.h"
#include "core/model/xModel.h"
#include "host/gfx/hostRwIm3D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

bool sCheat4 = false;
bool sPresent = true;
bool sCutscene = false;

// An owner whose model has a root and four bones: entries 0 to 4.
struct owner {
    xEnt ent{};
    xModelInstance model{};
    xMat4x3 mat[5]{};

    explicit owner(uint8_t baseType = 0) {
        ent.base.baseType = baseType;
        ent.base.baseFlags = 0x01;
        ent.flags = 0x01;
        ent.model = &model;
        model.Mat = mat;
        model.BoneCount = 4;
        for (xMat4x3& m : mat) {
            m.right = {1, 0, 0};
            m.up = {0, 1, 0};
            m.at = {0, 0, 1};
        }
        // A vertical chain above the root: entries 1 to 4 at heights 1 to 4.
        for (int k = 1; k < 5; k++)
            mat[k].pos = {0.0f, static_cast<float>(k), 0.0f};
    }
    // The animation writes its pose again: the chain back upright with a small sway
    // along z, the root at x.
    void animate(float x) {
        mat[0].pos = {x, 0.0f, 0.0f};
        for (int k = 1; k < 5; k++) {
            mat[k].right = {1, 0, 0};
            mat[k].up = {0, 1, 0};
            mat[k].at = {0, 0, 1};
            mat[k].pos = {0.0f, static_cast<float>(k), sway(x)};
        }
    }
    static float sway(float x) { return 0.01f * x; }
};

class antenna : public ::testing::Test {
  protected:
    void SetUp() override {
        sCheat4 = false;
        sPresent = true;
        sCutscene = false;
        xAntennaGameHooks hooks{};
        hooks.cheatEnabled = [](int32_t id) { return id == 4 && sCheat4; };
        hooks.isPresent = [](xEnt*) { return sPresent; };
        hooks.cutscenePlaying = [] { return sCutscene; };
        xAntennaSetGameHooks(hooks);
        xAntennaInit();
    }
    void TearDown() override {
        xAntennaRemoveAll();
        xAntennaSetGameHooks({});
    }
    static int used() {
        int n = 0;
        for (const xAntenna& a : sAntennaList)
            n += a.owner != nullptr;
        return n;
    }
};

void expectVec(const xVec3& v, float x, float y, float z, float tol = 1e-5f) {
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

float angleFromUp(const xMat3x3& m) {
    return std::acos(std::fmin(1.0f, std::fmax(-1.0f, m.up.y)));
}

} // namespace

TEST_F(antenna, TheFirstStepStartsTheTipAtTheAnimatedTipAndMeasuresTheLength) {
    owner o;
    o.animate(10.0f);
    xAntennaAddAntenna(&o.ent, 0.0f, 0.0f, 1, 2, false);
    xAntenna& a = sAntennaList[0];
    ASSERT_EQ(a.owner, &o.ent);
    EXPECT_EQ(a.length, -1.0f);
    EXPECT_EQ(a.travel, 1.0f);
    EXPECT_EQ(a.pull_len, 0.0f);
    EXPECT_GE(a.flash_timer, 0.0f);
    EXPECT_LE(a.flash_timer, 1.4f);
    xAntennaUpdate(1.0f / 60.0f);
    const float z = owner::sway(10.0f);
    expectVec(a.tip, 10.0f, 2.0f, z);
    EXPECT_FLOAT_EQ(a.length, 1.0f);
    EXPECT_EQ(a.travel, 0.0f); // the pull was set at once
    expectVec(o.mat[2].pos, 0.0f, 2.0f, z);
}

TEST_F(antenna, TheTipTrailsAMoveAndAFrameWithoutAnimationIsNotBentTwice) {
    owner o;
    xAntennaAddAntenna(&o.ent, 0.0f, 0.0f, 1, 2, false);
    xAntennaUpdate(0.0f);
    // The model moves 0.5 along +x: the tip lags behind, tilted back toward -x.
    o.animate(0.5f);
    xAntennaUpdate(0.0f);
    const xAntenna& a = sAntennaList[0];
    EXPECT_LT(o.mat[2].pos.x, -0.1f);
    const xVec3 arm = o.mat[2].pos - o.mat[1].pos;
    EXPECT_NEAR(xVec3Length(&arm), 1.0f, 1e-4f);
    EXPECT_LT(a.tip.x, 0.5f);
    // Nothing rewrote the matrices: the next step changes nothing.
    xMat4x3 before[5];
    std::memcpy(before, o.mat, sizeof(before));
    const xAntenna saved = a;
    xAntennaUpdate(0.0f);
    EXPECT_EQ(std::memcmp(before, o.mat, sizeof(before)), 0);
    EXPECT_EQ(std::memcmp(&saved, &a, sizeof(a)), 0);
}

TEST_F(antenna, OnlyANearlyHorizontalAntennaTurnsItsJoints) {
    struct {
        const char* name;
        xVec3 tipJoint; // model space, base joint at (0, 1, 0)
        float baseTurn; // from the base joint's up, radians
        float tipTurn;
    } cases[] = {
        {"upright", {0.0f, 2.0f, 0.0f}, 0.0f, 0.0f},
        {"tilted 45 degrees", {0.7071f, 1.7071f, 0.0f}, 0.0f, 0.0f},
        {"tilted 80 degrees", {0.9848f, 1.1736f, 0.0f}, 0.0f, 0.0f},
        {"horizontal", {1.0f, 1.0f, 0.0f}, 0.75f * 1.5707964f, 1.25f * 1.5707964f},
        {"3 degrees below", {0.9986f, 0.9477f, 0.0f}, 0.75f * 1.6231562f, 1.25f * 1.6231562f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        owner o;
        o.mat[2].pos = c.tipJoint;
        xAntennaAddAntenna(&o.ent, 0.0f, 0.0f, 1, 2, false);
        xAntennaUpdate(0.0f);
        EXPECT_NEAR(angleFromUp(o.mat[1]), c.baseTurn, 1e-3f);
        EXPECT_NEAR(angleFromUp(o.mat[2]), c.tipTurn, 1e-3f);
        expectVec(o.mat[1].pos, 0.0f, 1.0f, 0.0f); // positions stay where they were
        expectVec(o.mat[2].pos, c.tipJoint.x, c.tipJoint.y, c.tipJoint.z, 1e-4f);
        xAntennaRemoveAll();
    }
}

TEST_F(antenna, JointsPastTheTipFollowIt) {
    owner o;
    xAntennaAddAntenna(&o.ent, 0.0f, 0.0f, 1, 4, false);
    xAntennaUpdate(0.0f);
    o.animate(0.5f);
    xAntennaUpdate(0.0f);
    // Upright joints do not turn, so the rest of the chain moves exactly as the tip did.
    const float z = owner::sway(0.5f);
    const xVec3 moved = o.mat[2].pos - xVec3{0.0f, 2.0f, z};
    ASSERT_GT(std::fabs(moved.x), 0.05f);
    expectVec(o.mat[3].pos, moved.x, 3.0f + moved.y, z + moved.z);
    expectVec(o.mat[4].pos, moved.x, 4.0f + moved.y, z + moved.z);
    expectVec(o.mat[1].pos, 0.0f, 1.0f, z);
}

TEST_F(antenna, Cheat4DoublesTheChainsDistancesFromTheBase) {
    sCheat4 = true;
    owner o;
    xAntennaAddAntenna(&o.ent, 0.0f, 0.0f, 1, 3, false);
    xAntennaUpdate(0.0f);
    expectVec(o.mat[1].pos, 0.0f, 1.0f, 0.0f);
    expectVec(o.mat[2].pos, 0.0f, 3.0f, 0.0f);
    expectVec(o.mat[3].pos, 0.0f, 5.0f, 0.0f);
    expectVec(o.mat[4].pos, 0.0f, 4.0f, 0.0f); // past the chain
    expectVec(sAntennaList[0].last_tip_pos, 0.0f, 3.0f, 0.0f);
}

TEST_F(antenna, AHeldEnemyRestartsAtRestWithAFreshPull) {
    struct {
        const char* name;
        void (*hold)(owner&);
    } cases[] = {
        {"hidden", [](owner& o) { o.model.Flags |= XMODEL_HIDDEN; }},
        {"disabled", [](owner& o) { o.ent.base.baseFlags &= ~0x01; }},
        {"not present", [](owner&) { sPresent = false; }},
        {"in a cutscene", [](owner&) { sCutscene = true; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        owner o(BT_ENEMY);
        xAntennaAddAntenna(&o.ent, 0.0f, 0.0f, 1, 2, false);
        xAntenna& a = sAntennaList[0];
        for (float x : {0.0f, 0.5f, 1.0f}) {
            o.animate(x);
            xAntennaUpdate(0.0f);
        }
        ASSERT_NE(a.vel.x, 0.0f) << "swinging before the hold";
        c.hold(o);
        o.animate(1.5f);
        xAntennaUpdate(0.0f);
        expectVec(a.vel, 0.0f, 0.0f, 0.0f, 0.0f);
        EXPECT_EQ(a.travel, 1.0f);
        EXPECT_EQ(a.pull_len, 0.0f);
        expectVec(o.mat[2].pos, 0.0f, 2.0f, owner::sway(1.5f), 0.0f); // left alone
        // Active again: the first step sets a new pull from the resting tip toward the
        // animated one.
        o.model.Flags = 0;
        o.ent.base.baseFlags = 0x01;
        sPresent = true;
        sCutscene = false;
        o.animate(2.0f);
        const xVec3 tip = a.tip;
        xAntennaUpdate(0.0f);
        expectVec(a.pull, 2.0f - tip.x, 2.0f - tip.y, owner::sway(2.0f) - tip.z);
        expectVec(a.vel, 0.01f * a.pull.x, 0.01f * a.pull.y, 0.01f * a.pull.z);
        xAntennaRemoveAll();
    }
}

TEST_F(antenna, WithoutTheGlowTextureNothingIsDrawnAndTheSpringsStillRun) {
    xAntennaSceneInit(); // no scene holds the glow texture
    owner o(BT_ENEMY);
    xAntennaAddAntenna(&o.ent, 0.0f, 0.0f, 1, 2, false);
    sAntennaList[0].flash_timer = 0.1f; // in the lit half
    hostIm3DLogStart();
    for (float x : {0.0f, 0.5f}) {
        o.animate(x);
        xAntennaUpdate(1.0f / 60.0f);
        xAntennaRender();
    }
    size_t calls = 0;
    hostIm3DLogCalls(&calls);
    hostIm3DLogStop();
    EXPECT_EQ(calls, 0u);
    EXPECT_LT(o.mat[2].pos.x, -0.1f); // the tip trailed the move
}

TEST_F(antenna, TheTableAddsRemovesAndRefuses) {
    owner a, b;
    xAntennaAddAntenna(&a.ent, 0.0f, 0.0f, 1, 2, false);
    xAntennaAddAntenna(&a.ent, 0.0f, 0.0f, 2, 4, true);
    xAntennaAddAntenna(&b.ent, 0.0f, 0.0f, 1, 2, false);
    EXPECT_EQ(sAntennaList[1].no_fx, 1);
    xAntennaRemove(&a.ent, 1, 3); // no such pair
    EXPECT_EQ(used(), 3);
    xAntennaRemove(&a.ent, 2, 4);
    EXPECT_EQ(used(), 2);
    EXPECT_EQ(sAntennaList[1].owner, nullptr);
    xAntennaAddAntenna(&a.ent, 0.0f, 0.0f, 3, 4, false); // takes the first free entry
    EXPECT_EQ(sAntennaList[1].owner, &a.ent);
    xAntennaRemove(&a.ent, -1, 0);
    EXPECT_EQ(used(), 1);
    EXPECT_EQ(sAntennaList[2].owner, &b.ent);

    // Chains outside the owner's matrices (root and bones 0 to 3: entries 0 to 4).
    const int bad[][2] = {{-1, 1}, {1, 5}, {4, 5}, {2, 2}};
    for (const auto& r : bad)
        xAntennaAddAntenna(&a.ent, 0.0f, 0.0f, r[0], r[1], false);
    EXPECT_EQ(used(), 1);

    xAntennaRemoveAll();
    for (int i = 0; i < XANTENNA_MAX + 1; i++)
        xAntennaAddAntenna(&a.ent, 0.0f, 0.0f, 1, 2, false);
    EXPECT_EQ(used(), XANTENNA_MAX);
}
