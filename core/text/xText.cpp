#include "core/text/xText.h"

const char* xTextFindString(const char*, uint32_t*) {
    return nullptr;
}

// hook: until the text tables
const char* xTextFindStringByID(uint32_t, uint32_t*) {
    return nullptr;
}
