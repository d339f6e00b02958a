// The platform sound layer under the manager: the stream queue, channels the kit takes over,
// ended voices, reverb, volume, the cutscene feed, suspend, resume and kill, and what reaches
// the kit's mix.
#include "sndMgrTestKit.h"

#include <cstring>

using namespace sndmgrtest;

namespace {
class iSndPlatformTest : public sndMgrTest {};

unsigned kitMemory() {
    unsigned current = 0;
    FSOUND_GetMemoryStats(&current, nullptr);
    return current;
}
} // namespace

// Streamed sounds queue on virtual voices and open one per frame; a ninth waiting one fails
// and gives its voice back; one stopped while it waits leaves without the kit hearing of it.
TEST_F(iSndPlatformTest, StreamsQueueAndOpenOneAtATime) {
    iSndGroupHandle g = group(STREAM, 3);
    std::vector<iSndHandle> h;
    for (int i = 0; i < 8; i++)
        h.push_back(play(g));
    for (iSndHandle x : h)
        EXPECT_NE(x, -1);
    EXPECT_EQ(iSndQueuedStreams(), 8);
    EXPECT_EQ(play(g), -1);
    EXPECT_EQ(virtualVoicesInUse(), 8);
    EXPECT_EQ(realVoicesInUse(), 0);

    // Six of them are stopped while they wait. The first waiting one starts opening and the
    // scan of the queue ends there; the next frame, while it still opens, the stopped ones
    // are dropped without the kit hearing of them.
    for (int i = 1; i < 7; i++)
        xSndMgrStop(h[i]);
    const unsigned before = kitMemory();
    xSndMgrUpdate();
    ASSERT_NE(iSndOpeningStream(), nullptr);
    EXPECT_EQ(iSndOpeningStream()->handle, h[0]);
    EXPECT_EQ(iSndQueuedStreams(), 7);
    xSndMgrUpdate();
    EXPECT_EQ(iSndQueuedStreams(), 1);
    EXPECT_EQ(virtualVoicesInUse(), 2);
    EXPECT_EQ(kitMemory(), before);

    hostSndRunPending(); // the kit's loading thread opens it
    EXPECT_GT(kitMemory(), before);
    xSndMgrUpdate();
    EXPECT_TRUE(sounding(h[0]));
    ASSERT_NE(iSndOpeningStream(), nullptr);
    EXPECT_EQ(iSndOpeningStream()->handle, h[7]);
    EXPECT_EQ(iSndQueuedStreams(), 0);

    hostSndRunPending();
    xSndMgrUpdate();
    EXPECT_TRUE(sounding(h[7]));
    EXPECT_EQ(iSndOpeningStream(), nullptr);
    EXPECT_EQ(virtualVoicesInUse(), 0);

    // Only the two streams that played took kit memory.
    xSndMgrStopSounds(-3, false);
    xSndMgrUpdate();
    EXPECT_EQ(kitMemory(), before);
}

// The kit gives a looping sample's channel to a new sound: the loop is parked and comes back
// on the next free channel. A one-shot that ends frees its voice.
TEST_F(iSndPlatformTest, ALoopWhoseChannelIsTakenComesBackLater) {
    const iSndHandle loop = play(group(LOOP, 0, 100)); // 110 on the kit, below the bank's 128
    ASSERT_EQ(indexOf(loop), 0);
    // Every other channel is busy with sounds the manager does not know about.
    FSOUND_SAMPLE* other = FMUSIC_GetSample(sinfoArray[0].song, 0);
    std::vector<int> busy;
    for (int i = 1; i < XSND_REAL_VOICES; i++) {
        busy.push_back(FSOUND_PlaySoundEx(FSOUND_FREE, other, nullptr, false));
        FSOUND_SetPriority(busy.back(), 255);
    }

    // 200: above the bank's 128, so the kit does not take this one's channel back for the loop.
    const iSndHandle shot = play(group(ONE_SHOT, 0, 200));
    ASSERT_NE(shot, -1);
    EXPECT_EQ(indexOf(shot), 0) << "the kit chose the loop's channel";
    EXPECT_TRUE(sounding(shot));
    EXPECT_TRUE(xSndMgrIsPlaying(loop));
    EXPECT_GE(indexOf(loop), XSND_REAL_VOICES);
    EXPECT_NE(voiceOf(loop)->flags & XSND_VOICE_PARKED, 0u);

    xSndMgrUpdate();
    EXPECT_FALSE(sounding(loop)) << "no channel is free yet";
    FSOUND_StopSound(busy[6]); // channel 7
    xSndMgrUpdate();
    EXPECT_TRUE(sounding(loop));
    EXPECT_EQ(indexOf(loop), 7);

    // A one-shot that has played out gives its voice back.
    for (int c : busy)
        FSOUND_StopSound(c);
    const iSndHandle blip = play(group(SHORT));
    const int at = indexOf(blip);
    ASSERT_GE(at, 0);
    mix(4800);
    xSndMgrUpdate();
    EXPECT_FALSE(xSndMgrIsPlaying(blip));
    EXPECT_EQ(gSnd.voices[at].flags, 0u);
    EXPECT_EQ(gSnd.voices[at].channel, -1);
}

