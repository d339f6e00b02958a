// Decal clipping: triangles kept, shared and cut to the projector box, their texture
// coordinates, the output limits, model triangles that name missing vertices, the level
// gathering's limit and its bad corner references, and the skin weights a decal vertex takes
// from the vertices it combines.
#include "core/fx/xDecalClip.h"

#include "core/collision/collideFixture.h"
#include "core/collision/xClumpColl.h"
#include "core/env/xEnv.h"
#include "core/mem/xMemMgr.h"
#include "host/gfx/hostRpSkin.h"
#include "host/gfx/hostRwMatrix.h"
#include "host/os/hostOS.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace xDecal;
using namespace qv27test;

namespace {

// A projector box 4 wide, 4 high and 10 deep; the texture rectangle is the whole texture.
struct clipRun {
    std::vector<xVec3> verts;
    std::vector<RpTriangle> tris;
    std::vector<uint8_t> codes;
    std::vector<uint16_t> remap;
    std::vector<RpTriangle> outTris;
    std::vector<combo_vertex> outVerts;
    std::vector<decal_uv> outUvs;
    clip_vertex buf[2][MAX_CLIPPED_VERTS];
    clip_decal_indexed_params p{};

    void run(int triRoom = -1, int vertRoom = -1) {
        p = {};
        p.box = {{2, 2, 10}, {-2, -2, 0}};
        p.width = p.height = 4.0f;
        p.uv_rect[0] = p.uv_rect[1] = 0.0f;
        p.uv_rect[2] = p.uv_rect[3] = 1.0f;
        codes.assign(verts.size(), 0);
        remap.assign(verts.size(), 0);
        compute_outcodes(codes.data(), verts.data(), int(verts.size()), p.box);
        const int nt = triRoom >= 0 ? triRoom : int(tris.size()) * 9 / 8 + 20;
        const int nv = vertRoom >= 0 ? vertRoom : int(verts.size()) * 9 / 8 + 20;
        outTris.assign(nt, {});
        outVerts.assign(nv, {});
        outUvs.assign(nv, {});
        p.triangles = tris.data();
        p.triangle_count = int(tris.size());
        p.verts = verts.data();
        p.vert_count = int(verts.size());
        p.outcodes = codes.data();
        p.out_triangles = outTris.data();
        p.out_triangle_max = nt;
        p.out_verts = outVerts.data();
        p.out_vert_max = nv;
        p.out_uvs = outUvs.data();
        p.buffer[0] = buf[0];
        p.buffer[1] = buf[1];
        p.remap = remap.data();
        clip_decal_indexed(p);
    }
    void tri(uint16_t a, uint16_t b, uint16_t c) { tris.push_back({{a, b, c}, 0}); }
};

// Corners seen from the projector in the order that faces it.
void facingTriangle(clipRun& r, const xVec3& a, const xVec3& b, const xVec3& c) {
    const uint16_t n = uint16_t(r.verts.size());
    r.verts.insert(r.verts.end(), {a, b, c});
    r.tri(n, uint16_t(n + 1), uint16_t(n + 2));
}

} // namespace

TEST(xDecalClipTest, AFloorQuadInsideTheBoxSharesItsFourCorners) {
    clipRun r;
    r.verts = {{-1, -1, 5}, {-1, 1, 5}, {1, 1, 5}, {1, -1, 5}};
    r.tri(0, 1, 2);
    r.tri(0, 2, 3);
    r.run();
    ASSERT_EQ(r.p.out_triangle_count, 2);
    ASSERT_EQ(r.p.out_vert_count, 4);
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(r.outVerts[i].count, 1);
        EXPECT_EQ(r.outVerts[i].a, i); // first use order: 0, 1, 2, then 3
    }
    // u = (2 - x) / 4, v = (2 - y) / 4: u min at +x, v min at +y.
    EXPECT_FLOAT_EQ(r.outUvs[0].u, 0.75f);
    EXPECT_FLOAT_EQ(r.outUvs[0].v, 0.75f);
    EXPECT_FLOAT_EQ(r.outUvs[2].u, 0.25f);
    EXPECT_FLOAT_EQ(r.outUvs[2].v, 0.25f);
    EXPECT_EQ(r.outTris[1].vertIndex[0], 0);
    EXPECT_EQ(r.outTris[1].vertIndex[1], 2);
    EXPECT_EQ(r.outTris[1].vertIndex[2], 3);
}

