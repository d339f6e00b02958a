// Level particle generators: the framework that makes them from their assets at scene enter
// (systems, runs, handler sets, events, links, records it refuses) and the waterfall's three
// systems (emission, the sheets, mist and splash particles as they move, fade and are drawn).
#include "game/fx/zParticle.h"

#include "core/base/xBaseKind.h"
#include "core/camera/xCamera.h"
#include "core/entity/xEnt.h"
#include "core/math/xRand.h"
#include "core/particle/xParticleBatch.h"
#include "core/particle/xPTankPool.h"
#include "game/event/zEvent.h"
#include "game/fx/zParticleGenerator.h"
#include "game/fx/zParticleSystemWaterfall.h"
#include "game/zGameTestUtil.h"
#include "game/assetPackTest.h"
#include "testKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace qv27test;

namespace {

constexpr float kPi = 3.14159265f;
constexpr uint32_t LISTENER = 0x4C495354;

const PKRAssetType sTypes[] = {assetpack::typeRow("DYNA"), PKRAssetType{}};

struct genOpts {
    uint8_t flags = 1; // on
    float rate = 0.0f;
    uint8_t attach = 0, volumeKind = 0, volumeFlags = 0;
    float pos[3] = {0, 0, 0};
    float angles[3] = {0, 0, 0};
    uint32_t attachId = 0;
    float volume[3] = {0, 0, 0};
    std::vector<float> part; // the system's part as floats (colour words as given)
    uint8_t links = 0;       // link count written in the header
    int linksThere = -1;     // links really written (-1: as many as the count)
    uint16_t linkSrc = 39, linkDst = 77;
    int cut = -1; // keep only this many bytes
};

std::vector<uint8_t> gen(const char* name, uint8_t system, const genOpts& o) {
    assetpack::bytes b;
    b.u32(xStrHash(name)).u8(0).u8(o.links).u16(1);
    b.u32(xStrHash("Effect:particle_generator")).u16(0).u16(0);
    b.u8(o.flags).u8(0).u8(0).u8(o.volumeFlags).f32(o.rate).u32(0);
    b.u8(o.attach).u8(0).u8(o.volumeKind).u8(system);
    for (float f : o.pos)
        b.f32(f);
    for (float f : o.angles)
        b.f32(f);
    b.u32(o.attachId).u8(0).zero(31);
    for (float f : o.volume)
        b.f32(f);
    const size_t partSizes[] = {0, 76, 52, 56, 0, 0, 0, 0};
    const size_t partSize = system < 8 ? partSizes[system] : 0;
    for (size_t i = 0; i < partSize / 4; i++)
        b.f32(i < o.part.size() ? o.part[i] : 0.0f);
    const int there = o.linksThere < 0 ? o.links : o.linksThere;
    for (int i = 0; i < there; i++)
        b.u16(o.linkSrc).u16(o.linkDst).u32(LISTENER).zero(24);
    if (o.cut >= 0)
        b.v.resize(size_t(o.cut));
    return b.v;
}

vjpAsset dyna(const char* name, uint8_t system, const genOpts& o = {}) {
    return assetpack::asset(name, "DYNA", gen(name, system, o));
}

// A waterfall part: direction angles, speed, spread, gravity and drop; colour scale 1, white.
std::vector<float> waterfallPart(float a, float b, float speed, float spread, uint32_t flags = 0,
                                 float gravity = 0.0f) {
    std::vector<float> p(19, 0.0f);
    p[0] = std::bit_cast<float>(flags);
    p[1] = p[2] = 0.5f;  // width
    p[3] = p[4] = speed; // speed
    p[5] = a;
    p[6] = b;
    p[8] = spread;
    p[9] = p[10] = 1.0f;  // height
    p[13] = 10.0f;        // height limit
    p[14] = p[15] = 1.0f; // colour scale
    p[16] = std::bit_cast<float>(0xFFFFFFFFu);
    p[17] = gravity;
    p[18] = 100.0f; // drop
    return p;
}

class zParticleGeneratorTest : public assetpack::fixture {
  protected:
    std::unique_ptr<zgametest::testScene> scene;
    std::unique_ptr<testCamera> cam;
    xCamScreen screen{};
    xCamScreen* saved = nullptr;
    xBase listener{};

