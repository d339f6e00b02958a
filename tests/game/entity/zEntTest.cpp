// The entity base's shared steps: the checkpoint post's box, the shadow's centre and size,
// and the model parameters with their tuning readers.
#include "game/entity/zEnt.h"

#include "core/base/xBaseKind.h"
#include "core/event/xEvent.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "core/pack/packTest.h"
#include "core/pack/xST.h"
#include "core/scene/xUpdateCull.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "game/entity/zEntModelInfo.h"
#include "game/zAssetTypes.h"
#include "game/zGlobals.h"
#include "host/os/hostOS.h"
#include "tools/lib/mdlWriter.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

using namespace packtest;

namespace {

// ---- The checkpoint post ----

struct testEnt {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(sizeof(xEntAsset));
    zEnt ent{};
    xModelInstance model{};
    xMat4x3 mat = g_I3;

    xEntAsset* asset() { return reinterpret_cast<xEntAsset*>(bytes.data()); }
    testEnt(uint32_t modelID, xVec3 pos, uint16_t baseFlags) {
        xEntAsset* a = asset();
        a->base.id = 0x77;
        a->base.baseType = BT_SIMPLE_OBJECT;
        a->base.baseFlags = baseFlags;
        a->flags = XENT_VISIBLE;
        a->modelInfoID = modelID;
        a->pos[0] = pos.x;
        a->pos[1] = pos.y;
        a->pos[2] = pos.z;
        for (int i = 0; i < 3; i++)
            a->scale[i] = 1.0f;
        xEntInit(&ent.ent, a);
        model.Mat = &mat;
        mat.pos = pos;
        ent.ent.model = &model;
        xBoundMakeSphere(ent.ent.bound, pos, 1.0f);
        ent.ent.boundUpdate = nullptr;
    }
};

struct zEntBaseTest : ::testing::Test {
    void SetUp() override {
        OSInit();
        xMemInit();
        xMemPushBase();
    }
    void TearDown() override { xMemPopBase(-1); }
};

} // namespace

TEST_F(zEntBaseTest, TheCheckpointPostStandsInItsBoxAndTakesNoShadows) {
    for (const char* step : {"setup", "reset"}) {
        SCOPED_TRACE(step);
        testEnt t(ZENT_CHECKPOINT_MODEL_ID, {3.0f, 1.0f, -2.0f}, XBASE_ENABLED | XBASE_KEEP);
        if (std::strcmp(step, "setup") == 0)
            zEntSetup(&t.ent);
        else
            zEntReset(&t.ent);
        const xBound& b = t.ent.ent.bound;
        EXPECT_EQ(b.type, XBOUND_TYPE_BOX);
        EXPECT_FLOAT_EQ(b.box.box.lower.x, 2.5f);
        EXPECT_FLOAT_EQ(b.box.box.lower.y, 1.0f);
        EXPECT_FLOAT_EQ(b.box.box.lower.z, -2.5f);
        EXPECT_FLOAT_EQ(b.box.box.upper.x, 3.5f);
        EXPECT_FLOAT_EQ(b.box.box.upper.y, 6.0f);
        EXPECT_FLOAT_EQ(b.box.box.upper.z, -1.5f);
        EXPECT_FLOAT_EQ(b.box.center.y, 3.5f);
        EXPECT_NE(t.ent.ent.extraFlags & XENT_PYRAMID_ROOF, 0); // the roof the player slides off
        EXPECT_EQ(t.ent.ent.base.baseFlags & XBASE_KEEP, 0);
        EXPECT_EQ(t.asset()->base.baseFlags & XBASE_KEEP, 0);
        EXPECT_TRUE(xBaseIsEnabled(&t.ent.ent.base));
    }
    // Any other model keeps its bound and its shadows.
    testEnt other(0x8D398D0D, {3.0f, 1.0f, -2.0f}, XBASE_ENABLED | XBASE_KEEP);
    zEntSetup(&other.ent);
    EXPECT_EQ(other.ent.ent.bound.type, XBOUND_TYPE_SPHERE);
    EXPECT_EQ(other.ent.ent.extraFlags & XENT_PYRAMID_ROOF, 0);
    EXPECT_NE(other.ent.ent.base.baseFlags & XBASE_KEEP, 0);
}

// ---- Shadows ----

