/*
 * Rescues the player from out-of-bounds ground with a four-state machine (in, out, grab, drop)
 * kept in `shared` and driven by update() once a frame, after load_settings() and init(). In
 * watches the floor surface; out counts down that surface's delay and returns to in after the
 * player has been off such ground for long enough; grab takes control away, aims the camera at
 * `shared_target`, and runs two phase threads: a 2D hand that comes in, waits and carries the
 * player out, and a fade to black. Drop puts the player at the checkpoint, has the hand carry it
 * in while the screen fades back, then restores control and the camera. While carrying, carry()
 * stores a world offset that oob_before_anim_mat adds to the held model's root during
 * eval_with_offset(). update_camera(), render() and fx_render() read the same shared state to draw
 * the rescue.
 */
#include "game/player/zEntPlayerOOBState.h"

#include "core/anim/xAnim.h"
#include "core/camera/xCam.h"
#include "core/camera/xCamera.h"
#include "core/entity/xEnt.h"
#include "core/entity/xEntBoulder.h"
#include "core/font/xFont.h"
#include "core/fx/xScrFx.h"
#include "core/ini/xIni.h"
#include "core/math/xMath.h"
#include "core/model/xLightKit.h"
#include "core/model/xModel.h"
#include "core/pack/xST.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "game/camera/zCamera.h"
#include "game/camera/zCameraTweak.h"
#include "game/player/zEntCruiseBubble.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zEntPlayerBoulder.h"
#include "game/player/zEntPlayerFX.h"
#include "game/render/zRenderState.h"
#include "game/surface/zSurface.h"
#include "game/ui/zUICustomExtras.h"
#include "game/zGameState.h"
#include "game/zGlobals.h"
#include "host/gfx/hostRwIm2D.h"
#include "host/gfx/hostRwRenderState.h"
#include "platform/env/iLight.h"
#include "platform/model/iModel.h"
#include "platform/render/iDraw.h"
#include "platform/system/iSystem.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace oob_state {

namespace OOBState {

// The defaults of the keys, so that a run without the INI read behaves as one with an empty
// file.
fixed_type fixed = [] {
    // These values match load_settings' defaults, in the order it reads the grab and drop keys;
    // the angles are stored in radians (cam_pitch 10 degrees is about 0.1745).
    fixed_type f = {};
    f.hand_model = xStrHash("hand");
    f.out_time = 9.0f;
    f.reset_time = 3.0f;
    f.cam_dist = 3.0f;
    f.cam_height = 1.0f;
    f.cam_pitch = 10.0f * 0.017453292f;
    f.reorient_time = 0.25f;
    f.in_loc = {0.2f, 0.0f};
    f.out_loc = {1.0f, 0.0f};
    f.grab = {0.0f, 2.0f, 0.05f, 0.5f, 0.5f, 0.1f, 0.0f, 2.0f};
    f.drop = {0.5f, 0.1f, 0.5f, 2.0f, 0.05f, 0.0f, 1.5f};
    f.hand_size = {0.4f, 0.4f};
    f.hand_roll = 90.0f * 0.017453292f;
    return f;
}();
// Zeroed here; init() replaces it, and only after init() do set_up() and the states accept work.
shared_type shared = {};
// During a rescue, the camera's current and previous target pointers both point here; grab places
// it at the held model's root and drop at the checkpoint.
xMat4x3 shared_target = {};
// A world offset written by carry() and added to the held model's root translation by
// oob_before_anim_mat, expressed in the root's local frame.
xVec3 move_posAdjust = {};
// The held animation's previous hook, installed again after each eval_with_offset() and called
// first from the replacement hook.
void (*old_before_animmat)(xAnimPlay*, xQuat*, xVec3*, int) = nullptr;

} // namespace OOBState

using namespace OOBState;

namespace {

constexpr float DEG_TO_RAD = 0.017453292f;
constexpr int32_t GAME_STATE_LOSE_CHANCE = 2;
// A control grace time so large that it never runs out during a rescue; drop's stop() puts it back
// to 1 second.
constexpr float IMMUNE = 1e38f;
// The owners the rescue holds camera collision and tracking with.
constexpr int COLLISION_OWNER = 6;
constexpr uint32_t TRACKING_OWNER = 16;
constexpr int32_t CHEAT_ALTERNATE_HAND = 2;
// Render-state presets: the fade quad, the ghost's depth and colour passes, the hand.
constexpr int32_t RS_FADE = 19;
constexpr int32_t RS_GHOST_DEPTH = 20;
constexpr int32_t RS_GHOST_COLOUR = 21;
constexpr int32_t RS_HAND = 22;

in_state_type in_state;
out_state_type out_state;
grab_state_type grab_state;
drop_state_type drop_state;

// Both bits are required; init() sets them together.
bool set_up() {
    return (shared.flags & (FLAG_CONSTRUCTED | FLAG_SET_UP)) == (FLAG_CONSTRUCTED | FLAG_SET_UP);
}
bool running() {
    return (shared.flags & FLAG_RUNNING) != 0;
}

xModelInstance* held_model() {
    xEnt* ent = held_entity();
    return ent != nullptr ? ent->model : nullptr;
}

xModelInstance* player_model() {
    xEnt* ent = globals.player.ent;
    return ent != nullptr ? ent->model : nullptr;
}

// The first character rolled into a ball, or about to be.
bool rolling_ball() {
    return gCurrentPlayer == 0 &&
           (gTambBall != 0 || (boulderRollShouldStart != 0 && boulderVehicle != nullptr));
}

// The camera the carry and the rescue view work with: the camera group's, else the engine
// camera's.
const xMat4x3& main_camera_mat() {
    return gCameraGroup != nullptr ? gCameraGroup->mat : globals.camera.mat;
}

// Maps any angle into [0, 2π): for example -0.5 becomes about 5.783. The second test catches a
// rounding of a tiny negative remainder plus 2π up to exactly 2π.
float wrap_2pi(float a) {
    a = std::fmod(a, x2PI);
    if (a < 0.0f)
        a += x2PI;
    if (a >= x2PI)
        a = 0.0f;
    return a;
}

// The surface the player stands on this frame, when it is out of bounds.
xSurface* oob_floor() {
    xSurface* surf = globals.player.floorSurface;
    return surf != nullptr && zSurfaceOutOfBounds(surf) ? surf : nullptr;
}

// A shorter delay on the new surface shortens the time left by the difference.
void take_surface(const xSurface* surf) {
    // A negative delay means the surface gives none, and the INI out_time is used. Example:
    // out_delay 9, out_timer 4, new delay 5 leaves 4 - (9 - 5) = 0, so the next countdown step
    // starts the grab; a longer delay adds time in the same way.
    float delay = zSurfaceGetOutOfBoundsDelay(surf);
    if (delay < 0.0f)
        delay = fixed.out_time;
    shared.out_timer -= shared.out_delay - delay;
    shared.out_delay = delay;
}

void switch_state(int32_t next) {
    // Out-of-range values are ignored, leaving the current state running. The old state's stop()
    // runs before the new state's start(), so start() sees whatever stop() restored.
    if (next < 0 || next > STATE_DROP)
        return;
    if (shared.current != nullptr)
        shared.current->stop();
    shared.current = shared.states[next];
    shared.current->start();
}

} // namespace

