#include "host/os/hostOS.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

hostOptions sOptions;
bool sOptionsReady = false;

// The arena block lives for the whole process; a second OSInit (another run in the same
// test process) reuses it.
uint8_t* sArenaBlock = nullptr;
void* sArenaLo = nullptr;
void* sArenaHi = nullptr;

bool sVirtualClock = true;
std::atomic<OSTime> sVirtualTicks{0};
std::chrono::steady_clock::time_point sRealStart = std::chrono::steady_clock::now();
int sRetraceRate = 60;
std::atomic<uint32_t> sFrameCount{0};

constexpr int MAX_OBSERVERS = 16;
hostFrameObserver sObservers[MAX_OBSERVERS];
int sObserverCount = 0;
hostShutdownHook sShutdownHooks[MAX_OBSERVERS];
int sShutdownHookCount = 0;

hostReportSink sReportSink = nullptr;

constexpr int MAX_POWER_ON_HOOKS = 64;
hostPowerOnHook sPowerOnHooks[MAX_POWER_ON_HOOKS];
int sPowerOnHookCount = 0;

// Thrown only by the host and caught only by hostRunConsole: the console stopping is
// not a failure of the code that happened to be running, so it unwinds through it.
struct hostStop {
    hostStopKind kind;
    char reason[256];
};

std::mutex sBaton;

OSTime ticksPerSecond() {
    return OSGetBusClock() / 4;
}

void setDefaults(hostOptions& o) {
    std::memset(&o, 0, sizeof(o));
    std::snprintf(o.dataDir, sizeof(o.dataDir), ".");
    o.frameLimit = HOST_DEFAULT_HEADLESS_FRAMES;
    std::snprintf(o.pngDir, sizeof(o.pngDir), ".");
}

bool startsWith(const char* s, const char* prefix) {
    return std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

void copyOption(char* dst, size_t size, const char* src) {
    std::snprintf(dst, size, "%s", src);
}

} // namespace

void hostResetOptions() {
    setDefaults(sOptions);
    sOptionsReady = true;
}

void hostParseOptions(int argc, char** argv) {
    hostResetOptions();
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        if (startsWith(a, "-data=")) {
            copyOption(sOptions.dataDir, sizeof(sOptions.dataDir), a + 6);
        } else if (startsWith(a, "-save=")) {
            copyOption(sOptions.saveDir, sizeof(sOptions.saveDir), a + 6);
        } else if (startsWith(a, "-frames=")) {
            sOptions.frameLimit = std::atoi(a + 8);
            if (sOptions.frameLimit < 0)
                sOptions.frameLimit = 0;
        } else if (std::strcmp(a, "-realtime") == 0) {
            sOptions.realTime = true;
        } else if (startsWith(a, "-pngdir=")) {
            copyOption(sOptions.pngDir, sizeof(sOptions.pngDir), a + 8);
        } else if (startsWith(a, "-input=")) {
            copyOption(sOptions.inputFile, sizeof(sOptions.inputFile), a + 7);
        } else if (startsWith(a, "-png=")) {
            const char* p = a + 5;
            while (*p && sOptions.pngFrameCount < 16) {
                sOptions.pngFrames[sOptions.pngFrameCount++] = std::atoi(p);
                while (*p && *p != ',')
                    p++;
                if (*p == ',')
                    p++;
            }
        }
    }
    hostClockSetVirtual(!sOptions.realTime);
}

const hostOptions& hostGetOptions() {
    if (!sOptionsReady)
        hostResetOptions();
    return sOptions;
}

hostOptions& hostEditOptions() {
    if (!sOptionsReady)
        hostResetOptions();
    return sOptions;
}

// ---------------------------------------------------------------------------------------

void OSInit() {
    if (!sArenaBlock) {
        // 32-byte aligned like the console's arena; zeroed like memory after power-on.
        sArenaBlock = static_cast<uint8_t*>(std::aligned_alloc(32, HOST_ARENA_SIZE));
        if (!sArenaBlock)
            OSHalt("cannot allocate the console arena");
    }
    std::memset(sArenaBlock, 0, HOST_ARENA_SIZE);
    sArenaLo = sArenaBlock;
    sArenaHi = sArenaBlock + HOST_ARENA_SIZE;
    for (int i = 0; i < sPowerOnHookCount; i++)
        sPowerOnHooks[i]();
}

bool hostAddPowerOnHook(hostPowerOnHook fn) {
    for (int i = 0; i < sPowerOnHookCount; i++)
        if (sPowerOnHooks[i] == fn)
            return true;
    if (sPowerOnHookCount >= MAX_POWER_ON_HOOKS)
        return false;
    sPowerOnHooks[sPowerOnHookCount++] = fn;
    return true;
}

