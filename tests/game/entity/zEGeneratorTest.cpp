// Electric generators: the arc targets by kind and their share of the starts, where the arcs
// end and whom they follow, the bolts' look, the on time with its Off links, the start state
// and collision from the asset.
#include "game/entity/zEGenerator.h"

#include "core/base/xBaseKind.h"
#include "core/entity/xEntBoulder.h"
#include "core/math/xRand.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "game/entity/zLightning.h"
#include "game/entity/zMovePoint.h"
#include "game/zGameTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using zgametest::eventLog;
using zgametest::eventsOf;

namespace {

// One frame at 60 per second, so update(n) advances n/60 s: the two-second on time ends between
// frame 119 (1.983 s) and frame 121 (2.017 s).
constexpr float kDt = 1.0f / 60.0f;
// The only id the Off link in genAsset targets; eventsOf(LISTENER) is how the tests see what the
// generator sends through its links.
constexpr uint32_t LISTENER = 1;
// SetUp registers all four of these in the scene hash table; the 0x7777 used as a target in the
// first test is never registered.
constexpr uint32_t MOVE_POINT = 0x5001, ENTITY = 0x5002, BOULDER = 0x5003, NOT_A_POINT = 0x5004;

// One Arcto link to write: the target's id and the offset that genAsset stores in the link's
// params 0 to 2.
struct arc {
    uint32_t target;
    xVec3 offset;
};

// A generator asset: its source offset, flags byte, on time, an Off link to the listener and
// one Arcto link per arc.
std::vector<uint8_t> genAsset(uint8_t flags, float ontime, const std::vector<arc>& arcs,
                              uint8_t moreFlags = 0) {
    // One Off link plus one link per arc; the link records are laid right after the fixed asset
    // part, where l indexes them.
    const size_t links = 1 + arcs.size();
    std::vector<uint8_t> b(sizeof(zEGenAsset) + 32 * links);
    zEGenAsset* a = reinterpret_cast<zEGenAsset*>(b.data());
    a->ent.base.id = 0x9200;
    a->ent.base.baseType = BT_GENERATOR;
    // Must match the number of records written below.
    a->ent.base.linkCount = static_cast<uint8_t>(links);
    a->ent.base.baseFlags = XBASE_ENABLED;
    a->ent.flags = XENT_VISIBLE;
    a->ent.moreFlags = moreFlags;
    for (int i = 0; i < 3; i++)
        a->ent.scale[i] = 1.0f;
    // Source offset (0, 2, 0); the arc tests trace it from the model's position, e.g. a model at
    // (1, 1, 0) gives a start at (1, 3, 0).
    a->src_dpos[0] = 0.0f;
    a->src_dpos[1] = 2.0f;
    a->src_dpos[2] = 0.0f;
    a->flags = flags;
    a->ontime = ontime;
    xLinkAsset* l = reinterpret_cast<xLinkAsset*>(b.data() + sizeof(zEGenAsset));
    // The Off link: the generator's event 39 is passed on as 39 to LISTENER, which the on-time
    // test expects to hear once each time the generator turns off.
    l[0].srcEvent = 39;
    l[0].dstEvent = 39;
    l[0].dstAssetID = LISTENER;
    for (size_t i = 0; i < arcs.size(); i++) {
        xLinkAsset& t = l[1 + i];
        // Every arc is an Arcto link with source event 0; the target and its offset are all Init
        // has to go on.
        t.srcEvent = 0;
        t.dstEvent = ZEGEN_EVENT_ARCTO;
        t.dstAssetID = arcs[i].target;
        t.param[0] = arcs[i].offset.x;
        t.param[1] = arcs[i].offset.y;
        t.param[2] = arcs[i].offset.z;
    }
    return b;
}

void expectVec(const xVec3& a, const xVec3& b, float tol = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

class zEGeneratorTest : public ::testing::Test {
  protected:
    // The memory level pushed in SetUp; TearDown pops back to it, so each test's allocations go
    // with it.
    int level = 0;
    std::unique_ptr<zgametest::testScene> scene;
    std::vector<uint8_t> asset;
    zEGenerator gen{};
    xModelInstance model{};
    // The model's frame. Tests move mat.pos afterwards to check that the bolts' start follows the
    // model.
    xMat4x3 mat = g_I3;

    zMovePoint point{};
    xEnt ent{};
    xModelInstance entModel{};
    xMat4x3 entMat = g_I3;
    xEntBoulder boulder{};
    xBase notAPoint{};

    void SetUp() override {
        OSInit();
        xMemInit();
        level = xMemPushBase();
        xrand_RandomInit();
        scene = std::make_unique<zgametest::testScene>(std::vector<uint8_t>{0});
        zLightningInit();

        point.base.id = MOVE_POINT;
        // Same base type byte as notAPoint; only this one carries zMovePointKind, and only this
        // one is expected to be counted as a target.
        point.base.baseType = 13;
        point.base.kind = &zMovePointKind;
        point.pos = {10, 0, 0};
        zSceneObjHashtableAdd(MOVE_POINT, &point.base);

        // The entity's arc end is read through this matrix; the tests turn and move entMat to make
        // the end follow.
        entModel.Mat = &entMat;
        ent.model = &entModel;
        ent.base.id = ENTITY;
        ent.base.baseFlags = XBASE_ENABLED | XBASE_IS_ENTITY;
        entMat.pos = {0, 0, 10};
        zSceneObjHashtableAdd(ENTITY, &ent.base);

        boulder.ent.base.id = BOULDER;
        boulder.ent.base.baseType = 47;
        boulder.ent.base.baseFlags = XBASE_ENABLED | XBASE_IS_ENTITY;
        boulder.ent.base.kind = &xEntBoulderKind;
        // The boulder's arc end is this sphere's centre.
        boulder.ent.bound.type = XBOUND_TYPE_SPHERE;
        boulder.ent.bound.sph.center = {-10, 1, 0};
        zSceneObjHashtableAdd(BOULDER, &boulder.ent.base);

        // Base type 13 in its byte, but no move point.
        notAPoint.id = NOT_A_POINT;
        notAPoint.baseType = 13;
        notAPoint.baseFlags = XBASE_ENABLED;
        zSceneObjHashtableAdd(NOT_A_POINT, &notAPoint);
    }
    void TearDown() override {
        // Cleared before the memory level is popped, so no later test starts with a pointer left
        // over from this one's zLightningInit.
        sLightning = nullptr;
        scene.reset();
        xMemPopBase(level);
    }
    void make(std::vector<uint8_t> bytes) {
        // The asset bytes are kept in the fixture so they outlive the call to Init.
        asset = std::move(bytes);
        gen = {};
        mat = g_I3;
        mat.pos = {0, 1, 0};
        model = {};
        model.Mat = &mat;
        model.Scale = {1.0f, 1.0f, 1.0f};
        gen.ent.ent.base.kind = &zEGeneratorKind;
        zEGenerator_Init(&gen, xAssetView(asset.data(), static_cast<uint32_t>(asset.size())));
        // Set again after Init, so that setup runs with the generator's kind whatever Init left in
        // the field.
        gen.ent.ent.base.kind = &zEGeneratorKind;
        gen.ent.ent.model = &model;
        zEGeneratorKind.setup(&gen.ent.ent.base, &scene->scene);
        // Cleared after setup, so the tests see only the events that follow their own sends.
        eventLog().clear();
    }
    void send(uint32_t event) {
        zEntEvent(nullptr, 0, &gen.ent.ent.base, event, nullptr, xParamWidget::none(), 0,
                  FORCE_EVENT_IF_ENABLED);
    }
    void update(int frames = 1) {
        for (int i = 0; i < frames; i++)
            zEGenerator_Update(&gen.ent.ent, &scene->scene, kDt);
    }
};

} // namespace

TEST_F(zEGeneratorTest, TargetsAreCountedByKindAndShareTheStarts) {
    make(genAsset(
        0, 0, {{MOVE_POINT, {}}, {NOT_A_POINT, {}}, {ENTITY, {}}, {0x7777, {}}, {BOULDER, {}}}));
    // Five arcs, but only three count: NOT_A_POINT has no move-point kind and 0x7777 is not in the
    // scene.
    EXPECT_EQ(gen.num_dsts, 3);
    int chosen[3] = {};
    // Each start picks one target. Over 600 starts, an even share is 200 each, and the bounds 150
    // to 250 allow for the random spread.
    for (int i = 0; i < 600; i++) {
        send(38);
        ASSERT_NE(gen.dst, &notAPoint);
        chosen[0] += gen.dst == &point.base;
        chosen[1] += gen.dst == &ent.base;
        chosen[2] += gen.dst == &boulder.ent.base;
    }
    // The total being 600 shows that every start landed on one of the three counted targets.
    EXPECT_EQ(chosen[0] + chosen[1] + chosen[2], 600);
    for (int c : chosen) {
        EXPECT_GT(c, 150);
        EXPECT_LT(c, 250);
    }
}

TEST_F(zEGeneratorTest, ArcEndsByTargetKind) {
    // The source: the model's frame applied to (0, 2, 0) (the reset put the model at the
    // asset's place, the origin).
    make(genAsset(0, 0, {{MOVE_POINT, {0, 3, 0}}}));
    send(38);
    ASSERT_EQ(gen.dst, &point.base);
    expectVec(gen.src_pos, {0, 2, 0});
    // The move point's position (10, 0, 0) plus the link offset (0, 3, 0).
    expectVec(gen.dst_pos, {10, 3, 0});
    ASSERT_NE(gen.lfx[0], nullptr);
    expectVec(gen.lfx[0]->end, {10, 3, 0});
    // A move point's end stays where the start put it; the source follows the model.
    point.pos = {20, 0, 0};
    mat.pos = {1, 1, 0};
    update();
    // The point moved to (20, 0, 0), yet the end stays at (10, 3, 0): it is fixed when the start
    // happens.
    expectVec(gen.dst_pos, {10, 3, 0});
    // The model moved to (1, 1, 0), plus the source offset (0, 2, 0), gives (1, 3, 0).
    expectVec(gen.lfx[1]->start, {1, 3, 0});

    // An entity's end follows it, its offset turned with it.
    make(genAsset(0, 0, {{ENTITY, {1, 0, 0}}}));
    send(38);
    // The entity at (0, 0, 10) plus the offset (1, 0, 0).
    expectVec(gen.dst_pos, {1, 0, 10});
    entMat.right = {0, 0, -1};
    entMat.at = {1, 0, 0};
    entMat.pos = {0, 0, 12};
    update();
    // The offset's x now runs along right (0, 0, -1), so (0, 0, 12) + (0, 0, -1) gives (0, 0, 11).
    // Both bolts take the new end.
    expectVec(gen.dst_pos, {0, 0, 11});
    expectVec(gen.lfx[0]->end, {0, 0, 11});
    expectVec(gen.lfx[1]->end, {0, 0, 11});

    // A boulder's end is its centre, whatever the offset.
    make(genAsset(0, 0, {{BOULDER, {5, 5, 5}}}));
    send(38);
    // The centre (-10, 1, 0); the offset (5, 5, 5) is not added.
    expectVec(gen.dst_pos, {-10, 1, 0});
    boulder.ent.bound.sph.center = {-12, 1, 0};
    update();
    expectVec(gen.dst_pos, {-12, 1, 0});
}

TEST_F(zEGeneratorTest, BoltsWithoutTargetsEndAtTheOrigin) {
    // Flags bit 0x1 in the asset starts the generator on, with bolts made in make() even though
    // there are no targets.
    make(genAsset(1, 0, {}));
    EXPECT_TRUE(gen.flags & 0x1);
    EXPECT_EQ(gen.num_dsts, 0);
    for (zLightning* b : gen.lfx) {
        ASSERT_NE(b, nullptr);
        expectVec(b->end, {0, 0, 0});
        expectVec(b->start, {0, 2, 0});
        EXPECT_FLOAT_EQ(b->thickness, 0.3f);
        EXPECT_FLOAT_EQ(b->density, 3.0f);
        EXPECT_EQ(b->flags & 0xE51u, 0xE51u); // no time limit, both ends pinned
        EXPECT_EQ(b->damagesPlayer, 0);
        EXPECT_EQ(b->startEnt, nullptr);
    }
    // The fourth entry of each colour is zero-filled and never compared; only RGB is checked.
    const uint8_t c0[4] = {200, 200, 255}, c1[4] = {80, 100, 255};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(gen.lfx[0]->color[i], c0[i]);
        EXPECT_EQ(gen.lfx[1]->color[i], c1[i]);
    }
    // Turning on again makes them afresh; off ends them.
    zLightning* first = gen.lfx[0];
    send(38);
    // The bolt pointer in the slot stays the same after event 38 while on.
    EXPECT_EQ(gen.lfx[0], first);
    // Event 15 flips bit 0x1: the first send turns off and releases the bolts, the second turns on
    // and makes them again.
    send(15);
    EXPECT_FALSE(gen.flags & 0x1);
    EXPECT_EQ(gen.lfx[0], nullptr);
    EXPECT_FALSE(first->flags & ZLIGHTNING_IN_USE);
    send(15);
    EXPECT_TRUE(gen.flags & 0x1);
    EXPECT_NE(gen.lfx[1], nullptr);
}

