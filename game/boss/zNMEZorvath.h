// Zorvath, the final boss (type 98, "Enemy:VQ:Zorvath"): he stands at the centre of a round
// arena on the world's origin and fights in three stages. He fires a hose (stage 0) or
// lightning (stages 1 and 2) at the player; after enough missed attacks he taunts and looks
// through his own eyes, charging and firing a beam at the player. A beam that reaches the
// figure runs along five deflectors; with all five turned it comes back into his bucket and
// stuns him, and only then can the player's missile hurt him. A hand-written state machine,
// no goal brain.
//
// The boss's drawing, cameras, fire, sounds and collision objects live in their own modules
// (zNMEZorvathRender, zCamZorvath, zNMEZorvathFire, zNMEZorvathSound, zNMEZorvathBeam); their
// data is embedded here as one record each, their operations are members of this class.
#pragma once

#include "core/math/xColor.h"
#include "core/math/xMath3.h"
#include "core/math/xQuat.h"
#include "core/snd/xSndMgr.h"
#include "game/boss/zCamZorvath.h"
#include "game/boss/zNMEZorvathBeam.h"
#include "game/boss/zNMEZorvathFire.h"
#include "game/boss/zNMEZorvathRender.h"
#include "game/boss/zNMEZorvathSound.h"
#include "game/enemy/zNMECommon.h"
#include "game/enemy/zNMEHealthMeter.h"
#include "platform/model/iModel.h"

#include <cstdint>

struct xAnimTable;
struct xAnimTransition;
struct xAnimSingle;
struct xRay3;
struct _zScript;
struct RwIm3DVertex;
struct xJSPHeader;

class zNMEZorvath;

constexpr int32_t NPC_TYPE_ZORVATH = 98;

// The bosses' common class: no fields, no operations of its own.
class zNMEBoss : public zNMECommon {
  public:
    ~zNMEBoss() override = default;
};

// The fight's states; bit 0x1000 marks the point-of-view phase.
enum : uint32_t {
    ZORV_IDLE = 1,
    ZORV_FIRE = 2,
    ZORV_TAUNT = 3,
    ZORV_STUN = 4,
    ZORV_DEFEND = 5,
    ZORV_MINIONS = 6,
    ZORV_POV = 0x1000,
    ZORV_POV_START = 0x1001,
    ZORV_POV_CHARGE = 0x1002,
    ZORV_POV_SHOT = 0x1003,
    ZORV_POV_REFLECT = 0x1004,
    ZORV_POV_END = 0x1005,
};

// The animation states' user flags that the fight reads.
enum : uint32_t {
    ZORV_ANIM_HOLD_TIME = 0x80000, // the state time stands still (Damage, Taunt)
    ZORV_ANIM_FIRE_LOOP = 0x100000,
    ZORV_ANIM_TAIL = 0x200000,
    ZORV_ANIM_DEFEND = 0x400000,
};

// The player's control owner of the bosses.
constexpr uint32_t ZORV_CONTROL_OWNER = 8;

