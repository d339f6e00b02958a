/*
 * Tests entity drawing, culling and the surface pipeline set-up against stubbed game hooks. The
 * entityRender fixture starts the test kit, opens a camera update, records every entity the
 * lightAddLocal hook receives, and places a one-bone model's bound in view, above it or behind the
 * camera. A draw is detected only by the model's light kit becoming gLastLightKit. The
 * surfacePipeline fixture installs a surfacePipe hook that hands back a configurable pipe, then
 * checks the texture, restore flag and UV globals that xEntSetupPipeline and xEntRestorePipeline
 * leave behind. Both fixtures clear the hooks in TearDown so no test sees another's.
 */
#include "core/entity/xEnt.h"

#include "core/fx/xFX.h"
#include "core/model/xLightKit.h"
#include "core/model/xModel.h"
#include "core/surface/xSurface.h"

#include "testKit.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Entities passed to the lightAddLocal hook, in call order; each case clears it, so its size tells
// whether xEntRender queued the entity.
std::vector<xEnt*> sLit;

void lightAddLocal(xEnt* e) {
    sLit.push_back(e);
}

// Where a test puts the model's box: in front of the camera, out above the view with the
// ground below in view, or behind the camera with the ground too.
enum class place { inView, aboveView, behind };

// A one-bone model drawn through the real culling against a camera at the origin looking
// along +z; an instance that is drawn makes its light kit the current one.
class entityRender : public ::testing::Test {
  protected:
    xModelInstance model{};
    xMat4x3 mats[2]{};
    xEnt ent{};
    xEntShadow shadow{};
    char kitBytes = 0;
    // Points at a single char: the tests only compare this address with gLastLightKit and never
    // read through it.
    xLightKit* kit = reinterpret_cast<xLightKit*>(&kitBytes);
    qv27test::testCamera* cam = nullptr;

    void SetUp() override {
        ASSERT_TRUE(qv27test::startKit());
        cam = new qv27test::testCamera(32, 32);
        // Drawing needs an open camera update; the camera is deleted in TearDown.
        ASSERT_EQ(RwCameraBeginUpdate(cam->camera), cam->camera);
        xEntGameHooks hooks{};
        hooks.lightAddLocal = lightAddLocal;
        xEntSetGameHooks(hooks);
        sLit.clear();
        // Both matrices become an identity rotation at the origin; only the first is used since
        // BoneCount is 1.
        for (xMat4x3& m : mats) {
            m = {};
            m.right.x = m.up.y = m.at.z = 1.0f;
        }
        model.Mat = mats;
        model.BoneCount = 1;
        model.Flags = XMODEL_BOUNDED;
        model.Alpha = 1.0f;
        model.RedMultiplier = model.GreenMultiplier = model.BlueMultiplier = 1.0f;
        model.LightKit = kit;
        put(place::inView);
        ent.model = &model;
        ent.flags = XENT_VISIBLE;
        // Clears the current light kit so drawn() is false until a render makes kit current.
        xLightKit_Enable(nullptr, nullptr);
    }
    void TearDown() override {
        xLightKit_Enable(nullptr, nullptr);
        xEntSetGameHooks({});
        delete cam;
    }
    void put(place where) {
        // The box spans x -1..1, y..y+1 and z-1..z+1: in view that is z 39..41 straight ahead,
        // above view y 100..101, behind z -11..-9.
        const float y = where == place::aboveView ? 100.0f : 0.0f;
        const float z = where == place::behind ? -10.0f : 40.0f;
        model.Bound = {{1.0f, y + 1.0f, z + 1.0f}, {-1.0f, y, z - 1.0f}};
        model.ChainBound = model.Bound;
    }
    bool drawn() const { return gLastLightKit == kit; }
    // The result sits in the top two bits; the cast drops anything above bit 7 after the shift.
    uint8_t cullResult() const { return static_cast<uint8_t>(ent.eventCullState >> 6); }
};

} // namespace

