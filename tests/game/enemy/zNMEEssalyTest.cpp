// The friendly characters: the hint-giver's prompt and shell, her screen's static and picture,
// her floating and her turn into the pose, the far cut-off; the figures' celebration; the
// words she reads from her record and the boxes she finds by id.
#include "game/enemy/zNMEEssaly.h"

#include "../assetPackTest.h"

#include "core/anim/xAnim.h"
#include "core/entity/xEnt.h"
#include "core/math/xMath3.h"
#include "core/model/xModel.h"
#include "core/str/xString.h"
#include "game/camera/zCamera.h"
#include "game/enemy/zMODSupport.h"
#include "game/enemy/zNMEMsg.h"
#include "game/player/zEntPlayer.h"
#include "game/scene/zScene.h"
#include "game/sound/zMusic.h"
#include "game/ui/zTaskBox.h"
#include "game/ui/zTextBox.h"
#include "game/zGlobals.h"
#include "platform/pad/iPad.h"
#include "tools/lib/jawWriter.h"
#include "tools/lib/sndGroupWriter.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr float kDt = 1.0f / 60.0f;
constexpr uint32_t kTaskA = 0x7A5C0001u;
constexpr uint32_t kTaskB = 0x7A5C0002u;
constexpr uint32_t kText = 0x7E770001u;
constexpr xVec3 kPlaced = {10.0f, 2.0f, -4.0f};

// A friendly character on its own matrices: body, picture and static instances (as many as
// asked for), placed at kPlaced, with an "Enemy:VQ:Essaly" record (or a shorter one).
struct rig : zNMEEssaly {
    xEntAsset asset{};
    xModelInstance inst[3]{};
    xMat4x3 mats[3]{};
    std::vector<uint8_t> record;

    explicit rig(int32_t type, int32_t instances = 3) {
        typeId = type;
        for (int i = 0; i < 3; i++) {
            mats[i] = {};
            mats[i].right = {1, 0, 0};
            mats[i].up = {0, 1, 0};
            mats[i].at = {0, 0, 1};
            mats[i].pos = kPlaced;
            inst[i].Mat = &mats[i];
            inst[i].Alpha = 1.0f;
            if (i + 1 < instances)
                inst[i].Next = &inst[i + 1];
        }
        asset.pos[0] = kPlaced.x;
        asset.pos[1] = kPlaced.y;
        asset.pos[2] = kPlaced.z;
        ent.model = &inst[0];
        ent.asset = &asset;
        ent.base.kind = &zNMECommonKind;
        ent.base.baseType = 43;
        ent.flags = 0x01; // visible
    }
    ~rig() override { ent.model = nullptr; }

    // The record: 120 bytes (or `fixed`), then `links` empty links.
    void giveRecord(float talk, float close, uint32_t player, uint32_t taskA = kTaskA,
                    uint32_t text = kText, uint32_t taskB = kTaskB, uint32_t fixed = 120,
                    uint8_t links = 0) {
        record.assign(fixed + 32u * links, 0);
        auto put = [&](uint32_t at, uint32_t w) {
            if (at + 4 <= fixed)
                for (int i = 0; i < 4; i++)
                    record[at + i] = uint8_t(w >> (24 - 8 * i));
        };
        put(96, taskA);
        put(100, std::bit_cast<uint32_t>(talk));
        put(104, std::bit_cast<uint32_t>(close));
        put(108, text);
        put(112, player);
        put(116, taskB);
        dynAsset = record.data();
        dynAssetSize = uint32_t(record.size());
        ent.base.linkCount = links;
        Setup();
        PostSetup();
    }
    int32_t send(uint32_t event, float p0 = 0.0f, uint32_t widgetId = 0) {
        NMEMsg m{};
        m.kind = NME_MSG_SYSEVENT;
        m.data.sysevent.event = event;
        m.data.sysevent.param[0] = p0;
        m.data.sysevent.widgetId = widgetId;
        return TypeHandleMail(&m);
    }
    void run(int frames, float dt = kDt) {
        for (int i = 0; i < frames; i++)
            Process(dt);
    }
    xModelInstance& picture() { return inst[1]; }
    xModelInstance& noise() { return inst[2]; }
};

