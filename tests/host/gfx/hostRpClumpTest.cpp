/*
 * Tests that write models with the tool library's writer and read them back through the host
 * stream reader. The models are a box, a box with extra frames, and a skinned figure. They check
 * what the reader keeps: geometry, material, user data, atomic order, skin, hierarchy and split
 * meshes. They also check what it refuses: out-of-range version stamps, damaged data and cut
 * streams. readClump and destroy wrap every clump read and free, so each test pairs them. The last
 * tests cover a texture destroyed under a material and reading texture dictionaries.
 */
#include "host/gfx/hostRpClump.h"
#include "host/gfx/hostRpSkin.h"
#include "host/gfx/hostRwStream.h"
#include "host/gfx/hostRwTexDict.h"
#include "tools/lib/mdlWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Reads the clump of a written stream, as a model reader does; the error state is left
// in `error`.
struct readResult {
    // Null when no clump chunk is found or the read fails; otherwise the caller owns it and frees
    // it with destroy.
    RpClump* clump = nullptr;
    RwError error = {0, E_RW_NOERROR};
};

// Taking the bytes by value gives the memory stream a buffer of its own, which lives until after
// the stream is closed.
readResult readClump(std::vector<uint8_t> bytes) {
    RwError clear;
    // This first fetch is thrown away so that an error left by earlier calls is not reported as
    // this read's error.
    RwErrorGet(&clear);
    readResult r;
    RwMemory mem = {bytes.data(), static_cast<RwUInt32>(bytes.size())};
    RwStream* s = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &mem);
    // Without a clump chunk, clump stays null and only the search's error is returned.
    if (RwStreamFindChunk(s, rwID_CLUMP, nullptr, nullptr))
        r.clump = RpClumpStreamRead(s);
    RwStreamClose(s, nullptr);
    // The error is fetched after the close, so a failure in either the read or the close shows up.
    RwErrorGet(&r.error);
    return r;
}

// Accepts null so that failed reads can be passed in unconditionally; the frame tree is destroyed
// on its own before the clump.
void destroy(RpClump* clump) {
    if (!clump)
        return;
    RwFrameDestroyHierarchy(RpClumpGetFrame(clump));
    RpClumpDestroy(clump);
}

// A box with a tag array: what the kit reads of it.
TEST(hostRpClump, ABoxKeepsItsVerticesTrianglesMaterialAndUserData) {
    // Corners (-1, 0, -2) and (1, 3, 2), colour RGBA 10, 20, 30, 128, checked on the material
    // below.
    mdlClump box = mdlBox({-1, 0, -2}, {1, 3, 2}, {10, 20, 30, 128});
    mdlUserData tags;
    tags.name = "VJ_Tags";
    // The second word holds the bit pattern of 1.0f, read back as a float at the end.
    tags.words = {1, 0x3F800000};
    box.geometries[0].userData.push_back(tags);
    readResult r = readClump(mdlWriteClump(box));
    ASSERT_NE(r.clump, nullptr);
    EXPECT_EQ(r.error.errorCode, E_RW_NOERROR);
    ASSERT_EQ(RpClumpGetNumAtomics(r.clump), 1);
    RpAtomic* a = r.clump->atomics;
    EXPECT_EQ(RpAtomicGetClump(a), r.clump);
    EXPECT_EQ(RpAtomicGetFrame(a), RpClumpGetFrame(r.clump));
    RpGeometry* g = RpAtomicGetGeometry(a);
    ASSERT_NE(g, nullptr);
    // Six faces of four corners each give 24 vertices; two triangles per face give 12.
    EXPECT_EQ(g->numVertices, 24);
    EXPECT_EQ(g->numTriangles, 12);
    ASSERT_NE(g->morphTarget[0].verts, nullptr);
    ASSERT_NE(g->morphTarget[0].normals, nullptr);
    ASSERT_NE(g->texCoords, nullptr);
    ASSERT_NE(g->preLitLum, nullptr);
    // Every corner lies on the box and every triangle names material 0.
    for (int i = 0; i < g->numVertices; i++) {
        const RwV3d& v = g->morphTarget[0].verts[i];
        EXPECT_TRUE(v.x == -1 || v.x == 1) << i;
        EXPECT_TRUE(v.y == 0 || v.y == 3) << i;
        EXPECT_TRUE(v.z == -2 || v.z == 2) << i;
    }
    for (int t = 0; t < g->numTriangles; t++)
        EXPECT_EQ(g->triangles[t].matIndex, 0);
    ASSERT_EQ(g->matList.numMaterials, 1);
    const RwRGBA c = RpGeometryGetMaterial(g, 0)->color;
    EXPECT_EQ(c.red, 10);
    EXPECT_EQ(c.green, 20);
    EXPECT_EQ(c.blue, 30);
    EXPECT_EQ(c.alpha, 128);
    // The sphere around the box: centre (0, 1.5, 0), half the diagonal sqrt(4 + 9 + 16).
    const RwSphere* s = RpAtomicGetBoundingSphere(a);
    EXPECT_FLOAT_EQ(s->center.y, 1.5f);
    // With extents 2, 3 and 4, the radius is sqrt(29) / 2, about 2.69.
    EXPECT_FLOAT_EQ(s->radius, std::sqrt(29.0f) / 2);
    ASSERT_EQ(RpGeometryGetUserDataArrayCount(g), 1);
    RpUserDataArray* u = RpGeometryGetUserDataArray(g, 0);
    EXPECT_STREQ(u->name, "VJ_Tags");
    EXPECT_EQ(u->numElements, 2);
    EXPECT_EQ(static_cast<uint32_t*>(u->data)[0], 1u);
    float f;
    // Copying the bits instead of casting the pointer reads the word as a float without breaking
    // strict aliasing.
    std::memcpy(&f, static_cast<uint32_t*>(u->data) + 1, 4);
    EXPECT_EQ(f, 1.0f);
    destroy(r.clump);
}

