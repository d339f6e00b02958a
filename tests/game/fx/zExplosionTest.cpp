// Explosions: the built-in types and the file's sections (overrides, order, curves, bad
// values), the scene's runtime types, emission and its limits, presences and the damage they
// deal, motes, sparks and streaks grouped by texture, emitters, trails, and the particle-tank
// blocks the frame's drawing fills.
#include "game/fx/zExplosion.h"

#include "core/camera/xCamera.h"
#include "core/camera/xCameraFX.h"
#include "core/fx/xDecalProjected.h"
#include "core/fx/xFX.h"
#include "core/fx/xScreenWarp.h"
#include "core/fx/xTransient.h"
#include "core/mem/xMemMgr.h"
#include "core/particle/xPTankPool.h"
#include "core/str/xString.h"
#include "host/gfx/hostRpPTank.h"
#include "game/entity/zEntSimpleObj.h"
#include "host/os/hostOS.h"
#include "testKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

using namespace qv27test;
using namespace zExplosion;

namespace {

// Maps the hash of each registered texture name to its texture. A hash that was never registered
// yields nullptr, which is how a type naming an unknown texture ends up with none.
std::map<uint32_t, RwTexture*> sTextures;
RwTexture* fakeTexture(uint32_t id) {
    const auto it = sTextures.find(id);
    return it != sTextures.end() ? it->second : nullptr;
}

std::vector<zEntSimpleObj*> sHitObjects;
int sHitTests = 0;
xSphere sLastSphere{};
int fakeHitTest(zEntSimpleObj** out, int max, const xSphere& sphere) {
    sHitTests++;
    sLastSphere = sphere;
    int n = 0;
    for (zEntSimpleObj* o : sHitObjects)
        if (n < max)
            out[n++] = o;
    return n;
}

// One recorded call to the damage service. The source is held as a plain integer so tests can
// compare it with a number.
struct damageCall {
    zEntSimpleObj* object;
    int32_t source;
    float amount;
};
std::vector<damageCall> sDamage;
void fakeDamage(zEntSimpleObj& o, zHitSource source, float amount) {
    sDamage.push_back({&o, static_cast<int32_t>(source), amount});
}

struct decalCall {
    xDecal::emit_context context;
    xVec3 centre;
    float radius;
    int mask;
};
std::vector<decalCall> sDecals;
// Records every decal request as given, so a test can read back the context, centre, radius and
// mask that emission chose.
void fakeDecal(const xDecal::emit_context& c, const xVec3& centre, float radius, int mask) {
    sDecals.push_back({c, centre, radius, mask});
}

// The text is passed with its length, so the loader reads only these bytes and needs no
// terminating zero.
void loadText(const std::string& text) {
    load_types(text.data(), text.size());
}

class zExplosionTest : public ::testing::Test {
  protected:
    testCamera* cam = nullptr;
    xCamScreen screen{};
    xCamScreen* keptScreen = nullptr;
    std::vector<RwTexture*> made;
    zEntSimpleObj objects[2] = {};

