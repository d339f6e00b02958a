// Memory card images through the card store and the card layer: the description, the
// directory's status records and the files' data, read as a mount, the file-system check,
// the free space, every file's status and bytes, and the game's own files with their check.
#include "fuzz/fuzzHost.h"
#include "host/card/hostCard.h"
#include "platform/mem/iMemMgr.h"
#include "platform/save/iSaveGame.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20)
        return 0;
    qv27fuzz::powerOnEvery(64);
    qv27fuzz::putFile("fuzz.card", data, size);
    const std::string path = qv27fuzz::discDir() + "/fuzz.card";
    hostCardSetSlot(0, path.c_str());
    hostCardSetSlot(1, nullptr);
    qv27fuzz::runConsole([&] {
        iMemInit();
        st_ISGSESSION* s = iSGSessionBegin(nullptr, nullptr, 0);
        if (iSGTgtSetActive(s, 0)) {
            iSGTgtState(s, 0, nullptr);
            int32_t needed, freeBlocks, files;
            iSGTgtHaveRoomStartup(s, 0, 51536, nullptr, nullptr, &needed, &freeBlocks, &files);
            char names[3][64];
            iSGCheckForCorruptFiles(s, names);
            for (int32_t g = 0; g < 3; g++) {
                const char* name = iSGMakeName(ISG_NGTYP_GAMEFILE, nullptr, g);
                const int32_t n = iSGFileSize(s, name);
                if (n > 0 && n <= (1 << 20)) {
                    std::vector<char> buf(static_cast<size_t>(n), 0);
                    iSGLoadFile(s, name, buf.data(), 0);
                }
                iSGFileModDate(s, name);
            }
            for (int32_t i = 0; i < CARD_MAX_FILE; i++) {
                CARDFileInfo fi;
                CARDStat st;
                if (CARDFastOpen(0, i, &fi) != CARD_RESULT_READY)
                    continue;
                if (CARDGetStatus(0, i, &st) == CARD_RESULT_READY && fi.length > 0) {
                    std::vector<char> buf(512);
                    CARDRead(&fi, buf.data(), 512, fi.length - 512);
                }
                CARDClose(&fi);
            }
        }
        iSGSessionEnd(s);
    });
    hostCardForget();
    return 0;
}
