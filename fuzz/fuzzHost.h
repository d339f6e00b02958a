// Shared by the fuzz targets: a scratch disc for the files a target hands to the program,
// fresh console memory for every input, and a quiet console run around the work.
#pragma once

#include "core/mem/xMemMgr.h"
#include "host/dvd/hostDvd.h"
#include "host/os/hostOS.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace qv27fuzz {

// A directory of this process's own under the temporary directory, made once and
// removed when the process ends.
struct scratchDisc {
    std::string dir;
    scratchDisc() {
        std::filesystem::path p = std::filesystem::temp_directory_path() /
                                  ("qv27fuzz." + std::to_string(static_cast<long>(getpid())));
        std::filesystem::remove_all(p);
        std::filesystem::create_directories(p);
        dir = p.string();
    }
    ~scratchDisc() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

inline const std::string& discDir() {
    static scratchDisc disc;
    return disc.dir;
}

// Writes `size` bytes as a file under the disc (name relative to its root).
inline void putFile(const std::string& name, const uint8_t* data, size_t size) {
    std::filesystem::path p = std::filesystem::path(discDir()) / name;
    std::filesystem::create_directories(p.parent_path());
    FILE* f = std::fopen(p.c_str(), "wb");
    if (f == nullptr)
        std::abort();
    if (size != 0 && std::fwrite(data, 1, size, f) != size)
        std::abort();
    std::fclose(f);
}

inline void removeFile(const std::string& name) {
    std::error_code ec;
    std::filesystem::remove(std::filesystem::path(discDir()) / name, ec);
}

// Memory as after power-on, and the disc over the scratch directory. Reports go nowhere:
// a fuzzer's output is about its findings, not the program's complaints (QV27_FUZZ_REPORTS=1
// in the environment shows them).
inline void powerOn() {
    hostResetOptions();
    std::snprintf(hostEditOptions().dataDir, sizeof(hostOptions::dataDir), "%s", discDir().c_str());
    hostEditOptions().frameLimit = 100000;
    static const bool show = std::getenv("QV27_FUZZ_REPORTS") != nullptr;
    hostSetReportSink(show ? nullptr : +[](const char*) {});
    OSInit();
    xMemInit();
    DVDInit();
}

// For targets whose work gives back all it takes: memory laid out once, the first time.
// (Laying out the arena anew costs more than parsing a small input.)
inline void powerOnOnce() {
    static const bool done = (powerOn(), true);
    (void)done;
}

// For targets whose work should give back what it takes but may not on every failure path:
// memory laid out anew every `period` inputs, so nothing left behind piles up.
inline void powerOnEvery(int period) {
    static int count = 0;
    if (count++ % period == 0)
        powerOn();
}

// Runs `fn` as the console's main thread; a halt (a refused file) ends it as it ends a run.
template <typename Fn> hostRunResult runConsole(Fn fn) {
    return hostRunConsole([](void* p) { (*static_cast<Fn*>(p))(); }, &fn);
}

} // namespace qv27fuzz
