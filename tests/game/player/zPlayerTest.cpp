// The player object: its creation for the scene's player slots, its reset, the lip-sync of
// spoken lines, and the trigger test along the player's path.
#include "core/anim/xAnim.h"
#include "core/base/xBaseKind.h"
#include "core/camera/xCamera.h"
#include "core/debug/xTrace.h"
#include "core/event/xEvent.h"
#include "core/model/xModel.h"
#include "core/scene/xScene.h"
#include "game/entity/zEntTrigger.h"
#include "game/hud/zHud.h"
#include "game/player/zConfig.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zPlayer.h"
#include "game/scene/zSceneLoadTestUtil.h"
#include "game/ui/zUICustomExtras.h"
#include "game/zGame.h"
#include "game/zGameState.h"
#include "game/zGlobals.h"
#include "platform/pad/iPad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace zscenetest;

// ---- Creation and reset --------------------------------------------------------------------

namespace {

// Fixture for tests that load a scene and build the player. Set-up and tear-down both clear the
// config maps and the HUD and put back the game mode, the state, the current player, the car
// camera and the costume query, so one test's choices never reach the next.
class zPlayerCreateTest : public sceneLoadTest {
  protected:
    void SetUp() override {
        sceneLoadTest::SetUp();
        // Clears the scene-to-player entries that the tests add with
        // zConfig_setScenePlayer_MapEntry, so each test maps only the tags it sets.
        zConfig_resetMaps();
        // Starts with an empty HUD, so the count checked after zGamePlayersInit holds only the
        // elements that the player init added.
        zHud::hud_system::instance().destroy();
        gGameState = 0;
        // No alternate costume switched on: the extras and cheats a player turned on stay
        // on from scene to scene, and an earlier test may have left one on.
        zUICustomExtrasManager::SetCostumeQuery([](int32_t) { return 0u; });
    }
    void TearDown() override {
        gGameMode = eGameMode_None;
        gGameState = 0;
        gCurrentPlayer = 0;
        carCam = nullptr;
        zUICustomExtrasManager::SetCostumeQuery(nullptr);
        zHud::hud_system::instance().destroy();
        zConfig_resetMaps();
        sceneLoadTest::TearDown();
    }
    // Keeps the recorded steps that start with "player " (rfind at position 0 is a prefix test),
    // except "player packs", so the expected lists name only the init and reset steps.
    std::vector<std::string> playerSteps() const {
        std::vector<std::string> out;
        for (const std::string& s : steps())
            if (s.rfind("player ", 0) == 0 && s != "player packs")
                out.push_back(s);
        return out;
    }
};

} // namespace

