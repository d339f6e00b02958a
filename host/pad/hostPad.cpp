/*
 * Emulates the console's controller ports on the host. A text script, parsed into per-port lists
 * of frame-stamped lines, gives the pad status in force at each frame. PADRead picks one of these
 * per port, in order of precedence: an injected fault, a test's fixed status, the script line, or
 * a live status. Two frame observers, registered by PADInit, record each ended frame's motor state
 * into a ring and drive the script's share of the reset button. PADInit also loads the script
 * named in the host options and halts on any parse or read error.
 */
#include "host/pad/hostPad.h"

#include "host/os/hostOS.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// One parsed line: its status holds for its port from this frame until that port's next line.
struct scriptLine {
    uint32_t frame;
    hostPadStatus status;
    bool reset; // the console's reset button is held while the line is in force
};

struct portState {
    std::vector<scriptLine> script;
    // Cached index into script so that lookups at rising frames walk forward from here instead of
    // from the start.
    size_t cursor;  // the line in force at the last lookup
    bool pulledOut; // fault injection
    // Number of upcoming PADRead calls that report a transfer error for this port.
    int failReads;
    bool fixed; // a test's fixed status replaces the script
    hostPadStatus fixedStatus;
    // Last command given to PADControlMotor, with any nonzero command taken as on.
    bool motor;
    // Counts PADReset calls whose mask named this port.
    uint32_t resets;
    bool live; // a live status was set
    hostPadStatus liveStatus;
};

// One ring slot; frame tags which frame the slot currently holds, since later frames reuse slots.
struct motorEntry {
    uint32_t frame; // UINT32_MAX: empty
    uint8_t on;
};

portState sPorts[HOST_PAD_PORTS];
// Indexed by frame % HOST_PAD_MOTOR_FRAMES, so each frame overwrites the slot of the frame
// HOST_PAD_MOTOR_FRAMES before it.
motorEntry sMotorLog[HOST_PAD_PORTS][HOST_PAD_MOTOR_FRAMES];

// A script file larger than this is refused rather than read.
constexpr long MAX_SCRIPT_BYTES = 16L * 1024 * 1024;
// Longest line accepted, counted without its '\n' or trailing '\r'.
constexpr size_t MAX_LINE = 1024;

// Controller present with nothing pressed: the value-initialised status zeroes buttons, sticks and
// triggers.
hostPadStatus idleStatus() {
    hostPadStatus s{};
    s.err = HOST_PAD_ERR_NONE;
    return s;
}

hostPadStatus missingStatus() {
    hostPadStatus s{};
    s.err = HOST_PAD_ERR_NO_CONTROLLER;
    return s;
}

// Before its first script line, port 0 holds a controller and the others are empty.
hostPadStatus defaultStatus(int port) {
    return port == 0 ? idleStatus() : missingStatus();
}

bool validPort(int port) {
    return port >= 0 && port < HOST_PAD_PORTS;
}

// UINT32_MAX in frame marks a slot as holding no recorded frame.
void clearMotorLog() {
    for (auto& port : sMotorLog)
        for (auto& e : port)
            e = {UINT32_MAX, 0};
}

// Each retrace ends a frame: record the motor state it ended with.
void motorFrameObserver(uint32_t frame) {
    // At frame 0 no frame has ended yet, and frame - 1 would wrap. For example, frame 5 records
    // frame 4 into slot 4 % HOST_PAD_MOTOR_FRAMES.
    if (frame == 0)
        return;
    uint32_t ended = frame - 1;
    for (int p = 0; p < HOST_PAD_PORTS; p++)
        sMotorLog[p][ended % HOST_PAD_MOTOR_FRAMES] = {
            ended, static_cast<uint8_t>(sPorts[p].motor ? 1 : 0)};
}

// ---------------------------------------------------------------------------------------
// Script parsing.

struct parser {
    // Carries the script's name and current line number so every error message names where it
    // arose; err is the caller's buffer.
    const char* name;
    int lineNo;
    char* err;
    size_t errSize;

