#include "game/boss/zNMEZorvathRender.h"

#include "core/base/xBase.h"
#include "core/entity/xEnt.h"
#include "core/math/xMath.h"
#include "core/model/xModel.h"
#include "core/scene/xScene.h"
#include "game/entity/zEntSimpleObj.h"
#include "host/gfx/hostRpClump.h"
#include "host/gfx/hostRpSkin.h"
#include "host/gfx/hostRwRaster.h"
#include "platform/model/iModel.h"
#include "tools/lib/mdlWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using namespace Zorvath;

namespace {

RpAtomic* load(const mdlClump& clump) {
    std::vector<uint8_t> bytes = mdlWriteClump(clump);
    return iModelFileNew(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

// Textures found by name have no pixels: only their names matter here.
RwTexture* namedTexture(const char* name, const char*) {
    RwTexture* t = RwTextureCreate(nullptr);
    if (t != nullptr)
        RwTextureSetName(t, name);
    return t;
}

struct textureNames {
    RwTextureCallBackRead was = RwTextureGetReadCallBack();
    textureNames() { RwTextureSetReadCallBack(namedTexture); }
    ~textureNames() { RwTextureSetReadCallBack(was); }
};

// The skinned figure with a plain box as a second atomic of the same file.
mdlClump figureAndBox() {
    mdlClump c = mdlFigure();
    mdlClump box = mdlBox({-1, 0, -1}, {1, 2, 1}, {255, 255, 255, 255});
    c.geometries.push_back(box.geometries[0]);
    c.atomics.push_back({0, static_cast<uint32_t>(c.geometries.size() - 1)});
    return c;
}

// Everything scaling touches, read plainly from the atomic's records.
struct modelValues {
    std::vector<float> values;
};
modelValues snapshot(RpAtomic* first) {
    modelValues m;
    for (RpAtomic* a = first; a != nullptr; a = iModelFile_RWMultiAtomic(a)) {
        const RpGeometry* g = a->geometry;
        for (RwInt32 v = 0; v < g->numVertices; v++) {
            const RwV3d& p = g->morphTarget[0].verts[v];
            m.values.insert(m.values.end(), {p.x, p.y, p.z});
        }
        for (RwInt32 i = 0; i < g->numUserData; i++) {
            const RpUserDataArray& u = g->userData[i];
            if (std::strncmp(u.name, "VJAB", 4) != 0)
                continue;
            const uint32_t* w = static_cast<const uint32_t*>(u.data);
            const float* rec = reinterpret_cast<const float*>(w + w[1]);
            m.values.insert(m.values.end(), rec, rec + 4 * w[0]);
        }
        if (g->skin != nullptr)
            for (RwUInt32 b = 0; b < g->skin->numBones; b++) {
                const RwV3d& t = g->skin->skinToBoneMatrices[b].pos;
                m.values.insert(m.values.end(), {t.x, t.y, t.z});
            }
        const RwSphere& s = a->boundingSphere;
        m.values.insert(m.values.end(), {s.center.x, s.center.y, s.center.z, s.radius});
    }
    return m;
}

// The first bone-sphere array along the model's atomics.
RpUserDataArray* boneSpheres(RpAtomic* first) {
    for (RpAtomic* a = first; a != nullptr; a = iModelFile_RWMultiAtomic(a))
        for (RwInt32 i = 0; i < a->geometry->numUserData; i++)
            if (std::strncmp(a->geometry->userData[i].name, "VJAB", 4) == 0)
                return &a->geometry->userData[i];
    return nullptr;
}

} // namespace

// ---- scaling -----------------------------------------------------------------------------------

TEST(ZorvathScale, ScalingDoublesVerticesBoneSpheresSkinTranslationsAndSphereOfEveryAtomic) {
    RpAtomic* atomic = load(figureAndBox());
    ASSERT_NE(atomic, nullptr);
    ASSERT_NE(iModelFile_RWMultiAtomic(atomic), nullptr);
    ASSERT_NE(boneSpheres(atomic), nullptr);
    const modelValues before = snapshot(atomic);
    HackScaleModel(atomic, 2.0f);
    const modelValues after = snapshot(atomic);
    ASSERT_EQ(after.values.size(), before.values.size());
    for (size_t i = 0; i < before.values.size(); i++)
        EXPECT_FLOAT_EQ(after.values[i], 2.0f * before.values[i]) << i;
    iModelUnload(atomic);
}

TEST(ZorvathScale, ScaleOneChangesNothing) {
    RpAtomic* atomic = load(figureAndBox());
    ASSERT_NE(atomic, nullptr);
    const modelValues before = snapshot(atomic);
    HackScaleModel(atomic, 1.0f);
    EXPECT_EQ(snapshot(atomic).values, before.values);
    HackScaleModel(nullptr, 2.0f); // nothing
    iModelUnload(atomic);
}

// A bone-sphere array whose count or offset reaches past its words is left alone; the rest
// of the model is still scaled.
TEST(ZorvathScale, BoneSphereArrayPastItsWordsIsLeftAlone) {
    const struct {
        const char* what;
        uint32_t count;        // 0: keep
        int64_t offsetFromEnd; // offset = words - this; 0: keep
    } cases[] = {
        {"offset at the last word", 0, 1},
        {"count past the words", 0xFFFFFFFFu, 0},
        {"count just one too many", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RpAtomic* atomic = load(mdlFigure());
        ASSERT_NE(atomic, nullptr);
        RpUserDataArray* u = boneSpheres(atomic);
        ASSERT_NE(u, nullptr);
        uint32_t* w = static_cast<uint32_t*>(u->data);
        const uint32_t words = static_cast<uint32_t>(u->numElements);
        if (c.count != 0)
            w[0] = c.count;
        else if (c.offsetFromEnd != 0)
            w[1] = static_cast<uint32_t>(words - c.offsetFromEnd);
        else
            w[0] = (words - w[1]) / 4 + 1;
        const std::vector<uint32_t> arrayBefore(w, w + words);
        const float x = atomic->geometry->morphTarget[0].verts[1].x;
        ASSERT_NE(x, 0.0f);
        HackScaleModel(atomic, 2.0f);
        EXPECT_EQ(std::vector<uint32_t>(w, w + words), arrayBefore);
        EXPECT_FLOAT_EQ(atomic->geometry->morphTarget[0].verts[1].x, 2.0f * x);
        iModelUnload(atomic);
    }
}

// The array under its reversed name is scaled too.
TEST(ZorvathScale, ReversedNameBoneSpheresAreScaled) {
    mdlClump c = mdlBox({-1, 0, -1}, {1, 2, 1}, {255, 255, 255, 255});
    mdlUserData u;
    u.name = "BAJV";
    u.format = 1;
    float rec[4] = {0.5f, 1.0f, -0.25f, 1.5f};
    u.words = {1, 3, 0};
    for (float f : rec) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        u.words.push_back(bits);
    }
    c.geometries[0].userData.push_back(u);
    RpAtomic* atomic = load(c);
    ASSERT_NE(atomic, nullptr);
    ASSERT_EQ(atomic->geometry->numUserData, 1);
    HackScaleModel(atomic, 2.0f);
    const uint32_t* w = static_cast<const uint32_t*>(atomic->geometry->userData[0].data);
    EXPECT_EQ(w[0], 1u);
    EXPECT_EQ(w[1], 3u);
    EXPECT_EQ(w[2], 0u);
    const float* got = reinterpret_cast<const float*>(w + 3);
    for (int i = 0; i < 4; i++)
        EXPECT_FLOAT_EQ(got[i], 2.0f * rec[i]);
    iModelUnload(atomic);
}

// ---- bone influence ----------------------------------------------------------------------------

namespace {

// Four vertices on four bones: vertex 0 on bone 2; vertex 1 on bones 0 and 2; vertex 2 on
// bone 1; vertex 3 on bone 1, then a zero weight that ends its list before bone 3. Bone b's
// skin-to-bone translation is (10 (b + 1), 0, 0).
mdlClump skinnedQuad() {
    mdlClump c;
    c.frames.push_back({});
    mdlGeometry g;
    g.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    g.triangles = {{{0, 1, 2}, 0}, {{0, 2, 3}, 0}};
    g.materials.push_back({});
    g.hasSkin = true;
    g.skin.numBones = 4;
    g.skin.usedBones = {0, 1, 2};
    g.skin.indices = {{2, 0, 0, 0}, {0, 2, 0, 0}, {1, 0, 0, 0}, {1, 0, 3, 0}};
    g.skin.weights = {{1, 0, 0, 0}, {0.5f, 0.5f, 0, 0}, {1, 0, 0, 0}, {1, 0, 1, 0}};
    for (int b = 0; b < 4; b++)
        g.skin.skinToBone.push_back({1, 0, 0, 0, 1, 0, 0, 0, 1, 10.0f * (b + 1), 0, 0});
    c.geometries.push_back(g);
    c.atomics.push_back({0, 0});
    return c;
}

} // namespace

TEST(ZorvathBoneInfluence, ListsBonesInTheOrderVerticesMeetThem) {
    RpAtomic* atomic = load(skinnedQuad());
    ASSERT_NE(atomic, nullptr);
    ASSERT_NE(atomic->geometry->skin, nullptr);
    const struct {
        int count;
        int result;
        std::vector<int> bones;
    } cases[] = {
        {1, 2, {3}},           // a part moved by more bones than asked: the first, count + 1
        {2, 3, {3, 1}},        //
        {3, 3, {3, 1, 2}},     // bone 3 lies behind a zero weight
        {4, 3, {3, 1, 2, -1}}, //
        {0, 1, {}},            //
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        int bones[4] = {7, 7, 7, 7};
        RwMatrix mats[4] = {};
        EXPECT_EQ(ExtractBoneInfluence(atomic, bones, mats, c.count), c.result);
        for (int i = 0; i < c.count; i++) {
            EXPECT_EQ(bones[i], c.bones[i]) << i;
            if (c.bones[i] > 0) {
                EXPECT_FLOAT_EQ(mats[i].pos.x, 10.0f * c.bones[i]) << i; // bone id - 1 + 1
            }
        }
    }
    // Without matrices the list is the same.
    int bones[3];
    EXPECT_EQ(ExtractBoneInfluence(atomic, bones, nullptr, 3), 3);
    EXPECT_EQ(bones[2], 2);
    iModelUnload(atomic);
}

TEST(ZorvathBoneInfluence, RigidPartListsNothingAndABoneTheSkinLacksIsPassedOver) {
    RpAtomic* box = load(mdlBox({0, 0, 0}, {1, 1, 1}, {255, 255, 255, 255}));
    ASSERT_NE(box, nullptr);
    int bones[3] = {5, 5, 5};
    EXPECT_EQ(ExtractBoneInfluence(box, bones, nullptr, 3), 0);
    EXPECT_EQ(bones[0], -1);
    EXPECT_EQ(bones[2], -1);
    iModelUnload(box);

    RpAtomic* atomic = load(skinnedQuad());
    ASSERT_NE(atomic, nullptr);
    // Vertex 0 now names bone 63 of a four-bone skin.
    atomic->geometry->skin->vertexBoneIndices[0] = 0x3F;
    RwMatrix mats[4] = {};
    int list[4];
    EXPECT_EQ(ExtractBoneInfluence(atomic, list, mats, 4), 3);
    EXPECT_EQ(list[0], 1);
    EXPECT_EQ(list[1], 3);
    EXPECT_EQ(list[2], 2);
    EXPECT_FLOAT_EQ(mats[1].pos.x, 30.0f);
    iModelUnload(atomic);
}

// ---- porthole ----------------------------------------------------------------------------------

TEST(ZorvathPorthole, PortholeMaterialsVerticesFlipOnceEach) {
    textureNames names;
    mdlClump c;
    c.frames.push_back({});
    mdlGeometry g;
    g.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 1, 0}};
    g.uvs = {{0.1f, 0.0f}, {0.2f, 0.5f}, {0.3f, 1.0f}, {0.4f, 0.0f}, {0.5f, 0.5f}};
    // Vertices 0 to 3 belong to the porthole's two triangles (1 and 2 to both); vertex 4 only
    // to the other material, which shares vertices 2 and 3.
    g.triangles = {{{0, 1, 2}, 1}, {{1, 2, 3}, 1}, {{2, 3, 4}, 0}};
    mdlMaterial other, porthole;
    other.texture = "glass";
    porthole.texture = "PORTHOLE_BIG_2";
    g.materials = {other, porthole};
    c.geometries.push_back(g);
    c.atomics.push_back({0, 0});
    RpAtomic* atomic = load(c);
    ASSERT_NE(atomic, nullptr);
    ASSERT_NE(atomic->geometry->matList.materials[1]->texture, nullptr);

