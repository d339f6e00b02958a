#include "host/os/hostOS.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV27_HAS_ASAN 1
#endif
#endif
#ifndef QV27_HAS_ASAN
#define QV27_HAS_ASAN 0
#endif
#if defined(__SANITIZE_ADDRESS__) || QV27_HAS_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace {

hostOptions sOptions;
bool sOptionsReady = false;

// The arena block lives for the whole process; a second OSInit (another run in the same
// test process) reuses it.
uint8_t* sArenaBlock = nullptr;
void* sArenaLo = nullptr;
void* sArenaHi = nullptr;

bool sVirtualClock = true;
std::atomic<OSTime> sVirtualTicks{0};
std::chrono::steady_clock::time_point sRealStart = std::chrono::steady_clock::now();
int sRetraceRate = 60;
std::atomic<uint32_t> sFrameCount{0};

constexpr int MAX_OBSERVERS = 16;
hostFrameObserver sObservers[MAX_OBSERVERS];
int sObserverCount = 0;
hostShutdownHook sShutdownHooks[MAX_OBSERVERS];
int sShutdownHookCount = 0;

hostReportSink sReportSink = nullptr;

constexpr int MAX_POWER_ON_HOOKS = 64;
hostPowerOnHook sPowerOnHooks[MAX_POWER_ON_HOOKS];
int sPowerOnHookCount = 0;

// Thrown only by the host and caught only by hostRunConsole: the console stopping is
// not a failure of the code that happened to be running, so it unwinds through it.
struct hostStop {
    hostStopKind kind;
    char reason[256];
};

std::mutex sBaton;

OSTime realTicks();
OSTime clockRaw();

OSTime ticksPerSecond() {
    return OSGetBusClock() / 4;
}

void setDefaults(hostOptions& o) {
    std::memset(&o, 0, sizeof(o));
    std::snprintf(o.dataDir, sizeof(o.dataDir), ".");
    o.frameLimit = HOST_DEFAULT_HEADLESS_FRAMES;
    std::snprintf(o.pngDir, sizeof(o.pngDir), ".");
}

bool startsWith(const char* s, const char* prefix) {
    return std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

void copyOption(char* dst, size_t size, const char* src) {
    std::snprintf(dst, size, "%s", src);
}

} // namespace

void hostResetOptions() {
    setDefaults(sOptions);
    sOptionsReady = true;
}

void hostParseOptions(int argc, char** argv) {
    hostResetOptions();
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        if (startsWith(a, "-data=")) {
            copyOption(sOptions.dataDir, sizeof(sOptions.dataDir), a + 6);
        } else if (startsWith(a, "-save=")) {
            copyOption(sOptions.saveDir, sizeof(sOptions.saveDir), a + 6);
        } else if (startsWith(a, "-frames=")) {
            sOptions.frameLimit = std::atoi(a + 8);
            if (sOptions.frameLimit < 0)
                sOptions.frameLimit = 0;
        } else if (std::strcmp(a, "-realtime") == 0) {
            sOptions.realTime = true;
        } else if (startsWith(a, "-pngdir=")) {
            copyOption(sOptions.pngDir, sizeof(sOptions.pngDir), a + 8);
        } else if (startsWith(a, "-input=")) {
            copyOption(sOptions.inputFile, sizeof(sOptions.inputFile), a + 7);
        } else if (startsWith(a, "-png=")) {
            const char* p = a + 5;
            while (*p && sOptions.pngFrameCount < 16) {
                sOptions.pngFrames[sOptions.pngFrameCount++] = std::atoi(p);
                while (*p && *p != ',')
                    p++;
                if (*p == ',')
                    p++;
            }
        }
    }
    hostClockSetVirtual(!sOptions.realTime);
}

const hostOptions& hostGetOptions() {
    if (!sOptionsReady)
        hostResetOptions();
    return sOptions;
}

hostOptions& hostEditOptions() {
    if (!sOptionsReady)
        hostResetOptions();
    return sOptions;
}

// ---------------------------------------------------------------------------------------

