// The slide camera: keeps itself at a rest distance from a point above a followed matrix,
// moving along the line toward that point by a damped spring, and looks at its anchor, the
// look-at point of the moment it started. The game itself makes none; code that does must
// set `target` before the camera group starts it.
#pragma once

#include "core/camera/xCam.h"

class zSlideCam : public xCam {
  public:
    const xMat4x3* target; // the followed matrix (its up row and position are read)
    float rest_distance;   // kept from the look-at point
    float stiffness;       // spring constant toward the rest distance
    float damping;         // factor of the term from the look-at point's movement
    float lookat_height;   // above the target along its up row
    xVec3 lookat;          // the look-at point of this frame
    xVec3 anchor;          // the look-at point when the camera started
    xVec3 position;        // the camera position

    void create() override;
    void start() override;
    void update(xScene& scene, float dt) override;

  private:
    bool lookat_set; // an update (or a start) has placed the look-at point
};
