/*
 * Plays the cutscenes listed in a cutscene table (CTOC), one active cutscene at a time.
 * xCutscene_Init or xCutscene_InitView must run first: it stores the table, reports broken entries
 * and allocates the per-record arrays that every cutscene created afterwards shares. A cutscene
 * then goes through xCutscene_Create, xCutscene_LoadStart, repeated xCutscene_Update and
 * xCutscene_Render calls, and finally xCutscene_Destroy. Update steps the clock through
 * xCutsceneClockStep and swaps the two halves of a chunk buffer while the next chunk is read
 * ahead. Render walks the current chunk's animation entries to pose, morph, cull, draw and shadow
 * each model, using one static camera and a pool of substitute instances.
 */
#include "core/cutscene/xCutscene.h"

#include "core/camera/xCamCutscene.h"
#include "core/fx/xShadow.h"
#include "core/math/xMath.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xLightKit.h"
#include "core/model/xModel.h"
#include "core/model/xModelBucket.h"
#include "core/pack/xPkrSvc.h"
#include "core/pack/xST.h"
#include "core/snd/xSndMgr.h"
#include "core/text/xSubTitles.h"
#include "core/util/xUtil.h"
#include "host/gfx/hostRpClump.h"
#include "host/os/hostOS.h"
#include "host/gfx/hostRwCamera.h"
#include "host/gfx/hostRwEngine.h"
#include "host/gfx/hostRwFrame.h"
#include "platform/anim/iAnim.h"
#include "platform/snd/iSnd.h"
#include "core/math/xQuat.h"
#include "core/render/xRenderBuffer.h"
#include "platform/model/iModel.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Type used by findModel to look up a model in the packs when the cutscene loaded no record of it.
constexpr uint32_t ASSET_MODL = xFourCC('M', 'O', 'D', 'L');

// Starts zeroed, so nothing is called until xCutscene_SetGameLinks runs; camAdd, camRemove and
// soak are each checked for null before use.
xCutsceneGameLinks sLinks = {};
// The CTOC in use.
xAssetView sCutToc;
// Entry count from the table's first four bytes, read big-endian; it is 0 when there is no table
// or it is shorter than 4 bytes.
uint32_t sCutTocCount = 0;
// Storage of the pipe list and the loaded-record array, one entry per data record of the
// CTOC's largest cutscene.
const xModelPipe** sCutsceneModelHackBuf = nullptr;
xCutsceneLoaded* sCutsceneLoadedBuf = nullptr;
// xCutscene_Create refuses any cutscene with more data records than this, because the two shared
// arrays have only this many entries (at least 1).
uint32_t sCutsceneMaxRecords = 0;

// The one camera shared by every cutscene. Update points it at the cutscene once that is ready,
// and Destroy clears the pointer again.
xCamCutscene sCamera;
// The camera keeps its pose from one cutscene to the next until a camera track moves it,
// which a cutscene's first frame may not have: a run switched off after a cutscene would show
// that cutscene's last view in the next run's first cutscene frame, where a run of its own
// shows the camera as made.
const bool sCameraPowerOnHooked = hostAddPowerOnHook([] { sCamera = xCamCutscene{}; });

// Substitute instances: blended cutscene models go through the render buckets in these.
struct fakeModel {
    xModelInstance inst;
    xModelBucket bucket;
    // Both slots point at this substitute's own bucket, and the instance's Bucket field points at
    // this pair.
    xModelBucket* pair[2];
    // Bone matrices are copied here from Render's local array, so the bucket still has this
    // frame's pose when it draws after Render returns.
    xMat4x3 mat[XCSN_MAX_MATRICES];
};
fakeModel sFake[XCSN_FAKE_MODELS];
// Reset to 0 at the start of each Render. Substitutes are handed out in order; once all
// XCSN_FAKE_MODELS are in use, further blended atomics in that frame are not drawn.
uint32_t sFakeUsed = 0;

// Points each substitute's Bucket and Mat at its own storage and sets colour multipliers and alpha
// to 1. This runs at every table init.
void prepareFakes() {
    for (fakeModel& f : sFake) {
        f.inst = {};
        f.bucket = {};
        f.pair[0] = f.pair[1] = &f.bucket;
        f.inst.Bucket = f.pair;
        f.inst.Mat = f.mat;
        f.inst.RedMultiplier = f.inst.GreenMultiplier = f.inst.BlueMultiplier = 1.0f;
        f.inst.Alpha = 1.0f;
    }
}

} // namespace

// Formats the reason into a 192-byte buffer, which cuts off longer text. The report adds the asset
// name in parentheses when the string table has it, and the pack name when one holds the asset.
// Example: with no name and no pack the line reads "cutscene 0x00001234 is skipped: " followed by
// the reason.
void xCutsceneSkipped(uint32_t assetID, const char* format, ...) {
    char why[192];
    va_list args;
    va_start(args, format);
    std::vsnprintf(why, sizeof(why), format, args);
    va_end(args);
    const char* name = xSTAssetName(assetID);
    PKRAssetTOCInfo info;
    const char* pack = xSTGetAssetInfoInFile(assetID, &info);
    OSReport("cutscene %s%s0x%08X%s%s%s is skipped: %s\n", name ? name : "", name ? " (" : "",
             unsigned(assetID), name ? ")" : "", pack ? " in " : "", pack ? pack : "", why);
}

// Copies the whole struct, replacing any links set earlier.
void xCutscene_SetGameLinks(const xCutsceneGameLinks& links) {
    sLinks = links;
}

