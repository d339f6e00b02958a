#include "platform/model/iModel.h"

#include "core/mem/xMemMgr.h"
#include "host/gfx/hostRpClump.h"
#include "host/gfx/hostRpSkin.h"
#include "host/gfx/hostRwMatrix.h"
#include "host/os/hostOS.h"
#include "tools/lib/mdlWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

struct model {
    std::vector<uint8_t> bytes;
    RpAtomic* atomic = nullptr;
    explicit model(const mdlClump& c) : bytes(mdlWriteClump(c)) {
        atomic = iModelFileNew(bytes.data(), static_cast<uint32_t>(bytes.size()));
    }
    ~model() { iModelUnload(atomic); }
    model(const model&) = delete;
};

// Fifty vertices on the x axis, vertex i at (i, 0, 0), with normals along +x.
mdlClump line(bool keepPositions = true) {
    mdlClump c;
    c.frames.push_back(mdlFrame{});
    mdlGeometry g;
    for (int i = 0; i < 50; i++) {
        g.positions.push_back({static_cast<float>(i), 0, 0});
        g.normals.push_back({1, 0, 0});
    }
    g.triangles.push_back({{0, 1, 2}, 0});
    g.materials.push_back(mdlMaterial{});
    g.keepPositions = keepPositions;
    c.geometries.push_back(g);
    c.atomics.push_back({0, 0});
    return c;
}

uint32_t bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// A "VJ_Tags" record: point, packed bones, four weights.
void addTag(mdlUserData& u, mdlVec3 p, uint32_t bones, float w0) {
    u.words.insert(u.words.end(),
                   {bits(p.x), bits(p.y), bits(p.z), bones, bits(w0), bits(0), bits(0), bits(0)});
}

RwMatrix translation(float x, float y, float z) {
    RwMatrix m;
    RwMatrixSetIdentity(&m);
    m.pos = {x, y, z};
    return m;
}

class iModelTagTest : public ::testing::Test {
  protected:
    void SetUp() override {
        OSInit();
        xMemInit();
    }
};

TEST_F(iModelTagTest, ARigidTagKeepsThePointAndFollowsTheRoot) {
    model m(line());
    ASSERT_NE(m.atomic, nullptr);
    xModelTag tag;
    std::memset(&tag, 0xAB, sizeof(tag));
    EXPECT_EQ(iModelTagSetup(&tag, m.atomic, 7, 0, 0), 7);
    EXPECT_EQ(tag.v.x, 7.0f);
    EXPECT_EQ(tag.v.y, 0.0f);
    EXPECT_EQ(tag.matidx, 0u);
    for (float w : tag.wt)
        EXPECT_EQ(w, 0.0f);

    // Root: scaled by 2 along x, then moved.
    RwMatrix mats[1] = {translation(1, 2, 3)};
    mats[0].right.x = 2.0f;
    xVec3 out;
    iModelTagEval(m.atomic, &tag, mats, &out);
    EXPECT_FLOAT_EQ(out.x, 15.0f);
    EXPECT_FLOAT_EQ(out.y, 2.0f);
    EXPECT_FLOAT_EQ(out.z, 3.0f);

    // The point is kept, the vertex only gives the binding.
    EXPECT_EQ(iModelTagSetup(&tag, m.atomic, 7.2f, 0.5f, 0), 7);
    EXPECT_EQ(tag.v.y, 0.5f);
}

TEST_F(iModelTagTest, TheNearestVertexIsChosenTheLowerOnATie) {
    model m(line());
    ASSERT_NE(m.atomic, nullptr);
    const struct {
        float x, y;
        int index;
    } cases[] = {
        {3.5f, 0.0f, 3},   // halfway between 3 and 4
        {3.5f, 2.0f, 3},   // still equally near both
        {48.6f, 0.0f, 49}, // the nearer one wins
        {-1e6f, 0.0f, 0},  // nothing within sqrt(1e9): vertex 0
    };
    for (const auto& c : cases) {
        xModelTag tag;
        EXPECT_EQ(iModelTagSetup(&tag, m.atomic, c.x, c.y, 0), c.index) << c.x;
    }
    xModelTagWithNormal tn;
    EXPECT_EQ(iModelTagSetup(&tn, m.atomic, 10, 0, 0), 10);
    EXPECT_EQ(tn.normal.x, 1.0f);
    // Rigid: the normal turns with the root only.
    RwMatrix mats[1] = {translation(5, 5, 5)};
    mats[0].right = {0, 0, -1};
    mats[0].at = {1, 0, 0};
    xVec3 p, n;
    iModelTagEval(m.atomic, &tn, mats, &p, &n);
    EXPECT_FLOAT_EQ(p.z, 5.0f - 10.0f);
    EXPECT_FLOAT_EQ(n.x, 0.0f);
    EXPECT_FLOAT_EQ(n.z, -1.0f);
}

