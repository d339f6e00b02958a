// Saving and loading a game on host cards: the game's own clients, the leader data, the
// results of each failure, the slot table and its names, and the demo scene restored from a
// save.
#include "game/saveload/zSaveLoad.h"

#include "core/entity/xEnt.h"
#include "core/event/xEvent.h"
#include "core/logic/xCounter.h"
#include "core/save/xSaveGame.h"
#include "core/save/xSerial.h"
#include "core/snd/xSndMgr.h"
#include "game/event/zEvent.h"
#include "game/zGameState.h"
#include "game/zGlobals.h"
#include "host/card/hostCard.h"
#include "platform/mem/iMemMgr.h"
#include "platform/save/iSaveGame.h"
#include "platform/trc/iTRC.h"
#include "testCards.h"
#include "testUtil.h"
#include "../scene/zSceneLoadTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using namespace zscenetest;

namespace {

uint32_t be32(const std::vector<uint8_t>& b, size_t at) {
    return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) |
           b[at + 3];
}
void putBe32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++)
        b[at + i] = uint8_t(v >> (24 - 8 * i));
}
uint32_t crcMpeg2(const uint8_t* p, size_t n) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; i++) {
        crc ^= uint32_t(p[i]) << 24;
        for (int b = 0; b < 8; b++)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}
std::string fourcc(uint32_t v) {
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

struct block {
    std::string id;
    uint32_t reserved, used;
    size_t data; // offset of its bytes in the payload
};
// The blocks of a container, as far as they lie inside it.
std::vector<block> blocksOf(const std::vector<uint8_t>& p) {
    std::vector<block> out;
    size_t at = 16;
    const size_t end = p.size() >= 16 ? std::min<size_t>(be32(p, 8), p.size()) : 0;
    while (at + 12 <= end) {
        out.push_back({fourcc(be32(p, at)), be32(p, at + 4), be32(p, at + 8), at + 12});
        at += 12 + be32(p, at + 4);
    }
    return out;
}

class zSaveLoadTest : public ::testing::Test {
  protected:
    std::string cardA, cardB;
    void SetUp() override {
        hostCardClearFaults();
        cardA = qv27test::scratchDir("cardA");
        cardB = qv27test::scratchDir("cardB");
        hostCardSetSlot(0, cardA.c_str());
        hostCardSetSlot(1, nullptr);
        xSGStartup();
        static const st_SERIAL_PERCID_SIZE sizes[] = {{xFourCC('P', 'L', 'Y', 'R'), 328}, {0, 0}};
        xSerialStartup(128, sizes);
        globals.sceneCur = nullptr;
        globals.player.virarovCount = 0;
        globals.autoSaveArmed = 0;
        currentCard = 0;
        currentGame = 0;
    }
    void TearDown() override {
        xSerialShutdown();
        xSGShutdown();
        hostCardClearFaults();
        hostResetOptions();
        currentCard = currentGame = -1;
    }
    std::vector<uint8_t> payloadOf(int slot) { return qv27test::gameSlotPayload(slot); }
    // Writes a payload as game slot `slot`'s file, the CRC made to fit when asked.
    void putPayload(std::vector<uint8_t> p, int slot, bool fixCrc = true) {
        if (fixCrc)
            putBe32(p, 12, crcMpeg2(p.data() + 16, be32(p, 8) - 16));
        st_ISGSESSION* c = iSGSessionBegin(nullptr, nullptr, 0);
        ASSERT_EQ(iSGTgtSetActive(c, 0), 1);
        ASSERT_EQ(iSGSaveFile(c, iSGMakeName(ISG_NGTYP_GAMEFILE, nullptr, slot),
                              reinterpret_cast<char*>(p.data()), int32_t(p.size()), 0, nullptr),
                  1);
        iSGSessionEnd(c);
    }
    const block* find(const std::vector<block>& bs, const char* id) {
        for (const block& b : bs)
            if (b.id == id)
                return &b;
        return nullptr;
    }
};

} // namespace

