// The geometry of projected decals: triangles of a model or of the level are kept when they
// face the projector and reach into its box, cut to the box, and given texture coordinates
// from where they lie in it. Model triangles come out as combinations of the model's own
// vertices (so the decal can be rebuilt on the unposed model or skinned like it); level
// triangles come out as a plain triangle list. Also the gathering of level triangles near
// a projector and the transfer of skin weights onto a decal cut from a skinned model.
//
// All work is in the projector's frame: x along its right axis, y up, z along at (the
// projection direction). The box spans (-width/2, -height/2, 0) to (width/2, height/2,
// depth).
#pragma once

#include "core/math/xMath3.h"
#include "host/gfx/hostRpClump.h"

#include <cstdint>

struct xClumpCollBSPTree;
struct xClumpCollBSPTriangle;
struct xEnv;

namespace xDecal {

// Outcode bits, one byte a vertex. A point on a plane is inside it.
enum : uint8_t {
    CLIP_XLOWER = 0x01,
    CLIP_XUPPER = 0x02,
    CLIP_YLOWER = 0x04,
    CLIP_YUPPER = 0x08,
    CLIP_ZLOWER = 0x10,
    CLIP_ZUPPER = 0x20,
};
// The most vertices a triangle can have once cut by the six planes.
constexpr int MAX_CLIPPED_VERTS = 9;
// The most level triangles one emission gathers.
constexpr int MAX_ENV_TRIANGLES = 400;

// One output vertex of the indexed clip, as a combination of source vertices:
// count 1: V[a]; count 2: (1 - w1) V[a] + w1 V[b]; count 3: (1 - w1 - w2) V[a] + w1 V[b]
// + w2 V[c].
struct combo_vertex {
    uint16_t a, b, c;
    uint16_t count;
    float w1, w2;
};

// The combination evaluated on one version of the source vertices.
xVec3 combo_eval(const combo_vertex& v, const xVec3* verts);

struct decal_uv {
    float u, v;
};

// Clipping scratch: a position and where it came from. Corners are numbered 0, 1, 2 in the
// source triangle; a vertex on the edge from corner i to corner o has incoming i and
// outgoing o; a corner has the other two corners as incoming and outgoing.
struct clip_vertex {
    xVec3 pos;
    uint8_t incoming;
    uint8_t outgoing;
    uint8_t is_new;   // 0 a corner of the source triangle, 1 made by clipping
    uint8_t interior; // 0 on an edge or a corner, else strictly inside the triangle
};

struct clip_decal_indexed_params {
    // Source triangles (three vertex indices and a material) and positions, the positions
    // already in the projector's frame, and one outcode a position (compute_outcodes).
    const RpTriangle* triangles;
    int triangle_count;
    const xVec3* verts;
    int vert_count;
    const uint8_t* outcodes;
    xBox box;
    float width, height;
    float uv_rect[4]; // u min, v min, u max, v max
    RpTriangle* out_triangles;
    int out_triangle_count, out_triangle_max;
    combo_vertex* out_verts;
    int out_vert_count, out_vert_max;
    decal_uv* out_uvs;      // one a combo vertex
    clip_vertex* buffer[2]; // MAX_CLIPPED_VERTS each
    uint16_t* remap;        // one a source vertex
};

struct clip_decal_params {
    // Level triangles, three corners each, facing-tested; three outcodes a triangle.
    const xVec3* triangles;
    int triangle_count;
    const uint8_t* outcodes;
    xBox box;
    float width, height;
    float uv_rect[4];
    xVec3* out_verts; // three a triangle
    decal_uv* out_uvs;
    int out_vert_count, out_vert_max;
    xVec3* buffer[2]; // MAX_CLIPPED_VERTS each
};

struct intersect_env_params {
    xVec3* out;       // gathered corners, three a triangle
    xVec3* out_end;   // room for MAX_ENV_TRIANGLES triangles
    uint8_t* outcode; // three a gathered triangle
    xBox box;
    xMat4x3 to_projector; // world into the projector's frame
    xMat4x3 projector;
    const xClumpCollBSPTree* tree; // the tree whose leaves the walk reports
};

void compute_outcodes(uint8_t* codes, const xVec3* points, int count, const xBox& box);
// Whether the triangle, corners in the projector frame, faces the projector (seen edge-on
// or from behind it does not).
bool faces_projector(const xVec3& a, const xVec3& b, const xVec3& c);
// Texture coordinates of a point of the projector frame: u min at the box's +x side, v min
// at +y.
decal_uv decal_uv_at(const xVec3& p, float width, float height, const float uv_rect[4]);

// Clips the model triangles into the output arrays and sets their counts. A triangle naming
// a vertex not below the vertex count is dropped. Stops early, keeping what it has, when
// after a triangle that gave output fewer than 7 triangle or 8 vertex slots are free (or the
// next polygon would not fit).
void clip_decal_indexed(clip_decal_indexed_params& p);
// Clips the level triangles into a triangle list (three vertices a triangle) and sets the
// vertex count; stops when the output runs short.
void clip_decal(clip_decal_params& p);

// A capsule around the projector box: the axis from the box's near face centre along the
// projector's at axis to its far face, and the radius that reaches its corners.
void obb_to_capsule(xLine3& axis, float& radius, const xBox& box, const xMat4x3& projector);
// Gathers the level triangles that may meet the box (receivers facing the projector, not
// all beyond one plane) into the params' arrays, up to MAX_ENV_TRIANGLES; returns how many.
int intersect_env(intersect_env_params& p, const xEnv* env);
// One leaf of the gathering: 0 stops the walk (the buffer is full), 1 goes on.
int intersect_env_callback(xClumpCollBSPTriangle* run, void* params);

// Gives the decal atomic positions from the source's bind-pose vertices and a skin of its
// own: each vertex keeps a plain vertex's influences, or the (at most four) heaviest bones of
// the vertices it combines, not renormalised. `bone_accumulators` holds one float a bone of
// the source skin (up to rpSKINMAXBONES). The decal takes the source's hierarchy and skin
// type. False when the skin cannot be made.
bool transform_decal_atomic_skinned(RpAtomic* decal, const combo_vertex* vertices, RpAtomic* source,
                                    float* bone_accumulators);

} // namespace xDecal
