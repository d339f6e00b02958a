// The sound manager over the platform layer and the sound kit: start-up, the distance rule
// and virtual voices, following, limits and priorities, categories, stealing, handles and
// the listener's modes.
#include "core/entity/xEnt.h"
#include "core/model/xModel.h"
#include "platform/system/iSystem.h"
#include "sndMgrTestKit.h"

using namespace sndmgrtest;

namespace {
class xSndMgrVoiceTest : public sndMgrTest {};
} // namespace

// Start-up: user volumes, listener mode and the first handle; the auxiliary RAM split between
// the kit and the movie player's 32 blocks; the speaker mode after the console's setting.
TEST_F(xSndMgrVoiceTest, StartUpSplitsTheAuxiliaryRamAndSetsTheDefaults) {
    hostARSetBaseAddress(0x4321);
    start();
    EXPECT_EQ(startListenerMode, 1);
    for (int16_t c = 0; c < XSND_CAT_COUNT; c++)
        EXPECT_FLOAT_EQ(xSndMgrGetUserVolume(c), c == 3 ? 0.8f : 1.0f) << c;
    EXPECT_EQ(xSndMgrGetEffect(), 0);
    EXPECT_EQ(play(group(ONE_SHOT)), 1);

    EXPECT_EQ(pARAMBaseAddressFMOD, 0x4400u);
    EXPECT_EQ(ARAMBytesForFMOD, 0xD00000u);
    EXPECT_EQ(pARAMBaseAddressBink, 0xD04400u);
    // (0x1000000 - 0xD04400) / 32 = 0x17DE0, less bits 0x20, 0x40 and 0x80.
    for (int i = 0; i < ARAM_SLOT_COUNT; i++) {
        EXPECT_EQ(AramMgr[i].start, 0xD04400u + uint32_t(i) * 0x17D00u) << i;
        EXPECT_EQ(AramMgr[i].size, 0x17D00u) << i;
        EXPECT_EQ(AramMgr[i].flags, 0u) << i;
    }
    EXPECT_EQ(gSnd.soundMode, 2);
    EXPECT_EQ(FSOUND_GetSpeakerMode(), FSOUND_SPEAKER_DPL2);

    OSSetSoundMode(OS_SOUND_MODE_MONO);
    start();
    EXPECT_EQ(gSnd.soundMode, 0);
    EXPECT_EQ(FSOUND_GetSpeakerMode(), FSOUND_SPEAKER_MONO);
}

// A run switched off with sounds playing: the next run's voices are all free before its own
// start-up, and an update meanwhile (a menu loop's) touches none of the last run's sounds.
TEST_F(xSndMgrVoiceTest, APowerOnForgetsTheVoicesOfTheRunBefore) {
    start();
    const iSndHandle a = play(group(LOOP));
    ASSERT_NE(a, -1);
    ASSERT_TRUE(sounding(a));
    OSInit();
    for (const xSndVoiceInfo& v : gSnd.voices)
        EXPECT_EQ(v.flags & XSND_VOICE_IN_USE, 0u);
    EXPECT_FALSE(xSndMgrIsPlaying(a));
    xSndMgrUpdate();
    EXPECT_FALSE(xSndMgrIsPlaying(a));
}

// A one-shot sound plays up to 1.2 times its range and is refused beyond; a looping sound
// beyond its range waits on a virtual voice and takes a channel once the listener is in range.
TEST_F(xSndMgrVoiceTest, OutOfRangeOneShotsAreRefusedAndLoopsWaitOnVirtualVoices) {
    iSndGroupHandle once = group(ONE_SHOT, 0, 128, 10.0f);
    iSndGroupHandle loop = group(LOOP, 0, 128, 10.0f);
    const xVec3 near = {0, 0, 11}, far = {0, 0, 13};

    const iSndHandle a = play(once, &near);
    EXPECT_NE(a, -1);
    EXPECT_TRUE(sounding(a));
    EXPECT_EQ(play(once, &far), -1);

    const iSndHandle b = play(loop, &far);
    ASSERT_NE(b, -1);
    EXPECT_TRUE(xSndMgrIsPlaying(b));
    EXPECT_GE(indexOf(b), XSND_REAL_VOICES);
    EXPECT_EQ(voiceOf(b)->channel, -1);
    EXPECT_NE(voiceOf(b)->flags & XSND_VOICE_PARKED, 0u);
    xSndMgrUpdate();
    EXPECT_FALSE(sounding(b)) << "still out of range";

    gSnd.cameraMat.pos = {0, 0, 4};
    xSndMgrUpdate();
    EXPECT_LT(indexOf(b), XSND_REAL_VOICES);
    EXPECT_TRUE(sounding(b));
    EXPECT_EQ(voiceOf(b)->flags & XSND_VOICE_PARKED, 0u);

    // Out of range again: parked again.
    gSnd.cameraMat.pos = {0, 0, -20};
    xSndMgrUpdate();
    EXPECT_GE(indexOf(b), XSND_REAL_VOICES);
    EXPECT_TRUE(xSndMgrIsPlaying(b));
}

