/*
 * Reads a text script of timed hazard launches and fires them as frames pass. HAZScript_Load reads
 * a file into a static 64 KiB buffer and hands it to HAZScript_Parse. Parse checks every line into
 * a staging table and copies it over the live table only when the whole text is accepted, then
 * resets the cursor. HAZScript_Run takes the current frame and launches every entry whose frame
 * has been reached, advancing the shared cursor sNext. Since frames must never decrease, one pass
 * from the cursor is enough. Each launch acquires and configures a hazard, sets its owner, sizes
 * and target, then places and starts it.
 */
#include "game/enemy/zNMEHazScript.h"

#include "core/entity/xEnt.h"
#include "core/model/xModel.h"
#include "core/str/xString.h"
#include "game/enemy/zNMEHazBasic.h"
#include "game/enemy/zNMEHazard.h"
#include "game/npc/zNPC.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "host/os/hostOS.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Bound on the size of any number read, in either sign.
constexpr float kLimit = 1000000.0f;
constexpr size_t kMaxFile = 64 * 1024;

// The live script is sLaunches[0, sCount); sNext only grows between calls to Parse or Clear, which
// reset it to 0.
HAZScriptLaunch sLaunches[HAZ_SCRIPT_MAX_LAUNCHES];
int32_t sCount = 0;
int32_t sNext = 0; // the first launch not made yet

// Parsing into a second table, so that a refused script leaves the held one alone.
HAZScriptLaunch sStaged[HAZ_SCRIPT_MAX_LAUNCHES];

// Carries the script name and current line so each refusal can say where it happened; refuse
// writes the message and returns false, so callers can return its result directly.
struct lineReader {
    const char* name;
    int32_t line;
    char* err;
    size_t errSize;

    bool refuse(const char* what, const char* token) {
        if (token != nullptr)
            std::snprintf(err, errSize, "hazard script '%s' line %d: %s '%s'", name, line, what,
                          token);
        else
            std::snprintf(err, errSize, "hazard script '%s' line %d: %s", name, line, what);
        return false;
    }
};

// Accepts only a whole finite number within kLimit: "1.5" passes, while "", "1.5x", "inf" or "2e6"
// fail.
bool readFloat(const char* s, float* out) {
    if (*s == '\0')
        return false;
    char* end = nullptr;
    const double v = std::strtod(s, &end);
    if (end == s || *end != '\0' || !std::isfinite(v) || std::fabs(v) > kLimit)
        return false;
    *out = static_cast<float>(v);
    return true;
}

// "X,Y,Z"
bool readVec(char* s, xVec3* out) {
    char* c1 = std::strchr(s, ',');
    if (c1 == nullptr)
        return false;
    char* c2 = std::strchr(c1 + 1, ',');
    if (c2 == nullptr || std::strchr(c2 + 1, ',') != nullptr)
        return false;
    *c1 = '\0';
    *c2 = '\0';
    const bool ok =
        readFloat(s, &out->x) && readFloat(c1 + 1, &out->y) && readFloat(c2 + 1, &out->z);
    *c1 = ',';
    *c2 = ',';
    return ok;
}

// Decimal digits only, with no sign or leading space, up to 0x7FFFFFFF: "12" passes, while "-1" or
// "+3" fail at the first character.
bool readFrame(const char* s, uint32_t* out) {
    if (*s < '0' || *s > '9')
        return false;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(s, &end, 10);
    if (*end != '\0' || v > 0x7FFFFFFFull)
        return false;
    *out = static_cast<uint32_t>(v);
    return true;
}

// A type is matched by its name first and only then by number.
bool readType(const char* s, int32_t* out) {
    for (int32_t t = 0; t < HAZ_TYPE_COUNT; t++)
        if (std::strcmp(s, HAZ_TypeName(t)) == 0) {
            *out = t;
            return true;
        }
    // A number is one or two digits and nothing else: "7a" or "4." is no type.
    const size_t len = std::strlen(s);
    if (len == 0 || len > 2)
        return false;
    for (size_t i = 0; i < len; i++)
        if (s[i] < '0' || s[i] > '9')
            return false;
    // "07" reads as 7; only values below HAZ_TYPE_COUNT are kept.
    const int32_t v = std::atoi(s);
    if (v < 0 || v >= HAZ_TYPE_COUNT)
        return false;
    *out = v;
    return true;
}

