#include "game/fx/zParCmd.h"

#include "core/particle/xParCmd.h"

xVolume* sClipVolume[ZPARCMD_CLIP_VOLUME_MAX] = {};
int32_t sClipVolumeTotal = 0;

// The game's own command types (4, 14, 16, 17, 22, 26, 27 and 28) join the table with the
// game's particle effects; until then their records are walked over with no update.
void zParCmdInit() {
    xParCmdInit();
}
