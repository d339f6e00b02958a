/*
 * Reads the command line into one options record, checks output paths, maps the console arena and
 * resets it at each power-on, holds the auxiliary-RAM base and sound mode, marks arena bytes for
 * AddressSanitizer, and formats reports. hostParseOptions resets the record, matches each argument
 * against the kOptions table, applies that row's function, and keeps the first complaint in
 * sOptionsError. The getters fill in defaults themselves, so code that runs before any parse sees
 * the defaults. OSInit maps the arena once per process, zeroes it on later calls, and then runs
 * the power-on hooks in the order they were added; modules add theirs from static initializers, as
 * sAuxPowerOnHooked does here.
 */
#include "host/os/hostOS.h"

#include "host/os/hostMainThread.h"
#include "host/video/hostVideo.h"

#include "host/dvd/hostDvd.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang reports AddressSanitizer through __has_feature, and GCC defines __SANITIZE_ADDRESS__; both
// are tested wherever the sanitizer calls are compiled.
#define QV27_HAS_ASAN 1
#endif
#endif
#ifndef QV27_HAS_ASAN
#define QV27_HAS_ASAN 0
#endif
#if defined(__SANITIZE_ADDRESS__) || QV27_HAS_ASAN
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
// Turns on registering the mapped arena as a root region for the leak checker in OSInit.
#define QV27_LSAN_ROOTS 1
#endif

