// Enemies made from their "DYNA" records: which records count, what creation writes into
// them, where the links are, the class the model info names, prototypes, scene finish, and
// records that cannot make an enemy.
#include "game/enemy/zNMEAsset.h"

#include "core/anim/xAnim.h"
#include "core/base/xBaseKind.h"
#include "core/entity/xEnt.h"
#include "game/assetPackTest.h"
#include "game/enemy/zNMECommon.h"
#include "game/npc/zNPCMgr.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

using assetpack::bytes;

// Only DYNA and MINF assets are loaded; the empty row ends the list.
const PKRAssetType sTypes[] = {assetpack::typeRow("DYNA"), assetpack::typeRow("MINF"),
                               PKRAssetType{}};

// A model-info asset without models whose word at byte 16 names the enemy type.
std::vector<uint8_t> minf(const char* typeName) {
    // The first four words fill bytes 0 to 15. The fifth, at byte 16, is the type name's hash, or
    // 0 for a null name.
    bytes b;
    b.u32(0x464E494D).u32(0).u32(0).u32(0).u32(typeName ? xStrHash(typeName) : 0);
    return b.v;
}

// An enemy record: the dynamic header, the entity asset (its own header left empty, model
// info named by `model`), `extra` bytes of the kind's data, then `links` links.
std::vector<uint8_t> enemy(uint32_t id, const char* dynType, const char* model, int links = 0,
                           size_t extra = 0) {
    bytes b;
    // Bytes 0 to 15 are the dynamic header: id, a zero byte, the link count, 0x0001, the type's
    // hash and two half-words. The entity asset starts at byte 16.
    b.u32(id).u8(0).u8(uint8_t(links)).u16(0x0001).u32(xStrHash(dynType)).u16(1).u16(0);
    b.zero(8);                                // entity asset's base header
    b.u8(0x01).u8(0).u8(0).u8(0).u32(0);      // visible
    // The position (1, 2, 3) sits at bytes 44 to 55, so pos[2] reads 3.0.
    b.zero(12).f32(1.0f).f32(2.0f).f32(3.0f); // angles, position
    b.f32(1.0f).f32(1.0f).f32(1.0f);          // scale
    b.f32(1.0f).f32(1.0f).f32(1.0f).f32(1.0f).u32(0);
    // The model hash lands at byte 88. With the word after it, the fixed part ends at byte 96,
    // which is Enemy:VQ's fixed size.
    b.u32(xStrHash(model)).u32(0);
    b.zero(extra);
    for (int i = 0; i < links; i++)
        b.u16(uint16_t(100 + i)).zero(30);
    return b.v;
}

// The NPC manager runs over the asset pack. It is finished and shut down before the pack is torn
// down.
class zNMEAssetTest : public assetpack::fixture {
  protected:
    void SetUp() override {
        assetpack::fixture::SetUp();
        zNPCMgr_Startup();
    }
    void TearDown() override {
        zNPCMgr_sceneFinish();
        zNPCMgr_Shutdown();
        assetpack::fixture::TearDown();
    }
    // Loads the assets and runs a scene's enemy creation.
    int create(const std::vector<vjpAsset>& assets) {
        load(assets, sTypes);
        return createAgain();
    }
    // Counting sizes the NPC list through scenePrepare, and creation then fills it. Calling this
    // again on the loaded records makes the next scene's enemies.
    int createAgain() {
        const int n = zNMEAsset_CountEnemies(nullptr, nullptr);
        zNPCMgr_scenePrepare(n);
        zNMEAsset_CreateEnemies();
        return n;
    }
    static st_XORDEREDARRAY& list() { return *zNPCMgr_GetNPCList(); }
    static zNMECommon* npc(int i) {
        // List entries go through zNPC::base before the downcast, so this helper fits only
        // common-class enemies.
        return static_cast<zNMECommon*>(static_cast<zNPC::base*>(list().list[i]));
    }
    static uint8_t* record(const char* name, uint32_t* size = nullptr) {
        // The record is returned in place, so tests read what creation wrote into it.
        return static_cast<uint8_t*>(xSTFindAsset(xStrHash(name), size));
    }
};

