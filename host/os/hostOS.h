// The console's operating-system services, written for this PC: the memory arena,
// the time base, retraces, reports and panics, console threads on one CPU baton, and
// the switch that turns the console off at the end of a bounded run.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------------------
// Host options. They come from the command line; the game's own argument loop ignores
// them, as it ignores every argument it does not know.
//   -data=DIR      the disc: a data directory (default: the working directory)
//   -save=DIR      the memory cards' directory (default: DIR/save under the data dir)
//   -frames=N      switch the console off after N video frames
//   -realtime      run on the real clock instead of the virtual one
//   -png=F1,F2,..  write the frame buffer at these frames (see host/video)
//   -pngdir=DIR    where those pictures go (default: the working directory)
//   -input=FILE    the pad script the controllers are read from (see host/pad)
struct hostOptions {
    char dataDir[1024];
    char saveDir[1024];
    int frameLimit;    // video frames before the console is switched off; 0 = no limit
    bool realTime;     // real clock and real retrace waits (windowed play)
    int pngFrames[16]; // frames to write as PNG pictures
    int pngFrameCount;
    char pngDir[1024];
    char inputFile[1024]; // empty: no script
};

// Frames a headless run lasts when no -frames= is given.
constexpr int HOST_DEFAULT_HEADLESS_FRAMES = 1800;

void hostParseOptions(int argc, char** argv);
const hostOptions& hostGetOptions();
hostOptions& hostEditOptions(); // tests adjust options directly
void hostResetOptions();        // back to the defaults

// ---------------------------------------------------------------------------------------
// Arena: the console's main memory, one block allocated when the OS starts.
constexpr uint32_t HOST_ARENA_SIZE = 48u * 1024u * 1024u;

void OSInit();
void* OSGetArenaLo();
void* OSGetArenaHi();
void OSSetArenaLo(void* lo);
void OSSetArenaHi(void* hi);

// Module state that lives in the console's memory starts over at every power-on: a module
// registers a function that forgets its state, and OSInit runs them all. (A process may
// boot the console more than once: tests do.)
typedef void (*hostPowerOnHook)();
bool hostAddPowerOnHook(hostPowerOnHook fn);

// ---------------------------------------------------------------------------------------
// Time base. The console counts ticks at a quarter of the bus clock.
typedef int64_t OSTime;
constexpr uint32_t HOST_BUS_CLOCK = 162000000u;

OSTime OSGetTime();
uint32_t OSGetBusClock(); // the bus-speed word of the boot information

// The virtual clock (the default) advances by exactly one video frame per retrace, and
// by a tiny fixed step on each read, the cost of the code that asked: a loop that polls
// the clock therefore always sees time pass, and every run sees the same times.
void hostClockSetVirtual(bool on);
bool hostClockIsVirtual();
constexpr OSTime HOST_CLOCK_READ_TICKS = 40; // about one microsecond

// The retrace rate of the video output (60, or 50 for PAL).
void hostSetRetraceRate(int hz);
int hostGetRetraceRate();

// One vertical retrace: waits for it (real clock) or advances the virtual clock, counts
// the frame, runs the frame observers and switches the console off when the frame limit
// is reached.
void hostRetrace();
uint32_t hostFrameCount();

typedef void (*hostFrameObserver)(uint32_t frame);
void hostAddFrameObserver(hostFrameObserver fn); // called after each retrace

// ---------------------------------------------------------------------------------------
// Threads: the OS's own consistency check of its thread queues; returns the number of
// active threads.
int32_t OSCheckActiveThreads();

// ---------------------------------------------------------------------------------------
// Reports and panics.
void OSReport(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void OSVReport(const char* fmt, va_list ap);
[[noreturn]] void OSPanic(const char* file, int line, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));
[[noreturn]] void OSHalt(const char* reason); // prints and stops the console

// Reports go to stderr; tests can capture them instead.
typedef void (*hostReportSink)(const char* text);
void hostSetReportSink(hostReportSink sink); // null: stderr

// ---------------------------------------------------------------------------------------
// Running the console. The program's main function never returns; a run ends when the
// console is switched off (frame limit, window closed) or halts (panic, fatal error).
// hostRunConsole runs `entry` as the console's main thread and returns how it ended.
enum hostStopKind { HOST_STOP_NONE, HOST_STOP_POWER_OFF, HOST_STOP_HALT };

struct hostRunResult {
    hostStopKind kind;
    int exitCode; // 0 for a power-off, 1 for a halt
    char reason[256];
};

hostRunResult hostRunConsole(void (*entry)(void* arg), void* arg);
[[noreturn]] void hostPowerOff();

// Called once when the console is switched off or halts, before hostRunConsole returns
// (writing the last pictures and sound, closing files).
typedef void (*hostShutdownHook)();
void hostAddShutdownHook(hostShutdownHook fn);

// ---------------------------------------------------------------------------------------
// The CPU baton. The console had one CPU: exactly one console thread runs game code at a
// time and hands over only where the console would switch threads.
void hostBatonAcquire();
void hostBatonRelease();
