// Sound-info assets read from pack files on a scratch disc, with the asset service and the
// memory level played by the test: loading, lookup, the bad headers, the slot limit, the
// waits while the kit loads bank 0, and scene exit.
#include "platform/snd/iSnd.h"

#include "core/pack/xPkrSvc.h"
#include "host/dvd/hostDvd.h"
#include "host/os/hostOS.h"
#include "host/snd/hostSnd.h"
#include "testUtil.h"
#include "tools/lib/sndInfoWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// What the asset service lists: assets of type "SNDI" at a position of a pack file.
struct listedAsset {
    uint32_t aid;
    std::string path;
    uint64_t position;
    uint32_t size;
};
std::vector<listedAsset> sListed;

alignas(16) uint8_t sLevel[1 << 20];
size_t sLevelUsed = 0;

int countByType(uint32_t type) {
    return type == ISND_SOUND_INFO_TYPE ? static_cast<int>(sListed.size()) : 0;
}
int infoByType(uint32_t type, int index, PKRAssetTOCInfo* info) {
    *info = PKRAssetTOCInfo{};
    if (type != ISND_SOUND_INFO_TYPE || index < 0 || index >= static_cast<int>(sListed.size()))
        return 0;
    const listedAsset& a = sListed[index];
    info->aid = a.aid;
    info->sector = static_cast<uint32_t>(a.position / 32);
    info->plus_offset = static_cast<uint32_t>(a.position % 32);
    info->size = a.size;
    return 1;
}
// The first pack that has the asset, as the asset service answers.
const char* packPath(uint32_t aid) {
    for (const listedAsset& a : sListed)
        if (a.aid == aid)
            return a.path.c_str();
    return nullptr;
}
void* levelAlloc(uint32_t size) {
    size_t at = (sLevelUsed + 15) & ~size_t(15);
    if (at + size > sizeof(sLevel))
        return nullptr;
    sLevelUsed = at + size;
    return sLevel + at;
}

std::vector<int16_t> tone(size_t n, double period) {
    std::vector<int16_t> v(n);
    for (size_t i = 0; i < n; i++)
        v[i] = static_cast<int16_t>(std::lround(8000 * std::sin(2 * M_PI * i / period)));
    return v;
}

sndBankDesc bankOf(int samples, size_t length, bool adpcm = true) {
    sndBankDesc b;
    b.adpcm = adpcm;
    for (int i = 0; i < samples; i++) {
        sndBankSample s;
        s.name = "s" + std::to_string(i);
        s.left = tone(length + 14 * i, 20.0 + i);
        b.samples.push_back(s);
    }
    return b;
}

// An asset of bank 0 with `samples` sounds and `streams` streamed banks.
sndInfoDesc infoOf(const char* name, int samples, int streams) {
    sndInfoDesc d;
    d.assetId = 0x1000 + static_cast<uint32_t>(std::strlen(name)) * 7 + uint8_t(name[0]);
    d.loadBank0 = samples > 0;
    if (samples > 0)
        d.banks.push_back(bankOf(samples, 100));
    for (int i = 0; i < samples; i++)
        d.sounds.push_back({d.assetId * 16 + uint32_t(i), 0, uint8_t(i), 0});
    for (int i = 0; i < streams; i++) {
        d.banks.push_back(bankOf(1, 300));
        d.sounds.push_back(
            {d.assetId * 16 + 8 + uint32_t(i), SND_INFO_STREAMED, 0, uint8_t(d.banks.size() - 1)});
    }
    return d;
}

std::vector<uint8_t> write(const sndInfoDesc& d, sndInfoLayout* layout = nullptr) {
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(sndInfoWrite(d, &bytes, &error, layout)) << error;
    return bytes;
}

class iSndTest : public ::testing::Test {
  protected:
    std::string dir;

