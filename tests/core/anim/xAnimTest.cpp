#include "core/anim/xAnim.h"
#include "core/math/xQuat.h"
#include "core/mem/xMemMgr.h"
#include "core/str/xString.h"
#include "host/os/hostOS.h"
#include "platform/anim/iAnim.h"
#include "tools/lib/skbWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

skbKey key(uint16_t time, float x, float y = 0, float z = 0) {
    return skbKey{time, {0, 0, 0, 1}, {x, y, z}};
}

std::vector<uint8_t> write(const skbAnim& a) {
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_TRUE(skbWrite(a, &out, &error)) << error;
    return out;
}

// One bone whose x is the raw time: keys at 0 and `length` seconds.
std::vector<uint8_t> clock(float length = 1.0f, float bias = 0.0f) {
    skbAnim a;
    a.times = {0, length};
    a.bones = {{key(0, bias), key(1, bias + length)}};
    return write(a);
}

// Two bones over `length` seconds, a key every `step`: bone 0 still, bone 1 at
// (x0 + t * speed, 1 + t, 0) (Y moves too, and is never extracted here).
std::vector<uint8_t> walker(float x0, float speed, float length = 2.0f, float step = 1.0f) {
    skbAnim a;
    std::vector<skbKey> root, bone;
    for (uint16_t i = 0; float(i) * step <= length + 1e-4f; i++) {
        const float t = float(i) * step;
        a.times.push_back(t);
        root.push_back(key(i, 0.25f));
        bone.push_back(key(i, x0 + t * speed, 1 + t));
    }
    a.bones = {root, bone};
    return write(a);
}

float evalX(xAnimFile* f, float t, uint32_t bone = 0, float* grid = nullptr) {
    xVec3 tran[4] = {};
    xQuat quat[4] = {};
    xAnimFileEval(f, t, grid, 0, tran, quat, nullptr);
    return tran[bone].x;
}

class xAnimTest : public ::testing::Test {
  protected:
    void SetUp() override {
        OSInit();
        xMemInit();
        xMemPushBase();
    }
    void TearDown() override { xMemPopBase(-1); }
};

} // namespace

TEST_F(xAnimTest, ANewFileCoversItsRawData) {
    std::vector<uint8_t> raw = walker(0, 1, 2.0f);
    xAnimFile* list = nullptr;
    xAnimFile* older = xAnimFileNew(raw.data(), "OLDER", 0, &list);
    xAnimFile* f = xAnimFileNew(raw.data(), "WALK", 0x10, &list);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(list, f);
    EXPECT_EQ(f->Next, older);
    EXPECT_EQ(f->ID, xStrHash("WALK"));
    EXPECT_EQ(f->FileFlags, 0x10u);
    EXPECT_FLOAT_EQ(f->Duration, 2.0f);
    EXPECT_EQ(f->TimeOffset, 0.0f);
    EXPECT_EQ(f->BoneCount, 2);
    EXPECT_EQ(f->NumAnims[0], 1);
    EXPECT_EQ(f->NumAnims[1], 1);
    EXPECT_EQ(f->RawData[0], raw.data());
    EXPECT_EQ(f->PhysicsData, nullptr);
    EXPECT_NEAR(evalX(f, 1.5f, 1), 1.5f, 1e-3f);
}

TEST_F(xAnimTest, PingPongPlaysForwardThenBack) {
    std::vector<uint8_t> raw = clock(1.0f);
    xAnimFile* f = xAnimFileNew(raw.data(), "PP", XANIM_FILE_PINGPONG, nullptr);
    EXPECT_FLOAT_EQ(f->Duration, 2.0f);
    EXPECT_NEAR(evalX(f, 0.25f), 0.25f, 1e-3f);
    EXPECT_NEAR(evalX(f, 1.5f), 0.5f, 1e-3f);
    EXPECT_NEAR(evalX(f, 1.9f), 0.1f, 1e-3f);
    EXPECT_NEAR(evalX(f, 5.0f), 0.0f, 1e-3f); // clamped to the end of the way back
}

