/*
 * Holds entity code shared by the game's entity kinds. Init sets per-kind collision settings from
 * a table keyed by four-character type, loads the model for the model kinds, and attaches an
 * animation table and player. Set-up and reset add the checkpoint post's own bound, and reset
 * restores the idle or auto animation. Link events drive animation along two paths: stop/loop
 * states named by number for ordinary tables, and five indexed states for the auto-animation
 * table. Also provided are shadow parameters taken from a model or bound, lookup and clamped,
 * scaled parsing of model-info parameter records, bound refresh from the model's matrix, and
 * common events such as light kits and shrapnel.
 */
#include "game/entity/zEnt.h"

#include "core/anim/xAnim.h"
#include "core/base/xBaseKind.h"
#include "core/event/xEvent.h"
#include "core/model/xModel.h"
#include "core/save/xSerial.h"
#include "game/event/zEvent.h"

#include "core/math/xMath.h"
#include "core/math/xRand.h"
#include "core/pack/xST.h"
#include "core/str/xString.h"
#include "core/util/xAssetView.h"
#include "core/util/xUtil.h"
#include "core/scene/xUpdateCull.h"
#include "game/enemy/zNMECommon.h"
#include "game/fx/zShrapnel.h"
#include "game/entity/zCollGeom.h"
#include "game/entity/zEntModelInfo.h"
#include "game/zGlobals.h"
#include "game/zAnimList.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Collision settings per kind: collision type, level, bound type, the hittable bit, and
// whether the kind takes no events of its own.
struct kindSettings {
    uint32_t type;
    uint8_t collisionType;
    uint8_t level;
    uint8_t bound;
    bool hittable;
    bool clearEventCB;
};

// LEVEL_KEEP leaves whatever collision level xEntInit set.
constexpr uint8_t LEVEL_KEEP = 0;
constexpr uint8_t LEVEL_4 = 4;
constexpr uint8_t LEVEL_5 = 5;
constexpr uint8_t LEVEL_PRECISE = 0xFF;    // 5 with precise collision, else 4
// With LEVEL_PRECISE the asset's more-flags decide the level: 5 when this bit is set, else 4.
constexpr uint8_t PRECISE_COLLISION = 0x2; // asset more-flags bit

// Searched linearly by type in zEntInit. A type not listed keeps xEntInit's settings. For example,
// PLAT gets collision type 4, an OBB, and level 5 when its asset has more-flags bit 0x2, else 4.
constexpr kindSettings sKinds[] = {
    {xFourCC('P', 'L', 'Y', 'R'), 16, LEVEL_4, XBOUND_TYPE_SPHERE, false, false},
    {xFourCC('V', 'I', 'L', ' '), 8, LEVEL_4, XBOUND_TYPE_SPHERE, true, false},
    {xFourCC('I', 'T', 'E', 'M'), 2, LEVEL_4, XBOUND_TYPE_SPHERE, false, true},
    {xFourCC('P', 'K', 'U', 'P'), 0, LEVEL_KEEP, XBOUND_TYPE_NONE, false, false},
    {xFourCC('Z', 'L', 'I', 'N'), 4, LEVEL_KEEP, XBOUND_TYPE_OBB, false, false},
    {xFourCC('P', 'L', 'A', 'T'), 4, LEVEL_PRECISE, XBOUND_TYPE_OBB, false, false},
    {xFourCC('P', 'E', 'N', 'D'), 4, LEVEL_PRECISE, XBOUND_TYPE_OBB, false, false},
    {xFourCC('T', 'R', 'I', 'G'), 1, LEVEL_KEEP, XBOUND_TYPE_NONE, false, false},
    {xFourCC('H', 'A', 'N', 'G'), 4, LEVEL_4, XBOUND_TYPE_SPHERE, false, false},
    {xFourCC('S', 'I', 'M', 'P'), 2, LEVEL_PRECISE, XBOUND_TYPE_OBB, false, false},
    {xFourCC('T', 'R', 'C', 'K'), 2, LEVEL_PRECISE, XBOUND_TYPE_OBB, false, false},
    {xFourCC('B', 'U', 'T', 'N'), 4, LEVEL_PRECISE, XBOUND_TYPE_OBB, true, false},
    {xFourCC('D', 'S', 'T', 'R'), 4, LEVEL_PRECISE, XBOUND_TYPE_OBB, true, false},
    {xFourCC('E', 'G', 'E', 'N'), 4, LEVEL_PRECISE, XBOUND_TYPE_OBB, false, false},
    {xFourCC('T', 'B', 'O', 'X'), 2, LEVEL_5, XBOUND_TYPE_OBB, false, false},
};

