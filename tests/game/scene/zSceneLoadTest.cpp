#include "core/entity/xEnt.h"
#include "core/env/xEnv.h"
#include "core/env/xJSP.h"
#include "core/group/xGroup.h"
#include "game/env/zEnv.h"
#include "game/fx/zParCmd.h"
#include "host/gfx/hostRpClump.h"
#include "host/gfx/hostRpWorld.h"
#include "platform/camera/iCamera.h"
#include "platform/env/iEnv.h"
#include "tools/lib/mdlWriter.h"
#include "zSceneLoadTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace zscenetest;

namespace {

uint32_t id(const char* name) {
    return xStrHash(name);
}

// Whether `want` appears in `seen` in this order (other steps may come between).
::testing::AssertionResult inOrder(const std::vector<std::string>& seen,
                                   const std::vector<std::string>& want) {
    size_t at = 0;
    for (const std::string& w : want) {
        auto it = std::find(seen.begin() + static_cast<std::ptrdiff_t>(at), seen.end(), w);
        if (it == seen.end())
            return ::testing::AssertionFailure() << "missing or out of order: " << w;
        at = static_cast<size_t>(it - seen.begin()) + 1;
    }
    return ::testing::AssertionSuccess();
}

bool contains(const std::vector<std::string>& seen, const std::string& step) {
    return std::find(seen.begin(), seen.end(), step) != seen.end();
}

// A pack holding one raw asset named after its file, so a lookup tells whether it loaded.
vjpPack marker(const std::string& name, uint32_t version = 0xA000F) {
    return packOf({asset(name, code("RAW "), rec().u32(id(name.c_str())).zero(12))}, version);
}

bool loaded(const std::string& name) {
    return xSTFindAsset(id(name.c_str()), nullptr) != nullptr;
}

// The scene settings record: list A and list B as (count, offset) from the data start,
// then HDR glow and darkening, song id and flags; `tail` follows the 52 bytes of data.
rec settings(uint32_t countA, uint32_t offsetA, uint32_t countB, uint32_t offsetB, uint8_t glow,
             uint8_t darken, uint32_t song, uint32_t flags) {
    rec r;
    r.base("SETTINGS", 0).u32(ZSCENE_SETTINGS_TYPE).u16(1).u16(0);
    r.u32(countA).u32(offsetA).u32(countB).u32(offsetB);
    r.u8(1).u8(2).u8(glow).u8(darken).u32(song).u32(flags).u32(0).f32(0).zero(16);
    return r;
}

class zSceneLoadTest : public sceneLoadTest {};

} // namespace

TEST_F(zSceneLoadTest, StepsRunInTheOrderOfTheLoad) {
    scenePack("SO01", {asset("TIMER", code("TIMR"), rec().base("TIMER", 14).f32(1).f32(0))});
    write("SO/SO01_US.VJP", marker("LOCALISED"));
    zSceneInit(code("SO01"), 0);

    // The load's steps, in the load's order.
    EXPECT_TRUE(inOrder(steps(), {
                                     "font model cache",
                                     "player configuration",
                                     "new player",
                                     "player packs",
                                     "load pack MNUI mode 1",
                                     "fog",
                                     "scene-start level",
                                     "scene enter",
                                     "scene preload",
                                     "load pack SO01 mode 2",
                                     "scene-pack level",
                                     "scene record",
                                     "load pack SO01 mode 1",
                                     "load pack SO01 mode 3",
                                     "settings",
                                     "sound",
                                     "rumble",
                                     "HUD and text",
                                     "switch scene",
                                     "model pipes",
                                     "render and effects enter",
                                     "widgets, decals and goo",
                                     "base types",
                                     "collision, text and counters",
                                     "count objects",
                                     "prepare enemies",
                                     "object table",
                                     "entities enter",
                                     "create objects",
                                     "create enemies",
                                     "update list",
                                     "lights and effects",
                                     "particle clip volumes",
                                     "shrapnel, shadows and camera",
                                     "quick culling and grid",
                                     "transient box",
                                     "fire and smoke",
                                     "light kits",
                                     "glow background",
                                     "climate",
                                     "destructibles",
                                     "render pacing",
                                     "ready",
                                 }));
    EXPECT_EQ(scene().ready, 1);
}

