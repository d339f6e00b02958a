// Spotlights: the cone meshes and their sharing, switching on and off, the player entering
// and leaving, aiming, bones, the camera inside the cone, and short records.
#include "game/entity/zSpotlight.h"

#include "core/base/xBaseKind.h"
#include "core/entity/xEnt.h"
#include "core/model/xModel.h"
#include "game/camera/zCamera.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "host/gfx/hostRpClump.h"
#include "testKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

namespace {

// Event ids that reached the recorder, in arrival order; SetUp clears it, so each test compares
// only what its own spotlights forwarded.
std::vector<uint32_t> gHeard;

// Keeps only the event id and ignores sender, parameters and widget, so a test can compare whole
// sequences such as {11, 12, 11}.
int32_t recordCB(xBase*, xBase*, uint32_t event, const float*, xParamWidget, uint32_t) {
    gHeard.push_back(event);
    return 1;
}

// SetUp registers the recorder under this id, and every link spotAsset writes names it as the
// target; that is how forwarded events reach gHeard.
constexpr uint32_t RECORDER = 0x7EC0;

// flags defaults to 0x1; the dark-spotlight test sets it to 0 and sees ZSPOTLIGHT_ON stay clear
// through setup_all and reset_all. The aura bytes are copied into both colours.
struct spotDesc {
    uint32_t flags = 0x1;
    uint32_t carrier = 0, target = 0;
    uint8_t bone = 0, targetBone = 0;
    float radius = 1.0f, angle = 0.2f, length = 10.0f;
    uint8_t aura[4] = {255, 0, 0, 255};
};

// Big-endian: the high byte goes first, so 0x1234 is written as 0x12 then 0x34.
void put16(std::vector<uint8_t>& v, uint16_t x) {
    v.push_back(uint8_t(x >> 8));
    v.push_back(uint8_t(x));
}
void put32(std::vector<uint8_t>& v, uint32_t x) {
    // Shifts of 24, 16, 8 and 0 write the four bytes most significant first, matching put16.
    for (int s = 24; s >= 0; s -= 8)
        v.push_back(uint8_t(x >> s));
}

// The spotlight's record, with links passing EnterPlayer (5) and ExitPlayer (6) on to the
// recorder.
std::vector<uint8_t> spotAsset(uint32_t id, const spotDesc& d, uint8_t links = 2) {
    // Zero-filled and sized to the header alone, so every field left unset reads as zero; the
    // links are appended after it.
    std::vector<uint8_t> v(sizeof(zSpotlightAsset), 0);
    // The header is written through this reference only before any put16, because the later
    // push_back calls may reallocate v and leave the reference dangling.
    zSpotlightAsset& a = *reinterpret_cast<zSpotlightAsset*>(v.data());
    a.id = id;
    a.baseType = 120;
    // Normally 2, the number of links written below; the short-record test passes 5 while only two
    // follow.
    a.linkCount = links;
    a.baseFlags = 1;
    a.flags = d.flags;
    a.attach_to = d.carrier;
    a.target = d.target;
    a.attach_bone = d.bone;
    a.target_bone = d.targetBone;
    a.radius = d.radius;
    a.view_angle = d.angle;
    a.max_dist = d.length;
    std::memcpy(a.aura_color, d.aura, 4);
    std::memcpy(a.light_color, d.aura, 4);
    // Each link is 32 bytes: the 16-bit incoming event, the 16-bit event sent on (5 becomes 11, 6
    // becomes 12), the 32-bit target id, then six zero words.
    for (uint16_t e : {5, 6}) {
        put16(v, e);
        put16(v, e == 5 ? 11 : 12);
        put32(v, RECORDER);
        for (int i = 0; i < 6; i++)
            put32(v, 0);
    }
    return v;
}

// An entity with a model of `bones` bones at `pos`, bone k lifted k units along y.
struct testEnt {
    xEnt ent{};
    xModelInstance model{};
    std::vector<xMat4x3> mats;
    // mats holds bones + 1 matrices and model.Mat points into it, so it is never resized; entry 0
    // is the model's own frame, entries 1..bones are bones.
    testEnt(uint32_t id, xVec3 pos, uint8_t bones = 0) : mats(bones + 1u) {
        ent.base.id = id;
        ent.base.baseFlags = XBASE_IS_ENTITY | XBASE_ENABLED;
        for (size_t k = 0; k < mats.size(); k++) {
            xMat4x3& m = mats[k];
            m = {};
            m.right = {1, 0, 0};
            m.up = {0, 1, 0};
            m.at = {0, 0, 1};
            // Bones are placed relative to the model: in the carrier-bone test a model at y 2 puts
            // bone 1 at y 3 and bone 2 at y 4.
            m.pos = k == 0 ? pos : xVec3{0.0f, float(k), 0.0f};
        }
        model.Mat = mats.data();
        model.BoneCount = bones;
        ent.model = &model;
        // Registered under its id, so a spotlight's carrier or target id resolves to this entity.
        zSceneObjHashtableAdd(id, &ent.base);
    }
};

struct spotlightTest : ::testing::Test {
    std::vector<zSceneObjSlot> slots = std::vector<zSceneObjSlot>(256);
    std::vector<std::vector<uint8_t>> assets;
    // Heap-held so each spotlight keeps its address while the vector grows; the hashtable and the
    // scene hold raw pointers to it.
    std::vector<std::unique_ptr<zSpotlight>> spots;
    // scene.objects points into this vector, so make re-points it after every push_back.
    std::vector<xBase*> objects;
    zScene scene{};
    xBase recorder{};
    xEnt player{};

