/*
 * Tests an object that passes each event it receives on to one target object, found by id in the
 * scene object hashtable. A recorder registers itself in that table with a callback that logs
 * every delivered event into gLog, and a reference helper builds the asset, initialises the object
 * from it and registers it too. Each test starts from a fresh 64-slot table and an empty log, with
 * host reports collected in reportLog. Recorders are built before the references that name them,
 * because the target is checked right after initialisation.
 */
#include "game/zReference.h"

#include "core/base/xBaseKind.h"
#include "core/event/xEvent.h"
#include "game/event/zEvent.h"
#include "game/scene/zScene.h"
#include "host/os/hostOS.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One entry per delivered event; from is 0 when no sender was given and p0 is -1 when no parameter
// array came with the event.
struct received {
    uint32_t to;
    uint32_t event;
    uint32_t from;
    float p0;
    xParamWidget widget;
    uint32_t widgetID;
};
std::vector<received> gLog;

int32_t recordCB(xBase* from, xBase* to, uint32_t event, const float* param, xParamWidget w,
                 uint32_t widgetID) {
    // The sender pointer and the parameter array may both be null, as the send helper passes
    // nullptr by default; the callback returns 1 for every event.
    gLog.push_back({to->id, event, from ? from->id : 0, param ? param[0] : -1.0f, w, widgetID});
    return 1;
}

struct recorder {
    xBase base{};
    // Registering in the constructor needs the hashtable that SetUp initialises, so recorders only
    // live inside a test body.
    explicit recorder(uint32_t id) {
        base.id = id;
        base.baseFlags = XBASE_ENABLED;
        base.eventFunc = recordCB;
        zSceneObjHashtableAdd(id, &base);
    }
};

struct reference {
    zReferenceAsset a{};
    zReference r{};
    reference(uint32_t id, uint32_t target) {
        a.dyn.id = id;
        a.dyn.baseType = 72;
        a.dyn.baseFlags = XBASE_ENABLED;
        a.target = target;
        r.base.kind = &zReferenceKind;
        zReferenceInit(r, xAssetView(&a, sizeof a));
        zSceneObjHashtableAdd(id, &r.base);
    }
    // Sent with FORCE_EVENT_IF_ENABLED, so a switched-off reference drops the event;
    // DisableGoesOnToTheTargetAsEnableDoes relies on this.
    void send(uint32_t event, xParamWidget w = xParamWidget::none(), xBase* from = nullptr,
              float p0 = 0.0f) {
        // Four floats are passed and only the first is set, which the recorder logs as p0.
        const float p[4] = {p0, 0, 0, 0};
        zEntEvent(from, 0, &r.base, event, p, w, 0, FORCE_EVENT_IF_ENABLED);
    }
};

constexpr uint32_t R = 0x4E00, R2 = 0x4E01, X = 0xA, Y = 0xB, SENDER = 0x5E;

// A function-local static lets the report sink be a lambda with no capture, which
// hostSetReportSink takes.
std::string& reportLog() {
    static std::string r;
    return r;
}

struct zReferenceTest : ::testing::Test {
    std::vector<zSceneObjSlot> slots = std::vector<zSceneObjSlot>(64);
    void SetUp() override {
        zSceneObjHashtableInit(slots.data(), static_cast<int32_t>(slots.size()));
        gLog.clear();
        reportLog().clear();
        // Every report text is appended, so a test can search the whole output of a call, as the
        // cyclic test does for "forwarding cut".
        hostSetReportSink([](const char* text) { reportLog() += text; });
    }
    void TearDown() override {
        // The sink is removed before the table is torn down, so later tests do not write into this
        // fixture's log.
        hostSetReportSink(nullptr);
        zSceneObjHashtableExit();
    }
};

} // namespace

TEST_F(zReferenceTest, ForwardsEventsWithTheirParametersAndSender) {
    recorder x(X), sender(SENDER), w(0x77);
    reference ref(R, X);
    // The target is looked up once, while the reference is initialised.
    EXPECT_EQ(ref.r.target, &x.base);
    ref.send(123, xParamWidget::fromObject(&w.base), &sender.base, 4.5f);
    ASSERT_EQ(gLog.size(), 1u);
    EXPECT_EQ(gLog[0].to, X);
    EXPECT_EQ(gLog[0].event, 123u);
    EXPECT_EQ(gLog[0].from, SENDER);
    EXPECT_EQ(gLog[0].p0, 4.5f);
    EXPECT_EQ(gLog[0].widget.object, &w.base);
}

TEST_F(zReferenceTest, WithoutATargetNothingIsForwarded) {
    // Both a target id of 0 and an id with nothing registered under it leave the target null.
    reference none(R, 0), unknown(R2, 0x999);
    EXPECT_EQ(none.r.target, nullptr);
    EXPECT_EQ(unknown.r.target, nullptr);
    none.send(123);
    EXPECT_TRUE(gLog.empty());
}

