/*
 * Turns particle groups into immediate-mode triangles in the engine's shared render buffer, with
 * indices in region 0 counted by count[0] and vertices in region 1 counted by count[1]. Each
 * render entry calls begin to copy the current camera matrix and bind the system's texture. It
 * then pushes one quad or triangle per particle, flushing when the buffer fills, and finishes with
 * flush, which draws and empties the buffer. The hooks must be installed before any drawing,
 * because the push functions use the buffer and euler directly.
 */
#include "platform/render/iParMgr.h"

#include "core/math/xMath3.h"
#include "core/particle/xPar.h"
#include "core/render/xRenderBuffer.h"
#include "host/gfx/hostRwCamera.h"
#include "host/gfx/hostRwFrame.h"
#include "host/gfx/hostRwIm3D.h"
#include "host/gfx/hostRwRaster.h"
#include "host/gfx/hostRwRenderState.h"

namespace {

iParMgrHooks sHooks{};

constexpr float TWO_PI = 6.2831855f;
// The tail of a streak lies this many steps of its velocity behind the particle.
constexpr float STREAK_STEPS = 5.0f;

float rotAngle(uint8_t value) {
    // Maps a byte to a full turn: 64 gives about 1.58 rad, and 255 gives 2π, the same angle as 0.
    return TWO_PI * static_cast<float>(value) / 255.0f;
}

RwImVertexIndex* indices() {
    return reinterpret_cast<RwImVertexIndex*>(sHooks.buffer->region[0]);
}

RwIm3DVertex* vertices() {
    return reinterpret_cast<RwIm3DVertex*>(sHooks.buffer->region[1]);
}

void flush() {
    xRenderBuffer& b = *sHooks.buffer;
    if (b.count[1] > 0) {
        // Our kit reads positions and colours only when the flags ask for them.
        const RwUInt32 flags = rwIM3D_VERTEXUV | rwIM3D_VERTEXXYZ | rwIM3D_VERTEXRGBA;
        if (RwIm3DTransform(vertices(), static_cast<RwUInt32>(b.count[1]), nullptr, flags)) {
            // Quads write indices; streak triangles write none, so they take the non-indexed path.
            if (b.count[0] != 0)
                RwIm3DRenderIndexedPrimitive(rwPRIMTYPETRILIST, indices(), b.count[0]);
            else
                RwIm3DRenderPrimitive(rwPRIMTYPETRILIST);
            RwIm3DEnd();
        }
    }
    // Counts are cleared even when nothing was drawn or the transform failed, so every render
    // entry ends with an empty buffer.
    b.count[0] = 0;
    b.count[1] = 0;
}

// Room for one more quad (6 indices, 4 vertices), flushing when there is none.
void makeQuadRoom() {
    const xRenderBuffer& b = *sHooks.buffer;
    if (b.count[0] + 6 > RENDER_BUFFER_INDICES || b.count[1] + 4 > RENDER_BUFFER_VERTICES)
        flush();
}

struct Cell {
    float left, right, top, bottom;
};

Cell cellOf(const xPar* p, const xParCmdTex* tex) {
    if (tex == nullptr)
        return {0.0f, 1.0f, 0.0f, 1.0f};
    // Example: unitWidth 0.25, x1 0 and column 2 give u from 0.5 to 0.75; rows work the same way
    // with unitHeight and y1. Without a texture command the whole texture is used.
    const float c = p->texIdx[0], r = p->texIdx[1];
    const float w = tex->unitWidth, h = tex->unitHeight, x = tex->x1, y = tex->y1;
    return {c * w + x, (c + 1.0f) * w + x, r * h + y, (r + 1.0f) * h + y};
}

void setVertex(RwIm3DVertex* v, const xVec3& pos, const xPar* p, float u, float tv) {
    RwIm3DVertexSetPos(v, pos.x, pos.y, pos.z);
    RwIm3DVertexSetRGBA(v, p->color[0], p->color[1], p->color[2], p->color[3]);
    RwIm3DVertexSetU(v, u);
    RwIm3DVertexSetV(v, tv);
}

// Appends four corners with their texture coordinates and six indices (relative to the
// first corner).
void pushQuad(const xPar* p, const xVec3 (&q)[4], const float (&uv)[4][2],
              const uint16_t (&order)[6]) {
    xRenderBuffer& b = *sHooks.buffer;
    RwIm3DVertex* v = vertices() + b.count[1];
    for (int i = 0; i < 4; i++)
        setVertex(&v[i], q[i], p, uv[i][0], uv[i][1]);
    RwImVertexIndex* idx = indices() + b.count[0];
    for (int i = 0; i < 6; i++)
        idx[i] = static_cast<RwImVertexIndex>(b.count[1] + order[i]);
    b.count[0] += 6;
    b.count[1] += 4;
}

// The common start: face the camera in update and take the system's texture. A system
// whose texture is missing keeps the raster of the drawing before, or none when
// `clearWithout`.
bool begin(void* sys, bool clearWithout) {
    if (sHooks.buffer == nullptr)
        return false;
    xRenderBuffer& b = *sHooks.buffer;
    RwCamera* cam = RwCameraGetCurrentCamera();
    RwFrame* frame = cam != nullptr ? RwCameraGetFrame(cam) : nullptr;
    // Without a current camera frame nothing is drawn and the buffer is left as it was.
    if (frame == nullptr)
        return false;
    // Sprites and streaks build their corners from the negated right and up axes stored here,
    // which keeps them facing the camera.
    const RwMatrix* m = RwFrameGetMatrix(frame);
    b.camMat.right = {m->right.x, m->right.y, m->right.z};
    b.camMat.up = {m->up.x, m->up.y, m->up.z};
    b.camMat.at = {m->at.x, m->at.y, m->at.z};
    b.camMat.pos = {m->pos.x, m->pos.y, m->pos.z};
    b.negRight = {-m->right.x, -m->right.y, -m->right.z};
    b.negUp = {-m->up.x, -m->up.y, -m->up.z};

    RwTexture* tex = sHooks.sysTexture != nullptr ? sHooks.sysTexture(sys) : nullptr;
    if (tex != nullptr) {
        // A texture without a raster also leaves the previous raster bound.
        if (tex->raster != nullptr)
            RwRenderStateSet(rwRENDERSTATETEXTURERASTER, tex->raster);
    } else if (clearWithout) {
        RwRenderStateSet(rwRENDERSTATETEXTURERASTER, nullptr);
    }
    return true;
}

xVec3 add(const xVec3& a, const xVec3& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
xVec3 sub(const xVec3& a, const xVec3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
xVec3 scale(const xVec3& a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}

void pushGround(const xPar* p, const xParCmdTex* tex) {
    makeQuadRoom();
    xMat3x3 rot;
    sHooks.euler(&rot, rotAngle(p->rot[0]), rotAngle(p->rot[1]), rotAngle(p->rot[2]));
    const float h = p->size * 0.5f;
    // Corners are (-r,-a), (+r,+a), (+r,-a), (-r,+a) around the position, so triangles 0,1,2 and
    // 3,0,1 share the diagonal from corner 0 to corner 1.
    const xVec3 r = scale(rot.right, h), a = scale(rot.at, h);
    const xVec3 q[4] = {sub(sub(p->pos, r), a), add(add(p->pos, r), a), sub(add(p->pos, r), a),
                        add(sub(p->pos, r), a)};
    const Cell c = cellOf(p, tex);
    const float uv[4][2] = {
        {c.left, c.top}, {c.right, c.bottom}, {c.right, c.top}, {c.left, c.bottom}};
    pushQuad(p, q, uv, {0, 1, 2, 3, 0, 1});
}

void pushSprite(const xPar* p, const xParCmdTex* tex) {
    const xRenderBuffer& b = *sHooks.buffer;
    const float h = p->size * 0.5f;
    // There is no makeQuadRoom call here; the sprite loop checks the counts after each quad
    // instead.
    const xVec3 r = scale(b.negRight, h), u = scale(b.negUp, h);
    const xVec3 q[4] = {sub(sub(p->pos, r), u), add(add(p->pos, r), u), sub(add(p->pos, r), u),
                        add(sub(p->pos, r), u)};
    const Cell c = cellOf(p, tex);
    const float uv[4][2] = {
        {c.left, c.top}, {c.right, c.bottom}, {c.right, c.top}, {c.left, c.bottom}};
    pushQuad(p, q, uv, {0, 1, 2, 3, 0, 1});
}

void renderStreaks(void* sys, xParGroup* group) {
    // Passing true unbinds the raster for textureless systems, so streaks never draw with another
    // system's texture.
    if (!begin(sys, true))
        return;
    xRenderBuffer& b = *sHooks.buffer;
    for (xPar* p = group != nullptr ? group->first : nullptr; p != nullptr; p = p->next) {
        // Example: velocity (0, 1, 0) at the origin puts the tail at (0, -5, 0). The two tail
        // corners sit size either side along the camera's left axis, and the tip at the particle
        // gets u 0.5.
        const xVec3 t = sub(p->pos, scale(p->vel, STREAK_STEPS));
        const xVec3 s = scale(b.negRight, p->size);
        RwIm3DVertex* v = vertices() + b.count[1];
        setVertex(&v[0], add(t, s), p, 1.0f, 0.0f);
        setVertex(&v[1], sub(t, s), p, 0.0f, 0.0f);
        setVertex(&v[2], p->pos, p, 0.5f, 1.0f);
        b.count[1] += 3;
        if (b.count[1] + 3 > 477)
            flush();
    }
    flush();
}

} // namespace

void iParMgrSetHooks(const iParMgrHooks& hooks) {
    sHooks = hooks;
}

void iParMgrInit() {}
void iParMgrUpdate(float) {}
void iParMgrRender() {}

void iRenderPushFlat(xPar* p, xParCmdTex* tex) {
    makeQuadRoom();
    xMat3x3 rot;
    sHooks.euler(&rot, rotAngle(p->rot[0]), 0.0f, 0.0f);
    const float h = p->size * 0.5f;
    // Dropping the y parts of the axes keeps the square in the horizontal plane at the particle's
    // height.
    const xVec3 r = {rot.right.x * h, 0.0f, rot.right.z * h};
    const xVec3 a = {rot.at.x * h, 0.0f, rot.at.z * h};
    // Corners run round the square in order, so triangles 0,1,2 and 0,2,3 cover it.
    const xVec3 q[4] = {sub(sub(p->pos, r), a), sub(add(p->pos, r), a), add(add(p->pos, r), a),
                        add(sub(p->pos, r), a)};
    const Cell c = cellOf(p, tex);
    const float uv[4][2] = {
        {c.left, c.top}, {c.right, c.top}, {c.right, c.bottom}, {c.left, c.bottom}};
    pushQuad(p, q, uv, {0, 1, 2, 0, 2, 3});
}

void iRenderPushQuadStreak(xPar* p, xParCmdTex* tex) {
    makeQuadRoom();
    const xVec3 t = sub(p->pos, scale(p->vel, STREAK_STEPS));
    const xVec3 s = scale(sHooks.buffer->negRight, p->size);
    // The quad is 2 × size across and runs from the particle back to the tail, split like the flat
    // squares.
    const xVec3 q[4] = {sub(p->pos, s), sub(t, s), add(t, s), add(p->pos, s)};
    const Cell c = cellOf(p, tex);
    const float uv[4][2] = {
        {c.left, c.top}, {c.right, c.top}, {c.right, c.bottom}, {c.left, c.bottom}};
    pushQuad(p, q, uv, {0, 1, 2, 0, 2, 3});
}

void iParMgrRenderParSys_Sprite(void* sys, xParGroup* group) {
    if (!begin(sys, false))
        return;
    const xRenderBuffer& b = *sHooks.buffer;
    for (xPar* p = group != nullptr ? group->first : nullptr; p != nullptr; p = p->next) {
        pushSprite(p, group->cmdTex);
        if (b.count[0] > 954 || b.count[1] > 476)
            flush();
    }
    flush();
}

void iParMgrRenderParSys_Streak(void* sys, xParGroup* group) {
    renderStreaks(sys, group);
}

void iParMgrRenderParSys_InvStreak(void* sys, xParGroup* group) {
    renderStreaks(sys, group);
}

void iParMgrRenderParSys_Flat(void* sys, xParGroup* group) {
    if (!begin(sys, false))
        return;
    // Room checks happen inside each push, so the loop needs no count test.
    for (xPar* p = group != nullptr ? group->first : nullptr; p != nullptr; p = p->next)
        iRenderPushFlat(p, group->cmdTex);
    flush();
}

// Static systems are not drawn.
void iParMgrRenderParSys_Static(void*, xParGroup*) {}

void iParMgrRenderParSys_Ground(void* sys, xParGroup* group) {
    if (!begin(sys, false))
        return;
    for (xPar* p = group != nullptr ? group->first : nullptr; p != nullptr; p = p->next)
        pushGround(p, group->cmdTex);
    flush();
}

void iParMgrRenderParSys_QuadStreak(void* sys, xParGroup* group) {
    if (!begin(sys, true))
        return;
    for (xPar* p = group != nullptr ? group->first : nullptr; p != nullptr; p = p->next)
        iRenderPushQuadStreak(p, group->cmdTex);
    flush();
}
