#include "platform/model/iModel.h"

#include "core/math/xQuat.h"
#include "host/gfx/hostRpClump.h"
#include "host/gfx/hostRpSkin.h"
#include "host/gfx/hostRwMatrix.h"
#include "host/gfx/hostRwStream.h"
#include "tools/lib/mdlWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A model read from a written clump; unloaded at the end of the test.
struct model {
    std::vector<uint8_t> bytes;
    RpAtomic* atomic = nullptr;
    RwError error = {0, E_RW_NOERROR};

    explicit model(const mdlClump& c) : model(mdlWriteClump(c)) {}
    explicit model(std::vector<uint8_t> b) : bytes(std::move(b)) {
        RwError clear;
        RwErrorGet(&clear);
        atomic = iModelFileNew(bytes.data(), static_cast<uint32_t>(bytes.size()));
        RwErrorGet(&error);
    }
    ~model() { iModelUnload(atomic); }
    model(const model&) = delete;
};

// A geometry of two points only: its sphere has the centre between them and half their
// distance as radius.
mdlGeometry twoPoints(mdlVec3 a, mdlVec3 b) {
    mdlGeometry g;
    g.positions = {a, b};
    return g;
}

RwMatrix identity() {
    RwMatrix m;
    RwMatrixSetIdentity(&m);
    return m;
}

// The atomics of the model's file, in the clump's order.
std::vector<RpAtomic*> fileAtomics(RpAtomic* first) {
    std::vector<RpAtomic*> all;
    for (RpAtomic* a = first; a != nullptr; a = iModelFile_RWMultiAtomic(a))
        all.push_back(a);
    return all;
}

TEST(iModel, TwoAtomicsShareTheLargerOnesCentreWithTheRadiusAroundBoth) {
    mdlClump c;
    c.frames.push_back(mdlFrame{});
    c.geometries.push_back(twoPoints({-2, 0, 0}, {2, 0, 0})); // centre 0, radius 2
    c.geometries.push_back(twoPoints({2, 0, 0}, {4, 0, 0}));  // centre 3, radius 1
    c.atomics = {{0, 0}, {0, 1}};
    model m(c);
    ASSERT_NE(m.atomic, nullptr);
    const std::vector<RpAtomic*> atomics = fileAtomics(m.atomic);
    ASSERT_EQ(atomics.size(), 2u);
    for (RpAtomic* a : atomics) {
        const RwSphere* s = RpAtomicGetBoundingSphere(a);
        EXPECT_FLOAT_EQ(s->center.x, 0.0f);
        EXPECT_FLOAT_EQ(s->radius, 4.2f);
        // The sphere is kept, not taken from the geometry again.
        EXPECT_EQ(a->interpolatorFlags & rpINTERPOLATORDIRTYSPHERE, 0u);
    }
}

TEST(iModel, ASingleAtomicKeepsItsOwnSphere) {
    mdlClump c;
    c.frames.push_back(mdlFrame{});
    c.geometries.push_back(twoPoints({1, 0, 0}, {5, 0, 0}));
    c.atomics = {{0, 0}};
    model m(c);
    ASSERT_NE(m.atomic, nullptr);
    EXPECT_EQ(iModelFile_RWMultiAtomic(m.atomic), nullptr);
    EXPECT_FLOAT_EQ(RpAtomicGetBoundingSphere(m.atomic)->center.x, 3.0f);
    EXPECT_FLOAT_EQ(iModelGetBoundRadius(m.atomic), 2.0f);
}

TEST(iModel, TheModelIsTheFirstAtomicTheClumpEnumerates) {
    // Three atomics on three frames: the clump lists the last one read first.
    mdlClump c;
    for (int i = 0; i < 3; i++) {
        c.frames.push_back(mdlFrame{});
        c.frames.back().parent = i == 0 ? -1 : 0;
        c.geometries.push_back(twoPoints({float(i), 0, 0}, {float(i), 1, 0}));
        c.atomics.push_back({static_cast<uint32_t>(i), static_cast<uint32_t>(i)});
    }
    model m(c);
    ASSERT_NE(m.atomic, nullptr);
    const std::vector<RpAtomic*> atomics = fileAtomics(m.atomic);
    ASSERT_EQ(atomics.size(), 3u);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(RpAtomicGetGeometry(atomics[i])->morphTarget[0].verts[0].x, float(2 - i)) << i;
    EXPECT_EQ(iModelFile_RWMultiAtomic(nullptr), nullptr);
}

