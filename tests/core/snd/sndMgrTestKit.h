// Shared by the sound manager's tests: a scratch disc with one sound-info asset in a pack
// file (listed to the platform layer by the test), the manager started afresh on it, and
// groups made in test memory.
#pragma once

#include "core/snd/xSndMgr.h"
#include "core/pack/xPkrSvc.h"
#include "host/dvd/hostDvd.h"
#include "host/os/hostOS.h"
#include "host/snd/hostSnd.h"
#include "platform/snd/iSnd.h"
#include "testUtil.h"
#include "tools/lib/sndGroupWriter.h"
#include "tools/lib/sndInfoWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

namespace sndmgrtest {

// The sounds of the test asset.
enum : uint32_t {
    ONE_SHOT = 0x100, // a sample, 2 s
    LOOP = 0x200,     // a looping sample
    SHORT = 0x300,    // a sample of 0.05 s
    STREAM = 0x400,   // a streamed bank that loops
    STREAM_ONCE = 0x500,
    EXTERNAL = 0x600, // a stream record the cutscene player feeds
};

// Relative path of the pack under the scratch data directory; writeAsset creates its SN folder.
constexpr const char* PACK = "SN/TEST.VJP";
// Byte offset of the asset inside the pack. infoByType reports it as ASSET_AT / 32 = 64 with no
// extra offset, so it must stay a multiple of 32.
constexpr uint32_t ASSET_AT = 2048;

// Records what writeAsset last wrote; a size of 0 makes both listing callbacks report nothing.
struct listing {
    uint32_t aid = 0;
    uint32_t size = 0;
};
inline listing sListed;
// Backing store of 1 MiB for levelAlloc; each start() reuses it from the beginning.
alignas(16) inline uint8_t sLevel[1 << 20];
inline size_t sLevelUsed = 0;
// Answered by the cutscene hook that SetUp installs; tests set it to report that a cutscene is
// playing.
inline bool sCutscene = false;

inline int countByType(uint32_t type) {
    return type == ISND_SOUND_INFO_TYPE && sListed.size != 0 ? 1 : 0;
}
// Clears the record first, so a refused call (wrong type, an index other than 0, or nothing
// listed) returns 0 and leaves an all-zero record.
inline int infoByType(uint32_t type, int index, PKRAssetTOCInfo* info) {
    *info = PKRAssetTOCInfo{};
    if (type != ISND_SOUND_INFO_TYPE || index != 0 || sListed.size == 0)
        return 0;
    info->aid = sListed.aid;
    info->sector = ASSET_AT / 32;
    info->plus_offset = 0;
    info->size = sListed.size;
    return 1;
}
inline const char* packPath(uint32_t) {
    return PACK;
}
// Bump allocator that rounds the offset up to 16: with 5 bytes used and a size of 10, it returns
// offset 16 and leaves 26 used. It never frees, and it returns null when a request would pass the
// end.
inline void* levelAlloc(uint32_t size) {
    size_t at = (sLevelUsed + 15) & ~size_t(15);
    if (at + size > sizeof(sLevel))
        return nullptr;
    sLevelUsed = at + size;
    return sLevel + at;
}

// Rounded sine with the given period in samples; with period 40, sample 10 is a quarter period and
// gives amp, which defaults to 8000.
inline std::vector<int16_t> tone(size_t n, double period, double amp = 8000) {
    std::vector<int16_t> v(n);
    for (size_t i = 0; i < n; i++)
        v[i] = static_cast<int16_t>(std::lround(amp * std::sin(2 * M_PI * i / period)));
    return v;
}

// One sample on the left channel only, named "s"; writeAsset also uses it just to build single
// samples.
inline sndBankDesc bankOf(std::vector<int16_t> samples, bool loop = false) {
    sndBankDesc b;
    sndBankSample s;
    s.name = "s";
    s.left = std::move(samples);
    s.loop = loop;
    b.samples.push_back(s);
    return b;
}

class sndMgrTest : public ::testing::Test {
  protected:
    std::string dir;
    // Deques keep earlier elements at their addresses, so a handle from group(), and the bytes its
    // record views, stay valid while more groups are made.
    std::deque<std::vector<uint8_t>> groupBytes;
    std::deque<xSndGroup> groups;
    xSndListener startListenerMode = -1; // as the start-up left it