void OSInit() {
    if (!sArenaBlock) {
        // 32-byte aligned like the console's arena; zeroed like memory after power-on.
        sArenaBlock = static_cast<uint8_t*>(std::aligned_alloc(32, HOST_ARENA_SIZE));
        if (!sArenaBlock)
            OSHalt("cannot allocate the console arena");
    }
    hostUnpoison(sArenaBlock, HOST_ARENA_SIZE);
    std::memset(sArenaBlock, 0, HOST_ARENA_SIZE);
    sArenaLo = sArenaBlock;
    sArenaHi = sArenaBlock + HOST_ARENA_SIZE;
    for (int i = 0; i < sPowerOnHookCount; i++)
        sPowerOnHooks[i]();
}

bool hostAddPowerOnHook(hostPowerOnHook fn) {
    for (int i = 0; i < sPowerOnHookCount; i++)
        if (sPowerOnHooks[i] == fn)
            return true;
    if (sPowerOnHookCount >= MAX_POWER_ON_HOOKS)
        return false;
    sPowerOnHooks[sPowerOnHookCount++] = fn;
    return true;
}

namespace {

// The part of [p, p + size) that lies in the arena block; false when none does.
bool clipToArena(const void* p, size_t size, uintptr_t* lo, uintptr_t* hi) {
    if (!sArenaBlock || size == 0)
        return false;
    uintptr_t a = reinterpret_cast<uintptr_t>(p);
    uintptr_t arenaLo = reinterpret_cast<uintptr_t>(sArenaBlock);
    uintptr_t arenaHi = arenaLo + HOST_ARENA_SIZE;
    uintptr_t end = size > UINTPTR_MAX - a ? UINTPTR_MAX : a + size;
    *lo = a > arenaLo ? a : arenaLo;
    *hi = end < arenaHi ? end : arenaHi;
    return *lo < *hi;
}

} // namespace

void hostPoison(const void* p, size_t size) {
#if defined(__SANITIZE_ADDRESS__) || QV27_HAS_ASAN
    uintptr_t lo, hi;
    if (clipToArena(p, size, &lo, &hi))
        __asan_poison_memory_region(reinterpret_cast<const void*>(lo), hi - lo);
#else
    (void)p;
    (void)size;
#endif
}

void hostUnpoison(const void* p, size_t size) {
#if defined(__SANITIZE_ADDRESS__) || QV27_HAS_ASAN
    uintptr_t lo, hi;
    if (clipToArena(p, size, &lo, &hi))
        __asan_unpoison_memory_region(reinterpret_cast<const void*>(lo), hi - lo);
#else
    (void)p;
    (void)size;
#endif
}

bool hostIsPoisoned(const void* p) {
#if defined(__SANITIZE_ADDRESS__) || QV27_HAS_ASAN
    return __asan_address_is_poisoned(p) != 0;
#else
    (void)p;
    return false;
#endif
}

void* OSGetArenaLo() {
    return sArenaLo;
}
void* OSGetArenaHi() {
    return sArenaHi;
}
void OSSetArenaLo(void* lo) {
    sArenaLo = lo;
}
void OSSetArenaHi(void* hi) {
    sArenaHi = hi;
}

// ---------------------------------------------------------------------------------------

uint32_t OSGetBusClock() {
    return HOST_BUS_CLOCK;
}

namespace {
OSTime realTicks() {
    auto d = std::chrono::steady_clock::now() - sRealStart;
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
    return static_cast<OSTime>(ns / 1000) * ticksPerSecond() / 1000000;
}

// The clock as it stands, without the cost of a read and without a switch point: for the
// host's own bookkeeping.
OSTime clockRaw() {
    return sVirtualClock ? sVirtualTicks.load() : realTicks();
}
} // namespace

OSTime OSGetTime() {
    OSTime t = sVirtualClock
                   ? sVirtualTicks.fetch_add(HOST_CLOCK_READ_TICKS) + HOST_CLOCK_READ_TICKS
                   : realTicks();
    hostSwitchPoint();
    return t;
}

void hostClockSetVirtual(bool on) {
    sVirtualClock = on;
}
bool hostClockIsVirtual() {
    return sVirtualClock;
}

void hostSetRetraceRate(int hz) {
    sRetraceRate = (hz == 50) ? 50 : 60;
}
int hostGetRetraceRate() {
    return sRetraceRate;
}

