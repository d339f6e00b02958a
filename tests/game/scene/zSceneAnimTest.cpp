// Animation assets as the scene load meets them: skeletal data that does not hold together
// is gone once its layer is read, good data is used in place, and the demo scene's
// animation list makes files of the figure's animations.
#include "core/anim/xAnim.h"
#include "core/math/xQuat.h"
#include "platform/anim/iAnim.h"
#include "tools/lib/skbWriter.h"
#include "zSceneLoadTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>

using namespace zscenetest;

namespace {

std::vector<uint8_t> goodSkb() {
    skbAnim a = skbDense(2, {0, 0.5f, 1});
    a.bones[1][2].tran[0] = 3;
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_TRUE(skbWrite(a, &out, &error)) << error;
    return out;
}

rec bytes(const std::vector<uint8_t>& b) {
    rec r;
    r.b = b;
    return r;
}

rec settingsListing(const std::vector<std::string>& names) {
    rec r;
    r.base("SETTINGS", 0).u32(ZSCENE_SETTINGS_TYPE).u16(1).u16(0);
    r.u32(uint32_t(names.size())).u32(52).u32(0).u32(0);
    r.u8(20).u8(5).u8(10).u8(80).u32(0).u32(0).u32(0).f32(4).zero(16);
    for (const std::string& n : names)
        r.u32(xStrHash(n.c_str()));
    return r;
}

class zSceneAnimTest : public sceneLoadTest {};

} // namespace

TEST_F(zSceneAnimTest, SkeletalDataThatDoesNotHoldTogetherIsDroppedWhenRead) {
    const std::vector<uint8_t> good = goodSkb();
    // 6 keys, 3 times, 2 bones.
    std::vector<uint8_t> shortKeys = good;
    skbPatchU32(&shortKeys, SKB_KEY_COUNT_AT, 5000);
    std::vector<uint8_t> badTable = good;
    skbPatchU16(&badTable, skbTableAt(6, 3, 1, 2, 1), 5);
    std::vector<uint8_t> badTime = good;
    skbPatchU16(&badTime, skbKeyAt(1), 7);
    std::vector<uint8_t> tooManyBones = good;
    skbPatchU16(&tooManyBones, SKB_BONE_COUNT_AT, 66);
    std::vector<uint8_t> cutTable = good;
    cutTable.resize(cutTable.size() - 2);
    const std::vector<uint8_t> morph = {'Q', 'S', 'P', 'M', 0, 0, 0, 0};

    scenePack("AN01", {asset("SETTINGS", DYNA,
                             settingsListing({"GOOD", "SHORT KEYS", "BAD TABLE", "MORPH"})),
                       asset("GOOD", code("ANIM"), bytes(good)),
                       asset("SHORT KEYS", code("ANIM"), bytes(shortKeys)),
                       asset("BAD TABLE", code("ANIM"), bytes(badTable)),
                       asset("BAD TIME", code("ANIM"), bytes(badTime)),
                       asset("TOO MANY BONES", code("ANIM"), bytes(tooManyBones)),
                       asset("CUT TABLE", code("ANIM"), bytes(cutTable)),
                       asset("TINY", code("ANIM"), bytes({'1', 'B'})),
                       asset("MORPH", code("ANIM"), bytes(morph))});
    zSceneInit(code("AN01"), 0);

    for (const char* gone :
         {"SHORT KEYS", "BAD TABLE", "BAD TIME", "TOO MANY BONES", "CUT TABLE", "TINY"})
        EXPECT_EQ(xSTFindAsset(xStrHash(gone), nullptr), nullptr) << gone;
    uint32_t size = 0;
    void* kept = xSTFindAsset(xStrHash("GOOD"), &size);
    ASSERT_NE(kept, nullptr);
    // Used in place, byte for byte as stored.
    ASSERT_EQ(size, good.size());
    EXPECT_EQ(std::memcmp(kept, good.data(), good.size()), 0);
    EXPECT_NE(xSTFindAsset(xStrHash("MORPH"), nullptr), nullptr);

    // The settings list made files of what is left: the good data and the morph sequence.
    const zSceneSettings* s = scene().settings;
    ASSERT_EQ(s->listACount, 2u);
    EXPECT_EQ(s->listA[0]->RawData[0], kept);
    EXPECT_EQ(s->listA[0]->BoneCount, 2);
    EXPECT_FLOAT_EQ(s->listA[0]->Duration, 1.0f);
    xVec3 tran[2];
    xQuat quat[2];
    xAnimFileEval(s->listA[0], 0.75f, nullptr, 0, tran, quat, nullptr);
    EXPECT_NEAR(tran[1].x, 1.5f, 1e-3f);
    EXPECT_TRUE(s->listA[1]->FileFlags & XANIM_FILE_MORPH);
}

// The demo scene's first animation list names the skinned figure's idle and walk.
TEST_F(zSceneAnimTest, TheDemoSceneMakesTheFiguresAnimations) {
    std::snprintf(hostEditOptions().dataDir, sizeof(hostOptions::dataDir), "%s", QV27_DEMO_DIR);
    DVDInit();
    zSceneInit(code("DM01"), 0);

    const zSceneSettings* s = scene().settings;
    ASSERT_EQ(s->listACount, 2u);
    xAnimFile* idle = s->listA[0];
    xAnimFile* walk = s->listA[1];
    EXPECT_EQ(idle->RawData[0], xSTFindAsset(xStrHash("FIGURE IDLE"), nullptr));
    EXPECT_EQ(walk->RawData[0], xSTFindAsset(xStrHash("FIGURE WALK"), nullptr));
    // Eight bones: the root on the ground, hips, torso, head, and two legs of thigh and shin.
    EXPECT_EQ(idle->BoneCount, 8);
    EXPECT_EQ(walk->BoneCount, 8);
    EXPECT_FLOAT_EQ(idle->Duration, 2.0f);
    EXPECT_FLOAT_EQ(walk->Duration, 1.0f);

    // Mid-stride at 0.2 s: the thighs swing 30 degrees to opposite sides about X; the root
    // stays on the ground at the model's origin.
    xVec3 tran[8];
    xQuat quat[8];
    xAnimFileEval(walk, 0.2f, nullptr, 0, tran, quat, nullptr);
    const float s15 = std::sin(15.0f * 3.14159265f / 180.0f);
    EXPECT_NEAR(quat[4].v.x, -s15, 1e-3f);
    EXPECT_NEAR(quat[6].v.x, s15, 1e-3f);
    EXPECT_NEAR(tran[1].y, 0.92f, 1e-3f); // the hips at their lowest
    EXPECT_NEAR(tran[0].y, 0.0f, 1e-3f);
    // The loop ends where it began.
    xAnimFileEval(walk, 0.0f, nullptr, 0, tran, quat, nullptr);
    xVec3 endTran[8];
    xQuat endQuat[8];
    xAnimFileEval(walk, 1.0f, nullptr, 0, endTran, endQuat, nullptr);
    for (int b = 0; b < 8; b++) {
        EXPECT_NEAR(endQuat[b].v.x, quat[b].v.x, 1e-3f) << b;
        EXPECT_NEAR(endTran[b].y, tran[b].y, 1e-3f) << b;
    }
    // A quarter of a loop later the legs pass each other.
    xAnimFileEval(walk, 0.45f, nullptr, 0, tran, quat, nullptr);
    EXPECT_NEAR(quat[4].v.x, 0.0f, 1e-3f);
    EXPECT_NEAR(quat[6].v.x, 0.0f, 1e-3f);
    EXPECT_NEAR(tran[1].y, 0.98f, 1e-3f);
}
