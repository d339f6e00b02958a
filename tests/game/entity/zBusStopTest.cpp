// Bus stops: the hint near the stop, boarding with the action button, the ride, the switch of
// the playing character, the way back to waiting, and the records and markers they rely on.
#include "game/entity/zBusStop.h"

#include "core/anim/xAnim.h"
#include "core/base/xBaseKind.h"
#include "core/collision/xBound.h"
#include "core/entity/xEnt.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "core/pack/packTest.h"
#include "core/pack/xST.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "game/player/zEntPlayer.h"
#include "game/zAssetTypes.h"
#include "game/zGameTestUtil.h"
#include "game/zGlobals.h"
#include "platform/pad/iPad.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace packtest;
using zgametest::eventLog;
using zgametest::eventsOf;

namespace {

// One frame at 60 frames a second; a 1.0 s ride has 1.0 - kDt left after the press frame, and a
// 0.5 s ride needs about 30 frames before it ends.
constexpr float kDt = 1.0f / 60.0f;
// These ids go into the stop record and into the scene's hashtable, and the event log is read back
// by them.
constexpr uint32_t STOP_ID = 0x8001;
constexpr uint32_t CONV_ID = 0x8002;
constexpr uint32_t BUS_ID = 0x8003;
constexpr uint32_t LISTENER = 0x8004;
// The text object is registered under this hash, so the tests can count the events the stop sends
// to it.
const uint32_t TEXT_ID = xStrHash("MESSAGE_02_TEXTBOX");

// Writes the most significant byte first, so 0x8001 becomes 00 00 80 01, the byte order the stop
// record is read in.
void putBE32(std::vector<uint8_t>& v, uint32_t x) {
    for (int s = 24; s >= 0; s -= 8)
        v.push_back(static_cast<uint8_t>(x >> s));
}
// Copies the float's bit pattern into an integer with memcpy, then writes those bits big-endian
// like any other word.
void putF(std::vector<uint8_t>& v, float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    putBE32(v, u);
}

// A stop record with one link passing Bus Switch Character (375) on to the listener.
std::vector<uint8_t> record(const char* markerName, float rideTime) {
    // The layout is the id, four single bytes, the hashed kind name, a zero word, the marker's
    // hash (0 when markerName is null), a zero word, the conversation id, the bus id and the ride
    // time: 36 bytes before the link.
    std::vector<uint8_t> v;
    putBE32(v, STOP_ID);
    v.push_back(BT_BUS_STOP);
    v.push_back(1);
    v.push_back(0);
    v.push_back(XBASE_ENABLED);
    putBE32(v, xStrHash("game_object:BusStop"));
    putBE32(v, 0);
    putBE32(v, markerName != nullptr ? xStrHash(markerName) : 0);
    putBE32(v, 0);
    putBE32(v, CONV_ID);
    putBE32(v, BUS_ID);
    putF(v, rideTime);
    // A 32-byte link: bytes 0-1 and 2-3 both hold 375 big-endian, bytes 4-7 hold the listener id,
    // and the rest stay zero.
    std::vector<uint8_t> link(32, 0);
    link[0] = 375 >> 8;
    link[1] = 375 & 0xFF;
    link[2] = 375 >> 8;
    link[3] = 375 & 0xFF;
    for (int i = 0; i < 4; i++)
        link[4 + i] = static_cast<uint8_t>(LISTENER >> (24 - 8 * i));
    v.insert(v.end(), link.begin(), link.end());
    return v;
}

// Set on bus.base.kind in SetUp, so the bus object is given an entity kind with a simple-object
// base type.
const xBaseKind kBusKind = {
    .name = "test bus", .baseType = BT_SIMPLE_OBJECT, .flags = XKIND_ENTITY};

class zBusStopTest : public ::testing::Test {
  protected:
    std::string dir;
    std::unique_ptr<zgametest::testScene> scene;
    std::vector<uint8_t> rec;
    // Rebuilt from scratch by make() for each record, so one test can try several records in turn.
    zBusStop stop{};
    xBase conv{}, listener{}, text{};
    // The bus: an entity whose model plays one animation.
    xEnt bus{};
    // The chain is busModel.Anim, then busPlay, then its one busSingle, then busState "stop1". The
    // tests move busSingle.Time to say where the bus's animation stands.
    xModelInstance busModel{};
    xAnimPlay busPlay{};
    xAnimSingle busSingle{};
    xAnimState busState{};
    // The player.
    xEnt player{};
    _tagxPad pad{};
    // Saved in SetUp and restored in TearDown, because the tests overwrite the player globals and
    // pad 0.
    zPlayerGlobals savedPlayer{};
    _tagxPad* savedPad = nullptr;

