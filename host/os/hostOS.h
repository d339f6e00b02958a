// The console's operating-system services, written for this PC: the memory arena,
// the time base, retraces, reports and panics, console threads on one CPU baton, and
// the switch that turns the console off at the end of a bounded run.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

// ---------------------------------------------------------------------------------------
// Host options. They come from the command line, read through one table of options with
// their help texts (hostOS.cpp); a new option is one row there. Options the game reads
// itself (-ini=, -launcher=) have rows too, so that the host knows them; the game's own
// argument loop ignores every argument it does not know. `hostPrintHelp` lists them all.
struct hostOptions {
    char dataDir[1024];      // -data=DIR: the disc (default: the working directory)
    char saveDir[1024];      // -save=PATH: the card in slot A (default: save under the data dir)
    char saveBDir[1024];     // -saveb=PATH: the card in slot B (empty: none)
    int cardPullSlot;        // -cardpull=SLOT:BYTES: the slot (0 A, 1 B) whose card is pulled...
    long long cardPullBytes; // ...after this many bytes written (-1: never)
    int cardLatencyUs;       // -cardlatency=US: a slower card (see host/card)
    long long cardKillStep;  // -cardkill=STEP: killed before the card's disk step STEP (0: never)
    char iniName[256];       // -ini=FILE: the main INI file (the game reads the option itself)
    int frameLimit;          // -frames=N: video frames before the switch-off; 0 = no limit
    bool frameLimitSet;      // -frames= was given
    bool realTime;           // -realtime: real clock and real retrace waits
    bool window;             // -window: the windowed back end (implies the real clock)
    std::vector<uint32_t> pngFrames; // -png=F1,F2,..: frames written as PNG pictures
    char pngDir[1024];               // -pngdir=DIR (default: the working directory)
    char inputFile[1024];            // -input=FILE: the pad script (empty: none)
    char hazardsFile[1024];          // -hazards=FILE: the hazard script (empty: none)
    bool quiet;                      // -quiet: no progress or summary lines
    char hashFile[1024];             // -hash=FILE: per-frame hashes (see hostHash.h)
    int discLatencyUs;               // -disclatency=US: a slower disc (see host/dvd)
    char wavFile[1024];              // -wav=FILE: the mixed sound as a WAV file (empty: none)
    int drawThreads;                 // -threads=N: threads drawing the picture (0: chosen)
    bool noDraw;  // -nodraw: no triangle is drawn (quick runs of tests that need no picture)
    int drawLead; // -drawlead=N: only the frames of -png= and the N before each are drawn (0: all)
};

// Frames a headless run lasts when no -frames= is given.
constexpr int HOST_DEFAULT_HEADLESS_FRAMES = 1800;

enum hostParseResult {
    HOST_OPTIONS_RUN,  // options read: run
    HOST_OPTIONS_HELP, // -help, --help or -h: print the help and stop (status 0)
    HOST_OPTIONS_BAD,  // an unknown option or a bad value: hostOptionsError says which
};
hostParseResult hostParseOptions(int argc, char** argv);
const char* hostOptionsError(); // the last parse's complaint, naming the argument
void hostPrintHelp(FILE* out);
const hostOptions& hostGetOptions();
hostOptions& hostEditOptions(); // tests adjust options directly
void hostResetOptions();        // back to the defaults
// Whether the renderer draws no triangle now: -nodraw, or -drawlead= between the stretches
// before the pictures (the video service tells which frame comes next with
// hostSetDrawingPaused). A paused stretch holds for the main thread only: the loading
// thread's screens are drawn as ever.
bool hostSkipsDrawing();
void hostSetDrawingPaused(bool paused);

// ---------------------------------------------------------------------------------------
// Arena: the console's main memory, one block allocated when the OS starts.
constexpr uint32_t HOST_ARENA_SIZE = 48u * 1024u * 1024u;

void OSInit();
// Whether p points into the console's main memory (anywhere in the arena block, whatever the
// heaps made of it). A record there is lost at the next power-on, which lays that memory out
// anew: host memory that only such a record reaches must be freed by a power-on hook.
bool hostInConsoleMemory(const void* p);
void* OSGetArenaLo();
void* OSGetArenaHi();
void OSSetArenaLo(void* lo);
void OSSetArenaHi(void* hi);

