// The demo's opening cutscene ("demo_intro": three chunks of 1, 1 and 0.5 seconds) played by
// the README's run, read frame by frame from the cutscene's state, with its reads on time
// and with one chunk's read held back by the drive's hold switch.
#include "core/str/xString.h"
#include "game/zCutsceneMgr.h"
#include "game/zGlobals.h"
#include "host/dvd/hostDvd.h"
#include "host/os/hostOS.h"
#include "main/zMain.h"
#include "platform/model/iCutscene.h"
#include "testUtil.h"
#include "testLacks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace qv27test;

namespace {

// What the cutscene did, frame by frame, while the README's run played.
struct cutsceneLog {
    uint32_t firstFrame = 0;          // the first frame it was playing
    bool firstFrameHasChunk1 = false; // chunk 1 was in by then
    uint32_t frames = 0;              // frames the cutscene was playing
    uint32_t chunksSeen = 0;          // bit n: chunk n was the current chunk in some frame
    uint32_t holds = 0;               // times playback started to wait at a chunk's end
    uint32_t heldFrames = 0;          // frames spent waiting
    float heldTimeLow = 1e9f;         // the cutscene's time while it waited, lowest...
    float heldTimeHigh = -1e9f;       // ...and highest
    float heldRenderLow = 1e9f;       // the time shown while it waited
    float heldRenderHigh = -1e9f;
    float heldRateHigh = -1.0f;  // the highest rate while it waited
    int32_t heldChunk = -1;      // the current chunk while it waited
    float heldChunkEnd = 0.0f;   // that chunk's end time
    float rateAfterHold = -1.0f; // the rate in the first frame after the wait
    float timeAfterHold = -1.0f; // the time in the frame after the wait
    float lastTime = 0.0f;       // the time it had reached in its last frame
};

bool sArmed = false;
cutsceneLog sLog;
bool sWasHeld = false;

void watchCutscene(uint32_t frame) {
    if (!sArmed || globals.cmgr == nullptr || globals.cmgr->csn == nullptr)
        return;
    const xCutscene* cs = globals.cmgr->csn;
    if (cs->ready == 0)
        return;
    if (sLog.frames++ == 0) {
        sLog.firstFrame = frame;
        sLog.firstFrameHasChunk1 = cs->readBusy == 0 && cs->nextNumber == 1;
    }
    if (cs->currentNumber >= 0 && cs->currentNumber < 32)
        sLog.chunksSeen |= 1u << cs->currentNumber;
    if (cs->held != 0) {
        if (!sWasHeld)
            sLog.holds++;
        sLog.heldFrames++;
        sLog.heldTimeLow = std::fmin(sLog.heldTimeLow, cs->time);
        sLog.heldTimeHigh = std::fmax(sLog.heldTimeHigh, cs->time);
        sLog.heldRenderLow = std::fmin(sLog.heldRenderLow, cs->renderTime);
        sLog.heldRenderHigh = std::fmax(sLog.heldRenderHigh, cs->renderTime);
        sLog.heldRateHigh = std::fmax(sLog.heldRateHigh, cs->rate);
        sLog.heldChunk = cs->currentNumber;
        if (cs->currentChunk.hdr != nullptr)
            sLog.heldChunkEnd = cs->currentChunk.hdr->endTime;
    } else if (sWasHeld) {
        sLog.rateAfterHold = cs->rate;
        sLog.timeAfterHold = cs->time;
    }
    sWasHeld = cs->held != 0;
    sLog.lastTime = cs->time;
}

// A chunk's read goes to the disc as 32 bytes and then the rest. Once the rest of the chunk
// before it has gone to the drive, the hold switch is set for the rest of the chosen chunk.
struct chunkHold {
    uint32_t beforeRest = 0, heldRest = 0;
    int polls = 0; // 0: no hold
    int step = 0;  // 1 once the hold is set, 2 once the held transfer was issued
};
chunkHold sHold;

void holdChunk(const DVDFileInfo*, int32_t, int32_t length, int32_t) {
    if (sHold.polls == 0 || globals.cmgr == nullptr)
        return;
    if (sHold.step == 0 && uint32_t(length) == sHold.beforeRest) {
        hostDvdHoldTransfer(int32_t(sHold.heldRest), sHold.polls, false);
        sHold.step = 1;
    } else if (sHold.step == 1 && uint32_t(length) == sHold.heldRest) {
        sHold.step = 2;
    }
}

// The drive's observer is cleared when the game starts it: set again every frame.
void watchDrive(uint32_t) {
    if (sArmed)
        hostDvdSetTransferObserver(holdChunk);
}

// Plays the README's run (its INI file and pad script) for `frames` frames, past the end of
// the cutscene, with `hold` on the cutscene's reads.
cutsceneLog playDemoCutscene(const chunkHold& hold, int frames, std::string* reports) {
    hostAddFrameObserver(watchCutscene);
    hostAddFrameObserver(watchDrive);
    sLog = {};
    sWasHeld = false;
    sHold = hold;
    sArmed = true;
    reportCapture capture;
    const hostRunResult r =
        runConsole({"-nodraw", "-data=" QV27_DEMO_DIR, "-input=" QV27_DEMO_DIR "/DEMO.PAD",
                    "-frames=" + std::to_string(frames)},
                   [](int argc, char** argv) { zMain(argc, argv); });
    sArmed = false;
    hostDvdSetTransferObserver(nullptr);
    hostDvdClearFaults();
    EXPECT_EQ(r.kind, HOST_STOP_POWER_OFF) << r.reason;
    *reports = reportCapture::text();
    return sLog;
}

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The table of contents the build wrote for "demo_intro".
struct demoToc {
    std::vector<uint8_t> bytes;
    xCutsceneTocView toc;
    bool found = false;
};
const demoToc& theDemoToc() {
    static demoToc t;
    if (!t.found) {
        const std::string ctoc = readFile("demo_gen/demo_intro.ctoc");
        t.bytes.assign(ctoc.begin(), ctoc.end());
        t.found = iCSTocFind(xAssetView(t.bytes.data(), uint32_t(t.bytes.size())),
                             xStrHash("demo_intro"), &t.toc);
    }
    return t;
}

// 2.5 seconds at 60 frames a second.
constexpr uint32_t kCutsceneFrames = 150;

} // namespace

