/*
 * Drives the system layer's start-up and services on the host console. Each boot runs inside
 * runConsole, with hooks installed through iSystemSetInitHooks and kit failures injected through
 * hostRwSetFaults. Results are copied into static structs that the captureless lambdas can reach.
 * Each helper puts back the hooks, faults and globals it changed, so the next test starts from
 * defaults. The remaining tests cover TextureRead against an asset lookup and a real dictionary,
 * the calendar text, the ARAM block table in AramMgr, and the periodic alarm callback.
 */
#include "core/mem/xMemMgr.h"
#include "core/str/xString.h"
#include "host/gfx/hostRpPlugins.h"
#include "host/gfx/hostRwCamera.h"
#include "host/gfx/hostRwEngine.h"
#include "host/gfx/hostRwRaster.h"
#include "host/gfx/hostRwRenderState.h"
#include "host/gfx/hostRwStream.h"
#include "host/gfx/hostRwTexDict.h"
#include "host/os/hostOS.h"
#include "host/video/hostVideo.h"
#include "platform/system/iSystem.h"
#include "testUtil.h"
#include "tools/lib/gxTexEncoder.h"
#include "tools/lib/mdlWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace qv27test;

namespace {

// The start-up hooks that ran, in order, each with what the kit had come to by then.
struct hookSeen {
    // The hook's name, taken from the template argument of seen.
    std::string hook;
    RwEngineStatus kit;
    // The bitmask from hostRpAttachedPlugins at the moment the hook ran, in the same bits as
    // kAllPlugins.
    RwUInt32 plugins;
};
// Filled by seen during a boot; cleared at the start of each bootFirstHalf and copied out at its
// end.
std::vector<hookSeen> gSeen;

// Each instantiation is a distinct captureless function, so it fits the plain function-pointer
// hook slots. The name must be a constant with linkage, which is why the names are constexpr
// arrays.
template <const char* Name> void seen() {
    gSeen.push_back({Name, RwEngineGetStatus(), hostRpAttachedPlugins()});
}
constexpr char kDebug[] = "debug";
constexpr char kPad[] = "pads";
constexpr char kSound[] = "sound manager";
constexpr char kMath[] = "math";
constexpr char kMath3[] = "3D math";

// The hooks in the order they ran, plus the kit's status and attached plugins after iSystemInit
// returned.
struct bootResult {
    std::vector<hookSeen> hooks;
    RwEngineStatus kit;
    RwUInt32 plugins;
};

// Boots the first half with recording hooks.
bootResult bootFirstHalf(uint32_t faults) {
    // Static because the lambda given to runConsole captures nothing, so it can only write to
    // storage with static duration; it is reset on every call.
    static bootResult out;
    out = bootResult{};
    gSeen.clear();
    hostRwReset();
    // A mask of HOST_RW_FAIL_ bits, set before booting so iSystemInit meets it, and cleared again
    // after the run.
    hostRwSetFaults(faults);
    iSystemInitHooks hooks{};
    hooks.debugInit = seen<kDebug>;
    // Memory is set up for real; only the other hooks record.
    hooks.memInit = xMemInit;
    hooks.padInit = seen<kPad>;
    hooks.sndMgrInit = seen<kSound>;
    hooks.mathInit = seen<kMath>;
    hooks.math3Init = seen<kMath3>;
    iSystemSetInitHooks(hooks);
    runConsole({"-frames=50"}, [](int, char**) {
        iSystemInit(4);
        out.kit = RwEngineGetStatus();
        out.plugins = hostRpAttachedPlugins();
        hostPowerOff();
    });
    out.hooks = gSeen;
    // Empty hooks leave later tests without the recording callbacks.
    iSystemSetInitHooks(iSystemInitHooks{});
    hostRwSetFaults(0);
    return out;
}

// hostRpAttachedPlugins reports each attached plugin with the same bit as its fault flag, so this
// mask means all seven attached.
constexpr RwUInt32 kAllPlugins = HOST_RW_FAIL_WORLD_PLUGIN | HOST_RW_FAIL_COLLISION_PLUGIN |
                                 HOST_RW_FAIL_MATFX_PLUGIN | HOST_RW_FAIL_SKIN_PLUGIN |
                                 HOST_RW_FAIL_HANIM_PLUGIN | HOST_RW_FAIL_USERDATA_PLUGIN |
                                 HOST_RW_FAIL_PTANK_PLUGIN;

// Drops the recorded states so whole hook sequences compare with one EXPECT_EQ.
std::vector<std::string> hookNames(const std::vector<hookSeen>& v) {
    std::vector<std::string> r;
    for (const hookSeen& h : v)
        r.push_back(h.hook);
    return r;
}

} // namespace

