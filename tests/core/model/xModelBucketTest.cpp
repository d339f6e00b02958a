// Model buckets: registration of a scene's models, filing instances into the opaque buckets
// and the alpha list, and the order and render states they are drawn with.
#include "core/model/xModelBucket.h"

#include "core/fx/xFX.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "host/gfx/hostRpClump.h"
#include "host/gfx/hostRpSkin.h"
#include "host/os/hostOS.h"
#include "platform/model/iModel.h"
#include "platform/render/iDraw.h"
#include "testKit.h"
#include "tools/lib/mdlWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace qv27test;

namespace {

// What one drawing of an atomic saw.
struct drawn {
    // The cull, z-write and blend values are read back from the render state when the callback
    // runs.
    RpAtomic* atomic;
    int32_t cull, zwrite, src, dest;
    // fbmsk is the last frame-buffer mask set through iDraw when the drawing happened.
    uint32_t fbmsk;
    int alpha; // the first material's alpha during the drawing
};
// The log is global because a render callback receives only the atomic; SetUp clears it before
// each test.
std::vector<drawn> sLog;

RpAtomic* logDraw(RpAtomic* a) {
    // alpha starts at -1 and stays there when the geometry yields no first material.
    drawn d{a, 0, 0, 0, 0, lastSetFBMSK, -1};
    RwRenderStateGet(rwRENDERSTATECULLMODE, &d.cull);
    RwRenderStateGet(rwRENDERSTATEZWRITEENABLE, &d.zwrite);
    RwRenderStateGet(rwRENDERSTATESRCBLEND, &d.src);
    RwRenderStateGet(rwRENDERSTATEDESTBLEND, &d.dest);
    if (RpMaterial* m = RpGeometryGetMaterial(RpAtomicGetGeometry(a), 0))
        d.alpha = m->color.alpha;
    sLog.push_back(d);
    // The callback draws nothing and returns its atomic, so tests see only the order of drawing
    // and the states in force.
    return a;
}

xModelPipe pipeOf(uint32_t flags, uint8_t layer = 0, uint8_t discard = 0) {
    // All pipe fields except the three given ones are value-initialised to zero.
    xModelPipe p{};
    p.Flags = flags;
    p.Layer = layer;
    p.AlphaDiscard = discard;
    return p;
}

// A clump of `count` unit boxes side by side, each with `materials` materials.
mdlClump boxes(int count, int materials = 1) {
    mdlClump c;
    for (int i = 0; i < count; i++) {
        mdlClump b = mdlBox({-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, {255, 255, 255, 255});
        for (int m = 1; m < materials; m++)
            b.geometries[0].materials.push_back(b.geometries[0].materials[0]);
        c.frames.push_back(b.frames[0]);
        c.geometries.push_back(b.geometries[0]);
        // Atomic i links frame i to geometry i, so a clump of count boxes loads as a chain of
        // count atomics.
        c.atomics.push_back({static_cast<uint32_t>(i), static_cast<uint32_t>(i)});
    }
    return c;
}

class xModelBucketTest : public ::testing::Test {
  protected:
    std::unique_ptr<testCamera> cam;
    // The written files, instances and matrices are owned here until teardown, so pointers filed
    // into buckets or passed to the loader stay valid for the whole test.
    std::vector<std::vector<uint8_t>> files;
    std::vector<RpAtomic*> models;
    std::vector<std::unique_ptr<xModelInstance>> insts;
    std::vector<std::unique_ptr<xMat4x3>> mats;

    void SetUp() override {
        // The camera update begun here stays open for the whole test. The cull mode, frame-buffer
        // mask and HDR_brightening set here are the baseline that expectDefaults checks after each
        // render pass.
        ASSERT_TRUE(startKit(64, 64));
        OSInit();
        xMemInit();
        xMemPushBase();
        cam = std::make_unique<testCamera>(64, 64);
        ASSERT_EQ(RwCameraBeginUpdate(cam->camera), cam->camera);
        RwRenderStateSet(rwRENDERSTATECULLMODE, rwIntState(rwCULLMODECULLNONE));
        iDrawSetFBMSK(0xFF000000u, 0xFFFFFFFFu, true);
        HDR_brightening = 0;
        sLog.clear();
        xModelBucket_PreCountReset();
    }
    void TearDown() override {
        // Buckets are torn down before the camera and the models they reference, and the memory
        // base is popped last.
        xModelBucket_Deinit();
        cam.reset();
        for (RpAtomic* a : models)
            iModelUnload(a);
        xMemPopBase(-1);
    }
    RpAtomic* load(const mdlClump& c) {
        files.push_back(mdlWriteClump(c));
        RpAtomic* a =
            iModelFileNew(files.back().data(), static_cast<uint32_t>(files.back().size()));
        EXPECT_NE(a, nullptr);
        models.push_back(a);
        // The logging callback goes on every atomic of the file, following the multi-atomic chain
        // until it returns null.
        for (RpAtomic* s = a; s != nullptr; s = iModelFile_RWMultiAtomic(s))
            RpAtomicSetRenderCallBack(s, logDraw);
        return a;
    }
    static std::vector<RpAtomic*> atomicsOf(RpAtomic* a) {
        std::vector<RpAtomic*> v;
        for (; a != nullptr; a = iModelFile_RWMultiAtomic(a))
            v.push_back(a);
        return v;
    }
    // Registers (model, pipe, mask) triples as the scene load does.
    struct reg {
        RpAtomic* model;
        xModelPipe pipe;
        uint32_t mask;
    };
    // Registration must run in this order: reset the counts, count each triple, allocate, insert
    // the same triples in the same order, then Init. A second call re-registers from scratch,
    // which the tie test relies on.
    static void registerAll(const std::vector<reg>& regs) {
        xModelBucket_PreCountReset();
        for (const reg& r : regs)
            xModelBucket_PreCountBucket(r.model, r.pipe, r.mask);
        xModelBucket_PreCountAlloc(512);
        for (const reg& r : regs)
            xModelBucket_InsertBucket(r.model, r.pipe, r.mask);
        xModelBucket_Init();
    }
    // An instance of the registered atomic at (0, 0, z) in front of the camera, with its
    // bucket's pipe values.
    xModelInstance* inst(RpAtomic* atomic, float z, float x = 0.0f) {
        auto m = std::make_unique<xModelInstance>();
        auto mat = std::make_unique<xMat4x3>();
        mat->right = {1, 0, 0};
        mat->up = {0, 1, 0};
        mat->at = {0, 0, 1};
        mat->pos = {x, 0, z};
        m->Atomic = atomic;
        m->Mat = mat.get();
        m->Flags = XMODEL_BOUNDED;
        m->Alpha = 1.0f;
        m->RedMultiplier = m->GreenMultiplier = m->BlueMultiplier = 1.0f;
        m->FadeStart = 1000.0f;
        m->FadeEnd = 2000.0f;
        // The pipe values are copied from the pair's first bucket, matching what pool-allocated
        // instances receive; for an unregistered atomic, Bucket is null and the pipe fields stay
        // zero.
        m->Bucket = xModelBucket_GetBuckets(atomic);
        if (m->Bucket != nullptr) {
            m->PipeFlags = m->Bucket[0]->Pipe.Flags;
            m->Layer = m->Bucket[0]->Pipe.Layer;
            m->AlphaDiscard = m->Bucket[0]->Pipe.AlphaDiscard;
        }
        insts.push_back(std::move(m));
        mats.push_back(std::move(mat));
        return insts.back().get();
    }
    // order() lists atomics in the order they were drawn, with repeats when an atomic is drawn
    // twice.
    std::vector<RpAtomic*> order() const {
        std::vector<RpAtomic*> v;
        for (const drawn& d : sLog)
            v.push_back(d.atomic);
        return v;
    }
    static void frameBegin() { xModelBucket_Begin(); }
};

} // namespace

// ---- Registration ----

TEST_F(xModelBucketTest, CountingMatchesInsertingAndTheMaskPicksTheAtomics) {
    RpAtomic* three = load(boxes(3));
    RpAtomic* one = load(boxes(1));
    const std::vector<RpAtomic*> a = atomicsOf(three);
    ASSERT_EQ(a.size(), 3u);
    xModelBucket_PreCountReset();
    // Both calls return a running total: mask 0x5 picks atomics 0 and 2 (a count of 2), and mask
    // 0x1 then adds one more, giving 3.
    EXPECT_EQ(xModelBucket_PreCountBucket(three, pipeOf(0), 0x5), 2u);
    EXPECT_EQ(xModelBucket_PreCountBucket(one, pipeOf(0), 0x1), 3u);
    EXPECT_EQ(sBucketClipCullCount, 6);
    xModelBucket_PreCountAlloc(512);
    EXPECT_EQ(xModelBucket_InsertBucket(three, pipeOf(0), 0x5), 2u);
    // The layer and discard given when inserting differ from those used when counting; the bucket
    // keeps the inserted values, as the checks on one's pipe below show.
    EXPECT_EQ(xModelBucket_InsertBucket(one, pipeOf(0, 3, 7), 0x1), 3u);
    xModelBucket_Init();
    // Once every triple is inserted, the running counters reach the precounted totals exactly.
    EXPECT_EQ(sBucketCurr, sBucketCount);
    EXPECT_EQ(sBucketClipCullCurr, sBucketClipCullCount);

    for (RpAtomic* x : {a[0], a[2], one}) {
        xModelBucket** pair = xModelBucket_GetBuckets(x);
        ASSERT_NE(pair, nullptr);
        EXPECT_EQ(pair[0], pair[1]);
        EXPECT_EQ(pair[0]->OriginalData, x);
        EXPECT_EQ(pair[0]->Data, x);
        EXPECT_EQ(pair[0]->ClipFlags, 2);
    }
    // Bit 1 is clear in mask 0x5, so the middle atomic gets no bucket.
    EXPECT_EQ(xModelBucket_GetBuckets(a[1]), nullptr);
    EXPECT_EQ(xModelBucket_GetBuckets(one)[0]->Pipe.Layer, 3);
    EXPECT_EQ(xModelBucket_GetBuckets(one)[0]->Pipe.AlphaDiscard, 7);
}

TEST_F(xModelBucketTest, MaterialEffectsAreSwitchedOnForEveryAtomicAndMaterial) {
    RpAtomic* boxesModel = load(boxes(2, 2));
    RpAtomic* figure = load(mdlFigure());
    RpAtomic* plain = load(boxes(1));
    // Only the first atomic of the boxes has a bucket; the effects still reach both.
    registerAll({{boxesModel, pipeOf(0x0800000), 0x1},
                 {figure, pipeOf(0x1000000), 0x1},
                 {plain, pipeOf(0x0000500), 0x1}});
    // Every atomic of the boxes model gets UV-transform effects on both materials, even the one
    // its mask left without a bucket, and it stays unskinned.
    for (RpAtomic* x : atomicsOf(boxesModel)) {
        EXPECT_TRUE(RpMatFXAtomicQueryEffects(x));
        EXPECT_EQ(RpSkinAtomicGetType(x), rpNASKINTYPE);
        const RpGeometry* g = RpAtomicGetGeometry(x);
        ASSERT_EQ(RpGeometryGetNumMaterials(g), 2);
        for (int i = 0; i < 2; i++)
            EXPECT_EQ(RpMatFXMaterialGetEffects(RpGeometryGetMaterial(g, i)),
                      rpMATFXEFFECTUVTRANSFORM);
    }
    EXPECT_TRUE(RpMatFXAtomicQueryEffects(figure));
    // The skinned figure instead becomes a matfx skin, with a dual UV transform on its material.
    EXPECT_EQ(RpSkinAtomicGetType(figure), rpSKINTYPEMATFX);
    EXPECT_EQ(RpMatFXMaterialGetEffects(RpGeometryGetMaterial(RpAtomicGetGeometry(figure), 0)),
              rpMATFXEFFECTDUALUVTRANSFORM);
    EXPECT_FALSE(RpMatFXAtomicQueryEffects(plain));
    EXPECT_EQ(RpMatFXMaterialGetEffects(RpGeometryGetMaterial(RpAtomicGetGeometry(plain), 0)),
              rpMATFXEFFECTNULL);
}

TEST_F(xModelBucketTest, InstancesMadeAfterRegistrationTakeThePairAndItsPipe) {
    RpAtomic* a = load(boxes(1));
    RpAtomic* none = load(boxes(1));
    registerAll({{a, pipeOf(0x20 | 0x100000 | 0x500, 9, 40), 0x1}});
    xModelInit();
    // Instances are taken from the model pool so the test covers the path that copies a bucket's
    // pipe into a new instance.
    xModelPoolInit(4, 1);
    int owner = 0;
    xModelInstance* m = xModelInstanceAllocReuse(a, &owner, 0, 0, nullptr, nullptr);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Bucket, xModelBucket_GetBuckets(a));
    EXPECT_EQ(m->PipeFlags, 0x20u | 0x100000u | 0x500u);
    EXPECT_EQ(m->Layer, 9);
    EXPECT_EQ(m->AlphaDiscard, 40);
    xModelInstance* n = xModelInstanceAllocReuse(none, &owner, 0, 0, nullptr, nullptr);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->Bucket, nullptr);
    xModelInstanceFree(m);
    xModelInstanceFree(n);
    // The pool is reinitialised after both instances are freed, leaving no pool state for
    // teardown.
    xModelInit();
}

