/*
 * Lays out and draws the bosses' health meter. Layout turns the record's per-bar unit and filled
 * counts into one flat list of MeterQuad records in meter units, the frame first and then each
 * bar's units through LayoutInner. RenderBar turns one quad into a four-vertex immediate-mode
 * strip with the raster of its slot. FindTextures fills those slots first; an empty slot draws
 * untextured. Render and RenderInner write the same quad buffer and vertex array.
 */
#include "game/enemy/zNMEHealthMeter.h"

#include "core/math/xMath3.h"
#include "core/pack/xST.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "game/render/zRenderState.h"
#include "host/gfx/hostRwIm3D.h"
#include "host/gfx/hostRwRaster.h"
#include "host/gfx/hostRwRenderState.h"

namespace NMEHealthMeter {

namespace {

constexpr xColor_tag kWhite = {255, 255, 255, 255};
// kUnit is the body length of one unit and the base width of one unit quad; kCap is the width of
// an end cap or separator. A bar of 10 units has a body 0.135 long.
constexpr float kUnit = 0.0135f;
constexpr float kCap = 0.04f;
constexpr int32_t kMeterPreset = 17;
// The units a bar draws are bounded by what one bar can show; the boss's counts are data.
constexpr int32_t kMaxQuads = 256;

// The gradient ends of bars 1, 2 and 3.
constexpr xColor_tag kGrad[3][2] = {
    {{170, 255, 0, 255}, {0, 255, 0, 255}},
    {{255, 170, 0, 255}, {170, 255, 0, 255}},
    {{255, 0, 0, 255}, {255, 170, 0, 255}},
};

// The step is truncated toward zero before it is added: from 170 to 0 at k 0.5 gives 170 + (-85) =
// 85.
uint8_t lerpChannel(uint8_t a, uint8_t b, float k) {
    return static_cast<uint8_t>(static_cast<int32_t>(a) +
                                static_cast<int32_t>(k * static_cast<float>(int32_t(b) - a)));
}

xColor_tag lerpColour(const xColor_tag& a, const xColor_tag& b, float k) {
    return {lerpChannel(a.r, b.r, k), lerpChannel(a.g, b.g, k), lerpChannel(a.b, b.b, k), 255};
}

// A full buffer drops the quad; n counts only stored quads, so a caller's count never passes cap.
void put(MeterQuad* out, int32_t cap, int32_t& n, int32_t raster, float x, float r0, float r1,
         float r2, float r3, float u0, float v0, float u1, float v1, xColor_tag c0, xColor_tag c1) {
    if (n >= cap)
        return;
    out[n++] = {raster, x, {r0, r1, r2, r3}, {u0, v0}, {u1, v1}, c0, c1};
}

// The raster of the texture asset of that name; null when the scene holds none of that kind.
RwRaster* textureRaster(const char* name) {
    uint32_t size = 0;
    void* t = xSTFindAssetOfType(xStrHash(name), xFourCC('R', 'W', 'T', 'X'), &size);
    return t != nullptr && size != 0 ? static_cast<RwTexture*>(t)->raster : nullptr;
}

// Scratch for Render and RenderInner: room for 256 units in each of three bars plus the eight
// frame quads.
RwIm3DVertex sMeterVerts[4];
MeterQuad sQuads[kMaxQuads * 3 + FRAME_QUADS];

} // namespace

int32_t MeterData::LayoutInner(MeterQuad* out, int32_t cap, float x, int32_t filled, int32_t n,
                               int32_t bar) {
    // A bar without units has nothing to divide among them.
    if (n <= 0 || filled <= 0 || bar < 1 || bar > 3)
        return 0;
    if (filled > n)
        filled = n;
    // Each unit widens by its share of 0.02 (0.04 for bar 2): for 4 units of bar 1, w = 0.0135 +
    // 0.005 = 0.0185, and a full row spans 0.074.
    const float w = kUnit + (bar == 2 ? 0.04f : 0.02f) / static_cast<float>(n);
    float start = x + (bar == 3 ? 0.04f : 0.02f);
    // The fill's v grows with the filled share: 2 of 4 gives 0.75 and a full bar 1.0, against a
    // fixed 0.5 on the other side.
    const float v1 = 0.5f + 0.5f * static_cast<float>(filled) / static_cast<float>(n);
    const xColor_tag& a = kGrad[bar - 1][0];
    const xColor_tag& b = kGrad[bar - 1][1];
    int32_t count = 0;
    for (int32_t j = 0; j < filled; j++) {
        // Unit j takes the gradient from j/n to (j+1)/n, so a half-filled bar stops halfway along
        // its colours.
        const xColor_tag c0 = lerpColour(a, b, static_cast<float>(j) / static_cast<float>(n));
        const xColor_tag c1 = lerpColour(a, b, static_cast<float>(j + 1) / static_cast<float>(n));
        put(out, cap, count, RAST_UNIT, 0.0f, start, -0.44f, w, 0.02f, 0.0f, 0.5f, 1.0f, v1, c0,
            c1);
        start += w;
    }
    return count;
}

int32_t MeterData::Layout(MeterQuad* out, int32_t cap) const {
    int32_t n = 0;
    put(out, cap, n, RAST_ICON, 0.0f, -0.381f, -0.316f, 0.175f, 0.175f, 1, 0, 0, 1, kWhite, kWhite);
    float x = -0.206f;
    for (int32_t bar = 3; bar >= 1; bar--) {
        const int32_t units = this->units[bar - 1] > 0 ? this->units[bar - 1] : 0;
        const float len = kUnit * static_cast<float>(units);
        // Only bar 3 gets a leading cap: each later bar's leading slot is covered by the previous
        // bar's separator at x + kCap + len, which is the next cursor. With 10 units in bar 3 the
        // cursor moves from -0.206 to -0.031.
        if (bar == 3)
            put(out, cap, n, RAST_CAP, x, 0.0f, -0.41f, kCap, 0.08f, 1, 0, 0, 1, kWhite, kWhite);
        put(out, cap, n, RAST_BODY, x, kCap, -0.41f, len, 0.08f, 0, 0, 1, 1, kWhite, kWhite);
        put(out, cap, n, bar == 1 ? RAST_CAP : RAST_SEP, x, kCap + len, -0.41f, kCap, 0.08f, 0, 0,
            1, 1, kWhite, kWhite);
        if (n < cap)
            n += LayoutInner(out + n, cap - n, x, filled[bar - 1], units, bar);
        x += kCap + len;
    }
    return n;
}

void MeterData::RenderBar(RwRaster* raster, float x, const float* rect, const float* uv0,
                          const float* uv1, xColor_tag c0, xColor_tag c1) {
    // Column 0 takes uv1's u and column 1 takes uv0's: a body quad with uv0 (0, 0) and uv1 (1, 1)
    // puts u 1 on its first column and 0 on its second.
    for (int32_t k = 0; k < 2; k++) {
        const float mx = x + rect[0] + static_cast<float>(k) * rect[2];
        float u = uv0[0] + static_cast<float>(1 - k) * (uv1[0] - uv0[0]);
        while (u > 1.0f)
            u -= 1.0f;
        const xColor_tag& c = k == 0 ? c0 : c1;
        for (int32_t row = 0; row < 2; row++) {
            RwIm3DVertex* v = &sMeterVerts[2 * k + row];
            // Row 0 is the top edge and row 1 lies rect[3] below; the order top, bottom, top,
            // bottom makes the strip two triangles.
            const float my = row == 0 ? rect[1] : rect[1] - rect[3];
            // Meter x is mirrored and scaled by 1.3, y is scaled by 1.74, and every point sits at
            // depth 1.
            RwIm3DVertexSetPos(v, -1.3f * mx, 1.74f * my, 1.0f);
            RwIm3DVertexSetNormal(v, 0.0f, 0.0f, 0.0f);
            RwIm3DVertexSetRGBA(v, c.r, c.g, c.b, c.a);
            RwIm3DVertexSetU(v, u);
            RwIm3DVertexSetV(v, row == 0 ? uv0[1] : uv1[1]);
        }
    }
    RwUInt32 flags = rwIM3D_VERTEXXYZ | rwIM3D_VERTEXRGBA;
    // Without a raster the UV flag stays off and the texture state is cleared, so the previous
    // quad's raster is not drawn again.
    if (raster != nullptr) {
        RwRenderStateSet(rwRENDERSTATETEXTURERASTER, raster);
        flags |= rwIM3D_VERTEXUV;
    } else {
        RwRenderStateSet(rwRENDERSTATETEXTURERASTER, nullptr);
    }
    // The meter is drawn in the enemies' HUD pass, through the HUD camera: its points are in
    // that camera's own space (a parallel view one unit across each way from the middle of the
    // screen), not in the world, so no matrix places them.
    if (RwIm3DTransform(sMeterVerts, 4, nullptr, flags) != nullptr) {
        RwIm3DRenderPrimitive(rwPRIMTYPETRISTRIP);
        RwIm3DEnd();
    }
}

void MeterData::RenderInner(float x, int32_t filled, int32_t units, int32_t bar) {
    const int32_t n = LayoutInner(sQuads, kMaxQuads, x, filled, units, bar);
    for (int32_t i = 0; i < n; i++)
        RenderBar(rasters[RAST_UNIT], sQuads[i].x, sQuads[i].rect, sQuads[i].uv0, sQuads[i].uv1,
                  sQuads[i].c0, sQuads[i].c1);
}

void MeterData::FindTextures() {
    rasters[RAST_BODY] = textureRaster("fx_boss_bar");
    rasters[RAST_UNIT] = textureRaster("fx_boss_graph");
    rasters[RAST_CAP] = textureRaster("fx_boss_solid_bar");
    rasters[RAST_SEP] = textureRaster("fx_boss_broken_bar");
    rasters[RAST_ICON] = nullptr;
    // The icon takes the first of these names found in the scene.
    for (const char* face : {"uii_boss_meter_b101", "uii_boss_meter_b201", "uii_boss_meter_b301",
                             "uii_boss_meter_b401"}) {
        rasters[RAST_ICON] = textureRaster(face);
        if (rasters[RAST_ICON] != nullptr)
            break;
    }
    // The layout values sit in the record for the meter; its drawing has its own.
    unused18[0] = 0.14f;
    unused18[1] = 0.25f;
}

void MeterData::Render() {
    int32_t before = zRenderStateCurrent();
    // A current preset of 0 is restored as 1.
    if (before == 0)
        before = 1;
    zRenderState(kMeterPreset);
    const int32_t n = Layout(sQuads, kMaxQuads * 3 + FRAME_QUADS);
    for (int32_t i = 0; i < n; i++)
        RenderBar(rasters[sQuads[i].raster], sQuads[i].x, sQuads[i].rect, sQuads[i].uv0,
                  sQuads[i].uv1, sQuads[i].c0, sQuads[i].c1);
    zRenderState(before);
}

} // namespace NMEHealthMeter
