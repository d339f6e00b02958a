// Texture dictionaries through the texture asset's read callback.
#include "fuzz/fuzzHost.h"
#include "game/zAssetTypes.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20)
        return 0;
    // What a texture takes is not given back one by one: memory is laid out anew often.
    qv27fuzz::powerOnEvery(16);
    std::vector<uint8_t> bytes(data, data + size);
    uint32_t out = 0;
    // The texture made is the asset's until the asset goes, as a scene's does at its exit.
    void* texture = RWTX_Read(nullptr, 0, bytes.data(), static_cast<uint32_t>(bytes.size()), &out);
    TextureRW3_Unload(texture, 0);
    return 0;
}
