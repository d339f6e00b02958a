/*
 * Drives the scene's spotlights from set-up to drawing. setup_all counts the spotlights, gives
 * each its carrier, target and flags, then sorts them by cone shape so that spotlights within
 * tolerance share one pair of cone atomics: an undimmed cone for the light volume and a fading
 * cone that is drawn. Each frame, update_all moves the lit ones to their carrier's bone, aims them
 * and reports the player entering or leaving; refresh_light_volume places or culls the light
 * volume; render_all draws the fading cones in their aura colours. The shared atomic list and draw
 * list live in file statics until destroy_cones frees the atomics at scene exit.
 */
#include "game/entity/zSpotlight.h"

#include "core/base/xBaseKind.h"
#include "core/collision/xCollide.h"
#include "core/entity/xEnt.h"
#include "core/fx/xFX.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xLightKit.h"
#include "core/model/xModel.h"
#include "core/render/xRenderFix.h"
#include "game/camera/zCamera.h"
#include "game/event/zEvent.h"
#include "game/render/zRenderState.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "host/gfx/hostRpClump.h"
#include "host/gfx/hostRwEngine.h"
#include "host/gfx/hostRwRenderState.h"
#include "platform/env/iLight.h"
#include "platform/math/iMath3.h"
#include "platform/render/iDraw.h"

#include <cmath>
#include <cstdlib>
#include <new>

