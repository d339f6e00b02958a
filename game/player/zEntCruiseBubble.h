// The cruise bubble: the first character stops, aims, blows a bubble missile from his wand
// and steers it through the air with the stick while the camera rides along; the missile
// explodes on what it meets, when its life runs out or when the player presses again, and
// the camera surveys the blast before it returns to the player.
//
// The ability is one record (`CruiseBubble::shared`) and twelve states that run on three
// threads side by side: the player thread (halt, aim, fire, wait), the missile thread
// (appear, fly, explode) and the camera thread (aim, seize, attach, survey, restore). The
// player's update calls `update` early each frame and stops there while the ability runs.
#pragma once

#include "core/math/xMath3.h"
#include "core/math/xQuat.h"

#include <cstdint>

struct xAnimSingle;
struct xAnimState;
struct xAnimTable;
struct xAnimTransition;
struct xBase;
class xCam;
struct xEnt;
struct xModelAssetParam;
struct xModelInstance;
struct xScene;
struct RpAtomic;
class xDecalEmitter;
class xFXRibbon;
class zNMEHazard;

namespace cruise_bubble {

// ---- Tweaks ---------------------------------------------------------------------------------

// Every number that shapes the cruise bubble, in the order of its parameter list: floats in
// the units the code uses (angles in radians), the two texture ids after their coefficients.
struct tweak_group {
    float aim_delay;
    float player_halt_time;
    float player_aim_turn_speed;
    float player_aim_anim_delta;
    float player_fire_delay_wand;
    float missle_life;
    float missle_hit_dist;
    float missle_crash_angle;
    float missle_collide_twist;
    int32_t missle_hit_tests;
    float missle_appear_delay_show;
    float missle_appear_delay_show_super;
    float missle_appear_delay_fly;
    float missle_appear_delay_fly_super;
    xVec3 missle_appear_offset;
    float missle_fly_accel;
    float missle_fly_max_vel;
    float missle_fly_engine_pitch_max;
    float missle_fly_engine_pitch_sensitivity;
    float missle_fly_flash_interval;
    float missle_fly_turn_xdelta;
    float missle_fly_turn_ydelta;
    float missle_fly_turn_xdecay;
    float missle_fly_turn_ydecay;
    float missle_fly_turn_ybound;
    float missle_fly_turn_roll_frac;
    float missle_explode_hit_radius;
    float missle_explode_hit_radius_super;
    float missle_explode_hit_duration;
    float camera_aim_dist;
    float camera_aim_height;
    float camera_aim_pitch;
    float camera_aim_accel;
    float camera_aim_max_vel;
    float camera_aim_stick_decel;
    float camera_aim_stick_accel;
    float camera_aim_stick_max_vel;
    float camera_aim_turn_speed;
    float camera_seize_delay;
    float camera_seize_delay_super;
    float camera_seize_blend_time;
    float camera_seize_fade_dist;
    float camera_seize_hide_dist;
    float camera_seize_fov;
    float camera_survey_duration;
    float camera_survey_min_duration;
    float camera_survey_min_dist;
    float camera_survey_cut_dist;
    float camera_survey_drift_dist;
    float camera_survey_drift_softness;
    float camera_survey_jerk_offset;
    float camera_survey_jerk_deflect;
    float camera_restore_control_delay;
    float material_env_alpha;
    float material_env_coeff;
    uint32_t env_texture; // 0: no layer
    float material_fresnel_alpha;
    float material_fresnel_coeff;
    uint32_t fresnel_texture; // 0: no layer
    float reticle_dist_min;
    float reticle_dist_max;
    float reticle_ang_show;
    float reticle_ang_hide;
    float reticle_ang_show_super;
    float reticle_ang_hide_super;
    float reticle_delay_retarget;
    float trail_sample_rate;
    float trail_bubble_rate;
    float trail_bubble_emit_radius;
    float trail_wake_emit_radius;
    uint32_t blast_emit;
    float blast_radius;
    float blast_vel;
    float blast_rand_vel;
    float droplet_dist_min;
    float droplet_dist_max;
    uint32_t droplet_emit_min;
    uint32_t droplet_emit_max;
    float droplet_vel_min;
    float droplet_vel_max;
    float droplet_vel_perturb;
    float droplet_vel_angle;
    float droplet_rot_vel_max;
    float hud_glow_size;
    float hud_time_fade;
    float hud_time_glow;
    float hud_wind_size;
    float hud_wind_du;
    float hud_wind_dv;
    float hud_reticle_size;
    float hud_target_size;
    int32_t hud_timer_font;
    float hud_timer_font_width;
    float hud_timer_font_height;
    float hud_timer_x;
    float hud_timer_y;
    float hud_timer_glow_size;
    float dialog_freq;
    float dialog_decay;
    float dialog_min_freq;

