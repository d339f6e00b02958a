// Reactive scenery: genres from "RANM" assets (and counts beyond their bytes), binding of the
// simple objects showing a genre's model, the reaction distance, the 64 slots, hits, burning
// (its disc of flames, the burnt model, darkening), reset, the end of a reaction without an
// idle animation, and the sphere test explosions use.
#include "game/fx/zReactive.h"

#include "core/anim/xAnim.h"
#include "core/base/xBaseKind.h"
#include "core/event/xEvent.h"
#include "core/collision/xGrid.h"
#include "core/mem/xMemPool.h"
#include "core/model/xModel.h"
#include "core/pack/xST.h"
#include "core/str/xString.h"
#include "game/assetPackTest.h"
#include "game/entity/zEntSimpleObj.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "host/gfx/hostRpClump.h"
#include "tools/lib/skbWriter.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <deque>
#include <memory>
#include <vector>

namespace {

// Atomic ids that atomicOf resolves. kBurnt doubles as the burnt model of kKelp and, in one test,
// as a model no genre uses as its base.
constexpr uint32_t kBase = 0xB0001, kAnimated = 0xB0002, kBurnt = 0xB0003;
constexpr uint32_t kBase2 = 0xC0001, kAnimated2 = 0xC0002;
// Animation hashes that animOf answers. The move hash 0 and kRock's idle 0 resolve to nothing, so
// those genre fields stay null.
constexpr uint32_t kIdle = 0xA1, kHit = 0xA3, kBurn = 0xA4;

// Filled with five atomics in SetUp and destroyed in TearDown. Its index order must match the
// switch in atomicOf, because tests compare model atomics against sAtomics[i] directly.
std::vector<RpAtomic*> sAtomics;
// Resolves atomic ids for gReactiveServices. Any other id gives null, which is how kRock's burnt
// id 0 ends up as a null burnt model.
RpAtomic* atomicOf(uint32_t id) {
    switch (id) {
    case kBase:
        return sAtomics[0];
    case kAnimated:
        return sAtomics[1];
    case kBurnt:
        return sAtomics[2];
    case kBase2:
        return sAtomics[3];
    case kAnimated2:
        return sAtomics[4];
    default:
        return nullptr;
    }
}

// Written by skbWrite in SetUp from a dense track with times 0 and 1. The tests depend on that
// one-second length: an update of 1.5 s ends a reaction, and a burn time of 3 gives speed 1/3.
std::vector<uint8_t> sAnim; // one second long
// The idle, hit and burn hashes all share the same one-second animation bytes. Any other hash,
// including 0, gives null.
void* animOf(uint32_t hash) {
    return hash == kIdle || hash == kHit || hash == kBurn ? sAnim.data() : nullptr;
}

// One request for a disc of flames, with its spawn data, centre and radius kept as passed.
struct discCall {
    zFire::spawn_data spawn;
    xVec3 centre;
    float radius;
};
// Cleared in SetUp. Tests count entries before and after a damage call to see whether fire started
// a burn.
std::vector<discCall> sDiscs;
void recordDisc(const zFire::spawn_data& s, const xVec3& c, float r) {
    sDiscs.push_back({s, c, r});
}

// Fields in the order ranm writes them. The three zero words and the trailing zero float are not
// represented here.
struct entry {
    uint32_t base, animated;
    float distance;
    uint32_t idle, move, hit;
    uint32_t burnt, burn;
    float burn_time, flame_size, fire_radius;
};

// A "RANM" asset of the entries; `count` overrides the count word.
std::vector<uint8_t> ranm(const std::vector<entry>& es, int64_t count = INT64_MIN) {
    // The layout is 12 zero bytes, then the count word at 0x0C, then 60-byte entries from 0x10.
    // Each entry is 15 words: base, animated, distance; idle, move, hit; three zero words; burnt,
    // burn; four floats.
    assetpack::bytes b;
    b.zero(12);
    // A negative override such as -5 is stored as its 32-bit two's complement word. The
    // entry-count test expects that word to count as 0.
    b.u32(static_cast<uint32_t>(count != INT64_MIN ? count : static_cast<int64_t>(es.size())));
    for (const entry& e : es) {
        b.u32(e.base).u32(e.animated).f32(e.distance);
        b.u32(e.idle).u32(e.move).u32(e.hit);
        // Three words between the hit hash and the burnt id, always written as zero.
        b.u32(0).u32(0).u32(0);
        b.u32(e.burnt).u32(e.burn);
        // The fourth float of the burn group is written as zero.
        b.f32(e.burn_time).f32(e.flame_size).f32(e.fire_radius).f32(0);
    }
    return b.v;
}

// A burnable genre. Distance 4 becomes dist2 16, burn time 3 gives burn speed 1/3 and the flames'
// life, and flame size 0.5 becomes the spawn size.
const entry kKelp = {kBase, kAnimated, 4.0f, kIdle, 0, kHit, kBurnt, kBurn, 3.0f, 0.5f, 1.0f};
// A hit-only genre. With no idle, burnt model or burn animation, its reaction ends after the hit
// (ZREACT_NO_IDLE) and fire does nothing to it.
const entry kRock = {kBase2, kAnimated2, 4.0f, 0, 0, kHit, 0, 0, 0, 0, 0};

class zReactiveTest : public assetpack::fixture {
  protected:
    zScene scene{};
    // Deques keep references from object() valid across later emplace_back calls. This matters
    // because tests hold zEntSimpleObj& and the models point into mats.
    std::deque<zEntSimpleObj> objects;
    std::deque<xModelInstance> models;
    std::deque<xMat4x3> mats;
    // A vector can reallocate on push_back, so object() re-points scene.objects at list.data()
    // after every push.
    std::vector<xBase*> list;
    xMemPool pool{};