namespace {

// Event numbers handled by dispatch (Reset, On, Off), and the two that update sends from the
// spotlight when the player enters or leaves the cone.
enum : uint32_t { EV_RESET = 10, EV_ENTER_PLAYER = 5, EV_EXIT_PLAYER = 6, EV_ON = 38, EV_OFF = 39 };

constexpr int32_t RS_SPOTLIGHT = 33;
// Cone mesh layout: vertex k * RINGS + j is ring j of column k, so 32 x 8 gives the 256 vertices
// of ZSPOTLIGHT_CONE_VERTS.
constexpr uint32_t COLUMNS = 32, RINGS = 8;

// The cone atomics made at set-up, light cones and drawn cones alike, and the spotlights drawn
// this frame.
RpAtomic** sCones = nullptr;
// The capacity is two atomics per spotlight counted at set-up: enough for a light cone and a drawn
// cone each if no two spotlights share.
uint32_t sConeCount = 0, sConeCapacity = 0;
// Sized at set-up to the scene's spotlight count; render_all refills it every frame with the
// spotlights to draw.
zSpotlight** sDrawList = nullptr;

// The unit frame at the origin.
xMat4x3 unitFrame() {
    // Zero-initialised, so pos stays at the origin.
    xMat4x3 m{};
    m.right = {1.0f, 0.0f, 0.0f};
    m.up = {0.0f, 1.0f, 0.0f};
    m.at = {0.0f, 0.0f, 1.0f};
    return m;
}

// Calls f for every object of the current scene whose kind is zSpotlightKind, in scene order;
// setup_all relies on that order for its sort's tie-break. Does nothing when there is no scene or
// object array.
template <typename F> void forEachSpotlight(F f) {
    zScene* sc = globals.sceneCur;
    if (sc == nullptr || sc->objects == nullptr)
        return;
    for (int32_t i = 0; i < sc->numObjects; i++) {
        xBase* b = sc->objects[i];
        if (b != nullptr && b->kind == &zSpotlightKind)
            f(*reinterpret_cast<zSpotlight*>(b));
    }
}

// The scene object with the id when it is an entity with a model; else null.
xEnt* findEntity(uint32_t id) {
    // Id 0 means none and is not looked up.
    xBase* b = id != 0 ? zSceneFindObject(id) : nullptr;
    if (b == nullptr || !xBaseIsEntity(b))
        return nullptr;
    xEnt* ent = xEntFromBase(b);
    // place and update read the model's matrix directly, so an entity without one is treated as
    // absent.
    return ent->model != nullptr && ent->model->Mat != nullptr ? ent : nullptr;
}

// Bones are numbered from 1; one past the model's count means the model itself.
unsigned long boneOf(uint8_t bone, const xModelInstance& model) {
    // Any bone number above BoneCount gives 0: with 10 bones, bone 10 stays 10 and bone 11 becomes
    // 0.
    return bone > model.BoneCount ? 0 : bone;
}

xVec3 along(const xVec3& p, const xVec3& dir, float len) {
    return {p.x + dir.x * len, p.y + dir.y * len, p.z + dir.z * len};
}

// The frame, end point, distance and cone end from the carrier's bone (and the target's).
void place(zSpotlight& s) {
    // Requires a carrier whose model has a matrix, which findEntity guarantees.
    const zSpotlightAsset& a = *s.asset;
    const xModelInstance& carrier = *s.carrier->model;
    xModelGetBoneMat(s.frame, carrier, boneOf(a.attach_bone, carrier));
    const float length = a.max_dist;
    // With no target the light points along the bone's at axis and the end point lies max_dist
    // ahead.
    if (s.target == nullptr) {
        s.distance = length;
        s.end_point = along(s.frame.pos, s.frame.at, length);
    } else {
        const xModelInstance& target = *s.target->model;
        xModelGetBoneLocation(s.end_point, target, boneOf(a.target_bone, target));
        // Copied before the call, which rewrites s.frame to look at the end point; the value it
        // returns is stored as the distance.
        const xVec3 right = s.frame.right;
        s.distance =
            xMat3x3LookVec4(s.frame, s.end_point.x - s.frame.pos.x, s.end_point.y - s.frame.pos.y,
                            s.end_point.z - s.frame.pos.z, right);
    }
    // The cone's far end is always max_dist along the axis, re-aimed or not, whatever the target's
    // distance.
    s.cone_end = along(s.frame.pos, s.frame.at, length);
}

// Frame transform and world sphere of an atomic of the cone meshes at `m`, its sphere's
// radius times `scale`.
void moveAtomic(RpAtomic* atomic, const xMat4x3& m, float scale) {
    // A null atomic is ignored.
    if (atomic == nullptr)
        return;
    if (RwFrame* frame = RpAtomicGetFrame(atomic))
        RwFrameTransform(frame, reinterpret_cast<const RwMatrix*>(&m), rwCOMBINEREPLACE);
    // The world sphere is computed here rather than taken from the frame: the local centre goes
    // through m, and the radius is multiplied by scale, which callers pass because m may be scaled
    // (refresh_light_volume's render_mat).
    const RwSphere& s = atomic->boundingSphere;
    xVec3 c;
    const xVec3 local = {s.center.x, s.center.y, s.center.z};
    xMat4x3Toworld(&c, &m, &local);
    atomic->worldBoundingSphere.center = {c.x, c.y, c.z};
    atomic->worldBoundingSphere.radius = s.radius * scale;
}

xSphere worldSphere(const RpAtomic* atomic) {
    const RwSphere& s = atomic->worldBoundingSphere;
    return {{s.center.x, s.center.y, s.center.z}, s.radius};
}

// A cone mesh on a frame of its own: the light cone (white) or the drawn cone (its rings
// falling from 255 at the light to 0 at the far end). Null when any part cannot be made.
RpAtomic* makeCone(float radius, float tangent, float length, bool fade) {
    // A strip-flagged geometry with room for the 256 vertices and 448 triangles of the 32 x 8
    // layout.
    RpGeometry* g = RpGeometryCreate(ZSPOTLIGHT_CONE_VERTS, ZSPOTLIGHT_CONE_TRIS,
                                     rpGEOMETRYTRISTRIP | rpGEOMETRYPOSITIONS | rpGEOMETRYPRELIT |
                                         rpGEOMETRYMODULATEMATERIALCOLOR);
    if (g == nullptr)
        return nullptr;
    RpMaterial* m = RpMaterialCreate();
    const bool hasMaterial = m != nullptr && hostRpGeometryAddMaterial(g, m) >= 0;
    RpMaterialDestroy(m);
    if (!hasMaterial) {
        RpGeometryDestroy(g);
        return nullptr;
    }
    RpMorphTarget* mt = RpGeometryGetMorphTarget(g, 0);
    // Eight rings give seven steps, so ring 7 sits at z = length with radius radius + length *
    // tangent, matching farRadius below and reload_asset's cone_end_radius.
    const float step = length / 7.0f;
    for (uint32_t k = 0; k < COLUMNS; k++) {
        // Column k lies at angle (k + 1) x pi / 16, so the 32 columns close the circle, with
        // column 31 landing on 2 pi.
        const float theta = float(k + 1) * 3.14159265f / 16.0f;
        const float c = std::cos(theta), s = std::sin(theta);
        for (uint32_t j = 0; j < RINGS; j++) {
            const float rho = radius + float(j) * tangent * step;
            const uint32_t v = k * RINGS + j;
            mt->verts[v] = {c * rho, s * rho, float(j) * step};
            // Fading rings fall linearly away from the light: ring 0 gives trunc(255.5) = 255,
            // ring 1 gives 219 and ring 7 gives 0.
            const uint8_t lum =
                fade ? uint8_t(std::trunc(0.5f + 255.0f - float(j) * 255.0f / 7.0f)) : 255;
            g->preLitLum[v] = {lum, lum, lum, 255};
        }
    }
    // The triangles are the strip's, its joins (repeated indices) left out.
    uint16_t strip[ZSPOTLIGHT_CONE_STRIP];
    zSpotlight::cone_stripper(strip);
    RwInt32 t = 0;
    // Each window of three strip indices is one triangle. 32 column pairs of 16 indices give 14
    // triangles each, 448 in all, and every window over a join repeats an index and is skipped.
    // The break guards the geometry's triangle count.
    for (uint32_t i = 0; i + 2 < ZSPOTLIGHT_CONE_STRIP; i++) {
        const uint16_t a = strip[i], b = strip[i + 1], c = strip[i + 2];
        if (a == b || b == c || a == c)
            continue;
        if (t >= g->numTriangles)
            break;
        RpTriangle& tri = g->triangles[t++];
        // Odd windows swap their first two indices so that every triangle keeps the strip's
        // winding.
        tri.vertIndex[0] = (i & 1) ? b : a;
        tri.vertIndex[1] = (i & 1) ? a : b;
        tri.vertIndex[2] = c;
        tri.matIndex = 0;
    }
    // The sphere is centred halfway along the cone and reaches both end rings: radius 1, length 10
    // and tangent 0.5 give a far radius of 6 and a sphere radius of sqrt(36 + 25), about 7.81.
    const float farRadius = radius + length * tangent;
    const float wide = std::fmax(radius, farRadius);
    mt->boundingSphere = {{0.0f, 0.0f, length * 0.5f},
                          std::sqrt(wide * wide + length * length * 0.25f)};

    RpAtomic* atomic = RpAtomicCreate();
    RwFrame* frame = RwFrameCreate();
    // Any failure here frees what was made and yields null, as the earlier failures do.
    if (atomic == nullptr || frame == nullptr) {
        RpAtomicDestroy(atomic);
        if (frame != nullptr)
            RwFrameDestroy(frame);
        RpGeometryDestroy(g);
        return nullptr;
    }
    RpAtomicSetGeometry(atomic, g, 0);
    RpGeometryDestroy(g); // the atomic holds it now
    RpAtomicSetFrame(atomic, frame);
    // The atomic takes the mesh's sphere as its local sphere and is placed at the unit frame, so
    // its world sphere is valid before the first real placement.
    atomic->boundingSphere = mt->boundingSphere;
    moveAtomic(atomic, unitFrame(), 1.0f);
    return atomic;
}

// Records an atomic for cone() and destroy_cones; nulls and anything past the capacity are not
// recorded.
void keepCone(RpAtomic* atomic) {
    if (atomic != nullptr && sConeCount < sConeCapacity)
        sCones[sConeCount++] = atomic;
}

// One spotlight's cone shape, the sort key of setup_all.
struct coneEntry {
    float radius, length, tangent;
    uint32_t order; // the spotlight's place in the scene, for a stable sort
    zSpotlight* light;
};

// Equal within the tolerances (0.1 radius, 0.5 length, 0.5 tangent), else the smaller first.
int compare_cones(const void* pa, const void* pb) {
    const coneEntry& a = *static_cast<const coneEntry*>(pa);
    const coneEntry& b = *static_cast<const coneEntry*>(pb);
    auto cmp = [](float x, float y, float tolerance) {
        if (std::fabs(x - y) <= tolerance)
            return 0;
        return x < y ? -1 : 1;
    };
    // The keys are taken in turn: radius, then length, then tangent, each equal within its
    // tolerance. Radii 1.0 and 1.05 tie, for example, and the lengths decide. The scene order
    // comes last, so the result is fixed even though qsort keeps no order of its own.
    if (int c = cmp(a.radius, b.radius, 0.1f))
        return c;
    if (int c = cmp(a.length, b.length, 0.5f))
        return c;
    if (int c = cmp(a.tangent, b.tangent, 0.5f))
        return c;
    return a.order < b.order ? -1 : (a.order > b.order ? 1 : 0);
}

} // namespace