// ---- Carrying the player with the hand ------------------------------------------------------

void OOBState::carry(const xVec3& at) {
    // The offset is cleared first, so a missing model or matrix leaves no stale carry.
    xModelInstance* model = held_model();
    move_posAdjust = {0.0f, 0.0f, 0.0f};
    if (model == nullptr || model->Mat == nullptr)
        return;
    model->Mat[0].pos = at;
    const xMat4x3& cam = main_camera_mat();
    // The root's depth in front of the camera scales the screen offset into world units: with z =
    // 3, in_loc.y 0 and hand_loc.y 0.1, the model moves 0.3 along cam.up in the negative
    // direction. The x term is also widened by the frame buffer's aspect ratio. When the hand is
    // at in_loc, the offset is zero.
    const xVec3 d = model->Mat[0].pos - cam.pos;
    xVec3 local;
    xMat3x3Tolocal(&local, &cam, &d);
    const float z = local.z;
    const float aspect = static_cast<float>(FB_XRES) / static_cast<float>(FB_YRES);
    move_posAdjust += cam.up * ((fixed.in_loc.y - shared.hand_loc.y) * z);
    move_posAdjust += cam.right * ((fixed.in_loc.x - shared.hand_loc.x) * z * aspect);
}

namespace {

// One evaluation of the held model at time standing still, with the carry offset on its root.
void eval_with_offset() {
    xModelInstance* model = held_model();
    if (model == nullptr)
        return;
    // XMODEL_CHOOSE_TRANSITION is cleared only for this zero-length update and is set again right
    // after it.
    model->Flags &= static_cast<uint16_t>(~XMODEL_CHOOSE_TRANSITION);
    xModelUpdate(model, 0.0f);
    model->Flags |= XMODEL_CHOOSE_TRANSITION;
    if (model->Anim == nullptr) {
        xModelEval(model);
        return;
    }
    // The offset hook is in place only for this evaluation and chains to the saved one; restoring
    // it afterwards keeps other evaluations of the model free of the carry offset.
    old_before_animmat = model->Anim->BeforeAnimMatrices;
    model->Anim->BeforeAnimMatrices = oob_before_anim_mat;
    // The first character's bones belong to a part the costume keeps out of the chain's
    // evaluation (its body shares them): its animation player is evaluated here itself.
    if ((model->Flags & XMODEL_EVAL) == 0)
        xAnimPlayEval(model->Anim);
    xModelEval(model);
    model->Anim->BeforeAnimMatrices = old_before_animmat;
}

// ---- The hand's motion phases -----------------------------------------------------------------

struct motion_settings {
    float in_stop_dist;
    float out_wait_time;
    float out_vel;
    float out_start_dist;
};
// Grab and drop share the motion phases below and differ only in the parameters that these two
// functions read from `fixed`.
motion_settings grab_motion() {
    return {fixed.grab.in_stop_dist, fixed.grab.out_wait_time, fixed.grab.out_vel,
            fixed.grab.out_start_dist};
}
motion_settings drop_motion() {
    return {fixed.drop.in_stop_dist, fixed.drop.out_wait_time, fixed.drop.out_vel,
            fixed.drop.out_start_dist};
}

void integrate(float t) {
    // A constant-acceleration step along hand_dir: s = v·t + a·t²/2. With v = 2, a = 0 and t =
    // 0.5, the hand moves 1 unit. A negative speed moves it back along hand_dir, toward out_loc.
    const float s = shared.hand_speed * t + 0.5f * shared.hand_accel * t * t;
    shared.hand_speed += shared.hand_accel * t;
    shared.hand_loc.x += shared.hand_dir.x * s;
    shared.hand_loc.y += shared.hand_dir.y * s;
}

// The motion phases return true when they are done (the caller then names the next phase).
bool moving_in(const motion_settings& m, float t) {
    integrate(t);
    const float dx = fixed.in_loc.x - shared.hand_loc.x;
    const float dy = fixed.in_loc.y - shared.hand_loc.y;
    const float d2 = dx * dx + dy * dy;
    // The hand keeps its speed until it is within in_stop_dist of in_loc; it may be checked only
    // once per frame, so it can stop short of in_loc or pass it.
    if (d2 > m.in_stop_dist * m.in_stop_dist)
        return false;
    if (d2 == 0.0f) {
        // Already there: nothing to brake over, so stopping ends on its first step.
        shared.hand_speed = 0.0f;
        shared.hand_accel = 0.0f;
        return true;
    }
    const float r = 1.0f / std::sqrt(d2);
    // Braking is set so that the speed reaches zero over the remaining distance: a = -v²/(2d). For
    // example, v = 2 and d = 0.05 give a = -40. The guard on r keeps a vanishing distance from
    // dividing by zero.
    const float d = r > 0.00001f ? d2 * r : 100000.0f;
    shared.hand_accel = -(shared.hand_speed * shared.hand_speed) / (2.0f * d);
    return true;
}

bool stopping(float t, float& wait_timer, const motion_settings& m) {
    integrate(t);
    // Once the speed has reached or passed zero, the hand is snapped exactly onto in_loc and the
    // wait before leaving begins.
    if (shared.hand_speed > 0.0f)
        return false;
    shared.hand_accel = 0.0f;
    shared.hand_loc = fixed.in_loc;
    shared.hand_speed = 0.0f;
    wait_timer = m.out_wait_time;
    return true;
}

bool stopped(float& t, float& wait_timer, const motion_settings& m) {
    // With zero speed and zero acceleration, integrate() leaves the hand where it is during the
    // wait.
    integrate(t);
    wait_timer -= t;
    if (wait_timer > 0.0f)
        return false;
    t += wait_timer;
    // This acceleration reaches -out_vel after out_start_dist: grab's 0.5 and 0.1 give -1.25, so
    // starting takes 0.4 s.
    shared.hand_accel = -(m.out_vel * m.out_vel) / (2.0f * m.out_start_dist);
    return true;
}

bool starting(float t, const motion_settings& m) {
    integrate(t);
    // The speed is clamped at exactly -out_vel, and the hand then glides out at that speed.
    if (shared.hand_speed > -m.out_vel)
        return false;
    shared.hand_speed = -m.out_vel;
    shared.hand_accel = 0.0f;
    return true;
}

bool moving_out(float& t) {
    integrate(t);
    // The projection of the hand's distance from out_loc onto hand_dir is positive while the hand
    // is on the in_loc side. It turns negative once the hand has passed out_loc going back, which
    // ends the thread and uses up its time.
    const float p = (shared.hand_loc.x - fixed.out_loc.x) * shared.hand_dir.x +
                    (shared.hand_loc.y - fixed.out_loc.y) * shared.hand_dir.y;
    if (p >= 0.0f)
        return false;
    t = 0.0f;
    return true;
}

// ---- The grab's phases ------------------------------------------------------------------------

int32_t grab_reorient(grab_state_type&, xScene&, float&) {
    // There is nothing to turn here: the grab goes straight on to its entry wait within the same
    // frame.
    return 1;
}
int32_t grab_begin_wait(grab_state_type& s, xScene&, float& t) {
    // The hand keeps moving in at in_vel while still hidden, and it is shown only when the wait
    // runs out.
    integrate(t);
    s.wait_timer -= t;
    if (s.wait_timer > 0.0f)
        return 1;
    shared.hand_shown = 1;
    return 2;
}
int32_t grab_moving_in(grab_state_type&, xScene&, float& t) {
    return moving_in(grab_motion(), t) ? 3 : 2;
}
int32_t grab_stopping(grab_state_type& s, xScene&, float& t) {
    return stopping(t, s.wait_timer, grab_motion()) ? 4 : 3;
}
int32_t grab_stopped(grab_state_type& s, xScene&, float& t) {
    return stopped(t, s.wait_timer, grab_motion()) ? 5 : 4;
}
int32_t grab_starting(grab_state_type&, xScene&, float& t) {
    return starting(t, grab_motion()) ? 6 : 5;
}
int32_t grab_moving_out(grab_state_type&, xScene&, float& t) {
    return moving_out(t) ? -1 : 6;
}
int32_t grab_start_fade_out(grab_state_type& s, xScene&, float& t) {
    // Phases 7 and 8 make up the second thread, which grab start() begins at 7.
    s.fade_start_timer -= t;
    if (s.fade_start_timer > 0.0f)
        return 7;
    t += s.fade_start_timer;
    return 8;
}
int32_t grab_fade_out(grab_state_type& s, xScene&, float& t) {
    s.fade_timer -= t;
    // The fade drops from 1 to 0 over fade_time. fade_alpha() turns 0 into an opaque black quad.
    const float f = s.fade_timer / fixed.grab.fade_time;
    shared.fade = f > 0.0f ? f : 0.0f;
    if (s.fade_timer > 0.0f)
        return 8;
    t += s.fade_timer;
    return -1;
}

// ---- The drop's phases ------------------------------------------------------------------------

int32_t drop_moving_in(drop_state_type&, xScene&, float& t) {
    return moving_in(drop_motion(), t) ? 1 : 0;
}
int32_t drop_stopping(drop_state_type& s, xScene&, float& t) {
    return stopping(t, s.wait_timer, drop_motion()) ? 2 : 1;
}
int32_t drop_stopped(drop_state_type& s, xScene&, float& t) {
    return stopped(t, s.wait_timer, drop_motion()) ? 3 : 2;
}
int32_t drop_starting(drop_state_type&, xScene&, float& t) {
    return starting(t, drop_motion()) ? 4 : 3;
}
int32_t drop_moving_out(drop_state_type&, xScene&, float& t) {
    return moving_out(t) ? -1 : 4;
}
int32_t drop_start_fade_in(drop_state_type& s, xScene&, float& t) {
    s.fade_start_timer -= t;
    if (s.fade_start_timer > 0.0f)
        return 5;
    t += s.fade_start_timer;
    return 6;
}
int32_t drop_fade_in(drop_state_type& s, xScene&, float& t) {
    s.fade_timer -= t;
    // The reverse of the grab's fade: the fade rises from 0 back to 1, clamped at 1.
    const float f = 1.0f - s.fade_timer / fixed.drop.fade_time;
    shared.fade = f < 1.0f ? f : 1.0f;
    if (s.fade_timer > 0.0f)
        return 6;
    t += s.fade_timer;
    return -1;
}

// Runs one thread to where it stays for this frame, with its own copy of the time step.
template <typename State, typename Table>
void run_thread(State& state, int32_t& phase, const Table& table, xScene& scene, float dt) {
    // Each thread gets the whole frame step, and a phase that ends early can pass on the time it
    // has not used. A phase returning its own index waits for the next frame. -1 ends the thread,
    // and later calls then do nothing.
    float t = dt;
    // Each phase hands on to a later one, so a frame passes through each at most once.
    for (int32_t guard = 0; phase >= 0 && guard < 16; guard++) {
        const int32_t next = table[phase](state, scene, t);
        if (next == phase)
            return;
        phase = next;
    }
}

// The pointers the main camera follows, set to the rescue's target.
void aim_camera_at_target() {
    // Both pointers get the same matrix, so the camera's current and previous target both sit on
    // the rescue's target.
    globals.camera.target_mat = &shared_target;
    globals.camera.target_prev_mat = &shared_target;
}

} // namespace