TEST_F(zSceneLoadTest, EnteringASceneClearsTheFogAnEarlierOneLeft) {
    iFogParams fog{};
    fog.type = 1;
    fog.start = 10.0f;
    fog.stop = 60.0f;
    iCameraSetFogParams(&fog, 0.0f);
    ASSERT_EQ(gCameraFog.fog.type, 1u);
    zSceneInit(code("LV01"), 0);
    EXPECT_EQ(gCameraFog.fog.type, 0u);
    EXPECT_EQ(gCameraFog.fogBlendStart, 0u);
}

TEST_F(zSceneLoadTest, PushesThreeLevelsAndTheExitPopsThem) {
    const int before = xMemGetBase();
    zSceneInit(code("LV01"), 0);
    EXPECT_EQ(xMemGetBase(), before + 3);
    EXPECT_EQ(gSceneLevels.playerPacks, before);
    EXPECT_EQ(gSceneLevels.sceneStart, before + 1);
    EXPECT_EQ(gSceneLevels.scenePacks, before + 2);
    zSceneExit(0);
    EXPECT_EQ(xMemGetBase(), before);
    EXPECT_EQ(gSceneLevels.playerPacks, -1);
    EXPECT_EQ(gSceneLevels.sceneStart, -1);
    EXPECT_EQ(gSceneLevels.scenePacks, -1);
    EXPECT_EQ(globals.sceneCur, nullptr);

    // A reload keeps the scene-start level, and with it the player packs below it.
    zSceneInit(code("LV01"), 0);
    // The player object lies below the scene's levels and survives the scene.
    xEnt* player = globals.player.ent;
    ASSERT_NE(player, nullptr);
    zSceneExit(1);
    EXPECT_EQ(xMemGetBase(), before + 2);
    steps().clear();
    zSceneInit(code("LV01"), 1);
    EXPECT_EQ(xMemGetBase(), before + 3);
    EXPECT_FALSE(contains(steps(), "scene-start level"));
    EXPECT_FALSE(contains(steps(), "load pack LV01 mode 2"));
    // Same player configuration, packs still loaded: no new player, no new player packs.
    EXPECT_FALSE(contains(steps(), "player packs"));
    EXPECT_EQ(globals.player.ent, player);
}

// The scene exit unloads the player packs, so the next scene loads them again; the player
// object below the scene's levels is kept while the configuration stays, and nothing is
// left behind in that level.
TEST_F(zSceneLoadTest, ThePlayerIsMadeAgainOnlyWhenTheConfigurationChanges) {
    zSceneInit(code("PP01"), 0);
    xEnt* player = globals.player.ent;
    ASSERT_NE(player, nullptr);
    zSceneExit(0);
    const xMemHeap* heap = xMemGetHeap(gActiveHeap);
    const uintptr_t top = heap->levels[heap->current].top;
    for (const char* scene : {"PP02", "PP01", "PP03"}) {
        steps().clear();
        zSceneInit(code(scene), 0);
        EXPECT_EQ(globals.player.ent, player) << scene;
        EXPECT_FALSE(contains(steps(), "new player")) << scene;
        EXPECT_TRUE(contains(steps(), "player packs")) << scene;
        zSceneExit(0);
        EXPECT_EQ(heap->levels[heap->current].top, top) << scene;
    }
    // Another configuration was loaded last: the player is made anew.
    globals.playerTag = code("PLS2");
    steps().clear();
    zSceneInit(code("PP01"), 0);
    EXPECT_TRUE(contains(steps(), "new player"));
    EXPECT_NE(globals.player.ent, player);
}

