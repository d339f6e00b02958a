// Credits assets ("CRDT"): the input is the asset's bytes, drawn at a few times, then started
// (restoring scrambled bytes in place), run to its end and stopped.
#include "core/credits/xCM.h"
#include "fuzz/fuzzHost.h"
#include "platform/system/iSystem.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20)
        return 0;
    qv27fuzz::powerOnOnce();
    FB_XRES = 640;
    FB_YRES = 480;
    // Exactly the bytes given: the roll may write into them (descrambling) and must never
    // read past them.
    std::vector<uint8_t> bytes(data, data + size);
    const uint32_t n = static_cast<uint32_t>(bytes.size());
    for (float t : {-1.0f, 0.0f, 0.5f, 1.5f, 3.0f, 1e30f})
        xCMrender(t, bytes.data(), n);
    xCMsetDest(0.1f, 0.1f, 0.8f, 0.8f);
    xCMstart(bytes.data(), n, 0.0f, nullptr);
    for (int i = 0; i < 8; i++) {
        xCMupdate(0.5f);
        xCMrender();
    }
    xCMstop();
    xCMsetDest(0.0f, 0.0f, 1.0f, 1.0f);
    return 0;
}
