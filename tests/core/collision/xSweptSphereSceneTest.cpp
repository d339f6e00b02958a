// Swept spheres against the triangles of a model, the level geometry, entities and the
// scene's grids.
#include "core/collision/xSweptSphere.h"

#include "core/collision/xBound.h"
#include "core/collision/xClumpColl.h"
#include "core/collision/xGrid.h"
#include "core/entity/xEnt.h"
#include "core/env/xEnv.h"
#include "core/env/xJSP.h"
#include "core/model/xModel.h"
#include "core/scene/xScene.h"
#include "core/str/xString.h"
#include "host/gfx/hostRpCollision.h"
#include "host/gfx/hostRwEngine.h"
#include "tools/lib/collTreeWriter.h"
#include "tools/lib/mdlWriter.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Zeroes the whole record, padding included, before preparing it. The byte comparisons made
// through bytes() rely on this: without it, uninitialised padding could differ between two copies
// that hold equal fields.
xSweptSphere prepared(const xVec3& start, const xVec3& end, float r) {
    xSweptSphere sws;
    std::memset(&sws, 0, sizeof(sws));
    xSweptSpherePrepare(&sws, &start, &end, r);
    return sws;
}

// Copies the record's raw bytes. Tests compare these copies to check that a call which reports no
// hit left every field exactly as it was.
std::vector<uint8_t> bytes(const xSweptSphere& s) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&s);
    return std::vector<uint8_t>(p, p + sizeof(s));
}

// The tolerance defaults to 1e-5; passing 0 requires an exact match, which is used where a field
// must come back unchanged.
void expectVec(const xVec3& v, float x, float y, float z, float tol = 1e-5f) {
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

// The right, up and at rows may carry a scale. For example, rows of length 2 make the model twice
// its size in the world.
xMat4x3 placement(const xVec3& right, const xVec3& up, const xVec3& at, const xVec3& pos) {
    xMat4x3 m = {};
    m.right = right;
    m.up = up;
    m.at = at;
    m.pos = pos;
    return m;
}

// Reinterprets the storage of an xMat4x3 so it can be passed where the RenderWare matrix type is
// expected.
const RwMatrixTag* rw(const xMat4x3& m) {
    return reinterpret_cast<const RwMatrixTag*>(&m);
}

// ---- Models ----

using tri = std::array<mdlVec3, 3>;

// A clump of one geometry holding the triangles, one material.
mdlClump triangles(const std::vector<tri>& tris) {
    // Each triangle gets three vertices of its own, so none are shared. The base index is narrowed
    // to uint16_t, so past 65535 vertices the index would wrap. The clump has one frame, one
    // material, one geometry and one atomic.
    mdlClump c;
    c.frames.push_back(mdlFrame{});
    mdlGeometry g;
    g.materials.push_back(mdlMaterial{});
    for (const tri& t : tris) {
        const uint16_t base = static_cast<uint16_t>(g.positions.size());
        for (const mdlVec3& p : t)
            g.positions.push_back(p);
        g.triangles.push_back(
            {{base, static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2)}, 0});
    }
    c.geometries.push_back(std::move(g));
    c.atomics.push_back({0, 0});
    return c;
}

// A clump read as the model reader reads it.
struct model {
    RpClump* clump = nullptr;
    RpAtomic* atomic = nullptr;
    RpGeometry* geom = nullptr;

    // Writes the clump to bytes and reads it back through a memory stream. If the clump chunk is
    // missing or the read fails, clump, atomic and geom all stay null, which is why tests assert
    // geom before using it. The first atomic in the clump's list is taken.
    explicit model(const mdlClump& c) {
        std::vector<uint8_t> data = mdlWriteClump(c);
        RwMemory mem = {data.data(), static_cast<RwUInt32>(data.size())};
        RwStream* s = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &mem);
        if (RwStreamFindChunk(s, rwID_CLUMP, nullptr, nullptr))
            clump = RpClumpStreamRead(s);
        RwStreamClose(s, nullptr);
        if (clump != nullptr) {
            atomic = clump->atomics;
            geom = RpAtomicGetGeometry(atomic);
        }
    }
    // Frees only what a successful read produced: the frame hierarchy, then the clump.
    ~model() {
        if (clump != nullptr) {
            RwFrameDestroyHierarchy(RpClumpGetFrame(clump));
            RpClumpDestroy(clump);
        }
    }
    // A copy would destroy the same clump twice.
    model(const model&) = delete;
    model& operator=(const model&) = delete;
};

// The nearest contact over the model's triangles placed in the world by m, each tested in
// world space with the double-sided test.
struct worldResult {
    bool hit = false;
    float dist = 0;
    xVec3 contact = {};
};
// Reference result for xSweptSphereToModel. Each triangle's corners are moved into the world by m
// and tested with the double-sided triangle test. The work is done on a copy, so the caller's
// prepared record is never changed.
worldResult inWorld(const xSweptSphere& prepared, const RpGeometry* g, const xMat4x3& m) {
    xSweptSphere sws = prepared;
    worldResult r;
    for (int t = 0; t < g->numTriangles; t++) {
        xVec3 c[3];
        for (int k = 0; k < 3; k++) {
            const RwV3d& v = g->morphTarget[0].verts[g->triangles[t].vertIndex[k]];
            const xVec3 local = {v.x, v.y, v.z};
            xMat4x3Toworld(&c[k], &m, &local);
        }
        xCollideSphereToPolygonResults res;
        xPlane plane;
        // Only a strictly nearer contact replaces the best one, so of two contacts at the same
        // distance the earlier triangle wins.
        if (xSweptSphereToTriangleDoubleSidedUnprocessed(sws, c[0], c[1], c[2], res, plane) &&
            res.dist < sws.best_dist) {
            sws.best_dist = res.dist;
            r = {true, res.dist, res.point};
        }
    }
    return r;
}

} // namespace

