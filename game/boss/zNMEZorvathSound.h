// Zorvath's sounds: the table of his 34 sound groups, a one-shot play, 16 looping-sound slots
// whose volume, pitch and position a callback of the sound's row drives every frame, and the
// voice-line director, which says one line at a time and keeps a silence between lines.
#pragma once

#include "core/math/xMath3.h"
#include "core/snd/xSndMgr.h"

#include <cstdint>

struct xEnt;

struct ZorvathLoopingSound;
using ZorvathLoopCB = bool (*)(ZorvathLoopingSound* slot);

// One looping-sound slot. The sound manager follows `pos` (when the loop was started with a
// position) and `volume` through pointers into the slot, so a slot never moves.
struct ZorvathLoopingSound {
    iSndHandle handle = -1; // -1: the slot is free
    ZorvathLoopCB callback = nullptr;
    void* user = nullptr; // given by the starter, read back by the callback
    float age = 0.0f;     // seconds since the sound started
    xVec3 pos = {};
    float volume = 0.0f;
    float pitch = 0.0f;
};

// The sound state the boss carries.
struct ZorvathSoundData {
    ZorvathLoopingSound loop_sounds[16] = {};
    iSndHandle vo_handle = -1; // the voice line now playing, -1 for none
    float vo_silence = 0.0f;   // seconds since the last voice line ended
    float hint_timer = 0.0f;
    int32_t hint_count = 0;
    int32_t vo_hurt_cycle = 0;
    int32_t vo_beam_cycle = 0;
    int32_t vo_taunt_cycle = 0;
    int32_t vo_fire_line = 0; // 0 first attack, 1 after a taunt (one time in three), 2 said
    int32_t vo_stun_end = 0;  // the last stun ended without a bucket hit
};

