// Immediate-mode 3D drawing: a primitive of many triangles against the same triangles drawn
// one call each.
#include "host/gfx/hostRwIm3D.h"
#include "host/gfx/hostRender.h"
#include "host/gfx/hostRwMatrix.h"
#include "testKit.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

using namespace qv27test;

namespace {

constexpr int kSize = 64;
constexpr int kSide = 7; // vertices along each side of a floor

// Two floors of 6 x 6 cells below the camera, from 2 units behind it to 10 in front and
// wider than the view, the second a little above the first and turned aside, in other
// colours; half transparent, so that where they overlap the order of drawing shows.
struct twoFloors {
    std::vector<RwIm3DVertex> verts;
    std::vector<RwImVertexIndex> indices; // the floors' triangles in turn, one of each

    twoFloors() {
        for (int f = 0; f < 2; f++)
            for (int z = 0; z < kSide; z++)
                for (int x = 0; x < kSide; x++) {
                    RwIm3DVertex v{};
                    const float lift = 0.3f * static_cast<float>(f), turn = 0.4f * f;
                    RwIm3DVertexSetPos(&v, -6.0f + 2.0f * x + turn * z, -1.0f + lift,
                                       -2.0f + 2.0f * z);
                    RwIm3DVertexSetRGBA(&v, static_cast<RwUInt8>(f ? 40 * x : 250),
                                        static_cast<RwUInt8>(30 * z), f ? 250 : 20, 128);
                    RwIm3DVertexSetU(&v, 0.5f * x);
                    RwIm3DVertexSetV(&v, 0.75f * z);
                    verts.push_back(v);
                }
        for (int z = 0; z + 1 < kSide; z++)
            for (int x = 0; x + 1 < kSide; x++)
                for (int half = 0; half < 2; half++)
                    for (int f = 0; f < 2; f++) {
                        const int i = f * kSide * kSide + z * kSide + x;
                        const int right = i + 1, far = i + kSide;
                        // The second floor's cells turn the other way: back faces.
                        const int tri[2][3] = {{i, far, right}, {right, far, far + 1}};
                        for (int k = 0; k < 3; k++)
                            indices.push_back(
                                static_cast<RwImVertexIndex>(tri[half][f ? 2 - k : k]));
                    }
    }
};

// Starts a frame of `cam`: cleared to the sky's colour and the far depth, the states as the
// kit starts them but with vertex alpha on.
void beginSkyFrame(testCamera& cam) {
    RwRGBA sky{10, 20, 30, 255};
    RwCameraClear(cam.camera, &sky, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
    hostRenderResetStates();
    EXPECT_EQ(RwCameraBeginUpdate(cam.camera), cam.camera);
    setState(rwRENDERSTATEVERTEXALPHAENABLE, 1);
}

// A frame's colour bytes and depth bytes.
struct picture {
    std::vector<uint8_t> colour, depth;
    bool operator==(const picture&) const = default;
};

// Ends the frame begun by beginSkyFrame and takes its bytes.
picture endSkyFrame(testCamera& cam) {
    RwCameraEndUpdate(cam.camera);
    hostRenderResetStates();
    const RwRaster* z = RwCameraGetZRaster(cam.camera);
    const RwRaster* c = RwCameraGetRaster(cam.camera);
    const size_t n = static_cast<size_t>(c->width) * c->height * 4;
    return {std::vector<uint8_t>(c->pixels, c->pixels + n),
            std::vector<uint8_t>(z->pixels, z->pixels + n)};
}

} // namespace

// The triangles of one indexed primitive, some inside the view volume and some cut by the
// near plane and the sides, blended over each other, give the bytes of the same triangles
// drawn one call each, with either cull mode; so does the primitive drawn a second time
// from the same vertices.
TEST(hostRwIm3D, APrimitiveDrawsTheBytesOfItsTrianglesDrawnOneByOne) {
    ASSERT_TRUE(startKit(kSize, kSize));
    testCamera cam(kSize, kSize);
    RwMatrix pose = {};
    pose.right = {1.0f, 0.0f, 0.0f};
    pose.up = {0.0f, 0.96f, 0.28f};
    pose.at = {0.0f, -0.28f, 0.96f};
    pose.pos = {0.25f, 0.5f, 0.0f};
    RwFrameTransform(cam.frame, &pose, rwCOMBINEREPLACE);
    twoFloors floors;

    auto draw = [&](RwCullMode cull, bool whole) {
        beginSkyFrame(cam);
        setState(rwRENDERSTATECULLMODE, cull);
        EXPECT_NE(RwIm3DTransform(floors.verts.data(), static_cast<RwUInt32>(floors.verts.size()),
                                  nullptr, rwIM3D_VERTEXXYZ | rwIM3D_VERTEXRGBA),
                  nullptr);
        const std::vector<RwImVertexIndex>& idx = floors.indices;
        for (int pass = 0; pass < 2; pass++) {
            if (whole) {
                EXPECT_TRUE(RwIm3DRenderIndexedPrimitive(rwPRIMTYPETRILIST,
                                                         const_cast<RwImVertexIndex*>(idx.data()),
                                                         static_cast<RwInt32>(idx.size())));
                continue;
            }
            for (size_t t = 0; t + 2 < idx.size(); t += 3)
                EXPECT_TRUE(RwIm3DRenderTriangle(idx[t], idx[t + 1], idx[t + 2]));
        }
        RwIm3DEnd();
        return endSkyFrame(cam);
    };
    for (RwCullMode cull : {rwCULLMODECULLNONE, rwCULLMODECULLBACK}) {
        const picture whole = draw(cull, true);
        // The floors cover the lower part of the picture; the sky stays above them.
        int floor = 0;
        for (int y = 0; y < kSize; y++)
            for (int x = 0; x < kSize; x++)
                floor += cam.pixel(x, y) != std::array<int, 4>{10, 20, 30, 255};
        EXPECT_GT(floor, kSize * kSize / 4) << cull;
        const picture oneByOne = draw(cull, false);
        EXPECT_EQ(whole.colour, oneByOne.colour) << cull;
        EXPECT_EQ(whole.depth, oneByOne.depth) << cull;
    }
    // Culling the second floor's back faces leaves the first alone there.
    EXPECT_NE(draw(rwCULLMODECULLNONE, true).colour, draw(rwCULLMODECULLBACK, true).colour);
}

// An unindexed strip and an unindexed list of its triangles give the bytes of the same
// triangles drawn one call each, in the strip's order and winding (each odd triangle's first
// two corners swapped), with either cull mode. Two strips: a ribbon wider than the view,
// reaching behind the camera and crossing itself; and a longer one inside the view that
// leaves it behind the camera for a while in its middle and comes back (long runs of
// triangles inside, triangles wholly outside between them, and cut ones at the turns).
TEST(hostRwIm3D, AnUnindexedStripOrListDrawsTheBytesOfItsTrianglesDrawnOneByOne) {
    ASSERT_TRUE(startKit(kSize, kSize));
    testCamera cam(kSize, kSize);
    RwMatrix pose = {};
    pose.right = {1.0f, 0.0f, 0.0f};
    pose.up = {0.0f, 1.0f, 0.0f};
    pose.at = {0.0f, 0.0f, 1.0f};
    RwFrameTransform(cam.frame, &pose, rwCOMBINEREPLACE);
    for (int shape = 0; shape < 2; shape++) {
        SCOPED_TRACE(shape);
        // 23 pairs of corners along a wavy ribbon from 1 unit behind the camera to 14 in front,
        // its width twisting so that it turns over twice; or 61 pairs 4 to 7 units in front,
        // pairs 24 to 30 5 units behind the camera.
        const int pairs = shape == 0 ? 23 : 61;
        std::vector<RwIm3DVertex> strip;
        for (int i = 0; i < pairs; i++) {
            const float s = static_cast<float>(i);
            float x = -9.0f + 0.8f * s, z = -1.0f + 0.7f * s, y = 1.2f * std::sin(0.6f * s);
            float w = 0.9f * std::cos(0.35f * s);
            if (shape == 1) {
                x = -3.0f + 0.1f * s;
                z = i >= 24 && i <= 30 ? -5.0f : 4.0f + 0.05f * s;
                y = 0.8f * std::sin(0.3f * s);
                w = 0.2f + 0.1f * std::cos(0.5f * s);
            }
            for (int side = 0; side < 2; side++) {
                RwIm3DVertex v{};
                RwIm3DVertexSetPos(&v, x, y + (side ? -w : w), z);
                RwIm3DVertexSetRGBA(&v, static_cast<RwUInt8>((shape == 0 ? 10 : 4) * i),
                                    side ? 200 : 60, 120,
                                    static_cast<RwUInt8>(90 + (shape == 0 ? 7 : 2) * i));
                strip.push_back(v);
            }
        }
        std::vector<RwIm3DVertex> list; // the strip's triangles, as the strip turns them
        std::vector<std::array<RwInt32, 3>> triangles;
        for (int i = 0; i + 2 < static_cast<int>(strip.size()); i++) {
            const std::array<RwInt32, 3> t = i & 1 ? std::array<RwInt32, 3>{i + 1, i, i + 2}
                                                   : std::array<RwInt32, 3>{i, i + 1, i + 2};
            triangles.push_back(t);
            for (RwInt32 k : t)
                list.push_back(strip[static_cast<size_t>(k)]);
        }
        enum { STRIP, LIST, ONE_BY_ONE };
        auto draw = [&](RwCullMode cull, int how) {
            beginSkyFrame(cam);
            setState(rwRENDERSTATECULLMODE, cull);
            setState(rwRENDERSTATESRCBLEND, rwBLENDSRCALPHA);
            setState(rwRENDERSTATEDESTBLEND, rwBLENDONE);
            std::vector<RwIm3DVertex>& verts = how == LIST ? list : strip;
            EXPECT_NE(RwIm3DTransform(verts.data(), static_cast<RwUInt32>(verts.size()), nullptr,
                                      rwIM3D_VERTEXXYZ | rwIM3D_VERTEXRGBA),
                      nullptr);
            if (how == ONE_BY_ONE)
                for (const std::array<RwInt32, 3>& t : triangles)
                    EXPECT_TRUE(RwIm3DRenderTriangle(t[0], t[1], t[2]));
            else
                EXPECT_TRUE(
                    RwIm3DRenderPrimitive(how == LIST ? rwPRIMTYPETRILIST : rwPRIMTYPETRISTRIP));
            RwIm3DEnd();
            return endSkyFrame(cam);
        };
        for (RwCullMode cull : {rwCULLMODECULLNONE, rwCULLMODECULLBACK}) {
            SCOPED_TRACE(cull);
            const auto oneByOne = draw(cull, ONE_BY_ONE);
            int drawn = 0;
            for (int y = 0; y < kSize; y++)
                for (int x = 0; x < kSize; x++)
                    drawn += cam.pixel(x, y) != std::array<int, 4>{10, 20, 30, 255};
            EXPECT_GT(drawn, kSize * kSize / 20);
            EXPECT_EQ(draw(cull, STRIP), oneByOne);
            EXPECT_EQ(draw(cull, LIST), oneByOne);
        }
        // Culling leaves out the faces the twists turn away.
        if (shape == 0) {
            EXPECT_NE(draw(rwCULLMODECULLNONE, STRIP).colour,
                      draw(rwCULLMODECULLBACK, STRIP).colour);
        }
    }
}

// A list transformed through a local matrix and the camera's gives the bytes of its triangles
// drawn from the camera-space corners the matrices give (RwV3dTransformPoints through their
// product) and the vertex's colour bytes (255 without them): for each set of the transform's
// flags. The list's 15 triangles lie across the view, some cut by its sides and one by the
// near plane, two wholly outside it (behind the camera, far to its side) between the others,
// in a vertex count that is not a multiple of four.
TEST(hostRwIm3D, ATransformedListDrawsTheCameraSpaceTrianglesItsMatricesGive) {
    ASSERT_TRUE(startKit(kSize, kSize));
    testCamera cam(kSize, kSize);
    RwMatrix pose = {};
    pose.right = {0.8f, 0.0f, -0.6f};
    pose.up = {0.0f, 1.0f, 0.0f};
    pose.at = {0.6f, 0.0f, 0.8f};
    pose.pos = {-1.5f, 0.25f, -2.0f};
    RwFrameTransform(cam.frame, &pose, rwCOMBINEREPLACE);
    RwMatrix local = {};
    local.right = {0.96f, 0.28f, 0.0f};
    local.up = {-0.28f, 0.96f, 0.0f};
    local.at = {0.0f, 0.0f, 1.0f};
    local.pos = {0.3f, -0.7f, 1.1f};
    std::vector<RwIm3DVertex> list;
    for (int i = 0; i < 45; i++) {
        const float s = static_cast<float>(i);
        RwIm3DVertex v{};
        // (triangle 14's last corner lies behind the camera)
        const float z = i == 44 ? -9.0f : 3.0f + 0.31f * s + 1.7f * std::sin(1.3f * s);
        RwIm3DVertexSetPos(&v, 6.0f * std::sin(0.9f * s) + 0.1f * s, 2.5f * std::cos(0.7f * s), z);
        if (i / 3 == 5) // triangle 5 behind the camera
            RwIm3DVertexSetPos(&v, 0.5f * s - 7.0f, 0.3f * s - 4.0f, -9.0f - 0.2f * s);
        if (i / 3 == 6) // triangle 6 far to the side
            RwIm3DVertexSetPos(&v, 60.0f + 0.4f * s, 0.2f * s - 4.0f, 5.0f + 0.1f * s);
        RwIm3DVertexSetRGBA(&v, static_cast<RwUInt8>(6 * i), static_cast<RwUInt8>(250 - 5 * i),
                            static_cast<RwUInt8>(40 + 3 * i), static_cast<RwUInt8>(60 + 4 * i));
        RwIm3DVertexSetU(&v, 0.25f * s);
        RwIm3DVertexSetV(&v, -0.5f * s);
        list.push_back(v);
    }
    const RwUInt32 xyz = rwIM3D_VERTEXXYZ, rgba = rwIM3D_VERTEXRGBA, uv = rwIM3D_VERTEXUV;
    for (RwUInt32 flags : {xyz | rgba | uv, xyz | uv, xyz | rgba}) {
        SCOPED_TRACE(flags);
        auto draw = [&](bool im3D) {
            beginSkyFrame(cam);
            setState(rwRENDERSTATESRCBLEND, rwBLENDSRCALPHA);
            setState(rwRENDERSTATEDESTBLEND, rwBLENDONE);
            if (im3D) {
                EXPECT_NE(
                    RwIm3DTransform(list.data(), static_cast<RwUInt32>(list.size()), &local, flags),
                    nullptr);
                EXPECT_TRUE(RwIm3DRenderPrimitive(rwPRIMTYPETRILIST));
                RwIm3DEnd();
            } else {
                RwMatrix toCamera;
                RwMatrixMultiply(&toCamera, &local, &cam.camera->viewMatrix);
                std::vector<hostCamVertex> corners;
                for (const RwIm3DVertex& v : list) {
                    RwV3d p;
                    RwV3dTransformPoints(&p, &v.objVertex, 1, &toCamera);
                    const bool c = (flags & rgba) != 0;
                    corners.push_back({p.x, p.y, p.z,
                                       c ? static_cast<float>((v.color >> 16) & 0xff) : 255.0f,
                                       c ? static_cast<float>((v.color >> 8) & 0xff) : 255.0f,
                                       c ? static_cast<float>(v.color & 0xff) : 255.0f,
                                       c ? static_cast<float>(v.color >> 24) : 255.0f, v.u, v.v});
                }
                for (size_t t = 0; t + 2 < corners.size(); t += 3)
                    hostRwDrawCameraTriangle(cam.camera, corners[t], corners[t + 1],
                                             corners[t + 2]);
            }
            return endSkyFrame(cam);
        };
        const auto expected = draw(false);
        int drawn = 0;
        for (int y = 0; y < kSize; y++)
            for (int x = 0; x < kSize; x++)
                drawn += cam.pixel(x, y) != std::array<int, 4>{10, 20, 30, 255};
        EXPECT_GT(drawn, kSize * kSize / 20);
        EXPECT_EQ(draw(true), expected);
    }
}
