// Music: the scene's song and the songs dispatcher events ask for, played as looping
// streamed sounds of the music category on two tracks, so that one song fades out while
// another fades in and a temporary song can interrupt the scene's song and hand back to it.
#pragma once

#include "core/snd/xSndMgr.h"

#include <cstdint>

// Why a track plays its song.
enum eTrackReason : int32_t {
    eTrackReason_Scene = 0,     // the scene's song, started by the update
    eTrackReason_NewSong = 1,   // a new song from an event
    eTrackReason_Temporary = 2, // a temporary song (always on track 1)
};

struct zMusicTrack {
    iSndHandle handle = -1; // -1: the track is empty
    uint32_t songId = 0;    // 0: none
    float volume = 0.0f;    // now; also what the sound manager reads as the song starts
    // The running ramp: from, to, over seconds (0: at once), since (game time).
    float rampStart = 0.0f;
    float rampTarget = 0.0f;
    float rampTime = 0.0f;
    float rampStartTime = 0.0f;
    int32_t reason = eTrackReason_Scene;
    // A temporary song's seconds before it hands back (0: none; below 0: at the next update).
    float tempDuration = 0.0f;
};

struct zMusicState {
    uint32_t sceneSong;
    uint32_t resumeSong; // started instead of the scene's song the next time track 0 fills
    uint8_t paused;
};

extern zMusicTrack sMusicTrack[2];
extern zMusicState sMusic;
// The group every song plays through: one entry, category 3, its sound id the song's.
extern iSndGroupHandle spMusicGroup;
// The music volume while dialogue plays; a new-song event's volume 99.0 stands for it.
extern float gDialogueMusicLevel;

// Scene start (game or menu): both tracks empty, not paused, a new music group, and the
// scene's song: the current scene's settings' song when they name one, else an entry of the
// "music" group chosen at random, else none.
void zMusicInit();
// Per frame after the frame is shown: starts the scene's song in game and title modes when
// track 0 is empty (not while a cutscene plays), runs the ramps, pauses a faded song under a
// temporary one and hands back once the temporary one is over. Nothing with "NoMusic".
void zMusicUpdate(float dt);
// Pause and resume both tracks; a repeated call does nothing.
void zMusicPause();
void zMusicUnpause();
// Stops both tracks and forgets their songs.
void zMusicKill();
// Event parameters, taken as absolute values: fade-out time of the playing tracks, fade-in
// time, the volume the playing tracks fade to, the new song's volume (99.0: the dialogue
// level). Song 0 is the scene's settings' song.
void zMusicNewSongEvent(const float* params, uint32_t songId);
// Event parameters: fade-out time (to 0), fade-in time, duration, volume.
void zMusicTempSongEvent(const float* params, uint32_t songId);
// The temporary song ends at the next update.
void zMusicTempSongStopEvent();
// Ramps track 0 from its volume to `volume` over `time` seconds.
void zMusicSetVolume(float volume, float time);
// Track 0's volume now.
float zMusicGetCurrentVolume(uint32_t unused = 0);
