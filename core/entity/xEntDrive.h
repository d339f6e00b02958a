// Riding: one entity (the rider) carried along by another it stands on or is attached to
// (the driver). While mounted the rider keeps its place in the driver's frame and, when
// asked, turns with the driver's heading; the driver's pull blends in at mount and fades
// out after dismount, so the rider never jumps.
#pragma once

#include "core/collision/xCollide.h"
#include "core/math/xMath3.h"

#include <cstdint>

struct xEnt;
struct xScene;

// xEntDrive::flags
enum : uint32_t {
    XENTDRIVE_FOLLOW_YAW = 0x1, // turn the rider with the driver's yaw
    XENTDRIVE_TRI = 0x2         // held at a point of one triangle of the driver's model
};

struct xEntDrive {
    uint32_t flags;
    float otm;     // the dismount's fade time
    float otmr;    // fade time remaining
    float os;      // how much the driver just left still carries the rider, 0..1
    float tm;      // the mount's blend time
    float tmr;     // blend time remaining
    float s;       // how much the current driver carries the rider, 0..1
    xEnt* odriver; // the driver just left
    xEnt* driver;
    xEnt* driven;          // the rider, the owner of this record
    xVec3 op;              // the rider's position in the old driver's frame
    xVec3 p;               // the rider's position in the driver's frame
    xVec3 q;               // the rider's position after the last update
    float yaw;             // the driver's yaw at the last update
    xVec3 dloc;            // the total carry of the last update
    xCollis::tri_data tri; // the contact triangle and the point on it
    xVec3 tri_loc;         // that point in the driver's frame
    xCollis* coll;         // the rider's record given at mount, read again every update
    xMat4x3 mat;           // the driver's model matrix at the last update
};

// Not riding, for `rider`; flags 0.
void xEntDriveInit(xEntDrive* drv, xEnt* rider);
// Starts riding `driver`, blending in over `blendTime` seconds (negative: at once). With a
// collision record that holds triangle data the rider is held at that point of the
// driver's surface, and follows the triangle the record reports from then on; the record
// must stay valid while mounted. Remounting the driver just left takes the rider back at
// the strength it still had.
void xEntDriveMount(xEntDrive* drv, xEnt* driver, float blendTime, xCollis* coll);
// Stops riding; the driver left keeps carrying the rider with a strength that falls from
// the current one to 0 over fadeTime x strength seconds. Nothing without a driver.
void xEntDriveDismount(xEntDrive* drv, float fadeTime);
// One frame of carrying: the driver's motion since the last update, scaled by the
// strengths, is added to the rider's motion frame (its transform's position, and its
// position change). The collision argument is not used.
void xEntDriveUpdate(xEntDrive* drv, xScene* scene, float dt, xCollis* coll);
