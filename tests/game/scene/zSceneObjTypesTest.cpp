#include "game/scene/zSceneObjTypes.h"

#include "core/entity/xEnt.h"
#include "core/group/xGroup.h"
#include "core/logic/xCounter.h"
#include "core/logic/xTimer.h"
#include "core/hud/xHud.h"
#include "game/entity/zEntSimpleObj.h"
#include "game/entity/zMovePoint.h"
#include "game/entity/zEntTrigger.h"
#include "game/zVolume.h"
#include "zSceneLoadTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace zscenetest;

namespace {

// The object list's entries in order, as names of their ids (null entries as "-").
std::vector<uint32_t> objectIds(const zScene& sc) {
    std::vector<uint32_t> ids;
    for (int32_t i = 0; i < sc.numObjects; i++)
        ids.push_back(sc.objects[i] != nullptr ? sc.objects[i]->id : 0);
    return ids;
}

uint32_t id(const char* name) {
    return xStrHash(name);
}

class zSceneObjTypesTest : public sceneLoadTest {};

} // namespace

TEST(zSceneObjTypes, TablesHoldEveryRowInOrder) {
    // Each row's base type selects its own per-type count and array.
    std::set<uint32_t> types;
    int rows = 0;
    for (const zSceneObjectInstanceDesc* row = sInitTable; row->name != nullptr; row++, rows++)
        EXPECT_TRUE(types.insert(row->baseType).second) << row->name;
    EXPECT_EQ(rows, ZSCENE_INIT_TABLE_ROWS);
    for (const dynamic_type_data& t : dynamic_types) {
        EXPECT_TRUE(types.insert(t.kind->baseType).second) << t.kind->name;
        EXPECT_NE(t.kind->size, 0u) << t.kind->name;
        EXPECT_NE(t.kind->init, nullptr) << t.kind->name;
    }
    // Order matters: the entity lists start with triggers, then pickups, then simple objects.
    EXPECT_STREQ(sInitTable[0].name, "Trig");
    EXPECT_STREQ(sInitTable[2].name, "Pickup");
    EXPECT_STREQ(sInitTable[5].name, "Simple");
    EXPECT_STREQ(sInitTable[30].name, "Disco Floor");
    EXPECT_STREQ(dynamic_types[3].kind->name, "hud:text");
    EXPECT_STREQ(dynamic_types[17].kind->name, "ui:box");
    EXPECT_STREQ(dynamic_types[35].kind->name, "logic:reference");
}

TEST(zSceneObjTypes, BaseTypeNeedsUpdate) {
    const std::set<int> noUpdate = {0,  3,  4,  5,  7,  11, 13, 15, 16, 17, 19, 20,
                                    21, 22, 25, 28, 29, 30, 31, 32, 34, 35, 40, 43,
                                    44, 45, 46, 48, 51, 52, 53, 54, 55, 68};
    for (int t = 0; t < 256; t++)
        EXPECT_EQ(BaseTypeNeedsUpdate(static_cast<uint8_t>(t)), noUpdate.count(t) == 0) << t;
}

TEST_F(zSceneObjTypesTest, DynamicTypesAreCountedAndCreatedInTableOrder) {
    // Asset order puts the box first; the table puts "hud:text" (row 3) before "ui:box"
    // (row 17). Assets of an unknown type or too short for the header create nothing. A
    // text's record is 396 bytes, header included.
    rec shortHeader;
    shortHeader.base("SHORT", 0).u32(xStrHash("hud:text"));
    scenePack("DT01", {
                          asset("BOX", DYNA, dynamic("BOX", "ui:box", 5).zero(544)),
                          asset("TEXT A", DYNA, dynamic("TEXT A", "hud:text", 99).zero(380)),
                          asset("ODD", DYNA, dynamic("ODD", "no:such type").zero(8)),
                          asset("SHORT", DYNA, shortHeader),
                          asset("TEXT B", DYNA, dynamic("TEXT B", "hud:text").zero(380)),
                      });
    zSceneInit(code("DT01"), 0);

    zScene& sc = scene();
    EXPECT_EQ(sc.baseCount[71], 2);
    EXPECT_EQ(sc.baseCount[87], 1);
    EXPECT_EQ(sc.numObjects, 3);
    EXPECT_EQ(objectIds(sc), (std::vector<uint32_t>{id("TEXT A"), id("TEXT B"), id("BOX")}));
    // The asset's base-type byte holds the row's type, and so does the object.
    const xDynAsset* text = static_cast<const xDynAsset*>(xSTFindAsset(id("TEXT A"), nullptr));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->baseType, 71);
    EXPECT_EQ(find("TEXT A")->baseType, 71);
    EXPECT_EQ(find("BOX")->baseType, 87);
    // The records of a type lie together.
    EXPECT_EQ(sc.baseList[71], find("TEXT A"));
    EXPECT_EQ(find("ODD"), nullptr);
    EXPECT_EQ(find("SHORT"), nullptr);
}

