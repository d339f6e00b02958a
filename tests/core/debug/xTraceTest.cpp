/*
 * Checks that xTrace hands each step to the watcher set by xTraceSet only while one is set,
 * joining a detail after a space and writing a null detail as "?".
 */
#include "core/debug/xTrace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> sSeen;

void watch(const char* step) {
    sSeen.push_back(step);
}

} // namespace

TEST(xTrace, StepsReachTheWatcherOnlyWhileOneIsSet) {
    sSeen.clear();
    xTrace("before");
    xTraceSet(watch);
    xTrace("sky");
    xTrace("update", "Timer");
    xTrace("reset", nullptr);
    xTraceSet(nullptr);
    xTrace("after");
    xTrace("update", "Counter");
    EXPECT_EQ(sSeen, (std::vector<std::string>{"sky", "update Timer", "reset ?"}));
}