// With the follow flag a sound moves with its entity, and stops moving once the entity is
// disabled; without it, it stays where it started.
TEST_F(xSndMgrVoiceTest, FollowedSoundsMoveWithTheirEntityWhileItIsEnabled) {
    xMat4x3 mat{};
    mat.pos = {1, 0, 2};
    xModelInstance model{};
    model.Mat = &mat;
    xEnt ent{};
    ent.model = &model;
    xBaseEnable(&ent.base);
    iSndGroupHandle g = group(LOOP);

    const iSndHandle followed = play(g, nullptr, XSND_PLAY_FOLLOW, &ent);
    const iSndHandle still = play(g, nullptr, 0, &ent);
    ASSERT_NE(followed, -1);
    ASSERT_NE(still, -1);
    mat.pos = {5, 0, 6};
    xSndMgrUpdate();
    EXPECT_FLOAT_EQ(voiceOf(followed)->position.x, 5.0f);
    EXPECT_FLOAT_EQ(voiceOf(followed)->position.z, 6.0f);
    EXPECT_FLOAT_EQ(voiceOf(still)->position.x, 1.0f);
    EXPECT_FLOAT_EQ(voiceOf(still)->position.z, 2.0f);

    xBaseDisable(&ent.base);
    xSndMgrUpdate();
    mat.pos = {9, 0, 9};
    xBaseEnable(&ent.base);
    xSndMgrUpdate();
    EXPECT_FLOAT_EQ(voiceOf(followed)->position.x, 5.0f) << "following ended with the disable";

    // Stopping the entity's sounds stops both.
    xSndMgrStopChildren(&ent);
    EXPECT_FALSE(xSndMgrIsPlaying(followed));
    EXPECT_FALSE(xSndMgrIsPlaying(still));
}

// A group's voice limit counts voices of the same group id; 0, or 96 and above, is none.
TEST_F(xSndMgrVoiceTest, VoiceLimitsCountTheGroupId) {
    iSndGroupHandle first = group(ONE_SHOT, 0, 128, 100.0f, 2, 0, 0x7777);
    iSndGroupHandle twin = group(ONE_SHOT, 0, 128, 100.0f, 2, 0, 0x7777);
    EXPECT_NE(play(first), -1);
    EXPECT_NE(play(twin), -1);
    EXPECT_EQ(play(first), -1);
    EXPECT_EQ(play(twin), -1);

    for (int8_t limit : {int8_t(0), int8_t(96), int8_t(127)}) {
        iSndGroupHandle g = group(SHORT, 0, 128, 100.0f, limit);
        for (int i = 0; i < 4; i++)
            EXPECT_NE(play(g), -1) << int(limit) << " " << i;
    }
}

// Priority: 224 for a streamed sound, else the group's; plus the category, plus 10 when the
// sound loops, at most 255.
TEST_F(xSndMgrVoiceTest, PrioritiesAddTheCategoryAndTheLoop) {
    struct {
        uint32_t sound;
        uint8_t category, priority;
        int expected;
    } cases[] = {
        {STREAM, 3, 40, 237},    {STREAM_ONCE, 3, 40, 227}, {LOOP, 5, 250, 255},
        {ONE_SHOT, 1, 100, 101}, {LOOP, 0, 100, 110},
    };
    for (const auto& c : cases) {
        const iSndHandle h = play(group(c.sound, c.category, c.priority));
        ASSERT_NE(h, -1) << c.expected;
        EXPECT_EQ(voiceOf(h)->priority, c.expected);
        iSndHandle stop = h;
        xSndMgrStop(stop);
        xSndMgrUpdate();
    }
}

