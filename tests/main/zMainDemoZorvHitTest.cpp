// Zorvath's arena played with data/demo/ZORVHIT.PAD (ZORVATH.INI boots DZ01): the player is
// hurt by both of the boss's stage-0 attacks. He stands still in the hose until its stream
// has made more than four contacts with him: the fire hurts him (one unit of health) and the
// boss plays "Taunt", drawing his ghost trail from 0.15 s to 2.0 s of it: eight copies of his
// body at the poses of the last frames, 0.55 frames apart, alpha 0.8 down to 0.2 and shade
// 0.8 down to 0.3. Three missed volleys later comes the point-of-view phase, where he stands
// still in the beam: the shot projects the "ZORV" burn mark onto him (one more unit), and
// the mark smokes for 0.65 s, 200 particles a second that live 0.75 s and rise (gravity
// -8). Read frame by frame from the boss (Zorvath::me), his fire's particles and burn marks,
// the decals and the player; the row's pictures are compared with
// tests/golden/zorvhit_*.png, renewed on purpose with QV27_RENEW_GOLDEN=1 running this test
// alone.
#include "core/fx/xDecalProjected.h"
#include "core/model/xModel.h"
#include "game/boss/zNMEZorvath.h"
#include "game/boss/zNMEZorvathFire.h"
#include "game/boss/zNMEZorvathRender.h"
#include "game/player/zEntPlayer.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "testDemoTable.h"
#include "testGolden.h"
#include "zMainDemoWatch.h"
#include "zMainDrawFrom.h"
#include "testLacks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace qv27test;