namespace {

// The single options record. sOptionsReady stays false until the first reset, which is what lets
// hostGetOptions and hostEditOptions fill in defaults on first use.
hostOptions sOptions;
bool sOptionsReady = false;
// Atomic because hostSkipsDrawing may read it on the loading thread while the video service sets
// it. Relaxed order is used because the flag orders no other memory.
std::atomic<bool> sDrawingPaused{false}; // -drawlead=: between the pictures' stretches
// The message quotes the argument verbatim; snprintf truncates one that would overflow.
char sOptionsError[1200];

// The arena block lives for the whole process; a second OSInit (another run in the same
// test process) reuses it.
uint8_t* sArenaBlock = nullptr;
void* sArenaLo = nullptr;
void* sArenaHi = nullptr;

hostReportSink sReportSink = nullptr;

constexpr int MAX_POWER_ON_HOOKS = 256;
hostPowerOnHook sPowerOnHooks[MAX_POWER_ON_HOOKS];
int sPowerOnHookCount = 0;

// Value-initialising the record zeroes every field and empties pngFrames, so every path not
// written here (saveDir, inputFile, hashFile...) starts empty. cardPullBytes -1 means "never
// pull".
void setDefaults(hostOptions& o) {
    o = hostOptions{};
    std::snprintf(o.dataDir, sizeof(o.dataDir), ".");
    std::snprintf(o.iniName, sizeof(o.iniName), "QV27.INI");
    o.frameLimit = HOST_DEFAULT_HEADLESS_FRAMES;
    o.cardPullBytes = -1;
    std::snprintf(o.pngDir, sizeof(o.pngDir), ".");
}

// Refuses an empty value and one that cannot fit with its terminator (N = 256 takes at most 255
// characters); dst is left untouched on refusal.
template <size_t N> bool copyPath(char (&dst)[N], const char* src) {
    if (src[0] == '\0' || std::strlen(src) >= N)
        return false;
    std::snprintf(dst, N, "%s", src);
    return true;
}

// A whole decimal number in [lo, hi].
bool readNumber(const char* s, long lo, long hi, long* out) {
    // Needed because strtol on "" returns 0 with end at the terminator, which the checks below
    // would accept.
    if (!*s)
        return false;
    char* end = nullptr;
    errno = 0;
    // strtol skips leading blanks and takes a sign, so " 5" and "+5" pass. errno catches an
    // overflow clamped to LONG_MAX, and *end rejects trailing text such as "12x".
    long v = std::strtol(s, &end, 10);
    if (errno != 0 || *end != '\0' || v < lo || v > hi)
        return false;
    *out = v;
    return true;
}

// "F1,F2,..." with frames in any order, added to those of an earlier -png= (so a script's
// own frames and the user's are all written); a frame named twice is written once.
bool readFrameList(hostOptions& o, const char* s) {
    if (!*s)
        return false;
    while (*s) {
        char item[32];
        // Splits off one item at the next comma. An empty item ("1,,2") or one of 32 or more
        // characters is refused.
        size_t n = std::strcspn(s, ",");
        if (n == 0 || n >= sizeof(item))
            return false;
        std::memcpy(item, s, n);
        item[n] = '\0';
        long frame;
        if (!readNumber(item, 0, 0x7fffffffL, &frame))
            return false;
        o.pngFrames.push_back(static_cast<uint32_t>(frame));
        s += n;
        // Steps over the comma; a trailing comma ("5,") leaves nothing after it and is refused.
        if (*s == ',' && *++s == '\0')
            return false;
    }
    // Merges with earlier frames and drops repeats: {10} plus "30,10,20" becomes {10,30,10,20},
    // then {10,10,20,30}, then {10,20,30}.
    std::sort(o.pngFrames.begin(), o.pngFrames.end());
    o.pngFrames.erase(std::unique(o.pngFrames.begin(), o.pngFrames.end()), o.pngFrames.end());
    return !o.pngFrames.empty();
}

// "LENGTH:POLLS" or "LENGTH:POLLS:STATE", handed to the drive (kept for the whole run:
// DVDInit leaves it).
bool hostApplyDiscHold(const char* v) {
    // Zeroed buffers keep each part that memcpy copies in terminated.
    char len[16] = {}, polls[16] = {};
    const char* c1 = std::strchr(v, ':');
    if (!c1 || c1 - v >= 16)
        return false;
    std::memcpy(len, v, size_t(c1 - v));
    const char* c2 = std::strchr(c1 + 1, ':');
    const size_t pollsLen = c2 ? size_t(c2 - c1 - 1) : std::strlen(c1 + 1);
    if (pollsLen >= sizeof(polls))
        return false;
    std::memcpy(polls, c1 + 1, pollsLen);
    long n, p;
    // The length runs from 0 to 2^31-1 and the polls from 1 to 100000.
    if (!readNumber(len, 0, 0x7fffffffL, &n) || !readNumber(polls, 1, 100000L, &p))
        return false;
    if (!c2) {
        hostDvdHoldTransfer(static_cast<int32_t>(n), static_cast<int>(p), false);
        return true;
    }
    static const struct {
        const char* name;
        int32_t state;
    } kStates[] = {{"nodisc", DVD_STATE_NO_DISK},
                   {"cover", DVD_STATE_COVER_OPEN},
                   {"wrong", DVD_STATE_WRONG_DISK},
                   {"retry", DVD_STATE_RETRY},
                   {"fatal", DVD_STATE_FATAL_ERROR}};
    // Case-sensitive match of the text after the second colon. An unknown name, or "a:b:c:d"
    // (whose state text is "c:d"), matches nothing and returns false.
    for (const auto& s : kStates)
        if (std::strcmp(c2 + 1, s.name) == 0)
            return hostDvdHoldTransferInState(static_cast<int32_t>(n), static_cast<int>(p),
                                              s.state);
    return false;
}

// One row per option: its name (with "=" when it takes a value), the value's name for the
// help, the help text, and what it does to the options (false: a bad value).
struct optionRow {
    const char* name;
    const char* value;
    const char* help;
    // Null only on the -help row, which hostParseOptions handles through isHelp before any row is
    // tried.
    bool (*apply)(hostOptions& o, const char* v);
};

// Rows are tried in this order and the first match wins. A flag row needs the whole argument to
// match; a row ending in "=" matches any argument that begins with its name, and its function gets
// the rest. The lambdas capture nothing, so they convert to the function pointer in optionRow.
const optionRow kOptions[] = {
    {"-data=", "DIR", "the game's data directory, standing in for the disc (default: .)",
     [](hostOptions& o, const char* v) { return copyPath(o.dataDir, v); }},
    {"-ini=", "FILE", "the main INI file inside the data directory (default: QV27.INI)",
     [](hostOptions& o, const char* v) { return copyPath(o.iniName, v); }},
    {"-input=", "FILE", "a pad script driving the controllers frame by frame",
     [](hostOptions& o, const char* v) { return copyPath(o.inputFile, v); }},
    {"-hazards=", "FILE",
     "a hazard script: hazards launched at given frames (test aid; see the README)",
     [](hostOptions& o, const char* v) { return copyPath(o.hazardsFile, v); }},
    {"-window", nullptr, "play in a window (keyboard and game controllers; real clock)",
     [](hostOptions& o, const char*) { return o.window = true; }},
    {"-frames=", "N", "switch off after N video frames (0: never; headless default 1800)",
     [](hostOptions& o, const char* v) {
         long n;
         if (!readNumber(v, 0, 0x7fffffffL, &n))
             return false;
         o.frameLimit = static_cast<int>(n);
         // frameLimitSet tells hostParseOptions that the count was given, so -window keeps it
         // instead of running without a limit.
         return o.frameLimitSet = true;
     }},
    {"-png=", "F1,F2,...", "write the frame buffer as a PNG picture at these frames (adds up)",
     [](hostOptions& o, const char* v) { return readFrameList(o, v); }},
    {"-pngdir=", "DIR", "where the PNG pictures go (default: .)",
     [](hostOptions& o, const char* v) { return copyPath(o.pngDir, v); }},
    {"-pngloading", nullptr,
     "write the first frame the loading thread shows in each scene load as loadingNN.png",
     [](hostOptions&, const char*) {
         hostVideoWriteLoadingPictures(true);
         return true;
     }},
    {"-save=", "PATH",
     "the memory card in slot A: a directory, or an image file (a file, or a name ending in "
     ".card); made empty and formatted when missing; none: no card (default: DATA/save)",
     [](hostOptions& o, const char* v) { return copyPath(o.saveDir, v); }},
    {"-saveb=", "PATH", "the memory card in slot B, as -save= (default: none)",
     [](hostOptions& o, const char* v) { return copyPath(o.saveBDir, v); }},
    {"-cardpull=", "SLOT:BYTES",
     "pull the card out of slot SLOT (A or B) once BYTES bytes have been written to it",
     [](hostOptions& o, const char* v) {
         // strchr also finds the terminator, so an empty value would pass the first test; the v[0]
         // check refuses it. "B:100" gives slot 1 and 100 bytes; '0' means A and '1' means B.
         if (std::strchr("ABab01", v[0]) == nullptr || v[0] == '\0' || v[1] != ':')
             return false;
         long n;
         if (!readNumber(v + 2, 0, 0x7fffffffL, &n))
             return false;
         o.cardPullSlot = std::strchr("Aa0", v[0]) != nullptr ? 0 : 1;
         o.cardPullBytes = n;
         return true;
     }},
    {"-cardlatency=", "US",
     "make every step of a memory-card write reach the disk US microseconds later (a slow card)",
     [](hostOptions& o, const char* v) {
         long n;
         // 0 to 10,000,000 microseconds, that is up to 10 s per step.
         if (!readNumber(v, 0, 10000000L, &n))
             return false;
         o.cardLatencyUs = static_cast<int>(n);
         return true;
     }},
    {"-cardkill=", "STEP",
     "kill the program (SIGKILL) just before the STEP-th step of the memory cards' writes to "
     "the disk (from 1: a temporary file's halves, its flush, its rename, the directory's "
     "flush, a removal), a crash at a chosen moment of a save",
     [](hostOptions& o, const char* v) {
         long n;
         if (!readNumber(v, 1, 0x7fffffffL, &n))
             return false;
         o.cardKillStep = n;
         return true;
     }},
    {"-realtime", nullptr, "run on the real clock instead of the repeatable virtual clock",
     [](hostOptions& o, const char*) { return o.realTime = true; }},
    {"-hash=", "FILE", "write a picture and a game-state hash of every video frame to FILE",
     [](hostOptions& o, const char* v) { return copyPath(o.hashFile, v); }},
    {"-disclatency=", "US", "make every disc read take US microseconds longer (a slow drive)",
     [](hostOptions& o, const char* v) {
         long n;
         if (!readNumber(v, 0, 10000000L, &n))
             return false;
         o.discLatencyUs = static_cast<int>(n);
         return true;
     }},
    {"-dischold=", "LENGTH:POLLS[:STATE]",
     "hold back the first disc transfer of LENGTH bytes for POLLS polls of the drive; with "
     "STATE (nodisc, cover, wrong, retry, fatal) the drive reports that state for POLLS looks "
     "instead",
     [](hostOptions&, const char* v) { return hostApplyDiscHold(v); }},
    {"-wav=", "FILE", "write the mixed sound to FILE as a WAV file (48 kHz, 16-bit stereo)",
     [](hostOptions& o, const char* v) { return copyPath(o.wavFile, v); }},
    {"-threads=", "N",
     "draw each picture on N threads (1 draws on the game's thread; default, or 0: a thread "
     "a core, each picture split only as far as its work and the free cores pay for)",
     [](hostOptions& o, const char* v) {
         long n;
         if (!readNumber(v, 0, 256L, &n))
             return false;
         o.drawThreads = static_cast<int>(n);
         return true;
     }},
    {"-nodraw", nullptr,
     "draw no triangles: the game runs as ever but its pictures stay empty (quick test runs)",
     [](hostOptions& o, const char*) { return o.noDraw = true; }},
    {"-drawlead=", "N",
     "draw only the frames of -png= and the N frames before each (the game plays the same; "
     "a picture that builds on earlier frames needs them drawn)",
     [](hostOptions& o, const char* v) {
         long n;
         if (!readNumber(v, 1, 0x7fffffffL, &n))
             return false;
         o.drawLead = static_cast<int>(n);
         return true;
     }},
    {"-quiet", nullptr, "no progress line and no summary line on stderr",
     [](hostOptions& o, const char*) { return o.quiet = true; }},
    {"-launcher=", "USER", "tells the game it was started by a launcher",
     [](hostOptions&, const char*) { return true; }},
    {"-help", nullptr, "print this help and exit (also --help, -h)", nullptr},
};

// The option that takes a value whose name `a` is, without its "=" (as in "-data").
const optionRow* withoutItsValue(const char* a) {
    // Used only to word the error when a value option is typed without its "=" ("-data" finds
    // "-data="). r.value excludes the flag rows and -help. The match is case-sensitive, even for
    // -ini.
    for (const optionRow& r : kOptions) {
        size_t n = std::strlen(r.name);
        if (r.value && r.name[n - 1] == '=' && std::strlen(a) == n - 1 &&
            std::strncmp(a, r.name, n - 1) == 0)
            return &r;
    }
    return nullptr;
}

bool isHelp(const char* a) {
    return std::strcmp(a, "-help") == 0 || std::strcmp(a, "--help") == 0 ||
           std::strcmp(a, "-h") == 0;
}

} // namespace

