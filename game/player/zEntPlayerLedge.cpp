/*
 * Lets the player grab a ledge while falling and climb up onto it. Each frame PlayerLedgeUpdate
 * calls detect while the record's timer is zero or below, and climb while it is positive. When
 * detect finds a grabbable edge ahead, with no ground close below and room to stand on top, it
 * sets the timer to -1. LedgeGrabCheck sees that -1 and lets the animation table start the grab.
 * LedgeGrabCB then makes the timer positive, so climb moves the player along samples of bone 1
 * taken from "LedgeGrab01" by PlayerLedgeInit, or along a hop when there are none. sRootTaken
 * shares those samples per animation file and is cleared at power-on.
 */
#include "game/player/zEntPlayerLedge.h"

#include "core/anim/xAnim.h"
#include "core/collision/xBound.h"
#include "core/collision/xCollide.h"
#include "core/entity/xEnt.h"
#include "core/math/xMath.h"
#include "core/math/xMath3.h"
#include "core/model/xModel.h"
#include "core/str/xString.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zEntPlayerCollision.h"
#include "game/player/zEntPlayerSlide.h"
#include "game/player/zEntPlayerSound.h"
#include "game/player/zEntPlayerUpdate.h"
#include "game/surface/zSurface.h"
#include "game/zGlobals.h"
#include "host/gfx/hostRwMatrix.h"
#include "host/os/hostOS.h"
#include "platform/anim/iAnim.h"

#include <cmath>
#include <cstring>