void* OSGetArenaLo() {
    return sArenaLo;
}
void* OSGetArenaHi() {
    return sArenaHi;
}
void OSSetArenaLo(void* lo) {
    sArenaLo = lo;
}
void OSSetArenaHi(void* hi) {
    sArenaHi = hi;
}

// ---------------------------------------------------------------------------------------

uint32_t OSGetBusClock() {
    return HOST_BUS_CLOCK;
}

OSTime OSGetTime() {
    if (sVirtualClock)
        return sVirtualTicks.fetch_add(HOST_CLOCK_READ_TICKS) + HOST_CLOCK_READ_TICKS;
    auto d = std::chrono::steady_clock::now() - sRealStart;
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
    return static_cast<OSTime>(ns / 1000) * ticksPerSecond() / 1000000;
}

void hostClockSetVirtual(bool on) {
    sVirtualClock = on;
}
bool hostClockIsVirtual() {
    return sVirtualClock;
}

void hostSetRetraceRate(int hz) {
    sRetraceRate = (hz == 50) ? 50 : 60;
}
int hostGetRetraceRate() {
    return sRetraceRate;
}

uint32_t hostFrameCount() {
    return sFrameCount.load();
}

void hostAddFrameObserver(hostFrameObserver fn) {
    for (int i = 0; i < sObserverCount; i++)
        if (sObservers[i] == fn)
            return;
    if (sObserverCount < MAX_OBSERVERS)
        sObservers[sObserverCount++] = fn;
}

void hostAddShutdownHook(hostShutdownHook fn) {
    for (int i = 0; i < sShutdownHookCount; i++)
        if (sShutdownHooks[i] == fn)
            return;
    if (sShutdownHookCount < MAX_OBSERVERS)
        sShutdownHooks[sShutdownHookCount++] = fn;
}

void hostRetrace() {
    OSTime frameTicks = ticksPerSecond() / sRetraceRate;
    if (sVirtualClock) {
        // Land on the next retrace boundary, as a real wait would.
        OSTime now = sVirtualTicks.load();
        sVirtualTicks.store((now / frameTicks + 1) * frameTicks);
    } else {
        OSTime now = OSGetTime();
        OSTime next = (now / frameTicks + 1) * frameTicks;
        hostBatonRelease();
        std::this_thread::sleep_for(
            std::chrono::microseconds((next - now) * 1000000 / ticksPerSecond()));
        hostBatonAcquire();
    }
    uint32_t frame = sFrameCount.fetch_add(1) + 1;
    for (int i = 0; i < sObserverCount; i++)
        sObservers[i](frame);
    int limit = hostGetOptions().frameLimit;
    if (limit > 0 && frame >= static_cast<uint32_t>(limit))
        hostPowerOff();
}

// ---------------------------------------------------------------------------------------

// The host keeps no thread queues of its own that could be inconsistent: the console's
// threads are host threads, and only the main thread counts as the console's here.
int32_t OSCheckActiveThreads() {
    return 1;
}

void hostSetReportSink(hostReportSink sink) {
    sReportSink = sink;
}

void OSVReport(const char* fmt, va_list ap) {
    char text[1024];
    std::vsnprintf(text, sizeof(text), fmt, ap);
    if (sReportSink) {
        sReportSink(text);
    } else {
        std::fputs(text, stderr);
        std::fflush(stderr);
    }
}

void OSReport(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    OSVReport(fmt, ap);
    va_end(ap);
}

void OSPanic(const char* file, int line, const char* fmt, ...) {
    char text[200];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof(text), fmt, ap);
    va_end(ap);
    OSReport("%s in \"%s\" on line %d.\n", text, file, line);
    OSHalt(text);
}

void OSHalt(const char* reason) {
    OSReport("halt: %s\n", reason);
    hostStop stop{HOST_STOP_HALT, {}};
    std::snprintf(stop.reason, sizeof(stop.reason), "%s", reason);
    throw stop;
}

void hostPowerOff() {
    hostStop stop{HOST_STOP_POWER_OFF, {}};
    std::snprintf(stop.reason, sizeof(stop.reason), "power off");
    throw stop;
}

hostRunResult hostRunConsole(void (*entry)(void* arg), void* arg) {
    hostRunResult result{HOST_STOP_NONE, 0, {}};
    sFrameCount.store(0);
    sVirtualTicks.store(0);
    sRealStart = std::chrono::steady_clock::now();
    hostBatonAcquire();
    try {
        entry(arg);
    } catch (const hostStop& stop) {
        result.kind = stop.kind;
        result.exitCode = stop.kind == HOST_STOP_POWER_OFF ? 0 : 1;
        std::snprintf(result.reason, sizeof(result.reason), "%s", stop.reason);
    }
    for (int i = 0; i < sShutdownHookCount; i++)
        sShutdownHooks[i]();
    hostBatonRelease();
    return result;
}

void hostBatonAcquire() {
    sBaton.lock();
}
void hostBatonRelease() {
    sBaton.unlock();
}
