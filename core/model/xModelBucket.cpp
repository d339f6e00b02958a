/*
 * Keeps the scene's buckets, pair list and frame alpha list as heap arrays with cursors shared by
 * the registration and frame functions. Registration counts, allocates, fills and sorts the
 * buckets, then rewrites the pair list so each atomic's two references name its sorted bucket;
 * instances later find that pair through xModelBucket_GetBuckets. Each frame, addInstance culls
 * and fades an instance and either pushes it onto a bucket's list or appends an alpha entry. The
 * opaque pass walks the sorted buckets with a cursor that persists across calls, and the alpha
 * pass interleaves with it layer by layer, switching render states per entry and returning them to
 * the source-alpha defaults.
 */
#include "core/model/xModelBucket.h"

#include "core/entity/xEnt.h"
#include "core/fx/xFX.h"
#include "core/math/xMath.h"
#include "core/mem/xMemMgr.h"
#include "core/render/xRenderFix.h"
#include "core/render/xRenderState.h"
#include "host/gfx/hostRpClump.h"
#include "host/gfx/hostRpSkin.h"
#include "host/gfx/hostRwCamera.h"
#include "host/gfx/hostRwRenderState.h"
#include "platform/camera/iCamera.h"
#include "platform/model/iModel.h"
#include "platform/render/iDraw.h"

xModelBucket* sBucketList = nullptr;
int32_t sBucketCount = 0;
// sBucketCurr, not sBucketCount, bounds every later walk, since matches beyond the counted room
// are never registered.
int32_t sBucketCurr = 0;
xModelBucket** sBucketClipCullList = nullptr;
int32_t sBucketClipCullCount = 0;
int32_t sBucketClipCullCurr = 0;
xModelAlphaBucket* sAlphaList = nullptr;
int32_t sAlphaCount = 0;
int32_t sAlphaCurr = 0;
int32_t sAlphaStart = 0;
int32_t sBucketOpaqueRenderStart = 0;
int32_t xModelBucketEnabled = 0;