namespace {

// Names a cutscene table for a report: its name when the packs keep it, and its id.
void tableName(const xAssetView& toc, char* out, size_t size) {
    // Finds the CTOC asset whose bytes are at the same address as the view. When no asset matches,
    // or its info cannot be read, the name is "?".
    const uint32_t type = xFourCC('C', 'T', 'O', 'C');
    for (int i = 0; i < xSTAssetCountByType(type); i++) {
        PKRAssetTOCInfo info;
        if (xSTFindAssetByType(type, i, nullptr) != toc.data ||
            !xSTGetAssetInfoByType(type, i, &info))
            continue;
        const char* name = xSTAssetName(info.aid);
        std::snprintf(out, size, "%s%s0x%08X%s", name ? name : "", name ? " (" : "",
                      unsigned(info.aid), name ? ")" : "");
        return;
    }
    std::snprintf(out, size, "?");
}

// Says which entries of the table cannot be played: a broken entry hides the ones after it.
void reportBrokenEntries(const xAssetView& toc) {
    // The bounds-checked read gives null when the table has fewer than 4 bytes.
    const be<uint32_t>* count = toc.at<be<uint32_t>>(0);
    if (!count) {
        char name[96];
        tableName(toc, name, sizeof(name));
        OSReport("cutscene table %s holds %u bytes, too few for its entry count: no cutscene "
                 "of it plays\n",
                 name, unsigned(toc.size));
        return;
    }
    // Entries vary in size, so each one's start depends on every entry before it. The walk stops
    // at the first failed check because the next start cannot be known.
    uint64_t pos = 4;
    for (uint32_t i = 0; i < *count; i++) {
        xCutsceneTocView v;
        // On success the check fills v, including the entry's size, which moves pos to the next
        // entry.
        if (iCSTocEntryCheck(toc.from(pos), &v)) {
            pos += v.entrySize;
            continue;
        }
        char name[96];
        tableName(toc, name, sizeof(name));
        // Null when even the fixed entry header does not fit; the report then names only the
        // entry's position.
        const xCutsceneInfo* head = toc.at<xCutsceneInfo>(pos);
        char which[64] = "";
        if (head)
            std::snprintf(which, sizeof(which), " (cutscene 0x%08X, %u bytes)",
                          unsigned(head->assetID), unsigned(head->entrySize));
        // Example: with 5 entries and the third broken, the report reads "entry 3 of 5" and "the 2
        // after it".
        OSReport("cutscene table %s: entry %u of %u%s does not hold together; it and the %u "
                 "after it are not played\n",
                 name, i + 1, unsigned(*count), which, unsigned(*count - i - 1));
        return;
    }
}

} // namespace

// Turns the raw table pointer into a sized view by finding it among the loaded CTOC assets. A null
// pointer, or one that matches no asset, gives an empty view, so nothing of it is read.
void xCutscene_Init(void* toc) {
    // Only the CTOC's own bytes are read: its size comes from the pack that holds it.
    xAssetView view;
    const uint32_t type = xFourCC('C', 'T', 'O', 'C');
    for (int i = 0; toc && i < xSTAssetCountByType(type); i++) {
        uint32_t size = 0;
        if (xSTFindAssetByType(type, i, &size) == toc) {
            view = xAssetView(static_cast<uint8_t*>(toc), size);
            break;
        }
    }
    // A scene whose cutscene table holds nothing has a table all the same: say so, or its
    // cutscenes would be missing without a word.
    PKRAssetTOCInfo info;
    // Reported only when no view was found although some CTOC asset exists; the report names the
    // first such asset.
    if (!view.data && xSTAssetCountByType(type) > 0 && xSTGetAssetInfoByType(type, 0, &info)) {
        const char* name = xSTAssetName(info.aid);
        OSReport("cutscene table %s%s0x%08X%s is empty (%u bytes): no cutscene of it plays\n",
                 name ? name : "", name ? " (" : "", unsigned(info.aid), name ? ")" : "",
                 unsigned(info.size));
    }
    xCutscene_InitView(view);
}

// Stores the table and its count, reports broken entries, resets the substitutes and allocates the
// two per-record arrays from gActiveHeap. The arrays are sized by iCSTocMaxRecords, the largest
// record count of any entry.
void xCutscene_InitView(xAssetView toc) {
    xCutscene* cs = iCSActive();
    *cs = {};
    sCutToc = toc;
    const be<uint32_t>* count = toc.at<be<uint32_t>>(0);
    sCutTocCount = count ? uint32_t(*count) : 0;
    if (toc.data)
        reportBrokenEntries(toc);
    prepareFakes();
    sCutsceneMaxRecords = iCSTocMaxRecords(sCutToc);
    // At least one entry, so the allocation is never of zero bytes. With 0 records in the table,
    // Create still accepts only cutscenes that have no data records.
    const uint32_t n = sCutsceneMaxRecords ? sCutsceneMaxRecords : 1;
    sCutsceneModelHackBuf =
        static_cast<const xModelPipe**>(xMemAlloc(gActiveHeap, n * sizeof(xModelPipe*), 0));
    sCutsceneLoadedBuf =
        static_cast<xCutsceneLoaded*>(xMemAlloc(gActiveHeap, n * sizeof(xCutsceneLoaded), 0));
    // The shared camera is created again at each table init.
    sCamera.create();
}

// Checks run in order: the table entry, the record count against the shared arrays, and then the
// three sizes against the file. Only after these are sounds paused. Every later failure resumes
// the sounds and clears the active cutscene before returning null, so nothing is left half set up.
xCutscene* xCutscene_Create(uint32_t assetID, uint32_t subtitleID) {
    xCutsceneTocView toc;
    if (!iCSTocFind(sCutToc, assetID, &toc)) {
        xCutsceneSkipped(assetID, "the cutscene table has no whole entry of it");
        return nullptr;
    }
    // These refusals return null without a report.
    if (toc.numData > sCutsceneMaxRecords || !sCutsceneModelHackBuf || !sCutsceneLoadedBuf)
        return nullptr;
    // The chunk buffers are sized by the table: no read of the cutscene can need more than
    // its file holds, so a table asking for more is damaged, and its cutscene cannot play.
    PKRAssetTOCInfo info;
    if (!xSTGetAssetInfo(assetID, &info)) {
        xCutsceneSkipped(assetID, "no open pack holds its file");
        return nullptr;
    }
    const struct {
        const char* what;
        uint32_t bytes;
    } sizes[] = {{"its largest record read", toc.info->maxRecordSize},
                 {"its chunk buffer A", toc.info->maxBufferA},
                 {"its chunk buffer B", toc.info->maxBufferB}};
    for (const auto& sz : sizes) {
        if (sz.bytes > info.size) {
            xCutsceneSkipped(assetID, "the table gives %s as %u bytes, more than its file's %u",
                             sz.what, unsigned(sz.bytes), unsigned(info.size));
            return nullptr;
        }
    }
    // Paired with the matching unpause call on each later failure path and in xCutscene_Destroy.
    xSndMgrPauseSounds(-2, true, true);
    xCutscene* cs = iCSActive();
    *cs = {};
    cs->rate = 1.0f;
    cs->toc = toc;
    // The sum is taken in 64 bits so that two 32-bit sizes cannot wrap. One allocation holds
    // either both halves of the double buffer or the largest single record read, whichever is
    // bigger. Example: maxRecordSize 100, A 40, B 50 gives 100 bytes.
    const uint64_t ab = uint64_t(toc.info->maxBufferA) + toc.info->maxBufferB;
    const uint64_t bytes = std::max<uint64_t>(toc.info->maxRecordSize, ab);
    // The request is the buffer plus 60 bytes of slack for rounding the start below; a total over
    // 0x7FFFFFFF is refused with a report.
    if (bytes + 60 > 0x7FFFFFFF) {
        xSndMgrPauseSounds(-2, false, true);
        *cs = {};
        xCutsceneSkipped(assetID, "its chunk buffers would need %llu bytes",
                         (unsigned long long)(bytes + 60));
        return nullptr;
    }
    cs->bufferAlloc = RwMalloc(size_t(bytes + 60), 0);
    if (!cs->bufferAlloc) {
        xSndMgrPauseSounds(-2, false, true);
        *cs = {};
        return nullptr;
    }
    // Rounds the start up to the next multiple of 64. Example: 0x1004 becomes 0x1040, and an
    // address already on a multiple of 64 stays where it is.
    cs->bufferStart = reinterpret_cast<uint8_t*>(
        (reinterpret_cast<uintptr_t>(cs->bufferAlloc) + 63) & ~uintptr_t(63));
    cs->bufferBytes = uint32_t(bytes);
    cs->current = cs->bufferStart;
    // Current starts at the first maxBufferA bytes and next at the bytes after them. Update swaps
    // the two pointers, so each region takes turns holding the current chunk and the chunk being
    // read.
    cs->next = cs->bufferStart + uint32_t(toc.info->maxBufferA);
    // -1 means neither buffer holds a chunk. Update and Render do nothing playable until
    // currentNumber equals chunk.
    cs->currentNumber = cs->nextNumber = -1;
    // All-ones sound ids and -1 handles mark "none".
    cs->soundID[0] = cs->soundID[1] = 0xFFFFFFFFu;
    cs->sndHandle[0] = cs->sndHandle[1] = -1;
    cs->subtitleID = subtitleID;
    // These are the shared arrays from InitView, so only one cutscene can use them at a time. Only
    // the first numData entries are cleared.
    cs->loaded = sCutsceneLoadedBuf;
    cs->pipes = sCutsceneModelHackBuf;
    for (uint32_t i = 0; i < toc.numData; i++) {
        cs->loaded[i] = {};
        cs->pipes[i] = nullptr;
    }
    return cs;
}

