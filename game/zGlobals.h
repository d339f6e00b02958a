// The one global game record: current scene, player, pads, options and the settings read
// from the main INI file.
#pragma once

#include "core/camera/xCamera.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zLasso.h"

#include <cstdint>

struct _tagxPad;
struct xUpdateCullMgr;
struct zCutsceneMgr;
struct zScene;

struct zGlobals {
    // Set at start-up: only the active pad is polled each frame.
    int32_t padChosen;
    int32_t currentActivePad;
    // The record of the active pad, and null.
    _tagxPad* pad[2];

    // Boot scene: four characters, the first is the most significant byte of the id.
    char bootScene[4];
    // The first "PICK" asset of the loaded packs.
    void* pickupTable;
    uint32_t pickupTableSize; // bytes of the "PICK" asset

    // The current scene; null when none is loaded.
    zScene* sceneCur;

    int32_t option_vibration;
    int32_t demoType;

    zPlayerGlobals player;
    // The second character's lasso rope, beside the player's lasso target.
    zLasso lasso;

    // Debug and test switches from the main INI file.
    int16_t ForceAllCinematics; // play every cutscene of a scene (1 in a soak test)
    uint8_t NoMusic;
    uint8_t NoCutscenes;
    uint8_t NoPadCheck; // no controller check in the game loop
    uint32_t NoMovies;
    int32_t AsyncLoadingScreen; // the loading screen is drawn by the loading thread

    // Watermark text drawn over the picture.
    char Watermark[128];
    uint8_t WatermarkAlpha;
    uint8_t FlashWIP; // the watermark flashes
    float WatermarkSize;

    int32_t option_subtitles;

    // The game camera; its rendering camera is what the frame is drawn with.
    xCamera camera;
    // The number of the next forced cutscene (1-based; 0 none, -1 start over).
    int16_t forcedCutscene;
    // Set while the game initialisation loads a scene.
    uint8_t sceneLoading;
    // Set once the game loop may show the controller-missing message.
    uint8_t padMessage;
    // The frame time of the current gameplay frame, seconds.
    float frameTime;
    // Video retraces per frame at least; the scene load sets 1 or 2.
    uint32_t minRetraceCount;

    // The cutscene manager whose cutscene is playing; null when none.
    zCutsceneMgr* cmgr;
    // The manager whose Preload came while cutscenes are off; the next scene update tells
    // it "Done" once more. Null when none.
    zCutsceneMgr* skipCutsceneMgr;
    // The scene's update culling, made at set-up; null when there is none.
    xUpdateCullMgr* updateMgr;

    // The player packs in memory: the player tag they were loaded for, whether they are
    // loaded, and the ids of the packs (0 = none).
    uint32_t playerTag;
    int32_t playerPacksLoaded;
    uint32_t playerPacks[8];
    // One bit (1 << kind) per player kind of the scene whose packs were loaded.
    uint32_t playerEnumMask;

    // 1 while the loading thread draws the loading screen.
    uint8_t loadingScreenRunning;
    // 1 while the game's initialisation builds the loading screen.
    uint8_t loadingScreenAlloc;
    // Set while an autosave may run: the first-time state clears it.
    uint8_t autoSaveArmed;
    // Set by the player's "OutOfBounds" event: the player asks to be put back.
    uint8_t oobRequested;
};

extern zGlobals globals;
