// The renderer's arithmetic against a reference written here from the kit's rules, pixel by
// pixel in double precision. The rules:
// - a colour (0 to 255, clamped) becomes a byte rounded to nearest;
// - a point sample takes texel floor(u * width); a bilinear sample blends the four texels
//   round (u * width - 0.5) with weights that are the fractions rounded to the nearest
//   1/256, and the blend rounds to nearest;
// - addressing: wrap repeats, clamp holds the edge texel, mirror reflects every other
//   repeat (texel -1 is texel 0, texel width is texel width - 1), border gives the border
//   colour outside the texture;
// - a texel modulates the colour as round(colour * texel / 255);
// - the alpha compare passes when (alpha comp0 ref0) op (alpha comp1 ref1) holds;
// - linear fog keeps (end - d) / (end - start) of the colour, held to 0 .. 1, the rest is
//   the fog colour, rounded to nearest; where end is not beyond start the fog is all or
//   nothing, all from the end on;
// - blending source alpha over inverse source alpha rounds to nearest; adding (one and one)
//   adds the source to the destination, held at 255.
// The attributes of every pixel centre are found exactly from the corners (with perspective
// correction). Where the renderer's own stepping could land an attribute on the other side
// of a rounding, both results are accepted; everywhere else the pixel must be the one the
// rules give. A picture drawn by the renderer cannot catch an error it already had; this
// reference can.
#include "host/gfx/hostRender.h"
#include "testKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using namespace qv27test;