    void SetUp() override {
        // The hashtable is set up first: the recorder, test entities and spotlights are all added
        // to it afterwards.
        zSceneObjHashtableInit(slots.data(), static_cast<int32_t>(slots.size()));
        recorder.id = RECORDER;
        recorder.baseFlags = XBASE_ENABLED;
        recorder.eventFunc = recordCB;
        zSceneObjHashtableAdd(RECORDER, &recorder);
        gHeard.clear();
        // The player's sphere starts at x 50, outside a default cone that runs 10 along +z from
        // the origin, so no test begins with the player inside.
        player.bound.type = XBOUND_TYPE_SPHERE;
        player.bound.sph.center = {50.0f, 0.0f, 0.0f};
        globals.player.ent = &player;
        globals.sceneCur = &scene;
        xLightVolume::scene_enter();
        *zCamGetMatrix() = xMat4x3{};
        zCamGetMatrix()->pos = {100.0f, 100.0f, 100.0f};
    }
    void TearDown() override {
        // Reverse of SetUp: the cones go before the light-volume scene is left, and the hashtable
        // closes last.
        zSpotlight::destroy_cones();
        xLightVolume::scene_exit();
        globals.sceneCur = nullptr;
        globals.player.ent = nullptr;
        zSceneObjHashtableExit();
    }