// Returns 0 for a null cutscene or when the file does not open; otherwise it marks the file open
// and returns 1.
int32_t xCutscene_LoadStart(xCutscene* cs) {
    if (!cs || !iCSFileOpen(cs))
        return 0;
    cs->fileOpen = 1;
    return 1;
}

// Returns 0 once the cutscene cannot go on or has ended, and 1 while it plays. The camera is added
// only once, after the cutscene is ready. Stereo sound is started only once, and only when audio
// blocks exist.
int32_t xCutscene_Update(xCutscene* cs, float dt) {
    if (cs->ready && !cs->cameraAdded) {
        sCamera.cutscene = cs;
        if (sLinks.camAdd)
            sLinks.camAdd(sCamera, true);
        cs->cameraAdded = 1;
    }
    if (!cs->soundStarted && cs->audioBlocks != 0) {
        xSndMgrStartStereo(cs->sndHandle[0], cs->sndHandle[1]);
        cs->soundStarted = 1;
    }
    const xCutsceneTocView& toc = cs->toc;
    // The soak test ends a cutscene with the chunk it is in once 2 s have passed.
    const bool soakEnd = sLinks.soak && *sLinks.soak && cs->time + cs->rate * dt > 2.0f;
    if (cs->currentNumber < 0 || uint32_t(cs->currentNumber) != cs->chunk) {
        // Nothing playable is in: the cutscene cannot go on.
        cs->renderTime = cs->time;
        return 0;
    }
    // A next chunk whose read failed is never played: the cutscene ends with this one.
    const bool last = cs->chunk + 1 >= toc.numTime || cs->readFailed || soakEnd;
    // The clock is stepped on a copy, and all five fields are written back even when the step ends
    // the cutscene.
    xCutsceneClock clock;
    clock.time = cs->time;
    clock.renderTime = cs->renderTime;
    clock.rate = cs->rate;
    clock.heldRate = cs->heldRate;
    clock.held = cs->held;
    const float chunkEnd = cs->currentChunk.hdr->endTime;
    const xCutsceneClockResult r =
        xCutsceneClockStep(&clock, toc, dt, chunkEnd, last, cs->readBusy != 0);
    cs->time = clock.time;
    cs->renderTime = clock.renderTime;
    cs->rate = clock.rate;
    cs->heldRate = clock.heldRate;
    cs->held = clock.held;
    if (r == XCSN_CLOCK_ENDED)
        return 0;
    if (r == XCSN_CLOCK_NEXT) {
        // The buffer that was read ahead becomes current, and the old current buffer takes the
        // read of the chunk after it. nextNumber stays -1 when no further chunk exists.
        std::swap(cs->current, cs->next);
        cs->chunk++;
        cs->currentNumber = int32_t(cs->chunk);
        iCSParseChunk(cs, cs->current, cs->chunk, &cs->currentChunk);
        cs->nextNumber = -1;
        if (cs->chunk + 1 < toc.numTime) {
            // The chunk's size is passed to the async read as both of its size arguments.
            const uint32_t size = iCSChunkSize(toc, cs->chunk + 1);
            cs->nextNumber = int32_t(cs->chunk + 1);
            iCSFileAsyncRead(cs, cs->next, size, size);
        }
    }
    return 1;
}

