/*
 * These tests check zSceneRender by installing a trace hook that appends each named render step to
 * a list, then comparing that list's order and contents for an empty scene, a loading scene,
 * entity lists, shrapnel projectiles, particle tanks and each game mode and state. A second group
 * writes a pack of box models and pipe tables to a per-test disc, loads it, registers the tables
 * and checks the settings PipeForAllSceneModels hands each model, along with the limits of
 * zSceneRegisterPipeTable. The last test boots the console on the demo data, runs three frames
 * through update, camera and render, and checks that the picture ends up cleared. The fixtures
 * share the game globals, the game mode and state, and the particle tank list, and reset them
 * around every test.
 */
#include "game/scene/zScene.h"

#include "core/base/xBase.h"
#include "core/debug/xTrace.h"
#include "core/entity/xEnt.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "core/pack/packTest.h"
#include "core/pack/xST.h"
#include "core/render/xSkyDome.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "game/camera/zCamera.h"
#include "game/entity/zEntSimpleObj.h"
#include "game/fx/zParPTank.h"
#include "game/fx/zShrapnel.h"
#include "game/render/zRenderState.h"
#include "game/zAssetTypes.h"
#include "game/zGameState.h"
#include "game/zGlobals.h"
#include "game/player/zPlayer.h"
#include "host/gfx/hostRpPTank.h"
#include "host/gfx/hostRwCamera.h"
#include "host/gfx/hostRwEngine.h"
#include "host/gfx/hostRwRaster.h"
#include "host/os/hostOS.h"
#include "platform/camera/iCamera.h"
#include "platform/file/iFile.h"
#include "platform/system/iSystem.h"
#include "testUtil.h"
#include "tools/lib/mdlWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace {

// Step names in the order they were traced. They are cleared in SetUp and before each re-render,
// so assertions only ever see the latest renders.
std::vector<std::string> sSteps;

// Trace hook passed to xTraceSet. It copies each step name into sSteps.
void recordStep(const char* step) {
    sSteps.push_back(step);
}

bool traced(const std::string& step) {
    return std::find(sSteps.begin(), sSteps.end(), step) != sSteps.end();
}

// rfind(prefix, 0) == 0 is a starts-with test, so the prefix "entity " matches "entity 8" but not
// "entities".
size_t countTraced(const std::string& prefix) {
    return static_cast<size_t>(
        std::count_if(sSteps.begin(), sSteps.end(),
                      [&](const std::string& s) { return s.rfind(prefix, 0) == 0; }));
}

// Index of the step; the step count when there is none.
size_t at(const std::string& step) {
    // Because a missing step maps to the count, EXPECT_LT fails when its left-hand step is
    // missing. It still passes when only the right-hand step is missing.
    return static_cast<size_t>(std::find(sSteps.begin(), sSteps.end(), step) - sSteps.begin());
}

// Render callback put on every test entity. It records "entity <id>", so a test can see which
// entities drew and where they fall among the pass steps.
void renderRecord(xEnt* ent) {
    sSteps.push_back("entity " + std::to_string(ent->base.id));
}

// The pre-effect pass of a scene with nothing in its lists: the world, the models through
// the buckets, the effects and the particles, with the alpha layers between them.
std::vector<std::string> preFX() {
    // PassesRunInOrder compares against this list exactly, so any change to the order of the
    // pre-effect pass must be made here too.
    return {
        "display offset",
        "sky",
        "world",
        "simple objects",
        "entities",
        "lightweights and enemies",
        "fragments",
        "opaque models",
        "rings",
        "dust, enemies and antennas",
        "alpha models begin",
        "alpha layer 1",
        "pickups",
        "cruise bubble",
        "alpha layer 5",
        "alpha layer 9",
        "spotlight volumes",
        "shadows",
        "alpha layer 15",
        "light volumes and decals",
        "aura",
        "alpha layer 16",
        "lightning",
        "streaks",
        "alpha layer 18",
        "particle systems",
        "world second pass",
        "alpha layer 29 always",
        "alpha layer 7",
        "enemy post-render",
        "fire and explosions",
        "alpha layer 29",
        "particles",
        "particle tank pool",
        "alpha layer 31",
        "alpha layer 33",
        "model blur",
        "lightweight post-render",
        "alpha layer 36",
        "alpha models end",
    };
}