// ---- Sorting ----

TEST_F(xModelBucketTest, BucketsSortByLayeredBitLayerFlagsDiscardThenRegistration) {
    std::vector<RpAtomic*> a;
    for (int i = 0; i < 6; i++)
        a.push_back(load(boxes(1)));
    registerAll({{a[0], pipeOf(0x2000000, 1), 1},
                 {a[1], pipeOf(0, 3), 1},
                 {a[2], pipeOf(0, 1, 5), 1},
                 {a[3], pipeOf(0, 1, 2), 1},
                 {a[4], pipeOf(0x20, 1), 1},
                 {a[5], pipeOf(0, 1, 2), 1}});
    std::vector<RpAtomic*> sorted;
    for (int i = 0; i < sBucketCurr; i++)
        sorted.push_back(sBucketList[i].OriginalData);
    // The sort keys, from most to least significant, are: the 0x2000000 bit, then layer ascending,
    // then flags, then discard, then registration. So a[0] sorts last despite layer 1, and a[1]
    // (layer 3) comes before it. Within layer 1, a[4] (flags 0x20) follows the flag-0 buckets,
    // which order by discard 2, 2, 5 as a[3], a[5], a[2].
    EXPECT_EQ(sorted, (std::vector<RpAtomic*>{a[3], a[5], a[2], a[4], a[1], a[0]}));
    // Every pair names its own atomic's bucket in its sorted place.
    for (RpAtomic* x : a) {
        xModelBucket** pair = xModelBucket_GetBuckets(x);
        ASSERT_NE(pair, nullptr);
        EXPECT_EQ(pair[0]->OriginalData, x);
        EXPECT_EQ(pair[1], pair[0]);
        // After sorting, the pair pointers are redirected into the sorted list rather than left at
        // their insertion places.
        EXPECT_GE(pair[0], sBucketList);
        EXPECT_LT(pair[0], sBucketList + sBucketCurr);
    }
    // Before any instance is filed, the opaque lists are empty.
    EXPECT_EQ(sBucketList[0].List, nullptr);

    // Equal keys: registration order decides, whichever atomic lies lower in memory.
    registerAll({{a[5], pipeOf(0, 1, 2), 1}, {a[3], pipeOf(0, 1, 2), 1}});
    EXPECT_EQ(sBucketList[0].OriginalData, a[5]);
    registerAll({{a[3], pipeOf(0, 1, 2), 1}, {a[5], pipeOf(0, 1, 2), 1}});
    EXPECT_EQ(sBucketList[0].OriginalData, a[3]);
}

