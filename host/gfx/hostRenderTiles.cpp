#include "host/gfx/hostRenderTiles.h"

#include "host/gfx/hostRenderFullQuad.h"
#include "host/gfx/hostRenderPolicy.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include <sched.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Rows per band of a target's first record. After a record the pool drew, the bands are cut
// again where its work lay, about BANDS_PER_THREAD of them a thread, none under MIN_ROWS
// rows: thin where many triangles or pixels crowd together, so every thread finds work
// and no band is left holding up the rest; tall where little is drawn, so the triangles
// crossing band edges are set up only a few times. A frame's last models often crowd
// into a few rows (the far end of a scene drawn near to far): their bands, thin, share
// that last work out among more threads.
constexpr int BAND_ROWS = 16;
constexpr int BANDS_PER_THREAD = 3;
constexpr int MIN_ROWS = 4;
// A triangle's set-up, in the pixels' worth of drawing it costs, for cutting the bands.
constexpr double SET_UP_WORK = 64.0;
// Triangles recorded before they are drawn of their own accord, which bounds the record.
constexpr uint32_t MAX_RECORDED = 1u << 16;
// Entries from one band's list to the next: a cache line more than a list holds, so that the
// lists' ends, written in turn as triangles are recorded, do not all fall in the same cache
// sets.
constexpr size_t LIST_STRIDE = MAX_RECORDED + 16;
// The states of a recorded clear (a record never holds this many state blocks).
constexpr uint32_t CLEAR = UINT32_MAX;
// A cleared pixel's work, as a part of a drawn one's, for cutting the bands.
constexpr double CLEAR_WORK = 0.125;
// Different render states within one record; more draw the record first.
constexpr uint32_t MAX_STATE_BLOCKS = 1u << 12;
constexpr int MAX_THREADS = 256;
// Target heights whose bands are kept while another is drawn.
constexpr size_t KEPT_CUTS = 4;
// A record whose triangles' bounds cover fewer pixels than this is drawn by the console
// thread alone: waking the pool would cost more than it saves. Past it, the pool draws it,
// a long record while the console thread goes on recording.
constexpr double SMALL_WORK = 32768.0;
// While the record grows, the triangles recorded are handed to the drawing threads this
// many at a time (the rest at the flush): each hand-over sends the threads waiting for
// work looking through the bands, and a thread that takes a band finds a run of work.
constexpr uint32_t HAND_OVER = 1024;
// The same once the pool draws the record: its threads are awake, and smaller hand-overs
// keep them fed from sooner on.
constexpr uint32_t POOLED_HAND_OVER = 256;
// A record whose first triangles (counted in steps of EARLY_START) already cover this many
// pixels' bounds is taken for a long one and handed to the pool before a whole hand-over.
constexpr uint32_t EARLY_START = 128;
constexpr double LONG_WORK_PART = 4.0; // of the work from which the pool draws a record
// How long a thread out of work spins before it sleeps, in pause steps (each some tens of
// nanoseconds): a wake-up through the system costs more than the gaps between hand-overs in
// a busy frame. Spinning never yields the core through the system (on a busy machine each
// yield is a system call that finds other work and pays a switch), and every step spun is
// paid by every thread waiting, so the spins are short: past them the thread sleeps.
constexpr int SPIN_STEPS = 256;
// The same for a thread in a record that is still growing, waiting for the next hand-over:
// waking a sleeper costs the console thread a system call each time it hands over.
constexpr int RECORD_SPIN_STEPS = 1024;
// The same for a worker out of a record, waiting for the next: a frame draws its records
// one after another, a short gap apart. After a frame's last record the workers sleep
// until the next frame, so that a frame costs about the same processor time on any number
// of threads.
constexpr int NEXT_RECORD_SPIN_STEPS = 512;
// The work (pixels of triangle bounds) that each drawing thread of a record drawn at its
// flush is woken for: a short record is drawn by fewer threads than there are, since each
// thread woken costs a wake-up through the system and the set-ups of the triangles
// crossing its bands.
constexpr double WORK_PER_THREAD = 8.0 * SMALL_WORK;
// Pieces of geometry work waiting to be run or recorded, at most; more wait for the oldest.
constexpr uint64_t MAX_JOBS = 4096;
// Pieces of work waiting that wake the pool to run them beside the recording.
constexpr uint64_t POOL_JOBS = 8;
// Threads (the console thread counted) from which geometry work is handed to the pool.
constexpr int JOB_THREADS = 4;

struct recordedStates {
    hostRenderStates set;  // as set, to tell whether the next triangle's states differ
    hostRenderStates draw; // as drawn: the texture pointer turned to `texture`
    RwRaster texture;      // the texture's raster record as it was (its texels are not copied)
};
// The state blocks' room is taken zeroed from the system and left unwritten (an array made
// by new[] would run each block's member initialisers, writing the whole 1.2 MB at once):
// only the blocks a record uses are touched, each written whole before it is read. A
// plain aggregate, its blocks need no constructor or destructor run.
static_assert(std::is_aggregate_v<recordedStates> &&
              std::is_trivially_destructible_v<recordedStates>);
struct stateBlocksFree {
    void operator()(recordedStates* p) const { std::free(p); }
};

// One piece of geometry work: its input, recorded by the console thread, and the triangles
// it gave, written by the thread that ran it.
struct jobSlot {
    hostRenderJobFn run = nullptr;
    std::unique_ptr<std::max_align_t[]> input;
    size_t inputSize = 0; // bytes room in `input`
    hostRenderOutput out;
    // The work's number plus one once it has run (0 before any): slots are used in turn.
    alignas(64) std::atomic<uint64_t> done{0};
};

// A triangle as recorded: the work's triangles are recorded where the work left them, the
// others in the record's own array.
using recordedTriangle = hostRenderOutput::item;

// What the console thread keeps of a band while it records; the drawing threads never
// read it.
struct bandRecord {
    uint32_t count = 0;  // triangles in the band's list
    uint32_t handed = 0; // of them handed over
};

// Where one worker sleeps between records: each has its own, so that a record drawn by
// fewer threads than there are wakes only those.
struct workerWait {
    alignas(64) std::condition_variable cv;
    std::atomic<int> asleep{0};
};

// What a band shares with the drawing threads, each side on a cache line of its own so
// the console thread's hand-overs and a drawing thread's progress do not collide.
struct bandShare {
    alignas(64) std::atomic<uint32_t> handed{0}; // triangles in the band's list to draw
    alignas(64) std::atomic<uint32_t> drawn{0};  // of them drawn, by the band's holder
    std::atomic<int> held{0};                    // a thread draws the band now
};

// The record and the pool that draws it. The record is written by the console thread only;
// the drawing threads read a band's triangles only once handed over, and each band is held
// by one thread at a time, which draws them in order. What the console thread writes for
// each triangle, what the drawing threads read throughout and each flag of the pool's sit
// on cache lines of their own, so that neither side stalls the other by touching them.
struct tiles {
    // Set while nothing is recorded; read by the drawing threads.
    alignas(64) int threads = 1;
    // The count was left to the program: `policy` chooses how many of the threads draw
    // each record (the console thread's own).
    bool autoThreads = false;
    hostRenderPolicy policy;
    uint64_t nextScheduleNs = 0; // when the console thread's schedule is read next
    // Triangles are recorded (else drawn where submitted, as on one thread): while the
    // machine leaves the process more than one core. Changed only with nothing recorded.
    bool recordOn = true;
    int bandCount = 0;
    int height = 0;          // the target's rows the bands cut up
    std::vector<int> tops;   // each band's first row, and the height after the last band
    std::vector<int> bandOf; // each row's band
    std::unique_ptr<recordedStates[], stateBlocksFree> stateBlocks;
    std::unique_ptr<recordedTriangle[]> triangles;
    std::unique_ptr<bandShare[]> shares;
    // Every band's list of the triangles reaching it, in the order recorded: MAX_RECORDED
    // entries a band, LIST_STRIDE apart.
    std::unique_ptr<const recordedTriangle*[]> lists;
    size_t bandRoom = 0; // bands `shares` and `lists` hold room for
    // Every entry of the record by its place, for a record drawn by the console thread alone:
    // in the order recorded over the whole target, each triangle set up once, where band by
    // band one crossing band edges is set up in every band it reaches. Left unwritten: its
    // pages are touched as records grow, and stay.
    std::unique_ptr<const recordedTriangle*[]> order;

