// Race timers: warnings and expiry counting up and down, the events that drive them, the best
// time, and the "RaceTimer" text tag.
#include "game/entity/zRaceTimer.h"

#include "core/base/xBaseKind.h"
#include "core/str/xString.h"
#include "game/scene/zScene.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<uint32_t> gHeard;

int32_t recordCB(xBase*, xBase*, uint32_t event, const float*, xParamWidget, uint32_t) {
    gHeard.push_back(event);
    return 1;
}

struct timer {
    zRaceTimerAsset asset{};
    zRaceTimer t{};

    timer(const char* name, bool down, int32_t start, int32_t end, float w1, float w2, float w3) {
        asset.base.id = xStrHash(name);
        asset.base.baseType = BT_RACE_TIMER;
        asset.base.baseFlags = 1;
        asset.flags = down ? 1u : 0u;
        asset.startTime = start;
        asset.endTime = end;
        asset.warning[0] = w1;
        asset.warning[1] = w2;
        asset.warning[2] = w3;
        zRaceTimer::Load(t.base, xAssetView(&asset, sizeof(asset)));
        t.base.kind = &zRaceTimerKind;
        zSceneObjHashtableAdd(t.base.id, &t.base);
    }
    void send(uint32_t event, const float* param = nullptr) {
        zRaceTimer::EventHandler(nullptr, &t.base, event, param, xParamWidget::none(), 0);
    }
    // The events the timer tells itself, heard through a recording callback in its place.
    std::vector<uint32_t> run(float seconds, float dt) {
        gHeard.clear();
        t.base.eventFunc = recordCB;
        for (float s = 0.0f; s < seconds - dt * 0.5f; s += dt)
            t.Update(dt);
        t.base.eventFunc = zRaceTimer::EventHandler;
        return gHeard;
    }
};

std::string tag(const std::string& value) {
    static char context[32];
    std::memset(context, 'x', sizeof(context));
    xtextbox::jot j{};
    j.context = context;
    xtextbox::split_tag st{};
    st.name = {"RaceTimer", 9};
    st.action = {":", 1};
    st.value = {value.c_str(), value.size()};
    xtextbox tb{};
    zRaceTimer::ParseTagRaceTimer(j, tb, tb, st);
    if ((j.flags.second & xtextbox::JOT_INSERT) == 0)
        return "(nothing)";
    return std::string(context, j.context_size);
}

struct raceTimerTest : ::testing::Test {
    std::vector<zSceneObjSlot> slots = std::vector<zSceneObjSlot>(64);
    void SetUp() override { zSceneObjHashtableInit(slots.data(), static_cast<int32_t>(slots.size())); }
    void TearDown() override { zSceneObjHashtableExit(); }
};

} // namespace