// ---- Filing ----

TEST_F(xModelBucketTest, DistanceFadingFilesAlphaEntriesOpaqueOrNothing) {
    RpAtomic* a = load(boxes(1));
    registerAll({{a, pipeOf(0), 1}});
    struct row {
        float z;
        int alphaEntries;
        float multiplier;
        bool opaque;
    };
    // With a fade range of 10–20, depth 15 gives an alpha entry with multiplier (20 − 15) / (20 −
    // 10) = 0.5. Depths of 20 and beyond file nothing, and depths of 10 or less file opaque.
    for (const row& r : {row{15, 1, 0.5f, false}, row{20, 0, 0, false}, row{30, 0, 0, false},
                         row{10, 0, 0, true}, row{5, 0, 0, true}}) {
        frameBegin();
        xModelInstance* m = inst(a, r.z);
        m->FadeStart = 10.0f;
        m->FadeEnd = 20.0f;
        xModelBucket_Add(m);
        EXPECT_EQ(sAlphaCurr, r.alphaEntries) << r.z;
        if (r.alphaEntries == 1) {
            EXPECT_NEAR(sAlphaList[0].AlphaFade, r.multiplier, 1e-5f);
            EXPECT_EQ(sAlphaList[0].MInst, m);
        }
        EXPECT_EQ(m->Bucket[0]->List == m, r.opaque) << r.z;
        // Each row begins its own frame and ends with RenderAlphaEnd, so alpha counts never carry
        // over from one row to the next.
        xModelBucket_RenderAlphaEnd();
    }
}

