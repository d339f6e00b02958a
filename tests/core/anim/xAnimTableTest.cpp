/*
 * Tests how animation tables are built: state lists and name lookup, fade and blend rates, effect
 * ordering, the name-pattern matcher, and how xAnimTableNewTransition spreads source lists and
 * destination patterns into per-state transition lists. It also covers attaching animation files
 * and file sets. Each test works on a fresh table with user flags 7, created under a memory base
 * that TearDown pops. The `state` and `tran` helpers fill the remaining parameters with neutral
 * values. listOf and namesOf flatten the linked lists into vectors so tests can compare whole
 * orders.
 */
#include "core/anim/xAnim.h"
#include "core/mem/xMemMgr.h"
#include "host/os/hostOS.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

class xAnimTableTest : public ::testing::Test {
  protected:
    void SetUp() override {
        OSInit();
        xMemInit();
        xMemPushBase();
        table = xAnimTableNew("TBL", 7);
    }
    void TearDown() override { xMemPopBase(-1); }

    xAnimState* state(const char* name, uint32_t flags = XANIM_STATE_LOOP) {
        return xAnimTableNewState(table, name, flags, 0, 1.0f, nullptr, nullptr, 0.0f, nullptr,
                                  nullptr, nullptr, nullptr, nullptr);
    }
    xAnimTransition* tran(const char* sources, const char* dest, uint32_t flags = 0,
                          uint16_t priority = 0, xAnimTransitionConditional cond = nullptr,
                          uint32_t userFlags = 0) {
        return xAnimTableNewTransition(table, sources, dest, cond, nullptr, flags, userFlags, 0.0f,
                                       0.0f, priority, 0, 0.0f, nullptr);
    }

    xAnimTable* table = nullptr;
};

// A separate function from `other`, so tests can tell conditionals apart by address.
uint32_t yes(xAnimTransition*, xAnimSingle*, void*) {
    return 1;
}
uint32_t other(xAnimTransition*, xAnimSingle*, void*) {
    return 2;
}

std::vector<xAnimTransition*> listOf(const xAnimTransitionList* l) {
    std::vector<xAnimTransition*> out;
    for (; l != nullptr; l = l->Next)
        out.push_back(l->T);
    return out;
}

std::vector<std::string> namesOf(const xAnimTable* t) {
    std::vector<std::string> out;
    for (const xAnimState* s = t->StateList; s != nullptr; s = s->Next)
        out.push_back(s->Name);
    return out;
}

// The whole pattern is passed with `used` starting at −1. A match only counts if the characters
// consumed equal the full name, so a matching prefix alone is false.
bool fullMatch(const char* name, const char* pattern) {
    int used = -1;
    char caps[XANIM_NAME_BUFFER];
    return _xCheckAnimNameInner(name, pattern, int(std::strlen(pattern)), caps, &used, nullptr) !=
               0 &&
           used == int(std::strlen(name));
}

} // namespace

// The first state stays at the head, and each later one is inserted right after it, so creating
// First, Second, Third, Fourth gives First, Fourth, Third, Second.
TEST_F(xAnimTableTest, TheFirstStateStaysAtTheHeadAndLaterOnesFollowIt) {
    state("First");
    state("Second");
    state("Third");
    state("Fourth");
    EXPECT_EQ(namesOf(table), (std::vector<std::string>{"First", "Fourth", "Third", "Second"}));
    EXPECT_EQ(table->UserFlags, 7u);
    // Names hash without regard to case.
    EXPECT_STREQ(xAnimTableGetState(table, "third")->Name, "Third");
    EXPECT_EQ(xAnimTableGetState(table, "Fifth"), nullptr);
}

