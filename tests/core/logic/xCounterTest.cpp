/*
 * Tests the counter object by building each counter from asset bytes, registering it under its id
 * and delivering events to it, then checking its count, its state and the events logged for it. An
 * Increment or Decrement changes the count and makes the counter send itself an event: the count
 * event for the new value when it lies from 1 to 20, or Expired when the step leaves it at zero or
 * below. Count events and SetCount change the count without sending anything. The tag tests run
 * the Counter text tag against a 64-byte buffer and check what the parse writes there and in the
 * flags.
 */
#include "core/logic/xCounter.h"

#include "core/base/xBaseKind.h"
#include "core/event/xEvent.h"
#include "core/str/xString.h"
#include "xLogicTestUtil.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace xlogictest;

namespace {

// A counter made from its asset bytes, registered under its id.
struct counter {
    // Asset header followed by its links, in the layout xCounterInit is given through the view.
    std::vector<uint8_t> bytes;
    _xCounter c{};

    // The registry keeps the address of c.base, so a counter must stay where it was built while it
    // is registered. Links are copied straight after the header, and linkCount is their number.
    counter(uint32_t id, int16_t start, std::vector<xLinkAsset> links = {}) {
        xCounterAsset a{};
        a.base.id = id;
        a.base.baseType = BT_COUNTER;
        a.base.linkCount = static_cast<uint8_t>(links.size());
        a.base.baseFlags = XBASE_ENABLED;
        a.count = start;
        bytes.resize(sizeof a + links.size() * sizeof(xLinkAsset));
        std::memcpy(bytes.data(), &a, sizeof a);
        if (!links.empty())
            std::memcpy(bytes.data() + sizeof a, links.data(), links.size() * sizeof(xLinkAsset));
        c.base.kind = &xCounterKind;
        xCounterInit(&c.base, xAssetView(bytes.data(), static_cast<uint32_t>(bytes.size())));
        objects()[id] = &c.base;
    }
    // The event goes into the sent log like the counter's own announcements. A widget, when given,
    // travels as the widget parameter, otherwise none.
    void send(uint32_t event, const float* param = nullptr, xBase* widget = nullptr) {
        deliver(nullptr, &c.base, event, param,
                widget ? xParamWidget::fromObject(widget) : xParamWidget::none(), 0);
    }
};

constexpr uint32_t C = 0xC0, OTHER = 0xC1;

struct xCounterTest : ::testing::Test {
    scope s;
};

} // namespace

TEST_F(xCounterTest, DecrementFromOneExpiresAndLaterStepsAreIgnored) {
    counter k(C, 1);
    k.send(XEVENT_DECREMENT);
    EXPECT_EQ(k.c.state, XCOUNTER_EXPIRED);
    EXPECT_EQ(k.c.count, 0);
    EXPECT_EQ(eventsTo(C), (std::vector<uint32_t>{XEVENT_DECREMENT, XEVENT_EXPIRED}));
    sentLog().clear();
    // Once expired, no step, count event or SetCount changes the count or the state.
    k.send(XEVENT_INCREMENT);
    const float seven[4] = {7, 0, 0, 0};
    k.send(XEVENT_SET_COUNT, seven);
    k.send(XEVENT_COUNT1 + 4);
    k.send(XEVENT_COUNT0);
    EXPECT_EQ(k.c.count, 0);
    EXPECT_EQ(k.c.state, XCOUNTER_EXPIRED);
    EXPECT_EQ(sentLog().size(), 4u); // only what the test sent: no announcements
}

TEST_F(xCounterTest, StepsAnnounceCountsUpToTwentyOnly) {
    const struct {
        int16_t start;
        uint32_t step;
        int16_t count;
        std::vector<uint32_t> announced;
    } cases[] = {
        {20, XEVENT_INCREMENT, 21, {}},
        {21, XEVENT_DECREMENT, 20, {XEVENT_COUNT20}},
        {0, XEVENT_INCREMENT, 1, {XEVENT_COUNT1}},
        {5, XEVENT_DECREMENT, 4, {405}},
        {-2, XEVENT_INCREMENT, -1, {XEVENT_EXPIRED}},
        {INT16_MAX, XEVENT_INCREMENT, INT16_MIN, {XEVENT_EXPIRED}},
    };
    for (const auto& tc : cases) {
        scope fresh;
        counter k(C, tc.start);
        k.send(tc.step);
        std::vector<uint32_t> expect{tc.step};
        expect.insert(expect.end(), tc.announced.begin(), tc.announced.end());
        EXPECT_EQ(eventsTo(C), expect) << tc.start;
        // A case expecting Expired checks the state instead of the count. INT16_MAX + 1 wraps to
        // INT16_MIN, which is below zero and so expires.
        if (tc.announced.empty() || tc.announced[0] != XEVENT_EXPIRED)
            EXPECT_EQ(k.c.count, tc.count) << tc.start;
        else
            EXPECT_EQ(k.c.state, XCOUNTER_EXPIRED) << tc.start;
    }
}