TEST(zMainDemoCutscene, ChunkOneHeldBackDelaysTheLoadButNotThePlay) {
    QV27_NEEDS_DEMO();
    const demoToc& t = theDemoToc();
    ASSERT_TRUE(t.found);
    ASSERT_EQ(t.toc.numTime, 3u);
    chunkHold hold;
    hold.beforeRest = iCSChunkSize(t.toc, 0) - 32;
    hold.heldRest = iCSChunkSize(t.toc, 1) - 32;

    // Read in time, the two and a half seconds play in 150 frames without a wait, chunk
    // after chunk.
    std::string reports;
    const cutsceneLog plain = playDemoCutscene(hold, 380, &reports);
    EXPECT_TRUE(has(reports, "cutscene ended\n")) << reports;
    EXPECT_TRUE(plain.firstFrameHasChunk1);
    EXPECT_EQ(plain.chunksSeen, 0x7u);
    EXPECT_EQ(plain.holds, 0u);
    EXPECT_EQ(plain.frames, kCutsceneFrames);
    EXPECT_NEAR(plain.lastTime, 2.5f, 1.0f / 60.0f);

    // Chunk 1 comes late. The scene's cutscene trigger finishes the load at once, and the
    // load is done only when chunk 1 is in (chunks stream one ahead of playback): the load
    // waits for it, the cutscene starts at the same frame with both chunks in, never waits
    // at a chunk's end, and plays to its end.
    hold.polls = 40;
    const cutsceneLog held = playDemoCutscene(hold, 380, &reports);
    EXPECT_EQ(sHold.step, 2) << "the hold was never used";
    EXPECT_TRUE(has(reports, "cutscene ended\n")) << reports;
    EXPECT_FALSE(has(reports, "cutscene read failed")) << reports;
    EXPECT_TRUE(held.firstFrameHasChunk1);
    EXPECT_EQ(held.holds, 0u);
    EXPECT_EQ(held.firstFrame, plain.firstFrame);
    EXPECT_EQ(held.frames, plain.frames);
    EXPECT_NEAR(held.lastTime, 2.5f, 1.0f / 60.0f);
}

TEST(zMainDemoCutscene, AChunkHeldBackDuringPlayHoldsThePictureOnceThenPlaysToTheEnd) {
    QV27_NEEDS_DEMO();
    const demoToc& t = theDemoToc();
    ASSERT_TRUE(t.found);
    ASSERT_EQ(t.toc.numTime, 3u);
    // Chunk 2 is the first chunk read while the cutscene plays: when chunk 1 becomes the
    // current one (at 1 s), chunk 2 goes into the buffer chunk 0 leaves.
    chunkHold hold;
    hold.beforeRest = iCSChunkSize(t.toc, 1) - 32;
    hold.heldRest = iCSChunkSize(t.toc, 2) - 32;
    ASSERT_NE(hold.beforeRest, hold.heldRest);
    // Kept back well past chunk 1's end (at 2 s, a second after the read was issued).
    hold.polls = 100;

    std::string reports;
    const cutsceneLog log = playDemoCutscene(hold, 480, &reports);
    ASSERT_EQ(sHold.step, 2) << "the hold was never used";
    EXPECT_TRUE(has(reports, "cutscene ended\n")) << reports;
    EXPECT_FALSE(has(reports, "cutscene read failed")) << reports;

    // One wait, at chunk 1's end: the time stands exactly at 2 s at rate 0, and so does the
    // picture.
    EXPECT_EQ(log.holds, 1u);
    EXPECT_GT(log.heldFrames, 10u);
    EXPECT_EQ(log.heldChunk, 1);
    EXPECT_EQ(log.heldChunkEnd, 2.0f);
    EXPECT_EQ(log.heldTimeLow, 2.0f);
    EXPECT_EQ(log.heldTimeHigh, 2.0f);
    EXPECT_EQ(log.heldRenderLow, 2.0f);
    EXPECT_EQ(log.heldRenderHigh, 2.0f);
    EXPECT_EQ(log.heldRateHigh, 0.0f);

    // Once chunk 2 is in, playback goes on at the rate it had (1), into chunk 2 and to its
    // end: the cutscene plays its 150 frames plus the frames it waited.
    EXPECT_EQ(log.rateAfterHold, 1.0f);
    EXPECT_GE(log.timeAfterHold, 2.0f);
    EXPECT_LT(log.timeAfterHold, 2.0f + 1.5f / 60.0f);
    EXPECT_EQ(log.chunksSeen, 0x7u);
    EXPECT_NEAR(log.lastTime, 2.5f, 1.0f / 60.0f);
    EXPECT_GE(log.frames, kCutsceneFrames + log.heldFrames - 1);
    EXPECT_LE(log.frames, kCutsceneFrames + log.heldFrames + 1);
}