TEST(iModel, AStampOfAnotherVersionGivesNoModelAndTheVersionError) {
    std::vector<uint8_t> bytes = mdlWriteClump(mdlFigure());
    mdlForgeStamp(bytes, mdlStamp(0x37003));
    model m(bytes);
    EXPECT_EQ(m.atomic, nullptr);
    EXPECT_EQ(m.error.errorCode, E_RW_BADVERSION);
}

TEST(iModel, DataWithoutAClumpGivesNoModel) {
    // A texture dictionary only: the search runs to the end of the data.
    model m(mdlWriteTexDict({mdlChecker("t", 2, 1, {0, 0, 0, 255}, {1, 1, 1, 255})}));
    EXPECT_EQ(m.atomic, nullptr);
    uint8_t nothing = 0;
    EXPECT_EQ(iModelFileNew(&nothing, 0), nullptr);
}

TEST(iModel, ASkinnedModelWithoutAHierarchyGetsOneAndItsBoneSpheres) {
    model m(mdlFigure(false));
    ASSERT_NE(m.atomic, nullptr);
    RpHAnimHierarchy* h = iModelGetHierarchy(m.atomic);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->flags, 0x4000);
    EXPECT_EQ(h->numNodes, 8);
    EXPECT_EQ(iModelNumBones(m.atomic), 8u);
    EXPECT_EQ(RpSkinAtomicGetHAnimHierarchy(m.atomic), h);

    RpGeometry* g = RpAtomicGetGeometry(m.atomic);
    RpUserDataArray* vjab = nullptr;
    for (int i = 0; i < RpGeometryGetUserDataArrayCount(g); i++)
        if (std::string(RpGeometryGetUserDataArray(g, i)->name) == "VJAB")
            vjab = RpGeometryGetUserDataArray(g, i);
    ASSERT_NE(vjab, nullptr);
    const uint32_t* w = static_cast<const uint32_t*>(vjab->data);
    // A sphere for each bone that weighs on vertices: all but the root.
    ASSERT_EQ(w[0], 7u);
    EXPECT_EQ(vjab->numElements, 5 * 7 + 5);
    for (uint32_t k = 0; k < 7; k++)
        EXPECT_EQ(w[2 + k], k + 1);
    // The spheres start on a 16-byte boundary after the bone list.
    EXPECT_GE(w[1], 2u + 7u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(w + w[1]) % 16, 0u);
    // The head (bone 3, the third sphere): its box from y 1.52 to 1.8 around the joint at 1.5, so
    // in the bone's space the centre is 0.16 up; the radius reaches the box's corners.
    const float* head = reinterpret_cast<const float*>(w + w[1]) + 4 * 2;
    EXPECT_NEAR(head[0], 0.0f, 1e-6f);
    EXPECT_NEAR(head[1], 0.16f, 1e-6f);
    EXPECT_NEAR(head[3], std::sqrt(0.13f * 0.13f * 2 + 0.14f * 0.14f), 1e-5f);
}

TEST(iModel, AHierarchyInTheFileIsKeptAndSetToLocalSpaceMatrices) {
    mdlClump c = mdlFigure();
    c.frames[1].hierarchyFlags = 0x3003;
    model m(c);
    ASSERT_NE(m.atomic, nullptr);
    RpHAnimHierarchy* h = iModelGetHierarchy(m.atomic);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->flags, 0x4000);
    EXPECT_EQ(h->pNodeInfo[2].flags, rpHANIMPUSHPARENTMATRIX);
    // Split for a palette of 10 bones: eight bones fit in one run.
    EXPECT_EQ(RpAtomicGetGeometry(m.atomic)->numSplitMeshes, 1);
}

// The animated box of the figure in its rest pose: bone matrices that carry each bone's
// space back to model space.
struct restPose {
    RwMatrix bones[MDL_FIGURE_BONES];
    restPose() {
        for (int b = 0; b < MDL_FIGURE_BONES; b++) {
            bones[b] = identity();
            const mdlVec3 j = mdlFigureJoint(b);
            bones[b].pos = {j.x, j.y, j.z};
        }
    }
};