int32_t gTokens = 0;
int32_t countToken(xBase*, xBase*, uint32_t event, const float*, xParamWidget, uint32_t) {
    if (event == ESSALY_EV_TOKEN_PICKUP_COMPLETE)
        gTokens++;
    return 1;
}

class zNMEEssalyTest : public ::testing::Test {
  protected:
    std::vector<zSceneObjSlot> slots = std::vector<zSceneObjSlot>(64);
    std::unique_ptr<uint8_t[]> taskMem[2];
    std::unique_ptr<uint8_t[]> textMem;
    ztaskbox* taskA = nullptr;
    ztaskbox* taskB = nullptr;
    ztextbox* text = nullptr;
    zPlayerGlobals savedPlayer{};
    int32_t savedCurrent = 0;
    _tagxPad* savedPad = nullptr;
    zScene* savedScene = nullptr;
    xMat4x3 savedCam{};
    xEnt player{};
    xEntFrame frame{};
    _tagxPad pad{};
    uint8_t savedArmed = 0;

    void SetUp() override {
        zSceneObjHashtableInit(slots.data(), int32_t(slots.size()));
        ztextbox::init();
        ztaskbox::init();
        for (int i = 0; i < 2; i++) {
            taskMem[i] = std::make_unique<uint8_t[]>(sizeof(ztaskbox));
            ztaskbox* t = new (taskMem[i].get()) ztaskbox{};
            t->base.kind = &zTaskBoxKind;
            t->base.id = i == 0 ? kTaskA : kTaskB;
            zSceneObjHashtableAdd(t->base.id, &t->base);
            (i == 0 ? taskA : taskB) = t;
        }
        textMem = std::make_unique<uint8_t[]>(sizeof(ztextbox));
        text = new (textMem.get()) ztextbox{};
        text->base.kind = &zTextBoxKind;
        text->base.id = kText;
        zSceneObjHashtableAdd(kText, &text->base);

        savedPlayer = globals.player;
        savedCurrent = gCurrentPlayer;
        savedPad = globals.pad[0];
        savedScene = globals.sceneCur;
        savedCam = *zCamGetMatrix();
        globals.pad[0] = &pad;
        globals.player.ent = &player;
        globals.player.controlOwner = 0;
        player.frame = &frame;
        gCurrentPlayer = 0;
        placePlayer({kPlaced.x, kPlaced.y, kPlaced.z + 50.0f});
        placeCamera({kPlaced.x, kPlaced.y + 1.0f, kPlaced.z + 3.0f});
        zcam_stop_track = 0;
        zcam_reward = 0;
        gTokens = 0;
        savedArmed = globals.autoSaveArmed;
        globals.autoSaveArmed = 0;
    }
    void TearDown() override {
        text->deactivate();
        ztextbox::init();
        zSceneObjHashtableExit();
        globals.player = savedPlayer;
        gCurrentPlayer = savedCurrent;
        globals.pad[0] = savedPad;
        globals.sceneCur = savedScene;
        *zCamGetMatrix() = savedCam;
        zcam_reward = 0;
        globals.autoSaveArmed = savedArmed;
    }
    void placePlayer(const xVec3& p) { frame.transform.pos = p; }
    void placeCamera(const xVec3& p) { zCamGetMatrix()->pos = p; }
};

} // namespace

