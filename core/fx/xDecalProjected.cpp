/*
 * Keeps a per-scene pool of projected decals, builds them from model or level triangles, ages them
 * and draws them. Emission (emit, emit_env, sphere_emit) finds receivers, clips their triangles to
 * the projector box with the clip routines, and stores each result either as a small
 * immediate-mode entry taken from a free list or as a RenderWare atomic of its own. Live decals
 * sit densely in decals[0..decals_used), and removal moves the last one into the gap and repairs
 * its owner-group links, so a decal's address can change whenever another is removed. Decals
 * sharing a nonzero id form an owner group, a first-in first-out list used to cap them or release
 * the oldest. scene_enter must run before emission, and render_all sorts a pointer list so atomics
 * draw first and immediate entries are batched by texture, blend and follow matrix.
 */
#include "core/fx/xDecalProjected.h"

#include "core/collision/xBound.h"
#include "core/collision/xCollide.h"
#include "core/collision/xGrid.h"
#include "core/collision/xQuickCull.h"
#include "core/entity/xEnt.h"
#include "core/env/xEnv.h"
#include "core/fx/xFX.h"
#include "core/math/xMath.h"
#include "core/math/xResponseCurve.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "core/render/xRenderBuffer.h"
#include "core/scene/xScene.h"
#include "host/gfx/hostRpRender.h"
#include "host/gfx/hostRpSkin.h"
#include "host/gfx/hostRwCamera.h"
#include "host/gfx/hostRwFrame.h"
#include "host/gfx/hostRwIm3D.h"
#include "host/gfx/hostRwMatrix.h"
#include "host/gfx/hostRwRenderState.h"
#include "platform/camera/iCamera.h"
#include "platform/model/iModel.h"
#include "platform/render/iDraw.h"

#include <cstdlib>
#include <cstring>