// Each test renders a hand-built scene through the real zSceneRender while the trace hook records
// the steps.
class sceneRender : public ::testing::Test {
  protected:
    std::unique_ptr<zScene> scene = std::make_unique<zScene>();
    // A deque keeps the addresses of earlier elements valid across push_back. The pointers held in
    // ents therefore stay good as more entities are added.
    std::deque<xEnt> entities;
    std::vector<xEnt*> ents;

    void SetUp() override {
        *scene = zScene{};
        scene->ready = 1;
        // A scene made by hand has no managed simple objects.
        zEntSimpleObj_MgrInit(nullptr, 0);
        globals.sceneCur = scene.get();
        globals.camera.render_camera = nullptr;
        globals.player.ent = nullptr;
        globals.cmgr = nullptr;
        // The post-effect steps depend on mode and state, so every test begins in play in game
        // mode unless it changes them.
        gGameMode = eGameMode_Game;
        gGameState = eGameState_Play;
        gCurrentPlayer = 0;
        sSteps.clear();
        // The hook is installed only after sSteps is cleared, so every recorded step belongs to
        // this test.
        xTraceSet(recordStep);
    }
    void TearDown() override {
        // Removes the hook before the globals are reset, so nothing traced later lands in sSteps.
        xTraceSet(nullptr);
        globals.sceneCur = nullptr;
        globals.player.ent = nullptr;
        gGameMode = eGameMode_None;
        gGameState = 0;
        // Drops the particle tank list and the shrapnel state, so tanks or fragments linked by one
        // test never reach the next.
        gParPTank = nullptr;
        gNumParPTank = 0;
        zShrapnel_SceneInit(nullptr);
    }

    // Adds an enabled entity that renders through renderRecord. scene->ents is re-pointed on every
    // call because push_back on ents may reallocate its storage, and numEnts is narrowed to
    // uint16_t.
    xEnt* entity(uint32_t id, uint8_t type, uint8_t collType) {
        entities.push_back(xEnt{});
        xEnt* e = &entities.back();
        e->base.id = id;
        e->base.baseType = type;
        e->base.baseFlags = XBASE_ENABLED | XBASE_IS_ENTITY;
        e->collisionType = collType;
        e->render = renderRecord;
        ents.push_back(e);
        scene->ents = ents.data();
        scene->numEnts = static_cast<uint16_t>(ents.size());
        return e;
    }
};

} // namespace

// An empty, ready scene in game mode must trace exactly this sequence. Comparing whole vectors
// checks both the order and the absence of extra steps.
TEST_F(sceneRender, PassesRunInOrder) {
    zSceneRender();
    std::vector<std::string> expected = {"render states", "pre-effect pass"};
    const std::vector<std::string> pre = preFX();
    expected.insert(expected.end(), pre.begin(), pre.end());
    const std::vector<std::string> rest = {
        // The glares between the passes.
        "glares",
        // The post-effect pass in game mode.
        "post-effect pass",
        "screen effects",
        "letter box",
        "enemy HUD",
        "text",
        "text boxes",
        "UI",
        "HUD",
        "system messages",
        "post-render cleanup",
    };
    expected.insert(expected.end(), rest.begin(), rest.end());
    EXPECT_EQ(sSteps, expected);
}

// The post-effect pass still runs, and here it traces the display offset itself, right after its
// own step.
TEST_F(sceneRender, WhileLoadingOnlyTheStepsWithoutTheSceneRun) {
    scene->ready = 0;
    zSceneRender();
    EXPECT_EQ(sSteps, (std::vector<std::string>{
                          "render states",
                          "post-effect pass",
                          "display offset", // the post-effect pass places the picture itself
                          "letter box",
                          "enemy HUD",
                          "text",
                          "UI",
                          "HUD",
                          "system messages",
                          "post-render cleanup",
                      }));
}

