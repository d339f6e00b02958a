#include "core/anim/xAnim.h"

#include "core/math/xQuat.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xMorph.h"
#include "core/str/xString.h"
#include "core/util/xEndian.h"
#include "platform/anim/iAnim.h"

namespace {

// The poses a grid blend needs besides the caller's: the animation work area.
struct animWork {
    xVec3 tran[2][IANIM_MAX_BONES];
    xQuat quat[2][IANIM_MAX_BONES];
};
animWork sWork;

// Root-motion curves live here, never in the raw data: the data's curve slot holds the
// 1-based index of its entry, and the entry names the raw data it belongs to, so data
// loaded fresh (slot 0) or at the address of data gone since never finds a stale curve.
// An entry is also stale once the memory level its curve was allocated on is popped.
constexpr uint32_t kCurveEntries = 256;
struct curveEntry {
    void* raw;
    xAnimPhysicsData* curve;
    int level;
};
curveEntry sCurves[kCurveEntries];

bool isMorph(void* raw) {
    return raw != nullptr && static_cast<const be<uint32_t>*>(raw)->get() == XMORPH_SEQ_MAGIC;
}

bool curveLive(const curveEntry& e) {
    return e.raw != nullptr && e.level <= xMemGetBase();
}

// Data that can give a root-motion curve: SKB data with two or more times and a bone 1.
iAnimSKBHeader* curveSource(void* raw) {
    if (iAnimBoneCount(raw) < 2)
        return nullptr;
    iAnimSKBHeader* hdr = static_cast<iAnimSKBHeader*>(raw);
    return hdr->TimeCount >= 2 ? hdr : nullptr;
}

float rawDuration(void* raw) {
    return isMorph(raw) ? xMorphSeqDuration(static_cast<xMorphSeqFile*>(raw)) : iAnimDuration(raw);
}

xAnimFile* fileNew(void** raws, const char* name, uint32_t id, uint32_t flags, xAnimFile** list,
                   uint32_t width, uint32_t height) {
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
    if (flags & XANIM_FILE_PINGPONG)
        file->Duration *= 2.0f;
    file->TimeOffset = 0.0f;
    file->BoneCount = (flags & XANIM_FILE_MORPH) ? 0 : uint16_t(iAnimBoneCount(first));
    file->NumAnims[0] = uint8_t(width);
    file->NumAnims[1] = uint8_t(height);
    file->RawData = reinterpret_cast<void**>(file + 1);
    for (uint32_t i = 0; i < n; i++)
        file->RawData[i] = raws[i];
    file->PhysicsData = nullptr;
    if (list != nullptr) {
        file->Next = *list;
        *list = file;
    }
    return file;
}

// The pose of P blended toward Q by f, into out.
void blendPoses(float f, uint32_t bones, xVec3* tp, xQuat* qp, xVec3* tq, xQuat* qq, xVec3* to,
                xQuat* qo) {
    iAnimBlend(f, 1.0f, nullptr, nullptr, bones, tp, qp, tq, qq, to, qo);
}

} // namespace

void xAnimInit() {
    iAnimInit();
}

xAnimFile* xAnimFileNew(void* rawData, const char* name, uint32_t flags, xAnimFile** list) {
    return fileNew(&rawData, name, xStrHash(name), flags, list, 1, 1);
}

xAnimFile* xAnimFileNewBilinear(void** rawData, const char* name, uint32_t id, uint32_t flags,
                                xAnimFile** list, uint32_t width, uint32_t height) {
    if (width == 0 || height == 0 || width > 255 || height > 255)
        return nullptr;
    return fileNew(rawData, name, id, flags, list, width, height);
}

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
    uint32_t bones = (flags & IANIM_EVAL_ROOT_ONLY) ? 1 : file->BoneCount;
    if (flags & IANIM_EVAL_SKIP_ROOT)
        bones = bones > 0 ? bones - 1 : 0;
    if (bones == 0)
        return;

    float t = time;
    if (!(t > 0.0f))
        t = 0.0f;
    if (t > file->Duration)
        t = file->Duration;
    float rawTime = file->TimeOffset + t;
    if ((file->FileFlags & XANIM_FILE_REVERSED) ||
        ((file->FileFlags & XANIM_FILE_PINGPONG) && t > file->Duration * 0.5f))
        rawTime = file->TimeOffset + file->Duration - t;

    if (bilinear == nullptr || !(file->FileFlags & XANIM_FILE_BILINEAR)) {
        iAnimEval(file->RawData[0], rawTime, flags, translations, rotations);
        return;
    }

    uint32_t lo[2], hi[2];
    float frac[2];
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
    void* a = file->RawData[lo[1] * w + lo[0]];
    void* b = file->RawData[lo[1] * w + hi[0]];
    void* c = file->RawData[hi[1] * w + lo[0]];
    void* d = file->RawData[hi[1] * w + hi[0]];
    xVec3* t1 = sWork.tran[0];
    xQuat* q1 = sWork.quat[0];
    xVec3* t2 = sWork.tran[1];
    xQuat* q2 = sWork.quat[1];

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

