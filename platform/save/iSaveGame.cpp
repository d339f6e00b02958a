/*
 * Saves and loads game files on memory cards in two slots through the card library, one session at
 * a time held in sSession. A caller begins a session or connects for autosave, then picks a target
 * with iSGTgtSetActive or iSGTgtState, which map a target index to the nth ready slot and mount
 * it. The caller then checks room and saves or loads. Each operation opens a file, moves a whole
 * sector-aligned image and closes the file again. Every saved file starts with a header area
 * holding a signature, a title, a comment and pictures from two texture files loaded at startup,
 * with the payload after it. Results go into the session's errcode and status.
 */
#include "platform/save/iSaveGame.h"

#include "host/gfx/hostRwEngine.h"
#include "host/os/hostOS.h"
#include "platform/file/iFile.h"
#include "platform/mem/iMemMgr.h"
#include "platform/system/iSystem.h"
#include "platform/trc/iTRC.h"

#include <cstdio>
#include <cstring>

const char ISG_TITLE[] = "The Tamblor Movie";
const char ISG_SIGNATURE[] = "QV27 save file, written whole every time";
const char ISG_MAKER_CODE[] = "QV";
const char ISG_DEFAULT_BASE[] = "TamblorMovie";
// The header copies all 41 bytes of the signature, terminator included.
static_assert(sizeof(ISG_SIGNATURE) == 41, "the signature is 40 characters");