    // Order matters here: memory and the particle-tank pool come first, and the transient tree's
    // scene box spans -50 to 50 in x and z. The camera screen is swapped for a 64 by 64 test
    // camera, keeping the old one for TearDown. The services are pointed at the fakes above, and
    // the type table is reset to the built-ins so no earlier test's file types remain.
    void SetUp() override {
        ASSERT_TRUE(startKit());
        OSInit();
        xMemInit();
        // Paired with xMemPopBase(-1) in TearDown, which frees everything the scene allocated
        // during the test.
        xMemPushBase();
        xPTankPoolFreeEnable(true);
        xPTankPoolSceneEnter();
        // The treeEntries searches over -60 to 60 cover this whole box, so they count every entry
        // in the tree.
        const xBox box = {{-50.0f, -10.0f, -50.0f}, {50.0f, 10.0f, 50.0f}};
        xTransient::scene_enter(box);
        xScreenWarp::scene_enter();
        xCameraFXInit();
        xFXHighDynamicRangeSetBackgroundDefault(0, 0, true);
        hostRpPTankClearDrawLog();
        cam = new testCamera(64, 64);
        screen.camera = cam->camera;
        // Restored in TearDown so the global screen never outlives the deleted test camera.
        keptScreen = gCameraScreen;
        gCameraScreen = &screen;
        sTextures.clear();
        // These eight names are the only textures the fake lookup can find; any other name
        // resolves to nullptr.
        for (const char* name :
             {"ExplosionFlash_Tan_64", "ExplosionFlash_Smoke_tan_64", "spark_single2",
              "WallCrackDecal", "LensFlare01", "OtherFire", "SparkA", "SparkB"})
            sTextures[xStrHash(name)] = texture(name);
        sHitObjects.clear();
        sHitTests = 0;
        sDamage.clear();
        sDecals.clear();
        gServices = {fakeHitTest, fakeDamage, fakeDecal, fakeTexture};
        // Loading nothing leaves only the five built-in types.
        load_types(nullptr, 0);
    }
    // Runs roughly in reverse of SetUp. The explosion scene exits first, while the pools and tree
    // it holds entries in still exist, and the services and type table go back to their defaults
    // for the next test.
    void TearDown() override {
        scene_exit();
        gServices = default_services();
        load_types(nullptr, 0);
        gCameraScreen = keptScreen;
        delete cam;
        xScreenWarp::scene_exit();
        xTransient::scene_exit();
        xPTankPoolSceneExit();
        for (RwTexture* t : made)
            RwTextureDestroy(t);
        xMemPopBase(-1);
    }
    // Builds a tiny 4 by 4 texture carrying the given name and keeps it in made so TearDown
    // destroys it. strncpy copies at most sizeof(name) - 1 characters.
    RwTexture* texture(const char* name) {
        RwTexture* t = RwTextureCreate(RwRasterCreate(4, 4, 32, rwRASTERTYPETEXTURE));
        std::strncpy(t->name, name, sizeof(t->name) - 1);
        made.push_back(t);
        return t;
    }
    // Uses std::map::operator[], so asking for an unregistered name inserts and returns nullptr.
    RwTexture* tex(const char* name) { return sTextures[xStrHash(name)]; }
    // Loads the type text, then enters the scene, which builds the runtime types from the loaded
    // table.
    static void enter(const std::string& text) {
        loadText(text);
        scene_enter();
    }
    static scene_state& S() { return state(); }
    // Entries of the transient tree touching the rectangle.
    static int treeEntries(float x0, float z0, float x1, float z1) {
        // Resets the search id before each search. The callback ignores every entry, so only the
        // returned count is used.
        xTransient::space_tree.reset_searchid();
        return xTransient::space_tree.search(
            x0, z0, x1, z1, [](xSpacePartitionTree2D::entry_data*, void*) {}, nullptr);
    }
    static std::vector<hostRpPTankDraw> drawn() {
        return {hostRpPTankDrawLog(), hostRpPTankDrawLog() + hostRpPTankDrawCount()};
    }
    // Reads back the colour of each active particle in a drawn block, stepping by the lock's
    // stride. If the lock fails, the result is empty.
    static std::vector<RwRGBA> colors(const RpAtomic* a) {
        RpPTankLockStruct l{};
        RpAtomic* atomic = const_cast<RpAtomic*>(a);
        std::vector<RwRGBA> out;
        if (!RpPTankAtomicLock(atomic, &l, rpPTANKDFLAGCOLOR, rpPTANKLOCKREAD))
            return out;
        for (int i = 0; i < RpPTankAtomicGetActiveParticlesCount(atomic); i++)
            out.push_back(*reinterpret_cast<const RwRGBA*>(l.data + i * l.stride));
        RpPTankAtomicUnlock(atomic);
        return out;
    }
    // Same as colors, but reads the position channel.
    static std::vector<RwV3d> positions(const RpAtomic* a) {
        RpPTankLockStruct l{};
        RpAtomic* atomic = const_cast<RpAtomic*>(a);
        std::vector<RwV3d> out;
        if (!RpPTankAtomicLock(atomic, &l, rpPTANKDFLAGPOSITION, rpPTANKLOCKREAD))
            return out;
        for (int i = 0; i < RpPTankAtomicGetActiveParticlesCount(atomic); i++)
            out.push_back(*reinterpret_cast<const RwV3d*>(l.data + i * l.stride));
        RpPTankAtomicUnlock(atomic);
        return out;
    }
    // A live mote in front of the camera with the curve values given.
    static mote& placeMote(int32_t type, const xVec3& pos, const xVec3& dir, float opacity,
                           float fire, float glow = 1.0f) {
        // Writes straight into the next free slot past motes_used and bumps the count, skipping
        // emission. Curve slot 0 is opacity, slot 2 fire and slot 4 glow; slot 1 is set to 1 and
        // slot 3 is left at 0 by the reset.
        mote& m = S().motes[S().motes_used++];
        m = {};
        m.type = type;
        m.material = S().types[type].material;
        m.pos = pos;
        m.dir = dir;
        m.ilife = 1.0f;
        m.size = 1.0f;
        m.curve[0] = opacity;
        m.curve[1] = 1.0f;
        m.curve[2] = fire;
        m.curve[4] = glow;
        return m;
    }
    // Clears the draw log so drawn() afterwards shows only this frame. pre_render fills the pool's
    // blocks and xPTankPoolRender draws and logs them.
    static void draw() {
        hostRpPTankClearDrawLog();
        pre_render();
        xPTankPoolRender();
    }
};

// A section giving just these lines.
std::string section(const std::string& name, const std::string& lines) {
    // For example, section("A", "k = 1") gives "[A]\nk = 1\n".
    return "[" + name + "]\n" + lines + "\n";
}

// ---------------------------------------------------------------------------------------
// Types

struct realRow {
    // Pointer-to-member, so one loop can compare every float field of every type against the row's
    // five columns.
    const char* key;
    float ini_config::*field;
    float values[5]; // Default Fire, Default Plasma, Default Fire Trail, Gauntlet Boom, Just Sparks
};

// Compares each built-in type field by field against its full table, then its non-float fields,
// then its curve keys.
TEST_F(zExplosionTest, TheBuiltInTypesHoldEveryValueOfTheirTable) {
    ASSERT_EQ(type_count(), 5);
    const char* names[] = {"Default Fire", "Default Plasma", "Default Fire Trail", "Gauntlet Boom",
                           "Just Sparks"};
    const realRow rows[] = {
        {"vel_decay", &ini_config::vel_decay, {18, 10, 12, 10, 0}},
        {"emit_radius", &ini_config::emit_radius, {0.1f, 0.1f, 0, 0.1f, 0}},
        {"life_min", &ini_config::life_min, {0.6f, 0.5f, 0.6f, 0.5f, 0.6f}},
        {"life_max", &ini_config::life_max, {1.3f, 1.5f, 1.3f, 1.5f, 1.3f}},
        {"scale_min", &ini_config::scale_min, {0.4f, 0.4f, 0.4f, 0.4f, 0.4f}},
        {"scale_max", &ini_config::scale_max, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f}},
        {"scale_fire", &ini_config::scale_fire, {1.1f, 1.1f, 0.5f, 1.1f, 0}},
        {"scale_smoke", &ini_config::scale_smoke, {1.4f, 1.4f, 0.7f, 1.4f, 0}},
        {"vel_min", &ini_config::vel_min, {3, 2, 1, 2, 1}},
        {"vel_max", &ini_config::vel_max, {14, 10, 2, 10, 2}},
        {"glare.life", &ini_config::glare_life, {0.5f, 0.4f, 1, 0.4f, 0}},
        {"glare.scale", &ini_config::glare_scale, {8, 9, 4, 9, 0}},
        {"warp.radius", &ini_config::warp_radius, {1, 1, 0.6f, 1, 0}},
        {"warp.duration", &ini_config::warp_duration, {0.5f, 0.5f, 0.5f, 0.5f, 0}},
        {"warp.intensity", &ini_config::warp_intensity, {1, 1, 0.3f, 1, 0}},
        {"warp.freq", &ini_config::warp_freq, {1, 1, 1, 1, 0}},
        {"streak.life", &ini_config::streak_life, {0.15f, 0.2f, 0.15f, 0.2f, 0}},
        {"streak.rate", &ini_config::streak_rate, {200, 200, 40, 200, 0}},
        {"streak.emit_delay", &ini_config::streak_emit_delay, {0, 0, 0, 0, 0}},
        {"streak.emit_time", &ini_config::streak_emit_time, {0.2f, 0.1f, 0, 0.1f, 0}},
        {"streak.width", &ini_config::streak_width, {0.02f, 0.05f, 0.015f, 0.05f, 0}},
        {"streak.length", &ini_config::streak_length, {1.5f, 2, 6, 2, 0}},
        {"streak.vel", &ini_config::streak_vel, {15, 15, 7.5f, 15, 0}},
        {"streak.radius", &ini_config::streak_radius, {1, 0.2f, 0, 0.2f, 0}},
        {"streak.gravity", &ini_config::streak_gravity, {-30, -9.8f, -9.8f, -9.8f, 0}},
        {"streak.alpha", &ini_config::streak_alpha, {2, 2, 1, 2, 0}},
        {"spark.life", &ini_config::spark_life, {0.75f, 0.75f, 0.75f, 0.75f, 0.75f}},
        {"spark.rate", &ini_config::spark_rate, {50, 0, 0, 50, 40}},
        {"spark.emit_delay", &ini_config::spark_emit_delay, {0, 0, 0, 0, 0}},
        {"spark.emit_time", &ini_config::spark_emit_time, {0.2f, 0, 0, 0.2f, 0.2f}},
        {"spark.scale", &ini_config::spark_scale, {0.15f, 0.2f, 0.2f, 0.15f, 0.15f}},
        {"spark.vel_min", &ini_config::spark_vel_min, {2, 2, 2, 2, 1}},
        {"spark.vel_max", &ini_config::spark_vel_max, {15, 15, 15, 15, 0.5f}},
        {"spark.radius", &ini_config::spark_radius, {1, 1, 1, 1, 0.2f}},
        {"spark.gravity", &ini_config::spark_gravity, {-9.8f, -9.8f, -9.8f, -9.8f, -9.8f}},
        {"spark.alpha", &ini_config::spark_alpha, {2, 2, 2, 2, 2}},
        {"shake.time", &ini_config::shake_time, {1, 0, 0, 0, 0}},
        {"shake.mag", &ini_config::shake_mag, {0.2f, 0, 0, 0, 0}},
        {"shake.cycle", &ini_config::shake_cycle, {0.05f, 0.05f, 0.05f, 0, 0}},
        {"shake.rot_mag", &ini_config::shake_rot_mag, {0.2f, 0.2f, 0.2f, 0, 0}},
        {"shake.radius", &ini_config::shake_radius, {10, 7, 7, 0, 0}},
        {"presence.delay", &ini_config::presence_delay, {0, 0, 0, 0, 0}},
        {"presence.life", &ini_config::presence_life, {0, 0, 0, 0, 0}},
        {"presence.knockback", &ini_config::presence_knockback, {0, 0, 0, 0, 0}},
        {"presence.radius_begin", &ini_config::presence_radius_begin, {1, 1, 0, 1, 0}},
        {"presence.radius_end", &ini_config::presence_radius_end, {1, 1, 0, 1, 0}},
        {"presence.damage_player", &ini_config::presence_damage_player, {0, 0, 0, 0, 0}},
        {"presence.damage_npc", &ini_config::presence_damage_npc, {0, 0, 0, 0, 0}},
        {"presence.damage_other", &ini_config::presence_damage_other, {1, 1, 0, 1, 0}},
        {"decal.radius", &ini_config::decal_radius, {1, 1, 0, 1, 0}},
        {"decal.life", &ini_config::decal_life, {5, 5, 0, 5, 0}},
        {"decal.width", &ini_config::decal_width, {0.5f, 0.5f, 0, 0.5f, 0}},
        {"decal.max_dist", &ini_config::decal_max_dist, {2, 2, 0, 2, 0}},
    };
    for (int t = 0; t < 5; t++) {
        const ini_config* c = type_config(t);
        ASSERT_NE(c, nullptr);
        EXPECT_STREQ(c->name, names[t]);
        for (const realRow& row : rows)
            EXPECT_FLOAT_EQ(c->*row.field, row.values[t]) << names[t] << " " << row.key;
    }
    // Fields that are not floats. Texture and warp names are compared by their hash.
    struct other {
        int32_t motes_min, motes_max;
        uint8_t glare[4];
        const char* warp;
        int32_t decal;
        const char *fire, *smoke, *streak, *spark, *glareTex, *decalTex;
    };
    const other others[5] = {
        {32,
         32,
         {255, 255, 255, 200},
         "Shockwave",
         DECAL_IMPACT,
         "ExplosionFlash_Tan_64",
         "ExplosionFlash_Smoke_tan_64",
         "spark_single2",
         "spark_single2",
         "LensFlare01",
         "WallCrackDecal"},
        {32,
         32,
         {255, 255, 255, 128},
         "Shockwave",
         DECAL_PLASMA,
         "ExplosionFlash_Tan_64",
         "ExplosionFlash_Smoke_tan_64",
         nullptr,
         nullptr,
         "LensFlare01",
         "WallCrackDecal"},
        {50,
         60,
         {255, 255, 255, 100},
         nullptr,
         DECAL_NONE,
         "ExplosionFlash_Tan_64",
         "ExplosionFlash_Smoke_tan_64",
         "spark_single2",
         "spark_single2",
         "LensFlare01",
         nullptr},
        {32,
         32,
         {255, 255, 255, 128},
         "Shockwave",
         DECAL_PLASMA,
         "ExplosionFlash_Tan_64",
         "ExplosionFlash_Smoke_tan_64",
         "spark_single2",
         "spark_single2",
         "LensFlare01",
         nullptr},
        {50,
         60,
         {255, 255, 255, 0},
         nullptr,
         DECAL_NONE,
         nullptr,
         nullptr,
         nullptr,
         "spark_single2",
         nullptr,
         nullptr},
    };
    // An absent name counts as hash 0, which is what the config holds for a type with no such
    // texture or warp.
    const auto hash = [](const char* s) { return s != nullptr ? xStrHash(s) : 0u; };
    for (int t = 0; t < 5; t++) {
        const ini_config& c = *type_config(t);
        const other& o = others[t];
        EXPECT_EQ(c.motes_min, o.motes_min) << names[t];
        EXPECT_EQ(c.motes_max, o.motes_max) << names[t];
        // The glare colour is compared as four bytes in the order red, green, blue, alpha.
        EXPECT_EQ(0, std::memcmp(c.glare_color, o.glare, 4)) << names[t];
        EXPECT_EQ(c.sound, 0u) << names[t];
        EXPECT_EQ(c.warp_type, hash(o.warp)) << names[t];
        EXPECT_EQ(c.decal_type, o.decal) << names[t];
        EXPECT_EQ(c.texture_fire, hash(o.fire)) << names[t];
        EXPECT_EQ(c.texture_smoke, hash(o.smoke)) << names[t];
        EXPECT_EQ(c.texture_streak, hash(o.streak)) << names[t];
        EXPECT_EQ(c.texture_spark, hash(o.spark)) << names[t];
        EXPECT_EQ(c.texture_glare, hash(o.glareTex)) << names[t];
        EXPECT_EQ(c.texture_decal, hash(o.decalTex)) << names[t];
    }
    // Curves A (Fire, and Just Sparks from it), B (Plasma, and Gauntlet Boom from it), C.
    const std::vector<anim_key> A = {{0, 1, 1, 1, 0, 1},
                                     {0.18f, 1, 2, 1, 0, 1},
                                     {0.5f, 1, 2.5f, 0.2f, 0.4f, 1},
                                     {1, 0, 3, 0, 0.4f, 1}};
    // Each key is a time followed by five values. B differs from A only in the second key's time,
    // 0.03 against 0.18.
    const std::vector<anim_key> B = {{0, 1, 1, 1, 0, 1},
                                     {0.03f, 1, 2, 1, 0, 1},
                                     {0.5f, 1, 2.5f, 0.2f, 0.4f, 1},
                                     {1, 0, 3, 0, 0.4f, 1}};
    const std::vector<anim_key> C = {{0, 1, 1, 1, 0, 1},
                                     {0.18f, 1, 2, 0.6f, 0, 1},
                                     {0.5f, 1, 2.5f, 0.3f, 0.4f, 1},
                                     {0.75f, 1, 3, 0, 0.4f, 1},
                                     {1, 0, 3.5f, 0, 0.4f, 1}};
    // Gauntlet Boom shares Plasma's curve B and Just Sparks shares Default Fire's curve A; only
    // Default Fire Trail uses the five-key curve C.
    const std::vector<anim_key>* curves[5] = {&A, &B, &C, &B, &A};
    for (int t = 0; t < 5; t++) {
        const ini_config& c = *type_config(t);
        ASSERT_EQ(c.anim_size, static_cast<int32_t>(curves[t]->size())) << names[t];
        for (int k = 0; k < c.anim_size; k++) {
            // Reads six floats from the key's time onward, relying on the time and the five values
            // lying next to each other in anim_key.
            const float* got = &c.anim[k].time;
            const float* want = &(*curves[t])[k].time;
            for (int v = 0; v < 6; v++)
                EXPECT_FLOAT_EQ(got[v], want[v]) << names[t] << " key " << k << " value " << v;
        }
    }
}

