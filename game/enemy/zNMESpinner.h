// The spinner: a melee robot whose attack is a whirling spin. Once the player steps into its
// arena it winds up, spins and chases him, hurting and knocking back whatever its spinning
// head touches (the player, other enemies, breakable objects) and batting the bowling ball
// aside. When the player leaves it spins home and winds down; right after it has hurt him it
// keeps its distance or taunts. A ribbon trails its head; bubbles and a dust whirl mark the
// spin.
#pragma once

#include "core/fx/xFXRibbon.h"
#include "game/enemy/zNMEMelee.h"
#include "game/enemy/zNMEParFX.h"

#include <cstdint>

struct RwTexture;

constexpr int32_t NME_GOAL_SPINAWARE = NMEGoalID('E', 6);
constexpr int32_t NME_GOAL_SPINBATTLE = NMEGoalID('E', 7);

// The spinner's bones: its head (the hit sphere, the ribbon's joints) and the ribbon's far
// end.
constexpr uint32_t SPINNER_BONE_HEAD = 27;
constexpr uint32_t SPINNER_BONE_TAIL = 13;

namespace Spinner::Config {
struct Record {
    int32_t hitPoints;
    float unused;
};
extern const Record cfg_spinner_v1, cfg_spinner_v2, cfg_spinner_v3;
extern const Record* const cfg_spin[10]; // v1, v1, v2, v3, then null
} // namespace Spinner::Config

namespace Spinner::Aware {
extern const float wt_person_v1[3], wt_person_v2[3], wt_person_v3[3];
extern const float* const wt_person[10];
extern const int32_t choices[3];
} // namespace Spinner::Aware

namespace Spinner {
extern const NMEHelpBound::BndData bnd_info;       // radius 1.0, 1.0 up
extern const NMEHelpBound::BndData bnd_infoBigMan; // radius 2.5, 2.5 up
} // namespace Spinner

// A ribbon's description, as enemies trail them.
namespace NMEHelpRib {
struct RibData {
    uint8_t enabled;
    uint8_t blendMode; // 0 alpha, 1 additive, 2 additive with glow
    uint8_t reconfigure;
    const char* texture;
    const xFXRibbon::curve_node* curve;
    int32_t curveKeys;
    float life;
    float pivot;
    xFXRibbon::config_type config; // built at run time
    int32_t jointInterval;
    float jointLife;
    float sizeScale;
    const RwTexture* textureAsset; // found at set-up; null for none
    uint32_t textureId;            // nonzero: looked up each time the config is built
    // The ribbon configuration from the record's fields.
    void BuildConfig();
};
} // namespace NMEHelpRib

namespace SpinBattle::WormHead {
extern const xFXRibbon::curve_node curvedata[4];
extern NMEHelpRib::RibData rib_WormHead;
} // namespace SpinBattle::WormHead
namespace SpinBattle::FX::Bubbles {
extern int8_t enable, frq_emit, num_emit;
} // namespace SpinBattle::FX::Bubbles
namespace SpinBattle::Dust {
extern const xVec3 vec_emitOffset;
extern const PuffEmitter dustWhirl;
} // namespace SpinBattle::Dust

class zNMESpinner : public zNMEMelee {
  public:
    ~zNMESpinner() override = default;

    const zNMEMeleeMember& Member() const override;
    const int32_t* const* HitPointTable() const override;
    xGoalProcessCallback SeePlayerCallback() const override { return Spin_SeePlyr; }

    // Twenty-four states "zNMESpinner", six end-of-animation transitions.
    xAnimTable* CreateAnimTable(xAnimTable* table) override;
    // The frame's init; the dust particle system made for the scene's first spinner.
    void Init(xEntAsset* asset) override;
    // The standard set-up; the worm-head ribbon's texture.
    void Setup() override;
    // The big bound while the standard process runs, else the normal one.
    void BUpdate(xVec3* pos) override;
    // 8 not seen, 5 near, 4 engage, 0 inside; by en_defcon (0 the callback, 1 aware, 2
    // battle). A player on the radius counts as inside.
    uint32_t VisionTarget(xEnt* target, int32_t defcon, int32_t unused) const override;

    static int32_t Spin_SeePlyr(xGoal* goal, void* cbdata, en_trantype* kind, float dt,
                                void* data);

    // Whether the model has the bone (its matrix is there to read).
    bool HasBone(uint32_t bone) const;
    // The bone's world position; false without it.
    bool BoneWorld(uint32_t bone, xVec3* out) const;

    int32_t bigBound = 0;

  protected:
    uint32_t KindAnimPick(int32_t gid, en_npcgspot spot) override;
    void RunStandard(float dt) override;
};

// The spinner's aware goal: the frame's.
class zNMEGoalSpinAware : public zNMEGoalMeleeAware {
  public:
    explicit zNMEGoalSpinAware(int32_t id) : zNMEGoalMeleeAware(id) {}
};

// The spinner's whole fight: wind up, spin after the player, spin home, wind down.
class zNMEGoalSpinBattle : public zNMEGoalCommon {
  public:
    explicit zNMEGoalSpinBattle(int32_t id) : zNMEGoalCommon(id) {}

    int32_t Enter(float dt, void* data) override;
    int32_t Resume(float dt, void* data) override;
    int32_t Exit(float dt, void* data) override;
    int32_t Suspend(float dt, void* data) override { return Exit(dt, data); }
    int32_t Process(en_trantype* kind, float dt, void* data) override;

    void PursueAndDestroy(zNMESpinner* robot, float dt);
    int32_t RetreatAndFinish(zNMESpinner* robot, float dt);
    void StepAwayFromTheTamb(zNMESpinner* robot, float dt);
    void WormsAreMean(zNMESpinner* robot);
    int32_t ColChk_BBall(zNMESpinner* robot);
    void RibbonLoop(zNMESpinner* robot);

    float tmr_battle = 0.0f;
    int8_t cnt_bball = 0;
    int8_t cnt_player = 0;
    int8_t cnt_sphere = 0;
    int8_t cnt_ribbon = 0;
    int8_t cnt_bubble = 0;
    xFXRibbon* ribbon = nullptr;

  private:
    void Begin(zNMESpinner* robot);
};
