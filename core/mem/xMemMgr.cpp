#include "core/mem/xMemMgr.h"

namespace {
int sDepth = 0;
xMemBaseNotifyFunc sNotify = nullptr;
} // namespace

void xMemInit() {
    sDepth = 0;
    sNotify = nullptr;
}

void xMemExit() {}

int xMemPushBase() {
    sDepth++;
    if (sNotify)
        sNotify();
    return sDepth;
}

int xMemPopBase(int depth) {
    if (depth < 0)
        depth = 0;
    if (depth < sDepth)
        sDepth = depth;
    if (sNotify)
        sNotify();
    return sDepth;
}

int xMemGetBase() {
    return sDepth;
}

void xMemRegisterBaseNotifyFunc(xMemBaseNotifyFunc func) {
    sNotify = func;
}
