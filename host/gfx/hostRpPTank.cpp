/*
 * Keeps particle tanks: atomics whose per-particle arrays are filled by callers through Lock, and
 * whose render callback draws every active particle as a quad. The arrays can hold position,
 * colour, size, matrix, rotation and texture coordinates. Each tank sits in a doubly linked list
 * and is found from its atomic by tankOf, helped by a small address-keyed cache; every entry point
 * goes through tankOf, so an atomic that is not a tank is ignored. renderTank builds four world
 * corners per particle and passes them to the shared quadBatch. The batch moves them to camera
 * space, tests them against the view volume, and sends inside work to the renderer in batches
 * while clipping the rest one triangle at a time. Each render is also recorded in a fixed draw
 * log.
 */
#include "host/gfx/hostRpPTank.h"

#include "host/gfx/hostRender.h"
#include "host/gfx/hostRwCamera.h"
#include "host/gfx/hostRwEngine.h"
#include "host/gfx/hostRwIm3D.h"
#include "host/gfx/hostRwMatrix.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The fields a tank can keep, in the order their arrays follow the record.
struct field {
    RwUInt32 flag;
    RwInt32 size;
};
// A field's position here is its index into tank::arrays, and size is the stride Lock reports. The
// texture-coordinate field holds two pairs per particle.
constexpr field kFields[] = {
    {rpPTANKDFLAGPOSITION, sizeof(RwV3d)},
    {rpPTANKDFLAGCOLOR, sizeof(RwRGBA)},
    {rpPTANKDFLAGSIZE, sizeof(RwV2d)},
    {rpPTANKDFLAGMATRIX, sizeof(RwMatrix)},
    {rpPTANKDFLAGNORMAL, sizeof(RwV3d)},
    {rpPTANKDFLAG2DROTATE, sizeof(RwReal)},
    {rpPTANKDFLAGVTX2TEXCOORDS, 2 * sizeof(RwTexCoords)},
};
constexpr int kFieldCount = sizeof(kFields) / sizeof(kFields[0]);

// The atomic comes first, so a tank's atomic is the tank.
struct tank {
    // Placed first so the atomic handed out starts the tank's block; tankOf still finds tanks
    // through the list, never by a cast.
    RpAtomic atomic;
    // max bounds active, and active is the number of particles rendered.
    RwInt32 max;
    RwInt32 active;
    RwUInt32 format;
    // Only the alpha-blending bit is changed here, by SetVertexAlpha; hostRpPTankInternalFlags
    // hands out the whole word.
    RwUInt32 internalFlags;
    RwInt32 srcBlend, destBlend;
    RwBool vertexAlpha;
    // Used for every particle when there is no texture-coordinate array: [0] belongs to the
    // top-left corner and [1] to the bottom-right.
    RwTexCoords constUV[2];
    RwRGBA constColor;            // for a tank without a colour array
    RwV2d constSize;              // for a tank without a size array
    RwUInt8* arrays[kFieldCount]; // null for a field the tank does not keep
    tank* prev;
    tank* next;
};

tank* sTanks = nullptr; // every live tank
// The tanks found last, by a few bits of their address: the pool asks after each of its 60
// tanks in turn while it sorts and grabs, which a walk of the list made slow.
constexpr int kFoundSlots = 64;
tank* sFound[kFoundSlots] = {};

// Drops the low six bits of the address and takes the rest modulo 64, so an atomic at 0x1040 lands
// in slot 1.
int foundSlot(const RpAtomic* atomic) {
    return static_cast<int>((reinterpret_cast<uintptr_t>(atomic) >> 6) % kFoundSlots);
}

// A hit needs the cached tank to own this very atomic. A miss walks the list and remembers what it
// finds; an unknown atomic returns null and leaves the slot as it was.
tank* tankOf(const RpAtomic* atomic) {
    tank*& slot = sFound[foundSlot(atomic)];
    if (slot != nullptr && &slot->atomic == atomic)
        return slot;
    for (tank* t = sTanks; t != nullptr; t = t->next)
        if (&t->atomic == atomic)
            return slot = t;
    return nullptr;
}

// Only a single flag matches; a mask of two flags returns -1.
int fieldIndex(RwUInt32 flag) {
    for (int i = 0; i < kFieldCount; i++)
        if (kFields[i].flag == flag)
            return i;
    return -1;
}

