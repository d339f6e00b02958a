// The demo scene's sounds after a real scene load: its sound-info asset in the kit and its
// groups in the pack, as synthesised from data/demo/sounds/DM01.txt.
#include "core/snd/xSndMgr.h"
#include "host/snd/hostSnd.h"
#include "platform/snd/iSnd.h"
#include "zSceneLoadTestUtil.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace zscenetest;

namespace {

class zDemoSoundsTest : public sceneLoadTest {
  protected:
    void SetUp() override {
        sceneLoadTest::SetUp();
        std::snprintf(hostEditOptions().dataDir, sizeof(hostOptions::dataDir), "%s", QV27_DEMO_DIR);
        DVDInit();
        hostSndReset();
        xSndMgrInit();
    }
    void TearDown() override {
        sceneLoadTest::TearDown();
        iSndSetEngineServices({});
        FSOUND_Close();
        hostSndReset();
    }
};

} // namespace

TEST_F(zDemoSoundsTest, TheSceneLoadFindsTheDemoSounds) {
    zSceneInit(code("DM01"), 0);

    ASSERT_EQ(sinfoArrayLoaded, 1u);
    EXPECT_EQ(uint32_t(sinfoArray[0].header.assetId), xStrHash("DM01 SOUNDS"));
    // The sounds played from memory are bank 0's samples, in the order they are described.
    const char* inMemory[] = {"DM01 HUM",    "DM01 CHIME", "DM01 CHIME 2", "DM01 STEP",
                              "DM01 WHOOSH", "DM01 WATER", "VQ JUMP",      "VQ DOUBLE JUMP",
                              "VQ LAND",     "VQ OUCH",    "DM01 TALK VOICE"};
    ASSERT_EQ(FMUSIC_GetNumSamples(sinfoArray[0].song), 11);
    for (int i = 0; i < 11; i++) {
        const iSndSoundRecord* r = iSndLookup(xStrHash(inMemory[i]));
        ASSERT_NE(r, nullptr) << inMemory[i];
        EXPECT_EQ(iSndRecordSlot(r), 0);
        EXPECT_EQ(r->flags & ISND_SOUND_STREAMED, 0) << inMemory[i];
        EXPECT_EQ(r->sample, i);
        EXPECT_STREQ(FSOUND_Sample_GetName(FMUSIC_GetSample(sinfoArray[0].song, r->sample)),
                     inMemory[i]);
    }
    EXPECT_EQ(iSndLookup(xStrHash("DM01 HUM"))->flags, ISND_SOUND_LOOP);
    EXPECT_EQ(iSndLookup(xStrHash("DM01 WATER"))->flags, ISND_SOUND_LOOP);

    // The tune streams from its own bank of the pack.
    const iSndSoundRecord* tune = iSndLookup(xStrHash("DM01 TUNE"));
    ASSERT_NE(tune, nullptr);
    EXPECT_EQ(tune->flags, ISND_SOUND_LOOP | ISND_SOUND_STREAMED);
    int32_t offset = 0, length = 0;
    ASSERT_TRUE(iSndBankRange(0, tune->bank, &offset, &length));
    FSOUND_STREAM* st = FSOUND_Stream_Open(sinfoArray[0].path, 0, offset, length);
    ASSERT_EQ(FSOUND_Stream_GetOpenState(st), FSOUND_OPEN_READY);
    // 16 beats at 144 a minute, at 16 kHz.
    EXPECT_NEAR(FSOUND_Sample_GetLength(FSOUND_Stream_GetSample(st)), 16 * 60.0 / 144 * 16000, 16);
    FSOUND_Stream_Close(st);

    // Every entry of the scene's groups names one of its sounds.
    const char* groups[] = {"DM01 HUM SG",    "DM01 CHIME SG", "DM01 STEP SG",
                            "DM01 WHOOSH SG", "DM01 TUNE SG",  "DM01 WATER SG"};
    for (const char* name : groups) {
        iSndGroupHandle g = xSndMgrGetSoundGroup(xStrHash(name));
        ASSERT_NE(g, nullptr) << name;
        EXPECT_STREQ(g->name, name);
        ASSERT_GE(xSndMgrGetSoundCount(g), 1u) << name;
        for (uint32_t i = 0; i < xSndMgrGetSoundCount(g); i++)
            EXPECT_NE(iSndLookup(xSndMgrGetSoundId(g, i)), nullptr) << name << " " << i;
    }
    EXPECT_EQ(xSndMgrGetSoundCount(xSndMgrGetSoundGroup(xStrHash("DM01 CHIME SG"))), 2u);
    EXPECT_EQ(xSndMgrGroupHeader(xSndMgrGetSoundGroup(xStrHash("DM01 TUNE SG")))->category,
              XSND_CAT_MUSIC);
    // The water's group is an environmental stream that loops, heard within 80 units.
    const xSndGroupHeader* water =
        xSndMgrGroupHeader(xSndMgrGetSoundGroup(xStrHash("DM01 WATER SG")));
    EXPECT_EQ(water->flags, XSND_GROUP_LOOP | XSND_GROUP_ENV_STREAM);
    EXPECT_EQ(water->priority, 80);
}

// The first character's pack plays its jump, double jump, landing and ouch by the groups the
// player code names, each with a sound of the scene's bank.
TEST_F(zDemoSoundsTest, ThePlayerPackHasTheFirstCharactersEffectGroups) {
    zSceneInit(code("DM01"), 0);
    const char* groups[] = {"VQ_jump_sngl_grp", "VQ_jump_dub_grp", "vq_land_grp", "VQ_Ouch_grp"};
    const char* sounds[] = {"VQ JUMP", "VQ DOUBLE JUMP", "VQ LAND", "VQ OUCH"};
    for (int i = 0; i < 4; i++) {
        iSndGroupHandle g = xSndMgrGetSoundGroup(xStrHash(groups[i]));
        ASSERT_NE(g, nullptr) << groups[i];
        ASSERT_EQ(xSndMgrGetSoundCount(g), 1u) << groups[i];
        EXPECT_EQ(xSndMgrGetSoundId(g, 0), xStrHash(sounds[i])) << groups[i];
        EXPECT_NE(iSndLookup(xStrHash(sounds[i])), nullptr) << sounds[i];
    }
}
