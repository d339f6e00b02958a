// The slammer's and the fogger's arenas played with data/demo/SLAMFOG.PAD (SLAMFOG.INI boots
// SF01; the demo table's row "slamfog" gives the run): the first character walks into the
// slammer's arena; it chases him, he runs at it and it slams where he is heading, its arm
// reaching out 4.5 units and its fist coming down beside him, raising a shock wave (the second
// slammer's slam wave, hazard type 14), but he has veered aside and is not hurt; as it draws
// its arm in he runs at it and his bubble spin takes its two hit points, it is gone and its
// rewards count up. Then he walks west into the fogger's arena: it stomps up to him and
// breathes, hops away across its arena and comes back; its fog costs him health; one blow
// beats it (its one hit point) and the points rise again. Everything is asserted from the
// running program (QV27_SLAMFOG_TRACE=1 prints it a frame a line); the slam, the hop and the
// fog are the row's golden pictures, renewed on purpose with QV27_RENEW_GOLDEN=1 running this
// test alone.
#include "core/anim/xAnim.h"
#include "core/entity/xEnt.h"
#include "game/enemy/zNMEFogger.h"
#include "game/enemy/zNMEHazard.h"
#include "game/enemy/zNMESlammer.h"
#include "game/player/zEntPlayer.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "testDemoTable.h"
#include "zMainDemoWatch.h"
#include "testLacks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace qv27test;

