#include "game/zScript.h"

#include "core/base/xBaseKind.h"
#include "core/event/xEvent.h"
#include "game/event/zEvent.h"
#include "game/scene/zScene.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

struct received {
    uint32_t to;
    uint32_t event;
    uint32_t from;
    float p0;
};
std::vector<received> gLog;

int32_t recordCB(xBase* from, xBase* to, uint32_t event, const float* param, xParamWidget,
                 uint32_t) {
    gLog.push_back({to->id, event, from ? from->id : 0, param ? param[0] : -1.0f});
    return 1;
}

struct recorder {
    xBase base{};
    std::vector<xLinkAsset> links;
    explicit recorder(uint32_t id) {
        base.id = id;
        base.baseFlags = XBASE_ENABLED;
        base.eventFunc = recordCB;
        zSceneObjHashtableAdd(id, &base);
    }
    void link(uint16_t src, uint16_t dst, uint32_t to) {
        xLinkAsset l{};
        l.srcEvent = src;
        l.dstEvent = dst;
        l.dstAssetID = to;
        links.push_back(l);
        base.link = links.data();
        base.linkCount = static_cast<uint8_t>(links.size());
    }
};

constexpr uint32_t S = 0x5C00, A = 0xA, B = 0xB, OUT = 0x0E;

struct timed {
    float time;
    uint32_t target;
    uint32_t event;
    float p0 = 0.0f;
};

// A script built from its asset bytes: the record, the timed events, the links.
struct script {
    std::vector<uint8_t> bytes;
    _zScript s{};

    script(std::vector<timed> events, float scale = 1.0f, bool loop = false,
           std::vector<xLinkAsset> links = {}, int32_t countOverride = -1) {
        zScriptAsset a{};
        a.base.id = S;
        a.base.baseType = BT_SCRIPT;
        a.base.linkCount = static_cast<uint8_t>(links.size());
        a.base.baseFlags = XBASE_ENABLED;
        a.scaleFactor = scale;
        a.eventCount = countOverride >= 0 ? static_cast<uint32_t>(countOverride)
                                          : static_cast<uint32_t>(events.size());
        a.loop = loop;
        append(&a, sizeof a);
        for (const timed& t : events) {
            zScriptEvent e{};
            e.time = t.time;
            e.target = t.target;
            e.event = t.event;
            e.param[0] = t.p0;
            append(&e, sizeof e);
        }
        for (const xLinkAsset& l : links)
            append(&l, sizeof l);
        s.base.kind = &zScriptKind;
        zScriptInit(&s, xAssetView(bytes.data(), static_cast<uint32_t>(bytes.size())));
        zSceneObjHashtableAdd(S, &s.base);
    }
    void append(const void* p, size_t n) {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
    }
    void send(uint32_t event, float p0 = 0.0f) {
        const float p[4] = {p0, 0, 0, 0};
        zEntEvent(nullptr, &s.base, event, p, xParamWidget::none(), 0);
    }
    void update(float dt) { zScriptKind.update(&s.base, nullptr, dt); }
};

xLinkAsset link(uint16_t src, uint16_t dst, uint32_t to) {
    xLinkAsset l{};
    l.srcEvent = src;
    l.dstEvent = dst;
    l.dstAssetID = to;
    return l;
}

std::vector<uint32_t> eventsTo(uint32_t id) {
    std::vector<uint32_t> r;
    for (const received& x : gLog)
        if (x.to == id)
            r.push_back(x.event);
    return r;
}

struct zScriptTest : ::testing::Test {
    std::vector<zSceneObjSlot> slots = std::vector<zSceneObjSlot>(64);
    void SetUp() override {
        zSceneObjHashtableInit(slots.data(), static_cast<int32_t>(slots.size()));
        gLog.clear();
    }
    void TearDown() override { zSceneObjHashtableExit(); }
};

constexpr float kFrame = 1.0f / 60.0f;

} // namespace

TEST_F(zScriptTest, AnEventAtTimeZeroGoesOutOnTheRunFrame) {
    recorder a(A);
    script s({{0.0f, A, 100, 2.5f}, {0.5f, A, 101}});
    s.update(kFrame); // not started
    EXPECT_TRUE(gLog.empty());
    s.send(XEVENT_RUN);
    ASSERT_EQ(eventsTo(A), std::vector<uint32_t>{100});
    EXPECT_EQ(gLog[0].from, S);
    EXPECT_EQ(gLog[0].p0, 2.5f);
    EXPECT_EQ(s.s.state, ZSCRIPT_RUNNING);
    for (int i = 0; i < 29; i++)
        s.update(kFrame);
    EXPECT_EQ(eventsTo(A).size(), 1u);
    s.update(kFrame); // the window reaches 0.5
    EXPECT_EQ(eventsTo(A), (std::vector<uint32_t>{100, 101}));
}

