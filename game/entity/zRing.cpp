/*
 * Runs ring courses: one ring control per scene leads the player through its rings in order, and
 * each ring is a gate with its own timer. The control's Reset finds its rings by id and hands them
 * its model, while Start, Run, Success and Failed events move it between idle, started and
 * running. While running, each update advances the current ring's timer and fails the course when
 * that timer runs out. It also tests whether the crosser moved through the ring since the last
 * update, then advances to the next ring or ends in success. Rings get no events or updates of
 * their own, and all rings share one static bubble buffer.
 */
#include "game/entity/zRing.h"

#include "core/base/xBaseKind.h"
#include "core/collision/xCollide.h"
#include "core/entity/xEnt.h"
#include "core/fx/xShadow.h"
#include "core/math/xRand.h"
#include "core/model/xModel.h"
#include "core/model/xModelBucket.h"
#include "core/pack/xST.h"
#include "core/snd/xSndMgr.h"
#include "core/str/xString.h"
#include "core/surface/xSurface.h"
#include "core/util/xUtil.h"
#include "game/event/zEvent.h"
#include "game/fx/zParPTank.h"
#include "game/player/zEntCruiseBubble.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zEntPlayerBoulder.h"
#include "game/scene/zScene.h"
#include "game/zGameState.h"
#include "game/zGlobals.h"
#include "host/gfx/hostRpClump.h"
#include "host/os/hostOS.h"
#include "platform/model/iModel.h"

#include <cmath>

// Shared by every ring. Each CalculateBubbleOffsets call rewrites them from index 0, and every
// spawn reads positions and velocities from here.
xVec3 zRing::bubblePos[zRing::MAX_BUBBLES];
xVec3 zRing::bubbleVel[zRing::MAX_BUBBLES];

namespace {

enum : uint32_t {
    EV_RESET = 10,
    EV_START = 272,
    EV_RUN = 274,
    EV_CHALLENGE_RESET = 275,
    EV_SUCCESS = 276,
    EV_FAILED = 277
};
enum : uint32_t { CONTROL_IDLE = 0, CONTROL_STARTED = 1, CONTROL_RUNNING = 2 };

xVec3 vec(const be<float> v[3]) {
    return {v[0], v[1], v[2]};
}

// Scales a 32-bit random integer into the unit range, for the barycentric and velocity samples.
float uniform() {
    return static_cast<float>(static_cast<double>(xrand_GenRandInt32()) * (1.0 / 4294967296.0));
}

// Walks the whole instance chain, so attached brother atomics take the same multipliers as the
// head.
void colour(xModelInstance* chain, const float c[4]) {
    for (xModelInstance* m = chain; m != nullptr; m = m->Next) {
        m->RedMultiplier = c[0];
        m->GreenMultiplier = c[1];
        m->BlueMultiplier = c[2];
        m->Alpha = c[3];
        m->Flags |= XMODEL_COLOR_MUL;
    }
}

// Nothing is spawned for a zero count or while the game is paused. Velocities are always read from
// the start of the shared velocity array, whatever slice of positions is passed.
void spawnBubbles(const xVec3* pos, uint32_t count) {
    if (count == 0 || zGameIsPaused())
        return;
    zParPTankSpawnBubbles(const_cast<xVec3*>(pos), zRing::bubbleVel, count, 1.0f, sBubblePTank);
}

// Clamps a negative availability to 0, so CalculateBubbleOffsets sees no room rather than a huge
// count.
uint32_t bubbleTankFree() {
    const int free = zParPTankBubblesAvailable();
    return free > 0 ? static_cast<uint32_t>(free) : 0u;
}

// The first character plays as the rolling ball: every update of the ball vehicle says so.
bool firstCharacterRolling() {
    return gTambBall != 0;
}
bool firstCharacterSliding() {
    return zEntPlayerIsInSlidingMode() != 0;
}
const xMat4x3* playerMatrix() {
    const xEnt* p = globals.player.ent;
    return p != nullptr && p->model != nullptr ? p->model->Mat : nullptr;
}

// The matrix whose position passes the rings, by the control's mode; null when none.
const xMat4x3* crosser(uint32_t mode) {
    // Each mode accepts only one value of gCurrentPlayer (modes 0 and 4) or two values (mode 1).
    // Modes 2, 3 and 5 also need the rolling, sliding or cruise-bubble condition. Any other mode
    // gives null, so nothing ever crosses.
    switch (mode) {
    case 0:
        return gCurrentPlayer == 2 ? playerMatrix() : nullptr;
    case 1:
        return gCurrentPlayer == 0 || gCurrentPlayer == 1 ? playerMatrix() : nullptr;
    case 2:
        return gCurrentPlayer == 0 && firstCharacterRolling() ? playerMatrix() : nullptr;
    case 3:
        return gCurrentPlayer == 0 && firstCharacterSliding() ? playerMatrix() : nullptr;
    case 4:
        return gCurrentPlayer == 3 ? playerMatrix() : nullptr;
    case 5:
        return gCurrentPlayer == 0 && cruise_bubble::active() ? cruise_bubble::GetMissileMat()
                                                              : nullptr;
    default:
        return nullptr;
    }
}

// Group 0 plays nothing and leaves any playing sound alone. Otherwise the control's previous sound
// is stopped first, so the control tracks one sound handle at a time, with -1 meaning none.
void playSound(zRingControl* rc, uint32_t group, const xVec3* pos) {
    if (group == 0)
        return;
    if (rc->sound != -1)
        xSndMgrStop(rc->sound);
    rc->sound =
        xSndMgrPlay(xSndMgrGetSoundGroup(group), 0, pos, nullptr, nullptr, nullptr, nullptr);
}

void tellSelf(zRingControl* rc, uint32_t event) {
    zEntEvent(nullptr, 0, &rc->base, event, nullptr, xParamWidget::none(), 0, FORCE_EVENT_ALWAYS);
}

// Replaces the whole frame, so the scale and rotation that Reset built from the asset are dropped
// while a ring follows an entity. The entity's frame is preferred over its model matrix.
void followFrame(zRing* r) {
    if (r->follow == nullptr)
        return;
    if (r->follow->frame != nullptr)
        r->frame = r->follow->frame->transform;
    else if (r->follow->model != nullptr && r->follow->model->Mat != nullptr)
        r->frame = r->follow->model->Mat[0];
}

} // namespace

