// Sound-effect objects ("SDFX"): a scene object that plays one sound group at a place, on an
// entity or without a place when events tell it to, and reports through its links (event
// 191) when its sound has ended. Groups marked as environmental streams are managed
// together: of all requested ones within range, only the most important sounds.
#pragma once

#include "core/base/xBase.h"
#include "core/snd/xSndMgr.h"

#include <cstdint>

// The asset: 32 bytes, then the links. Used in place and never written to.
struct xSoundFXAsset {
    be<uint32_t> id;
    uint8_t baseType;
    uint8_t linkCount;
    be<uint16_t> baseFlags;
    be<uint32_t> groupId;
    be<uint32_t> attachId; // the object the sound sits on, with XSOUNDFX_ATTACH
    be<float> pos[3];
    be<uint32_t> flags;
};
static_assert(sizeof(xSoundFXAsset) == 32);

enum : uint32_t {
    XSOUNDFX_HAS_DONE_LINK = 0x1, // a link on event 191 (worked out at creation)
    XSOUNDFX_REQUESTED = 0x2,     // play asked for (run time)
    XSOUNDFX_ATTACH = 0x4,        // follows the object attachId names
};

constexpr uint32_t XSOUNDFX_EVENT_DONE = 191;
constexpr uint32_t XSOUNDFX_EVENT_PLAY = 24;
constexpr uint32_t XSOUNDFX_EVENT_PLAY_MAYBE = 26;
// The one object whose sound plays without a place.
constexpr uint32_t XSOUNDFX_UNPLACED_ID = 0x07A0D579;

struct xSoundFX {
    xBase base;
    const xSoundFXAsset* asset; // null for an asset too short for its record
    iSndGroupHandle group;      // kept across scene resets (see xSoundFXInit)
    uint32_t flags;             // XSOUNDFX_*: the asset's, with the run-time bits
    iSndHandle handle;          // -1: none
    float range2;               // squared range of an environmental group
};

// Scene creation of an "SDFX" asset. Its group is looked up once per scene: a scene reset,
// which creates the object again, finds the group resolved before (kept beside the asset,
// never written into it). One too short for its record keeps no links and plays nothing.
void xSoundFXInit(xSoundFX* sfx, xAssetView view);
int32_t xSoundFXEventCB(xBase* from, xBase* to, uint32_t event, const float* param,
                        xParamWidget widget, uint32_t widgetID);
// The object of the current scene with that id (`count` of them from `objects`); null when
// none has it.
xSoundFX* xSoundFXGet(xSoundFX* objects, int32_t count, uint32_t id);
// Once per frame: objects whose sound ended tell their links (event 191); of the requested
// environmental sounds within range the most important (group priority plus category; the
// nearer on a tie) plays, and the one that played before stops.
void xSoundFXUpdateEnvironmentalStreamSounds(xSoundFX* objects, int32_t count);
// Scene exit: forgets the playing environmental object and the groups resolved.
void xSoundFXSceneExit();
// What a play of a group whose stream voice may be taken (parameter 1.0) asks the game
// first: make a stream voice free. Null: nothing is asked.
void xSoundFXSetFreeStreamFunc(bool (*fn)(bool mayStopMusic));

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind xSoundFXKind;