    zSpotlight* make(const spotDesc& d, uint8_t links = 2) {
        // Ids run 0x5000, 0x5001 and on in creation order, one per spotlight.
        const uint32_t id = 0x5000 + static_cast<uint32_t>(spots.size());
        assets.push_back(spotAsset(id, d, links));
        spots.push_back(std::make_unique<zSpotlight>());
        zSpotlight* s = spots.back().get();
        // Zeroes the whole object so any field init leaves alone starts at zero; kind is set after
        // this because the memset would erase it.
        std::memset(static_cast<void*>(s), 0, sizeof(*s));
        s->base.kind = &zSpotlightKind;
        std::vector<uint8_t>& a = assets.back();
        zSpotlightKind.init(&s->base, xAssetView(a.data(), static_cast<uint32_t>(a.size())),
                            zSpotlightKind);
        zSceneObjHashtableAdd(id, &s->base);
        objects.push_back(&s->base);
        scene.objects = objects.data();
        scene.numObjects = static_cast<int32_t>(objects.size());
        return s;
    }
    static void event(zSpotlight* s, uint32_t e) {
        // Dispatches straight to the spotlight with no sender and no parameters, without going
        // through links.
        zSpotlight::cb_dispatch(nullptr, &s->base, e, nullptr, xParamWidget::none(), 0);
    }
};

TEST_F(spotlightTest, TheConeMeshRingsColumnsTrianglesAndStrip) {
    spotDesc d;
    d.radius = 1.0f;
    d.angle = 0.3f;
    d.length = 7.0f;
    zSpotlight* s = make(d);
    zSpotlight::setup_all();
    // setup_all builds two meshes per cone shape: cone(0) backs the light volume and cone(1) is
    // the drawn cone.
    ASSERT_EQ(zSpotlight::cone_count(), 2u) << "a light cone and a drawn cone";
    EXPECT_EQ(s->cone_atomic, zSpotlight::cone(1));
    ASSERT_NE(s->light_volume, nullptr);
    EXPECT_EQ(s->light_volume->atomic, zSpotlight::cone(0));

    // Vertex k*8 + j is column k at angle (k+1)·π/16 and ring j at depth j with radius 1 + j·tan
    // 0.3; length 7 makes the ring spacing 1, and ring 7 has radius about 3.168.
    const float tangent = std::tan(0.3f);
    // The drawn cone's grey fades from 255 at the light to 0 at the far ring; the light-volume
    // cone is 255 throughout.
    const uint8_t rings[8] = {255, 219, 182, 146, 109, 73, 36, 0};
    for (uint32_t c = 0; c < 2; c++) {
        const RpGeometry* g = RpAtomicGetGeometry(zSpotlight::cone(c));
        ASSERT_EQ(g->numVertices, 256);
        // 256 = 32 columns × 8 rings; 448 = 32 column pairs × 7 quads × 2 triangles.
        ASSERT_EQ(g->numTriangles, 448);
        for (uint32_t k = 0; k < 32; k++)
            for (uint32_t j = 0; j < 8; j++) {
                const RwV3d& v = g->morphTarget[0].verts[k * 8 + j];
                const float theta = float(k + 1) * 3.14159265f / 16.0f;
                const float rho = 1.0f + float(j) * tangent;
                EXPECT_NEAR(v.x, std::cos(theta) * rho, 1e-4f);
                EXPECT_NEAR(v.y, std::sin(theta) * rho, 1e-4f);
                EXPECT_NEAR(v.z, float(j), 1e-4f);
                const RwRGBA& col = g->preLitLum[k * 8 + j];
                EXPECT_EQ(col.red, c == 0 ? 255 : rings[j]);
                EXPECT_EQ(col.green, col.red);
                EXPECT_EQ(col.blue, col.red);
            }
        // The triangles join each column with the next, 7 quads a pair.
        std::set<std::tuple<int, int, int>> want, have;
        auto key = [](int a, int b, int c) {
            // The same triangle whatever its first corner.
            int t[3] = {a, b, c};
            // Rotates rather than sorts, so winding is kept and a triangle facing the other way
            // would not match.
            while (t[0] > t[1] || t[0] > t[2])
                std::swap(t[0], t[1]), std::swap(t[1], t[2]);
            return std::make_tuple(t[0], t[1], t[2]);
        };
        for (int k = 0; k < 32; k++) {
            // b wraps, so column 31 is joined back to column 0.
            const int a = k * 8, b = ((k + 1) % 32) * 8;
            for (int j = 0; j < 7; j++) {
                want.insert(key(a + j, b + j, a + j + 1));
                want.insert(key(a + j + 1, b + j, b + j + 1));
            }
        }
        for (int t = 0; t < g->numTriangles; t++) {
            const RpTriangle& tri = g->triangles[t];
            have.insert(key(tri.vertIndex[0], tri.vertIndex[1], tri.vertIndex[2]));
        }
        EXPECT_EQ(have, want);
        const RwSphere& sphere = g->morphTarget[0].boundingSphere;
        // The sphere is centred half-way down at z 3.5 and reaches the far rim of radius 1 + 7·tan
        // 0.3 ≈ 3.168, giving a radius of about 4.72.
        const float far = 1.0f + 7.0f * tangent;
        EXPECT_NEAR(sphere.center.z, 3.5f, 1e-5f);
        EXPECT_NEAR(sphere.radius, std::sqrt(far * far + 3.5f * 3.5f), 1e-4f);
    }

    uint16_t strip[ZSPOTLIGHT_CONE_STRIP + 1];
    // A sentinel one past the strip's length shows cone_stripper writes nothing beyond it.
    strip[ZSPOTLIGHT_CONE_STRIP] = 0xBEEF;
    // 574 = 32 column pairs × 16 indices + 31 joins × 2 repeated indices.
    zSpotlight::cone_stripper(strip);
    EXPECT_EQ(strip[ZSPOTLIGHT_CONE_STRIP], 0xBEEF) << "574 indices, no more";
    // The strip alternates column 31 (248..255) with column 0 (0..7) ring by ring, then repeats 7
    // and 0 as a degenerate join before the next pair starts 0, 8.
    const uint16_t head[18] = {248, 0,   249, 1,   250, 2,   251, 3, 252,
                               4,   253, 5,   254, 6,   255, 7,   7, 0};
    for (int i = 0; i < 18; i++)
        EXPECT_EQ(strip[i], head[i]) << i;
    EXPECT_EQ(strip[18], 0);
    EXPECT_EQ(strip[19], 8);
    // Column 30's last ring is 30·8 + 7 = 247; column 31's is 255.
    EXPECT_EQ(strip[572], 247) << "the last pair: columns 30 and 31";
    EXPECT_EQ(strip[573], 255);
}

TEST_F(spotlightTest, ConesOfCloseShapeShareAMesh) {
    // Radii 1 and 1.08 end up on one mesh pair and 1.2 on another: four meshes in all, while each
    // spotlight keeps its own light volume.
    spotDesc d;
    d.radius = 1.0f;
    zSpotlight* a = make(d);
    d.radius = 1.08f;
    zSpotlight* b = make(d);
    d.radius = 1.2f;
    zSpotlight* c = make(d);
    zSpotlight::setup_all();
    EXPECT_EQ(zSpotlight::cone_count(), 4u);
    EXPECT_EQ(a->cone_atomic, b->cone_atomic);
    EXPECT_NE(a->cone_atomic, c->cone_atomic);
    EXPECT_EQ(a->light_volume->atomic, b->light_volume->atomic);
    EXPECT_NE(a->light_volume, b->light_volume);
}

TEST_F(spotlightTest, ADarkSpotlightWaitsForOnAndResetNeverSwitchesOneOff) {
    spotDesc d;
    d.flags = 0;
    zSpotlight* s = make(d);
    zSpotlight::setup_all();
    EXPECT_EQ(s->flags & ZSPOTLIGHT_ON, 0u);
    zSpotlight::reset_all();
    EXPECT_EQ(s->flags & ZSPOTLIGHT_ON, 0u);
    // Here event 38 sets ZSPOTLIGHT_ON, event 10 leaves it set, reset_all does not clear it, and
    // event 39 clears it.
    event(s, 38);
    EXPECT_NE(s->flags & ZSPOTLIGHT_ON, 0u);
    event(s, 10);
    EXPECT_NE(s->flags & ZSPOTLIGHT_ON, 0u);
    zSpotlight::reset_all();
    EXPECT_NE(s->flags & ZSPOTLIGHT_ON, 0u);
    event(s, 39);
    EXPECT_EQ(s->flags & ZSPOTLIGHT_ON, 0u);
}

TEST_F(spotlightTest, ThePlayerEnteringAndLeavingIsToldOnceEach) {
    spotDesc d;
    d.flags = 0x1 | 0x2;
    zSpotlight* s = make(d);
    zSpotlight::setup_all();
    // No carrier: the cone runs from the origin along +z.
    const float path[] = {-3.0f, 2.0f, 3.0f, 5.0f, 20.0f, 25.0f, 4.0f};
    // The cone covers z 0 to 10; z −3 lies behind it and 20 and 25 beyond it, so the changes are
    // in at 2, out at 20 and in again at 4.
    for (float z : path) {
        player.bound.sph.center = {0.0f, 0.0f, z};
        zSpotlight::update_all(1.0f / 60.0f);
    }
    EXPECT_EQ(gHeard, (std::vector<uint32_t>{11, 12, 11}));
    // Event 10 clears ZSPOTLIGHT_PLAYER_INSIDE but sends no exit, so gHeard keeps three entries.
    event(s, 10);
    EXPECT_EQ(s->flags & ZSPOTLIGHT_PLAYER_INSIDE, 0u) << "reset clears it without a word";
    EXPECT_EQ(gHeard.size(), 3u);
}

TEST_F(spotlightTest, AimingTurnsTheCarrierToTheTargetBoneOnlyWithATarget) {
    testEnt post(0xA1, {0.0f, 0.0f, 0.0f});
    testEnt target(0xA2, {10.0f, 0.0f, 0.0f}, 2);
    spotDesc d;
    // With flags 0x1 | 0x4, ZSPOTLIGHT_AIMING is expected only on the spotlight that also names a
    // target.
    d.flags = 0x1 | 0x4;
    d.carrier = 0xA1;
    d.target = 0xA2;
    d.targetBone = 2;
    zSpotlight* s = make(d);
    d.target = 0;
    testEnt lonely(0xA3, {0.0f, 0.0f, 0.0f});
    d.carrier = 0xA3;
    zSpotlight* t = make(d);
    zSpotlight::setup_all();
    EXPECT_NE(s->flags & ZSPOTLIGHT_AIMING, 0u);
    EXPECT_EQ(t->flags & ZSPOTLIGHT_AIMING, 0u);
    zSpotlight::update_all(1.0f / 60.0f);
    // Target bone 2 lies at (10, 2, 0).
    const float len = std::sqrt(104.0f);
    EXPECT_NEAR(s->distance, len, 1e-3f);
    EXPECT_NEAR(post.mats[0].at.x, 10.0f / len, 1e-3f);
    EXPECT_NEAR(post.mats[0].at.y, 2.0f / len, 1e-3f);
    EXPECT_NEAR(post.mats[0].at.z, 0.0f, 1e-3f);
    EXPECT_FLOAT_EQ(post.mats[0].pos.x, 0.0f);
    EXPECT_FLOAT_EQ(lonely.mats[0].at.z, 1.0f);
    // Without a target the carrier keeps facing +z, and distance stays at max_dist, 10.
    EXPECT_FLOAT_EQ(t->distance, 10.0f);
}

TEST_F(spotlightTest, TheCarrierBoneOrTheModelItself) {
    testEnt post(0xB1, {1.0f, 2.0f, 3.0f}, 2);
    struct row {
        uint8_t bone;
        float y;
    };
    // Bones 0 to 2 follow the matrices (0 being the model itself); 3 and 200 exceed BoneCount and
    // fall back to the model at y 2.
    for (const row& r : {row{0, 2.0f}, row{1, 3.0f}, row{2, 4.0f}, row{3, 2.0f}, row{200, 2.0f}}) {
        spotDesc d;
        d.carrier = 0xB1;
        d.bone = r.bone;
        zSpotlight* s = make(d);
        zSpotlight::setup_all();
        EXPECT_FLOAT_EQ(s->frame.pos.y, r.y) << int(r.bone);
        // The cone ends at the carrier's z of 3 plus the length of 10 along +z.
        EXPECT_FLOAT_EQ(s->cone_end.z, 13.0f);
        // Freed each row, so the next setup_all builds fresh meshes.
        zSpotlight::destroy_cones();
    }
    // A carrier that is no entity: the unit frame at the origin.
    xBase thing{};
    // This base has no XBASE_IS_ENTITY flag, so it is refused as a carrier and the cone ends at z
    // 10.
    thing.id = 0xB2;
    zSceneObjHashtableAdd(thing.id, &thing);
    spotDesc d;
    d.carrier = 0xB2;
    zSpotlight* s = make(d);
    zSpotlight::setup_all();
    EXPECT_EQ(s->carrier, nullptr);
    EXPECT_FLOAT_EQ(s->frame.pos.x, 0.0f);
    EXPECT_FLOAT_EQ(s->frame.at.z, 1.0f);
    EXPECT_FLOAT_EQ(s->cone_end.z, 10.0f);
}

// Draws the scene's cones into a small camera at `pos` looking along `dir` (+z or -x).
struct drawn {
    bool inside;
    float scale;
    int red; // the most red of any pixel
};
// The camera is 64 × 64 with a 0.5 view window; facing +z it uses the identity axes, and facing −x
// its right axis is +z.
drawn drawFrom(zSpotlight* s, xVec3 pos, bool alongZ) {
    qv27test::testCamera cam(64, 64);
    RwV2d window = {0.5f, 0.5f};
    RwCameraSetViewWindow(cam.camera, &window);
    xMat4x3 m{};
    m.right = alongZ ? xVec3{1, 0, 0} : xVec3{0, 0, 1};
    m.up = {0, 1, 0};
    m.at = alongZ ? xVec3{0, 0, 1} : xVec3{-1, 0, 0};
    m.pos = pos;
    RwFrameTransform(cam.frame, reinterpret_cast<const RwMatrix*>(&m), rwCOMBINEREPLACE);
    *zCamGetMatrix() = m;
    RwRGBA black = {0, 0, 0, 255};
    RwCameraClear(cam.camera, &black, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
    RwCameraBeginUpdate(cam.camera);
    // Refreshed before rendering, so camera_inside and render_scale match this pose.
    s->refresh_light_volume();
    zSpotlight::render_all();
    RwCameraEndUpdate(cam.camera);
    int red = 0;
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++)
            red = std::max(red, cam.pixel(x, y)[0]);
    return {s->light_volume->camera_inside != 0, s->render_scale, red};
}

TEST_F(spotlightTest, FromInsideTheInnerFacesAreDrawnAndTheConeWidened) {
    ASSERT_TRUE(qv27test::startKit(64, 64));
    spotDesc d;
    d.radius = 1.0f;
    d.angle = 0.2f;
    d.aura[0] = 40; // the cone adds at most its colour, brightest at the light
    zSpotlight* s = make(d);
    zSpotlight::setup_all();
    // From (10, 0, 5) looking along −x the camera sees the cone's side from outside, so there is
    // no widening and scale is exactly 1.
    const drawn outside = drawFrom(s, {10.0f, 0.0f, 5.0f}, false);
    EXPECT_FALSE(outside.inside);
    EXPECT_FLOAT_EQ(outside.scale, 1.0f);
    EXPECT_GT(outside.red, 0);
    EXPECT_LE(outside.red, 40);
    const drawn inside = drawFrom(s, {0.0f, 0.0f, 3.0f}, true);
    EXPECT_TRUE(inside.inside);
    // Radius at depth 3: 3 tan 0.2 + 1; the wall 0.11 beyond the camera.
    const float rho = 3.0f * std::tan(0.2f) + 1.0f;
    // rho ≈ 1.608, so the scale is 1 + (0.11 / 1.608) / cos 0.2 ≈ 1.0698.
    EXPECT_NEAR(inside.scale, 1.0f + (0.11f / rho) / std::cos(0.2f), 1e-5f);
    EXPECT_GT(inside.red, 0);
    EXPECT_LE(inside.red, 40);
    // The translation 3·(1 − scale) ≈ −0.209 keeps depth 3 in place under the scale: 3·scale +
    // 3·(1 − scale) = 3.
    EXPECT_FLOAT_EQ(s->render_mat.pos.z, 3.0f * (1.0f - inside.scale));
}

TEST_F(spotlightTest, ShortRecordsAndMissingLinksAreRefused) {
    spotDesc d;
    // linkCount says five while only two follow; load keeps the asset and drops every link.
    std::vector<uint8_t> a = spotAsset(0x6000, d, 5); // five links, two there
    zSpotlight s{};
    s.base.kind = &zSpotlightKind;
    zSpotlight::load(s.base, xAssetView(a.data(), static_cast<uint32_t>(a.size())));
    EXPECT_NE(s.asset, nullptr);
    EXPECT_EQ(s.base.linkCount, 0);
    // Cut to 60 bytes; load is expected to refuse this record and leave asset null.
    a.resize(60);
    zSpotlight t{};
    t.base.kind = &zSpotlightKind;
    zSpotlight::load(t.base, xAssetView(a.data(), static_cast<uint32_t>(a.size())));
    EXPECT_EQ(t.asset, nullptr);
    // With no asset, dispatch, update and refresh are all expected to leave flags at 0.
    event(&t, 38);
    t.update(0.1f);
    t.refresh_light_volume();
    EXPECT_EQ(t.flags, 0u);
}

} // namespace