// The test expects a bone fade table to set the rate in place of the 9.0 passed in: 1 for `two`, 0
// for `none`. Without a table, the given 2.5 is kept.
TEST_F(xAnimTableTest, FadeTablesGiveTheRateOfTheirSlowestBone) {
    uint16_t two[] = {0, 1024, 512, 2048, 0xFFFF, 0};
    uint16_t none[] = {0xFFFF, 300};
    xAnimState* a = xAnimTableNewState(table, "A", 0, 0, 1.0f, nullptr, nullptr, 9.0f, two, nullptr,
                                       nullptr, nullptr, nullptr);
    xAnimState* b = xAnimTableNewState(table, "B", 0, 0, 1.0f, nullptr, nullptr, 9.0f, none,
                                       nullptr, nullptr, nullptr, nullptr);
    xAnimState* c = xAnimTableNewState(table, "C", 0, 0, 1.0f, nullptr, nullptr, 2.5f, nullptr,
                                       nullptr, nullptr, nullptr, nullptr);
    EXPECT_FLOAT_EQ(a->FadeRecip, 1.0f);
    EXPECT_EQ(b->FadeRecip, 0.0f);
    EXPECT_FLOAT_EQ(c->FadeRecip, 2.5f);

    // A blend time of 0.25 s without a table gives BlendRecip 1 / 0.25 = 4, and passing `two`
    // gives 1 instead.
    xAnimTransition* t = xAnimTableNewTransition(table, "A", "C", nullptr, nullptr, 0, 0, 0, 0, 0,
                                                 0, 0.25f, nullptr);
    EXPECT_FLOAT_EQ(t->BlendRecip, 4.0f);
    xAnimTransition* f =
        xAnimTableNewTransition(table, "A", "C", nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0.25f, two);
    EXPECT_FLOAT_EQ(f->BlendRecip, 1.0f);
}

// Start times 0.5, 0.2 and 0.5 give early first. Of the two at 0.5, the newer `second` comes
// before `first`.
TEST_F(xAnimTableTest, EffectsAreKeptByStartTimeNewestFirstAmongEquals) {
    xAnimState* s = state("A");
    xAnimEffect* first = xAnimStateNewEffect(s, 1, 0, 0.5f, 0.6f, nullptr, 8);
    xAnimEffect* early = xAnimStateNewEffect(s, 1, 0, 0.2f, 0.6f, nullptr, 0);
    xAnimEffect* second = xAnimStateNewEffect(s, 1, 0, 0.5f, 0.6f, nullptr, 0);
    std::vector<xAnimEffect*> order;
    for (xAnimEffect* e = s->Effects; e != nullptr; e = e->Next)
        order.push_back(e);
    EXPECT_EQ(order, (std::vector<xAnimEffect*>{early, second, first}));
}

struct patternCase {
    const char* pattern;
    const char* name;
    bool matches;
};

// The cases show the following. '#' needs at least one digit. '*' takes zero or more characters
// and '+' at least one. '?' takes one character. '(a|b)' chooses between alternatives. '<x;y>'
// matches x except what y matches. '{...}' captures without changing the match.
TEST_F(xAnimTableTest, NamePatterns) {
    const patternCase cases[] = {
        {"Idle#", "Idle01", true},
        {"Idle#", "Idle7", true},
        {"Idle#", "Idle", false},
        {"Idle#", "IdleX", false},
        {"<Idle*;Idle02>", "Idle01", true},
        {"<Idle*;Idle02>", "IdleLong", true},
        {"<Idle*;Idle02>", "Idle02", false},
        {"Hit*", "Hit", true},
        {"Hit*", "HitLeft", true},
        {"Hit*", "Hi", false},
        {"Hit+", "Hit", false},
        {"?at", "Cat", true},
        {"(Walk|Run)#", "Run3", true},
        {"(Walk|Run)#", "Jog3", false},
        {"*#", "Jump12", true},
        {"Walk{#}", "Walk02", true},
    };
    for (const patternCase& c : cases)
        EXPECT_EQ(fullMatch(c.name, c.pattern), c.matches) << c.pattern << " / " << c.name;
}

// "Walk02Left" is consumed in full, all 10 characters. The captures are stored back to back with
// terminators: "02\0" at 0 and "Left\0" at 3, 8 bytes in all.
TEST_F(xAnimTableTest, CapturesAreWrittenAsTerminatedTexts) {
    char caps[XANIM_NAME_BUFFER];
    int used = 0;
    int bytes = 0;
    ASSERT_TRUE(_xCheckAnimNameInner("Walk02Left", "Walk{#}{*}", 10, caps, &used, &bytes));
    EXPECT_EQ(used, 10);
    EXPECT_EQ(bytes, 8);
    EXPECT_STREQ(caps, "02");
    EXPECT_STREQ(caps + 3, "Left");
}

