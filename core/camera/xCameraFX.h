// Camera effects around the frame: shakes and the like.
#pragma once

#include "core/math/xMath3.h"

struct RwCamera;

void xCameraFXBegin(const xMat4x3& camera);
void xCameraFXUpdate(xMat4x3& camera, RwCamera* rwCamera, float dt);
void xCameraFXEnd(xMat4x3& camera, RwCamera* rwCamera);
// Ends every camera effect.
void xCameraFXKill();