    // Defaults, then the values the list gives, clamped to their bounds and scaled. A null
    // list or a length of 0 keeps the defaults (clamped and scaled).
    void load(xModelAssetParam* list, uint32_t length);
};

// The group read from "cruise_bubble_bind.MINF" at scene set-up, and its copy with the
// cheat's look and handling.
extern tweak_group normal_tweak;
extern tweak_group cheat_tweak;
// The group in use: `normal_tweak` from start-up on; a launch chooses it.
extern tweak_group* current_tweak;

// The parameter list of "cruise_bubble_bind.MINF" and its length in bytes: null when the
// asset is missing, is not a model-info asset or ends with its entries. The length is the
// bytes really there (a list of 64 KiB or more is not cut short).
xModelAssetParam* find_param_list(uint32_t* length);
// The same for the asset's bytes given.
xModelAssetParam* find_param_list(void* data, uint32_t size, uint32_t* length);

// ---- The record -----------------------------------------------------------------------------

enum : uint32_t {
    FLAG_AVAILABLE = 0x001,
    FLAG_INITED = 0x002,
    FLAG_OVERLAY = 0x004,
    FLAG_MISSLE_FLYING = 0x008,
    FLAG_ACTIVE = 0x010,
    FLAG_AIMING = 0x020,
    FLAG_EXPLODING = 0x040,
    FLAG_MISSLE_SHOWN = 0x080,
    FLAG_TRAIL_STARTED = 0x100,
    FLAG_CHEAT_LOOK = 0x200,
};

enum : int32_t {
    STATE_PLAYER_HALT = 0,
    STATE_PLAYER_AIM = 1,
    STATE_PLAYER_FIRE = 2,
    STATE_PLAYER_WAIT = 3,
    STATE_MISSLE_APPEAR = 4,
    STATE_MISSLE_FLY = 5,
    STATE_MISSLE_EXPLODE = 6,
    STATE_CAMERA_AIM = 7,
    STATE_CAMERA_SEIZE = 8,
    STATE_CAMERA_ATTACH = 9,
    STATE_CAMERA_SURVEY = 10,
    STATE_CAMERA_RESTORE = 11,
    STATE_COUNT = 12,
};

enum : int32_t { THREAD_PLAYER = 0, THREAD_MISSLE = 1, THREAD_CAMERA = 2, THREAD_COUNT = 3 };

// The launch button (the right trigger).
constexpr uint32_t PAD_LAUNCH = 0x1000;
// The buttons that skip the survey of the blast.
constexpr uint32_t PAD_SKIP_SURVEY = 0x3F33F3;
// Camera owners: collision 1, tracking 2; the launch hook's tracking owner.
constexpr uint32_t CAMERA_OWNER = 0x2;
constexpr uint32_t LAUNCH_CAMERA_OWNER = 0x200;
// The priority the launch camera hook gives the default camera.
constexpr uint8_t LAUNCH_CAMERA_PRIORITY = 0x7E;

// Events the ability sends and hears.
enum : uint32_t {
    EVENT_VISIBLE = 3,
    EVENT_INVISIBLE = 4,
    EVENT_START_RUMBLE = 231,
    EVENT_FIRE_CRUISE_BUBBLE = 259,
    EVENT_EXIT_CRUISE = 514,
    EVENT_CRUISE_FIRED = 515,
    EVENT_CRUISE_DIED = 516,
};

// One row of the sound table: a sound group with its volume, or the current character's
// one-liner or own sound the index names; a rumble object that hears event 231 when it plays.
struct sound_row {
    const char* name;
    float volume;
    uint8_t one_liner;
    const char* rumble_name;
    uint32_t index;
    uint32_t id;    // xStrHash(name); 0 without a name (set up per scene)
    int32_t handle; // -1 when nothing plays
    xBase* rumble;  // null without a name or when the scene has no such object
};
// Rows 0 to 3 for power level 1 (launch, hit, flight loop, comment), rows 4 to 7 upgraded
// (launch, hit, flight loop, target lock).
enum : int32_t {
    SOUND_LAUNCH = 0,
    SOUND_HIT = 1,
    SOUND_LOOP = 2,
    SOUND_COMMENT = 3,
    SOUND_LOCK = 3
};

// A flight-record sample: where the missile was and its bank.
struct missle_record_data {
    xVec3 loc;
    float roll;
};
// The missile's path, newest sample first from `head`; at most 127 samples.
struct missle_record_type {
    uint32_t head;
    uint32_t tail;
    missle_record_data samples[128];

