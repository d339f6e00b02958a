// Portals into the current scene and elsewhere, the level services and the scene exit.
#include "zSceneLoadTestUtil.h"

#include "core/entity/xEnt.h"
#include "core/debug/xTrace.h"
#include "core/event/xEvent.h"
#include "core/math/xMath3.h"
#include "core/model/xModel.h"
#include "core/save/xSerial.h"
#include "game/event/zEvent.h"
#include "game/player/zEntPlayer.h"
#include "game/zPortal.h"

#include <algorithm>
#include <cmath>

using namespace zscenetest;

namespace {

// Objects and markers are found by the hash of their name.
uint32_t id(const char* name) {
    return xStrHash(name);
}

// Record layout: a base of type 16, the tag, the marker's ID, the facing and the destination
// scene's code. The tests expect the tag in checkpointId after a teleport within the scene.
rec portal(const char* name, uint32_t tag, const char* marker, float facing, const char* scene) {
    rec r;
    r.base(name, 16).u32(tag).u32(id(marker)).f32(facing).u32(code(scene));
    return r;
}

// A "pointer" marker: place and facing in degrees.
rec pointer(const char* name, float x, float y, float z, float yaw) {
    rec r = dynamic(name, "pointer");
    r.f32(x).f32(y).f32(z).f32(yaw).zero(0);
    return r;
}

// Any other marker: its data begins with a place.
rec place(float x, float y, float z) {
    // Holds only a position.
    rec r;
    r.f32(x).f32(y).f32(z);
    return r;
}

constexpr uint32_t MRKR = xFourCC('M', 'R', 'K', 'R');
constexpr uint32_t PORT = xFourCC('P', 'O', 'R', 'T');

// Compares within 1e-4 on each axis, since the positions come from matrix arithmetic.
void expectVec(const xVec3& v, float x, float y, float z) {
    EXPECT_NEAR(v.x, x, 1e-4f);
    EXPECT_NEAR(v.y, y, 1e-4f);
    EXPECT_NEAR(v.z, z, 1e-4f);
}

class zSceneSwitchTest : public sceneLoadTest {
  protected:
    // A player entity of the test's own, with a frame and a model matrix.
    xEnt ent = {};
    xEntFrame frame = {};
    xModelInstance model = {};
    xMat4x3 modelMat = {};
    // The scene's own player, put back into globals by TearDown before the base fixture tears
    // down.
    xEnt* scenePlayer = nullptr;
    float startYaw = 0.5f;

