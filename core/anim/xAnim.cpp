/*
 * Builds animation files over raw skeletal or morph data, builds animation tables of states,
 * transitions and effects from name lists and patterns, and runs players that advance, transition,
 * blend and pose models. A file wraps one raw animation or a grid of them; xAnimCalcPhysicsData
 * lifts bone 1's motion out of the raw data into a root-motion curve, which is recorded in the
 * sCurves side table. Tables are filled by xAnimTableNewState, then xAnimTableNewTransition
 * (expanded over matching states by matchInner into per-state priority lists), then the
 * file-adding calls. A player comes from xAnimPoolInit/xAnimPoolAlloc and, each frame, goes
 * through xAnimPlayChooseTransition, xAnimPlayUpdate (SingleUpdate per single) and xAnimPlayEval.
 * The static work areas sWork, sCompose and sChoice, and the two temporary pools, are shared by
 * every call.
 */
#include "core/anim/xAnim.h"

#include "core/math/xQuat.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xMorph.h"
#include "core/str/xString.h"
#include "core/util/xEndian.h"
#include "platform/anim/iAnim.h"
#include "core/math/xRand.h"
#include "core/mem/xMemPool.h"
#include "core/model/xModel.h"
#include "platform/model/iModel.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// The poses a grid blend needs besides the caller's: the animation work area.
struct animWork {
    // Index 0 and index 1 are two separate scratch poses: a grid blend needs two at once for its
    // far row, and xAnimCalcPhysicsData reuses index 0.
    xVec3 tran[2][IANIM_MAX_BONES];
    xQuat quat[2][IANIM_MAX_BONES];
};
// Holds nothing between calls; whatever a call writes here is only valid until the next call that
// uses it.
animWork sWork;

// Root-motion curves live here, never in the raw data: the data's curve slot holds the
// 1-based index of its entry, and the entry names the raw data it belongs to, so data
// loaded fresh (slot 0) or at the address of data gone since never finds a stale curve.
// An entry is also stale once the memory level its curve was allocated on is popped, even
// when a later scene pushes a level of the same depth: the entry keeps the push's serial.
constexpr uint32_t kCurveEntries = 256;
// raw is the data whose header slot points here; level and serial are the memory base level, and
// that level's serial, current when the curve was allocated.
struct curveEntry {
    void* raw;
    xAnimPhysicsData* curve;
    int level;
    uint32_t serial;
};
// Entry i is named by the value i + 1 in a raw header's Curve field, so that 0 can mean no curve.
curveEntry sCurves[kCurveEntries];

// Compares the first 32-bit word, read big-endian, with the morph magic; null data is never morph.
bool isMorph(void* raw) {
    return raw != nullptr && static_cast<const be<uint32_t>*>(raw)->get() == XMORPH_SEQ_MAGIC;
}

// A live entry needs its level not yet popped (no deeper than the current base) and that level's
// serial unchanged. Reading the same depth with a different serial means the level was popped and
// pushed again, and the curve's memory is gone.
bool curveLive(const curveEntry& e) {
    return e.raw != nullptr && e.level <= xMemGetBase() && xMemGetBaseSerial(e.level) == e.serial;
}

// Data that can give a root-motion curve: SKB data with two or more times and a bone 1.
iAnimSKBHeader* curveSource(void* raw) {
    // Fewer than two bones means there is no bone 1 to take motion from.
    if (iAnimBoneCount(raw) < 2)
        return nullptr;
    iAnimSKBHeader* hdr = static_cast<iAnimSKBHeader*>(raw);
    // One time gives nothing to interpolate, so at least two are needed.
    return hdr->TimeCount >= 2 ? hdr : nullptr;
}

float rawDuration(void* raw) {
    return isMorph(raw) ? xMorphSeqDuration(static_cast<xMorphSeqFile*>(raw)) : iAnimDuration(raw);
}

// Allocates the header and the n raw pointers as one block. Flags come from the first raw only:
// morph data sets the morph flag, and any grid larger than 1x1 sets the bilinear flag. On
// allocation failure it returns null and leaves the list untouched.
xAnimFile* fileNew(void** raws, const char* name, uint32_t id, uint32_t flags, xAnimFile** list,
                   uint32_t width, uint32_t height) {
    // The grid is stored row by row: index = row * width + column, so a 3x2 grid holds 6 pointers
    // and row 1, column 2 is index 5.
    const uint32_t n = width * height;
    xAnimFile* file =
        static_cast<xAnimFile*>(xMemAlloc(gActiveHeap, sizeof(xAnimFile) + n * sizeof(void*), 0));
    if (file == nullptr)
        return nullptr;
    void* first = raws[0];
    if (isMorph(first))
        flags |= XANIM_FILE_MORPH;
    if (width > 1 || height > 1)
        flags |= XANIM_FILE_BILINEAR;
    file->Next = nullptr;
    file->Name = name;
    file->ID = id;
    file->FileFlags = flags;
    file->Duration = rawDuration(first);
    // A pingpong file plays forward and then back, so one cycle lasts twice the raw duration. For
    // example, raw 1.5 s gives 3 s.
    if (flags & XANIM_FILE_PINGPONG)
        file->Duration *= 2.0f;
    file->TimeOffset = 0.0f;
    // A bone count of 0 for morph files makes xAnimFileEval return at once.
    file->BoneCount = (flags & XANIM_FILE_MORPH) ? 0 : uint16_t(iAnimBoneCount(first));
    file->NumAnims[0] = uint8_t(width);
    file->NumAnims[1] = uint8_t(height);
    // The pointer array lives just past the header, in the same allocation.
    file->RawData = reinterpret_cast<void**>(file + 1);
    for (uint32_t i = 0; i < n; i++)
        file->RawData[i] = raws[i];
    file->PhysicsData = nullptr;
    // New files are pushed on the front of the caller's list.
    if (list != nullptr) {
        file->Next = *list;
        *list = file;
    }
    return file;
}

// The pose of P blended toward Q by f, into out.
void blendPoses(float f, uint32_t bones, xVec3* tp, xQuat* qp, xVec3* tq, xQuat* qq, xVec3* to,
                xQuat* qo) {
    // Passes f as the blend time with a rate of 1, no fade table and no per-bone weights. The
    // output may be the same arrays as P, which the grid blend relies on.
    iAnimBlend(f, 1.0f, nullptr, nullptr, bones, tp, qp, tq, qq, to, qo);
}

} // namespace

// A single raw forms a 1x1 grid, and its ID is the hash of the name.
xAnimFile* xAnimFileNew(void* rawData, const char* name, uint32_t flags, xAnimFile** list) {
    return fileNew(&rawData, name, xStrHash(name), flags, list, 1, 1);
}

// Each side is stored in a uint8_t NumAnims entry, so 0 and anything above 255 are refused before
// allocation.
xAnimFile* xAnimFileNewBilinear(void** rawData, const char* name, uint32_t id, uint32_t flags,
                                xAnimFile** list, uint32_t width, uint32_t height) {
    if (width == 0 || height == 0 || width > 255 || height > 255)
        return nullptr;
    return fileNew(rawData, name, id, flags, list, width, height);
}

// The offset is capped so that at least 0.1 s of raw data remains, and the duration is capped to
// what remains after the offset. Example: raw 2.0, offset 1.95, duration 0.5 gives offset 1.9 and
// duration 0.1, which pingpong then doubles to 0.2.
void xAnimFileSetTime(xAnimFile* file, float duration, float timeOffset) {
    const float raw = rawDuration(file->RawData[0]);
    file->TimeOffset = timeOffset < raw - 0.1f ? timeOffset : raw - 0.1f;
    const float left = raw - file->TimeOffset;
    file->Duration = duration < left ? duration : left;
    if (file->FileFlags & XANIM_FILE_PINGPONG)
        file->Duration *= 2.0f;
}

void xAnimFileEval(xAnimFile* file, float time, float* bilinear, uint32_t flags,
                   xVec3* translations, xQuat* rotations, float*) {
    // Morph weights come from the morph sequence, and data that is not skeletal has no
    // bones to give.
    if ((file->FileFlags & XANIM_FILE_MORPH) || file->BoneCount == 0)
        return;
    // bones counts only what the grid blend mixes: 1 when only the root is asked for, one less
    // when the root is skipped.
    uint32_t bones = (flags & IANIM_EVAL_ROOT_ONLY) ? 1 : file->BoneCount;
    if (flags & IANIM_EVAL_SKIP_ROOT)
        bones = bones > 0 ? bones - 1 : 0;
    if (bones == 0)
        return;

    float t = time;
    // The negated test also sends NaN and negative times to 0.
    if (!(t > 0.0f))
        t = 0.0f;
    if (t > file->Duration)
        t = file->Duration;
    float rawTime = file->TimeOffset + t;
    // Reversed files, and the second half of a pingpong cycle, read the raw data backwards.
    // Example: pingpong Duration 4 over 2 s of raw data, offset 0, t = 3 gives rawTime 1.
    if ((file->FileFlags & XANIM_FILE_REVERSED) ||
        ((file->FileFlags & XANIM_FILE_PINGPONG) && t > file->Duration * 0.5f))
        rawTime = file->TimeOffset + file->Duration - t;

    // Without grid coordinates, or for a 1x1 file, only the first raw is evaluated.
    if (bilinear == nullptr || !(file->FileFlags & XANIM_FILE_BILINEAR)) {
        iAnimEval(file->RawData[0], rawTime, flags, translations, rotations);
        return;
    }

    uint32_t lo[2], hi[2];
    float frac[2];
    // k = 0 is the column axis (width) and k = 1 the row axis (height). Each coordinate is clamped
    // to [0, n-1] and split into lo, hi and frac. Example: n = 3, p = 1.25 gives lo 1, hi 2, frac
    // 0.25; p = 5 clamps to 2, giving lo 2, hi 2, frac 0.
    for (int k = 0; k < 2; k++) {
        const uint32_t n = file->NumAnims[k];
        float p = bilinear[k];
        if (!(p > 0.0f))
            p = 0.0f;
        if (p > float(n - 1))
            p = float(n - 1);
        lo[k] = uint32_t(p);
        frac[k] = p - float(lo[k]);
        hi[k] = lo[k] + 1 < n ? lo[k] + 1 : lo[k];
    }
    const uint32_t w = file->NumAnims[0];
    // a, b, c and d are the corners (lo row, lo column), (lo row, hi column), (hi row, lo column)
    // and (hi row, hi column) of the cell that holds the coordinates.
    void* a = file->RawData[lo[1] * w + lo[0]];
    void* b = file->RawData[lo[1] * w + hi[0]];
    void* c = file->RawData[hi[1] * w + lo[0]];
    void* d = file->RawData[hi[1] * w + hi[0]];
    xVec3* t1 = sWork.tran[0];
    xQuat* q1 = sWork.quat[0];
    xVec3* t2 = sWork.tran[1];
    xQuat* q2 = sWork.quat[1];

    // Corner a goes straight into the caller's arrays. Only corners whose fraction is nonzero are
    // evaluated: frac (0.5, 0) reads a and b, frac (0, 0.3) reads a and c, and only both nonzero
    // reads all four. The far row is blended across columns in sWork before the two rows are
    // blended.
    iAnimEval(a, rawTime, flags, translations, rotations);
    if (frac[0] != 0.0f) {
        iAnimEval(b, rawTime, flags, t1, q1);
        blendPoses(frac[0], bones, translations, rotations, t1, q1, translations, rotations);
        if (frac[1] != 0.0f) {
            iAnimEval(c, rawTime, flags, t1, q1);
            iAnimEval(d, rawTime, flags, t2, q2);
            blendPoses(frac[0], bones, t1, q1, t2, q2, t1, q1);
            blendPoses(frac[1], bones, translations, rotations, t1, q1, translations, rotations);
        }
    } else if (frac[1] != 0.0f) {
        iAnimEval(c, rawTime, flags, t1, q1);
        blendPoses(frac[1], bones, translations, rotations, t1, q1, translations, rotations);
    }
}

