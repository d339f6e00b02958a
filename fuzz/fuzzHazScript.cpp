// Hazard scripts (-hazards=): reading, then every launch's fields as the launcher takes them.
#include "game/enemy/zNMEHazScript.h"

#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20)
        return 0;
    char err[256];
    if (HAZScript_Parse(reinterpret_cast<const char*>(data), size, "fuzz.haz", err, sizeof(err))) {
        uint32_t last = 0;
        for (int32_t i = 0; i < HAZScript_Count(); i++) {
            const HAZScriptLaunch* l = HAZScript_Launch(i);
            // Each launch must keep frames in non-decreasing order, a type from 0 to 71 and a
            // finite life. Frames 10 then 5 would abort, so the fuzzer records that input.
            if (l == nullptr || l->frame < last || l->type < 0 || l->type > 71 ||
                !std::isfinite(l->life))
                std::abort();
            last = l->frame;
        }
    }
    // Cleared whether or not parsing succeeded, so each input starts from an empty script.
    HAZScript_Clear();
    return 0;
}