// Auxiliary (audio) RAM: 16 MiB beside main memory. The console's audio system keeps the
// first 16 KiB for itself; ARGetBaseAddress answers the first address after it. Addresses
// are auxiliary-RAM addresses, not pointers (the sound kit holds the memory itself).
// ARInit starts the driver (the stack of block addresses it is given is not used here) and
// answers the base address. OSGetSoundMode answers the console's sound setting, 0 mono or 1
// stereo (stereo after power-on).
constexpr uint32_t HOST_AR_SIZE = 16u * 1024u * 1024u;
constexpr uint32_t OS_SOUND_MODE_MONO = 0;
constexpr uint32_t OS_SOUND_MODE_STEREO = 1;
uint32_t ARInit(uint32_t* stack, uint32_t entries);
uint32_t ARGetBaseAddress();
uint32_t ARGetSize();
uint32_t OSGetSoundMode();
void OSSetSoundMode(uint32_t mode);
// Tests move the base address (kept until the next power-on).
void hostARSetBaseAddress(uint32_t address);

// Memory checking. In a build with AddressSanitizer the managers of the arena (level heaps,
// pools, the general heap, pack layer buffers) mark the bytes that belong to no live block
// as poisoned, so a read or write past a block into them is reported where it happens.
// Only bytes inside the arena block are marked (a range is clipped to it); in other builds
// both calls do nothing. OSInit clears every mark.
void hostPoison(const void* p, size_t size);
void hostUnpoison(const void* p, size_t size);
// True when the byte at p is marked (always false without AddressSanitizer).
bool hostIsPoisoned(const void* p);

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
// The bus-speed word of the boot information.
inline uint32_t OSGetBusClock() {
    return HOST_BUS_CLOCK;
}

// The virtual clock (the default) advances by exactly one video frame per retrace, and
// by a tiny fixed step on each read, the cost of the code that asked: a loop that polls
// the clock therefore always sees time pass, and every run sees the same times.
void hostClockSetVirtual(bool on);
bool hostClockIsVirtual();
constexpr OSTime HOST_CLOCK_READ_TICKS = 40; // about one microsecond
// On the real clock a thread that reads the clock hundreds of times within one video
// frame is polling it (a wait written as a loop): each further read that frame sleeps
// half a millisecond, so the wait does not keep a core busy.

// Host side of the clock: the clock as it stands (no read cost, no switch point), moving
// the virtual clock forward, one video frame in ticks, and the reset at power-on.
OSTime hostClockNow();
void hostClockAdvanceTo(OSTime t); // the virtual clock only; never backwards
OSTime hostFrameTicks();
void hostClockPowerOn();
void hostClockFrameDone(); // a retrace happened (ends a frame's count of clock reads)
// Sleeps for a while with the baton released when the caller holds it: the console does
// nothing meanwhile, threads of the PC may go on.
void hostIdleSleep(int64_t microseconds);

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
// Called after every frame observer, when the frame is complete (what it shows is settled).
void hostAddFrameEndObserver(hostFrameObserver fn);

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
//
// The one exception in the program: a power-off or a halt stops every console thread by
// unwinding its stack up to hostRunConsole (or the thread's own start), wherever it was. No
// other exception crosses a module. So nothing on a console thread's path may swallow or
// block that unwinding: engine code has no `noexcept` and no `catch (...)`.
// A restart (OSResetSystem(0, 0, 0)) is taken inside hostRunConsole, which boots the program
// again: a run's result is never HOST_STOP_RESTART.
enum hostStopKind { HOST_STOP_NONE, HOST_STOP_POWER_OFF, HOST_STOP_HALT, HOST_STOP_RESTART };

struct hostRunResult {
    hostStopKind kind;
    // 0 for a power-off, 1 for a halt; a stop asked for from outside (hostRequestStop) or an
    // output file that failed (hostOutputFailed) gives its own.
    int exitCode;
    char reason[256];
    // One line for the player about why the run ended badly ("PATH: reason", "lost the
    // display"), without the program's prefix; empty when there is nothing to say.
    char message[1400];
};

//
// The stop is the one exception that crosses modules: hostPowerOff and OSHalt throw the
// host's own stop record, which unwinds through whatever console code runs, on whichever
// console thread, to hostRunConsole. Engine code has no `noexcept` or `catch (...)` on
// that path, and nothing else is thrown across a module.
hostRunResult hostRunConsole(void (*entry)(void* arg), void* arg);
[[noreturn]] void hostPowerOff();
// Asks for a switch-off at the end of the current retrace (a window closed): safe to call
// from code that must not unwind, such as a retrace observer, and from any thread of the PC.
void hostRequestPowerOff();
// The same with the exit status the run ends with and a line for the player (may be empty).
// The first request of a run holds; one that comes while the console is already being
// switched off still sets the status, unless the run had already failed.
void hostRequestStop(int exitCode, const char* message);
// From now on SIGINT and SIGTERM end the run at the end of the current retrace as a switch-off
// with status 128 + the signal's number (130, 143), so the summary is still written. The
// handler is taken back after the first signal: a second one ends the process at once.
void hostCatchStopSignals();

