// Music: the scene's tracks.
#pragma once

void zMusicUpdate(float dt);
// Stops the music at once.
inline void zMusicKill() {}
