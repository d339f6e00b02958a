#include "platform/async/iAsync.h"

#include "host/os/hostOS.h"

#include <cstdint>

namespace {

constexpr uint32_t STACK_SIZE = 8192;
constexpr int32_t PRIORITY = 10;

OSThread sThread;
alignas(32) uint8_t sStack[STACK_SIZE];
uint8_t sDone = 1;

// Switching the console off ends the thread wherever it was.
void onPowerOff() {
    sDone = 1;
}

} // namespace

void iAsyncStart(void* (*body)(void*)) {
    hostAddShutdownHook(onPowerOff);
    sDone = 0;
    // The stack grows down from its top, as the console's threads do.
    if (!OSCreateThread(&sThread, body, nullptr, sStack + STACK_SIZE, STACK_SIZE, PRIORITY,
                        OS_THREAD_ATTR_DETACH)) {
        sDone = 1;
        return;
    }
    OSResumeThread(&sThread);
}

void iAsyncTerminate() {
    sDone = 1;
}

int iAsyncIsDone() {
    return sDone;
}

void iAsyncSuspend() {
    if (!sDone && !OSIsThreadSuspended(&sThread))
        OSSuspendThread(&sThread);
}

void iAsyncResume() {
    if (!sDone && OSIsThreadSuspended(&sThread))
        OSResumeThread(&sThread);
}

int iAsyncBeginUpdate() {
    return OSDisableInterrupts() ? 1 : 0;
}

void iAsyncEndUpdate() {
    OSEnableInterrupts();
}
