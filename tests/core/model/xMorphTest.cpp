/*
 * Tests the morph path. morphWriteTargets and morphWriteSeq build target data and sequence files;
 * xMorphSeqSetup resolves each sequence's model and target ids through a find callback;
 * xMorphSeqRender, xModelRenderMorph and iMorphRender then draw them. The fixture gives watched
 * atomics a pipeline whose render callback, capture, copies the geometry's positions and normals
 * at draw time into sDrawn and sDrawnNormals. Tests compare those against weighted sums of the
 * synthetic targets. SetUp resets these globals, the asset table and the counters before each
 * test, so every count starts at zero.
 */
#include "core/model/xMorph.h"

#include "core/anim/xAnim.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "host/gfx/hostRpClump.h"
#include "host/gfx/hostRpRender.h"
#include "host/gfx/hostRpSkin.h"
#include "host/gfx/hostRwMatrix.h"
#include "host/os/hostOS.h"
#include "platform/model/iModel.h"
#include "tools/lib/mdlWriter.h"
#include "tools/lib/morphWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

namespace {

// Owns the written clump bytes alongside the atomic loaded from them. Copying is deleted so that
// iModelUnload runs once for each loaded atomic.
struct loadedModel {
    std::vector<uint8_t> bytes;
    RpAtomic* atomic = nullptr;
    // bytes is initialised before the body runs, so the load reads a complete buffer; atomic stays
    // null if loading fails, which callers assert against.
    explicit loadedModel(const mdlClump& c) : bytes(mdlWriteClump(c)) {
        atomic = iModelFileNew(bytes.data(), static_cast<uint32_t>(bytes.size()));
    }
    ~loadedModel() { iModelUnload(atomic); }
    loadedModel(const loadedModel&) = delete;
};

// A face of n vertices, vertex i at (i, 100, 0), with normals along +z when asked, and
// optionally a "VJ_Tags" array of its own.
mdlClump face(int n, bool normals = false, bool tags = false) {
    mdlClump c;
    c.frames.push_back(mdlFrame{});
    mdlGeometry g;
    for (int i = 0; i < n; i++) {
        g.positions.push_back({static_cast<float>(i), 100, 0});
        if (normals)
            g.normals.push_back({0, 0, 1});
    }
    // The single triangle uses vertices 0 to 2, so every caller passes n of at least 3.
    g.triangles.push_back({{0, 1, 2}, 0});
    g.materials.push_back(mdlMaterial{});
    if (tags)
        g.userData.push_back({"VJ_Tags", 1, {0}, {}});
    c.geometries.push_back(g);
    c.atomics.push_back({0, 0});
    return c;
}

// Target t of a face: vertex i at (10t + i, -i, 3) before scaling.
std::vector<int16_t> target(int t, int n) {
    std::vector<int16_t> v;
    for (int i = 0; i < n; i++)
        v.insert(v.end(), {static_cast<int16_t>(10 * t + i), static_cast<int16_t>(-i), 3});
    return v;
}

// What the drawing saw: the positions and normals of the geometry while it was drawn.
std::vector<RwV3d> sDrawn;
std::vector<RwV3d> sDrawnNormals;
int sDraws = 0;
// Reads morph target 0 while the pipeline draws, so it sees the blended positions rather than what
// the geometry holds afterwards. Normals are copied only when present; otherwise the previous
// capture remains, which is why SetUp clears it.
void capture(RpAtomic* atomic, hostAtomicDrawSetup*) {
    const RpGeometry* g = atomic->geometry;
    const RpMorphTarget* mt = &g->morphTarget[0];
    sDrawn.assign(mt->verts, mt->verts + g->numVertices);
    if (mt->normals != nullptr)
        sDrawnNormals.assign(mt->normals, mt->normals + g->numVertices);
    sDraws++;
}

// The assets a sequence names, by id.
struct asset {
    void* data;
    uint32_t size;
    uint32_t type;
};
std::map<uint32_t, asset> sAssets;
int sFinds = 0;
// Counts every call so tests can tell whether preparation looked anything up. Unknown ids return
// null and leave size and type untouched.
void* find(uint32_t id, char*, uint32_t* size, uint32_t* type) {
    sFinds++;
    auto it = sAssets.find(id);
    if (it == sAssets.end())
        return nullptr;
    *size = it->second.size;
    *type = it->second.type;
    return it->second.data;
}

class xMorphTest : public ::testing::Test {
  protected:
    RxPipeline* pipe = nullptr;
    // One identity matrix, passed as the world matrix to every render call.
    RwMatrix mats[1];