// Holds the first HOST_PTANK_DRAW_LOG renders since the last clear, while sLogCount keeps counting
// past that.
hostRpPTankDraw sLog[HOST_PTANK_DRAW_LOG];
int sLogCount = 0;
// Optional hook whose value is stored with each logged draw.
RwUInt32 (*sProbe)() = nullptr;

// Every per-corner array below is sized from this.
constexpr int kBatch = 80; // quads drawn together

// A batch of quads on their way to the renderer, as the kit's immediate-mode drawing takes
// them: each corner in camera space, placed on the screen when inside the view volume; the
// triangles inside it wait and are drawn together, in order, before one that must be
// clipped. (The same values and order as RwIm3DTransform and RwIm3DRenderIndexedPrimitive
// give, without their copies: the same pixels.)
struct quadBatch {
    const RwCamera* cam;
    hostCamProjection proj;
    hostRenderGuard guard;
    RwMatrix toCamera;
    // Per corner, indexed 4 * quad + k: the camera-space vertex for clipping, an outcode with bit
    // p for plane p, the screen vertex, and whether it fits the guard band. screen and fits are
    // set only for corners whose outcode is 0.
    hostCamVertex corners[kBatch * 4];
    RwUInt32 codes[kBatch * 4];
    hostRenderVertex screen[kBatch * 4];
    RwUInt8 fits[kBatch * 4];
    // Three indices per queued triangle and two triangles per quad.
    RwUInt32 waiting[kBatch * 6];
    size_t triangles = 0;
    int quads = 0;
#if defined(__SSE2__)
    // toCamera's, proj's and guard's values in every lane, made once a tank by prepare.
    struct {
        __m128 m[3][4]; // the camera's x, y and z rows: right, up, at and pos
        __m128 winX, winY, halfW, halfH, nearPlane, farPlane, depthSpan, depthScale;
        __m128 lo, hiX, hiY;
    } k;

    void prepare() {
        const RwV3d* rows[4] = {&toCamera.right, &toCamera.up, &toCamera.at, &toCamera.pos};
        for (int c = 0; c < 4; c++) {
            k.m[0][c] = _mm_set1_ps(rows[c]->x);
            k.m[1][c] = _mm_set1_ps(rows[c]->y);
            k.m[2][c] = _mm_set1_ps(rows[c]->z);
        }
        k.winX = _mm_set1_ps(proj.windowX);
        k.winY = _mm_set1_ps(proj.windowY);
        k.halfW = _mm_set1_ps(proj.halfW);
        k.halfH = _mm_set1_ps(proj.halfH);
        k.nearPlane = _mm_set1_ps(proj.nearPlane);
        k.farPlane = _mm_set1_ps(proj.farPlane);
        k.depthSpan = _mm_set1_ps(proj.depthSpan);
        k.depthScale = _mm_set1_ps(proj.depthScale);
        k.lo = _mm_set1_ps(guard.lo);
        k.hiX = _mm_set1_ps(guard.hiX);
        k.hiY = _mm_set1_ps(guard.hiY);
    }
#else
    // Without the vector units every quad takes the scalar path: nothing to make ready.
    void prepare() {}
#endif

    // Quads wholly inside the view volume wait too, as a run of the batch's quads drawn
    // together (never at once with waiting triangles: either kind is drawn before the other
    // queues).
    int quadFirst = 0, quadRun = 0;

