// Pickups: the table row and size a pickup takes, its states and events, collection by touch
// and by event, the rewards, the update list, the drop arc, the flight to the player, the
// token's presentation, the draw culling and the saved state.
#include "game/entity/zEntPickup.h"

#include "core/base/xBaseKind.h"
#include "core/collision/xBound.h"
#include "core/math/xMath.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "core/pack/packTest.h"
#include "core/pack/xST.h"
#include "core/save/xSerial.h"
#include "core/math/xRand.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zEntPlayerCar.h"
#include "game/player/zEntPlayerFX.h"
#include "game/player/zRewardsMgr.h"
#include "game/saveload/zSaveLoad.h"
#include "game/scene/zScene.h"
#include "game/ui/zUICustomExtras.h"
#include "game/zAssetTypes.h"
#include "game/zGameState.h"
#include "game/zGlobals.h"
#include "host/os/hostOS.h"
#include "platform/trc/iTRC.h"
#include "tools/lib/mdlWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace packtest;

namespace {

const uint32_t MODL = xFourCC('M', 'O', 'D', 'L');
// One frame at 60 frames a second. Touches and updates default to it, so 71 touches run down
// 71/60, about 1.1833 seconds.
constexpr float kDt = 1.0f / 60.0f;

// Writes the word most significant byte first, so 0x01020304 becomes the bytes 01 02 03 04. The
// pickup table and the row hash in the pickup asset are read in this order.
void putBE32(std::vector<uint8_t>& v, uint32_t x) {
    for (int s = 24; s >= 0; s -= 8)
        v.push_back(static_cast<uint8_t>(x >> s));
}

// One row of the pickup table. The name is hashed to the id a pickup asset names, group and index
// are written as single bytes, and the model name is hashed to the model id the row points at.
struct row {
    const char* name;
    uint8_t group, index;
    const char* model;
};

// The table: its first row is red, and one row names a model the pack does not hold.
const row kRows[] = {
    {"ManlinessRed", 1, 0, "shiny.dff"},     {"ManlinessYellow", 1, 1, "shiny.dff"},
    {"ManlinessGreen", 1, 2, "shiny.dff"},   {"ManlinessBlue", 1, 3, "shiny.dff"},
    {"ManlinessPurple", 1, 4, "shiny.dff"},  {"Nitro", 0, 0, "shiny.dff"},
    {"Nothing", 0, 1, "shiny.dff"},          {"WobbinFlinderToken", 0, 2, "shiny.dff"},
    {"WumbbyRoviz", 0, 3, "shiny.dff"},      {"TreasureChest", 0, 4, "shiny.dff"},
    {"Ghost", 0, 3, "no_such_model.dff"},
};

// Builds a table of the first `rows` entries of kRows. The 8-byte head holds a zero word and the
// row count. Each row takes 20 bytes: 4 for the name hash, one each for group and index, 6 zero
// bytes, 4 for the model hash and a zero word. All 11 rows make 8 + 220 = 228 bytes.
std::vector<uint8_t> pickTable(size_t rows) {
    std::vector<uint8_t> v;
    putBE32(v, 0);
    putBE32(v, static_cast<uint32_t>(rows));
    for (size_t i = 0; i < rows; i++) {
        putBE32(v, xStrHash(kRows[i].name));
        v.push_back(kRows[i].group);
        v.push_back(kRows[i].index);
        v.resize(v.size() + 6, 0);
        putBE32(v, xStrHash(kRows[i].model));
        putBE32(v, 0);
    }
    return v;
}

// Starts from ZPICKUP_ASSET_SIZE zero bytes with an xEntAsset header at the front. Past that
// header it writes the row's name hash as a big-endian word at offset 80 and the pickup flags as a
// big-endian half-word at offset 84. Scale is 1 on every axis, so the bound and model size come
// from the row alone.
std::vector<uint8_t> pickupAsset(uint32_t id, const char* rowName, xVec3 pos, uint16_t flags) {
    std::vector<uint8_t> bytes(ZPICKUP_ASSET_SIZE);
    xEntAsset* e = reinterpret_cast<xEntAsset*>(bytes.data());
    e->base.id = id;
    e->base.baseType = BT_PICKUP;
    e->base.baseFlags = XBASE_ENABLED;
    e->flags = XENT_VISIBLE;
    e->pos[0] = pos.x;
    e->pos[1] = pos.y;
    e->pos[2] = pos.z;
    for (int i = 0; i < 3; i++)
        e->scale[i] = 1.0f;
    *reinterpret_cast<be<uint32_t>*>(bytes.data() + 80) = xStrHash(rowName);
    *reinterpret_cast<be<uint16_t>*>(bytes.data() + 84) = flags;
    return bytes;
}

// Compares each component on its own within eps. The default of 1e-3 absorbs float steps in the
// arcs and flights below.
void expectNear(const xVec3& v, float x, float y, float z, float eps = 1e-3f) {
    EXPECT_NEAR(v.x, x, eps);
    EXPECT_NEAR(v.y, y, eps);
    EXPECT_NEAR(v.z, z, eps);
}

// Loads a pack holding only "shiny.dff", a box 0.4 high, and points the globals at a table built
// from kRows. It sets the player at the origin with an identity matrix and a sphere of radius 0.5,
// at 3 of 3 health. Shiny values are 1, 5, 10, 25 and 100 for red to purple.
class zEntPickupTest : public ::testing::Test {
  protected:
    std::string dir;
    std::vector<uint8_t> table;
    std::vector<std::vector<uint8_t>> assets;
    std::vector<zEntPickup> pickups;
    xEnt player{};
    xMat4x3 playerMat{};
    xModelInstance playerModel{};
    eGameMode savedMode{};