    void SetUp() override {
        ASSERT_TRUE(startKit());
        assetpack::fixture::SetUp();
        xrand_RandomInit();
        xPTankPoolFreeEnable(true);
        xPTankPoolSceneEnter();
        xParticleBatchSceneEnter();
        scene = std::make_unique<zgametest::testScene>(std::vector<uint8_t>{});
        listener.id = LISTENER;
        listener.baseFlags = XBASE_ENABLED;
        listener.eventFunc = zgametest::recordEvent;
        zSceneObjHashtableAdd(LISTENER, &listener);
        // A camera at the origin looking along +z.
        cam = std::make_unique<testCamera>(64, 64);
        screen.camera = cam->camera;
        saved = gCameraScreen;
        gCameraScreen = &screen;
    }
    void TearDown() override {
        zParticleSceneExit();
        gCameraScreen = saved;
        cam.reset();
        scene.reset();
        xPTankPoolSceneExit();
        assetpack::fixture::TearDown();
    }
    void enter(const std::vector<vjpAsset>& assets) {
        load(assets, sTypes);
        zParticleSceneEnter();
    }
    static zParticleGenerator* find(const char* name) {
        for (int32_t i = 0; i < zParticleGeneratorCount(); i++)
            if (zParticleGeneratorAt(i)->id == xStrHash(name))
                return zParticleGeneratorAt(i);
        return nullptr;
    }
    static std::vector<uint32_t> tableIds() {
        std::vector<uint32_t> ids;
        for (int32_t i = 0; i < zParticleGeneratorCount(); i++)
            ids.push_back(zParticleGeneratorAt(i)->id);
        return ids;
    }
};

} // namespace

TEST_F(zParticleGeneratorTest, WithoutGeneratorsTheTableHas128FreeEntriesAndNothingRuns) {
    enter({assetpack::asset("OTHER", "DYNA", std::vector<uint8_t>(16, 0))});
    EXPECT_EQ(zParticleGeneratorCapacity(), 128);
    EXPECT_EQ(zParticleGeneratorCount(), 0);
    for (int32_t s = 0; s < ZPARTICLE_SYSTEM_COUNT; s++) {
        ASSERT_NE(zParticleSystemAt(s), nullptr);
        EXPECT_EQ(zParticleSystemAt(s)->index, s);
        EXPECT_EQ(zParticleSystemAt(s)->generator_count, 0);
    }
    zParticleUpdate(1.0f / 60.0f);
    EXPECT_EQ(zParticleLocator::activities_used(), 0);
    // Only scene enter (bit 0) and update (bit 4) reach a system: the three waterfall ones.
    for (int32_t set = 0; set < ZPARTICLE_HANDLER_SETS; set++) {
        const bool used = set == 0 || set == 4;
        ASSERT_EQ(zParticleHandlerSetSize(set), used ? 3 : 0) << set;
        for (int32_t i = 0; used && i < 3; i++)
            EXPECT_EQ(zParticleHandlerSetAt(set, i), zParticleSystemAt(i + 1));
    }
}

// By system, then asset order; system 0 makes none; a system between two with generators
// gets an empty run where the next one starts.
TEST_F(zParticleGeneratorTest, GeneratorsRunBySystemThenAssetOrder) {
    enter(
        {dyna("A3", 3), dyna("B1", 1), dyna("C0", 0), dyna("D3", 3), dyna("E1", 1), dyna("F3", 3)});
    EXPECT_EQ(zParticleGeneratorCapacity(), 6 + 128);
    const std::vector<uint32_t> expected = {xStrHash("B1"), xStrHash("E1"), xStrHash("A3"),
                                            xStrHash("D3"), xStrHash("F3")};
    EXPECT_EQ(tableIds(), expected);
    zParticleSystem* s1 = zParticleSystemAt(1);
    zParticleSystem* s2 = zParticleSystemAt(2);
    zParticleSystem* s3 = zParticleSystemAt(3);
    EXPECT_EQ(zParticleSystemAt(0)->generator_count, 0);
    EXPECT_EQ(s1->generator_count, 2);
    EXPECT_EQ(s2->generator_count, 0);
    EXPECT_EQ(s3->generator_count, 3);
    EXPECT_EQ(s2->generators, s3->generators) << "the empty run starts where the next does";
    EXPECT_EQ(s3->generators[0]->id, xStrHash("A3"));
    EXPECT_EQ(zSceneFindObject(xStrHash("C0")), nullptr) << "system 0 is dropped";

    zParticleGenerator* g = find("D3");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(zSceneFindObject(xStrHash("D3")), g);
    EXPECT_EQ(g->baseType, 124);
    EXPECT_EQ(g->kind, &zParticleGeneratorKind);
    EXPECT_EQ(g->flags & ZPARTICLE_GENERATOR_ON, 1u) << "on after its creation's reset";
    EXPECT_EQ(zParticleLocator::activities_used(), 5) << "each generator that is on holds one";
}