TEST(iSystemInit, StartsInOrderWithThePluginsUpToTheFirstThatFails) {
    const std::vector<std::string> order = {kDebug, kPad, kSound, kMath, kMath3};

    bootResult all = bootFirstHalf(0);
    EXPECT_EQ(hookNames(all.hooks), order);
    // The kit starts between the pads and the sound manager, with every plugin.
    ASSERT_EQ(all.hooks.size(), 5u);
    // Index 1 is the pads hook and the kit is still idle there, so the kit is initialised after
    // the pads and before the sound manager.
    EXPECT_EQ(all.hooks[1].kit, rwENGINESTATUSIDLE);
    EXPECT_EQ(all.hooks[2].kit, rwENGINESTATUSINITED);
    EXPECT_EQ(all.hooks[2].plugins, kAllPlugins);
    EXPECT_EQ(all.kit, rwENGINESTATUSINITED);
    EXPECT_EQ(all.plugins, kAllPlugins);

    // Attaching stops at the skin plugin; the rest of the start-up still runs.
    bootResult skinFails = bootFirstHalf(HOST_RW_FAIL_SKIN_PLUGIN);
    EXPECT_EQ(hookNames(skinFails.hooks), order);
    // Plugins attach in the order world, collision, matfx, skin and so on, so a failing skin
    // plugin leaves only the three before it.
    EXPECT_EQ(skinFails.plugins,
              static_cast<RwUInt32>(HOST_RW_FAIL_WORLD_PLUGIN | HOST_RW_FAIL_COLLISION_PLUGIN |
                                    HOST_RW_FAIL_MATFX_PLUGIN));

    // A kit that cannot start gets no plugins either.
    bootResult initFails = bootFirstHalf(HOST_RW_FAIL_INIT);
    EXPECT_EQ(hookNames(initFails.hooks), order);
    // With HOST_RW_FAIL_INIT the kit stays idle and no plugin is reported attached.
    EXPECT_EQ(initFails.kit, rwENGINESTATUSIDLE);
    EXPECT_EQ(initFails.plugins, 0u);
}

namespace {

// A snapshot after iRenderWareInit2: its return value, the blanking, the engine status, the
// retrace rate, video mode 0, the retraces spent in the call, the cull render state, and whether
// TextureRead became the texture read callback.
struct graphicsResult {
    int result;
    bool black;
    RwEngineStatus status;
    int retraceRate;
    RwVideoMode mode;
    uint32_t frames;
    RwInt32 cull;
    bool readCallBack;
};

graphicsResult bootGraphics(int32_t vidMode, uint32_t width, uint32_t height, uint32_t faults) {
    static graphicsResult out;
    // Static so the captureless console lambda can read the fault mask.
    static uint32_t sFaults;
    out = graphicsResult{};
    sFaults = faults;
    // The video mode and frame-buffer size are globals read during start-up; they are put back to
    // 0, 640 and 480 after the run.
    gVidMode = vidMode;
    FB_XRES = width;
    FB_YRES = height;
    hostRwReset();
    iSystemInitHooks hooks{};
    hooks.memInit = xMemInit;
    iSystemSetInitHooks(hooks);
    runConsole({"-frames=50"}, [](int, char**) {
        iSystemInit(4);
        // Faults are set only after iSystemInit, so the first half succeeds and only
        // iRenderWareInit2 meets them.
        hostRwSetFaults(sFaults);
        uint32_t f0 = hostFrameCount();
        out.result = iRenderWareInit2();
        // Counts only the retraces spent inside iRenderWareInit2.
        out.frames = hostFrameCount() - f0;
        out.black = VIGetBlack();
        out.status = RwEngineGetStatus();
        out.retraceRate = hostGetRetraceRate();
        // Mode index 0 is read back; its width and height follow FB_XRES and FB_YRES.
        RwEngineGetVideoModeInfo(&out.mode, 0);
        RwRenderStateGet(rwRENDERSTATECULLMODE, &out.cull);
        out.readCallBack = RwTextureGetReadCallBack() == TextureRead;
        hostRwSetFaults(0);
        hostPowerOff();
    });
    gVidMode = 0;
    FB_XRES = 640;
    FB_YRES = 480;
    iSystemSetInitHooks(iSystemInitHooks{});
    return out;
}

} // namespace

