#include "core/util/xUtil.h"

void xUtilStartup() {}
void xUtilShutdown() {}

uint32_t xFourCCFromText(const char* text) {
    uint32_t code = 0;
    for (int i = 0; i < 4; i++) {
        uint8_t c = (text && *text) ? static_cast<uint8_t>(*text++) : 0;
        code = (code << 8) | c;
    }
    return code;
}
