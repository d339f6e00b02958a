// Blob-shadow rasters from the "SHDW" tables: the default texture, an entry's texture and
// flags, a model looked up once, and a table whose count claims more entries than its bytes
// hold.
#include "core/fx/xShadowSimple.h"

#include "core/entity/xEnt.h"
#include "core/model/xModel.h"
#include "game/assetPackTest.h"
#include "host/gfx/hostRwRaster.h"
#include "testKit.h"

using namespace assetpack;

namespace {

// Each texture asset becomes a texture over a 2 x 2 raster.
void* readTexture(void*, uint32_t, void*, uint32_t, uint32_t* outsize) {
    RwRaster* r = RwRasterCreate(2, 2, 32, rwRASTERTYPETEXTURE | rwRASTERFORMAT8888);
    *outsize = sizeof(RwTexture);
    return RwTextureCreate(r);
}
void unloadTexture(void* data, uint32_t) {
    RwTextureDestroy(static_cast<RwTexture*>(data));
}

const PKRAssetType kTypes[] = {
    {code("RWTX"), readTexture, nullptr, unloadTexture},
    typeRow("SHDW"),
    {},
};

RwRaster* rasterOf(const char* name) {
    auto* t = static_cast<RwTexture*>(xSTFindAsset(xStrHash(name), nullptr));
    return t != nullptr ? t->raster : nullptr;
}

class shadowTable : public fixture {
  protected:
    void SetUp() override {
        fixture::SetUp();
        ASSERT_TRUE(qv27test::startKit(64, 64));
    }
};

} // namespace

TEST_F(shadowTable, EntriesPickRasterAndFlagsOnceAModel) {
    // First table: model 0x111 with texture 0 (the default; its flags are not applied),
    // model 0x222 with "dots" and flags 0x10018 (low half 0x18), then a count of 3 over
    // only two entries' bytes, so the third entry is not there to read.
    bytes a;
    a.u32(3).u32(0x111).u32(0).u32(0x10).u32(0x222).u32(xStrHash("dots")).u32(0x10018);
    // Second table: an entry for 0x111 that the first table already decided, and one for a
    // texture that is not loaded.
    bytes b;
    b.u32(2).u32(0x111).u32(xStrHash("dots")).u32(0x2).u32(0x444).u32(0x9999).u32(0x8);
    load({asset("shadow_round", "RWTX", {0}), asset("dots", "RWTX", {0}),
          asset("table a", "SHDW", a.v), asset("table b", "SHDW", b.v)},
         kTypes);
    xShadowSimple_Init();
    RwRaster* round = rasterOf("shadow_round");
    ASSERT_NE(round, nullptr);
    EXPECT_EQ(xShadowSimple_DefaultRaster(), round);

    const struct {
        uint32_t model;
        RwRaster* raster;
        uint16_t flags;
    } rows[] = {
        {0x111, round, 0x01},
        {0x222, rasterOf("dots"), 0x19},
        {0x444, round, 0x01}, // its texture is missing: default, no flags
        {0x555, round, 0x01}, // in no table
    };
    for (const auto& r : rows) {
        xModelInstance model{};
        model.ModelID = r.model;
        xEnt ent{};
        ent.model = &model;
        xShadowSimpleCache cache;
        xShadowSimple_CacheInit(&cache, &ent, 80);
        EXPECT_EQ(cache.raster, r.raster) << std::hex << r.model;
        EXPECT_EQ(cache.flags, r.flags) << std::hex << r.model;
        EXPECT_EQ(cache.alpha, 80);
        EXPECT_EQ(cache.owner, &ent);
        EXPECT_EQ(cache.floorHeight, XSHADOWSIMPLE_NONE);
        EXPECT_EQ(model.ShadowRaster, r.raster);
        EXPECT_EQ(model.ShadowRasterKnown, 1);

        // Looked up once: a second cache takes the model's raster, and no entry flags.
        xShadowSimpleCache again;
        xShadowSimple_CacheInit(&again, &ent, 40);
        EXPECT_EQ(again.raster, r.raster);
        EXPECT_EQ(again.flags, XSHADOWSIMPLE_COLLIDE_NOW);
    }

    // An entity without a model gets no raster.
    xEnt bare{};
    xShadowSimpleCache cache;
    xShadowSimple_CacheInit(&cache, &bare, 80);
    EXPECT_EQ(cache.raster, nullptr);
}

TEST_F(shadowTable, WithoutTheDefaultTextureTheDefaultRasterIsNull) {
    bytes a;
    a.u32(1).u32(0x111).u32(0).u32(0);
    load({asset("table a", "SHDW", a.v)}, kTypes);
    xShadowSimple_Init();
    EXPECT_EQ(xShadowSimple_DefaultRaster(), nullptr);
    xShadowSimpleCache cache;
    xShadowSimple_CacheInit_Expert(&cache, nullptr, 80);
    EXPECT_EQ(cache.raster, nullptr);
}
