// Triggers that watch entities: EnterEntity and ExitEntity on the links that name them,
// the shapes, riding a moving entity, reset and saved state.
#include "game/entity/zEntTrigger.h"

#include "core/base/xBaseKind.h"
#include "core/collision/xBound.h"
#include "core/event/xEvent.h"
#include "core/math/xMath.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "core/save/xSerial.h"
#include "game/scene/zScene.h"
#include "host/os/hostOS.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// One frame at 60 Hz; each update() call advances the trigger by this step.
constexpr float kDt = 1.0f / 60.0f;
// Ids under which the test objects are added to the scene hashtable; links name WATCHED and OTHER
// as the entity to check and RECEIVER or SECOND as the target.
constexpr uint32_t TRIG_ID = 0x7001, WATCHED = 0x7002, OTHER = 0x7003, RECEIVER = 0x7004,
                   SECOND = 0x7005, PLAIN = 0x7006;

// One event as `record` received it: the receiver's id, the event, the sender's id (0 with no
// sender) and the first parameter (-1 when none was passed).
struct delivery {
    uint32_t to, event, from;
    float p0;
};
// Shared by every receiver and cleared in SetUp, so each test counts only its own deliveries.
std::vector<delivery> gLog;

// Event handler for receivers: appends one delivery per call and returns 1.
int32_t record(xBase* from, xBase* to, uint32_t event, const float* param, xParamWidget, uint32_t) {
    gLog.push_back({to->id, event, from ? from->id : 0u, param ? param[0] : -1.0f});
    return 1;
}

// A kind that makes the records below count as entities.
const xBaseKind kTestEntKind = {.name = "test entity", .flags = XKIND_ENTITY};

// An entity placed by its sphere bound, or (with no bound) by its model.
struct watched {
    // The model's matrix points at `mat`, so moving `mat` moves the model, which places the entity
    // when it has no bound.
    xEnt ent{};
    xModelInstance model{};
    xMat4x3 mat = g_I3;
    explicit watched(uint32_t id) {
        ent.base.id = id;
        ent.base.baseFlags = XBASE_ENABLED | XBASE_IS_ENTITY;
        ent.base.kind = &kTestEntKind;
        ent.model = &model;
        model.Mat = &mat;
        // Added under its own id, so a link whose check id is this id finds the entity.
        zSceneObjHashtableAdd(id, &ent.base);
    }
    // Moves the model and rebuilds a sphere bound of radius 0.5 at the same point, keeping both
    // placements in step.
    void at(xVec3 p) {
        mat.pos = p;
        xBoundMakeSphere(ent.bound, p, 0.5f);
    }
};

// A non-entity object that only logs the events sent to it.
struct receiver {
    xBase base{};
    explicit receiver(uint32_t id) {
        base.id = id;
        base.baseFlags = XBASE_ENABLED;
        base.eventFunc = record;
        zSceneObjHashtableAdd(id, &base);
    }
};

// One link as the test describes it: `src` is the event the link waits on (and the trigger's state
// for it), `dst` the event sent, `target` the receiver and `chk` the watched entity.
struct link {
    uint16_t src, dst;
    uint32_t target, chk;
    float p0;
};