namespace {

// Indexed by error code 0 to 20; iSGOpError maps any other code to the last entry.
const char* const kErrorText[] = {
    "No current error",
    "No operation in async queue",
    "Too many async ops queued simultaneously",
    "Init Failed",
    "Unable to access Save Game Directory",
    "Access Error - no card ?!? (eg yanked out)",
    "Access Error - no room on card (file handles free bytes, etc)",
    "Access Error - card is damaged or something bad",
    "Access Error - file being loaded appears to be corrupt (I-Level)",
    "Access Error - general problem",
    "Save Error - Not enough free space to save file",
    "Save Error - during initalization (async queue)",
    "Save Error - during write",
    "Save Error - opening file",
    "Load Error - during initalization (async queue)",
    "Load Error - during read",
    "Load Error - opening file",
    "Target problem (general error)",
    "Target Error - media removed or changed",
    "Target Error - Not ready for I/O (unformatted?)",
    "Operation encountered unknown error",
};

// A zero-terminated list; only sectors of 8192 bytes are accepted.
const int kLegalSectorSizes[] = {8192, 0};

// The one session every caller shares; slot -1 means no active card.
st_ISGSESSION sSession;
// Counts nested iSGStartup calls; only the first one initialises the card library.
int sStartups = 0;
// Set by the first mount attempt; fdel refuses to run before it.
bool sMountTried = false;
iSGHooks sHooks = {};

// One 32-byte-aligned work area per slot, passed to CARDMount.
alignas(32) uint8_t sWorkArea[2][CARD_WORKAREA_SIZE];

// Results stored by the card's callbacks; the flags clear when they have run.
volatile int sCheckBusy = 0, sCreateBusy = 0, sDeleteBusy = 0;
volatile int32_t sCheckResult = 0, sCreateResult = 0, sDeleteResult = 0;

// The icon and banner texture files, whole, and where each one's first image's texels lie.
uint32_t* sIconFile = nullptr;
uint32_t sIconSize = 0;
uint32_t* sBannerFile = nullptr;
uint32_t sBannerSize = 0;

// A ring of 8 name buffers, so a name from iSGMakeName stays intact for the next seven calls.
char sNameRing[8][32];
int sNameNext = 0;
// Four code characters plus a terminator; iSG_GameCode rewrites it for each video mode.
char sLastCode[5] = "QJTE";
// The text iSGFileModDate returns; each call overwrites it.
char sModDate[64];

void clearSession() {
    std::memset(&sSession, 0, sizeof sSession);
    sSession.slot = -1;
}

// Registered at static initialisation through hostAddPowerOnHook; resets session, counters and
// picture pointers to their start values.
void powerOn() {
    clearSession();
    sStartups = 0;
    sMountTried = false;
    sIconFile = sBannerFile = nullptr;
    sIconSize = sBannerSize = 0;
    std::memcpy(sLastCode, "QJTE", 5);
}
const bool sPowerOnHooked = hostAddPowerOnHook(powerOn);

void setError(st_ISGSESSION* s, int32_t code, int32_t status) {
    s->errcode = code;
    s->status = status;
}

// Waits for a callback's flag, with the disc check between polls.
void waitFlag(volatile int* flag) {
    while (*flag != 0) {
        iTRCDisk::TRCCheck();
        hostCardPoll();
    }
}

void cbCheck(int32_t, int32_t result) {
    sCheckResult = result;
    sCheckBusy = 0;
}
void cbCreate(int32_t, int32_t result) {
    sCreateResult = result;
    sCreateBusy = 0;
}
void cbDelete(int32_t, int32_t result) {
    sDeleteResult = result;
    sDeleteBusy = 0;
}
void cbDone(int32_t, int32_t) {}

// The mount's detach callback: the active card was pulled.
void cbUnmount(int32_t chan, int32_t) {
    // Only the active slot matters. The slot is cleared before chgfunc runs, so the callback sees
    // no active card, and clearing mcdata also clears its mounted flag.
    if (chan != sSession.slot)
        return;
    sSession.slot = -1;
    if (sSession.chgfunc != nullptr)
        sSession.chgfunc(sSession.cltdata, ISG_CHG_TARGET_REMOVED);
    if (chan >= 0 && chan < 2)
        std::memset(&sSession.mcdata[chan], 0, sizeof sSession.mcdata[chan]);
}

int32_t probe(int32_t slot) {
    int32_t r;
    do
        r = CARDProbeEx(slot, nullptr, nullptr);
    while (r == CARD_RESULT_BUSY);
    return r;
}

template <typename F> int32_t retry(F f) {
    int32_t r;
    do
        r = f();
    while (r == CARD_RESULT_BUSY);
    return r;
}

// Targets count ready slots in order. With slot 0 empty and slot 1 ready, target 0 gives slot 1
// and target 1 gives -1; n++ compares before incrementing.
int32_t mcidx2slot(int32_t target) {
    int n = 0;
    for (int32_t slot = 0; slot < 2; slot++)
        if (probe(slot) == CARD_RESULT_READY && n++ == target)
            return slot;
    return -1;
}

void clearOpen(st_ISG_MEMCARD_DATA* mc) {
    std::memset(&mc->finfo, 0, sizeof mc->finfo);
    std::memset(&mc->fstat, 0, sizeof mc->fstat);
}

// Closes the open file; false when the card refused the close (a file being written has not
// reached the card then).
bool closeOpen(st_ISG_MEMCARD_DATA* mc) {
    // The close is retried while busy, and the open-file records are cleared whatever the result.
    const int32_t r = retry([&] { return CARDClose(&mc->finfo); });
    clearOpen(mc);
    return r == CARD_RESULT_READY;
}

// Mounts a target's slot (when not mounted yet) and makes it active: the slot, or -1.
int32_t mountTarget(st_ISGSESSION* s, int32_t target) {
    const int32_t slot = mcidx2slot(target);
    if (slot < 0)
        return -1;
    st_ISG_MEMCARD_DATA* mc = &s->mcdata[slot];
    // An already mounted slot returns at once, without the check below.
    if (mc->mounted)
        return slot;
    sMountTried = true;
    const int32_t r = retry([&] { return CARDMount(slot, sWorkArea[slot], cbUnmount); });
    // Broken and wrongly encoded cards still count as mounted, so iSGTgtState can report them.
    if (r != CARD_RESULT_READY && r != CARD_RESULT_BROKEN && r != CARD_RESULT_ENCODING)
        return -1;
    mc->mounted = 1;
    mc->chan = slot;
    // Only undamaged cards are checked. The async check is repeated while it reports busy, and any
    // result other than ready, encoding or broken marks the card damaged.
    if (!mc->damaged) {
        int32_t c;
        do {
            sCheckBusy = 1;
            int32_t xfer = 0;
            c = CARDCheckExAsync(slot, &xfer, cbCheck);
            if (c == CARD_RESULT_READY) {
                waitFlag(&sCheckBusy);
                c = sCheckResult;
            }
            // The flag is cleared even when the async call never started, so the next pass begins
            // clean.
            sCheckBusy = 0;
        } while (c == CARD_RESULT_BUSY);
        if (c != CARD_RESULT_READY && c != CARD_RESULT_ENCODING && c != CARD_RESULT_BROKEN)
            mc->damaged = 1;
    }
    uint32_t size = 0;
    // If the query fails, the sector size stays 0, and later room checks and saves then refuse the
    // card.
    CARDGetSectorSize(slot, &size);
    mc->sectorSize = int32_t(size);
    s->slot = slot;
    return slot;
}

// 0 unusable, 1 a card that checks clean, 2 broken, 3 another encoding.
int32_t isGCcard(st_ISG_MEMCARD_DATA* mc, bool* wrongEncoding, bool* ioError) {
    if (!mc->mounted || mc->damaged)
        return 0;
    if (probe(mc->chan) != CARD_RESULT_READY)
        return 0;
    const int32_t r = retry([&] { return CARDCheckEx(mc->chan, nullptr); });
    if (r == CARD_RESULT_READY) {
        uint16_t enc = 0;
        CARDGetEncoding(mc->chan, &enc);
        // A card that checks clean but has a nonzero encoding still counts as usable and is only
        // flagged.
        if (enc != 0 && wrongEncoding)
            *wrongEncoding = true;
        return 1;
    }
    if (r == CARD_RESULT_BROKEN)
        return 2;
    if (r == CARD_RESULT_ENCODING) {
        if (wrongEncoding)
            *wrongEncoding = true;
        return 3;
    }
    if (r == CARD_RESULT_IOERROR && ioError)
        *ioError = true;
    return 0;
}

bool legalSectorSize(int32_t size) {
    for (int i = 0; kLegalSectorSizes[i] != 0; i++)
        if (kLegalSectorSizes[i] == size)
            return true;
    return false;
}

void stamp() {
    hostCardSetGameCode(iSG_GameCode(), ISG_MAKER_CODE);
}

bool fdel(st_ISG_MEMCARD_DATA* mc, const char* name) {
    // Refuses a channel outside 0 and 1, and any delete before a mount has been tried.
    if (mc->chan < 0 || mc->chan > 1 || !sMountTried)
        return false;
    int32_t r;
    do {
        sDeleteBusy = 1;
        r = CARDDeleteAsync(mc->chan, name, cbDelete);
        if (r == CARD_RESULT_READY) {
            waitFlag(&sDeleteBusy);
            r = sDeleteResult;
        }
        sDeleteBusy = 0;
    } while (r == CARD_RESULT_BUSY);
    // A missing file counts as deleted, so writing a new file succeeds without an old one.
    if (r == CARD_RESULT_READY || r == CARD_RESULT_NOFILE)
        return true;
    if (r == CARD_RESULT_IOERROR)
        mc->damaged = 1;
    return false;
}

bool fopenFile(st_ISG_MEMCARD_DATA* mc, const char* name, int32_t size, en_ISG_IOMODE mode,
               int32_t* error) {
    *error = 0;
    stamp();
    int32_t r;
    if (mode == ISG_IOMODE_READ) {
        r = retry([&] { return CARDOpen(mc->chan, name, &mc->finfo); });
    } else {
        // Starts as a failure, so a failed delete or a damaged card skips creation and fails the
        // open.
        r = CARD_RESULT_IOERROR;
        if (fdel(mc, name) && !mc->damaged) {
            do {
                sCreateBusy = 1;
                r = CARDCreateAsync(mc->chan, name, uint32_t(size), &mc->finfo, cbCreate);
                if (r == CARD_RESULT_READY) {
                    waitFlag(&sCreateBusy);
                    r = sCreateResult;
                }
                sCreateBusy = 0;
            } while (r == CARD_RESULT_BUSY);
            // Maps the create result to a session error. NOPERM and EXIST fail the open with error
            // 0, and the caller then picks the error.
            switch (r) {
            case CARD_RESULT_READY:
                mc->writeOffset = 0;
                break;
            case CARD_RESULT_INSSPACE:
            case CARD_RESULT_NOENT:
                *error = ISG_OPERR_NOROOM;
                break;
            case CARD_RESULT_BROKEN:
            case CARD_RESULT_IOERROR:
                mc->damaged = 1;
                *error = ISG_OPERR_DAMAGE;
                break;
            case CARD_RESULT_NOCARD:
            case CARD_RESULT_WRONGDEVICE:
                *error = ISG_OPERR_NOCARD;
                break;
            case CARD_RESULT_NOPERM:
            case CARD_RESULT_EXIST:
                break;
            default:
                *error = ISG_OPERR_OTHER;
                break;
            }
        }
    }
    if (r != CARD_RESULT_READY) {
        clearOpen(mc);
        return false;
    }
    // Fetches the opened file's status, with the disc check running between retries.
    const int32_t st = retry([&] {
        iTRCDisk::TRCCheck();
        return CARDGetStatus(mc->chan, mc->finfo.fileNo, &mc->fstat);
    });
    // Only the program's own files: its game code and maker code.
    if (st != CARD_RESULT_READY || std::memcmp(mc->fstat.gameName, iSG_GameCode(), 4) != 0 ||
        std::memcmp(mc->fstat.company, ISG_MAKER_CODE, 2) != 0) {
        closeOpen(mc);
        return false;
    }
    return true;
}

// The transfer wait: the disc check every pass; the sound fed and the bytes read on the first
// pass and every 502nd after it.
int32_t transferWait(int32_t chan) {
    int32_t r;
    for (int pass = 0;; pass++) {
        iTRCDisk::TRCCheck();
        r = CARDGetResultCode(chan);
        if (pass % 502 == 0) {
            if (sHooks.sndUpdate)
                sHooks.sndUpdate();
            CARDGetXferredBytes(chan);
        }
        if (r != CARD_RESULT_BUSY)
            return r;
    }
}

bool fwriteFile(st_ISG_MEMCARD_DATA* mc, const char* data, int32_t length) {
    iTRCDisk::TRCCheck();
    // Any earlier card operation must have finished with ready before the write starts.
    if (retry([&] { return CARDGetResultCode(mc->chan); }) != CARD_RESULT_READY)
        return false;
    if (retry([&] {
            return CARDWriteAsync(&mc->finfo, data, length, mc->writeOffset, cbDone);
        }) != CARD_RESULT_READY)
        return false;
    if (transferWait(mc->chan) != CARD_RESULT_READY)
        return false;
    // The offset advances so consecutive writes append; fopenFile resets it to 0 on create.
    mc->writeOffset += length;
    return retry([&] { return CARDGetStatus(mc->chan, mc->finfo.fileNo, &mc->fstat); }) ==
           CARD_RESULT_READY;
}

bool freadFile(st_ISG_MEMCARD_DATA* mc, char* buffer, int32_t length, int32_t offset) {
    if (retry([&] { return CARDGetResultCode(mc->chan); }) != CARD_RESULT_READY)
        return false;
    if (retry([&] {
            return CARDReadAsync(&mc->finfo, buffer, length, offset, cbDone);
        }) != CARD_RESULT_READY)
        return false;
    return transferWait(mc->chan) == CARD_RESULT_READY;
}

// Copies the records into foundInfo and foundStat, which survive closeOpen clearing finfo and
// fstat.
bool lookup(st_ISG_MEMCARD_DATA* mc, const char* name) {
    int32_t err = 0;
    if (!fopenFile(mc, name, 0, ISG_IOMODE_READ, &err))
        return false;
    mc->foundInfo = mc->finfo;
    mc->foundStat = mc->fstat;
    closeOpen(mc);
    return true;
}

bool isSpaceForFile(st_ISG_MEMCARD_DATA* mc, int32_t size, const char* name, int32_t* needed,
                    int32_t* freeBlocks, int32_t* filesNeeded) {
    if (!mc->mounted || mc->sectorSize <= 0)
        return false;
    const int64_t ss = mc->sectorSize;
    // Rounds header plus payload up to whole sectors. Example with sector 8192, header area 8192
    // and size 10000: (8192 + 10000 + 8191) / 8192 × 8192 = 24576 bytes, which is 3 blocks.
    const int64_t bytes = (iSG_HeaderArea(mc->sectorSize) + int64_t(size) + ss - 1) / ss * ss;
    int32_t freeBytes = 0, freeFiles = 0;
    if (retry([&] { return CARDFreeBlocks(mc->chan, &freeBytes, &freeFiles); }) !=
        CARD_RESULT_READY)
        return false;
    *freeBlocks = int32_t(freeBytes / ss);
    *needed = int32_t(bytes / ss);
    *filesNeeded = 1;
    // An existing file is replaced, so its length counts as free room and no new directory entry
    // is needed.
    if (name != nullptr && lookup(mc, name)) {
        *filesNeeded = 0;
        return bytes <= int64_t(mc->foundStat.length) + freeBytes;
    }
    // A new file also needs a free directory entry.
    return bytes <= freeBytes && freeFiles > 0;
}

int countGameFiles(st_ISG_MEMCARD_DATA* mc) {
    int n = 0;
    for (int32_t g = 0; g < 3; g++) {
        iTRCDisk::TRCCheck();
        if (lookup(mc, iSGMakeName(ISG_NGTYP_GAMEFILE, nullptr, g)))
            n++;
    }
    return n;
}

// The room checks of the save screens (startup false) and of the boot check (startup true).
int32_t haveRoom(st_ISGSESSION* s, int32_t size, const char* file, int32_t* needed,
                 int32_t* freeBlocks, int32_t* filesNeeded, bool startup) {
    if (s == nullptr || s->slot < 0 || !s->mcdata[s->slot].mounted)
        return 0;
    st_ISG_MEMCARD_DATA* mc = &s->mcdata[s->slot];
    int32_t dn = 0, df = 0, dfn = 0;
    // Null outputs are redirected to locals so the checks below can always write through the
    // pointers.
    int32_t* pn = needed ? needed : &dn;
    int32_t* pf = freeBlocks ? freeBlocks : &df;
    int32_t* pfn = filesNeeded ? filesNeeded : &dfn;
    int games = 0;
    const char* name = file;
    // Without a file name, the game files are counted and room is judged as for the third game
    // file's name.
    if (file == nullptr) {
        games = countGameFiles(mc);
        name = iSGMakeName(ISG_NGTYP_GAMEFILE, nullptr, 2);
    }
    const bool space = isSpaceForFile(mc, size, name, pn, pf, pfn);
    // Game files exist but blocks are short: the result is 1 when filesNeeded is null; otherwise
    // filesNeeded is set to 0 and the result is 0.
    if (games > 0 && *pn > *pf) {
        if (filesNeeded == nullptr)
            return 1;
        *filesNeeded = 0;
        return 0;
    }
    int used = 0;
    // Counts used directory entries by fast-opening each index and closing it again.
    for (int32_t i = 0; i < CARD_MAX_FILE; i++) {
        CARDFileInfo fi{};
        if (retry([&] { return CARDFastOpen(mc->chan, i, &fi); }) == CARD_RESULT_READY) {
            used++;
            retry([&] { return CARDClose(&fi); });
        }
    }
    if (used >= CARD_MAX_FILE) {
        if (!startup) {
            if (games > 0) {
                *pfn = 0;
                return 1;
            }
            return 0;
        }
        *pfn = games > 0 ? 0 : -1;
        return 0;
    }
    if (!startup)
        return space && *pn <= *pf ? 1 : 0;
    if (*pn > *pf)
        return 0;
    // At startup, room also requires fewer than three game files.
    return games < 3 ? (space ? 1 : 0) : 0;
}

void writeDate(char* out, size_t size, const OSCalendarTime& t) {
    // Video mode 1 writes day.month.year; every other mode writes month/day/year; both end with
    // hours, minutes and seconds.
    if (gVidMode == 1)
        std::snprintf(out, size, "%02d.%02d.%04d %02d:%02d:%02d", t.mday, t.mon + 1, t.year,
                      t.hour, t.min, t.sec);
    else
        std::snprintf(out, size, "%02d/%02d/%04d %02d:%02d:%02d", t.mon + 1, t.mday, t.year,
                      t.hour, t.min, t.sec);
}

} // namespace