// Random sweeps through a rotated, unit-scale box must give the same answer as the world-space
// reference, both with the collision tree and without it. The seed is fixed so every run checks
// the same 300 sweeps.
TEST(xSweptSphereToModel, AUnitScaleMatrixMeetsWhatTheWorldSpaceTestMeets) {
    mdlClump c = mdlBox({-1, -0.5f, -0.7f}, {0.8f, 1, 0.6f}, {255, 255, 255, 255});
    mdlAttachCollTree(c.geometries[0], 2);
    model withTree(c);
    ASSERT_NE(withTree.geom, nullptr);
    ASSERT_NE(withTree.geom->collTree, nullptr);
    c.geometries[0].hasCollTree = false;
    model without(c);
    ASSERT_EQ(without.geom->collTree, nullptr);

    // The axis (0.48, 0.6, 0.64) is already unit length: 0.2304 + 0.36 + 0.4096 = 1.
    xMat4x3 m = {};
    const xVec3 axis = {0.48f, 0.6f, 0.64f};
    xMat3x3Rot(&m, &axis, 0.9f);
    m.pos = {3, 1, -2};
    std::mt19937 rng(4401);
    std::uniform_real_distribution<float> u(-1, 1);
    int hits = 0;
    for (int n = 0; n < 300; n++) {
        // From 3 away, clear of the box, so that no sweep starts touching it (contacts at 0
        // would be as many as the triangles touched, and the first found would stay).
        xVec3 from = {u(rng), u(rng), u(rng)};
        // Rescales the offset to length 3, so each start sits 3 from the box centre.
        from *= 3.0f / std::sqrt(xVec3Dot(&from, &from));
        const xVec3 start = m.pos + from;
        // The aim lies within 0.8 of the centre on each axis. The sweep is then stretched to
        // length 4, and its radius falls between 0.1 and 0.5.
        const xVec3 aim = m.pos + xVec3{u(rng), u(rng), u(rng)} * 0.8f;
        xVec3 d = aim - start;
        d *= 4.0f / std::sqrt(xVec3Dot(&d, &d));
        const xSweptSphere before = prepared(start, start + d, 0.3f + 0.2f * u(rng));
        const worldResult expected = inWorld(before, withTree.geom, m);
        for (const model* path : {&withTree, &without}) {
            SCOPED_TRACE(testing::Message() << "sweep " << n << (path == &without ? " all" : ""));
            xSweptSphere sws = before;
            const int hit = xSweptSphereToModel(&sws, path->atomic, rw(m));
            // On a miss, the record must come back unchanged, byte for byte.
            ASSERT_EQ(hit != 0, expected.hit);
            if (!expected.hit) {
                EXPECT_EQ(bytes(sws), bytes(before));
                continue;
            }
            EXPECT_NEAR(sws.best_dist, expected.dist, 1e-4f);
            expectVec(sws.contact, expected.contact.x, expected.contact.y, expected.contact.z,
                      1e-4f);
            // Only the contact's fields change.
            xSweptSphere rest = sws;
            rest.best_dist = before.best_dist;
            rest.contact = before.contact;
            rest.hit_feature = before.hit_feature;
            EXPECT_EQ(bytes(rest), bytes(before));
        }
        hits += expected.hit;
    }
    // Ensures enough of the sweeps hit that the comparison is not vacuous.
    EXPECT_GT(hits, 100);
}

// With scale 2 and position (1, 2, 3), the model plane z = 0 lies at world z = 3. A world sphere
// of radius 1 falling from z = 7 touches it with its centre at z = 4, after 3 in world units. That
// is 1.5 in model units times 2.
TEST(xSweptSphereToModel, AScaledModelReportsWorldDistances) {
    // Model space: the plane z = 0 under a sphere of 0.5 falling from z = 2, met at 1.5.
    model m(triangles({{{{-5, -5, 0}, {5, -5, 0}, {0, 5, 0}}}}));
    const xMat4x3 mat = placement({2, 0, 0}, {0, 2, 0}, {0, 0, 2}, {1, 2, 3});
    xSweptSphere sws = prepared({1, 2, 7}, {1, 2, -1}, 1.0f);
    const xSweptSphere before = sws;
    // After the hit, the start, radius, length and box must all read in world units again.
    ASSERT_EQ(xSweptSphereToModel(&sws, m.atomic, rw(mat)), 1);
    EXPECT_FLOAT_EQ(sws.best_dist, 3.0f);
    expectVec(sws.contact, 1, 2, 3);
    EXPECT_EQ(sws.hit_feature, XSWEPT_FACE);
    EXPECT_FLOAT_EQ(sws.radius, before.radius);
    EXPECT_FLOAT_EQ(sws.length, before.length);
    expectVec(sws.start, 1, 2, 7, 0);
    expectVec(sws.box.upper, before.box.upper.x, before.box.upper.y, before.box.upper.z, 0);
}

// At scale 2, the world sweep at y = 0.8 with radius 1 becomes y = 0.4 with radius 0.5 in the
// model. The edge along x = 3, y = 0 is reached when the horizontal gap is sqrt(0.25 - 0.16) =
// 0.3, which puts the centre at x = 2.7. In world units that is a distance of 5.4 and a contact at
// (6, 0, 0).
TEST(xSweptSphereToModel, AScaledModelsTreeIsWalkedWithTheRadiusInModelUnits) {
    // Model space: a triangle below y = 0 whose top edge runs along z at x = 3, and a far one
    // above y = 0.4, split on y. A sphere of 0.5 (1 in the world, at scale 2) passing along x
    // at y = 0.4 meets the edge at x = 2.7; the low side lies within its radius.
    mdlClump c = triangles(
        {{{{3, 0, -1}, {3, 0, 1}, {3, -1, 0}}}, {{{100, 0.4f, 0}, {101, 0.4f, 0}, {100, 1, 0}}}});
    mdlGeometry& g = c.geometries[0];
    g.hasCollTree = true;
    g.collTree.sup = {101, 1, 1};
    g.collTree.inf = {3, -1, -1};
    g.collTree.slots = 2;
    g.collTree.branches = {{{1 << 2, 1, 0}, 0.0f, {1 << 2, 1, 1}, 0.4f}};
    model tree(c);
    ASSERT_NE(tree.geom->collTree, nullptr);
    g.hasCollTree = false;
    model all(c);
    // The tree-walking path and the path that tests every triangle must agree.
    const xMat4x3 mat = placement({2, 0, 0}, {0, 2, 0}, {0, 0, 2}, g_O3);
    for (const model* path : {&tree, &all}) {
        SCOPED_TRACE(path == &tree ? "tree" : "all");
        xSweptSphere sws = prepared({0, 0.8f, 0}, {12, 0.8f, 0}, 1.0f);
        ASSERT_EQ(xSweptSphereToModel(&sws, path->atomic, rw(mat)), 1);
        EXPECT_NEAR(sws.best_dist, 5.4f, 1e-5f);
        EXPECT_EQ(sws.hit_feature, XSWEPT_EDGE);
        expectVec(sws.contact, 6, 0, 0);
    }
}

