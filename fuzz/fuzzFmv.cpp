// Movies: the movie kit opening a movie from its bytes through its own I/O context (the
// path that disc movies and pack-asset movies both take), then decoding every frame it
// reports, forwards and once back to the start, and copying each picture out.
#include "host/fmv/hostFmv.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    HBINK b = BinkOpenMemory(data, size, 0, "fuzz.BIK");
    if (!b)
        return 0;
    std::vector<uint8_t> out(size_t(b->Width) * b->Height * 4);
    const uint32_t frames = b->Frames < 64 ? b->Frames : 64;
    for (uint32_t n = 1; n <= frames; n++) {
        BinkGoto(b, n, 0);
        BinkDoFrame(b);
        BinkCopyToBuffer(b, out.data(), int32_t(b->Width * 4), b->Height, 0, 0, BINK_SURFACE32);
    }
    BinkGoto(b, 1, 0);
    BinkDoFrame(b);
    BinkCopyToBufferRect(b, out.data(), int32_t(b->Width * 4), b->Height, 3, 3, 1, 1, b->Width,
                         b->Height, BINK_SURFACE32);
    BinkClose(b);
    return 0;
}