TEST(iModel, ARootScaledByTwoDoublesEveryRadiusOfTheAnimatedBox) {
    model m(mdlFigure());
    ASSERT_NE(m.atomic, nullptr);
    restPose pose;
    RwMatrix root = identity();
    RwBBox plain;
    iModelAnimBoundWorld(&plain, nullptr, m.atomic, &root, pose.bones);
    // The spheres cover the figure: from the feet (y = 0) to the head's top (1.8).
    EXPECT_LE(plain.inf.y, 0.0f);
    EXPECT_GE(plain.sup.y, 1.8f);

    // Scaled by 2 along x only: the centres move by x, every radius doubles, so each side
    // of the box grows by at least the largest radius.
    root.right = {2, 0, 0};
    RwBBox scaled;
    iModelAnimBoundWorld(&scaled, nullptr, m.atomic, &root, pose.bones);
    const float plainH = plain.sup.y - plain.inf.y;
    const float scaledH = scaled.sup.y - scaled.inf.y;
    EXPECT_GT(scaledH, plainH);
    // The top sphere is the head's: radius r at centre 1.5 + 0.16, so the top goes from
    // 1.66 + r to 1.66 + 2r.
    const float r = plain.sup.y - 1.66f;
    EXPECT_NEAR(scaled.sup.y, 1.66f + 2 * r, 1e-5f);
}

TEST(iModel, TheAnimatedBoxWidensTheChainBox) {
    model m(mdlFigure());
    ASSERT_NE(m.atomic, nullptr);
    restPose pose;
    RwMatrix root = identity();
    RwBBox own;
    RwBBox chain = {{-IMODEL_BOX_EMPTY, -IMODEL_BOX_EMPTY, -IMODEL_BOX_EMPTY},
                    {IMODEL_BOX_EMPTY, IMODEL_BOX_EMPTY, IMODEL_BOX_EMPTY}};
    iModelAnimBoundWorld(&own, &chain, m.atomic, &root, pose.bones);
    // An empty chain box takes the result.
    EXPECT_EQ(chain.sup.y, own.sup.y);
    EXPECT_EQ(chain.inf.x, own.inf.x);
    // Moved 10 along x, the union reaches from the first box to the second.
    root.pos = {10, 0, 0};
    RwBBox moved;
    iModelAnimBoundWorld(&moved, &chain, m.atomic, &root, pose.bones);
    EXPECT_EQ(chain.inf.x, own.inf.x);
    EXPECT_EQ(chain.sup.x, moved.sup.x);
    EXPECT_NEAR(moved.sup.x, own.sup.x + 10, 1e-5f);
}

TEST(iModel, AnAtomicWithAHierarchyButNoSkinTakesItsBoxFromItsWorldSphere) {
    // A rigid box whose frame carries a skeleton of two nodes.
    mdlClump c = mdlBox({-1, -1, -1}, {1, 1, 1}, {255, 255, 255, 255});
    c.frames[0].hasNodeID = true;
    c.frames[0].hierarchy = {{1, 0}, {2, 0}};
    model m(c);
    ASSERT_NE(m.atomic, nullptr);
    EXPECT_EQ(iModelNumBones(m.atomic), 2u);
    RwMatrix root = identity();
    root.pos = {5, 0, 0};
    RwMatrix bones[2] = {identity(), identity()};
    RwBBox box;
    iModelAnimBoundWorld(&box, nullptr, m.atomic, &root, bones);
    const float r = std::sqrt(3.0f);
    EXPECT_NEAR(box.sup.x, 5 + r, 1e-5f);
    EXPECT_NEAR(box.inf.x, 5 - r, 1e-5f);
    EXPECT_NEAR(box.sup.y, r, 1e-5f);
}

TEST(iModel, WorldSpheres) {
    model m(mdlBox({0, 0, 0}, {2, 2, 2}, {255, 255, 255, 255}));
    ASSERT_NE(m.atomic, nullptr);
    RwMatrix mat = identity();
    mat.up = {0, 3, 0};
    mat.pos = {0, 10, 0};
    RwSphere s;
    EXPECT_EQ(iModelWorldBoundSphere(m.atomic, &mat, &s), &s);
    EXPECT_FLOAT_EQ(s.center.y, 13.0f); // centre (1, 1, 1): y 1 x 3 + 10
    EXPECT_FLOAT_EQ(s.radius, 3 * std::sqrt(3.0f));
    // Without an output the atomic's own world sphere is written.
    EXPECT_EQ(iModelWorldBoundSphere(m.atomic, &mat, nullptr), &m.atomic->worldBoundingSphere);

    const RwBBox box = {{4, 6, 8}, {0, 0, 0}};
    iModelSetWorldBoundFromBox(m.atomic, &box);
    EXPECT_FLOAT_EQ(m.atomic->worldBoundingSphere.center.z, 4.0f);
    EXPECT_FLOAT_EQ(m.atomic->worldBoundingSphere.radius, std::sqrt(16.0f + 36 + 64) / 2);
}

