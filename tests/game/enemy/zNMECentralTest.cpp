// The enemy central manager and the enemy module "NMEC": the module list, which modules the
// scene phases and frame calls reach, the HUD pass's camera, and how the enemies are ordered,
// posed, updated and drawn.
#include "game/enemy/zNMECentral.h"
#include "game/boss/zMODSwimmer.h"

#include "core/base/xBaseKind.h"
#include "core/entity/xEnt.h"
#include "core/mem/xMemMgr.h"
#include "core/str/xString.h"
#include "game/boss/zNMEKorToo.h"
#include "game/boss/zNMEKorvish.h"
#include "game/enemy/zMODEnemy.h"
#include "game/enemy/zNMEBuckotron.h"
#include "game/enemy/zNMECommon.h"
#include "game/enemy/zNMECritter.h"
#include "game/enemy/zNMEEssaly.h"
#include "game/enemy/zNMEStandard.h"
#include "game/enemy/zNMETurret.h"
#include "game/npc/zNPCMgr.h"
#include "game/zCutsceneMgr.h"
#include "game/zGameState.h"
#include "game/zGlobals.h"
#include "host/os/hostOS.h"
#include "platform/model/iCutscene.h"
#include "platform/system/iSystem.h"
#include "testKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

// Every noteModule call appends "name:call" here. Tests clear it before each step they check.
std::vector<std::string> sCalls;

// A module that notes every call it gets.
class noteModule : public zModule {
  public:
    std::string name;
    // The flags are set straight from the argument, so a test chooses which frame calls the module
    // may get.
    explicit noteModule(const char* n, uint8_t flags) : name(n) { flg_mod = flags; }
    void note(const char* what) { sCalls.push_back(name + ":" + what); }
    void ScenePrepare() override { note("prepare"); }
    void SceneFinish() override { note("finish"); }
    void SceneInit() override { note("init"); }
    void ScenePostInit() override { note("postinit"); }
    void SceneSetup() override { note("setup"); }
    void ScenePostSetup() override { note("postsetup"); }
    void SceneReset() override { note("reset"); }
    void Timestep(float) override { note("timestep"); }
    void PostTimestep(float) override { note("posttimestep"); }
    void RenderToBuckets() override { note("buckets"); }
    void Render() override { note("render"); }
    void PostRender() override { note("postrender"); }
    // Records the camera that is current during the HUD call, so the camera test can show that the
    // pass runs under a camera of its own.
    void HudRender() override {
        note("hud");
        hudCurrent = RwCameraGetCurrentCamera();
    }
    RwCamera* hudCurrent = nullptr;
};

class zNMECentralTest : public ::testing::Test {
  protected:
    int savedCount = 0;
    std::vector<uint8_t> savedFlags;
    eGameMode savedMode = eGameMode_Game;
    // savedCount is the number of modules Startup made. Everything after that index on the list
    // belongs to the test. The game mode is forced to Game with no cutscene manager, so frame
    // calls start from plain play.
    void SetUp() override {
        OSInit();
        xMemInit();
        xMemPushBase();
        zNPCMgr_Startup();
        zNMECentral_Startup();
        savedCount = g_modlist.cnt;
        savedMode = gGameMode;
        gGameMode = eGameMode_Game;
        globals.cmgr = nullptr;
        sCalls.clear();
    }
    // Setting the count back removes the test's modules. The central shutdown comes before the
    // memory level is popped, because the module factory was made in that level.
    void TearDown() override {
        g_modlist.cnt = savedCount;
        gGameMode = savedMode;
        globals.cmgr = nullptr;
        zNPCMgr_sceneFinish();
        zNPCMgr_Shutdown();
        // The modules' factory lives in the test's memory level: start afresh next time.
        zNMECentral_Shutdown();
        xMemPopBase(-1);
    }
    // Only the test's modules stay on the list while they are looked at.
    void onlyThese(std::vector<zModule*> mods) {
        g_modlist.cnt = savedCount;
        for (zModule* m : mods)
            XOrdAppend(&g_modlist, m);
        for (int i = 0; i < savedCount; i++)
            static_cast<zModule*>(g_modlist.list[i])->flg_mod |= ZMOD_DISABLED;
    }
    void enableBuiltIn() {
        for (int i = 0; i < savedCount; i++)
            static_cast<zModule*>(g_modlist.list[i])->flg_mod &= ~ZMOD_DISABLED;
    }
    // One whole frame of module calls in order, each at a sixtieth of a second.
    void frame() {
        zNMECentral_Timestep(1.0f / 60.0f);
        zNMECentral_PostTimestep(1.0f / 60.0f);
        zNMECentral_RenderToBuckets();
        zNMECentral_Render();
        zNMECentral_PostRender();
        zNMECentral_HudRender();
    }
};