    void SetUp() override {
        // Each test gets its own disc directory named after the test, so packs written by
        // different tests never share files.
        dir = useDisc(std::string("bus_") +
                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // xMemPushBase here pairs with xMemPopBase(-1) in TearDown, which frees what the scene
        // load allocated.
        ASSERT_EQ(xSTStartup(assetTypeHandlers), 1);
        xMemPushBase();
        vjpPack p;
        vjpLayer l;
        l.type = VJP_LAYER_DEFAULT;
        auto add = [&](const std::string& name, std::vector<uint8_t> data) {
            l.assets.push_back(p.assets.size());
            p.assets.push_back(asset(name, xFourCC('M', 'R', 'K', 'R'), std::move(data)));
        };
        // The STOP marker holds three floats (10, 0, 0), 12 bytes. The SHORT marker holds only 8
        // bytes.
        std::vector<uint8_t> m;
        putF(m, 10.0f);
        putF(m, 0.0f);
        putF(m, 0.0f);
        add("STOP", m);
        add("SHORT", std::vector<uint8_t>(8, 0));
        p.layers.push_back(l);
        put(dir, "BUSS.VJP", packtest::build(p));
        ASSERT_TRUE(packtest::loadScene(xFourCC('B', 'U', 'S', 'S')));

        // An empty scene whose scene member is passed to zBusStop_Update on every frame.
        scene = std::make_unique<zgametest::testScene>(std::vector<uint8_t>{});
        // Every helper object records the events it receives, which is what heard() and eventsOf()
        // read.
        for (xBase* o : {&conv, &listener, &text, &bus.base}) {
            o->baseFlags = XBASE_ENABLED;
            o->eventFunc = zgametest::recordEvent;
        }
        conv.id = CONV_ID;
        listener.id = LISTENER;
        text.id = TEXT_ID;
        bus.base.id = BUS_ID;
        bus.base.kind = &kBusKind;
        busState.Name = "stop1";
        busSingle.State = &busState;
        busSingle.Time = 1.0f;
        busSingle.LastTime = 1.0f;
        busPlay.Single = &busSingle;
        busPlay.NumSingle = 1;
        busModel.Anim = &busPlay;
        bus.model = &busModel;
        // Registering by id lets lookups of the conversation, listener, text and bus ids from the
        // record find these objects.
        for (xBase* o : {&conv, &listener, &text, &bus.base})
            zSceneObjHashtableAdd(o->id, o);

        savedPlayer = globals.player;
        savedPad = globals.pad[0];
        globals.pad[0] = &pad;
        // The player is a sphere of radius 0.5. at() moves only its centre.
        xBoundMakeSphere(player.bound, {0.0f, 0.0f, 0.0f}, 0.5f);
        globals.player.ent = &player;
        globals.player.controlOwner = 0;
        globals.player.jumpState = 0;
        gCurrentPlayer = 0;
        // These flags are globals that outlive a test, so both SetUp and TearDown clear them.
        gBusStopIsRunning = gBusStopIsWaiting = false;
    }
    void TearDown() override {
        globals.player = savedPlayer;
        globals.pad[0] = savedPad;
        gCurrentPlayer = 0;
        gBusStopIsRunning = gBusStopIsWaiting = false;
        // The scene is released before the pack is unloaded, and the unload must report 0.
        scene.reset();
        EXPECT_EQ(packtest::unloadScene(xFourCC('B', 'U', 'S', 'S')), 0);
        releaseDisc();
        xMemPopBase(-1);
    }

    // Init must come before Setup. The log is cleared last, so only events after Setup are
    // counted.
    void make(const char* markerName = "STOP", float rideTime = 1.0f) {
        rec = record(markerName, rideTime);
        stop = {};
        zBusStop_Init(stop, xAssetView(rec.data(), static_cast<uint32_t>(rec.size())));
        stop.base.kind = &zBusStopKind;
        zSceneObjHashtableAdd(stop.base.id, &stop.base);
        zBusStop_Setup(&stop);
        eventLog().clear();
    }
    void at(float x) { player.bound.sph.center = {x, 0.0f, 0.0f}; }
    // The pad is cleared after every frame, so a press acts for exactly one update.
    void update(int frames = 1) {
        for (int i = 0; i < frames; i++) {
            zBusStop_Update(&stop.base, &scene->scene, kDt);
            pad.pressed = 0;
        }
    }
    void press() {
        pad.pressed = XPAD_R;
        update();
    }
    // Counts how many times one event reached the given id, with 0 when it never did.
    int heard(uint32_t id, uint32_t event) {
        int n = 0;
        for (uint32_t e : eventsOf(id))
            n += e == event;
        return n;
    }
};

} // namespace

TEST_F(zBusStopTest, TheHintShowsWithinReachAndGoesAway) {
    make();
    // The marker is at x = 10, so 8.6 puts the player's centre 1.4 from it and 8.8 puts it 1.2
    // from it. The reach lies between those two distances.
    at(8.6f);
    update();
    EXPECT_EQ(stop.state, ZBUSSTOP_AWAY) << "1.4 away";
    at(8.8f);
    update();
    EXPECT_EQ(stop.state, ZBUSSTOP_WAITING);
    EXPECT_TRUE(gBusStopIsWaiting);
    EXPECT_EQ(heard(TEXT_ID, 3), 1);
    EXPECT_EQ(heard(BUS_ID, 775), 1);
    EXPECT_EQ(heard(CONV_ID, 336), 1);
    at(0.0f);
    update();
    EXPECT_EQ(stop.state, ZBUSSTOP_AWAY);
    EXPECT_FALSE(gBusStopIsWaiting);
    EXPECT_EQ(heard(TEXT_ID, 4), 1);
}

TEST_F(zBusStopTest, TheButtonWhileStandingStartsTheRideAndAirborneItDoesNothing) {
    make();
    at(10.0f);
    update();
    // A nonzero jumpState makes the press do nothing, so the stop stays waiting.
    globals.player.jumpState = 2;
    press();
    EXPECT_EQ(stop.state, ZBUSSTOP_WAITING) << "airborne";
    globals.player.jumpState = 0;
    eventLog().clear();
    press();
    EXPECT_EQ(stop.state, ZBUSSTOP_RIDING);
    EXPECT_TRUE(gBusStopIsRunning);
    EXPECT_FALSE(gBusStopIsWaiting);
    EXPECT_EQ(globals.player.controlOwner & ZCONTROL_OWNER_BUS_STOP, ZCONTROL_OWNER_BUS_STOP);
    EXPECT_EQ(eventsOf(CONV_ID), (std::vector<uint32_t>{335, 337}));
    EXPECT_EQ(eventsOf(BUS_ID), (std::vector<uint32_t>{774, 195}));
    EXPECT_EQ(heard(TEXT_ID, 4), 1);
    // The press frame already counts down once, so 1.0 becomes 1.0 - 1/60.
    EXPECT_FLOAT_EQ(stop.rideTimer, 1.0f - kDt) << "the ride time, counting down";
}

TEST_F(zBusStopTest, EachRideSwitchesTheCharacterOnceAndWaitsForTheBus) {
    make("STOP", 0.5f);
    at(10.0f);
    update();
    press();
    // After the press frame plus 29 more, 0.5 s minus 30 frames is still not past zero, so the
    // character is unchanged. Two more frames end the ride.
    update(29);
    EXPECT_EQ(gCurrentPlayer, 0) << "still riding";
    update(2);
    EXPECT_EQ(stop.state, ZBUSSTOP_SWITCHING);
    update();
    EXPECT_EQ(gCurrentPlayer, 1);
    EXPECT_EQ(heard(LISTENER, 375), 1) << "the stop's links carry out the switch";
    update(10);
    EXPECT_EQ(gCurrentPlayer, 1) << "once a ride";
    EXPECT_EQ(stop.state, ZBUSSTOP_SWITCHING) << "the bus has not started over";
    // The animation is moved near its start, which lets the switch end and the stop wait again.
    busSingle.Time = busSingle.LastTime = 0.05f;
    update();
    EXPECT_EQ(stop.state, ZBUSSTOP_WAITING);
    update();
    EXPECT_FALSE(gBusStopIsRunning);
    EXPECT_EQ(globals.player.controlOwner & ZCONTROL_OWNER_BUS_STOP, 0u);
    // A second ride switches back.
    busSingle.Time = busSingle.LastTime = 1.0f;
    press();
    update(40);
    EXPECT_EQ(gCurrentPlayer, 0);
    EXPECT_EQ(heard(LISTENER, 375), 2);
}

TEST_F(zBusStopTest, ARideTimeOfZeroSwitchesOnTheNextFrame) {
    // With no ride time, the press frame itself goes straight to switching, and the switch lands
    // on the next frame.
    make("STOP", 0.0f);
    // The bus's animation has only just started when the switch comes.
    busSingle.Time = busSingle.LastTime = 0.02f;
    at(10.0f);
    update();
    press();
    EXPECT_EQ(stop.state, ZBUSSTOP_SWITCHING);
    EXPECT_EQ(gCurrentPlayer, 0);
    update();
    EXPECT_EQ(gCurrentPlayer, 1);
    update();
    EXPECT_EQ(stop.state, ZBUSSTOP_WAITING) << "the bus is near its start: waiting again";
    EXPECT_EQ(gCurrentPlayer, 1);
}

TEST_F(zBusStopTest, LeavingMidRideGivesControlBack) {
    make();
    at(10.0f);
    update();
    press();
    eventLog().clear();
    at(0.0f);
    update();
    EXPECT_EQ(stop.state, ZBUSSTOP_AWAY);
    EXPECT_EQ(globals.player.controlOwner & ZCONTROL_OWNER_BUS_STOP, 0u);
    EXPECT_FALSE(gBusStopIsRunning);
    EXPECT_EQ(heard(CONV_ID, 336), 1);
}

TEST_F(zBusStopTest, AMissingBusOrOneWithoutAnimationEndsTheSwitchAtOnce) {
    for (bool noBus : {true, false}) {
        SCOPED_TRACE(noBus);
        if (!noBus)
            busModel.Anim = nullptr;
        // Both passes use a zero ride time, so the switch starts on the press frame. Only the bus
        // (missing) or its animation (null) differs between them.
        make("STOP", 0.0f);
        if (noBus)
            stop.bus = nullptr;
        gCurrentPlayer = 0;
        at(10.0f);
        update();
        press();
        update();
        EXPECT_EQ(gCurrentPlayer, 1);
        update();
        EXPECT_EQ(stop.state, ZBUSSTOP_WAITING);
    }
}

TEST_F(zBusStopTest, AMarkerMissingOrNotTwelveBytesLeavesTheStopAway) {
    for (const char* m : {"SHORT", "NOWHERE"}) {
        make(m);
        // Standing at the origin checks that no marker position, not even a zero one, brings the
        // stop within reach.
        at(0.0f);
        update();
        EXPECT_EQ(stop.state, ZBUSSTOP_AWAY) << m;
        EXPECT_EQ(heard(TEXT_ID, 3), 0);
    }
    rec = record("STOP", 1.0f);
    // Cut to 30 bytes, the record ends partway through the bus id, before the ride time and link.
    // Init then leaves asset null, yet Setup and Update must still run and keep the stop away.
    rec.resize(30);
    stop = {};
    zBusStop_Init(stop, xAssetView(rec.data(), static_cast<uint32_t>(rec.size())));
    EXPECT_EQ(stop.asset, nullptr);
    zBusStop_Setup(&stop);
    at(10.0f);
    update();
    EXPECT_EQ(stop.state, ZBUSSTOP_AWAY);
}

TEST_F(zBusStopTest, SceneResetTurnsTheBusBubblesOff) {
    make();
    zEntEvent(&stop.base, 476);
    EXPECT_EQ(heard(BUS_ID, 775), 1);
}
