// The environment with the scene's surfaces: mappers registered at init, the entity world
// box, the light-kit event and the textures world materials take from surfaces.
#include "game/env/zEnv.h"

#include "../assetPackTest.h"
#include "core/entity/xEnt.h"
#include "core/env/xEnv.h"
#include "core/group/xGroup.h"
#include "core/surface/xSurface.h"
#include "game/scene/zScene.h"
#include "game/surface/zSurface.h"
#include "game/zGlobals.h"
#include "host/gfx/hostRpClump.h"
#include "host/gfx/hostRwRaster.h"
#include "platform/env/iEnv.h"

#include <gtest/gtest.h>

#include <memory>

using namespace assetpack;

namespace {

// Textures: each asset becomes a texture of its own (no pixels: the tests look at which
// texture a material holds).
PKRAssetType textureRow() {
    // Each RWTX asset is turned into a fresh RwTexture and reports sizeof(RwTexture) as its size,
    // so xSTFindAsset returns a distinct texture per name; unload destroys it again.
    PKRAssetType t = typeRow("RWTX");
    t.readXForm = [](void*, uint32_t, void*, uint32_t, uint32_t* outsize) -> void* {
        *outsize = sizeof(RwTexture);
        return RwTextureCreate(nullptr);
    };
    t.unload = [](void* data, uint32_t) { RwTextureDestroy(static_cast<RwTexture*>(data)); };
    return t;
}

// The pack's asset types are matched by their four-character tags; the surface, mapper, light-kit
// and environment rows are typeRow defaults, and the last, empty row closes the list.
const PKRAssetType sTypes[] = {typeRow("SURF"), typeRow("MAPR"), typeRow("LKIT"),
                               typeRow("ENV "), textureRow(),    PKRAssetType{}};

bytes envAsset(uint32_t flags) {
    bytes b;
    // Id hash, base type 5, base flags 1, then padding and the given flags; these fields come
    // before the bounding box.
    b.u32(xStrHash("ENV")).u8(5).u8(0).u16(1).zero(20).u32(0).u32(0).u32(flags).zero(28);
    // The entity box as lower x, y, z then upper x, y, z;
    // InitRegistersTheMappersAndGrowsTheEntityBox expects exactly these six values back from
    // xEntGetAllEntsBox.
    b.f32(-30).f32(-5).f32(-40).f32(30).f32(20).f32(50);
    return b;
}

// A surface whose first flip-book is on, at 4 frames a second.
bytes flipSurface(const char* name) {
    bytes b;
    // The record is 440 bytes in all (8 of header, 432 zeroed); SetLightkitTakesOnlyALightKit
    // passes the same 440 as the asset size.
    b.u32(xStrHash(name)).u8(26).u8(0).u16(1).zero(440 - 8);
    b.putF32(16, 1.0f);
    b.v[276] = 1;
    b.putU32(52, 0x1);
    b.putF32(64, 4.0f);
    return b;
}

// Each test gets a freshly cleared scene, a pack with one surface, one mapper, one light kit and
// two textures, and an environment built from envAsset(0).
class zEnvSurfaceTest : public fixture {
  protected:
    std::unique_ptr<zScene> scene = std::make_unique<zScene>();
    bytes env = envAsset(0);
    _zEnv obj{};