// '@' puts the source's capture after "Run". Walk02 gives Run02, which exists. Walk03 gives Run03,
// which does not, and the transition is kept with no destination.
TEST_F(xAnimTableTest, DestinationPatternsLinkEachSourceToItsOwnDestination) {
    xAnimState* walk2 = state("Walk02");
    xAnimState* walk3 = state("Walk03");
    xAnimState* run2 = state("Run02");
    xAnimTransition* t = tran("Walk{#}", "Run@");
    ASSERT_EQ(listOf(walk2->List).size(), 1u);
    ASSERT_EQ(listOf(walk3->List).size(), 1u);
    EXPECT_EQ(walk2->List->T->Dest, run2);
    // '@' keeps the transition even where the built name names no state.
    EXPECT_EQ(walk3->List->T->Dest, nullptr);
    // One of the two is the transition itself, the other a copy outside the table's list.
    EXPECT_TRUE(walk2->List->T == t || walk3->List->T == t);
    EXPECT_NE(walk2->List->T, walk3->List->T);
    EXPECT_EQ(table->TransitionList, t);
    EXPECT_EQ(t->Next, nullptr);

    // '~' drops a source whose destination does not exist.
    xAnimTransition* u = tran("Walk{#}", "Run~", 0, 3);
    EXPECT_EQ(listOf(walk3->List).size(), 1u);
    ASSERT_EQ(listOf(walk2->List).size(), 2u);
    EXPECT_EQ(walk2->List->T, u);
    EXPECT_EQ(u->Dest, run2);
}

// The 150-digit capture cannot fit the capture buffer, so the long state gets no transition while
// Walk02 still does.
TEST_F(xAnimTableTest, OverlongCapturesAndDestinationsAreRefused) {
    std::string longName = "Walk" + std::string(150, '7');
    xAnimState* longState = state(longName.c_str());
    xAnimState* walk2 = state("Walk02");
    state("Run02");
    tran("Walk{#}", "Run@");
    EXPECT_EQ(longState->List, nullptr); // the capture does not fit its buffer
    EXPECT_NE(walk2->List, nullptr);

    // A built name of 127 characters and its end fill the 128-byte buffer; one more is
    // refused.
    xAnimState* walk3 = state("Walk03");
    // 127 R's plus the captured "3" make 128 characters, which leaves no room for the end. 126 R's
    // make 127 and fit.
    tran("Walk0{3}", (std::string(127, 'R') + "@").c_str());
    EXPECT_EQ(walk3->List, nullptr);
    tran("Walk0{3}", (std::string(126, 'R') + "@").c_str());
    EXPECT_EQ(listOf(walk3->List).size(), 1u);
}

// Forty states S10 to S49 all match "S{#}", but only XANIM_MAX_PATTERN_SOURCES of them get a
// transition.
TEST_F(xAnimTableTest, APatternDestinationTakesAtMost32Sources) {
    std::vector<std::string> names;
    for (int i = 0; i < 40; i++)
        names.push_back("S" + std::to_string(10 + i));
    for (const std::string& n : names)
        state(n.c_str());
    tran("S{#}", "T@");
    int linked = 0;
    for (xAnimState* s = table->StateList; s != nullptr; s = s->Next)
        linked += s->List != nullptr;
    EXPECT_EQ(linked, int(XANIM_MAX_PATTERN_SOURCES));
}

TEST_F(xAnimTableTest, SourceListsSplitAtBlanksCommasAndTabs) {
    xAnimState* a = state("A");
    xAnimState* b = state("B");
    xAnimState* c = state("C");
    state("D");
    tran("A,B\tC", "D");
    EXPECT_NE(a->List, nullptr);
    EXPECT_NE(b->List, nullptr);
    EXPECT_NE(c->List, nullptr);
    xAnimState* e = state("E");
    xAnimState* f = state("F");
    // The double blank does not make an empty name, and the unknown "Nobody" is skipped, so E and
    // F each get one node.
    tran("E  F Nobody", "D");
    EXPECT_EQ(listOf(e->List).size(), 1u);
    EXPECT_EQ(listOf(f->List).size(), 1u);
}

