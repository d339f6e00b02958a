/*
 * Tests light kit assets prepared in place. The tests build file-format assets with big-endian
 * fields, prepare them, and check colour scaling, light kinds and frames, and that lights are kept
 * outside the asset's bytes. They also check refusal of counts the asset cannot hold, world
 * switching through Enable, re-preparing a destroyed kit, and storage limits reported as one line.
 * The fixture creates a world and captures report text through a sink. Assets sit in a deque so
 * earlier references survive later adds, and TearDown disables the current kit before destroying
 * the kits and the world.
 */
#include "core/model/xLightKit.h"

#include "host/gfx/hostRpWorld.h"
#include "host/gfx/hostRwFrame.h"
#include "host/os/hostOS.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

// Holds one record's settable fields. The tests show type 1 as ambient, 2 as directional, 3 as
// point and 4 as soft spot.
struct kitLight {
    uint32_t type;
    float colour[4];
    float at[3] = {0.0f, 0.0f, 1.0f};
    float pos[3] = {0.0f, 0.0f, 0.0f};
    float radius = 0.0f;
    float cone = 0.0f;
};

// A "LKIT" asset as a file holds it: 16 bytes of header, then 96 bytes per light.
std::vector<uint8_t> kitAsset(const std::vector<kitLight>& lights, uint32_t count) {
    // Allocates 16 + 96 bytes per light, zero-filled; two lights give 208 bytes. The count is
    // written separately, so a test can declare more lights than the asset holds.
    std::vector<uint8_t> bytes(16 + 96 * lights.size(), 0);
    // Writes most significant byte first: v >> 24 at off, then >> 16, >> 8 and >> 0.
    auto put = [&](size_t off, uint32_t v) {
        for (int i = 0; i < 4; i++)
            bytes[off + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
    };
    // Copies the float's bit pattern so it is stored like any other 32-bit field.
    auto putf = [&](size_t off, float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        put(off, v);
    };
    // Bytes 12 to 15 stay zero; a later test checks they remain so after preparation.
    put(8, count);
    for (size_t i = 0; i < lights.size(); i++) {
        const size_t r = 16 + 96 * i;
        const kitLight& l = lights[i];
        put(r, l.type);
        for (int k = 0; k < 4; k++)
            putf(r + 4 + 4 * k, l.colour[k]);
        // right is (1, 0, 0) and up is (0, 1, 0); every other slot not written here stays zero.
        putf(r + 20, 1.0f); // right
        putf(r + 40, 1.0f); // up
        for (int k = 0; k < 3; k++) {
            putf(r + 52 + 4 * k, l.at[k]);
            putf(r + 68 + 4 * k, l.pos[k]);
        }
        putf(r + 84, l.radius);
        putf(r + 88, l.cone);
    }
    return bytes;
}

// A kit's id sits where every asset keeps its own: in its first four bytes.
std::vector<uint8_t> withId(std::vector<uint8_t> asset, uint32_t id) {
    // Overwrites bytes 0 to 3 with the id, most significant byte first.
    for (int i = 0; i < 4; i++)
        asset[i] = static_cast<uint8_t>(id >> (24 - 8 * i));
    return asset;
}

std::vector<kitLight> points(size_t n) {
    std::vector<kitLight> lights;
    for (size_t i = 0; i < n; i++)
        lights.push_back({3, {1, 1, 1, 1}, {0, 0, 1}, {float(i), 0, 0}, 2.0f});
    return lights;
}

// Static so the captureless sink lambda in SetUp can append to it.
std::string& reports() {
    static std::string r;
    return r;
}

float colourOf(const std::vector<uint8_t>& asset, int light, int channel) {
    // The record layout is read directly, so this only makes sense on an asset that has been
    // prepared successfully.
    const auto* rec = reinterpret_cast<const xLightKitRecord*>(asset.data() + 16 + 96 * light);
    return rec->color[channel];
}

int lightsIn(const RpWorld* world) {
    int n = 0;
    // Counts the lights linked into the world through nextInWorld.
    for (const RpLight* l = world->lights; l != nullptr; l = l->nextInWorld)
        n++;
    return n;
}

class lightKit : public ::testing::Test {
  protected:
    RpWorld* world = nullptr;
    // A deque keeps references returned by add valid when more assets are pushed.
    std::deque<std::vector<uint8_t>> assets;

    void SetUp() override {
        reports().clear();
        hostSetReportSink([](const char* t) { reports() += t; });
        const RwBBox box = {{10, 10, 10}, {-10, -10, -10}};
        world = RpWorldCreate(&box);
        // Clears any kit left current, so each test starts with no kit enabled.
        xLightKit_Enable(nullptr, world);
    }
    void TearDown() override {
        // Disables first so the world holds no lights from the kits about to be destroyed.
        xLightKit_Enable(nullptr, world);
        for (auto& a : assets)
            xLightKit_Destroy(reinterpret_cast<xLightKit*>(a.data()));
        RpWorldDestroy(world);
        hostSetReportSink(nullptr);
    }
    xLightKit* prepare(std::vector<uint8_t>& asset) {
        return xLightKit_Prepare(asset.data(), static_cast<uint32_t>(asset.size()));
    }
    std::vector<uint8_t>& add(std::vector<uint8_t> asset) {
        assets.push_back(std::move(asset));
        return assets.back();
    }
};

} // namespace

