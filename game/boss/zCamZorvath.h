// The final boss's cameras: the point-of-view camera (a fixed eye high over the arena's
// centre that looks down at the player, and during a fly-through keeps to the fly-through),
// and the rules by which the fight picks among the follow camera, the two-target boss
// camera and the point-of-view camera.
#pragma once

#include "core/camera/xCam.h"
#include "core/math/xMath3.h"
#include "game/camera/zBossCam_Binary.h"

#include <cstdint>

// The point-of-view camera's defaults {eye x, y, z, look height, field of view in degrees}.
extern const float cfg_povcam[5];

class zCamZorvath : public xCam {
  public:
    xVec3 eye = {0.0f, 5.7f, 0.0f};
    float look_height = 1.0f; // the player is looked at at this absolute height
    float fov_degrees = 50.0f;
    uint32_t fly = 0; // the previous update followed a fly-through

    // The base's create, then blend time 1 and `cfg_povcam`'s values.
    void create() override;
    void destroy() override;
    // Field of view from the degrees, then the base's start.
    void start() override;
    // Outside a fly-through: at `eye` looking at (player x, look height, player z), except on
    // the first frame after one. During one: the follow camera's view (which the fly-through
    // drives), except on its first frame. Either way the previous view stays on the switching
    // frame.
    void update(xScene& scene, float dt) override;
};

// `cam_mode` values: no boss camera, the two-target boss camera, the point-of-view camera.
enum : uint32_t {
    ZORVCAM_NONE = 0,
    ZORVCAM_BOSS = 1,
    ZORVCAM_POV = 2,
};

// The camera the fight shows in a state: the point-of-view camera with a cut in the
// point-of-view start, charge, shot and reflection; none in the minions' state, and in
// Defend while minions are pending and enabled; the boss camera without a cut otherwise.
struct zCamZorvathMode {
    uint32_t mode;
    bool cut;
};
zCamZorvathMode zCamZorvath_ModeFor(uint32_t state, bool minionsPending, bool minionsEnabled);

// Data of the boss's cameras (both camera objects, the two framed points, the camera mode).
struct ZorvathCamData {
    zCamZorvath pov_cam;
    zBossCam_Binary boss_cam;
    xVec3 cam_target = {};
    xVec3 cam_boss = {};
    uint32_t cam_mode = 0; // ZORVCAM_*
};

// Loads the boss camera's configuration for the stage (the third stage's in stage 2), then
// switches to `mode` when it differs: 0 gives the follow camera its tracking back and removes
// the previous mode's camera; 1 and 2 set the priorities (10 for the one shown, 5 for the
// other), add the camera shown and remove the one of the other mode. In mode 1 the missile's
// launch hooks are installed with the boss camera as the launch camera, and a cut jumps the
// boss camera to rest on its targets; any other mode clears the hooks.
void zCamZorvath_StateChange(ZorvathCamData& cams, uint32_t stage, uint32_t mode, bool cut);

// Points the boss camera at the framed points (second target radius 5).
void zCamZorvath_SetBossTargets(zBossCam_Binary& cam, const xVec3* target, const xVec3* boss);

// The point framed during the taunt: from the player toward 1 in front of the boss (toward
// the player; +z when the player stands on the boss) and 1 above its feet, over the first
// `glideTime` seconds of the taunt.
xVec3 zCamZorvath_TauntTarget(const xVec3& player, const xVec3& boss, float stateTime, float offset,
                              float height, float glideTime);

// The missile's hooks and launch camera cleared when they are this boss camera's.
void zCamZorvath_ClearLaunchHooks(zBossCam_Binary* cam);
