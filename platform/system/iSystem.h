// Console start-up in two halves (the system, then the rendering kit once the INI file
// has chosen the video mode), the fail-safe start of the kit, the kit's texture-read
// callback, retrace waits, the calendar text and the audio-RAM block allocator.
#pragma once

#include <cstdint>

struct OSAlarm;
struct OSContext;
struct RwTexture;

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

// The start-up steps and services that belong to the engine above the platform layer;
// main hands them over before it starts the console. A missing step is skipped; without
// the asset lookup the kit finds no textures.
struct iSystemInitHooks {
    void (*debugInit)();
    void (*memInit)();
    void (*padInit)();
    void (*sndMgrInit)();
    void (*mathInit)();
    void (*math3Init)();
    void (*shadowInit)();
    void (*fxInit)();
    uint32_t (*strHash)(const char* name);
    void* (*findAsset)(uint32_t id, uint32_t* size);
};

void iSystemSetInitHooks(const iSystemInitHooks& hooks);

// The rendering kit's part of the first half: the kit with its memory in the console's
// memory managers and its plugins attached, not opened yet.
void iSystemStartKit();
// First half of the start-up; the argument has no effect.
void iSystemInit(unsigned int);
// Second half, after the main INI file has chosen the video system.
void iSystemInitGraphics();
// Opens and starts the rendering kit; 0 on success, 1 on failure (the video stays
// blanked).
int iRenderWareInit2();
void iSystemGetWidthHeight(unsigned int& w, unsigned int& h, bool pal);
// Start and stop of the kit for the disc-error display, when the normal start has not
// run: the video mode follows the console's TV format.
void iSystemInitRWFailSafe();
void iSystemExitRWFailSafe();

// The kit's texture-read callback: the loaded asset "<name>.rw3", named after the
// request; null when it is not loaded or has a colour depth below 8 bits without being
// in the compressed format.
RwTexture* TextureRead(const char* name, const char* mask);

// Waits for the next vertical retrace.
void iVSync();

// Alarm handler that resumes the thread kept as the alarm's user data.
void iSystemAlarmCallBack(OSAlarm* alarm, OSContext* context);

// Calendar text: "1:05:09 P.M." and "Monday January 3, 2005". Each returns the number of
// characters written including the NUL; the time takes at most 14 bytes, the date 30.
int iGetCurrFormattedTime(char* out);
int iGetCurrFormattedDate(char* out);
int iGetMonth();  // 1-12
int iGetDay();    // 1-31
int iGetHour();   // 0-23
int iGetMinute(); // 0-59

// Audio-RAM blocks. The sound layer fills the table when it reserves the audio RAM;
// blocks are handed out from it in multiples of 32 bytes. Addresses are audio-RAM
// addresses, not pointers of the program.
struct iARAMSlot {
    uint32_t start;
    uint32_t size;
    uint32_t flags; // bit 0: in use
};
constexpr int ARAM_SLOT_COUNT = 32;
extern iARAMSlot AramMgr[ARAM_SLOT_COUNT];

// The address of a block of at least `size` bytes, or 0.
uint32_t iSystemARAMAlloc(unsigned int size);
// Frees the block in use that starts at `address`; other addresses are ignored.
void iSystemARAMFree(uint32_t address);
