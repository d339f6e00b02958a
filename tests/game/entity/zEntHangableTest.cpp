// Hangables: the pivot and rest point their asset gives, and what their events do.
#include "game/entity/zEntHangable.h"

#include "core/base/xBaseKind.h"
#include "core/event/xEvent.h"
#include "core/math/xRand.h"
#include "core/mem/xMemMgr.h"
#include "core/particle/xParEmitter.h"
#include "core/save/xSerial.h"
#include "core/scene/xUpdateCull.h"
#include "core/str/xString.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "host/os/hostOS.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <vector>

namespace {

// The id used both in the asset and as the save and load client.
constexpr uint32_t HANG_ID = 0x8001;

std::vector<uint8_t> hangAsset(xVec3 pos, float height, float length) {
    std::vector<uint8_t> bytes(ZENTHANGABLE_ASSET_SIZE);
    xEntAsset* e = reinterpret_cast<xEntAsset*>(bytes.data());
    e->base.id = HANG_ID;
    e->base.baseType = BT_HANGER;
    e->base.baseFlags = XBASE_ENABLED;
    e->flags = XENT_VISIBLE;
    e->pos[0] = pos.x;
    e->pos[1] = pos.y;
    e->pos[2] = pos.z;
    for (int i = 0; i < 3; i++)
        e->scale[i] = 1.0f;
    // The hangable part begins at byte 80, so an asset cut at 80 or 100 bytes loses it.
    zEntHangableAsset* h = reinterpret_cast<zEntHangableAsset*>(bytes.data() + 80);
    h->pivotHeight = height;
    h->hangLength = length;
    return bytes;
}

// Counts the visUpdate calls made through the captureless lambda set in the visibility test.
int sVisCalls = 0;

struct zEntHangableTest : ::testing::Test {
    std::vector<zSceneObjSlot> slots = std::vector<zSceneObjSlot>(64);
    std::vector<uint8_t> bytes;
    zEntHangable hang{};

    void SetUp() override {
        OSInit();
        xMemInit();
        xMemPushBase();
        // A fresh object table for each test; TearDown exits it and clears globals.updateMgr,
        // which one test installs.
        zSceneObjHashtableInit(slots.data(), static_cast<int32_t>(slots.size()));
        sVisCalls = 0;
    }
    void TearDown() override {
        zSceneObjHashtableExit();
        globals.updateMgr = nullptr;
        xMemPopBase(-1);
    }
    void make(std::vector<uint8_t> b) {
        // The bytes are kept in the fixture so the asset view outlives Init.
        bytes = std::move(b);
        hang = {};
        zEntHangable_Init(&hang, xAssetView(bytes.data(), static_cast<uint32_t>(bytes.size())));
        hang.ent.ent.base.kind = &zEntHangableKind;
    }
    void send(uint32_t event, float p0 = 0.0f) {
        const float p[4] = {p0, 0, 0, 0};
        zEntEvent(&hang.ent.ent.base, event, p);
    }
};

void expectVec(const xVec3& v, float x, float y, float z) {
    EXPECT_FLOAT_EQ(v.x, x);
    EXPECT_FLOAT_EQ(v.y, y);
    EXPECT_FLOAT_EQ(v.z, z);
}

} // namespace

TEST_F(zEntHangableTest, ThePivotStandsAboveAndTheRestPointBelowIt) {
    make(hangAsset({0, 0, 0}, 10, 4));
    // The pivot is the position raised by pivotHeight, (0, 10, 0), and the rest end hangs
    // hangLength below it, (0, 6, 0).
    expectVec(hang.pivot, 0, 10, 0);
    expectVec(hang.endpos, 0, 6, 0);
    expectVec(hang.vel, 0, 0, 0);
    expectVec(hang.swingplane, 1, 0, 0);
    const xEnt& e = hang.ent.ent;
    EXPECT_EQ(e.collisionType, XENT_COLLTYPE_DYNAMIC);
    EXPECT_EQ(e.bound.type, XBOUND_TYPE_SPHERE);
    EXPECT_EQ(e.collCheckMask, 0);
    EXPECT_EQ(e.collPenMask, 0);
    EXPECT_EQ(e.physFlags, 0);

    // Reset computes them again from the asset.
    make(hangAsset({1, 2, 3}, 5, 1.5f));
    hang.pivot = hang.endpos = hang.vel = {9, 9, 9};
    send(XEVENT_RESET);
    // From (1, 2, 3): a pivot 5 higher at y 7 and an end 1.5 lower at y 5.5, with the scrambled
    // values replaced.
    expectVec(hang.pivot, 1, 7, 3);
    expectVec(hang.endpos, 1, 5.5f, 3);
    expectVec(hang.vel, 0, 0, 0);

    // An asset cut before its hangable part hangs at its position.
    std::vector<uint8_t> whole = hangAsset({1, 2, 3}, 5, 1.5f);
    for (size_t size : {size_t(80), size_t(100)}) {
        SCOPED_TRACE(size);
        // Both cut sizes leave hangInfo null, so the pivot and the end both fall back to the
        // entity's position.
        make(std::vector<uint8_t>(whole.begin(), whole.begin() + long(size)));
        EXPECT_EQ(hang.hangInfo, nullptr);
        expectVec(hang.pivot, 1, 2, 3);
        expectVec(hang.endpos, 1, 2, 3);
    }
}