TEST(zEntShadow, ARigidEntitysShadowFollowsItsBound) {
    const struct {
        const char* what;
        uint8_t baseType;
        uint8_t bound;
        float size;   // sphere radius, or each box extent
        float record; // the shadow record's radius; 0: none
        float radius;
    } cases[] = {
        {"tiny sphere", BT_SIMPLE_OBJECT, XBOUND_TYPE_SPHERE, 0.005f, 0, 2.0f},
        {"unit sphere", BT_SIMPLE_OBJECT, XBOUND_TYPE_SPHERE, 1.0f, 0, 2.4f},
        {"the player's", BT_PLAYER, XBOUND_TYPE_SPHERE, 1.0f, 0, 4.8f},
        {"box 2 x 2 x 2", BT_SIMPLE_OBJECT, XBOUND_TYPE_BOX, 2.0f, 0, 2.4f * 0.167f * 6.0f},
        {"no bound", BT_SIMPLE_OBJECT, XBOUND_TYPE_NONE, 0.0f, 0, 2.0f},
        {"the record wins", BT_SIMPLE_OBJECT, XBOUND_TYPE_SPHERE, 1.0f, 3.5f, 3.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        xEnt e{};
        e.base.baseType = c.baseType;
        xEntShadow shadow{};
        if (c.record > 0.0f) {
            shadow.radius[0] = shadow.radius[1] = c.record;
            e.shadow = &shadow;
        }
        if (c.bound == XBOUND_TYPE_SPHERE) {
            xBoundMakeSphere(e.bound, {1, 2, 3}, c.size);
        } else if (c.bound == XBOUND_TYPE_BOX) {
            e.bound.type = XBOUND_TYPE_BOX;
            e.bound.box.box.upper = {1 + c.size / 2, 2 + c.size / 2, 3 + c.size / 2};
            e.bound.box.box.lower = {1 - c.size / 2, 2 - c.size / 2, 3 - c.size / 2};
            xBoundUpdate(&e.bound);
        }
        for (auto which : {xEntShadow::RADIUS_CACHE, xEntShadow::RADIUS_RASTER}) {
            xVec3 centre{-9, -9, -9};
            float radius = 0, opacity = 0;
            zEntGetShadowParams(&e, &centre, &radius, &opacity, which);
            EXPECT_NEAR(radius, c.radius, 1e-5f);
            EXPECT_FLOAT_EQ(opacity, 0.3f);
            if (c.bound != XBOUND_TYPE_NONE) {
                EXPECT_FLOAT_EQ(centre.x, 1.0f);
                EXPECT_FLOAT_EQ(centre.y, 2.0f);
                EXPECT_FLOAT_EQ(centre.z, 3.0f);
            }
        }
    }
}

TEST(zEntShadow, ASkinnedModelsShadowFollowsItsAnimatedBox) {
    xModelInstance model{};
    model.BoneCount = 8;
    model.Flags = XMODEL_BOUNDED | XMODEL_EVAL; // as an instance is made
    // Two high, 1 x 1 across: the height decides.
    model.Bound.upper = {0.5f, 2.0f, 4.5f};
    model.Bound.lower = {-0.5f, 0.0f, 3.5f};
    xEnt e{};
    e.base.baseType = BT_SIMPLE_OBJECT;
    e.model = &model;
    xBoundMakeSphere(e.bound, {9, 9, 9}, 5.0f); // not used
    xVec3 centre;
    float radius = 0, opacity = 0;
    zEntGetShadowParams(&e, &centre, &radius, &opacity, xEntShadow::RADIUS_CACHE);
    EXPECT_NEAR(radius, 1.5f, 1e-5f);
    EXPECT_FLOAT_EQ(centre.y, 1.0f);
    EXPECT_FLOAT_EQ(centre.z, 4.0f);
    zEntGetShadowParams(&e, &centre, &radius, &opacity, xEntShadow::RADIUS_RASTER);
    EXPECT_NEAR(radius, 1.016f, 1e-5f);
    EXPECT_FLOAT_EQ(opacity, 0.3f);
    // Wide and flat: the horizontal diagonal decides (3 x 4 across gives 5).
    model.Bound.upper = {3.0f, 0.5f, 4.0f};
    model.Bound.lower = {0.0f, 0.0f, 0.0f};
    zEntGetShadowParams(&e, &centre, &radius, &opacity, xEntShadow::RADIUS_RASTER);
    EXPECT_NEAR(radius, 2.5f * 1.016f, 1e-4f);
    // The two models with their own sizes.
    model.ModelID = 0xCD4FB987;
    zEntGetShadowParams(&e, &centre, &radius, &opacity, xEntShadow::RADIUS_CACHE);
    EXPECT_NEAR(radius, 2.5f * 1.5f * 1.5f, 1e-4f);
    EXPECT_FLOAT_EQ(opacity, 0.15f);
    model.ModelID = 0x9C407FF9;
    zEntGetShadowParams(&e, &centre, &radius, &opacity, xEntShadow::RADIUS_CACHE);
    EXPECT_NEAR(radius, 2.5f * 1.9f * 1.5f, 1e-4f);
    EXPECT_FLOAT_EQ(opacity, 0.3f);
}

// The player's root instance only drives the chain's animation: it is not evaluated with
// bounds, so its own box stays where it was made (about the origin) while the chain's box,
// which the attached instances widen each frame, stands where the player is.
TEST(zEntShadow, ARootWithoutBoundsTakesTheChainsBox) {
    xModelInstance model{};
    model.BoneCount = 8;
    model.Flags = XMODEL_ANIMATED | XMODEL_CHOOSE_TRANSITION;
    model.Bound.upper = {0.4f, 1.9f, 0.3f};
    model.Bound.lower = {-0.4f, -0.1f, -0.3f};
    model.ChainBound.upper = {5.0f, 2.0f, 11.0f};
    model.ChainBound.lower = {4.0f, 0.0f, 10.0f};
    xEnt e{};
    e.base.baseType = BT_PLAYER;
    e.model = &model;
    xVec3 centre;
    float radius = 0, opacity = 0;
    zEntGetShadowParams(&e, &centre, &radius, &opacity, xEntShadow::RADIUS_CACHE);
    EXPECT_FLOAT_EQ(centre.x, 4.5f);
    EXPECT_FLOAT_EQ(centre.y, 1.0f);
    EXPECT_FLOAT_EQ(centre.z, 10.5f);
    EXPECT_NEAR(radius, 1.5f, 1e-5f); // two high: 0.5 x 2 x 1.5

    // A chain whose box is empty (not evaluated yet) leaves the root's own box.
    model.ChainBound.upper.x = -XMODEL_BOX_EMPTY;
    zEntGetShadowParams(&e, &centre, &radius, &opacity, xEntShadow::RADIUS_CACHE);
    EXPECT_FLOAT_EQ(centre.x, 0.0f);
    EXPECT_FLOAT_EQ(centre.y, 0.9f);
}

// ---- Model parameters ----

namespace {

void putBE32(std::vector<uint8_t>& v, uint32_t x) {
    for (int s = 24; s >= 0; s -= 8)
        v.push_back(static_cast<uint8_t>(x >> s));
}

// One parameter record: the name's hash, the text area's words, the text padded.
void param(std::vector<uint8_t>& v, const std::string& name, const std::string& text,
           int words = -1) {
    putBE32(v, xStrHash(name.c_str()));
    // The fewest words whose area (3 + 4 * words bytes) holds the text and its NUL.
    const size_t len = text.size() + 1;
    const size_t need = len <= 3 ? 0 : (len - 3 + 3) / 4;
    const uint8_t l = static_cast<uint8_t>(words < 0 ? need : size_t(words));
    v.push_back(l);
    std::vector<uint8_t> area(3 + 4 * size_t(l), 0);
    std::memcpy(area.data(), text.data(), std::min(text.size(), area.size()));
    v.insert(v.end(), area.begin(), area.end());
}

// A model-info asset of `n` entries naming the crate, then `list`.
std::vector<uint8_t> modelInfo(uint32_t n, const std::vector<uint8_t>& list) {
    std::vector<uint8_t> v;
    putBE32(v, XMODEL_INFO_MAGIC);
    putBE32(v, n);
    putBE32(v, 0);
    putBE32(v, 0);
    putBE32(v, 0);
    for (uint32_t i = 0; i < n; i++) {
        putBE32(v, xStrHash("CRATE"));
        v.resize(v.size() + 52, 0);
    }
    v.insert(v.end(), list.begin(), list.end());
    return v;
}

std::vector<uint8_t> tuning() {
    std::vector<uint8_t> v;
    param(v, "Lives", "3");
    param(v, "Flag", "true");
    param(v, "Off", "false");
    param(v, "Speed", "2.5");
    param(v, "Many", "500");
    param(v, "Where", "[1 2]");
    param(v, "Junk", "x12");
    return v;
}

class zEntParamTest : public ::testing::Test {
  protected:
    std::string dir;
    void SetUp() override {
        dir = useDisc(std::string("zparam_") +
                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        ASSERT_EQ(xSTStartup(assetTypeHandlers), 1);
        xMemPushBase();
        xModelInit();
        vjpPack p;
        vjpLayer l;
        l.type = VJP_LAYER_DEFAULT;
        auto add = [&](const std::string& name, uint32_t type, std::vector<uint8_t> data) {
            l.assets.push_back(p.assets.size());
            p.assets.push_back(asset(name, type, std::move(data)));
        };
        const uint32_t MINF = xFourCC('M', 'I', 'N', 'F');
        add("CRATE", xFourCC('M', 'O', 'D', 'L'),
            mdlWriteClump(mdlBox({0, 0, 0}, {1, 1, 1}, {255, 255, 255, 255})));
        add("TUNED", MINF, modelInfo(2, tuning()));
        add("PLAIN INFO", MINF, modelInfo(1, {}));
        // Entries the asset does not hold.
        add("SHORT INFO", MINF, modelInfo(1, {}));
        std::vector<uint8_t> huge;
        while (huge.size() <= 0xFFFF)
            param(huge, "Filler", std::string(200, 'a'));
        add("HUGE", MINF, modelInfo(1, huge));
        add("KIT", xFourCC('L', 'K', 'I', 'T'), std::vector<uint8_t>(16, 0));
        p.layers.push_back(l);
        // SHORT INFO claims three entries over its one.
        std::vector<uint8_t>& shortInfo = p.assets[3].data;
        shortInfo[7] = 3;
        put(dir, "PARM.VJP", packtest::build(p));
        ASSERT_TRUE(packtest::loadScene(xFourCC('P', 'A', 'R', 'M')));
    }
    void TearDown() override {
        EXPECT_EQ(packtest::unloadScene(xFourCC('P', 'A', 'R', 'M')), 0);
        releaseDisc();
        xModelInit();
        xMemPopBase(-1);
    }
};

} // namespace

TEST_F(zEntParamTest, TheListFollowsTheEntries) {
    uint16_t size = 0xBEEF;
    xModelAssetParam* list = zEntGetModelParams(xStrHash("TUNED"), &size);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(size, tuning().size());
    EXPECT_STREQ(zParamGetString(list, size, "Lives", "none"), "3");
    EXPECT_STREQ(zParamGetString(list, size, "lives", "none"), "3"); // names fold case
    EXPECT_STREQ(zParamGetString(list, size, "Where", "none"), "[1 2]");
    EXPECT_STREQ(zParamGetString(list, size, "Absent", "none"), "none");
    EXPECT_STREQ(zParamGetString(nullptr, size, "Lives", "none"), "none");
    EXPECT_STREQ(zParamGetString(list, 0, "Lives", "none"), "none");

    // Exactly 20 + 56 * N bytes: no list, the size left as it was.
    size = 0xBEEF;
    EXPECT_EQ(zEntGetModelParams(xStrHash("PLAIN INFO"), &size), nullptr);
    EXPECT_EQ(size, 0xBEEF);
    // A plain model, a missing asset, entries past the end, a list over 65,535 bytes: null,
    // size 0.
    for (const char* name : {"CRATE", "NO SUCH ASSET", "SHORT INFO", "HUGE"}) {
        SCOPED_TRACE(name);
        size = 0xBEEF;
        EXPECT_EQ(zEntGetModelParams(xStrHash(name), &size), nullptr);
        EXPECT_EQ(size, 0);
    }
}

TEST(zEntParam, AWalkNeverReadsPastTheList) {
    std::vector<uint8_t> v;
    param(v, "First", "1");
    param(v, "Second", "22");
    const uint32_t whole = static_cast<uint32_t>(v.size());
    const uint32_t firstSize = 8;
    auto* list = reinterpret_cast<xModelAssetParam*>(v.data());
    EXPECT_STREQ(zParamGetString(list, whole, "Second", "-"), "22");
    // A size that cuts the second record, or ends inside the first: the walk stops.
    for (uint32_t size : {whole - 1, firstSize + 4, firstSize - 1, 3u}) {
        SCOPED_TRACE(size);
        std::vector<uint8_t> cut(v.begin(), v.begin() + size);
        auto* l = reinterpret_cast<xModelAssetParam*>(cut.data());
        EXPECT_STREQ(zParamGetString(l, size, "Second", "-"), "-");
    }
    // A record claiming more words than the list holds.
    std::vector<uint8_t> over;
    param(over, "Big", "7");
    over[4] = 200;
    EXPECT_STREQ(zParamGetString(reinterpret_cast<xModelAssetParam*>(over.data()),
                                 uint32_t(over.size()), "Big", "-"),
                 "-");
    // A text without its end inside the record is no text.
    std::vector<uint8_t> open;
    param(open, "Open", "abcdefg", 1);
    EXPECT_STREQ(zParamGetString(reinterpret_cast<xModelAssetParam*>(open.data()),
                                 uint32_t(open.size()), "Open", "-"),
                 "-");
}

TEST(zEntParam, TuningReadersClampThenScale) {
    std::vector<uint8_t> v = tuning();
    auto* list = reinterpret_cast<xModelAssetParam*>(v.data());
    const uint32_t size = static_cast<uint32_t>(v.size());
    const struct {
        const char* name;
        int32_t def, scale, min, max;
        int32_t want;
    } ints[] = {
        {"Lives", 0, 1, 0, 10, 3}, {"Lives", 0, 10, 0, 10, 30}, // clamped, then scaled
        {"Flag", 0, 1, 0, 10, 1},  {"Off", 7, 1, 0, 10, 0},      {"Many", 0, 1, 0, 100, 100},
        {"Junk", 5, 1, -5, 10, 0}, {"Absent", 50, 2, 0, 10, 20}, {"Lives", 0, 1, 5, 10, 5},
    };
    for (const auto& c : ints) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> fresh = tuning();
        auto* l = reinterpret_cast<xModelAssetParam*>(fresh.data());
        int32_t s = c.def;
        auto_tweak::load_param(s, c.scale, c.min, c.max, l, size, c.name);
        EXPECT_EQ(s, c.want);
        uint32_t u = static_cast<uint32_t>(c.def);
        auto_tweak::load_param(u, c.scale, c.min, c.max, l, size, c.name);
        EXPECT_EQ(u, static_cast<uint32_t>(c.want));
    }
    // "true" is upper-cased in the list itself; "TRUE" reads as 1 too.
    int32_t flag = 0;
    auto_tweak::load_param(flag, 1, 0, 1, list, size, "Flag");
    EXPECT_STREQ(zParamGetString(list, size, "Flag", "-"), "TRUE");
    auto_tweak::load_param(flag, 1, 0, 1, list, size, "Flag");
    EXPECT_EQ(flag, 1);
    // A null list leaves an integer alone, even out of range, but clamps a float.
    uint32_t many = 500;
    auto_tweak::load_param(many, 1, 0, 100, nullptr, 0, "Many");
    EXPECT_EQ(many, 500u);
    float f = 5.0f;
    auto_tweak::load_param(f, 1.0f, 0.0f, 1.0f, nullptr, 0, "Speed");
    EXPECT_EQ(f, 1.0f);
    f = 5.0f;
    auto_tweak::load_param(f, 1.0f, 0.0f, 1.0f, list, size, "Absent");
    EXPECT_EQ(f, 1.0f);
    f = 0.0f;
    auto_tweak::load_param(f, 2.0f, 0.0f, 2.0f, list, size, "Speed");
    EXPECT_EQ(f, 4.0f); // 2.5 held to 2, then doubled
    // A vector takes the numbers it finds, in order, and keeps the rest.
    xVec3 where = {7, 8, 9};
    auto_tweak::load_param(where, 100, 0, 0, list, size, "Where");
    EXPECT_EQ(where.x, 1.0f);
    EXPECT_EQ(where.y, 2.0f);
    EXPECT_EQ(where.z, 9.0f);
    auto_tweak::load_param(where, 1, 0, 0, nullptr, 0, "Where");
    EXPECT_EQ(where.x, 1.0f);
}

// The light-kit event every entity answers: only a light-kit asset is taken, by every model of
// the chain; anything else leaves the model as it was.
TEST_F(zEntParamTest, TheLightKitEventTakesOnlyALightKit) {
    xModelInstance second{};
    xModelInstance model{};
    model.Next = &second;
    auto* before = reinterpret_cast<xLightKit*>(&second);
    model.LightKit = second.LightKit = before;
    const struct {
        const char* widget;
        bool taken;
    } rows[] = {{nullptr, false}, {"NOT THERE", false}, {"TUNED", false}, {"KIT", true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.widget != nullptr ? r.widget : "widget 0");
        const uint32_t id = r.widget != nullptr ? xStrHash(r.widget) : 0;
        xLightKit* kit = zEntEventLightKit(&model, id);
        if (!r.taken) {
            EXPECT_EQ(kit, nullptr);
            EXPECT_EQ(model.LightKit, before);
            EXPECT_EQ(second.LightKit, before);
            continue;
        }
        EXPECT_EQ(static_cast<void*>(kit), xSTFindAsset(id, nullptr));
        EXPECT_EQ(model.LightKit, kit);
        EXPECT_EQ(second.LightKit, kit);
    }
    // No model: the kit is still found for the caller's own records.
    EXPECT_NE(zEntEventLightKit(nullptr, xStrHash("KIT")), nullptr);
}

// The events many kinds answer alike, on one entity: the camera's collision, the light kit
// and the update distance; others leave it as it was.
TEST_F(zEntParamTest, TheSharedEventsActOnTheEntity) {
    xModelInstance model{};
    xEnt ent{};
    ent.base.baseFlags = XBASE_IS_ENTITY | XBASE_ENABLED;
    ent.model = &model;
    const struct {
        uint32_t event;
        xModelInstance* camera;
    } rows[] = {{XEVENT_CAMERA_COLLIDE_ON, &model},
                {XEVENT_CAMERA_COLLIDE_OFF, nullptr},
                {XEVENT_CAMERA_COLLIDE_PARTIAL, &model},
                {XEVENT_CAMERA_COLLIDE_OFF, nullptr},
                {XEVENT_RESET, nullptr}};
    for (const auto& r : rows) {
        EXPECT_EQ(zEntEventCommon(&ent, r.event, nullptr, 0), nullptr) << r.event;
        EXPECT_EQ(ent.camCollModel, r.camera) << r.event;
    }

    xLightKit* kit = zEntEventCommon(&ent, XEVENT_SET_LIGHTKIT, nullptr, xStrHash("KIT"));
    ASSERT_NE(kit, nullptr);
    EXPECT_EQ(static_cast<void*>(kit), xSTFindAsset(xStrHash("KIT"), nullptr));
    EXPECT_EQ(model.LightKit, kit);
    EXPECT_EQ(zEntEventCommon(&ent, XEVENT_SET_LIGHTKIT, nullptr, xStrHash("TUNED")), nullptr);
    EXPECT_EQ(model.LightKit, kit);

    // The update distance, with a manager over the entity: 20 units tests within 400 squared;
    // 0 or less, always.
    xUpdateCullMgr* const saved = globals.updateMgr;
    void* objects[1] = {&ent.base};
    globals.updateMgr = xUpdateCull_Init(objects, 1, nullptr, 0);
    ASSERT_NE(globals.updateMgr, nullptr);
    const xUpdateCullEnt& entry = globals.updateMgr->mgrList[0];
    const float twenty[4] = {20.0f, 0, 0, 0};
    zEntEventCommon(&ent, XEVENT_SET_UPDATE_DISTANCE, twenty, 0);
    EXPECT_EQ(entry.cb, xUpdateCull_DistanceSquaredCB);
    EXPECT_EQ(
        std::bit_cast<float>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(entry.cbdata))),
        400.0f);
    const float zero[4] = {0.0f, 0, 0, 0};
    zEntEventCommon(&ent, XEVENT_SET_UPDATE_DISTANCE, zero, 0);
    EXPECT_EQ(entry.cb, xUpdateCull_AlwaysTrueCB);
    zEntEventCommon(&ent, XEVENT_SET_UPDATE_DISTANCE, nullptr, 0); // no parameters: nothing
    EXPECT_EQ(entry.cb, xUpdateCull_AlwaysTrueCB);
    globals.updateMgr = saved;
}
