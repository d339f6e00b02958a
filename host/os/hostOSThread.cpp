// Console threads on one CPU baton, retraces, alarms, the interrupt bracket, and the
// console's stop: a switch-off or a halt unwinds from wherever the console stands to
// hostRunConsole.
#include "host/os/hostOS.h"
#include "host/os/hostMainThread.h"

#include "host/backend/hostBackend.h"
#include "host/card/hostCard.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace hostOSInline {
bool resetHeld[3] = {};
OSResetCallback resetCallback = nullptr;
constinit thread_local OSThread* tSelf = nullptr; // the console thread this PC thread runs
} // namespace hostOSInline

using hostOSInline::tSelf;

namespace {

std::atomic<uint32_t> sFrameCount{0};

// Each distinct function is kept once; a run in a process that has played others (the
// tests) finds the earlier runs' observers still listed.
constexpr int MAX_OBSERVERS = 256;
hostFrameObserver sObservers[MAX_OBSERVERS];
int sObserverCount = 0;
hostFrameObserver sEndObservers[MAX_OBSERVERS];
int sEndObserverCount = 0;
hostShutdownHook sShutdownHooks[MAX_OBSERVERS];
int sShutdownHookCount = 0;
hostShutdownHook sRunEndHooks[MAX_OBSERVERS];
int sRunEndHookCount = 0;

// The reset button: each source's part (hostOSInline::resetHeld), the state at the last
// retrace, and a press waiting for the main thread to call the reset callback
// (hostOSInline::resetCallback).
bool (&sResetHeld)[3] = hostOSInline::resetHeld;
bool sResetSeenHeld = false;
bool sResetPending = false;
OSResetCallback& sResetCallback = hostOSInline::resetCallback;
uint32_t sResetCalls = 0;
hostResetCall sLastResetCall = {0, 0, false};
uint32_t sRestarts = 0;

// Thrown only by the host and caught only by hostRunConsole: the console stopping is
// not a failure of the code that happened to be running, so it unwinds through it.
struct hostStop {
    hostStopKind kind;
    char reason[256];
    int exitCode; // what the process ends with
    char message[1400];
};

hostStop makeStop(hostStopKind kind, const char* reason, int exitCode, const char* message) {
    hostStop stop{kind, {}, exitCode, {}};
    std::snprintf(stop.reason, sizeof(stop.reason), "%s", reason);
    std::snprintf(stop.message, sizeof(stop.message), "%s", message);
    return stop;
}

std::mutex sBaton;

// A stop asked for from outside the console (a window closed, a signal, an output file that
// failed): taken at the end of the next retrace, and looked at again when the run has ended
// so that a failure during the switch-off still counts.
std::mutex sRequestLock;
bool sRequested = false;
int sRequestedCode = 0;
char sRequestedMessage[1400];
std::atomic<bool> sRequestPending{false};
// Written by the signal handler, so a plain lock-free flag.
volatile std::sig_atomic_t sCaughtSignal = 0;

void onStopSignal(int sig) {
    sCaughtSignal = sig;
}

// The request waiting to be taken, as the stop it makes.
bool takeRequest(hostStop* stop) {
    if (!sRequestPending.load(std::memory_order_relaxed) || !sRequestPending.exchange(false))
        return false;
    std::lock_guard<std::mutex> l(sRequestLock);
    *stop = makeStop(HOST_STOP_POWER_OFF, "power off", sRequestedCode, sRequestedMessage);
    return true;
}

} // namespace

uint32_t hostFrameCount() {
    return sFrameCount.load();
}

namespace {
// Adds `fn` to a table once. A full table stops the program: an observer or hook dropped
// silently would leave its run unwatched.
template <typename Fn>
void addOnce(Fn* table, int& count, Fn fn, const char* what) {
    for (int i = 0; i < count; i++)
        if (table[i] == fn)
            return;
    if (count >= MAX_OBSERVERS) {
        std::fprintf(stderr, "qv27: more than %d %s: raise the table's size\n", MAX_OBSERVERS,
                     what);
        std::abort();
    }
    table[count++] = fn;
}
} // namespace

