// Scene lights: the platform light each makes, the flickers and the cauldron, following an
// entity, the environment pass, the partition volume, the shadow light, and bad records.
#include "game/entity/zLight.h"

#include "core/entity/xEnt.h"
#include "core/model/xModel.h"
#include "core/str/xString.h"
#include "game/scene/zScene.h"
#include "game/zVolume.h"
#include "host/gfx/hostRpWorld.h"
#include "host/gfx/hostRwMatrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

struct lightDesc {
    uint8_t type = 0;
    uint8_t effect = 0;
    // 0x20 is the record's own on bit and 0x08 marks the light for the environment pass; the later
    // tests build off, unmarked and on-and-marked lights by clearing one bit or the other from
    // this default.
    uint32_t flags = 0x20 | 0x08;
    float color[4] = {0.8f, 0.8f, 0.8f, 1.0f};
    float cone = 0.5f;
    float pos[3] = {1.0f, 2.0f, 3.0f};
    float radius = 5.0f;
    // The id of a scene object for zLightResolveLinks to look up; the follow test uses an entity,
    // a non-entity and an id nothing holds.
    uint32_t attach = 0;
};

// Builds a record of exactly sizeof(zLightAsset) zeroed bytes and writes the fields in place
// through the struct, so any field not set here reads as zero.
std::vector<uint8_t> liteAsset(uint32_t id, const lightDesc& d) {
    std::vector<uint8_t> v(sizeof(zLightAsset), 0);
    zLightAsset& a = *reinterpret_cast<zLightAsset*>(v.data());
    a.base.id = id;
    a.base.baseType = 37;
    a.base.baseFlags = 1;
    a.lightType = d.type;
    a.lightEffect = d.effect;
    a.lightFlags = d.flags;
    for (int i = 0; i < 4; i++)
        a.lightColor[i] = d.color[i];
    a.lightConeAngle = d.cone;
    for (int i = 0; i < 3; i++)
        a.lightPos[i] = d.pos[i];
    a.lightRadius = d.radius;
    a.attachID = d.attach;
    return v;
}

// Each test gets a fresh 256-slot scene object table, the record bytes for every light it makes,
// and the lights themselves.
struct lightTest : ::testing::Test {
    std::vector<zSceneObjSlot> slots = std::vector<zSceneObjSlot>(256);
    // Records are kept for the whole test next to their lights, since zLightInit is handed only a
    // view of these bytes.
    std::vector<std::vector<uint8_t>> assets;
    // Held through unique_ptr so each _zLight keeps its address as the vector grows, because
    // zLightInit registers the light by pointer (zLightCount and zLightGet read that registry).
    std::vector<std::unique_ptr<_zLight>> lights;

    void SetUp() override {
        zSceneObjHashtableInit(slots.data(), static_cast<int32_t>(slots.size()));
        // The volume is cleared before the reset so the partition starts with no volume; the
        // partition test shows that no volume and no world give zero cells.
        zLightSetVolume(nullptr);
        zLightResetAll(nullptr);
        // Flicker colours come from the C runtime generator, so a fixed seed makes every test's
        // draws repeat.
        std::srand(1);
    }
    void TearDown() override {
        // Lights go before the hashtable, and gLightWorld is cleared because tests point it at
        // worlds they destroy themselves.
        zLightDestroyAll();
        zSceneObjHashtableExit();
        gLightWorld = nullptr;
    }

    _zLight* make(const lightDesc& d, uint32_t id = 0) {
        // Ids run 0x1000, 0x1001, … by creation order, so lights made without an id never share
        // one.
        if (id == 0)
            id = 0x1000 + static_cast<uint32_t>(lights.size());
        assets.push_back(liteAsset(id, d));
        lights.push_back(std::make_unique<_zLight>());
        _zLight* l = lights.back().get();
        std::vector<uint8_t>& a = assets.back();
        zLightInit(l, xAssetView(a.data(), static_cast<uint32_t>(a.size())));
        return l;
    }
    // Reads the colour back from the platform light, not the record, so a test sees what an effect
    // last wrote.
    static _xFColor kitColour(const _zLight* l) {
        const RwRGBAReal* c = RpLightGetColor(l->light.hw);
        return {c->red, c->green, c->blue, c->alpha};
    }
    // Delivers the event straight to the light's callback with no sender and no parameters; the
    // tests use 38 to turn a light on, 39 to turn it off and 10 to reset it.
    static void event(_zLight* l, uint32_t e) {
        zLightEventCB(nullptr, &l->base, e, nullptr, xParamWidget::none(), 0);
    }
};

