// The frogfish: a boss (type 95, "Enemy:VQ:FrogFish") that fights alone in a round arena.
// It charges at the player across the floor; a charge that runs out over the rim skids and
// either teeters on the edge (the only time its body can be hurt) or ends in a stomp from the
// air. Three stages of health: charges only, then tongue attacks from a perch outside the
// arena (its tongue is another enemy, "TONGUE_SPIN") mixed with charges. A hand-written state
// machine, no goal brain.
#pragma once

#include "core/collision/xCollide.h"
#include "core/math/xMath3.h"
#include "core/snd/xSndMgr.h"
#include "game/enemy/zNMECommon.h"
#include "game/enemy/zNMEHealthMeter.h"
#include "game/sound/zStreamedSound.h"

#include <cstdint>

struct xAnimTable;
struct PuffEmitter;

// The model's bones the fight reads: the head (bound, camera), the mouth (blob launch), the
// feet (dust). A bone the model lacks reads as the model's root.
constexpr uint32_t FROGFISH_BONE_HEAD = 3;
constexpr uint32_t FROGFISH_BONE_MOUTH = 37;
constexpr uint32_t FROGFISH_BONE_FOOT_L = 54;
constexpr uint32_t FROGFISH_BONE_FOOT_R = 58;

enum eFFBossState : int32_t {
    FFBOSS_WAIT = 0,
    FFBOSS_CHARGE = 1,
    FFBOSS_SKID = 2,
    FFBOSS_SPARE3 = 3,
    FFBOSS_WINDUP = 4,
    FFBOSS_TEETER = 5,
    FFBOSS_STOMP = 6,
    FFBOSS_CHARGE_LANDED = 7,
    FFBOSS_STOMP_LANDED = 8,
    FFBOSS_TONGUE_DONE = 9,
    FFBOSS_RECOVER = 10,
    FFBOSS_FLINCH = 11,
    FFBOSS_TONGUE = 12,
    FFBOSS_TONGUE_SETUP = 13,
    FFBOSS_TONGUE_HURT = 14,
    FFBOSS_STUNNED = 15,
    FFBOSS_STUN_END = 16,
    FFBOSS_JUMP_IN = 17,
    FFBOSS_DYING = 18,
    FFBOSS_DEAD = 19,
};

enum eFFBossLocation : int32_t {
    FFLOC_OPPOSITE_RIM = 0,
    FFLOC_NEAREST_RIM = 1,
    FFLOC_PERCH = 2,
    FFLOC_PERCH_APPROACH = 3,
};

enum eFFBossCameraState : int32_t {
    FFCAM_FOLLOW = 0,
    FFCAM_SHOW_APPROACH = 1,
    FFCAM_PAN_TO_PERCH = 2,
    FFCAM_HOLD_PERCH = 3,
    FFCAM_PAN_TO_PLAYER = 4,
    FFCAM_HOLD_TONGUE = 5,
    FFCAM_RETURN = 6,
};

// The fight's sound groups (indices into `sounds`).
enum eFFSound : int32_t {
    FFSND_STOMP,
    FFSND_CHARGE_PREP,
    FFSND_CHARGE, // not played by the fight
    FFSND_HIT,
    FFSND_SMASH,
    FFSND_SPIT,
    FFSND_TAUNT,
    FFSND_YELP,
    FFSND_LAND,
    FFSND_TEETER,
    FFSND_RECOVER,
    FFSND_MAD, // not played by the fight
    FFSND_ROAR,
    FFSND_TONGUE_BITE,
    FFSND_DEAD,
    FFSND_FOOTSTEP_WALK,
    FFSND_FOOTSTEP_RUN,
    FFSND_SKID,
    FFSND_TONGUE_TAUNT,
    FFSND_TONGUE_DOWN,
    FFSND_COUNT
};
extern const char* const gStrFrogFishSound[FFSND_COUNT];

