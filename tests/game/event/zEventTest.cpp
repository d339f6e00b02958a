/*
 * Tests for event delivery: zEntEvent calls the receiver's callback and then fires its links whose
 * source event matches, depth first, finding each target in the scene object hashtable by id.
 * Objects register themselves in that table when built, so they must be created after the
 * fixture's SetUp and destroyed before its TearDown. recordCB logs every delivery to gLog, and the
 * report sink collects the text of cycle reports, so tests can check both the order of deliveries
 * and that a loop ends with a single report. zEntEventAll and zEntEventAllOfType walk the object
 * list of the scene installed by sceneOf.
 */
#include "game/event/zEvent.h"

#include "core/entity/xEnt.h"
#include "core/event/xEvent.h"
#include "core/str/xString.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"

#include <gtest/gtest.h>

#include "host/os/hostOS.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// A static string, so the captureless sink lambda can append to it.
std::string& reportLog() {
    static std::string r;
    return r;
}

struct delivery {
    uint32_t to;
    uint32_t event;
    uint32_t from; // 0 for no sender
    float p0;
    xParamWidget widget;
    uint32_t widgetID;
};

std::vector<delivery> gLog;

int32_t recordCB(xBase* from, xBase* to, uint32_t event, const float* param, xParamWidget w,
                 uint32_t widgetID) {
    // A missing parameter array is logged as -1, which lets ShortFormsFindTheirReceiver tell "no
    // params" apart from a real 0.
    gLog.push_back({to->id, event, from ? from->id : 0, param ? param[0] : -1.0f, w, widgetID});
    return 1;
}

// A scene object with its links held as they sit in a pack.
struct object {
    xBase base{};
    std::vector<xLinkAsset> links;

    // Registers the base under its id, so a target link can reach it; copying is deleted because
    // the table holds this base's address.
    explicit object(uint32_t id, bool enabled = true, xBaseEventCB cb = recordCB) {
        base.id = id;
        base.baseFlags = enabled ? XBASE_ENABLED : 0;
        base.eventFunc = cb;
        zSceneObjHashtableAdd(id, &base);
    }
    object(const object&) = delete;

    void link(uint16_t src, uint16_t dst, uint32_t target, uint32_t chk = 0, uint32_t widget = 0,
              float p0 = 0.0f) {
        xLinkAsset l{};
        l.srcEvent = src;
        l.dstEvent = dst;
        l.dstAssetID = target;
        l.param[0] = p0;
        l.paramWidgetAssetID = widget;
        l.chkAssetID = chk;
        links.push_back(l);
        // The pointer is re-taken after every push, since the vector may move its storage; the
        // count is a uint8_t.
        base.link = links.data();
        base.linkCount = static_cast<uint8_t>(links.size());
    }
};

struct zEntEventTest : ::testing::Test {
    // The scene object table gets 512 slots, enough for the 200-object chain test.
    std::vector<zSceneObjSlot> slots = std::vector<zSceneObjSlot>(512);
    void SetUp() override {
        zSceneObjHashtableInit(slots.data(), static_cast<int32_t>(slots.size()));
        gLog.clear();
        hostSetReportSink([](const char* text) { reportLog() += text; });
    }
    void TearDown() override {
        hostSetReportSink(nullptr);
        zSceneObjHashtableExit();
    }

    static std::vector<uint32_t> receivers() {
        std::vector<uint32_t> r;
        for (const auto& d : gLog)
            r.push_back(d.to);
        return r;
    }
};

constexpr uint32_t A = 0xA, B = 0xB, C = 0xC, D = 0xD;

} // namespace

TEST_F(zEntEventTest, DisableWithForce1NeitherCallsNorForwards) {
    object a(A), b(B);
    a.link(XEVENT_DISABLE, 11, B);
    // The short form delivers no callback call and no forwarding for a disable; only the flag
    // changes.
    zEntEvent(&a.base, XEVENT_DISABLE);
    EXPECT_FALSE(xBaseIsEnabled(&a.base));
    EXPECT_TRUE(gLog.empty());
}

