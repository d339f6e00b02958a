// The scene's player configuration: the scene-to-players table the main INI file fills, its
// queries, the alternate costumes of the extras and the loading of the character packs.
#include "core/pack/xST.h"
#include "game/player/zConfig.h"
#include "game/scene/zSceneLoadTestUtil.h"
#include "game/ui/zUICustomExtras.h"
#include "game/zGlobals.h"
#include "host/os/hostOS.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zscenetest;

namespace {

// One INI line's worth of calls: "SCENE TAG TAG ...".
void map(const char* scene, std::vector<const char*> tags) {
    // Each tag is a separate call for the same scene, so a line of N tags adds N players to that
    // scene's entry, after any players that earlier lines gave it.
    for (const char* t : tags)
        zConfig_setScenePlayer_MapEntry(code(scene), code(t));
}

// The table and the costume query are process-wide, so each test starts from empty maps and leaves
// no costume query behind for the next test.
class zConfigTest : public ::testing::Test {
  protected:
    void SetUp() override { zConfig_resetMaps(); }
    void TearDown() override {
        zConfig_resetMaps();
        zUICustomExtrasManager::SetCostumeQuery(nullptr);
    }
};

} // namespace

// PLS1 is enum 0 and PLP3 is enum 13, so HB01's mask sets bits 0 and 13 and its count is 2.
TEST_F(zConfigTest, ExactEntriesAndWildcardsAnswerTheirOwnQueries) {
    map("HB01", {"PLS1", "PLP3"});
    map("HB??", {"PLS2"});
    zConfig_setPointerPlayer_MapEntry(code("PT01"), code("PLS3"));

    EXPECT_EQ(zConfig_getPlayerCount(code("HB01")), 2);
    EXPECT_EQ(zConfig_getPlayerEnum(code("HB01"), 0), 0);
    EXPECT_EQ(zConfig_getPlayerEnum(code("HB01"), 1), 13);
    EXPECT_EQ(zConfig_getPlayerTag(code("HB01"), 1), code("PLP3"));
    uint32_t mask = 0;
    EXPECT_EQ(zConfig_getPlayers(code("HB01"), mask), 2);
    EXPECT_EQ(mask, (1u << 0) | (1u << 13));

    // Only the tag query honours the "?": HB02 has no exact entry of its own.
    EXPECT_EQ(zConfig_getPlayerTag(code("HB02"), 0), code("PLS2"));
    // The count, enum and mask queries fall back to the default for HB02: one player, enum 0, mask
    // bit 0.
    EXPECT_EQ(zConfig_getPlayerCount(code("HB02")), 1);
    EXPECT_EQ(zConfig_getPlayerEnum(code("HB02"), 0), 0);
    EXPECT_EQ(zConfig_getPlayers(code("HB02"), mask), 1);
    EXPECT_EQ(mask, 1u);

    // A scene named only by "PointerPlayerMapping" has an entry with no players.
    EXPECT_EQ(zConfig_getPlayerCount(code("PT01")), 0);
    // With no players in the entry, slot 0 falls back to PLS1, the same answer as for a scene with
    // no entry.
    EXPECT_EQ(zConfig_getPlayerTag(code("PT01"), 0), code("PLS1"));

    // Slots outside an entry, and scenes without one.
    EXPECT_EQ(zConfig_getPlayerTag(code("HB01"), 2), code("PLS1"));
    // A negative slot is out of range too and gets the PLS1 default.
    EXPECT_EQ(zConfig_getPlayerTag(code("HB01"), -1), code("PLS1"));
    EXPECT_EQ(zConfig_getPlayerEnum(code("HB01"), 2), 0);
    // A scene with no entry at all counts one player, PLS1.
    EXPECT_EQ(zConfig_getPlayerTag(code("ZZ01"), 0), code("PLS1"));
    EXPECT_EQ(zConfig_getPlayerCount(code("ZZ01")), 1);
}