// Kinds whose entity loads its model, and of those the ones whose oriented box is placed
// by the model's matrix.
constexpr uint32_t sModelKinds[] = {
    xFourCC('P', 'L', 'Y', 'R'), xFourCC('V', 'I', 'L', ' '), xFourCC('I', 'T', 'E', 'M'),
    xFourCC('H', 'A', 'N', 'G'), xFourCC('Z', 'L', 'I', 'N'), xFourCC('P', 'L', 'A', 'T'),
    xFourCC('P', 'E', 'N', 'D'), xFourCC('S', 'I', 'M', 'P'), xFourCC('T', 'R', 'C', 'K'),
    xFourCC('B', 'U', 'T', 'N'), xFourCC('D', 'S', 'T', 'R'), xFourCC('E', 'G', 'E', 'N'),
    xFourCC('T', 'B', 'O', 'X'),
};
// Entries from index 4 on (ZLIN through TBOX) point their bound's matrix at the model's. PLYR,
// VIL, ITEM and HANG only load the model.
constexpr int kFirstBoundByModel = 4; // from "ZLIN" on

void zEntInitModel(zEnt* ent, xEntAsset* asset, uint32_t type) {
    for (int i = 0; i < static_cast<int>(sizeof(sModelKinds) / sizeof(sModelKinds[0])); i++) {
        if (sModelKinds[i] != type)
            continue;
        zEntParseModelInfo(&ent->ent, asset->modelInfoID);
        // This is a pointer, not a copy, so the bound follows the model's matrix as it moves.
        if (i >= kFirstBoundByModel && ent->ent.model != nullptr)
            ent->ent.bound.mat = ent->ent.model->Mat;
        return;
    }
}

// The asset's animation list gives the entity its table; a model then gets a player from
// the scene's pool and starts in the table's "idle" state.
void zEntInitAnim(zEnt* ent, xEntAsset* asset) {
    ent->atbl = nullptr;
    const uint32_t listID = asset->animListID;
    // A list ID of 0, or a list with nothing used, leaves the entity with no table.
    if (listID == 0 || zAnimListGetNumUsed(listID) <= 0)
        return;
    ent->atbl = zAnimListGetTable(listID);
    xModelInstance* model = ent->ent.model;
    // A player belongs to a model: an entity without one keeps only the table.
    if (model == nullptr || ent->atbl == nullptr || xAnimScenePool == nullptr)
        return;
    xAnimPlay* play = xAnimPoolAlloc(xAnimScenePool, ent, ent->atbl, model);
    // Without a single player there is nothing to put into idle, but the table stays attached.
    if (play == nullptr || play->NumSingle == 0)
        return;
    xAnimState* idle = xAnimTableGetState(ent->atbl, "idle");
    if (idle == nullptr)
        return;
    xAnimSingle* single = &play->Single[0];
    xAnimPlaySetState(single, idle, 0.0f);
    single->CurrentSpeed = 1.0f;
    // One evaluation poses the model in idle before its first update.
    xModelEval(model);
}

} // namespace

void zEntInit(zEnt* ent, xEntAsset* asset, uint32_t type) {
    // xEntInit runs first so that the kind settings override its defaults. The model is loaded
    // before the animation step because the player is tied to the model, and xEntInitForType runs
    // last.
    xEntInit(&ent->ent, asset);
    ent->atbl = nullptr;
    for (const kindSettings& k : sKinds) {
        if (k.type != type)
            continue;
        ent->ent.collisionType = k.collisionType;
        if (k.level == LEVEL_PRECISE)
            ent->ent.collisionLevel = (asset->moreFlags & PRECISE_COLLISION) ? 5 : 4;
        else if (k.level != LEVEL_KEEP)
            ent->ent.collisionLevel = k.level;
        ent->ent.bound.type = k.bound;
        if (k.hittable)
            ent->ent.extraFlags |= XENT_HITTABLE;
        if (k.clearEventCB)
            ent->ent.base.eventFunc = nullptr;
        break;
    }
    zEntInitModel(ent, asset, type);
    // Simple and track objects without a model stop here.
    if ((type == xFourCC('S', 'I', 'M', 'P') || type == xFourCC('T', 'R', 'C', 'K')) &&
        ent->ent.model == nullptr)
        return;
    zEntInitAnim(ent, asset);
    xEntInitForType(&ent->ent);
}

