// The final boss's point-of-view camera: a fixed eye high above the arena's centre that looks
// down at the player and, while a fly-through runs, follows the fly-through.
#pragma once

#include "core/camera/xCam.h"
#include "core/math/xMath3.h"
#include "game/camera/zBossCam_Binary.h"

#include <cstdint>

class zCamZorvath : public xCam {
  public:
    xVec3 eye = {0.0f, 5.7f, 0.0f};
    float look_height = 1.0f;
    float fov_degrees = 50.0f;
    uint32_t fly = 0; // the previous update followed a fly-through

    // Today: the base's create.
    void create() override;
    // Today: nothing.
    void destroy() override;
    // Today: the base's start.
    void start() override;
    // Today: nothing.
    void update(xScene& scene, float dt) override;
};

// The point-of-view camera's defaults {eye x, y, z, look height, field of view}.
extern const float cfg_povcam[5];

// Data of the boss's cameras (both camera objects, the two framed points, the camera mode).
struct ZorvathCamData {
    zCamZorvath pov_cam;
    zBossCam_Binary boss_cam;
    xVec3 cam_target = {};
    xVec3 cam_boss = {};
    uint32_t cam_mode = 0; // 0 none, 1 boss camera, 2 point-of-view camera
};
