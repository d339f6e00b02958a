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

struct xMat4x3;
struct zScene;

// Enter and leave a scene's camera; the game enters with the unit matrix.
void zCamSceneEnter(zScene& scene, const xMat4x3& mat);
void zCamSceneExit();
// Puts the game camera behind the given matrix (the player's).
void zCamReset(const xMat4x3& mat);

// The game camera's default start orientation (three numbers, as data gives them), and
// whether data has set one.
extern float zcam_startOrientation[3];
extern bool zcam_startOrientationSet;

// Does nothing yet. Once built: turns the follow camera to the absolute yaw (radians) over
// `seconds`, from a fresh camera reset with camera input off.
inline void zCameraTurnFollow(float, float) {} // hook: until the follow camera

struct xCam;
// Do nothing yet. Once built: show a camera behaviour in the game camera group and release
// it again (cut: without a blend).
void zCamAdd(xCam& cam, bool cut);
void zCamRemove(xCam& cam, bool cut);
// The camera matrix of the frame (position and at row); today the engine camera's.
const xMat4x3* zCamGetMatrix();
// The boss camera in use; null when none (no boss camera is built yet).
extern xCam* gzBinaryCam;

// The per-frame update and the render bracket; the begin waits for the previous frame.
void zCamUpdate(float dt);
void zCamPrepareRender();
void zCamBeginRender();
void zCamEndRender();
