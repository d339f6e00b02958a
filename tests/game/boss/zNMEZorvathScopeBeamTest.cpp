// Zorvath's point-of-view shot in the scope picture: DZ01 from the demo data played frame by
// frame as the game loop plays it, the boss brought to his point-of-view phase; the picture
// of the arena from his eye, which his porthole shows, holds the beam he fires.
#include "core/behave/xBehaveMgr.h"
#include "core/entity/xEnt.h"
#include "game/boss/zBoss.h"
#include "game/boss/zNMEZorvath.h"
#include "game/boss/zNMEZorvathRender.h"
#include "game/camera/zCamera.h"
#include "game/enemy/zNMECentral.h"
#include "game/npc/zNPCMgr.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zRewardsMgr.h"
#include "game/scene/zScene.h"
#include "game/boss/dz01ArenaFixture.h"
#include "game/scene/zSceneLoadTestUtil.h"
#include "game/zGame.h"
#include "game/zGameState.h"
#include "game/zGlobals.h"
#include "host/dvd/hostDvd.h"
#include "host/gfx/hostRwRaster.h"
#include "platform/file/iFile.h"
#include "platform/pad/iPad.h"
#include "testKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace zscenetest;

namespace {

constexpr float kDt = 1.0f / 60.0f;
constexpr int kPicture = 128;

class ZorvathScopeBeamTest : public dz01Arena {
  protected:
    void SetUp() override {
        ASSERT_TRUE(qv27test::startKit(128, 96));
        dz01Arena::SetUp();
    }
    void TearDown() override {
        dz01Arena::TearDown();
        hostRwReset();
    }

    void frame() {
        playFrame(kDt);
    }

    // The scope picture as the boss's hook drew it this frame, and the same picture drawn again
    // with the beam off (no time passing, so nothing else moves).
    static void pictures(std::vector<uint8_t>& withBeam, std::vector<uint8_t>& without) {
        zNMEZorvath* z = Zorvath::me;
        const RwRaster* pic = z->render.view_texture.raster;
        ASSERT_NE(pic, nullptr);
        ASSERT_EQ(pic->width, kPicture);
        ASSERT_EQ(pic->height, kPicture);
        const size_t n = size_t(kPicture) * kPicture * 4;
        withBeam.assign(pic->pixels, pic->pixels + n);
        const float beam = z->beam_level, reflect = z->reflect_level, dt = z->last_dt;
        z->beam_level = z->reflect_level = z->last_dt = 0.0f;
        zQV27_BossPreRender();
        without.assign(pic->pixels, pic->pixels + n);
        z->beam_level = beam;
        z->reflect_level = reflect;
        z->last_dt = dt;
    }
};

} // namespace

// The shot's first frame with its beam lit (the shot's sixth), in the scope view: the picture from
// the boss's eye holds the beam, drawn additively, so it only brightens. From the eye the core runs
// straight away along the view's axis: its near end (the muzzle 5.976 + 1 out, radius 0.1125)
// and its far end (radius 0.15 at the beam's end) bound a bright ring round the picture's
// middle; the prongs, moved down and back in this pass, come up into it from below. A shot
// that strikes the figure (the player behind it) lights the beam on the frame it turns to the
// reflection, with the scope view still on.
TEST_F(ZorvathScopeBeamTest, TheLitBeamShowsInTheScopePicture) {
    const struct {
        const char* where;
        xVec3 player;
        uint32_t state; // the boss's state on the beam's first lit frame
        bool ring;      // the core's ring is wide enough to sample
    } cases[] = {
        {"off the figure", {6.0f, 0.0f, -12.0f}, ZORV_POV_SHOT, true},
        {"behind the figure", {0.0f, 0.0f, 9.8f}, ZORV_POV_REFLECT, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        zNMEZorvath* z = Zorvath::me;
        ASSERT_NE(z, nullptr);
        z->Reset();
        bool lit = false;
        int shotFrame = -1, f = 0;
        for (; f < 60 * 20 && !lit; f++) {
            if ((z->state & ZORV_POV) == 0 && z->state != ZORV_TAUNT)
                placePlayer(c.player);
            if (z->state == ZORV_IDLE)
                z->volley_count = z->cfg->stages[z->stage].volleys;
            // The beam passes him by: he stays where he stands.
            if ((z->state & ZORV_POV) != 0)
                z->player_hurt = 1;
            frame();
            if (z->state == ZORV_POV_SHOT && shotFrame < 0)
                shotFrame = f;
            lit = z->beam_level > 0.0f;
        }
        ASSERT_TRUE(lit) << "no shot";
        // Standing beyond 8.5 from the boss the charge ran at its slowest, so the beam waits
        // its whole 0.07 s: it lights on the shot's sixth frame (state time 5/60 s).
        EXPECT_EQ(f - 1 - shotFrame, 5);
        EXPECT_EQ(z->state, c.state);
        ASSERT_TRUE(Zorvath::ScopeViewOn(z->state, z->state_time, z->cfg->scope_time_limit));
        std::vector<uint8_t> a, b;
        pictures(a, b);
        ASSERT_EQ(a.size(), b.size());
        int brighter = 0, darker = 0;
        for (size_t i = 0; i < a.size(); i += 4) {
            int up = 0, down = 0;
            for (int ch = 0; ch < 3; ch++) {
                up += std::max(0, int(a[i + ch]) - int(b[i + ch]));
                down += std::max(0, int(b[i + ch]) - int(a[i + ch]));
            }
            brighter += up >= 24;
            darker += down > 6;
        }
        EXPECT_GT(brighter, kPicture * kPicture / 20) << "the beam is not in the picture";
        EXPECT_EQ(darker, 0);
        // Below the middle: the prongs.
        const auto lifted = [&](int x, int y) {
            const size_t i = (size_t(y) * kPicture + x) * 4;
            int up = 0;
            for (int ch = 0; ch < 3; ch++)
                up += int(a[i + ch]) - int(b[i + ch]);
            return up >= 24;
        };
        EXPECT_TRUE(lifted(kPicture / 2, kPicture * 7 / 8));
        if (!c.ring)
            continue;
        // The ring, sampled between its inner and outer edges.
        const float eyeToMuzzle = 5.976f + 1.0f;
        const xVec3 far = z->beam_end - z->fire_mat.pos;
        const float farDist = std::sqrt(far.x * far.x + far.y * far.y + far.z * far.z);
        const float size = z->render.view_size;
        const float outer = 0.5f * kPicture * (0.1125f / eyeToMuzzle) / size;
        const float inner = 0.5f * kPicture * (0.15f / farDist) / size;
        ASSERT_LT(inner + 3.0f, outer);
        const float r = 0.5f * (inner + outer);
        int onRing = 0;
        for (int k = 0; k < 16; k++) {
            const float t = 2.0f * 3.14159265f * k / 16.0f;
            onRing +=
                lifted(int(kPicture / 2 + r * std::cos(t)), int(kPicture / 2 + r * std::sin(t)));
        }
        EXPECT_GE(onRing, 14) << "the core's ring, radius " << r;
    }
}