namespace {

// Every bucket gets this ClipFlags, so the last key of opaqueBefore never decides an order.
constexpr int32_t kClipMode = 2;
// Only in a call with this layer may entries on layer 0 be drawn and may
// xModelBucket_RenderAlphaLayer go on when a step repeats.
constexpr int kFinalLayer = 36;
// What the alpha pass starts from and returns to: source alpha, inverse source alpha,
// z-write on, no culling, fog on, not bright.
constexpr uint32_t kAlphaDefaults = 0x6500;
// Bits the alpha pass neither sets nor compares: clip mode, lighting and 0xC0000.
constexpr uint32_t kAlphaIgnored = XPIPE_CLIP | XPIPE_LIGHTING | 0xC0000;

// A blend field holds the kit's blend function number, 0 meaning unset: flags 0x6500 give source 5
// and destination 6.
uint32_t srcBlend(uint32_t flags) {
    return (flags & XPIPE_SRCBLEND) >> 8;
}
uint32_t destBlend(uint32_t flags) {
    return (flags & XPIPE_DESTBLEND) >> 12;
}

void setState(RwRenderState state, int32_t value) {
    RwRenderStateSet(state, rwIntState(value));
}

// HDR_brightening mirrors the current state so callers can skip redundant switches; the first mask
// word is 0 while bright, 0xFF000000 otherwise.
void setBright(bool on) {
    HDR_brightening = on ? 1 : 0;
    iDrawSetFBMSK(on ? 0u : 0xFF000000u, 0xFFFFFFFFu, true);
}

// Only forgets the arrays; their memory came from the active heap and is not freed here.
void resetAll() {
    sBucketList = nullptr;
    sBucketCount = sBucketCurr = 0;
    sBucketClipCullList = nullptr;
    sBucketClipCullCount = sBucketClipCullCurr = 0;
    sAlphaList = nullptr;
    sAlphaCount = sAlphaCurr = sAlphaStart = 0;
    sBucketOpaqueRenderStart = 0;
    xModelBucketEnabled = 0;
}

// Sort order of the opaque buckets. In place of the atomic's address, registration order
// (the place of the bucket's references in the pair list) breaks ties, so that the drawing
// order, and so the pictures, repeat from run to run.
bool opaqueBefore(const xModelBucket& a, const xModelBucket& b) {
    // Keys in order: non-layered before layered, layer, whole flag word, alpha-discard threshold,
    // then the address of the bucket's second pair reference, which grows with registration order.
    const uint32_t fa = a.Pipe.Flags, fb = b.Pipe.Flags;
    if ((fa & XPIPE_LAYERED) != (fb & XPIPE_LAYERED))
        return (fa & XPIPE_LAYERED) == 0;
    if (a.Pipe.Layer != b.Pipe.Layer)
        return a.Pipe.Layer < b.Pipe.Layer;
    if (fa != fb)
        return fa < fb;
    if (a.Pipe.AlphaDiscard != b.Pipe.AlphaDiscard)
        return a.Pipe.AlphaDiscard < b.Pipe.AlphaDiscard;
    if (a.Back != b.Back)
        return a.Back < b.Back;
    // Every bucket has ClipFlags 2, so this yields false and equal buckets keep the place the
    // insertion sort gave them.
    return a.ClipFlags > b.ClipFlags;
}

// Lower layer first, then farther first.
bool alphaBefore(const xModelAlphaBucket& a, const xModelAlphaBucket& b) {
    if (a.Layer != b.Layer)
        return a.Layer < b.Layer;
    return a.SortValue > b.SortValue;
}

// The centre and radius of the atomic's world sphere for the instance; a skinned instance
// has had it set from its box by the visibility test.
RwSphere worldSphere(xModelInstance* model) {
    // Skinned: reads the sphere xModelCullSingle wrote, so addInstance must cull before asking for
    // it.
    if (model->BoneCount != 0)
        return model->Atomic->worldBoundingSphere;
    RwSphere s = {};
    // Rigid: the atomic's bound placed by the root matrix, entry 0 of Mat.
    iModelWorldBoundSphere(model->Atomic, reinterpret_cast<const RwMatrix*>(&model->Mat[0]), &s);
    return s;
}

// Files the instance; `fade` < 0 asks for the distance fade.
void addInstance(xModelInstance* model, float fade) {
    if ((model->Flags & (XMODEL_BOUNDED | XMODEL_HIDDEN)) != XMODEL_BOUNDED)
        return;
    // Filing names the pair unconditionally: an atomic without one can only be drawn directly.
    if (model->Bucket == nullptr || model->Atomic == nullptr || model->Mat == nullptr)
        return;
    if (xModelCullSingle(model))
        return;

    // Without a current camera or frame, distances and depths are measured from the origin looking
    // along +z.
    RwV3d eye = {0.0f, 0.0f, 0.0f}, at = {0.0f, 0.0f, 1.0f};
    if (RwCamera* cam = RwCameraGetCurrentCamera())
        if (RwFrame* frame = RwCameraGetFrame(cam)) {
            const RwMatrix* ltm = RwFrameGetLTM(frame);
            eye = ltm->pos;
            at = ltm->at;
        }
    const RwSphere sphere = worldSphere(model);
    const float dx = sphere.center.x - eye.x, dy = sphere.center.y - eye.y,
                dz = sphere.center.z - eye.z;
    const float dist2 = dx * dx + dy * dy + dz * dz;
    // Written negated so a NaN distance also fails; a FadeEnd of 0 files nothing.
    if (!(dist2 < model->FadeEnd * model->FadeEnd))
        return;
    float alpha = 1.0f;
    if (fade < 0.0f) {
        // Linear fade between the radii: FadeStart 10, FadeEnd 20 and distance 15 give (20 - 15) /
        // 10 = 0.5; inside FadeStart alpha stays 1.
        if (dist2 > model->FadeStart * model->FadeStart) {
            alpha = (model->FadeEnd - xsqrt(dist2)) / (model->FadeEnd - model->FadeStart);
            if (alpha <= 0.0f)
                return;
            if (alpha > 1.0f)
                alpha = 1.0f;
        }
    } else {
        // An explicit fade replaces the distance fade, but FadeEnd still limits filing.
        alpha = fade;
    }
    const float depth = dx * at.x + dy * at.y + dz * at.z;
    // The far reference when the sphere's centre lies at least 1.5 radii ahead along the view,
    // else the near one: radius 2 needs depth 3 or more.
    xModelBucket* bucket = model->Bucket[depth >= 1.5f * sphere.radius ? 0 : 1];
    if (bucket == nullptr)
        return;

    const uint32_t flags = model->PipeFlags;
    bool blended = (flags & (XPIPE_SRCBLEND | XPIPE_DESTBLEND)) != 0;
    // A fade below full or an instance alpha other than 1 needs the alpha list even when no blend
    // field is set.
    bool fading = alpha != 1.0f || model->Alpha != 1.0f;
    // Layered and always-opaque pipes cancel both reasons; the no-blend bit cancels only the
    // blend, so a fade still goes to the alpha list.
    if (flags & XPIPE_LAYERED)
        blended = fading = false;
    if (flags & XPIPE_ALPHA_NOBLEND)
        blended = false;
    if (flags & XPIPE_ALPHA_OPAQUE)
        blended = fading = false;

    if (blended || fading) {
        if (sAlphaCurr >= sAlphaCount)
            return;
        xModelAlphaBucket& e = sAlphaList[sAlphaCurr++];
        e.Data = bucket->Data;
        e.MInst = model;
        e.AlphaFade = alpha;
        // SortBias 16 moves the entry 0.5 farther, so it is drawn earlier among entries of its
        // layer.
        e.SortValue = depth + model->SortBias / 32.0f;
        e.Layer = model->Layer;
    } else {
        // Pushed at the head, so a bucket draws its instances in reverse filing order.
        model->BucketNext = bucket->List;
        bucket->List = model;
    }
}

// Draws through the bucket's atomic by swapping it into the instance for the call; each state the
// pipe changes is returned afterwards to no culling, fog, z-write on and source alpha / inverse
// source alpha.
void drawOpaque(xModelBucket& bucket, xModelInstance* model) {
    if (model->Surface != nullptr)
        xEntSetupPipeline(model->Surface, bucket.Data);
    RpAtomic* own = model->Atomic;
    model->Atomic = bucket.Data;

    const uint32_t flags = model->PipeFlags;
    const bool cull = (flags & XPIPE_CULL) == 0x20;
    const bool noFog = (flags & XPIPE_NOFOG) != 0;
    const bool noZWrite = (flags & XPIPE_ZMODE) == 0x10000;
    const uint32_t src = srcBlend(flags), dest = destBlend(flags);
    if (cull)
        setState(rwRENDERSTATECULLMODE, rwCULLMODECULLBACK);
    if (noFog)
        iCameraSetFog(false);
    if (noZWrite)
        setState(rwRENDERSTATEZWRITEENABLE, 0);
    if (src != 0)
        setState(rwRENDERSTATESRCBLEND, static_cast<int32_t>(src));
    if (dest != 0)
        setState(rwRENDERSTATEDESTBLEND, static_cast<int32_t>(dest));
    if ((flags & XPIPE_BRIGHT) && !HDR_brightening)
        setBright(true);

    xModelRenderSingle(model);

    if (cull)
        setState(rwRENDERSTATECULLMODE, rwCULLMODECULLNONE);
    if (noFog)
        iCameraSetFog(true);
    if (noZWrite)
        setState(rwRENDERSTATEZWRITEENABLE, 1);
    if (src != 0)
        setState(rwRENDERSTATESRCBLEND, rwBLENDSRCALPHA);
    if (dest != 0)
        setState(rwRENDERSTATEDESTBLEND, rwBLENDINVSRCALPHA);
    // A bright pipe leaves brightening off afterwards, even when it was already on before this
    // call.
    if ((flags & XPIPE_BRIGHT) && HDR_brightening)
        setBright(false);
    model->Atomic = own;
}

// Draws the alpha entries up to `layer`, changing only the states that differ from the
// entry before.
void renderAlphaLayerInternal(int layer) {
    // Starting from the defaults means the first entry sets only the states that differ from them.
    uint32_t last = kAlphaDefaults;
    while (sAlphaStart < sAlphaCurr && sAlphaList[sAlphaStart].Layer <= layer) {
        xModelAlphaBucket& e = sAlphaList[sAlphaStart];
        xModelInstance* model = e.MInst;
        RpAtomic* own = model->Atomic;
        model->Atomic = e.Data;
        if (model->Surface != nullptr)
            xEntSetupPipeline(model->Surface, model->Atomic);

        uint32_t flags = model->PipeFlags;
        // Unset blend fields take 5 and 6, so they compare equal to the defaults and to one
        // another.
        if (srcBlend(flags) == 0)
            flags |= 0x500;
        if (destBlend(flags) == 0)
            flags |= 0x6000;
        flags &= ~kAlphaIgnored;
        const float alpha = model->Alpha;
        // The fade scales the instance's alpha only for this draw; the original value is put back
        // after it.
        model->Alpha = alpha * e.AlphaFade;

        const uint32_t diff = flags ^ last;
        if (diff & XPIPE_SRCBLEND)
            setState(rwRENDERSTATESRCBLEND, static_cast<int32_t>(srcBlend(flags)));
        if (diff & XPIPE_DESTBLEND)
            setState(rwRENDERSTATEDESTBLEND, static_cast<int32_t>(destBlend(flags)));
        if (diff & XPIPE_ZMODE)
            setState(rwRENDERSTATEZWRITEENABLE, (flags & XPIPE_ZMODE) == 0x10000 ? 0 : 1);
        // Mode 0x30 sets nothing here because its two-pass draw below sets culling itself, leaving
        // back-face culling on.
        if (diff & XPIPE_CULL) {
            if ((flags & XPIPE_CULL) == 0x20)
                setState(rwRENDERSTATECULLMODE, rwCULLMODECULLBACK);
            else if ((flags & XPIPE_CULL) != 0x30)
                setState(rwRENDERSTATECULLMODE, rwCULLMODECULLNONE);
        }
        if (diff & XPIPE_NOFOG)
            iCameraSetFog((flags & XPIPE_NOFOG) == 0);
        const bool bright = (flags & XPIPE_BRIGHT) != 0;
        if ((diff & XPIPE_BRIGHT) && (HDR_brightening != 0) != bright)
            setBright(bright);
        last = flags;

        xRenderStateSetAlphaDiscard(model->AlphaDiscard);
        if (bright)
            xRenderFixUntexturedBegin(model->Atomic);
        if ((flags & XPIPE_CULL) == 0x30) {
            setState(rwRENDERSTATECULLMODE, rwCULLMODECULLFRONT);
            xModelRenderSingle(model);
            setState(rwRENDERSTATECULLMODE, rwCULLMODECULLBACK);
            xModelRenderSingle(model);
        } else if ((flags & XPIPE_ZMODE) == 0x20000) {
            // Depth then colour through the frame-buffer mask; the first word is left at 0
            // afterwards.
            iDrawSetFBMSK(0xFFFFFFFFu, 0xFFFFFFu, true);
            xModelRenderSingle(model);
            iDrawSetFBMSK(0u, 0xFFFFFFu, true);
            xModelRenderSingle(model);
        } else {
            xModelRenderSingle(model);
        }
        if (bright)
            xRenderFixUntexturedEnd(model->Atomic);
        xRenderStateResetAlphaDiscard();
        model->Alpha = alpha;
        if (model->Surface != nullptr)
            xEntRestorePipeline(model->Surface, model->Atomic);
        model->Atomic = own;
        sAlphaStart++;
    }

    // Undoes what the last entry may have left, so opaque drawing and the next call start again
    // from kAlphaDefaults.
    if (srcBlend(last) != rwBLENDSRCALPHA)
        setState(rwRENDERSTATESRCBLEND, rwBLENDSRCALPHA);
    if (destBlend(last) != rwBLENDINVSRCALPHA)
        setState(rwRENDERSTATEDESTBLEND, rwBLENDINVSRCALPHA);
    if ((last & XPIPE_ZMODE) == 0x10000)
        setState(rwRENDERSTATEZWRITEENABLE, 1);
    if ((last & XPIPE_CULL) == 0x20 || (last & XPIPE_CULL) == 0x30)
        setState(rwRENDERSTATECULLMODE, rwCULLMODECULLNONE);
    if (last & XPIPE_NOFOG)
        iCameraSetFog(true);
    if ((last & XPIPE_BRIGHT) && HDR_brightening)
        setBright(false);
}

} // namespace