    void SetUp() override {
        dir = qv27test::scratchDir(
            "isnd_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::snprintf(hostEditOptions().dataDir, sizeof(hostOptions::dataDir), "%s", dir.c_str());
        DVDInit();
        hostSndReset();
        iSndInit();
        sListed.clear();
        sLevelUsed = 0;
        iSndSetEngineServices({countByType, infoByType, packPath, levelAlloc});
        iSndSetProgressFunc(nullptr);
    }
    void TearDown() override {
        iSndSceneExit();
        iSndSetEngineServices({});
        FSOUND_Close();
        hostSndReset();
        hostResetOptions();
        DVDInit();
    }

    // Writes a pack file whose bytes around the asset are filler, and lists the asset at
    // `position` with the size `listed` (default: its own).
    void place(const std::string& file, uint64_t position, const std::vector<uint8_t>& asset,
               int64_t listed = -1, uint64_t after = 64) {
        std::string bytes(position, 'P');
        bytes.append(asset.begin(), asset.end());
        bytes.append(after, 'Q');
        std::string disc = file;
        for (char& c : disc)
            if (c == '\\')
                c = '/';
        const size_t slash = disc.rfind('/');
        if (slash != std::string::npos)
            std::filesystem::create_directories(dir + "/" + disc.substr(0, slash));
        qv27test::writeFile(dir + "/" + disc, bytes);
        const uint32_t aid = asset.size() >= 4 ? sndInfoReadU32(asset, 0) : 0;
        sListed.push_back(
            {aid, file, position,
             listed < 0 ? static_cast<uint32_t>(asset.size()) : static_cast<uint32_t>(listed)});
    }
};

} // namespace

// Offsets are rebased onto the pack file (asset position + 32), lengths run to the next bank
// or the bank-data end, every sound is found by its id, bank 0 loads with the distance to
// bank 1 as its length, and the records stay as they were read.
TEST_F(iSndTest, LoadingRebasesTheBanksAndFindsEverySound) {
    sndInfoDesc d = infoOf("A", 2, 2);
    // Unsigned order: the top-bit ids come after every smaller one.
    d.sounds[0].id = 0xFFFFFFF0;
    d.sounds[1].id = 0x80000001;
    d.sounds[2].id = 0x7FFFFFFF;
    d.sounds[3].id = 5;
    d.sounds[0].flags = SND_INFO_LOOP;
    sndInfoLayout layout;
    std::vector<uint8_t> asset = write(d, &layout);
    const uint64_t position = 2048 + 100;
    place("SN/SN00.VJP", 0, write(infoOf("first", 1, 0)));
    place("SN\\SN01.VJP", position, asset);

    iSndInitSceneLoaded();

    ASSERT_EQ(sinfoArrayLoaded, 2u);
    const iSndInfoSlot& s = sinfoArray[1];
    EXPECT_EQ(uint32_t(s.header.assetId), d.assetId);
    for (uint32_t b = 0; b < 3; b++) {
        int32_t offset = 0, length = 0;
        ASSERT_TRUE(iSndBankRange(1, b, &offset, &length)) << b;
        EXPECT_EQ(offset, static_cast<int32_t>(position + layout.bankAt[b])) << b;
        const uint64_t end = b < 2 ? layout.bankAt[b + 1] : 32 + layout.bankDataEnd;
        EXPECT_EQ(length, static_cast<int32_t>(end - layout.bankAt[b])) << b;
    }
    int32_t offset, length;
    EXPECT_FALSE(iSndBankRange(1, 3, &offset, &length));
    EXPECT_FALSE(iSndBankRange(2, 0, &offset, &length));
    EXPECT_EQ(s.songLength, layout.bankAt[1] - layout.bankAt[0]);
    ASSERT_NE(s.song, nullptr);
    EXPECT_EQ(FMUSIC_GetNumSamples(s.song), 2);
    EXPECT_STREQ(FSOUND_Sample_GetName(FMUSIC_GetSample(s.song, 1)), "s1");

    const uint32_t sorted[] = {5, 0x7FFFFFFF, 0x80000001, 0xFFFFFFF0};
    for (int i = 0; i < 4; i++) {
        const iSndSoundRecord* r = iSndLookup(sorted[i]);
        ASSERT_NE(r, nullptr) << i;
        EXPECT_EQ(r, &s.sounds[i]) << i;
        EXPECT_EQ(iSndRecordSlot(r), 1);
        EXPECT_EQ(r->runtimeSlot, 0) << "the slot is worked out, not written into the record";
    }
    EXPECT_EQ(iSndLookup(0xFFFFFFF0)->flags, SND_INFO_LOOP);
    EXPECT_EQ(iSndLookup(0x80000001)->sample, 1);
    EXPECT_EQ(iSndLookup(5)->bank, 2);
    EXPECT_EQ(iSndLookup(6), nullptr);
    EXPECT_EQ(iSndLookup(0xFFFFFFF1), nullptr);
    // The table in memory is the asset's bytes as they are in the file.
    EXPECT_EQ(std::memcmp(s.bankTable, asset.data() + 32, layout.tableBytes), 0);
}

