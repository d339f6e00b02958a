#include "host/os/hostOS.h"
#include "host/video/hostVideo.h"
#include "testGolden.h"
#include "testUtil.h"

#include <gtest/gtest.h>

#include <cstdio>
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

// The screen goes black, shows a picture, goes black and shows it again: each black frame
// is opaque black over the whole screen, each other frame the picture, pixel for pixel.
TEST(hostVideoPictures, TheScreenGoesBlackAgainAfterShowingAPicture) {
    std::string dir = scratchDir("video_black_again");
    const uint8_t greyPixel[4] = {90, 90, 90, 255};
    std::vector<uint8_t> pixels(640 * 480 * 4);
    for (size_t i = 0; i < pixels.size(); i++)
        pixels[i] = greyPixel[i % 4];
    VIFrameBuffer fb{640, 480, pixels.data()};
    hostRunResult r = runConsole({"-frames=5", "-png=1,2,3,4", "-pngdir=" + dir}, [&](int, char**) {
        VIInit();
        VISetNextFrameBuffer(&fb);
        VIFlush();
        for (bool black : {true, false, true, false}) {
            VISetBlack(black);
            VIWaitForRetrace();
        }
        for (;;)
            VIWaitForRetrace();
    });
    EXPECT_EQ(r.exitCode, 0) << r.message;
    const uint8_t blackPixel[4] = {0, 0, 0, 255};
    for (int frame = 1; frame <= 4; frame++) {
        SCOPED_TRACE(frame);
        pngPicture got;
        char name[32];
        std::snprintf(name, sizeof name, "/frame%06d.png", frame);
        ASSERT_TRUE(readPng(dir + name, got));
        ASSERT_EQ(got.width, 640u);
        ASSERT_EQ(got.height, 480u);
        size_t wrong = 0;
        for (size_t i = 0; i < got.rgba.size(); i++)
            wrong += got.rgba[i] != (frame % 2 == 1 ? blackPixel : greyPixel)[i % 4] ? 1 : 0;
        EXPECT_EQ(wrong, 0u);
    }
}

// -drawlead=N: the renderer draws a picture's frame and the N frames before it and nothing
// in between (the frame a retrace ends is the one drawn before it); without it every frame.
TEST(hostVideoPictures, DrawLeadDrawsOnlyThePicturesAndTheFramesBeforeThem) {
    const std::string dir = scratchDir("video_draw_lead");
    struct leadCase {
        std::vector<std::string> args;
        std::vector<uint32_t> drawn; // of frames 1 to 18
    } cases[] = {
        {{"-png=8,15", "-drawlead=3"}, {5, 6, 7, 8, 12, 13, 14, 15}},
        {{"-png=2,4", "-drawlead=1"}, {1, 2, 3, 4}},
        {{"-drawlead=5"}, {}},
        {{"-png=8,15"}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}},
        {{"-png=8", "-drawlead=3", "-nodraw"}, {}},
    };
    for (const leadCase& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back("-frames=19");
        args.push_back("-pngdir=" + dir);
        std::string name;
        for (const std::string& a : c.args)
            name += a + " ";
        SCOPED_TRACE(name);
        std::vector<uint8_t> pixels(640 * 480 * 4, 90);
        VIFrameBuffer fb{640, 480, pixels.data()};
        std::vector<uint32_t> drawn;
        hostRunResult r = runConsole(args, [&](int, char**) {
            VIInit();
            VISetBlack(false);
            VISetNextFrameBuffer(&fb);
            VIFlush();
            for (uint32_t frame = 1;; frame++) {
                if (!hostSkipsDrawing() && frame <= 18)
                    drawn.push_back(frame);
                VIWaitForRetrace();
            }
        });
        EXPECT_EQ(r.exitCode, 0) << r.message;
        EXPECT_EQ(drawn, c.drawn);
    }
    // A run after them in the same process draws again.
    hostResetOptions();
    EXPECT_FALSE(hostSkipsDrawing());
}
