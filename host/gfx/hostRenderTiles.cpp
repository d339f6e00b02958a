#include "host/gfx/hostRenderTiles.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Rows per band: few enough that every thread finds work in a picture whose cost sits in a
// few places, and enough that the triangles crossing band edges are set up only a few times.
constexpr int BAND_ROWS = 16;
// Triangles recorded before they are drawn of their own accord, which bounds the record.
constexpr size_t MAX_RECORDED = 1u << 16;
constexpr int MAX_THREADS = 256;
// A record whose triangles' bounds cover fewer pixels than this is drawn by the console
// thread alone: waking the pool would cost more than it saves.
constexpr double SMALL_WORK = 32768.0;

struct recordedStates {
    hostRenderStates states; // as set; the texture pointer is turned to `texture` to draw
    RwRaster texture;        // the texture's raster record as it was (its texels are not copied)
};

struct recordedTriangle {
    hostRenderVertex v[3];
    float flat[4];
    uint32_t states;
};

// The record and the pool that draws it. The record is written by the console thread only
// and read by the band drawing only while a flush waits for it.
struct tiles {
    int threads = 1;
    std::vector<recordedStates> stateBlocks;
    std::vector<recordedTriangle> triangles;
    std::vector<std::vector<uint32_t>> bands; // the triangles reaching each band, in order
    int height = 0;                           // the target's rows the bands cut up
    double work = 0.0; // the recorded triangles' bounds, in pixels (rows by columns)

    std::mutex lock;
    std::condition_variable wake, finished;
    std::vector<std::thread> workers;
    uint64_t job = 0; // counts flushes; a worker joins each new one once
    bool stopping = false;
    int jobBands = 0;  // bands of the current flush
    int bandsDone = 0; // of jobBands
    int busy = 0;      // workers between taking a flush and handing it back
    std::atomic<int> nextBand{0};

    ~tiles() { stopWorkers(); }

    void stopWorkers() {
        {
            std::lock_guard<std::mutex> l(lock);
            stopping = true;
        }
        wake.notify_all();
        for (std::thread& t : workers)
            t.join();
        workers.clear();
        stopping = false;
    }
};

tiles sTiles;

void drawBand(int band) {
    const int first = band * BAND_ROWS;
    const int last = std::min(sTiles.height, first + BAND_ROWS) - 1;
    uint32_t current = UINT32_MAX;
    for (uint32_t i : sTiles.bands[band]) {
        const recordedTriangle& t = sTiles.triangles[i];
        if (t.states != current) {
            current = t.states;
            hostRenderUseStates(sTiles.stateBlocks[current].states);
        }
        hostRenderDrawRows(t.v[0], t.v[1], t.v[2], t.flat, first, last);
    }
}

// Takes bands of the flush until none is left.
void drawBands(int count) {
    int done = 0;
    for (int b = sTiles.nextBand.fetch_add(1); b < count; b = sTiles.nextBand.fetch_add(1)) {
        drawBand(b);
        done++;
    }
    std::lock_guard<std::mutex> l(sTiles.lock);
    sTiles.bandsDone += done;
    if (sTiles.bandsDone == sTiles.jobBands)
        sTiles.finished.notify_all();
}

void workerLoop() {
    uint64_t seen = 0;
    for (;;) {
        int count;
        {
            std::unique_lock<std::mutex> l(sTiles.lock);
            sTiles.wake.wait(l, [&] { return sTiles.stopping || sTiles.job != seen; });
            if (sTiles.stopping)
                return;
            seen = sTiles.job;
            count = sTiles.jobBands;
            sTiles.busy++;
        }
        drawBands(count);
        std::lock_guard<std::mutex> l(sTiles.lock);
        sTiles.busy--;
        if (sTiles.busy == 0)
            sTiles.finished.notify_all();
    }
}

bool sameStates(const recordedStates& r, const hostRenderStates& s) {
    if (std::memcmp(&r.states, &s, sizeof(s)) != 0)
        return false;
    return !s.textureRaster || std::memcmp(&r.texture, s.textureRaster, sizeof(RwRaster)) == 0;
}