TEST_F(iModelTagTest, APreinstancedModelTakesItsStoredTags) {
    // Without "VJ_Tags": an all-zero tag that lands on the root position.
    model bare(line(false));
    ASSERT_NE(bare.atomic, nullptr);
    ASSERT_EQ(iModelIsPreinstanced(bare.atomic), 1);
    xModelTag tag;
    std::memset(&tag, 0xAB, sizeof(tag));
    EXPECT_EQ(iModelTagSetup(&tag, bare.atomic, 3, 0, 0), 0);
    const xModelTag zero{};
    EXPECT_EQ(std::memcmp(&tag, &zero, sizeof(tag)), 0);
    RwMatrix mats[1] = {translation(4, 5, 6)};
    xVec3 out;
    iModelTagEval(bare.atomic, &tag, mats, &out);
    EXPECT_EQ(out.x, 4.0f);
    EXPECT_EQ(out.y, 5.0f);
    EXPECT_EQ(out.z, 6.0f);

    // With it: the nearest record, copied whole.
    mdlClump c = line(false);
    mdlUserData tags{"VJ_Tags", 1, {2}, {}};
    addTag(tags, {0, 1, 0}, 0x0201, 0.5f);
    addTag(tags, {0, 9, 0}, 0x0403, 0.25f);
    c.geometries[0].userData.push_back(tags);
    model stored(c);
    ASSERT_NE(stored.atomic, nullptr);
    EXPECT_EQ(iModelTagSetup(&tag, stored.atomic, 0, 7, 0), 1);
    EXPECT_EQ(tag.v.y, 9.0f);
    EXPECT_EQ(tag.matidx, 0x0403u);
    EXPECT_EQ(tag.wt[0], 0.25f);

    // A list shorter than its count says is no list.
    c.geometries[0].userData[0].words[0] = 3;
    model shortList(c);
    ASSERT_NE(shortList.atomic, nullptr);
    std::memset(&tag, 0xAB, sizeof(tag));
    EXPECT_EQ(iModelTagSetup(&tag, shortList.atomic, 0, 7, 0), 0);
    EXPECT_EQ(std::memcmp(&tag, &zero, sizeof(tag)), 0);
}

// The writer's tags on a pre-instanced figure: bound like the nearest vertex, so a tag on
// the head rides the head bone.
TEST_F(iModelTagTest, AStoredTagOnAPreinstancedFigureFollowsItsBone) {
    mdlClump c = mdlFigure();
    mdlAddTag(c.geometries[0], {0.0f, 1.9f, 0.0f}); // above the head
    mdlAddTag(c.geometries[0], {0.1f, 0.0f, 0.0f}); // at the left foot
    c.geometries[0].keepPositions = false;
    model m(c);
    ASSERT_NE(m.atomic, nullptr);
    xModelTag tag;
    EXPECT_EQ(iModelTagSetup(&tag, m.atomic, 0.0f, 2.0f, 0.0f), 0);
    EXPECT_EQ(tag.matidx & 0xFF, 3u);
    EXPECT_EQ(tag.wt[0], 1.0f);
    RwMatrix mats[1 + MDL_FIGURE_BONES];
    mats[0] = translation(0, 0, 5);
    for (int b = 0; b < MDL_FIGURE_BONES; b++) {
        const mdlVec3 j = mdlFigureJoint(b);
        mats[b + 1] = translation(j.x, j.y + (b == 3 ? 1.0f : 0.0f), j.z);
    }
    xVec3 p;
    iModelTagEval(m.atomic, &tag, mats, &p);
    EXPECT_NEAR(p.x, 0.0f, 1e-5f);
    EXPECT_NEAR(p.y, 2.9f, 1e-5f);
    EXPECT_NEAR(p.z, 5.0f, 1e-5f);
    EXPECT_EQ(iModelTagSetup(&tag, m.atomic, 0.1f, 0.1f, 0.0f), 1);
    EXPECT_EQ(tag.matidx & 0xFF, 5u);
}

TEST_F(iModelTagTest, VertexRunsAreCutToTheGeometry) {
    model m(line());
    ASSERT_NE(m.atomic, nullptr);
    RwMatrix mats[1] = {translation(0, 1, 0)};
    std::vector<xVec3> out(100, xVec3{-1, -1, -1});
    EXPECT_EQ(iModelVertEval(m.atomic, 10, 100, mats, nullptr, out.data()), 40u);
    EXPECT_EQ(out[0].x, 10.0f);
    EXPECT_EQ(out[0].y, 1.0f);
    EXPECT_EQ(out[39].x, 49.0f);
    EXPECT_EQ(out[40].x, -1.0f);
    EXPECT_EQ(iModelVertEval(m.atomic, 50, 5, mats, nullptr, out.data()), 0u);
    EXPECT_EQ(iModelVertEval(m.atomic, 0, 0, mats, nullptr, out.data()), 0u);

    // Normals: a negative count means all from `first` on.
    EXPECT_EQ(iModelNormalEval(out.data(), *m.atomic, mats, 45, -1, nullptr), 5);
    EXPECT_EQ(iModelNormalEval(out.data(), *m.atomic, mats, 45, 0, nullptr), 0);
}

