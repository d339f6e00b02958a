/*
 * Emulates memory cards on the host disk, one per channel, each held either as a single image file
 * or as a directory with a description file and one host file per card file. Mounting loads the
 * disk into `disk` and copies it to `live`. Calls change only `live` and mark entries dirty, and
 * `CARDClose` writes a dirty file to the disk with an atomic replace. A delete is held back until
 * the next call, so that a create of the same name can replace the file in one disk step. An async
 * call records a pending operation, and `pollChan` advances it on each `hostCardPoll` or
 * `CARDGetResultCode` until its callback runs. Host functions inject failures, busy answers, pulls
 * and disk stops, and count every disk step so that a crash can be placed exactly.
 */
#include "host/card/hostCard.h"

#include "host/os/hostOS.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// ---- Records on the disk ------------------------------------------------------------------
// The description (64 bytes) and a file's status record (96 bytes), big-endian, each closed
// by the CRC-32 of the bytes before it.
constexpr uint32_t DESC_SIZE = 64;
constexpr uint32_t REC_SIZE = 96;
constexpr char kMagic[8] = {'Q', 'V', '2', '7', 'C', 'A', 'R', 'D'};
constexpr uint32_t kVersion = 1;
// The description file of a directory card; each card file sits beside it as its own host file.
constexpr char kInfoName[] = "card.info";
// Kept unsigned and cast back with int32_t(...) wherever it is returned as a result.
constexpr uint32_t CARD_RESULT_LIMIT = static_cast<uint32_t>(-11);

// The reflected CRC-32 with polynomial 0xEDB88320, all-ones start value and final xor. The
// 256-entry table is built on the first call.
uint32_t crc32(const uint8_t* p, size_t n) {
    static uint32_t table[256];
    static bool ready = false;
    if (!ready) {
        for (uint32_t i = 0; i < 256; i++) {
            uint32_t c = i;
            for (int k = 0; k < 8; k++)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
        ready = true;
    }
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; i++)
        c = table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// Big-endian writers; get32 and get16 below read the same byte order back.
void put32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}
void put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
uint32_t get32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
uint16_t get16(const uint8_t* p) {
    return uint16_t((p[0] << 8) | p[1]);
}

// One file entry of a card. A free entry has `used` false. Once loaded, `data` holds exactly
// `stat.length` bytes, and that length is a whole number of sectors.
struct entry {
    bool used = false;
    CARDStat stat{};
    uint8_t attr = 0;
    std::vector<uint8_t> data; // stat.length bytes
};

// A whole card in memory, with `files` indexed by entry number. In an image the entry number is
// also the record's position. A directory card packs its files into entries 0 upward in host-name
// order.
struct cardImage {
    hostCardDesc desc;
    uint32_t serial = 1;
    bool broken = false; // the description or a status record is damaged
    entry files[CARD_MAX_FILE];
};

// A power of two from 8 KB to 128 KB. For example 8192 passes, while 12288 fails because 12288 &
// 12287 is not zero.
bool sectorSizeLegal(uint32_t s) {
    return s >= 8192 && s <= 131072 && (s & (s - 1)) == 0;
}

// Layout: magic at 0, version at 8, image flag at 12, sector size at 16, file count at 20, blocks
// at 24, encoding at 28, formatted byte at 30, serial at 32, and at 60 the CRC of bytes 0 to 59.
// The rest stays zero.
void encodeDesc(const hostCardDesc& d, uint32_t serial, bool image, uint8_t* out) {
    std::memset(out, 0, DESC_SIZE);
    std::memcpy(out, kMagic, 8);
    put32(out + 8, kVersion);
    put32(out + 12, image ? 1 : 0);
    put32(out + 16, d.sectorSize);
    put32(out + 20, CARD_MAX_FILE);
    put32(out + 24, d.blocks);
    put16(out + 28, d.encoding);
    out[30] = d.formatted ? 1 : 0;
    put32(out + 32, serial);
    put32(out + 60, crc32(out, 60));
}

// False for a damaged description: the card is broken.
bool decodeDesc(const uint8_t* in, hostCardDesc* d, uint32_t* serial) {
    // Magic, CRC, version and file count are checked before any field is trusted. The fields are
    // then copied even when the range checks below fail, so callers must not use `*d` after a
    // false result.
    if (std::memcmp(in, kMagic, 8) != 0 || get32(in + 60) != crc32(in, 60) ||
        get32(in + 8) != kVersion || get32(in + 20) != CARD_MAX_FILE)
        return false;
    d->sectorSize = get32(in + 16);
    d->blocks = get32(in + 24);
    d->encoding = get16(in + 28);
    d->formatted = in[30] != 0;
    *serial = get32(in + 32);
    return d->blocks >= 1 && d->blocks <= 4096 && in[30] <= 1;
}

// Layout: name at 0, game code at 32, maker code at 36, banner format at 38, attributes at 39,
// length at 40, time at 44, icon address at 48, icon format at 52, icon speed at 54, comment
// address at 56, serial at 60, used byte at 64, and at 92 the CRC of bytes 0 to 91.
void encodeRecord(const entry& e, uint32_t serial, uint8_t* out) {
    std::memset(out, 0, REC_SIZE);
    std::memcpy(out, e.stat.fileName, CARD_FILENAME_MAX);
    std::memcpy(out + 32, e.stat.gameName, 4);
    std::memcpy(out + 36, e.stat.company, 2);
    out[38] = e.stat.bannerFormat;
    out[39] = e.attr;
    put32(out + 40, e.stat.length);
    put32(out + 44, e.stat.time);
    put32(out + 48, e.stat.iconAddr);
    put16(out + 52, e.stat.iconFormat);
    put16(out + 54, e.stat.iconSpeed);
    put32(out + 56, e.stat.commentAddr);
    put32(out + 60, serial);
    out[64] = 1; // used
    put32(out + 92, crc32(out, 92));
}

// In an image an all-zero record slot marks a free entry, so it is not judged by decodeRecord,
// whose CRC and used checks would reject it.
bool allZero(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; i++)
        if (p[i] != 0)
            return false;
    return true;
}

// False for a damaged record. The data is not read here.
bool decodeRecord(const uint8_t* in, const hostCardDesc& d, entry* e, uint32_t* serial) {
    if (get32(in + 92) != crc32(in, 92) || in[64] != 1)
        return false;
    *e = entry{};
    std::memcpy(e->stat.fileName, in, CARD_FILENAME_MAX);
    // The terminator lets the name be used as a C string even when the record filled every name
    // byte.
    e->stat.fileName[CARD_FILENAME_MAX] = '\0';
    std::memcpy(e->stat.gameName, in + 32, 4);
    std::memcpy(e->stat.company, in + 36, 2);
    e->stat.bannerFormat = in[38];
    e->attr = in[39];
    e->stat.length = get32(in + 40);
    e->stat.time = get32(in + 44);
    e->stat.iconAddr = get32(in + 48);
    e->stat.iconFormat = get16(in + 52);
    e->stat.iconSpeed = get16(in + 54);
    e->stat.commentAddr = get32(in + 56);
    *serial = get32(in + 60);
    // For example, with 8192-byte sectors and 59 blocks the cap is 483328. A length of 16384
    // passes, while 10000 fails because it is not a whole number of sectors.
    const uint64_t cap = uint64_t(d.blocks) * d.sectorSize;
    e->used = true;
    return e->stat.fileName[0] != '\0' && e->stat.length != 0 &&
           e->stat.length % d.sectorSize == 0 && e->stat.length <= cap;
}

// ---- Disk steps ----------------------------------------------------------------------------

int64_t sSteps = 0;
// Steps taken since power-on, and the count at which the store stops; -1 means never.
int64_t sStopAt = -1;

