// The console's movie kit, written for this PC on FFmpeg (libavformat, libavcodec,
// libswscale, libswresample). It plays the kit's own movie files and the common formats
// FFmpeg reads, from disc files (host/dvd: the data directory, '\' or '/' between names) or
// from a byte range of an open disc file (a movie stored as an asset of a pack).
//
// A movie's bytes are read into memory when it opens and FFmpeg reads them through an I/O
// context of its own that never reaches outside them. The pictures are taken by frame
// number: BinkDoFrame decodes the frame `FrameNum` names, whatever the time, so a run on
// the virtual clock shows the same pictures every time. Only BinkWait looks at the clock:
// the k-th frame decoded falls due k - 1 frame times after the first (pauses excepted),
// whichever frame numbers they were.
//
// The sound track is decoded whole when the movie opens (16-bit stereo at the kit's rate)
// and plays through host/snd as a stream fed from it, started with the first frame.
//
// A file FFmpeg cannot open, or a movie without pictures, gives one line on stderr naming
// the file and the reason, and no movie. A frame that will not decode keeps the picture
// before it (the first such frame of a movie is reported by one line too). The FFmpeg
// libraries are loaded when the first movie opens and unloaded when the last one closes
// (host/fmv/hostFmvLibs). Built without FFmpeg, or on a machine without its libraries, no
// movie opens and one line says so, once.
#pragma once

#include <cstddef>
#include <cstdint>

struct DVDFileInfo;

// Open flags.
enum : uint32_t {
    BINK_SNDTRACK = 0x4000,     // open the track chosen with BinkSetSoundTrack (else the first)
    BINK_NOSOUND = 0x200000,    // no sound track (texture movies)
    BINK_FILEHANDLE = 0x800000, // the movie is a range of an open disc file
};

// Copy flags: the low bits name the pixel format asked for; the frame buffers of this PC
// are RGBA, so every format is written as 4 bytes a pixel (R, G, B, A = 255).
enum : uint32_t {
    BINK_SURFACE32 = 0x3,
    BINK_SURFACEYUY2 = 0xD,
};

struct hostFmvMovie;

// An open movie. Frames count from 1.
struct BINK {
    uint32_t Width;
    uint32_t Height;
    uint32_t Frames;   // frames of the movie
    uint32_t FrameNum; // the frame the next BinkDoFrame decodes
    uint32_t LastFrameNum;
    uint32_t FrameRate; // frames per FrameRateDiv seconds
    uint32_t FrameRateDiv;
    uint32_t Paused;
    uint32_t NumTracks; // sound tracks opened: 0 when the asked-for track is not there
    hostFmvMovie* impl;
};
typedef BINK* HBINK;

// Whether this build can play movies at all (FFmpeg's libraries are there and load).
bool hostFmvAvailable();

// Memory the kit takes for its records and pictures (FFmpeg keeps its own). Null
// functions put the PC's heap back.
typedef void* (*BinkMemAlloc)(uint32_t size);
typedef void (*BinkMemFree)(void* p);
void BinkSetMemory(BinkMemAlloc alloc, BinkMemFree free);
// The sound system the kit decodes into: the auxiliary-RAM allocator of the movie area.
// Kept for the console's sake; the decoded sound lives in the PC's memory here.
typedef uint32_t (*BinkAramAlloc)(uint32_t size);
typedef void (*BinkAramFree)(uint32_t address);
void BinkSetSoundSystem(BinkAramAlloc alloc, BinkAramFree free);

// The sound tracks that BINK_SNDTRACK opens: track ids are the order of the sound streams
// in the file (0 the first). Only the first id is used.
void BinkSetSoundTrack(uint32_t count, const uint32_t* trackIds);

HBINK BinkOpen(const char* discPath, uint32_t flags);
// The `size` bytes at `offset` of an open disc file (the file stays open and the caller's).
HBINK BinkOpenFileRange(DVDFileInfo* file, uint32_t offset, uint32_t size, uint32_t flags,
                        const char* name);
// Bytes in memory (copied); `name` is what messages call the movie.
HBINK BinkOpenMemory(const void* bytes, size_t size, uint32_t flags, const char* name);
void BinkClose(HBINK bink);

// Volume of a sound track, 0..32768 (32768 full).
void BinkSetVolume(HBINK bink, uint32_t trackId, int32_t volume);
// True while the next frame is not yet due (always while paused).
bool BinkWait(HBINK bink);
// Decodes frame FrameNum; false when it would not decode (the picture stays the last one).
bool BinkDoFrame(HBINK bink);
// FrameNum + 1 (after the last frame: back to 1).
void BinkNextFrame(HBINK bink);
// FrameNum := frame (1..Frames); the next BinkDoFrame decodes it.
void BinkGoto(HBINK bink, uint32_t frame, uint32_t flags);
// Pauses or resumes timing and sound; answers the new state.
int32_t BinkPause(HBINK bink, int32_t pause);
// Copies the decoded picture into `dest` (rows of `pitch` bytes, `height` rows) at (x, y),
// clipped to the buffer; answers false when nothing was copied (no frame decoded yet).
bool BinkCopyToBuffer(HBINK bink, void* dest, int32_t pitch, uint32_t height, uint32_t x,
                      uint32_t y, uint32_t flags);
// The same for the picture's rectangle (srcX, srcY, w, h), written at (x, y).
bool BinkCopyToBufferRect(HBINK bink, void* dest, int32_t pitch, uint32_t height, uint32_t x,
                          uint32_t y, uint32_t srcX, uint32_t srcY, uint32_t w, uint32_t h,
                          uint32_t flags);

// Host side: what a test reads back. The sound stream playing for the movie (null when
// none) and its volume as the sound kit has it (0..255).
int hostFmvSoundChannel(HBINK bink);
// The movies open now (tests check that every path closes what it opened).
int hostFmvOpenCount();