TEST_F(zSceneObjTypesTest, EveryPlayerAssetNamesTheOnePlayer) {
    scenePack("PL01", {
                          asset("PLAYER A", code("PLYR"), entity("PLAYER A", 3)),
                          asset("PLAYER B", code("PLYR"), entity("PLAYER B", 3)),
                          asset("PLAYER C", code("PLYR"), entity("PLAYER C", 3)),
                      });
    zSceneInit(code("PL01"), 0);

    zScene& sc = scene();
    xEnt* player = globals.player.ent;
    ASSERT_NE(player, nullptr);
    ASSERT_EQ(sc.numObjects, 3);
    for (int32_t i = 0; i < 3; i++)
        EXPECT_EQ(sc.objects[i], &player->base);
    for (const char* name : {"PLAYER A", "PLAYER B", "PLAYER C"})
        EXPECT_EQ(find(name), &player->base) << name;
    EXPECT_EQ(player->base.baseType, 3);
    EXPECT_TRUE(xBaseIsEntity(&player->base));
    // In the entity lists once.
    EXPECT_EQ(sc.numEnts, 1);
    EXPECT_EQ(sc.ents[0], player);
}

TEST_F(zSceneObjTypesTest, EntitiesAreListedTriggersPickupsThenSimpleObjects) {
    // Asset order mixes the kinds; the rows decide the order.
    rec simple = entity("SIMPLE", 11).zero(12);
    rec trigger = entity("TRIGGER", 1).zero(64);
    rec pickup = entity("PICKUP", 4).zero(8);
    rec platform = entity("PLATFORM", 6).zero(120);
    scenePack("EO01", {
                          asset("SIMPLE", code("SIMP"), simple),
                          asset("PLATFORM", code("PLAT"), platform),
                          asset("PICKUP", code("PKUP"), pickup),
                          asset("TRIGGER", code("TRIG"), trigger),
                      });
    zSceneInit(code("EO01"), 0);

    zScene& sc = scene();
    ASSERT_EQ(sc.numEnts, 4);
    EXPECT_EQ(sc.ents[0]->base.id, id("TRIGGER"));
    EXPECT_EQ(sc.ents[1]->base.id, id("PICKUP"));
    EXPECT_EQ(sc.ents[2]->base.id, id("SIMPLE"));
    EXPECT_EQ(sc.ents[3]->base.id, id("PLATFORM"));
    EXPECT_EQ(sc.numTrigs, 1);
    // The typed lists follow the collision types the kinds give.
    EXPECT_EQ(sc.numDyns, 1);
    EXPECT_EQ(sc.dyns[0]->base.id, id("PLATFORM"));
}

TEST_F(zSceneObjTypesTest, ShortAssetsAndForeignBaseTypesAreNotTrusted) {
    // A trigger asset too short for the entity record creates nothing; the second trigger
    // takes the first record. An asset claiming to be a platform (6) reports that type but is
    // still a simple object: the row decides how its record is read.
    rec shortTrigger;
    shortTrigger.base("TRIG SHORT", 1).zero(40);
    scenePack("ST01", {
                          asset("TRIG SHORT", code("TRIG"), shortTrigger),
                          asset("TRIG OK", code("TRIG"), entity("TRIG OK", 1).zero(64)),
                          asset("LIAR", code("SIMP"), entity("LIAR", 6).zero(12)),
                      });
    zSceneInit(code("ST01"), 0);

    zScene& sc = scene();
    EXPECT_EQ(sc.baseCount[1], 1);
    EXPECT_EQ(sc.baseList[1], find("TRIG OK"));
    EXPECT_EQ(find("TRIG SHORT"), nullptr);
    ASSERT_NE(find("LIAR"), nullptr);
    EXPECT_EQ(find("LIAR")->baseType, 6);
    EXPECT_EQ(find("LIAR")->kind, &zEntSimpleObjKind);
    EXPECT_EQ(sc.baseCount[6], 0);
    // The entry counted for the short asset stays empty at the end of the list.
    ASSERT_EQ(sc.numObjects, 3);
    EXPECT_EQ(sc.objects[2], nullptr);
}

