#include "host/video/hostVideo.h"

#include "host/os/hostOS.h"

#include <cstdio>
#include <cstring>
#include <vector>

#ifdef QV27_HAVE_PNG
#include <png.h>
#endif

const GXRenderModeObj GXNtsc480IntDf = {VI_NTSC, 640, 480, 480, 40, 0, 640, 480, false, false};
const GXRenderModeObj GXPal528IntDf = {VI_PAL, 640, 528, 528, 40, 23, 640, 528, false, false};

namespace {

bool sBlack = true;
VITVFormat sTvFormat = VI_NTSC;
const VIFrameBuffer* sNext = nullptr;    // set, waiting for VIFlush
const VIFrameBuffer* sFlushed = nullptr; // flushed, shown from the next retrace
const VIFrameBuffer* sShown = nullptr;
bool sFlushPending = false;

bool wantPicture(uint32_t frame) {
    const hostOptions& o = hostGetOptions();
    for (int i = 0; i < o.pngFrameCount; i++)
        if (o.pngFrames[i] >= 0 && static_cast<uint32_t>(o.pngFrames[i]) == frame)
            return true;
    return false;
}

// What the screen shows: the shown buffer, or black when blanked or when nothing was
// shown yet (the size is then the buffer's, or 640 x 480).
void writePicture(uint32_t frame) {
    const hostOptions& o = hostGetOptions();
    char path[1200];
    std::snprintf(path, sizeof(path), "%s/frame%06u.png", o.pngDir, frame);
    uint32_t w = sShown ? sShown->width : 640;
    uint32_t h = sShown ? sShown->height : 480;
    if (sShown && sShown->pixels && !sBlack) {
        hostWritePng(path, sShown->pixels, w, h);
        return;
    }
    std::vector<uint8_t> black(static_cast<size_t>(w) * h * 4, 0);
    for (size_t i = 3; i < black.size(); i += 4)
        black[i] = 255;
    hostWritePng(path, black.data(), w, h);
}

void onRetrace(uint32_t frame) {
    if (sFlushPending) {
        sShown = sFlushed;
        sFlushPending = false;
    }
    if (wantPicture(frame))
        writePicture(frame);
}

} // namespace

void VIInit() {
    sBlack = true;
    sNext = sFlushed = sShown = nullptr;
    sFlushPending = false;
    hostSetRetraceRate(60);
    hostAddFrameObserver(onRetrace);
}

void VIConfigure(const GXRenderModeObj* mode) {
    if (mode)
        hostSetRetraceRate(mode->viTVmode == VI_PAL ? 50 : 60);
}

void VISetBlack(bool black) {
    sBlack = black;
}
bool VIGetBlack() {
    return sBlack;
}

void VISetNextFrameBuffer(const VIFrameBuffer* fb) {
    sNext = fb;
}

void VIFlush() {
    sFlushed = sNext;
    sFlushPending = true;
}

void VIWaitForRetrace() {
    hostRetrace();
}
uint32_t VIGetRetraceCount() {
    return hostFrameCount();
}
VITVFormat VIGetTvFormat() {
    return sTvFormat;
}
void VISetRefreshRate(int hz) {
    hostSetRetraceRate(hz);
}

void hostVideoSetTvFormat(VITVFormat format) {
    sTvFormat = format;
}

const VIFrameBuffer* hostVideoShownFrameBuffer() {
    return sShown;
}

bool hostWritePng(const char* path, const uint8_t* rgba, uint32_t width, uint32_t height) {
#ifdef QV27_HAVE_PNG
    FILE* f = std::fopen(path, "wb");
    if (!f) {
        OSReport("cannot write the picture %s\n", path);
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        std::fclose(f);
        return false;
    }
    // libpng reports its errors by a long jump; nothing here needs unwinding.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (uint32_t y = 0; y < height; y++)
        png_write_row(png, const_cast<png_bytep>(rgba + static_cast<size_t>(y) * width * 4));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0;
#else
    static bool told = false;
    if (!told) {
        told = true;
        OSReport("this build has no PNG support; %s not written\n", path);
    }
    (void)rgba;
    (void)width;
    (void)height;
    return false;
#endif
}