xEnt* held_entity() {
    // The boulder vehicle takes the place of the player entity whenever one exists, so the carry,
    // the ghost and the rescue's placement all act on it.
    if (boulderVehicle != nullptr)
        return &boulderVehicle->ent;
    return globals.player.ent;
}

// ---- Settings ---------------------------------------------------------------------------------

void load_settings(xIniFile& ini) {
    // Each key is read under the player.state.out_of_bounds prefix, with the same defaults as
    // `fixed`'s initializer. Note that grab start() overwrites out_loc.x, cam_dist and cam_height
    // by character size, so the INI values for these three hold only until the first grab.
    auto f = [&ini](const char* key, float def) {
        char full[96];
        std::snprintf(full, sizeof(full), "player.state.out_of_bounds.%s", key);
        return xIniGetFloat(&ini, full, def);
    };
    const char* hand = xIniGetString(&ini, "player.state.out_of_bounds.hand_model", "hand");
    // A missing string falls back to the hash of "hand".
    fixed.hand_model = xStrHash(hand != nullptr ? hand : "hand");
    fixed.out_time = f("out_time", 9.0f);
    fixed.reset_time = f("reset_time", 3.0f);
    fixed.cam_dist = f("cam_dist", 3.0f);
    fixed.cam_height = f("cam_height", 1.0f);
    fixed.cam_pitch = f("cam_pitch", 10.0f) * DEG_TO_RAD;
    fixed.reorient_time = f("reorient_time", 0.25f);
    fixed.in_loc.x = f("in_loc.x", 0.2f);
    fixed.in_loc.y = f("in_loc.y", 0.0f);
    fixed.out_loc.x = f("out_loc.x", 1.0f);
    fixed.out_loc.y = f("out_loc.y", 0.0f);
    fixed.grab.in_wait_time = f("grab.in_wait_time", 0.0f);
    fixed.grab.in_vel = f("grab.in_vel", 2.0f);
    fixed.grab.in_stop_dist = f("grab.in_stop_dist", 0.05f);
    fixed.grab.out_wait_time = f("grab.out_wait_time", 0.5f);
    fixed.grab.out_vel = f("grab.out_vel", 0.5f);
    fixed.grab.out_start_dist = f("grab.out_start_dist", 0.1f);
    fixed.grab.fade_start_time = f("grab.fade_start_time", 0.0f);
    fixed.grab.fade_time = f("grab.fade_time", 2.0f);
    fixed.drop.in_vel = f("drop.in_vel", 0.5f);
    fixed.drop.in_stop_dist = f("drop.in_stop_dist", 0.1f);
    fixed.drop.out_wait_time = f("drop.out_wait_time", 0.5f);
    fixed.drop.out_vel = f("drop.out_vel", 2.0f);
    fixed.drop.out_start_dist = f("drop.out_start_dist", 0.05f);
    fixed.drop.fade_start_time = f("drop.fade_start_time", 0.0f);
    fixed.drop.fade_time = f("drop.fade_time", 1.5f);
    fixed.hand_size.x = f("hand_size_x", 0.4f);
    fixed.hand_size.y = f("hand_size_y", 0.4f);
    fixed.hand_yaw = f("hand_yaw", 0.0f) * DEG_TO_RAD;
    fixed.hand_pitch = f("hand_pitch", 0.0f) * DEG_TO_RAD;
    fixed.hand_roll = f("hand_roll", 90.0f) * DEG_TO_RAD;
}

