/*
 * Tests the order in which the lightweight manager drives its registered systems, and the limits
 * on registering them. Each recording system appends one "<name> <phase>" string to a shared list
 * for every call it gets, so a test can compare the exact sequence of calls. The first test
 * registers two systems and runs every phase once, expecting each phase to reach them in the order
 * they were added. The second test checks the ten-system cap, that null is refused, and that setup
 * empties the list. Each test calls setup before registering anything, so no system from an
 * earlier test receives calls.
 */
#include "game/fx/zLightweight.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Shared by every recording system; each test clears it after setup and before the calls it
// checks, so entries left from registration or earlier tests do not count.
std::vector<std::string> sCalls;

// update records dt through std::to_string, which prints six decimals, so update(0.5f) is recorded
// as "a update 0.500000".
struct recordingSystem : z::lightweight_system {
    std::string name;
    explicit recordingSystem(std::string n) : name(std::move(n)) {}
    void scene_setup() override { sCalls.push_back(name + " setup"); }
    void reset() override { sCalls.push_back(name + " reset"); }
    void update(float dt) override { sCalls.push_back(name + " update " + std::to_string(dt)); }
    void render() override { sCalls.push_back(name + " render"); }
    void post_render_2d() override { sCalls.push_back(name + " 2d"); }
    void post_render_3d() override { sCalls.push_back(name + " 3d"); }
    void exit() override { sCalls.push_back(name + " exit"); }
};

} // namespace

TEST(zLightweight, EachPhaseCallsEverySystemInOrder) {
    z::lightweight_manager::setup();
    sCalls.clear();
    recordingSystem a("a"), b("b");
    ASSERT_TRUE(z::lightweight_manager::add(&a));
    ASSERT_TRUE(z::lightweight_manager::add(&b));
    z::lightweight_manager::scene_setup();
    z::lightweight_manager::update(0.5f);
    z::lightweight_manager::render();
    z::lightweight_manager::post_render_3d();
    z::lightweight_manager::post_render_2d();
    z::lightweight_manager::reset();
    z::lightweight_manager::exit();
    const std::vector<std::string> want = {"a setup",
                                           "b setup",
                                           "a update 0.500000",
                                           "b update 0.500000",
                                           "a render",
                                           "b render",
                                           "a 3d",
                                           "b 3d",
                                           "a 2d",
                                           "b 2d",
                                           "a reset",
                                           "b reset",
                                           "a exit",
                                           "b exit"};
    EXPECT_EQ(sCalls, want);
    // Empties the manager again, because a and b are stack objects destroyed when the test returns
    // and must not stay registered.
    z::lightweight_manager::setup();
}

TEST(zLightweight, TenSystemsAtMostAndSetupEmptiesTheList) {
    z::lightweight_manager::setup();
    std::vector<recordingSystem> systems;
    // All eleven systems are emplaced before any address is taken, because emplace_back may
    // reallocate the vector and move its elements, leaving earlier pointers dangling.
    for (int i = 0; i < 11; i++)
        systems.emplace_back(std::to_string(i));
    for (int i = 0; i < 10; i++)
        EXPECT_TRUE(z::lightweight_manager::add(&systems[i])) << i;
    // The eleventh add is refused because ten systems are already registered.
    EXPECT_FALSE(z::lightweight_manager::add(&systems[10]));
    // Null is refused too, and count() below shows that neither refused add changed the count.
    EXPECT_FALSE(z::lightweight_manager::add(nullptr));
    EXPECT_EQ(z::lightweight_manager::count(), 10);
    sCalls.clear();
    z::lightweight_manager::render();
    ASSERT_EQ(sCalls.size(), 10u);
    // Ten render calls, the last of them to the system added last.
    EXPECT_EQ(sCalls.back(), "9 render");

    z::lightweight_manager::setup();
    EXPECT_EQ(z::lightweight_manager::count(), 0);
    sCalls.clear();
    z::lightweight_manager::update(1.0f);
    EXPECT_TRUE(sCalls.empty());
}
