/*
 * Checks conditionals, which compare a named game variable with a stored constant and answer with
 * a true, false or count event that their links pass on. Helpers build a conditional asset in
 * memory with one link per possible answer to the scene's first object. Other helpers build
 * counters and register them in the scene's hash table. Before each test the fixture resets the
 * game and loads the variable table. Tests cover operators, count events, disabling and reset,
 * unknown variables, objects of the wrong kind, too-short assets and timer variables.
 */
#include "game/zConditional.h"

#include "core/base/xBaseKind.h"
#include "core/event/xEvent.h"
#include "core/logic/xCounter.h"
#include "core/logic/xTimer.h"
#include "core/str/xString.h"
#include "game/event/zEvent.h"
#include "game/zVar.h"
#include "zGameTestUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace zgametest;

namespace {

constexpr uint32_t COND_ID = 0xC0D;
constexpr uint32_t LISTENER = 1; // the test scene's first object

// A conditional asset with links that forward each answer to the listener, unchanged.
struct conditional {
    // The asset and its links sit in one block, links right after the record, as init reads them.
    // The 23 links cover true, false, count 0, and the twenty events 402 to 421.
    struct {
        zCondAsset a;
        xLinkAsset links[23];
    } rec{};
    _zConditional c{};

    conditional(const char* var, uint32_t op, uint32_t constant, uint32_t object = 0) {
        rec.a.base.id = COND_ID;
        rec.a.base.baseType = BT_CONDITIONAL;
        rec.a.base.baseFlags = XBASE_ENABLED;
        rec.a.constNum = constant;
        rec.a.expr1 = xStrHash(var);
        rec.a.op = op;
        rec.a.value_asset = object;
        std::vector<uint32_t> answers = {XEVENT_TRUE, XEVENT_FALSE, XEVENT_COUNT0};
        // Events 402 to 421 are the answers for counts 1 to 20, as the count test below shows.
        for (uint32_t e = 402; e <= 421; e++)
            answers.push_back(e);
        for (size_t i = 0; i < answers.size(); i++) {
            // Source and destination events are equal, so the listener logs each answer exactly as
            // sent; every answer fits in 16 bits.
            rec.links[i].srcEvent = static_cast<uint16_t>(answers[i]);
            rec.links[i].dstEvent = static_cast<uint16_t>(answers[i]);
            rec.links[i].dstAssetID = LISTENER;
        }
        rec.a.base.linkCount = static_cast<uint8_t>(answers.size());
        c.base.kind = &zConditionalKind;
        zConditionalInit(&c, xAssetView(&rec, sizeof rec));
        // Registered under COND_ID so that events and lookups by id reach this object.
        zSceneObjHashtableAdd(COND_ID, &c.base);
    }
    void send(uint32_t event) { zEntEvent(&c.base, event); }
};

struct counter {
    xCounterAsset a{};
    _xCounter c{};
    counter(uint32_t id, int16_t count) {
        a.base.id = id;
        a.base.baseType = BT_COUNTER;
        a.base.baseFlags = XBASE_ENABLED;
        a.count = count;
        c.base.kind = &xCounterKind;
        xCounterInit(&c.base, xAssetView(&a, sizeof a));
        zSceneObjHashtableAdd(id, &c.base);
    }
};

struct zConditionalTest : ::testing::Test {
    void SetUp() override {
        resetGame();
        zVarInit(zVarEntryTable);
    }
    void TearDown() override { resetGame(); }
};

} // namespace

TEST_F(zConditionalTest, OperatorsCompareUnsigned) {
    testScene s({11});
    counter minusOne(0x100, -1);
    struct {
        uint32_t op, constant;
        bool holds;
    } cases[] = {
        {0, 0xFFFFFFFFu, true}, {1, 5, true}, {2, 5, false}, {3, 0xFFFFFFFFu, true},
        {4, 5, false},          {5, 5, true}, {6, 5, false}, {0xFFFFFFFFu, 5, false},
    };
    // The counter's -1 reads as 0xFFFFFFFF, so operator 0 holds against that constant. An operator
    // outside the known range answers false.
    for (const auto& k : cases) {
        conditional c("Counter Value", k.op, k.constant, 0x100);
        EXPECT_EQ(zConditional_Evaluate(&c.c), k.holds ? 1 : 0) << k.op;
    }
}

TEST_F(zConditionalTest, LessThanZeroNeverHolds) {
    testScene s({11});
    // With operator 2 and constant 0, the answer is false for 0, 3 and -1 alike, because the
    // comparison is unsigned.
    for (int16_t v : {int16_t(0), int16_t(3), int16_t(-1)}) {
        counter n(0x100, v);
        conditional c("Counter Value", 2, 0, 0x100);
        EXPECT_EQ(zConditional_Evaluate(&c.c), 0) << v;
        // Rebuilding the hash table drops this round's counter and conditional, and object 1 is
        // added back so the next round still has its listener.
        zSceneObjHashtableInit(s.slots.data(), static_cast<int32_t>(s.slots.size()));
        zSceneObjHashtableAdd(1, s.list[0]);
    }
}

