// Music.
#pragma once

// Stops the music at once.
inline void zMusicKill() {}
