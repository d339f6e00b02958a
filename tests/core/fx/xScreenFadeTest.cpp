// Screen-fade objects: the fade down, hold and fade up of a record, the events they send
// themselves, the count of fades in progress, and records too short to use.
#include "core/fx/xScreenFade.h"

#include "core/base/xBaseKind.h"
#include "core/event/xEvent.h"
#include "core/fx/xScrFx.h"
#include "core/logic/xLogic.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <memory>
#include <vector>

namespace {

// Big-endian bytes of an "effect:ScreenFade" record with its links.
std::vector<uint8_t> record(uint32_t id, std::array<uint8_t, 4> color, float down, float hold,
                            float up, uint8_t links = 0) {
    std::vector<uint8_t> b;
    const auto u8 = [&](uint32_t v) { b.push_back(static_cast<uint8_t>(v)); };
    const auto u16 = [&](uint32_t v) { u8(v >> 8), u8(v); };
    const auto u32 = [&](uint32_t v) { u16(v >> 16), u16(v); };
    u32(id), u8(110), u8(links), u16(1); // id, base type, links, enabled
    u32(0x12345678), u16(1), u16(0);     // type hash, version, handle
    for (uint8_t c : color)
        u8(c);
    for (float t : {down, hold, up})
        u32(std::bit_cast<uint32_t>(t));
    for (uint8_t i = 0; i < links; i++) {
        u16(XEVENT_FADE_DOWN_DONE), u16(XEVENT_RUN), u32(0xABCD);
        b.insert(b.end(), 24, 0);
    }
    return b;
}

struct sentEvent {
    xBase* from;
    xBase* to;
    uint32_t event;
    float time;
};

std::vector<sentEvent> gSent;
float gClock = 0.0f;
bool gPaused = false;

class xScreenFadeTest : public ::testing::Test {
  protected:
    std::vector<std::vector<uint8_t>> assets;
    std::vector<xScreenFade> fades;

    void SetUp() override {
        gSent.clear();
        gClock = 0.0f;
        gPaused = false;
        xLogicSetGameHooks({nullptr, [](xBase* from, xBase* to, uint32_t event, const float*,
                                        xParamWidget, uint32_t) {
                                gSent.push_back({from, to, event, gClock});
                            }});
        xScrFxGameHooks hooks{};
        hooks.gamePaused = [] { return gPaused; };
        xScrFxSetGameHooks(hooks);
        fades.reserve(4);
    }
    void TearDown() override {
        xLogicSetGameHooks({});
        xScrFxSetGameHooks({});
        // The count is shared by every object: leave none in progress.
        if (!fades.empty())
            send(fades[0], XEVENT_RESET);
    }

