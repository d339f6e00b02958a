// The choice of drawing threads, on a made-up clock: a record is split only while splitting
// has paid by the clock and in CPU time, and only over the cores the machine leaves free.
#include "host/gfx/hostRenderPolicy.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

constexpr uint64_t MS = 1'000'000;

// A policy for eight cores that has seen records drawn alone at 10 ns a pixel of work.
hostRenderPolicy measuredAlone() {
    hostRenderPolicy p(8);
    for (int i = 0; i < 8; i++)
        p.drawnAlone(100000.0, 1 * MS);
    return p;
}

// Records under the threshold are drawn alone; above it by a thread a share of work, never
// more than the threads there are.
TEST(renderPolicy, SplitsOnlyRecordsWithWorkEnough) {
    const hostRenderPolicy p = measuredAlone();
    struct row {
        double work;
        int threads, expected;
    } rows[] = {
        {1000.0, 8, 1}, {30000.0, 8, 1}, {40000.0, 8, 1}, {300000.0, 8, 2},
        {1.0e6, 8, 4},  {1.0e7, 8, 8},   {1.0e7, 3, 3},   {1.0e7, 1, 1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.work);
        EXPECT_EQ(p.threadsFor(r.work, r.threads), r.expected);
    }
}

// A pool that draws slower by the clock than one thread (the machine gave its threads no
// cores) raises the threshold until records of that size are drawn alone; one that pays
// brings it down again, slowly.
TEST(renderPolicy, SplittingThatDoesNotPayStops) {
    hostRenderPolicy p = measuredAlone();
    const double work = 1.0e6; // 10 ms alone
    ASSERT_GT(p.threadsFor(work, 8), 1);
    uint64_t now = 0;
    int pooled = 0;
    while (p.threadsFor(work, 8) > 1 && pooled < 100) {
        now += 16 * MS;
        p.drawnPooled(work, 12 * MS, 14 * MS, now); // slower than alone
        pooled++;
    }
    EXPECT_EQ(p.threadsFor(work, 8), 1);
    EXPECT_LT(pooled, 20);
    // Faster by the clock but at twice the CPU time: does not pay either.
    hostRenderPolicy q = measuredAlone();
    for (int i = 0; i < 20; i++)
        q.drawnPooled(work, 4 * MS, 20 * MS, (i + 1) * 16 * MS);
    EXPECT_EQ(q.threadsFor(work, 8), 1);
    // Splitting that pays (a third of the time, a tenth more CPU) lowers the threshold.
    hostRenderPolicy r = measuredAlone();
    const double before = r.threshold();
    for (int i = 0; i < 20; i++)
        r.drawnPooled(work, 3 * MS, 11 * MS, (i + 1) * 16 * MS);
    EXPECT_LT(r.threshold(), before);
    EXPECT_GE(r.threshold(), hostRenderPolicy::LEAST_THRESHOLD);
}

// Once records are drawn alone, the threshold comes back down with the clock, so the pool
// is tried again on a machine that has grown quiet; a clock that stands still keeps it.
TEST(renderPolicy, ThresholdRelaxesWithTime) {
    hostRenderPolicy p = measuredAlone();
    const double work = 1.0e6;
    uint64_t now = 0;
    for (int i = 0; i < 40; i++) {
        now += 16 * MS;
        p.drawnPooled(work, 20 * MS, 20 * MS, now);
    }
    ASSERT_EQ(p.threadsFor(work, 8), 1);
    const double high = p.threshold();
    p.tick(now + 500 * MS);
    EXPECT_EQ(p.threshold(), high);
    for (int s = 1; s <= 60 && p.threadsFor(work, 8) == 1; s++)
        p.tick(now + static_cast<uint64_t>(s) * 1000 * MS);
    EXPECT_GT(p.threadsFor(work, 8), 1);
    EXPECT_GE(p.threshold(), hostRenderPolicy::START_THRESHOLD);
}