TEST_F(zEntEventTest, DisableWithForce0CallsButDoesNotForward) {
    object a(A), b(B);
    a.link(XEVENT_DISABLE, 11, B);
    zEntEvent(nullptr, 0, &a.base, XEVENT_DISABLE, nullptr, xParamWidget::none(), 0,
              FORCE_EVENT_ALWAYS);
    EXPECT_FALSE(xBaseIsEnabled(&a.base));
    EXPECT_EQ(receivers(), std::vector<uint32_t>{A});
}

TEST_F(zEntEventTest, EnableOnADisabledObjectCallsAndForwards) {
    object a(A, false), b(B);
    a.link(XEVENT_ENABLE, 11, B);
    a.link(XEVENT_DISABLE, 12, B);
    // The enable link fires and the disable link does not; the forwarded event carries A as its
    // sender.
    zEntEvent(&a.base, XEVENT_ENABLE);
    EXPECT_TRUE(xBaseIsEnabled(&a.base));
    ASSERT_EQ(gLog.size(), 2u);
    EXPECT_EQ(gLog[0].to, A);
    EXPECT_EQ(gLog[1].to, B);
    EXPECT_EQ(gLog[1].event, 11u);
    EXPECT_EQ(gLog[1].from, A);
}

TEST_F(zEntEventTest, DisabledReceiverGetsNothingUnlessForced) {
    object a(A, false), b(B);
    a.link(11, 12, B);
    zEntEvent(&a.base, 11);
    EXPECT_TRUE(gLog.empty());
    zEntEvent(nullptr, 0, &a.base, 11, nullptr, xParamWidget::none(), 0, FORCE_EVENT_ALWAYS);
    EXPECT_EQ(receivers(), std::vector<uint32_t>{A}); // called, but links stay quiet
}

TEST_F(zEntEventTest, CheckIdMatchesOnlyThatSender) {
    object a(A), b(B), x(0x77), y(0x78);
    // The link checks for sender 0x77: from x it fires (A plus B, 2 deliveries); from y or no
    // sender only A is called.
    a.link(11, 12, B, 0x77);
    const struct {
        xBase* from;
        bool fires;
    } cases[] = {{&x.base, true}, {&y.base, false}, {nullptr, false}};
    for (const auto& c : cases) {
        gLog.clear();
        zEntEvent(c.from, &a.base, 11);
        EXPECT_EQ(gLog.size(), c.fires ? 2u : 1u) << (c.from ? c.from->id : 0);
    }
}

TEST_F(zEntEventTest, LinksFireInOrderDepthFirst) {
    object a(A), b(B), c(C), d(D);
    a.link(11, 20, B);
    a.link(99, 21, D); // other source event: never fires
    a.link(11, 22, D);
    b.link(20, 30, C);
    zEntEvent(&a.base, 11);
    // B's own link to C fires before A's second matching link to D, so delivery goes down each
    // chain before moving on.
    EXPECT_EQ(receivers(), (std::vector<uint32_t>{A, B, C, D}));
    EXPECT_EQ(gLog[2].event, 30u);
    EXPECT_EQ(gLog[3].event, 22u);
}

TEST_F(zEntEventTest, ObjectWithoutCallbackStillSwitchesAndForwards) {
    object a(A, false, nullptr), b(B);
    a.link(XEVENT_ENABLE, 11, B);
    a.link(12, 13, B);
    zEntEvent(&a.base, XEVENT_ENABLE);
    zEntEvent(&a.base, 12);
    EXPECT_TRUE(xBaseIsEnabled(&a.base));
    // With no callback A logs nothing, yet it is enabled and both of its links reach B.
    EXPECT_EQ(receivers(), (std::vector<uint32_t>{B, B}));
}

