// Animation lists: the tables built from "ALST" assets.
#include "game/zAnimList.h"

#include "assetPackTest.h"
#include "core/anim/xAnim.h"
#include "platform/anim/iAnim.h"
#include "tools/lib/skbWriter.h"

#include <gtest/gtest.h>

using namespace assetpack;

namespace {

// The asset type rows handed to each load(): lists ("ALST") and animations ("ANIM"), followed by
// an empty PKRAssetType{} row.
const PKRAssetType sTypes[] = {typeRow("ALST"), typeRow("ANIM"), PKRAssetType{}};

// Builds a two-bone skeletal animation with keys at 0 and `length`, so its file's Duration comes
// out as `length` (idle's 2.0 below). If the writer fails, the failure is reported through EXPECT
// and whatever bytes were written are still returned.
std::vector<uint8_t> anim(float length) {
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_TRUE(skbWrite(skbDense(2, {0.0f, length}), &out, &error)) << error;
    return out;
}

// Writes ten 32-bit slots (40 bytes): the hash of names[i], or 0 where the name is null or the
// vector is shorter. As the tests read them, slot 0 becomes "idle" and slot i from 1 becomes
// "stop<i>".
std::vector<uint8_t> list(std::vector<const char*> names) {
    bytes b;
    for (size_t i = 0; i < 10; i++)
        b.u32(i < names.size() && names[i] != nullptr ? xStrHash(names[i]) : 0);
    return b.v;
}

// Counts the transitions leaving a state: the Default chain plus the List chain, each followed
// through Next.
int transitionsFrom(const xAnimState* s) {
    int n = 0;
    for (const xAnimTransitionList* l = s->Default; l != nullptr; l = l->Next)
        n++;
    for (const xAnimTransitionList* l = s->List; l != nullptr; l = l->Next)
        n++;
    return n;
}

class zAnimListTest : public fixture {
  protected:
    // xAnimInit runs after the base fixture's setup so the animation system is ready before any
    // test calls zAnimListInit.
    void SetUp() override {
        fixture::SetUp();
        xAnimInit();
    }
    void TearDown() override {
        // The lists are ended with zAnimListExit before the base fixture tears down, the reverse
        // of the setup order.
        zAnimListExit();
        fixture::TearDown();
    }
};

// Slots 0, 1 and 3 name loaded animations and slot 2 names no asset, so 3 of them are used.
TEST_F(zAnimListTest, IdleAndOneShotsThatReturnToIt) {
    load({asset("IDLE", "ANIM", anim(2.0f)), asset("JUMP", "ANIM", anim(0.5f)),
          asset("L", "ALST", list({"IDLE", "JUMP", "MISSING", "JUMP"}))},
         sTypes);
    zAnimListInit();
    xAnimTable* t = zAnimListGetTable(xStrHash("L"));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(zAnimListGetNumUsed(xStrHash("L")), 3) << "the missing one is not counted";

    xAnimState* idle = xAnimTableGetState(t, "idle");
    ASSERT_NE(idle, nullptr);
    EXPECT_EQ(idle->Flags, 0x10u);
    EXPECT_EQ(idle->Speed, 1.0f);
    EXPECT_EQ(idle->BeforeEnter, xAnimDefaultBeforeEnter);
    ASSERT_NE(idle->Data, nullptr);
    EXPECT_FLOAT_EQ(idle->Data->Duration, 2.0f);

    xAnimState* stop1 = xAnimTableGetState(t, "stop1");
    ASSERT_NE(stop1, nullptr);
    EXPECT_EQ(stop1->Flags, 0x20u);
    ASSERT_NE(stop1->Default, nullptr);
    // With an idle present, each one-shot's Default transition leads back to idle, and its
    // condition returns 1 even when every argument is null.
    EXPECT_EQ(stop1->Default->T->Dest, idle);
    EXPECT_EQ(stop1->Default->T->Flags, 0x10u);
    ASSERT_NE(stop1->Default->T->Conditional, nullptr);
    EXPECT_EQ(stop1->Default->T->Conditional(nullptr, nullptr, nullptr), 1u);
    xAnimState* loop1 = xAnimTableGetState(t, "loop1");
    ASSERT_NE(loop1, nullptr);
    EXPECT_EQ(loop1->Flags, 0x10u);
    EXPECT_FLOAT_EQ(loop1->Data->Duration, 0.5f);
    // Slot 2's name finds no asset, so it gets no state, while slot 3 still gets "stop3": later
    // slots keep their own numbers instead of moving down.
    EXPECT_EQ(xAnimTableGetState(t, "stop2"), nullptr);
    EXPECT_NE(xAnimTableGetState(t, "stop3"), nullptr);
}

// With slot 0 empty there is no idle, so the one-shots get Flags 0 and no transitions at all, yet
// each is still bound to its data.
TEST_F(zAnimListTest, WithoutIdleTheOneShotsStopWithoutTransitions) {
    load({asset("JUMP", "ANIM", anim(0.5f)), asset("L", "ALST", list({nullptr, "JUMP", "JUMP"}))},
         sTypes);
    zAnimListInit();
    xAnimTable* t = zAnimListGetTable(xStrHash("L"));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(zAnimListGetNumUsed(xStrHash("L")), 2);
    EXPECT_EQ(xAnimTableGetState(t, "idle"), nullptr);
    for (const char* name : {"stop1", "stop2"}) {
        xAnimState* s = xAnimTableGetState(t, name);
        ASSERT_NE(s, nullptr) << name;
        EXPECT_EQ(s->Flags, 0u) << name;
        EXPECT_EQ(transitionsFrom(s), 0) << name;
        EXPECT_NE(s->Data, nullptr) << name;
    }
}

// The files are bound through the table, which marks the slot they play on as skeletal or
// morph: the player reads those masks to know what each slot evaluates.
TEST_F(zAnimListTest, TheTableKnowsWhichSlotsPlaySkeletalOrMorphFiles) {
    // The test expects an asset that starts with these four characters, padded with zeros to 32
    // bytes, to be bound as a morph file (XANIM_FILE_MORPH).
    std::vector<uint8_t> morph(32, 0);
    morph[0] = 'Q', morph[1] = 'S', morph[2] = 'P', morph[3] = 'M';
    load({asset("IDLE", "ANIM", anim(2.0f)), asset("FACE", "ANIM", morph),
          asset("BODY", "ALST", list({"IDLE", "IDLE"})),
          asset("TALK", "ALST", list({nullptr, "FACE"}))},
         sTypes);
    zAnimListInit();
    xAnimTable* body = zAnimListGetTable(xStrHash("BODY"));
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->AnimIndex, 1u); // every state plays on slot 0
    EXPECT_EQ(body->MorphIndex, 0u);
    xAnimTable* talk = zAnimListGetTable(xStrHash("TALK"));
    ASSERT_NE(talk, nullptr);
    // Here the file in slot 1 is a morph, so the morph mask gets bit 0 set and the skeletal mask
    // stays 0, the mirror image of BODY.
    EXPECT_EQ(talk->MorphIndex, 1u);
    EXPECT_EQ(talk->AnimIndex, 0u);
    ASSERT_NE(xAnimTableGetState(talk, "loop1"), nullptr);
    EXPECT_TRUE(xAnimTableGetState(talk, "loop1")->Data->FileFlags & XANIM_FILE_MORPH);
}