// One step reaches the disk, unless the store has stopped; with -cardlatency=US it takes that
// much longer (the run's clock does not see it). With -cardkill=STEP the program dies just
// before the step of that number, as in a crash.
bool step() {
    // Once reached, the store stays stopped until hostCardClearFaults or power-on resets sStopAt.
    if (sStopAt >= 0 && sSteps >= sStopAt)
        return false;
    // The check runs before the count rises. With STEP 3, steps 1 and 2 pass and the third call
    // kills the process.
    if (const long long k = hostGetOptions().cardKillStep; k > 0 && sSteps + 1 == k)
        kill(getpid(), SIGKILL);
    if (const int us = hostGetOptions().cardLatencyUs; us > 0)
        usleep(useconds_t(us));
    sSteps++;
    return true;
}

// For example "a/b" gives "a", "/x" gives "/" and "x" gives ".".
std::string parentDir(const std::string& path) {
    const size_t s = path.find_last_of('/');
    return s == std::string::npos ? "." : s == 0 ? "/" : path.substr(0, s);
}

// Flushing the directory makes a rename or unlink within it durable, and not only the file's
// contents.
bool fsyncDir(const std::string& dir) {
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = fsync(fd) == 0;
    close(fd);
    return ok;
}

// Retries after EINTR and continues after short writes. A write of zero bytes counts as a failure
// so the loop cannot spin.
bool writeAll(int fd, const uint8_t* p, size_t n) {
    while (n > 0) {
        const ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        p += w;
        n -= size_t(w);
    }
    return true;
}

// Replaces `path` with `bytes` in one step: a temporary beside it, written in two halves and
// flushed, renamed over it, the directory flushed. False on a host error; a stopped store
// answers true (nothing more reaches the disk, as after a crash).
bool writeDurably(const std::string& path, const std::vector<uint8_t>& bytes,
                  const char* tmpSuffix = ".tmp") {
    // Each step() is a point where a stop or a -cardkill can cut in: before the temporary is made,
    // between the halves, before the flush, before the rename and before the directory flush.
    // Until the rename the old file is untouched. A temporary left behind is removed by the
    // loaders.
    const std::string tmp = path + tmpSuffix;
    if (!step())
        return true;
    const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // Two halves give a crash a place to leave a half-written temporary.
    const size_t half = bytes.size() / 2;
    bool ok = writeAll(fd, bytes.data(), half);
    if (ok && step()) {
        ok = writeAll(fd, bytes.data() + half, bytes.size() - half);
        if (ok && step()) {
            ok = fsync(fd) == 0;
            // This path closes the descriptor itself and returns; the close below serves the paths
            // that left earlier.
            close(fd);
            if (ok && step()) {
                ok = rename(tmp.c_str(), path.c_str()) == 0;
                if (ok && step())
                    ok = fsyncDir(parentDir(path));
            }
            return ok;
        }
    }
    close(fd);
    return ok;
}

// Two steps: the unlink and then the directory flush. A file that is already gone (ENOENT) counts
// as removed.
bool removeDurably(const std::string& path) {
    if (!step())
        return true;
    if (unlink(path.c_str()) != 0 && errno != ENOENT)
        return false;
    return !step() || fsyncDir(parentDir(path));
}

// Reads in 64 KB pieces until end of file. A missing or unreadable file leaves `out` empty or
// short, and callers that ignore the result then read zeros through head().
bool readWhole(const std::string& path, std::vector<uint8_t>* out) {
    out->clear();
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    uint8_t buf[65536];
    for (;;) {
        const ssize_t r = read(fd, buf, sizeof buf);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0) {
            close(fd);
            return false;
        }
        if (r == 0)
            break;
        out->insert(out->end(), buf, buf + r);
        // Stops once more than 64 MB has been read, so a huge file cannot be taken whole into
        // memory.
        if (out->size() > (size_t(64) << 20)) { // no card is that large
            close(fd);
            return false;
        }
    }
    close(fd);
    return true;
}

// The first n bytes of a file (zeros where its bytes stop).
void readHead(const std::string& path, uint8_t* out, size_t n) {
    std::memset(out, 0, n);
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    size_t got = 0;
    while (got < n) {
        const ssize_t r = read(fd, out + got, n - got);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        got += size_t(r);
    }
    close(fd);
}

// The first n bytes (zeros where the bytes stop).
void head(uint8_t* out, const std::vector<uint8_t>& bytes, size_t n) {
    std::memset(out, 0, n);
    if (!bytes.empty())
        std::memcpy(out, bytes.data(), std::min(bytes.size(), n));
}

bool isDirectory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}
bool endsWith(const std::string& s, const char* tail) {
    const size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// Drops "." and ".." but keeps other dot names. The sort fixes the order in which a directory
// card's files take entry numbers. A missing directory gives an empty list.
std::vector<std::string> listDir(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.' ||
                (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0))
                names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A card file's host name in a directory card: its game and maker codes and its name, each
// byte outside letters, digits and '_' written as %XX.
std::string hostFileName(const CARDStat& s) {
    std::string out;
    auto add = [&](const uint8_t* p, size_t n) {
        for (size_t i = 0; i < n && p[i] != 0; i++) {
            const uint8_t c = p[i];
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                c == '_')
                out += char(c);
            else {
                char hex[4];
                std::snprintf(hex, sizeof hex, "%%%02X", c);
                out += hex;
            }
        }
    };
    add(s.gameName, 4);
    add(s.company, 2);
    out += '-';
    add(reinterpret_cast<const uint8_t*>(s.fileName), CARD_FILENAME_MAX);
    return out + ".file";
}

// ---- Reading and writing whole cards -------------------------------------------------------

std::vector<uint8_t> imageBytes(const cardImage& c) {
    std::vector<uint8_t> out(DESC_SIZE + size_t(REC_SIZE) * CARD_MAX_FILE, 0);
    encodeDesc(c.desc, c.serial, true, out.data());
    for (int i = 0; i < CARD_MAX_FILE; i++) {
        const entry& e = c.files[i];
        if (!e.used)
            continue;
        encodeRecord(e, c.serial, out.data() + DESC_SIZE + size_t(i) * REC_SIZE);
        out.insert(out.end(), e.data.begin(), e.data.end());
    }
    return out;
}

// Bytes of file data the store has taken into memory since power-on.
int64_t sDataTaken = 0;

// Data short of its record reads as zeros.
void takeData(entry* e, const std::vector<uint8_t>& bytes, uint64_t at) {
    e->data.assign(e->stat.length, 0);
    sDataTaken += e->stat.length;
    if (at < bytes.size()) {
        const uint64_t n = std::min<uint64_t>(e->stat.length, bytes.size() - at);
        std::memcpy(e->data.data(), bytes.data() + at, size_t(n));
    }
}

// Lengths are whole sectors, as decodeRecord and CARDCreateAsync require, so the division is
// exact.
uint64_t usedBlocks(const cardImage& c) {
    uint64_t n = 0;
    for (const entry& e : c.files)
        if (e.used)
            n += e.stat.length / c.desc.sectorSize;
    return n;
}

// Whether the records together claim more blocks than the card has. Asked before any file's
// data is taken, so that a card claiming more than it holds costs no memory.
bool overClaimed(const cardImage& c) {
    return usedBlocks(c) > c.desc.blocks;
}

// Loads in three passes: the description, then every record, then the data. Any damage marks the
// card broken and stops the load. Data follows the record area in entry order, as imageBytes lays
// it out.
void loadImage(const std::string& path, cardImage* c) {
    *c = cardImage{};
    std::vector<uint8_t> bytes;
    unlink((path + ".tmp").c_str()); // a leftover of a write that did not finish
    readWhole(path, &bytes);
    uint8_t desc[DESC_SIZE];
    head(desc, bytes, DESC_SIZE);
    if (!decodeDesc(desc, &c->desc, &c->serial) || !sectorSizeLegal(c->desc.sectorSize)) {
        c->broken = true;
        return;
    }
    uint64_t at = DESC_SIZE + uint64_t(REC_SIZE) * CARD_MAX_FILE;
    // An unformatted card reads no records and so holds no files.
    for (int i = 0; i < CARD_MAX_FILE && c->desc.formatted; i++) {
        uint8_t rec[REC_SIZE] = {};
        const uint64_t r = DESC_SIZE + uint64_t(REC_SIZE) * i;
        // A record slot cut short by the end of the file is filled with zeros; if nothing of it
        // remains, the entry is free.
        if (r < bytes.size())
            std::memcpy(rec, bytes.data() + r,
                        size_t(std::min<uint64_t>(REC_SIZE, bytes.size() - r)));
        if (allZero(rec, REC_SIZE))
            continue;
        uint32_t serial = 0;
        if (!decodeRecord(rec, c->desc, &c->files[i], &serial)) {
            c->broken = true;
            return;
        }
    }
    if (overClaimed(*c)) {
        c->broken = true;
        return;
    }
    // `at` advances by each used entry's length, so entry i's data starts after the data of every
    // lower used entry.
    for (entry& e : c->files) {
        if (!e.used)
            continue;
        takeData(&e, bytes, at);
        at += e.stat.length;
    }
}

