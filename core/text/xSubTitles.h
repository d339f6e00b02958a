// Subtitles: the "SUBT" assets that cutscenes and movies show their lines from.
#pragma once

#include <cstdint>

// Read callback of "SUBT" assets: a copy of the data in the active level heap, with the
// stored size; null and 0 when the level has no room.
void* xSubTitlesRead(void* userdata, uint32_t aid, void* indata, uint32_t insize,
                     uint32_t* outsize);
// Unload callback of "SUBT" assets: nothing to do, the copy goes with its level.
void xSubTitlesUnloaded(void* data, uint32_t aid);

// Does nothing yet. Once built: draws the lines of the subtitles asset `id` due at `time`.
void xSubTitlesRender(uint32_t id, float time);
