// Lens flares: sources resolved at scene enter into one flare per target, the distance and
// cone fades, elements placed along the line through the screen centre, hidden flares not
// drawn, and records too short for their fields left alone.
#include "core/fx/xScrFxLensFlare.h"

#include "core/entity/xEnt.h"
#include "core/group/xGroup.h"
#include "core/model/xModel.h"
#include "game/assetPackTest.h"
#include "host/gfx/hostRwFrame.h"
#include "platform/render/iScrFX.h"
#include "testKit.h"

#include <cmath>
#include <map>

using namespace assetpack;

namespace {

// Used only to turn the test angles from degrees into radians for sin and cos.
constexpr float PI = 3.14159265358979f;

// Each texture asset becomes a white 4 x 4 texture.
void* readTexture(void*, uint32_t, void*, uint32_t, uint32_t* outsize) {
    // Loader callback for texture assets. The asset's bytes are ignored: each one becomes a 4 x 4
    // 32-bit raster with every byte 255, wrapped in a texture, and the size reported is that of
    // RwTexture.
    RwRaster* r = RwRasterCreate(4, 4, 32, rwRASTERTYPETEXTURE | rwRASTERFORMAT8888);
    std::memset(r->pixels, 255, 4 * 4 * 4);
    *outsize = sizeof(RwTexture);
    return RwTextureCreate(r);
}
void unloadTexture(void* data, uint32_t) {
    // Destroys the texture that readTexture returned for the same asset.
    RwTextureDestroy(static_cast<RwTexture*>(data));
}
// The asset types the pack can hold in these tests. Textures go through the two callbacks above,
// the other two types through typeRow, and the empty row ends the table.
const PKRAssetType kTypes[] = {
    {code("RWTX"), readTexture, nullptr, unloadTexture}, typeRow("DYNA"), typeRow("MRKR"), {}};

// The 16-byte header shared by the dynamic records: the name's hash as id, two zero bytes, a zero
// half-word, the type hash, the version and a zero half-word.
bytes dynHeader(const char* name, uint32_t typeHash, uint16_t version) {
    bytes b;
    b.u32(xStrHash(name)).u8(0).u8(0).u16(0).u32(typeHash).u16(version).u16(0);
    return b;
}

// A lens flare source: header, target id, element id, three zero words, intensity, cone angle in
// degrees and a fade word, 48 bytes in all. The version defaults to 3, the only one counted, as
// shown by OnlyVersion3SourcesCountAndTargetsPast128GetNone.
std::vector<uint8_t> source(const char* name, uint32_t target, uint32_t elements, float intensity,
                            float cone, uint32_t fade, uint16_t version = 3) {
    bytes b = dynHeader(name, LENSFLARE_SOURCE_HASH, version);
    b.u32(target).u32(elements).u32(0).u32(0).u32(0).f32(intensity).f32(cone).u32(fade);
    return b.v;
}

// An element record, 60 bytes: texture hash (0 when none is named), a zero word, the place along
// the flare line, the scale written twice, the floats 0, 0, 1, 1, four colour bytes, three pad
// bytes and the shape byte. The drawing test places 1 on the flare, -1 mirrored and 0 at the
// centre.
std::vector<uint8_t> element(const char* name, const char* texture, float along, float scale,
                             uint8_t shape = 0) {
    bytes b = dynHeader(name, xStrHash("effect:Lens Flare Element"), 1);
    b.u32(texture ? xStrHash(texture) : 0).u32(0).f32(along).f32(scale).f32(scale);
    b.f32(0).f32(0).f32(1).f32(1);
    b.u8(0).u8(255).u8(255).u8(255).zero(3).u8(shape);
    return b.v;
}

// A parameter record: header, the near and far distances of the distance fade, and two zero
// floats; 32 bytes.
std::vector<uint8_t> params(const char* name, float nearDist, float farDist) {
    bytes b = dynHeader(name, LENSFLARE_PARAMS_HASH, 1);
    b.f32(nearDist).f32(farDist).f32(0).f32(0);
    return b.v;
}

// A location marker: header and position, 28 bytes.
std::vector<uint8_t> location(const char* name, xVec3 p) {
    bytes b = dynHeader(name, xStrHash("location"), 1);
    b.f32(p.x).f32(p.y).f32(p.z);
    return b.v;
}

// A pointer marker: header, position and heading in degrees, 32 bytes. A heading of 180 faces -z,
// as APointerMarkerGivesADirectionAndAGroupHoldingItselfIsWalkedOnce checks.
std::vector<uint8_t> pointer(const char* name, xVec3 p, float yaw) {
    bytes b = dynHeader(name, xStrHash("pointer"), 1);
    b.f32(p.x).f32(p.y).f32(p.z).f32(yaw);
    return b.v;
}

// A bare 12-byte position with no header. A marker made from it still becomes a target, but
// without a direction.
std::vector<uint8_t> position(xVec3 p) {
    bytes b;
    b.f32(p.x).f32(p.y).f32(p.z);
    return b.v;
}

// A group record: id, BT_GROUP, a zero byte, the half-word 1, the member count, a zero half-word,
// then one id per member.
std::vector<uint8_t> groupOf(const char* name, const std::vector<uint32_t>& ids) {
    bytes b;
    b.u32(xStrHash(name)).u8(BT_GROUP).u8(0).u16(1).u16(uint16_t(ids.size())).u16(0);
    for (uint32_t id : ids)
        b.u32(id);
    return b.v;
}

// The scene objects the flares may sit on.
std::map<uint32_t, xBase*> sObjects;
// Installed as the lens flare lookup in SetUp. An id missing from sObjects gives null, so a group
// that is not registered here resolves nothing.
xBase* findObject(uint32_t id) {
    auto it = sObjects.find(id);
    return it == sObjects.end() ? nullptr : it->second;
}

// An entity at pos whose model matrix looks along -z. Flares on it take their position from
// mat.pos and their direction from mat.at.
struct fakeEnt {
    xEnt ent{};
    xModelInstance model{};
    xMat4x3 mat{};
    fakeEnt(uint32_t id, xVec3 pos) {
        // ent.model and model.Mat point into this same object, so a copy would still point at the
        // original's members.
        ent.base.id = id;
        ent.base.baseFlags = XBASE_IS_ENTITY;
        ent.model = &model;
        model.Mat = &mat;
        mat.right = {1, 0, 0};
        mat.up = {0, 1, 0};
        mat.at = {0, 0, -1};
        mat.pos = pos;
    }
};

class lensFlares : public fixture {
  protected:
    qv27test::testCamera* cam = nullptr;
    // A 256-pixel square camera with view window 1 and far clip 500. The lookup is installed
    // before any scene enter, so sources can resolve their targets.
    void SetUp() override {
        fixture::SetUp();
        ASSERT_TRUE(qv27test::startKit(256, 256));
        cam = new qv27test::testCamera(256, 256);
        const RwV2d window = {1.0f, 1.0f};
        RwCameraSetViewWindow(cam->camera, &window);
        RwCameraSetFarClipPlane(cam->camera, 500.0f);
        sObjects.clear();
        xScrFxLensFlareSetFindObject(findObject);
    }
    // Scene exit runs before the lookup is removed and the camera deleted. sObjects is emptied so
    // that no test sees another test's objects.
    void TearDown() override {
        xScrFxLensFlare_SceneExit();
        xScrFxLensFlareSetFindObject(nullptr);
        sObjects.clear();
        delete cam;
        fixture::TearDown();
    }
    // Loads the pack and resolves the flares at once. Tests whose targets are groups must build
    // the groups from the open pack afterwards and enter the scene again.
    void enter(const std::vector<vjpAsset>& assets) {
        load(assets, kTypes);
        xScrFxLensFlare_SceneEnter();
    }
    float fade(int32_t i) { return xScrFxLensFlareFade(i, cam->camera); }
    // The screen is cleared to black with z cleared too, so any lit pixel after a render comes
    // from the flare.
    void clearScreen() {
        const RwRGBA black{0, 0, 0, 255};
        RwCameraClear(cam->camera, &black, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
    }
    // The sum of red, green and blue, from 0 to 765. The tests treat anything above 300 as lit by
    // a white element.
    int brightness(int x, int y) {
        const auto p = cam->pixel(x, y);
        return p[0] + p[1] + p[2];
    }
};

} // namespace

// Cone 20: full fade up to 20 degrees off the line of sight and 0 at 25, a quarter more. A flare
// at 26 degrees is skipped with exactly 0, and half way, at 22.5, the fade is about 0.53.
TEST_F(lensFlares, TheConeFadesFromItsAngleToAQuarterMoreAndSkipsBeyond) {
    // Flares without a direction measured against the line of sight (the camera looks
    // along +z from the origin): 10 units away at growing angles off it.
    const float angles[] = {0.0f, 20.0f, 22.5f, 25.0f, 26.0f};
    std::vector<vjpAsset> assets = {asset("glow", "DYNA", element("glow", "tex", 1, 0.1f))};
    for (int i = 0; i < 5; i++) {
        // Each marker sits 10 units from the camera, at its angle, in the x-z plane.
        const float a = angles[i] * PI / 180.0f;
        const std::string m = "m" + std::to_string(i), s = "s" + std::to_string(i);
        assets.push_back(
            asset(m, "MRKR", location(m.c_str(), {10 * std::sin(a), 0, 10 * std::cos(a)})));
        assets.push_back(
            asset(s, "DYNA", source(s.c_str(), xStrHash(m.c_str()), xStrHash("glow"), 1, 20, 0)));
    }
    enter(assets);
    ASSERT_EQ(xScrFxLensFlareCount(), 5);
    EXPECT_FLOAT_EQ(fade(0), 1.0f);
    EXPECT_NEAR(fade(1), 1.0f, 1e-3f);
    EXPECT_NEAR(fade(2), 0.53f, 0.01f);
    EXPECT_NEAR(fade(3), 0.0f, 1e-3f);
    EXPECT_EQ(fade(4), 0.0f);
}

TEST_F(lensFlares, TheDefaultDistanceFadeRunsFrom40To80AndAParameterRecordReplacesIt) {
    const float dist[] = {30, 40, 60, 79, 80, 100};
    std::vector<vjpAsset> assets = {asset("glow", "DYNA", element("glow", "tex", 1, 0.1f))};
    for (int i = 0; i < 6; i++) {
        const std::string m = "m" + std::to_string(i), s = "s" + std::to_string(i);
        assets.push_back(asset(m, "MRKR", location(m.c_str(), {0, 0, dist[i]})));
        assets.push_back(
            asset(s, "DYNA", source(s.c_str(), xStrHash(m.c_str()), xStrHash("glow"), 1, 20, 1)));
    }
    enter(assets);
    float n = 0, f = 0;
    xScrFxLensFlareParams(n, f);
    EXPECT_EQ(n, 40.0f);
    EXPECT_EQ(f, 80.0f);
    ASSERT_EQ(xScrFxLensFlareCount(), 6);
    // The fade is (far² - d²) / (far² - near²) with near 40 and far 80. A distance of 60 gives
    // 2800 / 4800 ≈ 0.583 and 79 gives 159 / 4800 ≈ 0.033; 40 and nearer give 1, 80 and beyond
    // give 0.
    const float want[] = {1.0f, 1.0f, (6400.0f - 3600.0f) / 4800.0f, (6400.0f - 6241.0f) / 4800.0f,
                          0.0f, 0.0f};
    for (int i = 0; i < 6; i++)
        EXPECT_NEAR(fade(i), want[i], 1e-4f) << dist[i];
}

TEST_F(lensFlares, TheLastParameterRecordWins) {
    // p1 and p2 both load. p2 comes later in the pack, so its 10 and 20 are in force.
    enter({asset("glow", "DYNA", element("glow", "tex", 1, 0.1f)),
           asset("p1", "DYNA", params("p1", 5, 10)), asset("p2", "DYNA", params("p2", 10, 20)),
           asset("m", "MRKR", location("m", {0, 0, 15})),
           asset("s", "DYNA", source("s", xStrHash("m"), xStrHash("glow"), 1, 20, 1))});
    float n = 0, f = 0;
    xScrFxLensFlareParams(n, f);
    EXPECT_EQ(n, 10.0f);
    EXPECT_EQ(f, 20.0f);
    ASSERT_EQ(xScrFxLensFlareCount(), 1);
    // At distance 15: (20² - 15²) / (20² - 10²) = 175 / 300 ≈ 0.583.
    EXPECT_NEAR(fade(0), (400.0f - 225.0f) / 300.0f, 1e-4f);
}

TEST_F(lensFlares, AGroupOfThreeEntitiesGivesThreeFlaresSharingOneElementList) {
    // The entities are registered by id before the pack loads, and the source targets the group
    // that holds them.
    fakeEnt a(0xE1, {1, 2, 30}), b(0xE2, {-1, 0, 40}), c(0xE3, {0, 5, 50});
    for (fakeEnt* e : {&a, &b, &c})
        sObjects[e->ent.base.id] = &e->ent.base;
    // Elements e1 and e3 use t1 and e2 uses t2. The element group lists them in the order e1, e2,
    // e3.
    enter({asset("t1", "RWTX", {0}), asset("t2", "RWTX", {0}),
           asset("e1", "DYNA", element("e1", "t1", 1, 0.1f)),
           asset("e2", "DYNA", element("e2", "t2", 0, 0.2f)),
           asset("e3", "DYNA", element("e3", "t1", -1, 0.1f)),
           asset("elements", "GRUP",
                 groupOf("elements", {xStrHash("e1"), xStrHash("e2"), xStrHash("e3")})),
           asset("ents", "GRUP", groupOf("ents", {0xE1, 0xE2, 0xE3})),
           asset("s", "DYNA", source("s", xStrHash("ents"), xStrHash("elements"), 0.75f, 20, 0))});
    // The groups are scene objects.
    xGroup elements{}, ents{};
    // (Made after the pack is open: they read their records from it.)
    ASSERT_EQ(xScrFxLensFlareCount(), 0) << "without the groups as objects nothing resolves";
    // Both groups are built from their pack records, given the group kind and registered. The
    // second scene enter then resolves the source through them.
    uint32_t size = 0;
    void* ge = xSTFindAsset(xStrHash("elements"), &size);
    xGroupInit(&elements.base, xAssetView(ge, size));
    elements.base.kind = &xGroupKind; // as the scene makes it
    void* gn = xSTFindAsset(xStrHash("ents"), &size);
    xGroupInit(&ents.base, xAssetView(gn, size));
    ents.base.kind = &xGroupKind; // as the scene makes it
    sObjects[elements.base.id] = &elements.base;
    sObjects[ents.base.id] = &ents.base;
    xScrFxLensFlare_SceneEnter();

    // One flare per entity of the target group, in group order.
    ASSERT_EQ(xScrFxLensFlareCount(), 3);
    xLensFlareInfo info[3];
    for (int i = 0; i < 3; i++)
        ASSERT_TRUE(xScrFxLensFlareGet(i, info[i]));
    const xVec3 want[3] = {{1, 2, 30}, {-1, 0, 40}, {0, 5, 50}};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(info[i].pos.x, want[i].x);
        EXPECT_EQ(info[i].pos.z, want[i].z);
        EXPECT_TRUE(info[i].hasDir);
        EXPECT_EQ(info[i].dir.z, -1.0f);
        EXPECT_EQ(info[i].baseIntensity, 0.75f);
        EXPECT_EQ(info[i].elements, 3);
        // Flares from one source share the same element list.
        EXPECT_EQ(info[i].list, info[0].list);
    }
    // One texture per flare: the element naming another one keeps no texture id.
    EXPECT_EQ(xScrFxLensFlareElementTexture(0, 0), xStrHash("t1"));
    // e2 names t2, while the flare's texture is t1 from e1, so e2's texture id is 0.
    EXPECT_EQ(xScrFxLensFlareElementTexture(0, 1), 0u);
    EXPECT_EQ(xScrFxLensFlareElementTexture(0, 2), xStrHash("t1"));
    // The flare texture became 8-bit palettised with a 32-bit palette.
    auto* t1 = static_cast<RwTexture*>(xSTFindAsset(xStrHash("t1"), nullptr));
    ASSERT_NE(t1, nullptr);
    // The mask 0xFF00 keeps the raster's format bits. readTexture created the raster as plain
    // 8888, so scene enter changed it.
    EXPECT_EQ(RwRasterGetFormat(RwTextureGetRaster(t1)) & 0xFF00,
              rwRASTERFORMATPAL8 | rwRASTERFORMAT8888);