TEST(xDecalClipTest, TextureCoordinatesRunFromPlusXAndPlusY) {
    const float rect[4] = {0.1f, 0.2f, 0.5f, 0.8f};
    struct {
        xVec3 p;
        float u, v;
    } cases[] = {
        {{2, 2, 0}, 0.1f, 0.2f},   // the +x, +y corner: u min, v min
        {{-2, -2, 0}, 0.5f, 0.8f}, // the -x, -y corner: u max, v max
        {{0, 0, 3}, 0.3f, 0.5f},   // the middle
        {{2, -2, 9}, 0.1f, 0.8f},
    };
    for (const auto& c : cases) {
        const decal_uv uv = decal_uv_at(c.p, 4.0f, 4.0f, rect);
        EXPECT_NEAR(uv.u, c.u, 1e-6f) << c.p.x << "," << c.p.y;
        EXPECT_NEAR(uv.v, c.v, 1e-6f) << c.p.x << "," << c.p.y;
    }
}

TEST(xDecalClipTest, APointOnAPlaneIsInside) {
    const xBox box = {{2, 2, 10}, {-2, -2, 0}};
    const xVec3 pts[] = {{2, 2, 10}, {-2, -2, 0}, {2, 0, 0}, {2.001f, 0, 0}, {0, -2.001f, 10.5f}};
    uint8_t codes[5];
    compute_outcodes(codes, pts, 5, box);
    EXPECT_EQ(codes[0], 0);
    EXPECT_EQ(codes[1], 0);
    EXPECT_EQ(codes[2], 0);
    EXPECT_EQ(codes[3], CLIP_XUPPER);
    EXPECT_EQ(codes[4], CLIP_YLOWER | CLIP_ZUPPER);

    // A triangle with a corner on the x upper plane is kept whole.
    clipRun r;
    facingTriangle(r, {0, -1, 5}, {0, 1, 5}, {2, 1, 5});
    r.run();
    EXPECT_EQ(r.p.out_triangle_count, 1);
    EXPECT_EQ(r.p.out_vert_count, 3);
}

TEST(xDecalClipTest, TrianglesFacingAwayOrEdgeOnOrOutsideGiveNothing) {
    struct {
        const char* what;
        xVec3 a, b, c;
    } cases[] = {
        {"facing away", {-1, -1, 5}, {1, 1, 5}, {-1, 1, 5}},
        {"edge on", {-1, 0, 2}, {0, 0, 5}, {1, 0, 8}},
        {"all beyond x upper", {3, -1, 5}, {3, 1, 5}, {5, 1, 5}},
        {"all behind the projector", {-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}},
    };
    for (const auto& c : cases) {
        clipRun r;
        facingTriangle(r, c.a, c.b, c.c);
        r.run();
        EXPECT_EQ(r.p.out_triangle_count, 0) << c.what;
        EXPECT_EQ(r.p.out_vert_count, 0) << c.what;
    }
}

// The combination evaluated on the source vertices lies on the cut polygon: its texture
// coordinates are those of the point it makes.
void expectCombinationsMatchTheirCoordinates(const clipRun& r, float e = 1e-4f) {
    for (int i = 0; i < r.p.out_vert_count; i++) {
        const xVec3 q = combo_eval(r.outVerts[i], r.verts.data());
        EXPECT_GE(q.x, -2.0f - e);
        EXPECT_LE(q.x, 2.0f + e);
        EXPECT_GE(q.y, -2.0f - e);
        EXPECT_LE(q.y, 2.0f + e);
        EXPECT_GE(q.z, -e);
        EXPECT_LE(q.z, 10.0f + e);
        const decal_uv uv = decal_uv_at(q, 4.0f, 4.0f, r.p.uv_rect);
        EXPECT_NEAR(uv.u, r.outUvs[i].u, e) << i;
        EXPECT_NEAR(uv.v, r.outUvs[i].v, e) << i;
    }
}