// Section names match built-ins regardless of case. The matched type takes the section's spelling
// and keeps its slot, so the count stays at five.
TEST_F(zExplosionTest, AFileSectionOverridesABuiltInByNameAndTakesItsSpelling) {
    loadText("# overrides\n" + section("default fire", "vel_decay = 5\nmotes_min = 7") +
             section("Gauntlet boom", "decal.type = Burn\nglare.color = 1 2"));
    ASSERT_EQ(type_count(), 5);
    const ini_config& fire = *type_config(0);
    EXPECT_STREQ(fire.name, "default fire");
    EXPECT_FLOAT_EQ(fire.vel_decay, 5.0f);
    EXPECT_EQ(fire.motes_min, 7);
    // Keys not given keep the built-in values ...
    EXPECT_FLOAT_EQ(fire.vel_max, 14.0f);
    EXPECT_EQ(fire.anim_size, 4);
    // ... but for the decal type, which a section without it sets to None.
    EXPECT_EQ(fire.decal_type, DECAL_NONE);
    const ini_config& boom = *type_config(3);
    EXPECT_STREQ(boom.name, "Gauntlet boom");
    EXPECT_EQ(boom.decal_type, DECAL_BURN);
    // Two colour components: red and green; blue and alpha as they were.
    const uint8_t color[4] = {1, 2, 255, 128};
    EXPECT_EQ(0, std::memcmp(boom.glare_color, color, 4));
}

// The count is 7: five built-ins, plus "alpha" and "Zeta". "ALPHA" repeats "alpha", and "default
// PLASMA" repeats the Plasma override. Sorting ignores case, since by plain character codes "Zeta"
// would come before "alpha".
TEST_F(zExplosionTest, FileTypesFollowTheBuiltInsInNameOrderAndEqualNamesActOnce) {
    loadText(section("Zeta", "vel_decay = 3") + section("alpha", "vel_decay = 1") +
             section("ALPHA", "vel_decay = 2") + section("Default Plasma", "vel_min = 4") +
             section("default PLASMA", "vel_min = 6"));
    ASSERT_EQ(type_count(), 7);
    EXPECT_STREQ(type_config(5)->name, "alpha");
    EXPECT_STREQ(type_config(6)->name, "Zeta");
    EXPECT_FLOAT_EQ(type_config(6)->vel_decay, 3.0f);
    // Of two equal names the first in the file counts.
    EXPECT_FLOAT_EQ(type_config(5)->vel_decay, 1.0f);
    EXPECT_FLOAT_EQ(type_config(1)->vel_min, 4.0f);
    EXPECT_STREQ(type_config(1)->name, "Default Plasma");
}

