// Platforms with their sounds and animations found in a pack on a scratch disc: the lock's
// sound when it comes to rest, the breakaway's warning stopped on leaving, and the
// springboard's animation table.
#include "game/entity/zPlatform.h"

#include "core/anim/xAnim.h"
#include "core/base/xBaseKind.h"
#include "core/collision/xBound.h"
#include "core/entity/xFFX.h"
#include "core/mem/xMemMgr.h"
#include "core/mem/xMemPool.h"
#include "core/model/xModel.h"
#include "core/pack/packTest.h"
#include "core/snd/sndMgrTestKit.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "game/zAssetTypes.h"
#include "game/zGameTestUtil.h"
#include "tools/lib/mdlWriter.h"
#include "tools/lib/skbWriter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace sndmgrtest;

namespace {

constexpr float kDt = 1.0f / 60.0f;
constexpr uint32_t PLAT_ID = 0x9100;
constexpr uint32_t LOCK_MODEL = 0x383C7D8C;
// Four-character type codes for the pack's sound-group and animation assets, and the pack's id.
const uint32_t SGRP = xFourCC('S', 'G', 'R', 'P');
const uint32_t ANIM = xFourCC('A', 'N', 'I', 'M');
const uint32_t PACK_ID = xFourCC('P', 'L', '0', '1');
// Animations of two bones: the spring lasts 0.5 s, the idle 2 s.
constexpr float SPRING_LENGTH = 0.5f;
constexpr float IDLE_LENGTH = 2.0f;

// A dense two-bone animation keyed at 0 and at `length`, so its duration is `length`; a failed
// write fails the calling test.
std::vector<uint8_t> anim(float length) {
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_TRUE(skbWrite(skbDense(2, {0.0f, length}), &out, &error)) << error;
    return out;
}

// A platform asset of a kind at the origin, scale 1, solid, no motion, no links.
std::vector<uint8_t> platAsset(uint8_t kind, uint32_t modelInfo = 0) {
    // Zeroed, so pos is the origin and every field not set below is 0.
    std::vector<uint8_t> b(ZPLATFORM_ASSET_SIZE);
    xEntAsset* e = reinterpret_cast<xEntAsset*>(b.data());
    e->base.id = PLAT_ID;
    e->base.baseType = BT_PLATFORM;
    e->base.baseFlags = XBASE_ENABLED;
    e->flags = XENT_VISIBLE;
    e->pflags = XENT_PHYS_MOVE;
    e->modelInfoID = modelInfo;
    for (int i = 0; i < 3; i++)
        e->scale[i] = 1.0f;
    // The kind goes in byte 80 and the big-endian solid flag in bytes 82 and 83; the motion byte
    // is set to none so the platform has no motion.
    b[80] = kind;
    *reinterpret_cast<be<uint16_t>*>(&b[82]) = ZPLATFORM_ASSET_SOLID;
    b[ZPLATFORM_MOTION_OFFSET] = XENTMOTION_TYPE_NONE;
    return b;
}

class zPlatformSoundTest : public sndMgrTest {
  protected:
    int level = 0;
    std::unique_ptr<zgametest::testScene> scene;
    std::vector<uint8_t> asset;
    zPlatform plat{};
    xModelInstance model{};
    xMat4x3 mats[3] = {};
    xMemPool pool = {};
    xBase rumble{};