// The load tells whether the scene's own pack loaded; without it the scene is still built,
// empty, so that the exit can leave it.
TEST_F(zSceneLoadTest, TheLoadSaysWhetherTheScenesOwnPackLoaded) {
    write("OK/OK01.VJP", marker("SCENE"));
    packtest::put(dir, "EM/EM01.VJP", {});
    write("PR/PR01.HOP", marker("PRELOAD ONLY"));
    const struct {
        const char* scene;
        bool loaded;
    } cases[] = {{"OK01", true}, {"ok01", true}, {"MI01", false}, {"EM01", false}, {"PR01", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(zSceneInit(code(c.scene), 0), c.loaded) << c.scene;
        ASSERT_NE(globals.sceneCur, nullptr) << c.scene;
        EXPECT_EQ(scene().ready, 1) << c.scene;
        zSceneExit(0);
    }
}

TEST_F(zSceneLoadTest, PlayerPacksAreLoadedAgainOnlyAfterTheyWereUnloaded) {
    zSceneInit(code("PP01"), 0);
    zSceneExit(0);
    steps().clear();
    zSceneInit(code("PP01"), 0);
    EXPECT_TRUE(contains(steps(), "player packs"));
}

TEST_F(zSceneLoadTest, LoadsEveryPackOfTheSceneUpperCased) {
    write("LC/LC01.HOP", marker("PRELOAD"));
    write("LC/LC01.VJP", marker("SCENE"));
    write("LC/LC01_US.VJP", marker("LOCALISED"));
    write("MNUI.VJP", marker("IN GAME MENU"));
    zSceneInit(code("lc01"), 0);

    EXPECT_EQ(scene().sceneID, code("LC01"));
    EXPECT_EQ(gTransitionSceneID, code("lc01"));
    for (const char* name : {"PRELOAD", "SCENE", "LOCALISED", "IN GAME MENU"})
        EXPECT_TRUE(loaded(name)) << name;

    // The front-end scene leaves the in-game menu pack alone.
    zSceneExit(0);
    EXPECT_FALSE(loaded("IN GAME MENU"));
    SCENE_ID_MNU_START = code("LC01");
    zSceneInit(code("LC01"), 0);
    EXPECT_TRUE(loaded("SCENE"));
    EXPECT_FALSE(loaded("IN GAME MENU"));
}

TEST_F(zSceneLoadTest, LoadPackFileOpensTheCompanionOnlyWhereAllowed) {
    write("PLAT.VJP", marker("PLAT"));
    write("PLAT_US.VJP", marker("PLAT LOCAL"));
    write("BOOT.VJP", marker("BOOT"));
    write("BOOT_US.VJP", marker("BOOT LOCAL"));
    write("FONT.VJP", marker("FONT"));
    write("FONT_US.VJP", marker("FONT LOCAL", 0xA000E));
    write("DATA/OTHER.VJP", marker("OTHER"));
    write("DATA/OTHER_US.VJP", marker("OTHER LOCAL"));

    EXPECT_EQ(zSceneLoadPackFile("PLAT", 1, true, nullptr), 1u);
    EXPECT_TRUE(loaded("PLAT"));
    EXPECT_FALSE(loaded("PLAT LOCAL"));
    EXPECT_EQ(zSceneLoadPackFile("BOOT", 1, false, nullptr), 1u);
    EXPECT_TRUE(loaded("BOOT"));
    EXPECT_TRUE(loaded("BOOT LOCAL"));
    // A companion older than 0xA000F is opened but not loaded here.
    EXPECT_EQ(zSceneLoadPackFile("FONT", 1, false, nullptr), 1u);
    EXPECT_TRUE(loaded("FONT"));
    EXPECT_FALSE(loaded("FONT LOCAL"));
    // A file name replaces the pack's own name, and names its companion.
    EXPECT_EQ(zSceneLoadPackFile("OTHR", 1, false, "DATA/OTHER.VJP"), 1u);
    EXPECT_TRUE(loaded("OTHER"));
    EXPECT_TRUE(loaded("OTHER LOCAL"));
    // A pack that is not there.
    EXPECT_EQ(zSceneLoadPackFile("MNUC", 1, false, nullptr), 0u);

    for (const char* p : {"PLAT", "BOOT", "FONT", "OTHR"})
        xSTUnLoadSceneMany(code(p), 7);
}

TEST_F(zSceneLoadTest, AMissingSettingsAssetGivesTheDefaults) {
    zSceneInit(code("DF01"), 0);
    const zSceneSettings* s = scene().settings;
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->asset, nullptr);
    EXPECT_EQ(s->listACount, 0u);
    EXPECT_EQ(s->listBCount, 0u);
    EXPECT_EQ(s->asset->unread16, 20);
    EXPECT_EQ(s->asset->unread17, 5);
    EXPECT_EQ(s->asset->hdrGlow, 10);
    EXPECT_EQ(s->asset->hdrDarken, 80);
    EXPECT_EQ(uint32_t(s->asset->songID), 0u);
    EXPECT_EQ(uint32_t(s->asset->flags), 0u);
    EXPECT_FLOAT_EQ(float(s->asset->unread32), 4.0f);
}