    uint32_t size() const { return (tail + 128 - head) & 127; }
    // Sample i counted from the newest.
    const missle_record_data& at(uint32_t i) const { return samples[(head + i) & 127]; }
    void reset() { head = tail = 0; }
    void push(const xVec3& loc, float roll);
    // Makes room for the next push once 127 samples are held.
    void drop_oldest_when_full();
};

struct CruiseBubble {
    struct state_type {
        int32_t type;
        explicit state_type(int32_t t) : type(t) {}
        virtual void start() {}
        virtual void stop() {}
        // The id of the state this thread runs next: its own to stay, -1 to end the thread.
        virtual int32_t update(float dt) = 0;
        virtual void render() {}
        virtual void abort() {}

      protected:
        ~state_type() = default;
    };

    // ---- The player thread ----
    struct state_player_halt final : state_type {
        uint8_t first_update;
        float time;
        xVec3 last_drift;
        state_player_halt() : state_type(STATE_PLAYER_HALT) {}
        void start() override;
        void stop() override;
        int32_t update(float dt) override;
    };
    struct state_player_aim final : state_type {
        float yaw;
        float yaw_vel;
        float time;
        state_player_aim() : state_type(STATE_PLAYER_AIM) {}
        void start() override;
        void stop() override;
        int32_t update(float dt) override;
    };
    struct state_player_fire final : state_type {
        uint8_t wand_shown;
        uint8_t concert_done;
        float concert_time[3];
        state_player_fire() : state_type(STATE_PLAYER_FIRE) {}
        void start() override;
        void stop() override;
        int32_t update(float dt) override;
        void ConcertStuff_Update(float dt);
    };
    struct state_player_wait final : state_type {
        state_player_wait() : state_type(STATE_PLAYER_WAIT) {}
        void start() override;
        int32_t update(float dt) override;
    };