    // Entities are read live: the table follows a moved entity after the next render.
    b.mat.pos = {7, 7, 70};
    // Rendering rereads the entity matrices, so flare 1 picks up b's new position.
    ASSERT_EQ(RwCameraBeginUpdate(cam->camera), cam->camera);
    xScrFxLensFlare_Render(cam->camera);
    RwCameraEndUpdate(cam->camera);
    ASSERT_TRUE(xScrFxLensFlareGet(1, info[1]));
    EXPECT_EQ(info[1].pos.z, 70.0f);
}

// s2 is version 2 and is skipped. s3 targets a group of 130 bare-position markers, and only the
// first 128 get a flare.
TEST_F(lensFlares, OnlyVersion3SourcesCountAndTargetsPast128GetNone) {
    std::vector<uint32_t> ids;
    std::vector<vjpAsset> assets = {asset("glow", "DYNA", element("glow", "tex", 1, 0.1f))};
    // Markers p0 to p129 sit at x = 0 to 129, 10 units ahead of the camera.
    for (int i = 0; i < 130; i++) {
        const std::string m = "p" + std::to_string(i);
        assets.push_back(asset(m, "MRKR", position({float(i), 0, 10})));
        ids.push_back(xStrHash(m.c_str()));
    }
    assets.push_back(asset("many", "GRUP", groupOf("many", ids)));
    assets.push_back(
        asset("s2", "DYNA", source("s2", xStrHash("p0"), xStrHash("glow"), 1, 20, 0, 2)));
    assets.push_back(
        asset("s3", "DYNA", source("s3", xStrHash("many"), xStrHash("glow"), 1, 20, 0)));
    load(assets, kTypes);
    uint32_t size = 0;
    xGroup many{};
    void* g = xSTFindAsset(xStrHash("many"), &size);
    xGroupInit(&many.base, xAssetView(g, size));
    many.base.kind = &xGroupKind; // as the scene makes it
    sObjects[many.base.id] = &many.base;
    xScrFxLensFlare_SceneEnter();
    ASSERT_EQ(xScrFxLensFlareCount(), 128);
    xLensFlareInfo last{};
    ASSERT_TRUE(xScrFxLensFlareGet(127, last));
    // Flare 127 comes from marker p127; p128 and p129 got none.
    EXPECT_EQ(last.pos.x, 127.0f);
    // A bare position gives the flare no direction.
    EXPECT_FALSE(last.hasDir);
}