// ---------------------------------------------------------------------------------------
// Output files (pictures, hashes, sound). Each is checked before the run starts, so a path
// that cannot be written stops the program at once, and a write that fails later ends the
// run with status 1: a run that lost its output never reports success.

// Whether the file can be written: a missing one is created and removed again, one that
// exists is opened for appending, so nothing it holds is lost. False with "PATH: reason"
// (the system's words for the error) in `err`.
bool hostCheckOutputFile(const char* path, char* err, size_t errSize);
// Reads a whole file given on the command line (a path anywhere) into buf: its size, -1 when
// it cannot be opened or read, -2 when it holds more than cap bytes.
long long hostReadWholeFile(const char* path, char* buf, size_t cap);
// Whether files can be created in the directory (a probe file is made and removed).
bool hostCheckOutputDir(const char* dir, char* err, size_t errSize);
// A write to an output file failed with `errnum` (0: unknown, taken as an I/O error): the run
// ends with status 1 and the message "PATH: reason". Any thread may call it; only the first
// failure of a run is kept.
void hostOutputFailed(const char* path, int errnum);

// Called when the console is switched off or halts, before hostRunConsole returns, and when
// it restarts (OSResetSystem): what forgets the console's state.
typedef void (*hostShutdownHook)();
void hostAddShutdownHook(hostShutdownHook fn);
// Called once when the run ends, after the shutdown hooks, but not at a restart: what
// finishes the run's output files (the hash file, the WAV file), which go on over a restart.
void hostAddRunEndHook(hostShutdownHook fn);

// ---------------------------------------------------------------------------------------
// The console's reset button and its reset.
//
// The button is held while F12 is held in the window or a line of the pad script with the
// item `reset` is in force (host/pad); tests press it themselves. The reset callback is
// called once for each press, on the main thread as it comes out of the retrace wait in
// which the press was first seen.
typedef void (*OSResetCallback)();
// The button as a source sets it: the window's key and the pad script each hold their own
// part, and the button is down while either does.
enum hostResetSource { HOST_RESET_WINDOW, HOST_RESET_SCRIPT, HOST_RESET_TEST };
void hostSetResetButton(hostResetSource source, bool held);

// Each source's part of the button and the callback, kept by the thread code: the two
// calls below read and set them inline, as the disc check that the polling loops run
// does millions of times.
namespace hostOSInline {
extern bool resetHeld[3];
extern OSResetCallback resetCallback;
} // namespace hostOSInline
inline bool OSGetResetButtonState() {
    return hostOSInline::resetHeld[HOST_RESET_WINDOW] ||
           hostOSInline::resetHeld[HOST_RESET_SCRIPT] || hostOSInline::resetHeld[HOST_RESET_TEST];
}
// Installs the callback (null: none) and returns the one it replaces.
inline OSResetCallback OSSetResetCallback(OSResetCallback cb) {
    const OSResetCallback old = hostOSInline::resetCallback;
    hostOSInline::resetCallback = cb;
    return old;
}

// OSResetSystem(reset, resetCode, forceMenu):
//   (0, 0, 0)  restart: the console boots the game again in this process from power-on
//              (hostRunConsole runs its entry again; the shutdown hooks forget the state,
//              the cards, the options, the frame count and the clock go on).
//   (1, 0, 0)  the console resets to its own start-up, (1, 0, 1) to its own menu: a PC has
//              neither, so the run ends as a switch-off with its own exit status and a line
//              saying why.
// Every call is recorded. Called with no console running (a test driving the code straight)
// it only records.
constexpr int HOST_EXIT_CONSOLE_RESET = 3;
constexpr int HOST_EXIT_CONSOLE_MENU = 4;
void OSResetSystem(int reset, uint32_t resetCode, bool forceMenu);
struct hostResetCall {
    int reset;
    uint32_t resetCode;
    bool forceMenu;
};
uint32_t hostResetCallCount(); // calls since the process started
hostResetCall hostLastResetCall();
// Restarts a run has seen (the count goes back to 0 when hostRunConsole starts a new run).
uint32_t hostRestartCount();

