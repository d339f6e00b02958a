// Collision trees: a chunk body and its corner array through the tree's check, then line,
// sphere and box queries and leaf walks over the whole tree. The input is a 16-bit corner
// count (high byte first), that many corners of 12 bytes, then the chunk body.
#include "core/collision/xClumpColl.h"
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
    RwFree(tree);
    return 0;
}