// ---- Set-up and the driver ---------------------------------------------------------------------

void init() {
    // Resets every timer and flag and wires the phase tables, whose indices are the values the
    // phase functions return. The current state is set to in without calling its start(), since
    // the zeroed shared state already matches it. out_delay starts at out_time, so the first
    // take_surface() measures its change against that.
    shared = shared_type{};
    shared.flags = FLAG_CONSTRUCTED | FLAG_SET_UP;
    in_state.type = STATE_IN;
    out_state.type = STATE_OUT;
    grab_state.type = STATE_GRAB;
    grab_state.phases[0] = grab_reorient;
    grab_state.phases[1] = grab_begin_wait;
    grab_state.phases[2] = grab_moving_in;
    grab_state.phases[3] = grab_stopping;
    grab_state.phases[4] = grab_stopped;
    grab_state.phases[5] = grab_starting;
    grab_state.phases[6] = grab_moving_out;
    grab_state.phases[7] = grab_start_fade_out;
    grab_state.phases[8] = grab_fade_out;
    drop_state.type = STATE_DROP;
    drop_state.phases[0] = drop_moving_in;
    drop_state.phases[1] = drop_stopping;
    drop_state.phases[2] = drop_stopped;
    drop_state.phases[3] = drop_starting;
    drop_state.phases[4] = drop_moving_out;
    drop_state.phases[5] = drop_start_fade_in;
    drop_state.phases[6] = drop_fade_in;
    shared.states[STATE_IN] = &in_state;
    shared.states[STATE_OUT] = &out_state;
    shared.states[STATE_GRAB] = &grab_state;
    shared.states[STATE_DROP] = &drop_state;
    shared.current = &in_state;
    shared.out_delay = fixed.out_time;
    shared.fade = 1.0f;
    shared.hand_shown = 0;
}

