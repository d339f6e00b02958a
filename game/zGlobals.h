// The one global game record: current scene, player, pads, options and the settings read
// from the main INI file.
#pragma once

#include "core/camera/xCamera.h"

#include <cstdint>

struct _tagxPad;
struct xEnt;
struct zCutsceneMgr;
struct zScene;

// Player tuning from the "g." keys of the main INI file.
struct zGlobalSettings {
    // Full deflection of a stick; the game loop also gives it to the D-pad.
    int16_t AnalogMax;
};

// The player block.
struct zPlayerGlobals {
    zGlobalSettings g;
    // Attract mode after a while without input during play.
    uint8_t AttractModeDuringGameplay;
    // The player entity; null until the scene load has made one.
    xEnt* ent;
    // One bit per owner holding pad control away from the player (a cutscene is 0x8000);
    // 0: the player has control.
    uint32_t controlOwner;
    // The four-character tag of the character being played.
    uint32_t currentTag;
};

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

    // The current scene; null when none is loaded.
    zScene* sceneCur;

    int32_t option_vibration;
    int32_t demoType;

    zPlayerGlobals player;
    // The game camera; its rendering camera is what the frame is drawn with.
    xCamera camera;
    // The cutscene manager that is active or was preloaded; null when none.
    zCutsceneMgr* cmgr;
    // Play every cutscene of a scene in turn (the "ForceAllCinematics" key), and the number
    // of the next one (1-based; 0 none, -1 start over).
    int16_t ForceAllCinematics;
    int16_t forcedCutscene;
    // No controller check in the game loop (the "NoPadCheck" key).
    uint8_t NoPadCheck;
    // Set while the game initialisation loads a scene.
    uint8_t sceneLoading;
    // Set once the game loop may show the controller-missing message.
    uint8_t padMessage;
    // The frame time of the current gameplay frame, seconds.
    float frameTime;
    // Video retraces per frame at least; the scene load sets 1 or 2.
    uint32_t minRetraceCount;
};

extern zGlobals globals;