TEST_F(zNMECentralTest, StartUpMakesTheElevenModulesInOrderOnce) {
    const char* ids[] = {"NCFG", "NMSG", "NHAZ", "NSPR", "MSUP", "NPAR",
                         "SPWN", "NMEC", "Swim", "CRIT", "STAN"};
    ASSERT_EQ(g_modlist.cnt, 11);
    EXPECT_EQ(g_modlist.max, 32);
    for (int i = 0; i < 11; i++) {
        const zModule* m = static_cast<zModule*>(g_modlist.list[i]);
        EXPECT_EQ(std::string(m->modid, 4), ids[i]) << i;
        EXPECT_EQ(m->flg_mod & ZMOD_DISABLED, 0) << ids[i];
    }
    // The config module is first, the enemy module eighth and the swimmer ninth on the list.
    EXPECT_EQ(static_cast<zModule*>(g_modlist.list[0]), g_mod_config);
    EXPECT_EQ(static_cast<zModule*>(g_modlist.list[7]), g_mod_enemy);
    EXPECT_EQ(static_cast<zModule*>(g_modlist.list[8]), g_mod_swimmer);
    // The config factory exists, but asked for item type 0 it makes nothing.
    ASSERT_NE(g_mod_config->factory, nullptr);
    EXPECT_EQ(g_mod_config->factory->CreateItem(0, nullptr, nullptr), nullptr);
    // The hazards run during cutscenes.
    EXPECT_EQ(static_cast<zModule*>(g_modlist.list[2])->flg_mod & ZMOD_RUN_CUTSCENE,
              ZMOD_RUN_CUTSCENE);
    // A second Startup adds nothing: the list still holds eleven modules.
    zNMECentral_Startup();
    EXPECT_EQ(g_modlist.cnt, 11);
}

// The start-up hashes the animation-name lists of the enemy kinds: each hash table entry is
// the name hash of the name at its index.
TEST_F(zNMECentralTest, StartUpHashesEveryKindsAnimationNames) {
    struct list {
        const char* what;
        const char* const* names;
        uint32_t* hashes;
        int32_t count;
    } lists[] = {
        {"bucket robot", g_strz_buckanim, g_hash_buckanim, 6},
        {"critters", g_strz_critanim, g_hash_critanim, 5},
        {"turrets", g_strz_turranim, g_hash_turranim, 12},
        {"standard robots", g_strz_stananim, g_hash_stananim, 40},
        {"friendly characters", g_strz_chumanim, g_hash_chumanim, 9},
        {"hint-giver", zNMEEssaly::essalyAnims, zNMEEssaly::hashEssalyAnims, 13},
        {"first Korvish fight", g_strz_kornanim, g_hash_kornanim, 31},
        {"second Korvish fight", g_strz_kortanim, g_hash_kortanim, 31},
    };
    // Shuts down and zeroes every table, so only the new Startup can have filled them.
    zNMECentral_Shutdown();
    for (const list& l : lists)
        for (int32_t i = 0; i < l.count; i++)
            l.hashes[i] = 0;
    zNMECentral_Startup();
    for (const list& l : lists)
        for (int32_t i = 0; i < l.count; i++)
            EXPECT_EQ(l.hashes[i], xStrHash(l.names[i])) << l.what << " " << i;
    EXPECT_EQ(g_hash_critanim[0], xStrHash("Unknwon"));
    EXPECT_EQ(g_hash_buckanim[4], xStrHash("Attack_Right"));
    EXPECT_EQ(g_hash_turranim[11], xStrHash("Pop_Down"));
    EXPECT_EQ(zNMEEssaly::hashEssalyAnims[12], xStrHash("Talk04"));
    EXPECT_EQ(g_hash_chumanim[8], xStrHash("Talk04"));
}

