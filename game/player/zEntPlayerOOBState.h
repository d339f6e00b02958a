// The out-of-bounds rescue: when the player stands too long on ground marked out of bounds,
// is found stuck, or gets "OutOfBounds", a hand comes into view and lifts the player out
// while the screen fades to black; the game switches to its lose-chance state, and the hand
// then sets the player down at the last check point while the screen fades back in.
//
// One record (`OOBState::shared`) and a small state driver with four states: in, out, grab
// and drop. Grab and drop each run two phase threads side by side, one moving the hand and
// one fading the screen. The player's update calls `update` early each frame and stops there
// while the rescue holds the player.
#pragma once

#include "core/math/xMath3.h"

#include <cstdint>

struct xAnimPlay;
struct xEnt;
struct xIniFile;
struct xModelInstance;
struct xQuat;
struct xScene;

namespace oob_state {

struct state_type;

// A place or direction on the screen, in the units of the flat-model rectangle.
struct vec2 {
    float x, y;
};

namespace OOBState {

// The settings, read once from the main INI file. The grab start overwrites out_loc.x,
// cam_dist and cam_height by the size of the held model.
struct fixed_type {
    float out_time;   // the countdown when a surface gives no delay of its own
    float reset_time; // time off out-of-bounds ground after which the countdown is abandoned
    float cam_dist;
    float cam_height;
    float cam_pitch; // radians
    float reorient_time;
    // The hand model's asset id (the hash of its name): the INI text is gone after start-up.
    uint32_t hand_model;
    vec2 in_loc;  // the hand's place on screen while it holds the player
    vec2 out_loc; // out of view
    struct {
        float in_wait_time;
        float in_vel;
        float in_stop_dist;
        float out_wait_time;
        float out_vel;
        float out_start_dist;
        float fade_start_time;
        float fade_time;
    } grab;
    struct {
        float in_vel;
        float in_stop_dist;
        float out_wait_time;
        float out_vel;
        float out_start_dist;
        float fade_start_time;
        float fade_time;
    } drop;
    vec2 hand_size;
    float hand_yaw, hand_pitch, hand_roll; // radians
};
extern fixed_type fixed;

enum : uint32_t {
    FLAG_CONSTRUCTED = 0x1,
    FLAG_SET_UP = 0x2,
    FLAG_RUNNING = 0x4, // from the grab's start to the drop's stop
};

enum : int32_t { STATE_IN = 0, STATE_OUT = 1, STATE_GRAB = 2, STATE_DROP = 3 };

struct shared_type {
    uint32_t flags;
    state_type* current;
    state_type* states[4];
    uint8_t holding; // the rescue holds the player
    float cam_blend; // weight of the rescue camera, 0..1
    float out_timer; // seconds left before the grab
    float out_delay; // delay of the out-of-bounds surface last stood on
    float reset_timer;
    xModelInstance* hand; // from the grab's start to the drop's stop; null without the asset
    vec2 hand_loc;
    vec2 hand_dir; // unit, from out_loc toward in_loc
    float fade;    // 1 the scene fully shown, 0 black
    uint8_t hand_shown;
    uint8_t skip_ghost; // no ghost in the frame the drop moved the player
    float hand_speed;   // along hand_dir, screen units a second
    float hand_accel;
    xMat4x3* saved_targets[2]; // the main camera's two target matrices before the rescue
};
extern shared_type shared;

// What the camera looks at during a rescue.
extern xMat4x3 shared_target;
// World offset of the carried player, added to its root bone.
extern xVec3 move_posAdjust;
// The player model's own callback, held while the rescue's is installed.
extern void (*old_before_animmat)(xAnimPlay*, xQuat*, xVec3*, int);

// Installed on the held model's animation player for one evaluation: the model's own
// callback first, then the carry offset (in the model's axes) onto the root bone.
void oob_before_anim_mat(xAnimPlay* play, xQuat* rotations, xVec3* translations, int count);

// Places the held model at `at` and sets move_posAdjust so that the player stays in the
// hand on screen: none with the hand at in_loc, growing with the hand's distance from there
// and with the player's depth in the view.
void carry(const xVec3& at);

// The ghost: the held player drawn over the black, more opaque the darker the scene.
void render_ghost();

} // namespace OOBState

// ---- The states -----------------------------------------------------------------------------

struct state_type {
    int32_t type;
    virtual void start() {}
    virtual void stop() {}
    // The type of the state to run next; its own to stay.
    virtual int32_t update(xScene& scene, float& dt) = 0;

  protected:
    ~state_type() = default;
};

struct in_state_type final : state_type {
    void start() override;
    int32_t update(xScene& scene, float& dt) override;
};

struct out_state_type final : state_type {
    void start() override;
    int32_t update(xScene& scene, float& dt) override;
};

struct grab_state_type;
struct drop_state_type;
// A phase of a thread: the next phase of that thread, -1 when it has finished, its own to
// stay. It may change t to the time left over for the next phase.
typedef int32_t (*grab_phase)(grab_state_type& state, xScene& scene, float& t);
typedef int32_t (*drop_phase)(drop_state_type& state, xScene& scene, float& t);

struct grab_state_type final : state_type {
    int32_t phase_a; // the hand
    int32_t phase_b; // the fade
    xVec3 held_loc;
    float wait_timer;
    float fade_start_timer;
    float fade_timer;
    uint32_t switched; // the lose-chance switch is made
    grab_phase phases[9];

    void start() override;
    int32_t update(xScene& scene, float& dt) override;
};

struct drop_state_type final : state_type {
    int32_t phase_a;
    int32_t phase_b;
    xVec3 drop_loc;
    float wait_timer;
    float fade_start_timer;
    float fade_timer;
    drop_phase phases[7];

    void start() override;
    void stop() override;
    int32_t update(xScene& scene, float& dt) override;
};

// ---- Entry points ---------------------------------------------------------------------------

// Reads the rescue's keys of the parsed main INI file (degrees become radians); once, at
// start-up.
void load_settings(xIniFile& ini);
// Sets the rescue up for a scene (part of the player's common set-up): cleared, in its in
// state (without its start), fade 1.
void init();
// Runs the state machine for one frame; true while the rescue holds the player (the player
// update then stops). False when not set up.
bool update(xScene* scene, float dt);
// Starts the grab at once, unless not set up or a rescue already runs.
void force_start();
// Gives control owner 4 back and, unless a rescue runs, goes back to the in state (scene
// exit).
void reset();
// True while the rescue holds the player; false when not set up.
bool enabled();
// False while the rescue holds the player.
bool IsPlayerInControl();
// The time left before the grab while the player stands on out-of-bounds ground this frame
// (the out state with its reset timer full); -1 otherwise.
float countdown();
// The world pass: false when the rescue does not hold the player (the scene draws the player
// itself); else true, after drawing the held entity lit by its model's light kit (nothing
// while the first character is a rolling ball or is about to become one).
bool render();
// The screen pass, after the fades and the letterbox: the black quad with the ghost over it
// while the scene fades, then the hand.
void fx_render();
// The rescue camera: blends the camera matrix toward its view of the held player (in and out
// over a third of a second) and places the main screen itself; false once the blend is back
// at 0 (the caller then places the screen).
bool update_camera(xMat4x3* m, float dt);

// The entity the rescue holds: the rolling-ball vehicle while one exists, else the player.
xEnt* held_entity();

} // namespace oob_state