namespace {

// The checkpoint post's bound: a box one unit square and five high standing on the model's
// position, with the pyramid roof the player slides off; the post casts no shadow onto itself.
void checkpointCollisionHack(zEnt* ent) {
    xEnt& e = ent->ent;
    if (e.asset == nullptr || e.asset->modelInfoID != ZENT_CHECKPOINT_MODEL_ID)
        return;
    // Uses the model's root position when there is a placed model, else the asset's position.
    xVec3 p = e.model != nullptr && e.model->Mat != nullptr
                  ? e.model->Mat[0].pos
                  : xVec3{e.asset->pos[0], e.asset->pos[1], e.asset->pos[2]};
    e.bound.type = XBOUND_TYPE_BOX;
    e.bound.mat = nullptr;
    // At p=(10,2,3) the box spans (9.5,2,2.5) to (10.5,7,3.5).
    e.bound.box.box.upper = {p.x + 0.5f, p.y + 5.0f, p.z + 0.5f};
    e.bound.box.box.lower = {p.x - 0.5f, p.y, p.z - 0.5f};
    xEntDefaultBoundUpdate(&e, &p);
    e.extraFlags |= XENT_PYRAMID_ROOF;
    // The keep bit is cleared both in the live flags and in the asset record.
    e.base.baseFlags &= static_cast<uint16_t>(~XBASE_KEEP);
    e.asset->base.baseFlags = static_cast<uint16_t>(e.asset->base.baseFlags & ~XBASE_KEEP);
}

xAnimSingle* firstSingle(xModelInstance* model) {
    // Null when the model, its player or its singles are missing; callers use this as the test for
    // whether anything can be animated.
    if (model == nullptr || model->Anim == nullptr || model->Anim->NumSingle == 0 ||
        model->Anim->Single == nullptr)
        return nullptr;
    return &model->Anim->Single[0];
}

void playAndEval(xModelInstance* model) {
    // An update of zero time applies the newly set state, and the evaluation then poses the model.
    xAnimPlayUpdate(model->Anim, 0.0f);
    xAnimPlayEval(model->Anim);
}

// A link parameter as the index it names (its value less one, truncated); -1 for what is no
// index at all (NaN, infinities, values far out of range), which every caller refuses.
int32_t paramIndex(float p) {
    // The negated range test also rejects NaN. For example, 3.0 gives index 2 and 1.9 gives 0,
    // while 0.5 truncates to 0 and so gives -1.
    if (!(p >= -1000.0f && p <= 1000.0f))
        return -1;
    return static_cast<int32_t>(p) - 1;
}

bool playState(xModelInstance* model, xAnimTable* table, const char* prefix, int32_t n, float speed,
               bool setDefault) {
    char name[16];
    // The name is the prefix plus the index, such as "loop3", which fits in 16 bytes for the
    // indices 0 to 9 that callers pass.
    std::snprintf(name, sizeof(name), "%s%d", prefix, static_cast<int>(n));
    xAnimState* state = xAnimTableGetState(table, name);
    xAnimSingle* single = firstSingle(model);
    if (state == nullptr || single == nullptr)
        return false;
    xAnimPlaySetState(single, state, 0.0f);
    single->CurrentSpeed = speed;
    // With setDefault the state's own speed changes too, so later entries into that state use it.
    if (setDefault)
        state->Speed = speed;
    playAndEval(model);
    return true;
}

// The auto-animation state names and their hashes, by index.
const char* const g_strz_xentanim[5] = {"Idle01", "Anim02", "Anim03", "Anim04", "Anim05"};

uint32_t autoAnimID(int32_t n) {
    // Hashes are computed on first use, with ids[0] being 0 marking them as not yet computed. n
    // must be 0 to 4, and every caller checks this first.
    static uint32_t ids[5] = {};
    if (ids[0] == 0)
        for (int i = 0; i < 5; i++)
            ids[i] = xStrHash(g_strz_xentanim[i]);
    return ids[n];
}

enum autoMode { AUTO_KEEP, AUTO_ONCE, AUTO_LOOP };

void autoPlay(xModelInstance* model, int32_t n, float speed, autoMode mode) {
    xAnimSingle* single = firstSingle(model);
    xAnimTable* table = model->Anim->Table;
    if (single == nullptr || table == nullptr)
        return;
    xAnimState* state = xAnimTableGetStateID(table, autoAnimID(n));
    if (state == nullptr)
        return;
    // Index 0 (Idle01) keeps its flags. Any other state gets 0x20 set and 0x10 cleared for a
    // single play, and the reverse for a loop.
    if (n > 0 && mode == AUTO_ONCE)
        state->Flags = (state->Flags | 0x20u) & ~0x10u;
    else if (n > 0 && mode == AUTO_LOOP)
        state->Flags = (state->Flags | 0x10u) & ~0x20u;
    xAnimPlaySetState(single, state, 0.0f);
    single->CurrentSpeed = speed;
    playAndEval(model);
}

// A uniform pick in lo .. hi from the engine's generator.
int32_t pickIn(int32_t lo, int32_t hi) {
    // lo 2 and hi 4 give a span of 3 and a result of 2, 3 or 4; callers guarantee that lo is at
    // most hi.
    const uint32_t span = static_cast<uint32_t>(hi - lo + 1);
    return lo + static_cast<int32_t>(xrand_GenRandInt32() % span);
}

} // namespace