// Three tags are mapped, so three slots are built. They run from the highest down, and the entity
// set-up runs only inside the first one (slot 2). The car step also comes only there. The reset
// comes once, after slot 0.
TEST_F(zPlayerCreateTest, SlotsInitialiseFromTheLastAndTheEntitySetUpRunsOnce) {
    scenePack("CR01", {asset("PLAYER", code("PLYR"), entity("PLAYER", 3))});
    for (const char* tag : {"PLS1", "PLP2", "PLY2"})
        zConfig_setScenePlayer_MapEntry(code("CR01"), code(tag));
    gGameMode = eGameMode_Game;
    zSceneInit(code("CR01"), 0);
    zPlayerVQ* player = zPlayerGet();
    ASSERT_NE(player, nullptr);

    // Drops the steps that zSceneInit recorded, so only those of zGamePlayersInit are compared.
    steps().clear();
    zGamePlayersInit(code("CR01"));
    EXPECT_EQ(playerSteps(), (std::vector<std::string>{
                                 "player init slot 2",
                                 "player entity set-up",
                                 "player car",
                                 "player init slot 1",
                                 "player second character, costume 1",
                                 "player init slot 0",
                                 "player first character, costume 0",
                                 "player reset",
                             }));
    // Slot 0 came last: the asset names its model.
    const xEntAsset* a = static_cast<const xEntAsset*>(xSTFindAsset(xStrHash("PLAYER"), nullptr));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(uint32_t(a->modelInfoID), xStrHash("costume_vq_1_bind.MINF"));
    // PLS1 is the first tag mapped, and it belongs to slot 0, which ran last.
    EXPECT_EQ(globals.player.currentTag, code("PLS1"));
    EXPECT_EQ(gCurrentPlayer, 0);

    xEnt& ent = player->ent;
    EXPECT_EQ(player->flags & 0x180u, 0x180u);
    EXPECT_NE(ent.base.baseFlags & XBASE_ENABLED, 0);
    EXPECT_NE(ent.flags & XENT_VISIBLE, 0);
    EXPECT_EQ(ent.base.eventFunc, &zPlayer::zPlayerEventCB);
    // The entity set-up marked the player as set up. The reset that ends zGamePlayersInit clears
    // the mark, so it reads 0 here.
    EXPECT_EQ(player->entityInitialised, 0); // the reset clears it

    // In game mode the HUD elements join the HUD, each at the head of its list.
    zHud::hud_system& hud = zHud::hud_system::instance();
    // Each element joins at the head, so index 0 holds the one added last (nitro) and index 4 the
    // one added first (wumbbyRoviz).
    ASSERT_EQ(hud.count(), 5);
    EXPECT_EQ(hud.element(4), &player->wumbbyRoviz);
    EXPECT_EQ(hud.element(3), &player->manliness);
    EXPECT_EQ(hud.element(2), &player->treasureChest);
    EXPECT_EQ(hud.element(1), &player->wobbinFlinder);
    EXPECT_EQ(hud.element(0), &player->nitro);

    // Outside game mode they do not.
    hud.destroy();
    // The same init in title mode must add nothing, so the HUD is emptied first to make the zero
    // count meaningful.
    gGameMode = eGameMode_Title;
    zGamePlayersInit(code("CR01"));
    EXPECT_EQ(hud.count(), 0);
}

TEST_F(zPlayerCreateTest, ResetDuringPlayKeepsThePlayerKindAndTheCarCamera) {
    scenePack("RS01", {asset("PLAYER", code("PLYR"), entity("PLAYER", 3))});
    zSceneInit(code("RS01"), 0);
    zPlayerVQ* player = zPlayerGet();
    ASSERT_NE(player, nullptr);
    // A camera whose update does nothing. Only its address matters: the reset must leave carCam
    // pointing at it.
    struct stillCam : xCam {
        void update(xScene&, float) override {}
    } cam;
    // With a nonzero game state the current player is kept. With state 0 the tag chooses it: PLS1
    // and PLY4 give 0, PLP4 gives 1, PLY2 gives 2 and PLD1 gives 3, whatever the value before.
    const struct {
        int state;
        const char* tag;
        int before;
        int after;
    } cases[] = {
        {1, "PLS1", 1, 1}, {2, "PLY2", 1, 1}, {0, "PLS1", 1, 0}, {0, "PLP4", 0, 1},
        {0, "PLY2", 0, 2}, {0, "PLD1", 0, 3}, {0, "PLY4", 2, 0},
    };
    for (const auto& c : cases) {
        gGameState = c.state;
        gCurrentPlayer = c.before;
        carCam = &cam;
        globals.player.currentTag = code(c.tag);
        // Non-default values, so the reset's clearing can be seen: the trigger point goes back to
        // NO_POINT, the set-up mark to 0 and the talk index to -1.
        player->triggerPoint = {1, 2, 3};
        player->entityInitialised = 1;
        zPlayer::playerTalkData.index = 2;
        zPlayerReset(&player->ent);
        EXPECT_EQ(gCurrentPlayer, c.after) << c.state << " " << c.tag;
        EXPECT_EQ(carCam, &cam) << c.state << " " << c.tag;
        EXPECT_EQ(player->triggerPoint.x, zPlayer::NO_POINT);
        EXPECT_EQ(player->entityInitialised, 0);
        EXPECT_EQ(zPlayer::playerTalkData.index, -1);
    }
}

// ---- Talk ----------------------------------------------------------------------------------

