/*
 * Tests group behaviour against fake game hooks: findObject and findAsset resolve ids from the
 * sObjects and sAssets maps, and sendEvent records each delivery in sSent. Each group is built by
 * xGroupInit from big-endian bytes that groupAsset writes, and it is driven by calling its base
 * eventFunc directly. The fixture pushes a memory level and installs the hooks before any group is
 * made, then clears the hooks and pops the level afterwards. Tests check which ids received which
 * event, and in what order, by reading sSent.
 */
#include "core/group/xGroup.h"
#include "core/entity/xEnt.h"
#include "core/event/xEvent.h"
#include "core/math/xRand.h"
#include "core/mem/xMemMgr.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace {

// One delivery seen by sendEvent. The param pointer is stored as given, so tests can compare it by
// identity with the array they sent.
struct sent {
    uint32_t to;
    uint32_t event;
    const float* param;
    uint32_t widgetID;
};

// Id-to-object table read by findObject. SetUp clears it, so one test never sees another test's
// objects.
std::map<uint32_t, xBase*> sObjects;
std::map<uint32_t, std::vector<uint8_t>> sAssets;
std::vector<sent> sSent;
int sVisUpdates = 0;

xBase* findObject(uint32_t id) {
    auto it = sObjects.find(id);
    return it == sObjects.end() ? nullptr : it->second;
}

// A miss writes a size of 0 and returns null. A hit returns the map vector's own buffer, so the
// group sees those exact bytes.
void* findAsset(uint32_t id, uint32_t* size) {
    auto it = sAssets.find(id);
    if (it == sAssets.end()) {
        *size = 0;
        return nullptr;
    }
    *size = static_cast<uint32_t>(it->second.size());
    return it->second.data();
}

// Only the receiver's id is kept from the receiver; the widget argument is dropped.
void sendEvent(xBase* to, uint32_t event, const float* param, xParamWidget, uint32_t widgetID) {
    sSent.push_back({to->id, event, param, widgetID});
}

// Big-endian bytes of a group asset: id, type 17, links, flags, members, then the links.
std::vector<uint8_t> groupAsset(uint32_t id, std::vector<uint32_t> members, uint16_t flags = 0,
                                uint8_t links = 0, int16_t claimedCount = -1) {
    // Each helper writes the high byte first, so u32(100) appends 00 00 00 64.
    std::vector<uint8_t> b;
    auto u8 = [&](uint32_t v) { b.push_back(static_cast<uint8_t>(v)); };
    auto u16 = [&](uint32_t v) { u8(v >> 8), u8(v); };
    auto u32 = [&](uint32_t v) { u16(v >> 16), u16(v); };
    u32(id);
    u8(17);
    u8(links);
    u16(XBASE_ENABLED);
    // A non-negative claimedCount overrides the real member count. For example, 500 with two ids
    // written claims more members than the bytes hold.
    u16(claimedCount >= 0 ? static_cast<uint32_t>(claimedCount) : members.size());
    u16(flags);
    for (uint32_t m : members)
        u32(m);
    // Each link takes 32 bytes: two 16-bit words, a destination id of 0x1000 plus its index, then
    // 24 zero bytes.
    for (uint8_t i = 0; i < links; i++) {
        u16(3), u16(4), u32(0x1000 + i);
        b.insert(b.end(), 24, 0);
    }
    return b;
}

// The fixture owns every object, entity and asset buffer for the whole test, because the groups
// and the maps keep raw pointers into them.
class xGroupTest : public ::testing::Test {
  protected:
    int level = 0;
    std::vector<std::unique_ptr<xEnt>> ents;
    std::vector<std::unique_ptr<xBase>> plain;
    // Each asset sits in its own inner vector. Moving an inner vector keeps its buffer, so
    // pointers handed to xGroupInit survive growth of the outer vector.
    std::vector<std::vector<uint8_t>> bytes;

    void SetUp() override {
        level = xMemPushBase();
        sObjects.clear();
        sAssets.clear();
        sSent.clear();
        sVisUpdates = 0;
        xGroupSetGameHooks({findObject, findAsset, sendEvent});
    }
    void TearDown() override {
        xGroupSetGameHooks({});
        xMemPopBase(level);
    }