void zEntSetup(zEnt* ent) {
    // An entity with no asset skips set-up entirely, including the checkpoint bound.
    if (ent->ent.asset == nullptr)
        return;
    xEntSetup(&ent->ent);
    checkpointCollisionHack(ent);
}

void zEntReset(zEnt* ent) {
    xEnt& e = ent->ent;
    if (e.asset == nullptr)
        return;
    // The auto-animation mode outlives resets.
    const uint8_t kept = e.miscFlags & ZENT_AUTO_ANIM;
    xEntReset(&e);
    e.miscFlags |= kept;

    xAnimSingle* single = firstSingle(e.model);
    // An entity with an animation list goes back to idle at speed 1.
    if (e.asset->animListID != 0 && ent->atbl != nullptr && single != nullptr) {
        if (xAnimState* idle = xAnimTableGetState(ent->atbl, "idle")) {
            xAnimPlaySetState(single, idle, 0.0f);
            single->CurrentSpeed = 1.0f;
            xModelEval(e.model);
        }
    }
    // A model whose table is named "xEntAutoEventSimple" switches into auto-animation mode at the
    // table's first state. The flag then survives later resets through the bits kept above.
    if (!(e.miscFlags & ZENT_AUTO_ANIM) && e.asset->modelInfoID != 0 && single != nullptr) {
        xAnimTable* table = e.model->Anim->Table;
        if (table != nullptr && table->Name != nullptr &&
            std::strcmp(table->Name, "xEntAutoEventSimple") == 0 && table->StateList != nullptr) {
            xAnimPlaySetState(single, table->StateList, 0.0f);
            e.miscFlags |= ZENT_AUTO_ANIM;
        }
    }
    // The checkpoint bound is redone because xEntReset runs before it.
    checkpointCollisionHack(ent);
}

void zEntUpdate(zEnt* ent, xScene* scene, float dt) {
    xEntUpdate(&ent->ent, scene, dt);
}

void zEntSave(zEnt* ent, xSerial* s) {
    xEntSave(&ent->ent, s);
}

void zEntLoad(zEnt* ent, xSerial* s) {
    xEntLoad(&ent->ent, s);
}

void zEntAnimEvent(zEnt* ent, uint32_t event, const float* param) {
    // The auto-animation flag picks the indexed path; otherwise the named-state path runs on the
    // entity's own table.
    if (ent->ent.miscFlags & ZENT_AUTO_ANIM)
        zEntAnimEvent_AutoAnim(ent, event, param);
    else
        zEntAnimEventCore(ent->ent.model, ent->atbl, event, param, &ent->ent);
}