// With no event function, rings take no events directly. model and surface stay null until a ring
// control's Reset assigns them, and Reset leaves the ring disabled until the control shows it.
void zRing::Load(xBase& object, xAssetView view) {
    zRing& r = reinterpret_cast<zRing&>(object);
    const bool fits = view.size >= sizeof(zRingAsset);
    xDynAssetBaseInit(object, view, fits ? sizeof(zRingAsset) : 0);
    object.eventFunc = nullptr;
    r.asset = fits ? view.at<zRingAsset>(0) : nullptr;
    r.model = nullptr;
    r.surface = nullptr;
    r.Reset();
}

void zRing::Reset() {
    // The control's Reset also runs this, so clearing the timer and disabling here ends any ring
    // left running.
    crossed = 0;
    elapsed = 0.0f;
    state = IDLE;
    lastEmission = 0.0f;
    bubbleCursor = 0;
    xBaseDisable(&base);
    follow = nullptr;
    if (asset == nullptr) {
        timeLimit = warningTime = 0.0f;
        return;
    }
    const zRingAsset& a = *asset;
    const xVec3 rot = vec(a.rot);
    xMat3x3Euler(&frame, &rot);
    // The axes carry the asset's scale, so the frame maps the model's local space straight to
    // world space. CalculateBubbleOffsets relies on this when it places bubbles.
    frame.right = frame.right * static_cast<float>(a.scale[0]);
    frame.up = frame.up * static_cast<float>(a.scale[1]);
    frame.at = frame.at * static_cast<float>(a.scale[2]);
    frame.pos = vec(a.pos);
    boxCentre = vec(a.center);
    circular = a.shape != 0 ? 1 : 0;
    warningTime = a.warningTime;
    timeLimit = a.timeLimit;
    // The box spans width by height around the centre and is 0.1 deep along local z. For example,
    // width 4 gives x from centre - 2 to centre + 2.
    const float hw = a.width * 0.5f, hh = a.height * 0.5f;
    box.upper = {boxCentre.x + hw, boxCentre.y + hh, boxCentre.z + 0.05f};
    box.lower = {boxCentre.x - hw, boxCentre.y - hh, boxCentre.z - 0.05f};
    centre = boxCentre;
    radius = a.radius * static_cast<float>(a.scale[0]);
    warningColor[0] = 0.9f;
    warningColor[1] = 0.1f;
    warningColor[2] = 0.25f;
    warningColor[3] = 1.0f;
    // normalColor is read elsewhere as zRing::normalColor, so it is one array shared by all rings,
    // and any ring's reset sets it back to opaque white.
    for (float& c : normalColor)
        c = 1.0f;
    auto* shadow = static_cast<RwTexture*>(
        xSTFindAssetOfType(xStrHash("shadow_round"), xFourCC('R', 'W', 'T', 'X'), nullptr));
    ringShadowRaster = shadow != nullptr ? shadow->raster : nullptr;
    // A follow id that names no entity leaves follow null, and the ring keeps its asset frame.
    if (a.followID != 0) {
        xBase* b = zSceneFindObject(a.followID);
        if (b != nullptr && xBaseIsEntity(b)) {
            follow = xEntFromBase(b);
            followFrame(this);
        }
    }
}