namespace {

// Ghost alpha at this mark: the sentinel the watch leaves on every ghost after a frame, so
// that a ghost drawn in the next frame shows by its own alpha.
constexpr float kNotDrawn = -1.0f;

struct ghostFrame {
    int frame;
    float animTime; // the "Taunt" animation's time
    int drawn;      // ghosts drawn in the frame
    float alpha[8], shade[8];
};

struct zorvHitLog {
    int frames = 0;
    // Each drop of the player's health: its frame, the boss's state and the health before
    // and after.
    struct drop {
        int frame;
        uint32_t state;
        int before, after;
    };
    std::vector<drop> drops;
    int lastHealth = -1;
    int fireHurtFrame = -1;   // the frame the hose's hurt was counted (player_hurt set)
    int tauntAnimFrame = -1;  // the "Taunt" animation's first frame
    int tauntStateFrame = -1; // the taunt that begins the point-of-view phase
    int povFrame = -1;
    std::vector<ghostFrame> ghosts; // every frame of the "Taunt" animation
    int ghostsOutsideWindow = 0;    // frames with ghosts drawn outside Defend and the window
    // The burn mark.
    int markFrame = -1;
    uint32_t markState = 0;
    int markDecals = 0;          // live "ZORV" decals following the player's model then
    uint32_t markDecalFlags = 0; // their emission flags
    float markDecalLife = 0.0f;
    int lastScorchFrame = -1; // the last frame a scorch was still smoking
    // The smoke: the boss's particles of the falling kind that rise (the hose's falling
    // swirls fall). None dies before its life is over, so the count grows by the particles
    // emitted and first drops when the oldest dies.
    int smokeFirstFrame = -1;
    int smokeLastGrowth = -1; // the last frame the count grew
    int smokeFirstDeath = -1; // the first frame it dropped
    int smokeCount = 0, smokeMax = 0;
    float smokeAgeRate = 0.0f; // 1 / life
    float smokeGravity = 0.0f;
    float smokeHeightFirst = 0.0f, smokeHeightLater = 0.0f; // the highest particle's
    int smokeLaterFrame = -1;
    float smokeFromBeam = -1.0f; // the first smoke's farthest from the beam's line
};

bool sArmed = false;
zorvHitLog sLog;
// The run draws only the kDrawLead frames up to each golden picture (as -nodraw does
// elsewhere); the game plays the same whether it draws or not.
std::vector<int> sGoldenFrames;

void drawNearGoldens(uint32_t frame) {
    if (!sArmed)
        return;
    const int next = int(frame) + 1;
    bool draw = false;
    for (int g : sGoldenFrames)
        draw = draw || (next + int(kDrawLead) >= g && next <= g);
    hostEditOptions().noDraw = !draw;
}

bool tauntAnim(const xEnt& ent, float* time) {
    const xAnimPlay* play = ent.model != nullptr ? ent.model->Anim : nullptr;
    if (play == nullptr || play->NumSingle == 0 || play->Single == nullptr ||
        play->Single[0].State == nullptr)
        return false;
    *time = play->Single[0].Time;
    return play->Single[0].State->ID == Zorvath::AnimIDs[Zorvath::ANIM_TAUNT];
}

void watch(uint32_t frame) {
    if (!sArmed)
        return;
    const zScene* sc = globals.sceneCur;
    const xEnt* player = globals.player.ent;
    if (sc == nullptr || sc->sceneID != xFourCC('D', 'Z', '0', '1') || player == nullptr ||
        hostIsPoisoned(player) || player->model == nullptr || player->model->Mat == nullptr)
        return;
    zNMEZorvath* z = Zorvath::me;
    if (z == nullptr || z->ent.model == nullptr || z->ent.model->Mat == nullptr)
        return;
    const int f = int(frame);
    const int health = int(zEntPlayerHealth());
    if (sLog.frames++ == 0)
        sLog.lastHealth = health;
    if (health < sLog.lastHealth)
        sLog.drops.push_back({f, z->state, sLog.lastHealth, health});
    sLog.lastHealth = health;

    const uint32_t st = z->state;
    if (sLog.fireHurtFrame < 0 && (st & ZORV_POV) == 0 && z->player_hurt != 0)
        sLog.fireHurtFrame = f;
    if (st == ZORV_TAUNT && sLog.tauntStateFrame < 0)
        sLog.tauntStateFrame = f;
    if (st == ZORV_POV_START && sLog.povFrame < 0)
        sLog.povFrame = f;

    // The ghosts drawn in this frame (their alpha is set only when they are drawn).
    float t = 0.0f;
    const bool taunt = tauntAnim(z->ent, &t);
    if (taunt) {
        if (sLog.tauntAnimFrame < 0)
            sLog.tauntAnimFrame = f;
    }
    // The game draws its frame whether the picture is made or not (-nodraw skips only the
    // rasteriser), so the ghosts show on every frame.
    ZorvathRenderData& r = z->render;
    if (sLog.frames > 1) {
        ghostFrame g = {f, taunt ? t : -1.0f, 0, {}, {}};
        for (int k = 0; k < 8; k++) {
            const xModelInstance* m = r.ghosts[k];
            if (m == nullptr || m->Alpha == kNotDrawn)
                continue;
            g.alpha[g.drawn] = m->Alpha;
            g.shade[g.drawn] = m->RedMultiplier;
            g.drawn++;
        }
        const bool window = st == ZORV_DEFEND || (taunt && t >= z->cfg->ghost_taunt_start &&
                                                  t <= z->cfg->ghost_taunt_end);
        if (g.drawn > 0 && !window)
            sLog.ghostsOutsideWindow++;
        if (taunt)
            sLog.ghosts.push_back(g);
    }
    for (xModelInstance* m : r.ghosts)
        if (m != nullptr)
            m->Alpha = kNotDrawn;

    // The burn mark and its smoke.
    const zNMEZorvathFire& fire = z->fire;
    if (fire.scorch_count > 0) {
        if (sLog.markFrame < 0) {
            sLog.markFrame = f;
            sLog.markState = st;
            for (int i = 0; i < xDecal::live_count(); i++) {
                const xDecal::decal_instance& d = xDecal::live(i);
                if (d.context.id != xFourCC('Z', 'O', 'R', 'V') || d.follow != player->model->Mat)
                    continue;
                sLog.markDecals++;
                sLog.markDecalFlags = d.context.flags;
                sLog.markDecalLife = d.context.life_time;
            }
        }
        sLog.lastScorchFrame = f;
    }
    int smoke = 0;
    float height = -1000.0f;
    for (int i = 0; i < fire.particle_count && i < ZORV_PAR_MAX; i++) {
        const zZorvathParticle& p = fire.particles[i];
        if (p.kind != ZORV_PAR_FALLING || !(p.fall.gravity < 0.0f))
            continue;
        smoke++;
        height = std::max(height, p.pos.y);
        sLog.smokeAgeRate = p.age_rate;
        sLog.smokeGravity = p.fall.gravity;
        if (f == sLog.markFrame) {
            // The mark is cut out of the projector's box, 0.35 square about the beam's line
            // (the shot's frame, along its at axis), and the smoke rises from its vertices.
            const xVec3 d = p.pos - z->fire_mat.pos;
            const xVec3& at = z->fire_mat.at;
            const float along = d.x * at.x + d.y * at.y + d.z * at.z;
            const xVec3 off = d - at * along;
            sLog.smokeFromBeam = std::max(sLog.smokeFromBeam,
                                          std::sqrt(off.x * off.x + off.y * off.y + off.z * off.z));
        }
    }
    if (smoke > 0) {
        if (sLog.smokeFirstFrame < 0) {
            sLog.smokeFirstFrame = f;
            sLog.smokeHeightFirst = height;
        }
        if (f == sLog.smokeFirstFrame + 20) {
            sLog.smokeLaterFrame = f;
            sLog.smokeHeightLater = height;
        }
    }
    if (smoke > sLog.smokeCount)
        sLog.smokeLastGrowth = f;
    if (smoke < sLog.smokeCount && sLog.smokeFirstDeath < 0)
        sLog.smokeFirstDeath = f;
    sLog.smokeCount = smoke;
    sLog.smokeMax = std::max(sLog.smokeMax, smoke);
}

} // namespace