TEST_F(zEGeneratorTest, OnTimeSwitchesOffAndTellsTheLinks) {
    make(genAsset(0, 2.0f, {{MOVE_POINT, {}}}));
    send(38);
    // 119 frames is 1.983 s, still under the 2.0 s on time, so the generator stays on and no link
    // has fired.
    update(119);
    EXPECT_TRUE(gen.flags & 0x1);
    EXPECT_TRUE(eventsOf(LISTENER).empty());
    // Now 121 frames, 2.017 s: off, one 39 sent to the listener, and the bolt slots emptied.
    update(2);
    EXPECT_FALSE(gen.flags & 0x1);
    EXPECT_EQ(eventsOf(LISTENER), std::vector<uint32_t>{39});
    EXPECT_EQ(gen.lfx[0], nullptr);

    // Off after 1 s: the links hear it then, and again when the time runs out at 2 s.
    eventLog().clear();
    send(38);
    // 60 frames is 1.0 s on before event 39.
    update(60);
    send(39);
    EXPECT_EQ(eventsOf(LISTENER), std::vector<uint32_t>{39});
    // 118 frames, 1.967 s: the timer is still running after the Off but has not yet run out.
    update(58);
    EXPECT_EQ(eventsOf(LISTENER).size(), 1u);
    // 121 frames, 2.017 s: the timer fires a second Off through the link even though the generator
    // was already off.
    update(3);
    EXPECT_EQ(eventsOf(LISTENER), (std::vector<uint32_t>{39, 39}));
    EXPECT_FALSE(gen.flags & 0x1);
}