// Of nine entities only 8, 4 and 6 record. The non-player entities draw from last to first inside
// the entities step, while the player-collision entity draws after the fragments, under "player".
TEST_F(sceneRender, EntitiesLastToFirstThenThePlayerAfterTheFragments) {
    scene->baseCount[1] = 1;  // triggers
    scene->baseCount[4] = 1;  // pickups
    scene->baseCount[11] = 1; // simple objects
    entity(1, 1, XENT_COLLTYPE_TRIGGER);
    entity(2, 4, XENT_COLLTYPE_STATIC);
    entity(3, 11, XENT_COLLTYPE_STATIC);
    entity(4, 6, XENT_COLLTYPE_DYNAMIC);
    entity(5, 43, XENT_COLLTYPE_NPC);    // enemies draw through their manager
    entity(6, 3, XENT_COLLTYPE_PLAYER);  // later
    entity(7, 6, XENT_COLLTYPE_TRIGGER); // trigger collision: never
    entity(8, 47, XENT_COLLTYPE_DYNAMIC);
    xEnt* noRender = entity(9, 6, XENT_COLLTYPE_STATIC);
    noRender->render = nullptr;

    zSceneRender();
    EXPECT_EQ(countTraced("entity "), 3u);
    EXPECT_LT(at("entities"), at("entity 8"));
    EXPECT_LT(at("entity 8"), at("entity 4"));
    EXPECT_LT(at("entity 4"), at("lightweights and enemies"));
    EXPECT_LT(at("fragments"), at("player"));
    EXPECT_LT(at("player"), at("entity 6"));
    EXPECT_LT(at("entity 6"), at("opaque models"));

    // A list shorter than its counts draws nothing and reads nothing outside it.
    scene->baseCount[11] = 100;
    sSteps.clear();
    zSceneRender();
    EXPECT_EQ(countTraced("entity "), 0u);
}

TEST_F(sceneRender, RunningProjectilesGoToTheBucketsWithTheirScaleAlphaAndFade) {
    // Every matrix row is 2 units long and every model scale is 7, so a test value that stays 2 or
    // 7 shows a field the render left alone.
    xMat4x3 mats[6] = {};
    xModelInstance models[6] = {};
    for (int i = 0; i < 6; i++) {
        mats[i].right = {2.0f, 0.0f, 0.0f};
        mats[i].up = {0.0f, 2.0f, 0.0f};
        mats[i].at = {0.0f, 0.0f, 2.0f};
        models[i].Mat = &mats[i];
        models[i].Scale = {7.0f, 7.0f, 7.0f};
    }
    // flags, end burst id, life
    const struct {
        uint32_t flags, child;
        float life;
    } rows[6] = {
        {0x800, 0, 5.0f},  // hidden: untouched
        {0, 0, 0.5f},      // last second: alpha fade
        {0x2000, 0, 0.5f}, // last second: shrinks
        {0x1000, 0, 5.0f}, // keeps its own scale
        {0, 7, 0.5f},      // an end burst follows: no fade
        {0x2000, 0, 5.0f}, // not yet in its last second
    };
    zFrag frags[6];
    // Starts with no live projectiles, so only the six linked below are rendered.
    zShrapnel_SceneInit(nullptr);
    for (int i = 5; i >= 0; i--) {
        // Each projectile is reset before its fields are set, and is then linked so the next
        // zSceneRender finds it.
        frags[i].proj = zFragProjectile{};
        frags[i].proj.model = &models[i];
        frags[i].proj.flags = rows[i].flags;
        frags[i].proj.childID = rows[i].child;
        frags[i].proj.scale = 0.5f;
        frags[i].proj.fade = 0.25f;
        frags[i].life = rows[i].life;
        zShrapnel_LinkProjectile(&frags[i]);
    }
    zSceneRender();

    EXPECT_EQ(models[0].Scale.x, 7.0f);
    EXPECT_EQ(models[0].Alpha, 0.0f);
    // Row 1 takes the projectile's scale of 0.5 in place of 7, and its matrix keeps its length of
    // 2.
    EXPECT_EQ(models[1].Scale.y, 0.5f);
    EXPECT_EQ(models[1].Alpha, 0.25f);
    EXPECT_EQ(mats[1].right.x, 2.0f);
    EXPECT_EQ(models[3].Scale.z, 7.0f);
    EXPECT_EQ(models[3].Alpha, 0.25f);
    // Shrinking: every row becomes scale x life long.
    EXPECT_NEAR(mats[2].right.x, 0.25f, 1e-6f);
    EXPECT_NEAR(mats[2].up.y, 0.25f, 1e-6f);
    EXPECT_NEAR(mats[2].at.z, 0.25f, 1e-6f);
    EXPECT_EQ(mats[4].right.x, 2.0f);
    EXPECT_EQ(mats[5].right.x, 2.0f);
    // The fragments live in this function's stack arrays, so the shrapnel state is reset before
    // they go out of scope.
    zShrapnel_SceneInit(nullptr);
}