TEST_F(zScriptTest, StopThenRunResumesWithoutAnImmediateWindow) {
    recorder a(A);
    script s({{0.1f, A, 100}, {0.2f, A, 101}});
    s.send(XEVENT_RUN);
    s.update(0.15f);
    EXPECT_EQ(eventsTo(A), std::vector<uint32_t>{100});
    s.send(XEVENT_STOP);
    const float clock = s.s.clock;
    s.update(0.5f);
    EXPECT_EQ(s.s.clock, clock);
    s.send(XEVENT_RUN);
    EXPECT_EQ(eventsTo(A).size(), 1u); // nothing at once
    s.update(0.1f);
    EXPECT_EQ(eventsTo(A), (std::vector<uint32_t>{100, 101}));
}

TEST_F(zScriptTest, TimerSetSkipsEarlierEvents) {
    recorder a(A);
    script s({{1.0f, A, 100}, {4.9f, A, 101}, {5.0f, A, 102}, {5.01f, A, 103}, {9.0f, A, 104}});
    s.send(XEVENT_RUN);
    s.send(XEVENT_TIMER_SET, 5.0f);
    EXPECT_EQ(s.s.state, ZSCRIPT_RUNNING);
    s.update(0.1f);
    EXPECT_EQ(eventsTo(A), (std::vector<uint32_t>{102, 103}));
}

TEST_F(zScriptTest, AnEmptyScriptExpiresAndStops) {
    recorder out(OUT);
    script s({}, 1.0f, false, {link(XEVENT_EXPIRED, 77, OUT)});
    s.send(XEVENT_RUN);
    s.update(kFrame);
    s.update(kFrame);
    EXPECT_EQ(eventsTo(OUT), std::vector<uint32_t>{77}); // once
    EXPECT_EQ(s.s.state, ZSCRIPT_STOPPED);
}

TEST_F(zScriptTest, AScriptRunsToItsEndAndLoopsWhenAsked) {
    recorder a(A), out(OUT);
    script once({{0.05f, A, 100}}, 1.0f, false, {link(XEVENT_EXPIRED, 77, OUT)});
    once.send(XEVENT_RUN);
    for (int i = 0; i < 10; i++)
        once.update(kFrame);
    EXPECT_EQ(eventsTo(A), std::vector<uint32_t>{100});
    EXPECT_EQ(eventsTo(OUT), std::vector<uint32_t>{77});
    EXPECT_EQ(once.s.state, ZSCRIPT_STOPPED);

    zSceneObjHashtableExit();
    zSceneObjHashtableInit(slots.data(), static_cast<int32_t>(slots.size()));
    gLog.clear();
    recorder a2(A);
    script looping({{0.05f, A, 100}}, 1.0f, true);
    looping.send(XEVENT_RUN);
    for (int i = 0; i < 60; i++)
        looping.update(kFrame);
    EXPECT_GE(eventsTo(A).size(), 10u);
    EXPECT_EQ(looping.s.state, ZSCRIPT_RUNNING);
}

TEST_F(zScriptTest, ASelfResetStopsItInThatUpdate) {
    recorder a(A);
    script s({{0.1f, S, XEVENT_RESET}, {0.1f, A, 100}});
    s.send(XEVENT_RUN);
    s.update(0.2f);
    EXPECT_EQ(s.s.state, ZSCRIPT_STOPPED);
    EXPECT_EQ(s.s.clock, 0.0f);
    EXPECT_EQ(s.s.next, 0u);
    s.update(0.2f);
    EXPECT_TRUE(eventsTo(A).empty());
}

TEST_F(zScriptTest, ScaleTwoHalvesTheClockButLooksAFrameAhead) {
    recorder a(A);
    script s({{0.25f, A, 100}, {5.0f, A, 101}}, 2.0f);
    s.send(XEVENT_RUN);
    s.update(0.2f); // window [0, 0.2): nothing, clock 0.1
    EXPECT_NEAR(s.s.clock, 0.1f, 1e-6f);
    EXPECT_TRUE(eventsTo(A).empty());
    s.update(0.2f); // window [0.1, 0.3): 0.25 goes out
    EXPECT_EQ(eventsTo(A), std::vector<uint32_t>{100});
    EXPECT_NEAR(s.s.clock, 0.2f, 1e-6f);
}