namespace {

// The loaded model of an animation entry: the first model record of that asset, else the
// model asset of the packs.
struct entryModel {
    RpAtomic* atomic = nullptr;
    const xModelPipe* pipe = nullptr;
    uint32_t flags = 0;
};

// Prefers the first data record of model kind with this id, which also gives its pipe and flags.
// Otherwise it falls back to the packs' model asset, with no pipe and flags 0. The atomic is null
// when neither exists.
entryModel findModel(xCutscene* cs, uint32_t id) {
    entryModel m;
    const xCutsceneTocView& toc = cs->toc;
    for (uint32_t i = 0; i < toc.numData; i++) {
        if ((toc.data[i].dataType & XCSN_KIND_MASK) != XCSN_KIND_MODEL || toc.data[i].assetID != id)
            continue;
        m.atomic = static_cast<RpAtomic*>(cs->loaded[i].object);
        m.pipe = cs->pipes[i];
        m.flags = cs->loaded[i].flags;
        return m;
    }
    m.atomic = static_cast<RpAtomic*>(xSTFindAssetOfType(id, ASSET_MODL, nullptr));
    return m;
}

// The weight curves of a model: its raw record.
xAssetView findWeights(xCutscene* cs, uint32_t id) {
    const xCutsceneTocView& toc = cs->toc;
    for (uint32_t i = 0; i < toc.numData; i++) {
        if ((toc.data[i].dataType & XCSN_KIND_MASK) == XCSN_KIND_RAW && toc.data[i].assetID == id &&
            cs->loaded[i].object)
            return xAssetView(static_cast<uint8_t*>(cs->loaded[i].object), toc.data[i].chunkSize);
    }
    return {};
}

// Applies the first morph-key or blend-shape entry of the chunk for (model m, atomic a).
void applyVertexEntry(xCutscene* cs, RpAtomic* atomic, uint32_t modelID, uint32_t m, uint32_t a,
                      float t, float chunkT) {
    const xCutsceneChunkView& chunk = cs->currentChunk;
    // The entry's assetID holds the model ordinal in the low 16 bits and the atomic index in the
    // high 16. Example: m 3 and a 1 give 0x00010003.
    const uint32_t packed = (m & 0xFFFF) | (a << 16);
    uint64_t pos = sizeof(xCutsceneTime);
    xCutsceneEntry* e;
    xAssetView payload;
    for (uint32_t i = 0; i < chunk.numEntries && iCSChunkNextEntry(chunk, &pos, &e, &payload);
         i++) {
        if ((e->dataType != XCSN_ENTRY_MORPH && e->dataType != XCSN_ENTRY_BLEND) ||
            e->assetID != packed)
            continue;
        RpGeometry* geom = RpAtomicGetGeometry(atomic);
        RpMorphTarget* target = geom ? RpGeometryGetMorphTarget(geom, 0) : nullptr;
        if (!target || !target->verts || geom->numVertices <= 0)
            return;
        RpGeometryLock(geom, 2);
        float* verts = reinterpret_cast<float*>(target->verts);
        const uint32_t count = uint32_t(geom->numVertices);
        if (e->dataType == XCSN_ENTRY_MORPH)
            xCutsceneMorphEval(payload, chunkT, verts, count);
        else
            JDeltaEval(payload, findWeights(cs, modelID), t, verts, count);
        RpGeometryUnlock(geom);
        return;
    }
}

// Grows u to cover b; sup is the maximum corner and inf the minimum.
void boxUnion(RwBBox& u, const RwBBox& b) {
    u.sup = {std::max(u.sup.x, b.sup.x), std::max(u.sup.y, b.sup.y), std::max(u.sup.z, b.sup.z)};
    u.inf = {std::min(u.inf.x, b.inf.x), std::min(u.inf.y, b.inf.y), std::min(u.inf.z, b.inf.z)};
}

// Falls back to the origin when there is no current camera or it has no frame.
xVec3 cameraPosition() {
    if (RwCamera* cam = RwCameraGetCurrentCamera())
        if (RwFrame* frame = RwCameraGetFrame(cam)) {
            const RwMatrix* ltm = RwFrameGetLTM(frame);
            return {ltm->pos.x, ltm->pos.y, ltm->pos.z};
        }
    return {0.0f, 0.0f, 0.0f};
}

// One cache shared by every shadowed model; each model fills and draws it within its own shadow
// step.
xShadowCache sShadowCache;

} // namespace

// False when no atomic qualified (mask 0) or the record's flags opt out. Otherwise the root must
// lie strictly inside XCSN_SHADOW_RANGE of the camera, compared as squared distances.
bool xCutsceneCastsShadow(uint32_t mask, uint32_t recordFlags, const xVec3& root,
                          const xVec3& camera) {
    if (mask == 0 || (recordFlags & XCSN_FLAG_NO_SHADOW))
        return false;
    const float dx = root.x - camera.x, dy = root.y - camera.y, dz = root.z - camera.z;
    return dx * dx + dy * dy + dz * dz < XCSN_SHADOW_RANGE * XCSN_SHADOW_RANGE;
}

// How many substitutes the last Render handed out.
uint32_t xCutsceneFakeModelsUsed() {
    return sFakeUsed;
}

// Draws the atomics of the chain whose bit is set in the mask, looking at the first 32 only; it is
// the shadow pass's render callback.
void CutsceneShadowRender(CutsceneShadowModel* shadow) {
    uint32_t a = 0;
    for (RpAtomic* at = shadow->model; at && a < 32; at = iModelFile_RWMultiAtomic(at), a++)
        if (shadow->mask & (1u << a))
            iModelRender(at, shadow->matrices);
}

static void shadowRenderCB(void* model) {
    CutsceneShadowRender(static_cast<CutsceneShadowModel*>(model));
}

