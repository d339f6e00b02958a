/*
 * Plays the game's music on the two tracks in sMusicTrack, each a looping stream through the
 * one-entry group spMusicGroup, whose entry is set to the song's id before every play. Events go
 * through crossFade, which picks a track, stops what it held and starts the song at volume 0 with
 * a ramp up. Each frame zMusicUpdate refills an empty track 0 with the scene's song, moves every
 * ramp linearly by game time, stops or pauses tracks that reach silence and hands back from an
 * expired temporary song. zMusicInit must run before any song plays, because it allocates the
 * group.
 */
#include "game/sound/zMusic.h"

#include "core/debug/xTrace.h"
#include "core/math/xRand.h"
#include "core/str/xString.h"
#include "game/scene/zScene.h"
#include "game/zCutsceneMgr.h"
#include "game/zGameState.h"
#include "game/zGlobals.h"
#include "host/os/hostOS.h"
#include "platform/time/iTime.h"

#include <cmath>

zMusicTrack sMusicTrack[2];
zMusicState sMusic;
iSndGroupHandle spMusicGroup = nullptr;
// Read only by zMusicNewSongEvent, when an event asks for volume 99.0.
float gDialogueMusicLevel = 0.45f;

namespace {

// The group lies in memory a power-on lays out anew.
void powerOn() {
    sMusicTrack[0] = sMusicTrack[1] = zMusicTrack{};
    sMusic = zMusicState{};
    spMusicGroup = nullptr;
    gDialogueMusicLevel = 0.45f;
}
// Registered during static initialisation; the bool only exists so that the call runs.
const bool sPowerOnHooked = hostAddPowerOnHook(powerOn);

// A ramp counts as finished, and a volume as silent, within this distance.
constexpr float NEAR_ZERO = 0.00001f;
constexpr float DIALOGUE_VOLUME = 99.0f;

// Marks the track empty without stopping its sound; moveToTrack0 relies on this so that the moved
// sound keeps playing under track 0.
void emptyTrack(zMusicTrack& t) {
    t.handle = -1;
    t.songId = 0;
}

// The handle is left as it is, so playing() still reports the track until fill overwrites it or
// zMusicUpdate clears a track-0 handle whose sound has ended.
void stopTrack(zMusicTrack& t) {
    if (t.handle != -1) {
        xTrace("music stop");
        xSndMgrStop(t.handle);
    }
    t.songId = 0;
}

// Starts from the current volume, so retargeting during a ramp continues without a jump: a track
// at 0.6 ramped to 0.0 over 2 s falls from 0.6.
void ramp(zMusicTrack& t, float target, float time) {
    t.rampStart = t.volume;
    t.rampTarget = target;
    t.rampTime = time;
    t.rampStartTime = iTimeGetGame();
}

bool playing(const zMusicTrack& t) {
    return t.handle != -1;
}

// Plays a song on a track from `from`, ramping to `volume`.
void fill(zMusicTrack& t, float from, float volume, float fadeIn, uint32_t songId, int32_t reason) {
    // fill overwrites the handle without stopping the old sound, so its callers stop the track
    // first; the song id goes into the group's only entry so that playing the group plays this
    // song.
    t.volume = from;
    t.rampStart = from;
    t.rampStartTime = iTimeGetGame();
    t.rampTarget = volume;
    t.rampTime = fadeIn;
    t.reason = reason;
    t.songId = songId;
    t.tempDuration = 0.0f;
    if (xSndGroupEntry* e = xSndMgrGroupEntry(spMusicGroup, 0))
        e->soundId = songId;
    t.handle = xSndMgrPlay(spMusicGroup, XSND_PLAY_LOOP_STREAM | 0x400, nullptr, nullptr, nullptr,
                           &t.volume, nullptr);
}

// Track 1's song moves to track 0 (whatever track 0 played stops); track 1 is left empty.
void moveToTrack0(int32_t reason) {
    // Track 0 is stopped before the copy, because the copy replaces its handle; the copy brings
    // along track 1's handle, ramp, reason and temporary duration.
    stopTrack(sMusicTrack[0]);
    sMusicTrack[0] = sMusicTrack[1];
    sMusicTrack[0].reason = reason;
    emptyTrack(sMusicTrack[1]);
}

// Starts a song on a track (or retargets the track that plays it already); the track's index.
int crossFade(float volume, float fadeIn, uint32_t songId, int32_t reason) {
    // A song already on either track is not restarted: only its volume is ramped, using fadeIn as
    // the ramp time, and its reason stays as it was.
    for (int i = 0; i < 2; i++) {
        zMusicTrack& t = sMusicTrack[i];
        if (playing(t) && xSndMgrGetSoundId(t.handle) == songId) {
            ramp(t, volume, fadeIn);
            return i;
        }
    }
    int i = 0;
    // A temporary song always takes track 1; a new song on track 1 is saved by moving it to track
    // 0 rather than stopped.
    if (reason == eTrackReason_Temporary) {
        i = 1;
        if (playing(sMusicTrack[1]) && sMusicTrack[1].reason == eTrackReason_NewSong)
            moveToTrack0(eTrackReason_NewSong);
        else
            stopTrack(sMusicTrack[1]);
    } else {
        // An empty track is used first. With both tracks busy, track 1 is replaced when its volume
        // is below track 0's target: with track 0 heading to 1.0 and track 1 at 0.3, track 1 gets
        // the song.
        if (!playing(sMusicTrack[0]))
            i = 0;
        else if (!playing(sMusicTrack[1]))
            i = 1;
        else
            i = sMusicTrack[1].volume < sMusicTrack[0].rampTarget ? 1 : 0;
        stopTrack(sMusicTrack[i]);
    }
    // The song starts silent and reaches `volume` after fadeIn seconds.
    fill(sMusicTrack[i], 0.0f, volume, fadeIn, songId, reason);
    return i;
}

// 0 when the scene, its settings or their asset is missing.
uint32_t settingsSong() {
    const zScene* sc = globals.sceneCur;
    if (sc == nullptr || sc->settings == nullptr || sc->settings->asset == nullptr)
        return 0;
    return sc->settings->asset->songID;
}

bool cutsceneRuns() {
    return globals.cmgr != nullptr && globals.cmgr->csn != nullptr;
}

} // namespace

