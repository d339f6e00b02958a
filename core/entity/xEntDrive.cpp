/*
 * Carries a rider entity along with the entity it rides. It keeps the rider's position in the
 * driver's local frame and, on each update, adds the world-space change of that point to the
 * rider's motion frame. Mount and Dismount set two strengths: s for the current driver and os for
 * the driver just left, each with its own timer. Update advances both timers, applies the old
 * driver's share and then the current one, and finally re-records the rider's position in each
 * frame for the next call. Dismount moves the current driver into the old slot, so a quick remount
 * resumes at the remaining strength.
 */
#include "core/entity/xEntDrive.h"

#include "core/entity/xEnt.h"
#include "core/model/xModel.h"
#include "core/collision/xCollide.h"

#include <cmath>

namespace {

// The driver's pose: its model matrix, or its motion frame's transform when it has no
// model; null when it has neither.
const xMat4x3* driverMat(const xEnt* ent) {
    if (ent == nullptr)
        return nullptr;
    if (ent->model != nullptr && ent->model->Mat != nullptr)
        return &ent->model->Mat[0];
    return ent->frame != nullptr ? &ent->frame->transform : nullptr;
}

// Normalizes the three rows first, so a scaled matrix still yields a pure rotation for the Euler
// extraction; the x component of the result is taken as the heading.
float driverYaw(const xMat4x3& m) {
    xMat3x3 n = m;
    xVec3Normalize(&n.right, &n.right);
    xVec3Normalize(&n.up, &n.up);
    xVec3Normalize(&n.at, &n.at);
    xVec3 euler;
    xMat3x3GetEuler(&n, &euler);
    return euler.x;
}

// A world point in the frame of m (position and rotation rows).
xVec3 toLocal(const xMat4x3& m, const xVec3& world) {
    const xVec3 d = world - m.pos;
    xVec3 o;
    xMat3x3Tolocal(&o, &m, &d);
    return o;
}

xVec3 toWorld(const xMat4x3& m, const xVec3& local) {
    xVec3 o;
    xMat4x3Toworld(&o, &m, &local);
    return o;
}

// Two contacts match when they name the same triangle index and their r and d each differ by at
// most 0.1.
bool sameContact(const xCollis::tri_data& a, const xCollis::tri_data& b) {
    return a.index == b.index && std::fabs(a.r - b.r) <= 0.1f && std::fabs(a.d - b.d) <= 0.1f;
}

} // namespace

// Clears both driver slots, the strengths and the timers, so Update returns at once until a mount.
void xEntDriveInit(xEntDrive* drv, xEnt* rider) {
    drv->flags = 0;
    drv->driven = rider;
    drv->driver = nullptr;
    drv->odriver = nullptr;
    drv->s = 0.0f;
    drv->os = 0.0f;
    drv->tm = 0.0f;
    drv->tmr = 0.0f;
    drv->otm = 0.0f;
    drv->otmr = 0.0f;
    drv->coll = nullptr;
}

void xEntDriveMount(xEntDrive* drv, xEnt* driver, float blendTime, xCollis* coll) {
    if (driver == nullptr)
        return;
    drv->dloc = g_O3;
    // A contact belongs to the driver it was taken on: a new mount takes one afresh or none.
    drv->flags &= ~XENTDRIVE_TRI;
    drv->coll = nullptr;
    // A remount returns to the driver just left while its fade still carries the rider (os not 0),
    // so the new blend starts from that strength instead of from 0.
    const bool remount = driver == drv->odriver && drv->os != 0.0f;
    drv->driver = driver;
    driver->riderCount++;
    // Example: blendTime 0.5 on a remount with os 0.6 gives s 0.6 and tmr 0.5 x 0.4 = 0.2;
    // Update's s = 1 - tmr/tm then climbs from 0.6 to 1 over the remaining 0.2 s.
    if (blendTime < 0.0f) {
        drv->s = 1.0f;
        drv->tmr = 0.0f;
    } else if (remount) {
        drv->s = drv->os;
        drv->tmr = blendTime * (1.0f - drv->s);
    } else {
        drv->s = 0.0f;
        drv->tmr = blendTime;
    }
    drv->tm = blendTime;
    // Emptying the old slot on a remount keeps the same driver's motion from being applied twice,
    // once through each strength.
    if (remount) {
        drv->odriver = nullptr;
        drv->os = 0.0f;
        drv->otm = 0.0f;
        drv->otmr = 0.0f;
    }

    // Without a pose the driver cannot be followed; s stays set here, but Update drops it to 0
    // while the pose is missing.
    const xMat4x3* dm = driverMat(driver);
    if (dm == nullptr)
        return;
    if (drv->flags & XENTDRIVE_FOLLOW_YAW)
        drv->yaw = driverYaw(*dm);
    // Triangle mode needs a model to find the hit point: tri_loc keeps that point in the driver's
    // frame, and mat keeps the matrix it was taken under.
    if (coll != nullptr && (coll->flags & XCOLLIS_REQ_TRI) && driver->model != nullptr) {
        drv->flags |= XENTDRIVE_TRI;
        drv->tri = coll->tri;
        drv->coll = coll;
        drv->tri_loc = toLocal(*dm, xCollisTriHit(drv->tri, *driver->model));
        drv->mat = *dm;
    }
    // p and q are the rider's starting point in the driver's frame and in the world; Update's
    // first carry is measured from them.
    if (drv->driven != nullptr && drv->driven->frame != nullptr) {
        drv->q = drv->driven->frame->transform.pos;
        drv->p = toLocal(*dm, drv->q);
    }
}

