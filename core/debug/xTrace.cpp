/*
 * Keeps the single watcher in a file-local pointer, which both xTrace forms check first.
 */
#include "core/debug/xTrace.h"

#include <cstdio>

namespace {

xTraceFunc sTrace = nullptr;

} // namespace

void xTraceSet(xTraceFunc fn) {
    sTrace = fn;
}

void xTrace(const char* step) {
    if (sTrace != nullptr)
        sTrace(step);
}

void xTrace(const char* pass, const char* name) {
    if (sTrace == nullptr)
        return;
    char step[96];
    // Longer steps are cut to 95 characters; a null name prints as "?".
    std::snprintf(step, sizeof(step), "%s %s", pass, name != nullptr ? name : "?");
    sTrace(step);
}