bool readDirDesc(const std::string& dir, hostCardDesc* d, uint32_t* serial) {
    std::vector<uint8_t> bytes;
    readWhole(dir + "/" + kInfoName, &bytes);
    uint8_t desc[DESC_SIZE];
    head(desc, bytes, DESC_SIZE);
    return decodeDesc(desc, d, serial) && sectorSizeLegal(d->sectorSize);
}

// Leftover temporaries are removed first, then the description is read. Each ".file" is judged by
// its record alone. A damaged record, a host name that does not match the record, or more current
// files than entries makes the card broken. A file whose serial differs from the card's is
// deleted.
void loadDirectory(const std::string& dir, cardImage* c) {
    *c = cardImage{};
    const std::vector<std::string> names = listDir(dir);
    for (const std::string& n : names)
        if (endsWith(n, ".tmp"))
            unlink((dir + "/" + n).c_str()); // a leftover of a write that did not finish
    if (!readDirDesc(dir, &c->desc, &c->serial)) {
        c->broken = true;
        return;
    }
    if (!c->desc.formatted)
        return;
    // The status records first; the files' data only once their claims fit on the card.
    int next = 0;
    // The host name of each entry, kept so its data can be read once all claims are checked.
    std::string hostNames[CARD_MAX_FILE];
    for (const std::string& n : names) {
        if (!endsWith(n, ".file"))
            continue;
        uint8_t rec[REC_SIZE] = {};
        readHead(dir + "/" + n, rec, REC_SIZE);
        entry e;
        uint32_t serial = 0;
        if (!decodeRecord(rec, c->desc, &e, &serial) || hostFileName(e.stat) != n) {
            c->broken = true;
            return;
        }
        if (serial != c->serial) { // made before the last format
            unlink((dir + "/" + n).c_str());
            continue;
        }
        if (next >= CARD_MAX_FILE) {
            c->broken = true;
            return;
        }
        // Entries are filled in sorted host-name order, so a file's entry number can change
        // between mounts.
        hostNames[next] = n;
        c->files[next++] = std::move(e);
    }
    if (overClaimed(*c)) {
        c->broken = true;
        return;
    }
    for (int i = 0; i < next; i++) {
        std::vector<uint8_t> bytes;
        readWhole(dir + "/" + hostNames[i], &bytes);
        // In a directory file the data follows its status record, hence the offset REC_SIZE.
        takeData(&c->files[i], bytes, REC_SIZE);
    }
}

// A directory card's host file: the status record followed by the data.
std::vector<uint8_t> fileBytes(const entry& e, uint32_t serial) {
    std::vector<uint8_t> out(REC_SIZE);
    encodeRecord(e, serial, out.data());
    out.insert(out.end(), e.data.begin(), e.data.end());
    return out;
}

// ---- Slots ---------------------------------------------------------------------------------

// A format writes the card's system area (five blocks of 8 KB), a piece at every poll.
constexpr int32_t HOST_CARD_SYSTEM_AREA = 5 * 8192;
// With 40960 bytes in pieces of 1024, a format writes for 40 polls after its busy polls, and the
// next poll finishes it.
constexpr int32_t HOST_CARD_FORMAT_STEP = 1024;

// The one asynchronous operation of a slot. startOp overwrites it. `polls` counts busy polls still
// to wait, and `xferred` is added to the slot's count when it finishes.
struct pendingOp {
    bool active = false;
    CARDCallback callback = nullptr;
    int32_t result = 0;
    int polls = 0;
    int32_t xferred = 0;
    bool format = false;
    int32_t formatLeft = 0; // bytes of the system area a format has still to write
};

// Injected behaviour for one operation kind: the next `times` calls fail with `result`, and `busy`
// calls or polls answer busy first.
struct fault {
    int32_t result = 0;
    int times = 0;
    int busy = 0;
};

struct slot {
    std::string path; // empty: no card
    bool image = false;
    // A configured slot counts as holding a card until it is pulled.
    bool inserted = true;
    bool wrongDevice = false;
    bool mounted = false;
    CARDCallback detach = nullptr;
    bool detachDue = false;
    cardImage live; // the card as the program sees it
    // `disk` changes only after a write has reached the disk, or is put back when the write fails,
    // so it always matches what a remount would load.
    cardImage disk; // the card as the disk holds it
    // A delete held back until the next operation (a create of the same name takes it in).
    bool heldDelete = false;
    CARDStat heldStat{};
    // Files changed since they were opened, files made by a create (with the delete it took
    // in), and changes that failed (not to be kept).
    bool dirty[CARD_MAX_FILE] = {};
    bool failed[CARD_MAX_FILE] = {};
    int32_t result = CARD_RESULT_READY;
    pendingOp op;
    fault faults[HOST_CARD_OP_COUNT];
    // Bytes written since hostCardPullAfterBytes, and the count at which the card is pulled; -1
    // means no pull is armed.
    int64_t written = 0;
    int64_t pullAt = -1;
    // Added to only when an operation finishes, or piece by piece during a format.
    uint32_t xferred = 0; // bytes moved to and from the card, the library's running count
};

slot sSlots[CARD_NUM_CHANS];
// The only atomic state here, so a pull or insert can be asked for at any time; exchange(0) takes
// each request exactly once.
std::atomic<int> sToggle[CARD_NUM_CHANS];
int64_t sPolls = 0;
// The owner codes stamped on created files and matched by open, create and delete; powerOn resets
// them.
char sGame[4] = {'Q', 'J', 'T', 'E'};
char sCompany[2] = {'Q', 'V'};

bool chanOk(int32_t chan) {
    return chan >= 0 && chan < CARD_NUM_CHANS;
}

bool sameOwner(const CARDStat& s) {
    return std::memcmp(s.gameName, sGame, 4) == 0 && std::memcmp(s.company, sCompany, 2) == 0;
}

void pull(int32_t chan);

// A requested pull or insert, and the injected faults of an operation kind.
void takeRequests(int32_t chan) {
    if (sToggle[chan].exchange(0) != 0) {
        if (sSlots[chan].inserted)
            pull(chan);
        else
            hostCardInsert(chan);
    }
}

// Uses up one injected fault. A NOCARD fault also pulls the card, so later calls find it gone, as
// on hardware.
bool failed(slot& s, int32_t chan, hostCardOp op, int32_t* result) {
    fault& f = s.faults[op];
    if (f.times <= 0)
        return false;
    f.times--;
    *result = f.result;
    if (f.result == CARD_RESULT_NOCARD)
        pull(chan);
    return true;
}

// Uses up one busy answer and counts it as a poll, as if the program had waited.
bool busy(slot& s, hostCardOp op) {
    if (s.faults[op].busy <= 0)
        return false;
    s.faults[op].busy--;
    sPolls++;
    return true;
}

// An async call takes all outstanding busy answers as poll delays for its operation.
int takeBusy(slot& s, hostCardOp op) {
    const int n = s.faults[op].busy;
    s.faults[op].busy = 0;
    return n;
}

// The detach callback set by pull() runs here, from a poll or a later call, and never inside
// pull() itself.
void deliver(int32_t chan) {
    slot& s = sSlots[chan];
    if (s.detachDue) {
        s.detachDue = false;
        if (s.detach)
            s.detach(chan, CARD_RESULT_NOCARD);
    }
}

