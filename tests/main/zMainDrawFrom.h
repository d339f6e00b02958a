// Runs of the program that draw only the frames their pictures need.
#pragma once

#include "host/os/hostOS.h"

#include <cstdint>

namespace qv27test {

// How far before its first picture a run that draws from there starts drawing.
constexpr uint32_t kDrawLead = 30;

// The frames the next run draws (first 0: every frame); see drawFrom.
struct drawnFrames {
    uint32_t first = 0, last = 0;
};

inline drawnFrames& drawFromFrames() {
    static drawnFrames frames;
    return frames;
}

inline void drawFromObserver(uint32_t frame) {
    // Called after retrace `frame`: what is drawn next is frame + 1's picture. The options
    // are read anew at the run's start, so its first frame is drawn.
    drawnFrames& d = drawFromFrames();
    if (d.first == 0)
        return;
    hostEditOptions().noDraw = frame + 1 < d.first || frame + 1 > d.last;
    if (frame + 1 > d.last)
        d = {};
}

// The next run of the program in this process draws no triangle before frame `first` and
// after frame `last` (as -nodraw does). The game plays the same whether it draws or not
// (zMainReplay.ARunThatDrawsNothingPlaysTheSameGameAndSound), so a long run whose pictures
// lie in a short stretch of it spends its other frames at the speed of a run without
// pictures; the rasteriser's own checks under the sanitizers are the renderer's tests and
// the shared demo run, which draw every frame. Start kDrawLead frames before the first
// picture: a picture that builds on earlier frames (a fade over the last frame, a texture
// drawn the frame before) then still matches, and one that builds on more shows as a failed
// comparison.
// The stretch holds for that one run: a run that ends before `last` (or without one) leaves
// the next run of the process drawing every frame.
inline void drawFromRunEnd() {
    drawFromFrames() = {};
}

inline void drawFrom(uint32_t first, uint32_t last = UINT32_MAX) {
    drawFromFrames() = {first, last};
    hostAddFrameObserver(drawFromObserver);
    hostAddRunEndHook(drawFromRunEnd);
}

} // namespace qv27test
