// Simple blob shadows.
#pragma once

void xShadowSimple_Init();
inline void xShadowSimple_Render() {}