TEST_F(zAnimListTest, AnIdNamingAnAssetOfAnotherTypeIsNoAnimation) {
    // Raw bytes that begin like skeletal data, with counts far past their 28 bytes: only an
    // animation asset is ever read as one.
    bytes fake;
    fake.u32(IANIM_SKB_MAGIC).u32(0).u16(2).u16(0xFFFF).u32(0x10000000).f32(1).f32(1).f32(1);
    // FAKE's type is "RAW ", not "ANIM", so although its header starts with the skeletal magic,
    // the list uses only JUMP (count 1).
    load({asset("JUMP", "ANIM", anim(0.5f)), asset("FAKE", "RAW ", fake.v),
          asset("L", "ALST", list({nullptr, "FAKE", "JUMP"}))},
         sTypes);
    zAnimListInit();
    ASSERT_NE(zAnimListGetTable(xStrHash("L")), nullptr);
    EXPECT_EQ(zAnimListGetNumUsed(xStrHash("L")), 1);
}

TEST_F(zAnimListTest, UnknownIdsAndShortListsHaveNoTable) {
    std::vector<uint8_t> shortList = list({"JUMP"});
    // The ten slots need 40 bytes, so cutting the list to 39 makes it too short to build a table
    // from.
    shortList.resize(39);
    load({asset("JUMP", "ANIM", anim(0.5f)), asset("SHORT", "ALST", shortList),
          asset("GOOD", "ALST", list({nullptr, "JUMP"}))},
         sTypes);
    zAnimListInit();
    // A hash that names an animation rather than a list gives neither a table nor a used count.
    EXPECT_EQ(zAnimListGetTable(xStrHash("JUMP")), nullptr) << "not a list";
    EXPECT_EQ(zAnimListGetNumUsed(xStrHash("JUMP")), 0);
    EXPECT_EQ(zAnimListGetTable(xStrHash("SHORT")), nullptr);
    EXPECT_NE(zAnimListGetTable(xStrHash("GOOD")), nullptr);
}

} // namespace