TEST_F(entityRender, CullsWithTheShadowForThePlayerAndShadowedEnemies) {
    const struct {
        uint8_t type;
        uint8_t flags;
        bool hasShadow;
        place where;
        bool drawn, queued;
        uint8_t cull;
    } cases[] = {
        // The player: body and shadow in view; body out but shadow in; both out.
        {3, XENT_VISIBLE, false, place::inView, true, true, 0},
        {3, XENT_VISIBLE, false, place::aboveView, false, true, 0},
        {3, XENT_VISIBLE, false, place::behind, false, false, 1},
        // An enemy with a shadow record behaves the same.
        {43, XENT_VISIBLE, true, place::inView, true, true, 0},
        {43, XENT_VISIBLE, true, place::aboveView, false, true, 0},
        {43, XENT_VISIBLE, true, place::behind, false, false, 1},
        // An enemy without one is drawn but never queued.
        {43, XENT_VISIBLE, false, place::inView, true, false, 0},
        {43, XENT_VISIBLE, false, place::aboveView, false, false, 0},
        // Flag 0x40 makes an enemy an ordinary entity: plain culling, no queue.
        {43, XENT_VISIBLE | 0x40, true, place::inView, true, false, 0},
        {43, XENT_VISIBLE | 0x40, true, place::aboveView, false, false, 1},
        // Any other entity: plain culling, shadow ignored.
        {6, XENT_VISIBLE, true, place::inView, true, false, 0},
        {6, XENT_VISIBLE, true, place::aboveView, false, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << int(c.type) << " flags " << int(c.flags) << " place " << int(c.where));
        sLit.clear();
        xLightKit_Enable(nullptr, nullptr);
        ent.base.baseType = c.type;
        ent.flags = c.flags;
        ent.shadow = c.hasShadow ? &shadow : nullptr;
        ent.eventCullState = 0xBF; // a previous result and other bits
        put(c.where);
        xEntRender(&ent);
        EXPECT_EQ(drawn(), c.drawn);
        EXPECT_EQ(sLit.size(), c.queued ? 1u : 0u);
        EXPECT_EQ(cullResult(), c.cull);
        EXPECT_EQ(ent.eventCullState & 0x3F, 0x3F);
    }
}

TEST_F(entityRender, InvisibleHiddenOrModelLessDrawsNothing) {
    ent.base.baseType = 3;
    // For each of these flag sets the cull byte stays 0x40, showing rendering returns before any
    // culling.
    for (uint8_t flags : {0x00, 0x81, 0x05, 0x04}) {
        ent.flags = flags;
        ent.eventCullState = 0x40;
        xEntRender(&ent);
        EXPECT_EQ(ent.eventCullState, 0x40) << int(flags); // untouched
    }
    ent.flags = XENT_VISIBLE;
    // A hidden model and then a missing model: neither makes the kit current nor queues the
    // entity.
    model.Flags = XMODEL_BOUNDED | XMODEL_HIDDEN;
    xEntRender(&ent);
    model.Flags = XMODEL_BOUNDED;
    ent.model = nullptr;
    xEntRender(&ent);
    EXPECT_FALSE(drawn());
    EXPECT_TRUE(sLit.empty());
}

TEST_F(entityRender, LoadModelReusesTheGivenInstance) {
    xModelInstance reuse{};
    EXPECT_EQ(xEntLoadModel(&ent, nullptr, &reuse), &reuse);
    EXPECT_EQ(ent.model, &reuse);
    // With a null entity the given instance is still returned and the earlier entity keeps its
    // model.
    EXPECT_EQ(xEntLoadModel(nullptr, nullptr, &model), &model);
    EXPECT_EQ(ent.model, &reuse);
}

// ---- Surface pipeline ----

namespace {

// What the surfacePipe hook copies out on each call; sHasProps is its return value.
xEntSurfacePipe sPipe;
bool sHasProps = true;

bool surfacePipe(const xSurface*, xEntSurfacePipe* out) {
    *out = sPipe;
    return sHasProps;
}

// Three distinct fake texture addresses, used only for pointer comparison.
RwTexture* texture(int n) {
    static char textures[3];
    return reinterpret_cast<RwTexture*>(&textures[n]);
}

class surfacePipeline : public ::testing::Test {
  protected:
    xSurface surface{};
    // Aliases the surface's address; the pipeline functions only receive it.
    RpAtomic* atomic = reinterpret_cast<RpAtomic*>(&surface);

    void SetUp() override {
        xEntGameHooks hooks{};
        hooks.surfacePipe = surfacePipe;
        xEntSetGameHooks(hooks);
        sPipe = xEntSurfacePipe{};
        sHasProps = true;
        // texture(2) and a translation of 9 are markers: a test that still sees them after set-up
        // knows set-up left those globals alone.
        setMaterialTextureRestore = false;
        xFXanimUV2PSetTexture(texture(2));
        xFXanimUVTrans[0] = xFXanimUV2PTrans[0] = 9.0f;
    }
    void TearDown() override {
        xEntSetGameHooks({});
        xFXanimUV2PSetTexture(nullptr);
    }
};

} // namespace

