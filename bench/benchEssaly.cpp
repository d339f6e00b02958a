// A frame of 16 friendly characters in view of the camera: eight hint-givers in their shells
// (half of them with the player in their talk range, the shell open, the static flickering on
// their screens and each turning into her pose; the others floating and rocking) and eight
// friendly figures idling. The figure is the frame's share spent in their frames; drawing is
// not in it.
#include "benchMain.h"

#include "core/entity/xEnt.h"
#include "core/math/xMath3.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "game/camera/zCamera.h"
#include "game/enemy/zNMEEssaly.h"
#include "game/player/zEntPlayer.h"
#include "game/zGlobals.h"
#include "host/os/hostOS.h"

#include <benchmark/benchmark.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int kCharacters = 16;

// A friendly character on its own matrices: body, picture and static, with an
// "Enemy:VQ:Essaly" record of talk range 3 and close range 6.
struct benchFriend : zNMEEssaly {
    xEntAsset asset{};
    xModelInstance inst[3]{};
    xMat4x3 mats[3]{};
    uint8_t record[120]{};
    benchFriend(int32_t type, const xVec3& at, float yaw) {
        typeId = type;
        for (int i = 0; i < 3; i++) {
            mats[i] = g_I3;
            xMat3x3Euler(&mats[i], yaw, 0.0f, 0.0f);
            mats[i].pos = at;
            inst[i].Mat = &mats[i];
            inst[i].Alpha = 1.0f;
            if (i < 2)
                inst[i].Next = &inst[i + 1];
        }
        asset.flags = 0x01; // visible
        asset.pos[0] = at.x;
        asset.pos[1] = at.y;
        asset.pos[2] = at.z;
        for (int i = 0; i < 3; i++)
            asset.scale[i] = 1.0f;
        ent.model = &inst[0];
        ent.asset = &asset;
        ent.base.kind = &zNMECommonKind;
        ent.base.baseType = 43;
        ent.flags = 0x01;
        const uint32_t talk = std::bit_cast<uint32_t>(3.0f);
        const uint32_t close = std::bit_cast<uint32_t>(6.0f);
        for (int i = 0; i < 4; i++) {
            record[100 + i] = uint8_t(talk >> (24 - 8 * i));
            record[104 + i] = uint8_t(close >> (24 - 8 * i));
        }
        dynAsset = record;
        dynAssetSize = sizeof(record);
        Setup();
        PostSetup();
    }
    ~benchFriend() override { ent.model = nullptr; }
};

void BM_EssalyFrame(benchmark::State& state) {
    OSInit();
    xMemInit();
    const int level = xMemPushBase();
    const zPlayerGlobals saved = globals.player;
    const int32_t savedCurrent = gCurrentPlayer;
    const xMat4x3 savedCam = *zCamGetMatrix();
    xEnt player{};
    xEntFrame playerFrame{};
    player.frame = &playerFrame;
    playerFrame.transform.pos = {0.0f, 0.0f, 0.0f};
    globals.player.ent = &player;
    globals.player.controlOwner = 0;
    gCurrentPlayer = 0;
    zCamGetMatrix()->pos = {0.0f, 2.0f, -4.0f};

    // The hint-givers on a ring: the even ones 2.5 from the player (in talk range, their
    // shells opening), the odd ones 8 away (floating); the figures between them.
    std::vector<std::unique_ptr<benchFriend>> friends;
    for (int i = 0; i < kCharacters; i++) {
        const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(kCharacters);
        const bool hint = i % 2 == 0;
        const float r = hint && i % 4 == 0 ? 2.5f : 8.0f;
        const int32_t type = hint ? NPC_TYPE_ESSALY : 102 + (i / 2) % 2;
        friends.push_back(std::make_unique<benchFriend>(
            type, xVec3{r * std::sin(a), 0.0f, r * std::cos(a)}, a + 3.14159265f));
        friends.back()->Reset();
    }
    const float dt = 1.0f / 60.0f;
    auto frame = [&] {
        for (auto& f : friends)
            f->Process(dt);
    };
    for (int f = 0; f < 60; f++)
        frame();
    int open = 0;
    for (auto& f : friends)
        open += f->typeId == NPC_TYPE_ESSALY && f->shellState != 0;
    double seconds = 0.0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        frame();
        auto t1 = std::chrono::steady_clock::now();
        seconds += std::chrono::duration<double>(t1 - t0).count();
    }
    friends.clear();
    globals.player = saved;
    gCurrentPlayer = savedCurrent;
    *zCamGetMatrix() = savedCam;
    xMemPopBase(level);
    state.counters["open"] = open;
    if (open == 0) {
        state.SkipWithError("no hint-giver opened her shell");
        return;
    }
    const double ms = seconds * 1e3 / static_cast<double>(state.iterations());
    benchReport(state, "16 hint-givers and friendly figures in view, half the shells open",
                "frame_ms", ms, kVideoFrameMs, 0.005, false,
                "BM_EssalyFrame: wall time of a frame, mean of 2,000 frames");
}
BENCHMARK(BM_EssalyFrame)->Unit(benchmark::kMicrosecond)->Iterations(2000);

} // namespace