// The prompt comes up within the talk range and 5 units of height (bounds included) and opens
// the shell; leaving the range puts it away and starts her rising again.
TEST_F(zNMEEssalyTest, ThePromptComesUpWithinTheRangeAndItsHeightBand) {
    const struct {
        xVec3 offset;
        bool prompt;
    } cases[] = {
        {{3.0f, 0.0f, 0.0f}, true},   // on the range
        {{3.01f, 0.0f, 0.0f}, false}, // just past it
        {{0.0f, 5.0f, 2.0f}, true},   // on the upper bound
        {{0.0f, -5.0f, 2.0f}, true},  // on the lower bound
        {{0.0f, 5.01f, 2.0f}, false}, // above
        {{0.0f, -5.5f, 0.0f}, false}, // below
    };
    for (const auto& c : cases) {
        rig e(NPC_TYPE_ESSALY);
        e.giveRecord(3.0f, 20.0f, 0);
        placePlayer(kPlaced + c.offset);
        e.run(1);
        EXPECT_EQ(e.talkState, c.prompt ? 1 : 0) << c.offset.x << " " << c.offset.y;
        EXPECT_EQ(e.shellState, c.prompt ? 1 : 0);
        EXPECT_EQ(text->active(), c.prompt);
        text->deactivate();
    }

    rig e(NPC_TYPE_ESSALY);
    e.giveRecord(3.0f, 20.0f, 0);
    placePlayer(kPlaced + xVec3{1, 0, 0});
    e.run(1);
    ASSERT_EQ(e.talkState, 1);
    e.riseTime = -1.0f;
    placePlayer(kPlaced + xVec3{10, 0, 0});
    e.run(1);
    EXPECT_EQ(e.talkState, 0);
    EXPECT_FALSE(text->active());
    EXPECT_FLOAT_EQ(e.riseTime, 0.5f);
}

// Hidden, or flagged 0x04 or 0x80, she offers no prompt.
TEST_F(zNMEEssalyTest, NoPromptWhileHiddenOrFlagged) {
    for (uint8_t flags : {uint8_t(0x00), uint8_t(0x05), uint8_t(0x81)}) {
        rig e(NPC_TYPE_ESSALY);
        e.giveRecord(3.0f, 20.0f, 0);
        e.ent.flags = flags;
        placePlayer(kPlaced);
        e.run(3);
        EXPECT_EQ(e.talkState, 0) << int(flags);
        EXPECT_FALSE(text->active());
    }
}

// The shell's callbacks: open wanted -> open; close wanted -> closed with the screen reset and
// both layers opaque; the camera beyond the close range closes an idle open shell, but never
// while the car is played.
TEST_F(zNMEEssalyTest, TheShellOpensAndClosesByItsCallbacksAndTheCamera) {
    rig e(NPC_TYPE_ESSALY);
    e.giveRecord(3.0f, 8.0f, 0);
    void* obj = &e.ent;
    EXPECT_EQ(zNMEEssaly::OpenShellCheck(nullptr, nullptr, obj), 0u);
    e.shellState = 1;
    EXPECT_EQ(zNMEEssaly::OpenShellCheck(nullptr, nullptr, obj), 1u);
    EXPECT_EQ(zNMEEssaly::OpenShellDone(nullptr, nullptr, obj), 1u);
    EXPECT_EQ(e.shellState, 2);

    // The camera 8 away horizontally (the bound counts as away) while idle: closing wanted.
    placeCamera(kPlaced + xVec3{8.0f, 0.0f, 0.0f});
    gCurrentPlayer = 2;
    e.run(1);
    EXPECT_EQ(e.shellState, 2);
    gCurrentPlayer = 0;
    e.run(1);
    EXPECT_EQ(e.shellState, 3);
    EXPECT_EQ(zNMEEssaly::CloseShellCheck(nullptr, nullptr, obj), 1u);

    e.screenState = 3;
    e.noise().Alpha = 0.0f;
    e.picture().Alpha = 0.3f;
    EXPECT_EQ(zNMEEssaly::CloseShellDone(nullptr, nullptr, obj), 1u);
    EXPECT_EQ(e.shellState, 0);
    EXPECT_EQ(e.screenState, 0);
    EXPECT_FLOAT_EQ(e.picture().Alpha, 1.0f);
    EXPECT_FLOAT_EQ(e.noise().Alpha, 1.0f);

    // A model of one instance: the callbacks and the screen touch no missing layer.
    rig one(NPC_TYPE_ESSALY, 1);
    one.giveRecord(3.0f, 8.0f, 0);
    placeCamera(kPlaced + xVec3{0.0f, 1.0f, 3.0f});
    EXPECT_EQ(zNMEEssaly::CloseShellDone(nullptr, nullptr, &one.ent), 1u);
    one.shellState = 2;
    one.screenState = 2;
    one.run(2);
    EXPECT_EQ(one.screenState, 3);
}