TEST_F(zSaveLoadTest, PreferencesComeBackAndMonoIsKept) {
    struct row {
        int current, stored, expect;
    } rows[] = {{1, 2, 2}, {2, 1, 1}, {0, 2, 0}, {1, 0, 1}, {0, 0, 0}};
    for (const row& r : rows) {
        gSnd.soundMode = r.stored;
        xSndMgrSetUserVolume(XSND_CAT_MUSIC, 0.25f);
        xSndMgrSetUserVolume(0, 0.5f);
        globals.option_vibration = 1;
        globals.option_subtitles = 0;
        ASSERT_EQ(zSaveLoad_SaveGame(), 1);
        gSnd.soundMode = r.current;
        xSndMgrSetUserVolume(-3, 1.0f);
        globals.option_vibration = 0;
        globals.option_subtitles = 1;
        ASSERT_EQ(zSaveLoad_LoadGame(), 1);
        EXPECT_EQ(gSnd.soundMode, r.expect) << r.current << r.stored;
        EXPECT_FLOAT_EQ(xSndMgrGetUserVolume(XSND_CAT_MUSIC), 0.25f);
        EXPECT_FLOAT_EQ(xSndMgrGetUserVolume(0), 0.5f);
        EXPECT_FLOAT_EQ(xSndMgrGetUserVolume(2), 0.5f); // every category but music
        EXPECT_EQ(globals.option_vibration, 1);
        EXPECT_EQ(globals.option_subtitles, 0);
    }
    // The blocks as stored: ROOM 4 of 12 ("TEMP" without a scene), PREF 20 of 40.
    const std::vector<block> bs = blocksOf(payloadOf(0));
    ASSERT_GE(bs.size(), 3u);
    EXPECT_EQ(bs[0].id, "LEDR");
    EXPECT_EQ(bs[1].id, "ROOM");
    EXPECT_EQ(bs[1].reserved, 12u);
    EXPECT_EQ(bs[1].used, 4u);
    EXPECT_EQ(bs[2].id, "PREF");
    EXPECT_EQ(bs[2].reserved, 40u);
    EXPECT_EQ(bs[2].used, 20u);
    EXPECT_EQ(sceneRead, std::string("TEMP"));
}

TEST_F(zSaveLoadTest, StoredPreferencesAndRoomsAreCheckedBeforeUse) {
    ASSERT_EQ(zSaveLoad_SaveGame(), 1);
    const std::vector<uint8_t> good = payloadOf(0);
    const std::vector<block> bs = blocksOf(good);
    const block* room = find(bs, "ROOM");
    const block* pref = find(bs, "PREF");
    ASSERT_TRUE(room && pref);

    // Volumes that are no numbers and a mode outside 0..2 are not applied; the rest is.
    std::vector<uint8_t> p = good;
    putBe32(p, pref->data, 7);
    putBe32(p, pref->data + 4, 0x7FC00000u); // NaN
    putBe32(p, pref->data + 8, 0x7F800000u); // infinity
    putBe32(p, pref->data + 16, 1);
    putPayload(p, 0);
    gSnd.soundMode = 1;
    xSndMgrSetUserVolume(-3, 0.75f);
    globals.option_subtitles = 0;
    EXPECT_EQ(zSaveLoad_LoadGame(), 1);
    EXPECT_EQ(gSnd.soundMode, 1);
    EXPECT_FLOAT_EQ(xSndMgrGetUserVolume(XSND_CAT_MUSIC), 0.75f);
    EXPECT_FLOAT_EQ(xSndMgrGetUserVolume(0), 0.75f);
    EXPECT_EQ(globals.option_subtitles, 1);

    // A room code that is not four capitals or digits fails the load: it picks the packs.
    for (const char* code : {"dm01", "DM/1", "DM\x01" "1", "../."}) {
        p = good;
        std::memcpy(p.data() + room->data, code, 4);
        putPayload(p, 0);
        std::strcpy(sceneRead, "0000");
        EXPECT_EQ(zSaveLoad_LoadGame(), -1) << code;
        EXPECT_STREQ(sceneRead, "0000") << code;
        EXPECT_EQ(xSGAutoSave_GetCache()->flags, 0u) << code;
    }
    // A room text shorter than the code saved last.
    p = good;
    putBe32(p, room->data - 4, 3);
    putPayload(p, 0);
    EXPECT_EQ(zSaveLoad_LoadGame(), -1);
}