    void SetUp() override {
        OSInit();
        xMemInit();
        xMemPushBase();
        pipe = RxPipelineCreate();
        hostRxPipelineSetRenderCallBack(pipe, capture);
        RwMatrixSetIdentity(&mats[0]);
        sAssets.clear();
        sDrawn.clear();
        sDrawnNormals.clear();
        sDraws = 0;
        sFinds = 0;
    }
    void TearDown() override {
        RxPipelineDestroy(pipe);
        xMemPopBase(-1);
    }
    // Only atomics given this pipeline reach capture, so each test calls this before drawing.
    void watch(RpAtomic* a) { RpAtomicSetPipeline(a, pipe); }
};

// Keys at 0, 1 and 2 s on a face of 4 vertices: key 0 plain, key 1 from target 0 to target 1
// over one second, key 2 target 2 held. The key's scale 1/16384 turns weights into fractions.
struct faceSeq {
    // Declared first, so the model is built before the target data that names it and is unloaded
    // last.
    loadedModel model{face(4)};
    std::vector<uint8_t> targets;
    std::vector<uint8_t> seq;
    morphSeqDesc desc;

    faceSeq() {
        morphTargetsDesc t;
        t.vertexCount = 4;
        // With target scale 2 and key scale 1/16384/2, the product is 1/16384. A weight of 16384
        // therefore gives a factor of 1, and 8192 gives 0.5.
        t.scale = 2.0f;
        for (int i = 0; i < 3; i++)
            t.targets.push_back(target(i, 4));
        targets = morphWriteTargets(t);
        desc.models = {{0x100, 0x200, "FACE", "FACE_TARGETS"}};
        const float s = 1.0f / 16384 / 2; // the data's scale 2 doubles it back
        // Key 0 names no targets and draws the plain face. Key 1 moves weights from (16384, 0) on
        // targets 0 and 1 to (0, 16384). Key 2 holds target 2 at 16384.
        desc.keys = {
            {0.0f, 0, 1.0f, s, {-1, -1, -1, -1}, {}, {}},
            {1.0f, 0, 1.0f, s, {0, 1, -1, -1}, {16384, 0, 0, 0}, {0, 16384, 0, 0}},
            {2.0f, 0, 0.0f, s, {2, -1, -1, -1}, {16384, 0, 0, 0}, {16384, 0, 0, 0}},
        };
        build();
    }
    // Rewrites seq from desc and re-registers both assets, so damage cases that edit desc or
    // targets call it again afterwards.
    void build() {
        seq = morphWriteSeq(desc);
        // The model asset is the atomic pointer itself, with size 0.
        sAssets[0x100] = {model.atomic, 0, XMORPH_TYPE_MODEL};
        sAssets[0x200] = {targets.data(), static_cast<uint32_t>(targets.size()),
                          XMORPH_TYPE_TARGETS};
    }
    xMorphSeqFile* file() { return reinterpret_cast<xMorphSeqFile*>(seq.data()); }
    void setup() { xMorphSeqSetup(seq.data(), static_cast<uint32_t>(seq.size()), find); }
};

// Only x and y are compared, and z is left unchecked. At t = 1.5 with w0 = w1 = 0.5, vertex 3
// expects x = 0.5 × 3 + 0.5 × 13 = 8.
void expectBlend(const std::vector<RwV3d>& got, float w0, int t0, float w1, int t1) {
    ASSERT_EQ(got.size(), 4u);
    for (int i = 0; i < 4; i++) {
        const std::vector<int16_t> a = target(t0, 4), b = target(t1, 4);
        EXPECT_NEAR(got[i].x, w0 * a[3 * i] + w1 * b[3 * i], 1e-4f) << i;
        EXPECT_NEAR(got[i].y, w0 * a[3 * i + 1] + w1 * b[3 * i + 1], 1e-4f) << i;
    }
}

TEST_F(xMorphTest, TheKeyForTheTimeIsBlendedTowardsItsEndWeights) {
    faceSeq f;
    ASSERT_NE(f.model.atomic, nullptr);
    watch(f.model.atomic);
    EXPECT_EQ(xMorphSeqDuration(f.file()), 0.0f); // not prepared yet
    f.setup();
    EXPECT_EQ(xMorphSeqDuration(f.file()), 2.0f);
    // Setup writes the flag into the sequence bytes themselves, so seq is changed in place.
    EXPECT_TRUE(f.seq[4] & 0x80); // the prepared bit, in the data

    // t = 1.5: key 1 half way.
    xMorphSeqRender(f.file(), 1.5f, nullptr, mats);
    expectBlend(sDrawn, 0.5f, 0, 0.5f, 1);
    // Before the first key's target: the plain atomic.
    xMorphSeqRender(f.file(), 0.5f, nullptr, mats);
    ASSERT_EQ(sDrawn.size(), 4u);
    EXPECT_EQ(sDrawn[3].x, 3.0f);
    EXPECT_EQ(sDrawn[3].y, 100.0f);
    // Past the end: clamped to the last key.
    xMorphSeqRender(f.file(), 9.0f, nullptr, mats);
    expectBlend(sDrawn, 1.0f, 2, 0.0f, 2);
    // The geometry keeps its own vertices.
    EXPECT_EQ(RpGeometryGetMorphTarget(RpAtomicGetGeometry(f.model.atomic), 0)->verts[3].y, 100.0f);
}

TEST_F(xMorphTest, ASequencePresentedTwiceIsPreparedOnce) {
    faceSeq f;
    f.setup();
    const int finds = sFinds;
    EXPECT_GT(finds, 0);
    // The second call makes no look-ups, since sFinds is unchanged.
    f.setup();
    EXPECT_EQ(sFinds, finds);
    // A file that carries the prepared bit itself is still prepared.
    faceSeq g;
    // Setting the flag beforehand does not skip resolution; the duration still comes out as 2.
    g.seq[4] |= 0x80;
    g.setup();
    EXPECT_EQ(xMorphSeqDuration(g.file()), 2.0f);
}

TEST_F(xMorphTest, AReversedFileCountsBackFromItsEnd) {
    faceSeq f;
    f.setup();
    watch(f.model.atomic);
    void* raw[1] = {f.seq.data()};
    xAnimFile file{};
    file.FileFlags = XANIM_FILE_MORPH | XANIM_FILE_REVERSED;
    file.Duration = 2.0f;
    file.RawData = raw;
    xAnimState state{};
    state.Data = &file;
    xAnimSingle singles[2] = {};
    // singles[0] carries no State, and the result follows singles[1], whose time is 0.25.
    singles[0].SingleFlags = 1;
    singles[1].SingleFlags = 0x8000;
    singles[1].State = &state;
    singles[1].Time = 0.25f;
    xAnimPlay play{};
    play.NumSingle = 2;
    play.Single = singles;
    xMat4x3 m[1];
    // The identity RwMatrix's leading bytes become the instance's xMat4x3.
    std::memcpy(m, mats, sizeof(m));
    xModelInstance inst{};
    inst.Atomic = f.model.atomic;
    inst.Mat = m;
    inst.Anim = &play;
    // 2 - 0.25 = 1.75: key 1 at u = 0.75, weights 4096 and 12288.
    xModelRenderMorph(&inst);
    expectBlend(sDrawn, 0.25f, 0, 0.75f, 1);
    // Forward, at 0.25: key 0, plain.
    file.FileFlags = XANIM_FILE_MORPH;
    xModelRenderMorph(&inst);
    EXPECT_EQ(sDrawn[2].y, 100.0f);
}

TEST_F(xMorphTest, BlendingWeightsTargetsAndTheCache) {
    loadedModel m(face(4));
    watch(m.atomic);
    morphTargetsDesc t;
    t.vertexCount = 4;
    for (int i = 0; i < 4; i++)
        t.targets.push_back(target(i, 4));
    std::vector<uint8_t> data = morphWriteTargets(t);
    // Target data starts 32 bytes in, and each target of these 4 vertices spans 16 iMorphTarget
    // entries.
    const iMorphTarget* base = reinterpret_cast<const iMorphTarget*>(data.data() + 32);
    const iMorphTarget* T[4] = {base, base + 16, base + 32, base + 48};

    // Weights (16384, 0, 0, 0) with scale s: s x 16384 x T0.
    const int16_t one[4] = {16384, 0, 0, 0};
    // Weight 16384 times scale 0.5 gives 8192 × T0; for example, vertex 1 x = 8192 × 1.
    iMorphRender(m.atomic, mats, T, one, 0, 0.5f);
    expectBlend(sDrawn, 8192.0f, 0, 0.0f, 0);

    // Three used targets (a null slot between) blend as they are.
    const iMorphTarget* three[4] = {T[0], nullptr, T[2], T[3]};
    const int16_t w3[4] = {2, 5, 3, 4};
    // The null slot adds nothing and the weights apply raw at scale 1. For vertex 1: 2 × 1 + 3 ×
    // 21 + 4 × 31 = 189.
    iMorphRender(m.atomic, mats, three, w3, 0, 1.0f);
    for (int i = 0; i < 4; i++)
        EXPECT_FLOAT_EQ(sDrawn[i].x, 2.0f * i + 3.0f * (20 + i) + 4.0f * (30 + i)) << i;

    // With the cache, an unchanged blend is drawn without blending again.
    iMorphOptimize(m.atomic, 0);
    ASSERT_EQ(RpGeometryGetUserDataArrayCount(RpAtomicGetGeometry(m.atomic)), 1);
    const RwUInt32 locks = hostRpGeometryLockCount();
    iMorphRender(m.atomic, mats, T, one, 0, 0.5f);
    EXPECT_EQ(hostRpGeometryLockCount(), locks + 1);
    expectBlend(sDrawn, 8192.0f, 0, 0.0f, 0);
    iMorphRender(m.atomic, mats, T, one, 0, 0.5f);
    EXPECT_EQ(hostRpGeometryLockCount(), locks + 1);
    expectBlend(sDrawn, 8192.0f, 0, 0.0f, 0);
    // Two draws before the cache and two after it.
    EXPECT_EQ(sDraws, 4);
    // Another scale is another blend.
    iMorphRender(m.atomic, mats, T, one, 0, 0.25f);
    EXPECT_EQ(hostRpGeometryLockCount(), locks + 2);
    expectBlend(sDrawn, 4096.0f, 0, 0.0f, 0);
}

TEST_F(xMorphTest, AGeometryWithTagsKeepsThemAndBlendsWithoutACache) {
    loadedModel m(face(4, false, true));
    watch(m.atomic);
    morphTargetsDesc t;
    t.vertexCount = 4;
    t.targets.push_back(target(1, 4));
    std::vector<uint8_t> data = morphWriteTargets(t);
    const iMorphTarget* T[4] = {reinterpret_cast<const iMorphTarget*>(data.data() + 32)};
    // The geometry already has its tag array, and the count staying at 1 shows no cache array is
    // added. Each frame therefore locks, as checked below.
    iMorphOptimize(m.atomic, 0);
    RpGeometry* g = RpAtomicGetGeometry(m.atomic);
    ASSERT_EQ(RpGeometryGetUserDataArrayCount(g), 1);
    const int16_t one[4] = {16384, 0, 0, 0};
    for (int frame = 0; frame < 2; frame++) {
        const RwUInt32 locks = hostRpGeometryLockCount();
        iMorphRender(m.atomic, mats, T, one, 0, 1.0f / 16384);
        EXPECT_EQ(hostRpGeometryLockCount(), locks + 1) << frame;
        expectBlend(sDrawn, 1.0f, 1, 0.0f, 1);
    }
    const RpUserDataArray* tags = RpGeometryGetUserDataArray(g, 0);
    EXPECT_STREQ(tags->name, "VJ_Tags");
    EXPECT_EQ(tags->numElements, 1);
    EXPECT_EQ(static_cast<const uint32_t*>(tags->data)[0], 0u);
}

TEST_F(xMorphTest, LargeBlendsWithoutACacheUseTemporaryBlocks) {
    const struct {
        int vertices;
        bool normals;
        bool temp;
    } cases[] = {{1365, false, false}, {1366, false, true}, {682, true, false}, {683, true, true}};
    for (const auto& c : cases) {
        loadedModel m(face(c.vertices, c.normals, true));
        ASSERT_NE(m.atomic, nullptr);
        watch(m.atomic);
        morphTargetsDesc t;
        t.vertexCount = static_cast<uint16_t>(c.vertices);
        t.normals = c.normals;
        std::vector<int16_t> v = target(1, c.vertices);
        if (c.normals)
            for (int i = 0; i < c.vertices; i++)
                v.insert(v.end(), {0, 16384, 0});
        t.targets.push_back(v);
        std::vector<uint8_t> data = morphWriteTargets(t);
        const iMorphTarget* T[4] = {reinterpret_cast<const iMorphTarget*>(data.data() + 32)};
        const int16_t w[4] = {16384, 0, 0, 0};
        const uint32_t temps = iMorphTempBlends();
        iMorphRender(m.atomic, mats, T, w, c.normals ? 1 : 0, 1.0f / 16384);
        EXPECT_EQ(iMorphTempBlends() - temps, c.temp ? 1u : 0u) << c.vertices;
        ASSERT_EQ(sDrawn.size(), static_cast<size_t>(c.vertices));
        // The last vertex is n − 1 of target 1: x = 10 + n − 1 and y = −(n − 1) = 1 − n.
        EXPECT_FLOAT_EQ(sDrawn.back().x, 10.0f + c.vertices - 1) << c.vertices;
        EXPECT_FLOAT_EQ(sDrawn.back().y, 1.0f - c.vertices) << c.vertices;
        if (c.normals) {
            EXPECT_FLOAT_EQ(sDrawnNormals.back().y, 1.0f) << c.vertices;
        }
        // Whether or not a temporary block was used, scratch memory is back to zero after the
        // render.
        EXPECT_EQ(xMemScratchUsed(), 0u);
    }
}

TEST_F(xMorphTest, BadSequencesAreEmptiedOrDrawnPlain) {
    // Each damaged sequence drawn at t = 1.5 must show the face's own vertices.
    const struct {
        const char* what;
        void (*damage)(faceSeq&);
    } cases[] = {
        {"times past the end", [](faceSeq& f) { f.seq.resize(16 + 8); }},
        {"keys past the end", [](faceSeq& f) { f.seq.resize(16 + 12 + 100); }},
        {"model table past the end", [](faceSeq& f) { f.seq.resize(f.seq.size() - 4); }},
        {"a key count beyond the data", [](faceSeq& f) { f.seq[8] = 0x40; }}, // 2^30 keys
        {"names not ended",
         [](faceSeq& f) {
             f.desc.names = true;
             f.build();
             f.seq.pop_back();
         }},
        {"a key naming model 1 of 1",
         [](faceSeq& f) {
             f.desc.keys[1].model = 1;
             f.build();
         }},
        {"a target past the data",
         [](faceSeq& f) {
             f.desc.keys[1].targets[0] = 3;
             f.build();
         }},
        {"target data of another vertex count",
         [](faceSeq& f) {
             f.targets[7] = 5;
             f.build();
         }},
        {"a model id naming target data",
         [](faceSeq& f) {
             f.desc.models[0].atomicID = 0x200;
             f.build();
         }},
        {"a target id naming a model",
         [](faceSeq& f) {
             f.desc.models[0].targetsID = 0x100;
             f.build();
         }},
        {"target data shorter than its header",
         [](faceSeq& f) {
             f.targets.resize(20);
             f.build();
         }},
    };
    for (const auto& c : cases) {
        faceSeq f;
        c.damage(f);
        watch(f.model.atomic);
        f.setup();
        sDrawn.clear();
        // Unlike the other calls, this one passes the face atomic itself. Each case expects the
        // face's own vertices, (3, 100) for vertex 3.
        xMorphSeqRender(f.file(), 1.5f, f.model.atomic, mats);
        ASSERT_EQ(sDrawn.size(), 4u) << c.what;
        EXPECT_EQ(sDrawn[3].x, 3.0f) << c.what;
        EXPECT_EQ(sDrawn[3].y, 100.0f) << c.what;
    }
}

TEST_F(xMorphTest, NamesArePassedOnePerIdOfTheTable) {
    faceSeq f;
    f.desc.names = true;
    f.desc.models.push_back({0, 0x300, "NONE", "OTHER"});
    f.build();
    // Static because the look-up lambda must convert to a plain function pointer and so cannot
    // capture locals.
    static std::vector<std::string> names;
    names.clear();
    xMorphSeqSetup(f.seq.data(), static_cast<uint32_t>(f.seq.size()),
                   [](uint32_t id, char* name, uint32_t* size, uint32_t* type) -> void* {
                       // A null name is recorded as an empty string.
                       names.push_back(name != nullptr ? name : "");
                       return find(id, name, size, type);
                   });
    // The zero id of the second model takes its name too, and no look-up.
    EXPECT_EQ(names, (std::vector<std::string>{"FACE", "FACE_TARGETS", "OTHER"}));
    watch(f.model.atomic);
    // The extra model entry does not disturb drawing key 1 half way.
    xMorphSeqRender(f.file(), 1.5f, nullptr, mats);
    expectBlend(sDrawn, 0.5f, 0, 0.5f, 1);
}

TEST(xMorphWeights, FastS16Weight2) {
    std::vector<uint8_t> a(8), b(8);
    const int16_t av[4] = {1, -2, 3, 300}, bv[4] = {10, 20, -30, 0};
    for (int i = 0; i < 4; i++) {
        // Each 8-byte buffer holds four iMorphTarget entries filled through set.
        reinterpret_cast<iMorphTarget*>(a.data())[i].set(av[i]);
        reinterpret_cast<iMorphTarget*>(b.data())[i].set(bv[i]);
    }
    const iMorphTarget* T[2] = {reinterpret_cast<const iMorphTarget*>(a.data()),
                                reinterpret_cast<const iMorphTarget*>(b.data())};
    const int16_t w[2] = {2, 3};
    float out[4];
    // Each output is scale × (w0 × a + w1 × b); for index 3 that is 0.5 × (2 × 300 + 3 × 0) = 300.
    FastS16weight2(out, T, w, 4, 0.5f);
    EXPECT_FLOAT_EQ(out[0], 0.5f * (2 * 1 + 3 * 10));
    EXPECT_FLOAT_EQ(out[1], 0.5f * (2 * -2 + 3 * 20));
    EXPECT_FLOAT_EQ(out[3], 300.0f);
}

} // namespace