namespace {

constexpr int W = 64, H = 16;

struct plane {
    double c = 0, dx = 0, dy = 0; // the value at screen (0, 0) and its change per pixel
    double at(double x, double y) const { return c + dx * x + dy * y; }
};

// A texture made of a fixed noise.
struct texture {
    int w, h;
    std::vector<uint8_t> texels;
    RwRaster* raster = nullptr;
    texture(int w_, int h_, uint32_t seed)
        : w(w_), h(h_), texels(static_cast<size_t>(w_ * h_ * 4)) {
        for (uint8_t& t : texels) {
            seed = seed * 1664525u + 1013904223u;
            t = static_cast<uint8_t>(seed >> 24);
        }
        raster = RwRasterCreate(w, h, 32, rwRASTERTYPETEXTURE | rwRASTERFORMAT8888);
        uint8_t* p = RwRasterLock(raster, 0, rwRASTERLOCKWRITE);
        std::memcpy(p, texels.data(), texels.size());
        RwRasterUnlock(raster);
    }
    ~texture() { RwRasterDestroy(raster); }
    texture(const texture&) = delete;
    texture& operator=(const texture&) = delete;
};

// One drawing: a quad over the whole target, its attributes planes over the screen (with
// perspective: the attributes times q, and q), under the given states.
struct scene {
    std::string name;
    plane r, g, b, a, u, v, fog; // u and v in texels (times q with perspective)
    plane q{1, 0, 0};
    const texture* tex = nullptr;
    int filter = rwFILTERLINEAR;
    int addressU = rwTEXTUREADDRESSWRAP, addressV = rwTEXTUREADDRESSWRAP;
    bool flat = false, vertexAlpha = false, alphaBlend = false;
    bool additive = false;     // blend one and one (alphaBlend off)
    bool addedByAlpha = false; // blend source alpha and one (alphaBlend off)
    bool fogOn = false;
    float fogStart = 0, fogEnd = 1;
    hostGXAlphaCompare compare{GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0};
    bool vectorRuns = true;
    int widest = 2; // hostRenderSetWideRuns' choice
    // Drawn as a mesh of small triangles (cells of 3.2 by 16/7 pixels, cut along alternate
    // diagonals) whose corners take the planes' values, instead of as one quad.
    bool mesh = false;
    // How far the renderer's stepped attributes may stray from the exact ones: colour
    // units, texels, fog distance.
    double slackColour = 0.002, slackTexel = 3e-4, slackFog = 0;
};

double byteOf(double c) {
    return c <= 0.0 ? 0.0 : (c >= 255.0 ? 255.0 : std::floor(c + 0.5));
}

int addressed(int64_t i, int n, int mode, bool& border) {
    border = false;
    switch (mode) {
    case rwTEXTUREADDRESSMIRROR: {
        const int64_t m = ((i % (2 * n)) + 2 * n) % (2 * n);
        return static_cast<int>(m < n ? m : 2 * n - 1 - m);
    }
    case rwTEXTUREADDRESSCLAMP:
        return static_cast<int>(i < 0 ? 0 : (i >= n ? n - 1 : i));
    case rwTEXTUREADDRESSBORDER:
        border = i < 0 || i >= n;
        return border ? 0 : static_cast<int>(i);
    default:
        return static_cast<int>(((i % n) + n) % n);
    }
}

constexpr uint32_t kBorder = 0x80402010u; // alpha, red, green, blue

double texelAt(const scene& s, int64_t x, int64_t y, int ch) {
    bool bx, by;
    const int ix = addressed(x, s.tex->w, s.addressU, bx);
    const int iy = addressed(y, s.tex->h, s.addressV, by);
    if (bx || by) {
        const int shift[4] = {16, 8, 0, 24};
        return (kBorder >> shift[ch]) & 0xff;
    }
    return s.tex->texels[(static_cast<size_t>(iy) * s.tex->w + ix) * 4 + ch];
}

// The sampled channel at texel coordinates (fu, fv) (u and v times the texture's size).
double sample(const scene& s, double fu, double fv, int ch) {
    if (s.filter == rwFILTERNEAREST)
        return texelAt(s, static_cast<int64_t>(std::floor(fu)),
                       static_cast<int64_t>(std::floor(fv)), ch);
    const double fx = fu - 0.5, fy = fv - 0.5;
    const double x0 = std::floor(fx), y0 = std::floor(fy);
    const double wx = std::floor((fx - x0) * 256.0 + 0.5) / 256.0;
    const double wy = std::floor((fy - y0) * 256.0 + 0.5) / 256.0;
    const int64_t ix = static_cast<int64_t>(x0), iy = static_cast<int64_t>(y0);
    const double sum =
        texelAt(s, ix, iy, ch) * (1 - wx) * (1 - wy) + texelAt(s, ix + 1, iy, ch) * wx * (1 - wy) +
        texelAt(s, ix, iy + 1, ch) * (1 - wx) * wy + texelAt(s, ix + 1, iy + 1, ch) * wx * wy;
    return std::floor(sum + 0.5);
}

bool compares(int a, int comp, int ref) {
    switch (comp) {
    case GX_NEVER:
        return false;
    case GX_LESS:
        return a < ref;
    case GX_EQUAL:
        return a == ref;
    case GX_LEQUAL:
        return a <= ref;
    case GX_GREATER:
        return a > ref;
    case GX_NEQUAL:
        return a != ref;
    case GX_GEQUAL:
        return a >= ref;
    default:
        return true;
    }
}

bool passes(const hostGXAlphaCompare& c, int a) {
    const bool p0 = compares(a, c.comp0, c.ref0), p1 = compares(a, c.comp1, c.ref1);
    switch (c.op) {
    case GX_AOP_AND:
        return p0 && p1;
    case GX_AOP_OR:
        return p0 || p1;
    case GX_AOP_XOR:
        return p0 != p1;
    default:
        return p0 == p1;
    }
}

constexpr uint32_t kFog = 0xff3c78b4u; // alpha, red, green, blue

double fogKeep(const scene& s, double d) {
    if (s.fogEnd <= s.fogStart)
        return d >= s.fogEnd ? 0.0 : 1.0;
    return std::clamp((s.fogEnd - d) / (double(s.fogEnd) - s.fogStart), 0.0, 1.0);
}

// The exact attributes of one pixel centre: r g b a, u v in texels, fog distance.
struct exact {
    double c[4], fu, fv, fog;
};

// The pixel's channel `ch` by the rules, for attributes taken as given; `dst` the pixel
// before the drawing.
int expectChannel(const scene& s, const exact& e, int ch, const uint8_t dst[4]) {
    double src[4];
    for (int i = 0; i < 4; i++)
        src[i] = byteOf(e.c[i]);
    if (!s.vertexAlpha)
        src[3] = 255;
    if (s.tex)
        for (int i = 0; i < 4; i++)
            if (i == ch || i == 3)
                src[i] = std::floor(src[i] * sample(s, e.fu, e.fv, i) / 255.0 + 0.5);
    const int alpha = static_cast<int>(src[3]);
    if (!passes(s.compare, alpha))
        return dst[ch];
    if (s.fogOn && ch < 3) {
        const int shift[3] = {16, 8, 0};
        const double fogC = (kFog >> shift[ch]) & 0xff;
        src[ch] = fogC + std::round((src[ch] - fogC) * fogKeep(s, e.fog));
    }
    if (s.additive)
        return std::min(255, static_cast<int>(src[ch]) + dst[ch]);
    if (s.addedByAlpha)
        return std::min(255, dst[ch] + static_cast<int>(std::floor(src[ch] * alpha / 255.0 + 0.5)));
    if (!s.alphaBlend || alpha == 255)
        return static_cast<int>(src[ch]);
    return static_cast<int>(
        std::floor((src[ch] * alpha + dst[ch] * (255.0 - alpha)) / 255.0 + 0.5));
}

// The candidates of a value within `slack`: one for each different outcome of `key` met
// in steps of `fine` across that range.
std::vector<double> around(double x, double slack, double fine,
                           const std::function<double(double)>& key) {
    std::vector<double> out{x};
    std::vector<double> keys{key(x)};
    const int n = static_cast<int>(std::ceil(slack / fine));
    for (int i = -n; i <= n; i++) {
        const double y = x + slack * i / std::max(n, 1);
        const double k = key(y);
        if (std::find(keys.begin(), keys.end(), k) == keys.end()) {
            keys.push_back(k);
            out.push_back(y);
        }
    }
    return out;
}

struct vertexSet {
    hostRenderVertex v[4];
};

// The vertex at screen (x, y) with the scene's values there.
hostRenderVertex vertexAt(const scene& s, double x, double y) {
    const double q = s.q.at(x, y);
    hostRenderVertex p;
    p.x = static_cast<float>(x);
    p.y = static_cast<float>(y);
    p.z = 0.5f;
    p.q = static_cast<float>(q);
    p.r = static_cast<float>(s.r.at(x, y) / q);
    p.g = static_cast<float>(s.g.at(x, y) / q);
    p.b = static_cast<float>(s.b.at(x, y) / q);
    p.a = static_cast<float>(s.a.at(x, y) / q);
    p.u = s.tex ? static_cast<float>(s.u.at(x, y) / q / s.tex->w) : 0.0f;
    p.v = s.tex ? static_cast<float>(s.v.at(x, y) / q / s.tex->h) : 0.0f;
    p.fogDistance = static_cast<float>(s.fog.at(x, y) / q);
    return p;
}

// The quad's corners: (0,0), (W,0), (W,H), (0,H); drawn as (0,1,2) and (0,2,3).
vertexSet corners(const scene& s) {
    vertexSet out;
    const double xs[4] = {0, W, W, 0}, ys[4] = {0, 0, H, H};
    for (int i = 0; i < 4; i++)
        out.v[i] = vertexAt(s, xs[i], ys[i]);
    return out;
}

// The scene's quad as a mesh of small triangles (see scene::mesh), each turning the way the
// quad's do.
void drawMesh(const scene& s) {
    constexpr int COLUMNS = 20, ROWS = 7;
    auto at = [&](int i, int j) {
        return vertexAt(s, W * i / double(COLUMNS), H * j / double(ROWS));
    };
    for (int j = 0; j < ROWS; j++)
        for (int i = 0; i < COLUMNS; i++) {
            const hostRenderVertex a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1),
                                   d = at(i, j + 1);
            if ((i + j) % 2 == 0) {
                hostRenderTriangle(a, b, c);
                hostRenderTriangle(a, c, d);
            } else {
                hostRenderTriangle(a, b, d);
                hostRenderTriangle(b, c, d);
            }
        }
}