namespace {

// What a robot did: its goals' first frames and its end.
struct robotLog {
    int battleFrame = -1; // its battle goal first active
    int attackFrame = -1; // its attack goal first active
    int defeatFrame = -1; // hit points gone
    int goneFrame = -1;   // hidden after the defeat
    int hitPointsStart = -1, hitPointsLeast = 99;
    int healthBefore = -1; // his health when it first attacked
    int healthAfter = 99;  // his least health from then until it was beaten
    uint32_t pointsAtDefeat = 0;
};

struct slamFogLog {
    int frames = 0;
    robotLog slam, fog;
    int waveFrame = -1;     // a slam wave (type 14) live in the pool
    int hopFrame = -1;      // the fogger's battle first evading
    float hopTravel = 0.0f; // how far it went from where the hop began
    xVec3 hopFrom = {};
    int fogFrames = 0; // frames of "Attack_Loop" (the fog breathed)
    uint32_t pointsMost = 0;
    // The fogger's dust, seen through the emitters' hooks: its stomping feet (aware and
    // chasing; the lowest a puff rose from, the feet's bones being on the ground) and its hops.
    int stompDust = 0, hopDust = 0, fogSprays = 0;
    float stompDustLow = 99.0f;
    xVec3 slamStart = {};    // where the slammer stood when the scene began
    float slamChased = 0.0f; // how far it had come from there when it first slammed
    // As the first wave rose: the slammer's fist ahead of it along its facing, and how far
    // the fist was from him (both along the floor).
    float fistAhead = -1.0f, fistToPlayer = -1.0f;
};

bool sArmed = false;
slamFogLog sLog;

void (*sFootstroke)(const PuffEmitter&, const xVec3&, const xVec3&) = nullptr;
void (*sImpactRing)(const PuffEmitter&, const xVec3&, const xVec3*) = nullptr;
void (*sSpew)(const FogBreathEmitter&, const xVec3&, const xMat3x3&) = nullptr;

void stompAt(const xVec3& at) {
    sLog.stompDust++;
    sLog.stompDustLow = std::min(sLog.stompDustLow, at.y);
}
void watchFootstroke(const PuffEmitter& e, const xVec3& at, const xVec3& dir) {
    stompAt(at);
    sFootstroke(e, at, dir);
}
void watchImpactRing(const PuffEmitter& e, const xVec3& at, const xVec3* vel) {
    if (&e == &FogBattle::puffHopping)
        sLog.hopDust++;
    else
        stompAt(at);
    sImpactRing(e, at, vel);
}
void watchSpew(const FogBreathEmitter& e, const xVec3& at, const xMat3x3& mat) {
    sLog.fogSprays++;
    sSpew(e, at, mat);
}

template <typename T> T* robot(const char* name) {
    xBase* b = zSceneFindObject(xStrHash(name));
    if (b == nullptr || b->kind != &zNMECommonKind)
        return nullptr;
    return dynamic_cast<T*>(zNMECommonFromEnt(xEntFromBase(b)));
}

const char* animName(zNMECommon* r) {
    const xAnimSingle* s = r->AnimCurSingle();
    return s != nullptr && s->State != nullptr && s->State->Name != nullptr ? s->State->Name : "-";
}

bool waveLive() {
    for (const zNMEHazard& h : GlobalData::hazards)
        if ((h.flags & HAZ_FLAG_INUSE) && h.type == 14)
            return true;
    return false;
}

void follow(robotLog& log, zNMECommon* r, int hp, int32_t goal, int32_t battle, int32_t attack,
            int health, uint32_t frame) {
    if (goal == battle && log.battleFrame < 0)
        log.battleFrame = int(frame);
    if (goal == attack && log.attackFrame < 0) {
        log.attackFrame = int(frame);
        log.healthBefore = health;
    }
    if (log.attackFrame >= 0 && log.defeatFrame < 0)
        log.healthAfter = std::min(log.healthAfter, health);
    if (log.hitPointsStart < 0)
        log.hitPointsStart = hp;
    log.hitPointsLeast = std::min(log.hitPointsLeast, hp);
    if (hp <= 0 && log.defeatFrame < 0) {
        log.defeatFrame = int(frame);
        log.pointsAtDefeat = globals.player.shinyPoints;
    }
    if (log.defeatFrame >= 0 && log.goneFrame < 0 && !xEntIsVisible(&r->ent))
        log.goneFrame = int(frame);
}

void watch(uint32_t frame) {
    if (!sArmed)
        return;
    const zScene* sc = globals.sceneCur;
    const xEnt* player = globals.player.ent;
    if (sc == nullptr || sc->sceneID != xFourCC('S', 'F', '0', '1') || player == nullptr ||
        hostIsPoisoned(player) || player->model == nullptr || player->model->Mat == nullptr)
        return;
    zNMESlammer* s = robot<zNMESlammer>("SF01 SLAMMER");
    zNMEFogger* f = robot<zNMEFogger>("SF01 FOGGER");
    if (s == nullptr || f == nullptr || s->psyche == nullptr || f->psyche == nullptr ||
        s->ent.model == nullptr || f->ent.model == nullptr)
        return;
    if (sLog.frames++ == 0)
        sLog.slamStart = s->ent.model->Mat->pos;
    const int health = int(zEntPlayerHealth());
    const int32_t sg = s->psyche->GIDOfActive();
    const int32_t fg = f->psyche->GIDOfActive();
    follow(sLog.slam, s, s->hitPoints, sg, NME_GOAL_SLAMBATTLE, NME_GOAL_SLAMATTACK, health, frame);
    follow(sLog.fog, f, f->hitPoints, fg, NME_GOAL_FOGBATTLE, NME_GOAL_FOGATTACK, health, frame);
    if (sLog.slam.attackFrame == int(frame)) {
        xVec3 d = s->ent.model->Mat->pos - sLog.slamStart;
        d.y = 0.0f;
        sLog.slamChased = d.length();
    }
    if (sLog.waveFrame < 0 && waveLive()) {
        sLog.waveFrame = int(frame);
        xVec3 fist = {};
        if (s->BoneWorld(SLAMMER_BONE_FIST, &fist)) {
            const xMat4x3& m = *s->ent.model->Mat;
            const xVec3& pp = player->model->Mat->pos;
            sLog.fistAhead = (fist.x - m.pos.x) * m.at.x + (fist.z - m.pos.z) * m.at.z;
            sLog.fistToPlayer = std::hypot(fist.x - pp.x, fist.z - pp.z);
        }
    }
    const std::string fanim = animName(f);
    if (fanim == "Attack_Loop")
        sLog.fogFrames++;
    const xVec3 fp = f->ent.model->Mat->pos;
    if (auto* b = dynamic_cast<zNMEGoalFogBattle*>(f->psyche->FindGoal(NME_GOAL_FOGBATTLE))) {
        if (fg == NME_GOAL_FOGBATTLE && b->substate == zNMEGoalFogBattle::SUB_EVADE) {
            if (sLog.hopFrame < 0) {
                sLog.hopFrame = int(frame);
                sLog.hopFrom = fp;
            }
        }
    }
    if (sLog.hopFrame >= 0 && sLog.fog.defeatFrame < 0) {
        xVec3 d = fp - sLog.hopFrom;
        d.y = 0.0f;
        sLog.hopTravel = std::max(sLog.hopTravel, d.length());
    }
    sLog.pointsMost = std::max(sLog.pointsMost, globals.player.shinyPoints);
    if (std::getenv("QV27_SLAMFOG_TRACE") != nullptr) {
        const xVec3& pp = player->model->Mat->pos;
        const xVec3 sp = s->ent.model->Mat->pos;
        std::fprintf(stderr,
                     "frame %u player %.2f %.2f %.2f %s health %d points %u | slammer %.2f %.2f "
                     "%.2f goal %x %s hp %d %s | fogger %.2f %.2f %.2f goal %x %s hp %d %s%s\n",
                     frame, pp.x, pp.y, pp.z, demoStateName(player), health,
                     globals.player.shinyPoints, sp.x, sp.y, sp.z, sg & 0xFFFF, animName(s),
                     s->hitPoints, xEntIsVisible(&s->ent) ? "shown" : "hidden", fp.x, fp.y, fp.z,
                     fg & 0xFFFF, fanim.c_str(), f->hitPoints,
                     xEntIsVisible(&f->ent) ? "shown" : "hidden", waveLive() ? " WAVE" : "");
        xVec3 fist = {}, arm = {};
        s->BoneWorld(SLAMMER_BONE_FIST, &fist);
        s->BoneWorld(SLAMMER_BONE_ARM, &arm);
        const xVec3 pc = xBoundCenter(player->bound);
        std::fprintf(stderr,
                     "      arm %.2f %.2f %.2f fist %.2f %.2f %.2f pc %.2f %.2f %.2f t %.2f\n",
                     arm.x, arm.y, arm.z, fist.x, fist.y, fist.z, pc.x, pc.y, pc.z,
                     s->AnimCurSingle() ? s->AnimCurSingle()->Time : -1.0f);
    }
}

} // namespace