    EXPECT_EQ(PortholeFlipU(atomic, "porthole_big_2"), 4);
    const float want[5] = {0.9f, 0.8f, 0.7f, 0.6f, 0.5f};
    for (int v = 0; v < 5; v++) {
        EXPECT_FLOAT_EQ(atomic->geometry->texCoords[v].u, want[v]) << v;
        EXPECT_FLOAT_EQ(atomic->geometry->texCoords[v].v, g.uvs[v][1]) << v;
    }
    // A model without the material is untouched.
    EXPECT_EQ(PortholeFlipU(atomic, "porthole_small"), 0);
    EXPECT_FLOAT_EQ(atomic->geometry->texCoords[0].u, 0.9f);

    // A triangle corner past the vertices is passed over.
    atomic->geometry->triangles[0].vertIndex[0] = 900;
    for (int v = 0; v < 5; v++)
        atomic->geometry->texCoords[v].u = g.uvs[v][0];
    EXPECT_EQ(PortholeFlipU(atomic, "porthole_big_2"), 3);
    EXPECT_FLOAT_EQ(atomic->geometry->texCoords[0].u, 0.1f);
    EXPECT_FLOAT_EQ(atomic->geometry->texCoords[1].u, 0.8f);
    iModelUnload(atomic);
}

// ---- scope view and ghosts ---------------------------------------------------------------------