// The exact attributes at the centre of pixel (px, py), from the corners as drawn.
exact exactAt(const scene& s, const vertexSet& vs, int px, int py) {
    const double x = px + 0.5, y = py + 0.5;
    // Above the diagonal from (0,0) to (W,H) the first triangle, else the second.
    const int tri[2][3] = {{0, 1, 2}, {0, 2, 3}};
    const int* t = (x * H - y * W) >= 0 ? tri[0] : tri[1];
    const hostRenderVertex* p[3] = {&vs.v[t[0]], &vs.v[t[1]], &vs.v[t[2]]};
    auto edge = [&](const hostRenderVertex& a, const hostRenderVertex& b) {
        return (double(b.x) - a.x) * (y - a.y) - (double(b.y) - a.y) * (x - a.x);
    };
    const double area = edge(*p[0], *p[1]) + edge(*p[1], *p[2]) + edge(*p[2], *p[0]);
    const double l[3] = {edge(*p[1], *p[2]) / area, edge(*p[2], *p[0]) / area,
                         edge(*p[0], *p[1]) / area};
    double qs = 0;
    for (int i = 0; i < 3; i++)
        qs += l[i] * p[i]->q;
    auto attr = [&](auto field) {
        double sum = 0;
        for (int i = 0; i < 3; i++)
            sum += l[i] * p[i]->q * field(*p[i]);
        return sum / qs;
    };
    exact e;
    e.c[0] = attr([](const hostRenderVertex& v) { return double(v.r); });
    e.c[1] = attr([](const hostRenderVertex& v) { return double(v.g); });
    e.c[2] = attr([](const hostRenderVertex& v) { return double(v.b); });
    e.c[3] = attr([](const hostRenderVertex& v) { return double(v.a); });
    if (s.flat) {
        e.c[0] = vs.v[0].r;
        e.c[1] = vs.v[0].g;
        e.c[2] = vs.v[0].b;
        e.c[3] = vs.v[0].a;
    }
    e.fu = s.tex ? attr([](const hostRenderVertex& v) { return double(v.u); }) * s.tex->w : 0;
    e.fv = s.tex ? attr([](const hostRenderVertex& v) { return double(v.v); }) * s.tex->h : 0;
    e.fog = attr([](const hostRenderVertex& v) { return double(v.fogDistance); });
    return e;
}