TEST_F(sceneRender, ParticleTanksDrawWithTheirPresetOnce) {
    RpAtomic* atoms[4];
    for (RpAtomic*& a : atoms) {
        // Four PTank atomics with room for 8 particles each. The fourth list entry uses none of
        // them, and the atomics are destroyed at the end.
        a = RpPTankAtomicCreate(8, 0x10000081, 0);
        ASSERT_NE(a, nullptr);
    }
    // The fourth field is the particle count, so entry 1, with 0, is the empty one.
    zParPTank list[4] = {
        {0, nullptr, atoms[0], 10, 16},
        {0, nullptr, atoms[1], 0, 16}, // empty
        {ZPARPTANK_RENDER_PAUSED, nullptr, atoms[2], 5, 16},
        {0, nullptr, nullptr, 5, 16}, // no atomic
    };
    gParPTank = list;
    gNumParPTank = 4;
    // The probe runs at each tank draw and records the render state current at that moment. The
    // checks below then require SDRS_PTank for every draw.
    hostRpPTankSetDrawProbe(
        []() -> RwUInt32 { return static_cast<RwUInt32>(zRenderStateCurrent()); });
    // Collects the drawn atomics in order. The loop is bounded by both the draw count and
    // HOST_PTANK_DRAW_LOG, so it never reads past the log's fixed size.
    const auto drawn = [] {
        std::vector<const RpAtomic*> v;
        for (int i = 0; i < hostRpPTankDrawCount() && i < HOST_PTANK_DRAW_LOG; i++)
            v.push_back(hostRpPTankDrawLog()[i].atomic);
        return v;
    };

    hostRpPTankClearDrawLog();
    zSceneRender();
    // The empty tank and the one without an atomic are skipped, while the tank that draws when
    // paused also draws in play.
    EXPECT_EQ(drawn(), (std::vector<const RpAtomic*>{atoms[0], atoms[2]}));
    for (int i = 0; i < hostRpPTankDrawCount(); i++)
        EXPECT_EQ(hostRpPTankDrawLog()[i].probe, static_cast<RwUInt32>(SDRS_PTank));
    // The prefix "particle tanks" does not match "particle tank pool", so this counts only the
    // tank step, which runs once here.
    EXPECT_EQ(countTraced("particle tanks"), 1u);

    // In the pause menu the tanks are drawn again after the menus; only those that draw while
    // paused, in both places.
    hostRpPTankClearDrawLog();
    sSteps.clear();
    gGameMode = eGameMode_Pause;
    zSceneRender();
    // Only atoms[2] carries ZPARPTANK_RENDER_PAUSED, so it is the only tank drawn, once in the
    // scene and once after the menus.
    EXPECT_EQ(drawn(), (std::vector<const RpAtomic*>{atoms[2], atoms[2]}));
    hostRpPTankSetDrawProbe(nullptr);
    gParPTank = nullptr;
    gNumParPTank = 0;
    for (RpAtomic* a : atoms)
        RpPTankAtomicDestroy(a);
}

