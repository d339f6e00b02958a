// The save-game engine: one save or one load at a time as a session. Save clients, each named
// by a four-character id, tell the engine how much room they need and write one block each;
// the engine lays the blocks into one container behind a 16-byte header, protects it with a
// CRC and hands it to the memory-card layer as the payload of one card file. A load reads the
// payload back, checks header, sizes and CRC, and hands each block to the load client of its
// id (or to the catch-all client).
//
// Container (big-endian): "GDAT", version 1, size (header included), CRC-32 (MSB first,
// polynomial 0x04C11DB7, start all ones, no final xor) of every byte from offset 16 on; then
// per client: id, reserved size R, used size U, U bytes, R - U bytes 0xBF. The leader
// "LEDR" (R 256, U 110: label, progress, a 64-bit value, thumbnail, a fixed tag) is always
// first; the save screens read just that block to label the game slots.
#pragma once

#include <cstdint>

struct st_ISGSESSION;

// Reference counted. The first start brings up the CRC table and the card layer; every start
// resets the autosave cache. Both return the new count.
int xSGStartup();
int xSGShutdown();
// What the card layer does when the autosave's watched card is gone: clear the game's
// autosave flag. The game installs it; null does nothing.
void xSGSetAutoSaveOffHook(void (*fn)());

// A session saves (11) or loads (10).
enum en_SAVEGAME_MODE : int32_t { XSG_MODE_LOAD = 10, XSG_MODE_SAVE = 11 };

// Why a card operation failed (xSGAsyncStatus).
enum en_XSG_WHYFAIL : int32_t {
    XSG_WHYERR_NONE = 0,
    XSG_WHYERR_NOCARD = 1,
    XSG_WHYERR_NOROOM = 2,
    XSG_WHYERR_DAMAGE = 3,
    XSG_WHYERR_CARDWRITE = 4,
    XSG_WHYERR_OTHER = 5,
};

struct st_XSAVEGAME_DATA;
// One client's view of its block while it writes: the bytes it has written so far.
struct st_XSAVEGAME_WRITECONTEXT {
    int32_t usedSize;
};
// One client's view of its block while it reads: its sizes and a cursor inside it.
struct st_XSAVEGAME_READCONTEXT {
    int32_t usedSize;
    int32_t reservedSize;
    const char* dataStart;
    const char* cursor;
    int32_t bytesRead;
    int32_t bytesLeft;
};

// A save client tells the engine its first and reserved sizes, then writes its block. A
// result of 0 fails the save.
typedef int (*xSGSaveInfoCB)(void* data, st_XSAVEGAME_DATA* session, int* firstSize,
                             int* reservedSize);
typedef int (*xSGSaveWriteCB)(void* data, st_XSAVEGAME_DATA* session,
                              st_XSAVEGAME_WRITECONTEXT* ctx);
// A load client receives a stored block with its id and used size; 0 fails the load.
typedef int (*xSGLoadCB)(void* data, st_XSAVEGAME_DATA* session, st_XSAVEGAME_READCONTEXT* ctx,
                         uint32_t id, int usedSize);

// Clients a session holds: the registration that would be the 128th fails the session, and
// none past the table is kept.
constexpr int32_t XSG_MAX_CLIENTS = 128;
constexpr int32_t XSG_LEADER_BYTES = 88;

// Begins the one session; null while another is open.
st_XSAVEGAME_DATA* xSGInit(en_SAVEGAME_MODE mode);
void xSGAddSaveClient(st_XSAVEGAME_DATA* session, uint32_t id, void* data, xSGSaveInfoCB info,
                      xSGSaveWriteCB write);
// Id 0 installs the catch-all client, which receives every block without a client of its own
// as the scan meets it.
void xSGAddLoadClient(st_XSAVEGAME_DATA* session, uint32_t id, void* data, xSGLoadCB load);
// Saving: stores the leader data (label cut to 63 characters, thumbnail's low byte), sizes
// the clients and takes the save buffer. Loading: takes a load buffer of the chosen game
// slot's payload size. 1 success, 0 failure.
int xSGSetup(st_XSAVEGAME_DATA* session, int gameSlot, const char* label, int progress,
             int64_t value, int thumbIndex);
// Game slot 0, "nothing", -1, 0, 0: the form a load uses.
int xSGSetup(st_XSAVEGAME_DATA* session);
// Saving: builds the container and writes the card file of the game slot. Loading: reads
// the file's payload (a failed read fails the session). 1 when the card was asked, 0 when a
// step before failed; the card's own outcome is xSGAsyncStatus's.
int xSGProcess(st_XSAVEGAME_DATA* session);
// 1 not finished or not started, 2 succeeded, 3 failed. On a card error the reason (when
// given) is set: 1 no card, 2 no room, 3 damaged, 4 write failed, 5 other; the message
// buffer (when given) is emptied, then holds the card layer's text of a failure (128 bytes).
int xSGAsyncStatus(st_XSAVEGAME_DATA* session, int wait, en_XSG_WHYFAIL* why, char* message);
// Saving: 1 when processed without failure. Loading: checks the container and runs the load
// callbacks: 1 success, 0 failure, -1 corrupt (magic, version, a size outside the bytes
// read, or the CRC); a corrupt container reaches no callback.
int xSGWrapup(st_XSAVEGAME_DATA* session);
// Loading without a card (tools, fuzzing): the payload is copied into the load buffer and
// the session counts as set up and processed, as if the card had been read. 1 success.
int xSGLoadFromMemory(st_XSAVEGAME_DATA* session, const char* payload, int size);
// Ends the session and releases its buffers; the session's initialised bit (1 or 0).
int xSGDone(st_XSAVEGAME_DATA* session);