TEST_F(zConditionalTest, EvaluateAnswersItselfAndTheLinksCarryIt) {
    testScene s({11}, 0x4A4B3033); // JK03
    conditional room("Room", 0, 1003);
    // Event 60 evaluates the conditional and sends its answer; in this scene Room equals 1003 and
    // not 1004.
    room.send(60);
    EXPECT_EQ(eventsOf(LISTENER), std::vector<uint32_t>{XEVENT_TRUE});
    eventLog().clear();
    conditional other("Room", 0, 1004);
    other.send(60);
    EXPECT_EQ(eventsOf(LISTENER), std::vector<uint32_t>{XEVENT_FALSE});
}

TEST_F(zConditionalTest, EvaluateCounterValueSendsTheCountEvent) {
    testScene s({11});
    struct {
        int16_t count;
        std::vector<uint32_t> sent;
    } cases[] = {
        {0, {XEVENT_COUNT0}}, {1, {402}}, {20, {421}}, {21, {}}, {-1, {}},
    };
    for (const auto& k : cases) {
        // Each case gets its own id from the low byte of the count; for example, -1 gives 0x2FF.
        counter n(0x200 + static_cast<uint32_t>(k.count & 0xFF), k.count);
        conditional c("Counter Value", 0, 0, n.a.base.id);
        eventLog().clear();
        // Event 671 sends the count event: 0 gives COUNT0 and 1 to 20 give 402 to 421. A count
        // above 20 or below 0 sends nothing.
        c.send(671);
        EXPECT_EQ(eventsOf(LISTENER), k.sent) << k.count;
        zSceneObjHashtableInit(s.slots.data(), static_cast<int32_t>(s.slots.size()));
        zSceneObjHashtableAdd(1, s.list[0]);
    }
}

TEST_F(zConditionalTest, ADisabledConditionalDoesNothing) {
    testScene s({11});
    conditional c("Room", 5, 0);
    xBaseDisable(&c.c.base);
    c.send(60);
    c.send(671);
    EXPECT_TRUE(eventLog().empty());
    // Reset brings back the asset's enabled bit.
    zEntEvent(nullptr, 0, &c.c.base, XEVENT_RESET, nullptr, xParamWidget::none(), 0,
              FORCE_EVENT_ALWAYS);
    c.send(60);
    EXPECT_EQ(eventsOf(LISTENER), std::vector<uint32_t>{XEVENT_TRUE});
}

TEST_F(zConditionalTest, AnUnknownVariableAnswersFalseAndCountsNothing) {
    testScene s({11});
    conditional c("No Such Variable", 0, 0);
    // The name's hash matches no entry in the variable table, so no variable is kept.
    EXPECT_EQ(c.c.var, nullptr);
    c.send(60);
    c.send(671);
    EXPECT_EQ(eventsOf(LISTENER), std::vector<uint32_t>{XEVENT_FALSE});
}

TEST_F(zConditionalTest, AnObjectVariableReadsZeroForNoneOrAnotherKind) {
    testScene s({11});
    // Object 1 is a plain object, not a counter or a timer; 0x777 names none.
    for (uint32_t object : {0u, 1u, 0x777u}) {
        for (const char* var : {"Counter Value", "Timer Seconds Left", "Timer Milliseconds Left",
                                "Is Reference NULL?", "Is Visible (0=No, 1=Yes)"}) {
            conditional c(var, 0, 0, object);
            // Each of these variables reads 0 for no object, a plain object or an unknown id, so
            // operator 0 against 0 holds.
            EXPECT_EQ(zConditional_Evaluate(&c.c), 1) << var << " " << object;
        }
    }
    conditional enabled("Is Enabled (0=No, 1=Yes)", 0, 1, 1);
    EXPECT_EQ(zConditional_Evaluate(&enabled.c), 1);
}

TEST_F(zConditionalTest, ATooShortAssetKeepsNoVariableAndNoLinks) {
    uint8_t bytes[20] = {};
    bytes[4] = BT_CONDITIONAL;
    bytes[5] = 3;
    _zConditional c{};
    zConditionalInit(&c, xAssetView(bytes, sizeof bytes));
    // Twenty bytes is shorter than the asset, so init keeps no asset pointer and no links, and
    // evaluation answers false.
    EXPECT_EQ(c.asset, nullptr);
    EXPECT_EQ(c.base.linkCount, 0);
    EXPECT_EQ(zConditional_Evaluate(&c), 0);
}

TEST_F(zConditionalTest, TimerVariablesReadTheRunningTimer) {
    testScene s({11});
    xTimerAsset ta{};
    ta.base.id = 0x300;
    ta.base.baseType = BT_TIMER;
    ta.base.baseFlags = XBASE_ENABLED;
    xTimer t{};
    t.base.kind = &xTimerKind;
    xTimerInit(&t.base, xAssetView(&ta, sizeof ta));
    zSceneObjHashtableAdd(0x300, &t.base);
    t.state = XTIMER_RUNNING;
    // While running, 2.75 s left reads as 2 whole seconds and 2750 milliseconds, so both
    // comparisons hold. Once stopped, the seconds no longer equal 2.
    t.secondsLeft = 2.75f;
    conditional secs("Timer Seconds Left", 0, 2, 0x300);
    conditional ms("Timer Milliseconds Left", 0, 2750, 0x300);
    EXPECT_EQ(zConditional_Evaluate(&secs.c), 1);
    EXPECT_EQ(zConditional_Evaluate(&ms.c), 1);
    t.state = XTIMER_STOPPED;
    EXPECT_EQ(zConditional_Evaluate(&secs.c), 0);
}
