#include "host/gfx/hostRenderPolicy.h"

#include <algorithm>
#include <cmath>

hostRenderPolicy::hostRenderPolicy(int cores) {
    setCores(cores);
}

void hostRenderPolicy::setCores(int cores) {
    cores_ = std::max(cores, 1);
    available_ = cores_;
    haveShare_ = false;
    share_ = 1.0;
}

void hostRenderPolicy::noteSchedule(uint64_t nowNs, uint64_t runNs, uint64_t waitNs) {
    if (!haveShare_ || nowNs < shareAtNs_ || runNs < shareRunNs_ || waitNs < shareWaitNs_) {
        haveShare_ = true;
        shareAtNs_ = nowNs, shareRunNs_ = runNs, shareWaitNs_ = waitNs;
        return;
    }
    if (nowNs - shareAtNs_ < SHARE_WINDOW_NS)
        return;
    const double ran = static_cast<double>(runNs - shareRunNs_);
    const double waited = static_cast<double>(waitNs - shareWaitNs_);
    shareAtNs_ = nowNs, shareRunNs_ = runNs, shareWaitNs_ = waitNs;
    if (ran + waited <= 0.0)
        return; // the thread slept throughout: the last estimate stands
    // The share of the time ready that it ran: 1 with a core free, 1/2 when as much other
    // work waits as the cores run (and ours would wait as long), less beyond.
    share_ += (ran / (ran + waited) - share_) * SHARE_WEIGHT;
    const double free = std::clamp((share_ - ONE_CORE_SHARE) / (1.0 - ONE_CORE_SHARE), 0.0, 1.0);
    available_ = std::clamp(static_cast<int>(std::lround(cores_ * free)), 1, cores_);
}

int hostRenderPolicy::threadsFor(double work, int threads) const {
    if (work < threshold_ || available_ <= 1 || threads <= 1)
        return 1;
    const int wanted = 1 + static_cast<int>(std::min(work / WORK_PER_THREAD, 4096.0));
    return std::clamp(wanted, 1, std::min(threads, available_));
}

int hostRenderPolicy::chooseFor(double work, int threads) {
    const int n = threadsFor(work, threads);
    if (n > 1 && ++chosen_ % PROBE_EVERY == 0)
        return 1;
    return n;
}

void hostRenderPolicy::drawnAlone(double work, uint64_t ns) {
    if (work < LEAST_MEASURED || (nsPerWork_ > 0.0 && work < 0.5 * threshold_))
        return;
    const double rate = static_cast<double>(ns) / work;
    nsPerWork_ = nsPerWork_ > 0.0 ? nsPerWork_ + (rate - nsPerWork_) * 0.125 : rate;
}

void hostRenderPolicy::drawnPooled(double work, uint64_t wallNs, uint64_t cpuNs, uint64_t nowNs) {
    tick(nowNs);
    lastPooledNs_ = nowNs;
    relaxedNs_ = nowNs;
    if (nsPerWork_ <= 0.0 || work < LEAST_MEASURED)
        return;
    const double alone = work * nsPerWork_;
    const bool pays = static_cast<double>(wallNs) <= WALL_GAIN * alone &&
                      static_cast<double>(cpuNs) <= CPU_COST * alone;
    // Up quickly where the hand-over did not pay; down slowly where it did, so one lucky
    // record does not hand the next small ones over.
    threshold_ =
        std::clamp(pays ? threshold_ * 0.95 : threshold_ * 1.5, LEAST_THRESHOLD, MOST_THRESHOLD);
}

void hostRenderPolicy::tick(uint64_t nowNs) {
    if (nowNs <= relaxedNs_)
        return;
    const uint64_t since = nowNs - std::max(relaxedNs_, lastPooledNs_);
    if (since < 1'000'000'000)
        return;
    // A second or more with no pooled record: the threshold relaxes toward where it started,
    // so a record is tried on the pool again once in a while.
    relaxedNs_ = nowNs;
    if (threshold_ > START_THRESHOLD)
        threshold_ = std::max(threshold_ * RELAX_PER_SECOND, START_THRESHOLD);
}

void hostRenderPolicy::noteRecord(double work, uint64_t nowNs) {
    // After a time without records (none recorded), those seen before say nothing of the
    // scene now: a new look starts, recorded whatever the records hold for PROBE_NS.
    const bool fresh = !anyRecord_ || nowNs < lastRecordNs_ || nowNs - lastRecordNs_ >= 1'000'000'000;
    if (fresh || nowNs < largestAtNs_ || nowNs - largestAtNs_ >= 1'000'000'000) {
        largestBefore_ = fresh ? 0.0 : largestNow_;
        largestNow_ = 0.0;
        largestAtNs_ = nowNs;
        anyRecord_ = true;
    }
    if (fresh)
        probeUntilNs_ = nowNs + PROBE_NS;
    lastRecordNs_ = nowNs;
    largestNow_ = std::max(largestNow_, work);
}

bool hostRenderPolicy::recordingPays(uint64_t nowNs) const {
    if (available_ <= 1)
        return false;
    // Before any record, in a look, and once the records seen are old, the records tell.
    if (!anyRecord_ || nowNs < probeUntilNs_ || nowNs < lastRecordNs_ ||
        nowNs - lastRecordNs_ >= RECHECK_NS)
        return true;
    return std::max(largestNow_, largestBefore_) >= threshold_;
}
