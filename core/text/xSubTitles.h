// Subtitles: the "SUBT" assets that cutscenes and movies show their timed lines from.
//
// A subtitle asset (big-endian): its own id, a word not read, the line count n (16 bits), 16
// bits not read, then n lines of {start seconds, end seconds, offset of the text in the text
// area} in time order, then the text area of NUL-terminated texts with markup.
#pragma once

#include <cstdint>

// Read callback of "SUBT" assets: a copy of the data in the active level heap, with the
// stored size; null and 0 when the level has no room.
void* xSubTitlesRead(void* userdata, uint32_t aid, void* indata, uint32_t insize,
                     uint32_t* outsize);
// Unload callback of "SUBT" assets: nothing to do, the copy goes with its level.
void xSubTitlesUnloaded(void* data, uint32_t aid);

// Draws the line of the subtitle asset `id` due `time` seconds after its cutscene or movie
// started, in the subtitle band at the bottom of the screen; true when a line was drawn.
// Nothing for id 0, with subtitles off, without the asset, outside its lines (a time exactly
// at a line's end is outside it), or for lines and texts that do not lie in the asset.
bool xSubTitlesRender(uint32_t id, float time);

// The drawing of xSubTitlesRender for a given asset of `size` bytes (whatever the switch).
bool xSubTitlesRenderAsset(const void* asset, uint32_t size, uint32_t id, float time);

// Whether the player has subtitles on; until set, they are off.
void xSubTitlesSetOnQuery(bool (*on)());

// Height of the subtitle band at the bottom of the screen (a fraction of it).
constexpr float XSUBTITLES_BAND = 0.125f;

// The asset the renderer remembers (null when none) and the line it showed last.
const void* xSubTitlesRemembered();
uint32_t xSubTitlesLastLine();