// Speech plays one at a time; cutscene audio stops speech; streamed sounds wait out a
// cutscene unless they are its audio; a paused category starts its sounds paused.
TEST_F(xSndMgrVoiceTest, CategoriesGateWhatMayStart) {
    iSndGroupHandle speech = group(ONE_SHOT, 2);
    const iSndHandle line = play(speech);
    ASSERT_NE(line, -1);
    EXPECT_NE(play(speech), -1) << "the speech bit is set by the update";
    xSndMgrUpdate();
    EXPECT_NE(gSnd.stateFlags & XSND_STATE_SPEECH, 0u);
    EXPECT_EQ(play(speech), -1);

    const iSndHandle cutsceneAudio = play(group(ONE_SHOT, 4));
    EXPECT_NE(cutsceneAudio, -1);
    EXPECT_FALSE(xSndMgrIsPlaying(line));
    xSndMgrUpdate();
    EXPECT_EQ(gSnd.stateFlags & XSND_STATE_SPEECH, 0u);

    sCutscene = true;
    EXPECT_EQ(play(group(STREAM, 3)), -1);
    EXPECT_NE(play(group(STREAM, 4)), -1);
    EXPECT_NE(play(group(ONE_SHOT, 3)), -1) << "only streams wait";
    sCutscene = false;

    xSndMgrPauseSounds(0, true, true);
    EXPECT_TRUE(xSndMgrIsPaused(0));
    const iSndHandle paused = play(group(ONE_SHOT, 0));
    ASSERT_TRUE(sounding(paused));
    EXPECT_TRUE(FSOUND_GetPaused(voiceOf(paused)->channel));
    xSndMgrPauseSounds(0, false, true);
    EXPECT_FALSE(FSOUND_GetPaused(voiceOf(paused)->channel));
    // Category 4 has no paused bit: its sounds never start paused.
    xSndMgrPauseSounds(-3, true, true);
    EXPECT_FALSE(xSndMgrIsPaused(4));
    const iSndHandle audio = play(group(ONE_SHOT, 4));
    EXPECT_FALSE(FSOUND_GetPaused(voiceOf(audio)->channel));
}

// When every real voice is busy the allocation takes the first of the lowest priority, and
// only when it is a one-shot sample: a looping sound of the lowest priority refuses the play.
TEST_F(xSndMgrVoiceTest, StealingTakesTheFirstLowestOneShotOnly) {
    iSndGroupHandle common = group(ONE_SHOT, 0, 100);
    iSndGroupHandle low = group(ONE_SHOT, 0, 50);
    iSndGroupHandle lowLoop = group(LOOP, 0, 40);
    iSndGroupHandle urgent = group(ONE_SHOT, 0, 120);

    const iSndHandle loop = play(lowLoop); // priority 50, the lowest
    for (int i = 1; i < XSND_REAL_VOICES; i++)
        ASSERT_NE(play(common), -1) << i;
    EXPECT_EQ(play(urgent), -1);
    EXPECT_TRUE(sounding(loop));

    xSndMgrStopSounds(-3, false);
    std::vector<iSndHandle> h;
    for (int i = 0; i < XSND_REAL_VOICES; i++)
        h.push_back(play(i == 5 || i == 9 ? low : common));
    ASSERT_EQ(realVoicesInUse(), XSND_REAL_VOICES);
    const iSndHandle taker = play(urgent);
    ASSERT_NE(taker, -1);
    EXPECT_TRUE(sounding(taker));
    EXPECT_EQ(indexOf(taker), 5);
    EXPECT_FALSE(xSndMgrIsPlaying(h[5]));
    EXPECT_TRUE(sounding(h[9]));
    // Nothing of a priority below the lowest is played.
    EXPECT_EQ(play(group(ONE_SHOT, 0, 50)), -1);
}