TEST_F(zEGeneratorTest, StartStateAndCollisionFromTheAsset) {
    make(genAsset(0, 0, {{MOVE_POINT, {}}}));
    // Asset flags 0 means it starts off, with no bolts.
    EXPECT_FALSE(gen.flags & 0x1);
    EXPECT_EQ(gen.lfx[0], nullptr);
    EXPECT_EQ(gen.lfx[1], nullptr);
    // The collision mask the tests expect by default. Event 84 clears it and event 747 restores
    // it.
    EXPECT_EQ(gen.ent.ent.collCheckMask, 0x18);
    send(84);
    EXPECT_EQ(gen.ent.ent.collCheckMask, 0);
    send(747);
    EXPECT_EQ(gen.ent.ent.collCheckMask, 0x18);

    // moreFlags 0x4 makes the generator start with a collision mask of 0; event 83 sets it to
    // 0x18.
    make(genAsset(1, 0, {{MOVE_POINT, {}}}, 0x4));
    EXPECT_TRUE(gen.flags & 0x1);
    EXPECT_NE(gen.lfx[0], nullptr);
    EXPECT_EQ(gen.ent.ent.collCheckMask, 0);
    send(83);
    EXPECT_EQ(gen.ent.ent.collCheckMask, 0x18);
    // Reset chooses again from the asset.
    send(10);
    EXPECT_EQ(gen.ent.ent.collCheckMask, 0);
    EXPECT_TRUE(gen.flags & 0x1);
}

TEST_F(zEGeneratorTest, ShortAssetIsInert) {
    std::vector<uint8_t> b = genAsset(1, 0, {{MOVE_POINT, {}}});
    // 90 bytes is too short for the asset; the expectations are that Init keeps no asset, finds no
    // targets and that the generator never turns on.
    b.resize(90);
    make(b);
    EXPECT_EQ(gen.asset, nullptr);
    EXPECT_EQ(gen.num_dsts, 0);
    EXPECT_FALSE(gen.flags & 0x1);
    send(38);
    update();
    // Sending and updating leave the arc end at zero, since there is nothing to aim at.
    expectVec(gen.dst_pos, {0, 0, 0});
}