TEST_F(zSaveLoadTest, LeaderProgressAndLabel) {
    struct row {
        int spatulas, progress;
    } rows[] = {{68, 100}, {100, 100}, {34, 50}, {0, 0}, {1, 1}, {67, 98}, {50, 73}};
    for (const row& r : rows) {
        globals.player.virarovCount = r.spatulas;
        ASSERT_EQ(zSaveLoad_SaveGame(), 1);
        st_XSAVEGAME_DATA* s = xSGInit(XSG_MODE_LOAD);
        ASSERT_EQ(xSGTgtSelect(s, 0), 1);
        EXPECT_EQ(xSGGameProgress(s, 0), r.progress) << r.spatulas;
        // A scene in no world: "????" and thumbnail 0.
        EXPECT_STREQ(xSGGameLabel(s, 0), "????");
        EXPECT_EQ(xSGGameThumbIndex(s, 0), 0);
        xSGDone(s);
    }
}

TEST_F(zSaveLoadTest, TheTargetFollowsTheCardsPresent) {
    hostCardSetSlot(0, nullptr);
    hostCardSetSlot(1, cardB.c_str());
    EXPECT_EQ(zSaveLoad_Target(1), 0);
    EXPECT_EQ(zSaveLoad_Target(0), 0);
    // The save goes to the only card, in slot B.
    currentCard = 1;
    ASSERT_EQ(zSaveLoad_SaveGame(), 1);
    EXPECT_EQ(xSGAutoSave_GetCache()->physSlot, 1);
    EXPECT_EQ(xSGAutoSave_GetCache()->target, 0);
    EXPECT_EQ(zSaveLoad_AutoSaveCard(), 1);
    hostCardSetSlot(0, cardA.c_str());
    EXPECT_EQ(zSaveLoad_Target(1), 1);
    EXPECT_EQ(zSaveLoad_Target(0), 0);
    hostCardSetSlot(0, nullptr);
    hostCardSetSlot(1, nullptr);
    EXPECT_EQ(zSaveLoad_Target(0), -1);
}

TEST_F(zSaveLoadTest, EachFailureHasItsResultAndEmptiesTheCache) {
    struct row {
        const char* what;
        bool save;
        hostCardOp op;
        int32_t result;
        int32_t expect;
    } rows[] = {
        {"save, damaged card", true, HOST_CARD_OP_CREATE, CARD_RESULT_BROKEN, 7},
        {"save, other card failure", true, HOST_CARD_OP_CREATE, -12, 7},
        {"save, write failed", true, HOST_CARD_OP_WRITE, CARD_RESULT_IOERROR, 8},
        {"save, room", true, HOST_CARD_OP_CREATE, CARD_RESULT_INSSPACE, -1},
        {"load, read failed", false, HOST_CARD_OP_READ, CARD_RESULT_NOPERM, 5},
    };
    for (const row& r : rows) {
        hostCardClearFaults();
        hostCardSetSlot(0, qv27test::scratchDir("failing").c_str());
        ASSERT_EQ(zSaveLoad_SaveGame(), 1) << r.what;
        EXPECT_EQ(globals.autoSaveArmed, 1) << r.what;
        EXPECT_EQ(xSGAutoSave_GetCache()->IsValid(), 1) << r.what;
        hostCardFailNext(0, r.op, r.result, r.save ? 1 : 1000);
        EXPECT_EQ(r.save ? zSaveLoad_SaveGame() : zSaveLoad_LoadGame(), r.expect) << r.what;
        EXPECT_EQ(xSGAutoSave_GetCache()->flags, 0u) << r.what;
        EXPECT_EQ(xSGAutoSave_GetCache()->target, -1) << r.what;
    }
    hostCardClearFaults();
    // A corrupt file: one byte changed past the header.
    ASSERT_EQ(zSaveLoad_SaveGame(), 1);
    std::vector<uint8_t> p = payloadOf(0);
    p[100] ^= 1;
    putPayload(p, 0, false);
    EXPECT_EQ(zSaveLoad_LoadGame(), 7);
    EXPECT_EQ(xSGAutoSave_GetCache()->flags, 0u);
    // No card: neither saves nor loads.
    hostCardSetSlot(0, nullptr);
    EXPECT_EQ(zSaveLoad_SaveGame(), 8);
    EXPECT_EQ(zSaveLoad_LoadGame(), -1);
    // A session left open: nothing can begin.
    hostCardSetSlot(0, cardA.c_str());
    st_XSAVEGAME_DATA* open = xSGInit(XSG_MODE_LOAD);
    EXPECT_EQ(zSaveLoad_SaveGame(), -1);
    EXPECT_EQ(zSaveLoad_LoadGame(), -1);
    xSGDone(open);
}