vjpAsset dyna(const std::string& name, std::vector<uint8_t> data) {
    return assetpack::asset(name, "DYNA", std::move(data));
}
vjpAsset model(const std::string& name, const char* type) {
    return assetpack::asset(name + ".MINF", "MINF", minf(type));
}

// An unknown Enemy:VQ subtype and a game object are not counted. Even so, scenePrepare(0) gives
// the list room for one, and creation adds nothing.
TEST_F(zNMEAssetTest, OnlyTheElevenEnemyTypesCountAndNoneLeavesRoomForOne) {
    load({dyna("A", enemy(xStrHash("A"), "Enemy:VQ:Nope", "robot")),
          dyna("B", enemy(xStrHash("B"), "game_object:Teleport", "robot")),
          model("robot", "NME_TYPE_COMMON")},
         sTypes);
    int32_t count = -1, second = -1;
    EXPECT_EQ(zNMEAsset_CountEnemies(&count, &second), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(second, 0);
    zNPCMgr_scenePrepare(0);
    EXPECT_EQ(list().max, 1);
    zNMEAsset_CreateEnemies();
    EXPECT_EQ(list().cnt, 0);

    const char* names[] = {
        "Enemy:VQ",         "Enemy:VQ:BucketOTron", "Enemy:VQ:CastNCrew", "Enemy:VQ:SupplyCrate",
        "Enemy:VQ:Critter", "Enemy:VQ:Korvish",     "Enemy:VQ:FrogFish",  "Enemy:VQ:Essaly",
        "Enemy:VQ:Zorvath", "Enemy:VQ:Standard",    "Enemy:VQ:Turret"};
    // Fixed sizes follow the order of names. Enemy:VQ's 96 matches a record built by enemy() with
    // no extra bytes.
    const uint32_t fixed[] = {96, 116, 96, 100, 104, 112, 100, 120, 104, 124, 116};
    for (int i = 0; i < 11; i++) {
        const zNMEAssetInfo* info = zNMEAsset_FindType(xStrHash(names[i]));
        ASSERT_NE(info, nullptr) << names[i];
        EXPECT_EQ(info->fixedSize, fixed[i]) << names[i];
    }
}

// Creation writes base type 43 at byte 20, the link count 2 at byte 21 and 0x0001 at byte 22. It
// also swaps the hash at byte 88 for the name's hash with .MINF appended. Hashing the parts with
// xStrHashCat equals hashing the whole name.
TEST_F(zNMEAssetTest, CreationFillsTheEntityHeaderAndNamesTheModelInfoOnce) {
    const uint32_t id = xStrHash("NME_A");
    ASSERT_EQ(create({dyna("NME_A", enemy(id, "Enemy:VQ", "robot", 2)),
                      model("robot", "NME_TYPE_COMMON")}),
              1);
    ASSERT_EQ(list().cnt, 1);
    uint32_t size = 0;
    uint8_t* rec = record("NME_A", &size);
    const xAssetView v(rec, size);
    EXPECT_EQ(v.u32(16), id);
    EXPECT_EQ(rec[20], 43);
    EXPECT_EQ(rec[21], 2);
    EXPECT_EQ(v.u16(22), 0x0001);
    const uint32_t minfID = xStrHashCat(xStrHash("robot"), ".MINF");
    EXPECT_EQ(minfID, xStrHash("robot.MINF"));
    EXPECT_EQ(v.u32(88), minfID);

    zNMECommon* e = npc(0);
    EXPECT_EQ(e->typeId, 46);
    EXPECT_EQ(e->ent.base.id, id);
    EXPECT_EQ(e->ent.base.baseType, 43);
    EXPECT_EQ(e->ent.base.kind, &zNMECommonKind);
    EXPECT_EQ(zNPC::enemyOf(&e->ent.base), e);
    // The links are the last 32 bytes per link of the record.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(e->ent.base.link), rec + size - 64);
    EXPECT_EQ(e->ent.base.link[1].srcEvent.get(), 101);
    EXPECT_EQ(e->ent.asset->pos[2].get(), 3.0f);

    // The same records make the next scene's enemies: the id is not hashed again.
    zNPCMgr_sceneFinish();
    createAgain();
    ASSERT_EQ(list().cnt, 1);
    EXPECT_EQ(v.u32(88), minfID);
    EXPECT_EQ(npc(0)->typeId, 46);
}

// T's dynamic type says turret and G's says a plain enemy. Both model infos name a barrel type, so
// both become type 58 and share one class.
TEST_F(zNMEAssetTest, TheModelInfoNamesTheClassWhateverTheDynamicType) {
    std::vector<uint8_t> turret = enemy(xStrHash("T"), "Enemy:VQ:Turret", "barrel", 1, 20);
    create({dyna("T", turret), dyna("G", enemy(xStrHash("G"), "Enemy:VQ", "barrel1")),
            dyna("C", enemy(xStrHash("C"), "Enemy:VQ", "common")),
            model("barrel", "NME_TYPE_TURBARREL"), model("barrel1", "NME_TYPE_TURBARREL_V1"),
            model("common", "NME_TYPE_COMMON")});
    ASSERT_EQ(list().cnt, 3);
    zNPCMgr* mgr = zNPCMgrSelf();
    zNMECommon* t = static_cast<zNMECommon*>(mgr->FindNPC(xStrHash("T")));
    zNMECommon* g = static_cast<zNMECommon*>(mgr->FindNPC(xStrHash("G")));
    ASSERT_NE(t, nullptr);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(t->typeId, 58);
    EXPECT_EQ(g->typeId, 58);
    EXPECT_EQ(typeid(*t), typeid(*g));
    // A turret record's links still end it, after its 20 bytes of turret data.
    uint32_t size = 0;
    uint8_t* rec = record("T", &size);
    // 96 fixed bytes plus 20 of turret data make the turret's 116, and one 32-byte link brings the
    // record to 148.
    EXPECT_EQ(size, 116u + 32u);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(t->ent.base.link), rec + 116);
    EXPECT_EQ(mgr->FindNPC(0x12345678), nullptr);
}