// Gap gives keys 0, 1 and 3, so reading stops at the absent key 2 and key 3 is never read. Key 1
// mixes commas, semicolons and braces among its numbers. Long gives eleven keys with times 0.0 to
// 1.0.
TEST_F(zExplosionTest, AnimKeysAreReadFromZeroUpToTheFirstMissingAndAtMostTen) {
    std::string eleven;
    for (int i = 0; i < 11; i++)
        eleven += "anim " + std::to_string(i) + " = " + std::to_string(i / 10.0) + " 1 2 3 4 5\n";
    loadText(
        section("Gap", "anim 0 = 0 1 1 1 0 1\nanim 1 = 1, 0; 3 {0} 0.5 1\nanim 3 = 0.5 9 9 9 9 9") +
        section("Long", eleven) + section("Short", "anim 0 = 0.25 7"));
    // Five built-ins plus Gap, Long and Short, placed in that name order at 5, 6 and 7.
    ASSERT_EQ(type_count(), 8);
    const ini_config& gap = *type_config(5);
    ASSERT_EQ(gap.anim_size, 2);
    const float second[6] = {1, 0, 3, 0, 0.5f, 1};
    for (int v = 0; v < 6; v++)
        EXPECT_FLOAT_EQ((&gap.anim[1].time)[v], second[v]);
    // The eleventh key, with time 1.0, is dropped; the tenth, key 9, has time 0.9.
    EXPECT_EQ(type_config(6)->anim_size, 10);
    EXPECT_FLOAT_EQ(type_config(6)->anim[9].time, 0.9f);
    // Components not given are 0.
    const ini_config& shortKey = *type_config(7);
    ASSERT_EQ(shortKey.anim_size, 1);
    const float only[6] = {0.25f, 7, 0, 0, 0, 0};
    for (int v = 0; v < 6; v++)
        EXPECT_FLOAT_EQ((&shortKey.anim[0].time)[v], only[v]);
}

// Words, inf, nan and a float too large all read as 0, an unknown decal type reads as None, and an
// integer past the int32 range is clamped to INT32_MAX.
TEST_F(zExplosionTest, BadValuesReadAsZeroAndLongNamesAreCutTo63Characters) {
    const std::string longName(80, 'x');
    loadText(section(longName, "vel_decay = fast\nmotes_min = many\nlife_max = inf\nvel_max = nan\n"
                               "scale_max = 1e50\ndecal.type = Crater\nmotes_max = 99999999999") +
             "key before = no section\n");
    ASSERT_EQ(type_count(), 6);
    const ini_config& c = *type_config(5);
    EXPECT_EQ(std::strlen(c.name), 63u);
    EXPECT_EQ(std::string(c.name), longName.substr(0, 63));
    EXPECT_FLOAT_EQ(c.vel_decay, 0.0f);
    EXPECT_EQ(c.motes_min, 0);
    EXPECT_FLOAT_EQ(c.life_max, 0.0f);
    EXPECT_FLOAT_EQ(c.vel_max, 0.0f);
    EXPECT_FLOAT_EQ(c.scale_max, 0.0f);
    EXPECT_EQ(c.decal_type, DECAL_NONE);
    EXPECT_EQ(c.motes_max, INT32_MAX);
    // No file at all: the five built-ins.
    load_types(nullptr, 0);
    EXPECT_EQ(type_count(), 5);
}

// The file adds a sixth type with its own fire texture, an unknown warp name, a sound name no
// group has, and its own spark texture.
TEST_F(zExplosionTest, TheScenesTypesFindSoundsWarpsTexturesAndShareMaterials) {
    enter(section("Other", "texture.fire = OtherFire\ntexture.smoke = ExplosionFlash_Smoke_tan_64\n"
                           "warp.type = Ripple Nonsense\nsound = NO SUCH GROUP\n"
                           "texture.spark = SparkA"));
    ASSERT_EQ(S().types_size, 6);
    const runtime_config* T = S().types;
    // No sound: no group, the same for a sound name the scene has no group of.
    EXPECT_EQ(T[0].sound, nullptr);
    EXPECT_EQ(T[5].sound, nullptr);
    EXPECT_NE(T[0].warp_type, -1); // "Shockwave"
    EXPECT_EQ(T[5].warp_type, -1);
    EXPECT_EQ(T[2].warp_type, -1);
    // The (fire, smoke) pairs: the four burning built-ins share one, Just Sparks has none, the
    // file's type another.
    EXPECT_EQ(S().materials_used, 3);
    EXPECT_EQ(T[0].material, 0);
    EXPECT_EQ(T[1].material, 0);
    EXPECT_EQ(T[2].material, 0);
    EXPECT_EQ(T[3].material, 0);
    EXPECT_EQ(T[4].material, 1);
    EXPECT_EQ(T[5].material, 2);
    EXPECT_EQ(T[0].tex_fire, tex("ExplosionFlash_Tan_64"));
    EXPECT_EQ(T[0].tex_decal, tex("WallCrackDecal"));
    // Streak and spark groups by texture, -1 without one.
    const int32_t streak[6] = {0, -1, 0, 0, -1, -1};
    const int32_t sparkGroup[6] = {0, -1, 0, 0, 0, 1};
    for (int t = 0; t < 6; t++) {
        EXPECT_EQ(T[t].streak_group, streak[t]) << t;
        EXPECT_EQ(T[t].spark_group, sparkGroup[t]) << t;
    }
    // Lookup matches names regardless of case. An unknown name gives 0, the first type, rather
    // than an error value.
    EXPECT_EQ(find_type(xStrHash("gauntlet BOOM")), 3);
    EXPECT_EQ(find_type(xStrHash("other")), 5);
    EXPECT_EQ(find_type(xStrHash("No such explosion")), 0);
}

TEST_F(zExplosionTest, ATypeWithoutKeysBurnsAsCurveAAndShortCurvesHoldTheirEnds) {
    // Plain gives no anim keys, so it takes curve A. Middle's two keys start at 0.2 and end at
    // 0.6, leaving time both before and after them.
    enter(section("Plain", "vel_decay = 1") +
          section("Middle", "anim 0 = 0.2 1 1 1 0 1\nanim 1 = 0.6 0.5 2 0 0.5 1"));
    const runtime_config& plain = S().types[find_type(xStrHash("Plain"))];
    const runtime_config& middle = S().types[find_type(xStrHash("Middle"))];
    float v[5];
    // Evaluation returns the five values without the time. At 0.5 this lands exactly on curve A's
    // third key.
    plain.curve.eval_linear(0.5f, v);
    const float a[5] = {1, 2.5f, 0.2f, 0.4f, 1};
    for (int i = 0; i < 5; i++)
        EXPECT_FLOAT_EQ(v[i], a[i]);
    const float first[5] = {1, 1, 1, 0, 1}, last[5] = {0.5f, 2, 0, 0.5f, 1};
    // Before the first key's time the curve holds the first key's values, and past the last key's
    // time it holds the last key's values.
    middle.curve.eval_linear(0.0f, v);
    for (int i = 0; i < 5; i++)
        EXPECT_FLOAT_EQ(v[i], first[i]);
    middle.curve.eval_linear(0.95f, v);
    for (int i = 0; i < 5; i++)
        EXPECT_FLOAT_EQ(v[i], last[i]);
}

// ---------------------------------------------------------------------------------------
// Emission

TEST_F(zExplosionTest, TooFewFreeMotesDropTheWholeExplosion) {
    enter("");
    // Default Fire needs 32 motes, and with 500 in use they don't fit. Nothing at all is emitted:
    // no motes, presence, emitters, decal or screen warp.
    S().motes_used = 500;
    const int warps = xScreenWarp::active_count();
    emit(0, {0, 0, 10});
    EXPECT_EQ(S().motes_used, 500);
    EXPECT_EQ(S().presi_size, 0);
    EXPECT_EQ(S().streak_emitters_used, 0);
    EXPECT_EQ(S().spark_emitters_used, 0);
    EXPECT_TRUE(sDecals.empty());
    EXPECT_EQ(xScreenWarp::active_count(), warps);
    // With room it all happens.
    S().motes_used = 0;
    emit(0, {0, 0, 10});
    // With room, one emit gives 32 motes, one presence, one streak emitter, one spark emitter, one
    // decal and one extra warp.
    EXPECT_EQ(S().motes_used, 32);
    EXPECT_EQ(S().presi_size, 1);
    EXPECT_EQ(S().streak_emitters_used, 1);
    EXPECT_EQ(S().spark_emitters_used, 1);
    EXPECT_EQ(sDecals.size(), 1u);
    EXPECT_EQ(xScreenWarp::active_count(), warps + 1);
}