void zRing::Update(float dt, xModelInstance* slot) {
    if (state == RUNNING) {
        // While Running, elapsed grows until it reaches timeLimit - warningTime; for example,
        // limit 10 and warning 3 switch to Warning at 7. A ring that reaches its limit drops to
        // Idle with crossed cleared, and the control reads that as failure.
        if (elapsed < timeLimit) {
            elapsed += dt;
            if (elapsed >= timeLimit - warningTime) {
                state = WARNING;
                lastEmission = elapsed;
            }
        } else {
            state = IDLE;
            crossed = 0;
        }
    } else if (state == WARNING) {
        if (elapsed < timeLimit) {
            // Counts the bubbles due since the last emission at bubbleCount per second, capped at
            // one full pass. With 40 bubbles and 0.05 s gone, n is 2.
            const float since = bubbleCount * (elapsed - lastEmission);
            uint32_t n = since > 0.0f ? static_cast<uint32_t>(since) : 0;
            if (n > bubbleCount)
                n = bubbleCount;
            // The red multiplier falls faster as the limit nears and jumps back to 1 at 100/255 or
            // below, so the flashing speeds up.
            warningColor[0] -= dt * warningTime / (timeLimit - elapsed);
            if (warningColor[0] <= 100.0f / 255.0f)
                warningColor[0] = 1.0f;
            colour(slot, warningColor);
            if (n != 0 && bubbleCount != 0) {
                // A run past the end wraps to the start. With cursor 39, n 2 and count 40, index
                // 39 and then index 0 are spawned, leaving the cursor at 1.
                if (bubbleCursor + n > bubbleCount) {
                    spawnBubbles(&bubblePos[bubbleCursor], bubbleCount - bubbleCursor);
                    spawnBubbles(bubblePos, bubbleCursor + n - bubbleCount);
                } else {
                    spawnBubbles(&bubblePos[bubbleCursor], n);
                }
                bubbleCursor = (bubbleCursor + n) % bubbleCount;
            }
            // lastEmission is taken before elapsed advances, so the next update's interval is this
            // update's dt.
            lastEmission = elapsed;
            elapsed += dt;
        } else {
            state = IDLE;
            crossed = 0;
        }
    }
}

