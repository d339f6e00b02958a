

#include "host/os/hostOS.h"
#include "platform/trc/iTRC.h"

namespace {
struct trcHooks {
    void (*padStopRumbling)();
    void (*sndSuspend)();
    void (*sndResume)();
    void (*movieSuspend)();
    void (*movieResume)();
    void (*asyncLoadSuspend)();
    void (*asyncLoadResume)();
    void (*sndKill)();
    void (*movieKill)();
};
trcHooks sHooks{};
} // namespace

namespace iTRCDisk {
void Init() {}
bool TRCCheck() {
    return false;
}
bool CheckDiskErrorInHigherPriorityThread() {
    return false;
}
void SetPadStopRumblingFunction(void (*fn)()) {
    sHooks.padStopRumbling = fn;
}
void SetSndSuspendFunction(void (*fn)()) {
    sHooks.sndSuspend = fn;
}
void SetSndResumeFunction(void (*fn)()) {
    sHooks.sndResume = fn;
}
void SetInFModLockingCode(bool) {} // hook: until the disc-error handling
// hook: until the disc-error handling
bool IsDiskIDed() {
    return true;
}
// hook: until the reset handling
void SetMovieResetCallBack(void (*)()) {}
// hook: until the reset handling
void EnableMovieResetCallBack(bool) {}
void SetMovieSuspendFunction(void (*fn)()) {
    sHooks.movieSuspend = fn;
}
void SetMovieResumeFunction(void (*fn)()) {
    sHooks.movieResume = fn;
}
void SetAsyncLoadSuspendFunction(void (*fn)()) {
    sHooks.asyncLoadSuspend = fn;
}
void SetAsyncLoadResumeFunction(void (*fn)()) {
    sHooks.asyncLoadResume = fn;
}
} // namespace iTRCDisk

namespace ResetButton {
void ResetSystem() {
    OSReport("ResetButton: reset requested\n");
}
void SetSndKillFunction(void (*fn)()) {
    sHooks.sndKill = fn;
}
void SetMovieKillFunction(void (*fn)()) {
    sHooks.movieKill = fn;
}
} // namespace ResetButton

bool gWasDiskError = false;
