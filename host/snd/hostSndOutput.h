// Where the sound kit's mix goes. At each retrace the kit mixes exactly one retrace's share of
// 48 kHz stereo (800 frames at 60 Hz, 960 at 50 Hz) on the console thread, so the sound keeps
// pace with the console clock and a headless run mixes the same samples every time. It does so
// from the console's power-on whether or not anything takes the mix, as the console's own
// sound hardware ran with no speaker plugged in: a sound ends after its length in game time in
// every run, and game logic that waits for a sound to end plays the same with or without
// output. The share goes to the back end (host/backend: the window plays it, headless drops
// it) and, with the -wav=FILE option, to a WAV file (16-bit PCM, stereo, 48 kHz) that is
// finished when the console is switched off or halts.
#pragma once

#include <cstddef>
#include <cstdint>

// Starts handing out the mix at every retrace and, when the options name a WAV file, opens
// it. False with `err` filled when the file cannot be written. Call before the console runs.
bool hostSndOutputInstall(char* err, size_t errSize);
// Mixes the kit's share at every retrace from now on (once: a second call changes nothing).
// Every power-on does it, so only a caller that retraces without powering the console on
// needs it.
void hostSndOutputMixEachRetrace();

// Frames of sound mixed per retrace at the current retrace rate.
uint32_t hostSndFramesPerRetrace();
// Frames handed out since the console was powered on.
uint64_t hostSndOutputFrames();

// The WAV writer on its own (the switch-off finishes the one -wav= opened).
struct hostWavWriter;
hostWavWriter* hostWavOpen(const char* path);
void hostWavWrite(hostWavWriter* w, const int16_t* frames, uint32_t count);
// Writes the sizes into the header, closes the file and frees the writer; false when a
// write failed.
bool hostWavFinish(hostWavWriter* w);
