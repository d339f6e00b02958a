// The demo's walking figure keeps its skinned surface for triangle tests: at two frames of
// the README's run its animated collision vertices, carried by its root, lie where its
// drawing puts them.
#include "core/model/xModel.h"
#include "core/str/xString.h"
#include "game/entity/zEntSimpleObj.h"
#include "game/scene/zScene.h"
#include "host/gfx/hostRpClump.h"
#include "host/gfx/hostRpSkin.h"
#include "host/gfx/hostRwMatrix.h"
#include "host/os/hostOS.h"
#include "main/zMain.h"
#include "platform/model/iModel.h"
#include "testUtil.h"
#include "testLacks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qv27test;

namespace {

struct collState {
    bool found = false;
    bool animColl = false;
    uint32_t vertices = 0;
    float worst = 0.0f; // largest distance between a collision vertex and its drawn place
    std::vector<RwV3d> world;
};

bool sArmed = false;
collState sColl;

RwV3d point(const RwMatrix& m, const RwV3d& p) {
    RwV3d o;
    RwV3dTransformPoints(&o, &p, 1, &m);
    return o;
}

void capture() {
    if (!sArmed)
        return;
    sArmed = false;
    sColl = {};
    xBase* b = zSceneFindObject(xStrHash("DM01 FIGURE"));
    if (b == nullptr)
        return;
    xModelInstance* model = reinterpret_cast<zEntSimpleObj*>(b)->ent.ent.model;
    if (model == nullptr || model->Atomic == nullptr)
        return;
    sColl.found = true;
    sColl.animColl = (model->Flags & XMODEL_ANIMCOLL) != 0 && model->AnimCollVerts != nullptr;
    if (!sColl.animColl)
        return;
    if (!(model->Flags & XMODEL_ANIMCOLL_FRESH))
        xModelAnimCollRefresh(model);
    // The drawing's skinning: each vertex by its bones' skin-to-bone and pose matrices,
    // then the root.
    const RpGeometry* g = RpAtomicGetGeometry(model->Atomic);
    const RpSkin* skin = RpSkinGeometryGetSkin(g);
    const RwMatrix* mats = reinterpret_cast<const RwMatrix*>(model->Mat);
    sColl.vertices = static_cast<uint32_t>(g->numVertices);
    for (uint32_t v = 0; v < sColl.vertices; v++) {
        const RwV3d rest = g->morphTarget[0].verts[v];
        const float* w = &skin->vertexWeights[v].w0;
        RwV3d drawn = {0, 0, 0};
        for (int k = 0; k < 4 && w[k] != 0.0f; k++) {
            const uint32_t bone = (skin->vertexBoneIndices[v] >> (8 * k)) & 0xFF;
            const RwV3d p = point(mats[bone + 1], point(skin->skinToBoneMatrices[bone], rest));
            drawn = {drawn.x + w[k] * p.x, drawn.y + w[k] * p.y, drawn.z + w[k] * p.z};
        }
        drawn = point(mats[0], drawn);
        const RwV3d& c = reinterpret_cast<const RwV3d&>(model->AnimCollVerts[v]);
        const RwV3d coll = point(mats[0], c);
        const float dx = coll.x - drawn.x, dy = coll.y - drawn.y, dz = coll.z - drawn.z;
        sColl.worst = std::max(sColl.worst, dx * dx + dy * dy + dz * dz);
        sColl.world.push_back(coll);
    }
}

collState playDemo(int frames) {
    hostAddShutdownHook(capture);
    sArmed = true;
    sColl = {};
    runConsole({"-nodraw", "-data=" QV27_DEMO_DIR, "-input=" QV27_DEMO_DIR "/DEMO.PAD",
                "-frames=" + std::to_string(frames)},
               [](int argc, char** argv) { zMain(argc, argv); });
    sArmed = false;
    return sColl;
}

TEST(zMainFigureColl, TheFiguresCollisionVerticesFollowItsDrawnPose) {
    QV27_NEEDS_DEMO();
    const collState a = playDemo(280);
    const collState b = playDemo(300);
    for (const collState* s : {&a, &b}) {
        ASSERT_TRUE(s->found);
        ASSERT_TRUE(s->animColl);
        EXPECT_EQ(s->vertices, 7u * 24u);
        EXPECT_LT(s->worst, 1e-8f);
    }
    // The legs have moved between the two frames, and the collision vertices with them.
    float moved = 0.0f;
    for (size_t v = 0; v < a.world.size() && v < b.world.size(); v++)
        moved = std::max(moved, std::abs(a.world[v].z - b.world[v].z) +
                                    std::abs(a.world[v].x - b.world[v].x));
    EXPECT_GT(moved, 0.05f);
}

} // namespace