// Under effect 1 a voice with a reverb send starts the reverb: the surround variant with
// sound mode 2, the other with stereo; play flag 0x8 sends nothing. Effect 0 turns sends off.
TEST_F(iSndPlatformTest, ReverbFollowsTheSoundMode) {
    for (int mode : {2, 1}) {
        FSOUND_AUXFX_ShutdownEffect(0);
        gSnd.soundMode = mode;
        xSndMgrSetEffect(1);
        EXPECT_EQ(hostSndReverbCall(), 0);
        play(group(ONE_SHOT), nullptr, XSND_PLAY_NO_REVERB);
        EXPECT_EQ(hostSndReverbCall(), 0);
        play(group(ONE_SHOT));
        EXPECT_EQ(hostSndReverbCall(), mode == 2 ? 2 : 1) << mode;
        xSndMgrSetEffect(0);
    }
    // Scene start with the scene's reverb flag.
    FSOUND_AUXFX_ShutdownEffect(0);
    iSndEnableEffects(false);
    EXPECT_EQ(hostSndReverbCall(), 0);
    iSndEnableEffects(true);
    EXPECT_EQ(hostSndReverbCall(), 2);
}

// The kit's volume is 255 x volume x the category's damped volume, clamped; a product below
// 0 is silence (the console's low byte of a negative level was nearly full volume).
TEST_F(iSndPlatformTest, VolumeIsScaledByTheDampedCategory) {
    const iSndHandle h = play(group(ONE_SHOT));
    xSndVoiceInfo* v = voiceOf(h);
    ASSERT_NE(v, nullptr);
    xSndMgrSceneInit(); // damping 0.23 for category 0
    xSndMgrSetUserVolume(0, 1.0f);
    struct {
        float volume;
        int kit;
    } cases[] = {{1.0f, 196}, {0.5f, 98}, {2.0f, 255}, {-0.5f, 0}, {-3.0f, 0}};
    for (const auto& c : cases) {
        iSndSetVol(v, c.volume);
        EXPECT_EQ(FSOUND_GetVolume(v->channel), c.kit) << c.volume;
    }
    xSndMgrSetUserVolume(0, 0.1f); // below the damping
    xSndMgrSetVolume(h, 1.0f);
    EXPECT_EQ(FSOUND_GetVolume(v->channel), 0);
}

