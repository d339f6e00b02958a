/*
 * Checks the buffer of animated collision vertices on a model instance. A figure clump is written
 * to bytes with mdlWriteClump and loaded into an atomic. An instance is taken from a freshly
 * initialised model pool, and xModelAnimCollStart gives it AnimCollVerts. The test poses the bone
 * matrices and calls xModelAnimCollRefresh. It then expects rest-pose vertices, moved only by the
 * lifted bone, in model space rather than under the root matrix. The refresh must leave the root
 * matrix untouched and set the fresh flag, and a later xModelEval must clear that flag while the
 * anim-coll flag stays set.
 */
#include "core/math/xMath3.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "host/gfx/hostRpClump.h"
#include "host/os/hostOS.h"
#include "platform/model/iModel.h"
#include "tools/lib/mdlWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

struct loadedModel {
    std::vector<uint8_t> bytes;
    RpAtomic* atomic = nullptr;
    // bytes is declared before atomic, so the file's bytes exist when the constructor body parses
    // them.
    explicit loadedModel(const mdlClump& c) : bytes(mdlWriteClump(c)) {
        atomic = iModelFileNew(bytes.data(), static_cast<uint32_t>(bytes.size()));
    }
    // Copying is deleted, so each loaded atomic is unloaded by exactly one destructor.
    ~loadedModel() { iModelUnload(atomic); }
    loadedModel(const loadedModel&) = delete;
};

class xModelAnimCollTest : public ::testing::Test {
  protected:
    // The figure is loaded while the fixture is being constructed, which is before SetUp's
    // initialisation calls; SetUp only asserts that the load produced an atomic.
    loadedModel figure{mdlFigure()};

    void SetUp() override {
        OSInit();
        xMemInit();
        xMemPushBase();
        xModelInit();
        xModelPoolInit(4, 64);
        ASSERT_NE(figure.atomic, nullptr);
    }
    void TearDown() override {
        // The model state is reinitialised before the memory base pushed in SetUp is popped.
        xModelInit();
        xMemPopBase(-1);
    }
};

TEST_F(xModelAnimCollTest, TheBufferHoldsTheSkinnedPoseInModelSpace) {
    xModelInstance* m = xModelInstanceAllocReuse(figure.atomic, nullptr, 0, 0, nullptr, nullptr);
    ASSERT_NE(m, nullptr);
    xModelAnimCollStart(*m);
    ASSERT_NE(m->AnimCollVerts, nullptr);

    // The root stands somewhere far off, turned; every bone at its joint but the head,
    // lifted by one unit.
    m->Mat[0] = g_I3;
    // The root is given a rotation and a distant translation; because the expected vertices are
    // rest positions, any use of this root in the refresh would show up as a failure.
    xMat3x3RotY(&m->Mat[0], 1.0f);
    m->Mat[0].pos = {100, 20, -50};
    for (int b = 0; b < MDL_FIGURE_BONES; b++) {
        const mdlVec3 j = mdlFigureJoint(b);
        m->Mat[b + 1] = g_I3;
        // Each bone matrix is the identity placed at its joint, so skinning reproduces the rest
        // pose; only bone 3 is raised by 1 in y.
        m->Mat[b + 1].pos = {j.x, j.y + (b == 3 ? 1.0f : 0.0f), j.z};
    }
    xMat4x3 root;
    // The root is snapshotted so the memcmp below can prove the refresh did not write to Mat[0].
    std::memcpy(&root, &m->Mat[0], sizeof(root));
    xModelAnimCollRefresh(m);

    EXPECT_EQ(std::memcmp(&root, &m->Mat[0], sizeof(root)), 0);
    EXPECT_TRUE(m->Flags & XMODEL_ANIMCOLL_FRESH);
    const RwV3d* rest = RpGeometryGetMorphTarget(RpAtomicGetGeometry(figure.atomic), 0)->verts;
    // The head is the third box: vertices 48 to 71.
    for (uint32_t v = 0; v < iModelVertCount(figure.atomic); v++) {
        // Each box has 24 vertices (0–23, 24–47, 48–71), so only the third box, the one bound to
        // the lifted bone, is expected 1 higher.
        const float lift = (v >= 48 && v < 72) ? 1.0f : 0.0f;
        EXPECT_NEAR(m->AnimCollVerts[v].x, rest[v].x, 1e-5f) << v;
        EXPECT_NEAR(m->AnimCollVerts[v].y, rest[v].y + lift, 1e-5f) << v;
        EXPECT_NEAR(m->AnimCollVerts[v].z, rest[v].z, 1e-5f) << v;
    }

    // The next evaluation makes the buffer stale again.
    xModelEval(m);
    EXPECT_FALSE(m->Flags & XMODEL_ANIMCOLL_FRESH);
    EXPECT_TRUE(m->Flags & XMODEL_ANIMCOLL);
}

} // namespace