namespace {

// Climb length in seconds when the grab animation gives no usable root motion or its state has
// zero speed.
constexpr float NO_ROOT_TIME = 0.5f;
constexpr float NO_ROOT_REACH = 0.1f;
constexpr float TURN_TIME = 0.2f;
// A positive timer set by LedgeGrabCB, so the next update climbs instead of detecting.
constexpr float CLIMB_START = 0.00001f;
// A found edge whose reported distance is below this aborts detection.
constexpr float NEAREST_MIN = 0.4f;
constexpr float REACH = 1.0f;
// cos 45°: an edge must lie strictly within 45° of straight ahead, so one exactly on the
// cone's side does not count (0.7071, a hair below, would let it through).
constexpr float FACING_COS = 0.70710678f;
constexpr float MIN_OFFSET = 1e-7f;
constexpr float BOX_RETRY_SHIFT = 0.2f;
constexpr float DROP_BELOW = 1.25f;
constexpr float TOP_LIFT = 0.2f;
constexpr float TOP_SPHERE_LIFT = 0.51f;
// Stands in for the animation time when the grab state is not playing, large enough that the
// pull-back factor in climb is zero.
constexpr float NOT_IN_GRAB = 1000.0f;
constexpr uint32_t STATE_NO_ROOT_MOTION = 0x40000000;
constexpr uint32_t FILE_TIME_FLAGS = 0x777;
// Bounds the bone count accepted by takeRootMotion and sizes its stack pose arrays.
constexpr int32_t MAX_POSE_BONES = 128;
constexpr uint32_t ONELINER_LEDGE = 64;

// The grab animations whose root motion was taken out, and the record that received it.
struct RootTaken {
    const xAnimFile* file;
    zLedgeGrabParams* params;
};
// Eight slots, filled from the first empty one; when all hold other files, a new file is not
// remembered.
RootTaken sRootTaken[8];

zLedgeGrabParams* rootTakenBy(const xAnimFile* f) {
    for (const RootTaken& t : sRootTaken)
        if (t.file == f)
            return t.params;
    return nullptr;
}

// Reuses the slot already holding this file, otherwise the first empty one.
void rememberRootTaken(const xAnimFile* f, zLedgeGrabParams* p) {
    for (RootTaken& t : sRootTaken)
        if (t.file == nullptr || t.file == f) {
            t = {f, p};
            return;
        }
}

// Registers the power-on reset during static initialisation; the stored result is not read.
const bool sPowerOnHooked = hostAddPowerOnHook(PlayerLedgeForgetRootMotion);

// fmod leaves the angle in (-2π, 2π), and a negative result gets 2π added, giving [0, 2π); for
// example -1 becomes about 5.283.
float wrapYaw(float a) {
    a = std::fmod(a, x2PI);
    return a < 0.0f ? a + x2PI : a;
}

// `startYaw` brought within half a turn of `endYaw`.
float nearYaw(float start, float end) {
    // Example: start 6.0 and end 0.5 differ by 5.5, more than π, so start becomes about -0.283 and
    // the turn takes the short way.
    if (start - end > xPI)
        return start - x2PI;
    if (end - start > xPI)
        return start + x2PI;
    return start;
}

// The current character's ledge record, or null when no character data is set.
zLedgeGrabParams* ledgeOf() {
    zPlayerCharData* d = globals.player.currentCharData;
    return d != nullptr ? &d->ledge : nullptr;
}

// Fills the record's samples from bone 1 of the file's first raw animation. It returns false,
// leaving the record as it was, when there is no data or the bone count is outside 2 to 128. It
// returns true even when too few samples leave tranCount 0.
bool takeRootMotion(zLedgeGrabParams* p, xAnimFile* file) {
    if (file->RawData == nullptr || file->RawData[0] == nullptr)
        return false;
    void* data = file->RawData[0];
    iAnimSKBHeader* skb = static_cast<iAnimSKBHeader*>(data);
    const uint32_t bones = iAnimBoneCount(data);
    if (bones < 2 || bones > MAX_POSE_BONES)
        return false;
    const uint32_t n = _iAnimSKBExtractTranslate(skb, 1, p->tranTable, ZLEDGE_TRAN_MAX);
    // A single sample is no motion: the climb needs two to run between.
    p->tranCount = n >= 2 ? static_cast<int32_t>(n) : 0;
    if (p->tranCount == 0)
        return true;
    xVec3 t[MAX_POSE_BONES];
    xQuat q[MAX_POSE_BONES];
    iAnimEval(data, 0.0f, 0, t, q);
    // Bone 1 keeps the first frame's place; the samples become moves from there.
    const xVec3 first = p->tranTable[0];
    float start[3] = {first.x, first.y, first.z};
    float end[3] = {first.x, first.y, first.z};
    _iAnimSKBAdjustTranslate(skb, 1, start, end);
    for (int32_t i = 0; i < p->tranCount; i++)
        p->tranTable[i] = p->tranTable[i] - first;
    // After the subtraction every sample is an offset from the first, so zdist is the forward
    // distance the climb covers; for example z samples 0.1, 0.4 and 0.9 give 0.8.
    p->zdist = p->tranTable[p->tranCount - 1].z;
    return true;
}

// The player's contacts at the standing spot on top; the record is put back as it was.
bool topBlocked(xEnt* ent, xScene* scene, const xVec3& spot) {
    xEntCollis* coll = ent->collis;
    if (coll == nullptr)
        return false;
    const xVec3 centre = xBoundCenter(ent->bound);
    // The record is saved in one static copy, so this check must not nest.
    static xEntCollis saved;
    std::memcpy(static_cast<void*>(&saved), coll, sizeof(saved));
    xBoundCenter(ent->bound) = spot + xVec3{0.0f, TOP_SPHERE_LIFT, 0.0f};
    for (xCollis& c : coll->colls) {
        c.flags = 0x1F00;
        c.optr = nullptr;
        c.mptr = nullptr;
        c.dist = 1e38f;
    }
    // All ranges start empty at slot 6, so any contact the checks add pushes next_slot past 6.
    coll->env_start = coll->env_end = coll->npc_start = coll->npc_end = 6;
    coll->dyn_start = coll->dyn_end = coll->stat_start = coll->stat_end = 6;
    coll->next_slot = 6;
    const uint8_t chk = coll->chk_flags;
    if (scene != nullptr) {
        if (chk & 0x20)
            xEntCollCheckEnv(ent, scene);
        if (chk & 0x08)
            xEntCollCheckNPCs(ent, scene, PlayerCollCheckOneVillain);
        if (chk & 0x04)
            xEntCollCheckDyns(ent, scene, PlayerCollCheckOneEnt);
        if (chk & 0x02)
            xEntCollCheckStats(ent, scene, PlayerCollCheckOneEnt);
    }
    const bool blocked = coll->next_slot > 6;
    xBoundCenter(ent->bound) = centre;
    std::memcpy(static_cast<void*>(coll), &saved, sizeof(saved));
    return blocked;
}

void detect(zLedgeGrabParams* p, xEnt* ent, xScene* scene) {
    p->timer = 0.0f;
    xEntFrame* frame = ent->frame;
    // Detection needs downward velocity, the player not on slide ground, and a model matrix. The
    // timer was already zeroed, so a -1 from an earlier frame lasts only if the edge is found
    // again.
    if (frame == nullptr || !(frame->velocity.y < 0.0f) || tslide_ground != 0 ||
        ent->model == nullptr || ent->model->Mat == nullptr)
        return;
    const xVec3 P = ent->model->Mat->pos;
    const xVec3 facing = frame->transform.at;

    xNearFloorPoly nfp = {};
    // The box reaches one unit out horizontally and spans from half a unit to one unit above the
    // model position. Only floors tilted at most 30° (normal y 0.866) count.
    nfp.box.upper = P + xVec3{REACH, REACH, REACH};
    nfp.box.lower = {P.x - REACH, P.y + 0.5f, P.z - REACH};
    nfp.dir = facing;
    nfp.facing_cos = -1.0f;
    nfp.min_normal_y = 0.866f;
    xVec3 point = {}, d = {};
    float L = 0.0f;
    bool found = false;
    for (int attempt = 0; attempt < 2 && !found; attempt++) {
        // The retry shrinks the box by 0.2 on each horizontal side and shifts it 0.2 forward.
        // Facing +z from the origin, x then spans -0.8 to 0.8 and z spans -0.6 to 1.0.
        if (attempt == 1) {
            const xVec3 shift = {facing.x * BOX_RETRY_SHIFT, 0.0f, facing.z * BOX_RETRY_SHIFT};
            nfp.box.upper = nfp.box.upper + shift - xVec3{BOX_RETRY_SHIFT, 0.0f, BOX_RETRY_SHIFT};
            nfp.box.lower = nfp.box.lower + shift + xVec3{BOX_RETRY_SHIFT, 0.0f, BOX_RETRY_SHIFT};
        }
        if (xSceneNearestFloorPoly(scene, &nfp, 0x10, 0x26) == 0 || nfp.dist < NEAREST_MIN)
            return;
        // A surface that is not grabbable ends detection without the retry.
        if (nfp.optr != nullptr && nfp.optr->model != nullptr &&
            nfp.optr->model->Surface != nullptr && !zSurfaceIsGrabbable(nfp.optr->model->Surface))
            return;
        point = nfp.nearest;
        d = {point.x - P.x, 0.0f, point.z - P.z};
        L = std::sqrt(d.x * d.x + d.z * d.z);
        // The edge must lie horizontally between 1e-7 and one unit away, and in front within the
        // facing cone.
        found = L > MIN_OFFSET && L < REACH && (d.x * facing.x + d.z * facing.z) / L > FACING_COS;
    }
    if (!found)
        return;

    // Ground close below the player: it lands there instead.
    xRay3 ray = {};
    ray.origin = {P.x, P.y + 1.0f, P.z};
    ray.dir = {0.0f, -1.0f, 0.0f};
    ray.min_t = 0.0f;
    // The ray runs down to 1.25 below the edge. With the player at y 0 and the edge at 0.7, max_t
    // is 1.55, reaching y -0.55.
    ray.max_t = ray.origin.y - (point.y - DROP_BELOW);
    ray.flags = XRAY3_USE_MIN | XRAY3_USE_MAX;
    if (ray.max_t > 0.0f) {
        xCollis c = {};
        xRayHitsSceneFlags(scene, &ray, &c, 0x10, 0x26);
        if (c.flags & XCOLLIS_HIT)
            return;
    }

    // The standing spot lies zdist beyond the edge, along the player-to-edge direction. It is
    // tested 0.2 higher, but stored at the edge's height.
    xVec3 end = point + d * (p->zdist / L);
    end.y = point.y + TOP_LIFT;
    if (topBlocked(ent, scene, end))
        return;

    // -1 is the exact value LedgeGrabCheck waits for.
    p->timer = -1.0f;
    p->startPos = P;
    p->ledgePos = point;
    p->endPos = end;
    p->endPos.y -= TOP_LIFT;
    // Yaw is measured from +z toward +x, so an end point straight along +x gives π/2.
    p->endYaw = wrapYaw(std::atan2(p->endPos.x - P.x, p->endPos.z - P.z));
    p->ledgeEnt = nfp.optr;
    if (p->ledgeEnt != nullptr && p->ledgeEnt->model != nullptr && p->ledgeEnt->model->Mat != nullptr)
        p->ledgeMat = *p->ledgeEnt->model->Mat;
}

void climb(zLedgeGrabParams* p, xEnt* ent, float dt) {
    zPlayerGlobals& g = globals.player;
    xEntFrame* frame = ent->frame;
    if (frame == nullptr || p->animTime <= 0.0f)
        return;
    const float t = p->timer + dt;
    // When less than dt of the animation remains, the timer drops to 0 and detection resumes next
    // frame. With animTime 0.5, timer 0.45 and dt 0.1, the timer becomes 0 and f is 1.
    p->timer = p->animTime - p->timer < dt ? 0.0f : t;
    const float f = std::fmin(t, p->animTime) / p->animTime;

    if (p->ledgeEnt != nullptr && p->ledgeEnt->model != nullptr &&
        p->ledgeEnt->model->Mat != nullptr) {
        // The inverse of the last stored matrix composed with the current one moves the three
        // points by however the ledge moved since the last frame. The yaws are then recomputed so
        // the turn still takes the short way.
        const xMat4x3& cur = *p->ledgeEnt->model->Mat;
        xMat4x3 inv, M;
        RwMatrixInvert(reinterpret_cast<RwMatrix*>(&inv),
                       reinterpret_cast<const RwMatrix*>(&p->ledgeMat));
        xMat4x3Mul(&M, &inv, &cur);
        xVec3 o;
        xMat4x3Toworld(&o, &M, &p->startPos);
        p->startPos = o;
        xMat4x3Toworld(&o, &M, &p->ledgePos);
        p->ledgePos = o;
        xMat4x3Toworld(&o, &M, &p->endPos);
        p->endPos = o;
        p->ledgeMat = cur;
        p->endYaw =
            wrapYaw(std::atan2(p->endPos.x - p->startPos.x, p->endPos.z - p->startPos.z));
        p->startYaw = nearYaw(p->startYaw, p->endYaw);
    }

    xVec3 pos;
    if (p->tranCount < 2) {
        // Without samples the player moves in a straight line plus a sine hop, peaking one unit up
        // halfway.
        pos = p->startPos * (1.0f - f) + p->endPos * f;
        pos.y += std::sin(xPI * f);
    } else {
        float a = NOT_IN_GRAB;
        const xModelInstance* m = ent->model;
        if (m != nullptr && m->Anim != nullptr && m->Anim->Single != nullptr &&
            m->Anim->NumSingle != 0 && m->Anim->Single[0].State != nullptr &&
            m->Anim->Single[0].State->Name != nullptr &&
            xStricmp(m->Anim->Single[0].State->Name, "LedgeGrab01") == 0)
            a = m->Anim->Single[0].Time;
        // k falls from 1 to 0 over the first animGrab seconds of "LedgeGrab01". While it is large,
        // the player is held back toward the start by the start-to-ledge distance.
        const float k = a < p->animGrab && p->animGrab > 0.0f ? 1.0f - a / p->animGrab : 0.0f;
        xVec3 u = {p->ledgePos.x - p->startPos.x, 0.0f, p->ledgePos.z - p->startPos.z};
        const float l = std::sqrt(u.x * u.x + u.z * u.z);
        const xVec3 w = l > 0.0f ? u * (1.0f / l) : xVec3{0.0f, 0.0f, 1.0f};
        const xVec3 r = {w.z, 0.0f, -w.x};
        const int32_t last = p->tranCount - 1;
        // With five samples and f 0.6, s is 2.4, so samples 2 and 3 are mixed at 0.4. At f 1, i is
        // clamped to 3 with g2 1, so T is zero and pos is endPos.
        const float s = f * static_cast<float>(last);
        int32_t i = static_cast<int32_t>(std::floor(s));
        float g2 = s - static_cast<float>(i);
        if (i >= last) {
            g2 = 1.0f;
            i = last - 1;
        }
        const xVec3 T = p->tranTable[i] * (1.0f - g2) + p->tranTable[i + 1] * g2 - p->tranTable[last];
        // T is an offset from the final sample, laid out along r (sideways) and w (toward the
        // ledge). Height follows the sample without the pull-back.
        pos = p->endPos + r * T.x + w * (T.z - k * (l + p->tranTable[0].z));
        pos.y = p->endPos.y + T.y;
    }
    frame->transform.pos = pos;

    // Velocity, air momentum and slide timers are cleared each climbing frame, so falling and
    // sliding code does not act on the scripted motion.
    frame->velocity = {0.0f, 0.0f, 0.0f};
    g.slideAirMomentum = 0.0f;
    tslide_inair_tmr = 0.0f;
    tslide_dbl_tmr = 0.0f;
    tslide_ground = 0;

    // The turn runs linearly over turnTime (0.2 s), then holds endYaw. The matrix is rebuilt from
    // the axis and angle.
    const float turn = p->turnTime > 0.0f ? std::fmin(1.0f, t / p->turnTime) : 1.0f;
    frame->rotation.angle = p->startYaw + turn * (p->endYaw - p->startYaw);
    xMat3x3RotC(&frame->transform, frame->rotation.axis.x, frame->rotation.axis.y,
                frame->rotation.axis.z, frame->rotation.angle);
}

} // namespace

