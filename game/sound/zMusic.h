// Music: the scene's tracks.
#pragma once

#include <cstdint>

void zMusicUpdate(float dt);
// Does nothing yet. Once built: pause and resume the music.
void zMusicPause();
void zMusicUnpause();
// Does nothing yet. Once built: stops the music at once.
inline void zMusicKill() {} // hook: until zMusic
// Does nothing yet. Once built: replaces the music track as the event's parameters and
// widget id describe.
inline void zMusicNewSongEvent(const float*, uint32_t) {} // hook: until zMusic
// Does nothing yet. Once built: plays a temporary track as the parameters describe.
inline void zMusicTempSongEvent(const float*, uint32_t) {} // hook: until zMusic
// Does nothing yet. Once built: stops the temporary track.
inline void zMusicTempSongStopEvent() {} // hook: until zMusic
