// Surfaces made from "SURF" assets: the default, the accessors, the mappers, the texture
// animation and the events.
#include "game/surface/zSurface.h"

#include "../assetPackTest.h"
#include "core/collision/xCollide.h"
#include "core/entity/xEnt.h"
#include "core/group/xGroup.h"
#include "core/model/xModel.h"
#include "core/scene/xScene.h"
#include "core/surface/xSurface.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

using namespace assetpack;

namespace {

// The pack accepts only surface and mapper assets; the empty row ends the table.
const PKRAssetType sTypes[] = {typeRow("SURF"), typeRow("MAPR"), PKRAssetType{}};

uint32_t id(const char* name) {
    return xStrHash(name);
}

// A 440-byte surface record with links none, on at start, and the given friction.
bytes surf(const char* name, float friction = 1.0f) {
    bytes b;
    // The header is the id, a type byte of 26, a zero link count and flags of 1; zero padding
    // brings the record to exactly 440 bytes, the length below which a surface gets no properties.
    b.u32(id(name)).u8(26).u8(0).u16(1).zero(440 - 8);
    b.putF32(16, friction);
    // Byte 276 set to 1 is what leaves the surface on after load and after a reset, as the event
    // test's reset shows.
    b.v[276] = 1;
    return b;
}

// A mapper record is the mapper's id, an entry count, then one pair of surface id and material
// number per entry.
bytes mapper(const char* name, std::vector<std::pair<const char*, uint32_t>> entries) {
    bytes b;
    b.u32(id(name)).u32(uint32_t(entries.size()));
    for (auto& [surface, material] : entries)
        b.u32(id(surface)).u32(material);
    return b;
}

// A first transform layer of the given mode at 84.
void layer(bytes& b, uint32_t mode) {
    // Bit 0x1 at 80 switches on the first transform layer; the layer's own fields follow from 84
    // (rotation +4, rotation speed +8, u offset +12, u offset speed +24, u minimum +60, u maximum
    // +72, u frequency +84).
    b.putU32(80, 0x1);
    b.putU32(84, mode);
}

// A group of `count` members whose ids are 100, 101, ...
struct testGroup {
    // The bytes live in the struct so the group, which is initialised from a view of them, keeps
    // reading valid memory for the test's lifetime.
    std::vector<uint8_t> data;
    xGroup group{};
    explicit testGroup(uint32_t gid, uint16_t count) {
        bytes b;
        // Group header: id, type byte 17, no links, flags 1, the member count and a zero, followed
        // by member ids 100 + i, so frame n of a flip-book maps to texture id 100 + n.
        b.u32(gid).u8(17).u8(0).u16(1).u16(count).u16(0);
        for (uint32_t i = 0; i < count; i++)
            b.u32(100 + i);
        data = b.v;
        xGroupInit(&group.base, xAssetView(data.data(), uint32_t(data.size())));
        // The kind is set after init so the surface event handler recognises the object as a
        // group; a bare xBase without it is refused.
        group.base.kind = &xGroupKind;
    }
};

class zSurfaceTest : public fixture {
  protected:
    void TearDown() override {
        // zSurfaceExit has to run before the fixture tears down, because the surfaces point into
        // the pack and heap the fixture frees.
        zSurfaceExit(); // the surfaces lay in the test's pack and heap
        fixture::TearDown();
    }
    void loadSurfaces(const std::vector<vjpAsset>& assets) {
        load(assets, sTypes);
        // The asset pack must be loaded first: zSurfaceInit builds the surfaces from the SURF
        // assets it finds there.
        zSurfaceInit();
    }
    xSurface* byName(const char* name) { return xSurfaceGetByName(name); }
    zSurfaceProps* props(const char* name) { return zSurfaceGetProps(byName(name)); }
    void send(xSurface* s, uint32_t event, float p0 = 0.0f, float p3 = 0.0f,
              xParamWidget w = xParamWidget::none()) {
        // Only parameters 0 and 3 are used by these events; parameter 3 selects the flip-book (0
        // or 1) for the texture animation events.
        float p[4] = {p0, 0.0f, 0.0f, p3};
        zSurfaceEventCB(nullptr, &s->base, event, p, w, 0);
    }
};

// The pack holds only a mapper that is never registered, so no surface exists and every query
// falls back to the built-in default.
TEST_F(zSurfaceTest, WithoutSurfacesEveryQueryAnswersTheBuiltInDefault) {
    loadSurfaces({asset("OTHER", "MAPR", mapper("M", {}).v)});
    xSurface* d = zSurfaceGetDefault();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(zSurfaceGetSurface(7u), d);
    EXPECT_EQ(zSurfaceGetFriction(d), 1.0f);
    EXPECT_EQ(zSurfaceGetSlickness(d), 1);
    EXPECT_EQ(zSurfaceGetStandOn(d), 1u);
    EXPECT_EQ(zSurfaceGetSticky(d), 0u);
    EXPECT_EQ(zSurfaceGetDamageType(d), 0u);
    EXPECT_EQ(zSurfaceOutOfBounds(d), 0u);
    // The built-in default answers a 20 degree slide start and a 10 degree slide stop, in radians,
    // and -1 as its out-of-bounds delay.
    EXPECT_FLOAT_EQ(zSurfaceGetSlideStartAngle(d), 0.3490658f);
    EXPECT_FLOAT_EQ(zSurfaceGetSlideStopAngle(d), 0.1745329f);
    EXPECT_EQ(zSurfaceGetOutOfBoundsDelay(d), -1.0f);
    xCollis none{};
    // A collision that hit nothing still answers the default rather than null.
    EXPECT_EQ(zSurfaceGetSurface(&none), d);
}

TEST_F(zSurfaceTest, TheDefaultSurfaceAssetIsTheDefault) {
    bytes def = surf("DEFAULT SURFACE", 0.5f);
    loadSurfaces({asset("ICE", "SURF", surf("ICE").v), asset("DEFAULT SURFACE", "SURF", def.v)});
    EXPECT_EQ(xSurfaceGetNumSurfaces(), 2);
    // Two surfaces are loaded with the default second, so it is chosen by name, not by load order.
    ASSERT_EQ(zSurfaceGetDefault(), byName("DEFAULT SURFACE"));
    EXPECT_EQ(zSurfaceGetDefault()->base.id, 0x58DA240Eu);
    EXPECT_EQ(zSurfaceGetFriction(zSurfaceGetDefault()), 0.5f);
}

TEST_F(zSurfaceTest, AccessorsAnswerFromTheAsset) {
    bytes b = surf("S", 0.3f);
    // Bytes 8 to 15 are the single-byte fields after the 8-byte header and the padding; byte 15 is
    // a bit set, where 0x2 (match orient) is left clear.
    b.v[8] = 4;                       // damage type
    b.v[9] = 1;                       // sticky
    b.v[10] = 1;                      // damage passes through
    b.v[13] = 45;                     // slide start
    b.v[14] = 30;                     // slide stop
    b.v[15] = 0x1 | 0x4 | 0x8 | 0x10; // slide, step, no standing, out of bounds
    b.putF32(280, 2.5f);
    loadSurfaces({asset("S", "SURF", b.v)});
    xSurface* s = byName("S");
    ASSERT_NE(s, nullptr);
    EXPECT_FLOAT_EQ(zSurfaceGetFriction(s), 0.3f);
    // Friction 0.3 answers slickness 3, while friction 1 answers 1 in the default test.
    EXPECT_EQ(zSurfaceGetSlickness(s), 3);
    // Damping raises the given base to the power of the surface's friction: 0.5 to the power 0.3.
    EXPECT_FLOAT_EQ(zSurfaceGetDamping(s, 0.5f), std::pow(0.5f, 0.3f));
    EXPECT_EQ(zSurfaceGetDamageType(s), 4u);
    EXPECT_EQ(zSurfaceGetSticky(s), 1u);
    EXPECT_EQ(zSurfaceGetDamagePassthrough(s), 1u);
    EXPECT_EQ(zSurfaceGetSlide(s), 1u);
    EXPECT_EQ(zSurfaceGetMatchOrient(s), 0u);
    EXPECT_EQ(zSurfaceGetStep(s), 1u);
    EXPECT_EQ(zSurfaceGetStandOn(s), 0u);
    EXPECT_EQ(zSurfaceOutOfBounds(s), 1u);
    EXPECT_FLOAT_EQ(zSurfaceGetSlideStartAngle(s), 45.0f * 3.14159265f / 180.0f);
    EXPECT_FLOAT_EQ(zSurfaceGetSlideStopAngle(s), 30.0f * 3.14159265f / 180.0f);
    EXPECT_EQ(zSurfaceGetOutOfBoundsDelay(s), 2.5f);
    // A fresh surface is on, from the byte set at 276.
    EXPECT_EQ(s->off, 0);
}

TEST_F(zSurfaceTest, FrictionZeroGivesTheLargestSlickness) {
    loadSurfaces({asset("SLICK", "SURF", surf("SLICK", 0.0f).v)});
    // Zero friction does not divide into a fault; it answers the largest 32-bit signed value.
    EXPECT_EQ(zSurfaceGetSlickness(byName("SLICK")), INT32_MAX);
}

TEST_F(zSurfaceTest, AnAssetShorterThanItsRecordGetsNoProperties) {
    bytes b = surf("SHORT", 0.3f);
    // One byte short of the 440-byte record is enough to lose all properties.
    b.v.resize(439);
    loadSurfaces({asset("SHORT", "SURF", b.v)});
    xSurface* s = byName("SHORT");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(zSurfaceGetProps(s), nullptr);
    // The record says 0.3, but without properties the friction and slide angles come from the
    // built-in values.
    EXPECT_EQ(zSurfaceGetFriction(s), 1.0f);
    EXPECT_FLOAT_EQ(zSurfaceGetSlideStartAngle(s), 0.3490658f);
    // Event 241 needs properties to act on, so it leaves the surface without any.
    send(s, 241); // no properties: nothing to switch on
    EXPECT_EQ(zSurfaceGetProps(s), nullptr);
}

TEST_F(zSurfaceTest, FloorCandidatesAreMarkedByBit0x40OfByte15OfAFullRecord) {
    bytes full = surf("LEDGE");
    full.v[15] = 0x40;
    bytes other = surf("PLAIN");
    // 0x3F sets every lower bit of byte 15 but not 0x40, so only that bit makes a surface
    // grabbable.
    other.v[15] = 0x3F;
    bytes shortOne = surf("SHORT LEDGE");
    shortOne.v[15] = 0x40;
    // The short record carries the bit but has no properties, so it is not grabbable.
    shortOne.v.resize(439);
    loadSurfaces({asset("LEDGE", "SURF", full.v), asset("PLAIN", "SURF", other.v),
                  asset("SHORT LEDGE", "SURF", shortOne.v)});
    EXPECT_TRUE(zSurfaceIsGrabbable(byName("LEDGE")));
    EXPECT_FALSE(zSurfaceIsGrabbable(byName("PLAIN")));
    EXPECT_FALSE(zSurfaceIsGrabbable(byName("SHORT LEDGE")));
    // A null surface answers false rather than being dereferenced.
    EXPECT_FALSE(zSurfaceIsGrabbable(nullptr));
}

TEST_F(zSurfaceTest, TheFirstMapperNamingAnExistingSurfaceWins) {
    loadSurfaces({asset("A", "SURF", surf("A").v), asset("B", "SURF", surf("B").v),
                  asset("M1", "MAPR", mapper("M1", {{"GONE", 3}, {"A", 5}}).v),
                  asset("M2", "MAPR", mapper("M2", {{"B", 3}, {"B", 5}, {"B", 6}}).v)});
    zSurfaceRegisterMapper(id("M1"));
    zSurfaceRegisterMapper(id("M2"));
    // Material 3 in the first mapper names a surface that was never loaded, so lookup goes on to
    // the second mapper, which gives B.
    EXPECT_EQ(zSurfaceGetSurface(3u), byName("B")) << "the first mapper names no surface";
    // Material 5 appears in both mappers; the first registered one, naming A, wins.
    EXPECT_EQ(zSurfaceGetSurface(5u), byName("A"));
    EXPECT_EQ(zSurfaceGetSurface(6u), byName("B"));
    EXPECT_EQ(zSurfaceGetSurface(9u), zSurfaceGetDefault());

    xCollis world{};
    // A world hit with no object uses the collision's oid as the material number: 5 gives A.
    world.flags = XCOLLIS_HIT;
    world.oid = 5;
    EXPECT_EQ(zSurfaceGetSurface(&world), byName("A"));
    xEnt ent{};
    xModelInstance model{};
    world.optr = &ent;
    world.mptr = &model;
    // Once the hit has an entity and model, the model's surface is used instead of the mapper; a
    // null one gives the default.
    EXPECT_EQ(zSurfaceGetSurface(&world), zSurfaceGetDefault()) << "a model without surface";
    model.Surface = byName("B");
    EXPECT_EQ(zSurfaceGetSurface(&world), byName("B"));
}

TEST_F(zSurfaceTest, MappersAreCheckedAndCountedToTwenty) {
    bytes lying = mapper("LYING", {{"A", 1}});
    // The count field is overwritten to claim two entries while the bytes hold only one, so
    // reading the second would run past the asset.
    lying.putU32(4, 2); // two entries said, one there
    std::vector<vjpAsset> assets = {asset("A", "SURF", surf("A").v),
                                    asset("LYING", "MAPR", lying.v)};
    for (int i = 0; i < 21; i++) {
        std::string n = "M" + std::to_string(i);
        // Mappers M0 to M19 map material 2 to a missing surface; only M20, the 21st, maps it to A.
        assets.push_back(asset(n, "MAPR", mapper(n.c_str(), {{i == 20 ? "A" : "GONE", 2}}).v));
    }
    loadSurfaces(assets);
    zSurfaceRegisterMapper(id("LYING"));
    // Id 0 and an id with no asset are ignored by registration and take no mapper slot.
    zSurfaceRegisterMapper(0);
    zSurfaceRegisterMapper(id("MISSING"));
    EXPECT_EQ(zSurfaceGetSurface(1u), zSurfaceGetDefault()) << "a mapper past its bytes is refused";
    for (int i = 0; i < 21; i++)
        zSurfaceRegisterMapper(id(("M" + std::to_string(i)).c_str()));
    // The first twenty mappers fill the list, so M20's entry for material 2 is never seen and the
    // default answers.
    EXPECT_EQ(zSurfaceGetSurface(2u), zSurfaceGetDefault()) << "the 21st mapper is not taken";
}

TEST_F(zSurfaceTest, ForwardFlipBookAdvancesAndWraps) {
    bytes b = surf("FLIP");
    // At 52, bit 0x1 switches on the first flip-book; its speed in frames per second is the float
    // at 64.
    b.putU32(52, 0x1);
    b.putF32(64, 8.0f);
    loadSurfaces({asset("FLIP", "SURF", b.v)});
    xSurface* s = byName("FLIP");
    testGroup g(0x47525031, 4);
    // Event 247 with a group widget attaches the group to the flip-book selected by parameter 3,
    // here the first.
    send(s, 247, 0.0f, 0.0f, xParamWidget::fromObject(&g.group.base));
    zSurfaceFlipBook& fb = props("FLIP")->texanim[0];
    EXPECT_EQ(fb.group_idx, 0x47525031u);
    // 0.25 s at 8 frames per second advances 2 frames, so frame 2 shows member id 102.
    zSurfaceUpdate(&s->base, nullptr, 0.25f);
    EXPECT_EQ(fb.frame, 2u);
    EXPECT_EQ(zSurfaceFlipBookTextureID(&fb), 102u);
    zSurfaceUpdate(&s->base, nullptr, 0.125f);
    EXPECT_EQ(fb.frame, 3u);
    zSurfaceUpdate(&s->base, nullptr, 0.125f);
    // One more 0.125 s step from frame 3 passes the 4th frame and wraps back to 0, member id 100.
    EXPECT_EQ(fb.frame, 0u);
    EXPECT_EQ(zSurfaceFlipBookTextureID(&fb), 100u);
    // 0.0625 s is half a frame at 8 per second, too little to advance.
    zSurfaceUpdate(&s->base, nullptr, 0.0625f);
    EXPECT_EQ(fb.frame, 0u) << "half a frame waits";
}

TEST_F(zSurfaceTest, BackwardFlipBookComesToRestOnZero) {
    bytes b = surf("BACK");
    b.putU32(52, 0x1);
    // Byte 59 picks the play mode: 1 here for backward, 2 for random.
    b.v[59] = 1; // backward
    b.putF32(64, 8.0f);
    loadSurfaces({asset("BACK", "SURF", b.v)});
    xSurface* s = byName("BACK");
    testGroup g(1, 4);
    send(s, 247, 0.0f, 0.0f, xParamWidget::fromObject(&g.group.base));
    zSurfaceFlipBook& fb = props("BACK")->texanim[0];
    for (int i = 0; i < 5; i++) {
        // Each step is a whole frame backward from 0, yet the frame stays at 0 rather than
        // wrapping to the last member.
        zSurfaceUpdate(&s->base, nullptr, 0.125f);
        EXPECT_EQ(fb.frame, 0u) << i;
    }
}

TEST_F(zSurfaceTest, RandomFlipBookPicksAFrameOfTheGroup) {
    bytes b = surf("RAND");
    b.putU32(52, 0x1);
    b.v[59] = 2; // random
    // At 10 frames per second each 0.25 s step is 2.5 frames, leaving a fraction that must stay in
    // [0, 1).
    b.putF32(64, 10.0f);
    loadSurfaces({asset("RAND", "SURF", b.v)});
    xSurface* s = byName("RAND");
    testGroup g(1, 3);
    send(s, 247, 0.0f, 0.0f, xParamWidget::fromObject(&g.group.base));
    zSurfaceFlipBook& fb = props("RAND")->texanim[0];
    for (int i = 0; i < 20; i++) {
        zSurfaceUpdate(&s->base, nullptr, 0.25f);
        EXPECT_LT(fb.frame, 3u) << i;
        EXPECT_GE(fb.time, 0.0f);
        EXPECT_LT(fb.time, 1.0f);
    }
}

// Stands in for the scene's id resolver; it ignores the id and returns whatever the test stores
// here.
xBase* sResolved = nullptr;
xBase* resolveTheGroup(uint32_t) {
    return sResolved;
}

TEST_F(zSurfaceTest, AFlipBookResolvesItsGroupFromTheAssetId) {
    testGroup g(0x47525032, 3);
    bytes b = surf("DATA");
    b.putU32(52, 0x1);
    // Offset 60 carries the group's asset id, so the flip-book resolves the group itself instead
    // of waiting for an event.
    b.putU32(60, 0x47525032);
    b.putF32(64, 4.0f);
    loadSurfaces({asset("DATA", "SURF", b.v)});
    xScene scene{};
    scene.resolvID = resolveTheGroup;
    sResolved = &g.group.base;
    xScene* was = g_xSceneCur;
    g_xSceneCur = &scene;
    xSurface* s = byName("DATA");
    // The update resolves the id through the current scene, then advances 4 frames per second for
    // 0.5 s, giving frame 2.
    zSurfaceUpdate(&s->base, nullptr, 0.5f);
    EXPECT_EQ(props("DATA")->texanim[0].group, &g.group);
    EXPECT_EQ(props("DATA")->texanim[0].frame, 2u);
    g_xSceneCur = was;
}

TEST_F(zSurfaceTest, SetTextureAnimGroupTakesOnlyAGroup) {
    loadSurfaces({asset("S", "SURF", surf("S").v)});
    xSurface* s = byName("S");
    testGroup g(7, 2);
    // Parameter 3 at 1 selects the second flip-book, so the first keeps no group.
    send(s, 247, 0.0f, 1.0f, xParamWidget::fromObject(&g.group.base));
    EXPECT_EQ(props("S")->texanim[1].group, &g.group) << "param 3 selects the second";
    EXPECT_EQ(props("S")->texanim[0].group, nullptr);
    xBase notAGroup{};
    notAGroup.id = 9;
    // An object without the group kind clears both the group and the stored group id instead of
    // being taken.
    send(s, 247, 0.0f, 1.0f, xParamWidget::fromObject(&notAGroup));
    EXPECT_EQ(props("S")->texanim[1].group, nullptr);
    EXPECT_EQ(props("S")->texanim[1].group_idx, 0u);
    uint8_t raw[16] = {};
    // A widget built from raw asset bytes names no object, so nothing is attached.
    send(s, 247, 0.0f, 1.0f, xParamWidget::fromAsset(raw, sizeof(raw)));
    EXPECT_EQ(props("S")->texanim[1].group, nullptr);
}

TEST_F(zSurfaceTest, EventsSwitchTheSurfaceAndItsFlipBooks) {
    loadSurfaces({asset("S", "SURF", surf("S", 0.4f).v)});
    xSurface* s = byName("S");
    zSurfaceProps* p = props("S");
    send(s, 39);
    EXPECT_EQ(s->off, 1);
    send(s, 15);
    EXPECT_EQ(s->off, 0);
    s->friction = 9.0f;
    s->off = 1;
    // The reset restores friction from the asset (0.4) and turns the surface back on, undoing both
    // changes made just before.
    send(s, 10);
    EXPECT_FLOAT_EQ(s->friction, 0.4f);
    EXPECT_EQ(s->off, 0);
    // Parameter 3 picks the flip-book: 241 with 1 sets flag bit 0x2, 243 with 0 brings the flags
    // to 0x3, and 242 with 1 leaves only 0x1.
    send(s, 241, 0.0f, 1.0f);
    EXPECT_EQ(p->texanim_flags, 0x2u);
    send(s, 243, 0.0f, 0.0f);
    EXPECT_EQ(p->texanim_flags, 0x3u);
    send(s, 242, 0.0f, 1.0f);
    EXPECT_EQ(p->texanim_flags, 0x1u);
    // Parameter 0 carries the value: 248 sets the first flip-book's speed and 249 its time.
    send(s, 248, 12.0f);
    EXPECT_EQ(p->texanim[0].speed, 12.0f);
    send(s, 249, 0.75f);
    EXPECT_EQ(p->texanim[0].time, 0.75f);
    // The second flip-book's bit was cleared by event 242, so its time is not set.
    send(s, 249, 0.75f, 1.0f); // second flip-book is off
    EXPECT_EQ(p->texanim[1].time, 0.0f);
}

TEST_F(zSurfaceTest, ScrollWrapsTheOffset) {
    bytes b = surf("SCROLL");
    layer(b, 0);
    // u starts at 0.9 and moves 0.5 per second; rotation starts at 350 and turns 40 per second.
    b.putF32(84 + 12, 0.9f);  // offset u
    b.putF32(84 + 24, 0.5f);  // offset speed u
    b.putF32(84 + 4, 350.0f); // rotation
    b.putF32(84 + 8, 40.0f);  // rotation speed
    loadSurfaces({asset("SCROLL", "SURF", b.v)});
    xSurface* s = byName("SCROLL");
    // After 0.5 s u reaches 1.15 and wraps to 0.15; rotation reaches 370 and wraps to 10.
    zSurfaceUpdate(&s->base, nullptr, 0.5f);
    EXPECT_NEAR(props("SCROLL")->uvfx[0].trans[0], 0.15f, 1e-6f);
    EXPECT_NEAR(props("SCROLL")->uvfx[0].rot, 10.0f, 1e-4f);
}

TEST_F(zSurfaceTest, PulseRisesOverTheFirstSecondAndFallsOverTheSecond) {
    bytes b = surf("PULSE");
    layer(b, 2);
    b.putF32(84 + 60, 0.0f); // minimum u
    b.putF32(84 + 72, 1.0f); // maximum u
    b.putF32(84 + 84, 1.0f); // frequency u
    loadSurfaces({asset("PULSE", "SURF", b.v)});
    xSurface* s = byName("PULSE");
    const zSurfaceLayer& l = props("PULSE")->uvfx[0];
    float last = 0.0f;
    // Four quarter-second steps cover the first second, with u rising each time and ending at the
    // maximum, 1.
    for (int i = 1; i <= 4; i++) {
        zSurfaceUpdate(&s->base, nullptr, 0.25f);
        EXPECT_GT(l.trans[0], last) << i;
        last = l.trans[0];
    }
    EXPECT_NEAR(last, 1.0f, 1e-5f);
    // Three more steps bring the time to 1.75 s, u falling each time.
    for (int i = 1; i <= 3; i++) {
        zSurfaceUpdate(&s->base, nullptr, 0.25f);
        EXPECT_LT(l.trans[0], last) << i;
        last = l.trans[0];
    }
    // The expected value, sin(π/8), is sin(π · 1.75 / 2); scale is left at 1 by a pulse in the
    // offset.
    EXPECT_NEAR(last, std::sin(3.14159265f / 8.0f), 1e-5f) << "0.25 s before the end";
    EXPECT_EQ(l.scale[0], 1.0f);
}

} // namespace