TEST_F(zSaveLoadTest, TheSlotTableListsTheCard) {
    globals.player.virarovCount = 34;
    currentGame = 2;
    ASSERT_EQ(zSaveLoad_SaveGame(), 1);
    zSaveLoad_ClearSlotTable();
    zSaveLoad_ListSlots();
    // No text tables are open: the empty text is "".
    for (int g = 0; g < 2; g++) {
        EXPECT_STREQ(zSaveLoadGameTable[g].label, "") << g;
        EXPECT_EQ(zSaveLoadGameTable[g].thumbIndex, 0xFF) << g;
        EXPECT_EQ(zSaveLoadGameTable[g].size, 0) << g;
    }
    EXPECT_STREQ(zSaveLoadGameTable[2].label, "????");
    EXPECT_EQ(zSaveLoadGameTable[2].progress, 50);
    // The payload's blocks and the header's two.
    EXPECT_EQ(zSaveLoadGameTable[2].size, int32_t((payloadOf(2).size() + 8191) / 8192 + 2));
    EXPECT_GE(zSaveLoadGameTable[2].size, 3);
    EXPECT_EQ(zSaveLoadGameTable[2].thumbIndex, 0);
    EXPECT_EQ(std::strlen(zSaveLoadGameTable[2].date), 19u);
    EXPECT_STREQ(zSaveLoad_GameName(2), "????");
    EXPECT_STREQ(zSaveLoad_GameName(5), "Empty");
    EXPECT_TRUE(zSaveLoad_GameHasData(2));
    EXPECT_FALSE(zSaveLoad_GameHasData(0));
    currentCard = 1; // the only card counts, whichever slot was chosen
    EXPECT_TRUE(zSaveLoad_GameHasData(2));
    hostCardSetSlot(0, nullptr);
    EXPECT_FALSE(zSaveLoad_GameHasData(2));
}

TEST_F(zSaveLoadTest, SlotNames) {
    auto entry = [](const char* label, const char* date, int progress, int size) {
        zSaveLoadGameEntry e{};
        std::snprintf(e.label, sizeof e.label, "%s", label);
        std::snprintf(e.date, sizeof e.date, "%s", date);
        e.progress = progress;
        e.size = size;
        return e;
    };
    char out[128];
    // Without text tables the damaged and unit texts are empty.
    zSaveLoadGameTable[0] = entry("Jungle Gym", "12.31.2004 23:59:58", 50, 3);
    zSaveLoadGameTable[1] = entry("Jungle Gym", "12/31/2004 01:02:03", 100, 1);
    zSaveLoadGameTable[2] = entry("Jungle Gym", "01/02/2005 01:02:03", 7, 4);
    zSaveLoad_BuildName(out, 127, 0);
    EXPECT_STREQ(out, "50%  12/31/04    (3 )\nJungle Gym");
    zSaveLoad_BuildName(out, 127, 1);
    EXPECT_STREQ(out, "100%  12/31/04    (1 )\nJungle Gym (1)");
    zSaveLoad_BuildName(out, 127, 2);
    EXPECT_STREQ(out, "7%  01/02/05    (4 )\nJungle Gym (2)");
    // A damaged first slot of the same label does not count.
    zSaveLoadGameTable[0] = entry("Jungle#Gym", "12.31.2004", 50, 3);
    zSaveLoadGameTable[1] = entry("Jungle#Gym", "12.31.2004", 50, 3);
    zSaveLoad_BuildName(out, 127, 1);
    EXPECT_STREQ(out, "");
    zSaveLoadGameTable[0] = entry("Jungle Gym", "12.31.2004", 50, 3);
    zSaveLoadGameTable[0].label[3] = '{'; // above 'z'
    zSaveLoad_BuildName(out, 127, 0);
    EXPECT_STREQ(out, "");
    zSaveLoad_BuildName(out, 127, 2);
    EXPECT_STREQ(out, "7%  01/02/05    (4 )\nJungle Gym");
    // The accepted characters.
    zSaveLoadGameTable[0] = entry("A-z 0!.',&_^", "12.31.2004", 1, 2);
    zSaveLoad_BuildName(out, 127, 0);
    EXPECT_STREQ(out, "1%  12/31/04    (2 )\nA-z 0!.',&_^");
    zSaveLoadGameTable[0] = entry("", "12.31.2004", 1, 2);
    zSaveLoad_BuildName(out, 127, 0);
    EXPECT_STREQ(out, "");
    // Numbered or not, the name stays inside the caller's size.
    zSaveLoadGameTable[0] = entry("Jungle Gym", "12.31.2004", 50, 3);
    zSaveLoadGameTable[1] = entry("Jungle Gym", "12.31.2004", 50, 3);
    std::memset(out, 'x', sizeof out);
    zSaveLoad_BuildName(out, 10, 1);
    EXPECT_STREQ(out, "50%  12/3");
    EXPECT_EQ(out[10], 'x');
    zSaveLoad_BuildName(out, 127, 7);
    EXPECT_STREQ(out, "");
    zSaveLoad_ClearSlotTable();
}