// Reset, On and Off act; no other event changes anything.
TEST_F(zParticleGeneratorTest, OnlyResetOnAndOffAct) {
    genOpts off;
    off.flags = 0;
    enter({dyna("G", 1, off)});
    zParticleGenerator* g = find("G");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->flags, 0u);
    EXPECT_EQ(zParticleLocator::activities_used(), 0);
    for (uint32_t e : {1u, 3u, 11u, 18u, 19u, 37u, 40u, 87u})
        zEntEvent(xStrHash("G"), e);
    EXPECT_EQ(g->flags, 0u);
    EXPECT_EQ(zParticleLocator::activities_used(), 0);
    zEntEvent(xStrHash("G"), 38);
    EXPECT_EQ(g->flags, 1u);
    EXPECT_EQ(zParticleLocator::activities_used(), 1);
    for (uint32_t e : {3u, 4u, 9u, 11u, 20u, 87u})
        zEntEvent(xStrHash("G"), e);
    EXPECT_EQ(g->flags, 1u);
    zEntEvent(xStrHash("G"), 10);
    EXPECT_EQ(g->flags, 0u) << "reset takes the asset's flag";
    EXPECT_EQ(zParticleLocator::activities_used(), 0);
    zEntEvent(xStrHash("G"), 38);
    zEntEvent(xStrHash("G"), 39);
    EXPECT_EQ(g->flags, 0u);
    EXPECT_EQ(zParticleLocator::activities_used(), 0);
}

// Links sit after the common part and the system's part and forward as any object's do; a
// count past the record keeps none.
TEST_F(zParticleGeneratorTest, LinksFollowTheSystemsPartAndForward) {
    genOpts linked;
    linked.links = 1;
    genOpts bad;
    bad.links = 3;
    bad.linksThere = 1;
    enter({dyna("L", 2, linked), dyna("N", 2), dyna("BAD", 3, bad)});
    zParticleGenerator* l = find("L");
    zParticleGenerator* n = find("N");
    zParticleGenerator* b = find("BAD");
    ASSERT_NE(l, nullptr);
    ASSERT_NE(n, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(n->link, nullptr);
    ASSERT_NE(l->link, nullptr);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(l->link) -
                  reinterpret_cast<const uint8_t*>(l->asset),
              104 + 52);
    EXPECT_EQ(b->link, nullptr);
    EXPECT_EQ(b->linkCount, 0);
    zgametest::eventLog().clear();
    zEntEvent(xStrHash("L"), 39);
    EXPECT_EQ(zgametest::eventsOf(LISTENER), std::vector<uint32_t>{77});
    EXPECT_EQ(l->flags, 0u);
}

// A record shorter than its parts, a system index past 3, an unknown volume kind or attach
// mode: the generator is skipped; the others are made.
TEST_F(zParticleGeneratorTest, RecordsTheFrameworkCannotReadAreSkipped) {
    genOpts shortPart;
    shortPart.cut = 104 + 75;
    genOpts shortCommon;
    shortCommon.cut = 60;
    genOpts volume;
    volume.volumeKind = 5;
    genOpts attach;
    attach.attach = 3;
    enter({dyna("SHORTPART", 1, shortPart), dyna("SHORTCOMMON", 2, shortCommon), dyna("SYS4", 4),
           dyna("SYS200", 200), dyna("VOL", 1, volume), dyna("ATT", 3, attach), dyna("GOOD", 2)});
    EXPECT_EQ(tableIds(), std::vector<uint32_t>{xStrHash("GOOD")});
    EXPECT_EQ(zParticleGeneratorCapacity(), 7 + 128);
}

