#include "host/os/hostOS.h"
#include "host/video/hostVideo.h"
#include "testUtil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

using namespace qv27test;

// A picture that cannot be written once the run is under way (its file's name is taken by a
// directory here; a full disc alike) ends the run with status 1, naming the file and why.
TEST(hostVideoPictures, APictureThatCannotBeWrittenFailsTheRun) {
    std::string dir = scratchDir("video_png_fail");
    std::filesystem::create_directories(dir + "/frame000002.png");
    std::vector<uint8_t> pixels(640 * 480 * 4, 90);
    VIFrameBuffer fb{640, 480, pixels.data()};
    hostRunResult r = runConsole({"-frames=4", "-png=1,2,3", "-pngdir=" + dir}, [&](int, char**) {
        VIInit();
        VISetBlack(false);
        VISetNextFrameBuffer(&fb);
        VIFlush();
        for (;;)
            VIWaitForRetrace();
    });
    EXPECT_EQ(r.kind, HOST_STOP_POWER_OFF);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(std::string(r.message), dir + "/frame000002.png: Is a directory");
    // The pictures around it are written all the same.
    EXPECT_TRUE(std::filesystem::is_regular_file(dir + "/frame000001.png"));
}