uint32_t hostFrameCount() {
    return sFrameCount.load();
}

void hostAddFrameObserver(hostFrameObserver fn) {
    for (int i = 0; i < sObserverCount; i++)
        if (sObservers[i] == fn)
            return;
    if (sObserverCount < MAX_OBSERVERS)
        sObservers[sObserverCount++] = fn;
}

void hostAddShutdownHook(hostShutdownHook fn) {
    for (int i = 0; i < sShutdownHookCount; i++)
        if (sShutdownHooks[i] == fn)
            return;
    if (sShutdownHookCount < MAX_OBSERVERS)
        sShutdownHooks[sShutdownHookCount++] = fn;
}

// ---------------------------------------------------------------------------------------
// Console threads on the CPU baton.

struct hostThreadImpl {
    std::thread thread;
};

namespace {

enum hostWait : uint8_t { WAIT_NONE, WAIT_RETRACE, WAIT_QUEUE, WAIT_JOIN, WAIT_EXTERNAL };

constexpr int MAX_THREADS = 16;

std::condition_variable sBatonCv;
std::atomic<bool> sConsoleRunning{false};
OSThread* sCurrent = nullptr; // the console thread holding the baton
OSThread sMainThread;
thread_local OSThread* tSelf = nullptr; // the console thread this PC thread runs

// Every thread record created during this run, main first; ended ones stay until the run
// ends so that their PC threads can be joined.
OSThread* sThreads[MAX_THREADS];
int sThreadCount = 0;
int64_t sOrder = 0;

int sRetraceWaiters = 0;
OSTime sNextRetrace = 0;
OSAlarm* sAlarms = nullptr; // armed alarms by fire time
bool sInInterrupt = false;
bool sNoConsoleInterruptsOff = false;

bool sStopRequested = false;
hostStop sStopRecord;

OSTime frameTicks() {
    return ticksPerSecond() / sRetraceRate;
}

OSTime nextBoundary(OSTime now) {
    return (now / frameTicks() + 1) * frameTicks();
}

void requestStop(const hostStop& stop) {
    if (!sStopRequested) {
        sStopRequested = true;
        sStopRecord = stop;
    }
}

void checkStop() {
    if (sStopRequested)
        throw hostStop(sStopRecord);
}

// Counts a retrace, runs the observers and switches the console off at the frame limit.
void countFrame(bool checkLimit) {
    uint32_t frame = sFrameCount.fetch_add(1) + 1;
    for (int i = 0; i < sObserverCount; i++)
        sObservers[i](frame);
    int limit = hostGetOptions().frameLimit;
    if (checkLimit && limit > 0 && frame >= static_cast<uint32_t>(limit))
        hostPowerOff();
}

bool runnable(const OSThread* t) {
    return t->state == OS_THREAD_STATE_READY && t->suspend <= 0;
}

OSThread* pickNext() {
    OSThread* best = nullptr;
    for (int i = 0; i < sThreadCount; i++) {
        OSThread* t = sThreads[i];
        if (!runnable(t))
            continue;
        if (!best || t->priority < best->priority ||
            (t->priority == best->priority && t->readyOrder < best->readyOrder))
            best = t;
    }
    return best;
}

void makeReady(OSThread* t) {
    t->state = OS_THREAD_STATE_READY;
    t->wait = WAIT_NONE;
    t->readyOrder = ++sOrder;
}

struct interruptScope {
    interruptScope() { sInInterrupt = true; }
    ~interruptScope() { sInInterrupt = false; }
};

void insertAlarm(OSAlarm* a) {
    OSAlarm** link = &sAlarms;
    while (*link && (*link)->fire <= a->fire)
        link = &(*link)->next;
    a->next = *link;
    *link = a;
    a->armed = true;
}

void removeAlarm(OSAlarm* a) {
    for (OSAlarm** link = &sAlarms; *link; link = &(*link)->next) {
        if (*link == a) {
            *link = a->next;
            break;
        }
    }
    a->next = nullptr;
    a->armed = false;
}

void doRetrace() {
    for (int i = 0; i < sThreadCount; i++) {
        OSThread* t = sThreads[i];
        if (t->state == OS_THREAD_STATE_WAITING && t->wait == WAIT_RETRACE)
            makeReady(t);
    }
    sRetraceWaiters = 0;
    countFrame(true);
}

bool waitsExternally(const OSThread* t) {
    return t->state == OS_THREAD_STATE_WAITING && t->wait == WAIT_EXTERNAL;
}

bool externalWaiting() {
    for (int i = 0; i < sThreadCount; i++)
        if (waitsExternally(sThreads[i]))
            return true;
    return false;
}

bool externalDue() {
    for (int i = 0; i < sThreadCount; i++) {
        const OSThread* t = sThreads[i];
        if (waitsExternally(t) && t->externalReady(t->externalArg))
            return true;
    }
    return false;
}

bool eventsDue(OSTime now) {
    return (sAlarms && sAlarms->fire <= now) || (sRetraceWaiters > 0 && now >= sNextRetrace) ||
           externalDue();
}

// Runs what has fallen due, as the console's interrupt handlers would.
void deliverEvents() {
    interruptScope scope;
    OSContext context{};
    OSTime now = clockRaw();
    while (sAlarms && sAlarms->fire <= now) {
        OSAlarm* a = sAlarms;
        removeAlarm(a);
        if (a->period > 0) {
            a->fire += a->period;
            insertAlarm(a);
        }
        if (a->handler)
            a->handler(a, &context);
    }
    for (int i = 0; i < sThreadCount; i++) {
        OSThread* t = sThreads[i];
        if (waitsExternally(t) && t->externalReady(t->externalArg))
            makeReady(t);
    }
    if (sRetraceWaiters > 0 && now >= sNextRetrace)
        doRetrace();
}

// No console thread can run: time moves on to the next event. While a thread waits for
// something outside, time stands still and the wait polls.
void idle() {
    if (externalWaiting()) {
        sBaton.unlock();
        std::this_thread::sleep_for(std::chrono::microseconds(50));
        sBaton.lock();
        deliverEvents();
        return;
    }
    OSTime due = INT64_MAX;
    if (sRetraceWaiters > 0)
        due = sNextRetrace;
    if (sAlarms && sAlarms->fire < due)
        due = sAlarms->fire;
    if (due == INT64_MAX) {
        hostStop stop{HOST_STOP_HALT, {}};
        std::snprintf(stop.reason, sizeof(stop.reason),
                      "every console thread waits and nothing can wake one");
        OSReport("halt: %s\n", stop.reason);
        requestStop(stop);
        return;
    }
    if (sVirtualClock) {
        if (sVirtualTicks.load() < due)
            sVirtualTicks.store(due);
    } else {
        OSTime now = realTicks();
        if (now < due) {
            // Nothing of the console runs meanwhile; threads of the PC may take the baton.
            sBaton.unlock();
            std::this_thread::sleep_for(
                std::chrono::microseconds((due - now) * 1000000 / ticksPerSecond()));
            sBaton.lock();
        }
    }
    deliverEvents();
}

// Gives the baton to `next` and blocks until it comes back.
void handOver(OSThread* self, OSThread* next) {
    next->state = OS_THREAD_STATE_RUNNING;
    sCurrent = next;
    sBatonCv.notify_all();
    std::unique_lock<std::mutex> lock(sBaton, std::adopt_lock);
    sBatonCv.wait(lock, [self] { return sCurrent == self; });
    lock.release();
    self->state = OS_THREAD_STATE_RUNNING;
    checkStop();
}

// The running thread has changed its own state (it waits, was suspended or gave way):
// the baton goes to the thread that should run, and comes back when this one may go on.
void schedule(OSThread* self) {
    for (;;) {
        checkStop();
        OSThread* next = pickNext();
        if (next == self) {
            self->state = OS_THREAD_STATE_RUNNING;
            return;
        }
        if (next) {
            handOver(self, next);
            return;
        }
        idle();
    }
}

void preemptIfNeeded(OSThread* self) {
    checkStop();
    OSThread* next = pickNext();
    if (next && next->priority < self->priority) {
        // A preempted thread goes on first among its equals.
        self->state = OS_THREAD_STATE_READY;
        self->readyOrder = -(++sOrder);
        schedule(self);
    }
}

// The running thread, when the caller is it and may be switched away from here.
OSThread* switchableSelf() {
    OSThread* self = tSelf;
    if (!self || self != sCurrent || sInInterrupt)
        return nullptr;
    return self;
}

void endThread(OSThread* t, void* result) {
    t->val = result;
    t->state = OS_THREAD_STATE_MORIBUND;
    t->wait = WAIT_NONE;
    for (int i = 0; i < sThreadCount; i++) {
        OSThread* j = sThreads[i];
        if (j->state == OS_THREAD_STATE_WAITING && j->wait == WAIT_JOIN && j->joinTarget == t)
            makeReady(j);
    }
    OSThread* next = nullptr;
    while (!next) {
        if (sStopRequested) {
            next = &sMainThread;
            break;
        }
        next = pickNext();
        if (!next) {
            try {
                idle();
            } catch (const hostStop& stop) {
                requestStop(stop);
            }
        }
    }
    next->state = OS_THREAD_STATE_RUNNING;
    sCurrent = next;
    tSelf = nullptr;
    sBatonCv.notify_all();
    sBaton.unlock();
}

void threadMain(OSThread* t) {
    tSelf = t;
    {
        std::unique_lock<std::mutex> lock(sBaton);
        sBatonCv.wait(lock, [t] { return sCurrent == t; });
        lock.release();
    }
    t->state = OS_THREAD_STATE_RUNNING;
    void* result = nullptr;
    try {
        checkStop();
        result = t->func(t->param);
    } catch (const hostStop& stop) {
        // The console stops (switched off or halted, here or on another thread).
        requestStop(stop);
    }
    endThread(t, result);
}

bool live(const OSThread* t) {
    return t->state != OS_THREAD_STATE_NONE && t->state != OS_THREAD_STATE_MORIBUND;
}

} // namespace