TEST(iRenderWareInit2, OpensStartsAndShowsTwoBlackFrames) {
    // Video mode 1 with a 512 by 528 buffer runs at 50 retraces a second; mode 0 below runs at 60.
    graphicsResult pal = bootGraphics(1, 512, 528, 0);
    EXPECT_EQ(pal.result, 0);
    EXPECT_FALSE(pal.black);
    EXPECT_EQ(pal.status, rwENGINESTATUSSTARTED);
    EXPECT_EQ(pal.retraceRate, 50);
    EXPECT_EQ(pal.mode.width, 512);
    EXPECT_EQ(pal.mode.height, 528);
    EXPECT_EQ(pal.cull, rwCULLMODECULLBACK);
    EXPECT_TRUE(pal.readCallBack);
    // One retrace blanked, both buffers shown, one more before the video comes on.
    EXPECT_EQ(pal.frames, 4u);

    graphicsResult ntsc = bootGraphics(0, 512, 480, 0);
    EXPECT_EQ(ntsc.result, 0);
    EXPECT_EQ(ntsc.retraceRate, 60);
    EXPECT_EQ(ntsc.mode.height, 480);
}

TEST(iRenderWareInit2, FailedOpenOrStartReturnsOneWithTheVideoBlank) {
    // Both faults must give result 1, leave the video black, and never install the read callback.
    for (uint32_t fault : {HOST_RW_FAIL_OPEN, HOST_RW_FAIL_START}) {
        graphicsResult r = bootGraphics(0, 512, 480, fault);
        EXPECT_EQ(r.result, 1) << fault;
        EXPECT_TRUE(r.black) << fault;
        EXPECT_EQ(r.status, rwENGINESTATUSIDLE) << fault; // closed and terminated
        EXPECT_FALSE(r.readCallBack) << fault;
    }
}

TEST(iSystemInitRWFailSafe, ModeFollowsTheTvFormat) {
    struct {
        VITVFormat tv;
        int height;
    } cases[] = {{VI_NTSC, 480},
                 {VI_PAL, 528},
                 {VI_MPAL, 480},
                 {VI_EURGB60, 528},
                 {static_cast<VITVFormat>(3), 480}};
    // Expected heights are 528 for PAL and EURGB60, and 480 for NTSC, MPAL and the cast value; the
    // width is 512 in every case.
    for (const auto& c : cases) {
        hostRwReset();
        hostVideoSetTvFormat(c.tv);
        iSystemInitRWFailSafe();
        RwVideoMode mode{};
        ASSERT_NE(RwEngineGetVideoModeInfo(&mode, 0), nullptr) << c.tv;
        EXPECT_EQ(mode.width, 512) << c.tv;
        EXPECT_EQ(mode.height, c.height) << c.tv;
        EXPECT_EQ(RwEngineGetStatus(), rwENGINESTATUSSTARTED);
        // Exiting stops the engine back to INITED rather than idle.
        iSystemExitRWFailSafe();
        EXPECT_EQ(RwEngineGetStatus(), rwENGINESTATUSINITED);
    }
    // Restores the default TV format and kit state for later tests.
    hostVideoSetTvFormat(VI_NTSC);
    hostRwReset();
}

