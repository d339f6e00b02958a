// The card file's icon and banner texture files: loaded from the disc and copied into a save
// file's header as its pictures.
#include "fuzz/fuzzHost.h"
#include "platform/save/iSaveGame.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20)
        return 0;
    qv27fuzz::powerOnEvery(64);
    qv27fuzz::putFile("VQGCIcon.tpl", data, size);
    qv27fuzz::putFile("VQGCBanner.tpl", data, size);
    qv27fuzz::runConsole([&] {
        iSG_load_icondata();
        std::vector<char> head(16384);
        iSG_bfr_icondata(head.data(), nullptr, "fuzz", 8192);
        uint32_t at = 0, bytes = 0;
        iSG_tpl_unpack(data, uint32_t(size), &at, &bytes);
        iSGShutdown();
    });
    return 0;
}
