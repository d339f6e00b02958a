// Model files (the kit's clump streams) through the model reader, then unloaded.
#include "fuzz/fuzzHost.h"
#include "platform/model/iModel.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20)
        return 0;
    qv27fuzz::powerOnEvery(64);
    // The reader works on the asset in place, as on a loaded layer.
    std::vector<uint8_t> bytes(data, data + size);
    RpAtomic* atomic = iModelFileNew(bytes.data(), static_cast<uint32_t>(bytes.size()));
    iModelUnload(atomic);
    return 0;
}