namespace Zorvath {

struct Config;

// The rows of SoundList.
enum eSOUND : int32_t {
    SND_OUTRAGE,
    SND_DAMAGE,
    SND_TAIL_LEFT,
    SND_TAIL_RIGHT,
    SND_DEFEND,
    SND_STUN,
    SND_FIRE_CLICK,
    SND_RECOVER,
    SND_TAUNT,
    SND_FIRE_CHARGE,    // start of a hose or lightning attack
    SND_FIRE_HOSE,      // loop of the hose
    SND_FIRE_LIGHTNING, // loop of the lightning
    SND_FIRE_RING,      // loop of each lightning ring
    SND_POV_CHARGE,
    SND_POV_ATTACK,
    SND_POV_REFLECT,
    SND_POV_STUN,     // loop while the beam glows after reaching the figure
    SND_POV_BUCKET,   // loop of the reflection into the bucket
    VO_HINT,          // first hint and even-numbered hints
    VO_BEAM_HIT_2,    // beam hit, second of the cycle
    VO_HINT_POV,      // odd-numbered hints in the point-of-view phase
    VO_FIRE_LINE,     // the hose has reached the floor
    VO_HURT_BOLT_2,   // fire hurt in stages 1 and 2, second of the cycle
    VO_STUN_REMINDER, // a stun after one that ran out
    VO_BUCKET_FIRST,  // first bucket hit of stage 0 or 1
    VO_BUCKET_LAST,   // first bucket hit of stage 2, and the hit that empties stage 0
    VO_HURT_HOSE_1,   // fire hurt in stage 0, first of the cycle
    VO_HURT_BOLT_1,   // fire hurt in stages 1 and 2, first of the cycle
    VO_BEAM_HIT_1,    // beam hit, first of the cycle
    VO_TAUNT_1,       // taunt end, first of the cycle
    VO_HURT_3,        // fire hurt, second in stage 0, third in stages 1 and 2
    VO_OPENING,       // shortly after a reset
    VO_TAUNT_2,       // taunt end, second of the cycle
    VO_TAUNT_3,       // taunt end, third of the cycle
    SND_COUNT
};

constexpr int32_t LOOP_SLOTS = 16;

struct SoundRow {
    const char* name;
    ZorvathLoopCB callback; // null for rows played once
    uint32_t hash;          // 0 until SndInit
};
extern SoundRow SoundList[SND_COUNT];

// The state values the voice rules read.
enum : uint32_t {
    SND_STATE_IDLE = 1,
    SND_STATE_FIRE = 2,
    SND_STATE_TAUNT = 3,
    SND_STATE_STUN = 4,
    SND_STATE_DEFEND = 5,
    SND_STATE_MINIONS = 6,
    SND_STATE_POV = 0x1000,
    SND_STATE_POV_REFLECT = 0x1004,
    SND_STATE_POV_END = 0x1005,
};

// What the voice director looks at in a frame.
struct VOFrame {
    uint32_t stage;
    uint32_t state;
    float state_time;
    float hose_impact_time;  // not negative once the hose has struck the floor in this attack
    bool stage0_unhurt;      // stage 0's hit points still equal the configured ones
    xEnt* const* deflectors; // five, any of them null; null for none
};

// The draw in [0, 1) behind the voice lines that play by chance (the effects' generator);
// tests put their own in.
extern float (*SndRandom)();

// Hashes the 34 group names into the table (scene load).
void SndInit();
// True while a cutscene runs: no one-shot and no loop starts then.
bool SndSuppressed();
// Plays a row once, unplaced, at that volume; -1 in a cutscene or when the manager refuses.
iSndHandle SndPlay(eSOUND row, float volume);
// The same at a position (flags 0: the position is read once).
iSndHandle SndPlayAt(eSOUND row, const xVec3* pos, float volume);

// Starts a row's loop in the first free slot: following `pos` when given, else unplaced; the
// row's callback runs once on the slot before the sound starts. Null in a cutscene, with
// every slot taken, or when the manager refuses (the slot stays free).
ZorvathLoopingSound* SndLoop3D(ZorvathSoundData& s, eSOUND row, const xVec3* pos, void* user);
// Once a frame, last in the boss's second pass: each playing slot's callback sets its volume,
// pitch and position or ends it (the sound is stopped and the slot freed); ages grow by dt.
void SndSlotsUpdate(ZorvathSoundData& s, float dt);
// The fight's reset: stops the loops still playing and frees their slots (a loop left
// playing in a freed slot would sound on with nothing to end it), forgets the voice line
// without cutting it, and zeroes the silence, the hints and every voice counter.
void SndReset(ZorvathSoundData& s);

// Whether a voice line may start: none playing, more than min_silence seconds of silence,
// and the player alive.
bool SndVOCheck(const ZorvathSoundData& s, float min_silence);
// The hints' test: none playing, over 1 s of silence, the player alive, and the boss in none
// of the states taunt, stun, defend, minions, reflection and point-of-view end.
bool SndVOTableHintCheck(const ZorvathSoundData& s, uint32_t state);
// Voice bookkeeping, once a frame: a line that ended frees the channel and restarts the
// silence, which grows by dt whenever no line plays.
void SndVOUpdate(ZorvathSoundData& s, float dt);
// The director's frame rules, after SndVOUpdate: the fire line, the opening line, the
// stage-0 hints and the stun reminder.
void SndVODirector(ZorvathSoundData& s, const VOFrame& f, float dt);
// The number of the five deflectors that stand turned from their asset's rotation.
int32_t SndTurnedDeflectors(xEnt* const* deflectors);

// Lines asked for by the fight.
void SndVOFireHurt(ZorvathSoundData& s, uint32_t stage); // the player burnt by the fire
void SndVOBeamHit(ZorvathSoundData& s);                  // the player hit by the point-of-view shot
void SndVOTauntEnd(ZorvathSoundData& s);                 // the taunt hands over to the beam
// A missile hit on the bucket, told once the damage is taken: the stage's hit points before
// and after it and the configured ones. The lines need no silence.
void SndVOBucketHit(ZorvathSoundData& s, uint32_t stage, int32_t hp_before, int32_t hp_after,
                    int32_t hp_configured);
void SndVOStunEnded(ZorvathSoundData& s);   // a stun ran out or the player came near
void SndVOTauntBegins(ZorvathSoundData& s); // a said fire line may come again, by chance

// The point-of-view sounds.
void SndPovCharge(float volume);
// The shot's first frame. first_upright: 0 when the beam missed the figure, 1..5 the first
// deflector at rest, 6 all turned (the bucket loop then sounds 4 above `boss_pos`).
void SndPovShot(ZorvathSoundData& s, uint32_t first_upright, bool beam_hit, const xVec3& boss_pos,
                float attack_volume, float reflect_volume);

// The fire's loops: each step sets the slot's volume, pitch and position from what the fire
// is doing and returns false when the sound is to end (the rows' callbacks, in the fire's
// module, hand them the boss's fire record). dt is the frame's time step.
struct HoseSoundTuning {
    float volume = 0.75f;
    float fade_time = 0.5f; // after the last floor strike
    float fade_in_time = 0.5f;
    float spread = 0.7f; // x and z pulled toward the arena's axis
};
// impact_time: seconds since a stream particle last struck the floor, negative before the
// first strike (grown here once the hose has struck); head_pos and head_vel: the stream's
// head, which the sound follows until the first strike (head_pos advances here). It ends
// once it has faded out with no stream particle left in flight.
bool SndHoseStep(ZorvathLoopingSound& loop, float& impact_time, xVec3& head_pos,
                 const xVec3& head_vel, const xVec3& impact_pos, bool fire_in_flight, float dt,
                 const HoseSoundTuning& tune = {});
struct LightningSoundTuning {
    float volume = 0.3f;
    float fade_time = 0.4f;
};
bool SndLightningStep(ZorvathLoopingSound& loop, bool fire_loop, const xVec3& beam_tip, float dt,
                      const LightningSoundTuning& tune = {});
struct RingSoundTuning {
    float volume = 0.65f;
    float fade_rate = 3.0f;
    float hear_distance = 5.0f;
    float pitch_outside = 2.0f;
    float pitch_inside = -2.0f;
    float pitch_ramp = 5.0f;
};
bool SndRingStep(ZorvathLoopingSound& loop, const xVec3& centre, float radius, float max_radius,
                 bool fire_loop, const xVec3& player, float dt, const RingSoundTuning& tune = {});
// The tunings a configuration gives.
HoseSoundTuning HoseSoundTuningOf(const Config& cfg);
LightningSoundTuning LightningSoundTuningOf(const Config& cfg);
RingSoundTuning RingSoundTuningOf(const Config& cfg);

} // namespace Zorvath
