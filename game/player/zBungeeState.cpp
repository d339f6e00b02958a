/*
 * Runs the bungee mode. Caught during a jump or fall, the player is flown onto a bungee hook,
 * bounces on a damped spring below it, steers sideways, can dive, and is either let go toward a
 * drop point or dies. The namespace-level shared record carries the mode between calls: the hooks
 * and drop points found by init, the held hook, the running state and the animation flags. update
 * picks a hook, then drives the two states, attaching (a timed flight to the hook) and hanging
 * (spring, camera, collision, damage and letting go), through start/update/stop. It switches while
 * a state returns the other state's type and ends on any other value. Settings are read into
 * fixed, transitions are added to the player's table, and hook records load through
 * zBungeeHookKind.
 */
#include "game/player/zBungeeState.h"

#include "core/anim/xAnim.h"
#include "core/base/xBaseKind.h"
#include "core/camera/xCamera.h"
#include "core/collision/xBound.h"
#include "core/collision/xCollide.h"
#include "core/entity/xEnt.h"
#include "core/fx/xFX.h"
#include "core/ini/xIni.h"
#include "core/math/xMath.h"
#include "core/math/xRand.h"
#include "core/model/xModel.h"
#include "core/pack/xST.h"
#include "core/pad/xRumble.h"
#include "core/save/xSerial.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "game/camera/zCamera.h"
#include "game/entity/zEntButton.h"
#include "game/entity/zEntPickup.h"
#include "game/entity/zEntSimpleObj.h"
#include "game/event/zEvent.h"
#include "game/player/zEntPlayerCollision.h"
#include "game/player/zEntPlayerHurt.h"
#include "game/player/zEntPlayerSound.h"
#include "game/scene/zScene.h"
#include "game/surface/zSurface.h"
#include "core/surface/xSurface.h"
#include "game/ui/zTextBox.h"
#include "game/zGlobals.h"
#include "platform/camera/iCamera.h"
#include "platform/model/iModel.h"
#include "platform/pad/iPad.h"
#include "host/gfx/hostRpClump.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace bungee_state {

// Tuning read by load_settings and zero until then. insert_animations reads its blend times, so
// the settings must be loaded before the animations are inserted.
settings_type fixed = {};
// Starts with only FLAG_EXISTS, so init will run; update does nothing until init adds FLAG_INITED.
shared_type shared = [] {
    shared_type s = {};
    s.flags = FLAG_EXISTS;
    return s;
}();
// Filled each time attaching starts and chosen between by refresh_help_text.
uint32_t helpHash = 0, helpNoDiveHash = 0, helpNoQuitHash = 0, helpNoQuitNoDiveHash = 0;
ztextbox* helpTextBox = nullptr;
// Saved when attaching starts; restored on death and when hanging stops.
float oldShadowCastDistance = 0.0f;
// Saved when hanging starts and restored when it stops.
float old_pants_clip_radius = 0.0f;

namespace {

constexpr uint32_t EVENT_MOUNT = 32;
constexpr uint32_t EVENT_DISMOUNT = 33;
constexpr uint32_t EVENT_PLAYER_DEATH = 51;
constexpr uint32_t EVENT_BUTTON_PRESS = 55;
constexpr uint32_t EVENT_HIT = 58;
// The first character's line after a bump presses a button.
constexpr uint32_t ONELINER_BUMP = 15;
// The push-out tests ask for the normal and the depenetration vector.
constexpr uint32_t PUSH_OUT_REQUEST = 0xA00;
// The asset type that init walks to find the drop records.
constexpr uint32_t ASSET_DYNA = xFourCC('D', 'Y', 'N', 'A');
// Converts the hook's camera angles, which are given in degrees.
constexpr float DEG_TO_RAD = 0.017453292f;
// Bits of the pad's pressed word: PAD_DIVE starts a dive and PAD_LET_GO starts the release toward
// a drop point.
constexpr uint32_t PAD_DIVE = 0x10000;
constexpr uint32_t PAD_LET_GO = 0x80000;

// The mode's sounds: a player sound number, or a one-liner row of the current character.
struct sound_row {
    uint32_t id;
    bool one_liner;
};
constexpr sound_row sound_groups[9] = {
    {37, false}, // hanging starts; a dive starts
    {43, true},  // not played
    {38, false}, // the cord has pulled the player back to the hook
    {40, false}, // a dive starts
    {0, false},  // the top animation (the slot holds no sound)
    {36, false}, // the wind loop while hanging
    {27, false}, // hurt, seen by the health watch
    {27, false}, // hurt by a bump
    {46, true},  // not played
};
// Names the rows of sound_groups that are played; rows 1 and 8 have no name.
enum : int32_t {
    SND_BUNGEE1 = 0,
    SND_BUNGEE2 = 2,
    SND_DIVE = 3,
    SND_TOP = 4,
    SND_WIND = 5,
    SND_HURT = 6,
    SND_BUMP_HURT = 7,
};

// One-liner rows play only for characters 0 and 1, and only when the list holds that index; every
// other row goes straight to the player sound.
void play_sound(int32_t row) {
    const sound_row& s = sound_groups[row];
    if (s.one_liner) {
        if (gCurrentPlayer != 0 && gCurrentPlayer != 1)
            return;
        zStreamedSoundList& list = sPlayerOneLiners[gCurrentPlayer];
        if (s.id < list.count && list.sounds != nullptr)
            list.sounds[s.id].PlaySound();
        return;
    }
    zEntPlayer_SNDPlay(static_cast<_tagePlayerSnd>(s.id), true);
}

// Checked before the wind sound's volume is set or the sound is stopped, so a character without
// that sound is left alone.
bool has_wind_sound() {
    return gCurrentPlayer >= 0 && gCurrentPlayer < PLAYER_SND_CHARACTERS &&
           sPlayerSnd[gCurrentPlayer][ePlayerSnd_Wind] != 0;
}

xEnt* player() {
    return globals.player.ent;
}

// An entity's place: its model's matrix, else its frame's.
const xVec3* ent_pos(const xEnt* ent) {
    if (ent == nullptr)
        return nullptr;
    if (ent->model != nullptr && ent->model->Mat != nullptr)
        return &ent->model->Mat[0].pos;
    if (ent->frame != nullptr)
        return &ent->frame->transform.pos;
    return nullptr;
}

xVec3 hook_offset(const hook_asset& a) {
    return {a.offset[0], a.offset[1], a.offset[2]};
}

// The hook point of this frame; a hook without its carrier keeps the last one.
void refresh_hook_loc() {
    const hook_type* hook = shared.hook;
    if (hook == nullptr || hook->asset == nullptr)
        return;
    // A hook whose carrier has neither a model matrix nor a frame keeps the previous hook_loc.
    if (const xVec3* pos = ent_pos(hook->ent))
        shared.hook_loc = *pos + hook_offset(*hook->asset);
}

// The square root the bounce uses: x times a reciprocal root, which gives 100000 for 1e-5 and
// below.
float rsqrt(float x) {
    return x <= 1e-5f ? 100000.0f : 1.0f / std::sqrt(x);
}
// For example, x = 4 gives 4 × 0.5 = 2, and x = 0 gives 100000 × 0 = 0.
float bsqrt(float x) {
    return x * rsqrt(x);
}
// A root the way the model takes it: the value itself when it is not positive.
float root_or_self(float x) {
    return x > 0.0f ? bsqrt(x) : x;
}

// Wraps an angle into [-pi, pi).
float wrap_pi(float a) {
    // Example: a = 3π/2 gives f = 1.25, then 0.25, then 0.25 × 2π − π = −π/2.
    float f = (a + xPI) / x2PI;
    f -= std::floor(f);
    // A float result can round up to 1 here; resetting it maps the angle to −π, so the result
    // stays below π.
    if (f >= 1.0f)
        f = 0.0f;
    return f * x2PI - xPI;
}

// The speed whose kinetic energy equals energy_room, √(2·room), carrying the sign of sign_of: a
// room of 8 gives ±4. A zero, negative or NaN room gives 0, because the negated test also catches
// NaN.
float signed_speed(float energy_room, float sign_of) {
    if (!(energy_room > 0.0f))
        return 0.0f;
    const float v = bsqrt(2.0f * energy_room);
    return sign_of < 0.0f ? -v : v;
}

// Does nothing without a transition, a model, or the model's animation.
void start_transition(xAnimTransition* tran) {
    xModelInstance* model = shared.player_model;
    if (tran != nullptr && model != nullptr && model->Anim != nullptr)
        xAnimPlayStartTransition(model->Anim, tran);
}

xAnimSingle* player_single() {
    xModelInstance* model = shared.player_model;
    if (model == nullptr || model->Anim == nullptr || model->Anim->Single == nullptr ||
        model->Anim->NumSingle == 0)
        return nullptr;
    return &model->Anim->Single[0];
}

float& shadow_cast_distance() {
    return globals.player.playerShadow.castDistance;
}

// The pants' bounding-sphere radius, which hanging widens and stop puts back.
float* pants_clip_radius() {
    xModelInstance* pants = shared.pants_part;
    if (pants == nullptr || pants->Atomic == nullptr)
        return nullptr;
    return &pants->Atomic->boundingSphere.radius;
}

// The event is sent from the hook to itself.
void send_hook_event(uint32_t event) {
    if (shared.hook != nullptr)
        zEntEvent(&shared.hook->base, &shared.hook->base, event);
}

// The two state objects; init stores each in shared.states at the index equal to its type, 0 and
// 1.
attaching_state_type sAttaching;
hanging_state_type sHanging;

// The player animation states in which a hook may catch; they are the same names the mount
// transition leaves from in insert_animations.
const char* const START_STATES[] = {"JumpStart01", "JumpLift01", "JumpApex01", "DJumpStart01",
                                    "DJumpLift01", "Fall01",     "FallHigh01"};

// Refuses while a hook is held, for any player but 0, while something else owns control, or
// without an entity or frame; otherwise the current animation state must be one of the jump or
// fall names.
bool start_allowed() {
    const zPlayerGlobals& p = globals.player;
    if (shared.hook != nullptr || p.currentCharData == nullptr || gCurrentPlayer != 0 ||
        p.controlOwner != 0 || p.ent == nullptr || p.ent->frame == nullptr)
        return false;
    const xAnimState* state = zEntPlayerCurrentState(p.ent);
    if (state == nullptr || state->Name == nullptr)
        return false;
    for (const char* name : START_STATES)
        if (std::strcmp(state->Name, name) == 0)
            return true;
    return false;
}

// The nearest hook in reach of the player; of equal distances the earlier one.
hook_type* choose_hook() {
    // Compares squared distances. With attach_radius 3, a hook 2 away gives 4 ≤ 9 and catches; a
    // later hook also 2 away does not replace it, because the test is strictly less.
    const xVec3& pos = player()->frame->transform.pos;
    float best = 1.0e10f;
    hook_type* chosen = nullptr;
    for (uint32_t i = 0; i < shared.hook_count; i++) {
        hook_type* hook = shared.hooks[i];
        if (hook == nullptr || hook->asset == nullptr)
            continue;
        const xVec3* carrier = ent_pos(hook->ent);
        if (carrier == nullptr)
            continue;
        // A hook whose bounce cannot be stepped would throw the player about; it does not
        // catch.
        if (!make_spring(*hook->asset).usable())
            continue;
        const xVec3 d = *carrier + hook_offset(*hook->asset) - pos;
        const float d2 = xVec3Dot(&d, &d);
        const float r = hook->asset->attach_radius;
        if (d2 <= r * r && d2 < best) {
            best = d2;
            chosen = hook;
        }
    }
    return chosen;
}

// ---- Animation checks ----

uint32_t check_anim_start(xAnimTransition*, xAnimSingle*, void*) {
    return 0;
}
// Always passes, so the mount animation leads on to the cycle.
uint32_t check_anim_mount_to_cycle_start(xAnimTransition*, xAnimSingle*, void*) {
    return 1;
}
// The hit checks clear the hit bit whether they pass or not.
uint32_t check_anim_hit_to_dive(xAnimTransition*, xAnimSingle*, void*) {
    shared.anim_flags &= ~ANIM_HIT;
    return (shared.anim_flags & ANIM_DIVING) && !(shared.anim_flags & ANIM_DEAD);
}
uint32_t check_anim_hit_to_top(xAnimTransition*, xAnimSingle*, void*) {
    shared.anim_flags &= ~ANIM_HIT;
    return (shared.anim_flags & ANIM_AT_TOP) && !(shared.anim_flags & ANIM_DEAD);
}
uint32_t check_anim_hit_to_bottom(xAnimTransition*, xAnimSingle*, void*) {
    shared.anim_flags &= ~ANIM_HIT;
    return (shared.anim_flags & ANIM_AT_BOTTOM) && !(shared.anim_flags & ANIM_DEAD);
}
// The fallback exit from a hit: it passes only when none of the dive, top, bottom or death flags
// is set.
uint32_t check_anim_hit_to_cycle(xAnimTransition*, xAnimSingle*, void*) {
    shared.anim_flags &= ~ANIM_HIT;
    return !(shared.anim_flags & (ANIM_DIVING | ANIM_AT_TOP | ANIM_AT_BOTTOM | ANIM_DEAD));
}
uint32_t check_anim_hit_to_death(xAnimTransition*, xAnimSingle*, void*) {
    shared.anim_flags &= ~ANIM_HIT;
    return (shared.anim_flags & ANIM_DEAD) != 0;
}

} // namespace