void hostResetOptions() {
    setDefaults(sOptions);
    // Clears a -drawlead= pause left over from an earlier run in the same process.
    sDrawingPaused = false;
    sOptionsReady = true;
}

hostParseResult hostParseOptions(int argc, char** argv) {
    hostResetOptions();
    sOptionsError[0] = '\0';
    hostParseResult result = HOST_OPTIONS_RUN;
    // Stops at the first bad argument, so the message names it, and later arguments, -help
    // included, are not looked at.
    for (int i = 1; i < argc && result == HOST_OPTIONS_RUN; i++) {
        const char* a = argv[i];
        // Returns before the window and clock settings below are made.
        if (isHelp(a))
            return HOST_OPTIONS_HELP;
        const optionRow* row = nullptr;
        for (const optionRow& r : kOptions) {
            size_t n = std::strlen(r.name);
            bool takesValue = r.name[n - 1] == '=';
            // The game reads its own options (-ini=, -launcher=) in any case, so the host
            // takes them in any case too.
            bool anyCase =
                std::strcmp(r.name, "-ini=") == 0 || std::strcmp(r.name, "-launcher=") == 0;
            // Flags must match exactly. Value rows compare n characters including the "=", so
            // "-INI=a.ini" matches through strncasecmp but "-DATA=x" matches nothing.
            bool same = !takesValue ? std::strcmp(a, r.name) == 0
                        : anyCase   ? strncasecmp(a, r.name, n) == 0
                                    : std::strncmp(a, r.name, n) == 0;
            if (r.apply && same) {
                row = &r;
                break;
            }
        }
        if (!row) {
            const optionRow* bare = withoutItsValue(a);
            if (bare)
                std::snprintf(sOptionsError, sizeof(sOptionsError),
                              "option '%s' needs a value (%s%s)", a, bare->name, bare->value);
            else
                std::snprintf(sOptionsError, sizeof(sOptionsError), "unknown option '%s'", a);
            result = HOST_OPTIONS_BAD;
        } else if (!row->apply(sOptions, a + std::strlen(row->name))) {
            // Tells "-data=" (nothing after the "=") from "-data=bad" so the right message is
            // chosen.
            bool empty = row->value && a[std::strlen(row->name)] == '\0';
            std::snprintf(sOptionsError, sizeof(sOptionsError),
                          empty ? "option '%s' needs a value (%s%s)" : "bad value in '%s' (%s%s)",
                          a, row->name, row->value ? row->value : "");
            result = HOST_OPTIONS_BAD;
        }
    }
    // Play in a window lasts until the window closes, unless a frame count was given.
    if (sOptions.window && !sOptions.frameLimitSet)
        sOptions.frameLimit = 0;
    // The virtual clock is on unless -realtime or -window was given. This runs even after a bad
    // option.
    hostClockSetVirtual(!(sOptions.realTime || sOptions.window));
    return result;
}