    xBase* object(uint32_t id) {
        plain.push_back(std::make_unique<xBase>());
        xBase* b = plain.back().get();
        b->id = id;
        b->baseFlags = XBASE_ENABLED;
        sObjects[id] = b;
        return b;
    }
    xEnt* entity(uint32_t id, bool enabled, uint8_t flags) {
        ents.push_back(std::make_unique<xEnt>());
        xEnt* e = ents.back().get();
        e->base.id = id;
        e->base.baseFlags = XBASE_IS_ENTITY | (enabled ? XBASE_ENABLED : 0);
        e->flags = flags;
        // Counts visibility updates so a test can tell how many entities were acted on directly.
        e->visUpdate = [](xEnt*) { sVisUpdates++; };
        sObjects[id] = &e->base;
        return e;
    }
    std::unique_ptr<xGroup> group(std::vector<uint8_t> asset) {
        bytes.push_back(std::move(asset));
        auto g = std::make_unique<xGroup>();
        xGroupInit(&g->base,
                   xAssetView(bytes.back().data(), static_cast<uint32_t>(bytes.back().size())));
        return g;
    }
    static void send(xGroup* g, uint32_t event, const float* param = nullptr) {
        // Sends with no source and no widget, the same path a real sender would reach.
        g->base.eventFunc(nullptr, &g->base, event, param, xParamWidget::none(), 0);
    }
    static std::vector<uint32_t> receivers() {
        std::vector<uint32_t> ids;
        for (const sent& s : sSent)
            ids.push_back(s.to);
        return ids;
    }
};

} // namespace

TEST_F(xGroupTest, EventsReachEveryMemberInOrder) {
    object(1), object(2), object(3);
    auto g = group(groupAsset(100, {3, 1, 2}));
    const float param[4] = {1, 2, 3, 4};
    send(g.get(), 11, param); // Increment
    EXPECT_EQ(receivers(), (std::vector<uint32_t>{3, 1, 2}));
    for (const sent& s : sSent) {
        EXPECT_EQ(s.event, 11u);
        EXPECT_EQ(s.param, param);
    }
}

TEST_F(xGroupTest, TheRandomFlagPicksOneMemberFromTheNextRandomNumber) {
    object(1), object(2), object(3);
    auto g = group(groupAsset(100, {1, 2, 3}, 1));
    // Seeding twice makes the group's picks replay the same 20 draws recorded here.
    xrand_RandomInit();
    std::vector<uint32_t> draws;
    for (int i = 0; i < 20; i++)
        draws.push_back(xrand_GenRandInt32());
    xrand_RandomInit();
    for (int i = 0; i < 20; i++) {
        sSent.clear();
        send(g.get(), 11);
        ASSERT_EQ(sSent.size(), 1u) << i;
        // The pick scales the draw's low 16 bits into the member count. For example, 0x8000 gives
        // (3 * 32768) >> 16 = 1, which is member id 2.
        const uint32_t index = (3u * (draws[i] & 0xFFFF)) >> 16;
        EXPECT_EQ(sSent[0].to, index + 1) << i;
    }
}

TEST_F(xGroupTest, DisableGroupContentsDisablesTheMembersNotTheGroup) {
    object(1), object(2);
    auto g = group(groupAsset(100, {1, 2}));
    send(g.get(), XEVENT_DISABLE_GROUP_CONTENTS);
    ASSERT_EQ(sSent.size(), 2u);
    EXPECT_EQ(sSent[0].event, XEVENT_DISABLE);
    EXPECT_EQ(sSent[1].event, XEVENT_DISABLE);
    EXPECT_TRUE(xBaseIsEnabled(&g->base));
}

