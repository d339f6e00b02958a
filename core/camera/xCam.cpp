/*
 * Turns a camera's coordinate and orientation arrays into a world position, a quaternion and a
 * matrix, blends two cameras over time, and runs a group that shows one member at a time. Each
 * group update picks the member of highest priority. It either cuts to that member or borrows a
 * free pooled blend, which joins the group and fades from the current camera to the new one. When
 * the blend's time is up, its get_next hands over to its target and the blend leaves the group;
 * the group sets and clears each camera's group, group_index, group_flags and blend_link.
 */
#include "core/camera/xCam.h"

#include "core/math/xMath.h"
#include "core/mem/xMemMgr.h"

#include <cmath>
#include <initializer_list>
#include <new>

namespace {

// Any angle into [0, 2pi).
float wrapAngle(float x) {
    // Example: -1 gives f of about -0.159 and a result of 2pi - 1, about 5.28; 7 gives 7 - 2pi,
    // about 0.72.
    const float f = x / x2PI;
    if (f < 0.0f)
        return x2PI * (1.0f + f - std::ceil(f));
    if (f >= 1.0f)
        return x2PI * (f - std::floor(f));
    return x;
}

// From a toward b by s along the shorter arc, in [0, 2pi).
float blendAngle(float a, float b, float s) {
    // d is b - a wrapped into [-pi, pi). For a = 0.1 and b = 6.2, d is about -0.18, so s = 0.5
    // moves back through 0 to about 0.008.
    const float d = wrapAngle(b - a + xPI) - xPI;
    return wrapAngle(a + s * d);
}

float lerp(float a, float b, float s) {
    return a * (1.0f - s) + b * s;
}

// A camera's coordinates in spherical form: origin, distance and direction quaternion.
void sphericalOf(const xCam& cam, xVec3& origin, float& dist, xQuat& q) {
    // Only blend_coord's spherical case calls this, and the table picks that case only when both
    // cameras are cylindrical or spherical, so the other branch reads the cylindrical layout.
    origin = {cam.coord[0], cam.coord[1], cam.coord[2]};
    if (cam.coord_type == XCAM_COORD_SPHERICAL) {
        dist = cam.coord[3];
        q = {{cam.coord[4], cam.coord[5], cam.coord[6]}, cam.coord[7]};
        return;
    }
    const float d = cam.coord[3], h = cam.coord[4], a = cam.coord[5];
    // The look vector runs from the cylindrical camera position back to its origin; the value
    // xMat3x3LookVec returns is taken as the distance.
    const xVec3 look = {-d * std::sin(a), -h, -d * std::cos(a)};
    xMat3x3 m;
    dist = xMat3x3LookVec(&m, &look);
    xQuatFromMat(&q, &m);
}

} // namespace

// ---- xCam ----

xCam::xCam()
    : mat(), fov(0.0f), flags(0), group(nullptr), coord_type(XCAM_COORD_NONE),
      orient_type(XCAM_ORIENT_NONE), coord(), orient(), priority(0), blend_time(0.0f),
      group_index(-1), group_flags(0), blend_link(nullptr) {}

void xCam::create() {
    flags = 0;
    coord_type = XCAM_COORD_NONE;
    orient_type = XCAM_ORIENT_NONE;
    group = nullptr;
}

// A plain camera holds nothing of its own to release; behaviours that do override this.
void xCam::destroy() {}

void xCam::start() {
    flags |= XCAM_RUNNING;
}

void xCam::stop() {
    flags &= ~XCAM_RUNNING;
}

// Only asked while XCAM_HAS_NEXT is set; a null answer makes the group drop the camera and show
// none.
xCam* xCam::get_next() {
    return nullptr;
}

bool xCam::config_follow() {
    return false;
}

