// The cruise bubble's tuning list ("cruise_bubble_bind.MINF"'s parameter records): the input
// is the list itself, read into both tweak groups. The list lies in a buffer of exactly its
// size, so a read past it is caught.
#include "game/player/zEntCruiseBubble.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20))
        return 0;
    std::vector<uint8_t> list(data, data + size);
    cruise_bubble::normal_tweak.load(size != 0 ? reinterpret_cast<xModelAssetParam*>(list.data())
                                               : nullptr,
                                     static_cast<uint32_t>(size));
    return 0;
}