TEST_F(xGroupTest, ResetResetsTheGroupThenPassesItOn) {
    object(1), object(2);
    auto g = group(groupAsset(100, {1, 2}));
    xBaseDisable(&g->base);
    send(g.get(), XEVENT_RESET);
    EXPECT_TRUE(xBaseIsEnabled(&g->base));
    EXPECT_EQ(receivers(), (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(sSent[0].event, XEVENT_RESET);
}

// In each row only the enabled entity's flags change: the 0x01 bit is set or cleared by the fast
// events, and the 0x04 bit by the cull events. The disabled entity keeps its flags.
TEST_F(xGroupTest, VisibilityEventsActDirectlyOnEnabledEntities) {
    struct row {
        uint32_t event;
        uint8_t before;
        uint8_t after;
    } const rows[] = {
        {XEVENT_FAST_VISIBLE, 0x00, 0x01},
        {XEVENT_FAST_INVISIBLE, 0x03, 0x02},
        {XEVENT_VISIBILITY_CULL_ON, 0x01, 0x05},
        {XEVENT_VISIBILITY_CULL_OFF, 0x05, 0x01},
    };
    for (const row& r : rows) {
        // Every row remakes ids 1 to 3, so the previous row's objects, events and counts are
        // cleared first.
        sObjects.clear();
        sSent.clear();
        sVisUpdates = 0;
        xEnt* on = entity(1, true, r.before);
        xEnt* off = entity(2, false, r.before);
        object(3);
        auto g = group(groupAsset(100, {1, 2, 3}));
        send(g.get(), r.event);
        EXPECT_EQ(on->flags, r.after) << r.event;
        EXPECT_EQ(off->flags, r.before) << r.event;
        EXPECT_EQ(sVisUpdates, 1) << r.event;
        // Only the object that is not an entity receives the event.
        ASSERT_EQ(sSent.size(), 1u) << r.event;
        EXPECT_EQ(sSent[0].to, 3u);
        EXPECT_EQ(sSent[0].event, r.event);
    }
}

// get_any advances a cursor and wraps after the last member. xGroupGetItem with an index past the
// end, such as 3 of 3, gives 0.
TEST_F(xGroupTest, GetAnyGoesRoundTheMembers) {
    auto g = group(groupAsset(100, {7, 8, 9}));
    EXPECT_EQ(g->get_any(), 7u);
    EXPECT_EQ(g->get_any(), 8u);
    EXPECT_EQ(g->get_any(), 9u);
    EXPECT_EQ(g->get_any(), 7u);
    EXPECT_EQ(xGroupGetItem(g.get(), 1), 8u);
    EXPECT_EQ(xGroupGetItem(g.get(), 3), 0u);
}

TEST_F(xGroupTest, AnEmptyGroupIgnoresEvents) {
    object(1);
    auto g = group(groupAsset(100, {}));
    for (uint32_t e : {11u, 262u, 10u, 504u})
        send(g.get(), e);
    EXPECT_TRUE(sSent.empty());
    EXPECT_EQ(g->get_any(), 0u);
    EXPECT_EQ(xGroupGetCount(g.get()), 0u);
    EXPECT_EQ(xGroupGetItemPtr(g.get(), 0), nullptr);
}

// Id 2 resolves as an asset and id 3 resolves to nothing. Neither receives events, and the asset's
// bytes stay untouched.
TEST_F(xGroupTest, AssetMembersAreKeptApartAndReceiveNothing) {
    object(1);
    sAssets[2] = {1, 2, 3, 4, 5};
    auto g = group(groupAsset(100, {1, 2, 3})); // 3 names nothing
    xGroupSetup(g.get());
    EXPECT_EQ(g->flg_group, XGROUP_RESOLVED | XGROUP_HAS_OBJECT | XGROUP_HAS_ASSET);
    const xParamWidget asset = xGroupGetMember(g.get(), 1);
    EXPECT_EQ(asset.object, nullptr);
    EXPECT_EQ(asset.assetData, sAssets[2].data());
    EXPECT_EQ(asset.assetSize, 5u);
    EXPECT_EQ(xGroupGetItemPtr(g.get(), 0), sObjects[1]);
    EXPECT_EQ(xGroupGetItemPtr(g.get(), 1), nullptr);
    EXPECT_EQ(xGroupGetItemPtr(g.get(), 2), nullptr);
    for (uint32_t e : {11u, 504u, 262u}) {
        sSent.clear();
        send(g.get(), e);
        EXPECT_EQ(receivers(), std::vector<uint32_t>{1}) << e;
    }
    EXPECT_EQ(sAssets[2], (std::vector<uint8_t>{1, 2, 3, 4, 5}));
}

TEST_F(xGroupTest, MembersResolveOnFirstUseOnce) {
    auto g = group(groupAsset(100, {1}));
    // No flag is set yet, so resolution has not happened at this point. The object is created
    // afterwards and is still found on first use.
    EXPECT_EQ(g->flg_group, 0);
    object(1);
    EXPECT_EQ(xGroupGetItemPtr(g.get(), 0), sObjects[1]);
    // Resolved once: a later object with the id is not picked up.
    sObjects.erase(1);
    object(1);
    EXPECT_NE(xGroupGetItemPtr(g.get(), 0), sObjects[1]);
}

TEST_F(xGroupTest, LinksFollowTheIdsAndCountsAreCheckedAgainstTheAsset) {
    auto g = group(groupAsset(100, {1, 2}, 0, 2));
    EXPECT_EQ(xGroupGetCount(g.get()), 2u);
    ASSERT_EQ(g->base.linkCount, 2);
    EXPECT_EQ(g->base.link[0].dstAssetID, 0x1000u);
    EXPECT_EQ(g->base.link[1].dstAssetID, 0x1001u);

    // More members claimed than the asset holds: none, and no links.
    object(1), object(2);
    // The claimed count of 500 exceeds the bytes present, so the group keeps no members and no
    // links, and events go nowhere.
    auto bad = group(groupAsset(101, {1, 2}, 0, 0, 500));
    EXPECT_EQ(xGroupGetCount(bad.get()), 0u);
    EXPECT_EQ(bad->base.linkCount, 0);
    EXPECT_EQ(xGroupGetItemPtr(bad.get(), 0), nullptr);
    EXPECT_EQ(bad->get_any(), 0u);
    send(bad.get(), 11);
    EXPECT_TRUE(sSent.empty());
}