TEST_F(iModelTagTest, ARigidNormalTurnsByTheRootsRowsMadeUnit) {
    model m(line());
    ASSERT_NE(m.atomic, nullptr);
    // A quarter turn about y with the rows scaled by 2, 3 and 4.
    RwMatrix mats[1] = {translation(9, 9, 9)};
    mats[0].right = {0, 0, -2};
    mats[0].up = {0, 3, 0};
    mats[0].at = {4, 0, 0};
    const xVec3 in[2] = {{1, 0, 0}, {0, 0, 1}};
    xVec3 out[2];
    EXPECT_EQ(iModelNormalEval(out, *m.atomic, mats, 0, 2, in), 2);
    EXPECT_FLOAT_EQ(out[0].z, -1.0f);
    EXPECT_FLOAT_EQ(out[1].x, 1.0f);
    EXPECT_FLOAT_EQ(out[1].y, 0.0f);
}

// The figure's vertex 0 (a hips corner) weighed 0.7 on the hips and 0.3 on the torso.
TEST_F(iModelTagTest, SkinnedVerticesBlendTheirBones) {
    mdlClump c = mdlFigure();
    c.geometries[0].skin.indices[0] = {1, 2, 0, 0};
    c.geometries[0].skin.weights[0] = {0.7f, 0.3f, 0, 0};
    model m(c);
    ASSERT_NE(m.atomic, nullptr);
    const RwV3d q = RpGeometryGetMorphTarget(RpAtomicGetGeometry(m.atomic), 0)->verts[0];
    // Every bone moved to a place of its own; the skin-to-bone matrices take its joint off.
    RwMatrix mats[1 + MDL_FIGURE_BONES];
    mats[0] = translation(10, 0, 0);
    for (int b = 0; b < MDL_FIGURE_BONES; b++)
        mats[b + 1] = translation(0, static_cast<float>(b + 1), 0);
    const mdlVec3 j1 = mdlFigureJoint(1), j2 = mdlFigureJoint(2);
    const float ex = 10 + q.x - 0.7f * j1.x - 0.3f * j2.x;
    const float ey = q.y - 0.7f * (j1.y - 2) - 0.3f * (j2.y - 3);
    xVec3 out[2];
    ASSERT_EQ(iModelVertEval(m.atomic, 0, 2, mats, nullptr, out), 2u);
    EXPECT_NEAR(out[0].x, ex, 1e-5f);
    EXPECT_NEAR(out[0].y, ey, 1e-5f);
    // Vertex 1 is the hips' alone.
    const RwV3d q1 = RpGeometryGetMorphTarget(RpAtomicGetGeometry(m.atomic), 0)->verts[1];
    EXPECT_NEAR(out[1].y, q1.y - j1.y + 2, 1e-5f);

    // A tag on that vertex follows the same blend.
    xModelTag tag;
    ASSERT_EQ(iModelTagSetup(&tag, m.atomic, q.x, q.y, q.z), 0);
    EXPECT_EQ(tag.matidx, 0x0201u);
    EXPECT_FLOAT_EQ(tag.wt[0], 0.7f);
    xVec3 p;
    iModelTagEval(m.atomic, &tag, mats, &p);
    EXPECT_NEAR(p.x, ex, 1e-5f);
    EXPECT_NEAR(p.y, ey, 1e-5f);
}

TEST_F(iModelTagTest, ASkinNamingBone64IsRefused) {
    mdlClump c = mdlFigure();
    c.geometries[0].skin.indices[3][1] = 64;
    model m(c);
    EXPECT_EQ(m.atomic, nullptr);
}

TEST_F(iModelTagTest, TextureCoordinatesAreLockedForEditing) {
    model m(mdlBox({0, 0, 0}, {1, 1, 1}, {255, 255, 255, 255}));
    ASSERT_NE(m.atomic, nullptr);
    const RwUInt32 locks = hostRpGeometryLockCount();
    int n = 0;
    RwTexCoords* uv = iModelLockAndGetTextureCoords(m.atomic, &n);
    ASSERT_NE(uv, nullptr);
    EXPECT_EQ(n, 24);
    EXPECT_EQ(RpAtomicGetGeometry(m.atomic)->lockedSinceLastInst, 0x10u);
    EXPECT_EQ(hostRpGeometryLockCount(), locks + 1);
    iModelUnlock(m.atomic);
    EXPECT_EQ(RpAtomicGetGeometry(m.atomic)->lockedSinceLastInst, 0u);
}

} // namespace