// With motion, the ray runs from the previous position one unit on against the motion (P - C
// normalised), so a box just passed still counts; standing still, it looks along the
// crosser's facing.
bool zRing::CheckIfPlayerCrossed(const xMat4x3& m, const xVec3& p) {
    // An idle ring never counts as crossed and keeps its crossed flag unchanged.
    if (state == IDLE)
        return false;
    const xVec3 c = m.pos;
    // p is the previous position and c the current one.
    xVec3 d = p - c;
    const float len = xVec3Length(&d);
    if (len >= 0.00001f)
        d = d * (1.0f / len);
    else
        d = m.at;
    bool hit;
    // The box test works in the ring's local space. The previous position and the direction both
    // go through the frame, and the ray reaches only as far as the direction's local length.
    if (!circular) {
        xRay3 ray{};
        xVec3 local = p - frame.pos;
        xMat3x3Tolocal(&ray.origin, &frame, &local);
        xMat3x3Tolocal(&ray.dir, &frame, &d);
        ray.min_t = 0.0f;
        ray.max_t = xVec3Length(&d);
        ray.flags = XRAY3_USE_MIN | XRAY3_USE_MAX;
        hit = xRayHitsBoxFast(&ray, &box) != 0;
    } else {
        // The segment between the two positions is tested against the ring's plane, which passes
        // through frame.pos with normal frame.at. sp and sc are the signed distances of the two
        // ends from that plane.
        const xVec3 n = frame.at;
        const float f = xVec3Dot(&n, &frame.pos);
        const float sp = xVec3Dot(&n, &p) - f, sc = xVec3Dot(&n, &c) - f;
        hit = false;
        // A sign change means the plane was crossed. A start exactly on the plane (sp 0) never
        // counts.
        if ((sp < 0.0f && 0.0f <= sc) || (sp > 0.0f && 0.0f >= sc)) {
            // x is where the segment meets the plane: sp 1 and sc -1 give 0.5, the midpoint. It is
            // a hit when x lies within radius of the ring's centre.
            const xVec3 x = p + (c - p) * (sp / (sp - sc));
            const xVec3 off = x - frame.pos;
            hit = xVec3Length(&off) <= radius;
        }
    }
    // After a test on a non-idle ring, crossed always matches the result.
    crossed = hit ? 1 : 0;
    return hit;
}

void zRing::CalculateBubbleOffsets() {
    bubbleCount = 0;
    const RpGeometry* g = model != nullptr ? RpAtomicGetGeometry(model) : nullptr;
    if (g == nullptr || g->numTriangles <= 0 || g->triangles == nullptr ||
        g->morphTarget == nullptr || g->morphTarget[0].verts == nullptr)
        return;
    const uint32_t t = static_cast<uint32_t>(g->numTriangles);
    const uint32_t free = bubbleTankFree();
    // Gives up to 10 bubbles per triangle, fewer when the tank is short. For example, 20 triangles
    // with 150 free give 7 each, then fewer if 140 would pass MAX_BUBBLES. With more triangles
    // than MAX_BUBBLES, each is 0 and no bubbles are made.
    uint32_t each = free < 10 * t ? free / t : 10;
    if (each * t > MAX_BUBBLES)
        each = MAX_BUBBLES / t;
    const RwV3d* v = g->morphTarget[0].verts;
    for (uint32_t i = 0; i < t && each != 0; i++) {
        const RpTriangle& tri = g->triangles[i];
        const uint32_t i0 = tri.vertIndex[0], i1 = tri.vertIndex[1], i2 = tri.vertIndex[2];
        // Triangles whose vertex indices run past the vertex count are skipped.
        if (i0 >= static_cast<uint32_t>(g->numVertices) ||
            i1 >= static_cast<uint32_t>(g->numVertices) ||
            i2 >= static_cast<uint32_t>(g->numVertices))
            continue;
        for (uint32_t k = 0; k < each && bubbleCount < MAX_BUBBLES; k++) {
            float a = uniform(), b = uniform();
            // Folding a pair whose sum reaches 1 keeps the barycentric point inside the triangle
            // and keeps the spread uniform.
            if (a + b >= 1.0f) {
                a = 1.0f - a;
                b = 1.0f - b;
            }
            const float w = 1.0f - a - b;
            const xVec3 q = {a * v[i0].x + b * v[i1].x + w * v[i2].x,
                             a * v[i0].y + b * v[i1].y + w * v[i2].y,
                             a * v[i0].z + b * v[i1].z + w * v[i2].z};
            // Moves the point from model-local space to world space through the scaled frame.
            bubblePos[bubbleCount] =
                frame.right * q.x + frame.up * q.y + frame.at * q.z + frame.pos;
            const float u0 = uniform(), u1 = uniform(), u2 = uniform();
            // Each velocity axis lies between -1.5 and 1.5.
            bubbleVel[bubbleCount] = {3.0f * (u0 - 0.5f), 3.0f * (u1 - 0.5f), 3.0f * (u2 - 0.5f)};
            bubbleCount++;
        }
    }
}