// ---- Hooks, start and sessions ------------------------------------------------------------

void iSGSetHooks(const iSGHooks& hooks) {
    sHooks = hooks;
}

int iSG_HeaderArea(int sectorSize) {
    if (sectorSize <= 0)
        return ISG_HEADER_BYTES;
    // First a unit of at least 512 bytes made of whole sectors: sector 8192 gives 8192 and sector
    // 256 gives 512. The header bytes are then rounded up to that unit.
    const int a = (sectorSize + 511) / sectorSize * sectorSize;
    return (ISG_HEADER_BYTES + a - 1) / a * a;
}

const char* iSG_GameCode() {
    // Only modes 0 and 1 set a code; any other mode keeps the last one.
    if (gVidMode == 0)
        std::memcpy(sLastCode, "QJTE", 4);
    else if (gVidMode == 1) {
        const int loc = sHooks.localization ? sHooks.localization() : 0;
        // The localization values 4, 8 and 12 pick their own codes; any other value picks the
        // default one.
        std::memcpy(sLastCode, loc == 4 ? "QJTD" : loc == 8 ? "QJTF" : loc == 12 ? "QJTN" : "QJTP",
                    4);
    }
    return sLastCode;
}

int32_t iSGStartup() {
    // Only the first of nested startups initialises the card library and loads the pictures.
    if (sStartups++ == 0) {
        CARDInit();
        iSG_load_icondata();
    }
    return 1;
}

