// A whole scene pack through scene load, set-up, reset, some frames and a small picture.
#include "fuzz/fuzzScene.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4 << 20)
        return 0;
    qv27fuzz::playScenePack(data, size, true);
    return 0;
}