// What the background holds before the drawing: a fixed pattern.
uint8_t background(int px, int py, int ch) {
    return static_cast<uint8_t>((px * 37 + py * 91 + ch * 53) * 7 + 11);
}

// Draws the scene and compares every pixel with the reference; the mismatches, described.
std::vector<std::string> drawAndCompare(const scene& s) {
    RwRaster* colour = RwRasterCreate(W, H, 0, rwRASTERTYPECAMERA);
    for (int py = 0; py < H; py++)
        for (int px = 0; px < W; px++)
            for (int ch = 0; ch < 4; ch++)
                colour->pixels[(py * W + px) * 4 + ch] = background(px, py, ch);
    hostRenderResetStates();
    hostRenderSetTarget(colour, nullptr, s.fogStart, s.fogEnd);
    hostRenderSetVectorRuns(s.vectorRuns);
    hostRenderSetWideRuns(s.widest);
    hostRenderStates& st = hostRenderGetStates();
    st.textureRaster = s.tex ? s.tex->raster : nullptr;
    st.filter = s.filter;
    st.addressU = s.addressU;
    st.addressV = s.addressV;
    st.borderColor = kBorder;
    st.shadeMode = s.flat ? rwSHADEMODEFLAT : rwSHADEMODEGOURAUD;
    st.vertexAlpha = s.vertexAlpha;
    st.srcBlend = s.alphaBlend || s.addedByAlpha ? rwBLENDSRCALPHA : rwBLENDONE;
    st.destBlend = s.alphaBlend ? rwBLENDINVSRCALPHA
                                : (s.additive || s.addedByAlpha ? rwBLENDONE : rwBLENDZERO);
    st.fogEnable = s.fogOn;
    st.fogType = rwFOGTYPELINEAR;
    st.fogColor = kFog;
    st.alphaCompare = s.compare;
    const vertexSet vs = corners(s);
    if (s.mesh) {
        drawMesh(s);
    } else {
        hostRenderTriangle(vs.v[0], vs.v[1], vs.v[2]);
        hostRenderTriangle(vs.v[0], vs.v[2], vs.v[3]);
    }
    hostRenderSetVectorRuns(true);
    hostRenderSetWideRuns(2);
    hostRenderResetStates();

    std::vector<std::string> bad;
    for (int py = 0; py < H; py++) {
        for (int px = 0; px < W; px++) {
            const exact e = exactAt(s, vs, px, py);
            const uint8_t* got = colour->pixels + (py * W + px) * 4;
            const uint8_t dst[4] = {background(px, py, 0), background(px, py, 1),
                                    background(px, py, 2), background(px, py, 3)};
            auto texKey = [&](double f) {
                return s.filter == rwFILTERNEAREST
                           ? std::floor(f)
                           : std::floor(f - 0.5) * 512 +
                                 std::floor((f - 0.5 - std::floor(f - 0.5)) * 256 + 0.5);
            };
            const std::vector<double> us = around(e.fu, s.slackTexel, 1.0 / 1024, texKey);
            const std::vector<double> vs2 = around(e.fv, s.slackTexel, 1.0 / 1024, texKey);
            const std::vector<double> fogs =
                s.fogOn && s.slackFog > 0
                    ? std::vector<double>{e.fog - s.slackFog, e.fog, e.fog + s.slackFog}
                    : std::vector<double>{e.fog};
            const std::vector<double> alphas = around(e.c[3], s.slackColour, 0.25, byteOf);
            for (int ch = 0; ch < 4; ch++) {
                const std::vector<double> cs = around(e.c[ch], s.slackColour, 0.25, byteOf);
                // Every attribute within its slack, until one gives the renderer's value
                // (the exact attributes first, as a pixel far from a rounding has them).
                bool found = false;
                int wanted = -1;
                for (size_t ic = 0; ic < cs.size() && !found; ic++)
                    for (size_t ia = 0; ia < alphas.size() && !found; ia++)
                        for (size_t iu = 0; iu < us.size() && !found; iu++)
                            for (size_t iv = 0; iv < vs2.size() && !found; iv++)
                                for (size_t ifog = 0; ifog < fogs.size() && !found; ifog++) {
                                    exact t = e;
                                    t.c[ch] = cs[ic];
                                    t.c[3] = ch == 3 ? cs[ic] : alphas[ia];
                                    t.fu = us[iu];
                                    t.fv = vs2[iv];
                                    t.fog = fogs[ifog];
                                    const int want = expectChannel(s, t, ch, dst);
                                    found = want == got[ch];
                                    if (wanted < 0)
                                        wanted = want;
                                }
                if (!found && bad.size() < 6)
                    bad.push_back(
                        "pixel (" + std::to_string(px) + ", " + std::to_string(py) + ") channel " +
                        std::to_string(ch) + ": " + std::to_string(got[ch]) + ", the rules give " +
                        std::to_string(wanted) + " (colour " + std::to_string(e.c[ch]) +
                        ", texel " + std::to_string(e.fu) + ", " + std::to_string(e.fv) + ", fog " +
                        std::to_string(e.fog) + ")");
                else if (!found)
                    bad.push_back("...");
            }
        }
    }
    RwRasterDestroy(colour);
    return bad;
}

