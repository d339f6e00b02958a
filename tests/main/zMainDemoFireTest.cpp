// The fire's corner of DM01 played through the program (data/demo/FIRE.PAD): the player runs
// through the trigger that switches the flame emitter on (three kept flames of radius 1.5 in
// a row along z), the kelp 0.8 north of its northern flame catches fire from that flame's
// explosion, burns for its 3 seconds inside its ring of small flames and stays burnt, and
// the player's bubble spin strikes the kelp by the way, which plays its hit and never burns.
// Read frame by frame from the game state; the pictures of the fire on, the kelp burning and
// the kelp burnt are kept as golden ones (tests/golden/fire_on.png, kelp_burning.png,
// kelp_burnt.png), renewed on purpose by running this test alone with QV27_RENEW_GOLDEN=1.
#include "core/entity/xEnt.h"
#include "core/model/xModel.h"
#include "game/entity/zEntSimpleObj.h"
#include "game/fx/zFire.h"
#include "game/fx/zFlameEmitter.h"
#include "game/fx/zReactive.h"
#include "testDemoTable.h"
#include "testGolden.h"
#include "testUtil.h"
#include "zMainDemoWatch.h"
#include "zMainDrawFrom.h"
#include "testLacks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

using namespace qv27test;

namespace {

struct fireLog {
    bool seen = false;           // DM01 with its emitter and both kelps
    bool fireEnabled = false;    // the scene holds the flame textures
    bool smokeMarker = false;    // and the smoke marker
    uint32_t onFrame = 0;        // the emitter's first burning frame
    int32_t handles = 0;         // the emitter's flames, then
    float flameZ[3] = {0, 0, 0}; // and where they stand
    float flameSize[3] = {0, 0, 0};
    uint32_t mostFlames = 0;   // the pool's most live flames
    uint32_t burnStart = 0;    // the first kelp's first frame in its burn clip
    uint32_t burnEnd = 0;      // its first frame showing the burnt model
    float burntTint = 0;       // its colour multiplier then
    bool burntToTheEnd = true; // and every frame after
    uint32_t hitFrame = 0;     // the second kelp's first frame in its hit clip
    bool struckBurnt = false;  // the second kelp ever burning or burnt
};

bool sArmed = false;
fireLog sLog;

zEntSimpleObj* kelp(const char* name) {
    const xEnt* e = demoEntity(name, &zEntSimpleObjKind);
    return e != nullptr ? reinterpret_cast<zEntSimpleObj*>(const_cast<xEnt*>(e)) : nullptr;
}

const xAnimState* playing(const zEntSimpleObj& o) {
    const xModelInstance* m = o.ent.ent.model;
    return m != nullptr && m->Anim != nullptr && m->Anim->Single != nullptr
               ? m->Anim->Single[0].State
               : nullptr;
}

void watch(uint32_t frame) {
    if (!sArmed || frame < 300 || demoPlayerInDM01() == nullptr)
        return;
    const xBase* eb = zSceneFindObject(xStrHash("FIRE EMITTER"));
    zEntSimpleObj* burning = kelp("FIRE KELP BURNING");
    zEntSimpleObj* struck = kelp("FIRE KELP STRUCK");
    if (eb == nullptr || eb->kind != &zFlameEmitterKind || burning == nullptr ||
        struck == nullptr || burning->reactiveGenre == nullptr)
        return;
    const zFlameEmitter& em = *reinterpret_cast<const zFlameEmitter*>(eb);
    const zFire::state_t& F = zFire::state();
    sLog.seen = true;
    sLog.fireEnabled = F.enabled;
    sLog.smokeMarker = F.smoke_emitter != nullptr;
    if (F.flames_used > sLog.mostFlames)
        sLog.mostFlames = F.flames_used;
    if (sLog.onFrame == 0 && (em.state & ZFLAMEEMIT_BURNING)) {
        sLog.onFrame = frame;
        sLog.handles = em.count;
        for (int32_t i = 0; i < em.count && i < 3; i++) {
            const zFlame* f = static_cast<const zFlame*>(em.handles[i].entry->data);
            sLog.flameZ[i] = f->pos.z;
            sLog.flameSize[i] = f->size;
        }
    }
    const zReactiveGenre& g = *burning->reactiveGenre;
    if (sLog.burnStart == 0 && playing(*burning) == g.burn)
        sLog.burnStart = frame;
    const xModelInstance* m = burning->ent.ent.model;
    const bool burnt = m != nullptr && m->Atomic == g.burnt;
    if (sLog.burnEnd == 0 && burnt) {
        sLog.burnEnd = frame;
        sLog.burntTint = m->RedMultiplier;
    }
    if (sLog.burnEnd != 0 && !burnt)
        sLog.burntToTheEnd = false;
    if (sLog.hitFrame == 0 && playing(*struck) == g.hit)
        sLog.hitFrame = frame;
    const xModelInstance* sm = struck->ent.ent.model;
    if ((sm != nullptr && sm->Atomic == g.burnt) || playing(*struck) == g.burn)
        sLog.struckBurnt = true;
}

// Drawing starts before the fire does: its smoke and the explosions' particles age in the
// drawing's pre-render.
constexpr int kDrawFrom = 930;

} // namespace

TEST(zMainDemoFire, TheTriggerLightsTheEmitterTheNearKelpBurnsAndTheSpinStrikesTheOther) {
    QV27_NEEDS_DEMO();
    const std::string dir = scratchDir("fire_png");
    demoRow row;
    ASSERT_NO_FATAL_FAILURE(readDemoRow("fire", row));
    sLog = {};
    drawFrom(kDrawFrom);
    playDemoPad(row.pad, row.frames, row.goldenFrames(), dir, watch, &sArmed);
    ASSERT_TRUE(sLog.seen) << "no flame emitter or kelps in DM01";
    EXPECT_TRUE(sLog.fireEnabled);
    EXPECT_TRUE(sLog.smokeMarker);

    // The trigger switched the emitter on: box (10, 2, 3) turned a quarter round gives three
    // flames of radius 1.5, 3 apart along z from the box's middle at z -7.5.
    ASSERT_GT(sLog.onFrame, 900u);
    EXPECT_LT(sLog.onFrame, 980u);
    ASSERT_EQ(sLog.handles, 3);
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(sLog.flameSize[i], 1.5f);
    }
    EXPECT_NEAR(sLog.flameZ[0], -4.5f, 1e-3f);
    EXPECT_NEAR(sLog.flameZ[1], -7.5f, 1e-3f);
    EXPECT_NEAR(sLog.flameZ[2], -10.5f, 1e-3f);
    // The kelp's ring adds flames where the emitter's leave room.
    EXPECT_GT(sLog.mostFlames, 3u);

    // The near kelp burns from the northern flame's start, for its 3 seconds (180 frames),
    // then shows the burnt model at 0.4 to the end.
    ASSERT_NE(sLog.burnStart, 0u) << "the near kelp never burnt";
    EXPECT_LE(sLog.burnStart, sLog.onFrame + 2);
    ASSERT_NE(sLog.burnEnd, 0u) << "the near kelp never turned burnt";
    EXPECT_NEAR(static_cast<double>(sLog.burnEnd - sLog.burnStart), 180.0, 3.0);
    EXPECT_FLOAT_EQ(sLog.burntTint, 0.4f);
    EXPECT_TRUE(sLog.burntToTheEnd);

    // The spin struck the kelp by the way, which never caught fire.
    EXPECT_NE(sLog.hitFrame, 0u) << "the spin never struck the kelp by the way";
    EXPECT_FALSE(sLog.struckBurnt);

    row.expectGoldens(dir);
}
