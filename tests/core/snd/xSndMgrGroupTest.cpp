// Sound groups found in packs on a scratch disc, and groups made by code: the lookup and its
// refusals, entries, the records written in place, and what happens when packs go.
#include "core/snd/xSndMgr.h"

#include "core/math/xRand.h"
#include "core/pack/packTest.h"
#include "core/pack/xST.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "tools/lib/sndGroupWriter.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

using namespace packtest;

namespace {

const uint32_t SGRP = xFourCC('S', 'G', 'R', 'P');
const PKRAssetType sTypes[] = {PKRAssetType{SGRP, nullptr, nullptr, nullptr}, PKRAssetType{}};

uint32_t id(const char* name) {
    return xStrHash(name);
}

sndGroupDesc groupOf(const char* name, std::vector<uint32_t> sounds) {
    sndGroupDesc d;
    d.id = id(name);
    for (uint32_t s : sounds)
        d.entries.push_back({s, 1.0f, 0.0f, 0.0f});
    return d;
}

uint32_t be32At(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

class xSndMgrGroupTest : public ::testing::Test {
  protected:
    std::string dir;
    std::vector<uint32_t> scenes;

    void SetUp() override {
        dir = useDisc("sndgroup_" +
                      std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        xSTSetLocalizationCode("US");
        ASSERT_EQ(xSTStartup(sTypes), 1);
    }
    void TearDown() override {
        for (uint32_t s : scenes)
            xSTUnLoadSceneMany(s, 7);
        EXPECT_EQ(xSTShutdown(), 0);
        releaseDisc();
    }

    // Writes and loads a pack of one default layer of "SGRP" assets (name, record).
    void pack(const char* scene,
              const std::vector<std::pair<std::string, std::vector<uint8_t>>>& groups) {
        vjpPack p;
        vjpLayer l;
        for (const auto& [name, bytes] : groups) {
            l.assets.push_back(p.assets.size());
            p.assets.push_back(asset(name, SGRP, bytes));
        }
        p.layers.push_back(l);
        put(dir, std::string(scene) + ".VJP", build(p));
        scenes.push_back(xFourCC(scene[0], scene[1], scene[2], scene[3]));
        ASSERT_TRUE(loadScene(scenes.back()));
    }
};

} // namespace

// The null group answers for id 0, an id no pack has, and records that cannot be used; every
// group operation takes it and does nothing.
TEST_F(xSndMgrGroupTest, LookupsThatFindNoUsableRecordGiveTheNullGroup) {
    const std::vector<uint8_t> good = sndGroupWrite(groupOf("GOOD SG", {7, 8}));
    pack("SN01", {{"GOOD SG", good},
                  {"BAD MAGIC SG", sndGroupForge(good, SND_GROUP_FAULT_MAGIC)},
                  {"PAST SG", sndGroupForge(good, SND_GROUP_FAULT_ENTRIES_PAST)},
                  {"SHORT SG", sndGroupForge(good, SND_GROUP_FAULT_SHORT)}});

    EXPECT_NE(xSndMgrGetSoundGroup(id("GOOD SG")), nullptr);
    for (const char* name : {"BAD MAGIC SG", "PAST SG", "SHORT SG", "ABSENT SG"})
        EXPECT_EQ(xSndMgrGetSoundGroup(id(name)), nullptr) << name;
    EXPECT_EQ(xSndMgrGetSoundGroup(0), nullptr);

    EXPECT_EQ(xSndMgrGetSoundCount(nullptr), 0u);
    EXPECT_EQ(xSndMgrGetSoundId(nullptr, 0), 0u);
    EXPECT_EQ(xSndMgrGroupHeader(nullptr), nullptr);
    EXPECT_EQ(xSndMgrGroupEntry(nullptr, 0), nullptr);
    EXPECT_EQ(xSndMgr_ChooseEntry(nullptr), 0u);
    float lo, hi;
    EXPECT_FALSE(xSndMgr_EntryPitchBounds(nullptr, 0, &lo, &hi));
}

// A record with the wrong magic is refused, but the lookup has recorded its name.
TEST_F(xSndMgrGroupTest, ARefusedRecordStillHasItsNameRecorded) {
    pack("SN01", {{"BAD MAGIC SG", sndGroupForge(sndGroupWrite(groupOf("BAD MAGIC SG", {1})),
                                                 SND_GROUP_FAULT_MAGIC)}});
    void* data = xSTFindAsset(id("BAD MAGIC SG"), nullptr);
    ASSERT_NE(data, nullptr);

    EXPECT_EQ(xSndMgrGetSoundGroup(id("BAD MAGIC SG")), nullptr);

    const xSndGroup* g = xSndMgrGroupRecordOf(data);
    ASSERT_NE(g, nullptr);
    EXPECT_STREQ(g->name, "BAD MAGIC SG");
    // The asset's name word stays as the pack has it.
    EXPECT_EQ(be32At(static_cast<uint8_t*>(data) + SND_GROUP_NAME_AT), 0u);
}

// Entries by index; an index not below the count answers 0. A group found twice is the same
// handle, and the first pack in the table answers for an id two packs have.
TEST_F(xSndMgrGroupTest, EntriesAndTheFirstPackAnswer) {
    pack("SN01", {{"TWO SG", sndGroupWrite(groupOf("TWO SG", {0x11, 0x80000022}))}});
    pack("SN02", {{"TWO SG", sndGroupWrite(groupOf("TWO SG", {0x33}))}});

    iSndGroupHandle g = xSndMgrGetSoundGroup(id("TWO SG"));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(xSndMgrGetSoundGroup(id("TWO SG")), g);
    EXPECT_STREQ(g->name, "TWO SG");
    EXPECT_EQ(xSndMgrGetSoundCount(g), 2u);
    EXPECT_EQ(xSndMgrGetSoundId(g, 0), 0x11u);
    EXPECT_EQ(xSndMgrGetSoundId(g, 1), 0x80000022u);
    EXPECT_EQ(xSndMgrGetSoundId(g, 2), 0u);
    EXPECT_EQ(xSndMgrGroupEntry(g, 2), nullptr);
    EXPECT_EQ(g->record.data, xSTFindAsset(id("TWO SG"), nullptr));
}

// A group made by code: the defaults the music and game code start from.
TEST_F(xSndMgrGroupTest, ACodeMadeGroupStartsWithTheDefaults) {
    iSndGroupHandle g = xSndMgr_AllocGroup(3);
    ASSERT_NE(g, nullptr);
    const xSndGroupHeader* h = xSndMgrGroupHeader(g);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(xSndMgrGetSoundCount(g), 3u);
    EXPECT_EQ(h->maxVoices, 10);
    EXPECT_EQ(h->priority, 128);
    EXPECT_EQ(h->category, 0);
    EXPECT_EQ(h->flags, 0);
    EXPECT_EQ(h->magic, 'B');
    EXPECT_EQ(float(h->innerRadius), 25.0f);
    EXPECT_EQ(float(h->outerRadius), 100.0f);
    EXPECT_EQ(uint32_t(h->choiceState), 0u);
    EXPECT_EQ(h->choiceCounter, 0);
    EXPECT_STREQ(g->name, "");
    for (uint32_t i = 0; i < 3; i++) {
        const xSndGroupEntry* e = xSndMgrGroupEntry(g, i);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(uint32_t(e->soundId), 0u);
        EXPECT_EQ(float(e->volume), 1.0f);
        EXPECT_EQ(float(e->pitchLower), 0.0f);
        EXPECT_EQ(float(e->pitchUpper), 0.0f);
    }
    EXPECT_EQ(xSndMgrGroupEntry(g, 3), nullptr);
}

// The choice state and counter and the rewritten pitch bounds go back into the pack's record,
// big-endian, where the next play finds them.
TEST_F(xSndMgrGroupTest, ChoiceAndPitchAreWrittenIntoTheRecord) {
    sndGroupDesc inOrder = groupOf("ORDER SG", {1, 2, 3});
    inOrder.choiceRule = XRAND_CHOICE_IN_ORDER;
    sndGroupDesc round = groupOf("ROUND SG", {1, 2, 3});
    round.choiceRule = XRAND_CHOICE_ROUND;
    round.entries[0].pitchLower = 100.0f;
    round.entries[0].pitchUpper = 3.0f;
    round.entries[1].pitchLower = -2.0f;
    round.entries[1].pitchUpper = 2.0f;
    pack("SN01", {{"ORDER SG", sndGroupWrite(inOrder)}, {"ROUND SG", sndGroupWrite(round)}});

    iSndGroupHandle order = xSndMgrGetSoundGroup(id("ORDER SG"));
    ASSERT_NE(order, nullptr);
    const uint8_t* bytes = order->record.data;
    // In order: the counter in the record names the next index.
    const uint32_t chosen[] = {0, 1, 2, 0};
    const uint8_t counter[] = {1, 2, 0, 1};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(xSndMgr_ChooseEntry(order), chosen[i]) << i;
        EXPECT_EQ(bytes[SND_GROUP_COUNTER_AT], counter[i]) << i;
    }

    iSndGroupHandle g = xSndMgrGetSoundGroup(id("ROUND SG"));
    ASSERT_NE(g, nullptr);
    const uint8_t* r = g->record.data;
    const uint32_t first = xSndMgr_ChooseEntry(g);
    ASSERT_LT(first, 3u);
    EXPECT_EQ(be32At(r + SND_GROUP_STATE_AT), 1u << first) << "one bit per index chosen";
    EXPECT_EQ(r[SND_GROUP_COUNTER_AT], 1);

    float lo = -9, hi = -9;
    ASSERT_TRUE(xSndMgr_EntryPitchBounds(g, 0, &lo, &hi));
    EXPECT_EQ(lo, 0.0f);
    EXPECT_EQ(hi, 0.0f);
    const uint8_t* e0 = r + SND_GROUP_ENTRIES_AT;
    EXPECT_EQ(be32At(e0 + 8), 0u);
    EXPECT_EQ(be32At(e0 + 12), 0u);
    ASSERT_TRUE(xSndMgr_EntryPitchBounds(g, 1, &lo, &hi));
    EXPECT_EQ(lo, -2.0f);
    EXPECT_EQ(hi, 2.0f);
    EXPECT_EQ(be32At(e0 + 16 + 8), std::bit_cast<uint32_t>(-2.0f));
    EXPECT_FALSE(xSndMgr_EntryPitchBounds(g, 3, &lo, &hi));
}

// Once its pack is gone, a group's record is dropped at the next scene start: a handle kept
// from before reads as the null group. Groups of packs still open keep their records.
TEST_F(xSndMgrGroupTest, SceneStartDropsTheGroupsOfPacksThatWent) {
    pack("SN01", {{"KEPT SG", sndGroupWrite(groupOf("KEPT SG", {1}))}});
    pack("SN02", {{"GONE SG", sndGroupWrite(groupOf("GONE SG", {2, 3}))}});
    iSndGroupHandle kept = xSndMgrGetSoundGroup(id("KEPT SG"));
    iSndGroupHandle gone = xSndMgrGetSoundGroup(id("GONE SG"));
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(gone, nullptr);

    xSTUnLoadSceneMany(scenes.back(), 7);
    scenes.pop_back();
    xSndMgrSceneInit();

    EXPECT_EQ(xSndMgrGetSoundCount(gone), 0u);
    EXPECT_EQ(xSndMgrGetSoundId(gone, 0), 0u);
    EXPECT_EQ(xSndMgrGetSoundGroup(id("GONE SG")), nullptr);
    EXPECT_EQ(xSndMgrGetSoundGroup(id("KEPT SG")), kept);
    EXPECT_EQ(xSndMgrGetSoundId(kept, 0), 1u);
    EXPECT_STREQ(kept->name, "KEPT SG");
}
