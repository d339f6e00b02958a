// The engine camera: a view transform that follows a target at a steered distance, height and
// orbit angle, turns toward goal view angles through springs or timed rotations, and is kept
// out of walls by a swept sphere from the target. Also the screen: the render camera the
// frame is drawn with.
#pragma once

#include "core/math/xMath3.h"
#include "core/camera/xCam.h"
#include "core/math/xQuat.h"

#include <cstdint>

// Camera collision settings from the main INI file; stored, nothing reads them.
extern float xcam_collis_radius;
extern float xcam_collis_stiffness;

struct RwCamera;
struct xEnt;
struct xQCData;
struct xRay3;
struct xScene;

// The engine's screen: one render camera and the field of view (radians) it was last given.
struct xCamScreen {
    RwCamera* camera;
    float fov;

    // A render camera of that size with rasters, registered as the main game camera; null
    // in `camera` when the kit cannot make one.
    void create(int width, int height);
    void destroy();
    // The camera becomes the camera of the scene's world, and the shadows' world is set.
    void set_scene(xScene& scene);
    // View window (w, 0.75 w) with w = tan(fov / 2): the frame is 4:3.
    void set_fov(float fov);
    void set_world_matrix(const xMat4x3& m);
    void prepare_render();
    // Takes the current near clip, begins the camera's update and advances the fog blend.
    void begin_render(bool);
    void end_render();
};

// The screen the game draws with; the camera service points it at its screen. Null when
// none.
extern xCamScreen* gCameraScreen;

// The smoothing constants of one view angle.
struct xCameraSpring {
    float period;    // divides the corrective speed
    float stiffness; // multiplies twice the angle error
    float carry;     // fraction of the measured angular velocity that carries over
    float gain;      // multiplies the time step
};

// `flags`
enum : uint32_t {
    XCAM_MOVING = 0x01,
    XCAM_DIST_GOAL = 0x02,
    XCAM_HEIGHT_GOAL = 0x04,
    XCAM_ORBIT_GOAL = 0x08,
    XCAM_HEIGHT_ABS = 0x10, // the height is world y, not above the target
    XCAM_ORBIT_ABS = 0x20,  // the orbit angle is a world heading, not the target's plus it
    XCAM_ROTATING = 0x40
};

struct xCamera {
    RwCamera* render_camera; // placed from mat after every update
    xMat4x3 mat;             // the view: right, up and at rows and the position
    // The transform at the start of the previous sub-step: the velocities come from it.
    xMat4x3 prev_mat;
    // The follow basis of the sub-step: at is the horizontal unit vector from the target to
    // the camera, up is +y.
    xMat3x3 basis;
    xMat4x3* target_mat; // null: the camera does not move
    xMat4x3* target_prev_mat;
    xVec3 translate_sum; // explicit translation since the last follow update
    float fov;           // degrees
    uint32_t flags;
    float move_time, move_accel_mark, move_decel_mark;
    float rot_time, rot_accel_mark, rot_decel_mark;
    float dist_cur, dist_goal;
    float height_cur, height_goal;
    float orbit_cur, orbit_goal; // radians, atan2 of the x and z offsets from the target
    float dist_rate, height_rate, orbit_rate;
    float yaw_rate, pitch_rate, roll_rate;
    float yaw_cur, yaw_goal, pitch_cur, pitch_goal, roll_cur, roll_goal;
    xCameraSpring yaw_spring, pitch_spring, roll_spring;
    // Distance from the collision start point at which a wall last held the camera; it
    // shrinks at a hit and regrows by 0.15 a frame afterwards.
    float coll_dist;
    // The listener's camera velocity, handed to the sound manager with mat.
    xVec3 vel;
};

// Collision is on while no owner has switched it off.
extern int32_t xcam_do_collis;
extern uint32_t xcam_collis_owner_disable;

// The game's answer whether a simple object or a platform wants the camera to test its
// bound and model before anything else. The game installs both at start-up; a missing one
// answers no.
struct xCameraGameHooks {
    int (*simpleObjUsePartialCollision)(xEnt* ent);
    int (*platformUsePartialCollision)(xEnt* ent);
};
void xCameraSetGameHooks(const xCameraGameHooks& hooks);

// render_camera from the game's screen, fov 75, no targets, no translation. The size is not
// used.
void xCameraInit(xCamera* cam, unsigned width, unsigned height);
void xCameraExit(xCamera* cam);
// Behind the target at distance d and height h, looking at that pitch, with the standard
// springs and collision back on.
void xCameraReset(xCamera* cam, float d, float h, float pitch);
void xCameraSetScene(xCamera* cam, xScene* scene);
void xCameraSetTargetMatrix(xCamera* cam, xMat4x3* mat);
void xCameraSetTargetOMatrix(xCamera* cam, xMat4x3* mat);
// Owners 0..31 switch collision off (enable 0) or back on; larger numbers change nothing.
void xCameraDoCollisions(int enable, int owner);

// Straight to pos, no velocity, no goals, no timed move.
void xCameraMove(xCamera* cam, const xVec3& pos);
// Toward pos by at most maxStep, then as above.
void xCameraMove(xCamera* cam, const xVec3& pos, float maxStep);
// Goals for distance, height and orbit (flags 0x3E choose which are steered and how). With
// tm > 0 a timed move reaches them at tm, accelerating for tmAcc and decelerating for
// tmDec; otherwise a camera with a target is placed at once.
void xCameraMove(xCamera* cam, unsigned flags, float d, float h, float p, float tm, float tmAcc,
                 float tmDec);
// The view rotation at once; the angles settle through the springs, or at once with tm 0.
void xCameraRotate(xCamera* cam, const xMat3x3& m, float tm, float tmAcc, float tmDec);
void xCameraRotate(xCamera* cam, const xVec3& dir, float roll, float tm, float tmAcc, float tmDec);
// Goal view angles; with tm > 0 a timed rotation reaches them at tm.
void xCameraLookYPR(xCamera* cam, unsigned flags, float yaw, float pitch, float roll, float tm,
                    float tmAcc, float tmDec);
// Toward the field of view by at most speed * dt (at once when that is 0).
void xCameraFOV(xCamera* cam, float fov, float speed, float dt);
// ceil(144 dt) equal sub-steps; the last one sweeps for collision. Nothing for dt <= 0 or a
// camera without a target.
void xCameraUpdate(xCamera* cam, float dt);
// The length of the last sub-step an update ran (SECS_PER_VBLANK before the first).
float xCameraLastStep();

// The grid walk's entity tests for camera collision. Data: the swept sphere; for the dual
// test an xCameraCollData with the sweep and the camera's sphere bound, which an entity
// that asks for partial collision must touch, bound and model, before it is swept against.
struct xSweptSphere;
struct xBound;
struct xCameraCollData {
    xSweptSphere* sws;
    xBound* bound;
};
void DualCamHitsCameraEnt(xScene* scene, xRay3* ray, xQCData* qc, xEnt* ent, void* data);
void SweptSphereHitsCameraEnt(xScene* scene, xRay3* ray, xQCData* qc, xEnt* ent, void* data);