    void SetUp() override {
        assetpack::fixture::SetUp();
        xAnimInit();
        xAnimTempTransitionInit(16);
        xAnimTempStateInit(16);
        // The animation scene pool is initialised after the transition and state tables and
        // installed as xAnimScenePool. TearDown clears it again.
        xAnimPoolInit(&pool, 80, 1, 1, 2);
        xAnimScenePool = &pool;
        xModelInstStaticAlloc = 1;
        for (int i = 0; i < 5; i++)
            sAtomics.push_back(RpAtomicCreate());
        skbAnim a = skbDense(1, {0.0f, 1.0f});
        std::string error;
        ASSERT_TRUE(skbWrite(a, &sAnim, &error)) << error;
        // Routes model, animation and disc lookups through the test's functions. TearDown puts
        // zReactiveDefaultServices back.
        gReactiveServices = {atomicOf, animOf, recordDisc};
        sDiscs.clear();
        scene.sceneID = 0x44543031;
        // zReactiveSceneEnter and the Hit event reach the objects through globals.sceneCur, so the
        // scene must be current before any test builds objects.
        globals.sceneCur = &scene;
    }
    void TearDown() override {
        // Runs while the atomics still exist. Reset puts each reactive object's base atomic back,
        // and only after that are the atomics destroyed below.
        zReactiveReset();
        globals.sceneCur = nullptr;
        gReactiveServices = zReactiveDefaultServices();
        xAnimScenePool = nullptr;
        for (RpAtomic* a : sAtomics)
            RpAtomicDestroy(a);
        sAtomics.clear();
        sAnim.clear();
        assetpack::fixture::TearDown();
    }
    // The genres' assets, and with `kits` light kits "KIT0".. of their own.
    void loadAssets(const std::vector<std::vector<uint8_t>>& ranms, int kits = 0) {
        // RANM assets are named REACT0, REACT1 and so on, in the order given. Light kits are 16
        // zero bytes each, named KIT0 and upward.
        std::vector<vjpAsset> assets;
        int i = 0;
        for (const auto& r : ranms)
            assets.push_back(assetpack::asset("REACT" + std::to_string(i++), "RANM", r));
        for (int k = 0; k < kits; k++)
            assets.push_back(assetpack::asset("KIT" + std::to_string(k), "LKIT",
                                              std::vector<uint8_t>(16, 0)));
        // Both types are registered, and the table ends with an empty row.
        static const PKRAssetType types[] = {assetpack::typeRow("RANM"),
                                             assetpack::typeRow("LKIT"), PKRAssetType{}};
        load(assets, types);
    }
    // A simple object showing the atomic, at x along the x axis.
    zEntSimpleObj& object(uint32_t atomicId, float x) {
        // Builds a hittable simple object. Its id is 0x1000 plus the object count, so the first is
        // 0x1001.
        objects.emplace_back();
        zEntSimpleObj& o = objects.back();
        o.ent.ent.base.kind = &zEntSimpleObjKind;
        o.ent.ent.base.baseType = BT_SIMPLE_OBJECT;
        o.ent.ent.base.id = static_cast<uint32_t>(0x1000 + objects.size());
        models.emplace_back();
        mats.emplace_back();
        xModelInstance& m = models.back();
        // An identity matrix moved to x, so a disc's centre can be checked against the object's
        // position.
        mats.back() = g_I3;
        mats.back().pos = {x, 0, 0};
        m.Atomic = atomicOf(atomicId);
        m.Mat = &mats.back();
        // The colour multipliers start at 1 so darkening during a burn and the value after a reset
        // can be compared against 1.0.
        m.RedMultiplier = m.GreenMultiplier = m.BlueMultiplier = 1.0f;
        m.Scale = {2.0f, 2.0f, 2.0f};
        o.ent.ent.model = &m;
        o.ent.ent.bound.type = XBOUND_TYPE_SPHERE;
        // A bounding sphere of radius 0.5 resting on y = 0 at the object's x.
        o.ent.ent.bound.sph.center = {x, 0.5f, 0};
        o.ent.ent.bound.sph.r = 0.5f;
        list.push_back(&o.ent.ent.base);
        scene.objects = list.data();
        scene.numObjects = static_cast<int32_t>(list.size());
        return o;
    }
    static const zReactiveState& S() { return zReactiveGetState(); }
    static xAnimState* stateOf(zEntSimpleObj& o) {
        xModelInstance* m = o.ent.ent.model;
        // Returns the state of the model's first single animation, or null when no animation is
        // attached, for example before a reaction or after it ends.
        return m && m->Anim ? m->Anim->Single[0].State : nullptr;
    }
};

} // namespace

