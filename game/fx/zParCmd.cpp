#include "game/fx/zParCmd.h"

void zParCmdInit() {}