// The world move of 0.05 is divided by the row length of 1000, which leaves the model-space sweep
// too short. The call reports 0 and changes no byte.
TEST(xSweptSphereToModel, ASweepTooShortInModelSpaceLeavesTheRecordAlone) {
    model m(triangles({{{{-5, -5, 0}, {5, -5, 0}, {0, 5, 0}}}}));
    // Rows 1000 long: a world move of 0.05 is 0.00005 in model space.
    const xMat4x3 mat = placement({1000, 0, 0}, {0, 1000, 0}, {0, 0, 1000}, {0, 0, 0});
    xSweptSphere sws = prepared({0, 0, 0.05f}, {0, 0, 0}, 0.5f);
    ASSERT_GT(sws.length, 0.0f);
    const std::vector<uint8_t> before = bytes(sws);
    EXPECT_EQ(xSweptSphereToModel(&sws, m.atomic, rw(mat)), 0);
    EXPECT_EQ(bytes(sws), before);
}

// The tree has no branches, so every slot is handed over in a single leaf. The triangle in the way
// sits in the last slot, the 255th. A sphere of radius 0.5 moving along x meets the plane x = 2
// with its centre at 1.5.
TEST(xSweptSphereToModel, ATreeWithoutBranchesHandsOverAllItsSlots) {
    // 254 small triangles far off, then the one in the way in the last slot.
    std::vector<tri> tris;
    for (int i = 0; i < 254; i++) {
        const float x = 100.0f + float(i);
        tris.push_back({{{x, 0, 0}, {x + 0.5f, 0, 0}, {x, 0.5f, 0}}});
    }
    tris.push_back({{{2, -1, -1}, {2, 1, -1}, {2, 0, 1}}});
    mdlClump c = triangles(tris);
    mdlGeometry& g = c.geometries[0];
    g.hasCollTree = true;
    g.collTree.sup = {400, 1, 1};
    g.collTree.inf = {2, -1, -1};
    g.collTree.slots = 255;
    model m(c);
    ASSERT_NE(m.geom->collTree, nullptr);
    ASSERT_EQ(m.geom->collTree->numBranches, 0);
    const xMat4x3 mat = placement(g_X3, g_Y3, g_Z3, g_O3);
    xSweptSphere sws = prepared({0, 0, 0}, {4, 0, 0}, 0.5f);
    ASSERT_EQ(xSweptSphereToModel(&sws, m.atomic, rw(mat)), 1);
    EXPECT_FLOAT_EQ(sws.best_dist, 1.5f);
    expectVec(sws.contact, 2, 0, 0);
}

// The map sends the reached slot to triangle 1, at x = 2. The sweep starts at -3 and stops with
// its centre at 1.5, giving 4.5.
TEST(xSweptSphereToModel, TheTreesMapNamesTheTrianglesOfItsSlots) {
    // Triangle 0 lies far off at x = 50, triangle 1 in the way at x = 2. The slot below the
    // split (reached) maps to triangle 1, the one above (not reached) to triangle 0.
    mdlClump c = triangles(
        {{{{50, -1, -1}, {50, 1, -1}, {50, 0, 1}}}, {{{2, -1, -1}, {2, 1, -1}, {2, 0, 1}}}});
    mdlGeometry& g = c.geometries[0];
    g.hasCollTree = true;
    g.collTree.sup = {50, 1, 1};
    g.collTree.inf = {2, -1, -1};
    g.collTree.slots = 2;
    g.collTree.branches = {{{0, 1, 0}, 2.0f, {0, 1, 1}, 50.0f}};
    g.collTree.hasMap = true;
    g.collTree.map = {1, 0};
    model m(c);
    ASSERT_NE(m.geom->collTree, nullptr);
    const xMat4x3 mat = placement(g_X3, g_Y3, g_Z3, g_O3);
    xSweptSphere sws = prepared({-3, 0, 0}, {3, 0, 0}, 0.5f);
    ASSERT_EQ(xSweptSphereToModel(&sws, m.atomic, rw(mat)), 1);
    EXPECT_FLOAT_EQ(sws.best_dist, 4.5f);
    expectVec(sws.contact, 2, 0, 0);
}

// The radius is the next float above 0.5, so the sphere reaches 1 + r, just past the plane. The
// box sum 1 + r rounds to exactly 1.5, however, so the box only touches the triangle.
TEST(xSweptSphereToModel, ATriangleWhoseBoxOnlyTouchesIsTestedThroughTheTreeAlone) {
    // The plane x = 1.5; a sphere of a hair over 0.5 moving from x = 0 to 1: its box ends at
    // exactly 1.5 (the sum rounds down), yet the sphere reaches a hair past it.
    mdlClump c = triangles({{{{1.5f, -1, -1}, {1.5f, 1, -1}, {1.5f, 0, 1}}}});
    const float r = std::nextafter(0.5f, 1.0f);
    xSweptSphere start = prepared({0, 0, 0}, {1, 0, 0}, r);
    ASSERT_EQ(start.box.upper.x, 1.5f);
    const xMat4x3 mat = placement(g_X3, g_Y3, g_Z3, g_O3);

    model all(c);
    xSweptSphere sws = start;
    // Without a tree, this sweep finds no contact.
    EXPECT_EQ(xSweptSphereToModel(&sws, all.atomic, rw(mat)), 0);

    mdlAttachCollTree(c.geometries[0], 4);
    model tree(c);
    ASSERT_NE(tree.geom->collTree, nullptr);
    sws = start;
    // Through the tree, the plane is met at a distance of 1.5 - r, which is just under 1.
    ASSERT_EQ(xSweptSphereToModel(&sws, tree.atomic, rw(mat)), 1);
    EXPECT_LT(sws.best_dist, 1.0f);
    expectVec(sws.contact, 1.5f, 0, 0);
}