// ---- The demo scene ------------------------------------------------------------------------

namespace {

class zSaveLoadDemoTest : public demoSceneTest {
  protected:
    std::string card;
    void SetUp() override {
        demoSceneTest::SetUp();
        std::snprintf(hostEditOptions().saveDir, sizeof(hostOptions::saveDir), "none");
        hostCardClearFaults();
        card = qv27test::scratchDir("card");
        hostCardSetSlot(0, card.c_str());
        hostCardSetSlot(1, nullptr);
        xSGStartup();
        static const st_SERIAL_PERCID_SIZE sizes[] = {{xFourCC('P', 'L', 'Y', 'R'), 328}, {0, 0}};
        xSerialStartup(128, sizes);
        currentCard = 0;
        currentGame = 1;
    }
    void TearDown() override {
        gGameMode = eGameMode_None;
        gGameState = 0;
        xSerialShutdown();
        xSGShutdown();
        currentCard = currentGame = -1;
        demoSceneTest::TearDown();
    }
    bool visible(const char* name) {
        xBase* b = zSceneFindObject(xStrHash(name));
        return b != nullptr && xBaseIsEntity(b) && (xEntFromBase(b)->flags & XENT_VISIBLE) != 0;
    }
};

} // namespace

TEST_F(zSaveLoadDemoTest, TheDemoSceneComesBackFromItsSave) {
    xSerialWipeMainBuffer();
    enter("DM01");
    zEntEventAll(nullptr, 0, XEVENT_SCENE_PREPARE, nullptr);
    gGameMode = eGameMode_Game;
    gGameState = eGameState_Play;
    // 1.5 s in, the goal counted once and hid the crates.
    for (int frame = 0; frame < 90; frame++)
        zSceneUpdate(1.0f / 60.0f);
    ASSERT_FALSE(visible("CRATE 01"));
    ASSERT_FALSE(visible("CRATE 02"));
    ASSERT_EQ(zSaveLoad_SaveGame(), 1);

    // The save's blocks: leader, room, preferences, the serialiser's version, its clients in
    // id order, its fill.
    st_ISGSESSION* c = iSGSessionBegin(nullptr, nullptr, 0);
    ASSERT_EQ(iSGTgtSetActive(c, 0), 1);
    const char* name = iSGMakeName(ISG_NGTYP_GAMEFILE, nullptr, 1);
    std::vector<uint8_t> p(size_t(iSGFileSize(c, name)));
    ASSERT_EQ(iSGLoadFile(c, name, reinterpret_cast<char*>(p.data()), 0), 1);
    iSGSessionEnd(c);
    const std::vector<block> bs = blocksOf(p);
    ASSERT_GE(bs.size(), 6u);
    EXPECT_EQ(bs[0].id, "LEDR");
    EXPECT_EQ(bs[1].id, "ROOM");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.data() + bs[1].data), 4), "DM01");
    EXPECT_EQ(bs[2].id, "PREF");
    EXPECT_EQ(bs[3].id, "SVID");
    EXPECT_EQ(bs.back().id, "SFIL");
    bool dm01 = false;
    for (size_t i = 4; i + 1 < bs.size(); i++) {
        if (i > 4) {
            EXPECT_LT(be32(p, bs[i - 1].data - 12), be32(p, bs[i].data - 12)) << bs[i].id;
        }
        dm01 = dm01 || bs[i].id == "DM01";
    }
    EXPECT_TRUE(dm01);
    // The seed of the save fuzz target is this payload.
    if (const char* seed = std::getenv("QV27_WRITE_SAVE_SEED")) {
        std::ofstream f(seed, std::ios::binary);
        f.write(reinterpret_cast<const char*>(p.data()), std::streamsize(be32(p, 8)));
    }

    // Everything forgotten, then loaded and the scene set up again.
    zSceneExit(0);
    xSerialWipeMainBuffer();
    std::strcpy(sceneRead, "0000");
    int32_t mainSize = 0;
    const uint8_t* mainBuf = xSerialMainBuffer(&mainSize);
    ASSERT_EQ(zSaveLoad_LoadGame(), 1);
    // The serialiser's clients hold the bytes of the save.
    const block* dm = nullptr;
    for (const block& b : bs)
        if (b.id == "DM01")
            dm = &b;
    ASSERT_NE(dm, nullptr);
    int32_t offset = -1;
    xSerialTraverse([](uint32_t, xSerial*) { return 1; });
    {
        xSerial cursor;
        cursor.setClient(xFourCC('D', 'M', '0', '1'));
        ASSERT_NE(cursor.client, nullptr);
        offset = cursor.client->offset;
    }
    ASSERT_LE(int64_t(offset) + dm->used, mainSize);
    EXPECT_EQ(std::memcmp(mainBuf + offset, p.data() + dm->data, dm->used), 0);
    EXPECT_STREQ(sceneRead, "DM01");
    EXPECT_EQ(globals.autoSaveArmed, 1);
    EXPECT_EQ(xSGAutoSave_GetCache()->gameSlot, 1);
    enter(sceneRead);
    zSceneLoad(globals.sceneCur);
    EXPECT_FALSE(visible("CRATE 01"));
    EXPECT_FALSE(visible("CRATE 02"));
    auto* counter = reinterpret_cast<_xCounter*>(zSceneFindObject(xStrHash("COUNTER GOALS")));
    ASSERT_NE(counter, nullptr);
    EXPECT_EQ(counter->count, 1);

    // Without the load, the crates stand as the scene starts them.
    zSceneExit(0);
    xSerialWipeMainBuffer();
    enter("DM01");
    EXPECT_TRUE(visible("CRATE 01"));
}

