/*
 * Holds the particle framework's scene state: the four systems, seven handler lists built from
 * their masks, and one table of generators. Scene enter makes the systems, runs the scene-enter
 * handlers, then has each generator asset made by the system its record names. It sorts the table
 * by system and asset order and points each system at its run. Scene exit returns every generator
 * to its system, runs the exit handlers and drops all pointers. Before enter, after exit or after
 * a failed enter, every set is empty, so the seven entry points call nothing.
 */
#include "game/fx/zParticle.h"

#include "core/mem/xMemMgr.h"
#include "core/pack/xST.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "game/fx/zParticleGenerator.h"
#include "game/fx/zParticleLocator.h"
#include "game/fx/zParticleSystemWaterfall.h"
#include "host/os/hostOS.h"

#include <new>

namespace {

// Indexed by the record's system byte; null before scene enter, after exit, or when any system
// could not be made.
zParticleSystem** sSystems = nullptr;
// The scene's generator table: sGeneratorsUsed filled entries out of sMaxGenerators slots, sorted
// so each system's generators sit together.
zParticleGenerator** sGenerators = nullptr;
int32_t sMaxGenerators = 0;
int32_t sGeneratorsUsed = 0;
// Set b lists, in registry order, the systems whose handler mask has bit b; all seven point into
// one allocation.
zParticleSystem** sHandlerSet[ZPARTICLE_HANDLER_SETS] = {};
int32_t sHandlerSetSize[ZPARTICLE_HANDLER_SETS] = {};

template <class S> zParticleSystem* makeSystem() {
    void* mem = xMemAlloc(gActiveHeap, sizeof(S), 16);
    return mem != nullptr ? new (mem) S() : nullptr;
}

void createHandlerSets() {
    // A counting pass comes first so one allocation holds every set; e.g. if only systems 1 and 3
    // set any bits, both the update bit (bit 4) and system 1 the render bit (bit 6), total is 3,
    // set 4 is [1, 3] and set 6 is [1].
    int32_t total = 0;
    for (int32_t b = 0; b < ZPARTICLE_HANDLER_SETS; b++)
        for (int32_t s = 0; s < ZPARTICLE_SYSTEM_COUNT; s++)
            if (sSystems[s] != nullptr && (sSystems[s]->handlers & (1u << b)))
                total++;
    // All seven lists share one allocation.
    auto* all = static_cast<zParticleSystem**>(
        xMemAlloc(gActiveHeap, sizeof(zParticleSystem*) * static_cast<uint32_t>(total), 0));
    int32_t at = 0;
    for (int32_t b = 0; b < ZPARTICLE_HANDLER_SETS; b++) {
        // When the allocation fails every set stays null with size 0, so the entry points call
        // nothing.
        sHandlerSet[b] = all != nullptr ? all + at : nullptr;
        sHandlerSetSize[b] = 0;
        if (all == nullptr)
            continue;
        for (int32_t s = 0; s < ZPARTICLE_SYSTEM_COUNT; s++)
            if (sSystems[s] != nullptr && (sSystems[s]->handlers & (1u << b)))
                sHandlerSet[b][sHandlerSetSize[b]++] = sSystems[s];
        at += sHandlerSetSize[b];
    }
}

template <class Fn> void forSet(int32_t set, Fn fn) {
    for (int32_t i = 0; i < sHandlerSetSize[set]; i++)
        fn(*sHandlerSet[set][i]);
}

const char* nameOf(uint32_t id) {
    const char* n = xSTAssetName(id);
    return n != nullptr ? n : "(unnamed)";
}

// The generator asset's record, checked against the bytes there; null (with one line for a
// record that names what the framework has no row for) when it cannot be made.
const zParticleAsset* checkedAsset(xAssetView view) {
    const zParticleAsset* a = view.at<zParticleAsset>(0);
    if (a == nullptr) {
        OSReport("particle generator: a record of %u bytes, short of its %u; skipped\n",
                 static_cast<unsigned>(view.size), static_cast<unsigned>(ZPARTICLE_ASSET_SIZE));
        return nullptr;
    }
    // The system index is bounded before it is used to reach sSystems below.
    if (a->system >= ZPARTICLE_SYSTEM_COUNT) {
        OSReport("particle generator %s: no particle system %u; skipped\n", nameOf(a->id),
                 static_cast<unsigned>(a->system));
        return nullptr;
    }
    if (a->volumeKind >= ZPARTICLE_VOLUME_KINDS || a->attachMode >= ZPARTICLE_ATTACH_MODES) {
        OSReport("particle generator %s: volume kind %u or attach mode %u unknown; skipped\n",
                 nameOf(a->id), static_cast<unsigned>(a->volumeKind),
                 static_cast<unsigned>(a->attachMode));
        return nullptr;
    }
    // Widened to 64 bits so the sum cannot wrap; e.g. a system part of 0x20 bytes needs 0x68 +
    // 0x20 = 136 bytes.
    const uint64_t need =
        uint64_t(ZPARTICLE_ASSET_SIZE) + uint64_t(sSystems[a->system]->get_asset_size());
    if (view.size < need) {
        OSReport("particle generator %s: %u bytes, short of the %u its system reads; skipped\n",
                 nameOf(a->id), static_cast<unsigned>(view.size), static_cast<unsigned>(need));
        return nullptr;
    }
    return a;
}

// System first, then asset order: insertion keeps equal keys in the order they came.
void sortGenerators() {
    // Stable insertion sort: (system, order) pairs (2,0), (1,1), (2,2) end as (1,1), (2,0), (2,2),
    // since an equal system with a smaller or equal order stops the shift.
    for (int32_t i = 1; i < sGeneratorsUsed; i++) {
        zParticleGenerator* g = sGenerators[i];
        int32_t j = i;
        while (j > 0) {
            const zParticleGenerator* h = sGenerators[j - 1];
            if (h->asset->system < g->asset->system ||
                (h->asset->system == g->asset->system && h->asset_order <= g->asset_order))
                break;
            sGenerators[j] = sGenerators[j - 1];
            j--;
        }
        sGenerators[j] = g;
    }
}

void cutRuns() {
    int32_t at = 0;
    // Relies on the sort, so one cursor walks the table once. A system with no generators gets
    // count 0 and a pointer to where the next run begins. Systems after the last generator keep
    // the empty run set at scene enter.
    for (int32_t s = 0; s < ZPARTICLE_SYSTEM_COUNT && at < sGeneratorsUsed; s++) {
        zParticleSystem* sys = sSystems[s];
        if (sys == nullptr)
            continue;
        sys->generators = sGenerators + at;
        sys->generator_count = 0;
        while (at < sGeneratorsUsed && sGenerators[at]->asset->system == s) {
            sys->generator_count++;
            at++;
        }
    }
}

} // namespace