// Finds a curve through the 1-based slot stored in the SKB header. Slot 0 or a slot past the table
// gives null, and so does an entry that names other data or is no longer live.
xAnimPhysicsData* xAnimRawPhysicsData(void* rawData) {
    if (iAnimBoneCount(rawData) == 0)
        return nullptr;
    const uint32_t slot = static_cast<iAnimSKBHeader*>(rawData)->Curve;
    if (slot == 0 || slot > kCurveEntries)
        return nullptr;
    const curveEntry& e = sCurves[slot - 1];
    return e.raw == rawData && curveLive(e) ? e.curve : nullptr;
}

// A curve already made for the first raw is shared as it is. Otherwise the code collects the
// grid's distinct qualifying raws and reserves one free sCurves entry for each. It then extracts
// bone 1's translation (and yaw) from the first raw into a new curve, removes the start-to-end
// drift, adjusts every raw, and finally records the entries. Each early return happens before any
// raw data is changed.
void xAnimCalcPhysicsData(xAnimFile* file, xAnimFile* base) {
    void* firstRaw = file->RawData[0];
    if (xAnimPhysicsData* shared = xAnimRawPhysicsData(firstRaw)) {
        file->PhysicsData = shared;
        return;
    }
    iAnimSKBHeader* first = curveSource(firstRaw);
    if (first == nullptr)
        return;

    // The raw animations of the grid, each once: a raw listed twice must not lose its
    // motion twice.
    const uint32_t n = uint32_t(file->NumAnims[0]) * file->NumAnims[1];
    // Holds at most 1024 distinct raws; a 255x255 grid can list more, and the loop stops
    // collecting once the array is full.
    void* raws[256 * 4];
    uint32_t rawCount = 0;
    for (uint32_t i = 0; i < n && rawCount < sizeof(raws) / sizeof(raws[0]); i++) {
        if (curveSource(file->RawData[i]) == nullptr)
            continue;
        bool seen = false;
        for (uint32_t j = 0; j < rawCount; j++)
            seen = seen || raws[j] == file->RawData[i];
        if (!seen)
            raws[rawCount++] = file->RawData[i];
    }

    // One side entry per raw animation that will share the curve.
    uint32_t entries[sizeof(raws) / sizeof(raws[0])];
    uint32_t found = 0;
    // Stale entries are reused as well as empty ones. If too few are free, the function returns
    // with nothing changed.
    for (uint32_t e = 0; e < kCurveEntries && found < rawCount; e++)
        if (!curveLive(sCurves[e]))
            entries[found++] = e;
    if (found < rawCount)
        return;

    const uint32_t flags = file->FileFlags;
    uint8_t axes[3] = {uint8_t((flags & XANIM_FILE_ROOT_X) != 0),
                       uint8_t((flags & XANIM_FILE_ROOT_Y) != 0),
                       uint8_t((flags & XANIM_FILE_ROOT_Z) != 0)};
    const bool yaw = (flags & XANIM_FILE_ROOT_YAW) != 0;
    // The sample count is taken from the first raw's bone 1; a raw with no samples gives no curve.
    const uint32_t count = _iAnimSKBNumExtract(first, 1);
    if (count == 0)
        return;
    // Sample counts follow from the data's times: sizes are reckoned in 64 bits, and a curve
    // or a scratch block that no allocation can hold gives no curve at all.
    const uint64_t size = sizeof(xAnimPhysicsData) + uint64_t(count) * sizeof(xVec3) +
                          (yaw ? uint64_t(count) * sizeof(float) : 0);
    // Layout of the one block: the header, then count translations, then count yaw values when yaw
    // is on.
    if (size > 0xFFFFFFFFu)
        return;
    // Every other raw's temporary block must also fit 32 bits. This is checked before the curve is
    // allocated, so a refusal leaves no half-changed data.
    for (uint32_t r = 1; r < rawCount; r++)
        if (uint64_t(_iAnimSKBNumExtract(static_cast<iAnimSKBHeader*>(raws[r]), 1)) *
                sizeof(xVec3) >
            0xFFFFFFFFu)
            return;
    xAnimPhysicsData* curve =
        static_cast<xAnimPhysicsData*>(xMemAlloc(gActiveHeap, uint32_t(size), 0));
    if (curve == nullptr)
        return;
    curve->Translation = reinterpret_cast<xVec3*>(curve + 1);
    curve->Yaw = yaw ? reinterpret_cast<float*>(curve->Translation + count) : nullptr;

    // Bone 1 at time 0 of this file's data and of the base file's.
    void* endRaw = base != nullptr && curveSource(base->RawData[0]) ? base->RawData[0] : firstRaw;
    xVec3* tran = sWork.tran[0];
    xQuat* quat = sWork.quat[0];
    iAnimEval(firstRaw, 0.0f, 0, tran, quat);
    float s[3] = {tran[1].x, tran[1].y, tran[1].z};
    xQuat sq = quat[1];
    iAnimEval(endRaw, 0.0f, 0, tran, quat);
    float e[3] = {tran[1].x, tran[1].y, tran[1].z};
    xQuat eq = quat[1];
    // Axes that are not extracted get zero start and end, so they carry no drift and no
    // adjustment.
    for (int k = 0; k < 3; k++)
        if (!axes[k])
            s[k] = e[k] = 0.0f;

    // written may be smaller than count, and only written samples count from here on.
    const uint32_t written =
        _iAnimSKBExtractTranslateAxis(first, 1, curve->Translation, int(count), axes);
    // The other raws' samples go to a temporary block that is popped at once; only the first raw's
    // samples form the curve.
    for (uint32_t r = 1; r < rawCount; r++) {
        iAnimSKBHeader* other = static_cast<iAnimSKBHeader*>(raws[r]);
        const uint32_t otherCount = _iAnimSKBNumExtract(other, 1);
        xVec3* dropped =
            static_cast<xVec3*>(xMemPushTemp(uint32_t(uint64_t(otherCount) * sizeof(xVec3))));
        if (dropped != nullptr) {
            _iAnimSKBExtractTranslateAxis(other, 1, dropped, int(otherCount), axes);
            xMemPopTemp(dropped);
        }
    }
    xVec3* pos = curve->Translation;
    const xVec3 drift = {e[0] - s[0], e[1] - s[1], e[2] - s[2]};
    // Each sample becomes its offset from sample 0, less a share of the drift that grows along the
    // curve. Example: written 3, pos (1,0,0), (2,0,0), (5,0,0), drift (2,0,0) gives pos[2] = 5 - 1
    // - 2 = 2. pos[0] is zeroed only afterwards because the loop reads it, and with one sample the
    // loop never divides by zero.
    for (uint32_t i = 1; i < written; i++)
        pos[i] = pos[i] - (pos[0] + drift * (float(i) / float(written - 1)));
    if (written > 0)
        pos[0] = {0.0f, 0.0f, 0.0f};
    // Every collected raw, the first included, is adjusted with the same start and end.
    for (uint32_t r = 0; r < rawCount; r++)
        _iAnimSKBAdjustTranslate(static_cast<iAnimSKBHeader*>(raws[r]), 1, s, e);

    if (yaw) {
        const float y0 = QuatToYaw(&sq);
        const float yE = QuatToYaw(&eq);
        const uint32_t yaws = _iAnimSKBExtractYaw(first, 1, curve->Yaw, int(count));
        for (uint32_t r = 1; r < rawCount; r++) {
            iAnimSKBHeader* other = static_cast<iAnimSKBHeader*>(raws[r]);
            const uint32_t otherCount = _iAnimSKBNumExtract(other, 1);
            float* dropped =
                static_cast<float*>(xMemPushTemp(uint32_t(uint64_t(otherCount) * sizeof(float))));
            if (dropped != nullptr) {
                _iAnimSKBExtractYaw(other, 1, dropped, int(otherCount));
                xMemPopTemp(dropped);
            }
        }
        float* y = curve->Yaw;
        // Yaw is treated like translation: each sample minus the first, less a linear share of (yE
        // - y0), and then the first is zeroed.
        for (uint32_t i = 1; i < yaws; i++)
            y[i] -= y[0] + (yE - y0) * (float(i) / float(yaws - 1));
        if (yaws > 0)
            y[0] = 0.0f;
        for (uint32_t r = 0; r < rawCount; r++)
            _iAnimSKBAdjustYaw(static_cast<iAnimSKBHeader*>(raws[r]), 1, y0, yE);
    }

    // Every raw of the grid gets its own entry pointing at the same curve, stamped with the
    // current base level and serial, and its header gets that entry's 1-based slot.
    curve->NumData = written;
    const int level = xMemGetBase();
    const uint32_t serial = xMemGetBaseSerial(level);
    for (uint32_t r = 0; r < rawCount; r++) {
        sCurves[entries[r]] = {raws[r], curve, level, serial};
        static_cast<iAnimSKBHeader*>(raws[r])->Curve = entries[r] + 1;
    }
    file->PhysicsData = curve;
}

// ---- Animation tables ----

uint32_t gxAnimUseGrowAlloc = 0;

