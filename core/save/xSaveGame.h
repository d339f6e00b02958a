// The save-game engine.
#pragma once

#include <cstdint>

void xSGStartup();

// A session saves (11) or loads (10).
enum en_SAVEGAME_MODE : int32_t { XSG_MODE_LOAD = 10, XSG_MODE_SAVE = 11 };

// The one save-game session, and one client's view of its block while it writes or reads.
struct st_XSAVEGAME_DATA;
struct st_XSAVEGAME_WRITECONTEXT;
struct st_XSAVEGAME_READCONTEXT;

// A save client tells the engine its first and reserved sizes, then writes its block.
typedef int (*xSGSaveInfoCB)(void* data, st_XSAVEGAME_DATA* session, int* firstSize,
                             int* reservedSize);
typedef int (*xSGSaveWriteCB)(void* data, st_XSAVEGAME_DATA* session,
                              st_XSAVEGAME_WRITECONTEXT* ctx);
// A load client receives a stored block with its id and used size.
typedef int (*xSGLoadCB)(void* data, st_XSAVEGAME_DATA* session, st_XSAVEGAME_READCONTEXT* ctx,
                         uint32_t id, int usedSize);

// Until the engine is in, registrations are not kept and no bytes move: writes and reads
// report 0 (nothing done).
void xSGAddSaveClient(st_XSAVEGAME_DATA* session, uint32_t id, void* data, xSGSaveInfoCB info,
                      xSGSaveWriteCB write);
// Id 0 installs the catch-all client, which receives every block without a client of its own.
void xSGAddLoadClient(st_XSAVEGAME_DATA* session, uint32_t id, void* data, xSGLoadCB load);
// Appends elementSize x count bytes; returns count, 0 on failure.
int xSGWriteData(st_XSAVEGAME_DATA* session, st_XSAVEGAME_WRITECONTEXT* ctx, const char* buffer,
                 int elementSize, int count);
// Takes elementSize x count bytes; returns count, 0 on failure (a read larger than what is
// left of the block is refused and reads nothing).
int xSGReadData(st_XSAVEGAME_DATA* session, st_XSAVEGAME_READCONTEXT* ctx, char* buffer,
                int elementSize, int count);

// The memory-card queries of the start-up check. No card layer is built yet: a session
// opens as null, no card is found, and every other query reports failure (0, or -1 for a
// format test). Tests install stand-ins with xSGSetCardFuncs.
st_XSAVEGAME_DATA* xSGInit(en_SAVEGAME_MODE mode);
// Number of cards present.
int xSGTgtCount(st_XSAVEGAME_DATA* session, int* max);
// The physical slot (0 or 1) of a target.
int xSGTgtPhysSlotIdx(st_XSAVEGAME_DATA* session, int target);
int xSGTgtSelect(st_XSAVEGAME_DATA* session, int target);
// 0 not formatted, negative when the test failed, positive formatted.
int xSGTgtIsFormat(st_XSAVEGAME_DATA* session, int target, int* result);
// The number of corrupt game files; the names of at most `maxNames` of them are written.
int xSGCheckForCorruptFiles(st_XSAVEGAME_DATA* session, char (*names)[64], int maxNames);
// Non-zero when the target has room for `bytes`; fills the three results.
int xSGTgtHaveRoomStartup(st_XSAVEGAME_DATA* session, int target, int bytes, int slot, int* a,
                          int* b, int* c);
int xSGDone(st_XSAVEGAME_DATA* session);

struct xSGCardFuncs {
    st_XSAVEGAME_DATA* (*init)(en_SAVEGAME_MODE mode);
    int (*tgtCount)(st_XSAVEGAME_DATA* session, int* max);
    int (*tgtPhysSlotIdx)(st_XSAVEGAME_DATA* session, int target);
    int (*tgtSelect)(st_XSAVEGAME_DATA* session, int target);
    int (*tgtIsFormat)(st_XSAVEGAME_DATA* session, int target, int* result);
    int (*checkForCorruptFiles)(st_XSAVEGAME_DATA* session, char (*names)[64], int maxNames);
    int (*tgtHaveRoomStartup)(st_XSAVEGAME_DATA* session, int target, int bytes, int slot, int* a,
                              int* b, int* c);
    int (*done)(st_XSAVEGAME_DATA* session);
};
// Null, or a null entry, puts the built-in query back.
void xSGSetCardFuncs(const xSGCardFuncs* funcs);