bool update(xScene* scene, float dt) {
    // Each call of a state's update() returns either its own type (stay) or the next state. The
    // loop switches until a state stays, with a cap of 8 rounds. The return value tells the caller
    // whether the hand holds the player.
    if (!set_up() || scene == nullptr || shared.current == nullptr)
        return false;
    // Each switch leads on to a state that stays at least one frame, so a handful of
    // switches ends every frame (grab to drop to in at most, without a hand).
    for (int32_t guard = 0; guard < 8; guard++) {
        const int32_t next = shared.current->update(*scene, dt);
        if (next == shared.current->type)
            break;
        switch_state(next);
    }
    return shared.holding != 0;
}

void force_start() {
    // A grab can be forced only when the machine has been set up and no rescue is already running.
    if ((shared.flags & (FLAG_CONSTRUCTED | FLAG_SET_UP | FLAG_RUNNING)) !=
        (FLAG_CONSTRUCTED | FLAG_SET_UP))
        return;
    switch_state(STATE_GRAB);
}

void reset() {
    // Control is handed back first; the state machine returns to in only if no grab or drop is
    // under way.
    shared.holding = 0;
    zEntPlayerControlOn(ZCONTROL_OWNER_OOB);
    if (set_up() && !running())
        switch_state(STATE_IN);
}

bool enabled() {
    return set_up() && shared.holding != 0;
}

bool IsPlayerInControl() {
    return shared.holding == 0;
}

float countdown() {
    // The reset timer equals reset_time while out and standing on out-of-bounds ground, so the
    // time left is shown then. Elsewhere the result is -1.
    return shared.reset_timer == fixed.reset_time ? shared.out_timer : -1.0f;
}

// ---- In and out ---------------------------------------------------------------------------------

void in_state_type::start() {
    shared.reset_timer = 0.0f;
    shared.out_timer = 0.0f;
    shared.holding = 0;
}

int32_t in_state_type::update(xScene&, float&) {
    // take_surface() runs before out's start(), which overwrites out_timer with out_delay, so only
    // the surface's delay carries over into the countdown.
    if (const xSurface* surf = oob_floor()) {
        take_surface(surf);
        return STATE_OUT;
    }
    return STATE_IN;
}

void out_state_type::start() {
    shared.out_timer = shared.out_delay;
    shared.reset_timer = fixed.reset_time;
}

int32_t out_state_type::update(xScene&, float& dt) {
    // The surface's delay is taken in again each frame, so stepping onto ground with a shorter
    // delay shortens the time left.
    const xSurface* surf = oob_floor();
    if (surf != nullptr)
        take_surface(surf);
    shared.out_timer -= dt;
    if (surf != nullptr) {
        shared.reset_timer = fixed.reset_time;
        return shared.out_timer <= 0.0f ? STATE_GRAB : STATE_OUT;
    }
    // A frame with no floor surface at all zeroes the reset timer, which returns the machine to in
    // at once. On ground that is in bounds, the player must stay reset_time seconds (3 by default)
    // before the countdown is dropped.
    if (globals.player.floorSurface == nullptr)
        shared.reset_timer = 0.0f;
    shared.reset_timer -= dt;
    return shared.reset_timer <= 0.0f ? STATE_IN : STATE_OUT;
}

// ---- Grab ---------------------------------------------------------------------------------------

void grab_state_type::start() {
    // Takes control from the player, kills the cruise bubble, loads the hand, aims and freezes the
    // camera, and sets up both phase threads.
    zPlayerGlobals& p = globals.player;
    xEnt* ent = held_entity();
    zEntPlayerControlOff(ZCONTROL_OWNER_OOB);
    p.controlGraceTime = IMMUNE;

    // Larger characters are held farther off, and the hand starts farther out.
    const xModelInstance* model = ent != nullptr ? ent->model : nullptr;
    const float r =
        model != nullptr && model->Atomic != nullptr ? iModelGetBoundRadius(model->Atomic) : 0.0f;
    // A bound radius over 3 places the hand at 1.2 and the camera 5.5 back and 2 up. A radius over
    // 2 gives 1.15, 3.5 and 1. Anything smaller, including a missing model (0), gives 1.02, 3 and
    // 1.
    if (r > 3.0f) {
        fixed.out_loc.x = 1.2f;
        fixed.cam_dist = 5.5f;
        fixed.cam_height = 2.0f;
    } else if (r > 2.0f) {
        fixed.out_loc.x = 1.15f;
        fixed.cam_dist = 3.5f;
        fixed.cam_height = 1.0f;
    } else {
        fixed.out_loc.x = 1.02f;
        fixed.cam_dist = 3.0f;
        fixed.cam_height = 1.0f;
    }

    cruise_bubble::CruiseBubble::kill(true, false);

    move_posAdjust = {0.0f, 0.0f, 0.0f};
    shared.skip_ghost = 0;
    shared.flags |= FLAG_RUNNING;
    shared.holding = 1;
    shared.cam_blend = 0.0f;

    const uint32_t hand_id = zUICustomExtrasManager::IsCheatEnabled(CHEAT_ALTERNATE_HAND)
                                 ? xStrHash("hand_alternate")
                                 : fixed.hand_model;
    // Anything but a model counts as no hand.
    void* atomic = xSTFindAssetOfType(hand_id, xFourCC('M', 'O', 'D', 'L'), nullptr);
    shared.hand = atomic != nullptr
                      ? xEntLoadModel(nullptr, static_cast<RpAtomic*>(atomic), nullptr)
                      : nullptr;
    phase_a = shared.hand != nullptr ? 0 : -1;
    wait_timer = fixed.grab.in_wait_time;

    // These are saved so that drop's stop() can give the camera back its own targets; drop always
    // follows a grab.
    shared.saved_targets[0] = globals.camera.target_mat;
    shared.saved_targets[1] = globals.camera.target_prev_mat;
    // The target has no rotation and sits at the held model's root, or at the entity frame when
    // the model has no matrices.
    shared_target = xMat4x3{};
    shared_target.right = {1.0f, 0.0f, 0.0f};
    shared_target.up = {0.0f, 1.0f, 0.0f};
    shared_target.at = {0.0f, 0.0f, 1.0f};
    if (model != nullptr && model->Mat != nullptr)
        shared_target.pos = model->Mat[0].pos;
    else if (ent != nullptr && ent->frame != nullptr)
        shared_target.pos = ent->frame->transform.pos;
    aim_camera_at_target();

    zCameraDisableInput();
    zCameraSetBbounce(0);
    zCameraSetLongbounce(0);
    zCameraSetHighbounce(0);
    zCameraTweakGlobal_Init();
    xCameraDoCollisions(0, COLLISION_OWNER);
    zCameraDisableTracking(TRACKING_OWNER);

    shared.hand_loc = fixed.out_loc;
    // The hand starts at out_loc and heads toward in_loc along a unit direction. With the
    // defaults, it covers 0.8 at in_vel 2, so it takes 0.4 s before braking. If the two points
    // coincide, the direction stays zero and the hand does not move.
    float dx = fixed.in_loc.x - fixed.out_loc.x;
    float dy = fixed.in_loc.y - fixed.out_loc.y;
    const float len = std::sqrt(dx * dx + dy * dy);
    if (len > 0.0f) {
        dx /= len;
        dy /= len;
    }
    shared.hand_dir = {dx, dy};
    shared.hand_speed = fixed.grab.in_vel;
    shared.hand_accel = 0.0f;

    // The fade thread starts at its own first phase, waiting fade_start_time before darkening.
    phase_b = 7;
    fade_start_timer = fixed.grab.fade_start_time;
    fade_timer = fixed.grab.fade_time;
    shared.fade = 1.0f;

    if (ent != nullptr && ent->frame != nullptr) {
        held_loc = ent->frame->transform.pos;
        const xMat4x3& m = ent->frame->transform;
        // The frame's yaw is derived from its facing and wrapped into [0, 2π).
        ent->frame->rotation.angle = wrap_2pi(xatan2(m.at.x, m.at.z));
    } else {
        held_loc = shared_target.pos;
    }

    if (xModelInstance* pm = player_model())
        xModelUpdate(pm, 0.001f);
    switched = 0;
}

