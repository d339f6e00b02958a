#include "core/snd/xSndMgr.h"

void xSndMgrInit() {}
