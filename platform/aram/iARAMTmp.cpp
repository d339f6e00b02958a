#include "platform/aram/iARAMTmp.h"

#include "host/os/hostOS.h"
#include "platform/system/iSystem.h"
#include "platform/trc/iTRC.h"

#include <algorithm>

iARAMTmpBlock blockList[IARAMTMP_MAX_BLOCKS];
int numBlocks = 0;

namespace {

iARAMTmpAssets sAssets = {};

uintptr_t roundUp32(uintptr_t v) {
    return (v + 31) & ~uintptr_t(31);
}

uintptr_t blockStart(const iARAMTmpBlock& b) {
    return reinterpret_cast<uintptr_t>(b.mainAddress);
}

uintptr_t blockEnd(const iARAMTmpBlock& b) {
    return blockStart(b) + b.size;
}

void setRange(iARAMTmpBlock& b, uintptr_t start, uintptr_t end) {
    b.mainAddress = reinterpret_cast<uint8_t*>(start);
    b.size = static_cast<uint32_t>(end - start);
}

// A block and a range join when they overlap or when one ends less than 16 bytes before
// the other begins.
bool touches(uintptr_t bs, uintptr_t be, uintptr_t start, uintptr_t end) {
    return bs < end + 16 && start < be + 16;
}

void removeBlock(int i) {
    for (int k = i; k + 1 < numBlocks; k++)
        setRange(blockList[k], blockStart(blockList[k + 1]), blockEnd(blockList[k + 1]));
    numBlocks--;
}

// Takes [start, end) into the list; false when it would need a block past the last. The
// last block (in list order) that the range touches takes it and grows to cover both; any
// other block that the grown one now touches is joined into it, so the blocks never share a
// byte whatever order the assets come in, and no loan is ever given out twice.
bool merge(uintptr_t start, uintptr_t end) {
    int into = -1;
    for (int i = numBlocks - 1; i >= 0; i--)
        if (touches(blockStart(blockList[i]), blockEnd(blockList[i]), start, end)) {
            into = i;
            break;
        }
    if (into < 0) {
        if (numBlocks >= IARAMTMP_MAX_BLOCKS)
            return false;
        iARAMTmpBlock& b = blockList[numBlocks++];
        setRange(b, start, end);
        b.cursor.store(nullptr);
        b.aramAddress = 0;
        b.request = ARQRequest{};
        return true;
    }
    uintptr_t lo = std::min(start, blockStart(blockList[into]));
    uintptr_t hi = std::max(end, blockEnd(blockList[into]));
    for (bool joined = true; joined;) {
        joined = false;
        for (int i = 0; i < numBlocks; i++) {
            if (i == into || !touches(blockStart(blockList[i]), blockEnd(blockList[i]), lo, hi))
                continue;
            lo = std::min(lo, blockStart(blockList[i]));
            hi = std::max(hi, blockEnd(blockList[i]));
            removeBlock(i);
            if (i < into)
                into--;
            joined = true;
            break;
        }
    }
    setRange(blockList[into], lo, hi);
    return true;
}

void waitFor(const iARAMTmpBlock& b, bool parked, bool checkDisc) {
    while ((b.cursor.load(std::memory_order_acquire) != nullptr) != parked) {
        if (checkDisc)
            iTRCDisk::TRCCheck();
    }
}

} // namespace

void iARAMTmpSetAssets(const iARAMTmpAssets& assets) {
    sAssets = assets;
}

void transferDoneCB(ARQRequest* request) {
    if (!request || request->userData >= uintptr_t(IARAMTMP_MAX_BLOCKS))
        return;
    iARAMTmpBlock& b = blockList[request->userData];
    if (b.cursor.load(std::memory_order_relaxed) == nullptr)
        b.cursor.store(reinterpret_cast<uint8_t*>(roundUp32(blockStart(b))),
                       std::memory_order_release);
    else
        b.cursor.store(nullptr, std::memory_order_release);
}

uint32_t iARAMTmpBegin(uint32_t assetType, uint32_t maxBytes) {
    ARQInit();
    numBlocks = 0;
    const int count = sAssets.count ? sAssets.count(assetType) : 0;
    uint64_t total = 0;
    for (int i = 0; i < count && sAssets.asset; i++) {
        void* data = nullptr;
        uint32_t size = 0;
        if (!sAssets.asset(assetType, i, &data, &size) || !data)
            continue;
        const uintptr_t addr = reinterpret_cast<uintptr_t>(data);
        const uintptr_t start = addr & ~uintptr_t(31);
        const uintptr_t length = roundUp32(size + (addr - start));
        if (total + length > maxBytes)
            break;
        // A range that would need a 33rd block stays where it is and is not counted.
        if (merge(start, start + length))
            total += length;
    }

    uint32_t parked = 0;
    int kept = 0;
    for (int i = 0; i < numBlocks; i++) {
        iARAMTmpBlock& b = blockList[i];
        const uint32_t aram = iSystemARAMAlloc(static_cast<uint32_t>(roundUp32(b.size)));
        if (aram == 0)
            continue; // no auxiliary RAM for it: it stays unparked
        if (kept != i) {
            setRange(blockList[kept], blockStart(b), blockEnd(b));
        }
        iARAMTmpBlock& k = blockList[kept];
        k.aramAddress = aram;
        k.cursor.store(nullptr);
        k.request = ARQRequest{};
        k.request.userData = uintptr_t(kept);
        // The bytes are lent out: the whole range belongs to the movie now.
        hostUnpoison(k.mainAddress, k.size);
        if (!ARQPostRequest(&k.request, 0, ARQ_TYPE_MRAM_TO_ARAM, ARQ_PRIORITY_HIGH, k.mainAddress,
                            aram, k.size, transferDoneCB)) {
            iSystemARAMFree(aram);
            continue;
        }
        waitFor(k, true, true);
        parked += k.size;
        kept++;
    }
    numBlocks = kept;
    return parked;
}

void iARAMTmpEnd(bool checkDisc) {
    for (int i = 0; i < numBlocks; i++) {
        iARAMTmpBlock& b = blockList[i];
        b.request.userData = uintptr_t(i);
        if (ARQPostRequest(&b.request, 0, ARQ_TYPE_ARAM_TO_MRAM, ARQ_PRIORITY_HIGH, b.mainAddress,
                           b.aramAddress, b.size, transferDoneCB))
            waitFor(b, false, checkDisc);
        b.cursor.store(nullptr);
        iSystemARAMFree(b.aramAddress);
    }
    numBlocks = 0;
}

void* iARAMTmpMalloc(uint32_t size) {
    const uintptr_t want = roundUp32(size);
    for (int i = 0; i < numBlocks; i++) {
        iARAMTmpBlock& b = blockList[i];
        uint8_t* cur = b.cursor.load();
        if (!cur)
            continue;
        const uintptr_t c = reinterpret_cast<uintptr_t>(cur);
        if (c <= blockEnd(b) && want <= blockEnd(b) - c) {
            b.cursor.store(cur + want);
            return cur;
        }
    }
    return IARAMTMP_NO_ROOM;
}

void iARAMTmpFree(void*) {}

bool iARAMTmpInARAMTemp(const void* p) {
    const uintptr_t a = reinterpret_cast<uintptr_t>(p);
    for (int i = 0; i < numBlocks; i++)
        if (a >= blockStart(blockList[i]) && a < blockEnd(blockList[i]))
            return true;
    return false;
}
