/*
 * Holds the per-type hazard tables, indexed by hazard type (names, model and shadow asset names,
 * sound tables, which models get a UV copy), and the HAZBasic behaviour that handlers build on.
 * ScenePrepare clears a handler's scene pointers and picks its sound table, and Stuff_PostInit
 * then looks up the model, the shadow texture and the UV copy for the handler's type. Per hazard,
 * StdModelSetup and StdShadowSetup make the model instance and shadow cache that Stuff_Render,
 * LaunchSound and CollideResponse use, and Stuff_Cleanup releases them. HAZ_RegisterTypes builds
 * one handler object per type and writes it into GlobalData::haztypeHandlers.
 */
#include "game/enemy/zNMEHazBasic.h"

#include "core/base/xBase.h"
#include "core/base/xBaseKind.h"
#include "core/collision/xCollide.h"
#include "core/collision/xSweptSphere.h"
#include "core/entity/xEnt.h"
#include "core/fx/xShadow.h"
#include "core/fx/xShadowSimple.h"
#include "core/math/xRand.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "core/pack/xST.h"
#include "core/snd/xSndMgr.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "game/enemy/zNMECommon.h"
#include "game/enemy/zNMEHazBlast.h"
#include "game/enemy/zNMEHazLob.h"
#include "game/enemy/zNMEHazPlyrBang.h"
#include "game/enemy/zNMEHazReflect.h"
#include "game/enemy/zNMEHazRock.h"
#include "game/enemy/zNMEHazSpit.h"
#include "game/enemy/zNMEHazTurret.h"
#include "game/enemy/zNMEHazTune.h"
#include "game/enemy/zNMEHazWater.h"
#include "game/enemy/zNMESupport.h"
#include "game/entity/zEnt.h"
#include "game/entity/zLightning.h"
#include "game/event/zEvent.h"
#include "game/fx/zFX.h"
#include "game/zGlobals.h"
#include "host/gfx/hostRpClump.h"
#include "host/gfx/hostRwRaster.h"
#include "platform/model/iModel.h"

#include <cmath>
#include <cstring>

// ---- The tables ------------------------------------------------------------------------------

