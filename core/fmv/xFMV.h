// Movie playback on top of the platform's movie layer: the pause-sound callback, the kit
// volume of movies, and texture movies stepped frame by frame.
#pragma once

#include <cstdint>

typedef void (*xFMVPauseSoundCB)(bool pause);
// Installs cb (null: the default, DefaultFMVPauseSoundCB) and answers the previous one. It
// also connects the platform's movie player and parking to the engine (pads, sound,
// language, the asset table), so the start-up that calls it makes movies playable.
xFMVPauseSoundCB xFMVSetPauseSoundCB(xFMVPauseSoundCB cb);
// Calls the callback; on pause the sound manager's update runs at once.
void xFMVPauseSound(bool pause);
// Pauses or resumes every sound category.
void DefaultFMVPauseSoundCB(bool pause);
// The connection xFMVSetPauseSoundCB makes, on its own (tests).
void xFMVInstallHooks();

// Scales the movie volume (1.0 at start).
extern float sFMVVolumeScale;
// (int)(scale x 32768 x the damped volume of category 4, cutscene sound).
int32_t xFMVGetBinkCompliantVolume();

struct MOVIE;
struct RwTexture;
// When the movie's next frame is due, decodes it into the movie's texture, applies the
// pause flag and advances: with `loop`, back to frame `loopStartFrame` (when not 0) once
// `lastFrame` has been shown, else on to the kit's next frame; without, on until
// `lastFrame`. A `lastFrame` of 0 is the movie's frame count. Frames count from 0 here
// (frame f is the kit's f + 1). Returns the movie's texture (null for a null movie).
RwTexture* xFMVGetTexture(MOVIE* movie, unsigned short loop, unsigned short pause,
                          unsigned int loopStartFrame, unsigned int lastFrame, unsigned int);