void clearRecord() {
    sTiles.stateBlocks.clear();
    sTiles.triangles.clear();
    sTiles.work = 0.0;
    for (std::vector<uint32_t>& b : sTiles.bands)
        b.clear();
}

} // namespace

void hostRenderSetThreads(int count) {
    count = std::clamp(count, 1, MAX_THREADS);
    if (count == sTiles.threads)
        return;
    hostRenderTilesFlush();
    sTiles.stopWorkers();
    sTiles.threads = count;
}

int hostRenderGetThreads() {
    return sTiles.threads;
}

int hostRenderDefaultThreads() {
    const unsigned n = std::thread::hardware_concurrency();
    return std::clamp(static_cast<int>(n), 1, MAX_THREADS);
}

bool hostRenderTilesRecording() {
    return sTiles.threads > 1;
}

void hostRenderTilesAdd(const hostRenderStates& states, const hostRenderVertex& a,
                        const hostRenderVertex& b, const hostRenderVertex& c, const float flat[4],
                        int height) {
    if (height <= 0)
        return;
    if (sTiles.triangles.size() >= MAX_RECORDED || height != sTiles.height)
        hostRenderTilesFlush();
    if (height != sTiles.height) {
        sTiles.height = height;
        sTiles.bands.resize(static_cast<size_t>((height + BAND_ROWS - 1) / BAND_ROWS));
    }
    // The rows the triangle can reach, a row wider each way than its corners so that the
    // rasteriser's rounding of the corners stays inside.
    const double top = std::floor(std::min({a.y, b.y, c.y})) - 1.0;
    const double bottom = std::floor(std::max({a.y, b.y, c.y})) + 1.0;
    const int first = static_cast<int>(std::max(top, 0.0));
    const int last = static_cast<int>(std::min(bottom, static_cast<double>(height - 1)));
    if (first > last)
        return;
    const double wide = std::max({a.x, b.x, c.x}) - std::min({a.x, b.x, c.x});
    sTiles.work += (last - first + 1) * std::clamp(wide + 2.0, 1.0, 4096.0);
    if (sTiles.stateBlocks.empty() || !sameStates(sTiles.stateBlocks.back(), states)) {
        recordedStates r;
        r.states = states;
        r.texture = states.textureRaster ? *states.textureRaster : RwRaster{};
        sTiles.stateBlocks.push_back(r);
    }
    const uint32_t index = static_cast<uint32_t>(sTiles.triangles.size());
    recordedTriangle t;
    t.v[0] = a;
    t.v[1] = b;
    t.v[2] = c;
    std::memcpy(t.flat, flat, sizeof(t.flat));
    t.states = static_cast<uint32_t>(sTiles.stateBlocks.size() - 1);
    sTiles.triangles.push_back(t);
    for (int band = first / BAND_ROWS; band <= last / BAND_ROWS; band++)
        sTiles.bands[band].push_back(index);
}

void hostRenderTilesFlush() {
    if (sTiles.triangles.empty())
        return;
    // Textures are drawn from the raster records as they were when recorded.
    for (recordedStates& r : sTiles.stateBlocks)
        if (r.states.textureRaster)
            r.states.textureRaster = &r.texture;
    const int count = static_cast<int>(sTiles.bands.size());
    if (sTiles.work < SMALL_WORK) {
        for (int b = 0; b < count; b++)
            drawBand(b);
        clearRecord();
        return;
    }
    const int wanted = std::min(sTiles.threads, count) - 1;
    while (static_cast<int>(sTiles.workers.size()) < wanted)
        sTiles.workers.emplace_back(workerLoop);
    {
        std::unique_lock<std::mutex> l(sTiles.lock);
        // A worker that woke late for the last flush may still be looking at it.
        sTiles.finished.wait(l, [] { return sTiles.busy == 0; });
        sTiles.jobBands = count;
        sTiles.bandsDone = 0;
        sTiles.nextBand.store(0);
        sTiles.job++;
    }
    sTiles.wake.notify_all();
    drawBands(count);
    {
        std::unique_lock<std::mutex> l(sTiles.lock);
        sTiles.finished.wait(
            l, [&] { return sTiles.bandsDone == sTiles.jobBands && sTiles.busy == 0; });
    }
    clearRecord();
}