TEST_F(zEntEventTest, UnknownTargetIsSkipped) {
    object a(A), b(B);
    a.link(11, 12, 0x999);
    a.link(11, 13, B);
    zEntEvent(&a.base, 11);
    // The unknown target is passed over and the next link still fires.
    EXPECT_EQ(receivers(), (std::vector<uint32_t>{A, B}));
}

TEST_F(zEntEventTest, LinkPassesParametersAndWidget) {
    object a(A), b(B), w(0x5151);
    // A widget id naming an object gives that object as the widget; an id with no match gives an
    // empty widget but still passes the id; 0 gives none.
    a.link(11, 12, B, 0, 0x5151, 2.5f);
    a.link(11, 13, B, 0, 0x6262, 0.0f); // no object or asset has this id
    a.link(11, 14, B);
    zEntEvent(&a.base, 11);
    ASSERT_EQ(gLog.size(), 4u);
    EXPECT_EQ(gLog[1].p0, 2.5f);
    EXPECT_EQ(gLog[1].widget.object, &w.base);
    EXPECT_EQ(gLog[1].widget.assetData, nullptr);
    EXPECT_EQ(gLog[1].widgetID, 0x5151u);
    EXPECT_EQ(gLog[2].widget.object, nullptr);
    EXPECT_EQ(gLog[2].widget.assetData, nullptr);
    EXPECT_EQ(gLog[2].widgetID, 0x6262u);
    EXPECT_EQ(gLog[3].widget.object, nullptr);
    EXPECT_EQ(gLog[3].widgetID, 0u);
}

TEST_F(zEntEventTest, EntityEventState) {
    xEnt ent{};
    ent.base.id = 0xE;
    ent.base.baseFlags = XBASE_ENABLED | XBASE_IS_ENTITY;
    ent.base.eventFunc = recordCB;
    ent.eventCullState = 0xCF; // the other bits stay as they are
    const struct {
        uint32_t event;
        uint8_t want;
    } cases[] = {{85, 0xDF}, {84, 0xEF}, {83, 0xDF}, {86, 0xEF}, {11, 0xEF}};
    for (const auto& c : cases) {
        zEntEvent(&ent.base, c.event);
        EXPECT_EQ(ent.eventCullState, c.want) << c.event;
    }

    // Only when the callback ran.
    ent.base.baseFlags = XBASE_IS_ENTITY;
    // The entity is now disabled, so its callback does not run and 85 leaves the state at 0xEF.
    zEntEvent(&ent.base, 85);
    EXPECT_EQ(ent.eventCullState, 0xEF);

    // A non-entity's record is not touched.
    xEnt notEnt{};
    notEnt.base.baseFlags = XBASE_ENABLED;
    notEnt.base.eventFunc = recordCB;
    zEntEvent(&notEnt.base, 85);
    EXPECT_EQ(notEnt.eventCullState, 0);
}

TEST_F(zEntEventTest, ShortFormsFindTheirReceiver) {
    const uint32_t named = xStrHash("Door_01");
    object a(A), n(named);
    zEntEvent(A, 11u);
    // The name form finds the object registered under xStrHash("Door_01") from the differently
    // cased "door_01".
    zEntEvent("door_01", 12u);
    zEntEvent(A, 13u, 1.5f, 2.0f, 3.0f, 4.0f);
    // An id with no object and a null name deliver nothing, leaving three deliveries.
    zEntEvent(0x4040u, 14u); // nobody has that id
    zEntEvent(static_cast<const char*>(nullptr), 15u);
    ASSERT_EQ(gLog.size(), 3u);
    EXPECT_EQ(gLog[0].to, A);
    EXPECT_EQ(gLog[0].p0, -1.0f);
    EXPECT_EQ(gLog[1].to, named);
    EXPECT_EQ(gLog[2].p0, 1.5f);
}