    void SetUp() override {
        OSInit();
        xMemInit();
        level = xMemPushBase();
        xFFXPoolInit(12);
        xFFXShakePoolInit(3);
        sndMgrTest::SetUp();
        xSTSetLocalizationCode("US");
        // The string table starts with the game's asset handlers, so the pack below loads through
        // them.
        ASSERT_EQ(xSTStartup(assetTypeHandlers), 1);
        xModelInit();
        xModelPoolInit(16, 16);
        vjpPack p;
        vjpLayer l;
        // The lock's sound lasts 2 s, so each play still holds its voice at the end of a test;
        // the warning loops.
        for (auto [name, sound] : {std::pair{"LOCK_SGRP", ONE_SHOT}, {"CollapseWarn", LOOP}}) {
            sndGroupDesc d;
            d.id = xStrHash(name);
            d.maxVoices = 8;
            d.priority = 128;
            d.innerRadius = 1.0f;
            d.outerRadius = 100.0f;
            d.entries.push_back({sound, 1.0f, 0.0f, 0.0f});
            // Each asset is listed in the pack's one layer by its index among the pack's assets.
            l.assets.push_back(p.assets.size());
            p.assets.push_back(packtest::asset(name, SGRP, sndGroupWrite(d)));
        }
        for (auto [name, length] : {std::pair{"SPRING.ANM", SPRING_LENGTH}, {"IDLE.ANM", IDLE_LENGTH}}) {
            l.assets.push_back(p.assets.size());
            p.assets.push_back(packtest::asset(name, ANIM, anim(length)));
        }
        // The springboard's model, a box found by its model-info id.
        l.assets.push_back(p.assets.size());
        p.assets.push_back(packtest::asset(
            "SPRINGBOARD", xFourCC('M', 'O', 'D', 'L'),
            mdlWriteClump(mdlBox({0, 0, 0}, {1, 1, 1}, {255, 255, 255, 255}))));
        p.layers.push_back(l);
        // Written to the scratch directory and loaded as the scene of PACK_ID; a failed load ends
        // the test here.
        packtest::put(dir, "PL01.VJP", packtest::build(p));
        ASSERT_TRUE(packtest::loadScene(PACK_ID));

        scene = std::make_unique<zgametest::testScene>(std::vector<uint8_t>{0});
        // A base named by the hash of RUMBLE_COLLAPSE_PLATFORM_WARN that records the events it
        // gets; only one breakaway pass adds it to the scene.
        rumble.id = xStrHash("RUMBLE_COLLAPSE_PLATFORM_WARN");
        rumble.baseFlags = XBASE_ENABLED;
        rumble.eventFunc = zgametest::recordEvent;
        // No player is driven or present, and each frame lasts kDt.
        globals.player.drive = {};
        globals.player.ent = nullptr;
        globals.frameTime = kDt;
        xAnimInit();
        xAnimTempStateInit(4);
        xAnimTempTransitionInit(4);
        // Two bones, matching the two-bone animations in the pack.
        model.BoneCount = 2;
        xAnimPoolInit(&pool, 1, 1, 1, 2);
        // The springboard's animation comes from this pool; TearDown unhooks it first.
        xAnimScenePool = &pool;
    }
    void TearDown() override {
        xAnimScenePool = nullptr;
        // As the scene's exit does: no later test finds this test's rumble or emitter.
        zPlatform_SceneExit();
        scene.reset();
        globals.player.drive = {};
        globals.player.ent = nullptr;
        // Unloads the pack's scene before the string table shuts down.
        xSTUnLoadSceneMany(PACK_ID, 7);
        xSTShutdown();
        sndMgrTest::TearDown();
        xMemPopBase(level);
    }

    void make() {
        plat = {};
        for (xMat4x3& m : mats)
            m = g_I3;
        model.Mat = mats;
        model.Scale = {1.0f, 1.0f, 1.0f};
        model.Alpha = 1.0f;
        model.Anim = nullptr;
        zPlatform_Init(&plat, xAssetView(asset.data(), static_cast<uint32_t>(asset.size())));
        plat.ent.ent.base.kind = &zPlatformKind;
        xEnt& e = plat.ent.ent;
        // The fixture's model is used only when init loaded none; the springboard test relies on
        // init loading its own.
        if (e.model == nullptr)
            e.model = &model;
        // A breakaway also keeps the fixture model in keptModel.
        if (zPlatformType(&plat) == ZPLATFORM_BREAKAWAY)
            plat.keptModel = &model;
        // A unit sphere at the origin with no matrix of its own.
        xBoundMakeSphere(e.bound, {0.0f, 0.0f, 0.0f}, 1.0f);
        e.bound.mat = nullptr;
        // Reset before setup, the order every platform in this file is made in.
        zPlatform_Reset(&plat, &scene->scene);
        zPlatform_Setup(&plat, &scene->scene);
    }
    void update(int frames = 1) {
        for (int i = 0; i < frames; i++)
            zPlatform_Update(&plat.ent.ent, &scene->scene, kDt);
    }
    void send4(uint32_t event, float a, float b = 0, float c = 0, float d = 0) {
        const float p[4] = {a, b, c, d};
        zEntEvent(nullptr, 0, &plat.ent.ent.base, event, p, xParamWidget::none(), 0,
                  FORCE_EVENT_IF_ENABLED);
    }
    // Counts real and virtual voices together, so a sound without a real voice still counts.
    static int voices() { return realVoicesInUse() + virtualVoicesInUse(); }
};

} // namespace