TEST_F(lightTest, TypeOneIsASpotEveryOtherTypeAPointAllFromTheAsset) {
    for (uint8_t type : {0, 1, 2, 3}) {
        lightDesc d;
        d.type = type;
        _zLight* l = make(d);
        ASSERT_NE(l->light.hw, nullptr);
        // Only type 1 becomes a spot light, and only a spot keeps the record's 0.5 cone; types 0,
        // 2 and 3 become point lights with cone 0.
        EXPECT_EQ(RpLightGetType(l->light.hw), type == 1 ? rpLIGHTSPOT : rpLIGHTPOINT) << int(type);
        EXPECT_FLOAT_EQ(l->light.hw->radius, 5.0f);
        EXPECT_FLOAT_EQ(l->light.hw->coneAngle, type == 1 ? 0.5f : 0.0f);
        EXPECT_FLOAT_EQ(kitColour(l).r, 0.8f);
        // The position is checked through the frame's LTM, so it must already be in place right
        // after init, before any update.
        const RwMatrix* m = RwFrameGetLTM(RpLightGetFrame(l->light.hw));
        EXPECT_FLOAT_EQ(m->pos.x, 1.0f);
        EXPECT_FLOAT_EQ(m->pos.y, 2.0f);
        EXPECT_FLOAT_EQ(m->pos.z, 3.0f);
    }
    EXPECT_EQ(zLightCount(), 4u);
}

// The expected values come from replaying the generator. From seed 42, the first draw sets the
// hold time between 0.05 and 0.25, and the next three each take 0.1 to 0.3 off the 0.8 red, green
// and blue.
TEST_F(lightTest, FlickerDrawsTimeRedGreenBlueFromTheCRuntime) {
    lightDesc d;
    d.effect = 3;
    _zLight* l = make(d);
    std::srand(42);
    // Keeps the low 16 bits of rand and scales them to 0..1, which is the same quantisation the
    // effect must use for the equality checks to hold.
    auto q = [] { return static_cast<float>(std::rand() & 0xFFFF) / 65535.0f; };
    const float time = 0.2f * q() + 0.05f;
    const float r = 0.8f - (0.2f * q() + 0.1f);
    const float g = 0.8f - (0.2f * q() + 0.1f);
    const float b = 0.8f - (0.2f * q() + 0.1f);
    // Reseeding to 42 makes the update consume the same four draws the expectations did.
    std::srand(42);
    zLightUpdate(&l->base, nullptr, 0.0f);
    EXPECT_FLOAT_EQ(kitColour(l).r, r);
    EXPECT_FLOAT_EQ(kitColour(l).g, g);
    EXPECT_FLOAT_EQ(kitColour(l).b, b);
    EXPECT_FLOAT_EQ(kitColour(l).a, 1.0f);
    // effect_data[0] holds the time until the next change, the first of the four draws.
    EXPECT_FLOAT_EQ(l->effect_data[0], time);
}

