// The player's visual effects, with the effect kits replaced by recorders: the cartwheel
// ribbons, the shield's fade, the slam warp, the bowling ball's colour and lightning, the
// streak slots, the rattling slide surface and the effect sounds' retry after a refusal.
#include "game/player/zEntPlayerFX.h"

#include "core/anim/xAnim.h"
#include "core/entity/xEnt.h"
#include "core/entity/xEntBoulder.h"
#include "core/fx/xFX.h"
#include "core/model/xModel.h"
#include "core/surface/xSurface.h"
#include "game/player/zEntPlayer.h"
#include "game/surface/zSurface.h"
#include "game/zGlobals.h"

#include "host/os/hostOS.h"

#include <gtest/gtest.h>

#include <vector>

using namespace zEntPlayerFX;

namespace {

struct insertCall {
    const xFXRibbon* ribbon;
    xVec3 point;
    xVec3 offset;
};
std::vector<insertCall> gInserts;
int gWarps = 0;
float gWarpAmount = 0.0f;
std::vector<uint32_t> gStreakStarts;
std::vector<uint32_t> gStreakStops;
uint32_t gNextStreak = 1;
std::vector<iSndGroupHandle> gPlays;
iSndHandle gPlayResult = 7;

void recInsert(xFXRibbon& r, const xVec3& point, const xVec3& offset, float, float, int32_t) {
    gInserts.push_back({&r, point, offset});
}
uint32_t recStreakStart(float, float, float, uint32_t, const xColor_tag*, const xColor_tag*,
                        int32_t) {
    gStreakStarts.push_back(gNextStreak);
    return gNextStreak++;
}
void recStreakUpdate(uint32_t, const xVec3*, const xVec3*) {}
void recStreakStop(uint32_t h) {
    gStreakStops.push_back(h);
}
void recWarp(const xVec3&, float amount, float, int32_t, float, float, int32_t) {
    gWarps++;
    gWarpAmount = amount;
}
void recBlurActivate(xModelBlur&, float, float, const xModelBlur::config_data&, xModelInstance*) {}
void recBlurMove(xModelBlur&, const xVec3&) {}
void recBlurDeactivate(xModelBlur&) {}
iSndHandle recPlay(iSndGroupHandle g, uint32_t, const xVec3*, xEnt*) {
    gPlays.push_back(g);
    return gPlayResult;
}
bool recIsPlaying(iSndGroupHandle) {
    return false;
}

// The player's bowling ball on the first level of the upgrade, with a model to colour.
struct bowlingBall {
    xEntBoulder ball = {};
    xEntFrame frame = {};
    xModelInstance model = {};
    bowlingBall() {
        ball.ent.frame = &frame;
        ball.ent.model = &model;
        globals.player.bubbleBowlBall[0] = &ball;
        globals.player.powerUp[ZPLAYER_POWERUP_MACHOBOWL] = 1;
    }
};

class zEntPlayerFXTest : public ::testing::Test {
  protected:
    zPlayerGlobals saved = {};
    xEnt ent = {};
    xEntFrame frame = {};
    xModelInstance model = {};
    xMat4x3 mat = {};
    xAnimPlay play = {};
    xAnimSingle single = {};
    xAnimState state = {};

    void SetUp() override {
        saved = globals.player;
        kits = {recInsert,       recStreakStart, recStreakUpdate,   recStreakStop, recWarp,
                recBlurActivate, recBlurMove,    recBlurDeactivate, recPlay,       recIsPlaying};
        gInserts.clear();
        gWarps = 0;
        gStreakStarts.clear();
        gStreakStops.clear();
        gPlays.clear();
        gPlayResult = 7;
        mat = g_I3;
        model.Mat = &mat;
        state.Name = "Idle01";
        single.State = &state;
        play.NumSingle = 1;
        play.Single = &single;
        model.Anim = &play;
        frame.transform = g_I3;
        ent.model = &model;
        ent.frame = &frame;
        ent.bound.sph.center = {1.0f, 2.0f, 3.0f};
        ent.bound.sph.r = 0.5f;
        zPlayerGlobals& p = globals.player;
        p.ent = &ent;
        for (uint8_t& l : p.powerUp)
            l = 1;
        p.currentCharData = &p.tamblorData;
        p.tamblorData.Health = 3;
        p.springboard = nullptr;
        p.slideTrackFlags = 0;
        p.frozen = 0;
        gCurrentPlayer = 0;
    }
    void TearDown() override {
        // Every streak started by a test ends, so later tests start from empty slots.
        globals.player.springboard = nullptr;
        globals.player.slideTrackFlags = 0;
        for (int32_t c : {0, 1, 3}) {
            gCurrentPlayer = c;
            zEntPlayer_StreakFX(&ent, 1.0f / 60.0f);
        }
        kits = defaultKits;
        globals.player = saved;
        gCurrentPlayer = 0;
        // No effect sound is left on a test's own groups, which end with it.
        SFX::Init();
    }
};

} // namespace

