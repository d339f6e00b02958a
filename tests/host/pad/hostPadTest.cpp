/*
 * Tests the host pad layer. A text script lists, per port, frames and what the controller holds
 * from that frame on, and it can be queried by port and frame. Under runConsole, PADRead follows
 * the video frame count advanced by hostRetrace, with pull-out, failed reads, fixed status and
 * live controllers laid over the script. The parsed script outlives each call, as the bad-script
 * test shows, so tests that load one end with hostPadClearScript. The file also covers motor state
 * recorded per frame and the key latch that keeps short presses visible.
 */
#include "host/os/hostOS.h"
#include "host/pad/hostPad.h"
#include "testUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace qv27test;

namespace {

// Runs the parser on text under the name "t.pad", which appears in its messages. The 256-byte
// buffer is zero-filled first, so err is read up to the first NUL the parser leaves.
bool parse(const std::string& text, std::string* err = nullptr) {
    char buf[256] = {};
    bool ok = hostPadParseScript(text.data(), text.size(), "t.pad", buf, sizeof(buf));
    if (err)
        *err = buf;
    return ok;
}

} // namespace

TEST(hostPadScript, LinesHoldUntilTheNextLineOfTheirPort) {
    // The script covers comments, CRLF endings, blank lines, leading spaces and a tab, and an
    // empty item list (frame 10), which means a connected controller holding nothing. "p0 none"
    // means no controller. Port 1's frame 5 may follow port 0's frame 30 because frame order is
    // checked per port.
    ASSERT_TRUE(parse("# a comment\n"
                      "0: start\r\n"
                      "10:            # idle\n"
                      "20: a b z l r stick=40,-12 cstick=-128,127 lt=24 rt=255\n"
                      "\n"
                      "  30:\tp0 none\n"
                      "5: p1 x\n"
                      "40:\n"));
    hostPadStatus s = hostPadScriptStatus(0, 0);
    EXPECT_EQ(s.err, HOST_PAD_ERR_NONE);
    EXPECT_EQ(s.buttons, HOST_PAD_START);
    // Frame 9 still shows the frame-0 line; the frame-10 line replaces it only at frame 10.
    EXPECT_EQ(hostPadScriptStatus(0, 9).buttons, HOST_PAD_START);
    EXPECT_EQ(hostPadScriptStatus(0, 10).buttons, 0);

    s = hostPadScriptStatus(0, 25);
    EXPECT_EQ(s.buttons, HOST_PAD_A | HOST_PAD_B | HOST_PAD_Z | HOST_PAD_L | HOST_PAD_R);
    EXPECT_EQ(s.stickX, 40);
    EXPECT_EQ(s.stickY, -12);
    EXPECT_EQ(s.substickX, -128);
    EXPECT_EQ(s.substickY, 127);
    EXPECT_EQ(s.triggerL, 24);
    EXPECT_EQ(s.triggerR, 255);

    // Frame 35 falls under the "none" line from frame 30. Frame 1000 falls under the last line,
    // 40:, whose empty list means present and idle.
    EXPECT_EQ(hostPadScriptStatus(0, 35).err, HOST_PAD_ERR_NO_CONTROLLER);
    EXPECT_EQ(hostPadScriptStatus(0, 1000).err, HOST_PAD_ERR_NONE);

    // Before its first line a port other than 0 is empty.
    EXPECT_EQ(hostPadScriptStatus(1, 4).err, HOST_PAD_ERR_NO_CONTROLLER);
    EXPECT_EQ(hostPadScriptStatus(1, 5).buttons, HOST_PAD_X);
    // Port 2 is never named, so it reads as no controller at every frame.
    EXPECT_EQ(hostPadScriptStatus(2, 5).err, HOST_PAD_ERR_NO_CONTROLLER);

    // A new run starts from frame 0 again.
    EXPECT_EQ(hostPadScriptStatus(0, 3).buttons, HOST_PAD_START);
    // Clears the script so it does not carry into later tests.
    hostPadClearScript();
}

