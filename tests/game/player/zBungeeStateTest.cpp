// The bungee: its settings, the hook and drop set-up, catching the falling player, the
// attach flight, the bounce's spring, steering, the animation word and the camera.
#include "game/player/zBungeeState.h"

#include "../assetPackTest.h"
#include "core/anim/xAnim.h"
#include "core/base/xBaseKind.h"
#include "core/entity/xEnt.h"
#include "core/ini/xIni.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "game/camera/zCamera.h"
#include "game/entity/zEntButton.h"
#include "game/entity/zEntSimpleObj.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zEntPlayerHurt.h"
#include "core/collision/xBound.h"
#include "core/collision/xCollide.h"
#include "platform/camera/iCamera.h"
#include "game/player/zEntPlayerAnimationTables.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "host/os/hostOS.h"
#include "platform/pad/iPad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace bungee_state;

namespace {

// A hook record with a usable bounce: gravity 10 (a = 1, b = 10), top 2 and bottom 10 below
// the hook, damping 0.1.
hook_asset sampleHook() {
    // Zeroed first, so every field not set below, the link count included, reads 0.
    hook_asset h;
    std::memset(static_cast<void*>(&h), 0, sizeof(h));
    h.attach_radius = 3.0f;
    h.attach_time = 0.25f;
    h.drop_radius = 20.0f;
    h.release_time = 1.5f;
    h.retract_factor = 2.0f;
    h.turn_gain = 1.0f;
    h.turn_damping = 0.9f;
    h.gravity_scale = 1.0f;
    h.gravity = 10.0f;
    h.dive_strength = 0.5f;
    // Top 2 and bottom 10 below the hook shape the bounce; with gravity 10 and damping 0.1,
    // make_spring turns them into the model that TheSpringModelFollowsTheHook checks.
    h.top_dist = 2.0f;
    h.bottom_dist = 10.0f;
    h.damping = 0.1f;
    h.extent = 4.0f;
    h.cam_distance = 5.0f;
    h.cam_follow[0] = 1.0f;
    h.cam_follow[1] = 1.0f;
    h.cam_follow[2] = 1.0f;
    return h;
}

// The fixed settings every test here starts from; SetUp writes them into `fixed`, and TearDown
// puts the saved ones back.
settings_type defaults() {
    settings_type s = {};
    s.bottom_anim_frac = 0.05f;
    s.top_anim_frac = 0.1f;
    s.damage_rot = 10.0f;
    s.vel_blur = 0.7f;
    s.fade_dist = 2.0f;
    s.horizontal = {0.05f, 3.0f, 0.95f};
    s.dive = {0.5f, 0.5f, 0.0f, 0.6f};
    return s;
}

// SetUp saves the player, the pad, the bungee state, the settings, the current character and the
// camera, and TearDown restores them. It gives the player a frame, a model at the origin with
// identity axes, and a one-single animation play in the fall state.
class zBungeeStateTest : public ::testing::Test {
  protected:
    void SetUp() override {
        OSInit();
        xMemInit();
        // Memory gets a base pushed here and popped in TearDown, so what a test allocates is
        // dropped with it.
        xMemPushBase();
        savedPlayer = globals.player;
        savedPad = globals.pad[0];
        savedShared = shared;
        savedFixed = fixed;
        savedCurrent = gCurrentPlayer;
        savedCamera = globals.camera;
        fixed = defaults();
        gCurrentPlayer = 0;
        globals.pad[0] = &pad;

        zPlayerGlobals& p = globals.player;
        p.ent = &player;
        p.currentCharData = &data;
        p.controlOwner = 0;
        p.g.Gravity = 30.0f;
        p.playerShadow.castDistance = 7.0f;
        for (xModelInstance*& part : p.costumeAtomics)
            part = nullptr;
        data.Health = 3;
        player.frame = &frame;
        player.model = &model;
        model.Mat = &modelMat;
        modelMat = xMat4x3{};
        modelMat.right = {1, 0, 0};
        modelMat.up = {0, 1, 0};
        modelMat.at = {0, 0, 1};
        play.NumSingle = 1;
        play.Single = &single;
        model.Anim = &play;
        // The player starts in Fall01, the state the catch needs; tests point single.State at
        // idleState to show that a standing player is not caught.
        single.State = &fallState;
        fallState.Name = "Fall01";
        idleState.Name = "Idle01";

        shared = shared_type{};
        // The mode exists but is not yet set up; init() adds FLAG_INITED, as the drop test shows.
        shared.flags = FLAG_EXISTS;
    }
    void TearDown() override {
        shared = savedShared;
        fixed = savedFixed;
        globals.player = savedPlayer;
        globals.pad[0] = savedPad;
        gCurrentPlayer = savedCurrent;
        globals.camera = savedCamera;
        // What a hanging start switched off for the bungee's camera owner comes back.
        zCameraEnableTracking(4);
        xCameraDoCollisions(1, 4);
        iCameraSetBlurriness(0.0f);
        xMemPopBase(-1);
    }

    // A hook object carried by an entity at `carrier`, the hook point `offset` above it.
    struct hookFixture {
        // Each hookFixture sits behind a unique_ptr, so the pointers into it, kept in objects and
        // in the hook, stay valid as hooks grows.
        hook_asset asset;
        hook_type hook = {};
        xEnt ent = {};
        xModelInstance model = {};
        xMat4x3 mat = {};
    };
    // Wires a hook record to its entity and model, puts the model's matrix at `at`, and appends
    // the hook's base to objects; sends to the hook land in `events` through recordEvent.
    hookFixture& addHook(const xVec3& at, const hook_asset& asset = sampleHook()) {
        hooks.push_back(std::make_unique<hookFixture>());
        hookFixture& h = *hooks.back();
        h.asset = asset;
        h.hook.base.kind = &zBungeeHookKind;
        h.hook.base.baseFlags = XBASE_ENABLED;
        h.hook.base.eventFunc = recordEvent;
        h.hook.asset = &h.asset;
        h.hook.ent = &h.ent;
        h.ent.model = &h.model;
        h.model.Mat = &h.mat;
        h.mat.pos = at;
        // objects keeps the order in which hooks are added; the catch picks the earlier hook on a
        // tie, so this order decides it.
        objects.push_back(&h.hook.base);
        return h;
    }
    // The mode set up for a scene holding the hooks made so far.
    void initScene() {
        // scene.objects points into the objects vector, so every hook must be added before this
        // call; a later push_back may move the storage.
        scene.objects = objects.data();
        scene.numObjects = static_cast<int32_t>(objects.size());
        init(scene);
    }

    // Logs the receiver and the event of each send that reaches it and reports it handled.
    // `events` is static so that this static callback can reach it; the tests that read it clear
    // it first.
    static int32_t recordEvent(xBase*, xBase* to, uint32_t event, const float*, xParamWidget,
                               uint32_t) {
        events.push_back({to, event});
        return 1;
    }
    struct sent {
        xBase* to;
        uint32_t event;
    };
    static inline std::vector<sent> events;

    zPlayerGlobals savedPlayer;
    _tagxPad* savedPad = nullptr;
    shared_type savedShared;
    settings_type savedFixed;
    int32_t savedCurrent = 0;
    xCamera savedCamera = {};

