// Writes the rendering kit's chunk streams: model files (one clump: frames with their
// skeleton data, geometries with materials, skins and user-data arrays, atomics) and
// texture dictionaries, in the layouts documented in host/gfx/hostRwStream.h.
//
// Descriptions are plain records, so tests can also describe what a damaged file holds (a
// triangle corner past the vertices, a bone index of 64, a stamp of another library
// version) and the writer puts it down as given; mdlForge* cut or break written streams.
// Ready-made descriptions: a box, a textured box, a skinned humanoid figure and a
// checkered texture.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct mdlVec3 {
    float x, y, z;
};

struct mdlTriangle {
    uint16_t v[3];
    uint16_t material;
};

struct mdlMaterial {
    std::array<uint8_t, 4> rgba = {255, 255, 255, 255};
    std::string texture; // empty: untextured
    std::string mask;
};

struct mdlSkin {
    uint8_t numBones = 0;
    std::vector<uint8_t> usedBones;
    uint8_t maxWeights = 4;
    std::vector<std::array<uint8_t, 4>> indices;   // per vertex
    std::vector<std::array<float, 4>> weights;     // per vertex
    std::vector<std::array<float, 12>> skinToBone; // per bone: right, up, at, pos
};

struct mdlUserData {
    std::string name;
    uint32_t format = 1;              // 1 int, 2 real, 3 string
    std::vector<uint32_t> words;      // int and real arrays (reals as their bits)
    std::vector<std::string> strings; // string arrays
};

// A geometry's collision tree (the collision plugin's payload, hostRwStream.h), put down as
// given: slot counts, references and map entries are not checked here.
struct mdlCollRef {
    uint8_t type = 0;     // bits 2-3: the split axis, in the left reference of a branch
    uint8_t count = 0xFF; // 0xFF: a branch; else a leaf of this many slots
    uint16_t index = 0;   // the branch, or the leaf's first slot
};
struct mdlCollBranch {
    mdlCollRef left;
    float leftValue = 0;
    mdlCollRef right;
    float rightValue = 0;
};
struct mdlCollTree {
    mdlVec3 sup = {0, 0, 0}, inf = {0, 0, 0};
    uint32_t slots = 0;
    std::vector<mdlCollBranch> branches;
    bool hasMap = false;
    std::vector<uint16_t> map; // the triangle of each slot
};

struct mdlGeometry {
    std::vector<mdlVec3> positions;
    std::vector<mdlVec3> normals;               // empty: none
    std::vector<std::array<uint8_t, 4>> prelit; // empty: none
    std::vector<std::array<float, 2>> uvs;      // empty: none
    std::vector<mdlTriangle> triangles;
    std::vector<mdlMaterial> materials;
    bool keepPositions = true; // false: a pre-instanced geometry without positions
    bool lit = true;           // with normals: lit by the world's lights
    bool modulate = false;     // the material colours tint the drawing
    bool hasSkin = false;
    mdlSkin skin;
    std::vector<mdlUserData> userData;
    bool hasCollTree = false;
    mdlCollTree collTree;
};

struct mdlHierarchyNode {
    int32_t id;
    uint32_t flags; // 1 pop, 2 push
};

struct mdlFrame {
    std::array<float, 12> matrix = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    int32_t parent = -1;
    bool hasNodeID = false;
    int32_t nodeID = 0;
    std::vector<mdlHierarchyNode> hierarchy; // non-empty: the skeleton heads here
    uint32_t hierarchyFlags = 0;
};

struct mdlAtomic {
    uint32_t frame = 0;
    uint32_t geometry = 0;
};

struct mdlClump {
    std::vector<mdlFrame> frames;
    std::vector<mdlGeometry> geometries;
    std::vector<mdlAtomic> atomics;
};

struct mdlTexture {
    std::string name;
    std::string mask;
    uint32_t filterAddressing = 0x1102; // linear, wrap in u and v
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgba; // width x height x 4, rows top down
    // The console texture format the pixels are written in (host/gfx/hostGxTexture.h),
    // the palette format of the palette formats, and the mip levels.
    uint32_t format = 6; // RGBA8: the pixels as they are
    uint32_t paletteFormat = 1;
    uint32_t mips = 1;
    // Non-empty: written as the palette and texels as given, in place of the encoded pixels.
    std::vector<uint8_t> stored;
};

// The library version written into every chunk stamp.
constexpr uint32_t MDL_VERSION = 0x36003;

std::vector<uint8_t> mdlWriteClump(const mdlClump& clump, uint32_t version = MDL_VERSION);
// A texture whose pixels cannot be encoded as asked (gxTexEncode) is written without texels.
std::vector<uint8_t> mdlWriteTexDict(const std::vector<mdlTexture>& textures,
                                     uint32_t version = MDL_VERSION);
// A world chunk holding only its bounding box, from lo to hi: what a "BSP " asset holds.
std::vector<uint8_t> mdlWriteWorld(mdlVec3 lo, mdlVec3 hi, uint32_t version = MDL_VERSION);

// A ball of radius r around the origin: `rings` bands from pole to pole, each of
// `segments` quads, with outward normals and longitude/latitude texture coordinates; one
// material in colour rgba, textured by `texture` when it is not empty.
mdlClump mdlBall(float r, int rings, int segments, std::array<uint8_t, 4> rgba,
                 const std::string& texture = "");