int32_t formatNow(slot& s);

// `active` is cleared before the callback, so a callback may start the next operation. A format
// does its disk work only now, and only if it is still ready and mounted; a pull during it yields
// NOCARD.
void finishOp(int32_t chan) {
    slot& s = sSlots[chan];
    s.op.active = false;
    if (s.op.format && s.op.result == CARD_RESULT_READY)
        s.op.result = s.mounted ? formatNow(s) : CARD_RESULT_NOCARD;
    s.xferred += uint32_t(s.op.xferred);
    s.result = s.op.result;
    if (s.op.callback)
        s.op.callback(chan, s.op.result);
}

// Each poll does one thing: uses up a busy poll, writes a 1 KB piece of a format, or finishes the
// operation.
void pollChan(int32_t chan) {
    slot& s = sSlots[chan];
    sPolls++;
    takeRequests(chan);
    if (s.op.active) {
        if (s.op.polls > 0) {
            s.op.polls--;
        } else if (s.op.formatLeft > 0) {
            const int32_t n = std::min(s.op.formatLeft, HOST_CARD_FORMAT_STEP);
            s.xferred += uint32_t(n);
            s.op.formatLeft -= n;
        } else {
            finishOp(chan);
        }
    }
    deliver(chan);
}

// READY means only that the operation started. Its own result arrives through the callback and
// CARDGetResultCode. The aggregate fills active, callback, result, polls and xferred in that
// order, and the format fields keep their defaults.
int32_t startOp(slot& s, hostCardOp kind, CARDCallback cb, int32_t result, int32_t xferred = 0) {
    s.op = pendingOp{true, cb, result, takeBusy(s, kind), xferred};
    s.result = CARD_RESULT_BUSY;
    return CARD_RESULT_READY;
}

bool usable(const slot& s) {
    return !s.live.broken && s.live.desc.formatted;
}

std::string diskPath(const slot& s, const entry& e) {
    return s.path + "/" + hostFileName(e.stat);
}

// The whole image is rewritten from `disk`, so `disk` must already hold the intended state.
bool writeImage(slot& s) {
    return writeDurably(s.path, imageBytes(s.disk));
}

// Matches at most CARD_FILENAME_MAX name bytes together with both owner codes, and returns the
// lowest matching used entry or -1.
int findByName(const cardImage& c, const char* name, const uint8_t* game, const uint8_t* company) {
    for (int i = 0; i < CARD_MAX_FILE; i++) {
        const entry& e = c.files[i];
        if (e.used && std::strncmp(e.stat.fileName, name, CARD_FILENAME_MAX) == 0 &&
            std::memcmp(e.stat.gameName, game, 4) == 0 &&
            std::memcmp(e.stat.company, company, 2) == 0)
            return i;
    }
    return -1;
}

// Takes the disk's copy of a name away (the held delete reaching the disk). A delete the disk
// refuses leaves the file recorded, as it is still there.
bool dropFromDisk(slot& s, const CARDStat& st) {
    const int i = findByName(s.disk, st.fileName, st.gameName, st.company);
    if (i < 0)
        return true;
    entry old = std::move(s.disk.files[i]);
    s.disk.files[i] = entry{};
    if (s.image ? writeImage(s) : removeDurably(diskPath(s, old)))
        return true;
    s.disk.files[i] = std::move(old);
    return false;
}

// A held delete reaches the disk before anything else happens.
void flushHeld(slot& s) {
    if (!s.heldDelete)
        return;
    s.heldDelete = false;
    if (!dropFromDisk(s, s.heldStat))
        OSReport("Memory card: a delete did not reach %s\n", s.path.c_str());
}

// Common entry of the operations on a mounted card: requests, due callbacks, the held delete.
slot* enter(int32_t chan, bool flush = true) {
    if (!chanOk(chan))
        return nullptr;
    takeRequests(chan);
    deliver(chan);
    slot& s = sSlots[chan];
    if (flush && s.mounted)
        flushHeld(s);
    return &s;
}

// A new card, empty and formatted. Programs started side by side on the same data may make
// the same card at once: each writes a card of its own under a name of its own and renames
// it into place, and a directory card already put there by another is kept.
bool makeIfMissing(slot& s) {
    if (s.path.empty())
        return false;
    if (s.image ? exists(s.path) : (isDirectory(s.path) && !listDir(s.path).empty()))
        return true;
    const std::string own = "." + std::to_string(long(getpid())) + ".new";
    if (s.image) {
        cardImage c;
        return writeDurably(s.path, imageBytes(c), own.c_str());
    }
    const std::string tmpDir = s.path + own;
    if (!hostCardMake(tmpDir.c_str(), false, hostCardDesc{}))
        return false;
    if (rename(tmpDir.c_str(), s.path.c_str()) == 0) {
        fsyncDir(parentDir(s.path));
        return true;
    }
    for (const std::string& n : listDir(tmpDir))
        unlink((tmpDir + "/" + n).c_str());
    rmdir(tmpDir.c_str());
    return isDirectory(s.path) && exists(s.path + "/" + kInfoName);
}

// A pending operation ends with NOCARD on its next poll. The detach callback is due only if the
// card was mounted.
void pull(int32_t chan) {
    slot& s = sSlots[chan];
    s.inserted = false;
    if (s.op.active) {
        s.op.result = CARD_RESULT_NOCARD;
        s.op.polls = 0;
        s.op.formatLeft = 0;
    }
    if (s.mounted) {
        s.mounted = false;
        s.detachDue = true;
    }
    // What was not on the disk yet is gone with the card.
    s.heldDelete = false;
    std::memset(s.dirty, 0, sizeof s.dirty);
    std::memset(s.failed, 0, sizeof s.failed);
    s.live = cardImage{};
    s.disk = cardImage{};
}

// Slot 0 defaults to "<dataDir>/save" and slot 1 to no card; "none" leaves either slot empty.
void slotsFromOptions() {
    const hostOptions& o = hostGetOptions();
    std::string a = o.saveDir;
    if (a.empty())
        a = std::string(o.dataDir) + "/save";
    hostCardSetSlot(0, a == "none" ? nullptr : a.c_str());
    const std::string b = o.saveBDir;
    hostCardSetSlot(1, b.empty() || b == "none" ? nullptr : b.c_str());
    if (o.cardPullBytes >= 0)
        hostCardPullAfterBytes(o.cardPullSlot, o.cardPullBytes);
}

// Resets every slot, counter and owner code and then sets the slots up again from the options. It
// is registered at static initialization.
void powerOn() {
    for (int c = 0; c < CARD_NUM_CHANS; c++) {
        sSlots[c] = slot{};
        sToggle[c] = 0;
    }
    sSteps = 0;
    sStopAt = -1;
    sPolls = 0;
    sDataTaken = 0;
    std::memcpy(sGame, "QJTE", 4);
    std::memcpy(sCompany, "QV", 2);
    slotsFromOptions();
}
const bool sPowerOnHooked = hostAddPowerOnHook(powerOn);

// Sets *out whenever the channel and file number are valid, even when the card is not mounted or
// the entry is free and null is returned.
entry* openEntry(CARDFileInfo* fi, slot** out) {
    if (fi == nullptr || !chanOk(fi->chan) || fi->fileNo < 0 || fi->fileNo >= CARD_MAX_FILE)
        return nullptr;
    slot& s = sSlots[fi->chan];
    *out = &s;
    if (!s.mounted || !s.live.files[fi->fileNo].used)
        return nullptr;
    return &s.live.files[fi->fileNo];
}

// A damaged or unformatted card is BROKEN; a card with any encoding but ANSI answers ENCODING.
int32_t checkResult(const slot& s) {
    if (s.live.broken || !s.live.desc.formatted)
        return CARD_RESULT_BROKEN;
    if (s.live.desc.encoding != CARD_ENCODE_ANSI)
        return CARD_RESULT_ENCODING;
    return CARD_RESULT_READY;
}

} // namespace

// ---- The library ---------------------------------------------------------------------------

