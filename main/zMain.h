// Program entry, the main INI file and the main loop.
#pragma once

#include <cstdint>

struct xIniFile;

// The program's start-up sequence; hands over to the main loop and never returns.
[[noreturn]] void zMain(int argc, char** argv);

// The INI file name in use ("QV27.INI" unless "-ini=" replaced it).
const char* zMainININame();

void zMainOutputMgrSetup();
void zMainMemLvlChkCB();

[[noreturn]] void zMainLoop();
void zMainFirstScreen(int show);
void zMainShowProgressBar(int percent);

// Reads the main INI file once at start-up; a file that cannot be loaded changes nothing.
void zMainReadINI(const char* name);
void zMainParseINIGlobals(xIniFile* ini);

// The memory-card check before the first menu (skipped when "DemoType" is set): a card that
// is fine passes without a frame; otherwise a full-screen message a frame until the player
// answers: B checks again, A goes on without saving, X formats an unformatted card (with a
// progress bar), deletes corrupt files, or, on a card without room, resets the console into
// its own menu.
void zMainMemCardSpaceQuery();
// One frame of the check: a message (text), or the no-space screen (text null) with its
// figures. The frames are drawn unless a function is set to take them (tests answer there).
struct zMainMemCardFrame {
    const char* text;
    int needed, free, filesNeeded;
    bool show;
};
typedef void (*zMainMemCardFrameFunc)(const zMainMemCardFrame& frame);
void zMainMemCardSetFrame(zMainMemCardFrameFunc fn);

// The progress bar's current percentage, and the text it last drew.
extern int32_t percentageDone;
const char* zMainProgressBarText();

// The scene the current (or last) game was started in.
uint32_t zMainGameSceneId();

// "ShowMenuOnBoot": 0 skips the front-end menu and the card query on the first pass.
extern int32_t sShowMenuOnBoot;
// Front-end scene ids from "MNUS" and "MNUI" (the scene load reads them too, so they live
// with the menu).
extern uint32_t SCENE_ID_MNU_START;
extern uint32_t SCENE_ID_MNU_INGAME;

// Start-up, the main loop and the main INI reader announce their named steps through the
// program's step trace (core/debug/xTrace.h); the INI reader names each call it makes into
// other modules, with its arguments (four-character codes in hexadecimal).
