#include "main/zMain.h"

// The boot-time memory-card check comes with the save-game flows.
void zMainMemCardSpaceQuery() {}
