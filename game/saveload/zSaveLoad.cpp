#include "game/saveload/zSaveLoad.h"

void zSaveLoadAutoSaveUpdate() {}
void zSaveLoad_SaveLoop() {}
