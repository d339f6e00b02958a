// Shared by the sound kit's tests: a data directory of its own, the kit started afresh, banks
// written there, and mixing a number of frames into a vector.
#pragma once

#include "host/dvd/hostDvd.h"
#include "host/os/hostOS.h"
#include "host/snd/hostSnd.h"
#include "testUtil.h"
#include "tools/lib/sndBankWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace sndtest {

class kitTest : public ::testing::Test {
  protected:
    std::string dir;

    void SetUp() override {
        dir = qv27test::scratchDir(
            "snd_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::snprintf(hostEditOptions().dataDir, sizeof(hostOptions::dataDir), "%s", dir.c_str());
        DVDInit();
        hostSndReset();
        ASSERT_TRUE(FSOUND_SetAramBlock(0, 0xD00000));
        ASSERT_TRUE(FSOUND_Init(32000, 0, 0x100));
    }
    void TearDown() override {
        FSOUND_Close();
        hostSndReset();
        hostResetOptions();
        DVDInit();
    }

    // Writes a bank as a file of the data directory; its bytes.
    std::vector<uint8_t> putBank(const std::string& name, const sndBankDesc& d) {
        std::vector<uint8_t> bytes;
        std::string err;
        EXPECT_TRUE(sndBankWrite(d, &bytes, &err)) << err;
        putBytes(name, bytes);
        return bytes;
    }
    void putBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
        qv27test::writeFile(dir + "/" + name, std::string(bytes.begin(), bytes.end()));
    }
    FMUSIC_MODULE* load(const std::string& name, unsigned mode = 0) {
        return FMUSIC_LoadSongEx(name.c_str(), 0, 0, mode, nullptr, 0);
    }
};

// `frames` stereo frames of the mix.
inline std::vector<int16_t> mix(uint32_t frames) {
    std::vector<int16_t> out(2 * static_cast<size_t>(frames));
    hostSndMix(out.data(), frames);
    return out;
}

inline std::vector<int16_t> side(const std::vector<int16_t>& lr, int which) {
    std::vector<int16_t> s(lr.size() / 2);
    for (size_t i = 0; i < s.size(); i++)
        s[i] = lr[2 * i + static_cast<size_t>(which)];
    return s;
}

inline std::vector<int16_t> decoded(FSOUND_SAMPLE* s, int channel) {
    std::vector<int16_t> out(FSOUND_Sample_GetLength(s));
    out.resize(hostSndSampleDecode(s, channel, 0, static_cast<uint32_t>(out.size()), out.data()));
    return out;
}

// A tone of `n` samples: a sine of `period` samples at amplitude `amp`.
inline std::vector<int16_t> tone(size_t n, double period, double amp) {
    std::vector<int16_t> v(n);
    for (size_t i = 0; i < n; i++)
        v[i] = static_cast<int16_t>(std::lround(amp * std::sin(2 * M_PI * i / period)));
    return v;
}

inline double energy(const std::vector<int16_t>& v) {
    double e = 0;
    for (int16_t x : v)
        e += static_cast<double>(x) * x;
    return e;
}

} // namespace sndtest
