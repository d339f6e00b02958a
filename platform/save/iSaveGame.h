// The platform side of saving: the memory cards in the two slots, the game's files on them
// and their layout (title, comment, banner, icon, signature, then the payload).
//
// Every operation finishes before it returns: waits on the card call the disc check between
// polls and keep the sound fed during long transfers. Results: 1 success, 0 failure; the
// error code and status of the last operation are kept in the session (iSGOpError,
// iSGPollStatus). Nothing is shown from here.
#pragma once

#include "host/card/hostCard.h"

#include <cstdint>

// ---- The card file's layout ------------------------------------------------------------
// Title at 0 and comment at 32 (32 bytes each, the last always 0), banner at 64 (96 x 32
// RGB5A3), icon at 6,208 (32 x 32 RGB5A3), signature at 8,768; 9,280 bytes in all, padded to
// the header area (16,384 bytes on the only sector size the program accepts); then the
// payload, padded with zeros to the sector size.
constexpr int ISG_HEADER_BYTES = 9280;
constexpr int ISG_TITLE_OFFSET = 0;
constexpr int ISG_COMMENT_OFFSET = 32;
constexpr int ISG_BANNER_OFFSET = 64;
constexpr int ISG_BANNER_BYTES = 6144;
constexpr int ISG_ICON_OFFSET = 6208;
constexpr int ISG_ICON_BYTES = 2048;
constexpr int ISG_SIGNATURE_OFFSET = 8768;
constexpr int ISG_SECTOR_SIZE = 8192;
extern const char ISG_TITLE[];     // "The Tamblor Movie"
extern const char ISG_SIGNATURE[]; // the program's 40 characters
extern const char ISG_MAKER_CODE[]; // the two characters stamped with the game code
extern const char ISG_DEFAULT_BASE[]; // "TamblorMovie"

// The header area for a sector size: 9,280 rounded up to it.
int iSG_HeaderArea(int sectorSize);

// ---- Sessions ----------------------------------------------------------------------------
enum en_CHGCODE : int32_t { ISG_CHG_TARGET_REMOVED = 1 };
enum en_ISG_IOMODE : int32_t { ISG_IOMODE_READ = 1, ISG_IOMODE_WRITE = 2 };
enum en_NAMEGEN_TYPE : int32_t { ISG_NGTYP_NONE = 0, ISG_NGTYP_GAMEFILE = 1, ISG_NGTYP_OTHER = 2 };
enum en_ASYNC_OPERR : int32_t {
    ISG_OPERR_NONE = 0,
    ISG_OPERR_NOOPER = 1,
    ISG_OPERR_MULTIOPER = 2,
    ISG_OPERR_INITFAIL = 3,
    ISG_OPERR_GAMEDIR = 4,
    ISG_OPERR_NOCARD = 5,
    ISG_OPERR_NOROOM = 6,
    ISG_OPERR_DAMAGE = 7,
    ISG_OPERR_CORRUPT = 8,
    ISG_OPERR_OTHER = 9,
    ISG_OPERR_SVNOSPACE = 10,
    ISG_OPERR_SVINIT = 11,
    ISG_OPERR_SVWRITE = 12,
    ISG_OPERR_SVOPEN = 13,
    ISG_OPERR_LDINIT = 14,
    ISG_OPERR_LDREAD = 15,
    ISG_OPERR_LDOPEN = 16,
    ISG_OPERR_TGTGEN = 17,
    ISG_OPERR_TGTREMOVED = 18,
    ISG_OPERR_TGTUNREADY = 19,
    ISG_OPERR_UNKNOWN = 20,
};
enum en_ASYNC_OPCODE : int32_t { ISG_OPCODE_NONE = 0 };

// The card state word (iSGTgtState).
constexpr uint32_t ISG_TGT_PRESENT = 0x00000001;
constexpr uint32_t ISG_TGT_CHECK_CLEAN = 0x0000000E;
constexpr uint32_t ISG_TGT_CHECK_FAILED = 0x00000004;
constexpr uint32_t ISG_TGT_NOSLOT_OR_DAMAGED = 0x01000000;
constexpr uint32_t ISG_TGT_IOERROR = 0x02000000;
constexpr uint32_t ISG_TGT_WRONG_ENCODING = 0x04000000;
constexpr uint32_t ISG_TGT_BAD_SECTOR_SIZE = 0x08000000;

struct st_ISG_MEMCARD_DATA {
    int32_t mounted;
    int32_t chan;
    int32_t sectorSize;
    CARDFileInfo finfo; // the open file
    CARDStat fstat;     // its status
    int32_t writeOffset;
    CARDFileInfo foundInfo; // the last file looked up
    CARDStat foundStat;
    int32_t damaged; // an I/O or damage error was seen: no more reads, writes, formats, checks
};

