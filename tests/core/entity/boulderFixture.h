// A small world for boulders and their generators: the three collision grids over x and z
// in -50..50, the quick-cull lattice over it, an optional level, and boulders made from
// real "BOUL" asset bytes, each given a model instance of its own. The game's services are
// stand-ins that record what they were asked: events are delivered straight to the
// receiver's callback.
#pragma once

#include "core/base/xBaseKind.h"
#include "core/collision/xCollide.h"
#include "core/collision/xGrid.h"
#include "core/collision/xQuickCull.h"
#include "core/entity/xEntBoulder.h"
#include "core/env/xEnv.h"
#include "core/model/xModel.h"
#include "core/scene/xScene.h"
#include "core/str/xString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <map>
#include <vector>

namespace qv27test {

// The bytes of a "BOUL" asset: the entity head, the boulder record, no links.
struct boulderBytes {
    // Laid out as the asset's bytes: bytesFor casts a raw buffer to this type and fills both
    // records in place.
    xEntAsset ent;
    xEntBoulderAsset b;
};
// The asset is read straight from bytes, so the two records must add up to 144 with nothing
// between them; any links follow at once, 32 bytes each.
static_assert(sizeof(boulderBytes) == 144);

// The defaults give a weightless, frictionless boulder of radius 1 at the origin with one hit
// point; tests set only the fields they care about.
struct boulderParams {
    xVec3 pos = {0, 0, 0};
    float gravity = 0.0f;
    float mass = 1.0f;
    float bounce = 0.0f;
    float friction = 0.0f;
    float max_speed = 1000.0f;
    float max_spin = 100.0f;
    float spin_blend = 0.0f;
    uint32_t flags = 0;
    float life_time = 0.0f;
    int32_t hit_points = 1;
    float radius = 1.0f;
    // Copied to the entity's modelInfoID; giveModel ignores the value it is passed.
    uint32_t modelInfo = 0;
};

// One record per call of the sendEvent hook; param stays all zero when the caller passes none.
struct sentEvent {
    xBase* from;
    xBase* to;
    uint32_t event;
    float param[4];
};

class boulderWorld : public ::testing::Test {
  protected:
    xScene scene{};
    // Deques keep every element at a fixed address as more are added, so pointers to boulders,
    // asset bytes and model instances given to the boulder code stay valid for the whole test.
    std::deque<xEntBoulder> boulders;
    std::deque<std::vector<uint8_t>> assets;
    struct model {
        xModelInstance inst{};
        xMat4x3 mat[2];
    };
    std::deque<model> models;
    xQCControl savedCtrl{};
    xScene* savedScene = nullptr;

    // What the stand-ins were asked.
    static inline std::vector<sentEvent> events;
    static inline std::map<uint32_t, xBase*> objects;
    static inline uint32_t bubbleCount = 0;
    static inline int bubbleCalls = 0;
    static inline float updateDistance = 12345.0f;
    static inline xEntBoulder* bowl = nullptr;
    static inline xEnt* player = nullptr;
    static inline xVec3 tuningOffset = {0, 0, 0};
    static inline xVec3 tuningVel = {0, 0, 0};
    static inline uint32_t surfaceType = 0;
    static inline uint32_t surfaceProps = 0;
    static inline bool surfaces = false;
    // Lets giveModel, a static hook, reach the running test's models deque; set in SetUp and
    // cleared in TearDown.
    static inline boulderWorld* current = nullptr;

    // Each entity gets its own instance whose Mat points at two identity matrices held in the same
    // deque element.
    static void giveModel(xEnt* ent, uint32_t) {
        model& m = current->models.emplace_back();
        m.mat[0] = g_I3;
        m.mat[1] = g_I3;
        m.inst.Mat = m.mat;
        ent->model = &m.inst;
    }
    // The first call adds the entity to colls_grid; later calls, once gridBound.grid is set, move
    // it within the grid instead.
    static void fileInGrid(xEnt* ent) {
        if (ent->gridBound.grid == nullptr)
            xGridAdd(&colls_grid, ent);
        else
            xGridUpdate(&colls_grid, ent);
    }
    // Records the event, then runs the receiver's callback at once, before returning, with the
    // caller's own param pointer rather than the copy.
    static void deliver(xBase* from, xBase* to, uint32_t event, const float* param) {
        sentEvent e{from, to, event, {0, 0, 0, 0}};
        if (param != nullptr)
            std::memcpy(e.param, param, sizeof(e.param));
        events.push_back(e);
        if (to != nullptr && to->eventFunc != nullptr)
            to->eventFunc(from, to, event, param, xParamWidget::none(), 0);
    }