// A transition from a state back to itself is only linked as the default when the state has
// XANIM_STATE_AUTO_SELF.
TEST_F(xAnimTableTest, AStateIsItsOwnSourceOnlyInMode0x40) {
    xAnimState* a = state("A", XANIM_STATE_AUTO);
    xAnimState* b = state("B", XANIM_STATE_AUTO_SELF);
    tran("A", "A", XANIM_TRAN_AUTO);
    tran("B", "B", XANIM_TRAN_AUTO);
    EXPECT_EQ(a->Default, nullptr);
    EXPECT_NE(b->Default, nullptr);
}

TEST_F(xAnimTableTest, ListsKeepDescendingPriorityWithConditionalsFirstAmongEquals) {
    xAnimState* a = state("A");
    state("B");
    xAnimTransition* t1 = tran("A", "B", 0, 5, yes);
    xAnimTransition* t2 = tran("A", "B", 0, 10, yes);
    xAnimTransition* t3 = tran("A", "B", 0, 5, nullptr);
    xAnimTransition* t4 = tran("A", "B", 0, 5, yes);
    xAnimTransition* t5 = tran("A", "B", 0, 1, yes);
    // t1 (5, cond) is first. t2 (10) goes in front of it. t3 (5, no cond) goes after the
    // conditional t1. t4 (5, cond) goes ahead of t1. t5 (1) goes last.
    EXPECT_EQ(listOf(a->List), (std::vector<xAnimTransition*>{t2, t4, t1, t3, t5}));

    // The head keeps its place at equal priority unless the newcomer has a conditional and
    // the head has none.
    xAnimState* c = state("C");
    xAnimTransition* h = tran("C", "B", 0, 5, yes);
    xAnimTransition* n = tran("C", "B", 0, 5, yes);
    EXPECT_EQ(listOf(c->List), (std::vector<xAnimTransition*>{h, n}));
    xAnimState* d = state("D");
    xAnimTransition* bare = tran("D", "B", 0, 5, nullptr);
    xAnimTransition* cond = tran("D", "B", 0, 5, yes);
    EXPECT_EQ(listOf(d->List), (std::vector<xAnimTransition*>{cond, bare}));
}

// Adding t again, even through a source list that names A twice, must not add a second node; the
// same holds for the default list.
TEST_F(xAnimTableTest, TheSameTransitionAddedTwiceLeavesOneNode) {
    xAnimState* a = state("A");
    state("B");
    xAnimTransition* t = tran("A", "B", 0, 1, yes);
    xAnimTableAddTransition(table, t, "A");
    xAnimTableAddTransition(table, t, "A,A");
    EXPECT_EQ(listOf(a->List).size(), 1u);
    xAnimTransition* au = tran("A", "B", XANIM_TRAN_AUTO);
    xAnimTableAddTransition(table, au, "A");
    EXPECT_EQ(listOf(a->Default).size(), 1u);
}

// Automatic transitions with the same conditional and user flags 9 share a single node. The
// lower-priority `low` loses to `mid`, and the equal-priority `later` replaces it.
TEST_F(xAnimTableTest, AutomaticTransitionsWithTheSameTestCompete) {
    xAnimState* a = state("A", XANIM_STATE_AUTO);
    state("B");
    xAnimTransition* mid = tran("A", "B", XANIM_TRAN_AUTO, 5, yes, 9);
    xAnimTransition* low = tran("A", "B", XANIM_TRAN_AUTO, 3, yes, 9);
    EXPECT_EQ(listOf(a->Default), (std::vector<xAnimTransition*>{mid}));
    (void)low;
    xAnimTransition* later = tran("A", "B", XANIM_TRAN_AUTO, 5, yes, 9);
    EXPECT_EQ(listOf(a->Default), (std::vector<xAnimTransition*>{later}));
    // Other user flags or another conditional: no competition.
    xAnimTransition* flagged = tran("A", "B", XANIM_TRAN_AUTO, 7, yes, 1);
    xAnimTransition* otherTest = tran("A", "B", XANIM_TRAN_AUTO, 1, other, 9);
    EXPECT_EQ(listOf(a->Default), (std::vector<xAnimTransition*>{flagged, later, otherTest}));
    // A higher priority takes the node and moves it to its place.
    xAnimTransition* high = tran("A", "B", XANIM_TRAN_AUTO, 8, yes, 9);
    EXPECT_EQ(listOf(a->Default), (std::vector<xAnimTransition*>{high, flagged, otherTest}));
}