int32_t iSGShutdown() {
    // Freed by the allocator that made them (the file loader's).
    if (sIconFile != nullptr)
        RwFree(sIconFile);
    if (sBannerFile != nullptr)
        RwFree(sBannerFile);
    sIconFile = sBannerFile = nullptr;
    sIconSize = sBannerSize = 0;
    // The count never goes below zero, but the pictures are freed on every call.
    if (sStartups > 0)
        sStartups--;
    return 1;
}

st_ISGSESSION* iSGSessionBegin(void* data, void (*chgfunc)(void*, en_CHGCODE), int32_t) {
    // Resets the session without unmounting; the third argument is ignored.
    clearSession();
    sSession.chgfunc = chgfunc;
    sSession.cltdata = data;
    return &sSession;
}

void iSGSessionEnd(st_ISGSESSION* s) {
    if (s == nullptr)
        return;
    // Unmounts every mounted slot before the session is cleared.
    for (int32_t i = 0; i < 2; i++)
        if (s->mcdata[i].mounted)
            retry([&] { return CARDUnmount(i); });
    clearSession();
}

int32_t iSGTgtCount(st_ISGSESSION*, int32_t* max) {
    int32_t n = 0;
    for (int32_t slot = 0; slot < 2; slot++)
        if (probe(slot) == CARD_RESULT_READY)
            n++;
    if (max)
        *max = 2;
    return n;
}

