// Zorvath's arena DZ01 from the demo data, loaded and set up as the main loop does: every
// object the fight finds by a fixed id is there and of the kind the fight checks for, every
// asset it finds by id is there with its type, and the models and the scene's layout hold
// what the fight reads of them (the boss's five skinned parts, the view model's porthole, the
// crowd round the arena, the deflectors and the figure inside it).
#include "core/anim/xAnim.h"
#include "core/entity/xEnt.h"
#include "core/env/xEnv.h"
#include "core/pack/xST.h"
#include "core/str/xString.h"
#include "game/boss/zBoss.h"
#include "game/boss/enemySceneFixture.h"
#include "game/camera/zCameraFly.h"
#include "game/enemy/zNMECentral.h"
#include "game/entity/zEntButton.h"
#include "game/entity/zEntSimpleObj.h"
#include "game/entity/zPlatform.h"
#include "game/npc/zNPCMgr.h"
#include "game/scene/zScene.h"
#include "game/scene/zSceneLoadTestUtil.h"
#include "game/zCutsceneMgr.h"
#include "game/zGame.h"
#include "game/event/zEvent.h"
#include "game/zGameState.h"
#include "game/zGlobals.h"
#include "game/zScript.h"
#include "host/dvd/hostDvd.h"
#include "host/gfx/hostRpClump.h"
#include "host/gfx/hostRwRaster.h"
#include "platform/model/iModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstdio>
#include <string>
#include <vector>

using namespace zscenetest;

namespace {

class ZorvathSceneTest : public enemySceneTest {
  protected:
    void SetUp() override {
        enemySceneTest::SetUp();
        loadScene("DZ01");
    }
    static xEnt* entity(uint32_t id) {
        xBase* b = zSceneFindObject(id);
        return b != nullptr && xBaseIsEntity(b) ? xEntFromBase(b) : nullptr;
    }
    static float x(const xEnt* e) { return e->asset->pos[0]; }
    static float y(const xEnt* e) { return e->asset->pos[1]; }
    static float z(const xEnt* e) { return e->asset->pos[2]; }
    static float radius(const xEnt* e) { return std::hypot(x(e), z(e)); }
    // A model file of the demo data as the tools wrote it (before any boss scales the
    // loaded model), read by the game's model reader; null when it cannot be read.
    static RpAtomic* readModelFile(const char* name) {
        const std::string path = std::string(QV27_DEMO_DIR) + "/../demo_gen/" + name;
        FILE* f = std::fopen(path.c_str(), "rb");
        if (f == nullptr)
            return nullptr;
        std::vector<uint8_t> bytes;
        uint8_t buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof(buf), f)) > 0;)
            bytes.insert(bytes.end(), buf, buf + n);
        std::fclose(f);
        return iModelFileNew(bytes.data(), static_cast<uint32_t>(bytes.size()));
    }
    static std::vector<RpAtomic*> atomics(uint32_t modelID) {
        std::vector<RpAtomic*> list;
        for (RpAtomic* a = static_cast<RpAtomic*>(
                 xSTFindAssetOfType(modelID, xFourCC('M', 'O', 'D', 'L'), nullptr));
             a != nullptr && list.size() < 16; a = iModelFile_RWMultiAtomic(a))
            list.push_back(a);
        return list;
    }
};

} // namespace