void xCutscene_Render(xCutscene* cs, xEnt**, int*, float*) {
    sFakeUsed = 0;
    if (!cs || cs->currentNumber < 0 || uint32_t(cs->currentNumber) != cs->chunk)
        return;
    const xCutsceneChunkView& chunk = cs->currentChunk;
    const float chunkStart = chunk.hdr->startTime;
    uint64_t pos = sizeof(xCutsceneTime);
    xCutsceneEntry* e;
    xAssetView payload;
    // Counts animation entries in order. That ordinal, not the entry index, is the model index
    // used for render time, visibility, vertex entries and the nosey hook.
    uint32_t m = 0;
    for (uint32_t index = 0;
         index < chunk.numEntries && iCSChunkNextEntry(chunk, &pos, &e, &payload); index++) {
        if (e->dataType != XCSN_ENTRY_ANIM)
            continue;
        const uint32_t model = m++;
        // Each model's time may be pulled back to one frame before a cut of that model.
        const float t = xCutsceneRenderTime(cs->toc, cs->renderTime, int32_t(model));
        const entryModel em = findModel(cs, e->assetID);
        if (!em.atomic)
            continue;
        // A cleared bit a hides atomic a; atomics past the 32nd are always drawn.
        uint32_t visible = xCutsceneVisibleMask(cs->toc, model, t);
        RwMatrix mats[XCSN_MAX_MATRICES];
        // Posed at the chunk-relative time. mats[0] is the root and the bones follow from mats[1];
        // an entry whose animation fails the checks is skipped.
        if (!xcsCalcAnimMatrices(mats, em.atomic, payload, t - chunkStart,
                                 em.flags & XCSN_FLAG_FOLD))
            continue;
        if (cs->nosey && (cs->nosey->flags & XCSN_NOSEY_ANIMATED))
            cs->nosey->UpdatedAnimated(em.atomic, mats, model, index, visible);

        uint32_t shadowMask = 0;
        // Starts as an empty box with its maximum below its minimum, so the first boxUnion takes
        // the first boned atomic's box.
        RwBBox unionBox = {{-IMODEL_BOX_EMPTY, -IMODEL_BOX_EMPTY, -IMODEL_BOX_EMPTY},
                           {IMODEL_BOX_EMPTY, IMODEL_BOX_EMPTY, IMODEL_BOX_EMPTY}};
        const xModelPipe* pipe = em.pipe;
        uint32_t a = 0;
        for (RpAtomic* atomic = em.atomic; atomic;
             atomic = iModelFile_RWMultiAtomic(atomic), a++, pipe = pipe ? pipe + 1 : nullptr) {
            if (a < 32 && !(visible & (1u << a)))
                continue;
            // Vertex entries are applied before culling, so they also reach atomics that are then
            // culled.
            applyVertexEntry(cs, atomic, e->assetID, model, a, t, t - chunkStart);
            const uint32_t bones = iModelNumBones(atomic);
            RwBBox box;
            if (bones > 0) {
                iModelAnimBoundWorld(&box, nullptr, atomic, &mats[0], &mats[1]);
                boxUnion(unionBox, box);
            }
            // Any bit of 0xFF00 set in the pipe's flags sends the atomic through a substitute into
            // the render buckets. Otherwise it is culled and drawn directly.
            if (pipe && (pipe->Flags & 0xFF00)) {
                if (sFakeUsed >= XCSN_FAKE_MODELS)
                    continue; // no substitute left this frame
                fakeModel& f = sFake[sFakeUsed++];
                f.inst.Atomic = atomic;
                f.inst.BoneCount = uint8_t(bones);
                // Copies the whole matrix array, because mats goes out of scope before the bucket
                // draws.
                std::memcpy(f.mat, mats, sizeof(mats));
                f.inst.Flags = XMODEL_BOUNDED;
                f.inst.FadeStart = f.inst.FadeEnd = 100.0f;
                f.bucket.Data = f.bucket.OriginalData = atomic;
                f.bucket.Pipe = *pipe;
                // Maps material alpha 0 to 255 onto 0 to 1; for example, 128 gives about 0.502.
                f.inst.Alpha = float(iModelGetMaterialAlpha(atomic)) / 255.0f;
                f.inst.PipeFlags = pipe->Flags;
                f.inst.Layer = pipe->Layer;
                f.inst.AlphaDiscard = pipe->AlphaDiscard;
                f.inst.PipeExtra = pipe->Extra;
                f.inst.LightKit = gLastLightKit;
                if (bones > 0) {
                    f.inst.Bound.upper = {box.sup.x, box.sup.y, box.sup.z};
                    f.inst.Bound.lower = {box.inf.x, box.inf.y, box.inf.z};
                }
                xModelBucket_Add(&f.inst);
            } else {
                bool culled = false;
                // A boned atomic is culled by its animated world box and, when seen, takes that
                // box as its world bound. An unboned atomic gets a bound sphere from the root
                // matrix and is not culled here.
                if (bones > 0) {
                    xBox xb = {{box.sup.x, box.sup.y, box.sup.z},
                               {box.inf.x, box.inf.y, box.inf.z}};
                    culled = xModelBoxCull(&xb) != 0;
                    if (!culled)
                        iModelSetWorldBoundFromBox(atomic, &box);
                } else {
                    iModelWorldBoundSphere(atomic, &mats[0], nullptr);
                }
                if (!culled)
                    iModelRender(atomic, mats);
            }
            // Only atomics with at least 5 bones, among the first 32, take part in the shadow.
            if (bones >= 5 && a < 32)
                shadowMask |= 1u << a;
        }

        const xVec3 root = {mats[0].pos.x, mats[0].pos.y, mats[0].pos.z};
        if (xCutsceneCastsShadow(shadowMask, em.flags, root, cameraPosition())) {
            // The shadow's centre is the middle of the union box and its radius is half the box's
            // diagonal. Example: a box from (0,0,0) to (2,2,1) gives centre (1,1,0.5) and radius
            // 1.5.
            xVec3 centre = {(unionBox.sup.x + unionBox.inf.x) * 0.5f,
                            (unionBox.sup.y + unionBox.inf.y) * 0.5f,
                            (unionBox.sup.z + unionBox.inf.z) * 0.5f};
            const float dx = unionBox.sup.x - unionBox.inf.x, dy = unionBox.sup.y - unionBox.inf.y,
                        dz = unionBox.sup.z - unionBox.inf.z;
            const float radius = 0.5f * std::sqrt(dx * dx + dy * dy + dz * dz);
            CutsceneShadowModel shadow = {em.atomic, mats, shadowMask};
            // The light kit in use is saved, lighting is switched off while the shadow is drawn,
            // and the saved kit is put back afterwards.
            xLightKit* prev = gLastLightKit;
            xLightKit_Enable(nullptr, nullptr);
            xVec3 down = {0.0f, -1.0f, 0.0f};
            xShadowSetLight(&centre, &down, 1.0f);
            xShadowVertical_FillCache(&sShadowCache, &centre, radius, 6.0f, 0.0871557f);
            xShadowCameraUpdate(&shadow, shadowRenderCB, &centre, radius, 0);
            xShadowVertical_DrawCache(&sShadowCache, 0.3f, 0.0f, 0, nullptr, nullptr);
            xLightKit_Enable(prev, nullptr);
        }
    }
    if (cs->nosey && (cs->nosey->flags & XCSN_NOSEY_RENDER))
        cs->nosey->CanRenderNow();
    // Subtitles follow the cutscene clock, not the held-back render time.
    xSubTitlesRender(cs->subtitleID, cs->time);
}

// Always returns 1, also for null. The camera is removed first, then sound is stopped and the
// paused sounds are resumed before the file closes and records and buffer are freed; the cutscene
// is left zeroed.
int32_t xCutscene_Destroy(xCutscene* cs) {
    if (!cs)
        return 1;
    if (cs->cameraAdded) {
        sCamera.cutscene = nullptr;
        if (sLinks.camRemove)
            sLinks.camRemove(sCamera, true);
        cs->cameraAdded = 0;
    }
    cs->ready = 0;
    iSndSetExternalCallback(nullptr);
    if (cs->soundStarted) {
        xSndMgrStop(cs->sndHandle[0]);
        // The second handle is stopped only when there are two audio blocks.
        if (cs->audioBlocks == 2)
            xSndMgrStop(cs->sndHandle[1]);
    }
    xSndMgrPauseSounds(-2, false, true);
    xSndMgrUpdate();
    iCSFileClose(cs);
    // The null check on loaded covers a cutscene that was already cleared.
    for (uint32_t i = 0; i < cs->toc.numData && cs->loaded; i++) {
        xCutsceneLoaded& l = cs->loaded[i];
        // Only what the cutscene read itself is its own to release.
        if ((l.flags & XCSN_FLAG_LOADED) && l.object) {
            // Raw records are released with RwFree and model records through iModelUnload; every
            // entry is then cleared.
            if ((cs->toc.data[i].dataType & XCSN_KIND_MASK) == XCSN_KIND_RAW)
                RwFree(l.object);
            else
                iModelUnload(static_cast<RpAtomic*>(l.object));
        }
        l = {};
    }
    if (cs->bufferAlloc)
        RwFree(cs->bufferAlloc);
    *cs = {};
    return 1;
}