attaching_state_type& attaching_state() {
    return sAttaching;
}
hanging_state_type& hanging_state() {
    return sHanging;
}

// ---- Assets -----------------------------------------------------------------------------------

void load(hook_type& hook, xAssetView view) {
    // The record must hold a hook_asset plus linkCount link records. If it does not, the base is
    // initialised with no links and a null asset, and choose_hook then skips this hook.
    const hook_asset* asset = view.at<hook_asset>(0);
    if (asset == nullptr || !view.fits(sizeof(hook_asset), sizeof(xLinkAsset), asset->linkCount)) {
        std::fprintf(stderr, "bungee hook shorter than its record and links: it catches no one\n");
        xDynAssetBaseInit(hook.base, view, 0);
        hook.base.link = nullptr;
        hook.asset = nullptr;
        hook.ent = nullptr;
        return;
    }
    xDynAssetBaseInit(hook.base, view, sizeof(hook_asset));
    hook.asset = asset;
    hook.ent = nullptr;
    // The carrier may not exist yet; init looks it up again.
    if (xBase* carrier = zSceneFindObject(asset->entity); carrier != nullptr)
        hook.ent = xEntFromBase(carrier);
}

// ---- Settings ---------------------------------------------------------------------------------

void load_settings(xIniFile& ini) {
    // Clamps each value read to [lo, hi]: a top_anim_frac of 0.7 in the file becomes 0.5.
    auto read = [&ini](const char* key, float def, float lo, float hi) {
        float v = xIniGetFloat(&ini, key, def);
        if (v < lo)
            v = lo;
        if (v > hi)
            v = hi;
        return v;
    };
    fixed.bottom_anim_frac = read("VQ.state.bungee.bottom_anim_frac", 0.05f, 0.0f, 0.5f);
    fixed.top_anim_frac = read("VQ.state.bungee.top_anim_frac", 0.1f, 0.0f, 0.5f);
    fixed.bottom_anim_time = read("VQ.state.bungee.bottom_anim_time", 0.1f, 0.0f, 2.0f);
    fixed.top_anim_time = read("VQ.state.bungee.top_anim_time", 0.1f, 0.0f, 2.0f);
    fixed.hit_anim_time = read("VQ.state.bungee.hit_anim_time", 0.1f, 0.0f, 2.0f);
    // The default of 0 lies below the floor of 10, so when the key is absent the value is 10.
    fixed.damage_rot = read("VQ.state.bungee.damage_rot", 0.0f, 10.0f, 1000.0f);
    fixed.death_time = read("VQ.state.bungee.death_time", 3.0f, 0.0f, 20.0f);
    fixed.vel_blur = read("VQ.state.bungee.vel_blur", 0.7f, 0.0f, 1.0f);
    fixed.fade_dist = read("VQ.state.bungee.fade_dist", 2.0f, 1.0f, 10000.0f);
    fixed.horizontal.edge_zone = read("VQ.state.bungee.horizontal.edge_zone", 0.05f, 0.0f, 0.25f);
    fixed.horizontal.sway = read("VQ.state.bungee.horizontal.sway", 3.0f, 0.0f, 10000.0f);
    fixed.horizontal.decay = read("VQ.state.bungee.horizontal.decay", 0.95f, 0.0f, 1.0f);
    fixed.dive.time = read("VQ.state.bungee.dive.time", 0.5f, 0.01f, 5.0f);
    fixed.dive.anim_out_time = read("VQ.state.bungee.dive.anim_out_time", 0.5f, 0.0f, 5.0f);
    fixed.dive.min_dist = read("VQ.state.bungee.dive.min_dist", 0.0f, 0.0f, 1.0f);
    fixed.dive.max_dist = read("VQ.state.bungee.dive.max_dist", 0.6f, 0.51f, 1.0f);
}

// ---- Animations -------------------------------------------------------------------------------

