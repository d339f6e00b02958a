#include "host/video/hostVideo.h"

#include "host/os/hostMainThread.h"

#include "host/backend/hostBackend.h"
#include "host/os/hostOS.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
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
bool sWriteLoading = false;    // -pngloading
bool sLastFlushMain = true;    // the last frame flushed came from the main thread
uint32_t sLoadingPictures = 0; // loading pictures written this run

std::vector<uint8_t> sBlackPixels; // what a blanked screen shows

bool wantPicture(uint32_t frame) {
    const std::vector<uint32_t>& want = hostGetOptions().pngFrames;
    return std::binary_search(want.begin(), want.end(), frame);
}

// -drawlead=N: whether frame `frame` is a picture's or one of the N before one.
bool nearPicture(uint32_t frame, int lead) {
    const std::vector<uint32_t>& want = hostGetOptions().pngFrames;
    auto next = std::lower_bound(want.begin(), want.end(), frame);
    return next != want.end() && *next - frame <= static_cast<uint32_t>(lead);
}

// PNG pictures are encoded and written on a thread of their own, so the console does not
// wait for them; at most a few frames wait in line (the console waits beyond that), and
// the switch-off waits until every one is written.
struct pictureJob {
    std::string path;
    std::vector<uint8_t> rgba;
    uint32_t width, height;
};

constexpr size_t MAX_QUEUED_PICTURES = 8;

struct pictureWriter {
    std::mutex lock;
    std::condition_variable changed;
    std::deque<pictureJob> queue;
    bool busy = false;
    bool running = false;
    std::thread thread;

    void loop() {
        std::unique_lock<std::mutex> l(lock);
        for (;;) {
            changed.wait(l, [this] { return !queue.empty() || !running; });
            if (queue.empty())
                return;
            pictureJob job = std::move(queue.front());
            queue.pop_front();
            busy = true;
            l.unlock();
            errno = 0;
            if (!hostWritePng(job.path.c_str(), job.rgba.data(), job.width, job.height))
                hostOutputFailed(job.path.c_str(), errno);
            l.lock();
            busy = false;
            changed.notify_all();
        }
    }

    void add(pictureJob&& job) {
        std::unique_lock<std::mutex> l(lock);
        if (!running) {
            running = true;
            thread = std::thread([this] { loop(); });
        }
        changed.wait(l, [this] { return queue.size() < MAX_QUEUED_PICTURES; });
        queue.push_back(std::move(job));
        changed.notify_all();
    }

    // Writes what waits and stops the thread.
    void finish() {
        {
            std::unique_lock<std::mutex> l(lock);
            if (!running)
                return;
            running = false;
            changed.notify_all();
        }
        thread.join();
    }
};

pictureWriter sWriter;

// What the screen shows now: the shown buffer, or black when blanked or when nothing was
// shown yet (the size is then the buffer's, or 640 x 480).
hostFrame shownFrame(uint32_t frame) {
    hostFrame f{nullptr, sShown ? sShown->width : 640, sShown ? sShown->height : 480, frame};
    if (sShown && sShown->pixels && !sBlack) {
        // The black picture is a whole screen's worth; it is made again when the screen
        // next goes black.
        if (!sBlackPixels.empty())
            std::vector<uint8_t>().swap(sBlackPixels);
        f.rgba = sShown->pixels;
        return f;
    }
    size_t bytes = static_cast<size_t>(f.width) * f.height * 4;
    if (sBlackPixels.size() != bytes) {
        sBlackPixels.assign(bytes, 0);
        for (size_t i = 3; i < bytes; i += 4)
            sBlackPixels[i] = 255;
    }
    f.rgba = sBlackPixels.data();
    return f;
}

void onRetrace(uint32_t frame) {
    if (sFlushPending) {
        sShown = sFlushed;
        sFlushPending = false;
    }
    hostFrame shown = shownFrame(frame);
    const hostBackend* backend = hostBackendCurrent();
    backend->present(shown);
    if (wantPicture(frame)) {
        char path[1200];
        std::snprintf(path, sizeof(path), "%s/frame%06u.png", hostGetOptions().pngDir, frame);
        size_t bytes = static_cast<size_t>(shown.width) * shown.height * 4;
        sWriter.add({path, std::vector<uint8_t>(shown.rgba, shown.rgba + bytes), shown.width,
                     shown.height});
    }
    // What is drawn from now on is the next frame's picture.
    const int lead = hostGetOptions().drawLead;
    if (lead > 0)
        hostSetDrawingPaused(!nearPicture(frame + 1, lead));
    backend->pollInput();
}

void onShutdown() {
    sWriter.finish();
}

// Frame buffers live in the console's memory: after a power-on none is shown.
void forgetFrameBuffers() {
    sLastFlushMain = true;
    sNext = sFlushed = sShown = nullptr;
    sFlushPending = false;
    sBlack = true;
    hostSetDrawingPaused(false);
}
const bool sPowerOnHooked = hostAddPowerOnHook(forgetFrameBuffers);

} // namespace

void VIInit() {
    sBlack = true;
    sNext = sFlushed = sShown = nullptr;
    sFlushPending = false;
    const int lead = hostGetOptions().drawLead;
    hostSetDrawingPaused(lead > 0 && !nearPicture(hostFrameCount() + 1, lead));
    hostSetRetraceRate(60);
    hostAddFrameObserver(onRetrace);
    hostAddShutdownHook(onShutdown);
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

void hostVideoWriteLoadingPictures(bool on) {
    sWriteLoading = on;
}

void VIFlush() {
    sFlushed = sNext;
    sFlushPending = true;
    // The first frame of a run that another thread than the main one shows (the loading
    // screen's), written at once: which retrace shows it depends on how the threads meet.
    const bool main = hostOnMainThread();
    if (sWriteLoading && !main && sLastFlushMain && sNext != nullptr && sNext->pixels != nullptr) {
        char path[1200];
        std::snprintf(path, sizeof(path), "%s/loading%02u.png", hostGetOptions().pngDir,
                      ++sLoadingPictures);
        const size_t bytes = static_cast<size_t>(sNext->width) * sNext->height * 4;
        sWriter.add({path, std::vector<uint8_t>(sNext->pixels, sNext->pixels + bytes), sNext->width,
                     sNext->height});
    }
    sLastFlushMain = main;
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

void hostVideoFinishPictures() {
    sWriter.finish();
}

const VIFrameBuffer* hostVideoShownFrameBuffer() {
    return sShown;
}

bool hostWritePng(const char* path, const uint8_t* rgba, uint32_t width, uint32_t height) {
#ifdef QV27_HAVE_PNG
    FILE* f = std::fopen(path, "wb");
    if (!f)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        std::fclose(f);
        errno = ENOMEM;
        return false;
    }
    // libpng reports its errors by a long jump; nothing here needs unwinding. The failed
    // write left its reason in errno.
    if (setjmp(png_jmpbuf(png))) {
        int errnum = errno;
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        errno = errnum;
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
    // A full disc shows only when the last buffered bytes go out.
    bool written = std::fflush(f) == 0;
    int errnum = errno;
    if (std::fclose(f) != 0 && written) {
        written = false;
        errnum = errno;
    }
    errno = errnum;
    return written;
#else
    static bool told = false;
    if (!told) {
        told = true;
        OSReport("this build has no PNG support; %s not written\n", path);
    }
    (void)rgba;
    (void)width;
    (void)height;
    errno = ENOTSUP;
    return false;
#endif
}