void hostRetrace() {
    if (!sConsoleRunning.load()) {
        // No console runs (a tool or test drives the host directly): the wait is only
        // the clock moving on.
        if (sVirtualClock)
            sVirtualTicks.store(nextBoundary(sVirtualTicks.load()));
        countFrame(false);
        return;
    }
    OSThread* self = tSelf;
    // While the console is being switched off nothing waits any more.
    if (!self || self != sCurrent || sStopRequested)
        return;
    if (sRetraceWaiters == 0)
        sNextRetrace = nextBoundary(clockRaw());
    sRetraceWaiters++;
    self->state = OS_THREAD_STATE_WAITING;
    self->wait = WAIT_RETRACE;
    schedule(self);
}

bool hostBatonHeld() {
    OSThread* self = tSelf;
    if (self)
        return self == sCurrent;
    return !sConsoleRunning.load();
}

void hostSwitchPoint() {
    OSThread* self = switchableSelf();
    if (!self || self->interruptsOff || sStopRequested)
        return;
    if (eventsDue(clockRaw()))
        deliverEvents();
    preemptIfNeeded(self);
}

void hostWaitExternal(bool (*ready)(void* arg), void* arg) {
    OSThread* self = switchableSelf();
    if (!self) {
        while (!ready(arg))
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        return;
    }
    while (!ready(arg)) {
        self->state = OS_THREAD_STATE_WAITING;
        self->wait = WAIT_EXTERNAL;
        self->externalReady = ready;
        self->externalArg = arg;
        schedule(self);
    }
    self->externalReady = nullptr;
    self->externalArg = nullptr;
}