TEST(hostRpClump, AtomicsAreVisitedInReverseStreamOrder) {
    mdlClump c = mdlBox({0, 0, 0}, {1, 1, 1}, {255, 255, 255, 255});
    for (int i = 1; i < 3; i++) {
        c.frames.push_back(mdlFrame{});
        c.frames.back().parent = 0;
        // Atomics 1 and 2 go on the new frames 1 and 2, and all three atomics share the box's one
        // geometry.
        c.atomics.push_back({static_cast<uint32_t>(i), 0});
    }
    readResult r = readClump(mdlWriteClump(c));
    ASSERT_NE(r.clump, nullptr);
    std::vector<RwFrame*> frames;
    RpClumpForAllAtomics(
        r.clump,
        [](RpAtomic* a, void* d) {
            static_cast<std::vector<RwFrame*>*>(d)->push_back(RpAtomicGetFrame(a));
            // Returning the atomic rather than null lets the walk go on to the next atomic.
            return a;
        },
        &frames);
    ASSERT_EQ(frames.size(), 3u);
    // Stream atomics 0, 1, 2 hang on frames 0 (the root), 1 and 2: the walk meets 2, 1, 0.
    EXPECT_EQ(frames[2], RpClumpGetFrame(r.clump));
    EXPECT_EQ(frames[0]->parent, RpClumpGetFrame(r.clump));
    EXPECT_EQ(frames[1]->parent, RpClumpGetFrame(r.clump));
    EXPECT_NE(frames[0], frames[1]);
    // Frame 1 was added to the root before frame 2, so the root's newest child is frame 2.
    EXPECT_EQ(RpClumpGetFrame(r.clump)->child, frames[0]);
    destroy(r.clump);
}

TEST(hostRpClump, StampsDecodeToVersionsAndOnlyTheReadRangeIsAccepted) {
    struct stampCase {
        uint32_t stamp;
        uint32_t version;
        bool read;
    };
    // Each edge of the accepted range is paired with a version just beyond it that must be
    // refused.
    const stampCase cases[] = {
        {mdlStamp(0x36003), 0x36003, true},
        {mdlStamp(0x35000), 0x35000, true},
        {mdlStamp(0x37002), 0x37002, true},
        {mdlStamp(0x37002) | 0xFFFF, 0x37002, true}, // the build does not count
        {mdlStamp(0x34F3F), 0x34F3F, false},
        {mdlStamp(0x37003), 0x37003, false},
        {mdlStamp(0x37100), 0x37100, false},
        {0x0350, 0x35000, true}, // an old stamp: version << 8
        {0x0310, 0x31000, false},
    };
    for (const stampCase& c : cases) {
        // The decoding is checked on its own, apart from whether the read accepts the stamp.
        EXPECT_EQ(hostRwStampVersion(c.stamp), c.version) << std::hex << c.stamp;
        std::vector<uint8_t> bytes = mdlWriteClump(mdlBox({0, 0, 0}, {1, 1, 1}, {1, 2, 3, 4}));
        // Each case writes a fresh stream, so only this case's stamp is under test.
        mdlForgeStamp(bytes, c.stamp);
        readResult r = readClump(bytes);
        EXPECT_EQ(r.clump != nullptr, c.read) << std::hex << c.stamp;
        // A refused stamp must report a bad version, not just any failure.
        EXPECT_EQ(r.error.errorCode, c.read ? E_RW_NOERROR : E_RW_BADVERSION)
            << std::hex << c.stamp;
        destroy(r.clump);
    }
}

