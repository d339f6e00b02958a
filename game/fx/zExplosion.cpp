/*
 * load_types lays the sections of an INI text over five built-in configurations in a process-wide
 * type table, and scene_enter turns that table into per-scene runtime types with resolved
 * textures, shared fire/smoke materials, texture groups and life curves, plus fixed buffers from
 * the level heap. emit bursts motes around a point and starts streak and spark emitters, a
 * damaging presence in the transient space tree, warp, shake, sound and a decal; trail_emitter
 * feeds the same parts along a moving point. update ages everything each frame, and pre_render
 * sorts the visible motes and draws them with the streaks and sparks. All scene state lives in S,
 * so types must be loaded before scene_enter, and emitting does anything only between scene_enter
 * and scene_exit.
 */
#include "game/fx/zExplosion.h"

#include "core/camera/xCamera.h"
#include "core/camera/xCameraFX.h"
#include "core/fx/xDecalProjected.h"
#include "core/fx/xFX.h"
#include "core/fx/xScrFx.h"
#include "core/fx/xScreenWarp.h"
#include "core/fx/xTransient.h"
#include "core/ini/xIni.h"
#include "core/math/xMath3.h"
#include "core/math/xRand.h"
#include "core/mem/xMemMgr.h"
#include "core/pack/xST.h"
#include "core/particle/xPTankPool.h"
#include "core/str/xString.h"
#include "core/util/xSort.h"
#include "core/util/xUtil.h"
#include "game/fx/zReactive.h"
#include "host/gfx/hostRwCamera.h"
#include "host/gfx/hostRwEngine.h"
#include "host/gfx/hostRwFrame.h"
#include "platform/file/iFile.h"
#include "platform/math/iMath3.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace zExplosion {

