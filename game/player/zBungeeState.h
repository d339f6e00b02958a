// The bungee: hooks in the air catch the first character by his pants while he jumps or
// falls near them; he bounces on the stretched cord below the hook, steers, turns and dives,
// and the mode's own camera hangs above the hook and watches him.
//
// The mode is one record (`shared`) and a small state driver with two states, attaching and
// hanging. The player's update calls `update` early each frame and stops there while the
// mode holds the player.
#pragma once

#include "core/base/xDynAsset.h"
#include "core/math/xMath3.h"

#include <cstdint>

struct xAnimTable;
struct xAnimTransition;
struct xCollis;
struct xEnt;
struct xEnv;
struct xIniFile;
struct xModelInstance;
struct xScene;
struct zScene;
class ztextbox;

namespace bungee_state {

// ---- Assets ---------------------------------------------------------------------------------

// A hook ("game_object:bungee_hook"; big-endian, used in place); its links follow it.
// Distances in world units, times in seconds, angles in degrees.
struct hook_asset : xDynAsset {
    be<uint32_t> entity; // the scene entity that carries the hook
    be<float> offset[3]; // hook point = the carrier's position + this
    be<float> attach_radius;
    be<float> attach_time;
    be<float> drop_radius;
    be<float> release_time; // flight to the drop point; also the pause before the next catch
    be<float> retract_factor;
    be<float> turn_gain;
    be<float> turn_damping;
    be<float> gravity_scale; // a: the hanging gravity is -b a^2
    be<float> gravity;       // b
    be<float> dive_strength;
    be<float> top_dist;
    be<float> bottom_dist;
    be<float> damping; // 0..1
    be<float> extent;
    be<float> cam_distance;
    be<float> cam_yaw;
    be<float> cam_side;
    be<float> cam_swing;
    be<float> cam_turn_rate;
    be<float> cam_speed_dist;
    be<float> cam_settle;
    be<float> cam_follow[3];
    be<float> collision_field; // kept; nothing reads it
    be<float> hurt_speed;      // fractions of the bounce's top speed
    be<float> bump_speed;
};
static_assert(sizeof(hook_asset) == 0x8C);

// A drop point ("game_object:bungee_drop"): names a 12-byte asset holding the point.
struct drop_asset : xDynAsset {
    be<uint32_t> point;
    be<uint32_t> flag;
    be<uint32_t> value;
};
static_assert(sizeof(drop_asset) == 0x1C);

// The scene object of a hook. `asset` is null when the asset is too short for its record and
// its links: such a hook never catches.
struct hook_type {
    xBase base;
    const hook_asset* asset;
    xEnt* ent; // the carrier; null when the scene has no entity of that id
};

// The hook object's creation from its asset (the scene's dynamic-type row calls it).
void load(hook_type& hook, xAssetView view);

// ---- Settings -------------------------------------------------------------------------------

// The "VQ.state.bungee." keys, each clamped into its range when read.
struct settings_type {
    float bottom_anim_frac;
    float top_anim_frac;
    float bottom_anim_time;
    float top_anim_time;
    float hit_anim_time;
    float damage_rot;
    float death_time;
    float vel_blur;
    float fade_dist;
    struct {
        float edge_zone;
        float sway;
        float decay;
    } horizontal;
    struct {
        float time;
        float anim_out_time;
        float min_dist;
        float max_dist;
    } dive;
};
extern settings_type fixed;

// Reads the keys of the parsed main INI file; once, at start-up, before any animation table
// is built.
void load_settings(xIniFile& ini);

// ---- The mode record ------------------------------------------------------------------------

enum : uint32_t {
    FLAG_EXISTS = 0x1,
    FLAG_INITED = 0x2,  // set up for the scene
    FLAG_HOOKED = 0x4,  // a hook holds the player
    FLAG_HANGING = 0x8, // the hanging state runs
};

// Animation requests and marks of the hanging state.
enum : uint32_t {
    ANIM_DIVE = 0x1,
    ANIM_DIVING = 0x2,
    ANIM_TOP = 0x4,
    ANIM_AT_TOP = 0x8,
    ANIM_BOTTOM = 0x10,
    ANIM_AT_BOTTOM = 0x20,
    ANIM_HIT = 0x40,
    ANIM_DEAD = 0x80,
};

constexpr uint32_t MAX_HOOKS = 8;
constexpr uint32_t MAX_DROPS = 32;

struct state_type;

struct shared_type {
    uint32_t flags;
    state_type* state; // the running state; null when idle
    state_type* states[2];
    xAnimTransition* start_transition;
    xAnimTransition* fall_transition;
    xAnimTransition* dive_in;
    xAnimTransition* dive_out;
    xAnimTransition* top_in;
    xAnimTransition* top_out;
    xAnimTransition* bottom_in;
    xAnimTransition* bottom_out;
    xAnimTransition* hit_in;
    hook_type* hook; // the hook that holds the player
    hook_type* hooks[MAX_HOOKS];
    const drop_asset* drops[MAX_DROPS];
    xVec3 drop_points[MAX_DROPS]; // copied from the point assets
    uint32_t hook_count;
    uint32_t drop_count;
    xModelInstance* player_model;
    xModelInstance* cord_part;
    xModelInstance* pants_part;
    xVec3 hook_loc;
    xVec3 drop_loc;
    bool drop_flag;
    uint32_t drop_value;
    float pause;
    uint32_t anim_flags;
};
extern shared_type shared;

// The help texts, and the scene's help box (null unless it is a text box).
extern uint32_t helpHash, helpNoDiveHash, helpNoQuitHash, helpNoQuitNoDiveHash;
extern ztextbox* helpTextBox;
extern float oldShadowCastDistance;
extern float old_pants_clip_radius;

// ---- The states -----------------------------------------------------------------------------

struct state_type {
    int32_t type;
    virtual void start() {}
    virtual void stop() {}
    // The index of the state to run next: its own to stay, -1 to end the mode. May shorten
    // dt to the time left over for the next state.
    virtual int32_t update(xScene& scene, float& dt) = 0;
    virtual void render() {}