// Both tracks are marked empty without stopping anything, and the state reset also clears
// `paused`.
void zMusicInit() {
    sMusic = zMusicState{};
    emptyTrack(sMusicTrack[0]);
    emptyTrack(sMusicTrack[1]);
    xTrace("music");
    spMusicGroup = xSndMgr_AllocGroup(1);
    if (xSndGroupHeader* head = xSndMgrGroupHeader(spMusicGroup))
        head->category = XSND_CAT_MUSIC;
    // A settings song wins, and the random pick below is skipped.
    if (const uint32_t song = settingsSong()) {
        sMusic.sceneSong = song;
        return;
    }
    // Without a song of the scene's own, a random one of the "music" group.
    iSndGroupHandle group = xSndMgrGetSoundGroup(xStrHash("music"));
    const uint32_t count = xSndMgrGetSoundCount(group);
    if (count == 0)
        return;
    const uint32_t r = xrand_GenRandInt32();
    // The low 16 bits of r scaled by count, then shifted down by 16, give an index from 0 to
    // count-1: with r&0xFFFF = 0x8000 and count 6 the index is 3. The &0xFF keeps only the low
    // byte.
    const uint32_t index = (((r & 0xFFFF) * count) >> 16) & 0xFF;
    sMusic.sceneSong = xSndMgrGetSoundId(group, index);
}

void zMusicKill() {
    stopTrack(sMusicTrack[0]);
    stopTrack(sMusicTrack[1]);
}

void zMusicPause() {
    if (sMusic.paused)
        return;
    // While paused, both song events still ramp the playing tracks but start no song.
    sMusic.paused = 1;
    for (const zMusicTrack& t : sMusicTrack)
        xSndMgrPause(t.handle, true);
}

void zMusicUnpause() {
    if (!sMusic.paused)
        return;
    sMusic.paused = 0;
    for (const zMusicTrack& t : sMusicTrack)
        xSndMgrPause(t.handle, false);
}

void zMusicNewSongEvent(const float* params, uint32_t songId) {
    // With null params every value stays 0, so the playing tracks drop to 0 at once and the new
    // song has volume 0.
    float p[4] = {};
    for (int i = 0; params != nullptr && i < 4; i++)
        p[i] = std::fabs(params[i]);
    // Cleared so that the next refill of track 0 uses the scene's song.
    sMusic.resumeSong = 0;
    for (zMusicTrack& t : sMusicTrack)
        if (playing(t))
            ramp(t, p[2], p[0]);
    if (sMusic.paused)
        return;
    const uint32_t song = songId != 0 ? songId : settingsSong();
    if (song == 0)
        return;
    // Exact comparison: only exactly 99.0, after fabs, selects the dialogue level.
    const float volume = p[3] == DIALOGUE_VOLUME ? gDialogueMusicLevel : p[3];
    crossFade(volume, p[1], song, eTrackReason_NewSong);
}