// ---- Registration ----

void xModelBucket_PreCountReset() {
    resetAll();
}

uint32_t xModelBucket_PreCountBucket(RpAtomic* model, const xModelPipe&, uint32_t mask) {
    // Bit k of mask picks the k-th atomic; the walk ends when atomics or set bits run out. Mask
    // 0b101 over three atomics counts 2 buckets and 4 references.
    for (RpAtomic* a = model; a != nullptr && mask != 0; a = iModelFile_RWMultiAtomic(a)) {
        if (mask & 1) {
            sBucketCount++;
            sBucketClipCullCount += 2;
        }
        mask >>= 1;
    }
    return static_cast<uint32_t>(sBucketCount);
}

void xModelBucket_PreCountAlloc(int alphaCount) {
    if (sBucketCount > 0) {
        sBucketList = static_cast<xModelBucket*>(
            xMemAlloc(gActiveHeap, static_cast<uint32_t>(sBucketCount) * sizeof(xModelBucket), 0));
        sBucketClipCullList = static_cast<xModelBucket**>(xMemAlloc(
            gActiveHeap, static_cast<uint32_t>(sBucketClipCullCount) * sizeof(xModelBucket*), 0));
    }
    // Buckets and pair list are needed together: if either is missing both are dropped and the
    // counts zeroed, so InsertBucket registers nothing.
    if (sBucketList == nullptr || sBucketClipCullList == nullptr) {
        sBucketList = nullptr;
        sBucketClipCullList = nullptr;
        sBucketCount = sBucketClipCullCount = 0;
    }
    if (alphaCount > 0)
        sAlphaList = static_cast<xModelAlphaBucket*>(xMemAlloc(
            gActiveHeap, static_cast<uint32_t>(alphaCount) * sizeof(xModelAlphaBucket), 0));
    sAlphaCount = sAlphaList != nullptr ? alphaCount : 0;
}