void xCam::position(xVec3& out) const {
    switch (coord_type) {
    case XCAM_COORD_CARTESIAN:
        out = {coord[0], coord[1], coord[2]};
        break;
    case XCAM_COORD_CYLINDRICAL: {
        const float d = coord[3], a = coord[5];
        // Cylindrical example: distance 5, height 2 and angle pi/2 put the camera at origin + (5,
        // 2, 0).
        out = {coord[0] + d * std::sin(a), coord[1] + coord[4], coord[2] + d * std::cos(a)};
        break;
    }
    case XCAM_COORD_SPHERICAL: {
        const float d = coord[3];
        const float x = coord[4], y = coord[5], z = coord[6], s = coord[7];
        // Spherical: the origin plus the distance along a unit direction built from the
        // quaternion; the identity quaternion gives +z.
        out = {coord[0] + d * 2.0f * (x * z - y * s), coord[1] + d * 2.0f * (y * z + x * s),
               coord[2] + d * (1.0f - 2.0f * (x * x + y * y))};
        break;
    }
    default:
        break;
    }
}

void xCam::quat(xQuat& out) const {
    if (orient_type == XCAM_ORIENT_QUAT) {
        out = {{orient[0], orient[1], orient[2]}, orient[3]};
    } else if (orient_type == XCAM_ORIENT_EULER) {
        xMat3x3 m;
        xMat3x3Euler(&m, orient[0], orient[1], orient[2]);
        xQuatFromMat(&out, &m);
    } else {
        out = g_IQ;
    }
}

void xCam::set_from_mat() {
    // Writes the Cartesian and quaternion layouts whatever coord_type and orient_type say; callers
    // set those types to match.
    coord[0] = mat.pos.x;
    coord[1] = mat.pos.y;
    coord[2] = mat.pos.z;
    xQuat q;
    xQuatFromMat(&q, &mat);
    orient[0] = q.v.x;
    orient[1] = q.v.y;
    orient[2] = q.v.z;
    orient[3] = q.s;
}

void xCam::refresh_mat() {
    position(mat.pos);
    if (orient_type == XCAM_ORIENT_QUAT) {
        const xQuat q = {{orient[0], orient[1], orient[2]}, orient[3]};
        xQuatToMat(&q, &mat);
    } else if (orient_type == XCAM_ORIENT_EULER) {
        xMat3x3Euler(&mat, orient[0], orient[1], orient[2]);
    }
}

// A plain camera keeps no scene state; behaviours that do override these.
void xCam::scene_enter() {}
void xCam::scene_exit() {}

// ---- xCamBlend ----

void xCamBlend::create() {
    xCam::create();
    // With this flag the group asks get_next each frame and swaps in dst once the time is up.
    flags |= XCAM_HAS_NEXT;
    src = dst = nullptr;
    elapsed = 0.0f;
}

// A blend's state lives in its record, which its level frees.
void xCamBlend::destroy() {}

void xCamBlend::start() {
    // The group has just handed the blend the last shown view: a camera not yet running
    // starts from there.
    for (xCam* c : {src, dst}) {
        if (!c->running()) {
            c->mat = mat;
            c->fov = fov;
            c->start();
        }
    }
    // A blend runs at the higher priority of its two cameras, so another member needs more than
    // that to interrupt it.
    priority = src->priority > dst->priority ? src->priority : dst->priority;
    // Any Cartesian side gives Cartesian, a cylindrical pair stays cylindrical, and any other mix
    // is spherical. Orientation is Euler only when both sides are Euler. Forms outside the tables,
    // such as none, give Cartesian and quaternion.
    static const int32_t coordTable[3][3] = {{0, 0, 0}, {0, 1, 2}, {0, 2, 2}};
    static const int32_t orientTable[2][2] = {{0, 0}, {0, 1}};
    const auto in = [](int32_t v, int32_t n) { return v >= 0 && v < n; };
    coord_type = in(src->coord_type, 3) && in(dst->coord_type, 3)
                     ? coordTable[src->coord_type][dst->coord_type]
                     : XCAM_COORD_CARTESIAN;
    orient_type = in(src->orient_type, 2) && in(dst->orient_type, 2)
                      ? orientTable[src->orient_type][dst->orient_type]
                      : XCAM_ORIENT_QUAT;
    elapsed = 0.0f;
    flags |= XCAM_RUNNING;
}