void OSInitThreadQueue(OSThreadQueue* queue) {
    queue->head = queue->tail = nullptr;
}

bool OSCreateThread(OSThread* thread, OSThreadStartFunction func, void* param, void* stackBase,
                    uint32_t stackSize, int32_t priority, uint16_t attr) {
    OSThread* self = tSelf;
    if (!sConsoleRunning.load() || !self || self != sCurrent || !func ||
        priority < OS_PRIORITY_MIN || priority > OS_PRIORITY_MAX)
        return false;
    int slot = -1;
    for (int i = 0; i < sThreadCount; i++) {
        if (sThreads[i] == thread) {
            if (live(thread)) {
                OSReport("OSCreateThread: thread %p is still running\n",
                         static_cast<void*>(thread));
                return false;
            }
            slot = i;
        }
    }
    if (slot < 0) {
        if (sThreadCount >= MAX_THREADS)
            return false;
        slot = sThreadCount++;
        sThreads[slot] = thread;
        thread->impl = nullptr;
    }
    if (thread->impl) {
        // The record's previous thread has ended; its PC thread is finishing.
        hostThreadImpl* old = thread->impl;
        thread->impl = nullptr;
        sBaton.unlock();
        old->thread.join();
        sBaton.lock();
        delete old;
    }
    thread->state = OS_THREAD_STATE_READY;
    thread->attr = attr;
    thread->suspend = 1;
    thread->priority = priority;
    thread->val = nullptr;
    thread->stackBase = stackBase;
    thread->stackSize = stackSize;
    thread->func = func;
    thread->param = param;
    thread->wait = WAIT_NONE;
    thread->interruptsOff = 0;
    thread->detached = (attr & OS_THREAD_ATTR_DETACH) ? 1 : 0;
    thread->readyOrder = ++sOrder;
    thread->joinTarget = nullptr;
    thread->queue = nullptr;
    thread->queueNext = nullptr;
    thread->externalReady = nullptr;
    thread->externalArg = nullptr;
    thread->impl = new hostThreadImpl;
    thread->impl->thread = std::thread(threadMain, thread);
    return true;
}