xAnimPhysicsData* xAnimRawPhysicsData(void* rawData) {
    if (iAnimBoneCount(rawData) == 0)
        return nullptr;
    const uint32_t slot = static_cast<iAnimSKBHeader*>(rawData)->Curve;
    if (slot == 0 || slot > kCurveEntries)
        return nullptr;
    const curveEntry& e = sCurves[slot - 1];
    return e.raw == rawData && curveLive(e) ? e.curve : nullptr;
}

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
    const uint32_t count = _iAnimSKBNumExtract(first, 1);
    if (count == 0)
        return;
    const uint32_t size =
        sizeof(xAnimPhysicsData) + count * sizeof(xVec3) + (yaw ? count * sizeof(float) : 0);
    xAnimPhysicsData* curve = static_cast<xAnimPhysicsData*>(xMemAlloc(gActiveHeap, size, 0));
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
    for (int k = 0; k < 3; k++)
        if (!axes[k])
            s[k] = e[k] = 0.0f;

    const uint32_t written =
        _iAnimSKBExtractTranslateAxis(first, 1, curve->Translation, int(count), axes);
    for (uint32_t r = 1; r < rawCount; r++) {
        iAnimSKBHeader* other = static_cast<iAnimSKBHeader*>(raws[r]);
        const uint32_t otherCount = _iAnimSKBNumExtract(other, 1);
        xVec3* dropped = static_cast<xVec3*>(xMemPushTemp(otherCount * sizeof(xVec3)));
        if (dropped != nullptr) {
            _iAnimSKBExtractTranslateAxis(other, 1, dropped, int(otherCount), axes);
            xMemPopTemp(dropped);
        }
    }
    xVec3* pos = curve->Translation;
    const xVec3 drift = {e[0] - s[0], e[1] - s[1], e[2] - s[2]};
    for (uint32_t i = 1; i < written; i++)
        pos[i] = pos[i] - (pos[0] + drift * (float(i) / float(written - 1)));
    if (written > 0)
        pos[0] = {0.0f, 0.0f, 0.0f};
    for (uint32_t r = 0; r < rawCount; r++)
        _iAnimSKBAdjustTranslate(static_cast<iAnimSKBHeader*>(raws[r]), 1, s, e);

    if (yaw) {
        const float y0 = QuatToYaw(&sq);
        const float yE = QuatToYaw(&eq);
        const uint32_t yaws = _iAnimSKBExtractYaw(first, 1, curve->Yaw, int(count));
        for (uint32_t r = 1; r < rawCount; r++) {
            iAnimSKBHeader* other = static_cast<iAnimSKBHeader*>(raws[r]);
            const uint32_t otherCount = _iAnimSKBNumExtract(other, 1);
            float* dropped = static_cast<float*>(xMemPushTemp(otherCount * sizeof(float)));
            if (dropped != nullptr) {
                _iAnimSKBExtractYaw(other, 1, dropped, int(otherCount));
                xMemPopTemp(dropped);
            }
        }
        float* y = curve->Yaw;
        for (uint32_t i = 1; i < yaws; i++)
            y[i] -= y[0] + (yE - y0) * (float(i) / float(yaws - 1));
        if (yaws > 0)
            y[0] = 0.0f;
        for (uint32_t r = 0; r < rawCount; r++)
            _iAnimSKBAdjustYaw(static_cast<iAnimSKBHeader*>(raws[r]), 1, y0, yE);
    }

    curve->NumData = written;
    const int level = xMemGetBase();
    for (uint32_t r = 0; r < rawCount; r++) {
        sCurves[entries[r]] = {raws[r], curve, level};
        static_cast<iAnimSKBHeader*>(raws[r])->Curve = entries[r] + 1;
    }
    file->PhysicsData = curve;
}

// hook: until the animation player is built
void xAnimTempTransitionInit(uint32_t) {}
// hook: until the animation player is built
void xAnimTempStateInit(uint32_t) {}

xMemPool* xAnimScenePool = nullptr;

// hook: until the animation player is built
xAnimPlay* xAnimPoolAlloc(xMemPool*, void*, xAnimTable*, xModelInstance*) {
    return nullptr;
}
// hook: until the animation player is built
void xAnimPoolFree(xAnimPlay*) {}
// hook: until the animation player is built
void xAnimPlayChooseTransition(xAnimPlay*) {}
// hook: until the animation player is built
void xAnimPlayUpdate(xAnimPlay*, float) {}
// hook: until the animation player is built
void xAnimPlayEval(xAnimPlay*) {}
