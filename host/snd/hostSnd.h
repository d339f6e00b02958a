// The console's sound kit, written for this PC: a software mixer with 48 channels, samples
// of loaded sample banks (hostSndBank.h) in the kit's 13 MiB of auxiliary RAM, streams from
// pack-file ranges or fed by the caller, 3D placement around one listener and a reverb of
// its own. It offers the operations the platform sound layer calls, under their names.
//
// Output: 48 kHz, 16-bit stereo. The kit mixes on the console thread as the console clock
// advances, exactly one retrace's share at each retrace (800 frames at 60 Hz, 960 at 50 Hz;
// hostSndOutput.h), so a headless run mixes the same samples every time. Mixing is in
// integers; nothing a mix does depends on the machine or the build.
//
// Channels: 48 (FSOUND_SetMaxHardwareChannels may ask for up to 64, the console's DSP
// voices). Samples and streams alike play on them. A channel handle is the channel number with a
// serial number above bit 12 that changes with every sound started there; a handle of a sound that
// has been replaced no longer reaches the channel. A bare channel number reaches whatever plays
// there now. FSOUND_FREE (-1) asks for a free channel (or one whose sound has a priority no higher
// than the new one's, the lowest first); FSOUND_ALL (-3) applies a setting to every channel.
//
//   volume      0-255, linear (255 plays the sample at its own level; gains are kept to
//               1/32768 and products rounded down)
//   pan         0 left, 128 centre, 255 right: the far side is turned down linearly, the
//               near side stays whole (so a centred sound plays at full level on both)
//   frequency   the rate the sample is played at, in Hz (1 to 384000); the sample's own
//               rate plays it as it is, twice that plays it an octave up in half the time
//   priority    0-255; a sound of a higher priority is never taken over by FSOUND_FREE
//   loop mode   SND_MODE_LOOP_OFF or SND_MODE_LOOP_NORMAL (between the sample's loop points)
//   paused      a paused channel holds its position and plays nothing
//
// 3D. A sound whose sample has the SND_MODE_HW3D bit is placed: its loudness and pan come
// from its position, its minimum and maximum distance and the listener (position, forward
// and top vectors; right = top x forward, as in a left-handed frame), each taking effect at
// the next mix. The distance curve, with the rolloff factor r:
//
//   r = 0 (what the game sets):  full volume up to the minimum distance, then linear down
//                                to silence at the maximum distance, silent beyond
//   r > 0:                       min / (min + r * (distance - min)) beyond the minimum
//                                distance, no further fall beyond the maximum
//
// and the pan is 128 + 127 * (the sound's direction on the listener's right axis). The kit
// shifts no frequency for movement: velocities are kept but the caller does its own Doppler.
//
// Speaker modes: 2 mono (both sides carry the same mix, no pan), 4 stereo, 7 surround
// (Dolby Pro Logic II on the console; mixed as stereo here).
//
// Reverb: each channel has a send level (0-255, FSOUND_AUXFX_SetLevels) into one reverb
// (hostSndReverb.h) whose output joins the mix; the reverb is off until it is given
// settings and after FSOUND_AUXFX_ShutdownEffect.
//
// Samples and memory. A bank loaded as a song (FMUSIC_LoadSongEx) puts the data of all its
// samples into the kit's auxiliary RAM (FSOUND_SetAramBlock: 13 MiB in the game); a bank
// that does not fit fails to load. DSP-ADPCM data stay compressed there and are decoded as
// they play. Stream buffers come from the same memory. Paths are disc paths (host/dvd: the
// data directory, '\' or '/' between names).
//
// Open states (FMUSIC_GetOpenState, FSOUND_Stream_GetOpenState): 0 ready, -2 still
// opening, -1 failed (no file, a bad bank, a read error), -3 out of auxiliary RAM. An open
// with SND_MODE_NONBLOCKING is carried out by the kit at the next retrace, or, as the kit's
// own loading thread would have it done while the caller slept, when its state is asked for
// once the console's clock has moved on by a millisecond since the open; until then it
// reports -2.
//
// Streams play one sample from the disc a piece at a time: FSOUND_Stream_Open reads the
// bank at a range of a file (a pack) and plays its single sample; FSOUND_Stream_Create
// plays what a callback hands it: the kit keeps two halves of `length` bytes each and asks
// the callback for the next `length` bytes whenever playback has left a half. The data are
// mono or stereo (SND_MODE_MONO, SND_MODE_STEREO), DSP-ADPCM with SND_MODE_GCADPCM, else
// 16-bit PCM. A user-fed DSP-ADPCM stream plays its two halves as a loop; at the wrap the
// decoder takes the loop context from the stream's decoder information, unless
// FSOUND_GC_Stream_SetGCADPCMLoopContext was called since the last wrap, which says that
// the data at the start continue those at the end (the decoder's history carries on).
#pragma once

