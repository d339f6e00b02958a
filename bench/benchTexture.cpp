// Decoding the console's texture formats at read time: a 256 x 256 texture of each format
// (texels and palette of varied bytes, as any data is a valid texture), in megatexels a
// second on one core against 50 (aim: at least that).
#include "benchMain.h"

#include "host/gfx/hostGxTexture.h"

#include <chrono>
#include <cstdio>
#include <vector>

namespace {

// Each run decodes one square texture of this side, 256 x 256 = 65,536 texels, the count added to
// `decoded` for every iteration.
constexpr RwUInt32 kSide = 256;

void BM_TextureDecode(benchmark::State& state) {
    const RwUInt32 format = static_cast<RwUInt32>(state.range(0));
    const RwUInt32 paletteFormat = static_cast<RwUInt32>(state.range(1));
    // The texel bytes are sized by the format's own level size, so packed and block formats get
    // exactly the bytes one level of 256 x 256 needs.
    std::vector<RwUInt8> texels(hostGxTexLevelSize(format, kSide, kSide));
    std::vector<RwUInt8> palette(size_t{hostGxTexPaletteEntries(format)} * 2 + 2);
    // A linear congruential generator from a fixed seed, so every run decodes the same bytes; the
    // cast keeps bits 16 to 23 of each new seed.
    uint32_t seed = 12345;
    for (RwUInt8& b : texels) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<RwUInt8>(seed >> 16);
    }
    for (RwUInt8& b : palette) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<RwUInt8>(seed >> 16);
    }
    // Four bytes of output per texel.
    std::vector<RwUInt8> rgba(size_t{kSide} * kSide * 4);
    int64_t decoded = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        hostGxTexDecode(format, paletteFormat, kSide, kSide, texels.data(), palette.data(),
                        rgba.data());
        // Keeps the decode's output from being treated as unused.
        benchmark::DoNotOptimize(rgba.data());
        decoded += int64_t{kSide} * kSide;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // Indexed by the format number, with "?" where no format of that number is measured here; any
    // format of 15 or more also prints "?".
    static const char* const names[] = {"I4",     "I8",    "IA4", "IA8", "RGB565",
                                        "RGB5A3", "RGBA8", "?",   "C4",  "C8",
                                        "C14X2",  "?",     "?",   "?",   "CMPR"};
    char what[96];
    std::snprintf(what, sizeof what, "texture decoding, %s 256 x 256 (one core)",
                  format < 15 ? names[format] : "?");
    // Texels a second in millions: 1,000 iterations of 65,536 texels in 0.5 s give 65,536,000 /
    // 0.5 / 1e6 = 131, against the aim of 50.
    benchReport(state, what, "Mtexels/s", static_cast<double>(decoded) / seconds / 1e6, 50.0, 1.0,
                true,
                "BM_TextureDecode: wall time, mean of the library's iterations (0.5 s or more)");
}
// Each pair is (format, palette format); only C4, C8 and C14X2 name a palette format, the others
// pass 0.
BENCHMARK(BM_TextureDecode)
    ->Args({HOST_GX_TF_I4, 0})
    ->Args({HOST_GX_TF_I8, 0})
    ->Args({HOST_GX_TF_IA4, 0})
    ->Args({HOST_GX_TF_IA8, 0})
    ->Args({HOST_GX_TF_RGB565, 0})
    ->Args({HOST_GX_TF_RGB5A3, 0})
    ->Args({HOST_GX_TF_RGBA8, 0})
    ->Args({HOST_GX_TF_C4, HOST_GX_TL_RGB565})
    ->Args({HOST_GX_TF_C8, HOST_GX_TL_RGB5A3})
    ->Args({HOST_GX_TF_C14X2, HOST_GX_TL_IA8})
    ->Args({HOST_GX_TF_CMPR, 0})
    ->Unit(benchmark::kMicrosecond);

} // namespace