TEST(zMainDemoZorvHit, TheHoseAndTheBeamHurtHimTheTauntDrawsGhostsAndTheBurnMarkSmokes) {
    QV27_NEEDS_DEMO();
    const std::string dir = scratchDir("zorvhit_png");
    demoRow row;
    ASSERT_NO_FATAL_FAILURE(readDemoRow("zorvhit", row));
    sLog = {};
    sGoldenFrames.clear();
    for (const demoPicture& p : row.pictures)
        if (!p.golden.empty())
            sGoldenFrames.push_back(p.frame);
    zMainRunWatch();
    hostAddFrameObserver(drawNearGoldens);
    hostAddFrameObserver(watch);
    sArmed = true;
    runConsole(row.args(dir), [](int argc, char** argv) { zMain(argc, argv); });
    sArmed = false;

    ASSERT_GT(sLog.frames, row.frames - 200) << "DZ01 never played";
    // The hose: standing in its stream he is hurt once, one unit, and the boss goes back to
    // Idle and plays "Taunt".
    ASSERT_GE(sLog.drops.size(), 1u) << "never hurt";
    ASSERT_GT(sLog.fireHurtFrame, 0) << "the hose never hurt him";
    const zorvHitLog::drop& fireHit = sLog.drops[0];
    EXPECT_EQ(fireHit.frame, sLog.fireHurtFrame);
    EXPECT_EQ(fireHit.before - fireHit.after, 1);
    EXPECT_EQ(fireHit.state, uint32_t(ZORV_IDLE));
    ASSERT_GT(sLog.tauntAnimFrame, sLog.fireHurtFrame) << "no Taunt after the hose's hit";
    EXPECT_LE(sLog.tauntAnimFrame, sLog.fireHurtFrame + 2);

    // The ghosts: drawn only within 0.15 s .. 2.0 s of the animation, eight of them, newest
    // first, alpha 0.8 -> 0.2 and shade 0.8 -> 0.3 in equal steps.
    EXPECT_EQ(sLog.ghostsOutsideWindow, 0);
    int ghostFrames = 0;
    for (const ghostFrame& g : sLog.ghosts) {
        SCOPED_TRACE("frame " + std::to_string(g.frame) + ", the Taunt's time " +
                     std::to_string(g.animTime));
        if (g.drawn == 0) {
            EXPECT_TRUE(g.animTime < 0.15f + 1.0f / 60.0f || g.animTime > 2.0f - 1.0f / 60.0f)
                << "no ghosts inside the window";
            continue;
        }
        ghostFrames++;
        EXPECT_GE(g.animTime, 0.15f);
        EXPECT_LE(g.animTime, 2.0f);
        ASSERT_EQ(g.drawn, 8);
        for (int k = 0; k < 8; k++) {
            EXPECT_NEAR(g.alpha[k], 0.8f - 0.6f * float(k) / 7.0f, 1e-4f);
            EXPECT_NEAR(g.shade[k], 0.8f - 0.5f * float(k) / 7.0f, 1e-4f);
        }
    }
    // 0.15 s to 2.0 s of the animation: 112 frames.
    EXPECT_NEAR(ghostFrames, 112, 2);

    // The point-of-view phase after three missed volleys; the beam's shot burns him: the
    // "ZORV" mark projected onto his model (following it), one unit of health.
    ASSERT_GT(sLog.tauntStateFrame, sLog.tauntAnimFrame) << "no taunt after the hit";
    ASSERT_GT(sLog.povFrame, sLog.tauntStateFrame) << "the point-of-view phase never came";
    EXPECT_NEAR(sLog.povFrame - sLog.tauntStateFrame, 150, 3);
    ASSERT_EQ(sLog.drops.size(), 2u) << "not hurt exactly twice";
    ASSERT_GT(sLog.markFrame, sLog.povFrame) << "no burn mark";
    EXPECT_EQ(sLog.markState, uint32_t(ZORV_POV_SHOT));
    const zorvHitLog::drop& beamHit = sLog.drops[1];
    EXPECT_EQ(beamHit.frame, sLog.markFrame);
    EXPECT_EQ(beamHit.before - beamHit.after, 1);
    EXPECT_EQ(sLog.markDecals, 1);
    EXPECT_EQ(sLog.markDecalFlags & uint32_t(xDecal::FLAG_CURVE_COLOR),
              uint32_t(xDecal::FLAG_CURVE_COLOR));
    EXPECT_FLOAT_EQ(sLog.markDecalLife, 2.0f);

    // The smoke: from the mark on for 0.65 s (39 frames), 200 a second (130 in all), each
    // living 0.75 s (45 frames) and rising.
    ASSERT_EQ(sLog.smokeFirstFrame, sLog.markFrame) << "no smoke from the mark's frame";
    EXPECT_NEAR(sLog.lastScorchFrame - sLog.markFrame + 1, 39, 1);
    EXPECT_NEAR(sLog.smokeLastGrowth - sLog.markFrame + 1, 39, 1);
    EXPECT_NEAR(sLog.smokeMax, 130, 5);
    EXPECT_NEAR(sLog.smokeFirstDeath - sLog.markFrame, 45, 1);
    EXPECT_NEAR(sLog.smokeAgeRate, 1.0f / 0.75f, 1e-4f);
    EXPECT_FLOAT_EQ(sLog.smokeGravity, -8.0f);
    ASSERT_GT(sLog.smokeLaterFrame, 0);
    EXPECT_GT(sLog.smokeHeightLater, sLog.smokeHeightFirst + 0.3f) << "the smoke does not rise";
    // It rises from the mark: within the projector's half diagonal (0.25) and one frame's
    // rise of the beam's line.
    EXPECT_GE(sLog.smokeFromBeam, 0.0f);
    EXPECT_LT(sLog.smokeFromBeam, 0.3f) << "the smoke is not where the beam burnt him";

    row.expectGoldens(dir);
}
