// The frogfish's presentation: the two-target boss camera and its states (which take the
// player's control away while the first tongue attack is shown), the sound groups, the
// streamed one-liners, the melee rumble, the dust and fragments of its feet, and the health
// bar.
#include "game/boss/zNMEFrogfish.h"
#include "game/boss/zNMETongueSpin.h"

#include "core/anim/xAnim.h"
#include "core/entity/xEnt.h"
#include "core/math/xRand.h"
#include "core/model/xModel.h"
#include "core/pack/xST.h"
#include "core/pad/xRumble.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "game/camera/zBossCam_Binary.h"
#include "game/camera/zCamera.h"
#include "game/enemy/zNMEParFX.h"
#include "game/event/zEvent.h"
#include "game/fx/zShrapnel.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zPlayer.h"
#include "game/zGlobals.h"
#include "host/gfx/hostRwRaster.h"

// Runs the frogfish fight's presentation, driven by the boss's state each frame. UpdateCam builds
// the shared two-target boss camera on its first call, then steps whichever camera state
// SetCamState last entered; SetCamState sets that state's timers, glide ends and the player's
// control. PresentationSetup fills the sound handles, one-liner list and bar segments that
// SoundPlayEffect, OneLinersUpdate and MeterRender read. FeetFXUpdate times footsteps, puffs and
// fragments by the animation's clock, and CamDestroy undoes the camera's registration. These names
// are hashed into `sounds` in eFFSound order.
const char* const gStrFrogFishSound[FFSND_COUNT] = {
    "FFStompGroup",       "FFChargePrepGroup", "FFChargeGroup",      "FFHitGroup",
    "FFSmashGroup",       "FFSpitGroup",       "FFTauntGroup",       "FFYelpGroup",
    "FFLandGroup",        "FFTeeterGroup",     "FFRecoverGroup",     "FFMadGroup",
    "FFRoarGroup",        "FFTongueBiteGroup", "FFDeadGroup",        "FFFootstepWalkGroup",
    "FFFootstepRunGroup", "FFSkidGroup",       "FFTongueTauntGroup", "FFTongueDownGroup",
};

// Flags: a delay in tenths in the low bits, once in bit 4, a chance in percent from bit 7.
zStreamedSound FFOneLinersData[FFLINE_COUNT + 1] = {
    {"OneL_FF_FFHit_SG", 3.0f, 0x25CF, 0.0f, {}},
    {"ONEL_FF_QELHIT_SG", 3.0f, 0x4F, 0.0f, {}},
    {"ONEL_FF_VQHINTS_ATTACK0_SG", 3.0f, 0x40, 0.0f, {}},
    {"ONEL_FF_VQHINTS_ATTACK1_SG", 3.0f, 0x40, 0.0f, {}},
    {"ONEL_FF_VQHINTS_ATTACK2_SG", 3.0f, 0x40, 0.0f, {}},
    {"ONEL_FF_VQHINTS_NOW_SG", 3.0f, 0x40, 0.0f, {}},
    {"ONEL_FF_VQCOMMENTS_SG", 3.0f, 0x25C0, 0.0f, {}},
    {"ONEL_FF_QELCOMMENTS_SG", 3.0f, 0x25C0, 0.0f, {}},
    {"ONEL_FF_VQINTRO_SG", 0.0f, 0x10, 0.0f, {}},
    {"ONEL_FF_QELINTRO_SG", 0.0f, 0x10, 0.0f, {}},
    {"ONEL_FF_QELPHLEGM_SG", 0.0f, 0x40, 0.0f, {}},
    {nullptr, 0.0f, 0, 0.0f, {}},
};

// UpdateCam copies these, in this order, into the fifteen floats that start at the boss camera's
// rest_distance when it first sets the camera up.
const float cfg_frogfishCam[15] = {6.0f, 3.0f,  2.0f,  0.2f,  2.2f,  -1.0f, 1.0f,      0.2f,
                                   1.5f, 10.0f, 10.0f, 10.0f, 10.0f, 50.0f, -0.523599f};

