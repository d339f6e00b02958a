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