TEST(ZorvathScope, ScopeViewAndGlowRules) {
    const struct {
        uint32_t state;
        float time;
        bool on;
    } cases[] = {
        {0x1001, 0.0f, true}, {0x1002, 5.0f, true},   {0x1003, 1.0f, true},
        {0x1004, 0.8f, true}, {0x1004, 0.81f, false}, {0x1005, 2.0f, true},
        {5, 0.0f, false},     {1, 0.0f, false},       {4, 0.5f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        EXPECT_EQ(ScopeViewOn(c.state, c.time, 0.8f), c.on) << c.time;
    }
    EXPECT_TRUE(ScopeGlowOn(0.04f, 0.04f));
    EXPECT_TRUE(ScopeGlowOn(0.15f, 0.04f));
    EXPECT_FALSE(ScopeGlowOn(0.039f, 0.04f));
}

TEST(ZorvathGhosts, TrailIsDrawnInDefendAndInTheTauntsWindow) {
    const struct {
        uint32_t state;
        bool taunt;
        float t;
        bool on;
    } cases[] = {
        {3, true, 0.1f, false},  {3, true, 0.15f, true},  {3, true, 2.0f, true},
        {3, true, 2.01f, false}, {5, false, 0.0f, true},  {5, true, 0.1f, true},
        {1, false, 1.0f, false}, {3, false, 1.0f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_EQ(GhostTrailOn(c.state, c.taunt, c.t, 0.15f, 2.0f), c.on) << c.state;
    }
}

namespace {

const GhostSettings kGhosts = {0.55f, 0.8f, 0.2f, 0.8f, 0.3f};

// A history of `frames` frames: in frame n slot 0 stands at x = n, turned 10 n degrees about
// y.
ZorvathRenderData history(int frames) {
    ZorvathRenderData h;
    BoneHistoryReset(h);
    for (int n = 0; n < frames; n++) {
        xMat4x3 m = g_I3;
        xMat3x3Euler(&m, 10.0f * n * xPI / 180.0f, 0.0f, 0.0f);
        m.pos = {static_cast<float>(n), 0, 0};
        BoneHistoryPush(h, &m, 1);
    }
    return h;
}

} // namespace

TEST(ZorvathGhosts, GhostsFollowTheHistoryFractionsBehindTheNewestFrame) {
    const struct {
        int frames;
        int ghosts;
    } cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 3}, {6, 8}, {9, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frames);
        const ZorvathRenderData h = history(c.frames);
        EXPECT_EQ(h.bone_history_count, std::min(c.frames, 6));
        GhostPose g[GHOST_COUNT];
        ASSERT_EQ(GhostPlan(h, kGhosts, g), c.ghosts);
        for (int k = 0; k < c.ghosts; k++) {
            SCOPED_TRACE(k);
            // Ghost k lies 0.55 (k + 1) frames behind the newest.
            const float behind = (c.frames - 1) - 0.55f * (k + 1);
            xMat4x3 m;
            GhostSlotMatrix(h, g[k], 0, m);
            EXPECT_NEAR(m.pos.x, behind, 1e-4f);
            const float a = 10.0f * behind * xPI / 180.0f;
            EXPECT_NEAR(m.at.x, std::sin(a), 1e-4f);
            EXPECT_NEAR(m.at.z, std::cos(a), 1e-4f);
            const float u = k / 7.0f;
            EXPECT_NEAR(g[k].alpha, 0.8f - 0.6f * u, 1e-5f);
            EXPECT_NEAR(g[k].shade, 0.8f - 0.5f * u, 1e-5f);
        }
    }
    GhostPose g[GHOST_COUNT];
    ASSERT_EQ(GhostPlan(history(6), kGhosts, g), 8);
    EXPECT_NEAR(g[7].alpha, 0.2f, 1e-6f);
    EXPECT_NEAR(g[7].shade, 0.3f, 1e-6f);
}