void CARDInit() {
    for (int c = 0; c < CARD_NUM_CHANS; c++)
        if (!sSlots[c].path.empty() && sSlots[c].inserted && !makeIfMissing(sSlots[c]))
            OSReport("Memory card: cannot make a card at %s\n", sSlots[c].path.c_str());
}

// Leaves a held delete alone. When the card is not mounted it reads only the description from the
// disk.
int32_t CARDProbeEx(int32_t chan, int32_t* memSize, int32_t* sectorSize) {
    slot* s = enter(chan, false);
    if (s == nullptr)
        return CARD_RESULT_NOCARD;
    if (busy(*s, HOST_CARD_OP_PROBE))
        return CARD_RESULT_BUSY;
    int32_t r;
    if (failed(*s, chan, HOST_CARD_OP_PROBE, &r))
        return r;
    if (s->wrongDevice)
        return CARD_RESULT_WRONGDEVICE;
    if (s->path.empty() || !s->inserted || !makeIfMissing(*s))
        return CARD_RESULT_NOCARD;
    hostCardDesc d;
    uint32_t serial = 0;
    if (s->mounted)
        d = s->live.desc;
    else if (s->image) {
        std::vector<uint8_t> bytes;
        readWhole(s->path, &bytes);
        uint8_t desc[DESC_SIZE];
        head(desc, bytes, DESC_SIZE);
        if (!decodeDesc(desc, &d, &serial))
            d = hostCardDesc{};
    } else if (!readDirDesc(s->path, &d, &serial))
        d = hostCardDesc{};
    if (memSize)
        *memSize = int32_t(uint64_t(d.blocks + 5) * d.sectorSize * 8 / (1024 * 1024));
    if (sectorSize)
        *sectorSize = int32_t(d.sectorSize);
    return CARD_RESULT_READY;
}

// Loads the card only on the first mount; a repeated mount just replaces the detach callback. A
// broken or unformatted card still mounts and answers BROKEN, so that it can be formatted.
int32_t CARDMount(int32_t chan, void*, CARDCallback detachCallback) {
    slot* s = enter(chan, false);
    if (s == nullptr)
        return CARD_RESULT_NOCARD;
    if (busy(*s, HOST_CARD_OP_MOUNT))
        return CARD_RESULT_BUSY;
    int32_t r;
    if (failed(*s, chan, HOST_CARD_OP_MOUNT, &r))
        return r;
    if (s->wrongDevice)
        return CARD_RESULT_WRONGDEVICE;
    if (s->path.empty() || !s->inserted || !makeIfMissing(*s))
        return CARD_RESULT_NOCARD;
    if (!s->mounted) {
        if (s->image)
            loadImage(s->path, &s->disk);
        else
            loadDirectory(s->path, &s->disk);
        s->live = s->disk;
        s->mounted = true;
        s->heldDelete = false;
        std::memset(s->dirty, 0, sizeof s->dirty);
        std::memset(s->failed, 0, sizeof s->failed);
        s->result = CARD_RESULT_READY;
    }
    s->detach = detachCallback;
    return checkResult(*s);
}

// Flushes a held delete first; changes that no close has committed are dropped.
int32_t CARDUnmount(int32_t chan) {
    slot* s = enter(chan);
    if (s == nullptr)
        return CARD_RESULT_NOCARD;
    s->mounted = false;
    s->detach = nullptr;
    s->live = cardImage{};
    s->disk = cardImage{};
    std::memset(s->dirty, 0, sizeof s->dirty);
    return CARD_RESULT_READY;
}

// No check is made beyond checkResult, and no bytes move.
int32_t CARDCheckEx(int32_t chan, int32_t* xferBytes) {
    slot* s = enter(chan);
    if (s == nullptr || !s->mounted)
        return CARD_RESULT_NOCARD;
    if (busy(*s, HOST_CARD_OP_CHECK))
        return CARD_RESULT_BUSY;
    int32_t r;
    if (failed(*s, chan, HOST_CARD_OP_CHECK, &r))
        return r;
    if (xferBytes)
        *xferBytes = 0;
    return checkResult(*s);
}

int32_t CARDCheck(int32_t chan) {
    return CARDCheckEx(chan, nullptr);
}

// An injected NOCARD answers at once; every other fault is delivered through the operation.
int32_t CARDCheckExAsync(int32_t chan, int32_t* xferBytes, CARDCallback callback) {
    slot* s = enter(chan);
    if (s == nullptr || !s->mounted)
        return CARD_RESULT_NOCARD;
    if (xferBytes)
        *xferBytes = 0;
    int32_t r;
    if (failed(*s, chan, HOST_CARD_OP_CHECK, &r))
        return r == CARD_RESULT_NOCARD ? r : startOp(*s, HOST_CARD_OP_CHECK, callback, r);
    return startOp(*s, HOST_CARD_OP_CHECK, callback, checkResult(*s));
}

int32_t CARDGetSectorSize(int32_t chan, uint32_t* size) {
    slot* s = enter(chan, false);
    if (s == nullptr || !s->mounted)
        return CARD_RESULT_NOCARD;
    if (size)
        *size = s->live.desc.sectorSize;
    return CARD_RESULT_READY;
}

int32_t CARDGetEncoding(int32_t chan, uint16_t* encoding) {
    slot* s = enter(chan, false);
    if (s == nullptr || !s->mounted)
        return CARD_RESULT_NOCARD;
    if (encoding)
        *encoding = s->live.desc.encoding;
    return CARD_RESULT_READY;
}

// Free entries are counted in `live`, so entries freed by a held delete count as free already. The
// byte count is clamped at INT32_MAX, and blocks at zero: with 59 blocks of 8192 and 3 used, it is
// 56 × 8192 = 458752.
int32_t CARDFreeBlocks(int32_t chan, int32_t* bytesNotUsed, int32_t* filesNotUsed) {
    slot* s = enter(chan);
    if (s == nullptr || !s->mounted)
        return CARD_RESULT_NOCARD;
    if (busy(*s, HOST_CARD_OP_FREEBLOCKS))
        return CARD_RESULT_BUSY;
    int32_t r;
    if (failed(*s, chan, HOST_CARD_OP_FREEBLOCKS, &r))
        return r;
    if (!usable(*s))
        return CARD_RESULT_BROKEN;
    int files = 0;
    for (const entry& e : s->live.files)
        files += e.used ? 0 : 1;
    const uint64_t used = usedBlocks(s->live);
    const uint64_t freeBlocks = used < s->live.desc.blocks ? s->live.desc.blocks - used : 0;
    if (bytesNotUsed)
        *bytesNotUsed =
            int32_t(std::min<uint64_t>(freeBlocks * s->live.desc.sectorSize, 0x7FFFFFFF));
    if (filesNotUsed)
        *filesNotUsed = files;
    return CARD_RESULT_READY;
}

namespace {

// The format itself: the card emptied, on the disk in one step.
int32_t formatNow(slot& s) {
    // A card whose description was damaged takes the sizes of a new card.
    hostCardDesc d = s.live.broken ? hostCardDesc{} : s.live.desc;
    d.encoding = CARD_ENCODE_ANSI;
    d.formatted = true;
    // Writing the new description is the commit point; a crash after it leaves only stale files,
    // which the next load deletes.
    uint32_t serial = s.live.serial + 1;
    if (!s.image) { // newer than every file there, so that all of them are stale
        for (const std::string& n : listDir(s.path)) {
            if (!endsWith(n, ".file"))
                continue;
            std::vector<uint8_t> bytes;
            readWhole(s.path + "/" + n, &bytes);
            if (bytes.size() >= REC_SIZE)
                serial = std::max(serial, get32(bytes.data() + 60) + 1);
        }
    }
    cardImage fresh;
    fresh.desc = d;
    fresh.serial = serial;
    s.live = fresh;
    s.disk = fresh;
    s.heldDelete = false;
    std::memset(s.dirty, 0, sizeof s.dirty);
    std::memset(s.failed, 0, sizeof s.failed);
    bool ok;
    if (s.image)
        ok = writeImage(s);
    else {
        std::vector<uint8_t> info(DESC_SIZE);
        encodeDesc(d, serial, false, info.data());
        ok = writeDurably(s.path + "/" + kInfoName, info);
        // The files are stale now; removing them only tidies up.
        for (const std::string& n : listDir(s.path))
            if (ok && endsWith(n, ".file") && step())
                unlink((s.path + "/" + n).c_str());
    }
    return ok ? CARD_RESULT_READY : CARD_RESULT_IOERROR;
}

} // namespace