uint32_t xModelBucket_InsertBucket(RpAtomic* model, const xModelPipe& pipe, uint32_t mask) {
    const uint32_t flags = pipe.Flags;
    // Effects apply to every atomic of the model, not only to those the mask picks.
    if (flags & XPIPE_MATFX) {
        const RpMatFXMaterialFlags effect =
            (flags & XPIPE_MATFX_DUAL) ? rpMATFXEFFECTDUALUVTRANSFORM : rpMATFXEFFECTUVTRANSFORM;
        for (RpAtomic* a = model; a != nullptr; a = iModelFile_RWMultiAtomic(a)) {
            RpMatFXAtomicEnableEffects(a);
            RpGeometry* geometry = RpAtomicGetGeometry(a);
            if (geometry == nullptr)
                continue;
            if (RpSkinGeometryGetSkin(geometry) != nullptr)
                RpSkinAtomicSetType(a, rpSKINTYPEMATFX);
            for (RwInt32 i = 0; i < RpGeometryGetNumMaterials(geometry); i++)
                RpMatFXMaterialSetEffects(RpGeometryGetMaterial(geometry, i), effect);
        }
    }
    for (RpAtomic* a = model; a != nullptr && mask != 0; a = iModelFile_RWMultiAtomic(a)) {
        // More matches than were counted find no room and are left out.
        if ((mask & 1) && sBucketCurr < sBucketCount &&
            sBucketClipCullCurr + 2 <= sBucketClipCullCount) {
            xModelBucket& b = sBucketList[sBucketCurr++];
            b.Data = a;
            b.OriginalData = a;
            b.ClipFlags = kClipMode;
            b.Pipe = pipe;
            // Both references start equal and adjacent; Back keeps the second, so the pair can
            // still be found once sorting moves the bucket.
            sBucketClipCullList[sBucketClipCullCurr++] = &b;
            sBucketClipCullList[sBucketClipCullCurr++] = &b;
            b.Back = &sBucketClipCullList[sBucketClipCullCurr - 1];
        }
        mask >>= 1;
    }
    return static_cast<uint32_t>(sBucketCurr);
}