TEST_F(zSceneLoadTest, SettingsListsAreCheckedAndResolvedBesideTheAsset) {
    // List A: three ids at data offset 52 (right after the record), of which two name loaded
    // animations. List B claims 0x40000001 entries, which would wrap a 32-bit size.
    rec r = settings(3, 52, 0x40000001, 52, 30, 60, 0x1234, 1);
    r.u32(id("ANIM ONE")).u32(id("NO SUCH ANIM")).u32(id("ANIM TWO"));
    const std::vector<uint8_t> bytes = r.b;
    scenePack("SE01", {
                          asset("SETTINGS", DYNA, r),
                          asset("ANIM ONE", code("ANIM"), rec().zero(16)),
                          asset("ANIM TWO", code("ANIM"), rec().zero(16)),
                      });
    zSceneInit(code("SE01"), 0);

    const zSceneSettings* s = scene().settings;
    ASSERT_NE(s, nullptr);
    uint32_t size = 0;
    const void* stored = xSTFindAsset(id("SETTINGS"), &size);
    EXPECT_EQ(s->asset, stored);
    EXPECT_EQ(s->listACount, 2u);
    EXPECT_NE(s->listA, nullptr);
    EXPECT_EQ(s->listBCount, 0u);
    EXPECT_EQ(s->asset->hdrGlow, 30);
    EXPECT_EQ(uint32_t(s->asset->songID), 0x1234u);
    // The record is file data: resolving its lists wrote nothing into it.
    ASSERT_EQ(size, bytes.size());
    EXPECT_EQ(std::memcmp(stored, bytes.data(), bytes.size()), 0);
}

TEST_F(zSceneLoadTest, SettingsListsOutsideTheAssetAreEmpty) {
    struct caseRow {
        uint32_t count, offset;
    };
    // Offsets count from the data start; the record holds 52 data bytes and 4 more follow.
    for (caseRow c : {caseRow{1, 56}, caseRow{2, 52}, caseRow{1, 0xFFFFFFFC}}) {
        rec r = settings(c.count, c.offset, 0, 0, 10, 80, 0, 0);
        r.u32(id("ANIM ONE"));
        scenePack("SB01",
                  {asset("SETTINGS", DYNA, r), asset("ANIM ONE", code("ANIM"), rec().zero(16))});
        zSceneInit(code("SB01"), 0);
        EXPECT_EQ(scene().settings->listACount, 0u) << c.count << " at " << c.offset;
        zSceneExit(0);
    }
    // In range: the one id resolves.
    rec r = settings(1, 52, 0, 0, 10, 80, 0, 0);
    r.u32(id("ANIM ONE"));
    scenePack("SB01",
              {asset("SETTINGS", DYNA, r), asset("ANIM ONE", code("ANIM"), rec().zero(16))});
    zSceneInit(code("SB01"), 0);
    EXPECT_EQ(scene().settings->listACount, 1u);
}

