// The zap-gun robots' yard played with data/demo/ZAPPERS.PAD (ZAPPERS.INI boots ZP01), as the
// demo table's row "zappers" gives it (tests/testDemoTable.h): the first character stands while
// the zapper ahead wakes (aware at 9 units, its gun warning), then walks up to it: within 8
// units it battles, pushes its zap goal and the gun charges, sweeping him with its scanning
// lasers, then fires its beam, which hurts him. Unhurtable a while after that (ZAPPERS.INI's
// damage time), he walks up to the zapper, spins it and bashes it to its death, which pays
// its reward pickups; the quorvin
// beyond, rotor turning, bombs him from afar: its bombs fly and burst in the air. He bowls his
// ball under the quorvin, which turns on the ball and drives it back, then walks under the
// quorvin and bashes it to its death. The row's golden pictures and the run's
// sound (by its SHA-256 sum, tests/golden/zappers.wav.sha256) are renewed on purpose with
// QV27_RENEW_GOLDEN=1 running this test alone.
#include "core/anim/xAnim.h"
#include "core/entity/xEnt.h"
#include "core/entity/xEntBoulder.h"
#include "game/enemy/zNMEQuorvin.h"
#include "game/enemy/zNMEZapper.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zRewardsMgr.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "game/enemy/zNMEHazard.h"
#include "testDemoTable.h"
#include "testGolden.h"
#include "zMainDemoWatch.h"
#include "testLacks.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

using namespace qv27test;

