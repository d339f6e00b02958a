#include "host/os/hostHash.h"

#include "host/os/hostOS.h"
#include "host/video/hostVideo.h"

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// One lane of MurmurHash3's 64-bit mixing over little-endian words, so a frame buffer
// hashes at memory speed while every input bit reaches every output bit.
constexpr uint64_t C1 = 0x87c37b91114253d5ull;
constexpr uint64_t C2 = 0x4cf5ad432745937full;

inline uint64_t rotl(uint64_t v, int r) {
    return (v << r) | (v >> (64 - r));
}

inline void mixWord(uint64_t& state, uint64_t k) {
    k *= C1;
    k = rotl(k, 31);
    k *= C2;
    state ^= k;
    state = rotl(state, 27) * 5 + 0x52dce729;
}

// One load of the word (a byte at a time, the loop the compiler leaves as it stands was most
// of the hash's time), turned round on a big-endian host.
inline uint64_t loadLE(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::big)
        v = __builtin_bswap64(v);
    return v;
}

inline uint64_t finalMix(uint64_t k) {
    k ^= k >> 33;
    k *= 0xff51afd7ed558ccdull;
    k ^= k >> 33;
    k *= 0xc4ceb9fe1a85ec53ull;
    k ^= k >> 33;
    return k;
}

hostStateHashFunc sStateFunc = nullptr;
hostStateHashFunc sProgressFunc = nullptr;
bool sInstalled = false;
FILE* sFile = nullptr;
bool sFailed = false; // the file failed this run: said once, and the run ends

// A write that failed (a full disc) ends the run with status 1, never silently.
void fail(int errnum) {
    if (!sFailed)
        hostOutputFailed(hostGetOptions().hashFile, errnum);
    sFailed = true;
}

void closeFile() {
    if (sFile && std::fclose(sFile) != 0)
        fail(errno);
    sFile = nullptr;
}

void onFrameEnd(uint32_t frame) {
    const char* path = hostGetOptions().hashFile;
    if (!path[0])
        return;
    if (frame == 1) {
        closeFile();
        sFailed = false;
    }
    if (!sFile && !sFailed) {
        // A run's first frame starts the file; a later one (the writer installed mid-run)
        // adds to it.
        sFile = std::fopen(path, frame == 1 ? "w" : "a");
        if (!sFile)
            fail(errno);
    }
    if (!sFile)
        return;
    hostHash state;
    hostHashInit(state);
    if (sStateFunc)
        sStateFunc(state);
    hostHash progress;
    hostHashInit(progress);
    if (sProgressFunc)
        sProgressFunc(progress);
    if (std::fprintf(sFile, "%06u %016llx %016llx %016llx\n", frame,
                     static_cast<unsigned long long>(hostHashScreen()),
                     static_cast<unsigned long long>(hostHashFinish(state)),
                     static_cast<unsigned long long>(hostHashFinish(progress))) < 0) {
        int errnum = errno;
        std::fclose(sFile);
        sFile = nullptr;
        fail(errnum);
    }
}

} // namespace

void hostHashInit(hostHash& h) {
    h.state = 0x9e3779b97f4a7c15ull;
    h.tail = 0;
    h.tailBytes = 0;
    h.length = 0;
}

void hostHashBytes(hostHash& h, const void* data, size_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    h.length += size;
    while (size > 0 && h.tailBytes != 0) {
        h.tail |= static_cast<uint64_t>(*p++) << (8 * h.tailBytes);
        size--;
        if (++h.tailBytes == 8) {
            mixWord(h.state, h.tail);
            h.tail = 0;
            h.tailBytes = 0;
        }
    }
    for (; size >= 8; p += 8, size -= 8)
        mixWord(h.state, loadLE(p));
    for (; size > 0; size--)
        h.tail |= static_cast<uint64_t>(*p++) << (8 * h.tailBytes++);
}

void hostHashU32(hostHash& h, uint32_t v) {
    const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                          static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
    hostHashBytes(h, b, 4);
}

void hostHashF32(hostHash& h, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    hostHashU32(h, bits);
}

uint64_t hostHashFinish(const hostHash& h) {
    uint64_t s = h.state;
    if (h.tailBytes)
        mixWord(s, h.tail ^ (static_cast<uint64_t>(h.tailBytes) << 61));
    return finalMix(s ^ h.length);
}

uint64_t hostHashOf(const void* data, size_t size) {
    hostHash h;
    hostHashInit(h);
    hostHashBytes(h, data, size);
    return hostHashFinish(h);
}

uint64_t hostHashScreen() {
    const VIFrameBuffer* fb = hostVideoShownFrameBuffer();
    hostHash h;
    hostHashInit(h);
    uint32_t w = fb ? fb->width : 640;
    uint32_t hgt = fb ? fb->height : 480;
    hostHashU32(h, w);
    hostHashU32(h, hgt);
    bool black = !fb || !fb->pixels || VIGetBlack();
    hostHashU32(h, black ? 0 : 1);
    if (!black)
        hostHashBytes(h, fb->pixels, static_cast<size_t>(w) * hgt * 4);
    return hostHashFinish(h);
}

void hostHashInstall(hostStateHashFunc state, hostStateHashFunc progress) {
    sStateFunc = state;
    sProgressFunc = progress;
    if (!sInstalled) {
        sInstalled = true;
        hostAddFrameEndObserver(onFrameEnd);
        hostAddRunEndHook(closeFile);
    }
}
