/*
 * Tests the streaming texture manager against a pack built on a test disc. Textures that load with
 * the pack are handed out directly. Streamed ones are read asynchronously into shared,
 * reference-counted nodes, charged to a memory budget. Each test builds one layer of loaded
 * textures, one layer of streamed textures in several sizes and one layer of movies, starts the
 * pack system with a fake texture type, and loads the scene. Reads advance only when
 * iFileAsyncService runs, so tests alternate GetTexture and servicing. TearDown drains reads
 * before releasing the disc and resets the manager singleton.
 */
#include "core/render/xTextureManager.h"

#include "../pack/packTest.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "host/dvd/hostDvd.h"
#include "platform/fmv/iFMV.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace packtest;

namespace {

const uint32_t RWTX = xFourCC('R', 'W', 'T', 'X');
const uint32_t RAW = xFourCC('R', 'A', 'W', ' ');
const uint32_t BINK = xFourCC('B', 'I', 'N', 'K');
// SCENE is the scene id loaded in SetUp. The pack file TX01.VJP is written under the same four
// characters.
const uint32_t SCENE = xFourCC('T', 'X', '0', '1');
constexpr uint32_t KiB = 1024;

// What the test's texture type builds: a record of the bytes it was given.
struct fakeTexture {
    uint32_t aid;
    uint32_t size;
    // Set only when both the size and every byte match the asset, so a short or damaged read shows
    // as false.
    bool intact; // the bytes are the asset's
};

// Maps each asset id to the bytes its pack entry holds, for readTexture to compare against.
std::map<uint32_t, std::vector<uint8_t>>& assetBytes() {
    static std::map<uint32_t, std::vector<uint8_t>> m;
    return m;
}
int sBuilt = 0, sUnloaded = 0, sTransfers = 0;
// -1 matches no transfer until watch() sets a real offset.
int32_t sWatchOffset = -1;

// Stands in for the texture builder. It counts each build and returns a fakeTexture, which the
// tests treat as an RwTexture through fake().
void* readTexture(void*, uint32_t aid, void* data, uint32_t size, uint32_t* outsize) {
    const std::vector<uint8_t>& want = assetBytes()[aid];
    sBuilt++;
    *outsize = sizeof(fakeTexture);
    return new fakeTexture{aid, size,
                           size == want.size() && std::memcmp(data, want.data(), size) == 0};
}

void unloadTexture(void* data, uint32_t) {
    sUnloaded++;
    delete static_cast<fakeTexture*>(data);
}

// Only transfers starting at the watched offset count, so one read per texture shows as exactly 1.
void watchTransfers(const DVDFileInfo*, int32_t offset, int32_t, int32_t) {
    if (offset == sWatchOffset)
        sTransfers++;
}

// The list ends with a zeroed entry. RAW and BINK have no callbacks, so only RWTX assets get built
// as textures.
const PKRAssetType sTypes[] = {
    {RWTX, readTexture, nullptr, unloadTexture},
    {RAW, nullptr, nullptr, nullptr},
    {BINK, nullptr, nullptr, nullptr},
    PKRAssetType{},
};

// Asset ids are the hashes of the names the pack is built from.
uint32_t id(const char* name) {
    return xStrHash(name);
}

const fakeTexture* fake(RwTexture* t) {
    return reinterpret_cast<const fakeTexture*>(t);
}

class xTextureManagerTest : public ::testing::Test {
  protected:
    std::string dir;
    // Bound to the singleton; the assignments in SetUp and TearDown reset its contents in place.
    xTextureManager& m = xTextureManager::Get();

