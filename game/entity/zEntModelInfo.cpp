/*
 * Builds an entity's model instances from pack assets. A plain model becomes one instance. A
 * model-info asset is walked entry by entry: each entry becomes an instance attached below an
 * earlier entry's instance, and nested model-info assets are built recursively into the same
 * chain. A small stack of the assets currently being built refuses cycles and caps nesting. The
 * finished root can receive an animation from the scene pool. Every asset id read from the data is
 * checked against the pack's type before it is treated as a model or an animation table.
 */
#include "game/entity/zEntModelInfo.h"

#include "core/anim/xAnim.h"
#include "core/entity/xEnt.h"
#include "core/model/xModel.h"
#include "core/pack/xPkrSvc.h"
#include "core/pack/xST.h"
#include "core/util/xAssetView.h"
#include "core/util/xUtil.h"
#include "platform/model/iModel.h"

namespace {

// Model-info assets being built, outermost first: an asset that names one of them again
// would nest forever.
constexpr int kMaxNesting = 8;

// True when the asset of this id is a model: an id in the data that names an asset of
// another kind (a trigger, a table) must never be taken for a clump.
bool isModelAsset(uint32_t id) {
    // An id the pack does not know, or an entry without a type reference, counts as not a model.
    PKRAssetTOCInfo info;
    return xSTGetAssetInfo(id, &info) != 0 && info.typeref != nullptr &&
           info.typeref->typetag == xFourCC('M', 'O', 'D', 'L');
}

// Data pointers of the model-info assets in the current nesting chain. depth counts the used slots
// and never exceeds kMaxNesting.
struct buildStack {
    const void* assets[kMaxNesting];
    int depth = 0;

    bool holds(const void* a) const {
        for (int i = 0; i < depth; i++)
            if (assets[i] == a)
                return true;
        return false;
    }
};

// Allocates the instances of a multi-atomic model's further atomics below `first`.
void addBrothers(RpAtomic* atomic, xModelInstance* first, xEnt* ent) {
    // Each atomic that iModelFile_RWMultiAtomic returns, starting from the model's own, becomes a
    // shared brother instance attached under the first one. A failed allocation stops the walk and
    // leaves the remaining atomics out.
    for (RpAtomic* a = iModelFile_RWMultiAtomic(atomic); a != nullptr;
         a = iModelFile_RWMultiAtomic(a)) {
        xModelInstance* inst =
            xModelInstanceAllocReuse(a, ent, XMODEL_BROTHER_SHARED, 0, nullptr, nullptr);
        if (inst == nullptr)
            break;
        xModelInstanceAttach(inst, first);
    }
}

xModelInstance* recurse(void* data, uint32_t size, xEnt* ent, buildStack& stack) {
    const xAssetView view(data, size);
    const xModelAssetInfo* info = view.at<xModelAssetInfo>(0);
    // A ninth level of nesting is refused, so a chain deeper than eight assets ends there with no
    // instance.
    if (info == nullptr || info->Magic != XMODEL_INFO_MAGIC || stack.depth >= kMaxNesting)
        return nullptr;
    const uint32_t n = info->NumModelInst;
    if (n == 0 || n > XMODEL_INFO_MAX_ENTRIES)
        return nullptr;
    const xModelAssetInst* entries = view.array<xModelAssetInst>(sizeof(xModelAssetInfo), n);
    if (entries == nullptr)
        return nullptr;

    // Pushed before the entries are built, so a nested asset that names this one again is caught
    // by holds. Popped once the loop ends.
    stack.assets[stack.depth++] = data;
    // One instance per entry index, null for entries left out. Later entries look up their parent
    // here.
    xModelInstance* table[XMODEL_INFO_MAX_ENTRIES] = {};
    for (uint32_t i = 0; i < n; i++) {
        const xModelAssetInst& e = entries[i];
        const uint32_t parent = e.Parent;
        // A later entry hangs below an earlier one that has an instance.
        if (i > 0 && (parent >= i || table[parent] == nullptr))
            continue;
        uint32_t asize = 0;
        void* asset = xSTFindAsset(e.ModelID, &asize);
        if (asset == nullptr)
            continue;
        // A nested model-info asset contributes its root, which hangs below the parent with the
        // entry's flags and bone like a plain model. For example, if A names B and B names A, the
        // inner A is skipped and B keeps the rest of its chain.
        if (zEntIsModelInfo(asset, asize)) {
            if (stack.holds(asset))
                continue;
            xModelInstance* nested = recurse(asset, asize, ent, stack);
            table[i] = nested;
            if (nested != nullptr && i > 0) {
                nested->Flags |= e.Flags;
                nested->BoneIndex = e.Bone;
                xModelInstanceAttach(nested, table[parent]);
            }
            continue;
        }
        if (!isModelAsset(e.ModelID))
            continue;
        RpAtomic* atomic = static_cast<RpAtomic*>(asset);
        xModelInstance* inst;
        if (i > 0) {
            inst = xModelInstanceAllocReuse(atomic, ent, e.Flags, e.Bone, nullptr, nullptr);
            if (inst != nullptr)
                xModelInstanceAttach(inst, table[parent]);
        } else {
            // The root takes no flags or bone from its entry. It only records its model id.
            inst = xModelInstanceAllocReuse(atomic, ent, 0, 0, nullptr, nullptr);
            if (inst != nullptr)
                inst->ModelID = e.ModelID;
        }
        if (inst != nullptr)
            addBrothers(atomic, inst, ent);
        table[i] = inst;
    }
    stack.depth--;

    // Only an animation-table asset is a table: an id naming any other asset gives none.
    PKRAssetTOCInfo tinfo = {};
    // The animation is attached only to the root, and only when a scene animation pool exists and
    // the id names an animation table.
    if (table[0] != nullptr && info->AnimTableID != 0 && xAnimScenePool != nullptr &&
        xSTGetAssetInfo(info->AnimTableID, &tinfo) && tinfo.typeref != nullptr &&
        tinfo.typeref->typetag == xFourCC('A', 'T', 'B', 'L')) {
        uint32_t tsize = 0;
        if (void* animTable = xSTFindAsset(info->AnimTableID, &tsize))
            table[0]->Anim =
                xAnimPoolAlloc(xAnimScenePool, ent, static_cast<xAnimTable*>(animTable), table[0]);
    }
    return table[0];
}

} // namespace

// Only reads the first word when four bytes fit, so a shorter asset is never a model-info asset.
bool zEntIsModelInfo(const void* data, uint32_t size) {
    const xAssetView view(const_cast<void*>(data), size);
    return view.fits(0, 4) && view.u32(0) == XMODEL_INFO_MAGIC;
}

// Each call starts with an empty build stack.
xModelInstance* zEntRecurseModelInfo(void* data, uint32_t size, xEnt* ent) {
    buildStack stack;
    return recurse(data, size, ent, stack);
}

// A model-info asset replaces ent->model with its root, or null when refused. A plain model must
// be a "MODL" asset and records its id on the loaded instance.
void zEntParseModelInfo(xEnt* ent, uint32_t id) {
    uint32_t size = 0;
    void* asset = xSTFindAsset(id, &size);
    if (asset == nullptr)
        return;
    if (zEntIsModelInfo(asset, size)) {
        ent->model = zEntRecurseModelInfo(asset, size, ent);
        return;
    }
    if (!isModelAsset(id))
        return;
    xEntLoadModel(ent, static_cast<RpAtomic*>(asset), nullptr);
    if (ent->model != nullptr)
        ent->model->ModelID = id;
}