// Handles: stop nulls the caller's handle even after the sound ended; the null handle and
// the null group do nothing. Pitch bounds of 100 become 0 at the first play.
TEST_F(xSndMgrVoiceTest, HandlesAndPitchBounds) {
    iSndHandle h = play(group(SHORT));
    ASSERT_NE(h, -1);
    mix(4800); // the sound ends
    xSndMgrUpdate();
    EXPECT_FALSE(xSndMgrIsPlaying(h));
    xSndMgrStop(h);
    EXPECT_EQ(h, -1);

    iSndHandle none = -1;
    xSndMgrStop(none);
    xSndMgrSetVolume(-1, 0.5f);
    xSndMgrPause(-1, true);
    EXPECT_EQ(none, -1);
    EXPECT_FALSE(xSndMgrIsReady(-1));
    EXPECT_FALSE(xSndMgrIsPlaying(iSndHandle(-1)));
    EXPECT_FALSE(xSndMgrIsPlaying(iSndGroupHandle(nullptr)));
    EXPECT_EQ(xSndMgrPlay(nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(realVoicesInUse(), 0);

    sndGroupDesc d;
    d.id = 0x99;
    d.entries.push_back({ONE_SHOT, 1.0f, 100.0f, 3.0f});
    groupBytes.push_back(sndGroupWrite(d));
    groups.push_back(
        xSndGroup{xAssetView(groupBytes.back().data(), groupBytes.back().size()), 0x99, "p"});
    iSndGroupHandle g = &groups.back();
    const iSndHandle first = play(g);
    ASSERT_NE(first, -1);
    EXPECT_EQ(voiceOf(first)->pitch, 0.0f);
    EXPECT_EQ(float(xSndMgrGroupEntry(g, 0)->pitchLower), 0.0f);
    EXPECT_EQ(float(xSndMgrGroupEntry(g, 0)->pitchUpper), 0.0f);
    EXPECT_EQ(voiceOf(play(g))->pitch, 0.0f);
    EXPECT_EQ(xSndMgrGetSoundId(first), ONE_SHOT);
}

// Listener mode 1 stands at the player: a sound nearer the camera than the player is pulled
// toward the player until its distance to the player is the mean of both.
TEST_F(xSndMgrVoiceTest, ListenerModeOnePullsSoundsTowardThePlayer) {
    gSnd.listenerMode = 1;
    gSnd.playerMat.pos = {0, 0, 0};
    gSnd.cameraMat.pos = {0, 0, -10};
    xSndMgrUpdate();
    const xVec3 behind = {0, 0, -30}; // 30 from the player, 20 from the camera
    const xVec3 ahead = {0, 0, 30};   // nearer the player: as it is
    iSndGroupHandle g = group(LOOP, 0, 128, 1000.0f);
    const iSndHandle a = play(g, &behind);
    const iSndHandle b = play(g, &ahead);
    xSndMgrUpdate();
    EXPECT_FLOAT_EQ(voiceOf(a)->audiblePosition.z, -25.0f);
    EXPECT_FLOAT_EQ(voiceOf(a)->distance, 25.0f);
    EXPECT_FLOAT_EQ(voiceOf(a)->position.z, -30.0f);
    EXPECT_FLOAT_EQ(voiceOf(b)->distance, 30.0f);
}

// The distance rule asks whether the sound loops: a streamed sound that does not loop is a
// one-shot like any other (refused beyond 1.2 times its range), a looping stream beyond its
// range keeps its voice.
TEST_F(xSndMgrVoiceTest, AStreamedSoundThatDoesNotLoopIsAOneShotToTheDistanceRule) {
    const xVec3 near = {0, 0, 11}, far = {0, 0, 13};
    iSndGroupHandle once = group(STREAM_ONCE, 0, 128, 10.0f);
    EXPECT_EQ(play(once, &far), -1);
    const iSndHandle a = play(once, &near);
    EXPECT_NE(a, -1);
    EXPECT_TRUE(xSndMgrIsPlaying(a));

    iSndGroupHandle loop = group(STREAM, 0, 128, 10.0f);
    const iSndHandle b = play(loop, &far);
    EXPECT_NE(b, -1);
    EXPECT_TRUE(xSndMgrIsPlaying(b));
}

// Listener modes other than 0 and 1 leave a voice's audible position where it was.
TEST_F(xSndMgrVoiceTest, OtherListenerModesLeaveTheAudiblePositionUnchanged) {
    gSnd.listenerMode = 1;
    gSnd.playerMat.pos = {0, 0, 0};
    gSnd.cameraMat.pos = {0, 0, -10};
    xSndMgrUpdate();
    const xVec3 behind = {0, 0, -30}; // pulled to -25 in mode 1
    const iSndHandle a = play(group(LOOP, 0, 128, 1000.0f), &behind, XSND_PLAY_FOLLOW);
    ASSERT_NE(a, -1);
    xSndMgrUpdate();
    EXPECT_FLOAT_EQ(voiceOf(a)->audiblePosition.z, -25.0f);

    xSndMgrSelectListenerMode(2);
    xSndMgrUpdate();
    EXPECT_FLOAT_EQ(voiceOf(a)->audiblePosition.z, -25.0f);
    xSndMgrSelectListenerMode(0);
    xSndMgrUpdate();
    EXPECT_FLOAT_EQ(voiceOf(a)->audiblePosition.z, -30.0f);
}