// "Essaly Start" opens the shell at once for the car and the pair, not for the first two.
TEST_F(zNMEEssalyTest, EssalyStartOpensTheShellAtOnceForTheCarAndThePair) {
    const struct {
        int32_t character;
        int32_t shell;
    } cases[] = {{0, 0}, {1, 0}, {2, 2}, {3, 2}};
    for (const auto& c : cases) {
        rig e(NPC_TYPE_ESSALY);
        e.giveRecord(3.0f, 8.0f, 0);
        gCurrentPlayer = c.character;
        EXPECT_EQ(e.send(ESSALY_EV_ESSALY_START), 1);
        EXPECT_EQ(e.screenState, 1);
        EXPECT_EQ(e.shellState, c.shell) << c.character;
    }
}

// A speech event whose line has no mouth data changes the talk state and puts the prompt
// away, but starts no talk.
TEST_F(zNMEEssalyTest, SpeechWithoutMouthDataStartsNoTalk) {
    rig e(NPC_TYPE_ESSALY);
    e.giveRecord(3.0f, 8.0f, 0);
    text->activate(false);
    for (float number : {-1.0f, 2.0f, 7.0f, std::nanf("")}) {
        EXPECT_EQ(e.send(ESSALY_EV_SPEAK_START, number, 0x1234u), 1);
        EXPECT_EQ(e.talkState, 2);
        EXPECT_FALSE(text->active());
        EXPECT_EQ(e.talkAnim, -1);
        EXPECT_EQ(e.jawData, nullptr);
    }
    EXPECT_EQ(e.send(ESSALY_EV_SPEAK_STOP), 1);
    EXPECT_EQ(e.talkState, 3);
    EXPECT_EQ(e.send(ESSALY_EV_START_CONVERSATION), 1);
    EXPECT_EQ(e.talkState, 2);
    EXPECT_EQ(e.shellState, 1);
    EXPECT_EQ(e.send(ESSALY_EV_END_CONVERSATION), 1);
    EXPECT_EQ(e.talkState, 3);
}

// The screen: 0 -> 1 on "Essaly Start"; the appearing sequence once talking switches the
// picture and static at its key times, then the static fades out by 0.18 a frame whatever the
// frame time (six frames); 3 shown; "Essaly End" -> 4, its sequence once no longer talking,
// then the static fades in from nothing -> 0.
TEST_F(zNMEEssalyTest, TheScreenRunsItsStatesAndFadesPerFrame) {
    for (float dt : {1.0f / 60.0f, 1.0f / 20.0f}) {
        rig e(NPC_TYPE_ESSALY);
        e.giveRecord(3.0f, 8.0f, 0);
        e.shellState = 2;
        e.send(ESSALY_EV_ESSALY_START);
        ASSERT_EQ(e.screenState, 1);
        // Not talking yet: the appearing sequence waits.
        e.talkState = 3;
        e.UpdateTVStatic(dt);
        EXPECT_EQ(e.screenState, 1);
        EXPECT_FLOAT_EQ(e.screenTimer, 0.0f);
        e.talkState = 2;
        int frames = 0;
        while (e.screenState == 1 && frames < 100) {
            e.UpdateTVStatic(dt);
            frames++;
        }
        EXPECT_EQ(e.screenState, 2);
        EXPECT_LE(frames * dt, 0.55f + 3 * dt);
        EXPECT_EQ(e.appearPending, 0);
        // The static fades out: 1.0 - 0.18 per frame, below 0 on the sixth.
        for (int i = 1; i <= 5; i++) {
            e.UpdateTVStatic(dt);
            EXPECT_NEAR(e.noise().Alpha, 1.0f - 0.18f * float(i), 1e-5f) << i;
            EXPECT_EQ(e.screenState, 2);
        }
        e.UpdateTVStatic(dt);
        EXPECT_EQ(e.screenState, 3);
        EXPECT_FLOAT_EQ(e.noise().Alpha, 0.0f);
        e.UpdateTVStatic(dt);
        EXPECT_EQ(e.screenState, 3);

        e.send(ESSALY_EV_ESSALY_END);
        ASSERT_EQ(e.screenState, 4);
        e.UpdateTVStatic(dt); // still talking: waits
        EXPECT_EQ(e.screenState, 4);
        e.talkState = 3;
        frames = 0;
        while (e.screenState == 4 && frames < 100) {
            e.UpdateTVStatic(dt);
            frames++;
        }
        EXPECT_EQ(e.screenState, 5);
        EXPECT_FLOAT_EQ(e.noise().Alpha, 0.0f);
        for (int i = 1; i <= 5; i++)
            e.UpdateTVStatic(dt);
        EXPECT_NEAR(e.noise().Alpha, 0.9f, 1e-5f);
        EXPECT_EQ(e.screenState, 5);
        e.UpdateTVStatic(dt);
        EXPECT_EQ(e.screenState, 0);
        EXPECT_FLOAT_EQ(e.noise().Alpha, 1.0f);
    }
}