// 0.8 minus 0.1..0.3 keeps the bright light within 0.5..0.7. The 0.2 light can reach 0.2 − 0.3 =
// −0.1, which is clamped, so it stays within 0..0.1.
TEST_F(lightTest, FlickerStaysInItsBandAndChangesEveryTwentiethToQuarterSecond) {
    lightDesc d;
    d.effect = 3;
    _zLight* l = make(d);
    lightDesc dim;
    dim.effect = 3;
    dim.color[0] = dim.color[1] = dim.color[2] = 0.2f;
    _zLight* low = make(dim);
    // The 0.011 slack on the 0.05..0.25 hold window covers the one 0.01 frame by which a change
    // can land late.
    const float dt = 0.01f;
    // last starts at −1 so the first frame only records a colour and is not measured as a change.
    float last = -1.0f, lastChange = 0.0f;
    bool zero = false;
    for (int frame = 0; frame < 2000; frame++) {
        zLightUpdate(&l->base, nullptr, dt);
        zLightUpdate(&low->base, nullptr, dt);
        const _xFColor c = kitColour(l);
        for (float v : {c.r, c.g, c.b}) {
            EXPECT_GE(v, 0.5f - 1e-5f);
            EXPECT_LE(v, 0.7f + 1e-5f);
        }
        const _xFColor lc = kitColour(low);
        for (float v : {lc.r, lc.g, lc.b}) {
            EXPECT_GE(v, 0.0f);
            EXPECT_LE(v, 0.1f + 1e-5f);
            zero = zero || v == 0.0f;
        }
        const float t = frame * dt;
        if (c.r != last) {
            if (frame > 0 && last >= 0.0f) {
                EXPECT_GE(t - lastChange, 0.05f - 0.011f);
                EXPECT_LE(t - lastChange, 0.25f + 0.011f);
            }
            last = c.r;
            lastChange = t;
        }
    }
    EXPECT_TRUE(zero) << "a component of a 0.2 light is clamped at 0 now and then";
}

TEST_F(lightTest, FlickersAndCauldronAreOnAfterInitAndResetOthersKeepTheAssetFlag) {
    // Every effect kind 0..17 with the asset bit off and on: kinds 2, 3, 4 and 17 are on
    // regardless, and every other kind follows the 0x20 bit, both after init and after a reset
    // event.
    for (uint8_t kind = 0; kind <= 17; kind++) {
        for (bool assetOn : {false, true}) {
            // Each round destroys and resets, so the registry never reaches its 32-light limit
            // over these 36 lights.
            zLightDestroyAll();
            zLightResetAll(nullptr);
            lightDesc d;
            d.effect = kind;
            d.flags = assetOn ? 0x20 : 0;
            _zLight* l = make(d);
            const bool alwaysOn = (kind >= 2 && kind <= 4) || kind == 17;
            const bool expected = alwaysOn || assetOn;
            EXPECT_EQ((l->flags & ZLIGHT_ON) != 0, expected) << int(kind) << " init " << assetOn;
            event(l, 39);
            EXPECT_EQ(l->flags & ZLIGHT_ON, 0u);
            event(l, 10);
            EXPECT_EQ((l->flags & ZLIGHT_ON) != 0, expected) << int(kind) << " reset " << assetOn;
        }
    }
}

// Effect 6 leaves the colour alone over 100 updates of 0.05 s, so red stays 0.3 and green stays
// 0.8.
TEST_F(lightTest, AStrobeKeepsItsAssetColour) {
    lightDesc d;
    d.effect = 6;
    d.color[0] = 0.3f;
    _zLight* l = make(d);
    for (int i = 0; i < 100; i++)
        zLightUpdate(&l->base, nullptr, 0.05f);
    EXPECT_FLOAT_EQ(kitColour(l).r, 0.3f);
    EXPECT_FLOAT_EQ(kitColour(l).g, 0.8f);
}