xCutscene* xCutscene_CurrentCutscene() {
    return iCSActive();
}

xCam* xCutscene_Camera() {
    return &sCamera;
}

// The payload is a header followed by an SKB animation, and both the animation and the bone counts
// are checked first. An unboned model gets one matrix from bone 0 plus the root offset. A boned
// model gets matrix 0 as an identity at the root offset, and the bones from matrices+1.
bool xcsCalcAnimMatrices(RwMatrixTag* matrices, RpAtomic* model, xAssetView payload, float t,
                         uint32_t fold) {
    const xCutsceneAnimHdr* hdr = payload.at<xCutsceneAnimHdr>(0);
    if (!hdr || payload.size <= sizeof(xCutsceneAnimHdr))
        return false;
    void* skb = const_cast<uint8_t*>(payload.data) + sizeof(xCutsceneAnimHdr);
    if (!iAnimSKBCheck(skb, payload.size - uint32_t(sizeof(xCutsceneAnimHdr))))
        return false;
    const uint32_t skbBones = iAnimBoneCount(skb);
    const uint32_t bones = iModelNumBones(model);
    // Plus one because matrix 0 is the root and the bones fill from index 1.
    if (skbBones == 0 || skbBones > XCSN_MAX_MATRICES || bones + 1 > XCSN_MAX_MATRICES)
        return false;
    xQuat q[XCSN_MAX_MATRICES];
    xVec3 v[XCSN_MAX_MATRICES];
    // Identity values, so that bones the animation does not set stay at rest.
    for (uint32_t i = 0; i < XCSN_MAX_MATRICES; i++) {
        q[i] = {{0.0f, 0.0f, 0.0f}, 1.0f};
        v[i] = {0.0f, 0.0f, 0.0f};
    }
    iAnimEval(skb, t, 0, v, q);
    const xVec3 offset = {hdr->rootOffset[0], hdr->rootOffset[1], hdr->rootOffset[2]};
    xMat4x3* m = reinterpret_cast<xMat4x3*>(matrices);
    if (bones == 0) {
        const xVec3 p = {v[0].x + offset.x, v[0].y + offset.y, v[0].z + offset.z};
        iModelQuatToMat(&q[0], &p, matrices);
        return true;
    }
    m[0] = {};
    m[0].right = {1.0f, 0.0f, 0.0f};
    m[0].up = {0.0f, 1.0f, 0.0f};
    m[0].at = {0.0f, 0.0f, 1.0f};
    m[0].pos = offset;
    // Folds bones 1 and 2 into bone 1 as r = m2 times m1, and resets bone 2 to identity. Scalar
    // parts are negated before conversion and negated again after.
    if (fold && skbBones > 2) {
        xQuat q1 = q[1], q2 = q[2];
        q1.s = -q1.s;
        q2.s = -q2.s;
        xMat4x3 m1 = {}, m2 = {}, r;
        xQuatToMat(&q1, &m1);
        xQuatToMat(&q2, &m2);
        m1.pos = v[1];
        m2.pos = v[2];
        xMat4x3Mul(&r, &m2, &m1);
        v[2] = {0.0f, 0.0f, 0.0f};
        q[2] = {{0.0f, 0.0f, 0.0f}, 1.0f};
        xQuatFromMat(&q[1], &r);
        q[1].s = -q[1].s;
        v[1] = r.pos;
    }
    // Moves the translations of leading bones, up to boneLimit, into matrix 0 and zeroes them. It
    // stops after the first bone whose rotation is not near identity (|s| < 0.9999). Example: with
    // limit 1 and bone 0 unrotated, the translations of bones 0 and 1 both move.
    const uint32_t limit = hdr->boneLimit;
    for (uint32_t i = 0; i < skbBones && i <= limit; i++) {
        m[0].pos.x += v[i].x;
        m[0].pos.y += v[i].y;
        m[0].pos.z += v[i].z;
        v[i] = {0.0f, 0.0f, 0.0f};
        if (std::fabs(q[i].s) < 0.9999f)
            break;
    }
    iModelAnimMatrices(model, q, v, matrices + 1);
    return true;
}

namespace {
// Camera keys and cut look-ahead count 30 frames a second. The rate restored after a hold is
// capped at MAX_RATE, and a rate below MIN_RATE becomes 0.
constexpr float FRAME = 1.0f / 30.0f;
constexpr float MAX_RATE = 4.0f;
constexpr float MIN_RATE = 0.001f;
} // namespace

// When a break for this model lies less than a frame ahead, returns one frame before it. Example:
// a break at 5.0 with time 4.99 gives about 4.9667. The clock passes -1; Render passes model
// ordinals.
float xCutsceneRenderTime(const xCutsceneTocView& toc, float time, int32_t model) {
    for (uint32_t i = 0; i < toc.breakCount; i++) {
        const float ahead = toc.breaks[i].time - time;
        if (toc.breaks[i].index == model && ahead > 0.0f && ahead < FRAME)
            return toc.breaks[i].time - FRAME;
    }
    return time;
}

// Returns PLAY while inside the chunk, ENDED on passing the end of the last chunk, and NEXT when
// the following chunk may start. While the read ahead is busy the clock holds at the chunk end
// with rate 0, until a later step restores the rate.
xCutsceneClockResult xCutsceneClockStep(xCutsceneClock* c, const xCutsceneTocView& toc, float dt,
                                        float chunkEnd, bool last, bool nextBusy) {
    c->time += c->rate * dt;
    c->renderTime = xCutsceneRenderTime(toc, c->time, -1);
    if (c->time <= chunkEnd && c->held == 0)
        return XCSN_CLOCK_PLAY;
    if (last) {
        c->time = chunkEnd;
        return XCSN_CLOCK_ENDED;
    }
    // Releases a hold once the read is done. Example: heldRate 6 comes back as 4, and 0.0005 comes
    // back as 0.
    if (c->held != 0 && !nextBusy) {
        c->held = 0;
        float r = c->heldRate > MAX_RATE ? MAX_RATE : c->heldRate;
        c->rate = r < MIN_RATE ? 0.0f : r;
    }
    if (c->renderTime != c->time)
        return XCSN_CLOCK_PLAY; // a cut is being held back
    // Pins time at the chunk end and saves the rate, only on the first held step, so later steps
    // keep the original rate.
    if (nextBusy) {
        c->time = chunkEnd;
        c->renderTime = xCutsceneRenderTime(toc, c->time, -1);
        if (c->held == 0) {
            c->heldRate = c->rate;
            c->rate = 0.0f;
            c->held = 1;
        }
        return XCSN_CLOCK_PLAY;
    }
    return XCSN_CLOCK_NEXT;
}