namespace Zorvath {

// One stage's timing and fire mode.
struct StageConfig {
    float charge_start, charge_ramp, charge_hold;
    int32_t shots;
    float idle_time;
    float fire_time;
    int32_t volleys;
    int32_t feeler_count;
    float feeler_radius, feeler_spin, bolt_flatten;
    int32_t ring_count;
    float ring_interval, ring_start_radius, ring_max_radius, ring_grow_rate, ring_param, ring_life;
};

// A model tag of the boss: a position on one model part.
struct TagPoint {
    xVec3 pos; // before the model's doubling
    int32_t part;
};

// The fight's static tuning (no INI keys); lengths in world units, times in seconds, angles
// in degrees.
struct Config {
    int32_t stage_hit_points[3];
    float tail_reach, tail_height;
    float tail_time;
    float tail_knockback_speed, tail_knockback_lift;
    float tail_ribbon_start, tail_ribbon_end;
    float tail_bubble_start, tail_bubble_end;
    float tail_bubble_speed, tail_bubble_rate, tail_bubble_size;
    float arena_radius, arena_speed;
    float stun_time, stun_wake_distance;
    float bucket_stun_scale;
    float defend_delay, defend_distance, defend_time;
    float defend_blend, defend_scale;
    float ghost_taunt_start, ghost_taunt_end;
    float turn_rate;
    float start_delay;
    uint32_t minions_enabled;
    float poke_radius;
    float taunt_cam_offset, taunt_cam_height, taunt_cam_time;
    float fire_aim_tolerance;
    float fire_target_height[3];
    float hose_lead_distance;
    float fire_hit_radius, bolt_hit_radius;
    xVec3 eye_point;
    float aim_offset_yaw, aim_offset_pitch, aim_offset_roll;
    float aim_gain;
    float aim_rate;
    uint32_t aim_order;
    float charge_near, charge_far;
    xVec3 beam_points[3];
    TagPoint tag_points[13];
    xVec3 player_tag_points[4];
    xVec3 third_stage_start;
    xVec3 view_offset;
    xVec3 scope_offset;
    uint32_t scope_self_visible;
    float view_size_zoomed, view_size_normal, view_min_distance, view_zoom_fade;
    float ghost_alpha_near, ghost_alpha_far, ghost_shade_near, ghost_shade_far, ghost_step;
    uint32_t nozzle_smooth_frames;
    float ground_height, stream_rate, stream_speed_min, stream_speed_max, stream_spread,
        stream_settle_time;
    float hose_target_pull, hose_target_near, hose_target_far, hose_pull_delay, hose_pull_fade;
    float swirl_rate, swirl_speed_min, swirl_speed_max, swirl_radius_growth, swirl_radius_max,
        swirl_spin_min, swirl_spin_max;
    int32_t swirl_spin_sign;
    float beam_grow_time, feeler_start_time, feeler_full_time, ring_start_time, ring_travel_rate,
        bolt_harm_delay;
    float recover_time;
    float beam_fade;
    float beam_delay;
    float beam_hurt_radius;
    float aim_lock_time;
    float figure_radius;
    xVec3 figure_point;
    xVec3 deflector_point;
    float knockback_near_speed, knockback_far_speed, knockback_lift, knockback_near_distance,
        knockback_far_distance;
    uint32_t knockback_always;
    float beam_poke_radius;
    float scope_time_limit;
    float reflect_start;
    float reflect_turn;
    float reflect_time;
    float fly_stop_hold;
    float fly_stop_times[5];
    float deflector_reset_times[5];
    float charge_glow_ramp, charge_glow_max, charge_glow_min, charge_glow_fade;
    float lightning_loop_volume, lightning_fade_time, hose_volume, hose_fade_time,
        hose_fade_in_time, hose_sound_spread;
    float pov_attack_volume, pov_reflect_volume;
    float charge_sound_lead, charge_sound_volume;
    float beam_stun_volume, bucket_stun_volume, bucket_fly_cam_start, bucket_fly_cam_full;
    float ring_volume, ring_fade_rate, ring_hear_distance, ring_pitch_outside, ring_pitch_inside,
        ring_pitch_ramp;
    StageConfig stages[3];
    float tail_left_angles[8];
    float tail_right_angles[8];
};
extern const Config cfg_zorvath_default;

// The boss camera's two configurations (stages 0 and 1; stage 2).
extern const float cfg_bosscam[15];
extern const float cfg_thirdstage_bosscam[15];

// The one boss of the scene (set by Init, cleared by Destroy); the animation and collision
// callbacks reach him through it.
extern zNMEZorvath* me;

// The animation table's 14 states and their name hashes.
enum : int32_t {
    ANIM_IDLE,
    ANIM_TAUNT,
    ANIM_OUTRAGE01,
    ANIM_OUTRAGE02,
    ANIM_OUTRAGE03,
    ANIM_ATTACK_START,
    ANIM_ATTACK_LOOP,
    ANIM_ATTACK_END,
    ANIM_TAIL_LEFT,
    ANIM_TAIL_RIGHT,
    ANIM_DAMAGE,
    ANIM_STUN,
    ANIM_RECOVER,
    ANIM_DEFEND,
    ANIM_COUNT
};
struct AnimDefRow {
    const char* name;
    uint32_t flags;
    uint32_t userFlags;
};
extern const AnimDefRow AnimDef[ANIM_COUNT];
extern uint32_t AnimIDs[ANIM_COUNT];

// The boss's health meter and shadow parameters.
extern NMEHealthMeter::MeterData health_meter;
extern NMEShadParms cfg_shadparm_static;

// The fixed point the first stage's hose lead is computed from.
extern const xVec3 shooterVec;

// The animation table's checks and callbacks.
uint32_t FireCheck(xAnimTransition*, xAnimSingle*, void*);
uint32_t FireCB(xAnimTransition*, xAnimSingle*, void*);
uint32_t FireLoopCheck(xAnimTransition*, xAnimSingle*, void*);
uint32_t FireLoopCB(xAnimTransition*, xAnimSingle*, void*);
uint32_t ExitFireCheck(xAnimTransition*, xAnimSingle*, void*);
uint32_t DefendCheck(xAnimTransition*, xAnimSingle*, void*);
uint32_t ExitDefendCheck(xAnimTransition*, xAnimSingle*, void*);
uint32_t TauntCheck(xAnimTransition*, xAnimSingle*, void*);
uint32_t TauntCB(xAnimTransition*, xAnimSingle*, void*);
uint32_t OutrageCheck(xAnimTransition*, xAnimSingle*, void*);
uint32_t OutrageEndCheck(xAnimTransition*, xAnimSingle*, void*);
uint32_t StunCheck(xAnimTransition*, xAnimSingle*, void*);
uint32_t NoStunCheck(xAnimTransition*, xAnimSingle*, void*);
uint32_t DamageCheck(xAnimTransition*, xAnimSingle*, void*);
uint32_t DamageExitCB(xAnimTransition*, xAnimSingle*, void*);
uint32_t ReflectCheck(xAnimTransition*, xAnimSingle*, void*);
uint32_t ReflectCB(xAnimTransition*, xAnimSingle*, void*);
uint32_t ReflectStunCheck(xAnimTransition*, xAnimSingle*, void*);
uint32_t TailAttackLeftCheck(xAnimTransition*, xAnimSingle*, void*);
uint32_t TailAttackRightCheck(xAnimTransition*, xAnimSingle*, void*);
uint32_t TailAttackCB(xAnimTransition*, xAnimSingle*, void*);

} // namespace Zorvath

