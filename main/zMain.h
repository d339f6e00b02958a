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

// Boot-time memory-card check with its dialogs.
void zMainMemCardSpaceQuery();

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