    // Clips the quoted item to 40 characters; returns false so callers can write return
    // ps.fail(...).
    bool fail(const char* what, const char* item, size_t itemLen) {
        if (itemLen > 40)
            itemLen = 40;
        std::snprintf(err, errSize, "%s line %d: %s: '%.*s'", name, lineNo, what,
                      static_cast<int>(itemLen), item);
        return false;
    }
    bool fail(const char* what) {
        std::snprintf(err, errSize, "%s line %d: %s", name, lineNo, what);
        return false;
    }
};

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// A whole decimal number with an optional sign, within [lo, hi].
bool parseInt(const char* s, size_t n, long lo, long hi, long* out) {
    // Reads exactly n bytes, which need not be NUL-terminated. A bare sign such as "-" fails the
    // length check below, and "+7" gives 7.
    size_t i = 0;
    bool neg = false;
    if (i < n && (s[i] == '-' || s[i] == '+')) {
        neg = s[i] == '-';
        i++;
    }
    if (i == n)
        return false;
    long v = 0;
    for (; i < n; i++) {
        if (s[i] < '0' || s[i] > '9')
            return false;
        v = v * 10 + (s[i] - '0');
        if (v > 1000000000L * 2)
            return false;
    }
    if (neg)
        v = -v;
    if (v < lo || v > hi)
        return false;
    *out = v;
    return true;
}

// Length is compared first, so "st" does not match "start".
bool matches(const char* s, size_t n, const char* word) {
    return std::strlen(word) == n && std::memcmp(s, word, n) == 0;
}

struct buttonName {
    const char* name;
    uint16_t bit;
};
// Maps each button word accepted in a script to its status bit.
const buttonName sButtonNames[] = {
    {"a", HOST_PAD_A},       {"b", HOST_PAD_B},         {"x", HOST_PAD_X},
    {"y", HOST_PAD_Y},       {"z", HOST_PAD_Z},         {"l", HOST_PAD_L},
    {"r", HOST_PAD_R},       {"start", HOST_PAD_START}, {"up", HOST_PAD_UP},
    {"down", HOST_PAD_DOWN}, {"left", HOST_PAD_LEFT},   {"right", HOST_PAD_RIGHT},
};

// "X,Y" with each value in -128..127.
bool parsePair(const char* s, size_t n, int8_t* x, int8_t* y) {
    // Splits at the first comma: "10,-5" gives 10 and -5, while "10,,5" fails because ",5" is not
    // a number.
    const char* comma = static_cast<const char*>(std::memchr(s, ',', n));
    if (!comma)
        return false;
    long a, b;
    size_t first = static_cast<size_t>(comma - s);
    if (!parseInt(s, first, -128, 127, &a) || !parseInt(comma + 1, n - first - 1, -128, 127, &b))
        return false;
    *x = static_cast<int8_t>(a);
    *y = static_cast<int8_t>(b);
    return true;
}