TEST_F(xModelBucketTest, BlendAlphaClassAndLayeredDecideAlphaOrOpaque) {
    struct row {
        uint32_t flags;
        float alpha;
        bool toAlpha;
    };
    const std::vector<row> rows = {
        {0x500, 1.0f, true},              // a blended pipe
        {0x0600, 1.0f, true},             // destination blend alone
        {0x500 | 0x100000, 1.0f, false},  // its blend alone never makes an alpha entry
        {0x500 | 0x100000, 0.5f, true},   // but fading does
        {0x200000, 0.5f, false},          // always opaque
        {0x2000000, 0.5f, false},         // layered opaque
        {0x2000000 | 0x500, 1.0f, false}, //
        {0, 0.5f, true},                  // a faded instance of a plain pipe
        {0, 1.0f, false},                 //
    };
    for (const row& r : rows) {
        RpAtomic* a = load(boxes(1));
        // Each row loads and registers a single fresh model at layer 2, so Bucket[0] belongs to
        // that row alone.
        registerAll({{a, pipeOf(r.flags, 2), 1}});
        frameBegin();
        xModelInstance* m = inst(a, 5);
        m->Alpha = r.alpha;
        xModelBucket_Add(m);
        EXPECT_EQ(sAlphaCurr, r.toAlpha ? 1 : 0) << std::hex << r.flags << " " << r.alpha;
        EXPECT_EQ(m->Bucket[0]->List == m, !r.toAlpha) << std::hex << r.flags;
        xModelBucket_RenderAlphaEnd();
    }
}