// ---- The level geometry ----

namespace {

// A triangle of the level with its flags and material, corners in the tree's order: the
// front is the side (c1 - c0) x (c2 - c0) points to.
collTreeTriangle levelTri(std::array<xVec3, 3> c, uint8_t flags, uint16_t material) {
    // The material is kept in the triangle's node field and the flags in its flags field.
    collTreeTriangle t{};
    for (int k = 0; k < 3; k++) {
        t.corner[k][0] = c[size_t(k)].x;
        t.corner[k][1] = c[size_t(k)].y;
        t.corner[k][2] = c[size_t(k)].z;
    }
    t.flags = flags;
    t.node = material;
    return t;
}

// The square y = h over x and z in -5..5, facing up.
std::vector<collTreeTriangle> floorAt(float h, uint16_t material,
                                      uint8_t flags = XCLUMPCOLL_TRI_SOLID) {
    // For the first triangle, c1 - c0 = (0, 0, 10) and c2 - c0 = (10, 0, 0). Their cross product
    // is (0, 100, 0), so the front faces +y. The second triangle uses the same winding.
    return {levelTri({xVec3{-5, h, -5}, xVec3{-5, h, 5}, xVec3{5, h, -5}}, flags, material),
            levelTri({xVec3{5, h, -5}, xVec3{-5, h, 5}, xVec3{5, h, 5}}, flags, material)};
}

// One level-geometry piece: its collision tree over the triangles (version 5 corners).
struct piece {
    collTreeOutput out;
    xJSPHeader jsp = {};
    RwBBox box = {};

    // Builds a version-5 collision tree. jsp.colltree is set up over the bytes of out.body, so a
    // piece must stay where it was built; level keeps its pieces in a deque for this reason. The
    // vertex count is the byte size over 12, that is three floats per vertex.
    explicit piece(const std::vector<collTreeTriangle>& tris) {
        collTreeOptions o;
        o.version = 5;
        std::string error;
        EXPECT_TRUE(collTreeBuild(tris, o, &out, &error)) << error;
        jsp.colltree = xClumpColl_StaticBufferInit(out.body.data(), uint32_t(out.body.size()));
        EXPECT_NE(jsp.colltree, nullptr);
        xClumpColl_SetVertices(jsp.colltree,
                               reinterpret_cast<const xClumpCollVertex*>(out.vertices.data()),
                               uint32_t(out.vertices.size() / 12));
        std::memcpy(jsp.tag, "JSP", 4);
        // The bound starts inverted, with sup at -1e30 and inf at +1e30, so the first corner sets
        // both ends.
        box = {{-1e30f, -1e30f, -1e30f}, {1e30f, 1e30f, 1e30f}};
        for (const collTreeTriangle& t : tris)
            for (const auto& c : t.corner) {
                box.sup = {std::fmax(box.sup.x, c[0]), std::fmax(box.sup.y, c[1]),
                           std::fmax(box.sup.z, c[2])};
                box.inf = {std::fmin(box.inf.x, c[0]), std::fmin(box.inf.y, c[1]),
                           std::fmin(box.inf.z, c[2])};
            }
    }
    // Frees the tree set up over the body buffer.
    ~piece() { RwFree(jsp.colltree); }
    piece(const piece&) = delete;
};

// An environment of pieces, in list order, made the current one so surface ids resolve.
struct level {
    // A deque keeps each piece at a fixed address as more are added, so the &p.jsp pointers in
    // list stay valid.
    std::deque<piece> pieces;
    std::vector<xJSPHeader*> list;
    std::vector<RwBBox> boxes;
    std::vector<uint32_t> aids;
    xEnv env = {};

    // The name's hash goes into aids at the same index as its piece.
    void add(const std::vector<collTreeTriangle>& tris, const char* name) {
        pieces.emplace_back(tris);
        aids.push_back(xStrHash(name));
    }
    // Rebuilds the pointer and bound arrays on every call so they match the current pieces. It
    // then makes this environment the global current one, which the level's destructor clears
    // again.
    xEnv* open() {
        list.clear();
        boxes.clear();
        for (piece& p : pieces) {
            list.push_back(&p.jsp);
            boxes.push_back(p.box);
        }
        env.ienv.jsp_count = int32_t(list.size());
        env.ienv.jsp_list = list.data();
        env.ienv.jsp_bound = boxes.data();
        env.ienv.jsp_aid = aids.data();
        env.geom = &env.ienv;
        gCurXEnv = &env;
        return &env;
    }
    ~level() { gCurXEnv = nullptr; }
};

// The surface id is the piece name's hash with the material number's text appended, for example
// "FLOOR" and "7".
uint32_t surfaceId(const char* piece, const char* material) {
    return xStrHashCat(xStrHash(piece), material);
}

} // namespace