void xEntDriveDismount(xEntDrive* drv, float fadeTime) {
    xEnt* driver = drv->driver;
    if (driver == nullptr)
        return;
    if (driver->riderCount > 0)
        driver->riderCount--;
    drv->odriver = driver;
    drv->os = drv->s;
    drv->otm = fadeTime;
    // Example: dismounting at strength 0.8 with fadeTime 1 gives otmr 0.8; Update's os = otmr/otm
    // starts at 0.8 and reaches 0 after 0.8 s.
    drv->otmr = fadeTime * drv->os;
    drv->driver = nullptr;
    drv->s = 0.0f;
    drv->tm = 0.0f;
    drv->tmr = 0.0f;
    drv->flags &= ~XENTDRIVE_TRI;
    drv->coll = nullptr;
    // op anchors the fade-out carry to the rider's place in the old driver's frame.
    const xMat4x3* dm = driverMat(driver);
    if (drv->driven != nullptr && drv->driven->frame != nullptr && dm != nullptr) {
        drv->q = drv->driven->frame->transform.pos;
        drv->op = toLocal(*dm, drv->q);
    }
}

void xEntDriveUpdate(xEntDrive* drv, xScene*, float dt, xCollis*) {
    if (drv->driver == nullptr && drv->odriver == nullptr)
        return;
    xEnt* rider = drv->driven;
    if (rider == nullptr || rider->frame == nullptr)
        return;
    xEntFrame* frame = rider->frame;

    // os falls linearly with the remaining fade time and is 0 once the fade has run out.
    if (drv->otmr > 0.0f) {
        drv->otmr -= dt;
        if (drv->otmr <= 0.0f) {
            drv->os = 0.0f;
            drv->otmr = 0.0f;
        } else {
            drv->os = std::fabs(drv->otm) <= 0.00001f ? 0.0f : drv->otmr / drv->otm;
        }
    } else {
        drv->os = 0.0f;
    }
    // s rises linearly to 1 over the blend; once tmr is 0, s is left as it is.
    if (drv->tmr > 0.0f) {
        drv->tmr -= dt;
        if (drv->tmr <= 0.0f) {
            drv->s = 1.0f;
            drv->tmr = 0.0f;
        } else {
            drv->s = 1.0f - drv->tmr / drv->tm;
        }
    }
    if (drv->os == 0.0f && drv->s == 0.0f)
        return;

    // A driver that has lost its pose has its strength dropped to 0 for this frame, so its matrix
    // is never read.
    const xMat4x3* dm = driverMat(drv->driver);
    const xMat4x3* odm = driverMat(drv->odriver);
    if (drv->s != 0.0f && dm == nullptr)
        drv->s = 0.0f;
    if (drv->os != 0.0f && odm == nullptr)
        drv->os = 0.0f;

    // Turns the rider's rotation rows about Y by the driver's yaw change since the last update,
    // scaled by s, then stores the new yaw; at s 0.5 a quarter turn of the driver turns the rider
    // an eighth.
    if (drv->s != 0.0f && (drv->flags & XENTDRIVE_FOLLOW_YAW)) {
        const float y = driverYaw(*dm);
        xMat3x3 turn;
        xMat3x3RotY(&turn, (y - drv->yaw) * drv->s);
        xMat3x3 rows = frame->transform;
        xMat3x3 turned;
        xMat3x3Mul(&turned, &rows, &turn);
        frame->transform.right = turned.right;
        frame->transform.up = turned.up;
        frame->transform.at = turned.at;
        drv->yaw = y;
    }

    drv->dloc = g_O3;
    if (drv->os != 0.0f) {
        // The old driver's share is where the rider's stored point in the old frame now lies,
        // minus where the rider was, scaled by os.
        const xVec3 d = (toWorld(*odm, drv->op) - drv->q) * drv->os;
        frame->positionDelta = d;
        frame->transform.pos += d;
        drv->dloc += d;
    }
    if (drv->s != 0.0f) {
        xVec3 d;
        xModelInstance* model = drv->driver->model;
        // In triangle mode the carry is the motion of the contact point: its current world hit
        // point minus where the stored local point sat under the previous update's matrix.
        if ((drv->flags & XENTDRIVE_TRI) && model != nullptr) {
            if ((model->Flags & 0x1800) == 0x800)
                xModelAnimCollRefresh(model);
            const xVec3 before = toWorld(drv->mat, drv->tri_loc);
            d = xCollisTriHit(drv->tri, *model) - before;
            // The rider's own record says which triangle it stands on now.
            if (drv->coll != nullptr && !sameContact(drv->coll->tri, drv->tri))
                drv->tri = drv->coll->tri;
            // tri_loc is taken again under the current matrix, for the possibly new triangle, so
            // the next carry starts from it.
            drv->tri_loc = toLocal(*dm, xCollisTriHit(drv->tri, *model));
        } else {
            // Otherwise the carry is the stored local point placed by the driver's current pose,
            // minus the rider's last position.
            d = toWorld(*dm, drv->p) - drv->q;
        }
        d *= drv->s;
        frame->positionDelta = d;
        drv->dloc += d;
        frame->transform.pos += d;
        // Keeps the rider's model matrix at the carried position as well.
        if (rider->model != nullptr && rider->model->Mat != nullptr)
            rider->model->Mat[0].pos = frame->transform.pos;
    }

    // q, op and p are taken again from the rider's final position, so the next carry measures only
    // the driver's motion from now on.
    drv->q = frame->transform.pos;
    if (drv->os != 0.0f)
        drv->op = toLocal(*odm, drv->q);
    if (drv->s != 0.0f) {
        drv->p = toLocal(*dm, drv->q);
        drv->mat = *dm;
    }
}