    // ---- The missile thread ----
    struct state_missle_appear final : state_type {
        state_missle_appear() : state_type(STATE_MISSLE_APPEAR) {}
        void start() override;
        void stop() override;
        int32_t update(float dt) override;
    };
    struct state_missle_fly final : state_type {
        xVec3 euler; // yaw, pitch, roll
        float yaw_rate;
        float pitch_rate;
        xVec3 last_loc;
        xVec3 target_loc;
        float life;
        float speed;
        float engine_pitch;
        float flash_time;
        uint32_t locked;
        state_missle_fly() : state_type(STATE_MISSLE_FLY) {}
        void start() override;
        void stop() override;
        int32_t update(float dt) override;
        void abort() override;
        void update_turn(float dt);
        // True when the missile must explode; hit_loc and hit_norm tell where.
        bool collide();
        static bool hazard_check(zNMEHazard& haz, void* context);
    };
    struct state_missle_explode final : state_type {
        float time;
        state_missle_explode() : state_type(STATE_MISSLE_EXPLODE) {}
        void start() override;
        void stop() override;
        int32_t update(float dt) override;
        void start_effects();
        static bool hazard_check(zNMEHazard& haz, void* context);
    };

    // ---- The camera thread ----
    struct state_camera_aim final : state_type {
        float phi, phi_vel;
        float height, height_vel;
        float dist, dist_vel;
        xQuat facing;
        xQuat target_facing;
        float control_time;
        float seize_time;
        state_camera_aim() : state_type(STATE_CAMERA_AIM) {}
        void start() override;
        void stop() override;
        int32_t update(float dt) override;
    };
    struct state_camera_seize final : state_type {
        float time;
        xVec3 start_loc;
        xQuat start_dir;
        xQuat end_dir;
        xQuat cur_dir;
        float last_s;
        state_camera_seize() : state_type(STATE_CAMERA_SEIZE) {}
        void start() override;
        void stop() override;
        int32_t update(float dt) override;
    };
    struct state_camera_attach final : state_type {
        xEnt* reticle_target;
        float reticle_angle;
        state_camera_attach() : state_type(STATE_CAMERA_ATTACH) {}
        void start() override;
        void stop() override;
        int32_t update(float dt) override;
    };
    struct state_camera_survey final : state_type {
        float time;
        float start_stick[2];
        float path_distance[127];
        state_camera_survey() : state_type(STATE_CAMERA_SURVEY) {}
        void start() override;
        void stop() override;
        int32_t update(float dt) override;
        void move();
    };
    struct state_camera_restore final : state_type {
        float time;
        state_camera_restore() : state_type(STATE_CAMERA_RESTORE) {}
        void start() override;
        void stop() override;
        int32_t update(float dt) override;
    };

    uint32_t flags;
    state_type* threads[THREAD_COUNT];
    state_type* states[STATE_COUNT];
    float last_stick[2];
    float stick[2];
    xVec3 hit_loc;
    xVec3 hit_norm;
    xModelInstance* missle_model;
    xEnt* hit_ents[32];
    uint32_t hit_count;
    uint32_t start_health;
    xVec3 player_drift;
    float saved_fov;
    void* droplet_asset;
    float dialog_chance;
    float target_dist;
    float trail_time;
    float bubble_time;
    xMat4x3 trail_mat;
    xQuat trail_quat;
    xAnimState* player_states[4]; // aim, fire, fire2, idle
    xAnimState* missle_states[2]; // fire, fly
    xAnimTransition* aim_transition;
    xAnimTransition* fire_transition;
    xAnimTransition* fire2_transition;
    xAnimTransition* idle_transition;
    xAnimTransition* missle_fly_transition;

    static CruiseBubble shared;
    // The 17 player states in which a launch is accepted.
    static const char* const start_anim_states[17];
    static sound_row sounds[8];
    static missle_record_type missle_record;
    // The source of the explosion's damage: base type 0x30, the rest zero.
    static xBase base;
    // The camera's rotation at aim start, its position relative to the character.
    static xMat4x3 start_cam_mat;
    // The guitar amplifier shown for this run; null when none.
    static xEnt* curSourceSimpObj;