// ---- The lock's sound ------------------------------------------------------------------------

TEST_F(zPlatformSoundTest, ALockPlaysItsSoundOnceEachTimeItComesToRest) {
    struct row {
        uint32_t modelInfo;
        int rests;   // moves of 1 up, each followed by a rest of a second
        int sounds;  // plays of the lock's sound heard
    };
    const row rows[] = {
        {LOCK_MODEL, 1, 1},
        {LOCK_MODEL, 2, 2},
        {LOCK_MODEL, 3, 3},
        {0x12345678, 2, 0}, // any other model is silent
    };
    for (const row& r : rows) {
        // Stops what earlier rows left playing, so each row counts only its own plays.
        xSndMgrStopSounds(-2, false);
        asset = platAsset(ZPLATFORM_FM, r.modelInfo);
        make();
        update(30);
        // Half a second without a move: a platform that never moved must play nothing.
        EXPECT_EQ(voices(), 0) << "standing still from the start is no rest";
        for (int i = 0; i < r.rests; i++) {
            send4(382, 1.0f, 0.25f); // Translate World Y: up 1 in 0.25 s
            // 15 frames carry the 0.25 s move and 60 more are a 1 s rest; with the lock model each
            // rest adds exactly one held voice, with any other model none.
            update(15 + 60);
        }
        EXPECT_EQ(voices(), r.sounds) << std::hex << r.modelInfo << std::dec << " " << r.rests;
        EXPECT_EQ(xSndMgrIsPlaying(xSndMgrGetSoundGroup(xStrHash("LOCK_SGRP"))), r.sounds > 0);
    }
}

// ---- The breakaway's warning -----------------------------------------------------------------

TEST_F(zPlatformSoundTest, LeavingABreakawayStopsItsWarning) {
    iSndGroupHandle warn = xSndMgrGetSoundGroup(xStrHash("CollapseWarn"));
    ASSERT_NE(warn, nullptr);
    for (bool withRumble : {true, false}) {
        // A fresh scene each pass, so the rumble added in the first pass is gone from the second.
        scene.reset();
        scene = std::make_unique<zgametest::testScene>(std::vector<uint8_t>{0});
        if (withRumble)
            zSceneObjHashtableAdd(rumble.id, &rumble);
        asset = platAsset(ZPLATFORM_BREAKAWAY);
        make();
        // Mounting starts the warning and keeps its handle in warnSound.
        zPlatform_Mount(&plat);
        const iSndHandle h = plat.warnSound;
        ASSERT_NE(h, -1) << withRumble;
        EXPECT_NE(voiceOf(h), nullptr) << "the warning sounds on landing";
        EXPECT_TRUE(xSndMgrIsPlaying(warn));
        zPlatform_Dismount(&plat);
        if (withRumble) {
            // With the rumble object present, leaving clears warnSound to -1 and frees the voice.
            EXPECT_EQ(plat.warnSound, -1);
            EXPECT_EQ(voiceOf(h), nullptr) << "leaving stops the warning";
            EXPECT_FALSE(xSndMgrIsPlaying(warn));
        } else {
            // Without the rumble object the scene has no warning to stop: the sound goes on.
            EXPECT_EQ(plat.warnSound, h);
            EXPECT_NE(voiceOf(h), nullptr);
        }
        // Stops the sound this pass left running so nothing carries into the next pass.
        xSndMgrStopSounds(-2, false);
    }
}

// ---- The springboard's animations -------------------------------------------------------------

