// Movie playback on top of the platform's movie layer.
#pragma once

typedef void (*xFMVPauseSoundCB)(bool pause);
void xFMVSetPauseSoundCB(xFMVPauseSoundCB cb);

struct MOVIE;
struct RwTexture;
// When the movie's next frame is due, decodes it into the movie's texture, applies the pause
// flag and advances (with `loop`, back to `loopStartFrame` after `lastFrame`; a `lastFrame`
// of 0 is the movie's last); returns the movie's texture. Today no movie decodes: it
// returns the texture the movie has (null for a null movie).
RwTexture* xFMVGetTexture(MOVIE* movie, unsigned short loop, unsigned short pause,
                          unsigned int loopStartFrame, unsigned int lastFrame, unsigned int);
