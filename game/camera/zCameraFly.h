// Fly-through cameras.
#pragma once

// Seconds of playback before the player may skip a fly-through (never negative).
extern float gSkipTimeFlythrough;