TEST_F(zSceneObjTypesTest, LinksOnlyWhereTheyFit) {
    // A counter with one link in place, a timer whose link count claims more than its asset
    // holds, a group whose member list runs past its asset.
    rec counter;
    counter.base("COUNTER", 22, 1).u16(3).u16(0).link(11, 1, "TIMER");
    rec timer;
    timer.base("TIMER", 14, 4).f32(2.5f).f32(0).link(20, 2, "COUNTER");
    rec group;
    group.base("GROUP", 17).u16(3).u16(0).u32(id("COUNTER"));
    scenePack("LK01", {
                          asset("COUNTER", code("CNTR"), counter),
                          asset("TIMER", code("TIMR"), timer),
                          asset("GROUP", code("GRUP"), group),
                      });
    zSceneInit(code("LK01"), 0);

    auto* c = reinterpret_cast<_xCounter*>(find("COUNTER"));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->count, 3);
    ASSERT_EQ(c->base.linkCount, 1);
    EXPECT_EQ(c->base.link[0].dstAssetID, id("TIMER"));
    auto* t = reinterpret_cast<xTimer*>(find("TIMER"));
    ASSERT_NE(t, nullptr);
    EXPECT_FLOAT_EQ(t->secondsLeft, 2.5f);
    EXPECT_EQ(t->base.linkCount, 0);
    EXPECT_EQ(t->base.link, nullptr);
    auto* g = reinterpret_cast<xGroup*>(find("GROUP"));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(xGroupGetCount(g), 0u);
    EXPECT_EQ(xGroupGetItemPtr(g, 0), nullptr);
}

TEST_F(zSceneObjTypesTest, VolumesAreMadeOnlyFromVolumeAssets) {
    scenePack("NV01", {asset("TIMER", code("TIMR"), rec().base("TIMER", 14).f32(1).f32(0))});
    zSceneInit(code("NV01"), 0);
    EXPECT_EQ(scene().baseCount[29], 0);
    EXPECT_EQ(scene().baseList[29], nullptr);
    EXPECT_EQ(vols, nullptr);
    EXPECT_EQ(nvols, 0);
    zSceneExit(0);

    rec volume;
    volume.base("VOLUME", 29).zero(92);
    scenePack("VO01", {asset("VOLUME", code("VOLU"), volume)});
    zSceneInit(code("VO01"), 0);
    EXPECT_EQ(scene().baseCount[29], 1);
    EXPECT_EQ(nvols, 1);
    EXPECT_EQ(scene().baseList[29], &vols[0].base);
    EXPECT_EQ(find("VOLUME"), &vols[0].base);
    EXPECT_EQ(vols[0].base.eventFunc, zVolumeEventCB);
}

TEST_F(zSceneObjTypesTest, TheUpdateListHoldsOnlyTypesThatUpdate) {
    // Trigger (1) and timer (14) update; simple object (11), counter (22), group (17),
    // dispatcher (30), the player (3) and a "hud:text" (71 updates) in table order.
    scenePack("UL01", {
                          asset("PLAYER", code("PLYR"), entity("PLAYER", 3)),
                          asset("SIMPLE", code("SIMP"), entity("SIMPLE", 11).zero(12)),
                          asset("TRIGGER", code("TRIG"), entity("TRIGGER", 1).zero(64)),
                          asset("TIMER", code("TIMR"), rec().base("TIMER", 14).f32(1).f32(0)),
                          asset("COUNTER", code("CNTR"), rec().base("COUNTER", 22).u32(0)),
                          asset("GROUP", code("GRUP"), rec().base("GROUP", 17).u32(0)),
                          asset("DISPATCHER", code("DPAT"), rec().base("DISPATCHER", 30)),
                          asset("TEXT", DYNA, dynamic("TEXT", "hud:text").zero(380)),
                      });
    zSceneInit(code("UL01"), 0);

    zScene& sc = scene();
    std::vector<uint32_t> updated;
    for (uint32_t i = 0; i < sc.numUpdate; i++)
        updated.push_back(sc.updateList[i]->id);
    EXPECT_EQ(updated, (std::vector<uint32_t>{id("TRIGGER"), id("TIMER"), id("TEXT")}));
}