void zEntAnimEventCore(xModelInstance* model, xAnimTable* table, uint32_t event, const float* param,
                       xEnt*) {
    xAnimSingle* single = firstSingle(model);
    if (single == nullptr)
        return;
    switch (event) {
    case ZENT_ANIM_PLAY:
    case ZENT_ANIM_PLAY_LOOP: {
        if (param == nullptr || table == nullptr)
            return;
        // param[0] is 1-based and param[2] is the speed, with 0 meaning 1. For example, {3,_,0}
        // plays "stop2" at speed 1 for PLAY, or "loop2" for PLAY_LOOP.
        const int32_t n = paramIndex(param[0]);
        if (n < 0 || n >= 10)
            return;
        const float speed = param[2] != 0.0f ? param[2] : 1.0f;
        playState(model, table, event == ZENT_ANIM_PLAY ? "stop" : "loop", n, speed, true);
        return;
    }
    case ZENT_ANIM_STOP: {
        if (table == nullptr || single->State == nullptr || single->State->Name == nullptr)
            return;
        char name[64];
        // The current state's name with its first two letters replaced by "st", so "loop4" becomes
        // "stop4". Names shorter than 2 bytes, or of 64 bytes or more, are refused.
        const size_t len = std::strlen(single->State->Name);
        if (len < 2 || len >= sizeof(name))
            return;
        std::memcpy(name, single->State->Name, len + 1);
        name[0] = 's';
        name[1] = 't';
        xAnimState* stop = xAnimTableGetState(table, name);
        if (stop == nullptr)
            return;
        // At once, where the animation stands and at its speed.
        const float time = single->Time, speed = single->CurrentSpeed;
        xAnimPlaySetState(single, stop, time);
        single->Time = time;
        single->CurrentSpeed = speed;
        return;
    }
    case ZENT_ANIM_PAUSE:
        single->CurrentSpeed = 0.0f;
        return;
    case ZENT_ANIM_RESUME:
        single->CurrentSpeed = 1.0f;
        return;
    case ZENT_ANIM_TOGGLE_PAUSE:
        single->CurrentSpeed = single->CurrentSpeed != 0.0f ? 0.0f : 1.0f;
        return;
    case ZENT_ANIM_PLAY_RANDOM: {
        if (param == nullptr || table == nullptr)
            return;
        // Both bounds are 1-based and inclusive: {2,5} picks one of "stop1" to "stop4" at speed 1.
        const int32_t lo = paramIndex(param[0]), hi = paramIndex(param[1]);
        if (lo < 0 || lo > hi || hi >= 10)
            return;
        playState(model, table, "stop", pickIn(lo, hi), 1.0f, false);
        return;
    }
    case ZENT_ANIM_PLAY_MAYBE: {
        if (param == nullptr || table == nullptr)
            return;
        const int32_t n = paramIndex(param[0]);
        if (n < 0 || n >= 10)
            return;
        // Scales the random word to 0 to 1 and compares it with param[1] as a percentage, so 25
        // plays about one time in four. The state's default speed is left alone.
        const float r = static_cast<float>(xrand_GenRandInt32()) * 0x1p-32f;
        if (r < 0.01f * param[1])
            playState(model, table, "stop", n, 1.0f, false);
        return;
    }
    default:
        return;
    }
}

void zEntAnimEvent_AutoAnim(zEnt* ent, uint32_t event, const float* param) {
    xModelInstance* model = ent->ent.model;
    xAnimSingle* single = firstSingle(model);
    if (single == nullptr)
        return;
    switch (event) {
    case ZENT_ANIM_PLAY:
    case ZENT_ANIM_PLAY_LOOP: {
        if (param == nullptr)
            return;
        const int32_t n = paramIndex(param[0]);
        // Auto indices 0 to 4 map to Idle01 to Anim05; play and loop differ only in the flags set
        // on the state.
        if (n < 0 || n >= 5)
            return;
        autoPlay(model, n, 1.0f, event == ZENT_ANIM_PLAY ? AUTO_ONCE : AUTO_LOOP);
        return;
    }
    case ZENT_ANIM_STOP:
        // Stop returns to Idle01 at speed 0, so the model holds still in that state.
        autoPlay(model, 0, 0.0f, AUTO_KEEP);
        return;
    case ZENT_ANIM_PAUSE:
        single->CurrentSpeed = 0.0f;
        return;
    case ZENT_ANIM_RESUME:
        single->CurrentSpeed = 1.0f;
        return;
    case ZENT_ANIM_TOGGLE_PAUSE:
        // Here a negative speed counts as not paused and toggles to 0, while 0 toggles to 1.
        single->CurrentSpeed = single->CurrentSpeed > 0.0f ? 0.0f : 1.0f;
        return;
    case ZENT_ANIM_PLAY_RANDOM: {
        if (param == nullptr)
            return;
        const int32_t lo = paramIndex(param[0]), hi = paramIndex(param[1]);
        if (lo < 0 || lo > hi || hi >= 5)
            return;
        autoPlay(model, pickIn(lo, hi), 1.0f, AUTO_ONCE);
        return;
    }
    case ZENT_ANIM_PLAY_MAYBE:
        if (param == nullptr)
            return;
        // A successful roll reruns the same parameters through PLAY, so param[0] still picks the
        // state.
        if (xUtil_yesno(0.01f * param[1]))
            zEntAnimEvent_AutoAnim(ent, ZENT_ANIM_PLAY, param);
        return;
    default:
        return;
    }
}

