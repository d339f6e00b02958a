// The sound manager.
#pragma once

#include <cstdint>

void xSndMgrInit();

// The environmental (reverb) effect, by number.
typedef int32_t xSndEffect;

xSndEffect xSndMgrGetEffect();
// Nothing happens when the effect is the current one.
void xSndMgrSetEffect(xSndEffect effect);
// Stops the sounds of a group; -3 addresses every group.
void xSndMgrStopSounds(int16_t group, bool flag);
void xSndMgrUpdate();