    void SetUp() override {
        // Each test gets its own scratch directory, named after the test.
        dir = qv27test::scratchDir(
            "sndmgr_" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::snprintf(hostEditOptions().dataDir, sizeof(hostOptions::dataDir), "%s", dir.c_str());
        DVDInit();
        hostSndReset();
        sCutscene = false;
        // Only the cutscene query is hooked, and it reads sCutscene.
        xSndMgrSetGameHooks({[] { return sCutscene; }, nullptr, nullptr});
        start();
    }
    void TearDown() override {
        // Undoes SetUp and restores host settings that tests may change: the audio base address,
        // the sound mode and the options.
        xSndMgrSceneExit();
        iSndSetEngineServices({});
        xSndMgrSetGameHooks({});
        FSOUND_Close();
        hostSndReset();
        hostARSetBaseAddress(0x4000);
        OSSetSoundMode(OS_SOUND_MODE_STEREO);
        hostResetOptions();
        DVDInit();
    }

    // The manager and the kit from start-up, with the test asset loaded.
    void start() {
        // Exits any scene and closes the kit first, so a test can call start() again to get a
        // fresh manager.
        iSndSceneExit();
        FSOUND_Close();
        hostSndReset();
        xSndMgrInit();
        writeAsset();
        // Level memory is reused from the beginning once writeAsset has listed the new asset.
        sLevelUsed = 0;
        iSndSetEngineServices({countByType, infoByType, packPath, levelAlloc});
        iSndInitSceneLoaded();
        // Exactly one sound-info asset is listed, so exactly one array must load.
        ASSERT_EQ(sinfoArrayLoaded, 1u);
        startListenerMode = gSnd.listenerMode;
        // The listener is the camera, at the origin looking along z.
        gSnd.listenerMode = 0;
        gSnd.cameraMat = xMat4x3{};
        gSnd.cameraMat.right = {1, 0, 0};
        gSnd.cameraMat.up = {0, 1, 0};
        gSnd.cameraMat.at = {0, 0, 1};
        gSnd.playerMat = gSnd.cameraMat;
    }

    void writeAsset() {
        sndInfoDesc d;
        d.assetId = 0x5E5E;
        sndBankDesc bank0;
        bank0.samples.push_back(bankOf(tone(64000, 40)).samples[0]);
        bank0.samples.push_back(bankOf(tone(3200, 32), true).samples[0]);
        bank0.samples.push_back(bankOf(tone(1600, 20)).samples[0]);
        d.banks.push_back(bank0);
        d.banks.push_back(bankOf(tone(32000, 50), true));
        d.banks.push_back(bankOf(tone(32000, 60)));
        // Each sound names its sample with its last two values: LOOP is the second sample of bank
        // 0 and STREAM the first sample of bank 1.
        d.sounds = {{ONE_SHOT, 0, 0, 0},
                    {LOOP, SND_INFO_LOOP, 1, 0},
                    {SHORT, 0, 2, 0},
                    {STREAM, SND_INFO_LOOP | SND_INFO_STREAMED, 0, 1},
                    {STREAM_ONCE, SND_INFO_STREAMED, 0, 2}};
        sndInfoStream ext;
        ext.soundId = EXTERNAL;
        ext.sampleRate = 32000;
        d.streams.push_back(ext);
        std::vector<uint8_t> asset;
        std::string error;
        ASSERT_TRUE(sndInfoWrite(d, &asset, &error)) << error;
        // ASSET_AT bytes of filler put the asset at the offset that infoByType reports.
        std::string bytes(ASSET_AT, 'P');
        bytes.append(asset.begin(), asset.end());
        std::filesystem::create_directories(dir + "/SN");
        qv27test::writeFile(dir + "/" + PACK, bytes);
        // Listed only after the file is written; the size covers the asset alone, without the
        // filler.
        sListed = {d.assetId, static_cast<uint32_t>(asset.size())};
    }

    // A group in test memory.
    iSndGroupHandle group(uint32_t sound, uint8_t category = 0, uint8_t priority = 128,
                          float outer = 100.0f, int8_t maxVoices = 0, uint8_t flags = 0,
                          uint32_t id = 0) {
        sndGroupDesc d;
        // Unless an id is given, ids count up from 0x6000, so the third group made gets 0x6002.
        d.id = id != 0 ? id : 0x6000 + static_cast<uint32_t>(groups.size());
        d.maxVoices = maxVoices;
        d.priority = priority;
        d.flags = flags;
        d.category = category;
        d.innerRadius = 1.0f;
        d.outerRadius = outer;
        // A single entry: the sound at volume 1 with both pitch bounds at zero.
        d.entries.push_back({sound, 1.0f, 0.0f, 0.0f});
        groupBytes.push_back(sndGroupWrite(d));
        groups.push_back(xSndGroup{xAssetView(groupBytes.back().data(), groupBytes.back().size()),
                                   d.id, "test"});
        return &groups.back();
    }

    static iSndHandle play(iSndGroupHandle g, const xVec3* pos = nullptr, uint32_t flags = 0,
                           xEnt* parent = nullptr) {
        // All the other arguments are passed as null.
        return xSndMgrPlay(g, flags, pos, nullptr, parent, nullptr, nullptr);
    }

    // The voice record holding a handle, or null.
    static xSndVoiceInfo* voiceOf(iSndHandle h) {
        // Only in-use records match, so a handle left in a freed record is not found.
        for (xSndVoiceInfo& v : gSnd.voices)
            if ((v.flags & XSND_VOICE_IN_USE) != 0 && v.handle == h)
                return &v;
        return nullptr;
    }
    static int indexOf(iSndHandle h) {
        const xSndVoiceInfo* v = voiceOf(h);
        // Gives the index by pointer difference into gSnd.voices, or -1 when the handle is not
        // found.
        return v != nullptr ? static_cast<int>(v - gSnd.voices) : -1;
    }
    // True when the handle's sound sounds on a kit channel.
    static bool sounding(iSndHandle h) {
        const xSndVoiceInfo* v = voiceOf(h);
        // Virtual records, at or past XSND_REAL_VOICES, never count as sounding.
        return v != nullptr && v - gSnd.voices < XSND_REAL_VOICES && FSOUND_IsPlaying(v->channel);
    }
    static int realVoicesInUse() {
        int n = 0;
        for (int i = 0; i < XSND_REAL_VOICES; i++)
            n += (gSnd.voices[i].flags & XSND_VOICE_IN_USE) != 0;
        return n;
    }
    static int virtualVoicesInUse() {
        int n = 0;
        for (int i = XSND_REAL_VOICES; i < XSND_VOICES; i++)
            n += gSnd.voices[i].flags != 0;
        return n;
    }
};

// `frames` stereo frames of the mix.
inline std::vector<int16_t> mix(uint32_t frames) {
    // Interleaved stereo, so two samples per frame.
    std::vector<int16_t> out(2 * static_cast<size_t>(frames));
    hostSndMix(out.data(), frames);
    return out;
}

// Sum of squares of one channel: side 0 takes the even indices and side 1 the odd ones. For
// {3,4,1,2}, side 0 gives 9 + 1 = 10.
inline double sideEnergy(const std::vector<int16_t>& lr, int side) {
    double e = 0;
    for (size_t i = static_cast<size_t>(side); i < lr.size(); i += 2)
        e += static_cast<double>(lr[i]) * lr[i];
    return e;
}

} // namespace sndmgrtest
