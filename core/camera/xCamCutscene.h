// The cutscene camera: shown while a cutscene plays, it follows the camera track of the
// cutscene's current chunk.
#pragma once

#include "core/camera/xCam.h"

struct xCutscene;

// Above the game's cameras (the marker camera's 192); blends take 255.
constexpr uint8_t XCAMCUTSCENE_PRIORITY = 250;

class xCamCutscene : public xCam {
  public:
    xCutscene* cutscene = nullptr; // the cutscene it follows; null when none

    // No flags and no follow state; the cutscene priority.
    void create() override;
    // Running; keeps the matrix it takes over, and its position and orientation.
    void start() override;
    // Not running; the matrix it took over is back.
    void stop() override;
    // The last camera track of the current chunk at the render time gives the matrix and
    // the field of view; without one the camera stays where it is.
    void update(xScene& scene, float dt) override;
    xCam* get_next() override;

  private:
    xMat4x3 saved_;
};