TEST_F(xAnimTest, AReversedFilePlaysItsWindowBackward) {
    std::vector<uint8_t> raw = clock(1.0f);
    xAnimFile* f = xAnimFileNew(raw.data(), "REV", XANIM_FILE_REVERSED, nullptr);
    EXPECT_NEAR(evalX(f, 0.25f), 0.75f, 1e-3f);
    // With a window of 0.5 s from 0.25 s: offset + duration - t.
    xAnimFileSetTime(f, 0.5f, 0.25f);
    EXPECT_NEAR(evalX(f, 0.1f), 0.65f, 1e-3f);
    EXPECT_NEAR(evalX(f, -1.0f), 0.75f, 1e-3f);
}

TEST_F(xAnimTest, SetTimeKeepsTheWindowInsideTheRawData) {
    std::vector<uint8_t> raw = clock(1.0f);
    xAnimFile* f = xAnimFileNew(raw.data(), "W", 0, nullptr);
    xAnimFileSetTime(f, 5.0f, 0.95f);
    EXPECT_NEAR(f->TimeOffset, 0.9f, 1e-6f);
    EXPECT_NEAR(f->Duration, 0.1f, 1e-6f);
    EXPECT_NEAR(evalX(f, 0.05f), 0.95f, 1e-3f);

    xAnimFile* pp = xAnimFileNew(raw.data(), "PP", XANIM_FILE_PINGPONG, nullptr);
    xAnimFileSetTime(pp, 0.5f, 0.2f);
    EXPECT_NEAR(pp->TimeOffset, 0.2f, 1e-6f);
    EXPECT_NEAR(pp->Duration, 1.0f, 1e-6f);
}

TEST_F(xAnimTest, AGridBlendsItsNeighbouringRawAnimations) {
    // Raw animations whose bone 0 stands at x = 0, 10, 20 (a 3 x 1 grid) and a second row
    // at 100, 110, 120 (a 3 x 2 grid).
    std::vector<std::vector<uint8_t>> raws;
    for (float x : {0, 10, 20, 100, 110, 120}) {
        skbAnim a;
        a.times = {0, 1};
        a.bones = {{key(0, x), key(1, x)}};
        raws.push_back(write(a));
    }
    void* row[6];
    for (int i = 0; i < 6; i++)
        row[i] = raws[i].data();

    xAnimFile* f = xAnimFileNewBilinear(row, "GRID", 0x1234, 0, nullptr, 3, 1);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->ID, 0x1234u);
    EXPECT_TRUE(f->FileFlags & XANIM_FILE_BILINEAR);
    struct probe {
        float a, b, x;
    };
    for (probe p : {probe{1.5f, 0, 15}, probe{2.7f, 0, 20}, probe{0.25f, 0, 2.5f}, probe{-3, 0, 0},
                    probe{9, 5, 20}}) {
        float grid[2] = {p.a, p.b};
        EXPECT_NEAR(evalX(f, 0.5f, 0, grid), p.x, 1e-2f) << p.a << ", " << p.b;
    }
    // Without parameters the first raw animation plays.
    EXPECT_NEAR(evalX(f, 0.5f), 0.0f, 1e-3f);

    xAnimFile* g = xAnimFileNewBilinear(row, "GRID2", 1, 0, nullptr, 3, 2);
    for (probe p :
         {probe{0.5f, 0.5f, 55}, probe{0, 0.25f, 25}, probe{2, 1, 120}, probe{1.5f, 1, 115}}) {
        float grid[2] = {p.a, p.b};
        EXPECT_NEAR(evalX(g, 0.5f, 0, grid), p.x, 1e-2f) << p.a << ", " << p.b;
    }
    // A single raw animation is no grid.
    xAnimFile* one = xAnimFileNewBilinear(row, "ONE", 2, 0, nullptr, 1, 1);
    EXPECT_FALSE(one->FileFlags & XANIM_FILE_BILINEAR);
}

TEST_F(xAnimTest, AMorphSequenceMakesAMorphFileWithoutBones) {
    uint8_t seq[32] = {'Q', 'S', 'P', 'M'};
    xAnimFile* f = xAnimFileNew(seq, "FACE", 0, nullptr);
    EXPECT_TRUE(f->FileFlags & XANIM_FILE_MORPH);
    EXPECT_EQ(f->BoneCount, 0);
    xVec3 tran[1] = {{7, 7, 7}};
    xQuat quat[1] = {{{7, 7, 7}, 7}};
    xAnimFileEval(f, 0.0f, nullptr, IANIM_EVAL_ROOT_ONLY, tran, quat, nullptr);
    EXPECT_EQ(tran[0].x, 7.0f); // nothing evaluated
}