int32_t OSResumeThread(OSThread* thread) {
    int32_t prev = thread->suspend;
    if (!sConsoleRunning.load() || !live(thread) || prev <= 0)
        return prev;
    thread->suspend--;
    if (thread->suspend == 0 && thread->state == OS_THREAD_STATE_READY)
        thread->readyOrder = ++sOrder;
    if (OSThread* self = switchableSelf())
        preemptIfNeeded(self);
    return prev;
}

int32_t OSSuspendThread(OSThread* thread) {
    int32_t prev = thread->suspend;
    if (!sConsoleRunning.load() || !live(thread))
        return prev;
    thread->suspend++;
    OSThread* self = switchableSelf();
    if (prev == 0 && self == thread) {
        self->state = OS_THREAD_STATE_READY;
        self->readyOrder = ++sOrder;
        schedule(self);
    }
    return prev;
}

bool OSIsThreadSuspended(OSThread* thread) {
    return thread->suspend > 0;
}

bool OSIsThreadTerminated(OSThread* thread) {
    return thread->state == OS_THREAD_STATE_MORIBUND || thread->state == OS_THREAD_STATE_NONE;
}

OSThread* OSGetCurrentThread() {
    return tSelf;
}

int32_t OSGetThreadPriority(OSThread* thread) {
    return thread->priority;
}

void OSYieldThread() {
    if (OSThread* self = switchableSelf()) {
        self->state = OS_THREAD_STATE_READY;
        self->readyOrder = ++sOrder;
        schedule(self);
    }
}

bool OSJoinThread(OSThread* thread, void** val) {
    OSThread* self = switchableSelf();
    if (!self || thread == self || thread->detached || thread->state == OS_THREAD_STATE_NONE)
        return false;
    while (thread->state != OS_THREAD_STATE_MORIBUND) {
        self->state = OS_THREAD_STATE_WAITING;
        self->wait = WAIT_JOIN;
        self->joinTarget = thread;
        schedule(self);
    }
    self->joinTarget = nullptr;
    if (val)
        *val = thread->val;
    return true;
}

void OSSleepThread(OSThreadQueue* queue) {
    OSThread* self = switchableSelf();
    if (!self)
        return;
    self->queue = queue;
    self->queueNext = nullptr;
    if (queue->tail)
        queue->tail->queueNext = self;
    else
        queue->head = self;
    queue->tail = self;
    self->state = OS_THREAD_STATE_WAITING;
    self->wait = WAIT_QUEUE;
    schedule(self);
}