// Each message is matched as a substring, so some cases check only the reason and leave out the
// "t.pad line N:" prefix.
TEST(hostPadScript, BadLinesAreRefusedWithTheirLineAndItem) {
    struct badCase {
        const char* text;
        const char* message;
    } cases[] = {
        {"0: a\n1: q\n", "t.pad line 2: unknown item: 'q'"},
        {"x: a\n", "t.pad line 1: a line starts with its frame number and ':': 'x:'"},
        {"a\n", "line 1: a line starts with its frame number and ':'"},
        {"-1: a\n", "line 1: a line starts with its frame number and ':'"},
        {"99999999999: a\n", "line 1: a line starts with its frame number and ':'"},
        {"0: p4 a\n", "line 1: no such port (p0 to p3): 'p4'"},
        {"0: stick=41\n", "line 1: stick values must be X,Y in -128..127: 'stick=41'"},
        {"0: stick=128,0\n", "stick values must be X,Y in -128..127"},
        {"0: cstick=1,x\n", "stick values must be X,Y in -128..127"},
        {"0: lt=256\n", "line 1: trigger value must be 0..255: 'lt=256'"},
        {"0: rt=\n", "trigger value must be 0..255"},
        {"0: a a\n", "line 1: repeated item: 'a'"},
        {"0: lt=1 lt=2\n", "repeated item: 'lt=2'"},
        {"0: none a\n", "line 1: 'none' stands alone on its line: 'a'"},
        {"0: a none\n", "'none' stands alone on its line: 'none'"},
        {"5: a\n5: b\n", "line 2: frame is not after the port's previous line: '5'"},
        {"0: a\n0: p1 b\n1: A\n", "line 3: unknown item: 'A'"},
        {"0: a\x01\n", "line 1: unexpected byte: '0x01'"},
        {"0: \xC3\xA4\n", "unexpected byte: '0xC3'"},
    };
    for (const badCase& c : cases) {
        std::string err;
        EXPECT_FALSE(parse(c.text, &err)) << c.text;
        EXPECT_NE(err.find(c.message), std::string::npos) << c.text << " gave: " << err;
    }
    // The explicit length of 11 keeps the embedded NUL; built from the literal alone, the string
    // would stop at it.
    std::string nul("0: a\n1: b\0\n", 11);
    std::string err;
    EXPECT_FALSE(parse(nul, &err));
    EXPECT_NE(err.find("line 2: unexpected byte: '0x00'"), std::string::npos) << err;
    // err is reused here; parse assigns it again, so the check sees only this run's message.
    EXPECT_FALSE(parse("0: " + std::string(2000, 'a') + "\n", &err));
    EXPECT_NE(err.find("line 1: line too long"), std::string::npos) << err;
}

TEST(hostPadScript, ABadScriptLeavesTheCurrentOneInPlace) {
    ASSERT_TRUE(parse("0: y\n"));
    EXPECT_FALSE(parse("0: b\n1: what\n"));
    EXPECT_EQ(hostPadScriptStatus(0, 3).buttons, HOST_PAD_Y);
    hostPadClearScript();
    EXPECT_EQ(hostPadScriptStatus(0, 3).buttons, 0);
}