zParticleSystem** zParticleSystemCreateAll() {
    auto* all = static_cast<zParticleSystem**>(
        xMemAlloc(gActiveHeap, sizeof(zParticleSystem*) * ZPARTICLE_SYSTEM_COUNT, 0));
    if (all == nullptr)
        return nullptr;
    all[0] = makeSystem<zParticleSystemDummy>();
    all[1] = makeSystem<zParticleSystemWaterfall>();
    all[2] = makeSystem<zParticleSystemWaterfallMist>();
    all[3] = makeSystem<zParticleSystemWaterfallSplash>();
    return all;
}

void zParticleSceneEnter() {
    zParticleLocator::scene_enter();
    // Cleared first so that any early return leaves an empty framework.
    sGeneratorsUsed = 0;
    sMaxGenerators = 0;
    sGenerators = nullptr;
    for (int32_t b = 0; b < ZPARTICLE_HANDLER_SETS; b++)
        sHandlerSetSize[b] = 0;
    sSystems = zParticleSystemCreateAll();
    if (sSystems == nullptr)
        return;
    for (int32_t s = 0; s < ZPARTICLE_SYSTEM_COUNT; s++) {
        // One missing system drops them all: no handler sets or generators are made.
        if (sSystems[s] == nullptr) {
            sSystems = nullptr;
            return;
        }
        sSystems[s]->generators = nullptr;
        sSystems[s]->generator_count = 0;
    }
    createHandlerSets();
    // Scene-enter handlers (set 0) run before any generator exists.
    forSet(0, [](zParticleSystem& s) { s.scene_enter(); });

    const uint32_t dyna = xFourCC('D', 'Y', 'N', 'A');
    const uint32_t type = xStrHash("Effect:particle_generator");
    const int32_t dynamics = xSTAssetCountByType(dyna);
    int32_t count = 0;
    for (int32_t i = 0; i < dynamics; i++) {
        uint32_t size = 0;
        void* data = xSTFindAssetByType(dyna, i, &size);
        const xAssetView v(data, size);
        // Offset 8 is the record's type field. Every asset of this type, including ones rejected
        // later, is counted, and the spare slots are added on top to size the table.
        if (v.u32(8) == type && v.fits(0, 12))
            count++;
    }
    sMaxGenerators = count + ZPARTICLE_SPARE_GENERATORS;
    sGenerators = static_cast<zParticleGenerator**>(xMemAlloc(
        gActiveHeap, sizeof(zParticleGenerator*) * static_cast<uint32_t>(sMaxGenerators), 0));
    if (sGenerators == nullptr) {
        sMaxGenerators = 0;
        return;
    }
    int32_t order = 0;
    for (int32_t i = 0; i < dynamics && sGeneratorsUsed < sMaxGenerators; i++) {
        uint32_t size = 0;
        void* data = xSTFindAssetByType(dyna, i, &size);
        const xAssetView v(data, size);
        if (!v.fits(0, 12) || v.u32(8) != type)
            continue;
        // Taken before the checks, so asset_order is the place among all generator assets of this
        // type, rejected ones included.
        const int32_t myOrder = order++;
        const zParticleAsset* a = checkedAsset(v);
        if (a == nullptr)
            continue;
        zParticleGenerator* g = sSystems[a->system]->create_generator(*a, v);
        if (g == nullptr)
            continue;
        g->asset_order = myOrder;
        sGenerators[sGeneratorsUsed++] = g;
    }
    // The runs are only contiguous after the sort, so cutRuns must follow it.
    sortGenerators();
    cutRuns();
}