    void SetUp() override {
        current = this;
        events.clear();
        objects.clear();
        bubbleCount = 0;
        bubbleCalls = 0;
        updateDistance = 12345.0f;
        bowl = nullptr;
        player = nullptr;
        tuningOffset = tuningVel = g_O3;
        surfaces = false;
        // All three collision grids and the quick-cull lattice cover the same -50..50 box on each
        // axis.
        const xBox area = {{50, 50, 50}, {-50, -50, -50}};
        xGridInit(&colls_grid, &area, 10, 10, 1);
        xGridInit(&colls_oso_grid, &area, 2, 2, 2);
        xGridInit(&npcs_grid, &area, 5, 5, 3);
        // xQuickCullInit overwrites the global control, so the old one is kept for TearDown to put
        // back.
        savedCtrl = xqc_def_ctrl;
        xQuickCullInit(&xqc_def_ctrl, &area);
        savedScene = g_xSceneCur;
        g_xSceneCur = &scene;
        scene.gravity = -50.0f;
        scene.sceneID = xStrHash("DM01"); // any scene but "B301"

        xEntBoulderGameHooks h{};
        h.parseModelInfo = giveModel;
        h.gridUpdateEnt = fileInGrid;
        h.findObject = [](uint32_t id) -> xBase* {
            auto it = objects.find(id);
            return it == objects.end() ? nullptr : it->second;
        };
        h.sendEvent = deliver;
        // Reports surfaceType and surfaceProps and returns surfaces, which SetUp resets to false,
        // so no surface does damage unless a test turns it on.
        h.surfaceDamage = [](const xCollis*, uint32_t* type, uint32_t* props) {
            *type = surfaceType;
            *props = surfaceProps;
            return surfaces;
        };
        // Adds up the points asked for across all calls and counts the calls separately: two
        // trails of 3 and 5 give 8 and 2.
        h.bubbleTrail = [](const xVec3*, uint32_t n, const xVec3*) {
            bubbleCount += n;
            bubbleCalls++;
        };
        // updateDistance keeps SetUp's 12345 until this hook runs.
        h.setUpdateDistance = [](xEnt*, float d) { updateDistance = d; };
        h.bowlBall = [] { return bowl; };
        h.player = [] { return player; };
        h.bowlLaunchTuning = [](xVec3* o, xVec3* v) {
            *o = tuningOffset;
            *v = tuningVel;
        };
        xEntBoulderSetGameHooks(h);
    }
    // Clears the hooks, frees the grids and restores the saved globals.
    void TearDown() override {
        xEntBoulderSetGameHooks({});
        xGridKill(&colls_grid);
        xGridKill(&colls_oso_grid);
        xGridKill(&npcs_grid);
        xqc_def_ctrl = savedCtrl;
        g_xSceneCur = savedScene;
        gCurXEnv = nullptr;
        current = nullptr;
    }

    // The vector starts zeroed, so every field not set here, and every extra link, is 0; two extra
    // links make 144 + 64 = 208 bytes.
    std::vector<uint8_t>& bytesFor(uint32_t id, const boulderParams& p, size_t extraLinks = 0) {
        std::vector<uint8_t>& bytes = assets.emplace_back(sizeof(boulderBytes) + 32 * extraLinks);
        boulderBytes* a = reinterpret_cast<boulderBytes*>(bytes.data());
        a->ent.base.id = id;
        a->ent.base.baseType = BT_BOULDER;
        // Narrowed to 8 bits: a count of 256 or more wraps.
        a->ent.base.linkCount = static_cast<uint8_t>(extraLinks);
        a->ent.base.baseFlags = 1;
        a->ent.flags = XENT_VISIBLE;
        a->ent.pos[0] = p.pos.x;
        a->ent.pos[1] = p.pos.y;
        a->ent.pos[2] = p.pos.z;
        a->ent.scale[0] = a->ent.scale[1] = a->ent.scale[2] = 1.0f;
        a->ent.modelInfoID = p.modelInfo;
        a->b.gravity = p.gravity;
        a->b.mass = p.mass;
        a->b.bounce = p.bounce;
        a->b.friction = p.friction;
        a->b.max_speed = p.max_speed;
        a->b.max_spin = p.max_spin;
        a->b.spin_blend = p.spin_blend;
        a->b.flags = p.flags;
        a->b.life_time = p.life_time;
        a->b.hit_points = p.hit_points;
        a->b.radius = p.radius;
        return bytes;
    }

    // A boulder as the scene makes it, of radius p.radius, filed in the grid and in play.
    xEntBoulder& boulder(uint32_t id, const boulderParams& p) {
        std::vector<uint8_t>& bytes = bytesFor(id, p);
        xEntBoulder& b = boulders.emplace_back();
        // Set both before Init and after it, so the kind holds whatever Init writes to the base.
        b.ent.base.kind = &xEntBoulderKind;
        xEntBoulder_Init(&b, xAssetView(bytes.data(), uint32_t(bytes.size())));
        b.ent.base.kind = &xEntBoulderKind;
        // The radius and its inverse are written after Init, so p.radius wins over whatever Init
        // derived, and Restart then runs with them.
        b.ent.bound.sph.r = p.radius;
        b.inv_radius = 1.0f / p.radius;
        xEntBoulder_Restart(&b);
        // Registered so the findObject hook can turn this id back into the boulder.
        objects[id] = &b.ent.base;
        return b;
    }

    // A null update function counts as out of play, so nothing is run.
    static void update(xEntBoulder& b, xScene* sc, float dt) {
        if (b.ent.update != nullptr)
            b.ent.update(&b.ent, sc, dt);
    }
    static xVec3 centre(const xEntBoulder& b) { return b.ent.bound.sph.center; }
    static bool inPlay(const xEntBoulder& b) {
        return b.ent.update != nullptr && (b.ent.flags & XENT_VISIBLE);
    }
    // Counts events of one kind; with to left null, every receiver counts.
    static int sent(uint32_t event, const xBase* to = nullptr) {
        int n = 0;
        for (const sentEvent& e : events)
            n += e.event == event && (to == nullptr || e.to == to);
        return n;
    }
};

} // namespace qv27test
