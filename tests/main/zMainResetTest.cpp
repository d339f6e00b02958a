// The reset button pressed in play, again and again: each restart boots the program from
// power-on in the same process, and the power-on gives back what the run before held. The
// rendering kit's records of that run lay in the console's memory, which the power-on lays
// out anew; their pixels are the PC's memory and go with them. So every power-on starts with
// what the first one had alive, and each boot's scene holds what the first boot's held.
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "host/gfx/hostRpWorld.h"
#include "host/gfx/hostRwRaster.h"
#include "host/os/hostOS.h"
#include "main/zMain.h"
#include "main/zMainRun.h"
#include "testUtil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qv27test;

namespace {

constexpr uint32_t DM01 = 0x444D3031;
constexpr uint32_t RESET_EVERY = 350; // frames: DM01 is up about 206 frames after a boot
constexpr uint32_t RESETS = 3;
constexpr uint32_t IN_SCENE = 250; // frames after a boot's first at which its scene is looked at

struct alive {
    int32_t rasters;
    int32_t worlds;
    size_t pixelBytes;
};
bool operator==(const alive& a, const alive& b) {
    return a.rasters == b.rasters && a.worlds == b.worlds && a.pixelBytes == b.pixelBytes;
}
std::ostream& operator<<(std::ostream& o, const alive& a) {
    return o << a.rasters << " rasters, " << a.worlds << " worlds, " << a.pixelBytes
             << " pixel bytes";
}
alive now() {
    return {hostRwRastersAlive(), hostRpWorldsAlive(), hostRwPixelBytes()};
}

bool sArmed = false;
std::vector<alive> sAtPowerOn;
std::vector<alive> sInScene;
std::vector<bool> sSceneUp;
std::vector<uint32_t> sBootFrame;

void atPowerOn() {
    if (!sArmed)
        return;
    sAtPowerOn.push_back(now());
    sBootFrame.push_back(hostFrameCount());
}

void watch(uint32_t frame) {
    if (!sArmed || sBootFrame.empty() || frame != sBootFrame.back() + IN_SCENE)
        return;
    sInScene.push_back(now());
    sSceneUp.push_back(globals.sceneCur != nullptr && !globals.sceneLoading &&
                       globals.sceneCur->sceneID == DM01);
}

} // namespace

TEST(zMainReset, EveryPowerOnStartsWithWhatTheFirstHadAlive) {
    const std::string dir = scratchDir("reset");
    std::string pad = "0:\n";
    for (uint32_t i = 1; i <= RESETS; i++)
        pad += std::to_string(i * RESET_EVERY) + ": reset\n" + std::to_string(i * RESET_EVERY + 5) +
               ":\n";
    writeFile(dir + "/RESET.PAD", pad);
    sAtPowerOn.clear();
    sInScene.clear();
    sSceneUp.clear();
    sBootFrame.clear();
    zMainRunWatch();
    hostAddPowerOnHook(atPowerOn);
    hostAddFrameObserver(watch);
    sArmed = true;
    const hostRunResult r =
        runConsole({"-data=" QV27_DEMO_DIR, "-input=" + dir + "/RESET.PAD", "-nodraw", "-quiet",
                    "-frames=" + std::to_string((RESETS + 1) * RESET_EVERY)},
                   [](int argc, char** argv) { zMain(argc, argv); });
    sArmed = false;
    EXPECT_EQ(r.kind, HOST_STOP_POWER_OFF) << r.reason;
    EXPECT_EQ(hostRestartCount(), RESETS);

    ASSERT_EQ(sAtPowerOn.size(), size_t(RESETS + 1));
    for (size_t boot = 1; boot < sAtPowerOn.size(); boot++)
        EXPECT_EQ(sAtPowerOn[boot], sAtPowerOn[0]) << "at boot " << boot << "'s power-on";
    ASSERT_EQ(sInScene.size(), size_t(RESETS + 1));
    for (size_t boot = 0; boot < sInScene.size(); boot++) {
        EXPECT_TRUE(sSceneUp[boot]) << "boot " << boot;
        EXPECT_EQ(sInScene[boot], sInScene[0]) << "boot " << boot << " in DM01";
    }
    // The scene has rasters of its own with their pixels (that the counts above could grow).
    EXPECT_GT(sInScene[0].rasters, sAtPowerOn[0].rasters);
    EXPECT_GT(sInScene[0].pixelBytes, sAtPowerOn[0].pixelBytes);
}