int32_t grab_state_type::update(xScene& scene, float& dt) {
    // With no hand, nothing is animated, and drop places the player at once.
    if (shared.hand == nullptr)
        return STATE_DROP;
    run_thread(*this, phase_a, phases, scene, dt);
    run_thread(*this, phase_b, phases, scene, dt);
    // When both threads have ended, the first frame switches the game state and the next frame
    // moves on to drop.
    if (phase_a == -1 && phase_b == -1) {
        if (switched)
            return STATE_DROP;
        switched = 1;
        zGameStateSwitch(GAME_STATE_LOSE_CHANCE);
    }
    // The player is carried only while the hand speeds up and glides out (phases 5 and 6). The
    // failure sound is started on every frame that phase_a rests on 5.
    if (phase_a == 5 || phase_a == 6)
        carry(held_loc);
    if (phase_a == 5)
        zEntPlayerFX::SFX::PlayFailure();
    eval_with_offset();
    return STATE_GRAB;
}

// ---- Drop ---------------------------------------------------------------------------------------

void drop_state_type::start() {
    // Places the held entity at the checkpoint, resets the camera onto it and starts the hand
    // bringing the player in, with the fade thread at phase 5.
    zPlayerGlobals& p = globals.player;
    drop_loc = p.checkpointPos;
    // Skips the next ghost draw only, which is the first render after placement.
    shared.skip_ghost = 1;
    phase_a = shared.hand != nullptr ? 0 : -1;
    // hand_dir is kept from grab start(), so the hand comes in along the same line.
    shared.hand_speed = fixed.drop.in_vel;
    shared.hand_accel = 0.0f;
    shared.hand_loc = fixed.out_loc;
    phase_b = 5;
    fade_start_timer = fixed.drop.fade_start_time;
    fade_timer = fixed.drop.fade_time;

    if (p.ent != nullptr && p.ent->model != nullptr && p.ent->model == p.modelTamblor)
        zEntPlayerUpdateModelVQ();
    // For every instance in the player's chain with no bones, the low three flag bits are cleared.
    for (xModelInstance* m = player_model(); m != nullptr; m = m->Next)
        if (m->Atomic != nullptr && iModelNumBones(m->Atomic) == 0)
            m->Flags &= static_cast<uint16_t>(~0x7u);

    zEntPlayerControlOff(ZCONTROL_OWNER_OOB);
    zCameraDisableTracking(TRACKING_OWNER);
    p.controlGraceTime = IMMUNE;
    xScrFxStopFade();

    xEnt* ent = held_entity();
    xMat4x3 place;
    xMat3x3Euler(&place, p.checkpointYaw, 0.0f, 0.0f);
    place.pos = p.checkpointPos;
    // Axis, angle, velocity and transform are all set, so the entity stands still at the
    // checkpoint yaw.
    if (ent != nullptr && ent->frame != nullptr) {
        ent->frame->rotation.axis = {0.0f, 1.0f, 0.0f};
        ent->frame->rotation.angle = p.checkpointYaw;
        ent->frame->velocity = {0.0f, 0.0f, 0.0f};
        ent->frame->transform = place;
    }
    if (ent != nullptr && ent->model != nullptr && ent->model->Mat != nullptr)
        ent->model->Mat[0] = place;
    shared_target = place;
    aim_camera_at_target();
    zCameraReset(&globals.camera);

    xModelInstance* model = ent != nullptr ? ent->model : nullptr;
    if (model != nullptr && model->Anim != nullptr && model->Anim->Table != nullptr &&
        model->Anim->Single != nullptr && model->Anim->NumSingle > 0)
        if (xAnimState* idle = xAnimTableGetState(model->Anim->Table, "Idle01"))
            xAnimPlaySetState(&model->Anim->Single[0], idle, 0.0f);
}