// A trigger asset with its links after the 144-byte record.
std::vector<uint8_t> triggerAsset(uint8_t shape, xVec3 p0, xVec3 p1, const std::vector<link>& links,
                                  float yaw = 0.0f, xVec3 pos = {0, 0, 0}) {
    // 32 bytes are reserved per link after the record; with two links the buffer is the record
    // size plus 64.
    std::vector<uint8_t> bytes(sizeof(zEntTriggerAsset) + 32 * links.size());
    zEntTriggerAsset& a = *reinterpret_cast<zEntTriggerAsset*>(bytes.data());
    a.ent.base.id = TRIG_ID;
    a.ent.base.baseType = BT_TRIGGER;
    a.ent.base.linkCount = static_cast<uint8_t>(links.size());
    a.ent.base.baseFlags = XBASE_ENABLED;
    // The subtype picks the shape; the yaw goes into the first angle and turns box corners about
    // `pos`.
    a.ent.subtype = shape;
    a.ent.ang[0] = yaw;
    const float pp[3] = {pos.x, pos.y, pos.z}, a0[3] = {p0.x, p0.y, p0.z},
                a1[3] = {p1.x, p1.y, p1.z};
    for (int k = 0; k < 3; k++) {
        a.ent.pos[k] = pp[k];
        // Scale 1 on every axis, so the corner points are used as given.
        a.ent.scale[k] = 1.0f;
        a.p0[k] = a0[k];
        a.p1[k] = a1[k];
    }
    // Links are written straight after the record, the same place linkState reads them back from.
    xLinkAsset* l = reinterpret_cast<xLinkAsset*>(bytes.data() + sizeof(zEntTriggerAsset));
    for (size_t i = 0; i < links.size(); i++) {
        l[i].srcEvent = links[i].src;
        l[i].dstEvent = links[i].dst;
        l[i].dstAssetID = links[i].target;
        l[i].chkAssetID = links[i].chk;
        l[i].param[0] = links[i].p0;
    }
    return bytes;
}

// Each test builds objects, calls make, then steps frames with update.
struct zEntTriggerTest : ::testing::Test {
    // 256 slots that back the scene hashtable for every test.
    std::vector<zSceneObjSlot> slots = std::vector<zSceneObjSlot>(256);
    std::vector<uint8_t> bytes;
    zEntTrigger trig{};

    // Memory starts before a base is pushed, so TearDown's pop frees whatever the trigger
    // allocated; the hashtable is set up last.
    void SetUp() override {
        OSInit();
        xMemInit();
        xMemPushBase();
        zSceneObjHashtableInit(slots.data(), static_cast<int32_t>(slots.size()));
        gLog.clear();
    }
    void TearDown() override {
        zSceneObjHashtableExit();
        xMemPopBase(-1);
    }
    // The bytes stay in the fixture because the trigger writes its link states into them; the
    // trigger is cleared before init, then given its kind and added under TRIG_ID.
    void make(std::vector<uint8_t> b) {
        bytes = std::move(b);
        trig = {};
        zEntTriggerInit(&trig, xAssetView(bytes.data(), static_cast<uint32_t>(bytes.size())));
        trig.ent.ent.base.kind = &zEntTriggerKind;
        zSceneObjHashtableAdd(TRIG_ID, &trig.ent.ent.base);
    }
    // One frame with no scene.
    void update() { zEntTriggerUpdate(&trig, nullptr, kDt); }
    // Reads link i's source event straight from the asset bytes, where the trigger keeps that
    // link's state.
    uint16_t linkState(int i) const {
        return reinterpret_cast<const xLinkAsset*>(bytes.data() + sizeof(zEntTriggerAsset))[i]
            .srcEvent;
    }
    int count(uint32_t event) const {
        int n = 0;
        for (const delivery& d : gLog)
            n += d.event == event;
        return n;
    }
};

} // namespace

// The sphere here covers 1.99 but not 3: entering at 1 fires once, staying at 0 and 1.99 fires
// nothing, 3 fires the exit, 4 is still outside, and re-entering at (0,1,0) then leaving to
// (0,9,0) fires the second pair.
TEST_F(zEntTriggerTest, EnterFiresOncePerEntryAndExitAfterAFrameInside) {
    receiver r(RECEIVER);
    watched e(WATCHED);
    make(triggerAsset(ZENTTRIGGER_SPHERE, {0, 0, 0}, {2, 0, 0},
                      {{ZENTTRIGGER_ENTER_ENTITY, 3, RECEIVER, WATCHED, 1.5f},
                       {ZENTTRIGGER_EXIT_ENTITY, 4, RECEIVER, WATCHED, 2.5f}}));
    const struct {
        xVec3 pos;
        int enters, exits; // totals after the frame
    } frames[] = {
        {{5, 0, 0}, 0, 0}, // starts outside: no exit
        {{1, 0, 0}, 1, 0}, {{0, 0, 0}, 1, 0}, {{1.99f, 0, 0}, 1, 0}, {{3, 0, 0}, 1, 1},
        {{4, 0, 0}, 1, 1}, {{0, 1, 0}, 2, 1}, {{0, 9, 0}, 2, 2},
    };
    int i = 0;
    for (const auto& f : frames) {
        SCOPED_TRACE(i++);
        e.at(f.pos);
        update();
        EXPECT_EQ(count(3), f.enters);
        EXPECT_EQ(count(4), f.exits);
    }
    // The trigger sends with itself as sender and the link's parameters.
    ASSERT_FALSE(gLog.empty());
    // The first delivery is frame two's enter (parameter 1.5); the second is frame five's exit
    // (2.5).
    EXPECT_EQ(gLog[0].from, TRIG_ID);
    EXPECT_EQ(gLog[0].p0, 1.5f);
    EXPECT_EQ(gLog[1].p0, 2.5f);
}

