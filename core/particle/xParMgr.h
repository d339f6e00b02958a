// The particle manager.
#pragma once

void xParMgrInit();