TEST_F(zExplosionTest, AnIndexOutsideTheTableSetsNothingOff) {
    enter("");
    // With no file types, index 5 is already one past the table, as are -1 and 1000.
    for (int32_t type : {-1, 5, 1000}) {
        emit(type, {0, 0, 0});
        EXPECT_EQ(S().motes_used, 0) << type;
        EXPECT_EQ(S().presi_size, 0) << type;
    }
}

TEST_F(zExplosionTest, TheMoteCountIsDrawnFromTheRangeAndClampedToTheFreeMotes) {
    enter(section("A Range", "motes_min = 10\nmotes_max = 50") +
          section("B Equal", "motes_min = 12\nmotes_max = 12") +
          section("C Reversed", "motes_min = 9\nmotes_max = 3"));
    // The count is random, so this repeats 20 times. With 490 in use there is still room for the
    // minimum of 10; the count drawn above that is cut to what fits, and the result must land
    // between 500 and 511.
    for (int i = 0; i < 20; i++) {
        S().motes_used = 490;
        emit(5, {0, 0, 0});
        EXPECT_GE(S().motes_used, 500);
        EXPECT_LE(S().motes_used, 511);
    }
    struct row {
        int32_t type, count;
    };
    // Equal bounds always give 12. With reversed bounds of 9 and 3 the count is always 9, the
    // minimum.
    for (const row r : {row{6, 12}, row{7, 9}}) {
        for (int i = 0; i < 5; i++) {
            S().motes_used = 0;
            emit(r.type, {0, 0, 0});
            EXPECT_EQ(S().motes_used, r.count) << r.type;
        }
    }
}

// Every mote gets a unit direction, a start within emit_radius 0.5 of the point, and a size in [1,
// 3).
TEST_F(zExplosionTest, FastMotesLiveShortInsideTheTypesRanges) {
    enter(section("Ranges", "motes_min = 64\nmotes_max = 64\nemit_radius = 0.5\n"
                            "scale_min = 1\nscale_max = 3\nvel_min = 2\nvel_max = 6\n"
                            "life_min = 1\nlife_max = 2"));
    const xVec3 point = {1, 2, 3};
    emit(5, point);
    ASSERT_EQ(S().motes_used, 64);
    for (int i = 0; i < 64; i++) {
        const mote& m = S().motes[i];
        EXPECT_NEAR(xVec3Length(&m.dir), 1.0f, 1e-4f);
        const xVec3 off = m.pos - point;
        EXPECT_LE(xVec3Length(&off), 0.5f + 1e-5f);
        EXPECT_GE(m.size, 1.0f);
        EXPECT_LT(m.size, 3.0f);
        // One draw sets both: the share of the speed range and the share of the lifetime
        // range add up to 1.
        const float speedShare = (m.vel - 2.0f) / 4.0f;
        const float lifeShare = (1.0f / m.ilife - 1.0f) / 1.0f;
        EXPECT_NEAR(speedShare + lifeShare, 1.0f, 1e-4f);
        EXPECT_FLOAT_EQ(m.age, 0.0f);
        EXPECT_EQ(m.type, 5);
    }
}

TEST_F(zExplosionTest, AMoteOfLifetimeOneDiesInItsFourthQuarterSecondUpdate) {
    enter(section("One", "motes_min = 1\nmotes_max = 1\nlife_min = 1\nlife_max = 1\n"
                         "vel_min = 4\nvel_max = 4\nvel_decay = 2\nemit_radius = 0"));
    emit(5, {0, 0, 0});
    ASSERT_EQ(S().motes_used, 1);
    const xVec3 dir = S().motes[0].dir;
    // Numbers for this step: the speed is 4 × e^-0.5 ≈ 2.426, so the mote moves about 0.607 along
    // its direction. Curve A's rise at age 0.25 is 0.4 × 0.07 / 0.32 = 0.0875, which adds about
    // 0.022 to y.
    update(0.25f);
    // Slowed by e^(-2 x 0.25) first, then moved, then risen by curve A's rise at 0.25.
    const float speed = 4.0f * std::exp(-0.5f);
    const float rise = 0.4f * (0.25f - 0.18f) / (0.5f - 0.18f);
    EXPECT_NEAR(S().motes[0].pos.x, dir.x * speed * 0.25f, 1e-4f);
    EXPECT_NEAR(S().motes[0].pos.y, dir.y * speed * 0.25f + rise * 0.25f, 1e-4f);
    EXPECT_NEAR(S().motes[0].curve[1], 2.0f + 0.5f * (0.25f - 0.18f) / 0.32f, 1e-4f);
    // After three steps the age is 0.75 and the mote is still alive. The fourth step brings the
    // age to 1, the whole lifetime, and the mote is removed.
    update(0.25f);
    update(0.25f);
    EXPECT_EQ(S().motes_used, 1);
    update(0.25f);
    EXPECT_EQ(S().motes_used, 0);
}

TEST_F(zExplosionTest, AnInstantPresenceDamagesOnceAndGoes) {
    // Default Fire's presence has life 0, radius 1 and damage_other 1, so it should act within a
    // single update.
    enter("");
    sHitObjects = {&objects[0], &objects[1]};
    emit(0, {3, 0, 4});
    ASSERT_EQ(S().presi_size, 1);
    // The tree indexes x and z, so the explosion at x 3, z 4 shows up in a small square around (3,
    // 4).
    EXPECT_EQ(treeEntries(2.5f, 3.5f, 3.5f, 4.5f), 1);
    update(1.0f / 60);
    EXPECT_EQ(S().presi_size, 0);
    ASSERT_EQ(sDamage.size(), 2u);
    for (const damageCall& d : sDamage) {
        // Source 3 is compared as the plain number the fake stores.
        EXPECT_EQ(d.source, 3);
        EXPECT_FLOAT_EQ(d.amount, 1.0f);
    }
    EXPECT_EQ(sDamage[0].object, &objects[0]);
    EXPECT_FLOAT_EQ(sLastSphere.r, 1.0f);
    EXPECT_EQ(treeEntries(2.5f, 3.5f, 3.5f, 4.5f), 0);
    update(1.0f / 60);
    EXPECT_EQ(sDamage.size(), 2u);
}

TEST_F(zExplosionTest, ADelayedPresenceDamagesThroughItsDelayThenGrowsInASquareThatStays) {
    // Delay 0.5, life 1, radius 1 growing to 3, damage_other 2, stepped in frames of 0.125 s.
    enter(section("Slow", "presence.delay = 0.5\npresence.life = 1\npresence.damage_other = 2\n"
                          "presence.radius_begin = 1\npresence.radius_end = 3\n"
                          "presence.damage_player = 5\npresence.knockback = 4"));
    sHitObjects = {&objects[0]};
    emit(5, {0, 0, 0});
    ASSERT_EQ(S().presi_size, 1);
    EXPECT_FLOAT_EQ(S().presi[0].knockback, 4.0f);
    EXPECT_FLOAT_EQ(S().presi[0].damage_player, 5.0f);
    const xSpacePartitionTree2D::entry_data cells = *S().presi[0].entry;
    // A rectangle reaching x ±2.9 already finds the entry right after emission, so its tree square
    // is sized by the end radius of 3 from the start.
    EXPECT_EQ(treeEntries(-2.9f, -0.1f, 2.9f, 0.1f), 1);
    // The radius stays 1 for three frames, then grows by 0.25 a frame, which is 2 per second, the
    // change of 2 spread over the life of 1. By the tenth frame it reaches 2.75.
    const float radii[] = {1, 1, 1, 1.25f, 1.5f, 1.75f, 2.0f, 2.25f, 2.5f, 2.75f};
    for (int f = 0; f < 10; f++) {
        update(0.125f);
        ASSERT_EQ(S().presi_size, 1) << f;
        // Hit objects are damaged every frame, including the frames of the delay.
        EXPECT_EQ(sDamage.size(), static_cast<size_t>(f + 1)) << f;
        EXPECT_FLOAT_EQ(S().presi[0].radius, radii[f]) << f;
        // The tree entry keeps the cells of the square of the larger radius.
        EXPECT_EQ(S().presi[0].entry->cells_count, cells.cells_count) << f;
        EXPECT_EQ(0, std::memcmp(S().presi[0].entry->cells, cells.cells, sizeof(cells.cells)));
    }
    EXPECT_FLOAT_EQ(sDamage.back().amount, 2.0f);
    // Its last frame: elapsed reaches the life; it damages and goes without growing.
    update(0.125f);
    EXPECT_EQ(S().presi_size, 0);
    EXPECT_EQ(sDamage.size(), 11u);
    update(0.125f);
    EXPECT_EQ(sDamage.size(), 11u);
}