namespace {

// Builds the least chain the talk code reads: the player's entity points to a model, the model to
// an anim play, and the play to one single, whose first bilinear value is the jaw. The player is
// installed as the global player entity while the object lives.
struct talkingPlayer {
    std::unique_ptr<zPlayerVQ> player = std::make_unique<zPlayerVQ>();
    xAnimSingle single = {};
    xAnimPlay play = {};
    xModelInstance model = {};
    // Member initialisers run before the constructor body, so this captures the global player
    // entity before it is overwritten.
    xEnt* saved = globals.player.ent;

    talkingPlayer() {
        play.NumSingle = 1;
        play.Single = &single;
        model.Anim = &play;
        player->ent.model = &model;
        globals.player.ent = &player->ent;
    }
    ~talkingPlayer() {
        globals.player.ent = saved;
        // Puts the talk data back to no line: index -1, both pointers null, time 0.
        zPlayer::playerTalkData = {-1, nullptr, nullptr, 0.0f};
    }
    float& jaw() { return single.BilinearLerp[0]; }
};

} // namespace

// The group here is zero-filled and brings no jaw data. Starting a line from it cancels the line
// at index 3 and drops the jaw to 0.
TEST(zPlayerTalk, ALineWithoutJawDataIsNoLine) {
    talkingPlayer t;
    t.jaw() = 0.7f;
    zPlayer::playerTalkData.index = 3;
    xSndGroup group = {};
    zPlayer::SpeakStart(&group, 1);
    EXPECT_EQ(zPlayer::playerTalkData.index, -1);
    EXPECT_EQ(t.jaw(), 0.0f);

    // No line: the update leaves the jaw alone.
    t.jaw() = 0.7f;
    // With index -1 the update does not touch the jaw value.
    t.player->Update(0.1f);
    EXPECT_EQ(t.jaw(), 0.7f);
}

TEST(zPlayerTalk, ALineAnimatesForAtLeastAFifthOfASecond) {
    talkingPlayer t;
    // A static array, so the jaw data is zero-filled.
    static uint8_t jawData[8];
    xSndGroup group = {};
    // A line whose sound has already stopped.
    zPlayer::playerTalkData = {2, &group, jawData, 0.0f};
    // Four steps of 0.05 bring the time to 0.2. The line stays through all of them even though its
    // sound has stopped.
    for (int i = 0; i < 4; i++) {
        t.player->Update(0.05f);
        EXPECT_EQ(zPlayer::playerTalkData.index, 2) << i;
    }
    EXPECT_NEAR(zPlayer::playerTalkData.time, 0.2f, 1e-6f);
    t.jaw() = 0.5f;
    // The fifth step passes 0.2, so the line ends and the jaw is set back to 0.
    t.player->Update(0.05f);
    EXPECT_EQ(zPlayer::playerTalkData.index, -1);
    EXPECT_EQ(t.jaw(), 0.0f);

    xAnimTransition tran = {};
    tran.UserFlags = 2;
    zPlayer::playerTalkData.index = 2;
    EXPECT_EQ(zPlayer::TalkCheck(&tran, nullptr, nullptr), 1u);
    EXPECT_EQ(zPlayer::TalkDoneCheck(&tran, nullptr, nullptr), 0u);
    zPlayer::SpeakStop();
    EXPECT_EQ(zPlayer::TalkCheck(&tran, nullptr, nullptr), 0u);
    EXPECT_EQ(zPlayer::TalkDoneCheck(&tran, nullptr, nullptr), 1u);
}

// ---- Triggers ------------------------------------------------------------------------------