// The announcement is the counter's own event, so its links carry it on.
TEST_F(xCounterTest, AnnouncementsRunTheLinks) {
    counter target(OTHER, 100);
    // The link fires when C receives Count2. The first increment (0 to 1) announces Count1 and
    // leaves the target alone; the second (1 to 2) announces Count2 and adds one to the target.
    counter k(C, 0, {link(XEVENT_COUNT1 + 1, XEVENT_INCREMENT, OTHER)});
    k.send(XEVENT_INCREMENT);
    EXPECT_EQ(target.c.count, 100);
    k.send(XEVENT_INCREMENT);
    EXPECT_EQ(target.c.count, 101);
}

TEST_F(xCounterTest, CountEventsAndSetCountAreSilent) {
    counter k(C, 3);
    k.send(XEVENT_COUNT1 + 9);
    EXPECT_EQ(k.c.count, 10);
    k.send(XEVENT_COUNT20);
    EXPECT_EQ(k.c.count, 20);
    k.send(XEVENT_COUNT0);
    EXPECT_EQ(k.c.count, 0);
    // Count0 sets zero without expiring, unlike a Decrement that reaches zero.
    EXPECT_EQ(k.c.state, XCOUNTER_COUNTING);
    const float p[4] = {-6.9f, 0, 0, 0};
    k.send(XEVENT_SET_COUNT, p);
    EXPECT_EQ(k.c.count, -6); // toward zero
    EXPECT_EQ(k.c.state, XCOUNTER_COUNTING);
    // Four events sent, four logged: none of these paths announces anything.
    EXPECT_EQ(sentLog().size(), 4u);
}

TEST_F(xCounterTest, SetCountCopiesACounterWidgetOverTheParameter) {
    counter lender(OTHER, 17);
    counter k(C, 0);
    const float p[4] = {3, 0, 0, 0};
    // The lender is a registered counter, so its 17 replaces the 3 in the parameter.
    k.send(XEVENT_SET_COUNT, p, &lender.c.base);
    EXPECT_EQ(k.c.count, 17);
    // Another kind of object as widget: the parameter counts.
    xBase plain{};
    plain.id = 0x99;
    k.send(XEVENT_SET_COUNT, p, &plain);
    EXPECT_EQ(k.c.count, 3);
}

// The parameter is a float from the file: out-of-range values are held to 16 bits.
TEST_F(xCounterTest, SetCountBeyondSixteenBitsIsHeld) {
    // NaN becomes 0. Infinity and values past either end stop at INT16_MAX or INT16_MIN, and
    // -32768 is kept exactly.
    const struct {
        float value;
        int16_t count;
    } cases[] = {{70000.0f, INT16_MAX}, {-1e30f, INT16_MIN},   {NAN, 0},
                 {INFINITY, INT16_MAX}, {32767.5f, INT16_MAX}, {-32768.0f, INT16_MIN}};
    for (const auto& tc : cases) {
        scope fresh;
        counter k(C, 1);
        const float p[4] = {tc.value, 0, 0, 0};
        k.send(XEVENT_SET_COUNT, p);
        EXPECT_EQ(k.c.count, tc.count) << tc.value;
    }
}

TEST_F(xCounterTest, ResetRevivesAnExpiredCounter) {
    counter k(C, 4);
    k.send(XEVENT_EXPIRED);
    ASSERT_EQ(k.c.state, XCOUNTER_EXPIRED);
    k.send(XEVENT_RESET);
    EXPECT_EQ(k.c.state, XCOUNTER_COUNTING);
    // The count was never moved from its start of 4, so here Reset only has to clear the expiry.
    EXPECT_EQ(k.c.count, 4);
    k.send(XEVENT_INCREMENT);
    EXPECT_EQ(k.c.count, 5);
}