// Damaged files: each gives no clump and an error, and leaves nothing behind (the leak
// checker of the sanitizer build sees to that).
TEST(hostRpClump, DataThatDoesNotFitGivesNoClump) {
    struct damage {
        const char* what;
        void (*apply)(mdlClump&);
        RwInt32 error;
    };
    const damage cases[] = {
        {"a triangle corner past the vertices",
         [](mdlClump& c) {
             // One past the last vertex is the smallest index that must be refused.
             c.geometries[0].triangles[3].v[1] =
                 static_cast<uint16_t>(c.geometries[0].positions.size());
         },
         E_RW_BADDATA},
        {"a material index past the materials",
         [](mdlClump& c) { c.geometries[0].triangles[0].material = 2; }, E_RW_BADDATA},
        {"a skin bone index of 64", [](mdlClump& c) { c.geometries[0].skin.indices[5][2] = 64; },
         E_RW_BADDATA},
        {"a skin bone index past the skin's bones",
         [](mdlClump& c) { c.geometries[0].skin.indices[0][0] = 8; }, E_RW_BADDATA},
        {"an atomic on a frame that does not exist", [](mdlClump& c) { c.atomics[0].frame = 9; },
         E_RW_BADDATA},
        {"an atomic of a geometry that does not exist",
         [](mdlClump& c) { c.atomics[0].geometry = 1; }, E_RW_BADDATA},
        {"a frame whose parent comes after it", [](mdlClump& c) { c.frames[2].parent = 5; },
         E_RW_BADDATA},
    };
    for (const damage& d : cases) {
        // Each damage starts from a fresh figure, so the cases do not build on one another.
        mdlClump c = mdlFigure();
        d.apply(c);
        readResult r = readClump(mdlWriteClump(c));
        EXPECT_EQ(r.clump, nullptr) << d.what;
        EXPECT_EQ(r.error.errorCode, d.error) << d.what;
        destroy(r.clump);
    }
}

TEST(hostRpClump, AStreamCutAnywhereGivesNoClump) {
    const std::vector<uint8_t> whole = mdlWriteClump(mdlFigure());
    // The whole stream must read, so the failures below come from the cuts and not from the
    // figure.
    readResult full = readClump(whole);
    ASSERT_NE(full.clump, nullptr);
    destroy(full.clump);
    // Cuts fall every 7 bytes starting at 0, which reaches into each chunk without a read for
    // every length.
    for (size_t cut = 0; cut < whole.size(); cut += 7) {
        std::vector<uint8_t> bytes = whole;
        mdlForgeCut(bytes, cut);
        readResult r = readClump(bytes);
        EXPECT_EQ(r.clump, nullptr) << cut;
        destroy(r.clump);
    }
}

TEST(hostRpClump, TheFiguresSkinAndHierarchyAreRead) {
    readResult r = readClump(mdlWriteClump(mdlFigure()));
    ASSERT_NE(r.clump, nullptr);
    RpAtomic* a = r.clump->atomics;
    RpSkin* skin = RpSkinGeometryGetSkin(RpAtomicGetGeometry(a));
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(RpSkinGetNumBones(skin), 8u);
    // The head's vertices follow bone 3 alone; its skin-to-bone matrix moves the head's
    // joint (y = 1.5) to the origin.
    const RwMatrix* s2b = RpSkinGetSkinToBoneMatrices(skin);
    EXPECT_FLOAT_EQ(s2b[3].pos.y, -1.5f);
    // The low byte of the packed indices is the vertex's first bone, and w0 of 1 gives that bone
    // the whole weight.
    EXPECT_EQ(RpSkinGetVertexBoneIndices(skin)[48] & 0xFF, 3u);
    EXPECT_EQ(RpSkinGetVertexBoneWeights(skin)[48].w0, 1.0f);
    // The hierarchy hangs on the root bone's frame, a child of the model's root, with its
    // nodes bound to the bone frames.
    RwFrame* rootBone = RpClumpGetFrame(r.clump)->child;
    ASSERT_NE(rootBone, nullptr);
    RpHAnimHierarchy* h = RpHAnimFrameGetHierarchy(rootBone);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->numNodes, 8);
    EXPECT_EQ(h->pNodeInfo[0].pFrame, rootBone);
    for (int i = 0; i < 8; i++) {
        ASSERT_NE(h->pNodeInfo[i].pFrame, nullptr) << i;
        // Each node's frame must carry the same ID as its node, which ties the hierarchy to the
        // frames.
        EXPECT_EQ(RpHAnimFrameGetID(h->pNodeInfo[i].pFrame), h->pNodeInfo[i].nodeID);
    }
    // The head's frame sits 1.5 up in the world.
    EXPECT_FLOAT_EQ(RwFrameGetLTM(h->pNodeInfo[3].pFrame)->pos.y, 1.5f);
    destroy(r.clump);
}