void xCamBlend::stop() {
    src->stop();
    // A finished blend leaves dst running, because dst goes on as the group's current camera.
    if (elapsed < blend_time)
        dst->stop();
    for (xCam* c : {src, dst}) {
        c->group_flags &= ~XCAM_GROUP_BLENDING;
        c->blend_link = nullptr;
    }
    flags &= ~XCAM_RUNNING;
}

void xCamBlend::update(xScene& scene, float dt) {
    elapsed += dt;
    float t = blend_time > 0.0f ? elapsed / blend_time : 1.0f;
    if (t > 1.0f)
        t = 1.0f;
    // Ease in and out: t = 0.25 gives s = 0.125 and t = 0.75 gives 0.875.
    const float s = t <= 0.5f ? 2.0f * t * t : 1.0f - 2.0f * (1.0f - t) * (1.0f - t);
    src->update(scene, dt);
    dst->update(scene, dt);
    blend_coord(s);
    blend_orient(s);
    fov = lerp(src->fov, dst->fov, s);
    refresh_mat();
}

xCam* xCamBlend::get_next() {
    return elapsed >= blend_time ? dst : this;
}

void xCamBlend::blend_coord(float s) {
    switch (coord_type) {
    case XCAM_COORD_CARTESIAN: {
        xVec3 a = {}, b = {};
        src->position(a);
        dst->position(b);
        coord[0] = lerp(a.x, b.x, s);
        coord[1] = lerp(a.y, b.y, s);
        coord[2] = lerp(a.z, b.z, s);
        break;
    }
    case XCAM_COORD_CYLINDRICAL:
        // Only a cylindrical pair reaches this case: origin, distance and height are blended
        // straight, and the angle along the shorter arc.
        for (int i = 0; i < 5; i++)
            coord[i] = lerp(src->coord[i], dst->coord[i], s);
        coord[5] = blendAngle(src->coord[5], dst->coord[5], s);
        break;
    case XCAM_COORD_SPHERICAL: {
        xVec3 oa, ob;
        float da, db;
        xQuat qa, qb, q;
        sphericalOf(*src, oa, da, qa);
        sphericalOf(*dst, ob, db, qb);
        coord[0] = lerp(oa.x, ob.x, s);
        coord[1] = lerp(oa.y, ob.y, s);
        coord[2] = lerp(oa.z, ob.z, s);
        coord[3] = lerp(da, db, s);
        xQuatSlerp(&q, &qa, &qb, s);
        coord[4] = q.v.x;
        coord[5] = q.v.y;
        coord[6] = q.v.z;
        coord[7] = q.s;
        break;
    }
    default:
        break;
    }
}

void xCamBlend::blend_orient(float s) {
    if (orient_type == XCAM_ORIENT_QUAT) {
        xQuat a, b, q;
        src->quat(a);
        dst->quat(b);
        xQuatSlerp(&q, &a, &b, s);
        orient[0] = q.v.x;
        orient[1] = q.v.y;
        orient[2] = q.v.z;
        orient[3] = q.s;
    } else if (orient_type == XCAM_ORIENT_EULER) {
        for (int i = 0; i < 3; i++)
            orient[i] = blendAngle(src->orient[i], dst->orient[i], s);
    }
}

// ---- xCamGroup ----

