#include "host/fmv/hostFmvLibs.h"

#include <cstdio>
#include <dlfcn.h>
#include <string>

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

void report(const std::string& why) {
    if (sReported)
        return;
    sReported = true;
    std::fprintf(stderr, "movies: the FFmpeg libraries will not load (%s); no movie plays\n",
                 why.c_str());
}

bool load() {
    for (int i = 0; i < LIB_COUNT; i++) {
        sHandles[i] = sPretendMissing ? nullptr : dlopen(kLibs[i].file, RTLD_NOW | RTLD_LOCAL);
        if (!sHandles[i]) {
            const char* err = sPretendMissing ? nullptr : dlerror();
            report(std::string(err ? err : kLibs[i].file) + "; Debian's package " +
                   kLibs[i].package + " has it");
            unload();
            return false;
        }
    }
    bool ok = true;
#define HOST_FMV_LIBS_FIND(lib, name)                                                              \
    ffmpeg.name = reinterpret_cast<decltype(&::name)>(dlsym(sHandles[lib], #name));                \
    if (!ffmpeg.name && ok) {                                                                      \
        ok = false;                                                                                \
        report(std::string(kLibs[lib].file) + " has no " #name);                                   \
    }
    HOST_FMV_LIBS_FUNCTIONS(HOST_FMV_LIBS_FIND)
#undef HOST_FMV_LIBS_FIND
    if (!ok)
        unload();
    return ok;
}

} // namespace

bool hostFmvLibsAcquire() {
    if (sHolds == 0 && !load())
        return false;
    sHolds++;
    return true;
}

void hostFmvLibsRelease() {
    if (sHolds <= 0)
        return;
    if (--sHolds == 0)
        unload();
}

bool hostFmvLibsLoaded() {
    return sHolds > 0;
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

void hostFmvLibsPretendMissing(bool) {}

#endif