// Every scene phase reaches each module in list order, the disabled module included.
TEST_F(zNMECentralTest, ScenePhasesReachEveryModuleDisabledToo) {
    noteModule a("a", 0), off("off", ZMOD_DISABLED);
    onlyThese({&a, &off});
    zNMECentral_ScenePrepare();
    zNMECentral_SceneInit();
    zNMECentral_ScenePostInit();
    zNMECentral_SceneSetup();
    zNMECentral_ScenePostSetup();
    zNMECentral_SceneReset();
    zNMECentral_SceneFinish();
    enableBuiltIn();
    EXPECT_EQ(sCalls, (std::vector<std::string>{"a:prepare", "off:prepare", "a:init", "off:init",
                                                "a:postinit", "off:postinit", "a:setup",
                                                "off:setup", "a:postsetup", "off:postsetup",
                                                "a:reset", "off:reset", "a:finish", "off:finish"}));
}

TEST_F(zNMECentralTest, FrameCallsFollowTheModulesFlags) {
    struct row {
        const char* when;
        bool paused, cutsceneThere, cutscenePlaying;
        std::vector<std::string> want;
    } rows[] = {
        {"playing", false, false, false, {"plain", "paused", "cut", "hud"}},
        {"paused", true, false, false, {"paused"}},
        {"cutscene loading", false, true, false, {"plain", "paused", "cut", "hud"}},
        {"cutscene playing", false, true, true, {"cut"}},
        {"paused in a cutscene", true, true, true, {}},
    };
    for (const row& r : rows) {
        // Each row gets fresh modules. off has every run flag but is disabled, and it never
        // appears in any row.
        noteModule plain("plain", 0), paused("paused", ZMOD_RUN_PAUSED),
            cut("cut", ZMOD_RUN_CUTSCENE), hud("hud", ZMOD_WANT_HUD),
            off("off", ZMOD_DISABLED | ZMOD_RUN_PAUSED | ZMOD_RUN_CUTSCENE | ZMOD_WANT_HUD);
        onlyThese({&plain, &paused, &cut, &hud, &off});
        gGameMode = r.paused ? eGameMode_Pause : eGameMode_Game;
        zCutsceneMgr cm{};
        xCutscene cs{};
        cs.ready = r.cutscenePlaying ? 1 : 0;
        cm.csn = &cs;
        // A manager whose cutscene is not yet ready counts as play. Only a ready cutscene limits
        // the call to cutscene modules, and with the game paused as well, no module has both
        // flags, so none runs.
        globals.cmgr = r.cutsceneThere ? &cm : nullptr;
        sCalls.clear();
        zNMECentral_Timestep(0.01f);
        std::vector<std::string> ran;
        for (const std::string& c : sCalls)
            ran.push_back(c.substr(0, c.find(':')));
        EXPECT_EQ(ran, r.want) << r.when;

        // Every frame call follows the same rule; the HUD pass reaches only HUD modules.
        sCalls.clear();
        frame();
        std::vector<std::string> hudCalls;
        for (const std::string& c : sCalls)
            if (c.ends_with(":hud"))
                hudCalls.push_back(c);
        // The HUD pass runs only in the rows where the hud module's timestep ran.
        const bool hudRuns = std::find(r.want.begin(), r.want.end(), "hud") != r.want.end();
        EXPECT_EQ(hudCalls,
                  hudRuns ? std::vector<std::string>{"hud:hud"} : std::vector<std::string>{})
            << r.when;
        // Five frame calls besides the HUD pass reach each running module. In play that is 4 × 5 =
        // 20 calls, plus the one HUD call, for 21.
        EXPECT_EQ(sCalls.size(), 5 * r.want.size() + hudCalls.size()) << r.when;
        globals.cmgr = nullptr;
    }
    enableBuiltIn();
}

