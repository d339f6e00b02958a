#include "game/enemy/zNMECommon.h"

#include "core/anim/xAnim.h"
#include "core/base/xBaseKind.h"
#include "core/entity/xEnt.h"
#include "core/fx/xShadowSimple.h"
#include "core/model/xModel.h"
#include "core/pack/xST.h"
#include "core/scene/xScene.h"
#include "core/str/xString.h"
#include "game/entity/zEntModelInfo.h"

namespace {

// Rows: the player's attacks; columns: the power-up level of that attack.
constexpr int32_t kDamageTable[10][4] = {
    {1, 1, 1, 0}, {0, 1, 2, 0}, {0, 2, 5, 0}, {0, 3, 7, 0}, {0, 4, 8, 0},
    {0, 1, 3, 0}, {0, 2, 4, 0}, {0, 3, 6, 0}, {0, 4, 8, 0}, {100, 100, 100, 0},
};

// Where an enemy's full shadow sits above its feet, and where the sun shines from.
const xVec3 kShadowOffset = {0.0f, 1.4f, 0.0f};
const xVec3 kSunRays = {0.25f, -0.935414f, 0.25f};

xVec3 assetVec(const be<float>* v) {
    return {v[0].get(), v[1].get(), v[2].get()};
}

} // namespace

namespace Common::Config {
const NMECfgCommon cfg_common = {0.5f, {10.0f, -5.0f, 1.0f, 3.0f, 0.1f, 3.14159274f}};
NMEShadParms cfg_shadparm_common = {2.0f, "shadow_round", 0, 0, 35.0f, 20.0f};
} // namespace Common::Config

int32_t DmgAmtForPlayerAttack(int32_t attack, int32_t level) {
    if (attack < 0 || attack >= 10 || level < 0 || level >= 4)
        return 0;
    return kDamageTable[attack][level];
}

// ---- zNMECommon -----------------------------------------------------------------------

xAnimTable* zNMECommon::CreateAnimTable(xAnimTable* table) {
    if (table == nullptr)
        table = xAnimTableNew("zNMECommon", 0);
    if (table == nullptr)
        return nullptr;
    xAnimTableNewState(table, "Idle01", 0x110, 1, 1.0f, nullptr, nullptr, 0.0f, nullptr, nullptr,
                       xAnimDefaultBeforeEnter, nullptr, nullptr);
    return table;
}

void zNMECommon::Init(xEntAsset* asset) {
    zNMENPCWrapper::Init(asset);
    Common_Init(asset);
}

void zNMECommon::Common_Init(xEntAsset* asset) {
    // The links are the last 32 bytes per link of the enemy's record, whatever its kind's
    // fixed part (the record's size was checked against them when it was made).
    const uint32_t links = ent.base.linkCount;
    if (links == 0 || dynAsset == nullptr || dynAssetSize < 32u * links) {
        ent.base.link = nullptr;
    } else {
        const uint8_t* end = static_cast<const uint8_t*>(dynAsset) + dynAssetSize;
        ent.base.link = reinterpret_cast<const xLinkAsset*>(end - 32u * links);
    }

    shadowValue2 = 1.5f;
    if (uint32_t pool = WannaPoolShadow(); pool != 0) {
        flg_shadow |= pool;
        ent.simpShadow = nullptr;
        ent.shadow = nullptr;
    } else {
        ent.simpShadow = Gimme_SimpShadowCache();
        if (ent.simpShadow != nullptr)
            xShadowSimple_CacheInit_Expert(ent.simpShadow, nullptr, 0);
        ent.shadow = Gimme_ShadowData();
        if (ent.shadow != nullptr) {
            shadowStrength = 0.25f;
            xEntShadow& s = *ent.shadow;
            s.pos = assetVec(asset->pos) + kShadowOffset;
            s.dir = kSunRays;
            s.word = 0x80;
            s.castDistance = 10.0f;
            s.radius[0] = 10.5f;
            s.radius[1] = 1.5f;
        } else {
            shadowStrength = 0.0f;
        }
    }

    ent.collisionType = XENT_COLLTYPE_NPC;
    ent.collisionLevel = 4;
    ent.bound.type = XBOUND_TYPE_SPHERE;
    ent.extraFlags |= 0x10;
    ent.collis = nullptr;
    collisionMark = -1;
    // hook: until the enemies' events: the visibility callback stays the entity's own.

    driveData = Gimme_DriveData();
    ent.frame = static_cast<xEntFrame*>(Gimme_xEntFrame());
    navData = Gimme_NavNet();

    status = NME_STAT_WANDER | NME_STAT_PATROL | NME_STAT_DETECT | NME_STAT_ACTIVE;
    detectMode = 1;
    fightMode = 1;
    savedStatus = static_cast<uint8_t>(status >> 24);
    savedDetectMode = detectMode;
    savedFightMode = fightMode;
    savedChkBy = 0;
    savedPenBy = 0;
    activationGoal = 0;

    // The parameter source is never set by this layer: no override parameters.
    overrideParamCount = 0;
    overrideParams = nullptr;

    soundTable = typeId - NPC_TYPE_COMMON;
    for (int32_t& h : soundHandles)
        h = -1;
}