TEST_F(xModelBucketTest, WhatIsNeverFiled) {
    RpAtomic* a = load(boxes(1));
    RpAtomic* unregistered = load(boxes(1));
    registerAll({{a, pipeOf(0x500), 1}});
    frameBegin();
    xModelInstance* noPair = inst(unregistered, 5);
    noPair->PipeFlags = 0x500;
    // An instance without a bucket pair is rejected by both Add and AddAlphaFade, even though its
    // pipe flags are blended.
    xModelBucket_Add(noPair);
    xModelBucket_AddAlphaFade(noPair, 0.5f);
    xModelInstance* hidden = inst(a, 5);
    hidden->Flags |= XMODEL_HIDDEN;
    xModelBucket_Add(hidden);
    // Depth −5 puts the instance behind the camera.
    xModelInstance* behind = inst(a, -5);
    xModelBucket_Add(behind);
    xModelInstance* zeroFade = inst(a, 5);
    xModelBucket_AddAlphaFade(zeroFade, 0.0f);
    EXPECT_EQ(sAlphaCurr, 0);
    // None of the rejected instances reached the opaque list either.
    EXPECT_EQ(sBucketList[0].List, nullptr);

    // The 513th alpha entry of a frame is dropped.
    xModelInstance* m = inst(a, 5);
    // The same instance can be filed again and again; only the alpha list's capacity of 512 stops
    // the 513th call.
    for (int i = 0; i < 513; i++)
        xModelBucket_Add(m);
    EXPECT_EQ(sAlphaCurr, 512);
    xModelBucket_RenderAlphaEnd();
}

TEST_F(xModelBucketTest, AlphaEntriesDrawFartherFirstWithSortBiasAndFilingOrderForTies) {
    std::vector<RpAtomic*> a;
    for (int i = 0; i < 5; i++)
        a.push_back(load(boxes(1)));
    std::vector<reg> regs;
    for (RpAtomic* x : a)
        regs.push_back({x, pipeOf(0x500, 9), 1});
    registerAll(regs);
    frameBegin();
    xModelBucket_Add(inst(a[0], 3)); // depth 3
    xModelBucket_Add(inst(a[1], 8)); // depth 8: drawn before the one at 3
    xModelInstance* biased = inst(a[2], 5);
    biased->SortBias = 32; // 5 + 1 = 6
    xModelBucket_Add(biased);
    xModelBucket_Add(inst(a[3], 5.5f)); // 5.5: after the biased one
    xModelBucket_Add(inst(a[4], 3));    // ties with the first: after it
    // The bias raises the biased entry's sort value from 5 to 6, which places it between depths 8
    // and 5.5.
    EXPECT_FLOAT_EQ(sAlphaList[2].SortValue, 6.0f);
    xModelBucket_RenderOpaqueBegin();
    // All five pipes are blended, so the opaque pass draws nothing and every drawing comes from
    // the layer-9 alpha call, ordered by depth 8, 6, 5.5, 3, 3.
    xModelBucket_RenderOpaque(-1);
    xModelBucket_RenderAlphaBegin();
    xModelBucket_RenderAlphaLayer(9);
    xModelBucket_RenderAlphaEnd();
    EXPECT_EQ(order(), (std::vector<RpAtomic*>{a[1], a[2], a[3], a[0], a[4]}));
}

// ---- Layers ----

TEST_F(xModelBucketTest, AnAlphaLayerDrawsTheOpaqueBucketsAndEntriesUpToIt) {
    RpAtomic* plain = load(boxes(1));
    std::vector<RpAtomic*> opq, alpha;
    std::vector<reg> regs{{plain, pipeOf(0, 0), 1}};
    for (int layer : {1, 3, 9}) {
        opq.push_back(load(boxes(1)));
        regs.push_back({opq.back(), pipeOf(0x2000000, static_cast<uint8_t>(layer)), 1});
    }
    for (int layer : {1, 5, 9}) {
        alpha.push_back(load(boxes(1)));
        regs.push_back({alpha.back(), pipeOf(0x500, static_cast<uint8_t>(layer)), 1});
    }
    // The plain bucket is non-layered opaque; opq holds layered opaque buckets at layers 1, 3 and
    // 9; alpha holds blended entries at layers 1, 5 and 9.
    registerAll(regs);
    frameBegin();
    xModelBucket_Add(inst(plain, 5));
    for (RpAtomic* x : opq)
        xModelBucket_Add(inst(x, 5));
    for (RpAtomic* x : alpha)
        xModelBucket_Add(inst(x, 5));
    xModelBucket_RenderOpaqueBegin();
    // RenderOpaque(-1) draws only the non-layered opaque bucket, leaving the layered ones for the
    // alpha layers.
    xModelBucket_RenderOpaque(-1);
    EXPECT_EQ(order(), (std::vector<RpAtomic*>{plain}));
    xModelBucket_RenderAlphaBegin();
    EXPECT_TRUE(xModelBucket_RenderAny(1));
    sLog.clear();
    xModelBucket_RenderAlphaLayer(5);
    // A layer call draws everything at or below its layer that is still pending, in layer order,
    // with the opaque bucket before the alpha entry within a layer: 1, 1, 3, 5.
    EXPECT_EQ(order(), (std::vector<RpAtomic*>{opq[0], alpha[0], opq[1], alpha[1]}));
    // After layer 5 has been drawn, nothing is pending at or below 8; layer 9 still is.
    EXPECT_FALSE(xModelBucket_RenderAny(5));
    EXPECT_FALSE(xModelBucket_RenderAny(8));
    EXPECT_TRUE(xModelBucket_RenderAny(9));
    sLog.clear();
    // 36 draws whatever is left, here both layer-9 items.
    xModelBucket_RenderAlphaLayer(36);
    EXPECT_EQ(order(), (std::vector<RpAtomic*>{opq[2], alpha[2]}));
    xModelBucket_RenderAlphaEnd();
}