    // Written by the console thread once a record, read for every piece of work it
    // records: away from the counts below, which a drawing thread writes as it records.
    bool pooled = false; // the pool was woken for this record
    // Where the pool was woken while the record grew and the count is the program's: the
    // clock, the process's CPU time and the console thread's own when it was, for the policy.
    uint64_t pooledAtNs = 0, pooledAtCpuNs = 0, pooledAtOwnNs = 0, pooledAtJobNs = 0;
    // The pool drew a record since the target was last cleared whole.
    bool longSinceClear = false;

    // Written by the thread holding `recording`: the console thread, or a drawing thread
    // recording work that has run.
    alignas(64) uint32_t stateCount = 0;
    uint32_t triangleCount = 0; // recorded, the work's too
    uint32_t ownCount = 0;      // in `triangles`
    double work = 0.0;          // the recorded triangles' bounds, in pixels (rows by columns)
    uint32_t unhanded = 0;      // triangles recorded since the last hand-over
    std::vector<bandRecord> bands;
    // The record's work by rows, as changes from one row to the next: each triangle's
    // pixels on the rows it reaches. Its set-ups are counted by the triangles starting and
    // ending on each row (as each band they reach sets them up).
    std::vector<double> rowWork;
    std::vector<uint32_t> rowStarts, rowEnds; // triangles whose first, and last, row it is
    std::vector<int> cutTops;                 // the bands cut for the next record
    // The bands last used on targets of other heights, by height (a few, the latest last).
    std::vector<std::pair<int, std::vector<int>>> cutsByHeight;

    alignas(64) std::mutex lock;
    std::condition_variable wake;
    std::vector<std::thread> workers;
    // Workers out of a record wait on their own for the next (the console thread's unused).
    workerWait jobWaits[MAX_THREADS];
    // Each worker's thread id (0 until it has started), for its schedule's figures.
    std::atomic<int> workerTids[MAX_THREADS] = {};
    alignas(64) std::atomic<int> sleepers{0}; // threads asleep on `wake`
    // Threads drawing the current record, the console thread counted: workers 1 to
    // poolSize - 1 join it (changed under `lock`).
    std::atomic<int> poolSize{0};
    // What waiting has cost, for the benchmarks: the CPU time spun (every thread's, in
    // nanoseconds), and the times a thread went to sleep.
    alignas(64) std::atomic<uint64_t> spinCpuNs{0};
    std::atomic<uint64_t> sleeps{0};
    // The CPU time the pool's workers spent running geometry work (the console thread's
    // own, were it drawn alone), in nanoseconds.
    std::atomic<uint64_t> workerJobCpuNs{0};
    // Counts the records the pool draws; a worker joins each once, while it is active.
    alignas(64) std::atomic<uint64_t> job{0};
    std::atomic<bool> active{false}; // changed under `lock`
    std::atomic<bool> stopping{false};
    alignas(64) std::atomic<bool> finishing{false}; // every triangle of the record is handed over
    std::atomic<uint32_t> handOvers{0}; // counts hand-overs, for threads waiting for work
    // Every triangle placed before this in the record is handed over, in every band it
    // reaches (set after the bands' own counts).
    std::atomic<uint32_t> handedPlace{0};
    alignas(64) std::atomic<int> busy{0}; // workers in the current record (joining under `lock`)

    // Geometry work, numbered in the order recorded: slot number % MAX_JOBS. Published by
    // the console thread, claimed by whichever thread runs it, and recorded (its triangles
    // added) in order by the thread holding `recording`, after which its slot is free again.
    std::unique_ptr<jobSlot[]> jobs;
    alignas(64) std::atomic<uint64_t> published{0};
    alignas(64) std::atomic<uint64_t> claimed{0};
    alignas(64) std::atomic<uint64_t> merged{0};
    // Read by the console thread for every piece of work it records: on a line of their own,
    // away from `merged`, which the drawing threads write as they record.
    // Work whose triangles are drawn: its slot is free (the console thread's).
    alignas(64) uint64_t drawnThrough = 0;
    // The number of the work that takes the first slot. Once every piece of work is drawn the
    // console thread moves it to the next number, before that is published, so each record
    // starts again at the first slot and only as many slots keep their rooms as one record
    // uses at most (not every slot in turn over a long run).
    std::atomic<uint64_t> firstSlotWork{0};
    // Held by the thread that writes the record. The console thread holds it through each
    // of its calls that record or draw; a drawing thread takes it only when free, to record
    // the triangles of work that has run, and only while the pool draws the record, never
    // so far as to fill it.
    alignas(64) std::atomic<bool> recording{false};
    bool consoleHolds = false; // the console thread's own

    ~tiles() { stopWorkers(); }

    void stopWorkers() {
        stopping.store(true);
        { std::lock_guard<std::mutex> l(lock); }
        wake.notify_all();
        for (workerWait& w : jobWaits)
            w.cv.notify_all();
        for (std::thread& t : workers)
            t.join();
        workers.clear();
        for (std::atomic<int>& tid : workerTids)
            tid.store(0, std::memory_order_relaxed);
        stopping.store(false);
    }
};

tiles sTiles;

// The slot of work number n: read after `published` shows n, so firstSlotWork is the one
// it was published under.
jobSlot& slotOf(uint64_t n) {
    return sTiles.jobs[(n - sTiles.firstSlotWork.load(std::memory_order_relaxed)) % MAX_JOBS];
}

// The work from which the pool draws a record, and the most threads that draw one (the
// console thread counted): as measured where the count was left to the program.
double poolFrom() {
    return sTiles.autoThreads ? sTiles.policy.threshold() : SMALL_WORK;
}
int poolCap() {
    return sTiles.autoThreads ? std::min(sTiles.threads, sTiles.policy.cores()) : sTiles.threads;
}
bool poolAllowed() {
    return poolCap() > 1;
}