TEST_F(zSceneObjTypesTest, ObjectsKeepTheBaseTypeTheirAssetHolds) {
    // A simple object stored as type 33 (a type no row creates) stays 33, so it joins the
    // update list, where plain simple objects (11) never are; its record is a simple object's.
    scenePack("BT01", {
                          asset("PLAIN", code("SIMP"), entity("PLAIN", 11).zero(12)),
                          asset("ALWAYS", code("SIMP"), entity("ALWAYS", 33).zero(12)),
                          asset("TIMER", code("TIMR"), rec().base("TIMER", 14).f32(1).f32(0)),
                      });
    zSceneInit(code("BT01"), 0);

    zScene& sc = scene();
    xBase* plain = find("PLAIN");
    xBase* always = find("ALWAYS");
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(always, nullptr);
    EXPECT_EQ(plain->baseType, 11);
    EXPECT_EQ(always->baseType, 33);
    EXPECT_EQ(always->kind, &zEntSimpleObjKind);
    EXPECT_TRUE(xBaseIsEntity(always));
    // The row's count and array are the row's: both simple objects.
    EXPECT_EQ(sc.baseCount[11], 2);
    std::vector<xBase*> updated(sc.updateList, sc.updateList + sc.numUpdate);
    EXPECT_EQ(std::count(updated.begin(), updated.end(), always), 1);
    EXPECT_EQ(std::count(updated.begin(), updated.end(), plain), 0);
    EXPECT_EQ(std::count(updated.begin(), updated.end(), find("TIMER")), 1);
}

TEST_F(zSceneObjTypesTest, EveryObjectCarriesTheKindItWasCreatedAs) {
    scenePack("KD01", {
                          asset("COUNTER", code("CNTR"), rec().base("COUNTER", 22).u16(3).u16(0)),
                          asset("TEXT", DYNA, dynamic("TEXT", "hud:text").zero(380)),
                          asset("TRIGGER", code("TRIG"), entity("TRIGGER", 1).zero(64)),
                      });
    zSceneInit(code("KD01"), 0);

    EXPECT_EQ(find("COUNTER")->kind, &xCounterKind);
    EXPECT_EQ(find("TEXT")->kind, &xHudTextWidgetKind);
    EXPECT_EQ(find("TRIGGER")->kind, &zEntTriggerKind);
    EXPECT_EQ(find("TEXT")->kind->baseType, 71);
}

TEST_F(zSceneObjTypesTest, AMovePointTooShortForItsRecordKeepsNone) {
    scenePack("MP01", {
                          asset("SHORT POINT", code("MVPT"), rec().base("SHORT POINT", 13, 2)),
                      });
    zSceneInit(code("MP01"), 0);

    auto* mvpt = reinterpret_cast<zMovePoint*>(find("SHORT POINT"));
    ASSERT_NE(mvpt, nullptr);
    EXPECT_EQ(mvpt->asset, nullptr);
    EXPECT_EQ(mvpt->base.linkCount, 0);
    EXPECT_EQ(mvpt->base.link, nullptr);
}

TEST_F(zSceneObjTypesTest, AMovePointConnectsOnlyToMovePoints) {
    // The point lists a portal whose asset says move point (13) and a real point.
    auto point = [](const char* name, std::vector<const char*> to) {
        rec r;
        r.base(name, 13).f32(0).f32(0).f32(0).u16(1).u8(1).u8(0).u16(0).u16(to.size());
        r.f32(0).f32(0).f32(0);
        for (const char* t : to)
            r.u32(id(t));
        return r;
    };
    scenePack("MP02", {
                          asset("START", code("MVPT"), point("START", {"FAKE", "NEXT"})),
                          asset("NEXT", code("MVPT"), point("NEXT", {})),
                          asset("FAKE", code("PORT"), rec().base("FAKE", 13).zero(16)),
                      });
    zSceneInit(code("MP02"), 0);
    xBase* fake = find("FAKE");
    ASSERT_NE(fake, nullptr);
    ASSERT_EQ(fake->baseType, 13);
    auto* start = reinterpret_cast<zMovePoint*>(find("START"));
    ASSERT_NE(start, nullptr);
    ASSERT_EQ(start->numIDs, 2);
    xMovePointSetup(start, &scene());
    ASSERT_EQ(start->numNodes, 1);
    EXPECT_EQ(start->nodes[0], reinterpret_cast<xMovePoint*>(find("NEXT")));
    EXPECT_EQ(start->nodeWeightSum, 1u);
}