TEST_F(ZorvathSceneTest, EveryObjectTheFightFindsByIdIsOfItsKind) {
    ASSERT_NE(globals.sceneCur, nullptr);
    struct row {
        uint32_t id;
        const xBaseKind* kind;
        const char* what;
    } rows[] = {
        {0xD599A2ED, &zEntSimpleObjKind, "the bucket collider"},
        {0xB42C2FE9, &zEntSimpleObjKind, "the defend collider"},
        {0x418DD3D5, &zEntSimpleObjKind, "the body collider"},
        {0x1025F864, &zEntSimpleObjKind, "the point-of-view collider"},
        {0xE2BA79D0, &zEntSimpleObjKind, "the breakable"},
        {0xE3EB0801, &zEntSimpleObjKind, "the figure"},
        {0xA9BD3542, &zPlatformKind, "deflector 1"},
        {0xA9BD3543, &zPlatformKind, "deflector 2"},
        {0xA9BD3544, &zPlatformKind, "deflector 3"},
        {0xA9BD3545, &zPlatformKind, "deflector 4"},
        {0xA9BD3546, &zPlatformKind, "deflector 5"},
        {0x832BF13A, &zScriptKind, "the beam script"},
        {0xD1E3A7E1, &zScriptKind, "the deflector script"},
        {0x1C8D66B5, &zCutsceneMgrKind, "the third stage's cutscene"},
        {xStrHash("DZ01 FLYTHROUGH BEAM"), &zCameraFlyKind, "the reflected shot's fly-through"},
    };
    for (const row& r : rows) {
        const xBase* b = zSceneFindObject(r.id);
        ASSERT_NE(b, nullptr) << r.what;
        EXPECT_EQ(b->kind, r.kind) << r.what;
    }
    // The buttons beside the deflectors, each 2 units nearer the middle than its deflector.
    for (int i = 1; i <= 5; i++) {
        const std::string name = "DZ01 BUTTON " + std::to_string(i);
        const xBase* b = zSceneFindObject(xStrHash(name.c_str()));
        ASSERT_NE(b, nullptr) << name;
        EXPECT_EQ(b->kind, &zEntButtonKind) << name;
        const xEnt* button = entity(xStrHash(name.c_str()));
        const xEnt* deflector = entity(0xA9BD3541u + uint32_t(i));
        ASSERT_NE(deflector, nullptr);
        EXPECT_NEAR(radius(deflector) - radius(button), 2.0f, 0.02f) << name;
    }
    // The figure is the boss's one skinned figure, animated.
    const xEnt* figure = entity(0xE3EB0801);
    ASSERT_NE(figure, nullptr);
    ASSERT_NE(figure->model, nullptr);
    EXPECT_NE(figure->model->Anim, nullptr);
}

TEST_F(ZorvathSceneTest, TheAssetsTheFightFindsByIdAreThere) {
    ASSERT_NE(globals.sceneCur, nullptr);
    struct row {
        uint32_t id;
        uint32_t type;
        const char* what;
    } rows[] = {
        {0x3B71FAFB, xFourCC('M', 'O', 'D', 'L'), "the boss model"},
        {0x27376F67, xFourCC('M', 'O', 'D', 'L'), "the view model"},
        {0x0E9FFA48, xFourCC('M', 'O', 'D', 'L'), "the crowd's model"},
        {0x56320732, xFourCC('J', 'S', 'P', ' '), "stage3_jsp"},
        {0xAF7CD347, xFourCC('R', 'W', 'T', 'X'), "the particle texture"},
        {0x27029FE2, xFourCC('R', 'W', 'T', 'X'), "the burn mark's texture"},
        {0x813E5B0E, xFourCC('R', 'W', 'T', 'X'), "the beam's texture"},
        {0x9B79AB38, xFourCC('R', 'A', 'W', ' '), "the offset tables"},
        {0xF07A4606, xFourCC('S', 'H', 'R', 'P'), "the breakable's shrapnel"},
        {xStrHash("porthole_big_2.rw3"), xFourCC('R', 'W', 'T', 'X'), "the porthole's texture"},
        {xStrHash("fx_boss_bar"), xFourCC('R', 'W', 'T', 'X'), "the meter's bar"},
        {xStrHash("fx_boss_graph"), xFourCC('R', 'W', 'T', 'X'), "the meter's graph"},
        {xStrHash("fx_boss_solid_bar"), xFourCC('R', 'W', 'T', 'X'), "the meter's solid bar"},
        {xStrHash("fx_boss_broken_bar"), xFourCC('R', 'W', 'T', 'X'), "the meter's broken bar"},
        {xStrHash("uii_boss_meter_b401"), xFourCC('R', 'W', 'T', 'X'), "the meter's title"},
        {xStrHash("ZORVATH.MINF"), xFourCC('M', 'I', 'N', 'F'), "the boss's model info"},
        {xStrHash("ZORVATH_NME"), xFourCC('D', 'Y', 'N', 'A'), "the boss's enemy record"},
    };
    for (const row& r : rows) {
        uint32_t size = 0;
        EXPECT_NE(xSTFindAssetOfType(r.id, r.type, &size), nullptr) << r.what;
    }
    // The enemy record: the framework's 104 bytes and four links of 32 (his "Death" pays the
    // points, counts, and kills his two minions).
    uint32_t size = 0;
    ASSERT_NE(xSTFindAssetOfType(xStrHash("ZORVATH_NME"), xFourCC('D', 'Y', 'N', 'A'), &size),
              nullptr);
    EXPECT_EQ(size, 104u + 4 * 32);
    // The enemy factory makes the final boss (type 98) of it, through its model info.
    const zNPC::base* boss = zNPCMgrSelf()->FindNPC(xStrHash("ZORVATH_NME"));
    ASSERT_NE(boss, nullptr);
    EXPECT_EQ(boss->typeId, 98);
    // His animation table has a clip of his eleven bones (the root on the ground and his ten)
    // in each of the fight's fourteen states; the fire loop, which he samples for his nozzle, lasts a second.
    const xEnt* e = entity(xStrHash("ZORVATH_NME"));
    ASSERT_NE(e, nullptr);
    ASSERT_NE(e->model, nullptr);
    ASSERT_NE(e->model->Anim, nullptr);
    xAnimTable* table = e->model->Anim->Table;
    ASSERT_NE(table, nullptr);
    for (const char* name :
         {"Idle", "Taunt", "Outrage01", "Outrage02", "Outrage03", "AttackStart", "AttackLoop",
          "AttackEnd", "TailLeft", "TailRight", "Damage", "Stun", "Recover", "Defend"}) {
        const xAnimState* st = xAnimTableGetState(table, name);
        ASSERT_NE(st, nullptr) << name;
        ASSERT_NE(st->Data, nullptr) << name;
        EXPECT_EQ(st->Data->BoneCount, 11) << name;
    }
    EXPECT_FLOAT_EQ(xAnimTableGetState(table, "AttackLoop")->Data->Duration, 1.0f);
}