const char* hostOptionsError() {
    return sOptionsError;
}

void hostPrintHelp(FILE* out) {
    std::fprintf(out, "usage: qv27 [options]\n\noptions:\n");
    for (const optionRow& r : kOptions) {
        char left[64];
        std::snprintf(left, sizeof(left), "%s%s", r.name, r.value ? r.value : "");
        // The name and value's name are padded to 22 columns so the help texts line up.
        std::fprintf(out, "  %-22s %s\n", left, r.help);
    }
    std::fprintf(out, "\nThe exit status is 0 after a switch-off (frame limit or window closed),\n"
                      "1 when the console halts, the data directory, an output file or the\n"
                      "window's display is unusable, 2 for a bad option, 3 when the console was\n"
                      "reset with its disc unusable, 4 when the game asked for the console's\n"
                      "menu, and 130 or 143 when SIGINT or SIGTERM ended the run.\n");
}

bool hostSkipsDrawing() {
    // -nodraw applies to every thread. A -drawlead= pause applies only on the main thread, so
    // loading screens are still drawn.
    return hostGetOptions().noDraw ||
           (sDrawingPaused.load(std::memory_order_relaxed) && hostOnMainThread());
}

void hostSetDrawingPaused(bool paused) {
    sDrawingPaused.store(paused, std::memory_order_relaxed);
}