TEST(zMainDemoSlamFog, TheSlammerSlamsTheFoggerFogsAndHopsAndHisBlowsBeatThem) {
    QV27_NEEDS_DEMO();
    demoRow row;
    ASSERT_NO_FATAL_FAILURE(readDemoRow("slamfog", row));
    const std::string dir = scratchDir("slamfog_png");
    sLog = {};
    zMainRunWatch();
    hostAddFrameObserver(watch);
    sFootstroke = FogFX::Footstroke;
    sImpactRing = FogFX::ImpactRing;
    sSpew = FogFX::Spew;
    FogFX::Footstroke = watchFootstroke;
    FogFX::ImpactRing = watchImpactRing;
    FogFX::Spew = watchSpew;
    sArmed = true;
    runConsole(row.args(dir), [](int argc, char** argv) { zMain(argc, argv); });
    sArmed = false;
    FogFX::Footstroke = sFootstroke;
    FogFX::ImpactRing = sImpactRing;
    FogFX::Spew = sSpew;

    ASSERT_GT(sLog.frames, row.frames - 100) << "SF01 never played";
    // The slammer: it fights him in its arena and slams, its wave rising; its fist comes down
    // within the slam's reach (4.5 units for the second slammer) and near him, but he has
    // veered aside and keeps his health; his spin takes its two hit points and it is gone, its
    // rewards counted.
    ASSERT_GE(sLog.slam.battleFrame, 0) << "the slammer never fought";
    ASSERT_GT(sLog.slam.attackFrame, sLog.slam.battleFrame) << "the slammer never slammed";
    // It stands at its arena's far side, out of slam reach: it chased him before it slammed.
    EXPECT_GT(sLog.slamChased, 1.0f) << "the slammer slammed without chasing him";
    EXPECT_GE(sLog.waveFrame, sLog.slam.attackFrame) << "no slam wave";
    EXPECT_LT(sLog.waveFrame, sLog.slam.attackFrame + 60);
    EXPECT_GE(sLog.fistAhead, 4.0f) << "the fist fell short of the slam's reach";
    EXPECT_LE(sLog.fistAhead, 5.0f);
    EXPECT_GE(sLog.fistToPlayer, 0.0f);
    EXPECT_LT(sLog.fistToPlayer, 3.0f) << "the slam came down far from him";
    EXPECT_EQ(sLog.slam.healthAfter, sLog.slam.healthBefore) << "the slam hurt him";
    EXPECT_EQ(sLog.slam.hitPointsStart, 2);
    ASSERT_GT(sLog.slam.defeatFrame, sLog.slam.attackFrame) << "his blows never beat the slammer";
    EXPECT_GT(sLog.slam.goneFrame, sLog.slam.defeatFrame) << "the beaten slammer never vanished";
    // The fogger: battle, the breath's loop (a second at least), the fog hurting him, the hop
    // away across its arena, and one blow beats it.
    ASSERT_GE(sLog.fog.battleFrame, 0) << "the fogger never fought";
    ASSERT_GT(sLog.fog.attackFrame, sLog.fog.battleFrame) << "the fogger never breathed";
    EXPECT_GE(sLog.fogFrames, 60);
    EXPECT_GT(sLog.fogSprays, 60) << "no fog from its mouth";
    // Its feet raise dust as they land, at the feet's bones down on the floor; its hops too.
    EXPECT_GT(sLog.stompDust, 0) << "no dust from its stomping feet";
    EXPECT_LT(sLog.stompDustLow, 0.5f);
    EXPECT_GT(sLog.hopDust, 0) << "no dust from its hops";
    EXPECT_LT(sLog.fog.healthAfter, sLog.fog.healthBefore) << "the fog never hurt him";
    ASSERT_GT(sLog.hopFrame, sLog.fog.attackFrame) << "the fogger never hopped away";
    EXPECT_GT(sLog.hopTravel, 2.0f);
    EXPECT_EQ(sLog.fog.hitPointsStart, 1);
    ASSERT_GT(sLog.fog.defeatFrame, sLog.hopFrame) << "his blow never beat the fogger";
    EXPECT_GT(sLog.fog.goneFrame, sLog.fog.defeatFrame) << "the beaten fogger never vanished";
    // Each beaten robot's rewards fly to him: the points rise after each defeat.
    EXPECT_GT(sLog.fog.pointsAtDefeat, 0u);
    EXPECT_GT(sLog.pointsMost, sLog.fog.pointsAtDefeat);

    row.expectGoldens(dir);
}