// The cores the process gets, from the console thread's time run against its time waiting
// for a core over 200 ms or more of the clock, kept over the last second or so: all while it
// never waits, one once it waits a fifth of its ready time or more (the machine saturated).
TEST(renderPolicy, CoresFollowTheTimeWaitedForOne) {
    struct row {
        const char* what;
        uint64_t run, wait;
        int cores;
    } rows[] = {
        {"quiet", 200 * MS, 0, 8},
        {"a twentieth waiting", 190 * MS, 10 * MS, 6},
        {"a tenth waiting", 180 * MS, 20 * MS, 4},
        {"as long waiting as running", 100 * MS, 100 * MS, 1},
        {"five times the cores' work", 40 * MS, 160 * MS, 1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        hostRenderPolicy p(8);
        uint64_t now = 1000 * MS, run = 5000 * MS, wait = 700 * MS;
        p.noteSchedule(now, run, wait);
        // Too soon after the last reading: nothing is taken from it.
        p.noteSchedule(now + 100 * MS, run + r.run / 2, wait + r.wait / 2);
        EXPECT_EQ(p.cores(), 8);
        for (int i = 0; i < 12; i++) {
            now += 200 * MS, run += r.run, wait += r.wait;
            p.noteSchedule(now, run, wait);
        }
        EXPECT_EQ(p.cores(), r.cores);
        // A large record is drawn by no more threads than that.
        EXPECT_EQ(p.threadsFor(1.0e8, 8), r.cores);
    }
    // A thread that slept throughout says nothing new: the last estimate stands; once it
    // runs without waiting again, it gets its cores back.
    hostRenderPolicy p(8);
    uint64_t now = 0, run = 0, wait = 0;
    p.noteSchedule(now, run, wait);
    for (int i = 0; i < 12; i++) {
        now += 300 * MS, run += 50 * MS, wait += 150 * MS;
        p.noteSchedule(now, run, wait);
    }
    ASSERT_EQ(p.cores(), 1);
    p.noteSchedule(now + 300 * MS, run, wait);
    EXPECT_EQ(p.cores(), 1);
    now += 300 * MS;
    for (int i = 0; i < 20; i++) {
        now += 300 * MS, run += 300 * MS;
        p.noteSchedule(now, run, wait);
    }
    EXPECT_EQ(p.cores(), 8);
}

// Recording triangles at all (rather than drawing them where submitted, as on one thread)
// only while a record of late was large enough for the pool and more than one core is got:
// once splitting stops paying, the frame costs what it costs on one thread, until the
// threshold relaxes under the largest record and recording measures again.
TEST(renderPolicy, RecordsOnlyWhileARecordCouldBeSplit) {
    struct row {
        const char* what;
        double largest;      // the largest record drawn, each 16 ms for a second
        int slowPooled;      // then records of that work drawn by the pool slower than alone
        uint64_t waitNs;     // the time waited for a core in each 200 ms of running
        bool records;        // recording pays then
    } rows[] = {
        {"large records, a quiet machine", 1.0e6, 0, 0, true},
        {"only small records", 20000.0, 0, 0, false},
        {"large records the pool draws slower", 1.0e6, 12, 0, false},
        {"large records, the machine saturated", 1.0e6, 0, 200 * MS, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        hostRenderPolicy p = measuredAlone();
        EXPECT_TRUE(p.recordingPays(0)); // nothing seen yet
        uint64_t now = 0, run = 0, wait = 0;
        p.noteSchedule(now, run, wait);
        for (int i = 0; i < 60; i++) {
            now += 16 * MS;
            p.noteRecord(r.largest, now);
            p.noteRecord(1000.0, now);
            if (i % 13 == 12) {
                run += 200 * MS, wait += r.waitNs;
                p.noteSchedule(now, run, wait);
            }
        }
        for (int i = 0; i < r.slowPooled; i++) {
            now += 16 * MS;
            p.noteRecord(r.largest, now);
            p.drawnPooled(r.largest, 12 * MS, 14 * MS, now);
        }
        EXPECT_EQ(p.recordingPays(now), r.records);
    }
}

// Recording that stopped comes back after a time without records, to look at the records as
// they are (for a tenth of a second at least), and stops again where they are still too small
// for the pool; and it comes back as the threshold relaxes under the largest record seen.
TEST(renderPolicy, RecordingComesBackToLookAgain) {
    hostRenderPolicy p = measuredAlone();
    uint64_t now = 0;
    for (int i = 0; i < 12; i++) {
        now += 16 * MS;
        p.noteRecord(1.0e6, now);
        p.drawnPooled(1.0e6, 12 * MS, 14 * MS, now);
    }
    ASSERT_FALSE(p.recordingPays(now));
    // No record while nothing is recorded; a second on, still off.
    EXPECT_FALSE(p.recordingPays(now + 1000 * MS));
    // Two seconds without a record: a look.
    now += 2000 * MS;
    ASSERT_TRUE(p.recordingPays(now));
    // The look sees only small records: recording stays on through it, then stops.
    const uint64_t look = now;
    for (; now < look + 150 * MS; now += 16 * MS) {
        p.noteRecord(4000.0, now);
        EXPECT_EQ(p.recordingPays(now), now < look + hostRenderPolicy::PROBE_NS) << now - look;
    }
    EXPECT_FALSE(p.recordingPays(now));

    // Large records the pool drew slower: recording stops; the threshold, relaxing a step a
    // second with no pooled record, comes under them before the look is due.
    hostRenderPolicy q = measuredAlone();
    now = 0;
    for (int i = 0; i < 10; i++) { // (the last three past the first look)
        now += 16 * MS;
        q.noteRecord(100000.0, now);
        if (i >= 7)
            q.drawnPooled(100000.0, 2 * MS, 2 * MS, now);
    }
    ASSERT_FALSE(q.recordingPays(now));
    q.tick(now + 1000 * MS);
    EXPECT_TRUE(q.recordingPays(now + 1000 * MS));
}

} // namespace