#include "host/snd/hostSndAdpcm.h"
#include "host/snd/hostSndBank.h"

#include <cstdint>

constexpr int HOST_SND_RATE = 48000;
constexpr int HOST_SND_CHANNELS = 48;     // what the kit starts with (the game asks for 48)
constexpr int HOST_SND_MAX_CHANNELS = 64; // the console's DSP voices
constexpr int HOST_SND_STREAMS = 16;
constexpr int HOST_SND_SONGS = 32;
constexpr int HOST_SND_SAMPLES = 2048; // sample records of all songs, streams and single loads
constexpr uint32_t HOST_SND_ARAM_SIZE = 16u * 1024u * 1024u; // the console's auxiliary RAM

constexpr int FSOUND_FREE = -1;
constexpr int FSOUND_ALL = -3;

enum { FSOUND_SPEAKER_MONO = 2, FSOUND_SPEAKER_STEREO = 4, FSOUND_SPEAKER_DPL2 = 7 };

enum {
    FSOUND_OPEN_READY = 0,
    FSOUND_OPEN_FAILED = -1,
    FSOUND_OPEN_OPENING = -2,
    FSOUND_OPEN_NO_MEMORY = -3,
};

struct FSOUND_SAMPLE;
struct FSOUND_STREAM;
struct FMUSIC_MODULE;

// A user-fed stream's callback: fill `length` bytes at `buffer`; answers true.
typedef bool (*FSOUND_STREAMCALLBACK)(FSOUND_STREAM* stream, void* buffer, int length,
                                      void* userdata);
// Told of a drive error met while streaming (status: the drive's state), on the console thread
// that mixed; its answer is not used.
typedef int (*FSOUND_DVDSTATUSCALLBACK)(int status);
// Told at FSOUND_Update that a drive error is pending.
typedef void (*FSOUND_DVDUPDATECALLBACK)(int status);

// ---------------------------------------------------------------------------------------
// Start-up and the whole kit.

float FSOUND_GetVersion(); // 3.73
// Where the kit's auxiliary RAM lies: [address, address + size) inside the console's 16 MiB.
bool FSOUND_SetAramBlock(uint32_t address, uint32_t size);
bool FSOUND_SetMixer(int mixer);             // any mixer: there is one
bool FSOUND_SetMaxHardwareChannels(int max); // 1-64 channels (default 48)
// Starts the kit (the mix rate asked for is noted; the output is 48 kHz whatever it is).
// Without FSOUND_SetAramBlock the kit takes 13 MiB at auxiliary-RAM address 0.
bool FSOUND_Init(int mixRate, int maxSoftwareChannels, unsigned flags);
// Stops every sound and frees every sample, song and stream.
void FSOUND_Close();
bool FSOUND_SetSpeakerMode(int mode);
int FSOUND_GetSpeakerMode();
bool FSOUND_3D_SetRolloffFactor(float factor);
bool FSOUND_3D_Listener_SetAttributes(const float pos[3], const float vel[3], float fx, float fy,
                                      float fz, float tx, float ty, float tz);