TEST_F(zSceneLoadTest, RenderPacingIsTwoForTheHeavyScenes) {
    for (const char* s : {"BB01", "GG02", "PT02", "SC02", "TT01", "TT02", "BB02", "DM01", "tt01"}) {
        zSceneInit(code(s), 0);
        const bool heavy = std::strcmp(s, "BB02") != 0 && std::strcmp(s, "DM01") != 0;
        EXPECT_EQ(globals.minRetraceCount, heavy ? 2u : 1u) << s;
        zSceneExit(0);
    }
}

TEST_F(zSceneLoadTest, ParticleClipVolumesStopAtTheFirstGap) {
    auto volume = [](const char* name) {
        rec r;
        r.base(name, 29).zero(92);
        return asset(name, code("VOLU"), r);
    };
    scenePack("PC01",
              {volume("PARTICLE_CLIP_1"), volume("PARTICLE_CLIP_2"), volume("PARTICLE_CLIP_4")});
    zSceneInit(code("PC01"), 0);
    ASSERT_EQ(sClipVolumeTotal, 2);
    EXPECT_EQ(reinterpret_cast<xBase*>(sClipVolume[0]), find("PARTICLE_CLIP_1"));
    EXPECT_EQ(reinterpret_cast<xBase*>(sClipVolume[1]), find("PARTICLE_CLIP_2"));
}

