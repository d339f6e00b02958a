// Streamed voice lines through their gate: delays, chances, play-once, the pushed time and
// the first play after binding.
#include "game/sound/zStreamedSound.h"

#include "core/math/xRand.h"
#include "core/snd/sndMgrTestKit.h"
#include "host/os/hostOS.h"
#include "platform/time/iTime.h"

using namespace sndmgrtest;

namespace {

class zStreamedSoundTest : public sndMgrTest {
  protected:
    void SetUp() override {
        sndMgrTest::SetUp();
        iTimeSetGame(50.0f);
        zStreamedSound::sDelayedSound = nullptr;
        zStreamedSound::sLastPlayedSoundHdl = -1;
    }
    void TearDown() override {
        zStreamedSound::sDelayedSound = nullptr;
        zStreamedSound::sLastPlayedSoundHdl = -1;
        sndMgrTest::TearDown();
    }
    zStreamedSound line(uint32_t flags, float interval = 0.0f) {
        return zStreamedSound{"line", interval, flags, 0.0f, group(SHORT)};
    }
    // Requests the line; true when it started a sound (the sound is stopped again, so the
    // next request is not held back by it).
    static bool request(zStreamedSound& s) {
        const iSndHandle before = zStreamedSound::sLastPlayedSoundHdl;
        s.PlaySound();
        const bool played = zStreamedSound::sLastPlayedSoundHdl != before &&
                            zStreamedSound::sLastPlayedSoundHdl != -1;
        zStreamedSound::StopLastPlayedSound();
        return played;
    }
};

uint32_t chance(uint32_t percent) {
    return percent << 7;
}

} // namespace

// A line with a delay waits for it; while it waits, another delayed request is ignored and
// a line without a delay does not play.
TEST_F(zStreamedSoundTest, OneLineWaitsForItsDelay) {
    zStreamedSound first = line(5); // half a second
    zStreamedSound second = line(3);
    first.PlaySound();
    EXPECT_EQ(zStreamedSound::sDelayedSound, &first);
    EXPECT_FLOAT_EQ(first.nextTime, 50.5f);
    EXPECT_EQ(zStreamedSound::sLastPlayedSoundHdl, -1);
    second.PlaySound();
    second.PlaySoundDelayed(1.0f);
    EXPECT_EQ(zStreamedSound::sDelayedSound, &first);
    EXPECT_FLOAT_EQ(second.nextTime, 0.0f);
    zStreamedSound now = line(0);
    EXPECT_FALSE(request(now));
}

// A run switched off while a line waits out its delay: the next power-on has no line waiting,
// which would hold back every line of the next run.
TEST_F(zStreamedSoundTest, APowerOnForgetsTheWaitingLine) {
    zStreamedSound first = line(5);
    first.PlaySound();
    ASSERT_EQ(zStreamedSound::sDelayedSound, &first);
    OSInit();
    EXPECT_EQ(zStreamedSound::sDelayedSound, nullptr);
    EXPECT_EQ(zStreamedSound::sLastPlayedSoundHdl, -1);
}

// Chance 0, 100 and above always play; 25 plays about one request in four.
TEST_F(zStreamedSoundTest, TheChanceDecidesEachRequest) {
    xrand_RandomInit();
    for (uint32_t c : {0u, 100u, 127u}) {
        zStreamedSound s = line(chance(c));
        for (int i = 0; i < 50; i++)
            EXPECT_TRUE(request(s)) << c << " " << i;
    }
    zStreamedSound quarter = line(chance(25));
    int played = 0;
    for (int i = 0; i < 400; i++)
        played += request(quarter);
    EXPECT_GT(played, 70);
    EXPECT_LT(played, 130);
}

// A play-once line stays silent after its first play until its list is reset; binding a list
// makes each line wait 0.3 of its interval, and an empty name has no group.
TEST_F(zStreamedSoundTest, PlayOnceUntilResetAndTheFirstPlayAfterBinding) {
    zStreamedSound table[] = {{"some line", 10.0f, ZSTREAMSND_ONCE, 0.0f, nullptr},
                              {"", 1.0f, 0, 0.0f, nullptr},
                              {nullptr, 0.0f, 0, 0.0f, nullptr}};
    zStreamedSoundList list{};
    list.InitWithSounds(table, 99);
    EXPECT_EQ(list.count, 2u);
    EXPECT_FLOAT_EQ(table[0].nextTime, 53.0f);
    EXPECT_EQ(table[1].group, nullptr);
    table[0].group = group(SHORT); // the packs hold no such group here

    iTimeSetGame(52.9f);
    EXPECT_FALSE(request(table[0]));
    iTimeSetGame(53.0f);
    EXPECT_TRUE(request(table[0]));
    iTimeSetGame(100.0f);
    EXPECT_FALSE(request(table[0])) << "played once";
    list.Reset();
    EXPECT_TRUE(request(table[0]));
}

// With the push flag, requests before the line's time push it on by the interval each time,
// so the line never plays while they go on; without it, it plays once its time has come.
TEST_F(zStreamedSoundTest, EarlyRequestsPushTheTimeOn) {
    zStreamedSound pushed = line(ZSTREAMSND_PUSH, 1.0f);
    zStreamedSound plain = line(0, 1.0f);
    pushed.nextTime = plain.nextTime = 50.5f;
    int pushedPlays = 0, plainPlays = 0;
    for (int i = 0; i < 30; i++) {
        iTimeSetGame(50.0f + 0.1f * float(i));
        pushedPlays += request(pushed);
        plainPlays += request(plain);
    }
    EXPECT_EQ(pushedPlays, 0);
    EXPECT_GT(plainPlays, 0);
}
