// The standard drawing of atomics against immediate-mode drawing of the same triangles.
#include "host/gfx/hostRpRender.h"
#include "host/gfx/hostRender.h"
#include "host/gfx/hostRenderTiles.h"
#include "testKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

using namespace qv27test;

namespace {

// kSize is the side of the square picture in pixels. kCells cells along each side of the floor
// need kSide = 7 vertices per side, which gives 49 vertices and 6 * 6 * 2 = 72 triangles.
constexpr int kSize = 64;
constexpr int kCells = 6;
constexpr int kSide = kCells + 1;

// A 4 x 4 texture of four colours.
RwRaster* makeTexture() {
    RwRaster* r = RwRasterCreate(4, 4, 32, rwRASTERTYPETEXTURE | rwRASTERFORMAT8888);
    uint8_t* p = RwRasterLock(r, 0, rwRASTERLOCKWRITE);
    // Each of the 16 texels gets 4 bytes: the first steps with its column and the second with its
    // row, in steps of 80. Texel 6, in column 2 and row 1, gets 160 and 80; the third and fourth
    // bytes are the same for every texel.
    for (int i = 0; i < 16; i++) {
        p[i * 4 + 0] = static_cast<uint8_t>((i % 4) * 80);
        p[i * 4 + 1] = static_cast<uint8_t>((i / 4) * 80);
        p[i * 4 + 2] = 200;
        p[i * 4 + 3] = 255;
    }
    RwRasterUnlock(r);
    return r;
}

// A floor of 6 x 6 cells below the camera, from 2 units behind it to 10 in front and wider
// than the view: its triangles cross the near plane, the sides and the bottom of the view,
// and some lie wholly behind the camera. Corner colours are pure, so that prelit and
// immediate-mode colours are the same numbers.
struct floorMesh {
    // Vertices are stored a row of x at a time, so vertex (x, z) is at index z * kSide + x.
    RwV3d pos[kSide * kSide];
    RwRGBA colour[kSide * kSide];
    RwTexCoords uv[kSide * kSide];
    // There are two triangles per cell, so 72 rows of three indices.
    RwUInt16 tris[kCells * kCells * 2][3];

