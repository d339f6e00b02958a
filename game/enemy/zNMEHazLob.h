// The lobbed shots and what they turn into: the boss's thrown knife (korknife) and its
// flaming blast (nyphboom); the golf ball (golfball), its dust blast (golfboom) and the junk
// (golfjunk_a .. e); the zap balls (zapball_*) and their lightning bursts (zapboom_*); the
// quorvin's bomb (quorvbomb_v1 .. v3), which bursts in the air into five bomblets
// (quorvlet_v1 .. v3).
//
// The shared flight: the launcher stores a target point and starts the hazard with the flight
// time as its life; the first update computes the launch velocity that reaches the target
// under the kind's gravity, tests the whole arc against the level once, and from then on the
// hazard moves along the arc as a function of time.
//
// Type data: kindF[0], kindF[1], radius the start, end and current size; vel the velocity;
// normal the contact normal; parabola the arc; the record's kindW[0] the emission countdown
// (float seconds, never below -1), kindW[1] the explosion latch; typdata.kindW3 the ribbons'
// joint countdown; typdata.kindW2[2..4] the target point (HAZLobber::TargetGet).
#pragma once

#include "core/math/xVec3.h"
#include "game/enemy/zNMEHazBasic.h"

#include <cstdint>

namespace zNPC {
class base;
}

// The target point of a lobbed hazard.
xVec3 HAZ_LobTarget(const zNMEHazard& h);
// Turns a model so that its up row is `up` (not normalised), its at row the unit vector
// (up.y - up.z, up.z - up.x, up.x - up.y) and its right row up x at. An up with three equal
// components has no such perpendicular: (1, -1, 0) / sqrt 2 is taken. A zero up changes
// nothing.
void HAZ_LobOrientUp(zNMEHazard& h, const xVec3& up);

// The knife: a steep arc (gravity 45), a trail, hurts the player it touches.
namespace NyphToss {
class HAZNyphToss : public HAZLobber {
  public:
    void ScenePrepare() override;
    void ScenePostInit() override;
    int32_t Configure(zNMEHazard* h) override;
    void Update(zNMEHazard* h, float dt) override;
    void CollideResponse(zNMEHazard* h, int32_t cls, const xSweptSphere* sweep,
                         float tHit) override;
    void Render(zNMEHazard* h) override;
    void EndOfLifespan(zNMEHazard* h);
    // Turns the knife into its blast where it was drawn (the direction is not used).
    void Recon_Vicious(zNMEHazard* h, const xVec3* dir, int32_t visible);
    void KnifeImpact(zNMEHazard* h, const xVec3* dir) { Recon_Vicious(h, dir, 0); }
};
} // namespace NyphToss

// The knife's blast: sheds flames every four frames and hurts the player on contact.
namespace NyphBoom {
class HAZNyphBoom : public HAZBasic {
  public:
    void ScenePostInit() override;
    int32_t Configure(zNMEHazard* h) override;
    void Update(zNMEHazard* h, float dt) override;
    void Render(zNMEHazard* h) override;
};
} // namespace NyphBoom

namespace GolfBall {
class HAZGolfBall : public HAZLobber {
  public:
    void ScenePrepare() override;
    void ScenePostInit() override;
    int32_t Configure(zNMEHazard* h) override;
    void Update(zNMEHazard* h, float dt) override;
    void Render(zNMEHazard* h) override;
    void EndOfLifespan(zNMEHazard* h);
    void ReconToGolfBoom(zNMEHazard* h, const xVec3* up);
};
} // namespace GolfBall

namespace GolfBoom {
class HAZGolfBoom : public HAZBasic {
  public:
    void ScenePostInit() override;
    int32_t Configure(zNMEHazard* h) override;
    void Update(zNMEHazard* h, float dt) override;
    void Render(zNMEHazard* h) override { Stuff_Render(h, -1.0f); }
};
} // namespace GolfBoom

namespace GolfJunk {
class HAZGolfJunk : public HAZBasic {
  public:
    int32_t Configure(zNMEHazard* h) override;
    void Update(zNMEHazard* h, float dt) override;
    void Render(zNMEHazard* h) override;
};
} // namespace GolfJunk

namespace ZapBall {
class HAZZapBall : public HAZLobber {
  public:
    void ScenePostInit() override;
    int32_t Configure(zNMEHazard* h) override;
    void Update(zNMEHazard* h, float dt) override;
    void Render(zNMEHazard* h) override;
    void ZapBallCollision(zNMEHazard* h, float dt);
    void EndOfLifespan(zNMEHazard* h);
    void ReconToZapBoom(zNMEHazard* h, const xVec3* up);
};
} // namespace ZapBall

namespace ZapBoom {
class HAZZapBoom : public HAZBasic {
  public:
    int32_t Configure(zNMEHazard* h) override;
    void Update(zNMEHazard* h, float dt) override;
    void Render(zNMEHazard* h) override;
};
} // namespace ZapBoom

namespace QuorvBomb {
class HAZQuorvBomb : public HAZLobber {
  public:
    void ScenePrepare() override;
    void ScenePostInit() override;
    int32_t Configure(zNMEHazard* h) override;
    void Update(zNMEHazard* h, float dt) override;
    void Render(zNMEHazard* h) override;
    // The bomblets launched (0 to 5), and the small blast.
    int32_t KickBomblets(const zNMEHazard* h);
    void AirburstBoomFX(zNMEHazard* h);
    void QuorvBomCollision(zNMEHazard* h, float dt);
    void ReconAsBoom(zNMEHazard* h);
    void EndOfLifespan(zNMEHazard* h);
};
} // namespace QuorvBomb

namespace Quorvlet {
class HAZQuorvlet : public HAZLobber {
  public:
    void ScenePrepare() override;
    void ScenePostInit() override;
    int32_t Configure(zNMEHazard* h) override;
    void Update(zNMEHazard* h, float dt) override;
    void Render(zNMEHazard* h) override;
    void QuorvletCollision(zNMEHazard* h, float dt);
    void ReconNukem(zNMEHazard* h);
    void EndOfLifespan(zNMEHazard* h);
};
} // namespace Quorvlet

// The handler built for a lobbed type (29 to 38, 43 to 51), null for the others.
zNMEHazardType* HAZ_LobKind(int32_t type);

// Watched by tests: every bubble of the bomb's shell and every bomblet's aim.
extern void (*HAZ_LobBubble)(const xVec3& at);