namespace {

// A texture with guard bytes right behind it, to catch writes past its name fields.
struct guardedTexture {
    RwTexture texture;
    char guard[16];
};
guardedTexture gTexture;
RwRaster gRaster;

// Asset lookup for the tests: the hash of "bush.rw3" finds nothing, and every other id finds
// gTexture.
void* findAsset(uint32_t id, uint32_t*) {
    return id == xStrHash("bush.rw3") ? nullptr : &gTexture.texture;
}

uint32_t gAskedId;
// Keeps the last id asked, so the test can check which name TextureRead hashed.
void* recordAsset(uint32_t id, uint32_t* size) {
    gAskedId = id;
    return findAsset(id, size);
}

} // namespace

// Textures read from a dictionary carry the depth and format their data came in.
static RwTexture* sDictTexture = nullptr;
// Hands out whichever dictionary texture the current case loaded, whatever id is asked.
static void* dictAsset(uint32_t, uint32_t*) {
    return sDictTexture;
}

TEST(TextureRead, TheRefusalSeesTheFormatTheDataCameIn) {
    iSystemInitHooks hooks{};
    // The cast picks the overload of xStrHash that takes a C string.
    hooks.strHash = static_cast<uint32_t (*)(const char*)>(xStrHash);
    hooks.findAsset = dictAsset;
    iSystemSetInitHooks(hooks);
    const struct {
        const char* format;
        bool handedOut;
    } cases[] = {{"I4", false}, {"C4", false}, {"CMPR", true}, {"I8", true}, {"RGB565", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        // An 8 by 4 checker of black and white texels; only its format changes from case to case.
        mdlTexture t = mdlChecker("t", 8, 4, {0, 0, 0, 255}, {255, 255, 255, 255});
        ASSERT_TRUE(gxTexFormatFromName(c.format, &t.format));
        std::vector<uint8_t> bytes = mdlWriteTexDict({t});
        RwMemory mem = {bytes.data(), static_cast<RwUInt32>(bytes.size())};
        RwStream* s = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &mem);
        // Seeks to the dictionary chunk before reading; the stream is closed as soon as the
        // dictionary is read.
        ASSERT_TRUE(RwStreamFindChunk(s, rwID_TEXDICTIONARY, nullptr, nullptr));
        RwTexDictionary* d = RwTexDictionaryStreamRead(s);
        RwStreamClose(s, nullptr);
        ASSERT_NE(d, nullptr);
        sDictTexture = d->textures[0];
        RwTexture* got = TextureRead("t", "");
        EXPECT_EQ(got, c.handedOut ? sDictTexture : nullptr);
        // Only a handed-out texture carries the extra reference, so only that one is released
        // here.
        if (got)
            RwTextureDestroy(got);
        RwTexDictionaryDestroy(d);
    }
    sDictTexture = nullptr;
    iSystemSetInitHooks(iSystemInitHooks{});
}

