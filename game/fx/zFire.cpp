/*
 * Runs a scene's ground fires as a fixed pool of flames in S.flames[0, flames_used). Spawning can
 * drop a flame onto the ground and refuse overlaps, and each new flame links to up to six
 * neighbours that pass heat to each other. Each frame the flames' strength, intensity, smoke and
 * heat shimmer are updated, and flames that have died are removed. Flames are drawn as textured
 * cards: far ones go through particle tanks in pre_render, and ones the camera stands close to are
 * drawn as immediate triangles in render. The call order is scene_enter, then setup, then update,
 * pre_render and render each frame; reset and scene_exit end the flames. Removing a flame moves
 * the last flame into its slot, so neighbour pointers and tree entries are re-pointed at the new
 * slot.
 */
#include "game/fx/zFire.h"

#include "core/camera/xCamera.h"
#include "core/collision/xBound.h"
#include "core/collision/xGrid.h"
#include "core/collision/xQuickCull.h"
#include "core/collision/xSweptSphere.h"
#include "core/entity/xEnt.h"
#include "core/fx/xFX.h"
#include "core/fx/xScreenWarp.h"
#include "core/fx/xTransient.h"
#include "core/math/xMath3.h"
#include "core/math/xRand.h"
#include "core/mem/xMemMgr.h"
#include "core/pack/xST.h"
#include "core/particle/xPTankPool.h"
#include "core/particle/xParticleBatch.h"
#include "core/render/xIM.h"
#include "core/scene/xScene.h"
#include "core/str/xString.h"
#include "core/util/xSort.h"
#include "game/entity/zEntSimpleObj.h"
#include "game/fx/zExplosion.h"
#include "game/fx/zParticleCustom.h"
#include "game/render/zRenderState.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "host/gfx/hostRwCamera.h"
#include "platform/render/iDraw.h"

#include <cmath>
#include <cstring>

