// The entity corner of DM01 played through the program (data/demo/ENTITY.PAD): a platform
// slides east and west through a sphere trigger that watches it; the trigger shows the
// hanging lamp's group when the platform comes in and hides it when the platform leaves;
// the first character then runs north against the checkpoint post (a platform standing
// still, its model the one with the checkpoint id). The lamp pops into sight and away in
// bubbles (the trigger's events carry 77).
// Read frame by frame from the game state; the pictures of the lamp shown, the lamp popping
// away, the lamp hidden and the player at the post are kept as golden ones
// (tests/golden/entity_*.png, renewed on purpose by copying the run's frames of those numbers).
#include "core/entity/xEnt.h"
#include "core/model/xModel.h"
#include "game/entity/zEnt.h"
#include "game/entity/zEntSimpleObj.h"
#include "game/entity/zPlatform.h"
#include "game/fx/zFX.h"
#include "testDemoTable.h"
#include "testGolden.h"
#include "testUtil.h"
#include "zMainDemoWatch.h"
#include "zMainDrawFrom.h"
#include "testLacks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using namespace qv27test;

namespace {

// The trigger's sphere (packs/DM01/entity.txt) and the post's place.
constexpr xVec3 kTriggerCentre = {-15.0f, 0.3f, 11.0f};
constexpr float kTriggerRadius = 1.2f;
constexpr xVec3 kPost = {-9.9f, 0.0f, 16.0f};

struct change {
    uint32_t frame;
    bool shown;
    float platformDistance; // from the trigger's centre, that frame
};

struct entityLog {
    std::vector<change> lamp;
    bool lampSeen = false;
    bool postSeen = false;
    bool postBox = false;     // the post stood in its checkpoint box every frame
    float nearestPost = 1e9f; // the player's nearest approach to the post's axis
    bool inPostBox = false;   // the player's middle ever in the box
    int hoverWakes = 0;       // entrails bound to the hovering platform
    int wakeFrames = 0;       // frames its wake emitted
    // The lamp's pops: frames a popper ran on it growing it (on) and fading it (off), its
    // least scale while growing, its least alpha while fading, and how it was left after
    // the last fade.
    int popOnFrames = 0, popOffFrames = 0;
    float leastScale = 2.0f, leastAlpha = 2.0f;
    bool poppedAway = false, leftOpaque = false;
};

bool sArmed = false;
entityLog sLog;

float distance(const xVec3& a, const xVec3& b) {
    const xVec3 d = {a.x - b.x, a.y - b.y, a.z - b.z};
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

void watch(uint32_t frame) {
    if (!sArmed || frame < 300)
        return;
    const xEnt* player = demoPlayerInDM01();
    const xEnt* lamp = demoEntity("ENTITY LAMP", &zEntSimpleObjKind);
    const xEnt* platform = demoEntity("ENTITY PLATFORM", &zPlatformKind);
    const xEnt* post = demoEntity("ENTITY POST", &zPlatformKind);
    if (player == nullptr || lamp == nullptr || platform == nullptr || platform->model == nullptr)
        return;
    if (const xEnt* hover = demoEntity("ENTITY HOVER", &zPlatformKind)) {
        int bound = 0;
        bool emitting = false;
        for (uint32_t i = 0; entrails != nullptr && i < entrails_size; i++)
            if (entrails[i].ent == hover) {
                bound++;
                emitting = emitting || (entrails[i].flags & 1) != 0;
            }
        sLog.hoverWakes = bound;
        sLog.wakeFrames += emitting ? 1 : 0;
    }
    const bool shown = xEntIsVisible(lamp);
    int mode = 0;
    for (const popper_data& p : poppers)
        if (p.ent == lamp && p.mode != 0)
            mode = p.mode;
    if (mode == 2) {
        sLog.popOnFrames++;
        sLog.leastScale = std::fmin(sLog.leastScale, lamp->model->Scale.x);
    } else if (mode == 1) {
        sLog.popOffFrames++;
        sLog.leastAlpha = std::fmin(sLog.leastAlpha, lamp->model->Alpha);
    } else if (sLog.popOffFrames > 0 && !sLog.poppedAway) {
        sLog.poppedAway = true;
        sLog.leftOpaque = !shown && lamp->model->Alpha == 1.0f;
    }
    const float d = distance(platform->model->Mat[0].pos, kTriggerCentre);
    if (!sLog.lampSeen) {
        sLog.lampSeen = true;
        sLog.lamp.push_back({frame, shown, d});
    } else if (sLog.lamp.back().shown != shown) {
        sLog.lamp.push_back({frame, shown, d});
    }
    if (post != nullptr) {
        const xBox& b = post->bound.box.box;
        const bool box = post->bound.type == XBOUND_TYPE_BOX &&
                         (post->extraFlags & XENT_PYRAMID_ROOF) != 0 &&
                         std::fabs(b.lower.x - (kPost.x - 0.5f)) < 1e-4f &&
                         std::fabs(b.upper.y - (kPost.y + 5.0f)) < 1e-4f &&
                         std::fabs(b.upper.z - (kPost.z + 0.5f)) < 1e-4f;
        sLog.postBox = sLog.postSeen ? sLog.postBox && box : box;
        sLog.postSeen = true;
        const xVec3 p = player->frame->transform.pos;
        const float flat = std::hypot(p.x - kPost.x, p.z - kPost.z);
        if (flat < sLog.nearestPost)
            sLog.nearestPost = flat;
        if (p.x > b.lower.x && p.x < b.upper.x && p.z > b.lower.z && p.z < b.upper.z)
            sLog.inPostBox = true;
    }
}

} // namespace

TEST(zMainDemoEntity, TheTriggerShowsTheLampWhileThePlatformIsInsideAndThePostHoldsOff) {
    QV27_NEEDS_DEMO();
    const std::string dir = scratchDir("entity_png");
    demoRow row;
    ASSERT_NO_FATAL_FAILURE(readDemoRow("entity", row));
    sLog = {};
    drawFrom(row.firstGoldenFrame() - kDrawLead);
    playDemoPad(row.pad, row.frames, row.goldenFrames(), dir, watch, &sArmed);
    ASSERT_TRUE(sLog.lampSeen) << "no lamp in DM01";
    // The lamp starts hidden; every change follows the platform: shown as its middle comes
    // into the sphere (it moves less than 0.2 a frame), hidden after it has left.
    ASSERT_FALSE(sLog.lamp.empty());
    EXPECT_FALSE(sLog.lamp[0].shown);
    int shows = 0, hides = 0;
    for (size_t i = 1; i < sLog.lamp.size(); i++) {
        const change& c = sLog.lamp[i];
        SCOPED_TRACE(c.frame);
        if (c.shown) {
            shows++;
            EXPECT_LE(c.platformDistance, kTriggerRadius);
            EXPECT_GT(c.platformDistance, kTriggerRadius - 0.2f);
        } else {
            // Hidden once its half-second pop away has run.
            hides++;
            EXPECT_GT(c.platformDistance, kTriggerRadius);
        }
    }
    // Two trips through the sphere in each direction over the run.
    EXPECT_GE(shows, 2);
    EXPECT_GE(hides, 2);
    // The post stands in its box, and the player runs up against it: close, never inside.
    ASSERT_TRUE(sLog.postSeen) << "no checkpoint post in DM01";
    EXPECT_TRUE(sLog.postBox);
    EXPECT_LT(sLog.nearestPost, 1.5f);
    EXPECT_FALSE(sLog.inPostBox);

    // The hovering platform (its model named as the game's hovering wheel) trails one wake,
    // emitting while the camera is within 25 of it.
    EXPECT_EQ(sLog.hoverWakes, 1);
    EXPECT_GT(sLog.wakeFrames, 200);

    // Shown and hidden with 77, each pop lasts its half second (30 frames): it grows from
    // nothing and fades to nothing, and is left hidden and opaque.
    EXPECT_GE(sLog.popOnFrames, 2 * 29);
    EXPECT_LE(sLog.popOnFrames, shows * 31);
    EXPECT_GE(sLog.popOffFrames, 2 * 29);
    EXPECT_LE(sLog.popOffFrames, (hides + 1) * 31) << "the last may still run at the end";
    EXPECT_LT(sLog.leastScale, 0.05f);
    EXPECT_LT(sLog.leastAlpha, 0.05f);
    EXPECT_TRUE(sLog.poppedAway);
    EXPECT_TRUE(sLog.leftOpaque);
    row.expectGoldens(dir);
}
