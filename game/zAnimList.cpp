/*
 * Builds one animation table for each animation-list asset and looks the tables up by that list's
 * asset id. zAnimListInit allocates three parallel arrays sized by the asset count and fills them
 * with each list's id, its table and how many of its animations made it in. Entries are packed, so
 * nals can be below the asset count. Slot 0 of a list is an idle loop, and slots 1 to 9 each give
 * a play-once state and a looping state that share one file.
 */
#include "game/zAnimList.h"

#include "core/anim/xAnim.h"
#include "core/mem/xMemMgr.h"
#include "core/pack/xST.h"
#include "core/util/xAssetView.h"
#include "core/util/xEndian.h"
#include "core/util/xUtil.h"

#include <cstring>

namespace {

constexpr uint32_t ASSET_ALST = xFourCC('A', 'L', 'S', 'T');
constexpr int ALST_ANIMS = 10;

// Index k (from 1) names slot k's play-once state, and ALST_ANIMS + k names its looping state.
const char* const astnames[2 * ALST_ANIMS] = {
    "stop0", "stop1", "stop2", "stop3", "stop4", "stop5", "stop6", "stop7", "stop8", "stop9",
    "loop0", "loop1", "loop2", "loop3", "loop4", "loop5", "loop6", "loop7", "loop8", "loop9"};

int32_t nals = 0;
uint32_t* aids = nullptr;
xAnimTable** atbls = nullptr;
int32_t* anused = nullptr;

xAnimState* newState(xAnimTable* table, const char* name, uint32_t flags,
                     xAnimStateBeforeEnter beforeEnter) {
    return xAnimTableNewState(table, name, flags, 0, 1.0f, nullptr, nullptr, 0.0f, nullptr, nullptr,
                              beforeEnter, nullptr, nullptr);
}

// The animation asset's data, or null when it is missing or the id names an asset of
// another type (only animation assets went through the animation check).
void* animData(uint32_t id) {
    return xSTFindAssetOfType(id, xFourCC('A', 'N', 'I', 'M'), nullptr);
}

// The table is stored even when none of the ids resolve. Example: a valid idle and three other
// valid ids give anused[i] = 4.
void build(int32_t i, const be<uint32_t>* ids) {
    xAnimTable* table = xAnimTableNew("", 0);
    atbls[i] = table;
    anused[i] = 0;
    if (table == nullptr)
        return;
    bool idle = false;
    if (void* raw = animData(ids[0])) {
        xAnimFile* file = xAnimFileNew(raw, "", 0, nullptr);
        xAnimState* st = newState(table, "idle", XANIM_STATE_LOOP, xAnimDefaultBeforeEnter);
        if (file != nullptr && st != nullptr) {
            // Through the table, which marks the state's slot as skeletal or morph.
            xAnimTableAddFile(table, file, "idle");
            idle = true;
            anused[i]++;
        }
    }
    for (int k = 1; k < ALST_ANIMS; k++) {
        void* raw = animData(ids[k]);
        if (raw == nullptr)
            continue;
        xAnimFile* file = xAnimFileNew(raw, "", 0, nullptr);
        if (file == nullptr)
            continue;
        xAnimState* stop = nullptr;
        // With an idle state, each play-once state moves back to idle on its own once it finishes.
        // Without one, it simply plays once.
        if (idle) {
            stop = newState(table, astnames[k], XANIM_STATE_AUTO, nullptr);
            xAnimTableNewTransition(table, astnames[k], "idle", AlwaysConditional, nullptr,
                                    XANIM_TRAN_AUTO, 0, 0.0f, 0.0f, 0, 0, 0.0f, nullptr);
        } else {
            stop = newState(table, astnames[k], XANIM_STATE_ONCE, nullptr);
        }
        xAnimState* loop = newState(table, astnames[ALST_ANIMS + k], XANIM_STATE_LOOP, nullptr);
        if (stop != nullptr)
            xAnimTableAddFile(table, file, astnames[k]);
        if (loop != nullptr)
            xAnimTableAddFile(table, file, astnames[ALST_ANIMS + k]);
        // Counted once per file, even if neither of its states could be made.
        anused[i]++;
    }
}

int32_t indexOf(uint32_t id) {
    for (int32_t i = 0; i < nals; i++)
        if (aids[i] == id)
            return i;
    return -1;
}

} // namespace

void zAnimListInit() {
    // Starts from zero entries, so a second init never keeps the previous scene's lists.
    zAnimListExit();
    const int32_t n = xSTAssetCountByType(ASSET_ALST);
    if (n <= 0)
        return;
    const uint32_t count = static_cast<uint32_t>(n);
    aids = static_cast<uint32_t*>(xMemAlloc(gActiveHeap, sizeof(uint32_t) * count, 0));
    atbls = static_cast<xAnimTable**>(xMemAlloc(gActiveHeap, sizeof(xAnimTable*) * count, 0));
    anused = static_cast<int32_t*>(xMemAlloc(gActiveHeap, sizeof(int32_t) * count, 0));
    // If any allocation fails, the manager is left empty, and the lookups return null or 0.
    if (aids == nullptr || atbls == nullptr || anused == nullptr) {
        zAnimListExit();
        return;
    }
    for (int32_t i = 0; i < n; i++) {
        PKRAssetTOCInfo info{};
        uint32_t size = 0;
        void* data = xSTFindAssetByType(ASSET_ALST, i, &size);
        xSTGetAssetInfoByType(ASSET_ALST, i, &info);
        const be<uint32_t>* ids = xAssetView(data, size).array<be<uint32_t>>(0, ALST_ANIMS);
        // A list too short for its ten ids gets no table: its id stays unknown.
        if (ids == nullptr)
            continue;
        // Indexed by nals rather than i, so skipped lists leave no gaps.
        aids[nals] = info.aid;
        build(nals, ids);
        nals++;
    }
}

void zAnimListExit() {
    nals = 0;
    aids = nullptr;
    atbls = nullptr;
    anused = nullptr;
}

xAnimTable* zAnimListGetTable(uint32_t id) {
    // A linear search over the packed ids: an unknown id gets a null table.
    const int32_t i = indexOf(id);
    return i < 0 ? nullptr : atbls[i];
}

int32_t zAnimListGetNumUsed(uint32_t id) {
    // An unknown id reports 0 animations.
    const int32_t i = indexOf(id);
    return i < 0 ? 0 : anused[i];
}

uint32_t AlwaysConditional(xAnimTransition*, xAnimSingle*, void*) {
    // Always 1, so each automatic return to idle always fires.
    return 1;
}
