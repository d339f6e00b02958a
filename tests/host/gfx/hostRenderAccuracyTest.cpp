// The renderer's texel coordinates and depth with perspective, against the exact values
// worked out here in double precision from the 3D scene itself: a wall receding steeply
// from 0.6 to 20 units, the same wall cut into triangles a few pixels across, and a floor
// turned against the camera. The texture holds each texel's own coordinates in its bytes,
// so every drawn pixel says which texel it shows. A pixel must show a texel that the exact
// mapping gives somewhere within 1/8 pixel of its centre, and its depth must be the exact
// depth at its centre (to single precision): the corners' positions as given decide the
// values, not their rounding to 1/16 pixel.
#include "host/gfx/hostRender.h"
#include "testKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

using namespace qv27test;

namespace {

constexpr int W = 256, H = 128;
constexpr int kTexels = 1024; // the texture's width and height

// Texel (x, y) holds x's low byte, y's low byte, and their high bits.
RwRaster* coordinateTexture() {
    RwRaster* r = RwRasterCreate(kTexels, kTexels, 32, rwRASTERTYPETEXTURE | rwRASTERFORMAT8888);
    uint8_t* p = RwRasterLock(r, 0, rwRASTERLOCKWRITE);
    for (int y = 0; y < kTexels; y++)
        for (int x = 0; x < kTexels; x++) {
            uint8_t* t = p + (static_cast<size_t>(y) * kTexels + x) * 4;
            t[0] = static_cast<uint8_t>(x & 0xff);
            t[1] = static_cast<uint8_t>(y & 0xff);
            t[2] = static_cast<uint8_t>((x >> 8) | (y >> 8) << 2);
            t[3] = 255;
        }
    RwRasterUnlock(r);
    return r;
}

// A camera at the origin looking along +z: screen x = cx + f x / z, y = cy - f y / z; the
// depth buffer takes 1 - 0.5 / z (linear on the screen, as a projection's is).
struct camera {
    double f, cx, cy;
};

// A flat piece of the scene: its points are origin + s * axisS + t * axisT for s and t in
// [0, 1], with texel coordinates (s * uSize, t * vSize).
struct surface {
    double origin[3], axisS[3], axisT[3];
    double uSize, vSize;
};

struct screenPoint {
    double x, y, z, q;
};

screenPoint project(const camera& c, const double p[3]) {
    return {c.cx + c.f * p[0] / p[2], c.cy - c.f * p[1] / p[2], 1.0 - 0.5 / p[2], 1.0 / p[2]};
}

// Where the ray through screen point (x, y) meets the surface: (s, t), and the depth.
bool hit(const camera& c, const surface& s, double x, double y, double& sOut, double& tOut,
         double& zOut) {
    const double d[3] = {(x - c.cx) / c.f, -(y - c.cy) / c.f, 1.0};
    // origin + s A + t B = k d: solve the 3 x 3 system by Cramer's rule.
    const double* A = s.axisS;
    const double* B = s.axisT;
    const double m[3][3] = {{A[0], B[0], -d[0]}, {A[1], B[1], -d[1]}, {A[2], B[2], -d[2]}};
    const double rhs[3] = {-s.origin[0], -s.origin[1], -s.origin[2]};
    auto det = [](const double a[3][3]) {
        return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
               a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
               a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    };
    const double whole = det(m);
    if (std::fabs(whole) < 1e-12)
        return false;
    double sol[3];
    for (int col = 0; col < 3; col++) {
        double mm[3][3];
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++)
                mm[i][j] = j == col ? rhs[i] : m[i][j];
        sol[col] = det(mm) / whole;
    }
    sOut = sol[0];
    tOut = sol[1];
    zOut = 1.0 - 0.5 / sol[2];
    return sol[2] > 0.0;
}

hostRenderVertex vertexAt(const camera& c, const surface& s, double a, double b) {
    double p[3];
    for (int i = 0; i < 3; i++)
        p[i] = s.origin[i] + a * s.axisS[i] + b * s.axisT[i];
    const screenPoint sp = project(c, p);
    hostRenderVertex v{};
    v.x = static_cast<float>(sp.x);
    v.y = static_cast<float>(sp.y);
    v.z = static_cast<float>(sp.z);
    v.q = static_cast<float>(sp.q);
    v.r = v.g = v.b = v.a = 255.0f;
    v.u = static_cast<float>(a * s.uSize / kTexels);
    v.v = static_cast<float>(b * s.vSize / kTexels);
    v.fogDistance = static_cast<float>(p[2]);
    return v;
}