// The idle flicker: the picture and static switch at the keys 0.0, 0.1, ... 0.5 s.
TEST_F(zNMEEssalyTest, TheIdleFlickerFollowsItsKeyTimes) {
    rig e(NPC_TYPE_ESSALY);
    e.giveRecord(3.0f, 8.0f, 0);
    e.shellState = 2;
    e.talkState = 0;
    const struct {
        float at; // seconds into the sequence
        bool picture, noise;
    } cases[] = {
        {0.05f, true, false}, {0.15f, false, true}, {0.25f, true, false},
        {0.35f, false, true}, {0.45f, true, false}, {0.55f, false, true},
    };
    float t = 0.0f;
    for (const auto& c : cases) {
        while (t < c.at) {
            e.UpdateTVStatic(0.01f);
            t += 0.01f;
        }
        EXPECT_EQ((e.picture().Flags & 1) != 0, c.picture) << c.at;
        EXPECT_EQ((e.noise().Flags & 1) != 0, c.noise) << c.at;
    }
}

// Floating: y += 0.003 sin(clock) a frame, roll 0.1 sin(1.2 t), no yaw; after each return to
// idle she first rises 0.5 units in 0.5 s.
TEST_F(zNMEEssalyTest, SheRisesThenFloatsAndRocks) {
    rig e(NPC_TYPE_ESSALY);
    e.giveRecord(3.0f, 8.0f, 0);
    e.riseTime = 0.5f;
    int frames = 0;
    while (e.riseTime != -1.0f && frames < 100) {
        e.run(1);
        frames++;
    }
    EXPECT_GE(frames, 30);
    EXPECT_LE(frames, 31);
    EXPECT_NEAR(e.mats[0].pos.y - kPlaced.y, 0.5f, kDt * 1.01f);

    const float y0 = e.mats[0].pos.y;
    float expect = y0;
    float clock = 0.0f;
    for (int i = 0; i < 90; i++) {
        e.run(1);
        clock += kDt;
        expect += 0.003f * std::sin(clock);
    }
    EXPECT_NEAR(e.mats[0].pos.y, expect, 1e-4f);
    EXPECT_NEAR(e.swayRoll, 0.1f * std::sin(1.2f * clock), 1e-5f);
    EXPECT_FLOAT_EQ(e.swayYaw, 0.0f);
    // The model's roll: its right axis tipped by the roll angle.
    EXPECT_NEAR(std::fabs(e.mats[0].right.y), std::fabs(std::sin(e.swayRoll)), 1e-4f);
}

// With the shell open she settles toward her place at 4 x the gap a second and turns into
// the pose over 0.25 s; the car stands her at her place.
TEST_F(zNMEEssalyTest, SheSettlesAndTurnsIntoThePose) {
    rig e(NPC_TYPE_ESSALY);
    e.giveRecord(3.0f, 8.0f, 0);
    e.shellState = 2;
    e.mats[0].pos.y = kPlaced.y + 1.0f;
    e.run(1);
    EXPECT_NEAR(e.mats[0].pos.y, kPlaced.y + 1.0f - 4.0f * kDt, 1e-5f);
    int frames = 1;
    while (e.turnBlend <= 1.0f && frames < 100) {
        e.run(1);
        frames++;
    }
    EXPECT_GE(frames, 15); // 0.25 s at 60 a second
    EXPECT_LE(frames, 16);
    e.run(1);
    EXPECT_FLOAT_EQ(e.turnBlend, 1.05f);
    for (int i = 0; i < 300; i++)
        e.run(1);
    EXPECT_FLOAT_EQ(e.mats[0].pos.y, kPlaced.y);

    rig car(NPC_TYPE_ESSALY);
    car.giveRecord(3.0f, 8.0f, 0);
    gCurrentPlayer = 2;
    car.mats[0].pos = kPlaced + xVec3{0, 3, 0};
    car.run(1);
    EXPECT_FLOAT_EQ(car.mats[0].pos.y, kPlaced.y);
    EXPECT_FLOAT_EQ(car.riseTime, -1.0f);
}