void zEntGetShadowParams(xEnt* ent, xVec3* centre, float* radius, float* opacity,
                         xEntShadow::radius_enum which) {
    // Models with bones take centre and radius from their bounds. Other entities use their bound's
    // centre and either the shadow's own radius or one estimated from the bound.
    const bool enemy = ent->base.baseType == BT_ENEMY && ent->base.kind != nullptr &&
                       (ent->base.kind->flags & XKIND_NPC) != 0;
    *opacity = enemy ? zNMECommon_ShadowOpacity(ent) : 0.3f;
    xModelInstance* model = ent->model;
    if (model != nullptr && model->BoneCount != 0) {
        // The animated box is the root's own when the root is evaluated with bounds; a root
        // that only drives the chain's animation (the player's) never gets one, so the box
        // the chain's evaluation widens stands for it.
        const xBox& box =
            (model->Flags & XMODEL_BOUNDED) || model->ChainBound.upper.x == -XMODEL_BOX_EMPTY
                ? model->Bound
                : model->ChainBound;
        const xVec3 a = box.upper, b = box.lower;
        *centre = (a + b) * 0.5f;
        // The radius is half the larger of the height and the horizontal diagonal. A box 2 wide, 2
        // deep and 1 high has a diagonal of about 2.83, giving r of about 1.41 before the factors.
        const float d2 = (a.x - b.x) * (a.x - b.x) + (a.z - b.z) * (a.z - b.z);
        const float l = d2 > 0.0f ? xsqrt(d2) : 0.0f;
        float r = 0.5f * std::max(a.y - b.y, l);
        // Two specific model IDs get enlarged radii, and the second also gets half the opacity.
        if (model->ModelID == 0x9C407FF9) {
            r *= 1.9f;
        } else if (model->ModelID == 0xCD4FB987) {
            r *= 1.5f;
            *opacity *= 0.5f;
        }
        // The cache radius grows by 1.5, or by an enemy's own factor, and the other radius by
        // 1.016.
        if (which == xEntShadow::RADIUS_CACHE)
            r *= enemy ? zNMECommon_ShadowCacheFactor(ent) : 1.5f;
        else
            r *= 1.016f;
        *radius = r;
        return;
    }
    xBoundGetCenter(&ent->bound, centre);
    // A preset radius on the shadow takes precedence over any estimate.
    if (ent->shadow != nullptr && ent->shadow->radius[which] > 0.0f) {
        *radius = ent->shadow->radius[which];
        return;
    }
    float r = 0.0f;
    if (ent->bound.type == XBOUND_TYPE_SPHERE) {
        r = ent->bound.sph.r;
    } else if (ent->bound.type == XBOUND_TYPE_BOX || ent->bound.type == XBOUND_TYPE_OBB) {
        const xBox& box = ent->bound.box.box;
        // About half the mean side length: a 1×5×1 box gives about 1.17, so the final radius is
        // about 2.8.
        r = 0.167f * ((box.upper.x - box.lower.x) + (box.upper.y - box.lower.y) +
                      (box.upper.z - box.lower.z));
    }
    *radius = r < 0.01f ? 2.0f : 2.4f * r;
    if (ent->base.baseType == BT_PLAYER)
        *radius *= 2.0f;
}

// ---- Model parameters ----