struct renderReference : ::testing::Test {
    void SetUp() override { ASSERT_TRUE(startKit()); }
    void TearDown() override { hostRwReset(); }
};

// Texel coordinates in 1/65536 texel per pixel whose fractions stay 32/65536 or more away
// from every rounding of a 1/256 weight: slopes of 64 modulo 256 in those units, and a value
// of 32 modulo 256 at the first pixel centre. The steps of the renderer then cannot cross a
// rounding, and every weight is one the rounding decides (k + 1/8, 3/8, 5/8 or 7/8 of 1/256).
constexpr double U = 1.0 / 65536;
plane texels(double atFirst, double perX, double perY) {
    // atFirst is at the centre of pixel (0, 0), half a pixel in from the screen's corner;
    // bilinear coordinates are measured from the texel centres, half a texel on.
    const double c = atFirst * U + 0.5 - 0.5 * perX * U - 0.5 * perY * U;
    return {c, perX * U, perY * U};
}

} // namespace

TEST_F(renderReference, ColoursTexturesFogAndBlendingFollowTheRules) {
    const texture t8(8, 8, 11), t6(6, 5, 23);
    // Colours whose fractions fall all over, inside 0 .. 255 at every corner.
    const plane red{10.3, 2.71828, 0.77}, green{200.2, -1.3137, 3.1}, blue{128.45, 0.6180, -2.2};
    const plane alpha{30.7, 2.1, 3.3}, opaque{255, 0, 0}, white{255, 0, 0};
    // Along x only, then turned, then with perspective.
    const plane uAlong = texels(-3 * 65536 + 32, 256 * 76 + 64, 0);
    const plane vDown = texels(-65536 + 32 + 64 * 256, 0, 256 * 97 + 192);
    const plane uTurned = texels(-5 * 65536 + 32, 256 * 60 + 64, 256 * 150 + 128);
    const plane vTurned = texels(2 * 65536 + 32, -(256 * 45 + 64), 256 * 70 + 192);
    // Fog distance d = (x - 0.5) / 8: pixel k's centre lies at k / 8, so columns 16, 24, 32
    // and 48 sit exactly on 2, 3, 4 and 6.
    const plane fogRamp{-0.5 / 8, 1.0 / 8, 0};

    std::vector<scene> scenes;
    auto add = [&](scene s) { scenes.push_back(s); };
    {
        scene s;
        s.name = "shaded colours";
        s.r = red, s.g = green, s.b = blue, s.a = opaque;
        add(s);
        s.name = "shaded colours, pixel by pixel";
        s.vectorRuns = false;
        add(s);
        s.name = "shaded colours with vertex alpha, blended";
        s.vectorRuns = true;
        s.a = alpha, s.vertexAlpha = true, s.alphaBlend = true;
        add(s);
        s.name = "shaded colours with vertex alpha, added by alpha";
        s.alphaBlend = false, s.addedByAlpha = true;
        add(s);
        s.name = "flat colour";
        s.flat = true, s.alphaBlend = false, s.addedByAlpha = false, s.vertexAlpha = false;
        s.r = {100.6, 0, 0}, s.g = {50.4, 0.5, 0}, s.b = {7.7, 0, 0.1};
        add(s);
    }
    {
        scene s;
        s.name = "linear fog from 2 to 6";
        s.r = red, s.g = green, s.b = blue, s.a = opaque, s.fog = fogRamp;
        s.fogOn = true, s.fogStart = 2, s.fogEnd = 6;
        add(s);
        s.name = "fog ending where it starts";
        s.fogStart = 4, s.fogEnd = 4;
        add(s);
        s.name = "fog ending before it starts";
        s.fogStart = 6, s.fogEnd = 3;
        add(s);
        s.name = "fog on a flat colour";
        s.flat = true, s.fogStart = 2, s.fogEnd = 6;
        s.r = {100.6, 0, 0}, s.g = {50.4, 0, 0}, s.b = {7.7, 0, 0};
        add(s);
    }
    for (bool vector : {true, false}) {
        scene s;
        s.name = vector ? "bilinear along rows" : "bilinear along rows, pixel by pixel";
        s.r = s.g = s.b = white, s.a = opaque, s.tex = &t8, s.u = uAlong, s.v = vDown;
        s.vectorRuns = vector;
        add(s);
        s.name = vector ? "bilinear turned, shaded, blended, compared"
                        : "bilinear turned, shaded, blended, compared, pixel by pixel";
        s.r = red, s.g = green, s.b = blue, s.a = alpha, s.vertexAlpha = true, s.alphaBlend = true;
        s.u = uTurned, s.v = vTurned;
        s.compare = {GX_GEQUAL, 40, GX_AOP_AND, GX_ALWAYS, 0};
        add(s);
        s.name = vector ? "point sampled turned" : "point sampled turned, pixel by pixel";
        s.filter = rwFILTERNEAREST;
        add(s);
    }
    for (int mode : {rwTEXTUREADDRESSMIRROR, rwTEXTUREADDRESSCLAMP, rwTEXTUREADDRESSBORDER,
                     rwTEXTUREADDRESSWRAP}) {
        for (int filter : {rwFILTERLINEAR, rwFILTERNEAREST}) {
            // From 3 texels before the texture to 16 after it: both ends of every mode.
            scene s;
            const char* modes[] = {"", "wrap", "mirror", "clamp", "border"};
            s.name = std::string("addressing ") + modes[mode] +
                     (filter == rwFILTERLINEAR ? ", bilinear" : ", point sampled");
            s.r = red, s.g = green, s.b = blue, s.a = opaque, s.tex = &t8;
            s.u = uAlong, s.v = vTurned, s.addressU = s.addressV = mode, s.filter = filter;
            add(s);
            s.name += ", a texture of 6 by 5";
            s.tex = &t6;
            add(s);
        }
    }
    for (bool vector : {true, false}) {
        // Clamped texels of a texture of 6 by 5 (drawn row by row, exactly), white, copied
        // and added to the background: with v the same along each row and with v changing
        // along them, bilinear and point sampled.
        const char* how = vector ? "" : ", pixel by pixel";
        for (bool added : {false, true})
            for (bool along : {true, false})
                for (int filter : {rwFILTERLINEAR, rwFILTERNEAREST}) {
                    scene s;
                    s.name = std::string("clamped 6 by 5, ") +
                             (along ? "v along the rows" : "v across the rows") +
                             (filter == rwFILTERLINEAR ? ", bilinear" : ", point sampled") +
                             (added ? ", added" : ", copied") + how;
                    s.r = s.g = s.b = white, s.a = opaque, s.tex = &t6;
                    s.u = along ? uAlong : uTurned, s.v = along ? vDown : vTurned;
                    s.addressU = s.addressV = rwTEXTUREADDRESSCLAMP, s.filter = filter;
                    s.additive = added, s.vectorRuns = vector;
                    add(s);
                }
    }
    {
        scene s;
        s.name = "bilinear with fog";
        s.r = s.g = s.b = white, s.a = opaque, s.tex = &t8, s.u = uTurned, s.v = vTurned;
        s.fog = fogRamp, s.fogOn = true, s.fogStart = 2, s.fogEnd = 6;
        add(s);
    }
    {
        // Perspective: q from 1 at the left to 0.5 at the right, one colour all over; then
        // q to 0.9, colours and texels varying. The renderer finds the attributes exactly
        // every few pixels and steps between, so the slack there is wider.
        scene s;
        s.name = "perspective, one colour";
        s.q = {1, -0.5 / W, 0};
        s.r = {100.6, -100.6 * 0.5 / W, 0}, s.g = {50.4, -50.4 * 0.5 / W, 0};
        s.b = {7.7, -7.7 * 0.5 / W, 0}, s.a = {255, -255 * 0.5 / W, 0};
        add(s);
        s.name = "perspective, shaded and textured";
        s.r = {220, -2.2, 0.4}, s.g = {30, 1.1, 2.2}, s.b = {128, -0.3, -3.1};
        s.tex = &t8, s.u = {1.3, 0.21, 0.02}, s.v = {0.6, 0.01, 0.17};
        s.q = {1, -0.1 / W, 0};
        s.slackColour = 0.06, s.slackTexel = 0.007;
        add(s);
        // Lightning's blend (source alpha and one) with perspective, untextured and textured.
        s.name = "perspective, shaded and textured, added by alpha";
        s.a = alpha, s.vertexAlpha = true, s.addedByAlpha = true;
        add(s);
        s.name = "perspective, shaded, added by alpha";
        s.tex = nullptr;
        add(s);
    }

    // The drawings without perspective again as meshes of small triangles (not the flat
    // colours: each triangle takes its own first corner's).
    const size_t quads = scenes.size();
    for (size_t i = 0; i < quads; i++) {
        if (scenes[i].flat || scenes[i].q.dx != 0 || scenes[i].q.dy != 0)
            continue;
        scene s = scenes[i];
        s.mesh = true;
        s.name += ", as small triangles";
        add(s);
    }
    // Those with fog or perspective again without the 256-bit instructions (the triangles'
    // planes are then set up two values at a time, not four).
    const size_t drawings = scenes.size();
    for (size_t i = 0; i < drawings; i++) {
        if (!scenes[i].fogOn && scenes[i].q.dx == 0 && scenes[i].q.dy == 0)
            continue;
        scene s = scenes[i];
        s.widest = 0;
        s.name += ", four pixels at a time";
        add(s);
    }

    for (const scene& s : scenes) {
        SCOPED_TRACE(s.name);
        const std::vector<std::string> bad = drawAndCompare(s);
        EXPECT_TRUE(bad.empty()) << bad.size() << " channels differ: " << bad[0];
        for (size_t i = 1; i < bad.size() && i < 4; i++)
            ADD_FAILURE() << bad[i];
    }
}