// Writes the index strip for the 32 x 8 layout. p = 0 pairs column 31 (base 248) with column 0,
// giving 248, 0, 249, 1, ... 255, 7; p = 1 then repeats 7, adds 0, and goes on 0, 8, 1, 9, ...
// Each join adds two indices, so the parity of later windows is kept. `out` needs
// ZSPOTLIGHT_CONE_STRIP entries.
void zSpotlight::cone_stripper(uint16_t* out) {
    uint32_t n = 0;
    for (uint32_t p = 0; p < COLUMNS; p++) {
        const uint16_t a = uint16_t(((p + COLUMNS - 1) % COLUMNS) * RINGS);
        const uint16_t b = uint16_t(p * RINGS);
        if (p > 0) {
            out[n] = out[n - 1];
            n++;
            out[n++] = a;
        }
        for (uint16_t j = 0; j < RINGS; j++) {
            out[n++] = uint16_t(a + j);
            out[n++] = uint16_t(b + j);
        }
    }
}

uint32_t zSpotlight::cone_count() {
    return sConeCount;
}

RpAtomic* zSpotlight::cone(uint32_t index) {
    // Null for an index past the atomics kept.
    return index < sConeCount ? sCones[index] : nullptr;
}

void zSpotlight::load(xBase& object, xAssetView view) {
    // The object's memory is the spotlight. When the asset is too short for its record, asset is
    // null, the base is initialised with size 0, and the handlers below return at once.
    zSpotlight& s = reinterpret_cast<zSpotlight&>(object);
    s.asset = view.at<zSpotlightAsset>(0);
    xDynAssetBaseInit(object, view, s.asset != nullptr ? sizeof(zSpotlightAsset) : 0);
    object.baseType = BT_SPOTLIGHT;
    object.eventFunc = cb_dispatch;
    // Everything is cleared here; the carrier, target, tangent and cones come later from setup and
    // setup_all.
    s.flags = 0;
    s.carrier = s.target = nullptr;
    s.end_point = {0.0f, 0.0f, 0.0f};
    s.frame = unitFrame();
    s.render_mat = unitFrame();
    s.render_scale = 1.0f;
    s.distance = 0.0f;
    s.tangent = 0.0f;
    s.cone_end = {0.0f, 0.0f, 0.0f};
    s.cone_end_radius = 0.0f;
    s.cone_atomic = nullptr;
    s.light_volume = nullptr;
}