// ---- the crowd ---------------------------------------------------------------------------------

namespace {

// One scene object: a simple object (or another kind) with its asset and model.
struct member {
    zEntSimpleObj obj{};
    xEntAsset asset{};
    xModelInstance model{};
    xMat4x3 mat = g_I3;
    member(float x, float z, uint32_t modelID = CROWD_MODEL_ID, uint8_t kind = BT_SIMPLE_OBJECT) {
        asset.pos[0] = x;
        asset.pos[1] = 0.0f;
        asset.pos[2] = z;
        asset.modelInfoID = modelID;
        obj.ent.ent.base.baseType = kind;
        obj.ent.ent.asset = &asset;
        obj.ent.ent.update = zEntSimpleObj_Update;
        obj.ent.ent.render = zEntSimpleObj_Render;
        mat.pos = {x, 0, z};
        model.Mat = &mat;
        model.Bound = {{x + 1, 2, z + 1}, {x - 1, 0, z - 1}};
        obj.ent.ent.model = &model;
    }
    xEnt* ent() { return &obj.ent.ent; }
};

struct scene {
    std::vector<std::unique_ptr<member>> members;
    std::vector<xEnt*> ents;
    xScene sc{};
    member& add(float x, float z, uint32_t modelID = CROWD_MODEL_ID,
                uint8_t kind = BT_SIMPLE_OBJECT) {
        members.push_back(std::make_unique<member>(x, z, modelID, kind));
        return *members.back();
    }
    xScene* get() {
        ents.clear();
        for (auto& m : members)
            ents.push_back(m->ent());
        sc.ents = ents.data();
        sc.numEnts = static_cast<uint16_t>(ents.size());
        return &sc;
    }
};

} // namespace

TEST(ZorvathCrowd, CrowdIsSortedByBearingAboutTheCentre) {
    scene s;
    member& west = s.add(-5, 0);            // 3/2 pi
    member& south = s.add(0, -5);           // pi
    s.add(0, -5, 0x12345678u);              // another model
    s.add(5, 0, CROWD_MODEL_ID, BT_PICKUP); // another kind
    member& north = s.add(0, 5);            // 0
    member& east = s.add(5, 0);             // pi / 2
    ZorvathRenderData crowd;
    CrowdBuild(crowd, s.get());
    xEnt* want[] = {north.ent(), east.ent(), south.ent(), west.ent(), nullptr};
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(crowd.crowd[i], want[i]) << i;
    EXPECT_EQ(crowd.crowd_frames, 3);
    // The master keeps its update and draws the crowd; the slaves draw nothing.
    EXPECT_EQ(north.ent()->render, &Crowd_RenderMaster);
    EXPECT_EQ(north.ent()->update, &zEntSimpleObj_Update);
    for (member* m : {&east, &south, &west}) {
        EXPECT_EQ(m->ent()->render, &Crowd_RenderSlave);
        EXPECT_EQ(m->ent()->update, &Crowd_UpdateSlave);
    }
    EXPECT_EQ(s.members[2]->ent()->render, &zEntSimpleObj_Render);
    EXPECT_EQ(s.members[3]->ent()->render, &zEntSimpleObj_Render);
    CrowdForget(crowd);
}

// Members at the same bearing keep their scene order (a sort that splits ties its own way
// would pick another master from run to run of the data).
TEST(ZorvathCrowd, EqualBearingsKeepSceneOrder) {
    scene s;
    for (int i = 0; i < 12; i++)
        s.add(0, 3.0f + static_cast<float>(i % 3 == 0 ? i : 12 - i)); // all at bearing 0
    s.add(-2, -2);
    s.add(0, -3);
    ZorvathRenderData crowd;
    CrowdBuild(crowd, s.get());
    for (int i = 0; i < 12; i++)
        EXPECT_EQ(crowd.crowd[i], s.members[i]->ent()) << i;
    EXPECT_EQ(crowd.crowd[12], s.members[13]->ent());
    EXPECT_EQ(crowd.crowd[13], s.members[12]->ent());
    CrowdForget(crowd);
}