void OSWakeupThread(OSThreadQueue* queue) {
    for (OSThread* t = queue->head; t;) {
        OSThread* next = t->queueNext;
        t->queue = nullptr;
        t->queueNext = nullptr;
        if (t->state == OS_THREAD_STATE_WAITING && t->wait == WAIT_QUEUE)
            makeReady(t);
        t = next;
    }
    queue->head = queue->tail = nullptr;
    if (OSThread* self = switchableSelf())
        preemptIfNeeded(self);
}

bool OSDisableInterrupts() {
    OSThread* self = tSelf;
    bool was;
    if (!self) {
        was = !sNoConsoleInterruptsOff;
        sNoConsoleInterruptsOff = true;
    } else {
        was = !self->interruptsOff;
        self->interruptsOff = 1;
    }
    return was;
}

bool OSEnableInterrupts() {
    OSThread* self = tSelf;
    bool was;
    if (!self) {
        was = !sNoConsoleInterruptsOff;
        sNoConsoleInterruptsOff = false;
        return was;
    }
    was = !self->interruptsOff;
    self->interruptsOff = 0;
    hostSwitchPoint();
    return was;
}

bool OSRestoreInterrupts(bool enable) {
    return enable ? OSEnableInterrupts() : OSDisableInterrupts();
}

void OSCreateAlarm(OSAlarm* alarm) {
    std::memset(alarm, 0, sizeof(*alarm));
}

void OSSetAlarm(OSAlarm* alarm, OSTime ticks, OSAlarmHandler handler) {
    OSCancelAlarm(alarm);
    alarm->handler = handler;
    alarm->period = 0;
    alarm->fire = clockRaw() + ticks;
    insertAlarm(alarm);
}

void OSSetPeriodicAlarm(OSAlarm* alarm, OSTime start, OSTime period, OSAlarmHandler handler) {
    OSCancelAlarm(alarm);
    alarm->handler = handler;
    alarm->period = period > 0 ? period : 1;
    alarm->fire = start;
    insertAlarm(alarm);
}

void OSCancelAlarm(OSAlarm* alarm) {
    if (alarm->armed)
        removeAlarm(alarm);
}

void OSSetAlarmUserData(OSAlarm* alarm, void* data) {
    alarm->userData = data;
}

void* OSGetAlarmUserData(const OSAlarm* alarm) {
    return alarm->userData;
}

// ---------------------------------------------------------------------------------------
// Calendar.

namespace {

OSTime sCalendarBase = 0;
bool sCalendarSet = false;

constexpr int64_t DAYS_1970_TO_2000 = 10957;

// Days since 1 January 1970 of a date of the Gregorian calendar (month 1-12).
int64_t daysFromCivil(int64_t y, int m, int d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civilFromDays(int64_t z, int& year, int& month, int& day) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

int64_t floorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        q--;
    return q;
}

OSTime calendarTicksOf(int year, int month, int day, int hour, int minute, int second) {
    int64_t days = daysFromCivil(year, month, day) - DAYS_1970_TO_2000;
    int64_t secs = days * 86400 + hour * 3600 + minute * 60 + second;
    return secs * ticksPerSecond();
}

} // namespace

void OSTicksToCalendarTime(OSTime ticks, OSCalendarTime* td) {
    const int64_t tps = ticksPerSecond();
    int64_t secs = floorDiv(ticks, tps);
    int64_t sub = ticks - secs * tps;
    int64_t us = sub * 1000000 / tps;
    td->msec = static_cast<int>(us / 1000);
    td->usec = static_cast<int>(us % 1000);
    int64_t days = floorDiv(secs, 86400);
    int64_t rem = secs - days * 86400;
    td->hour = static_cast<int>(rem / 3600);
    td->min = static_cast<int>(rem % 3600 / 60);
    td->sec = static_cast<int>(rem % 60);
    int year, month, day;
    civilFromDays(days + DAYS_1970_TO_2000, year, month, day);
    td->year = year;
    td->mon = month - 1;
    td->mday = day;
    // 1 January 2000 was a Saturday.
    td->wday = static_cast<int>(((6 + days) % 7 + 7) % 7);
    td->yday = static_cast<int>(days + DAYS_1970_TO_2000 - daysFromCivil(year, 1, 1));
}

OSTime hostCalendarTicks() {
    if (!sCalendarSet && !sVirtualClock) {
        std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        hostSetCalendar(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                        local.tm_min, local.tm_sec);
    }
    return sCalendarBase + OSGetTime();
}

