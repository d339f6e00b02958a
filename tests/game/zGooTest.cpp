// The goo registry: adding, the goo query with frozen spots, and the lowering around
// collision passes.
#include "game/zGoo.h"

#include "core/entity/xEnt.h"
#include "core/math/xMath3.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "game/fx/zFX.h"
#include "game/zGlobals.h"
#include "core/base/xBase.h"
#include "host/gfx/hostRpClump.h"
#include "host/os/hostOS.h"

#include <gtest/gtest.h>

namespace {

// An entity that records where translation has taken it.
struct gooEnt {
    // The entity must stay the first member, because the translate callback casts the xEnt pointer
    // it receives straight back to the whole gooEnt.
    xEnt ent{};
    xModelInstance model{};
    RpAtomic atomicStandIn{}; // no geometry: the registry alone, no goo slot
    xVec3 pos{0.0f, 0.0f, 0.0f};
    gooEnt() {
        ent.model = &model;
        model.Atomic = &atomicStandIn;
        // The callback adds each delta into pos, so pos shows the net movement that zGooCollsBegin
        // and zGooCollsEnd applied.
        ent.translate = [](xEnt* e, xVec3* d, xMat4x3*) {
            gooEnt* self = reinterpret_cast<gooEnt*>(e);
            self->pos.x += d->x;
            self->pos.y += d->y;
            self->pos.z += d->z;
        };
    }
};

class zGooTest : public ::testing::Test {
  protected:
    xEnt player{};
    xModelInstance playerModel{};
    xMat4x3 playerMat{};

    void SetUp() override {
        OSInit();
        xMemInit();
        xMemPushBase();
        // Capacity 3, which is what makes the fourth distinct add in the first test fail.
        zGooInit(3);
        // Every goo effect slot is reset to free, so a frozen spot left by an earlier test cannot
        // match this test's entities.
        for (zFXGooInstance& g : zFXGooInstances) {
            g = zFXGooInstance{};
            g.state = ZFX_GOO_FREE;
        }
        player.model = &playerModel;
        playerModel.Mat = &playerMat;
        // At x = 10 the player starts well outside the radius-2 spot around the origin.
        playerMat.pos = {10.0f, 0.0f, 0.0f};
        globals.player.ent = &player;
    }
    void TearDown() override {
        globals.player.ent = nullptr;
        for (zFXGooInstance& g : zFXGooInstances) {
            g = zFXGooInstance{};
            g.state = ZFX_GOO_FREE;
        }
        zGooExit();
        xMemPopBase(-1);
    }
    // A frozen spot at the origin with radius 2 on the goo's model.
    void freeze(gooEnt& g, uint32_t state = 1) {
        zFXGooInstance& slot = zFXGooInstances[5];
        slot = zFXGooInstance{};
        // The spot is tied to the goo through the model's atomic pointer, and state 1 marks it
        // frozen.
        slot.atomic = g.model.Atomic;
        slot.state = state;
        slot.max = 4.0f;
    }
};

TEST_F(zGooTest, AddingTwiceKeepsOneEntryAndAFullRegistryRefuses) {
    gooEnt a, b, c, d;
    EXPECT_EQ(zGooAdd(&a.ent, 1.0f, 0), 1);
    EXPECT_EQ(zGooAdd(&a.ent, 5.0f, 0), 1);
    EXPECT_EQ(zGooCount(), 1);
    EXPECT_EQ(zGooAdd(&b.ent, 1.0f, 0), 1);
    EXPECT_EQ(zGooAdd(&c.ent, 1.0f, 0), 1);
    EXPECT_EQ(zGooAdd(&d.ent, 1.0f, 0), 0);
    EXPECT_EQ(zGooCount(), 3);
    float depth = -7.0f;
    EXPECT_EQ(zGooIs(&d.ent, depth, 0), 0);
    EXPECT_EQ(zGooIs(&a.ent, depth, 0), 1);
    EXPECT_EQ(depth, 1.0f) << "the first depth stays";
}

TEST_F(zGooTest, IsForAnUnknownEntityLeavesTheDepthAlone) {
    gooEnt a;
    float depth = -7.0f;
    EXPECT_EQ(zGooIs(&a.ent, depth, 0), 0);
    EXPECT_EQ(depth, -7.0f);
}

TEST_F(zGooTest, FrozenGooWithThePlayerInsideIsSolid) {
    gooEnt g;
    ASSERT_EQ(zGooAdd(&g.ent, 2.0f, 0), 1);
    freeze(g);
    float depth = -7.0f;
    // With the player at (10, 0, 0), frozen goo still counts as goo and reports its depth of 2.
    EXPECT_EQ(zGooIs(&g.ent, depth, 1), 1) << "the player is outside the radius";
    EXPECT_EQ(depth, 2.0f);

    // (1, 1, 0) is about 1.41 from the origin, inside radius 2, so the goo is solid and the depth
    // becomes 0.
    playerMat.pos = {1.0f, 1.0f, 0.0f};
    EXPECT_EQ(zGooIs(&g.ent, depth, 1), 0);
    EXPECT_EQ(depth, 0.0f);
    zGooCollsBegin();
    EXPECT_EQ(g.pos.y, 0.0f) << "solid goo is not lowered";
    zGooCollsEnd();
    EXPECT_EQ(g.pos.y, 0.0f);

    freeze(g, 0); // not frozen
    EXPECT_EQ(zGooIs(&g.ent, depth, 1), 1);
    EXPECT_EQ(depth, 2.0f);
}

TEST_F(zGooTest, BeginLowersAndEndRestores) {
    gooEnt a, b;
    // Begin moves each goo down by its own depth: a goes from y 0 to -2 and b from 4 to 3.5. End
    // moves them back up.
    zGooAdd(&a.ent, 2.0f, 0);
    zGooAdd(&b.ent, 0.5f, 0);
    b.pos = {3.0f, 4.0f, 5.0f};
    zGooCollsBegin();
    EXPECT_EQ(a.pos.y, -2.0f);
    EXPECT_EQ(b.pos.y, 3.5f);
    EXPECT_EQ(b.pos.x, 3.0f);
    zGooCollsEnd();
    EXPECT_EQ(a.pos.y, 0.0f);
    EXPECT_EQ(b.pos.y, 4.0f);
    EXPECT_EQ(b.pos.z, 5.0f);
}

// These counters live for the whole test binary, so the test that uses them clears sEvents first.
uint32_t sLastEvent = 0;
int sEvents = 0;
int32_t recordEvent(xBase* from, xBase*, uint32_t event, const float* param, xParamWidget,
                    uint32_t) {
    // Each tide event must come with no sender and four zero parameters.
    EXPECT_EQ(from, nullptr);
    if (param == nullptr) {
        ADD_FAILURE() << "no parameters";
        return 1;
    }
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(param[i], 0.0f);
    sLastEvent = event;
    sEvents++;
    return 1;
}

TEST_F(zGooTest, StopTideSendsPlatformPauseToEveryGoo) {
    gooEnt a, b;
    for (gooEnt* g : {&a, &b}) {
        g->ent.base.eventFunc = recordEvent;
        g->ent.base.baseFlags = XBASE_ENABLED;
        zGooAdd(&g->ent, 1.0f, 0);
    }
    sEvents = 0;
    zGooStopTide();
    EXPECT_EQ(sEvents, 2);
    // Both goos get an event, and the last one must carry the value 550.
    EXPECT_EQ(sLastEvent, 550u);
}

} // namespace
