// The game's follow camera.
#pragma once

struct xMat4x3;
struct zScene;

// Enter and leave a scene's camera; the game enters with the unit matrix.
void zCamSceneEnter(zScene& scene, const xMat4x3& mat);
void zCamSceneExit();
// Puts the game camera behind the given matrix (the player's).
void zCamReset(const xMat4x3& mat);

// The per-frame update and the render bracket; the begin waits for the previous frame.
void zCamUpdate(float dt);
void zCamPrepareRender();
void zCamBeginRender();
void zCamEndRender();