void zNMECommon::Setup() {
    const char* name = nullptr;
    get_parameter("Shrapnel", &name, nullptr);
    shrapnel = name != nullptr ? xSTFindAsset(xStrHash(name), nullptr) : nullptr;
}

void zNMECommon::Reset() {
    xEntReset(&ent);
    if (xEntFrame* f = ent.frame) {
        f->prevRotation.axis = {0.0f, 1.0f, 0.0f};
        f->prevRotation.angle = 0.0f;
        f->rotation.axis = {0.0f, 1.0f, 0.0f};
        f->rotation.angle = ent.asset != nullptr ? ent.asset->ang[0].get() : 0.0f;
    }
    colChk = ColChkFlags();
    colPen = ColPenFlags();
    ent.collCheckMask = ColChkByFlags();
    ent.collPenMask = ColPenByFlags();
    ent.physFlags = PhysicsFlags();
    collisionMark = -1;
    if (ent.model != nullptr && ent.model->Anim != nullptr && ent.model->Anim->Table != nullptr &&
        ent.model->Anim->NumSingle > 0)
        xAnimPlaySetState(&ent.model->Anim->Single[0], ent.model->Anim->Table->StateList, 0.0f);
    // hook: until the enemies' driving: the drive data's platform and timer are not cleared.
    for (float& t : timers)
        t = -1.0f;
    status = static_cast<uint32_t>(savedStatus) << 24;
    detectMode = savedDetectMode;
    fightMode = savedFightMode;
    // hook: until the goal-stack brain: the afterlife goal's mode is set to 4 there.
    // hook: until navigation: the navigation data's move points are not reset.
}

void zNMECommon::BUpdate(xVec3* pos) {
    xEntDefaultBoundUpdate(&ent, pos);
}

void zNMECommon::Process(float dt) {
    Common_TimerUpd(dt);
}

void zNMECommon::Common_TimerUpd(float dt) {
    for (float& t : timers) {
        t -= dt;
        if (t < -1.0f)
            t = -1.0f;
    }
}

void zNMECommon::Render() {
    xEntRender(&ent);
}

void zNMECommon::SelfDestroy() {
    // hook: until the behaviour manager hands out brains: nothing to unsubscribe.
    psyche = nullptr;
}

void zNMECommon::CreateConfig(const char*) {
    cfg = &Common::Config::cfg_common;
    shadParms = &Common::Config::cfg_shadparm_common;
}

bool zNMECommon::IsPresent() {
    return (status & NME_STAT_ACTIVE) != 0 && xEntIsVisible(&ent) && IsAlive() != 0;
}

int32_t zNMECommon::SimpleStatus() {
    // hook: until the enemies' damage: Common_SimpStat answers 0 (alive) for every enemy.
    return 0;
}

// hook: until the enemy framework
void zNMECommon::Damage(int32_t, const xBase*, const xVec3*, int32_t, int32_t) {}
// hook: until the enemy framework
int32_t zNMECommon::SetCarryState(int32_t) {
    return 0;
}

// hook: until the enemy framework
uint32_t zNMECommon::GIDOfActive() {
    return 0;
}
// hook: until the enemy framework
float zNMECommon::TimerGet(int32_t) {
    return 0.0f;
}

// ---- The kind row ----------------------------------------------------------------------

const xBaseKind zNMECommonKind = {
    .name = "Enemy",
    .baseType = BT_ENEMY,
    .size = sizeof(zNMECommon),
    .flags = XKIND_ENTITY | XKIND_NPC,
    // The enemy module sets enemies up and resets them in type order.
    .reset = [](xBase*, xScene*) {},
};

// ---- Free functions ------------------------------------------------------------------

int32_t zNMECommon_MaxShadowNeededLater() {
    return 0; // hook: until the enemies' pooled shadows
}

namespace {
zNMECommon* commonOf(xEnt* ent) {
    if (ent == nullptr || zNPC::enemyOf(&ent->base) == nullptr)
        return nullptr;
    return zNMECommonFromEnt(ent);
}
} // namespace

float zNMECommon_ShadowOpacity(xEnt*) { // hook: until the enemies' shadows
    return 0.3f;
}

float zNMECommon_ShadowCacheFactor(xEnt*) { // hook: until the enemies' shadows
    return 1.5f;
}

float zNMECommon_HealthRatio(xEnt* enemy) {
    zNMECommon* nme = commonOf(enemy);
    return nme != nullptr ? nme->HealthRatio() : 1.0f;
}

int32_t zNMECommon_SimpleStatus(xEnt* enemy) {
    zNMECommon* nme = commonOf(enemy);
    return nme != nullptr ? nme->SimpleStatus() : 0;
}

bool zNMECommon_IsPresent(xEnt* enemy) {
    zNMECommon* nme = commonOf(enemy);
    return nme != nullptr ? nme->IsPresent() : true;
}

// hook: until the enemy conversations
bool zNMECommon_IsConversation() {
    return false;
}

// hook: until the enemy messages
void zNMEMsg_AreaNotify(xBase*, int32_t, float, uint32_t, xBase*) {}

// hook: until the enemy messages
void zNMEMsg_AreaPlayerStun(float, float, xVec3*) {}

// hook: until the enemy messages
void zNMEMsg_SendMsg(int32_t, xBase*, float) {}