TEST_F(zEntTriggerTest, LinkStatesLiveInTheAssetAndOutlastReset) {
    receiver r(RECEIVER);
    watched e(WATCHED);
    make(triggerAsset(ZENTTRIGGER_SPHERE, {0, 0, 0}, {2, 0, 0},
                      {{ZENTTRIGGER_ENTER_ENTITY, 3, RECEIVER, WATCHED, 0},
                       {ZENTTRIGGER_EXIT_ENTITY, 4, RECEIVER, WATCHED, 0}}));
    e.at({0, 0, 0});
    update();
    // While inside, both links trade their source event for a flagged state, so the enter can't
    // fire again.
    EXPECT_EQ(linkState(0), ZENTTRIGGER_ENTER_FLAGGED);
    EXPECT_EQ(linkState(1), ZENTTRIGGER_EXIT_FLAGGED);
    // Reset leaves those flagged states in the asset, which is why the next update sends no second
    // enter.
    zEntEvent(&trig.ent.ent.base, XEVENT_RESET);
    EXPECT_EQ(linkState(0), ZENTTRIGGER_ENTER_FLAGGED);
    EXPECT_EQ(linkState(1), ZENTTRIGGER_EXIT_FLAGGED);
    // Still inside after the reset: no second enter.
    update();
    EXPECT_EQ(count(3), 1);
    e.at({9, 0, 0});
    update();
    // Leaving puts the original source events back, so the next entry fires again.
    EXPECT_EQ(linkState(0), ZENTTRIGGER_ENTER_ENTITY);
    EXPECT_EQ(linkState(1), ZENTTRIGGER_EXIT_ENTITY);
    EXPECT_EQ(count(4), 1);
}

TEST_F(zEntTriggerTest, OnlyTheLinkThatChangedFires) {
    receiver r(RECEIVER), r2(SECOND);
    watched e(WATCHED), other(OTHER);
    make(triggerAsset(ZENTTRIGGER_SPHERE, {0, 0, 0}, {2, 0, 0},
                      {{ZENTTRIGGER_ENTER_ENTITY, 3, RECEIVER, WATCHED, 0},
                       {ZENTTRIGGER_ENTER_ENTITY, 3, SECOND, OTHER, 0},
                       // Not an entity link: no check id, or an event the trigger leaves.
                       {ZENTTRIGGER_ENTER_ENTITY, 7, SECOND, 0, 0},
                       {XEVENT_ENTER_PLAYER, 8, SECOND, WATCHED, 0}}));
    e.at({0, 0, 0});
    other.at({9, 0, 0});
    update();
    // Exactly one delivery: OTHER is outside at 9, link 2 has no check id and link 3 waits on a
    // different event.
    ASSERT_EQ(gLog.size(), 1u);
    EXPECT_EQ(gLog[0].to, RECEIVER);
    // Links that did not fire keep their source event unchanged.
    EXPECT_EQ(linkState(1), ZENTTRIGGER_ENTER_ENTITY);
    EXPECT_EQ(linkState(2), ZENTTRIGGER_ENTER_ENTITY);
    // A disabled trigger watches nothing.
    xBaseDisable(&trig.ent.ent.base);
    other.at({0, 0, 0});
    update();
    EXPECT_EQ(gLog.size(), 1u);
}