TEST(xDecalClipTest, ATriangleLargerThanTheBoxIsCutIntoAFanOfCombinations) {
    // Flat at z = 5: the four side planes cut it into the box's square.
    clipRun flat;
    facingTriangle(flat, {-50, -50, 5}, {-50, 100, 5}, {100, -50, 5});
    flat.run();
    EXPECT_EQ(flat.p.out_vert_count, 4);
    EXPECT_EQ(flat.p.out_triangle_count, 2);
    for (int i = 0; i < flat.p.out_vert_count; i++)
        EXPECT_EQ(flat.outVerts[i].count, 3) << i; // every vertex strictly inside the triangle
    expectCombinationsMatchTheirCoordinates(flat);

    // Steeply tilted (z = 5 + 4x) with its corners beyond the box on every side: all six
    // planes cut it, into at most nine vertices and seven triangles.
    clipRun tilted;
    auto onPlane = [](float x, float y) { return xVec3{x, y, 5.0f + 4.0f * x}; };
    facingTriangle(tilted, onPlane(-9, -9), onPlane(-9, 20), onPlane(20, -9));
    tilted.run();
    EXPECT_GE(tilted.p.out_vert_count, 4);
    EXPECT_LE(tilted.p.out_vert_count, MAX_CLIPPED_VERTS);
    EXPECT_EQ(tilted.p.out_triangle_count, tilted.p.out_vert_count - 2);
    for (int i = 0; i < tilted.p.out_vert_count; i++) {
        EXPECT_GE(tilted.outVerts[i].count, 2) << i;
        EXPECT_LE(tilted.outVerts[i].count, 3) << i;
    }
    expectCombinationsMatchTheirCoordinates(tilted);

    // A corner inside, two edges leaving the box and the box's corner (2, 2) inside the
    // triangle: the corner is kept as itself, the edge crossings (0, 2) and (2, 0) are
    // two-vertex combinations, the box's corner a three-vertex one.
    clipRun corner;
    facingTriangle(corner, {0, 0, 5}, {0, 6, 5}, {6, 0, 5});
    corner.run();
    ASSERT_EQ(corner.p.out_vert_count, 4);
    EXPECT_EQ(corner.p.out_triangle_count, 2);
    int kinds[4] = {};
    for (int i = 0; i < corner.p.out_vert_count; i++) {
        kinds[corner.outVerts[i].count]++;
        if (corner.outVerts[i].count == 1) {
            EXPECT_EQ(corner.outVerts[i].a, 0);
        }
    }
    EXPECT_EQ(kinds[1], 1);
    EXPECT_EQ(kinds[2], 2);
    EXPECT_EQ(kinds[3], 1);
    expectCombinationsMatchTheirCoordinates(corner);
}

TEST(xDecalClipTest, ADegenerateEdgeWeighsNothing) {
    // The A-B edge is 0.0002 long (squared length below 0.000001) and crosses y = 2.
    clipRun r;
    facingTriangle(r, {0, 1.9999f, 5}, {0.00005f, 2.0001f, 5}, {1.5f, -1.5f, 5});
    r.run();
    bool found = false;
    for (int i = 0; i < r.p.out_vert_count; i++) {
        const combo_vertex& v = r.outVerts[i];
        if (v.count == 2 && ((v.a == 0 && v.b == 1) || (v.a == 1 && v.b == 0))) {
            EXPECT_EQ(v.w1, 0.0f);
            found = true;
        }
    }
    EXPECT_TRUE(found);
}

