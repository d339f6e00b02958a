// The console's reset button and OSResetSystem: a restart boots the program again in the
// same process (the frame count and the clock go on), the two console resets end the run with
// statuses of their own; the reset callback on a press; thread priorities; and the ROM font.
#include "host/dvd/hostDvd.h"
#include "host/gfx/hostGxTexture.h"
#include "host/os/hostOS.h"
#include "host/pad/hostPad.h"
#include "testUtil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qv27test;

namespace {

// The lambda body runs once per boot, and sBoots picks the slot in sFrameAtBoot and sTimeAtBoot,
// so these arrays hold at most four boots.
int sBoots = 0;
uint32_t sFrameAtBoot[4] = {};
OSTime sTimeAtBoot[4] = {};
int sPowerOns = 0;
void countPowerOn() {
    sPowerOns++;
}

} // namespace

TEST(hostReset, ARestartBootsTheProgramAgainFromPowerOn) {
    sBoots = 0;
    sPowerOns = 0;
    // The counter is zeroed just before the run, so only this run's power-ons count: one at the
    // start and one at the restart, which gives 2.
    hostAddPowerOnHook(countPowerOn);
    // Taken before the run, so the later check expects exactly one more reset call, whatever
    // earlier tests left in the count.
    const uint32_t calls = hostResetCallCount();
    reportCapture capture;
    hostRunResult r = runConsole({"-frames=100"}, [](int, char**) {
        OSInit();
        sFrameAtBoot[sBoots] = hostFrameCount();
        sTimeAtBoot[sBoots] = OSGetTime();
        // Post-increment: the first boot sees 0, records slot 0 and resets; the second boot
        // records slot 1 and drops into the endless retrace loop until the frame limit switches
        // the console off.
        if (sBoots++ == 0) {
            for (int i = 0; i < 5; i++)
                hostRetrace();
            // A restart with no forced menu boots the program again in the same process and never
            // returns here.
            OSResetSystem(0, 0, false);
            ADD_FAILURE() << "OSResetSystem returned";
        }
        for (;;)
            hostRetrace();
    });
    EXPECT_EQ(r.kind, HOST_STOP_POWER_OFF) << r.reason;
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(sBoots, 2);
    EXPECT_EQ(sPowerOns, 2);
    EXPECT_EQ(hostRestartCount(), 1u);
    EXPECT_EQ(hostResetCallCount(), calls + 1);
    // The run's frame count and clock went on through the restart; the frame limit held.
    EXPECT_EQ(sFrameAtBoot[1], 5u);
    EXPECT_GT(sTimeAtBoot[1], sTimeAtBoot[0]);
    // The limit counts frames across the restart: the run ends at 100 in all, not at 105.
    EXPECT_EQ(hostFrameCount(), 100u);
    EXPECT_NE(reportCapture::text().find("restarts"), std::string::npos);
}

TEST(hostReset, ConsoleResetsEndTheRunWithStatusesOfTheirOwn) {
    struct row {
        int reset;
        bool menu;
        int exitCode;
        const char* says;
    };
    const row rows[] = {{1, false, HOST_EXIT_CONSOLE_RESET, "no console start-up"},
                        {1, true, HOST_EXIT_CONSOLE_MENU, "no such menu"}};
    // The run lambda captures nothing, so it reads the current row through this static pointer.
    static const row* current;
    for (const row& w : rows) {
        current = &w;
        hostRunResult r = runConsole({}, [](int, char**) {
            hostRetrace();
            // Unlike the restart above, these calls end the run, and the exit code depends on the
            // menu flag.
            OSResetSystem(current->reset, 0, current->menu);
        });
        EXPECT_EQ(r.kind, HOST_STOP_POWER_OFF);
        EXPECT_EQ(r.exitCode, w.exitCode);
        EXPECT_NE(std::string(r.message).find(w.says), std::string::npos) << r.message;
        EXPECT_EQ(hostLastResetCall().reset, w.reset);
        EXPECT_EQ(hostLastResetCall().forceMenu, w.menu);
        // Neither row boots the program again.
        EXPECT_EQ(hostRestartCount(), 0u);
    }
    // Distinct codes let a caller tell the two resets apart.
    EXPECT_NE(HOST_EXIT_CONSOLE_RESET, HOST_EXIT_CONSOLE_MENU);
}

