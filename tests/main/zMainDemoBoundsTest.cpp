// The demo run's collision bounds: the crates and the figure take oriented boxes from their
// models, and every bound carries a code on the scene's quick-cull lattice.
#include "core/collision/xBound.h"
#include "core/collision/xQuickCull.h"
#include "core/entity/xEnt.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "host/os/hostOS.h"
#include "main/zMain.h"
#include "testUtil.h"
#include "testLacks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace qv27test;

namespace {

// A bound as it stood when the console was switched off.
struct boundState {
    bool found;
    uint8_t type;
    xBox box;
    xQCData qcd;
};

struct sceneBounds {
    uint32_t sceneID;
    boundState crate1, crate2, figure;
    int typed;      // entities whose bound has a shape
    int offLattice; // of those, the ones whose code is not their shape's on the lattice
    int everything; // of those, the ones still coded as covering everything
};

bool sArmed = false;
sceneBounds sBounds;

boundState boundOf(const char* name) {
    boundState s = {};
    xBase* b = zSceneFindObject(xStrHash(name));
    if (b == nullptr || !xBaseIsEntity(b))
        return s;
    const xBound& bound = xEntFromBase(b)->bound;
    s = {true, bound.type, bound.box.box, bound.qcd};
    return s;
}

void captureBounds() {
    if (!sArmed)
        return;
    sArmed = false;
    sBounds = {};
    zScene* sc = globals.sceneCur;
    if (sc == nullptr)
        return;
    sBounds.sceneID = sc->sceneID;
    sBounds.crate1 = boundOf("CRATE 01");
    sBounds.crate2 = boundOf("CRATE 02");
    sBounds.figure = boundOf("DM01 FIGURE");
    xQCData all;
    xQuickCullForEverything(&all);
    for (int i = 0; i < sc->numEnts; i++) {
        // The player codes its bound in its own update.
        if (sc->ents[i] == globals.player.ent)
            continue;
        const xBound& b = sc->ents[i]->bound;
        if (b.type < XBOUND_TYPE_SPHERE || b.type > XBOUND_TYPE_OBB)
            continue;
        sBounds.typed++;
        xQCData fresh = b.qcd;
        xQuickCullForBound(&xqc_def_ctrl, &fresh, &b);
        if (std::memcmp(&fresh, &b.qcd, sizeof(fresh)) != 0)
            sBounds.offLattice++;
        if (std::memcmp(&all, &b.qcd, sizeof(all)) == 0)
            sBounds.everything++;
    }
}

sceneBounds playDemo(int frames) {
    hostAddShutdownHook(captureBounds);
    sArmed = true;
    sBounds = {};
    runConsole({"-nodraw", "-data=" QV27_DEMO_DIR, "-input=" QV27_DEMO_DIR "/DEMO.PAD",
                "-frames=" + std::to_string(frames)},
               [](int argc, char** argv) { zMain(argc, argv); });
    sArmed = false;
    return sBounds;
}

void expectVec(const xVec3& v, const xVec3& want) {
    EXPECT_NEAR(v.x, want.x, 1e-5f);
    EXPECT_NEAR(v.y, want.y, 1e-5f);
    EXPECT_NEAR(v.z, want.z, 1e-5f);
}

TEST(zMainDemoBounds, TheCratesAndTheFigureTakeTheirBoxesFromTheirModels) {
    QV27_NEEDS_DEMO();
    const sceneBounds s = playDemo(240);
    ASSERT_EQ(s.sceneID, xFourCC('D', 'M', '0', '1'));
    ASSERT_TRUE(s.crate1.found && s.crate2.found && s.figure.found);

    // The crate model is a unit cube around its origin.
    EXPECT_EQ(s.crate1.type, XBOUND_TYPE_OBB);
    expectVec(s.crate1.box.upper, {0.5f, 0.5f, 0.5f});
    expectVec(s.crate1.box.lower, {-0.5f, -0.5f, -0.5f});
    EXPECT_EQ(s.crate2.type, XBOUND_TYPE_OBB);
    expectVec(s.crate2.box.upper, {0.5f, 0.5f, 0.5f});
    // The figure's box holds it from the ground up (0 to 1.8), widened on every side by its
    // largest extent and one unit more: its animated collision reaches past its rest pose.
    EXPECT_EQ(s.figure.type, XBOUND_TYPE_OBB);
    EXPECT_NEAR(s.figure.box.lower.y, -2.8f, 1e-4f);
    EXPECT_NEAR(s.figure.box.upper.y, 1.8f + 2.8f, 1e-4f);

    // Real codes: the crates, 8 apart on x (the lattice's cells are under half a unit
    // there), share no cell on x.
    xQCData all;
    xQuickCullForEverything(&all);
    EXPECT_NE(std::memcmp(&s.crate1.qcd, &all, sizeof(all)), 0);
    EXPECT_LT(s.crate1.qcd.xmin, s.crate1.qcd.xmax);
    EXPECT_EQ(xQuickCullIsects(&s.crate1.qcd, &s.crate2.qcd), 0u);
    EXPECT_GT(s.crate1.qcd.xmin, s.crate2.qcd.xmax);

    // Every shaped bound of the scene is coded on the scene's lattice.
    EXPECT_GE(s.typed, 4);
    EXPECT_EQ(s.offLattice, 0);
    EXPECT_EQ(s.everything, 0);
}

} // namespace