const hostOptions& hostGetOptions() {
    // Lazy defaults: a test or tool that never parses still gets a complete record.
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

namespace {

// Always false, so callers can return its result directly.
bool outputError(const char* path, int errnum, char* err, size_t errSize) {
    std::snprintf(err, errSize, "%s: %s", path, std::strerror(errnum));
    return false;
}

} // namespace

bool hostCheckOutputFile(const char* path, char* err, size_t errSize) {
    struct stat st;
    // Records whether the file existed, so only a file that this call creates is removed again.
    bool existed = stat(path, &st) == 0;
    if (existed && S_ISDIR(st.st_mode))
        return outputError(path, EISDIR, err, errSize);
    // Not blocking: a named pipe with nobody reading it is refused rather than waited on.
    int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0)
        return outputError(path, errno, err, errSize);
    close(fd);
    if (!existed)
        unlink(path);
    return true;
}

long long hostReadWholeFile(const char* path, char* buf, size_t cap) {
    FILE* f = std::fopen(path, "rb");
    if (f == nullptr)
        return -1;
    // Reads at most cap bytes. When exactly cap came back, one more byte is tried: a file of cap
    // bytes returns cap, and one of cap+1 bytes returns -2. With cap 0, an empty file gives 0 and
    // any other gives -2.
    const size_t n = std::fread(buf, 1, cap, f);
    long long result = static_cast<long long>(n);
    if (std::ferror(f))
        result = -1;
    else if (n == cap && std::fgetc(f) != EOF)
        result = -2;
    std::fclose(f);
    return result;
}

bool hostCheckOutputDir(const char* dir, char* err, size_t errSize) {
    struct stat st;
    if (stat(dir, &st) != 0)
        return outputError(dir, errno, err, errSize);
    if (!S_ISDIR(st.st_mode))
        return outputError(dir, ENOTDIR, err, errSize);
    char probe[1100];
    // mkstemp fills in the XXXXXX with a name not yet taken, so the probe never overwrites a file
    // already in the directory.
    int n = std::snprintf(probe, sizeof(probe), "%s/.qv27-probe-XXXXXX", dir);
    if (n < 0 || static_cast<size_t>(n) >= sizeof(probe))
        return outputError(dir, ENAMETOOLONG, err, errSize);
    int fd = mkstemp(probe);
    if (fd < 0)
        return outputError(dir, errno, err, errSize);
    close(fd);
    unlink(probe);
    return true;
}