// LandingDust fires this ring from FFvec_emitOffset above the frog's position.
const PuffEmitter FFdustWhirl = {
    NPAR_TYP_DUST, 1.6f, {150, 150, 150, 50}, 0.5f, 2.0f, {0.0f, 2.0f, 0.0f}, 3.84f, 93, 0, 127, 0,
    5.0f,          20.0f};
// Used for each foot's puff, both in the charge loop and in the skid.
const PuffEmitter FFpuffFeet = {
    NPAR_TYP_DUST, 0.5f, {150, 150, 150, 50}, 1.4f, 3.0f, {0.0f, -2.0f, 0.0f}, 7.2f, 93, 0, 5, 0,
    5.0f,          1.0f};
// Used for the trail behind the body while the charge loop plays.
const PuffEmitter FFpuffTrail = {
    NPAR_TYP_DUST, 0.5f, {150, 150, 150, 50}, 1.0f, 3.0f, {0.0f, -2.0f, 0.0f}, 7.2f, 93, 0, 5, 0,
    5.0f,          1.0f};
const xVec3 FFvec_emitOffset = {0.0f, 0.35f, 0.0f};

namespace {

// The same owner id goes to both zEntPlayerControlOff and zEntPlayerControlOn, so the pair
// matches.
constexpr uint32_t kControlOwner = 8;
// Sent to the melee rumble to start it, with the active pad as the first parameter.
constexpr uint32_t kEventStartRumble = 231;
// The radius of the camera's second target, set again on every UpdateCam.
constexpr float kTargetRadius = 0.5f;

// The one boss camera of the program, made on first use.
zBossCam_Binary& bossCam() {
    // Built on the first call and shared by every frogfish; its storage lasts for the program,
    // while UpdateCam and CamDestroy call create and destroy on it.
    static zBossCam_Binary cam;
    return cam;
}

// Null when there is no player entity, model or matrix; UpdateCam passes that straight on as the
// camera's first target.
const xVec3* playerPos() {
    const xEnt* p = globals.player.ent;
    if (p == nullptr || p->model == nullptr || p->model->Mat == nullptr)
        return nullptr;
    return &p->model->Mat->pos;
}

// "At x s": the frame in which the animation time passes x.
bool passes(float t, float t1, float x) {
    // Closed at t and open at t1, so a crossing fires in exactly one frame: with t = 0.15 and t1 =
    // 0.2, x = 1/6 passes; the next frame starts at 0.2 and does not.
    return t <= x && x < t1;
}

} // namespace

// ---- Set-up ---------------------------------------------------------------------------------

void zNMEFrogfish::PresentationSetup() {
    for (int32_t i = 0; i < FFSND_COUNT; i++)
        sounds[i] = xSndMgrGetSoundGroup(xStrHash(gStrFrogFishSound[i]));
    oneLiners.InitWithSounds(FFOneLinersData, FFLINE_COUNT);
    // The table outlives the scene: the intros play once in every scene that loads it.
    oneLiners.Reset();

    // Each stage's segment starts full at its configured health; MeterUpdate later lowers only the
    // current stage's count.
    meter.FindTextures();
    for (int32_t i = 0; i < 3; i++) {
        meter.units[i] = config->stageHealth[i];
        meter.filled[i] = config->stageHealth[i];
    }
}

// ---- Camera ---------------------------------------------------------------------------------