TEST(TextureRead, FindsLoadedTexturesByNameAndRefusesShallowOnes) {
    iSystemInitHooks hooks{};
    hooks.strHash = static_cast<uint32_t (*)(const char*)>(xStrHash);
    hooks.findAsset = recordAsset;
    iSystemSetInitHooks(hooks);
    std::memset(&gTexture, 0, sizeof(gTexture));
    // The texture is zeroed and the guard filled with 0x5a, so any byte changed past the texture
    // shows up at the end.
    std::memset(gTexture.guard, 0x5a, sizeof(gTexture.guard));
    gTexture.texture.raster = &gRaster;
    // A set filter value that must come back unchanged.
    gTexture.texture.filterAddressing = 0x1102;

    EXPECT_EQ(TextureRead("bush", ""), nullptr);
    // The asked id shows the name gets ".rw3" appended before hashing.
    EXPECT_EQ(gAskedId, xStrHash("bush.rw3"));

    // Depth 4 with format 8 is refused, depth 4 with CMPR is accepted, and depth 8 passes with
    // format 8.
    gRaster.depth = 4;
    gRaster.gcnFormat = 8;
    EXPECT_EQ(TextureRead("tree", "mask"), nullptr);
    gRaster.gcnFormat = HOST_GX_TF_CMPR;
    EXPECT_EQ(TextureRead("tree", "mask"), &gTexture.texture);
    gRaster.depth = 8;
    gRaster.gcnFormat = 8;
    RwTexture* t = TextureRead("tree", "mask");
    ASSERT_EQ(t, &gTexture.texture);
    EXPECT_STREQ(t->name, "tree");
    EXPECT_STREQ(t->mask, "mask");

    std::string longName(70, 'L'), longMask(50, 'M');
    t = TextureRead(longName.c_str(), longMask.c_str());
    ASSERT_NE(t, nullptr);
    // The 70-character name and the 50-character mask are both cut to 31 characters.
    EXPECT_EQ(std::string(t->name), std::string(31, 'L'));
    EXPECT_EQ(std::string(t->mask), std::string(31, 'M'));
    EXPECT_EQ(t->filterAddressing, 0x1102u);
    // Each texture handed out carries a reference for its taker: two materials sharing the
    // pack's texture each let go of their own.
    const RwInt32 before = gTexture.texture.refCount;
    TextureRead("tree", "mask");
    TextureRead("tree", "mask");
    EXPECT_EQ(gTexture.texture.refCount, before + 2);
    // Every guard byte must still be 0x5a after the long names were copied in.
    for (char g : gTexture.guard)
        ASSERT_EQ(g, 0x5a);
    iSystemSetInitHooks(iSystemInitHooks{});
}

TEST(iSystemCalendar, TimeAndDateText) {
    struct {
        int y, mo, d, h, mi, s;
        const char* time;
        const char* date;
    } cases[] = {
        {2005, 1, 3, 0, 30, 0, "12:30:00 A.M.", "Monday January 3, 2005"},
        {2005, 1, 3, 13, 5, 9, "1:05:09 P.M.", "Monday January 3, 2005"},
        {2004, 12, 25, 12, 0, 59, "12:00:59 P.M.", "Saturday December 25, 2004"},
        {2006, 9, 13, 11, 59, 1, "11:59:01 A.M.", "Wednesday September 13, 2006"},
    };
    for (const auto& c : cases) {
        hostSetCalendar(c.y, c.mo, c.d, c.h, c.mi, c.s);
        char text[64];
        // Prefilled with 'x', so a missing terminator would make the STREQ checks fail.
        std::memset(text, 'x', sizeof(text));
        // Hour 0 reads as 12 A.M., hour 12 as 12 P.M., and hour 13 as 1 with no leading zero.
        int n = iGetCurrFormattedTime(text);
        EXPECT_STREQ(text, c.time);
        // The count includes the terminator: "12:30:00 A.M." has 13 characters, so 14 is returned.
        EXPECT_EQ(n, static_cast<int>(std::strlen(c.time)) + 1);
        n = iGetCurrFormattedDate(text);
        EXPECT_STREQ(text, c.date);
        EXPECT_EQ(n, static_cast<int>(std::strlen(c.date)) + 1);
        EXPECT_EQ(iGetMonth(), c.mo);
        EXPECT_EQ(iGetDay(), c.d);
        EXPECT_EQ(iGetHour(), c.h);
        EXPECT_EQ(iGetMinute(), c.mi);
    }
}

namespace {
// Clears every slot, then gives slot 0 one free block of size bytes at start; bit 0 of flags marks
// a block in use.
void resetAram(uint32_t start, uint32_t size) {
    std::memset(AramMgr, 0, sizeof(AramMgr));
    AramMgr[0] = {start, size, 0};
}
} // namespace