TEST_F(xAnimTest, KeysOnThirtyHertzSamplesGiveAllTheirSamples) {
    // Keys at 0, 0.1 and 0.2 s fall on samples 0, 3 and 6.
    std::vector<uint8_t> raw = walker(0, 3, 0.2f, 0.1f);
    xAnimFile* f = xAnimFileNew(raw.data(), "W", XANIM_FILE_ROOT_X, nullptr);
    xAnimCalcPhysicsData(f, nullptr);
    ASSERT_NE(f->PhysicsData, nullptr);
    EXPECT_EQ(f->PhysicsData->NumData, 7u);
    for (int i = 0; i < 7; i++)
        EXPECT_NEAR(f->PhysicsData->Translation[i].x, 0.1f * float(i), 1e-3f) << i;
    EXPECT_EQ(f->PhysicsData->Yaw, nullptr);
}

TEST_F(xAnimTest, RootMotionBecomesACurveAndTheBoneStaysPut) {
    // Bone 1 walks along X at 1 unit per second from x = 2, over 2 s.
    std::vector<uint8_t> raw = walker(2, 1, 2.0f);
    xAnimFile* f = xAnimFileNew(raw.data(), "W", XANIM_FILE_ROOT_X, nullptr);
    xAnimCalcPhysicsData(f, nullptr);
    const xAnimPhysicsData* c = f->PhysicsData;
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->NumData, 61u);
    EXPECT_NEAR(c->Translation[0].x, 0.0f, 1e-4f);
    EXPECT_NEAR(c->Translation[15].x, 0.5f, 1e-3f);
    EXPECT_NEAR(c->Translation[30].x, 1.0f, 1e-3f);
    EXPECT_NEAR(c->Translation[60].x, 2.0f, 1e-3f);
    EXPECT_EQ(c->Translation[30].y, 0.0f);
    // The raw bone now stays at its start on X; Y still moves, bone 0 is untouched.
    for (float t : {0.0f, 0.5f, 1.0f, 2.0f}) {
        xVec3 tran[2];
        xQuat quat[2];
        xAnimFileEval(f, t, nullptr, 0, tran, quat, nullptr);
        EXPECT_NEAR(tran[1].x, 2.0f, 1e-3f) << t;
        EXPECT_NEAR(tran[1].y, 1 + t, 1e-3f) << t;
        EXPECT_NEAR(tran[0].x, 0.25f, 1e-3f) << t;
    }

    // A second file over the same data shares the curve; the data is not taken apart twice.
    xAnimFile* again = xAnimFileNew(raw.data(), "AGAIN", XANIM_FILE_ROOT_X, nullptr);
    xAnimCalcPhysicsData(again, nullptr);
    EXPECT_EQ(again->PhysicsData, c);
    EXPECT_EQ(xAnimRawPhysicsData(raw.data()), c);
    EXPECT_NEAR(c->Translation[30].x, 1.0f, 1e-3f);
    // No pointer went into the data: its curve slot holds a small number.
    EXPECT_LT(uint32_t(reinterpret_cast<iAnimSKBHeader*>(raw.data())->Curve), 0x10000u);
}

TEST_F(xAnimTest, FreshDataAtTheSameAddressHasNoCurve) {
    std::vector<uint8_t> raw = walker(2, 1, 2.0f);
    const std::vector<uint8_t> fresh = raw;
    xAnimFile* f = xAnimFileNew(raw.data(), "W", XANIM_FILE_ROOT_X, nullptr);
    xAnimCalcPhysicsData(f, nullptr);
    ASSERT_NE(xAnimRawPhysicsData(raw.data()), nullptr);
    raw = fresh; // the same bytes reloaded in place
    EXPECT_EQ(xAnimRawPhysicsData(raw.data()), nullptr);
}