TEST(hostRpClump, SplittingKeepsEveryRunWithinTheBoneLimit) {
    readResult r = readClump(mdlWriteClump(mdlFigure()));
    ASSERT_NE(r.clump, nullptr);
    RpAtomic* a = r.clump->atomics;
    // The split is done in place, so the same atomic comes back on success.
    ASSERT_EQ(RtSkinSplitAtomicSplitGeometry(a, 3), a);
    RpGeometry* g = RpAtomicGetGeometry(a);
    // Seven boxes of one bone each: runs of three bones, three and one.
    ASSERT_EQ(g->numSplitMeshes, 3);
    int triangles = 0;
    // The runs must tile the triangles in order: each starts where the last ended, and together
    // they cover all of them.
    for (int i = 0; i < g->numSplitMeshes; i++) {
        EXPECT_LE(g->splitMeshes[i].numBones, 3);
        EXPECT_EQ(g->splitMeshes[i].firstTriangle, triangles);
        triangles += g->splitMeshes[i].numTriangles;
    }
    EXPECT_EQ(triangles, g->numTriangles);
    destroy(r.clump);
}

TEST(hostRpClump, ATextureDestroyedWhileAMaterialNamesItIsTakenOffTheMaterial) {
    // A 2 x 2 texture raster with 32 bits per pixel, enough to build a texture.
    RwTexture* t = RwTextureCreate(RwRasterCreate(2, 2, 32, rwRASTERTYPETEXTURE));
    RpMaterial* m = RpMaterialCreate();
    RpMaterialSetTexture(m, t);
    // One reference comes from creation and one from the material.
    EXPECT_EQ(t->refCount, 2);
    // Forced out: whatever references exist, it goes now.
    t->refCount = 1;
    RwTextureDestroy(t);
    EXPECT_EQ(m->texture, nullptr);
    // Destroying the material later touches no texture (the sanitizer build would see it).
    RpMaterialDestroy(m);
}

TEST(hostRwTexDict, TexturesAreReadWithTheirPixelsNamesAndFilter) {
    std::vector<mdlTexture> textures = {
        mdlChecker("wood", 4, 2, {200, 120, 40, 255}, {90, 50, 20, 255}),
        mdlChecker("stone", 2, 1, {1, 2, 3, 255}, {4, 5, 6, 128}),
    };
    // An arbitrary value that must come back unchanged on the read texture.
    textures[1].filterAddressing = 0x3302;
    std::vector<uint8_t> bytes = mdlWriteTexDict(textures);
    RwMemory mem = {bytes.data(), static_cast<RwUInt32>(bytes.size())};
    RwStream* s = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &mem);
    ASSERT_TRUE(RwStreamFindChunk(s, rwID_TEXDICTIONARY, nullptr, nullptr));
    RwTexDictionary* d = RwTexDictionaryStreamRead(s);
    RwStreamClose(s, nullptr);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->numTextures, 2);
    RwTexture* wood = RwTexDictionaryFindNamedTexture(d, "wood");
    RwTexture* stone = RwTexDictionaryFindNamedTexture(d, "stone");
    ASSERT_NE(wood, nullptr);
    ASSERT_NE(stone, nullptr);
    // The dictionary keeps the textures in the order they were written.
    EXPECT_EQ(d->textures[0], wood);
    EXPECT_EQ(RwRasterGetWidth(wood->raster), 4);
    // Pixel (2, 0) is in the second cell: the dark colour.
    EXPECT_EQ(wood->raster->pixels[2 * 4 + 0], 90);
    // Both of wood's colours have alpha 255, while stone's second colour has alpha 128, which sets
    // hasAlpha.
    EXPECT_EQ(wood->raster->hasAlpha, 0);
    EXPECT_EQ(stone->raster->hasAlpha, 1);
    EXPECT_EQ(stone->filterAddressing, 0x3302u);
    RwTexDictionaryDestroy(d);
}

TEST(hostRwTexDict, ATextureLargerThanItsDataGivesNoDictionary) {
    mdlTexture t = mdlChecker("big", 4, 1, {0, 0, 0, 255}, {9, 9, 9, 255});
    t.width = 400; // the 4 x 4 pixels cannot fill it: the texture is written without texels
    std::vector<uint8_t> bytes = mdlWriteTexDict({t});
    RwMemory mem = {bytes.data(), static_cast<RwUInt32>(bytes.size())};
    RwStream* s = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &mem);
    ASSERT_TRUE(RwStreamFindChunk(s, rwID_TEXDICTIONARY, nullptr, nullptr));
    // The read is refused, so there is no dictionary to destroy.
    EXPECT_EQ(RwTexDictionaryStreamRead(s), nullptr);
    RwStreamClose(s, nullptr);
    RwError e;
    RwErrorGet(&e);
    // Any error code passes; the test does not pin down which one.
    EXPECT_NE(e.errorCode, E_RW_NOERROR);
}

} // namespace
