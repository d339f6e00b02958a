#include "core/anim/xJaw.h"

// hook: until the jaw lip-sync data
void* xJaw_FindData(uint32_t) {
    return nullptr;
}

// hook: until the jaw lip-sync data
float xJaw_EvalData(void*, float) {
    return 0.0f;
}