void hostAddFrameObserver(hostFrameObserver fn) {
    addOnce(sObservers, sObserverCount, fn, "frame observers");
}

void hostAddFrameEndObserver(hostFrameObserver fn) {
    addOnce(sEndObservers, sEndObserverCount, fn, "frame end observers");
}

void hostAddShutdownHook(hostShutdownHook fn) {
    addOnce(sShutdownHooks, sShutdownHookCount, fn, "shutdown hooks");
}

void hostAddRunEndHook(hostShutdownHook fn) {
    addOnce(sRunEndHooks, sRunEndHookCount, fn, "run end hooks");
}

void hostSetResetButton(hostResetSource source, bool held) {
    if (source >= HOST_RESET_WINDOW && source <= HOST_RESET_TEST)
        sResetHeld[source] = held;
}

uint32_t hostResetCallCount() {
    return sResetCalls;
}

hostResetCall hostLastResetCall() {
    return sLastResetCall;
}

uint32_t hostRestartCount() {
    return sRestarts;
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
    return hostFrameTicks();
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

constexpr int REQUEST_CHECK_MS = 20;

void checkStop() {
    if (sStopRequested)
        throw hostStop(sStopRecord);
}

// A stop asked for from outside is also taken where the console waits without retraces (the
// first screen's wait, a long load), so closing the window never waits for the next frame.
void takeRequestNow() {
    if (int sig = sCaughtSignal) {
        sCaughtSignal = 0;
        hostRequestStop(128 + sig, "");
    }
    hostStop requested;
    if (takeRequest(&requested))
        throw requested;
}

// Clock reads check here: almost always nothing is asked for, which two loads tell.
inline void checkRequest() {
    if (sCaughtSignal != 0 || sRequestPending.load(std::memory_order_relaxed))
        takeRequestNow();
}

// Counts a retrace, runs the observers and switches the console off at the frame limit.
void countFrame(bool checkLimit) {
    uint32_t frame = sFrameCount.fetch_add(1) + 1;
    hostClockFrameDone();
    for (int i = 0; i < sObserverCount; i++)
        sObservers[i](frame);
    for (int i = 0; i < sEndObserverCount; i++)
        sEndObservers[i](frame);
    // The button's interrupt: a press calls the reset callback (on the main thread, once it
    // comes out of its retrace wait).
    bool held = OSGetResetButtonState();
    if (held && !sResetSeenHeld && sResetCallback)
        sResetPending = true;
    sResetSeenHeld = held;
    if (!checkLimit)
        return;
    checkRequest();
    int limit = hostGetOptions().frameLimit;
    if (limit > 0 && frame >= static_cast<uint32_t>(limit))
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
    OSTime now = hostClockNow();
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
        checkRequest();
        deliverEvents();
        return;
    }
    OSTime due = INT64_MAX;
    if (sRetraceWaiters > 0)
        due = sNextRetrace;
    if (sAlarms && sAlarms->fire < due)
        due = sAlarms->fire;
    if (due == INT64_MAX) {
        hostStop stop =
            makeStop(HOST_STOP_HALT, "every console thread waits and nothing can wake one", 1, "");
        OSReport("halt: %s\n", stop.reason);
        requestStop(stop);
        return;
    }
    if (hostClockIsVirtual()) {
        hostClockAdvanceTo(due);
    } else {
        // Nothing of the console runs meanwhile; threads of the PC may take the baton. A long
        // wait is slept in short steps, so a stop asked for meanwhile is taken at once.
        OSTime until = std::min(due, hostClockNow() + OSMillisecondsToTicks(REQUEST_CHECK_MS));
        sBaton.unlock();
        hostBackendCurrent()->pace(until);
        sBaton.lock();
        checkRequest();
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

// `next` (pickNext's choice) takes over from the running thread when it outranks it.
void preemptFor(OSThread* self, const OSThread* next) {
    if (next && next->priority < self->priority) {
        // A preempted thread goes on first among its equals.
        self->state = OS_THREAD_STATE_READY;
        self->readyOrder = -(++sOrder);
        schedule(self);
    }
}

void preemptIfNeeded(OSThread* self) {
    checkStop();
    preemptFor(self, pickNext());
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
        hostClockAdvanceTo(nextBoundary(hostClockNow()));
        countFrame(false);
        return;
    }
    OSThread* self = tSelf;
    // While the console is being switched off nothing waits any more.
    if (!self || self != sCurrent || sStopRequested)
        return;
    if (sRetraceWaiters == 0)
        sNextRetrace = nextBoundary(hostClockNow());
    sRetraceWaiters++;
    self->state = OS_THREAD_STATE_WAITING;
    self->wait = WAIT_RETRACE;
    schedule(self);
    if (self == &sMainThread && sResetPending) {
        sResetPending = false;
        if (OSResetCallback cb = sResetCallback)
            cb();
    }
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
    checkRequest();
    if (eventsDue(hostClockNow()))
        deliverEvents();
    preemptIfNeeded(self);
}

void hostSwitchPointAt(OSTime now) {
    OSThread* self = switchableSelf();
    if (!self || self->interruptsOff || sStopRequested)
        return;
    checkRequest();
    if ((sAlarms && sAlarms->fire <= now) || (sRetraceWaiters > 0 && now >= sNextRetrace)) {
        deliverEvents();
        preemptIfNeeded(self);
        return;
    }
    // What eventsDue and pickNext would find, in one pass over the threads: an outside wait
    // that has ended (then the events are delivered as above), else the thread to run next.
    OSThread* next = nullptr;
    for (int i = 0; i < sThreadCount; i++) {
        OSThread* t = sThreads[i];
        if (waitsExternally(t) && t->externalReady(t->externalArg)) {
            deliverEvents();
            preemptIfNeeded(self);
            return;
        }
        if (runnable(t) && (!next || t->priority < next->priority ||
                            (t->priority == next->priority && t->readyOrder < next->readyOrder)))
            next = t;
    }
    preemptFor(self, next);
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

bool hostOnMainThread() {
    return tSelf == nullptr || tSelf == &sMainThread;
}

int32_t OSGetThreadPriority(OSThread* thread) {
    return thread->priority;
}

bool OSSetThreadPriority(OSThread* thread, int32_t priority) {
    if (!thread || priority < OS_PRIORITY_MIN || priority > OS_PRIORITY_MAX)
        return false;
    thread->priority = priority;
    if (OSThread* self = switchableSelf())
        preemptIfNeeded(self);
    return true;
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
    alarm->fire = hostClockNow() + ticks;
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

// The host keeps no thread queues of its own that could be inconsistent: the console's
// threads are host threads, and only the main thread counts as the console's here.
int32_t OSCheckActiveThreads() {
    return 1;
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
    throw makeStop(HOST_STOP_HALT, reason, 1, "");
}

void hostPowerOff() {
    throw makeStop(HOST_STOP_POWER_OFF, "power off", 0, "");
}

void OSResetSystem(int reset, uint32_t resetCode, bool forceMenu) {
    sResetCalls++;
    sLastResetCall = {reset, resetCode, forceMenu};
    if (!sConsoleRunning.load())
        return;
    if (reset == 0) {
        OSReport("reset: the game restarts from power-on\n");
        throw makeStop(HOST_STOP_RESTART, "restart", 0, "");
    }
    if (forceMenu) {
        // The player went there to make room on a card: say where its files are.
        char message[1400];
        const char* card = hostCardSlotPath(0);
        std::snprintf(message, sizeof(message),
                      "the game reset the console to its own menu (to manage the memory card's "
                      "files); a PC has no such menu, so the run ends here; the card in slot A is "
                      "kept at %s",
                      card != nullptr && card[0] != '\0' ? card : "(none)");
        throw makeStop(HOST_STOP_POWER_OFF, "reset to the console's menu", HOST_EXIT_CONSOLE_MENU,
                       message);
    }
    throw makeStop(HOST_STOP_POWER_OFF, "console reset", HOST_EXIT_CONSOLE_RESET,
                   "the console was reset while its disc could not be used; a PC has no "
                   "console start-up to go back to, so the run ends here");
}

namespace {

// Power-on of the CPU: the main thread runs; nothing else exists yet.
void bootMainThread() {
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
    sResetPending = false;
    sResetCallback = nullptr;
    sCurrent = &sMainThread;
    tSelf = &sMainThread;
    sConsoleRunning.store(true);
}

// Every other console thread unwinds from where it waits, one at a time; then the shutdown
// hooks forget the console's state and the PC threads are joined. The baton is released.
void stopConsole() {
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
}

void joinThreads() {
    for (int i = 1; i < sThreadCount; i++) {
        OSThread* t = sThreads[i];
        if (t->impl) {
            t->impl->thread.join();
            delete t->impl;
            t->impl = nullptr;
        }
    }
    sThreadCount = 0;
}

} // namespace

hostRunResult hostRunConsole(void (*entry)(void* arg), void* arg) {
    hostRunResult result{HOST_STOP_NONE, 0, {}, {}};
    sFrameCount.store(0);
    sRestarts = 0;
    hostClockPowerOn();
    {
        std::lock_guard<std::mutex> l(sRequestLock);
        sRequested = false;
        sRequestedCode = 0;
        sRequestedMessage[0] = '\0';
        sRequestPending.store(false);
    }

    hostBatonAcquire();
    for (;;) {
        bootMainThread();
        try {
            entry(arg);
            requestStop(makeStop(HOST_STOP_NONE, "returned", 0, ""));
        } catch (const hostStop& stop) {
            requestStop(stop);
        }
        stopConsole();
        if (sStopRecord.kind != HOST_STOP_RESTART)
            break;
        // A restart: the same program boots again from power-on; the frame count and the
        // clock go on, and so do the run's output files.
        sConsoleRunning.store(false);
        sCurrent = nullptr;
        tSelf = nullptr;
        hostBatonRelease();
        joinThreads();
        hostBatonAcquire();
        sRestarts++;
    }
    result.kind = sStopRecord.kind;
    result.exitCode = sStopRecord.exitCode;
    std::snprintf(result.reason, sizeof(result.reason), "%s", sStopRecord.reason);
    std::snprintf(result.message, sizeof(result.message), "%s", sStopRecord.message);

    for (int i = 0; i < sRunEndHookCount; i++)
        sRunEndHooks[i]();

    // A failure asked for while the console stopped (the last pictures could not be
    // written) still decides how the run ended, unless it had failed already.
    {
        std::lock_guard<std::mutex> l(sRequestLock);
        if (sRequested && sRequestedCode != 0 && result.exitCode == 0) {
            result.exitCode = sRequestedCode;
            std::snprintf(result.message, sizeof(result.message), "%s", sRequestedMessage);
        }
        sRequestPending.store(false);
    }

    sConsoleRunning.store(false);
    sCurrent = nullptr;
    tSelf = nullptr;
    hostBatonRelease();
    joinThreads();
    return result;
}

void hostRequestPowerOff() {
    hostRequestStop(0, "");
}

void hostRequestStop(int exitCode, const char* message) {
    std::lock_guard<std::mutex> l(sRequestLock);
    // A failure outweighs a plain switch-off asked for before it; otherwise the first holds.
    if (!sRequested || (exitCode != 0 && sRequestedCode == 0)) {
        sRequested = true;
        sRequestedCode = exitCode;
        std::snprintf(sRequestedMessage, sizeof(sRequestedMessage), "%s",
                      message != nullptr ? message : "");
    }
    sRequestPending.store(true);
}

void hostCatchStopSignals() {
    struct sigaction sa {};
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND | SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

void hostOutputFailed(const char* path, int errnum) {
    char message[1400];
    std::snprintf(message, sizeof(message), "%s: %s", path, std::strerror(errnum ? errnum : EIO));
    hostRequestStop(1, message);
}

void hostIdleSleep(int64_t microseconds) {
    OSThread* self = tSelf;
    bool holds = sConsoleRunning.load() && self && self == sCurrent;
    if (holds)
        sBaton.unlock();
    std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
    if (holds)
        sBaton.lock();
}

void hostBatonAcquire() {
    sBaton.lock();
}
void hostBatonRelease() {
    sBaton.unlock();
}
