#include "core/particle/xParMgr.h"

void xParMgrInit() {}