// The demo scene's dispatcher performs an armed autosave on "AutoSave" (748): the game saved
// into the third slot is written there again with the spatulas collected since, and the
// autosave stays possible. Before anything was saved the same event writes nothing.
TEST_F(zSaveLoadDemoTest, TheDispatchersAutoSaveWritesTheSavedSlotAgain) {
    xSerialWipeMainBuffer();
    enter("DM01");
    zEntEventAll(nullptr, 0, XEVENT_SCENE_PREPARE, nullptr);
    gGameMode = eGameMode_Game;
    gGameState = eGameState_Play;
    xBase* dispatcher = zSceneFindObject(xStrHash("DISPATCH DM01"));
    ASSERT_NE(dispatcher, nullptr);
    auto progress = [](int game) {
        zSaveLoad_ListSlots();
        return zSaveLoadGameTable[game].progress;
    };

    currentGame = 2;
    globals.autoSaveArmed = 0;
    zSaveLoadPreAutoSave(true);
    zEntEvent(dispatcher, 748);
    EXPECT_TRUE(preAutoSaving);
    EXPECT_TRUE(qv27test::gameSlotPayload(2).empty());
    zSaveLoadPreAutoSave(false);

    globals.player.virarovCount = 0;
    ASSERT_EQ(zSaveLoad_SaveGame(), 1);
    ASSERT_EQ(progress(2), 0);
    // 34 spatulas later (half of them) the last one arms the autosave and the data's event
    // performs it.
    globals.player.virarovCount = 34;
    zSaveLoadPreAutoSave(true);
    ASSERT_FALSE(ResetButton::IsResetEnabled());
    zEntEvent(dispatcher, 748);
    EXPECT_EQ(progress(2), 50);
    EXPECT_FALSE(preAutoSaving);
    EXPECT_TRUE(ResetButton::IsResetEnabled());
    EXPECT_EQ(globals.autoSaveArmed, 1);
    EXPECT_EQ(xSGAutoSave_GetCache()->gameSlot, 2);
    EXPECT_EQ(gGameMode, eGameMode_Game);
    EXPECT_TRUE(qv27test::gameSlotPayload(0).empty());
    EXPECT_TRUE(qv27test::gameSlotPayload(1).empty());
}
