#include "host/fmv/hostFmvLibs.h"

#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <malloc.h>
#include <set>
#include <string>
#include <sys/mman.h>
#include <vector>

#if QV27_HAVE_FFMPEG

hostFmvLibsApi ffmpeg;

namespace {

// The libraries by the names the headers were written for, each after the ones it needs.
#define HOST_FMV_LIBS_STR2(x) #x
#define HOST_FMV_LIBS_STR(x) HOST_FMV_LIBS_STR2(x)
enum libIndex { avutil, swresample, swscale, avcodec, avformat, LIB_COUNT };
struct libName {
    const char* file;    // the shared object's name
    const char* package; // Debian's package of it
};
const libName kLibs[LIB_COUNT] = {
    {"libavutil.so." HOST_FMV_LIBS_STR(LIBAVUTIL_VERSION_MAJOR),
     "libavutil" HOST_FMV_LIBS_STR(LIBAVUTIL_VERSION_MAJOR)},
    {"libswresample.so." HOST_FMV_LIBS_STR(LIBSWRESAMPLE_VERSION_MAJOR),
     "libswresample" HOST_FMV_LIBS_STR(LIBSWRESAMPLE_VERSION_MAJOR)},
    {"libswscale.so." HOST_FMV_LIBS_STR(LIBSWSCALE_VERSION_MAJOR),
     "libswscale" HOST_FMV_LIBS_STR(LIBSWSCALE_VERSION_MAJOR)},
    {"libavcodec.so." HOST_FMV_LIBS_STR(LIBAVCODEC_VERSION_MAJOR),
     "libavcodec" HOST_FMV_LIBS_STR(LIBAVCODEC_VERSION_MAJOR)},
    {"libavformat.so." HOST_FMV_LIBS_STR(LIBAVFORMAT_VERSION_MAJOR),
     "libavformat" HOST_FMV_LIBS_STR(LIBAVFORMAT_VERSION_MAJOR)},
};

void* sHandles[LIB_COUNT] = {};
bool sLoaded = false;
bool sEverLoaded = false;
bool sFailed = false; // they would not load: not tried again (each try could lose memory)
int sHolds = 0;
bool sReported = false;
bool sPretendMissing = false;

void unload() {
    ffmpeg = hostFmvLibsApi{};
    for (int i = LIB_COUNT - 1; i >= 0; i--)
        if (sHandles[i]) {
            dlclose(sHandles[i]);
            sHandles[i] = nullptr;
        }
}

// Why, in up to four pieces printed one after another (not a string built with +, which g++ 12
// at -O2 takes for a copy out of bounds and warns about).
void report(const char* why, const char* a = "", const char* b = "", const char* c = "") {
    if (sReported)
        return;
    sReported = true;
    std::fprintf(stderr, "movies: the FFmpeg libraries will not load (%s%s%s%s); no movie plays\n",
                 why, a, b, c);
}

// The files mapped into the process now.
std::set<std::string> mappedFiles() {
    std::set<std::string> files;
    FILE* f = std::fopen("/proc/self/maps", "r");
    if (!f)
        return files;
    char line[4096];
    while (std::fgets(line, sizeof line, f)) {
        const char* path = std::strchr(line, '/');
        if (path)
            files.insert(std::string(path, std::strcspn(path, "\n")));
    }
    std::fclose(f);
    return files;
}

// Loading the libraries reads their relocation and symbol tables once, and the kernel maps
// whole runs of pages around each page read: some twenty megabytes stay resident that
// decoding never looks at again. The read-only mappings of the files just loaded that hold
// no page of their own (nothing the loader wrote: those are private copies) are dropped
// from the process; the pages decoding does use come back from the page cache as it
// touches them, unchanged.
void dropLoaderPages(const std::set<std::string>& before) {
    FILE* f = std::fopen("/proc/self/smaps", "r");
    if (!f)
        return;
    struct mapping {
        unsigned long start = 0, end = 0;
        bool candidate = false;
        long ownKb = 0; // pages that are the process's own copies
    };
    std::vector<mapping> drop;
    mapping cur;
    char line[4096];
    auto finish = [&] {
        if (cur.candidate && cur.ownKb == 0)
            drop.push_back(cur);
        cur = mapping{};
    };
    while (std::fgets(line, sizeof line, f)) {
        unsigned long start = 0, end = 0;
        char perms[8] = {};
        long kb = 0;
        if (std::sscanf(line, "%lx-%lx %7s", &start, &end, perms) == 3) {
            finish();
            const char* path = std::strchr(line, '/');
            cur.start = start;
            cur.end = end;
            cur.candidate = path && perms[1] != 'w' && perms[3] == 'p' &&
                            !before.count(std::string(path, std::strcspn(path, "\n")));
        } else if (std::sscanf(line, "Private_Dirty: %ld kB", &kb) == 1 ||
                   std::sscanf(line, "Anonymous: %ld kB", &kb) == 1) {
            cur.ownKb += kb;
        }
    }
    finish();
    std::fclose(f);
    for (const mapping& m : drop)
        madvise(reinterpret_cast<void*>(m.start), m.end - m.start, MADV_DONTNEED);
}

// What the libraries' start-up code allocates, and never frees, is lost each time they are
// unloaded; the leak check of a sanitizer build is told so rather than failing every run that
// played a movie.
#if defined(__SANITIZE_ADDRESS__)
#define HOST_FMV_LIBS_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HOST_FMV_LIBS_LEAK_CHECK 1
#endif
#endif
#ifdef HOST_FMV_LIBS_LEAK_CHECK
extern "C" void __lsan_disable();
extern "C" void __lsan_enable();
void* openLib(const char* file) {
    __lsan_disable();
    void* h = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    __lsan_enable();
    return h;
}
#else
void* openLib(const char* file) {
    return dlopen(file, RTLD_NOW | RTLD_LOCAL);
}
#endif

bool load() {
    const std::set<std::string> before = mappedFiles();
    for (int i = 0; i < LIB_COUNT; i++) {
        sHandles[i] = openLib(kLibs[i].file);
        // The decoder's loader pages go before the demuxer is loaded, so the two are not
        // resident at once (the decoder pulls in some hundred libraries, the demuxer a few
        // dozen network libraries more).
        if (sHandles[i] && i == avcodec)
            dropLoaderPages(before);
        if (!sHandles[i]) {
            const char* err = dlerror();
            report(err ? err : kLibs[i].file, "; Debian's package ", kLibs[i].package, " has it");
            unload();
            return false;
        }
    }
    bool ok = true;
#define HOST_FMV_LIBS_FIND(lib, name)                                                              \
    ffmpeg.name = reinterpret_cast<decltype(&::name)>(dlsym(sHandles[lib], #name));                \
    if (!ffmpeg.name && ok) {                                                                      \
        ok = false;                                                                                \
        report(kLibs[lib].file, " has no " #name);                                                 \
    }
    HOST_FMV_LIBS_FUNCTIONS(HOST_FMV_LIBS_FIND)
#undef HOST_FMV_LIBS_FIND
    if (!ok) {
        unload();
        return false;
    }
    dropLoaderPages(before);
    return true;
}

} // namespace

bool hostFmvLibsAcquire() {
    if (sPretendMissing) {
        report(kLibs[avutil].file, "; Debian's package ", kLibs[avutil].package, " has it");
        return false;
    }
    if (sFailed)
        return false;
    if (!sLoaded && !load()) {
        sFailed = true;
        return false;
    }
    sLoaded = true;
    sEverLoaded = true;
    sHolds++;
    return true;
}

void hostFmvLibsRelease() {
    if (sHolds <= 0)
        return;
    if (--sHolds > 0 || !sLoaded)
        return;
    // The last movie is done: the libraries go, with the pages the loader wrote in them, and
    // what the decoders freed is given back to the system, so the scene loaded after a logo
    // movie does not hold the movie's memory beside its own.
    unload();
    sLoaded = false;
    malloc_trim(0);
}

bool hostFmvLibsLoaded() {
    return sLoaded;
}

int hostFmvLibsHolds() {
    return sHolds;
}

bool hostFmvLibsEverLoaded() {
    return sEverLoaded;
}

void hostFmvLibsPretendMissing(bool missing) {
    sPretendMissing = missing;
    sReported = false;
}

#else

bool hostFmvLibsAcquire() {
    static bool said = false;
    if (!said) {
        said = true;
        std::fprintf(stderr, "movies: this build has no FFmpeg; no movie plays\n");
    }
    return false;
}

void hostFmvLibsRelease() {}

bool hostFmvLibsLoaded() {
    return false;
}

int hostFmvLibsHolds() {
    return 0;
}

bool hostFmvLibsEverLoaded() {
    return false;
}

void hostFmvLibsPretendMissing(bool) {}

#endif