TEST_F(zEntTriggerTest, AMissingEntityOrANonEntityCountsAsOutside) {
    receiver r(RECEIVER);
    // No entity flag and no kind, so PLAIN never counts as inside.
    xBase plain{};
    plain.id = PLAIN;
    plain.baseFlags = XBASE_ENABLED;
    zSceneObjHashtableAdd(PLAIN, &plain);
    {
        watched e(WATCHED);
        make(triggerAsset(ZENTTRIGGER_SPHERE, {0, 0, 0}, {2, 0, 0},
                          {{ZENTTRIGGER_EXIT_ENTITY, 4, RECEIVER, WATCHED, 0},
                           {ZENTTRIGGER_ENTER_ENTITY, 3, RECEIVER, PLAIN, 0}}));
        e.at({0, 0, 0});
        update();
        // The link that checks PLAIN stays unflagged even though the trigger's centre is where
        // PLAIN would be.
        EXPECT_EQ(linkState(1), ZENTTRIGGER_ENTER_ENTITY);
        // The table is rebuilt without WATCHED inside this scope, before `e` is destroyed;
        // RECEIVER and PLAIN are added again.
        zSceneObjHashtableExit();
        zSceneObjHashtableInit(slots.data(), static_cast<int32_t>(slots.size()));
        zSceneObjHashtableAdd(RECEIVER, &r.base);
        zSceneObjHashtableAdd(PLAIN, &plain);
    }
    // The watched entity is gone: its waiting exit fires.
    update();
    EXPECT_EQ(count(4), 1);
    EXPECT_EQ(count(3), 0);
}

TEST_F(zEntTriggerTest, ATurnedBoxHoldsTheTurnedPoints) {
    // Six along z, two across, turned a quarter about the vertical: six along x.
    make(triggerAsset(ZENTTRIGGER_BOX, {-1, -1, -3}, {1, 1, 3}, {}, xPI / 2));
    // After the turn, 2.5 along x lies inside the six-long side, and 2.5 along z lies outside the
    // half-width of 1.
    EXPECT_TRUE(zEntTriggerContains(trig, {2.5f, 0, 0}));
    EXPECT_FALSE(zEntTriggerContains(trig, {0, 0, 2.5f}));
    EXPECT_TRUE(zEntTriggerContains(trig, {0, 0, 0.9f}));
    // `near` reaches from 2.9 to 3.5, touching the end at 3; `far` spans z 1.7 to 2.3, wholly past
    // the half-width of 1.
    const xSphere near = {{3.2f, 0, 0}, 0.3f}, far = {{0, 0, 2.0f}, 0.3f};
    EXPECT_TRUE(zEntTriggerHitsSphere(trig, near, g_O3));
    EXPECT_FALSE(zEntTriggerHitsSphere(trig, far, g_O3));
    // The corners are world points about the position: a box off the pivot turns about it.
    make(triggerAsset(ZENTTRIGGER_BOX, {9, -1, -1}, {11, 1, 1}, {}, xPI / 2, {10, 0, 0}));
    EXPECT_TRUE(zEntTriggerContains(trig, {10, 0, 0}));
    // Corners centred on x 3 turned about the origin: the centre moves onto the z axis at distance
    // 3, and fabs accepts either direction of turn.
    make(triggerAsset(ZENTTRIGGER_BOX, {2, -1, -1}, {4, 1, 1}, {}, xPI / 2));
    const xVec3 c = zEntTriggerMat(trig).pos;
    EXPECT_NEAR(c.x, 0.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(c.z), 3.0f, 1e-5f);
}

