// The cruise bubble's tuning asset ("cruise_bubble_bind.MINF"): the input is the asset, whose
// parameter list after its model entries is read into both tweak groups. The asset lies in a
// buffer of exactly its size, so a read past it is caught.
#include "game/player/zEntCruiseBubble.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20))
        return 0;
    std::vector<uint8_t> asset(data, data + size);
    uint32_t length = 0;
    xModelAssetParam* list = cruise_bubble::find_param_list(size != 0 ? asset.data() : nullptr,
                                                            static_cast<uint32_t>(size), &length);
    cruise_bubble::CruiseBubble::load_groups(list, length);
    return 0;
}
