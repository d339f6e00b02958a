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