TEST(xDecalClipTest, TheIndexedClipStopsWhenTheRoomForOneMoreTriangleRunsOut) {
    // Ten separate triangles wholly inside: each takes three vertices and one triangle.
    auto tens = [] {
        clipRun r;
        for (int i = 0; i < 10; i++) {
            const float z = 1.0f + 0.5f * float(i);
            facingTriangle(r, {-1, -1, z}, {-1, 1, z}, {1, 1, z});
        }
        return r;
    };
    // Triangle room 10: after the fourth, six are free (fewer than 7).
    clipRun byTriangles = tens();
    byTriangles.run(10, 200);
    EXPECT_EQ(byTriangles.p.out_triangle_count, 4);
    // Vertex room 20: after the fifth, five are free (fewer than 8).
    clipRun byVertices = tens();
    byVertices.run(200, 20);
    EXPECT_EQ(byVertices.p.out_triangle_count, 5);
    EXPECT_EQ(byVertices.p.out_vert_count, 15);
    // Triangles that give nothing do not stop it.
    clipRun skipped;
    for (int i = 0; i < 30; i++)
        facingTriangle(skipped, {-1, -1, 50}, {-1, 1, 50}, {1, 1, 50}); // beyond the box
    facingTriangle(skipped, {-1, -1, 5}, {-1, 1, 5}, {1, 1, 5});
    skipped.run(10, 20);
    EXPECT_EQ(skipped.p.out_triangle_count, 1);
}

TEST(xDecalClipTest, AModelTriangleNamingAMissingVertexIsDropped) {
    clipRun r;
    r.verts = {{-1, -1, 5}, {-1, 1, 5}, {1, 1, 5}, {1, -1, 5}};
    r.tri(0, 1, 2);
    r.tri(0, 7, 3);      // vertex 7 is not there
    r.tri(0xFFFF, 2, 3); // nor 65535
    r.tri(0, 2, 3);
    r.run();
    EXPECT_EQ(r.p.out_triangle_count, 2);
    EXPECT_EQ(r.p.out_vert_count, 4);
}

// ---- Level triangles ----

namespace {

class xDecalEnvClipTest : public ::testing::Test {
  protected:
    std::unique_ptr<testLevel> level;
    void SetUp() override {
        OSInit();
        xMemInit();
        xMemPushBase();
        level = std::make_unique<testLevel>();
    }
    void TearDown() override {
        level.reset();
        xMemPopBase(-1);
    }
};

// A projector 2 above the origin looking straight down (right +x, up +z).
xMat4x3 downProjector() {
    xMat4x3 m{};
    m.right = {1, 0, 0};
    m.up = {0, 0, 1};
    m.at = {0, -1, 0};
    m.pos = {0, 2, 0};
    return m;
}

struct gathered {
    std::vector<xVec3> verts = std::vector<xVec3>(3 * MAX_ENV_TRIANGLES);
    std::vector<uint8_t> codes = std::vector<uint8_t>(3 * MAX_ENV_TRIANGLES);
    intersect_env_params p{};
    int run(const xEnv* env, const xMat4x3& projector) {
        p.out = verts.data();
        p.out_end = verts.data() + verts.size();
        p.outcode = codes.data();
        p.box = {{2, 2, 4}, {-2, -2, 0}};
        p.projector = projector;
        p.to_projector = {};
        p.to_projector.right = {projector.right.x, projector.up.x, projector.at.x};
        p.to_projector.up = {projector.right.y, projector.up.y, projector.at.y};
        p.to_projector.at = {projector.right.z, projector.up.z, projector.at.z};
        xVec3 pos;
        xMat3x3Tolocal(&pos, &projector, &projector.pos);
        p.to_projector.pos = -pos;
        return intersect_env(p, env);
    }
};

// n x n small receiver squares on the floor around the origin, two triangles each.
std::vector<collTreeTriangle> floorGrid(int n, float size, uint8_t flags = 0x0C) {
    std::vector<collTreeTriangle> tris;
    const float step = size / float(n);
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) {
            const float x0 = -0.5f * size + step * float(i), z0 = -0.5f * size + step * float(j);
            const xVec3 a = {x0, 0, z0}, b = {x0 + step, 0, z0}, c = {x0 + step, 0, z0 + step},
                        d = {x0, 0, z0 + step};
            tris.push_back(treeTri(a, d, b, 0, flags));
            tris.push_back(treeTri(b, d, c, 0, flags));
        }
    return tris;
}

} // namespace