class zNMEZorvath : public zNMEBoss {
  public:
    using zLoopingSound = ZorvathLoopingSound;

    ~zNMEZorvath() override = default;

    // ---- the framework's operations ----
    // A table named after the enemy type (when none is given) with the 14 states and the 21
    // transitions.
    xAnimTable* CreateAnimTable(xAnimTable* table) override;
    // The models scaled, the cameras, the drawing's and the sounds' set-up; the boss is `me`.
    void Init(xEntAsset* asset) override;
    // The model parts and tags, the scene objects by id, the nozzle samples, the meter; then
    // CommonReset.
    void Setup() override;
    // The common enemy reset, CommonReset, the meter from the configured hit points. The
    // stage stays.
    void Reset() override;
    // One frame of the fight (the state machine).
    void Process(float dt) override;
    // The boss's body, the ghost trail and the scope view (zNMEZorvathRender).
    void Render() override;
    // The extra pass: the beam (zNMEZorvathBeam) and the glowing bucket (zNMEZorvathRender).
    void RenderExtra() override;
    // Draws the health meter.
    void RenderHud() override;
    // Tears down what Init built; ends with SelfDestroy.
    void Destroy() override;
    // The common configuration, then cfg_zorvath_default and the boss's shadow parameters.
    void CreateConfig(const char* name) override;
    // The fight's second pass, run by the pre-render hook with the frame time Process kept.
    void PostProcess(float dt) override;
    // Kind 1 (an engine event): the default handling; every other kind 0.
    int32_t TypeHandleMail(NMEMsg* mail) override;
    uint32_t WannaPoolShadow() override { return 0; }
    // No brain: the state machine is the whole behaviour.
    void SelfSetup() override {}