// The cutscene feed: a block longer than the request is handed out piece by piece; a block
// shorter than the request is followed by silence, and the next request takes the next block.
TEST_F(iSndPlatformTest, TheCutsceneFeedConsumesShortBlocks) {
    static std::vector<std::vector<uint8_t>> blocks;
    static size_t next;
    static uint32_t askedFor;
    blocks = {std::vector<uint8_t>(96, 0x11), std::vector<uint8_t>(40, 0x22),
              std::vector<uint8_t>(64, 0x33)};
    next = 0;
    askedFor = 0;
    iSndManager m{};
    m.snd = &gSnd;
    m.cutsceneSoundData = [](uint32_t id, uint32_t* size) -> const void* {
        askedFor = id;
        if (next >= blocks.size()) {
            *size = 0;
            return nullptr;
        }
        *size = static_cast<uint32_t>(blocks[next].size());
        return blocks[next++].data();
    };
    iSndSetManager(m);

    uint8_t buf[64];
    void* id = reinterpret_cast<void*>(uintptr_t(EXTERNAL));
    std::vector<uint8_t> expect;
    auto request = [&] {
        std::memset(buf, 0xEE, sizeof buf);
        EXPECT_TRUE(iSndExternalCB(nullptr, buf, sizeof buf, id));
        return std::vector<uint8_t>(buf, buf + sizeof buf);
    };
    EXPECT_EQ(request(), std::vector<uint8_t>(64, 0x11));
    EXPECT_EQ(askedFor, uint32_t(EXTERNAL));
    expect.assign(32, 0x11);
    expect.resize(64, 0);
    EXPECT_EQ(request(), expect) << "the tail of the first block, then silence";
    expect.assign(40, 0x22);
    expect.resize(64, 0);
    EXPECT_EQ(request(), expect) << "the next block, not the same tail again";
    EXPECT_EQ(request(), std::vector<uint8_t>(64, 0x33));
    EXPECT_EQ(request(), std::vector<uint8_t>(64, 0)) << "no more blocks: silence";
    start(); // the manager's own services again
}

// A disc error pauses every category and the resume brings back only those that were not
// paused before; the reset stops every voice, lets the opening stream finish and closes the kit.
TEST_F(iSndPlatformTest, SuspendResumeAndKill) {
    const iSndHandle effect = play(group(ONE_SHOT, 0));
    const iSndHandle music = play(group(ONE_SHOT, 3));
    xSndMgrPauseSounds(3, true, true);
    xSndMgrSetUserVolume(1, 0.3f);

    iSndSuspend();
    EXPECT_TRUE(FSOUND_GetPaused(voiceOf(effect)->channel));
    EXPECT_TRUE(xSndMgrIsPaused(0));
    xSndMgrSetUserVolume(1, 0.9f);
    iSndResume();
    EXPECT_FALSE(FSOUND_GetPaused(voiceOf(effect)->channel));
    EXPECT_FALSE(xSndMgrIsPaused(0));
    EXPECT_TRUE(FSOUND_GetPaused(voiceOf(music)->channel));
    EXPECT_TRUE(xSndMgrIsPaused(3));
    EXPECT_FLOAT_EQ(xSndMgrGetUserVolume(1), 0.3f);

    play(group(STREAM, 3));
    xSndMgrUpdate();
    ASSERT_NE(iSndOpeningStream(), nullptr);
    iSndKill();
    EXPECT_EQ(iSndOpeningStream(), nullptr);
    EXPECT_EQ(realVoicesInUse(), 0);
    EXPECT_EQ(virtualVoicesInUse(), 0);
    EXPECT_EQ(kitMemory(), 0u) << "the kit is closed";
    EXPECT_EQ(
        FSOUND_PlaySoundEx(FSOUND_FREE, FMUSIC_GetSample(sinfoArray[0].song, 0), nullptr, false),
        -1);
}

// Positions and the listener reach the kit with x negated: a sound on the listener's right
// (the camera's right row points to the left of the screen) is louder on the right.
TEST_F(iSndPlatformTest, ASoundOnTheListenersRightIsLouderOnTheRight) {
    gSnd.cameraMat.pos = {10, 0, 0};
    xSndMgrUpdate();
    const xVec3 right = {10 - 5, 0, 0}; // along -right: the listener's right
    const iSndHandle h = play(group(ONE_SHOT, 0, 128, 50.0f), &right);
    ASSERT_TRUE(sounding(h));
    const std::vector<int16_t> out = mix(4800);
    EXPECT_GT(sideEnergy(out, 1), 4 * sideEnergy(out, 0));

    iSndHandle stop = h;
    xSndMgrStop(stop);
    const xVec3 left = {10 + 5, 0, 0};
    play(group(ONE_SHOT, 0, 128, 50.0f), &left);
    const std::vector<int16_t> out2 = mix(4800);
    EXPECT_GT(sideEnergy(out2, 0), 4 * sideEnergy(out2, 1));
}