TEST_F(zExplosionTest, APresenceNeedsDamageAndRoom) {
    // Harmless has a radius but no damage, so no presence is made, while its motes are still
    // emitted.
    enter(section("Harmless", "presence.radius_begin = 1"));
    emit(5, {0, 0, 0});
    EXPECT_EQ(S().presi_size, 0);
    EXPECT_GT(S().motes_used, 0);
    // Plasma explosions never get an update, so their presences pile up. Resetting motes_used lets
    // every emit go ahead; the presences stop at 32 while later emits still add their motes.
    for (int i = 0; i < 40; i++) {
        S().motes_used = 0;
        emit(1, {0, 0, 0});
    }
    EXPECT_EQ(S().presi_size, 32);
    EXPECT_EQ(S().motes_used, 32);
}

struct decalRow {
    const char* section;
    uint32_t flags, blend;
    // The decal's expected flags and blend mode, and its colour curve's alpha at age 0.95, for
    // each checked type.
    float alphaAt; // the colour curve's alpha at age 0.95
};

TEST_F(zExplosionTest, TheDecalGoesToTheSphereSplatWithItsKind) {
    enter(section("Burner", "decal.type = Burn\ntexture.decal = WallCrackDecal\ndecal.radius = 2\n"
                            "decal.width = 0.75\ndecal.life = 3\ndecal.max_dist = 4"));
    // Burner's alpha works out to 1 - 0.3/0.35 ≈ 0.143.
    const decalRow rows[] = {{"Default Fire", 8, 0, 0.5f}, {"Burner", 24, 0, 1.0f - 0.3f / 0.35f}};
    emit(0, {1, 2, 3});
    emit(5, {1, 2, 3});
    emit(1, {1, 2, 3}); // Plasma
    emit(3, {1, 2, 3}); // Gauntlet Boom: no decal texture, no decal
    ASSERT_EQ(sDecals.size(), 3u);
    for (int i = 0; i < 2; i++) {
        const decalCall& d = sDecals[i];
        EXPECT_EQ(d.context.id, 0x58504C44u) << rows[i].section;
        EXPECT_EQ(d.context.flags, rows[i].flags) << rows[i].section;
        EXPECT_EQ(d.context.blend_mode, rows[i].blend) << rows[i].section;
        EXPECT_EQ(d.context.texture, tex("WallCrackDecal"));
        EXPECT_EQ(d.mask, 62);
        ASSERT_NE(d.context.curve, nullptr);
        float c[6];
        d.context.curve->eval_linear(0.95f, c);
        EXPECT_NEAR(c[3], rows[i].alphaAt, 1e-5f) << rows[i].section;
        EXPECT_FLOAT_EQ(d.context.uv[2], 1.0f);
        EXPECT_FLOAT_EQ(d.context.uv[3], 1.0f);
    }
    // Default Fire's decal takes decal.radius as the radius, decal.width as both width and height,
    // decal.life as life_time and decal.max_dist as depth.
    EXPECT_FLOAT_EQ(sDecals[0].radius, 1.0f);
    EXPECT_FLOAT_EQ(sDecals[0].context.width, 0.5f);
    EXPECT_FLOAT_EQ(sDecals[0].context.height, 0.5f);
    EXPECT_FLOAT_EQ(sDecals[0].context.life_time, 5.0f);
    EXPECT_FLOAT_EQ(sDecals[0].context.depth, 2.0f);
    EXPECT_FLOAT_EQ(sDecals[1].radius, 2.0f);
    EXPECT_FLOAT_EQ(sDecals[1].context.width, 0.75f);
    EXPECT_FLOAT_EQ(sDecals[1].context.life_time, 3.0f);
    EXPECT_FLOAT_EQ(sDecals[1].context.depth, 4.0f);
    // Plasma: flags 24, the glow blend, its curve at 0.05 all 1.
    EXPECT_EQ(sDecals[2].context.flags, 24u);
    EXPECT_EQ(sDecals[2].context.blend_mode, 2u);
    float c[6];
    sDecals[2].context.curve->eval_linear(0.05f, c);
    EXPECT_FLOAT_EQ(c[0], 1.0f);
    EXPECT_FLOAT_EQ(c[4], 0.5f);
}

// ---------------------------------------------------------------------------------------
// Sparks, streaks and emitters

TEST_F(zExplosionTest, AddingASparkMovesTheFirstOfEachLaterGroupToItsEnd) {
    // Two file types with their own spark textures add two groups after spark_single2's group 0.
    enter(section("G1", "texture.spark = SparkA") + section("G2", "texture.spark = SparkB"));
    ASSERT_EQ(S().spark_groups_used, 3);
    // Group 0 holds A, group 1 B1 and B2, group 2 C1 and C2; they stand still.
    const float marks[5] = {1, 21, 22, 31, 32};
    const int groupOf[5] = {0, 1, 1, 2, 2};
    for (int i = 0; i < 5; i++) {
        spark& s = S().sparks[i];
        s = {};
        s.pos = {marks[i], 0, 0};
        s.life = 100.0f;
        s.group = groupOf[i];
    }
    // The sparks are laid out by hand as groups end to end: [A | B1 B2 | C1 C2].
    S().sparks_used = 5;
    S().spark_groups[0].first = 0;
    S().spark_groups[0].count = 1;
    S().spark_groups[1].first = 1;
    S().spark_groups[1].count = 2;
    S().spark_groups[2].first = 3;
    S().spark_groups[2].count = 2;
    // Just Sparks (group 0) at 40 a second: one spark in a frame of 1/40 s.
    emit(4, {500, 0, 0});
    // Just Sparks sits at x 500 with a spark radius of 0.2 and speeds of at most 1 unit per
    // second, so its new spark lands within 2 of x 500.
    update(1.0f / 40);
    ASSERT_EQ(S().sparks_used, 6);
    // To free slot 1, B1 moves to the end of its group at slot 3, which pushes C1 to the new slot
    // 5. The result is [A, new | B2 B1 | C2 C1].
    const float want[6] = {1, 500, 22, 21, 32, 31};
    for (int i = 0; i < 6; i++) {
        const float x = S().sparks[i].pos.x;
        if (i == 1)
            EXPECT_NEAR(x, 500.0f, 2.0f);
        else
            EXPECT_FLOAT_EQ(x, want[i]) << i;
    }
    EXPECT_EQ(S().spark_groups[0].first, 0);
    EXPECT_EQ(S().spark_groups[0].count, 2);
    EXPECT_EQ(S().spark_groups[1].first, 2);
    EXPECT_EQ(S().spark_groups[1].count, 2);
    EXPECT_EQ(S().spark_groups[2].first, 4);
    EXPECT_EQ(S().spark_groups[2].count, 2);
    // Removing keeps the groups end to end: A's group loses A.
    S().sparks[0].life = 0.0f;
    // A zero-length update still removes the dead spark. Every later group moves down one slot, so
    // the groups stay end to end.
    update(0.0f);
    ASSERT_EQ(S().sparks_used, 5);
    EXPECT_EQ(S().spark_groups[1].first, 1);
    EXPECT_EQ(S().spark_groups[2].first, 3);
    for (int i = 1; i < 3; i++)
        EXPECT_GT(S().sparks[i].pos.x, 20.0f);
    for (int i = 3; i < 5; i++)
        EXPECT_GT(S().sparks[i].pos.x, 30.0f);
}