TEST(iModel, MaterialAlphaAndVertices) {
    model m(mdlBox({0, 0, 0}, {1, 1, 1}, {1, 2, 3, 51}));
    ASSERT_NE(m.atomic, nullptr);
    EXPECT_EQ(iModelGetMaterialAlpha(m.atomic), 51);
    EXPECT_EQ(iModelVertCount(m.atomic), 24u);
    EXPECT_EQ(iModelIsPreinstanced(m.atomic), 0);

    mdlClump c = mdlBox({0, 0, 0}, {1, 1, 1}, {1, 2, 3, 51});
    c.geometries[0].keepPositions = false;
    model pre(c);
    ASSERT_NE(pre.atomic, nullptr);
    EXPECT_EQ(iModelIsPreinstanced(pre.atomic), 1);
}

} // namespace

namespace {

// Rest pose of the figure: no rotation, each bone at its joint relative to its parent.
struct figurePose {
    xQuat rot[MDL_FIGURE_BONES];
    xVec3 pos[MDL_FIGURE_BONES];
    figurePose() {
        for (int b = 0; b < MDL_FIGURE_BONES; b++) {
            rot[b] = {{0, 0, 0}, 1};
            const mdlVec3 j = mdlFigureJoint(b);
            const int p = MDL_FIGURE_PARENT[b];
            const mdlVec3 pj = p < 0 ? mdlVec3{0, 0, 0} : mdlFigureJoint(p);
            pos[b] = {j.x - pj.x, j.y - pj.y, j.z - pj.z};
        }
    }
};

TEST(iModelAnim, TheRestPosePutsEveryBoneAtItsJoint) {
    model m(mdlFigure());
    ASSERT_NE(m.atomic, nullptr);
    figurePose pose;
    RwMatrix out[MDL_FIGURE_BONES];
    iModelAnimMatrices(m.atomic, pose.rot, pose.pos, out);
    for (int b = 0; b < MDL_FIGURE_BONES; b++) {
        const mdlVec3 j = mdlFigureJoint(b);
        EXPECT_NEAR(out[b].pos.x, j.x, 1e-6f) << b;
        EXPECT_NEAR(out[b].pos.y, j.y, 1e-6f) << b;
        EXPECT_NEAR(out[b].pos.z, j.z, 1e-6f) << b;
    }
}

TEST(iModelAnim, TurningTheHipsCarriesBothLegsAndTheStackReturnsToTheHips) {
    model m(mdlFigure());
    ASSERT_NE(m.atomic, nullptr);
    figurePose pose;
    // A quarter turn about y, stored with the scalar part the other way round: the hips'
    // right row becomes (0, 0, -1).
    const float h = std::sqrt(0.5f);
    pose.rot[1] = {{0, h, 0}, h};
    RwMatrix out[MDL_FIGURE_BONES];
    iModelAnimMatrices(m.atomic, pose.rot, pose.pos, out);
    EXPECT_NEAR(out[1].right.z, -1.0f, 1e-6f);
    // The root below the hips stays as it was.
    EXPECT_NEAR(out[0].right.x, 1.0f, 1e-6f);
    // Left thigh 0.12 along the hips' right: now -z; its shin below it; the right thigh
    // (after the left shin popped back to the hips) on the other side.
    EXPECT_NEAR(out[4].pos.z, -0.12f, 1e-6f);
    EXPECT_NEAR(out[4].pos.x, 0.0f, 1e-6f);
    EXPECT_NEAR(out[5].pos.z, -0.12f, 1e-6f);
    EXPECT_NEAR(out[5].pos.y, 0.48f, 1e-6f);
    EXPECT_NEAR(out[6].pos.z, 0.12f, 1e-6f);
    EXPECT_NEAR(out[7].pos.y, 0.48f, 1e-6f);
    // The head is above the torso, whatever the turn.
    EXPECT_NEAR(out[3].pos.y, 1.5f, 1e-6f);
}

TEST(iModelAnim, OneBonesMatrixLeavesTheOtherWordsAlone) {
    RwMatrix m;
    std::memset(&m, 0xAB, sizeof(m));
    const xQuat q = {{0, 0, 0}, 1};
    const xVec3 p = {1, 2, 3};
    iModelQuatToMat(&q, &p, &m);
    EXPECT_EQ(m.right.x, 1.0f);
    EXPECT_EQ(m.pos.z, 3.0f);
    EXPECT_EQ(m.flags, 0xABABABABu);
    EXPECT_EQ(m.pad3, 0xABABABABu);
}

} // namespace