void xModelBucket_Init() {
    // Insertion sort: a few hundred buckets once per scene, no scratch memory.
    for (int32_t i = 1; i < sBucketCurr; i++) {
        const xModelBucket b = sBucketList[i];
        int32_t j = i;
        for (; j > 0 && opaqueBefore(b, sBucketList[j - 1]); j--)
            sBucketList[j] = sBucketList[j - 1];
        sBucketList[j] = b;
    }
    // Sorting moved buckets while pair references still name their old slots; Back moved with each
    // bucket and leads to its pair, which is repointed at the new slot.
    for (int32_t i = 0; i < sBucketCurr; i++) {
        xModelBucket& b = sBucketList[i];
        xModelBucket** r = b.Back;
        if (r != nullptr) {
            // r[-1] is the pair's far reference; the first check keeps the read inside the list.
            if (r != sBucketClipCullList && r[-1] == *r)
                r[-1] = &b;
            *r = &b;
        }
        // List shares storage with Back, so clearing it must follow the rewrite; no bucket can
        // find its pair afterwards.
        b.List = nullptr;
    }
}

void xModelBucket_Deinit() {
    resetAll();
}

xModelBucket** xModelBucket_GetBuckets(RpAtomic* atomic) {
    if (atomic == nullptr)
        return nullptr;
    // Visits far references only and returns the first pair whose bucket came from the atomic;
    // entry 0 is the far bucket and 1 the near one, as addInstance indexes them.
    for (int32_t i = 0; i + 1 < sBucketClipCullCurr; i += 2)
        if (sBucketClipCullList[i] != nullptr && sBucketClipCullList[i]->OriginalData == atomic)
            return &sBucketClipCullList[i];
    return nullptr;
}