struct result {
    int drawn = 0, inside = 0, texelFaults = 0, depthFaults = 0;
    double worstDepth = 0;
    std::string first;
};

// Draws the surface cut into cells x cells quads (two triangles each) and checks every
// pixel whose centre lies on it (away from its outline) against the exact mapping.
result drawAndCheck(const camera& c, const surface& s, int cells, bool vectorRuns) {
    RwRaster* colour = RwRasterCreate(W, H, 0, rwRASTERTYPECAMERA);
    RwRaster* depth = RwRasterCreate(W, H, 0, rwRASTERTYPEZBUFFER);
    RwRaster* tex = coordinateTexture();
    float* zbuf = reinterpret_cast<float*>(depth->pixels);
    std::fill(zbuf, zbuf + W * H, 1.0f);
    std::fill(colour->pixels, colour->pixels + W * H * 4, uint8_t{0});
    hostRenderResetStates();
    hostRenderSetTarget(colour, depth, 0.0f, 1.0f);
    hostRenderSetVectorRuns(vectorRuns);
    hostRenderStates& st = hostRenderGetStates();
    st.textureRaster = tex;
    st.filter = rwFILTERNEAREST;
    st.srcBlend = rwBLENDONE;
    st.destBlend = rwBLENDZERO;
    std::vector<hostRenderVertex> grid;
    for (int j = 0; j <= cells; j++)
        for (int i = 0; i <= cells; i++)
            grid.push_back(vertexAt(c, s, double(i) / cells, double(j) / cells));
    for (int j = 0; j < cells; j++)
        for (int i = 0; i < cells; i++) {
            const hostRenderVertex& a = grid[static_cast<size_t>(j * (cells + 1) + i)];
            const hostRenderVertex& b = grid[static_cast<size_t>(j * (cells + 1) + i + 1)];
            const hostRenderVertex& d = grid[static_cast<size_t>((j + 1) * (cells + 1) + i)];
            const hostRenderVertex& e = grid[static_cast<size_t>((j + 1) * (cells + 1) + i + 1)];
            hostRenderTriangle(a, b, e);
            hostRenderTriangle(a, e, d);
        }
    hostRenderSetVectorRuns(true);
    hostRenderResetStates();

    result out;
    const double eighth = 1.0 / 8.0;
    for (int py = 0; py < H; py++)
        for (int px = 0; px < W; px++) {
            const double x = px + 0.5, y = py + 0.5;
            double sc, tc, z;
            if (!hit(c, s, x, y, sc, tc, z))
                continue;
            // Away from the outline by more than a pixel's reach in s and t.
            double s1, t1, z1, s2, t2, z2;
            hit(c, s, x + 1, y, s1, t1, z1);
            hit(c, s, x, y + 1, s2, t2, z2);
            const double ds = std::fabs(s1 - sc) + std::fabs(s2 - sc);
            const double dt = std::fabs(t1 - tc) + std::fabs(t2 - tc);
            if (sc < ds || sc > 1 - ds || tc < dt || tc > 1 - dt)
                continue;
            out.inside++;
            const size_t i = static_cast<size_t>(py) * W + px;
            if (zbuf[i] == 1.0f)
                continue;
            out.drawn++;
            const uint8_t* p = colour->pixels + i * 4;
            const int tu = p[0] | (p[2] & 3) << 8, tv = p[1] | (p[2] >> 2) << 8;
            // The texels the exact mapping gives within 1/8 pixel of the centre.
            double uLo = 1e9, uHi = -1e9, vLo = 1e9, vHi = -1e9;
            for (double ox : {-eighth, eighth})
                for (double oy : {-eighth, eighth}) {
                    double sa, ta, za;
                    hit(c, s, x + ox, y + oy, sa, ta, za);
                    uLo = std::min(uLo, sa * s.uSize);
                    uHi = std::max(uHi, sa * s.uSize);
                    vLo = std::min(vLo, ta * s.vSize);
                    vHi = std::max(vHi, ta * s.vSize);
                }
            const bool texelRight = tu >= std::floor(uLo) && tu <= std::floor(uHi) &&
                                    tv >= std::floor(vLo) && tv <= std::floor(vHi);
            const double dz = std::fabs(zbuf[i] - z);
            out.worstDepth = std::max(out.worstDepth, dz);
            const bool depthRight = dz <= 4e-7;
            if (!texelRight)
                out.texelFaults++;
            if (!depthRight)
                out.depthFaults++;
            if ((!texelRight || !depthRight) && out.first.empty())
                out.first = "pixel (" + std::to_string(px) + ", " + std::to_string(py) +
                            ") shows texel (" + std::to_string(tu) + ", " + std::to_string(tv) +
                            "), exact " + std::to_string(sc * s.uSize) + ", " +
                            std::to_string(tc * s.vSize) + "; depth " + std::to_string(zbuf[i]) +
                            ", exact " + std::to_string(z);
        }
    RwRasterDestroy(tex);
    RwRasterDestroy(colour);
    RwRasterDestroy(depth);
    return out;
}

