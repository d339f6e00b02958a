// The console's video interface: the TV format, the render mode it is configured with,
// blanking, the frame buffer shown at each retrace, and retrace waits. At each retrace the
// shown frame goes to the back end (host/backend: kept in memory headless, drawn in the
// window) and, at the frames of the -png= option, to a PNG file in -pngdir=, written on a
// thread of its own. The software renderer that fills frame buffers lives in host/gfx.
#pragma once

#include <cstdint>

enum VITVFormat { VI_NTSC = 0, VI_PAL = 1, VI_MPAL = 2, VI_EURGB60 = 5 };

// A render mode of the graphics library: the TV format and the sizes of the embedded
// frame buffer (where drawing happens), the external frame buffer (what the video
// interface shows) and the picture on the screen.
struct GXRenderModeObj {
    VITVFormat viTVmode;
    uint16_t fbWidth;   // width of both frame buffers
    uint16_t efbHeight; // height of the embedded frame buffer
    uint16_t xfbHeight; // height of the external frame buffer
    uint16_t viXOrigin;
    uint16_t viYOrigin;
    uint16_t viWidth; // the picture on the screen
    uint16_t viHeight;
    bool fieldRendering;
    bool antiAliasing;
};

// The interlaced double-field modes: 640 x 480 NTSC and 640 x 528 PAL.
extern const GXRenderModeObj GXNtsc480IntDf;
extern const GXRenderModeObj GXPal528IntDf;

// An external frame buffer: RGBA, 4 bytes a pixel, rows top to bottom.
struct VIFrameBuffer {
    uint32_t width;
    uint32_t height;
    uint8_t* pixels;
};

void VIInit();
// Takes the render mode: its TV format sets the retrace rate (50 Hz for PAL, else 60).
void VIConfigure(const GXRenderModeObj* mode);
void VISetBlack(bool black);
bool VIGetBlack();
// The frame buffer to show from the next retrace after VIFlush.
void VISetNextFrameBuffer(const VIFrameBuffer* fb);
void VIFlush();
void VIWaitForRetrace();
uint32_t VIGetRetraceCount();
VITVFormat VIGetTvFormat();
// The refresh rate of the chosen video mode (60 NTSC, 50 PAL).
void VISetRefreshRate(int hz);

// ---------------------------------------------------------------------------------------
// Host side.

// -pngloading: the first frame of each run of frames that another thread than the main one
// shows (the loading screen's) is written as loadingNN.png (01 up) in -pngdir, when it is
// flushed, so the picture is the same however the threads meet the retraces.
void hostVideoWriteLoadingPictures(bool on);
// The TV format the console reports (tests choose it; a PC reports NTSC).
void hostVideoSetTvFormat(VITVFormat format);
// The frame buffer shown now; null while none was shown. A blanked output shows black
// whatever the buffer holds.
const VIFrameBuffer* hostVideoShownFrameBuffer();
// Waits until every PNG picture asked for so far is written (the switch-off does this).
void hostVideoFinishPictures();
// Writes RGBA pixels as a PNG file; false with errno telling why when it cannot (no PNG
// support, a bad path, a full disc). A picture of a run that cannot be written ends the run
// with status 1 (hostOutputFailed).
bool hostWritePng(const char* path, const uint8_t* rgba, uint32_t width, uint32_t height);