    // Sends every queued triangle in one call, in the order they were queued.
    void drawWaiting() {
        if (triangles > 0)
            hostRenderTriangles(screen, fits, waiting, triangles, nullptr);
        triangles = 0;
    }
    // The run is contiguous in screen because a quad that needs clipping draws the run before it
    // is stored.
    void drawWaitingQuads() {
        if (quadRun > 0)
            hostRenderQuads(screen + 4 * quadFirst, fits + 4 * quadFirst,
                            static_cast<size_t>(quadRun));
        quadRun = 0;
    }
    // A triangle whose three corners all have outcode 0 is queued. Otherwise the queue is drawn
    // first, keeping triangles in order, and this one is clipped and drawn at once from its
    // camera-space corners.
    void triangle(RwUInt32 a, RwUInt32 b, RwUInt32 c) {
        if ((codes[a] | codes[b] | codes[c]) == 0) {
            RwUInt32* t = &waiting[3 * triangles++];
            t[0] = a;
            t[1] = b;
            t[2] = c;
            return;
        }
        drawWaiting();
        hostRwDrawCameraTriangle(cam, corners[a], corners[b], corners[c]);
    }
#if defined(__SSE2__)
    // One quad in one colour: its corners' world x, y and z (clockwise from the top left) and
    // texture coordinates in the lanes of wx, wy, wz, uv and vv.
    void add(__m128 wx, __m128 wy, __m128 wz, const RwRGBA& c, __m128 uv, __m128 vv) {
        const RwUInt32 base = static_cast<RwUInt32>(quads * 4);
        const float r = c.red, g = c.green, b = c.blue, a = c.alpha;
        // Every lane does the scalar code's operations in its order (RwV3dTransformPoints,
        // hostRwCamOutcode, hostRwCamProject, hostRenderFits), so each value is the same to
        // the bit.
        const auto row = [&](const __m128 m[4]) {
            return _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(wx, m[0]), _mm_mul_ps(wy, m[1])),
                                         _mm_mul_ps(wz, m[2])),
                              m[3]);
        };
        const __m128 cx = row(k.m[0]), cy = row(k.m[1]), cz = row(k.m[2]);
        const __m128 zero = _mm_setzero_ps();
        const __m128 winX = k.winX, winY = k.winY;
        // In perspective the side planes lie at |x| = z * window, so sx and sy grow with depth; a
        // parallel camera uses the window itself.
        const __m128 sx = proj.parallel ? winX : _mm_mul_ps(cz, winX);
        const __m128 sy = proj.parallel ? winY : _mm_mul_ps(cz, winY);
        // A plane is passed when its distance is >= 0 (NaN fails).
        const auto outside = [&](__m128 distance) {
            // movemask sets a bit for each lane that passes, and the xor turns that into a bit for
            // each corner outside. A corner 2 behind the near plane gives 0b0100.
            return 0xF ^ _mm_movemask_ps(_mm_cmpge_ps(distance, zero));
        };
        const int planes[6] = {
            outside(_mm_sub_ps(cz, k.nearPlane)), outside(_mm_sub_ps(k.farPlane, cz)),
            outside(_mm_sub_ps(sx, cx)),          outside(_mm_add_ps(sx, cx)),
            outside(_mm_sub_ps(sy, cy)),          outside(_mm_add_ps(sy, cy))};
        const __m128 halfW = k.halfW, halfH = k.halfH;
        __m128 q, x, y, z;
        if (proj.parallel) {
            q = _mm_set1_ps(1.0f);
            x = _mm_sub_ps(halfW, _mm_div_ps(_mm_mul_ps(cx, halfW), winX));
            y = _mm_sub_ps(halfH, _mm_div_ps(_mm_mul_ps(cy, halfH), winY));
            z = proj.depthRange ? _mm_div_ps(_mm_sub_ps(cz, k.nearPlane), k.depthSpan) : zero;
        } else {
            // q is 1 / z per corner, kept as the screen vertex's fourth value.
            q = _mm_div_ps(_mm_set1_ps(1.0f), cz);
            x = _mm_sub_ps(halfW, _mm_div_ps(_mm_mul_ps(_mm_mul_ps(cx, q), halfW), winX));
            y = _mm_sub_ps(halfH, _mm_div_ps(_mm_mul_ps(_mm_mul_ps(cy, q), halfH), winY));
            z = proj.depthRange ? _mm_mul_ps(k.depthScale, _mm_sub_ps(_mm_set1_ps(1.0f),
                                                                      _mm_mul_ps(k.nearPlane, q)))
                                : zero;
        }
        // x - x is 0 for every finite x; the colours come from bytes and are always finite.
        const auto finite = [&](__m128 f) { return _mm_cmpeq_ps(_mm_sub_ps(f, f), zero); };
        // A lane fits when every computed value is finite and x and y fall within the guard band;
        // fit holds one bit per corner.
        __m128 ok = _mm_and_ps(_mm_and_ps(finite(x), finite(y)), _mm_and_ps(finite(z), finite(q)));
        ok = _mm_and_ps(ok, _mm_and_ps(_mm_and_ps(finite(uv), finite(vv)), finite(cz)));
        ok = _mm_and_ps(ok, _mm_and_ps(_mm_cmpge_ps(x, k.lo), _mm_cmple_ps(x, k.hiX)));
        ok = _mm_and_ps(ok, _mm_and_ps(_mm_cmpge_ps(y, k.lo), _mm_cmple_ps(y, k.hiY)));
        const int fit = _mm_movemask_ps(ok);
        if ((planes[0] | planes[1] | planes[2] | planes[3] | planes[4] | planes[5]) == 0) {
            // The whole quad inside the view volume (nearly every particle): its screen
            // corners stored straight from the lanes, and it waits to be drawn as a quad.
            __m128 p0 = x, p1 = y, p2 = z, p3 = q;
            // Turns the x, y, z and q lanes into one x, y, z, q vector per corner, stored over the
            // vertex's first four floats.
            _MM_TRANSPOSE4_PS(p0, p1, p2, p3);
            __m128 t0 = uv, t1 = vv, t2 = cz, t3 = zero;
            // After this, t0 to t3 hold u, v and camera z per corner. u and v go to the texture
            // fields, and z becomes the fog distance, as in the scalar path's screen vertex.
            _MM_TRANSPOSE4_PS(t0, t1, t2, t3);
            const __m128 rgba = _mm_setr_ps(r, g, b, a);
            const __m128 place[4] = {p0, p1, p2, p3}, tex[4] = {t0, t1, t2, t3};
            for (int k = 0; k < 4; k++) {
                hostRenderVertex& s = screen[base + static_cast<RwUInt32>(k)];
                _mm_storeu_ps(&s.x, place[k]);
                _mm_storeu_ps(&s.r, rgba);
                _mm_storel_pi(reinterpret_cast<__m64*>(&s.u), tex[k]);
                _mm_store_ss(&s.fogDistance, _mm_movehl_ps(tex[k], tex[k]));
                fits[base + static_cast<RwUInt32>(k)] = static_cast<RwUInt8>((fit >> k) & 1);
            }
            // Queued triangles are drawn before the quad run grows, so the two kinds are never
            // drawn out of order.
            drawWaiting();
            if (quadRun++ == 0)
                quadFirst = quads;
        } else {
            // Likewise, a waiting quad run is drawn before this quad's triangles are queued.
            drawWaitingQuads();
            alignas(16) float lx[4], ly[4], lz[4], lq[4], lcx[4], lcy[4], lcz[4], lu[4], lv[4];
            _mm_store_ps(lx, x);
            _mm_store_ps(ly, y);
            _mm_store_ps(lz, z);
            _mm_store_ps(lq, q);
            _mm_store_ps(lcx, cx);
            _mm_store_ps(lcy, cy);
            _mm_store_ps(lcz, cz);
            _mm_store_ps(lu, uv);
            _mm_store_ps(lv, vv);
            for (int k = 0; k < 4; k++) {
                const RwUInt32 i = base + static_cast<RwUInt32>(k);
                corners[i] = {lcx[k], lcy[k], lcz[k], r, g, b, a, lu[k], lv[k]};
                RwUInt32 code = 0;
                for (int p = 0; p < 6; p++)
                    code |= static_cast<RwUInt32>((planes[p] >> k) & 1) << p;
                codes[i] = code;
                // Only corners inside the volume are projected; clipped triangles use corners[]
                // instead.
                if (code == 0) {
                    screen[i] = {lx[k], ly[k], lz[k], lq[k], r, g, b, a, lu[k], lv[k], lcz[k]};
                    fits[i] = static_cast<RwUInt8>((fit >> k) & 1);
                }
            }
            triangle(base, base + 1, base + 2);
            triangle(base, base + 2, base + 3);
        }
        // The arrays hold 80 quads, so a full batch is drawn and the corner indices start again at
        // 0.
        if (++quads == kBatch)
            flush();
    }
