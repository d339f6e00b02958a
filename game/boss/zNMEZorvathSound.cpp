/*
 * Plays the boss's sounds by row of SoundList, looked up through name hashes that SndInit fills
 * in, so SndInit must run before any play. Looping sounds live in the fixed slots of a
 * ZorvathSoundData: each slot's row callback sets its volume, pitch and position when it starts
 * and on every SndSlotsUpdate, and returning false stops it. Voice lines share one handle and a
 * silence timer. SndVOUpdate keeps these current, the director picks lines from each frame's
 * VOFrame, and the event hooks step through cycles of lines. The step functions compute the hose,
 * lightning and ring loops, and the zNMEZorvath members pass the boss's own record and config to
 * all of these.
 */
#include "game/boss/zNMEZorvathSound.h"

#include "game/boss/zNMEZorvath.h"

#include "core/entity/xEnt.h"
#include "core/math/xMath.h"
#include "core/math/xRand.h"
#include "core/model/xModel.h"
#include "core/str/xString.h"
#include "game/player/zEntPlayer.h"
#include "game/zGlobals.h"

namespace Zorvath {

// One row per eSOUND in enum order: group name, loop callback, and a hash written by SndInit. Only
// the hose, lightning, ring, beam-stun and bucket-stun rows have a callback; a row without one,
// played as a loop, is never updated after it starts.
SoundRow SoundList[SND_COUNT] = {
    {"ZorvathOutrageGroup", nullptr, 0},     {"ZorvathDamageGroup", nullptr, 0},
    {"ZorvathTailLeftGroup", nullptr, 0},    {"ZorvathTailRightGroup", nullptr, 0},
    {"ZorvathDefendGroup", nullptr, 0},      {"ZorvathStunGroup", nullptr, 0},
    {"ZorvathFireClickGroup", nullptr, 0},   {"ZorvathRecoverGroup", nullptr, 0},
    {"ZorvathTauntGroup", nullptr, 0},       {"ZorvathFireChargeGroup", nullptr, 0},
    {"ZorvathFireHoseGroup", SndHose, 0},    {"ZorvathFireLightningGroup", SndLightning, 0},
    {"ZorvathFireRingGroup", SndRing, 0},    {"ZorvathPovChargeGroup", nullptr, 0},
    {"ZorvathPovAttackGroup", nullptr, 0},   {"ZorvathPovReflectGroup", nullptr, 0},
    {"ZorvathPovStunGroup", SndBeamStun, 0}, {"ZorvathPovBucketGroup", SndBucketStun, 0},
    {"PSBOSSZOR_004_SFX_GROUP", nullptr, 0}, {"PSBOSSZOR_003_SFX_GROUP", nullptr, 0},
    {"PSBOSSZOR_005_SFX_GROUP", nullptr, 0}, {"PSBOSSZOR_007_SFX_GROUP", nullptr, 0},
    {"PSBOSSZOR_006_SFX_GROUP", nullptr, 0}, {"PSBOSSZOR_008_SFX_GROUP", nullptr, 0},
    {"PSBOSSZOR_009_SFX_GROUP", nullptr, 0}, {"PLBOSSZOR_008B_SFX_GROUP", nullptr, 0},
    {"PLBOSSZOR_011_SFX_GROUP", nullptr, 0}, {"PLBOSSZOR_007_SFX_GROUP", nullptr, 0},
    {"PLBOSSZOR_010_SFX_GROUP", nullptr, 0}, {"PLBOSSZOR_009_SFX_GROUP", nullptr, 0},
    {"ZORVATH_007C_SFX_GROUP", nullptr, 0},  {"ZORVATH_001_SFX_GROUP", nullptr, 0},
    {"ZORVATH_002_SFX_GROUP", nullptr, 0},   {"ZORVATH_008C_SFX_GROUP", nullptr, 0},
};

// Voice choices draw from this pointer, xurand unless replaced; a draw below 0.33 or 0.5 picks the
// line.
float (*SndRandom)() = xurand;

namespace {

// A row outside the table gives a null group rather than reading past SoundList.
iSndGroupHandle groupOf(eSOUND row) {
    if (row < 0 || row >= SND_COUNT)
        return nullptr;
    return xSndMgrGetSoundGroup(SoundList[row].hash);
}

// A voice line: volume 1, unplaced; its handle is what marks the line as playing.
void say(ZorvathSoundData& s, eSOUND row) {
    s.vo_handle = SndPlay(row, 1.0f);
}

// A deflector counts as turned when its at-axis has left the one of its asset's rotation.
bool deflectorTurned(const xEnt* e) {
    if (e == nullptr || e->model == nullptr || e->model->Mat == nullptr)
        return false;
    // With no asset, the rest direction is the identity's at-axis.
    xMat3x3 rest = g_I3;
    if (e->asset != nullptr)
        xMat3x3Euler(&rest, e->asset->ang[0], e->asset->ang[1], e->asset->ang[2]);
    xVec3 at = e->model->Mat->at;
    // Normalised because the model matrix may carry scale; a zero-length axis stays zero, its dot
    // product is 0, and the deflector counts as turned.
    const float len = xsqrt(xVec3Dot(&at, &at));
    if (len > 0.0f) {
        at.x /= len;
        at.y /= len;
        at.z /= len;
    }
    // 0.999 is the cosine of about 2.6 degrees, so any turn larger than that counts.
    return xVec3Dot(&at, &rest.at) < 0.999f;
}

} // namespace

void SndInit() {
    for (SoundRow& r : SoundList)
        r.hash = xStrHash(r.name);
}

// While globals.cmgr is set, every play returns -1 and every loop request returns null.
bool SndSuppressed() {
    return globals.cmgr != nullptr;
}

iSndHandle SndPlay(eSOUND row, float volume) {
    return SndPlayAt(row, nullptr, volume);
}

iSndHandle SndPlayAt(eSOUND row, const xVec3* pos, float volume) {
    if (SndSuppressed())
        return -1;
    // The volume goes by the address of the local copy.
    return xSndMgrPlay(groupOf(row), 0, pos, nullptr, nullptr, &volume, nullptr);
}

ZorvathLoopingSound* SndLoop3D(ZorvathSoundData& s, eSOUND row, const xVec3* pos, void* user) {
    if (SndSuppressed() || row < 0 || row >= SND_COUNT)
        return nullptr;
    // Takes the first free slot (handle -1); with none free the request returns null.
    ZorvathLoopingSound* slot = nullptr;
    for (ZorvathLoopingSound& l : s.loop_sounds) {
        if (l.handle == -1) {
            slot = &l;
            break;
        }
    }
    if (slot == nullptr)
        return nullptr;
    slot->callback = SoundList[row].callback;
    slot->user = user;
    slot->age = 0.0f;
    uint32_t flags = 0;
    if (pos != nullptr) {
        slot->pos = *pos;
        flags = XSND_PLAY_FOLLOW;
    }
    slot->volume = 1.0f;
    slot->pitch = 0.0f;
    // The callback runs once before play, so the sound starts with the callback's volume, pitch
    // and position.
    if (slot->callback != nullptr)
        slot->callback(slot);
    // With a position, the sound follows slot->pos, which callbacks rewrite each frame; when play
    // fails the handle stays -1 and the slot remains free.
    slot->handle = xSndMgrPlay(groupOf(row), flags, pos != nullptr ? &slot->pos : nullptr, nullptr,
                               nullptr, &slot->volume, nullptr);
    return slot->handle != -1 ? slot : nullptr;
}

void SndSlotsUpdate(ZorvathSoundData& s, float dt) {
    for (ZorvathLoopingSound& l : s.loop_sounds) {
        if (l.handle == -1)
            continue;
        if (l.callback != nullptr) {
            // A callback returning false stops the sound; otherwise its volume and pitch are
            // pushed. Every live slot ages, with or without a callback.
            if (!l.callback(&l)) {
                xSndMgrStop(l.handle);
            } else {
                xSndMgrSetVolume(l.handle, l.volume);
                xSndMgrSetPitch(l.handle, l.pitch);
            }
        }
        l.age += dt;
    }
}

// Stops every live loop, frees its slot and clears the voice handle, the timers and every line
// cycle.
void SndReset(ZorvathSoundData& s) {
    for (ZorvathLoopingSound& l : s.loop_sounds) {
        if (l.handle != -1)
            xSndMgrStop(l.handle);
        l.handle = -1;
    }
    s.vo_handle = -1;
    s.vo_silence = 0.0f;
    s.hint_timer = 0.0f;
    s.hint_count = 0;
    s.vo_hurt_cycle = 0;
    s.vo_beam_cycle = 0;
    s.vo_taunt_cycle = 0;
    s.vo_fire_line = 0;
    s.vo_stun_end = 0;
}

bool SndVOCheck(const ZorvathSoundData& s, float min_silence) {
    // A line may start only with none playing, silence strictly above the minimum, and the
    // player's health nonzero.
    return s.vo_handle == -1 && s.vo_silence > min_silence && zEntPlayerHealth() != 0;
}

bool SndVOTableHintCheck(const ZorvathSoundData& s, uint32_t state) {
    if (!SndVOCheck(s, 1.0f))
        return false;
    switch (state) {
    case SND_STATE_TAUNT:
    case SND_STATE_STUN:
    case SND_STATE_DEFEND:
    case SND_STATE_MINIONS:
    case SND_STATE_POV_REFLECT:
    case SND_STATE_POV_END:
        return false;
    default:
        return true;
    }
}

void SndVOUpdate(ZorvathSoundData& s, float dt) {
    if (s.vo_handle != -1) {
        // Silence grows only while no line plays; in the frame a line ends it restarts from 0 and
        // reaches dt.
        if (xSndMgrIsPlaying(s.vo_handle))
            return;
        s.vo_handle = -1;
        s.vo_silence = 0.0f;
    }
    s.vo_silence += dt;
}

// A non-null array must hold five entries.
int32_t SndTurnedDeflectors(xEnt* const* deflectors) {
    int32_t n = 0;
    if (deflectors != nullptr)
        for (int i = 0; i < 5; i++)
            n += deflectorTurned(deflectors[i]) ? 1 : 0;
    return n;
}

void SndVODirector(ZorvathSoundData& s, const VOFrame& f, float dt) {
    // The fire line, once the hose has struck the floor: always after a reset, one time in
    // three after a taunt.
    if (SndVOCheck(s, 1.0f) && f.stage == 0 && f.state == SND_STATE_FIRE &&
        f.hose_impact_time >= 0.0f) {
        // vo_fire_line is 0 after a reset, 2 once this check has run and 1 after a taunt. It
        // becomes 2 whether or not the line played, so a failed draw waits for the next taunt.
        if (s.vo_fire_line == 0 || (s.vo_fire_line == 1 && SndRandom() < 0.33f))
            say(s, VO_FIRE_LINE);
        s.vo_fire_line = 2;
    }
    // The opening line, between 0.5 s and 1 s after a reset (Idle starts at -1.5 s).
    if (SndVOCheck(s, 0.0f) && f.state == SND_STATE_IDLE && f.state_time > -1.0f &&
        f.state_time < -0.5f)
        say(s, VO_OPENING);
    // Hints while the first stage drags on: at 40 s, then every 30 s. A hint whose check fails
    // waits at its threshold and is tried again next frame.
    if (f.stage == 0) {
        // Each hint needs hint_timer past its threshold: 40 s for the first, then 30 * count + 40,
        // so 70 s and then 100 s.
        if (s.hint_count == 0) {
            if (s.hint_timer < 40.0f) {
                s.hint_timer += dt;
            } else if (SndVOTableHintCheck(s, f.state)) {
                say(s, VO_HINT);
                s.hint_count = 1;
            }
        } else if (s.hint_timer < 30.0f * static_cast<float>(s.hint_count) + 40.0f) {
            s.hint_timer += dt;
        } else {
            const int32_t turned = SndTurnedDeflectors(f.deflectors);
            // Odd counts wait for a point-of-view state and speak only if the first stage is
            // unhurt; even counts skip the line when three or more deflectors are turned. In both,
            // the count advances once the check passes, spoken or not.
            if ((s.hint_count & 1) != 0) {
                if (SndVOTableHintCheck(s, f.state) && (f.state & SND_STATE_POV) != 0) {
                    if (f.stage0_unhurt)
                        say(s, VO_HINT_POV);
                    s.hint_count++;
                }
            } else if (SndVOTableHintCheck(s, f.state)) {
                if (turned < 3)
                    say(s, VO_HINT);
                s.hint_count++;
            }
        }
    }
    // The stun reminder: a stun of the first stage after one that ran out.
    if (SndVOCheck(s, 1.0f) && f.stage == 0 && f.state == SND_STATE_STUN && s.vo_stun_end != 0) {
        // vo_stun_end is set by SndVOStunEnded and cleared here or by a bucket hit.
        say(s, VO_STUN_REMINDER);
        s.vo_stun_end = 0;
    }
}

void SndVOFireHurt(ZorvathSoundData& s, uint32_t stage) {
    // Fires on half the hurts that find 0.5 s of silence.
    if (!SndVOCheck(s, 0.5f) || !(SndRandom() < 0.5f))
        return;
    if (stage == 0) {
        // Stage 0 alternates two lines; later stages cycle through three. The counter is shared,
        // so a later stage starts where stage 0 left it.
        say(s, s.vo_hurt_cycle == 0 ? VO_HURT_HOSE_1 : VO_HURT_3);
        s.vo_hurt_cycle = s.vo_hurt_cycle == 0 ? 1 : 0;
        return;
    }
    static const eSOUND rows[3] = {VO_HURT_BOLT_1, VO_HURT_BOLT_2, VO_HURT_3};
    if (s.vo_hurt_cycle >= 0 && s.vo_hurt_cycle < 3)
        say(s, rows[s.vo_hurt_cycle]);
    if (++s.vo_hurt_cycle > 2)
        s.vo_hurt_cycle = 0;
}

void SndVOBeamHit(ZorvathSoundData& s) {
    if (!SndVOCheck(s, 0.25f))
        return;
    // Only the first two of every four hits that find silence are answered.
    if (s.vo_beam_cycle == 0)
        say(s, VO_BEAM_HIT_1);
    else if (s.vo_beam_cycle == 1)
        say(s, VO_BEAM_HIT_2);
    // Counts 0 to 3 and back, advancing only on hits that pass the silence check.
    if (++s.vo_beam_cycle > 3)
        s.vo_beam_cycle = 0;
}

void SndVOTauntEnd(ZorvathSoundData& s) {
    if (!SndVOCheck(s, 0.0f))
        return;
    static const eSOUND rows[3] = {VO_TAUNT_1, VO_TAUNT_2, VO_TAUNT_3};
    if (s.vo_taunt_cycle >= 0 && s.vo_taunt_cycle < 3)
        say(s, rows[s.vo_taunt_cycle]);
    if (++s.vo_taunt_cycle > 2)
        s.vo_taunt_cycle = 0;
}

// Speaks with no silence check, so its line takes the voice handle even while another plays.
void SndVOBucketHit(ZorvathSoundData& s, uint32_t stage, int32_t hp_before, int32_t hp_after,
                    int32_t hp_configured) {
    // The stage's first hit (hp still at its configured value) gets the first line in stages 0 and
    // 1 and the last line after that. In stage 0, configured 1 with hp going from 1 to 0 says
    // both, and the handle keeps the last.
    if (hp_before == hp_configured)
        say(s, stage < 2 ? VO_BUCKET_FIRST : VO_BUCKET_LAST);
    const bool emptied = hp_before > 0 && hp_after <= 0;
    if (stage == 0 && emptied)
        say(s, VO_BUCKET_LAST);
    // The hint schedule restarts at count 1, so the next hint comes once the timer passes 70 s.
    s.hint_timer = 0.0f;
    s.hint_count = 1;
    s.vo_stun_end = 0;
    if (stage < 2 && emptied)
        s.vo_hurt_cycle = 0;
}

void SndVOStunEnded(ZorvathSoundData& s) {
    s.vo_stun_end = 1;
}

void SndVOTauntBegins(ZorvathSoundData& s) {
    // Lets the fire line play again, now on a one-in-three draw.
    if (s.vo_fire_line == 2)
        s.vo_fire_line = 1;
}

void SndPovCharge(float volume) {
    SndPlay(SND_POV_CHARGE, volume);
}

void SndPovShot(ZorvathSoundData& s, uint32_t first_upright, bool beam_hit, const xVec3& boss_pos,
                float attack_volume, float reflect_volume) {
    // Any nonzero first_upright adds the beam-stun loop; the value 6 also adds the bucket loop 4
    // units above the boss.
    if (first_upright != 0) {
        SndPlay(SND_POV_ATTACK, attack_volume);
        SndLoop3D(s, SND_POV_STUN, nullptr, nullptr);
        if (first_upright == 6) {
            const xVec3 above = {boss_pos.x, boss_pos.y + 4.0f, boss_pos.z};
            SndLoop3D(s, SND_POV_BUCKET, &above, nullptr);
        }
    } else if (beam_hit) {
        SndPlay(SND_POV_ATTACK, reflect_volume);
        SndPlay(SND_POV_REFLECT, reflect_volume);
    } else {
        SndPlay(SND_POV_ATTACK, attack_volume);
    }
}

bool SndHoseStep(ZorvathLoopingSound& loop, float& impact_time, xVec3& head_pos,
                 const xVec3& head_vel, const xVec3& impact_pos, bool fire_in_flight, float dt,
                 const HoseSoundTuning& tune) {
    // The sound flies with the head of the stream until it strikes the floor, then sits where
    // the stream last struck; pulled toward the arena's axis.
    if (impact_time < 0.0f) {
        // The sound takes the head's position before it moves, so it trails the head by one frame.
        loop.pos = head_pos;
        head_pos.x += head_vel.x * dt;
        head_pos.y += head_vel.y * dt;
        head_pos.z += head_vel.z * dt;
    } else {
        loop.pos = impact_pos;
    }
    loop.pos.x *= tune.spread;
    loop.pos.z *= tune.spread;
    float v;
    if (loop.age < tune.fade_in_time) {
        // Fade-in by slot age: with volume 1 and fade-in 0.5 s, an age of 0.25 s gives 0.5;
        // impact_time does not advance during the fade-in.
        v = tune.volume * loop.age / tune.fade_in_time;
    } else if (impact_time < 0.0f) {
        v = tune.volume;
    } else {
        // Linear fade after impact: volume 1, fade_time 2 s and impact_time 1.5 s give 0.25.
        v = tune.volume * (1.0f - impact_time / tune.fade_time);
        impact_time += dt;
    }
    // Below zero the loop ends, unless fire is still in flight; then it holds at 0 and keeps
    // running.
    if (v < 0.0f) {
        v = 0.0f;
        if (!fire_in_flight) {
            loop.volume = v;
            return false;
        }
    }
    loop.volume = v;
    return true;
}

bool SndLightningStep(ZorvathLoopingSound& loop, bool fire_loop, const xVec3& beam_tip, float dt,
                      const LightningSoundTuning& tune) {
    if (fire_loop) {
        loop.volume = tune.volume;
        loop.pos = beam_tip;
        return true;
    }
    // After firing, the loop fades from full to silent over fade_time seconds and stays at the
    // last tip.
    loop.volume -= dt * tune.volume / tune.fade_time;
    if (loop.volume < 0.0f) {
        loop.volume = 0.0f;
        return false;
    }
    return true;
}

bool SndRingStep(ZorvathLoopingSound& loop, const xVec3& centre, float radius, float max_radius,
                 bool fire_loop, const xVec3& player, float dt, const RingSoundTuning& tune) {
    loop.pos = centre;
    const float dx = player.x - centre.x;
    const float dz = player.z - centre.z;
    const float d = xsqrt(dx * dx + dz * dz);
    // A player at the centre takes +x as the direction to the circle.
    float ux = 1.0f, uz = 0.0f;
    if (d >= 0.00001f) {
        ux = dx / d;
        uz = dz / d;
    }
    // The pitch falls from outside to inside as the circle passes the player.
    if (d <= radius) {
        // With radius 10, d 8 and ramp 4, t is 0.5 and the pitch lies halfway between the outside
        // and inside values.
        float t = (radius - d) / tune.pitch_ramp;
        t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
        loop.pitch = tune.pitch_outside + t * (tune.pitch_inside - tune.pitch_outside);
    } else {
        loop.pitch = tune.pitch_outside;
    }
    // Past 90% of the largest radius, or once the fire stops, volume falls at fade_rate per second
    // until the loop ends.
    if (radius > 0.9f * max_radius || !fire_loop) {
        loop.volume -= dt * tune.fade_rate;
        if (loop.volume < 0.0f) {
            loop.volume = 0.0f;
            return false;
        }
        return true;
    }
    // Loudest with the player on the circle.
    const float ex = player.x - (centre.x + radius * ux);
    const float ez = player.z - (centre.z + radius * uz);
    const float e = xsqrt(ex * ex + ez * ez);
    // e is the player's distance from the circle: radius 10, player at 13 and hear_distance 6 give
    // e 3 and half volume.
    const float k = 1.0f - e / tune.hear_distance;
    loop.volume = tune.volume * (k > 0.0f ? k : 0.0f);
    return true;
}

// The brace order must follow the tuning struct's fields.
HoseSoundTuning HoseSoundTuningOf(const Config& cfg) {
    return {cfg.hose_volume, cfg.hose_fade_time, cfg.hose_fade_in_time, cfg.hose_sound_spread};
}

LightningSoundTuning LightningSoundTuningOf(const Config& cfg) {
    return {cfg.lightning_loop_volume, cfg.lightning_fade_time};
}

RingSoundTuning RingSoundTuningOf(const Config& cfg) {
    return {cfg.ring_volume,        cfg.ring_fade_rate,    cfg.ring_hear_distance,
            cfg.ring_pitch_outside, cfg.ring_pitch_inside, cfg.ring_pitch_ramp};
}

} // namespace Zorvath

