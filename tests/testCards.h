// Helpers for tests that look at what a host memory card holds.
#pragma once

#include "platform/save/iSaveGame.h"

#include <cstdint>
#include <vector>

namespace qv27test {

// The payload of a game slot's file as the card in slot A holds it; empty when there is
// none or it cannot be read.
inline std::vector<uint8_t> gameSlotPayload(int slot) {
    st_ISGSESSION* c = iSGSessionBegin(nullptr, nullptr, 0);
    std::vector<uint8_t> out;
    if (iSGTgtSetActive(c, 0)) {
        const char* name = iSGMakeName(ISG_NGTYP_GAMEFILE, nullptr, slot);
        const int32_t n = iSGFileSize(c, name);
        if (n > 0) {
            out.resize(size_t(n));
            if (!iSGLoadFile(c, name, reinterpret_cast<char*>(out.data()), 0))
                out.clear();
        }
    }
    iSGSessionEnd(c);
    return out;
}

} // namespace qv27test