namespace {

// Separators that split source and name lists into tokens.
constexpr const char* kSeparators = " ,\t\n\r";
// A source token holding any of these is matched as a pattern against every state name; other
// tokens are looked up by hash.
constexpr const char* kPatternChars = "#+*?{}()<>|;";

// Table records: grown onto the heap's last block while a table reader asks for it. Sizes
// stay multiples of 8 so the records keep their pointers aligned.
// Sizes come in 64 bits (counts from the animation tables decide some): one that does not fit
// the heap's 32-bit sizes once rounded to 8 bytes is refused.
void* tableAlloc(uint64_t bytes) {
    // The limit keeps the rounding below from wrapping past 32 bits: 0xFFFFFFF9 plus 7 would
    // overflow.
    if (bytes > 0xFFFFFFF8u)
        return nullptr;
    // Rounds up to a multiple of 8. Example: 13 bytes become 16.
    const uint32_t size = (static_cast<uint32_t>(bytes) + 7u) & ~7u;
    // A grown block is used only when it comes back 8-aligned; otherwise the request falls back to
    // an ordinary 8-aligned allocation.
    if (gxAnimUseGrowAlloc) {
        void* p = xMemGrowAlloc(gActiveHeap, size);
        if (p != nullptr && (reinterpret_cast<uintptr_t>(p) & 7u) == 0)
            return p;
    }
    return xMemAlloc(gActiveHeap, size, 8);
}

bool isSeparator(char c) {
    // strchr would find the string's terminator for c == 0, so the end of the text is excluded
    // first.
    return c != 0 && std::strchr(kSeparators, c) != nullptr;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Index just past the group that opens at pattern[i] ('('), nested groups skipped.
int groupEnd(const char* pattern, int len, int i) {
    int depth = 0;
    for (; i < len; i++) {
        if (pattern[i] == '(')
            depth++;
        else if (pattern[i] == ')' && --depth == 0)
            return i + 1;
    }
    return len;
}

// End of the alternative starting at i inside a group: the next '|' or ')' at its level.
int alternativeEnd(const char* pattern, int len, int i) {
    // Nested groups are skipped whole, so their '|' does not end the alternative. Example:
    // "a(b|c)|d" from 0 gives 6.
    while (i < len && pattern[i] != '|' && pattern[i] != ')') {
        if (pattern[i] == '(')
            i = groupEnd(pattern, len, i);
        else
            i++;
    }
    return i;
}

// The capture and test brackets match no characters, so a star looks past them for what stops it.
bool isMark(char c) {
    return c == '{' || c == '}' || c == '<' || c == '>';
}

// Whether c stops a star whose stop character is s.
bool stops(char s, char c) {
    if (s == '#')
        return isDigit(c);
    if (s == '*' || s == '+' || s == '?')
        return true;
    return s == c;
}

// Whether c stops the star at pattern[i].
bool starStops(const char* pattern, int len, int i, char c) {
    int j = i + 1;
    while (j < len && isMark(pattern[j]))
        j++;
    if (j >= len)
        return false;
    if (pattern[j] != '(')
        return stops(pattern[j], c);
    const int end = groupEnd(pattern, len, j) - 1;
    int a = j + 1;
    // Inside a following group the star stops at a character that would stop it for the first
    // element of any alternative. A group that opens an alternative is skipped to the element
    // after it, and an empty alternative contributes nothing. Example: "*(L|R)" stops at 'L' or
    // 'R'.
    while (a < end) {
        int k = a;
        for (;;) {
            while (k < end && isMark(pattern[k]))
                k++;
            if (k < end && pattern[k] == '(')
                k = groupEnd(pattern, len, k);
            else
                break;
        }
        if (k < end && pattern[k] != '|' && stops(pattern[k], c))
            return true;
        a = alternativeEnd(pattern, len, a) + 1;
    }
    return false;
}

// Walks the pattern once, with n the position in the name and c the bytes of captures written.
// Captures are packed as NUL-terminated strings in order. The name need not be used up: callers
// test name[used] themselves. With caps null, captures are only counted against capRoom.
bool matchInner(const char* name, const char* pattern, int len, char* caps, int capRoom,
                int* consumed, int* capBytes) {
    int n = 0;
    int c = 0;
    int open[8];
    int opened = 0;
    for (int i = 0; i < len;) {
        const char p = pattern[i];
        // '#' takes one or more digits.
        if (p == '#') {
            if (!isDigit(name[n]))
                return false;
            while (isDigit(name[n]))
                n++;
            i++;
        } else if (p == '?') {
            if (name[n] == 0)
                return false;
            n++;
            i++;
        } else if (p == '*' || p == '+') {
            if (p == '+') {
                if (name[n] == 0)
                    return false;
                n++;
            }
            while (name[n] != 0 && !starStops(pattern, len, i, name[n]))
                n++;
            i++;
        } else if (p == '{') {
            // At most 8 captures may be open at once; a ninth '{' fails the match.
            if (opened == 8)
                return false;
            open[opened++] = n;
            i++;
        } else if (p == '}' && opened > 0) {
            const int from = open[--opened];
            const int size = n - from;
            // The room includes the terminator. Example: capRoom 8 and c = 3 allow a 4-character
            // capture (3 + 4 + 1 = 8) but refuse 5 characters.
            if (c + size + 1 > capRoom)
                return false; // the capture does not fit: refused
            if (caps != nullptr) {
                std::memcpy(caps + c, name + from, static_cast<size_t>(size));
                caps[c + size] = 0;
            }
            c += size + 1;
            i++;
        } else if (p == '(') {
            const int end = groupEnd(pattern, len, i) - 1;
            bool matched = false;
            // Alternatives are tried in order and the first that matches is kept; later pattern
            // elements never make it try another. An empty alternative never matches.
            for (int a = i + 1; a < end && !matched;) {
                const int ae = alternativeEnd(pattern, len, a);
                int used = 0;
                int bytes = 0;
                if (ae > a &&
                    matchInner(name + n, pattern + a, ae - a, caps != nullptr ? caps + c : nullptr,
                               capRoom - c, &used, &bytes)) {
                    n += used;
                    c += bytes;
                    matched = true;
                }
                a = ae + 1;
            }
            if (!matched)
                return false;
            i = end + 1;
        } else if (p == '<') {
            // "<A;B>" requires A to match here and B not to match at the same place. Only A
            // advances the name and keeps captures; a missing '>' lets the test run to the
            // pattern's end.
            int close = i + 1;
            int semi = -1;
            while (close < len && pattern[close] != '>') {
                if (pattern[close] == ';' && semi < 0)
                    semi = close;
                close++;
            }
            const int aEnd = semi >= 0 ? semi : close;
            int used = 0;
            int bytes = 0;
            if (!matchInner(name + n, pattern + i + 1, aEnd - i - 1,
                            caps != nullptr ? caps + c : nullptr, capRoom - c, &used, &bytes))
                return false;
            if (semi >= 0) {
                char discard[XANIM_NAME_BUFFER];
                int u2 = 0;
                int b2 = 0;
                // B's captures go to a local buffer that is thrown away.
                if (matchInner(name + n, pattern + semi + 1, close - semi - 1, discard,
                               sizeof(discard), &u2, &b2))
                    return false;
            }
            n += used;
            c += bytes;
            i = close < len ? close + 1 : len;
        } else {
            if (name[n] != p)
                return false;
            n++;
            i++;
        }
    }
    if (consumed != nullptr)
        *consumed = n;
    if (capBytes != nullptr)
        *capBytes = c;
    return true;
}

// Next token of a source list: start and length; false when none is left.
bool nextToken(const char*& cursor, const char** start, int* length) {
    while (isSeparator(*cursor))
        cursor++;
    if (*cursor == 0)
        return false;
    *start = cursor;
    while (*cursor != 0 && !isSeparator(*cursor))
        cursor++;
    *length = static_cast<int>(cursor - *start);
    return true;
}

bool hasPatternChar(const char* s, int length) {
    for (int i = 0; i < length; i++) {
        if (std::strchr(kPatternChars, s[i]) != nullptr)
            return true;
    }
    return false;
}

// '@' or '~' in a destination name makes one transition per matched source, each with its own
// destination.
bool hasDestPatternChar(const char* s) {
    return s != nullptr && (std::strchr(s, '@') != nullptr || std::strchr(s, '~') != nullptr);
}

// The destination name for one source: the pattern with each '@' or '~' replaced by the
// next capture. False when it does not fit the buffer or runs out of captures.
bool buildDestName(const char* pattern, const char* caps, int capBytes, char* out, char* lastMark) {
    uint32_t o = 0;
    int c = 0;
    *lastMark = 0;
    for (const char* p = pattern; *p != 0; p++) {
        if (*p == '@' || *p == '~') {
            *lastMark = *p;
            if (c >= capBytes)
                return false;
            const size_t size = std::strlen(caps + c);
            if (o + size >= XANIM_NAME_BUFFER)
                return false;
            std::memcpy(out + o, caps + c, size);
            o += static_cast<uint32_t>(size);
            c += static_cast<int>(size) + 1;
        } else {
            if (o + 1 >= XANIM_NAME_BUFFER)
                return false;
            out[o++] = *p;
        }
    }
    out[o] = 0;
    return true;
}

// Whether N goes in front of M in a list at M's place (M not the head).
bool goesBefore(const xAnimTransition* n, const xAnimTransition* m) {
    if (m->Priority < n->Priority)
        return true;
    return m->Priority == n->Priority && (n->Conditional != nullptr || m->Conditional == nullptr);
}

// The head gets its own test because goesBefore is only applied to the nodes after it. An
// equal-priority head keeps its place unless N is conditional and the head is not.
void insertByPriority(xAnimTransitionList** list, xAnimTransitionList* node) {
    xAnimTransitionList* head = *list;
    const xAnimTransition* n = node->T;
    if (head == nullptr || head->T->Priority < n->Priority ||
        (head->T->Priority == n->Priority && n->Conditional != nullptr &&
         head->T->Conditional == nullptr)) {
        node->Next = head;
        *list = node;
        return;
    }
    xAnimTransitionList* prev = head;
    while (prev->Next != nullptr && !goesBefore(n, prev->Next->T))
        prev = prev->Next;
    node->Next = prev->Next;
    prev->Next = node;
}

// Compares by pointer, so a copy of a transition counts as a different one.
bool listHolds(const xAnimTransitionList* list, const xAnimTransition* t) {
    for (; list != nullptr; list = list->Next) {
        if (list->T == t)
            return true;
    }
    return false;
}

// One matched source of an expansion.
struct sourceMatch {
    xAnimState* state;
    xAnimTransition* tran;
};

} // namespace

// The table is pairs that end with a first value of 0xFFFF. Each pair gives first / 1024 plus 1024
// / second (the second part only when second is nonzero), and the rate is the reciprocal of the
// longest. Example: {512, 2048} gives 0.5 + 0.5 = 1.0, a rate of 1. An empty table gives 0.
float xAnimFadeTableRate(const uint16_t* fadeTable) {
    float longest = 0.0f;
    for (const uint16_t* pair = fadeTable; pair[0] != 0xFFFF; pair += 2) {
        const float t = float(pair[0]) / 1024.0f + (pair[1] != 0 ? 1024.0f / float(pair[1]) : 0.0f);
        if (t > longest)
            longest = t;
    }
    return longest != 0.0f ? 1.0f / longest : 0.0f;
}

// Gives matchInner a full name buffer of capture room and returns 1 or 0.
int _xCheckAnimNameInner(const char* name, const char* pattern, int patternLength, char* captures,
                         int* consumed, int* captureBytes) {
    return matchInner(name, pattern, patternLength, captures, int(XANIM_NAME_BUFFER), consumed,
                      captureBytes)
               ? 1
               : 0;
}

xAnimTable* xAnimTableNew(const char* name, uint32_t userFlags) {
    xAnimTable* table = static_cast<xAnimTable*>(xMemAlloc(gActiveHeap, sizeof(xAnimTable), 8));
    if (table == nullptr)
        return nullptr;
    table->Name = name;
    table->UserFlags = userFlags;
    return table;
}

// When a fade table is given, the rate derived from it replaces fadeRate, and the table is kept in
// FadeOffset.
xAnimState* xAnimTableNewState(xAnimTable* table, const char* name, uint32_t flags,
                               uint32_t userFlags, float speed, float* boneBlend, float* timeSnap,
                               float fadeRate, uint16_t* fadeTable, void* callbackData,
                               xAnimStateBeforeEnter beforeEnter, xAnimStateCallback stateCallback,
                               xAnimBeforeMatrices beforeAnimMatrices) {
    xAnimState* state = static_cast<xAnimState*>(tableAlloc(sizeof(xAnimState)));
    if (state == nullptr)
        return nullptr;
    state->Name = name;
    state->ID = xStrHash(name);
    state->Flags = flags;
    state->UserFlags = userFlags;
    state->Speed = speed;
    state->BoneBlend = boneBlend;
    state->TimeSnap = timeSnap;
    state->FadeRecip = fadeTable != nullptr ? xAnimFadeTableRate(fadeTable) : fadeRate;
    state->FadeOffset = fadeTable;
    state->CallbackData = callbackData;
    state->BeforeEnter = beforeEnter;
    state->StateCallback = stateCallback;
    state->BeforeAnimMatrices = beforeAnimMatrices;
    // The first state stays the head (every player starts there); later ones go after it.
    if (table->StateList == nullptr) {
        table->StateList = state;
    } else {
        state->Next = table->StateList->Next;
        table->StateList->Next = state;
    }
    return state;
}

// A linear search by hash; the first state in list order with that ID wins.
xAnimState* xAnimTableGetStateID(xAnimTable* table, uint32_t id) {
    for (xAnimState* s = table->StateList; s != nullptr; s = s->Next) {
        if (s->ID == id)
            return s;
    }
    return nullptr;
}

xAnimState* xAnimTableGetState(xAnimTable* table, const char* name) {
    return xAnimTableGetStateID(table, xStrHash(name));
}

// A plain destination is looked up now, so it must already be a state of the table. A destination
// with '@' or '~' is resolved per source. A fade table overrides blendTime's rate. Every
// transition is pushed on TransitionList before it is added to its sources.
xAnimTransition* xAnimTableNewTransition(xAnimTable* table, const char* sourceList,
                                         const char* destName,
                                         xAnimTransitionConditional conditional,
                                         xAnimTransitionConditional callback, uint32_t flags,
                                         uint32_t userFlags, float srcTime, float destTime,
                                         uint16_t priority, uint16_t queuePriority, float blendTime,
                                         uint16_t* fadeTable) {
    xAnimTransition* t = static_cast<xAnimTransition*>(tableAlloc(sizeof(xAnimTransition)));
    if (t == nullptr)
        return nullptr;
    const bool perSource = hasDestPatternChar(destName);
    if (destName != nullptr && destName[0] != 0 && !perSource)
        t->Dest = xAnimTableGetState(table, destName);
    t->Conditional = conditional;
    t->Callback = callback;
    t->Flags = flags;
    t->UserFlags = userFlags;
    t->SrcTime = srcTime;
    t->DestTime = destTime;
    t->Priority = priority;
    t->QueuePriority = queuePriority;
    t->BlendRecip = blendTime != 0.0f ? 1.0f / blendTime : 0.0f;
    if (fadeTable != nullptr)
        t->BlendRecip = xAnimFadeTableRate(fadeTable);
    t->BlendOffset = fadeTable;
    t->Next = table->TransitionList;
    table->TransitionList = t;
    _xAnimTableAddTransition(table, t, sourceList, perSource ? destName : nullptr);
    return t;
}

void xAnimTableAddTransition(xAnimTable* table, xAnimTransition* tran, const char* sourceList) {
    _xAnimTableAddTransition(table, tran, sourceList, nullptr);
}

// Collects (state, transition) pairs from the source list in a 16 KiB scratch block, with the
// pairs placed 1024 bytes in. It then drops pairs that would repeat or loop onto their own state,
// settles rivalry among automatic transitions, and finally links one node per remaining pair. If
// the scratch block cannot be had, nothing is added.
void _xAnimTableAddTransition(xAnimTable* table, xAnimTransition* tran, const char* sourceList,
                              const char* destPattern) {
    if (sourceList == nullptr || tran == nullptr)
        return;
    void* scratch = xMemScratchPush(16384, 8);
    if (scratch == nullptr)
        return;
    sourceMatch* matches = reinterpret_cast<sourceMatch*>(static_cast<char*>(scratch) + 1024);
    const uint32_t room =
        destPattern != nullptr ? XANIM_MAX_PATTERN_SOURCES : (16384u - 1024u) / sizeof(sourceMatch);
    uint32_t count = 0;
    bool firstUsed = false;
    char caps[XANIM_NAME_BUFFER];
    char dest[XANIM_NAME_BUFFER];

    const char* cursor = sourceList;
    const char* token = nullptr;
    int length = 0;
    while (nextToken(cursor, &token, &length)) {
        // A plain token without a destination pattern is found by hash alone; an unknown name adds
        // nothing.
        if (destPattern == nullptr && !hasPatternChar(token, length)) {
            xAnimState* s =
                xAnimTableGetStateID(table, xStrHash(token, static_cast<unsigned long>(length)));
            if (s != nullptr && count < room)
                matches[count++] = {s, tran};
            continue;
        }
        // With a pattern, or with a per-source destination, every state is tested and only a match
        // that uses up the whole name counts.
        for (xAnimState* s = table->StateList; s != nullptr; s = s->Next) {
            int used = 0;
            int bytes = 0;
            if (s->Name == nullptr ||
                !matchInner(s->Name, token, length, caps, sizeof(caps), &used, &bytes) ||
                s->Name[used] != 0)
                continue;
            if (count >= room)
                break; // more sources than the expansion holds: the rest are refused
            // The first accepted source takes the transition itself; later ones take heap copies
            // whose Next is null, so the copies stay out of TransitionList. A '~' destination that
            // names no state skips the source, while an '@' destination keeps a null Dest.
            xAnimState* destState = tran->Dest;
            if (destPattern != nullptr) {
                char mark = 0;
                if (!buildDestName(destPattern, caps, bytes, dest, &mark))
                    continue; // a name that does not fit is refused
                destState = xAnimTableGetState(table, dest);
                if (destState == nullptr && mark == '~')
                    continue;
            }
            xAnimTransition* t = tran;
            if (destPattern != nullptr) {
                if (firstUsed) {
                    t = static_cast<xAnimTransition*>(tableAlloc(sizeof(xAnimTransition)));
                    if (t == nullptr)
                        continue;
                    *t = *tran;
                    t->Next = nullptr;
                }
                firstUsed = true;
                t->Dest = destState;
            }
            matches[count++] = {s, t};
        }
    }

    // Which sources take a new node; automatic transitions may compete for an old one.
    uint32_t nodes = 0;
    // A transition back to its own state is dropped unless that state's mode is AUTO_SELF. A
    // non-automatic transition needs a node unless its List already holds it.
    for (uint32_t i = 0; i < count; i++) {
        xAnimState* s = matches[i].state;
        xAnimTransition* t = matches[i].tran;
        if (t->Dest == s && (s->Flags & XANIM_STATE_MODE) != XANIM_STATE_AUTO_SELF) {
            matches[i].state = nullptr;
            continue;
        }
        if (!(t->Flags & XANIM_TRAN_AUTO)) {
            if (listHolds(s->List, t))
                matches[i].state = nullptr;
            else
                nodes++;
            continue;
        }
        if (listHolds(s->Default, t)) {
            matches[i].state = nullptr;
            continue;
        }
        // An automatic transition with the same Conditional and UserFlags as one already in
        // Default is a rival. At equal priority it takes the rival's node in place; at higher
        // priority it takes the node, which moves to its sorted place; at lower priority it is
        // dropped.
        xAnimTransitionList* rival = nullptr;
        xAnimTransitionList* prev = nullptr;
        for (xAnimTransitionList* n = s->Default; n != nullptr; prev = n, n = n->Next) {
            if (n->T->Conditional == t->Conditional && n->T->UserFlags == t->UserFlags) {
                rival = n;
                break;
            }
        }
        if (rival == nullptr) {
            nodes++;
            continue;
        }
        matches[i].state = nullptr;
        if (t->Priority == rival->T->Priority) {
            rival->T = t;
        } else if (t->Priority > rival->T->Priority) {
            rival->T = t;
            if (prev != nullptr)
                prev->Next = rival->Next;
            else
                s->Default = rival->Next;
            rival->Next = nullptr;
            insertByPriority(&s->Default, rival);
        }
    }

    // One block holds every new node. If it cannot be allocated, no node is linked at all.
    if (nodes > 0) {
        xAnimTransitionList* block =
            static_cast<xAnimTransitionList*>(tableAlloc(nodes * sizeof(xAnimTransitionList)));
        for (uint32_t i = 0, used = 0; block != nullptr && i < count; i++) {
            xAnimState* s = matches[i].state;
            if (s == nullptr)
                continue;
            xAnimTransitionList* node = &block[used++];
            node->T = matches[i].tran;
            node->Next = nullptr;
            insertByPriority((node->T->Flags & XANIM_TRAN_AUTO) ? &s->Default : &s->List, node);
        }
    }
    xMemScratchPop(scratch);
}

namespace {
void markSlot(xAnimTable* table, const xAnimState* state, const xAnimFile* file) {
    // Each slot sets one bit: states of morph files set MorphIndex and all others, including
    // states with no file, set AnimIndex.
    const uint32_t bit = 1u << (state->Flags & XANIM_STATE_SLOT);
    if (file != nullptr && (file->FileFlags & XANIM_FILE_MORPH))
        table->MorphIndex |= bit;
    else
        table->AnimIndex |= bit;
}
} // namespace

// Each listed name that is a state gets this file; unknown names are skipped, and a name given
// twice just sets the same file again.
void xAnimTableAddFile(xAnimTable* table, xAnimFile* file, const char* nameList) {
    if (nameList == nullptr)
        return;
    const char* cursor = nameList;
    const char* token = nullptr;
    int length = 0;
    while (nextToken(cursor, &token, &length)) {
        xAnimState* s =
            xAnimTableGetStateID(table, xStrHash(token, static_cast<unsigned long>(length)));
        if (s == nullptr)
            continue;
        s->Data = file;
        markSlot(table, s, file);
    }
}

xAnimState* xAnimTableAddFileID(xAnimTable* table, xAnimFile* file, uint32_t stateID,
                                uint32_t subStateID, uint32_t subStateCount) {
    xAnimState* s = xAnimTableGetStateID(table, stateID);
    if (s == nullptr)
        return nullptr;
    // The first sub-state call makes the set with room for subStateCount entries; that capacity is
    // fixed from then on. When the set is full or cannot be made, s is returned with its Data
    // unchanged.
    if (subStateID != 0) {
        xAnimFileSet* set = s->MultiFile;
        if (set == nullptr) {
            set = static_cast<xAnimFileSet*>(tableAlloc(
                sizeof(xAnimFileSet) + uint64_t(subStateCount) * sizeof(xAnimFileSetEntry)));
            if (set == nullptr)
                return s;
            set->Capacity = subStateCount;
            set->Entries = reinterpret_cast<xAnimFileSetEntry*>(set + 1);
            s->MultiFile = set;
        }
        if (set->Count >= set->Capacity)
            return s; // full to the capacity it was made with: refused
        set->Entries[set->Count++] = {subStateID, file};
    }
    // Data always follows the last file added, and xAnimDefaultBeforeEnter picks among the set's
    // entries on each entry into the state.
    s->Data = file;
    markSlot(table, s, file);
    return s;
}

xAnimEffect* xAnimStateNewEffect(xAnimState* state, uint16_t flags, uint16_t param, float startTime,
                                 float endTime, xAnimEffectCallback callback,
                                 uint32_t userDataSize) {
    // userDataSize bytes follow the record in the same allocation.
    xAnimEffect* e = static_cast<xAnimEffect*>(tableAlloc(sizeof(xAnimEffect) + userDataSize));
    if (e == nullptr)
        return nullptr;
    e->Flags = flags;
    e->Param = param;
    e->StartTime = startTime;
    e->EndTime = endTime;
    e->Callback = callback;
    xAnimEffect** link = &state->Effects;
    // Keeps the list sorted by StartTime; a new effect goes after existing ones with the same
    // start.
    while (*link != nullptr && (*link)->StartTime < startTime)
        link = &(*link)->Next;
    e->Next = *link;
    *link = e;
    return e;
}

void xAnimDefaultBeforeEnter(xAnimPlay*, xAnimState* state, void*) {
    xAnimFileSet* set = state->MultiFile;
    // std::rand picks the entry, so the choice follows the C library's seed.
    if (set != nullptr && set->Count > 0)
        state->Data = set->Entries[static_cast<uint32_t>(std::rand()) % set->Count].File;
}

// ---- The animation player ----

namespace {

// Both pools stay empty until xAnimTempTransitionInit or xAnimTempStateInit gives them a block;
// allocations from an empty pool fail.
xMemPool sxAnimTempStatePool;
xMemPool sxAnimTempTranPool;

// Poses of the composition: root plus at most 64 bones each.
struct composeWork {
    xVec3 outT[IANIM_MAX_BONES];
    xQuat outQ[IANIM_MAX_BONES];
    xVec3 ovT[IANIM_MAX_BONES];
    xQuat ovQ[IANIM_MAX_BONES];
    xVec3 oldT[IANIM_MAX_BONES];
    xQuat oldQ[IANIM_MAX_BONES];
};
// outT/outQ build the final pose, ovT/ovQ hold the current overlay single's pose, and oldT/oldQ
// hold a blend single's outgoing pose. Index 0 is the root.
composeWork sCompose;
// The chosen transition per destination slot.
xAnimTransition* sChoice[XANIM_STATE_SLOT + 1];

constexpr uint16_t kModelAnimate = XMODEL_ANIMATED;
constexpr uint16_t kModelChoose = XMODEL_CHOOSE_TRANSITION;
constexpr uint16_t kModelMorph = XMODEL_MORPH;

// A missing state or file counts as zero seconds.
float duration(const xAnimState* s) {
    return s != nullptr && s->Data != nullptr ? s->Data->Duration : 0.0f;
}

void* objectOf(const xAnimSingle* s) {
    return s->Play != nullptr ? s->Play->Object : nullptr;
}

// Only copies made by enterCopy go back to the pool; shared table states are never freed.
void stateRelease(xAnimState* s) {
    if (s != nullptr && (s->Flags & XANIM_STATE_TEMP_COPY))
        xMemPoolFree(&sxAnimTempStatePool, s);
}

// A temporary transition goes back only when the single no longer holds it.
void tranRelease(xAnimSingle* single, xAnimTransition* t) {
    // Callers clear Tran or ActiveTran before calling, so that the test lets the record go.
    if (t != nullptr && (t->Flags & XANIM_TRAN_TEMP) && single->Tran != t &&
        single->ActiveTran != t)
        xMemPoolFree(&sxAnimTempTranPool, t);
}

// The state a single enters: a private copy for flag 0x400. With the temporary pool out
// the shared state is played.
xAnimState* enterCopy(xAnimState* state) {
    // The copy's Next is cleared so it stays out of the table's list, and the TEMP_COPY flag lets
    // stateRelease return it.
    if (state == nullptr || !(state->Flags & XANIM_STATE_PRIVATE))
        return state;
    xAnimState* copy = static_cast<xAnimState*>(xMemPoolAlloc(&sxAnimTempStatePool));
    if (copy == nullptr)
        return state;
    *copy = *state;
    copy->Next = nullptr;
    copy->Flags |= XANIM_STATE_TEMP_COPY;
    return copy;
}

float randomTime(float d) {
    // Scales a 32-bit random value into [0, 1) and then by d. Example: 2^31 gives 0.5 d.
    return float(double(xrand_GenRandInt32()) * (1.0 / 4294967296.0)) * d;
}

// Used entries are packed from the start; the list ends at the first null Effect or at
// ActiveCount.
uint32_t activeUsed(const xAnimSingle* s) {
    uint32_t n = 0;
    while (n < s->ActiveCount && s->ActiveList[n].Effect != nullptr)
        n++;
    return n;
}

bool activeHolds(const xAnimSingle* s, const xAnimEffect* e) {
    for (uint32_t i = 0; i < s->ActiveCount && s->ActiveList[i].Effect != nullptr; i++) {
        if (s->ActiveList[i].Effect == e)
            return true;
    }
    return false;
}

void activeClear(xAnimSingle* s) {
    // Nulling the first entry empties the list, since every walk stops there.
    if (s->ActiveCount > 0)
        s->ActiveList[0].Effect = nullptr;
}

// Removes entry i: the last used entry moves into its place.
void activeRemove(xAnimSingle* s, uint32_t i) {
    // Order is not kept: with three used, removing 0 moves entry 2 to 0 and nulls slot 2. Callers
    // recheck index i instead of advancing.
    const uint32_t last = activeUsed(s) - 1;
    s->ActiveList[i] = s->ActiveList[last];
    s->ActiveList[last].Effect = nullptr;
}

// Starts an effect at time t: a start event, then at once a stop when it ends by then,
// else into the active list when it has an end or persists. An effect that would have to
// stay active on a full list is not started at all.
void effectStart(xAnimSingle* s, xAnimEffect* e, float t) {
    // Example: an effect with an end at 1.0 started at 1.2 gets a start and an immediate stop on a
    // stack entry. A persistent one gets a start and stays. One with neither flag gets only a
    // start and is not kept.
    const bool ended = (e->Flags & XANIM_EFFECT_HAS_END) && e->EndTime <= t;
    const bool stays = !ended && (e->Flags & (XANIM_EFFECT_HAS_END | XANIM_EFFECT_PERSISTENT)) != 0;
    const uint32_t used = activeUsed(s);
    if (stays && used >= s->ActiveCount)
        return;
    xAnimActiveEffect entry = {e, 0};
    xAnimActiveEffect* target = stays ? &s->ActiveList[used] : &entry;
    *target = {e, 0};
    // The following slot is nulled to keep the list terminated when there is room after the new
    // entry.
    if (stays && used + 1 < s->ActiveCount)
        s->ActiveList[used + 1].Effect = nullptr;
    if (e->Callback != nullptr)
        target->Handle = e->Callback(XANIM_EVENT_START, target, s, objectOf(s));
    if (ended && e->Callback != nullptr)
        e->Callback(XANIM_EVENT_STOP, target, s, objectOf(s));
}

void effectStop(xAnimSingle* s, xAnimActiveEffect* a) {
    if (a->Effect->Callback != nullptr)
        a->Effect->Callback(XANIM_EVENT_STOP, a, s, objectOf(s));
}

void effectsStop(xAnimSingle* s) {
    // A single with no state, or one whose effects were never started (LastTime -1), has nothing
    // to stop.
    if (s->State == nullptr || s->LastTime == -1.0f)
        return;
    for (uint32_t i = 0; i < s->ActiveCount && s->ActiveList[i].Effect != nullptr; i++) {
        if (s->ActiveList[i].Effect->Flags & (XANIM_EFFECT_HAS_END | XANIM_EFFECT_PERSISTENT))
            effectStop(s, &s->ActiveList[i]);
    }
    activeClear(s);
    // Effects the cursor never reached, and that are both enabled and marked run-if-skipped, still
    // get their start event, plus a stop when they have an end. The cursor is then cleared.
    for (xAnimEffect* e = s->Effect; e != nullptr; e = e->Next) {
        if ((e->Flags & (XANIM_EFFECT_ENABLED | XANIM_EFFECT_RUN_IF_SKIPPED)) !=
            (XANIM_EFFECT_ENABLED | XANIM_EFFECT_RUN_IF_SKIPPED))
            continue;
        xAnimActiveEffect entry = {e, 0};
        if (e->Callback != nullptr) {
            entry.Handle = e->Callback(XANIM_EVENT_START, &entry, s, objectOf(s));
            if (e->Flags & XANIM_EFFECT_HAS_END)
                e->Callback(XANIM_EVENT_STOP, &entry, s, objectOf(s));
        }
    }
    s->Effect = nullptr;
}

// Adds the curve's value at time to PhysicsDelta, rotates the running delta by minus the curve's
// yaw, and sets bit 0x4 of SingleFlags. SingleUpdate starts the delta at minus the curve at the
// frame's start time, so a step from 1.0 to 1.5 on the curve adds 0.5. Because sample 0 is zeroed,
// a loop wrap needs no second subtraction.
void addDelta(xAnimSingle* s, xAnimFile* file, float time) {
    if (file == nullptr || file->PhysicsData == nullptr ||
        !(file->FileFlags &
          (XANIM_FILE_ROOT_X | XANIM_FILE_ROOT_Y | XANIM_FILE_ROOT_Z | XANIM_FILE_ROOT_YAW)))
        return;
    xVec3 p = {0, 0, 0};
    float yaw = 0.0f;
    xAnimPhysicsEval(file->PhysicsData, time, &p, &yaw);
    xVec3& d = s->PhysicsDelta;
    d.x += p.x;
    d.y += p.y;
    d.z += p.z;
    if (yaw != 0.0f) {
        xMat3x3 rot;
        xMat3x3RotY(&rot, -yaw);
        const xVec3 v = d;
        d.x = v.x * rot.right.x + v.y * rot.up.x + v.z * rot.at.x;
        d.y = v.x * rot.right.y + v.y * rot.up.y + v.z * rot.at.y;
        d.z = v.x * rot.right.z + v.y * rot.up.z + v.z * rot.at.z;
    }
    s->DeltaYaw += yaw;
    s->SingleFlags |= 0x4;
}

} // namespace

// For a single that starts partway through a state: effects starting strictly before Time are
// started only when marked start-late, or when they have an end still ahead and no no-join flag.
// The cursor stops at the first effect starting at or after Time, which EffectSingleRun then
// fires.
void EffectSingleStart(xAnimSingle* s) {
    const float t = s->Time;
    xAnimEffect* e = s->State != nullptr ? s->State->Effects : nullptr;
    for (; e != nullptr && e->StartTime < t; e = e->Next) {
        if (!(e->Flags & XANIM_EFFECT_ENABLED))
            continue;
        if (e->Flags & XANIM_EFFECT_START_LATE) {
            effectStart(s, e, t);
        } else if ((e->Flags & XANIM_EFFECT_HAS_END) && !(e->Flags & XANIM_EFFECT_NO_JOIN) &&
                   e->EndTime > t) {
            effectStart(s, e, t);
        }
    }
    s->Effect = e;
}

// Fires every enabled effect from the cursor with StartTime up to Time. A persistent effect
// already active is not started twice.
void EffectSingleRun(xAnimSingle* s) {
    const float t = s->Time;
    xAnimEffect* e = s->Effect;
    for (; e != nullptr && e->StartTime <= t; e = e->Next) {
        if (!(e->Flags & XANIM_EFFECT_ENABLED))
            continue;
        if ((e->Flags & XANIM_EFFECT_PERSISTENT) && activeHolds(s, e))
            continue;
        effectStart(s, e, t);
    }
    s->Effect = e;
}

// Called with Time set to the duration: finishes the remaining effects, stops the active ones that
// are not persistent, and rewinds the cursor past effects with negative start times, so those run
// only on the first pass.
void EffectSingleLoop(xAnimSingle* s) {
    EffectSingleRun(s);
    for (uint32_t i = 0; i < s->ActiveCount && s->ActiveList[i].Effect != nullptr;) {
        if (s->ActiveList[i].Effect->Flags & XANIM_EFFECT_PERSISTENT) {
            i++;
            continue;
        }
        effectStop(s, &s->ActiveList[i]);
        activeRemove(s, i);
    }
    xAnimEffect* e = s->State != nullptr ? s->State->Effects : nullptr;
    while (e != nullptr && e->StartTime < 0.0f)
        e = e->Next;
    s->Effect = e;
}

// Example: d = 2 and Time 2.3. Effects and the curve are closed at 2.0, and Time then carries on
// at 0.3.
void LoopUpdate(xAnimSingle* s) {
    const float d = duration(s->State);
    if (s->Time <= d)
        return;
    const float w = s->Time - d;
    s->Time = d;
    EffectSingleLoop(s);
    addDelta(s, s->State->Data, d);
    s->Time = w;
}

// Mode 0x20 keeps the time, mode 0x40 scales it by the new duration over the old, and mode 0x80
// takes the complement of the old fraction. Without a source state, or in any other mode, DestTime
// is used. Example for 0x40: 1 s of 2 s into a 4 s state gives 2 s; for 0x80, 0.5 s of 2 s gives
// 0.75 * 4 = 3 s. The first two modes mirror the time when exactly one of the two files is
// reversed.
void TransitionTimeInit(xAnimSingle* s, xAnimTransition* t) {
    const xAnimState* from = s->State;
    const float dOld = duration(from);
    const float dNew = duration(t->Dest);
    const uint32_t mode = t->Flags & XANIM_TRAN_TIME_MODE;
    float time = s->Time;
    const bool reversedDiffer =
        from != nullptr && from->Data != nullptr && t->Dest->Data != nullptr &&
        ((from->Data->FileFlags ^ t->Dest->Data->FileFlags) & XANIM_FILE_REVERSED) != 0;
    if (from != nullptr && mode == 0x20) {
        if (reversedDiffer)
            time = dNew - time;
    } else if (from != nullptr && mode == 0x40) {
        time = dOld != 0.0f ? time * dNew / dOld : 0.0f;
        if (reversedDiffer)
            time = dNew - time;
    } else if (from != nullptr && mode == 0x80) {
        time = dOld != 0.0f ? (1.0f - time / dOld) * dNew : 0.0f;
    } else {
        time = t->DestTime;
        if ((t->Dest->Flags & XANIM_STATE_RANDOM) && time == 0.0f)
            time = randomTime(dNew);
    }
    s->Time = time;
    // Setting LastTime as well keeps SingleUpdate from running EffectSingleStart again for the new
    // state.
    s->LastTime = time;
}

namespace {

// Starts t on s (the queue test already made); inUpdate adds the outgoing curve's value.
void transitionBegin(xAnimSingle* s, xAnimTransition* t, bool inUpdate) {
    // A blend already running is cut off first: its old state is stopped and released and
    // BlendTime resets.
    xAnimSingle* b = s->BlendSingle;
    if (b != nullptr && b->State != nullptr) {
        effectsStop(b);
        stateRelease(b->State);
        b->State = nullptr;
        s->BlendTime = 0.0f;
    }
    const bool blend = t->BlendRecip != 0.0f && b != nullptr;
    bool movedOut = false;
    if (!blend) {
        effectsStop(s);
        xAnimTransition* old = s->ActiveTran;
        s->ActiveTran = nullptr;
        tranRelease(s, old);
    } else {
        // The outgoing state moves to the blend single with its clock, speed, grid coordinates,
        // effect cursor and active effects, so its effects keep running during the fade.
        if (s->State != nullptr) {
            b->State = s->State;
            b->Time = s->Time;
            b->CurrentSpeed = s->CurrentSpeed;
            b->BilinearLerp[0] = s->BilinearLerp[0];
            b->BilinearLerp[1] = s->BilinearLerp[1];
            b->Effect = s->Effect;
            b->LastTime = s->LastTime;
            for (uint32_t i = 0; i < b->ActiveCount && i < s->ActiveCount; i++)
                b->ActiveList[i] = s->ActiveList[i];
            activeClear(s);
            movedOut = true;
        }
        if (s->ActiveTran != t) {
            xAnimTransition* old = s->ActiveTran;
            s->ActiveTran = t;
            tranRelease(s, old);
        }
        // A tiny nonzero start marks the blend as running for every BlendTime != 0 test.
        s->BlendTime = 1e-7f;
    }
    // Closes the outgoing state's root motion at the moment it leaves.
    if (inUpdate && s->State != nullptr)
        addDelta(s, s->State->Data, s->Time);
    // Must read the outgoing state, so s->State is cleared only afterwards. When that state moved
    // to the blend single, clearing it first keeps the release below from freeing the copy the
    // blend single now owns.
    TransitionTimeInit(s, t);

    if (movedOut)
        s->State = nullptr;
    xAnimState* dest = enterCopy(t->Dest);
    if (s->State != dest)
        stateRelease(s->State);
    s->State = dest;
    s->CurrentSpeed = dest->Speed;
    s->BilinearLerp[0] = s->BilinearLerp[1] = 0.0f;
    xAnimTransition* pending = s->Tran;
    s->Tran = nullptr;
    if (pending != t)
        tranRelease(s, pending);
    // A hold-destination blend keeps the new state's clock still until the blend ends, when
    // SingleUpdate restores its speed.
    if (blend && (t->Flags & XANIM_TRAN_HOLD_DEST))
        s->CurrentSpeed = 0.0f;

    EffectSingleStart(s);
    if (dest->BeforeEnter != nullptr)
        dest->BeforeEnter(s->Play, dest, objectOf(s));
    if (t->Callback != nullptr)
        t->Callback(t, s, objectOf(s));
    // Without a blend the transition is not kept as ActiveTran, so a temporary one goes back here.
    if (!blend)
        tranRelease(s, t);
}

// Advances a single by `before` seconds of frame time; its blend single holds still.
void advance(xAnimSingle* s, float before) {
    // The blend single's clock is not advanced here; it only has its loop wrap or end clamp and
    // its effects rerun.
    s->Time += before * s->CurrentSpeed;
    if (s->BlendTime != 0.0f)
        s->BlendTime += before;
    const float d = duration(s->State);
    // A looping state wraps, and any other state stops at its end with speed 0.
    if ((s->State->Flags & XANIM_STATE_MODE) == XANIM_STATE_LOOP) {
        LoopUpdate(s);
    } else if (s->Time > d) {
        s->Time = d;
        s->CurrentSpeed = 0.0f;
    }
    EffectSingleRun(s);
    xAnimSingle* b = s->BlendSingle;
    if (b != nullptr && b->State != nullptr) {
        const float db = duration(b->State);
        if ((b->State->Flags & XANIM_STATE_MODE) == XANIM_STATE_LOOP) {
            LoopUpdate(b);
        } else if (b->Time > db) {
            b->Time = db;
            b->CurrentSpeed = 0.0f;
        }
        EffectSingleRun(b);
    }
}

void activeTick(xAnimSingle* s) {
    for (uint32_t i = 0; i < s->ActiveCount && s->ActiveList[i].Effect != nullptr;) {
        xAnimActiveEffect* a = &s->ActiveList[i];
        // A non-persistent effect whose end has passed is stopped and removed; i stays put because
        // removal moves the last entry into that slot.
        if (!(a->Effect->Flags & XANIM_EFFECT_PERSISTENT) && a->Effect->EndTime <= s->Time) {
            effectStop(s, a);
            activeRemove(s, i);
            continue;
        }
        if (a->Effect->Callback != nullptr)
            a->Effect->Callback(XANIM_EVENT_UPDATE, a, s, objectOf(s));
        i++;
    }
}

} // namespace

// Splits dt at the points where a queued or automatic transition fires, or where a running blend
// ends. Each piece is advanced in turn, which keeps before + overshoot + tail equal to dt. It then
// may start a fade-out, ticks active effects and closes the root-motion delta.
void SingleUpdate(xAnimSingle* s, float dt) {
    s->PhysicsDelta = {0, 0, 0};
    s->DeltaYaw = 0.0f;
    s->SingleFlags &= ~0x4u;
    if (s->State == nullptr)
        return;
    if (s->LastTime == -1.0f)
        EffectSingleStart(s);
    s->LastTime = s->Time;

    const float t = s->Time;
    const float speed = s->CurrentSpeed;
    const float candidate = t + dt * speed;
    xAnimFile* file = s->State->Data;
    // The delta starts at minus the curve's value at the frame's start, when any of the file's
    // flag bits 0xF0000 are set.
    if (file != nullptr && file->PhysicsData != nullptr && (file->FileFlags & 0xF0000)) {
        xVec3 p = {0, 0, 0};
        float yaw = 0.0f;
        xAnimPhysicsEval(file->PhysicsData, t, &p, &yaw);
        s->PhysicsDelta = {-p.x, -p.y, -p.z};
        s->DeltaYaw = -yaw;
    }
    xAnimSingle* b = s->BlendSingle;
    const bool blendHeld = b != nullptr && b->State != nullptr;
    if (blendHeld) {
        if (b->LastTime == -1.0f)
            EffectSingleStart(b);
        b->LastTime = b->Time;
    }

    const float d = duration(s->State);
    xAnimTransition* fire = nullptr;
    float tail = 0.0f;
    float before = dt;
    const uint32_t mode = s->State->Flags & XANIM_STATE_MODE;
    if (s->Tran != nullptr) {
        xAnimTransition* p = s->Tran;
        // A queued transition with no source time fires at once, using the whole step after it,
        // unless a blend is still held.
        if (p->SrcTime == 0.0f) {
            if (!blendHeld) {
                fire = p;
                tail = dt;
                before = 0.0f;
            }
        } else {
            // The firing point is the source time capped to the duration, or the same point one
            // loop later. Example: d = 2, SrcTime 1.5, t = 1.4, speed 1, dt = 0.2 gives a
            // candidate of 1.6, which crosses 1.5, so before = 0.1 and tail = 0.1.
            const float m = p->SrcTime < d ? p->SrcTime : d;
            float crossing = -1.0f;
            if (t <= m && m <= candidate)
                crossing = m;
            else if (t <= m + d && m + d <= candidate)
                crossing = m + d;
            if (crossing >= 0.0f) {
                fire = p;
                tail = speed != 0.0f ? (candidate - crossing) / speed : 0.0f;
                before = dt - tail > 0.0f ? dt - tail : 0.0f;
            }
        }
    } else if ((mode == XANIM_STATE_AUTO || mode == XANIM_STATE_AUTO_SELF) &&
               s->State->Default != nullptr) {
        // The first default transition's source time sets the exit point, and 0 or a value past
        // the end means the end. The first default whose conditional passes (or that has none)
        // fires; if none passes, the first fires anyway.
        xAnimTransition* first = s->State->Default->T;
        float e = first->SrcTime;
        if (e == 0.0f || e > d)
            e = d;
        if (candidate >= e && !((first->Flags & XANIM_TRAN_WAIT_BLEND) && blendHeld)) {
            for (xAnimTransitionList* n = s->State->Default; n != nullptr; n = n->Next) {
                if (n->T->Conditional == nullptr || n->T->Conditional(n->T, s, objectOf(s))) {
                    fire = n->T;
                    break;
                }
            }
            if (fire == nullptr)
                fire = first;
            if (t < e) {
                tail = speed != 0.0f ? (candidate - e) / speed : 0.0f;
                before = dt - tail > 0.0f ? dt - tail : 0.0f;
            } else {
                tail = dt;
                before = 0.0f;
            }
        }
    }
    // A transition without a destination has nowhere to go.
    if (fire != nullptr && fire->Dest == nullptr)
        fire = nullptr;

    bool blendEnds = false;
    float overshoot = 0.0f;
    if (s->BlendTime != 0.0f) {
        // Example: rate 4 (0.25 s), BlendTime 0.2, before 0.1 gives a span of 0.3, and 4 * 0.3 >
        // 1, so the blend ends with 0.05 overshoot and only 0.05 is advanced first.
        const float r = s->ActiveTran != nullptr ? s->ActiveTran->BlendRecip : s->State->FadeRecip;
        const float span = s->BlendTime + before;
        if (r * span > 1.0f) {
            blendEnds = true;
            overshoot = span - 1.0f / r;
            if (overshoot < 0.0f)
                overshoot = 0.01f;
            before = before - overshoot > 0.0f ? before - overshoot : 0.0f;
        }
    }

    // A blend end is handled before a firing transition, so each advance covers only the time up
    // to the next event.
    for (;;) {
        advance(s, before);
        if (blendEnds) {
            blendEnds = false;
            s->BlendTime = 0.0f;
            if (s->ActiveTran != nullptr && (s->ActiveTran->Flags & XANIM_TRAN_HOLD_DEST))
                s->CurrentSpeed = s->State->Speed;
            const bool hadOld = b != nullptr && b->State != nullptr;
            const bool hadTran = s->ActiveTran != nullptr;
            if (hadOld) {
                effectsStop(b);
                stateRelease(b->State);
                b->State = nullptr;
            }
            if (hadTran) {
                xAnimTransition* old = s->ActiveTran;
                s->ActiveTran = nullptr;
                tranRelease(s, old);
            }
            // Blending with no old state and no transition is a fade-out ending; the function
            // returns here without a final delta.
            if (!hadOld && !hadTran) {
                // The end of a fade-out: the slot empties.
                effectsStop(s);
                stateRelease(s->State);
                s->State = nullptr;
                return;
            }
            before = overshoot;
            continue;
        }
        if (fire != nullptr) {
            xAnimTransition* t2 = fire;
            fire = nullptr;
            transitionBegin(s, t2, true);
            before = tail;
            continue;
        }
        break;
    }

    // In fade-out mode with nothing blending, the fade starts at the end, or, without fade-at-end,
    // once the remaining time is shorter than the fade. Example: FadeRecip 2 (0.5 s), d = 3, Time
    // 2.6 gives 0.4 * 2 = 0.8 < 1, so it starts.
    if (s->ActiveTran == nullptr && s->BlendTime == 0.0f &&
        (s->State->Flags & XANIM_STATE_MODE) == XANIM_STATE_FADEOUT) {
        const float dd = duration(s->State);
        if (s->State->Flags & XANIM_STATE_FADE_AT_END) {
            if (s->Time >= dd)
                s->BlendTime = 1e-7f;
        } else if ((dd - s->Time) * s->State->FadeRecip < 1.0f) {
            s->BlendTime = 1e-7f;
        }
    }

    activeTick(s);
    if (b != nullptr && b->State != nullptr)
        activeTick(b);
    addDelta(s, s->State->Data, s->Time);
}

// Samples run at 30 a second and are linearly interpolated. Example: time 0.51 gives f = 15.3,
// mixing samples 15 and 16 by 0.3; with 10 samples, time 1 clamps to sample 9. With no data, the
// outputs are left as the caller set them.
void xAnimPhysicsEval(xAnimPhysicsData* data, float time, xVec3* position, float* yaw) {
    if (data == nullptr || data->NumData == 0)
        return;
    // The time comes from the player's clock and the data: NaN and times past the last
    // sample stay at the ends.
    float f = time * 30.0f;
    if (!(f > 0.0f))
        f = 0.0f;
    const uint32_t last = data->NumData - 1;
    uint32_t i = last;
    float frac = 0.0f;
    // Comparing to last before converting keeps the float-to-integer conversion in range for huge
    // times.
    if (f < float(last)) {
        i = static_cast<uint32_t>(f);
        frac = f - float(i);
    }
    if (i >= last) {
        i = last;
        frac = 0.0f;
    }
    const uint32_t j = i < last ? i + 1 : i;
    const xVec3& a = data->Translation[i];
    const xVec3& c = data->Translation[j];
    if (position != nullptr) {
        position->x = a.x + (c.x - a.x) * frac;
        position->y = a.y + (c.y - a.y) * frac;
        position->z = a.z + (c.z - a.z) * frac;
    }
    if (yaw != nullptr)
        *yaw = data->Yaw != nullptr ? data->Yaw[i] + (data->Yaw[j] - data->Yaw[i]) * frac : 0.0f;
}

void xAnimInit() {
    iAnimInit();
    // Zeroed pools hand out nothing, so private states play shared and temporary transitions fail
    // until the Temp*Init calls.
    std::memset(&sxAnimTempStatePool, 0, sizeof(sxAnimTempStatePool));
    std::memset(&sxAnimTempTranPool, 0, sizeof(sxAnimTempTranPool));
}

void xAnimTempTransitionInit(uint32_t count) {
    std::memset(&sxAnimTempTranPool, 0, sizeof(sxAnimTempTranPool));
    // The pool has a fixed count of records, taken from the active heap in one block; a count of 0
    // or a failed allocation leaves it empty.
    void* block = count > 0 ? xMemAlloc(gActiveHeap, count * sizeof(xAnimTransition), 8) : nullptr;
    if (block != nullptr)
        xMemPoolSetup(&sxAnimTempTranPool, block, 0, 0, nullptr, sizeof(xAnimTransition), count, 0);
}

void xAnimTempStateInit(uint32_t count) {
    std::memset(&sxAnimTempStatePool, 0, sizeof(sxAnimTempStatePool));
    void* block = count > 0 ? xMemAlloc(gActiveHeap, count * sizeof(xAnimState), 8) : nullptr;
    if (block != nullptr)
        xMemPoolSetup(&sxAnimTempStatePool, block, 0, 0, nullptr, sizeof(xAnimState), count, 0);
}

// The copy (or zeroed record) is unlinked and marked TEMP, so tranRelease returns it once no
// single holds it.
xAnimTransition* xAnimTempTransitionAlloc(const xAnimTransition* source) {
    xAnimTransition* t = static_cast<xAnimTransition*>(xMemPoolAlloc(&sxAnimTempTranPool));
    if (t == nullptr)
        return nullptr;
    if (source != nullptr)
        *t = *source;
    else
        *t = xAnimTransition{};
    t->Next = nullptr;
    t->Flags |= XANIM_TRAN_TEMP;
    return t;
}

namespace {

uint32_t blendBits(uint32_t singles, uint32_t mask) {
    // Only the first 16 singles can have blend singles. Example: 3 singles with mask 0xFF give
    // 0x7.
    const uint32_t n = singles < 16 ? singles : 16;
    return mask & ((1u << n) - 1u);
}

// Example: 2 singles, mask 1 and 4 effects give a record plus 3 singles and 12 active entries.
uint32_t itemSize(uint32_t singles, uint32_t blendMask, uint32_t effects) {
    const uint32_t blends =
        static_cast<uint32_t>(__builtin_popcount(blendBits(singles, blendMask)));
    return static_cast<uint32_t>(sizeof(xAnimPlay) + (singles + blends) * sizeof(xAnimSingle) +
                                 (singles + blends) * effects * sizeof(xAnimActiveEffect));
}

// Lays a player out in its element: record, singles, blend singles, effect arrays.
void layOut(xMemPool* pool, xAnimPlay* play, uint32_t singles, uint32_t blendMask,
            uint32_t effects) {
    const uint32_t mask = blendBits(singles, blendMask);
    const uint32_t blends = static_cast<uint32_t>(__builtin_popcount(mask));
    char* p = reinterpret_cast<char*>(play + 1);
    xAnimSingle* single = reinterpret_cast<xAnimSingle*>(p);
    xAnimSingle* blend = single + singles;
    xAnimActiveEffect* active = reinterpret_cast<xAnimActiveEffect*>(blend + blends);
    play->NumSingle = static_cast<uint16_t>(singles);
    play->Single = single;
    play->Pool = pool;
    for (uint32_t i = 0; i < singles; i++) {
        single[i] = xAnimSingle{};
        single[i].Play = play;
        single[i].ActiveCount = effects;
        single[i].ActiveList = active;
        single[i].LastTime = -1.0f;
        active += effects;
    }
    for (uint32_t i = 0, k = 0; i < singles; i++) {
        if (!(mask & (1u << i)))
            continue;
        xAnimSingle* b = &blend[k++];
        *b = xAnimSingle{};
        b->Play = play;
        b->ActiveCount = effects;
        b->ActiveList = active;
        b->LastTime = -1.0f;
        active += effects;
        single[i].BlendSingle = b;
    }
}

} // namespace

// Lays out a pool item in the same shape as the pool's first element: the blend mask comes from
// which of that element's singles have blend singles, and the effect count from its single 0. The
// first element must therefore already be laid out.
void xAnimPoolCB(xMemPool* pool, void* item) {
    const xAnimPlay* first = static_cast<const xAnimPlay*>(pool->buffer);
    uint32_t mask = 0;
    for (uint32_t i = 0; i < first->NumSingle; i++) {
        if (first->Single[i].BlendSingle != nullptr)
            mask |= 1u << i;
    }
    const uint32_t effects = first->NumSingle > 0 ? first->Single[0].ActiveCount : 0;
    layOut(pool, static_cast<xAnimPlay*>(item), first->NumSingle, mask, effects);
}

void xAnimPoolInit(xMemPool* pool, uint32_t count, uint32_t singles, uint32_t blendMask,
                   uint32_t effectCount) {
    std::memset(pool, 0, sizeof(*pool));
    // Effect counts are rounded up to even: 3 becomes 4.
    const uint32_t effects = (effectCount + 1u) & ~1u;
    const uint32_t size = (itemSize(singles, blendMask, effects) + 7u) & ~7u;
    // The item size must fit in 16 bits; a refusal or a failed allocation leaves the pool zeroed.
    if (count == 0 || size > 0xFFFF)
        return;
    void* buffer = xMemAlloc(gActiveHeap, count * size, 8);
    if (buffer == nullptr)
        return;
    // Only the first item is laid out here; xAnimPoolCB shapes the others from it.
    layOut(pool, static_cast<xAnimPlay*>(buffer), singles, blendMask, effects);
    xMemPoolSetup(pool, buffer, 0, XMEMPOOL_KEEP_USED, xAnimPoolCB, size, count, count / 2);
}

xAnimPlay* xAnimPoolAlloc(xMemPool* pool, void* object, xAnimTable* table, xModelInstance* model) {
    if (model != nullptr && model->BoneCount > IANIM_MAX_BONES)
        return nullptr; // a pose holds the root and 64 bones
    xAnimPlay* play = static_cast<xAnimPlay*>(xMemPoolAlloc(pool));
    if (play == nullptr)
        return nullptr;
    xAnimPlaySetup(play, object, table, model);
    return play;
}

void xAnimPoolFree(xAnimPlay* play) {
    if (play == nullptr)
        return;
    for (uint32_t i = 0; i < play->NumSingle; i++) {
        // Effects are stopped before the states are released, since effectsStop reads s->State.
        effectsStop(&play->Single[i]);
        if (play->Single[i].BlendSingle != nullptr)
            effectsStop(play->Single[i].BlendSingle);
    }
    // Temporary records still held go back too: the temporary pools never grow, so a
    // player freed with a private state or a queued temporary transition would otherwise
    // keep it from every later player of the scene.
    for (uint32_t i = 0; i < play->NumSingle; i++) {
        xAnimSingle* s = &play->Single[i];
        xAnimTransition* pending = s->Tran;
        xAnimTransition* active = s->ActiveTran;
        s->Tran = nullptr;
        s->ActiveTran = nullptr;
        tranRelease(s, pending);
        if (active != pending)
            tranRelease(s, active);
        stateRelease(s->State);
        s->State = nullptr;
        if (s->BlendSingle != nullptr) {
            stateRelease(s->BlendSingle->State);
            s->BlendSingle->State = nullptr;
        }
    }
    xMemPoolFree(play->Pool, play);
}

// Links the model to this player and marks it animated, adding the morph flag when the table has
// morph slots. Morph slots get SingleFlags 0x8000, which xAnimPlayEval skips, and all others get
// 1. Single 0 then enters the table's head state at time 0.
void xAnimPlaySetup(xAnimPlay* play, void* object, xAnimTable* table, xModelInstance* model) {
    play->BoneCount = model != nullptr ? model->BoneCount : 0;
    play->Object = object;
    play->Table = table;
    play->ModelInst = model;
    if (model != nullptr) {
        model->Anim = play;
        model->Flags |= kModelAnimate | kModelChoose;
        if (table != nullptr && table->MorphIndex != 0)
            model->Flags |= kModelMorph;
    }
    for (uint32_t i = 0; i < play->NumSingle; i++) {
        xAnimSingle* s = &play->Single[i];
        s->SingleFlags = table != nullptr && (table->MorphIndex & (1u << i)) ? 0x8000u : 1u;
        s->State = nullptr;
        s->ActiveTran = nullptr;
        s->Tran = nullptr;
        s->BlendTime = 0.0f;
        if (s->BlendSingle != nullptr) {
            stateRelease(s->BlendSingle->State);
            s->BlendSingle->State = nullptr;
        }
    }
    if (play->NumSingle > 0)
        xAnimPlaySetState(&play->Single[0], table != nullptr ? table->StateList : nullptr, 0.0f);
}

// Drops any blend and any pending or active transition, and resets the effect state. LastTime -1
// makes the next SingleUpdate start the effects at the chosen time. A null state leaves the slot
// empty.
void xAnimPlaySetState(xAnimSingle* s, xAnimState* state, float time) {
    effectsStop(s);
    xAnimSingle* b = s->BlendSingle;
    if (b != nullptr) {
        effectsStop(b);
        stateRelease(b->State);
        b->State = nullptr;
    }
    state = enterCopy(state);
    if (state != s->State)
        stateRelease(s->State);
    s->State = state;
    xAnimTransition* pending = s->Tran;
    xAnimTransition* active = s->ActiveTran;
    s->Tran = nullptr;
    s->ActiveTran = nullptr;
    tranRelease(s, pending);
    if (active != pending)
        tranRelease(s, active);
    s->BlendTime = 0.0f;
    activeClear(s);
    s->Effect = nullptr;
    s->LastTime = -1.0f;
    if (state == nullptr)
        return;
    // A random-start state given time 0 begins at a random point of its duration.
    s->Time =
        (state->Flags & XANIM_STATE_RANDOM) && time == 0.0f ? randomTime(duration(state)) : time;
    s->CurrentSpeed = state->Speed;
    s->BilinearLerp[0] = s->BilinearLerp[1] = 0.0f;
}

// The destination state's slot picks the single, and a slot past the player's singles is ignored.
// A transition with a source time, or one that must wait for a held blend, is queued for
// SingleUpdate; queuing the one already queued changes nothing. Any other transition starts now,
// with no root-motion delta.
void xAnimPlayStartTransition(xAnimPlay* play, xAnimTransition* t) {
    if (t == nullptr || t->Dest == nullptr)
        return;
    const uint32_t slot = t->Dest->Flags & XANIM_STATE_SLOT;
    if (slot >= play->NumSingle)
        return;
    xAnimSingle* s = &play->Single[slot];
    xAnimSingle* b = s->BlendSingle;
    if (t->SrcTime != 0.0f ||
        ((t->Flags & XANIM_TRAN_WAIT_BLEND) && b != nullptr && b->State != nullptr)) {
        if (s->Tran == t)
            return;
        xAnimTransition* old = s->Tran;
        s->Tran = t;
        tranRelease(s, old);
        return;
    }
    transitionBegin(s, t, false);
}

void xAnimPlayChooseTransition(xAnimPlay* play) {
    for (xAnimTransition*& c : sChoice)
        c = nullptr;
    for (uint32_t i = 0; i < play->NumSingle; i++) {
        xAnimSingle* s = &play->Single[i];
        // A list whose head has no conditional is skipped whole.
        if (s->State == nullptr || s->State->List == nullptr ||
            s->State->List->T->Conditional == nullptr)
            continue;
        for (xAnimTransitionList* n = s->State->List; n != nullptr; n = n->Next) {
            xAnimTransition* t = n->T;
            // The list is sorted by priority, so once a transition cannot beat the queued one's
            // queue priority, none after it can.
            if (s->Tran != nullptr && t->Priority <= s->Tran->QueuePriority)
                break;
            if (t->Conditional == nullptr || t->Dest == nullptr)
                continue;
            if (t->Conditional(t, s, play->Object)) {
                sChoice[t->Dest->Flags & XANIM_STATE_SLOT] = t;
                break;
            }
        }
    }
    for (xAnimTransition* c : sChoice) {
        if (c != nullptr)
            xAnimPlayStartTransition(play, c);
    }
}

// Every single is updated in order, and its state's callback runs right after it.
void xAnimPlayUpdate(xAnimPlay* play, float dt) {
    for (uint32_t i = 0; i < play->NumSingle; i++) {
        xAnimSingle* s = &play->Single[i];
        SingleUpdate(s, dt);
        if (s->State != nullptr && s->State->StateCallback != nullptr)
            s->State->StateCallback(s->State, s, play->Object);
    }
}

namespace {

// Fills the pose from bone 1 on. When the file has fewer bones than needed, everything is first
// set to identity and the file then overwrites what it has; with no file the identity pose stays.
void evalState(const xAnimSingle* s, uint32_t bones, xVec3* t, xQuat* q) {
    xAnimFile* f = s->State->Data;
    if (f == nullptr || f->BoneCount < bones + 1) {
        for (uint32_t i = 0; i < bones; i++) {
            t[i] = {0, 0, 0};
            q[i] = g_IQ;
        }
        if (f == nullptr)
            return;
    }
    float lerp[2] = {s->BilinearLerp[0], s->BilinearLerp[1]};
    xAnimFileEval(f, s->Time, lerp, IANIM_EVAL_SKIP_ROOT, t, q, nullptr);
}

} // namespace

// Single 0 gives the base pose, blended from its blend single when one runs. Each other non-morph
// single builds an overlay, blended from its own old state. The overlay then fades in by
// transition time, fades out with a negated time by the state's fade, or applies fully. The pose
// goes through both callbacks and then into the model's matrices from index 1.
void xAnimPlayEval(xAnimPlay* play) {
    if (play->NumSingle == 0 || play->Single[0].State == nullptr)
        return;
    const uint32_t boneCount = play->BoneCount;
    if (boneCount > IANIM_MAX_BONES)
        return;
    composeWork& w = sCompose;
    if (boneCount > 1) {
        const uint32_t n = boneCount - 1;
        xAnimSingle* s0 = &play->Single[0];
        evalState(s0, n, &w.outT[1], &w.outQ[1]);
        if (s0->BlendSingle != nullptr && s0->BlendSingle->State != nullptr) {
            evalState(s0->BlendSingle, n, &w.oldT[1], &w.oldQ[1]);
            const xAnimTransition* t = s0->ActiveTran;
            iAnimBlend(s0->BlendTime, t != nullptr ? t->BlendRecip : s0->State->FadeRecip,
                       t != nullptr ? t->BlendOffset : nullptr, nullptr, n, &w.oldT[1], &w.oldQ[1],
                       &w.outT[1], &w.outQ[1], &w.outT[1], &w.outQ[1]);
        }
        for (uint32_t i = 1; i < play->NumSingle; i++) {
            xAnimSingle* s = &play->Single[i];
            if (s->State == nullptr || (s->SingleFlags & 0x8000))
                continue;
            xAnimSingle* b = s->BlendSingle;
            const xAnimTransition* t = s->ActiveTran;
            evalState(s, n, &w.ovT[1], &w.ovQ[1]);
            if (b != nullptr && b->State != nullptr) {
                evalState(b, n, &w.oldT[1], &w.oldQ[1]);
                iAnimBlend(s->BlendTime, t != nullptr ? t->BlendRecip : s->State->FadeRecip,
                           t != nullptr ? t->BlendOffset : nullptr, nullptr, n, &w.oldT[1],
                           &w.oldQ[1], &w.ovT[1], &w.ovQ[1], &w.ovT[1], &w.ovQ[1]);
            }
            float time = 1.0f;
            float rate = 1.0f;
            uint16_t* fade = nullptr;
            // A positive time means fading in through the transition, and a negated time fading
            // out by the state's own fade.
            if ((b == nullptr || b->State == nullptr) && s->BlendTime != 0.0f) {
                if (t != nullptr) {
                    time = s->BlendTime;
                    rate = t->BlendRecip;
                    fade = t->BlendOffset;
                } else {
                    time = -s->BlendTime;
                    rate = s->State->FadeRecip;
                    fade = s->State->FadeOffset;
                }
            }
            // When SingleFlags bits 0-1 equal 2, the overlay is weighted on its own and then
            // added: translations summed, rotations multiplied on. Otherwise the base pose is
            // blended toward it using the state's bone weights.
            if ((s->SingleFlags & 3) == 2) {
                iAnimBlend(time, rate, fade, s->State->BoneBlend, n, &w.ovT[1], &w.ovQ[1], nullptr,
                           nullptr, &w.ovT[1], &w.ovQ[1]);
                for (uint32_t k = 1; k <= n; k++) {
                    w.outT[k].x += w.ovT[k].x;
                    w.outT[k].y += w.ovT[k].y;
                    w.outT[k].z += w.ovT[k].z;
                    xQuatMul(&w.outQ[k], &w.outQ[k], &w.ovQ[k]);
                }
            } else {
                iAnimBlend(time, rate, fade, s->State->BoneBlend, n, &w.outT[1], &w.outQ[1],
                           &w.ovT[1], &w.ovQ[1], &w.outT[1], &w.outQ[1]);
            }
        }
    }
    // The root entry is set to zero translation and zero quaternion components before the
    // callbacks see the pose.
    w.outT[0] = {0, 0, 0};
    w.outQ[0] = {{0, 0, 0}, 0};
    const int bones = static_cast<int>(boneCount);
    if (play->Single[0].State->BeforeAnimMatrices != nullptr)
        play->Single[0].State->BeforeAnimMatrices(play, w.outQ, w.outT, bones);
    if (play->BeforeAnimMatrices != nullptr)
        play->BeforeAnimMatrices(play, w.outQ, w.outT, bones);
    xModelInstance* model = play->ModelInst;
    if (model != nullptr && model->Mat != nullptr)
        iModelAnimMatrices(model->Atomic, w.outQ, w.outT,
                           reinterpret_cast<RwMatrix*>(&model->Mat[1]));
}

xMemPool* xAnimScenePool = nullptr;