TEST_F(zEntEventTest, APlainChainOf200DeliversEveryEvent) {
    std::vector<std::unique_ptr<object>> chain;
    for (uint32_t i = 0; i < 200; i++)
        chain.push_back(std::make_unique<object>(0x1000 + i));
    for (uint32_t i = 0; i + 1 < 200; i++)
        chain[i]->link(11, 11, 0x1000 + i + 1);
    reportLog().clear();
    // A 200-deep chain with no repeat is delivered in full with no report.
    zEntEvent(&chain[0]->base, 11);
    ASSERT_EQ(gLog.size(), 200u);
    for (uint32_t i = 0; i < 200; i++)
        EXPECT_EQ(gLog[i].to, 0x1000 + i);
    EXPECT_EQ(reportLog(), "");
}

TEST_F(zEntEventTest, ACycleEndsWithOneReportNamingSenderAndEvent) {
    object a(A), b(B);
    a.link(XEVENT_HIT, XEVENT_HIT, B);
    b.link(XEVENT_HIT, XEVENT_HIT, A);
    reportLog().clear();
    zEntEvent(&a.base, XEVENT_HIT);
    EXPECT_GT(gLog.size(), 2u);
    EXPECT_EQ(std::count(reportLog().begin(), reportLog().end(), '\n'), 1) << reportLog();
    EXPECT_NE(reportLog().find(xEventName(XEVENT_HIT)), std::string::npos) << reportLog();
    // The report names one of the two ids in eight-digit hex.
    EXPECT_TRUE(reportLog().find("0x0000000A") != std::string::npos ||
                reportLog().find("0x0000000B") != std::string::npos)
        << reportLog();

    // The next send starts afresh, and reports again.
    gLog.clear();
    reportLog().clear();
    // The second send reports again, so whatever detected the cycle is reset for each outer send.
    zEntEvent(&b.base, XEVENT_HIT);
    EXPECT_GT(gLog.size(), 2u);
    EXPECT_EQ(std::count(reportLog().begin(), reportLog().end(), '\n'), 1) << reportLog();
}

TEST_F(zEntEventTest, ABranchingCycleEndsAndDoesNotStarveTheSendersOtherLink) {
    // Two links each way double the events at every level; the sender's second link leads
    // somewhere else entirely and still fires.
    object s(0x5), a(A), b(B), c(C);
    s.link(11, 11, A);
    s.link(11, 12, C);
    a.link(11, 11, B);
    a.link(11, 11, B);
    b.link(11, 11, A);
    b.link(11, 11, A);
    // The cycle between A and B is cut off, yet s's second link still fires last, with s as the
    // sender.
    zEntEvent(&s.base, 11);
    ASSERT_FALSE(gLog.empty());
    EXPECT_EQ(gLog.back().to, C);
    EXPECT_EQ(gLog.back().event, 12u);
    EXPECT_EQ(gLog.back().from, 0x5u);
}

// A handler that ends the loop itself: a counter that forwards to itself until it runs out
// and then disables itself. No bound gets in its way.
int gCounter = 0;
int32_t countDown(xBase* from, xBase* to, uint32_t event, const float* p, xParamWidget w,
                  uint32_t wid) {
    recordCB(from, to, event, p, w, wid);
    if (--gCounter <= 0)
        xBaseDisable(to);
    return 1;
}

TEST_F(zEntEventTest, ALoopThatAHandlerEndsRunsToItsEnd) {
    object counter(A, true, countDown), done(B);
    counter.link(11, 11, A); // forwards to itself while enabled
    counter.link(11, 20, B);
    for (int n : {1, 300, 900}) {
        gLog.clear();
        reportLog().clear();
        gCounter = n;
        // The previous round left the counter disabled.
        xBaseEnable(&counter.base);
        zEntEvent(&counter.base, 11);
        EXPECT_EQ(
            std::count_if(gLog.begin(), gLog.end(), [](const delivery& d) { return d.to == A; }), n)
            << n;
        EXPECT_EQ(reportLog(), "") << n;
    }
}