namespace {

// Runs the counter tag on a split tag cut from `text` (name, ":" and value inside braces).
struct tagRun {
    char buffer[64];
    xtextbox::jot j{};
    explicit tagRun(const std::string& text) {
        // 0x55 marks bytes the parse leaves untouched. The flags are preset so a test sees which
        // bits the parse changes.
        std::memset(buffer, 0x55, sizeof buffer);
        j.context = buffer;
        j.flags.first = 0x3F;
        j.flags.second = 0x01;
        const char* t = text.c_str();
        // For "{Counter:GOALS}" the colon is at 8 and the last brace at 14. That gives name t+1
        // with length 7 ("Counter") and value colon+1 with length 14-8-1 = 5 ("GOALS"). With
        // neither ':' nor '=', the name is empty and action and value stay unset.
        const char* colon = std::strpbrk(t, ":=");
        const char* close = std::strrchr(t, '}');
        xtextbox::split_tag ti{};
        ti.tag = {t, text.size()};
        ti.name = {t + 1, static_cast<unsigned long>(colon ? colon - t - 1 : 0)};
        if (colon) {
            ti.action = {colon, 1};
            ti.value = {colon + 1, static_cast<unsigned long>(close - colon - 1)};
        }
        xtextbox tb{};
        xCounterParseTag(j, tb, tb, ti);
    }
    // Insertion is read as both top bits of the second flag byte being set.
    bool inserted() const { return (j.flags.second & 0xC0) == 0xC0; }
};

} // namespace

TEST_F(xCounterTest, CounterTagInsertsTheCount) {
    counter k(xStrHash("GOALS"), -3);
    tagRun r("{Counter:GOALS}");
    EXPECT_TRUE(r.inserted());
    // The count -3 is written as text into the context, with 32 as the context size.
    EXPECT_EQ(r.j.context_size, 32);
    EXPECT_STREQ(r.buffer, "-3");
    EXPECT_EQ(r.j.flags.first, 0xC0); // a tag: invisible white space, nothing else
}

TEST_F(xCounterTest, CounterTagWithoutACounterInsertsNothing) {
    counter k(xStrHash("GOALS"), 5);
    xBase plain{};
    plain.id = xStrHash("PLAIN");
    plain.baseType = BT_COUNTER; // says counter, but was not made as one
    objects()[plain.id] = &plain;
    // Each text fails differently: no object under that hash, an object typed as a counter but not
    // made by the counter kind, and '=' in place of ':'. In every case the buffer keeps its first
    // byte and only the tag flags change.
    for (const char* text : {"{Counter:NOBODY}", "{Counter:PLAIN}", "{Counter=GOALS}"}) {
        tagRun r(text);
        EXPECT_FALSE(r.inserted()) << text;
        EXPECT_EQ(r.j.flags.first, 0xC0) << text;
        EXPECT_EQ(static_cast<uint8_t>(r.buffer[0]), 0x55) << text;
    }
}

TEST(xCounterTagTable, TheTagIsNamedCounter) {
    EXPECT_EQ(std::string(xCounterTag.name.text, xCounterTag.name.size), "Counter");
    EXPECT_EQ(xCounterTag.parse_tag, &xCounterParseTag);
    EXPECT_EQ(xCounterTag.reset_tag, nullptr);
}

// The scene reset puts back what the asset says: the start count, counting again, enabled,
// and its links still fire.
TEST_F(xCounterTest, SceneResetRestoresTheStartCount) {
    counter out(OTHER, 0);
    // The link sends 77 to OTHER when C announces Count3.
    counter k(C, 3, {link(XEVENT_COUNT1 + 2, 77, OTHER)});
    k.send(XEVENT_INCREMENT);
    k.send(XEVENT_INCREMENT);
    EXPECT_EQ(k.c.count, 5);
    k.send(XEVENT_EXPIRED);
    ASSERT_EQ(k.c.state, XCOUNTER_EXPIRED);
    // Disabled by hand so that the reset's re-enabling can be seen.
    k.c.base.baseFlags &= static_cast<uint16_t>(~XBASE_ENABLED);
    // The reset restores count 3 from the asset even after two increments and an expiry.
    xCounterKind.reset(&k.c.base, nullptr);
    EXPECT_EQ(k.c.count, 3);
    EXPECT_EQ(k.c.state, XCOUNTER_COUNTING);
    EXPECT_TRUE(xBaseIsEnabled(&k.c.base));
    // From 3 a Decrement announces Count2, and the link passes it on.
    sentLog().clear();
    k.send(XEVENT_DECREMENT);
    EXPECT_EQ(k.c.count, 2);
    EXPECT_EQ(eventsTo(C), (std::vector<uint32_t>{XEVENT_DECREMENT, XEVENT_COUNT1 + 1}));
    // Going from 2 to 3 announces Count3, the link's trigger, and the log was cleared before, so
    // 77 is the only event OTHER has received.
    k.send(XEVENT_INCREMENT);
    EXPECT_EQ(eventsTo(OTHER), std::vector<uint32_t>{77});
}