TEST_F(sceneRender, PostEffectStepsByModeAndState) {
    // Each row gives a mode and state, and whether the HUD, menu effects, the memory card message
    // and the blackout are expected.
    const struct {
        eGameMode mode;
        int state;
        bool hud, menus, memCard, blackout;
    } cases[] = {
        {eGameMode_Game, 1, true, false, false, false},
        {eGameMode_Stall, 1, false, false, false, false},
        {eGameMode_Pause, 0, true, true, false, false},
        {eGameMode_Save, 0, true, true, false, false},
        {eGameMode_Options, 0, true, true, false, false},
        {eGameMode_Title, 0, false, true, false, false},
        {eGameMode_Intro, 0, false, true, true, false},
        {eGameMode_Intro, 1, false, true, true, false},
        {eGameMode_Intro, 3, false, true, false, true},
    };
    for (const auto& c : cases) {
        // Tags any failure with the row's mode and state, since one loop checks all the rows.
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " state " << c.state);
        sSteps.clear();
        gGameMode = c.mode;
        gGameState = c.state;
        zSceneRender();
        EXPECT_EQ(traced("HUD"), c.hud);
        EXPECT_EQ(traced("menu effects"), c.menus);
        // When the message shows at all it must be traced exactly twice.
        EXPECT_EQ(countTraced("memory card message"), c.memCard ? 2u : 0u);
        EXPECT_EQ(traced("blackout"), c.blackout);
    }
}

// ---- Model pipe tables ----

namespace {

using namespace packtest;

// Asset type tags for models and pipe tables. recordPipe, the table types and the pack loader all
// use them.
const uint32_t MODL = xFourCC('M', 'O', 'D', 'L');
const uint32_t PIPT = xFourCC('P', 'I', 'P', 'T');

// One PipeForAllSceneModels callback: the model asset id, and the pipe flags and mask it was
// given.
struct pipeCall {
    uint32_t model;
    uint32_t flags;
    uint32_t mask;
};
std::vector<pipeCall> sCalls;

// Callback for PipeForAllSceneModels. It finds the model by scanning every MODL asset for the one
// whose loaded memory is this atomic, leaving the id 0 if none matches.
uint32_t recordPipe(RpAtomic* atomic, const xModelPipe& pipe, uint32_t mask) {
    // The model asset whose atomic it is.
    uint32_t id = 0;
    for (int32_t i = 0; i < xSTAssetCountByType(MODL); i++) {
        PKRAssetTOCInfo info{};
        if (xSTGetAssetInfoByType(MODL, i, &info) && info.mempos == atomic)
            id = info.aid;
    }
    sCalls.push_back({id, pipe.Flags, mask});
    return 0;
}

// Writes the most significant byte first, so 0x01020304 becomes 01 02 03 04.
void putBE(std::vector<uint8_t>& v, uint32_t x) {
    for (int s = 24; s >= 0; s -= 8)
        v.push_back(static_cast<uint8_t>(x >> s));
}

// A model asset holding a white unit box clump under the given name, so its id is the hash of that
// name.
vjpAsset model(const std::string& name) {
    return asset(name, MODL, mdlWriteClump(mdlBox({0, 0, 0}, {1, 1, 1}, {255, 255, 255, 255})));
}

struct pipeEntry {
    uint32_t id, mask, flags;
};

// Layout: a big-endian entry count, then 16 bytes per entry (id, mask, flags and a zero word). Two
// entries make 4 + 32 = 36 bytes.
std::vector<uint8_t> pipeTable(const std::vector<pipeEntry>& entries) {
    std::vector<uint8_t> v;
    putBE(v, static_cast<uint32_t>(entries.size()));
    for (const pipeEntry& e : entries) {
        putBE(v, e.id);
        putBE(v, e.mask);
        putBE(v, e.flags);
        putBE(v, 0);
    }
    return v;
}

// Asset types registered by xSTStartup. Models load and unload through the model handlers, while
// PIPT has no handlers and is only reached by type and index.
const PKRAssetType sTypes[] = {
    [] {
        PKRAssetType t{};
        t.typetag = MODL;
        t.readXForm = Model_Read;
        t.unload = Model_Unload;
        return t;
    }(),
    [] {
        PKRAssetType t{};
        t.typetag = PIPT;
        return t;
    }(),
    PKRAssetType{},
};

class pipeTables : public ::testing::Test {
  protected:
    std::string dir;