TEST_F(zSceneObjTypesTest, ACounterStoredAsARaceTimerLoadsResetsAndReloadsAsACounter) {
    // The counter's base-type byte says 109 (race timer, a bigger record) and its flags ask
    // for saving: a reset saves, resets and loads it as the counter it was created as, and
    // nothing reads it as a race timer.
    rec counter;
    counter.u32(id("DAMAGED")).u8(109).u8(0).u16(0x0003).u16(4).u16(0);
    scenePack("DC01", {asset("DAMAGED", code("CNTR"), counter)});
    zSceneInit(code("DC01"), 0);

    auto* c = reinterpret_cast<_xCounter*>(find("DAMAGED"));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->base.kind, &xCounterKind);
    EXPECT_EQ(c->base.baseType, 109);
    EXPECT_EQ(c->count, 4);
    c->count = 9;
    zSceneReset();
    zSceneReset();
    EXPECT_EQ(c->base.kind, &xCounterKind);
    EXPECT_EQ(c->base.baseType, 109);
    // Here no save store holds the scene's state, so the counter starts again from its asset.
    EXPECT_EQ(c->count, 4);
    EXPECT_TRUE(xBaseIsEnabled(&c->base));
}

// An asset whose table entry gives fewer bytes than its kind's record is refused with one
// line naming it (by its id and the size its entry gives), whether or not it holds the entity
// header, though the pack holds its whole record behind the entry: the asset is read as its
// entry gives it. The same asset with its entry whole is made, and named nowhere.
TEST_F(zSceneObjTypesTest, AnAssetShorterThanItsRecordIsRefusedAndNamed) {
    struct row {
        const char* type;    // the asset type
        const char* dynamic; // the dynamic type's name, or null
        uint8_t baseType;
        uint32_t record; // the record's bytes, header included
        bool entity;
    };
    const row rows[] = {
        {"PLAT", nullptr, 6, 200, true},
        {"PKUP", nullptr, 4, 88, true},
        {"BOUL", nullptr, 47, 144, true},
        {"PARS", nullptr, 39, 36, false},
        {"PARE", nullptr, 38, 84, false},
        {"LITE", nullptr, 37, 68, false},
        {"DYNA", "game_object:Ring", 114, 92, false},
        {"DYNA", "game_object:RingControl", 113, 56, false},
        {"DYNA", "game_object:RaceTimer", 109, 40, false},
        {"DYNA", "hud:text", 71, 396, false},
    };
    static std::string reports;
    hostSetReportSink([](const char* text) { reports += text; });
    // The lines of the reports that hold `what`.
    auto linesWith = [](const std::string& what) {
        int n = 0;
        size_t at = 0;
        while (at < reports.size()) {
            size_t end = reports.find('\n', at);
            end = end == std::string::npos ? reports.size() : end;
            n += reports.substr(at, end - at).find(what) != std::string::npos ? 1 : 0;
            at = end + 1;
        }
        return n;
    };
    for (const row& r : rows) {
        const std::string t = r.dynamic != nullptr ? r.dynamic : r.type;
        // The whole record in the pack, its table entry giving `bytes` of it.
        auto record = [&](const std::string& name, uint32_t bytes) {
            rec a = r.dynamic != nullptr ? dynamic(name, r.dynamic, r.baseType)
                    : r.entity           ? entity(name, r.baseType)
                                         : rec().base(name, r.baseType);
            a.zero(r.record - a.b.size());
            vjpAsset v = asset(name, code(r.type), a);
            if (bytes != r.record)
                v.size = bytes;
            return v;
        };
        auto named = [&](const std::string& name, uint32_t bytes) {
            char text[64];
            std::snprintf(text, sizeof text, "%08X is %u bytes", id(name.c_str()), bytes);
            return std::string(text);
        };
        scenePack("RS01", {record(t + " WHOLE", r.record), record(t + " HALF", r.record / 2),
                           record(t + " ONE SHORT", r.record - 1)});
        reports.clear();
        zSceneInit(code("RS01"), 0);
        EXPECT_NE(find(t + " WHOLE"), nullptr) << t;
        EXPECT_EQ(find(t + " HALF"), nullptr) << t;
        EXPECT_EQ(find(t + " ONE SHORT"), nullptr) << t;
        EXPECT_EQ(linesWith(named(t + " HALF", r.record / 2)), 1) << t << ": " << reports;
        EXPECT_EQ(linesWith(named(t + " ONE SHORT", r.record - 1)), 1) << t << ": " << reports;
        char whole[16];
        std::snprintf(whole, sizeof whole, "%08X", id((t + " WHOLE").c_str()));
        EXPECT_EQ(linesWith(whole), 0) << t << ": " << reports;
        zSceneExit(0);
    }
    hostSetReportSink(nullptr);
}
