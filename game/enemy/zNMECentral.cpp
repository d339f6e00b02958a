#include "game/enemy/zNMECentral.h"

void zNMECentral_Startup() {}
