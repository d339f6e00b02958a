// The console's memory cards in their two slots, written for this PC. A card is a directory
// holding one host file per card file (a checked status record, then the file's blocks) or
// one image file; the card's description (sector size, 127 directory entries, a size in
// blocks, character encoding, formatted flag) heads the image, or sits in the directory as
// "card.info".
//
// A save is never lost: the card's files change on the disk only in whole steps. A file
// replaced by the program (delete, create, write, status, attributes, close) reaches the
// disk at its close as one step: a temporary file written and flushed, renamed over the old
// one, the directory flushed. A delete and a format are one step each too. A delete is held
// until the next operation, so that a create of the same name that follows it becomes part of
// the same step. A crash at any point leaves the old card file or the new one, whole;
// leftover temporaries are removed at the next mount.
//
// Operations answer the card library's result codes. Asynchronous ones finish at a later
// poll (CARDGetResultCode, hostCardPoll), where their callbacks run, as the card's interrupts
// did; the detach callback of a pulled card runs there too. Everything runs on the console's
// main thread.
#pragma once

#include <cstdint>

enum {
    CARD_RESULT_READY = 0,
    CARD_RESULT_BUSY = -1,
    CARD_RESULT_WRONGDEVICE = -2,
    CARD_RESULT_NOCARD = -3,
    CARD_RESULT_NOFILE = -4,
    CARD_RESULT_IOERROR = -5,
    CARD_RESULT_BROKEN = -6,
    CARD_RESULT_EXIST = -7,
    CARD_RESULT_NOENT = -8,
    CARD_RESULT_INSSPACE = -9,
    CARD_RESULT_NOPERM = -10,
    CARD_RESULT_NAMETOOLONG = -12,
    CARD_RESULT_ENCODING = -13,
};

constexpr int CARD_NUM_CHANS = 2;
constexpr int CARD_MAX_FILE = 127;
constexpr int CARD_FILENAME_MAX = 32;
constexpr uint32_t CARD_WORKAREA_SIZE = 40960;
// The console's own character encoding; a card formatted for another market has the other.
constexpr uint16_t CARD_ENCODE_ANSI = 0;
constexpr uint16_t CARD_ENCODE_SJIS = 1;
constexpr uint8_t CARD_ATTR_PUBLIC = 0x04;
// Picture formats in a file's status.
constexpr uint8_t CARD_STAT_BANNER_RGB5A3 = 2;
constexpr uint16_t CARD_STAT_ICON_RGB5A3 = 2;
constexpr uint16_t CARD_STAT_SPEED_MIDDLE = 2;

// An open card file.
struct CARDFileInfo {
    int32_t chan;
    int32_t fileNo;
    int32_t length;
};

// A card file's status: its name, length, time of the last change (seconds since 2000), the
// game and maker codes it was made under, and where its comment and pictures lie.
struct CARDStat {
    char fileName[CARD_FILENAME_MAX + 1];
    uint32_t length;
    uint32_t time;
    uint8_t gameName[4];
    uint8_t company[2];
    uint8_t bannerFormat;
    uint32_t iconAddr;
    uint16_t iconFormat; // two bits an icon frame, frame 0 in the lowest bits
    uint16_t iconSpeed;  // the same
    uint32_t commentAddr;
};

typedef void (*CARDCallback)(int32_t chan, int32_t result);

void CARDInit();
// A card answers in the slot: 0 (with its size in megabits and its sector size), -3 an empty
// slot, -2 a device that is no memory card.
int32_t CARDProbeEx(int32_t chan, int32_t* memSize, int32_t* sectorSize);
// 0 mounted; -6 (broken or unformatted) and -13 (other encoding) mount too; -3, -2 do not.
int32_t CARDMount(int32_t chan, void* workArea, CARDCallback detachCallback);
int32_t CARDUnmount(int32_t chan);
// The card's file system: 0 clean, -6 broken or unformatted, -13 other encoding.
int32_t CARDCheckExAsync(int32_t chan, int32_t* xferBytes, CARDCallback callback);
int32_t CARDCheckEx(int32_t chan, int32_t* xferBytes);
int32_t CARDCheck(int32_t chan);
int32_t CARDGetSectorSize(int32_t chan, uint32_t* size);
int32_t CARDGetEncoding(int32_t chan, uint16_t* encoding);
int32_t CARDFreeBlocks(int32_t chan, int32_t* bytesNotUsed, int32_t* filesNotUsed);
int32_t CARDFormat(int32_t chan);
// The format in the background: its system area (40,960 bytes) goes through a kilobyte at
// every poll (CARDGetXferredBytes counts it), then the card is emptied; a card pulled before
// the end answers -3 and keeps what it held.
int32_t CARDFormatAsync(int32_t chan, CARDCallback callback);
// Files are found by name among those of the running game (see hostCardSetGameCode);
// CARDFastOpen opens any used directory entry.
int32_t CARDOpen(int32_t chan, const char* fileName, CARDFileInfo* fileInfo);
int32_t CARDFastOpen(int32_t chan, int32_t fileNo, CARDFileInfo* fileInfo);
int32_t CARDClose(CARDFileInfo* fileInfo);
int32_t CARDCreateAsync(int32_t chan, const char* fileName, uint32_t size, CARDFileInfo* fileInfo,
                        CARDCallback callback);