TEST_F(zEntPlayerFXTest, CartwheelRibbonsTwoInTheirCurveThenOneRedFromLevelTwo) {
    Ribbon::Init();
    struct {
        uint8_t level;
        size_t ribbons;
        const xFXRibbon::curve_node* curve;
    } rows[] = {{1, 2, Ribbon::CartWheelRibbonCurve}, {2, 1, Ribbon::CartWheel2RibbonCurve}};
    for (const auto& r : rows) {
        gInserts.clear();
        globals.player.powerUp[ZPLAYER_POWERUP_CARTWHEEL] = r.level;
        Ribbon::EnableRibbonCartWheel();
        ASSERT_EQ(gInserts.size(), r.ribbons) << int(r.level);
        EXPECT_EQ(gInserts[0].ribbon, &Ribbon::CartRibbon[0]);
        EXPECT_EQ(Ribbon::CartRibbon[0].get_config()->curve, r.curve);
        // Around the bound centre, 0.25 beyond its radius.
        EXPECT_FLOAT_EQ(gInserts[0].point.y, 2.0f);
        EXPECT_FLOAT_EQ(gInserts[0].offset.y, 0.75f);
    }
    // The red curve: full red at the start, black at the end.
    EXPECT_EQ(Ribbon::CartWheel2RibbonCurve[0].r, 255);
    EXPECT_EQ(Ribbon::CartWheel2RibbonCurve[0].g, 0);
    EXPECT_FLOAT_EQ(Ribbon::CartWheel2RibbonCurve[0].size, 2.0f);
    EXPECT_FLOAT_EQ(Ribbon::CartConfig.life_time, 0.501f);
}

TEST_F(zEntPlayerFXTest, AShieldOnForAMomentFadesFromWhereItGotAndStopsDrawingAtTheMinimum) {
    CartShield::Init();
    xModelInstance shield = {};
    xMat4x3 shieldMat = g_I3;
    shield.Mat = &shieldMat;
    shield.Alpha = 0.0f;
    CartShield::CartShieldModelInstances[0] = &shield;
    const float dt = 0.05f;

    CartShield::SetVisible(1);
    CartShield::Update(dt);
    EXPECT_EQ(CartShield::render, 1);
    // 0.6 over 0.4 s.
    EXPECT_NEAR(shield.Alpha, 0.075f, 1e-5f);
    EXPECT_NEAR(shield.Scale.x, 0.05f * 0.7f / 0.4f, 1e-5f); // from 0 as made
    CartShield::SetVisible(0);
    // 0.6 over 0.2 s: down from 0.075 in two steps of 0.15 at most.
    CartShield::Update(0.01f);
    EXPECT_NEAR(shield.Alpha, 0.045f, 1e-5f);
    EXPECT_EQ(CartShield::render, 1);
    CartShield::Update(0.01f);
    EXPECT_NEAR(shield.Alpha, 0.015f, 1e-5f);
    EXPECT_EQ(CartShield::render, 1);
    CartShield::Update(0.01f);
    EXPECT_FLOAT_EQ(shield.Alpha, 0.0f);
    EXPECT_EQ(CartShield::render, 0);
    // It sits at the player's bound centre.
    EXPECT_FLOAT_EQ(shieldMat.pos.z, 3.0f);
    CartShield::Reset();
}

TEST_F(zEntPlayerFXTest, TheSlamWarpEmitsOnceUntilRearmed) {
    SlamWarp::SetWarp(false);
    for (int i = 0; i < 3; i++)
        SlamWarp::Update(1.0f / 60.0f);
    EXPECT_EQ(gWarps, 1);
    EXPECT_FLOAT_EQ(gWarpAmount, 1.0f);
    globals.player.powerUp[ZPLAYER_POWERUP_BELLYFLOP] = 2;
    SlamWarp::SetWarp(false);
    SlamWarp::Update(1.0f / 60.0f);
    EXPECT_EQ(gWarps, 2);
    EXPECT_FLOAT_EQ(gWarpAmount, 3.0f);
}