// 30 units away (or 5 above or below) the camera: no visual work and no pooled shadows, but
// the talk logic runs; the car keeps her updating.
TEST_F(zNMEEssalyTest, FarAwaySheDoesNoVisualWorkButStillTalks) {
    const struct {
        xVec3 cam;
        int32_t character;
        bool far;
    } cases[] = {
        {{30.0f, 1.0f, 0.0f}, 0, true},
        {{29.0f, 1.0f, 0.0f}, 0, false},
        {{0.0f, 5.5f, 0.0f}, 0, true},
        {{30.0f, 1.0f, 0.0f}, 2, false},
    };
    for (const auto& c : cases) {
        rig e(NPC_TYPE_ESSALY);
        e.giveRecord(3.0f, 100.0f, 0);
        placeCamera(kPlaced + c.cam);
        gCurrentPlayer = c.character;
        if (c.far) {
            e.flg_shadow = 0x2;
            g_entShadsInUseFlags[5] = 1;
            e.ent.shadow = &g_entShads[5];
            e.shadowStrength = 0.25f;
        }
        placePlayer(kPlaced + xVec3{1, 0, 0});
        e.timers[0] = 1.0f;
        e.run(1);
        EXPECT_EQ(e.talkState, 1);
        EXPECT_NEAR(e.timers[0], 1.0f - kDt, 1e-6f);
        // The pose's work: the turn into the pose begins (the car: she stops rising).
        const bool posed = e.turnBlend > 0.0f || e.riseTime == -1.0f;
        EXPECT_EQ(posed, !c.far) << c.cam.x << " " << c.cam.y;
        if (c.far) {
            EXPECT_EQ(e.ent.shadow, nullptr);
            EXPECT_EQ(g_entShadsInUseFlags[5], 0);
            EXPECT_FLOAT_EQ(e.shadowStrength, 0.0f);
        }
        e.ShadStufIAmDead();
        g_entShadsInUseFlags[5] = 0;
    }
}

// The celebration: reward camera on, music to 0.45 over 0.2 s (not while a talk box holds the
// pad); its end (type 102 only, once however many end transitions ask) restores the music
// over 0.75 s, sets the view to 75 and tells every dispatcher "Token Pickup Complete".
TEST_F(zNMEEssalyTest, TheCelebrationRunsItsEndOnceForTheFirstFigure) {
    xBase dispatcher{};
    dispatcher.baseType = 30;
    dispatcher.baseFlags = XBASE_ENABLED;
    dispatcher.eventFunc = countToken;
    xBase* objects[1] = {&dispatcher};
    zScene scene{};
    scene.objects = objects;
    scene.numObjects = 1;
    globals.sceneCur = &scene;

    for (int32_t type : {102, 103}) {
        rig e(type);
        e.giveRecord(3.0f, 8.0f, 0);
        xAnimState celebrating{};
        celebrating.ID = xStrHash("Celebration01");
        xAnimSingle single{};
        single.State = &celebrating;
        xAnimPlay play{};
        play.NumSingle = 1;
        play.Single = &single;
        e.inst[0].Anim = &play;
        gTokens = 0;
        sMusicTrack[0].volume = 0.8f;

        EXPECT_EQ(e.send(ESSALY_EV_CELEBRATE), 1);
        EXPECT_EQ(zNMEEssaly::VirarovGrabCheck(nullptr, nullptr, &e.ent), 1u);
        EXPECT_EQ(zNMEEssaly::VirarovGrabCB(nullptr, nullptr, &e.ent), 1u);
        EXPECT_EQ(e.celebrate, 0);
        EXPECT_EQ(zcam_reward, 1);
        EXPECT_FLOAT_EQ(sMusicTrack[0].rampTarget, 0.45f);
        EXPECT_FLOAT_EQ(sMusicTrack[0].rampTime, 0.2f);

        for (int i = 0; i < 4; i++)
            EXPECT_EQ(zNMEEssaly::VirarovGrabStopCB(nullptr, nullptr, &e.ent), 0u);
        if (type == 102) {
            EXPECT_EQ(gTokens, 1);
            EXPECT_EQ(zcam_reward, 0);
            EXPECT_FLOAT_EQ(globals.camera.fov, 75.0f);
            EXPECT_FLOAT_EQ(sMusicTrack[0].rampTarget, 0.8f);
            EXPECT_FLOAT_EQ(sMusicTrack[0].rampTime, 0.75f);
        } else {
            EXPECT_EQ(gTokens, 0);
            EXPECT_EQ(zcam_reward, 1);
        }
        e.inst[0].Anim = nullptr;
        zcam_reward = 0;
        zCameraEnableTracking(0x80);
    }

    // A talk box holding the pad keeps the music where it is.
    rig e(103);
    e.giveRecord(3.0f, 8.0f, 0);
    sMusicTrack[0].rampTarget = 0.6f;
    globals.player.controlOwner = 0x10;
    zNMEEssaly::VirarovGrabCB(nullptr, nullptr, &e.ent);
    EXPECT_FLOAT_EQ(sMusicTrack[0].rampTarget, 0.6f);
    globals.player.controlOwner = 0;
    globals.sceneCur = nullptr;
}