void insert_animations(xAnimTable& table) {
    struct state_row {
        const char* name;
        uint32_t flags;
    };
    static const state_row states[] = {
        {"bungee_bottom_0", XANIM_STATE_LOOP}, {"bungee_top_0", XANIM_STATE_LOOP},
        {"bungee_dive_0", XANIM_STATE_ONCE},   {"bungee_hit_0", XANIM_STATE_AUTO},
        {"bungee_mount_0", XANIM_STATE_AUTO},  {"bungee_cycle_0", XANIM_STATE_LOOP},
        {"bungee_death_0", XANIM_STATE_ONCE},
    };
    for (const state_row& s : states)
        xAnimTableNewState(&table, s.name, s.flags, 0, 1.0f, nullptr, nullptr, 0.0f, nullptr,
                           nullptr, xAnimDefaultBeforeEnter, nullptr, nullptr);

    // Every transition is automatic, with the given priority and blend time; the blend times come
    // from fixed.
    auto tran = [&table](const char* from, const char* to, xAnimTransitionConditional check,
                         uint16_t priority, float blend) {
        return xAnimTableNewTransition(&table, from, to, check, nullptr, XANIM_TRAN_AUTO, 0, 0.0f,
                                       0.0f, priority, 0, blend, nullptr);
    };
    // The states from which the hit and fall transitions leave.
    const char* const moving = "bungee_cycle_0 bungee_dive_0 bungee_top_0 bungee_bottom_0";
    // Kept in shared so that attaching and hanging can start it explicitly, since its check never
    // passes.
    shared.start_transition =
        tran("JumpStart01 JumpLift01 JumpApex01 DJumpStart01 DJumpLift01 Fall01 FallHigh01",
             "bungee_mount_0", check_anim_start, 1, 0.5f);
    tran("bungee_mount_0", "bungee_cycle_0", check_anim_mount_to_cycle_start, 0, 0.5f);
    // These transitions have no check; update_animation and check_damage start them through
    // start_transition from the stored pointers.
    shared.dive_in = tran("bungee_cycle_0", "bungee_dive_0", nullptr, 0, fixed.dive.time);
    shared.dive_out = tran("bungee_dive_0", "bungee_cycle_0", nullptr, 0, fixed.dive.anim_out_time);
    shared.top_in = tran("bungee_cycle_0", "bungee_top_0", nullptr, 0, fixed.top_anim_time);
    shared.top_out = tran("bungee_top_0", "bungee_cycle_0", nullptr, 0, fixed.top_anim_time);
    shared.bottom_in =
        tran("bungee_cycle_0", "bungee_bottom_0", nullptr, 0, fixed.bottom_anim_time);
    shared.bottom_out =
        tran("bungee_bottom_0", "bungee_cycle_0", nullptr, 0, fixed.bottom_anim_time);
    shared.hit_in = tran(moving, "bungee_hit_0", nullptr, 0, fixed.hit_anim_time);
    // The five exits from the hit animation, chosen by the check functions from anim_flags.
    tran("bungee_hit_0", "bungee_dive_0", check_anim_hit_to_dive, 0, fixed.hit_anim_time);
    tran("bungee_hit_0", "bungee_top_0", check_anim_hit_to_top, 0, fixed.hit_anim_time);
    tran("bungee_hit_0", "bungee_bottom_0", check_anim_hit_to_bottom, 0, fixed.hit_anim_time);
    tran("bungee_hit_0", "bungee_cycle_0", check_anim_hit_to_cycle, 0, fixed.hit_anim_time);
    tran("bungee_hit_0", "bungee_death_0", check_anim_hit_to_death, 0, fixed.hit_anim_time);
    // Started by hanging's stop.
    shared.fall_transition = tran(moving, "Fall01", nullptr, 0, 0.5f);
}

// ---- The mode ---------------------------------------------------------------------------------

void init(zScene& scene) {
    // Runs only while FLAG_EXISTS is set. It resets the state, hook and flags to exists plus
    // inited, and binds each state to its type's slot.
    if (!(shared.flags & FLAG_EXISTS))
        return;
    shared.state = nullptr;
    shared.flags = FLAG_EXISTS | FLAG_INITED;
    shared.hook = nullptr;
    sAttaching.type = 0;
    sHanging.type = 1;
    shared.states[0] = &sAttaching;
    shared.states[1] = &sHanging;

    shared.hook_count = 0;
    bool tooMany = false;
    // Gathers objects of the bungee hook kind, up to MAX_HOOKS; any beyond that only raise the one
    // warning.
    for (int32_t i = 0; i < scene.numObjects; i++) {
        xBase* b = scene.objects != nullptr ? scene.objects[i] : nullptr;
        if (b == nullptr || b->kind != &zBungeeHookKind)
            continue;
        if (shared.hook_count >= MAX_HOOKS) {
            tooMany = true;
            continue;
        }
        hook_type* hook = xKindRecord<hook_type>(b);
        // The carrier may have been created after the hook.
        if (hook->ent == nullptr && hook->asset != nullptr)
            if (xBase* carrier = zSceneFindObject(hook->asset->entity); carrier != nullptr)
                hook->ent = xEntFromBase(carrier);
        shared.hooks[shared.hook_count++] = hook;
    }
    if (tooMany)
        std::fprintf(stderr, "more than %u bungee hooks: the rest are ignored\n", MAX_HOOKS);

    shared.drop_count = 0;
    tooMany = false;
    // A drop is a DYNA record whose type word equals the hash of "game_object:bungee_drop" and
    // whose point asset is exactly 12 bytes, three big-endian floats.
    const uint32_t dropType = xStrHash("game_object:bungee_drop");
    const int32_t dynas = xSTAssetCountByType(ASSET_DYNA);
    for (int32_t n = 0; n < dynas; n++) {
        uint32_t size = 0;
        void* data = xSTFindAssetByType(ASSET_DYNA, n, &size);
        const xAssetView view(data, size);
        const drop_asset* drop = view.at<drop_asset>(0);
        if (drop == nullptr || drop->type != dropType)
            continue;
        uint32_t pointSize = 0;
        void* pointData = xSTFindAsset(drop->point, &pointSize);
        if (pointData == nullptr || pointSize != 12)
            continue;
        if (shared.drop_count >= MAX_DROPS) {
            tooMany = true;
            continue;
        }
        const be<float>* pt = xAssetView(pointData, pointSize).array<be<float>>(0, 3);
        shared.drops[shared.drop_count] = drop;
        shared.drop_points[shared.drop_count] = {pt[0], pt[1], pt[2]};
        shared.drop_count++;
    }
    if (tooMany)
        std::fprintf(stderr, "more than %u bungee drop points: the rest are ignored\n", MAX_DROPS);
}

// Returns false before init. pause is set to release_time by hanging's stop, so no hook catches
// until it has run out.
bool update(xScene* scene, float dt) {
    if ((shared.flags & (FLAG_EXISTS | FLAG_INITED)) != (FLAG_EXISTS | FLAG_INITED))
        return false;
    shared.pause -= dt;
    if (shared.pause > 0.0f)
        return false;

    // A new hook is sought only when the low three flag bits are exactly exists and inited.
    // start_allowed reads shared.hook before it is cleared.
    if ((shared.flags & 7) == (FLAG_EXISTS | FLAG_INITED)) {
        const bool allowed = start_allowed();
        shared.hook = nullptr;
        hook_type* hook = allowed ? choose_hook() : nullptr;
        if (hook != nullptr) {
            shared.hook = hook;
            shared.flags |= FLAG_HOOKED;
            shared.state = shared.states[0];
            shared.state->start();
        }
    }
    if (shared.state == nullptr || scene == nullptr)
        return false;

    // A state's update returns the type of the state to run. While that differs from the running
    // state, the running state stops, the new one starts and is updated in the same frame, with dt
    // as the previous update left it.
    int32_t next = shared.state->update(*scene, dt);
    while (next != shared.state->type) {
        // Any value outside 0 and 1, such as hanging's −1, ends the mode: the state stops, the
        // hook is dropped and FLAG_HOOKED is cleared, but only when all three low bits are set.
        if (next < 0 || next > 1) {
            if ((shared.flags & 7) == 7) {
                shared.state->stop();
                shared.state = nullptr;
                shared.hook = nullptr;
                shared.flags &= ~FLAG_HOOKED;
            }
            break;
        }
        shared.state->stop();
        shared.state = shared.states[next];
        shared.state->start();
        next = shared.state->update(*scene, dt);
    }

    // Runs after the states, whether or not the mode ended this frame.
    if (player() != nullptr)
        zEntPlayerCollTrigger(player(), scene);
    return shared.state != nullptr;
}

// Renders only while the low three bits are all set and a state is running.
bool render() {
    if ((shared.flags & 7) != 7 || shared.state == nullptr)
        return false;
    shared.state->render();
    return true;
}

// Clears only FLAG_INITED; update then does nothing until init runs again.
void deinit() {
    shared.flags &= ~FLAG_INITED;
}

// Drops the state and the hook without calling the state's stop.
void reset() {
    if ((shared.flags & 7) == 7) {
        shared.flags = FLAG_EXISTS | FLAG_INITED;
        shared.state = nullptr;
        shared.hook = nullptr;
    }
}

bool active() {
    return shared.state != nullptr;
}

// The nearest drop point strictly inside drop_radius of the hook. With radius 5 and points 3 and 4
// away, the one 3 away is chosen; a point exactly 5 away is never found.
int32_t find_drop() {
    if (shared.hook == nullptr || shared.hook->asset == nullptr)
        return -1;
    const float r = shared.hook->asset->drop_radius;
    float best = r * r;
    int32_t found = -1;
    for (uint32_t i = 0; i < shared.drop_count; i++) {
        const xVec3 d = shared.drop_points[i] - shared.hook_loc;
        const float d2 = xVec3Dot(&d, &d);
        if (d2 < best) {
            best = d2;
            found = static_cast<int32_t>(i);
        }
    }
    return found;
}

// A found drop is copied into shared (location, flag, value); with none found, the earlier values
// stay. With a drop the dive or no-dive help is shown, otherwise the no-quit variants.
void refresh_help_text() {
    const int32_t drop = find_drop();
    if (drop >= 0) {
        shared.drop_loc = shared.drop_points[drop];
        shared.drop_flag = shared.drops[drop]->flag != 0;
        shared.drop_value = shared.drops[drop]->value;
    }
    if (helpTextBox == nullptr)
        return;
    const bool dive = sHanging.dive_ready;
    if (drop >= 0)
        helpTextBox->set_text(dive ? helpHash : helpNoDiveHash);
    else
        helpTextBox->set_text(dive ? helpNoQuitHash : helpNoQuitNoDiveHash);
}

