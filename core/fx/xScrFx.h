// Screen effects: fades, letterbox, glare.
#pragma once

#include <cstdint>

void xScrFxInit();

// Size (in lines of a 480-line screen) and opacity of the letterbox bars.
void xScrFxLetterBoxSetSize(float size);
void xScrFxLetterBoxSetAlpha(uint8_t alpha);
struct xColor_tag;

// Fades the whole screen from one colour to the other over `seconds`; with `hold` not 0 the
// end colour stays.
void xScrFxFade(const xColor_tag* from, const xColor_tag* to, float seconds, int hold);
// Answers false: no fade is tracked yet. Once built: whether a fade is running.
inline bool xScrFxIsFading() { // hook: until xScrFx
    return false;
}
// Opens the letterbox bars.
void xScrFxLetterboxReset();
// Does nothing yet. Once built: closes (non-zero) or opens (0) the letterbox bars.
void xScrFxLetterbox(int32_t on);
void xScrFX_PulseGlaresReset();
inline void xScrFxLensFlare_SceneEnter() {} // hook: until xScrFx
inline void xScrFxLensFlare_SceneExit() {}  // hook: until xScrFx

struct RwCamera;
void xScrFxUpdate(RwCamera* camera, float dt);
void xScrFxReset();

struct xMat4x3;
// Does nothing yet. Once built: the glares over the finished 3-D picture.
inline void xScrFXGlareRender(const xMat4x3&) {}        // hook: until xScrFx
inline void xScrFX_PulseGlaresRender(const xMat4x3&) {} // hook: until xScrFx
inline void xScrFXFullScreenGlareRender() {}            // hook: until xScrFx
// Does nothing yet. Once built: draws the running fade.
inline void xScrFxRender(RwCamera*) {}           // hook: until xScrFx
inline void xScrFxRenderLetterBox(RwCamera*) {}  // hook: until xScrFx
inline void xScrFxLensFlare_Render(RwCamera*) {} // hook: until xScrFx
// Does nothing yet. Once built: one rectangle over the whole screen with the current render states.
inline void xScrFxDrawScreenSizeRectangle() {} // hook: until xScrFx