TEST_F(zPlatformSoundTest, ASpringboardBuildsItsIdleAndSpringStates) {
    struct row {
        const char* spring;
        const char* idle;
        bool table;
    };
    // A table is built when either name is found in the pack; no names, or only a spring name the
    // pack lacks, give none.
    const row rows[] = {
        {"SPRING.ANM", "IDLE.ANM", true},
        {"SPRING.ANM", nullptr, true},
        {nullptr, "IDLE.ANM", true},
        {nullptr, nullptr, false},
        {"MISSING.ANM", nullptr, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.spring ? r.spring : "-") + " / " + (r.idle ? r.idle : "-"));
        asset = platAsset(ZPLATFORM_SPRINGBOARD, xStrHash("SPRINGBOARD"));
        *reinterpret_cast<be<uint32_t>*>(&asset[100]) = r.spring ? xStrHash(r.spring) : 0u;
        *reinterpret_cast<be<uint32_t>*>(&asset[104]) = r.idle ? xStrHash(r.idle) : 0u;
        make();
        xModelInstance* m = plat.ent.ent.model;
        ASSERT_NE(m, nullptr) << "the model is loaded";
        // The model came from the pack through the SPRINGBOARD model-info id, not from the
        // fixture.
        ASSERT_NE(m, &model);
        if (!r.table) {
            EXPECT_EQ(m->Anim, nullptr);
            continue;
        }
        ASSERT_NE(m->Anim, nullptr);
        xAnimTable* t = m->Anim->Table;
        ASSERT_NE(t, nullptr);
        xAnimState* idle = xAnimTableGetState(t, "Idle");
        ASSERT_NE(idle, nullptr);
        // Only bits 0x30 are compared, so other flag bits may vary.
        EXPECT_EQ(idle->Flags & 0x30, 0x10u) << "Idle loops";
        xAnimState* spring = xAnimTableGetState(t, "Spring");
        if (r.spring == nullptr) {
            EXPECT_EQ(spring, nullptr);
            ASSERT_NE(idle->Data, nullptr);
            EXPECT_FLOAT_EQ(idle->Speed, 1.0f);
            EXPECT_FLOAT_EQ(idle->Data->Duration, IDLE_LENGTH);
        } else {
            ASSERT_NE(spring, nullptr);
            EXPECT_EQ(spring->Flags & 0x30, 0x20u) << "Spring plays once";
            EXPECT_FLOAT_EQ(spring->Speed, 1.0f);
            ASSERT_NE(spring->Data, nullptr);
            EXPECT_FLOAT_EQ(spring->Data->Duration, SPRING_LENGTH);
            ASSERT_NE(t->TransitionList, nullptr);
            const xAnimTransition* tr = t->TransitionList;
            EXPECT_EQ(tr->Dest, idle);
            EXPECT_NEAR(tr->BlendRecip, 10.0f, 1e-4f) << "a 0.1 s blend into Idle";
            bool fromSpring = false;
            // The transition may hang on either of Spring's lists, so both are searched.
            for (const xAnimTransitionList* l = spring->Default; l != nullptr; l = l->Next)
                fromSpring |= l->T == tr;
            for (const xAnimTransitionList* l = spring->List; l != nullptr; l = l->Next)
                fromSpring |= l->T == tr;
            EXPECT_TRUE(fromSpring) << "the blend leaves from Spring";
            ASSERT_NE(idle->Data, nullptr);
            if (r.idle != nullptr) {
                EXPECT_FLOAT_EQ(idle->Speed, 1.0f);
                EXPECT_FLOAT_EQ(idle->Data->Duration, IDLE_LENGTH);
            } else {
                // At rest on the spring's first frame.
                EXPECT_EQ(idle->Data, spring->Data);
                // Idle shares Spring's data at speed 0, so 0.3 s of play must leave its time at 0.
                EXPECT_EQ(idle->Speed, 0.0f);
                xAnimPlaySetState(m->Anim->Single, idle, 0.0f);
                xAnimPlayUpdate(m->Anim, 0.3f);
                EXPECT_EQ(m->Anim->Single->Time, 0.0f);
            }
        }
        // Returned to the pool before the next row builds another table.
        xAnimPoolFree(m->Anim);
        m->Anim = nullptr;
    }
}
