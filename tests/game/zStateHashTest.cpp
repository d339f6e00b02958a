#include "game/zStateHash.h"

#include "core/base/xBase.h"
#include "core/entity/xEnt.h"
#include "core/logic/xCounter.h"
#include "core/logic/xTimer.h"
#include "core/math/xRand.h"
#include "core/model/xModel.h"
#include "core/save/xSerial.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "host/os/hostHash.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

uint64_t stateHash() {
    hostHash h;
    hostHashInit(h);
    zStateHashFeed(h);
    return hostHashFinish(h);
}

// A ready scene of an entity (the player), a counter and a timer.
class zStateHashTest : public ::testing::Test {
  public:
    void SetUp() override {
        sc = std::make_unique<zScene>();
        ent.base.id = 0x100;
        ent.base.baseType = BT_COUNTER + 1; // any entity kind
        ent.base.baseFlags = XBASE_ENABLED | XBASE_IS_ENTITY;
        ent.flags = XENT_VISIBLE;
        ent.frame = &frame;
        ent.model = &model;
        model.Mat = &mat;
        counter.base.id = 0x200;
        counter.base.baseType = BT_COUNTER;
        counter.base.kind = &xCounterKind;
        counter.count = 5;
        timer.base.id = 0x300;
        timer.base.baseType = BT_TIMER;
        timer.base.kind = &xTimerKind;
        timer.secondsLeft = 2.5f;
        objects[0] = &ent.base;
        objects[1] = &counter.base;
        objects[2] = &timer.base;
        objects[3] = nullptr;
        sc->numObjects = 4;
        sc->objects = objects;
        sc->ready = 1;
        savedScene = globals.sceneCur;
        savedPlayer = globals.player.ent;
        globals.sceneCur = sc.get();
        globals.player.ent = &ent;
        xrand_RandomInit();
    }
    void TearDown() override {
        globals.sceneCur = savedScene;
        globals.player.ent = savedPlayer;
    }

    std::unique_ptr<zScene> sc;
    xEnt ent{};
    xEntFrame frame{};
    xModelInstance model{};
    xMat4x3 mat{};
    _xCounter counter{};
    xTimer timer{};
    xBase* objects[4];
    zScene* savedScene = nullptr;
    xEnt* savedPlayer = nullptr;
};

// The base-type byte comes from data: an object that only says it is a counter or a timer
// is not read as one (its record is too small for that).
TEST_F(zStateHashTest, OnlyRealCountersAndTimersAreRead) {
    auto liar = std::make_unique<xBase>();
    liar->id = 0x400;
    for (uint8_t type : {BT_COUNTER, BT_TIMER}) {
        liar->baseType = type;
        objects[3] = liar.get();
        EXPECT_EQ(stateHash(), stateHash());
    }
    objects[3] = nullptr;
}

TEST_F(zStateHashTest, SameStateSameHash) {
    EXPECT_EQ(stateHash(), stateHash());
}

TEST_F(zStateHashTest, EachPartOfTheStateCounts) {
    const struct {
        const char* what;
        std::function<void(zStateHashTest&)> change;
    } cases[] = {
        {"base flags", [](zStateHashTest& t) { t.counter.base.baseFlags ^= XBASE_ENABLED; }},
        {"visible bit", [](zStateHashTest& t) { t.ent.flags &= ~XENT_VISIBLE; }},
        {"frame matrix", [](zStateHashTest& t) { t.frame.transform.up.y = 1.0f; }},
        {"velocity", [](zStateHashTest& t) { t.frame.velocity.x = 0.5f; }},
        {"model matrix", [](zStateHashTest& t) { t.mat.right.x = 1.0f; }},
        {"player position", [](zStateHashTest& t) { t.mat.pos.z = -3.0f; }},
        {"counter", [](zStateHashTest& t) { t.counter.count = 4; }},
        {"timer", [](zStateHashTest& t) { t.timer.secondsLeft = 2.25f; }},
        {"random generator", [](zStateHashTest&) { xrand_GenRandInt32(); }},
        {"scene left", [](zStateHashTest& t) { t.sc->ready = 0; }},
    };
    // Each case on a fresh set-up: the one before is torn down first, so that the scene the
    // globals held before the test is the one they hold after it.
    for (const auto& c : cases) {
        TearDown();
        SetUp();
        const uint64_t before = stateHash();
        c.change(*this);
        EXPECT_NE(stateHash(), before) << c.what;
    }
}

TEST_F(zStateHashTest, SavedProgressCounts) {
    const st_SERIAL_PERCID_SIZE table[] = {{0, 0}};
    xSerialStartup(4, table);
    int32_t size = 0;
    uint8_t* buffer = const_cast<uint8_t*>(xSerialMainBuffer(&size));
    ASSERT_NE(buffer, nullptr);
    ASSERT_GT(size, 0);
    const uint64_t before = stateHash();
    buffer[size - 1] ^= 1;
    EXPECT_NE(stateHash(), before);
    xSerialShutdown();
}

// The progress is each claimed client's id and its bytes, in ascending id order whatever
// order the clients were claimed in (the order a save writes them in).
TEST(zStateHashProgress, IsEveryClaimedClientsIdAndBytesInIdOrder) {
    constexpr uint32_t kLow = 0x41414141, kHigh = 0x5A5A5A5A;
    const st_SERIAL_PERCID_SIZE table[] = {{kLow, 8}, {kHigh, 4}, {0, 0}};
    ASSERT_EQ(xSerialStartup(8, table), 1); // a serialiser of this test's own
    xSerial high, low;
    high.setClient(kHigh); // claimed first
    high.Write(static_cast<int>(0x01020304));
    low.setClient(kLow);
    low.Write(static_cast<int>(0x0A0B0C0D));

    auto progress = [] {
        hostHash h;
        hostHashInit(h);
        zStateHashProgress(h);
        return hostHashFinish(h);
    };
    ASSERT_NE(low.client, nullptr);
    ASSERT_NE(high.client, nullptr);
    ASSERT_EQ(low.client->size, 8);
    ASSERT_EQ(high.client->size, 4);
    hostHash want;
    hostHashInit(want);
    hostHashU32(want, kLow);
    hostHashBytes(want, low.client->buffer, 8);
    hostHashU32(want, kHigh);
    hostHashBytes(want, high.client->buffer, 4);
    EXPECT_EQ(progress(), hostHashFinish(want));

    // Any change to a client's bytes changes it.
    const uint64_t before = progress();
    low.setClient(kLow);
    low.Write(static_cast<int>(0x0A0B0C0E));
    EXPECT_NE(progress(), before);
    xSerialShutdown();
}

// While a scene loads or is being left its objects are not read: they may not exist yet.
TEST_F(zStateHashTest, ASceneNotReadyIsNotRead) {
    sc->ready = 0;
    sc->objects = nullptr;
    sc->numObjects = 1000;
    const uint64_t loading = stateHash();
    ent.frame->velocity.x = 9.0f;
    EXPECT_EQ(stateHash(), loading);
}

} // namespace