// With one bank the load is given the raw bank-data end, which runs past the bank by the
// bank's own offset (here into the rest of the file): the kit reads the bank by its own sizes.
TEST_F(iSndTest, OneBankLoadsWithTheRawBankDataEnd) {
    sndInfoLayout layout;
    std::vector<uint8_t> asset = write(infoOf("B", 3, 0), &layout);
    place("SN/SN02.VJP", 64, asset, -1, 4096);

    iSndInitSceneLoaded();

    ASSERT_EQ(sinfoArrayLoaded, 1u);
    EXPECT_EQ(sinfoArray[0].songLength, layout.bankDataEnd);
    EXPECT_GT(sinfoArray[0].songLength, layout.bankBytes[0]);
    EXPECT_EQ(FMUSIC_GetNumSamples(sinfoArray[0].song), 3);
}

// Two packs holding the same sound-info asset: it is loaded once, from the first.
TEST_F(iSndTest, AnAssetInTwoPacksLoadsOnce) {
    std::vector<uint8_t> asset = write(infoOf("C", 1, 0));
    place("SN/SN03.VJP", 0, asset);
    place("SN/SN04.VJP", 320, asset);

    iSndInitSceneLoaded();

    EXPECT_EQ(sinfoArrayLoaded, 1u);
    EXPECT_STREQ(sinfoArray[0].path, "SN/SN03.VJP");
}

// A bank 0 the kit refuses (-1) or cannot fit (-3) leaves its slot uncounted for the next
// asset, and gives the kit's record back: many such assets do not use the kit up.
TEST_F(iSndTest, AFailedBank0LeavesTheSlotToTheNextAsset) {
    FSOUND_Close();
    ASSERT_TRUE(FSOUND_SetAramBlock(0, 64 * 1024));
    ASSERT_TRUE(FSOUND_Init(32000, 0, 0x100));
    std::vector<uint8_t> broken =
        sndInfoForge(write(infoOf("D", 1, 1)), SND_INFO_FAULT_BANK0_BROKEN);
    sndInfoDesc big = infoOf("EE", 0, 0);
    big.loadBank0 = true;
    big.banks.push_back(bankOf(1, 200000));
    big.sounds.push_back({77, 0, 0, 0});
    const std::vector<uint8_t> bigAsset = write(big);
    for (uint32_t i = 0; i < 20; i++) {
        std::vector<uint8_t> a = broken, b = bigAsset;
        sndInfoPatchU32(&a, 0, 0x9000 + i);
        sndInfoPatchU32(&b, 0, 0xA000 + i);
        place("SN/BROKEN" + std::to_string(i) + ".VJP", 32, a);
        place("SN/BIG" + std::to_string(i) + ".VJP", 32, b);
    }
    std::vector<uint8_t> good = write(infoOf("F", 2, 0));
    place("SN/GOOD.VJP", 32, good);
    qv27test::reportCapture reports;

    iSndInitSceneLoaded();

    // The broken banks are refused by the kit; the big ones only find no room.
    EXPECT_NE(reports.text().find("BROKEN19.VJP"), std::string::npos);
    EXPECT_EQ(reports.text().find("BIG"), std::string::npos);
    ASSERT_EQ(sinfoArrayLoaded, 1u);
    EXPECT_EQ(uint32_t(sinfoArray[0].header.assetId), sndInfoReadU32(good, 0));
    EXPECT_EQ(FMUSIC_GetNumSamples(sinfoArray[0].song), 2);
    EXPECT_EQ(sinfoArray[1].song, nullptr);
}