// Effect 17 keeps green within 0.6..1 and red and blue within 0..0.5. No component may move more
// than 3 × dt in a frame, which at 60 frames a second is 0.05.
TEST_F(lightTest, CauldronDriftsGreenishNeverFasterThanThreeUnitsASecond) {
    lightDesc d;
    d.effect = 17;
    d.color[0] = 0.25f;
    d.color[1] = 0.8f;
    d.color[2] = 0.25f;
    _zLight* l = make(d);
    const float dt = 1.0f / 60.0f;
    _xFColor prev = kitColour(l);
    int targets = 0;
    float lastTime = l->effect_data[0];
    for (int frame = 0; frame < 600; frame++) {
        zLightUpdate(&l->base, nullptr, dt);
        // effect_data[0] rises each time a new target is chosen, so counting rises counts targets.
        if (l->effect_data[0] > lastTime)
            targets++;
        lastTime = l->effect_data[0];
        const _xFColor c = kitColour(l);
        EXPECT_GE(c.g, 0.6f);
        EXPECT_LE(c.g, 1.0f);
        for (float v : {c.r, c.b}) {
            EXPECT_GE(v, 0.0f);
            EXPECT_LE(v, 0.5f);
        }
        for (float delta : {c.r - prev.r, c.g - prev.g, c.b - prev.b})
            EXPECT_LE(std::fabs(delta), 3.0f * dt + 1e-5f);
        prev = c;
    }
    // New targets every quarter second (a frame late when the sum of frame times falls
    // short): 38 to 40 in ten seconds.
    EXPECT_GE(targets, 37);
    EXPECT_LE(targets, 40);
}

// Only a scene object flagged as an entity is linked. The enabled entity 0xE1 is found, 0xE2 is a
// plain base and 0xE3 is in no slot, so both of those stay unattached.
TEST_F(lightTest, AFollowedEntityPutsTheLightOneAboveItsModelWhileOn) {
    xEnt ent{};
    ent.base.id = 0xE1;
    ent.base.baseFlags = XBASE_IS_ENTITY | XBASE_ENABLED;
    xModelInstance model{};
    xMat4x3 mat{};
    mat.pos = {4.0f, 5.0f, 6.0f};
    model.Mat = &mat;
    ent.model = &model;
    zSceneObjHashtableAdd(ent.base.id, &ent.base);
    xBase notEntity{};
    notEntity.id = 0xE2;
    zSceneObjHashtableAdd(notEntity.id, &notEntity);

    lightDesc d;
    d.attach = 0xE1;
    _zLight* l = make(d);
    d.attach = 0xE2;
    _zLight* other = make(d);
    d.attach = 0xE3; // nothing has it
    _zLight* lost = make(d);
    // Links are looked up only here, after every light and scene object exists.
    zLightResolveLinks();
    EXPECT_EQ(l->attached, &ent);
    EXPECT_EQ(other->attached, nullptr);
    EXPECT_EQ(lost->attached, nullptr);

    zLightUpdate(&l->base, nullptr, 0.016f);
    const RwMatrix* m = RwFrameGetLTM(RpLightGetFrame(l->light.hw));
    EXPECT_FLOAT_EQ(m->pos.x, 4.0f);
    // The model's y of 5 plus one gives 6; x and z are copied unchanged, and the light's own pos
    // is updated along with its frame.
    EXPECT_FLOAT_EQ(m->pos.y, 6.0f);
    EXPECT_FLOAT_EQ(m->pos.z, 6.0f);
    EXPECT_FLOAT_EQ(l->light.pos.y, 6.0f);

    // After event 39 the light is off, so moving the model to −4 leaves the frame where it was.
    event(l, 39);
    mat.pos = {-4.0f, 0.0f, 0.0f};
    zLightUpdate(&l->base, nullptr, 0.016f);
    EXPECT_FLOAT_EQ(RwFrameGetLTM(RpLightGetFrame(l->light.hw))->pos.x, 4.0f) << "off: stays";
    zLightUpdate(&lost->base, nullptr, 0.016f);
    // An unresolved link leaves the light at its record position, x = 1.
    EXPECT_FLOAT_EQ(RwFrameGetLTM(RpLightGetFrame(lost->light.hw))->pos.x, 1.0f);
}