// The fight's one-liners (indices into `oneLiners`): the hit lines, the hints, the comments,
// the intros and the phlegm line.
enum : int32_t {
    FFLINE_FF_HIT = 0,
    FFLINE_QEL_HIT = 1,
    FFLINE_HINT_ATTACK0 = 2,
    FFLINE_HINT_ATTACK1 = 3,
    FFLINE_HINT_ATTACK2 = 4,
    FFLINE_HINT_NOW = 5,
    FFLINE_VQ_COMMENT = 6,
    FFLINE_QEL_COMMENT = 7,
    FFLINE_VQ_INTRO = 8,
    FFLINE_QEL_INTRO = 9,
    FFLINE_QEL_PHLEGM = 10,
    FFLINE_COUNT = 11
};
// Eleven lines and an empty record that ends the table.
extern zStreamedSound FFOneLinersData[FFLINE_COUNT + 1];

// The boss camera's fifteen values (the profile and rates of the two-target camera).
extern const float cfg_frogfishCam[15];
// The puff emitters of the landing ring, the feet and the charge trail, and the point above
// the frog the landing ring comes from.
extern const PuffEmitter FFdustWhirl;
extern const PuffEmitter FFpuffFeet;
extern const PuffEmitter FFpuffTrail;
extern const xVec3 FFvec_emitOffset;

// The fight's animations by index (0 is no state) and their hashes.
enum : int32_t {
    FFANIM_UNKNOWN,
    FFANIM_IDLE,
    FFANIM_WALK_LEFT,
    FFANIM_WALK_RIGHT,
    FFANIM_TAUNT1,
    FFANIM_HIT,
    FFANIM_RECOVER,
    FFANIM_MELEE_PREP,
    FFANIM_MELEE_HOVER,
    FFANIM_MELEE_LOOP,
    FFANIM_MELEE_DONE,
    FFANIM_CHARGE_PREP,
    FFANIM_CHARGE_LOOP,
    FFANIM_CHARGE_SKID,
    FFANIM_CHARGE_DONE,
    FFANIM_CHARGE_RESET,
    FFANIM_CHARGE_TEETER,
    FFANIM_ANGRY_ARENA,
    FFANIM_FURIOUS_ARENA,
    FFANIM_FURIOUS_TRENCH,
    FFANIM_IDLE_HIDE,
    FFANIM_TAUNT2,
    FFANIM_TONGUE_PREP,
    FFANIM_TONGUE_LOOP,
    FFANIM_TONGUE_DONE,
    FFANIM_HIT2,
    FFANIM_STUN_PREP,
    FFANIM_STUN_LOOP,
    FFANIM_STUN_DONE,
    FFANIM_UP,
    FFANIM_DOWN,
    FFANIM_IDLE_LOB,
    FFANIM_LOB,
    FFANIM_COUNT
};
extern const char* const gStrFrogFishAnim[FFANIM_COUNT];
extern uint32_t gHashFrogFishAnim[FFANIM_COUNT];

// The static tuning (no INI keys).
struct FrogfishConfig {
    int32_t stageHealth[3];
    float chargeBoundRadius;
    xVec3 chargeBoundOffset; // along the body's right, up and at
    float chargeSpeed;
    float meleeRadius;
    float skidDecel;
    float hitSkidDecel;
    float knockback;
    int32_t blobHazard;
    float blobLob[3];
    xVec3 blobMouthPoint; // in the mouth bone's space
    float blobLobExtra[2];
    float arenaCentreX, arenaCentreZ;
    float approachRadius;
    float chargeRadius;
    float rimRadius;
    float arenaJumpTime, arenaJumpGravity;
    float perchJumpTime, perchJumpGravity;
    float turnRate; // radians a second
};
extern const FrogfishConfig cfg_frogfish;
extern NMEShadParms cfg_shadparm_frogfish;

constexpr int32_t FF_ATTACK_SEQ = 12;
// Per stage, the attack types in order (0 charges, 1 spinning tongue, 2 slamming tongue).
extern const int32_t gFFBossAttackTypes[3][FF_ATTACK_SEQ];
// Per stage, the damage after which the next attack of the sequence comes.
extern const int32_t gFFBossDamageToSwitchAttack[3];
// The perch outside the arena where the frog sits for tongue attacks.
extern const xVec3 svTongue;

