// Movie playback on top of the platform's movie layer.
#pragma once

typedef void (*xFMVPauseSoundCB)(bool pause);
void xFMVSetPauseSoundCB(xFMVPauseSoundCB cb);