// The format is done at once and its result returned.
int32_t CARDFormat(int32_t chan) {
    slot* s = enter(chan);
    if (s == nullptr || !s->mounted)
        return CARD_RESULT_NOCARD;
    if (busy(*s, HOST_CARD_OP_FORMAT))
        return CARD_RESULT_BUSY;
    int32_t r;
    if (failed(*s, chan, HOST_CARD_OP_FORMAT, &r))
        return r;
    return formatNow(*s);
}

// The format itself runs in finishOp, after the busy polls and the 40 pieces of the system area.
int32_t CARDFormatAsync(int32_t chan, CARDCallback callback) {
    slot* s = enter(chan);
    if (s == nullptr || !s->mounted)
        return CARD_RESULT_NOCARD;
    int32_t r;
    if (failed(*s, chan, HOST_CARD_OP_FORMAT, &r))
        return r == CARD_RESULT_NOCARD ? r : startOp(*s, HOST_CARD_OP_FORMAT, callback, r);
    startOp(*s, HOST_CARD_OP_FORMAT, callback, CARD_RESULT_READY);
    s->op.format = true;
    s->op.formatLeft = HOST_CARD_SYSTEM_AREA;
    return CARD_RESULT_READY;
}

// Finds only files with the current owner codes, so another owner's file answers NOFILE. The file
// info gets the channel, the entry number and the length.
int32_t CARDOpen(int32_t chan, const char* fileName, CARDFileInfo* fileInfo) {
    slot* s = enter(chan);
    if (s == nullptr || !s->mounted)
        return CARD_RESULT_NOCARD;
    if (busy(*s, HOST_CARD_OP_OPEN))
        return CARD_RESULT_BUSY;
    int32_t r;
    if (failed(*s, chan, HOST_CARD_OP_OPEN, &r))
        return r;
    if (!usable(*s))
        return CARD_RESULT_BROKEN;
    if (fileName == nullptr || std::strlen(fileName) > CARD_FILENAME_MAX)
        return CARD_RESULT_NAMETOOLONG;
    const int i = findByName(s->live, fileName, reinterpret_cast<const uint8_t*>(sGame),
                             reinterpret_cast<const uint8_t*>(sCompany));
    if (i < 0)
        return CARD_RESULT_NOFILE;
    *fileInfo = CARDFileInfo{chan, i, int32_t(s->live.files[i].stat.length)};
    return CARD_RESULT_READY;
}

// Opens by entry number whatever the file's owner, and takes no injected failure.
int32_t CARDFastOpen(int32_t chan, int32_t fileNo, CARDFileInfo* fileInfo) {
    slot* s = enter(chan);
    if (s == nullptr || !s->mounted)
        return CARD_RESULT_NOCARD;
    if (busy(*s, HOST_CARD_OP_OPEN))
        return CARD_RESULT_BUSY;
    if (!usable(*s))
        return CARD_RESULT_BROKEN;
    if (fileNo < 0 || fileNo >= CARD_MAX_FILE)
        return CARD_RESULT_LIMIT;
    if (!s->live.files[fileNo].used)
        return CARD_RESULT_NOFILE;
    *fileInfo = CARDFileInfo{chan, fileNo, int32_t(s->live.files[fileNo].stat.length)};
    return CARD_RESULT_READY;
}

// A dirty file that neither failed nor was freed is written. Otherwise the close only lets a held
// delete reach the disk.
int32_t CARDClose(CARDFileInfo* fileInfo) {
    if (fileInfo == nullptr || !chanOk(fileInfo->chan))
        return CARD_RESULT_NOCARD;
    slot* s = enter(fileInfo->chan, false);
    const int i = fileInfo->fileNo;
    if (!s->mounted || i < 0 || i >= CARD_MAX_FILE)
        return CARD_RESULT_NOCARD;
    // Failed changes are not committed; they stay in `live` only until the card is remounted.
    const bool commit = s->dirty[i] && !s->failed[i] && s->live.files[i].used;
    s->dirty[i] = false;
    s->failed[i] = false;
    if (!commit) {
        flushHeld(*s);
        return CARD_RESULT_READY;
    }
    // The file, with the delete of the file it replaces, reaches the disk as one step.
    const entry& e = s->live.files[i];
    // A held delete of another name reaches the disk first. A held delete of this file's own name
    // is taken into the write below.
    if (s->heldDelete &&
        findByName(s->live, s->heldStat.fileName, s->heldStat.gameName, s->heldStat.company) != i)
        flushHeld(*s);
    s->heldDelete = false;
    // The disk's copy of the name is replaced by the new file: on a directory card the rename
    // puts it over the old one, an image is written whole without the old one.
    const int old = findByName(s->disk, e.stat.fileName, e.stat.gameName, e.stat.company);
    if (s->disk.files[i].used && i != old) { // never so: the entry was free on the card
        OSReport("Memory card: entry %d of %s is taken\n", i, s->path.c_str());
        return CARD_RESULT_IOERROR;
    }
    entry replaced;
    if (old >= 0) {
        replaced = std::move(s->disk.files[old]);
        s->disk.files[old] = entry{};
    }
    s->disk.files[i] = e;
    // A directory file carries the card's serial so that the next load counts it as current.
    const bool ok =
        s->image ? writeImage(*s) : writeDurably(diskPath(*s, e), fileBytes(e, s->disk.serial));
    if (!ok) {
        // Recorded only once it is there: the disk still holds what it held.
        s->disk.files[i] = entry{};
        if (old >= 0)
            s->disk.files[old] = std::move(replaced);
        OSReport("Memory card: a file did not reach %s\n", s->path.c_str());
        return CARD_RESULT_IOERROR;
    }
    return CARD_RESULT_READY;
}

// A missing channel, card or name answers at once; other outcomes are delivered through the
// operation. The new file exists only in `live` until its close.
int32_t CARDCreateAsync(int32_t chan, const char* fileName, uint32_t size, CARDFileInfo* fileInfo,
                        CARDCallback callback) {
    if (!chanOk(chan))
        return CARD_RESULT_NOCARD;
    slot& s = sSlots[chan];
    // A create of the name whose delete is held takes the delete in; anything else lets it
    // reach the disk first.
    const bool takesDelete = s.heldDelete && fileName != nullptr &&
                             std::strncmp(s.heldStat.fileName, fileName, CARD_FILENAME_MAX) == 0 &&
                             sameOwner(s.heldStat);
    // Decided before enter() so that enter() does not flush the held delete this create takes in.
    enter(chan, !takesDelete);
    if (!s.mounted)
        return CARD_RESULT_NOCARD;
    int32_t r;
    if (failed(s, chan, HOST_CARD_OP_CREATE, &r))
        return startOp(s, HOST_CARD_OP_CREATE, callback, r);
    if (!usable(s))
        return startOp(s, HOST_CARD_OP_CREATE, callback, CARD_RESULT_BROKEN);
    if (fileName == nullptr || fileName[0] == '\0' || std::strlen(fileName) > CARD_FILENAME_MAX)
        return CARD_RESULT_NAMETOOLONG;
    const uint32_t sector = s.live.desc.sectorSize;
    // Rounds up to whole sectors: with 8192-byte sectors, 10000 becomes 16384, and 0 stays 0,
    // which answers INSSPACE.
    const uint64_t length = (uint64_t(size) + sector - 1) / sector * sector;
    if (findByName(s.live, fileName, reinterpret_cast<const uint8_t*>(sGame),
                   reinterpret_cast<const uint8_t*>(sCompany)) >= 0)
        return startOp(s, HOST_CARD_OP_CREATE, callback, CARD_RESULT_EXIST);
    int freeEntry = -1;
    // The entry must be free in `disk` too, as a file whose delete is held still sits there.
    for (int i = 0; i < CARD_MAX_FILE && freeEntry < 0; i++)
        if (!s.live.files[i].used && !s.disk.files[i].used)
            freeEntry = i;
    // The entry of the file being replaced is free for its replacement.
    if (freeEntry < 0 && takesDelete)
        freeEntry =
            findByName(s.disk, s.heldStat.fileName, s.heldStat.gameName, s.heldStat.company);
    if (freeEntry < 0)
        return startOp(s, HOST_CARD_OP_CREATE, callback, CARD_RESULT_NOENT);
    if (length == 0 || usedBlocks(s.live) + length / sector > s.live.desc.blocks)
        return startOp(s, HOST_CARD_OP_CREATE, callback, CARD_RESULT_INSSPACE);
    entry e;
    e.used = true;
    std::snprintf(e.stat.fileName, sizeof e.stat.fileName, "%s", fileName);
    e.stat.length = uint32_t(length);
    // Calendar ticks divided by HOST_BUS_CLOCK / 4, the same stamp CARDSetStatus uses.
    e.stat.time = uint32_t(hostCalendarTicks() / (HOST_BUS_CLOCK / 4));
    std::memcpy(e.stat.gameName, sGame, 4);
    std::memcpy(e.stat.company, sCompany, 2);
    e.data.assign(size_t(length), 0);
    sDataTaken += int64_t(length);
    s.live.files[freeEntry] = std::move(e);
    s.dirty[freeEntry] = true;
    s.failed[freeEntry] = false;
    if (fileInfo)
        *fileInfo = CARDFileInfo{chan, freeEntry, int32_t(length)};
    return startOp(s, HOST_CARD_OP_CREATE, callback, CARD_RESULT_READY);
}