TEST_F(zReactiveTest, EntryCountsAreCutToTheBytesThere) {
    std::vector<uint8_t> two = ranm({kKelp, kRock});
    EXPECT_EQ(zReactiveEntryCount(xAssetView(two.data(), uint32_t(two.size()))), 2);
    std::vector<uint8_t> claimsNine = ranm({kKelp}, 9);
    // The word claims nine entries but only one entry's bytes exist, so the count is cut to 1.
    EXPECT_EQ(zReactiveEntryCount(xAssetView(claimsNine.data(), uint32_t(claimsNine.size()))), 1);
    std::vector<uint8_t> negative = ranm({kKelp}, -5);
    EXPECT_EQ(zReactiveEntryCount(xAssetView(negative.data(), uint32_t(negative.size()))), 0);
    // With 0x0E bytes the count word at 0x0C to 0x10 does not fit.
    EXPECT_EQ(zReactiveEntryCount(xAssetView(two.data(), 0x0E)), 0) << "no room for the count";
    // One byte short of the first 60-byte entry after the 16-byte header, so no whole entry is
    // there.
    EXPECT_EQ(zReactiveEntryCount(xAssetView(two.data(), 0x10 + 59)), 0) << "a partial entry";
}

TEST_F(zReactiveTest, GenresComeFromEveryRanmAssetAndBindTheirObjects) {
    // The second asset's count of 4 is backed by one entry.
    loadAssets({ranm({kKelp}), ranm({kRock}, 4)});
    zEntSimpleObj& kelp = object(kBase, 0);
    zEntSimpleObj& rock = object(kBase2, 10);
    // The burnt atomic is no genre's base, so this object gets no genre.
    zEntSimpleObj& other = object(kBurnt, 20);
    zReactiveSceneEnter();
    ASSERT_EQ(S().genres_size, 2) << "the second asset's count is cut to its one entry";
    const zReactiveGenre& g = S().genres[0];
    EXPECT_EQ(g.base, sAtomics[0]);
    EXPECT_EQ(g.burnt, sAtomics[2]);
    // dist2 is the square of the entry's distance: 4 × 4 = 16.
    EXPECT_FLOAT_EQ(g.dist2, 16.0f);
    ASSERT_NE(g.idle, nullptr);
    ASSERT_NE(g.hit, nullptr);
    ASSERT_NE(g.burn, nullptr);
    EXPECT_EQ(g.move_through, nullptr);
    // With a burn time of 3 s, the one-second burn animation plays at 1/3 speed.
    EXPECT_FLOAT_EQ(g.burn->Speed, 1.0f / 3.0f) << "the burn lasts the burn time";
    EXPECT_EQ(S().genres[1].idle, nullptr);
    EXPECT_EQ(S().genres[1].burnt, nullptr);

    EXPECT_EQ(kelp.reactiveGenre, &S().genres[0]);
    EXPECT_EQ(rock.reactiveGenre, &S().genres[1]);
    EXPECT_EQ(other.reactiveGenre, nullptr);
    EXPECT_NE(kelp.sflags & ZSIMPLE_REACTIVE, 0u);
    EXPECT_NE(kelp.ent.ent.extraFlags & XENT_HITTABLE, 0u);
    EXPECT_EQ(kelp.ent.ent.collisionType, 0);
    // One activity slot per bound reactive object here, kelp and rock. The 65-object test shows
    // this is capped at 64.
    EXPECT_EQ(S().activities_size, 2);
    EXPECT_TRUE(S().allow);
}