// ---- Attaching --------------------------------------------------------------------------------

void attaching_state_type::start() {
    zPlayerGlobals& p = globals.player;
    xEnt* ent = player();
    player_pos = &ent->frame->transform.pos;
    player_vel = &ent->frame->velocity;
    shared.player_model = ent->model;
    shared.cord_part = p.costumeAtomics[1];
    shared.pants_part = p.costumeAtomics[2];
    if (xModelInstance* pants = shared.pants_part)
        xModelInstanceUpgradeBrotherShared(
            pants, (pants->Flags & ~uint32_t(XMODEL_BROTHER_SHARED)) | XMODEL_COPY_ALL);

    // Hashed on every attach; refresh_help_text picks among these.
    helpHash = xStrHash("text_bungee_help");
    helpNoDiveHash = xStrHash("text_bungee_help_nodive");
    helpNoQuitHash = xStrHash("text_bungee_help_noquit");
    helpNoQuitNoDiveHash = xStrHash("text_bungee_help_noquit_nodive");
    helpTextBox = nullptr;
    // The text box is used only if its object is of the text-box kind.
    if (xBase* box = zSceneFindObject(xStrHash("TEXTBOX_BUNGEE_HELP"));
        box != nullptr && box->kind == &zTextBoxKind)
        helpTextBox = xKindRecord<ztextbox>(box);

    if (const xVec3* pos = ent_pos(ent))
        *player_pos = *pos;
    refresh_hook_loc();
    target = shared.hook_loc;
    zero = {0.0f, 0.0f, 0.0f};
    // shared.hook is set by update before start is called.
    duration = shared.hook->asset->attach_time;

    // The flight from where the player is, with his speed, to the hook at the attach time.
    time = 0.0f;
    // end_time is never negative. The player's velocity becomes the straight line to the hook over
    // the duration, or zero for a zero duration, while start_vel keeps the old velocity for the
    // ballistic path.
    end_time = duration > 0.0f ? duration : 0.0f;
    start_pos = *player_pos;
    start_vel = *player_vel;
    *player_vel = duration > 0.0f ? (shared.hook_loc - *player_pos) * (1.0f / duration) : zero;

    start_transition(shared.start_transition);
    oldShadowCastDistance = shadow_cast_distance();
    // The old shadow cast distance is saved first, then raised to 100 for the mode.
    shadow_cast_distance() = 100.0f;
    send_hook_event(EVENT_MOUNT);
}

int32_t attaching_state_type::update(xScene&, float& dt) {
    refresh_hook_loc();
    time += dt;
    // A zero end_time finishes at once with no division. The overshoot is handed back in dt: time
    // 0.52 against end 0.5 leaves dt = 0.02 for hanging.
    if (time >= end_time) {
        dt = time - end_time;
        return 1;
    }
    // A ballistic point from the start position and velocity under gravity: pos += v·dt, y −=
    // ½g·dt², vy −= g·dt.
    const float g = globals.player.g.Gravity;
    start_pos = start_pos + start_vel * dt;
    start_pos.y -= 0.5f * g * dt * dt;
    start_vel.y -= g * dt;
    const float u = time / end_time;
    // A quadratic ease-in/out that pulls the ballistic point toward the hook: u = 0.25 gives
    // 0.125, 0.5 gives 0.5, 0.75 gives 0.875, and 1 gives the hook.
    const float s = u <= 0.5f ? 2.0f * u * u : 1.0f - 2.0f * (1.0f - u) * (1.0f - u);
    *player_pos = start_pos + (shared.hook_loc - start_pos) * s;
    *player_vel = {0.0f, 0.0f, 0.0f};
    // The model is moved, stepped and evaluated here from the eased position.
    if (xModelInstance* model = shared.player_model) {
        if (model->Mat != nullptr)
            model->Mat[0].pos = *player_pos;
        xModelUpdate(model, dt);
        xModelEval(model);
    }
    return 0;
}

// Leaves the player exactly on the hook at rest, so hanging starts with a zero offset and zero
// velocity.
void attaching_state_type::stop() {
    *player_pos = shared.hook_loc;
    *player_vel = {0.0f, 0.0f, 0.0f};
}

void attaching_state_type::render() {
    if (player() != nullptr)
        xEntRender(player());
}

// ---- The spring -------------------------------------------------------------------------------

float spring_model::potential(float y) const {
    // ½ω²y² − g·y + ½g·rest. Since ω² = g/rest, its minimum lies at y = rest.
    return 0.5f * omega2 * y * y - gravity * y + 0.5f * gravity * rest;
}

bool spring_model::usable() const {
    // Requires damping below 1 and positive ω² and ω_d; the exact spring step divides by omega_d.
    return damping < 1.0f && omega2 > 0.0f && omega_d > 0.0f;
}

// Distances below the hook are negative and damping is clamped to [0, 1] (NaN becomes 0). Worked
// example: with gravity 10, scale 1, top 2, bottom 10 and damping 0: g = −10, e = 1, top = −2,
// rest = −6, ω² ≈ 1.667, ω_d ≈ 1.29, bottom_energy ≈ 13.33 and max_speed ≈ 5.16.
spring_model make_spring(const hook_asset& hook) {
    spring_model m = {};
    const float a = hook.gravity_scale;
    const float b = hook.gravity;
    const float c = hook.dive_strength;
    m.gravity = -b * a * a;
    m.dive_accel = c * m.gravity;
    const float top0 = -float(hook.top_dist);
    m.bottom = -float(hook.bottom_dist);
    float z = hook.damping;
    z = z < 0.0f ? 0.0f : (z > 1.0f ? 1.0f : z);
    if (std::isnan(z))
        z = 0.0f;
    m.damping = z;
    const float q = 1.0f - z * z;
    // At damping 1, q is 0 and is used as it stands.
    const float s = q > 0.0f ? bsqrt(q) : q;
    const float e = std::exp(-xPI * z * s);
    m.top = (2.0f * top0 + m.bottom * (e - 1.0f)) / (1.0f + e);
    m.rest = 0.5f * (m.bottom + m.top);
    m.omega2 = m.gravity / m.rest;
    const float w0 = root_or_self(m.omega2);
    m.sigma = -z * w0;
    m.omega_d = root_or_self(m.omega2 - m.sigma * m.sigma);
    m.bottom_energy = m.potential(m.bottom);
    const float room = m.bottom_energy - m.potential(m.rest);
    m.max_speed = room > 0.0f ? bsqrt(2.0f * room) : 0.0f;
    return m;
}

float hanging_state_type::potential(float y) const {
    return 0.5f * omega2 * y * y - hook_data.gravity * y + 0.5f * hook_data.gravity * rest;
}

// Copies the spring into hook_data. cam_speed_dist is divided by max_speed so that update_camera
// can multiply it by a speed.
void hanging_state_type::reset_props_vertical(const hook_asset& hook) {
    const spring_model m = make_spring(hook);
    hook_data.gravity_scale = hook.gravity_scale;
    hook_data.gravity = m.gravity;
    hook_data.dive_accel = m.dive_accel;
    hook_data.top = m.top;
    hook_data.bottom = m.bottom;
    hook_data.damping = m.damping;
    rest = m.rest;
    omega2 = m.omega2;
    sigma = m.sigma;
    omega_d = m.omega_d;
    bottom_energy = m.bottom_energy;
    max_speed = m.max_speed;
    hook_data.cam_speed_dist = max_speed > 0.0f ? hook.cam_speed_dist / max_speed : 0.0f;
}

// Uses max_speed, so it must run after reset_props_vertical, as hanging's start does.
void hanging_state_type::reset_props_camera(const hook_asset& hook) {
    hook_data.cam_distance = hook.cam_distance;
    hook_data.base_yaw = hook.cam_yaw * DEG_TO_RAD;
    hook_data.cam_side = hook.cam_side;
    // The swing is kept relative to the base yaw.
    hook_data.cam_swing = hook.cam_swing * DEG_TO_RAD - hook_data.base_yaw;
    hook_data.cam_turn_rate = hook.cam_turn_rate;
    hook_data.cam_speed_dist = max_speed > 0.0f ? hook.cam_speed_dist / max_speed : 0.0f;
    hook_data.cam_settle = hook.cam_settle;
    // cam_angle_offset is multiplied by this factor each frame: a settle of 0.1 shrinks it by a
    // tenth per frame.
    cam_settle_factor = 1.0f - hook.cam_settle;
    for (int i = 0; i < 3; i++)
        hook_data.cam_follow[i] = hook.cam_follow[i];
}

// ---- Hanging ----------------------------------------------------------------------------------

