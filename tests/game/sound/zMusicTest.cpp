// Music on the sound manager: the scene's song, new and temporary songs from events, the
// ramps, the hand-back after a temporary song, "NoMusic" and cutscenes.
#include "game/sound/zMusic.h"

#include "core/snd/sndMgrTestKit.h"
#include "core/mem/xMemMgr.h"
#include "game/scene/zScene.h"
#include "game/zCutsceneMgr.h"
#include "game/zGameState.h"
#include "game/zGlobals.h"
#include "platform/time/iTime.h"

using namespace sndmgrtest;

namespace {

// Two streamed songs besides the test asset's own: STREAM and STREAM_ONCE play as songs.
constexpr uint32_t SONG_A = STREAM;
constexpr uint32_t SONG_B = STREAM_ONCE;

class zMusicTest : public sndMgrTest {
  protected:
    alignas(16) uint8_t heap[4096];
    xSndGroup musicGroup;
    std::vector<uint8_t> musicBytes;

    void SetUp() override {
        sndMgrTest::SetUp();
        globals.NoMusic = 0;
        globals.cmgr = nullptr;
        gGameMode = eGameMode_Game;
        iTimeSetGame(100.0f);
        sMusicTrack[0] = sMusicTrack[1] = zMusicTrack{};
        sMusic = zMusicState{};
        gDialogueMusicLevel = 0.45f;
        // The group songs play through (made by code in the game).
        sndGroupDesc d;
        d.category = 3;
        d.maxVoices = 10;
        d.entries.push_back({0, 1.0f, 0.0f, 0.0f});
        musicBytes = sndGroupWrite(d);
        musicGroup = xSndGroup{xAssetView(musicBytes.data(), musicBytes.size()), 0, ""};
        spMusicGroup = &musicGroup;
    }
    void TearDown() override {
        zMusicKill();
        spMusicGroup = nullptr;
        gGameMode = eGameMode_Intro;
        sndMgrTest::TearDown();
    }

    // One frame: the music update, the sound manager, and the kit opening streams.
    static void frame(float seconds = 1.0f / 60.0f) {
        iTimeGameAdvance(seconds);
        zMusicUpdate(seconds);
        xSndMgrUpdate();
        hostSndRunPending();
    }
    static float params4(float a, float b, float c, float d, float* p) {
        p[0] = a, p[1] = b, p[2] = c, p[3] = d;
        return 0.0f;
    }
};

} // namespace

// The scene's song starts by itself in game mode at full volume, unless "NoMusic" is set or
// a cutscene runs; then track 0 stays empty and no ramp runs.
TEST_F(zMusicTest, TheSceneSongStartsByItselfButNotWithNoMusicOrInACutscene) {
    sMusic.sceneSong = SONG_A;
    globals.NoMusic = 1;
    sMusicTrack[1] = zMusicTrack{.handle = 5, .songId = 9, .volume = 1.0f, .rampTarget = 0.0f};
    frame();
    EXPECT_EQ(sMusicTrack[0].handle, -1);
    EXPECT_EQ(sMusicTrack[1].volume, 1.0f) << "no ramp runs";
    sMusicTrack[1] = zMusicTrack{};

    globals.NoMusic = 0;
    zCutsceneMgr mgr{};
    xCutscene* running = reinterpret_cast<xCutscene*>(&mgr); // only looked at for null
    mgr.csn = running;
    globals.cmgr = &mgr;
    frame();
    EXPECT_EQ(sMusicTrack[0].handle, -1);
    globals.cmgr = nullptr;

    frame();
    ASSERT_NE(sMusicTrack[0].handle, -1);
    EXPECT_EQ(sMusicTrack[0].songId, uint32_t(SONG_A));
    EXPECT_EQ(sMusicTrack[0].volume, 1.0f);
    EXPECT_EQ(sMusicTrack[0].reason, eTrackReason_Scene);
    frame();
    EXPECT_TRUE(sounding(sMusicTrack[0].handle));
    EXPECT_EQ(voiceOf(sMusicTrack[0].handle)->category, 3);
}

// A new song fades in on the free track while the playing one fades out; the same song again
// only retargets its volume; 99.0 stands for the dialogue level; parameters count as absolute
// values; a ramp time of 0 reaches its target at the next update.
TEST_F(zMusicTest, NewSongEventsCrossFadeAndRetarget) {
    float p[4];
    params4(-2.0f, 1.0f, 0.0f, 0.8f, p); // a negative fade-out time counts as 2 s
    zMusicNewSongEvent(p, SONG_A);
    const iSndHandle a = sMusicTrack[0].handle;
    ASSERT_NE(a, -1);
    EXPECT_EQ(sMusicTrack[0].reason, eTrackReason_NewSong);
    EXPECT_EQ(sMusicTrack[0].volume, 0.0f);
    EXPECT_FLOAT_EQ(sMusicTrack[0].rampTarget, 0.8f);
    frame(0.5f);
    EXPECT_NEAR(sMusicTrack[0].volume, 0.4f, 0.01f);
    frame(0.6f);
    EXPECT_FLOAT_EQ(sMusicTrack[0].volume, 0.8f);

    params4(0.0f, 3.0f, 0.0f, 99.0f, p);
    zMusicNewSongEvent(p, SONG_A);
    EXPECT_EQ(sMusicTrack[0].handle, a) << "the song does not restart";
    EXPECT_EQ(sMusicTrack[1].handle, -1);
    EXPECT_FLOAT_EQ(sMusicTrack[0].rampTarget, 0.45f);
    EXPECT_FLOAT_EQ(sMusicTrack[0].rampStart, 0.8f);

    // Another song: track 0 fades to 0 over 2 s (and stops), the new one comes in on track 1.
    params4(2.0f, 0.0f, 0.0f, 1.0f, p);
    zMusicNewSongEvent(p, SONG_B);
    ASSERT_NE(sMusicTrack[1].handle, -1);
    EXPECT_EQ(sMusicTrack[1].songId, uint32_t(SONG_B));
    frame();
    EXPECT_FLOAT_EQ(sMusicTrack[1].volume, 1.0f) << "ramp time 0: at once";
    frame(2.5f);
    EXPECT_EQ(sMusicTrack[0].handle, -1);
    EXPECT_EQ(sMusicTrack[0].songId, 0u);
    EXPECT_FALSE(xSndMgrIsPlaying(a));
}

