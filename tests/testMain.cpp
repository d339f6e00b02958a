#ifdef QV27_TEST_WITH_CORE
#include "core/entity/xFFX.h"
#include "core/env/xEnv.h"
#include "core/mem/xMemMgr.h"
#endif
#include "host/gfx/hostRwEngine.h"
#include "host/os/hostOS.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Every test starts from freshly laid-out console memory, as after power-on, so a test
// that fills a level or the heap cannot starve the tests after it. Tests that do not boot
// a console still allocate from the level heaps, as engine code does.
class freshMemory : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        OSInit();
        // The rendering kit is closed at power-on: a kit an earlier test started (its memory
        // functions and objects in the memory just laid out anew) would refuse the next boot.
        hostRwReset();
#ifdef QV27_TEST_WITH_CORE
        xMemInit();
        // The scene's environment lived in the memory just laid out anew: unloading a pack's
        // level geometry must not look into it.
        gCurXEnv = nullptr;
        // So did the entity effect pools: a scene init makes them again.
        xFFXPoolInit(0);
        xFFXShakePoolInit(0);
        xFFXRotMatchPoolInit(0);
#endif
    }
};

} // namespace

int main(int argc, char** argv) {
    // Tests name the demo data, the scratch area and the reference files by paths relative
    // to the build directory, where the test programs live: run from anywhere, they work.
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec)
        std::filesystem::current_path(exe.parent_path(), ec);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new freshMemory);
    return RUN_ALL_TESTS();
}