TEST_F(zNMECentralTest, TheHudPassGivesBackTheCameraThatWasCurrent) {
    ASSERT_TRUE(qv27test::startKit(64, 64));
    qv27test::testCamera cam(64, 64);
    noteModule hud("hud", ZMOD_WANT_HUD);
    onlyThese({&hud});
    // With this camera current, the HUD pass runs under a different camera and then leaves this
    // one current again.
    ASSERT_EQ(RwCameraBeginUpdate(cam.camera), cam.camera);
    zNMECentral_HudRender();
    EXPECT_EQ(sCalls, std::vector<std::string>{"hud:hud"});
    EXPECT_NE(hud.hudCurrent, cam.camera);
    EXPECT_EQ(RwCameraGetCurrentCamera(), cam.camera);
    RwCameraEndUpdate(cam.camera);
    // None was current: none is afterwards.
    zNMECentral_HudRender();
    EXPECT_EQ(RwCameraGetCurrentCamera(), nullptr);
    enableBuiltIn();
}

// ---- The enemy module ----------------------------------------------------------------

// An enemy that notes the calls the module makes, with their time steps.
struct noted {
    int32_t type;
    std::string call;
    float dt;
    // The defaulted comparison lets whole call logs be checked against a vector at once.
    bool operator==(const noted&) const = default;
};
std::vector<noted> sNoted;

struct recEnemy : zNMECommon {
    xEntAsset asset{};
    // The id is 0x1000 plus the type, so enemies of different types never share one. Init comes
    // before the kind and asset are set, and Reset comes after them.
    explicit recEnemy(int32_t type) {
        typeId = type;
        asset.base.id = 0x1000u + static_cast<uint32_t>(type);
        asset.base.baseType = 43;
        asset.base.baseFlags = 0x0001;
        asset.flags = 0x01;
        for (int i = 0; i < 3; i++)
            asset.scale[i] = 1.0f;
        Init(&asset);
        ent.base.kind = &zNMECommonKind;
        ent.asset = &asset;
        Reset();
    }
    void note(const char* what, float dt = 0.0f) { sNoted.push_back({typeId, what, dt}); }
    void CreateConfig(const char* n) override {
        note("config");
        zNMECommon::CreateConfig(n);
    }
    void SelfSetup() override { note("selfsetup"); }
    void PostInit() override { note("postinit"); }
    void Setup() override { note("setup"); }
    void PostSetup() override { note("postsetup"); }
    void Process(float dt) override {
        note("process", dt);
        // The module must have the in-process request bit set while it calls Process.
        EXPECT_NE(flg_request & NME_REQ_IN_PROCESS, 0);
    }
    void NewTime(float dt) override { note("newtime", dt); }
    void PostProcess(float dt) override { note("postprocess", dt); }
    void Render() override { note("render"); }
    void RenderExtra() override { note("extra"); }
    void RenderHud() override { note("hud"); }
};

class zMODEnemyTest : public zNMECentralTest {
  protected:
    // The NPC list holds these enemies' addresses, and a deque keeps them valid as more are added.
    std::deque<recEnemy> enemies;
    int32_t savedVidMode = 0;
    void SetUp() override {
        zNMECentralTest::SetUp();
        savedVidMode = gVidMode;
        sNoted.clear();
    }
    void TearDown() override {
        // Restores the video mode and conversation flag the tests change, and finishes the enemy
        // module's scene before the central teardown.
        gVidMode = savedVidMode;
        NME::GlobalData::isConversation = 0;
        g_mod_enemy->SceneFinish();
        zNMECentralTest::TearDown();
    }
    // The scene's enemies of these types, through the module's scene start.
    void scene(std::vector<int32_t> types) {
        // Sizes the manager's list for these types and appends one enemy of each, then runs the
        // module's scene start. The log is cleared so tests see only the calls that follow.
        zNPCMgr_scenePrepare(static_cast<int32_t>(types.size()));
        for (int32_t t : types)
            XOrdAppend(zNPCMgr_GetNPCList(), &enemies.emplace_back(t));
        g_mod_enemy->ScenePrepare();
        g_mod_enemy->ScenePostInit();
        sNoted.clear();
    }
    recEnemy& ofType(int32_t t) {
        for (recEnemy& e : enemies)
            if (e.typeId == t)
                return e;
        // Falls back to the first enemy when none has the type.
        return enemies.front();
    }
    std::vector<noted> calls(const char* what) {
        std::vector<noted> out;
        for (const noted& n : sNoted)
            if (n.call == what)
                out.push_back(n);
        return out;
    }
};