// Going by the results, a file added to a state on slot 0 sets bit 0 (AnimIndex 1), and a morph
// file on B's slot 2 sets bit 2 (MorphIndex 4). The unknown name in the list is skipped.
TEST_F(xAnimTableTest, FilesGoToTheNamedStatesAndMarkTheirSlots) {
    xAnimState* a = state("A");
    xAnimState* b = state("B", XANIM_STATE_LOOP | 2);
    xAnimFile skeletal = {};
    xAnimFile morph = {};
    morph.FileFlags = XANIM_FILE_MORPH;
    xAnimTableAddFile(table, &skeletal, "A Nobody");
    EXPECT_EQ(a->Data, &skeletal);
    EXPECT_EQ(table->AnimIndex, 1u);
    xAnimTableAddFile(table, &morph, "B");
    EXPECT_EQ(b->Data, &morph);
    EXPECT_EQ(table->MorphIndex, 4u);
}

TEST_F(xAnimTableTest, AFileSetFullToItsCapacityRefusesMore) {
    xAnimState* a = state("A");
    xAnimFile f[3] = {};
    // An ID no state has returns null.
    EXPECT_EQ(xAnimTableAddFileID(table, &f[0], 12345, 0, 0), nullptr);
    // A capacity of 2 accepts IDs 11 and 12 and turns away 13. The last accepted file becomes
    // Data, and the state is returned even for the refused file.
    EXPECT_EQ(xAnimTableAddFileID(table, &f[0], a->ID, 11, 2), a);
    EXPECT_EQ(xAnimTableAddFileID(table, &f[1], a->ID, 12, 2), a);
    EXPECT_EQ(xAnimTableAddFileID(table, &f[2], a->ID, 13, 2), a);
    ASSERT_NE(a->MultiFile, nullptr);
    EXPECT_EQ(a->MultiFile->Count, 2u);
    EXPECT_EQ(a->MultiFile->Entries[0].ID, 11u);
    EXPECT_EQ(a->MultiFile->Entries[1].File, &f[1]);
    EXPECT_EQ(a->Data, &f[1]);

    // The ready-made before-enter callback picks one of the set.
    a->Data = nullptr;
    xAnimDefaultBeforeEnter(nullptr, a, nullptr);
    EXPECT_TRUE(a->Data == &f[0] || a->Data == &f[1]);
}

// A set's capacity comes from the animation table's record: one whose bytes pass 32 bits is
// refused, not made small with that capacity.
TEST_F(xAnimTableTest, AFileSetPastThirtyTwoBitsOfBytesIsRefused) {
    // Each count is expected to leave the state without a set, while the call still returns the
    // state.
    const struct {
        const char* name;
        uint32_t count;
    } cases[] = {{"A", 0x10000000u}, {"B", 0x0FFFFFFFu}, {"C", 0xFFFFFFFFu}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        xAnimState* a = state(c.name);
        xAnimFile f = {};
        EXPECT_EQ(xAnimTableAddFileID(table, &f, a->ID, 11, c.count), a);
        EXPECT_EQ(a->MultiFile, nullptr);
    }
}

TEST_F(xAnimTableTest, GrowAllocationKeepsRecordsUsable) {
    // Records are made with grow allocation on. The flag is reset before any assertion so a
    // failure cannot leave the global set for later tests.
    gxAnimUseGrowAlloc = 1;
    xAnimState* a = state("A");
    xAnimState* b = state("B");
    xAnimTransition* t = tran("A", "B", 0, 1, yes);
    gxAnimUseGrowAlloc = 0;
    // The transition list, the transition and its destination must still link correctly.
    ASSERT_NE(a->List, nullptr);
    EXPECT_EQ(a->List->T, t);
    EXPECT_EQ(t->Dest, b);
}
