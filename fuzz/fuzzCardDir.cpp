// Memory cards kept as a folder (the description in "card.info", each file as its status
// record followed by its data in a file of its own) through the card store's folder loader
// and the card layer. The input is a list of files: a 24-bit length (high byte first) and
// that many bytes each; the first is the description, the others card files, named as the
// store names them after their records (or "stray.file" when the length's top bit is set).
// An input of even length has the description's and records' CRCs, the records' lengths and
// their format serials made right first, so that mutations reach what lies behind those
// checks; one of odd length is loaded as it stands.
#include "fuzz/fuzzCard.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

// The store's name for a card file: its game and maker codes, '-', its name, ".file"; bytes
// other than letters, digits and '_' written as %XX.
std::string storeName(const uint8_t* rec) {
    std::string out;
    auto add = [&](const uint8_t* p, size_t n) {
        for (size_t i = 0; i < n && p[i] != 0; i++) {
            const uint8_t c = p[i];
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                c == '_') {
                out += char(c);
            } else {
                char hex[4];
                std::snprintf(hex, sizeof hex, "%%%02X", c);
                out += hex;
            }
        }
    };
    add(rec + 32, 4);
    add(rec + 36, 2);
    out += '-';
    add(rec, CARD_FILENAME_MAX);
    return out + ".file";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20)
        return 0;
    namespace card = qv27fuzz::card;
    qv27fuzz::powerOnEvery(64);
    const bool fix = size % 2 == 0;
    const std::string dir = qv27fuzz::discDir() + "/fuzz-card";
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    std::filesystem::create_directories(dir);

    size_t at = 0;
    card::shape shape;
    for (int n = 0; at + 3 <= size && n <= CARD_MAX_FILE + 1; n++) {
        size_t len =
            ((size_t(data[at]) << 16) | (size_t(data[at + 1]) << 8) | data[at + 2]) & 0x7FFFFF;
        const bool stray = (data[at] & 0x80) != 0;
        at += 3;
        if (len > size - at)
            len = size - at;
        std::vector<uint8_t> bytes(data + at, data + at + len);
        at += len;
        if (n == 0) {
            if (fix && bytes.size() >= card::DESC_SIZE)
                shape = card::fixDesc(bytes.data());
            qv27fuzz::putFile("fuzz-card/card.info", bytes.data(), bytes.size());
            continue;
        }
        std::string name = "stray.file";
        if (bytes.size() >= card::REC_SIZE) {
            if (fix)
                card::fixRecord(bytes.data(), shape, &shape.serial);
            if (!stray)
                name = storeName(bytes.data());
        }
        qv27fuzz::putFile("fuzz-card/" + name, bytes.data(), bytes.size());
    }
    hostCardSetSlot(0, dir.c_str());
    hostCardSetSlot(1, nullptr);
    card::exercise();
    return 0;
}