// A sphere of radius 0.5 falling from y = 3 rests on the floor at y = 0 with its centre at 0.5,
// after 2.5. hit_ent starts non-null so the test can see the level hit clear it.
TEST(xSweptSphereToEnv, AHitRecordsTheTriangleItsPlaneAndItsSurface) {
    level lv;
    lv.add(floorAt(0, 7), "FLOOR");
    xEnv* env = lv.open();
    xSweptSphere sws = prepared({1, 3, 1}, {1, -3, 1}, 0.5f);
    // Any non-null pointer serves as the marker here.
    sws.hit_ent = reinterpret_cast<xEnt*>(&sws);
    ASSERT_EQ(xSweptSphereToEnv(&sws, env), 1);
    EXPECT_FLOAT_EQ(sws.best_dist, 2.5f);
    expectVec(sws.contact, 1, 0, 1);
    expectVec(sws.hit_plane.norm, 0, 1, 0);
    EXPECT_FLOAT_EQ(sws.hit_plane.dist, 0.0f);
    EXPECT_EQ(sws.hit_feature, XSWEPT_FACE);
    EXPECT_EQ(sws.hit_jsp, &lv.pieces[0].jsp);
    ASSERT_NE(sws.hit_tri, nullptr);
    EXPECT_EQ(sws.hit_tri->material, 7);
    EXPECT_EQ(sws.hit_id, surfaceId("FLOOR", "7"));
    EXPECT_EQ(sws.hit_ent, nullptr);
    EXPECT_EQ(sws.hit_model, nullptr);
    xSweptSphereGetResults(&sws);
    EXPECT_EQ(sws.hit, 1u);
    expectVec(sws.hit_norm, 0, 1, 0);
}

// The first case reaches the floor from its back side. The other two carry only the receiver or
// only the shadow flag.
TEST(xSweptSphereToEnv, BackFacesAndFilteredTrianglesAreNotHit) {
    struct missCase {
        const char* what;
        std::vector<collTreeTriangle> tris;
        xVec3 start, end;
    };
    const missCase cases[] = {
        {"from below", floorAt(0, 1), {1, -3, 1}, {1, 3, 1}},
        {"a receiver only", floorAt(0, 1, XCLUMPCOLL_TRI_RECEIVER), {1, 3, 1}, {1, -3, 1}},
        {"shadow pass only", floorAt(0, 1, XCLUMPCOLL_TRI_SHADOW), {1, 3, 1}, {1, -3, 1}},
    };
    for (const missCase& c : cases) {
        SCOPED_TRACE(c.what);
        level lv;
        lv.add(c.tris, "PIECE");
        xEnv* env = lv.open();
        xSweptSphere sws = prepared(c.start, c.end, 0.5f);
        const std::vector<uint8_t> before = bytes(sws);
        EXPECT_EQ(xSweptSphereToEnv(&sws, env), 0);
        EXPECT_EQ(bytes(sws), before);
    }
}

// When the start equals the end, best_dist is already 0. Even with check_start set, the level is
// left untested and the record unchanged.
TEST(xSweptSphereToEnv, AStoppedSweepIsNotTestedEvenForItsStart) {
    level lv;
    lv.add(floorAt(0, 1), "FLOOR");
    xEnv* env = lv.open();
    xSweptSphere sws = prepared({0, 0.2f, 0}, {0, 0.2f, 0}, 0.5f);
    ASSERT_EQ(sws.best_dist, 0.0f);
    sws.check_start = 1;
    const std::vector<uint8_t> before = bytes(sws);
    EXPECT_EQ(xSweptSphereToEnv(&sws, env), 0);
    EXPECT_EQ(bytes(sws), before);
}

// A centre at y = 0.3 with radius 0.5 overlaps the floor at the start. The call returns 1 and
// fills the start fields, yet the results report no hit.
TEST(xSweptSphereToEnv, AStartInsideTheLevelIsReportedAndGivesNoHit) {
    level lv;
    lv.add(floorAt(0, 4), "FLOOR");
    xEnv* env = lv.open();
    xSweptSphere sws = prepared({1, 0.3f, 1}, {5, 0.3f, 1}, 0.5f);
    sws.check_start = 1;
    ASSERT_EQ(xSweptSphereToEnv(&sws, env), 1);
    EXPECT_EQ(sws.started_inside, 1);
    expectVec(sws.hit_pos, 1, 0.3f, 1);
    expectVec(sws.hit_norm, 0, 1, 0);
    expectVec(sws.contact, 1, 0, 1);
    EXPECT_EQ(sws.hit_id, surfaceId("FLOOR", "4"));
    EXPECT_EQ(sws.hit_ent, nullptr);
    xSweptSphereGetResults(&sws);
    EXPECT_EQ(sws.hit, 0u);

    // Without the check the same sweep runs along the floor and meets nothing.
    sws = prepared({1, 0.3f, 1}, {5, 0.3f, 1}, 0.5f);
    EXPECT_EQ(xSweptSphereToEnv(&sws, env), 0);
    EXPECT_EQ(sws.started_inside, 0);
}

// Floors at y = 0 and y = 1. The sphere meets the higher one with its centre at 1.5, after 2.5,
// whichever order the pieces are listed in.
TEST(xSweptSphereToEnv, TheNearestHitNamesItsPieceAndItsSurfaceThere) {
    level lv;
    lv.add(floorAt(0, 3), "LOW PIECE");
    lv.add(floorAt(1, 5), "HIGH PIECE");
    xEnv* env = lv.open();
    xSweptSphere sws = prepared({0, 4, 0}, {0, -2, 0}, 0.5f);
    ASSERT_EQ(xSweptSphereToEnv(&sws, env), 1);
    EXPECT_FLOAT_EQ(sws.best_dist, 2.5f);
    EXPECT_EQ(sws.hit_jsp, &lv.pieces[1].jsp);
    EXPECT_EQ(sws.hit_id, surfaceId("HIGH PIECE", "5"));

    // The nearer piece first in the list: the farther one records nothing and changes
    // nothing.
    level swapped;
    swapped.add(floorAt(1, 5), "HIGH PIECE");
    swapped.add(floorAt(0, 3), "LOW PIECE");
    env = swapped.open();
    sws = prepared({0, 4, 0}, {0, -2, 0}, 0.5f);
    ASSERT_EQ(xSweptSphereToEnv(&sws, env), 1);
    EXPECT_EQ(sws.hit_jsp, &swapped.pieces[0].jsp);
    EXPECT_EQ(sws.hit_id, surfaceId("HIGH PIECE", "5"));
}