TEST_F(lightKit, BrightColoursAreScaledDownOnceAndLightsLiveBesideTheAsset) {
    // Light 0's largest colour channel is 2, so red, green and blue halve to 1, 0.5 and 0.25 while
    // alpha stays 1. Light 1 is already at most 1 and is left as is, including alpha 0.3.
    auto& asset = add(kitAsset({{2, {2.0f, 1.0f, 0.5f, 1.0f}}, {1, {0.5f, 0.5f, 0.5f, 0.3f}}}, 2));
    xLightKit* kit = prepare(asset);
    ASSERT_EQ(kit, reinterpret_cast<xLightKit*>(asset.data()));
    const float want[2][4] = {{1.0f, 0.5f, 0.25f, 1.0f}, {0.5f, 0.5f, 0.5f, 0.3f}};
    for (int l = 0; l < 2; l++)
        for (int c = 0; c < 4; c++)
            EXPECT_FLOAT_EQ(colourOf(asset, l, c), want[l][c]) << l << " " << c;

    // The records pointer and the lights are not written into the file's bytes.
    for (size_t off : {size_t(12), size_t(16 + 92), size_t(16 + 96 + 92)})
        EXPECT_EQ(asset[off] | asset[off + 1] | asset[off + 2] | asset[off + 3], 0) << off;

    RpLight* const* lights = nullptr;
    // Returns the light count and points lights at the kit's array.
    ASSERT_EQ(xLightKit_GetLights(kit, &lights), 2u);
    EXPECT_EQ(RpLightGetType(lights[0]), rpLIGHTDIRECTIONAL);
    EXPECT_EQ(RpLightGetType(lights[1]), rpLIGHTAMBIENT);
    EXPECT_FLOAT_EQ(RpLightGetColor(lights[0])->red, 1.0f);
    EXPECT_FLOAT_EQ(RpLightGetColor(lights[0])->blue, 0.25f);
    RpLight* first = lights[0];

    // A second preparation changes nothing: no second scaling, the same lights.
    const std::vector<uint8_t> before = asset;
    // Preparing again returns the same kit, leaves the bytes unchanged and keeps the same light
    // objects.
    EXPECT_EQ(prepare(asset), kit);
    EXPECT_EQ(asset, before);
    xLightKit_GetLights(kit, &lights);
    EXPECT_EQ(lights[0], first);
}

