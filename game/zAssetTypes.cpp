#include "game/zAssetTypes.h"

void zAssetStartup() {}
void zAssetShutdown() {}