TEST_F(zMODEnemyTest, EnemiesAreTakenInTypeOrderAndSetUpSo) {
    zNPCMgr_scenePrepare(4);
    for (int32_t t : {70, 46, 101, 58})
        XOrdAppend(zNPCMgr_GetNPCList(), &enemies.emplace_back(t));
    g_mod_enemy->ScenePrepare();
    g_mod_enemy->ScenePostInit();
    ASSERT_EQ(g_mod_enemy->enemies.cnt, 4);
    std::vector<int32_t> order;
    for (int i = 0; i < 4; i++)
        order.push_back(static_cast<zNPC::base*>(g_mod_enemy->enemies.list[i])->typeId);
    // Appended as 70, 46, 101, 58, the enemies are taken in ascending type order. Each one gets
    // config, self setup and post init before the next starts.
    EXPECT_EQ(order, (std::vector<int32_t>{46, 58, 70, 101}));
    EXPECT_EQ(sNoted, (std::vector<noted>{{46, "config", 0},
                                          {46, "selfsetup", 0},
                                          {46, "postinit", 0},
                                          {58, "config", 0},
                                          {58, "selfsetup", 0},
                                          {58, "postinit", 0},
                                          {70, "config", 0},
                                          {70, "selfsetup", 0},
                                          {70, "postinit", 0},
                                          {101, "config", 0},
                                          {101, "selfsetup", 0},
                                          {101, "postinit", 0}}));
    EXPECT_EQ(ofType(46).cfg, &Common::Config::cfg_common);
    // No boss: no HUD pass.
    EXPECT_EQ(g_mod_enemy->flg_mod & ZMOD_WANT_HUD, 0);

    sNoted.clear();
    g_mod_enemy->SceneSetup();
    g_mod_enemy->ScenePostSetup();
    EXPECT_EQ(calls("setup").size(), 4u);
    EXPECT_EQ(calls("setup")[3].type, 101);
    EXPECT_EQ(calls("postsetup")[0].type, 46);
}

TEST_F(zMODEnemyTest, OnlyABossAsksForTheHudPass) {
    for (int32_t boss : {94, 95, 96, 97, 98, 99}) {
        enemies.clear();
        scene({46, boss});
        // Only types 95 to 98 raise the HUD flag; 94 and 99 do not.
        EXPECT_EQ((g_mod_enemy->flg_mod & ZMOD_WANT_HUD) != 0, boss >= 95 && boss <= 98) << boss;
        ofType(46).flg_request |= NME_REQ_RENDER_HUD;
        zNMECentral_HudRender();
        // The HUD request on type 46 is honoured only when a boss has made the module take the HUD
        // pass.
        EXPECT_EQ(calls("hud").size(), boss >= 95 && boss <= 98 ? 1u : 0u) << boss;
        sNoted.clear();
        g_mod_enemy->SceneFinish();
        zNPCMgr_sceneFinish();
    }
}