    // Loads scene `scene` holding a portal per case and the markers, and puts the test's
    // player at (1, 2, 3) facing `startYaw`.
    void load(const char* scene, const std::vector<vjpAsset>& extra) {
        // SHORT POINTER and TINY each stop after two floats, shorter than the records read from
        // them.
        std::vector<vjpAsset> assets = {
            asset("POINTER", DYNA, pointer("POINTER", 10, 20, 30, 180)),
            asset("SHORT POINTER", DYNA, dynamic("SHORT POINTER", "pointer").f32(7).f32(7)),
            asset("PLACE", MRKR, place(-4, 5, -6)),
            asset("TINY", MRKR, rec().f32(9).f32(9)),
        };
        assets.insert(assets.end(), extra.begin(), extra.end());
        scenePack(scene, assets);
        zSceneInit(code(scene), 0);
        scenePlayer = globals.player.ent;

        // The frame faces startYaw at (1, 2, 3), and the model matrix starts as a copy. The tests
        // can then tell whether a teleport moved the frame only or both.
        xMat3x3Euler(&frame.transform, startYaw, 0, 0);
        frame.transform.pos = {1, 2, 3};
        modelMat = frame.transform;
        model.Mat = &modelMat;
        ent.frame = &frame;
        ent.model = &model;
        globals.player.ent = &ent;
        gCurrentPlayer = 0;
        // Health 3 and no control owner let teleports go ahead by default. A zero checkpoint makes
        // any change visible.
        globals.player.tamblorData.Health = 3;
        globals.player.controlOwner = 0;
        globals.player.checkpointId = 0;
    }
    void TearDown() override {
        globals.player.ent = scenePlayer;
        sceneLoadTest::TearDown();
    }
    // Assumes the named object is a portal.
    _zPortal* portalNamed(const char* name) { return reinterpret_cast<_zPortal*>(find(name)); }
    void teleport(const char* name) { zEntEvent(find(name), XEVENT_TELEPORT_PLAYER); }
};

// Each case gets its own portal into TP01 with tag 77. Every teleport is therefore into the
// current scene and happens at once.
TEST_F(zSceneSwitchTest, APortalIntoThisSceneTeleportsAtOnce) {
    struct Case {
        const char* marker;
        float facing;
        xVec3 framePos;
        xVec3 modelPos;
        float yaw; // the frame's yaw afterwards (radians)
        bool modelTurns;
    };
    const float keep = 0.5f;
    const float pi = 3.14159265f;
    // Worked values: the pointer's facing of 180 degrees gives yaw pi, a portal facing of 90 gives
    // pi/2, and -90 gives -pi/2.
    const Case cases[] = {
        // Keep facing: a place moves frame and model; a pointer moves the frame only.
        {"PLACE", 1000, {-4, 5, -6}, {-4, 5, -6}, keep, false},
        {"POINTER", 1500, {10, 20, 30}, {1, 2, 3}, keep, false},
        {"NOTHING", 1000, {1, 2, 3}, {1, 2, 3}, keep, false},
        // A smaller facing: a pointer gives place and its own facing; others the portal's.
        {"POINTER", 90, {10, 20, 30}, {10, 20, 30}, pi, true},
        {"PLACE", 90, {-4, 5, -6}, {-4, 5, -6}, pi / 2, true},
        {"NOTHING", -90, {1, 2, 3}, {1, 2, 3}, -pi / 2, true},
        // Assets shorter than the record read from them count as missing.
        {"SHORT POINTER", 90, {1, 2, 3}, {1, 2, 3}, pi / 2, true},
        {"TINY", 1000, {1, 2, 3}, {1, 2, 3}, keep, false},
    };
    std::vector<vjpAsset> portals;
    for (size_t i = 0; i < std::size(cases); i++) {
        const std::string name = "PORTAL " + std::to_string(i);
        portals.push_back(
            asset(name, PORT, portal(name.c_str(), 77, cases[i].marker, cases[i].facing, "TP01")));
    }
    load("TP01", portals);

    for (size_t i = 0; i < std::size(cases); i++) {
        const Case& c = cases[i];
        SCOPED_TRACE(std::string(c.marker) + " facing " + std::to_string(c.facing));
        // Puts the player back at the start before each case, so cases do not build on each other.
        xMat3x3Euler(&frame.transform, keep, 0, 0);
        frame.transform.pos = {1, 2, 3};
        modelMat = frame.transform;
        globals.player.checkpointId = 0;

        teleport(("PORTAL " + std::to_string(i)).c_str());

        EXPECT_EQ(scene().pendingPortal, nullptr);
        EXPECT_EQ(globals.player.checkpointId, 77u);
        expectVec(frame.transform.pos, c.framePos.x, c.framePos.y, c.framePos.z);
        expectVec(modelMat.pos, c.modelPos.x, c.modelPos.y, c.modelPos.z);
        // The frame's at-row is (sin yaw, 0, cos yaw).
        expectVec(frame.transform.at, std::sin(c.yaw), 0, std::cos(c.yaw));
        // The model's heading changes only in cases marked as turning; otherwise it keeps the
        // start yaw.
        const float modelYaw = c.modelTurns ? c.yaw : keep;
        expectVec(modelMat.at, std::sin(modelYaw), 0, std::cos(modelYaw));
    }
}

// HERE leads into the current scene, but forcing it through zSceneSwitch leaves it pending with
// the player unmoved. THERE leads to another scene with the same first letter: pending, no
// checkpoint and no level change. AWAY's scene starts with a different letter, which sets
// gLevelChanged.
TEST_F(zSceneSwitchTest, AForcedPortalOrAnotherSceneStaysPending) {
    load("TQ01", {asset("HERE", PORT, portal("HERE", 5, "PLACE", 1000, "TQ01")),
                  asset("THERE", PORT, portal("THERE", 5, "PLACE", 1000, "TQ02")),
                  asset("AWAY", PORT, portal("AWAY", 5, "PLACE", 1000, "jk01"))});

    zSceneSwitch(portalNamed("HERE"), 1);
    EXPECT_EQ(scene().pendingPortal, portalNamed("HERE"));
    expectVec(frame.transform.pos, 1, 2, 3);
    EXPECT_FALSE(gLevelChanged);

    // Cleared so the next check sees THERE's portal, not HERE's.
    scene().pendingPortal = nullptr;
    teleport("THERE");
    EXPECT_EQ(scene().pendingPortal, portalNamed("THERE"));
    expectVec(frame.transform.pos, 1, 2, 3);
    EXPECT_EQ(globals.player.checkpointId, 0u);
    EXPECT_FALSE(gLevelChanged);

    teleport("AWAY");
    EXPECT_EQ(scene().pendingPortal, portalNamed("AWAY"));
    EXPECT_TRUE(gLevelChanged);
}

TEST_F(zSceneSwitchTest, TeleportPlayerNeedsHealthAndAnEnabledPortal) {
    load("TH01", {asset("HERE", PORT, portal("HERE", 5, "PLACE", 1000, "TH01"))});
    _zPortal* p = portalNamed("HERE");

    // Refused teleports leave 0x8040 as it is. The final, successful one leaves 0x8000, with the
    // 0x40 bit cleared.
    globals.player.controlOwner = 0x8040;
    globals.player.tamblorData.Health = 0;
    teleport("HERE");
    expectVec(frame.transform.pos, 1, 2, 3);
    EXPECT_EQ(globals.player.controlOwner, 0x8040u);

    // The second character's health counts while it is played.
    globals.player.tamblorData.Health = 3;
    globals.player.dorrelData.Health = 0;
    gCurrentPlayer = 1;
    teleport("HERE");
    expectVec(frame.transform.pos, 1, 2, 3);
    gCurrentPlayer = 0;

    // A disabled portal ignores the teleport.
    zEntEvent(&p->base, XEVENT_DISABLE);
    teleport("HERE");
    expectVec(frame.transform.pos, 1, 2, 3);

    // Reset restores the asset's flags: enabled again.
    zPortalEventCB(nullptr, &p->base, XEVENT_RESET, nullptr, xParamWidget::none(), 0);
    EXPECT_TRUE(xBaseIsEnabled(&p->base));
    teleport("HERE");
    expectVec(frame.transform.pos, -4, 5, -6);
    EXPECT_EQ(globals.player.controlOwner, 0x8000u);
}

TEST_F(zSceneSwitchTest, LevelChangeFollowsTheFirstLetter) {
    // From BB01, going to BB02 shares the first letter, so no level change. jk01 does not share
    // it, so the level changes.
    load("BB01", {asset("NEXT", PORT, portal("NEXT", 0, "PLACE", 1000, "BB02")),
                  asset("OTHER", PORT, portal("OTHER", 0, "PLACE", 1000, "jk01"))});
    teleport("NEXT");
    EXPECT_FALSE(gLevelChanged);
    teleport("OTHER");
    EXPECT_TRUE(gLevelChanged);
}

// Each case is a portal from BB01 to the named scene, forced so it stays pending.
// zSceneLeavingWorld answers for the pending destination.
TEST_F(zSceneSwitchTest, LeavingTheWorldFollowsTheLetterGroups) {
    struct Case {
        const char* to;
        bool leaving;
    };
    const Case cases[] = {{"BB02", false}, {"PA01", false}, {"sa01", false},
                          {"CA01", true},  {"FA01", true},  {"IA01", true},
                          {"HB01", true},  {"ZZ01", true},  {"AA01", true}};
    std::vector<vjpAsset> portals;
    for (const Case& c : cases)
        portals.push_back(asset(c.to, PORT, portal(c.to, 0, "PLACE", 1000, c.to)));
    load("BB01", portals);
    EXPECT_FALSE(zSceneLeavingWorld()); // nothing pending
    for (const Case& c : cases) {
        zSceneSwitch(portalNamed(c.to), 1);
        EXPECT_EQ(zSceneLeavingWorld(), c.leaving) << c.to;
    }
}

TEST_F(zSceneSwitchTest, WithoutAWorldTableTheLevelIsTheFirstAndUnnamed) {
    load("BB01", {});
    EXPECT_EQ(zSceneGetLevelIndex(), 0u);
    EXPECT_STREQ(zSceneGetLevelName(code("BB01")), "????");
}

// ---- Exit ----

std::vector<std::string> exitSteps() {
    // Keeps only steps that begin with "exit ".
    std::vector<std::string> out;
    for (const std::string& s : steps())
        if (s.rfind("exit ", 0) == 0)
            out.push_back(s);
    return out;
}

// Only the player-pack step differs between an exit for reload and a plain one.
std::vector<std::string> exitOrder(const char* playerPacks) {
    return {"exit not ready",
            "exit cutscene",
            "exit light kits and grids",
            "exit object sounds",
            "exit rumble, lightweight systems and sound",
            "exit world models and effects",
            "exit leave events",
            "exit save",
            "exit surfaces, lights, entities and interface",
            "exit object table",
            "exit particle systems",
            "exit model buckets and HUD",
            "exit particle tanks",
            "exit scene managers",
            "exit spotlight cones",
            "exit effects",
            "exit scene packs",
            playerPacks,
            "exit sound",
            "exit scene record",
            "exit player effects"};
}

// What the watcher saw of the scene while the exit ran.
int sReadyAtFirstStep = -1;

TEST_F(zSceneSwitchTest, ExitRunsItsStepsInOrder) {
    for (int reload : {0, 1}) {
        SCOPED_TRACE(reload);
        zSceneInit(code("EX01"), 0);
        steps().clear();
        sReadyAtFirstStep = -1;
        // The lambda captures nothing so it can be passed to xTraceSet as a plain function, which
        // is why its state lives in sReadyAtFirstStep. The value -2 marks that "exit not ready"
        // ran with a scene present, so the next step records the ready byte.
        xTraceSet([](const char* step) {
            if (std::string(step) == "exit not ready" && globals.sceneCur != nullptr)
                sReadyAtFirstStep = -2; // the next step reads the byte
            else if (sReadyAtFirstStep == -2)
                sReadyAtFirstStep = globals.sceneCur->ready;
            steps().push_back(step);
        });
        zSceneExit(reload);
        EXPECT_EQ(exitSteps(), exitOrder(reload ? "exit player packs kept" : "exit player packs"));
        // The scene stops being ready before anything is torn down.
        EXPECT_EQ(sReadyAtFirstStep, 0);
        EXPECT_EQ(globals.sceneCur, nullptr);
        // An exit for reload keeps both levels. Re-initialising with the reload flag and then
        // exiting plainly drops them, so the final checks hold in both runs.
        if (reload) {
            // The scene-start level and the player packs below it stay for the reload.
            EXPECT_NE(gSceneLevels.sceneStart, -1);
            EXPECT_NE(gSceneLevels.playerPacks, -1);
            zSceneInit(code("EX01"), 1);
            zSceneExit(0);
        }
        EXPECT_EQ(gSceneLevels.sceneStart, -1);
        EXPECT_EQ(gSceneLevels.playerPacks, -1);
    }
}

// Gaps in the pack list are skipped, and packs unload from the highest index down: 5, 2, 0.
TEST_F(zSceneSwitchTest, ExitUnloadsThePlayerPacksLastToFirst) {
    zSceneInit(code("EP01"), 0);
    // The list as the scene's player configuration left it, replaced by one with gaps.
    for (uint32_t& p : globals.playerPacks)
        p = 0;
    globals.playerPacks[0] = code("PKAA");
    globals.playerPacks[2] = code("PKBB");
    globals.playerPacks[5] = code("PKCC");
    steps().clear();
    zSceneExit(0);
    std::vector<std::string> unloads;
    for (const std::string& s : steps())
        if (s.rfind("unload player pack", 0) == 0)
            unloads.push_back(s);
    EXPECT_EQ(unloads, (std::vector<std::string>{"unload player pack PKCC mode 5",
                                                 "unload player pack PKBB mode 5",
                                                 "unload player pack PKAA mode 5"}));
    for (uint32_t p : globals.playerPacks)
        EXPECT_EQ(p, 0u);
    EXPECT_EQ(globals.playerPacksLoaded, 0);
}

TEST_F(zSceneSwitchTest, ExitSendsTheLeaveEventsThroughLinks) {
    // A portal linked to send "Disable" to a second portal on Scene Finish: the second one
    // hears it while the objects still exist.
    rec first;
    // Built by hand so it can carry a link. On Scene Finish, FIRST sends a teleport to SECOND.
    first.base("FIRST", 16, 1).u32(0).u32(0).f32(1000).u32(code("EV01"));
    first.link(XEVENT_SCENE_FINISH, XEVENT_TELEPORT_PLAYER, "SECOND");
    load("EV01", {asset("FIRST", PORT, first),
                  asset("SECOND", PORT, portal("SECOND", 9, "PLACE", 1000, "EV01"))});
    // The leave events go out during the exit, while both portals still exist.
    zSceneExit(0);
    // The second portal teleported the player on the first's Scene Finish.
    expectVec(frame.transform.pos, -4, 5, -6);
    EXPECT_EQ(globals.player.checkpointId, 9u);
}

// Used only by ExitSavesTheSceneButNotTheFrontEnd, which starts and shuts down serialisation
// itself.
const st_SERIAL_PERCID_SIZE kSerialTable[] = {{xFourCC('P', 'L', 'Y', 'R'), 328}, {0, 0}};
std::vector<uint32_t> sClients;

TEST_F(zSceneSwitchTest, ExitSavesTheSceneButNotTheFrontEnd) {
    xSerialStartup(128, kSerialTable);
    // FE07 is made the front-end scene, so its exit leaves no client. SV07 is an ordinary scene
    // and leaves exactly one.
    SCENE_ID_MNU_START = code("FE07");
    zSceneInit(code("FE07"), 0);
    zSceneExit(0);
    zSceneInit(code("SV07"), 0);
    zSceneExit(0);
    sClients.clear();
    // Records each client the traversal hands over, returning 1 every time.
    xSerialTraverse([](uint32_t client, xSerial*) {
        sClients.push_back(client);
        return 1;
    });
    xSerialShutdown();
    EXPECT_EQ(std::count(sClients.begin(), sClients.end(), code("FE07")), 0);
    EXPECT_EQ(std::count(sClients.begin(), sClients.end(), code("SV07")), 1);
}

TEST(zEntPlayerHealth, ResetAllRefillsBothCharacters) {
    // Saves and restores the whole player so the globals end as they began. The reset fills each
    // Health to its MaxHealth, 4 and 5.
    const zPlayerGlobals saved = globals.player;
    globals.player.tamblorData.Health = 1;
    globals.player.tamblorData.MaxHealth = 4;
    globals.player.dorrelData.Health = 0;
    globals.player.dorrelData.MaxHealth = 5;
    zEntPlayerHealthResetAll();
    EXPECT_EQ(globals.player.tamblorData.Health, 4);
    EXPECT_EQ(globals.player.dorrelData.Health, 5);
    globals.player = saved;
}

} // namespace

namespace {

TEST_F(zSceneSwitchTest, AVolumeAnswersResetOnly) {
    rec v;
    // A volume record: a base of type 29, a zero word, then 88 zero bytes.
    v.base("VOL", 29).u32(0).zero(88);
    load("VO01", {asset("VOL", code("VOLU"), v)});
    xBase* vol = find("VOL");
    ASSERT_NE(vol, nullptr);
    // Disabling through an event works. The direct callback calls below then show that only Reset
    // changes the flags.
    zEntEvent(vol, XEVENT_DISABLE);
    EXPECT_FALSE(xBaseIsEnabled(vol));
    // The callback restores the asset's flags on Reset and ignores every other event.
    vol->eventFunc(nullptr, vol, XEVENT_RESET, nullptr, xParamWidget::none(), 0);
    EXPECT_TRUE(xBaseIsEnabled(vol));
    vol->eventFunc(nullptr, vol, XEVENT_DISABLE, nullptr, xParamWidget::none(), 0);
    EXPECT_TRUE(xBaseIsEnabled(vol));
}

} // namespace