namespace {
std::vector<uint32_t> sCallbackFrames;
OSThread* sCallbackThread = nullptr;
} // namespace

TEST(hostReset, EachPressCallsTheResetCallbackOnTheMainThread) {
    sCallbackFrames.clear();
    hostRunResult r = runConsole({"-frames=30"}, [](int, char**) {
        OSSetResetCallback([] {
            sCallbackFrames.push_back(hostFrameCount());
            sCallbackThread = OSGetCurrentThread();
        });
        for (;;) {
            const uint32_t f = hostFrameCount();
            // Held over frames 5 to 9 and 20 to 21.
            hostSetResetButton(HOST_RESET_TEST, (f >= 4 && f < 9) || (f >= 19 && f < 21));
            hostRetrace();
            EXPECT_EQ(OSGetResetButtonState(), (f >= 4 && f < 9) || (f >= 19 && f < 21));
        }
    });
    // Releases the test's hold so that later runs do not start with the button down.
    hostSetResetButton(HOST_RESET_TEST, false);
    EXPECT_EQ(r.kind, HOST_STOP_POWER_OFF);
    EXPECT_EQ(sCallbackFrames, (std::vector<uint32_t>{5, 20}));
    EXPECT_NE(sCallbackThread, nullptr);
    // A power-on forgets the callback.
    runConsole({"-frames=3"}, [](int, char**) {
        // The previous callback comes back from this call; null shows that the new power-on
        // dropped the callback set by the run above.
        EXPECT_EQ(OSSetResetCallback(nullptr), nullptr);
        for (;;)
            hostRetrace();
    });
}

TEST(hostReset, ThePadScriptHoldsTheButtonWhileItsLineIsInForce) {
    char err[256] = {};
    const std::string script = "0:\n3: reset\n6: a\n8: p1 reset\n9: p1\n";
    const std::string dir = scratchDir("pad");
    writeFile(dir + "/R.PAD", script);
    static std::vector<int> held;
    held.clear();
    // The script source is cleared before and after the run so that no held state carries across
    // tests.
    hostSetResetButton(HOST_RESET_SCRIPT, false);
    runConsole({"-frames=12", "-input=" + dir + "/R.PAD"}, [](int, char**) {
        PADInit();
        for (;;) {
            held.push_back(OSGetResetButtonState() ? 1 : 0);
            hostRetrace();
        }
    });
    hostPadClearScript();
    hostSetResetButton(HOST_RESET_SCRIPT, false);
    EXPECT_EQ(held, (std::vector<int>{0, 0, 0, 1, 1, 1, 0, 0, 1, 0, 0, 0}));
    // The item once a line.
    const std::string twice = "0: reset reset\n";
    // Parsing fails and writes the reason into err.
    EXPECT_FALSE(hostPadParseScript(twice.data(), twice.size(), "t", err, sizeof(err)));
    EXPECT_NE(std::string(err).find("repeated item: 'reset'"), std::string::npos) << err;
}

TEST(hostThreads, ANewPriorityTakesEffectAtOnce) {
    static std::vector<std::string> order;
    order.clear();
    runConsole({}, [](int, char**) {
        static OSThread t;
        static uint8_t stack[1024];
        OSCreateThread(
            &t,
            [](void*) -> void* {
                order.push_back("thread runs");
                // Lowered below the main thread, it gives way at once.
                OSSetThreadPriority(OSGetCurrentThread(), 31);
                order.push_back("thread again");
                return nullptr;
            },
            nullptr, stack + sizeof(stack), sizeof(stack), 20, 0);
        OSResumeThread(&t); // lower than main: waits
        order.push_back("main");
        // 32 is refused, and the thread stays at 20.
        EXPECT_FALSE(OSSetThreadPriority(&t, 32));
        // Raised above the main thread, the thread runs inside this call, before "main again" is
        // logged.
        EXPECT_TRUE(OSSetThreadPriority(&t, 2)); // now higher: runs at once
        order.push_back("main again");
        OSJoinThread(&t, nullptr);
        // The priority the thread set on itself stays after it ends.
        EXPECT_EQ(OSGetThreadPriority(&t), 31);
        hostPowerOff();
    });
    EXPECT_EQ(order,
              (std::vector<std::string>{"main", "thread runs", "main again", "thread again"}));
}

