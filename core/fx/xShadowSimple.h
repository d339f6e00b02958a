// Simple blob shadows.
#pragma once

void xShadowSimple_Init();
// Empties the simple shadows' collision queue.
inline void xShadowSimple_Reset() {}
inline void xShadowSimple_Render() {}