TEST_F(zReferenceTest, EnableAndDisableSwitchTheReferenceToo) {
    recorder x(X);
    reference ref(R, X);
    zEntEvent(&ref.r.base, XEVENT_DISABLE);
    EXPECT_FALSE(xBaseIsEnabled(&ref.r.base));
    zEntEvent(&ref.r.base, XEVENT_ENABLE);
    EXPECT_TRUE(xBaseIsEnabled(&ref.r.base));
    // Enable reached the target as well as switching the reference back on.
    ASSERT_FALSE(gLog.empty());
    EXPECT_EQ(gLog.back().to, X);
    EXPECT_EQ(gLog.back().event, XEVENT_ENABLE);
    // Delivered even while switched off, Disable goes on to the target as well.
    zEntEvent(nullptr, 0, &ref.r.base, XEVENT_DISABLE, nullptr, xParamWidget::none(), 0,
              FORCE_EVENT_ALWAYS);
    // FORCE_EVENT_ALWAYS delivers Disable to a reference that is already off, and it still reaches
    // the target.
    EXPECT_FALSE(xBaseIsEnabled(&ref.r.base));
    EXPECT_FALSE(xBaseIsEnabled(&x.base));
}

// Disable sent the ordinary way (force 1) switches the reference off and, like Enable, goes
// on to the target; other events then stop at the switched-off reference.
TEST_F(zReferenceTest, DisableGoesOnToTheTargetAsEnableDoes) {
    recorder x(X);
    reference ref(R, X);
    zEntEvent(nullptr, 0, &ref.r.base, XEVENT_DISABLE, nullptr, xParamWidget::none(), 0,
              FORCE_EVENT_IF_ENABLED);
    EXPECT_FALSE(xBaseIsEnabled(&ref.r.base));
    EXPECT_FALSE(xBaseIsEnabled(&x.base));
    ref.send(123);
    EXPECT_TRUE(gLog.empty());
    zEntEvent(nullptr, 0, &ref.r.base, XEVENT_ENABLE, nullptr, xParamWidget::none(), 0,
              FORCE_EVENT_IF_ENABLED);
    EXPECT_TRUE(xBaseIsEnabled(&ref.r.base));
    EXPECT_TRUE(xBaseIsEnabled(&x.base));
}

TEST_F(zReferenceTest, SetReferenceTakesOnlyASceneObject) {
    recorder x(X), y(Y);
    reference ref(R, X);
    ref.send(XEVENT_SET_REFERENCE, xParamWidget::fromObject(&y.base));
    EXPECT_EQ(ref.r.target, &y.base);
    const uint8_t bytes[32] = {};
    // An asset widget does not keep the old target: it clears it, so the following event goes
    // nowhere.
    ref.send(XEVENT_SET_REFERENCE, xParamWidget::fromAsset(bytes, sizeof bytes));
    EXPECT_EQ(ref.r.target, nullptr);
    ref.send(123);
    EXPECT_TRUE(gLog.empty());
}

TEST_F(zReferenceTest, CopyReferenceTakesOnlyAnotherReference) {
    recorder x(X), y(Y);
    reference ref(R, X), other(R2, Y);
    ref.send(XEVENT_COPY_REFERENCE, xParamWidget::fromObject(&other.r.base));
    EXPECT_EQ(ref.r.target, &y.base);
    // Copying from an object that is not a reference clears the target instead of leaving it as it
    // was.
    ref.send(XEVENT_COPY_REFERENCE, xParamWidget::fromObject(&x.base)); // not a reference
    EXPECT_EQ(ref.r.target, nullptr);
    reference empty(0x4E02, 0);
    ref.send(XEVENT_SET_REFERENCE, xParamWidget::fromObject(&x.base));
    // Copying from a reference that has no target clears the target that Set Reference gave just
    // before.
    ref.send(XEVENT_COPY_REFERENCE, xParamWidget::fromObject(&empty.r.base));
    EXPECT_EQ(ref.r.target, nullptr);
}

TEST_F(zReferenceTest, SelfAndCyclicReferencesEndAtTheDepthBound) {
    reference self(R, 0);
    // A reference pointing at itself would forward 123 to itself without end; the depth bound
    // stops it and reports the cut.
    self.send(XEVENT_SET_REFERENCE, xParamWidget::fromObject(&self.r.base));
    self.send(123);
    EXPECT_NE(reportLog().find("forwarding cut"), std::string::npos);

    reportLog().clear();
    // Two references that point at each other form a cycle of two, which the same bound cuts.
    reference a(0x4E10, 0), b(0x4E11, 0);
    a.send(XEVENT_SET_REFERENCE, xParamWidget::fromObject(&b.r.base));
    b.send(XEVENT_SET_REFERENCE, xParamWidget::fromObject(&a.r.base));
    a.send(124);
    EXPECT_NE(reportLog().find("forwarding cut"), std::string::npos);
}