TEST_F(zEntHangableTest, BecomingVisibleHangsItAtRest) {
    make(hangAsset({0, 0, 0}, 10, 4));
    hang.ent.ent.visUpdate = [](xEnt*) { sVisCalls++; };
    send(4); // Invisible
    EXPECT_EQ(hang.ent.ent.flags & XENT_VISIBLE, 0);
    hang.vel = {1, 2, 3};
    hang.endpos = {5, 5, 5};
    send(XEVENT_FAST_INVISIBLE); // already hidden: not put back
    // Already hidden, the fast-invisible event leaves the moved end and velocity alone.
    expectVec(hang.endpos, 5, 5, 5);
    send(3); // Visible
    EXPECT_NE(hang.ent.ent.flags & XENT_VISIBLE, 0);
    // Showing it again puts the end back at rest below the pivot and stops it.
    expectVec(hang.endpos, 0, 6, 0);
    expectVec(hang.vel, 0, 0, 0);
    // The three events sent so far together ran visUpdate three times.
    EXPECT_EQ(sVisCalls, 3);
    for (uint32_t off : {uint32_t(XEVENT_FAST_INVISIBLE), uint32_t(XEVENT_COLLISION_VISIBLE_OFF)}) {
        send(off);
        EXPECT_EQ(hang.ent.ent.flags & XENT_VISIBLE, 0);
        send(off == XEVENT_FAST_INVISIBLE ? uint32_t(XEVENT_FAST_VISIBLE)
                                          : uint32_t(XEVENT_COLLISION_VISIBLE_ON));
        EXPECT_NE(hang.ent.ent.flags & XENT_VISIBLE, 0);
    }
}

TEST_F(zEntHangableTest, SetUpdateDistanceCullsBeyondItsSquare) {
    make(hangAsset({0, 0, 0}, 10, 4));
    // No update manager is installed yet, so event 377 has nothing to change and must not fail.
    send(377, 20.0f); // no manager: nothing
    void* objects[1] = {&hang.ent.ent.base};
    globals.updateMgr = xUpdateCull_Init(objects, 1, nullptr, 0);
    ASSERT_NE(globals.updateMgr, nullptr);
    xUpdateCullEnt& entry = globals.updateMgr->mgrList[0];
    send(377, 20.0f);
    EXPECT_EQ(entry.cb, xUpdateCull_DistanceSquaredCB);
    // cbdata carries the float bits of the squared distance, 20 × 20 = 400.
    EXPECT_EQ(
        std::bit_cast<float>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(entry.cbdata))),
        400.0f);
    for (float always : {0.0f, -3.0f}) {
        // Set to 20 first, so that the change to always-true made by 0 or a negative value can be
        // seen.
        send(377, 20.0f);
        send(377, always);
        EXPECT_EQ(entry.cb, xUpdateCull_AlwaysTrueCB);
    }
}

TEST_F(zEntHangableTest, MountBurstsOnlyWithTheSceneEmitter) {
    make(hangAsset({0, 0, 0}, 10, 4));
    // The burst draws one random number per particle; none without the emitter.
    auto drawsAfterMount = [&]() {
        xrand_RandomInit();
        send(32);
        const uint32_t next = xrand_GenRandInt32();
        xrand_RandomInit();
        for (int i = 0; i < 20; i++)
            if (xrand_GenRandInt32() == next)
                return i;
        return -1;
    };
    zEntHangable_SetupFX();
    EXPECT_EQ(drawsAfterMount(), 0);

    // A scene object of another kind under the emitter's name is no emitter.
    xBase fake{};
    fake.id = xStrHash("PAREMIT_HANGABLE_MOUNT");
    zSceneObjHashtableAdd(fake.id, &fake);
    zEntHangable_SetupFX();
    EXPECT_EQ(drawsAfterMount(), 0);

    // The table is rebuilt so the fake object is gone and the real emitter is the only thing under
    // that name.
    zSceneObjHashtableExit();
    zSceneObjHashtableInit(slots.data(), static_cast<int32_t>(slots.size()));
    xParEmitter emitter{};
    emitter.base.id = fake.id;
    emitter.base.kind = &xParEmitterKind;
    zSceneObjHashtableAdd(emitter.base.id, &emitter.base);
    zEntHangable_SetupFX();
    // With a real emitter, the mount event uses 10 random draws.
    EXPECT_EQ(drawsAfterMount(), 10);

    zSceneObjHashtableExit();
    zSceneObjHashtableInit(slots.data(), static_cast<int32_t>(slots.size()));
    // SetupFX runs once more on an empty table, so no later test sees the emitter that lives on
    // this test's stack.
    zEntHangable_SetupFX();
}

TEST_F(zEntHangableTest, SavedStateIsTheEnabledAndVisibleBits) {
    make(hangAsset({0, 0, 0}, 10, 4));
    st_SERIAL_PERCID_SIZE table[1] = {};
    xSerialStartup(128, table);
    xSerial s;
    s.setClient(HANG_ID);
    hang.ent.ent.flags = 0;
    // Saved with the visible bit clear; loading must bring that back over the XENT_VISIBLE set
    // just below.
    zEntHangable_Save(&hang, &s);
    hang.ent.ent.flags = XENT_VISIBLE;
    s.setClient(HANG_ID);
    zEntHangable_Load(&hang, &s);
    EXPECT_TRUE(xBaseIsEnabled(&hang.ent.ent.base));
    EXPECT_EQ(hang.ent.ent.flags & XENT_VISIBLE, 0);
    xSerialShutdown();
}