namespace {

// The right and at axes are negated and up is kept before conversion to a quaternion.
void keyQuat(const xCutsceneCameraKey& k, xQuat* q) {
    xMat3x3 m = {};
    m.right = {-k.right[0], -k.right[1], -k.right[2]};
    m.up = {k.up[0], k.up[1], k.up[2]};
    m.at = {-k.at[0], -k.at[1], -k.at[2]};
    xQuatFromMat(q, &m);
}

} // namespace

// The payload is a big-endian count followed by n keys. The key pair is the whole frame, 30 times
// renderTime, less the first key's frame, so this assumes one key per frame. Example: first frame
// 10, n 5, time 0.41 gives frame 12.3, keys 2 and 3, and u about 0.3.
bool xCutsceneCameraEval(xAssetView payload, float renderTime, xMat4x3* mat, float* fov) {
    const be<uint32_t>* count = payload.at<be<uint32_t>>(0);
    if (!count || *count == 0)
        return false;
    const uint32_t n = *count;
    const xCutsceneCameraKey* keys = payload.array<xCutsceneCameraKey>(4, n);
    if (!keys)
        return false;
    const float frameTime = 30.0f * renderTime;
    const float f = std::floor(frameTime);
    const float first = float(uint32_t(keys[0].frame));
    const float lastFrame = float(uint32_t(keys[n - 1].frame));
    // A one-key track stands still on its key.
    uint32_t k0 = 0, k1 = n > 1 ? 1 : 0;
    float u = 0.0f;
    if (f >= lastFrame) {
        k0 = n > 1 ? n - 2 : 0;
        k1 = n - 1;
        u = 1.0f;
    } else if (f >= first) {
        const float i = f - first;
        if (i + 1.0f < float(n)) {
            k0 = uint32_t(i);
            k1 = k0 + 1;
            u = frameTime - f;
        } else { // frame numbers with gaps run out of keys: hold the last pair's end
            k0 = n > 1 ? n - 2 : 0;
            k1 = n - 1;
            u = 1.0f;
        }
    }
    const xCutsceneCameraKey& a = keys[k0];
    const xCutsceneCameraKey& b = keys[k1];
    xQuat q0, q1, q;
    keyQuat(a, &q0);
    keyQuat(b, &q1);
    xQuatSlerp(&q, &q0, &q1, u);
    *mat = {};
    xQuatToMat(&q, mat);
    mat->pos = {a.pos[0] + (b.pos[0] - a.pos[0]) * u, a.pos[1] + (b.pos[1] - a.pos[1]) * u,
                a.pos[2] + (b.pos[2] - a.pos[2]) * u};
    const float aperture = a.aperture + (b.aperture - a.aperture) * u;
    const float focal = a.focal + (b.focal - a.focal) * u;
    *fov = 2.0f * xAngleClampFast(std::atan2(12.7f * aperture, focal));
    return true;
}

namespace {

// A fixed 32-byte header. vertCount is the number of vertices per key, flag bit 1 doubles the key
// stride, and scale multiplies the blended values.
struct xCutsceneMorphKeyHdr {
    uint8_t unused0[6];
    be<uint16_t> vertCount;
    be<uint32_t> flags;
    be<float> scale;
    uint8_t unused1[16];
};
static_assert(sizeof(xCutsceneMorphKeyHdr) == 32);

struct xCutsceneRange {
    be<uint32_t> first;
    be<uint32_t> count;
};

} // namespace

// The layout is two counts, then keyCount pairs of floats (time at the even index), then the
// ranges, then a 16-byte-aligned block header followed by the keys. Two keys are blended into
// gRenderArr, and the ranges scatter that result into verts.
bool xCutsceneMorphEval(xAssetView payload, float t, float* verts, uint32_t vertCount) {
    const be<uint32_t>* head = payload.array<be<uint32_t>>(0, 2);
    if (!head)
        return false;
    const uint64_t keyCount = head[0], rangeCount = head[1];
    if (keyCount < 2)
        return false; // a blend needs two keys
    const be<float>* times = payload.array<be<float>>(8, keyCount * 2);
    if (!times)
        return false;
    const uint64_t rangeAt = 8 + keyCount * 8;
    const xCutsceneRange* ranges =
        rangeCount ? payload.array<xCutsceneRange>(rangeAt, rangeCount) : nullptr;
    if (rangeCount && !ranges)
        return false;
    // Rounds up to 16. Example: with rangeAt 24, one range gives 32 and two ranges give 48.
    const uint64_t blockAt = (rangeAt + rangeCount * 8 + 15) / 16 * 16;
    const xCutsceneMorphKeyHdr* block = payload.at<xCutsceneMorphKeyHdr>(blockAt);
    if (!block)
        return false;
    const uint64_t values = 3 * uint64_t(block->vertCount);
    // The count of values is rounded up to a multiple of 8, then doubled when flag bit 1 is set.
    // Example: 5 vertices give 15 values, a stride of 16, or 32 with the flag.
    const uint64_t stride = (values + 7) / 8 * 8 * ((block->flags & 1) ? 2 : 1);
    const iMorphTarget* keys =
        payload.array<iMorphTarget>(blockAt + sizeof(xCutsceneMorphKeyHdr), keyCount * stride);
    if (!keys || values * sizeof(float) > RENDER_ARR_SIZE)
        return false;
    uint64_t used = 0;
    // Each range must fit the geometry and together they must not exceed the block's vertex count,
    // so the scatter copies only blended values.
    for (uint64_t r = 0; r < rangeCount; r++) {
        const uint64_t first = ranges[r].first, count = ranges[r].count;
        used += count;
        if (first + count > vertCount || used > block->vertCount)
            return false;
    }

    // Picks the first key from index 1 whose time is not before t, capped at the last key.
    // Example: times 0, 1, 2 and t 1.5 give i = 2.
    uint64_t i = 1;
    if (keyCount >= 3)
        while (i < keyCount - 1 && float(times[2 * i]) < t)
            i++;
    const float t0 = times[2 * (i - 1)], t1 = times[2 * i];
    // Keys at one time, or a time before the first key: the nearer key whole.
    float w = t1 > t0 ? 16384.0f * (t - t0) / (t1 - t0) : 16384.0f;
    w = w < 0.0f ? 0.0f : (w > 16384.0f ? 16384.0f : w);
    const int16_t weights[2] = {int16_t(16384 - int32_t(w)), int16_t(int32_t(w))};
    const iMorphTarget* pair[2] = {keys + (i - 1) * stride, keys + i * stride};
    float* out = reinterpret_cast<float*>(gRenderArr);
    // Dividing the scale by 16384 undoes the fixed-point weights.
    FastS16weight2(out, pair, weights, int(values), block->scale / 16384.0f);

    const float* src = out;
    for (uint64_t r = 0; r < rangeCount; r++) {
        const uint64_t n = 3 * uint64_t(ranges[r].count);
        std::copy(src, src + n, verts + 3 * uint64_t(ranges[r].first));
        src += n;
    }
    return true;
}