TEST(xRayHitsTrigger, SegmentsAgainstABox) {
    // The x extent is 0..2 and the y and z extents are -1..1. A start or end on a face or corner
    // counts as inside.
    const xBox box = {{2, 1, 1}, {0, -1, -1}}; // maxima first
    const float e = 1e-5f / 2;                 // 2e is exactly the 1e-5 limit
    const struct {
        xVec3 start, end;
        bool hit, endInside;
    } cases[] = {
        {{-3, 0, 0}, {1, 0, 0}, true, true},            // ends inside
        {{1, 0, 0}, {5, 0, 0}, true, false},            // starts inside
        {{2, 1, 1}, {3, 3, 3}, true, false},            // the corner counts
        {{-3, 0, 0}, {5, 0, 0}, true, false},           // through both x faces
        {{1, -3, 0}, {1, 3, 0}, true, false},           // through both y faces
        {{1, 0, 5}, {1, 0, -5}, true, false},           // through both z faces, from above
        {{-3, 2, 0}, {5, 2, 0}, false, false},          // both above
        {{-3, 0.5f, 0}, {0.5f, 3, 0}, false, false},    // past the corner
        {{-e, -3, 0}, {e, 3, 0}, true, false},          // an x component of exactly 1e-5
        {{-e / 2, -3, 0}, {e / 2, 3, 0}, false, false}, // below it the x faces are skipped
    };
    for (const auto& c : cases) {
        // Starts the out-value opposite to the expected one, so the check below proves that the
        // function writes it.
        bool endInside = !c.endInside;
        EXPECT_EQ(xRayHitsTrigger(c.start, c.end, box, endInside), c.hit)
            << c.start.x << "," << c.start.y << "," << c.start.z;
        EXPECT_EQ(endInside, c.endInside);
    }
}

namespace {

// Each event a trigger receives in these tests, as "id:event". The scene constructor clears it.
std::vector<std::string> gEvents;

// Stands in as every trigger's event function. It records the receiver's id and the event number
// and returns 0.
int32_t logTriggerEvent(xBase*, xBase* to, uint32_t event, const float*, xParamWidget, uint32_t) {
    gEvents.push_back(std::to_string(to->id) + ":" + std::to_string(event));
    return 0;
}

// Four triggers in a scene, and a player whose frame and model are at identity. The pad and the
// control owner are globals; they are saved and put back by the destructor.
struct triggerScene {
    struct trig {
        zEntTriggerAsset asset = {};
        zEntTrigger t = {};
    };
    trig trigs[4];
    xEnt* list[4] = {};
    xScene scene = {};
    std::unique_ptr<zPlayerVQ> player = std::make_unique<zPlayerVQ>();
    xEntFrame frame = {};
    xMat4x3 modelMat = g_I3;
    xModelInstance model = {};
    _tagxPad pad = {};
    // Captured by member initialisers before the constructor body installs this scene's pad and
    // owner.
    _tagxPad* savedPad = globals.pad[0];
    uint32_t savedOwner = globals.player.controlOwner;

    // 1: a sphere at (0, 0, 10), radius 2. 2: a box around (0, 0, 20), 2 units a side.
    // 3: a one-way sphere at (0, 0, 30), radius 2, direction +z. 4: a box 6 wide and 2
    // deep around (0, 0, 40), turned a quarter round (2 wide and 6 deep).
    triggerScene() {
        set(0, 1, {0, 0, 10}, {2, 0, 0}, {0, 0, 0}, 0, 0);
        set(1, 0, {-1, -1, 19}, {1, 1, 21}, {0, 0, 20}, 0, 0);
        set(2, 1, {0, 0, 30}, {2, 0, 0}, {0, 0, 0}, 1, 0);
        set(3, 0, {-3, -1, 39}, {3, 1, 41}, {0, 0, 40}, 0, 1.5707964f);
        scene.numTrigs = 4;
        scene.trigs = list;
        frame.transform = g_I3;
        model.Mat = &modelMat;
        player->ent.frame = &frame;
        player->ent.model = &model;
        globals.pad[0] = &pad;
        globals.player.controlOwner = 0;
        gCurrentPlayer = 0;
        gEvents.clear();
    }
    ~triggerScene() {
        globals.pad[0] = savedPad;
        globals.player.controlOwner = savedOwner;
        gCurrentPlayer = 0;
    }
    // Fills one trigger asset with id i + 1. A sphere (shape 1) takes its centre from p0 and its
    // radius from p1.x; a box (shape 0) takes its corners from p0 and p1, its centre from pos and
    // its turn from yaw. Every asset gets direction +z; flags 1 makes trigger 3 one-way.
    void set(int i, uint8_t shape, xVec3 p0, xVec3 p1, xVec3 pos, uint32_t flags, float yaw) {
        zEntTriggerAsset& a = trigs[i].asset;
        a.ent.base.id = static_cast<uint32_t>(i + 1);
        a.ent.base.baseType = BT_TRIGGER;
        a.ent.base.baseFlags = XBASE_ENABLED;
        a.ent.subtype = shape;
        a.ent.ang[0] = yaw;
        for (int k = 0; k < 3; k++) {
            a.ent.pos[k] = k == 0 ? pos.x : k == 1 ? pos.y : pos.z;
            a.ent.scale[k] = 1.0f;
            a.p0[k] = k == 0 ? p0.x : k == 1 ? p0.y : p0.z;
            a.p1[k] = k == 0 ? p1.x : k == 1 ? p1.y : p1.z;
        }
        a.direction[2] = 1.0f;
        a.flags = flags;
        zEntTrigger& t = trigs[i].t;
        zEntTriggerInit(&t, xAssetView(&a, sizeof(a)));
        // Kind and event function are set after zEntTriggerInit, and every event goes to the
        // logger.
        t.ent.ent.base.kind = &zEntTriggerKind;
        t.ent.ent.base.eventFunc = logTriggerEvent;
        list[i] = &t.ent.ent;
    }
    // The player at `pos` moving by `delta` this frame; the last test ended at `from`.
    void test(xVec3 from, xVec3 pos, xVec3 delta) {
        player->triggerPoint = from;
        frame.transform.pos = pos;
        frame.positionDelta = delta;
        player->CollideTrigger(&scene);
    }
    // The entered bit that CollideTrigger sets while the player is inside.
    bool inside(int i) const { return (trigs[i].t.entered & ZENTTRIGGER_PLAYER_INSIDE) != 0; }
};

// Used as the first coordinate of a starting point, it marks "no test since the reset".
constexpr float NONE = zPlayer::NO_POINT;

} // namespace