// ---------------------------------------------------------------------------------------

void OSInit() {
    // The arena reads as zero after power-on. It is anonymous mapped memory (page aligned,
    // so 32-byte aligned like the console's arena): the system hands out zeroed pages as
    // they are first touched, so only what the heaps really use becomes resident, and
    // nothing is written at start-up. A later power-on gives the touched pages back, after
    // which they read as zero again.
    if (!sArenaBlock) {
        // Maps the whole arena once. Pages become resident only when touched, and the block is
        // never unmapped.
        void* block = mmap(nullptr, HOST_ARENA_SIZE, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED)
            OSHalt("cannot allocate the console arena");
        sArenaBlock = static_cast<uint8_t*>(block);
        // Clears any sanitizer marks over the new range before the heaps lay it out.
        hostUnpoison(sArenaBlock, HOST_ARENA_SIZE);
#ifdef QV27_LSAN_ROOTS
        // The leak checker does not look into mapped memory of its own accord: the heaps
        // hold pointers to host memory (rasters, buffers) there.
        __lsan_register_root_region(sArenaBlock, HOST_ARENA_SIZE);
#endif
    } else {
        // Later power-ons clear every mark first, then drop the pages so that they read as zero.
        // If madvise fails, the block is zeroed by hand.
        hostUnpoison(sArenaBlock, HOST_ARENA_SIZE);
        if (madvise(sArenaBlock, HOST_ARENA_SIZE, MADV_DONTNEED) != 0)
            std::memset(sArenaBlock, 0, HOST_ARENA_SIZE);
    }
    // Restores the bounds to the whole block, undoing any OSSetArenaLo/Hi from the previous run.
    sArenaLo = sArenaBlock;
    sArenaHi = sArenaBlock + HOST_ARENA_SIZE;
    // The hooks run after the arena is zeroed, in the order they were added.
    for (int i = 0; i < sPowerOnHookCount; i++)
        sPowerOnHooks[i]();
}

bool hostAddPowerOnHook(hostPowerOnHook fn) {
    // A hook added twice is kept once, and the call still answers true.
    for (int i = 0; i < sPowerOnHookCount; i++)
        if (sPowerOnHooks[i] == fn)
            return true;
    if (sPowerOnHookCount >= MAX_POWER_ON_HOOKS) {
        // A module whose hook is dropped would carry a switched-off run's state into the
        // next: say so at start-up rather than play on with it.
        std::fprintf(stderr, "qv27: more than %d power-on hooks: raise the table's size\n",
                     MAX_POWER_ON_HOOKS);
        std::abort();
    }
    // Always returns true (a full table aborts instead), so a static const bool can hold the
    // result of registering.
    sPowerOnHooks[sPowerOnHookCount++] = fn;
    return true;
}

namespace {
// 0x4000 bytes is the 16 KiB that the audio system keeps at the bottom of auxiliary RAM.
constexpr uint32_t AR_SYSTEM_BYTES = 0x4000;
uint32_t sARBase = AR_SYSTEM_BYTES;
uint32_t sSoundMode = OS_SOUND_MODE_STEREO;
void auxPowerOn() {
    sARBase = AR_SYSTEM_BYTES;
    sSoundMode = OS_SOUND_MODE_STEREO;
}
// Runs during static initialisation, so the hook is in place before the first OSInit.
const bool sAuxPowerOnHooked = hostAddPowerOnHook(auxPowerOn);
} // namespace

// The stack and count are ignored; the answer is the current base, the same as ARGetBaseAddress.
uint32_t ARInit(uint32_t*, uint32_t) {
    return sARBase;
}

uint32_t ARGetBaseAddress() {
    return sARBase;
}

uint32_t ARGetSize() {
    return HOST_AR_SIZE;
}

uint32_t OSGetSoundMode() {
    return sSoundMode;
}

void OSSetSoundMode(uint32_t mode) {
    // Any value other than mono is stored as stereo (7 becomes 1).
    sSoundMode = mode == OS_SOUND_MODE_MONO ? OS_SOUND_MODE_MONO : OS_SOUND_MODE_STEREO;
}