TEST_F(zEntPlayerFXTest, TheBowlingBallIsWhiteWithoutTargetsAndFlashesRedWithThem) {
    bowlingBall ball;
    SuperMachoBowlLightning::Exploding = false;
    SuperMachoBowlLightning::TimeToChangeLightning = 0.5f;
    const float dt = 0.125f;

    SuperMachoBowlLightning::TargetCount = 0;
    for (int i = 0; i < 5; i++) {
        SuperMachoBowlLightning::Update(dt);
        EXPECT_FLOAT_EQ(ball.model.RedMultiplier, 1.0f);
        EXPECT_FLOAT_EQ(ball.model.GreenMultiplier, 1.0f);
    }
    SuperMachoBowlLightning::TargetCount = 2;
    // Red falls by 2.5 a second from the white flash and jumps back to 1 at 0.4 or below;
    // white again for one update once 2 s have run out.
    int whites = 0;
    float lastRed = 1.0f;
    for (int i = 0; i < 41; i++) {
        SuperMachoBowlLightning::Update(dt);
        const bool white = ball.model.GreenMultiplier == 1.0f;
        if (white) {
            whites++;
            EXPECT_FLOAT_EQ(ball.model.RedMultiplier, 1.0f);
        } else {
            EXPECT_FLOAT_EQ(ball.model.BlueMultiplier, 0.0f);
            const float want = lastRed - 0.3125f <= 0.4f ? 1.0f : lastRed - 0.3125f;
            EXPECT_NEAR(ball.model.RedMultiplier, want, 1e-5f) << i;
        }
        lastRed = ball.model.RedMultiplier;
        if (i == 0) {
            EXPECT_TRUE(white); // the flashing starts white
        }
    }
    // At the start, then 2 s and 4 s later.
    EXPECT_EQ(whites, 3);
    globals.player.bubbleBowlBall[0] = nullptr;
}

TEST_F(zEntPlayerFXTest, TheLightningFillsAtMostItsSixteenEntriesWhateverItsStep) {
    xEntBoulder ball = {};
    xEntFrame ballFrame = {};
    ball.ent.frame = &ballFrame;
    globals.player.bubbleBowlBall[0] = &ball;
    globals.player.powerUp[ZPLAYER_POWERUP_MACHOBOWL] = 1;
    const float kept = SuperMachoBowlLightning::Step;
    for (float step : {0.5f, 0.125f, 0.01f}) {
        SuperMachoBowlLightning::RemoveAll();
        for (auto& l : SuperMachoBowlLightning::lightning)
            l.height = 5.0f; // not a height the update gives
        SuperMachoBowlLightning::Step = step;
        SuperMachoBowlLightning::TimeToChangeLightning = -1.0f;
        SuperMachoBowlLightning::Update(1.0f / 60.0f);
        int filled = 0;
        for (const auto& l : SuperMachoBowlLightning::lightning)
            if (l.height != 5.0f)
                filled++;
        const int want = step == 0.5f ? 4 : 16;
        EXPECT_EQ(filled, want) << step;
        EXPECT_FLOAT_EQ(SuperMachoBowlLightning::lightning[0].height, -1.0f);
        EXPECT_FLOAT_EQ(SuperMachoBowlLightning::TimeToChangeLightning, 0.5f);
    }
    SuperMachoBowlLightning::Step = kept;
    SuperMachoBowlLightning::RemoveAll();
    globals.player.bubbleBowlBall[0] = nullptr;
}