namespace {

// A 16-byte header; size gives the step from this block to the next.
struct xCutsceneDeltaHdr {
    be<uint32_t> size;
    be<uint32_t> rangeCount;
    be<uint32_t> unused;
    be<float> scale; // 0: f32 values; otherwise i16 values times this
};

// A delta block checked against the payload and the geometry: its ranges, and its values
// starting at the next 16-byte boundary of the payload.
struct deltaBlock {
    const xCutsceneDeltaHdr* hdr = nullptr;
    const xCutsceneRange* ranges = nullptr;
    uint64_t valuesAt = 0;
};

// Ranges follow the header at +16, and values start at the next 16-byte boundary. They are 4-byte
// floats when scale is 0, otherwise 2-byte integers, and the whole run must fit the payload.
bool checkDelta(xAssetView p, uint64_t at, uint32_t vertCount, deltaBlock* out) {
    const xCutsceneDeltaHdr* h = p.at<xCutsceneDeltaHdr>(at);
    if (!h)
        return false;
    const uint64_t r = h->rangeCount;
    const xCutsceneRange* ranges = r ? p.array<xCutsceneRange>(at + 16, r) : nullptr;
    if (r && !ranges)
        return false;
    uint64_t values = 0;
    for (uint64_t i = 0; i < r; i++) {
        if (uint64_t(ranges[i].first) + ranges[i].count > vertCount)
            return false;
        values += 3 * uint64_t(ranges[i].count);
    }
    // Example: at 8 with one range gives 8+16+8 = 32, which is already aligned; two ranges give
    // 40, rounded up to 48.
    const uint64_t valuesAt = (at + 16 + r * 8 + 15) / 16 * 16;
    if (!p.fits(valuesAt, h->scale == 0.0f ? 4 : 2, values))
        return false;
    *out = {h, ranges, valuesAt};
    return true;
}

// Values are used in order across all ranges. With add false they replace the vertices, as the
// base does; with add true the weight times each value is added.
void applyDelta(xAssetView p, const deltaBlock& b, float weight, bool add, float* verts) {
    const float scale = b.hdr->scale;
    uint64_t v = 0;
    for (uint32_t i = 0; i < b.hdr->rangeCount; i++) {
        float* dst = verts + 3 * uint64_t(b.ranges[i].first);
        for (uint64_t k = 0; k < 3 * uint64_t(b.ranges[i].count); k++, v++) {
            const float x = scale == 0.0f
                                ? float(*p.at<be<float>>(b.valuesAt + 4 * v))
                                : float(int16_t(*p.at<be<int16_t>>(b.valuesAt + 2 * v))) * scale;
            dst[k] = add ? dst[k] + weight * x : x;
        }
    }
}

} // namespace

// The base block at offset 8 replaces the vertices. The weights hold a key count and a channel
// count, then key times from byte 12, then one row of channel weights per key. Each channel's
// weight is interpolated at t and its delta block is added.
bool JDeltaEval(xAssetView deltas, xAssetView weights, float t, float* verts, uint32_t vertCount) {
    deltaBlock base;
    if (!checkDelta(deltas, 8, vertCount, &base))
        return false;
    applyDelta(deltas, base, 1.0f, false, verts);

    const be<uint32_t>* head = weights.array<be<uint32_t>>(0, 3);
    if (!head)
        return true;
    const uint64_t keys = head[1], channels = head[2];
    const be<float>* times = keys ? weights.array<be<float>>(12, keys) : nullptr;
    const be<float>* rows =
        times ? weights.array<be<float>>(12 + 4 * keys, keys * channels) : nullptr;
    if (!rows)
        return true; // a weight curve that does not fit leaves the base
    uint64_t row = 0, next = 0;
    float u = 0.0f;
    // One key, or t at or before the first time, uses the first row; t at or after the last time
    // uses the last row.
    if (keys == 1 || t <= times[0]) {
        row = next = 0;
    } else if (t >= times[keys - 1]) {
        row = next = keys - 1;
    } else {
        // Finds the span that holds t. Example: times 0, 1, 2 and t 1.5 give row 1, next 2 and u
        // 0.5.
        while (row + 1 < keys - 1 && !(times[row] < t && t <= times[row + 1]))
            row++;
        next = row + 1;
        const float span = times[next] - times[row];
        u = span > 0.0f ? (t - times[row]) / span : 0.0f;
    }

    uint64_t at = 8;
    for (uint64_t c = 0; c < channels; c++) {
        // Each channel block starts at the previous block's offset plus its size. A size below the
        // header size, or a failed check, ends the walk and keeps the channels already added.
        const uint64_t size = deltas.at<xCutsceneDeltaHdr>(at)->size;
        if (size < sizeof(xCutsceneDeltaHdr))
            break;
        at += size;
        deltaBlock b;
        if (!checkDelta(deltas, at, vertCount, &b))
            break;
        const float w0 = rows[row * channels + c], w1 = rows[next * channels + c];
        const float w = w0 + (w1 - w0) * u;
        // A zero weight adds nothing, so that block is skipped.
        if (w != 0.0f)
            applyDelta(deltas, b, w, true, verts);
    }
    return true;
}

// Starts with every atomic visible and clears a bit for each of this model's tracks that hides
// that atomic at the frame. The frame is the whole part of 30 times t, 0 for t at or below 0, and
// all ones for very large t. Example: t 1.25 gives frame 37.
uint32_t xCutsceneVisibleMask(const xCutsceneTocView& toc, uint32_t model, float t) {
    uint32_t mask = 0xFFFFFFFFu;
    const float frames = 30.0f * t;
    const uint32_t frame = frames > 0.0f ? (frames < 4.0e9f ? uint32_t(frames) : 0xFFFFFFFFu) : 0;
    uint32_t pos = 0;
    xCutsceneVisTrack track;
    for (uint32_t i = 0; i < toc.visCount && iCSVisTrackNext(toc, &pos, &track); i++) {
        if (track.model == model && track.atomic < 32 && !iCSVisTrackShows(track, frame))
            mask &= ~(1u << track.atomic);
    }
    return mask;
}