TEST_F(zMODEnemyTest, TheFirstTimestepPosesEveryEnemyOnceButTheHintGiver) {
    for (int32_t mode : {0, 1}) {
        enemies.clear();
        gVidMode = mode;
        scene({46, 101, 70});
        ofType(70).status &= ~NME_STAT_ACTIVE;
        g_mod_enemy->Timestep(0.5f);
        // The posing step is a fiftieth of a second in video mode 1 and a sixtieth otherwise.
        const float fixed = mode == 1 ? 0.02f : 0.016666668f;
        // Posed at the fixed step whatever its state; then the frame, clamped to 1/30 s.
        EXPECT_EQ(calls("process"), (std::vector<noted>{{46, "process", fixed},
                                                        {70, "process", fixed},
                                                        {46, "process", 0.033333335f},
                                                        {101, "process", 0.033333335f}}))
            << mode;
        sNoted.clear();
        // A step of 0.035714287 s reaches the active enemies as it is. The inactive type 70 and
        // the hint-giver's posing do not come back.
        g_mod_enemy->Timestep(0.035714287f);
        EXPECT_EQ(calls("process"), (std::vector<noted>{{46, "process", 0.035714287f},
                                                        {101, "process", 0.035714287f}}));
        // A reset poses them again, and makes the inactive one active as it started.
        sNoted.clear();
        g_mod_enemy->SceneReset();
        g_mod_enemy->Timestep(0.01f);
        // Five calls: the posing pass again for 46 and 70, but not 101, then the frame pass for
        // all three, now that Reset has made 70 active.
        EXPECT_EQ(calls("process").size(), 5u);
        g_mod_enemy->SceneFinish();
        zNPCMgr_sceneFinish();
    }
}

TEST_F(zMODEnemyTest, AnInactiveEnemyGetsNoCallsButItsRequestsAreStillTaken) {
    scene({46, 58});
    g_mod_enemy->Timestep(0.01f); // the posing pass
    for (recEnemy& e : enemies)
        e.flg_request |=
            NME_REQ_RENDER_EXTRA | NME_REQ_RENDER_HUD | NME_REQ_POSTPROCESS | NME_REQ_NEWTIME;
    ofType(58).status &= ~NME_STAT_ACTIVE;
    sNoted.clear();
    g_mod_enemy->Timestep(0.01f);
    g_mod_enemy->PostTimestep(0.01f);
    g_mod_enemy->RenderToBuckets();
    g_mod_enemy->PostRender();
    g_mod_enemy->HudRender();
    for (const noted& n : sNoted)
        EXPECT_EQ(n.type, 46) << n.call;
    std::vector<std::string> seen;
    for (const noted& n : sNoted)
        seen.push_back(n.call);
    EXPECT_EQ(seen, (std::vector<std::string>{"process", "newtime", "postprocess", "render",
                                              "extra", "hud"}));
    for (recEnemy& e : enemies) {
        // The render-extra and HUD requests are cleared on both enemies after the frame, while the
        // post-process request stays set on both.
        EXPECT_EQ(e.flg_request & (NME_REQ_RENDER_EXTRA | NME_REQ_RENDER_HUD), 0) << e.typeId;
        EXPECT_NE(e.flg_request & NME_REQ_POSTPROCESS, 0) << e.typeId;
    }
    // A hidden enemy is updated but not drawn.
    sNoted.clear();
    // Clearing the entity flags hides 46: it is still processed but not drawn.
    ofType(46).ent.flags = 0x00;
    g_mod_enemy->Timestep(0.01f);
    g_mod_enemy->RenderToBuckets();
    EXPECT_EQ(calls("process").size(), 1u);
    EXPECT_EQ(calls("render").size(), 0u);
}

TEST_F(zMODEnemyTest, TheBehaviourPulseComesEveryFourAndAHalfToFiveAndAHalfSeconds) {
    scene({46});
    std::vector<float> rises;
    float time = 0.0f;
    // 6000 steps of 0.01 s make sixty seconds, which is enough for at least eight pulses.
    for (int i = 0; i < 6000; i++) {
        g_mod_enemy->Timestep(0.01f);
        time += 0.01f;
        if (NME::GlobalData::flg_doBeDifferent != 0)
            rises.push_back(time);
    }
    ASSERT_GE(rises.size(), 8u);
    for (size_t i = 1; i < rises.size(); i++) {
        EXPECT_GE(rises[i] - rises[i - 1], 4.375f) << i;
        // The 5.625 bound allows a pulse to land up to 0.025 s, a few steps, past its due time.
        EXPECT_LE(rises[i] - rises[i - 1], 5.625f + 0.025f) << i;
    }
}

