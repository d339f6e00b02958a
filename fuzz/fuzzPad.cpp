// Pad scripts: parsing, then what the script gives each port over its first frames.
#include "fuzz/fuzzHost.h"
#include "host/pad/hostPad.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20)
        return 0;
    char err[256];
    if (hostPadParseScript(reinterpret_cast<const char*>(data), size, "fuzz.pad", err,
                           sizeof(err))) {
        for (uint32_t frame = 0; frame < 600; frame += 7)
            for (int port = 0; port < 4; port++)
                hostPadScriptStatus(port, frame);
    }
    hostPadClearScript();
    return 0;
}
