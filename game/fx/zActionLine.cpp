/*
 * Keeps eight slots of pointers to line records owned by their callers, counts each active line's
 * time down every frame, and draws each active line as a four-vertex strip with one shared
 * texture. Init and SceneExit clear every slot, while Add and Remove fill and empty slots between
 * them.
 */
#include "game/fx/zActionLine.h"

#include "core/pack/xST.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "host/gfx/hostRwIm3D.h"
#include "host/gfx/hostRwRaster.h"
#include "host/gfx/hostRwRenderState.h"

namespace {

zActionLine* sActionLine[ZACTIONLINE_SLOTS] = {};
RwRaster* sActionLineRaster = nullptr;
// One strip, reused for every line; the normals are never set.
RwIm3DVertex sStripVert[4] = {};

constexpr uint32_t ASSET_RWTX = xFourCC('R', 'W', 'T', 'X');
// Vertex 1 takes (0, 0) as vertex 0 does.
constexpr float kStripUV[4][2] = {{0.0f, 0.0f}, {0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}};

} // namespace

void zActionLineInit() {
    for (zActionLine*& s : sActionLine)
        s = nullptr;
    sActionLineRaster = nullptr;
    // The texture is looked up by hashed name and RWTX type; when it is missing the raster stays
    // null, and that null is what Render sets.
    const RwTexture* tex = static_cast<const RwTexture*>(
        xSTFindAssetOfType(xStrHash("ACTIONLINES"), ASSET_RWTX, nullptr));
    if (tex != nullptr)
        sActionLineRaster = RwTextureGetRaster(tex);
}

void zActionLineUpdate(float dt) {
    for (zActionLine* l : sActionLine) {
        if (l == nullptr || (l->flags & 0x1) == 0)
            continue;
        // Time can go below zero; the active bit is cleared on the frame the time reaches 0, and
        // the slot stays filled.
        l->time -= dt;
        if (l->time <= 0.0f)
            l->flags &= ~0x1u;
    }
}

void zActionLineRender() {
    // Set once for all lines, before the loop.
    RwRenderStateSet(rwRENDERSTATETEXTURERASTER, sActionLineRaster);
    for (const zActionLine* l : sActionLine) {
        if (l == nullptr || (l->flags & 0x1) == 0)
            continue;
        for (int32_t i = 0; i < 4; i++) {
            RwIm3DVertex& v = sStripVert[i];
            RwIm3DVertexSetPos(&v, l->corners[i].x, l->corners[i].y, l->corners[i].z);
            RwIm3DVertexSetRGBA(&v, 255, 255, 255, 128);
            RwIm3DVertexSetU(&v, kStripUV[i][0]);
            RwIm3DVertexSetV(&v, kStripUV[i][1]);
        }
        // Each line is transformed and drawn on its own; a line whose transform fails is skipped
        // and gets no End call.
        if (RwIm3DTransform(sStripVert, 4, nullptr,
                            rwIM3D_VERTEXUV | rwIM3D_VERTEXXYZ | rwIM3D_VERTEXRGBA) != nullptr) {
            RwIm3DRenderPrimitive(rwPRIMTYPETRISTRIP);
            RwIm3DEnd();
        }
    }
}

bool zActionLineAdd(zActionLine* line, float time) {
    if (line == nullptr)
        return false;
    zActionLine** free = nullptr;
    // One pass finds either the line's own slot, which wins and stops the search, or else the
    // first empty slot, so a line is never held in two slots.
    for (zActionLine*& s : sActionLine) {
        if (s == line) {
            free = &s;
            break;
        }
        if (s == nullptr && free == nullptr)
            free = &s;
    }
    if (free == nullptr)
        return false;
    *free = line;
    line->time = time;
    line->flags |= 0x1;
    return true;
}

void zActionLineRemove(const zActionLine* line) {
    for (zActionLine*& s : sActionLine)
        if (s == line)
            s = nullptr;
}

void zActionLineSceneExit() {
    for (zActionLine*& s : sActionLine)
        s = nullptr;
    // Until Init finds the texture again, Render sets a null raster.
    sActionLineRaster = nullptr;
}

RwRaster* zActionLineRaster() {
    return sActionLineRaster;
}

const RwIm3DVertex* zActionLineStrip() {
    return sStripVert;
}
