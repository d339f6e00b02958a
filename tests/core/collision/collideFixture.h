// Level geometry and models for the sphere and ray tests: pieces of level geometry made of
// hand-placed triangles (their collision trees written by the tools' tree writer, each in
// one leaf, so record k is the k-th triangle given), gathered into an environment, and a
// model instance of a few triangles on a frame of its own.
#pragma once

#include "core/collision/xClumpColl.h"
#include "core/env/xEnv.h"
#include "core/env/xJSP.h"
#include "core/math/xMath3.h"
#include "core/model/xModel.h"
#include "core/str/xString.h"
#include "host/gfx/hostRpClump.h"
#include "host/gfx/hostRwEngine.h"
#include "tools/lib/collTreeWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace qv27test {

inline collTreeTriangle treeTri(const xVec3& a, const xVec3& b, const xVec3& c, uint16_t material,
                                uint8_t flags = 0x04) {
    collTreeTriangle t{};
    const xVec3* v[3] = {&a, &b, &c};
    for (int i = 0; i < 3; i++) {
        t.corner[i][0] = v[i]->x;
        t.corner[i][1] = v[i]->y;
        t.corner[i][2] = v[i]->z;
    }
    t.flags = flags;
    t.node = material; // the record's material
    return t;
}

inline xVec3 unitOf(const xVec3& v) {
    const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return {v.x / l, v.y / l, v.z / l};
}
inline xVec3 crossOf(const xVec3& a, const xVec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Corners of a triangle in the plane through p with unit normal n (the tests' and the kit's
// normal (v1 - v0) x (v2 - v0)), reaching `size` around p, p well inside it.
struct corners3 {
    xVec3 v[3];
};
inline corners3 facing(const xVec3& p, const xVec3& n, float size = 3.0f) {
    const xVec3 a = std::fabs(n.y) < 0.9f ? xVec3{0, 1, 0} : xVec3{1, 0, 0};
    const xVec3 u = unitOf(crossOf(a, n));
    const xVec3 w = crossOf(n, u);
    return {
        {p - u * size - w * size, p + u * (2 * size) - w * size, p - u * size + w * (2 * size)}};
}

inline collTreeTriangle planeTri(const xVec3& p, const xVec3& n, uint16_t material,
                                 uint8_t flags = 0x04, float size = 3.0f) {
    const corners3 c = facing(p, n, size);
    return treeTri(c.v[0], c.v[1], c.v[2], material, flags);
}

// An environment of level pieces, made the current one (surface ids are taken from it).
class testLevel {
  public:
    struct piece {
        collTreeOutput out;
        xClumpCollBSPTree* tree = nullptr;
        xJSPHeader jsp{};
        ~piece() { RwFree(tree); }
    };

    ~testLevel() {
        if (gCurXEnv == &env)
            gCurXEnv = nullptr;
    }

    // A piece of these triangles; its box is theirs unless one is given. Returns its slot.
    int add(const std::vector<collTreeTriangle>& tris, const xBox* box = nullptr) {
        auto p = std::make_unique<piece>();
        collTreeOptions options;
        options.leafSize = 64;
        std::string error;
        EXPECT_TRUE(collTreeBuild(tris, options, &p->out, &error)) << error;
        p->tree = xClumpColl_StaticBufferInit(p->out.body.data(), uint32_t(p->out.body.size()));
        EXPECT_NE(p->tree, nullptr);
        if (p->tree != nullptr)
            xClumpColl_SetVertices(
                p->tree, reinterpret_cast<const xClumpCollVertex*>(p->out.vertices.data()),
                uint32_t(p->out.vertices.size() / sizeof(xClumpCollVertex)));
        p->jsp.colltree = p->tree;
        RwBBox b;
        if (box != nullptr) {
            b.sup = {box->upper.x, box->upper.y, box->upper.z};
            b.inf = {box->lower.x, box->lower.y, box->lower.z};
        } else {
            b.sup = {-1e30f, -1e30f, -1e30f};
            b.inf = {1e30f, 1e30f, 1e30f};
            for (const collTreeTriangle& t : tris)
                for (const auto& c : t.corner) {
                    b.sup = {std::fmax(b.sup.x, c[0]), std::fmax(b.sup.y, c[1]),
                             std::fmax(b.sup.z, c[2])};
                    b.inf = {std::fmin(b.inf.x, c[0]), std::fmin(b.inf.y, c[1]),
                             std::fmin(b.inf.z, c[2])};
                }
        }
        pieces.push_back(std::move(p));
        bounds.push_back(b);
        aids.push_back(xStrHash(("TEST PIECE " + std::to_string(aids.size())).c_str()));
        list.clear();
        for (auto& q : pieces)
            list.push_back(&q->jsp);
        env = {};
        env.geom = &env.ienv;
        env.ienv.jsp_count = int32_t(pieces.size());
        env.ienv.jsp_list = list.data();
        env.ienv.jsp_bound = bounds.data();
        env.ienv.jsp_aid = aids.data();
        gCurXEnv = &env;
        return int(pieces.size()) - 1;
    }
    // The surface id of a material of a piece.
    uint32_t surface(int slot, uint32_t material) const {
        return xStrHashCat(aids[slot], std::to_string(material).c_str());
    }

    xEnv env{};

  private:
    std::vector<std::unique_ptr<piece>> pieces;
    std::vector<RwBBox> bounds;
    std::vector<uint32_t> aids;
    std::vector<xJSPHeader*> list;
};

// A model instance of the given triangles, on a frame of its own, placed by `root`.
class testModel {
  public:
    explicit testModel(const std::vector<corners3>& tris) {
        for (size_t i = 0; i < tris.size(); i++) {
            for (const xVec3& v : tris[i].v)
                verts.push_back({v.x, v.y, v.z});
            tris_.push_back({{uint16_t(3 * i), uint16_t(3 * i + 1), uint16_t(3 * i + 2)}, 0});
        }
        morph.verts = verts.data();
        geom.numTriangles = int32_t(tris_.size());
        geom.numVertices = int32_t(verts.size());
        geom.numMorphTargets = 1;
        geom.triangles = tris_.data();
        geom.morphTarget = &morph;
        atomic.object.type = rpATOMIC;
        atomic.geometry = &geom;
        frame = RwFrameCreate();
        hostRwObjectSetFrame(&atomic.object, frame);
        inst.Atomic = &atomic;
        inst.Mat = &root;
    }
    ~testModel() {
        hostRwObjectSetFrame(&atomic.object, nullptr);
        RwFrameDestroy(frame);
    }
    testModel(const testModel&) = delete;
    testModel& operator=(const testModel&) = delete;

    std::vector<RwV3d> verts;
    xMat4x3 root = g_I3;
    xModelInstance inst{};
    RpGeometry geom{};

  private:
    std::vector<RpTriangle> tris_;
    RpMorphTarget morph{};
    RpAtomic atomic{};
    RwFrame* frame = nullptr;
};

} // namespace qv27test