TEST(ZorvathCrowd, OnlyTwentyTakePartAndOneMemberIsAMasterWithoutSlaves) {
    scene s;
    for (int i = 0; i < 22; i++)
        s.add(std::sin(0.1f * i) * 8.0f, std::cos(0.1f * i) * 8.0f);
    ZorvathRenderData crowd;
    CrowdBuild(crowd, s.get());
    for (int i = 0; i < 20; i++)
        EXPECT_EQ(crowd.crowd[i], s.members[i]->ent()) << i;
    EXPECT_EQ(crowd.crowd[20], nullptr);
    for (int i = 20; i < 22; i++) {
        EXPECT_EQ(s.members[i]->ent()->update, &zEntSimpleObj_Update);
        EXPECT_EQ(s.members[i]->ent()->render, &zEntSimpleObj_Render);
    }
    CrowdForget(crowd);

    scene one;
    member& only = one.add(3, 3);
    CrowdBuild(crowd, one.get());
    EXPECT_EQ(crowd.crowd[0], only.ent());
    EXPECT_EQ(crowd.crowd[1], nullptr);
    EXPECT_EQ(only.ent()->render, &Crowd_RenderMaster);
    EXPECT_EQ(only.ent()->update, &zEntSimpleObj_Update);
    CrowdForget(crowd);

    scene none;
    none.add(3, 3, 0x1u);
    CrowdBuild(crowd, none.get());
    EXPECT_EQ(crowd.crowd[0], nullptr);
    CrowdForget(crowd);
}

// Slaves are updated in the three frames after the build, their boxes widened by 0.25 a side
// each time; then they stand still.
TEST(ZorvathCrowd, SlavesAreUpdatedForThreeFrames) {
    scene s;
    s.add(0, 5);
    member& slave = s.add(5, 0);
    ZorvathRenderData crowd;
    CrowdBuild(crowd, s.get());
    const float upper[] = {6.25f, 6.5f, 6.75f, 6.75f, 6.75f};
    const float lower[] = {3.75f, 3.5f, 3.25f, 3.25f, 3.25f};
    for (int frame = 0; frame < 5; frame++) {
        SCOPED_TRACE(frame);
        slave.ent()->update(slave.ent(), nullptr, 1.0f / 60.0f);
        EXPECT_FLOAT_EQ(slave.model.Bound.upper.x, upper[frame]);
        EXPECT_FLOAT_EQ(slave.model.Bound.lower.x, lower[frame]);
        EXPECT_FLOAT_EQ(slave.model.Bound.lower.y, -0.25f * std::min(frame + 1, 3));
        crowd.crowd_frames--; // the fight counts the frames down
    }
    CrowdForget(crowd);
}

// ---- the tag-offset tables ---------------------------------------------------------------------

namespace {

struct offsetBytes {
    std::vector<uint8_t> b;
    void u32(uint32_t v) {
        for (int s = 24; s >= 0; s -= 8)
            b.push_back(uint8_t(v >> s));
    }
    void f32(float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        u32(v);
    }
    void record(uint8_t cols, uint8_t rows, uint32_t table) {
        b.push_back(cols);
        b.push_back(rows);
        b.push_back(0);
        b.push_back(0);
        u32(table);
    }
    void entry(uint32_t flags, float x, float y, float z) {
        u32(flags);
        f32(x);
        f32(y);
        f32(z);
    }
    uint32_t word(size_t at) const {
        return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 |
               b[at + 3];
    }
    float real(size_t at) const {
        const uint32_t v = word(at);
        float f;
        std::memcpy(&f, &v, 4);
        return f;
    }
};

// Three records: the first owns two entries at 32, the second one entry at 64 (marked in the
// data), the third shares the first's table.
offsetBytes offsetTables(uint32_t count = 3, uint32_t secondTable = 64) {
    offsetBytes o;
    o.u32(0x9B79AB38);
    o.u32(count);
    o.record(2, 1, 32);
    o.record(1, 1, secondTable);
    o.record(1, 2, 32);
    o.entry(5, 1, 2, 3);
    o.entry(0, -1, 0.5f, 4);
    o.entry(0x80000000u, 7, 7, 7);
    return o;
}

} // namespace

TEST(ZorvathOffsets, SharedEntriesAreScaledOnceAndMarksCleared) {
    offsetBytes o = offsetTables();
    EXPECT_EQ(HackScaleOffsets(o.b.data(), uint32_t(o.b.size()), 2.0f), 2u);
    EXPECT_EQ(o.word(32), 5u);
    EXPECT_FLOAT_EQ(o.real(36), 2.0f);
    EXPECT_FLOAT_EQ(o.real(40), 4.0f);
    EXPECT_FLOAT_EQ(o.real(44), 6.0f);
    EXPECT_EQ(o.word(48), 0u);
    EXPECT_FLOAT_EQ(o.real(52), -2.0f);
    EXPECT_FLOAT_EQ(o.real(56), 1.0f);
    EXPECT_FLOAT_EQ(o.real(60), 8.0f);
    // An entry marked in the data is not scaled; its mark is cleared.
    EXPECT_EQ(o.word(64), 0u);
    EXPECT_FLOAT_EQ(o.real(68), 7.0f);
}