// The attach entity is the scene object of the id when it is an entity with a model.
TEST_F(zParticleGeneratorTest, TheAttachEntityIsALiveEntityWithAModel) {
    static const xBaseKind entityKind = {.name = "test ent", .baseType = 11, .flags = XKIND_ENTITY};
    xMat4x3 mat = g_I3;
    xModelInstance model{};
    model.Mat = &mat;
    xEnt ent{};
    ent.base.id = 0x454E5401;
    ent.base.kind = &entityKind;
    ent.base.baseFlags = XBASE_IS_ENTITY | XBASE_ENABLED;
    ent.model = &model;
    xBase plain{};
    plain.id = 0x454E5402;
    plain.kind = &entityKind; // an entity kind, but not flagged as an entity
    zSceneObjHashtableAdd(ent.base.id, &ent.base);
    zSceneObjHashtableAdd(plain.id, &plain);

    zParticleAsset a{};
    struct row {
        uint8_t mode;
        uint32_t id;
        bool found;
    } rows[] = {{1, ent.base.id, true},  {2, ent.base.id, true}, {0, ent.base.id, false},
                {3, ent.base.id, false}, {1, plain.id, false},   {1, LISTENER, false},
                {1, 0xDEAD, false}};
    for (const row& r : rows) {
        a.attachMode = r.mode;
        a.attachEntity = r.id;
        EXPECT_EQ(zParticleGenerator::get_attach_entity(a), r.found ? &ent : nullptr)
            << int(r.mode) << " " << r.id;
    }
    ent.model = nullptr;
    a.attachMode = 1;
    a.attachEntity = ent.base.id;
    EXPECT_EQ(zParticleGenerator::get_attach_entity(a), nullptr) << "no model";
}

// Below the frame rate a generator emits on the frames where the accumulator passes a whole
// particle, never early.
TEST_F(zParticleGeneratorTest, ARateBelowTheFrameRateEmitsOnlyOnCrossings) {
    genOpts o;
    o.rate = 20.0f;
    o.part = waterfallPart(0, 0, 1, 0);
    enter({dyna("W", 1, o)});
    auto* g = static_cast<zParticleGeneratorWaterfallBase*>(find("W"));
    ASSERT_NE(g, nullptr);
    std::vector<int> frames;
    int last = 0;
    for (int f = 1; f <= 12; f++) {
        zParticleUpdate(1.0f / 60.0f);
        const int n = xParticleBatchParticleCount(g->batch_system);
        if (n != last)
            frames.push_back(f);
        EXPECT_LE(n - last, 1);
        last = n;
    }
    EXPECT_EQ(frames, (std::vector<int>{3, 6, 9, 12}));
    zEntEvent(xStrHash("W"), 39);
    zParticleUpdate(1.0f);
    EXPECT_EQ(xParticleBatchParticleCount(g->batch_system), last) << "off: nothing more";
}

// The sheet's direction from its two angles, in the world or the locator's frame; the colour
// from the scale; texture id 0 gives a system without texture.
TEST_F(zParticleGeneratorTest, SheetsLeaveAlongTheirDirection) {
    genOpts down;
    down.part = waterfallPart(0.0f, kPi / 2, 2.0f, 0.0f);
    genOpts framed;
    framed.angles[0] = kPi / 2; // the locator's at is +x
    framed.part = waterfallPart(0.0f, 0.0f, 2.0f, 0.0f, 1);
    genOpts world = framed;
    world.part = waterfallPart(0.0f, 0.0f, 2.0f, 0.0f, 0);
    enter({dyna("DOWN", 1, down), dyna("FRAMED", 1, framed), dyna("WORLD", 1, world)});
    struct row {
        const char* name;
        xVec3 vel;
    } rows[] = {{"DOWN", {0, -2, 0}}, {"FRAMED", {2, 0, 0}}, {"WORLD", {0, 0, 2}}};
    for (const row& r : rows) {
        auto* g = static_cast<zParticleGeneratorWaterfall*>(find(r.name));
        ASSERT_NE(g, nullptr) << r.name;
        zWaterfallParticle p{};
        g->locator.make_locations(&p, sizeof(p), 1, 0);
        g->begin_batch();
        g->init_particles(reinterpret_cast<uint8_t*>(&p), 1);
        EXPECT_NEAR(p.vel.x, r.vel.x, 1e-5f) << r.name;
        EXPECT_NEAR(p.vel.y, r.vel.y, 1e-5f) << r.name;
        EXPECT_NEAR(p.vel.z, r.vel.z, 1e-5f) << r.name;
        EXPECT_EQ(p.color[0], 255);
        EXPECT_EQ(p.color[3], 255);
        EXPECT_EQ(p.width, 0.5f);
        EXPECT_EQ(p.kill_height, -100.0f);
    }
    auto* g = static_cast<zParticleGeneratorWaterfallBase*>(find("DOWN"));
    ASSERT_GE(g->batch_system, 0);
    EXPECT_EQ(find("FRAMED")->id, xStrHash("FRAMED"));
    zParticleUpdate(1.0f);
    EXPECT_EQ(xParticleBatchParticleCount(g->batch_system), 0) << "rate 0";
    uint8_t* rec = nullptr;
    ASSERT_EQ(xParticleBatchEmit(g->batch_system, 1, &rec), 1);
    zWaterfallParticle sheet{};
    sheet.pos = {0, 0, 5};
    sheet.width = 0.5f;
    sheet.color[3] = 4;
    *reinterpret_cast<zWaterfallParticle*>(rec) = sheet;
    reinterpret_cast<zWaterfallParticle*>(rec)->height_limit = 1.0f;
    reinterpret_cast<zWaterfallParticle*>(rec)->kill_height = -10.0f;
    xParticleBatchPreRender(1.0f / 60.0f);
    const ptank_pool* client = xParticleBatchClientOf(g->batch_system);
    ASSERT_NE(client, nullptr);
    EXPECT_NE(client->ptank, nullptr) << "drawn";
    EXPECT_EQ(client->texture, nullptr) << "texture id 0";
    EXPECT_EQ(client->sort_key1, 0x484F424Fu);
    EXPECT_EQ(client->sort_key2, 1u);
}