// The fixture's start-up counts as one. The second start-up and the first shutdown keep the
// manager, and the second shutdown frees it and its factory. A third shutdown must do nothing, and
// the final start-up leaves TearDown a manager to shut down.
TEST_F(zNMEAssetTest, StartUpIsCountedAndTheLastShutDownFreesTheManager) {
    zNPCMgr* mgr = zNPCMgrSelf();
    ASSERT_NE(mgr, nullptr);
    EXPECT_EQ(mgr->selfbase.id, xFourCC('N', 'P', 'C', 'M'));
    EXPECT_EQ(mgr->selfbase.baseType, 171);
    zNPCMgr_Startup();
    EXPECT_EQ(zNPCMgrSelf(), mgr);
    zNPCMgr_Shutdown();
    EXPECT_EQ(zNPCMgrSelf(), mgr);
    EXPECT_NE(zNPCMgr_GetFactory(), nullptr);
    zNPCMgr_Shutdown();
    EXPECT_EQ(zNPCMgrSelf(), nullptr);
    EXPECT_EQ(zNPCMgr_GetFactory(), nullptr);
    zNPCMgr_Shutdown(); // nothing left to shut down
    zNPCMgr_Startup();  // for the fixture's own shut-down
    EXPECT_NE(zNPCMgrSelf(), nullptr);
}

TEST_F(zNMEAssetTest, TypeNamesMapToTypes) {
    struct row {
        const char* name;
        int32_t type;
    } rows[] = {
        {"NME_TYPE_TURBARREL", 58},    {"NME_TYPE_TURBARREL_V1", 58}, {"NME_TYPE_TURARTY", 65},
        {"NME_TYPE_TURTRACE", 64},     {"NME_TYPE_COMMON", 46},       {"NME_TYPE_BUCKOTRON", 88},
        {"NME_TYPE_BUCKOTRON_V1", 88}, {"NME_TYPE_NPC_QEL", 103},     {"NME_TYPE_NPC_QUIB", 102},
        {"NME_TYPE_ZAPPER", 2},        {"NME_TYPE_FROGFISH", 95}};
    for (const row& r : rows)
        EXPECT_EQ(zNPCTypes_TypeOfHash(xStrHash(r.name)), r.type) << r.name;
    // A hash of 0 gives type 2, the same type as the zapper's name.
    EXPECT_EQ(zNPCTypes_TypeOfHash(0), 2);
}