TEST(ZorvathOffsets, CountsAndTablesPastTheBytesAreRefused) {
    const struct {
        const char* what;
        uint32_t count, secondTable, size;
        uint32_t scaled;
    } cases[] = {
        {"record count past the bytes", 1000, 64, 80, 2},
        {"table past the bytes", 3, 72, 80, 2},
        {"table offset far out", 3, 0xFFFFFFF0u, 80, 2},
        {"cut inside the first table", 3, 64, 40, 0},
        {"cut inside the records", 3, 64, 20, 0},
        {"no records", 0, 64, 80, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        offsetBytes o = offsetTables(c.count, c.secondTable);
        std::vector<uint8_t> bytes(o.b.begin(), o.b.begin() + c.size);
        EXPECT_EQ(HackScaleOffsets(bytes.data(), c.size, 2.0f), c.scaled);
    }
    EXPECT_EQ(HackScaleOffsets(nullptr, 100, 2.0f), 0u);
}

// ---- the boss's pose hook and history ----------------------------------------------------------

#include "core/anim/xAnim.h"
#include "game/boss/zNMEZorvath.h"

namespace {

struct reflectRig {
    std::unique_ptr<zNMEZorvath> z = std::make_unique<zNMEZorvath>();
    xAnimState loop{}, idle{};
    xAnimSingle single{}, blend{};
    xAnimTransition out{};
    xAnimPlay play{};
    reflectRig() {
        Zorvath::me = z.get();
        z->render.ghost_bones[1] = 2; // bone 1 turns
        z->render.ghost_bones[2] = 4; // bone 3 is held
        loop.UserFlags = 0x100000;
        play.NumSingle = 1;
        play.Single = &single;
        play.BeforeAnimMatrices = ReflectBeforeAnimMatrices;
    }
    ~reflectRig() { Zorvath::me = nullptr; }
};

} // namespace

// In the attack loop the first tracked bone turns 93 degrees about y and the second stands at
// its idle place; over the blend out both return; with no blend the hook goes.
TEST(ZorvathReflect, ReflectedPoseFadesWithTheBlendOutOfTheLoop) {
    const struct {
        const char* what;
        bool inLoop, blending;
        float blendTime;
        float weight; // -1: the hook removes itself
    } cases[] = {
        {"attack loop", true, false, 0.0f, 1.0f},
        {"a quarter into a half-second blend", false, true, 0.125f, 0.75f},
        {"no blend", false, false, 0.0f, -1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reflectRig r;
        r.single.State = c.inLoop ? &r.loop : &r.idle;
        if (c.blending) {
            r.blend.State = &r.loop;
            r.single.BlendSingle = &r.blend;
            r.single.ActiveTran = &r.out;
            r.out.BlendRecip = 2.0f;
            r.single.BlendTime = c.blendTime;
        }
        xQuat rot[5];
        xVec3 pos[5];
        for (int i = 0; i < 5; i++) {
            rot[i] = {{0, 0, 0}, 1};
            pos[i] = {1, 2, 3};
        }
        ReflectBeforeAnimMatrices(&r.play, rot, pos, 5);
        if (c.weight < 0.0f) {
            EXPECT_EQ(r.play.BeforeAnimMatrices, nullptr);
            EXPECT_FLOAT_EQ(rot[1].s, 1.0f);
            EXPECT_FLOAT_EQ(pos[3].x, 1.0f);
            continue;
        }
        EXPECT_NE(r.play.BeforeAnimMatrices, nullptr);
        xMat3x3 m;
        xQuatToMat(&rot[1], &m);
        const float a = c.weight * 93.0f * xPI / 180.0f;
        EXPECT_NEAR(std::fabs(m.at.x), std::sin(a), 1e-4f);
        EXPECT_NEAR(m.at.z, std::cos(a), 1e-4f);
        EXPECT_NEAR(m.up.y, 1.0f, 1e-5f);
        EXPECT_NEAR(pos[3].x, (1 - c.weight) * 1 + c.weight * 0.016312f, 1e-5f);
        EXPECT_NEAR(pos[3].y, (1 - c.weight) * 2 + c.weight * 4.396056f, 1e-5f);
        EXPECT_NEAR(pos[3].z, (1 - c.weight) * 3, 1e-5f);
        // Other bones are untouched.
        EXPECT_FLOAT_EQ(rot[0].s, 1.0f);
        EXPECT_FLOAT_EQ(pos[1].x, 1.0f);
    }
}

// The second pass records the tracked matrices of the boss's own model.
TEST(ZorvathGhosts, BossRecordsItsTrackedBonesEachFrame) {
    auto z = std::make_unique<zNMEZorvath>();
    xModelInstance model{};
    xMat4x3 mats[4];
    for (int i = 0; i < 4; i++) {
        mats[i] = g_I3;
        mats[i].pos = {static_cast<float>(i), 0, 0};
    }
    model.Mat = mats;
    model.BoneCount = 3;
    z->ent.model = &model;
    z->render.ghost_bones[1] = 3;
    BoneHistoryReset(z->render);
    z->BoneHistoryUpdate();
    EXPECT_EQ(z->render.bone_history_index, 1);
    EXPECT_EQ(z->render.bone_history_count, 1);
    EXPECT_FLOAT_EQ(z->render.bone_history_pos[1][0].x, 0.0f);
    EXPECT_FLOAT_EQ(z->render.bone_history_pos[1][1].x, 3.0f);
    z->ent.model = nullptr;
}

// ---- the boss's drawing ------------------------------------------------------------------------

namespace {

// A boss on the skinned figure with six recorded frames (the body 1 further along x each
// frame), eight ghost instances of its own and the figure as its three view atomics.
struct drawRig {
    std::unique_ptr<zNMEZorvath> z = std::make_unique<zNMEZorvath>();
    RpAtomic* atomic = load(mdlFigure());
    xModelInstance model{};
    std::vector<xMat4x3> mats;
    xModelInstance ghosts[8]{};
    std::vector<xMat4x3> ghostMats;
    drawRig() {
        const uint32_t n = iModelNumBones(atomic) + 1;
        mats.assign(n, g_I3);
        ghostMats.assign(8 * n, g_I3);
        model.Atomic = atomic;
        model.Mat = mats.data();
        model.BoneCount = static_cast<uint8_t>(n - 1);
        model.Flags = XMODEL_BOUNDED;
        z->ent.model = &model;
        for (int k = 0; k < 8; k++) {
            ghosts[k].Atomic = atomic;
            ghosts[k].Mat = &ghostMats[k * n];
            ghosts[k].MatCapacity = n;
            z->render.ghosts[k] = &ghosts[k];
        }
        for (RpAtomic*& a : z->render.view_atomics)
            a = atomic;
        BoneHistoryReset(z->render);
        for (int f = 0; f < 6; f++) {
            mats[0].pos = {static_cast<float>(f), 0, 0};
            z->BoneHistoryUpdate();
        }
    }
    ~drawRig() {
        z->ent.model = nullptr;
        iModelUnload(atomic);
    }
};

} // namespace

// In Defend the eight ghosts stand 0.55 to 4.4 frames behind the newest, fading.
TEST(ZorvathDraw, DefendDrawsEightFadingGhostsBehindTheBody) {
    drawRig r;
    ASSERT_NE(r.atomic, nullptr);
    r.z->state = 5;
    r.z->Render();
    for (int k = 0; k < 8; k++) {
        SCOPED_TRACE(k);
        const float u = k / 7.0f;
        EXPECT_NEAR(r.ghosts[k].Alpha, 0.8f - 0.6f * u, 1e-5f);
        EXPECT_NEAR(r.ghosts[k].RedMultiplier, 0.8f - 0.5f * u, 1e-5f);
        EXPECT_NEAR(r.ghosts[k].Mat[0].pos.x, 5.0f - 0.55f * (k + 1), 1e-4f);
    }
    // Idle: no trail.
    drawRig idle;
    idle.z->state = 1;
    idle.z->Render();
    EXPECT_EQ(idle.ghosts[0].Alpha, 0.0f);
}

// In the scope view the scope body is filed at the beam's frame moved by the scope offset
// (zero here), and the glow only from a charge glow of 0.04.
TEST(ZorvathDraw, ScopeViewFilesTheGlowFromItsThreshold) {
    const struct {
        float glow;
        bool filed;
    } cases[] = {{0.04f, true}, {0.039f, false}, {0.15f, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.glow);
        drawRig r;
        ASSERT_NE(r.atomic, nullptr);
        r.z->state = 0x1002;
        r.z->beam_mat = g_I3;
        r.z->beam_mat.pos = {1, 4, 2};
        r.z->charge_glow = c.glow;
        r.z->Render();
        const ZorvathRenderData& d = r.z->render;
        EXPECT_EQ(d.scope_instances[0].PipeFlags, 0x406500u);
        ASSERT_NE(d.scope_instances[0].Mat, nullptr);
        EXPECT_FLOAT_EQ(d.scope_instances[0].Mat->pos.y, 4.0f);
        EXPECT_EQ(d.scope_instances[1].Atomic != nullptr, c.filed);
        if (c.filed) {
            EXPECT_EQ(d.scope_instances[1].PipeFlags, 0x402500u);
            EXPECT_FLOAT_EQ(d.scope_instances[1].Alpha, c.glow);
        }
        // No ghost is drawn in the scope view.
        EXPECT_EQ(r.ghosts[0].Alpha, 0.0f);
    }
}

// The porthole's material shows the scope picture from the scope view's drawing on (the
// bucket pass draws the scope body with it after the boss's own pass), and gets its own
// texture back when the boss is next drawn without the scope view.
TEST(ZorvathDraw, PortholeShowsThePictureWhileTheScopeViewIsOn) {
    drawRig r;
    ASSERT_NE(r.atomic, nullptr);
    ASSERT_GE(r.atomic->geometry->matList.numMaterials, 1);
    RpMaterial* porthole = r.atomic->geometry->matList.materials[0];
    RwTexture own{}, picture{};
    porthole->texture = &own;
    ZorvathRenderData& d = r.z->render;
    d.porthole_texture = &own;
    d.view_texture.texture = &picture;
    r.z->beam_mat = g_I3;
    const struct {
        uint32_t state;
        float time;
        const RwTexture* shown;
    } steps[] = {{0x1002, 0.0f, &picture}, {0x1003, 0.0f, &picture}, {0x1004, 0.8f, &picture},
                 {0x1004, 0.81f, &own},    {1, 0.0f, &own},          {0x1001, 0.0f, &picture},
                 {5, 0.0f, &own}};
    for (const auto& s : steps) {
        SCOPED_TRACE(std::to_string(s.state) + " at " + std::to_string(s.time));
        r.z->state = s.state;
        r.z->state_time = s.time;
        r.z->Render();
        EXPECT_EQ(porthole->texture, s.shown);
    }
    porthole->texture = nullptr;
    d.view_texture.texture = nullptr;
}

// ---- the ghost trail in a picture --------------------------------------------------------------

#include "core/model/xModelBucket.h"
#include "testKit.h"

namespace {

constexpr int kPicW = 96, kPicH = 48;
const RwRGBA kClear = {40, 40, 60, 255};

// The columns of the picture holding anything but the clear colour.
std::pair<int, int> drawnColumns(const qv27test::testCamera& cam) {
    int first = kPicW, last = -1;
    for (int y = 0; y < kPicH; y++)
        for (int x = 0; x < kPicW; x++) {
            const auto px = cam.pixel(x, y);
            if (px[0] != kClear.red || px[1] != kClear.green || px[2] != kClear.blue) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
        }
    return {first, last};
}

// The columns the boss covers, drawn by the software renderer in a state; the body stood
// 0.5 further along x each of six frames.
std::pair<int, int> drawBoss(uint32_t state) {
    qv27test::testCamera cam(kPicW, kPicH);
    const RwV2d window = {1.0f, 0.5f};
    RwCameraSetViewWindow(cam.camera, &window);
    const RwBBox box = {{100, 100, 100}, {-100, -100, -100}};
    RpWorld* world = RpWorldCreate(&box);
    RpWorldAddCamera(world, cam.camera);
    RwCameraClear(cam.camera, const_cast<RwRGBA*>(&kClear), rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
    RwCameraBeginUpdate(cam.camera);

    mdlClump c = mdlFigure();
    mdlGeometry& g = c.geometries[0];
    g.normals.clear();
    g.prelit.assign(g.positions.size(), {230, 120, 60, 255});
    g.skin.usedBones = {0}; // the figure stands whole on its root bone
    for (auto& i : g.skin.indices)
        i = {0, 0, 0, 0};
    for (auto& w : g.skin.weights)
        w = {1.0f, 0.0f, 0.0f, 0.0f};
    drawRig r;
    iModelUnload(r.atomic);
    r.atomic = load(c);
    r.model.Atomic = r.atomic;
    for (xModelInstance& gh : r.ghosts)
        gh.Atomic = r.atomic;
    r.model.Alpha = 1.0f;
    r.model.RedMultiplier = r.model.GreenMultiplier = r.model.BlueMultiplier = 1.0f;
    r.z->ent.flags = XENT_VISIBLE;
    BoneHistoryReset(r.z->render);
    for (int f = 0; f < 6; f++) {
        r.mats[0].pos = {-1.0f + 0.5f * f, -0.9f, 4.0f};
        r.z->BoneHistoryUpdate();
    }
    r.model.Flags = XMODEL_BOUNDED | XMODEL_EVAL;
    xModelEval(&r.model);
    r.z->state = state;
    // Drawn at once rather than filed for the bucket pass.
    const auto bucketed = xModelBucketEnabled;
    xModelBucketEnabled = 0;
    r.z->Render();
    xModelBucketEnabled = bucketed;
    RwCameraEndUpdate(cam.camera);
    const auto cols = drawnColumns(cam);
    RpWorldRemoveCamera(world, cam.camera);
    RpWorldDestroy(world);
    return cols;
}

} // namespace

TEST(ZorvathDraw, GhostTrailReachesBackBehindTheBodyInThePicture) {
    ASSERT_TRUE(qv27test::startKit(kPicW, kPicH));
    const auto body = drawBoss(1);
    const auto trail = drawBoss(5);
    const auto fire = drawBoss(2);
    ASSERT_GE(body.second, body.first);
    EXPECT_EQ(fire, body);
    // The camera's right is -x: the older frames lie to the right of the body in the picture.
    // The oldest ghost stands 4.4 frames (2.2 units) behind, well past the body's width.
    EXPECT_EQ(trail.first, body.first);
    EXPECT_GT(trail.second, body.second + 15);
}

// The crowd in a picture: the master draws every member at its own place in the master's
// pose; a slave draws nothing of its own.
TEST(ZorvathCrowd, MasterDrawsEveryMemberAtItsPlace) {
    ASSERT_TRUE(qv27test::startKit(kPicW, kPicH));
    mdlClump c = mdlFigure();
    mdlGeometry& g = c.geometries[0];
    g.normals.clear();
    g.prelit.assign(g.positions.size(), {230, 200, 60, 255});
    g.skin.usedBones = {0};
    for (auto& i : g.skin.indices)
        i = {0, 0, 0, 0};
    for (auto& w : g.skin.weights)
        w = {1.0f, 0.0f, 0.0f, 0.0f};
    RpAtomic* atomic = load(c);
    ASSERT_NE(atomic, nullptr);
    const uint32_t n = iModelNumBones(atomic) + 1;

    // Three members across the view, 4 ahead; the bearings put the middle one first.
    scene s;
    const float xs[3] = {-1.5f, 0.0f, 1.5f};
    std::vector<std::vector<xMat4x3>> mats(3, std::vector<xMat4x3>(n, g_I3));
    for (int i = 0; i < 3; i++) {
        member& m = s.add(xs[i], 4.0f);
        m.model.Atomic = atomic;
        m.model.Mat = mats[i].data();
        m.model.BoneCount = static_cast<uint8_t>(n - 1);
        m.model.Flags = XMODEL_BOUNDED | XMODEL_EVAL;
        mats[i][0].pos = {xs[i], -0.9f, 4.0f};
        xModelEval(&m.model);
    }
    ZorvathRenderData crowd;
    CrowdBuild(crowd, s.get());
    xEnt* master = crowd.crowd[0];
    ASSERT_EQ(master, s.members[1]->ent()); // bearing 0
    // The master's root stays where it stands after drawing the others.
    const xVec3 masterPos = master->model->Mat[0].pos;

    auto draw = [&](xEnt* ent) {
        qv27test::testCamera cam(kPicW, kPicH);
        const RwV2d window = {1.0f, 0.5f};
        RwCameraSetViewWindow(cam.camera, &window);
        const RwBBox box = {{100, 100, 100}, {-100, -100, -100}};
        RpWorld* world = RpWorldCreate(&box);
        RpWorldAddCamera(world, cam.camera);
        RwCameraClear(cam.camera, const_cast<RwRGBA*>(&kClear),
                      rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
        RwCameraBeginUpdate(cam.camera);
        ent->render(ent);
        RwCameraEndUpdate(cam.camera);
        // Covered column runs, left to right.
        std::vector<int> starts;
        bool prev = false;
        for (int x = 0; x < kPicW; x++) {
            bool any = false;
            for (int y = 0; y < kPicH && !any; y++) {
                const auto px = cam.pixel(x, y);
                any = px[0] != kClear.red || px[1] != kClear.green || px[2] != kClear.blue;
            }
            if (any && !prev)
                starts.push_back(x);
            prev = any;
        }
        RpWorldRemoveCamera(world, cam.camera);
        RpWorldDestroy(world);
        return starts;
    };
    EXPECT_EQ(draw(master).size(), 3u);
    EXPECT_FLOAT_EQ(master->model->Mat[0].pos.x, masterPos.x);
    EXPECT_FLOAT_EQ(master->model->Mat[0].pos.z, masterPos.z);
    EXPECT_TRUE(draw(s.members[0]->ent()).empty());
    CrowdForget(crowd);
    for (auto& m : s.members)
        m->model.Atomic = nullptr;
    iModelUnload(atomic);
}