// Frees the entry in `live` only; the disk keeps the file until the held delete is flushed or
// taken in by a create. Pending changes to that entry are dropped.
int32_t CARDDeleteAsync(int32_t chan, const char* fileName, CARDCallback callback) {
    slot* s = enter(chan);
    if (s == nullptr || !s->mounted)
        return CARD_RESULT_NOCARD;
    int32_t r;
    if (failed(*s, chan, HOST_CARD_OP_DELETE, &r))
        return startOp(*s, HOST_CARD_OP_DELETE, callback, r);
    if (!usable(*s))
        return startOp(*s, HOST_CARD_OP_DELETE, callback, CARD_RESULT_BROKEN);
    if (fileName == nullptr || std::strlen(fileName) > CARD_FILENAME_MAX)
        return CARD_RESULT_NAMETOOLONG;
    const int i = findByName(s->live, fileName, reinterpret_cast<const uint8_t*>(sGame),
                             reinterpret_cast<const uint8_t*>(sCompany));
    if (i < 0)
        return startOp(*s, HOST_CARD_OP_DELETE, callback, CARD_RESULT_NOFILE);
    s->heldStat = s->live.files[i].stat;
    s->heldDelete = true;
    s->live.files[i] = entry{};
    s->dirty[i] = false;
    s->failed[i] = false;
    return startOp(*s, HOST_CARD_OP_DELETE, callback, CARD_RESULT_READY);
}

// The bytes are copied at once; the operation only delays the result and adds `length` to the
// transfer count when it finishes.
int32_t CARDReadAsync(CARDFileInfo* fileInfo, void* buf, int32_t length, int32_t offset,
                      CARDCallback callback) {
    slot* s = nullptr;
    if (fileInfo == nullptr || !chanOk(fileInfo->chan))
        return CARD_RESULT_NOCARD;
    enter(fileInfo->chan, false);
    entry* e = openEntry(fileInfo, &s);
    if (e == nullptr)
        return CARD_RESULT_NOCARD;
    int32_t r;
    if (failed(*s, fileInfo->chan, HOST_CARD_OP_READ, &r))
        return startOp(*s, HOST_CARD_OP_READ, callback, r);
    if (buf == nullptr || length < 0 || offset < 0 ||
        uint64_t(offset) + uint64_t(length) > e->data.size())
        return int32_t(CARD_RESULT_LIMIT);
    std::memcpy(buf, e->data.data() + offset, size_t(length));
    return startOp(*s, HOST_CARD_OP_READ, callback, CARD_RESULT_READY, length);
}

// One busy answer is used up here and the rest become poll delays of the operation. The loop polls
// until it finishes, which is bounded because every poll makes progress.
int32_t CARDRead(CARDFileInfo* fileInfo, void* buf, int32_t length, int32_t offset) {
    if (fileInfo == nullptr || !chanOk(fileInfo->chan))
        return CARD_RESULT_NOCARD;
    slot& s = sSlots[fileInfo->chan];
    if (busy(s, HOST_CARD_OP_READ))
        return CARD_RESULT_BUSY;
    const int32_t r = CARDReadAsync(fileInfo, buf, length, offset, nullptr);
    if (r != CARD_RESULT_READY)
        return r;
    while (s.op.active)
        pollChan(fileInfo->chan);
    return s.result;
}

// Writes only into `live`; the close commits. An injected fault marks the file failed so that its
// close writes nothing.
int32_t CARDWriteAsync(CARDFileInfo* fileInfo, const void* buf, int32_t length, int32_t offset,
                       CARDCallback callback) {
    slot* s = nullptr;
    if (fileInfo == nullptr || !chanOk(fileInfo->chan))
        return CARD_RESULT_NOCARD;
    const int32_t chan = fileInfo->chan;
    enter(chan, false);
    entry* e = openEntry(fileInfo, &s);
    if (e == nullptr)
        return CARD_RESULT_NOCARD;
    const int i = fileInfo->fileNo;
    int32_t r;
    if (failed(*s, chan, HOST_CARD_OP_WRITE, &r)) {
        if (s->mounted)
            s->failed[i] = true;
        return startOp(*s, HOST_CARD_OP_WRITE, callback, r);
    }
    if (buf == nullptr || length < 0 || offset < 0 ||
        uint64_t(offset) + uint64_t(length) > e->data.size())
        return int32_t(CARD_RESULT_LIMIT);
    // For example, with the pull armed at 10000 and 8192 bytes written, a write of 2048 reaches
    // 10240 and pulls the card without copying any of the bytes.
    if (s->pullAt >= 0 && s->written + length >= s->pullAt) {
        s->written = s->pullAt;
        s->pullAt = -1;
        pull(chan); // part of the data went; none of it stays
        return startOp(*s, HOST_CARD_OP_WRITE, callback, CARD_RESULT_NOCARD);
    }
    s->written += length;
    std::memcpy(e->data.data() + offset, buf, size_t(length));
    s->dirty[i] = true;
    return startOp(*s, HOST_CARD_OP_WRITE, callback, CARD_RESULT_READY, length);
}

// Each call is a poll, so a program that waits on this drives its operation forward.
int32_t CARDGetResultCode(int32_t chan) {
    if (!chanOk(chan))
        return CARD_RESULT_NOCARD;
    pollChan(chan);
    return sSlots[chan].op.active ? CARD_RESULT_BUSY : sSlots[chan].result;
}

int32_t CARDGetXferredBytes(int32_t chan) {
    if (!chanOk(chan))
        return 0;
    return int32_t(sSlots[chan].xferred);
}

namespace {

// The head of a call on one file's status: the card mounted and not busy, no fault injected
// (which marks the file failed where `markFailed`), the arguments good and the file number in
// range, the file in use. Null with the call's result in *r where one of them is not so.
slot* statusCall(int32_t chan, int32_t fileNo, bool argsOk, bool markFailed, int32_t* r) {
    slot* s = enter(chan, false);
    if (s == nullptr || !s->mounted) {
        *r = CARD_RESULT_NOCARD;
        return nullptr;
    }
    if (busy(*s, HOST_CARD_OP_STATUS)) {
        *r = CARD_RESULT_BUSY;
        return nullptr;
    }
    if (failed(*s, chan, HOST_CARD_OP_STATUS, r)) {
        if (markFailed && s->mounted && fileNo >= 0 && fileNo < CARD_MAX_FILE)
            s->failed[fileNo] = true;
        return nullptr;
    }
    if (fileNo < 0 || fileNo >= CARD_MAX_FILE || !argsOk) {
        *r = int32_t(CARD_RESULT_LIMIT);
        return nullptr;
    }
    if (!s->live.files[fileNo].used) {
        *r = CARD_RESULT_NOFILE;
        return nullptr;
    }
    return s;
}

} // namespace