void zMusicTempSongEvent(const float* params, uint32_t songId) {
    float p[4] = {};
    for (int i = 0; params != nullptr && i < 4; i++)
        p[i] = std::fabs(params[i]);
    // Every playing track fades to 0; zMusicUpdate then pauses a silenced non-temporary track
    // while track 1 plays the temporary song, so it can come back.
    for (zMusicTrack& t : sMusicTrack)
        if (playing(t))
            ramp(t, 0.0f, p[0]);
    if (songId == 0 || sMusic.paused)
        return;
    const int i = crossFade(p[3], p[1], songId, eTrackReason_Temporary);
    // i may be 0 when the song already played on track 0, and the duration then sits on that
    // track.
    sMusicTrack[i].tempDuration = p[2];
}

void zMusicTempSongStopEvent() {
    // With -1, the check in zMusicUpdate (now - rampStartTime > -1) passes at the next update, so
    // the hand-back runs then.
    for (zMusicTrack& t : sMusicTrack)
        if (playing(t) && t.reason == eTrackReason_Temporary)
            t.tempDuration = -1.0f;
}

void zMusicSetVolume(float volume, float time) {
    ramp(sMusicTrack[0], volume, time);
}

float zMusicGetCurrentVolume(uint32_t) {
    return sMusicTrack[0].volume;
}

void zMusicUpdate(float) {
    if (globals.NoMusic)
        return;
    const float now = iTimeGetGame();
    zMusicTrack& t0 = sMusicTrack[0];
    zMusicTrack& t1 = sMusicTrack[1];
    // Only these modes refill an empty track 0; in the other modes the empty track stays empty.
    const bool songMode = gGameMode == eGameMode_Game || gGameMode == eGameMode_Title;
    if (songMode && !playing(t0)) {
        if (!cutsceneRuns()) {
            if (!playing(t1)) {
                const uint32_t song = sMusic.resumeSong != 0 ? sMusic.resumeSong : sMusic.sceneSong;
                // Song 0 names no song: nothing to play, and no entry to choose every frame.
                if (song != 0)
                    fill(t0, 1.0f, 1.0f, 0.0f, song, eTrackReason_Scene);
                sMusic.resumeSong = 0;
            } else if (t1.reason == eTrackReason_NewSong) {
                moveToTrack0(eTrackReason_Scene);
            }
        }
    } else if (playing(t0) && !xSndMgrIsPlaying(t0.handle)) {
        t0.handle = -1;
    }

    for (int i = 0; i < 2; i++) {
        zMusicTrack& t = sMusicTrack[i];
        if (!playing(t) || !(std::fabs(t.volume - t.rampTarget) > NEAR_ZERO))
            continue;
        // u is the fraction of the ramp that has passed: from 0 to 1 over 2 s, 0.5 s after the
        // start, u = 0.25 and the volume is 0.25. A ramp time of 0 gives u = 1, a jump.
        const float u = t.rampTime != 0.0f ? (now - t.rampStartTime) / t.rampTime : 1.0f;
        if (u >= 1.0f) {
            t.volume = t.rampTarget;
            xSndMgrSetVolume(t.handle, t.volume);
            if (std::fabs(t.volume) <= NEAR_ZERO) {
                // A silent track under a playing temporary song is paused instead of stopped, so
                // the hand-back can unpause it where it left off.
                if (t.reason != eTrackReason_Temporary && playing(t1) &&
                    t1.reason == eTrackReason_Temporary) {
                    t.volume = 0.0f;
                    xSndMgrPause(t.handle, true);
                } else {
                    stopTrack(t);
                }
            }
        } else {
            t.volume = (1.0f - u) * t.rampStart + u * t.rampTarget;
            xSndMgrSetVolume(t.handle, t.volume);
        }
    }

    for (int i = 0; i < 2; i++) {
        zMusicTrack& t = sMusicTrack[i];
        zMusicTrack& other = sMusicTrack[1 - i];
        // The duration counts from the temporary track's last ramp start, which for a fresh song
        // is when it started.
        if (!playing(t) || t.reason != eTrackReason_Temporary || t.tempDuration == 0.0f ||
            !(now - t.rampStartTime > t.tempDuration))
            continue;
        // The temporary song fades out over its own last ramp time, and the other track comes back
        // from 0 to 1.0 over its own last ramp time. Zeroing tempDuration makes this happen only
        // once.
        ramp(t, 0.0f, t.rampTime);
        other.volume = 0.0f;
        ramp(other, 1.0f, other.rampTime);
        xSndMgrPause(other.handle, false);
        t.tempDuration = 0.0f;
    }
}