    void SetUp() override {
        dir = useDisc(std::string("pkup_") +
                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        ASSERT_EQ(xSTStartup(assetTypeHandlers), 1);
        xMemPushBase();
        xModelInit();
        xModelPoolInit(49, 64);
        vjpPack p;
        vjpLayer l;
        l.type = VJP_LAYER_DEFAULT;
        l.assets.push_back(0);
        p.assets.push_back(
            asset("shiny.dff", MODL, mdlWriteClump(mdlBox({-0.2f, 0, -0.2f}, {0.2f, 0.4f, 0.2f},
                                                          {255, 200, 0, 255}))));
        p.layers.push_back(l);
        put(dir, "PKUP.VJP", packtest::build(p));
        ASSERT_TRUE(packtest::loadScene(xFourCC('P', 'K', 'U', 'P')));

        // globals holds a raw pointer into this member vector, so the vector must stay untouched
        // while pickups are made. Tests that cut the table point globals at their own vector
        // instead.
        table = pickTable(sizeof(kRows) / sizeof(kRows[0]));
        globals.pickupTable = table.data();
        globals.pickupTableSize = static_cast<uint32_t>(table.size());
        // "DM01" is the scene with the shorter draw limit, 2500, which is 50 squared. Tests that
        // change scene call this again.
        zEntPickupSceneInit(xFourCC('D', 'M', '0', '1'));

        // gGameMode is process-wide, so it is restored in TearDown. Tests may set it to pause.
        savedMode = gGameMode;
        gGameMode = eGameMode_Game;
        gCurrentPlayer = 0;
        playerMat = g_I3;
        playerModel.Mat = &playerMat;
        player.model = &playerModel;
        // Touch distances in the tests are given in multiples of this radius of 0.5. "4 radii"
        // therefore means 2 units.
        xBoundMakeSphere(player.bound, {0.0f, 0.0f, 0.0f}, 0.5f);
        globals.player.ent = &player;
        globals.player.controlOwner = 0;
        globals.player.currentCharData = &globals.player.tamblorData;
        // Health at its maximum matters: a health pickup is not collected by touch at full health
        // and is drawn translucent.
        globals.player.tamblorData.Health = 3;
        globals.player.tamblorData.MaxHealth = 3;
        zRewardsMgrStartup();
        globals.player.shinyMultiplier = 1;
        globals.player.shinyPoints = 0;
        globals.player.upgradeLevel = 14;
        globals.player.virarovCount = 0;
        zPlayerGlobals& g = globals.player;
        // These are the rewards checked in RewardsOfEachKind. The 25 for blue is also the points
        // given at once by event 35 with parameter 1.
        g.g.ShinyValueRed = 1;
        g.g.ShinyValueYellow = 5;
        g.g.ShinyValueGreen = 10;
        g.g.ShinyValueBlue = 25;
        g.g.ShinyValuePurple = 100;
        globals.camera.mat = g_I3;
        // make hands out pointers into this vector and listAll passes its data to the update list.
        // Reserving 16 keeps both valid, since emplace_back cannot reallocate below that size.
        pickups.reserve(16);
    }
    // The update list is emptied before the vectors die, so no later test updates pickups freed
    // with this fixture. The scene is unloaded before the memory base is popped.
    void TearDown() override {
        gGameMode = savedMode;
        globals.player.ent = nullptr;
        globals.pickupTable = nullptr;
        globals.pickupTableSize = 0;
        zEntPickup_UpdateInit(nullptr, 0);
        EXPECT_EQ(packtest::unloadScene(xFourCC('P', 'K', 'U', 'P')), 0);
        releaseDisc();
        xModelInit();
        xMemPopBase(-1);
    }

    // Makes a pickup of the row at the position (flags 2: collision on); pointers stay valid
    // for up to 16 pickups.
    zEntPickup* make(const char* rowName, xVec3 pos, uint16_t flags = 2) {
        // Ids from 0x9000 upward give each pickup its own base id. Save and load select their
        // record by this id through setClient.
        assets.push_back(pickupAsset(0x9000 + static_cast<uint32_t>(pickups.size()), rowName,
                                     pos, flags));
        pickups.emplace_back();
        zEntPickup* pk = &pickups.back();
        zEntPickupInit(pk, xAssetView(assets.back().data(),
                                      static_cast<uint32_t>(assets.back().size())));
        // The kind is set after init so that zEntEvent dispatches to the pickup's event handling.
        pk->ent.ent.base.kind = &zEntPickupKind;
        return pk;
    }
    // Hands every pickup made so far to the update list. It must be called again after more are
    // made.
    void listAll() {
        zEntPickup_UpdateInit(pickups.data(), static_cast<uint32_t>(pickups.size()));
    }
    // Sends the event with no sender. param, when given, points at four floats, and w carries an
    // optional object or asset.
    static void send(zEntPickup* pk, uint32_t event, const float* param = nullptr,
                     xParamWidget w = xParamWidget::none()) {
        zEntEvent(nullptr, &pk->ent.ent.base, event, param, w, 0);
    }
    // The context is read as a scene pointer followed by dt, which is why the struct keeps that
    // order. The scene is left null.
    static void touch(zEntPickup* pk, float dt = kDt) {
        struct {
            xScene* scene;
            float dt;
        } ctx{nullptr, dt};
        CheckPickupAgainstPlayer(&pk->ent.ent, &ctx);
    }
    static xVec3 pos(const zEntPickup* pk) { return pk->ent.ent.model->Mat->pos; }
    // Only the low state part is compared. High bits such as 0x80 and 0x100 ride along in the
    // state word and are checked raw where they matter.
    static uint32_t state(const zEntPickup* pk) { return pk->state & ZPICKUP_STATE_MASK; }
    static bool visible(const zEntPickup* pk) {
        return (pk->ent.ent.flags & XENT_VISIBLE) != 0;
    }
};

TEST_F(zEntPickupTest, TheRowTheModelAndTheSizeOfAPickup) {
    // Purple is row 4 of group 1, the group that holds the five shinies.
    const zEntPickup* purple = make("ManlinessPurple", {0, 0, 0});
    ASSERT_NE(purple->p, nullptr);
    EXPECT_EQ(purple->p->pickupType, 1);
    EXPECT_EQ(purple->p->pickupIndex, 4);
    ASSERT_NE(purple->ent.ent.model, nullptr);
    EXPECT_EQ(purple->ent.ent.model->ModelID, xStrHash("shiny.dff"));
    // An unknown id and a missing model both take the first row.
    EXPECT_EQ(make("Nobody", {0, 0, 0})->p->pickupHash, xStrHash("ManlinessRed"));
    const zEntPickup* ghost = make("Ghost", {0, 0, 0});
    EXPECT_EQ(ghost->p->pickupHash, xStrHash("ManlinessRed"));
    ASSERT_NE(ghost->ent.ent.model, nullptr);
    // The bound: a sphere of radius 1 round the model.
    const zEntPickup* at = make("ManlinessRed", {1, 2, 3});
    EXPECT_EQ(at->ent.ent.bound.type, XBOUND_TYPE_SPHERE);
    EXPECT_FLOAT_EQ(at->ent.ent.bound.sph.r, 1.0f);
    expectNear(at->ent.ent.bound.sph.center, 1, 2.2f, 3);

    // The expected draw limit squared and group 0's scales per scene. Group 1 scales 1 in every
    // scene.
    struct sceneCase {
        uint32_t scene;
        float maxDist2;
        float group0[5];
    };
    const sceneCase cases[] = {
        {xFourCC('D', 'M', '0', '1'), 2500.0f, {1, 1, 1, 1, 1}},
        {xFourCC('B', 'B', '0', '1'), 10000.0f, {1, 2, 1, 2, 2}},
        {xFourCC('T', 'R', '0', '1'), 10000.0f, {1, 1.3f, 1, 1.3f, 2}},
    };
    for (const sceneCase& c : cases) {
        SCOPED_TRACE(c.scene);
        zEntPickupSceneInit(c.scene);
        // 2500 is a limit of 50 units and 10000 is 100 units.
        EXPECT_FLOAT_EQ(PickupRenderMaxDistanceSqr, c.maxDist2);
        for (uint8_t i = 0; i < 5; i++) {
            EXPECT_FLOAT_EQ(zEntPickup_Scale(0, i), c.group0[i]);
            EXPECT_FLOAT_EQ(zEntPickup_Scale(1, i), 1.0f);
        }
    }
    // "Nothing" is group 0, index 1, which "BB01" scales by 2. The pickup takes that scale when it
    // is made.
    zEntPickupSceneInit(xFourCC('B', 'B', '0', '1'));
    EXPECT_FLOAT_EQ(make("Nothing", {0, 0, 0})->scale, 2.0f);
}

TEST_F(zEntPickupTest, TablesWithoutRowsOrCutShortLeavePickupsInert) {
    // The header says 11 rows, but only two are there.
    std::vector<uint8_t> cut(table.begin(), table.begin() + 8 + 2 * 20 + 7);
    globals.pickupTable = cut.data();
    globals.pickupTableSize = static_cast<uint32_t>(cut.size());
    EXPECT_EQ(make("ManlinessYellow", {0, 0, 0})->p->pickupIndex, 1);
    EXPECT_EQ(make("TreasureChest", {0, 0, 0})->p->pickupHash, xStrHash("ManlinessRed"));
    // 0 and 8 bytes hold no row, and 27 is 8 + 19, one byte short of the first row. With no row at
    // all the pickup stays hidden and untouchable.
    for (size_t size : {size_t(0), size_t(8), size_t(27)}) {
        SCOPED_TRACE(size);
        globals.pickupTableSize = static_cast<uint32_t>(size);
        zEntPickup* pk = make("ManlinessRed", {0, 0, 0});
        EXPECT_EQ(pk->p, nullptr);
        EXPECT_FALSE(visible(pk));
        EXPECT_EQ(pk->state & ZPICKUP_TOUCHABLE, 0u);
        touch(pk);
        send(pk, 10);
        const float p[4] = {1, 0, 0, 0};
        // With a row, event 35 with parameter 1 would give the reward at once (see the next test).
        // Here it must give nothing.
        send(pk, 35, p);
        EXPECT_FALSE(visible(pk));
        EXPECT_EQ(globals.player.shinyPoints, 0u);
    }
}

TEST_F(zEntPickupTest, StatesKeepTheirHighBitsAndEventsSwitchCollisionAndVisibility) {
    // Flags 0 leaves collision off, and the state starts at 0x81. Setting REAPPEARING then gives
    // 0xA0: only the low state part changes and bit 0x80 stays.
    zEntPickup* pk = make("ManlinessRed", {0, 0, 10}, 0);
    EXPECT_EQ(pk->state, 0x81u);
    zEntPickup_SetState(pk, ZPICKUP_REAPPEARING);
    EXPECT_EQ(pk->state, 0xA0u);
    // A preset 0x100 bit also survives a state change.
    pk->state = 0x181;
    zEntPickup_SetState(pk, ZPICKUP_IDLE | 0x80);
    EXPECT_EQ(pk->state, 0x181u);
    pk->state = 0x81;

    // Flags 0: not collectable by touch until 85 turns collision on; 86 hides it again.
    pk->ent.ent.model->Mat->pos = {0, 0, 1};
    touch(pk);
    EXPECT_EQ(state(pk), ZPICKUP_IDLE);
    send(pk, 85);
    EXPECT_TRUE(visible(pk));
    send(pk, 86);
    EXPECT_FALSE(visible(pk));
    touch(pk);
    EXPECT_EQ(state(pk), ZPICKUP_IDLE);
    send(pk, 85);
    touch(pk);
    EXPECT_EQ(state(pk), ZPICKUP_COLLECTING);

    // Once collected neither 85 nor Visible shows it.
    zEntPickup_SetState(pk, ZPICKUP_COLLECTED);
    xEntHide(&pk->ent.ent);
    for (uint32_t ev : {85u, 3u, 503u}) {
        send(pk, ev);
        EXPECT_FALSE(visible(pk)) << ev;
    }
    // A pooled reward (0x88) is never touched.
    zEntPickup* pooled = make("ManlinessRed", {0, 0, 1});
    // 0x88 is the raw state of a pooled reward. The touch must leave both the word and the
    // visibility unchanged.
    pooled->state = 0x88;
    xEntHide(&pooled->ent.ent);
    touch(pooled);
    EXPECT_EQ(pooled->state, 0x88u);
    EXPECT_FALSE(visible(pooled));
}

TEST_F(zEntPickupTest, PickupEventFliesOrGivesAndDropOnlyFromWaiting) {
    zEntPickup* fly = make("ManlinessRed", {0, 0, 10});
    zEntPickup* now = make("ManlinessBlue", {0, 0, 10});
    // A first parameter of 0 sends the pickup flying to the player and gives later. 1 gives at
    // once, as blue's 25 points and its move to the player at the origin show.
    const float zero[4] = {0, 0, 0, 0}, one[4] = {1, 0, 0, 0};
    send(fly, 35); // without parameters: nothing
    EXPECT_EQ(state(fly), ZPICKUP_IDLE);
    send(fly, 35, zero);
    EXPECT_EQ(state(fly), ZPICKUP_COLLECTING);
    EXPECT_EQ(globals.player.shinyPoints, 0u);
    send(now, 35, one);
    EXPECT_EQ(state(now), ZPICKUP_COLLECTING);
    EXPECT_EQ(globals.player.shinyPoints, 25u);
    expectNear(pos(now), 0, 0, 0);

    // Drop pickup: only a pickup whose state word is exactly 16 starts dropping.
    zEntPickup* idle = make("ManlinessRed", {0, 0, 10});
    send(idle, 178);
    EXPECT_EQ(idle->state, 0x81u);
    idle->state = ZPICKUP_WAIT_DROP | ZPICKUP_TOUCHABLE;
    send(idle, 178);
    EXPECT_EQ(idle->state, unsigned(ZPICKUP_WAIT_DROP | ZPICKUP_TOUCHABLE));
    idle->state = ZPICKUP_WAIT_DROP;
    send(idle, 178);
    EXPECT_EQ(idle->state, 0x182u);
    EXPECT_TRUE(visible(idle));
}

TEST_F(zEntPickupTest, FollowAndMountTakeEntitiesOnly) {
    zEntPickup* pk = make("ManlinessRed", {0, 0, 10});
    zEntPickup* carrier = make("ManlinessGreen", {5, 1, 5});
    listAll();
    // Listed pickups in idle states sit outside the active part, hence a count of 0 before the
    // follow.
    EXPECT_EQ(zEntPickup_UpdateActiveCount(), 0u);
    const float off[4] = {0, 2, 0, 0};
    const uint8_t bytes[16] = {};
    // A widget made from raw asset bytes is no entity, so neither follow (217) nor mount (32)
    // takes it.
    send(pk, 217, off, xParamWidget::fromAsset(bytes, sizeof(bytes)));
    EXPECT_EQ(pk->followTarget, nullptr);
    send(pk, 32, nullptr, xParamWidget::fromAsset(bytes, sizeof(bytes)));
    EXPECT_EQ(pk->drv.driver, nullptr);

    send(pk, 217, off, xParamWidget::fromObject(&carrier->ent.ent.base));
    EXPECT_EQ(pk->followTarget, &carrier->ent.ent);
    EXPECT_EQ(zEntPickup_UpdateActiveCount(), 1u);
    // One update places the follower at the target plus the offset: (5, 1, 5) + (0, 2, 0) = (5, 3,
    // 5).
    zEntPickup_UpdateAll(kDt);
    expectNear(pos(pk), 5, 3, 5);

    send(pk, 32, nullptr, xParamWidget::fromObject(&carrier->ent.ent.base));
    EXPECT_EQ(pk->drv.driver, &carrier->ent.ent);
    // Event 33 lets go of the driver and keeps it as odriver.
    send(pk, 33);
    EXPECT_EQ(pk->drv.driver, nullptr);
    EXPECT_EQ(pk->drv.odriver, &carrier->ent.ent);
}

TEST_F(zEntPickupTest, TouchReachByKindAndPlayerMode) {
    struct touchCase {
        const char* row;
        int32_t mode;
        float dist; // from the player, in player radii (0.5)
        int32_t health;
        bool collects;
    };
    // Reach in radii: 4 in modes 0 and 1, 8 in modes 2 and 3. Health is collected only below full
    // health, Nitro only from mode 2, and "Nothing" not even at 1 radius. For the token on foot, R
    // = 2 and the points lie 1 above and below. At 3.4 radii the token is at z 1.7 and a point
    // lies sqrt(1 + 2.89) = 1.97 away, which collects. At 3.9 the point lies sqrt(1 + 3.80) = 2.19
    // away, which does not.
    const touchCase cases[] = {
        {"ManlinessRed", 0, 3.9f, 3, true},   {"ManlinessRed", 0, 4.1f, 3, false},
        {"ManlinessRed", 1, 4.1f, 3, false},  {"ManlinessRed", 2, 7.9f, 3, true},
        {"ManlinessRed", 3, 7.9f, 3, true},   {"ManlinessRed", 3, 8.1f, 3, false},
        {"WumbbyRoviz", 0, 1.0f, 3, false},   {"WumbbyRoviz", 0, 1.0f, 2, true},
        {"Nitro", 0, 1.0f, 3, false},         {"Nitro", 2, 7.9f, 3, true},
        {"Nothing", 0, 1.0f, 3, false},       {"TreasureChest", 0, 3.9f, 3, true},
        // The token reaches from two points half its reach above and below it.
        {"WobbinFlinderToken", 0, 3.4f, 3, true}, {"WobbinFlinderToken", 0, 3.9f, 3, false},
        {"WobbinFlinderToken", 2, 6.8f, 3, true},
    };
    for (const touchCase& c : cases) {
        SCOPED_TRACE(std::string(c.row) + " mode " + std::to_string(c.mode) + " at " +
                     std::to_string(c.dist));
        gCurrentPlayer = c.mode;
        globals.player.tamblorData.Health = c.health;
        zEntPickup* pk = make(c.row, {0, 0, c.dist * 0.5f});
        touch(pk);
        EXPECT_EQ(state(pk) == ZPICKUP_COLLECTING, c.collects);
        EXPECT_EQ(pk->pickedUp & 1, c.collects ? 1 : 0);
        // Clearing both vectors each case keeps make below the 16 pickups the reserve allows.
        pickups.clear();
        assets.clear();
    }
}

TEST_F(zEntPickupTest, CheatSevenWidensTheReachOfAllButTheToken) {
    using namespace zUICustomExtrasManager;
    struct cheatCase {
        const char* row;
        int32_t mode;
        float dist; // from the player, in player radii (0.5)
        bool collects;
    };
    // With the cheat the reach is 4 × 4 = 16 radii on foot and 4 × 8 = 32 in modes 2 and 3. The
    // token's cases repeat its plain reach: in the car at 6.8 radii (z 3.4, points 2 away) the
    // nearer point is sqrt(4 + 11.56) = 3.94 < 4 away.
    const cheatCase cases[] = {
        {"ManlinessRed", 0, 15.9f, true},        {"ManlinessRed", 0, 16.1f, false},
        {"ManlinessPurple", 1, 15.9f, true},     {"ManlinessRed", 2, 31.9f, true},
        {"ManlinessRed", 3, 32.1f, false},       {"TreasureChest", 0, 15.9f, true},
        {"WumbbyRoviz", 0, 15.9f, true},         {"Nitro", 2, 31.9f, true},
        // The token keeps its own reach: 4 radii on foot, 8 in the car.
        {"WobbinFlinderToken", 0, 3.4f, true},   {"WobbinFlinderToken", 0, 3.9f, false},
        {"WobbinFlinderToken", 2, 6.8f, true},   {"WobbinFlinderToken", 2, 7.9f, false},
    };
    // In the car or duo the cheat's factor 4 multiplies the wider reach of 8 radii: 32.
    // Only a switched-on cheat entry with id 7 counts: another id, or 7 switched off, leaves
    // the plain reach.
    const zUIExtra lists[][2] = {
        {{ZUI_EXTRA_CHEAT, 6, 0, 1}, {ZUI_EXTRA_CHEAT, 7, 0, 0}},
        {{ZUI_EXTRA_COSTUME, 7, 0, 1}, {ZUI_EXTRA_CHEAT, 7, 0, 1}},
    };
    for (int on = 0; on < 2; on++) {
        sExtrasList[0] = lists[on][0];
        sExtrasList[1] = lists[on][1];
        sNumExtras = 2;
        EXPECT_EQ(IsCheatEnabled(7), on == 1);
        for (const cheatCase& c : cases) {
            SCOPED_TRACE(std::string(c.row) + " mode " + std::to_string(c.mode) + " at " +
                         std::to_string(c.dist) + (on ? " cheat on" : " cheat off"));
            gCurrentPlayer = c.mode;
            // Health 2 keeps the health pickup collectable, so only distance decides.
            globals.player.tamblorData.Health = 2;
            zEntPickup* pk = make(c.row, {0, 0, c.dist * 0.5f});
            touch(pk);
            // Without the cheat only the token's cases keep their answers.
            const bool token = std::string(c.row) == "WobbinFlinderToken";
            // Every non-token case lies beyond the plain reach (15.9 > 4, 31.9 > 8), so with the
            // cheat off none of them collects.
            const bool expected = on == 1 || token ? c.collects : false;
            EXPECT_EQ(state(pk) == ZPICKUP_COLLECTING, expected);
            pickups.clear();
            assets.clear();
        }
    }
    // Clears the extras so later tests see no cheat switched on.
    sNumExtras = 0;
    sExtrasList[0] = sExtrasList[1] = {};
}

// The token must lie within the reach R of the player like every pickup, and also within R
// of one of two points R/2 above and below it.
TEST_F(zEntPickupTest, TheTokenNeedsThePlayersReachAndOneOfItsTwoPoints) {
    struct tokenCase {
        const char* what;
        xVec3 pos; // R = 2 on foot: the two points lie 1 above and 1 below the token
        bool collects;
    };
    // With R = 2: at 1.9 above, the lower point lies at 0.9. At 2.9 above, the lower point is 1.9
    // away but the token itself is 2.9 from the player. At 1.9 aside, both points are sqrt(1 +
    // 3.61) = 2.15 away. At 1.7 aside and 1 above, the token is sqrt(1 + 2.89) = 1.97 away and the
    // lower point 1.7.
    const tokenCase cases[] = {
        {"1.9 above", {0, 1.9f, 0}, true},
        {"2.9 above: out of the player's reach", {0, 2.9f, 0}, false},
        {"1.9 aside: both points out of reach", {0, 0, 1.9f}, false},
        {"1.7 aside and 1 above: the lower point reaches", {0, 1.0f, 1.7f}, true},
    };
    for (const tokenCase& c : cases) {
        SCOPED_TRACE(c.what);
        zEntPickup* pk = make("WobbinFlinderToken", c.pos);
        touch(pk);
        EXPECT_EQ(state(pk), c.collects ? ZPICKUP_COLLECTING : ZPICKUP_IDLE);
        // Collection starts the token's timer at 5 seconds. That timer paces the rising, growing
        // and hiding in TheTokenRisesGrowsFacesTheCameraAndHides.
        EXPECT_FLOAT_EQ(pk->tokenTimer, c.collects ? 5.0f : 0.0f);
        pickups.clear();
        assets.clear();
    }
    // A shiny at 2.9 straight above is out of reach too.
    zEntPickup* shiny = make("ManlinessRed", {0, 2.9f, 0});
    touch(shiny);
    EXPECT_EQ(state(shiny), ZPICKUP_IDLE);
}

TEST_F(zEntPickupTest, TheDropTimerRunsDownOnlyWhileQueried) {
    zEntPickup* pk = make("ManlinessRed", {0, 0, 1});
    pk->state = ZPICKUP_WAIT_DROP;
    pk->droppos = {0, 0, 1};
    // Drop sets the timer to 1.2 seconds. The state is then set to landed by hand, so only
    // touching, not updating, runs the timer down.
    zEntPickup_Drop(pk);
    EXPECT_FLOAT_EQ(pk->timer, 1.2f);
    pk->state = 0x81; // landed
    for (int i = 0; i < 71; i++)
        touch(pk);
    EXPECT_EQ(state(pk), ZPICKUP_IDLE);
    EXPECT_NEAR(pk->timer, 1.2f - 71 * kDt, 1e-4f);
    // After 71 frames 1.2 - 71/60 ≈ 0.0167 remains. A step of 0.1 takes it below zero, it is
    // clamped to 0, and collection waits for the next touch.
    touch(pk, 0.1f); // runs out, clamped at 0, still not collected this frame
    EXPECT_FLOAT_EQ(pk->timer, 0.0f);
    EXPECT_EQ(state(pk), ZPICKUP_IDLE);
    touch(pk);
    EXPECT_EQ(state(pk), ZPICKUP_COLLECTING);
}

TEST_F(zEntPickupTest, RewardsOfEachKind) {
    const char* shinies[] = {"ManlinessRed", "ManlinessYellow", "ManlinessGreen",
                             "ManlinessBlue", "ManlinessPurple"};
    const uint32_t values[] = {1, 5, 10, 25, 100};
    for (int i = 0; i < 5; i++) {
        globals.player.shinyPoints = 0;
        zEntPickup_GivePickup(make(shinies[i], {0, 0, 0}));
        EXPECT_EQ(globals.player.shinyPoints, values[i]) << shinies[i];
    }
    // 99950 + 100 would be 100050, but the sum is capped at 99999.
    globals.player.shinyPoints = 99950;
    zEntPickup_GivePickup(make("ManlinessPurple", {0, 0, 0}));
    EXPECT_EQ(globals.player.shinyPoints, 99999u);

    zPlayerCharData& d = globals.player.tamblorData;
    zEntPickup* health = make("WumbbyRoviz", {0, 0, 0});
    // Health rises one per pickup up to MaxHealth 3. A player at 0 health gets nothing.
    d.Health = 1;
    zEntPickup_GivePickup(health);
    EXPECT_EQ(d.Health, 2);
    zEntPickup_GivePickup(health);
    zEntPickup_GivePickup(health);
    EXPECT_EQ(d.Health, 3);
    d.Health = 0;
    zEntPickup_GivePickup(health);
    EXPECT_EQ(d.Health, 0);

    gCurrentPlayer = 2;
    // The repaired car sends up bubbles at random points: the generator must be seeded.
    xrand_RandomInit();
    // In mode 2 a health repairs one step of car damage, 2 to 1, and leaves the character's health
    // alone.
    zCar* car = zEntPlayerCarGetCar();
    ASSERT_NE(car, nullptr);
    car->damage = 2;
    d.Health = 1;
    zEntPickup_GivePickup(health);
    EXPECT_EQ(car->damage, 1);
    EXPECT_EQ(d.Health, 1);
    car->damage = 0;
    gCurrentPlayer = 0;

    // The token counts one and sets bit 0x1000 of controlOwner. controlOwner is cleared so later
    // tests start without it.
    zEntPickup_GivePickup(make("WobbinFlinderToken", {0, 0, 0}));
    EXPECT_EQ(globals.player.virarovCount, 1);
    EXPECT_NE(globals.player.controlOwner & 0x1000u, 0u);
    globals.player.controlOwner = 0;
}

// A health collected on foot plays the player's health-collect sound and a chest the chest
// sound (effect sounds 4 and 2), each only when the scene has its group and it is not playing
// already; a health in the car plays nothing.
TEST_F(zEntPickupTest, HealthAndChestPlayTheirCollectSounds) {
    using namespace zEntPlayerFX;
    // Static, so that the captureless lambdas below, which must convert to plain function
    // pointers, can reach them.
    static std::vector<iSndGroupHandle> played;
    static iSndGroupHandle playing = nullptr;
    // kits and the SFX tables are process-wide. They are saved here and restored at the end of the
    // test.
    const Kits savedKits = kits;
    iSndGroupHandle savedGroups[SFX::COUNT];
    iSndHandle savedSnd[SFX::COUNT];
    for (int i = 0; i < SFX::COUNT; i++) {
        savedGroups[i] = SFX::SndGroup[i];
        savedSnd[i] = SFX::Snd[i];
    }
    kits.sndPlay = [](iSndGroupHandle g, uint32_t, const xVec3*, xEnt*) -> iSndHandle {
        played.push_back(g);
        return 7;
    };
    // Reports playing only for the group marked as playing in the current case.
    kits.sndIsPlaying = [](iSndGroupHandle g) { return g != nullptr && g == playing; };
    xSndGroup groups[SFX::COUNT] = {};
    for (int i = 0; i < SFX::COUNT; i++) {
        SFX::SndGroup[i] = &groups[i];
        SFX::Snd[i] = 0;
    }
    xrand_RandomInit();
    zPlayerCharData& d = globals.player.tamblorData;
    const struct {
        const char* what;
        const char* row;
        int32_t mode;
        int32_t health;
        bool groupMissing, alreadyPlaying;
        std::vector<iSndGroupHandle> heard;
    } cases[] = {
        {"health on foot", "WumbbyRoviz", 0, 1, false, false, {&groups[4]}},
        {"health at full health", "WumbbyRoviz", 0, 3, false, false, {&groups[4]}},
        {"health when the player has none left", "WumbbyRoviz", 0, 0, false, false, {}},
        {"health while its sound plays", "WumbbyRoviz", 0, 1, false, true, {}},
        {"health without its group", "WumbbyRoviz", 0, 1, true, false, {}},
        {"health in the car", "WumbbyRoviz", 2, 1, false, false, {}},
        {"chest", "TreasureChest", 0, 3, false, false, {&groups[2]}},
        {"chest without its group", "TreasureChest", 0, 3, true, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Effect slot 2 belongs to the chest and slot 4 to the health pickup.
        const int which = std::string(c.row) == "TreasureChest" ? 2 : 4;
        played.clear();
        playing = c.alreadyPlaying ? &groups[which] : nullptr;
        SFX::SndGroup[which] = c.groupMissing ? nullptr : &groups[which];
        gCurrentPlayer = c.mode;
        d.Health = c.health;
        zEntPickup_GivePickup(make(c.row, {0, 0, 0}));
        EXPECT_EQ(played, c.heard);
        // Puts the group back, since the next case may expect it present.
        SFX::SndGroup[which] = &groups[which];
        pickups.clear();
        assets.clear();
    }
    gCurrentPlayer = 0;
    if (zCar* car = zEntPlayerCarGetCar())
        car->damage = 0;
    kits = savedKits;
    for (int i = 0; i < SFX::COUNT; i++) {
        SFX::SndGroup[i] = savedGroups[i];
        SFX::Snd[i] = savedSnd[i];
    }
}

// A token arms the autosave only in a game that was saved or loaded (the autosave flag set);
// arming holds the reset button off until the autosave is done.
TEST_F(zEntPickupTest, ATokenArmsTheAutosaveOnlyWhenTheFlagIsSet) {
    struct row {
        uint8_t flag;
        bool armed;
    } rows[] = {{0, false}, {1, true}};
    for (const row& r : rows) {
        // Clears any arming from before, so each row starts unarmed with reset enabled.
        zSaveLoadPreAutoSave(false);
        globals.autoSaveArmed = r.flag;
        zEntPickup_GivePickup(make("WobbinFlinderToken", {0, 0, 0}));
        EXPECT_EQ(preAutoSaving, r.armed) << int(r.flag);
        EXPECT_EQ(ResetButton::IsResetEnabled(), !r.armed) << int(r.flag);
        // Clears the control bit the token sets, as in RewardsOfEachKind.
        globals.player.controlOwner = 0;
    }
    zSaveLoadPreAutoSave(false);
    globals.autoSaveArmed = 0;
}

TEST_F(zEntPickupTest, IdlePickupsLeaveTheActivePartAndTheSwappedOneStillRuns) {
    zEntPickup* a = make("ManlinessRed", {0, 0, 20});
    zEntPickup* b = make("ManlinessRed", {0, 0, 30});
    zEntPickup* c = make("ManlinessRed", {0, 0, 40});
    // REAPPEARING pickups are active, so a and c take slots 0 and 1 and idle b follows in slot 2.
    a->state = 0x80 | ZPICKUP_REAPPEARING; // its timer is 0: idle at its next update
    c->state = 0x80 | ZPICKUP_REAPPEARING;
    listAll();
    EXPECT_EQ(zEntPickup_UpdateActiveCount(), 2u);
    EXPECT_EQ(zEntPickup_UpdateSlot(0), a);
    EXPECT_EQ(zEntPickup_UpdateSlot(1), c);
    EXPECT_EQ(zEntPickup_UpdateSlot(2), b);
    // When a leaves, the last active pickup, c, is swapped into slot 0. It must still be updated
    // in this frame, and updIndex must follow each move.
    zEntPickup_UpdateAll(kDt);
    // a became idle and left; c, swapped into its slot, ran in the same frame.
    EXPECT_EQ(state(a), ZPICKUP_IDLE);
    EXPECT_EQ(state(c), ZPICKUP_IDLE);
    EXPECT_EQ(zEntPickup_UpdateActiveCount(), 0u);
    for (uint32_t i = 0; i < 3; i++)
        EXPECT_EQ(zEntPickup_UpdateSlot(i)->updIndex, i);
    // A state change brings it back in.
    zEntPickup_SetState(b, ZPICKUP_COLLECTING);
    EXPECT_EQ(zEntPickup_UpdateActiveCount(), 1u);
    EXPECT_EQ(zEntPickup_UpdateSlot(0), b);
}

// A run switched off with pickups in its update list: the next run's menu loop updates the
// pickups before any scene of its own lists them, and must update none of the last run's.
TEST_F(zEntPickupTest, APowerOnForgetsTheUpdateListOfTheRunBefore) {
    zEntPickup* a = make("ManlinessRed", {0, 0, 20});
    a->state = 0x80 | ZPICKUP_REAPPEARING;
    listAll();
    ASSERT_EQ(zEntPickup_UpdateActiveCount(), 1u);
    // OSInit empties the update list as a fresh power-on would, so the next UpdateAll touches
    // nothing.
    OSInit();
    EXPECT_EQ(zEntPickup_UpdateActiveCount(), 0u);
    EXPECT_EQ(zEntPickup_UpdateSlot(0), nullptr);
    zEntPickup_UpdateAll(kDt);
    EXPECT_EQ(state(a), ZPICKUP_REAPPEARING); // never updated
}

TEST_F(zEntPickupTest, ADropLandsOnItsTargetAlongTheLaterRoot) {
    zEntPickup* pk = make("ManlinessRed", {0, 2, 0});
    pk->droppos = {3, 0, 0};
    pk->state = ZPICKUP_WAIT_DROP;
    zEntPickup_Drop(pk);
    // Launch speed up is sqrt(75) ≈ 8.660 under gravity 15. Height reaches 0 at t = (8.660 +
    // sqrt(135)) / 15 ≈ (8.660 + 11.619) / 15 ≈ 1.352 s, the later root. The sideways speed is
    // then 3 / 1.352 ≈ 2.219.
    const float v = std::sqrt(75.0f);
    // -7.5 t^2 + v t + 2 = 0, the later root.
    const float t = (v + std::sqrt(v * v + 60.0f)) / 15.0f;
    EXPECT_NEAR(pk->vel.y, v, 1e-3f);
    EXPECT_NEAR(pk->vel.x, 3.0f / t, 1e-3f);
    EXPECT_NEAR(pk->vel.z, 0.0f, 1e-6f);
    // Flying the arc without collision for t seconds ends at the target.
    xVec3 p = pos(pk), vel = pk->vel;
    const int steps = 2000;
    const float h = t / steps;
    for (int i = 0; i < steps; i++) {
        // Adding half a step of gravity to the velocity makes each step exact for constant
        // acceleration: p moves by v h - 7.5 h². After 2000 steps the end point matches the target
        // closely.
        p = p + (vel + xVec3{0, -7.5f * h, 0}) * h;
        vel.y -= 15.0f * h;
    }
    expectNear(p, 3, 0, 0, 2e-2f);
}

TEST_F(zEntPickupTest, AFallIsCappedAtTwentyAndARisingDropDoesNotCollide) {
    zEntPickup* pk = make("ManlinessRed", {0, 5, 0});
    pk->state = 0x182;
    pk->vel = {0, 1, 0};
    // Velocity is updated before position: 1 - 15 × 0.01 = 0.85, then y = 5 + 0.85 × 0.01 =
    // 5.0085.
    PickupFallPhysics(pk, nullptr, 0.01f); // rising: no collision, stays launched
    EXPECT_NE(pk->state & ZPICKUP_LAUNCHED, 0u);
    EXPECT_NEAR(pk->vel.y, 0.85f, 1e-5f);
    EXPECT_NEAR(pos(pk).y, 5.0085f, 1e-4f);
    pk->vel = {0, -19.9f, 0};
    pk->state = 0x82;
    globals.sceneCur = nullptr;
    // -19.9 - 15 × 0.1 = -21.4, capped at -20. With no scene there is nothing to land on, so the
    // pickup keeps dropping.
    PickupFallPhysics(pk, nullptr, 0.1f);
    EXPECT_FLOAT_EQ(pk->vel.y, -20.0f);
    EXPECT_EQ(state(pk), ZPICKUP_DROPPING); // nothing below it
}

TEST_F(zEntPickupTest, AShinyFliesFasterTheFartherThePlayerIsFromWhereItBegan) {
    zEntPickup* far = make("ManlinessGreen", {0, 0, 10});
    zEntPickup_DoPickup(far, false);
    listAll();
    // In 0.1 s at speed 30 the far shiny moves 3 units toward the player, from z 10 to 7. vel
    // holds the unit direction (0, 0, -1).
    zEntPickup_UpdateAll(0.1f); // d2 from the start is 100: speed 30
    expectNear(pos(far), 0, 0, 7);
    expectNear(far->vel, 0, 0, -1);

    zEntPickup* near = make("ManlinessGreen", {0, 0, 1});
    zEntPickup_DoPickup(near, false);
    // At speed 1.2 the near shiny moves 0.12 in 0.1 s, from z 1 to 0.88. No points are given until
    // a shiny arrives.
    zEntPickup_Update(near, nullptr, 0.1f); // d2 1: speed 1.2
    expectNear(pos(near), 0, 0, 0.88f);
    EXPECT_EQ(globals.player.shinyPoints, 0u);
    // The loop is bounded at 60 steps of 0.05 s. On arrival green's 10 points are given, the shiny
    // is hidden and its matrix is put back at its home.
    for (int i = 0; i < 60 && state(far) == ZPICKUP_COLLECTING; i++)
        zEntPickup_Update(far, nullptr, 0.05f);
    EXPECT_EQ(state(far), ZPICKUP_COLLECTED);
    EXPECT_EQ(globals.player.shinyPoints, 10u);
    EXPECT_FALSE(visible(far));
    expectNear(pos(far), 0, 0, 10); // back at home
}

TEST_F(zEntPickupTest, ARespawnerIsBackIdleAtHomeAfterTenSeconds) {
    // Flags 3 add bit 1 to collision bit 2, making the pickup come back. At z 0.4 it lies inside
    // the player's radius of 0.5, so the first update gives it.
    zEntPickup* pk = make("ManlinessRed", {0, 0, 0.4f}, 3);
    listAll();
    touch(pk);
    ASSERT_EQ(state(pk), ZPICKUP_COLLECTING);
    zEntPickup_UpdateAll(kDt); // within the player's radius: given
    ASSERT_EQ(state(pk), ZPICKUP_COLLECTED);
    EXPECT_EQ(zEntPickup_UpdateActiveCount(), 1u);
    // After 1 + 599 frames, about 9.98 s after collection, it is still collected. Two more frames
    // pass 10 s, and it returns idle, visible and at home, and leaves the active part.
    for (int i = 0; i < 599; i++)
        zEntPickup_UpdateAll(kDt);
    EXPECT_EQ(state(pk), ZPICKUP_COLLECTED);
    zEntPickup_UpdateAll(2 * kDt);
    EXPECT_EQ(state(pk), ZPICKUP_IDLE);
    EXPECT_TRUE(visible(pk));
    expectNear(pos(pk), 0, 0, 0.4f);
    EXPECT_EQ(zEntPickup_UpdateActiveCount(), 0u);
}

TEST_F(zEntPickupTest, TheTokenRisesGrowsFacesTheCameraAndHides) {
    // With the camera at +x, a token facing it has its at row along x.
    globals.camera.mat.pos = {10, 0, 0};
    zEntPickup* pk = make("WobbinFlinderToken", {0, 1, 0});
    listAll();
    zEntPickup_DoPickup(pk, false);
    EXPECT_EQ(globals.player.virarovCount, 1);
    const float dt = 0.1f;
    // T from 5.0 down to 3.5: 15 frames of rising at 1.2 a second.
    for (int i = 0; i < 14; i++)
        zEntPickup_UpdateAll(dt);
    EXPECT_NEAR(pos(pk).y, 1.0f + 14 * 0.12f, 1e-3f);
    EXPECT_FLOAT_EQ(pk->scale, 1.0f);
    // 3.5 > T > 3.0: grows at 3 a second, no longer rises.
    zEntPickup_UpdateAll(dt); // T 3.5: still rises
    const float top = pos(pk).y;
    zEntPickup_UpdateAll(dt); // 3.4
    zEntPickup_UpdateAll(dt); // 3.3
    // Two growing frames at 3 per second: 1 + 2 × 0.3 = 1.6, with the height held.
    EXPECT_NEAR(pk->scale, 1.6f, 1e-3f);
    EXPECT_NEAR(pos(pk).y, top, 1e-5f);
    for (int i = 0; i < 4; i++)
        zEntPickup_UpdateAll(dt); // down to 2.9
    // Facing the camera at +x: its at row points there.
    const xMat4x3& m = *pk->ent.ent.model->Mat;
    EXPECT_NEAR(m.at.x, 1.0f, 1e-3f);
    EXPECT_NEAR(m.at.z, 0.0f, 1e-3f);
    EXPECT_TRUE(visible(pk));
    // 29 more frames bring the timer to about 0 and hand the token to the collecting state. Two
    // more finish it and hide it. The count stays 1 because DoPickup already gave it.
    for (int i = 0; i < 29; i++)
        zEntPickup_UpdateAll(dt); // T about 0
    EXPECT_EQ(state(pk), ZPICKUP_COLLECTING);
    for (int i = 0; i < 2; i++)
        zEntPickup_UpdateAll(dt);
    EXPECT_EQ(state(pk), ZPICKUP_COLLECTED);
    EXPECT_FALSE(visible(pk));
    EXPECT_EQ(globals.player.virarovCount, 1);
}

TEST_F(zEntPickupTest, TheSharedSpinTurnsPiASecondEvenWhilePaused) {
    // Paused mode must still turn the spin.
    gGameMode = eGameMode_Pause;
    zEntPickup_SceneUpdate(kDt);
    const xVec3 a0 = sPickupOrientation.at;
    zEntPickup_SceneUpdate(0.25f);
    const xVec3 a1 = sPickupOrientation.at;
    // At pi a second, 0.25 s turns the at row by pi/4. With at.y at 0 the turn is about the
    // vertical axis only.
    EXPECT_NEAR(std::acos(a0.x * a1.x + a0.y * a1.y + a0.z * a1.z), xPI / 4.0f, 3e-3f);
    EXPECT_NEAR(a1.y, 0.0f, 1e-6f);
    EXPECT_EQ(sPickupOrientation.flags, 3u);
}

// The spin runs on from scene to scene, but a new power-on starts it unturned, as the console
// does: a run after another in the same process turns its pickups as a first run.
TEST(zEntPickupPowerOn, APowerOnStartsTheSharedSpinUnturned) {
    zEntPickup_SceneUpdate(0.7f);
    OSInit();
    // OSInit resets the at row to (0, 0, 1), whatever the 0.7 s before had turned.
    EXPECT_EQ(sPickupOrientation.at.x, 0.0f);
    EXPECT_EQ(sPickupOrientation.at.z, 1.0f);
    zEntPickup_SceneUpdate(0.25f);
    // A quarter second from no turn: a quarter of pi away from straight ahead.
    EXPECT_NEAR(std::acos(sPickupOrientation.at.z), xPI / 4.0f, 3e-3f);
    EXPECT_NEAR(std::fabs(sPickupOrientation.at.x), std::sin(xPI / 4.0f), 3e-3f);
}

TEST_F(zEntPickupTest, DrawingCullsByDistanceAndHeightAndFadesTheBlob) {
    zEntPickupSceneInit(xFourCC('D', 'M', '0', '1'));
    struct drawCase {
        const char* row;
        xVec3 at;
        bool drawn;
    };
    // Under the DM01 limit of 50 units: red at 49 is drawn and at 60 culled. Green is drawn at 60
    // as its kind ignores distance. 80 below culls red but not the token, and health 80 above is
    // culled.
    const drawCase cases[] = {
        {"ManlinessRed", {0, 0, 49}, true},
        {"ManlinessRed", {0, 0, 60}, false},
        {"ManlinessGreen", {0, 0, 60}, true}, // kind index 2: any distance
        {"ManlinessRed", {0, -80, 0}, false},
        {"WobbinFlinderToken", {0, -80, 0}, true},
        {"WumbbyRoviz", {0, 80, 10}, false},
    };
    for (const drawCase& c : cases)
        make(c.row, c.at);
    // A drawn pickup without animation takes the shared spin; sentinels show which did.
    for (zEntPickup& pk : pickups)
        pk.ent.ent.model->Mat->right = {7, 7, 7};
    zEntPickup_SceneUpdate(kDt);
    zEntPickup_RenderList(pickups.data(), static_cast<uint32_t>(pickups.size()));
    for (size_t i = 0; i < pickups.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pickups[i].ent.ent.model->Mat->right.x != 7.0f, cases[i].drawn);
    }
    // In "BB01" the limit is 100: the shiny at 60 is drawn.
    zEntPickupSceneInit(xFourCC('B', 'B', '0', '1'));
    pickups[1].ent.ent.model->Mat->right = {7, 7, 7};
    zEntPickup_RenderList(&pickups[1], 1);
    EXPECT_NE(pickups[1].ent.ent.model->Mat->right.x, 7.0f);

    // Blob alpha: 80 within 8, 80 (10 - d) / 2 beyond, none from 10.
    zEntPickupSceneInit(xFourCC('D', 'M', '0', '1'));
    const float dists[] = {7.0f, 9.0f, 9.5f};
    // Alpha 80 within 8 units, then 80 × (10 - d) / 2 beyond: 80 × 1 / 2 = 40 at 9 and 80 × 0.5 /
    // 2 = 20 at 9.5.
    const uint8_t alphas[] = {80, 40, 20};
    for (int i = 0; i < 3; i++) {
        zEntPickup* pk = make("ManlinessRed", {dists[i], 0, 0});
        pk->simpShadow.alpha = 0;
        zEntPickup_RenderList(pk, 1);
        EXPECT_EQ(pk->simpShadow.alpha, alphas[i]) << dists[i];
    }

    // Health drawn translucent while the player is full.
    zEntPickup* health = make("WumbbyRoviz", {0, 0, 5});
    zEntPickup_RenderList(health, 1);
    // Alpha is 0.51 while health is 3 of 3 and full 1.0 once below.
    EXPECT_FLOAT_EQ(health->ent.ent.model->Alpha, 0.51f);
    globals.player.tamblorData.Health = 2;
    zEntPickup_RenderList(health, 1);
    EXPECT_FLOAT_EQ(health->ent.ent.model->Alpha, 1.0f);
}

TEST_F(zEntPickupTest, SavedStateAndWhatLoadingMakesOfIt) {
    st_SERIAL_PERCID_SIZE tableIds[1] = {};
    xSerialStartup(128, tableIds);
    struct loadCase {
        uint32_t savedState;
        uint16_t flags;
        uint32_t state;
        bool visible;
    };
    // Each saved state carries bit 0x100, which no loaded state keeps. A collected 0x84 loads as
    // pooled 0x88 and hidden without the respawn bit, but as idle 0x81 with flags 3, as does 0x88.
    // 0x83 and 0x80 load as 0x81, while 0xA0 and 0x90 stay.
    const loadCase cases[] = {
        {0x81, 2, 0x81, true},  {0x84, 2, 0x88, false}, {0x84, 3, 0x81, true},
        {0x88, 3, 0x81, true},  {0xA0, 2, 0xA0, true},  {0x83, 2, 0x81, true},
        {0x80, 2, 0x81, true},  {0x90, 2, 0x90, true},
    };
    for (const loadCase& c : cases) {
        SCOPED_TRACE(c.savedState);
        zEntPickup* pk = make("ManlinessRed", {0, 0, 0}, c.flags);
        pk->state = c.savedState | 0x100;
        // Collision is cleared before saving and set before loading. A cleared bit afterwards
        // shows the loaded value replaced the current one.
        pk->pickupFlags = static_cast<uint8_t>(pk->pickupFlags & ~ZPICKUP_COLLISION);
        xSerial s;
        s.setClient(pk->ent.ent.base.id);
        zEntPickup_Save(pk, &s);
        pk->state = 0x81;
        pk->pickupFlags |= ZPICKUP_COLLISION;
        s.setClient(pk->ent.ent.base.id);
        zEntPickup_Load(pk, &s);
        EXPECT_EQ(pk->state, c.state);
        EXPECT_EQ(visible(pk), c.visible);
        EXPECT_EQ(pk->pickupFlags & ZPICKUP_COLLISION, 0);
    }
    // A pickup waiting for its drop goes to its target when it was loaded as landed.
    zEntPickup* drop = make("ManlinessRed", {0, 5, 0});
    drop->droppos = {2, 0, 2};
    drop->state = 0x81;
    xSerial s;
    s.setClient(drop->ent.ent.base.id);
    zEntPickup_Save(drop, &s);
    // Saved as landed but waiting for a drop at load: the load places it at droppos (2, 0, 2)
    // instead of leaving it at height 5.
    drop->state = ZPICKUP_WAIT_DROP;
    s.setClient(drop->ent.ent.base.id);
    zEntPickup_Load(drop, &s);
    expectNear(pos(drop), 2, 0, 2);
    xSerialShutdown();
}

} // namespace