TEST_F(ZorvathSceneTest, TheBossHasFiveSkinnedPartsAndHisScopeAPorthole) {
    const std::vector<RpAtomic*> parts = atomics(0x3B71FAFB);
    ASSERT_EQ(parts.size(), 5u);
    for (RpAtomic* a : parts) {
        ASSERT_NE(a->geometry, nullptr);
        EXPECT_NE(a->geometry->skin, nullptr);
        EXPECT_GT(a->geometry->numTriangles, 0);
        EXPECT_NE(iModelGetHierarchy(a), nullptr);
    }
    // The view model as written, its materials' textures found as the game finds them (the
    // name with ".rw3", among the scene's textures).
    ASSERT_EQ(atomics(0x27376F67).size(), 3u);
    RwTextureCallBackRead before = RwTextureGetReadCallBack();
    RwTextureSetReadCallBack([](const char* name, const char*) -> RwTexture* {
        auto* t = static_cast<RwTexture*>(xSTFindAssetOfType(
            xStrHash((std::string(name) + ".rw3").c_str()), xFourCC('R', 'W', 'T', 'X'), nullptr));
        return t != nullptr ? RwTextureAddRef(t) : nullptr;
    });
    RpAtomic* first = readModelFile("zorvath_scope.dff");
    RwTextureSetReadCallBack(before);
    ASSERT_NE(first, nullptr);
    std::vector<RpAtomic*> scope;
    for (RpAtomic* a = first; a != nullptr && scope.size() < 8; a = iModelFile_RWMultiAtomic(a))
        scope.push_back(a);
    ASSERT_EQ(scope.size(), 3u);
    const RpGeometry* porthole = scope[2]->geometry;
    ASSERT_NE(porthole, nullptr);
    ASSERT_GE(porthole->matList.numMaterials, 1);
    EXPECT_EQ(
        porthole->matList.materials[0]->texture,
        xSTFindAssetOfType(xStrHash("porthole_big_2.rw3"), xFourCC('R', 'W', 'T', 'X'), nullptr));
    EXPECT_NE(porthole->texCoords, nullptr);
    for (size_t i = 0; i < 2; i++)
        EXPECT_EQ(scope[i]->geometry->matList.materials[0]->texture, nullptr) << "atomic " << i;
    iModelUnload(first);
}