TEST(hostRomFont, CodesFrom0x20To0xFFWithTheTrademarkAt0x99) {
    OSInit();
    char c = 'A';
    void* image = nullptr;
    int32_t x, y, w;
    // Until OSInitFont loads the font, lookups return null.
    EXPECT_EQ(OSGetFontTexture(&c, &image, &x, &y, &w), nullptr); // not loaded yet
    // sheetImage is an offset into this buffer, checked below to lie inside the font data.
    std::vector<uint8_t> buffer(OS_FONT_SIZE_ANSI + 32);
    OSFontHeader* font = reinterpret_cast<OSFontHeader*>(buffer.data());
    ASSERT_TRUE(OSInitFont(font));
    EXPECT_EQ(OSGetFontEncode(), OS_FONT_ENCODE_ANSI);
    EXPECT_EQ(font->firstChar, 0x20);
    EXPECT_EQ(font->lastChar, 0xFF);
    EXPECT_EQ(font->sheetFormat, HOST_GX_TF_I4);
    ASSERT_LE(uint64_t(font->sheetImage) + font->sheetSize, OS_FONT_SIZE_ANSI);
    ASSERT_EQ(hostGxTexLevelSize(font->sheetFormat, font->sheetWidth, font->sheetHeight),
              font->sheetSize);
    // The decoder writes four bytes per texel, and ink tests only the first byte of each.
    std::vector<uint8_t> rgba(size_t(font->sheetWidth) * font->sheetHeight * 4);
    hostGxTexDecode(font->sheetFormat, 0, font->sheetWidth, font->sheetHeight,
                    buffer.data() + font->sheetImage, nullptr, rgba.data());
    // Lit texels in a glyph's cell.
    auto ink = [&](int code) {
        char ch = char(code);
        int32_t gx = 0, gy = 0, gw = 0;
        const char* next = OSGetFontTexture(&ch, nullptr, &gx, &gy, &gw);
        // A single-byte code is consumed, so the returned pointer is one past it.
        EXPECT_EQ(next, &ch + 1);
        EXPECT_LE(gx + font->cellWidth, font->sheetWidth);
        EXPECT_LE(gy + font->cellHeight, font->sheetHeight);
        int lit = 0;
        for (int yy = gy; yy < gy + font->cellHeight; yy++)
            for (int xx = gx; xx < gx + font->cellWidth; xx++)
                lit += rgba[(size_t(yy) * font->sheetWidth + size_t(xx)) * 4] > 0 ? 1 : 0;
        return lit;
    };
    EXPECT_EQ(ink(' '), 0);
    for (int code = 0x21; code <= 0x7E; code++)
        EXPECT_GT(ink(code), 0) << code;
    for (int code = 0xA1; code <= 0xFF; code++)
        EXPECT_GT(ink(code), 0) << code;
    // The trademark cell holds both T and M, so it lights more texels than T alone.
    EXPECT_GT(ink(0x99), ink('T')); // the trademark sign: T and M
    // Narrow and wide glyphs advance by their own widths; every glyph fits its cell.
    auto width = [](char ch) {
        int32_t gw = 0;
        OSGetFontTexture(&ch, nullptr, nullptr, nullptr, &gw);
        return gw;
    };
    EXPECT_LT(width('i'), width('m'));
    EXPECT_GT(width(' '), 0);
    for (int code = 0x20; code <= 0xFF; code++)
        EXPECT_LE(width(char(code)), font->cellWidth) << code;
    // A code outside the font shows its invalid-character glyph.
    char low = 0x07;
    int32_t lx, ly, qx, qy;
    // The invalid-character code is taken from the header, and its cell position is compared with
    // that of 0x07, which lies below firstChar.
    char q = char(font->invalChar);
    OSGetFontTexture(&low, nullptr, &lx, &ly, nullptr);
    OSGetFontTexture(&q, nullptr, &qx, &qy, nullptr);
    EXPECT_EQ(lx, qx);
    EXPECT_EQ(ly, qy);
    // A null header is refused.
    EXPECT_FALSE(OSInitFont(nullptr));
    // A power-on drops the loaded font, so lookups return null again.
    OSInit(); // the next power-on forgets it
    EXPECT_EQ(OSGetFontTexture(&c, nullptr, nullptr, nullptr, nullptr), nullptr);
}