TEST_F(xModelBucketTest, AFadingLayerZeroEntryHoldsTheAlphaListUntilTheFinalLayer) {
    RpAtomic* faded = load(boxes(1));
    RpAtomic* l1 = load(boxes(1));
    RpAtomic* l9a = load(boxes(1));
    RpAtomic* l9b = load(boxes(1));
    registerAll({{faded, pipeOf(0, 0), 1},
                 {l1, pipeOf(0x500, 1), 1},
                 {l9a, pipeOf(0x500, 9), 1},
                 {l9b, pipeOf(0x500, 9), 1}});
    frameBegin();
    xModelInstance* f = inst(faded, 5);
    f->Alpha = 0.5f;
    xModelBucket_Add(inst(l9a, 3));
    xModelBucket_Add(inst(l1, 4));
    xModelBucket_Add(f);
    xModelBucket_Add(inst(l9b, 8));
    xModelBucket_RenderOpaqueBegin();
    xModelBucket_RenderOpaque(-1);
    xModelBucket_RenderAlphaBegin();
    // A fading layer-0 entry blocks every layer call, including layer 1 and the calls out of
    // ascending order such as 7 after 29; nothing is drawn until the call with 36.
    for (int layer : {1, 5, 9, 15, 16, 18, 29, 7, 29, 31, 33})
        xModelBucket_RenderAlphaLayer(layer);
    EXPECT_TRUE(sLog.empty());
    xModelBucket_RenderAlphaLayer(36);
    // Once the block is released, entries come out by layer first (faded at 0, l1 at 1), then
    // farther first within layer 9 (l9b at 8 before l9a at 3).
    EXPECT_EQ(order(), (std::vector<RpAtomic*>{faded, l1, l9b, l9a}));
    // The faded one was drawn at half alpha, and its alpha is its own again.
    EXPECT_EQ(sLog[0].alpha, 127);
    EXPECT_FLOAT_EQ(f->Alpha, 0.5f);
    xModelBucket_RenderAlphaEnd();
}

TEST_F(xModelBucketTest, CullBothSidesAndDepthFirstDrawTwice) {
    RpAtomic* sides = load(boxes(1));
    RpAtomic* depth = load(boxes(1));
    // Flags 0x30 make one pipe draw twice, culling front and then back; flag 0x20000 makes the
    // other draw a depth-only pass before its colour pass.
    registerAll({{sides, pipeOf(0x500 | 0x30, 9), 1}, {depth, pipeOf(0x500 | 0x20000, 9), 1}});
    frameBegin();
    xModelBucket_Add(inst(sides, 8));
    xModelBucket_Add(inst(depth, 4));
    xModelBucket_RenderOpaqueBegin();
    xModelBucket_RenderOpaque(-1);
    xModelBucket_RenderAlphaBegin();
    xModelBucket_RenderAlphaLayer(9);
    // The sides entry, at depth 8, is drawn first, before the depth entry at 4.
    ASSERT_EQ(order(), (std::vector<RpAtomic*>{sides, sides, depth, depth}));
    EXPECT_EQ(sLog[0].cull, rwCULLMODECULLFRONT);
    EXPECT_EQ(sLog[1].cull, rwCULLMODECULLBACK);
    // Depth only (every colour channel masked), then colour.
    EXPECT_EQ(sLog[2].fbmsk & 0xFFFFFFu, 0xFFFFFFu);
    EXPECT_EQ(sLog[2].zwrite, 1);
    EXPECT_EQ(sLog[3].fbmsk & 0xFFFFFFu, 0u);
    xModelBucket_RenderAlphaEnd();
    int32_t cull = 0;
    RwRenderStateGet(rwRENDERSTATECULLMODE, &cull);
    // Ending the alpha pass puts the cull mode back to the baseline set in SetUp.
    EXPECT_EQ(cull, rwCULLMODECULLNONE);
}