TEST_F(lightKit, KindsGiveTheirLightsWithFrameRadiusAndCone) {
    // Type 4 becomes a soft spot light carrying radius 7 and cone 0.5, and its position's y of 2
    // shows up in the frame.
    kitLight spot{4, {1, 1, 1, 1}, {0.0f, 0.0f, 2.0f}, {1.0f, 2.0f, 3.0f}, 7.0f, 0.5f};
    kitLight point{3, {1, 1, 1, 1}, {0.0f, 0.0f, 1.0f}, {4.0f, 5.0f, 6.0f}, 3.0f, 0.9f};
    auto& asset = add(kitAsset({spot, point}, 2));
    RpLight* const* lights = nullptr;
    ASSERT_EQ(xLightKit_GetLights(prepare(asset), &lights), 2u);
    EXPECT_EQ(RpLightGetType(lights[0]), rpLIGHTSPOTSOFT);
    EXPECT_FLOAT_EQ(lights[0]->radius, 7.0f);
    EXPECT_FLOAT_EQ(lights[0]->coneAngle, 0.5f);
    const RwMatrix* m = RwFrameGetLTM(RpLightGetFrame(lights[0]));
    EXPECT_FLOAT_EQ(m->at.z, -1.0f); // the record's at vector, negated and made unit
    EXPECT_FLOAT_EQ(m->right.x, -1.0f);
    EXPECT_FLOAT_EQ(m->up.y, 1.0f);
    EXPECT_FLOAT_EQ(m->pos.y, 2.0f);
    EXPECT_EQ(RpLightGetType(lights[1]), rpLIGHTPOINT);
    EXPECT_FLOAT_EQ(lights[1]->radius, 3.0f);
    EXPECT_NE(lights[1]->coneAngle, 0.9f); // a point light takes no cone
}

TEST_F(lightKit, ACountThatDoesNotFitTheAssetIsRefused) {
    // Each count is larger than the two records the asset holds.
    for (uint32_t count : {3u, 0x02AAAAABu, 0xFFFFFFFFu}) {
        auto asset = kitAsset({{1, {2, 2, 2, 1}}, {1, {1, 1, 1, 1}}}, count);
        const auto before = asset;
        EXPECT_EQ(xLightKit_Prepare(asset.data(), static_cast<uint32_t>(asset.size())), nullptr)
            << count;
        // A refused asset keeps its bytes, and asking it for lights gives 0.
        EXPECT_EQ(asset, before);
        EXPECT_EQ(xLightKit_GetLights(reinterpret_cast<xLightKit*>(asset.data()), nullptr), 0u);
    }
    // Ten bytes cannot hold the 16-byte header.
    uint8_t shortAsset[10] = {};
    EXPECT_EQ(xLightKit_Prepare(shortAsset, sizeof(shortAsset)), nullptr);
}

TEST_F(lightKit, EnablingSwitchesTheWorldsLightsOnce) {
    auto& a = add(kitAsset({{1, {1, 1, 1, 1}}, {2, {1, 1, 1, 1}}}, 2));
    auto& b = add(kitAsset({{1, {1, 0, 0, 1}}}, 1));
    xLightKit* ka = prepare(a);
    xLightKit* kb = prepare(b);
    xLightKit_Enable(ka, world);
    // Enabling the current kit again adds nothing: the world still holds 2 lights.
    xLightKit_Enable(ka, world);
    EXPECT_EQ(lightsIn(world), 2);
    EXPECT_EQ(xLightKit_GetCurrent(nullptr), ka);
    // Switching kits takes a's two lights out and puts b's one in.
    xLightKit_Enable(kb, world);
    EXPECT_EQ(lightsIn(world), 1);
    xLightKit_Enable(nullptr, world);
    EXPECT_EQ(lightsIn(world), 0);
    EXPECT_EQ(gLastLightKit, nullptr);
}