TEST_F(zParticleGeneratorTest, ColourChannelsAreTruncatedScaledChannels) {
    struct row {
        uint8_t in;
        float scale;
        uint8_t out;
    } rows[] = {{255, 1.0f, 255}, {255, 0.5f, 127}, {128, 1.0f, 128},
                {1, 1.0f, 1},     {100, 0.25f, 25}, {0, 1.0f, 0}};
    for (const row& r : rows) {
        const uint8_t in[4] = {r.in, r.in, r.in, 77};
        uint8_t out[4];
        zParticleWaterfallColor(out, in, r.scale);
        EXPECT_EQ(out[0], r.out) << int(r.in) << " " << r.scale;
        EXPECT_EQ(out[2], r.out);
        EXPECT_EQ(out[3], 77) << "alpha as given";
    }
}

// A sheet stretches up to its limit and dies once its top edge falls below the kill height.
TEST_F(zParticleGeneratorTest, SheetsStretchToTheirLimitAndDieByTheirTop) {
    ptank_pool_client client(PGT_POS_COLOR_SIZE);
    struct row {
        const char* what;
        float y, vy, height, speed, limit;
        float heightAfter;
        bool alive;
    } rows[] = {
        {"grows by its speed", 5, 0, 1, 0.5f, 10, 1.5f, true},
        {"stops at its limit", 5, 0, 1, 2, 2, 2, true},
        {"centre below, top above", -1.5f, 0, 2, 0, 2, 2, true},
        {"top below the kill height", 0, -2.5f, 2, 0, 2, 2, false},
    };
    for (const row& r : rows) {
        zWaterfallParticle p{};
        p.pos = {0, r.y, 5};
        p.vel = {0, r.vy, 0};
        p.width = 0.1f;
        p.height = r.height;
        p.height_speed = r.speed;
        p.height_limit = r.limit;
        p.kill_height = -1.0f;
        const int32_t kept = zParticleSystemWaterfall::update_particles(
            reinterpret_cast<uint8_t*>(&p), 1, client, nullptr, 1.0f);
        EXPECT_EQ(kept, r.alive ? 1 : 0) << r.what;
        if (r.alive) {
            EXPECT_FLOAT_EQ(p.height, r.heightAfter) << r.what;
        }
    }
    client.flush();
}

