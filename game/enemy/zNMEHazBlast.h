// Blasts and the plain kinds built like them: hazards that sit at one place (or drift), grow
// from a start radius to an end radius over a short life and hurt what is near them (the
// enemy explosion, the turret shell's, the exploding tiki's, the rurade-z-azod's and the
// hammer throw's); sound-only impacts, the rising generic ball, a model that merely exists;
// and the three slam waves, pure effect: a bubble ring and rising dust rings at the ground.
//
// Type data: kindF[0], kindF[1] the start and end radius, radius the current one, vel the
// drift; the record's kindW[0] the puff countdown (float seconds, never below -1), kindW[1]
// the area-damage mark (1 once the one-shot area effect happened).
#pragma once

#include "core/collision/xBound.h"
#include "game/enemy/zNMEHazBasic.h"

#include <cstdint>

struct xBase;

// A puff emitter's tuning, in the field order of the enemy particles' puff emitter: kind;
// a float; colour; six floats; four bytes; two floats.
struct HAZPuff {
    int32_t kind;
    float size;
    uint8_t rgba[4];
    float f[6];
    uint8_t b[4];
    float g[2];
};

// A ring of puffs of the emitter around `at` with that radius, rising by `vel` (may be null).
// Tests watch the rings through it; by default it is the particle ring below.
extern void (*HAZ_PuffRing)(const HAZPuff& puff, const xVec3& at, float radius, const xVec3* vel);
void HAZ_PuffRingEmit(const HAZPuff& puff, const xVec3& at, float radius, const xVec3* vel);

// How a blast kind differs from the explosion.
struct HAZBlastRow {
    uint32_t flags;
    float life;
    float r0, r1;
    int32_t growth;     // 0: f; 1: f^3; 2: 1 - (1 - f)^3
    int32_t contact;    // 0: every frame, full radius; 1: every frame, 0.75 x radius; 2: once,
                        // inside the area effect, 0.75 x radius
    float areaAt;       // the area effect at the first update past this fraction
    int32_t area;       // 0: as the explosion; 1: the tiki's check; 2: the rurade-z-azod's (0.75
                        // x radius, at the model's position)
    int32_t drifts;     // moves by its velocity
    uint32_t slamCount; // the first frame's bubble slam (0: none)
    float slamP, slamQ;
    int32_t alphaRule; // 0: 0.55 (1 - f); 1: 0.75 (1 - s(f))
    xVec3 scale;
    float scaleBy;
    int32_t puffFrames;
    const HAZPuff* boomage;
    const HAZPuff* smokage;
};

class HAZBlast : public HAZBasic {
  public:
    explicit HAZBlast(const HAZBlastRow& r) : row(r) {}
    void ScenePostInit() override;
    int32_t Configure(zNMEHazard* h) override;
    void Update(zNMEHazard* h, float dt) override;
    void Render(zNMEHazard* h) override;

    const HAZBlastRow& row;

  protected:
    // The one-shot area effect (the mark and flag 0x40 are set by the caller).
    virtual void AreaEffect(zNMEHazard* h, float f);
    // Every frame after the area step: the tiki's special contact.
    virtual void AfterArea(zNMEHazard*) {}
    // Player contact: notify once, then the damage (knock-back kind 2 with an owner).
    void HurtPlayer(zNMEHazard* h, float r);
};

namespace Explode {
class HAZExplode : public HAZBlast {
  public:
    HAZExplode();
};
} // namespace Explode
namespace TurBoom {
class HAZTurBoom : public HAZBlast {
  public:
    HAZTurBoom();
};
} // namespace TurBoom
namespace BuckOBoom {
class HAZBuckOBoom : public HAZBlast {
  public:
    HAZBuckOBoom();
};
} // namespace BuckOBoom
namespace MachoBowlExplosion {
class HAZMachoBowlExplosion : public HAZBlast {
  public:
    HAZMachoBowlExplosion();
};
} // namespace MachoBowlExplosion
namespace TikiBoom {
class HAZTikiBoom : public HAZBlast {
  public:
    HAZTikiBoom();

  protected:
    // The tiki check over the enemy and object grids: sphere of 5.0 at the model.
    void AreaEffect(zNMEHazard* h, float f) override;
    // Near the car (event 54, -1), the duo (Hit) or a sliding player.
    void AfterArea(zNMEHazard* h) override;
};
// One entity met by the tiki check (returns 1: the walk goes on).
struct ExplodeCollChkData {
    xBase* owner;
    xBound bound;
    int32_t operator()(xEnt& ent);
};
} // namespace TikiBoom

// The plain kinds.
namespace Impact {
class HAZImpact : public HAZBasic {
  public:
    int32_t Configure(zNMEHazard* h) override;
    void Update(zNMEHazard* h, float dt) override;
};
} // namespace Impact
namespace Generic {
class HAZGeneric : public HAZBasic {
  public:
    int32_t Configure(zNMEHazard* h) override;
    void Update(zNMEHazard* h, float dt) override;
};
} // namespace Generic
namespace Exist {
class HAZExist : public HAZBasic {
  public:
    int32_t Configure(zNMEHazard* h) override;
    void Update(zNMEHazard* h, float dt) override;
    void Render(zNMEHazard* h) override;
};
} // namespace Exist

// The slam waves: small (13), medium (14), large (15).
struct HAZSlamRow {
    float life, r0, r1, drop;
    uint32_t slamCount;
    float slamP, slamQ;
    int32_t puffFrames;
    float riseBase, riseSpread;
    const HAZPuff* puff;
};
class HAZSlamWave : public HAZBasic {
  public:
    explicit HAZSlamWave(const HAZSlamRow& r) : row(r) {}
    void ScenePostInit() override;
    int32_t Configure(zNMEHazard* h) override;
    void Update(zNMEHazard* h, float dt) override;
    const HAZSlamRow& row;
};
namespace SlamWaveSM {
class HAZSlamWaveSM : public HAZSlamWave {
  public:
    HAZSlamWaveSM();
};
} // namespace SlamWaveSM
namespace SlamWaveMD {
class HAZSlamWaveMD : public HAZSlamWave {
  public:
    HAZSlamWaveMD();
};
} // namespace SlamWaveMD
namespace SlamWaveLG {
class HAZSlamWaveLG : public HAZSlamWave {
  public:
    HAZSlamWaveLG();
};
} // namespace SlamWaveLG

// The float a hazard keeps in one of its kind words (the puff countdown, a timer).
float HAZ_KindFloat(const zNMEHazard& h, int32_t word);
void HAZ_SetKindFloat(zNMEHazard& h, int32_t word, float v);
// Counts a kind's emission countdown down by dt (never below -1); true when it fell below 0,
// after reloading it with that many frame times.
bool HAZ_CountDown(zNMEHazard& h, int32_t word, float dt, float frames);
// The particle kinds a handler needs in the scene.
void HAZ_InviteParticles(const int32_t* kinds, int32_t count);