// Splits a line (already cut at its comment) into at most `max` tokens; the count, or max+1
// when there are more.
int32_t tokens(char* line, char** out, int32_t max) {
    int32_t n = 0;
    char* p = line;
    for (;;) {
        while (*p == ' ' || *p == '\t')
            p++;
        if (*p == '\0')
            return n;
        if (n == max)
            return max + 1;
        out[n++] = p;
        while (*p != '\0' && *p != ' ' && *p != '\t')
            p++;
        if (*p != '\0')
            *p++ = '\0';
    }
}

// Text from '#' onward is dropped, and an empty line is reported through empty rather than as an
// error.
bool parseLine(char* text, lineReader& r, HAZScriptLaunch* out, bool* empty) {
    if (char* hash = std::strchr(text, '#'))
        *hash = '\0';
    char* tok[9];
    int32_t n = tokens(text, tok, 8);
    *empty = n == 0;
    if (n == 0)
        return true;
    if (n > 8)
        return r.refuse("too many fields", nullptr);
    HAZScriptLaunch l = {};
    l.line = r.line;
    // A trailing by=NAME is taken only when more than five fields exist; with five, it is read as
    // LIFE and refused as a bad number.
    if (n > 5 && std::strncmp(tok[n - 1], "by=", 3) == 0) {
        if (tok[n - 1][3] == '\0')
            return r.refuse("no owner's name in", tok[n - 1]);
        l.ownerID = xStrHash(tok[n - 1] + 3);
        n--;
    }
    if (n > 7)
        return r.refuse("too many fields", nullptr);
    // Five fields are the plain form and seven add start and end sizes; six or eight left after
    // the owner is removed are refused.
    if (n != 5 && n != 7)
        return r.refuse(
            "wants FRAME TYPE X,Y,Z TARGET LIFE [START END] [by=NAME], not the fields of", text);
    if (!readFrame(tok[0], &l.frame))
        return r.refuse("bad frame", tok[0]);
    if (!readType(tok[1], &l.type))
        return r.refuse("unknown hazard type", tok[1]);
    if (!readVec(tok[2], &l.start))
        return r.refuse("bad position", tok[2]);
    // The word player aims at the player's position at launch time instead of a fixed point.
    if (std::strcmp(tok[3], "player") == 0)
        l.atPlayer = 1;
    else if (!readVec(tok[3], &l.target))
        return r.refuse("bad target", tok[3]);
    if (!readFloat(tok[4], &l.life))
        return r.refuse("bad number", tok[4]);
    if (n == 7) {
        // sized tells launch to override the type's own sizes.
        l.sized = 1;
        if (!readFloat(tok[5], &l.sizeStart))
            return r.refuse("bad number", tok[5]);
        if (!readFloat(tok[6], &l.sizeEnd))
            return r.refuse("bad number", tok[6]);
    }
    *out = l;
    return true;
}

// Gives the origin when the player or its matrix is missing.
xVec3 playerPos() {
    const xEnt* p = globals.player.ent;
    if (p != nullptr && p->model != nullptr && p->model->Mat != nullptr)
        return p->model->Mat->pos;
    return {0.0f, 0.0f, 0.0f};
}

void launch(const HAZScriptLaunch& l) {
    zNMEHazard* h = HAZ_Acquire();
    // Returns quietly when no hazard is free.
    if (h == nullptr)
        return;
    if (h->ConfigHelper(l.type) == 0)
        return; // already marked for discard
    // Only an enemy by its kind owns a hazard here; any other object leaves it without one.
    xBase* owner = l.ownerID != 0 ? zSceneFindObject(l.ownerID) : nullptr;
    h->owner = owner != nullptr && zNPC::enemyOf(owner) != nullptr ? owner : nullptr;
    if (l.sized != 0) {
        h->typdata.kindF[0] = l.sizeStart;
        h->typdata.kindF[1] = l.sizeEnd;
        h->typdata.radius = l.sizeStart;
    }
    // The target is fixed at the moment of launch and does not follow the player afterwards.
    const xVec3 target = l.atPlayer != 0 ? playerPos() : l.target;
    const xVec3 dir = target - l.start;
    // The target is stored before Start, so it is in place when the hazard's first update reads
    // it.
    HAZLobber::TargetSet(h, target); // where a lobbed kind flies
    h->PosSet(&l.start);
    h->OrientToDir(&dir, 0);
    h->Start(&l.start, l.life);
}

} // namespace