TEST_F(xDecalEnvClipTest, GatheringKeepsReceiversFacingTheProjectorUpTo400) {
    // 15 x 15 squares: 450 triangles under the projector.
    level->add(floorGrid(15, 3.0f));
    gathered g;
    EXPECT_EQ(g.run(&level->env, downProjector()), MAX_ENV_TRIANGLES);

    // Fewer than that: all of them; the ones not marked as receivers are left out.
    testLevel small;
    std::vector<collTreeTriangle> tris = floorGrid(4, 3.0f);
    for (size_t i = 0; i < 8; i++)
        tris[i].flags = 0x04;
    small.add(tris);
    gathered h;
    EXPECT_EQ(h.run(&small.env, downProjector()), 24);
    // Seen from below, none faces the projector.
    xMat4x3 up = downProjector();
    up.at = {0, 1, 0};
    up.up = {0, 0, -1};
    up.pos = {0, -2, 0};
    gathered below;
    EXPECT_EQ(below.run(&small.env, up), 0);
}

TEST_F(xDecalEnvClipTest, ALevelTriangleWithCornersPastTheTreesCornersIsDropped) {
    level->add(floorGrid(2, 3.0f)); // eight triangles
    xClumpCollBSPTree* tree = level->env.ienv.jsp_list[0]->colltree;
    ASSERT_NE(tree, nullptr);
    ASSERT_EQ(tree->numTriangles, 8u);
    // The file's corner array ends early: the triangles whose corners lie past it go.
    const uint32_t cut = tree->numVertices / 2;
    int kept = 0;
    for (uint32_t i = 0; i < tree->numTriangles; i++)
        kept += tree->triangles[i].vertexRef + 3 <= cut;
    ASSERT_GT(kept, 0);
    ASSERT_LT(kept, 8);
    tree->numVertices = cut;
    gathered g;
    EXPECT_EQ(g.run(&level->env, downProjector()), kept);
}

TEST_F(xDecalEnvClipTest, TheUnindexedClipCutsEachTriangleIntoAFan) {
    // One large floor triangle under the projector, cut into the box's 4 x 4 square.
    level->add({treeTri({-20, 0, -20}, {-20, 0, 40}, {40, 0, -20}, 0, 0x0C)});
    gathered g;
    ASSERT_EQ(g.run(&level->env, downProjector()), 1);
    std::vector<xVec3> out(3 * 9);
    std::vector<decal_uv> uvs(out.size());
    xVec3 buf[2][MAX_CLIPPED_VERTS];
    clip_decal_params p{};
    p.triangles = g.verts.data();
    p.triangle_count = 1;
    p.outcodes = g.codes.data();
    p.box = g.p.box;
    p.width = p.height = 4.0f;
    p.uv_rect[2] = p.uv_rect[3] = 1.0f;
    p.out_verts = out.data();
    p.out_uvs = uvs.data();
    p.out_vert_max = int(out.size());
    p.buffer[0] = buf[0];
    p.buffer[1] = buf[1];
    clip_decal(p);
    ASSERT_EQ(p.out_vert_count, 6); // two triangles of the square
    for (int i = 0; i < 6; i++) {
        EXPECT_NEAR(std::fabs(out[i].x), 2.0f, 1e-4f);
        EXPECT_NEAR(std::fabs(out[i].y), 2.0f, 1e-4f);
        EXPECT_NEAR(out[i].z, 2.0f, 1e-4f); // the floor lies 2 below the projector
        EXPECT_NEAR(uvs[i].u, out[i].x > 0 ? 0.0f : 1.0f, 1e-4f);
    }
    // Too little room for the fan: nothing.
    p.out_vert_max = 8;
    clip_decal(p);
    EXPECT_EQ(p.out_vert_count, 0);
}

// ---- Skin transfer ----