// ---- Render states ----

namespace {
// These are the states SetUp establishes; each render pass must leave them as it found them.
void expectDefaults() {
    int32_t cull = 0, zwrite = 0, src = 0, dest = 0;
    RwRenderStateGet(rwRENDERSTATECULLMODE, &cull);
    RwRenderStateGet(rwRENDERSTATEZWRITEENABLE, &zwrite);
    RwRenderStateGet(rwRENDERSTATESRCBLEND, &src);
    RwRenderStateGet(rwRENDERSTATEDESTBLEND, &dest);
    EXPECT_EQ(cull, rwCULLMODECULLNONE);
    EXPECT_EQ(zwrite, 1);
    EXPECT_EQ(src, rwBLENDSRCALPHA);
    EXPECT_EQ(dest, rwBLENDINVSRCALPHA);
    EXPECT_EQ(lastSetFBMSK >> 24, 0xFFu); // alpha writes masked
    EXPECT_EQ(HDR_brightening, 0);
}
} // namespace

TEST_F(xModelBucketTest, PipeStatesHoldForTheDrawingAndAreUndoneAfter) {
    // Culled back faces, no z-write, blend one / one, bright.
    const uint32_t flags = 0x20 | 0x10000 | 0x200 | 0x2000 | 0x400000;
    RpAtomic* opaque = load(boxes(1));
    RpAtomic* alpha = load(boxes(1));
    // 0x200000 keeps the layer-0 copy opaque, so the same state flags are checked once in the
    // opaque pass and once in the alpha pass.
    registerAll({{opaque, pipeOf(flags | 0x200000, 0), 1}, {alpha, pipeOf(flags, 9), 1}});
    frameBegin();
    xModelBucket_Add(inst(opaque, 5));
    xModelBucket_Add(inst(alpha, 5));
    xModelBucket_RenderOpaqueBegin();
    xModelBucket_RenderOpaque(-1);
    expectDefaults();
    xModelBucket_RenderAlphaBegin();
    xModelBucket_RenderAlphaLayer(9);
    expectDefaults();
    ASSERT_EQ(order(), (std::vector<RpAtomic*>{opaque, alpha}));
    for (const drawn& d : sLog) {
        EXPECT_EQ(d.cull, rwCULLMODECULLBACK);
        EXPECT_EQ(d.zwrite, 0);
        EXPECT_EQ(d.src, rwBLENDONE);
        EXPECT_EQ(d.dest, rwBLENDONE);
        // During the drawings, the alpha channel of the frame-buffer mask is opened, and
        // expectDefaults shows it masked again after each pass.
        EXPECT_EQ(d.fbmsk >> 24, 0u); // alpha channel writable
    }
    xModelBucket_RenderAlphaEnd();
}

TEST_F(xModelBucketTest, OnlyStatesThatDifferAreSet) {
    RpAtomic* opaque = load(boxes(1));
    RpAtomic* alpha = load(boxes(1));
    registerAll({{opaque, pipeOf(0, 0), 1}, {alpha, pipeOf(0x500, 9), 1}});
    // A cull mode the pipes do not ask for stays through both passes.
    RwRenderStateSet(rwRENDERSTATECULLMODE, rwIntState(rwCULLMODECULLFRONT));
    frameBegin();
    xModelBucket_Add(inst(opaque, 5));
    xModelBucket_Add(inst(alpha, 5));
    xModelBucket_RenderOpaqueBegin();
    xModelBucket_RenderOpaque(-1);
    xModelBucket_RenderAlphaBegin();
    xModelBucket_RenderAlphaLayer(36);
    ASSERT_EQ(sLog.size(), 2u);
    int32_t cull = 0;
    RwRenderStateGet(rwRENDERSTATECULLMODE, &cull);
    EXPECT_EQ(cull, rwCULLMODECULLFRONT);
    EXPECT_EQ(sLog[0].cull, rwCULLMODECULLFRONT);
    EXPECT_EQ(sLog[1].cull, rwCULLMODECULLFRONT);
    xModelBucket_RenderAlphaEnd();
}

TEST_F(xModelBucketTest, XModelRenderFilesWhileTheBucketsAreOpen) {
    RpAtomic* a = load(boxes(1));
    registerAll({{a, pipeOf(0), 1}});
    // The instance is made before frameBegin; xModelRender decides whether to file or draw when it
    // is called, not when the instance is created.
    xModelInstance* m = inst(a, 5);
    frameBegin();
    xModelRender(m);
    EXPECT_TRUE(sLog.empty());
    // Between xModelBucket_Begin and RenderOpaqueBegin, xModelRender only files the instance into
    // its bucket.
    EXPECT_EQ(sBucketList[0].List, m);
    xModelBucket_RenderOpaqueBegin();
    xModelBucket_RenderOpaque(-1);
    EXPECT_EQ(order(), (std::vector<RpAtomic*>{a}));
    sLog.clear();
    // After the opaque pass, filing is closed, so xModelRender draws at once.
    xModelRender(m); // filing closed: drawn at once
    EXPECT_EQ(order(), (std::vector<RpAtomic*>{a}));
}