TEST_F(zEntEventTest, CycleThroughACallbackEnds) {
    // A's callback sends to B itself; B's link leads back to A.
    object a(A, true,
             [](xBase* from, xBase* to, uint32_t event, const float* p, xParamWidget w,
                uint32_t wid) -> int32_t {
                 recordCB(from, to, event, p, w, wid);
                 // The send from inside the callback is part of the same cycle, so it is still cut
                 // off with one report.
                 zEntEvent(to, zSceneFindObject(B), 11);
                 return 1;
             });
    object b(B);
    b.link(11, 11, A);
    reportLog().clear();
    zEntEvent(&a.base, 11);
    EXPECT_GT(gLog.size(), 2u);
    EXPECT_EQ(std::count(reportLog().begin(), reportLog().end(), '\n'), 1) << reportLog();
}

namespace {

// A scene whose object list holds the given objects (null entries allowed), installed as
// the current scene.
struct sceneOf {
    // Installs itself as the current scene and clears globals.sceneCur again when destroyed.
    zScene scene{};
    std::vector<xBase*> list;
    explicit sceneOf(std::vector<xBase*> objects) : list(std::move(objects)) {
        scene.numObjects = static_cast<int32_t>(list.size());
        scene.objects = list.data();
        globals.sceneCur = &scene;
    }
    ~sceneOf() { globals.sceneCur = nullptr; }
};

} // namespace

TEST_F(zEntEventTest, EventAllReachesEveryObjectButGroupsInListOrder) {
    object a(A), group(B), c(C), d(D, false);
    // Base type 17 marks a group, which zEntEventAll passes over.
    group.base.baseType = 17;
    c.link(11, 12, A);
    // The null entry shows that empty slots in the list are skipped.
    sceneOf sc({&c.base, nullptr, &group.base, &a.base, &d.base});
    const float param[4] = {2.5f, 0, 0, 0};
    zEntEventAll(&a.base, 5, 11, param);
    // C first, then its link to A, then A itself; the group and the disabled D get nothing.
    EXPECT_EQ(receivers(), (std::vector<uint32_t>{C, A, A}));
    EXPECT_EQ(gLog[0].from, A);
    EXPECT_EQ(gLog[0].p0, 2.5f);
    EXPECT_EQ(gLog[1].event, 12u);
}

TEST_F(zEntEventTest, EventAllOfTypeReachesOnlyThatType) {
    object a(A), b(B), c(C);
    a.base.baseType = 30;
    b.base.baseType = 11;
    c.base.baseType = 30;
    sceneOf sc({&a.base, &b.base, &c.base});
    // Only objects of base type 30 receive the event, and with no sender they see 0 as from.
    zEntEventAllOfType(132, 30);
    EXPECT_EQ(receivers(), (std::vector<uint32_t>{A, C}));
    EXPECT_EQ(gLog[0].from, 0u);
}

TEST_F(zEntEventTest, EventAllStopsWhenTheSceneGoes) {
    // A receiver that ends the scene (a set-state event that leaves play) ends the walk.
    object a(A, true,
             [](xBase* from, xBase* to, uint32_t event, const float* p, xParamWidget w,
                uint32_t wid) -> int32_t {
                 recordCB(from, to, event, p, w, wid);
                 globals.sceneCur = nullptr;
                 return 1;
             });
    object b(B);
    {
        sceneOf sc({&a.base, &b.base});
        // A clears the current scene in its callback, so B is never reached.
        zEntEventAll(nullptr, 0, 87, nullptr);
        EXPECT_EQ(receivers(), std::vector<uint32_t>{A});
    }
    // No scene: nothing to send to.
    gLog.clear();
    // With no scene current, neither walk delivers anything.
    zEntEventAll(nullptr, 0, 87, nullptr);
    zEntEventAllOfType(0, 30);
    EXPECT_TRUE(gLog.empty());
}