TEST_F(lightKit, ADestroyedKitCanBePreparedAgain) {
    auto& asset = add(kitAsset({{3, {1, 1, 1, 1}, {0, 0, 1}, {0, 0, 0}, 5.0f}}, 1));
    xLightKit* kit = prepare(asset);
    xLightKit_Enable(kit, world);
    // Destroying null is accepted, and the kit is disabled before it is destroyed.
    xLightKit_Destroy(nullptr);
    xLightKit_Enable(nullptr, world);
    xLightKit_Destroy(kit);
    // A destroyed kit reports no lights, and preparing its asset again gives back the same address
    // with a new light.
    EXPECT_EQ(xLightKit_GetLights(kit, nullptr), 0u);
    EXPECT_EQ(prepare(asset), kit);
    RpLight* const* lights = nullptr;
    ASSERT_EQ(xLightKit_GetLights(kit, &lights), 1u);
    ASSERT_NE(lights[0], nullptr);
    xLightKit_Enable(kit, world);
    EXPECT_EQ(lightsIn(world), 1);
}

// A kit holds every light its asset has, and the 65th kit and those after it are held too.
TEST_F(lightKit, BigKitsAndManyKitsKeepAllTheirLights) {
    auto& big = add(kitAsset(points(40), 40));
    xLightKit* kit = prepare(big);
    ASSERT_NE(kit, nullptr);
    RpLight* const* lights = nullptr;
    ASSERT_EQ(xLightKit_GetLights(kit, &lights), 40u);
    // Lights keep record order, each one's x position matching its index.
    for (int i = 0; i < 40; i++) {
        ASSERT_NE(lights[i], nullptr) << i;
        EXPECT_FLOAT_EQ(RwFrameGetLTM(RpLightGetFrame(lights[i]))->pos.x, float(i)) << i;
    }
    xLightKit_Enable(kit, world);
    EXPECT_EQ(lightsIn(world), 40);
    xLightKit_Enable(nullptr, world);

    std::vector<xLightKit*> kits;
    // Eighty kits of two lights are all accepted without any report line.
    for (int k = 0; k < 80; k++) {
        auto& a = add(kitAsset(points(2), 2));
        kits.push_back(prepare(a));
        ASSERT_NE(kits.back(), nullptr) << "kit " << k;
    }
    xLightKit_Enable(kits[70], world);
    EXPECT_EQ(lightsIn(world), 2);
    EXPECT_EQ(xLightKit_GetLights(kits[79], nullptr), 2u);
    EXPECT_TRUE(reports().empty()) << reports();
}

// Past what the storage holds, a kit is refused out loud: one line naming it and its count.
TEST_F(lightKit, AKitThatFindsNoRoomIsNamedWithItsCount) {
    auto& huge = add(
        withId(kitAsset(points(XLIGHTKIT_MAX_LIGHTS + 1), XLIGHTKIT_MAX_LIGHTS + 1), 0x4B495431));
    // One light past XLIGHTKIT_MAX_LIGHTS is refused with one report line giving the id's hex
    // digits and the light count.
    EXPECT_EQ(prepare(huge), nullptr);
    EXPECT_EQ(xLightKit_GetLights(reinterpret_cast<xLightKit*>(huge.data()), nullptr), 0u);
    EXPECT_NE(reports().find("4B495431"), std::string::npos) << reports();
    EXPECT_NE(reports().find(std::to_string(XLIGHTKIT_MAX_LIGHTS + 1) + " lights"),
              std::string::npos)
        << reports();
    EXPECT_EQ(std::count(reports().begin(), reports().end(), '\n'), 1) << reports();

    // Every kit record in use: the next kit, even without lights, is said too.
    reports().clear();
    // No kit record is taken by the refused asset, so XLIGHTKIT_MAX_KITS empty kits fill every
    // record.
    for (uint32_t k = 0; k < XLIGHTKIT_MAX_KITS; k++)
        ASSERT_NE(prepare(add(kitAsset({}, 0))), nullptr) << k;
    auto& extra = add(withId(kitAsset(points(3), 3), 0x4B495432));
    // With every record used, the next kit is refused and reported with its id and its 3 lights.
    EXPECT_EQ(prepare(extra), nullptr);
    EXPECT_NE(reports().find("4B495432"), std::string::npos) << reports();
    EXPECT_NE(reports().find("3 lights"), std::string::npos) << reports();
    EXPECT_EQ(std::count(reports().begin(), reports().end(), '\n'), 1) << reports();
}