int32_t iSGTgtPhysSlotIdx(st_ISGSESSION*, int32_t target) {
    return mcidx2slot(target);
}

int32_t iSGTgtSetActive(st_ISGSESSION* s, int32_t target) {
    if (s == nullptr)
        return 0;
    return mountTarget(s, target) >= 0 ? 1 : 0;
}

uint32_t iSGTgtState(st_ISGSESSION* s, int32_t target, const char*) {
    if (s == nullptr)
        return 0;
    mountTarget(s, target);
    // With no active slot after the mount attempt, the no-slot/damaged bit is the whole result.
    if (s->slot < 0)
        return ISG_TGT_NOSLOT_OR_DAMAGED;
    st_ISG_MEMCARD_DATA* mc = &s->mcdata[s->slot];
    // 0 means no card can be used in the active slot.
    if (!mc->mounted || probe(s->slot) != CARD_RESULT_READY)
        return 0;
    uint32_t word = ISG_TGT_PRESENT;
    if (mc->damaged)
        word |= ISG_TGT_NOSLOT_OR_DAMAGED;
    bool wrongEnc = false, ioError = false;
    const int32_t use = isGCcard(mc, &wrongEnc, &ioError);
    if (wrongEnc)
        word |= ISG_TGT_WRONG_ENCODING;
    if (ioError)
        word |= ISG_TGT_IOERROR;
    // An unusable card returns only the present, damaged and encoding bits gathered so far.
    if (use == 0)
        return word;
    if (!legalSectorSize(mc->sectorSize))
        return word | ISG_TGT_BAD_SECTOR_SIZE;
    // A second full check sets either the clean bit or the failed bit.
    if (!mc->damaged)
        word |= retry([&] { return CARDCheckEx(mc->chan, nullptr); }) == CARD_RESULT_READY
                    ? ISG_TGT_CHECK_CLEAN
                    : ISG_TGT_CHECK_FAILED;
    return word;
}

int32_t iSGTgtFormat(st_ISGSESSION* s, int32_t target, int32_t, int32_t* started) {
    int32_t dummy = 0;
    if (started == nullptr)
        started = &dummy;
    if (s == nullptr || s->slot < 0 || probe(s->slot) != CARD_RESULT_READY)
        return 0;
    st_ISG_MEMCARD_DATA* mc = &s->mcdata[s->slot];
    // The target must map to the active slot, mounted and usable.
    if (mcidx2slot(target) != s->slot || !mc->mounted || isGCcard(mc, nullptr, nullptr) == 0)
        return 0;
    // started ends as 1 when formatting was attempted, 0 when it was not or the card failed with
    // an I/O error, and -1 when the card vanished.
    if (mc->damaged) {
        *started = 0;
        return 0;
    }
    *started = 1;
    const int32_t r = retry([&] { return CARDFormat(mc->chan); });
    if (r == CARD_RESULT_READY)
        return 1;
    if (r == CARD_RESULT_NOCARD) {
        *started = -1;
        return -1;
    }
    if (r == CARD_RESULT_IOERROR) {
        mc->damaged = 1;
        *started = 0;
    }
    return 0;
}

int32_t iSGTgtHaveRoom(st_ISGSESSION* s, int32_t, int32_t size, const char*, const char* file,
                       int32_t* needed, int32_t* freeBlocks, int32_t* filesNeeded) {
    return haveRoom(s, size, file, needed, freeBlocks, filesNeeded, false);
}

int32_t iSGTgtHaveRoomStartup(st_ISGSESSION* s, int32_t, int32_t size, const char*,
                              const char* file, int32_t* needed, int32_t* freeBlocks,
                              int32_t* filesNeeded) {
    return haveRoom(s, size, file, needed, freeBlocks, filesNeeded, true);
}

int32_t iSGSetupGameDir(st_ISGSESSION*, const char*, int32_t) {
    return 1;
}

int32_t iSGSelectGameDir(st_ISGSESSION* s, const char*) {
    if (s == nullptr || s->slot < 0)
        return 0;
    st_ISG_MEMCARD_DATA* mc = &s->mcdata[s->slot];
    if (!mc->mounted || mc->damaged || isGCcard(mc, nullptr, nullptr) == 0)
        return 0;
    if (retry([&] { return CARDCheckEx(mc->chan, nullptr); }) != CARD_RESULT_READY)
        return 0;
    // Succeeds only when one of the three game files exists.
    for (int32_t g = 0; g < 3; g++)
        if (lookup(mc, iSGMakeName(ISG_NGTYP_GAMEFILE, nullptr, g)))
            return 1;
    return 0;
}

int32_t iSGFileSize(st_ISGSESSION* s, const char* name) {
    if (s == nullptr || s->slot < 0)
        return -1;
    st_ISG_MEMCARD_DATA* mc = &s->mcdata[s->slot];
    if (!lookup(mc, name))
        return -1;
    // The payload size is the file length minus the header area; a missing file gives -1.
    return int32_t(mc->foundStat.length) - iSG_HeaderArea(mc->sectorSize);
}

