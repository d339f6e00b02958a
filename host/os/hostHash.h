// Replay hashes. A run given -hash=FILE writes one line per video frame, as the frame
// ends: the frame number, a hash of the picture the screen shows, a hash of the game state
// that matters and a hash of the game's saved progress. Two runs of the same data and pad
// script give the same file on every run and every build; the first line where two files
// differ is the first frame where the game went another way.
//
// Line format: "FRAME PICTURE STATE PROGRESS\n", the frame in decimal and each hash as 16
// lower-case hexadecimal digits. The host cannot see the game, so the game hands over the
// functions that feed its state and its progress into a hash (main does that). The progress
// is what a save writes and a load restores: a run that loads a game shows the progress of
// the run that saved it.
#pragma once

#include <cstddef>
#include <cstdint>

// A 64-bit hash of a byte stream, fed in pieces; the result depends only on the bytes fed
// and their order, never on how the stream was cut into pieces.
struct hostHash {
    uint64_t state;
    uint64_t tail;      // bytes not yet making up a whole word
    uint32_t tailBytes; // 0..7
    uint64_t length;    // bytes fed so far
};

void hostHashInit(hostHash& h);
void hostHashBytes(hostHash& h, const void* data, size_t size);
void hostHashU32(hostHash& h, uint32_t v);
void hostHashF32(hostHash& h, float v); // its bit pattern
uint64_t hostHashFinish(const hostHash& h);
uint64_t hostHashOf(const void* data, size_t size);

// The hash of what the screen shows now: its size and pixels, or its size alone while it
// is blanked or nothing was shown yet (the screen is then black).
uint64_t hostHashScreen();

// Feeds the game state into `h`. It may run at any retrace, also while a scene loads.
typedef void (*hostStateHashFunc)(hostHash& h);

// Installs the writer: from now on every run with -hash=FILE writes its lines there
// (created afresh at the run's first frame, closed when the console stops; a write that
// fails ends the run with status 1, see hostOutputFailed). `state` feeds the game state and
// `progress` the saved progress; null leaves that hash the hash of nothing.
void hostHashInstall(hostStateHashFunc state, hostStateHashFunc progress = nullptr);