// ---------------------------------------------------------------------------------------
// The CPU baton. The console had one CPU: exactly one console thread runs game code at a
// time and hands over only where the console would switch threads: retrace waits, sleeps,
// suspends, joins, resuming a thread of higher priority, and the retrace or an alarm
// falling due while the running thread has interrupts enabled. The baton is a mutex that
// the running console thread holds; each hand-over passes it on through a condition
// variable, so every change one console thread made is seen by the next.
//
// hostBatonAcquire/Release take the bare mutex: for a thread of the PC (a disc worker)
// that must touch console state while no console thread runs.
void hostBatonAcquire();
void hostBatonRelease();
// True when the calling thread is the console thread that holds the baton, or when no
// console runs at all (code used straight from a tool or test). The rendering kit
// checks it on every entry that draws.
bool hostBatonHeld();
// A point where the console could switch threads: when the running thread has interrupts
// enabled, a retrace or alarm that has fallen due is delivered, and a thread of higher
// priority that became ready takes over. Clock reads are such points.
void hostSwitchPoint();
// The same where the caller has just read the clock and it stands at `now` (a read of the
// virtual clock: the polling loops read it millions of times).
void hostSwitchPointAt(OSTime now);
// Waits for something outside the console (a disc transfer on a worker thread) to become
// true. Other console threads run meanwhile and the waiting thread takes over again at
// the first switch point after it became true; when no console thread can run, the baton
// is released and the wait polls. The virtual clock stands still while only such waits
// are pending, so the outside work takes no console time.
void hostWaitExternal(bool (*ready)(void* arg), void* arg);

// ---------------------------------------------------------------------------------------
// Console threads. A thread is created suspended and runs once resumed. Priorities run
// from 0 (highest) to 31; the main thread has 16. A thread of higher priority runs
// whenever it is not waiting; threads of equal priority take turns only where one waits
// or yields. The stack given at creation is recorded only: the thread runs on a stack of
// the PC's.
struct OSContext {
    uint32_t unused; // the console's saved registers; nothing here reads them
};

struct hostThreadImpl;
struct OSThread;

struct OSThreadQueue {
    OSThread* head;
    OSThread* tail;
};

typedef void* (*OSThreadStartFunction)(void* param);

enum : uint16_t { OS_THREAD_ATTR_DETACH = 0x0001 };
enum : uint16_t {
    OS_THREAD_STATE_NONE = 0,
    OS_THREAD_STATE_READY = 1,
    OS_THREAD_STATE_RUNNING = 2,
    OS_THREAD_STATE_WAITING = 4,
    OS_THREAD_STATE_MORIBUND = 8,
};
constexpr int32_t OS_PRIORITY_MIN = 0;
constexpr int32_t OS_PRIORITY_MAX = 31;
constexpr int32_t HOST_MAIN_THREAD_PRIORITY = 16;

struct OSThread {
    uint16_t state;
    uint16_t attr;
    int32_t suspend; // suspend count: the thread runs only at 0
    int32_t priority;
    void* val; // the value the thread ended with
    void* stackBase;
    uint32_t stackSize;

    // Host side.
    OSThreadStartFunction func;
    void* param;
    hostThreadImpl* impl;
    uint8_t wait;          // what a waiting thread waits for
    uint8_t interruptsOff; // this thread's interrupt state
    uint8_t detached;
    int64_t readyOrder; // turn among ready threads of equal priority
    OSThread* joinTarget;
    OSThreadQueue* queue; // the queue a sleeping thread sleeps in
    OSThread* queueNext;
    bool (*externalReady)(void* arg); // what an outside wait waits for
    void* externalArg;
};

void OSInitThreadQueue(OSThreadQueue* queue);
bool OSCreateThread(OSThread* thread, OSThreadStartFunction func, void* param, void* stackBase,
                    uint32_t stackSize, int32_t priority, uint16_t attr);
// Both return the suspend count from before the call.
int32_t OSResumeThread(OSThread* thread);
int32_t OSSuspendThread(OSThread* thread);
bool OSIsThreadSuspended(OSThread* thread);
bool OSIsThreadTerminated(OSThread* thread);
// The console thread the calling PC thread runs (null for a thread of the PC), kept by the
// thread code and read inline, as the disc check asks for it on every look.
namespace hostOSInline {
extern constinit thread_local OSThread* tSelf;
} // namespace hostOSInline
inline OSThread* OSGetCurrentThread() {
    return hostOSInline::tSelf;
}
int32_t OSGetThreadPriority(OSThread* thread);
// Gives the thread a new priority (0..31; anything else is refused with false). A thread that
// now outranks the running one takes over at once.
bool OSSetThreadPriority(OSThread* thread, int32_t priority);
void OSYieldThread();
// Waits for a thread that was not created detached to end; false for a detached one.
bool OSJoinThread(OSThread* thread, void** val);
void OSSleepThread(OSThreadQueue* queue);
void OSWakeupThread(OSThreadQueue* queue);