// The kit's per-frame update: runs the update callback when a drive error is pending.
void FSOUND_Update();
// Auxiliary RAM in use now and at most so far, in bytes.
bool FSOUND_GetMemoryStats(unsigned* current, unsigned* highwater);
void FSOUND_GC_SetDvdStatusCallback(FSOUND_DVDSTATUSCALLBACK cb);
void FSOUND_GC_SetUpdateDvdStatusCallback(FSOUND_DVDUPDATECALLBACK cb);

// ---------------------------------------------------------------------------------------
// Channels. Each answers false (or -1, 0, null) for a handle that reaches no channel.

// Starts `sample` on `channel` (FSOUND_FREE: the kit picks one) with the sample's defaults;
// the channel's handle, or -1.
int FSOUND_PlaySoundEx(int channel, FSOUND_SAMPLE* sample, void* dsp, bool paused);
bool FSOUND_StopSound(int channel);
bool FSOUND_SetPaused(int channel, bool paused);
bool FSOUND_GetPaused(int channel);
// True while a sound is on the channel and has not ended (paused or not).
bool FSOUND_IsPlaying(int channel);
bool FSOUND_SetVolume(int channel, int volume);
int FSOUND_GetVolume(int channel);
bool FSOUND_SetFrequency(int channel, int hz);
int FSOUND_GetFrequency(int channel);
bool FSOUND_SetPan(int channel, int pan);
int FSOUND_GetPan(int channel);
bool FSOUND_SetPriority(int channel, int priority);
int FSOUND_GetPriority(int channel);
bool FSOUND_SetLoopMode(int channel, unsigned mode);
unsigned FSOUND_GetLoopMode(int channel);
// The channel number for sub-channel 0 of a handle, -1 for other sub-channels and for a
// handle that reaches no channel.
int FSOUND_GetSubChannel(int channel, int subchannel);
FSOUND_SAMPLE* FSOUND_GetCurrentSample(int channel);
bool FSOUND_3D_SetAttributes(int channel, const float pos[3], const float vel[3]);
bool FSOUND_3D_SetMinMaxDistance(int channel, float minDistance, float maxDistance);
// Reverb send levels (0-255) of a channel (FSOUND_ALL: every channel); only the first is
// used (the console's second effect bus is not mixed).
bool FSOUND_AUXFX_SetLevels(int channel, int levelA, int levelB);
// The reverb's settings: decay time (s), pre-delay (s), coloration (0-1), damping (0-1),
// crosstalk between the sides (0-1) and wet level (0-1). `effect` must be 0.
bool FSOUND_AUXFX_SetReverbHi(int effect, float time, float preDelay, float coloration,
                              float damping, float crosstalk, float mix);
bool FSOUND_AUXFX_SetReverbHiDpl2(float time, float preDelay, float coloration, float damping,
                                  float mix);
// Switches the reverb off and clears its tail.
bool FSOUND_AUXFX_ShutdownEffect(int effect);

// ---------------------------------------------------------------------------------------
// Samples.

// Opens the bank at [offset, offset + length) of a disc file as one sample (it must hold
// exactly one; length 0: to the end of the file). SND_MODE_FORCEMONO makes a stereo
// sample mono. `index` must be FSOUND_FREE.
FSOUND_SAMPLE* FSOUND_Sample_Load(int index, const char* path, unsigned mode, int offset,
                                  int length);
void FSOUND_Sample_Free(FSOUND_SAMPLE* sample);
// Sets the loop bits (SND_MODE_LOOP_OFF, SND_MODE_LOOP_NORMAL) and the placement bits
// (SND_MODE_HW3D, SND_MODE_HW2D) that sounds started from the sample take.
bool FSOUND_Sample_SetMode(FSOUND_SAMPLE* sample, unsigned mode);
unsigned FSOUND_Sample_GetMode(FSOUND_SAMPLE* sample);
bool FSOUND_Sample_GetDefaults(FSOUND_SAMPLE* sample, int* frequency, int* volume, int* pan,
                               int* priority);