    xScreenFade& make(std::vector<uint8_t> bytes) {
        assets.push_back(std::move(bytes));
        fades.emplace_back();
        xScreenFade& f = fades.back();
        xScreenFade::load(
            f, xAssetView(assets.back().data(), static_cast<uint32_t>(assets.back().size())));
        f.base.kind = &xScreenFadeKind;
        return f;
    }
    static void send(xScreenFade& f, uint32_t event, xBase* from = nullptr) {
        f.base.eventFunc(from, &f.base, event, nullptr, xParamWidget::none(), 0);
    }
    // Steps every object once by dt.
    void step(float dt) {
        gClock += dt;
        for (xScreenFade& f : fades)
            f.update(dt);
    }
    static std::vector<int> color(const xScreenFade& f) {
        return {f.currentColor.r, f.currentColor.g, f.currentColor.b, f.currentColor.a};
    }
    static std::vector<uint32_t> events() {
        std::vector<uint32_t> e;
        for (const sentEvent& s : gSent)
            e.push_back(s.event);
        return e;
    }
};

TEST_F(xScreenFadeTest, LoadsIdleWithAClearStartAndTheLinksAfterTheRecord) {
    xScreenFade& f = make(record(0x1111, {0, 0, 0, 255}, 0.5f, 1.0f, 0.5f, 1));
    EXPECT_EQ(f.base.id, 0x1111u);
    EXPECT_EQ(f.base.baseType, 110);
    EXPECT_EQ(f.state, XSCREENFADE_IDLE);
    EXPECT_EQ(color(f), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(f.startColor.a, 0);
    ASSERT_EQ(f.base.linkCount, 1);
    ASSERT_NE(f.base.link, nullptr);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(f.base.link), assets.back().data() + 32);
    EXPECT_EQ(f.base.link->dstAssetID.get(), 0xABCDu);
    EXPECT_EQ(f.sender, nullptr);
}

TEST_F(xScreenFadeTest, ABlackFadeIsBlackAfterTheFadeDownHoldsAndClearsAgainWithItsEvents) {
    xScreenFade& f = make(record(1, {0, 0, 0, 255}, 0.5f, 1.0f, 0.5f));
    xBase sender{};
    send(f, XEVENT_START_FADE, &sender);
    EXPECT_EQ(f.sender, &sender);
    EXPECT_TRUE(xScreenFade_FadeInProgress());

    // Steps of an eighth of a second add up exactly.
    const float dt = 0.125f;
    step(dt);
    EXPECT_EQ(f.state, XSCREENFADE_DOWN);
    EXPECT_EQ(color(f), (std::vector<int>{0, 0, 0, 63})); // 255 / 4, truncated
    step(dt), step(dt);
    EXPECT_EQ(color(f), (std::vector<int>{0, 0, 0, 191}));
    EXPECT_TRUE(gSent.empty());
    step(dt); // 0.5 s: black, Fade Down Done
    EXPECT_EQ(f.state, XSCREENFADE_HOLD);
    EXPECT_EQ(color(f), (std::vector<int>{0, 0, 0, 255}));
    ASSERT_EQ(events(), (std::vector<uint32_t>{XEVENT_FADE_DOWN_DONE}));
    EXPECT_EQ(gSent[0].from, &f.base);
    EXPECT_EQ(gSent[0].to, &f.base);
    EXPECT_FLOAT_EQ(gSent[0].time, 0.5f);

    for (int i = 0; i < 7; i++)
        step(dt);
    EXPECT_EQ(f.state, XSCREENFADE_HOLD); // 0.875 s of the second
    EXPECT_EQ(color(f), (std::vector<int>{0, 0, 0, 255}));
    step(dt); // the hold's second is up
    EXPECT_EQ(f.state, XSCREENFADE_UP);
    EXPECT_EQ(color(f), (std::vector<int>{0, 0, 0, 255}));

    step(dt);
    EXPECT_EQ(color(f), (std::vector<int>{0, 0, 0, 191})); // 255 - 63.75, truncated
    step(dt), step(dt);
    EXPECT_EQ(color(f), (std::vector<int>{0, 0, 0, 63}));
    EXPECT_TRUE(xScreenFade_FadeInProgress());
    step(dt); // 2.0 s: clear, Fade Up Done
    EXPECT_EQ(f.state, XSCREENFADE_IDLE);
    EXPECT_EQ(color(f), (std::vector<int>{0, 0, 0, 0}));
    ASSERT_EQ(events(), (std::vector<uint32_t>{XEVENT_FADE_DOWN_DONE, XEVENT_FADE_UP_DONE}));
    EXPECT_FLOAT_EQ(gSent[1].time, 2.0f);
    EXPECT_FALSE(xScreenFade_FadeInProgress());

    // Idle again: further steps change nothing and send nothing.
    step(dt);
    EXPECT_EQ(gSent.size(), 2u);
}

TEST_F(xScreenFadeTest, AWhiteFadePassesThroughGreyAsEveryChannelStartsAtZero) {
    xScreenFade& f = make(record(1, {255, 255, 255, 255}, 1.0f, 0.0f, 1.0f));
    send(f, XEVENT_START_FADE);
    step(0.5f);
    EXPECT_EQ(color(f), (std::vector<int>{127, 127, 127, 127}));
    step(0.5f);
    EXPECT_EQ(color(f), (std::vector<int>{255, 255, 255, 255}));
    step(0.0f); // a hold of 0 is over at the next step
    EXPECT_EQ(f.state, XSCREENFADE_UP);
    step(0.25f);
    EXPECT_EQ(color(f), (std::vector<int>{191, 191, 191, 191}));
}

TEST_F(xScreenFadeTest, OverlappingFadesAreInProgressUntilBothEndAndAResetOfEitherClearsIt) {
    xScreenFade& a = make(record(1, {0, 0, 0, 255}, 0.25f, 0.0f, 0.25f));
    xScreenFade& b = make(record(2, {0, 0, 0, 255}, 0.5f, 0.5f, 0.5f));
    send(a, XEVENT_START_FADE);
    send(b, XEVENT_START_FADE);
    for (int i = 0; i < 3; i++)
        step(0.25f);
    EXPECT_EQ(a.state, XSCREENFADE_IDLE); // a is done after 0.5 s (and one step of hold)
    EXPECT_NE(b.state, XSCREENFADE_IDLE);
    EXPECT_TRUE(xScreenFade_FadeInProgress());
    step(0.25f), step(0.25f);
    EXPECT_EQ(b.state, XSCREENFADE_UP);
    EXPECT_TRUE(xScreenFade_FadeInProgress());
    step(0.25f); // b is done after 1.5 s
    EXPECT_EQ(b.state, XSCREENFADE_IDLE);
    EXPECT_FALSE(xScreenFade_FadeInProgress());

    // Both running again: a Reset of either clears the count at once, and only that object
    // stops; Scene Finish does the same.
    const uint32_t stops[] = {XEVENT_RESET, XEVENT_SCENE_FINISH};
    for (uint32_t event : stops) {
        SCOPED_TRACE(event);
        send(a, XEVENT_START_FADE);
        send(b, XEVENT_START_FADE);
        step(0.125f);
        send(a, event);
        EXPECT_FALSE(xScreenFade_FadeInProgress());
        EXPECT_EQ(a.state, XSCREENFADE_IDLE);
        EXPECT_EQ(a.sender, nullptr);
        EXPECT_EQ(b.state, XSCREENFADE_DOWN);
        // b ends later without taking the count below zero.
        for (int i = 0; i < 8; i++)
            step(0.25f);
        EXPECT_EQ(b.state, XSCREENFADE_IDLE);
        EXPECT_FALSE(xScreenFade_FadeInProgress());
    }
}

// A fade ending after a Reset cleared the count leaves it at zero, not below: the next
// Start Fade is in progress at once.
TEST_F(xScreenFadeTest, TheCountStopsAtZeroSoTheNextFadeIsInProgress) {
    xScreenFade& a = make(record(1, {0, 0, 0, 255}, 0.25f, 0.25f, 0.25f));
    xScreenFade& b = make(record(2, {0, 0, 0, 255}, 0.25f, 0.25f, 0.25f));
    send(a, XEVENT_START_FADE);
    send(b, XEVENT_START_FADE);
    send(a, XEVENT_RESET); // the count is 0 with b still running
    for (int i = 0; i < 4; i++)
        step(0.25f);
    ASSERT_EQ(b.state, XSCREENFADE_IDLE); // b has ended: its Fade Up Done did not take 1 off 0
    ASSERT_FALSE(xScreenFade_FadeInProgress());
    send(a, XEVENT_START_FADE);
    EXPECT_TRUE(xScreenFade_FadeInProgress());
    // Ending that one leaves none in progress.
    for (int i = 0; i < 4; i++)
        step(0.25f);
    EXPECT_EQ(a.state, XSCREENFADE_IDLE);
    EXPECT_FALSE(xScreenFade_FadeInProgress());
}

TEST_F(xScreenFadeTest, AStartFadeOnARunningFadeRestartsItAndIsCountedOnce) {
    xScreenFade& f = make(record(1, {0, 0, 0, 255}, 0.5f, 0.5f, 0.5f));
    send(f, XEVENT_START_FADE);
    step(0.375f);
    step(0.375f); // holding
    ASSERT_EQ(f.state, XSCREENFADE_HOLD);
    send(f, XEVENT_START_FADE);
    EXPECT_EQ(f.state, XSCREENFADE_DOWN);
    EXPECT_FLOAT_EQ(f.timer, 0.0f);
    step(0.25f);
    EXPECT_EQ(f.currentColor.a, 127); // from the clear start again
    for (int i = 0; i < 8; i++)
        step(0.25f);
    EXPECT_EQ(f.state, XSCREENFADE_IDLE);
    // One fade ended: none is left in progress.
    EXPECT_FALSE(xScreenFade_FadeInProgress());
}

TEST_F(xScreenFadeTest, WhilePausedARunningFadeFreezesAtItsColour) {
    xScreenFade& f = make(record(1, {0, 0, 0, 255}, 1.0f, 1.0f, 1.0f));
    send(f, XEVENT_START_FADE);
    step(0.5f);
    ASSERT_EQ(f.currentColor.a, 127);
    gPaused = true;
    for (int i = 0; i < 10; i++)
        step(0.5f);
    EXPECT_EQ(f.state, XSCREENFADE_DOWN);
    EXPECT_EQ(f.currentColor.a, 127);
    EXPECT_FLOAT_EQ(f.timer, 0.5f);
    EXPECT_TRUE(gSent.empty());
    gPaused = false;
    step(0.5f);
    EXPECT_EQ(f.state, XSCREENFADE_HOLD);
}

TEST_F(xScreenFadeTest, NegativeTimesBecomeTwoSecondsInTheAssetItself) {
    xScreenFade& f = make(record(1, {0, 0, 0, 255}, -1.0f, 0.25f, -0.5f));
    ASSERT_NE(f.asset, nullptr);
    EXPECT_FLOAT_EQ(f.asset->fadeDownTime, 2.0f);
    EXPECT_FLOAT_EQ(f.asset->holdTime, 0.25f);
    EXPECT_FLOAT_EQ(f.asset->fadeUpTime, 2.0f);
    // The bytes of the asset say so too.
    const std::vector<uint8_t>& bytes = assets.back();
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 20, bytes.begin() + 24),
              (std::vector<uint8_t>{0x40, 0x00, 0x00, 0x00}));
    send(f, XEVENT_START_FADE);
    step(1.0f);
    EXPECT_EQ(f.currentColor.a, 127); // half of two seconds
}

