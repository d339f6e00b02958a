// The final boss's sounds: the table of sound groups, the looping-sound slots and the voice
// lines.
#pragma once

#include "core/math/xMath3.h"
#include "core/snd/xSndMgr.h"

#include <cstdint>

struct ZorvathLoopingSound;
using ZorvathLoopCB = bool (*)(ZorvathLoopingSound* slot);

// One looping-sound slot.
struct ZorvathLoopingSound {
    iSndHandle handle = -1; // -1: free
    ZorvathLoopCB callback = nullptr;
    void* user = nullptr;
    float age = 0.0f;
    xVec3 pos = {};
    float volume = 0.0f;
    float pitch = 0.0f;
};

namespace Zorvath {
// The rows of the sound table.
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
    SND_FIRE_CHARGE,
    SND_FIRE_HOSE,
    SND_FIRE_LIGHTNING,
    SND_FIRE_RING,
    SND_POV_CHARGE,
    SND_POV_ATTACK,
    SND_POV_REFLECT,
    SND_POV_STUN,
    SND_POV_BUCKET,
    SND_VO_18,
    SND_VO_19,
    SND_VO_20,
    SND_VO_21,
    SND_VO_22,
    SND_VO_23,
    SND_VO_24,
    SND_VO_25,
    SND_VO_26,
    SND_VO_27,
    SND_VO_28,
    SND_VO_29,
    SND_VO_30,
    SND_VO_31,
    SND_VO_32,
    SND_VO_33,
    SND_COUNT
};
} // namespace Zorvath

// Data of the boss's sounds (loop slots, the voice channel and its counters).
struct ZorvathSoundData {
    ZorvathLoopingSound loop_sounds[16] = {};
    uint32_t group_hashes[Zorvath::SND_COUNT] = {};
    iSndHandle vo_handle = -1;
    float vo_silence = 0.0f;
    float hint_timer = 0.0f;
    int32_t hint_count = 0;
    int32_t vo_hurt_cycle = 0;
    int32_t vo_beam_cycle = 0;
    int32_t vo_taunt_cycle = 0;
    int32_t vo_fire_line = 0;
    int32_t vo_stun_end = 0;
};