// Parses the items of one line (after "FRAME:"); sets the port and the status.
bool parseItems(parser& ps, const char* s, size_t n, int* port, hostPadStatus* st, bool* reset) {
    *port = 0;
    *st = idleStatus();
    *reset = false;
    // Bits of seen catch a repeated stick, cstick, lt or rt item; SEEN_NONE rejects anything after
    // "none".
    enum { SEEN_STICK = 1, SEEN_CSTICK = 2, SEEN_LT = 4, SEEN_RT = 8, SEEN_NONE = 16 };
    unsigned seen = 0;
    int stateItems = 0; // items other than the port
    bool portGiven = false;
    size_t i = 0;
    while (i < n) {
        while (i < n && isBlank(s[i]))
            i++;
        if (i == n)
            break;
        size_t start = i;
        while (i < n && !isBlank(s[i]))
            i++;
        const char* tok = s + start;
        size_t len = i - start;

        // A port token is taken only as the first item and only once: "p1 a" selects port 1, while
        // "a p1" or a second "p2" fall through to "unknown item". "p9" or "p0x" fail the range or
        // digit check.
        if (!portGiven && stateItems == 0 && len >= 2 && tok[0] == 'p' && tok[1] >= '0' &&
            tok[1] <= '9') {
            long p;
            if (!parseInt(tok + 1, len - 1, 0, HOST_PAD_PORTS - 1, &p))
                return ps.fail("no such port (p0 to p3)", tok, len);
            *port = static_cast<int>(p);
            portGiven = true;
            continue;
        }
        // Makes "none" the line's only state item: "none a" fails on SEEN_NONE, "a none" on
        // stateItems. "p2 none" is allowed because the port is not a state item.
        if ((seen & SEEN_NONE) || (stateItems > 0 && matches(tok, len, "none")))
            return ps.fail("'none' stands alone on its line", tok, len);
        stateItems++;

        if (matches(tok, len, "none")) {
            seen |= SEEN_NONE;
            *st = missingStatus();
            continue;
        }
        if (matches(tok, len, "reset")) {
            if (*reset)
                return ps.fail("repeated item", tok, len);
            *reset = true;
            continue;
        }
        bool found = false;
        for (const buttonName& b : sButtonNames) {
            if (matches(tok, len, b.name)) {
                // A button named twice is caught by its bit already being set.
                if (st->buttons & b.bit)
                    return ps.fail("repeated item", tok, len);
                st->buttons |= b.bit;
                found = true;
                break;
            }
        }
        if (found)
            continue;

        // Anything left must be key=value; the value is everything after the first '='.
        const char* eq = static_cast<const char*>(std::memchr(tok, '=', len));
        if (!eq)
            return ps.fail("unknown item", tok, len);
        size_t keyLen = static_cast<size_t>(eq - tok);
        const char* val = eq + 1;
        size_t valLen = len - keyLen - 1;
        unsigned flag;
        bool ok;
        if (matches(tok, keyLen, "stick")) {
            flag = SEEN_STICK;
            ok = parsePair(val, valLen, &st->stickX, &st->stickY);
        } else if (matches(tok, keyLen, "cstick")) {
            flag = SEEN_CSTICK;
            ok = parsePair(val, valLen, &st->substickX, &st->substickY);
        } else if (matches(tok, keyLen, "lt") || matches(tok, keyLen, "rt")) {
            flag = tok[0] == 'l' ? SEEN_LT : SEEN_RT;
            long v = 0;
            ok = parseInt(val, valLen, 0, 255, &v);
            (tok[0] == 'l' ? st->triggerL : st->triggerR) = static_cast<uint8_t>(v);
        } else {
            return ps.fail("unknown item", tok, len);
        }
        // Checked after the value is parsed, so "stick=1,2 stick=3,4" reports a repeated item
        // rather than a bad value.
        if (seen & flag)
            return ps.fail("repeated item", tok, len);
        if (!ok) {
            return ps.fail(flag & (SEEN_LT | SEEN_RT) ? "trigger value must be 0..255"
                                                      : "stick values must be X,Y in -128..127",
                           tok, len);
        }
        seen |= flag;
    }
    // An empty item list, as in "5:", yields port 0 with the idle status.
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------

bool hostPadParseScript(const char* text, size_t size, const char* name, char* err,
                        size_t errSize) {
    // Built locally and moved into sPorts only after every line parses, so a failed parse leaves
    // the previous script in place.
    std::vector<scriptLine> lines[HOST_PAD_PORTS];
    parser ps{name ? name : "pad script", 0, err, errSize};
    size_t pos = 0;
    while (pos < size) {
        ps.lineNo++;
        size_t end = pos;
        while (end < size && text[end] != '\n')
            end++;
        // next skips the '\n'; a last line without one ends at size.
        size_t next = end < size ? end + 1 : end;
        // Drops the '\r' of a CRLF line ending.
        if (end > pos && text[end - 1] == '\r')
            end--;
        if (end - pos > MAX_LINE)
            return ps.fail("line too long");
        // The comment starts at '#'; every byte before it must be printable text.
        size_t stop = pos;
        while (stop < end && text[stop] != '#')
            stop++;
        // Only bytes before '#' are checked, so a comment may hold any bytes.
        for (size_t i = pos; i < stop; i++) {
            unsigned char c = static_cast<unsigned char>(text[i]);
            if ((c < 0x20 && c != '\t') || c >= 0x7F) {
                char shown[8];
                std::snprintf(shown, sizeof(shown), "0x%02X", c);
                return ps.fail("unexpected byte", shown, std::strlen(shown));
            }
        }
        while (pos < stop && isBlank(text[pos]))
            pos++;
        while (stop > pos && isBlank(text[stop - 1]))
            stop--;
        // Blank and comment-only lines are skipped but still counted in lineNo, so error line
        // numbers match the file.
        if (pos == stop) {
            pos = next;
            continue;
        }

        // The frame is the digits before the first ':' on the trimmed line. Spaces before the
        // colon fail, as in "5 :", and so does a sign, which parseInt would otherwise accept.
        const char* colon = static_cast<const char*>(std::memchr(text + pos, ':', stop - pos));
        long frame;
        if (!colon ||
            !parseInt(text + pos, static_cast<size_t>(colon - (text + pos)), 0, 0x7FFFFFFFL,
                      &frame) ||
            text[pos] == '-' || text[pos] == '+') {
            size_t tokLen = 0;
            while (pos + tokLen < stop && !isBlank(text[pos + tokLen]))
                tokLen++;
            return ps.fail("a line starts with its frame number and ':'", text + pos, tokLen);
        }
        int port;
        hostPadStatus st;
        bool reset;
        const char* items = colon + 1;
        if (!parseItems(ps, items, static_cast<size_t>(text + stop - items), &port, &st, &reset))
            return false;
        auto& list = lines[port];
        // Frames must rise strictly within each port, but ports are independent: "10: a" then "10:
        // p1 b" parse, while a second "10: b" fails.
        if (!list.empty() && static_cast<uint32_t>(frame) <= list.back().frame) {
            char shown[16];
            std::snprintf(shown, sizeof(shown), "%ld", frame);
            return ps.fail("frame is not after the port's previous line", shown,
                           std::strlen(shown));
        }
        list.push_back({static_cast<uint32_t>(frame), st, reset});
        pos = next;
    }
    for (int p = 0; p < HOST_PAD_PORTS; p++) {
        sPorts[p].script = std::move(lines[p]);
        sPorts[p].cursor = 0;
    }
    return true;
}

bool hostPadLoadScript(const char* path, char* err, size_t errSize) {
    FILE* f = std::fopen(path, "rb");
    if (!f) {
        std::snprintf(err, errSize, "pad script '%s' cannot be opened", path);
        return false;
    }
    std::vector<char> text;
    // The size comes from seeking to the end; the whole file is then read in one call and parsed
    // with its path as the name.
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    long size = ok ? std::ftell(f) : -1;
    if (size < 0 || size > MAX_SCRIPT_BYTES || std::fseek(f, 0, SEEK_SET) != 0) {
        std::fclose(f);
        std::snprintf(err, errSize, "pad script '%s' cannot be read (or is over %ld bytes)", path,
                      MAX_SCRIPT_BYTES);
        return false;
    }
    text.resize(static_cast<size_t>(size));
    // An empty file skips fread and parses to empty scripts for all ports.
    size_t got = size > 0 ? std::fread(text.data(), 1, text.size(), f) : 0;
    std::fclose(f);
    if (got != text.size()) {
        std::snprintf(err, errSize, "pad script '%s' cannot be read", path);
        return false;
    }
    return hostPadParseScript(text.data(), text.size(), path, err, errSize);
}

// Drops only the scripts; faults, fixed and live statuses stay as they are.
void hostPadClearScript() {
    for (auto& p : sPorts) {
        p.script.clear();
        p.cursor = 0;
    }
}

hostPadStatus hostPadScriptStatus(int port, uint32_t frame) {
    if (!validPort(port))
        return missingStatus();
    portState& p = sPorts[port];
    // Before a port's first line its default holds: port 0 idle, the others with no controller.
    if (p.script.empty() || frame < p.script[0].frame)
        return defaultStatus(port);
    // Frames move forward during a run; a new run starts again from the top.
    if (p.cursor >= p.script.size() || p.script[p.cursor].frame > frame)
        p.cursor = 0;
    while (p.cursor + 1 < p.script.size() && p.script[p.cursor + 1].frame <= frame)
        p.cursor++;
    return p.script[p.cursor].status;
}

// ---------------------------------------------------------------------------------------

namespace {
// The script's part of the console's reset button, frame by frame.
void resetButtonObserver(uint32_t frame) {
    // The button counts as held when any port's line in force at this frame has the reset item.
    bool held = false;
    for (int p = 0; p < HOST_PAD_PORTS; p++) {
        portState& ps = sPorts[p];
        if (ps.script.empty() || frame < ps.script[0].frame)
            continue;
        hostPadScriptStatus(p, frame); // moves the port's cursor to the line in force
        held = held || ps.script[ps.cursor].reset;
    }
    hostSetResetButton(HOST_RESET_SCRIPT, held);
}
} // namespace

// Resets the flags and counters, leaving the stored fixed and live statuses to be replaced when
// next set.
void PADInit() {
    for (auto& p : sPorts) {
        p.cursor = 0;
        p.pulledOut = false;
        p.failReads = 0;
        p.fixed = false;
        p.motor = false;
        p.resets = 0;
        p.live = false;
    }
    clearMotorLog();
    hostAddFrameObserver(motorFrameObserver);
    hostAddFrameObserver(resetButtonObserver);
    const char* input = hostGetOptions().inputFile;
    // An empty input file option means no script, so every port uses its default or live status.
    if (input[0] == '\0') {
        hostPadClearScript();
        return;
    }
    char err[512];
    if (!hostPadLoadScript(input, err, sizeof(err)))
        OSHalt(err);
}

// Per port, precedence is: pulled out, then pending failed reads, then a fixed status. Otherwise
// the script is used, with the live status used only when the port has no script lines.
void PADRead(hostPadStatus status[HOST_PAD_PORTS]) {
    uint32_t frame = hostFrameCount();
    for (int i = 0; i < HOST_PAD_PORTS; i++) {
        portState& p = sPorts[i];
        if (p.pulledOut) {
            status[i] = missingStatus();
        } else if (p.failReads > 0) {
            p.failReads--;
            // A failed transfer reports zeroed buttons, sticks and triggers along with the error.
            status[i] = hostPadStatus{};
            status[i].err = HOST_PAD_ERR_TRANSFER;
        } else {
            bool script = !p.script.empty() || !p.live;
            status[i] = p.fixed  ? p.fixedStatus
                        : script ? hostPadScriptStatus(i, frame)
                                 : p.liveStatus;
        }
    }
}

// The script already gives the values as the game sees them after the clamp.
void PADClamp(hostPadStatus*) {}

// Bit 31 names port 0 and bit 30 port 1, so a mask of 0xC0000000 counts a reset on ports 0 and 1.
void PADReset(uint32_t portMask) {
    for (int i = 0; i < HOST_PAD_PORTS; i++)
        if (portMask & (0x80000000u >> i))
            sPorts[i].resets++;
}

void PADControlMotor(int port, uint32_t command) {
    if (validPort(port))
        sPorts[port].motor = command != 0;
}

// ---------------------------------------------------------------------------------------

void hostPadPullOut(int port) {
    if (validPort(port))
        sPorts[port].pulledOut = true;
}
void hostPadPlugIn(int port) {
    if (validPort(port))
        sPorts[port].pulledOut = false;
}
void hostPadFailReads(int port, int n) {
    // A negative count is stored as 0.
    if (validPort(port))
        sPorts[port].failReads = n > 0 ? n : 0;
}
// Overrides the script and any live status until hostPadUseScript clears the flag; a fault still
// takes precedence.
void hostPadSetStatus(int port, const hostPadStatus& s) {
    if (!validPort(port))
        return;
    sPorts[port].fixed = true;
    sPorts[port].fixedStatus = s;
}
void hostPadUseScript(int port) {
    if (validPort(port))
        sPorts[port].fixed = false;
}

bool hostPadMotorOn(int port) {
    return validPort(port) && sPorts[port].motor;
}

// Returns 1 or 0 for the motor state at the end of frame. Returns -1 when that frame was not
// recorded or its slot now holds a later frame.
int hostPadMotorAtFrame(int port, uint32_t frame) {
    if (!validPort(port))
        return -1;
    const motorEntry& e = sMotorLog[port][frame % HOST_PAD_MOTOR_FRAMES];
    return e.frame == frame ? e.on : -1;
}

uint32_t hostPadResetCount(int port) {
    return validPort(port) ? sPorts[port].resets : 0;
}

void hostPadSetLive(int port, const hostPadStatus& s) {
    if (!validPort(port))
        return;
    sPorts[port].live = true;
    sPorts[port].liveStatus = s;
}

void hostPadClearLive() {
    for (auto& p : sPorts)
        p.live = false;
}

// Records edges between reads, so a press and release that both fall between two reads are each
// kept.
void hostKeyLatchChange(hostKeyLatch* k, bool down) {
    if (down == k->held)
        return; // a repeat of the state it is in
    k->held = down;
    if (down)
        k->pressed = true;
    else
        k->released = true;
}

bool hostKeyLatchRead(hostKeyLatch* k) {
    // Shown down: a release since stays shown for one read even when the key is down again.
    // Shown up: a press since shows, even when the key is up again.
    const bool show = k->shown ? k->held && !k->released : k->held || k->pressed;
    k->shown = show;
    k->pressed = k->released = false;
    return show;
}

// True when the loaded script gave this port at least one line.
bool hostPadScriptNamesPort(int port) {
    return validPort(port) && !sPorts[port].script.empty();
}