namespace {

struct skinnedSource {
    RpAtomic* atomic = nullptr;
    RpHAnimHierarchy* hierarchy = nullptr;
    skinnedSource() {
        // Vertex 0 wholly bone 0; vertex 1 bones 1-4 (0.4, 0.3, 0.2, 0.1); vertex 2 wholly
        // bone 5.
        RpGeometry* g = RpGeometryCreate(3, 1, rpGEOMETRYPOSITIONS);
        g->morphTarget[0].verts[0] = {0, 0, 0};
        g->morphTarget[0].verts[1] = {4, 0, 0};
        g->morphTarget[0].verts[2] = {0, 8, 0};
        g->triangles[0] = {{0, 1, 2}, 0};
        const RwMatrixWeights w[3] = {{1, 0, 0, 0}, {0.4f, 0.3f, 0.2f, 0.1f}, {1, 0, 0, 0}};
        const RwUInt32 idx[3] = {0x00000000u, 0x04030201u, 0x00000005u};
        std::vector<RwMatrix> s2b(6);
        for (RwMatrix& m : s2b)
            RwMatrixSetIdentity(&m);
        RpSkinGeometrySetSkin(g, RpSkinCreate(3, 6, w, idx, s2b.data()));
        atomic = RpAtomicCreate();
        RpAtomicSetGeometry(atomic, g, 0);
        RpGeometryDestroy(g);
        hierarchy = RpHAnimHierarchyCreate(6, nullptr, nullptr, 0, 36);
        RpSkinAtomicSetHAnimHierarchy(atomic, hierarchy);
        RpSkinAtomicSetType(atomic, rpSKINTYPEGENERIC);
    }
    ~skinnedSource() {
        RpAtomicDestroy(atomic);
        RpHAnimHierarchyDestroy(hierarchy);
    }
};

} // namespace

TEST(xDecalSkinTest, DecalVerticesTakeTheHeaviestBonesOfWhatTheyCombine) {
    skinnedSource src;
    ASSERT_NE(RpSkinGeometryGetSkin(src.atomic->geometry), nullptr);
    const combo_vertex combos[4] = {
        {0, 0, 0, 1, 0.0f, 0.0f},   // vertex 0 itself
        {0, 2, 0, 2, 0.5f, 0.0f},   // halfway from vertex 0 to vertex 2
        {0, 1, 0, 2, 0.5f, 0.0f},   // halfway from vertex 0 to vertex 1: five bones
        {0, 1, 2, 3, 0.25f, 0.25f}, // inside: six bones
    };
    RpGeometry* dg = RpGeometryCreate(4, 1, rpGEOMETRYPOSITIONS);
    RpAtomic* decal = RpAtomicCreate();
    RpAtomicSetGeometry(decal, dg, 0);
    RpGeometryDestroy(dg);
    float acc[rpSKINMAXBONES];
    for (float& a : acc)
        a = 123.0f; // whatever the caller's scratch held
    ASSERT_TRUE(transform_decal_atomic_skinned(decal, combos, src.atomic, acc));

    const RpSkin* skin = RpSkinGeometryGetSkin(decal->geometry);
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(RpSkinGetNumBones(skin), 6u);
    EXPECT_EQ(RpSkinAtomicGetHAnimHierarchy(decal), src.hierarchy);
    EXPECT_EQ(RpSkinAtomicGetType(decal), rpSKINTYPEGENERIC);
    const RwMatrixWeights* w = RpSkinGetVertexBoneWeights(skin);
    const RwUInt32* idx = RpSkinGetVertexBoneIndices(skin);
    struct {
        RwUInt32 bones;
        float w[4];
    } expect[4] = {
        {0x00000000u, {1.0f, 0, 0, 0}},
        // Bone 0 keeps its full share beside bone 5; equal weights: the first met wins.
        {0x00000500u, {0.5f, 0.5f, 0, 0}},
        // Bones 0 (0.5), 1 (0.2), 2 (0.15), 3 (0.1); bone 4 (0.05) dropped, sum 0.95.
        {0x03020100u, {0.5f, 0.2f, 0.15f, 0.1f}},
        // Bones 0 (0.5), 5 (0.25), 1 (0.1), 2 (0.075); 3 and 4 dropped.
        {0x02010500u, {0.5f, 0.25f, 0.1f, 0.075f}},
    };
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(idx[i], expect[i].bones) << i;
        EXPECT_NEAR(w[i].w0, expect[i].w[0], 1e-6f) << i;
        EXPECT_NEAR(w[i].w1, expect[i].w[1], 1e-6f) << i;
        EXPECT_NEAR(w[i].w2, expect[i].w[2], 1e-6f) << i;
        EXPECT_NEAR(w[i].w3, expect[i].w[3], 1e-6f) << i;
    }
    // Positions from the bind pose.
    const RwV3d* p = decal->geometry->morphTarget[0].verts;
    EXPECT_FLOAT_EQ(p[1].y, 4.0f);
    EXPECT_FLOAT_EQ(p[2].x, 2.0f);
    EXPECT_FLOAT_EQ(p[3].x, 1.0f);
    EXPECT_FLOAT_EQ(p[3].y, 2.0f);
    RpAtomicDestroy(decal);
}