void zRing::Render(xModelInstance* slot) {
    // Follows first, so a moving host is tracked every frame. Every instance in the chain then
    // gets the ring's surface and frame before going into the render buckets.
    followFrame(this);
    for (xModelInstance* m = slot; m != nullptr; m = m->Next) {
        m->Surface = surface;
        if (m->Mat != nullptr)
            m->Mat[0] = frame;
        xModelBucket_Add(m);
    }
    DrawShadow(&frame, ringShadowRaster, 0.4f, 0.0f);
}

// The shadow is projected straight down the ring's -up axis from 2 units above it, as wide
// as the ring along its plane.
void zRing::DrawShadow(const xMat4x3* m, RwRaster* raster, float opacity, float forward) {
    // One cache is shared by every ring's shadow.
    static xShadowCache cache;
    // With forward 0, the centre is the ring's position plus two units along its up axis.
    xVec3 centre = m->pos + m->up * 2.0f + m->at * forward;
    // Circular rings span their radius and box rings half their asset width; with no asset the
    // size is 0.
    const float s = circular ? radius : (asset != nullptr ? asset->width * 0.5f : 0.0f);
    RwMatrixTag projector{};
    const xVec3 right = m->right * s;
    projector.right = {right.x, right.y, right.z};
    projector.up = {m->at.x, m->at.y, m->at.z};
    projector.at = {-m->up.x, -m->up.y, -m->up.z};
    projector.pos = {centre.x, centre.y, centre.z};
    // Render passes opacity 0.4, giving a reach of 1.1. The reach is also published in
    // gShadowObjectRadius before the cache is filled.
    const float reach = 0.9f + 0.5f * opacity;
    gShadowObjectRadius = reach;
    xShadowVertical_FillCache(&cache, &centre, reach, 6.0f, 0.65f);
    xShadowVertical_DrawCache(&cache, opacity, 0.0f, 1, &projector, raster);
    // The count is bounded by both the cache's reported entities and its receiver capacity.
    for (int32_t i = 0; i < cache.entCount && i < XSHADOW_CACHE_RECEIVERS; i++)
        if (xShadowReceiveShadowSetup(cache.ent[i]))
            xShadowReceiveShadow(cache.ent[i], opacity, 1, &projector, raster);
}

void zRingControl::Load(xBase& object, xAssetView view) {
    zRingControl& rc = reinterpret_cast<zRingControl&>(object);
    const zRingControlAsset* a = view.at<zRingControlAsset>(0);
    // n is widened to 64 bits, so the size check on 4 * n cannot wrap.
    const uint64_t n = a != nullptr ? static_cast<uint32_t>(a->ringCount) : 0;
    // The ring ids must lie in the record; the links follow them.
    const bool fits = a != nullptr && view.fits(sizeof(zRingControlAsset), 4, n);
    // Only the first valid control in a scene is used. A second one, or one whose ids don't fit,
    // is set up empty with no event function, so it stays idle.
    if (ringControlForScene != nullptr || !fits) {
        if (!fits)
            OSReport("zRingControl: a ring control's %llu ring ids run past its %u bytes\n",
                     static_cast<unsigned long long>(n), view.size);
        xDynAssetBaseInit(object, view, 0);
        object.eventFunc = nullptr;
        rc.asset = nullptr;
        rc.ringIndex = -1;
        rc.ringCount = 0;
        rc.shownAhead = 0;
        rc.state = CONTROL_IDLE;
        rc.model = nullptr;
        for (xModelInstance*& s : rc.slots)
            s = nullptr;
        return;
    }
    xDynAssetBaseInit(object, view, static_cast<uint32_t>(sizeof(zRingControlAsset) + 4 * n));
    object.eventFunc = EventHandler;
    rc.asset = a;
    for (zRing*& r : rc.rings)
        r = nullptr;
    for (xModelInstance*& s : rc.slots)
        s = nullptr;
    // ringCount is zeroed first because Reset begins by resetting rings[0..ringCount), and that
    // must not touch the cleared list.
    rc.ringCount = 0;
    rc.Reset();
    // Set only after Reset has run; IsRingChallengeActive reads it.
    ringControlForScene = &rc;
}