// Headers whose tables, bank offsets or bank-data end do not fit the asset as the pack lists
// it are refused before anything past the asset is read; the slot stays free, and one line
// names the asset and says why (a scene without its sounds is otherwise silent for no
// reason anyone can see).
TEST_F(iSndTest, HeadersThatDoNotFitTheAssetAreRefusedWithTheirReason) {
    const std::vector<uint8_t> good = write(infoOf("G", 2, 2));
    const uint32_t id = sndInfoReadU32(good, 0);
    struct {
        const char* what;
        std::vector<uint8_t> asset;
        int64_t listed;
        const char* why;
    } cases[] = {
        {"cut inside the header", sndInfoForge(good, SND_INFO_FAULT_SHORT), -1,
         "do not hold its 32-byte header"},
        {"tables past the asset", sndInfoForge(good, SND_INFO_FAULT_TABLES_PAST), -1,
         "do not fit in its"},
        {"bank past the data end", sndInfoForge(good, SND_INFO_FAULT_BANK_PAST), -1,
         "starts past its bank data"},
        {"data end past the asset", sndInfoForge(good, SND_INFO_FAULT_DATA_END_PAST), -1,
         "bank data ends at byte"},
        {"banks backwards", sndInfoForge(good, SND_INFO_FAULT_BANKS_BACKWARDS), -1,
         "bank 1 starts before bank 0"},
        {"bank 0 without banks", sndInfoForge(good, SND_INFO_FAULT_NO_BANKS), -1,
         "asks for bank 0 to be loaded but has no banks"},
        {"listed shorter than its bank data", good, static_cast<int64_t>(good.size()) - 1,
         "bank data ends at byte"},
        {"listed shorter than its tables", good, 40, "do not fit in its 40 bytes"},
    };
    char named[64];
    std::snprintf(named, sizeof(named), "sound-info asset %08X is refused: ", id);
    for (const auto& c : cases) {
        sListed.clear();
        place("SN/BAD.VJP", 2048, c.asset, c.listed, 0);
        qv27test::reportCapture reports;
        iSndInitSceneLoaded();
        EXPECT_EQ(sinfoArrayLoaded, 0u) << c.what;
        EXPECT_EQ(sinfoArray[0].song, nullptr) << c.what;
        EXPECT_EQ(sinfoArray[0].sounds, nullptr) << c.what;
        const std::string said = reports.text();
        EXPECT_NE(said.find(named), std::string::npos) << c.what << ": " << said;
        EXPECT_NE(said.find(c.why), std::string::npos) << c.what << ": " << said;
    }
    // An asset listed as running past the end of its file.
    sListed.clear();
    place("SN/BAD.VJP", 2048, good, -1, 0);
    sListed.back().position += 64;
    {
        qv27test::reportCapture reports;
        iSndInitSceneLoaded();
        EXPECT_NE(reports.text().find("runs past the end of its pack file SN/BAD.VJP"),
                  std::string::npos)
            << reports.text();
    }
    EXPECT_EQ(sinfoArrayLoaded, 0u);
    // The good asset itself loads.
    sListed.clear();
    place("SN/GOOD.VJP", 2048, good, -1, 0);
    iSndInitSceneLoaded();
    EXPECT_EQ(sinfoArrayLoaded, 1u);
}

// A streamed record naming a bank that does not exist loads with the rest; only the bank's
// range is missing, so playing it fails later.
TEST_F(iSndTest, AStreamOfAMissingBankIsFoundButHasNoBank) {
    const sndInfoDesc d = infoOf("H", 1, 1);
    place("SN/SN05.VJP", 0, sndInfoForge(write(d), SND_INFO_FAULT_MISSING_BANK));

    iSndInitSceneLoaded();

    ASSERT_EQ(sinfoArrayLoaded, 1u);
    const iSndSoundRecord* r = iSndLookup(d.sounds[1].id);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->bank, 200);
    int32_t offset, length;
    EXPECT_FALSE(iSndBankRange(uint32_t(iSndRecordSlot(r)), r->bank, &offset, &length));
}

// Twelve slots are all there is: a thirteenth asset is refused with a report, and nothing is
// written past the slots.
TEST_F(iSndTest, AThirteenthAssetIsRefused) {
    for (int i = 0; i < 13; i++) {
        sndInfoDesc d = infoOf("I", 0, 1);
        d.assetId = 0x5000 + uint32_t(i);
        place("SN/I" + std::to_string(i) + ".VJP", 0, write(d));
    }
    qv27test::reportCapture reports;

    iSndInitSceneLoaded();

    EXPECT_EQ(sinfoArrayLoaded, 12u);
    EXPECT_EQ(uint32_t(sinfoArray[11].header.assetId), 0x500Bu);
    EXPECT_NE(reports.text().find("0000500C is not loaded"), std::string::npos) << reports.text();
    PKRAssetTOCInfo info{};
    ASSERT_EQ(infoByType(ISND_SOUND_INFO_TYPE, 12, &info), 1);
    EXPECT_FALSE(loadSoundInfoAsset(ISND_SOUND_INFO_SLOTS, info));
}

