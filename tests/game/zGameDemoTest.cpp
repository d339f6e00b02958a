// The game's initialisation and set-up on the demo data, as the main loop and a portal run
// them.
#include "core/entity/xEnt.h"
#include "core/model/xModel.h"
#include "core/scene/xUpdateCull.h"
#include "game/zGame.h"
#include "game/zGlobals.h"
#include "host/dvd/hostDvd.h"
#include "scene/zSceneLoadTestUtil.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>

using namespace zscenetest;

namespace {

constexpr uint16_t CULL_SKIP = 0x40;

class zGameDemoTest : public sceneLoadTest {
  protected:
    void SetUp() override {
        sceneLoadTest::SetUp();
        std::snprintf(hostEditOptions().dataDir, sizeof(hostOptions::dataDir), "%s", QV27_DEMO_DIR);
        DVDInit();
    }
    void TearDown() override {
        if (globals.sceneCur != nullptr)
            zGameExit();
        sceneLoadTest::TearDown();
    }
};

} // namespace

// The set-up sorts every culled object at once: what lies beyond its distance from the
// camera sleeps from the first frame on, not only the first frame's slice of the list.
TEST_F(zGameDemoTest, SetupCullsTheWholeListAtOnce) {
    zGameInit(code("DM01"));
    zGameSetup();
    const xUpdateCullMgr* m = globals.updateMgr;
    ASSERT_NE(m, nullptr);
    const xVec3 cam = globals.camera.mat.pos;
    int asleep = 0, awake = 0;
    for (uint32_t i = 0; i < m->mgrCount; i++) {
        const xUpdateCullEnt& e = m->mgrList[i];
        const xEnt* ent = static_cast<const xEnt*>(m->ent[e.index]);
        const float limit =
            std::bit_cast<float>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(e.cbdata)));
        float d2 = 0.0f;
        if (ent->model != nullptr && ent->model->Mat != nullptr) {
            const xVec3 p = ent->model->Mat->pos;
            d2 = (p.x - cam.x) * (p.x - cam.x) + (p.y - cam.y) * (p.y - cam.y) +
                 (p.z - cam.z) * (p.z - cam.z);
        }
        const bool far = !(d2 < limit);
        EXPECT_EQ((ent->base.baseFlags & CULL_SKIP) != 0, far) << i;
        (far ? asleep : awake)++;
    }
    // The demo scene has both, so the check above sees both sides.
    EXPECT_GT(asleep, 0);
    EXPECT_GT(awake, 0);
}
