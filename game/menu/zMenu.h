// The front-end menu loop and its helpers.
#pragma once

#include <cstdint>

struct xIniFile;

void zMenuInit(uint32_t sceneId);
void zMenuSetup();
// Runs the front end; returns the scene to play, 0 for a new game.
uint32_t zMenuLoop();
void zMenuExit();
bool zMenuRunning();
bool zMenuIsFirstBoot();

// Fills the pickup table's kind and index bytes from the "PICK" asset.
void zPickupTableInit();

// Start-up state of the front end, set again at each boot.
void zMenuStartup();

// Reads the default task states ("TaskStatus" keys) of the parsed main INI file.
void zMenuVQ_InitTaskDefaults(xIniFile* ini);