void xCamGroup::create() {
    count = 0;
    current = nullptr;
    for (xCam*& c : cams)
        c = nullptr;
    for (xCamBlend*& b : blends) {
        // Blends come from the active heap and are never freed one by one. get_blend skips a null
        // blend, and the switch that needed it becomes a cut.
        void* mem = xMemAlloc(static_cast<unsigned>(gActiveHeap), sizeof(xCamBlend), 0);
        b = mem != nullptr ? new (mem) xCamBlend() : nullptr;
        if (b == nullptr)
            continue;
        b->create();
        b->priority = 255;
    }
}

void xCamGroup::destroy() {
    for (xCamBlend* b : blends)
        if (b != nullptr)
            b->destroy();
}

void xCamGroup::reset() {
    for (int32_t i = 0; i < count; i++) {
        xCam* c = cams[i];
        c->group = nullptr;
        c->group_index = -1;
        if (c->running())
            c->stop();
        cams[i] = nullptr;
    }
    count = 0;
    current = nullptr;
    fov = default_fov;
}

void xCamGroup::append(xCam& cam) {
    cam.group = this;
    cam.group_index = count;
    cams[count++] = &cam;
}

void xCamGroup::add(xCam& cam, bool cut) {
    // A member already here may be marked for removal; adding it again clears that mark, so it
    // stays.
    if (cam.group == this && cam.active()) {
        cam.group_flags &= ~(XCAM_GROUP_REMOVING | XCAM_GROUP_CUT);
        if (cut)
            cam.group_flags |= XCAM_GROUP_CUT;
        return;
    }
    if (cam.group != nullptr || cam.active() || count >= XCAMGROUP_MAX_CAMS)
        return;
    cam.group_flags = cut ? XCAM_GROUP_CUT : 0u;
    append(cam);
}

void xCamGroup::take_out(int32_t index) {
    xCam* c = cams[index];
    // Swap-remove: the last member fills the slot, so member order is not kept, and removing the
    // last member swaps it with itself.
    cams[index] = cams[count - 1];
    cams[index]->group_index = index;
    cams[--count] = nullptr;
    c->group = nullptr;
    c->group_index = -1;
}

void xCamGroup::remove(xCam& cam, bool cut) {
    if (cam.group != this || !cam.active())
        return;
    // The current camera or a blending camera is only marked. REMOVING hides it from candidate,
    // and update's sweep takes it out once it is neither current nor blending. Its cut bit decides
    // whether the switch away from it blends.
    if (&cam == current || (cam.group_flags & XCAM_GROUP_BLENDING)) {
        cam.group_flags &= ~XCAM_GROUP_CUT;
        cam.group_flags |= XCAM_GROUP_REMOVING | (cut ? XCAM_GROUP_CUT : 0u);
        return;
    }
    take_out(cam.group_index);
}

int32_t xCamGroup::candidate() const {
    // The current camera wins ties, since another member needs more than its priority. Among the
    // rest, the first of the highest wins: priorities 5, 7, 7 with no current give index 1. The
    // result is -1 when no member is eligible.
    int32_t cand = -1;
    int32_t threshold = 0;
    if (current != nullptr && !(current->group_flags & XCAM_GROUP_REMOVING)) {
        threshold = current->priority + 1;
        cand = current->group_index;
    }
    for (int32_t i = 0; i < count; i++) {
        const xCam* c = cams[i];
        if (!(c->group_flags & XCAM_GROUP_REMOVING) && c->priority >= threshold) {
            cand = i;
            threshold = c->priority + 1;
        }
    }
    return cand;
}

void xCamGroup::priority_force_cut() {
    const int32_t cand = candidate();
    if (current != nullptr && cand != -1 && cams[cand] != current)
        cams[cand]->group_flags |= XCAM_GROUP_CUT;
}

