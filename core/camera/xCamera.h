// The engine camera.
#pragma once

#include "core/math/xMath3.h"

// Camera collision settings from the main INI file; stored for the camera's use.
extern float xcam_collis_radius;
extern float xcam_collis_stiffness;

struct RwCamera;

// The game camera's screen: its field of view in degrees.
struct xCamScreen {
    float fov;
    void set_fov(float f) { fov = f; }
};

struct xCamera {
    // Null while no scene camera exists.
    RwCamera* rwCamera;
    xMat4x3 mat;
    xVec3 vel;
    xCamScreen screen;
};
