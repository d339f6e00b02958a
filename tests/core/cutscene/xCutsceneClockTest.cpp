#include "core/cutscene/xCutscene.h"

#include "tools/lib/csnWriter.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A cutscene table entry with the given cuts (the chunks do not matter to the clock).
struct Toc {
    std::vector<uint8_t> bytes;
    xCutsceneTocView view;
    explicit Toc(std::vector<csnCutDesc> cuts) {
        csnDesc d;
        d.chunks = {{0.0f, 2.0f, -1, {}}, {2.0f, 4.0f, -1, {}}};
        d.cuts = std::move(cuts);
        bytes = csnWriteTocEntry(d);
        EXPECT_TRUE(iCSTocEntryCheck(xAssetView(bytes.data(), uint32_t(bytes.size())), &view));
    }
};

constexpr float HELD = 2.01f - 1.0f / 30.0f;

TEST(xCutsceneClock, WholePictureCutHoldsTheFrameBeforeIt) {
    Toc toc({{3.5f, 0}, {2.01f, -1}});
    struct Case {
        float time, shown;
    };
    const Case cases[] = {{1.98f, HELD}, {2.00f, HELD}, {1.97f, 1.97f}, {2.01f, 2.01f}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(xCutsceneRenderTime(toc.view, c.time, -1), c.shown) << c.time;
    // A model's own cut moves only that model.
    EXPECT_FLOAT_EQ(xCutsceneRenderTime(toc.view, 3.49f, -1), 3.49f);
    EXPECT_FLOAT_EQ(xCutsceneRenderTime(toc.view, 3.49f, 0), 3.5f - 1.0f / 30.0f);

    // Past the chunk's end while the cut is held back, the chunk does not switch yet.
    xCutsceneClock clock;
    clock.time = 1.98f;
    EXPECT_EQ(xCutsceneClockStep(&clock, toc.view, 0.02f, 1.99f, false, false), XCSN_CLOCK_PLAY);
    EXPECT_FLOAT_EQ(clock.time, 2.00f);
    EXPECT_FLOAT_EQ(clock.renderTime, HELD);
}

TEST(xCutsceneClock, LateChunkHoldsAtTheChunkEndThenResumes) {
    Toc toc({});
    struct Case {
        float rate, resumed;
    };
    const Case cases[] = {{1.5f, 1.5f}, {6.0f, 4.0f}, {0.0005f, 0.0f}};
    for (const Case& c : cases) {
        xCutsceneClock clock;
        clock.time = 1.9999f;
        clock.rate = c.rate;
        EXPECT_EQ(xCutsceneClockStep(&clock, toc.view, 1.0f, 2.0f, false, true), XCSN_CLOCK_PLAY);
        EXPECT_FLOAT_EQ(clock.time, 2.0f);
        EXPECT_EQ(clock.rate, 0.0f);
        EXPECT_EQ(clock.held, 1u);
        EXPECT_EQ(xCutsceneClockStep(&clock, toc.view, 1.0f, 2.0f, false, true), XCSN_CLOCK_PLAY);
        EXPECT_FLOAT_EQ(clock.time, 2.0f);
        EXPECT_EQ(xCutsceneClockStep(&clock, toc.view, 1.0f, 2.0f, false, false), XCSN_CLOCK_NEXT);
        EXPECT_EQ(clock.held, 0u);
        EXPECT_FLOAT_EQ(clock.rate, c.resumed) << c.rate;
        EXPECT_FLOAT_EQ(clock.time, 2.0f);
    }
}

TEST(xCutsceneClock, LastChunkEndsAtItsEnd) {
    Toc toc({});
    xCutsceneClock clock;
    clock.time = 3.9f;
    EXPECT_EQ(xCutsceneClockStep(&clock, toc.view, 0.05f, 4.0f, true, false), XCSN_CLOCK_PLAY);
    EXPECT_EQ(xCutsceneClockStep(&clock, toc.view, 0.2f, 4.0f, true, false), XCSN_CLOCK_ENDED);
    EXPECT_FLOAT_EQ(clock.time, 4.0f);
    // A chunk that is not the last swaps once its successor is in.
    clock.time = 1.9f;
    EXPECT_EQ(xCutsceneClockStep(&clock, toc.view, 0.2f, 2.0f, false, false), XCSN_CLOCK_NEXT);
}

} // namespace

namespace {

TEST(xCutsceneVisibility, TrackHidesItsAtomicAtOneFrame) {
    csnDesc d;
    d.chunks = {{0.0f, 2.0f, -1, {}}};
    // Model 0 atomic 2: bit 35 clear. Model 1 atomic 0 starts at frame 60: its bit index
    // counts from its start, so bit 3 clear hides frame 3 (and nothing at 63).
    d.visTracks = {{0, 2, 0, 40, {0xFFFFFFFFu, ~(1u << 3)}}, {1, 0, 60, 70, {~(1u << 3)}}};
    std::vector<uint8_t> bytes = csnWriteTocEntry(d);
    xCutsceneTocView toc;
    ASSERT_TRUE(iCSTocEntryCheck(xAssetView(bytes.data(), uint32_t(bytes.size())), &toc));
    struct Case {
        uint32_t model;
        float frame;
        uint32_t mask;
    };
    const Case cases[] = {{0, 34.5f, ~0u},  {0, 35.2f, ~(1u << 2)}, {0, 36.0f, ~0u},
                          {0, 400.0f, ~0u}, {1, 3.0f, ~1u},         {1, 63.0f, ~0u},
                          {2, 35.0f, ~0u}};
    for (const Case& c : cases)
        EXPECT_EQ(xCutsceneVisibleMask(toc, c.model, c.frame / 30.0f), c.mask)
            << c.model << " " << c.frame;
}

} // namespace