TEST_F(zReactiveTest, HalfTheSquaredDistanceReactsAndJustBeyondDoesNot) {
    loadAssets({ranm({kKelp})});
    zEntSimpleObj& kelp = object(kBase, 0);
    zReactiveSceneEnter();
    // The smallest float above 8 is already out of range. The threshold is dist2 / 2 = 16 / 2 = 8.
    EXPECT_FALSE(zReactiveSelectLOD(kelp, std::nextafter(8.0f, 100.0f)));
    EXPECT_EQ(S().activities_used, 0);
    EXPECT_TRUE(zReactiveSelectLOD(kelp, 8.0f));
    EXPECT_EQ(S().activities_used, 1);
    EXPECT_NE(kelp.ent.ent.model->Atomic, sAtomics[0]) << "the animated model";
    EXPECT_EQ(kelp.ent.ent.model->Atomic, sAtomics[1]);
    // Out of range again: still drawn here until its animation ends.
    EXPECT_TRUE(zReactiveSelectLOD(kelp, 100.0f));
    EXPECT_NE(S().activities[0].flags & ZREACT_OUT_OF_RANGE, 0u);
    // 1.5 s passes the end of the one-second animation, so the flagged slot is freed and the base
    // atomic is shown again.
    zReactiveUpdate(1.5f);
    EXPECT_EQ(S().activities_used, 0);
    EXPECT_EQ(kelp.ent.ent.model->Atomic, sAtomics[0]);
}

TEST_F(zReactiveTest, The65thNearObjectStaysStatic) {
    loadAssets({ranm({kKelp})});
    // 65 reactive objects at x = 0 to 64, one more than the 64 slots.
    for (int i = 0; i < 65; i++)
        object(kBase, static_cast<float>(i));
    zReactiveSceneEnter();
    EXPECT_EQ(S().activities_size, 64);
    int reacting = 0;
    for (zEntSimpleObj& o : objects)
        reacting += zReactiveSelectLOD(o, 0.0f) ? 1 : 0;
    EXPECT_EQ(reacting, 64);
    EXPECT_EQ(objects.back().reactiveActivity, nullptr);
    // Source 3 is fire. With no slot for the 65th object, the damage is dropped before any disc is
    // spawned.
    zReactiveDamage(objects.back(), static_cast<zHitSource>(3), 5.0f);
    EXPECT_TRUE(sDiscs.empty()) << "no slot: fire does nothing";
}