struct st_ISGSESSION {
    st_ISG_MEMCARD_DATA mcdata[2];
    int32_t slot; // active slot, -1 none
    int32_t errcode;
    int32_t status; // -1 failed, 0 nothing finished, 1 succeeded
    void (*chgfunc)(void* data, en_CHGCODE code);
    void* cltdata;
};

// What the layer needs of the engine above it: the sound manager's update (fed during long
// transfers), the localisation index (for the game code) and the autosave flag's clearing.
struct iSGHooks {
    void (*sndUpdate)();
    int (*localization)();
    void (*autoSaveOff)();
};
void iSGSetHooks(const iSGHooks& hooks);

int32_t iSGStartup();
int32_t iSGShutdown();
st_ISGSESSION* iSGSessionBegin(void* data, void (*chgfunc)(void*, en_CHGCODE), int32_t);
void iSGSessionEnd(st_ISGSESSION* session);
int32_t iSGTgtCount(st_ISGSESSION* session, int32_t* max);
int32_t iSGTgtPhysSlotIdx(st_ISGSESSION* session, int32_t target);
int32_t iSGTgtSetActive(st_ISGSESSION* session, int32_t target);
uint32_t iSGTgtState(st_ISGSESSION* session, int32_t target, const char* ignored);
int32_t iSGTgtFormat(st_ISGSESSION* session, int32_t target, int32_t ignored, int32_t* started);
int32_t iSGTgtHaveRoom(st_ISGSESSION* session, int32_t target, int32_t size, const char* dir,
                       const char* file, int32_t* needed, int32_t* freeBlocks,
                       int32_t* filesNeeded);
int32_t iSGTgtHaveRoomStartup(st_ISGSESSION* session, int32_t target, int32_t size,
                              const char* dir, const char* file, int32_t* needed,
                              int32_t* freeBlocks, int32_t* filesNeeded);
int32_t iSGSetupGameDir(st_ISGSESSION* session, const char* dir, int32_t);
int32_t iSGSelectGameDir(st_ISGSESSION* session, const char* ignored);
int32_t iSGFileSize(st_ISGSESSION* session, const char* name);
char* iSGFileModDate(st_ISGSESSION* session, const char* name, int32_t* sec, int32_t* min,
                     int32_t* hour, int32_t* month, int32_t* day, int32_t* year);
char* iSGFileModDate(st_ISGSESSION* session, const char* name);
int32_t iSGMakeTimeStamp(char* buffer);
// Type 1: base (default "TamblorMovie") and gameSlot + 1 as two digits; others "". A name
// stays valid for the next 7 calls.
char* iSGMakeName(en_NAMEGEN_TYPE type, const char* base, int32_t gameSlot);
int32_t iSGSaveFile(st_ISGSESSION* session, const char* name, char* data, int32_t size, int32_t,
                    char* comment);
int32_t iSGLoadFile(st_ISGSESSION* session, const char* name, char* buffer, int32_t);
int32_t iSGReadLeader(st_ISGSESSION* session, const char* name, char* buffer, int32_t size,
                      int32_t);
int32_t iSGPollStatus(st_ISGSESSION* session, en_ASYNC_OPCODE* ignored, int32_t);
// The error code; with a buffer, its text (at most 127 characters and a terminator).
int32_t iSGOpError(st_ISGSESSION* session, char* text);
int32_t iSGCheckMemoryCard(st_ISGSESSION* session, int32_t slot);
// The first slot holding a device that is not a memory card, or -1.
int32_t iSGCheckForWrongDevice();
int32_t iSGIsGameCorrupt(st_ISGSESSION* session, int32_t gameSlot);
int32_t iSGCheckForCorruptFiles(st_ISGSESSION* session, char names[][64]);
void iSGAutoSave_Startup();
st_ISGSESSION* iSGAutoSave_Connect(int32_t target, void* data,
                                   void (*chgfunc)(void*, en_CHGCODE));
void iSGAutoSave_Disconnect(st_ISGSESSION* session);
int32_t iSGAutoSave_Monitor(st_ISGSESSION* session, int32_t target);

// ---- The file's header and pictures ------------------------------------------------------
// Writes the 9,280-byte header at `dest` (comment cut to 31 characters) and returns
// dest + the header area of the sector size, where the payload goes.
char* iSG_bfr_icondata(char* dest, CARDStat* ignored, const char* comment, int32_t sectorSize);
// The file check on an open file: 1 accepted, 0 refused.
int32_t iSG_curKosher(const CARDStat* stat, CARDFileInfo* openFile);
// Loads the icon and banner texture files; 1 when both are there with a size.
int32_t iSG_load_icondata();
// The texel data of a texture file's first image: its offset in the file and the bytes there;
// 0 when the file is no texture file (wrong magic, or records past its end).
int32_t iSG_tpl_unpack(const uint8_t* file, uint32_t size, uint32_t* texelOffset,
                       uint32_t* texelBytes);
// The game code for the video mode and localisation ("QJTE" ...).
const char* iSG_GameCode();
