// Groups shown and hidden with a JSP: the pair table, the events sent in table order, and
// the environment's visibility counts that show and hide them.
#include "game/render/zJSPExtraData.h"

#include "core/base/xBaseKind.h"
#include "core/env/xEnv.h"
#include "host/os/hostOS.h"
#include "platform/env/iEnv.h"
#include "game/zGameTestUtil.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace zgametest;

namespace {

constexpr uint32_t JSP_A = 0xA0A0, JSP_B = 0xB0B0;
constexpr uint32_t ON = 38, OFF = 39, CULL_ON = 727, CULL_OFF = 728;

std::string& reports() {
    static std::string text;
    return text;
}

class zJSPExtraDataTest : public ::testing::Test {
  protected:
    // Groups are the scene's objects 1 and 2 (object 3 never pairs).
    testScene scene{{BT_GROUP, BT_GROUP, BT_GROUP}};
    std::vector<zJSPExtraDataAsset> assets = std::vector<zJSPExtraDataAsset>(16);
    std::vector<std::unique_ptr<zJSPExtraData>> objects;

    void SetUp() override {
        zJSPExtraData::ClearGroupAssociations();
        reports().clear();
        hostSetReportSink([](const char* t) { reports() += t; });
    }
    void TearDown() override {
        zJSPExtraData::ClearGroupAssociations();
        iEnvSetShowGroupFunc(nullptr);
        xEnvSetShowAllGroupsFunc(nullptr);
        hostSetReportSink(nullptr);
    }

    // Loads an object with id `id` pairing the JSP with the group; it records its events.
    void load(uint32_t id, uint32_t jsp, uint32_t group) {
        zJSPExtraDataAsset& a = assets[objects.size()];
        a = zJSPExtraDataAsset{};
        a.id = id;
        a.baseType = 0;
        a.linkCount = 0;
        a.baseFlags = 1;
        a.jspAssetId = jsp;
        a.groupAssetId = group;
        objects.push_back(std::make_unique<zJSPExtraData>());
        xBase& b = objects.back()->base;
        zJSPExtraData::Load(&b, xAssetView(&a, sizeof(a)), zJSPExtraDataKind);
        b.eventFunc = recordEvent;
        b.baseFlags |= XBASE_ENABLED;
    }
};

} // namespace

TEST_F(zJSPExtraDataTest, ShowingAJSPSendsItsPairsEventsInTableOrder) {
    load(101, JSP_A, 1);
    load(102, JSP_B, 2);
    load(103, JSP_A, 2);
    load(104, JSP_A, 0); // no group: the object alone
    EXPECT_EQ(zJSPExtraData::PairCount(), 4);

    zJSPExtraData::ShowAssociatedGroup(JSP_A, true);
    const std::vector<received> shown = {
        {1, CULL_OFF}, {101, ON}, {2, CULL_OFF}, {103, ON}, {104, ON}};
    ASSERT_EQ(eventLog().size(), shown.size());
    for (size_t i = 0; i < shown.size(); i++) {
        EXPECT_EQ(eventLog()[i].to, shown[i].to) << i;
        EXPECT_EQ(eventLog()[i].event, shown[i].event) << i;
    }
    eventLog().clear();
    zJSPExtraData::ShowAssociatedGroup(JSP_B, false);
    EXPECT_EQ(eventsOf(2), std::vector<uint32_t>{CULL_ON});
    EXPECT_EQ(eventsOf(102), std::vector<uint32_t>{OFF});
    EXPECT_EQ(eventLog().size(), 2u);
}

TEST_F(zJSPExtraDataTest, ShowingAllReachesTheGroupsOnly) {
    load(101, JSP_A, 1);
    load(102, JSP_B, 2);
    load(103, JSP_A, 0x7777); // a group that is not in the scene
    zJSPExtraData::ShowAllAssociatedGroups(false);
    EXPECT_EQ(eventsOf(1), std::vector<uint32_t>{CULL_ON});
    EXPECT_EQ(eventsOf(2), std::vector<uint32_t>{CULL_ON});
    EXPECT_TRUE(eventsOf(101).empty());
    EXPECT_TRUE(eventsOf(102).empty());
    EXPECT_TRUE(eventsOf(103).empty());
    // The environment's scene reset hides them through the same call.
    eventLog().clear();
    xEnv env{};
    uint32_t aid = JSP_A;
    int32_t count = 3;
    xJSPHeader* list[1] = {nullptr};
    env.ienv.jsp_count = 1;
    env.ienv.jsp_aid = &aid;
    env.ienv.jsp_list = list;
    env.ienv.jsp_visibilityCount = &count;
    env.geom = &env.ienv;
    xEnvSceneReset(&env);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(eventsOf(1), std::vector<uint32_t>{CULL_ON});
}

