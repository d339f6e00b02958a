#include "core/camera/xCameraFX.h"

void xCameraFXBegin(const xMat4x3&) {}
void xCameraFXUpdate(xMat4x3&, RwCamera*, float) {}
void xCameraFXEnd(xMat4x3&, RwCamera*) {}
void xCameraFXKill() {}