int32_t drop_state_type::update(xScene& scene, float& dt) {
    // Without a hand, there is nothing to show, and the player returns to in on the first update.
    if (shared.hand == nullptr)
        return STATE_IN;
    run_thread(*this, phase_a, phases, scene, dt);
    run_thread(*this, phase_b, phases, scene, dt);
    if (phase_a == -1 && phase_b == -1)
        return STATE_IN;
    // The player is carried only while the hand comes in and brakes. From the wait onward, the
    // player stays at the checkpoint and the hand leaves empty.
    if (phase_a == 0 || phase_a == 1)
        carry(drop_loc);
    if (shared.holding) {
        xModelInstance* model = held_model();
        if (model != nullptr && model->Anim != nullptr && model->Anim->Single != nullptr &&
            model->Anim->NumSingle > 0) {
            xAnimSingle& single = model->Anim->Single[0];
            if (single.State != nullptr && single.State->Data != nullptr &&
                single.State->Data->NumAnims[0] == 3)
                single.BilinearLerp[0] = 1.0f;
        }
        eval_with_offset();
    }
    return STATE_DROP;
}

void drop_state_type::stop() {
    // Undoes grab start(): control returns with a 1-second grace time, the saved camera targets,
    // camera input, collisions and tracking are restored, and the hand is freed. It runs on every
    // leave from drop, including the case with no hand.
    zEntPlayerControlOn(ZCONTROL_OWNER_OOB);
    globals.player.controlGraceTime = 1.0f;
    globals.camera.target_mat = shared.saved_targets[0];
    globals.camera.target_prev_mat = shared.saved_targets[1];
    zCameraEnableInput();
    zCameraTweakGlobal_Init();
    xCameraDoCollisions(1, COLLISION_OWNER);
    zCameraEnableTracking(TRACKING_OWNER);
    shared.hand_shown = 0;
    shared.fade = 1.0f;
    shared.flags &= ~FLAG_RUNNING;
    if (shared.hand != nullptr)
        xModelInstanceFree(shared.hand);
    shared.hand = nullptr;
}

// ---- The carried player's offset ----------------------------------------------------------------

void OOBState::oob_before_anim_mat(xAnimPlay* play, xQuat* rotations, xVec3* translations,
                                   int count) {
    // The previous hook runs first, and then only the root translation gets the carry offset,
    // turned into the root matrix's local frame.
    if (old_before_animmat != nullptr)
        old_before_animmat(play, rotations, translations, count);
    if (play == nullptr || play->ModelInst == nullptr || play->ModelInst->Mat == nullptr ||
        translations == nullptr || count <= 0)
        return;
    xVec3 local;
    xMat3x3Tolocal(&local, &play->ModelInst->Mat[0], &move_posAdjust);
    translations[0] += local;
}

// ---- The camera ---------------------------------------------------------------------------------

bool update_camera(xMat4x3* m, float dt) {
    // cam_blend moves at 3 per second toward 1 while the player is held and toward 0 otherwise, so
    // a full blend takes 1/3 s. At 0 the function returns false, and the caller's camera is left
    // as it was.
    if (!set_up() || m == nullptr)
        return false;
    shared.cam_blend += shared.holding ? 3.0f * dt : -3.0f * dt;
    if (shared.cam_blend < 0.0f) {
        shared.cam_blend = 0.0f;
        return false;
    }
    if (shared.cam_blend > 1.0f)
        shared.cam_blend = 1.0f;
    const float w = shared.cam_blend;
    // The smoothstep 3w² - 2w³ eases the blend in and out: w = 0.25 gives 0.15625, and w = 0.5
    // gives 0.5.
    const float s = 3.0f * w * w - 2.0f * w * w * w;

    const xVec3 dir = m->pos - shared_target.pos;
    xMat3x3 look;
    xMat3x3LookVec(&look, &dir);
    xVec3 look_euler;
    xMat3x3GetEuler(&look, &look_euler);
    float target[3] = {look_euler.x, fixed.cam_pitch, 0.0f};
    xVec3 cur_euler;
    xMat3x3GetEuler(m, &cur_euler);
    float current[3] = {cur_euler.x, cur_euler.y, cur_euler.z};
    float blended[3];
    // When the two angles are more than π apart, the smaller one is raised by 2π, so the blend
    // turns the short way.
    for (int i = 0; i < 3; i++) {
        if (current[i] - target[i] > xPI)
            target[i] += x2PI;
        else if (target[i] - current[i] > xPI)
            current[i] += x2PI;
        blended[i] = current[i] * (1.0f - s) + target[i] * s;
    }

    // k scales look's horizontal at axis to cam_dist, so the desired position lies cam_dist from
    // the target horizontally and cam_height above it.
    const float h = std::sqrt(look.at.x * look.at.x + look.at.z * look.at.z);
    const float k = h != 0.0f ? fixed.cam_dist / h : fixed.cam_dist;
    const xVec3& t = shared_target.pos;
    const xVec3 desired = {t.x - look.at.x * k, t.y + fixed.cam_height, t.z - look.at.z * k};
    const xVec3 pos = m->pos * (1.0f - s) + desired * s;

    xMat3x3Euler(m, blended[0], blended[1], blended[2]);
    m->pos = pos;
    if (gCameraScreen != nullptr)
        gCameraScreen->set_world_matrix(*m);
    return true;
}

// ---- Drawing ------------------------------------------------------------------------------------

bool render() {
    // Returns true whenever the player is held, even when nothing is drawn (a rolling ball or no
    // entity).
    if (!set_up() || !shared.holding)
        return false;
    if (rolling_ball())
        return true;
    xEnt* ent = held_entity();
    if (ent == nullptr)
        return true;
    xLightKit_Enable(ent->model != nullptr ? ent->model->LightKit : nullptr, gLightWorld);
    xEntRender(ent);
    xLightKit_Enable(nullptr, gLightWorld);
    return true;
}

