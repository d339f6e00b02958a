#include "core/save/xSaveGame.h"

void xSGStartup() {}