namespace {

// A record's size is 8 plus 4 times the count byte at offset 4, and its text starts right after
// these five bytes.
constexpr uint32_t kParamHead = 5; // hash and word count, then the text

// Walks the records for the hash; the first match's text, or null. A record that runs past
// the list's size ends the walk, and so does one whose text has no end inside it.
char* findParam(xModelAssetParam* list, uint32_t size, uint32_t hash) {
    if (list == nullptr)
        return nullptr;
    uint8_t* at = reinterpret_cast<uint8_t*>(list);
    uint64_t left = size;
    while (left >= kParamHead) {
        // A count byte of 3 gives a 20-byte record with 15 bytes for text; 64-bit sizes keep the
        // running total from wrapping.
        const uint64_t recSize = 8 + 4 * uint64_t(at[4]);
        if (recSize > left)
            return nullptr;
        xModelAssetParam* rec = reinterpret_cast<xModelAssetParam*>(at);
        if (rec->HashID == hash) {
            char* text = reinterpret_cast<char*>(at + kParamHead);
            // The text must end inside its own record, or the lookup fails.
            if (std::memchr(text, 0, recSize - kParamHead) == nullptr)
                return nullptr;
            return text;
        }
        at += recSize;
        left -= recSize;
    }
    return nullptr;
}

void clampScale(float& v, float scale, float lo, float hi) {
    // The value is clamped before it is scaled, so the result can leave lo to hi: 150 with a range
    // of 0 to 100 and a scale of 2 gives 200.
    if (v < lo)
        v = lo;
    else if (v > hi)
        v = hi;
    v = v * scale;
}

// Integers multiply as the console's 32-bit registers did, wrapping.
void clampScale(int32_t& v, int32_t scale, int32_t lo, int32_t hi) {
    if (v < lo)
        v = lo;
    else if (v > hi)
        v = hi;
    v = static_cast<int32_t>(static_cast<uint32_t>(v) * static_cast<uint32_t>(scale));
}

// The text upper-cased in place: "TRUE" is 1, anything else its leading number (0 for none,
// held to the 32-bit range).
int32_t intOfText(char* text) {
    xStrupr(text);
    if (std::strcmp(text, "TRUE") == 0)
        return 1;
    // strtoll reads a leading sign and digits, so "12ABC" gives 12; the upper-casing writes into
    // the asset, which is why the text is mutable.
    const long long v = std::strtoll(text, nullptr, 10);
    return static_cast<int32_t>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

} // namespace

xModelAssetParam* zEntGetModelParams(uint32_t modelInfoID, uint16_t* size) {
    uint32_t assetSize = 0;
    void* data = xSTFindAsset(modelInfoID, &assetSize);
    const xAssetView view(data, assetSize);
    const xModelAssetInfo* info = view.at<xModelAssetInfo>(0);
    // The parameter records follow the info header and NumModelInst instance records, and the rest
    // of the asset is the list.
    if (info == nullptr || info->Magic != XMODEL_INFO_MAGIC) {
        *size = 0;
        return nullptr;
    }
    const uint64_t listAt =
        sizeof(xModelAssetInfo) + uint64_t(info->NumModelInst) * sizeof(xModelAssetInst);
    if (listAt > view.size) {
        *size = 0;
        return nullptr;
    }
    // When nothing follows the instances there are no parameters, and null is returned.
    if (listAt == view.size)
        return nullptr;
    const uint64_t listSize = view.size - listAt;
    // The size must fit the 16-bit out value, so larger lists are refused.
    if (listSize > 0xFFFF) {
        *size = 0;
        return nullptr;
    }
    *size = static_cast<uint16_t>(listSize);
    return reinterpret_cast<xModelAssetParam*>(view.data + listAt);
}

char* zParamGetStringMutable(xModelAssetParam* list, uint32_t size, const char* name) {
    if (list == nullptr || size == 0 || name == nullptr)
        return nullptr;
    // Matched by xStrHash of the name against each record's HashID; the text returned points into
    // the asset itself.
    return findParam(list, size, xStrHash(name));
}

const char* zParamGetString(xModelAssetParam* list, uint32_t size, const char* name,
                            const char* def) {
    const char* text = zParamGetStringMutable(list, size, name);
    return text != nullptr ? text : def;
}

namespace auto_tweak {

void load_param(uint32_t& value, int32_t scale, int32_t min, int32_t max, xModelAssetParam* list,
                uint32_t size, const char* name) {
    // The current value acts as the default: a missing parameter keeps it, but clamping and
    // scaling apply either way. Value 10, scale 2, range 0 to 100 and no parameter give 20.
    if (list == nullptr)
        return;
    int32_t v = static_cast<int32_t>(value);
    if (char* text = zParamGetStringMutable(list, size, name))
        v = intOfText(text);
    clampScale(v, scale, min, max);
    value = static_cast<uint32_t>(v);
}

void load_param(int32_t& value, int32_t scale, int32_t min, int32_t max, xModelAssetParam* list,
                uint32_t size, const char* name) {
    if (list == nullptr)
        return;
    if (char* text = zParamGetStringMutable(list, size, name))
        value = intOfText(text);
    clampScale(value, scale, min, max);
}

void load_param(float& value, float scale, float min, float max, xModelAssetParam* list,
                uint32_t size, const char* name) {
    // With a null list no text is found, so the value is still clamped and scaled as it stands.
    if (char* text = zParamGetStringMutable(list, size, name))
        value = xatof(text);
    clampScale(value, scale, min, max);
}

void load_param(xVec3& value, int32_t, int32_t, int32_t, xModelAssetParam* list, uint32_t size,
                const char* name) {
    // Scale and range are ignored, and only parsed components are replaced: "1 2" sets x and y and
    // keeps z.
    const char* text = zParamGetStringMutable(list, size, name);
    if (text == nullptr)
        return;
    float v[3];
    const int n = xStrParseFloatList(v, text, 3);
    if (n > 0)
        value.x = v[0];
    if (n > 1)
        value.y = v[1];
    if (n > 2)
        value.z = v[2];
}

} // namespace auto_tweak

bool zEntBoundUpdate(xEnt* ent) {
    // Returns false without a placed model. Otherwise the root position goes to the entity's own
    // boundUpdate when it has one, else to the default update.
    if (ent->model == nullptr || ent->model->Mat == nullptr)
        return false;
    xVec3 pos = ent->model->Mat[0].pos;
    if (ent->boundUpdate != nullptr)
        ent->boundUpdate(ent, &pos);
    else
        xEntDefaultBoundUpdate(ent, &pos);
    return true;
}

// A kind with only a name and base type, whose reset sends XEVENT_RESET to the object.
const xBaseKind zLobMasterKind = {
    .name = "Lob Master",
    .baseType = BT_LOB_MASTER,
    .reset = [](xBase* b, xScene*) { zEntEvent(b, XEVENT_RESET); },
};

xLightKit* zEntEventLightKit(xModelInstance* model, uint32_t widgetID) {
    // Widget 0 means no light kit. A kit found under the light kit type is applied to the model
    // when there is one, and is returned either way.
    if (widgetID == 0)
        return nullptr;
    auto* kit =
        static_cast<xLightKit*>(xSTFindAssetOfType(widgetID, xFourCC('L', 'K', 'I', 'T'), nullptr));
    if (kit != nullptr && model != nullptr)
        xModelSetLightKit(model, kit);
    return kit;
}

void zEntEventShrapnel(xModelInstance* model, uint32_t widgetID, const xVec3* vel) {
    // The widget ID selects a shrapnel launcher; when none is found, nothing happens.
    if (zShrapnelLaunchCB launch = zShrapnel_FindLaunchCB(widgetID))
        launch(widgetID, model, vel, nullptr);
}

xLightKit* zEntEventCommon(xEnt* ent, uint32_t event, const float* param, uint32_t widgetID,
                           const xVec3* shrapnelVel) {
    // Only XEVENT_SET_LIGHTKIT returns something, the kit it found; every other event returns
    // null.
    switch (event) {
    case XEVENT_SET_UPDATE_DISTANCE:
        if (param != nullptr && globals.updateMgr != nullptr)
            xUpdateCull_SetDistance(globals.updateMgr, ent, param[0]);
        break;
    case XEVENT_LAUNCH_SHRAPNEL:
        zEntEventShrapnel(ent->model, widgetID, shrapnelVel);
        break;
    case XEVENT_CAMERA_COLLIDE_OFF:
        zCollGeom_CamDisable(ent);
        break;
    case XEVENT_CAMERA_COLLIDE_ON:
    case XEVENT_CAMERA_COLLIDE_PARTIAL:
        zCollGeom_CamEnable(ent);
        break;
    case XEVENT_SET_LIGHTKIT:
        return zEntEventLightKit(ent->model, widgetID);
    default:
        break;
    }
    return nullptr;
}
