// Sound-info assets: the sound layer reading one from a pack file (header and tables, offsets
// checked against the asset's size, bank 0 loaded into the sound kit), listed once whole and
// once shorter than it is; then every lookup and bank range it offers, and scene exit.
#include "core/pack/xPkrSvc.h"
#include "fuzz/fuzzHost.h"
#include "host/snd/hostSnd.h"
#include "platform/snd/iSnd.h"

#include <vector>

namespace {

constexpr uint32_t POSITION = 2 * 32 + 4; // the asset starts 4 bytes into its third sector
size_t sSize = 0;
alignas(16) uint8_t sLevel[1 << 21];
size_t sLevelUsed = 0;

int countByType(uint32_t type) {
    return type == ISND_SOUND_INFO_TYPE ? 2 : 0;
}
int infoByType(uint32_t type, int index, PKRAssetTOCInfo* info) {
    *info = PKRAssetTOCInfo{};
    if (type != ISND_SOUND_INFO_TYPE || index < 0 || index > 1)
        return 0;
    info->aid = 0x100u + static_cast<uint32_t>(index);
    info->sector = POSITION / 32;
    info->plus_offset = POSITION % 32;
    info->size = static_cast<uint32_t>(index == 0 ? sSize : sSize / 2);
    return 1;
}
const char* packPath(uint32_t) {
    return "SND\\INFO.VJP";
}
void* levelAlloc(uint32_t size) {
    const size_t at = (sLevelUsed + 15) & ~size_t(15);
    if (at + size > sizeof(sLevel))
        return nullptr;
    sLevelUsed = at + size;
    return sLevel + at;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20)
        return 0;
    qv27fuzz::powerOnOnce();
    std::vector<uint8_t> file(POSITION, 'P');
    file.insert(file.end(), data, data + size);
    file.insert(file.end(), 64, 'Q');
    qv27fuzz::putFile("SND/INFO.VJP", file.data(), file.size());
    sSize = size;
    sLevelUsed = 0;

    hostSndReset();
    iSndInit();
    iSndSetEngineServices({countByType, infoByType, packPath, levelAlloc});
    iSndInitSceneLoaded();
    for (uint32_t slot = 0; slot < sinfoArrayLoaded; slot++) {
        const iSndInfoSlot& s = sinfoArray[slot];
        for (uint32_t i = 0; i < s.header.soundCount; i++) {
            const iSndSoundRecord* r = iSndLookup(s.sounds[i].id);
            int32_t offset, length;
            if (r != nullptr && iSndRecordSlot(r) >= 0)
                iSndBankRange(static_cast<uint32_t>(iSndRecordSlot(r)), r->bank, &offset, &length);
        }
        for (uint32_t bank = 0; bank < 256; bank++) {
            int32_t offset, length;
            if (iSndBankRange(slot, bank, &offset, &length) && bank > 0) {
                FSOUND_STREAM* st = FSOUND_Stream_Open(s.path, 0, offset, length);
                FSOUND_Stream_Close(st);
            }
        }
    }
    iSndSceneExit();
    iSndSetEngineServices({});
    FSOUND_Close();
    return 0;
}