void hanging_state_type::start() {
    zPlayerGlobals& p = globals.player;
    xEnt* ent = player();
    const hook_asset& hook = *shared.hook->asset;

    // Called before and after the dive flags are reset: first to record the drop and text, then to
    // show the text for dive_ready false.
    refresh_help_text();
    if (helpTextBox != nullptr)
        helpTextBox->activate(false);
    diving = false;
    dive_ready = false;
    refresh_help_text();

    // A snapshot that check_damage compares against to notice any loss of health.
    health = p.currentCharData != nullptr && p.currentCharData->Health > 0
                 ? uint32_t(p.currentCharData->Health)
                 : 0;
    dead = false;
    control_timer = 0.0f;
    control_ramp = 1.0f;
    letting_go = false;

    if (xModelInstance* cord = shared.cord_part)
        cord->Flags |= XMODEL_BOUNDED | XMODEL_EVAL;
    if (xModelInstance* pants = shared.pants_part) {
        pants->Flags = static_cast<uint16_t>((pants->Flags & ~XMODEL_COPY_ALL) |
                                             XMODEL_FOLLOW_BONE | XMODEL_EVAL);
    }
    for (int slot = 5; slot <= 6; slot++)
        if (xModelInstance* part = p.costumeAtomics[slot])
            part->Flags &= static_cast<uint16_t>(~XMODEL_BOUNDED);
    // The old radius is saved for stop before the radius is set to 500.
    if (float* clip = pants_clip_radius()) {
        old_pants_clip_radius = *clip;
        *clip = 500.0f;
    }

    refresh_hook_loc();
    shared.flags |= FLAG_HANGING;
    // Camera tracking and collisions for source 4 are switched off while the mode drives the
    // camera; stop switches them back on.
    zCameraDisableTracking(4);
    xCameraDoCollisions(0, 4);
    shared.anim_flags = 0;

    hook_data.attach_radius = hook.attach_radius;
    hook_data.attach_time = hook.attach_time;
    hook_data.drop_radius = hook.drop_radius;
    hook_data.release_time = hook.release_time;
    hook_data.extent = hook.extent;
    hook_data.collision_field = hook.collision_field;
    refresh_hook_loc();
    prev_hook_loc = shared.hook_loc;
    hook_data.turn_gain = hook.turn_gain;
    hook_data.turn_damping = hook.turn_damping;
    reset_props_vertical(hook);
    // Positive, because gravity is negative; detach_update uses it to pull the player in.
    hook_data.retract_accel = hook.retract_factor * -hook_data.gravity;
    reset_props_camera(hook);

    // After attaching's stop this is zero.
    offset = ent->frame->transform.pos - shared.hook_loc;
    prev_offset = offset;
    vel = ent->frame->velocity;
    dive_timer = 0.0f;

    // The camera is taken over where it stands.
    xCamera& cam = globals.camera;
    // The camera is taken over as it stands: its offset from the hook, a direction built from its
    // Euler angles, and its yaw away from the base yaw, wrapped.
    cam_offset = cam.mat.pos - shared.hook_loc;
    xVec3 euler = {};
    xMat3x3GetEuler(&cam.mat, &euler);
    const float psi = euler.x;
    const float phi = euler.y;
    cam_dir = {std::cos(phi) * std::sin(psi), -std::sin(phi), std::cos(phi) * std::cos(psi)};
    cam_angle_offset = wrap_pi(hook_data.base_yaw - psi);

    yaw = 0.0f;
    if (shared.player_model != nullptr && shared.player_model->Mat != nullptr) {
        xVec3 e = {};
        xMat3x3GetEuler(&shared.player_model->Mat[0], &e);
        yaw = e.x;
    }
    yaw_rate = 0.0f;

    const float hurt = hook.hurt_speed;
    const float bump = hook.bump_speed;
    // A factor of 0 gives −1e38, which every speed meets. Otherwise the factor scales max_speed:
    // 0.5 × 5.16 = 2.58.
    hook_data.hurt_speed = hurt == 0.0f ? -1.0e38f : hurt * max_speed;
    hook_data.bump_speed = bump == 0.0f ? -1.0e38f : bump * max_speed;

    start_transition(shared.start_transition);
    play_sound(SND_BUNGEE1);
    play_sound(SND_WIND);
}

// A dead zone of ±40, then linear up to ±1 at ±127: 83 gives 43/87 ≈ 0.49 and −84 gives −0.5.
float stick_value(int32_t v) {
    if (v >= -40 && v <= 40)
        return 0.0f;
    if (v > 40 && v < 127)
        return float(v - 40) / 87.0f;
    if (v >= 127)
        return 1.0f;
    if (v >= -127)
        return float(v + 40) / 88.0f;
    return -1.0f;
}

void hanging_state_type::read_stick() {
    const _tagxPad* pad = globals.pad[0];
    float x = 0.0f;
    float y = 0.0f;
    if (pad != nullptr) {
        const uint32_t held = pad->held;
        // Any d-pad bit in 0xF0 overrides the analog stick, giving ±1 on each axis.
        if (held & 0xF0) {
            x = (held & 0x80) ? -1.0f : ((held & 0x20) ? 1.0f : 0.0f);
            y = (held & 0x10) ? -1.0f : ((held & 0x40) ? 1.0f : 0.0f);
        } else {
            x = stick_value(pad->analogRaw[0]);
            y = stick_value(pad->analogRaw[1]);
        }
    }
    // The magnitude is scaled by control, so a diagonal d-pad gives √2 × control. The angle is
    // taken relative to the base yaw.
    stick_mag = (x == 0.0f && y == 0.0f) ? 0.0f : control * std::sqrt(x * x + y * y);
    stick_angle = xAngleClampFast(std::atan2(y, x)) - hook_data.base_yaw;
    stick[0] = stick_mag * std::cos(stick_angle);
    stick[1] = stick_mag * std::sin(stick_angle);
}

int32_t hanging_state_type::update(xScene& scene, float& dt) {
    zPlayerGlobals& p = globals.player;
    // Letting go is checked first; once it has begun, every frame goes to detach_update.
    if (!letting_go && !dead)
        start_letting_go();
    if (letting_go)
        return detach_update(scene, dt);

    p.damageTimer -= dt;
    control_timer -= dt;
    prev_hook_loc = shared.hook_loc;
    refresh_hook_loc();

    control = 1.0f;
    // After damage, the timer and the ramp are both 2, so half a second later control is (2 −
    // 1.5)/2 = 0.25. A ramp of 0, set on death, gives 0.1.
    if (control_timer > 0.0f)
        control = control_ramp > 0.0f ? (control_ramp - control_timer) / control_ramp : 0.1f;

    read_stick();
    prev_offset = offset;
    update_movement(dt);
    update_animation(dt);
    update_camera(dt);
    update_collision(scene, dt);
    check_damage(false);

    xEnt* ent = player();
    // The bound is kept at the end of the cord, so trigger and pickup checks see the player there.
    ent->bound.sph.center = shared.hook_loc + offset;

    // The wind volume and blur follow (|vy|/max_speed)², capped at 1: half the top speed gives
    // 0.25.
    const float r = max_speed > 0.0f ? std::fmin(1.0f, std::fabs(vel.y) / max_speed) : 0.0f;
    if (has_wind_sound())
        zEntPlayer_SNDSetVolume(ePlayerSnd_Wind, r * r);
    iCameraSetBlurriness(r * r * fixed.vel_blur);

    zEntPickup_CheckAllPickupsAgainstPlayer(&scene, dt);

    // −1 ends the mode through update, which stops this state.
    if (dead)
        return -1;
    refresh_help_text();
    if (helpTextBox != nullptr)
        helpTextBox->activate(false);
    // Returning its own type keeps this state running.
    return 1;
}

void hanging_state_type::update_movement(float dt) {
    // Steers the yaw toward the stick direction. The rate gains by the wrapped difference each
    // frame and is damped by turn_damping.
    const float delta = wrap_pi(xPI * 0.5f - stick_angle - yaw);
    yaw_rate += dt * stick_mag * hook_data.turn_gain * control * delta;
    yaw += yaw_rate * dt;
    yaw_rate *= hook_data.turn_damping;

    update_vmovement(dt);

    const float extent = hook_data.extent;
    float* const axes[2][2] = {{&offset.x, &vel.x}, {&offset.z, &vel.z}};
    for (int i = 0; i < 2; i++) {
        // The target overshoots by edge_zone, then is clamped, so full stick reaches the edge:
        // extent 4, edge 0.05 and stick −1 give 4.2, clamped to 4. Each axis is pulled by a spring
        // of strength sway and its velocity decays each frame.
        float target = (1.0f + fixed.horizontal.edge_zone) * extent * -stick[i];
        target = target < -extent ? -extent : (target > extent ? extent : target);
        float& o = *axes[i][0];
        float& v = *axes[i][1];
        const float a = control * fixed.horizontal.sway * (target - o);
        v += a * dt;
        o += 0.5f * a * dt * dt + v * dt;
        v *= fixed.horizontal.decay;
    }
}