// The environment pass appends only lights that are on and carry the 0x08 mark, in creation order
// after the world's ambient light. Each added light gets exactly rpLIGHTLIGHTWORLD, and removal
// takes them all back out.
TEST_F(lightTest, OnlyLightsOnAndMarkedJoinTheEnvironmentPassAtTheTail) {
    RwBBox box{{10, 10, 10}, {-10, -10, -10}};
    RpWorld* world = RpWorldCreate(&box);
    RpLight* ambient = RpLightCreate(rpLIGHTAMBIENT);
    RpWorldAddLight(world, ambient);
    gLightWorld = world;

    lightDesc d;
    _zLight* a = make(d); // on, marked
    d.flags = 0x20;
    _zLight* unmarked = make(d);
    d.flags = 0x08;
    _zLight* off = make(d);
    d.flags = 0x28;
    _zLight* b = make(d);
    (void)unmarked;
    (void)off;

    zLightAddLocalEnv();
    std::vector<RpLight*> list;
    for (RpLight* l = world->lights; l != nullptr; l = l->nextInWorld)
        list.push_back(l);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0], ambient);
    EXPECT_EQ(list[1], a->light.hw);
    EXPECT_EQ(list[2], b->light.hw);
    EXPECT_EQ(RpLightGetFlags(a->light.hw), static_cast<RwUInt32>(rpLIGHTLIGHTWORLD));

    zLightRemoveLocalEnv();
    // Removal restores the ambient light as the only one in the list and detaches the added lights
    // from the world.
    EXPECT_EQ(world->lights, ambient);
    EXPECT_EQ(ambient->nextInWorld, nullptr);
    EXPECT_EQ(a->light.hw->world, nullptr);

    RpWorldDestroy(world);
    RpLightDestroy(ambient);
}

// The registry holds 32 lights, so a 33rd has no platform light and no index. Update and event 38
// still work on it, and the environment pass adds only the 32.
TEST_F(lightTest, AThirtyThirdLightIsNotRegisteredYetAnswersEvents) {
    RwBBox box{{10, 10, 10}, {-10, -10, -10}};
    RpWorld* world = RpWorldCreate(&box);
    gLightWorld = world;
    lightDesc d;
    d.effect = 3;
    for (int i = 0; i < 32; i++)
        make(d);
    _zLight* extra = make(d);
    EXPECT_EQ(zLightCount(), 32u);
    EXPECT_EQ(extra->light.hw, nullptr);
    EXPECT_EQ(zLightGet(32), nullptr);
    zLightUpdate(&extra->base, nullptr, 0.5f);
    event(extra, 38);
    EXPECT_NE(extra->flags & ZLIGHT_ON, 0u);
    zLightAddLocalEnv();
    int added = 0;
    for (RpLight* l = world->lights; l != nullptr; l = l->nextInWorld)
        added++;
    EXPECT_EQ(added, 32);
    zLightRemoveLocalEnv();
    EXPECT_EQ(world->lights, nullptr);
    RpWorldDestroy(world);
}

TEST_F(lightTest, TheVolumeNamedLightPartitionBoundsATenByOneByTenPartition) {
    auto volumeAsset = [](const char* name, float lo, float hi) {
        std::vector<uint8_t> v(sizeof(xVolumeAsset), 0);
        xVolumeAsset& a = *reinterpret_cast<xVolumeAsset*>(v.data());
        // The volume's id is the hash of its name, so an id is all the light code can match the
        // name against.
        a.base.id = xStrHash(name);
        a.base.baseType = 29;
        a.bound.type = XBOUND_TYPE_BOX;
        // A box bound from lo to hi on each axis; "LIGHT_PARTITION" spans −20..20 and splits into
        // 10 × 1 × 10 cells.
        const float shape[9] = {0, 0, 0, hi, hi, hi, lo, lo, lo};
        for (int i = 0; i < 9; i++)
            a.bound.shape[i] = shape[i];
        return v;
    };
    std::vector<uint8_t> other = volumeAsset("SOME_VOLUME", -1, 1);
    std::vector<uint8_t> part = volumeAsset("LIGHT_PARTITION", -20, 20);
    zVolume vo{}, vp{};
    vo.Init(xAssetView(other.data(), static_cast<uint32_t>(other.size())));
    vp.Init(xAssetView(part.data(), static_cast<uint32_t>(part.size())));
    zLightSetVolume(&vp);
    // A second volume whose name does not match does not replace the partition volume already set.
    zLightSetVolume(&vo); // ignored
    // The partition is built during reset, so the reset has to follow zLightSetVolume.
    zLightResetAll(nullptr);
    const _tagPartition* p = zLightPartition();
    EXPECT_EQ(p->total_x, 10);
    EXPECT_EQ(p->total_y, 1);
    EXPECT_EQ(p->total_z, 10);
    EXPECT_FLOAT_EQ(p->min.x, -20.0f);
    EXPECT_FLOAT_EQ(p->max.z, 20.0f);
    zLightSetVolume(nullptr);
    zLightResetAll(nullptr);
    EXPECT_EQ(zLightPartition()->total_x, 0) << "no volume and no world: no cells";
}