namespace {

constexpr float PI = 3.14159265358979f;

// ---------------------------------------------------------------------------------------
// Types

// The built-in life curves (time: opacity, size, fire, rise, glow).
anim_key sCurveA[] = {{0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f},
                      {0.18f, 1.0f, 2.0f, 1.0f, 0.0f, 1.0f},
                      {0.5f, 1.0f, 2.5f, 0.2f, 0.4f, 1.0f},
                      {1.0f, 0.0f, 3.0f, 0.0f, 0.4f, 1.0f}};
// The same as sCurveA except that the second key comes at 0.03 instead of 0.18, so the puff
// reaches size 2 almost at once.
anim_key sCurveB[] = {{0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f},
                      {0.03f, 1.0f, 2.0f, 1.0f, 0.0f, 1.0f},
                      {0.5f, 1.0f, 2.5f, 0.2f, 0.4f, 1.0f},
                      {1.0f, 0.0f, 3.0f, 0.0f, 0.4f, 1.0f}};
// Five keys instead of four: fire drops to 0.6 by 0.18 and to 0 by 0.75 while the size keeps
// growing to 3.5, so this curve spends its last quarter as smoke only.
anim_key sCurveC[] = {{0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f},
                      {0.18f, 1.0f, 2.0f, 0.6f, 0.0f, 1.0f},
                      {0.5f, 1.0f, 2.5f, 0.3f, 0.4f, 1.0f},
                      {0.75f, 1.0f, 3.0f, 0.0f, 0.4f, 1.0f},
                      {1.0f, 0.0f, 3.5f, 0.0f, 0.4f, 1.0f}};

// Null means no curve, and the three static curves belong to the module; any other pointer was
// allocated by load_config and must be freed by whoever replaces or drops it (load_config and
// freeConfigs).
bool ownsCurve(const anim_key* keys) {
    return keys != nullptr && keys != sCurveA && keys != sCurveB && keys != sCurveC;
}

// Every slot of the type table starts here before the built-in fill and the file's keys, so a key
// a section leaves out keeps one of these values.
void reset_config(ini_config& c) {
    // Zeroing first makes every field not set below 0: no name, a null curve, texture ids 0 (no
    // texture), zero streak and spark rates (no emitters), zero shake time (no shake) and warp
    // type 0 (no warp).
    std::memset(&c, 0, sizeof(c));
    c.vel_decay = 10.0f;
    c.emit_radius = 0.1f;
    c.motes_min = c.motes_max = 32;
    c.life_min = 1.0f;
    c.life_max = 2.0f;
    c.scale_min = 1.0f;
    c.scale_max = 2.0f;
    c.scale_fire = c.scale_smoke = 1.0f;
    c.vel_min = 1.0f;
    c.vel_max = 2.0f;
    c.glare_scale = 1.0f;
    c.warp_radius = c.warp_duration = c.warp_intensity = c.warp_freq = 1.0f;
    c.streak_life = 1.0f;
    c.streak_width = 0.1f;
    c.streak_length = 1.0f;
    c.streak_vel = 10.0f;
    c.streak_radius = 0.1f;
    c.streak_gravity = -9.8f;
    c.streak_alpha = 1.0f;
    c.spark_life = 1.0f;
    c.spark_scale = 1.0f;
    c.spark_vel_min = c.spark_vel_max = 1.0f;
    c.spark_radius = 0.1f;
    c.spark_gravity = -9.8f;
    c.spark_alpha = 1.0f;
    c.shake_cycle = c.shake_rot_mag = c.shake_radius = 1.0f;
}

// Writes only the four glare colour bytes, red, green, blue, alpha.
void setColor(ini_config& c, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    c.glare_color[0] = r;
    c.glare_color[1] = g;
    c.glare_color[2] = b;
    c.glare_color[3] = a;
}

// Sparks here start at alpha 2 and lose it over 0.75 s, so alpha_rate is -2 / 0.75 = -2.67 per
// second and the alpha stays at or above 1, the full level in sparkLevel, for the first 0.375 s.
void load_default_config_fire(ini_config& c) {
    c.vel_decay = 18.0f;
    c.emit_radius = 0.1f;
    c.motes_min = c.motes_max = 32;
    c.life_min = 0.6f;
    c.life_max = 1.3f;
    c.scale_min = 0.4f;
    c.scale_max = 0.5f;
    c.scale_fire = 1.1f;
    c.scale_smoke = 1.4f;
    c.vel_min = 3.0f;
    c.vel_max = 14.0f;
    c.sound = 0;
    c.anim = sCurveA;
    c.anim_size = 4;
    c.glare_life = 0.5f;
    c.glare_scale = 8.0f;
    setColor(c, 255, 255, 255, 200);
    c.warp_type = xStrHash("Shockwave");
    c.warp_radius = 1.0f;
    c.warp_duration = 0.5f;
    c.warp_intensity = 1.0f;
    c.warp_freq = 1.0f;
    c.streak_life = 0.15f;
    c.streak_rate = 200.0f;
    c.streak_emit_delay = 0.0f;
    c.streak_emit_time = 0.2f;
    c.streak_width = 0.02f;
    c.streak_length = 1.5f;
    c.streak_vel = 15.0f;
    c.streak_radius = 1.0f;
    c.streak_gravity = -30.0f;
    c.streak_alpha = 2.0f;
    c.spark_life = 0.75f;
    c.spark_rate = 50.0f;
    c.spark_emit_delay = 0.0f;
    c.spark_emit_time = 0.2f;
    c.spark_scale = 0.15f;
    c.spark_vel_min = 2.0f;
    c.spark_vel_max = 15.0f;
    c.spark_radius = 1.0f;
    c.spark_gravity = -9.8f;
    c.spark_alpha = 2.0f;
    c.shake_time = 1.0f;
    c.shake_mag = 0.2f;
    c.shake_cycle = 0.05f;
    c.shake_rot_mag = 0.2f;
    c.shake_radius = 10.0f;
    c.presence_delay = c.presence_life = c.presence_knockback = 0.0f;
    c.presence_radius_begin = c.presence_radius_end = 1.0f;
    c.presence_damage_player = c.presence_damage_npc = 0.0f;
    c.presence_damage_other = 1.0f;
    c.decal_type = DECAL_IMPACT;
    c.decal_radius = 1.0f;
    c.decal_life = 5.0f;
    c.decal_width = 0.5f;
    c.decal_max_dist = 2.0f;
    c.texture_fire = xStrHash("ExplosionFlash_Tan_64");
    c.texture_smoke = xStrHash("ExplosionFlash_Smoke_tan_64");
    c.texture_streak = xStrHash("spark_single2");
    c.texture_spark = xStrHash("spark_single2");
    c.texture_glare = xStrHash("LensFlare01");
    c.texture_decal = xStrHash("WallCrackDecal");
}

// Spark rate 0 keeps emit from adding a spark emitter, and streak and spark texture ids 0 give no
// texture group, so plasma has neither streaks nor sparks.
void load_default_config_plasma(ini_config& c) {
    c.vel_decay = 10.0f;
    c.emit_radius = 0.1f;
    c.motes_min = c.motes_max = 32;
    c.life_min = 0.5f;
    c.life_max = 1.5f;
    c.scale_min = 0.4f;
    c.scale_max = 0.5f;
    c.scale_fire = 1.1f;
    c.scale_smoke = 1.4f;
    c.vel_min = 2.0f;
    c.vel_max = 10.0f;
    c.sound = 0;
    c.anim = sCurveB;
    c.anim_size = 4;
    c.glare_life = 0.4f;
    c.glare_scale = 9.0f;
    setColor(c, 255, 255, 255, 128);
    c.warp_type = xStrHash("Shockwave");
    c.warp_radius = 1.0f;
    c.warp_duration = 0.5f;
    c.warp_intensity = 1.0f;
    c.warp_freq = 1.0f;
    c.streak_life = 0.2f;
    c.streak_rate = 200.0f;
    c.streak_emit_delay = 0.0f;
    c.streak_emit_time = 0.1f;
    c.streak_width = 0.05f;
    c.streak_length = 2.0f;
    c.streak_vel = 15.0f;
    c.streak_radius = 0.2f;
    c.streak_gravity = -9.8f;
    c.streak_alpha = 2.0f;
    c.spark_life = 0.75f;
    c.spark_rate = 0.0f;
    c.spark_emit_delay = 0.0f;
    c.spark_emit_time = 0.0f;
    c.spark_scale = 0.2f;
    c.spark_vel_min = 2.0f;
    c.spark_vel_max = 15.0f;
    c.spark_radius = 1.0f;
    c.spark_gravity = -9.8f;
    c.spark_alpha = 2.0f;
    c.shake_time = 0.0f;
    c.shake_mag = 0.0f;
    c.shake_cycle = 0.05f;
    c.shake_rot_mag = 0.2f;
    c.shake_radius = 7.0f;
    c.presence_delay = c.presence_life = c.presence_knockback = 0.0f;
    c.presence_radius_begin = c.presence_radius_end = 1.0f;
    c.presence_damage_player = c.presence_damage_npc = 0.0f;
    c.presence_damage_other = 1.0f;
    c.decal_type = DECAL_PLASMA;
    c.decal_radius = 1.0f;
    c.decal_life = 5.0f;
    c.decal_width = 0.5f;
    c.decal_max_dist = 2.0f;
    c.texture_fire = xStrHash("ExplosionFlash_Tan_64");
    c.texture_smoke = xStrHash("ExplosionFlash_Smoke_tan_64");
    c.texture_streak = 0;
    c.texture_spark = 0;
    c.texture_glare = xStrHash("LensFlare01");
    c.texture_decal = xStrHash("WallCrackDecal");
}

// For a trail the mote counts act as a rate: trail_emitter::update adds 50 to 59 motes per second,
// while emit would burst that many at once; warp type 0 turns the warp off.
void load_default_config_fire_trail(ini_config& c) {
    c.vel_decay = 12.0f;
    c.emit_radius = 0.0f;
    c.motes_min = 50;
    c.motes_max = 60;
    c.life_min = 0.6f;
    c.life_max = 1.3f;
    c.scale_min = 0.4f;
    c.scale_max = 0.5f;
    c.scale_fire = 0.5f;
    c.scale_smoke = 0.7f;
    c.vel_min = 1.0f;
    c.vel_max = 2.0f;
    c.sound = 0;
    c.anim = sCurveC;
    c.anim_size = 5;
    c.glare_life = 1.0f;
    c.glare_scale = 4.0f;
    setColor(c, 255, 255, 255, 100);
    c.warp_type = 0;
    c.warp_radius = 0.6f;
    c.warp_duration = 0.5f;
    c.warp_intensity = 0.3f;
    c.warp_freq = 1.0f;
    c.streak_life = 0.15f;
    c.streak_rate = 40.0f;
    c.streak_emit_delay = 0.0f;
    c.streak_emit_time = 0.0f;
    c.streak_width = 0.015f;
    c.streak_length = 6.0f;
    c.streak_vel = 7.5f;
    c.streak_radius = 0.0f;
    c.streak_gravity = -9.8f;
    c.streak_alpha = 1.0f;
    c.spark_life = 0.75f;
    c.spark_rate = 0.0f;
    c.spark_emit_delay = 0.0f;
    c.spark_emit_time = 0.0f;
    c.spark_scale = 0.2f;
    c.spark_vel_min = 2.0f;
    c.spark_vel_max = 15.0f;
    c.spark_radius = 1.0f;
    c.spark_gravity = -9.8f;
    c.spark_alpha = 2.0f;
    c.shake_time = 0.0f;
    c.shake_mag = 0.0f;
    c.shake_cycle = 0.05f;
    c.shake_rot_mag = 0.2f;
    c.shake_radius = 7.0f;
    c.presence_delay = c.presence_life = c.presence_knockback = 0.0f;
    c.presence_radius_begin = c.presence_radius_end = 0.0f;
    c.presence_damage_player = c.presence_damage_npc = c.presence_damage_other = 0.0f;
    c.decal_type = DECAL_NONE;
    c.decal_radius = c.decal_life = c.decal_width = c.decal_max_dist = 0.0f;
    c.texture_fire = xStrHash("ExplosionFlash_Tan_64");
    c.texture_smoke = xStrHash("ExplosionFlash_Smoke_tan_64");
    c.texture_streak = xStrHash("spark_single2");
    c.texture_spark = xStrHash("spark_single2");
    c.texture_glare = xStrHash("LensFlare01");
    c.texture_decal = 0;
}

// Plasma with sparks switched on and streak and spark textures given; shake is zeroed, and
// texture_decal 0 leaves the decal type set but stops emit from placing a decal.
void load_default_config_gauntlet_boom(ini_config& c) {
    load_default_config_plasma(c);
    c.spark_life = 0.75f;
    c.spark_rate = 50.0f;
    c.spark_emit_delay = 0.0f;
    c.spark_emit_time = 0.2f;
    c.spark_scale = 0.15f;
    c.spark_vel_min = 2.0f;
    c.spark_vel_max = 15.0f;
    c.spark_radius = 1.0f;
    c.spark_gravity = -9.8f;
    c.spark_alpha = 2.0f;
    c.shake_time = c.shake_mag = c.shake_cycle = c.shake_rot_mag = c.shake_radius = 0.0f;
    c.texture_streak = xStrHash("spark_single2");
    c.texture_spark = xStrHash("spark_single2");
    c.texture_decal = 0;
}

// Starts from the fire set so every field has a value, then zeroes glare, warp, streaks, shake,
// presence and decal; motes are still launched but with fire and smoke scale 0 their radii come
// out 0.
void load_default_config_just_sparks(ini_config& c) {
    load_default_config_fire(c);
    c.vel_decay = 0.0f;
    c.emit_radius = 0.0f;
    c.motes_min = 50;
    c.motes_max = 60;
    c.life_min = 0.6f;
    c.life_max = 1.3f;
    c.scale_min = 0.4f;
    c.scale_max = 0.5f;
    c.scale_fire = c.scale_smoke = 0.0f;
    c.vel_min = 1.0f;
    c.vel_max = 2.0f;
    c.sound = 0;
    c.glare_life = c.glare_scale = 0.0f;
    setColor(c, 255, 255, 255, 0);
    c.warp_type = 0;
    c.warp_radius = c.warp_duration = c.warp_intensity = c.warp_freq = 0.0f;
    c.streak_life = c.streak_rate = c.streak_emit_delay = c.streak_emit_time = 0.0f;
    c.streak_width = c.streak_length = c.streak_vel = c.streak_radius = 0.0f;
    c.streak_gravity = c.streak_alpha = 0.0f;
    c.spark_life = 0.75f;
    c.spark_rate = 40.0f;
    c.spark_emit_delay = 0.0f;
    c.spark_emit_time = 0.2f;
    c.spark_scale = 0.15f;
    c.spark_vel_min = 1.0f;
    c.spark_vel_max = 0.5f;
    c.spark_radius = 0.2f;
    c.spark_gravity = -9.8f;
    c.spark_alpha = 2.0f;
    c.shake_time = c.shake_mag = c.shake_cycle = c.shake_rot_mag = c.shake_radius = 0.0f;
    c.presence_delay = c.presence_life = c.presence_knockback = 0.0f;
    c.presence_radius_begin = c.presence_radius_end = 0.0f;
    c.presence_damage_player = c.presence_damage_npc = c.presence_damage_other = 0.0f;
    c.decal_type = DECAL_NONE;
    c.decal_radius = c.decal_life = c.decal_width = c.decal_max_dist = 0.0f;
    c.texture_fire = c.texture_smoke = c.texture_streak = 0;
    c.texture_spark = xStrHash("spark_single2");
    c.texture_glare = c.texture_decal = 0;
}

// A built-in type: the section name that overrides it (compared without case) and the function
// that fills its slot.
struct default_type {
    const char* name;
    void (*fill)(ini_config&);
};
// The position in this table is the type index: a file section with one of these names fills that
// slot, every other name gets a slot from BUILTIN_TYPES upwards.
const default_type default_types[BUILTIN_TYPES] = {
    {"Default Fire", load_default_config_fire},
    {"Default Plasma", load_default_config_plasma},
    {"Default Fire Trail", load_default_config_fire_trail},
    {"Gauntlet Boom", load_default_config_gauntlet_boom},
    {"Just Sparks", load_default_config_just_sparks},
};

// The file's keys and where each lands.
enum value_kind { REAL, INTEGER, NAME, COLOR, DECAL };
// One recognised key: load_config writes its parsed value at this byte offset inside ini_config,
// in the width its kind implies.
struct key_info {
    const char* key;
    value_kind kind;
    size_t offset;
};
// offsetof keeps each entry tied to its field, so the table survives changes to the layout of
// ini_config.
#define KEY(name, kind, field)                                                                     \
    { name, kind, offsetof(ini_config, field) }
// Each key is looked up on its own in a section, so the order of this table only sets the order of
// the writes; the curve keys "anim N" are read separately.
const key_info kKeys[] = {
    KEY("vel_decay", REAL, vel_decay),
    KEY("emit_radius", REAL, emit_radius),
    KEY("motes_min", INTEGER, motes_min),
    KEY("motes_max", INTEGER, motes_max),
    KEY("life_min", REAL, life_min),
    KEY("life_max", REAL, life_max),
    KEY("scale_min", REAL, scale_min),
    KEY("scale_max", REAL, scale_max),
    KEY("scale_fire", REAL, scale_fire),
    KEY("scale_smoke", REAL, scale_smoke),
    KEY("vel_min", REAL, vel_min),
    KEY("vel_max", REAL, vel_max),
    KEY("sound", NAME, sound),
    KEY("glare.life", REAL, glare_life),
    KEY("glare.scale", REAL, glare_scale),
    KEY("glare.color", COLOR, glare_color),
    KEY("warp.type", NAME, warp_type),
    KEY("warp.radius", REAL, warp_radius),
    KEY("warp.duration", REAL, warp_duration),
    KEY("warp.intensity", REAL, warp_intensity),
    KEY("warp.freq", REAL, warp_freq),
    KEY("streak.life", REAL, streak_life),
    KEY("streak.rate", REAL, streak_rate),
    KEY("streak.emit_delay", REAL, streak_emit_delay),
    KEY("streak.emit_time", REAL, streak_emit_time),
    KEY("streak.width", REAL, streak_width),
    KEY("streak.length", REAL, streak_length),
    KEY("streak.vel", REAL, streak_vel),
    KEY("streak.radius", REAL, streak_radius),
    KEY("streak.gravity", REAL, streak_gravity),
    KEY("streak.alpha", REAL, streak_alpha),
    KEY("spark.life", REAL, spark_life),
    KEY("spark.rate", REAL, spark_rate),
    KEY("spark.emit_delay", REAL, spark_emit_delay),
    KEY("spark.emit_time", REAL, spark_emit_time),
    KEY("spark.scale", REAL, spark_scale),
    KEY("spark.vel_min", REAL, spark_vel_min),
    KEY("spark.vel_max", REAL, spark_vel_max),
    KEY("spark.radius", REAL, spark_radius),
    KEY("spark.gravity", REAL, spark_gravity),
    KEY("spark.alpha", REAL, spark_alpha),
    KEY("shake.time", REAL, shake_time),
    KEY("shake.mag", REAL, shake_mag),
    KEY("shake.cycle", REAL, shake_cycle),
    KEY("shake.rot_mag", REAL, shake_rot_mag),
    KEY("shake.radius", REAL, shake_radius),
    KEY("presence.delay", REAL, presence_delay),
    KEY("presence.life", REAL, presence_life),
    KEY("presence.knockback", REAL, presence_knockback),
    KEY("presence.radius_begin", REAL, presence_radius_begin),
    KEY("presence.radius_end", REAL, presence_radius_end),
    KEY("presence.damage_player", REAL, presence_damage_player),
    KEY("presence.damage_npc", REAL, presence_damage_npc),
    KEY("presence.damage_other", REAL, presence_damage_other),
    KEY("decal.type", DECAL, decal_type),
    KEY("decal.radius", REAL, decal_radius),
    KEY("decal.life", REAL, decal_life),
    KEY("decal.width", REAL, decal_width),
    KEY("decal.max_dist", REAL, decal_max_dist),
    KEY("texture.fire", NAME, texture_fire),
    KEY("texture.smoke", NAME, texture_smoke),
    KEY("texture.streak", NAME, texture_streak),
    KEY("texture.spark", NAME, texture_spark),
    KEY("texture.glare", NAME, texture_glare),
    KEY("texture.decal", NAME, texture_decal),
};
#undef KEY

// Separators for the number lists of curve keys and colours: "{0.5, 1; 2}" reads as three tokens.
const char* const kTokDelims = " \t,;{}";

// A number as the file gives it: what does not read as a finite number reads 0, so no
// infinity or NaN reaches the arithmetic of motes and particles.
float readReal(const char* s) {
    // No end pointer is checked: "3abc" reads 3, "abc" reads 0, and "1e39" (beyond float range) or
    // "nan" also read 0.
    const double d = std::strtod(s, nullptr);
    if (!std::isfinite(d) || d > 3.0e38 || d < -3.0e38)
        return 0.0f;
    return static_cast<float>(d);
}

// Saturates at the 32-bit range, so "5000000000" reads INT32_MAX where long is wider; text that is
// no number reads 0.
int32_t readInt(const char* s) {
    const long v = std::strtol(s, nullptr, 10);
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

// A linear scan over the section's own run of values in the file's value array, with the key
// compared without case.
const char* findValue(const xIniFile* ini, const xIniSection& sec, const char* key) {
    // The first of equal keys counts.
    for (int i = 0; i < sec.count; i++) {
        const xIniValue& v = ini->Values[sec.first + i];
        if (xStricmp(v.tok, key) == 0)
            return v.val;
    }
    return nullptr;
}

// Works on a bounded copy (longer values are cut at 255 characters) and writes up to six numbers
// into time and the five floats after it; extra numbers are ignored and missing ones keep what the
// key held, 0 after load_config's clearing.
void readCurveKey(anim_key& k, const char* value) {
    char buf[256];
    std::strncpy(buf, value, sizeof(buf) - 1);
    buf[sizeof(buf) - 1] = '\0';
    float* out = &k.time;
    char* save = nullptr;
    int n = 0;
    for (char* t = xStrTok(buf, kTokDelims, &save); t != nullptr && n < 6;
         t = xStrTok(nullptr, kTokDelims, &save))
        out[n++] = readReal(t);
}

// Each of up to four components keeps only its low byte, so 300 gives 44 and -1 gives 255;
// components the value leaves out keep their earlier bytes.
void readColor(uint8_t* color, const char* value) {
    char buf[256];
    std::strncpy(buf, value, sizeof(buf) - 1);
    buf[sizeof(buf) - 1] = '\0';
    char* save = nullptr;
    int n = 0;
    for (char* t = xStrTok(buf, kTokDelims, &save); t != nullptr && n < 4;
         t = xStrTok(nullptr, kTokDelims, &save))
        color[n++] = static_cast<uint8_t>(readInt(t) & 0xFF);
}

// Compares hashes, so the index of the matching name is the result: None 0, Impact 1, Burn 2,
// Plasma 3; any other text gives DECAL_NONE.
int32_t readDecalType(const char* value) {
    static const char* const names[] = {"None", "Impact", "Burn", "Plasma"};
    const uint32_t h = xStrHash(value);
    for (int32_t i = 0; i < 4; i++)
        if (xStrHash(names[i]) == h)
            return i;
    return DECAL_NONE;
}

// Overwrites only the keys the section has, except decal.type; a section naming a built-in
// therefore keeps that built-in's other values, and a new type keeps reset_config's.
void load_config(ini_config& c, const xIniSection& sec, const xIniFile* ini) {
    // The field at each offset is written by memcpy with the size of the kind's C type (float,
    // int32_t or uint32_t), which must match the field.
    uint8_t* base = reinterpret_cast<uint8_t*>(&c);
    for (const key_info& k : kKeys) {
        const char* v = findValue(ini, sec, k.key);
        if (k.kind == DECAL) {
            // Always stored: a section without it has no decal.
            const int32_t type = v != nullptr ? readDecalType(v) : DECAL_NONE;
            std::memcpy(base + k.offset, &type, sizeof(type));
            continue;
        }
        if (v == nullptr)
            continue;
        switch (k.kind) {
        case REAL: {
            const float f = readReal(v);
            std::memcpy(base + k.offset, &f, sizeof(f));
            break;
        }
        case INTEGER: {
            const int32_t i = readInt(v);
            std::memcpy(base + k.offset, &i, sizeof(i));
            break;
        }
        case NAME: {
            const uint32_t h = xStrHash(v);
            std::memcpy(base + k.offset, &h, sizeof(h));
            break;
        }
        case COLOR:
            readColor(base + k.offset, v);
            break;
        default:
            break;
        }
    }
    // Curve keys must run "anim 0", "anim 1", ... without a gap: with anim 0, anim 1 and anim 3
    // present, the count stops at 2 and anim 3 is never read.
    int32_t keys = 0;
    char name[16];
    while (keys < MAX_ANIM_KEYS) {
        std::snprintf(name, sizeof(name), "anim %d", static_cast<int>(keys));
        if (findValue(ini, sec, name) == nullptr)
            break;
        keys++;
    }
    // No curve keys: the curve already in the config stays, the built-in one or null from
    // reset_config.
    if (keys == 0)
        return;
    // Taken from the process heap because the table outlives scenes; on failure the old curve
    // stays in use.
    anim_key* curve = static_cast<anim_key*>(std::malloc(sizeof(anim_key) * keys));
    if (curve == nullptr)
        return;
    // Cleared so that channels a key line leaves out read 0 rather than leftover memory.
    std::memset(curve, 0, sizeof(anim_key) * keys);
    for (int32_t i = 0; i < keys; i++) {
        std::snprintf(name, sizeof(name), "anim %d", static_cast<int>(i));
        readCurveKey(curve[i], findValue(ini, sec, name));
    }
    // A curve loaded before for this slot is freed; the static built-in curves are only replaced.
    if (ownsCurve(c.anim))
        std::free(c.anim);
    c.anim = curve;
    c.anim_size = keys;
}

// Names longer than NAME_SIZE - 1 characters are cut, and the result is always terminated.
void copyName(ini_config& c, const char* name) {
    std::strncpy(c.name, name, NAME_SIZE - 1);
    c.name[NAME_SIZE - 1] = '\0';
}

// The type table lives for the whole program, across boots and the scenes of each: it is
// taken from the process's own allocator, not from a boot's memory, so that a later boot (or
// a test after it) never finds it gone.
ini_config* ini_configs = nullptr;
int32_t configs_size = 0;

// Frees each curve the file gave a type, then the table; afterwards type_count is 0 until the next
// load_types.
void freeConfigs() {
    for (int32_t i = 0; i < configs_size; i++)
        if (ownsCurve(ini_configs[i].anim))
            std::free(ini_configs[i].anim);
    std::free(ini_configs);
    ini_configs = nullptr;
    configs_size = 0;
}

// Sections sorted by name; equal names keep their order in the file, so the first counts.
const xIniSection* sSortSections = nullptr;
// Sorts section indices; equal names fall back to the index, which makes the order total and keeps
// duplicates in file order even though qsort is not stable.
int compareSections(const void* a, const void* b) {
    const int ia = *static_cast<const int*>(a), ib = *static_cast<const int*>(b);
    const int byName = xStricmp(sSortSections[ia].sec, sSortSections[ib].sec);
    if (byName != 0)
        return byName;
    return ia < ib ? -1 : (ia > ib ? 1 : 0);
}

// ---------------------------------------------------------------------------------------
// Scene state

scene_state S = {};

// The decal kinds (Impact, Burn, Plasma): flags, blend mode, colour curve.
const float kDecalImpact[] = {0.0f, 1, 1, 1,    1, 1, 1, 0.9f, 1, 1, 1,
                              1,    1, 1, 1.0f, 1, 1, 1, 0,    1, 1};
const float kDecalBurn[] = {0.0f, 1,     1,     1,    1,    0, 0, 0.05f, 1,    1,     0.6f, 1, 1,
                            1,    0.15f, 0.8f,  0.6f, 0.2f, 1, 1, 1,     0.3f, 0.6f,  0.2f, 0, 1,
                            1,    1,     0.45f, 0.2f, 0,    0, 1, 1,     1,    0.65f, 0,    0, 0,
                            1,    1,     1,     1.0f, 0,    0, 0, 0,     1,    1};
const float kDecalPlasma[] = {0.0f, 0,    0,    0,    0, 0, 0, 0.05f, 1, 1, 1,
                              1,    0.5f, 0.5f, 1.0f, 0, 0, 0, 0,     1, 1};
// Indexed by decal_type - 1, like decal_blend_mode and decal_curve.
const uint32_t decal_flags[3] = {8, 24, 24};
const uint32_t decal_blend_mode[3] = {0, 0, 2};
// Filled from the tables above in scene_enter.
xResponseCurve decal_curve[3];

// Stored as data2 of each presence's tree entry, beside the presence pointer in data.
constexpr uint32_t KIND_PRESENCE = 2;

// Scene buffers come from the active heap, 16-byte aligned, and are never freed here: scene_enter
// and scene_exit only drop the pointers.
template <class T> T* allocScene(int32_t count) {
    return static_cast<T*>(xMemAlloc(gActiveHeap, static_cast<unsigned>(sizeof(T) * count), 16));
}

// The one source of random shares for every pick in this file.
float r() {
    return xurand();
}

// A unit vector uniform over the sphere.
xVec3 randomDirection() {
    const float a = 2.0f * PI * r();
    const float z = 2.0f * r() - 1.0f;
    const float s = std::sqrt(std::fmax(0.0f, 1.0f - z * z));
    return {s * icos(a), s * isin(a), z};
}

// Types are only usable while the scene's runtime table exists; after a failed scene_enter
// types_size is 0 and every type is invalid.
bool valid(int32_t type) {
    return type >= 0 && type < S.types_size && S.types != nullptr;
}

// ---------------------------------------------------------------------------------------
// Presences

bool addPresence(const ini_config& v, const xVec3& point, float half, trail_emitter* owner) {
    // The presence array and the tree entry are claimed before anything is written, so a full
    // array, a type with no positive damage, or a tree that refuses the square leaves both
    // untouched.
    if (S.presi == nullptr || S.presi_size >= MAX_PRESENCES)
        return false;
    // Written as a negation so that a NaN damage sum also means no presence.
    if (!(v.presence_damage_player + v.presence_damage_npc + v.presence_damage_other > 0.0f))
        return false;
    xSpacePartitionTree2D& tree = xTransient::space_tree;
    xSpacePartitionTree2D::entry_data* e = tree.new_entry();
    if (e == nullptr)
        return false;
    // The slot is the next free one, but presi_size grows only after the tree insert succeeds.
    presence& p = S.presi[S.presi_size];
    e->data = &p;
    e->data2 = reinterpret_cast<void*>(static_cast<uintptr_t>(KIND_PRESENCE));
    // The tree is two-dimensional: the presence takes the square from point - half to point + half
    // in x and z, and y is ignored.
    if (!tree.insert_internal(e, point.x - half, point.z - half, point.x + half, point.z + half,
                              2.0f * half)) {
        tree.delete_entry(e);
        return false;
    }
    S.presi_size++;
    // Clearing the slot after the insert is fine because the entry stores the slot's address, not
    // its contents.
    p = {};
    p.knockback = v.presence_knockback;
    p.pos = point;
    p.radius = v.presence_radius_begin;
    p.damage_player = v.presence_damage_player;
    p.damage_npc = v.presence_damage_npc;
    p.damage_other = v.presence_damage_other;
    p.flags = owner != nullptr ? PRESENCE_TRAIL : 0u;
    p.delay = v.presence_delay;
    p.elapsed = 0.0f;
    p.life = v.presence_life;
    // Only standalone presences grow, from the begin to the end radius over their life: begin 1,
    // end 3, life 0.5 gives 4 per second, radius 2 after 0.25 s. Trail presences get 0 because
    // trail_emitter::update resets their radius each frame.
    p.growth = (owner == nullptr && v.presence_life > 0.0f)
                   ? (v.presence_radius_end - v.presence_radius_begin) / v.presence_life
                   : 0.0f;
    p.entry = e;
    p.owner = owner;
    // The owner holds the slot's address, so removePresence must repair it whenever the slot
    // moves.
    if (owner != nullptr)
        owner->pres = &p;
    return true;
}

// Swap-remove: the last presence moves into the freed slot, and because both its tree entry and
// its owning trail point at the slot by address, both are redirected to the new place.
void removePresence(int32_t i) {
    presence& p = S.presi[i];
    // The removed presence's trail is told first, so it never keeps a pointer to a slot that now
    // holds another presence.
    if (p.owner != nullptr)
        p.owner->pres = nullptr;
    if (p.entry != nullptr) {
        xTransient::space_tree.erase_internal(p.entry);
        xTransient::space_tree.delete_entry(p.entry);
    }
    S.presi_size--;
    if (i != S.presi_size) {
        p = S.presi[S.presi_size];
        if (p.entry != nullptr)
            p.entry->data = &p;
        if (p.owner != nullptr)
            p.owner->pres = &p;
    }
}

// Every presence, trail or not and even while still delayed, hit-tests its sphere each frame and
// deals damage_other to each object found through the services, with hit source 3.
void updatePresences(float dt) {
    for (int32_t i = 0; i < S.presi_size;) {
        presence& p = S.presi[i];
        zEntSimpleObj* hits[16];
        const xSphere sphere = {p.pos, p.radius};
        int found = gServices.hit_test != nullptr ? gServices.hit_test(hits, 16, sphere) : 0;
        // Keeps the loop within the 16-entry buffer whatever count the service reports.
        if (found > 16)
            found = 16;
        for (int k = 0; k < found; k++)
            if (hits[k] != nullptr && gServices.damage != nullptr)
                gServices.damage(*hits[k], static_cast<zHitSource>(3), p.damage_other);
        // Trail presences never age or grow; they end when their trail stops or leaves the tree.
        if (p.flags & PRESENCE_TRAIL) {
            i++;
            continue;
        }
        // Delay is spent first: with delay 0.1 and frames of 0.05, the first frame only counts
        // down and the second reaches 0 and starts adding to elapsed.
        p.delay -= dt;
        if (p.delay > 0.0f) {
            i++;
            continue;
        }
        p.elapsed += dt;
        // A presence with life 0 goes on the first frame past its delay; the swap puts a not yet
        // visited presence at i, so i is not advanced.
        if (p.elapsed >= p.life) {
            removePresence(i);
            continue;
        }
        p.radius += p.growth * dt;
        i++;
    }
}

// ---------------------------------------------------------------------------------------
// Motes

void initMote(mote& m, const runtime_config& T, int32_t type, const xVec3& pos, const xVec3& dir) {
    m.type = type;
    m.material = T.material;
    m.dir = dir;
    m.pos = pos;
}

// Size, speed and lifetime from the type; fast motes live short.
void drawMoteBody(mote& m, const ini_config& v) {
    m.size = v.scale_min + (v.scale_max - v.scale_min) * r();
    const float u = r();
    m.vel = v.vel_min + (v.vel_max - v.vel_min) * u;
    const float life = v.life_min + (v.life_max - v.life_min) * (1.0f - u);
    // A lifetime of 0 or less ends the mote at its first update.
    m.ilife = life > 0.0f ? 1.0f / life : 1.0e30f;
    m.age = 0.0f;
    // The channels stay 0 until the first update evaluates the curve at the mote's age.
    for (float& c : m.curve)
        c = 0.0f;
}

// Age runs from 0 to 1 over a mote's life; each frame the curve gives its channels, speed shrinks
// by the type's per-frame decay (vel_decay 18 at dt 1/30 gives exp(-0.6), about 0.55), it moves
// along its direction and rises by the rise channel per second.
void updateMotes(float dt) {
    for (int32_t i = 0; i < S.motes_used;) {
        mote& m = S.motes[i];
        m.age += m.ilife * dt;
        // The negated test also drops a NaN age; a mote whose type became invalid goes too, and
        // the last mote takes its place without advancing i.
        if (!(m.age < 1.0f) || !valid(m.type)) {
            S.motes_used--;
            if (i != S.motes_used)
                m = S.motes[S.motes_used];
            continue;
        }
        const runtime_config& T = S.types[m.type];
        T.curve.eval_linear(m.age, m.curve);
        m.vel *= T.decay;
        m.pos += m.dir * (m.vel * dt);
        m.pos.y += m.curve[3] * dt;
        i++;
    }
}

// n motes along the segment from `from` along `delta` (n within the free motes).
void launch_line(int32_t type, int32_t n, const xVec3& from, const xVec3& delta, float dt) {
    const runtime_config& T = S.types[type];
    const ini_config& v = T.v;
    xMat3x3 M;
    xMat3x3LookVec(&M, &delta);
    // Also stops at MAX_MOTES, whatever n asks for.
    for (int32_t k = 0; k < n && S.motes_used < MAX_MOTES; k++) {
        mote& m = S.motes[S.motes_used++];
        const float t = r();
        xMat3x3 R;
        xMat3x3RotC(&R, M.at.x, M.at.y, M.at.z, 2.0f * PI * r());
        const xVec3 dir = R.right * M.right.x + R.up * M.right.y + R.at * M.right.z;
        initMote(m, T, type, from + delta * t + dir * (v.emit_radius * r()), dir);
        drawMoteBody(m, v);
        // A mote placed a share t along the path counts as born earlier in the frame the nearer it
        // is to the start: with ilife 1, dt 1/30 and t 0.25 its age is 0.75 / 30 = 0.025.
        m.age = m.ilife * (1.0f - t) * dt;
        // The catch-up by that age is skipped for ages of 0.0001 or less and for motes already at
        // the end of life.
        if (m.age > 0.0001f && m.age < 1.0f) {
            T.curve.eval_linear(m.age, m.curve);
            m.vel *= std::exp(-v.vel_decay * m.age);
            m.pos += m.dir * (m.vel * m.age);
            m.pos.y += m.curve[3] * m.age;
        }
    }
}

// ---------------------------------------------------------------------------------------
// Sparks and streaks, grouped by texture

template <class P>
P* addParticle(P* buf, int32_t& used, group* groups, int32_t groups_used, int32_t g) {
    group& gr = groups[g];
    const int32_t s = gr.first + gr.count;
    gr.count++;
    int32_t hole = used;
    for (int32_t h = groups_used - 1; h > g; h--) {
        buf[hole] = buf[groups[h].first];
        hole = groups[h].first;
        groups[h].first++;
    }
    used++;
    return &buf[s];
}

// The reverse of addParticle: slot i takes group g's last element, then each later group moves its
// last element down to the slot before its start. With A[0,3), B[3,5) and A's index 1 removed,
// buf[1] gets buf[2], B becomes [2,4) with buf[2] taking buf[4].
template <class P>
void removeParticle(P* buf, int32_t& used, group* groups, int32_t groups_used, int32_t g,
                    int32_t i) {
    group& gr = groups[g];
    gr.count--;
    int32_t hole = i;
    buf[hole] = buf[gr.first + gr.count];
    hole = gr.first + gr.count;
    for (int32_t h = g + 1; h < groups_used; h++) {
        groups[h].first--;
        buf[hole] = buf[groups[h].first + groups[h].count];
        hole = groups[h].first + groups[h].count;
    }
    used--;
}

// The emission count of a frame, kept within `room`; `accum` loses all it asked for.
int32_t takeCount(float& accum, int32_t room) {
    const float k = std::floor(accum);
    if (!(k > 0.0f))
        return 0;
    accum -= k;
    return k < static_cast<float>(room) ? static_cast<int32_t>(k) : room;
}

void emit_sparks(const runtime_config& T, const xVec3& point, int32_t n) {
    // Clamped to the free room first, so addParticle never writes past MAX_SPARKS.
    if (n > MAX_SPARKS - S.sparks_used)
        n = MAX_SPARKS - S.sparks_used;
    if (T.spark_group < 0 || T.spark_group >= S.spark_groups_used || S.sparks == nullptr)
        return;
    const ini_config& v = T.v;
    for (int32_t k = 0; k < n; k++) {
        spark& s = *addParticle(S.sparks, S.sparks_used, S.spark_groups, S.spark_groups_used,
                                T.spark_group);
        s.group = T.spark_group;
        s.size = v.spark_scale;
        s.life = v.spark_life;
        s.alpha = v.spark_alpha;
        // Alpha falls linearly to 0 at the end of life; a life of 0 keeps the alpha fixed.
        s.alpha_rate = v.spark_life != 0.0f ? -v.spark_alpha / v.spark_life : 0.0f;
        s.gravity = v.spark_gravity;
        const xVec3 dir = randomDirection();
        s.pos = point;
        if (v.spark_radius > 0.0f)
            s.pos += dir * (v.spark_radius * r());
        // The offset within the emit radius and the velocity share one random direction, so sparks
        // fly outwards from the point.
        s.vel = dir * (v.spark_vel_min + (v.spark_vel_max - v.spark_vel_min) * r());
    }
}

// Streaks start with length 0 and grow at streak_vel up to streak_length: for fire, 15 per second
// reaches the cap of 1.5 after 0.1 s of its 0.15 s life.
void emit_streaks(const runtime_config& T, const xVec3& point, int32_t n) {
    if (n > MAX_STREAKS - S.streaks_used)
        n = MAX_STREAKS - S.streaks_used;
    if (T.streak_group < 0 || T.streak_group >= S.streak_groups_used || S.streaks == nullptr)
        return;
    const ini_config& v = T.v;
    for (int32_t k = 0; k < n; k++) {
        streak& s = *addParticle(S.streaks, S.streaks_used, S.streak_groups, S.streak_groups_used,
                                 T.streak_group);
        s.group = T.streak_group;
        s.width = v.streak_width;
        s.life = v.streak_life;
        s.length = 0.0f;
        s.growth = v.streak_vel;
        s.max_length = v.streak_length;
        s.alpha = v.streak_alpha;
        s.alpha_rate = v.streak_life != 0.0f ? -v.streak_alpha / v.streak_life : 0.0f;
        s.gravity = v.streak_gravity;
        const xVec3 dir = randomDirection();
        s.pos = point;
        if (v.streak_radius > 0.0f)
            s.pos += dir * (v.streak_radius * r());
        s.vel = dir * v.streak_vel;
    }
}

// A timed burst per emitter: delay counts down, then each frame rate times the elapsed time is
// added to the accumulator and its whole part is emitted at the emitter's point, until time_left
// runs out and the emitter is swap-removed.
template <class Emit>
void updateEmitters(emitter* list, int32_t& used, float dt, bool sparks, Emit emitFn) {
    for (int32_t i = 0; i < used;) {
        emitter& e = list[i];
        e.delay -= dt;
        // An emitter waits while its delay is 0 or more after the subtraction, so a delay of 0
        // emits in its first frame.
        if (e.delay >= 0.0f) {
            i++;
            continue;
        }
        e.time_left -= dt;
        // While time_left stays positive the frame counts dt; on the frame it goes below 0 the
        // code uses dt minus time_left, e.g. 0.03 left and dt 0.05 give time_left -0.02 and t
        // 0.07.
        const float t = e.time_left < 0.0f ? dt - e.time_left : dt;
        if (valid(e.type)) {
            const runtime_config& T = S.types[e.type];
            e.accum += (sparks ? T.v.spark_rate : T.v.streak_rate) * t;
            // The room here only bounds the count; emit_sparks and emit_streaks clamp it to their
            // free space.
            const int32_t k = takeCount(e.accum, 1 << 20);
            if (k > 0)
                emitFn(T, e.pos, k);
        }
        if (!(e.time_left > 0.0f)) {
            used--;
            if (i != used)
                e = list[used];
            continue;
        }
        i++;
    }
}

// Euler steps: gravity on y, then position, then the linear alpha change; expired sparks leave
// through removeParticle so group ranges stay contiguous, and i stays put to visit what moved into
// it.
void updateSparks(float dt) {
    for (int32_t i = 0; i < S.sparks_used;) {
        spark& s = S.sparks[i];
        s.life -= dt;
        if (!(s.life > 0.0f)) {
            removeParticle(S.sparks, S.sparks_used, S.spark_groups, S.spark_groups_used, s.group,
                           i);
            continue;
        }
        s.vel.y += s.gravity * dt;
        s.pos += s.vel * dt;
        s.alpha += s.alpha_rate * dt;
        i++;
    }
}

// The same steps as sparks, plus a length that grows at the streak's rate and stops at its
// maximum.
void updateStreaks(float dt) {
    for (int32_t i = 0; i < S.streaks_used;) {
        streak& s = S.streaks[i];
        s.life -= dt;
        if (!(s.life > 0.0f)) {
            removeParticle(S.streaks, S.streaks_used, S.streak_groups, S.streak_groups_used,
                           s.group, i);
            continue;
        }
        s.vel.y += s.gravity * dt;
        s.pos += s.vel * dt;
        s.alpha += s.alpha_rate * dt;
        s.length += s.growth * dt;
        if (s.length > s.max_length)
            s.length = s.max_length;
        i++;
    }
}

// Fields in the order type, point, accumulator 0, time left, delay; a full or missing list drops
// the emitter quietly.
bool addEmitter(emitter* list, int32_t& used, int32_t type, const xVec3& point, float time,
                float delay) {
    if (list == nullptr || used >= MAX_EMITTERS)
        return false;
    list[used++] = {type, point, 0.0f, time, delay};
    return true;
}

// ---------------------------------------------------------------------------------------
// Runtime types

RwTexture* sceneTexture(uint32_t id) {
    return static_cast<RwTexture*>(xSTFindAssetOfType(id, xFourCC('R', 'W', 'T', 'X'), nullptr));
}

// Id 0 means the type has no such texture; without a texture service nothing is found either.
RwTexture* findTexture(uint32_t id) {
    if (id == 0 || gServices.find_texture == nullptr)
        return nullptr;
    return gServices.find_texture(id);
}

// One group per distinct texture; a new group starts empty at 0, which keeps the range rule
// because no particle exists while types load. A missing texture gives -1, which emit and the
// trails read as no streaks or sparks.
int32_t groupOf(group* groups, int32_t& used, RwTexture* t) {
    if (t == nullptr || groups == nullptr)
        return -1;
    for (int32_t g = 0; g < used; g++)
        if (groups[g].texture == t)
            return g;
    groups[used] = {t, 0, 0};
    return used++;
}

// Builds the runtime types from the process-wide table with arrays sized to it from the level
// heap; if any allocation fails types_size stays 0 and every type is invalid for the scene.
void load_runtime_configs() {
    S.types_size = 0;
    S.types = configs_size > 0 ? allocScene<runtime_config>(configs_size) : nullptr;
    S.materials = configs_size > 0 ? allocScene<material>(configs_size) : nullptr;
    S.streak_groups = configs_size > 0 ? allocScene<group>(configs_size) : nullptr;
    S.spark_groups = configs_size > 0 ? allocScene<group>(configs_size) : nullptr;
    S.materials_used = S.streak_groups_used = S.spark_groups_used = 0;
    if (S.types == nullptr || S.materials == nullptr || S.streak_groups == nullptr ||
        S.spark_groups == nullptr)
        return;
    S.types_size = configs_size;
    for (int32_t i = 0; i < configs_size; i++) {
        runtime_config& T = S.types[i];
        // Cleared before the copy so pointers and indices not set below start null or 0.
        std::memset(static_cast<void*>(&T), 0, sizeof(T));
        // A struct copy: the runtime type shares the table's curve pointer and does not own it.
        T.v = ini_configs[i];
        // find_type looks types up by this hash of the name as spelled in the file or built-in
        // table.
        T.id = xStrHash(T.v.name);
        T.sound = T.v.sound != 0 ? xSndMgrGetSoundGroup(T.v.sound) : nullptr;
        // A type without keys of its own burns as "Default Fire" does.
        if (T.v.anim == nullptr || T.v.anim_size <= 0) {
            T.v.anim = sCurveA;
            T.v.anim_size = 4;
        }
        T.curve = xResponseCurve{};
        // Five channels after each key's time, matching the opacity, size, fire, rise and glow
        // channels motes read.
        T.curve.reset(5, &T.v.anim[0].time, static_cast<uint32_t>(T.v.anim_size));
        T.warp_type = T.v.warp_type != 0 ? xScreenWarp::find_type(T.v.warp_type) : -1;
        T.tex_fire = findTexture(T.v.texture_fire);
        T.tex_smoke = findTexture(T.v.texture_smoke);
        T.tex_streak = findTexture(T.v.texture_streak);
        T.tex_spark = findTexture(T.v.texture_spark);
        T.tex_glare = findTexture(T.v.texture_glare);
        T.tex_decal = findTexture(T.v.texture_decal);
        // Only the fire, streak and spark textures get the high-dynamic-range palette tuning;
        // smoke, glare and decal textures are left as they are.
        for (RwTexture* t : {T.tex_fire, T.tex_streak, T.tex_spark})
            if (t != nullptr)
                xFXHighDynamicRangeTunePalette(t->raster, 1.0f, true);
        // Replaced each frame by update.
        T.decay = 1.0f;
    }
    // A material is one distinct pair of fire and smoke textures; types with the same pair share
    // an index, which becomes part of the draw sort key.
    for (int32_t i = 0; i < S.types_size; i++) {
        runtime_config& T = S.types[i];
        int32_t m = 0;
        while (m < S.materials_used &&
               !(S.materials[m].fire == T.tex_fire && S.materials[m].smoke == T.tex_smoke))
            m++;
        if (m == S.materials_used)
            S.materials[S.materials_used++] = {T.tex_fire, T.tex_smoke};
        T.material = m;
    }
    // Streaks and sparks are grouped by texture alone, so types sharing a spark texture draw their
    // sparks in one batch.
    for (int32_t i = 0; i < S.types_size; i++) {
        runtime_config& T = S.types[i];
        T.streak_group = groupOf(S.streak_groups, S.streak_groups_used, T.tex_streak);
        T.spark_group = groupOf(S.spark_groups, S.spark_groups_used, T.tex_spark);
    }
}

// ---------------------------------------------------------------------------------------
// Drawing

struct ordered_mote {
    xVec3 pos;
    float fire_radius; // the smoke radius for a mote without fire
    // Material in the high bits and depth below, inverted, so an ascending sort puts higher
    // materials first and, within one, far motes before near ones.
    uint32_t sort_key;
    float smoke_radius;
    uint16_t type, material;
    // facing is 1 when the mote flies towards the camera and selects the front smoke pass; glow is
    // the fire's glow byte.
    uint8_t fire_alpha, smoke_alpha, facing, glow;
};

// A share of 0.5 gives 127, 1 gives 255, and 0, negative or NaN give 0.
uint8_t alphaOf(float v) {
    // 255.99 times a share, its integer part, within a byte.
    const float a = 255.99f * v;
    if (!(a > 0.0f))
        return 0;
    return a >= 255.0f ? 255 : static_cast<uint8_t>(a);
}

// Rounds instead of truncating: 0.5 gives 128. Sparks and streaks start with alpha 2 in most
// built-ins, so they show at 255 until the alpha falls below 1.
uint8_t sparkLevel(float alpha) {
    if (alpha >= 1.0f)
        return 255;
    const float a = 255.0f * alpha + 0.5f;
    if (!(a > 0.0f))
        return 0;
    return a >= 255.0f ? 255 : static_cast<uint8_t>(a);
}

// The screen camera and the axes and position of its frame's world matrix, read once per frame by
// pre_render.
struct view {
    RwCamera* cam;
    xVec3 right, up, at, pos;
};

// Only a sphere wholly outside the frustum is culled; touching or inside counts as visible.
bool outside(const view& V, const xVec3& p, float radius) {
    const RwSphere s = {{p.x, p.y, p.z}, radius};
    return RwCameraFrustumTestSphere(V.cam, &s) == rwSPHEREOUTSIDE;
}

// Writes one record per visible mote and returns the end. The fire channel f picks the case: 0 or
// less is smoke only, 1 or more is fire only, and in between both show, e.g. f 0.4 at full opacity
// gives smoke alpha 153 and fire alpha 102.
ordered_mote* transform_motes(const view& V, ordered_mote* out) {
    // Depth below is the distance from the camera along its view axis.
    const float d0 = xVec3Dot(&V.at, &V.pos);
    for (int32_t i = 0; i < S.motes_used; i++) {
        const mote& m = S.motes[i];
        if (!valid(m.type))
            continue;
        const ini_config& v = S.types[m.type].v;
        const float size = m.size * m.curve[1];
        const float f = m.curve[2];
        const float opacity = m.curve[0], glow = m.curve[4];
        ordered_mote o{};
        o.pos = m.pos;
        if (f <= 0.0f) {
            // With no fire, fire_radius holds the smoke radius as well.
            o.smoke_radius = o.fire_radius = size * v.scale_smoke;
            if (outside(V, m.pos, o.smoke_radius))
                continue;
            o.smoke_alpha = alphaOf((1.0f - f) * opacity);
        } else if (f >= 1.0f) {
            o.fire_radius = size * v.scale_fire;
            if (outside(V, m.pos, o.fire_radius))
                continue;
            o.fire_alpha = alphaOf(f * opacity);
            o.glow = alphaOf(f * glow);
        } else {
            o.smoke_radius = size * v.scale_smoke;
            if (!outside(V, m.pos, o.smoke_radius))
                o.smoke_alpha = alphaOf((1.0f - f) * opacity);
            o.fire_radius = size * v.scale_fire;
            // In the mixed case a culled fire sphere also hides the mote's smoke.
            if (outside(V, m.pos, o.fire_radius)) {
                o.smoke_alpha = 0;
            } else {
                o.fire_alpha = alphaOf(f * opacity);
                o.glow = alphaOf(f * glow);
            }
        }
        // Motes with nothing left to draw take no space in the sort.
        if (o.fire_alpha == 0 && o.smoke_alpha == 0)
            continue;
        o.facing = xVec3Dot(&m.dir, &V.at) < 0.0f ? 1 : 0;
        o.type = static_cast<uint16_t>(m.type);
        o.material = static_cast<uint16_t>(m.material);
        const xVec3 p = m.pos;
        const float depth = xVec3Dot(&p, &V.at) - d0;
        // For a depth of 0 or more the IEEE bits grow with the value, so comparing them unsigned
        // orders by depth: depth 10 gives larger bits than depth 5 and, once inverted, sorts
        // before it.
        uint32_t bits;
        std::memcpy(&bits, &depth, sizeof(bits));
        // Five bits of material: a higher one draws as 31.
        const uint32_t mat = m.material > 31 ? 31u : static_cast<uint32_t>(m.material);
        o.sort_key = ~((bits >> 4) | (mat << 27));
        *out++ = o;
    }
    return out;
}

// Ascending by the whole unsigned key.
struct sort_key_functor {
    int operator()(const void* a, const void* b) const {
        const uint32_t ka = static_cast<const ordered_mote*>(a)->sort_key;
        const uint32_t kb = static_cast<const ordered_mote*>(b)->sort_key;
        return ka < kb ? -1 : (ka > kb ? 1 : 0);
    }
};

// Smoke of motes flying away is drawn first, then fire, then (in ptank_render) streaks, then smoke
// of motes flying towards the camera.
enum mote_pass { SMOKE_BACK, FIRE, SMOKE_FRONT };

// Draws the sorted records of one pass, skipping those with nothing in it; blend modes and the
// second sort key are set per pass. Records are sorted by material, so the texture changes rarely,
// and the pool is flushed only when the texture really changes.
void ptank_render_motes(ptank_pool_client& pool, const ordered_mote* begin, const ordered_mote* end,
                        mote_pass pass) {
    const bool fire = pass == FIRE;
    pool.texture = nullptr;
    pool.src_blend = fire ? 2u : 5u;
    pool.dst_blend = fire ? 2u : 6u;
    pool.flags = fire ? (PTANK_POOL_SORT_KEYS | PTANK_POOL_GLOW) : PTANK_POOL_SORT_KEYS;
    pool.sort_key2 = pass == SMOKE_BACK ? 4u : (fire ? 5u : 6u);
    pool.ptank = nullptr;
    pool.used = 65535;
    const int bg = xFXHighDynamicRangeGetBackgroundGlow();
    int32_t lastMaterial = -1;
    for (const ordered_mote* o = begin; o != end; o++) {
        // Fire needs a fire alpha; smoke needs a smoke alpha and the facing of this pass.
        if (fire ? o->fire_alpha == 0
                 : (o->smoke_alpha == 0 || o->facing != (pass == SMOKE_FRONT ? 1 : 0)))
            continue;
        if (o->material != lastMaterial) {
            lastMaterial = o->material;
            const runtime_config& T = S.types[o->type];
            RwTexture* t = fire ? T.tex_fire : T.tex_smoke;
            if (t != pool.texture) {
                if (pool.ptank != nullptr)
                    pool.flush();
                pool.texture = t;
                pool.ptank = nullptr;
            }
        }
        // When the pool has no room for this mote it is left out.
        if (!pool.next())
            continue;
        *pool.pos.as<RwV3d>() = {o->pos.x, o->pos.y, o->pos.z};
        const float size = fire ? o->fire_radius : o->smoke_radius;
        *pool.size.as<RwV2d>() = {size, size};
        if (fire) {
            const uint8_t a = o->fire_alpha;
            // The glow byte never drops below the current background glow and is kept within a
            // byte.
            const int g = o->glow > bg ? o->glow : bg;
            *pool.color.as<RwRGBA>() = {a, a, a, static_cast<uint8_t>(g > 255 ? 255 : g)};
        } else {
            *pool.color.as<RwRGBA>() = {255, 255, 255, o->smoke_alpha};
        }
    }
    if (pool.ptank != nullptr)
        pool.flush();
    pool.ptank = nullptr;
}

// The larger of a level and the background glow, kept within 0..255 because the background glow
// need not be.
uint8_t glowOf(uint8_t v, int bg) {
    const int g = v > bg ? v : bg;
    return static_cast<uint8_t>(g > 255 ? 255 : (g < 0 ? 0 : g));
}

// Sparks of each texture group are drawn as one batch with the group's texture, skipping sparks
// whose sphere of their size lies outside the view; the level is both the grey colour and, at
// least the background glow, the glow byte.
void ptank_render_sparks(const view& V) {
    if (S.sparks_used <= 0)
        return;
    ptank_pool__pos_color_size pool(PGT_POS_COLOR_SIZE);
    pool.src_blend = pool.dst_blend = 2;
    pool.flags = PTANK_POOL_SORT_KEYS | PTANK_POOL_GLOW;
    pool.sort_key1 = xFourCC('H', 'O', 'B', 'O');
    pool.sort_key2 = 8;
    const int bg = xFXHighDynamicRangeGetBackgroundGlow();
    for (int32_t g = 0; g < S.spark_groups_used; g++) {
        const group& gr = S.spark_groups[g];
        if (gr.count == 0)
            continue;
        pool.texture = gr.texture;
        pool.ptank = nullptr;
        pool.used = 65535;
        for (int32_t i = gr.first; i < gr.first + gr.count; i++) {
            const spark& s = S.sparks[i];
            if (outside(V, s.pos, s.size))
                continue;
            if (!pool.next())
                continue;
            *pool.pos.as<RwV3d>() = {s.pos.x, s.pos.y, s.pos.z};
            *pool.size.as<RwV2d>() = {s.size, s.size};
            const uint8_t c = sparkLevel(s.alpha);
            *pool.color.as<RwRGBA>() = {c, c, c, glowOf(c, bg)};
        }
        if (pool.ptank != nullptr)
            pool.flush();
    }
}

// Each streak is a quad given by a matrix: up along its velocity scaled by its length, right
// across both the velocity and the view axis scaled by its width, so the quad turns towards the
// camera.
void ptank_render_streaks(const view& V) {
    if (S.streaks_used <= 0)
        return;
    ptank_pool__color_mat pool(PGT_COLOR_MAT);
    pool.src_blend = pool.dst_blend = 2;
    pool.flags = PTANK_POOL_SORT_KEYS | PTANK_POOL_GLOW;
    pool.sort_key1 = xFourCC('H', 'O', 'B', 'O');
    pool.sort_key2 = 5;
    const int bg = xFXHighDynamicRangeGetBackgroundGlow();
    for (int32_t g = 0; g < S.streak_groups_used; g++) {
        const group& gr = S.streak_groups[g];
        if (gr.count == 0)
            continue;
        pool.texture = gr.texture;
        pool.ptank = nullptr;
        pool.used = 65535;
        for (int32_t i = gr.first; i < gr.first + gr.count; i++) {
            const streak& s = S.streaks[i];
            if (outside(V, s.pos, s.width))
                continue;
            if (!pool.next())
                continue;
            xVec3 up = s.vel;
            xVec3 right;
            xVec3Cross(&right, &up, &V.at);
            const float rl = xVec3Length(&right);
            // A velocity along the view axis or a zero one has no usable cross product, so the
            // camera's own axes take over.
            right = rl < 0.00001f ? V.right : right * (1.0f / rl);
            const float ul = xVec3Length(&up);
            up = ul < 0.00001f ? V.up : up * (1.0f / ul);
            up *= s.length;
            right *= s.width;
            // The matrix origin sits half the length back along the velocity from the streak's
            // position.
            const xVec3 pos = s.pos - up * 0.5f;
            RwMatrix m{};
            m.right = {right.x, right.y, right.z};
            m.up = {up.x, up.y, up.z};
            const xVec3 at = V.at;
            m.at = {at.x, at.y, at.z};
            m.pos = {pos.x, pos.y, pos.z};
            std::memcpy(pool.mat.data, &m, sizeof(m));
            const uint8_t c = sparkLevel(s.alpha);
            *pool.color.as<RwRGBA>() = {c, c, c, glowOf(c, bg)};
        }
        if (pool.ptank != nullptr)
            pool.flush();
    }
}

// Visible motes go into scratch memory, are sorted by key, and are drawn in the order back smoke,
// fire, streaks, front smoke, sparks; the scratch is popped after all passes.
void ptank_render(const view& V) {
    ordered_mote* buf = static_cast<ordered_mote*>(
        xMemScratchPush(static_cast<unsigned>(sizeof(ordered_mote) * MAX_ORDERED_MOTES), 16));
    // Without scratch memory nothing is drawn this frame, sparks and streaks included.
    if (buf == nullptr)
        return;
    ordered_mote* end = transform_motes(V, buf);
    const unsigned long n = static_cast<unsigned long>(end - buf);
    if (n > 1)
        quicksort(buf, n, sizeof(ordered_mote), sort_key_functor{});
    ptank_pool__pos_color_size pool(PGT_POS_COLOR_SIZE);
    pool.src_blend = 5;
    pool.flags = PTANK_POOL_SORT_KEYS;
    pool.sort_key1 = xFourCC('H', 'O', 'B', 'O');
    if (n > 0)
        ptank_render_motes(pool, buf, end, SMOKE_BACK);
    if (n > 0)
        ptank_render_motes(pool, buf, end, FIRE);
    ptank_render_streaks(V);
    if (n > 0)
        ptank_render_motes(pool, buf, end, SMOKE_FRONT);
    ptank_render_sparks(V);
    xMemScratchPop(buf);
}

} // namespace

// ---------------------------------------------------------------------------------------

services default_services() {
    return {zReactiveHitTestSphere, zReactiveDamage, xDecal::sphere_emit, sceneTexture};
}
services gServices = default_services();

// Direct access to the scene state, for tests and tools.
scene_state& state() {
    return S;
}

// Rebuilds the type table. The sections are sorted by name and only the first of each name counts;
// a built-in name fills that slot, other names take slots from BUILTIN_TYPES up in sorted order.
// With sections Zap, default fire, Boom, Zap: Boom gets slot 5, default fire slot 0, the first Zap
// slot 6, and the count is 7.
void load_types(const char* text, size_t size) {
    freeConfigs();
    int32_t count = BUILTIN_TYPES;
    char* buf = nullptr;
    xIniFile* ini = nullptr;
    int* sorted = nullptr;
    int* slots = nullptr; // section of each type slot, -1 none
    // Empty text or text of 1 GiB or more is not parsed, leaving the built-ins alone.
    if (text != nullptr && size > 0 && size < (1u << 30)) {
        buf = static_cast<char*>(RwMalloc(size + 1, 0));
        if (buf != nullptr) {
            std::memcpy(buf, text, size);
            buf[size] = '\0';
            ini = xIniParse(buf, static_cast<int>(size));
        }
    }
    const int sections = ini != nullptr ? ini->NumSections : 0;
    if (sections > 0) {
        sorted = static_cast<int*>(RwMalloc(sizeof(int) * sections, 0));
        // Room for every built-in slot plus one new slot per section, the most the loop below can
        // use.
        slots = static_cast<int*>(RwMalloc(sizeof(int) * (sections + BUILTIN_TYPES), 0));
    }
    // If either index array could not be allocated, no section is applied and the table holds just
    // the built-ins.
    if (sorted != nullptr && slots != nullptr) {
        for (int i = 0; i < sections; i++)
            sorted[i] = i;
        for (int i = 0; i < sections + BUILTIN_TYPES; i++)
            slots[i] = -1;
        sSortSections = ini->Sections;
        std::qsort(sorted, static_cast<size_t>(sections), sizeof(int), compareSections);
        sSortSections = nullptr;
        const char* previous = nullptr;
        for (int k = 0; k < sections; k++) {
            const char* name = ini->Sections[sorted[k]].sec;
            if (previous != nullptr && xStricmp(previous, name) == 0)
                continue;
            previous = name;
            int slot = -1;
            for (int b = 0; b < BUILTIN_TYPES; b++)
                if (xStricmp(default_types[b].name, name) == 0)
                    slot = b;
            if (slot < 0)
                slot = count++;
            slots[slot] = sorted[k];
        }
    }
    ini_configs = static_cast<ini_config*>(std::malloc(sizeof(ini_config) * count));
    if (ini_configs == nullptr) {
        // Not even room for the file's types: the built-ins alone, if that much fits.
        count = BUILTIN_TYPES;
        ini_configs = static_cast<ini_config*>(std::malloc(sizeof(ini_config) * count));
    }
    // When even the built-ins do not fit, the table is empty and scene_enter will try again.
    configs_size = ini_configs != nullptr ? count : 0;
    for (int32_t i = 0; i < configs_size; i++)
        reset_config(ini_configs[i]);
    for (int32_t i = 0; i < BUILTIN_TYPES && i < configs_size; i++) {
        copyName(ini_configs[i], default_types[i].name);
        default_types[i].fill(ini_configs[i]);
    }
    // Sections are applied after the built-in fill so their keys win; the slot takes the section's
    // spelling of the name. After the fallback allocation only the built-in slots are in range.
    if (slots != nullptr && sorted != nullptr) {
        for (int32_t i = 0; i < configs_size; i++) {
            if (slots[i] < 0)
                continue;
            const xIniSection& sec = ini->Sections[slots[i]];
            copyName(ini_configs[i], sec.sec);
            load_config(ini_configs[i], sec, ini);
        }
    }
    RwFree(sorted);
    RwFree(slots);
    if (ini != nullptr)
        xIniDestroy(ini);
    RwFree(buf);
}

// Reads EXPLODE.INI; a missing file still leaves the built-in types.
void startup() {
    // A new boot: the scene state of an earlier one went with its memory.
    S = {};
    uint32_t size = 0;
    uint32_t* data = iFileLoad("EXPLODE.INI", nullptr, &size);
    if (data == nullptr) {
        load_types(nullptr, 0);
        return;
    }
    // The buffer is the file rounded up with zeros: the text ends at the first of them.
    const char* text = reinterpret_cast<const char*>(data);
    // strnlen keeps the scan within the loaded size even if no zero byte follows the text.
    load_types(text, strnlen(text, size));
    // load_types works on its own copy, so the file buffer can go now.
    RwFree(data);
}

// The number of configured types; 0 before any load or after every allocation failed.
int32_t type_count() {
    return configs_size;
}

// Null for any index outside the table.
const ini_config* type_config(int32_t index) {
    return index >= 0 && index < configs_size ? &ini_configs[index] : nullptr;
}

// Searches the current scene's runtime types; an unknown id gives 0, the first slot, which valid()
// still rejects when the scene has no types.
int32_t find_type(uint32_t id) {
    for (int32_t i = 0; i < S.types_size; i++)
        if (S.types[i].id == id)
            return i;
    return 0;
}

void scene_enter() {
    // A program that never read the file (a test of a scene alone) has the built-ins.
    if (configs_size == 0)
        load_types(nullptr, 0);
    // Drops whatever an earlier scene held before new buffers are taken.
    S = {};
    S.motes = allocScene<mote>(MAX_MOTES);
    S.streaks = allocScene<streak>(MAX_STREAKS);
    S.streak_emitters = allocScene<emitter>(MAX_EMITTERS);
    S.sparks = allocScene<spark>(MAX_SPARKS);
    S.spark_emitters = allocScene<emitter>(MAX_EMITTERS);
    S.presi = allocScene<presence>(MAX_PRESENCES);
    // Each decal curve has a time and six channels per key: the 21 floats of the impact and plasma
    // tables are 3 keys of 7, the 49 of burn are 7 keys.
    decal_curve[0].reset(6, kDecalImpact, 3);
    decal_curve[1].reset(6, kDecalBurn, 7);
    decal_curve[2].reset(6, kDecalPlasma, 3);
    // Types are built even when a buffer failed, but the clearing below drops them too.
    load_runtime_configs();
    if (S.motes == nullptr || S.streaks == nullptr || S.streak_emitters == nullptr ||
        S.sparks == nullptr || S.spark_emitters == nullptr || S.presi == nullptr) {
        // A level heap too full for the buffers: no explosions in this scene.
        S = {};
    }
}

// Only forgets the scene's pointers and counts; nothing is freed here.
void scene_exit() {
    S = {};
}

void reset() {
    // From the last, so that no presence moves while the ones before it go.
    while (S.presi != nullptr && S.presi_size > 0) {
        presence& p = S.presi[S.presi_size - 1];
        if (p.owner != nullptr && p.owner->pres == &p)
            p.owner->stop(); // its trail ends, and takes the presence with it
        else
            removePresence(S.presi_size - 1);
    }
    // The buffers stay; only counts go back to 0.
    S.motes_used = 0;
    S.sparks_used = 0;
    S.streaks_used = 0;
    S.spark_emitters_used = 0;
    S.streak_emitters_used = 0;
    // Every group empty at 0 keeps the contiguous range rule for the next particles.
    for (int32_t g = 0; g < S.spark_groups_used; g++)
        S.spark_groups[g].first = S.spark_groups[g].count = 0;
    for (int32_t g = 0; g < S.streak_groups_used; g++)
        S.streak_groups[g].first = S.streak_groups[g].count = 0;
}

// The burst fails as a whole, presence, warp, shake, sound and decal included, when fewer motes
// are free than motes_min; a negative motes_min becomes a huge unsigned value and fails that test
// too.
void emit(int32_t type, const xVec3& point) {
    if (!valid(type) || S.motes == nullptr)
        return;
    const runtime_config& T = S.types[type];
    const ini_config& v = T.v;
    const uint32_t free = static_cast<uint32_t>(MAX_MOTES - S.motes_used);
    if (static_cast<uint32_t>(v.motes_min) > free)
        return;
    // The tree square covers the larger of the two radii, so a growing presence stays inside its
    // own bounds.
    const float half = std::fmax(v.presence_radius_begin, v.presence_radius_end);
    addPresence(v, point, half, nullptr);
    uint32_t n = static_cast<uint32_t>(v.motes_min);
    const uint32_t hi = static_cast<uint32_t>(v.motes_max);
    // The count falls in min to max - 1: 50 and 60 give 50 to 59, while fire's 32 and 32 give
    // exactly 32. It is then cut to the free motes.
    if (n < hi)
        n += xrand_RandomInt32() % (hi - n);
    if (n > free)
        n = free;
    for (uint32_t k = 0; k < n; k++) {
        mote& m = S.motes[S.motes_used++];
        const xVec3 dir = randomDirection();
        initMote(m, T, type, point + dir * (v.emit_radius * r()), dir);
        drawMoteBody(m, v);
    }
    // Emitters only for a type with a texture group, a positive rate and a positive life; a full
    // emitter list drops them quietly.
    if (T.streak_group >= 0 && v.streak_rate > 0.0f && v.streak_life > 0.0f)
        addEmitter(S.streak_emitters, S.streak_emitters_used, type, point, v.streak_emit_time,
                   v.streak_emit_delay);
    if (T.spark_group >= 0 && v.spark_rate > 0.0f && v.spark_life > 0.0f)
        addEmitter(S.spark_emitters, S.spark_emitters_used, type, point, v.spark_emit_time,
                   v.spark_emit_delay);
    if (T.warp_type != -1)
        xScreenWarp::emit(point, v.warp_radius, v.warp_duration, T.warp_type, v.warp_intensity,
                          v.warp_freq, 0);
    if (v.shake_time > 0.0f && v.shake_mag > 0.0f)
        xCameraFXShake(v.shake_time, v.shake_mag, v.shake_cycle, v.shake_rot_mag, v.shake_radius,
                       &point, nullptr, false);
    if (T.sound != nullptr)
        xSndMgrPlay(T.sound, 0, &point, nullptr, nullptr, nullptr, nullptr);
    // Only the three decal kinds with a texture and a decal service place a decal; kind indexes
    // the flag, blend and curve tables.
    if (v.decal_type >= DECAL_IMPACT && v.decal_type <= DECAL_PLASMA && T.tex_decal != nullptr &&
        gServices.decal != nullptr) {
        const int32_t kind = v.decal_type - 1;
        xDecal::emit_context c{};
        c.id = xFourCC('X', 'P', 'L', 'D');
        c.flags = decal_flags[kind];
        c.life_time = v.decal_life;
        c.depth = v.decal_max_dist;
        c.width = c.height = v.decal_width;
        c.blend_mode = decal_blend_mode[kind];
        c.texture = T.tex_decal;
        c.uv[0] = 0.0f;
        c.uv[1] = 0.0f;
        c.uv[2] = 1.0f;
        c.uv[3] = 1.0f;
        c.curve = &decal_curve[kind];
        gServices.decal(c, point, v.decal_radius, 62);
    }
}

// Nothing runs before a scene's buffers exist. The per-frame velocity decay of each type is
// computed first, and emitters run just before their particles, so streaks and sparks born this
// frame move in it too.
void update(float dt) {
    if (S.motes == nullptr)
        return;
    for (int32_t i = 0; i < S.types_size; i++)
        S.types[i].decay = std::exp(-S.types[i].v.vel_decay * dt);
    updatePresences(dt);
    updateMotes(dt);
    updateEmitters(S.streak_emitters, S.streak_emitters_used, dt, false, emit_streaks);
    updateStreaks(dt);
    updateEmitters(S.spark_emitters, S.spark_emitters_used, dt, true, emit_sparks);
    updateSparks(dt);
}

void render() {}

// Nothing is drawn without live particles or without a screen camera and its frame.
void pre_render() {
    if (S.motes == nullptr || (S.motes_used == 0 && S.sparks_used == 0 && S.streaks_used == 0))
        return;
    if (gCameraScreen == nullptr || gCameraScreen->camera == nullptr)
        return;
    view V;
    V.cam = gCameraScreen->camera;
    RwFrame* frame = RwCameraGetFrame(V.cam);
    if (frame == nullptr)
        return;
    const RwMatrix* m = RwFrameGetLTM(frame);
    V.right = {m->right.x, m->right.y, m->right.z};
    V.up = {m->up.x, m->up.y, m->up.z};
    V.at = {m->at.x, m->at.y, m->at.z};
    V.pos = {m->pos.x, m->pos.y, m->pos.z};
    ptank_render(V);
}

// ---------------------------------------------------------------------------------------
// Trails

void trail_emitter::start(int32_t t, const xVec3& point) {
    type = -1;
    pres = nullptr;
    sound = -1;
    glare = -1;
    if (!valid(t))
        return;
    const runtime_config& T = S.types[t];
    const ini_config& v = T.v;
    type = t;
    last_pos = point;
    mote_accum = 0.0f;
    streak_delay = v.streak_emit_delay;
    streak_accum = 0.0f;
    spark_delay = v.spark_emit_delay;
    spark_accum = 0.0f;
    // A trail presence takes the begin radius as its half size and never grows.
    addPresence(v, point, v.presence_radius_begin, this);
    sound = T.sound != nullptr ? xSndMgrPlay(T.sound, 2, &point, nullptr, nullptr, nullptr, nullptr)
                               : -1;
}

// Moves the trail's presence to the new point, launches motes along the path travelled since last
// frame at the type's mote rate, emits streaks and sparks once their delays pass, and renews the
// warp; last_pos is updated last so the next frame starts its path here.
void trail_emitter::update(const xVec3& point, float dt, float glare_strength) {
    if (!valid(type))
        return;
    const runtime_config& T = S.types[type];
    const ini_config& v = T.v;
    if (pres != nullptr) {
        const float half = v.presence_radius_begin;
        pres->pos = point;
        pres->radius = half;
        xSpacePartitionTree2D& tree = xTransient::space_tree;
        // The entry leaves the tree and goes back at the new square, since the tree keys on
        // position.
        tree.erase_internal(pres->entry);
        if (!tree.insert_internal(pres->entry, point.x - half, point.z - half, point.x + half,
                                  point.z + half, 2.0f * half)) {
            // Moved where the tree cannot hold it: the trail goes on without it.
            const int32_t i = static_cast<int32_t>(pres - S.presi);
            // The entry is deleted and cleared before removal so removePresence does not take it
            // out of the tree a second time; it also clears this trail's pres.
            tree.delete_entry(pres->entry);
            pres->entry = nullptr;
            removePresence(i);
        }
    }
    uint32_t n = static_cast<uint32_t>(v.motes_min);
    const uint32_t hi = static_cast<uint32_t>(v.motes_max);
    if (n < hi)
        n += xrand_RandomInt32() % (hi - n);
    // The mote counts act as a rate per second: 50 to 59 motes per second at dt 1/30 add about 1.7
    // to 2 per frame.
    mote_accum += dt * static_cast<float>(n);
    const int32_t free = MAX_MOTES - S.motes_used;
    float k = std::floor(mote_accum);
    // Motes beyond the free room are dropped while the fraction is kept: with accum 5.4 and 3
    // free, accum becomes 3.4, 3 motes launch and 0.4 remains.
    if (k > static_cast<float>(free)) {
        mote_accum -= k - static_cast<float>(free);
        k = static_cast<float>(free);
    }
    if (k > 0.0f) {
        mote_accum -= k;
        launch_line(type, static_cast<int32_t>(k), last_pos, point - last_pos, dt);
    }
    streak_delay -= dt;
    if (streak_delay < 0.0f) {
        streak_accum += v.streak_rate * dt;
        const int32_t s = takeCount(streak_accum, MAX_STREAKS);
        if (s > 0)
            emit_streaks(T, point, s);
    }
    spark_delay -= dt;
    if (spark_delay < 0.0f) {
        spark_accum += v.spark_rate * dt;
        const int32_t s = takeCount(spark_accum, MAX_SPARKS);
        if (s > 0)
            emit_sparks(T, point, s);
    }
    if (T.warp_type != -1)
        xScreenWarp::emit(point, v.warp_radius, v.warp_duration, T.warp_type, v.warp_intensity,
                          v.warp_freq, 0);
    if (glare >= 0)
        xScrFXGlareChange(glare, &point, 1e38f, glare_strength);
    last_pos = point;
}

// Can be called more than once: the presence is removed only while its pointer falls inside the
// live range, the sound is stopped once, and type -1 turns later updates into no-ops.
void trail_emitter::stop() {
    if (pres != nullptr && S.presi != nullptr) {
        const int32_t i = static_cast<int32_t>(pres - S.presi);
        if (i >= 0 && i < S.presi_size)
            removePresence(i);
    }
    pres = nullptr;
    if (glare >= 0)
        xScrFXGlareDisable(glare);
    glare = -1;
    if (sound != -1)
        xSndMgrStop(sound);
    type = -1;
}

} // namespace zExplosion