TEST(hostPad, ReadsFollowTheVideoFramesAndFaultsOverrideThem) {
    std::string dir = scratchDir("hostPad");
    std::string path = dir + "/in.pad";
    writeFile(path, "0: a\n2: b\n3: none\n4:\n");
    hostRunResult r = runConsole({"-frames=0", "-input=" + path}, [](int, char**) {
        PADInit();
        hostPadStatus st[HOST_PAD_PORTS];
        PADRead(st);
        EXPECT_EQ(st[0].buttons, HOST_PAD_A);
        EXPECT_EQ(st[1].err, HOST_PAD_ERR_NO_CONTROLLER);
        hostRetrace();
        hostRetrace();
        PADRead(st);
        EXPECT_EQ(st[0].buttons, HOST_PAD_B);

        // A pulled-out controller is missing whatever the script says, until plugged in.
        hostPadPullOut(0);
        PADRead(st);
        EXPECT_EQ(st[0].err, HOST_PAD_ERR_NO_CONTROLLER);
        hostPadPlugIn(0);
        PADRead(st);
        EXPECT_EQ(st[0].buttons, HOST_PAD_B);

        // Fails the next two reads of port 0 with a transfer error; the third read is normal
        // again.
        hostPadFailReads(0, 2);
        PADRead(st);
        EXPECT_EQ(st[0].err, HOST_PAD_ERR_TRANSFER);
        PADRead(st);
        EXPECT_EQ(st[0].err, HOST_PAD_ERR_TRANSFER);
        PADRead(st);
        EXPECT_EQ(st[0].err, HOST_PAD_ERR_NONE);

        hostRetrace();
        PADRead(st);
        EXPECT_EQ(st[0].err, HOST_PAD_ERR_NO_CONTROLLER);

        hostPadStatus fixed{};
        fixed.buttons = HOST_PAD_X;
        // A fixed status replaces the script for port 0 until hostPadUseScript, which goes back to
        // the script's frame-3 "none" line.
        hostPadSetStatus(0, fixed);
        PADRead(st);
        EXPECT_EQ(st[0].buttons, HOST_PAD_X);
        hostPadUseScript(0);
        PADRead(st);
        EXPECT_EQ(st[0].err, HOST_PAD_ERR_NO_CONTROLLER);

        // The counts show that the top bit resets port 0 and the 0x10000000 bit resets port 3,
        // while port 1 is left alone.
        PADReset(0x80000000u | 0x10000000u);
        EXPECT_EQ(hostPadResetCount(0), 1u);
        EXPECT_EQ(hostPadResetCount(3), 1u);
        EXPECT_EQ(hostPadResetCount(1), 0u);
        hostPowerOff();
    });
    // The body ends with hostPowerOff, so the run stops as a power-off rather than a halt.
    EXPECT_EQ(r.kind, HOST_STOP_POWER_OFF);
    hostPadClearScript();
}

// hostPadMotorAtFrame gives the motor state at the end of a frame, or -1 for a frame not yet
// ended. Only the last change within a frame counts, so frame 1's on, off, on, off ends off, and
// frame 2, with no changes, stays off.
TEST(hostPad, MotorStateIsRecordedPerFrame) {
    runConsole({"-frames=0"}, [](int, char**) {
        PADInit();
        EXPECT_EQ(hostPadMotorAtFrame(0, 0), -1); // frame 0 has not ended
        PADControlMotor(0, 1);
        hostRetrace(); // frame 0 ends with the motor on
        PADControlMotor(0, 0);
        PADControlMotor(0, 1);
        PADControlMotor(0, 0);
        hostRetrace(); // frame 1 ends with it off
        hostRetrace();
        PADControlMotor(0, 1);
        EXPECT_TRUE(hostPadMotorOn(0));
        EXPECT_FALSE(hostPadMotorOn(1));
        PADControlMotor(7, 1); // no such port: ignored
        EXPECT_EQ(hostPadMotorAtFrame(0, 0), 1);
        EXPECT_EQ(hostPadMotorAtFrame(0, 1), 0);
        EXPECT_EQ(hostPadMotorAtFrame(0, 2), 0);
        EXPECT_EQ(hostPadMotorAtFrame(0, 3), -1);
        // Port 1 was never driven, so an ended frame reads 0 for it.
        EXPECT_EQ(hostPadMotorAtFrame(1, 0), 0);
        hostPowerOff();
    });
}

// A failed load halts the run, and the halt reason carries the file's path where the parser tests
// show "t.pad".
TEST(hostPad, ABadOrMissingScriptHaltsTheConsoleWithItsMessage) {
    std::string dir = scratchDir("hostPadBad");
    std::string path = dir + "/bad.pad";
    writeFile(path, "0: a\n10: stick=1\n");
    reportCapture capture;
    hostRunResult r = runConsole({"-input=" + path}, [](int, char**) { PADInit(); });
    EXPECT_EQ(r.kind, HOST_STOP_HALT);
    EXPECT_EQ(std::string(r.reason), path + " line 2: stick values must be X,Y in -128..127: "
                                            "'stick=1'");

    // A path that does not exist also halts, with a "cannot be opened" reason.
    r = runConsole({"-input=" + dir + "/none.pad"}, [](int, char**) { PADInit(); });
    EXPECT_EQ(r.kind, HOST_STOP_HALT);
    EXPECT_NE(std::string(r.reason).find("cannot be opened"), std::string::npos);
}

