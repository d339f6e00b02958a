// The game's follow camera.
#pragma once

// Follow-camera settings; the main INI file may replace them at start-up. Distances and
// heights in world units, pitches and angles in radians.
extern float zcam_pad_pyaw_scale;
extern float zcam_pad_pitch_scale;
extern float zcam_near_d;
extern float zcam_near_h;
extern float zcam_near_pitch;
extern float zcam_far_d;
extern float zcam_far_h;
extern float zcam_far_pitch;
extern float zcam_above_d;
extern float zcam_above_h;
extern float zcam_above_pitch;
extern float zcam_below_d;
extern float zcam_below_h;
extern float zcam_below_pitch;
extern float zcam_highbounce_d;
extern float zcam_highbounce_h;
extern float zcam_highbounce_pitch;
extern float zcam_wall_d;
extern float zcam_wall_h;
extern float zcam_wall_pitch;

// Auto-rotation behind a moving target: the angle window, the turn per frame, the times
// and target speeds over which it fades in, and the pause after manual stick input.
extern float zcam_overrot_min;
extern float zcam_overrot_mid;
extern float zcam_overrot_max;
extern float zcam_overrot_rate;
extern float zcam_overrot_tstart;
extern float zcam_overrot_tend;
extern float zcam_overrot_velmin;
extern float zcam_overrot_velmax;
extern float zcam_overrot_tmanual;

#include "core/camera/xCam.h"
#include "core/camera/xCamera.h"

#include <cstdint>

struct xCamera;
struct zScene;

// The default follow camera: runs the engine camera through the follow control and shows
// its pose. Priority 0, blend 1 s, so it is shown whenever no other camera wants the view.
class zCamVQ : public xCam {
  public:
    void create() override;
    void destroy() override;
    void start() override;
    void update(xScene& scene, float dt) override;
};

// The game camera group and screen; the group is null before the first scene entry.
extern xCamGroup* gCameraGroup;

// Enter and leave a scene's camera: the screen (75 degrees), the group and the follow
// camera, then a reset at `start`.
void zCamSceneEnter(zScene& scene, const xMat4x3& start);
void zCamSceneExit();
// Restarts the group at `start`: the group's rotation from the start orientation, the
// engine camera behind the start's heading, the follow camera back in the group.
void zCamReset(const xMat4x3& start);

// The game camera's default start orientation (Euler yaw, pitch, roll), set by the
// dispatcher's "Set Camera Start Orientation", and whether data has set one.
extern float zcam_startOrientation[3];
extern bool zcam_startOrientationSet;

// Turns the follow camera to the absolute yaw (radians) over `seconds`, from a fresh camera
// reset with camera input off until the turn is done.
void zCameraTurnFollow(float yaw, float seconds);

// The follow control's state that other parts of the game read or steer.
extern int32_t zcam_near;          // view mode: 1 near, 0 far; kept across resets
extern uint8_t zcam_centering;     // re-centring behind the target is running
extern uint8_t zcam_lastcentering; // its value of the previous frame
extern float zcam_overrot_tmr;     // auto-rotation timer; negative after manual input
extern uint32_t zcam_stop_track;   // owners that stopped tracking (see below)
extern int32_t zcam_highbounce, zcam_longbounce, zcam_bbounce, zcam_lbbounce;
extern int32_t zcam_reward;
extern int32_t zcam_cutscene; // the camera is saved in zcam_backupcam for a cutscene
extern xVec3* zcam_playervel;
extern float zcam_mintgtheight; // -1e38 for none
extern xCamera zcam_backupcam;

// One frame of the follow control: base view from the view mode and the tweaks, the cutscene
// hand-over, the reward camera, stopped tracking, rigid follow, the camera button (held:
// near/far, tapped: re-centre), the right stick, auto-rotation, the special views, then the
// engine camera's move, look and update.
void zCameraUpdate(xCamera* cam, float dt);
// Clears the special views and flags and puts the engine camera behind its target in the
// base view, field of view 75; the follow camera's priority goes back to 0.
void zCameraReset(xCamera* cam);
// On a scene's exit: a scripted orientation change still running ends (it would hold the next
// scene's camera and input for the rest of its time), the end of a fly-through is forgotten,
// and the move and look times start again from their first values.
void zCameraSceneExit();
// The distance, height and pitch goals of the frame for the pitch stick value (-1..1); the
// look time falls toward 0.1 while the stick steers.
void zCameraFreeLookSetGoals(xCamera* cam, float pitchStick, float& d, float& h, float& pitch,
                             float& lookTime, float dt);
// One frame of the reward camera: closes in under the player, zooms and tilts. Returns 1.
int zCameraRewardUpdate(xCamera* cam, float dt);

// Tracking owners (bits of zcam_stop_track): 0x10 keeps the engine camera's own motion
// running, 0x80 runs the reward camera, any other freezes the camera.
void zCameraEnableTracking(uint32_t owner);
void zCameraDisableTracking(uint32_t owner);
uint32_t zCameraIsTrackingDisabled();
void zCameraEnableInput();
void zCameraDisableInput();
void zCameraSetReward(int on);
void zCameraSetHighbounce(int on);
void zCameraSetLongbounce(int on);
void zCameraSetBbounce(int on);
void zCameraEnableLassoCam();
void zCameraDisableLassoCam();
void zCameraSetLassoCamFactor(float factor);
float zCameraGetLassoCamFactor();
// The wall-jump view looks along the wall (its normal × up), toward the camera's at side.
// States: 3 starting, 2 on, 1 leaving, 0 off.
void zCameraEnableWallJump(xCamera* cam, const xVec3& wallNormal);
void zCameraDisableWallJump(xCamera* cam);
int32_t zCameraWallJumpState();
const xVec3& zCameraWallJumpView();
void zCameraMinTargetHeightSet(float h);
void zCameraMinTargetHeightClear();
void zCameraSetPlayerVel(xVec3* vel);
// Moves the camera with an explicit translation the next update discounts from the
// target's motion.
void zCameraTranslate(xCamera* cam, float x, float y, float z);
int zCameraGetConvers();

// The per-frame update: the group, the screen's field of view and matrix, the camera
// triggers. Then the render bracket; the begin waits for the previous frame.
void zCamUpdate(float dt);
void zCamPrepareRender();
void zCamBeginRender();
void zCamEndRender();
// Enter Camera / Exit Camera to the scene's triggers the camera went into or out of.
void zCamNotifyTriggers();

// Whether the cameras made at the last scene entry still exist. They live in the level that
// was in force then; once it is popped the group forgets its members and blends, and the
// marker camera is forgotten, without touching them, and this answers false.
bool zCamLevelAlive();

// How any part of the game shows or releases a camera behaviour (ignored while the scene's
// cameras are gone).
void zCamAdd(xCam& cam, bool cut);
void zCamRemove(xCam& cam, bool cut);
// The boss camera in use; null when none (no boss camera is built yet).
extern xCam* gzBinaryCam;
xCam* zCamGetDefault();
// The camera matrix of the frame.
xMat4x3* zCamGetMatrix();