void PlayerLedgeForgetRootMotion() {
    for (RootTaken& t : sRootTaken)
        t = {};
}

// Does nothing for a null record. If the grab state is missing, flagged as having no root motion,
// or has no data, it falls back to a 0.5 s climb with no samples and a reach of 0.1.
void PlayerLedgeInit(zLedgeGrabParams* p, xModelInstance* model) {
    if (p == nullptr)
        return;
    p->ledgeEnt = nullptr;
    p->turnTime = TURN_TIME;
    p->timer = 0.0f;
    p->startPos = p->ledgePos = p->endPos = {0.0f, 0.0f, 0.0f};
    p->startYaw = p->endYaw = 0.0f;
    p->ledgeMat = {};

    xAnimState* st = nullptr;
    if (model != nullptr && model->Anim != nullptr && model->Anim->Table != nullptr)
        st = xAnimTableGetState(model->Anim->Table, "LedgeGrab01");
    if (st == nullptr || (st->UserFlags & STATE_NO_ROOT_MOTION) != 0 || st->Data == nullptr) {
        p->animTime = NO_ROOT_TIME;
        p->tranCount = 0;
        p->zdist = NO_ROOT_REACH;
        return;
    }
    xAnimFile* file = st->Data;
    // The file's root motion is read once. Another record that later initialises from the same
    // file copies the first record's samples, and the record that read it keeps its own.
    zLedgeGrabParams* owner = rootTakenBy(file);
    if (owner == nullptr) {
        p->tranCount = 0;
        p->zdist = NO_ROOT_REACH;
        // If extraction fails, the record keeps no samples and the 0.1 reach, and the file is not
        // remembered.
        if (takeRootMotion(p, file))
            rememberRootTaken(file, p);
    } else if (owner != p) {
        std::memcpy(p->tranTable, owner->tranTable, sizeof(p->tranTable));
        p->tranCount = owner->tranCount;
        p->zdist = owner->zdist;
    }
    file->FileFlags &= ~FILE_TIME_FLAGS;
    xAnimFileSetTime(file, file->Duration, file->TimeOffset);
    // For example, duration 1.2 at speed 2 gives a 0.6 s climb; zero speed falls back to 0.5 s.
    p->animTime = st->Speed != 0.0f ? file->Duration / st->Speed : NO_ROOT_TIME;
}