void hanging_state_type::update_vmovement(float dt) {
    float y = offset.y;
    float v = vel.y;
    const _tagxPad* pad = globals.pad[0];
    const bool pressed = pad != nullptr && (pad->pressed & PAD_DIVE);

    // A dive needs dive_ready, a fresh press, full control, life, and no dive already running.
    if (dive_ready && pressed && control_timer <= 0.0f && !dead && dive_timer <= 0.0f) {
        diving = true;
        dive_ready = false;
        refresh_help_text();
        dive_timer = fixed.dive.time;
    }

    if (dive_timer > 0.0f) {
        dive_timer -= dt;
        // dive_accel·dt for each frame of the dive, and only the remainder on the last: a timer of
        // −0.01 after a dt of 0.03 pushes for 0.02.
        float push = hook_data.dive_accel * dt;
        if (dive_timer <= 0.0f) {
            push = hook_data.dive_accel * (dt + dive_timer);
            dive_timer = 0.0f;
        }
        // The push applies only while the total energy is below bottom_energy, and it is clipped
        // back to that level, keeping its direction.
        if (0.5f * v * v + potential(y) < bottom_energy) {
            v += push;
            if (0.5f * v * v + potential(y) > bottom_energy)
                v = signed_speed(bottom_energy - potential(y), v);
        }
    }

    // The damped spring, stepped exactly over dt.
    const float w = y - rest;
    // The exact solution w(t) = e^{σt}(w·cos ω_d t + A·sin ω_d t), with A fitted to the current
    // velocity; v1 is its derivative at dt.
    const float A = (v - w * sigma) / omega_d;
    const float e = std::exp(sigma * dt);
    const float th = omega_d * dt;
    const float c = std::cos(th);
    const float s = std::sin(th);
    const float y1 = e * (w * c + A * s) + rest;
    const float v1 = e * (v * c + (A * sigma - w * omega_d) * s);
    // When the step lowered the velocity and ended below the top point, the new velocity is capped
    // to bottom_energy and the lower of it and the old velocity is kept.
    if (v1 < v && y1 < hook_data.top) {
        float v2 = v1;
        if (0.5f * v1 * v1 + potential(y1) > bottom_energy)
            v2 = signed_speed(bottom_energy - potential(y1), v1);
        v = std::fmin(v2, v);
    } else {
        v = v1;
    }
    y = y1;

    // Rising faster than a tenth of max_speed (0.516 when max_speed is 5.16) ends the dive; at or
    // below that, with no dive running, diving is allowed again.
    if (v > 0.1f * max_speed) {
        diving = false;
    } else if (!diving && !dive_ready) {
        dive_ready = true;
        refresh_help_text();
    }
    offset.y = y;
    vel.y = v;
}

void hanging_state_type::update_animation(float dt) {
    xModelInstance* model = shared.player_model;
    if (model != nullptr && model->Mat != nullptr) {
        xMat4x3& m = model->Mat[0];
        xMat3x3Euler(&m, yaw, 0.0f, 0.0f);
        m.pos = shared.hook_loc + offset;
    }

    const float span = hook_data.bottom - hook_data.top;
    // The fraction from top (0) to bottom (1): top −2, bottom −10 and y −6 give 0.5. A zero span
    // gives 0.
    const float f = span != 0.0f ? (offset.y - hook_data.top) / span : 0.0f;
    uint32_t& flags = shared.anim_flags;
    // Each branch clears the flags its mask covers before setting its request.
    if (dive_timer > 0.0f)
        flags = (flags & ~0x3Cu) | ANIM_DIVE;
    else if (f <= fixed.top_anim_frac)
        flags = (flags & ~0x33u) | ANIM_TOP;
    else if (f >= 1.0f - fixed.bottom_anim_frac)
        flags = (flags & ~0x0Fu) | ANIM_BOTTOM;

    // The whole flag word is switched on, so a transition starts only when the word is exactly one
    // request or one "in" flag. A lone ANIM_DIVE starts dive_in and marks ANIM_DIVING; a lone
    // ANIM_DIVING later starts dive_out.
    switch (flags) {
    case ANIM_DIVE:
        play_sound(SND_DIVE);
        play_sound(SND_BUNGEE1);
        start_transition(shared.dive_in);
        flags |= ANIM_DIVING;
        break;
    case ANIM_DIVING:
        start_transition(shared.dive_out);
        flags &= ~ANIM_DIVING;
        break;
    case ANIM_TOP:
        play_sound(SND_TOP);
        start_transition(shared.top_in);
        flags |= ANIM_AT_TOP;
        break;
    case ANIM_AT_TOP:
        start_transition(shared.top_out);
        flags &= ~ANIM_AT_TOP;
        break;
    case ANIM_BOTTOM:
        start_transition(shared.bottom_in);
        flags |= ANIM_AT_BOTTOM;
        break;
    case ANIM_AT_BOTTOM:
        start_transition(shared.bottom_out);
        flags &= ~ANIM_AT_BOTTOM;
        break;
    default:
        break;
    }
    // Requests last for one frame; only the "in" flags persist.
    flags &= ~(ANIM_DIVE | ANIM_TOP | ANIM_BOTTOM);

    // With no flags set, the cycle blend is driven by position and speed: f = 0.5 gives 1.5, and
    // |vy| at half the reference speed gives 1.0.
    if (flags == 0) {
        if (xAnimSingle* single = player_single()) {
            const float room = bottom_energy - potential(rest);
            const float vref = std::fabs(room > 0.0f ? bsqrt(2.0f * room) : room);
            single->BilinearLerp[0] = 3.0f * f;
            single->BilinearLerp[1] = vref > 0.0f ? 2.0f * std::fabs(vel.y) / vref : 0.0f;
        }
    }

    // The wedgie: the pants follow the body's bone 2, and their last bone sits on the hook.
    xModelInstance* pants = shared.pants_part;
    if (model != nullptr && pants != nullptr && model->Mat != nullptr && pants->Mat != nullptr &&
        pants->Mat != model->Mat) {
        // Indices are checked against BoneCount + 1, so bone 2 needs a count of at least 2 and
        // bone 34 a count of at least 34.
        if (2u < model->BoneCount + 1u && 2u < pants->BoneCount + 1u)
            pants->Mat[2] = model->Mat[2];
        if (34u < pants->BoneCount + 1u) {
            const xMat4x3& root = model->Mat[0];
            const xVec3 cordOffset = {0.0f, 0.0f, 0.0f};
            const xVec3 at = shared.hook_loc + cordOffset;
            xMat4x3& bone = pants->Mat[34];
            bone = {};
            // The unrotated matrix at the hook, in the root's frame: the root's rotation
            // inverted (transposed) and the point taken into the root's frame.
            bone.right = {root.right.x, root.up.x, root.at.x};
            bone.up = {root.right.y, root.up.y, root.at.y};
            bone.at = {root.right.z, root.up.z, root.at.z};
            xMat4x3Tolocal(&bone.pos, &root, &at);
        }
    }
    // The model is stepped and evaluated after its matrices are set.
    if (model != nullptr) {
        xModelUpdate(model, dt);
        xModelEval(model);
    }
}

// ---- Camera -----------------------------------------------------------------------------------

void hanging_state_type::update_camera(float dt) {
    const float y = offset.y;
    const float len = xVec3Length(&offset);
    const float dist = hook_data.cam_distance;
    xVec3 down = {0.0f, -1.0f, 0.0f};
    // Below the hook, the camera's "down" follows the cord direction when the cord is at least
    // cam_distance long. Shorter cords blend the cord and straight down by len/dist: dist 8 and
    // len 4 give half of each before normalising. Under 0.01 it stays straight down.
    if (y < 0.0f) {
        if (len >= dist && len > 0.0f) {
            down = offset * (1.0f / len);
        } else if (len >= 0.01f) {
            const float t = len / dist;
            xVec3 d = offset * (t / len) + xVec3{0.0f, -1.0f, 0.0f} * (1.0f - t);
            if (xVec3Normalize(&d, &d) > 0.0f)
                down = d;
        }
    }
    // Falling pushes the camera further back by −vy × cam_speed_dist; at max_speed that adds the
    // asset's own cam_speed_dist.
    const float extra = vel.y < 0.0f ? -vel.y * hook_data.cam_speed_dist : 0.0f;
    xVec3 point = down * -(dist + extra);

    // A sideways offset: the perpendicular of down in the y-z plane, turned about down by
    // cam_swing and scaled by cam_side.
    if (hook_data.cam_side != 0.0f) {
        xVec3 side = {0.0f, down.z, -down.y};
        if (xVec3Normalize(&side, &side) > 0.0f) {
            xMat3x3 rot = {};
            xMat3x3RotC(&rot, down.x, down.y, down.z, hook_data.cam_swing);
            const xVec3 turned = rot.right * side.x + rot.up * side.y + rot.at * side.z;
            point = point + turned * hook_data.cam_side;
        }
    }

    const xVec3 target = offset + point;
    const xVec3 gap = target - cam_offset;
    // The camera moves only when the target is more than 0.01 away.
    if (xVec3Dot(&gap, &gap) > 1e-4f)
        interpolate_camera_loc(target);
    xCameraMove(&globals.camera, shared.hook_loc + cam_offset);
    update_camera_direction(dt);
}

// Eases in a frame turned by base_yaw − cam_swing, by the per-axis cam_follow fractions (1 snaps,
// 0 holds), then turns back by the inverse rotation.
void hanging_state_type::interpolate_camera_loc(const xVec3& target) {
    const float theta = hook_data.base_yaw - hook_data.cam_swing;
    const float c = std::cos(theta);
    const float s = std::sin(theta);
    auto turn = [c, s](const xVec3& v) { return xVec3{c * v.x - s * v.z, v.y, s * v.x + c * v.z}; };
    const xVec3 from = turn(cam_offset);
    const xVec3 to = turn(target);
    const xVec3 eased = {from.x + (to.x - from.x) * hook_data.cam_follow[0],
                         from.y + (to.y - from.y) * hook_data.cam_follow[1],
                         from.z + (to.z - from.z) * hook_data.cam_follow[2]};
    cam_offset = {c * eased.x + s * eased.z, eased.y, -s * eased.x + c * eased.z};
}