// Of the two equal contacts, the first is kept, because a later one at the same distance does not
// replace it.
TEST(xSweptSphereToEnv, OfTwoHitsAtOneDistanceTheFirstTestedStays) {
    // The same triangle twice in one leaf, materials 1 then 2.
    std::vector<collTreeTriangle> tris = {floorAt(0, 1)[0], floorAt(0, 2)[0]};
    level lv;
    lv.add(tris, "TWINS");
    xEnv* env = lv.open();
    xSweptSphere sws = prepared({-2, 3, -2}, {-2, -3, -2}, 0.5f);
    ASSERT_EQ(xSweptSphereToEnv(&sws, env), 1);
    EXPECT_EQ(sws.hit_tri, &lv.pieces[0].jsp.colltree->triangles[0]);
    EXPECT_EQ(sws.hit_id, surfaceId("TWINS", "1"));
}

// ---- Entities and the scene ----

namespace {

// The everything code: until quick culling sorts them, every entity stays a candidate.
const xQCData kAnywhere = {-128, -128, -128, -128, 127, 127, 127, 127};

// A scene of three grids over x and z in -50..50 and an optional level.
class xSweptSphereDriverTest : public ::testing::Test {
  protected:
    // Deques keep their elements at fixed addresses: the grids hold entity pointers, and each
    // instance's Mat points into mats.
    xScene scene = {};
    std::deque<xEnt> ents;
    std::deque<xModelInstance> models;
    std::deque<xMat4x3> mats;
    std::deque<xEntFrame> frames;

    // The three grids cover the same area with 10 by 10, 2 by 2 and 5 by 5 cells.
    void SetUp() override {
        const xBox area = {{50, 10, 50}, {-50, -10, -50}};
        xGridInit(&colls_grid, &area, 10, 10, 1);
        xGridInit(&colls_oso_grid, &area, 2, 2, 2);
        xGridInit(&npcs_grid, &area, 5, 5, 3);
    }
    void TearDown() override {
        xGridKill(&colls_grid);
        xGridKill(&colls_oso_grid);
        xGridKill(&npcs_grid);
    }

    // Empties the grids, then the entities.
    void reset() {
        TearDown();
        ents.clear();
        SetUp();
    }
    // A static entity with a sphere bound, filed in `grid` (none: not filed).
    xEnt& sphereEnt(uint32_t id, xVec3 centre, float r, xGrid* grid = &colls_grid) {
        xEnt& e = ents.emplace_back();
        e.base.id = id;
        e.base.baseFlags = XBASE_IS_ENTITY;
        e.gridBound.data = &e;
        e.gridBound.gx = e.gridBound.gz = -1;
        e.collisionType = XENT_COLLTYPE_STATIC;
        e.collCheckMask = 0x18;
        e.collPenMask = 0x18;
        e.collisionLevel = 4;
        e.bound.type = XBOUND_TYPE_SPHERE;
        e.bound.sph.center = centre;
        e.bound.sph.r = r;
        e.bound.qcd = kAnywhere;
        if (grid != nullptr)
            xGridAdd(grid, &e);
        return e;
    }
    // A model instance of the atomic placed by m.
    xModelInstance& instance(RpAtomic* atomic, const xMat4x3& m) {
        xModelInstance& inst = models.emplace_back();
        inst = {};
        inst.Atomic = atomic;
        inst.Mat = &mats.emplace_back(m);
        return inst;
    }
};

// A ray over the sweep's full length, from its start along its direction.
xRay3 rayOf(const xSweptSphere& sws) {
    xRay3 ray = {};
    ray.origin = sws.start;
    ray.dir = sws.dir;
    ray.min_t = 0.0f;
    ray.max_t = sws.length;
    ray.flags = XRAY3_USE_MIN | XRAY3_USE_MAX;
    return ray;
}

} // namespace

// The entities sit at x = 8 in the main grid, x = 5 in the oversize grid and x = 30 in the NPC
// grid. The scene driver searches all three grids and stops at the nearest, entity 2. The NPC
// driver finds only the NPC, and the static-dynamic driver finds entity 2.
TEST_F(xSweptSphereDriverTest, ADriverFindsTheNearestEntityOverItsGrids) {
    sphereEnt(1, {8, 0, 0}, 1.0f);
    sphereEnt(2, {5, 0, 0.5f}, 1.0f, &colls_oso_grid);
    xEnt& npc = sphereEnt(3, {30, 0, 0}, 1.0f, &npcs_grid);
    npc.collisionType = XENT_COLLTYPE_NPC;
    npc.collCheckMask = 0x10;
    xSweptSphere sws = prepared({0, 0, 0}, {40, 0, 0}, 0.5f);
    ASSERT_EQ(xSweptSphereToScene(&sws, &scene, nullptr, 0x10, 0), 1);
    EXPECT_EQ(sws.hit_id, 2u);
    EXPECT_EQ(sws.hit_ent, &ents[1]);
    xSweptSphereGetResults(&sws);
    EXPECT_EQ(sws.hit, 1u);

    sws = prepared({0, 0, 0}, {40, 0, 0}, 0.5f);
    ASSERT_EQ(xSweptSphereToNPC(&sws, &scene, nullptr, 0x10, 0), 1);
    EXPECT_EQ(sws.hit_ent, &npc);
    sws = prepared({0, 0, 0}, {40, 0, 0}, 0.5f);
    ASSERT_EQ(xSweptSphereToStatDyn(&sws, &scene, nullptr, 0x10, 0), 1);
    EXPECT_EQ(sws.hit_ent, &ents[1]);
}