void zRingControl::Reset() {
    // A control with no asset has nothing to rebuild.
    if (asset == nullptr)
        return;
    const zRingControlAsset& a = *asset;
    mode = a.mode;
    defaultWarning = a.defaultWarning;
    // The ids follow the record directly, as Load checked.
    ringIDs = reinterpret_cast<const be<uint32_t>*>(&a + 1);
    const uint32_t n = a.ringCount;
    model =
        static_cast<RpAtomic*>(xSTFindAssetOfType(a.modelID, xFourCC('M', 'O', 'D', 'L'), nullptr));
    // Rings listed by the previous reset go back to idle and disabled before the list is rebuilt.
    for (uint32_t i = 0; i < ringCount; i++)
        if (rings[i] != nullptr)
            rings[i]->Reset();
    ringIndex = -1;
    sound = -1;
    state = CONTROL_IDLE;
    xSurface* surf = model != nullptr ? xSurfaceGetByName("RING UV ANIM SURF") : nullptr;
    ringCount = 0;
    // Rings are looked up in the scene by id, in asset order. A ring the scene cannot find is left
    // out and reported, and at most MAX_RINGS join.
    for (uint32_t i = 0; i < n && ringCount < MAX_RINGS; i++) {
        const uint32_t id = ringIDs[i];
        xBase* b = zSceneFindObject(id);
        if (b == nullptr || b->kind != &zRingKind) {
            OSReport("Can't find ring with id 0x%0X\n", id);
            continue;
        }
        zRing* r = reinterpret_cast<zRing*>(b);
        // A negative warning on a ring means the control's default.
        if (r->warningTime < 0.0f)
            r->warningTime = defaultWarning;
        r->model = model;
        if (model != nullptr)
            r->surface = surf;
        rings[ringCount++] = r;
    }
    if (model != nullptr) {
        // Each slot's instance is freed and allocated again. Further atomics of a multi-atomic
        // model are attached to it, sharing the head, and a failed allocation stops only that
        // slot's chain.
        for (xModelInstance*& s : slots) {
            if (s != nullptr)
                xModelInstanceFree(s);
            s = xModelInstanceAllocReuse(model, this, 0, 0, nullptr, nullptr);
            if (s == nullptr)
                continue;
            s->ModelID = a.modelID;
            for (RpAtomic* next = iModelFile_RWMultiAtomic(model); next != nullptr;
                 next = iModelFile_RWMultiAtomic(next)) {
                xModelInstance* inst = xModelInstanceAllocReuse(next, this, XMODEL_BROTHER_SHARED,
                                                                0, nullptr, nullptr);
                if (inst == nullptr)
                    break;
                xModelInstanceAttach(inst, s);
            }
        }
    }
    const uint32_t ahead = a.shownAhead;
    // shownAhead is clamped to MAX_SHOWN. previousSet is cleared so the first crossing test seeds
    // its position fresh.
    shownAhead = ahead < MAX_SHOWN ? ahead : MAX_SHOWN;
    previousSet = 0;
}

// Enables each ring not yet shown among the next shownAhead from ringIndex, computes fresh bubble
// offsets for it with a burst, and resets its slot's colour. Rings already enabled are skipped,
// and with ringIndex -1 the loop does nothing.
void zRingControl::ShowNextRings() {
    for (uint32_t k = 0;
         k < shownAhead && ringIndex >= 0 && static_cast<uint32_t>(ringIndex) + k < ringCount;
         k++) {
        zRing* r = rings[ringIndex + k];
        if (xBaseIsEnabled(&r->base))
            continue;
        xBaseEnable(&r->base);
        r->CalculateBubbleOffsets();
        spawnBubbles(zRing::bubblePos, r->bubbleCount);
        colour(slots[k], zRing::normalColor);
    }
    // The crosser's current position becomes the previous one, so the next crossing test starts
    // from here rather than from an older position. Without a crosser, the previous position is
    // cleared.
    if (const xMat4x3* m = crosser(mode)) {
        previous = m->pos;
        previousSet = 1;
    } else {
        previousSet = 0;
    }
}

