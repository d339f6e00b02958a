// The scene's player configuration: which characters a scene is played with, the fixed
// tables of the 27 player tags and their model-info names, and the loading of the
// characters' packs.
#pragma once

#include <cstdint>

// Indices of the player tags: 0..10 the first character's costumes, 11..21 the second's,
// 22..24 the duo, 25 the car, 26 the rolling ball.
enum ePlayerEnum : int32_t {
    ePlayer_FirstTamblor = 0,
    ePlayer_LastTamblor = 10,
    ePlayer_FirstDorrel = 11,
    ePlayer_LastDorrel = 21,
    ePlayer_FirstTambQel = 22,
    ePlayer_LastTambQel = 24,
    ePlayer_Car = 25,
    ePlayer_TambBall = 26,
    ePlayer_Count = 27,
};

// The table holds this many scenes, each with this many player and pointer tags; what the
// INI file asks for beyond them is ignored.
constexpr int32_t ZCONFIG_MAP_ENTRIES = 128;
constexpr int32_t ZCONFIG_MAP_PLAYERS = 10;

// Adds a player tag to a scene's entry ("ScenePlayerMapping"): the entry found by the exact
// scene code, else a new one whose mask lets a "?" in the code match any character. A tag
// not in the tag table adds the first character's first costume.
void zConfig_setScenePlayer_MapEntry(uint32_t scene, uint32_t tag);
// Adds a tag as it stands to a scene's pointer tags ("PointerPlayerMapping"), which no query
// returns; a scene named only here has no players.
void zConfig_setPointerPlayer_MapEntry(uint32_t scene, uint32_t tag);
// Empties the table, as at start-up.
void zConfig_resetMaps();

// The tag of a scene's player slot, from the first entry whose code matches the scene with
// its "?" wildcards; "PLS1" for no match or a slot outside the entry's players.
uint32_t zConfig_getPlayerTag(uint32_t scene, int slot);
// The player kind of a slot of the entry with exactly that scene code; 0 without one.
ePlayerEnum zConfig_getPlayerEnum(uint32_t scene, int slot);
// The players of the entry with exactly that scene code; 1 without one.
int zConfig_getPlayerCount(uint32_t scene);
// As zConfig_getPlayerCount; mask gets one bit (1 << kind) per player, 1 without an entry.
int zConfig_getPlayers(uint32_t scene, uint32_t& mask);

// The index of a tag in the tag table; 0 for a tag not in it.
ePlayerEnum zConfig_getPlayerEnum(uint32_t tag);
ePlayerEnum zConfig_getPlayerEnumIdx(uint32_t tag);
// The model-info name of a tag; the first costume's for a tag not in the table.
const char* zConfig_getPlayerModelInfoString(uint32_t tag);
bool zConfig_isPlayerTamblor(int32_t e);
bool zConfig_isPlayerDorrel(int32_t e);

// The costume to play for a kind: the character's costume enabled in the extras when that
// is a tag of the table, else the kind's own tag ("PLS1" for a kind outside 0..26).
uint32_t zConfig_getAlternateCostume(ePlayerEnum e);
// The same for a tag (a tag not in the table counts as "PLS1").
uint32_t zConfig_getAlternateCostume(uint32_t tag);

// Loads the packs of a scene's characters, synchronously: "PLSX" and "PLPX" once each when a
// slot plays that character, then each slot's (alternate) tag, each with its localised
// companion. The codes go into the globals' list of player packs (the first eight; a
// scene needing more loads no more), the mask of the scene's kinds into the globals too.
void zPlayerLoadMultipleVJPs(uint32_t scene);
