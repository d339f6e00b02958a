// The hazards' corner of DM01's south-west played through the program (data/demo/HAZARDS.PAD):
// the trigger switches on the generator, whose two arcs reach one of its move points, and the
// lightning between the posts; the player stops on the vent's grate, which hurts him once as
// its damage phase starts, then runs into the bolt, which hurts him and throws him back north.
// Read frame by frame from the game state; the pictures of the steam jet on him and of the
// bolt striking him are kept as golden ones (tests/golden/hazards_*.png, renewed on purpose
// by copying the run's frames of those numbers).
#include "core/str/xString.h"
#include "game/entity/zEGenerator.h"
#include "game/entity/zLightning.h"
#include "game/entity/zVent.h"
#include "game/player/zEntPlayer.h"
#include "game/scene/zScene.h"
#include "testDemoTable.h"
#include "testGolden.h"
#include "testUtil.h"
#include "zMainDemoWatch.h"
#include "zMainDrawFrom.h"
#include "testLacks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace qv27test;

namespace {

struct hit {
    uint32_t frame;
    float z;       // where the player stood
    uint32_t vent; // the vent's state then
};

struct hazardsLog {
    bool seen = false;
    uint32_t generatorOn = 0; // the frame the generator came on
    uint32_t boltOn = 0;      // the frame the widget's bolt came
    bool arcsLive = false;    // both arcs alive and ending at a move point, from then on
    bool boltDamages = false;
    std::vector<uint32_t> ventStates; // each change
    std::vector<hit> hits;
    int32_t lastHealth = -1;
    float mostNorthAfterBolt = -100.0f; // the player's z after the bolt's hit
    float endZ = 0.0f;
};

bool sArmed = false;
hazardsLog sLog;

template <class T> T* object(const char* name, const xBaseKind& kind) {
    xBase* b = zSceneFindObject(xStrHash(name));
    return b != nullptr && b->kind == &kind ? reinterpret_cast<T*>(b) : nullptr;
}

void watch(uint32_t frame) {
    if (!sArmed)
        return;
    const xEnt* p = demoPlayerInDM01();
    if (frame < 790 || p == nullptr)
        return;
    zVent* v = object<zVent>("HAZARDS VENT", zVentKind);
    zEGenerator* g = object<zEGenerator>("HAZARDS GENERATOR", zEGeneratorKind);
    zLightningWidget* w = object<zLightningWidget>("HAZARDS BOLT", zLightningKind);
    if (v == nullptr || g == nullptr || w == nullptr)
        return;
    sLog.seen = true;
    if (sLog.generatorOn == 0 && (g->flags & 0x1)) {
        sLog.generatorOn = frame;
        sLog.arcsLive = true;
    }
    if (sLog.generatorOn != 0) {
        const bool live = g->lfx[0] != nullptr && g->lfx[1] != nullptr &&
                          (g->lfx[0]->flags & ZLIGHTNING_IN_USE) &&
                          (g->lfx[1]->flags & ZLIGHTNING_IN_USE) && g->dst != nullptr &&
                          (g->dst->id == xStrHash("HAZARDS ARC SOUTH") ||
                           g->dst->id == xStrHash("HAZARDS ARC NORTH"));
        sLog.arcsLive = sLog.arcsLive && live;
    }
    if (sLog.boltOn == 0 && w->bolt != nullptr) {
        sLog.boltOn = frame;
        sLog.boltDamages = w->bolt->damagesPlayer != 0;
    }
    if (sLog.ventStates.empty() || sLog.ventStates.back() != v->state)
        sLog.ventStates.push_back(v->state);
    const float z = p->frame->transform.pos.z;
    const int32_t health = zEntPlayerHealth();
    if (sLog.lastHealth >= 0 && health < sLog.lastHealth)
        sLog.hits.push_back({frame, z, v->state});
    sLog.lastHealth = health;
    if (sLog.hits.size() == 2 && z > sLog.mostNorthAfterBolt)
        sLog.mostNorthAfterBolt = z;
    sLog.endZ = z;
}

// The row "hazards" played past its 1,366 frames (its own end frame): it plays on past the
// lightning's strike.
constexpr int kEndFrame = 1400;

} // namespace

TEST(zMainDemoHazards, TheVentAndTheBoltEachHurtThePlayerOnceAndTheBoltThrowsHimBack) {
    QV27_NEEDS_DEMO();
    const std::string dir = scratchDir("hazards_png");
    demoRow row;
    ASSERT_NO_FATAL_FAILURE(readDemoRow("hazards", row));
    sLog = {};
    drawFrom(row.firstGoldenFrame() - kDrawLead, row.lastGoldenFrame());
    playDemoPad(row.pad, kEndFrame, row.goldenFrames(), dir, watch, &sArmed);
    ASSERT_TRUE(sLog.seen) << "no hazards in DM01";
    // The trigger switched both on in one frame, on the way south.
    ASSERT_GT(sLog.generatorOn, 1000u);
    EXPECT_EQ(sLog.boltOn, sLog.generatorOn);
    EXPECT_TRUE(sLog.arcsLive);
    EXPECT_TRUE(sLog.boltDamages);
    // The vent cycles idle, warn, damage all along.
    ASSERT_GE(sLog.ventStates.size(), 9u);
    for (size_t i = 1; i < sLog.ventStates.size(); i++)
        EXPECT_EQ(sLog.ventStates[i], (sLog.ventStates[i - 1] + 1) % 3) << i;
    // Two hurts: on the grate while the vent blows, then at the bolt.
    std::string hits;
    for (const hit& h : sLog.hits)
        hits += " " + std::to_string(h.frame) + " (z " + std::to_string(h.z) + ")";
    ASSERT_EQ(sLog.hits.size(), 2u) << "hurt at" << hits;
    EXPECT_EQ(sLog.hits[0].vent, uint32_t(zVent::ZVENT_DAMAGE));
    EXPECT_LT(sLog.hits[0].z, -5.0f + 0.6f);
    EXPECT_GT(sLog.hits[0].z, -7.0f - 0.6f);
    EXPECT_GT(sLog.hits[1].frame, sLog.hits[0].frame + 100);
    EXPECT_LT(sLog.hits[1].z, -9.5f);
    // Thrown back north, against his running.
    EXPECT_GT(sLog.mostNorthAfterBolt, sLog.hits[1].z + 0.5f);
    EXPECT_EQ(sLog.lastHealth, 1);

    row.expectGoldens(dir);
}