TEST_F(zReactiveTest, FireStartsTheBurnWithADiscOfFlamesAndLeavesTheBurntModel) {
    loadAssets({ranm({kKelp})});
    zEntSimpleObj& kelp = object(kBase, 3);
    zReactiveSceneEnter();
    // Fire needs damage above 0. At 0 no disc is spawned and no slot is taken.
    zReactiveDamage(kelp, static_cast<zHitSource>(3), 0.0f);
    EXPECT_TRUE(sDiscs.empty()) << "fire damage 0 does nothing";
    EXPECT_EQ(S().activities_used, 0);

    zReactiveDamage(kelp, static_cast<zHitSource>(3), 5.0f);
    ASSERT_EQ(sDiscs.size(), 1u);
    // The spawn data handed to the disc callback is checked word for word: flags, life, size and
    // strength.
    EXPECT_EQ(sDiscs[0].spawn.flags, 0x21u);
    EXPECT_FLOAT_EQ(sDiscs[0].spawn.life, 3.0f) << "flames live the burn time";
    EXPECT_FLOAT_EQ(sDiscs[0].spawn.size, 0.5f);
    EXPECT_FLOAT_EQ(sDiscs[0].spawn.strength, 0.0f);
    // The disc is centred on the object, which was placed at x = 3.
    EXPECT_FLOAT_EQ(sDiscs[0].centre.x, 3.0f);
    ASSERT_EQ(S().activities_used, 1);
    EXPECT_NE(S().activities[0].flags & ZREACT_BURNING, 0u);
    EXPECT_EQ(stateOf(kelp), S().genres[0].burn);

    // A hit or a second fire during the burn changes nothing.
    zReactiveDamage(kelp, static_cast<zHitSource>(0), 1.0f);
    zReactiveDamage(kelp, static_cast<zHitSource>(19), 1.0f);
    EXPECT_EQ(stateOf(kelp), S().genres[0].burn);
    EXPECT_EQ(sDiscs.size(), 1u);

    // 2 s into the 3 s burn, the colour has already moved well below 1.
    for (int i = 0; i < 20; i++)
        zReactiveUpdate(0.1f);
    EXPECT_LT(kelp.ent.ent.model->RedMultiplier, 0.8f) << "darkening";
    // Up to 2 s more, stopping once the slot is freed, which should happen after the 3 s burn
    // ends.
    for (int i = 0; i < 20 && S().activities_used > 0; i++)
        zReactiveUpdate(0.1f);
    ASSERT_EQ(S().activities_used, 0);
    xModelInstance* m = kelp.ent.ent.model;
    EXPECT_EQ(m->Atomic, sAtomics[2]) << "burnt";
    // The burnt model is left darkened to 0.4, with the colour-multiply flag set so it is drawn
    // that way.
    EXPECT_FLOAT_EQ(m->RedMultiplier, 0.4f);
    EXPECT_NE(m->Flags & XMODEL_COLOR_MUL, 0);
    EXPECT_FALSE(zReactiveSelectLOD(kelp, 0.0f)) << "a burnt object reacts no more";

    // Reset undoes the burn: base atomic, multipliers back at 1, colour-multiply flag cleared.
    zReactiveReset();
    EXPECT_EQ(m->Atomic, sAtomics[0]);
    EXPECT_FLOAT_EQ(m->RedMultiplier, 1.0f);
    EXPECT_EQ(m->Flags & XMODEL_COLOR_MUL, 0);
}

// Hit sources 2 to 6 and 19 are fire: they start the burn; every other source is a hit.
TEST_F(zReactiveTest, HitSourcesTwoToSixAndNineteenBurnAndTheOthersHit) {
    const struct {
        int32_t source;
        bool burns;
    } rows[] = {{0, false}, {1, false}, {2, true},   {3, true},  {4, true},  {5, true},
                {6, true},  {7, false}, {18, false}, {19, true}, {20, false}};
    loadAssets({ranm({kKelp})});
    std::vector<zEntSimpleObj*> kelps;
    // One fresh object per row, so no row's burn or hit affects the next.
    for (size_t i = 0; i < std::size(rows); i++)
        kelps.push_back(&object(kBase, float(i)));
    zReactiveSceneEnter();
    for (size_t i = 0; i < std::size(rows); i++) {
        // Counted before each call, so only discs from this row's damage are compared.
        const size_t discs = sDiscs.size();
        zReactiveDamage(*kelps[i], static_cast<zHitSource>(rows[i].source), 5.0f);
        EXPECT_EQ(sDiscs.size() - discs, rows[i].burns ? 1u : 0u) << rows[i].source;
        // A fire source leaves the burn state, and any other source leaves the hit state.
        EXPECT_EQ(stateOf(*kelps[i]), rows[i].burns ? S().genres[0].burn : S().genres[0].hit)
            << rows[i].source;
    }
}

TEST_F(zReactiveTest, AHitPlaysTheHitAndWithoutIdleTheReactionEndsAfterIt) {
    loadAssets({ranm({kRock})});
    // kRock has no idle, so a hit marks its slot ZREACT_NO_IDLE.
    zEntSimpleObj& rock = object(kBase2, 0);
    zReactiveSceneEnter();
    zReactiveDamage(rock, static_cast<zHitSource>(0), 1.0f);
    ASSERT_EQ(S().activities_used, 1);
    EXPECT_NE(S().activities[0].flags & ZREACT_NO_IDLE, 0u);
    EXPECT_EQ(stateOf(rock), S().genres[0].hit);
    // Fire on a genre without a burnt model spawns no disc, even while it reacts.
    zReactiveDamage(rock, static_cast<zHitSource>(3), 5.0f);
    EXPECT_TRUE(sDiscs.empty()) << "a genre without a burnt model ignores fire";
    // Up to 1.5 s, enough for the one-second hit animation to end and free the slot.
    for (int i = 0; i < 15 && S().activities_used > 0; i++)
        zReactiveUpdate(0.1f);
    EXPECT_EQ(S().activities_used, 0);
    // After the reaction, the rock shows its base atomic kBase2 again.
    EXPECT_EQ(rock.ent.ent.model->Atomic, sAtomics[3]);
}