// Lines end at '\n' with a trailing '\r' dropped, and the last line needs no newline.
bool HAZScript_Parse(const char* text, size_t size, const char* name, char* err, size_t errSize) {
    lineReader r = {name != nullptr ? name : "", 0, err, errSize};
    int32_t count = 0;
    uint32_t lastFrame = 0;
    int32_t lastLine = 0;
    size_t at = 0;
    char line[HAZ_SCRIPT_MAX_LINE + 2];
    while (at < size) {
        r.line++;
        size_t end = at;
        while (end < size && text[end] != '\n')
            end++;
        size_t len = end - at;
        if (len > 0 && text[at + len - 1] == '\r')
            len--;
        // An overlong line is refused rather than truncated; the buffer holds HAZ_SCRIPT_MAX_LINE
        // characters plus room for the terminator.
        if (len > static_cast<size_t>(HAZ_SCRIPT_MAX_LINE))
            return r.refuse("line over 255 characters", nullptr);
        std::memcpy(line, text + at, len);
        line[len] = '\0';
        at = end + 1;
        // A zero byte in the text would end the string early for the C string calls, so a strlen
        // shorter than len refuses the script.
        if (std::strlen(line) != len)
            return r.refuse("a zero byte in the line", nullptr);
        HAZScriptLaunch l;
        bool empty = false;
        if (!parseLine(line, r, &l, &empty))
            return false;
        if (empty)
            continue;
        // Frames must not decrease, so Run can stop at the first future entry; equal frames launch
        // in file order. Frames 10 then 5 are refused, naming the line of frame 10.
        if (count > 0 && l.frame < lastFrame) {
            char what[96];
            std::snprintf(what, sizeof what, "frame %u comes before frame %u of line %d", l.frame,
                          lastFrame, lastLine);
            return r.refuse(what, nullptr);
        }
        if (count == HAZ_SCRIPT_MAX_LAUNCHES)
            return r.refuse("more than 256 launches", nullptr);
        sStaged[count++] = l;
        lastFrame = l.frame;
        lastLine = r.line;
    }
    // Only on full success is the live table replaced and the cursor reset; any refusal above
    // leaves the held script and its progress as they were.
    for (int32_t i = 0; i < count; i++)
        sLaunches[i] = sStaged[i];
    sCount = count;
    sNext = 0;
    return true;
}

bool HAZScript_Load(const char* path, char* err, size_t errSize) {
    static char buf[kMaxFile];
    const long long n = hostReadWholeFile(path, buf, sizeof buf);
    // -2 is reported as too large and any other negative result as unreadable.
    if (n == -2) {
        std::snprintf(err, errSize, "hazard script '%s': over 65536 bytes", path);
        return false;
    }
    if (n < 0) {
        std::snprintf(err, errSize, "hazard script '%s' cannot be read", path);
        return false;
    }
    return HAZScript_Parse(buf, static_cast<size_t>(n), path, err, errSize);
}

// An empty option means no script; a script that fails to load halts with its message.
void HAZScript_LoadFromOptions() {
    const char* path = hostGetOptions().hazardsFile;
    if (path[0] == '\0')
        return;
    char err[HAZ_SCRIPT_ERROR_SIZE];
    if (!HAZScript_Load(path, err, sizeof err))
        OSHalt(err);
}

// Empties the live table without touching its entries.
void HAZScript_Clear() {
    sCount = 0;
    sNext = 0;
}

int32_t HAZScript_Count() {
    return sCount;
}

const HAZScriptLaunch* HAZScript_Launch(int32_t i) {
    return i >= 0 && i < sCount ? &sLaunches[i] : nullptr;
}

// Launches, in order, each entry whose frame is at or before frame, and returns how many it made:
// with entries at 10, 10 and 20, Run(15) makes two and a second Run(15) makes none.
int32_t HAZScript_Run(uint32_t frame) {
    int32_t made = 0;
    while (sNext < sCount && sLaunches[sNext].frame <= frame) {
        launch(sLaunches[sNext++]);
        made++;
    }
    return made;
}