    _tagxPad pad = {};
    zPlayerCharData data = {};
    xEnt player = {};
    xEntFrame frame = {};
    xModelInstance model = {};
    xMat4x3 modelMat = {};
    xAnimPlay play = {};
    xAnimSingle single = {};
    xAnimState fallState = {};
    xAnimState idleState = {};
    zScene scene = {};
    std::vector<xBase*> objects;
    std::vector<std::unique_ptr<hookFixture>> hooks;
};

// ---- Settings and the animation table ----

TEST_F(zBungeeStateTest, SettingsTakeTheirDefaultsAndAreClampedIntoTheirRanges) {
    // Three keys set values outside their ranges; every other key is absent.
    std::string text = "VQ.state.bungee.dive.max_dist = 0.3\n"
                       "VQ.state.bungee.vel_blur = 4\n"
                       "VQ.state.bungee.dive.time = 0\n";
    xIniFile* ini = xIniParse(text.data(), static_cast<int>(text.size()));
    load_settings(*ini);
    EXPECT_FLOAT_EQ(fixed.damage_rot, 10.0f); // a missing key reads 0, raised to the minimum
    // Values below their range are raised (0.3 to 0.51, a time of 0 to 0.01), and vel_blur's 4 is
    // cut to 1.
    EXPECT_FLOAT_EQ(fixed.dive.max_dist, 0.51f);
    EXPECT_FLOAT_EQ(fixed.vel_blur, 1.0f);
    EXPECT_FLOAT_EQ(fixed.dive.time, 0.01f);
    EXPECT_FLOAT_EQ(fixed.fade_dist, 2.0f);
    EXPECT_FLOAT_EQ(fixed.horizontal.decay, 0.95f);
    EXPECT_FLOAT_EQ(fixed.top_anim_frac, 0.1f);
    xIniDestroy(ini);
}

// Counts every state and transition of the built table, then checks the bungee ones. BlendRecip is
// one over the blend time, so a dive time of 0.25 gives 4 and a hit time of 0.4 gives 2.5.
TEST_F(zBungeeStateTest, TheFirstCharactersTableGainsTheStatesAndTransitionsWithBlendsOfThatTime) {
    xAnimInit();
    fixed.dive.time = 0.25f;
    fixed.hit_anim_time = 0.4f;
    xAnimTable* t = zEntPlayer_AnimTable();
    int states = 0;
    for (const xAnimState* s = t->StateList; s != nullptr; s = s->Next)
        states++;
    int transitions = 0;
    for (const xAnimTransition* tr = t->TransitionList; tr != nullptr; tr = tr->Next)
        transitions++;
    EXPECT_EQ(states, 83);
    EXPECT_EQ(transitions, 151);

    ASSERT_NE(shared.dive_in, nullptr);
    EXPECT_NEAR(shared.dive_in->BlendRecip, 4.0f, 1e-4f);
    EXPECT_NEAR(shared.hit_in->BlendRecip, 2.5f, 1e-4f);
    EXPECT_STREQ(shared.fall_transition->Dest->Name, "Fall01");
    EXPECT_STREQ(shared.start_transition->Dest->Name, "bungee_mount_0");
    EXPECT_EQ(shared.start_transition->Priority, 1);
    // A later change of the settings leaves the built table alone.
    fixed.dive.time = 2.0f;
    EXPECT_NEAR(shared.dive_in->BlendRecip, 4.0f, 1e-4f);

    // Leaving the jump, the mount is tried before the jump's own end.
    const xAnimState* jump = xAnimTableGetState(t, "JumpStart01");
    ASSERT_NE(jump, nullptr);
    ASSERT_NE(jump->Default, nullptr);
    EXPECT_EQ(jump->Default->T, shared.start_transition);
    ASSERT_NE(jump->Default->Next, nullptr);
    EXPECT_STRNE(jump->Default->Next->T->Dest->Name, "bungee_mount_0");

    const xAnimState* hit = xAnimTableGetState(t, "bungee_hit_0");
    ASSERT_NE(hit, nullptr);
    // The hit animation plays through once (AUTO), while the cycle loops.
    EXPECT_EQ(hit->Flags & XANIM_STATE_MODE, XANIM_STATE_AUTO);
    EXPECT_EQ(xAnimTableGetState(t, "bungee_cycle_0")->Flags & XANIM_STATE_MODE, XANIM_STATE_LOOP);
}

TEST_F(zBungeeStateTest, TheHitChecksClearTheHitBitAndFollowTheMarks) {
    xAnimInit();
    xAnimTable* t = zEntPlayer_AnimTable();
    const xAnimState* hit = xAnimTableGetState(t, "bungee_hit_0");
    ASSERT_NE(hit, nullptr);
    // Goes through the hit state's default transitions in list order. Before each one it sets the
    // word afresh to the flags plus ANIM_HIT, then runs the condition with null arguments and
    // gathers the destinations that pass. Every condition, passing or not, must clear ANIM_HIT.
    auto passing = [&](uint32_t flags) {
        std::string names;
        for (const xAnimTransitionList* l = hit->Default; l != nullptr; l = l->Next) {
            shared.anim_flags = flags | ANIM_HIT;
            if (l->T->Conditional(l->T, nullptr, nullptr)) {
                names += l->T->Dest->Name;
                names += " ";
            }
            EXPECT_EQ(shared.anim_flags & ANIM_HIT, 0u);
        }
        return names;
    };
    // With no marks, the cycle follows; each mark picks its own state, and exactly one transition
    // passes in each case.
    EXPECT_EQ(passing(0), "bungee_cycle_0 ");
    EXPECT_EQ(passing(ANIM_DIVING), "bungee_dive_0 ");
    EXPECT_EQ(passing(ANIM_AT_TOP), "bungee_top_0 ");
    EXPECT_EQ(passing(ANIM_AT_BOTTOM), "bungee_bottom_0 ");
    // With ANIM_DEAD set, the death state wins over the top mark.
    EXPECT_EQ(passing(ANIM_DEAD | ANIM_AT_TOP), "bungee_death_0 ");
}

// ---- Set-up ----

class zBungeeDropTest : public assetpack::fixture {
  protected:
    // Builds a dynamic record whose type is the hash of "game_object:bungee_drop", followed by the
    // hash of the marker's name, a flag and a value; the value is what drops[i]->value reads back.
    static std::vector<uint8_t> drop(const char* point, uint32_t flag, uint32_t value) {
        assetpack::bytes b;
        b.u32(0).u8(0).u8(0).u16(0).u32(xStrHash("game_object:bungee_drop")).u16(1).u16(0);
        b.u32(xStrHash(point)).u32(flag).u32(value);
        return b.v;
    }
    // A marker of three floats, 12 bytes, plus `extra` zero bytes; the test shows that a 16-byte
    // marker (extra 4) gets its drop ignored.
    static std::vector<uint8_t> point(float x, float y, float z, size_t extra = 0) {
        assetpack::bytes b;
        b.f32(x).f32(y).f32(z).zero(extra);
        return b.v;
    }
    void SetUp() override {
        fixture::SetUp();
        // shared is saved, zeroed and marked existing around each test, as in the base fixture.
        savedShared = shared;
        shared = shared_type{};
        shared.flags = FLAG_EXISTS;
    }
    void TearDown() override {
        shared = savedShared;
        fixture::TearDown();
    }
    shared_type savedShared;
};

// The asset types the loader is given, ended by an empty row.
const PKRAssetType sDropTypes[] = {assetpack::typeRow("DYNA"), assetpack::typeRow("MRKR"),
                                   PKRAssetType{}};

TEST_F(zBungeeDropTest, ADropIsKeptOnlyWithAPointOfTwelveBytes) {
    using assetpack::asset;
    // D1 and D4 have 12-byte points, D2 names a point no asset holds, and D3's point is 16 bytes,
    // so only D1 and D4 are kept, in load order.
    load({asset("D1", "DYNA", drop("P1", 1, 77)), asset("D2", "DYNA", drop("MISSING", 0, 0)),
          asset("D3", "DYNA", drop("LONG", 0, 0)), asset("D4", "DYNA", drop("P4", 0, 5)),
          asset("P1", "MRKR", point(1.0f, 2.0f, 3.0f)),
          asset("LONG", "MRKR", point(9.0f, 9.0f, 9.0f, 4)),
          asset("P4", "MRKR", point(-4.0f, 0.5f, 8.0f))},
         sDropTypes);
    zScene sc = {};
    init(sc);
    ASSERT_EQ(shared.drop_count, 2u);
    EXPECT_FLOAT_EQ(shared.drop_points[0].x, 1.0f);
    EXPECT_FLOAT_EQ(shared.drop_points[0].y, 2.0f);
    EXPECT_FLOAT_EQ(shared.drop_points[0].z, 3.0f);
    // The drop keeps its record, so its value 77 reads back.
    EXPECT_EQ(uint32_t(shared.drops[0]->value), 77u);
    EXPECT_FLOAT_EQ(shared.drop_points[1].x, -4.0f);
    EXPECT_FLOAT_EQ(shared.drop_points[1].z, 8.0f);
    // init() marks the mode set up even though the scene holds no hooks.
    EXPECT_EQ(shared.flags, FLAG_EXISTS | FLAG_INITED);
}

TEST_F(zBungeeDropTest, DropsBeyondThirtyTwoAreIgnored) {
    using assetpack::asset;
    std::vector<vjpAsset> list;
    // Forty drops, each with its own point at x = i; the count stops at MAX_DROPS.
    for (int i = 0; i < 40; i++) {
        const std::string p = "P" + std::to_string(i);
        list.push_back(asset("D" + std::to_string(i), "DYNA", drop(p.c_str(), 0, uint32_t(i))));
        list.push_back(asset(p, "MRKR", point(float(i), 0.0f, 0.0f)));
    }
    load(list, sDropTypes);
    zScene sc = {};
    init(sc);
    EXPECT_EQ(shared.drop_count, MAX_DROPS);
}

TEST_F(zBungeeStateTest, HooksBeyondEightAreIgnoredAndAShortHookAssetMakesNoHook) {
    // Ten enabled hooks; the count stops at MAX_HOOKS, and the eighth slot holds the eighth hook
    // added.
    for (int i = 0; i < 10; i++)
        addHook({float(i), 0.0f, 0.0f});
    initScene();
    EXPECT_EQ(shared.hook_count, MAX_HOOKS);
    EXPECT_EQ(shared.hooks[7], &hooks[7]->hook);

    // One byte short of the record, or of its one link.
    std::vector<uint8_t> bytes(sizeof(hook_asset) + 32, 0);
    bytes[5] = 1; // one link
    hook_type h = {};
    // The same buffer is read one byte short and then whole. Short, load sets neither the asset
    // nor the links; whole, both are set, with one link.
    load(h, xAssetView(bytes.data(), uint32_t(bytes.size() - 1)));
    EXPECT_EQ(h.asset, nullptr);
    EXPECT_EQ(h.base.link, nullptr);
    load(h, xAssetView(bytes.data(), uint32_t(bytes.size())));
    EXPECT_NE(h.asset, nullptr);
    EXPECT_EQ(h.base.linkCount, 1);
    EXPECT_NE(h.base.link, nullptr);
}

// ---- Starting ----

TEST_F(zBungeeStateTest, OnlyTheFallingFirstCharacterInReachIsCaught) {
    hookFixture& h = addHook({0.0f, 10.0f, 0.0f});
    initScene();
    frame.transform.pos = {0.0f, 8.0f, 0.0f}; // 2 below the hook, inside radius 3
    // Each row changes one thing from the falling first character 2 below the hook: his state, the
    // character number, the control owner, or the pause left from a release.
    struct caseRow {
        const char* what;
        xAnimState* state;
        int32_t character;
        uint32_t owner;
        float pause;
        bool caught;
    };
    const caseRow cases[] = {
        {"falling", &fallState, 0, 0, 0.0f, true},
        {"standing", &idleState, 0, 0, 0.0f, false},
        {"second character", &fallState, 1, 0, 0.0f, false},
        {"the car", &fallState, 2, 0, 0.0f, false},
        {"a control owner", &fallState, 0, ZCONTROL_OWNER_CUTSCENE, 0.0f, false},
        {"the release pause", &fallState, 0, 0, 1.0f, false},
    };
    for (const caseRow& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from the same state: set up, not hooked, the row's pause, the row's
        // character and owner, the shadow at 7 and the player back at height 8.
        shared.flags = FLAG_EXISTS | FLAG_INITED;
        shared.state = nullptr;
        shared.hook = nullptr;
        shared.pause = c.pause;
        single.State = c.state;
        gCurrentPlayer = c.character;
        globals.player.controlOwner = c.owner;
        globals.player.playerShadow.castDistance = 7.0f;
        frame.transform.pos = {0.0f, 8.0f, 0.0f};
        events.clear();
        // One 60 Hz update either catches him, which sets the hook and FLAG_HOOKED, sends one
        // Mount to the hook and sets the shadow cast to 100, or changes none of these.
        update(&scene, 1.0f / 60.0f);
        EXPECT_EQ(shared.hook == &h.hook, c.caught);
        EXPECT_EQ((shared.flags & FLAG_HOOKED) != 0, c.caught);
        if (c.caught) {
            ASSERT_EQ(events.size(), 1u);
            EXPECT_EQ(events[0].to, &h.hook.base);
            EXPECT_EQ(events[0].event, 32u); // Mount
            EXPECT_FLOAT_EQ(globals.player.playerShadow.castDistance, 100.0f);
        } else {
            EXPECT_TRUE(events.empty());
            EXPECT_FLOAT_EQ(globals.player.playerShadow.castDistance, 7.0f);
        }
    }
    gCurrentPlayer = 0;
}

TEST_F(zBungeeStateTest, OfHooksAtEqualDistancesTheEarlierCatches) {
    // The first two hooks are 2 from the player, one on each side in z, and the third is 2.5 away.
    // The tie between the first two decides, and the one added first wins.
    addHook({0.0f, 10.0f, 2.0f});
    addHook({0.0f, 10.0f, -2.0f});
    hookFixture& far = addHook({0.0f, 10.0f, 2.5f});
    (void)far;
    initScene();
    frame.transform.pos = {0.0f, 10.0f, 0.0f};
    update(&scene, 1.0f / 60.0f);
    EXPECT_EQ(shared.hook, &hooks[0]->hook);
}

TEST_F(zBungeeStateTest, AHookThatCannotBounceDoesNotCatch) {
    // Damping 1 and a negative gravity each leave make_spring's model unusable, so neither hook
    // catches, even though both are 1 above the player.
    hook_asset stiff = sampleHook();
    stiff.damping = 1.0f;
    addHook({0.0f, 10.0f, 0.0f}, stiff);
    hook_asset upside = sampleHook();
    upside.gravity = -10.0f; // no positive stiffness
    addHook({0.0f, 10.0f, 0.0f}, upside);
    initScene();
    frame.transform.pos = {0.0f, 9.0f, 0.0f};
    update(&scene, 1.0f / 60.0f);
    EXPECT_EQ(shared.hook, nullptr);
    EXPECT_FALSE(active());
}

TEST_F(zBungeeStateTest, AttachingFliesOntoTheHookAtTheAttachTimeAndHandsOnTheRest) {
    hookFixture& h = addHook({0.0f, 10.0f, 0.0f});
    initScene();
    frame.transform.pos = {0.0f, 8.0f, 0.0f};
    modelMat.pos = frame.transform.pos;
    // He starts 2 below the hook with a vertical speed of -5; with dt 0.1, the 0.25 s flight spans
    // three updates.
    frame.velocity = {0.0f, -5.0f, 0.0f};
    const float dt = 0.1f;
    // Two frames of flight (the attach time is 0.25 s): still attaching, between the start
    // and the hook.
    ASSERT_TRUE(update(&scene, dt));
    ASSERT_EQ(shared.state, &attaching_state());
    // The flight starts from the player with his own speed, whatever earlier catches left.
    EXPECT_FLOAT_EQ(attaching_state().end_time, 0.25f);
    EXPECT_FLOAT_EQ(attaching_state().time, dt);
    update(&scene, dt);
    EXPECT_EQ(shared.state, &attaching_state());
    EXPECT_LT(frame.transform.pos.y, 10.0f);
    // u = 0.8: s = 1 - 2 (0.2)^2 = 0.92 of the way from the ballistic point to the hook.
    const float t = 0.2f;
    // Ballistic from 8 at speed -5 under gravity 30 for 0.2 s gives 8 - 1 - 0.6 = 6.4; 0.92 of the
    // way to 10 is 6.4 + 3.6 x 0.92 = 9.712.
    const float ballistic = 8.0f - 5.0f * t - 0.5f * 30.0f * t * t;
    EXPECT_NEAR(frame.transform.pos.y, ballistic + (10.0f - ballistic) * 0.92f, 1e-4f);
    EXPECT_FLOAT_EQ(frame.velocity.y, 0.0f);

    // The third frame passes the attach time: hanging starts at the hook and runs the 0.05 s
    // left over.
    update(&scene, dt);
    EXPECT_EQ(shared.state, &hanging_state());
    // The low four bits: exists, set up, hooked and hanging.
    EXPECT_EQ(shared.flags & 0xF, FLAG_EXISTS | FLAG_INITED | FLAG_HOOKED | FLAG_HANGING);
    const hanging_state_type& hs = hanging_state();
    // prev_offset is 0: hanging starts with the player on the hook point.
    EXPECT_NEAR(hs.prev_offset.y, 0.0f, 1e-6f);
    // At the hook he is above the bounce's top: the box puts him on it.
    EXPECT_FLOAT_EQ(hs.offset.y, hs.hook_data.top);
    (void)h;

    // A second catch sets its own flight up again.
    reset();
    // After reset(), the flags go back to set up but unhooked and the pause to 0, so the next
    // update can catch again; the flight time restarts at dt.
    shared.flags = FLAG_EXISTS | FLAG_INITED;
    shared.pause = 0.0f;
    frame.transform.pos = {0.0f, 8.0f, 0.0f};
    frame.velocity = {0.0f, 0.0f, 0.0f};
    update(&scene, dt);
    EXPECT_FLOAT_EQ(attaching_state().time, dt);
}

// ---- The spring ----

TEST_F(zBungeeStateTest, TheSpringModelFollowsTheHook) {
    // The expected numbers fit rest + E (rest - bottom) = -2, the first rise from the bottom
    // reaching the hook's top: rest = -(2 + 10E)/(1 + E) = -5.379917, top = 2 rest - bottom =
    // -0.759834, omega2 = 10 / 5.379917, sigma = -0.1 sqrt(omega2), omega_d = s sqrt(omega2),
    // max_speed = sqrt(omega2)(rest - bottom) ≈ 6.2989 and dive_accel = -10 x 0.5.
    const spring_model m = make_spring(sampleHook());
    // k = -10, s = sqrt(0.99), E = exp(-pi 0.1 s) = 0.731573.
    EXPECT_FLOAT_EQ(m.gravity, -10.0f);
    EXPECT_FLOAT_EQ(m.bottom, -10.0f);
    EXPECT_NEAR(m.top, -0.759834f, 1e-4f);
    EXPECT_NEAR(m.rest, -5.379917f, 1e-4f);
    EXPECT_NEAR(m.omega2, 1.858765f, 1e-4f);
    EXPECT_NEAR(m.sigma, -0.1363365f, 1e-5f);
    EXPECT_NEAR(m.omega_d, 1.356531f, 1e-4f);
    EXPECT_NEAR(m.max_speed, 6.29885f, 1e-3f);
    EXPECT_FLOAT_EQ(m.dive_accel, -5.0f);

    hook_asset undamped = sampleHook();
    undamped.damping = 0.0f;
    const spring_model u = make_spring(undamped);
    // With no damping, E is 1: the rest point -6 sits halfway between -2 and -10, the top is the
    // configured -2, and omega_d squared is 10 / 6.
    EXPECT_FLOAT_EQ(u.top, -2.0f);
    EXPECT_FLOAT_EQ(u.sigma, 0.0f);
    EXPECT_NEAR(u.omega_d, std::sqrt(10.0f / 6.0f), 1e-5f);
    EXPECT_TRUE(u.usable());

    hook_asset clamped = sampleHook();
    clamped.damping = 3.0f;
    // A damping of 3 is cut to 1, and a model damped that much is not usable.
    EXPECT_FLOAT_EQ(make_spring(clamped).damping, 1.0f);
    EXPECT_FALSE(make_spring(clamped).usable());
}

// Each test starts with the hanging state loaded from sampleHook: at the bottom of the bounce, at
// rest, with full control, no dive and the stick centred.
class zBungeeHangingTest : public zBungeeStateTest {
  protected:
    void SetUp() override {
        zBungeeStateTest::SetUp();
        hs.reset_props_vertical(hook);
        hs.reset_props_camera(hook);
        hs.hook_data.extent = hook.extent;
        hs.hook_data.turn_gain = 1.0f;
        hs.hook_data.turn_damping = 0.9f;
        hs.offset = {0.0f, hs.hook_data.bottom, 0.0f};
        hs.vel = {0.0f, 0.0f, 0.0f};
        hs.dive_timer = 0.0f;
        hs.control = 1.0f;
        hs.control_timer = 0.0f;
        hs.dead = false;
        hs.diving = false;
        hs.dive_ready = false;
        hs.stick[0] = hs.stick[1] = 0.0f;
        hs.stick_mag = 0.0f;
        hs.yaw = hs.yaw_rate = 0.0f;
    }
    hook_asset hook = sampleHook();
    // hs refers to the object hanging_state() returns, not one made per test, so SetUp sets each
    // field the tests read.
    hanging_state_type& hs = hanging_state();
};

TEST_F(zBungeeHangingTest, TheStepsFollowTheDampedSolution) {
    const float dt = 1.0f / 60.0f;
    // The spring values of sampleHook as TheSpringModelFollowsTheHook checks them; w0 is the
    // start, 10 below the hook, measured from the rest point: -4.620083.
    const double rest = -5.379917, sigma = -0.1363365, wd = 1.356531;
    const double w0 = -10.0 - rest;
    // a makes the speed 0 at t = 0, since the derivative there, sigma w0 + a wd, vanishes.
    const double a = (0.0 - w0 * sigma) / wd;
    for (int i = 1; i <= 120; i++) {
        hs.update_vmovement(dt);
        const double t = i * dt;
        const double y =
            rest + std::exp(sigma * t) * (w0 * std::cos(wd * t) + a * std::sin(wd * t));
        // 120 steps make 2 s, and each must stay within 2e-3 of the closed form.
        ASSERT_NEAR(hs.offset.y, y, 2e-3) << "frame " << i;
    }
}

TEST_F(zBungeeHangingTest, WithoutDampingTheBounceComesBackToTheBottom) {
    hook.damping = 0.0f;
    hs.reset_props_vertical(hook);
    hs.offset.y = -10.0f;
    // One undamped period, 2 pi / omega_d with omega_d = sqrt(10 / 6), about 4.87 s, split into
    // 600 steps.
    const float period = 2.0f * float(M_PI) / hs.omega_d;
    const int n = 600;
    float highest = -100.0f;
    for (int i = 0; i < n; i++) {
        hs.update_vmovement(period / n);
        highest = std::fmax(highest, hs.offset.y);
    }
    EXPECT_NEAR(hs.offset.y, -10.0f, 1e-2f);
    // Without damping, the swing peaks at the configured top, 2 below the hook, and ends where it
    // began.
    EXPECT_NEAR(highest, -2.0f, 1e-2f);
}

TEST_F(zBungeeHangingTest, ADiveAddsEnergyOnlyBelowTheBottomEnergy) {
    const float dt = 1.0f / 60.0f;
    // With this bit pressed and dive_ready set, one step starts the dive.
    pad.pressed = 0x10000;
    // At the bottom at rest the bounce has the bottom energy already: the dive changes
    // nothing.
    hs.dive_ready = true;
    hs.update_vmovement(dt);
    EXPECT_TRUE(hs.diving);
    EXPECT_GT(hs.dive_timer, 0.0f);
    const float withDive = hs.offset.y;
    // The same step again from the same start without the press: the position matches, so at the
    // bottom the dive adds nothing.
    hs.offset = {0.0f, -10.0f, 0.0f};
    hs.vel = {0.0f, 0.0f, 0.0f};
    hs.dive_timer = 0.0f;
    pad.pressed = 0;
    hs.update_vmovement(dt);
    EXPECT_FLOAT_EQ(withDive, hs.offset.y);

    // At the rest point at rest, the push is dive_accel dt (-5 / 60) on the speed.
    auto from = [&](float timer, float v0) {
        // Runs one step from the rest point with the given dive timer and starting speed, and
        // returns the new speed.
        hs.offset = {0.0f, hs.rest, 0.0f};
        hs.vel = {0.0f, v0, 0.0f};
        hs.dive_timer = timer;
        hs.update_vmovement(dt);
        return hs.vel.y;
    };
    EXPECT_FLOAT_EQ(from(1.0f, 0.0f), from(0.0f, -5.0f * dt));
    // The frame the timer runs out adds only what was left of it.
    EXPECT_FLOAT_EQ(from(0.004f, 0.0f), from(0.0f, -5.0f * 0.004f));
    // The timer stops at 0 rather than going below it.
    EXPECT_FLOAT_EQ(hs.dive_timer, 0.0f);
}

TEST_F(zBungeeHangingTest, TheDiveIsReadyAgainOnceTheRiseHasPassedATenthOfTheTopSpeed) {
    const float dt = 1.0f / 60.0f;
    hs.diving = true;
    hs.offset.y = hs.rest;
    hs.vel.y = -1.0f; // falling: still diving
    hs.update_vmovement(dt);
    EXPECT_TRUE(hs.diving);
    EXPECT_FALSE(hs.dive_ready);
    hs.offset.y = hs.rest;
    hs.vel.y = 0.2f * hs.max_speed; // rising past the mark
    hs.update_vmovement(dt);
    EXPECT_FALSE(hs.diving);
    EXPECT_FALSE(hs.dive_ready);
    // dive_ready comes back only once the top is reached after the dive has ended.
    hs.offset.y = hs.hook_data.top;
    hs.vel.y = 0.0f;
    hs.update_vmovement(dt);
    EXPECT_TRUE(hs.dive_ready);
}

// ---- Steering ----

TEST_F(zBungeeStateTest, StickBytesMapAsTheHangingStateReadsThem) {
    // The dead zone is |v| <= 40. Above it, v maps as (v - 40) / 87, and below it as (v + 40) /
    // 88, so 127 gives 1, -128 gives -1 and -127 gives -87/88.
    const struct {
        int v;
        float value;
    } rows[] = {{40, 0.0f},        {41, 1.0f / 87.0f},     {127, 1.0f}, {-128, -1.0f}, {-40, 0.0f},
                {-41, -1.0f / 88}, {-127, -87.0f / 88.0f}, {0, 0.0f}};
    for (const auto& r : rows)
        EXPECT_FLOAT_EQ(stick_value(r.v), r.value) << r.v;
}

TEST_F(zBungeeHangingTest, ButtonsOverrideTheStickAndADiagonalHasLengthRootTwo) {
    pad.analogRaw[0] = -128;
    // A held direction bit overrides the analog value: the stick at full negative, with right
    // held, still gives +1.
    pad.held = 0x20; // right
    hs.read_stick();
    EXPECT_FLOAT_EQ(hs.stick_mag, 1.0f);
    EXPECT_NEAR(hs.stick[0], 1.0f, 1e-6f);
    pad.held = 0x20 | 0x40;
    hs.read_stick();
    EXPECT_FLOAT_EQ(hs.stick_mag, std::sqrt(2.0f));
    pad.held = 0;
    pad.analogRaw[0] = 127;
    pad.analogRaw[1] = 0;
    // With the direction bits released, full stick scaled by control 0.5 gives a magnitude of 0.5.
    hs.control = 0.5f;
    hs.read_stick();
    EXPECT_FLOAT_EQ(hs.stick_mag, 0.5f);
}

TEST_F(zBungeeHangingTest, FullStickSwaysToTheExtent) {
    hs.offset.y = hs.rest;
    hs.stick[0] = 1.0f;
    hs.stick_mag = 1.0f;
    // The target, (1 + 0.05) x 4 the other way, is cut to the extent: the sway settles there.
    for (int i = 0; i < 1200; i++)
        hs.update_movement(1.0f / 60.0f);
    // 1200 steps make 20 s; the sway settles at -4 on x and stays 0 on z, since stick[1] is 0.
    EXPECT_NEAR(hs.offset.x, -4.0f, 1e-3f);
    EXPECT_NEAR(hs.offset.z, 0.0f, 1e-6f);
}

TEST_F(zBungeeHangingTest, TheAnimationWordCyclesThroughRequestMarkAndBackByHeight) {
    // The word is set from the dive timer and the height: a running timer gives ANIM_DIVING, the
    // top and the bottom give their marks, and the middle clears the word.
    const float top = hs.hook_data.top, bottom = hs.hook_data.bottom;
    const float middle = 0.5f * (top + bottom);
    shared.anim_flags = 0;
    hs.dive_timer = 0.3f;
    hs.offset.y = middle;
    hs.update_animation(0.0f);
    EXPECT_EQ(shared.anim_flags, ANIM_DIVING);
    hs.dive_timer = 0.0f;
    hs.update_animation(0.0f);
    EXPECT_EQ(shared.anim_flags, 0u);

    hs.offset.y = top;
    hs.update_animation(0.0f);
    EXPECT_EQ(shared.anim_flags, ANIM_AT_TOP);
    hs.update_animation(0.0f); // still at the top: the mark holds
    EXPECT_EQ(shared.anim_flags, ANIM_AT_TOP);
    hs.offset.y = middle;
    hs.update_animation(0.0f);
    EXPECT_EQ(shared.anim_flags, 0u);

    hs.offset.y = bottom;
    hs.update_animation(0.0f);
    EXPECT_EQ(shared.anim_flags, ANIM_AT_BOTTOM);
    hs.offset.y = middle;
    hs.update_animation(0.0f);
    EXPECT_EQ(shared.anim_flags, 0u);

    // Nothing happens while the hit bit is set.
    shared.anim_flags = ANIM_HIT;
    hs.offset.y = top;
    hs.update_animation(0.0f);
    EXPECT_EQ(shared.anim_flags, ANIM_HIT);
}

TEST_F(zBungeeHangingTest, ThePantsLastBoneSitsOnTheHookOnlyWhenThePartHasIt) {
    // body[0] copies the model's root, at the origin with identity axes; bone 2 stands at 7 so
    // that its copy into the part can be seen.
    xMat4x3 body[3] = {};
    body[0] = modelMat;
    body[2].pos = {7.0f, 7.0f, 7.0f};
    model.Mat = body;
    model.BoneCount = 2;
    std::vector<xMat4x3> mats(36);
    xModelInstance pants = {};
    pants.Mat = mats.data();
    // 35 bones, so the part has bone 34 and it is written.
    pants.BoneCount = 35;
    shared.player_model = &model;
    shared.pants_part = &pants;
    shared.hook_loc = {1.0f, 20.0f, 3.0f};
    hs.offset = {0.0f, -5.0f, 0.0f};
    hs.yaw = 0.0f;
    hs.update_animation(0.0f);
    // Bone 2 of the part takes the body's bone 2.
    EXPECT_FLOAT_EQ(mats[2].pos.x, 7.0f);
    // The body stands at the hook point + offset, so the hook is 5 above its root.
    EXPECT_NEAR(mats[34].pos.x, 0.0f, 1e-5f);
    EXPECT_NEAR(mats[34].pos.y, 5.0f, 1e-5f);
    EXPECT_NEAR(mats[34].pos.z, 0.0f, 1e-5f);

    // A part of 20 bones on 21 matrices: bone 34 lies past its end.
    std::vector<xMat4x3> few(21);
    pants.Mat = few.data();
    pants.BoneCount = 20;
    hs.update_animation(0.0f); // a part without bone 34 is left alone (no write past it)
    EXPECT_FLOAT_EQ(few[2].pos.x, 7.0f);
    shared.player_model = nullptr;
    shared.pants_part = nullptr;
}

// ---- The camera ----

TEST_F(zBungeeHangingTest, StraightBelowTheHookTheCameraEasesToItsDistanceAbove) {
    shared.hook_loc = {0.0f, 50.0f, 0.0f};
    hs.offset = {0.0f, -8.0f, 0.0f}; // more than cam_distance 5 below
    hs.vel = {0.0f, 0.0f, 0.0f};
    // cam_offset and cam_dir start away from the answer, to show that one update reaches it; with
    // cam_follow 1 on every axis, the camera moves the whole way in one step.
    hs.cam_offset = {3.0f, 1.0f, 2.0f};
    hs.cam_dir = {0.0f, 0.0f, 1.0f};
    hs.update_camera(1.0f / 60.0f);
    EXPECT_NEAR(hs.cam_offset.x, 0.0f, 1e-5f);
    EXPECT_NEAR(hs.cam_offset.y, -3.0f, 1e-5f); // the player's offset + 5
    EXPECT_NEAR(hs.cam_offset.z, 0.0f, 1e-5f);
    // The camera's world height is the hook's 50 plus the offset -3.
    EXPECT_NEAR(globals.camera.mat.pos.y, 47.0f, 1e-4f);

    // Falling at the top speed adds the record's speed distance.
    hook.cam_speed_dist = 2.0f;
    hs.reset_props_camera(hook);
    hs.vel.y = -hs.max_speed;
    hs.update_camera(1.0f / 60.0f);
    // At full speed, the distance above the player grows by the speed distance 2, from 5 to 7: -8
    // + 7 = -1.
    EXPECT_NEAR(hs.cam_offset.y, -1.0f, 1e-4f);
}

TEST_F(zBungeeHangingTest, SlowTurnRatesTurnFiftyTimesFaster) {
    // Each row gives a turn rate and the rate that acts: 0.05 acts as 2.5, fifty times as much,
    // while 0.1 acts as itself.
    for (const auto& row : {std::pair{0.05f, 2.5f}, std::pair{0.1f, 0.1f}}) {
        hs.hook_data.cam_turn_rate = row.first;
        hs.offset = {0.0f, -10.0f, 0.0f};
        hs.cam_offset = {0.0f, 0.0f, 0.0f}; // the player straight below the camera
        hs.cam_dir = {1.0f, 0.0f, 0.0f};
        const float dt = 0.1f;
        hs.update_camera_direction(dt);
        const float k = row.second * dt;
        // cam_dir moves a fraction k of the way to straight down, where the player is, and is then
        // normalized. At rate 0.05, k = 0.25, so (0.75, -0.25) becomes (0.9487, -0.3162).
        xVec3 want = {1.0f - k, -k, 0.0f};
        const float len = std::sqrt(want.x * want.x + want.y * want.y);
        EXPECT_NEAR(hs.cam_dir.x, want.x / len, 1e-5f) << row.first;
        EXPECT_NEAR(hs.cam_dir.y, want.y / len, 1e-5f) << row.first;
    }
}

TEST_F(zBungeeHangingTest, FollowFactorsSnapOrFreezeAnAxisAndSettleClearsTheAngle) {
    hs.hook_data.base_yaw = 0.0f;
    hs.hook_data.cam_swing = 0.0f;
    hs.hook_data.cam_follow[0] = 1.0f;
    hs.hook_data.cam_follow[1] = 0.0f;
    hs.hook_data.cam_follow[2] = 0.5f;
    // Follow 1 takes x all the way to 4, follow 0 leaves y at 0, and follow 0.5 takes z halfway to
    // 4.
    hs.cam_offset = {0.0f, 0.0f, 0.0f};
    hs.interpolate_camera_loc({4.0f, 6.0f, 8.0f});
    EXPECT_FLOAT_EQ(hs.cam_offset.x, 4.0f);
    EXPECT_FLOAT_EQ(hs.cam_offset.y, 0.0f);
    EXPECT_FLOAT_EQ(hs.cam_offset.z, 4.0f);

    hs.offset = {0.0f, -10.0f, 0.0f};
    hs.cam_dir = {0.0f, 0.0f, 1.0f};
    hs.cam_offset = {0.0f, 5.0f, -5.0f};
    // cam_settle_factor is 1 minus the settle: a settle of 1 clears the angle offset in one step,
    // and a settle of 0 leaves it.
    hs.cam_angle_offset = 0.7f;
    hs.cam_settle_factor = 1.0f - 1.0f; // settle 1
    hs.update_camera_direction(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(hs.cam_angle_offset, 0.0f);
    hs.cam_angle_offset = 0.7f;
    hs.cam_settle_factor = 1.0f - 0.0f; // settle 0
    hs.update_camera_direction(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(hs.cam_angle_offset, 0.7f);
}

} // namespace

// ---- Bumps, hurts and letting go ----

namespace {

// The parameters of the last "Hit" a test object heard.
std::vector<float> sHitParam;

// Adds to the hanging set-up: damage on, health 3 in both the character data and the hanging
// state, no letting go, a full control ramp, and a player sphere of 0.5.
class zBungeeContactTest : public zBungeeHangingTest {
  protected:
    void SetUp() override {
        zBungeeHangingTest::SetUp();
        globals.player.g.DamageEnabled = 1;
        globals.player.damageTimer = 0.0f;
        data.Health = 3;
        hs.health = 3;
        hs.letting_go = false;
        hs.control_ramp = 1.0f;
        hs.hook_data.hurt_speed = -1.0e38f; // the record's 0: every contact counts
        hs.hook_data.bump_speed = -1.0e38f;
        shared.anim_flags = 0;
        events.clear();
        player.bound.type = XBOUND_TYPE_SPHERE;
        player.bound.sph.r = 0.5f;
    }
    // An entity that collides with the hanging player, its sphere bound at `at`.
    xEnt& ent(const xBaseKind* kind, const xVec3& at, float r) {
        // Each entity sits behind a unique_ptr, so its address holds as entities grows; its masks
        // are 0x10, and events sent to it go through recordEvent.
        auto e = std::make_unique<xEnt>();
        e->base.kind = kind;
        e->base.baseFlags = XBASE_ENABLED;
        e->base.eventFunc = recordEvent;
        e->collCheckMask = 0x10;
        e->collPenMask = 0x10;
        e->bound.type = XBOUND_TYPE_SPHERE;
        e->bound.sph.center = at;
        e->bound.sph.r = r;
        entities.push_back(std::move(e));
        return *entities.back();
    }
    std::vector<std::unique_ptr<xEnt>> entities;
};

} // namespace

TEST_F(zBungeeContactTest, OutsideTheBoxTheNormalIsScaledPerAxisAndTheSpeedIntoItRemoved) {
    // Two axes out: x and z beyond the extent 4.
    hs.offset = {5.0f, hs.rest, 5.0f};
    hs.vel = {1.0f, 0.0f, 0.0f};
    EXPECT_TRUE(hs.boundary_repath());
    EXPECT_FLOAT_EQ(hs.offset.x, 4.0f);
    EXPECT_FLOAT_EQ(hs.offset.z, 4.0f);
    // n = (-0.70710677, 0, -0.70710677): v - n (n . v) = (0.5, 0, -0.5).
    EXPECT_NEAR(hs.vel.x, 0.5f, 1e-6f);
    EXPECT_NEAR(hs.vel.z, -0.5f, 1e-6f);
    // Three: above the top as well; n = -0.57735026 on each axis.
    hs.offset = {-5.0f, 1.0f, 6.0f};
    hs.vel = {1.0f, 0.0f, 0.0f};
    EXPECT_TRUE(hs.boundary_repath());
    EXPECT_FLOAT_EQ(hs.offset.x, -4.0f);
    EXPECT_FLOAT_EQ(hs.offset.y, hs.hook_data.top);
    EXPECT_FLOAT_EQ(hs.offset.z, 4.0f);
    // n = (0.57735026, -0.57735026, -0.57735026), n . v = 0.57735026.
    EXPECT_NEAR(hs.vel.x, 2.0f / 3.0f, 1e-6f);
    EXPECT_NEAR(hs.vel.y, 1.0f / 3.0f, 1e-6f);
    EXPECT_NEAR(hs.vel.z, 1.0f / 3.0f, 1e-6f);
    // Inside: nothing moves.
    hs.offset = {0.0f, hs.rest, 0.0f};
    EXPECT_FALSE(hs.boundary_repath());
}

TEST_F(zBungeeContactTest, GatheringTakesCharactersThenDynamicsThenStaticsInTheSweptSphere) {
    // The hook is at 20 and the offset moves from -6 to -8, so the player goes from 14 to 12. The
    // sweep's centre is 13, and its radius is half the 2 travelled plus his 0.5.
    shared.hook_loc = {0.0f, 20.0f, 0.0f};
    hs.prev_offset = {0.0f, -6.0f, 0.0f};
    hs.offset = {0.0f, -8.0f, 0.0f};
    // The sweep: centre (0, 13, 0), radius 1 + 0.5.
    xEnt& stat = ent(nullptr, {0.0f, 13.0f, 1.9f}, 0.5f);
    xEnt& dyn = ent(nullptr, {0.0f, 11.0f, 0.0f}, 0.7f);
    xEnt& npc = ent(nullptr, {1.2f, 13.0f, 0.0f}, 0.4f);
    xEnt& far = ent(nullptr, {0.0f, 13.0f, 3.0f}, 0.5f);
    xEnt& oneMask = ent(nullptr, {0.0f, 13.0f, 0.0f}, 0.5f);
    oneMask.collPenMask = 0;
    // stat is 1.9 from the centre, within 1.5 + 0.5, while far is 3.0 off, beyond it. dyn is 2
    // below, within 2.2, and npc is 1.2 aside, within 1.9. oneMask overlaps but has a pen mask of
    // 0, so it is left out.
    xEnt* stats[] = {&stat, &far, &oneMask};
    xEnt* dyns[] = {&dyn};
    xEnt* npcs[] = {&npc};
    xScene sc = {};
    sc.stats = stats;
    sc.numStats = 3;
    sc.dyns = dyns;
    sc.numDyns = 1;
    sc.npcs = npcs;
    sc.numNPCs = 1;
    hs.collide_start(sc);
    ASSERT_EQ(hs.ent_count, 3);
    EXPECT_EQ(hs.ents[0].ent, &npc);
    // Characters come first with kind 0, then dynamics with 1, then statics with 2.
    EXPECT_EQ(hs.ents[0].kind, 0u);
    EXPECT_EQ(hs.ents[1].ent, &dyn);
    EXPECT_EQ(hs.ents[1].kind, 1u);
    EXPECT_EQ(hs.ents[2].ent, &stat);
    EXPECT_EQ(hs.ents[2].kind, 2u);
    EXPECT_FALSE(hs.env.hit);

    // Beyond 256 the rest are ignored.
    std::vector<xEnt*> many(300, &stat);
    // 300 copies of one static fill the list up to MAX_CONTACTS, and the rest are dropped.
    sc.stats = many.data();
    sc.numStats = 300;
    hs.collide_start(sc);
    EXPECT_EQ(hs.ent_count, MAX_CONTACTS);
}

TEST_F(zBungeeContactTest, AnyContactHurtsOncePerCoolDownWhenTheHurtSpeedIsZero) {
    xEnt& wall = ent(nullptr, {0.0f, 0.0f, 0.0f}, 1.0f);
    // Kind 2 marks a static, and hits starts at 0.
    ent_info info = {2, &wall, 0};
    xCollis coll = {};
    // The first contact hurts: it returns 1, takes a point of health, sets the damage timer to 2
    // and raises ANIM_HIT.
    EXPECT_FLOAT_EQ(hs.trigger_collision(info, 0.0f, coll), 1.0f);
    EXPECT_EQ(data.Health, 2);
    EXPECT_FLOAT_EQ(globals.player.damageTimer, 2.0f);
    EXPECT_EQ(shared.anim_flags & ANIM_HIT, ANIM_HIT);
    hs.trigger_collision(info, 0.0f, coll); // inside the cool-down
    EXPECT_EQ(data.Health, 2);
    // The second contact still counts in hits but does no harm while the damage timer runs.
    EXPECT_EQ(info.hits, 2u);

    // With damage off a bump does nothing.
    globals.player.damageTimer = 0.0f;
    globals.player.g.DamageEnabled = 0;
    hs.trigger_collision(info, 0.0f, coll);
    EXPECT_EQ(data.Health, 2);
}

TEST_F(zBungeeContactTest, AButtonIsPressedOnlyWhenItTakesBumpsAndIsUp) {
    struct row {
        uint32_t mask;
        uint32_t state;
        bool pressed;
    };
    // Each row differs from the first in its mask or its state; the button is hit at speed 5.
    for (const row& r : {row{0x20, ZBUTTON_STATE_UP, true}, row{0x01, ZBUTTON_STATE_UP, false},
                         row{0x20, ZBUTTON_STATE_DOWN, false}}) {
        _zEntButton button = {};
        button.ent.ent.base.kind = &zEntButtonKind;
        button.ent.ent.base.baseFlags = XBASE_ENABLED;
        button.ent.ent.base.eventFunc = recordEvent;
        button.pressMask = r.mask;
        button.state = r.state;
        ent_info info = {1, &button.ent.ent, 0};
        events.clear();
        xCollis coll = {};
        hs.trigger_collision(info, 5.0f, coll);
        // A press shows as event 55 being the first event sent to the button.
        EXPECT_EQ(!events.empty() && events[0].event == 55u, r.pressed) << r.mask << " " << r.state;
        EXPECT_EQ(data.Health, 3); // a button never hurts
    }
}

TEST_F(zBungeeContactTest, ASimpleObjectIsHitAndACharacterNeitherHurtsNorIsTouched) {
    xEnt& simple = ent(&zEntSimpleObjKind, {0.0f, 0.0f, 0.0f}, 1.0f);
    // The simple object records the four parameters of event 58, the hit the test expects.
    simple.base.eventFunc = [](xBase*, xBase*, uint32_t event, const float* p, xParamWidget,
                               uint32_t) -> int32_t {
        if (event == 58 && p != nullptr)
            sHitParam.assign(p, p + 4);
        return 1;
    };
    sHitParam.clear();
    ent_info info = {1, &simple, 0};
    xCollis coll = {};
    hs.trigger_collision(info, 5.0f, coll);
    EXPECT_EQ(sHitParam, (std::vector<float>{1.0f, 9.0f, 0.0f, 0.0f}));
    EXPECT_EQ(data.Health, 3);

    // Landing hard on a character: nothing, unless its surface hurts.
    xEnt& npc = ent(nullptr, {0.0f, 0.0f, 0.0f}, 1.0f);
    // Kind 0 is a character; even at speed 100 it gets no event and costs no health.
    ent_info who = {0, &npc, 0};
    events.clear();
    hs.trigger_collision(who, 100.0f, coll);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(data.Health, 3);
}

TEST_F(zBungeeContactTest, LostHealthGivesTheHitAndTheLastPointEndsTheModeWithADeath) {
    // Health lost elsewhere is noticed too.
    data.Health = 2;
    hs.yaw_rate = 0.0f;
    // hs.health is still 3 while the character data reads 2, so check_damage sees a lost point
    // without any contact.
    hs.check_damage(false);
    EXPECT_FLOAT_EQ(globals.player.damageTimer, 2.0f);
    EXPECT_FLOAT_EQ(hs.control_timer, 2.0f);
    EXPECT_FLOAT_EQ(hs.control_ramp, 2.0f);
    // The hit sets a spin that is not 0 and lies within 10 pi either way.
    EXPECT_LE(std::fabs(hs.yaw_rate), float(M_PI) * 10.0f);
    EXPECT_NE(hs.yaw_rate, 0.0f);
    EXPECT_EQ(shared.anim_flags & ANIM_HIT, ANIM_HIT);
    EXPECT_FALSE(hs.dead);

    // The input comes back from 0 over the two seconds.
    hs.control_timer = 1.5f;
    // The death: every object but groups hears "PlayerDeath" once.
    xBase group = {};
    group.baseType = BT_GROUP;
    group.baseFlags = XBASE_ENABLED;
    group.eventFunc = recordEvent;
    xBase other = {};
    other.baseType = BT_SIMPLE_OBJECT;
    other.baseFlags = XBASE_ENABLED;
    other.eventFunc = recordEvent;
    // The group comes first in the list, and only the other object hears event 51.
    xBase* list[] = {&group, &other};
    zScene sc = {};
    sc.objects = list;
    sc.numObjects = 2;
    zScene* savedScene = globals.sceneCur;
    // sceneCur points at the local scene only for the call and is put back before any check, so a
    // failing ASSERT cannot leave it pointing at the stack.
    globals.sceneCur = &sc;
    // The shadow stands at 100, as a catch sets it; the death puts back the 7 saved in
    // oldShadowCastDistance.
    oldShadowCastDistance = 7.0f;
    globals.player.playerShadow.castDistance = 100.0f;
    gBungeeDeath = 0;
    events.clear();
    data.Health = 0;
    hs.check_damage(true);
    globals.sceneCur = savedScene;
    EXPECT_TRUE(hs.dead);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].to, &other);
    EXPECT_EQ(events[0].event, 51u);
    EXPECT_EQ(gBungeeDeath, 1u);
    EXPECT_FLOAT_EQ(globals.player.damageTimer, 20.0f);
    EXPECT_FLOAT_EQ(globals.player.playerShadow.castDistance, 7.0f);
    EXPECT_EQ(shared.anim_flags & ANIM_DEAD, ANIM_DEAD);
    EXPECT_FLOAT_EQ(hs.hook_data.damping, 0.5f);
    // gBungeeDeath is a global, so it is cleared for the next test to start from 0.
    gBungeeDeath = 0;
}

