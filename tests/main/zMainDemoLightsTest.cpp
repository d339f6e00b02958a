// The lights' corner of DM01's west half played through the program (data/demo/LIGHTS.PAD):
// the red light stays off from the scene's preparation until the spotlight, turning its lamp
// head to watch the player, finds him in its cone, whose EnterPlayer switches it on; it then
// flickers in its band. The cauldron light drifts green all along, and the disco floor steps
// round its three states, one look of each tile shown. Read frame by frame from the game
// state; the pictures of the floor mid-pattern, of the flicker on the floor and of the cone
// are kept as golden ones (tests/golden/lights_*.png, renewed on purpose by copying the run's
// frames of those numbers).
#include "core/math/xVec3.h"
#include "core/str/xString.h"
#include "game/entity/zDiscoFloor.h"
#include "game/entity/zLight.h"
#include "game/entity/zSpotlight.h"
#include "game/scene/zScene.h"
#include "host/gfx/hostRpWorld.h"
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

struct lightsLog {
    bool seen = false;
    uint32_t firstFrame = 0;  // the first frame the corner was read
    uint32_t redOnFrame = 0;  // the red light switched on
    uint32_t insideFrame = 0; // the player first inside the cone
    uint32_t enters = 0;      // times the player came into the cone
    uint32_t redOnBeforeCone = 0;
    float redMin = 1, redMax = 0, redGreenMax = 0; // the red light's colour once on
    float cauldronGreenMin = 1, cauldronRedBlueMax = 0;
    uint32_t cauldronOff = 0;     // frames the cauldron light was off
    std::vector<uint32_t> states; // the floor's current state, each time it changes
    uint32_t badTiles = 0;        // tiles showing other than one look
    float facingMin = 1;          // the head's at row against the way to the player, once aiming
    uint32_t aimingFrames = 0;
    bool lastInside = false;
};

bool sArmed = false;
lightsLog sLog;

template <class T> T* object(const char* name, const xBaseKind& kind) {
    xBase* b = zSceneFindObject(xStrHash(name));
    return b != nullptr && b->kind == &kind ? reinterpret_cast<T*>(b) : nullptr;
}

_xFColor kitColour(const _zLight* l) {
    const RwRGBAReal* c = RpLightGetColor(l->light.hw);
    return {c->red, c->green, c->blue, c->alpha};
}

void watch(uint32_t frame) {
    if (!sArmed || frame < 480 || demoPlayerInDM01() == nullptr)
        return;
    _zLight* red = object<_zLight>("LIGHTS RED", zLightKind);
    _zLight* cauldron = object<_zLight>("LIGHTS CAULDRON", zLightKind);
    zSpotlight* spot = object<zSpotlight>("LIGHTS SPOTLIGHT", zSpotlightKind);
    z_disco_floor* floor = object<z_disco_floor>("LIGHTS DISCO FLOOR", zDiscoFloorKind);
    if (red == nullptr || cauldron == nullptr || spot == nullptr || floor == nullptr ||
        red->light.hw == nullptr || cauldron->light.hw == nullptr)
        return;
    if (!sLog.seen)
        sLog.firstFrame = frame;
    sLog.seen = true;

    const bool inside = (spot->flags & ZSPOTLIGHT_PLAYER_INSIDE) != 0;
    if (inside && !sLog.lastInside) {
        sLog.enters++;
        if (sLog.insideFrame == 0)
            sLog.insideFrame = frame;
    }
    sLog.lastInside = inside;
    const bool redOn = (red->flags & ZLIGHT_ON) != 0;
    if (redOn && sLog.insideFrame == 0)
        sLog.redOnBeforeCone++;
    if (redOn && sLog.redOnFrame == 0)
        sLog.redOnFrame = frame;
    if (redOn && frame > sLog.redOnFrame + 30) {
        const _xFColor c = kitColour(red);
        sLog.redMin = std::fmin(sLog.redMin, c.r);
        sLog.redMax = std::fmax(sLog.redMax, c.r);
        sLog.redGreenMax = std::fmax(sLog.redGreenMax, std::fmax(c.g, c.b));
    }
    if (!(cauldron->flags & ZLIGHT_ON))
        sLog.cauldronOff++;
    if (frame > sLog.firstFrame + 60) {
        const _xFColor c = kitColour(cauldron);
        sLog.cauldronGreenMin = std::fmin(sLog.cauldronGreenMin, c.g);
        sLog.cauldronRedBlueMax = std::fmax(sLog.cauldronRedBlueMax, std::fmax(c.r, c.b));
    }

    if (sLog.states.empty() || sLog.states.back() != floor->current_state)
        sLog.states.push_back(floor->current_state);
    for (uint32_t i = 0; i < floor->tile_count; i++) {
        int shown = 0;
        for (xEnt** list : {floor->off_tiles, floor->transition_tiles, floor->on_tiles})
            if (list != nullptr && list[i] != nullptr && (list[i]->flags & XENT_VISIBLE))
                shown++;
        if (shown != 1)
            sLog.badTiles++;
    }

    const xEnt* player = demoPlayerInDM01();
    if ((spot->flags & ZSPOTLIGHT_AIMING) && spot->carrier != nullptr) {
        const xMat4x3& m = spot->carrier->model->Mat[0];
        xVec3 to = player->model->Mat[0].pos - m.pos;
        const float len = std::sqrt(to.x * to.x + to.y * to.y + to.z * to.z);
        if (len > 0.5f) {
            const float along = (m.at.x * to.x + m.at.y * to.y + m.at.z * to.z) / len;
            sLog.facingMin = std::fmin(sLog.facingMin, along);
            sLog.aimingFrames++;
        }
    }
}

} // namespace

