#include "platform/aram/iARAMTmp.h"

#include "host/os/hostOS.h"
#include "platform/system/iSystem.h"
#include "platform/trc/iTRC.h"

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

// Takes [start, end) into the list; false when it would need a block past the last.
bool merge(uintptr_t start, uintptr_t end) {
    for (int i = numBlocks - 1; i >= 0; i--) {
        iARAMTmpBlock& b = blockList[i];
        const uintptr_t bs = blockStart(b), be = blockEnd(b);
        if (be <= start && start - be < 16) {
            setRange(b, bs, end); // just before the range: grows over it
            return true;
        }
        if (start >= bs && start < be) {
            setRange(b, bs, end); // the range begins inside: the block ends where it ends
            return true;
        }
        if (bs >= end && bs - end < 16) {
            setRange(b, start, be); // just after the range: grows back to its start
            return true;
        }
        if (start < bs && end > bs) {
            setRange(b, bs, end); // overlaps the block's start: the part before stays out
            return true;
        }
    }
    if (numBlocks >= IARAMTMP_MAX_BLOCKS)
        return false;
    iARAMTmpBlock& b = blockList[numBlocks++];
    setRange(b, start, end);
    b.cursor.store(nullptr);
    b.aramAddress = 0;
    b.request = ARQRequest{};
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