TEST_F(surfacePipeline, FirstFlipBookSwapsTheTextureUntilRestoredOnce) {
    sPipe.flipFlags = 0x1;
    sPipe.flipTexture[0] = texture(0);
    xEntSetupPipeline(&surface, atomic);
    EXPECT_TRUE(setMaterialTextureRestore);
    // The marker texture is replaced by nullptr because only the first flip-book flag is set.
    EXPECT_EQ(xFXanimUV2PTexture, nullptr); // no second layer
    xEntRestorePipeline(&surface, atomic);
    EXPECT_FALSE(setMaterialTextureRestore);
    xEntRestorePipeline(&surface, atomic); // nothing left to restore
    EXPECT_FALSE(setMaterialTextureRestore);

    // A flip-book frame without a texture swaps nothing.
    sPipe.flipTexture[0] = nullptr;
    xEntSetupPipeline(&surface, atomic);
    EXPECT_FALSE(setMaterialTextureRestore);
}

TEST_F(surfacePipeline, SecondLayerTextureComesFromTheSecondFlipBookElseTheLayer) {
    const struct {
        uint32_t flip, transform;
        RwTexture* expected;
    } cases[] = {
        {0x2, 0x0, texture(1)}, {0x2, 0x2, texture(1)}, {0x0, 0x2, texture(0)},
        {0x1, 0x1, nullptr},    {0x0, 0x0, nullptr},
    };
    for (const auto& c : cases) {
        sPipe.flipFlags = c.flip;
        sPipe.transformFlags = c.transform;
        sPipe.flipTexture[1] = texture(1);
        sPipe.secondLayerTexture = texture(0);
        xEntSetupPipeline(&surface, atomic);
        EXPECT_EQ(xFXanimUV2PTexture, c.expected) << c.flip << " " << c.transform;
    }
}

TEST_F(surfacePipeline, TransformLayersFillTheUVGlobals) {
    sPipe.transformFlags = 0x1;
    sPipe.layer[0] = {{0.25f, 0.5f}, {2.0f, 3.0f}, 90.0f};
    sPipe.layer[1] = {{0.75f, 0.125f}, {4.0f, 5.0f}, 0.0f};
    xEntSetupPipeline(&surface, atomic);
    EXPECT_EQ(xFXanimUVTrans[0], 0.25f);
    EXPECT_EQ(xFXanimUVTrans[1], 0.5f);
    EXPECT_EQ(xFXanimUVScale[0], 2.0f);
    EXPECT_EQ(xFXanimUVScale[1], 3.0f);
    // A 90 degree layer rotation gives row 0 as (cos, -sin) = (0, -1) and row 1 as (sin, cos) =
    // (1, 0).
    EXPECT_NEAR(xFXanimUVRotMat0[0], 0.0f, 1e-6f);  // cos 90
    EXPECT_NEAR(xFXanimUVRotMat0[1], -1.0f, 1e-6f); // -sin 90
    EXPECT_NEAR(xFXanimUVRotMat1[0], 1.0f, 1e-6f);
    EXPECT_NEAR(xFXanimUVRotMat1[1], 0.0f, 1e-6f);
    // Both layers are filled whichever flag is set.
    EXPECT_EQ(xFXanimUV2PTrans[0], 0.75f);
    EXPECT_EQ(xFXanimUV2PScale[1], 5.0f);
    EXPECT_EQ(xFXanimUV2PRotMat0[0], 1.0f);
    EXPECT_FALSE(setMaterialTextureRestore);
}

TEST_F(surfacePipeline, WithoutSurfaceOrPropertiesNothingChanges) {
    sPipe.flipFlags = 0x3;
    sPipe.transformFlags = 0x3;
    sPipe.flipTexture[0] = texture(0);
    // Set beforehand so that set-up with a null surface visibly clears it.
    setMaterialTextureRestore = true;
    xEntSetupPipeline(nullptr, atomic);
    EXPECT_FALSE(setMaterialTextureRestore);
    sHasProps = false;
    xEntSetupPipeline(&surface, atomic);
    EXPECT_FALSE(setMaterialTextureRestore);
    // Without properties the markers from SetUp survive, so nothing was written.
    EXPECT_EQ(xFXanimUV2PTexture, texture(2));
    EXPECT_EQ(xFXanimUVTrans[0], 9.0f);
}