  protected:
    ~state_type() = default;
};

struct attaching_state_type final : state_type {
    xVec3* player_pos;
    xVec3* player_vel;
    xVec3 target;
    xVec3 zero;
    float duration;
    // The flight: set up at every start.
    float time;
    float end_time;
    xVec3 start_pos;
    xVec3 start_vel;

    void start() override;
    void stop() override;
    int32_t update(xScene& scene, float& dt) override;
    void render() override;
};

// The hook's numbers as the hanging state uses them (derived when hanging starts).
struct hook_data_type {
    float attach_radius;
    float attach_time;
    float drop_radius;
    float release_time;
    float retract_accel;
    float turn_gain;
    float turn_damping;
    float gravity_scale;
    float gravity; // k = -b a^2
    float dive_accel;
    float top;
    float bottom;
    float damping; // zeta
    float extent;
    float cam_distance;
    float base_yaw;
    float cam_side;
    float cam_swing;
    float cam_turn_rate;
    float cam_speed_dist;
    float cam_settle;
    float cam_follow[3];
    float collision_field;
    float hurt_speed;
    float bump_speed;
};

// The damped spring of the bounce, from the hook's numbers.
struct spring_model {
    float gravity; // k
    float dive_accel;
    float top;
    float bottom;
    float damping;
    float rest;
    float bottom_energy;
    float omega2;
    float sigma;
    float omega_d;
    float max_speed;