void zNMEFrogfish::UpdateCam(float dt) {
    zBossCam_Binary& cam = bossCam();
    // camCreated guards the one-time set-up; once CamDestroy clears it, the next call sets the
    // camera up again.
    if (camCreated == 0) {
        float* dst = &cam.rest_distance;
        for (int32_t i = 0; i < 15; i++)
            dst[i] = cfg_frogfishCam[i];
        cam.create();
        cam.priority = 5;
        cam.attach(zPlayerGet());
        // The second target points at the member camTarget2, so the camera follows each rewrite of
        // it.
        camTarget2 = BoneWorld(FROGFISH_BONE_HEAD);
        cam.target_a = playerPos();
        cam.target_b = &camTarget2;
        cam.target_b_radius = kTargetRadius;
        gzBinaryCam = &cam;
        zCamAdd(cam, true);
        camCreated = 1;
    }

    const xVec3 head = BoneWorld(FROGFISH_BONE_HEAD);
    const xVec3* player = playerPos();
    // Shared by the three panning states: camFocus moves linearly from camFrom to camTo as
    // camBlend goes from 0 to 1. With camBlendTime 1 and dt 0.25 the blend reads 0, 0.25, 0.5,
    // 0.75, 1, so the fifth call shows camTo and then holds. A non-positive blend time reaches
    // camTo on the second call.
    auto glide = [&] {
        camFocus = camFrom * (1.0f - camBlend) + camTo * camBlend;
        cam.target_a = &camFocus;
        camTarget2 = head;
        camBlend += camBlendTime > 0.0f ? dt / camBlendTime : 1.0f;
        if (camBlend > 1.0f)
            camBlend = 1.0f;
        camTimer -= dt;
    };
    switch (camState) {
    case FFCAM_FOLLOW:
        cam.target_a = player;
        camTarget2 = head;
        camTimer = -1.0f;
        break;
    // The first target stays on the player while the second shows the approach point beside the
    // perch.
    case FFCAM_SHOW_APPROACH:
        cam.target_a = player;
        CalcPos(&camTarget2, FFLOC_PERCH_APPROACH);
        camTimer -= dt;
        break;
    case FFCAM_PAN_TO_PERCH:
    case FFCAM_PAN_TO_PLAYER:
    case FFCAM_RETURN:
        glide();
        break;
    // The holds keep the first target on camFocus, where the last glide left it.
    case FFCAM_HOLD_PERCH:
    case FFCAM_HOLD_TONGUE:
        cam.target_a = &camFocus;
        camTimer -= dt;
        break;
    default:
        break;
    }
    // Set after the switch, so every state, including the default, ends with these values.
    cam.target_b = &camTarget2;
    cam.target_b_radius = kTargetRadius;
}

void zNMEFrogfish::SetCamState(eFFBossCameraState s) {
    // Re-entering the current state returns early, so its timers and glide ends are not restarted.
    if (s == camState)
        return;
    camState = s;
    // Without a player, the glides head to or from the origin instead.
    const xVec3 player = playerPos() != nullptr ? *playerPos() : xVec3{};
    switch (s) {
    case FFCAM_FOLLOW:
        // Only this state gives control back, and the others leave it alone, so control stays off
        // from FFCAM_SHOW_APPROACH until FFCAM_FOLLOW.
        zEntPlayerControlOn(kControlOwner);
        break;
    case FFCAM_SHOW_APPROACH:
        zEntPlayerControlOff(kControlOwner);
        camTimer = 0.35f;
        break;
    case FFCAM_PAN_TO_PERCH: {
        xVec3 perch;
        CalcPos(&perch, FFLOC_PERCH);
        camFrom = player;
        // The pan stops three quarters of the way from the player to the perch: with the player at
        // x = 0 and the perch at x = 20, camTo is at x = 15.
        camTo = player * 0.25f + perch * 0.75f;
        camBlend = 0.0f;
        camBlendTime = 1.0f;
        camTimer = 1.5f;
        break;
    }
    case FFCAM_HOLD_PERCH:
        camTimer = 0.5f;
        break;
    case FFCAM_PAN_TO_PLAYER:
    case FFCAM_RETURN:
        // Starts from camFocus as it was last written.
        camFrom = camFocus;
        camTo = player;
        camBlend = 0.0f;
        camBlendTime = 1.0f;
        camTimer = 1.0f;
        break;
    case FFCAM_HOLD_TONGUE:
        camTimer = 1.0f;
        break;
    default:
        break;
    }
}

void zNMEFrogfish::CamDestroy() {
    // The targets are cleared because they point at this frog's own members.
    if (camCreated != 0) {
        zBossCam_Binary& cam = bossCam();
        zCamRemove(cam, false);
        cam.destroy();
        cam.target_a = cam.target_b = nullptr;
    }
    // Cleared whenever the global still points at the shared camera, even if this frog never
    // created it.
    if (gzBinaryCam == &bossCam())
        gzBinaryCam = nullptr;
    camCreated = 0;
}

// ---- Sounds and one-liners ------------------------------------------------------------------

