// The music-note hazards of the player's steerable missile, pure effect: notes rising from
// the weapon's source (52), a cannon of bubbles (53), a sphere of bubbles where the missile
// ends (54) and the coloured sparks behind the flying missile (55). Type data: kindF[0],
// kindF[1] the start and end size, radius the current one; the record's kindW[0] the
// emission timer (the upgraded notes' super notes), kindW[1] the upgraded notes' smoke timer.
#pragma once

#include "game/enemy/zNMEHazBasic.h"
#include "game/enemy/zNMEParFX.h"

#include <cstdint>

class HAZTune : public HAZBasic {
  public:
    int32_t Configure(zNMEHazard* h) override;
    void Render(zNMEHazard* h) override;

  protected:
    virtual float Life() const = 0;
    virtual float Size() const = 0;
    virtual xVec3 RenderScale() const { return {1.0f, 1.0f, 1.0f}; }
    virtual float RenderAlpha(const zNMEHazard*) const { return 1.0f; }
    // size = start + f (end - start)
    static void Grow(zNMEHazard* h);
};

namespace TuneBorn {
class HAZTuneBorn : public HAZTune {
  public:
    void ScenePostInit() override;
    void Update(zNMEHazard* h, float dt) override;
    void EmitNormalNotes(zNMEHazard* h);

  protected:
    float Life() const override { return 1.0f; }
    float Size() const override { return 1.0f; }
};
} // namespace TuneBorn
namespace TuneBang {
class HAZTuneBang : public HAZTune {
  public:
    void Update(zNMEHazard* h, float dt) override;
    void BubbleCannon(zNMEHazard* h);

  protected:
    float Life() const override { return 0.75f; }
    float Size() const override { return 0.5f; }
    xVec3 RenderScale() const override { return {0.25f, 0.25f, 1.0f}; }
};
} // namespace TuneBang
namespace TuneBoom {
class HAZTuneBoom : public HAZTune {
  public:
    void ScenePostInit() override;
    void Update(zNMEHazard* h, float dt) override;
    void BubbleBlast(zNMEHazard* h);

  protected:
    float Life() const override { return 0.15f; }
    float Size() const override { return 1.0f; }
    float RenderAlpha(const zNMEHazard* h) const override { return 0.75f * (1.0f - h->fraction); }
};
} // namespace TuneBoom
namespace TuneFlyt {
class HAZTuneFlyt : public HAZTune {
  public:
    void ScenePostInit() override;
    void Update(zNMEHazard* h, float dt) override;
    void Cleanup(zNMEHazard* h) override { Stuff_Cleanup(h); }

  protected:
    float Life() const override { return 0.75f; }
    float Size() const override { return 0.5f; }
    xVec3 RenderScale() const override { return {0.25f, 0.25f, 1.0f}; }
};
} // namespace TuneFlyt