namespace {

struct zapLog {
    int frames = 0;
    int awareFrame = -1; // the zapper aware
    int zapFrame = -1;   // its zap goal pushed
    int scanFrames = 0;  // charging frames with the scanning lasers drawn
    int fireFrame = -1;  // the first firing frame
    int healthStart = -1, healthEnd = -1, healthLeast = -1;
    float rotorMax = 0.0f; // the quorvin's rotor angle seen
    // The spin at the zapper: its first wounded frame and the fewest hit points it had.
    int zapperHitFrame = -1, zapperHitPointsLeast = -1, zapperHitPointsStart = -1;
    // The ball under the quorvin: the first frame of its repel goal, the ball's speed toward
    // the quorvin then (along the floor) and the most it reached away from it while repelled.
    int repelFrame = -1;
    float towardAtRepel = 0.0f, awayMost = 0.0f;
    int bombFrame = -1; // the first bomb launched
    // The quorvin's bombs (kind 31) seen flying, their bomblets (kind 34) and the first frame
    // of each; the most bombs in flight at once.
    int bombFlightFrame = -1, bombletFrame = -1, bombsAtOnce = 0;
    // Deaths: the first frame each robot had no hit points left and its first frame in the
    // afterlife; the quorvin's first wounded frame and its hit points then, the zapper's
    // hit points on its first wounded frame.
    int zapperDeadFrame = -1, zapperAfterlifeFrame = -1, zapperHitPointsAtHit = -1;
    int quorvinDeadFrame = -1, quorvinAfterlifeFrame = -1, quorvinHitFrame = -1;
    int quorvinHitPointsLeast = -1, quorvinHitPointsAtHit = -1;
    // The player's points at the start and the end, and the first frame they rose.
    uint32_t pointsStart = 0, pointsEnd = 0;
    int firstPointsFrame = -1;
};
bool sArmed = false;
zapLog sLog;

template <typename T> T* enemy(const char* name) {
    xBase* b = zSceneFindObject(xStrHash(name));
    if (b == nullptr || b->kind != &zNMECommonKind)
        return nullptr;
    return dynamic_cast<T*>(zNMECommonFromEnt(xEntFromBase(b)));
}

void watch(uint32_t frame) {
    if (!sArmed)
        return;
    const zScene* sc = globals.sceneCur;
    const xEnt* player = globals.player.ent;
    if (sc == nullptr || sc->sceneID != xFourCC('Z', 'P', '0', '1') || player == nullptr ||
        hostIsPoisoned(player))
        return;
    zNMEZapper* z = enemy<zNMEZapper>("ZP01 ZAPPER");
    zNMEQuorvin* q = enemy<zNMEQuorvin>("ZP01 QUORVIN");
    if (z == nullptr || q == nullptr || z->psyche == nullptr)
        return;
    sLog.frames++;
    const int health = globals.player.tamblorData.Health;
    if (sLog.healthStart < 0)
        sLog.healthStart = sLog.healthLeast = health;
    sLog.healthEnd = health;
    sLog.healthLeast = std::min(sLog.healthLeast, health);

    const int32_t g = z->psyche->GIDOfActive();
    if (g == NME_GOAL_ZAP_AWARE && sLog.awareFrame < 0)
        sLog.awareFrame = int(frame);
    if (g == NME_GOAL_ZAP_ZAP && sLog.zapFrame < 0)
        sLog.zapFrame = int(frame);
    if (z->zapgun.mode == ZapGun::ZAP_MODE_SHOOT && z->zapgun.stage == 0 &&
        z->zapgun.cnt_beams == 7)
        sLog.scanFrames++;
    if (z->zapgun.IsFiring() && sLog.fireFrame < 0)
        sLog.fireFrame = int(frame);
    if (sLog.zapperHitPointsStart < 0)
        sLog.zapperHitPointsStart = sLog.zapperHitPointsLeast = z->hitPoints;
    sLog.zapperHitPointsLeast = std::min(sLog.zapperHitPointsLeast, z->hitPoints);
    if (sLog.zapperHitFrame < 0 && g == NME_GOAL_ZAP_WOUND) {
        sLog.zapperHitFrame = int(frame);
        sLog.zapperHitPointsAtHit = z->hitPoints;
    }
    sLog.rotorMax = std::max(sLog.rotorMax, q->ang_rotor);
    const int32_t qg = q->psyche != nullptr ? q->psyche->GIDOfActive() : 0;
    const xEntBoulder* ball = zEntPlayerGetBBowl();
    if (qg == NME_GOAL_QUORV_BOWL && ball != nullptr && ball->ent.model != nullptr &&
        q->ent.model != nullptr) {
        // The ball's speed along the floor away from the quorvin.
        xVec3 out = ball->ent.model->Mat->pos - q->ent.model->Mat->pos;
        out.y = 0.0f;
        const float len = out.length();
        const float away = len > 0.0f ? (ball->vel.x * out.x + ball->vel.z * out.z) / len : 0.0f;
        if (sLog.repelFrame < 0) {
            sLog.repelFrame = int(frame);
            sLog.towardAtRepel = -away;
        }
        sLog.awayMost = std::max(sLog.awayMost, away);
    }
    struct hazCount {
        int bombs = 0, bomblets = 0;
    } haz;
    HAZ_Iterate(
        [](zNMEHazard& h, void* data) {
            auto* c = static_cast<hazCount*>(data);
            c->bombs += h.type == 31 ? 1 : 0;
            c->bomblets += h.type == 34 ? 1 : 0;
            return true;
        },
        &haz, 0);
    if (haz.bombs > 0 && sLog.bombFlightFrame < 0)
        sLog.bombFlightFrame = int(frame);
    if (haz.bomblets > 0 && sLog.bombletFrame < 0)
        sLog.bombletFrame = int(frame);
    sLog.bombsAtOnce = std::max(sLog.bombsAtOnce, haz.bombs);
    if (z->hitPoints == 0 && sLog.zapperDeadFrame < 0)
        sLog.zapperDeadFrame = int(frame);
    if (g == NME_GOAL_AFTERLIFE && sLog.zapperAfterlifeFrame < 0)
        sLog.zapperAfterlifeFrame = int(frame);
    if (sLog.quorvinHitPointsLeast < 0)
        sLog.quorvinHitPointsLeast = q->hitPoints;
    if (q->hitPoints < sLog.quorvinHitPointsLeast && sLog.quorvinHitFrame < 0) {
        sLog.quorvinHitFrame = int(frame);
        sLog.quorvinHitPointsAtHit = q->hitPoints;
    }
    sLog.quorvinHitPointsLeast = std::min(sLog.quorvinHitPointsLeast, q->hitPoints);
    if (q->hitPoints == 0 && sLog.quorvinDeadFrame < 0)
        sLog.quorvinDeadFrame = int(frame);
    if (qg == NME_GOAL_AFTERLIFE && sLog.quorvinAfterlifeFrame < 0)
        sLog.quorvinAfterlifeFrame = int(frame);
    if (sLog.frames == 1)
        sLog.pointsStart = globals.player.shinyPoints;
    if (globals.player.shinyPoints != sLog.pointsStart && sLog.firstPointsFrame < 0)
        sLog.firstPointsFrame = int(frame);
    sLog.pointsEnd = globals.player.shinyPoints;
    if (q->psyche != nullptr && sLog.bombFrame < 0)
        if (auto* b = dynamic_cast<zNMEGoalQuorvBomb*>(q->psyche->FindGoal(NME_GOAL_QUORV_BOMB)))
            if (b->cnt_fired > 0)
                sLog.bombFrame = int(frame);
    if (std::getenv("QV27_ZAP_TRACE") != nullptr) {
        const xVec3& pp = player->model->Mat->pos;
        const xVec3 zp = z->ent.model != nullptr ? z->ent.model->Mat->pos : xVec3{};
        const xVec3 qp = q->ent.model != nullptr ? q->ent.model->Mat->pos : xVec3{};
        const xAnimState* st =
            player->model->Anim != nullptr && player->model->Anim->Single != nullptr
                ? player->model->Anim->Single->State
                : nullptr;
        std::fprintf(stderr,
                     "frame %u player %.2f %.2f %.2f %s health %d points %u | zapper %.2f %.2f "
                     "%.2f goal %x stage %d hp %d | quorvin %.2f %.2f %.2f goal %x hp %d bomb %d "
                     "haz %d %d",
                     frame, pp.x, pp.y, pp.z, st != nullptr ? st->Name : "-", health,
                     globals.player.shinyPoints, zp.x, zp.y, zp.z, g & 0xFF, z->zapgun.stage,
                     z->hitPoints, qp.x, qp.y, qp.z, qg & 0xFF, q->hitPoints, sLog.bombFrame,
                     haz.bombs, haz.bomblets);
        if (ball != nullptr && ball->ent.model != nullptr)
            std::fprintf(stderr, " | ball %.2f %.2f %.2f flags %x vel %.2f %.2f %.2f",
                         ball->ent.model->Mat->pos.x, ball->ent.model->Mat->pos.y,
                         ball->ent.model->Mat->pos.z, ball->ent.flags, ball->vel.x, ball->vel.y,
                         ball->vel.z);
        std::fprintf(stderr, "\n");
    }
}

} // namespace

