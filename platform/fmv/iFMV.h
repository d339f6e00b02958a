// The platform's movie player: full-screen movies played by a loop that holds the main
// thread until the movie ends or is skipped, and movies played into textures. The movie
// kit is host/fmv. While a full-screen movie plays in the middle of a game, the animation
// assets are parked in auxiliary RAM (platform/aram) and their memory lent to the kit.
#pragma once

#include "host/dvd/hostDvd.h"
#include "host/fmv/hostFmv.h"

#include <cstdint>

struct PKRAssetTOCInfo;
struct RwRaster;
struct RwTexture;

// A movie played into a texture.
struct MOVIE {
    HBINK bink;
    DVDFileInfo file;  // the open pack file
    uint32_t position; // the asset's byte position in it
    RwRaster* raster;  // 32-bit, power-of-two sides
    RwTexture* texture;
};

// What the player needs of the engine and the game above it; any entry may be null (then:
// no pad pressed, pad 0 active, the disc-check pad enabled, language 0, full volume, no
// game mode, no soak test, no pack path, no subtitles).
struct iFMVHooks {
    void (*padRead)(int port);        // reads one controller (update with no time passing)
    uint32_t (*padPressed)(int port); // its buttons pressed this read
    int (*activePad)();               // the active controller's index
    int (*trcPadState)();             // the state of the first disc-check pad entry (2 enabled)
    void (*stopRumble)(int port);
    int (*localization)(); // the language, the sound track a movie plays
    int32_t (*volume)();   // the kit volume of movies (0..32768)
    void (*pauseSound)(bool pause);
    int (*gameMode)();
    int (*setOstrich)(int state); // answers the previous state
    bool (*soak)();
    // Where an asset lies: its pack's disc path and the asset's bytes in it.
    bool (*assetLocation)(const PKRAssetTOCInfo& info, const char** packPath, uint32_t* offset,
                          uint32_t* size);
    void (*subtitles)(uint32_t subtitleId, float time);
};
void iFMVSetHooks(const iFMVHooks& hooks);
const iFMVHooks& iFMVGetHooks();

// The full-screen movie playing now (null outside the player loop).
extern HBINK hBinkCurrMovie;
// Passes of the player loop still to show black after a resume.
extern int32_t sBlackCounter;
// Whether animation assets are parked for this movie, and the parked bytes still free.
extern bool sARAMtmp;
extern uint32_t amt;

// Answers success; nothing to set up.
bool iFMVSystemInit();
// Disc-error and reset hooks: pause the current movie; resume it behind 3 black passes;
// close it at once and restore parked memory.
void iFMVSuspend();
void iFMVResume();
void iFMVKill();
// The reset button during a movie: runs the disc check.
void iFMVResetCallback();

// Plays the movie `name` (a disc path without extension; ".BIK" is added): 1 when the disc
// has no such file, else the player loop's answer. Game sound is paused around it.
uint32_t iFMVPlay(const char* name, uint32_t skipButtons, float time, uint32_t subtitleId,
                  bool skippable, bool activePadOnly);
// The player loop on a disc path: 0 played (or skipped, or ended by a disc error), 1 not
// played (no name, no open after 100 attempts, larger than the frame buffer).
uint32_t iFMVPlay(const char* path, uint32_t skipButtons, float time, uint32_t subtitleId,
                  bool skippable, bool activePadOnly, uint32_t soundTrack);
// Opens a movie file with up to 100 attempts; null when the disc has no such file or every
// attempt failed.
HBINK iFMVOpen(const char* path, uint32_t flags);

// Opens the movie asset and makes its texture (black until the first frame); null on any
// failure, with nothing left behind.
MOVIE* iFMVOpen(PKRAssetTOCInfo& info);
// Destroys the movie's texture, closes the movie and its file, frees it, clears the pointer.
void iFMVClose(MOVIE*& movie);

// The kit's memory while a movie plays: parked memory while it lasts, else the heap.
void* _MovieAlloc(uint32_t size);
void _MovieFree(void* p);