uint64_t clockNs(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

// Adds a thread's time run and time waited for a core (the kernel's schedstat: both in
// nanoseconds since the thread started) to `run` and `wait`; false when unreadable.
bool addSchedule(const char* path, uint64_t& run, uint64_t& wait) {
    std::FILE* f = std::fopen(path, "r");
    if (!f)
        return false;
    unsigned long long r = 0, w = 0;
    const bool read = std::fscanf(f, "%llu %llu", &r, &w) == 2;
    std::fclose(f);
    if (read)
        run += r, wait += w;
    return read;
}

// Where the count was left to the program, reads now and then the time run and the time
// waited for a core of the console thread and of every drawing thread together, for the
// policy. The workers' count: a worker woken for a record on a saturated machine waits
// for a core while the frame waits for its bands, and that wait shows in its own figures
// far more than in the console thread's, which the scheduler favours as it wakes from its
// short waits for the pool.
void readSchedule(uint64_t now) {
    if (now < sTiles.nextScheduleNs)
        return;
    sTiles.nextScheduleNs = now + hostRenderPolicy::SHARE_WINDOW_NS / 2;
    uint64_t run = 0, wait = 0;
    if (!addSchedule("/proc/thread-self/schedstat", run, wait))
        return;
    for (size_t i = 0; i < sTiles.workers.size(); i++) {
        const int tid = sTiles.workerTids[i + 1].load(std::memory_order_relaxed);
        if (tid <= 0)
            continue;
        char path[64];
        std::snprintf(path, sizeof path, "/proc/self/task/%d/schedstat", tid);
        addSchedule(path, run, wait);
    }
    sTiles.policy.noteSchedule(now, run, wait);
}

inline void spinPause() {
#if defined(__SSE2__)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}

// The calling thread's CPU time, in nanoseconds.
uint64_t threadCpuNs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

// Waits until `ready` holds: spinning at most `spin` pause steps, then asleep on `cv`,
// counted in `asleep`. Whatever makes `ready` hold wakes the sleepers after (wakeSleepers,
// or wakeJob for workers waiting for a record). The CPU time the spin cost the thread is
// counted for the benchmarks (hostRenderGetWaitStats): on a busy machine a spinning thread
// loses its core now and then, which costs it nothing.
template <class Ready>
void waitUntil(Ready ready, int spin = SPIN_STEPS, std::condition_variable& cv = sTiles.wake,
               std::atomic<int>& asleep = sTiles.sleepers) {
    if (ready())
        return;
    const uint64_t start = threadCpuNs();
    bool woke = false;
    for (int i = 0; i < spin; i++) {
        spinPause();
        if (ready()) {
            woke = true;
            break;
        }
    }
    sTiles.spinCpuNs.fetch_add(threadCpuNs() - start, std::memory_order_relaxed);
    if (woke)
        return;
    sTiles.sleeps.fetch_add(1, std::memory_order_relaxed);
    std::unique_lock<std::mutex> l(sTiles.lock);
    // Counted before `ready` is looked at again, so a change made after this look sees the
    // sleeper and takes the lock, which it gets only once this thread waits.
    asleep.fetch_add(1);
    cv.wait(l, ready);
    asleep.fetch_sub(1);
}

void wakeSleepers() {
    // Whatever the caller stored to make a sleeper's condition hold (some with release
    // order only) is seen before the count of sleepers is read: else a thread counted in
    // just now could miss it and this call miss the thread.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (sTiles.sleepers.load() == 0)
        return;
    { std::lock_guard<std::mutex> l(sTiles.lock); }
    sTiles.wake.notify_all();
}

// Wakes the workers of the record's pool asleep waiting for a record, all at once: woken
// one by one, each waking the next as it joined, the last joined a wake-up's time after
// the one before, and a wake-up through the system can take a long while on a busy
// machine. (A worker that joins wakes any still asleep too.) Workers past the pool's size
// sleep on.
void wakeJob() {
    const int n = sTiles.poolSize.load();
    bool any = false;
    for (int i = 1; i < n; i++)
        any |= sTiles.jobWaits[i].asleep.load() != 0;
    if (!any)
        return;
    { std::lock_guard<std::mutex> l(sTiles.lock); }
    for (int i = 1; i < n; i++)
        if (sTiles.jobWaits[i].asleep.load() != 0)
            sTiles.jobWaits[i].cv.notify_one();
}

// The rows a triangle can reach on a target of `height` rows: those whose pixel centres
// (half a row down) lie between its corners, taken an eighth of a pixel wider each way,
// more than the rasteriser's rounding of them to sixteenths of a pixel moves them; none
// (first past last) when it reaches none. A row the triangle's corners reach but whose
// centres they pass by gets no pixel of it, and a band that holds only such a row would
// set the triangle up for nothing, as small triangles crossing band edges often would.
void findRows(recordedTriangle& t, int height) {
    const hostRenderVertex &a = t.v[0], &b = t.v[1], &c = t.v[2];
    const double top = std::ceil(static_cast<double>(std::min({a.y, b.y, c.y})) - 0.625);
    const double bottom = std::floor(static_cast<double>(std::max({a.y, b.y, c.y})) - 0.375);
    t.first = static_cast<int>(std::max(top, 0.0));
    t.last = static_cast<int>(std::min(bottom, static_cast<double>(height - 1)));
    if (t.first > t.last) {
        t.first = 1;
        t.last = 0;
        return;
    }
    t.wide =
        std::clamp(std::max({a.x, b.x, c.x}) - std::min({a.x, b.x, c.x}) + 2.0f, 1.0f, 4096.0f);
}

// True on the pool's workers.
thread_local bool tWorker = false;

uint64_t threadCpuNs();

// Runs the oldest piece of geometry work no thread has taken; false when there is none.
bool runJob() {
    uint64_t c = sTiles.claimed.load(std::memory_order_relaxed);
    while (c < sTiles.published.load(std::memory_order_acquire)) {
        if (sTiles.claimed.compare_exchange_weak(c, c + 1, std::memory_order_acq_rel)) {
            jobSlot& slot = slotOf(c);
            const uint64_t cpu0 = tWorker && sTiles.autoThreads ? threadCpuNs() : 0;
            slot.out.states.clear();
            slot.out.items.clear();
            slot.run(slot.input.get(), slot.out);
            for (recordedTriangle& t : slot.out.items)
                findRows(t, sTiles.height);
            if (cpu0)
                sTiles.workerJobCpuNs.fetch_add(threadCpuNs() - cpu0, std::memory_order_relaxed);
            slot.done.store(c + 1, std::memory_order_release);
            // The console thread may sleep waiting for it (mergeJobs, mergeAll).
            wakeSleepers();
            return true;
        }
    }
    return false;
}

bool mergeWaiting();
bool workerMerge();

bool jobsWaiting() {
    return sTiles.claimed.load(std::memory_order_relaxed) <
           sTiles.published.load(std::memory_order_relaxed);
}

// Triangles ahead in a band's list whose bytes are asked for before they are drawn.
constexpr uint32_t PREFETCH_AHEAD = 2;

inline void prefetchTriangle(const recordedTriangle* t) {
    const char* p = reinterpret_cast<const char*>(t);
    for (size_t at = 0; at < sizeof *t; at += 64)
        __builtin_prefetch(p + at);
    __builtin_prefetch(p + sizeof *t - 1);
}

// Bands drawn together at most by one thread: a triangle reaching two of them is set up and
// drawn once over both rather than once in each.
constexpr int MAX_JOINED = 2;

bool bandWaits(int band) {
    const bandShare& share = sTiles.shares[band];
    return share.handed.load(std::memory_order_acquire) !=
           share.drawn.load(std::memory_order_relaxed);
}

bool holdBand(int band) {
    std::atomic<int>& held = sTiles.shares[band].held;
    return held.load(std::memory_order_relaxed) == 0 &&
           held.exchange(1, std::memory_order_acquire) == 0;
}

// Triangles gathered from a band's list, drawn together: a run of them drawn with the same
// states is set up several at a time, as one thread's batches are. Entries are drawn in the
// order added; a clear, or other states, draws those gathered first.
constexpr int REPLAY_BATCH = 32;
struct replayBatch {
    alignas(64) hostRenderVertex verts[3 * REPLAY_BATCH];
    float flats[REPLAY_BATCH][4];
    int32_t from[REPLAY_BATCH], to[REPLAY_BATCH];
    int count = 0;
    uint32_t current = UINT32_MAX; // the states the thread draws with now

    void draw() {
        if (count != 0)
            hostRenderDrawRowsBatch(verts, flats, from, to, static_cast<size_t>(count));
        count = 0;
    }
    // One recorded entry on rows first to last.
    void add(const recordedTriangle& t, int first, int last) {
        if (t.states == CLEAR) {
            draw();
            hostRenderClearRows(t.clear.colour, t.clear.bytes, t.clear.depth, first, last);
            return;
        }
        if (t.states != current) {
            draw();
            current = t.states;
            hostRenderUseStates(sTiles.stateBlocks[current].draw);
        }
        std::memcpy(&verts[3 * count], t.v, sizeof t.v);
        std::memcpy(flats[count], t.flat, sizeof flats[count]);
        from[count] = first;
        to[count] = last;
        if (++count == REPLAY_BATCH)
            draw();
    }
};

// Draws the triangles handed to a band the calling thread holds.
void drawHeld(int band) {
    bandShare& share = sTiles.shares[band];
    const int first = sTiles.tops[band];
    const int last = sTiles.tops[band + 1] - 1;
    const recordedTriangle* const* list =
        sTiles.lists.get() + static_cast<size_t>(band) * LIST_STRIDE;
    uint32_t drawn = share.drawn.load(std::memory_order_relaxed);
    replayBatch batch;
    for (uint32_t handed = share.handed.load(std::memory_order_acquire);
         drawn != handed && !sTiles.stopping.load(std::memory_order_relaxed);
         handed = share.handed.load(std::memory_order_acquire)) {
        for (; drawn != handed && !sTiles.stopping.load(std::memory_order_relaxed); drawn++) {
            // A triangle was written on another core, most often: its lines are asked for
            // a few triangles ahead, so they arrive while those before are drawn.
            if (handed - drawn > PREFETCH_AHEAD)
                prefetchTriangle(list[drawn + PREFETCH_AHEAD]);
            batch.add(*list[drawn], first, last);
        }
    }
    batch.draw();
    share.drawn.store(drawn, std::memory_order_relaxed);
}

// Draws the triangles handed to `count` bands from `band` on, which the calling thread
// holds, as one band: in the order they were recorded, each once over the rows of the bands
// it is next in (those it reaches and was not drawn in alone before).
// A triangle is drawn only once every band it reaches has it handed over (its place is
// under the record's handed place), and only when it heads the list of each of them, so
// each band's pixels still get their triangles in its own list's order; one reaching none
// of a band's rows draws nothing there.
void drawJoined(int band, int count) {
    const recordedTriangle* const* lists[MAX_JOINED];
    uint32_t drawn[MAX_JOINED], handed[MAX_JOINED];
    for (int k = 0; k < count; k++) {
        lists[k] = sTiles.lists.get() + static_cast<size_t>(band + k) * LIST_STRIDE;
        drawn[k] = sTiles.shares[band + k].drawn.load(std::memory_order_relaxed);
    }
    replayBatch batch;
    for (bool drew = true; drew && !sTiles.stopping.load(std::memory_order_relaxed);) {
        drew = false;
        // The bands' own counts, read after the handed place, hold every triangle under it.
        const uint32_t until = sTiles.handedPlace.load(std::memory_order_acquire);
        for (int k = 0; k < count; k++)
            handed[k] = sTiles.shares[band + k].handed.load(std::memory_order_acquire);
        while (!sTiles.stopping.load(std::memory_order_relaxed)) {
            const recordedTriangle* next = nullptr;
            for (int k = 0; k < count; k++) {
                if (drawn[k] == handed[k])
                    continue;
                if (handed[k] - drawn[k] > PREFETCH_AHEAD)
                    prefetchTriangle(lists[k][drawn[k] + PREFETCH_AHEAD]);
                const recordedTriangle* head = lists[k][drawn[k]];
                if (head->place < until && (next == nullptr || head->place < next->place))
                    next = head;
            }
            if (next == nullptr)
                break;
            // Over the bands it heads: in a band drawn alone before, it may be drawn already.
            int from = count, to = -1;
            for (int k = 0; k < count; k++)
                if (drawn[k] != handed[k] && lists[k][drawn[k]] == next) {
                    drawn[k]++;
                    from = std::min(from, k);
                    to = k;
                }
            batch.add(*next, sTiles.tops[band + from], sTiles.tops[band + to + 1] - 1);
            drew = true;
        }
    }
    batch.draw();
    for (int k = 0; k < count; k++)
        sTiles.shares[band + k].drawn.store(drawn[k], std::memory_order_relaxed);
}

// Draws the triangles handed to a band that no other thread holds; false when it has none
// waiting or another thread holds it. While the record still grows, the next band is drawn
// with it when it has triangles waiting and no other thread holds it: triangles crossing
// from one to the other are set up once. Once every triangle is handed over, the bands are
// drawn one by one, so that the last of the work is shared out among the most threads.
bool drawBand(int band) {
    if (!bandWaits(band) || !holdBand(band))
        return false;
    int count = 1;
    while (count < MAX_JOINED && band + count < sTiles.bandCount &&
           !sTiles.finishing.load(std::memory_order_relaxed) && bandWaits(band + count) &&
           holdBand(band + count))
        count++;
    hostRenderHoldChoice(true);
    if (count == 1)
        drawHeld(band);
    else
        drawJoined(band, count);
    hostRenderHoldChoice(false);
    for (int k = 0; k < count; k++)
        sTiles.shares[band + k].held.store(0, std::memory_order_release);
    return true;
}

// Draws bands of the record, starting at `start`, until every triangle handed over is drawn
// or held by another thread; false when it drew nothing.
bool drawPass(int start) {
    bool drew = false;
    const int count = sTiles.bandCount;
    for (int i = 0; i < count; i++) {
        int band = start + i;
        if (band >= count)
            band -= count;
        drew |= drawBand(band);
    }
    return drew;
}

// Draws the record's bands while there are any, until the record is finished and nothing
// is left to take.
void drawRecord(int start) {
    // While there is nothing else to do, work that has run waits to be recorded and the
    // console thread holds the record, this thread tries again for the record until then;
    // past it, it waits for a hand-over or new work (asleep once its spin is over).
    bool idle = false;
    int tries = 0; // looks left in which waiting work is taken as ready
    for (;;) {
        // The pool stopping (the program ending while a record was still growing) leaves
        // the rest undrawn.
        if (sTiles.stopping.load())
            return;
        const uint32_t seen = sTiles.handOvers.load();
        const bool finishing = sTiles.finishing.load();
        // Geometry work that has run is recorded first: the bands wait for its triangles,
        // and one thread at a time records. Then the bands, and work is run when there is
        // nothing to draw, so that drawing goes on beside the recording.
        if (workerMerge() || drawPass(start)) {
            idle = false;
            continue;
        }
        if (runJob()) {
            workerMerge();
            idle = false;
            continue;
        }
        // The pass began after the last hand-over was seen: nothing is left but what
        // other threads hold, which they finish.
        if (finishing)
            return;
        if (!idle) {
            idle = true;
            tries = RECORD_SPIN_STEPS;
        }
        waitUntil(
            [&] {
                return sTiles.finishing.load() || sTiles.stopping.load() ||
                       sTiles.handOvers.load() != seen || jobsWaiting() ||
                       (mergeWaiting() &&
                        (!sTiles.recording.load(std::memory_order_relaxed) || --tries > 0));
            },
            RECORD_SPIN_STEPS);
    }
}

void workerLoop(int index) {
    sTiles.workerTids[index].store(static_cast<int>(gettid()), std::memory_order_relaxed);
    tWorker = true;
    uint64_t seen = 0;
    for (;;) {
        waitUntil(
            [&] {
                return sTiles.stopping.load() ||
                       (sTiles.active.load() && sTiles.job.load() != seen &&
                        index < sTiles.poolSize.load());
            },
            NEXT_RECORD_SPIN_STEPS, sTiles.jobWaits[index].cv, sTiles.jobWaits[index].asleep);
        if (sTiles.stopping.load())
            return;
        {
            std::lock_guard<std::mutex> l(sTiles.lock);
            // The record may have been drawn and ended since.
            if (!sTiles.active.load() || sTiles.job.load() == seen ||
                index >= sTiles.poolSize.load())
                continue;
            seen = sTiles.job.load();
            sTiles.busy.fetch_add(1);
        }
        wakeJob();
        // Threads start on different bands, so they do not all queue for the first.
        drawRecord(sTiles.bandCount > 0 ? (index * sTiles.bandCount / sTiles.poolSize.load()) : 0);
        sTiles.busy.fetch_sub(1);
        wakeSleepers();
    }
}

void handOver(int band) {
    bandRecord& r = sTiles.bands[band];
    r.handed = r.count;
    sTiles.shares[band].handed.store(r.count, std::memory_order_release);
}

// Hands every band's new triangles to the drawing threads.
void handOverBands() {
    sTiles.unhanded = 0;
    for (int b = 0; b < sTiles.bandCount; b++)
        if (sTiles.bands[b].handed != sTiles.bands[b].count)
            handOver(b);
    sTiles.handedPlace.store(sTiles.triangleCount, std::memory_order_release);
}

// The same, and wakes the pool's threads waiting for work.
void handOverAll() {
    handOverBands();
    sTiles.handOvers.fetch_add(1);
    wakeSleepers();
}

// Hands the record over and wakes the pool to draw it, `size` threads with the console
// thread (every thread when not given).
void startPool(int size = MAX_THREADS) {
    sTiles.pooled = true;
    if (sTiles.autoThreads && !sTiles.finishing.load(std::memory_order_relaxed)) {
        sTiles.pooledAtNs = clockNs(CLOCK_MONOTONIC);
        sTiles.pooledAtCpuNs = clockNs(CLOCK_PROCESS_CPUTIME_ID);
        sTiles.pooledAtOwnNs = threadCpuNs();
        sTiles.pooledAtJobNs = sTiles.workerJobCpuNs.load(std::memory_order_relaxed);
    }
    const int wanted = std::min(sTiles.threads, sTiles.bandCount) - 1;
    while (static_cast<int>(sTiles.workers.size()) < wanted) {
        const int index = static_cast<int>(sTiles.workers.size()) + 1;
        sTiles.workers.emplace_back(workerLoop, index);
    }
    handOverBands();
    {
        std::lock_guard<std::mutex> l(sTiles.lock);
        sTiles.job.fetch_add(1);
        sTiles.poolSize.store(std::clamp(size, 1, std::min(poolCap(), sTiles.bandCount)));
        sTiles.active.store(true);
    }
    wakeJob();
}

bool sameStates(const recordedStates& r, const hostRenderStates& s) {
    if (std::memcmp(&r.set, &s, sizeof(s)) != 0)
        return false;
    return !s.textureRaster || std::memcmp(&r.texture, s.textureRaster, sizeof(RwRaster)) == 0;
}

void clearRecord() {
    sTiles.handedPlace.store(0, std::memory_order_relaxed);
    sTiles.stateCount = 0;
    sTiles.triangleCount = 0;
    sTiles.ownCount = 0;
    sTiles.work = 0.0;
    sTiles.pooled = false;
    sTiles.unhanded = 0;
    for (int b = 0; b < sTiles.bandCount; b++) {
        sTiles.bands[b].count = sTiles.bands[b].handed = 0;
        sTiles.shares[b].handed.store(0, std::memory_order_relaxed);
        sTiles.shares[b].drawn.store(0, std::memory_order_relaxed);
    }
}

// Forgets the record's work by rows.
void clearRowWork() {
    std::fill(sTiles.rowWork.begin(), sTiles.rowWork.end(), 0.0);
    std::fill(sTiles.rowStarts.begin(), sTiles.rowStarts.end(), 0u);
    std::fill(sTiles.rowEnds.begin(), sTiles.rowEnds.end(), 0u);
}

// Sets the bands to start at the given rows (nothing is recorded).
void setBands(const std::vector<int>& tops) {
    sTiles.tops = tops;
    sTiles.bandCount = static_cast<int>(tops.size()) - 1;
    for (int b = 0; b < sTiles.bandCount; b++)
        for (int y = tops[b]; y < tops[b + 1]; y++)
            sTiles.bandOf[y] = b;
}

// Makes ready for a target of `height` rows, cut into even bands (nothing is recorded).
void newHeight(int height) {
    sTiles.height = height;
    // Room for the most bands the target can be cut into.
    const size_t most = static_cast<size_t>((height + MIN_ROWS - 1) / MIN_ROWS);
    sTiles.bands.assign(most, bandRecord{});
    // The bands' lists and shares are kept for the program's life, grown only when a target
    // has more rows than any before: a frame that draws into targets of several heights
    // (shadows, the screen) changes height several times, and room given back and taken
    // again each time would be faulted in afresh at every frame.
    if (most > sTiles.bandRoom) {
        sTiles.shares.reset(new bandShare[most]);
        // Left unwritten: a band's pages are touched as its list grows, and stay.
        sTiles.lists.reset(new const recordedTriangle*[most * LIST_STRIDE]);
        sTiles.bandRoom = most;
    }
    for (size_t b = 0; b < most; b++) {
        sTiles.shares[b].handed.store(0, std::memory_order_relaxed);
        sTiles.shares[b].drawn.store(0, std::memory_order_relaxed);
        sTiles.shares[b].held.store(0, std::memory_order_relaxed);
    }
    sTiles.bandOf.assign(static_cast<size_t>(height), 0);
    sTiles.rowWork.assign(static_cast<size_t>(height) + 1, 0.0);
    sTiles.rowStarts.assign(static_cast<size_t>(height) + 1, 0);
    sTiles.rowEnds.assign(static_cast<size_t>(height) + 1, 0);
    sTiles.longSinceClear = false;
    // The bands last cut for a target of this height, when it had one.
    for (const auto& [rows, cut] : sTiles.cutsByHeight)
        if (rows == height) {
            setBands(cut);
            return;
        }
    std::vector<int> tops;
    for (int y = 0; y < height; y += BAND_ROWS)
        tops.push_back(y);
    tops.push_back(height);
    setBands(tops);
}

// Keeps the bands cut for the target's height, for when a target of that height is drawn
// again (a frame goes from one target to another and back).
void keepCut() {
    if (sTiles.height <= 0)
        return;
    auto& kept = sTiles.cutsByHeight;
    for (auto& [rows, cut] : kept)
        if (rows == sTiles.height) {
            cut = sTiles.tops;
            return;
        }
    if (kept.size() >= KEPT_CUTS)
        kept.erase(kept.begin());
    kept.emplace_back(sTiles.height, sTiles.tops);
}

// The work of rows a to b (a band's) as the last record left it: their pixels, a set-up for
// every triangle reaching them (one crossing a band edge is set up in each band it reaches)
// and the floor for every row.
struct bandCost {
    const double* pixels;   // pixels before each row (height + 1)
    const uint32_t* starts; // triangles whose first row is before each row
    const uint32_t* ends;   // triangles whose last row is before each row
    double floor;
    double operator()(int a, int b) const {
        const double setUps = static_cast<double>(starts[b + 1] - ends[a]);
        return pixels[b + 1] - pixels[a] + SET_UP_WORK * setUps + floor * (b - a + 1);
    }
};

// Cuts the target into bands of at most `cap` work each, as few as may be (each of at least
// MIN_ROWS rows, unless one band holds them all), and returns how many; stops counting past
// `limit`. The bands' first rows go to `tops` (the height after the last) when given.
int cutAt(const bandCost& cost, double cap, int limit, std::vector<int>* tops) {
    const int height = sTiles.height;
    int a = 0, n = 1;
    if (tops) {
        tops->clear();
        tops->push_back(0);
    }
    while (height - a >= 2 * MIN_ROWS && cost(a, height - 1) > cap) {
        if (n >= limit)
            return limit + 1;
        // The band's last row b: the most rows within the cap, found by halving the rows
        // between the least band and the most that leaves the next its MIN_ROWS.
        int b = a + MIN_ROWS - 1, over = height - MIN_ROWS;
        while (over - b > 1) {
            const int mid = (b + over) / 2;
            if (cost(a, mid) <= cap)
                b = mid;
            else
                over = mid;
        }
        a = b + 1;
        n++;
        if (tops)
            tops->push_back(a);
    }
    if (tops)
        tops->push_back(height);
    return n;
}

// The least cap on a band's work that cuts no more than `wanted` bands, to a thousandth: the
// bands together hold at least the work of one, so no cap under its share does.
double leastCap(const bandCost& cost, int wanted) {
    double lo = cost(0, sTiles.height - 1) / wanted, hi = lo;
    while (cutAt(cost, hi, wanted, nullptr) > wanted)
        hi *= 2.0;
    while (hi - lo > hi * 1e-3) {
        const double mid = 0.5 * (lo + hi);
        if (cutAt(cost, mid, wanted, nullptr) <= wanted)
            hi = mid;
        else
            lo = mid;
    }
    return hi;
}

// Cuts the bands again for the next record by the work of the one just drawn (nothing is
// recorded), so that the band holding the most work holds as little as it can. A triangle
// reaching several bands is set up in each, so a band's work counts every triangle reaching
// it: thin bands where triangles are tall hold more than their pixels.
void cutByWork() {
    const int height = sTiles.height;
    std::vector<double>& pixels = sTiles.rowWork;
    std::vector<uint32_t>& starts = sTiles.rowStarts;
    std::vector<uint32_t>& ends = sTiles.rowEnds;
    // The changes from row to row, and the triangles starting and ending on each row, to
    // the totals before each row.
    double row = 0.0, total = 0.0;
    uint32_t started = 0, ended = 0;
    for (int y = 0; y <= height; y++) {
        const double change = pixels[y];
        pixels[y] = total;
        row += change;
        total += std::max(row, 0.0);
        const uint32_t s = starts[y], e = ends[y];
        starts[y] = started;
        ends[y] = ended;
        started += s;
        ended += e;
    }
    total = pixels[height] + SET_UP_WORK * starts[height];
    // Rows drawn on little are not free: a floor keeps bands there from growing too tall.
    const bandCost cost{pixels.data(), starts.data(), ends.data(), total / height / 8.0 + 1.0};
    const int most = std::max(height / MIN_ROWS, 1);
    const int wanted = std::clamp(sTiles.threads * BANDS_PER_THREAD, 1, most);
    std::vector<int>& tops = sTiles.cutTops;
    cutAt(cost, leastCap(cost, wanted), wanted, &tops);
    clearRowWork();
    setBands(tops);
}

} // namespace

void hostRenderSetThreads(int count) {
    count = std::clamp(count, 1, MAX_THREADS);
    sTiles.autoThreads = false;
    if (count == sTiles.threads)
        return;
    hostRenderTilesFlush();
    sTiles.stopWorkers();
    sTiles.threads = count;
    // The bands were cut for the old count.
    sTiles.cutsByHeight.clear();
}

void hostRenderSetThreadsAuto() {
    const int cores = hostRenderDefaultThreads();
    hostRenderSetThreads(cores);
    sTiles.autoThreads = cores > 1;
    sTiles.policy = hostRenderPolicy(cores);
    sTiles.nextScheduleNs = 0;
    sTiles.recordOn = true;
}

bool hostRenderThreadsAuto() {
    return sTiles.autoThreads;
}

int hostRenderGetThreads() {
    return sTiles.threads;
}

hostRenderWaitStats hostRenderGetWaitStats() {
    return {static_cast<double>(sTiles.spinCpuNs.load()) * 1e-9, sTiles.sleeps.load()};
}

int hostRenderDefaultThreads() {
    // The cores the process may run on (those it is pinned to), else the machine's.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return std::clamp(CPU_COUNT(&set), 1, MAX_THREADS);
    const unsigned n = std::thread::hardware_concurrency();
    return std::clamp(static_cast<int>(n), 1, MAX_THREADS);
}

bool hostRenderTilesRecording() {
    return sTiles.autoThreads ? sTiles.recordOn : sTiles.threads > 1;
}

namespace {

void drawRecorded();

// Makes ready for a target of `height` rows, drawing what is recorded for another first.
void useHeight(int height) {
    if (height != sTiles.height) {
        hostRenderTilesFlush();
        keepCut();
        newHeight(height);
    }
    if (!sTiles.triangles) {
        sTiles.triangles.reset(new recordedTriangle[MAX_RECORDED]);
        sTiles.order.reset(new const recordedTriangle*[MAX_RECORDED]);
        auto* blocks =
            static_cast<recordedStates*>(std::calloc(MAX_STATE_BLOCKS, sizeof(recordedStates)));
        if (!blocks) {
            std::fprintf(stderr, "hostRenderTiles: out of memory for the record's states\n");
            std::abort();
        }
        sTiles.stateBlocks.reset(blocks);
    }
}

// Readies the record for a triangle drawn with `states`, drawing it first when full;
// `knownSame` tells that they are those of the triangle recorded just before, which spares
// comparing them. True when they need a state block of their own.
bool prepare(const hostRenderStates& states, bool knownSame) {
    bool newStates = sTiles.stateCount == 0 ||
                     (!knownSame && !sameStates(sTiles.stateBlocks[sTiles.stateCount - 1], states));
    if (sTiles.triangleCount >= MAX_RECORDED || sTiles.ownCount >= MAX_RECORDED ||
        (newStates && sTiles.stateCount >= MAX_STATE_BLOCKS)) {
        drawRecorded();
        newStates = true;
    }
    return newStates;
}

void addToBands(recordedTriangle& t);

// Records a triangle whose rows are found, after prepare; false when it reaches no row.
// It stays where it is until drawn.
bool recordTriangle(recordedTriangle& t, const hostRenderStates& states, bool newStates) {
    const int first = t.first, last = t.last;
    if (first > last)
        return false;
    const double wide = t.wide;
    sTiles.work += (last - first + 1) * wide;
    // A triangle covers about half its bounds.
    sTiles.rowWork[first] += wide * 0.5;
    sTiles.rowWork[last + 1] -= wide * 0.5;
    sTiles.rowStarts[first]++;
    sTiles.rowEnds[last]++;
    if (newStates) {
        recordedStates& r = sTiles.stateBlocks[sTiles.stateCount++];
        r.set = states;
        r.texture = states.textureRaster ? *states.textureRaster : RwRaster{};
        r.draw = states;
        // Textures are drawn from the raster records as they were when recorded.
        if (states.textureRaster)
            r.draw.textureRaster = &r.texture;
    }
    t.states = sTiles.stateCount - 1;
    addToBands(t);
    return true;
}

// Adds a recorded entry to the lists of the bands it reaches, and hands the record over or
// starts the pool when it has grown enough.
void addToBands(recordedTriangle& t) {
    t.place = sTiles.triangleCount++;
    sTiles.order[t.place] = &t;
    for (int band = sTiles.bandOf[t.first], end = sTiles.bandOf[t.last]; band <= end; band++) {
        sTiles.lists[static_cast<size_t>(band) * LIST_STRIDE + sTiles.bands[band].count++] = &t;
    }
    // A record shorter than a hand-over wakes the pool only at its flush, once: most of a
    // frame's records are. A long one wakes it as soon as its work shows it will be long,
    // so that its geometry work is handed to the pool from then on.
    ++sTiles.unhanded;
    if (sTiles.pooled) {
        if (sTiles.unhanded >= POOLED_HAND_OVER)
            handOverAll();
        return;
    }
    if (sTiles.unhanded < HAND_OVER) {
        if (sTiles.unhanded % EARLY_START == 0 && sTiles.work >= LONG_WORK_PART * poolFrom() &&
            poolAllowed())
            startPool();
        return;
    }
    if (sTiles.work >= poolFrom() && poolAllowed())
        startPool();
}

// Triangles ahead in a work's output whose lines are asked for as it is recorded.
constexpr size_t MERGE_AHEAD = 4;

// Records the triangles of the geometry work that has run, oldest first, up to the first
// that has not; with `all`, runs or waits for the rest and records them too. The caller
// holds `recording`; a drawing thread (`worker`) stops before work that could fill the
// record, which only the console thread may draw.
void mergeJobs(bool all, bool worker = false) {
    uint64_t merged = sTiles.merged.load(std::memory_order_relaxed);
    while (merged < sTiles.published.load(std::memory_order_acquire)) {
        jobSlot& slot = slotOf(merged);
        if (slot.done.load(std::memory_order_acquire) != merged + 1) {
            if (!all)
                return;
            // The oldest is taken first, so the one waited for is running or next: on another
            // thread when none is left to run here, which this one waits for (asleep once a
            // short spin is over: that thread may have lost its core).
            if (!runJob())
                waitUntil([&] {
                    return slot.done.load(std::memory_order_acquire) == merged + 1 ||
                           jobsWaiting() || sTiles.stopping.load();
                });
            continue;
        }
        if (worker && (sTiles.triangleCount + slot.out.items.size() > MAX_RECORDED ||
                       sTiles.ownCount >= MAX_RECORDED ||
                       sTiles.stateCount + slot.out.items.size() > MAX_STATE_BLOCKS))
            return;
        uint32_t last = UINT32_MAX; // the work's states of the last triangle recorded
        // The work's triangles were written on another core: their lines are asked for a
        // few triangles ahead.
        recordedTriangle* const items = slot.out.items.data();
        const size_t count = slot.out.items.size();
        for (size_t i = 0; i < count; i++) {
            if (i + MERGE_AHEAD < count) {
                __builtin_prefetch(&items[i + MERGE_AHEAD].states, 1);
                __builtin_prefetch(&items[i + MERGE_AHEAD].first);
            }
            recordedTriangle& t = items[i];
            const uint32_t own = t.states;
            const hostRenderStates& states = slot.out.states[own];
            if (recordTriangle(t, states, prepare(states, own == last)))
                last = own;
        }
        sTiles.merged.store(++merged, std::memory_order_release);
    }
}

// Work that has run and waits to be recorded.
bool mergeWaiting() {
    const uint64_t merged = sTiles.merged.load(std::memory_order_relaxed);
    return merged < sTiles.published.load(std::memory_order_acquire) &&
           slotOf(merged).done.load(std::memory_order_acquire) == merged + 1;
}

// A drawing thread records the work that has run when no other thread writes the record;
// false when it recorded nothing.
bool workerMerge() {
    if (!mergeWaiting() || sTiles.recording.load(std::memory_order_relaxed) ||
        sTiles.recording.exchange(true, std::memory_order_acquire))
        return false;
    const uint64_t before = sTiles.merged.load(std::memory_order_relaxed);
    mergeJobs(false, true);
    const bool merged = sTiles.merged.load(std::memory_order_relaxed) != before;
    sTiles.recording.store(false, std::memory_order_release);
    // The console thread may sleep waiting for the record (consoleHold) or for the merge.
    wakeSleepers();
    return merged;
}

// The console thread holds the record through one of its calls (and the calls it makes).
struct consoleHold {
    bool took;
    consoleHold() : took(!sTiles.consoleHolds) {
        if (!took)
            return;
        // A drawing thread records the work that has run: the console thread waits for it,
        // asleep once a short spin is over.
        while (sTiles.recording.load(std::memory_order_relaxed) ||
               sTiles.recording.exchange(true, std::memory_order_acquire))
            waitUntil([] { return !sTiles.recording.load(std::memory_order_relaxed); });
        sTiles.consoleHolds = true;
    }
    ~consoleHold() {
        if (!took)
            return;
        sTiles.consoleHolds = false;
        sTiles.recording.store(false, std::memory_order_release);
    }
    consoleHold(const consoleHold&) = delete;
};

// The console thread records all the work recorded so far, without holding the record
// while it waits: the drawing threads record what has run beside it, and it runs work and
// draws bands meanwhile.
void mergeAll() {
    if (!sTiles.jobs)
        return;
    for (;;) {
        const uint64_t merged = sTiles.merged.load(std::memory_order_acquire);
        if (merged >= sTiles.published.load(std::memory_order_relaxed))
            return;
        const uint32_t seen = sTiles.handOvers.load();
        if (sTiles.consoleHolds) {
            mergeJobs(true);
            return;
        }
        if (!sTiles.recording.load(std::memory_order_relaxed) &&
            !sTiles.recording.exchange(true, std::memory_order_acquire)) {
            sTiles.consoleHolds = true;
            mergeJobs(false);
            sTiles.consoleHolds = false;
            sTiles.recording.store(false, std::memory_order_release);
            if (sTiles.merged.load(std::memory_order_relaxed) ==
                sTiles.published.load(std::memory_order_relaxed))
                return;
        }
        // Nothing to run or draw: the drawing threads run and record the rest. Waits for
        // them to move on (asleep once a short spin is over).
        if (!runJob() && !drawPass(0))
            waitUntil([&] {
                return sTiles.merged.load(std::memory_order_acquire) != merged ||
                       sTiles.handOvers.load() != seen || jobsWaiting() ||
                       (mergeWaiting() && !sTiles.recording.load(std::memory_order_relaxed)) ||
                       sTiles.stopping.load();
            });
    }
}

} // namespace

void hostRenderTilesAdd(const hostRenderStates& states, const hostRenderVertex& a,
                        const hostRenderVertex& b, const hostRenderVertex& c, const float flat[4],
                        int height) {
    if (height <= 0)
        return;
    // After the geometry work recorded before it.
    mergeAll();
    consoleHold hold;
    useHeight(height);
    const bool newStates = prepare(states, false);
    recordedTriangle& t = sTiles.triangles[sTiles.ownCount++];
    t.v[0] = a;
    t.v[1] = b;
    t.v[2] = c;
    std::memcpy(t.flat, flat, sizeof(t.flat));
    findRows(t, height);
    recordTriangle(t, states, newStates);
}

bool hostRenderTilesJobsOn() {
    // Only once the pool draws the record: the work's copies and hand-overs cost more than
    // they save while the console thread draws alone, as it does most of a frame's records.
    // With fewer than JOB_THREADS threads the console thread's own geometry work beside the
    // drawing thread shares the frame out better than handing it over.
    return sTiles.pooled && sTiles.threads >= JOB_THREADS && !hostRenderCounting();
}

void* hostRenderTilesJobInput(size_t bytes, int height) {
    hostRenderQuadChainEnd();
    if (height <= 0)
        return nullptr;
    // Only the console thread changes the target's height and the record's arrays, so it
    // takes the record (which a drawing thread may hold while it records work that has
    // run) only when they change: waiting for it there held up every model's submission.
    if (height != sTiles.height || !sTiles.triangles) {
        consoleHold hold;
        useHeight(height);
    }
    if (!sTiles.jobs)
        sTiles.jobs.reset(new jobSlot[MAX_JOBS]);
    // The slot is free once the triangles of the work it held last are drawn: draws what
    // is recorded when every slot waits for that.
    while (sTiles.published.load(std::memory_order_relaxed) - sTiles.drawnThrough >= MAX_JOBS) {
        {
            consoleHold hold;
            mergeJobs(false);
            if (sTiles.merged.load(std::memory_order_relaxed) != sTiles.drawnThrough) {
                drawRecorded();
                continue;
            }
        }
        if (!runJob())
            spinPause();
    }
    jobSlot& slot = slotOf(sTiles.published.load(std::memory_order_relaxed));
    if (slot.inputSize < bytes) {
        const size_t units = (bytes + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t);
        slot.input.reset(new std::max_align_t[units]);
        slot.inputSize = units * sizeof(std::max_align_t);
    }
    return slot.input.get();
}

void hostRenderTilesJobAdd(hostRenderJobFn run) {
    const uint64_t n = sTiles.published.load(std::memory_order_relaxed);
    slotOf(n).run = run;
    sTiles.published.store(n + 1, std::memory_order_release);
    // The pool's threads run it and record it; threads waiting in the record look for it,
    // and enough waiting work wakes the pool. Without the pool the console thread records
    // it (at the latest when the record is drawn).
    if (sTiles.pooled) {
        wakeSleepers();
        return;
    }
    if (n + 1 - sTiles.claimed.load(std::memory_order_relaxed) >= POOL_JOBS && poolAllowed()) {
        consoleHold hold;
        startPool();
    }
}

void hostRenderTilesClear(bool colour, uint32_t bytes, bool depth, int width, int height) {
    if (height <= 0 || width <= 0)
        return;
    mergeAll();
    consoleHold hold;
    useHeight(height);
    if (sTiles.triangleCount >= MAX_RECORDED || sTiles.ownCount >= MAX_RECORDED)
        drawRecorded();
    recordedTriangle& t = sTiles.triangles[sTiles.ownCount++];
    t.states = CLEAR;
    t.clear = {colour, depth, bytes};
    t.first = 0;
    t.last = height - 1;
    t.wide = static_cast<float>(width);
    // A clear's pixel costs a small part of a drawn one's.
    const double wide = width * CLEAR_WORK;
    sTiles.work += height * wide;
    sTiles.rowWork[0] += wide;
    sTiles.rowWork[height] -= wide;
    // Drawn by the pool once the record shows it is worth waking (as for a triangle): waking
    // it for every clear costs a frame with little drawing more than the clear saves. But
    // where the pool drew a long record since the last clear, this one most likely starts
    // a frame like it: the pool is woken now, so that its threads clear their bands at once
    // and the frame's models are handed to them from the first.
    addToBands(t);
    const bool frameOfLongRecords = sTiles.longSinceClear;
    sTiles.longSinceClear = false;
    if (frameOfLongRecords && !sTiles.pooled && poolAllowed())
        startPool();
}

void hostRenderTilesFlush() {
    hostRenderQuadChainEnd();
    mergeAll();
    consoleHold hold;
    mergeJobs(true);
    drawRecorded();
    // With nothing recorded, the program's own count chooses again whether to record: on a
    // machine that leaves it one core, a record would only be drawn by this thread after
    // the cost of recording it.
    if (sTiles.autoThreads) {
        const uint64_t now = clockNs(CLOCK_MONOTONIC);
        readSchedule(now);
        sTiles.policy.tick(now);
        sTiles.recordOn = sTiles.policy.recordingPays(now);
    }
}

namespace {

// The work recorded so far is drawn: its slots are free; when that is all the work
// published, the next starts at the first slot again.
void markDrawn() {
    sTiles.drawnThrough = sTiles.merged.load(std::memory_order_relaxed);
    if (sTiles.drawnThrough == sTiles.published.load(std::memory_order_relaxed))
        sTiles.firstSlotWork.store(sTiles.drawnThrough, std::memory_order_relaxed);
}

// Draws the record on the console thread alone, no thread else drawing it: every entry in
// the order recorded, over all its rows (a triangle gives no pixel outside the rows found
// for it, so the same pixels as band by band).
void drawInOrder() {
    const int last = sTiles.height - 1;
    replayBatch batch;
    hostRenderHoldChoice(true);
    for (uint32_t i = 0; i < sTiles.triangleCount; i++) {
        if (i + PREFETCH_AHEAD < sTiles.triangleCount)
            prefetchTriangle(sTiles.order[i + PREFETCH_AHEAD]);
        batch.add(*sTiles.order[i], 0, last);
    }
    batch.draw();
    hostRenderHoldChoice(false);
}

// Draws the triangles recorded and waits for them; geometry work not yet recorded stays.
void drawRecorded() {
    if (sTiles.triangleCount == 0 && !sTiles.pooled) {
        markDrawn();
        return;
    }
    // Threads the record is worth waking, the console thread counted.
    const bool measure = sTiles.autoThreads;
    const uint64_t start = measure ? clockNs(CLOCK_MONOTONIC) : 0;
    if (measure) {
        readSchedule(start);
        sTiles.policy.tick(start);
    }
    const int size =
        measure ? sTiles.policy.chooseFor(sTiles.work, sTiles.threads)
        : sTiles.work < SMALL_WORK
            ? 1
            : std::min(1 + static_cast<int>(sTiles.work / WORK_PER_THREAD), sTiles.threads);
    if (measure)
        sTiles.policy.noteRecord(sTiles.work, start);
    if (!sTiles.pooled && size <= 1) {
        drawInOrder();
        if (measure)
            sTiles.policy.drawnAlone(sTiles.work, clockNs(CLOCK_MONOTONIC) - start);
        clearRecord();
        markDrawn();
        return;
    }
    // A record the pool starts on only now is measured against the time it would have
    // taken alone (one started while it was recorded drew beside the recording).
    const bool measurePool = measure && !sTiles.pooled;
    const uint64_t cpuStart = measurePool ? clockNs(CLOCK_PROCESS_CPUTIME_ID) : 0;
    // One the pool started on while it was recorded is measured too, by what its flush
    // waited against what drawing it alone there would have taken, and by the CPU time the
    // process spent since the pool woke, without the console thread's own recording and the
    // workers' geometry work (which the console thread does alone): the drawing.
    const bool measureEarly = measure && sTiles.pooled && sTiles.pooledAtNs != 0;
    const uint64_t ownAtFlush = measureEarly ? threadCpuNs() : 0;
    // Everything is handed over before the record is finishing; a record the pool has not
    // started on starts finished, so its threads are woken once.
    if (sTiles.pooled) {
        handOverBands();
        sTiles.finishing.store(true);
        wakeSleepers();
    } else {
        sTiles.finishing.store(true);
        startPool(size);
    }
    drawRecord(0);
    // Every band is drawn once no worker is left in the record; the record then ends, so
    // a worker that wakes late does not join it. The workers left are finishing their last
    // bands: the console thread spins for them, as a wake-up through the system would keep
    // the frame waiting longer than they do.
    for (;;) {
        waitUntil([] { return sTiles.busy.load() == 0; }, RECORD_SPIN_STEPS);
        std::lock_guard<std::mutex> l(sTiles.lock);
        if (sTiles.busy.load() == 0) {
            sTiles.active.store(false);
            break;
        }
    }
    sTiles.finishing.store(false);
    if (measurePool) {
        const uint64_t end = clockNs(CLOCK_MONOTONIC);
        sTiles.policy.drawnPooled(sTiles.work, end - start,
                                  clockNs(CLOCK_PROCESS_CPUTIME_ID) - cpuStart, end);
    } else if (measureEarly) {
        const uint64_t end = clockNs(CLOCK_MONOTONIC);
        const uint64_t all = clockNs(CLOCK_PROCESS_CPUTIME_ID) - sTiles.pooledAtCpuNs;
        const uint64_t apart =
            (ownAtFlush - sTiles.pooledAtOwnNs) +
            (sTiles.workerJobCpuNs.load(std::memory_order_relaxed) - sTiles.pooledAtJobNs);
        sTiles.policy.drawnPooled(sTiles.work, end - start, all > apart ? all - apart : 0, end);
    }
    sTiles.pooledAtNs = 0;
    // A record the pool was woken for at a clear may have stayed short (the target changed
    // soon after): its work says little of the frame's, and it leaves the bands as they are.
    // Where the count is the program's, a record is long from the work the policy pools.
    const bool wasLong = sTiles.work >= (sTiles.autoThreads ? poolFrom() : SMALL_WORK);
    sTiles.longSinceClear |= wasLong;
    clearRecord();
    markDrawn();
    if (wasLong)
        cutByWork();
    else
        clearRowWork();
}

} // namespace
