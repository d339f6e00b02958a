// Music: the scene's tracks.
#pragma once

void zMusicUpdate(float dt);
// Does nothing yet. Once built: pause and resume the music.
void zMusicPause();
void zMusicUnpause();
// Does nothing yet. Once built: stops the music at once.
inline void zMusicKill() {} // hook: until zMusic