#else
    // One quad of world-space corners (clockwise from the top left) in one colour.
    void add(const RwV3d world[4], const RwRGBA& c, const RwReal u[4], const RwReal v[4]) {
        const RwUInt32 base = static_cast<RwUInt32>(quads * 4);
        const float r = c.red, g = c.green, b = c.blue, a = c.alpha;
        RwV3d p[4];
        RwV3dTransformPoints(p, world, 4, &toCamera);
        for (int k = 0; k < 4; k++) {
            const RwUInt32 i = base + static_cast<RwUInt32>(k);
            corners[i] = {p[k].x, p[k].y, p[k].z, r, g, b, a, u[k], v[k]};
            // Outcode, projection and guard test per corner: the steps the vector path does in
            // lanes.
            codes[i] = hostRwCamOutcode(proj, corners[i]);
            if (codes[i] == 0) {
                screen[i] = hostRwCamProject(proj, corners[i]);
                fits[i] = hostRenderFits(guard, screen[i]) ? 1 : 0;
            }
        }
        triangle(base, base + 1, base + 2);
        triangle(base, base + 2, base + 3);
        if (++quads == kBatch)
            flush();
    }
#endif
    // Draws both kinds of waiting work and empties the batch; renderTank also calls it after the
    // last particle.
    void flush() {
        drawWaiting();
        drawWaitingQuads();
        quads = 0;
    }
};

