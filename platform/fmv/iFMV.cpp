#include "platform/fmv/iFMV.h"

void iFMVSystemInit() {}
void iFMVSuspend() {}
void iFMVResume() {}
void iFMVKill() {}

MOVIE* iFMVOpen(PKRAssetTOCInfo&) {
    return nullptr; // hook: until the movie player
}

void iFMVClose(MOVIE*& movie) {
    movie = nullptr; // hook: until the movie player
}