namespace zFire {
namespace {

// The whole system's state. scene_enter zeroes it, and every public entry point reads it.
state_t S = {};
// Counts palette retunes done by pre_render; palette_tunings reports it.
int32_t sTunings = 0;

// Asset ids looked up in setup: the smoke emitter object and the explosion type used by
// ZFIRE_EXPLODE spawns.
constexpr uint32_t kSmokeMarker = 0x0E0896EDu;
constexpr uint32_t kFireExplosion = 0x9231F7EFu;
// Shared by the wisp system and both card tanks, so all fire drawing uses one sort order.
constexpr uint32_t kOrderTag = 0x484F424F; // "HOBO"
// Scales a 32-bit random integer to the range 0 to 1.
constexpr float kTwoToMinus32 = 1.0f / 4294967296.0f;

// The default find_texture hook: a pack lookup of a texture asset by id.
RwTexture* sceneTexture(uint32_t id) {
    return static_cast<RwTexture*>(xSTFindAssetOfType(id, xFourCC('R', 'W', 'T', 'X'), nullptr));
}

const void* sceneObject(uint32_t id) {
    return zSceneFindObject(id);
}

// Gives a uniform random value from 0 to 1, used to jitter smoke, pick the disc angle, and so on.
float unit() {
    return static_cast<float>(xrand_GenRandInt32()) * kTwoToMinus32;
}

// The space tree holds other transients too. A data2 tag of ENTRY_KIND marks an entry as a
// flame's, and every removal clears data2 before deleting the entry, so a dropped entry no longer
// matches.
bool isFlame(const xSpacePartitionTree2D::entry_data* e) {
    return reinterpret_cast<uintptr_t>(e->data2) == ENTRY_KIND;
}

// ---------------------------------------------------------------------------------------
// Ground

struct ground_walk {
    // The sweep shared with the environment test; each entity test adds its hits to it.
    xSweptSphere* sws;
    xRay3 ray;
    bool any_object;
    // The grid visitor. It always returns true so the walk goes on. Only visible simple objects
    // and platforms are swept. Unless any_object is set, hittable entities and simple objects with
    // a destructible are skipped as well, so they never count as ground.
    bool operator()(xEnt* ent) {
        if (ent == nullptr || !xEntIsVisible(ent))
            return true;
        const uint8_t type = ent->base.baseType;
        if (type != BT_SIMPLE_OBJECT && type != BT_PLATFORM)
            return true;
        if (!any_object) {
            if (ent->extraFlags & XENT_HITTABLE)
                return true;
            if (type == BT_SIMPLE_OBJECT &&
                reinterpret_cast<zEntSimpleObj*>(ent)->destructible != nullptr)
                return true;
        }
        // Each test adds to sws; once the walk ends, placeOnGround reads best_dist to see whether
        // anything was hit.
        xSweptSphereToEnt(sws, ent, &ray);
        return true;
    }
};

// The ground below pos within 10 units: the contact point raised by 0.1 and its normal, no
// steeper than 45 degrees.
bool placeOnGround(xVec3& pos, xVec3& normal, float size, bool any_object) {
    // The sphere starts one radius above pos and drops 10 units. For example, pos.y 5 with size 1
    // sweeps from y 6 down to y -4.
    const xVec3 start = {pos.x, pos.y + size, pos.z};
    const xVec3 end = {pos.x, pos.y + size - 10.0f, pos.z};
    xSweptSphere sws;
    std::memset(&sws, 0, sizeof(sws));
    xSweptSpherePrepare(&sws, &start, &end, size);
    xScene* sc = globals.sceneCur;
    if (sc != nullptr && sc->env != nullptr)
        xSweptSphereToEnv(&sws, sc->env);
    if (sc != nullptr) {
        ground_walk walk;
        walk.sws = &sws;
        walk.ray = {};
        walk.ray.origin = sws.start;
        walk.ray.dir = sws.dir;
        walk.ray.min_t = 0.0f;
        walk.ray.max_t = sws.length;
        walk.ray.flags = XRAY3_USE_MIN | XRAY3_USE_MAX;
        walk.any_object = any_object;
        // A box bound around the whole swept volume picks the entities to test in both collision
        // grids.
        xBound b = {};
        b.type = XBOUND_TYPE_BOX;
        b.box.box = sws.box;
        b.qcd = sws.qcd;
        if (colls_grid.cells != nullptr)
            xGridCheckBound(colls_grid, b, sws.qcd, walk);
        if (colls_oso_grid.cells != nullptr)
            xGridCheckBound(colls_oso_grid, b, sws.qcd, walk);
    }
    // No hit within the sweep refuses the spawn. pos and normal are written only after this check,
    // so on failure they are left unchanged.
    if (!(sws.best_dist < sws.length))
        return false;
    xSweptSphereGetResults(&sws);
    pos = sws.contact + xVec3{0.0f, 0.1f, 0.0f};
    normal = sws.hit_norm;
    constexpr float kMinY = 0.7071068f;
    // A normal with y below cos 45 degrees gets y set to 0.7071 and its horizontal part scaled to
    // length 0.7071. For example, (1, 0, 0) becomes (0.7071, 0.7071, 0). With no horizontal part,
    // k is 0 and only y changes.
    if (normal.y < kMinY) {
        normal.y = kMinY;
        const float len = std::sqrt(normal.x * normal.x + normal.z * normal.z);
        const float k = len > 0.0f ? 0.7071068f / len : 0.0f;
        normal.x *= k;
        normal.z *= k;
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// Overlap and neighbours

struct circle_query {
    xVec3 pos;
    float radius;
    bool space; // the y difference counts too
    // The most flames to collect, at most 16 since that is the array's size.
    int max;
    int found;
    zFlame* flames[16];
    // A flame the query skips, so a flame never finds itself.
    const zFlame* self;
};

// Collects flames within (radius + their size) of the point, up to the maximum.
void cb_flame_check(xSpacePartitionTree2D::entry_data* e, void* context) {
    circle_query& q = *static_cast<circle_query*>(context);
    // Entries that are not flames are ignored, and so is everything after the limit is reached.
    if (q.found >= q.max || !isFlame(e))
        return;
    zFlame* f = static_cast<zFlame*>(e->data);
    if (f == q.self)
        return;
    const float dx = q.pos.x - f->pos.x;
    const float dz = q.pos.z - f->pos.z;
    float d2 = dx * dx + dz * dz;
    if (q.space) {
        const float dy = q.pos.y - f->pos.y;
        d2 += dy * dy;
    }
    // The flame's own size is added, so circles that only touch still count. For example, radius
    // 1.5 and a flame of size 1 match out to 2.5.
    const float bound = q.radius + f->size;
    if (d2 <= bound * bound)
        q.flames[q.found++] = f;
}

// The tree is searched with a square of half-width search_radius in x and z; cb_flame_check then
// makes the exact circle test. found is reset first, so a query can be reused.
int intersect_circle(circle_query& q, float search_radius) {
    q.found = 0;
    xTransient::space_tree.search(q.pos.x - search_radius, q.pos.z - search_radius,
                                  q.pos.x + search_radius, q.pos.z + search_radius, cb_flame_check,
                                  &q);
    return q.found;
}

// The overlap rule: true when the spawn may go on.
bool overlapTest(const spawn_data& spawn, const xVec3& pos, bool space) {
    circle_query q = {};
    q.pos = pos;
    // The blocking circle is three quarters of the new flame's size. A spawn of size 2 is refused
    // by any flame whose edge comes within 1.5 of pos.
    q.radius = 0.75f * spawn.size;
    q.space = space;
    // A rekindling spawn collects up to six flames so it can refresh each of them; otherwise one
    // hit is enough to refuse.
    q.max = (spawn.flags & ZFIRE_REKINDLE) ? 6 : 1;
    // A flame's entry covers its own size, so the square of the query circle finds it.
    const int n = intersect_circle(q, q.radius);
    if (n == 0)
        return true;
    // Rekindling gives each found flame that is not FOREVER, and whose life is at most the
    // spawn's, the spawn's life and a cleared DYING flag. If the spawn explodes and the flame
    // gains at least 0.25 of life, an explosion plays at the flame. The spawn is still refused, so
    // no new flame is added.
    if (spawn.flags & ZFIRE_REKINDLE) {
        for (int i = 0; i < n; i++) {
            zFlame& f = *q.flames[i];
            // The negated comparison also skips a flame whose life is NaN.
            if ((f.flags & ZFIRE_FOREVER) || !(f.life <= spawn.life))
                continue;
            f.flags &= ~ZFIRE_DYING;
            if ((spawn.flags & ZFIRE_EXPLODE) && spawn.life - f.life >= 0.25f &&
                gServices.explode != nullptr)
                gServices.explode(S.spawn_explosion_type, f.pos);
            f.life = spawn.life;
        }
    }
    return false;
}

// Links are kept on both sides. Each neighbour loses f by moving its last entry into f's slot, so
// list order is not kept, and f's own list is then emptied. A flame appears at most once in a
// list, so the search stops at the first match.
void dropLinks(zFlame& f) {
    for (int i = 0; i < f.nearby_count; i++) {
        zFlame& n = *f.nearby[i];
        for (int j = 0; j < n.nearby_count; j++) {
            if (n.nearby[j] == &f) {
                n.nearby[j] = n.nearby[n.nearby_count - 1];
                n.nearby_count--;
                break;
            }
        }
    }
    f.nearby_count = 0;
}

// Rebuilds f's links. It drops the old ones, then looks in three dimensions for flames within
// twice f's size plus their own size. Only two-way links are made, so both flames need a free slot
// out of six.
void refreshNearby(zFlame& f) {
    dropLinks(f);
    circle_query q = {};
    q.pos = f.pos;
    q.radius = 2.0f * f.size;
    q.space = true;
    q.max = 16;
    q.self = &f;
    const int n = intersect_circle(q, q.radius);
    struct candidate {
        float key;
        zFlame* flame;
    } c[16];
    int count = 0;
    // With more than six found, only flames with a free slot are kept, keyed on the gap between
    // surfaces. For example, a flame 2.4 away with size 0.5 has a key of 1.9. If six or more
    // remain, they are sorted by that gap and cut to the first six.
    if (n > 6) {
        for (int i = 0; i < n; i++) {
            zFlame* o = q.flames[i];
            if (o->nearby_count >= 6)
                continue;
            const float d = (o->pos - f.pos).length();
            c[count++] = {d - o->size, o};
        }
        if (count >= 6) {
            isort_float(c, static_cast<unsigned long>(count), sizeof(candidate),
                        offsetof(candidate, key));
            count = 6;
        }
    } else {
        // Six or fewer found are taken in the order found; the key is not used.
        for (int i = 0; i < n; i++)
            c[count++] = {0.0f, q.flames[i]};
    }
    // Each candidate is checked again because slots fill as links are made, so some found flames
    // can stay unlinked.
    for (int i = 0; i < count; i++) {
        zFlame* o = c[i].flame;
        if (o->nearby_count >= 6 || f.nearby_count >= 6)
            continue;
        o->nearby[o->nearby_count++] = &f;
        f.nearby[f.nearby_count++] = o;
    }
}

// Ends the flame's entry, sound, shimmer and links, then compacts the pool.
void removeFlame(zFlame& f) {
    if (f.entry != nullptr) {
        // data2 is cleared between erase and delete, so isFlame rejects this entry from then on.
        xTransient::space_tree.erase_internal(f.entry);
        f.entry->data2 = nullptr;
        xTransient::space_tree.delete_entry(f.entry);
        f.entry = nullptr;
    }
    // A sound of -1 means the flame has none.
    if (f.sound != -1)
        xSndMgrStop(f.sound);
    if (f.warp != nullptr) {
        xScreenWarp::remove(f.warp);
        f.warp = nullptr;
    }
    dropLinks(f);
    // Swap-removal: the last flame is copied into f's slot. Its neighbours' pointers to the old
    // last slot, and its tree entry's data, are moved to the new slot. Handles name entries rather
    // than slots, so flame_of still finds the moved flame.
    S.flames_used--;
    zFlame& last = S.flames[S.flames_used];
    if (&f != &last) {
        f = last;
        for (int i = 0; i < f.nearby_count; i++) {
            zFlame& n = *f.nearby[i];
            for (int j = 0; j < n.nearby_count; j++)
                if (n.nearby[j] == &last)
                    n.nearby[j] = &f;
        }
        if (f.entry != nullptr)
            f.entry->data = &f;
    }
}

// ---------------------------------------------------------------------------------------
// Dynamics

void emitSmoke(zFlame& f, float change, float dt) {
    if (S.smoke_emitter == nullptr || gServices.smoke == nullptr)
        return;
    // The smoke rate per second rises as intensity falls. For example, intensity 0.5 falling by
    // 0.02 this frame gives 4 × 0.5 + 30 × 0.02 = 2.6. Rising intensity can drive the rate to zero
    // or below, which gives no smoke.
    float rate = 4.0f * (1.0f - f.intensity) - 30.0f * change;
    if (rate <= 0.0f)
        return;
    if (rate > 40.0f)
        rate = 40.0f;
    // Only whole puffs are emitted, and the fraction is kept. At 2.6 per second and dt of 1/30,
    // one puff comes out about every 11 to 12 frames.
    f.smoke_accum += rate * dt;
    const float whole = std::floor(f.smoke_accum);
    f.smoke_accum -= whole;
    const int n = static_cast<int>(whole);
    if (n <= 0)
        return;
    const float h = f.card_width;
    // One temporary block holds n positions followed by n velocities. It is popped once the smoke
    // hook returns.
    xVec3* buf = static_cast<xVec3*>(xMemPushTemp(static_cast<unsigned>(sizeof(xVec3) * 2 * n)));
    if (buf == nullptr)
        return;
    xVec3* positions = buf;
    xVec3* velocities = buf + n;
    for (int i = 0; i < n; i++) {
        const float ux = unit();
        const float uy = unit();
        const float uz = unit();
        // Puffs start in a box 0.2 card widths wide around the flame, from 0.2 widths below pos.y
        // up to pos.y, and rise at 1.2 to 1.4 widths per second.
        positions[i] = {f.pos.x - 0.1f * h + 0.2f * h * ux, f.pos.y - 0.2f * h + 0.2f * h * uy,
                        f.pos.z - 0.1f * h + 0.2f * h * uz};
        velocities[i] = {0.0f, 1.2f * h + 0.2f * h * unit(), 0.0f};
    }
    gServices.smoke(positions, velocities, n, 1.3f, 0.2f, 0.6f * h, 0.8f * h - 0.6f * h, dt);
    xMemPopTemp(buf);
}

void updateFlames(float dt) {
    // Per-frame decay factor for strength above 0.5.
    const float e = std::exp(-dt);
    // i does not advance after a removal, so the flame moved into slot i is updated in the same
    // pass.
    for (uint32_t i = 0; i < S.flames_used;) {
        zFlame& f = S.flames[i];
        // The heat neighbours gave this frame in update is taken here and reset to zero.
        float h = f.heat;
        f.heat = 0.0f;
        // FOREVER flames never age. Others become DYING once their life runs out.
        if (!(f.flags & ZFIRE_FOREVER)) {
            f.life -= dt;
            if (f.life <= 0.0f) {
                f.life = 0.0f;
                f.flags |= ZFIRE_DYING;
            }
        }
        // A dying flame loses 0.25 strength per second and takes no heat.
        if (f.flags & ZFIRE_DYING) {
            f.strength = std::fmax(0.0f, f.strength - 0.25f * dt);
        } else {
            // A flame below 0.5 strength heats itself by up to dt, but never past what would lift
            // it to 0.5.
            if (f.strength < 0.5f)
                h += std::fmin(dt, 0.5f - f.strength);
            float gain = 0.0f;
            // Resistance soaks up heat first; whatever is left becomes strength. For example,
            // resistance 0.1 and heat 0.15 give a gain of 0.05 and leave resistance at 0.
            if (h >= f.resistance) {
                gain = h - f.resistance;
                f.resistance = 0.0f;
            } else {
                f.resistance -= h;
            }
            f.strength += gain;
            // Above 0.5, strength decays exponentially and by 0.3 per second, but never below 0.5.
            // It is capped at 1.
            if (f.strength > 0.5f)
                f.strength = std::fmax(0.5f, f.strength * e - 0.3f * dt);
            f.strength = std::fmin(f.strength, 1.0f);
        }
        // Intensity follows strength, falling at most 2 per second and rising at most 4 per
        // second. change is this frame's step and drives the smoke. At dt of 1/30, a gap of 0.5
        // rises by 0.133.
        const float d = f.strength - f.intensity;
        float change = 0.0f;
        if (d < 0.0f)
            change = d >= -2.0f * dt ? d : -2.0f * dt;
        else if (d > 0.0f)
            change = d <= 4.0f * dt ? d : 4.0f * dt;
        // Within one step, intensity is set exactly to strength, so it lands on it rather than
        // drifting around it.
        if (d < 0.0f && d >= -2.0f * dt)
            f.intensity = f.strength;
        else if (d > 0.0f && d <= 4.0f * dt)
            f.intensity = f.strength;
        else
            f.intensity += change;
        // The shimmer is updated only while intensity moves.
        if (d != 0.0f && f.warp != nullptr)
            xScreenWarp::modify(f.warp, {f.pos.x, f.pos.y + f.size, f.pos.z}, 2.0f * f.size, 1.0f,
                                xScreenWarp::TYPE_HEAT_SHIMMER, f.intensity, 1.0f,
                                xScreenWarp::FLAG_LOOP);
        // Brightness reaches its 0.85 cap at a strength of 0.25.
        f.brightness = std::fmin(3.4f * f.strength, 0.85f);
        emitSmoke(f, change, dt);
        // Card sizes change only on animation-frame ticks, so height follows intensity in
        // 30-per-second steps.
        if (S.frame_changed) {
            f.card_width = 4.0f * f.size;
            f.card_height = 12.0f * f.size * f.intensity;
        }
        // A dying flame is removed once its intensity hits zero, unless it has KEEP.
        if ((f.flags & (ZFIRE_DYING | ZFIRE_KEEP)) == ZFIRE_DYING && f.intensity <= 0.0f) {
            removeFlame(f);
            continue; // the former last flame is in this slot now
        }
        i++;
    }
}

// Declared here because scene_enter hands it to the wisp system before its body appears.
int32_t update_wisp_particles(uint8_t* particles, int32_t count, ptank_pool& pool, void*, float dt);

} // namespace

// The live hooks, held in gServices. Every call site checks a hook for null before calling it.
services default_services() {
    return {sceneTexture, sceneObject, zExplosion::emit, zParticleCustomEmitFireSmoke};
}
services gServices = default_services();

state_t& state() {
    return S;
}

void scene_enter() {
    // The -1 sentinels differ from any real glow or brightness, so the first pre_render always
    // tunes the palettes.
    std::memset(static_cast<void*>(&S), 0, sizeof(S));
    S.wisp_system_id = -1;
    S.last_brightness = -1;
    S.last_background_glow = -1;
    sTunings = 0;
    RwTexture* floor = gServices.find_texture != nullptr
                           ? gServices.find_texture(xStrHash("FireShort_4volume"))
                           : nullptr;
    // Without the floor texture, or if the pool cannot be allocated, the system stays disabled and
    // every entry point returns early.
    S.enabled = floor != nullptr;
    if (!S.enabled)
        return;
    S.flames_size = FLAMES_SIZE;
    S.flames_used = 0;
    S.flames = static_cast<zFlame*>(
        xMemAlloc(gActiveHeap, static_cast<unsigned>(sizeof(zFlame) * FLAMES_SIZE), 16));
    if (S.flames == nullptr) {
        S.enabled = false;
        return;
    }
    // The face texture may be missing; drawing checks for null before using it.
    S.face_texture = gServices.find_texture(xStrHash("FireLong4Volume"));
    S.floor_texture = floor;
    // The wisp system's 64-byte particles match the wisp layout that update_wisp_particles
    // asserts. It shares the cards' sort keys.
    xParticleBatchSystem d{};
    d.format = PGT_POS_COLOR_SIZE_ROT;
    d.texture = nullptr;
    d.src_blend = 2;
    d.dst_blend = 2;
    d.flags = 12;
    d.sort_key1 = kOrderTag;
    d.sort_key2 = 5;
    d.particle_size = 64;
    d.update = update_wisp_particles;
    d.user = nullptr;
    S.wisp_system_id = xParticleBatchAddSystem(d);
}

// Needs scene_enter first, since it does nothing while the system is disabled. It finds the smoke
// emitter used by emitSmoke and the explosion type used by emit and overlapTest.
void setup() {
    if (!S.enabled)
        return;
    S.smoke_emitter =
        gServices.find_object != nullptr ? gServices.find_object(kSmokeMarker) : nullptr;
    S.spawn_explosion_type = zExplosion::find_type(kFireExplosion);
}

void reset() {
    if (!S.enabled)
        return;
    // The flames' shimmers, sounds and tree entries end with them. The scene's reset may
    // have cleared the tree already: an entry no longer naming its flame is left alone.
    for (uint32_t i = 0; i < S.flames_used; i++) {
        zFlame& f = S.flames[i];
        if (f.entry != nullptr && isFlame(f.entry) && f.entry->data == &f) {
            xTransient::space_tree.erase_internal(f.entry);
            f.entry->data2 = nullptr;
            xTransient::space_tree.delete_entry(f.entry);
            f.entry = nullptr;
        }
        if (f.sound != -1)
            xSndMgrStop(f.sound);
        if (f.warp != nullptr) {
            xScreenWarp::remove(f.warp);
            f.warp = nullptr;
        }
    }
    // All flames go at once, so links are not undone one by one. The pool's memory stays in place
    // for later spawns.
    S.flames_used = 0;
    S.im_flames_size = 0;
}

// Clears the pool pointer and disables the system, so every entry point returns early until the
// next scene_enter.
void scene_exit() {
    S.enabled = false;
    S.flames = nullptr;
    S.flames_used = 0;
    S.im_flames_size = 0;
    S.smoke_emitter = nullptr;
}

void update(float dt) {
    if (!S.enabled)
        return;
    // The flipbook runs at 30 frames per second and advances at most one frame per call. A large
    // dt leaves the rest in anim_frame_time for later calls.
    S.anim_frame_time += 30.0f * dt;
    if (S.anim_frame_time >= 1.0f) {
        S.anim_frame_time -= 1.0f;
        S.anim_frame++;
        S.frame_changed = true;
    } else {
        S.frame_changed = false;
    }
    // Heat spreads before updateFlames consumes it. Each flame splits dt evenly among its
    // neighbours, so one with three neighbours at dt of 1/30 gives each 1/90.
    for (uint32_t i = 0; i < S.flames_used; i++) {
        zFlame& f = S.flames[i];
        if (f.nearby_count == 0)
            continue;
        const float share = dt / static_cast<float>(f.nearby_count);
        for (int k = 0; k < f.nearby_count; k++)
            f.nearby[k]->heat += share;
    }
    updateFlames(dt);
}

handle emit(const spawn_data& spawn, bool* created) {
    if (created != nullptr)
        *created = false;
    if (!S.enabled)
        return {};
    xVec3 pos = spawn.pos;
    xVec3 normal = spawn.normal;
    // PLANE_FIRST without NO_OVERLAP tests overlap in x and z only, at the spawn point, before any
    // ground placement. With neither flag, the test runs in three dimensions at the placed point.
    // NO_OVERLAP skips both tests.
    if ((spawn.flags & (ZFIRE_PLANE_FIRST | ZFIRE_NO_OVERLAP)) == ZFIRE_PLANE_FIRST &&
        !overlapTest(spawn, pos, false))
        return {};
    // With GROUND set, finding no ground refuses the spawn.
    if ((spawn.flags & ZFIRE_GROUND) &&
        !placeOnGround(pos, normal, spawn.size, (spawn.flags & ZFIRE_ANY_GROUND) != 0))
        return {};
    if ((spawn.flags & (ZFIRE_PLANE_FIRST | ZFIRE_NO_OVERLAP)) == 0 &&
        !overlapTest(spawn, pos, true))
        return {};

    // A full pool refuses the spawn.
    if (S.flames_used >= S.flames_size)
        return {};
    xSpacePartitionTree2D& tree = xTransient::space_tree;
    xSpacePartitionTree2D::entry_data* e = tree.new_entry();
    if (e == nullptr)
        return {};
    zFlame& f = S.flames[S.flames_used];
    // The slot is zeroed and claimed only after the tree insert succeeds. On failure, flames_used
    // has not moved, so the slot is simply reused next time.
    std::memset(static_cast<void*>(&f), 0, sizeof(f));
    e->data = &f;
    e->data2 = reinterpret_cast<void*>(ENTRY_KIND);
    const float size = spawn.size;
    // The entry covers plus or minus size in x and z, which the overlap queries depend on.
    if (!tree.insert_internal(e, pos.x - size, pos.z - size, pos.x + size, pos.z + size,
                              2.0f * size)) {
        e->data2 = nullptr;
        tree.delete_entry(e);
        return {};
    }
    S.flames_used++;
    f.entry = e;
    f.pos = pos;
    f.normal = normal;
    // Only the low eight flag bits are kept on the flame; higher bits affect only the spawn.
    f.flags = spawn.flags & 0xFF;
    f.size = size;
    f.life = spawn.life;
    f.strength = spawn.strength;
    f.resistance = spawn.resistance;
    f.intensity = spawn.strength;
    f.brightness = 1.0f;
    f.heat = 0.0f;
    f.sound_source = spawn.sound_source;
    // One random value gives three things. Bit 1 gives face_sign (r & 2 is 0 or 2, so the sign is
    // 1 or -1). Bit 2 gives floor_sign. The top 16 bits give a starting smoke phase below 1.
    const uint32_t r = xrand_GenRandInt32();
    f.face_sign = static_cast<int8_t>(1 - static_cast<int32_t>(r & 2));
    f.floor_sign = static_cast<int8_t>(1 - static_cast<int32_t>((r >> 1) & 2));
    f.smoke_accum = static_cast<float>(r & 0xFFFF0000u) * kTwoToMinus32;
    f.warp = nullptr;
    if (!(f.flags & ZFIRE_NO_SHIMMER))
        f.warp = xScreenWarp::emit({pos.x, pos.y + size, pos.z}, 2.0f * size, 1.0f,
                                   xScreenWarp::TYPE_HEAT_SHIMMER, f.intensity, 1.0f,
                                   xScreenWarp::FLAG_LOOP);
    f.nearby_count = 0;
    f.card_width = 4.0f * size;
    f.card_height = 12.0f * size * f.intensity;
    // Each card starts at a random frame of the 32-frame sheet.
    f.face_frame = static_cast<uint8_t>(xrand_GenRandInt32() & 31);
    f.floor_frame = static_cast<uint8_t>(xrand_GenRandInt32() & 31);
    f.sound = -1;
    if ((spawn.flags & ZFIRE_SOUND) && spawn.sound_source != nullptr &&
        spawn.sound_source->group != nullptr)
        f.sound =
            xSndMgrPlay(spawn.sound_source->group, 0, &f.pos, nullptr, nullptr, nullptr, nullptr);
    // Linking needs pos and size set first.
    refreshNearby(f);
    if ((spawn.flags & ZFIRE_EXPLODE) && gServices.explode != nullptr)
        gServices.explode(S.spawn_explosion_type, f.pos);
    if (created != nullptr)
        *created = true;
    // A handle is returned only for KEEP or FOREVER flames. Other flames report created but return
    // an empty handle.
    if (f.flags & (ZFIRE_KEEP | ZFIRE_FOREVER))
        return {e};
    return {};
}

// Fills a disc around centre with flames laid on a hexagonal lattice, passing each point through
// emit with the same spawn settings.
void emit_sphere(const spawn_data& spawn, const xVec3& centre, float radius) {
    if (!S.enabled)
        return;
    // Flame size, radius and centre come from pack data (a fire fragment, a reactive genre):
    // anything but finite numbers and a positive size lays nothing.
    const float s = spawn.size;
    if (!(s > 0.0f) || !std::isfinite(s) || !std::isfinite(radius) || !std::isfinite(centre.x) ||
        !std::isfinite(centre.y) || !std::isfinite(centre.z))
        return;
    // Spacing starts at the flame size. If one more lattice step fits at 0.875 of the size, the
    // count grows by one and the spacing shrinks to fit. For example, size 1 and radius 3.5 give
    // nf 3 and mf 4, so the count is 4 and the spacing 0.875. Radius 3 gives a count of 3 and
    // spacing 1.
    float d = std::fmax(s, 0.875f * s);
    // The counts as floats first: a tiny flame over a wide disc gives a ratio past any int.
    const float nf = std::trunc(radius / s);
    const float mf = std::trunc(radius / (0.875f * s));
    // A radius below 0.875 of the size lays nothing.
    if (!(mf > 0.0f))
        return;
    float countf = nf;
    if (mf > nf && nf * d < radius) {
        countf = nf + 1.0f;
        d = radius / countf;
    }
    // A lattice this many spacings across already holds more points than the pool has
    // flames; a finer one only lengthens the walk, so wider discs space their flames out.
    if (countf > static_cast<float>(EMIT_SPHERE_MAX_COUNT)) {
        countf = static_cast<float>(EMIT_SPHERE_MAX_COUNT);
        d = radius / countf;
    }
    const int count = static_cast<int>(countf);
    const float a0 = 2.0f * 3.14159265f * unit();
    xVec3 c = centre;
    // With an even count, the lattice centre is moved one spacing in a random direction.
    if ((count & 1) == 0)
        c += xVec3{d * std::sin(a0), 0.0f, d * std::cos(a0)};
    // Points farther than radius minus one spacing from the true centre are skipped. For size 1
    // and radius 3, the limit is 2.01, so the centre and the six points of ring 1 at distance 2
    // are kept.
    const float rlim = radius - d + 0.01f;
    spawn_data one = spawn;
    // False once the pool is full: no later point can get a flame.
    auto tryPoint = [&](const xVec3& p) {
        if (S.flames_used >= S.flames_size)
            return false;
        const float dx = p.x - centre.x, dy = p.y - centre.y, dz = p.z - centre.z;
        if (dx * dx + dy * dy + dz * dz <= rlim * rlim) {
            one.pos = p;
            emit(one, nullptr);
        }
        return true;
    };
    if (!tryPoint(c))
        return;
    // Ring k sits at 2dk and is a hexagon of six sides. Each side gets k points, starting at its
    // corner, so every corner is used once and ring k holds 6k points.
    for (int k = 1; k <= count / 2; k++) {
        const float r = 2.0f * d * static_cast<float>(k);
        for (int j = 0; j < 6; j++) {
            const float a = a0 + static_cast<float>(j) * (3.14159265f / 3.0f);
            const float b = a0 + static_cast<float>(j + 1) * (3.14159265f / 3.0f);
            const xVec3 from = {c.x + r * std::sin(a), c.y, c.z + r * std::cos(a)};
            const xVec3 to = {c.x + r * std::sin(b), c.y, c.z + r * std::cos(b)};
            for (int i = 0; i < k; i++) {
                const float t = static_cast<float>(i) / static_cast<float>(k);
                if (!tryPoint(from + (to - from) * t))
                    return;
            }
        }
    }
}

// Turns a handle into a flame only if its entry is tagged as a flame, points inside the live part
// of the pool, and is pointed back to by that flame. Otherwise it returns nullptr.
zFlame* flame_of(handle h) {
    if (!S.enabled || h.entry == nullptr || S.flames == nullptr || !isFlame(h.entry))
        return nullptr;
    zFlame* f = static_cast<zFlame*>(h.entry->data);
    if (f < S.flames || f >= S.flames + S.flames_used || f->entry != h.entry)
        return nullptr;
    return f;
}

// A handle that fails flame_of is ignored.
void destroy(handle h) {
    zFlame* f = flame_of(h);
    if (f != nullptr)
        removeFlame(*f);
}

// ---------------------------------------------------------------------------------------
// Drawing

void frame_rect(uint32_t frame, int32_t& column, int32_t& row) {
    column = static_cast<int32_t>(frame % 4);
    row = static_cast<int32_t>((frame % 32) / 4);
}

// The grey level follows brightness, and alpha is 20 times brightness unless the background glow
// is higher. For example, brightness 0.85 gives level 217 and alpha 17, while a glow of 30 raises
// alpha to 30.
void card_color(const zFlame& f, int32_t glow, uint8_t out[4]) {
    const int32_t level = static_cast<int32_t>(255.99f * f.brightness);
    int32_t alpha = static_cast<int32_t>(20.0f * f.brightness);
    if (glow > alpha)
        alpha = glow;
    out[0] = out[1] = out[2] = static_cast<uint8_t>(level < 0 ? 0 : (level > 255 ? 255 : level));
    out[3] = static_cast<uint8_t>(alpha < 0 ? 0 : (alpha > 255 ? 255 : alpha));
}

int32_t palette_tunings() {
    return sTunings;
}

namespace {

// One cell of the sheet: its u range and its top and bottom v.
struct card_frame {
    float u0, u1, vt, vb;
};

// Tall cards use the face frame, inset from the row top by 1/1024.
card_frame tallFrame(const zFlame& f) {
    int32_t col, row;
    frame_rect(S.anim_frame + f.face_frame, col, row);
    return {0.25f * col, 0.25f * col + 0.25f, 0.125f * row + 1.0f / 1024.0f, 0.125f * row + 0.125f};
}

// Floor cards use their own frame, inset from the row top by 1/128 and from the bottom by 1/512.
card_frame shortFrame(const zFlame& f) {
    int32_t col, row;
    frame_rect(S.anim_frame + f.floor_frame, col, row);
    return {0.25f * col, 0.25f * col + 0.25f, 0.125f * row + 1.0f / 128.0f,
            0.125f * row + 0.125f - 1.0f / 512.0f};
}

// Near-zero vectors (squared length below 0.00001) give zero. When the camera lies along the
// flame's normal, R and everything built from it is zero.
xVec3 unitOr0(const xVec3& v) {
    const float l2 = v.length2();
    if (l2 < 0.00001f)
        return {0.0f, 0.0f, 0.0f};
    return v * (1.0f / std::sqrt(l2));
}

xVec3 cross(const xVec3& a, const xVec3& b) {
    xVec3 o;
    xVec3Cross(&o, &a, &b);
    return o;
}

// The card directions of a flame seen from C: across (R), up facing the camera (F), and
// lying in the surface towards the camera (G), F and G of unit length.
void cardAxes(const zFlame& f, const xVec3& C, xVec3& R, xVec3& F, xVec3& G) {
    const xVec3 T = C - f.pos;
    R = unitOr0(cross(T, f.normal));
    F = unitOr0(cross(R, T));
    G = cross(f.normal, R);
}

// Writes one tank card: its colour, a matrix whose right and up vectors give the card's extent and
// whose pos gives its centre, and two UVs for the opposite corners.
void setParticle(ptank_pool_client& c, const xVec3& right, const xVec3& up, const xVec3& pos,
                 const uint8_t color[4], const card_frame& fr) {
    *c.color.as<RwRGBA>() = {color[0], color[1], color[2], color[3]};
    RwMatrix m{};
    m.right = {right.x, right.y, right.z};
    m.up = {up.x, up.y, up.z};
    m.pos = {pos.x, pos.y, pos.z};
    std::memcpy(c.mat.data, &m, sizeof(m));
    RwTexCoords* uv = c.uv.as<RwTexCoords>();
    uv[0] = {fr.u0, fr.vt};
    uv[1] = {fr.u1, fr.vb};
}

// The wisp system's update. A dead wisp is replaced by the last one and count shrinks. Live wisps
// move, grow, change value and spin, and only those inside the camera frustum are written to the
// tank. It returns the count kept, or the index reached once the tank has no room.
int32_t update_wisp_particles(uint8_t* particles, int32_t count, ptank_pool& pool, void*,
                              float dt) {
    struct wisp {
        xVec3 pos;
        float size;
        xVec3 vel;
        float life, size_rate, value, value_rate, rotation, rotation_rate;
        float pad[3];
    };
    static_assert(sizeof(wisp) == 64);
    ptank_pool_client& c = static_cast<ptank_pool_client&>(pool);
    wisp* ps = reinterpret_cast<wisp*>(particles);
    int32_t i = 0;
    while (i < count) {
        wisp& p = ps[i];
        p.life -= dt;
        if (p.life <= 0.0f) {
            p = ps[--count];
            continue;
        }
        p.pos += p.vel * dt;
        p.size += p.size_rate * dt;
        p.value += p.value_rate * dt;
        p.rotation += p.rotation_rate * dt;
        // The angle is wrapped once per step to stay near the range minus pi to pi.
        if (p.rotation > 3.14159265f)
            p.rotation -= 2.0f * 3.14159265f;
        RwCamera* cam = gCameraScreen != nullptr ? gCameraScreen->camera : nullptr;
        const RwSphere s{{p.pos.x, p.pos.y, p.pos.z}, p.size};
        if (cam != nullptr && RwCameraFrustumTestSphere(cam, &s) != rwSPHEREOUTSIDE) {
            if (!c.next())
                return i;
            *c.pos.as<RwV3d>() = {p.pos.x, p.pos.y, p.pos.z};
            // value becomes grey and also scales alpha by 20/255, so a value of 255 gives grey 255
            // and alpha 20.
            const uint8_t v = static_cast<uint8_t>(static_cast<int32_t>(p.value + 0.5f));
            const uint8_t a =
                static_cast<uint8_t>(static_cast<int32_t>(p.value * 20.0f / 255.0f + 0.5f));
            *c.color.as<RwRGBA>() = {v, v, v, a};
            *c.size.as<RwV2d>() = {p.size, p.size};
            *c.rot.as<float>() = p.rotation;
        }
        i++;
    }
    return count;
}

} // namespace

void pre_render() {
    S.im_flames_size = 0;
    if (!S.enabled)
        return;
    // The palettes are retuned only when the background glow changes, or on the first frame after
    // scene_enter.
    const int32_t g = xFXHighDynamicRangeGetBackgroundGlow();
    if (S.last_brightness != 20 || g != S.last_background_glow) {
        if (S.face_texture != nullptr)
            xFXHighDynamicRangeTunePalette(RwTextureGetRaster(S.face_texture), 20.0f / 255.0f,
                                           true);
        if (S.floor_texture != nullptr)
            xFXHighDynamicRangeTunePalette(RwTextureGetRaster(S.floor_texture), 20.0f / 255.0f,
                                           true);
        if (S.wisp_texture != nullptr)
            xFXHighDynamicRangeTunePalette(RwTextureGetRaster(S.wisp_texture), 20.0f / 255.0f,
                                           true);
        sTunings++;
        S.last_background_glow = g;
        S.last_brightness = 20;
    }
    ptank_pool_client tall(PGT_COLOR_MAT_UV2), low(PGT_COLOR_MAT_UV2);
    for (ptank_pool_client* c : {&tall, &low}) {
        c->src_blend = 2;
        c->dst_blend = 2;
        // A background glow below 20 marks both tanks as glowing.
        c->flags = g < 20 ? PTANK_POOL_GLOW : 0u;
        c->sort_key1 = kOrderTag;
        c->sort_key2 = 5;
    }
    tall.texture = S.face_texture;
    low.texture = S.floor_texture;
    RwCamera* cam = gCameraScreen != nullptr ? gCameraScreen->camera : nullptr;
    const xVec3 C = globals.camera.mat.pos;
    bool short_ok = true;
    for (uint32_t i = 0; i < S.flames_used; i++) {
        zFlame& f = S.flames[i];
        const float H = f.card_height;
        const float W = f.card_width;
        const float r = 0.5f * H;
        const float dx = C.x - f.pos.x, dz = C.z - f.pos.z;
        // A camera within a card height of the flame horizontally sends the flame to render's
        // immediate list, while there is room. For example, H of 6 gives r of 3, so any camera
        // within 6 units goes to the list.
        if (4.0f * r * r > dx * dx + dz * dz &&
            S.im_flames_size < static_cast<int32_t>(IM_FLAMES_SIZE)) {
            S.im_flames[S.im_flames_size++] = &f;
            continue;
        }
        // Tank cards are culled with a sphere of radius H/2 centred at mid-height.
        const RwSphere s{{f.pos.x, f.pos.y + r, f.pos.z}, r};
        if (cam == nullptr || RwCameraFrustumTestSphere(cam, &s) == rwSPHEREOUTSIDE)
            continue;
        uint8_t color[4];
        card_color(f, g, color);
        xVec3 R, F, G;
        cardAxes(f, C, R, F, G);
        // A full tall tank ends the loop; a full low tank only drops this flame's floor cards.
        if (!tall.next())
            break;
        // The tall card stands upright, W wide and H high, centred at half height. Its sign flips
        // the texture.
        setParticle(tall, R * (W * f.face_sign), {0.0f, H, 0.0f},
                    f.pos + xVec3{0.0f, 0.5f * H, 0.0f}, color, tallFrame(f));
        const float L = 0.75f * W;
        const card_frame sf = shortFrame(f);
        const xVec3 across = R * (W * f.floor_sign);
        short_ok = low.next();
        if (!short_ok)
            continue;
        // Two floor cards of length 0.75W: one stands along F facing the camera, the other lies
        // along G on the surface.
        setParticle(low, across, F * L, f.pos + F * (0.5f * L), color, sf);
        if (!low.next())
            continue;
        setParticle(low, across, G * L, f.pos + G * (0.5f * L), color, sf);
    }
    tall.flush();
    low.flush();
}

void render() {
    if (!S.enabled || S.im_flames_size <= 0)
        return;
    zRenderState(static_cast<_SDRenderState>(27)); // additive, no depth writes
    const int32_t g = xFXHighDynamicRangeGetBackgroundGlow();
    // With a background glow below 20, the frame buffer mask and glow clamp are set before drawing
    // and restored at the end.
    if (g < 20) {
        iDrawSetFBMSK(0, 0xFFFFFFFF, true);
        xFXHighDynamicRangeSetGlowClamp(g + 1, false);
    }
    const int n = S.im_flames_size;
    xIMLockContext tall = {}, low = {};
    // Each flame takes 6 list vertices (two triangles). The strip takes 6 per flame plus 2 joining
    // vertices between flames, so 8n - 2 in all; n of 1 gives 6.
    const bool tall_ok = xIMLock(tall, xIMFormat_TriList, 6 * n);
    const bool low_ok = xIMLock(low, xIMFormat_TriStrip, 8 * n - 2);
    const xVec3 C = globals.camera.mat.pos;
    int tv = 0, lv = 0;
    auto put = [](xIMLockContext& ctx, int& at, const xVec3& p, float u, float v,
                  const uint8_t color[4]) {
        ctx.positions[3 * at + 0] = p.x;
        ctx.positions[3 * at + 1] = p.y;
        ctx.positions[3 * at + 2] = p.z;
        ctx.texcoords[2 * at + 0] = u;
        ctx.texcoords[2 * at + 1] = v;
        std::memcpy(ctx.colors + 4 * at, color, 4);
        at++;
    };
    // A lock that failed skips only that part of the drawing.
    for (int i = 0; i < n; i++) {
        const zFlame& f = *S.im_flames[i];
        uint8_t color[4];
        card_color(f, g, color);
        xVec3 R, F, G;
        cardAxes(f, C, R, F, G);
        const xVec3& P = f.pos;
        if (tall_ok) {
            const card_frame fr = tallFrame(f);
            // The tall card spans minus w to plus w around P and rises card_height. The sign flips
            // the texture.
            const xVec3 w = R * (0.5f * f.card_width * f.face_sign);
            const xVec3 top = {0.0f, f.card_height, 0.0f};
            put(tall, tv, P + w + top, fr.u0, fr.vt, color);
            put(tall, tv, P + w, fr.u0, fr.vb, color);
            put(tall, tv, P - w + top, fr.u1, fr.vt, color);
            put(tall, tv, P + w, fr.u0, fr.vb, color);
            put(tall, tv, P - w, fr.u1, fr.vb, color);
            put(tall, tv, P - w + top, fr.u1, fr.vt, color);
        }
        if (low_ok) {
            const card_frame fr = shortFrame(f);
            // The strip gives one quad standing along F, half a card width high, then one lying
            // along G, 0.75 widths long, both sharing the edge at P.
            const xVec3 w = R * (0.5f * f.card_width * f.floor_sign);
            const xVec3 up = F * (0.5f * f.card_width);
            const xVec3 lie = G * (0.75f * f.card_width);
            if (i > 0) // joins the previous flame with a degenerate pair
                put(low, lv, P + w + up, fr.u0, fr.vt, color);
            put(low, lv, P + w + up, fr.u0, fr.vt, color);
            put(low, lv, P - w + up, fr.u1, fr.vt, color);
            put(low, lv, P + w, fr.u0, fr.vb, color);
            put(low, lv, P - w, fr.u1, fr.vb, color);
            put(low, lv, P + w + lie, fr.u0, fr.vt, color);
            put(low, lv, P - w + lie, fr.u1, fr.vt, color);
            // Repeats the last vertex, which together with the next flame's leading copy makes the
            // degenerate pair.
            if (i + 1 < n)
                put(low, lv, P - w + lie, fr.u1, fr.vt, color);
        }
    }
    if (tall_ok) {
        RwRenderStateSet(rwRENDERSTATETEXTURERASTER,
                         S.face_texture != nullptr ? RwTextureGetRaster(S.face_texture) : nullptr);
        xIMRender(tall, nullptr);
        xIMUnlock(tall);
    }
    if (low_ok) {
        RwRenderStateSet(rwRENDERSTATETEXTURERASTER, S.floor_texture != nullptr
                                                         ? RwTextureGetRaster(S.floor_texture)
                                                         : nullptr);
        xIMRender(low, nullptr);
        xIMUnlock(low);
    }
    if (g < 20) {
        iDrawSetFBMSK(0, 0xFFFFFFFF, true);
        xFXHighDynamicRangeResetGlowClamp();
    }
}

} // namespace zFire