// The demo data's scene: every object of its pack loads.
TEST_F(zSceneLoadTest, TheDemoSceneLoads) {
    std::snprintf(hostEditOptions().dataDir, sizeof(hostOptions::dataDir), "%s", QV27_DEMO_DIR);
    DVDInit();
    zSceneInit(code("DM01"), 0);

    zScene& sc = scene();
    // The fire's two kelps, the cruise bubble's amplifier, and:
    EXPECT_EQ(sc.baseCount[11], 25); // three crates, three props, the goo pool, the figure,
                                     // the glass pane, the pause shade, the sky, the
                                     // bowling lane's two crates, the pickups' crate, the
                                     // bungee hook's carrier, the props' sign and the props'
                                     // breakable crate, the hazards' two posts and grate, the
                                     // cruise bubble's target, the entity corner's lamp (the
                                     // floor is level geometry)
    // Triggers: start, goal, the cutscene's, the ramp's, the goal camera's, the goal's
    // fly-through, the goal's fade, the ramp foot's shake, the sky's, the bowling spot's,
    // the entity corner's, the ramp foot's sign, the platforms' corner's lift's, the rain's
    // two (on at the ramp's foot, off at the goal), the goal banner's, the props' figure's, the
    // goal's fog, the talk's question and goal task's two, the ring course's start box, the
    // goal's save point, the hazards' trigger, the cruise bubble's gate and the waterfall's.
    // and the fire's, and the two boxes that play the short cutscenes south of the start.
    EXPECT_EQ(sc.baseCount[1], 18 + 2 + 1 + 1 + 1 + 1 + 1 + 1 + 2);
    // Counters: goals, cutscenes, the attacks' button and the shinies' pickups.
    EXPECT_EQ(sc.baseCount[22], 4);
    EXPECT_EQ(sc.baseCount[40], 3); // the intro's cutscene manager and the two short ones'
    // The intro timer, the portal's, the check point's, the boulders', the marker
    // camera's two, the goal camera's, the follow camera's start, the breakaway's return, the
    // goal banner's, the goal fly-through's wait for the black, the save screens' "Game saved."
    // timer and the goal task's talk timer.
    EXPECT_EQ(sc.baseCount[14], 13);
    EXPECT_EQ(sc.baseCount[7], 2); // the camera markers over the level and the goal
    // Dispatchers: the scene's, the pause stand-in's, the in-game menu pack's pause menu's and
    // its save screens', and the tutorial's.
    EXPECT_EQ(sc.baseCount[30], 5);
    EXPECT_EQ(sc.baseCount[31], 1); // conditional
    EXPECT_EQ(sc.baseCount[16], 1); // portal
    EXPECT_EQ(sc.baseCount[29], 2); // volumes: the start's and the rain's clip volume
    // Groups (two of them the bowling lane's crates', one the entity corner's lamp, one the
    // pause menu's elements, two the save screens' card and slot lists, one the lens flare's
    // elements).
    EXPECT_EQ(sc.baseCount[17], 12);
    EXPECT_EQ(sc.baseCount[36], 1); // the goal's fog
    EXPECT_EQ(sc.baseCount[3], 1);  // the player's start
    for (const char* name : {"CRATE 01", "CRATE 02", "CRATE 03", "TRIGGER START", "TRIGGER GOAL",
                             "COUNTER GOALS", "TIMER INTRO", "GROUP CRATES", "PLAYER"})
        EXPECT_NE(find(name), nullptr) << name;
    // Platforms: six movers, the moves' course's four, the entity corner's sliding
    // platform, hovering platform and checkpoint post, the platforms' corner's see-saw,
    // breakaway, lift and turnstile, and the lights' corner's post, lamp head and 9 x 3 disco
    // tiles.
    EXPECT_EQ(sc.baseCount[6], 16 + 3 + 27);
    EXPECT_EQ(sc.baseCount[37], 2);  // the lights' corner's red and cauldron lights
    EXPECT_EQ(sc.baseCount[56], 1);  // its disco floor
    EXPECT_EQ(sc.baseCount[120], 1); // its spotlight
    EXPECT_EQ(sc.baseCount[18], 2);  // the pendulums: the mover's and the platforms' corner's
    // The boulders: the generator's three, the attacks' one and the bowl's two balls.
    EXPECT_EQ(sc.baseCount[47], 6);
    EXPECT_EQ(sc.baseCount[24], 3); // the attacks' button, the pickups' plate, the props' button
    // Pickups: five shinies, the chest, the token, the health, the dropped shiny and the props'
    // crate's shiny; and the rewards manager's 100.
    EXPECT_EQ(sc.baseCount[4], 10 + 100);
    EXPECT_EQ(sc.baseCount[54], 1);  // their generator
    EXPECT_EQ(sc.baseCount[69], 1);  // the camera tweak over the ramp
    EXPECT_EQ(sc.baseCount[62], 1);  // the goal's fly-through
    EXPECT_EQ(sc.baseCount[110], 1); // the goal's screen fade
    // Text boxes: the sign's, the bungee's help and the goal banner's style; the
    // conversations' dialogue and prompt; and the HUD meters' style from the in-game menu pack.
    EXPECT_EQ(sc.baseCount[51], 3 + 2 + 1);
    EXPECT_EQ(sc.baseCount[52], 3); // talk boxes: the goal task's, the question's, the tutorial's
    EXPECT_EQ(sc.baseCount[53], 1); // the goal task
    EXPECT_EQ(sc.baseCount[61], 1); // the bungee hook
    EXPECT_EQ(sc.baseCount[28], 1); // the goal banner's plate
    EXPECT_EQ(sc.baseCount[71], 2); // the goal banner's text, the points' upgrade bound
    // The meters' widgets: models (health is a unit meter) and their counts.
    // token, chest, points bar, its marker, the upgrade icon, the car's nitro
    EXPECT_EQ(sc.baseCount[58], 6);
    EXPECT_EQ(sc.baseCount[59], 4); // the token, chest, points and nitro counts
    EXPECT_EQ(sc.baseCount[60], 1); // the health row
    // Triggers are entities too (the talk's two, the ring course's start box, the save point's);
    // the lights' corner; the hazards' trigger, posts, grate and generator; the cruise
    // bubble's gate and target; the waterfall's trigger; the upgraded bowl's ball; the entity
    // corner's hovering platform.
    // fire, amplifier; the two short cutscenes' boxes.
    EXPECT_EQ(sc.numEnts, 73 + 100 + 2 + 1 + 1 + 29 + 5 + 2 + 1 + 1 + 1 + 3 + 1 + 2);
    EXPECT_EQ(sc.baseCount[41], 1);  // the hazards' generator
    EXPECT_EQ(sc.baseCount[101], 1); // its lightning widget
    EXPECT_EQ(sc.baseCount[106], 1); // its vent type
    EXPECT_EQ(sc.baseCount[107], 1); // its vent
    EXPECT_EQ(sc.baseCount[114], 6); // the ring course's rings
    EXPECT_EQ(sc.baseCount[113], 1); // its ring control
    EXPECT_EQ(sc.baseCount[109], 1); // its race timer
    // Particle systems and their emitters: the fountain, the springboard's bubbles, rain, and
    // the hazards' vent's steam with its three state emitters.
    EXPECT_EQ(sc.baseCount[39], 4);
    EXPECT_EQ(sc.baseCount[38], 6);
    // Its settings asset is the one in use, and its wiring is in place.
    EXPECT_EQ(sc.settings->asset, xSTFindAsset(id("DM01 SETTINGS"), nullptr));
    const xBase* start = find("TRIGGER START");
    ASSERT_EQ(start->linkCount, 2);
    EXPECT_EQ(start->link[0].dstAssetID, id("TIMER INTRO"));
    EXPECT_EQ(start->link[1].dstAssetID, id("GROUP PROPS"));
    EXPECT_EQ(xGroupGetCount(reinterpret_cast<xGroup*>(find("GROUP CRATES"))), 2u);
}