TEST_F(lensFlares, ElementsSitAtTheCentreOnTheFlareAndMirroredAndAHiddenFlareDrawsNothing) {
    // The flare 3 units right of the line of sight at depth 10: on a 256-pixel screen with
    // view window 1 it shows at x = 128 - 0.3 x 128 = 89.6, mirrored at 166.4.
    enter({asset("tex", "RWTX", {0}), asset("on", "DYNA", element("on", "tex", 1, 0.03f)),
           asset("mirror", "DYNA", element("mirror", "tex", -1, 0.03f)),
           asset("centre", "DYNA", element("centre", "tex", 0, 0.03f, 1)),
           asset("els", "GRUP",
                 groupOf("els", {xStrHash("on"), xStrHash("mirror"), xStrHash("centre")})),
           asset("m", "MRKR", location("m", {3, 0, 10})),
           asset("s", "DYNA", source("s", xStrHash("m"), xStrHash("els"), 1, 60, 0))});
    // The element group is built and registered after the pack opens, then the scene is entered
    // again so the source resolves through it.
    uint32_t size = 0;
    xGroup els{};
    void* g = xSTFindAsset(xStrHash("els"), &size);
    xGroupInit(&els.base, xAssetView(g, size));
    els.base.kind = &xGroupKind; // as the scene makes it
    sObjects[els.base.id] = &els.base;
    xScrFxLensFlare_SceneEnter();
    ASSERT_EQ(xScrFxLensFlareCount(), 1);

    clearScreen();
    ASSERT_EQ(RwCameraBeginUpdate(cam->camera), cam->camera);
    xScrFxLensFlare_Render(cam->camera);
    RwCameraEndUpdate(cam->camera);
    // The on-flare element at x ≈ 89.6 is checked at 90, the mirrored one at 166, and the centre
    // element, which uses shape 1, at 128.
    EXPECT_GT(brightness(90, 128), 300);
    EXPECT_GT(brightness(166, 128), 300);
    EXPECT_GT(brightness(128, 128), 300);
    // A point 28 rows off the line, and points at x 60 and 200 beyond the outer elements, stay
    // black because elements of scale 0.03 are small.
    EXPECT_EQ(brightness(90, 100), 0);
    EXPECT_EQ(brightness(60, 128), 0);
    EXPECT_EQ(brightness(200, 128), 0);
    // After rendering, the module leaves no flare texture set.
    EXPECT_EQ(gxFlareTexture, nullptr);

    // An opaque wall at depth 5 over the whole screen hides the flare.
    clearScreen();
    ASSERT_EQ(RwCameraBeginUpdate(cam->camera), cam->camera);
    // The wall is drawn untextured with z writes and z tests on, so at depth 5 it lies in front of
    // the flare at 10.
    RwRenderStateSet(rwRENDERSTATEZWRITEENABLE, rwIntState(1));
    RwRenderStateSet(rwRENDERSTATEZTESTENABLE, rwIntState(1));
    RwRenderStateSet(rwRENDERSTATETEXTURERASTER, nullptr);
    RwIm3DVertex wall[4];
    const float c[4][2] = {{-20, -20}, {20, -20}, {-20, 20}, {20, 20}};
    for (int i = 0; i < 4; i++) {
        RwIm3DVertexSetPos(&wall[i], c[i][0], c[i][1], 5);
        RwIm3DVertexSetRGBA(&wall[i], 10, 10, 10, 255);
    }
    ASSERT_NE(RwIm3DTransform(wall, 4, nullptr, rwIM3D_VERTEXXYZ | rwIM3D_VERTEXRGBA), nullptr);
    RwIm3DRenderPrimitive(rwPRIMTYPETRISTRIP);
    RwIm3DEnd();
    // The whole picture is compared, so the hidden flare must change no pixel.
    const std::vector<uint8_t> before = cam->picture();
    xScrFxLensFlare_Render(cam->camera);
    RwCameraEndUpdate(cam->camera);
    EXPECT_EQ(cam->picture(), before);
}