TEST_F(xModelBucketTest, AnAlphaFadeTakesTheGivenFadeInPlaceOfTheDistanceFade) {
    RpAtomic* a = load(boxes(1));
    registerAll({{a, pipeOf(0), 1}});
    frameBegin();
    xModelInstance* m = inst(a, 15);
    m->FadeStart = 10.0f;
    m->FadeEnd = 20.0f;
    xModelBucket_AddAlphaFade(m, 0.25f);
    ASSERT_EQ(sAlphaCurr, 1);
    // The given 0.25 replaces the distance fade, which would be 0.5 at depth 15 in the 10–20
    // range.
    EXPECT_FLOAT_EQ(sAlphaList[0].AlphaFade, 0.25f);
    // A fade of 1 on an instance that does not fade otherwise is drawn opaque.
    xModelInstance* near = inst(a, 5);
    // At depth 5 there is no distance fade, and a fade of 1 leaves the instance in the opaque
    // list.
    xModelBucket_AddAlphaFade(near, 1.0f);
    EXPECT_EQ(sBucketList[0].List, near);
    // Beyond FadeEnd nothing is filed.
    xModelInstance* far = inst(a, 25);
    far->FadeEnd = 20.0f;
    // Depth 25 is beyond FadeEnd, so no fade value makes it filed.
    xModelBucket_AddAlphaFade(far, 0.5f);
    EXPECT_EQ(sAlphaCurr, 1);
    xModelBucket_RenderAlphaEnd();
}

// A pair whose far and near references name different buckets: the far one takes an
// instance whose depth along the camera's view is 1.5 times its sphere's radius or more,
// the near one anything nearer, for opaque filing and for alpha entries alike.
TEST_F(xModelBucketTest, FarAtOneAndAHalfRadiiNearBelow) {
    RpAtomic* a = load(boxes(1));
    RpAtomic* b = load(boxes(1));
    registerAll({{a, pipeOf(0), 1}, {b, pipeOf(0), 1}});
    xModelBucket* farBucket = xModelBucket_GetBuckets(a)[0];
    xModelBucket* nearBucket = xModelBucket_GetBuckets(b)[0];
    ASSERT_NE(farBucket, nearBucket);
    xModelBucket* pair[2] = {farBucket, nearBucket};
    // The box's sphere, centred on the instance's position.
    xMat4x3 at0{};
    at0.right = {1, 0, 0};
    at0.up = {0, 1, 0};
    at0.at = {0, 0, 1};
    RwSphere s{};
    // An identity matrix at the origin gives the radius that the test compares depths against; the
    // sphere centre at z = 0 means an instance's depth equals its z.
    iModelWorldBoundSphere(a, reinterpret_cast<const RwMatrix*>(&at0), &s);
    ASSERT_EQ(s.center.z, 0.0f);
    ASSERT_GT(s.radius, 0.0f);
    const float edge = 1.5f * s.radius;
    struct row {
        float z;
        bool far;
    };
    // nextafter(edge, 0) is the largest float below edge, so the two rows pin the boundary:
    // exactly 1.5 radii counts as far, and anything less counts as near.
    for (const row& r : {row{edge, true}, row{std::nextafter(edge, 0.0f), false},
                         row{edge + 0.5f, true}, row{edge - 0.5f, false}}) {
        for (bool blended : {false, true}) {
            SCOPED_TRACE(testing::Message() << r.z << (blended ? " blended" : " opaque"));
            frameBegin();
            xModelInstance* m = inst(a, r.z);
            // The local pair outlives every loop iteration, so the instance's Bucket pointer stays
            // valid while entries are filed.
            m->Bucket = pair;
            if (blended)
                m->PipeFlags = 0x500;
            xModelBucket_Add(m);
            xModelBucket* chosen = r.far ? farBucket : nearBucket;
            xModelBucket* other = r.far ? nearBucket : farBucket;
            if (blended) {
                ASSERT_EQ(sAlphaCurr, 1);
                EXPECT_EQ(sAlphaList[0].Data, chosen->Data);
                // An alpha entry's sort value is exactly the instance's depth when the instance
                // has no sort bias.
                EXPECT_EQ(sAlphaList[0].SortValue, r.z);
            } else {
                EXPECT_EQ(sAlphaCurr, 0);
                EXPECT_EQ(chosen->List, m);
                EXPECT_EQ(other->List, nullptr);
            }
            xModelBucket_RenderAlphaEnd();
        }
    }
}
