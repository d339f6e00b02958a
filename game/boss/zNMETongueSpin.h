// The frogfish's tongue (type 100, "NME_TYPE_TONGUESPIN"): an enemy of its own that burrows
// under the arena floor during the frog's tongue attacks, surfaces near the player (or toward
// the frog) and either spins after the player until it touches them (attack type 1) or slams
// down beside them until a slam hits (attack type 2). Damage to it comes off the frog's stage
// health; an area stun holds tongue and frog together. It leaves bubbles, a swirl ribbon,
// dirt puffs and burrow marks behind, and steps the frog's camera through the first attack.
// No brain, no configuration of its own.
#pragma once

#include "core/fx/xDecal.h"
#include "core/fx/xFXRibbon.h"
#include "core/math/xMath3.h"
#include "core/model/xModel.h"
#include "core/snd/xSndMgr.h"
#include "game/enemy/zNMECommon.h"
#include "game/enemy/zNMEHazard.h"

#include <cstdint>

class zNMEFrogfish;
struct xCollis;
struct xRay3;
struct xScene;
struct xAnimTable;

enum eTongueSpinState : int32_t {
    TS_BURIED = 0,
    TS_BURROW_START = 1,
    TS_SURFACE = 2,
    TS_ATTACK = 3,
    TS_REBURROW = 4,
    TS_DOWN = 5,
    TS_DONE = 6,
    TS_HURT = 7,
    TS_STUNNED = 8,
    TS_SPARE9 = 9,
};

// The tongue's animations by index (0 is no state).
enum : int32_t {
    TSANIM_UNKNOWN,
    TSANIM_IDLE,
    TSANIM_HIT,
    TSANIM_ATTACK1_PREP,
    TSANIM_ATTACK1_LOOP,
    TSANIM_ATTACK1_DONE,
    TSANIM_ATTACK2,
    TSANIM_STUN_PREP,
    TSANIM_STUN_LOOP,
    TSANIM_STUN_DONE,
    TSANIM_UP,
    TSANIM_DOWN,
    TSANIM_COUNT
};
extern const char* const gStrTongueSpinAnim[TSANIM_COUNT];
extern uint32_t gHashTongueSpinAnim[TSANIM_COUNT];

// Its sound groups.
enum : int32_t {
    TSSND_CONE_RELEASE,
    TSSND_BURROW,
    TSSND_UP,
    TSSND_SPIN_LOOP,
    TSSND_SLAM,
    TSSND_HURT,
    TSSND_COUNT
};
extern const char* const gStrTongueSpinSound[TSSND_COUNT];

// The bones the tongue reads: the ribbon and the slam run from the first to the tip.
constexpr uint32_t TONGUE_BONE_BASE = 17;
constexpr uint32_t TONGUE_BONE_TIP = 20;

// The floor ray of the burrow marks (the landable scene; tests put in their own floor).
extern void (*zNMETongueSpin_FloorRay)(xScene*, xRay3*, xCollis*);

class zNMETongueSpin : public zNMECommon, public HAZNotify {
  public:
    ~zNMETongueSpin() override = default;

    // A new table "zNMETongueSpin" when none is given; its eleven animations, no transitions.
    xAnimTable* CreateAnimTable(xAnimTable* table) override;
    // The common init; the enemy module drives it (no update of its own); no ribbon.
    void Init(xEntAsset* asset) override;
    // "Shrapnel", the frog by name (only a frogfish), the animation hashes, the sounds, the
    // burrow marks and the ribbon's texture.
    void Setup() override;
    // The common reset; buried, no stun, no ribbon, no sounds held.
    void Reset() override;
    // A sphere at pos raised by its radius: 0.7 for slams, else 1.0. Nothing without the frog.
    void BUpdate(xVec3* pos) override;
    void Process(float dt) override;
    void SelfSetup() override {}
    uint8_t ColChkFlags() const override { return 0; }
    uint8_t ColPenFlags() const override { return 0; }
    uint8_t ColChkByFlags() const override { return 0x18; }
    uint8_t ColPenByFlags() const override { return 0x18; }
    uint8_t PhysicsFlags() const override { return 0; }
    // Damage (kind 3), engine events (kind 1) and the area stun (kind 26); 1 when handled.
    int32_t TypeHandleMail(NMEMsg* mail) override;
    uint32_t WannaPoolShadow() override { return 2; }
    uint32_t DfltVulnFlags() const { return 0xD0000001u; }
    // The splat it leaves tells it when the player walks in; nothing comes of it.
    int32_t Notify(int32_t, zNMEHazard*) override { return 0; }

    // The same state runs nothing; leaving the attack gives the ribbon back; the spinning and
    // burrowing sounds stop outside the states that keep them. Without the frog the tongue
    // stays buried.
    void EnterState(eTongueSpinState s);
    int32_t TongueSpinMailDamage(NMEDamageInfo* info);
    // A surfacing point for the frog's attack type; on success the tongue stands there.
    void ChooseLocation();
    // Beside the player (near) or toward the frog (far); false when a near point falls
    // outside the arena.
    bool PickRandomPointInArena(xVec3* out, bool nearPlayer);
    // The spinning tongue against the player: a sphere each call, a column every third.
    bool ColChk_Player();
    // The slam's swept sphere from the base bone to the tip; one hit a slam.
    void DoCapsuleTests();
    void RibbonLoop();
    void FXUpdate(float dt, float t1, float duration, float t);
    // Starts the animation; curAnim = id, or 0 when it failed.
    uint32_t PlayExplicitAnim(uint32_t animId, int32_t force);
    // The sound of the group (TSSND_*) on the tongue; -1 for none.
    iSndHandle PlaySound(int32_t sound);
    // The world position of the bone; the root's when the model lacks it.
    xVec3 BoneWorld(uint32_t bone) const;

    zNMEFrogfish* boss = nullptr;
    uint32_t curAnim = 0;
    eTongueSpinState state = TS_BURIED;
    float stunTimer = 0.0f;
    float reburrowTimer = 0.0f;
    float surfaceTimer = 0.0f;
    uint8_t slamHitPlayer = 0;
    uint8_t slamSounded = 0;
    uint8_t locationChosen = 0;
    int8_t contactCountdown = 3;
    int8_t bubbleCountdown = 1;
    int8_t ribbonCountdown = 1;
    xFXRibbon* ribbon = nullptr;
    xVec3 pushVel = {};
    float pushTimer = 0.0f;
    iSndHandle burrowSound = -1;
    iSndHandle spinSound = -1;
    float moveSpeed = 0.0f;
    iSndGroupHandle sounds[TSSND_COUNT] = {};
    xDecalEmitter gopherDecal;
    RwRaster* ribbonRaster = nullptr;

    // Seconds until the next burrow mark, shared by every tongue.
    static inline float sTongueNextEmit = 0.0f;

  private:
    void ConfigureDecal();
    void ConfigureRibbon();
    void SurfaceCamStep();
    void SplatHazard(const xVec3& at);
    bool Ends(int32_t anim, float t1, float d) const {
        return curAnim == gHashTongueSpinAnim[anim] && t1 > d;
    }
    bool Playing(int32_t anim) const { return curAnim == gHashTongueSpinAnim[anim]; }
    bool HasBone(uint32_t bone) const;
    bool HasModel() const { return ent.model != nullptr && ent.model->Mat != nullptr; }
    xVec3& Pos() { return ent.model->Mat[0].pos; }
};

// The tongue of the enemy's entity, or null when the entity is no tongue.
zNMETongueSpin* zNMETongueSpinFromEnt(xEnt* ent);