TEST_F(lightTest, AddLocalGivesAnEntityAShadowRecordOneAboveItPointingUp) {
    xEnt ent{};
    xModelInstance model{};
    xMat4x3 mat{};
    mat.pos = {1.0f, 2.0f, 3.0f};
    model.Mat = &mat;
    ent.model = &model;
    // An entity with no shadow record gets one at its model position plus one in y, (1,2,3) →
    // (1,3,3), facing +y with word 0.
    zLightAddLocal(&ent);
    ASSERT_NE(ent.shadow, nullptr);
    EXPECT_FLOAT_EQ(ent.shadow->pos.x, 1.0f);
    EXPECT_FLOAT_EQ(ent.shadow->pos.y, 3.0f);
    EXPECT_FLOAT_EQ(ent.shadow->pos.z, 3.0f);
    EXPECT_FLOAT_EQ(ent.shadow->dir.x, 0.0f);
    EXPECT_FLOAT_EQ(ent.shadow->dir.y, 1.0f);
    EXPECT_FLOAT_EQ(ent.shadow->dir.z, 0.0f);
    EXPECT_EQ(ent.shadow->word, 0u);

    xEntShadow own{};
    own.pos = {9.0f, 9.0f, 9.0f};
    ent.shadow = &own;
    // A shadow record the entity already holds is kept and not moved.
    zLightAddLocal(&ent);
    EXPECT_EQ(ent.shadow, &own);
    EXPECT_FLOAT_EQ(own.pos.y, 9.0f);
}

TEST_F(lightTest, BadRecordsMakeNoLight) {
    // Too short for its record: no asset, no light, not registered.
    std::vector<uint8_t> shortAsset = liteAsset(0x77, lightDesc{});
    // Cut to 40 bytes, the record is shorter than zLightAsset, so init keeps no asset, makes no
    // platform light and registers nothing; the update and event that follow only need to run on
    // it.
    shortAsset.resize(40);
    _zLight l{};
    zLightInit(&l, xAssetView(shortAsset.data(), static_cast<uint32_t>(shortAsset.size())));
    EXPECT_EQ(l.asset, nullptr);
    EXPECT_EQ(l.light.hw, nullptr);
    EXPECT_EQ(zLightCount(), 0u);
    zLightUpdate(&l.base, nullptr, 0.1f);
    event(&l, 10);

    // Links the record does not hold: none. An effect kind past the table: no effect.
    lightDesc d;
    d.effect = 200;
    d.flags = 0;
    std::vector<uint8_t> links = liteAsset(0x78, d);
    // The byte read as the link count says 3, but the record ends where the links would start, so
    // init keeps none. Effect 200 is past the effect table and falls back to index 0.
    links[5] = 3; // three links, none there
    _zLight m{};
    zLightInit(&m, xAssetView(links.data(), static_cast<uint32_t>(links.size())));
    EXPECT_EQ(m.base.linkCount, 0);
    EXPECT_EQ(m.effect_idx, 0u);
    zLightUpdate(&m.base, nullptr, 0.1f);
    // With flags 0 and no effect, the update does not turn the light on.
    EXPECT_EQ(m.flags & ZLIGHT_ON, 0u);
    zLightDestroyAll();
}

} // namespace