class zNMEFrogfish : public zNMECommon {
  public:
    ~zNMEFrogfish() override = default;

    // A new table "zNMEFrogFish" when none is given; the 32 fight animations, no transitions.
    xAnimTable* CreateAnimTable(xAnimTable* table) override;
    // The common init, the dust particle kinds, the intro timers.
    void Init(xEntAsset* asset) override;
    // "Shrapnel", the animation hashes, the rumble, fragments and tongue found by name.
    void Setup() override;
    // The common reset; waiting, stage 3 (not started), health 1.
    void Reset() override;
    // The bound sphere on the head bone.
    void BUpdate(xVec3* pos) override;
    // One frame of the fight.
    void Process(float dt) override;
    // Draws the health bar.
    void RenderHud() override;
    // The common destroy; the boss camera goes.
    void Destroy() override;
    // The frogfish has no brain.
    void SelfSetup() override {}
    uint8_t ColChkFlags() const override { return 0; }
    uint8_t ColPenFlags() const override { return 0; }
    uint8_t ColChkByFlags() const override { return 0x18; }
    uint8_t ColPenByFlags() const override { return 0x18; }
    uint8_t PhysicsFlags() const override { return 0; }
    void CreateConfig(const char* name) override;
    // Event 718 starts the fight, 87 and 88 are taken and ignored; damage only while
    // teetering. 1 when handled.
    int32_t TypeHandleMail(NMEMsg* mail) override;
    int32_t IsAlive() override { return state != FFBOSS_DEAD ? 1 : 0; }
    uint32_t WannaPoolShadow() override { return 2; }
    uint32_t DfltVulnFlags() const { return 0xC0000001u; }

    // The damage branch of the mail.
    int32_t FrogfishMailDamage(NMEDamageInfo* info);
    // The location about the arena; another value leaves `out` alone.
    void CalcPos(xVec3* out, eFFBossLocation loc) const;
    // The only way the state changes: the same state runs nothing; while dying only
    // FFBOSS_DEAD is taken.
    void EnterState(eFFBossState s);
    void StageIncrement();
    void AttackIncrement();
    bool IsTongueAttackNext() const;
    // Within meleeRadius (strict); AttackHit also wants the player in front.
    bool LungeHit() const;
    bool AttackHit() const;
    void DoDamageAndKnockback();
    bool IsTeeterOk() const;
    void CalcJump(eFFBossLocation loc);
    // One step of the jump; true when it is over.
    bool EvalJump(float dt, float duration, bool face);
    // One blob at the player when hurt in this stage; the launcher's result, else 0.
    int32_t ReadyAimFire();
    // Starts the animation state; curAnim = id, or 0 when it failed. Answers curAnim.
    uint32_t PlayExplicitAnim(uint32_t animId, int32_t force);

    // The attack type of the stage's sequence entry: 0 past its end or for a stage without a
    // row, and charges in place of tongue attacks when the scene has no tongue.
    int32_t AttackTypeAt(int32_t stg, int32_t index) const;
    // Whether the model has the bone's matrix.
    bool HasBone(uint32_t bone) const;
    // The world position of the bone; the root's when the model lacks it.
    xVec3 BoneWorld(uint32_t bone) const;