unsigned FSOUND_Sample_GetLength(FSOUND_SAMPLE* sample);
bool FSOUND_Sample_GetLoopPoints(FSOUND_SAMPLE* sample, unsigned* start, unsigned* end);
const char* FSOUND_Sample_GetName(FSOUND_SAMPLE* sample);
// Gives a DSP-ADPCM sample (or a stream's sample) its decoder information, one per channel.
bool FSOUND_GC_Sample_SetGCADPCMInfo(FSOUND_SAMPLE* sample, const hostSndAdpcmInfo* info);

// ---------------------------------------------------------------------------------------
// Sample banks loaded whole ("songs").

// Loads the bank at [offset, offset + length) of a disc file (length 0: to the end of the
// file; a longer length than the bank is fine). `mode`: SND_MODE_NONBLOCKING,
// SND_MODE_FORCEMONO; the sample list is not used. Null only when no song record is free;
// otherwise FMUSIC_GetOpenState tells how it went.
FMUSIC_MODULE* FMUSIC_LoadSongEx(const char* path, int offset, int length, unsigned mode,
                                 const int* sampleList, int sampleCount);
int FMUSIC_GetOpenState(FMUSIC_MODULE* song);
// Stops the song's sounds and frees its samples.
bool FMUSIC_FreeSong(FMUSIC_MODULE* song);
FSOUND_SAMPLE* FMUSIC_GetSample(FMUSIC_MODULE* song, int index);
int FMUSIC_GetNumSamples(FMUSIC_MODULE* song);

// ---------------------------------------------------------------------------------------
// Streams.

// Stream buffers for streams opened from now on, in milliseconds of sound (default 200).
bool FSOUND_Stream_SetBufferSize(int ms);
// Opens the single-sample bank at [offset, offset + length) of a disc file as a stream.
// `mode` may add SND_MODE_LOOP_NORMAL (loop the sample between its loop points),
// SND_MODE_NONBLOCKING and the placement bits.
FSOUND_STREAM* FSOUND_Stream_Open(const char* path, unsigned mode, int offset, int length);
FSOUND_STREAM* FSOUND_Stream_Create(FSOUND_STREAMCALLBACK callback, int length, unsigned mode,
                                    int rate, void* userdata);
int FSOUND_Stream_GetOpenState(FSOUND_STREAM* stream);
// Plays the stream from its start on a channel; the channel's handle, or -1.
int FSOUND_Stream_PlayEx(int channel, FSOUND_STREAM* stream, void* dsp, bool paused);
bool FSOUND_Stream_Stop(FSOUND_STREAM* stream);
bool FSOUND_Stream_Close(FSOUND_STREAM* stream);
FSOUND_SAMPLE* FSOUND_Stream_GetSample(FSOUND_STREAM* stream);
bool FSOUND_GC_Stream_SetGCADPCMLoopContext(FSOUND_STREAM* stream);

// ---------------------------------------------------------------------------------------
// Host side.

// Carries out the opens waiting for the next retrace, then mixes the next `frames` frames
// (stereo, interleaved) into `out`. Silence while the kit is not started.
void hostSndMix(int16_t* out, uint32_t frames);
// Carries out the opens waiting for the next retrace (hostSndMix does it too).
void hostSndRunPending();
// Decodes `count` samples of one channel of a loaded sample from sample `first` on, as
// they are in the kit's memory; the number decoded (fewer past the end).
uint32_t hostSndSampleDecode(FSOUND_SAMPLE* sample, int channel, uint32_t first, uint32_t count,
                             int16_t* out);
int hostSndSampleChannels(FSOUND_SAMPLE* sample);
// Which call gave the reverb its settings last: 1 FSOUND_AUXFX_SetReverbHi, 2 its surround
// variant FSOUND_AUXFX_SetReverbHiDpl2; 0 while the reverb is off.
int hostSndReverbCall();
// Chooses the vectors the mixer works in: true (the default) takes AVX2 where the processor
// has it, false what every x86-64 processor has. Both mix the same samples; tests mix both.
void hostSndSetWide(bool wide);
// Forgets everything the kit holds (a console power-on does this too).
void hostSndReset();
