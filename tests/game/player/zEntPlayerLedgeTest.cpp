// The ledge climb: who may grab, the hop without root motion, moving ledges.
#include "game/player/zEntPlayerLedge.h"

#include "core/anim/xAnim.h"
#include "core/entity/xEnt.h"
#include "core/math/xQuat.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "game/player/zEntPlayer.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "host/os/hostOS.h"
#include "platform/anim/iAnim.h"
#include "tools/lib/skbWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

class zEntPlayerLedgeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        saved = globals.player;
        globals.player.ent = &player;
        globals.player.currentCharData = &data;
        player.frame = &frame;
        player.model = &model;
        model.Mat = &mat;
        mat.right = {1, 0, 0};
        mat.up = {0, 1, 0};
        mat.at = {0, 0, 1};
        frame.transform = mat;
        frame.rotation.axis = {0, 1, 0};
        PlayerLedgeInit(&data.ledge, nullptr); // no grab animation: the hop
    }
    void TearDown() override { globals.player = saved; }
    // A climb from (0, 0, 0) to (0, 1, 1) facing +x, begun by the animation table.
    void beginClimb() {
        zLedgeGrabParams& l = data.ledge;
        l.startPos = {0, 0, 0};
        l.ledgePos = {0, 1, 0.9f};
        l.endPos = {0, 1, 1};
        l.endYaw = 0.0f;
        frame.rotation.angle = 1.0f;
        l.timer = -1.0f;
        LedgeGrabCB(nullptr, nullptr, &player);
    }

    zPlayerGlobals saved;
    zPlayerCharData data = {};
    xEnt player = {};
    xEntFrame frame = {};
    xModelInstance model = {};
    xMat4x3 mat = {};
};

} // namespace

TEST_F(zEntPlayerLedgeTest, WithoutAGrabAnimationTheClimbIsAHalfSecondHop) {
    EXPECT_EQ(data.ledge.tranCount, 0);
    EXPECT_FLOAT_EQ(data.ledge.animTime, 0.5f);
    EXPECT_FLOAT_EQ(data.ledge.zdist, 0.1f);
    EXPECT_FLOAT_EQ(data.ledge.turnTime, 0.2f);
    EXPECT_EQ(data.ledge.timer, 0.0f);
}

TEST_F(zEntPlayerLedgeTest, ARisingOrStandingPlayerNeverGrabs) {
    for (float vy : {2.0f, 0.0f}) {
        frame.velocity = {0.0f, vy, 0.0f};
        data.ledge.timer = -1.0f; // a request left over lapses as well
        PlayerLedgeUpdate(&player, nullptr, 1.0f / 60.0f);
        EXPECT_EQ(data.ledge.timer, 0.0f) << vy;
        EXPECT_EQ(LedgeGrabCheck(nullptr, nullptr, &player), 0u);
    }
}

TEST_F(zEntPlayerLedgeTest, TheHopRisesOneUnitHalfwayAndTurnsWithinTheTurnTime) {
    beginClimb();
    const float dt = 0.025f;
    // 0.125 s in (a quarter of the climb).
    for (int i = 0; i < 5; i++)
        PlayerLedgeUpdate(&player, nullptr, dt);
    EXPECT_GT(frame.rotation.angle, 0.0f); // still turning
    // Halfway: on the line between the ends, one unit up.
    for (int i = 0; i < 5; i++)
        PlayerLedgeUpdate(&player, nullptr, dt);
    const xVec3 half = frame.transform.pos;
    EXPECT_NEAR(half.x, 0.0f, 1e-5f);
    EXPECT_NEAR(half.z, 0.5f, 1e-3f);
    EXPECT_NEAR(half.y, 0.5f + 1.0f, 1e-3f);
    EXPECT_FLOAT_EQ(frame.rotation.angle, 0.0f); // turned fully within 0.2 s
    EXPECT_EQ(frame.velocity.y, 0.0f);
    for (int i = 0; i < 12; i++)
        PlayerLedgeUpdate(&player, nullptr, dt);
    EXPECT_EQ(data.ledge.timer, 0.0f); // over
    EXPECT_NEAR(frame.transform.pos.y, 1.0f, 1e-4f);
    EXPECT_NEAR(frame.transform.pos.z, 1.0f, 1e-4f);
}

TEST_F(zEntPlayerLedgeTest, ASingleMotionSampleClimbsAsAHopWithoutReadingBeforeTheTable) {
    data.ledge.tranCount = 1; // as a grab animation with one translation key would give
    data.ledge.tranTable[0] = {5, 5, 5};
    beginClimb();
    for (int i = 0; i < 10; i++)
        PlayerLedgeUpdate(&player, nullptr, 0.025f);
    EXPECT_NEAR(frame.transform.pos.y, 1.5f, 1e-3f);
    EXPECT_NEAR(frame.transform.pos.z, 0.5f, 1e-3f);
}

