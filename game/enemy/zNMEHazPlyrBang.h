// The gauntlet charge (hazard type 70, "plyrbang_v1"): what the player's upgraded bubble bash
// leaves stuck to whatever it hit. It rides along with that entity, blinks red with ticking
// sounds that speed up as its fuse runs out, sets off the player's gauntlet explosion, keeps
// the player's blast radius live for half a second and then removes itself, ending the
// player's gauntlet.
#pragma once

#include "core/math/xMath3.h"
#include "game/enemy/zNMEHazBasic.h"

namespace PlyrBang {

constexpr float FUSE_TICKING = 3.0f; // the charge ticks while less than this is left
constexpr float BLINK_RATE = 2.5f;   // the red falls by this over the time left, a second
constexpr float EXPLODE_WITHIN = 0.05f;
constexpr float BLAST_TIME = 0.5f;  // the blast radius stays live this long
constexpr float CONFIG_LIFE = 5.0f; // the launcher's start replaces it with its own

// The Euler angles of a rotation whose rows are first made unit length (a row of about unit
// length is kept, a degenerate one stands upright): how the charge and the bash that sticks
// it measure the orientations of its entity and of the player.
xVec3 EulerOfRows(const xMat3x3& m);

class HAZPlyrBang : public HAZBasic {
  public:
    // The type's model, shadow and scroll, then the ribbon's texture.
    void ScenePostInit() override;
    // Update wanted, visible, drawn in the main pass; the model "vq_gauntlet.dff" (0 without
    // it); 5 s of life; sizes 2.25; ticking.
    int32_t Configure(zNMEHazard* haz) override;
    // Ticking (state 0): follows its entity, blinks, explodes within its last 0.05 s; then
    // (state 1) the blast radius is live until the half second runs out.
    void Update(zNMEHazard* haz, float dt) override;
    void Render(zNMEHazard* haz) override { Stuff_Render(haz, -1.0f); }
};

} // namespace PlyrBang