int32_t xCamGroup::get_blend(int32_t cand) {
    if (current == nullptr || cand == -1 || cams[cand] == current)
        return cand;
    xCam* in = cams[cand];
    // A removing current camera times the switch away from it; otherwise the incoming camera times
    // the switch to it. A cut bit makes the time 0, which is a cut.
    const xCam* timed = (current->group_flags & XCAM_GROUP_REMOVING) ? current : in;
    const float time = (timed->group_flags & XCAM_GROUP_CUT) ? 0.0f : timed->blend_time;
    if (time <= 0.0f)
        return cand;

    // The winner is still inside a running blend. Each blend along the blend_link chain that leads
    // away from it is turned round: its ends swap and it takes the remaining time as elapsed. The
    // current camera stays shown.
    if (in->group_flags & XCAM_GROUP_BLENDING) {
        // Steer the running blends back toward it. Blends nest at most as deep as the pool.
        xCam* from = in;
        for (int32_t i = 0; i <= XCAMGROUP_BLENDS && from->blend_link != nullptr; i++) {
            xCamBlend* b = from->blend_link;
            if (b->dst != from) {
                xCam* t = b->src;
                b->src = b->dst;
                b->dst = t;
                b->elapsed = b->blend_time - b->elapsed;
            }
            from = b;
        }
        return current->group_index;
    }

    // The blend needs a slot of its own, so a full group cuts.
    if (count >= XCAMGROUP_MAX_CAMS)
        return cand;
    xCamBlend* blend = nullptr;
    for (xCamBlend* b : blends) {
        if (b != nullptr && b->group == nullptr) {
            blend = b;
            break;
        }
    }
    if (blend == nullptr)
        return cand;
    current->blend_link = blend;
    in->blend_link = blend;
    blend->src = current;
    blend->dst = in;
    blend->blend_time = time;
    current->group_flags |= XCAM_GROUP_BLENDING;
    in->group_flags |= XCAM_GROUP_BLENDING;
    // LEAVE_INACTIVE lets update's sweep take the blend out once it is no longer current.
    blend->group_flags = XCAM_GROUP_LEAVE_INACTIVE;
    append(*blend);
    return blend->group_index;
}

void xCamGroup::update(xScene& scene, float dt) {
    const xVec3 old = mat.pos;
    const int32_t index = get_blend(candidate());

    const int32_t now = current != nullptr ? current->group_index : -1;
    if (index != now) {
        // An outgoing camera that a blend uses stays running, because the blend updates it as its
        // source.
        if (current != nullptr && current->running() &&
            !(current->group_flags & XCAM_GROUP_BLENDING)) {
            current->stop();
            mat = current->mat;
        }
        if (index == -1) {
            current = nullptr;
        } else {
            // Every camera starts from the view last shown.
            current = cams[index];
            current->group = this;
            current->mat = mat;
            current->fov = default_fov;
            current->start();
        }
    }

    if (current != nullptr) {
        current->update(scene, dt);
        mat = current->mat;
        fov = current->fov;
    }

    if (current != nullptr && (current->flags & XCAM_HAS_NEXT)) {
        xCam* next = current->get_next();
        if (next != current) {
            // A blend has run out here. Its stop leaves dst running, the blend leaves the group,
            // and dst carries on as current without a restart. A null next leaves nothing shown.
            current->stop();
            take_out(current->group_index);
            current = next;
            if (next != nullptr) {
                if (next->group != this || !next->active())
                    append(*next);
                next->group = this;
                next->group_flags &= ~XCAM_GROUP_BLENDING;
            }
        }
    }

    if (dt != 0.0f)
        velocity = (mat.pos - old) * (1.0f / dt);
    else
        velocity = {0.0f, 0.0f, 0.0f};

    for (int32_t i = 0; i < count;) {
        xCam* c = cams[i];
        // Members that are neither current nor blending leave when marked removing or
        // leave-inactive; a running one is stopped first.
        if (c != current && !(c->group_flags & XCAM_GROUP_BLENDING) &&
            (c->group_flags & (XCAM_GROUP_LEAVE_INACTIVE | XCAM_GROUP_REMOVING))) {
            if (c->running())
                c->stop();
            take_out(i);
            continue; // the last member moved into this slot
        }
        i++;
    }
}