// Counting up with warnings 10, 5 and 2 and end 60: warning 1 at 50, 2 at 55, 3 just after
// 58, Expired at 60; counting down from 60 to 0 with warnings 30, 50, 55: at 30, 50, just
// after 55, Expired at 60. Each at most one a frame.
TEST_F(raceTimerTest, WarningsAndExpiryComeAtTheirTimes) {
    const struct {
        const char* what;
        bool down;
        int32_t start, end;
        float w[3];
        struct {
            float at;
            std::vector<uint32_t> heard;
        } steps[5];
    } cases[] = {
        {"up",
         false,
         0,
         60,
         {10, 5, 2},
         {{49.5f, {}}, {50.5f, {269}}, {55.5f, {270}}, {58.5f, {271}}, {60.5f, {20}}}},
        {"down",
         true,
         60,
         0,
         {30, 50, 55},
         {{29.5f, {}}, {30.5f, {269}}, {50.5f, {270}}, {55.5f, {271}}, {60.5f, {20}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        timer rt("T", c.down, c.start, c.end, c.w[0], c.w[1], c.w[2]);
        rt.send(18);
        float at = 0.0f;
        for (const auto& step : c.steps) {
            SCOPED_TRACE(step.at);
            EXPECT_EQ(rt.run(step.at - at, 0.25f), step.heard);
            at = step.at;
        }
        EXPECT_EQ(rt.run(5.0f, 0.25f), std::vector<uint32_t>{});
    }
}

// Warnings all 0: the three warnings on the first three running frames, one a frame.
TEST_F(raceTimerTest, WarningsOfZeroComeOneAFrame) {
    timer rt("T", false, 0, 60, 0, 0, 0);
    rt.send(18);
    for (uint32_t e : {269u, 270u, 271u})
        EXPECT_EQ(rt.run(0.1f, 0.1f), std::vector<uint32_t>{e});
    EXPECT_EQ(rt.run(0.1f, 0.1f), std::vector<uint32_t>{});
}

// The best time starts at 32768 counting up (so a negative end is 32768 s), 0 counting down;
// SetBestTime keeps the faster, a reset keeps the best.
TEST_F(raceTimerTest, TheBestTimeKeepsTheFasterRun) {
    timer up("U", false, 0, -1, 0, 0, 0);
    EXPECT_EQ(up.t.bestTime, 32768.0f);
    EXPECT_EQ(up.t.endTime, 32768.0f);
    up.t.elapsed = 20.0f;
    up.send(268);
    EXPECT_EQ(up.t.bestTime, 20.0f);
    up.t.elapsed = 25.0f;
    up.send(268);
    EXPECT_EQ(up.t.bestTime, 20.0f);
    up.send(258);
    EXPECT_EQ(up.t.bestTime, 20.0f);
    EXPECT_EQ(up.t.elapsed, 0.0f);
    EXPECT_EQ(up.t.endTime, 20.0f);

    timer down("D", true, 60, 0, 0, 0, 0);
    EXPECT_EQ(down.t.bestTime, 0.0f);
    down.t.elapsed = 40.0f;
    down.send(268);
    EXPECT_EQ(down.t.bestTime, 20.0f); // 20 s left
    down.t.elapsed = 50.0f;
    down.send(268);
    EXPECT_EQ(down.t.bestTime, 20.0f);
}

// Run on a stopped, paused timer starts it frozen; Resume or a second Run thaws it; Stop keeps
// the elapsed time; Timer Add gives time back.
TEST_F(raceTimerTest, RunPauseResumeStopAndAdd) {
    timer rt("T", true, 60, 0, 30, 50, 55);
    rt.send(266);
    rt.send(18);
    rt.run(1.0f, 0.5f);
    EXPECT_EQ(rt.t.elapsed, 0.0f);
    rt.send(18);
    rt.run(1.0f, 0.5f);
    EXPECT_EQ(rt.t.elapsed, 1.0f);
    rt.send(19);
    rt.run(1.0f, 0.5f);
    EXPECT_EQ(rt.t.elapsed, 1.0f);
    rt.send(267);
    rt.run(1.0f, 0.5f);
    EXPECT_EQ(rt.t.elapsed, 2.0f);
    const float five[4] = {5, 0, 0, 0};
    rt.send(525, five);
    EXPECT_EQ(rt.t.elapsed, -3.0f);
    rt.send(525); // no parameter: unchanged
    EXPECT_EQ(rt.t.elapsed, -3.0f);
}

// The tag shows the time left counting down ("1:00", "59", "05" at 55 and, after Timer Add 5,
// 5 s more), the elapsed time counting up, the best and victory times by keyword in any case;
// a name that finds no race timer shows nothing.
TEST_F(raceTimerTest, TheTagShowsTheTimes) {
    timer down("DOWN", true, 60, 0, 0, 0, 0);
    timer up("UP", false, 0, 90, 0, 0, 0);
    up.t.bestTime = 75.0f;
    EXPECT_EQ(tag("DOWN"), "1:00");
    down.t.elapsed = 0.2f;
    EXPECT_EQ(tag("DOWN"), "59");
    down.t.elapsed = 55.0f;
    EXPECT_EQ(tag("DOWN"), "05");
    const float five[4] = {5, 0, 0, 0};
    down.send(525, five);
    EXPECT_EQ(tag("DOWN"), "10");
    up.t.elapsed = 61.5f;
    EXPECT_EQ(tag("UP"), "1:01");
    EXPECT_EQ(tag("UP.BestTime"), "1:15");
    EXPECT_EQ(tag("UP.besttime"), "1:15");
    EXPECT_EQ(tag("UP.VictoryTime"), "1:30");
    EXPECT_EQ(tag("UP.VICTORYTIME"), "1:30");
    EXPECT_EQ(tag("NOBODY"), "(nothing)");
    EXPECT_EQ(tag("NOBODY.BestTime"), "(nothing)");
}
