#include "core/text/xText.h"

#include "core/pack/xST.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"

const char* xTextFindString(const char* name, uint32_t* length) {
    return xTextFindString(name != nullptr ? xStrHash(name) : 0u, length);
}

const char* xTextFindString(uint32_t id, uint32_t* length) {
    if (length != nullptr)
        *length = 0;
    if (id == 0)
        return nullptr;
    uint32_t size = 0;
    uint8_t* data =
        static_cast<uint8_t*>(xSTFindAssetOfType(id, xFourCC('T', 'E', 'X', 'T'), &size));
    if (data == nullptr || size < 4)
        return nullptr;
    const uint32_t stored =
        (uint32_t(data[0]) << 24) | (uint32_t(data[1]) << 16) | (uint32_t(data[2]) << 8) | data[3];
    char* text = reinterpret_cast<char*>(data + 4);
    // A length past the asset ends at the asset's end. Readers run to the NUL, so a text
    // without one inside its asset is cut there: its last byte becomes the NUL.
    const uint64_t room = uint64_t(size) - 4;
    if (room == 0)
        return nullptr;
    uint64_t nul = 0;
    while (nul < room && text[nul] != '\0')
        nul++;
    if (nul == room) {
        nul = room - 1;
        text[nul] = '\0';
    }
    uint64_t n = stored;
    if (n > nul)
        n = nul;
    if (length != nullptr)
        *length = static_cast<uint32_t>(n);
    return text;
}
