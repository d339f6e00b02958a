#include "game/sound/zStreamedSound.h"

namespace {
void (*sPlayStandIn)(zStreamedSound*) = nullptr;
}

// hook: until the streamed voice lines
void zStreamedSound::PlaySound() {
    if (sPlayStandIn != nullptr)
        sPlayStandIn(this);
}

void zStreamedSound::SetPlayStandIn(void (*standIn)(zStreamedSound*)) {
    sPlayStandIn = standIn;
}