char* iSGFileModDate(st_ISGSESSION* s, const char* name, int32_t* sec, int32_t* min,
                     int32_t* hour, int32_t* month, int32_t* day, int32_t* year) {
    if (s == nullptr || s->slot < 0 || !lookup(&s->mcdata[s->slot], name)) {
        std::snprintf(sModDate, sizeof sModDate, "<Unknown Modification>");
        return sModDate;
    }
    // The card keeps seconds; ticks here run at a quarter of the bus clock, so seconds ×
    // (HOST_BUS_CLOCK / 4) gives the tick count.
    const OSTime ticks = OSTime(s->mcdata[s->slot].foundStat.time) * (HOST_BUS_CLOCK / 4);
    OSCalendarTime t;
    OSTicksToCalendarTime(ticks, &t);
    writeDate(sModDate, sizeof sModDate, t);
    if (sec)
        *sec = t.sec;
    if (min)
        *min = t.min;
    if (hour)
        *hour = t.hour;
    if (month)
        *month = t.mon + 1;
    if (day)
        *day = t.mday;
    if (year)
        *year = t.year;
    return sModDate;
}

char* iSGFileModDate(st_ISGSESSION* s, const char* name) {
    return iSGFileModDate(s, name, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

int32_t iSGMakeTimeStamp(char* buffer) {
    OSCalendarTime t;
    OSTicksToCalendarTime(hostCalendarTicks(), &t);
    // The buffer must hold at least 32 bytes.
    writeDate(buffer, 32, t);
    return 1;
}

char* iSGMakeName(en_NAMEGEN_TYPE type, const char* base, int32_t gameSlot) {
    char* out = sNameRing[sNameNext];
    sNameNext = (sNameNext + 1) % 8;
    if (type == ISG_NGTYP_GAMEFILE)
        std::snprintf(out, 32, "%s%02d", base ? base : ISG_DEFAULT_BASE, gameSlot + 1);
    else
        out[0] = '\0';
    return out;
}

int32_t iSGSaveFile(st_ISGSESSION* s, const char* name, char* data, int32_t size, int32_t,
                    char* comment) {
    if (s == nullptr)
        return 0;
    ResetButton::DisableReset();
    // Every way out enables resetting again.
    struct resetGuard {
        bool on = true;
        void release() {
            if (on)
                ResetButton::EnableReset();
            on = false;
        }
        ~resetGuard() { release(); }
    } guard;
    if (s->slot < 0) {
        setError(s, ISG_OPERR_NOCARD, -1);
        return 0;
    }
    st_ISG_MEMCARD_DATA* mc = &s->mcdata[s->slot];
    if (mc->damaged) {
        setError(s, ISG_OPERR_DAMAGE, -1);
        return 0;
    }
    if (size < 0 || mc->sectorSize <= 0) {
        setError(s, ISG_OPERR_OTHER, -1);
        return 0;
    }
    iTRCDisk::TRCCheck();
    const int64_t ss = mc->sectorSize;
    // The whole file length: header area plus payload, rounded up to whole sectors, as in
    // isSpaceForFile.
    const int64_t fileLen = (iSG_HeaderArea(mc->sectorSize) + int64_t(size) + ss - 1) / ss * ss;
    int32_t error = 0;
    bool ok = false;
    // Rounding fileLen + 46 down to 16 still leaves at least fileLen + 31 bytes, enough to align
    // the start up to 32.
    char* block = fileLen < 0x7FFF0000
                      ? static_cast<char*>(iMemPushTemp(unsigned((fileLen + 46) & ~int64_t(15))))
                      : nullptr;
    if (block != nullptr) {
        char* image = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(block) + 31) &
                                              ~uintptr_t(31));
        // Zeroing the whole image keeps the gaps after the header and after the payload zero.
        std::memset(image, 0, size_t(fileLen));
        // Writes the header and returns the start of the payload after the header area.
        char* payload = iSG_bfr_icondata(image, nullptr, comment, mc->sectorSize);
        if (size > 0)
            std::memcpy(payload, data, size_t(size));
        iTRCDisk::TRCCheck();
        if (fopenFile(mc, name, int32_t(fileLen), ISG_IOMODE_WRITE, &error)) {
            ok = fwriteFile(mc, image, int32_t(fileLen));
            if (!ok)
                error = ISG_OPERR_SVWRITE;
            if (ok) {
                // Points the card's status at the header's banner and icon and sets their formats
                // and speed.
                CARDStat st = mc->fstat;
                st.commentAddr = 0;
                st.iconAddr = ISG_BANNER_OFFSET;
                st.bannerFormat = CARD_STAT_BANNER_RGB5A3;
                st.iconFormat = CARD_STAT_ICON_RGB5A3; // frame 0; frame 1 none
                st.iconSpeed = CARD_STAT_SPEED_MIDDLE; // frame 0 medium; frame 1 0
                ok = retry([&] { return CARDSetStatus(mc->chan, mc->finfo.fileNo, &st); }) ==
                     CARD_RESULT_READY;
                if (ok)
                    retry([&] {
                        return CARDSetAttributes(mc->chan, mc->finfo.fileNo, CARD_ATTR_PUBLIC);
                    });
            }
            // The file is on the card only once its close has gone through.
            if (!closeOpen(mc) && ok) {
                ok = false;
                error = ISG_OPERR_SVWRITE;
            }
        }
        iMemPopTemp(block);
    }
    // A failed save deletes the partial file unless the card is damaged.
    if (!ok && !mc->damaged && s->slot >= 0)
        fdel(mc, name);
    guard.release();
    iTRCDisk::TRCCheck();
    if (ok)
        setError(s, ISG_OPERR_NONE, 1);
    else
        setError(s, mc->damaged && error == 0 ? ISG_OPERR_DAMAGE
                    : error != 0              ? error
                                              : ISG_OPERR_UNKNOWN,
                 -1);
    return ok ? 1 : 0;
}

