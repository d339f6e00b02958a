// Simple blob shadows.
#pragma once

void xShadowSimple_Init();
// Does nothing yet. Once built: empties the simple shadows' collision queue.
inline void xShadowSimple_Reset() {}  // hook: until xShadowSimple
inline void xShadowSimple_Render() {} // hook: until xShadowSimple