namespace xDecal {

namespace {

// Source and destination blend functions of the three blend modes.
constexpr uint16_t kBlend[3][2] = {{5, 6}, {5, 2}, {2, 2}};
// Render-state preset handed to xFXRenderState while decals draw; render_all restores the preset
// that was current before.
constexpr int kDecalPreset = 47;

::xDecalGameHooks sHooks{};

// Room for MAX_DECALS decals, of which only the first decals_used are live. Null when scene_enter
// failed or after scene_exit, and then emission, update and drawing do nothing.
decal_instance* decals = nullptr;
int decals_used = 0;
// Cleared whenever a decal is added or removed; render_all rebuilds and sorts render_list only
// when this is false.
bool decals_sorted = true;
// Pointers into decals, in compare_decals order, and valid only while decals_sorted holds.
decal_instance** render_list = nullptr;
// MAX_IMMEDIATE entries for small decals; immediate_free threads the unused ones through
// next_free.
immediate_entry* immediate_buffer = nullptr;
immediate_entry* immediate_free = nullptr;
// MAX_OWNER_GROUPS groups; owner_free threads the unused ones, and a group returns there when its
// last member leaves.
owner_group_type* owner_groups = nullptr;
owner_group_type* owner_free = nullptr;
// Vertices and indices already written into the render buffer for the batch being built;
// flushBatch resets both.
int immediate_verts_used = 0;
int immediate_indices_used = 0;
// The camera's near plane as it was before render_all shifted it, used to put the planes back.
float old_zbias = 0.0f;
int32_t old_zRenderState = 0;
// Creation order, the last sort key, so otherwise equal decals draw oldest first. clearAll
// restarts it.
uint32_t sNextSerial = 0;
// The last key handed out by keyFor. Key 0 is kept for a null texture or follow matrix.
uint32_t sNextKey = 0;

// The decal atomic being drawn with a texture transform (see uvTransformRender).
const decal_instance* sDrawing = nullptr;

// ---- Pools ----

void threadImmediate() {
    // Links from the top index down, so the list starts at entry 0 and runs in ascending order.
    // The entries' data is left as it was.
    immediate_free = nullptr;
    for (int i = MAX_IMMEDIATE - 1; i >= 0; i--) {
        immediate_buffer[i].next_free = immediate_free;
        immediate_free = &immediate_buffer[i];
    }
}

// Same threading as for immediate entries, but each group is zeroed first so its count, head and
// tail start empty.
void threadOwners() {
    owner_free = nullptr;
    for (int i = MAX_OWNER_GROUPS - 1; i >= 0; i--) {
        owner_groups[i] = {};
        owner_groups[i].next_free = owner_free;
        owner_free = &owner_groups[i];
    }
}

// Finds a group only through the live decals that point at it, so the cost grows with decals_used.
owner_group_type* findGroup(uint32_t id) {
    for (int i = 0; i < decals_used; i++)
        if (decals[i].group != nullptr && decals[i].group->id == id)
            return decals[i].group;
    return nullptr;
}

// Takes d out of its group's doubly linked list, moving the head or tail when d was an end. When
// the count falls to zero the group is cleared and pushed on the free list, so its id stops being
// found by findGroup.
void unlinkFromGroup(decal_instance& d) {
    owner_group_type* g = d.group;
    if (g == nullptr)
        return;
    if (d.prev != nullptr)
        d.prev->next = d.next;
    else
        g->head = d.next;
    if (d.next != nullptr)
        d.next->prev = d.prev;
    else
        g->tail = d.prev;
    d.prev = d.next = nullptr;
    d.group = nullptr;
    if (--g->count < 1) {
        *g = {};
        g->next_free = owner_free;
        owner_free = g;
    }
}

// Kind 1 geometry is an immediate entry and goes back on its free list uncleared. Any other kind
// is an atomic: the context's destroy callback sees it first, then the atomic and its frame are
// destroyed.
void destroyGeometry(decal_instance& d) {
    if (d.geometry == nullptr)
        return;
    if (d.kind == 1) {
        immediate_entry* e = static_cast<immediate_entry*>(d.geometry);
        e->next_free = immediate_free;
        immediate_free = e;
    } else {
        RpAtomic* a = static_cast<RpAtomic*>(d.geometry);
        if (d.context.destroy_cb != nullptr)
            d.context.destroy_cb(a);
        // The frame is read before the atomic is destroyed, since the atomic can't be asked for it
        // afterwards.
        RwFrame* f = RpAtomicGetFrame(a);
        RpAtomicDestroy(a);
        if (f != nullptr)
            RwFrameDestroy(f);
    }
    d.geometry = nullptr;
}

// Removes the decal in slot i: the last live decal moves into the slot.
void removeDecal(int i) {
    decal_instance& d = decals[i];
    unlinkFromGroup(d);
    destroyGeometry(d);
    const int last = --decals_used;
    // The copy moves the last decal to a new address, while its group neighbours, or its group's
    // head and tail, still point at the old slot, so they are redirected here. Example: with five
    // live decals, removing slot 1 copies slot 4 into slot 1 and leaves decals_used at 4.
    if (i != last) {
        d = decals[last];
        if (d.prev != nullptr)
            d.prev->next = &d;
        else if (d.group != nullptr)
            d.group->head = &d;
        if (d.next != nullptr)
            d.next->prev = &d;
        else if (d.group != nullptr)
            d.group->tail = &d;
    }
    // Slots moved, so the sorted pointer list no longer matches.
    decals_sorted = false;
}

// Releases each decal's group link and geometry in place, which returns entries and groups to
// their free lists, then empties the pool and restarts the serial and key counters.
void clearAll() {
    for (int i = 0; i < decals_used; i++) {
        unlinkFromGroup(decals[i]);
        destroyGeometry(decals[i]);
    }
    decals_used = 0;
    decals_sorted = true;
    sNextSerial = 0;
    sNextKey = 0;
}

// ---- Life ----

void refresh_decal(decal_instance& d) {
    // Without a curve, the colour and texture transform set at creation stay as they are.
    if (!(d.context.flags & FLAG_HAS_CURVE))
        return;
    // Maps age onto the curve's own parameter range: curve_start at age 0 and the last point's
    // parameter at life_time, as set up in create_decal. Example: points from 2 to 6 and a life of
    // 2 s give a scale of 2, so an age of 1 s reads the curve at 4.
    const float t = d.age * d.curve_scale + d.curve_start;
    d.context.curve->eval_linear(t, d.curve_values);
    // Hidden is worked out again on each refresh and set below only when a curve value empties the
    // decal.
    d.context.flags &= ~FLAG_HIDDEN;
    // A 0..1 curve value becomes a rounded byte clamped to 0..255; for example 0.5 gives 128.
    auto byte = [](float v) {
        const float f = 255.0f * v + 0.5f;
        return static_cast<uint8_t>(f <= 0.0f ? 0.0f : (f >= 255.0f ? 255.0f : f));
    };
    if (d.context.flags & FLAG_CURVE_COLOR) {
        // Blend mode 2 takes all four channels and hides only when every one is zero. Alpha is
        // then raised to at least the HDR background glow, capped at 255.
        if (d.context.blend_mode == 2) {
            d.color = {byte(d.curve_values[0]), byte(d.curve_values[1]), byte(d.curve_values[2]),
                       byte(d.curve_values[3])};
            if (d.color.r == 0 && d.color.g == 0 && d.color.b == 0 && d.color.a == 0)
                d.context.flags |= FLAG_HIDDEN;
            const int glow = xFXHighDynamicRangeGetBackgroundGlow();
            if (d.color.a < glow)
                d.color.a = static_cast<uint8_t>(glow > 255 ? 255 : glow);
        } else {
            // Other modes hide on zero alpha and then keep the previous colour channels.
            d.color.a = byte(d.curve_values[3]);
            if (d.color.a == 0)
                d.context.flags |= FLAG_HIDDEN;
            else {
                d.color.r = byte(d.curve_values[0]);
                d.color.g = byte(d.curve_values[1]);
                d.color.b = byte(d.curve_values[2]);
            }
        }
    }
    // Curve values 4 and 5 scale the texture about its centre: u' = 0.5 + (u - 0.5) / su. Example:
    // su = 2 maps u from 0..1 to 0.25..0.75, so the image looks twice as large.
    if (d.context.flags & FLAG_CURVE_SCALE) {
        const float su = d.curve_values[4], sv = d.curve_values[5];
        // A scale within 0.00001 of zero has no usable inverse, so the decal is hidden instead.
        const bool uOk = su < -0.00001f || su > 0.00001f;
        const bool vOk = sv < -0.00001f || sv > 0.00001f;
        if (uOk && vOk) {
            const float iu = 1.0f / su, iv = 1.0f / sv;
            const float t6[6] = {iu, 0.0f, 0.0f, iv, 0.5f * (1.0f - iu), 0.5f * (1.0f - iv)};
            std::memcpy(d.uv_transform, t6, sizeof t6);
        } else {
            d.context.flags |= FLAG_HIDDEN;
        }
    }
}

// A key shared by the live decals of one texture (or follow matrix): that of the first
// live one that has it, else a new one.
uint32_t keyFor(const void* thing, bool texture) {
    // Keys only group the sort by texture or follow matrix. A null thing matches a live decal
    // whose field is also null, whose key was set to 0 the same way, so null always gets 0.
    for (int i = 0; i < decals_used; i++) {
        const decal_instance& d = decals[i];
        if (texture ? d.texture == thing : d.follow == thing)
            return texture ? d.texture_key : d.follow_key;
    }
    return thing == nullptr ? 0 : ++sNextKey;
}

// Takes the next slot, resets it and fills it from ctx: white colour, unit texture transform, rate
// 1, fresh keys and serial. The keys are looked up before the slot joins the live range, so old
// data left in it can't match.
decal_instance* create_decal(const emit_context& ctx, const xMat4x3* follow,
                             owner_group_type* group) {
    if (decals == nullptr || decals_used >= MAX_DECALS)
        return nullptr;
    const uint32_t textureKey = keyFor(ctx.texture, true);
    const uint32_t followKey = keyFor(follow, false);
    decal_instance& d = decals[decals_used++];
    decals_sorted = false;
    d = {};
    d.context = ctx;
    // Curve and hidden state are derived below and never taken from the caller.
    d.context.flags &= ~(FLAG_HAS_CURVE | FLAG_HIDDEN);
    d.follow = follow;
    d.texture = ctx.texture;
    d.age = 0.0f;
    d.rate = 1.0f;
    d.color = {255, 255, 255, 255};
    const float unit[6] = {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
    std::memcpy(d.uv_transform, unit, sizeof unit);
    d.texture_key = textureKey;
    d.follow_key = followKey;
    d.serial = sNextSerial++;

    // A nonzero id joins an owner group: the one poolRefuses found, else a fresh one from the free
    // list. When none is free the decal lives without a group.
    if (ctx.id != 0) {
        if (group == nullptr && owner_free != nullptr) {
            group = owner_free;
            owner_free = group->next_free;
            *group = {};
            group->id = ctx.id;
        }
        if (group != nullptr) {
            // A group's keep_count only ever grows to the largest asked for by its members.
            if (ctx.keep_count > group->keep_count)
                group->keep_count = ctx.keep_count;
            d.group = group;
            d.prev = group->tail;
            if (group->tail != nullptr)
                group->tail->next = &d;
            else
                group->head = &d;
            group->tail = &d;
            group->count++;
            // Beyond keep_count the oldest member leaves the group, loses frozen and hold so that
            // it ages again, and may speed up by release_rate. It is not removed here but expires
            // later in update. Example: keep 3, a fourth decal arrives, the head is released and
            // the count falls back to 3.
            if (group->keep_count > 0 && group->count > group->keep_count) {
                decal_instance& oldest = *group->head;
                unlinkFromGroup(oldest);
                oldest.context.flags &= ~(FLAG_FROZEN | FLAG_HOLD);
                if (oldest.context.release_rate > 1.0f)
                    oldest.rate = oldest.context.release_rate;
            }
        }
    }

    // Clamp addressing stops coordinates outside 0..1, such as those made by the uv scale, from
    // repeating the image.
    if (ctx.texture != nullptr) {
        RwTextureSetAddressingU(ctx.texture, rwTEXTUREADDRESSCLAMP);
        RwTextureSetAddressingV(ctx.texture, rwTEXTUREADDRESSCLAMP);
    }
    // A curve is used only when it has points, at least six values a point (four colour and the
    // two scales read in refresh_decal) and a positive life time.
    if (ctx.curve != nullptr && ctx.curve->pointCount > 0 && ctx.curve->valuesPerPoint >= 6 &&
        ctx.life_time > 0.0f) {
        const xResponseCurve& c = *ctx.curve;
        // Each point is its parameter followed by valuesPerPoint values, hence the stride; the
        // last point's parameter is at (pointCount - 1) * stride.
        const uint32_t stride = c.valuesPerPoint + 1;
        d.context.flags |= FLAG_HAS_CURVE;
        d.curve_start = c.points[0];
        d.curve_scale = (c.points[(c.pointCount - 1) * stride] - d.curve_start) / ctx.life_time;
    }
    // Any blend mode from 3 up falls back to mode 0.
    const uint32_t mode = ctx.blend_mode < 3 ? ctx.blend_mode : 0;
    d.blend_src = kBlend[mode][0];
    d.blend_dst = kBlend[mode][1];
    if (mode == 2)
        xFXHighDynamicRangeTunePalette(ctx.texture != nullptr ? ctx.texture->raster : nullptr, 1.0f,
                                       true);
    // Applies the curve's first values at once, so the decal has its colour and scale before its
    // first update.
    refresh_decal(d);
    return &d;
}

// True when the pool is missing or full, or when ctx's id names a group already holding cap
// decals, with a cap of 0 meaning none. The group found is handed back so create_decal joins it
// instead of making another.
bool poolRefuses(const emit_context& ctx, owner_group_type*& group) {
    if (decals == nullptr || decals_used >= MAX_DECALS)
        return true;
    group = ctx.id != 0 ? findGroup(ctx.id) : nullptr;
    return group != nullptr && ctx.cap > 0 && group->count >= ctx.cap;
}

// ---- Geometry ----

// The texture transform as the drawing's texture-coordinate matrix.
void uvTransformRender(RpAtomic* atomic, hostAtomicDrawSetup* setup) {
    // Gives the draw the decal's 2x3 texture transform as two rows, u' = t0 u + t2 v + t4 and v' =
    // t1 u + t3 v + t5, the same mapping render_decal_immediate applies to each vertex. With no
    // decal being drawn the atomic draws unchanged.
    if (sDrawing != nullptr) {
        const float* t = sDrawing->uv_transform;
        setup->uvTransform = true;
        setup->uv[0][0] = t[0];
        setup->uv[0][1] = t[2];
        setup->uv[0][2] = t[4];
        setup->uv[0][3] = 0.0f;
        setup->uv[1][0] = t[1];
        setup->uv[1][1] = t[3];
        setup->uv[1][2] = t[5];
        setup->uv[1][3] = 0.0f;
    }
    hostRpAtomicDraw(atomic, setup);
}

// Builds an atomic with one material, an identity frame and room for the given counts; positions,
// coordinates and triangles are left for the caller to fill under a lock. Lit decals trade
// prelight for normals and lighting, and curve colour modulates through the material colour.
RpAtomic* create_decal_atomic(const decal_instance& d, int vertices, int triangles) {
    const uint32_t f = d.context.flags;
    RwUInt32 format = rpGEOMETRYPOSITIONS | rpGEOMETRYTEXTURED | rpGEOMETRYPRELIT;
    if (f & FLAG_LIT)
        format = (format & ~rpGEOMETRYPRELIT) | rpGEOMETRYNORMALS | rpGEOMETRYLIGHT;
    if (f & FLAG_CURVE_COLOR)
        format |= rpGEOMETRYMODULATEMATERIALCOLOR;
    RpMaterial* material = RpMaterialCreate();
    RpGeometry* geometry = RpGeometryCreate(vertices, triangles, format);
    RpAtomic* atomic = RpAtomicCreate();
    RwFrame* frame = RwFrameCreate();
    // Any failed part undoes all the others, so the caller gets either a whole atomic or null.
    if (material == nullptr || geometry == nullptr || atomic == nullptr || frame == nullptr ||
        hostRpGeometryAddMaterial(geometry, material) < 0) {
        if (material != nullptr)
            RpMaterialDestroy(material);
        if (geometry != nullptr)
            RpGeometryDestroy(geometry);
        if (atomic != nullptr)
            RpAtomicDestroy(atomic);
        if (frame != nullptr)
            RwFrameDestroy(frame);
        return nullptr;
    }
    RpMaterialSetTexture(material, d.texture);
    if (f & FLAG_CURVE_COLOR) {
        const RwRGBA c = {d.color.r, d.color.g, d.color.b, d.color.a};
        RpMaterialSetColor(material, &c);
    }
    if (!(f & FLAG_LIT) && geometry->preLitLum != nullptr) {
        // Prelight is white when the material colour carries the curve colour, so the colour isn't
        // applied twice; otherwise the decal's colour is baked into every vertex.
        const RwRGBA c = (f & FLAG_CURVE_COLOR)
                             ? RwRGBA{255, 255, 255, 255}
                             : RwRGBA{d.color.r, d.color.g, d.color.b, d.color.a};
        for (int i = 0; i < vertices; i++)
            geometry->preLitLum[i] = c;
    }
    RwMatrixSetIdentity(RwFrameGetMatrix(frame));
    RpAtomicSetFrame(atomic, frame);
    RpAtomicSetGeometry(atomic, geometry, 0);
    RpGeometryDestroy(geometry); // the atomic holds it
    RpMaterialDestroy(material); // the geometry holds it
    // A curve scale needs a texture transform each draw, so the material effect is enabled and a
    // pipeline shared by all such decals routes drawing through uvTransformRender.
    if (f & FLAG_CURVE_SCALE) {
        RpMatFXAtomicEnableEffects(atomic);
        RpMatFXMaterialSetEffects(material, rpMATFXEFFECTUVTRANSFORM);
        // The decal's own texture transform is put in by the drawing (uvTransformRender).
        static RxPipeline uvPipeline = {uvTransformRender, 0};
        RpAtomicSetPipeline(atomic, &uvPipeline);
    }
    return atomic;
}

// Bounding sphere computed from the filled vertices, copied to the atomic and marked clean so it
// isn't computed again before drawing.
void setSphereFromVertices(RpAtomic* atomic) {
    hostRpGeometryComputeSphere(atomic->geometry);
    atomic->boundingSphere = atomic->geometry->morphTarget[0].boundingSphere;
    atomic->interpolatorFlags &= ~rpINTERPOLATORDIRTYSPHERE;
}

// Where the scratch of one atomic emission lies, in one temporary block.
template <class T> T* carve(uint8_t*& at, size_t count) {
    // Rounds at up to 16 bytes, reserves count items there and moves at past them; the callers add
    // slack to their sizes for this padding. Example: at = 0x1004 gives 0x1010, and three floats
    // leave at at 0x101C.
    uintptr_t p = (reinterpret_cast<uintptr_t>(at) + 15) & ~uintptr_t(15);
    at = reinterpret_cast<uint8_t*>(p + count * sizeof(T));
    return reinterpret_cast<T*>(p);
}

// The projector's frame: at along `dir` (a unit vector), right level where it can be.
void aimProjector(xMat4x3& m, const xVec3& centre, const xVec3& dir) {
    // Right is kept horizontal and perpendicular to dir unless dir is nearly vertical, where world
    // x is used. Then up = at x right and right = up x at, so the three are orthonormal. Example:
    // dir (0, 0, 1) gives right (1, 0, 0) and up (0, 1, 0).
    m.at = dir;
    if (dir.y > 0.99999f || dir.y < -0.99999f) {
        m.right = {1.0f, 0.0f, 0.0f};
    } else {
        m.right = {dir.z, 0.0f, -dir.x};
        xVec3Normalize(&m.right, &m.right);
    }
    xVec3Cross(&m.up, &m.at, &m.right);
    xVec3Normalize(&m.up, &m.up);
    xVec3Cross(&m.right, &m.up, &m.at);
    m.pos = centre;
    m.flags = m.pad1 = m.pad2 = m.pad3 = 0;
}

void inverseOf(xMat4x3& out, const xMat4x3& m) {
    // Inverse of a rigid transform: the transposed rotation, and a position whose components are
    // minus the dot of each original axis with p. It holds only for an orthonormal rotation such
    // as aimProjector makes.
    xMat3x3Transpose(&out, &m);
    const xVec3 p = m.pos;
    out.pos = {-(out.right.x * p.x + out.up.x * p.y + out.at.x * p.z),
               -(out.right.y * p.x + out.up.y * p.y + out.at.y * p.z),
               -(out.right.z * p.x + out.up.z * p.y + out.at.z * p.z)};
    out.pad3 = 0;
}

// The box in the projector's frame: width and height centred on the axis, depth from 0 along at.
xBox projectorBox(const emit_context& ctx) {
    return {{0.5f * ctx.width, 0.5f * ctx.height, ctx.depth},
            {-0.5f * ctx.width, -0.5f * ctx.height, 0.0f}};
}

// Decals each drawn model instance of the entity's chain.
void emitModels(const emit_context& ctx, const xMat4x3& projector, xModelInstance* model,
                bool dynamic) {
    // Walks the Next chain, skipping instances that are unbounded, hidden, or lack an atomic or
    // matrices. Every instance gets the same dynamic flag.
    for (xModelInstance* m = model; m != nullptr; m = m->Next)
        if ((m->Flags & XMODEL_BOUNDED) && !(m->Flags & XMODEL_HIDDEN) && m->Atomic != nullptr &&
            m->Mat != nullptr)
            emit(ctx, projector, m->Atomic, m->Mat, dynamic);
}

// A receiver must share a collision bit with the mask, be visible and have a model.
bool entityTakes(const xEnt* ent, int mask) {
    return (ent->collisionType & mask) != 0 && xEntIsVisible(ent) && ent->model != nullptr;
}

bool entityDynamic(const xEnt* ent) {
    // Moving physics or any of the collision type bits tested here makes decals on the entity
    // follow its matrices.
    return (ent->physFlags & XENT_PHYS_MOVE) != 0 || (ent->collisionType & 0x1C) != 0;
}

// Static and dynamic receivers come from the two collision grids and NPCs from their own grid, all
// with the same bound and callback.
void checkGrids(int mask, const xBound& bound, const xQCData& q, auto& cb) {
    if (mask & (MASK_STATIC | MASK_DYNAMIC)) {
        xGridCheckBound(colls_grid, bound, q, cb);
        xGridCheckBound(colls_oso_grid, bound, q, cb);
    }
    if (mask & MASK_NPC)
        xGridCheckBound(npcs_grid, bound, q, cb);
}

// ---- Drawing ----

void setBlend(const decal_instance& d) {
    // Also keeps HDR_brightening in step with blend mode 2; only when that flips is the
    // frame-buffer mask switched between its two values.
    RwRenderStateSet(rwRENDERSTATESRCBLEND, rwIntState(d.blend_src));
    RwRenderStateSet(rwRENDERSTATEDESTBLEND, rwIntState(d.blend_dst));
    const int glow = d.context.blend_mode == 2 ? 1 : 0;
    if (glow != (HDR_brightening != 0 ? 1 : 0)) {
        HDR_brightening = glow;
        iDrawSetFBMSK(glow ? 0u : 0xFF000000u, 0xFFFFFFFFu, true);
    }
}

// Follow matrix of the immediate batch being built; flushBatch hands it to the transform of the
// batch's vertices.
const xMat4x3* sBatchFollow = nullptr;

// The scene's environment: the running scene's, else the one last set up.
const xEnv* sceneEnv() {
    return g_xSceneCur != nullptr && g_xSceneCur->env != nullptr ? g_xSceneCur->env : gCurXEnv;
}

void flushBatch() {
    // Draws the collected indexed triangle list in one call, then empties the batch even when the
    // transform failed, dropping those triangles.
    if (immediate_indices_used > 0) {
        RwIm3DVertex* verts = reinterpret_cast<RwIm3DVertex*>(gRenderBuffer.region[1]);
        RwImVertexIndex* indices = reinterpret_cast<RwImVertexIndex*>(gRenderBuffer.region[0]);
        // Follow matrices are read as RenderWare matrices; a null one draws in world space.
        RwMatrix* ltm = const_cast<RwMatrix*>(reinterpret_cast<const RwMatrix*>(sBatchFollow));
        if (RwIm3DTransform(verts, static_cast<RwUInt32>(immediate_verts_used), ltm,
                            rwIM3D_VERTEXUV | rwIM3D_VERTEXXYZ | rwIM3D_VERTEXRGBA) != nullptr) {
            RwIm3DRenderIndexedPrimitive(rwPRIMTYPETRILIST, indices, immediate_indices_used);
            RwIm3DEnd();
        }
    }
    immediate_verts_used = 0;
    immediate_indices_used = 0;
}

void render_decal_immediate(const decal_instance& d) {
    // Appends one entry, flushing first when it would overflow the render buffer. An empty batch
    // never flushes, so an entry must fit an empty buffer. Indices are offset by the vertices
    // already queued: with 12 queued, entry index 2 becomes 14.
    const immediate_entry& e = *static_cast<const immediate_entry*>(d.geometry);
    if (immediate_indices_used > 0 &&
        (immediate_verts_used + e.vert_count > RENDER_BUFFER_VERTICES ||
         immediate_indices_used + e.index_count > RENDER_BUFFER_INDICES))
        flushBatch();
    RwIm3DVertex* verts = reinterpret_cast<RwIm3DVertex*>(gRenderBuffer.region[1]);
    RwImVertexIndex* indices = reinterpret_cast<RwImVertexIndex*>(gRenderBuffer.region[0]);
    for (int i = 0; i < e.index_count; i++)
        indices[immediate_indices_used + i] =
            static_cast<RwImVertexIndex>(e.index[i] + immediate_verts_used);
    // Immediate entries hold raw decal coordinates, so the decal's current texture transform is
    // applied here.
    const float* t = d.uv_transform;
    for (int i = 0; i < e.vert_count; i++) {
        RwIm3DVertex& v = verts[immediate_verts_used + i];
        RwIm3DVertexSetPos(&v, e.pos[i].x, e.pos[i].y, e.pos[i].z);
        RwIm3DVertexSetNormal(&v, 0.0f, 0.0f, 0.0f);
        RwIm3DVertexSetRGBA(&v, d.color.r, d.color.g, d.color.b, d.color.a);
        const float u = e.uv[i].u, w = e.uv[i].v;
        RwIm3DVertexSetU(&v, t[4] + t[0] * u + t[2] * w);
        RwIm3DVertexSetV(&v, t[5] + t[1] * u + t[3] * w);
    }
    immediate_verts_used += e.vert_count;
    immediate_indices_used += e.index_count;
}

// Orders by kind first, so atomics (kind 0) precede immediate entries, then by texture key, packed
// blend pair, follow key and creation serial, which keeps decals sharing render state next to each
// other.
int compare_decals(const void* a, const void* b) {
    const decal_instance& x = **static_cast<decal_instance* const*>(a);
    const decal_instance& y = **static_cast<decal_instance* const*>(b);
    auto cmp = [](uint32_t p, uint32_t q) { return p < q ? -1 : (p > q ? 1 : 0); };
    if (int c = cmp(static_cast<uint32_t>(x.kind), static_cast<uint32_t>(y.kind)))
        return c;
    if (int c = cmp(x.texture_key, y.texture_key))
        return c;
    const uint32_t bx = (uint32_t(x.blend_src) << 16) | x.blend_dst;
    const uint32_t by = (uint32_t(y.blend_src) << 16) | y.blend_dst;
    if (int c = cmp(bx, by))
        return c;
    if (int c = cmp(x.follow_key, y.follow_key))
        return c;
    return cmp(x.serial, y.serial);
}

// Curve decals push their current colour into the material on each draw; the frame takes the
// follow matrix, or identity, before rendering.
void drawAtomic(const decal_instance& d) {
    RpAtomic* atomic = static_cast<RpAtomic*>(d.geometry);
    if (d.context.flags & FLAG_HAS_CURVE) {
        RpMaterial* m = RpGeometryGetMaterial(RpAtomicGetGeometry(atomic), 0);
        if (m != nullptr) {
            const RwRGBA c = {d.color.r, d.color.g, d.color.b, d.color.a};
            RpMaterialSetColor(m, &c);
        }
    }
    // Lets uvTransformRender find this decal's transform during the draw; cleared after.
    sDrawing = &d;
    const RwMatrix* root =
        reinterpret_cast<const RwMatrix*>(d.follow != nullptr ? d.follow : &g_I3);
    RwSphere sphere;
    // Culls on the bound sphere placed by the root matrix; a culled decal is skipped.
    iModelWorldBoundSphere(atomic, root, &sphere);
    const xSphere s = {{sphere.center.x, sphere.center.y, sphere.center.z}, sphere.radius};
    if (!xModelSphereCull(&s)) {
        RpHAnimHierarchy* h = RpSkinAtomicGetHAnimHierarchy(atomic);
        const bool skinned = d.follow != nullptr && h != nullptr &&
                             RpSkinGeometryGetSkin(RpAtomicGetGeometry(atomic)) != nullptr;
        // Skinned followers borrow the bone matrices that follow the root in the follow block by
        // pointing the hierarchy's matrix array there, and the old pointer is put back after the
        // draw.
        RwMatrix* before = skinned ? h->pMatrixArray : nullptr;
        if (skinned)
            h->pMatrixArray = const_cast<RwMatrix*>(root + 1);
        if (RwFrame* f = RpAtomicGetFrame(atomic)) {
            *RwFrameGetMatrix(f) = *root;
            RwFrameUpdateObjects(f);
        }
        RpAtomicRender(atomic);
        if (skinned)
            h->pMatrixArray = before;
    }
    sDrawing = nullptr;
}

} // namespace

// ---- Scene ----

void scene_enter() {
    // Allocates the four pools from the active heap; if any fails, decals stays null and the scene
    // runs without decals.
    decals = static_cast<decal_instance*>(
        xMemAlloc(gActiveHeap, MAX_DECALS * sizeof(decal_instance), 16));
    render_list = static_cast<decal_instance**>(
        xMemAlloc(gActiveHeap, MAX_DECALS * sizeof(decal_instance*), 16));
    immediate_buffer = static_cast<immediate_entry*>(
        xMemAlloc(gActiveHeap, MAX_IMMEDIATE * sizeof(immediate_entry), 16));
    owner_groups = static_cast<owner_group_type*>(
        xMemAlloc(gActiveHeap, MAX_OWNER_GROUPS * sizeof(owner_group_type), 16));
    decals_used = 0;
    decals_sorted = true;
    sNextSerial = 0;
    sNextKey = 0;
    if (decals == nullptr || render_list == nullptr || immediate_buffer == nullptr ||
        owner_groups == nullptr) {
        decals = nullptr; // no decals this scene
        immediate_free = nullptr;
        owner_free = nullptr;
        return;
    }
    threadImmediate();
    threadOwners();
}

void scene_exit() {
    // Destroys all decal geometry, then drops the pool pointers without freeing them here.
    if (decals == nullptr)
        return;
    clearAll();
    decals = nullptr;
    render_list = nullptr;
    immediate_buffer = nullptr;
    immediate_free = nullptr;
    owner_groups = nullptr;
    owner_free = nullptr;
}

// Empties the pool but keeps its arrays for the rest of the scene.
void reset() {
    if (decals == nullptr)
        return;
    clearAll();
    threadImmediate();
    threadOwners();
}

// Removes every decal following the given matrices. i is not advanced after a removal, because the
// last decal has moved into slot i.
void forget_matrices(const xMat4x3* matrices) {
    if (decals == nullptr || matrices == nullptr)
        return;
    for (int i = 0; i < decals_used;) {
        if (decals[i].follow == matrices)
            removeDecal(i);
        else
            i++;
    }
}

int live_count() {
    return decals != nullptr ? decals_used : 0;
}

// No bounds or null check, so index must be below live_count.
const decal_instance& live(int index) {
    return decals[index];
}

// Counts by walking the whole free list.
int immediate_free_count() {
    int n = 0;
    for (const immediate_entry* e = immediate_free; e != nullptr; e = e->next_free)
        n++;
    return n;
}

// Ages each decal by dt times its rate. Frozen decals, and held ones already at their stop time,
// are skipped, so their curve isn't evaluated again. Past life_time a looping decal wraps; others
// are removed without advancing i.
void update(float dt) {
    if (decals == nullptr)
        return;
    for (int i = 0; i < decals_used;) {
        decal_instance& d = decals[i];
        const uint32_t f = d.context.flags;
        if ((f & FLAG_FROZEN) || ((f & FLAG_HOLD) && d.age >= d.context.stop_time)) {
            i++;
            continue;
        }
        d.age += dt * d.rate;
        // Hold pins age at stop_time until create_decal's keep_count handling clears it.
        if ((f & FLAG_HOLD) && d.age > d.context.stop_time)
            d.age = d.context.stop_time;
        if (d.age > d.context.life_time) {
            if ((f & FLAG_LOOP) && d.context.life_time > 0.0f) {
                // One life is taken off: life 2, age 1.9, step 0.2 gives 2.1 and wraps to 0.1.
                d.age -= d.context.life_time;
                refresh_decal(d);
                i++;
                continue;
            }
            removeDecal(i);
            continue;
        }
        refresh_decal(d);
        i++;
    }
}

// ---- Emission ----

void emit(const emit_context& ctx, const xMat4x3& projector, RpAtomic* atomic, const xMat4x3* mats,
          bool dynamic) {
    // Clips one atomic against the box: poses its vertices in the projector frame, outcodes and
    // clips them into combinations of source vertices, works out positions in world or model
    // space, and stores them as an immediate entry or an atomic.
    owner_group_type* group = nullptr;
    if (poolRefuses(ctx, group) || atomic == nullptr || mats == nullptr)
        return;
    RpGeometry* g = RpAtomicGetGeometry(atomic);
    const RpMorphTarget* mt = RpGeometryGetMorphTarget(g, 0);
    if (g == nullptr || g->numVertices <= 0 || g->numTriangles <= 0 || g->triangles == nullptr ||
        mt == nullptr || mt->verts == nullptr)
        return;
    const int nv = g->numVertices, nt = g->numTriangles;
    // Larger models are not decalled at all.
    if (nv > MAX_MODEL_VERTICES)
        return;
    // Output room is the input plus an eighth plus 20, since clipping adds vertices;
    // clip_decal_indexed stops early near this limit. Example: 800 vertices give 920 slots.
    const int maxVerts = nv * 9 / 8 + 20, maxTris = nt * 9 / 8 + 20;
    // The 16 * 8 bytes are slack for carve's alignment padding between regions.
    const size_t bytes = 16 * 8 + nv * (sizeof(xVec3) + 1 + sizeof(uint16_t)) +
                         maxVerts * (sizeof(combo_vertex) + sizeof(decal_uv) + sizeof(xVec3)) +
                         maxTris * sizeof(RpTriangle) +
                         2 * MAX_CLIPPED_VERTS * sizeof(clip_vertex) +
                         rpSKINMAXBONES * sizeof(float);
    // The temporary block is popped on every way out below.
    uint8_t* block = static_cast<uint8_t*>(xMemPushTemp(static_cast<unsigned int>(bytes)));
    if (block == nullptr)
        return;
    uint8_t* at = block;
    xVec3* verts = carve<xVec3>(at, nv);
    uint8_t* codes = carve<uint8_t>(at, nv);
    uint16_t* remap = carve<uint16_t>(at, nv);
    combo_vertex* combos = carve<combo_vertex>(at, maxVerts);
    decal_uv* uvs = carve<decal_uv>(at, maxVerts);
    xVec3* positions = carve<xVec3>(at, maxVerts);
    RpTriangle* tris = carve<RpTriangle>(at, maxTris);
    clip_vertex* buf0 = carve<clip_vertex>(at, MAX_CLIPPED_VERTS);
    clip_vertex* buf1 = carve<clip_vertex>(at, MAX_CLIPPED_VERTS);
    float* acc = carve<float>(at, rpSKINMAXBONES);

    // The vertices posed in the projector's frame: the root stands in for model x inverse
    // projector for the call.
    xMat4x3 toProjector, local;
    inverseOf(toProjector, projector);
    xMat4x3* root = const_cast<xMat4x3*>(mats);
    // The caller's root matrix is overwritten only for the evaluation and restored straight after,
    // so every vertex comes out in the projector frame.
    const xMat4x3 kept = *root;
    xMat4x3Mul(&local, &kept, &toProjector);
    *root = local;
    const uint32_t evaluated = iModelVertEval(atomic, 0, static_cast<uint32_t>(nv),
                                              reinterpret_cast<RwMatrix*>(root), nullptr, verts);
    *root = kept;
    // A partial evaluation drops the emission.
    if (evaluated != static_cast<uint32_t>(nv)) {
        xMemPopTemp(block);
        return;
    }

    clip_decal_indexed_params p{};
    p.triangles = g->triangles;
    p.triangle_count = nt;
    p.verts = verts;
    p.vert_count = nv;
    p.outcodes = codes;
    p.box = projectorBox(ctx);
    p.width = ctx.width;
    p.height = ctx.height;
    std::memcpy(p.uv_rect, ctx.uv, sizeof p.uv_rect);
    p.out_triangles = tris;
    p.out_triangle_max = maxTris;
    p.out_verts = combos;
    p.out_vert_max = maxVerts;
    p.out_uvs = uvs;
    p.buffer[0] = buf0;
    p.buffer[1] = buf1;
    p.remap = remap;
    // Outcodes must exist before clipping, which reads them.
    compute_outcodes(codes, verts, nv, p.box);
    clip_decal_indexed(p);
    const int outVerts = p.out_vert_count, outTris = p.out_triangle_count;
    // Nothing reached the box, or nothing faced the projector.
    if (outVerts == 0 || outTris == 0) {
        xMemPopTemp(block);
        return;
    }

    // Both need FLAG_WORLD clear: a skinned source always follows, a dynamic one follows its
    // matrices, and any other decal is fixed in world space.
    const bool skinned = !(ctx.flags & FLAG_WORLD) && RpSkinGeometryGetSkin(g) != nullptr;
    const bool follow = !(ctx.flags & FLAG_WORLD) && (skinned || dynamic);
    decal_instance* d = create_decal(ctx, follow ? mats : nullptr, group);
    if (d == nullptr) {
        xMemPopTemp(block);
        return;
    }
    // Positions: the combinations on the unposed model when following, else on the
    // projector-frame vertices carried into the world.
    if (!skinned) {
        // The morph target's stored vertices, unposed, read as xVec3.
        const xVec3* rest = reinterpret_cast<const xVec3*>(mt->verts);
        for (int i = 0; i < outVerts; i++) {
            if (follow) {
                positions[i] = combo_eval(combos[i], rest);
            } else {
                const xVec3 q = combo_eval(combos[i], verts);
                xMat4x3Toworld(&positions[i], &projector, &q);
            }
        }
    }

    // Small unskinned results go to an immediate entry when one is free; a skinned one always
    // needs an atomic to carry its skin.
    if (!skinned && outVerts <= IMMEDIATE_VERTICES && outTris <= IMMEDIATE_TRIANGLES &&
        immediate_free != nullptr) {
        immediate_entry* e = immediate_free;
        immediate_free = e->next_free;
        d->kind = 1;
        d->geometry = e;
        e->vert_count = outVerts;
        e->index_count = 3 * outTris;
        for (int i = 0; i < outVerts; i++) {
            e->pos[i] = positions[i];
            e->uv[i] = uvs[i];
        }
        for (int t = 0; t < outTris; t++)
            for (int k = 0; k < 3; k++)
                e->index[3 * t + k] = tris[t].vertIndex[k];
        xMemPopTemp(block);
        return;
    }

    d->kind = 0;
    RpAtomic* decal = create_decal_atomic(*d, outVerts, outTris);
    bool ok = decal != nullptr;
    if (ok) {
        d->geometry = decal;
        RpGeometry* dg = RpAtomicGetGeometry(decal);
        RpGeometryLock(dg, rpGEOMETRYLOCKALL);
        if (skinned) {
            // The skin transfer sets positions from the source's bind pose and adds the skin; on
            // failure the decal is dropped below.
            ok = transform_decal_atomic_skinned(decal, combos, atomic, acc);
        } else {
            for (int i = 0; i < outVerts; i++)
                dg->morphTarget[0].verts[i] = {positions[i].x, positions[i].y, positions[i].z};
        }
        if (ok) {
            std::memcpy(dg->triangles, tris, outTris * sizeof(RpTriangle));
            for (int i = 0; i < outVerts; i++)
                dg->texCoords[i] = {uvs[i].u, uvs[i].v};
            if (dg->morphTarget[0].normals != nullptr) {
                // Lit decals face back along the projection.
                xVec3 n = -projector.at;
                // A following decal's normal is carried into the model's frame by the root's
                // rotation only.
                if (follow)
                    xMat3x3Tolocal(&n, mats, &n);
                xVec3Normalize(&n, &n);
                for (int i = 0; i < outVerts; i++)
                    dg->morphTarget[0].normals[i] = {n.x, n.y, n.z};
            }
            // Followers reuse the source atomic's sphere, since their vertices lie on that model;
            // world decals compute their own.
            if (follow) {
                decal->boundingSphere = *RpAtomicGetBoundingSphere(atomic);
                decal->interpolatorFlags &= ~rpINTERPOLATORDIRTYSPHERE;
                dg->morphTarget[0].boundingSphere = decal->boundingSphere;
            } else {
                setSphereFromVertices(decal);
            }
            if (skinned) {
                // The copied radius is doubled for skinned decals, in the atomic and its morph
                // target alike.
                decal->boundingSphere.radius *= 2.0f;
                dg->morphTarget[0].boundingSphere.radius = decal->boundingSphere.radius;
            }
        }
        RpGeometryUnlock(dg);
    }
    xMemPopTemp(block);
    if (!ok) {
        // The new decal is the newest: find its slot and drop it as an expired one.
        for (int i = decals_used - 1; i >= 0; i--)
            if (&decals[i] == d) {
                removeDecal(i);
                break;
            }
        return;
    }
    // Called only for atomic decals; the immediate path has already returned.
    if (ctx.emit_cb != nullptr)
        ctx.emit_cb(decal, d->follow);
}

// Decals the level: gathers candidate triangles on the scratch stack, clips them into a triangle
// list on the temp stack, releases the scratch before creating the decal, then stores world
// positions as an immediate entry or an atomic. Level decals never follow.
void emit_env(const emit_context& ctx, const xMat4x3& projector) {
    owner_group_type* group = nullptr;
    if (poolRefuses(ctx, group))
        return;
    const xEnv* env = sceneEnv();
    if (env == nullptr)
        return;
    // The gathered triangles fill the scratch stack.
    const unsigned int gatherBytes = MAX_ENV_TRIANGLES * 3 * sizeof(xVec3);
    // Scratch holds MAX_ENV_TRIANGLES triangles of three corners, plus three outcodes each.
    xVec3* gathered = static_cast<xVec3*>(xMemScratchPush(gatherBytes, 16));
    uint8_t* codes = static_cast<uint8_t*>(xMemScratchPush(MAX_ENV_TRIANGLES * 3, 4));
    if (gathered == nullptr || codes == nullptr) {
        if (codes != nullptr)
            xMemScratchPop(codes);
        if (gathered != nullptr)
            xMemScratchPop(gathered);
        return;
    }
    intersect_env_params ip{};
    ip.out = gathered;
    ip.out_end = gathered + 3 * MAX_ENV_TRIANGLES;
    ip.outcode = codes;
    ip.box = projectorBox(ctx);
    inverseOf(ip.to_projector, projector);
    ip.projector = projector;
    const int count = intersect_env(ip, env);

    // The same growth rule as emit, here counted from triangles; 400 triangles give 470 vertex
    // slots, and clip_decal stops when they run short.
    const int maxVerts = count * 9 / 8 + 20;
    // The 32 bytes are slack for carve's alignment of the four regions.
    const size_t bytes =
        32 + maxVerts * (sizeof(xVec3) + sizeof(decal_uv)) + 2 * MAX_CLIPPED_VERTS * sizeof(xVec3);
    uint8_t* block =
        count > 0 ? static_cast<uint8_t*>(xMemPushTemp(static_cast<unsigned int>(bytes))) : nullptr;
    int n = 0;
    xVec3* outVerts = nullptr;
    decal_uv* uvs = nullptr;
    if (block != nullptr) {
        uint8_t* at = block;
        outVerts = carve<xVec3>(at, maxVerts);
        uvs = carve<decal_uv>(at, maxVerts);
        clip_decal_params p{};
        p.triangles = gathered;
        p.triangle_count = count;
        p.outcodes = codes;
        p.box = ip.box;
        p.width = ctx.width;
        p.height = ctx.height;
        std::memcpy(p.uv_rect, ctx.uv, sizeof p.uv_rect);
        p.out_verts = outVerts;
        p.out_uvs = uvs;
        p.out_vert_max = maxVerts;
        p.buffer[0] = carve<xVec3>(at, MAX_CLIPPED_VERTS);
        p.buffer[1] = carve<xVec3>(at, MAX_CLIPPED_VERTS);
        clip_decal(p);
        n = p.out_vert_count;
    }
    // Scratch is popped in the reverse order of its pushes.
    xMemScratchPop(codes);
    xMemScratchPop(gathered);
    // Fewer than three vertices hold no whole triangle, so no decal is made and the temp block is
    // released.
    decal_instance* d = n >= 3 ? create_decal(ctx, nullptr, group) : nullptr;
    if (d == nullptr) {
        if (block != nullptr)
            xMemPopTemp(block);
        return;
    }
    // Clip output is in the projector frame and is moved into the world in place.
    for (int i = 0; i < n; i++)
        xMat4x3Toworld(&outVerts[i], &projector, &outVerts[i]);
    // Only the vertex count is checked here, since this list isn't indexed and its index count
    // equals its vertex count.
    if (n <= IMMEDIATE_VERTICES && immediate_free != nullptr) {
        immediate_entry* e = immediate_free;
        immediate_free = e->next_free;
        d->kind = 1;
        d->geometry = e;
        e->vert_count = n;
        e->index_count = n;
        for (int i = 0; i < n; i++) {
            e->pos[i] = outVerts[i];
            e->uv[i] = uvs[i];
            e->index[i] = static_cast<uint16_t>(i);
        }
        xMemPopTemp(block);
        return;
    }
    d->kind = 0;
    RpAtomic* decal = create_decal_atomic(*d, n, n / 3);
    if (decal == nullptr) {
        xMemPopTemp(block);
        // The decal's slot is found from its address, and the slot is removed again.
        removeDecal(static_cast<int>(d - decals));
        return;
    }
    d->geometry = decal;
    RpGeometry* dg = RpAtomicGetGeometry(decal);
    RpGeometryLock(dg, rpGEOMETRYLOCKALL);
    for (int i = 0; i < n; i++) {
        dg->morphTarget[0].verts[i] = {outVerts[i].x, outVerts[i].y, outVerts[i].z};
        dg->texCoords[i] = {uvs[i].u, uvs[i].v};
    }
    // Triangles are consecutive vertex triples with material 0.
    for (int t = 0; t < n / 3; t++)
        dg->triangles[t] = {{static_cast<RwUInt16>(3 * t), static_cast<RwUInt16>(3 * t + 1),
                             static_cast<RwUInt16>(3 * t + 2)},
                            0};
    if (dg->morphTarget[0].normals != nullptr) {
        xVec3 nrm = -projector.at;
        xVec3Normalize(&nrm, &nrm);
        for (int i = 0; i < n; i++)
            dg->morphTarget[0].normals[i] = {nrm.x, nrm.y, nrm.z};
    }
    setSphereFromVertices(decal);
    RpGeometryUnlock(dg);
    xMemPopTemp(block);
}

// Fires one projector at each receiver class in the mask: the level, the player, and grid entities
// whose quick-cull and box bounds meet the projector box. Each model instance gets its own emit,
// so one call can create several decals.
void emit(const emit_context& ctx, const xMat4x3& projector, int mask) {
    const xBox box = projectorBox(ctx);
    if (mask & MASK_ENV)
        emit_env(ctx, projector);
    if (mask & MASK_PLAYER) {
        xEnt* player = sHooks.player != nullptr ? sHooks.player() : nullptr;
        if (player != nullptr) {
            // The player's bound centre, offset by the projector position and rotated into its
            // frame, is tested as a sphere against the axis-aligned box.
            const xVec3 d = xBoundCenter(player->bound) - projector.pos;
            xVec3 local;
            xMat3x3Tolocal(&local, &projector, &d);
            if (xSphereHitsBox(local, player->bound.sph.r, box))
                emitModels(ctx, projector, player->model, true);
        }
    }
    if (mask & (MASK_STATIC | MASK_DYNAMIC | MASK_NPC)) {
        xBound bound{};
        bound.type = XBOUND_TYPE_BOX;
        // A world box enclosing the oriented projector box queries the grids; each entity is then
        // tested against the oriented box itself.
        xBoxInitBoundOBB(&bound.box.box, &box, &projector);
        bound.box.center = (bound.box.box.upper + bound.box.box.lower) * 0.5f;
        xQuickCullForBox(&xqc_def_ctrl, &bound.qcd, &bound.box.box);
        // The callback always returns true, so the grid walk never stops early.
        auto cb = [&](xEnt* ent) {
            if (!xQuickCullIsects(&bound.qcd, &ent->bound.qcd) || !entityTakes(ent, mask) ||
                !xOBBHitsBound(box, projector, ent->bound))
                return true;
            emitModels(ctx, projector, ent->model, entityDynamic(ent));
            return true;
        };
        checkGrids(mask, bound, bound.qcd, cb);
    }
}

// Splash decals: for each receiver the sphere hits, a projector is aimed from the centre along
// that hit's heading and emits onto that receiver alone, so each receiver gets its own direction.
void sphere_emit(const emit_context& ctx, const xVec3& centre, float radius, int mask) {
    xSphere sphere = {centre, radius};
    xMat4x3 projector;
    auto hit = [&](xCollis& c) {
        // Asks for distance and heading, with the distance starting far beyond any hit.
        c = {};
        c.flags = XCOLLIS_REQ_DIST | XCOLLIS_REQ_HDNG;
        c.dist = 1e38f;
    };
    if (mask & MASK_PLAYER) {
        xEnt* player = sHooks.player != nullptr ? sHooks.player() : nullptr;
        if (player != nullptr) {
            xCollis c;
            hit(c);
            xSphereHitsBound(&sphere, &player->bound, &c);
            // Only a hit at a positive distance aims a projector.
            if ((c.flags & XCOLLIS_HIT) && c.dist > 0.0f) {
                aimProjector(projector, centre, c.hdng);
                emitModels(ctx, projector, player->model, true);
            }
        }
    }
    if (mask & MASK_ENV) {
        const xEnv* env = sceneEnv();
        xCollis c;
        hit(c);
        // The level hit must also lie within the radius; entities below need only the hit flag.
        if (env != nullptr && xSphereHitsEnv(&sphere, env, &c) && c.dist > 0.0f &&
            c.dist < radius) {
            aimProjector(projector, centre, c.hdng);
            emit_env(ctx, projector);
        }
    }
    if (mask & (MASK_STATIC | MASK_DYNAMIC | MASK_NPC)) {
        xBound bound{};
        bound.type = XBOUND_TYPE_SPHERE;
        bound.sph.center = centre;
        bound.sph.r = radius;
        xQuickCullForBound(&xqc_def_ctrl, &bound.qcd, &bound);
        auto cb = [&](xEnt* ent) {
            if (!xQuickCullIsects(&bound.qcd, &ent->bound.qcd) || !entityTakes(ent, mask))
                return true;
            xCollis c;
            hit(c);
            xSphereHitsBound(&sphere, &ent->bound, &c);
            if (!(c.flags & XCOLLIS_HIT))
                return true;
            aimProjector(projector, centre, c.hdng);
            emitModels(ctx, projector, ent->model, entityDynamic(ent));
            return true;
        };
        checkGrids(mask, bound, bound.qcd, cb);
    }
}

// ---- Drawing ----

void render_all() {
    // Sorts only when the pool changed, moves the camera's near and far planes one unit further
    // out for the draw, draws atomics and then immediate batches, and restores the camera, render
    // state and HDR mask.
    if (decals == nullptr || decals_used == 0)
        return;
    if (!decals_sorted) {
        for (int i = 0; i < decals_used; i++)
            render_list[i] = &decals[i];
        std::qsort(render_list, static_cast<size_t>(decals_used), sizeof(decal_instance*),
                   compare_decals);
        decals_sorted = true;
    }

    RwCamera* cam = RwCameraGetCurrentCamera();
    bool pushed = false;
    if (cam != nullptr) {
        old_zbias = RwCameraGetNearClipPlane(cam);
        const float nearPlane = old_zbias + 1.0f;
        // No shift when adding 1 leaves the float unchanged, as for a very large near plane.
        if (nearPlane != old_zbias) {
            const float farPlane = RwCameraGetFarClipPlane(cam) + 1.0f;
            RwCameraEndUpdate(cam);
            RwCameraSetNearClipPlane(cam, nearPlane);
            RwCameraSetFarClipPlane(cam, farPlane);
            RwCameraBeginUpdate(cam);
            pushed = true;
        }
    }
    old_zRenderState = sHooks.renderStateCurrent != nullptr ? sHooks.renderStateCurrent() : 0;
    xFXRenderState(kDecalPreset);
    iCameraSetFogRenderStates();

    int i = 0;
    uint32_t lastBlend = 0xFFFFFFFFu;
    // In sorted order every atomic comes first, so this loop ends at the first immediate entry;
    // blend state is sent only when it changes.
    for (; i < decals_used && render_list[i]->kind == 0; i++) {
        const decal_instance& d = *render_list[i];
        if (d.context.flags & FLAG_HIDDEN)
            continue;
        const uint32_t blend = (uint32_t(d.blend_src) << 16) | d.blend_dst;
        if (blend != lastBlend) {
            setBlend(d);
            lastBlend = blend;
        }
        drawAtomic(d);
    }

    // Immediate decals batch while texture, blend and follow match; any change flushes, then sends
    // only the state that differs.
    const decal_instance* prev = nullptr;
    immediate_verts_used = immediate_indices_used = 0;
    for (; i < decals_used; i++) {
        const decal_instance& d = *render_list[i];
        if (d.context.flags & FLAG_HIDDEN)
            continue;
        const uint32_t blend = (uint32_t(d.blend_src) << 16) | d.blend_dst;
        const uint32_t prevBlend =
            prev != nullptr ? (uint32_t(prev->blend_src) << 16) | prev->blend_dst : 0xFFFFFFFFu;
        if (prev == nullptr || d.texture != prev->texture || blend != prevBlend ||
            d.follow != prev->follow) {
            flushBatch();
            if (prev == nullptr || d.texture != prev->texture)
                RwRenderStateSet(rwRENDERSTATETEXTURERASTER,
                                 d.texture != nullptr ? d.texture->raster : nullptr);
            // Blend is also compared with lastBlend, which the atomic loop may already have sent.
            if (blend != prevBlend && blend != lastBlend) {
                setBlend(d);
                lastBlend = blend;
            }
            sBatchFollow = d.follow;
        }
        render_decal_immediate(d);
        prev = &d;
    }
    flushBatch();
    sBatchFollow = nullptr;

    // Puts back the old near plane and keeps the current span, so far returns to where it was:
    // (far + 1) - (near + 1) + near.
    if (cam != nullptr && pushed) {
        const float span = RwCameraGetFarClipPlane(cam) - RwCameraGetNearClipPlane(cam);
        RwCameraEndUpdate(cam);
        RwCameraSetNearClipPlane(cam, old_zbias);
        RwCameraSetFarClipPlane(cam, old_zbias + span);
        RwCameraBeginUpdate(cam);
    }
    xFXRenderState(old_zRenderState);
    // Leaves the frame-buffer mask in its non-glow state for later drawing.
    if (HDR_brightening) {
        HDR_brightening = 0;
        iDrawSetFBMSK(0xFF000000u, 0xFFFFFFFFu, true);
    }
}

} // namespace xDecal

void xDecalSetGameHooks(const xDecalGameHooks& hooks) {
    // The hooks are copied; the player and render-state hooks are each checked for null before
    // use.
    xDecal::sHooks = hooks;
}
