// How many threads draw a record when the count was left to the program. Drawing a record on
// several threads pays only when it holds enough work for the hand-over (waking threads, the
// set-ups of triangles crossing bands) and when the threads find cores free to run on. Both
// are measured as the program runs: the time the console thread takes to draw a record
// alone, and a record drawn by the pool, by the clock and by the process's CPU time, against
// what it would have taken alone; and the share of the time the drawing threads (the console
// thread and the pool's) were ready to run that they really ran (the rest they waited for a
// core, which other work held). Every time
// is given by the caller (nanoseconds), so the policy runs the same on a made-up clock.
#pragma once

#include <cstdint>

class hostRenderPolicy {
  public:
    // The work (pixels of triangle bounds) under which a record is drawn alone at first.
    static constexpr double START_THRESHOLD = 32768.0;
    // The least the threshold falls to, and past the most no record is drawn by the pool.
    static constexpr double LEAST_THRESHOLD = 8192.0;
    static constexpr double MOST_THRESHOLD = 1.0e9;
    // A pooled record pays when it took at most this part of the time alone by the clock,
    // and at most this many times its CPU time.
    static constexpr double WALL_GAIN = 0.9;
    static constexpr double CPU_COST = 1.3;
    // The work each thread of a record is woken for.
    static constexpr double WORK_PER_THREAD = 8.0 * START_THRESHOLD;
    // Records of less work tell too little of the drawing speed to be measured.
    static constexpr double LEAST_MEASURED = 1024.0;
    // The time over which the drawing threads' share of a core is taken, and the weight of
    // each such window in the share kept (the rest the windows before).
    static constexpr uint64_t SHARE_WINDOW_NS = 200'000'000;
    static constexpr double SHARE_WEIGHT = 0.25;
    // The share of their ready time under which the drawing threads are taken to get one core:
    // the threads of a record wait for the last of them, and on a machine where each waits
    // that long for a core, one of them holds up the frame for a time slice.
    static constexpr double ONE_CORE_SHARE = 0.8;
    // One record in this many that the pool would draw is drawn alone, to measure the time
    // alone on records of that size.
    static constexpr int PROBE_EVERY = 8;
    // Each second without a pooled record the threshold comes down by this, so that a
    // machine that has grown quiet gets its threads back.
    static constexpr double RELAX_PER_SECOND = 0.7;

    explicit hostRenderPolicy(int cores = 1);

    // The cores the process may run on.
    void setCores(int cores);
    // The cores the process really gets now: all of them while the drawing threads run
    // whenever they are ready to, one once they wait for a core a fifth of the time they are
    // ready (ONE_CORE_SHARE), in between in proportion.
    int cores() const { return available_; }
    // A reading of the drawing threads' time run and time waited for a core (added up over
    // the threads, counted from any fixed start) at `nowNs`; they are compared with the
    // reading at least SHARE_WINDOW_NS before.
    void noteSchedule(uint64_t nowNs, uint64_t runNs, uint64_t waitNs);
    // The work from which a record is drawn by the pool.
    double threshold() const { return threshold_; }
    // The threads (the console thread counted) a record of `work` is drawn by, at most
    // `threads`: 1 under the threshold or with one core got.
    int threadsFor(double work, int threads) const;
    // The same for a record about to be drawn: now and then one the pool would draw is
    // drawn alone, so that the time alone is measured on records of its size.
    int chooseFor(double work, int threads);
    // A record of `work` drawn alone took `ns` (measured only for records of about the
    // size the pool draws, once the first is measured).
    void drawnAlone(double work, uint64_t ns);
    // A record of `work` drawn by the pool took `wallNs` by the clock and `cpuNs` of the
    // process's CPU time, ending at `nowNs`.
    void drawnPooled(double work, uint64_t wallNs, uint64_t cpuNs, uint64_t nowNs);
    // The clock moved on to `nowNs` (any reading will do; the threshold relaxes by it).
    void tick(uint64_t nowNs);
    // The drawing time a pixel of work alone, as measured (0 before any).
    double nsPerWork() const { return nsPerWork_; }
    // A record of `work` was drawn (alone or by the pool) at `nowNs`: the largest records of
    // the last second or two of recording are kept.
    void noteRecord(double work, uint64_t nowNs);
    // Whether triangles are worth recording at `nowNs`: with more than one core got and a
    // record of late large enough for the pool. Else the program draws as on one thread,
    // where submitted, paying nothing for a hand-over it would not make; until the threshold
    // relaxes under the largest record seen (tick), or RECHECK_NS without a record has
    // passed: then it records again for PROBE_NS at least, to see the records as they are.
    bool recordingPays(uint64_t nowNs) const;
    static constexpr uint64_t RECHECK_NS = 2'000'000'000;
    static constexpr uint64_t PROBE_NS = 100'000'000;

  private:
    int cores_ = 1;
    int available_ = 1;
    double threshold_ = START_THRESHOLD;
    double nsPerWork_ = 0.0;
    uint64_t lastPooledNs_ = 0;
    uint64_t relaxedNs_ = 0;
    bool haveShare_ = false;
    double share_ = 1.0;
    int chosen_ = 0;
    uint64_t shareAtNs_ = 0, shareRunNs_ = 0, shareWaitNs_ = 0;
    // The largest record in the current window of recording and in the one before, and when
    // the current one started.
    double largestNow_ = 0.0, largestBefore_ = 0.0;
    uint64_t largestAtNs_ = 0;
    // The last record's time, and the end of the look after a time without records.
    uint64_t lastRecordNs_ = 0, probeUntilNs_ = 0;
    bool anyRecord_ = false;
};