// A temporary song fades the scene's song to 0 and pauses it; when its duration has passed it
// fades out and the scene's song comes back ramping from 0 to 1.0. A stop event ends it at
// the next update.
TEST_F(zMusicTest, ATemporarySongInterruptsTheSceneSongAndHandsBack) {
    sMusic.sceneSong = SONG_A;
    frame();
    const iSndHandle scene = sMusicTrack[0].handle;
    ASSERT_NE(scene, -1);
    frame();

    float p[4];
    params4(0.5f, 0.0f, 3.0f, 1.0f, p);
    zMusicTempSongEvent(p, SONG_B);
    EXPECT_EQ(sMusicTrack[1].reason, eTrackReason_Temporary);
    EXPECT_FLOAT_EQ(sMusicTrack[1].tempDuration, 3.0f);
    frame(0.6f);
    EXPECT_EQ(sMusicTrack[0].volume, 0.0f);
    EXPECT_EQ(sMusicTrack[0].handle, scene);
    ASSERT_TRUE(sounding(scene));
    EXPECT_TRUE(FSOUND_GetPaused(voiceOf(scene)->channel));

    frame(2.6f); // 3.2 s since the temporary song started
    EXPECT_EQ(sMusicTrack[1].tempDuration, 0.0f);
    EXPECT_FLOAT_EQ(sMusicTrack[0].rampStart, 0.0f);
    EXPECT_FLOAT_EQ(sMusicTrack[0].rampTarget, 1.0f);
    EXPECT_FALSE(FSOUND_GetPaused(voiceOf(scene)->channel));
    EXPECT_FLOAT_EQ(sMusicTrack[1].rampTarget, 0.0f);

    // Once more, ended early by the stop event.
    frame(5.0f);
    zMusicTempSongEvent(p, SONG_B);
    frame(0.6f);
    EXPECT_TRUE(FSOUND_GetPaused(voiceOf(scene)->channel));
    zMusicTempSongStopEvent();
    frame();
    EXPECT_FALSE(FSOUND_GetPaused(voiceOf(scene)->channel));
    EXPECT_FLOAT_EQ(sMusicTrack[0].rampTarget, 1.0f);
}

// Pause and resume act once; kill stops both tracks and forgets their songs.
TEST_F(zMusicTest, PauseActsOnceAndKillForgetsTheSongs) {
    sMusic.sceneSong = SONG_A;
    frame();
    frame();
    const iSndHandle h = sMusicTrack[0].handle;
    ASSERT_TRUE(sounding(h));
    zMusicPause();
    zMusicPause();
    EXPECT_TRUE(FSOUND_GetPaused(voiceOf(h)->channel));
    float p[4];
    params4(0.0f, 0.0f, 1.0f, 1.0f, p);
    zMusicNewSongEvent(p, SONG_B);
    EXPECT_EQ(sMusicTrack[1].handle, -1) << "no new song while paused";
    zMusicUnpause();
    EXPECT_FALSE(FSOUND_GetPaused(voiceOf(h)->channel));
    zMusicKill();
    EXPECT_FALSE(xSndMgrIsPlaying(h));
    EXPECT_EQ(sMusicTrack[0].songId, 0u);
}

// The scene's song is the one its settings name (the word at byte 0x24); without one, and
// without a "music" group in the packs, there is none. Songs play through a music group.
TEST_F(zMusicTest, TheSceneSongComesFromTheSettings) {
    xMemInit();
    alignas(8) uint8_t record[sizeof(zSceneSettingsAsset)] = {};
    record[0x26] = uint8_t(SONG_B >> 8); // big-endian
    record[0x27] = uint8_t(SONG_B);
    zSceneSettings settings{};
    settings.asset = reinterpret_cast<const zSceneSettingsAsset*>(record);
    zScene sc{};
    sc.settings = &settings;
    globals.sceneCur = &sc;
    zMusicInit();
    EXPECT_EQ(sMusic.sceneSong, uint32_t(SONG_B));
    EXPECT_EQ(xSndMgrGroupHeader(spMusicGroup)->category, 3);
    EXPECT_EQ(sMusicTrack[0].handle, -1);

    record[0x26] = record[0x27] = 0;
    zMusicInit();
    EXPECT_EQ(sMusic.sceneSong, 0u);
    globals.sceneCur = nullptr;
}