// A run switched off with the bowl's lightning between two changes, its ball flashing for
// targets and the slam's warp spent: the next run changes the bolts at its first update, starts
// white and warps at its first slam, as a fresh program does.
TEST_F(zEntPlayerFXTest, APowerOnStartsTheEffectsOfTheRunBeforeAfresh) {
    SuperMachoBowlLightning::TimeToChangeLightning = 0.3f;
    SuperMachoBowlLightning::TargetCount = 2;
    SuperMachoBowlLightning::Exploding = true;
    SuperMachoBowlLightning::Step = 0.5f;
    SlamWarp::SetWarp(true);
    GauntletExplosion::SetSparks(true);

    OSInit();
    EXPECT_FALSE(GauntletExplosion::Sparking);
    EXPECT_FALSE(SuperMachoBowlLightning::Exploding);
    EXPECT_EQ(SuperMachoBowlLightning::TargetCount, 0);
    SlamWarp::Update(1.0f / 60.0f);
    EXPECT_EQ(gWarps, 1);

    bowlingBall ball;
    SuperMachoBowlLightning::Update(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(SuperMachoBowlLightning::TimeToChangeLightning, 0.5f);
    EXPECT_FLOAT_EQ(SuperMachoBowlLightning::lightning[15].height, 0.875f); // sixteen heights
    EXPECT_FLOAT_EQ(ball.model.RedMultiplier, 1.0f);
    SuperMachoBowlLightning::RemoveAll();
    globals.player.bubbleBowlBall[0] = nullptr;
}

TEST_F(zEntPlayerFXTest, AStreakSlotStopsOnTheFirstFrameItsConditionFailsAndRestartsAnew) {
    xEnt board = {};
    const float dt = 1.0f / 60.0f;
    globals.player.springboard = &board; // slots 0 and 1 of the first character
    zEntPlayer_StreakFX(&ent, dt);
    ASSERT_EQ(gStreakStarts.size(), 2u);
    zEntPlayer_StreakFX(&ent, dt);
    EXPECT_EQ(gStreakStarts.size(), 2u); // running slots keep their handles
    EXPECT_TRUE(gStreakStops.empty());

    globals.player.springboard = nullptr;
    zEntPlayer_StreakFX(&ent, dt);
    EXPECT_EQ(gStreakStops, gStreakStarts);

    globals.player.springboard = &board;
    zEntPlayer_StreakFX(&ent, dt);
    ASSERT_EQ(gStreakStarts.size(), 4u);
    EXPECT_NE(gStreakStarts[2], gStreakStarts[0]);
    EXPECT_NE(gStreakStarts[3], gStreakStarts[1]);
}

TEST_F(zEntPlayerFXTest, ARattlingSlideSurfaceRattlesFasterTheFasterThePlayerSlides) {
    zPlayerGlobals& p = globals.player;
    zSurfAssetBase asset = {};
    asset.pad0[0] = 14; // the rattling surface kind
    zSurfaceProps props = {};
    props.asset = &asset;
    xSurface surf = {};
    surf.moprops = &props;
    xSndGroup group = {};
    iSndGroupHandle keptGroup = surfaceSoundGroupID[14];
    surfaceSoundGroupID[14] = &group;
    p.floorSurface = &surf;
    p.slideTrackFlags = 0x1;
    p.jumpState = 0;
    sCurrentSurface = -1;

    struct {
        float speed;
        int plays; // in 8 frames of 0.075 s
    } rows[] = {{14.0f, 8}, {20.0f, 8}, {5.0f, 2}};
    for (const auto& r : rows) {
        p.predictSpeed = r.speed;
        zEntPlayerSlideFXUpdate(0.075f); // entering: a noise at once
        gPlays.clear();
        // 0.075 s apart at 14 or more; 0.25 s at 5 or less.
        for (int i = 0; i < 8; i++)
            zEntPlayerSlideFXUpdate(0.075f);
        EXPECT_EQ(static_cast<int>(gPlays.size()), r.plays) << r.speed;
        p.slideTrackFlags = 0;
        zEntPlayerSlideFXUpdate(0.075f); // leaving
        p.slideTrackFlags = 0x1;
    }
    surfaceSoundGroupID[14] = keptGroup;
    sCurrentSurface = -1;
}

TEST_F(zEntPlayerFXTest, ARefusedStartIsTriedAgainAfterTheNextCreation) {
    xSndGroup riff = {}, bounce = {};
    SFX::Init();
    SFX::SndGroup[0] = &riff;
    SFX::SndGroup[3] = &bounce;
    gPlayResult = -1; // the sound manager refuses
    SFX::PlayFailure();
    SFX::PlayOnce(3);
    EXPECT_EQ(gPlays.size(), 2u);
    SFX::PlayFailure();
    SFX::PlayOnce(3);
    EXPECT_EQ(gPlays.size(), 2u); // not tried again in the same life

    // The next creation clears the handles: both sounds are tried again.
    iSndGroupHandle groups[2] = {SFX::SndGroup[0], SFX::SndGroup[3]};
    SFX::Init();
    SFX::SndGroup[0] = groups[0];
    SFX::SndGroup[3] = groups[1];
    gPlayResult = 9;
    SFX::PlayFailure();
    SFX::PlayOnce(3);
    EXPECT_EQ(gPlays.size(), 4u);
    EXPECT_EQ(SFX::Snd[0], 9);
}