// One batch shared by every tank's render and reset at the start of each.
quadBatch sQuads;

// A camera with no frame buffer, an empty buffer, or a view window that is not positive draws
// nothing.
bool cameraUsable(const RwCamera* cam) {
    return cam != nullptr && cam->frameBuffer != nullptr && cam->frameBuffer->width > 0 &&
           cam->frameBuffer->height > 0 && cam->viewWindow.x > 0.0f && cam->viewWindow.y > 0.0f;
}

RwV3d add(RwV3d a, RwV3d b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
RwV3d sub(RwV3d a, RwV3d b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
RwV3d scale(RwV3d a, RwReal s) {
    return {a.x * s, a.y * s, a.z * s};
}

// The atomic's render callback. It logs the draw and sets the texture and blend states from the
// tank. It then resets the shared batch for this camera and frame and turns each active particle
// into a quad.
RpAtomic* renderTank(RpAtomic* atomic) {
    tank* t = tankOf(atomic);
    if (t == nullptr)
        return atomic;
    RpMaterial* material = RpPTankAtomicGetMaterial(atomic);
    RwTexture* texture = material != nullptr ? material->texture : nullptr;
    // The log is filled before any test that ends the draw, so a tank with no active particles or
    // no camera still gets an entry; the count grows even once the log is full.
    if (sLogCount < HOST_PTANK_DRAW_LOG) {
        hostRpPTankDraw& d = sLog[sLogCount];
        RwInt32 zTest = 0, zWrite = 0;
        RwRenderStateGet(rwRENDERSTATEZTESTENABLE, &zTest);
        RwRenderStateGet(rwRENDERSTATEZWRITEENABLE, &zWrite);
        d = {atomic,    texture,    t->srcBlend, t->destBlend,
             t->active, zTest != 0, zWrite != 0, sProbe != nullptr ? sProbe() : 0u};
    }
    sLogCount++;

    if (RwCameraGetCurrentCamera() == nullptr || t->active <= 0)
        return atomic;
    RwCamera* cam = hostRwDrawingCamera("RpAtomicRender");
    RwRenderStateSet(rwRENDERSTATETEXTURERASTER, texture != nullptr ? texture->raster : nullptr);
    RwRenderStateSet(rwRENDERSTATESRCBLEND, rwIntState(t->srcBlend));
    RwRenderStateSet(rwRENDERSTATEDESTBLEND, rwIntState(t->destBlend));
    RwRenderStateSet(rwRENDERSTATEVERTEXALPHAENABLE, rwIntState(t->vertexAlpha ? 1 : 0));

    // The camera's axes as the screen shows them: the kit's right row points to the
    // screen's left.
    const RwMatrix* cm = RwFrameGetLTM(RwCameraGetFrame(cam));
    const RwV3d camRight = scale(cm->right, -1.0f), camUp = cm->up;
    RwFrame* frame = RpAtomicGetFrame(atomic);
    RwMatrix* ltm = frame != nullptr ? RwFrameGetLTM(frame) : nullptr;
    // Tested after the states are set, so an unusable camera leaves them set and draws nothing.
    if (!cameraUsable(cam))
        return atomic;
    quadBatch& q = sQuads;
    q.cam = cam;
    hostRwCamProjectionSet(q.proj, cam);
    q.guard = hostRenderGetGuard();
    // The atomic's world matrix followed by the camera's view matrix; without a frame, positions
    // are taken as world space.
    if (ltm != nullptr)
        RwMatrixMultiply(&q.toCamera, ltm, &cam->viewMatrix);
    else
        q.toCamera = cam->viewMatrix;
    // The vector constants are built once per render, from the values just set.
    q.prepare();
    q.quads = 0;
    q.triangles = 0;
    q.quadRun = 0;

    // Each is null when the tank lacks that field; each of these flags is in kFields, so
    // fieldIndex never gives -1 here.
    const RwUInt8* pos = t->arrays[fieldIndex(rpPTANKDFLAGPOSITION)];
    const RwUInt8* col = t->arrays[fieldIndex(rpPTANKDFLAGCOLOR)];
    const RwUInt8* size = t->arrays[fieldIndex(rpPTANKDFLAGSIZE)];
    const RwUInt8* mat = t->arrays[fieldIndex(rpPTANKDFLAGMATRIX)];
    const RwUInt8* rot = t->arrays[fieldIndex(rpPTANKDFLAG2DROTATE)];
    const RwUInt8* uv = t->arrays[fieldIndex(rpPTANKDFLAGVTX2TEXCOORDS)];

#if defined(__SSE2__)
    // Sign masks: lanes 0 and 3 negate r, and lanes 2 and 3 negate u, giving the scalar path's
    // corner order.
    const __m128 rSigns = _mm_castsi128_ps(_mm_setr_epi32(INT32_MIN, 0, 0, INT32_MIN));
    const __m128 uSigns = _mm_castsi128_ps(_mm_setr_epi32(0, 0, INT32_MIN, INT32_MIN));
#endif
    for (RwInt32 i = 0; i < t->active; i++) {
        RwV3d centre{}, r{}, u{};
        // A matrix array takes precedence. Its right and up rows, halved, span the quad, with no
        // size or rotation applied.
        if (mat != nullptr) {
            RwMatrix m;
            std::memcpy(&m, mat + static_cast<size_t>(i) * sizeof(RwMatrix), sizeof(m));
            centre = m.pos;
            r = scale(m.right, 0.5f);
            u = scale(m.up, 0.5f);
        } else if (pos != nullptr) {
            std::memcpy(&centre, pos + static_cast<size_t>(i) * sizeof(RwV3d), sizeof(RwV3d));
            RwV2d s = t->constSize;
            if (size != nullptr)
                std::memcpy(&s, size + static_cast<size_t>(i) * sizeof(RwV2d), sizeof(RwV2d));
            RwV3d right = camRight, up = camUp;
            // Rotates the camera axes by a radians in the screen plane. a = 0 keeps them, while a
            // = pi/2 gives right = camUp and up = -camRight.
            if (rot != nullptr) {
                RwReal a;
                std::memcpy(&a, rot + static_cast<size_t>(i) * sizeof(RwReal), sizeof(a));
                const RwReal c = std::cos(a), sn = std::sin(a);
                right = add(scale(camRight, c), scale(camUp, sn));
                up = sub(scale(camUp, c), scale(camRight, sn));
            }
            r = scale(right, 0.5f * s.x);
            u = scale(up, 0.5f * s.y);
        } else {
            // Without matrices or positions, there is nothing to place this particle by.
            continue;
        }
        RwRGBA c = t->constColor;
        if (col != nullptr)
            std::memcpy(&c, col + static_cast<size_t>(i) * sizeof(RwRGBA), sizeof(c));
        RwTexCoords t0 = t->constUV[0], t1 = t->constUV[1];
        // Two pairs per particle: first the top-left corner's, then the bottom-right's.
        if (uv != nullptr) {
            std::memcpy(&t0, uv + static_cast<size_t>(i) * 2 * sizeof(RwTexCoords), sizeof(t0));
            std::memcpy(&t1, uv + (static_cast<size_t>(i) * 2 + 1) * sizeof(RwTexCoords),
                        sizeof(t1));
        }
#if defined(__SSE2__)
        // The corners (centre - r) + u, (centre + r) + u, (centre + r) - u, (centre - r) - u
        // in four lanes: a difference is the sum with the negated value, to the bit.
        const auto lanes = [&](float cc, float rc, float uc) {
            return _mm_add_ps(_mm_add_ps(_mm_set1_ps(cc), _mm_xor_ps(_mm_set1_ps(rc), rSigns)),
                              _mm_xor_ps(_mm_set1_ps(uc), uSigns));
        };
        q.add(lanes(centre.x, r.x, u.x), lanes(centre.y, r.y, u.y), lanes(centre.z, r.z, u.z), c,
              _mm_setr_ps(t0.u, t1.u, t1.u, t0.u), _mm_setr_ps(t0.v, t0.v, t1.v, t1.v));
#else
        const RwV3d corner[4] = {add(sub(centre, r), u), add(add(centre, r), u),
                                 sub(add(centre, r), u), sub(sub(centre, r), u)};
        const RwReal cu[4] = {t0.u, t1.u, t1.u, t0.u};
        const RwReal cv[4] = {t0.v, t0.v, t1.v, t1.v};
        q.add(corner, c, cu, cv);
#endif
    }
    // Draws what is left of the last batch.
    q.flush();
    return atomic;
}

} // namespace

// Returns the tank's atomic, or null; the third argument is unused. Memory is zeroed first, so
// absent arrays, the links and the active count start null or 0, and constUV[0] is (0, 0).
RpAtomic* RpPTankAtomicCreate(RwInt32 maxParticles, RwUInt32 dataFlags, RwUInt32) {
    if (maxParticles <= 0)
        return nullptr;
    tank* t = static_cast<tank*>(RwMalloc(sizeof(tank), 0));
    if (t == nullptr)
        return nullptr;
    std::memset(t, 0, sizeof(tank));
    t->atomic.object.type = rpATOMIC;
    t->atomic.interpolatorFlags = rpINTERPOLATORDIRTYSPHERE;
    t->atomic.flags = rpATOMICRENDER;
    t->atomic.renderCallBack = renderTank;
    t->max = maxParticles;
    t->format = dataFlags;
    t->srcBlend = rwBLENDSRCALPHA;
    t->destBlend = rwBLENDINVSRCALPHA;
    t->constUV[1] = {1.0f, 1.0f};
    t->constColor = {255, 255, 255, 255};
    t->constSize = {1.0f, 1.0f};
    bool ok = true;
    // Allocates one zeroed array of maxParticles elements for each flag set in dataFlags. A
    // failure is remembered and cleanup is left to the end.
    for (int i = 0; i < kFieldCount; i++) {
        if ((dataFlags & kFields[i].flag) == 0)
            continue;
        const size_t bytes =
            static_cast<size_t>(maxParticles) * static_cast<size_t>(kFields[i].size);
        t->arrays[i] = static_cast<RwUInt8*>(RwMalloc(bytes, 0));
        if (t->arrays[i] == nullptr)
            ok = false;
        else
            std::memset(t->arrays[i], 0, bytes);
    }
    // An empty geometry holding one material, which gives the tank its texture through
    // RpPTankAtomicGetMaterial.
    RpGeometry* g = ok ? RpGeometryCreate(0, 0, 0) : nullptr;
    RpMaterial* m = g != nullptr ? RpMaterialCreate() : nullptr;
    if (m != nullptr && hostRpGeometryAddMaterial(g, m) >= 0) {
        t->atomic.geometry = g;
        RpMaterialDestroy(m); // the geometry holds its reference
    } else {
        if (m != nullptr)
            RpMaterialDestroy(m);
        if (g != nullptr)
            RpGeometryDestroy(g);
        ok = false;
    }
    // Linked in even on failure, so RpPTankAtomicDestroy, which finds the tank through tankOf, can
    // free it.
    t->next = sTanks;
    if (sTanks != nullptr)
        sTanks->prev = t;
    sTanks = t;
    if (!ok) {
        RpPTankAtomicDestroy(&t->atomic);
        return nullptr;
    }
    return &t->atomic;
}

// Unknown atomics are ignored. The frame is detached and the geometry destroyed before the tank's
// memory is released.
void RpPTankAtomicDestroy(RpAtomic* atomic) {
    tank* t = tankOf(atomic);
    if (t == nullptr)
        return;
    if (t->atomic.object.frame != nullptr)
        RpAtomicSetFrame(&t->atomic, nullptr);
    if (t->atomic.geometry != nullptr)
        RpGeometryDestroy(t->atomic.geometry);
    for (RwUInt8* a : t->arrays)
        RwFree(a);
    if (t->prev != nullptr)
        t->prev->next = t->next;
    else
        sTanks = t->next;
    if (t->next != nullptr)
        t->next->prev = t->prev;
    // Cleared so tankOf never compares against a freed tank.
    if (tank*& slot = sFound[foundSlot(&t->atomic)]; slot == t)
        slot = nullptr;
    RwFree(t);
}

// Empties the tank list and the cache and restarts the draw log; the tanks themselves are left
// alone.
void hostRpPTankReset() {
    sTanks = nullptr;
    for (tank*& slot : sFound)
        slot = nullptr;
    sLogCount = 0;
}

RwBool hostRpPTankIs(const RpAtomic* atomic) {
    return tankOf(atomic) != nullptr;
}

// Hands out the array for exactly one field flag, with its stride; the fourth argument is unused.
// It fails for an unknown atomic, a null out, a mask of several flags, or a field the tank was
// created without.
RwBool RpPTankAtomicLock(RpAtomic* atomic, RpPTankLockStruct* out, RwUInt32 dataFlags, RwUInt32) {
    tank* t = tankOf(atomic);
    const int f = fieldIndex(dataFlags);
    if (t == nullptr || out == nullptr || f < 0 || t->arrays[f] == nullptr)
        return 0;
    out->data = t->arrays[f];
    out->stride = kFields[f].size;
    return 1;
}

// Nothing is written back: returns the atomic for a tank, else null.
void* RpPTankAtomicUnlock(RpAtomic* atomic) {
    return tankOf(atomic) != nullptr ? atomic : nullptr;
}

RwInt32 RpPTankAtomicGetActiveParticlesCount(const RpAtomic* atomic) {
    const tank* t = tankOf(atomic);
    return t != nullptr ? t->active : 0;
}

// Clamped into 0..max: -3 gives 0, and 500 on a tank of 100 gives 100.
void RpPTankAtomicSetActiveParticlesCount(RpAtomic* atomic, RwInt32 count) {
    tank* t = tankOf(atomic);
    if (t != nullptr)
        t->active = count < 0 ? 0 : (count > t->max ? t->max : count);
}

RwInt32 RpPTankAtomicGetMaximumParticlesCount(const RpAtomic* atomic) {
    const tank* t = tankOf(atomic);
    return t != nullptr ? t->max : 0;
}

RwUInt32 RpPTankAtomicGetDataFormat(const RpAtomic* atomic) {
    const tank* t = tankOf(atomic);
    return t != nullptr ? t->format : 0;
}

void RpPTankAtomicSetBlendModes(RpAtomic* atomic, RwBlendFunction src, RwBlendFunction dst) {
    tank* t = tankOf(atomic);
    if (t != nullptr) {
        t->srcBlend = src;
        t->destBlend = dst;
    }
}

void RpPTankAtomicGetBlendModes(const RpAtomic* atomic, RwBlendFunction* src,
                                RwBlendFunction* dst) {
    const tank* t = tankOf(atomic);
    if (t == nullptr)
        return;
    if (src != nullptr)
        *src = static_cast<RwBlendFunction>(t->srcBlend);
    if (dst != nullptr)
        *dst = static_cast<RwBlendFunction>(t->destBlend);
}

// Keeps the internal alpha-blending bit in step with the switch renderTank passes on as a render
// state.
void RpPTankAtomicSetVertexAlpha(RpAtomic* atomic, RwBool on) {
    tank* t = tankOf(atomic);
    if (t != nullptr) {
        t->vertexAlpha = on;
        if (on)
            t->internalFlags |= rpPTANKIFLAGALPHABLENDING;
        else
            t->internalFlags &= ~static_cast<RwUInt32>(rpPTANKIFLAGALPHABLENDING);
    }
}

// uv must point to two pairs: top-left, then bottom-right.
void RpPTankAtomicSetConstantVtx2TexCoords(RpAtomic* atomic, const RwTexCoords* uv) {
    tank* t = tankOf(atomic);
    if (t != nullptr && uv != nullptr) {
        t->constUV[0] = uv[0];
        t->constUV[1] = uv[1];
    }
}

void RpPTankAtomicSetConstantColor(RpAtomic* atomic, const RwRGBA* color) {
    tank* t = tankOf(atomic);
    if (t != nullptr && color != nullptr)
        t->constColor = *color;
}

void RpPTankAtomicSetConstantSize(RpAtomic* atomic, const RwV2d* size) {
    tank* t = tankOf(atomic);
    if (t != nullptr && size != nullptr)
        t->constSize = *size;
}

// Material 0 of the tank's geometry, the only one Create adds.
RpMaterial* RpPTankAtomicGetMaterial(const RpAtomic* atomic) {
    const tank* t = tankOf(atomic);
    if (t == nullptr || t->atomic.geometry == nullptr)
        return nullptr;
    return RpGeometryGetMaterial(t->atomic.geometry, 0);
}

// A pointer into the tank through which callers read or change its internal flags; null for other
// atomics.
RwUInt32* hostRpPTankInternalFlags(RpAtomic* atomic) {
    tank* t = tankOf(atomic);
    return t != nullptr ? &t->internalFlags : nullptr;
}

void hostRpPTankClearDrawLog() {
    sLogCount = 0;
}

// Counts every render since the last clear, even past the log's capacity; only the first
// HOST_PTANK_DRAW_LOG have entries.
int hostRpPTankDrawCount() {
    return sLogCount;
}

const hostRpPTankDraw* hostRpPTankDrawLog() {
    return sLog;
}

// Null turns the probe off, and logged draws then store 0.
void hostRpPTankSetDrawProbe(RwUInt32 (*probe)()) {
    sProbe = probe;
}