// Types 0 to 110 are tried, and only 46 to 103 make items, 58 in all. Since that range has no
// gaps, made[t - 46] holds type t.
TEST_F(zNMEAssetTest, TheFactoryMakesTheFiftyEightTypesAndTheFriendsShareOneClass) {
    xFactory* f = zNPCMgr_GetFactory();
    ASSERT_NE(f, nullptr);
    std::vector<zNPC::base*> made;
    for (int32_t t = 0; t <= 110; t++) {
        xFactoryInst* item = f->CreateItem(t, nullptr, nullptr);
        EXPECT_EQ(item != nullptr, t >= 46 && t <= 103) << t;
        if (item != nullptr) {
            zNPC::base* b = static_cast<zNPC::npcItem*>(item)->npc;
            EXPECT_EQ(b->typeId, t);
            made.push_back(b);
        }
    }
    ASSERT_EQ(made.size(), 58u);
    EXPECT_EQ(typeid(*made[101 - 46]), typeid(*made[102 - 46]));
    EXPECT_EQ(typeid(*made[101 - 46]), typeid(*made[103 - 46]));
    EXPECT_NE(dynamic_cast<zNMECommon*>(made[0]), nullptr);
    // Scene finish destroys every item the factory made.
    zNPCMgr_sceneFinish();
    EXPECT_EQ(f->Products(), nullptr);
}

// Loading builds a prototype of type 46 for the common animation table, named zNMECommon. A second
// table call reuses that prototype, while hash 0 and the zapper's name give no table.
TEST_F(zNMEAssetTest, APrototypeBuiltAtLoadIsItsTypesFirstEnemy) {
    load({dyna("B", enemy(xStrHash("B"), "Enemy:VQ", "common")),
          dyna("A", enemy(xStrHash("A"), "Enemy:VQ", "common")),
          model("common", "NME_TYPE_COMMON")},
         sTypes);
    xAnimTable* table = zNPC::create_anim_table(xStrHash("NME_TYPE_COMMON"));
    ASSERT_NE(table, nullptr);
    EXPECT_STREQ(table->Name, "zNMECommon");
    ASSERT_NE(xAnimTableGetState(table, "Idle01"), nullptr);
    EXPECT_EQ(xAnimTableGetState(table, "Idle01")->Flags, 0x110u);
    zNPC::base* proto = zNPCMgrSelf()->prototypes[46];
    ASSERT_NE(proto, nullptr);
    // A second table of the type comes from the same prototype.
    EXPECT_NE(zNPC::create_anim_table(xStrHash("NME_TYPE_COMMON")), nullptr);
    EXPECT_EQ(zNPCMgrSelf()->prototypes[46], proto);
    EXPECT_EQ(zNPC::create_anim_table(0), nullptr);
    EXPECT_EQ(zNPC::create_anim_table(xStrHash("NME_TYPE_ZAPPER")), nullptr);

    // Creation hands the prototype to the first enemy made of its type, B, which loaded first, and
    // then empties the slot. A is a new enemy.
    createAgain();
    ASSERT_EQ(list().cnt, 2);
    EXPECT_EQ(zNPCMgrSelf()->prototypes[46], nullptr);
    // The first record made (B) took the prototype; the list is by id.
    zNPC::base* b = zNPCMgrSelf()->FindNPC(xStrHash("B"));
    zNPC::base* a = zNPCMgrSelf()->FindNPC(xStrHash("A"));
    EXPECT_EQ(b, proto);
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a, proto);
    EXPECT_LT(static_cast<zNPC::base*>(list().list[0])->ent.base.id,
              static_cast<zNPC::base*>(list().list[1])->ent.base.id);
}

// A test enemy that counts its destroy() and destructor calls.
int sDestroyed = 0;
// Both counters are zeroed just before the scene finish, so only its calls are counted.
int sDeleted = 0;
// Destroy only counts, so the finish's calls show without any real teardown.
class countingEnemy : public zNMECommon {
  public:
    void Destroy() override { sDestroyed++; }
    ~countingEnemy() override { sDeleted++; }
};