int32_t zNMEFrogfish::SoundPlayEffect(int32_t sound, float value) {
    if (sound < 0 || sound >= FFSND_COUNT)
        return -1;
    // -1 stands for no volume, so a requested volume of exactly -1 cannot be passed.
    const float* volume = value != -1.0f ? &value : nullptr;
    return static_cast<int32_t>(
        xSndMgrPlay(sounds[sound], 2, nullptr, nullptr, &ent, volume, nullptr));
}

void zNMEFrogfish::OneLinerPlay(int32_t line) {
    // Ignores negative indices, indices past the list's count and a list without sounds.
    if (line >= 0 && static_cast<uint32_t>(line) < oneLiners.count && oneLiners.sounds != nullptr)
        oneLiners.sounds[line].PlaySound();
}

void zNMEFrogfish::OneLinersUpdate(float dt) {
    // All three timers run together and restart at 15 s, so with the start values 8, 13 and 18 the
    // hint and the two comments come 5 s apart.
    for (float& t : lineTimers)
        t -= dt;
    if (lineTimers[0] < 0.0f) {
        // The hint follows the attack type; during charges, a teetering frog picks the "now" hint
        // on one random bit, about half the time.
        int32_t line = FFLINE_HINT_ATTACK0;
        if (attackType == 1)
            line = FFLINE_HINT_ATTACK1;
        else if (attackType == 2)
            line = FFLINE_HINT_ATTACK2;
        else if (state == FFBOSS_TEETER && (xrand_GenRandInt32() & 1u) != 0)
            line = FFLINE_HINT_NOW;
        OneLinerPlay(line);
        lineTimers[0] = 15.0f;
    }
    if (lineTimers[1] < 0.0f) {
        OneLinerPlay(FFLINE_VQ_COMMENT);
        lineTimers[1] = 15.0f;
    }
    if (lineTimers[2] < 0.0f) {
        // A hurt frog on the perch lobs blobs: now and then the phlegm line instead.
        const bool lobbing = state == FFBOSS_TONGUE && stage >= 0 && stage <= 2 &&
                             health < config->stageHealth[stage];
        // The phlegm line comes on one firing in five on average.
        OneLinerPlay(lobbing && xrand_GenRandInt32() % 5u == 0 ? FFLINE_QEL_PHLEGM
                                                               : FFLINE_QEL_COMMENT);
        lineTimers[2] = 15.0f;
    }
    if (introDone[0] == 0) {
        introTimers[0] -= dt;
        if (introTimers[0] < 0.0f) {
            OneLinerPlay(FFLINE_VQ_INTRO);
            introDone[0] = 1;
        }
    }
    if (introDone[1] == 0) {
        introTimers[1] -= dt;
        // Asked for every frame from then on: the line itself plays only once.
        if (introTimers[1] < 0.0f)
            OneLinerPlay(FFLINE_QEL_INTRO);
    }
}

// ---- Rumble and effects ---------------------------------------------------------------------

void zNMEFrogfish::RumbleAndShake(float intensity) {
    if (meleeRumble == nullptr)
        return;
    // The intensity is set before the start event is sent.
    reinterpret_cast<xRumble::emitterBase*>(meleeRumble)->SetIntensity(intensity);
    const float param[4] = {static_cast<float>(globals.currentActivePad), 0.0f, 0.0f, 0.0f};
    zEntEvent(nullptr, 0, meleeRumble, kEventStartRumble, param, xParamWidget::none(), 0,
              FORCE_EVENT_IF_ENABLED);
}

void zNMEFrogfish::LandingDust() {
    const xVec3 at = Pos() + FFvec_emitOffset;
    FFdustWhirl.ImpactRing(&at, nullptr);
}

void zNMEFrogfish::LaunchFrag(const void* frag) {
    if (frag == nullptr || ent.model == nullptr)
        return;
    // The pointer only selects the name to hash; a pointer that matches none of the four leaves
    // the id at 0.
    uint32_t id = 0;
    if (frag == fragStompL)
        id = xStrHash("frag_skull_stompL");
    else if (frag == fragStompR)
        id = xStrHash("frag_skull_stompR");
    else if (frag == fragSlam)
        id = xStrHash("frag_slam");
    else if (frag == fragSkid)
        id = xStrHash("frag_skull_skid");
    // Without a launch callback for the id, nothing is launched.
    if (zShrapnelLaunchCB launch = zShrapnel_FindLaunchCB(id)) {
        const xVec3 zero = {};
        launch(id, ent.model, &zero, nullptr);
    }
}