TEST_F(zScriptTest, SceneResetCutsTheRunShort) {
    recorder a(A), b(B);
    a.link(100, XEVENT_SCENE_RESET_DEATH, S);
    script s({{0.1f, A, 100}, {0.1f, B, 101}});
    s.send(XEVENT_RUN);
    s.update(0.2f);
    EXPECT_EQ(eventsTo(A), std::vector<uint32_t>{100});
    EXPECT_TRUE(eventsTo(B).empty());
    EXPECT_EQ(s.s.clock, 1e-9f); // the update did not move the clock
}

TEST_F(zScriptTest, MissingTargetsAreSkipped) {
    recorder a(A);
    script s({{0.1f, 0x999, 100}, {0.1f, A, 101}, {0.1f, A, XEVENT_SCRIPT_NOOP}, {0.1f, A, 102}});
    s.send(XEVENT_RUN);
    s.update(0.2f);
    EXPECT_EQ(eventsTo(A), (std::vector<uint32_t>{101, 102}));
}

// The count and the links come from the file and are checked against its bytes.
TEST_F(zScriptTest, CountsThatDoNotFitGiveNoEventsOrLinks) {
    recorder a(A), out(OUT);
    for (int32_t count : {3, 1000, 0x7FFFFFFF, -1 /* 0xFFFFFFFF */}) {
        gLog.clear();
        script s({{0.0f, A, 100}}, 1.0f, false, {link(XEVENT_EXPIRED, 77, OUT)},
                 count == -1 ? 0x7FFFFFFF : count);
        EXPECT_EQ(s.s.eventCount, 0u) << count;
        EXPECT_EQ(s.s.base.linkCount, 0) << count;
        s.send(XEVENT_RUN);
        EXPECT_TRUE(eventsTo(A).empty()) << count;
    }
    // The links themselves must fit too.
    script s({{0.0f, A, 100}}, 1.0f, false, {link(XEVENT_EXPIRED, 77, OUT)});
    s.bytes.resize(s.bytes.size() - 1);
    zScriptInit(&s.s, xAssetView(s.bytes.data(), static_cast<uint32_t>(s.bytes.size())));
    EXPECT_EQ(s.s.eventCount, 1u);
    EXPECT_EQ(s.s.base.linkCount, 0);
}

TEST_F(zScriptTest, SetScaleFactorAndReset) {
    recorder a(A);
    script s({{1.0f, A, 100}}, 1.0f);
    s.send(XEVENT_RUN);
    s.send(XEVENT_SET_SCALE_FACTOR, 4.0f);
    s.update(0.4f);
    EXPECT_NEAR(s.s.clock, 0.1f, 1e-6f);
    s.send(XEVENT_SCRIPT_RESET);
    EXPECT_EQ(s.s.scaleFactor, 1.0f);
    EXPECT_EQ(s.s.state, ZSCRIPT_STOPPED);
    EXPECT_EQ(s.s.clock, 0.0f);
}

namespace {

// A target that links back to the script. After a hundred events it drops its links, so a
// script that keeps re-sending to it still comes back and the test can count.
int gBounced = 0;
int32_t bounceCB(xBase* from, xBase* to, uint32_t event, const float* param, xParamWidget w,
                 uint32_t id) {
    if (++gBounced >= 100)
        to->linkCount = 0;
    return recordCB(from, to, event, param, w, id);
}

} // namespace

