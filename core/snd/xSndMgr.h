// The sound manager.
#pragma once

void xSndMgrInit();
