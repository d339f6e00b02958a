// Streamed voice lines: spoken comments kept rare and never overlapping. Each line has its
// own repeat interval, and may have a chance, a play-once rule and a delay; only one line
// sounds at a time, and at most one waits for its delay (the scene update plays it).
#pragma once

#include "core/snd/xSndMgr.h"

#include <cstdint>

// Flags of a line.
enum : uint32_t {
    ZSTREAMSND_DELAY_MASK = 0xF,     // delay in tenths of a second; 0 plays at once
    ZSTREAMSND_ONCE = 0x10,          // plays only once
    ZSTREAMSND_PUSH = 0x20,          // an early request pushes the next allowed time on
    ZSTREAMSND_CHANCE_MASK = 0x3F80, // chance in percent, bits 7 to 13; 0 always
    ZSTREAMSND_PLAYED = 0x4000       // a play-once line that has played
};

struct zStreamedSound {
    const char* name; // the sound group; null ends a table, "" has none
    // Seconds that must pass after a play before the next one.
    float interval;
    uint32_t flags;
    // Game time from which the line may play.
    float nextTime;
    iSndGroupHandle group;

    // A request: a line with a delay waits (unless another line waits, or its time would come
    // before the line may play); any other line plays now when it is allowed and its time has
    // come, by its chance.
    void PlaySound();
    // Waits `delay` seconds before playing, unless another line waits or the line may not
    // play by then.
    void PlaySoundDelayed(float delay);
    // Plays now when the gate allows it: a group, not played once, player sounds allowed, no
    // speech and no talk box, the last line over; and the line's time has come, by its chance.
    // Too early, a line with ZSTREAMSND_PUSH pushes its time on by its interval.
    void PlayIfAllowed();
    // Stops the last line started when it still plays, and forgets it.
    static void StopLastPlayedSound();

    // The one line waiting for its delay to pass, or null.
    static inline zStreamedSound* sDelayedSound = nullptr;
    // The last line started; -1 when none.
    static inline iSndHandle sLastPlayedSoundHdl = -1;
};

// A table of lines, bound to their sound groups.
struct zStreamedSoundList {
    uint32_t count;
    zStreamedSound* sounds;

    // Binds the table up to its null name (n is not read): each line may first play 0.3 of
    // its interval from now, with the group of its name (none for an empty name).
    void InitWithSounds(zStreamedSound* table, int32_t n);
    // Every line may play once more.
    void Reset();
};