    // Loads both tweak groups; false when the scene has no "cruise_bubble_bind.MINF" (the
    // groups then hold their defaults, and nothing launches).
    static bool load_settings();
    // The groups from a list: `normal_tweak` reads it, `cheat_tweak` is its copy with the
    // cheat's overrides.
    static void load_groups(xModelAssetParam* list, uint32_t length);
    // The check of the first character's transition into the aiming stance: always 0, the
    // ability starts that transition itself.
    static uint32_t check_anim_aim(xAnimTransition*, xAnimSingle*, void*) { return 0; }
    // Ends the ability: every running state stopped (aborted with `abort`), the flags back to
    // available and set up, the camera, talk boxes, wand, missile, triggers and reticle
    // target restored. Safe when nothing runs; before set-up it touches only what exists.
    static void kill(bool restore_camera, bool abort);
    // Makes the state of that id the thread's current one, stopping the one it replaces.
    static void start_state(int32_t thread, int32_t id);
    // Stops the thread's current state, if any, and clears the thread.
    static void stop_thread(int32_t thread);
};

// ---- Operations -----------------------------------------------------------------------------

// At the first character's scene set-up: sounds, tweaks, states and the missile model.
void init();
// At scene exit: the set-up bit cleared; the models leave with the scene's memory.
void deinit();
// True when a launch is allowed now: nobody holds the player's control, no free move, the
// power is earned, there is a player, it is the first character and no bowl is thrown.
bool CheckAbilityToLaunch();
// Starts the ability when it is set up and idle.
void launch();
// Launch by the button and the per-frame driver; true while the ability holds the player.
bool update(xScene* scene, float dt);
// True while the ability is active.
bool active();
// The flying missile's remaining life, 0 when the missile thread does not fly.
float flying();
// The flying missile's life, null when the missile thread does not fly.
float* missile_life();
// The life a missile starts with (the current tweaks').
float max_life();
// The missile's place, and its world matrix; null before set-up.
const xVec3* location();
xMat4x3* GetMissileMat();
// A ring passed: the flying missile's life starts again.
void reset_life();
// The missile model's animation table ("fire" then "fly").
xAnimTable* anim_table();
// The boss fights' camera hooks; `Cam_Launch` and `Cam_Return` are null unless installed.
void xCamLaunch();
void xCamReturn();
extern void (*Cam_Launch)();
extern void (*Cam_Return)();
extern xCam* xCamLaunchCam;
// The pad's stick now (x, y).
void read_stick(float out[2]);

// ---- HUD ------------------------------------------------------------------------------------

// One entry of the overlay: entry 0 is the reticle, the others target markers. The rectangle
// is in fractions of the screen.
struct hud_mark {
    uint32_t flags; // HUD_MARK_REFRESHED
    float x, y, w, h;
    float alpha;
    float alpha_rate;
    float glow;
    float glow_rate;
    float intensity;
    const xVec3* target; // the position a marker follows (by address); none for the reticle
    xModelInstance* model;
};
constexpr uint32_t HUD_MARK_REFRESHED = 0x1;
constexpr uint32_t HUD_MARKS = 33;

// The missile overlay: the speed-lines frame, the reticle, the target markers and the timer.
struct hud_type {
    float alpha;
    float alpha_rate;
    float glow;
    float glow_rate;
    xModelInstance* reticle_model;
    xModelInstance* target_model;
    xModelInstance* frame_model; // its alpha is the frame's opacity
    hud_mark marks[HUD_MARKS];
    uint32_t mark_count; // 0: the overlay is off
    RpAtomic* frame_atomic;
    float* frame_uvs; // the frame geometry's own texture coordinates, u and v per vertex
    int32_t frame_uv_count;
    float uv_offset[2];
    float uv_speed[2];
};
extern hud_type hud;

// Builds the HUD at scene set-up: its three models found by name (a missing one is none and
// is not drawn) and the frame's texture coordinates kept for the scroll.
void init_hud();
// Per frame while the ability runs: fades, glows, speed lines, markers that fade away.
void update_hud(float dt);
// Restarts the timer's flash.
void flash_hud();
// The overlay on (the reticle centred, fading in) or off.
void show_hud(bool on);
// Draws the overlay: the frame, the marks, their glow and the timer.
void render_hud();
// The timer in the fly state: the flying missile's life as seconds and hundredths.
void render_timer(float alpha, float glow);
// Draws the HUD while the missile is fully active and not locked on a target.
void render_screen();
// The timer's text for a life: "%02d:%02d" of whole seconds and hundredths, built without
// overflow for any life (the seconds are clamped to what fits). Returns `out`.
constexpr uint32_t TIMER_TEXT_SIZE = 16;
char* timer_text(float life, char (&out)[TIMER_TEXT_SIZE]);

// ---- Lock-on, triggers, damage --------------------------------------------------------------

// The lock-on test of one entity in the cone: places or refreshes its target marker; true
// when it becomes the best target so far (a marked entity at an angle below `best_angle`,
// which then takes that angle).
bool check_lock_target(xEnt* ent, float& best_angle);
// Creates (index -1, while fewer than 33 entries are used) or refreshes a target marker at
// the projection of pos.
void lock_target(int32_t index, const xVec3* pos, float intensity);
// Triggers learn that the missile's sphere entered ("EnterCruise") or left ("ExitCruise").
void notify_triggers(xScene* scene, const xVec3& center, float radius, const xVec3& vel);
// Every trigger still marked as holding the missile is told it left ("ExitCruise") when it
// listens for that, and the marks are cleared.
void clear_trigger_marks();
// A hit or the blast on one entity, once a launch (at most 32): buttons pressed, paddles
// pushed, enemies damaged, others told "Hit Cruise Bubble".
void damage_entity(xEnt* ent, const xVec3& loc, const xVec3& dir, const xVec3& norm, float radius,
                   bool explosive);

// ---- Trail, rings, bubble -------------------------------------------------------------------

// The left and right wake ribbons, and the blast's decal emitter.
extern xFXRibbon wake_ribbon[2];
extern xDecalEmitter explode_decal;
// At scene set-up: the bubble's render callback on the missile atomic, the two wake ribbons
// and the explosion decal emitter (one slot), in the normal look.
void init_effects();
// The wake ribbons and the explosion decal take the launch's look (the cheat's curves with
// the cheat look).
void configure_effects();
// The trail follows the shown missile: samples at the trail rate between frames.
void update_trail(float dt);
// One trail segment: bubbles along three lines when due, a joint on each wake ribbon.
// Returns the bubbles spawned on each line.
uint32_t add_trail_sample(const xVec3& p0, const xVec3& side0, const xVec3& p1, const xVec3& side1,
                          float dt);
// The blast rings, while they are on.
void render_rings();
// The missile atomic's render callback: depth, then the fresnel and environment layers.
RpAtomic* custom_bubble_render(RpAtomic* atomic);

// ---- Concert effects ------------------------------------------------------------------------

// Starts or ends one concert effect (fx 0 to 5, tran matters for fx 2).
void RockStar_Action(int32_t fx, int32_t tran);
// Keeps the two tracked note hazards alive and placed.
void CBFXtra_SceneTimestep(float dt);
// The tracked hazards: slot 0 the amplifier's notes, slot 1 the missile's; null when none.
extern zNMEHazard* cbfxdata[2];
// Forgets both tracked hazards (scene exit).
void CBFXtra_Forget();

// ---- For the effects: what the missile thread holds ------------------------------------------

// The fly state's speed (0 before any flight), and whether the flying missile is locked.
float missle_speed();
bool missle_locked();

} // namespace cruise_bubble

// Draws the cruise bubble's blast rings while the blast shows them.
void zEntCruiseBubbleRenderFX();
// The blast ring the explosion shows (drawn by zEntCruiseBubbleRenderFX).
extern uint32_t renderRing;
extern xVec3 ringPos;
extern float ringRadius;
extern int32_t ringAlpha;
extern void* ringTex;