TEST(zMainDemoZappers, TheZapperZapsThePlayerWhoBeatsItAndTheQuorvinWhileItBombsHim) {
    QV27_NEEDS_DEMO();
    const std::string dir = scratchDir("zappers_png");
    demoRow row;
    ASSERT_NO_FATAL_FAILURE(readDemoRow("zappers", row));
    ASSERT_FALSE(row.wav.empty()) << "the zappers' row names no sound";
    const std::string wav = dir + "/" + row.wav;
    sLog = {};
    zMainRunWatch();
    hostAddFrameObserver(watch);
    std::vector<std::string> args = row.args(dir);
    std::snprintf(hostEditOptions().wavFile, sizeof(hostOptions::wavFile), "%s", wav.c_str());
    char err[256] = {};
    if (hostSndOutputInstall(err, sizeof err))
        args.push_back("-wav=" + wav);
    sArmed = true;
    runConsole(args, [](int argc, char** argv) { zMain(argc, argv); });
    sArmed = false;

    ASSERT_GT(sLog.frames, row.frames - 50) << "ZP01 never played";
    // Aware while he stands 9 units off (the outer ring), the zap goal once he is within 8.
    ASSERT_GE(sLog.awareFrame, 0);
    EXPECT_LT(sLog.awareFrame, 60); // from the scene's first frames
    ASSERT_GT(sLog.zapFrame, 120) << "the zapper never zapped";
    // A charge of 1.5 s with the lasers sweeping him, then the beam.
    EXPECT_GT(sLog.scanFrames, 30);
    ASSERT_GT(sLog.fireFrame, sLog.zapFrame);
    EXPECT_LT(sLog.fireFrame, row.frameOf("zappers_beam"));
    EXPECT_LT(sLog.healthEnd, sLog.healthStart) << "the beam never hurt him";
    EXPECT_GT(sLog.rotorMax, 6.0f); // the rotor went nearly a full turn
    // The zap left him unhurtable for ZAPPERS.INI's forty seconds: he lives on.
    EXPECT_GE(sLog.healthLeast, 1) << "the robots killed him";

    // His spin (B at 348, two blows of 2 hit points at its second level) reaches the zapper
    // hovering by its move point: wounded. His bash (Y at 485, 2) takes its last 2 of 6: it
    // dies and, after its wound's "Defeat", goes to its afterlife.
    EXPECT_GT(sLog.zapperHitFrame, 348) << "the spin never reached the zapper";
    EXPECT_LT(sLog.zapperHitFrame, 420);
    EXPECT_EQ(sLog.zapperHitPointsStart, 6);
    EXPECT_EQ(sLog.zapperHitPointsAtHit, 4); // the spin's 2 at its second level
    ASSERT_GT(sLog.zapperDeadFrame, sLog.zapperHitFrame) << "the zapper never died";
    EXPECT_GE(sLog.zapperAfterlifeFrame, sLog.zapperDeadFrame + 52) // the wound's "Defeat" first
        << "the zapper left for its afterlife before its wound's least 0.875 s";

    // The quorvin bombs him from afar: a bomb of its own kind (31) flies, then bursts over him
    // into its bomblets (34).
    ASSERT_GE(sLog.bombFrame, 0) << "the quorvin never launched a bomb";
    ASSERT_GE(sLog.bombFlightFrame, sLog.bombFrame) << "no bomb of the quorvin's kind flew";
    ASSERT_GT(sLog.bombletFrame, sLog.bombFlightFrame) << "its bomb never burst";

    // The bowled ball rolls under the quorvin toward it: the quorvin turns to repel it and
    // drives it back the way it came.
    ASSERT_GT(sLog.repelFrame, 500) << "the quorvin never repelled the ball";
    EXPECT_LT(sLog.repelFrame, row.frameOf("zappers_repel"));
    EXPECT_GT(sLog.towardAtRepel, 0.0f) << "the ball was not rolling toward the quorvin";
    EXPECT_GT(sLog.awayMost, 5.0f) << "the ball was never driven away";

    // Under the quorvin his five bashes (2 hit points each) take its 9: it dies after its
    // wound's least 0.875 s goes to its afterlife.
    ASSERT_GT(sLog.quorvinHitFrame, sLog.repelFrame) << "his bash never reached the quorvin";
    ASSERT_GT(sLog.quorvinDeadFrame, sLog.quorvinHitFrame) << "the quorvin never died";
    EXPECT_EQ(sLog.quorvinHitPointsAtHit, 7); // the bash's 2 at its first level
    EXPECT_GE(sLog.quorvinAfterlifeFrame, sLog.quorvinDeadFrame + 52);
    EXPECT_LT(sLog.quorvinAfterlifeFrame, row.frameOf("zappers_quorvin_gone"));

    // Each death pays the first kinds' 70 points (zapper and quorvin alike) as reward pickups
    // that spring out where it died and fly to him: none before the zapper's afterlife, 140
    // once both are gathered.
    EXPECT_GT(sLog.firstPointsFrame, sLog.zapperAfterlifeFrame);
    EXPECT_LT(sLog.firstPointsFrame, sLog.quorvinAfterlifeFrame);
    EXPECT_EQ(sLog.pointsEnd - sLog.pointsStart, 140u);

    row.expectGoldens(dir);
    const std::string sum = sha256Of(wav);
    ASSERT_FALSE(sum.empty()) << "no sound written to " << wav;
    const std::string stored_file = QV27_GOLDEN_DIR "/" + row.wav + ".sha256";
    if (std::getenv("QV27_RENEW_GOLDEN") != nullptr) {
        std::ofstream(stored_file) << sum << "\n";
        return;
    }
    const std::string stored = readFile(stored_file);
    ASSERT_FALSE(stored.empty()) << "no stored sound: QV27_RENEW_GOLDEN=1 makes it";
    EXPECT_EQ(sum, stored.substr(0, stored.find_first_of(" \n")))
        << "the zappers' run sounds different from the stored one; the new sound is " << wav;
}
