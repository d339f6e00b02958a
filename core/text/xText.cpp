#include "core/text/xText.h"

const char* xTextFindString(const char*, uint32_t*) {
    return nullptr;
}