// Her record: the words from 96 on only from a record that holds them (links after them);
// the box ids are taken only when they name a task or text box.
TEST_F(zNMEEssalyTest, TheRecordAndTheBoxIdsAreChecked) {
    rig e(NPC_TYPE_ESSALY);
    e.giveRecord(3.0f, 8.0f, 1, kTaskA, kText, kTaskB, 120, 2);
    EXPECT_EQ(e.recordOk, 1);
    EXPECT_EQ(e.taskBoxA, taskA);
    EXPECT_EQ(e.taskBoxB, taskB);
    EXPECT_EQ(e.textBox, text);
    EXPECT_FLOAT_EQ(e.talkRangeSq, 9.0f);
    EXPECT_FLOAT_EQ(e.closeRangeSq, 64.0f);
    EXPECT_EQ(e.assetPlayer, 1u);

    // Ids of the other kinds, and unknown ids, give no box.
    rig swapped(NPC_TYPE_ESSALY);
    swapped.giveRecord(3.0f, 8.0f, 0, kText, kTaskA, 0xDEADu);
    EXPECT_EQ(swapped.taskBoxA, nullptr);
    EXPECT_EQ(swapped.textBox, nullptr);
    EXPECT_EQ(swapped.taskBoxB, nullptr);

    // The generic 96-byte record (with links after it): inert, no prompt however near.
    for (uint32_t fixed : {96u, 116u}) {
        rig shortRec(NPC_TYPE_ESSALY);
        shortRec.giveRecord(3.0f, 8.0f, 0, kTaskA, kText, kTaskB, fixed, 2);
        EXPECT_EQ(shortRec.recordOk, 0);
        EXPECT_EQ(shortRec.textBox, nullptr);
        placePlayer(kPlaced);
        shortRec.run(2);
        EXPECT_EQ(shortRec.talkState, 0);
        EXPECT_EQ(shortRec.shellState, 0);
    }
}