// A torus round the z axis in the xy plane: its middle circle of radius r, its tube of radius
// `tube`; `segments` quads round the ring, each of `sides` quads round the tube, with
// outward normals; one material in colour rgba, textured by `texture` when it is not empty.
mdlClump mdlTorus(float r, float tube, int segments, int sides, std::array<uint8_t, 4> rgba,
                  const std::string& texture = "");
// A box from lo to hi: 24 vertices with normals, UVs and prelit white, 12 triangles, one
// material of the colour (textured when `texture` is not empty); one frame, one atomic.
mdlClump mdlBox(mdlVec3 lo, mdlVec3 hi, std::array<uint8_t, 4> rgba,
                const std::string& texture = "");
// Adds a box to a geometry as above, its vertices weighted wholly to `bone` when the
// geometry is skinned.
void mdlAddBox(mdlGeometry& g, mdlVec3 lo, mdlVec3 hi, uint16_t material, int bone = -1);

// Adds a record to the geometry's "VJ_Tags" array (made on first use): the point, bound like
// the vertex nearest to it (the lower index on a tie; rigid without a skin). Tags let
// attachment points be found on geometry that keeps no positions.
void mdlAddTag(mdlGeometry& g, mdlVec3 p);

// The standing figure, 1.8 units tall with its feet at y = 0, skinned to eight bones:
// 0 root (on the ground at the model's origin, carrying no vertices), 1 hips, 2 torso,
// 3 head, 4 left thigh, 5 left shin, 6 right thigh, 7 right shin. The animation player
// leaves the root where the model stands and poses the bones below it. Frame 0 is the
// model's root; frames 1..8 are the bones, the root bone carrying the hierarchy unless
// `withHierarchy` is false.
mdlClump mdlFigure(bool withHierarchy = true);
// Model-space position of each of the figure's joints.
mdlVec3 mdlFigureJoint(int bone);
constexpr int MDL_FIGURE_BONES = 8;
constexpr int32_t MDL_FIGURE_PARENT[MDL_FIGURE_BONES] = {-1, 0, 1, 2, 1, 4, 1, 6};

// The drivable car, 3.2 units long along +z with its wheels on y = 0, skinned to 32 bones
// that all hang from the first, the root bone. Counting the model's root matrix as matrix 0
// (bone b is matrix b + 1): 2 the chassis, 3, 5, 7 and 9 the tyres (front left, front right,
// rear left, rear right), 10 the bun on top (the body that leans), 12 the propeller on the
// roof, 14 the condiment nozzle at the back, 26 and 27 the streak anchors, 30 and 31 the
// brake lights at the back; the other bones carry nothing. `damage` 0..3 picks the paint:
// intact, dented, battered and burnt out (the battered and burnt cars lose their propeller).
// mdlCarJoint gives each bone's (not matrix's) rest position.
mdlClump mdlCar(int damage);
constexpr int MDL_CAR_BONES = 32;
mdlVec3 mdlCarJoint(int bone);

// A rig: a skinned model of boxes and balls, each weighing wholly on one bone, described as
// text, one item a line ('#' starts a comment):
//     bone PARENT JX JY JZ            a bone whose joint sits at (JX, JY, JZ) in the model's
//                                     space, below bone PARENT (-1: the root, on the model's
//                                     origin); bones come depth first, a parent before its
//                                     children and a child right after its parent's earlier
//                                     children's own
//     box LX LY LZ HX HY HZ R G B     a box from (LX, LY, LZ) to (HX, HY, HZ) on the last bone
//     ball CX CY CZ RADIUS R G B      a ball around (CX, CY, CZ) on the last bone
// Lit by the world's lights and tinted by each part's colour. Frame 0 is the model's root,
// frame b + 1 bone b; the first bone carries the hierarchy.
struct mdlRigPart {
    bool ball = false;
    mdlVec3 lo = {0, 0, 0}, hi = {0, 0, 0}; // a ball: centre in lo, radius in hi.x
    std::array<uint8_t, 4> rgba = {255, 255, 255, 255};
    int bone = 0;
};
struct mdlRigDesc {
    std::vector<int32_t> parents;
    std::vector<mdlVec3> joints;
    std::vector<mdlRigPart> parts;
};
bool mdlParseRig(const std::string& text, mdlRigDesc* out, std::string* error);
mdlClump mdlRig(const mdlRigDesc& rig);

// A square texture of size x size in two colours, squares of `cell` pixels.
mdlTexture mdlChecker(const std::string& name, uint32_t size, uint32_t cell,
                      std::array<uint8_t, 4> a, std::array<uint8_t, 4> b);

// Gives the geometry a collision tree over its triangles, split as the level's trees are
// (collTreeWriter.h) into leaves of at most `leafSize` triangles (1..254), branches on
// at most 32 levels. With `sortTriangles` the geometry's triangles are put in leaf order and
// slot i is triangle i; otherwise the triangles stay and the tree's map names each slot's
// triangle. A geometry without triangles gets none.
void mdlAttachCollTree(mdlGeometry& g, int leafSize = 4, bool sortTriangles = false);

// Broken streams: the first chunk header's stamp replaced; the stream cut to `size` bytes.
void mdlForgeStamp(std::vector<uint8_t>& stream, uint32_t stamp);
void mdlForgeCut(std::vector<uint8_t>& stream, size_t size);
// The stamp that encodes a version (build 0).
uint32_t mdlStamp(uint32_t version);
