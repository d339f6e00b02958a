#include "core/fmv/xFMV.h"

#include "platform/fmv/iFMV.h"

namespace {
xFMVPauseSoundCB sPauseSoundCB = nullptr;
}

void xFMVSetPauseSoundCB(xFMVPauseSoundCB cb) {
    sPauseSoundCB = cb;
}

// hook: until the movie player
RwTexture* xFMVGetTexture(MOVIE* movie, unsigned short, unsigned short, unsigned int, unsigned int,
                          unsigned int) {
    return movie ? movie->texture : nullptr;
}