    // ---- the object ----
    void CommonReset();
    // The meter's current values from stage_hp, and a HUD render asked for this frame.
    void MeterUpdate();
    void MeterRender();
    // True when stage 2's hit points are gone.
    bool IsDead() const;
    // The state, and its time back to 0.
    void SetState(uint32_t s);

    // ---- the state machine ----
    // The cosine of the horizontal angle between the facing and the direction to the
    // player; -1 with the player on the boss or the facing vertical.
    float DotToPlayer() const;
    // The squared distance of the figure's point from the beam's first 20 units; 1e10
    // without a figure.
    float WumbAimDistance2(const xMat4x3& beam) const;
    // The fire reset before every fire attack.
    void FireStart();
    // Whether the fire loop plays without a blend.
    bool InFireLoop() const;
    // Whether deflector i (0 to 4) stands in its rest orientation; a missing one does not.
    bool DeflectorAtRest(int32_t i) const;
    // The nozzle's samples over the fire loop (Setup).
    void SampleNozzle();
    // The third stage's level-geometry piece on or off; nothing without it.
    void SetStage3Geometry(bool on);

    // ---- cameras (zCamZorvath) ----
    void CamInit();
    void CamReset();
    void CamDestroy();
    void CamStateChange(uint32_t mode, bool cut);
    void BossCamSetTargets();

    // ---- drawing (zNMEZorvathRender) ----
    // Init's drawing steps: view texture, view atomics and light, buckets, ghosts, bones,
    // assets, porthole.
    void RenderInit();
    // CommonReset's drawing steps: the crowd, the bone history, the model parts' flags.
    void RenderReset();
    void RenderDestroy();
    void RenderBucketGlow();
    // The second pass's bone history step.
    void BoneHistoryUpdate();

    // ---- fire, particles and burn marks (zNMEZorvathFire) ----
    // Init's fire steps: the decal curve, the particle and decal textures.
    void FireInit();
    // The fire-mode data back to "not started".
    void FireModeReset();
    // CommonReset's fire steps: particles, fire-mode data, burn marks.
    void FireCommonReset();
    void FireFXUpdate(float dt);
    // Sets aim_point.
    void FirePitchUpdate();
    void CollideLightning(RwIm3DVertex* strip, unsigned count);
    void ParArrayInit();
    void ParUpdate(float dt, bool newest);
    void PaintDecalOnPlayer();
    void ScorchSmokeUpdate(float dt);

    // ---- sounds and voice (zNMEZorvathSound) ----
    void SndInit();
    // CommonReset's sound steps: slots and voice channel free, counters 0.
    void SndReset();
    iSndHandle SndPlay(Zorvath::eSOUND row, float volume);
    zLoopingSound* SndLoop3D(Zorvath::eSOUND row, xVec3* pos, void* user);
    bool SndVOCheck(float min_silence);
    bool SndVOTableHintCheck();
    void SndVOUpdate(float dt);
    // The director's frame rules after SndVOUpdate.
    void SndVODirector(float dt);
    // The loop slots' update (end of PostProcess).
    void SndLoopUpdate(float dt);
    // Voice lines and one-shots at the fight's moments.
    void SndVOFireHurt();
    void SndVOBeamHit();
    void SndVOTauntEnd();
    void SndPovCharge();
    void SndPovShot();

    // ---- collision objects, beam, tail, pokes (zNMEZorvathBeam) ----
    // Setup's steps: the collision objects prepared, the tail ribbon's texture.
    void BeamSetup();
    // CommonReset's steps: colliders parked, bucket placed, tail ribbons deleted.
    void BeamReset();
    void BucketCollideUpdate();
    void DefendCollideUpdate();
    void BodyCollideUpdate();
    void PovCollideUpdate();
    void BucketCollideTransform(float scale);
    void TailSwipeUpdate();
    bool PlayerGotPoked(const xVec3* triangle, float radius);
    // The knock-back of a beam hit by the player's distance.
    void BeamHitKnockBack();
    bool BeamCollide(xRay3* ray, int* onTarget, xVec3* normal);
    void RenderLightBeam(xVec3* a, xVec3* b, xVec3* axis, xVec3* clipA, xVec3* clipB, float radiusA,
                         float radiusB, xColor_tag colour, float uA, float uB, float vA, float vB,
                         int segments, int sides);