int32_t zSpotlight::cb_dispatch(xBase* from, xBase* to, uint32_t event, const float* param,
                                xParamWidget widget, uint32_t widgetID) {
    // Always reports the event as handled.
    reinterpret_cast<zSpotlight*>(to)->dispatch(from, event, param, widget, widgetID);
    return 1;
}

void zSpotlight::dispatch(xBase*, uint32_t event, const float*, xParamWidget, uint32_t) {
    // A spotlight without an asset ignores all events.
    if (asset == nullptr)
        return;
    switch (event) {
    case EV_OFF:
        // Off acts only on a lit spotlight; clearing ZSPOTLIGHT_ON also keeps update_all,
        // refresh_light_volume and render_all from touching it.
        if (flags & ZSPOTLIGHT_ON) {
            flags &= ~ZSPOTLIGHT_ON;
            if (light_volume != nullptr && light_volume->active())
                light_volume->deactivate();
        }
        break;
    case EV_ON:
        activate();
        break;
    case EV_RESET:
        reset();
        break;
    default:
        break;
    }
}

void zSpotlight::setup() {
    if (asset == nullptr)
        return;
    // Called once per spotlight by setup_all before the cones are built, since they read tangent;
    // reload_asset computes tangent again from the same angle.
    tangent = itan(asset->view_angle);
    reload_asset();
    reset();
}