TEST_F(zEntTriggerTest, ACircleIsASphereForLinksAndADiscForTheCamera) {
    make(triggerAsset(ZENTTRIGGER_CIRCLE, {0, 0, 0}, {2, 0, 0}, {}));
    // For containment the circle is a sphere of radius 2: y 1.5 is inside and 2.5 is outside.
    EXPECT_TRUE(zEntTriggerContains(trig, {0, 1.5f, 0}));
    EXPECT_FALSE(zEntTriggerContains(trig, {0, 2.5f, 0}));
    // For spheres it is a flat disc: one 1.5 above misses, while one at y 0.05 with radius 0.1
    // crosses the disc's plane.
    const xSphere above = {{0, 1.5f, 0}, 0.1f}, onDisc = {{1, 0.05f, 0}, 0.1f};
    EXPECT_FALSE(zEntTriggerHitsSphere(trig, above, g_O3));
    EXPECT_TRUE(zEntTriggerHitsSphere(trig, onDisc, g_O3));
    // A cylinder: radius 2, spanning y -3 .. 3 round the centre for links.
    make(triggerAsset(ZENTTRIGGER_CYLINDER, {0, 0, 0}, {2, 3, 0}, {}));
    EXPECT_TRUE(zEntTriggerContains(trig, {1.5f, 2.9f, 0}));
    EXPECT_FALSE(zEntTriggerContains(trig, {1.5f, 3.1f, 0}));
    EXPECT_FALSE(zEntTriggerContains(trig, {2.1f, 0, 0}));
    // Shape 4 and above holds nothing.
    make(triggerAsset(4, {0, 0, 0}, {2, 0, 0}, {}));
    EXPECT_FALSE(zEntTriggerContains(trig, {0, 0, 0}));
    EXPECT_FALSE(zEntTriggerHitsSphere(trig, {{0, 0, 0}, 1.0f}, g_O3));
}

TEST_F(zEntTriggerTest, AShortAssetHasNoShape) {
    receiver r(RECEIVER);
    watched e(WATCHED);
    std::vector<uint8_t> whole =
        triggerAsset(ZENTTRIGGER_SPHERE, {0, 0, 0}, {2, 0, 0},
                     {{ZENTTRIGGER_ENTER_ENTITY, 3, RECEIVER, WATCHED, 0}});
    // Each size is below the full record, so the trigger has no shape and the entity at the centre
    // neither triggers a link nor is contained.
    for (size_t size : {size_t(80), size_t(100), size_t(143)}) {
        SCOPED_TRACE(size);
        make(std::vector<uint8_t>(whole.begin(), whole.begin() + long(size)));
        e.at({0, 0, 0});
        update();
        EXPECT_FALSE(zEntTriggerContains(trig, {0, 0, 0}));
        EXPECT_FALSE(zEntTriggerHitsSphere(trig, {{0, 0, 0}, 1.0f}, g_O3));
    }
    // A cut link list: the shape stands, the links are dropped.
    make(std::vector<uint8_t>(whole.begin(), whole.end() - 1));
    update();
    EXPECT_TRUE(zEntTriggerContains(trig, {0, 0, 0}));
    EXPECT_EQ(trig.ent.ent.base.linkCount, 0);
    EXPECT_TRUE(gLog.empty());
}

