#include "core/behave/xBehaveMgr.h"

void xBehaveMgr_Startup() {}