void zSpotlight::reload_asset() {
    // Without a carrier the spotlight stays at the unit frame, so its cone starts at the origin
    // and runs along +z.
    carrier = findEntity(asset->attach_to);
    if (carrier == nullptr)
        frame = unitFrame();
    target = findEntity(asset->target);
    // Unlike reset, this both sets and clears the on flag from the asset.
    if (asset->flags & ZSPOTLIGHT_ASSET_ON)
        flags |= ZSPOTLIGHT_ON;
    else
        flags &= ~ZSPOTLIGHT_ON;
    tangent = itan(asset->view_angle);
    // The cone's radius at its far end: radius 0.5, max_dist 10 and a tangent of 0.1 give 1.5.
    cone_end_radius = asset->radius + asset->max_dist * tangent;
    cone_end = along(frame.pos, frame.at, asset->max_dist);
}

void zSpotlight::reset() {
    if (asset == nullptr)
        return;
    // Only the target is looked up again; the carrier found by reload_asset is kept.
    target = findEntity(asset->target);
    // Reset turns on a spotlight that the asset lights, but never turns off one lit by an On
    // event.
    if (asset->flags & ZSPOTLIGHT_ASSET_ON)
        flags |= ZSPOTLIGHT_ON;
    flags &= ~ZSPOTLIGHT_PLAYER_INSIDE;
    // Aiming needs the asset's aim flag and both entities.
    if ((asset->flags & ZSPOTLIGHT_ASSET_AIM) && carrier != nullptr && target != nullptr)
        flags |= ZSPOTLIGHT_AIMING;
    else
        flags &= ~ZSPOTLIGHT_AIMING;
    if ((flags & ZSPOTLIGHT_ON) && carrier != nullptr)
        place(*this);
}

void zSpotlight::activate() {
    // A lit spotlight is left alone. Otherwise reset runs first, and the spotlight is placed
    // exactly once: by reset when the asset lights it, else here.
    if (flags & ZSPOTLIGHT_ON)
        return;
    reset();
    if (!(flags & ZSPOTLIGHT_ON) && carrier != nullptr)
        place(*this);
    flags |= ZSPOTLIGHT_ON;
}

// Runs only for lit spotlights, through update_all.
void zSpotlight::update(float) {
    if (asset == nullptr)
        return;
    if (carrier != nullptr)
        place(*this);
    const xEnt* player = globals.player.ent;
    if ((asset->flags & ZSPOTLIGHT_ASSET_DETECT_PLAYER) && player != nullptr) {
        // Tests a 0.2 sphere at the player's bound centre against the cone from the apex (radius)
        // to cone_end (cone_end_radius). Events go out only when the answer changes.
        const bool inside = xSphereHitsCone(player->bound.sph.center, 0.2f, frame.pos,
                                            asset->radius, cone_end, cone_end_radius);
        const bool was = (flags & ZSPOTLIGHT_PLAYER_INSIDE) != 0;
        if (inside && !was) {
            flags |= ZSPOTLIGHT_PLAYER_INSIDE;
            zEntEvent(&base, EV_ENTER_PLAYER);
        } else if (!inside && was) {
            flags &= ~ZSPOTLIGHT_PLAYER_INSIDE;
            zEntEvent(&base, EV_EXIT_PLAYER);
        }
    }
    // Aiming turns the carrier: the axes of its model's first matrix take the re-aimed frame's
    // axes while its position is kept, so the carrier faces the target.
    if ((flags & ZSPOTLIGHT_AIMING) && carrier != nullptr) {
        xMat4x3& m = carrier->model->Mat[0];
        m.right = frame.right;
        m.up = frame.up;
        m.at = frame.at;
    }
}