TEST_F(zJSPExtraDataTest, AnEleventhPairIsRefused) {
    for (uint32_t i = 0; i < 11; i++)
        load(200 + i, JSP_A, 0);
    EXPECT_EQ(zJSPExtraData::PairCount(), ZJSP_MAX_GROUP_PAIRS);
    EXPECT_NE(reports().find("more than 10"), std::string::npos) << reports();
    zJSPExtraData::ShowAssociatedGroup(JSP_A, true);
    EXPECT_EQ(eventsOf(209), std::vector<uint32_t>{ON});
    EXPECT_TRUE(eventsOf(210).empty());
    // Clearing empties the table.
    zJSPExtraData::ClearGroupAssociations();
    EXPECT_EQ(zJSPExtraData::PairCount(), 0);
}

TEST_F(zJSPExtraDataTest, LinksFollowTheRecord) {
    // A record with one link after its 24 bytes.
    std::vector<uint8_t> bytes(24 + 32, 0);
    zJSPExtraDataAsset& a = *reinterpret_cast<zJSPExtraDataAsset*>(bytes.data());
    a.id = 300;
    a.linkCount = 1;
    a.jspAssetId = JSP_A;
    zJSPExtraData obj{};
    zJSPExtraData::Load(&obj.base, xAssetView(bytes.data(), uint32_t(bytes.size())),
                        zJSPExtraDataKind);
    EXPECT_EQ(obj.base.linkCount, 1);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(obj.base.link), bytes.data() + 24);
    // Too short for its record: no pair.
    zJSPExtraData shortObj{};
    zJSPExtraData::Load(&shortObj.base, xAssetView(bytes.data(), 20), zJSPExtraDataKind);
    EXPECT_EQ(zJSPExtraData::PairCount(), 1);
}

namespace {

// One slot holding a JSP with the asset id JSP_A.
struct oneSlot {
    iEnv env{};
    uint32_t aid = JSP_A;
    int32_t count = 0;
    xJSPHeader* list[1];
    RwBBox box{};
    explicit oneSlot(xJSPHeader* jsp) {
        list[0] = jsp;
        env.jsp_count = 1;
        env.jsp_aid = &aid;
        env.jsp_list = list;
        env.jsp_bound = &box;
        env.jsp_visibilityCount = &count;
    }
};

} // namespace

TEST_F(zJSPExtraDataTest, VisibilityCountsShowAndHideOnlyAtTheirEdges) {
    load(101, JSP_A, 1);
    xJSPHeader* jsp = reinterpret_cast<xJSPHeader*>(&assets); // only compared, never read
    oneSlot s(jsp);

    // Off on a count of 2: 0, and nothing hidden.
    s.count = 2;
    iEnvJSPOff(&s.env, jsp);
    EXPECT_EQ(s.count, 0);
    EXPECT_TRUE(eventLog().empty());
    // Dec on 0: -1 and no event; Inc brings it back to 0 without showing.
    iEnvJSPVisibilityDec(&s.env, jsp);
    EXPECT_EQ(s.count, -1);
    iEnvJSPVisibilityInc(&s.env, jsp);
    EXPECT_EQ(s.count, 0);
    EXPECT_TRUE(eventLog().empty());
    // Inc from 0 shows; Dec from 1 hides.
    iEnvJSPVisibilityInc(&s.env, jsp);
    EXPECT_EQ(s.count, 1);
    EXPECT_EQ(eventsOf(1), std::vector<uint32_t>{CULL_OFF});
    EXPECT_EQ(eventsOf(101), std::vector<uint32_t>{ON});
    eventLog().clear();
    iEnvJSPVisibilityDec(&s.env, jsp);
    EXPECT_EQ(s.count, 0);
    EXPECT_EQ(eventsOf(1), std::vector<uint32_t>{CULL_ON});
    EXPECT_EQ(eventsOf(101), std::vector<uint32_t>{OFF});
    eventLog().clear();
    // On from 0 shows and sets 1; On again changes nothing; Off from 1 hides.
    iEnvJSPOn(&s.env, jsp);
    iEnvJSPOn(&s.env, jsp);
    EXPECT_EQ(s.count, 1);
    EXPECT_EQ(eventsOf(101), std::vector<uint32_t>{ON});
    iEnvJSPOff(&s.env, jsp);
    EXPECT_EQ(s.count, 0);
    EXPECT_EQ(eventsOf(101), (std::vector<uint32_t>{ON, OFF}));
    // A JSP in no slot is ignored.
    eventLog().clear();
    xJSPHeader* other = reinterpret_cast<xJSPHeader*>(&objects);
    iEnvJSPOn(&s.env, other);
    EXPECT_EQ(s.count, 0);
    EXPECT_TRUE(eventLog().empty());
}