int32_t iSGReadLeader(st_ISGSESSION* s, const char* name, char* buffer, int32_t size, int32_t) {
    if (s == nullptr)
        return 0;
    if (s->slot < 0) {
        setError(s, ISG_OPERR_NOCARD, -1);
        return 0;
    }
    st_ISG_MEMCARD_DATA* mc = &s->mcdata[s->slot];
    if (mc->damaged) {
        setError(s, ISG_OPERR_DAMAGE, -1);
        return 0;
    }
    iTRCDisk::TRCCheck();
    bool ok = false;
    if (size >= 0 && buffer != nullptr) {
        // Reads straight into a 32-byte-aligned buffer when its size is whole sectors; otherwise
        // it goes through an aligned temporary buffer rounded up to 512 bytes, so size 100 reads
        // 512.
        const bool direct = (reinterpret_cast<uintptr_t>(buffer) & 31) == 0 && mc->sectorSize > 0 &&
                            size % mc->sectorSize == 0;
        const int32_t len = direct ? size : (size + 511) / 512 * 512;
        char* block = direct ? nullptr : static_cast<char*>(iMemPushTemp(unsigned(len + 32)));
        char* into = buffer;
        if (!direct && block != nullptr) {
            std::memset(block, 0, size_t(len) + 32);
            into = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(block) + 31) &
                                           ~uintptr_t(31));
        }
        int32_t err = 0;
        if ((direct || block != nullptr) && fopenFile(mc, name, 0, ISG_IOMODE_READ, &err)) {
            const int32_t at = iSG_HeaderArea(mc->sectorSize);
            // Never past the file's end.
            const int32_t have = mc->finfo.length - at;
            // The read starts after the header area, and the rounded length must fit within the
            // rest of the file.
            ok = have >= 0 && len <= have && freadFile(mc, into, len, at);
            closeOpen(mc);
        }
        if (block != nullptr) {
            // Only the caller's size bytes are copied out of the rounded read.
            if (ok)
                std::memcpy(buffer, into, size_t(size));
            iMemPopTemp(block);
        }
    }
    if (ok)
        setError(s, ISG_OPERR_NONE, 1);
    else
        setError(s, mc->damaged ? ISG_OPERR_DAMAGE : ISG_OPERR_OTHER, -1);
    return ok ? 1 : 0;
}

int32_t iSGLoadFile(st_ISGSESSION* s, const char* name, char* buffer, int32_t) {
    // A missing file gives size -1, and iSGReadLeader then fails on the negative size.
    const int32_t size = iSGFileSize(s, name);
    return iSGReadLeader(s, name, buffer, size, 0);
}

int32_t iSGPollStatus(st_ISGSESSION* s, en_ASYNC_OPCODE*, int32_t) {
    return s ? s->status : -1;
}

int32_t iSGOpError(st_ISGSESSION* s, char* text) {
    const int32_t code = s ? s->errcode : ISG_OPERR_UNKNOWN;
    if (text != nullptr) {
        const int idx = code >= 0 && code <= 20 ? code : 20;
        // text must hold 128 bytes.
        std::snprintf(text, 128, "%s", kErrorText[idx]);
    }
    return code;
}

int32_t iSGCheckMemoryCard(st_ISGSESSION*, int32_t slot) {
    return probe(slot) == CARD_RESULT_READY ? 1 : 0;
}

int32_t iSGCheckForWrongDevice() {
    void* work = RwMalloc(CARD_WORKAREA_SIZE, 0);
    int32_t found = -1;
    // Mounts each slot with a temporary work area and returns the first slot reporting a wrong
    // device, or -1; cards that mount normally are unmounted again.
    for (int32_t slot = 0; slot < 2 && found < 0; slot++) {
        const int32_t r = CARDMount(slot, work, nullptr);
        if (r == CARD_RESULT_WRONGDEVICE)
            found = slot;
        else if (r == CARD_RESULT_READY || r == CARD_RESULT_BROKEN || r == CARD_RESULT_ENCODING)
            CARDUnmount(slot);
    }
    if (work != nullptr)
        RwFree(work);
    return found;
}

int32_t iSGIsGameCorrupt(st_ISGSESSION* s, int32_t gameSlot) {
    if (s == nullptr || s->slot < 0)
        return 0;
    st_ISG_MEMCARD_DATA* mc = &s->mcdata[s->slot];
    int32_t err = 0;
    // A file that cannot be opened, such as a missing one, counts as not corrupt.
    if (!fopenFile(mc, iSGMakeName(ISG_NGTYP_GAMEFILE, nullptr, gameSlot), 0, ISG_IOMODE_READ,
                   &err))
        return 0;
    const int32_t kosher = iSG_curKosher(&mc->fstat, &mc->finfo);
    closeOpen(mc);
    return kosher ? 0 : 1;
}

int32_t iSGCheckForCorruptFiles(st_ISGSESSION* s, char names[][64]) {
    // names must have three rows of 64 bytes; the first n rows receive the corrupt files' names.
    if (names != nullptr)
        std::memset(names, 0, sizeof(char[3][64]));
    if (s == nullptr || s->slot < 0)
        return 0;
    int n = 0;
    for (int32_t g = 0; g < 3; g++)
        if (iSGIsGameCorrupt(s, g)) {
            if (names != nullptr)
                std::snprintf(names[n], 64, "%s", iSGMakeName(ISG_NGTYP_GAMEFILE, nullptr, g));
            n++;
        }
    return n > 0 ? 1 : 0;
}

void iSGAutoSave_Startup() {}

st_ISGSESSION* iSGAutoSave_Connect(int32_t target, void* data,
                                   void (*chgfunc)(void*, en_CHGCODE)) {
    iTRCDisk::TRCCheck();
    clearSession();
    sSession.chgfunc = chgfunc;
    sSession.cltdata = data;
    // A target that maps to no card fails without touching card data.
    if (mountTarget(&sSession, target) >= 0 && sSession.mcdata[sSession.slot].mounted)
        return &sSession;
    for (int32_t i = 0; i < 2; i++)
        if (sSession.mcdata[i].mounted)
            retry([&] { return CARDUnmount(i); });
    clearSession();
    return nullptr;
}