    // ---- fields ----
    int32_t stage_hp[3] = {};
    // The fight's configuration; it hides the common layer's own `cfg` (the damage cool-down
    // record), which the common code keeps reading through its own class.
    const Zorvath::Config* cfg = &Zorvath::cfg_zorvath_default;
    float last_dt = 0.0f;
    uint32_t stage = 0;
    uint32_t state = ZORV_IDLE;
    float state_time = 0.0f;
    uint8_t minions_pending = 0;
    uint32_t stage_change_step = 0;
    // attack bookkeeping
    int32_t fire_contacts = 0;
    uint32_t player_hurt = 0;
    uint32_t taunt_request = 0;
    uint32_t fire_in_flight = 0;
    int32_t volley_count = 0;
    uint32_t damage_request = 0;
    float recover_timer = 0.0f;
    // tail swipe
    uint8_t player_in_reach = 0;
    uint8_t swipe_right = 0;
    uint8_t tail_side = 0;
    uint8_t tail_hit = 0;
    float tail_cooldown = 0.0f;
    xModelInstance* model_parts[5] = {};
    xModelTag boss_tags[13] = {};
    xVec3 tag_prev[13] = {};
    xVec3 tag_now[13] = {};
    uint32_t tags_first = 1;
    xModelTag player_tags[4] = {};
    xVec3 player_centre[3] = {};
    float missile_time = 0.0f;
    // scene objects found by id
    xEnt* breakable = nullptr;
    xEnt* wumb = nullptr;
    xEnt* deflectors[5] = {};
    zNMECommon* minions[6] = {};
    _zScript* beam_script = nullptr;
    const xJSPHeader* stage3_jsp = nullptr;
    _zScript* deflector_script = nullptr;
    // the point-of-view beam
    xVec3 beam_origin = {};
    xVec3 beam_dir = {0.0f, 0.0f, 1.0f};
    xQuat aim_quat = {{0.0f, 0.0f, 0.0f}, 1.0f};
    xMat4x3 beam_mat = {};
    xVec3 rest_origin = {};
    float origin_blend = 0.0f;
    float charge_speed = 0.0f;
    int32_t pov_shots = 0;
    xVec3 nozzle_samples[17] = {};
    xVec3 nozzle_dirs[17] = {};
    xVec3 fire_target = {};
    xVec3 aim_point = {};
    xVec3 player_vel_history[45] = {};
    int32_t history_index = 0;
    float sweep_speed = 5.0f;
    // the point-of-view shot
    xMat4x3 fire_mat = {};
    xVec3 beam_end = {};
    float beam_level = 0.0f;
    float reflect_level = 0.0f;
    float charge_glow = 0.0f;
    float beam_age = 0.0f;
    uint32_t first_upright = 0;
    uint32_t reflected = 0;
    uint16_t aim_locked = 0;
    uint16_t aim_lock_shown = 0;
    float aim_lock_dist = 0.0f;
    uint8_t first_shot = 1;
    uint8_t beam_hit = 0;
    uint8_t charge_sound_played = 0;
    xVec3 reflect_dir = {};
    float view_zoom = 0.0f;

    // The other modules' data, value-initialised: whatever a record leaves without an
    // initialiser (the cameras' fields) starts at zero, not at what the pool held.
    ZorvathCamData cam{};
    ZorvathRenderData render{};
    ZorvathFireData fire{};
    ZorvathSoundData snd{};
    ZorvathBeamData beam{};

  private:
    void ProcessNormal(float dt);
    void ProcessPov(float dt);
    void PostProcessPov(float dt);
    void ProcessStageChange();
    void ProcessBreakable();
    void PutPlayerAtThirdStageStart();
};

// The boss of the enemy's entity, or null when the entity is no final boss.
zNMEZorvath* zNMEZorvathFromEnt(xEnt* ent);
