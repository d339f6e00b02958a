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

// Does nothing yet. Once built: turns the follow camera to the absolute yaw (radians) over
// `seconds`, from a fresh camera reset with camera input off.
inline void zCameraTurnFollow(float, float) {} // hook: until the follow camera

// The follow control. Today: the engine camera takes the far view (zcam_far_d behind,
// zcam_far_h above, zcam_far_pitch down) of its target, or of the last reset's place while
// it has none, along the heading its last reset gave it.
void zCameraUpdate(xCamera* cam, float dt);
// Today: the engine camera in the far view, field of view 75, the follow camera's priority 0.
void zCameraReset(xCamera* cam);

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
