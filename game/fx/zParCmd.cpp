#include "game/fx/zParCmd.h"

xVolume* sClipVolume[ZPARCMD_CLIP_VOLUME_MAX] = {};
int32_t sClipVolumeTotal = 0;

void zParCmdInit() {}