// Two lines for RP01 give 1 + 2 = 3 players. The unknown XXXX keeps its slot but reads back as
// enum 0 and tag PLS1.
TEST_F(zConfigTest, ARepeatedLineAppendsAndUnknownTagsPlayTheFirstCostume) {
    map("RP01", {"PLS2"});
    map("RP01", {"PLY2", "XXXX"});
    EXPECT_EQ(zConfig_getPlayerCount(code("RP01")), 3);
    EXPECT_EQ(zConfig_getPlayerEnum(code("RP01"), 0), 1);
    EXPECT_EQ(zConfig_getPlayerEnum(code("RP01"), 1), 25);
    EXPECT_EQ(zConfig_getPlayerEnum(code("RP01"), 2), 0);
    EXPECT_EQ(zConfig_getPlayerTag(code("RP01"), 2), code("PLS1"));
}

TEST_F(zConfigTest, TagTablesAndCharacters) {
    const struct {
        const char* tag;
        int e;
        const char* modelInfo;
    } cases[] = {
        {"PLS1", 0, "costume_vq_1_bind.MINF"},   {"PLSD", 10, "costume_vq_d_bind.MINF"},
        {"PLP1", 11, "costume_qel_1_bind.MINF"}, {"PLPD", 21, "costume_qel_d_bind.MINF"},
        {"PLD2", 24, "tambqel_2_bind.MINF"},     {"PLY2", 25, "roviz_wagon_bind.MINF"},
        {"PLY4", 26, "vq_ball_bind.MINF"},       {"NOPE", 0, "costume_vq_1_bind.MINF"},
    };
    // NOPE is not in the table, so it gets enum 0 and the model info of PLS1.
    for (const auto& c : cases) {
        EXPECT_EQ(zConfig_getPlayerEnumIdx(code(c.tag)), c.e) << c.tag;
        EXPECT_STREQ(zConfig_getPlayerModelInfoString(code(c.tag)), c.modelInfo) << c.tag;
    }
    // Enum 10 (PLSD) passes the Tamblor check and 11 (PLP1) fails it. Enum 21 (PLPD) passes the
    // Dorrel check and 22 fails it.
    EXPECT_TRUE(zConfig_isPlayerTamblor(10));
    EXPECT_FALSE(zConfig_isPlayerTamblor(11));
    EXPECT_TRUE(zConfig_isPlayerDorrel(21));
    EXPECT_FALSE(zConfig_isPlayerDorrel(22));
}

// The table's bounds: what the INI file asks for beyond them is left out, never written
// past the table.
TEST_F(zConfigTest, EntriesAndTagsBeyondTheTableAreIgnored) {
    // The five-byte buffer holds "T" plus three digits plus the terminator. T127 is later read
    // back as stored, so the loop fills at least 128 entries before LAST is refused.
    for (int i = 0; i < ZCONFIG_MAP_ENTRIES; i++) {
        char scene[5];
        std::snprintf(scene, sizeof(scene), "T%03d", i);
        map(scene, {"PLS2"});
    }
    map("LAST", {"PLS3"});
    zConfig_setPointerPlayer_MapEntry(code("LSTP"), code("PLS3"));
    EXPECT_EQ(zConfig_getPlayerCount(code("LAST")), 1); // no entry: the default
    EXPECT_EQ(zConfig_getPlayerTag(code("LAST"), 0), code("PLS1"));
    EXPECT_EQ(zConfig_getPlayerTag(code("T127"), 0), code("PLS2"));
    zConfig_resetMaps();

    // An eleventh tag for one scene, through a repeated line.
    map("EL01", {"PLS1", "PLS2", "PLS3", "PLS4", "PLS5", "PLS6"});
    map("EL01", {"PLS7", "PLSA", "PLSB", "PLSC", "PLSD"});
    EXPECT_EQ(zConfig_getPlayerCount(code("EL01")), ZCONFIG_MAP_PLAYERS);
    EXPECT_EQ(zConfig_getPlayerEnum(code("EL01"), 9), 9);
    // Pointer mappings on a full entry do not raise its count either.
    for (int i = 0; i < 12; i++)
        zConfig_setPointerPlayer_MapEntry(code("EL01"), code("PLS1"));
    EXPECT_EQ(zConfig_getPlayerCount(code("EL01")), ZCONFIG_MAP_PLAYERS);
}