// Setting end to start leaves dir and length as prepare set them. A sphere of radius 1 at x = 3 is
// met when the centre reaches 1.5.
TEST_F(xSweptSphereDriverTest, ASweepThatDoesNotMoveWalksOnlyWithTheSceneDriver) {
    // A sweep prepared to move 10 along x, then given an end equal to its start: the
    // record still reaches 10 ahead, so whatever walks the grids meets the entity.
    auto still = [] {
        xSweptSphere sws = prepared({0, 0, 0}, {10, 0, 0}, 0.5f);
        sws.end = sws.start;
        return sws;
    };
    struct where {
        const char* what;
        xGrid* grid;
    };
    for (const where& w : {where{"main", &colls_grid}, where{"oversize", &colls_oso_grid},
                           where{"npc", &npcs_grid}}) {
        SCOPED_TRACE(w.what);
        reset();
        sphereEnt(9, {3, 0, 0}, 1.0f, w.grid);
        xSweptSphere sws = still();
        const std::vector<uint8_t> before = bytes(sws);
        // These two drivers report nothing and leave every byte of the record unchanged.
        EXPECT_EQ(xSweptSphereToNPC(&sws, &scene, nullptr, 0x10, 0), 0);
        EXPECT_EQ(xSweptSphereToStatDyn(&sws, &scene, nullptr, 0x10, 0), 0);
        EXPECT_EQ(bytes(sws), before);
        EXPECT_EQ(xSweptSphereToScene(&sws, &scene, nullptr, 0x10, 0), 1);
        EXPECT_EQ(sws.hit_ent, &ents[0]);
        EXPECT_FLOAT_EQ(sws.best_dist, 1.5f);
    }

    // And the level.
    level lv;
    // Here c1 - c0 = (0, 5, 10) and c2 - c0 = (0, 10, 0), whose cross product is (-100, 0, 0). The
    // wall therefore faces -x, toward the sweep, and is met at centre x = 1.5.
    lv.add({levelTri({xVec3{2, -5, -5}, xVec3{2, 0, 5}, xVec3{2, 5, -5}}, XCLUMPCOLL_TRI_SOLID, 6)},
           "WALL");
    scene.env = lv.open();
    reset();
    xSweptSphere sws = still();
    EXPECT_EQ(xSweptSphereToScene(&sws, &scene, nullptr, 0x10, 0), 1);
    EXPECT_FLOAT_EQ(sws.best_dist, 1.5f);
    EXPECT_EQ(sws.hit_id, surfaceId("WALL", "6"));
}

// Each row gives an entity's type and masks, the sweep's collision type and penetration value, and
// whether the entity is also the mover. The expected hit follows from these.
TEST_F(xSweptSphereDriverTest, TheMoverAndEntitiesOutsideTheMasksAreNeverHit) {
    struct maskCase {
        const char* what;
        uint8_t entType, checkMask, penMask;
        uint8_t collType;
        int penby;
        bool isMover;
        bool hit;
    };
    const maskCase cases[] = {
        {"the mover", XENT_COLLTYPE_STATIC, 0x18, 0x18, 0x10, 0, true, false},
        {"an NPC under 0x08", XENT_COLLTYPE_NPC, 0x10, 0x10, 0x08, 0, false, false},
        {"an NPC under 0x10", XENT_COLLTYPE_NPC, 0x10, 0x10, 0x10, 0, false, true},
        {"a player", XENT_COLLTYPE_PLAYER, 0x00, 0x00, 0xFF, 0, false, false},
        {"a trigger, penetration 0", XENT_COLLTYPE_TRIGGER, 0x18, 0x00, 0x10, 0, false, true},
        {"a trigger, penetration 0x10", XENT_COLLTYPE_TRIGGER, 0x18, 0x00, 0x10, 0x10, false,
         false},
        {"a static, penetration 0x10", XENT_COLLTYPE_STATIC, 0x18, 0x18, 0x10, 0x10, false, true},
    };
    for (const maskCase& c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        // NPCs are filed in the NPC grid, every other type in the main grid.
        xEnt& e = sphereEnt(4, {4, 0, 0}, 1.0f,
                            c.entType == XENT_COLLTYPE_NPC ? &npcs_grid : &colls_grid);
        e.collisionType = c.entType;
        e.collCheckMask = c.checkMask;
        e.collPenMask = c.penMask;
        xSweptSphere sws = prepared({0, 0, 0}, {10, 0, 0}, 0.5f);
        const int r =
            xSweptSphereToScene(&sws, &scene, c.isMover ? &e : nullptr, c.collType, c.penby);
        EXPECT_EQ(r, c.hit ? 1 : 0);
        EXPECT_EQ(sws.hit_ent, c.hit ? &e : nullptr);
    }
}

// Each of the twelve fields of frame.transform is nudged by 1e-6 away from the instance matrix.
// The "noticed" table lists the fields whose change makes the non-moving driver skip the entity.
// Nudging up.x, at.x or at.y goes unnoticed.
TEST_F(xSweptSphereDriverTest, TheNonMovingDriverLeavesOutWhatHasMovedAsFarAsItLooks) {
    const std::array<const char*, 12> names = {"right.x", "right.y", "right.z", "up.x",
                                               "up.y",    "up.z",    "at.x",    "at.y",
                                               "at.z",    "pos.x",   "pos.y",   "pos.z"};
    const std::array<bool, 12> noticed = {true,  true,  true, false, true, true,
                                          false, false, true, true,  true, true};
    xEnt& e = sphereEnt(5, {4, 0, 0}, 1.0f);
    xModelInstance& inst = instance(nullptr, placement(g_X3, g_Y3, g_Z3, {4, 0, 0}));
    e.model = &inst;
    xEntFrame& frame = frames.emplace_back();
    frame = {};
    e.frame = &frame;
    // field / 3 picks the row and field % 3 picks the component. For example, 7 gives at.y.
    auto value = [](xMat4x3& m, int field) -> float& {
        xVec3* rows[4] = {&m.right, &m.up, &m.at, &m.pos};
        xVec3& v = *rows[field / 3];
        return field % 3 == 0 ? v.x : field % 3 == 1 ? v.y : v.z;
    };
    for (int f = 0; f < 12; f++) {
        SCOPED_TRACE(names[size_t(f)]);
        frame.transform = inst.Mat[0];
        value(frame.transform, f) += 1e-6f;
        xSweptSphere sws = prepared({0, 0, 0}, {10, 0, 0}, 0.5f);
        EXPECT_EQ(xSweptSphereToNonMoving(&sws, &scene, nullptr, 0x10, 0),
                  noticed[size_t(f)] ? 0 : 1);
        // The scene driver does not look.
        sws = prepared({0, 0, 0}, {10, 0, 0}, 0.5f);
        EXPECT_EQ(xSweptSphereToScene(&sws, &scene, nullptr, 0x10, 0), 1);
    }
    // Animated collision counts as moving, whatever the frame says.
    frame.transform = inst.Mat[0];
    xSweptSphere sws = prepared({0, 0, 0}, {10, 0, 0}, 0.5f);
    EXPECT_EQ(xSweptSphereToNonMoving(&sws, &scene, nullptr, 0x10, 0), 1);
    inst.Flags = XMODEL_ANIMCOLL;
    sws = prepared({0, 0, 0}, {10, 0, 0}, 0.5f);
    EXPECT_EQ(xSweptSphereToNonMoving(&sws, &scene, nullptr, 0x10, 0), 0);
}