// Players 0 and 1 get two events on each crossing, and the second depends on the player and the
// shape. Players 2 and 3 get only the first. For "sphere passed", the path runs from z 5 to 15
// through the sphere's 8..12 and ends outside, so enter and exit are both sent. For "turned box",
// the turned box spans z 37..43, so the end at 42.5 is inside. Unturned, at 39..41, it would miss.
TEST(zPlayerTrigger, EnterExitAndPassThrough) {
    const struct {
        const char* what;
        uint32_t insideBefore; // bits of the triggers the player was in
        xVec3 from, pos, delta;
        int player;
        std::vector<std::string> events;
        uint32_t insideAfter;
    } cases[] = {
        {"sphere enter", 0, {0, 0, 5}, {0, 0, 5}, {0, 0, 4}, 0, {"1:5", "1:423"}, 1},
        {"sphere exit", 1, {0, 0, 9}, {0, 0, 9}, {0, 0, 5}, 1, {"1:6", "1:427"}, 0},
        {"sphere passed",
         0,
         {0, 0, 5},
         {0, 0, 5},
         {0, 0, 10},
         0,
         {"1:5", "1:423", "1:6", "1:426"},
         0},
        {"box enter", 0, {0, 0, 17}, {0, 0, 17}, {0, 0, 2.5f}, 1, {"2:5", "2:424"}, 2},
        {"box exit", 2, {0, 0, 20}, {0, 0, 20}, {0, 5, 0}, 0, {"2:6", "2:426"}, 0},
        {"box passed",
         0,
         {0, 0, 17},
         {0, 0, 17},
         {0, 0, 6},
         0,
         {"2:5", "2:423", "2:6", "2:426"},
         0},
        {"turned box", 0, {0, 0, 44}, {0, 0, 44}, {0, 0, -1.5f}, 0, {"4:5", "4:423"}, 8},
        {"car", 0, {0, 0, 5}, {0, 0, 5}, {0, 0, 4}, 2, {"1:5"}, 1},
        {"duo", 1, {0, 0, 9}, {0, 0, 9}, {0, 0, 5}, 3, {"1:6"}, 0},
        {"first test after a reset", 0, {NONE, 0, 0}, {0, 0, 9}, {0, 0, 0}, 0, {"1:5", "1:423"}, 1},
        // Over 20 units since the last test: the path starts at the frame, so the box
        // between the old point and the frame is not passed.
        {"teleport", 0, {0, 0, 33}, {0, 0, 5}, {0, 0, 4}, 0, {"1:5", "1:423"}, 1},
        {"disabled", 2, {0, 0, 20}, {0, 0, 20}, {0, 5, 0}, 0, {}, 2},
    };
    // A fresh scene for each case, so the events and inside bits start from the case's own values.
    for (const auto& c : cases) {
        triggerScene s;
        for (int i = 0; i < 4; i++)
            s.trigs[i].t.entered = (c.insideBefore >> i) & 1;
        if (std::string(c.what) == "disabled")
            s.trigs[1].t.ent.ent.base.baseFlags &= ~XBASE_ENABLED;
        gCurrentPlayer = c.player;
        s.test(c.from, c.pos, c.delta);
        EXPECT_EQ(gEvents, c.events) << c.what;
        uint32_t after = 0;
        for (int i = 0; i < 4; i++)
            after |= (s.inside(i) ? 1u : 0u) << i;
        EXPECT_EQ(after, c.insideAfter) << c.what;
        // Even with no crossing (the disabled case), the stored point moves to the path's end.
        EXPECT_EQ(s.player->triggerPoint.z, c.pos.z + c.delta.z) << c.what;
    }
}

