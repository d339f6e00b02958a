// Simple blob shadows.
#pragma once

void xShadowSimple_Init();
