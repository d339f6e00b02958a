// Shared by the pack tests: a disc over a scratch directory, packs written there with the
// pack writer, and loading run to its end.
#pragma once

#include "core/pack/xPkrSvc.h"
#include "core/pack/xST.h"
#include "host/dvd/hostDvd.h"
#include "platform/file/iFile.h"
#include "testUtil.h"
#include "tools/lib/vjpWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace packtest {

// Points the disc at a fresh scratch directory.
inline std::string useDisc(const std::string& name) {
    std::string dir = qv27test::scratchDir(name);
    std::snprintf(hostEditOptions().dataDir, sizeof(hostOptions::dataDir), "%s", dir.c_str());
    DVDInit();
    return dir;
}

inline void releaseDisc() {
    hostDvdClearFaults();
    iFileAsyncService();
    hostResetOptions();
    DVDInit();
}

inline std::vector<uint8_t> build(const vjpPack& pack, std::vector<vjpPlacement>* place = nullptr) {
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(vjpWritePack(pack, &bytes, &error, place)) << error;
    return bytes;
}

inline void put(const std::string& dir, const std::string& name,
                const std::vector<uint8_t>& bytes) {
    qv27test::writeFile(dir + "/" + name, std::string(bytes.begin(), bytes.end()));
}

// Runs load steps, as the asset service does, until nothing is left; returns the steps.
inline int loadAll(int limit = 100000) {
    int steps = 0;
    while (PKRLoadStep() && steps < limit) {
        iFileAsyncService();
        steps++;
    }
    return steps;
}

// Opens scene `id`'s pack from the disc and runs the scene table's load steps to the end;
// false when the pack does not open or the loading has not ended after `limit` steps.
[[nodiscard]] inline bool loadScene(uint32_t id, int limit = 100000) {
    if (xSTPreLoadScene(id, nullptr, XST_KIND_VJP) == 0)
        return false;
    for (int steps = 0; xSTLoadStep(0) < 1.0f; steps++)
        if (steps >= limit)
            return false;
    return true;
}

// Unloads what loadScene loaded and shuts the scene table down; xSTShutdown's result.
inline int unloadScene(uint32_t id) {
    xSTUnLoadSceneMany(id, 7);
    return xSTShutdown();
}

inline std::vector<uint8_t> bytesOf(const std::string& s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}

inline std::vector<uint8_t> pattern(size_t n, int seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; i++)
        v[i] = static_cast<uint8_t>(i * 31 + seed * 7 + i / 253);
    return v;
}

inline vjpAsset asset(const std::string& name, uint32_t type, std::vector<uint8_t> data) {
    vjpAsset a;
    a.name = name;
    a.type = type;
    a.data = std::move(data);
    return a;
}

} // namespace packtest