    void SetUp() override {
        // Each test gets its own disc directory named after the test, so packs written by
        // different tests stay apart.
        dir = useDisc(std::string("pipt_") +
                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        ASSERT_EQ(xSTStartup(sTypes), 1);
        // Starts with no pipe tables and no recorded calls, even if an earlier test failed before
        // its teardown.
        zSceneClearPipeTables();
        sCalls.clear();
    }
    void TearDown() override {
        // Tables are cleared before the PIPE scene is unloaded. The unload must report 0.
        zSceneClearPipeTables();
        EXPECT_EQ(packtest::unloadScene(xFourCC('P', 'I', 'P', 'E')), 0);
        releaseDisc();
    }

    // Loads one pack with the models and the tables, and registers the tables.
    void load(const std::vector<std::string>& models,
              const std::vector<std::vector<pipeEntry>>& tables) {
        // All assets go into one default layer, models first and then tables. Table i is therefore
        // the i-th PIPT asset, which the lookup below relies on.
        vjpPack p;
        p.clientVersion = 0xA000F;
        vjpLayer l;
        l.type = VJP_LAYER_DEFAULT;
        for (const std::string& m : models) {
            l.assets.push_back(p.assets.size());
            p.assets.push_back(model(m));
        }
        for (size_t i = 0; i < tables.size(); i++) {
            l.assets.push_back(p.assets.size());
            p.assets.push_back(asset("table" + std::to_string(i), PIPT, pipeTable(tables[i])));
        }
        p.layers.push_back(l);
        put(dir, "PIPE.VJP", build(p));
        ASSERT_TRUE(packtest::loadScene(xFourCC('P', 'I', 'P', 'E')));
        for (size_t i = 0; i < tables.size(); i++) {
            uint32_t size = 0;
            void* data = xSTFindAssetByType(PIPT, static_cast<int>(i), &size);
            // Stops the test when a table is refused, since every later check assumes all of them
            // registered.
            ASSERT_TRUE(zSceneRegisterPipeTable(data, size));
        }
    }
};

} // namespace

TEST_F(pipeTables, EntriesMatchByIdOrByNameWithoutExtension) {
    // "rock" has no extension, so its asset id is the same hash its table entries use.
    const uint32_t wall = xStrHash("wall.dff"), rock = xStrHash("rock");
    load({"wall.dff", "rock", "tree.dff"},
         {{{xStrHash("wall"), 0x1, 0x3}, {rock, 0x0, 0x1}}, {{rock, 0xFF, 0x5}}});
    // One call per model, in the order they sit in the pack: wall, rock, tree.
    PipeForAllSceneModels(recordPipe);
    ASSERT_EQ(sCalls.size(), 3u);
    // "wall" hashed and continued with ".dff" names "wall.dff".
    EXPECT_EQ(sCalls[0].model, wall);
    EXPECT_EQ(sCalls[0].flags, 0x3u);
    EXPECT_EQ(sCalls[0].mask, 0x1u);
    // An entry whose mask takes nothing is passed over; the next table's entry gets the
    // model's one sub-object.
    EXPECT_EQ(sCalls[1].model, rock);
    EXPECT_EQ(sCalls[1].flags, 0x5u);
    EXPECT_EQ(sCalls[1].mask, 0x1u);
    // A model no entry names gets the all-zero settings.
    EXPECT_EQ(sCalls[2].model, xStrHash("tree.dff"));
    EXPECT_EQ(sCalls[2].flags, 0u);
    EXPECT_EQ(sCalls[2].mask, 0x1u);
}

TEST_F(pipeTables, LookupListCountsThenFills) {
    load({"a.dff", "b.dff"}, {{{xStrHash("a.dff"), 0x1, 0x12345604}}});
    // First pass: PipeCountStuffCB only counts, one per model, giving 2 here.
    PipeForAllSceneModels(PipeCountStuffCB);
    ASSERT_EQ(xModelLookupCount, 2);
    // The caller supplies room for the counted entries and resets the count before the fill pass,
    // which brings it back to 2.
    std::vector<xModelPipeLookup> list(2);
    xModelLookupList = list.data();
    xModelLookupCount = 0;
    PipeForAllSceneModels(PipeAddStuffCB);
    EXPECT_EQ(xModelLookupCount, 2);
    // a.dff takes its table's flags, while b.dff, named by no entry, gets 0.
    EXPECT_EQ(list[0].PipeFlags, 0x12345604u);
    EXPECT_EQ(list[1].PipeFlags, 0u);
    EXPECT_NE(list[0].model, list[1].model);
    // Without bones a layer-4 entry keeps its layer.
    sCalls.clear();
    PipeForAllSceneModels(recordPipe);
    EXPECT_EQ(sCalls[0].flags, 0x12345604u);
}

TEST(pipeTableRegistration, RefusesTablesThatDoNotHoldTheirEntries) {
    zSceneClearPipeTables();
    // Two entries make a 36-byte table, so 35 bytes, 3 bytes (less than the count word) and a null
    // pointer are all refused below.
    std::vector<uint8_t> table = pipeTable({{1, 1, 0}, {2, 1, 0}});
    EXPECT_FALSE(zSceneRegisterPipeTable(table.data(), static_cast<uint32_t>(table.size() - 1)));
    EXPECT_FALSE(zSceneRegisterPipeTable(table.data(), 3));
    EXPECT_FALSE(zSceneRegisterPipeTable(nullptr, 0));
    // The count is big-endian, so this byte makes it 0x80000002 entries, far more than 36 bytes
    // can hold.
    table[0] = 0x80; // a count no file could hold
    EXPECT_FALSE(zSceneRegisterPipeTable(table.data(), static_cast<uint32_t>(table.size())));
    EXPECT_EQ(xModelPipeNumTables, 0);

    table[0] = 0;
    // Sixteen copies of the same valid table are accepted, and the seventeenth is refused. The
    // last table slot records both entries.
    for (int i = 0; i < 16; i++)
        EXPECT_TRUE(zSceneRegisterPipeTable(table.data(), static_cast<uint32_t>(table.size())));
    EXPECT_FALSE(zSceneRegisterPipeTable(table.data(), static_cast<uint32_t>(table.size())));
    EXPECT_EQ(xModelPipeNumTables, 16);
    EXPECT_EQ(xModelPipeCount[15], 2);
    zSceneClearPipeTables();
}

// ---- The demo scene on the console ----

namespace {

// Counted by countFrameSteps across the three demo frames.
size_t sCameraRestarts = 0;
size_t sPreFXEnds = 0;

// Trace hook for the demo run. It counts camera restarts and ends of the pre-effect pass, one of
// each per frame.
void countFrameSteps(const char* step) {
    const std::string s = step;
    if (s == "camera restart")
        sCameraRestarts++;
    if (s == "alpha models end")
        sPreFXEnds++;
}

// Every pixel of the camera's picture has this colour.
bool pictureIs(RwCamera* camera, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    // Returns false when the raster cannot be locked.
    RwRaster* raster = RwCameraGetRaster(camera);
    const uint8_t* p = RwRasterLock(raster, 0, rwRASTERLOCKREAD);
    bool same = p != nullptr;
    for (int y = 0; same && y < RwRasterGetHeight(raster); y++)
        for (int x = 0; same && x < RwRasterGetWidth(raster); x++) {
            // Rows start stride bytes apart and each pixel takes 4 bytes, compared against r, g, b
            // and a in that order.
            const uint8_t* px = p + y * RwRasterGetStride(raster) + 4 * x;
            same = px[0] == r && px[1] == g && px[2] == b && px[3] == a;
        }
    RwRasterUnlock(raster);
    return same;
}

} // namespace

TEST(sceneRenderDemo, TheDemoSceneIsDrawnThroughThePassesIntoAClearedPicture) {
    sCameraRestarts = sPreFXEnds = 0;
    const hostRunResult r =
        qv27test::runConsole({"-frames=200", "-data=" QV27_DEMO_DIR}, [](int, char**) {
            // A 32 x 24 frame buffer, so pictureIs checks only 768 pixels.
            FB_XRES = 32;
            FB_YRES = 24;
            iSystemInitHooks hooks{};
            hooks.memInit = xMemInit;
            iSystemSetInitHooks(hooks);
            iSystemInit(4);
            ASSERT_EQ(iRenderWareInit2(), 0);
            DVDInit();
            globals.sceneCur = nullptr;
            xSTSetLocalizationCode("US");
            zAssetStartup();
            xMemPushBase();
            // The game empties the sky's list before each scene sets up; an earlier test's
            // scene may have left its entities there.
            xSkyDome_Setup();
            // Loads the demo scene. A null sceneCur afterwards means it did not load, so the test
            // stops.
            zSceneInit(xFourCC('D', 'M', '0', '1'), 0);
            ASSERT_NE(globals.sceneCur, nullptr);
            zCamSceneEnter(*globals.sceneCur, g_I3);
            RwCamera* camera = globals.camera.render_camera;
            ASSERT_NE(camera, nullptr);

            // Paint the picture, as a previous frame would have.
            const RwRGBA red = {255, 0, 0, 255};
            // Fills the picture with opaque red so the check after the frames can tell whether the
            // render cleared it.
            RwCameraClear(camera, &red, rwCAMERACLEARIMAGE);
            ASSERT_TRUE(pictureIs(camera, 255, 0, 0, 255));

            gGameMode = eGameMode_Game;
            gGameState = eGameState_Play;
            xTraceSet(countFrameSteps);
            // Each frame runs the order the game uses: update, begin camera render, scene render,
            // end camera render, show.
            for (int frame = 0; frame < 3; frame++) {
                zSceneUpdate(1.0f / 60.0f);
                zCamBeginRender();
                zSceneRender();
                zCamEndRender();
                iCameraShowRaster(camera);
            }
            xTraceSet(nullptr);
            // Three frames give three ends of the pre-effect pass and three camera restarts.
            EXPECT_EQ(sPreFXEnds, 3u);
            EXPECT_EQ(sCameraRestarts, 3u);
            // Nothing in the scene draws yet: each frame leaves the cleared picture.
            EXPECT_TRUE(pictureIs(camera, 0, 0, 0, 255));

            // Leaving the scene must release the render camera before the scene and the assets are
            // shut down.
            zCamSceneExit();
            EXPECT_EQ(globals.camera.render_camera, nullptr);
            zSceneExit(0);
            zAssetShutdown();
            gGameMode = eGameMode_None;
            gGameState = 0;
            // Ends the console run. The outer test expects the run to stop with
            // HOST_STOP_POWER_OFF.
            hostPowerOff();
        });
    EXPECT_EQ(r.kind, HOST_STOP_POWER_OFF) << r.reason;
    // The player the run made lay in the console's memory, gone with the power.
    zPlayerForget();
    // Restores the frame size the other tests expect.
    FB_XRES = 640;
    FB_YRES = 480;
}