int32_t CARDDeleteAsync(int32_t chan, const char* fileName, CARDCallback callback);
int32_t CARDReadAsync(CARDFileInfo* fileInfo, void* buf, int32_t length, int32_t offset,
                      CARDCallback callback);
int32_t CARDRead(CARDFileInfo* fileInfo, void* buf, int32_t length, int32_t offset);
int32_t CARDWriteAsync(CARDFileInfo* fileInfo, const void* buf, int32_t length, int32_t offset,
                       CARDCallback callback);
// The last operation's result: -1 while one is still running.
int32_t CARDGetResultCode(int32_t chan);
// The bytes the slot's card has moved since power-on (reads and writes when they finish, a
// format as it goes); the count wraps.
int32_t CARDGetXferredBytes(int32_t chan);
int32_t CARDGetStatus(int32_t chan, int32_t fileNo, CARDStat* stat);
// Sets the comment and picture fields and the time.
int32_t CARDSetStatus(int32_t chan, int32_t fileNo, const CARDStat* stat);
int32_t CARDSetAttributes(int32_t chan, int32_t fileNo, uint8_t attr);
int32_t CARDGetAttributes(int32_t chan, int32_t fileNo, uint8_t* attr);

// The card interrupts: finishes what is due and runs the callbacks.
void hostCardPoll();

// ---------------------------------------------------------------------------------------
// Host side.

// What a card's description says.
struct hostCardDesc {
    uint32_t sectorSize = 8192;
    uint32_t blocks = 59; // blocks for files
    uint16_t encoding = CARD_ENCODE_ANSI;
    bool formatted = true;
};

// The game and maker codes stamped on new files and matched by CARDOpen (4 and 2
// characters). Before the first call: "QJTE", "QV".
void hostCardSetGameCode(const char* gameName, const char* company);

// The card in a slot: a path (a directory card, or an image when the path names a file or
// ends in ".card"), or null for an empty slot. A card that does not exist yet is made, empty
// and formatted, when the slot is first probed. Power-on takes the slots from the options
// (-save=, -saveb=); tests set them here.
bool hostCardSetSlot(int32_t chan, const char* path);
const char* hostCardSlotPath(int32_t chan);
bool hostCardSlotIsImage(int32_t chan);
// Makes a card at `path` (an image file when `image`, else a directory) with no files,
// replacing what is there. False when it cannot be written.
bool hostCardMake(const char* path, bool image, const hostCardDesc& desc);
// Forgets what is in memory (mounts, open files, held deletes), as a power-off does: the next
// mount reads the card from the disk.
void hostCardForget();

// Pulls the card from the slot (F5, F6 in a window) or puts it back. A pull asked for from
// another thread takes effect at the next card operation.
void hostCardPull(int32_t chan);
void hostCardInsert(int32_t chan);
bool hostCardInserted(int32_t chan);
void hostCardRequestToggle(int32_t chan); // from the window's thread
// -cardpull=SLOT:BYTES: the card is pulled once BYTES bytes have been written to it.
void hostCardPullAfterBytes(int32_t chan, int64_t bytes);

// Fault injection for tests. Operation kinds:
enum hostCardOp {
    HOST_CARD_OP_PROBE,
    HOST_CARD_OP_MOUNT,
    HOST_CARD_OP_CHECK,
    HOST_CARD_OP_OPEN,
    HOST_CARD_OP_CREATE,
    HOST_CARD_OP_DELETE,
    HOST_CARD_OP_READ,
    HOST_CARD_OP_WRITE,
    HOST_CARD_OP_STATUS, // reading or setting a status or attributes
    HOST_CARD_OP_FREEBLOCKS,
    HOST_CARD_OP_FORMAT,
    HOST_CARD_OP_COUNT
};
// The next `times` operations of the kind answer `result` and do nothing; with
// CARD_RESULT_NOCARD the card is pulled there (mid-operation).
void hostCardFailNext(int32_t chan, hostCardOp op, int32_t result, int times = 1);
// The next operation of the kind is busy for `polls` polls: a synchronous call answers -1
// that many times; an asynchronous one finishes after that many polls.
void hostCardBusyNext(int32_t chan, hostCardOp op, int polls);
// The slot holds a device that is no memory card.
void hostCardSetWrongDevice(int32_t chan, bool wrong);
void hostCardClearFaults();
// Result reads and polls seen (a test's clock for busy waits).
int64_t hostCardPollCount();

// Disk steps (a temporary file's two halves written, flushed, renamed; a directory flushed;
// a file removed): counted from power-on. After hostCardStopDiskAfter(k) the store carries
// out k more steps and then none, as if the machine had stopped there (negative: no stop).
// -cardkill=STEP kills the program (SIGKILL) just before the step of that number (from 1).
int64_t hostCardDiskSteps();
void hostCardStopDiskAfter(int64_t steps);

// Bytes of card-file data the store has taken into memory since power-on: the files read at
// mounts and those made by creates.
int64_t hostCardDataBytesTaken();