// Every pair of tests and every way of joining them, on each alpha from 0 to 255 (so on
// and beside both references).
TEST_F(renderReference, EveryAlphaCompareCombination) {
    // A row of 256 pixels whose alpha is the pixel's column.
    constexpr int N = 256;
    RwRaster* colour = RwRasterCreate(N, 1, 0, rwRASTERTYPECAMERA);
    for (bool vector : {true, false}) {
        for (bool fog : {false, true}) {
            for (int comp0 = GX_NEVER; comp0 <= GX_ALWAYS; comp0++) {
                for (int comp1 = GX_NEVER; comp1 <= GX_ALWAYS; comp1++) {
                    for (int op = GX_AOP_AND; op <= GX_AOP_XNOR; op++) {
                        for (auto [ref0, ref1] : {std::pair{100, 180}, {180, 100}, {0, 255}}) {
                            std::memset(colour->pixels, 7, N * 4);
                            hostRenderResetStates();
                            hostRenderSetTarget(colour, nullptr, 10.0f, 20.0f);
                            hostRenderSetVectorRuns(vector);
                            hostRenderStates& st = hostRenderGetStates();
                            st.srcBlend = rwBLENDONE;
                            st.destBlend = rwBLENDZERO;
                            st.vertexAlpha = 1;
                            st.fogEnable = fog; // through the pixel-by-pixel pipeline
                            st.alphaCompare = {comp0, static_cast<RwUInt8>(ref0), op, comp1,
                                               static_cast<RwUInt8>(ref1)};
                            auto vert = [](float x, float y, float a) {
                                hostRenderVertex v{};
                                v.x = x, v.y = y, v.z = 0.5f, v.q = 1.0f;
                                v.r = 200, v.g = 100, v.b = 50, v.a = a;
                                return v;
                            };
                            // Alpha x - 0.5 at screen x: pixel k's centre takes k.
                            const hostRenderVertex a = vert(0, 0, -0.5f), b = vert(N, 0, N - 0.5f),
                                                   c = vert(N, 1, N - 0.5f), d = vert(0, 1, -0.5f);
                            hostRenderTriangle(a, b, c);
                            hostRenderTriangle(a, c, d);
                            int wrong = 0, first = -1;
                            for (int k = 0; k < N; k++) {
                                const hostGXAlphaCompare ac = st.alphaCompare;
                                const bool drawn = passes(ac, k);
                                const uint8_t* p = colour->pixels + k * 4;
                                const bool was =
                                    p[0] == 200 && p[1] == 100 && p[2] == 50 && p[3] == k;
                                const bool untouched =
                                    p[0] == 7 && p[1] == 7 && p[2] == 7 && p[3] == 7;
                                if (drawn ? !was : !untouched) {
                                    wrong++;
                                    if (first < 0)
                                        first = k;
                                }
                            }
                            EXPECT_EQ(wrong, 0)
                                << "compare " << comp0 << " " << ref0 << " op " << op << " "
                                << comp1 << " " << ref1 << (vector ? "" : ", pixel by pixel")
                                << (fog ? ", fogged" : "") << ": first wrong alpha " << first;
                        }
                    }
                }
            }
        }
    }
    hostRenderSetVectorRuns(true);
    hostRenderResetStates();
    RwRasterDestroy(colour);
}