// ---- Each frame ----

void xModelBucket_Begin() {
    for (int32_t i = 0; i < sBucketCurr; i++)
        sBucketList[i].List = nullptr;
    xModelBucketEnabled = 1;
}

void xModelBucket_Add(xModelInstance* model) {
    addInstance(model, -1.0f);
}

void xModelBucket_AddAlphaFade(xModelInstance* model, float fade) {
    // A fade of exactly 1 with full instance alpha files the instance as opaque.
    if (fade <= 0.0f)
        return;
    addInstance(model, fade);
}

void xModelBucket_RenderOpaqueBegin() {
    // Needed before the frame's first opaque or alpha-layer call; otherwise the cursor keeps the
    // previous frame's end and no bucket is drawn.
    sBucketOpaqueRenderStart = 0;
}

void xModelBucket_RenderOpaque(int layer) {
    xModelBucketEnabled = 0;
    while (sBucketOpaqueRenderStart < sBucketCurr) {
        xModelBucket& b = sBucketList[sBucketOpaqueRenderStart];
        // Non-layered buckets sort first, so the first call draws all of them whatever the layer;
        // layered ones wait for their layer.
        if ((b.Pipe.Flags & XPIPE_LAYERED) && b.Pipe.Layer > layer)
            break;
        xModelInstance* m = b.List;
        // Detaching the list first leaves the bucket empty even before the next Begin.
        b.List = nullptr;
        while (m != nullptr) {
            xModelInstance* next = m->BucketNext;
            drawOpaque(b, m);
            m = next;
        }
        sBucketOpaqueRenderStart++;
    }
}

void xModelBucket_RenderAlphaBegin() {
    xModelBucketEnabled = 0;
    sAlphaStart = 0;
    // Insertion sort keeps entries of equal keys in filing order.
    for (int32_t i = 1; i < sAlphaCurr; i++) {
        const xModelAlphaBucket e = sAlphaList[i];
        int32_t j = i;
        for (; j > 0 && alphaBefore(e, sAlphaList[j - 1]); j--)
            sAlphaList[j] = sAlphaList[j - 1];
        sAlphaList[j] = e;
    }
}

int xModelBucket_RenderAny(int layer) {
    if (sAlphaStart < sAlphaCurr && sAlphaList[sAlphaStart].Layer <= layer)
        return 1;
    if (sBucketOpaqueRenderStart < sBucketCurr &&
        sBucketList[sBucketOpaqueRenderStart].Pipe.Layer <= layer)
        return 1;
    return 0;
}

void xModelBucket_RenderAlphaLayer(int layer) {
    int prev = 0;
    while (sAlphaStart < sAlphaCurr) {
        // Each step goes to the lower of the next entry's layer and the target. Entries on 2, 2, 5
        // with layer 4: step 2 draws opaque buckets up to 2 and both entries, step 4 draws opaque
        // up to 4, no entry, and stops.
        const int next = sAlphaList[sAlphaStart].Layer;
        const int k = next < layer ? next : layer;
        // A repeated step means no progress; as prev starts at 0, entries on layer 0 also stop
        // here except in the final call.
        if (k == prev && layer != kFinalLayer)
            break;
        const int32_t start = sAlphaStart;
        xModelBucket_RenderOpaque(k);
        renderAlphaLayerInternal(k);
        prev = k;
        // Entries above the final layer are never drawn; they must not hold the loop.
        if (sAlphaStart == start && k == layer)
            break;
    }
    // When the loop stopped early or had no entries, the opaque buckets up to the target are still
    // drawn.
    if (prev < layer)
        xModelBucket_RenderOpaque(layer);
}

void xModelBucket_RenderAlphaEnd() {
    // Only the count is zeroed; the array keeps its room for the next frame.
    sAlphaCurr = 0;
}