// The pulse's clock starts again with every scene: whatever the scene before left (a pulse
// just raised, or one due seconds later), the next scene's first pulse rises at its second
// timestep, as the run's first scene's does, so its enemies draw at the same frames at every
// visit.
TEST_F(zMODEnemyTest, EachSceneStartsThePulseAfresh) {
    for (const int after : {0, 1, 100, 300}) {
        scene({46});
        int steps = 0;
        while (NME::GlobalData::flg_doBeDifferent == 0 && steps < 1000) {
            g_mod_enemy->Timestep(0.01f);
            steps++;
        }
        // The first pulse of a fresh scene rises on its second timestep.
        ASSERT_EQ(steps, 2) << "the first pulse of a scene";
        for (int i = 0; i < after; i++)
            g_mod_enemy->Timestep(0.01f);
        g_mod_enemy->SceneFinish();

        scene({46});
        g_mod_enemy->Timestep(0.01f);
        EXPECT_EQ(NME::GlobalData::flg_doBeDifferent, 0) << after << " timesteps after a pulse";
        g_mod_enemy->Timestep(0.01f);
        EXPECT_NE(NME::GlobalData::flg_doBeDifferent, 0) << after << " timesteps after a pulse";
        g_mod_enemy->SceneFinish();
    }
}

TEST_F(zMODEnemyTest, TheWonderFlagsTellWhatHoldsTheEnemiesBack) {
    scene({46});
    const uint32_t savedOwner = globals.player.controlOwner;
    struct row {
        bool cutscene, conversation;
        uint32_t owner;
        uint32_t want;
    } rows[] = {{false, false, 0, 0},      {true, false, 0, 0x1},       {false, true, 0, 0x8},
                {false, false, 0x4100, 0}, {false, false, 0x8000, 0x4}, {true, true, 0x8100, 0xD}};
    for (const row& r : rows) {
        zCutsceneMgr cm{};
        xCutscene cs{};
        cm.csn = &cs;
        globals.cmgr = r.cutscene ? &cm : nullptr;
        NME::GlobalData::isConversation = r.conversation ? 1 : 0;
        globals.player.controlOwner = r.owner;
        g_mod_enemy->Timestep(0.01f);
        EXPECT_EQ(NME::GlobalData::flg_wonder, r.want) << r.owner;
        globals.cmgr = nullptr;
    }
    globals.player.controlOwner = savedOwner;
    NME::GlobalData::isConversation = 0;
    // A scene reset clears the wonder flags.
    g_mod_enemy->SceneReset();
    EXPECT_EQ(NME::GlobalData::flg_wonder, 0u);
}

// A run switched off mid-scene leaves what the enemies share as its last frame made it (here
// a fade and a dead player holding them back, a pulse due, a conversation). The next power-on
// forgets it: that run's first set-up, which reads the wonder flags before its first timestep
// builds them, finds nothing holding its robots back, and its first timestep draws no pulse
// of the run before.
TEST(zMODEnemyPowerOn, APowerOnForgetsWhatTheRunBeforeLeftTheEnemies) {
    NME::GlobalData::flg_wonder = 0x102;
    NME::GlobalData::flg_doBeDifferent = 1;
    NME::GlobalData::isConversation = 1;
    g_tmr_talkytiki = 3.0f;
    timeSinceLastExplode = 0.5f;
    // Power-on alone sets these shared values back: the wonder flags and pulse to 0, no
    // conversation, the talk timer to -1 and the time since the last explosion to 100.
    OSInit();
    EXPECT_EQ(NME::GlobalData::flg_wonder, 0u);
    EXPECT_EQ(NME::GlobalData::flg_doBeDifferent, 0);
    EXPECT_EQ(NME::GlobalData::isConversation, 0);
    EXPECT_EQ(g_tmr_talkytiki, -1.0f);
    EXPECT_EQ(timeSinceLastExplode, 100.0f);
}

} // namespace
