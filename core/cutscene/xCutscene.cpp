#include "core/cutscene/xCutscene.h"

void xCutscene_Init(void*) {} // hook: until the cutscene player

xCutscene* xCutscene_Create(uint32_t, uint32_t) {
    return nullptr; // hook: until the cutscene player
}

int xCutscene_Destroy(xCutscene*) {
    return 1; // hook: until the cutscene player
}

void xCutscene_LoadStart(xCutscene*) {} // hook: until the cutscene player

void iCSLoadStep(xCutscene*) {} // hook: until the cutscene player

const void* iCSSoundGetData(uint32_t, uint32_t* size) {
    *size = 0;
    return nullptr; // hook: until the cutscene player
}

int xCutscene_Update(xCutscene*, float) {
    return 0; // hook: until the cutscene player
}

void xCutscene_Render(xCutscene*, xEnt**, int*, float*) {} // hook: until the cutscene player

namespace {
constexpr float FRAME = 1.0f / 30.0f;
constexpr float MAX_RATE = 4.0f;
constexpr float MIN_RATE = 0.001f;
} // namespace

float xCutsceneRenderTime(const xCutsceneTocView& toc, float time, int32_t model) {
    for (uint32_t i = 0; i < toc.breakCount; i++) {
        const float ahead = toc.breaks[i].time - time;
        if (toc.breaks[i].index == model && ahead > 0.0f && ahead < FRAME)
            return toc.breaks[i].time - FRAME;
    }
    return time;
}

xCutsceneClockResult xCutsceneClockStep(xCutsceneClock* c, const xCutsceneTocView& toc, float dt,
                                        float chunkEnd, bool last, bool nextBusy) {
    c->time += c->rate * dt;
    c->renderTime = xCutsceneRenderTime(toc, c->time, -1);
    if (c->time <= chunkEnd && c->held == 0)
        return XCSN_CLOCK_PLAY;
    if (last) {
        c->time = chunkEnd;
        return XCSN_CLOCK_ENDED;
    }
    if (c->held != 0 && !nextBusy) {
        c->held = 0;
        float r = c->heldRate > MAX_RATE ? MAX_RATE : c->heldRate;
        c->rate = r < MIN_RATE ? 0.0f : r;
    }
    if (c->renderTime != c->time)
        return XCSN_CLOCK_PLAY; // a cut is being held back
    if (nextBusy) {
        c->time = chunkEnd;
        c->renderTime = xCutsceneRenderTime(toc, c->time, -1);
        if (c->held == 0) {
            c->heldRate = c->rate;
            c->rate = 0.0f;
            c->held = 1;
        }
        return XCSN_CLOCK_PLAY;
    }
    return XCSN_CLOCK_NEXT;
}
