// Music: the scene's tracks.
#pragma once

void zMusicUpdate(float dt);