// The interrupt bracket: while the running thread has interrupts disabled nothing
// preempts it. Each returns whether interrupts were enabled before.
bool OSDisableInterrupts();
bool OSEnableInterrupts();
bool OSRestoreInterrupts(bool enable);

// ---------------------------------------------------------------------------------------
// Alarms. A handler runs as an interrupt would, on the thread that happens to run when
// the alarm falls due, with interrupts disabled; it may resume threads.
struct OSAlarm;
typedef void (*OSAlarmHandler)(OSAlarm* alarm, OSContext* context);

struct OSAlarm {
    OSAlarmHandler handler;
    OSTime fire;
    OSTime period; // 0 for a one-shot alarm
    void* userData;
    OSAlarm* next;
    bool armed;
};

void OSCreateAlarm(OSAlarm* alarm);
// Fires once, `ticks` from now.
void OSSetAlarm(OSAlarm* alarm, OSTime ticks, OSAlarmHandler handler);
// Fires at the time `start` and every `period` ticks after it.
void OSSetPeriodicAlarm(OSAlarm* alarm, OSTime start, OSTime period, OSAlarmHandler handler);
void OSCancelAlarm(OSAlarm* alarm);
void OSSetAlarmUserData(OSAlarm* alarm, void* data);
void* OSGetAlarmUserData(const OSAlarm* alarm);

inline OSTime OSMillisecondsToTicks(OSTime ms) {
    return ms * (HOST_BUS_CLOCK / 4) / 1000;
}

// ---------------------------------------------------------------------------------------
// The calendar. The console counts calendar time in time-base ticks since the start of
// 1 January 2000. On the virtual clock the calendar starts there at power-on; on the real
// clock it starts at the PC's local time. Tests set it.
struct OSCalendarTime {
    int sec;  // 0-59
    int min;  // 0-59
    int hour; // 0-23
    int mday; // 1-31
    int mon;  // 0-11
    int year;
    int wday; // 0-6, 0 = Sunday
    int yday; // 0-365
    int msec;
    int usec;
};

void OSTicksToCalendarTime(OSTime ticks, OSCalendarTime* td);
// Calendar time now: ticks since 1 January 2000.
OSTime hostCalendarTicks();
// Makes the calendar read the given moment now (month 1-12).
void hostSetCalendar(int year, int month, int day, int hour, int minute, int second);

// ---------------------------------------------------------------------------------------
// The ROM font: the fixed-cell font the console keeps in its boot ROM, here a font of our own
// (tools/romfont writes it; it is built into the program). Codes 0x20 to 0xFF in the ANSI
// encoding, the trademark sign at 0x99; a code outside has the glyph of invalChar. Every
// glyph sits in a cell of the same size on one sheet of 4-bit intensity texels (the
// graphics library's I4 format); its width is its advance.
struct OSFontHeader {
    uint16_t fontType; // 0: ANSI
    uint16_t firstChar;
    uint16_t lastChar;
    uint16_t invalChar;
    uint16_t ascent;
    uint16_t descent;
    uint16_t width; // the widest glyph
    uint16_t leading;
    uint16_t cellWidth;
    uint16_t cellHeight;
    uint32_t sheetSize; // bytes of the sheet
    uint16_t sheetFormat;
    uint16_t sheetColumn; // cells a row
    uint16_t sheetRow;    // rows of cells
    uint16_t sheetWidth;  // texels
    uint16_t sheetHeight;
    uint32_t widthTable; // byte offsets from the header: one width byte a code...
    uint32_t sheetImage; // ...and the sheet
};
constexpr uint16_t OS_FONT_ENCODE_ANSI = 0;
constexpr uint16_t OS_FONT_ENCODE_SJIS = 1;
// The size a font buffer needs for the ANSI font (the Shift-JIS one needs 0x120F00 bytes).
constexpr uint32_t OS_FONT_SIZE_ANSI = 131360;
uint16_t OSGetFontEncode(); // ANSI here
// Loads the ROM font into `font` (a buffer of OS_FONT_SIZE_ANSI bytes) and makes it the
// font OSGetFontTexture reads. False for a null buffer.
bool OSInitFont(OSFontHeader* font);
// The glyph of the first character of `string`: the sheet, the glyph's top-left texel on it
// and its width. Returns the next character (nothing at all before OSInitFont: null).
const char* OSGetFontTexture(const char* string, void** image, int32_t* x, int32_t* y,
                             int32_t* width);
// The font the tools wrote, as built into the program (hostRomFontData, generated).
struct hostRomFont {
    const OSFontHeader* header;
    const uint8_t* widths; // lastChar - firstChar + 1
    const uint8_t* sheet;  // header->sheetSize bytes
};
hostRomFont hostGetRomFont();