// The demo scene's environment object loads its level geometry (one JSP of two clump pieces
// and a version-3 own-data piece), which makes the world the cameras and light kits go into.
TEST_F(zSceneLoadTest, TheDemoSceneHasItsEnvironmentAndWorld) {
    std::snprintf(hostEditOptions().dataDir, sizeof(hostOptions::dataDir), "%s", QV27_DEMO_DIR);
    DVDInit();
    zSceneInit(code("DM01"), 0);

    zScene& sc = scene();
    EXPECT_EQ(sc.baseCount[5], 1);
    ASSERT_NE(sc.envObject, nullptr);
    EXPECT_EQ(reinterpret_cast<xBase*>(sc.envObject), find("DM01 ENVIRONMENT"));
    ASSERT_NE(sc.env, nullptr);
    ASSERT_NE(sc.env->geom, nullptr);
    EXPECT_NE(sc.env->geom->world, nullptr);
    EXPECT_EQ(gCurXEnv, sc.env);
    ASSERT_EQ(sc.env->geom->jsp_count, 1);
    EXPECT_EQ(sc.env->geom->jsp_aid[0], id("DM01 LEVEL"));
    const xJSPHeader* level = sc.env->geom->jsp_list[0];
    EXPECT_EQ(level, xSTFindAsset(id("DM01 LEVEL"), nullptr));
    EXPECT_EQ(level->version, 3u);
    // The lights' corner's floor, the floor, three walls, the wall-jump panel, the slick patch,
    // the speck that raises the box and the out-of-bounds pit's floor, then the ramp, its
    // platform and the water strip: twelve nodes in one clump.
    EXPECT_EQ(level->nodeCount, 12u);
    EXPECT_EQ(RpClumpGetNumAtomics(level->clump), 12);
    EXPECT_EQ(uint32_t(level->nodeInfo[0].material), 4u);  // the water, visited first
    EXPECT_EQ(uint32_t(level->nodeInfo[3].material), 7u);  // the pit's floor
    EXPECT_EQ(uint32_t(level->nodeInfo[4].material), 1u);  // the speck
    EXPECT_EQ(uint32_t(level->nodeInfo[5].material), 6u);  // the slick patch
    EXPECT_EQ(uint32_t(level->nodeInfo[6].material), 5u);  // the wall-jump panel
    EXPECT_EQ(uint32_t(level->nodeInfo[10].material), 1u); // the floor
    EXPECT_EQ(uint32_t(level->nodeInfo[11].material), 1u); // the lights' corner, visited last
    // The speck is out of collision and drawn with its alpha discarded.
    EXPECT_EQ(uint32_t(level->nodeInfo[4].flags) >> 14, 3u);
    // The level's materials stand as the world's; the water's is material 0, which the
    // surface mapper gives the water surface.
    ASSERT_EQ(iEnvGetNumMaterials(sc.env->geom), 12);
    RpAtomic* first = nullptr;
    RpClumpForAllAtomics(
        level->clump,
        [](RpAtomic* a, void* d) -> RpAtomic* {
            if (*static_cast<RpAtomic**>(d) == nullptr)
                *static_cast<RpAtomic**>(d) = a;
            return a;
        },
        &first);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(iEnvGetMaterial(sc.env->geom, 0), first->geometry->matList.materials[0]);
    // Its box: the floor's 40 x 40 and the pit beyond its south edge, from the pit floor's
    // underside to the speck 10 units up (over the bungee's throw).
    const RwBBox& box = sc.env->geom->jsp_bound[0];
    EXPECT_EQ(box.sup.x, 20.0f);
    EXPECT_EQ(box.sup.y, 10.0f);
    EXPECT_EQ(box.inf.y, -3.0f);
    EXPECT_EQ(box.inf.z, -28.0f);
    // Collision triangles carry their node's material; the water's are there but not solid.
    for (uint32_t t = 0; t < level->colltree->numTriangles; t++) {
        const auto& tri = level->colltree->triangles[t];
        ASSERT_LE(tri.material, 7);
        if (tri.material == 4 || tri.flags == 0x10 || tri.flags == 0x11) {
            ASSERT_EQ(tri.flags & 0x04, 0);
        }
    }
}