// Trigger 3 is the one-way sphere at z 30, radius 2, direction +z. The path from 25 to 29 enters
// along the direction: the inside bit is set but no events are sent.
TEST(zPlayerTrigger, AOneWayTriggerEnteredAlongItsDirectionSaysNothing) {
    triggerScene s;
    s.test({0, 0, 25}, {0, 0, 25}, {0, 0, 4}); // along +z, into the one-way sphere
    EXPECT_TRUE(gEvents.empty());
    EXPECT_TRUE(s.inside(2));

    // Leaving: the exit is told only when the model faces against the direction.
    s.modelMat.at = {0, 0, 1};
    // The model faces +z, along the direction, so the exit from 29 to 33 clears the bit but tells
    // nothing.
    s.test({0, 0, 29}, {0, 0, 29}, {0, 0, 4});
    EXPECT_TRUE(gEvents.empty());
    EXPECT_FALSE(s.inside(2));

    s.trigs[2].t.entered = ZENTTRIGGER_PLAYER_INSIDE;
    s.modelMat.at = {0, 0, -1};
    s.test({0, 0, 29}, {0, 0, 29}, {0, 0, 4});
    EXPECT_EQ(gEvents, (std::vector<std::string>{"3:6", "3:426"}));

    // Entered against the direction: told.
    gEvents.clear();
    // The path from 35 to 31 enters against the direction, so the enter events are sent.
    s.test({0, 0, 35}, {0, 0, 35}, {0, 0, -4});
    EXPECT_EQ(gEvents, (std::vector<std::string>{"3:5", "3:423"}));
}

// Only the first case sends the event: a newly pressed bit, no control owner, standing inside
// trigger 1. A button that is only held, a nonzero owner or a different button sends nothing, and
// the inside bit stays set in every case.
TEST(zPlayerTrigger, TheActionButtonInsideATrigger) {
    const struct {
        uint32_t pressed, held, owner;
        bool sent;
    } cases[] = {
        {0x20000, 0x20000, 0, true},
        {0, 0x20000, 0, false},          // held, not newly pressed
        {0x20000, 0x20000, 0x10, false}, // an owner holds control
        {0x40000, 0x40000, 0, false},    // Y
    };
    for (const auto& c : cases) {
        triggerScene s;
        s.trigs[0].t.entered = ZENTTRIGGER_PLAYER_INSIDE;
        s.pad.pressed = c.pressed;
        s.pad.held = c.held;
        globals.player.controlOwner = c.owner;
        // Start, position and end all coincide, so no crossing occurs and only the button can
        // produce an event.
        s.test({0, 0, 10}, {0, 0, 10}, {0, 0, 0}); // standing still inside
        const std::vector<std::string> expected =
            c.sent ? std::vector<std::string>{"1:59"} : std::vector<std::string>{};
        EXPECT_EQ(gEvents, expected) << c.pressed << " " << c.owner;
        EXPECT_TRUE(s.inside(0));
    }
}