void hanging_state_type::update_camera_direction(float dt) {
    xVec3 w = offset - cam_offset;
    xVec3Normalize(&w, &w);
    // The direction eases toward the player at cam_turn_rate × dt, or 50 times that when the rate
    // is below 0.1: a rate of 0.05 at 1/60 s gives about 0.042 per frame.
    const float g = hook_data.cam_turn_rate >= 0.1f ? 1.0f : 50.0f;
    cam_dir = cam_dir + (w - cam_dir) * (hook_data.cam_turn_rate * g * dt);
    xVec3Normalize(&cam_dir, &cam_dir);

    float yawAngle = 0.0f;
    float pitch = xPI * 0.5f;
    // Looking straight down keeps yaw 0 and pitch π/2.
    if (cam_dir.y > -1.0f) {
        yawAngle = xAngleClampFast(std::atan2(cam_dir.x, cam_dir.z));
        const float dy = cam_dir.y < -1.0f ? -1.0f : (cam_dir.y > 1.0f ? 1.0f : cam_dir.y);
        pitch = -std::asin(dy);
    }
    // The third angle combines the settling offset and the yaw change from the base yaw; the
    // offset then decays by the settle factor.
    const float third = cam_angle_offset + (yawAngle - hook_data.base_yaw);
    cam_angle_offset *= cam_settle_factor;
    xCameraLookYPR(&globals.camera, 0, yawAngle, pitch, third, 0.0f, 0.0f, 0.0f);
}

// ---- Collision, damage and letting go ----------------------------------------------------------

void hanging_state_type::update_collision(xScene& scene, float) {
    // A broad test first, then up to MAX_REPATHS push-out passes, stopping at the first pass that
    // moves nothing.
    collide_start(scene);
    for (int32_t pass = 0; pass < MAX_REPATHS && repath(scene); pass++) {
    }
}

namespace {

// Both masks need bit 0x10; hanging's stop clears these bits on the hook's carrier.
bool masks_collide(const xEnt* ent) {
    return (ent->collCheckMask & 0x10) && (ent->collPenMask & 0x10);
}

// The sphere against the entity's bound and, for one that collides through its triangles,
// its model; the record holds the last test's result.
bool sphere_hits_ent(const xSphere& sphere, xEnt* ent, xCollis& coll) {
    xSphereHitsBound(&sphere, &ent->bound, &coll);
    if (!(coll.flags & XCOLLIS_HIT))
        return false;
    if (ent->collisionLevel == 5) {
        const xModelInstance* model = ent->collModel != nullptr ? ent->collModel : ent->model;
        if (model == nullptr || model->Mat == nullptr)
            return false;
        coll.flags = PUSH_OUT_REQUEST;
        return xSphereHitsModel(&sphere, model, &coll) != 0;
    }
    return true;
}

float player_radius() {
    const xEnt* ent = player();
    return ent != nullptr ? ent->bound.sph.r : 0.0f;
}

} // namespace

// The broad test uses one sphere covering the whole step: centred halfway between the old and new
// offsets, with a radius of half the step plus the player radius. Touched entities are recorded
// with their list (0 npcs, 1 dyns, 2 stats), up to MAX_CONTACTS, and the world is tested once.
void hanging_state_type::collide_start(xScene& scene) {
    const xVec3 half = (prev_offset + offset) * 0.5f;
    const xVec3 move = offset - prev_offset;
    xSphere sphere = {shared.hook_loc + half, 0.5f * xVec3Length(&move) + player_radius()};

    ent_count = 0;
    struct list_row {
        xEnt** ents;
        uint16_t count;
    };
    const list_row lists[3] = {
        {scene.npcs, scene.numNPCs}, {scene.dyns, scene.numDyns}, {scene.stats, scene.numStats}};
    for (uint32_t kind = 0; kind < 3; kind++) {
        if (lists[kind].ents == nullptr)
            continue;
        for (uint32_t i = 0; i < lists[kind].count; i++) {
            xEnt* ent = lists[kind].ents[i];
            if (ent == nullptr || !masks_collide(ent))
                continue;
            xCollis coll = {};
            coll.flags = 0;
            if (!sphere_hits_ent(sphere, ent, coll))
                continue;
            // Once the contact array is full, no more are recorded.
            if (ent_count >= MAX_CONTACTS)
                break;
            ents[ent_count++] = {kind, ent, 0};
        }
    }

    env.env = scene.env;
    env.hits = 0;
    env.hit = false;
    if (scene.env != nullptr) {
        xCollis coll = {};
        coll.flags = 0;
        env.hit = xSphereHitsEnv(&sphere, scene.env, &coll) != 0;
    }
}

bool hanging_state_type::repath(const xScene&) {
    // All three are called on every pass, with no short-circuit, so each gets its chance.
    const bool a = ents_repath();
    const bool b = env_repath();
    const bool c = boundary_repath();
    return a || b || c;
}

bool hanging_state_type::ents_repath() {
    bool moved = false;
    for (int32_t i = 0; i < ent_count; i++) {
        ent_info& info = ents[i];
        xEnt* ent = info.ent;
        if (!masks_collide(ent))
            continue;
        const xSphere sphere = {shared.hook_loc + offset, player_radius()};
        xCollis coll = {};
        coll.flags = PUSH_OUT_REQUEST;
        if (!sphere_hits_ent(sphere, ent, coll))
            continue;
        const xVec3 n = coll.norm;
        // The speed for bump and hurt is the downward speed times |n.y|: vy −4 on a flat top gives
        // 4, and on a wall gives 0.
        const float speed = -vel.y * std::fabs(n.y);
        const float f = trigger_collision(info, speed, coll);
        if (f != 0.0f) {
            offset = offset + coll.depen * f;
            vel = vel - n * (f * xVec3Dot(&n, &vel));
            moved = true;
        }
    }
    return moved;
}

bool hanging_state_type::env_repath() {
    if (!env.hit || env.env == nullptr)
        return false;
    const xSphere sphere = {shared.hook_loc + offset, player_radius()};
    xCollis coll = {};
    coll.flags = PUSH_OUT_REQUEST;
    if (!xSphereHitsEnv(&sphere, env.env, &coll))
        return false;
    // The player is pushed out and the velocity's component into the surface removed; s, that
    // speed, is used for the hurt test.
    offset = offset + coll.depen;
    const xVec3 n = coll.norm;
    const float s = -xVec3Dot(&n, &vel);
    vel = vel + n * s;
    trigger_collision(env, s, coll);
    return true;
}

// A box of ±extent sideways and top to bottom vertically. Each axis outside it is snapped back.
// The normal is scaled by 1/√2 or 1/√3 when two or three axes were out, so its length is 1, and
// the velocity along it is removed.
bool hanging_state_type::boundary_repath() {
    const float extent = hook_data.extent;
    xVec3 fix = {0.0f, 0.0f, 0.0f};
    xVec3 normal = {0.0f, 0.0f, 0.0f};
    int32_t out = 0;
    auto side = [&out](float v, float hi, float lo, float& f, float& n) {
        if (v > hi) {
            f = hi - v;
            n = -1.0f;
            out++;
        } else if (v < lo) {
            f = lo - v;
            n = 1.0f;
            out++;
        }
    };
    side(offset.x, extent, -extent, fix.x, normal.x);
    side(offset.y, hook_data.top, hook_data.bottom, fix.y, normal.y);
    side(offset.z, extent, -extent, fix.z, normal.z);
    if (out == 0)
        return false;
    if (out == 2)
        normal = normal * 0.70710677f;
    else if (out == 3)
        normal = normal * 0.57735026f;
    offset = offset + fix;
    vel = vel - normal * xVec3Dot(&normal, &vel);
    return true;
}