TEST_F(xScreenFadeTest, OtherEventsDoNothing) {
    xScreenFade& f = make(record(1, {0, 0, 0, 255}, 0.5f, 0.5f, 0.5f));
    const uint32_t others[] = {XEVENT_ENABLE, XEVENT_RUN, XEVENT_STOP, XEVENT_FADE_DOWN_DONE,
                               XEVENT_FADE_UP_DONE};
    for (uint32_t event : others) {
        send(f, event);
        EXPECT_EQ(f.state, XSCREENFADE_IDLE) << event;
    }
    EXPECT_FALSE(xScreenFade_FadeInProgress());
}

// The record is outside input: one cut short is never read past, and its object never fades.
TEST_F(xScreenFadeTest, AShortRecordMakesAnObjectThatNeverFades) {
    const std::vector<uint8_t> full = record(7, {0, 0, 0, 255}, 0.5f, 0.5f, 0.5f, 2);
    for (size_t size : {16u, 20u, 31u}) {
        SCOPED_TRACE(size);
        // A heap block of exactly that size, so that a read past it is caught.
        std::unique_ptr<uint8_t[]> bytes(new uint8_t[size]);
        std::copy(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(size), bytes.get());
        xScreenFade f{};
        xScreenFade::load(f, xAssetView(bytes.get(), static_cast<uint32_t>(size)));
        f.base.kind = &xScreenFadeKind;
        EXPECT_EQ(f.asset, nullptr);
        EXPECT_EQ(f.base.id, 7u);
        EXPECT_EQ(f.base.link, nullptr);
        send(f, XEVENT_START_FADE);
        f.update(1.0f);
        EXPECT_EQ(f.state, XSCREENFADE_IDLE);
        EXPECT_FALSE(xScreenFade_FadeInProgress());
        EXPECT_TRUE(gSent.empty());
    }
    // The record without room for its links: the object fades, with no links.
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[40]);
    std::copy(full.begin(), full.begin() + 40, bytes.get());
    xScreenFade& f = fades.emplace_back();
    xScreenFade::load(f, xAssetView(bytes.get(), 40));
    f.base.kind = &xScreenFadeKind;
    EXPECT_NE(f.asset, nullptr);
    EXPECT_EQ(f.base.link, nullptr);
    send(f, XEVENT_START_FADE);
    EXPECT_TRUE(xScreenFade_FadeInProgress());
    send(f, XEVENT_RESET);
    fades.clear();
}

} // namespace