// The environment record lies in the scene's memory: once the scene has exited, nothing
// may still point at it (the next scene's level pieces look it up while they load).
TEST_F(zSceneLoadTest, LeavingTheDemoSceneForgetsItsEnvironment) {
    std::snprintf(hostEditOptions().dataDir, sizeof(hostOptions::dataDir), "%s", QV27_DEMO_DIR);
    DVDInit();
    zSceneInit(code("DM01"), 0);
    ASSERT_NE(gCurXEnv, nullptr);
    zSceneExit(0);
    EXPECT_EQ(gCurXEnv, nullptr);
    zSceneInit(code("DM01"), 0);
    ASSERT_NE(scene().env, nullptr);
    EXPECT_EQ(gCurXEnv, scene().env);
    EXPECT_NE(scene().env->geom->world, nullptr);
}

// The environment's world is made when the scene loads; leaving the scene frees it, whether the
// scene has a level geometry asset (which frees it on unload) or not, and however it is left.
// A world asset's own world (the environment makes its own and never takes it) goes with it.
TEST_F(zSceneLoadTest, LeavingASceneFreesItsEnvironmentsWorld) {
    scenePack("EN01", {asset("ENV", code("ENV "), rec().base("ENV", 5).zero(92 - 8))});
    rec world;
    world.b = mdlWriteWorld({-1, -1, -1}, {1, 1, 1});
    scenePack("WO01", {asset("ENV", code("ENV "), rec().base("ENV", 5).zero(92 - 8)),
                       asset("WORLD", code("BSP "), world)});
    struct row {
        const char* scene;
        int enterReload, exitReload;
    };
    const int32_t alive = hostRpWorldsAlive();
    for (const row& r : {row{"EN01", 0, 1}, row{"EN01", 1, 0}, row{"WO01", 0, 1}, row{"WO01", 1, 0},
                         row{"WO01", 0, 0}, row{"DM01", 0, 0}}) {
        if (std::strcmp(r.scene, "DM01") == 0) {
            std::snprintf(hostEditOptions().dataDir, sizeof(hostOptions::dataDir), "%s",
                          QV27_DEMO_DIR);
            DVDInit();
        }
        zSceneInit(code(r.scene), r.enterReload);
        ASSERT_NE(scene().env, nullptr) << r.scene;
        ASSERT_NE(scene().env->geom, nullptr) << r.scene;
        EXPECT_NE(scene().env->geom->world, nullptr) << r.scene;
        EXPECT_GT(hostRpWorldsAlive(), alive) << r.scene;
        zSceneExit(r.exitReload);
        EXPECT_EQ(hostRpWorldsAlive(), alive) << r.scene << " left with reload " << r.exitReload;
    }
}