void hostSetCalendar(int year, int month, int day, int hour, int minute, int second) {
    sCalendarBase = calendarTicksOf(year, month, day, hour, minute, second) - clockRaw();
    sCalendarSet = true;
}

// ---------------------------------------------------------------------------------------

// The host keeps no thread queues of its own that could be inconsistent: the console's
// threads are host threads, and only the main thread counts as the console's here.
int32_t OSCheckActiveThreads() {
    return 1;
}

void hostSetReportSink(hostReportSink sink) {
    sReportSink = sink;
}

void OSVReport(const char* fmt, va_list ap) {
    char text[1024];
    std::vsnprintf(text, sizeof(text), fmt, ap);
    if (sReportSink) {
        sReportSink(text);
    } else {
        std::fputs(text, stderr);
        std::fflush(stderr);
    }
}

void OSReport(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    OSVReport(fmt, ap);
    va_end(ap);
}

void OSPanic(const char* file, int line, const char* fmt, ...) {
    char text[200];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof(text), fmt, ap);
    va_end(ap);
    OSReport("%s in \"%s\" on line %d.\n", text, file, line);
    OSHalt(text);
}

void OSHalt(const char* reason) {
    OSReport("halt: %s\n", reason);
    hostStop stop{HOST_STOP_HALT, {}};
    std::snprintf(stop.reason, sizeof(stop.reason), "%s", reason);
    throw stop;
}

void hostPowerOff() {
    hostStop stop{HOST_STOP_POWER_OFF, {}};
    std::snprintf(stop.reason, sizeof(stop.reason), "power off");
    throw stop;
}

hostRunResult hostRunConsole(void (*entry)(void* arg), void* arg) {
    hostRunResult result{HOST_STOP_NONE, 0, {}};
    sFrameCount.store(0);
    sVirtualTicks.store(0);
    sRealStart = std::chrono::steady_clock::now();
    sCalendarBase = 0;
    sCalendarSet = false;

    hostBatonAcquire();
    // Power-on: the main thread runs; nothing else exists yet.
    std::memset(&sMainThread, 0, sizeof(sMainThread));
    sMainThread.state = OS_THREAD_STATE_RUNNING;
    sMainThread.priority = HOST_MAIN_THREAD_PRIORITY;
    sThreads[0] = &sMainThread;
    sThreadCount = 1;
    sOrder = 0;
    sRetraceWaiters = 0;
    sAlarms = nullptr;
    sInInterrupt = false;
    sStopRequested = false;
    sCurrent = &sMainThread;
    tSelf = &sMainThread;
    sConsoleRunning.store(true);

    try {
        entry(arg);
        requestStop(hostStop{HOST_STOP_NONE, "returned"});
    } catch (const hostStop& stop) {
        requestStop(stop);
    }
    result.kind = sStopRecord.kind;
    result.exitCode = sStopRecord.kind == HOST_STOP_HALT ? 1 : 0;
    std::snprintf(result.reason, sizeof(result.reason), "%s", sStopRecord.reason);

    // Every other console thread unwinds from where it waits, one at a time.
    for (int i = 1; i < sThreadCount; i++) {
        OSThread* t = sThreads[i];
        if (!live(t))
            continue;
        sCurrent = t;
        sBatonCv.notify_all();
        std::unique_lock<std::mutex> lock(sBaton, std::adopt_lock);
        sBatonCv.wait(lock, [] { return sCurrent == &sMainThread; });
        lock.release();
    }

    for (int i = 0; i < sShutdownHookCount; i++)
        sShutdownHooks[i]();

    sConsoleRunning.store(false);
    sCurrent = nullptr;
    tSelf = nullptr;
    hostBatonRelease();

    for (int i = 1; i < sThreadCount; i++) {
        OSThread* t = sThreads[i];
        if (t->impl) {
            t->impl->thread.join();
            delete t->impl;
            t->impl = nullptr;
        }
    }
    sThreadCount = 0;
    return result;
}

void hostBatonAcquire() {
    sBaton.lock();
}
void hostBatonRelease() {
    sBaton.unlock();
}