TEST_F(zExplosionTest, AStreakGrowsToItsFullLengthInATenthOfASecond) {
    enter("");
    emit(0, {0, 0, 0}); // streak.vel 15, streak.length 1.5, life 0.15, 200 a second
    // 200 streaks a second over 0.05 s gives 10 streaks, each grown at streak.vel 15 to a length
    // of 0.75.
    update(0.05f);
    ASSERT_EQ(S().streaks_used, 10);
    for (int i = 0; i < 10; i++)
        EXPECT_NEAR(S().streaks[i].length, 0.75f, 1e-5f);
    update(0.05f);
    // The first ten have now lived 0.125 s, leaving 0.025 of their 0.15 life. They are past the
    // 0.1 s it takes to grow 1.5 at 15 per second, so each is capped at 1.5. Later streaks, born
    // with this longer emission time, still have more life and are not counted.
    update(0.025f);
    int full = 0;
    for (int i = 0; i < S().streaks_used; i++) {
        const streak& s = S().streaks[i];
        if (s.life < 0.03f) {
            EXPECT_FLOAT_EQ(s.length, 1.5f);
            full++;
        }
    }
    EXPECT_EQ(full, 10);
}

TEST_F(zExplosionTest, EmittersCarryTheirFractionAndWaitOutTheirDelay) {
    enter(section("Once", "texture.spark = spark_single2\nspark.rate = 60\nspark.emit_time = 0") +
          section("Waits", "texture.spark = spark_single2\nspark.rate = 40\n"
                           "spark.emit_time = 1\nspark.emit_delay = 0.05"));
    emit(0, {0, 0, 0});
    update(1.0f / 60);
    // Default Fire's streaks: 200 a second, delay 0: 3 at once, a third carried.
    EXPECT_EQ(S().streaks_used, 3);
    ASSERT_EQ(S().streak_emitters_used, 1);
    EXPECT_NEAR(S().streak_emitters[0].accum, 1.0f / 3, 1e-4f);
    // Entering the scene again empties it. Without that, Default Fire's own sparks would add to
    // the counts below.
    scene_enter();
    // Emission time 0: once, for twice the frame.
    emit(5, {0, 0, 0});
    update(1.0f / 60);
    EXPECT_EQ(S().sparks_used, 2);
    EXPECT_EQ(S().spark_emitters_used, 0);
    update(1.0f / 60);
    EXPECT_EQ(S().sparks_used, 2);
    scene_enter();
    // Delay 0.05 in frames of 0.025: waits while the delay is 0 or more.
    emit(6, {0, 0, 0});
    // After two frames the delay is down to exactly 0 and the emitter still waits. The third frame
    // emits 40 × 0.025 = 1 spark.
    update(0.025f);
    update(0.025f);
    EXPECT_EQ(S().sparks_used, 0);
    update(0.025f);
    EXPECT_EQ(S().sparks_used, 1);
}

TEST_F(zExplosionTest, ATrailLaysMotesAlongItsPathBornEarlierNearItsStart) {
    enter(section("Trail4", "motes_min = 4\nmotes_max = 4\nlife_min = 1\nlife_max = 1\n"
                            "vel_min = 0\nvel_max = 0\nemit_radius = 0\n"
                            "anim 0 = 0 1 1 1 0 1\nanim 1 = 1 0 1 0 0 1\n"
                            "presence.damage_other = 1\npresence.radius_begin = 0.5"));
    trail_emitter trail;
    // Starting a trail creates its presence but lays no motes yet.
    trail.start(5, {0, 0, 0});
    ASSERT_EQ(S().presi_size, 1);
    EXPECT_EQ(trail.pres, &S().presi[0]);
    EXPECT_EQ(S().motes_used, 0);
    // Moving from the origin to x 2 over 0.25 s lays one mote somewhere on the path.
    trail.update({2, 0, 0}, 0.25f, 1.0f);
    ASSERT_EQ(S().motes_used, 1);
    const mote& m = S().motes[0];
    const float t = m.pos.x / 2.0f;
    EXPECT_GE(t, 0.0f);
    EXPECT_LT(t, 1.0f);
    // A mote laid at fraction t of the path is aged (1 - t) × 0.25, so one near the start was born
    // earlier in the frame and is older.
    EXPECT_NEAR(m.age, (1.0f - t) * 0.25f, 1e-5f);
    EXPECT_NEAR(m.pos.y, 0.0f, 1e-6f);
    // The presence travels with it, and its tree square too.
    EXPECT_FLOAT_EQ(S().presi[0].pos.x, 2.0f);
    trail.update({40, 0, 40}, 0.25f, 1.0f);
    ASSERT_NE(trail.pres, nullptr);
    EXPECT_FLOAT_EQ(trail.pres->pos.z, 40.0f);
    EXPECT_EQ(treeEntries(39.9f, 39.9f, 40.1f, 40.1f), 1);
    // Giving the trail a sound shows that stop clears it back to -1.
    trail.sound = 7;
    // Stopping removes the presence and its tree entry and sets type, sound and pres back to their
    // empty values.
    trail.stop();
    EXPECT_EQ(S().presi_size, 0);
    EXPECT_EQ(trail.pres, nullptr);
    EXPECT_EQ(trail.sound, -1);
    EXPECT_EQ(trail.type, -1);
    EXPECT_EQ(treeEntries(-60.0f, -60.0f, 60.0f, 60.0f), 0);
    const int motes = S().motes_used;
    // A stopped trail lays nothing.
    trail.update({4, 0, 0}, 0.25f, 1.0f);
    EXPECT_EQ(S().motes_used, motes);
}

// ---------------------------------------------------------------------------------------
// Drawing

TEST_F(zExplosionTest, NothingLiveTakesNoBlock) {
    enter("");
    // With nothing live, pre_render takes no block from any of the pool's group types.
    pre_render();
    for (uint32_t g = 0; g < PGT_MAX; g++)
        EXPECT_EQ(xPTankPoolUsed(static_cast<ptank_group_type>(g)), 0u) << g;
}

TEST_F(zExplosionTest, AHalfFireMoteShowsHalfFireAndHalfSmoke) {
    enter("");
    // The mote has fire 0.5 and its direction points at negative z.
    placeMote(0, {0, 0, 10}, {0, 0, -1}, 1.0f, 0.5f, 1.0f);
    draw();
    const std::vector<hostRpPTankDraw> d = drawn();
    ASSERT_EQ(d.size(), 2u);
    // Fire first (order 5), then the smoke of a mote coming at the camera (6).
    EXPECT_EQ(d[0].texture, tex("ExplosionFlash_Tan_64"));
    EXPECT_EQ(d[1].texture, tex("ExplosionFlash_Smoke_tan_64"));
    // Each block holds this one mote: fire at half red, smoke at full red, both at alpha 127.
    const std::vector<RwRGBA> fire = colors(d[0].atomic), smoke = colors(d[1].atomic);
    ASSERT_EQ(fire.size(), 1u);
    ASSERT_EQ(smoke.size(), 1u);
    EXPECT_EQ(fire[0].red, 127);
    EXPECT_EQ(fire[0].alpha, 127); // glow 0.5 x 255.99
    EXPECT_EQ(smoke[0].red, 255);
    EXPECT_EQ(smoke[0].alpha, 127);
}

TEST_F(zExplosionTest, ASparkAtHalfAlphaDrawsAtLeastTheBackgroundGlow) {
    enter("");
    struct row {
        int glow;
        uint8_t alpha;
    };
    // The spark's alpha of 0.5 gives 128, but the drawn alpha never falls below the background
    // default's first value. A glow of 10 leaves 128, and a glow of 200 raises it to 200.
    for (const row r : {row{10, 128}, row{200, 200}}) {
        xFXHighDynamicRangeSetBackgroundDefault(r.glow, 0, true);
        spark& s = S().sparks[0];
        s = {};
        s.pos = {0, 0, 10};
        s.size = 0.5f;
        s.alpha = 0.5f;
        s.life = 1.0f;
        s.group = 0;
        S().sparks_used = 1;
        S().spark_groups[0].first = 0;
        S().spark_groups[0].count = 1;
        draw();
        const std::vector<hostRpPTankDraw> d = drawn();
        ASSERT_EQ(d.size(), 1u);
        EXPECT_EQ(d[0].srcBlend, 2);
        EXPECT_EQ(d[0].destBlend, 2);
        const std::vector<RwRGBA> c = colors(d[0].atomic);
        ASSERT_EQ(c.size(), 1u);
        EXPECT_EQ(c[0].red, 128);
        EXPECT_EQ(c[0].green, 128);
        EXPECT_EQ(c[0].alpha, r.alpha);
    }
}