TEST(xDecalSkinTest, SkinsAreMadeOnlyFromBonesTheyHave) {
    const RwMatrixWeights w[2] = {{1, 0, 0, 0}, {0.5f, 0.5f, 0, 0}};
    const RwUInt32 good[2] = {0x0u, 0x0201u};
    const RwUInt32 bad[2] = {0x0u, 0x0301u}; // bone 3 of a three-bone skin
    RwMatrix s2b[3];
    for (RwMatrix& m : s2b)
        RwMatrixSetIdentity(&m);
    RpSkin* skin = RpSkinCreate(2, 3, w, good, s2b);
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(skin->numUsedBones, 3u);
    EXPECT_EQ(skin->maxWeightsPerVertex, 2u);
    EXPECT_EQ(skin->vertexBoneIndices[1], 0x0201u);
    hostRpSkinDestroy(skin);
    EXPECT_EQ(RpSkinCreate(2, 3, w, bad, s2b), nullptr);
    EXPECT_EQ(RpSkinCreate(2, 0, w, good, s2b), nullptr);
    EXPECT_EQ(RpSkinCreate(2, rpSKINMAXBONES + 1, w, good, s2b), nullptr);
}

TEST(xDecalClipTest, RandomTrianglesNeverWritePastTheOutputRoom) {
    // Triangles anywhere round the box, some naming vertices that are not there, into the
    // least room a caller gives (20 vertices, 20 triangles) and a roomier one.
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    auto coord = [&next](float span) { return (float(next() % 10000) / 10000.0f - 0.5f) * span; };
    for (int round = 0; round < 40; round++) {
        clipRun r;
        const int nv = 60;
        for (int i = 0; i < nv; i++)
            r.verts.push_back({coord(12.0f), coord(12.0f), 5.0f + coord(16.0f)});
        for (int t = 0; t < 80; t++)
            r.tri(uint16_t(next() % (nv + 4)), uint16_t(next() % (nv + 4)), uint16_t(next() % nv));
        const int room = round % 2 == 0 ? 20 : 110;
        r.run(room, room);
        EXPECT_LE(r.p.out_triangle_count, room);
        EXPECT_LE(r.p.out_vert_count, room);
        for (int i = 0; i < r.p.out_triangle_count; i++)
            for (uint16_t v : r.outTris[i].vertIndex)
                EXPECT_LT(v, r.p.out_vert_count);
        for (int i = 0; i < r.p.out_vert_count; i++) {
            const combo_vertex& v = r.outVerts[i];
            EXPECT_LT(v.a, nv);
            if (v.count >= 2) {
                EXPECT_LT(v.b, nv);
            }
            if (v.count == 3) {
                EXPECT_LT(v.c, nv);
            }
        }
        // Large random triangles: the weights' rounding reaches a few hundred-thousandths.
        expectCombinationsMatchTheirCoordinates(r, 1e-3f);
    }
}