TEST_F(lensFlares, RecordsTooShortForTheirFieldsAreLeftAlone) {
    // A source cut before its fade word, an element cut before its shape, markers cut
    // before their place and heading, a parameter record cut before its far distance, an
    // 8-byte asset with no type word: none is read past.
    bytes shortSource;
    shortSource.v = source("cut", xStrHash("m"), xStrHash("glow"), 1, 20, 0);
    // The 48-byte source cut to 44 loses its fade word.
    shortSource.v.resize(44);
    bytes shortElement;
    shortElement.v = element("cutel", "tex", 1, 0.1f);
    // The 60-byte element cut to 59 loses its shape byte.
    shortElement.v.resize(59);
    std::vector<uint8_t> shortLocation = location("sl", {1, 2, 3});
    // The 28-byte location cut to 24 loses its z.
    shortLocation.resize(24);
    std::vector<uint8_t> shortPointer = pointer("sp", {1, 2, 3}, 90);
    // The 32-byte pointer cut to 28 loses its heading.
    shortPointer.resize(28);
    std::vector<uint8_t> shortParams = params("cutp", 5, 10);
    // The 32-byte parameter record cut to 20 keeps only the header and the near distance.
    shortParams.resize(20);
    // Sources a to d each target one marker. Only a targets a whole marker, and it uses the cut
    // element as its list.
    enter({asset("glow", "DYNA", element("glow", "tex", 1, 0.1f)),
           asset("cutel", "DYNA", shortElement.v), asset("m", "MRKR", location("m", {0, 0, 10})),
           asset("sl", "MRKR", shortLocation), asset("sp", "MRKR", shortPointer),
           asset("tiny", "MRKR", {1, 2, 3, 4, 5, 6, 7, 8}), asset("cut", "DYNA", shortSource.v),
           asset("cutp", "DYNA", shortParams),
           asset("a", "DYNA", source("a", xStrHash("m"), xStrHash("cutel"), 1, 20, 0)),
           asset("b", "DYNA", source("b", xStrHash("sl"), xStrHash("glow"), 1, 20, 0)),
           asset("c", "DYNA", source("c", xStrHash("sp"), xStrHash("glow"), 1, 20, 0)),
           asset("d", "DYNA", source("d", xStrHash("tiny"), xStrHash("glow"), 1, 20, 0))});
    // A parameter record cut before its far distance leaves the defaults in force.
    float n = 0, f = 0;
    xScrFxLensFlareParams(n, f);
    EXPECT_EQ(n, 40.0f);
    EXPECT_EQ(f, 80.0f);
    // Only source "a" has a whole target; its only element was cut, so it has none.
    ASSERT_EQ(xScrFxLensFlareCount(), 1);
    xLensFlareInfo info{};
    // The one flare comes from source a on the whole marker m.
    ASSERT_TRUE(xScrFxLensFlareGet(0, info));
    EXPECT_EQ(info.elements, 0);
    // Drawing a flare without elements draws nothing.
    clearScreen();
    // The picture is captured after the clear, and the render must leave it unchanged.
    const std::vector<uint8_t> before = cam->picture();
    ASSERT_EQ(RwCameraBeginUpdate(cam->camera), cam->camera);
    xScrFxLensFlare_Render(cam->camera);
    RwCameraEndUpdate(cam->camera);
    EXPECT_EQ(cam->picture(), before);
}