void zParticleSceneExit() {
    if (sSystems != nullptr) {
        // Each generator goes back to the system its record names before the scene-exit handlers
        // (set 1) run.
        for (int32_t i = 0; i < sGeneratorsUsed; i++) {
            zParticleGenerator* g = sGenerators[i];
            sSystems[g->asset->system]->destroy_generator(g);
        }
        forSet(1, [](zParticleSystem& s) { s.scene_exit(); });
    }
    // Everything came from the scene's heap and goes with it.
    zParticleLocator::scene_exit();
    // With these cleared, every entry point and accessor stays inert until the next scene enter.
    sSystems = nullptr;
    sGenerators = nullptr;
    sGeneratorsUsed = 0;
    sMaxGenerators = 0;
    for (int32_t b = 0; b < ZPARTICLE_HANDLER_SETS; b++) {
        sHandlerSet[b] = nullptr;
        sHandlerSetSize[b] = 0;
    }
}

void zParticleSetup() {
    forSet(2, [](zParticleSystem& s) { s.setup(); });
}

void zParticleReset() {
    forSet(3, [](zParticleSystem& s) { s.reset(); });
}

void zParticleUpdate(float dt) {
    forSet(4, [dt](zParticleSystem& s) { s.update(dt); });
}

void zParticlePreRender() {
    forSet(5, [](zParticleSystem& s) { s.pre_render(); });
}

void zParticleRender() {
    forSet(6, [](zParticleSystem& s) { s.render(); });
}

int32_t zParticleGeneratorCapacity() {
    return sMaxGenerators;
}
int32_t zParticleGeneratorCount() {
    return sGeneratorsUsed;
}
zParticleGenerator* zParticleGeneratorAt(int32_t i) {
    return i >= 0 && i < sGeneratorsUsed ? sGenerators[i] : nullptr;
}
zParticleSystem* zParticleSystemAt(int32_t index) {
    return sSystems != nullptr && index >= 0 && index < ZPARTICLE_SYSTEM_COUNT ? sSystems[index]
                                                                               : nullptr;
}
int32_t zParticleHandlerSetSize(int32_t set) {
    return set >= 0 && set < ZPARTICLE_HANDLER_SETS ? sHandlerSetSize[set] : 0;
}
zParticleSystem* zParticleHandlerSetAt(int32_t set, int32_t i) {
    return set >= 0 && set < ZPARTICLE_HANDLER_SETS && i >= 0 && i < sHandlerSetSize[set]
               ? sHandlerSet[set][i]
               : nullptr;
}