void zSpotlight::refresh_light_volume() {
    // Each call starts from the unscaled frame, so one frame's widening never adds to the last.
    if (asset == nullptr || !(flags & ZSPOTLIGHT_ON) || light_volume == nullptr)
        return;
    light_volume_type& lv = *light_volume;
    render_mat = frame;
    render_scale = 1.0f;
    moveAtomic(lv.atomic, render_mat, 1.0f);
    if (lv.atomic != nullptr) {
        const xSphere sphere = worldSphere(lv.atomic);
        // A culled volume sets ZSPOTLIGHT_CULLED, which also keeps render_all from drawing this
        // spotlight's cone, and the volume is deactivated.
        if (xModelSphereCull(&sphere)) {
            flags |= ZSPOTLIGHT_CULLED;
            if (lv.active())
                lv.deactivate();
            return;
        }
    }
    flags &= ~ZSPOTLIGHT_CULLED;
    // A volume that cannot be activated is left as it is for this frame.
    if (!lv.active() && !lv.activate())
        return;
    lv.color = {asset->light_color[0], asset->light_color[1], asset->light_color[2],
                asset->light_color[3]};

    const xMat4x3* cam = zCamGetMatrix();
    const float r = asset->radius;
    // Tests whether the camera, as a 0.055 sphere, lies within the cone; if it does, the volume is
    // enlarged around it.
    const bool inside = cam != nullptr &&
                        xSphereHitsCone(cam->pos, 0.055f, frame.pos, r, cone_end, cone_end_radius);
    if (inside) {
        const float half = asset->view_angle;
        // A half-angle within 0.01 of zero counts as a cylinder. Scaling by (0.11 + r) / r adds
        // 0.11 to the radius, so r = 1 gives 1.11, and the length grows by the same factor.
        if (half >= -0.01f && half <= 0.01f) {
            // A cylinder: widened about its axis.
            const float s = (0.11f + r) / r;
            render_mat.right = frame.right * s;
            render_mat.up = frame.up * s;
            render_mat.at = frame.at * s;
            render_scale = s;
        } else {
            // d is the camera's depth along the axis and rho is the cone's radius there. Scaling
            // by k about the apex and then moving the apex by d(1 - k) along the axis keeps the
            // point at depth d fixed while its radius becomes k rho. Dividing 0.11 by cos(half)
            // turns a gap measured square to the slanted wall into a radial one. With rho 1 and
            // half 0.1, k is about 1.1106.
            const xVec3 d3 = cam->pos - frame.pos;
            const float d = xVec3Dot(&d3, &frame.at);
            const float rho = d * tangent + r;
            if (rho > 0.01f) {
                // Grown about the camera's depth, so that its wall lies about 0.11 beyond
                // the camera.
                const float k = 1.0f + (0.11f / rho) / std::cos(half);
                render_mat.right = frame.right * k;
                render_mat.up = frame.up * k;
                render_mat.at = frame.at * k;
                render_mat.pos = along(frame.pos, frame.at, d * (1.0f - k));
                render_scale = k;
            }
        }
    }
    // The world sphere's radius is scaled with the matrix, and render reads it back.
    moveAtomic(lv.atomic, render_mat, render_scale);
    // Passed to render_atomic by render, and used by render_all to choose which faces to cull.
    lv.camera_inside = inside ? 1 : 0;
}

void zSpotlight::light_volume_type::render() {
    if (atomic == nullptr || mat == nullptr)
        return;
    // The light-cone atomic can be shared between spotlights, so each render places it again at
    // this spotlight's render matrix. moveAtomic with scale 1 would undo the radius scaled by
    // refresh_light_volume, so that radius is saved and put back.
    const float radius = atomic->worldBoundingSphere.radius;
    moveAtomic(atomic, *mat, 1.0f);
    atomic->worldBoundingSphere.radius = radius;
    xLightVolume::render_atomic(atomic, color, camera_inside != 0, 0);
}

