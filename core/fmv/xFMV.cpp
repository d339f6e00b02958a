#include "core/fmv/xFMV.h"

namespace {
xFMVPauseSoundCB sPauseSoundCB = nullptr;
}

void xFMVSetPauseSoundCB(xFMVPauseSoundCB cb) {
    sPauseSoundCB = cb;
}