TEST(zMainDemoLights, TheConeWatchesThePlayerAndSwitchesTheFlickerOnOverTheCyclingFloor) {
    QV27_NEEDS_DEMO();
    const std::string dir = scratchDir("lights_png");
    demoRow row;
    ASSERT_NO_FATAL_FAILURE(readDemoRow("lights", row));
    sLog = {};
    drawFrom(row.firstGoldenFrame() - kDrawLead);
    playDemoPad(row.pad, row.frames, row.goldenFrames(), dir, watch, &sArmed);
    ASSERT_TRUE(sLog.seen) << "no lights' corner in DM01";

    // Off from the scene's preparation until the player comes into the cone, then on.
    EXPECT_EQ(sLog.redOnBeforeCone, 0u);
    ASSERT_GT(sLog.insideFrame, 1000u);
    EXPECT_EQ(sLog.redOnFrame, sLog.insideFrame);
    EXPECT_EQ(sLog.enters, 1u);
    // The flicker of a (1, 0.1, 0.05) light: red 0.7 to 0.9, green and blue clamped at 0.
    EXPECT_GE(sLog.redMin, 0.7f - 1e-5f);
    EXPECT_LE(sLog.redMax, 0.9f + 1e-5f);
    EXPECT_GT(sLog.redMax - sLog.redMin, 0.02f) << "it flickers";
    EXPECT_EQ(sLog.redGreenMax, 0.0f);
    // The cauldron, on all along: green 0.6 to 1, red and blue at most 0.5.
    EXPECT_EQ(sLog.cauldronOff, 0u);
    EXPECT_GE(sLog.cauldronGreenMin, 0.6f);
    EXPECT_LE(sLog.cauldronRedBlueMax, 0.5f);

    // The floor loops 0, 1, 2, 0 ... a state every 1.3 s, one look of each tile shown.
    ASSERT_GE(sLog.states.size(), 6u);
    for (size_t i = 1; i < sLog.states.size(); i++)
        EXPECT_EQ(sLog.states[i], (sLog.states[i - 1] + 1) % 3) << i;
    EXPECT_EQ(sLog.badTiles, 0u);

    // The head faces the player whenever it aims.
    EXPECT_GT(sLog.aimingFrames, 100u);
    EXPECT_GT(sLog.facingMin, 0.99f);

    row.expectGoldens(dir);
}
