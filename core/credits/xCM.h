// The credits roll: plays a credits asset ("CRDT"), timed items of text or a texture with a
// caption that slide along their chunk's path and fade in and out while the credits clock runs.
// One roll runs at a time; the main stick slows it (up, to a stop) or speeds it (down, about
// three times). The asset is read in place: it is descrambled once, at its first start, and
// every offset, count and size in it is checked against its bytes; a part that does not fit is
// skipped.
#pragma once

#include <cstdint>

struct xBase;
struct _tagxPad;

// The 12-character key of scrambled credits; whatever writes scrambled credits uses the same.
constexpr char XCM_KEY[] = "QV27-CREDITS";
static_assert(sizeof(XCM_KEY) == 13);

constexpr uint32_t XCM_MAGIC = 0xBEEEEEEF;
constexpr uint32_t XCM_FLAG_OFFSETS = 0x1;   // text references are offsets (always, here)
constexpr uint32_t XCM_FLAG_SCRAMBLED = 0x2; // the bytes from 24 on are scrambled
constexpr uint32_t XCM_HEADER_SIZE = 24;
constexpr uint32_t XCM_CHUNK_HEADER_SIZE = 56;
constexpr uint32_t XCM_PRESET_SIZE = 76;
constexpr uint32_t XCM_ITEM_HEADER_SIZE = 24;
constexpr float XCM_IDLE_TIME = 10000.0f;

enum xCMAlign : uint16_t {
    CM_ALIGN_CENTER = 0,
    CM_ALIGN_LEFT = 1,
    CM_ALIGN_RIGHT = 2,
    CM_ALIGN_INNER = 3,
    CM_ALIGN_TEXTURE = 4,
};

// What the roll needs of the game: sending the end event to the parent, and the game's pad.
struct xCMGameHooks {
    void (*sendEvent)(uint32_t toID, uint32_t event);
    const _tagxPad* (*pad)();
};
void xCMSetGameHooks(const xCMGameHooks& hooks);

// Starts a roll of the asset's `size` bytes (null or without the magic: nothing starts). A
// scrambled asset is restored in place and its flag cleared; the clock starts at 0 and the
// parent's id, when a parent is given, is the one told at the end.
void xCMstart(const void* data, uint32_t size, float, xBase* parent);
// Ends a running roll: event 530 "Credits ended" to the parent id when it is not 0. An idle
// roll stays idle and tells nobody.
void xCMstop();
void xCMsetDest(float x, float y, float width, float height);
// Advances the clock by dt times the stick's speed factor; at the roll's length the roll ends
// as xCMstop ends it.
void xCMupdate(float dt);
// Draws the running roll at the current clock.
void xCMrender();
// Draws a roll at a time; whether 0 <= time <= the roll's length (false for data that is null,
// too short or without the magic).
bool xCMrender(float time, const void* data, uint32_t size);

// The clock (XCM_IDLE_TIME when idle) and whether a roll runs.
float xCMtime();
bool xCMrunning();
// The stick's speed factor for a vertical stick value (positive down).
float xCMSpeedFactor(int8_t stickY);
// An item's fade at the fraction f of its time, from its chunk's fade-in start, fade-in end,
// fade-out start and fade-out end.
float xCMFade(float f, const float fades[4]);
// Restores scrambled bytes in place (each byte xor the byte restored before it xor the next
// key byte, cyclically from the key's first), and scrambles them: what the writer uses.
void xCMDescramble(uint8_t* bytes, uint32_t count);
void xCMScramble(uint8_t* bytes, uint32_t count);
