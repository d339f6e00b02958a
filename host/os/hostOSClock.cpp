// The console's time base and calendar: a virtual clock that moves one video frame per
// retrace (repeatable runs) or the PC's steady clock (play in real time).
#include "host/os/hostOS.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

namespace {

bool sVirtualClock = true;
std::atomic<OSTime> sVirtualTicks{0};
std::chrono::steady_clock::time_point sRealStart = std::chrono::steady_clock::now();
int sRetraceRate = 60;

// Real clock: reads since the last retrace. A thread that reads the clock this often
// within one frame is polling it; it is made to sleep a little on each further read so
// that a wait written as a polling loop does not keep a core busy.
std::atomic<uint32_t> sReadsThisFrame{0};
constexpr uint32_t POLL_READS = 256;
constexpr int POLL_SLEEP_US = 500;

OSTime ticksPerSecond() {
    return OSGetBusClock() / 4;
}

OSTime realTicks() {
    auto d = std::chrono::steady_clock::now() - sRealStart;
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
    return static_cast<OSTime>(ns / 1000) * ticksPerSecond() / 1000000;
}

} // namespace

OSTime hostClockNow() {
    return sVirtualClock ? sVirtualTicks.load() : realTicks();
}

void hostClockAdvanceTo(OSTime t) {
    if (sVirtualClock && sVirtualTicks.load() < t)
        sVirtualTicks.store(t);
}

OSTime hostFrameTicks() {
    return ticksPerSecond() / sRetraceRate;
}

void hostClockFrameDone() {
    sReadsThisFrame.store(0);
}

OSTime OSGetTime() {
    OSTime t;
    if (sVirtualClock) {
        // Only the console thread holding the baton moves the virtual clock (as
        // hostClockAdvanceTo does), so the read and its step need no locked add: a wait that
        // polls the clock does this millions of times.
        t = sVirtualTicks.load(std::memory_order_relaxed) + HOST_CLOCK_READ_TICKS;
        sVirtualTicks.store(t, std::memory_order_release);
        hostSwitchPointAt(t);
        return t;
    }
    if (sReadsThisFrame.fetch_add(1) >= POLL_READS)
        hostIdleSleep(POLL_SLEEP_US);
    t = realTicks();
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

void hostClockPowerOn() {
    sVirtualTicks.store(0);
    sRealStart = std::chrono::steady_clock::now();
    sReadsThisFrame.store(0);
    sCalendarBase = 0;
    sCalendarSet = false;
}

void hostSetCalendar(int year, int month, int day, int hour, int minute, int second) {
    sCalendarBase = calendarTicksOf(year, month, day, hour, minute, second) - hostClockNow();
    sCalendarSet = true;
}