TEST_F(ZorvathSceneTest, TheCrowdStandsRoundTheArenaAndTheFightWithinIt) {
    const zScene* s = globals.sceneCur;
    ASSERT_NE(s, nullptr);
    std::vector<float> bearings;
    for (int32_t i = 0; i < s->numObjects; i++) {
        xBase* b = s->objects[i];
        if (b == nullptr || b->kind != &zEntSimpleObjKind)
            continue;
        const xEnt* e = xEntFromBase(b);
        if (uint32_t(e->asset->modelInfoID) != 0x0E9FFA48u)
            continue;
        EXPECT_GT(radius(e), 20.0f) << "a spectator on the arena's floor";
        EXPECT_FLOAT_EQ(y(e), 1.0f) << "a spectator off the stands";
        bearings.push_back(std::atan2(x(e), z(e)));
    }
    EXPECT_EQ(bearings.size(), 12u);
    for (size_t i = 0; i < bearings.size(); i++)
        for (size_t k = i + 1; k < bearings.size(); k++)
            EXPECT_NE(bearings[i], bearings[k]) << "two spectators on one bearing";

    // The figure, the deflectors and the breakable stand on the arena's floor, inside its rim.
    for (uint32_t id : {0xE3EB0801u, 0xA9BD3542u, 0xA9BD3543u, 0xA9BD3544u, 0xA9BD3545u,
                        0xA9BD3546u, 0xE2BA79D0u}) {
        const xEnt* e = entity(id);
        ASSERT_NE(e, nullptr) << std::hex << id;
        EXPECT_LT(radius(e), 19.0f) << std::hex << id;
        EXPECT_FLOAT_EQ(y(e), 0.0f) << std::hex << id;
    }
    // The collision objects start parked high above the arena.
    for (uint32_t id : {0xD599A2EDu, 0xB42C2FE9u, 0x418DD3D5u, 0x1025F864u}) {
        const xEnt* e = entity(id);
        ASSERT_NE(e, nullptr) << std::hex << id;
        EXPECT_FLOAT_EQ(y(e), 100.0f) << std::hex << id;
    }
}