// Two type-10 enemies are appended by hand, and a TURTRACE table leaves a prototype in slot 64.
// The finish must destroy and delete each enemy, clear every prototype slot, empty the list and
// leave the factory with no products.
TEST_F(zNMEAssetTest, SceneFinishEmptiesThePrototypesDestroysEveryEnemyAndFreesThem) {
    load({model("common", "NME_TYPE_COMMON")}, sTypes);
    zNPCMgr_scenePrepare(2);
    xFactory* f = zNPCMgr_GetFactory();
    ASSERT_EQ(f->RegItemType(10, zNPC::create_npc<countingEnemy>, zNPC::destroy_npc), 1);
    for (int i = 0; i < 2; i++)
        XOrdAppend(&list(), static_cast<zNPC::npcItem*>(f->CreateItem(10, nullptr, nullptr))->npc);
    zNPC::create_anim_table(xStrHash("NME_TYPE_TURTRACE"));
    ASSERT_NE(zNPCMgrSelf()->prototypes[64], nullptr);
    sDestroyed = sDeleted = 0;
    zNPCMgr_sceneFinish();
    EXPECT_EQ(sDestroyed, 2);
    EXPECT_EQ(sDeleted, 2);
    for (zNPC::base* p : zNPCMgrSelf()->prototypes)
        EXPECT_EQ(p, nullptr);
    EXPECT_EQ(list().cnt, 0);
    EXPECT_EQ(f->Products(), nullptr);
}

// S is 159 bytes against the 160 its two links need, and L is 106 bytes against the turret's 116.
// H's model info stops at 16 bytes, before its type word. U's info names the zapper, and Z's holds
// hash 0, which also gives type 2. Each of these six writes one stderr line with its id as 0x%08X.
// The six-byte X is neither counted nor reported.
TEST_F(zNMEAssetTest, RecordsThatCannotMakeAnEnemyAreSkippedWithOneLineEach) {
    std::vector<uint8_t> shortRec = enemy(xStrHash("S"), "Enemy:VQ", "common", 2);
    shortRec.resize(shortRec.size() - 1); // one byte short of its two links
    std::vector<uint8_t> longTurret = enemy(xStrHash("L"), "Enemy:VQ:Turret", "common", 0, 10);
    std::vector<uint8_t> shortMinf = minf("NME_TYPE_COMMON");
    shortMinf.resize(16);
    std::vector<uint8_t> tiny = {0, 0, 0, 1, 0, 0};
    testing::internal::CaptureStderr();
    const int counted = create(
        {dyna("S", shortRec), dyna("L", longTurret),
         dyna("M", enemy(xStrHash("M"), "Enemy:VQ", "missing")),
         dyna("H", enemy(xStrHash("H"), "Enemy:VQ", "halfinfo")),
         dyna("U", enemy(xStrHash("U"), "Enemy:VQ", "zapper")),
         dyna("Z", enemy(xStrHash("Z"), "Enemy:VQ", "noname")), dyna("X", tiny),
         dyna("OK2", enemy(xStrHash("OK2"), "Enemy:VQ", "common")),
         dyna("OK1", enemy(xStrHash("OK1"), "Enemy:VQ", "common")),
         model("common", "NME_TYPE_COMMON"), assetpack::asset("halfinfo.MINF", "MINF", shortMinf),
         model("zapper", "NME_TYPE_ZAPPER"), model("noname", nullptr)});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(counted, 8);
    int lines = 0;
    for (char c : err)
        lines += c == '\n';
    EXPECT_EQ(lines, 6) << err;
    for (const char* name : {"S", "L", "M", "H", "U", "Z"}) {
        char id[16];
        std::snprintf(id, sizeof(id), "0x%08X", static_cast<unsigned>(xStrHash(name)));
        EXPECT_NE(err.find(id), std::string::npos) << name;
    }
    // Two enemies made out of eight counted: the list is sorted all the same.
    ASSERT_EQ(list().cnt, 2);
    EXPECT_NE(zNPCMgrSelf()->FindNPC(xStrHash("OK1")), nullptr);
    EXPECT_NE(zNPCMgrSelf()->FindNPC(xStrHash("OK2")), nullptr);
    // S was counted but skipped, so it has no enemy.
    EXPECT_EQ(zNPCMgrSelf()->FindNPC(xStrHash("S")), nullptr);
}

} // namespace