// Appends elementSize x count bytes; count, or 0 when refused (failed session, nothing to
// write, or the save buffer would overflow, which fails the session).
int xSGWriteData(st_XSAVEGAME_DATA* session, st_XSAVEGAME_WRITECONTEXT* ctx, const char* buffer,
                 int elementSize, int count);
// Typed forms, written most significant byte first.
int xSGWriteData(st_XSAVEGAME_DATA* session, st_XSAVEGAME_WRITECONTEXT* ctx, const int* values,
                 int count);
int xSGWriteData(st_XSAVEGAME_DATA* session, st_XSAVEGAME_WRITECONTEXT* ctx,
                 const float* values, int count);
// Takes elementSize x count bytes; count, 0 when refused (a read larger than what is left of
// the block reads nothing).
int xSGReadData(st_XSAVEGAME_DATA* session, st_XSAVEGAME_READCONTEXT* ctx, char* buffer,
                int elementSize, int count);
int xSGReadData(st_XSAVEGAME_DATA* session, st_XSAVEGAME_READCONTEXT* ctx, int* values,
                int count);
int xSGReadData(st_XSAVEGAME_DATA* session, st_XSAVEGAME_READCONTEXT* ctx, float* values,
                int count);
// Room a text needs: its length + 1, rounded up to even.
int xSGWriteStrLen(const char* text);

// ---- Targets and game slots ------------------------------------------------------------
// A target is a card present, counted over the two slots in slot order. Game slots 0..2 are
// the game's three files on a card.

// Cards that answer (0..2); *max = 2.
int xSGTgtCount(st_XSAVEGAME_DATA* session, int* max);
// The physical slot (0 A, 1 B) of a target, -1 when there is none.
int xSGTgtPhysSlotIdx(st_XSAVEGAME_DATA* session, int target);
// Makes the target's card active and caches the leaders of its game slots. 1 success.
int xSGTgtSelect(st_XSAVEGAME_DATA* session, int target);
// 1 when the target's card can be made active and holds one of the game files.
int xSGTgtHasGameDir(st_XSAVEGAME_DATA* session, int target);
// -1 the card check failed (no card, damaged); 0 not formatted (*otherMarket = 1 for a card
// of another market); 1 formatted.
int xSGTgtIsFormat(st_XSAVEGAME_DATA* session, int target, int* otherMarket);
// 1 formatted, 0 not, -1 card gone.
int xSGTgtFormatTgt(st_XSAVEGAME_DATA* session, int target, int* started);
// Whether `size` payload bytes fit on the active card, for game slot `gameSlot`'s file or
// (-1) for the game in general; fills blocks needed, blocks free and files needed.
int xSGTgtHaveRoom(st_XSAVEGAME_DATA* session, int target, int size, int gameSlot, int* needed,
                   int* freeBlocks, int* filesNeeded);
// The boot-time form.
int xSGTgtHaveRoomStartup(st_XSAVEGAME_DATA* session, int target, int size, int gameSlot,
                          int* needed, int* freeBlocks, int* filesNeeded);
void xSGGameSet(st_XSAVEGAME_DATA* session, int gameSlot);
// 1 when no game file is on the active card, or the slot's file is missing or empty.
int xSGGameIsEmpty(st_XSAVEGAME_DATA* session, int gameSlot);
// 0 without game files; else the slot file's payload size, -1 when it is missing.
int xSGGameSize(st_XSAVEGAME_DATA* session, int gameSlot);
// "" without game files; else the file's date text (a buffer of this module).
const char* xSGGameModDate(st_XSAVEGAME_DATA* session, int gameSlot);
// Null without game files; else the cached leader's label ("" when it could not be read).
const char* xSGGameLabel(st_XSAVEGAME_DATA* session, int gameSlot);
// -1 without game files; else the cached progress and thumbnail byte.
int xSGGameProgress(st_XSAVEGAME_DATA* session, int gameSlot);
int xSGGameThumbIndex(st_XSAVEGAME_DATA* session, int gameSlot);
// 1 when a card answers in the physical slot.
int xSGCheckMemoryCard(st_XSAVEGAME_DATA* session, int physicalSlot);
// The number of game files on the active card that fail the file check; the names of at
// most `maxNames` of them are written, in game-slot order.
int xSGCheckForCorruptFiles(st_XSAVEGAME_DATA* session, char (*names)[64], int maxNames);
// The session's memory-card state (null for a null session).
st_ISGSESSION* xSGCardSession(st_XSAVEGAME_DATA* session);

// ---- The autosave cache ------------------------------------------------------------------
// The target and game slot of the last successful save or load, with its card under watch.
struct XSGAutoData {
    uint32_t flags = 0; // bit 0 valid
    int32_t target = -1;
    int32_t gameSlot = -1;
    int32_t physSlot = -1;
    st_ISGSESSION* watch = nullptr;

    // Remembers a location and starts watching its card; 1, or 0 with the cache reset.
    int SetCache(int target, int gameSlot, int physicalSlot);
    // Forgets the location and stops watching.
    void Discard();
    // 1 while the remembered card is still there; once gone, 0 until the next SetCache.
    int IsValid();
};
XSGAutoData* xSGAutoSave_GetCache();