// The talk button starts task box A when her record's character is the one played, task box
// B for every other character (each seen through the box it hands its talk on to).
TEST_F(zNMEEssalyTest, TheTalkButtonStartsTheTaskBoxOfTheCharacterPlayed) {
    const struct {
        uint32_t recordCharacter;
        int32_t played;
        bool boxA;
    } cases[] = {{0, 0, true}, {0, 1, false}, {1, 1, true}, {1, 0, false}, {0, 2, false},
                 {2, 2, true}};
    for (const auto& c : cases) {
        ztaskbox probeA{}, probeB{};
        ztaskbox::callback markA, markB;
        taskA->current = &probeA;
        taskA->cb = &markA;
        taskB->current = &probeB;
        taskB->cb = &markB;
        gCurrentPlayer = c.played;
        rig e(NPC_TYPE_ESSALY);
        e.giveRecord(3.0f, 8.0f, c.recordCharacter);
        placePlayer(kPlaced + xVec3{1, 0, 0});
        e.run(1);
        ASSERT_EQ(e.talkState, 1);
        e.run(1); // no press: the prompt stays
        EXPECT_EQ(e.talkState, 1);
        EXPECT_EQ(probeA.cb, nullptr);
        pad.pressed = 0x1000;
        e.run(1);
        pad.pressed = 0;
        EXPECT_EQ(e.talkState, 2);
        EXPECT_EQ(e.shellState, 2);
        EXPECT_FALSE(text->active());
        EXPECT_EQ(probeA.cb, c.boxA ? &markA : nullptr) << c.recordCharacter << " " << c.played;
        EXPECT_EQ(probeB.cb, c.boxA ? nullptr : &markB) << c.recordCharacter << " " << c.played;
        taskA->current = nullptr;
        taskB->current = nullptr;
    }
}

namespace {

using namespace assetpack;

// A voice line's group (category 2) whose one entry is the sound "LINE", and the mouth data
// of that sound in a "JAW " asset.
class zNMEEssalySpeechTest : public assetpack::fixture {
  protected:
    void SetUp() override {
        assetpack::fixture::SetUp();
        static const PKRAssetType types[] = {typeRow("SGRP"), typeRow("JAW "), PKRAssetType{}};
        sndGroupDesc g;
        g.id = xStrHash("VOICE");
        g.category = 2;
        g.entries.push_back({xStrHash("LINE"), 1.0f, 0.0f, 0.0f});
        sndGroupDesc mute;
        mute.id = xStrHash("MUTE");
        mute.category = 2;
        mute.entries.push_back({xStrHash("NO CURVE"), 1.0f, 0.0f, 0.0f});
        jawDesc d;
        std::string error;
        ASSERT_TRUE(jawParseDescription("curve LINE 0 255 128 64 0\n", &d, &error)) << error;
        load({asset("VOICE", "SGRP", sndGroupWrite(g)), asset("MUTE", "SGRP", sndGroupWrite(mute)),
              asset("LINE JAW", "JAW ", jawWrite(d))},
             types);
    }
};

} // namespace

// "NPC Speak Start" with a line that has mouth data starts the talk its number names; a
// number outside 0 to 3 (which would name no talk) picks one of the four at random, as -1
// does; a group whose sound has no mouth data starts none. "NPC Speak Stop" ends the talk.
TEST_F(zNMEEssalySpeechTest, SpeechStartsTheNamedTalkAndAnyOtherNumberARandomOne) {
    const struct {
        float number;
        int32_t talk; // -2: any of the four
    } cases[] = {{0.0f, 0}, {3.0f, 3}, {2.7f, 2}, {-1.0f, -2}, {4.0f, -2}, {-7.0f, -2},
                 {1e9f, -2}, {std::nanf(""), -2}};
    for (const auto& c : cases) {
        rig e(NPC_TYPE_ESSALY);
        e.giveRecord(3.0f, 8.0f, 0);
        EXPECT_EQ(e.send(ESSALY_EV_SPEAK_START, c.number, xStrHash("VOICE")), 1);
        EXPECT_EQ(e.talkState, 2);
        ASSERT_NE(e.jawData, nullptr) << c.number;
        if (c.talk == -2) {
            EXPECT_GE(e.talkAnim, 0) << c.number;
            EXPECT_LE(e.talkAnim, 3) << c.number;
        } else {
            EXPECT_EQ(e.talkAnim, c.talk) << c.number;
        }
        EXPECT_FLOAT_EQ(e.jawTime, 0.0f);
        EXPECT_EQ(e.send(ESSALY_EV_SPEAK_STOP), 1);
        EXPECT_EQ(e.talkAnim, -1);
        EXPECT_EQ(e.talkState, 3);
    }
    rig e(NPC_TYPE_ESSALY);
    e.giveRecord(3.0f, 8.0f, 0);
    e.send(ESSALY_EV_SPEAK_START, 1.0f, xStrHash("MUTE"));
    EXPECT_EQ(e.talkState, 2);
    EXPECT_EQ(e.jawData, nullptr);
    EXPECT_EQ(e.talkAnim, -1);
}