void zSpotlight::setup_all() {
    // Forgets the previous scene's arrays without freeing them; destroy_cones is what frees the
    // atomics.
    sCones = nullptr;
    sConeCount = sConeCapacity = 0;
    sDrawList = nullptr;
    // n counts every spotlight, with an asset or without; the draw list and the atomic array are
    // both sized from it.
    uint32_t n = 0;
    forEachSpotlight([&](zSpotlight&) { n++; });
    if (n == 0)
        return;
    sDrawList = static_cast<zSpotlight**>(xMemAlloc(gActiveHeap, n * sizeof(zSpotlight*), 0));
    forEachSpotlight([](zSpotlight& s) { s.setup(); });

    coneEntry* entries = static_cast<coneEntry*>(RwMalloc(n * sizeof(coneEntry), 0));
    sCones = static_cast<RpAtomic**>(RwMalloc(2 * n * sizeof(RpAtomic*), 0));
    // Without these arrays no spotlight gets cones, so render_all draws none.
    if (entries == nullptr || sCones == nullptr) {
        RwFree(entries);
        RwFree(sCones);
        sCones = nullptr;
        return;
    }
    sConeCapacity = 2 * n;
    uint32_t count = 0;
    // Only spotlights with an asset get an entry, and count doubles as each entry's scene order
    // for the tie-break.
    forEachSpotlight([&](zSpotlight& s) {
        if (s.asset != nullptr)
            entries[count] = {s.asset->radius, s.asset->max_dist, s.tangent, count, &s};
        count += s.asset != nullptr ? 1 : 0;
    });
    std::qsort(entries, count, sizeof(coneEntry), compare_cones);

    const coneEntry* built = nullptr;
    RpAtomic* lightCone = nullptr;
    RpAtomic* drawnCone = nullptr;
    for (uint32_t i = 0; i < count; i++) {
        const coneEntry& e = entries[i];
        // A spotlight reuses the last built pair when its shape is within 0.1 radius, 0.1 tangent
        // and 0.5 length of the entry that built that pair, not of its neighbour, so shapes cannot
        // drift. Radii 1.0, 1.08 and 1.16 give two pairs, with 1.08 sharing the pair of 1.0.
        const bool shares = built != nullptr && std::fabs(e.radius - built->radius) <= 0.1f &&
                            std::fabs(e.tangent - built->tangent) <= 0.1f &&
                            std::fabs(e.length - built->length) <= 0.5f;
        if (!shares) {
            // A failed build leaves null cones that are still handed out; every render path skips
            // a null atomic.
            lightCone = makeCone(e.radius, e.tangent, e.length, false);
            drawnCone = makeCone(e.radius, e.tangent, e.length, true);
            keepCone(lightCone);
            keepCone(drawnCone);
            built = &e;
        }
        zSpotlight& s = *e.light;
        s.cone_atomic = drawnCone;
        // When this allocation fails, the spotlight keeps its drawn cone but has no light volume.
        void* room = xMemAlloc(gActiveHeap, sizeof(light_volume_type), 0);
        if (room == nullptr)
            continue;
        light_volume_type* lv = new (room) light_volume_type();
        lv->atomic = lightCone;
        lv->color = {0, 0, 0, 0};
        lv->camera_inside = 0;
        // The volume follows render_mat, which refresh_light_volume sets each frame.
        lv->mat = &s.render_mat;
        lv->create();
        s.light_volume = lv;
    }
    // built points into entries, so it is read only before this free.
    RwFree(entries);
}

void zSpotlight::reset_all() {
    forEachSpotlight([](zSpotlight& s) { s.reset(); });
}

void zSpotlight::update_all(float dt) {
    forEachSpotlight([dt](zSpotlight& s) {
        if (s.flags & ZSPOTLIGHT_ON)
            s.update(dt);
    });
}