TEST_F(lensFlares, APointerMarkerGivesADirectionAndAGroupHoldingItselfIsWalkedOnce) {
    // Group self lists both itself and the pointer marker. Resolving it once yields exactly one
    // flare, from ptr.
    enter({asset("glow", "DYNA", element("glow", "tex", 1, 0.1f)),
           asset("ptr", "MRKR", pointer("ptr", {0, 0, 10}, 180)),
           asset("self", "GRUP", groupOf("self", {xStrHash("self"), xStrHash("ptr")})),
           asset("s", "DYNA", source("s", xStrHash("self"), xStrHash("glow"), 1, 20, 0))});
    uint32_t size = 0;
    xGroup self{};
    void* g = xSTFindAsset(xStrHash("self"), &size);
    xGroupInit(&self.base, xAssetView(g, size));
    self.base.kind = &xGroupKind; // as the scene makes it
    sObjects[self.base.id] = &self.base;
    xScrFxLensFlare_SceneEnter();
    ASSERT_EQ(xScrFxLensFlareCount(), 1);
    xLensFlareInfo info{};
    ASSERT_TRUE(xScrFxLensFlareGet(0, info));
    EXPECT_TRUE(info.hasDir);
    // Heading 180 degrees faces -z, back at the camera: full brightness.
    EXPECT_NEAR(info.dir.z, -1.0f, 1e-5f);
    // The flare faces back at the camera from 10 units away, inside the cone, and the fade is
    // full.
    EXPECT_NEAR(fade(0), 1.0f, 1e-5f);
}
