// The drawn stretch a test gives the next run of the program holds for that run only: the
// run after it, in the same process, draws every frame.
#include "host/os/hostOS.h"
#include "main/zMain.h"
#include "testUtil.h"
#include "zMainDrawFrom.h"
#include "testLacks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qv27test;

namespace {

std::vector<uint32_t> sUndrawn; // the frames the run draws nothing after
bool sWatching = false;

void watchDrawing(uint32_t frame) {
    if (sWatching && hostEditOptions().noDraw)
        sUndrawn.push_back(frame);
}

hostRunResult shortRun() {
    return runConsole({"-data=" QV27_DEMO_DIR, "-frames=40"},
                      [](int argc, char** argv) { zMain(argc, argv); });
}

} // namespace

TEST(zMainDrawFrom, ARunEndingBeforeItsStretchLeavesTheNextRunDrawingEveryFrame) {
    QV27_NEEDS_DEMO();
    // The stretch starts past the run's end (as a picture run switched off at its last
    // picture leaves an open-ended one): the run draws nothing after its first frame.
    drawFrom(500);
    hostAddFrameObserver(watchDrawing);
    sUndrawn.clear();
    sWatching = true;
    ASSERT_EQ(shortRun().exitCode, 0);
    EXPECT_GT(sUndrawn.size(), 30u) << "the stretch's run draws nothing before frame 500";

    sUndrawn.clear();
    ASSERT_EQ(shortRun().exitCode, 0);
    sWatching = false;
    EXPECT_TRUE(sUndrawn.empty()) << "the next run skipped drawing from frame " << sUndrawn[0];
}