// The stream-buffer flag gives streams opened afterwards 500 ms of buffer: 32000 bytes of
// 16-bit mono sound at 32 kHz, where the kit's default is 200 ms.
TEST_F(iSndTest, TheStreamBufferFlagSetsHalfASecond) {
    for (bool flag : {false, true}) {
        FSOUND_Close();
        iSndInit();
        sListed.clear();
        sndInfoDesc d = infoOf(flag ? "J" : "K", 0, 0);
        d.streamBuffer = flag;
        d.banks.push_back(bankOf(1, 64000, false));
        d.sounds.push_back({9, SND_INFO_STREAMED, 0, 0});
        place(flag ? "SN/J.VJP" : "SN/K.VJP", 0, write(d));
        iSndInitSceneLoaded();
        ASSERT_EQ(sinfoArrayLoaded, 1u);
        int32_t offset, length;
        ASSERT_TRUE(iSndBankRange(0, 0, &offset, &length));
        unsigned before = 0, after = 0;
        FSOUND_GetMemoryStats(&before, nullptr);
        FSOUND_STREAM* st = FSOUND_Stream_Open(sinfoArray[0].path, 0, offset, length);
        ASSERT_EQ(FSOUND_Stream_GetOpenState(st), FSOUND_OPEN_READY);
        FSOUND_GetMemoryStats(&after, nullptr);
        EXPECT_EQ(after - before, flag ? 32000u : 12800u);
        FSOUND_Stream_Close(st);
        iSndSceneExit();
    }
}

// While the kit loads bank 0 the console's main thread sleeps on a 50 ms alarm: the console
// clock moves on by one such step and no time is spent waiting for it.
TEST_F(iSndTest, TheLoaderSleepsInFiftyMillisecondSteps) {
    place("SN/SN06.VJP", 0, write(infoOf("L", 2, 0)));
    static int shown;
    shown = 0;
    iSndSetProgressFunc([](int) { shown++; });
    OSTime elapsed = -1;
    uint32_t loaded = 0;
    hostRunResult r = qv27test::runConsole({"-data=" + dir, "-frames=10"}, [&](int, char**) {
        const OSTime start = hostClockNow();
        iSndInitSceneLoaded();
        elapsed = hostClockNow() - start;
        loaded = sinfoArrayLoaded;
        hostPowerOff();
    });
    EXPECT_EQ(r.kind, HOST_STOP_POWER_OFF);
    EXPECT_EQ(loaded, 1u);
    EXPECT_GE(elapsed, OSMillisecondsToTicks(50));
    EXPECT_LT(elapsed, OSMillisecondsToTicks(51));
    EXPECT_EQ(shown, 0) << "the progress is redrawn only while a disc error is pending";
}

// Scene exit frees the songs, empties the slots and shuts the reverb down; the next scene
// reads the assets of the packs still open again.
TEST_F(iSndTest, SceneExitFreesTheBanksAndTheNextSceneReadsThemAgain) {
    std::vector<uint8_t> asset = write(infoOf("M", 2, 1));
    place("SN/SN07.VJP", 0, asset);
    iSndInitSceneLoaded();
    ASSERT_EQ(sinfoArrayLoaded, 1u);
    FMUSIC_MODULE* song = sinfoArray[0].song;
    ASSERT_EQ(FMUSIC_GetOpenState(song), FSOUND_OPEN_READY);

    // A sound of another bank rings through the reverb.
    const std::string other = dir + "/SN/OTHER.FSB";
    std::vector<uint8_t> bank;
    std::string error;
    ASSERT_TRUE(sndBankWrite(bankOf(1, 2000), &bank, &error)) << error;
    qv27test::writeFile(other, std::string(bank.begin(), bank.end()));
    FMUSIC_MODULE* click = FMUSIC_LoadSongEx("SN/OTHER.FSB", 0, 0, 0, nullptr, 0);
    FSOUND_AUXFX_SetReverbHi(0, 1.5f, 0.008f, 0.0f, 1.0f, 0.0f, 0.5f);
    const int ch = FSOUND_PlaySoundEx(FSOUND_FREE, FMUSIC_GetSample(click, 0), nullptr, false);
    FSOUND_AUXFX_SetLevels(ch, 255, 0);
    std::vector<int16_t> mix(2 * 4800);
    hostSndMix(mix.data(), 4800); // the sound ends; its reverb tail goes on

    iSndSceneExit();

    EXPECT_EQ(sinfoArrayLoaded, 0u);
    EXPECT_EQ(FMUSIC_GetOpenState(song), FSOUND_OPEN_FAILED) << "the song was freed";
    EXPECT_EQ(iSndLookup(sndInfoReadU32(asset, 0) * 16), nullptr);
    hostSndMix(mix.data(), 4800);
    for (int16_t v : mix)
        ASSERT_EQ(v, 0) << "no reverb tail after the shut-down";

    sLevelUsed = 0; // the scene's level went with it
    iSndInitSceneLoaded();
    ASSERT_EQ(sinfoArrayLoaded, 1u);
    EXPECT_NE(iSndLookup(sndInfoReadU32(asset, 0) * 16), nullptr);
    EXPECT_EQ(FMUSIC_GetNumSamples(sinfoArray[0].song), 2);
}