// The record is taken from the current character on each call.
void PlayerLedgeUpdate(xEnt* player, xScene* scene, float dt) {
    zLedgeGrabParams* p = ledgeOf();
    if (p == nullptr || player == nullptr)
        return;
    if (p->timer <= 0.0f)
        detect(p, player, scene);
    else
        climb(p, player, dt);
}

// Returns 1 only on a frame when detect has just found a ledge.
uint32_t LedgeGrabCheck(xAnimTransition*, xAnimSingle*, void*) {
    const zLedgeGrabParams* p = ledgeOf();
    return p != nullptr && p->timer == -1.0f ? 1 : 0;
}

// Stops the lasso loop and plays a stream before anything else, even when there is no record. The
// start yaw comes from the entity in data, or else the player.
uint32_t LedgeGrabCB(xAnimTransition*, xAnimSingle*, void* data) {
    zEntPlayer_SNDStop(ePlayerSnd_LassoLoop);
    zEntPlayer_SNDPlayStream(static_cast<_tagePlayerStreamSnd>(ONELINER_LEDGE));
    zLedgeGrabParams* p = ledgeOf();
    if (p == nullptr)
        return 0;
    p->timer = CLIMB_START;
    const xEnt* ent = data != nullptr ? static_cast<const xEnt*>(data) : globals.player.ent;
    const float yaw = ent != nullptr && ent->frame != nullptr ? ent->frame->rotation.angle : 0.0f;
    p->startYaw = nearYaw(yaw, p->endYaw);
    globals.lasso.flags = 0;
    return 0;
}

// Clears the fall time and idle timer and sets the jump state to 1 once the climb animation ends.
uint32_t LedgeFinishCB(xAnimTransition*, xAnimSingle*, void*) {
    zPlayerGlobals& p = globals.player;
    p.fallTime = 0.0f;
    idle_tmr = 0.0f;
    p.jumpState = 1;
    return 0;
}