// A wall on the left, receding from 0.6 to 20 units ahead across the whole picture.
camera wallCamera() {
    const double f = W / (1 / 0.6 - 1 / 20.0);
    return {f, f / 0.6, H / 2.0};
}
const surface kWall = {{-1, -1, 0.6}, {0, 0, 19.4}, {0, 3, 0}, 970, 300};

// A floor below the camera, turned 0.4 rad about the vertical, from 1.4 to 14.6 ahead.
camera floorCamera() {
    return {100, W / 2.0, 20};
}
surface turnedFloor() {
    const double c = std::cos(0.4), s = std::sin(0.4), h = 5;
    surface f{};
    f.origin[0] = -h * c - -h * s;
    f.origin[1] = -1;
    f.origin[2] = 8 + -h * s + -h * c;
    f.axisS[0] = 2 * h * c;
    f.axisS[2] = 2 * h * s;
    f.axisT[0] = -2 * h * s;
    f.axisT[2] = 2 * h * c;
    f.uSize = 400;
    f.vSize = 400;
    return f;
}

struct renderAccuracy : ::testing::Test {
    void SetUp() override { ASSERT_TRUE(startKit()); }
    void TearDown() override { hostRwReset(); }
};

TEST_F(renderAccuracy, SteepWallShowsTheExactTexelAndDepthAtEveryPixel) {
    for (bool vector : {true, false}) {
        const result r = drawAndCheck(wallCamera(), kWall, 1, vector);
        EXPECT_GT(r.inside, W * H / 2);
        EXPECT_EQ(r.drawn, r.inside);
        EXPECT_EQ(r.texelFaults, 0) << r.first;
        EXPECT_EQ(r.depthFaults, 0) << r.first << "; worst depth " << r.worstDepth;
    }
}

TEST_F(renderAccuracy, SmallTrianglesOfASteepWallHavePerspectiveToo) {
    // 64 x 64 cells: at the far end each is a few pixels across.
    const result r = drawAndCheck(wallCamera(), kWall, 64, true);
    EXPECT_GT(r.inside, W * H / 2);
    EXPECT_EQ(r.drawn, r.inside);
    EXPECT_EQ(r.texelFaults, 0) << r.first;
    EXPECT_EQ(r.depthFaults, 0) << r.first << "; worst depth " << r.worstDepth;
}

TEST_F(renderAccuracy, TurnedFloorShowsTheExactTexelAndDepthAtEveryPixel) {
    for (int cells : {1, 8}) {
        const result r = drawAndCheck(floorCamera(), turnedFloor(), cells, true);
        EXPECT_GT(r.inside, W * H / 8);
        EXPECT_EQ(r.drawn, r.inside);
        EXPECT_EQ(r.texelFaults, 0) << cells << " cells: " << r.first;
        EXPECT_EQ(r.depthFaults, 0)
            << cells << " cells: " << r.first << "; worst depth " << r.worstDepth;
    }
}

} // namespace