    // The potential energy at height y.
    float potential(float y) const;
    // Whether a bounce can be stepped: damping below 1 and a positive stiffness.
    bool usable() const;
};
spring_model make_spring(const hook_asset& hook);

// One entity the swept sphere touched this frame: kind 0 a character, 1 a dynamic
// entity, 2 a static one.
struct ent_info {
    uint32_t kind;
    xEnt* ent;
    uint32_t hits;
};
// The level geometry: whether the swept sphere touches it this frame.
struct env_info {
    const xEnv* env;
    bool hit;
    uint32_t hits;
};
constexpr int32_t MAX_CONTACTS = 256;
// Push-out passes at most per frame.
constexpr int32_t MAX_REPATHS = 8;

struct hanging_state_type final : state_type {
    xVec3 offset; // player position - hook point
    xVec3 vel;
    xVec3 prev_offset;
    xVec3 prev_hook_loc;
    xVec3 cam_offset; // camera position - hook point
    xVec3 cam_dir;
    float dive_timer;
    float yaw;
    float yaw_rate;
    float stick[2];
    float stick_angle;
    float stick_mag;
    float control;
    float cam_angle_offset;
    bool letting_go;
    xVec3 release_vel;
    float max_speed;
    bool dead;
    float control_timer;
    float control_ramp;
    bool diving;
    bool dive_ready;
    uint32_t health;
    hook_data_type hook_data;
    float rest;
    float bottom_energy;
    float omega2;
    float sigma;
    float omega_d;
    float cam_settle_factor;
    ent_info ents[MAX_CONTACTS];
    int32_t ent_count;
    env_info env;

    void start() override;
    void stop() override;
    int32_t update(xScene& scene, float& dt) override;
    void render() override;

    // The steps of a hanging frame.
    void read_stick();
    void update_movement(float dt);
    void update_vmovement(float dt);
    void update_animation(float dt);
    void update_camera(float dt);
    void update_camera_direction(float dt);
    void interpolate_camera_loc(const xVec3& target);
    // Gathers what the frame's motion touches, then pushes the player out of it (at most
    // eight passes).
    void update_collision(xScene& scene, float dt);
    void collide_start(xScene& scene);
    // One pass over the entities, the level and the box; true when any of them moved him.
    bool repath(const xScene& scene);
    bool ents_repath();
    bool env_repath();
    bool boundary_repath();
    // The reactions to a contact at `speed` into it: hurts, button presses, hits. The share
    // of the push-out to apply (always 1).
    float trigger_collision(ent_info& info, float speed, const xCollis& coll);
    void trigger_collision(env_info& info, float speed, const xCollis& coll);
    // A bump hurts: one point of health, outside the hit cool-down and with damage on.
    void ouchie(bool from_bump);
    // Notices health lost since last frame: the hit, and at 0 the death.
    void check_damage(bool from_bump);
    bool start_letting_go();
    int32_t detach_update(xScene& scene, float& dt);
    // Derives the spring model from the hook record.
    void reset_props_vertical(const hook_asset& hook);
    // Derives the camera fields from the hook record.
    void reset_props_camera(const hook_asset& hook);
    float potential(float y) const;
};

attaching_state_type& attaching_state();
hanging_state_type& hanging_state();

// A stick byte as the hanging state reads it: 0 inside -40..40, (v - 40) / 87 above,
// (v + 40) / 88 below, 1 and -1 at the ends.
float stick_value(int32_t v);

// ---- The mode -------------------------------------------------------------------------------

// Sets the mode up for a scene (the first character's set-up calls it): idle, the scene's
// hooks and the drop points whose point asset is there and 12 bytes long.
void init(zScene& scene);
// Runs the mode; true when a state ran this frame (the player update then stops).
bool update(xScene* scene, float dt);
// While the mode runs, draws what it shows of the player and answers true (the player's own
// drawing then does nothing).
bool render();
// The mode is no longer set up for the scene.
void deinit();
// A running mode goes back to idle without its stop (the player reset).
void reset();
// Adds the mode's states and transitions to the first character's table while it is built;
// the blend times come from the settings at that moment.
void insert_animations(xAnimTable& table);
// True while a state of the mode runs.
bool active();

// Sets the help text by what is available now (a drop point in range, a dive) and keeps the
// drop point found.
void refresh_help_text();
// The nearest drop point to the hook point strictly inside the hook's drop radius; -1 when
// none.
int32_t find_drop();

} // namespace bungee_state

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zBungeeHookKind;