TEST(iSystemARAM, BlocksRoundUpMergeAndFree) {
    resetAram(0x10000, 1024);
    // One byte takes a whole 32-byte block; the rest moves to the next slot.
    EXPECT_EQ(iSystemARAMAlloc(1), 0x10000u);
    // The block is 0x10000 to 0x1001F, leaving 1024 - 32 = 992 bytes at 0x10020 in slot 1.
    EXPECT_EQ(AramMgr[0].size, 32u);
    EXPECT_EQ(AramMgr[1].start, 0x10020u);
    EXPECT_EQ(AramMgr[1].size, 992u);

    uint32_t a = iSystemARAMAlloc(64), b = iSystemARAMAlloc(64), c = iSystemARAMAlloc(100);
    // 64-byte requests need no rounding: a is at 0x10020, b is 0x40 later at 0x10060, and c
    // another 0x40 later at 0x100a0.
    EXPECT_EQ(a, 0x10020u);
    EXPECT_EQ(b, 0x10060u);
    EXPECT_EQ(c, 0x100a0u);
    EXPECT_EQ(iSystemARAMAlloc(1024), 0u); // nothing that large is left

    // Freeing two neighbours and asking for both sizes together merges them.
    iSystemARAMFree(a);
    iSystemARAMFree(b);
    iSystemARAMFree(0x12345); // no block there: ignored
    // The 128 bytes come from a's and b's adjacent 64-byte blocks, merged into a's slot.
    EXPECT_EQ(iSystemARAMAlloc(128), a);
    EXPECT_EQ(AramMgr[2].size, 0u); // b's slot was merged away
}

TEST(iSystemARAM, FreeFindsTheBlockNotAnEmptiedSlotAtTheSameAddress) {
    std::memset(AramMgr, 0, sizeof(AramMgr));
    // Slots 0 and 1 are free and adjacent, slot 2 is in use at 96, and slot 3 is an in-use entry
    // of size 0 at 160.
    AramMgr[0] = {0, 64, 0};
    AramMgr[1] = {64, 32, 0};
    AramMgr[2] = {96, 64, 1};
    AramMgr[3] = {160, 0, 1};
    // Slot 1 merges into slot 0 and is left empty, starting where slot 2's block starts.
    EXPECT_EQ(iSystemARAMAlloc(96), 0u);
    EXPECT_EQ(AramMgr[1].start, 96u);
    EXPECT_EQ(AramMgr[1].size, 0u);
    // Must clear slot 2's in-use bit, not act on the emptied slot 1 that now has the same start.
    iSystemARAMFree(96);
    EXPECT_EQ(AramMgr[2].flags & 1, 0u);
    // With slot 2 free again, a 64-byte request gets it back at 96.
    EXPECT_EQ(iSystemARAMAlloc(64), 96u);
}

TEST(iSystemAlarmCallBack, PeriodicAlarmWakesTheSuspendedMainThread) {
    runConsole({"-frames=50"}, [](int, char**) {
        static OSAlarm alarm;
        OSCreateAlarm(&alarm);
        // The thread to wake is passed to the callback as the alarm's user data.
        OSSetAlarmUserData(&alarm, OSGetCurrentThread());
        const OSTime period = OSMillisecondsToTicks(5);
        OSTime start = OSGetTime();
        OSSetPeriodicAlarm(&alarm, start + period, period, iSystemAlarmCallBack);
        for (int i = 1; i <= 3; i++) {
            OSSuspendThread(OSGetCurrentThread());
            OSTime now = OSGetTime();
            // Each wake comes at or after the i-th 5 ms period and less than 1 ms past it.
            EXPECT_GE(now - start, i * period);
            EXPECT_LT(now - start, i * period + OSMillisecondsToTicks(1));
        }
        OSCancelAlarm(&alarm);
        hostPowerOff();
    });
}