    // ---- the presentation (camera, sounds, one-liners, effects, bar) ----
    // The boss camera made at the first call (until Destroy), then the camera state's step:
    // its targets, timer and glide.
    void UpdateCam(float dt);
    // A new camera state runs its entry (timers, glides, the player's control); the same
    // state again does nothing.
    void SetCamState(eFFBossCameraState s);
    // One sound of the group (eFFSound) on the frog; a value of -1 passes no volume. The
    // sound handle; -1 for none.
    int32_t SoundPlayEffect(int32_t sound, float value);
    // Stops the teeter's loop when it plays; its handle -1.
    void TeeterSoundStop();
    // The hint, comment and intro one-liners by their timers.
    void OneLinersUpdate(float dt);
    // The one-liner of that index asked to play, when the list holds it.
    void OneLinerPlay(int32_t line);
    // The melee rumble at the intensity for the active pad; nothing without the rumble.
    void RumbleAndShake(float intensity);
    // Footsteps, foot and trail puffs, skid and slam fragments by the animation playing.
    void FeetFXUpdate(float dt);
    // The landing's ring of dust about the frog.
    void LandingDust();
    // The fragment asset (one of frag*) set off from the frog's model; nothing without it.
    void LaunchFrag(const void* frag);
    // The current stage's bar segment takes `health`.
    void MeterUpdate();
    void MeterRender();
    // The tongue's state (its TS_ values) set by the frog.
    void MinionEnterState(int32_t tongueState);
    // Set-up of the presentation: the sound groups, the one-liners and the bar.
    void PresentationSetup();
    // The boss camera leaves the camera group and is destroyed.
    void CamDestroy();

    int32_t stage = 3;
    int32_t attackType = 0;
    int32_t attackIndex = 0;
    int32_t damageSinceSwitch = 0;
    int32_t health = 1;
    uint32_t curAnim = 0;
    const FrogfishConfig* config = &cfg_frogfish; // CreateConfig installs it again
    eFFBossState state = FFBOSS_WAIT;
    xVec3 travelDir = {0.0f, 0.0f, 1.0f};
    float speed = 0.0f;
    float stateTimer = 0.0f;
    xParabola jump = {};
    float jumpElapsed = 0.0f;
    uint8_t teeterWarned = 0;
    uint8_t windupSounded = 0;
    uint8_t stompHitPlayer = 0;
    uint8_t resumeAfterTaunt = 0;
    xBase* meleeRumble = nullptr;
    const void* fragStompL = nullptr;
    const void* fragStompR = nullptr;
    const void* fragSlam = nullptr;
    const void* fragSkid = nullptr;
    zNMECommon* minion = nullptr;
    xVec3 camFocus = {};
    xVec3 camTarget2 = {};
    xVec3 camFrom = {};
    xVec3 camTo = {};
    eFFBossCameraState camState = FFCAM_FOLLOW;
    float camTimer = -1.0f;
    float camBlend = 0.0f;
    float camBlendTime = 1.0f;
    uint8_t firstTongue = 1;
    int32_t teeterSound = -1;
    int32_t deathSound = -1;
    float fxTimer = 0.0f;
    float lineTimers[3] = {8.0f, 13.0f, 18.0f};
    float introTimers[2] = {0.5f, 1.5f};
    uint8_t introDone[2] = {0, 0};
    uint8_t tongueSounded = 0;
    uint8_t roarSounded = 0;
    uint8_t camCreated = 0;
    iSndGroupHandle sounds[FFSND_COUNT] = {};
    zStreamedSoundList oneLiners = {0, nullptr};
    NMEHealthMeter::MeterData meter;

  private:
    // The frame's state step; t1 the animation time after this frame, d its duration.
    void StateUpdate(float dt, float t, float t1, float d);
    // The stage logic with a fallback (FFBOSS_SPARE3: none).
    void StageLogic(eFFBossState fallback);
    // The stomp landing shared by the stomp and the recovery.
    void LandStomp();
    xVec3 PlayerPos() const;
    bool HasPlayer() const;
    bool Ends(int32_t anim, float t1, float d) const {
        return curAnim == gHashFrogFishAnim[anim] && t1 > d;
    }
    bool Playing(int32_t anim) const { return curAnim == gHashFrogFishAnim[anim]; }
    float AnimLength(int32_t anim) const;
    float TurnToPlayer(float dt, float rate);
    void Face(const xVec3& dir);
    bool InsideRim() const;
    xVec3& Pos();
};

// The frogfish of the enemy's entity, or null when the entity is no frogfish.
zNMEFrogfish* zNMEFrogfishFromEnt(xEnt* ent);