void zNMEFrogfish::FeetFXUpdate(float dt) {
    // t is the animation time before this frame and t1 the time after it, so each passes() test
    // fires in the frame that crosses its mark; without a single animation t is 0.
    const xAnimSingle* single = AnimCurSingle();
    const float t = single != nullptr ? single->Time : 0.0f;
    const float t1 = t + dt;
    const xMat4x3& m = ent.model->Mat[0];
    if (Playing(FFANIM_CHARGE_LOOP)) {
        if (passes(t, t1, 1.0f / 6.0f) && fragStompL != nullptr) {
            LaunchFrag(fragStompL);
            SoundPlayEffect(FFSND_FOOTSTEP_RUN, -1.0f);
        }
        if (passes(t, t1, 2.0f / 3.0f) && fragStompR != nullptr) {
            LaunchFrag(fragStompR);
            SoundPlayEffect(FFSND_FOOTSTEP_RUN, -1.0f);
        }
        // Up to 1/6 the puff comes from the left foot, and after that from the right: at t = 0.5
        // it leaves the right foot along -right.
        if (t <= 2.0f / 3.0f) {
            const bool left = t <= 1.0f / 6.0f;
            const xVec3 foot = BoneWorld(left ? FROGFISH_BONE_FOOT_L : FROGFISH_BONE_FOOT_R);
            const xVec3 dir = m.right * (left ? 8.0f : -8.0f);
            FFpuffFeet.Footstroke(&foot, &dir);
        }
        // The trail goes back along -at and a little up, from the root's position.
        const xVec3 trail = m.at * -5.0f + m.up;
        FFpuffTrail.Footstroke(&m.pos, &trail);
    } else if (Playing(FFANIM_IDLE)) {
        if (passes(t, t1, 0.4f) || passes(t, t1, 0.9f))
            SoundPlayEffect(FFSND_FOOTSTEP_WALK, -1.0f);
    } else if (Playing(FFANIM_CHARGE_SKID)) {
        const xVec3 dir = m.at * 7.5f + m.up * 1.5f;
        const xVec3 left = BoneWorld(FROGFISH_BONE_FOOT_L);
        const xVec3 right = BoneWorld(FROGFISH_BONE_FOOT_R);
        FFpuffFeet.Footstroke(&left, &dir);
        FFpuffFeet.Footstroke(&right, &dir);
        // Skid fragments are limited to one every 0.25 s, while both feet puff every frame.
        fxTimer -= dt;
        if (fxTimer < 0.0f) {
            LaunchFrag(fragSkid);
            fxTimer = 0.25f;
        }
    } else if (Playing(FFANIM_MELEE_LOOP)) {
        // fxTimer is shared with the skid, so its leftover carries between the two animations;
        // slam fragments come every 0.05 s.
        fxTimer -= dt;
        if (fxTimer < 0.0f) {
            LaunchFrag(fragSlam);
            fxTimer = 0.05f;
        }
    }
}

// ---- Health bar -----------------------------------------------------------------------------

void zNMEFrogfish::MeterUpdate() {
    // Only the current stage's segment takes health; the other stages keep what was last written
    // to them.
    if (stage >= 0 && stage <= 2)
        meter.filled[stage] = health;
}

void zNMEFrogfish::MeterRender() {
    meter.Render();
}

void zNMEFrogfish::RenderHud() {
    MeterRender();
}

// ---- The tongue -----------------------------------------------------------------------------

void zNMEFrogfish::MinionEnterState(int32_t tongueState) {
    // The cast answers null when there is no minion or it is no tongue, and then nothing is set.
    if (zNMETongueSpin* tongue = dynamic_cast<zNMETongueSpin*>(minion))
        tongue->EnterState(static_cast<eTongueSpinState>(tongueState));
}