TEST_F(zBungeeContactTest, LettingGoThrowsFromTheHookOntoTheDropPointInTheReleaseTime) {
    hookFixture& h = addHook({0.0f, 20.0f, 0.0f});
    shared.hook = &h.hook;
    shared.hook_loc = {0.0f, 20.0f, 0.0f};
    hs.hook_data.release_time = 1.5f;
    // No drop point in range: the press does nothing.
    shared.drop_count = 1;
    static const drop_asset none = {};
    shared.drops[0] = &none;
    shared.drop_points[0] = {0.0f, 0.0f, 30.0f}; // beyond the drop radius 20
    // The pressed bit this test uses to let go.
    pad.pressed = 0x80000;
    EXPECT_FALSE(hs.start_letting_go());
    EXPECT_FALSE(hs.letting_go);

    // This point is sqrt(36 + 144 + 81) ≈ 16.2 from the hook, inside the drop radius 20.
    shared.drop_points[0] = {6.0f, 8.0f, -9.0f};
    EXPECT_TRUE(hs.start_letting_go());
    EXPECT_TRUE(hs.letting_go);
    // Thrown from the hook under the player's gravity (30), it lands on the point at 1.5 s.
    const float t = 1.5f, g = 30.0f;
    // Solving the checks gives x = 6 / 1.5 = 4 and z = -9 / 1.5 = -6, and for y, 20 + 1.5 v -
    // 33.75 = 8 gives v = 14.5.
    const xVec3 v = hs.release_vel;
    EXPECT_NEAR(20.0f + v.y * t - 0.5f * g * t * t, 8.0f, 1e-4f);
    EXPECT_NEAR(v.x * t, 6.0f, 1e-5f);
    EXPECT_NEAR(v.z * t, -9.0f, 1e-5f);

    // The cord pulls him back up to the hook; then the mode ends.
    hs.hook_data.retract_accel = 20.0f;
    hs.offset = {0.0f, -8.0f, 0.0f};
    hs.vel = {0.0f, 0.0f, 0.0f};
    xScene sc = {};
    float dt = 1.0f / 60.0f;
    int frames = 0;
    int32_t r = 1;
    // detach_update returns 1 while the cord pulls and -1 once the mode ends; the 600-frame cap,
    // 10 s, keeps the loop finite.
    while ((r = hs.detach_update(sc, dt)) == 1 && frames < 600)
        frames++;
    EXPECT_EQ(r, -1);
    EXPECT_LT(frames, 600);
    // He ends at or above the hook point, or within sqrt(0.1) ≈ 0.32 of it.
    EXPECT_TRUE(hs.offset.y >= 0.0f || xVec3Dot(&hs.offset, &hs.offset) <= 0.1f);
}