// Every path returns 1, so the push-out is applied in full.
float hanging_state_type::trigger_collision(ent_info& info, float speed, const xCollis& coll) {
    info.hits++;
    if (dead)
        return 1.0f;
    xEnt* ent = info.ent;
    // A damaging surface hurts whatever the speed.
    if (const xSurface* surf = ent->model != nullptr ? ent->model->Surface : nullptr;
        surf != nullptr && surf->off == 0 && zSurfaceGetDamageType(surf) != 0)
        ouchie(true);
    (void)coll;

    const bool button = ent->base.kind == &zEntButtonKind;
    const bool simple = ent->base.kind == &zEntSimpleObjKind;
    // At bump speed, npcs (kind 0) get nothing more. A button with press-mask bit 0x20 in the up
    // state is pressed, with a sound and a one-in-four chance (random & 3 == 3) of the character's
    // line after 0.2 s. A simple object gets a hit event.
    if (speed >= hook_data.bump_speed) {
        if (info.kind == 0)
            return 1.0f;
        if (button) {
            _zEntButton* b = xKindRecord<_zEntButton>(&ent->base);
            if ((b->pressMask & 0x20) && b->state == ZBUTTON_STATE_UP) {
                zEntEvent(&ent->base, EVENT_BUTTON_PRESS);
                if (const xVec3* pos = ent_pos(ent))
                    xSndMgrPlay(xSndMgrGetSoundGroup(xStrHash("Button_press")), 0, pos, nullptr,
                                nullptr, nullptr, nullptr);
                if ((xrand_GenRandInt32() & 3) == 3 &&
                    (gCurrentPlayer == 0 || gCurrentPlayer == 1)) {
                    zStreamedSoundList& list = sPlayerOneLiners[gCurrentPlayer];
                    if (list.count > ONELINER_BUMP && list.sounds != nullptr)
                        list.sounds[ONELINER_BUMP].PlaySoundDelayed(0.2f);
                }
            }
        } else if (simple) {
            const float hit[4] = {1.0f, 9.0f, 0.0f, 0.0f};
            zEntEvent(&ent->base, EVENT_HIT, hit);
        }
    }
    // Speed hurts only on dynamic or static entities other than buttons and simple objects.
    if (speed >= hook_data.hurt_speed && info.kind != 0 && !button && !simple)
        ouchie(true);
    return 1.0f;
}

void hanging_state_type::trigger_collision(env_info& info, float speed, const xCollis& coll) {
    info.hits++;
    if (dead)
        return;
    const xSurface* surf = zSurfaceGetSurface(&coll);
    if (surf != nullptr && surf->off == 0 && zSurfaceGetDamageType(surf) != 0)
        ouchie(true);
    if (speed >= hook_data.hurt_speed)
        ouchie(true);
}

// Does nothing while the damage timer runs, when dead, when damage is disabled, or without
// character data; otherwise it takes one health point and lets check_damage react.
void hanging_state_type::ouchie(bool from_bump) {
    zPlayerGlobals& p = globals.player;
    if (p.damageTimer > 0.0f || dead || p.g.DamageEnabled == 0 || p.currentCharData == nullptr)
        return;
    if (p.currentCharData->Health > 0)
        p.currentCharData->Health--;
    check_damage(from_bump);
}

// Reacts only to a drop below the snapshot, so health lost elsewhere is caught by the per-frame
// call from update.
void hanging_state_type::check_damage(bool from_bump) {
    zPlayerGlobals& p = globals.player;
    if (dead || p.currentCharData == nullptr)
        return;
    const uint32_t previous = health;
    const int32_t now = p.currentCharData->Health;
    health = now > 0 ? uint32_t(now) : 0u;
    if (health >= previous)
        return;

    p.damageTimer = 2.0f;
    control_ramp = 2.0f;
    control_timer = 2.0f;
    // r lies in [0, 1), so the kick lies in [−π·damage_rot, π·damage_rot): damage_rot 10 and r
    // 0.75 give 5π.
    const float r = float(double(xrand_GenRandInt32()) / 4294967296.0);
    yaw_rate += x2PI * fixed.damage_rot * (r - 0.5f);
    shared.anim_flags |= ANIM_HIT;
    start_transition(shared.hit_in);
    play_sound(from_bump ? SND_BUMP_HURT : SND_HURT);

    if (health == 0) {
        dead = true;
        p.damageTimer = 20.0f;
        gBungeeDeath = 1;
        zEntEventAll(nullptr, 0, EVENT_PLAYER_DEATH, nullptr);
        control_timer = 20.0f;
        control_ramp = 0.0f;
        dive_timer = 0.0f;
        // The bounce dies down five times as fast.
        hook_data.damping = std::fmin(hook_data.damping * 5.0f, 1.0f);
        // The spring's decay, frequency and bottom energy are rebuilt for the raised damping.
        const float w0 = root_or_self(omega2);
        sigma = -hook_data.damping * w0;
        omega_d = root_or_self(omega2 - sigma * sigma);
        bottom_energy = potential(hook_data.bottom);
        shared.anim_flags |= ANIM_DEAD;
        shadow_cast_distance() = oldShadowCastDistance;
    }
}

// Needs a fresh press, life, no release already running, and a drop point inside drop_radius.
bool hanging_state_type::start_letting_go() {
    const _tagxPad* pad = globals.pad[0];
    if (pad == nullptr || !(pad->pressed & PAD_LET_GO) || dead || letting_go)
        return false;
    if (find_drop() < 0)
        return false;
    refresh_help_text(); // keeps the drop point found
    letting_go = true;
    const float t = hook_data.release_time;
    release_vel = {0.0f, 0.0f, 0.0f};
    if (t > 0.0f) {
        // The straight line to the drop over release_time, plus ½g·t upward to cancel gravity over
        // that time: 6 away, t = 2 and g = 10 give 3 across and +10 up. stop hands this velocity
        // to the player.
        release_vel = (shared.drop_loc - shared.hook_loc) * (1.0f / t);
        release_vel.y += 0.5f * globals.player.g.Gravity * t;
    }
    return true;
}

int32_t hanging_state_type::detach_update(xScene&, float& dt) {
    prev_hook_loc = shared.hook_loc;
    refresh_hook_loc();
    stick[0] = stick[1] = 0.0f;
    prev_offset = offset;

    xVec3 a = {0.0f, 0.0f, 0.0f};
    const float len = xVec3Length(&offset);
    // The cord pulls the player straight back toward the hook at retract_accel.
    if (len > 1e-5f)
        a = offset * (-hook_data.retract_accel / len);
    vel = vel + a * dt;
    offset = offset + vel * dt + a * (dt * dt);

    update_animation(dt);
    update_camera(dt);

    if (xEnt* ent = player())
        ent->bound.sph.center = shared.hook_loc + offset;
    const float r = max_speed > 0.0f ? std::fmin(1.0f, std::fabs(vel.y) / max_speed) : 0.0f;
    if (has_wind_sound())
        zEntPlayer_SNDSetVolume(ePlayerSnd_Wind, r * r);
    iCameraSetBlurriness(r * r * fixed.vel_blur);

    // Done at or above hook height, or within √0.1 ≈ 0.32 of it; −1 ends the mode.
    if (offset.y >= 0.0f || xVec3Dot(&offset, &offset) <= 0.1f) {
        play_sound(SND_BUNGEE2);
        return -1;
    }
    return 1;
}

// ---- Stop and render --------------------------------------------------------------------------

void hanging_state_type::stop() {
    zPlayerGlobals& p = globals.player;
    zCameraEnableTracking(4);
    iCameraSetBlurriness(0.0f);
    xCameraDoCollisions(1, 4);

    shadow_cast_distance() = oldShadowCastDistance;
    if (helpTextBox != nullptr)
        helpTextBox->deactivate();
    shared.flags &= ~FLAG_HANGING;
    // Blocks any new catch for release_time.
    shared.pause = hook_data.release_time;

    if (xModelInstance* cord = shared.cord_part)
        cord->Flags &= static_cast<uint16_t>(~(XMODEL_BOUNDED | XMODEL_EVAL));
    if (xModelInstance* pants = shared.pants_part)
        pants->Flags = static_cast<uint16_t>(
            (pants->Flags & ~(XMODEL_BOUNDED | XMODEL_EVAL | XMODEL_FOLLOW_BONE)) |
            XMODEL_COPY_ALL);
    if (float* clip = pants_clip_radius())
        *clip = old_pants_clip_radius;

    xEnt* ent = player();
    // A living player is put on the hook with the release velocity.
    if (!dead && ent != nullptr) {
        if (ent->model != nullptr && ent->model->Mat != nullptr)
            ent->model->Mat[0].pos = shared.hook_loc;
        ent->frame->transform.pos = shared.hook_loc;
        ent->frame->velocity = release_vel;
    }
    start_transition(shared.fall_transition);

    if (has_wind_sound()) {
        iSndHandle& handle = sPlayerSndID[gCurrentPlayer][ePlayerSnd_Wind];
        if (handle != -1) {
            xSndMgrStop(handle);
            handle = -1;
            const zScene* scene = globals.sceneCur;
            // Rumble is stopped unless the current scene's id is "MNU3".
            if (scene == nullptr || scene->sceneID != xFourCC('M', 'N', 'U', '3'))
                xRumble::Manager::Get().StopRumbling();
        }
    }
    if (!dead)
        zCameraEnableTracking(4);

    send_hook_event(EVENT_DISMOUNT);
    // The carrier loses the 0x10 mask bits, so the player's collision tests skip it from now on.
    if (shared.hook != nullptr && shared.hook->ent != nullptr) {
        shared.hook->ent->collCheckMask &= static_cast<uint8_t>(~0x10);
        shared.hook->ent->collPenMask &= static_cast<uint8_t>(~0x10);
    }
    (void)p;
}

void hanging_state_type::render() {
    if (player() != nullptr)
        xEntRender(player());
    if (shared.pants_part != nullptr)
        xFXRenderProximityFade(*shared.pants_part, 1.0f, fixed.fade_dist);
}

} // namespace bungee_state

// Each bungee hook object gets a hook_type record filled by load; init collects hooks by this
// kind.
const xBaseKind zBungeeHookKind = {
    .name = "game_object:bungee_hook",
    .baseType = 61,
    .size = sizeof(bungee_state::hook_type),
    .init = xKindInit<bungee_state::load>,
};