    void SetUp() override {
        // Each test writes its pack to its own disc directory named after the test.
        dir = useDisc(std::string("texmgr_") +
                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        m = xTextureManager();
        assetBytes().clear();
        sBuilt = sUnloaded = sTransfers = 0;
        sWatchOffset = -1;
        hostDvdSetTransferObserver(watchTransfers);

        vjpPack p;
        vjpLayer loaded, streamed, other;
        loaded.type = VJP_LAYER_TEXTURE;
        streamed.type = VJP_LAYER_TEXTURE_STRM;
        other.type = VJP_LAYER_DEFAULT;
        auto add = [&](vjpLayer& l, const char* name, uint32_t type, size_t size) {
            // The fill pattern is seeded from the asset id, so different assets have different
            // bytes and a mixed-up read fails the intact check.
            vjpAsset a = asset(name, type, pattern(size, static_cast<int>(id(name) & 0x7F)));
            a.align = 32;
            assetBytes()[id(name)] = a.data;
            l.assets.push_back(p.assets.size());
            p.assets.push_back(a);
        };
        add(loaded, "LOADED", RWTX, 300);
        add(streamed, "A", RWTX, 1000);
        add(streamed, "TINY", RWTX, 24); // read in one transfer
        add(streamed, "B", RWTX, 2000);
        add(streamed, "X1", RWTX, 100 * KiB);
        add(streamed, "X2", RWTX, 100 * KiB);
        add(streamed, "X3", RWTX, 100 * KiB - 5); // charged as 100 KiB: whole sectors
        add(streamed, "T200", RWTX, 200 * KiB);
        add(streamed, "T200B", RWTX, 200 * KiB);
        // One byte over 256 KiB, the size the budget test shows never loads.
        add(streamed, "HUGE", RWTX, 256 * KiB + 1);
        add(streamed, "NOT A TEXTURE", RAW, 64);
        for (const char* movie : {"M1", "M2", "M3", "M4", "M5"})
            add(other, movie, BINK, 64);
        p.layers = {loaded, streamed, other};
        put(dir, "TX01.VJP", build(p));

        ASSERT_EQ(xSTStartup(sTypes), 1);
        ASSERT_TRUE(loadScene(SCENE));
        // Startup already built LOADED through readTexture. Zeroing the count here leaves only
        // streamed builds to count.
        sBuilt = 0; // the pack's own texture
    }
    void TearDown() override {
        // Whatever is still loading completes before the disc goes.
        m.FreeMemoryBlockingCall();
        m.FreeMemory();
        hostDvdSetTransferObserver(nullptr);
        EXPECT_EQ(unloadScene(SCENE), 0);
        releaseDisc();
        m = xTextureManager();
    }

    int nodesInUse() const {
        int n = 0;
        for (const xInternalTextureNode& node : m.nodes)
            n += node.inUse;
        return n;
    }
    // A read slot is busy exactly while its node pointer is set.
    int readsInFlight() const {
        int n = 0;
        for (const xTextureRead& r : m.reads)
            n += r.node != nullptr;
        return n;
    }
    // References and reads a streamed texture to the end.
    RwTexture* load(xTextureHandle& h, const char* name) {
        EXPECT_TRUE(h.Reference(id(name), false));
        // The first call starts the read, servicing completes it, and the second call returns the
        // built texture.
        h.GetTexture();
        iFileAsyncService();
        return h.GetTexture();
    }
    void watch(const char* name) {
        PKRAssetTOCInfo info;
        ASSERT_TRUE(xSTGetAssetInfo(id(name), &info));
        // Sectors are 32 bytes, so sector times 32 is the byte offset the DVD transfer starts at.
        sWatchOffset = static_cast<int32_t>(info.sector * 32);
    }
};

TEST_F(xTextureManagerTest, APackTextureIsHandedOutWithoutANode) {
    xTextureHandle h;
    ASSERT_TRUE(h.Reference(id("LOADED"), false));
    RwTexture* t = h.GetTexture();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(fake(t)->aid, id("LOADED"));
    // A texture that loads with the pack needs no node and is not charged to the budget.
    EXPECT_EQ(h.node, nullptr);
    EXPECT_EQ(nodesInUse(), 0);
    EXPECT_EQ(m.memoryUsed, 0u);
}

TEST_F(xTextureManagerTest, TwoHandlesShareOneNodeAndOneRead) {
    watch("A");
    xTextureHandle h1, h2;
    ASSERT_TRUE(h1.Reference(id("A"), false));
    ASSERT_TRUE(h2.Reference(id("A"), false));
    ASSERT_NE(h1.node, nullptr);
    EXPECT_EQ(h1.node, h2.node);
    EXPECT_EQ(h1.node->refCount, 2);
    EXPECT_EQ(h1.node->state, XTEXTURE_ABSENT);
    // Nothing to show while it is read.
    EXPECT_EQ(h1.GetTexture(), nullptr);
    EXPECT_EQ(h1.node->state, XTEXTURE_LOADING);
    EXPECT_EQ(h2.GetTexture(), nullptr);
    // 1000 bytes rounded up to whole 32-byte sectors is 32 x 32 = 1024.
    EXPECT_EQ(m.memoryUsed, 1024u); // 1000 bytes in whole 32-byte sectors
    iFileAsyncService();
    RwTexture* t = h1.GetTexture();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(h2.GetTexture(), t);
    EXPECT_TRUE(fake(t)->intact);
    EXPECT_EQ(sBuilt, 1);
    EXPECT_EQ(sTransfers, 1);
    EXPECT_EQ(nodesInUse(), 1);
    EXPECT_EQ(readsInFlight(), 0);
}

TEST_F(xTextureManagerTest, ASwitchShowsThePreviousTextureUntilTheNewOneIsIn) {
    xTextureHandle h;
    RwTexture* a = load(h, "A");
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(h.Reference(id("B"), false));
    // The first call after switching starts B's read. Until B is loaded, A stays on show.
    EXPECT_EQ(h.GetTexture(), a); // B's read starts
    EXPECT_EQ(h.GetTexture(), a);
    iFileAsyncService();
    RwTexture* b = h.GetTexture();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(fake(b)->aid, id("B"));

    // With dropPrevious the handle shows its texture field meanwhile.
    xTextureHandle d;
    // The handle's own address serves as a distinct pointer and is never dereferenced.
    RwTexture* direct = reinterpret_cast<RwTexture*>(&d); // any object: only compared
    d.Reference(direct);
    ASSERT_TRUE(d.Reference(id("X1"), true));
    EXPECT_EQ(d.GetTexture(), direct);
    iFileAsyncService();
    ASSERT_NE(d.GetTexture(), direct);
    ASSERT_TRUE(d.Reference(id("X2"), true));
    // With dropPrevious, the X1 node is let go at once. The handle then shows its direct texture,
    // not X1.
    EXPECT_EQ(d.previousNode, nullptr);
    EXPECT_EQ(d.GetTexture(), direct);
    iFileAsyncService();
    EXPECT_EQ(fake(d.GetTexture())->aid, id("X2"));
}

TEST_F(xTextureManagerTest, TheBudgetEvictsUnreferencedThenLeastRecentlyUsed) {
    xTextureHandle h1, h2, h3, big;
    ASSERT_NE(load(h1, "X1"), nullptr);
    ASSERT_NE(load(h2, "X2"), nullptr);
    ASSERT_NE(load(h3, "X3"), nullptr);
    // 100 + 100 + 100 KiB, since X3's 5 missing bytes still fill whole sectors.
    EXPECT_EQ(m.memoryUsed, 300 * KiB);
    xInternalTextureNode* n1 = h1.node;
    xInternalTextureNode* n2 = h2.node;
    xInternalTextureNode* n3 = h3.node;
    // Referencing a null texture drops the node's reference but leaves it loaded with a count of
    // 0.
    h2.Reference(static_cast<RwTexture*>(nullptr)); // X2 stays loaded, unreferenced
    EXPECT_EQ(n2->refCount, 0);
    // Touching X3 stamps it after X1, which leaves X1 the least recently used.
    h3.GetTexture(); // X3 used after X1
    // 200 KiB: used + 400 KiB must fit 512 KiB, so two of the three go.
    ASSERT_TRUE(big.Reference(id("T200"), false));
    big.GetTexture();
    // X2 goes first as unreferenced, then X1 as the oldest. That leaves X3's 100 KiB plus T200's
    // 200 KiB charged.
    EXPECT_EQ(n2->state, XTEXTURE_ABSENT);
    EXPECT_EQ(n1->state, XTEXTURE_ABSENT);
    EXPECT_EQ(n3->state, XTEXTURE_LOADED);
    EXPECT_EQ(big.node->state, XTEXTURE_LOADING);
    EXPECT_EQ(m.memoryUsed, 300 * KiB);
    EXPECT_EQ(sUnloaded, 2);

    // Another 200 KiB cannot fit beside the one loading, whatever is evicted: refused,
    // and nothing is thrown away for it.
    xTextureHandle other;
    ASSERT_TRUE(other.Reference(id("T200B"), false));
    EXPECT_EQ(other.GetTexture(), nullptr);
    EXPECT_EQ(other.node->state, XTEXTURE_ABSENT);
    EXPECT_EQ(n3->state, XTEXTURE_LOADED);
    EXPECT_EQ(m.memoryUsed, 300 * KiB);
    iFileAsyncService();
    EXPECT_NE(big.GetTexture(), nullptr);

    // Over 256 KiB never loads, even into an empty budget.
    m.FreeMemoryBlockingCall();
    EXPECT_EQ(m.memoryUsed, 0u);
    xTextureHandle huge;
    ASSERT_TRUE(huge.Reference(id("HUGE"), false));
    // The cap applies before any eviction or read, so the node stays absent and nothing is
    // charged.
    EXPECT_EQ(huge.GetTexture(), nullptr);
    EXPECT_EQ(huge.node->state, XTEXTURE_ABSENT);
    EXPECT_EQ(m.memoryUsed, 0u);
    EXPECT_EQ(readsInFlight(), 0);
}

TEST_F(xTextureManagerTest, AgesSurviveTheUseStampsWrapping) {
    xTextureHandle h1, h2;
    ASSERT_NE(load(h1, "A"), nullptr);
    ASSERT_NE(load(h2, "B"), nullptr);
    // A was stamped just before the 16-bit stamp wrapped, B just after: A is older.
    m.useCounter = 0x1000A;
    h1.node->lastUse = 0xFFFE;
    h2.node->lastUse = 0x0003;
    // A null keep evicts the oldest loaded node and returns true if any node was freed.
    ASSERT_TRUE(m.freeElement(nullptr));
    EXPECT_EQ(h1.node->state, XTEXTURE_ABSENT);
    EXPECT_EQ(h2.node->state, XTEXTURE_LOADED);
    // `keep` goes only when nothing else is loaded.
    ASSERT_TRUE(m.freeElement(h2.node));
    EXPECT_EQ(h2.node->state, XTEXTURE_ABSENT);
    EXPECT_FALSE(m.freeElement(nullptr));
    EXPECT_EQ(m.memoryUsed, 0u);
}

TEST_F(xTextureManagerTest, FreeingDuringAReadThrowsItsDataAway) {
    xTextureHandle h;
    ASSERT_TRUE(h.Reference(id("A"), false));
    h.GetTexture();
    ASSERT_EQ(h.node->state, XTEXTURE_LOADING);
    // A read already under way cannot be stopped, so it is recorded as a pending cancel.
    m.FreeMemory();
    EXPECT_EQ(m.pendingCancels, 1);
    // When the cancelled read completes, its data is dropped unbuilt and its charge is returned.
    iFileAsyncService();
    EXPECT_EQ(h.node->state, XTEXTURE_ABSENT);
    EXPECT_EQ(h.node->texture, nullptr);
    EXPECT_EQ(m.memoryUsed, 0u);
    EXPECT_EQ(m.pendingCancels, 0);
    EXPECT_EQ(sBuilt, 0);
    // The handle still names it and reads it again.
    EXPECT_EQ(h.node->refCount, 1);
    // The node stays referenced, so the next GetTexture starts a fresh read.
    EXPECT_EQ(h.GetTexture(), nullptr);
    EXPECT_EQ(h.node->state, XTEXTURE_LOADING);
    iFileAsyncService();
    EXPECT_NE(h.GetTexture(), nullptr);

    // The blocking call returns with every read it cancelled completed.
    xTextureHandle g;
    ASSERT_TRUE(g.Reference(id("B"), false));
    g.GetTexture();
    // This frees h's loaded texture as well as cancelling g's read. sBuilt is 1 from h's second
    // read only.
    m.FreeMemoryBlockingCall();
    EXPECT_EQ(readsInFlight(), 0);
    EXPECT_EQ(g.node->state, XTEXTURE_ABSENT);
    EXPECT_EQ(h.node->state, XTEXTURE_ABSENT);
    EXPECT_EQ(m.memoryUsed, 0u);
    EXPECT_EQ(sBuilt, 1);
}

TEST_F(xTextureManagerTest, TheBlockingFreeWaitsForReadsCancelledBeforeIt) {
    xTextureHandle a, b;
    ASSERT_TRUE(a.Reference(id("TINY"), false));
    a.GetTexture();
    ASSERT_EQ(a.node->state, XTEXTURE_LOADING);
    m.FreeMemory(); // cancels TINY's read
    // The drive stalls: B's read waits, while TINY's, issued before, finishes at once.
    hostDvdInjectDriveState(DVD_STATE_RETRY, 3);
    ASSERT_TRUE(b.Reference(id("B"), false));
    b.GetTexture();
    ASSERT_EQ(b.node->state, XTEXTURE_LOADING);
    // It must wait for TINY's cancel, recorded earlier, as well as for B's read.
    m.FreeMemoryBlockingCall();
    EXPECT_EQ(readsInFlight(), 0);
    EXPECT_EQ(b.node->state, XTEXTURE_ABSENT);
    EXPECT_EQ(m.memoryUsed, 0u);
    EXPECT_EQ(m.pendingCancels, 0);
}

TEST_F(xTextureManagerTest, AFailedReadGivesNoTextureAndGivesItsMemoryBack) {
    xTextureHandle h;
    ASSERT_TRUE(h.Reference(id("A"), false));
    // Makes A's first read fail. The next GetTexture after that retries from scratch.
    hostDvdInjectReadErrors(1);
    EXPECT_EQ(h.GetTexture(), nullptr);
    iFileAsyncService();
    EXPECT_EQ(h.node->state, XTEXTURE_ABSENT);
    EXPECT_EQ(h.node->texture, nullptr);
    EXPECT_EQ(m.memoryUsed, 0u);
    EXPECT_EQ(sBuilt, 0);
    EXPECT_EQ(h.GetTexture(), nullptr);
    iFileAsyncService();
    ASSERT_NE(h.GetTexture(), nullptr);
    EXPECT_TRUE(fake(h.GetTexture())->intact);
}

TEST_F(xTextureManagerTest, FullTablesRefuseTheRequest) {
    xTextureHandle a, b;
    ASSERT_NE(load(a, "A"), nullptr);

    // No free node: the handle keeps showing what it showed.
    xInternalTextureNode saved[XTEXTURE_NODES];
    std::memcpy(saved, m.nodes, sizeof(saved));
    // Gives every unused node a placeholder, so the table has no free node.
    for (int i = 0; i < XTEXTURE_NODES; i++)
        if (!m.nodes[i].inUse)
            m.nodes[i] =
                xInternalTextureNode{{100u + i, nullptr, 0, 0, 0, nullptr}, nullptr, 0, 0, 0, 1};
    EXPECT_FALSE(a.Reference(id("B"), false));
    EXPECT_EQ(a.node, nullptr);
    EXPECT_EQ(fake(a.GetTexture())->aid, id("A"));
    // The real table is restored so the rest of the test and TearDown see real nodes.
    std::memcpy(m.nodes, saved, sizeof(saved));

    // No free read slot: nothing is charged or started; it starts once one is free.
    ASSERT_TRUE(b.Reference(id("B"), false));
    xInternalTextureNode busy{};
    // Pointing every read slot at a dummy node makes all of them look busy.
    for (xTextureRead& r : m.reads)
        r.node = &busy;
    const uint32_t used = m.memoryUsed;
    EXPECT_EQ(b.GetTexture(), nullptr);
    EXPECT_EQ(b.node->state, XTEXTURE_ABSENT);
    EXPECT_EQ(m.memoryUsed, used);
    for (xTextureRead& r : m.reads)
        r.node = nullptr;
    // Once a slot is free, the next GetTexture starts the read and charges it.
    b.GetTexture();
    EXPECT_EQ(b.node->state, XTEXTURE_LOADING);

    // No free cancellation entry: the read cannot be cancelled and completes as usual.
    for (uint32_t& c : m.cancelledReads)
        c = 7;
    // With no entry to record the cancel, freeing fails and the node stays loading.
    EXPECT_FALSE(b.node->FreeMemory());
    EXPECT_EQ(m.pendingCancels, 0);
    for (uint32_t& c : m.cancelledReads)
        c = 0;
    iFileAsyncService();
    EXPECT_EQ(b.node->state, XTEXTURE_LOADED);
    EXPECT_EQ(fake(b.GetTexture())->aid, id("B"));
}

TEST_F(xTextureManagerTest, UnknownIdsAndOtherAssetTypesShowNothing) {
    xTextureHandle h;
    ASSERT_NE(load(h, "A"), nullptr);
    // An unknown id, a RAW asset and a movie are all refused, and each refusal clears the handle's
    // node and texture.
    for (const char* name : {"NO SUCH ASSET", "NOT A TEXTURE", "M1"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(h.Reference(id(name), false));
        EXPECT_EQ(h.node, nullptr);
        EXPECT_EQ(h.texture, nullptr);
    }
    EXPECT_EQ(nodesInUse(), 1);
    // Asset id 0 changes nothing.
    xTextureHandle g;
    ASSERT_NE(load(g, "B"), nullptr);
    // Unlike an unknown id, id 0 is refused without touching what the handle already holds.
    EXPECT_FALSE(g.Reference(0u, false));
    EXPECT_EQ(fake(g.GetTexture())->aid, id("B"));
}

TEST_F(xTextureManagerTest, AssignmentMovesTheReference) {
    xTextureHandle a, b;
    ASSERT_TRUE(a.Reference(id("A"), false));
    ASSERT_TRUE(b.Reference(id("B"), false));
    xInternalTextureNode* na = a.node;
    xInternalTextureNode* nb = b.node;
    // Assignment takes a reference on the source's node and releases the one the target held.
    b = a;
    EXPECT_EQ(b.node, na);
    EXPECT_EQ(na->refCount, 2);
    EXPECT_EQ(nb->refCount, 0); // released, not leaked
    b = b;
    EXPECT_EQ(na->refCount, 2);
    {
        xTextureHandle c;
        c = a;
        EXPECT_EQ(na->refCount, 3);
    }
    // Leaving the block destroys c, which gives its reference back.
    EXPECT_EQ(na->refCount, 2);
}

TEST_F(xTextureManagerTest, MoviesHoldTheirSlotUntilReleased) {
    xTextureHandle h;
    // The second argument sets loop and the fourth the loop start frame, as the checks below show.
    ASSERT_TRUE(h.PlayMovie(id("M1"), 1, 0, 5, 0));
    EXPECT_TRUE(h.IsMoviePlaying());
    EXPECT_EQ(h.movie->loop, 1);
    EXPECT_EQ(h.movie->loopStartFrame, 5u);
    EXPECT_EQ(h.GetTexture(), nullptr); // no movie decodes yet
    // Referencing a texture ends the handle's movie.
    ASSERT_TRUE(h.Reference(id("A"), false));
    EXPECT_FALSE(h.IsMoviePlaying());

    // Slots are shared by asset id; four movies at once.
    std::unique_ptr<xTextureHandle[]> hs(new xTextureHandle[6]);
    ASSERT_TRUE(hs[0].PlayMovie(id("M1"), 0, 0, 0, 0));
    ASSERT_TRUE(hs[1].PlayMovie(id("M1"), 0, 0, 0, 0));
    EXPECT_EQ(hs[0].movie, hs[1].movie);
    ASSERT_TRUE(hs[2].PlayMovie(id("M2"), 0, 0, 0, 0));
    ASSERT_TRUE(hs[3].PlayMovie(id("M3"), 0, 0, 0, 0));
    ASSERT_TRUE(hs[4].PlayMovie(id("M4"), 0, 0, 0, 0));
    // Four distinct movies fill the slots, so a fifth is refused. An unknown id is refused too.
    EXPECT_FALSE(hs[5].PlayMovie(id("M5"), 0, 0, 0, 0));
    EXPECT_FALSE(hs[5].IsMoviePlaying());
    EXPECT_FALSE(hs[5].PlayMovie(id("NO SUCH MOVIE"), 0, 0, 0, 0));
    // Releasing hs[4] frees M4's slot for M5.
    hs[4].Reference(static_cast<RwTexture*>(nullptr));
    EXPECT_FALSE(hs[4].IsMoviePlaying());
    EXPECT_TRUE(hs[5].PlayMovie(id("M5"), 0, 0, 0, 0));
    // A handle that played a streamed texture keeps showing it behind a movie's slot.
    xTextureHandle s;
    ASSERT_NE(load(s, "B"), nullptr);
    // M4 no longer holds a slot and the slots are full, so the request fails, but B's node remains
    // as the previous node.
    EXPECT_FALSE(s.PlayMovie(id("M4"), 0, 0, 0, 0)); // slots full again
    EXPECT_NE(s.previousNode, nullptr);
    EXPECT_EQ(fake(s.GetTexture())->aid, id("B"));
}

} // namespace