// Mist: born at the centre it rises straight; born away from it, it moves away from it.
TEST_F(zParticleGeneratorTest, MistPuffsRiseAndDriftAwayFromTheCentre) {
    genOpts point;
    point.part = std::vector<float>(13, 0.0f);
    point.part[0] = point.part[1] = 1.0f; // life
    point.part[5] = point.part[6] = 2.0f; // speed
    point.part[7] = 1.0f;                 // elevation up to 1 radian
    point.part[10] = point.part[11] = 1.0f;
    genOpts circle = point;
    circle.volumeKind = 2;
    circle.angles[1] = -kPi / 2; // pitch: the circle's plane is horizontal
    circle.volumeFlags = 1;      // the rim
    circle.volume[0] = 2.0f;
    circle.volume[1] = 2 * kPi;
    enter({dyna("POINT", 2, point), dyna("CIRCLE", 2, circle)});
    auto* g = static_cast<zParticleGeneratorWaterfallMist*>(find("POINT"));
    auto* c = static_cast<zParticleGeneratorWaterfallMist*>(find("CIRCLE"));
    ASSERT_NE(g, nullptr);
    ASSERT_NE(c, nullptr);
    for (int i = 0; i < 50; i++) {
        zMistParticle p{};
        g->locator.make_locations(&p, sizeof(p), 1, 8);
        g->begin_batch();
        g->init_particles(reinterpret_cast<uint8_t*>(&p), 1);
        EXPECT_EQ(p.vel.x, 0.0f);
        EXPECT_EQ(p.vel.z, 0.0f);
        EXPECT_GE(p.vel.y, 0.0f);
        EXPECT_EQ(p.inv_life, 1.0f);

        zMistParticle q{};
        c->locator.make_locations(&q, sizeof(q), 1, 8);
        c->begin_batch();
        c->init_particles(reinterpret_cast<uint8_t*>(&q), 1);
        EXPECT_NEAR(q.start.x * q.start.x + q.start.z * q.start.z, 4.0f, 1e-3f);
        EXPECT_GT(q.vel.x * q.start.x + q.vel.z * q.start.z, 0.0f) << "away from the centre";
        EXPECT_GE(q.spin, -kPi);
        EXPECT_LT(q.spin, kPi);
    }
}

// Mist alpha: 0 at both ends of life, the asset's from about a = 0.085 to a = 0.72.
TEST_F(zParticleGeneratorTest, MistFadesInAndOut) {
    struct row {
        float a;
        int lo, hi;
    } rows[] = {{0.00001f, 0, 0}, {0.05f, 100, 200}, {0.08f, 200, 254}, {0.09f, 255, 255},
                {0.4f, 255, 255}, {0.71f, 255, 255}, {0.75f, 150, 254}, {0.99999f, 0, 0}};
    for (const row& r : rows) {
        ptank_pool_client client(PGT_POS_COLOR_SIZE_ROT);
        zMistParticle p{};
        p.inv_life = 1.0f;
        p.age = 0.0f;
        p.start = {0, 0, 5};
        p.start_size = 0.5f;
        p.color[0] = p.color[1] = p.color[2] = p.color[3] = 255;
        ASSERT_EQ(zParticleSystemWaterfallMist::update_particles(reinterpret_cast<uint8_t*>(&p), 1,
                                                                 client, nullptr, r.a),
                  1);
        ASSERT_NE(client.color.data, nullptr);
        const int alpha = client.color.as<RwRGBA>()->alpha;
        EXPECT_GE(alpha, r.lo) << r.a;
        EXPECT_LE(alpha, r.hi) << r.a;
        client.flush();
    }
}

// Out of view a puff ages and moves but is not drawn and does not spin.
TEST_F(zParticleGeneratorTest, OffScreenAPuffAgesButItsSpinWaits) {
    ptank_pool_client client(PGT_POS_COLOR_SIZE_ROT);
    zMistParticle p{};
    p.inv_life = 0.5f;
    p.start = {0, 0, -10}; // behind the camera
    p.vel = {0, 0, 10};
    p.start_size = 0.5f;
    p.spin = 0.25f;
    p.spin_speed = 1.0f;
    ASSERT_EQ(zParticleSystemWaterfallMist::update_particles(reinterpret_cast<uint8_t*>(&p), 1,
                                                             client, nullptr, 0.1f),
              1);
    EXPECT_EQ(client.ptank, nullptr) << "nothing drawn";
    EXPECT_FLOAT_EQ(p.age, 0.1f);
    EXPECT_FLOAT_EQ(p.spin, 0.25f);
    // 1.5 s old it stands at z = 5, in view: drawn, turning.
    ASSERT_EQ(zParticleSystemWaterfallMist::update_particles(reinterpret_cast<uint8_t*>(&p), 1,
                                                             client, nullptr, 1.4f),
              1);
    ASSERT_NE(client.ptank, nullptr);
    EXPECT_FLOAT_EQ(p.spin, 0.25f + 1.4f);
    EXPECT_FLOAT_EQ(*client.rot.as<float>(), p.spin);
    EXPECT_FLOAT_EQ(client.pos.as<RwV3d>()->z, 5.0f);
    client.flush();
}