// Whatever a target does to the script, one update sends each event of the window once.
TEST_F(zScriptTest, ATargetLinkingBackNeverMakesAnEventGoOutTwiceInAnUpdate) {
    struct backLink {
        uint16_t event;
        float p0;
    };
    const struct {
        const char* name;
        float time; // of both events
        std::vector<backLink> back;
    } cases[] = {
        {"Reset", 0.1f, {{XEVENT_RESET, 0.0f}}},
        {"ScriptReset", 0.1f, {{XEVENT_SCRIPT_RESET, 0.0f}}},
        {"Timer Set", 0.1f, {{XEVENT_TIMER_SET, 0.0f}}},
        {"Reset then Run", 0.0f, {{XEVENT_RESET, 0.0f}, {XEVENT_RUN, 0.0f}}},
        {"ScriptReset then Run", 0.1f, {{XEVENT_SCRIPT_RESET, 0.0f}, {XEVENT_RUN, 0.0f}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zSceneObjHashtableExit();
        zSceneObjHashtableInit(slots.data(), static_cast<int32_t>(slots.size()));
        gLog.clear();
        gBounced = 0;
        recorder a(A), b(B);
        b.base.eventFunc = bounceCB;
        for (const backLink& l : c.back) {
            b.link(101, l.event, S);
            b.links.back().param[0] = l.p0;
        }
        script s({{c.time, A, 100}, {c.time, B, 101}});
        s.send(XEVENT_RUN);
        if (c.time > 0.0f)
            s.update(0.2f);
        EXPECT_EQ(eventsTo(A), std::vector<uint32_t>{100});
        EXPECT_EQ(eventsTo(B), std::vector<uint32_t>{101});

        // The next update sends the window again if the target put the script back to its
        // start and left it running, once more and no more.
        gLog.clear();
        s.update(0.2f);
        EXPECT_LE(eventsTo(A).size(), 1u);
        EXPECT_LE(eventsTo(B).size(), 1u);
    }
}

// A script whose Expired comes back to it as Run: each update expires it once.
TEST_F(zScriptTest, ExpiredLinkedBackToRunExpiresOncePerUpdate) {
    recorder b(B);
    b.base.eventFunc = bounceCB;
    b.link(77, XEVENT_RUN, S);
    gBounced = 0;
    script s({}, 1.0f, false, {link(XEVENT_EXPIRED, 77, B)});
    s.send(XEVENT_RUN);
    EXPECT_EQ(eventsTo(B).size(), 1u);
    EXPECT_EQ(s.s.state, ZSCRIPT_RUNNING);
    s.update(kFrame);
    EXPECT_EQ(eventsTo(B).size(), 2u);
    s.update(kFrame);
    EXPECT_EQ(eventsTo(B).size(), 3u);
}

// The window is [start, end): an event exactly on the start goes out, one exactly on the
// end waits for the next window.
TEST_F(zScriptTest, AWindowTakesItsStartAndLeavesItsEnd) {
    const struct {
        float time;
        float start, end;
        bool sent;
    } rows[] = {
        {0.5f, 0.25f, 0.5f, false},
        {0.5f, 0.5f, 0.75f, true},
        {0.5f, 0.25f, 0.50000006f, true},
        {0.5f, 0.50000006f, 0.75f, false}, // below the start: skipped for good
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.start << " .. " << r.end);
        zSceneObjHashtableExit();
        zSceneObjHashtableInit(slots.data(), static_cast<int32_t>(slots.size()));
        gLog.clear();
        recorder a(A);
        script s({{r.time, A, 100}, {9.0f, A, 101}});
        // Each run stops at the event at 9.0, at or after the end of its window.
        EXPECT_EQ(zScriptExecuteEvents(&s.s, r.start, r.end), 0);
        EXPECT_EQ(eventsTo(A), r.sent ? std::vector<uint32_t>{100} : std::vector<uint32_t>{});
    }
    // Driven by the updates: the event at 0.5 goes out in the update whose window starts
    // there, not in the one that ends there.
    zSceneObjHashtableExit();
    zSceneObjHashtableInit(slots.data(), static_cast<int32_t>(slots.size()));
    gLog.clear();
    recorder a(A);
    script s({{0.5f, A, 100}, {9.0f, A, 101}});
    s.send(XEVENT_RUN);
    s.send(XEVENT_TIMER_SET, 0.25f);
    s.update(0.25f); // [0.25, 0.5)
    EXPECT_TRUE(eventsTo(A).empty());
    EXPECT_EQ(s.s.clock, 0.5f);
    s.update(0.25f); // [0.5, 0.75)
    EXPECT_EQ(eventsTo(A), std::vector<uint32_t>{100});
}

// Timer Set rewinds the list to its first event even while a later one is next, so events
// from the new clock on go out again; the state stays as it was.
TEST_F(zScriptTest, TimerSetRewindsToTheFirstEvent) {
    recorder a(A);
    script s({{0.1f, A, 100}, {0.2f, A, 101}, {9.0f, A, 102}});
    s.send(XEVENT_RUN);
    s.update(0.3f);
    ASSERT_EQ(eventsTo(A), (std::vector<uint32_t>{100, 101}));
    ASSERT_EQ(s.s.next, 2u);
    gLog.clear();
    s.send(XEVENT_TIMER_SET, 0.15f);
    EXPECT_EQ(s.s.next, 0u);
    EXPECT_EQ(s.s.clock, 0.15f);
    EXPECT_EQ(s.s.state, ZSCRIPT_RUNNING);
    s.update(0.1f); // [0.15, 0.25): 0.1 is skipped, 0.2 goes out again
    EXPECT_EQ(eventsTo(A), std::vector<uint32_t>{101});

    // Stopped, Timer Set leaves it stopped.
    s.send(XEVENT_STOP);
    s.send(XEVENT_TIMER_SET, 0.0f);
    EXPECT_EQ(s.s.state, ZSCRIPT_STOPPED);
    EXPECT_EQ(s.s.next, 0u);
}
