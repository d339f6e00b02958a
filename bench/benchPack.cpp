// Pack loading from a warm page cache: a pack of 16 MB in four layers, written with the
// pack writer, opened and loaded to its end again and again through the disc stand-in.
#include "benchMain.h"

#include "core/mem/xMemMgr.h"
#include "core/pack/xPkrSvc.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "host/dvd/hostDvd.h"
#include "host/os/hostOS.h"
#include "platform/file/iFile.h"
#include "tools/lib/vjpWriter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Raw assets are registered with no reader or unloader, so the loader only brings their bytes in.
constexpr uint32_t T_RAW = xFourCC('R', 'A', 'W', ' ');
constexpr int kLayers = 4;
constexpr int kAssetsPerLayer = 16;
constexpr size_t kAssetBytes = 256 * 1024;

// The all-zero entry ends the type table passed to PKR_ReadInit.
const PKRAssetType kTypes[] = {
    {T_RAW, nullptr, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr},
};

// Writes the pack into a scratch directory and points the disc at it; the size in bytes,
// 0 on failure.
size_t writeBenchPack(const std::string& dir) {
    // 4 layers x 16 assets x 256 KiB gives 16 MiB of asset data, plus the pack's own headers.
    vjpPack p;
    p.layers.resize(kLayers);
    for (int l = 0; l < kLayers; l++) {
        p.layers[l].type = PKR_LTYPE_DEFAULT;
        for (int a = 0; a < kAssetsPerLayer; a++) {
            vjpAsset asset;
            // Names run ASSET0 to ASSET63 across layers (l x 16 + a), so BM_PackLoad can name the
            // last one.
            asset.name = "ASSET" + std::to_string(l * kAssetsPerLayer + a);
            asset.type = T_RAW;
            asset.data.resize(kAssetBytes);
            for (size_t i = 0; i < kAssetBytes; i++)
                asset.data[i] = static_cast<uint8_t>(i * 31 + a * 7 + l);
            // The layer records the index the asset is about to take in p.assets.
            p.layers[l].assets.push_back(p.assets.size());
            p.assets.push_back(std::move(asset));
        }
    }
    std::vector<uint8_t> bytes;
    std::string error;
    if (!vjpWritePack(p, &bytes, &error))
        return 0;
    std::filesystem::create_directories(dir);
    if (!vjpWriteFile(dir + "/BENCH.VJP", bytes))
        return 0;
    // The full written size, headers included, is what the throughput figure uses.
    return bytes.size();
}

void BM_PackLoad(benchmark::State& state) {
    std::string dir = QV27_BENCH_TMP "/pack";
    size_t size = writeBenchPack(dir);
    if (!size) {
        state.SkipWithError("cannot write the pack");
        return;
    }
    OSInit();
    xMemInit();
    std::snprintf(hostEditOptions().dataDir, sizeof(hostOptions::dataDir), "%s", dir.c_str());
    DVDInit();
    PKRStartup();
    // Wall time spans every iteration, including the push and pop of the memory base and the
    // readiness check.
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        int level = xMemPushBase();
        int32_t version = 0;
        // Every iteration opens the pack anew inside a fresh memory base, so nothing loaded before
        // is reused.
        st_PACKER_READ_DATA* pr = PKR_ReadInit(nullptr, "BENCH.VJP", 0, &version, kTypes, 0);
        if (!pr) {
            state.SkipWithError("cannot open the pack");
            return;
        }
        // Each load step is followed by servicing of the asynchronous file reads, until
        // PKRLoadStep reports nothing left.
        while (PKRLoadStep())
            iFileAsyncService();
        // The last asset, ASSET63, is written last, so its readiness stands for the whole pack.
        std::string last = "ASSET" + std::to_string(kLayers * kAssetsPerLayer - 1);
        if (!PKR_IsAssetReady(pr, xStrHash(last.c_str()))) {
            state.SkipWithError("the pack did not load whole");
            return;
        }
        PKR_ReadDone(pr);
        // Popping to the saved level drops what this load allocated before the next one.
        xMemPopBase(level);
    }
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    PKRShutdown();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
    // Bytes times iterations over 2^20 over seconds. For example, 40 loads of a 16 MiB pack in 2 s
    // gives 320 MB/s.
    double mbPerSecond = static_cast<double>(size) * static_cast<double>(state.iterations()) /
                         (1024.0 * 1024.0) / seconds;
    benchReport(state, "pack loading, warm page cache", "MB_per_s", mbPerSecond, 100.0, 1.0, true,
                "BM_PackLoad: wall time, mean of 40 loads of a 16 MB pack");
}
// A fixed 40 iterations, so the report's mean of 40 loads holds.
BENCHMARK(BM_PackLoad)->Unit(benchmark::kMillisecond)->Iterations(40);

} // namespace