// With no -input option, inputFile is empty, port 0 reads as a connected idle controller and the
// other ports read as empty.
TEST(hostPad, WithoutAScriptPortZeroHoldsAnIdleController) {
    runConsole({}, [](int, char**) {
        EXPECT_STREQ(hostGetOptions().inputFile, "");
        PADInit();
        hostPadStatus st[HOST_PAD_PORTS];
        PADRead(st);
        EXPECT_EQ(st[0].err, HOST_PAD_ERR_NONE);
        EXPECT_EQ(st[0].buttons, 0);
        for (int p = 1; p < HOST_PAD_PORTS; p++)
            EXPECT_EQ(st[p].err, HOST_PAD_ERR_NO_CONTROLLER);
    });
}

// Loads the demo script from QV27_DEMO_DIR from disk and checks three frames of it for port 0.
TEST(hostPadScript, TheDemoScriptIsGood) {
    char err[256] = {};
    std::string path = std::string(QV27_DEMO_DIR) + "/DEMO.PAD";
    EXPECT_TRUE(hostPadLoadScript(path.c_str(), err, sizeof(err))) << err;
    EXPECT_EQ(hostPadScriptStatus(0, 120).buttons, 0);
    EXPECT_EQ(hostPadScriptStatus(0, 560).buttons, HOST_PAD_START);
    EXPECT_EQ(hostPadScriptStatus(0, 400).err, HOST_PAD_ERR_NO_CONTROLLER);
    hostPadClearScript();
}

// Runs outside runConsole. Only port 1 is named in the script, so port 0 keeps its live status and
// port 3, never set, keeps the default of no controller.
TEST(hostPad, ScriptTakesPrecedenceOverLiveControllersForItsPorts) {
    PADInit();
    ASSERT_TRUE(parse("0: p1 b\n"));
    hostPadStatus live{};
    live.buttons = HOST_PAD_X;
    live.stickX = 100;
    hostPadSetLive(0, live);
    hostPadSetLive(1, live);
    hostPadStatus missing{};
    missing.err = HOST_PAD_ERR_NO_CONTROLLER;
    hostPadSetLive(2, missing);
    hostPadStatus st[HOST_PAD_PORTS];
    PADRead(st);
    EXPECT_EQ(st[0].buttons, HOST_PAD_X); // the script leaves port 0 to the live controller
    EXPECT_EQ(st[0].stickX, 100);
    EXPECT_EQ(st[1].buttons, HOST_PAD_B); // the script names port 1
    EXPECT_EQ(st[2].err, HOST_PAD_ERR_NO_CONTROLLER);
    EXPECT_EQ(st[3].err, HOST_PAD_ERR_NO_CONTROLLER); // never set: its default
    hostPadClearScript();
    hostPadClearLive();
}

// The latch shows a press in the next read even if the key was released before it. "dudu" still
// shows only once, and a release with no press before it shows nothing.
TEST(hostKeyLatch, EveryPressBetweenTwoReadsShowsInAtLeastOneRead) {
    // Each case: the changes that arrive before each read ("d" down, "u" up), and what the
    // reads show.
    struct {
        const char* name;
        std::vector<std::string> changes;
        std::vector<bool> shown;
    } const cases[] = {
        {"held over three reads", {"d", "", "u", ""}, {true, true, false, false}},
        {"a tap between two reads", {"", "du", ""}, {false, true, false}},
        {"two taps between two reads", {"dudu", ""}, {true, false}},
        {"let go and pressed again", {"d", "ud", ""}, {true, false, true}},
        {"a repeated press is no new press", {"d", "d", "u"}, {true, true, false}},
        {"a release of a key not down", {"u", ""}, {false, false}},
    };
    for (const auto& c : cases) {
        // A zeroed latch per case keeps one case's key state out of the next.
        hostKeyLatch k{};
        // Equal lengths are required because shown[i] is indexed by the same i as changes.
        ASSERT_EQ(c.changes.size(), c.shown.size()) << c.name;
        for (size_t i = 0; i < c.changes.size(); i++) {
            for (char ch : c.changes[i])
                hostKeyLatchChange(&k, ch == 'd');
            EXPECT_EQ(hostKeyLatchRead(&k), c.shown[i]) << c.name << ", read " << i;
        }
    }
}
