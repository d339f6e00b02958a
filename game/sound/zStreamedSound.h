// Streamed voice lines: spoken comments kept rare and never overlapping. The scene update
// plays the line that waits for its delay.
#pragma once

#include "core/snd/xSndMgr.h"

#include <cstdint>

// Flags of a line.
enum : uint32_t {
    ZSTREAMSND_ONCE = 0x10,          // plays only once
    ZSTREAMSND_CHANCE_MASK = 0x3F80, // chance in percent, bits 7 to 13; 0 always
    ZSTREAMSND_PLAYED = 0x4000       // a play-once line that has played
};

struct zStreamedSound {
    const char* name;
    // Seconds that must pass after a play before the next one.
    float interval;
    uint32_t flags;
    // Game time from which the line may play.
    float nextTime;
    iSndGroupHandle group;

    // Does nothing yet. Once built: requests the line (it plays now, after its delay or not
    // at all). Tests may watch the requests with SetPlayStandIn (null puts the hook back).
    void PlaySound();
    static void SetPlayStandIn(void (*standIn)(zStreamedSound* line));

    // The one line waiting for its delay to pass, or null.
    static inline zStreamedSound* sDelayedSound = nullptr;
    // The last line started; -1 when none.
    static inline iSndHandle sLastPlayedSoundHdl = -1;
};

// A table of lines: its count and first line.
struct zStreamedSoundList {
    uint32_t count;
    zStreamedSound* sounds;
};
