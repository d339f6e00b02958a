// The shadow manager: registration, the sort, the three caches filled one a frame, blob
// fall-backs, an enemy's receiver pick, and play without a shadow camera.
#include "core/fx/xShadowManager.h"

#include "core/fx/xShadow.h"
#include "core/fx/xShadowSimple.h"
#include "platform/model/iModel.h"
#include "shadowFixture.h"

using namespace qv27test;

namespace {

// A square of the given half-width at height y of the model's own space.
std::vector<corners3> square(float half, float y = 0.0f) {
    return {{{{-half, y, -half}, {-half, y, half}, {half, y, -half}}},
            {{{half, y, -half}, {-half, y, half}, {half, y, half}}}};
}

struct caster : shadowEnt {
    xEntAsset asset{};
    xEntShadow record{};
    xShadowSimpleCache blob{};

    caster(uint8_t type, const xVec3& pos, float half = 0.5f, uint16_t baseFlags = 0)
        : shadowEnt(square(half), pos, half, baseFlags) {
        ent.base.baseType = type;
        ent.asset = &asset;
        xEntInitShadow(ent, record);
        xShadowSimple_CacheInit(&blob, &ent, 80);
        ent.simpShadow = &blob;
    }
};

class shadowManager : public shadowScene {
  protected:
    void SetUp() override {
        shadowScene::SetUp();
        ASSERT_TRUE(startKit(64, 64));
        xShadowInit();
        xShadowSimple_Init();
        xShadowSimple_Reset();
        xShadowManager_Init(8, 256);
        level->add(floorTris(0.0f));
    }
    void TearDown() override {
        xShadowSimple_Render();
        xShadowShutdown();
        xShadowManager_Init(0, 0); // its list lay in the test's heap
        shadowScene::TearDown();
    }
    // One frame: the manager, then the blobs; the blob shadows the manager added.
    int frame() {
        xShadowManager_Render();
        xShadowSimple_Render();
        return xShadowManager_LastBlobs();
    }
};

} // namespace

TEST_F(shadowManager, ThePlayerAndTheTwoNearestEnemiesProjectTheRestGetBlobs) {
    caster e1(43, {4, 1, 0}), e2(43, {-2, 1, 0}), e3(43, {0, 1, 3}), e4(43, {5, 1, 0});
    caster player(3, {10, 1, 0});
    for (caster* c : {&e1, &e2, &e3, &e4, &player})
        xShadow_ListAdd(&c->ent);
    xShadow_ListAdd(&e1.ent); // listed already: nothing changes
    ASSERT_EQ(xShadowManager_Count(), 5);

    // Frame by frame one cache is filled, in list order; until then its caster has a blob.
    const xEnt* order[5] = {&player.ent, &e2.ent, &e3.ent, &e1.ent, &e4.ent};
    for (int f = 0; f < 3; f++) {
        const int blobs = frame();
        for (int i = 0; i < 5; i++)
            EXPECT_EQ(xShadowManager_Entry(i)->ent, order[i]) << f << " " << i;
        EXPECT_EQ(xShadowManager_LastFills(), 1);
        EXPECT_EQ(xShadowManager_LastProjected(), f + 1);
        EXPECT_EQ(blobs, 5 - (f + 1)) << f;
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(xShadowManager_Entry(i)->valid, i <= f ? 1 : 0) << f << " " << i;
    }
    EXPECT_EQ(xShadowManager_Entry(3)->cache, nullptr);
    EXPECT_EQ(xShadowManager_Entry(4)->cache, nullptr);
    // The projected casters' records point straight down from a unit above the model.
    EXPECT_FLOAT_EQ(player.record.dir.y, -1.0f);
    EXPECT_FLOAT_EQ(player.record.pos.y, 2.0f);

    // The nearest enemy leaves: the fourth rises into the three and waits a frame for its
    // cache, drawn as a blob meanwhile.
    xShadowManager_Remove(&e2.ent);
    EXPECT_EQ(xShadowManager_Count(), 4);
    const int blobs = frame();
    EXPECT_EQ(xShadowManager_Entry(2)->ent, &e1.ent);
    EXPECT_EQ(xShadowManager_Entry(2)->valid, 1); // filled this frame: the oldest
    EXPECT_EQ(blobs, 1);
}

TEST_F(shadowManager, EqualDistancesKeepTheRegistrationOrder) {
    caster a(43, {3, 1, 0}), b(43, {-3, 1, 0}), c(43, {0, 1, 3}), d(43, {0, 1, -3});
    for (caster* e : {&c, &a, &d, &b})
        xShadow_ListAdd(&e->ent);
    for (int f = 0; f < 4; f++) {
        frame();
        const xEnt* want[4] = {&c.ent, &a.ent, &d.ent, &b.ent};
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(xShadowManager_Entry(i)->ent, want[i]) << f << " " << i;
    }
}

TEST_F(shadowManager, HiddenOrRecordlessCastersAreDropped) {
    caster a(43, {3, 1, 0}), b(43, {-3, 1, 0});
    xShadow_ListAdd(&a.ent);
    xShadow_ListAdd(&b.ent);
    a.ent.flags = 0;        // not visible
    b.ent.shadow = nullptr; // no record
    frame();
    EXPECT_EQ(xShadowManager_Count(), 0);
}

TEST_F(shadowManager, AnEnemyWithFlag0x80ProjectsOnlyOntoTheReceiverItsRayFinds) {
    caster enemy(43, {0, 3, 0});
    enemy.record.word = 0x80;
    enemy.record.castDistance = 6.0f;
    // Two receivers under it: the first's model lies above its own origin, the second's
    // below, so only the second's ray straight down meets its model.
    shadowEnt above(square(1.0f, 0.5f), {-0.5f, 0.0f, 0}, 1.0f, XBASE_KEEP);
    shadowEnt under(square(1.0f, -0.5f), {0.5f, 0.0f, 0}, 1.0f, XBASE_KEEP);
    xShadow_ListAdd(&enemy.ent);
    frame();
    const xShadowMgr* m = xShadowManager_Entry(0);
    ASSERT_NE(m->cache, nullptr);
    ASSERT_EQ(m->cache->entCount, 2);
    EXPECT_EQ(m->cache->ent[0], &under.ent);
    EXPECT_EQ(m->cache->ent[1], &above.ent);
}

TEST_F(shadowManager, WithoutAShadowCameraEveryCasterHasABlobAndABoulderOneOf1_5) {
    xShadowShutdown();
    // A boulder whose atomic's bounding radius is 2: its blob is 2 x min(2, 0.75).
    caster boulder(47, {0, 1, 0});
    iModelSetBoundRadius(boulder.model->inst.Atomic, 2.0f);
    caster enemy(43, {5, 1, 5});
    enemy.ent.bound.sph.r = 0.6f;
    xShadow_ListAdd(&boulder.ent);
    xShadow_ListAdd(&enemy.ent);
    EXPECT_EQ(frame(), 2);
    EXPECT_EQ(xShadowManager_LastFills(), 0);
    EXPECT_EQ(xShadowManager_LastProjected(), 0);
    EXPECT_FLOAT_EQ(boulder.blob.rememberedSize, 1.5f);
    EXPECT_FLOAT_EQ(enemy.blob.rememberedSize, 0.6f); // its sphere bound
}
