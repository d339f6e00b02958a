/*
 * Plays voice lines from zStreamedSound tables, one at a time. PlaySound either calls
 * PlayIfAllowed at once or, for a line with a delay, parks it in the shared sDelayedSound with
 * nextTime set to when it is due. The shared sLastPlayedSoundHdl holds the last line started, and
 * no new line begins while it is still sounding. InitWithSounds binds a table to its groups first,
 * since a line without a group never passes the gate.
 */
#include "game/sound/zStreamedSound.h"

#include "core/math/xRand.h"
#include "core/str/xString.h"
#include "game/player/zEntPlayer.h"
#include "game/ui/zTalkBox.h"
#include "host/os/hostOS.h"
#include "platform/time/iTime.h"

namespace {

bool lastLineOver() {
    const iSndHandle last = zStreamedSound::sLastPlayedSoundHdl;
    return last == -1 || !xSndMgrIsPlaying(last);
}

// A run switched off with a line waiting out its delay leaves the line, a record of that run's
// scene: the next power-on has none waiting (a waiting line holds every other line back) and
// no line playing.
void forgetLines() {
    zStreamedSound::sDelayedSound = nullptr;
    zStreamedSound::sLastPlayedSoundHdl = -1;
}
const bool sPowerOnHooked = hostAddPowerOnHook(forgetLines);

} // namespace

void zStreamedSound::PlayIfAllowed() {
    const bool allowed = group != nullptr && (flags & ZSTREAMSND_PLAYED) == 0 &&
                         zEntPlayer_SoundsCurrentlyAllowed() &&
                         (gSnd.stateFlags & XSND_STATE_SPEECH) == 0 &&
                         ztalkbox::get_active() == nullptr && lastLineOver();
    if (!allowed)
        return;
    const float now = iTimeGetGame();
    // Too early: a PUSH line moves its next time on. With interval 10 s, a request 2 s before
    // nextTime sets nextTime to now + 10.
    if (now < nextTime) {
        if (flags & ZSTREAMSND_PUSH)
            nextTime = now + interval;
        return;
    }
    // A line waiting for its delay holds back every other line.
    if (sDelayedSound != nullptr)
        return;
    const uint32_t chance = (flags & ZSTREAMSND_CHANCE_MASK) >> 7;
    // Chance bits 7 to 13 give a percentage: with 25 the line plays only when 0.25 exceeds the
    // random float.
    if (chance != 0 && !(0.01f * static_cast<float>(chance) > xrand_GenRandFloat()))
        return;
    sLastPlayedSoundHdl = xSndMgrPlay(group, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
    nextTime = now + interval;
    if (flags & ZSTREAMSND_ONCE)
        flags |= ZSTREAMSND_PLAYED;
}

void zStreamedSound::PlaySound() {
    const uint32_t delay = flags & ZSTREAMSND_DELAY_MASK;
    if (delay == 0) {
        PlayIfAllowed();
        return;
    }
    if (sDelayedSound != nullptr)
        return;
    // Tenths of a second: a delay of 5 waits 0.5 s.
    const float t = iTimeGetGame() + 0.1f * static_cast<float>(delay);
    // A delayed due time before nextTime drops the request; the gate is checked only when the line
    // finally plays.
    if (t >= nextTime) {
        nextTime = t;
        sDelayedSound = this;
    }
}

void zStreamedSound::PlaySoundDelayed(float delay) {
    const float t = iTimeGetGame() + delay;
    if (sDelayedSound == nullptr && t >= nextTime) {
        nextTime = t;
        sDelayedSound = this;
    }
}

void zStreamedSound::StopLastPlayedSound() {
    if (sLastPlayedSoundHdl != -1 && xSndMgrIsPlaying(sLastPlayedSoundHdl))
        xSndMgrStop(sLastPlayedSoundHdl);
    sLastPlayedSoundHdl = -1;
}

void zStreamedSoundList::InitWithSounds(zStreamedSound* table, int32_t) {
    count = 0;
    sounds = table;
    const float now = iTimeGetGame();
    // A null table gives count 0; the table ends at the first null name.
    for (zStreamedSound* s = table; s != nullptr && s->name != nullptr; s++) {
        // With an interval of 20 s, a line may first play 6 s after binding.
        s->nextTime = now + 0.3f * s->interval;
        s->group = s->name[0] != '\0' ? xSndMgrGetSoundGroup(xStrHash(s->name)) : nullptr;
        count++;
    }
}

void zStreamedSoundList::Reset() {
    for (uint32_t i = 0; i < count; i++)
        sounds[i].flags &= ~uint32_t(ZSTREAMSND_PLAYED);
}