// The entity is not filed in any grid and is tested directly. Collision level 5 makes its model's
// triangles count.
TEST_F(xSweptSphereDriverTest, AModelEntityIsTestedOnlyWhenTheSweepReachesItsGrownBound) {
    // The model's face at x = 2 is in the way; the bound sphere lies beyond the sweep's end
    // or within reach of it.
    model m(triangles({{{{2, -1, -1}, {2, 1, -1}, {2, 0, 1}}}}));
    for (const float boundX : {10.0f, 5.0f}) {
        SCOPED_TRACE(boundX);
        xEnt& e = sphereEnt(6, {boundX, 0, 0}, 1.0f, nullptr);
        e.collisionLevel = 5;
        e.model = &instance(m.atomic, placement(g_X3, g_Y3, g_Z3, g_O3));
        xSweptSphere sws = prepared({0, 0, 0}, {4, 0, 0}, 0.5f);
        xRay3 ray = rayOf(sws);
        const int hit = xSweptSphereToEnt(&sws, &e, &ray);
        // 10: |v|^2 - R^2 = 97.75 against m (m + 2R) = 28. 5: 22.75.
        EXPECT_EQ(hit, boundX < 6.0f ? 1 : 0);
        if (hit) {
            EXPECT_FLOAT_EQ(sws.best_dist, 1.5f);
            EXPECT_EQ(sws.hit_ent, &e);
            EXPECT_EQ(sws.hit_model, e.model);
            EXPECT_EQ(sws.hit_id, 6u);
        }
    }
}

// The bound's matrix is the model's own, so the unit box is scaled by 2 along with the model. A
// sphere of radius 0.5 touches the face at x = 8 with its centre at 7.5.
TEST_F(xSweptSphereDriverTest, AScaledOrientedBoundIsReachedInItsOwnUnits) {
    // A model box of half size 1 scaled by 2 around x = 10: its face at x = 8. A sweep of
    // radius 0.5 from the origin to x = 9 meets it after 7.5.
    mdlClump c = mdlBox({-1, -1, -1}, {1, 1, 1}, {255, 255, 255, 255});
    model box(c);
    const xMat4x3 mat = placement({2, 0, 0}, {0, 2, 0}, {0, 0, 2}, {10, 0, 0});
    xEnt& e = sphereEnt(7, {10, 0, 0}, 1.0f, nullptr);
    e.collisionLevel = 5;
    e.model = &instance(box.atomic, mat);
    e.bound.type = XBOUND_TYPE_OBB;
    e.bound.box.box = {{1, 1, 1}, {-1, -1, -1}};
    e.bound.mat = e.model->Mat;
    xSweptSphere sws = prepared({0, 0, 0}, {9, 0, 0}, 0.5f);
    xRay3 ray = rayOf(sws);
    ASSERT_EQ(xSweptSphereToEnt(&sws, &e, &ray), 1);
    EXPECT_FLOAT_EQ(sws.best_dist, 7.5f);
    expectVec(sws.contact, 8, 0, 0);
}

// Both times, the geometry's vertex pointer must match what it was before the call. With the rest
// positions freed, the animated pose gives no hit. With them kept, the animated corners at x = 2
// are met after 1.5.
TEST_F(xSweptSphereDriverTest, APreinstancedAnimatedModelGivesNoHitAndKeepsItsVertices) {
    // Rest corners far off at x = 30; the animated corners in the way at x = 2.
    std::array<xVec3, 3> animated = {xVec3{2, -1, -1}, xVec3{2, 1, -1}, xVec3{2, 0, 1}};
    mdlClump c = triangles({{{{30, -1, -1}, {30, 1, -1}, {30, 0, 1}}}});
    for (const bool keepPositions : {false, true}) {
        SCOPED_TRACE(keepPositions);
        model m(c);
        ASSERT_NE(m.geom, nullptr);
        if (!keepPositions) {
            // Pre-instanced: the positions went to the graphics processor and are gone.
            RwFree(m.geom->morphTarget[0].verts);
            m.geom->morphTarget[0].verts = nullptr;
        }
        RwV3d* const rest = m.geom->morphTarget[0].verts;
        xEnt& e = sphereEnt(8, {2, 0, 0}, 2.0f, nullptr);
        e.collisionLevel = 5;
        xModelInstance& inst = instance(m.atomic, placement(g_X3, g_Y3, g_Z3, g_O3));
        // Both flags are set and the animated corners supplied, so the current pose is used in
        // place of the rest corners at x = 30.
        inst.Flags = XMODEL_ANIMCOLL | XMODEL_ANIMCOLL_FRESH;
        inst.AnimCollVerts = animated.data();
        e.model = &inst;
        xSweptSphere sws = prepared({0, 0, 0}, {4, 0, 0}, 0.5f);
        xRay3 ray = rayOf(sws);
        const int hit = xSweptSphereToEnt(&sws, &e, &ray);
        EXPECT_EQ(m.geom->morphTarget[0].verts, rest);
        if (!keepPositions) {
            EXPECT_EQ(hit, 0);
        } else {
            // The current pose is what collides.
            ASSERT_EQ(hit, 1);
            EXPECT_FLOAT_EQ(sws.best_dist, 1.5f);
        }
    }
}