// The level's box is what the player's sphere must stay in (else he is rescued back to his
// start): it reaches 10 units up, so that a jump from the floor over the kerb onto the stands
// and one from the stands back down (his sphere up to about 3 units above them) stay inside.
TEST_F(ZorvathSceneTest, TheLevelsBoxReachesOverThePlayersJumps) {
    const zScene* s = globals.sceneCur;
    ASSERT_NE(s, nullptr);
    const xBox* box = xEnvGetBBox(s->env);
    ASSERT_NE(box, nullptr);
    EXPECT_GE(box->upper.y, 10.0f);
    const struct {
        const char* where;
        xVec3 centre;
    } cases[] = {
        {"over the kerb", {0.0f, 2.2f, 20.2f}},
        {"over the stands", {0.0f, 3.5f, 24.0f}},
        {"over the floor's middle", {0.0f, 2.5f, 12.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        EXPECT_LT(c.centre.y + 0.5f, box->upper.y);
        EXPECT_GE(c.centre.y - 0.5f, box->lower.y);
        EXPECT_LT(std::fabs(c.centre.z), box->upper.z);
    }
}

// The boss's tag points (the fight's configuration, before it doubles them) each lie beside
// geometry of the part they are on, and that part is where the game lists it: read from the
// model file as written, before any boss scales the loaded model.
TEST_F(ZorvathSceneTest, TheTagPointsLieOnTheirParts) {
    RpAtomic* first = readModelFile("zorvath.dff");
    ASSERT_NE(first, nullptr);
    std::vector<RpAtomic*> parts;
    for (RpAtomic* a = first; a != nullptr && parts.size() < 8; a = iModelFile_RWMultiAtomic(a))
        parts.push_back(a);
    ASSERT_EQ(parts.size(), 5u);
    struct tag {
        float x, y, z;
        size_t part;
    } tags[] = {
        {2.319f, 3.733f, -0.133f, 0},  {2.319f, 0.005f, -0.146f, 0}, {1.913f, 3.619f, -0.133f, 0},
        {2.726f, 3.614f, -0.133f, 0},  {0.704f, 0.347f, -2.065f, 4}, {-0.704f, 0.347f, -2.065f, 4},
        {0.0f, 0.305f, -1.846f, 4},    {0.0f, 0.316f, -1.388f, 4},   {0.0f, 0.159f, -1.443f, 4},
        {0.541f, 3.665f, -0.057f, 1},  {0.358f, 4.546f, -0.177f, 1}, {-0.533f, 3.645f, -0.081f, 1},
        {-0.355f, 4.532f, -0.193f, 1},
    };
    auto nearest = [](const RpAtomic* a, const tag& t) {
        const RpGeometry* g = a->geometry;
        float best = 1e9f;
        for (int32_t i = 0; g != nullptr && g->morphTarget != nullptr &&
                            g->morphTarget[0].verts != nullptr && i < g->numVertices;
             i++) {
            const RwV3d& v = g->morphTarget[0].verts[i];
            best = std::min(best, std::hypot(v.x - t.x, v.y - t.y, v.z - t.z));
        }
        return best;
    };
    for (size_t i = 0; i < std::size(tags); i++) {
        const tag& t = tags[i];
        // The weapon's four points lie on its corners; the others within a box's reach.
        EXPECT_LT(nearest(parts[t.part], t), i < 4 ? 0.1f : 0.7f) << "tag " << i;
        for (size_t k = 0; k < parts.size(); k++) {
            if (k == t.part)
                continue;
            EXPECT_LT(nearest(parts[t.part], t), nearest(parts[k], t))
                << "tag " << i << " nearer part " << k;
        }
    }
    iModelUnload(first);
}

// A button's press turns its deflector a quarter turn from rest about its up row, which the
// fight reads as turned (its at row off its rest one); "Reverse" (299), which the fight and
// the deflector script send, turns it back to rest.
TEST_F(ZorvathSceneTest, AButtonTurnsItsDeflectorAndReverseTurnsItBack) {
    xEnt* deflector = entity(0xA9BD3544);
    xBase* button = zSceneFindObject(xStrHash("DZ01 BUTTON 3"));
    ASSERT_NE(deflector, nullptr);
    ASSERT_NE(button, nullptr);
    ASSERT_NE(deflector->model, nullptr);
    auto frames = [](int n) {
        gGameMode = eGameMode_Game;
        gGameState = eGameState_Play;
        for (int i = 0; i < n; i++)
            zSceneUpdate(1.0f / 60.0f);
        gGameMode = eGameMode_None;
        gGameState = 0;
    };
    frames(2);
    const xVec3 rest = deflector->model->Mat[0].at;
    auto facing = [&] {
        const xVec3& at = deflector->model->Mat[0].at;
        return (at.x * rest.x + at.y * rest.y + at.z * rest.z) /
               (std::sqrt(at.x * at.x + at.y * at.y + at.z * at.z) *
                std::sqrt(rest.x * rest.x + rest.y * rest.y + rest.z * rest.z));
    };
    zEntEvent(button, 55); // "Pressed": its link runs the deflector
    frames(60);
    EXPECT_NEAR(facing(), 0.0f, 1e-3f) << "a quarter turn from rest";
    EXPECT_NEAR(deflector->model->Mat[0].up.y, 1.0f, 1e-3f) << "about its up row";
    zEntEvent(zSceneFindObject(0xA9BD3544), 299);
    frames(60);
    EXPECT_GT(facing(), 0.999f) << "back at rest";
    // Its neighbours never moved.
    for (uint32_t id : {0xA9BD3543u, 0xA9BD3545u}) {
        const xEnt* e = entity(id);
        ASSERT_NE(e, nullptr);
        ASSERT_NE(e->model, nullptr);
        const float yaw = e->asset->ang[0];
        EXPECT_NEAR(e->model->Mat[0].at.x * std::sin(yaw) + e->model->Mat[0].at.z * std::cos(yaw),
                    1.0f, 1e-3f)
            << std::hex << id;
    }
}
