// Console start-up, the video mode and the retrace wait.
#pragma once

#include <cstdint>

// Seconds per video frame and video frames per second (60, or 50 with PAL); the main INI
// reader sets them.
extern float VBLANKS_PER_SEC;
extern float SECS_PER_VBLANK;

// Frame-buffer size and colour depth; the main INI reader sets them.
extern uint32_t FB_XRES;
extern uint32_t FB_YRES;
extern uint32_t FB_DEPTH;

// 0 NTSC, 1 PAL.
extern int32_t gVidMode;

// The start-up steps that belong to the engine above the platform layer; main hands them
// over before it starts the console.
struct iSystemInitHooks {
    void (*debugInit)();
    void (*memInit)();
    void (*padInit)();
    void (*sndMgrInit)();
    void (*mathInit)();
    void (*math3Init)();
};

void iSystemSetInitHooks(const iSystemInitHooks& hooks);

// First half of the start-up; the argument has no effect.
void iSystemInit(unsigned int);
// Second half, after the main INI file has chosen the video system.
void iSystemInitGraphics();
// Opens and starts the rendering kit; 0 on success, 1 on failure.
int iRenderWareInit2();
void iSystemGetWidthHeight(unsigned int& w, unsigned int& h, bool pal);

// Waits for the next vertical retrace.
void iVSync();

// The console calendar: month 1-12 and day of the month 1-31.
int iGetMonth();
int iGetDay();