// A splash drop without gravity flies straight; with gravity it falls on a parabola and dies
// below the kill height or at its lifetime, whichever comes first.
TEST_F(zParticleGeneratorTest, SplashDropsFlyStraightOrOnAParabola) {
    struct row {
        const char* what;
        float gravity, life, t;
        bool alive;
        float y;
        int alpha; // 200 × (1 − age / life), rounded
    } rows[] = {
        {"no gravity: straight", 0.0f, 10.0f, 2.0f, true, 2.0f, 160},
        {"gravity 2: y = t - t^2", 2.0f, 10.0f, 0.5f, true, 0.25f, 190},
        {"gravity 2: below the kill height", 2.0f, 10.0f, 3.0f, false, 0.0f, 0},
        {"no gravity: its lifetime ends first", 0.0f, 1.0f, 1.0f, false, 0.0f, 0},
    };
    for (const row& r : rows) {
        ptank_pool_client client(PGT_POS_COLOR_SIZE_ROT);
        zSplashParticle p{};
        p.inv_life = 1.0f / r.life;
        p.start = {0, 0, 5};
        p.vel = {0.5f, 1.0f, 0};
        p.start_size = 0.1f;
        p.quadratic = -0.5f * r.gravity;
        p.kill_height = -2.0f;
        p.color[3] = 200;
        const int32_t kept = zParticleSystemWaterfallSplash::update_particles(
            reinterpret_cast<uint8_t*>(&p), 1, client, nullptr, r.t);
        ASSERT_EQ(kept, r.alive ? 1 : 0) << r.what;
        if (r.alive) {
            ASSERT_NE(client.pos.data, nullptr) << r.what;
            const RwV3d at = *client.pos.as<RwV3d>();
            EXPECT_FLOAT_EQ(at.x, 0.5f * r.t) << r.what;
            EXPECT_FLOAT_EQ(at.y, r.y) << r.what;
            EXPECT_EQ(client.color.as<RwRGBA>()->alpha, r.alpha) << r.what;
        }
        client.flush();
    }
}

// A spread of 0.6 turns straight ahead by three angles each in [-0.3, 0.3): the directions
// scatter evenly about the base, as far to either side, and keep their length; a spread of 0
// leaves the direction as it is.
TEST(zParticleGeneratorPerturb, DirectionsSpreadSymmetricallyAboutTheBase) {
    const xRandSnapshot saved = xrand_Save();
    xrand_RandomInit();
    const float half = 0.3f;
    const int n = 4000;
    double sx = 0, sy = 0;
    float lowX = 0, highX = 0, lowY = 0, highY = 0;
    for (int i = 0; i < n; i++) {
        xVec3 d = {0, 0, 1};
        zParticleGenerator::perturb_dir(d, 2 * half);
        sx += d.x;
        sy += d.y;
        lowX = std::min(lowX, d.x);
        highX = std::max(highX, d.x);
        lowY = std::min(lowY, d.y);
        highY = std::max(highY, d.y);
        ASSERT_NEAR(d.x * d.x + d.y * d.y + d.z * d.z, 1.0f, 1e-5f);
    }
    EXPECT_NEAR(sx / n, 0.0, 0.01);
    EXPECT_NEAR(sy / n, 0.0, 0.01);
    // The extremes lie as far out on either side, a little short of the widest turn.
    EXPECT_NEAR(-lowX, highX, 0.03f);
    EXPECT_NEAR(-lowY, highY, 0.03f);
    EXPECT_GT(highX, 0.25f);
    EXPECT_GT(highY, 0.25f);
    xVec3 same = {0.6f, 0.0f, 0.8f};
    zParticleGenerator::perturb_dir(same, 0.0f);
    EXPECT_FLOAT_EQ(same.x, 0.6f);
    EXPECT_FLOAT_EQ(same.y, 0.0f);
    EXPECT_FLOAT_EQ(same.z, 0.8f);
    xrand_Restore(saved);
}