int32_t CARDGetStatus(int32_t chan, int32_t fileNo, CARDStat* stat) {
    int32_t r;
    slot* s = statusCall(chan, fileNo, true, false, &r);
    if (s == nullptr)
        return r;
    if (stat)
        *stat = s->live.files[fileNo].stat;
    return CARD_RESULT_READY;
}

// Copies only the banner, icon and comment fields; the name, owner codes and length stay as they
// are. The time is stamped again, and the entry turns dirty so its close writes it.
int32_t CARDSetStatus(int32_t chan, int32_t fileNo, const CARDStat* stat) {
    int32_t r;
    slot* s = statusCall(chan, fileNo, stat != nullptr, true, &r);
    if (s == nullptr)
        return r;
    entry& e = s->live.files[fileNo];
    e.stat.bannerFormat = stat->bannerFormat;
    e.stat.iconAddr = stat->iconAddr;
    e.stat.iconFormat = stat->iconFormat;
    e.stat.iconSpeed = stat->iconSpeed;
    e.stat.commentAddr = stat->commentAddr;
    e.stat.time = uint32_t(hostCalendarTicks() / (HOST_BUS_CLOCK / 4));
    s->dirty[fileNo] = true;
    return CARD_RESULT_READY;
}

int32_t CARDSetAttributes(int32_t chan, int32_t fileNo, uint8_t attr) {
    int32_t r;
    slot* s = statusCall(chan, fileNo, true, false, &r);
    if (s == nullptr)
        return r;
    s->live.files[fileNo].attr = attr;
    s->dirty[fileNo] = true;
    return CARD_RESULT_READY;
}

// Takes no busy answer and no injected failure.
int32_t CARDGetAttributes(int32_t chan, int32_t fileNo, uint8_t* attr) {
    slot* s = enter(chan, false);
    if (s == nullptr || !s->mounted)
        return CARD_RESULT_NOCARD;
    if (fileNo < 0 || fileNo >= CARD_MAX_FILE)
        return int32_t(CARD_RESULT_LIMIT);
    if (!s->live.files[fileNo].used)
        return CARD_RESULT_NOFILE;
    if (attr)
        *attr = s->live.files[fileNo].attr;
    return CARD_RESULT_READY;
}

void hostCardPoll() {
    for (int c = 0; c < CARD_NUM_CHANS; c++)
        pollChan(c);
}

// ---- Host side -----------------------------------------------------------------------------

void hostCardSetGameCode(const char* gameName, const char* company) {
    std::memset(sGame, 0, 4);
    std::memset(sCompany, 0, 2);
    std::memcpy(sGame, gameName, std::min<size_t>(std::strlen(gameName), 4));
    std::memcpy(sCompany, company, std::min<size_t>(std::strlen(company), 2));
}

// Pulls a mounted card first, then resets the whole slot, faults included. Trailing slashes are
// stripped but a lone "/" is kept. An existing regular file or a name ending in ".card" is an
// image; anything else is a directory.
bool hostCardSetSlot(int32_t chan, const char* path) {
    if (!chanOk(chan))
        return false;
    slot& s = sSlots[chan];
    if (s.mounted)
        pull(chan);
    s = slot{};
    if (path == nullptr || path[0] == '\0')
        return true;
    s.path = path;
    while (s.path.size() > 1 && s.path.back() == '/')
        s.path.pop_back();
    struct stat st;
    const bool isFile = stat(s.path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    s.image = isFile || endsWith(s.path, ".card");
    return true;
}

const char* hostCardSlotPath(int32_t chan) {
    return chanOk(chan) ? sSlots[chan].path.c_str() : "";
}

bool hostCardSlotIsImage(int32_t chan) {
    return chanOk(chan) && sSlots[chan].image;
}

// An image gets serial 1. A directory may already exist, and its serial is set above every
// leftover file's, so those files are stale at the next mount. Both writes go through step().
bool hostCardMake(const char* path, bool image, const hostCardDesc& desc) {
    cardImage c;
    c.desc = desc;
    std::vector<uint8_t> info(DESC_SIZE);
    if (image) {
        c.serial = 1;
        return writeDurably(path, imageBytes(c));
    }
    if (mkdir(path, 0755) != 0 && errno != EEXIST)
        return false;
    // Newer than any file left there.
    for (const std::string& n : listDir(path)) {
        if (!endsWith(n, ".file"))
            continue;
        std::vector<uint8_t> bytes;
        readWhole(std::string(path) + "/" + n, &bytes);
        if (bytes.size() >= REC_SIZE)
            c.serial = std::max(c.serial, get32(bytes.data() + 60) + 1);
    }
    encodeDesc(desc, c.serial, false, info.data());
    return writeDurably(std::string(path) + "/" + kInfoName, info);
}

// Keeps each slot's path, image, inserted and wrong-device flags and drops everything else. No
// detach callback runs and nothing reaches the disk, so a held delete is lost.
void hostCardForget() {
    for (int c = 0; c < CARD_NUM_CHANS; c++) {
        slot& s = sSlots[c];
        const std::string path = s.path;
        const bool image = s.image, inserted = s.inserted, wrong = s.wrongDevice;
        s = slot{};
        s.path = path;
        s.image = image;
        s.inserted = inserted;
        s.wrongDevice = wrong;
    }
}

void hostCardPull(int32_t chan) {
    if (chanOk(chan) && sSlots[chan].inserted)
        pull(chan);
}

// Only sets the flag; the next mount loads the card again.
void hostCardInsert(int32_t chan) {
    if (chanOk(chan))
        sSlots[chan].inserted = true;
}

bool hostCardInserted(int32_t chan) {
    return chanOk(chan) && sSlots[chan].inserted && !sSlots[chan].path.empty();
}

void hostCardRequestToggle(int32_t chan) {
    if (chanOk(chan))
        sToggle[chan] = 1;
}

void hostCardPullAfterBytes(int32_t chan, int64_t bytes) {
    if (chanOk(chan)) {
        sSlots[chan].pullAt = bytes;
        sSlots[chan].written = 0;
    }
}

// Keeps any busy count already set for the kind.
void hostCardFailNext(int32_t chan, hostCardOp op, int32_t result, int times) {
    if (chanOk(chan) && op >= 0 && op < HOST_CARD_OP_COUNT)
        sSlots[chan].faults[op] = fault{result, times, sSlots[chan].faults[op].busy};
}

void hostCardBusyNext(int32_t chan, hostCardOp op, int polls) {
    if (chanOk(chan) && op >= 0 && op < HOST_CARD_OP_COUNT)
        sSlots[chan].faults[op].busy = polls;
}

void hostCardSetWrongDevice(int32_t chan, bool wrong) {
    if (chanOk(chan))
        sSlots[chan].wrongDevice = wrong;
}

// Also lets a stopped disk go on.
void hostCardClearFaults() {
    for (slot& s : sSlots) {
        for (fault& f : s.faults)
            f = fault{};
        s.wrongDevice = false;
        s.pullAt = -1;
    }
    sStopAt = -1;
}

int64_t hostCardPollCount() {
    return sPolls;
}

int64_t hostCardDiskSteps() {
    return sSteps;
}

// Counts from now: at 12 steps, a value of 3 allows three more and stops at 15. A value of 0 stops
// at once, and a negative value lets the disk go on.
void hostCardStopDiskAfter(int64_t steps) {
    sStopAt = steps < 0 ? -1 : sSteps + steps;
}

int64_t hostCardDataBytesTaken() {
    return sDataTaken;
}