TEST_F(zEntTriggerTest, AMountedBoxFollowsItsPlatform) {
    receiver r(RECEIVER);
    watched platform(OTHER), e(WATCHED);
    // With no bound, the platform is placed by its model matrix.
    platform.ent.bound.type = XBOUND_TYPE_NONE;
    platform.mat.pos = {0, 0, 0};
    make(triggerAsset(ZENTTRIGGER_BOX, {-1, 0, -1}, {1, 2, 1},
                      {{ZENTTRIGGER_ENTER_ENTITY, 3, RECEIVER, WATCHED, 0}}));
    e.at({20, 1, 0});
    // Asset data as the widget rides nothing.
    const uint8_t data[16] = {};
    float p[4] = {0, 0, 0, 0};
    zEntEvent(nullptr, 0, &trig.ent.ent.base, ZENTTRIGGER_MOUNT, p,
              xParamWidget::fromAsset(data, sizeof(data)), 0, FORCE_EVENT_IF_ENABLED);
    EXPECT_EQ(trig.drive.driver, nullptr);
    // A mount naming the platform object makes its entity the driver.
    zEntEvent(nullptr, 0, &trig.ent.ent.base, ZENTTRIGGER_MOUNT, p,
              xParamWidget::fromObject(&platform.ent.base), OTHER, FORCE_EVENT_IF_ENABLED);
    EXPECT_EQ(trig.drive.driver, &platform.ent);
    update();
    // The platform slides 5 along x; the box goes with it at once.
    platform.mat.pos = {5, 0, 0};
    e.at({5, 1, 0});
    update();
    EXPECT_NEAR(zEntTriggerMat(trig).pos.x, 5.0f, 1e-4f);
    EXPECT_TRUE(zEntTriggerContains(trig, {5, 1, 0}));
    EXPECT_FALSE(zEntTriggerContains(trig, {0, 1, 0}));
    EXPECT_TRUE(zEntTriggerHitsSphere(trig, {{5, 1, 0}, 0.1f}, g_O3));
    EXPECT_FALSE(zEntTriggerHitsSphere(trig, {{0, 1, 0}, 0.1f}, g_O3));
    EXPECT_EQ(count(3), 1);
    // Dismounted, it stays where the platform left it.
    zEntEvent(nullptr, 0, &trig.ent.ent.base, ZENTTRIGGER_DISMOUNT, p,
              xParamWidget::fromObject(&platform.ent.base), OTHER, FORCE_EVENT_IF_ENABLED);
    update();
    platform.mat.pos = {9, 0, 0};
    update();
    update();
    EXPECT_NEAR(zEntTriggerMat(trig).pos.x, 5.0f, 1e-3f);
}

TEST_F(zEntTriggerTest, ResetClearsThePlayerAndCameraAndPutsTheBoxBack) {
    make(triggerAsset(ZENTTRIGGER_BOX, {-1, 0, -1}, {1, 2, 1}, {}));
    // Both inside flags are set and the frame is moved away, so the reset has something to undo.
    trig.entered = ZENTTRIGGER_PLAYER_INSIDE | ZTRIG_CAMERA_INSIDE;
    trig.frame.transform.pos = {7, 7, 7};
    // Reset reaches a disabled trigger through the scene's reset.
    xBaseDisable(&trig.ent.ent.base);
    zEntTriggerKind.reset(&trig.ent.ent.base, nullptr);
    EXPECT_EQ(trig.entered, 0u);
    // The box centre is rebuilt from the corners: y midway between 0 and 2 is 1, x midway between
    // -1 and 1 is 0.
    EXPECT_NEAR(zEntTriggerMat(trig).pos.y, 1.0f, 1e-6f);
    EXPECT_NEAR(zEntTriggerMat(trig).pos.x, 0.0f, 1e-6f);
    // The asset's XBASE_ENABLED flag is applied again by the reset.
    EXPECT_TRUE(xBaseIsEnabled(&trig.ent.ent.base)); // the asset's enabled bit
}

TEST_F(zEntTriggerTest, SavedStateIsTheEnabledAndVisibleBits) {
    make(triggerAsset(ZENTTRIGGER_SPHERE, {0, 0, 0}, {2, 0, 0}, {}));
    // One-entry id table with a 128 passed to xSerialStartup; shut down at the end of the test.
    st_SERIAL_PERCID_SIZE table[1] = {};
    xSerialStartup(128, table);
    xSerial s;
    // The client is set before the save and again before the load, so the load reads what was
    // saved.
    s.setClient(TRIG_ID);
    xBaseDisable(&trig.ent.ent.base);
    trig.ent.ent.flags = 0;
    zEntTriggerSave(&trig, &s);
    // Both bits are flipped after the save, so the checks below prove the load put back the saved
    // disabled and invisible state.
    xBaseEnable(&trig.ent.ent.base);
    trig.ent.ent.flags = XENT_VISIBLE;
    s.setClient(TRIG_ID);
    zEntTriggerLoad(&trig, &s);
    EXPECT_FALSE(xBaseIsEnabled(&trig.ent.ent.base));
    EXPECT_EQ(trig.ent.ent.flags & XENT_VISIBLE, 0);
    xSerialShutdown();
}