// Two runs in one process whose INI files map the same scene to different players: the second
// run's power-on leaves only its own file's mapping.
TEST_F(zConfigTest, APowerOnEmptiesTheTableForTheNextRunsFile) {
    map("DM02", {"PLP1"});
    // OSInit empties the table, so DM02's earlier PLP1 mapping is gone. The later line then gives
    // a count of 1, not an appended 2.
    OSInit();
    EXPECT_EQ(zConfig_getPlayerTag(code("DM02"), 0), code("PLS1")); // no entry: the default
    map("DM02", {"PLP2"});
    EXPECT_EQ(zConfig_getPlayerCount(code("DM02")), 1);
    EXPECT_EQ(zConfig_getPlayerTag(code("DM02"), 0), code("PLP2"));
}

TEST_F(zConfigTest, AnAlternateCostumeMustBeATagOfTheTable) {
    // The array is static so the capture-free lambda can read it. Players other than 0 and 1 are
    // answered 0.
    static uint32_t answer[2];
    zUICustomExtrasManager::SetCostumeQuery(
        [](int32_t player) { return player == 0 || player == 1 ? answer[player] : 0u; });
    answer[0] = code("PLS3");
    answer[1] = code("../X"); // names a pack file: refused
    // Player 0 answers PLS3, a tag in the table, so PLS1 is replaced. Player 1 answers "../X",
    // which is refused, so PLP2 keeps its own tag.
    EXPECT_EQ(zConfig_getAlternateCostume(code("PLS1")), code("PLS3"));
    EXPECT_EQ(zConfig_getAlternateCostume(code("PLP2")), code("PLP2"));
    // The car's player gets a 0 answer and keeps PLY2. Enum 40 is past the table and yields PLS1.
    EXPECT_EQ(zConfig_getAlternateCostume(ePlayer_Car), code("PLY2"));
    EXPECT_EQ(zConfig_getAlternateCostume(static_cast<ePlayerEnum>(40)), code("PLS1"));
    // The unknown XXXX is treated as PLS1, so it takes player 0's PLS3.
    EXPECT_EQ(zConfig_getAlternateCostume(code("XXXX")), code("PLS3"));
    answer[1] = code("PLPA");
    EXPECT_EQ(zConfig_getAlternateCostume(code("PLP2")), code("PLPA"));
    // A zero answer keeps the tag it was asked about.
    answer[0] = 0;
    EXPECT_EQ(zConfig_getAlternateCostume(code("PLS5")), code("PLS5"));
}

// ---- Loading the character packs ----------------------------------------------------------

namespace {

class zConfigPacksTest : public sceneLoadTest {
  protected:
    // Maps are reset after the base SetUp. In TearDown, the player packs are unloaded before the
    // base TearDown runs.
    void SetUp() override {
        sceneLoadTest::SetUp();
        zConfig_resetMaps();
    }
    void TearDown() override {
        zSceneUnloadPlayerPacks();
        zConfig_resetMaps();
        sceneLoadTest::TearDown();
    }
    // "PL/NAME.VJP" (or its localised companion) holding one marker asset.
    void pack(const std::string& name, uint32_t version = 0xA000F) {
        write("PL/" + name + ".VJP",
              packOf({asset(name + " NOTE", code("RAW "), rec().u32(1))}, version));
    }
    std::vector<std::string> loads() const {
        std::vector<std::string> out;
        for (const std::string& s : steps())
            if (s.rfind("load player pack", 0) == 0)
                out.push_back(s.substr(17));
        return out;
    }
    bool has(const std::string& note) const {
        return xSTFindAsset(xStrHash(note.c_str()), nullptr) != nullptr;
    }
};

} // namespace