    void SetUp() override {
        fixture::SetUp();
        *scene = zScene{};
        globals.sceneCur = scene.get();
        // The scene is current before entity init, and zEnvInit runs only after load and
        // zSurfaceInit, so the mapper and the WATER surface can be found when the environment
        // registers them.
        xEntSceneInit();
        bytes m;
        // The mapper ties material index 2 to the WATER surface; index 1 is absent from it, so it
        // falls back to the default surface.
        m.u32(xStrHash("MAP")).u32(1).u32(xStrHash("WATER")).u32(2);
        load({asset("WATER", "SURF", flipSurface("WATER").v), asset("MAP", "MAPR", m.v),
              asset("KIT", "LKIT", bytes().zero(16).v), asset("TEX A", "RWTX", bytes().zero(4).v),
              asset("TEX B", "RWTX", bytes().zero(4).v)},
             sTypes);
        zSurfaceInit();
        zEnvInit(&obj, xAssetView(env.v.data(), uint32_t(env.v.size())));
    }
    void TearDown() override {
        globals.sceneCur = nullptr;
        zSurfaceExit(); // the surfaces lay in the test's pack and heap
        fixture::TearDown();
    }
};

TEST_F(zEnvSurfaceTest, InitRegistersTheMappersAndGrowsTheEntityBox) {
    EXPECT_EQ(scene->envObject, &obj);
    EXPECT_EQ(zSurfaceGetSurface(2u), xSurfaceGetByName("WATER"));
    EXPECT_EQ(zSurfaceGetSurface(1u), zSurfaceGetDefault());
    const xBox* box = xEntGetAllEntsBox();
    EXPECT_EQ(box->lower.x, -30.0f);
    EXPECT_EQ(box->lower.y, -5.0f);
    EXPECT_EQ(box->lower.z, -40.0f);
    EXPECT_EQ(box->upper.x, 30.0f);
    EXPECT_EQ(box->upper.y, 20.0f);
    EXPECT_EQ(box->upper.z, 50.0f);
}

TEST_F(zEnvSurfaceTest, AWorldMaterialTakesTheFlipBooksCurrentItem) {
    bytes g;
    // A group of three items, 100, 101 and 102, used as the flip-book's frames.
    g.u32(0x47525031).u8(17).u8(0).u16(1).u16(3).u16(0).u32(100).u32(101).u32(102);
    xGroup group{};
    xGroupInit(&group.base, xAssetView(g.v.data(), uint32_t(g.v.size())));
    group.base.kind = &xGroupKind;
    xSurface* water = xSurfaceGetByName("WATER");
    // Before any group reaches the surface, material 2 has no texture id to give.
    EXPECT_EQ(zEnvMaterialTextureID(2), 0u) << "no group yet";
    float p[4] = {0, 0, 0, 0};
    // Handing the group to the water surface as the event's widget makes its first item, 100, the
    // current one.
    zSurfaceEventCB(nullptr, &water->base, 247, p, xParamWidget::fromObject(&group.base), 0);
    EXPECT_EQ(zEnvMaterialTextureID(2), 100u);
    // Half a second at 4 frames a second advances two frames, from item 0 to item 2, so the id
    // becomes 102.
    zSurfaceUpdate(&water->base, nullptr, 0.5f);
    EXPECT_EQ(zEnvMaterialTextureID(2), 102u);
    EXPECT_EQ(zEnvMaterialTextureID(1), 0u) << "the default surface animates nothing";
    // Frame 3 indexes past the three items, which yields 0 rather than an item.
    zSurfaceGetProps(water)->texanim[0].frame = 3; // past the group's items
    EXPECT_EQ(zEnvMaterialTextureID(2), 0u);
    zSurfaceGetProps(water)->texanim[0].frame = 1;
    p[3] = 0.0f;
    // With p[3] set to 0 this event turns the first flip-book off, after which the material again
    // gets 0.
    zSurfaceEventCB(nullptr, &water->base, 242, p, xParamWidget::none(), 0);
    EXPECT_EQ(zEnvMaterialTextureID(2), 0u) << "a flip-book switched off";
}

TEST_F(zEnvSurfaceTest, SetLightkitTakesOnlyALightKit) {
    xEnv xenv{};
    // The current xEnv is swapped for a local one and put back at the end, so the event writes its
    // light kit where the test can read it.
    xEnv* was = gCurXEnv;
    gCurXEnv = &xenv;
    uint32_t size = 0;
    void* kit = xSTFindAsset(xStrHash("KIT"), &size);
    void* surf = xSTFindAsset(xStrHash("WATER"), &size);
    ASSERT_NE(kit, nullptr);
    // Passing the WATER surface asset as the widget leaves the light kit unset, since that asset
    // is not a light kit.
    zEnvEventCB(nullptr, &obj.base, 532, nullptr, xParamWidget::fromAsset(surf, 440),
                xStrHash("WATER"));
    EXPECT_EQ(xenv.lightKit, nullptr);
    zEnvEventCB(nullptr, &obj.base, 532, nullptr, xParamWidget::fromAsset(kit, 16),
                xStrHash("KIT"));
    EXPECT_EQ(static_cast<void*>(xenv.lightKit), kit);
    gCurXEnv = was;
}

TEST_F(zEnvSurfaceTest, ResetEnablesFromTheAsset) {
    // The object is disabled first so the reset event can be seen to enable it again from the
    // asset's flags.
    xBaseDisable(&obj.base);
    zEnvEventCB(nullptr, &obj.base, 10, nullptr, xParamWidget::none(), 0);
    EXPECT_TRUE(xBaseIsEnabled(&obj.base));
}

} // namespace

// The level's materials stand as the world's: the one mapped to the water takes the
// flip-book's current texture each time the environment is drawn; the others keep theirs.
TEST_F(zEnvSurfaceTest, DrawingGivesTheMappedLevelMaterialTheFlipBooksTexture) {
    // A group of two items naming the TEX A and TEX B textures by hash.
    bytes g;
    g.u32(0x47525032)
        .u8(17)
        .u8(0)
        .u16(1)
        .u16(2)
        .u16(0)
        .u32(xStrHash("TEX A"))
        .u32(xStrHash("TEX B"));
    xGroup group{};
    xGroupInit(&group.base, xAssetView(g.v.data(), uint32_t(g.v.size())));
    group.base.kind = &xGroupKind;
    xSurface* water = xSurfaceGetByName("WATER");
    float p[4] = {0, 0, 0, 0};
    zSurfaceEventCB(nullptr, &water->base, 247, p, xParamWidget::fromObject(&group.base), 0);

    // Three materials stand in as the level's; only index 2 is mapped to WATER.
    RpMaterial* mats[3] = {RpMaterialCreate(), RpMaterialCreate(), RpMaterialCreate()};
    xEnv xenv{};
    // Pointing geom at the embedded ienv is what lets zEnvRender find the material list.
    xenv.geom = &xenv.ienv;
    xenv.ienv.materials = mats;
    xenv.ienv.materialCount = 3;
    auto* a = static_cast<RwTexture*>(xSTFindAsset(xStrHash("TEX A"), nullptr));
    auto* b = static_cast<RwTexture*>(xSTFindAsset(xStrHash("TEX B"), nullptr));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);

    zEnvRender(&xenv);
    EXPECT_EQ(mats[2]->texture, a);
    EXPECT_EQ(mats[0]->texture, nullptr);
    EXPECT_EQ(mats[1]->texture, nullptr);
    // 0.25 seconds at 4 frames a second is exactly one frame, from TEX A to TEX B.
    zSurfaceUpdate(&water->base, nullptr, 0.25f); // one frame at 4 a second
    zEnvRender(&xenv);
    EXPECT_EQ(mats[2]->texture, b);
    // A second frame wraps past the two items back to index 0, TEX A.
    zSurfaceUpdate(&water->base, nullptr, 0.25f); // and round to the first
    zEnvRender(&xenv);
    EXPECT_EQ(mats[2]->texture, a);
    for (RpMaterial* m : mats)
        RpMaterialDestroy(m);
}