void iSGAutoSave_Disconnect(st_ISGSESSION* s) {
    iTRCDisk::TRCCheck();
    if (s != nullptr)
        for (int32_t i = 0; i < 2; i++)
            if (s->mcdata[i].mounted)
                retry([&] { return CARDUnmount(i); });
    clearSession();
}

int32_t iSGAutoSave_Monitor(st_ISGSESSION* s, int32_t target) {
    if (s == nullptr)
        return 0;
    const uint32_t word = iSGTgtState(s, target, nullptr);
    // A target missing or unusable calls the autosave-off hook.
    if (word == 0 || (word & ISG_TGT_PRESENT) == 0) {
        if (sHooks.autoSaveOff)
            sHooks.autoSaveOff();
        return 0;
    }
    return 1;
}

// ---- The header and the pictures -----------------------------------------------------------

int32_t iSG_tpl_unpack(const uint8_t* file, uint32_t size, uint32_t* texelOffset,
                       uint32_t* texelBytes) {
    // Reads big-endian words. The bounds use 64-bit sums, so an offset near the 32-bit limit
    // cannot wrap past the check.
    auto u32 = [&](uint64_t at, uint32_t* v) {
        if (at + 4 > size)
            return false;
        *v = (uint32_t(file[at]) << 24) | (uint32_t(file[at + 1]) << 16) |
             (uint32_t(file[at + 2]) << 8) | file[at + 3];
        return true;
    };
    uint32_t magic = 0, count = 0, table = 0, header = 0, texels = 0;
    // Requires the fixed magic number and a nonzero image count. The first image's header sits at
    // the table's first word and must lie inside the file; its word at +8 is the texel offset.
    if (file == nullptr || !u32(0, &magic) || magic != 0x0020AF30u || !u32(4, &count) ||
        !u32(8, &table) || count == 0 || !u32(table, &header) || header == 0 ||
        uint64_t(header) + 36 > size || !u32(uint64_t(header) + 8, &texels) || texels >= size)
        return 0;
    *texelOffset = texels;
    *texelBytes = size - texels;
    return 1;
}

namespace {
// Copies `bytes` texels of a texture file's first image; a file without them gives a blank
// picture.
void copyPicture(char* dest, const uint32_t* file, uint32_t size, uint32_t bytes) {
    // A file that is missing, malformed or too short leaves the destination untouched, which is
    // the zeroed header.
    uint32_t at = 0, have = 0;
    if (file != nullptr &&
        iSG_tpl_unpack(reinterpret_cast<const uint8_t*>(file), size, &at, &have) && have >= bytes)
        std::memcpy(dest, reinterpret_cast<const uint8_t*>(file) + at, bytes);
}
} // namespace

int32_t iSG_load_icondata() {
    // Reloading frees the previous pictures first.
    if (sIconFile != nullptr)
        RwFree(sIconFile);
    if (sBannerFile != nullptr)
        RwFree(sBannerFile);
    sIconSize = sBannerSize = 0;
    sIconFile = iFileLoad("/VQGCIcon.tpl", nullptr, &sIconSize);
    sBannerFile = iFileLoad("/VQGCBanner.tpl", nullptr, &sBannerSize);
    if (sIconFile == nullptr)
        sIconSize = 0;
    if (sBannerFile == nullptr)
        sBannerSize = 0;
    return sIconFile && sBannerFile && sIconSize && sBannerSize ? 1 : 0;
}

char* iSG_bfr_icondata(char* dest, CARDStat*, const char* comment, int32_t sectorSize) {
    char head[ISG_HEADER_BYTES];
    std::memset(head, 0, sizeof head);
    std::memcpy(head + ISG_SIGNATURE_OFFSET, ISG_SIGNATURE, sizeof ISG_SIGNATURE);
    std::strncpy(head + ISG_TITLE_OFFSET, ISG_TITLE, 32);
    head[31] = '\0';
    if (comment != nullptr)
        std::strncpy(head + ISG_COMMENT_OFFSET, comment, 32);
    head[63] = '\0';
    copyPicture(head + ISG_BANNER_OFFSET, sBannerFile, sBannerSize, ISG_BANNER_BYTES);
    copyPicture(head + ISG_ICON_OFFSET, sIconFile, sIconSize, ISG_ICON_BYTES);
    std::memcpy(dest, head, sizeof head);
    // The returned payload start is the header area's end, not the end of the header copied just
    // above.
    return dest + iSG_HeaderArea(sectorSize);
}

int32_t iSG_curKosher(const CARDStat* stat, CARDFileInfo* openFile) {
    // A file passes the address test when either the icon or the comment address lies in 1 to
    // 0x7FFFFFFF.
    auto valid = [](uint32_t a) { return a >= 1 && a <= 0x7FFFFFFFu; };
    if (stat == nullptr || openFile == nullptr ||
        (!valid(stat->iconAddr) && !valid(stat->commentAddr)))
        return 0;
    constexpr int kRead = 9728;
    char* block = static_cast<char*>(iMemPushTemp(kRead + 32));
    // Without temporary memory the file is treated as good.
    if (block == nullptr)
        return 1;
    char* buf =
        reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(block) + 31) & ~uintptr_t(31));
    int32_t kosher = 1;
    if (retry([&] { return CARDRead(openFile, buf, kRead, 0); }) == CARD_RESULT_READY) {
        // Compares all but the last character of the signature and of the title; a failed read
        // leaves the file counted as good.
        if (std::memcmp(buf + ISG_SIGNATURE_OFFSET, ISG_SIGNATURE, sizeof ISG_SIGNATURE - 2) != 0 ||
            std::memcmp(buf + ISG_TITLE_OFFSET, ISG_TITLE, sizeof ISG_TITLE - 2) != 0)
            kosher = 0;
    }
    iMemPopTemp(block);
    return kosher;
}