TEST_F(zEntPlayerLedgeTest, AMovingLedgeCarriesTheClimb) {
    xEnt ledge = {};
    xModelInstance lm = {};
    xMat4x3 lmat = mat;
    lm.Mat = &lmat;
    ledge.model = &lm;
    beginClimb();
    data.ledge.ledgeEnt = &ledge;
    data.ledge.ledgeMat = lmat;
    lmat.pos = {2.0f, 0.0f, 0.0f}; // the platform moved 2 along x
    for (int i = 0; i < 10; i++)
        PlayerLedgeUpdate(&player, nullptr, 0.025f);
    EXPECT_NEAR(frame.transform.pos.x, 2.0f, 1e-4f);
    EXPECT_NEAR(data.ledge.endPos.x, 2.0f, 1e-4f);
    lmat.pos.y = 1.0f; // and rises
    PlayerLedgeUpdate(&player, nullptr, 0.025f);
    EXPECT_NEAR(data.ledge.endPos.y, 2.0f, 1e-4f);
    EXPECT_GT(frame.transform.pos.y, 2.0f);
}

namespace {

// A grab animation of two bones over one second: bone 1, the hips, stands 0.95 up and moves
// one unit forward.
std::vector<uint8_t> grabAnimation() {
    skbAnim a = skbDense(2, {0.0f, 0.5f, 1.0f});
    for (size_t k = 0; k < 3; k++)
        a.bones[1][k].tran[1] = 0.95f, a.bones[1][k].tran[2] = 0.5f * float(k);
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_TRUE(skbWrite(a, &out, &error)) << error;
    return out;
}

// Bone 1's place in the data at time t.
xVec3 hipsAt(void* raw, float t) {
    xVec3 tran[2] = {};
    xQuat quat[2] = {};
    iAnimEval(raw, t, 0, tran, quat);
    return tran[1];
}

// One load of the player's packs: the grab animation's data read into its place, its file and
// table made on a fresh memory level, and the character's ledge record prepared from them as
// the player's reset does.
struct packLoad {
    int level = -1;
    xAnimFile* file = nullptr;
    xAnimTable* table = nullptr;
    xAnimPlay play = {};
    xModelInstance model = {};
};

void loadPacks(packLoad& l, std::vector<uint8_t>& raw, const std::vector<uint8_t>& bytes,
               zLedgeGrabParams& ledge) {
    std::memcpy(raw.data(), bytes.data(), bytes.size());
    l.level = xMemPushBase();
    l.file = xAnimFileNew(raw.data(), "GRAB", 0, nullptr);
    l.table = xAnimTableNew("Grab", 0);
    xAnimTableNewState(l.table, "LedgeGrab01", 0, 0, 1.0f, nullptr, nullptr, 0.0f, nullptr, nullptr,
                       nullptr, nullptr, nullptr);
    xAnimTableGetState(l.table, "LedgeGrab01")->Data = l.file;
    l.play.Table = l.table;
    l.model.Anim = &l.play;
    PlayerLedgeInit(&ledge, &l.model);
}

// A console just switched on.
void switchOn() {
    OSInit();
    xMemInit();
    xAnimInit();
}

} // namespace

// The player's packs loaded once on a console just switched on, and the grab animation's
// data and file the next load gives; `again` names the next load.
struct zEntPlayerLedgeRootMotion : ::testing::Test {
    const std::vector<uint8_t> bytes = grabAnimation();
    std::vector<uint8_t> raw = std::vector<uint8_t>(bytes.size());
    packLoad first, again;
    zLedgeGrabParams ledge = {};

    void SetUp() override {
        switchOn();
        loadPacks(first, raw, bytes, ledge);
        ASSERT_GE(ledge.tranCount, 2);
    }
    void TearDown() override { switchOn(); }

    // The next load lies where the first did, and its data gave up the motion into the record.
    void expectTheNextLoadGaveUpItsMotion() {
        loadPacks(again, raw, bytes, ledge);
        ASSERT_EQ(again.file, first.file) << "the next load's file should lie where the first's did";
        ASSERT_GE(ledge.tranCount, 2);
        EXPECT_NEAR(ledge.zdist, 1.0f, 1e-3f);
        EXPECT_NEAR(hipsAt(raw.data(), 0.5f).z, 0.0f, 1e-3f);
        EXPECT_NEAR(hipsAt(raw.data(), 1.0f).z, 0.0f, 1e-3f);
    }
};

// The climb's root motion is taken out of the grab animation's data into the character's
// record once a load: the record climbs one unit forward and the hips stay where they start.
// A console switched on again loads the same data into the same place (the file at the same
// address, as the memory levels give it) and a cleared record: the new data gives up its
// motion in the same way. A note kept from the run before would leave the climb without its
// motion and the hips of the fresh data swaying.
TEST_F(zEntPlayerLedgeRootMotion, ARunAfterAPowerOnTakesTheMotionAgain) {
    EXPECT_NEAR(ledge.zdist, 1.0f, 1e-3f);
    EXPECT_NEAR(hipsAt(raw.data(), 1.0f).z, 0.0f, 1e-3f);
    EXPECT_NEAR(hipsAt(raw.data(), 1.0f).y, 0.95f, 1e-3f);

    switchOn();
    ledge = {};
    expectTheNextLoadGaveUpItsMotion();
}

// A scene's exit unloads the player's packs; the next scene loads the grab animation afresh
// into the same place, while the character's record, kept by the player object that outlives
// the scenes, still holds the motion taken before. The fresh data gives up its motion too, or
// the hips would carry the climb forward once more on top of the record's motion.
TEST_F(zEntPlayerLedgeRootMotion, PacksLoadedAgainInTheSameRunGiveUpTheMotionAgain) {
    xMemPopBase(first.level);
    zSceneUnloadPlayerPacks();
    expectTheNextLoadGaveUpItsMotion();
}