TEST_F(zExplosionTest, TwoMaterialsDrawAsTwoRunsEachFarToNear) {
    enter(
        section("Other", "texture.fire = OtherFire\ntexture.smoke = ExplosionFlash_Smoke_tan_64"));
    // Motes are placed out of depth order at 5, 20 and 10, one of each type at each depth. Other's
    // motes sit at x 0.1 so their block can be told apart.
    for (float z : {5.0f, 20.0f, 10.0f}) {
        placeMote(0, {0, 0, z}, {0, 0, 1}, 1.0f, 1.0f);
        placeMote(5, {0.1f, 0, z}, {0, 0, 1}, 1.0f, 1.0f);
    }
    draw();
    const std::vector<hostRpPTankDraw> d = drawn();
    ASSERT_EQ(d.size(), 2u);
    for (const hostRpPTankDraw& b : d) {
        const std::vector<RwV3d> p = positions(b.atomic);
        ASSERT_EQ(p.size(), 3u);
        // Each material's block is sorted back to front, from z 20 through 10 to 5.
        EXPECT_FLOAT_EQ(p[0].z, 20.0f);
        EXPECT_FLOAT_EQ(p[1].z, 10.0f);
        EXPECT_FLOAT_EQ(p[2].z, 5.0f);
        EXPECT_FLOAT_EQ(p[0].x, b.texture == tex("OtherFire") ? 0.1f : 0.0f);
    }
}

TEST_F(zExplosionTest, EightyOneFireMotesFillABlockAndStartAnother) {
    enter("");
    // All 81 motes share one material. The first block holds 80 and the 81st starts a second; the
    // order of the two blocks isn't fixed, so the counts are sorted before checking.
    for (int i = 0; i < 81; i++)
        placeMote(0, {0, 0, 5.0f + 0.1f * i}, {0, 0, 1}, 1.0f, 1.0f);
    draw();
    const std::vector<hostRpPTankDraw> d = drawn();
    ASSERT_EQ(d.size(), 2u);
    int counts[2] = {d[0].count, d[1].count};
    std::sort(counts, counts + 2);
    EXPECT_EQ(counts[0], 1);
    EXPECT_EQ(counts[1], 80);
}

TEST_F(zExplosionTest, ThePassesDrawInTheirOrder) {
    enter("");
    emit(0, {0, 0, 10});
    // After 0.05 s both the streak and spark emitters have output. The explosion's own motes are
    // then dropped so only the two placed below are drawn.
    update(0.05f); // streaks and sparks out
    ASSERT_GT(S().streaks_used, 0);
    ASSERT_GT(S().sparks_used, 0);
    S().motes_used = 0;
    placeMote(0, {0, 0, 10}, {0, 0, 1}, 1.0f, 0.5f);  // moving away: smoke behind the fire
    placeMote(0, {0, 0, 12}, {0, 0, -1}, 1.0f, 0.0f); // coming on: smoke in front
    draw();
    const std::vector<hostRpPTankDraw> d = drawn();
    ASSERT_EQ(d.size(), 5u);
    struct pass {
        const char* texture;
        int src, dst;
    };
    // The passes run back smoke, then fire, then streaks, then front smoke, then sparks.
    const pass want[5] = {{"ExplosionFlash_Smoke_tan_64", 5, 6},
                          {"ExplosionFlash_Tan_64", 2, 2},
                          {"spark_single2", 2, 2}, // streaks
                          {"ExplosionFlash_Smoke_tan_64", 5, 6},
                          {"spark_single2", 2, 2}}; // sparks
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(d[i].texture, tex(want[i].texture)) << i;
        EXPECT_EQ(d[i].srcBlend, want[i].src) << i;
        EXPECT_EQ(d[i].destBlend, want[i].dst) << i;
    }
    // The streak block carries a per-particle matrix and the spark block does not.
    EXPECT_EQ(RpPTankAtomicGetDataFormat(d[2].atomic) & rpPTANKDFLAGMATRIX, rpPTANKDFLAGMATRIX);
    EXPECT_EQ(RpPTankAtomicGetDataFormat(d[4].atomic) & rpPTANKDFLAGMATRIX, 0u);
    // The mote moving away at z 10 lands in the back smoke block, and the one coming on at z 12 in
    // the front smoke block.
    const std::vector<RwV3d> back = positions(d[0].atomic), front = positions(d[3].atomic);
    ASSERT_EQ(back.size(), 1u);
    ASSERT_EQ(front.size(), 1u);
    EXPECT_FLOAT_EQ(back[0].z, 10.0f);
    EXPECT_FLOAT_EQ(front[0].z, 12.0f);
}

TEST_F(zExplosionTest, AResetEndsEverythingLiveAndGivesTheTreeEntriesBack) {
    // Lasting keeps its presence and spark emitter going for 5 s, so everything is still live
    // after one frame.
    enter(section("Lasting", "texture.spark = spark_single2\nspark.rate = 60\n"
                             "spark.emit_time = 5\npresence.life = 5\n"
                             "presence.damage_other = 1\npresence.radius_begin = 1"));
    emit(0, {0, 0, 0});
    emit(5, {10, 0, 10});
    trail_emitter trail;
    trail.start(5, {-10, 0, -10});
    update(1.0f / 60);
    ASSERT_EQ(S().presi_size, 2);
    ASSERT_GT(S().motes_used, 0);
    ASSERT_GT(S().sparks_used, 0);
    ASSERT_GT(S().streaks_used, 0);
    ASSERT_GT(S().spark_emitters_used, 0);
    ASSERT_GT(S().streak_emitters_used, 0);
    trail.sound = 7;

    // Reset empties every pool and tree entry, and also clears the trail that was started,
    // resetting its type, presence and sound.
    reset();
    EXPECT_EQ(S().presi_size, 0);
    EXPECT_EQ(S().motes_used, 0);
    EXPECT_EQ(S().sparks_used, 0);
    EXPECT_EQ(S().streaks_used, 0);
    EXPECT_EQ(S().spark_emitters_used, 0);
    EXPECT_EQ(S().streak_emitters_used, 0);
    EXPECT_EQ(treeEntries(-60.0f, -60.0f, 60.0f, 60.0f), 0);
    EXPECT_EQ(trail.type, -1) << "the trail goes on";
    EXPECT_EQ(trail.pres, nullptr);
    EXPECT_EQ(trail.sound, -1);
    pre_render();
    EXPECT_EQ(xPTankPoolUsed(PGT_POS_COLOR_SIZE), 0u);

    // The scene goes on from nothing: a new explosion's sparks fill their group from the start.
    emit(5, {0, 0, 0});
    update(1.0f / 60);
    EXPECT_EQ(S().presi_size, 1);
    ASSERT_GT(S().sparks_used, 0);
    const int32_t g = S().types[5].spark_group;
    ASSERT_GE(g, 0);
    EXPECT_EQ(S().spark_groups[g].first, 0);
    EXPECT_EQ(S().spark_groups[g].count, S().sparks_used);
}

TEST_F(zExplosionTest, SceneExitForgetsTheScene) {
    enter("");
    emit(0, {0, 0, 10});
    update(1.0f / 60);
    // Scene exit frees the motes and the runtime types. Afterwards emit, update and pre_render do
    // nothing, and the type lookup falls back to 0.
    scene_exit();
    EXPECT_EQ(S().motes, nullptr);
    EXPECT_EQ(S().types_size, 0);
    emit(0, {0, 0, 10});
    update(1.0f / 60);
    pre_render();
    EXPECT_EQ(xPTankPoolUsed(PGT_POS_COLOR_SIZE), 0u);
    EXPECT_EQ(find_type(xStrHash("Just Sparks")), 0);
}

} // namespace