namespace {

uint8_t fade_alpha() {
    // Inverts the fade into an alpha: fade 1 gives 0, fade 0 gives 255, and fade 0.5 gives 128
    // after rounding.
    return static_cast<uint8_t>(static_cast<int32_t>(255.0f * (1.0f - shared.fade) + 0.5f));
}

// An instance drawn in the ghost takes the first one's pose: as many of its matrices as both
// have.
void copy_first_pose(xModelInstance* first, xModelInstance* m) {
    if (m == first || m->Mat == nullptr || first->Mat == nullptr || m->Mat == first->Mat)
        return;
    // Only the bones that both instances have are copied, so a shorter chain member is not
    // overrun.
    const uint32_t n = m->BoneCount < first->BoneCount ? m->BoneCount : first->BoneCount;
    std::memcpy(static_cast<void*>(m->Mat), first->Mat, n * sizeof(xMat4x3));
}

void ghost_bound(xModelInstance* m) {
    RwBBox box = {{m->Bound.upper.x, m->Bound.upper.y, m->Bound.upper.z},
                  {m->Bound.lower.x, m->Bound.lower.y, m->Bound.lower.z}};
    iModelSetWorldBoundFromBox(m->Atomic, &box);
}

void draw_fade_quad(uint8_t alpha) {
    // A black, untextured quad covering the whole frame buffer at the far screen depth, drawn as a
    // four-corner triangle strip.
    zRenderState(RS_FADE);
    RwRenderStateSet(rwRENDERSTATETEXTURERASTER, nullptr);
    const float w = static_cast<float>(FB_XRES);
    const float h = static_cast<float>(FB_YRES);
    const float z = RwIm2DGetFarScreenZ();
    const float corner[4][2] = {{0.0f, 0.0f}, {0.0f, h}, {w, 0.0f}, {w, h}};
    RwIm2DVertex v[4];
    for (int i = 0; i < 4; i++) {
        RwIm2DVertexSetScreenX(&v[i], corner[i][0]);
        RwIm2DVertexSetScreenY(&v[i], corner[i][1]);
        RwIm2DVertexSetScreenZ(&v[i], z);
        RwIm2DVertexSetRecipCameraZ(&v[i], 1.0f);
        RwIm2DVertexSetIntRGBA(&v[i], 0, 0, 0, alpha);
        RwIm2DVertexSetU(&v[i], 0.0f, 1.0f);
        RwIm2DVertexSetV(&v[i], 0.0f, 1.0f);
    }
    RwIm2DRenderPrimitive(rwPRIMTYPETRISTRIP, v, 4);
}

void draw_hand() {
    xModelInstance* hand = shared.hand;
    if (hand->Mat == nullptr)
        return;
    zRenderState(RS_HAND);
    xMat3x3 rot;
    // The hand's orientation comes from the INI yaw, pitch and roll, and it is scaled on x and y
    // only. It is drawn in 2D at hand_loc in a unit rectangle, so hand_loc uses that rectangle's
    // units.
    xMat3x3Euler(&rot, fixed.hand_yaw, fixed.hand_pitch, fixed.hand_roll);
    xMat3x3 scale;
    xMat3x3ScaleC(&scale, fixed.hand_size.x, fixed.hand_size.y, 1.0f);
    xMat4x3 m = {};
    xMat3x3Mul(&m, &rot, &scale);
    m.pos = {0.0f, 0.0f, 0.0f};
    hand->Mat[0] = m;
    const basic_rect rect = {shared.hand_loc.x, shared.hand_loc.y, 1.0f, 1.0f};
    xModelRender2D(*hand, rect, xVec3{0.0f, 0.0f, 1.0f}, xVec3{0.0f, 0.0f, 0.0f});
}

} // namespace

void OOBState::render_ghost() {
    // The flag set by drop start() swallows exactly one call.
    if (shared.skip_ghost) {
        shared.skip_ghost = 0;
        return;
    }
    xModelInstance* first = held_model();
    if (first == nullptr)
        return;

    // Two passes over every bounded instance that has an atomic and matrices. The first runs with
    // RS_GHOST_DEPTH under one frame-buffer mask. The second draws colour under RS_GHOST_COLOUR
    // with the fade's alpha, and each material is reset after it is drawn.
    iDrawSetFBMSK(0xFFFFFFFFu, 0x00FFFFFFu, true);
    zRenderState(RS_GHOST_DEPTH);
    for (xModelInstance* m = first; m != nullptr; m = m->Next) {
        if ((m->Flags & XMODEL_BOUNDED) == 0 || m->Atomic == nullptr || m->Mat == nullptr)
            continue;
        copy_first_pose(first, m);
        ghost_bound(m);
        iModelRender(m->Atomic, reinterpret_cast<RwMatrix*>(m->Mat));
    }

    iDrawSetFBMSK(0u, 0x00FFFFFFu, true);
    zRenderState(RS_GHOST_COLOUR);
    xLightKit_Enable(first->LightKit, gLightWorld);
    const uint8_t alpha = fade_alpha();
    for (xModelInstance* m = first; m != nullptr; m = m->Next) {
        if ((m->Flags & XMODEL_BOUNDED) == 0 || m->Atomic == nullptr || m->Mat == nullptr)
            continue;
        copy_first_pose(first, m);
        iModelSetMaterialAlpha(m->Atomic, alpha);
        iModelRender(m->Atomic, reinterpret_cast<RwMatrix*>(m->Mat));
        iModelResetMaterial(m->Atomic);
    }
    xLightKit_Enable(nullptr, gLightWorld);
}

void fx_render() {
    // The fade quad and the ghost are drawn only while the player is held and the fade is below 1.
    // The ghost is skipped for a rolling ball. The hand is drawn whenever it is shown, independent
    // of the fade.
    if (!set_up())
        return;
    if (shared.holding && shared.fade < 1.0f) {
        draw_fade_quad(fade_alpha());
        if (!rolling_ball())
            render_ghost();
    }
    if (shared.hand_shown && shared.hand != nullptr)
        draw_hand();
}

} // namespace oob_state