namespace {

// LaunchSound returns before playing while a table's handle is null.
HAZSoundTable g_sndTab_CommonExplode = {"CommonExplosion", 0, 0, nullptr};
HAZSoundTable g_sndTab_CommonImpact = {"CommonImpact", 0, 0, nullptr};
HAZSoundTable g_sndTab_CommonImpactWet = {"CommonImpactWet", 0, 0, nullptr};
HAZSoundTable g_sndTab_TurBall = {"TurretProjFlight", 2, 0x1002, nullptr};
HAZSoundTable g_sndTab_TurBoom = {"TurretProjImpact", 0, 0, nullptr};
HAZSoundTable g_sndTab_FlingBall = {"FlingerProjFlight", 2, 0x1002, nullptr};
HAZSoundTable g_sndTab_FlingSplat = {"FlingerProjImpact", 0, 0, nullptr};
HAZSoundTable g_sndTab_PopBall = {"PopperProjFlight", 2, 0x1002, nullptr};
HAZSoundTable g_sndTab_QuorvBomb = {"QuorvBombProjFlight", 2, 0x1002, nullptr};
HAZSoundTable g_sndTab_Quorvlet = {"QuorvletProjFlight", 0, 0, nullptr};
HAZSoundTable g_sndTab_Reflect = {"PlayerProjReflect", 2, 0x1002, nullptr};
HAZSoundTable g_sndTab_GolfBall = {"KorvishProjFlight", 2, 0x1002, nullptr};
HAZSoundTable g_sndTab_GolfBoom = {"KorvishProjSizzle", 0, 0, nullptr};
HAZSoundTable g_sndTab_KorKnife = {"KorTooProjFlight", 2, 0x1002, nullptr};
HAZSoundTable g_sndTab_KorKnifeBoom = {"KorTooProjSizzle", 0, 0, nullptr};

// Many types share the one ball model and the one shadow texture name, so both are kept as
// constants to keep the rows short.
constexpr const char* kBall = "fx_generic_ball.dff";
constexpr const char* kShadow = "fx_shadow_ball";

// Indexed by hazard type, in the same order as the model, shadow and sound tables below;
// HAZ_TypeName reads it.
const char* const kTypeNames[HAZ_TYPE_COUNT] = {
    "generic",         "explode",        "impact",          "impactwet",
    "impactboom",      "dazed",          "spawnball_xx",    "spawnball_gg",
    "spawnball_tr",    "spawnball_pt",   "spawngrow",       "buckoboom",
    "tikiboom",        "slamwave_v1",    "slamwave_v2",     "slamwave_v3",
    "fling_v1",        "fling_v2",       "fling_v3",        "fling_ff",
    "puddle_v1",       "puddle_v2",      "puddle_v3",       "icecreamsplat",
    "spitsteam",       "spitsplash",     "popper_v1",       "popper_v2",
    "popper_v3",       "quorvbomb_v1",   "quorvbomb_v2",    "quorvbomb_v3",
    "quorvlet_v1",     "quorvlet_v2",    "quorvlet_v3",     "zapball_zapper",
    "zapball_quorvin", "zapboom_zapper", "zapboom_quorvin", "turret_v1",
    "turret_v2",       "turret_v3",      "turboom",         "golfball",
    "golfboom",        "golfjunk_a",     "golfjunk_b",      "golfjunk_c",
    "golfjunk_d",      "golfjunk_e",     "korknife",        "nyphboom",
    "tuneborn",        "tunebang",       "tuneboom",        "tuneflyt",
    "swimwake",        "bowwave",        "splash",          "splish",
    "viswave",         "visdrop",        "viswater",        "vischoc",
    "vislava",         "visbile",        "visoil",          "vissauce",
    "vistoxic",        "reflect_v1",     "plyrbang_v1",     "machoBowlExplosionV1",
};

// The world objects a hazard's Hit reaches, by the base type of their kind.
constexpr uint8_t typesWeCanHurt[] = {6, 11, 12, 18, 23, 98, 24, 27, 47, 0};

// The asset kinds passed to xSTFindAssetOfType with a hashed name, so the lookup finds a model or
// a texture.
constexpr uint32_t kModelType = xFourCC('M', 'O', 'D', 'L');
constexpr uint32_t kTextureType = xFourCC('R', 'W', 'T', 'X');

// The record's kind row decides what an entity is; the base-type byte is data.
uint8_t kindBaseType(const xEnt* ent) {
    // A null entity or one without a kind gives 0, which hurtable rejects and CollideResponse
    // counts as a solid hit.
    return ent != nullptr && ent->base.kind != nullptr ? ent->base.kind->baseType : 0;
}

// A linear scan of the zero-terminated list; for example, base type 98 is found and returns true,
// while 7 runs to the terminator and returns false.
bool hurtable(const xEnt* ent) {
    const uint8_t bt = kindBaseType(ent);
    // The list ends at 0, so a base type of 0 has to be turned away before the scan.
    if (bt == 0)
        return false;
    for (const uint8_t* t = typesWeCanHurt; *t != 0; t++)
        if (*t == bt)
            return true;
    return false;
}

// The position at time t since launch: initPos + initVel t, with half gravity t squared taken off
// y only. For example, start height 0, upward speed 10, gravity 20 and t = 1 give y = 10 - 10 = 0.
xVec3 parabPoint(const xParabola& p, float t) {
    xVec3 r = p.initPos + p.initVel * t;
    r.y -= 0.5f * p.gravity * t * t;
    return r;
}

float randSigned() {
    // The 32-bit value times 2^-32 lands in [0, 1], then shifting by 0.5 and doubling spreads it
    // over -1 to 1; a value of 0x80000000 gives 0.
    return 2.0f * (static_cast<float>(xrand_GenRandInt32()) * (1.0f / 4294967296.0f) - 0.5f);
}

// Squared distance from the camera to a point.
float ds2ToCam(const xVec3& p) {
    // Squared, so callers compare it with a squared fade distance and need no square root.
    const xVec3 d = globals.camera.mat.pos - p;
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

// The look-along matrix of the negated unit vector, turned about its at row by angle.
bool lookTurned(xMat3x3& out, const xVec3& v, float angle) {
    const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // Written as a negated test so that a NaN length also returns false; in either case out is
    // left untouched.
    if (!(len >= 0.00001f))
        return false;
    const xVec3 back = {-v.x / len, -v.y / len, -v.z / len};
    xMat3x3 look;
    xMat3x3LookVec(&look, &back);
    xMat3x3 turn;
    // The rotation about the look matrix's own at row, applied on the right of the look matrix.
    xMat3x3Rot(&turn, &look.at, angle);
    xMat3x3Mul(&out, &look, &turn);
    return true;
}

} // namespace

// Each distinct sound table once (fifteen of them), with the count derived from the array size.
extern HAZSoundTable* const g_hazardSoundTables[];
HAZSoundTable* const g_hazardSoundTables[] = {
    &g_sndTab_CommonExplode, &g_sndTab_CommonImpact, &g_sndTab_CommonImpactWet, &g_sndTab_TurBall,
    &g_sndTab_TurBoom,       &g_sndTab_FlingBall,    &g_sndTab_FlingSplat,      &g_sndTab_PopBall,
    &g_sndTab_QuorvBomb,     &g_sndTab_Quorvlet,     &g_sndTab_Reflect,         &g_sndTab_GolfBall,
    &g_sndTab_GolfBoom,      &g_sndTab_KorKnife,     &g_sndTab_KorKnifeBoom,
};
extern const int32_t g_hazardSoundTableCount =
    static_cast<int32_t>(sizeof g_hazardSoundTables / sizeof g_hazardSoundTables[0]);

// Model asset name by hazard type; Stuff_PostInit hashes the entry for the handler's type and asks
// for a model.
const char* const g_strz_hazModel[HAZ_TYPE_COUNT] = {
    kBall,
    "fx_shockwave.dff",
    kBall,
    kBall,
    kBall,
    "fx_dazed.dff",
    "fx_bucko_spawnball_xx.dff",
    "fx_bucko_spawnball_gg.dff",
    "fx_bucko_spawnball_tr.dff",
    "fx_bucko_spawnball_pt.dff",
    kBall,
    "fx_bucko_boom.dff",
    "fx_explode.dff",
    kBall,
    kBall,
    kBall,
    "fx_fling_v1_spitball.dff",
    "fx_fling_v2_spitball.dff",
    "fx_fling_v3_spitball.dff",
    "fx_fling_v2_spitball.dff",
    "fx_fling_v1_puddle.dff",
    "fx_fling_v2_puddle.dff",
    "fx_fling_v3_puddle.dff",
    "fx_ice_cream_splat.dff",
    "fx_spitsteam.dff",
    "fx_spitsplash.dff",
    "fx_pop_v1_acidball.dff",
    "fx_pop_v2_gumball.dff",
    "fx_pop_v3_fireball.dff",
    "fx_quorv_v1_bomb.dff",
    "fx_quorv_v2_bomb.dff",
    "fx_quorv_v3_bomb.dff",
    "fx_quorv_v1_bomblet.dff",
    "fx_quorv_v2_bomblet.dff",
    "fx_quorv_v3_bomblet.dff",
    kBall,
    kBall,
    kBall,
    kBall,
    "fx_tur_v1_tinykeg.dff",
    "fx_tur_v2_lavarock.dff",
    "fx_tur_v3_peanut.dff",
    "fx_explode.dff",
    "fx_korjunk_blob.dff",
    kBall,
    "fx_korjunk_bit.dff",
    "fx_korjunk_boot.dff",
    "fx_korjunk_bot.dff",
    "fx_korjunk_bottle.dff",
    "fx_korjunk_bit.dff",
    "fx_korbrun_knife.dff",
    "fx_korbrun_knife.dff",
    kBall,
    "fx_tube_bang.dff",
    kBall,
    kBall,
    "b3_splash_boots.dff",
    "fx_bow_wave.dff",
    "fx_splash_ring.dff",
    "fx_splish_drop.dff",
    "fx_vissplash_wave.dff",
    "fx_vissplish_drop.dff",
    "fx_vissplash_wave.dff",
    "fx_vischoc_wave.dff",
    "fx_vislava_wave.dff",
    "fx_visbile_wave.dff",
    "fx_visoil_wave.dff",
    "fx_vissauce_wave.dff",
    "fx_visnuclear_wave.dff",
    "fx_reflect_v1",
    "vq_gauntlet.dff",
    "fx_bucko_boom.dff",
};

// An empty name means no shadow texture, so Stuff_Render draws no shadow. The shadowed types are
// 16-19, 26-34, 39-41, 43 and 50, as the row comments show.
const char* const g_strz_hazshad[HAZ_TYPE_COUNT] = {
    "",      "",      "",      "",      "",      "",      "", "",      "",      "",      "",
    "",      "",      "",      "",      "",                                              // 0-15
    kShadow, kShadow, kShadow, kShadow, "",      "",      "", "",      "",      "",      // 16-25
    kShadow, kShadow, kShadow, kShadow, kShadow, kShadow,                                // 26-31
    kShadow, kShadow, kShadow, "",      "",      "",      "", kShadow, kShadow, kShadow, // 32-41
    "",      kShadow, "",      "",      "",      "",      "", "",      kShadow,          // 42-50
    "",      "",      "",      "",      "",      "",      "", "",      "",      "",      "",
    "",      "",      "",      "",      "",      "",      "", "",      "",      "", // 51-71
};

// A null entry leaves ScenePrepare's sndtab null, so LaunchSound and Stuff_Cleanup skip sound for
// that type. Type 4 and the last type reuse the common explosion table.
HAZSoundTable* const g_hazardSoundTable[HAZ_TYPE_COUNT] = {
    nullptr,
    &g_sndTab_CommonExplode,
    &g_sndTab_CommonImpact,
    &g_sndTab_CommonImpactWet,
    &g_sndTab_CommonExplode,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    &g_sndTab_FlingBall,
    &g_sndTab_FlingBall,
    &g_sndTab_FlingBall,
    nullptr,
    &g_sndTab_FlingSplat,
    &g_sndTab_FlingSplat,
    &g_sndTab_FlingSplat,
    nullptr,
    nullptr,
    nullptr,
    &g_sndTab_PopBall,
    &g_sndTab_PopBall,
    &g_sndTab_PopBall,
    &g_sndTab_QuorvBomb,
    &g_sndTab_QuorvBomb,
    &g_sndTab_QuorvBomb,
    &g_sndTab_Quorvlet,
    &g_sndTab_Quorvlet,
    &g_sndTab_Quorvlet,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    &g_sndTab_TurBall,
    &g_sndTab_TurBall,
    &g_sndTab_TurBall,
    &g_sndTab_TurBoom,
    &g_sndTab_GolfBall,
    &g_sndTab_GolfBoom,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    &g_sndTab_KorKnife,
    &g_sndTab_KorKnifeBoom,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    &g_sndTab_Reflect,
    nullptr,
    &g_sndTab_CommonExplode,
};

// The types whose models get a UV copy in Stuff_PostInit; 0x7FFFFFFF ends the list.
const int32_t g_haz_uvModelTypes[] = {11, 56, 57, 58, 59, 16, 17, 18, 20, 21,        22,
                                      60, 61, 62, 63, 64, 65, 66, 67, 68, 0x7FFFFFFF};

// One record per type, shared by whatever handler has that type; uvinfo points into it.
HAZUVAnimInfo g_haz_uvAnimInfo[HAZ_TYPE_COUNT] = {};

const char* HAZ_TypeName(int32_t type) {
    // Any type outside the table gives the empty string rather than reading out of bounds.
    return type >= 0 && type < HAZ_TYPE_COUNT ? kTypeNames[type] : "";
}

namespace Basic::Shadow {
// The shadow properties every handler gets from ScenePrepare.
const HAZShadowProps shadProp_basic = {0.65f, 20.0f, 0.35f, 15.0f, -1, 0.3f};
} // namespace Basic::Shadow

// ---- HAZBasic --------------------------------------------------------------------------------

void HAZBasic::ScenePrepare() {
    model = nullptr;
    spare = 0;
    // The handler's UV record is zeroed as a whole and unlinked, so no atomic from the last scene
    // stays reachable through it.
    if (uvinfo != nullptr) {
        *uvinfo = HAZUVAnimInfo{};
        uvinfo = nullptr;
    }
    shadowTexture = nullptr;
    shadprops = &Basic::Shadow::shadProp_basic;
    // An out-of-range type gets no sound table.
    sndtab = type >= 0 && type < HAZ_TYPE_COUNT ? g_hazardSoundTable[type] : nullptr;
}

void HAZBasic::SceneFinish() {
    // The model and shadow texture lay in the scene's packs: nothing reaches them once it is
    // gone.
    model = nullptr;
    shadowTexture = nullptr;
    // Only the atomic and the UV copy pointers are cleared here, whereas ScenePrepare zeroes the
    // whole record.
    if (uvinfo != nullptr) {
        uvinfo->atomic = nullptr;
        uvinfo->uvCopy = nullptr;
        uvinfo = nullptr;
    }
}

void HAZBasic::Stuff_PostInit() {
    // An out-of-range type returns before anything is touched, so its model and texture pointers
    // keep their earlier values.
    if (type < 0 || type >= HAZ_TYPE_COUNT)
        return;
    model = nullptr;
    shadowTexture = nullptr;
    if (g_strz_hazModel[type][0] != '\0') {
        uint32_t size = 0;
        void* a = xSTFindAssetOfType(xStrHash(g_strz_hazModel[type]), kModelType, &size);
        // An asset counts as found only when the lookup reports a nonzero size; otherwise the
        // pointer stays null.
        model = size != 0 ? a : nullptr;
    }
    if (g_strz_hazshad[type][0] != '\0') {
        uint32_t size = 0;
        void* t = xSTFindAssetOfType(xStrHash(g_strz_hazshad[type]), kTextureType, &size);
        shadowTexture = size != 0 ? t : nullptr;
    }
    // Without a model there is nothing to copy UVs from, and uvinfo stays as it was.
    if (model == nullptr)
        return;
    bool scrolls = false;
    // The scan runs the whole list without breaking; the result is the same, true when the type
    // appears anywhere in it.
    for (const int32_t* t = g_haz_uvModelTypes; *t != 0x7FFFFFFF; t++)
        scrolls = scrolls || *t == type;
    if (!scrolls)
        return;
    HAZUVAnimInfo& uv = g_haz_uvAnimInfo[type];
    uv = HAZUVAnimInfo{};
    uv.atomic = model;
    // The model asset is used directly as an atomic to reach its geometry.
    RpGeometry* g = RpAtomicGetGeometry(static_cast<RpAtomic*>(model));
    uv.count = g != nullptr ? g->numVertices : 0;
    // The copy follows the geometry as loaded: its own vertex count, nothing without UVs.
    if (uv.count > 0 && g->texCoords != nullptr) {
        // Two floats (8 bytes) per vertex, so 40 vertices take 320 bytes. If the allocation fails,
        // uvCopy stays null while uvinfo still links the record with its count set.
        uv.uvCopy = static_cast<float*>(xMemAlloc(gActiveHeap, uint32_t(uv.count) * 8u, 0));
        if (uv.uvCopy != nullptr)
            for (int32_t i = 0; i < uv.count; i++) {
                uv.uvCopy[2 * i] = g->texCoords[i].u;
                uv.uvCopy[2 * i + 1] = g->texCoords[i].v;
            }
    }
    // Links the handler to the shared record for its type, which ScenePrepare and SceneFinish
    // later clear.
    uvinfo = &uv;
}

void HAZBasic::Stuff_Cleanup(zNMEHazard* h) {
    zNMEHazardTypData& d = h->typdata;
    // The sound is stopped only when the type has a table and a handle was kept (LaunchSound keeps
    // one only for tables whose mode has bit 2).
    if (sndtab != nullptr && d.sound != 0) {
        xSndMgrStop(d.sound);
        d.sound = 0;
    }
    // The instance, the two shadow caches and the parabola each go back to their own pools, and
    // each pointer is nulled so a second cleanup skips them.
    if (h->model != nullptr) {
        xModelInstanceFree(h->model);
        h->model = nullptr;
    }
    if (d.shadCache != nullptr) {
        NMEC_ShadowCacheRelease(d.shadCache);
        d.shadCache = nullptr;
    }
    if (d.simpShad != nullptr) {
        NMEC_SimpShadowCacheRelease(d.simpShad);
        d.simpShad = nullptr;
    }
    if (d.parabola != nullptr) {
        NMEC_ParabolaRelease(d.parabola);
        d.parabola = nullptr;
    }
    for (xFXRibbon*& r : d.ribbons)
        if (r != nullptr)
            zFXRibbonPoolDelete(r);
    // Each lightning is killed and its slot cleared.
    for (zLightning*& l : d.lightnings)
        if (l != nullptr) {
            zLightningKill(l);
            l = nullptr;
        }
    // All flag bits are cleared once the resources are released.
    h->flags = 0;
}

void HAZBasic::CollideResponse(zNMEHazard* h, int32_t cls, const xSweptSphere* sweep, float time) {
    if (sweep == nullptr)
        return;
    zNMEHazardTypData& d = h->typdata;
    // Age is the time already lived, capped at life. The life becomes age plus the possibly
    // shortened remaining time, so the hazard ends at the impact. For example, life 3, remaining 2
    // and a hit at 0.5 give age 1, remaining 0.5 and life 1.5.
    const float since = h->life - h->remaining;
    const float age = since < h->life ? since : h->life;
    if (time < h->remaining)
        h->remaining = time;
    const float end = age + h->remaining;
    h->life = end;
    if (d.parabola != nullptr) {
        // The parabola stops at the new end, and the impact point is its position at that time
        // since launch.
        d.parabola->maxTime = end;
        d.impact = parabPoint(*d.parabola, end);
    }
    d.normal = sweep->hit_norm;
    xEnt* ent = sweep->hit_ent;
    // Only a simple object is not counted as solid; hitting nothing at all also sets the solid
    // flag.
    if (ent == nullptr || kindBaseType(ent) != BT_SIMPLE_OBJECT)
        h->flags |= HAZ_FLAG_HIT_SOLID;
    // Objects are hurt only when the flag is set, the class is exactly 2 and the hit entity's base
    // type is in the list; the owner sends event 58 with a first parameter of 1.
    if ((h->flags & HAZ_FLAG_HURTS_OBJECTS) && cls == 2 && hurtable(ent)) {
        const float param[4] = {1.0f, 0.0f, 0.0f, 0.0f};
        zEntEvent(h->owner, 0, &ent->base, 58, param, xParamWidget::none(), 0, FORCE_EVENT_ALWAYS);
    }
    // Friendly fire needs the flag and bit 4 of the class, which Stuff_FriendlyFire checks again.
    if ((h->flags & HAZ_FLAG_FRIENDLY_FIRE) && (cls & 4))
        Stuff_FriendlyFire(h, cls, sweep, time);
}

void HAZBasic::Stuff_FriendlyFire(zNMEHazard* h, int32_t cls, const xSweptSphere* sweep,
                                  float time) {
    // The class bit, the sweep and an enemy as the hit entity are all rechecked, so this can be
    // called directly.
    if ((cls & 4) == 0 || sweep == nullptr || !zNMECommonIsEnemy(sweep->hit_ent))
        return;
    QueueFriendlyFire(h, zNMECommonFromEnt(sweep->hit_ent), &sweep->hit_norm, time);
}

void HAZBasic::QueueFriendlyFire(zNMEHazard* h, zNMECommon* enemy, const xVec3* vec, float time) {
    if (enemy == nullptr)
        return;
    // A hit under a quarter second away is applied at once; later hits are mailed so the damage
    // lands when the shot would arrive. The direct call passes 1 as its last argument, while the
    // message carries 0.
    if (time < 0.25f) {
        enemy->Damage(12, h->owner, vec, -1, 1);
        return;
    }
    // Damage of kind 12 delivered when the projectile would arrive.
    NMEMsg mail{};
    mail.kind = NME_MSG_DAMAGE;
    mail.receiver = enemy->ent.base.id;
    mail.sender = h->owner != nullptr ? h->owner->id : 0;
    mail.dataKind = NME_DATA_DAMAGE;
    // Without a direction vector the message carries a zero vector.
    mail.data.damage = {12, h->owner, vec != nullptr ? *vec : xVec3{0.0f, 0.0f, 0.0f}, -1, 0};
    zNMEMsg_SendMsg(&mail, enemy, time);
}

void HAZBasic::Stuff_Render(zNMEHazard* h, float size) {
    xModelInstance* m = h->model;
    if (m == nullptr || m->Mat == nullptr)
        return;
    const zNMEHazardTypData& d = h->typdata;
    // A shadow needs the texture, the properties and one of the two caches (from StdShadowSetup or
    // the complex setup); missing any of them, the model is simply rendered.
    const bool shadow = shadowTexture != nullptr && shadprops != nullptr &&
                        (d.shadCache != nullptr || d.simpShad != nullptr);
    if (!shadow) {
        xModelRender(m);
        return;
    }
    RwSphere rs = {};
    xSphere sph = {};
    // The cull sphere is the atomic's world bound when one is available, otherwise a zero-radius
    // point at the model's position.
    if (m->Atomic != nullptr &&
        iModelWorldBoundSphere(m->Atomic, reinterpret_cast<RwMatrix*>(m->Mat), &rs) != nullptr)
        sph = {{rs.center.x, rs.center.y, rs.center.z}, rs.radius};
    else
        sph = {m->Mat->pos, 0.0f};
    // The shadow test point lies the shadow range below the model. The model is drawn unless its
    // sphere is culled, and the shadow is dropped when the shadow test culls.
    xVec3 below = m->Mat->pos;
    below.y -= shadprops->range;
    int32_t shadowCulled = 0;
    if (xModelSphereCullPlusShadow(&sph, &below, &shadowCulled) == 0)
        xModelRender(m);
    if (shadowCulled != 0)
        return;
    // A complex cache takes precedence over the simple shadow.
    if (d.shadCache != nullptr) {
        RenderShadowComplex(h, size);
        return;
    }
    zNMEHazardTypData& w = h->typdata;
    const int32_t before = w.shadCount;
    // The counter drops every render, even beyond the fade distance where no reset happens, so the
    // first frame back in range takes the refresh branch, raises collPriority by 5 and restarts
    // the counter at refresh.
    w.shadCount--;
    const float fade = shadprops->fadeDist;
    const float d2 = ds2ToCam(h->pos);
    if (d2 > fade * fade)
        return;
    // Strength is 1 - d²/fade² + bias, clamped to [0, 1], then scaled by opacity. For example,
    // fade 20, bias 0, opacity 1 and a point 10 away give 0.75, which becomes an alpha of 191.
    float s = 1.0f - d2 / (fade * fade) + shadprops->fadeBias;
    s = (s < 0.0f ? 0.0f : (s > 1.0f ? 1.0f : s)) * shadprops->opacity;
    // A negative size argument means the properties' own size is used.
    const float sz = size < 0.0f ? shadprops->size : size;
    RwTexture* tex = static_cast<RwTexture*>(shadowTexture);
    w.simpShad->raster = tex->raster;
    if (w.shadCount < 0)
        w.simpShad->collPriority += 5;
    float a = s * 255.0f;
    a = a < 0.0f ? 0.0f : (a > 255.0f ? 255.0f : a);
    xShadowSimple_Add_Expert(w.simpShad, m->Mat, static_cast<uint8_t>(a), sz, shadprops->range,
                             1.0f);
    (void)before;
    if (w.shadCount < 0)
        w.shadCount = shadprops->refresh;
}

// Uses the same fade, strength and refresh countdown as the simple shadow, but projects straight
// down. The projection keeps the model's right and at axes, sets up to -y and places the matrix at
// the hazard.
void HAZBasic::RenderShadowComplex(zNMEHazard* h, float size) {
    if (shadprops == nullptr || h->model == nullptr || h->model->Mat == nullptr)
        return;
    zNMEHazardTypData& d = h->typdata;
    d.shadCount--;
    const float fade = shadprops->fadeDist;
    const float d2 = ds2ToCam(h->pos);
    if (d2 > fade * fade)
        return;
    float s = 1.0f - d2 / (fade * fade) + shadprops->fadeBias;
    s = (s < 0.0f ? 0.0f : (s > 1.0f ? 1.0f : s)) * shadprops->opacity;
    const xMat4x3& mm = *h->model->Mat;
    xMat4x3 proj = g_I3;
    proj.right = mm.right;
    proj.up = {0.0f, -1.0f, 0.0f};
    proj.at = mm.at;
    proj.pos = h->pos;
    const float sz = size < 0.0f ? shadprops->size : size;
    xVec3 centre = h->pos;
    if (d.shadCount < 0)
        xShadowVertical_FillCache(d.shadCache, &centre, sz, shadprops->range, 0.0871557f);
    RwRaster* raster = static_cast<RwTexture*>(shadowTexture)->raster;
    gShadowObjectRadius = sz;
    xShadowVertical_DrawCache(d.shadCache, s, 0.0f, 1, reinterpret_cast<RwMatrixTag*>(&proj),
                              raster);
    // The loop stays within both the cache's count and its array size, and enemies never receive
    // the shadow.
    for (int32_t i = 0; i < d.shadCache->entCount && i < XSHADOW_CACHE_RECEIVERS; i++) {
        xEnt* e = d.shadCache->ent[i];
        if (e == nullptr || zNMECommonIsEnemy(e))
            continue;
        if (xShadowReceiveShadowSetup(e))
            xShadowReceiveShadow(e, s, 1, reinterpret_cast<RwMatrixTag*>(&proj), raster);
    }
    if (d.shadCount < 0)
        d.shadCount = shadprops->refresh;
}

void HAZBasic::DisperseBubWake(zNMEHazard* h, float scale, const xVec3* dir, uint32_t count) {
    if (h->model == nullptr || h->model->Mat == nullptr || dir == nullptr)
        return;
    // At most 100 bubbles per call.
    if (count > 100)
        count = 100;
    // With scale 2, the start points spread up to ±1 in the model's up/right plane, the velocities
    // spread up to ±8, and the trail starts 3 behind the hazard.
    const float a = 0.5f * scale;
    const float b = 1.5f * scale;
    const xMat4x3& m = *h->model->Mat;
    const float r1 = randSigned(), r2 = randSigned(), r3 = randSigned(), r4 = randSigned();
    const xVec3 posSpread = m.up * (a * r1) + m.right * (a * r2);
    const xVec3 velSpread = m.up * (8.0f * r3) + m.right * (8.0f * r4);
    xVec3 back = {-dir->x, -dir->y, -dir->z};
    const float len = std::sqrt(back.x * back.x + back.y * back.y + back.z * back.z);
    // A near-zero direction gives no offset, so the trail starts at the hazard itself.
    back = len > 0.00001f ? back * (1.0f / len) : xVec3{0.0f, 0.0f, 0.0f};
    const xVec3 at = h->pos + back * b;
    zFX_SpawnBubbleTrail(&at, &at, count, &posSpread, &velSpread);
}

int32_t HAZBasic::StdModelSetup(zNMEHazard* h) {
    // Any earlier instance is freed first, so calling this again does not keep two instances.
    if (h->model != nullptr) {
        xModelInstanceFree(h->model);
        h->model = nullptr;
    }
    if (model == nullptr)
        return 0;
    h->model =
        xModelInstanceAllocReuse(static_cast<RpAtomic*>(model), nullptr, 0, 0, nullptr, nullptr);
    // On failure the hazard is made invisible and 0 is returned; 1 means an instance exists with a
    // matrix.
    if (h->model == nullptr || h->model->Mat == nullptr) {
        h->model = nullptr;
        h->flags &= ~HAZ_FLAG_VISIBLE;
        return 0;
    }
    const xVec3 none = {0.0f, 0.0f, 0.0f};
    // Zero Euler angles and a zero position give an identity matrix at the origin for the caller
    // to place.
    xMat3x3Euler(h->model->Mat, &none);
    h->model->Mat->pos = none;
    xLightKit* kit = nullptr;
    // Unless the hazard is unlit, it borrows the player model's light kit; without a player model
    // it gets no kit.
    if ((h->flags & HAZ_FLAG_UNLIT) == 0 && globals.player.ent != nullptr &&
        globals.player.ent->model != nullptr)
        kit = globals.player.ent->model->LightKit;
    h->model->LightKit = kit;
    return 1;
}

void HAZBasic::StdShadowSetup(zNMEHazard* h) {
    if (shadowTexture == nullptr)
        return;
    xShadowSimpleCache* c = NMEC_SimpShadowCacheReserve();
    // When the pool has no free cache, the hazard simply has no shadow.
    if (c == nullptr)
        return;
    xShadowSimple_CacheInit_Expert(c, static_cast<RwTexture*>(shadowTexture)->raster, 255);
    c->flags = static_cast<uint16_t>((c->flags | 0x8) & ~0x2);
    h->typdata.simpShad = c;
    // A count of -1 makes the first render take the refresh branch.
    h->typdata.shadCount = -1;
}

void HAZBasic::LaunchSound(zNMEHazard* h) {
    if (sndtab == nullptr)
        return;
    zNMEHazardTypData& d = h->typdata;
    // Once the hazard's life has run out, any kept sound is stopped.
    if ((h->flags & HAZ_FLAG_LIFE_OUT) && d.sound != 0) {
        xSndMgrStop(d.sound);
        d.sound = 0;
    }
    // Plays only on the first frame, only when bit 1 of the options is clear, and only once the
    // table has a handle.
    if ((h->flags & HAZ_FLAG_FIRSTFRAME) == 0 || (h->options & 1) || sndtab->handle == nullptr)
        return;
    const xVec3 at = h->model != nullptr && h->model->Mat != nullptr ? h->model->Mat->pos : h->pos;
    // The hazard's velocity goes to the sound only when the play flags have bit 0x1000.
    const xVec3* vel = (sndtab->playFlags & 0x1000) ? &d.vel : nullptr;
    const iSndHandle s =
        xSndMgrPlay(sndtab->handle, sndtab->playFlags, &at, vel, nullptr, nullptr, nullptr);
    // The handle is kept only for modes with bit 2, which is what lets this function and
    // Stuff_Cleanup stop the sound later.
    d.sound = (sndtab->mode & 2) ? s : 0;
}

xVec3 HAZLobber::TargetGet(const zNMEHazard* h) {
    xVec3 t;
    // The target is stored as raw bytes in words 2 to 4 of kindW2; copying the bytes avoids
    // reading the integer words as floats.
    std::memcpy(&t, &h->typdata.kindW2[2], sizeof t);
    return t;
}

void HAZLobber::TargetSet(zNMEHazard* h, const xVec3& target) {
    static_assert(sizeof(xVec3) == 3 * sizeof(uint32_t));
    std::memcpy(&h->typdata.kindW2[2], &target, sizeof target);
}

void HAZLobber::LobOrientSpiral(zNMEHazard* h, float turnsPerSecond) {
    if (h->model == nullptr || h->model->Mat == nullptr)
        return;
    xMat3x3 m;
    // The angle is 2π × turns per second × age, so 0.5 turns per second at 1 second gives π. A
    // near-zero velocity leaves the orientation as it was.
    if (!lookTurned(m, h->typdata.vel,
                    2.0f * 3.1415927f * turnsPerSecond * (h->life - h->remaining)))
        return;
    // Only the rotation rows are replaced; the position is left alone.
    h->model->Mat->right = m.right;
    h->model->Mat->up = m.up;
    h->model->Mat->at = m.at;
}

// ---- The registry ----------------------------------------------------------------------------

namespace {

// Each type's handler, one object a type.
zNMEHazardType* builtKind(int32_t t) {
    // Function-local statics, made on the first call and kept for the whole program, so each type
    // always maps to the same object.
    static Generic::HAZGeneric generic;
    static Explode::HAZExplode explode;
    static Impact::HAZImpact impacts[3];
    static Exist::HAZExist exists[3]; // dazed, spitsteam, spitsplash
    static BuckOBoom::HAZBuckOBoom buckoboom;
    static TikiBoom::HAZTikiBoom tikiboom;
    static SlamWaveSM::HAZSlamWaveSM slamwave_v1;
    static SlamWaveMD::HAZSlamWaveMD slamwave_v2;
    static SlamWaveLG::HAZSlamWaveLG slamwave_v3;
    static TurBoom::HAZTurBoom turboom;
    static TuneBorn::HAZTuneBorn tuneborn;
    static TuneBang::HAZTuneBang tunebang;
    static TuneBoom::HAZTuneBoom tuneboom;
    static TuneFlyt::HAZTuneFlyt tuneflyt;
    static BowWave::HAZBowWave bowwaves[2];
    static Droplet::HAZDroplet droplets[2];
    static WaveRing::HAZWaveRing waverings[9]; // splash, viswave, viswater .. vistoxic
    static MachoBowlExplosion::HAZMachoBowlExplosion machoBowl;
    static PopRock::HAZPopRock poppers[3]; // popper_v1 .. popper_v3
    static TurBall::HAZTurBall turrets[3]; // turret_v1 .. turret_v3
    static Reflect::HAZReflect reflect_v1;
    switch (t) {
    // The straight shots: popper rocks, turret balls, the reflected projectile.
    case 26:
    case 27:
    case 28:
        return &poppers[t - 26];
    case 39:
    case 40:
    case 41:
        return &turrets[t - 39];
    case HAZ_TYPE_REFLECTED:
        return &reflect_v1;
    case 0:
        return &generic;
    case 1:
        return &explode;
    case 2:
    case 3:
    case 4:
        return &impacts[t - 2];
    case 5:
        return &exists[0];
    case 11:
        return &buckoboom;
    case 12:
        return &tikiboom;
    case 13:
        return &slamwave_v1;
    case 14:
        return &slamwave_v2;
    case 15:
        return &slamwave_v3;
    case 24:
    case 25:
        // Types 24 and 25 take exists[1] and exists[2], after dazed in exists[0].
        return &exists[t - 23];
    case 42:
        return &turboom;
    case 52:
        return &tuneborn;
    case 53:
        return &tunebang;
    case 54:
        return &tuneboom;
    case 55:
        return &tuneflyt;
    case 56:
    case 57:
        return &bowwaves[t - 56];
    case 58:
        return &waverings[0];
    case 59:
    case 61:
        // Types 59 and 61 share the droplet pair; 58, 60 and 62-68 fill the nine wave rings in
        // order.
        return &droplets[t == 59 ? 0 : 1];
    case 60:
        return &waverings[1];
    case HAZ_TYPE_THROWN:
        return &machoBowl;
    default:
        break;
    }
    // Types 62 to 68 map to waverings[2] through waverings[8].
    if (t >= 62 && t <= 68)
        return &waverings[t - 60];
    // Spit: spawn balls and growth, fling and frogfish blobs, puddles, the ice-cream splat.
    if (zNMEHazardType* spit = HAZ_SpitKind(t))
        return spit;
    // The lobbed shots: knives, golf balls and junk, zap balls, bombs and bomblets.
    if (zNMEHazardType* lob = HAZ_LobKind(t))
        return lob;
    // A type that no switch case, spit lookup or lob lookup claims gets no handler.
    return nullptr;
}

} // namespace

void HAZ_RegisterTypes() {
    // One object a type for the whole program, built on the first call.
    static PlyrBang::HAZPlyrBang plyrbang_v1;
    struct Row {
        int32_t type;
        zNMEHazardType* handler;
    };
    // One spare row holds the HAZ_TYPE_COUNT sentinel that stops the walk below.
    Row rows[HAZ_TYPE_COUNT + 1];
    for (int32_t t = 0; t < HAZ_TYPE_COUNT; t++) {
        // The gauntlet type takes its own handler, and builtKind is not consulted for it.
        zNMEHazardType* h = t == HAZ_TYPE_GAUNTLET ? &plyrbang_v1 : builtKind(t);
        rows[t] = {t, h};
    }
    rows[HAZ_TYPE_COUNT] = {HAZ_TYPE_COUNT, nullptr};
    for (const Row* r = rows; r->type != HAZ_TYPE_COUNT; r++) {
        // Types without a handler are skipped, so their entries in GlobalData::haztypeHandlers are
        // not written.
        if (r->handler == nullptr)
            continue;
        // Each handler learns its own type before it is registered; calling again rewrites the
        // same objects with the same values.
        r->handler->type = r->type;
        GlobalData::haztypeHandlers[r->type] = r->handler;
        // A stand-in configure left by an earlier user would otherwise outlive the table.
        HAZ_RegisterConfigure(r->type, nullptr);
    }
}