// PLSX_US has a lower version than the default, so its note is absent while PLSX loads. PLS3 has
// no pack, so its PLS3_US companion is not loaded either.
TEST_F(zConfigPacksTest, CharacterPackFirstThenEachSlotsCostumeWithItsCompanion) {
    pack("PLSX");
    pack("PLSX_US", 0xA000E); // too old a localised pack
    pack("PLS1");
    pack("PLS1_US");
    pack("PLS3_US"); // the companion of a missing pack
    map("LD01", {"PLS1", "PLS3"});
    zPlayerLoadMultipleVJPs(code("LD01"));

    // The third step, PLS1 in mode 3, is the only one that can have brought in PLS1_US's note.
    EXPECT_EQ(loads(), (std::vector<std::string>{"PLSX mode 1", "PLS1 mode 1", "PLS1 mode 3"}));
    EXPECT_TRUE(has("PLSX NOTE"));
    EXPECT_FALSE(has("PLSX_US NOTE"));
    EXPECT_TRUE(has("PLS1 NOTE"));
    EXPECT_TRUE(has("PLS1_US NOTE"));
    EXPECT_FALSE(has("PLS3_US NOTE"));
    // PLS3 is listed even though nothing loaded for it. The remaining slots are zero.
    const uint32_t listed[8] = {code("PLSX"), code("PLS1"), code("PLS3")};
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(globals.playerPacks[i], listed[i]) << i;
    // PLS1 is enum 0 and PLS3 is enum 2, giving bits 0 and 2.
    EXPECT_EQ(globals.playerEnumMask, (1u << 0) | (1u << 2));
    EXPECT_EQ(globals.playerPacksLoaded, 1);
}

// PLS1 and PLS2 share PLSX, yet PLSX is loaded only once. Each character pack is loaded before the
// slot packs.
TEST_F(zConfigPacksTest, EachCharacterPackLoadsOnceAndAScenePastEightPacksLoadsTheFirstEight) {
    for (const char* n :
         {"PLSX", "PLPX", "PLS1", "PLS2", "PLS3", "PLS4", "PLS5", "PLS6", "PLP1", "PLP2"})
        pack(n);
    map("DU01", {"PLS1", "PLP1", "PLS2"});
    zPlayerLoadMultipleVJPs(code("DU01"));
    EXPECT_EQ(loads(), (std::vector<std::string>{"PLSX mode 1", "PLPX mode 1", "PLS1 mode 1",
                                                 "PLP1 mode 1", "PLS2 mode 1"}));
    zSceneUnloadPlayerPacks();

    // The step log is cleared so that loads() reports only the second scene.
    steps().clear();
    // Two character packs plus eight slot tags make ten. Only eight load, so PLP1 and PLP2 are
    // left out.
    map("BG01", {"PLS1", "PLS2", "PLS3", "PLS4", "PLS5", "PLS6", "PLP1", "PLP2"});
    zPlayerLoadMultipleVJPs(code("BG01"));
    EXPECT_EQ(loads(), (std::vector<std::string>{"PLSX mode 1", "PLPX mode 1", "PLS1 mode 1",
                                                 "PLS2 mode 1", "PLS3 mode 1", "PLS4 mode 1",
                                                 "PLS5 mode 1", "PLS6 mode 1"}));
    EXPECT_EQ(globals.playerPacks[7], code("PLS6"));
    EXPECT_FALSE(has("PLP1 NOTE"));
}

TEST_F(zConfigPacksTest, AnEnabledCostumeLoadsInPlaceOfTheSlotsTag) {
    // The query is cleared inside the test because this fixture's TearDown does not clear it.
    zUICustomExtrasManager::SetCostumeQuery([](int32_t p) { return p == 0 ? code("PLS4") : 0u; });
    pack("PLSX");
    pack("PLS4");
    map("CO01", {"PLS1"});
    zPlayerLoadMultipleVJPs(code("CO01"));
    zUICustomExtrasManager::SetCostumeQuery(nullptr);
    EXPECT_EQ(loads(), (std::vector<std::string>{"PLSX mode 1", "PLS4 mode 1"}));
}
