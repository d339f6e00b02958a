// Memory card images through the card store and the card layer: the description, the
// directory's status records and the files' data, read as a mount, the file-system check,
// the free space, every file's status and bytes, and the game's own files with their check.
// An input of even length has its description's and records' CRCs and its records' lengths
// made right first, so that mutations reach the records and data behind those checks; one of
// odd length is loaded as it stands, so the checks themselves stay covered.
#include "fuzz/fuzzCard.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20)
        return 0;
    namespace card = qv27fuzz::card;
    qv27fuzz::powerOnEvery(64);
    std::vector<uint8_t> image(data, data + size);
    if (size % 2 == 0 && size >= card::DESC_SIZE) {
        const card::shape s = card::fixDesc(image.data());
        for (size_t i = 0; i < CARD_MAX_FILE; i++) {
            const size_t at = card::DESC_SIZE + i * card::REC_SIZE;
            if (at + card::REC_SIZE > size)
                break;
            card::fixRecord(image.data() + at, s, nullptr);
        }
    }
    qv27fuzz::putFile("fuzz.card", image.data(), image.size());
    const std::string path = qv27fuzz::discDir() + "/fuzz.card";
    hostCardSetSlot(0, path.c_str());
    hostCardSetSlot(1, nullptr);
    card::exercise();
    return 0;
}