// ---- The boss's own operations, on his sound record ----

void zNMEZorvath::SndInit() {
    Zorvath::SndInit();
}

void zNMEZorvath::SndReset() {
    Zorvath::SndReset(snd);
}

iSndHandle zNMEZorvath::SndPlay(Zorvath::eSOUND row, float volume) {
    return Zorvath::SndPlay(row, volume);
}

ZorvathLoopingSound* zNMEZorvath::SndLoop3D(Zorvath::eSOUND row, xVec3* pos, void* user) {
    return Zorvath::SndLoop3D(snd, row, pos, user);
}

bool zNMEZorvath::SndVOCheck(float min_silence) {
    return Zorvath::SndVOCheck(snd, min_silence);
}

bool zNMEZorvath::SndVOTableHintCheck() {
    return Zorvath::SndVOTableHintCheck(snd, state);
}

void zNMEZorvath::SndVOUpdate(float dt) {
    Zorvath::SndVOUpdate(snd, dt);
}

void zNMEZorvath::SndVODirector(float dt) {
    Zorvath::VOFrame f;
    f.stage = stage;
    f.state = state;
    f.state_time = state_time;
    f.hose_impact_time = fire.hose_impact_time;
    // Unhurt while the first stage's hit points still equal the configured value.
    f.stage0_unhurt = stage_hp[0] == cfg->stage_hit_points[0];
    f.deflectors = deflectors;
    Zorvath::SndVODirector(snd, f, dt);
}

void zNMEZorvath::SndLoopUpdate(float dt) {
    Zorvath::SndSlotsUpdate(snd, dt);
}

void zNMEZorvath::SndVOFireHurt() {
    Zorvath::SndVOFireHurt(snd, stage);
}

void zNMEZorvath::SndVOBeamHit() {
    Zorvath::SndVOBeamHit(snd);
}

void zNMEZorvath::SndVOTauntEnd() {
    Zorvath::SndVOTauntEnd(snd);
}

void zNMEZorvath::SndPovCharge() {
    Zorvath::SndPovCharge(cfg->charge_sound_volume);
}

void zNMEZorvath::SndPovShot() {
    // The boss's position is the model matrix's, or the origin with no model or matrix.
    xVec3 at = {};
    if (ent.model != nullptr && ent.model->Mat != nullptr)
        at = ent.model->Mat->pos;
    Zorvath::SndPovShot(snd, first_upright, beam_hit != 0, at, cfg->pov_attack_volume,
                        cfg->pov_reflect_volume);
}