    floorMesh() {
        for (int z = 0; z < kSide; z++)
            for (int x = 0; x < kSide; x++) {
                const int i = z * kSide + x;
                // x runs from -6 to 6 and z from -2 to 10 in steps of 2, one unit below the
                // origin. Vertex (0, 0) lies at (-6, -1, -2).
                pos[i] = {-6.0f + 2.0f * x, -1.0f, -2.0f + 2.0f * z};
                // Every channel is 0 or 255: red on odd x, green on odd z, and blue unless x + z
                // is a multiple of 3. Vertex (1, 2) gets (255, 0, 0).
                const uint8_t r = (x % 2) ? 255 : 0, g = (z % 2) ? 255 : 0,
                              b = ((x + z) % 3) ? 255 : 0;
                colour[i] = {r, g, b, 255};
                // u reaches 3 and v reaches 4.5, past 1, so most of the floor samples the texture
                // through its addressing mode.
                uv[i] = {0.5f * x, 0.75f * z};
            }
        int t = 0;
        for (int z = 0; z < kCells; z++)
            for (int x = 0; x < kCells; x++) {
                // i is the cell's corner with the lower x and z; right is one step along x and far
                // is one row along z. Cell (0, 0) gives triangles (0, 7, 1) and (1, 7, 8). The
                // largest index is 48, so it fits RwUInt16.
                const auto i = static_cast<RwUInt16>(z * kSide + x);
                const auto right = static_cast<RwUInt16>(i + 1);
                const auto far = static_cast<RwUInt16>(i + kSide);
                tris[t][0] = i;
                tris[t][1] = far;
                tris[t][2] = right;
                t++;
                tris[t][0] = right;
                tris[t][1] = far;
                tris[t][2] = static_cast<RwUInt16>(far + 1);
                t++;
            }
    }
};

// Holds a finished frame: its colour bytes and the raw bytes of its depth raster.
struct picture {
    std::vector<uint8_t> colour;
    std::vector<uint8_t> depth;
};

// Copies width * height * sizeof(float) bytes of the depth raster, so depths are compared byte for
// byte, with no tolerance.
picture take(const testCamera& cam) {
    const RwRaster* z = RwCameraGetZRaster(cam.camera);
    return {cam.picture(),
            std::vector<uint8_t>(z->pixels, z->pixels + static_cast<size_t>(z->width) * z->height *
                                                            sizeof(float))};
}

// The clear colour is the "sky" that later checks use to tell floor pixels from background. Depth
// is cleared too, so each drawing starts from the same buffers.
void clear(const testCamera& cam) {
    RwRGBA c{10, 20, 30, 255};
    RwCameraClear(cam.camera, &c, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
}

} // namespace

TEST(hostRpRender, AModelCrossingTheViewVolumeDrawsAsItsTrianglesDrawnOneByOne) {
    ASSERT_TRUE(startKit(kSize, kSize));
    testCamera cam(kSize, kSize);
    // The camera a little above the origin, looking slightly down.
    RwMatrix pose = {};
    // up and at are unit vectors (0.96² + 0.28² = 1) and at leans down by 0.28, so the camera sits
    // half a unit up and looks down at the floor.
    pose.right = {1.0f, 0.0f, 0.0f};
    pose.up = {0.0f, 0.96f, 0.28f};
    pose.at = {0.0f, -0.28f, 0.96f};
    pose.pos = {0.25f, 0.5f, 0.0f};
    RwFrameTransform(cam.frame, &pose, rwCOMBINEREPLACE);

    RwRaster* raster = makeTexture();
    RwTexture* tex = RwTextureCreate(raster);
    RwTextureSetFilterMode(tex, rwFILTERLINEAR);
    const floorMesh mesh;

    RpGeometry* g =
        RpGeometryCreate(kSide * kSide, kCells * kCells * 2,
                         rpGEOMETRYTEXTURED | rpGEOMETRYPRELIT | rpGEOMETRYMODULATEMATERIALCOLOR);
    ASSERT_NE(g, nullptr);
    // The memcpy sizes come from the mesh arrays, which match the counts the geometry was created
    // with (49 vertices, 72 triangles).
    std::memcpy(g->morphTarget[0].verts, mesh.pos, sizeof(mesh.pos));
    std::memcpy(g->preLitLum, mesh.colour, sizeof(mesh.colour));
    std::memcpy(g->texCoords, mesh.uv, sizeof(mesh.uv));
    for (int t = 0; t < g->numTriangles; t++) {
        for (int k = 0; k < 3; k++)
            g->triangles[t].vertIndex[k] = mesh.tris[t][k];
        // Every triangle uses material 0, the only one added below.
        g->triangles[t].matIndex = 0;
    }
    RpMaterial* mat = RpMaterialCreate();
    RpMaterialSetTexture(mat, tex);
    // The first material added must get index 0. The test then drops its own handle, as it does
    // for the geometry, and leaves the material to the geometry.
    ASSERT_EQ(hostRpGeometryAddMaterial(g, mat), 0);
    RpMaterialDestroy(mat);
    RpAtomic* atomic = RpAtomicCreate();
    RpAtomicSetGeometry(atomic, g, 0);
    RpGeometryDestroy(g); // the atomic holds it

    // The immediate-mode vertices carry the same positions, colours and uv as the atomic's prelit
    // geometry, so both routes get the same numbers.
    RwIm3DVertex v[kSide * kSide];
    for (int i = 0; i < kSide * kSide; i++) {
        RwIm3DVertexSetPos(&v[i], mesh.pos[i].x, mesh.pos[i].y, mesh.pos[i].z);
        RwIm3DVertexSetRGBA(&v[i], mesh.colour[i].red, mesh.colour[i].green, mesh.colour[i].blue,
                            mesh.colour[i].alpha);
        RwIm3DVertexSetU(&v[i], mesh.uv[i].u);
        RwIm3DVertexSetV(&v[i], mesh.uv[i].v);
    }
    const struct {
        RwCameraProjection projection;
        RwV2d window;
    } cases[] = {{rwPERSPECTIVE, {1.0f, 1.0f}}, {rwPARALLEL, {4.0f, 3.0f}}};
    for (const auto& c : cases) {
        RwCameraSetProjection(cam.camera, c.projection);
        RwCameraSetViewWindow(cam.camera, &c.window);

        // The model, drawn whole.
        clear(cam);
        // States are reset before each of the two drawings so that neither inherits the other's
        // states.
        hostRenderResetStates();
        ASSERT_EQ(RwCameraBeginUpdate(cam.camera), cam.camera);
        hostRpAtomicDraw(atomic, nullptr);
        RwCameraEndUpdate(cam.camera);
        const picture model = take(cam);

        // The same triangles one at a time, through immediate mode with the texture's
        // states.
        clear(cam);
        hostRenderResetStates();
        ASSERT_EQ(RwCameraBeginUpdate(cam.camera), cam.camera);
        // Immediate mode has no material, so the raster, filter and addressing the atomic takes
        // from its texture are set here by hand.
        RwRenderStateSet(rwRENDERSTATETEXTURERASTER, raster);
        setState(rwRENDERSTATETEXTUREFILTER, RwTextureGetFilterMode(tex));
        setState(rwRENDERSTATETEXTUREADDRESSU, RwTextureGetAddressingU(tex));
        setState(rwRENDERSTATETEXTUREADDRESSV, RwTextureGetAddressingV(tex));
        // No local matrix is passed, matching the atomic, which has no frame in this test.
        ASSERT_NE(RwIm3DTransform(v, kSide * kSide, nullptr,
                                  rwIM3D_VERTEXXYZ | rwIM3D_VERTEXUV | rwIM3D_VERTEXRGBA),
                  nullptr);
        // The same 72 triangles are drawn in the same order and winding as the geometry's triangle
        // list.
        for (const auto& t : mesh.tris)
            RwIm3DRenderTriangle(t[0], t[1], t[2]);
        RwIm3DEnd();
        RwCameraEndUpdate(cam.camera);
        const picture oneByOne = take(cam);

        EXPECT_EQ(model.colour, oneByOne.colour) << c.projection;
        EXPECT_EQ(model.depth, oneByOne.depth) << c.projection;
        // The floor, cut by the near plane and the sides, covers the lower part of the
        // picture; the sky stays above it.
        const std::array<int, 4> sky = {10, 20, 30, 255};
        int floor = 0;
        for (int y = 0; y < kSize; y++)
            for (int x = 0; x < kSize; x++)
                floor += cam.pixel(x, y) != sky;
        // More than a quarter of the 4096 pixels must be floor. The checks read the picture left
        // by the one-by-one drawing. The top-middle pixel must stay sky, and row 40 of 64 must be
        // floor.
        EXPECT_GT(floor, kSize * kSize / 4) << c.projection;
        EXPECT_EQ(cam.pixel(kSize / 2, 0), sky) << c.projection;
        EXPECT_NE(cam.pixel(kSize / 2, kSize * 5 / 8), sky) << c.projection;
    }

    // States are reset so later tests start from the kit's defaults. Destroying the atomic also
    // lets go of the geometry it holds.
    hostRenderResetStates();
    RpAtomicDestroy(atomic);
    RwTextureDestroy(tex);
}

TEST(hostRpRender, LightsLightAtomicsOrTheWorldAsTheirFlagsSay) {
    ASSERT_TRUE(startKit(kSize, kSize));
    testCamera cam(kSize, kSize);
    // A box 200 units across, centred on the origin.
    const RwBBox box = {{100, 100, 100}, {-100, -100, -100}};
    RpWorld* world = RpWorldCreate(&box);
    RpWorldAddCamera(world, cam.camera);

    // One lit triangle facing the camera, 3 in front of it.
    RpGeometry* g = RpGeometryCreate(3, 1, rpGEOMETRYLIGHT | rpGEOMETRYNORMALS);
    ASSERT_NE(g, nullptr);
    // The triangle lies in the plane z = 3 with its normals pointing back at the camera. The
    // centre pixel falls inside it: at y = 0 its left edge is at x = -1.
    const RwV3d corners[3] = {{-2.0f, -2.0f, 3.0f}, {2.0f, -2.0f, 3.0f}, {0.0f, 2.0f, 3.0f}};
    for (int i = 0; i < 3; i++) {
        g->morphTarget[0].verts[i] = corners[i];
        g->morphTarget[0].normals[i] = {0.0f, 0.0f, -1.0f};
        g->triangles[0].vertIndex[i] = static_cast<RwUInt16>(i);
    }
    RpMaterial* mat = RpMaterialCreate();
    ASSERT_EQ(hostRpGeometryAddMaterial(g, mat), 0);
    RpMaterialDestroy(mat);
    RpAtomic* atomic = RpAtomicCreate();
    RpAtomicSetGeometry(atomic, g, 0);
    RpGeometryDestroy(g);
    // Culling is turned off so the triangle's winding cannot hide it.
    RwRenderStateSet(rwRENDERSTATECULLMODE, rwIntState(rwCULLMODECULLNONE));

    RpLight* ambient = RpLightCreate(rpLIGHTAMBIENT);
    const RwRGBAReal half = {0.5f, 0.5f, 0.5f, 1.0f};
    RpLightSetColor(ambient, &half);
    RpWorldAddLight(world, ambient);
    // A new ambient light lights both atomics and the world until its flags are changed.
    EXPECT_EQ(RpLightGetFlags(ambient), rpLIGHTLIGHTATOMICS | rpLIGHTLIGHTWORLD);

    const RwSurfaceProperties surface = {1.0f, 1.0f, 1.0f};
    // The same triangle as a piece of the level: tied into a sector of the world.
    RpWorldSector sector{};
    // Adding this tie makes the next drawing treat the atomic as a piece of the level in this
    // sector.
    RpTie tie{nullptr, nullptr, &sector};
    const struct {
        RwUInt32 flags;
        int atomicRed; // the triangle's middle
        int pieceRed;  // the same, drawn as a piece of the level
        float worldRed;
    } rows[] = {
        {rpLIGHTLIGHTATOMICS | rpLIGHTLIGHTWORLD, 128, 128, 0.5f},
        {rpLIGHTLIGHTATOMICS, 128, 0, 0.0f},
        {rpLIGHTLIGHTWORLD, 0, 128, 0.5f},
        {0, 0, 0, 0.0f},
    };
    for (const auto& r : rows) {
        RpLightSetFlags(ambient, r.flags);
        // Each flag row is drawn twice, first as a plain atomic and then tied into the sector.
        for (bool piece : {false, true}) {
            if (piece)
                hostRpAtomicAddTie(atomic, &tie);
            RwRGBA black{0, 0, 0, 255};
            RwCameraClear(cam.camera, &black, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
            ASSERT_EQ(RwCameraBeginUpdate(cam.camera), cam.camera);
            hostRpAtomicDraw(atomic, nullptr);
            RwCameraEndUpdate(cam.camera);
            // Ties are cleared after each drawing, so the next plain drawing of the atomic is not
            // a level piece.
            hostRpAtomicClearTies(atomic);
            EXPECT_EQ(cam.pixel(kSize / 2, kSize / 2)[0], piece ? r.pieceRed : r.atomicRed)
                << r.flags << (piece ? " level piece" : " atomic");
        }
        // The world is lit at the triangle's centre with its normal. With the world flag set, red
        // is the ambient light's 0.5; without it, 0.
        const RwRGBAReal lit =
            hostRpWorldLightAt(world, {0.0f, 0.0f, 3.0f}, {0.0f, 0.0f, -1.0f}, surface);
        EXPECT_FLOAT_EQ(lit.red, r.worldRed) << r.flags;
    }

    hostRenderResetStates();
    RpAtomicDestroy(atomic);
    RpLightDestroy(ambient);
    RpWorldDestroy(world);
}

// Drawn by several threads, atomics are placed, lit and clipped on the pool from what they
// were when drawn: a lit, textured floor moved about between its drawings (across the near
// plane and the sides, and out of sight), its second material's colour and the render
// states changed after some of them, and immediate-mode triangles between them, give the
// one thread's picture byte for byte.
TEST(hostRpRender, AtomicsDrawnBySeveralThreadsGiveTheOneThreadPicture) {
    // A larger picture than kSize, giving the threads more pixels to split.
    constexpr int W = 160, H = 120;
    ASSERT_TRUE(startKit(W, H));
    testCamera cam(W, H);
    const RwBBox box = {{100, 100, 100}, {-100, -100, -100}};
    RpWorld* world = RpWorldCreate(&box);
    RpWorldAddCamera(world, cam.camera);
    RwMatrix pose = {};
    pose.right = {1.0f, 0.0f, 0.0f};
    pose.up = {0.0f, 0.96f, 0.28f};
    pose.at = {0.0f, -0.28f, 0.96f};
    pose.pos = {0.25f, 0.5f, 0.0f};
    RwFrameTransform(cam.frame, &pose, rwCOMBINEREPLACE);

    RpLight* ambient = RpLightCreate(rpLIGHTAMBIENT);
    const RwRGBAReal dim = {0.2f, 0.2f, 0.3f, 1.0f};
    RpLightSetColor(ambient, &dim);
    RpWorldAddLight(world, ambient);
    // A warm point light with radius 8, placed by the lamp frame at (1, 1, 4), so parts of the
    // moving floor fall inside its reach and parts outside.
    RpLight* point = RpLightCreate(rpLIGHTPOINT);
    const RwRGBAReal warm = {0.9f, 0.6f, 0.3f, 1.0f};
    RpLightSetColor(point, &warm);
    RpLightSetRadius(point, 8.0f);
    RwFrame* lamp = RwFrameCreate();
    RwMatrix at = {};
    at.right = {1.0f, 0.0f, 0.0f};
    at.up = {0.0f, 1.0f, 0.0f};
    at.at = {0.0f, 0.0f, 1.0f};
    at.pos = {1.0f, 1.0f, 4.0f};
    RwFrameTransform(lamp, &at, rwCOMBINEREPLACE);
    RpLightSetFrame(point, lamp);
    RpWorldAddLight(world, point);

    RwRaster* raster = makeTexture();
    RwTexture* tex = RwTextureCreate(raster);
    RwTextureSetFilterMode(tex, rwFILTERLINEAR);
    const floorMesh mesh;
    RpGeometry* g = RpGeometryCreate(kSide * kSide, kCells * kCells * 2,
                                     rpGEOMETRYTEXTURED | rpGEOMETRYLIGHT | rpGEOMETRYNORMALS |
                                         rpGEOMETRYMODULATEMATERIALCOLOR);
    ASSERT_NE(g, nullptr);
    std::memcpy(g->morphTarget[0].verts, mesh.pos, sizeof(mesh.pos));
    std::memcpy(g->texCoords, mesh.uv, sizeof(mesh.uv));
    for (int i = 0; i < kSide * kSide; i++)
        g->morphTarget[0].normals[i] = {0.1f * (i % 3), 1.0f, -0.1f * (i % 5)};
    for (int t = 0; t < g->numTriangles; t++) {
        for (int k = 0; k < 3; k++)
            g->triangles[t].vertIndex[k] = mesh.tris[t][k];
        // Triangles switch material every four: triangles 0–3 use plain (index 0), 4–7 use tinted
        // (index 1), and so on.
        g->triangles[t].matIndex = static_cast<RwUInt16>((t / 4) % 2);
    }
    RpMaterial* plain = RpMaterialCreate();
    RpMaterialSetTexture(plain, tex);
    RpMaterial* tinted = RpMaterialCreate();
    ASSERT_EQ(hostRpGeometryAddMaterial(g, plain), 0);
    ASSERT_EQ(hostRpGeometryAddMaterial(g, tinted), 1);
    RpMaterialDestroy(plain); // the geometry holds them
    RpMaterialDestroy(tinted);
    RpAtomic* atomic = RpAtomicCreate();
    RpAtomicSetGeometry(atomic, g, 0);
    RpGeometryDestroy(g); // the atomic holds it
    // This frame is moved before each drawing; the pool must use its matrix as it was at the call.
    RwFrame* place = RwFrameCreate();
    RpAtomicSetFrame(atomic, place);

    // Three vertices with alpha 160, drawn with vertex alpha on, so they blend over whatever lies
    // beneath.
    RwIm3DVertex quad[3];
    RwIm3DVertexSetPos(&quad[0], -1.0f, 0.0f, 3.0f);
    RwIm3DVertexSetPos(&quad[1], 1.0f, 0.0f, 3.0f);
    RwIm3DVertexSetPos(&quad[2], 0.0f, 1.5f, 3.5f);
    for (RwIm3DVertex& v : quad)
        RwIm3DVertexSetRGBA(&v, 250, 40, 90, 160);

    auto draw = [&](int threads) {
        hostRenderSetThreads(threads);
        hostRenderResetStates();
        RwRGBA sky{10, 20, 30, 255};
        RwCameraClear(cam.camera, &sky, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
        EXPECT_EQ(RwCameraBeginUpdate(cam.camera), cam.camera);
        // Positions cycle through i % 11, i % 7 and i % 13, covering x from -2 to 1.7, y from 0 to
        // 0.3 and z from -3 to 2.4. For i = 20 this gives (1.33, 0.3, 0.15).
        for (int i = 0; i < 240; i++) {
            RwMatrix m = at;
            m.pos = {0.37f * static_cast<float>(i % 11) - 2.0f, 0.05f * static_cast<float>(i % 7),
                     0.45f * static_cast<float>(i % 13) - 3.0f};
            // Drawings 0, 17, 34 and so on lie wholly behind the camera.
            if (i % 17 == 0)
                m.pos.z = -20.0f; // behind the camera
            RwFrameTransform(place, &m, rwCOMBINEREPLACE);
            // For i > 215, 40 + i wraps in RwUInt8 (i = 216 gives 0). Alpha is 150 on every third
            // drawing; i = 0 gives {40, 200, 255, 150}.
            const RwRGBA shade = {static_cast<RwUInt8>(40 + i), 200, static_cast<RwUInt8>(255 - i),
                                  static_cast<RwUInt8>(i % 3 ? 255 : 150)};
            tinted->color = shade;
            hostRpAtomicDraw(atomic, nullptr);
            // Changed after the drawing: the drawing keeps what it saw.
            tinted->color = {255, 0, 0, 255};
            // Drawings 5, 15, 25 and so on switch to back-face culling; drawings 0, 10, 20 and so
            // on switch it off.
            if (i % 5 == 0)
                setState(rwRENDERSTATECULLMODE,
                         i % 10 ? rwCULLMODECULLBACK : rwCULLMODECULLNONE);
            // On every ninth drawing, one blended immediate-mode triangle goes between the
            // atomics, and vertex alpha is switched off again afterwards.
            if (i % 9 == 0) {
                setState(rwRENDERSTATEVERTEXALPHAENABLE, 1);
                EXPECT_NE(RwIm3DTransform(quad, 3, nullptr, rwIM3D_VERTEXXYZ | rwIM3D_VERTEXRGBA),
                          nullptr);
                RwIm3DRenderTriangle(0, 1, 2);
                RwIm3DEnd();
                setState(rwRENDERSTATEVERTEXALPHAENABLE, 0);
            }
        }
        RwCameraEndUpdate(cam.camera);
        const picture p = take(cam);
        // The thread count goes back to one after each drawing, so the other drawings and tests
        // run single-threaded unless they set it again.
        hostRenderSetThreads(1);
        return p;
    };
    // The single-thread picture is the reference. The coverage check reads this frame and needs
    // more than a third of the 19200 pixels to be floor.
    const picture one = draw(1);
    // The floor covers much of the picture.
    const std::array<int, 4> sky = {10, 20, 30, 255};
    int covered = 0;
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++)
            covered += cam.pixel(x, y) != sky;
    EXPECT_GT(covered, W * H / 3);
    // Each thread count must reproduce the reference's colour and depth byte for byte.
    for (int threads : {2, 3, 8}) {
        const picture many = draw(threads);
        EXPECT_TRUE(many.colour == one.colour) << threads << " threads";
        EXPECT_TRUE(many.depth == one.depth) << threads << " threads";
    }

    hostRenderResetStates();
    RpAtomicDestroy(atomic);
    RwFrameDestroy(place);
    RwTextureDestroy(tex);
    RpLightDestroy(ambient);
    RpLightDestroy(point);
    RwFrameDestroy(lamp);
    RpWorldDestroy(world);
}

// A point light that reaches nothing (radius 0) adds nothing to a lit model: beside an
// ambient light and directional ones (one turned, one without a frame) it leaves every
// byte as it was, for a floor of many vertices crossing the view volume, with normals of
// every length (none too) and facing every way, prelit or not, in perspective or parallel.
TEST(hostRpRender, ALightThatReachesNothingChangesNoByteOfALitModel) {
    ASSERT_TRUE(startKit(kSize, kSize));
    testCamera cam(kSize, kSize);
    const RwBBox box = {{100, 100, 100}, {-100, -100, -100}};
    RpWorld* world = RpWorldCreate(&box);
    RpWorldAddCamera(world, cam.camera);
    RwMatrix pose = {};
    pose.right = {1.0f, 0.0f, 0.0f};
    pose.up = {0.0f, 0.96f, 0.28f};
    pose.at = {0.0f, -0.28f, 0.96f};
    pose.pos = {0.25f, 0.5f, 0.0f};
    RwFrameTransform(cam.frame, &pose, rwCOMBINEREPLACE);

    RpLight* ambient = RpLightCreate(rpLIGHTAMBIENT);
    const RwRGBAReal dim = {0.2f, 0.25f, 0.3f, 1.0f};
    RpLightSetColor(ambient, &dim);
    RpWorldAddLight(world, ambient);
    RpLight* sun = RpLightCreate(rpLIGHTDIRECTIONAL);
    // Blue is above 1, so lit values can go past full strength before they become bytes.
    const RwRGBAReal bright = {0.9f, 0.7f, 1.4f, 1.0f};
    RpLightSetColor(sun, &bright);
    RwFrame* sunFrame = RwFrameCreate();
    RwMatrix turned = {};
    turned.right = {0.8f, 0.0f, -0.6f};
    turned.up = {0.0f, 1.0f, 0.0f};
    // The sun's frame is turned by a non-unit at vector, so its direction is not of unit length.
    turned.at = {0.6f, -0.5f, 0.8f}; // not of unit length
    RwFrameTransform(sunFrame, &turned, rwCOMBINEREPLACE);
    RpLightSetFrame(sun, sunFrame);
    RpWorldAddLight(world, sun);
    RpLight* unframed = RpLightCreate(rpLIGHTDIRECTIONAL);
    RpLightSetColor(unframed, &bright);
    RpWorldAddLight(world, unframed);

    const floorMesh mesh;
    RwRaster* raster = makeTexture();
    RwTexture* tex = RwTextureCreate(raster);
    auto makeAtomic = [&](bool prelit) {
        RpGeometry* g =
            RpGeometryCreate(kSide * kSide, kCells * kCells * 2,
                             rpGEOMETRYTEXTURED | rpGEOMETRYLIGHT | rpGEOMETRYNORMALS |
                                 (prelit ? static_cast<RwUInt32>(rpGEOMETRYPRELIT) : 0u) |
                                 rpGEOMETRYMODULATEMATERIALCOLOR);
        std::memcpy(g->morphTarget[0].verts, mesh.pos, sizeof(mesh.pos));
        std::memcpy(g->texCoords, mesh.uv, sizeof(mesh.uv));
        if (prelit)
            for (int i = 0; i < kSide * kSide; i++)
                g->preLitLum[i] = {static_cast<RwUInt8>(i * 5), 40, 200,
                                   static_cast<RwUInt8>(i % 4 ? 255 : 180)};
        // Vertices 0, 11, 22, 33 and 44 get a zero normal; the rest vary in length and direction,
        // so vertex 1 gets (0, -0.2, -0.2).
        for (int i = 0; i < kSide * kSide; i++)
            g->morphTarget[0].normals[i] =
                i % 11 == 0 ? RwV3d{0.0f, 0.0f, 0.0f}
                            : RwV3d{0.3f * (i % 3) - 0.3f, 0.5f * (i % 4) - 0.7f, -0.2f * (i % 5)};
        for (int t = 0; t < g->numTriangles; t++) {
            for (int k = 0; k < 3; k++)
                g->triangles[t].vertIndex[k] = mesh.tris[t][k];
            g->triangles[t].matIndex = 0;
        }
        RpMaterial* mat = RpMaterialCreate();
        RpMaterialSetTexture(mat, tex);
        // The material colour modulates the lit colour, because the geometry sets
        // rpGEOMETRYMODULATEMATERIALCOLOR.
        mat->color = {255, 220, 160, 255};
        EXPECT_EQ(hostRpGeometryAddMaterial(g, mat), 0);
        RpMaterialDestroy(mat);
        RpAtomic* atomic = RpAtomicCreate();
        RpAtomicSetGeometry(atomic, g, 0);
        RpGeometryDestroy(g);
        return atomic;
    };

    RpLight* none = RpLightCreate(rpLIGHTPOINT);
    const RwRGBAReal white = {1.0f, 1.0f, 1.0f, 1.0f};
    RpLightSetColor(none, &white);
    // With radius 0 the light can reach no vertex, so it must add exactly nothing.
    RpLightSetRadius(none, 0.0f);
    RwFrame* noneFrame = RwFrameCreate();
    RpLightSetFrame(none, noneFrame);

    const struct {
        RwCameraProjection projection;
        RwV2d window;
    } views[] = {{rwPERSPECTIVE, {1.0f, 1.0f}}, {rwPARALLEL, {4.0f, 3.0f}}};
    // That makes four comparisons: lit and prelit, each in perspective and parallel.
    for (bool prelit : {false, true}) {
        RpAtomic* atomic = makeAtomic(prelit);
        for (const auto& view : views) {
            RwCameraSetProjection(cam.camera, view.projection);
            RwCameraSetViewWindow(cam.camera, &view.window);
            auto draw = [&] {
                clear(cam);
                hostRenderResetStates();
                EXPECT_EQ(RwCameraBeginUpdate(cam.camera), cam.camera);
                hostRpAtomicDraw(atomic, nullptr);
                RwCameraEndUpdate(cam.camera);
                return take(cam);
            };
            const picture lit = draw();
            // The zero-radius light is present only for the second drawing and is removed again,
            // so the next first drawing is without it.
            RpWorldAddLight(world, none);
            const picture alsoNone = draw();
            RpWorldRemoveLight(world, none);
            EXPECT_EQ(lit.colour, alsoNone.colour) << prelit << " " << view.projection;
            EXPECT_EQ(lit.depth, alsoNone.depth) << prelit << " " << view.projection;
            // The lights shade the floor in many colours.
            std::vector<uint32_t> seen;
            for (size_t p = 0; p + 4 <= lit.colour.size(); p += 4)
                seen.push_back(static_cast<uint32_t>(lit.colour[p]) |
                               static_cast<uint32_t>(lit.colour[p + 1]) << 8 |
                               static_cast<uint32_t>(lit.colour[p + 2]) << 16);
            std::sort(seen.begin(), seen.end());
            EXPECT_GT(std::unique(seen.begin(), seen.end()) - seen.begin(), 100)
                << prelit << " " << view.projection;
        }
        // Each atomic is destroyed after both views, before the prelit one is built.
        RpAtomicDestroy(atomic);
    }

    hostRenderResetStates();
    RwTextureDestroy(tex);
    RpLightDestroy(ambient);
    RpLightDestroy(sun);
    RpLightDestroy(unframed);
    RpLightDestroy(none);
    RwFrameDestroy(sunFrame);
    RwFrameDestroy(noneFrame);
    RpWorldDestroy(world);
}