void hostARSetBaseAddress(uint32_t address) {
    // Clamped to the size: 0x2000000 becomes 0x1000000, and the base stays there until the next
    // power-on.
    sARBase = address < HOST_AR_SIZE ? address : HOST_AR_SIZE;
}

#if defined(__SANITIZE_ADDRESS__) || QV27_HAS_ASAN
namespace {

// The part of [p, p + size) that lies in the arena block; false when none does.
bool clipToArena(const void* p, size_t size, uintptr_t* lo, uintptr_t* hi) {
    if (!sArenaBlock || size == 0)
        return false;
    uintptr_t a = reinterpret_cast<uintptr_t>(p);
    uintptr_t arenaLo = reinterpret_cast<uintptr_t>(sArenaBlock);
    uintptr_t arenaHi = arenaLo + HOST_ARENA_SIZE;
    // Saturates the end when p + size would wrap. With the arena at A, p = A-8 and size 16 give lo
    // = A and hi = A+8.
    uintptr_t end = size > UINTPTR_MAX - a ? UINTPTR_MAX : a + size;
    *lo = a > arenaLo ? a : arenaLo;
    *hi = end < arenaHi ? end : arenaHi;
    return *lo < *hi;
}

} // namespace
#endif

void hostPoison(const void* p, size_t size) {
#if defined(__SANITIZE_ADDRESS__) || QV27_HAS_ASAN
    uintptr_t lo, hi;
    // Only the part inside the arena is marked; a range wholly outside it, or of size 0, marks
    // nothing.
    if (clipToArena(p, size, &lo, &hi))
        __asan_poison_memory_region(reinterpret_cast<const void*>(lo), hi - lo);
#else
    (void)p;
    (void)size;
#endif
}

void hostUnpoison(const void* p, size_t size) {
#if defined(__SANITIZE_ADDRESS__) || QV27_HAS_ASAN
    uintptr_t lo, hi;
    if (clipToArena(p, size, &lo, &hi))
        __asan_unpoison_memory_region(reinterpret_cast<const void*>(lo), hi - lo);
#else
    (void)p;
    (void)size;
#endif
}

bool hostIsPoisoned(const void* p) {
#if defined(__SANITIZE_ADDRESS__) || QV27_HAS_ASAN
    // Not clipped: the sanitizer is asked about any address, inside the arena or not.
    return __asan_address_is_poisoned(p) != 0;
#else
    (void)p;
    return false;
#endif
}

bool hostInConsoleMemory(const void* p) {
    const uintptr_t a = reinterpret_cast<uintptr_t>(p);
    const uintptr_t lo = reinterpret_cast<uintptr_t>(sArenaBlock);
    // a >= lo is tested before the unsigned subtraction, so a pointer below the block cannot wrap
    // into range.
    return sArenaBlock != nullptr && a >= lo && a - lo < HOST_ARENA_SIZE;
}

void* OSGetArenaLo() {
    return sArenaLo;
}
void* OSGetArenaHi() {
    return sArenaHi;
}
void OSSetArenaLo(void* lo) {
    // Stored as given, unchecked; the next OSInit sets both bounds back to the whole block.
    sArenaLo = lo;
}
void OSSetArenaHi(void* hi) {
    sArenaHi = hi;
}

void hostSetReportSink(hostReportSink sink) {
    sReportSink = sink;
}

void OSVReport(const char* fmt, va_list ap) {
    char text[1024];
    va_list again;
    // The first vsnprintf consumes ap, so the copy is needed for a second pass.
    va_copy(again, ap);
    const int n = std::vsnprintf(text, sizeof(text), fmt, ap);
    // A report longer than the buffer (a message naming a long path) is formatted again at its
    // length, so that it comes out whole.
    std::string whole;
    const char* out = text;
    // n is the full length: a 1500-character report is formatted again into 1501 bytes.
    if (n >= static_cast<int>(sizeof(text))) {
        whole.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(whole.data(), whole.size(), fmt, again);
        out = whole.c_str();
    }
    va_end(again);
    if (sReportSink) {
        // The sink gets the text exactly as formatted; no newline is added.
        sReportSink(out);
    } else {
        std::fputs(out, stderr);
        std::fflush(stderr);
    }
}

void OSReport(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    OSVReport(fmt, ap);
    va_end(ap);
}
