// Collision trees: a chunk body and its corner array through the tree's check, then line,
// sphere and box queries and leaf walks over the whole tree, and a decal's gathering and
// clipping of the triangles below a projector. The input is a 16-bit corner
// count (high byte first), that many corners of 12 bytes, then the chunk body.
#include "core/collision/xClumpColl.h"
#include "core/fx/xDecalClip.h"
#include "fuzz/fuzzHost.h"
#include "host/gfx/hostRwEngine.h"

#include <cstring>
#include <vector>

namespace {

RpCollisionTriangle* anyTriangle(RpIntersection*, RpWorldSector*, RpCollisionTriangle* tri, RwReal,
                                 void*) {
    return tri;
}

int anyLeaf(xClumpCollBSPTriangle*, void*) {
    return 1;
}

// A projector 60 above the origin looking down, 100 units wide and deep: its triangles
// gathered and cut as a level decal's are.
void decalGather(xClumpCollBSPTree* tree) {
    static xVec3 gathered[3 * xDecal::MAX_ENV_TRIANGLES];
    static uint8_t codes[3 * xDecal::MAX_ENV_TRIANGLES];
    xDecal::intersect_env_params p{};
    p.out = gathered;
    p.out_end = gathered + 3 * xDecal::MAX_ENV_TRIANGLES;
    p.outcode = codes;
    p.box = {{50, 50, 100}, {-50, -50, 0}};
    p.projector.right = {1, 0, 0};
    p.projector.up = {0, 0, 1};
    p.projector.at = {0, -1, 0};
    p.projector.pos = {0, 60, 0};
    p.to_projector.right = {1, 0, 0};
    p.to_projector.up = {0, 0, -1};
    p.to_projector.at = {0, 1, 0};
    p.to_projector.pos = {0, 0, 60};
    p.tree = tree;
    xLine3 axis;
    float radius = 0.0f;
    xDecal::obb_to_capsule(axis, radius, p.box, p.projector);
    RwLine line{{axis.p1.x, axis.p1.y, axis.p1.z}, {axis.p2.x, axis.p2.y, axis.p2.z}};
    const RwV3d d{line.end.x - line.start.x, line.end.y - line.start.y, line.end.z - line.start.z};
    xClumpCollV3dGradient g;
    xClumpColl_SetGradient(&g, &d);
    xClumpColl_ForAllCapsuleLeafNodeIntersections(tree, &line, radius, &g,
                                                  xDecal::intersect_env_callback, &p);
    const int count = static_cast<int>((p.out - gathered) / 3);
    static xVec3 out[3 * xDecal::MAX_ENV_TRIANGLES * 9 / 8 + 20];
    static xDecal::decal_uv uvs[sizeof out / sizeof out[0]];
    xVec3 buf[2][xDecal::MAX_CLIPPED_VERTS];
    xDecal::clip_decal_params c{};
    c.triangles = gathered;
    c.triangle_count = count;
    c.outcodes = codes;
    c.box = p.box;
    c.width = c.height = 100.0f;
    c.uv_rect[2] = c.uv_rect[3] = 1.0f;
    c.out_verts = out;
    c.out_uvs = uvs;
    c.out_vert_max = count * 9 / 8 + 20;
    c.buffer[0] = buf[0];
    c.buffer[1] = buf[1];
    xDecal::clip_decal(c);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 1 << 20)
        return 0;
    qv27fuzz::powerOnEvery(256);
    size_t corners = (size_t(data[0]) << 8) | data[1];
    if (2 + corners * sizeof(xClumpCollVertex) > size)
        corners = (size - 2) / sizeof(xClumpCollVertex);
    std::vector<xClumpCollVertex> vertices(corners);
    if (corners != 0)
        std::memcpy(vertices.data(), data + 2, corners * sizeof(xClumpCollVertex));
    const size_t bodyAt = 2 + corners * sizeof(xClumpCollVertex);
    std::vector<uint8_t> body(data + bodyAt, data + size);

    xClumpCollBSPTree* tree =
        xClumpColl_StaticBufferInit(body.data(), static_cast<unsigned int>(body.size()));
    if (tree == nullptr)
        return 0;
    xClumpColl_SetVertices(tree, vertices.data(), static_cast<uint32_t>(corners));

    RpIntersection q{};
    q.type = rpINTERSECTLINE;
    q.t.line = {{-1000, -3, -1000}, {1000, 5, 1000}};
    xClumpColl_ForAllIntersections(tree, &q, anyTriangle, nullptr);
    q = {};
    q.type = rpINTERSECTSPHERE;
    q.t.sphere = {{0, 0, 0}, 1000};
    xClumpColl_ForAllIntersections(tree, &q, anyTriangle, nullptr);
    q = {};
    q.type = rpINTERSECTBOX;
    q.t.box = {{1000, 1000, 1000}, {-1000, -1000, -1000}};
    xClumpColl_ForAllIntersections(tree, &q, anyTriangle, nullptr);

    RwLine line{{-1000, 0, 0}, {1000, 1, 0}};
    RwV3d d{2000, 1, 0};
    xClumpCollV3dGradient g;
    xClumpColl_SetGradient(&g, &d);
    xClumpColl_ForAllLineLeafNodeIntersections(tree, &line, &g, anyLeaf, nullptr);
    xClumpColl_ForAllCapsuleLeafNodeIntersections(tree, &line, 50.0f, &g, anyLeaf, nullptr);
    decalGather(tree);
    RwFree(tree);
    return 0;
}