void zRingControl::Update(float dt) {
    if (state == CONTROL_IDLE) {
        ringIndex = -1;
        return;
    }
    // Started holds the course at ring 0 on each update until Run. ShowNextRings skips rings that
    // are already shown.
    if (state == CONTROL_STARTED) {
        ringIndex = 0;
        ShowNextRings();
        return;
    }
    if (ringIndex < 0 || static_cast<uint32_t>(ringIndex) >= ringCount)
        return;
    zRing* r = rings[ringIndex];
    // A ring passed in an earlier run keeps its timer going until the course is reset.
    if (r->state == zRing::IDLE) {
        r->state = zRing::RUNNING;
        r->elapsed = 0.0f;
    }
    r->Update(dt, slots[0]);
    if (r->state == zRing::WARNING && asset != nullptr)
        playSound(this, asset->warningSound, &r->frame.pos);
    // The course fails when the ring's timer has run out, or in mode 5 when the cruise bubble is
    // gone. ringIndex -1 stops further crossing tests.
    if (r->state == zRing::IDLE || (mode == 5 && !cruise_bubble::active())) {
        ringIndex = -1;
        tellSelf(this, EV_FAILED);
        if (asset != nullptr)
            playSound(this, asset->failSound, nullptr);
        return;
    }
    const xMat4x3* m = crosser(mode);
    // Without a crosser on this update, previousSet is cleared so that no crossing is tested
    // across the gap.
    if (m == nullptr) {
        previousSet = 0;
        return;
    }
    if (!previousSet) {
        previous = m->pos;
        previousSet = 1;
    }
    // The test runs from last update's position to this one. previous is advanced at the end
    // whatever the result.
    if (r->CheckIfPlayerCrossed(*m, previous)) {
        if (xBaseIsEnabled(&r->base)) {
            xBaseDisable(&r->base);
            spawnBubbles(zRing::bubblePos, r->bubbleCount);
        }
        // With 3 rings, crossing ring index 2 makes ringIndex 3, which equals the count and ends
        // in Success. Otherwise the next rings are shown and the ring sound plays at the new
        // current ring; mode 5 also renews the cruise missile's life.
        ringIndex++;
        if (static_cast<uint32_t>(ringIndex) >= ringCount) {
            tellSelf(this, EV_SUCCESS);
            if (asset != nullptr)
                playSound(this, asset->successSound, nullptr);
            ringIndex = -1;
        } else {
            ShowNextRings();
            if (asset != nullptr)
                playSound(this, asset->ringSound, &rings[ringIndex]->frame.pos);
            if (mode == 5)
                cruise_bubble::reset_life();
        }
    }
    previous = m->pos;
}

// Reset and ChallengeReset both rebuild the course. Start plays the ring sound at the current
// ring, or at the first ring when none is current, and Run starts the crossing tests. Every event
// returns 1.
int32_t zRingControl::EventHandler(xBase*, xBase* to, uint32_t event, const float*, xParamWidget,
                                   uint32_t) {
    zRingControl* rc = xKindRecord<zRingControl>(to);
    switch (event) {
    case EV_RESET:
    case EV_CHALLENGE_RESET:
        rc->Reset();
        break;
    case EV_START: {
        rc->state = CONTROL_STARTED;
        const zRing* r = rc->ringIndex >= 0 && static_cast<uint32_t>(rc->ringIndex) < rc->ringCount
                             ? rc->rings[rc->ringIndex]
                         : rc->ringCount != 0 ? rc->rings[0]
                                              : nullptr;
        if (rc->asset != nullptr)
            playSound(rc, rc->asset->ringSound, r != nullptr ? &r->frame.pos : nullptr);
        break;
    }
    case EV_RUN:
        rc->state = CONTROL_RUNNING;
        break;
    case EV_SUCCESS:
    case EV_FAILED:
        rc->state = CONTROL_IDLE;
        break;
    default:
        break;
    }
    return 1;
}

// True while the scene's control is started or running; false when the scene has no control.
bool zRingControl::IsRingChallengeActive() {
    return ringControlForScene != nullptr && ringControlForScene->state != CONTROL_IDLE;
}

// Rings have no update or save function; only their control drives them.
const xBaseKind zRingKind = {
    .name = "game_object:Ring",
    .baseType = 114,
    .size = sizeof(zRing),
    .assetSize = sizeof(zRingAsset),
    .init = xKindInit<zRing::Load>,
};

const xBaseKind zRingControlKind = {
    .name = "game_object:RingControl",
    .baseType = BT_RING_CONTROL,
    .size = sizeof(zRingControl),
    .assetSize = sizeof(zRingControlAsset), // its ring ids and then its links follow
    .init = xKindInit<zRingControl::Load>,
    .update = [](xBase* b, xScene*, float dt) { xKindRecord<zRingControl>(b)->Update(dt); },
};
