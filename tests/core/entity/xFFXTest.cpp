#include "core/entity/xFFX.h"

#include "core/entity/xEnt.h"
#include "core/mem/xMemMgr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

class xFFXTest : public ::testing::Test {
  protected:
    xEnt ent{};
    xEntFrame frame{};
    int level = 0;
    void SetUp() override {
        level = xMemPushBase();
        xFFXPoolInit(12);
        xFFXShakePoolInit(3);
        xFFXRotMatchPoolInit(1);
        ent.frame = &frame;
    }
    void TearDown() override { xMemPopBase(level); }
};

std::vector<int> sOrder;
void recordA(xEnt*, xScene*, float, void* data) {
    sOrder.push_back(static_cast<int>(reinterpret_cast<intptr_t>(data)));
}

void* tag(int n) {
    return reinterpret_cast<void*>(static_cast<intptr_t>(n));
}

TEST_F(xFFXTest, PoolsHoldTwelveThreeAndOne) {
    int shakes = 0, rots = 0;
    while (xFFXShakeAlloc() != nullptr)
        shakes++;
    while (xFFXRotMatchAlloc() != nullptr)
        rots++;
    EXPECT_EQ(shakes, 3);
    EXPECT_EQ(rots, 1);

    for (int i = 0; i < 12; i++)
        EXPECT_EQ(xFFXAddEffect(&ent, recordA, tag(i)), i);
    EXPECT_EQ(xFFXAddEffect(&ent, recordA, tag(12)), -1);
    EXPECT_EQ(ent.effectCount, 12);
    EXPECT_EQ(xFFXAlloc(), nullptr);
}

TEST_F(xFFXTest, TheChainRunsOldestFirstAndSkipsDisabled) {
    for (int i = 0; i < 4; i++)
        xFFXAddEffect(&ent, recordA, tag(i));
    // The second added is now the third from the head.
    ent.effects->next->next->flags = 0;
    sOrder.clear();
    xFFXApply(&ent, nullptr, 0.1f);
    EXPECT_EQ(sOrder, (std::vector<int>{0, 2, 3}));
}

TEST_F(xFFXTest, AShakeEndsOnAZeroCrossingAfterItsDuration) {
    const struct { float decay; } cases[] = {{0.0f}, {-2.0f}};
    for (const auto& c : cases) {
        frame.transform.pos = {1, 2, 3};
        xFFXShakeState* s = xFFXShakeAlloc();
        ASSERT_NE(s, nullptr);
        *s = {};
        s->disp = {0, 0.5f, 0};
        s->dur = 0.5f;
        s->freq = 6.0f; // a tenth of a radian per frame
        s->alpha = c.decay;
        ASSERT_EQ(xFFXAddEffect(&ent, xFFXShakeUpdateEnt, s), 0);

        const float dt = 1.0f / 60.0f;
        int frames = 0;
        float most = 0.0f;
        while (ent.effectCount > 0 && frames < 600) {
            xFFXApply(&ent, nullptr, dt);
            most = std::fmax(most, std::fabs(frame.transform.pos.y - 2.0f));
            frames++;
            if (frames * dt < 0.5f) {
                EXPECT_EQ(ent.effectCount, 1);
            }
        }
        EXPECT_EQ(ent.effectCount, 0);
        EXPECT_EQ(ent.effects, nullptr);
        EXPECT_GT(most, 0.05f);
        // Back at rest: the offsets sum to the last value, taken one frame or less before
        // the zero crossing, so at most a tenth of a radian of the swing.
        EXPECT_NEAR(frame.transform.pos.y - 2.0f, 0.5f * s->lval, 1e-5f);
        EXPECT_LE(std::fabs(frame.transform.pos.y - 2.0f), 0.5f * std::sin(0.1f) + 1e-5f);
        EXPECT_FLOAT_EQ(frame.transform.pos.x, 1.0f);
        // Both records are back: the state is handed out again.
        EXPECT_EQ(xFFXShakeAlloc(), s);
        xFFXShakeFree(s);
    }
    // And the effect records: twelve again.
    int n = 0;
    while (xFFXAddEffect(&ent, recordA, nullptr) >= 0)
        n++;
    EXPECT_EQ(n, 12);
}

} // namespace