TEST_F(xAnimTest, ABaseFileSetsTheDriftTheRawDataKeeps) {
    // This walk starts at x = 2, the base pose stands at x = 4: over 2 s the raw root drifts
    // from 2 to 4, which is all of the motion, so the curve stays at 0.
    std::vector<uint8_t> raw = walker(2, 1, 2.0f);
    std::vector<uint8_t> baseRaw = walker(4, 0, 2.0f);
    xAnimFile* base = xAnimFileNew(baseRaw.data(), "BASE", 0, nullptr);
    xAnimFile* f = xAnimFileNew(raw.data(), "W", XANIM_FILE_ROOT_X, nullptr);
    xAnimCalcPhysicsData(f, base);
    ASSERT_NE(f->PhysicsData, nullptr);
    for (uint32_t i = 0; i < f->PhysicsData->NumData; i++)
        EXPECT_NEAR(f->PhysicsData->Translation[i].x, 0.0f, 1e-3f) << i;
    EXPECT_NEAR(evalX(f, 0.0f, 1), 2.0f, 1e-3f);
    EXPECT_NEAR(evalX(f, 1.0f, 1), 3.0f, 1e-3f);
    EXPECT_NEAR(evalX(f, 2.0f, 1), 4.0f, 1e-3f);
}

TEST_F(xAnimTest, RequantisedKeysStayInTheSixteenBitRange) {
    // Bone 0 stands at x = 0.25; bone 1 starts at x = 30 and walks 20 units. Keeping bone 1
    // at 30 needs no wider scale than the walk had, so bone 0 keeps its precision.
    std::vector<uint8_t> raw = walker(30, 10, 2.0f);
    xAnimFile* f = xAnimFileNew(raw.data(), "W", XANIM_FILE_ROOT_X, nullptr);
    xAnimCalcPhysicsData(f, nullptr);
    ASSERT_NE(f->PhysicsData, nullptr);
    EXPECT_NEAR(f->PhysicsData->Translation[60].x, 20.0f, 1e-2f);
    const uint32_t keys = reinterpret_cast<iAnimSKBHeader*>(raw.data())->KeyCount;
    for (uint32_t k = 0; k < keys; k++)
        for (int axis = 0; axis < 3; axis++) {
            const int16_t v =
                int16_t((raw[skbKeyAt(k) + 10 + 2 * axis] << 8) | raw[skbKeyAt(k) + 11 + 2 * axis]);
            EXPECT_GE(v, -32767) << k;
        }
    EXPECT_NEAR(evalX(f, 1.0f, 1), 30.0f, 1e-2f);
    EXPECT_NEAR(evalX(f, 1.0f, 0), 0.25f, 1e-3f);
}

TEST_F(xAnimTest, YawComesOutOfTheRootToo) {
    // Bone 1 turns 45 degrees a second about Y over 2 s.
    skbAnim a;
    a.times = {0, 1, 2};
    const float k = 3.14159265f / 8;
    a.bones = {{key(0, 0), key(2, 0)},
               {skbKey{0, {0, 0, 0, 1}, {0, 0, 0}},
                skbKey{1, {0, std::sin(k), 0, std::cos(k)}, {0, 0, 0}},
                skbKey{2, {0, std::sin(2 * k), 0, std::cos(2 * k)}, {0, 0, 0}}}};
    std::vector<uint8_t> raw = write(a);
    xAnimFile* f = xAnimFileNew(raw.data(), "TURN", XANIM_FILE_ROOT_YAW, nullptr);
    xAnimCalcPhysicsData(f, nullptr);
    ASSERT_NE(f->PhysicsData, nullptr);
    ASSERT_NE(f->PhysicsData->Yaw, nullptr);
    EXPECT_NEAR(f->PhysicsData->Yaw[30], 2 * k, 1e-3f);
    EXPECT_NEAR(f->PhysicsData->Yaw[60], 4 * k, 1e-3f);
    xVec3 tran[2];
    xQuat quat[2];
    xAnimFileEval(f, 2.0f, nullptr, 0, tran, quat, nullptr);
    EXPECT_NEAR(quat[1].v.y, 0.0f, 1e-3f);
}