TEST_F(zReactiveTest, TheHitEventStrikesAReactiveObjectOnly) {
    // The player's attacks send Hit (58) to what they touch: a reactive object plays its hit.
    loadAssets({ranm({kRock})});
    zEntSimpleObj& rock = object(kBase2, 0);
    // This object shows kAnimated2, which is no genre's base, so it is not reactive.
    zEntSimpleObj& other = object(kAnimated2, 2);
    zReactiveSceneEnter();
    const float params[4] = {1.0f, 9.0f, 0.0f, 0.0f};
    // Hit goes through the simple object's event callback. A non-reactive object takes no slot.
    zEntSimpleObjEventCB(nullptr, &other.ent.ent.base, XEVENT_HIT, params, xParamWidget::none(), 0);
    EXPECT_EQ(S().activities_used, 0) << "not reactive: Hit does nothing";
    zEntSimpleObjEventCB(nullptr, &rock.ent.ent.base, XEVENT_HIT, params, xParamWidget::none(), 0);
    ASSERT_EQ(S().activities_used, 1);
    EXPECT_EQ(stateOf(rock), S().genres[0].hit);
}

TEST_F(zReactiveTest, SceneExitKeepsNothingOfTheScene) {
    loadAssets({ranm({kKelp})});
    zEntSimpleObj& kelp = object(kBase, 0);
    zReactiveSceneEnter();
    ASSERT_TRUE(zReactiveSelectLOD(kelp, 0.0f));
    ASSERT_EQ(S().activities_used, 1);
    // Scene exit frees the genres and slots, zeroes the counts and clears allow.
    zReactiveSceneExit();
    EXPECT_EQ(S().genres, nullptr);
    EXPECT_EQ(S().genres_size, 0);
    EXPECT_EQ(S().activities, nullptr);
    EXPECT_EQ(S().activities_size, 0);
    EXPECT_EQ(S().activities_used, 0);
    EXPECT_EQ(S().total_reactives, 0);
    EXPECT_FALSE(S().allow);
    // The scene's objects are gone: an update or a render before the next scene's entry
    // must not reach them (the sanitizer would see it).
    list.clear();
    scene.objects = nullptr;
    scene.numObjects = 0;
    objects.clear();
    zReactiveUpdate(1.0f);
    zReactiveRender();
    zReactiveReset();
}

TEST_F(zReactiveTest, ALightKitReachesBothRecordsOfABurnableObject) {
    // A burnable object has two manager records, one for each of its base and burnt
    // models; a light kit set on the object is drawn by whichever of them shows.
    loadAssets({ranm({kKelp})}, 2);
    zEntSimpleObj& kelp = object(kBase, 0);
    zReactiveSceneEnter();
    zEntSimpleObj* list1[] = {&kelp};
    // One burnable object gives two manager records, one holding the base atomic and one holding
    // the burnt atomic.
    zEntSimpleObj_MgrInit(list1, 1);
    zSimpleMgr* records = nullptr;
    ASSERT_EQ(zEntSimpleObj_MgrCount(&records), 2u);
    ASSERT_NE(kelp.simpleMgr, nullptr);
    ASSERT_NE(kelp.simpleMgrExtra, nullptr);
    EXPECT_EQ(kelp.simpleMgr->atomic[0], sAtomics[0]) << "the base model shows";
    EXPECT_EQ(kelp.simpleMgrExtra->atomic[0], sAtomics[2]) << "the burnt one is put aside";
    const void* kit = xSTFindAsset(xStrHash("KIT1"), nullptr);
    ASSERT_NE(kit, nullptr);
    // The light kit is chosen by the hash in the event's last argument.
    zEntSimpleObjEventCB(nullptr, &kelp.ent.ent.base, XEVENT_SET_LIGHTKIT, nullptr,
                         xParamWidget::none(), xStrHash("KIT1"));
    EXPECT_EQ(static_cast<const void*>(kelp.simpleMgr->lightKit), kit);
    EXPECT_EQ(static_cast<const void*>(kelp.simpleMgrExtra->lightKit), kit);
    // An empty init drops every record, so the count reads 0.
    zEntSimpleObj_MgrInit(nullptr, 0);
    EXPECT_EQ(zEntSimpleObj_MgrCount(nullptr), 0u);
}