TEST_F(zBungeeContactTest, TheStopThrowsThePlayerAndGivesBackWhatHangingTook) {
    hookFixture& h = addHook({0.0f, 20.0f, 0.0f});
    // Both masks carry the 0x10 bit that the contact entities here use; stop() clears that bit and
    // leaves the rest, taking 0x13 to 0x03 and 0x12 to 0x02.
    h.ent.collCheckMask = 0x13;
    h.ent.collPenMask = 0x12;
    shared.hook = &h.hook;
    // hook_loc is 21, not the carrier's 20, and the player is put at hook_loc.
    shared.hook_loc = {0.0f, 21.0f, 0.0f};
    shared.flags = FLAG_EXISTS | FLAG_INITED | FLAG_HOOKED | FLAG_HANGING;
    hs.hook_data.release_time = 1.5f;
    hs.release_vel = {2.0f, 15.0f, -3.0f};
    hs.dead = false;
    oldShadowCastDistance = 7.0f;
    globals.player.playerShadow.castDistance = 100.0f;
    events.clear();
    hs.stop();
    EXPECT_FLOAT_EQ(frame.transform.pos.y, 21.0f);
    EXPECT_FLOAT_EQ(frame.velocity.y, 15.0f);
    EXPECT_FLOAT_EQ(frame.velocity.z, -3.0f);
    EXPECT_FLOAT_EQ(modelMat.pos.y, 21.0f);
    // The pause is the release time, 1.5, the kind of pause that keeps the catch test's release
    // case from catching.
    EXPECT_FLOAT_EQ(shared.pause, 1.5f);
    EXPECT_EQ(shared.flags & FLAG_HANGING, 0u);
    EXPECT_FLOAT_EQ(globals.player.playerShadow.castDistance, 7.0f);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].event, 33u); // Dismount
    EXPECT_EQ(h.ent.collCheckMask, 0x03);
    EXPECT_EQ(h.ent.collPenMask, 0x02);
}