TEST_F(xAnimTest, ACurveNoBlockCanHoldGivesNoCurveAndLeavesTheDataAlone) {
    // Bone 1 walks 5 units over 11,930,466 s: 357,913,985 samples of 12 bytes, which with the
    // curve's head are 548 bytes past 4 GB.
    skbAnim a;
    a.times = {0, 11930466.0f};
    a.bones = {{key(0, 0), key(1, 0)}, {key(0, 0), key(1, 5)}};
    std::vector<uint8_t> raw = write(a);
    ASSERT_TRUE(iAnimSKBCheck(raw.data(), uint32_t(raw.size())));
    const std::vector<uint8_t> before = raw;
    xAnimFile* f = xAnimFileNew(raw.data(), "LONG", XANIM_FILE_ROOT_X, nullptr);
    xAnimCalcPhysicsData(f, nullptr);
    EXPECT_EQ(f->PhysicsData, nullptr);
    EXPECT_EQ(raw, before);
}

TEST_F(xAnimTest, CurveTimesOutsideTheSamplesGiveTheEnds) {
    // Bone 1 walks from x = 0 at 1 unit per second over 2 s: samples 0 to 60.
    std::vector<uint8_t> raw = walker(0, 1, 2.0f);
    xAnimFile* f = xAnimFileNew(raw.data(), "W", XANIM_FILE_ROOT_X, nullptr);
    xAnimCalcPhysicsData(f, nullptr);
    ASSERT_NE(f->PhysicsData, nullptr);
    const struct {
        float time;
        float x;
    } rows[] = {{1.0f, 1.0f},  {3.0f, 2.0f},   {1e30f, 2.0f},        {INFINITY, 2.0f},
                {-1.0f, 0.0f}, {-1e30f, 0.0f}, {std::nanf(""), 0.0f}};
    for (const auto& r : rows) {
        xVec3 p = {-9, -9, -9};
        float yaw = -9;
        xAnimPhysicsEval(f->PhysicsData, r.time, &p, &yaw);
        EXPECT_NEAR(p.x, r.x, 1e-3f) << r.time;
        EXPECT_EQ(yaw, 0.0f) << r.time;
    }
}

TEST_F(xAnimTest, DataWithASingleTimeGetsNoCurve) {
    skbAnim a;
    a.times = {0};
    a.bones = {{key(0, 0)}, {key(0, 3)}};
    std::vector<uint8_t> raw = write(a);
    xAnimFile* f = xAnimFileNew(raw.data(), "POSE", XANIM_FILE_ROOT_X, nullptr);
    xAnimCalcPhysicsData(f, nullptr);
    EXPECT_EQ(f->PhysicsData, nullptr);
    EXPECT_NEAR(evalX(f, 0.0f, 1), 3.0f, 1e-3f);
}

// Scene after scene pushes a memory level of the same depth, loads its animations there,
// takes their curves and pops the level again. Each scene's curves must be made, however
// many came before, while a curve on the level below (a pack that stays loaded) lives on.
TEST_F(xAnimTest, EveryScenesCurvesAreMadeOverAThousandSceneLoads) {
    std::vector<uint8_t> kept = walker(2, 1, 2.0f);
    xAnimFile* keptFile = xAnimFileNew(kept.data(), "KEPT", XANIM_FILE_ROOT_X, nullptr);
    xAnimCalcPhysicsData(keptFile, nullptr);
    ASSERT_NE(keptFile->PhysicsData, nullptr);

    const std::vector<uint8_t> walk = walker(2, 1, 2.0f);
    for (int scene = 0; scene < 1000; scene++) {
        xMemPushBase();
        void* raw = xMemAlloc(gActiveHeap, uint32_t(walk.size()), 16);
        ASSERT_NE(raw, nullptr);
        std::memcpy(raw, walk.data(), walk.size());
        xAnimFile* f = xAnimFileNew(raw, "WALK", XANIM_FILE_ROOT_X, nullptr);
        xAnimCalcPhysicsData(f, nullptr);
        ASSERT_NE(f->PhysicsData, nullptr) << "scene " << scene;
        EXPECT_NEAR(f->PhysicsData->Translation[60].x, 2.0f, 1e-3f) << "scene " << scene;
        // The raw animation keeps no root motion of its own.
        ASSERT_NEAR(evalX(f, 2.0f, 1), 2.0f, 1e-3f) << "scene " << scene;
        xMemPopBase(-1);
    }
    EXPECT_EQ(xAnimRawPhysicsData(kept.data()), keptFile->PhysicsData);
}