void zSpotlight::render_all() {
    // total is the spotlight count that setup_all sized the draw list for, and it bounds the
    // entries written.
    uint32_t total = 0;
    forEachSpotlight([&](zSpotlight&) { total++; });
    if (total == 0 || sDrawList == nullptr)
        return;
    zRenderState(RS_SPOTLIGHT);
    uint32_t count = 0;
    forEachSpotlight([&](zSpotlight& s) {
        if (count < total && s.asset != nullptr && (s.flags & ZSPOTLIGHT_ON) &&
            !(s.flags & ZSPOTLIGHT_CULLED) && s.cone_atomic != nullptr)
            sDrawList[count++] = &s;
    });
    if (count == 0)
        return;
    // HDR brightening is switched on, with its frame-buffer mask, for the cones and switched off
    // again after them; each switch happens only when the flag differs.
    if (HDR_brightening != 1) {
        HDR_brightening = 1;
        iDrawSetFBMSK(0, 0xFFFFFFFF, true);
    }
    xFXHighDynamicRangeSetGlowClamp(xFXHighDynamicRangeGetBackgroundGlow(), false);
    // The cones are drawn untextured.
    RwRenderStateSet(rwRENDERSTATETEXTURERASTER, nullptr);
    for (uint32_t i = 0; i < count; i++) {
        zSpotlight& s = *sDrawList[i];
        // The drawn cone and its material may be shared, so each spotlight moves the atomic and
        // sets the material colour to its own aura colour right before drawing.
        RpAtomic* atomic = s.cone_atomic;
        xLightKit_Enable(nullptr, gLightWorld);
        moveAtomic(atomic, s.render_mat, s.render_scale);
        const RwRGBA colour = {s.asset->aura_color[0], s.asset->aura_color[1],
                               s.asset->aura_color[2], s.asset->aura_color[3]};
        RpGeometry* g = RpAtomicGetGeometry(atomic);
        for (RwInt32 m = 0; m < RpGeometryGetNumMaterials(g); m++)
            if (RpMaterial* mat = RpGeometryGetMaterial(g, m))
                mat->color = colour;
        xRenderFixUntexturedBegin(atomic);
        const bool inside = s.light_volume != nullptr && s.light_volume->camera_inside;
        // With the camera inside the cone its front faces are culled, so the inner faces show;
        // from outside, back faces are culled. Culling is switched off again after each cone.
        RwRenderStateSet(rwRENDERSTATECULLMODE,
                         rwIntState(inside ? rwCULLMODECULLFRONT : rwCULLMODECULLBACK));
        RpAtomicRender(atomic);
        RwRenderStateSet(rwRENDERSTATECULLMODE, rwIntState(rwCULLMODECULLNONE));
        xRenderFixUntexturedEnd(atomic);
    }
    xFXHighDynamicRangeResetGlowClamp();
    if (HDR_brightening != 0) {
        HDR_brightening = 0;
        iDrawSetFBMSK(0xFF000000, 0xFFFFFFFF, true);
    }
}

void zSpotlight::destroy_cones() {
    // Each atomic's frame is detached and destroyed before the atomic itself.
    for (uint32_t i = 0; i < sConeCount; i++) {
        RpAtomic* atomic = sCones[i];
        RwFrame* frame = RpAtomicGetFrame(atomic);
        RpAtomicSetFrame(atomic, nullptr);
        if (frame != nullptr)
            RwFrameDestroy(frame);
        RpAtomicDestroy(atomic);
    }
    RwFree(sCones);
    sCones = nullptr;
    sConeCount = sConeCapacity = 0;
    // The draw list is only forgotten here, not freed.
    sDrawList = nullptr;
}

// Registers the kind, so that creating an effect:spotlight object runs load on it.
const xBaseKind zSpotlightKind = {
    .name = "effect:spotlight",
    .baseType = BT_SPOTLIGHT,
    .size = sizeof(zSpotlight),
    .assetSize = sizeof(zSpotlightAsset),
    .init = [](xBase* b, xAssetView a, const xBaseKind&) { zSpotlight::load(*b, a); },
};
