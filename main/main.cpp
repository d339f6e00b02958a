// The process entry: reads the options, checks the data directory and the output files,
// opens the back end (headless, or the window), then runs the console's program until the
// console is switched off (frame limit, window closed, SIGINT or SIGTERM) or halts.
#include "game/zStateHash.h"
#include "host/backend/hostBackend.h"
#include "host/fmv/hostFmvLibs.h"
#include "host/gfx/hostRenderTiles.h"
#include "host/os/hostHash.h"
#include "host/os/hostOS.h"
#include "host/snd/hostSndOutput.h"
#include "main/zMain.h"
#include "main/zMainRun.h"

#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <unistd.h>

namespace {

struct commandLine {
    int argc;
    char** argv;
};

void consoleMain(void* arg) {
    commandLine* cl = static_cast<commandLine*>(arg);
    zMain(cl->argc, cl->argv);
}

// The sanitizers' leak check, which a normal exit would run.
#if defined(__SANITIZE_ADDRESS__)
#define QV27_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV27_LEAK_CHECK 1
#endif
#endif
#ifdef QV27_LEAK_CHECK
extern "C" void __lsan_do_leak_check();
#endif

// Every output is closed by the time the console stops (the pictures written, the hash and
// WAV files finished; a save is written whole when it is made). Once the movie libraries have
// been loaded, a normal exit runs the finalisers of those of the libraries they pull in that
// stay loaded after them, which only give back memory the process is losing anyway but each
// fault its library's code back in. Then the process leaves without them.
[[noreturn]] void leave(int status) {
    std::fflush(nullptr);
#ifdef QV27_LEAK_CHECK
    __lsan_do_leak_check();
#endif
    _exit(status);
}

} // namespace

int main(int argc, char** argv) {
    // Blocks of 128 KB and more (rasters, the sound kit's memory, the movie's and the
    // loading screen's buffers) are mapped each on its own: pages never written are never
    // resident, and a block freed goes back to the system at once instead of staying in the
    // heap for the rest of the run. The allocator would otherwise raise that bound to the
    // largest block freed so far, keeping every later raster in the heap. None of these
    // is made and freed frame by frame.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
    switch (hostParseOptions(argc, argv)) {
    case HOST_OPTIONS_RUN:
        break;
    case HOST_OPTIONS_HELP:
        hostPrintHelp(stdout);
        return 0;
    case HOST_OPTIONS_BAD:
        std::fprintf(stderr, "qv27: %s (qv27 -help lists the options)\n", hostOptionsError());
        return 2;
    }
    // From here on Ctrl+C ends the run with its summary (taken once the console runs).
    hostCatchStopSignals();
    char err[1600];
    if (!zMainRunCheckData(err, sizeof(err))) {
        std::fprintf(stderr, "qv27: %s\n", err);
        return 1;
    }
    if (!hostSndOutputInstall(err, sizeof(err))) {
        std::fprintf(stderr, "qv27: %s\n", err);
        return 1;
    }
    const hostOptions& options = hostGetOptions();
    // Output that could not be written would be lost at the end of a long run: ask first.
    if ((!options.pngFrames.empty() && !hostCheckOutputDir(options.pngDir, err, sizeof(err))) ||
        (options.hashFile[0] && !hostCheckOutputFile(options.hashFile, err, sizeof(err)))) {
        std::fprintf(stderr, "qv27: %s\n", err);
        return 1;
    }
    if (options.window && !hostBackendOpen("window", err, sizeof(err))) {
        std::fprintf(stderr, "qv27: cannot open a window: %s\n", err);
        return 1;
    }
    // The picture is the same bytes on any number of drawing threads. Without -threads=N (or
    // with -threads=0), QV27_THREADS=N sets the count (the test command draws on one thread a
    // run, as its runs already fill the cores), else the program chooses it as it runs: a
    // thread a core, each record drawn by as many as its work and the free cores pay for.
    int threads = options.drawThreads;
    if (threads <= 0) {
        const char* env = std::getenv("QV27_THREADS");
        threads = env ? std::atoi(env) : 0;
    }
    if (threads > 0)
        hostRenderSetThreads(threads);
    else
        hostRenderSetThreadsAuto();
    zMainRunWatch();
    hostHashInstall(zStateHashFeed, zStateHashProgress);
    commandLine cl{argc, argv};
    hostRunResult result = hostRunConsole(consoleMain, &cl);
    hostBackendClose();
    if (result.message[0])
        std::fprintf(stderr, "qv27: %s\n", result.message);
    // A run that halted before its first frame has already said why; "0 frames" adds nothing.
    if (!options.quiet && hostFrameCount() > 0)
        zMainRunPrintSummary(zMainRunSummarise());
    if (hostFmvLibsEverLoaded())
        leave(result.exitCode);
    return result.exitCode;
}
