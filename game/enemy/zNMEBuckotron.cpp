/*
 * An enemy that spawns others through a spawner taken from a shared pool. Setup reads spawn
 * points, children, mode, limit and interval from the record's words. Process ticks the spawner by
 * its mode and then steps the brain, while system events pause, resume or kill the children. The
 * brain holds four goals: running plays the idle sound and, on the born event, pushes birthing,
 * which alternates left and right animations and trails bubbles from the nozzle bone. Damage sets
 * dying, which spirals bubbles, stops the spawner and on exit starts an explosion hazard before
 * dead.
 */
#include "game/enemy/zNMEBuckotron.h"

#include "core/anim/xAnim.h"
#include "core/behave/xBehaveMgr.h"
#include "core/entity/xEnt.h"
#include "core/entity/xMovePoint.h"
#include "core/group/xGroup.h"
#include "core/math/xMath.h"
#include "core/model/xModel.h"
#include "core/str/xString.h"
#include "core/util/xAssetView.h"
#include "game/enemy/zNMEHazard.h"
#include "game/enemy/zNMEParFX.h"
#include "game/enemy/zNMESpawner.h"
#include "game/enemy/zNMEZapper.h"
#include "game/entity/zMovePoint.h"
#include "game/fx/zFX.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

const char* const g_strz_buckanim[BUCK_ANIM_COUNT] = {
    "Unknown", "Idle", "Attack", "Attack_Left", "Attack_Right", "Defeat",
};

// Stays zero until hashed; BuckAnim takes a zero first entry to mean not yet hashed.
uint32_t g_hash_buckanim[BUCK_ANIM_COUNT] = {};

void zNMEBuckotron_HashAnimNames() {
    for (int32_t i = 0; i < BUCK_ANIM_COUNT; i++)
        g_hash_buckanim[i] = xStrHash(g_strz_buckanim[i]);
}

uint32_t BuckAnim(int32_t index) {
    // Before the enemies' start-up (a kind used on its own) the names are hashed here.
    if (g_hash_buckanim[0] == 0)
        zNMEBuckotron_HashAnimNames();
    // An index outside 0..5 gives 0.
    return index >= 0 && index < BUCK_ANIM_COUNT ? g_hash_buckanim[index] : 0u;
}

namespace Buckotron {
const NMEHelpBound::BndData bnd_info = {2,           0, 0, 0.0f, {0, 0, 0}, {2.75f, 5.0f, 2.75f},
                                        {0, 2.5f, 0}};
} // namespace Buckotron
namespace Buckotron::Explode {
const xVec3 vec_offset = {0.0f, 1.1f, 0.0f};
} // namespace Buckotron::Explode

namespace {

constexpr int32_t kSndIdle = 0;
constexpr int32_t kSndBirth = 7;
constexpr int32_t kSndDefeat = 8;
constexpr float kDefaultInterval = 5.0f;
constexpr float kTwoPi = 6.28318531f;
constexpr float kPi = 3.14159265f;
constexpr float kSpiralHeight = 5.0f; // the bound's height
// The system event on which the running goal pushes a birth.
constexpr uint32_t kEventBorn = 310;

// Every birth of every machine turns the other way.
bool sBirthRight = true;

bool inCutscene() {
    // A non-null globals.cmgr counts as a cutscene here, and callers start no sounds then.
    return globals.cmgr != nullptr;
}

zNMEBuckotron* buckOf(xGoal* goal) {
    auto* g = static_cast<zNMEGoalCommon*>(goal);
    // Null when the goal's enemy is not a zNMEBuckotron.
    return dynamic_cast<zNMEBuckotron*>(g->NME());
}

// The word of an enemy's record that names its first link (move point, enemy or group); 0
// when the record does not hold it.
uint32_t firstLinkOf(const zNMECommon* nme) {
    // Uses the same bounds as RecordWord: the word must lie before the links that fill the
    // record's tail.
    const uint64_t links = 32u * uint64_t(nme->ent.base.linkCount);
    if (nme->dynAsset == nullptr || uint64_t(nme->dynAssetSize) < links ||
        uint64_t(nme->dynAssetSize) - links < BUCK_REC_FIRSTLINK + 4)
        return 0;
    return xAssetView(const_cast<void*>(nme->dynAsset), nme->dynAssetSize).u32(BUCK_REC_FIRSTLINK);
}

} // namespace

// ---- The machine -----------------------------------------------------------------------------

xAnimTable* zNMEBuckotron::CreateAnimTable(xAnimTable* table) {
    if (table == nullptr)
        table = xAnimTableNew("zNMEBuckotron", 0);
    if (table == nullptr)
        return nullptr;
    static const struct {
        const char* name;
        uint32_t flags;
    } states[] = {{"Idle", 0x10}, {"Attack_Left", 0}, {"Attack_Right", 0}, {"Defeat", 0}};
    for (const auto& s : states)
        xAnimTableNewState(table, s.name, s.flags, 1, 1.0f, nullptr, nullptr, 0.0f, nullptr,
                           nullptr, xAnimDefaultBeforeEnter, nullptr, nullptr);
    return table;
}

void zNMEBuckotron::Init(xEntAsset* asset) {
    zNMECommon::Init(asset);
    zNMEParFX_PartyInvite(NPAR_TYP_DUST, nullptr, 2);
}

void zNMEBuckotron::Setup() {
    zNMECommon::Setup();
    SetupSpawning();
}

uint32_t zNMEBuckotron::RecordWord(uint32_t offset, uint32_t fallback) const {
    // The word must end before the links start. For example, a 200-byte record with 2 links leaves
    // 136 bytes, so a word at offset 132 fits and one at 133 does not.
    const uint64_t links = 32u * uint64_t(ent.base.linkCount);
    if (dynAsset == nullptr || uint64_t(dynAssetSize) < links ||
        uint64_t(dynAssetSize) - links < uint64_t(offset) + 4)
        return fallback;
    return xAssetView(const_cast<void*>(dynAsset), dynAssetSize).u32(offset, fallback);
}

void zNMEBuckotron::SetupSpawning() {
    // When the pool is empty the machine runs without spawning, and every later use of the spawner
    // checks for null.
    spawner = zMODSpawner_Take();
    if (spawner == nullptr)
        return;
    zNMESpawner& sp = *spawner;
    sp.owner = this;
    sp.tym_delay = kDefaultInterval;
    sp.max_spawn = -1;
    sp.state = SM_STATE_START;
    sp.ready.cnt = 0;
    sp.active.cnt = 0;

    // The first link may name a move point, an enemy or a group, and ParseSpawnItem walks from it.
    if (const uint32_t id = RecordWord(BUCK_REC_FIRSTLINK, 0); id != 0)
        ParseSpawnItem(zSceneFindObject(id));

    const int32_t mode = static_cast<int32_t>(RecordWord(BUCK_REC_MODE, 0));
    // Any mode outside continuous..burst falls back to continuous.
    sp.mode = mode >= SM_MODE_CONTINUOUS && mode <= SM_MODE_BURST ? mode : SM_MODE_CONTINUOUS;
    // The limit replaces the -1 set above, and becomes 0 when the record lacks the word.
    sp.max_spawn = static_cast<int32_t>(RecordWord(BUCK_REC_LIMIT, 0));
    sp.cnt_burst = 0;
    float interval = kDefaultInterval;
    uint32_t bits = 0;
    // The record stores the interval as float bits. The default therefore goes through RecordWord
    // as its bit pattern and comes back unchanged when the word is missing.
    std::memcpy(&bits, &interval, 4);
    bits = RecordWord(BUCK_REC_INTERVAL, bits);
    std::memcpy(&interval, &bits, 4);
    // A negative interval (and one that is no number) takes the default.
    sp.tym_delay = interval >= 0.0f ? interval : kDefaultInterval;
}

void zNMEBuckotron::ParseSpawnItem(xBase* item) {
    if (spawner == nullptr || item == nullptr)
        return;
    // Links may lead back to what was already taken (a group holding itself, enemies naming
    // each other): each object is visited once, over an explicit stack, never by recursion.
    constexpr int32_t kMaxSeen = 4 * (SM_MAX_SPAWNPOINTS + SM_MAX_CHILDREN);
    // kMaxSeen bounds both arrays. Once either is full, further objects are dropped rather than
    // visited.
    const xBase* seen[kMaxSeen];
    int32_t nSeen = 0;
    xBase* stack[kMaxSeen];
    int32_t top = 0;
    stack[top++] = item;
    while (top > 0) {
        xBase* obj = stack[--top];
        bool visited = false;
        for (int32_t i = 0; i < nSeen && !visited; i++)
            visited = seen[i] == obj;
        if (visited || nSeen >= kMaxSeen)
            continue;
        seen[nSeen++] = obj;

        // Move points become spawn points. An enemy becomes a child and its own first link is
        // followed, so a chain of enemies naming each other is taken up to the bound. Each item of
        // a group is walked in turn.
        if (xMovePoint* mp = xMovePointFromBase(obj)) {
            spawner->AddSpawnPoint(static_cast<zMovePoint*>(mp));
        } else if (zNMECommonIsEnemy(reinterpret_cast<const xEnt*>(obj))) {
            zNMECommon* nme = zNMECommonFromEnt(reinterpret_cast<xEnt*>(obj));
            spawner->AddSpawnNPC(nme);
            if (const uint32_t id = firstLinkOf(nme); id != 0 && top < kMaxSeen)
                if (xBase* next = zSceneFindObject(id))
                    stack[top++] = next;
        } else if (obj->kind == &xGroupKind) {
            xGroup* g = reinterpret_cast<xGroup*>(obj);
            const uint32_t n = xGroupGetCount(g);
            // Pushed last to first, so the items are taken in their order.
            for (uint32_t i = n; i > 0; i--) {
                if (top >= kMaxSeen)
                    break;
                if (xBase* m = xGroupGetItemPtr(g, i - 1))
                    stack[top++] = m;
            }
        }
    }
}

void zNMEBuckotron::Reset() {
    zNMECommon::Reset();
    if (spawner != nullptr) {
        zNMESpawner& sp = *spawner;
        sp.cnt_spawned = 0;
        sp.state = SM_STATE_START;
        sp.cnt_cleanup = 0;
        sp.cnt_burst = 0;
        // Every flag from the last run except SM_FLAG_TAKEN is dropped before 0x8 is set.
        sp.flg_spawner = (sp.flg_spawner & SM_FLAG_TAKEN) | 0x8u;
        for (SMNPCList* l : {&sp.ready, &sp.active}) {
            // Children listed as ready or active are handed back as available before both lists
            // are zeroed. The SM_MAX_CHILDREN test guards against a count larger than the array.
            for (int32_t i = 0; i < l->cnt && i < SM_MAX_CHILDREN; i++)
                if (l->list[i] != nullptr)
                    l->list[i]->status = SM_NPC_AVAILABLE;
            std::memset(l->list, 0, sizeof(l->list));
            l->cnt = 0;
        }
        std::memset(sp.occupant, 0, sizeof(sp.occupant));
        // Each pooled child whose first followed move point is one of the spawn points is given it
        // again as its preferred point.
        for (SMNPCStatus& c : sp.npcpool) {
            if (c.npc == nullptr)
                continue;
            zMovePoint* first = c.npc->MvptFirstFollow();
            for (SMSPStatus& s : sp.sppool)
                if (first != nullptr && s.sp == first)
                    c.sp_prefer = first;
        }
    }
    flg_vuln = DfltVulnFlags();
    // Bit 0 of the record's flags word pauses the spawner at each reset; a record without that
    // word leaves it running.
    if ((RecordWord(BUCK_REC_FLAGS, 0) & 1u) != 0)
        DuploNotice(SM_NOTE_PAUSE, nullptr);
    if (psyche != nullptr) {
        // Mode 4 is restored on every reset, because zNMEGoalBuckDead::Enter sets it to 0 for an
        // absent machine.
        if (auto* dead = dynamic_cast<zNMEGoalDead*>(psyche->FindGoal(NME_GOAL_BUCK_DEAD)))
            dead->mode = 4;
        // Returns to running unless already there, so a reset during dying or dead restarts the
        // machine.
        if (psyche->GIDOfActive() != NME_GOAL_BUCK_RUNNING)
            psyche->GoalSet(NME_GOAL_BUCK_RUNNING, 1);
    }
}

void zNMEBuckotron::BUpdate(xVec3* pos) {
    Buckotron::bnd_info.UpdateBound(&ent.bound, this, pos);
}

void zNMEBuckotron::Process(float dt) {
    if (spawner != nullptr) {
        zNMESpawner& sp = *spawner;
        // Child cleanup runs even while the spawner is paused; only the timer and the mode update
        // stop.
        if ((sp.flg_spawner & SM_FLAG_KILLKIDS) != 0)
            sp.ChildCleanup(dt);
        if ((sp.flg_spawner & SM_FLAG_PAUSED) == 0) {
            // The wait timer counts down but never below -1. For example, 0.2 with dt 1.5 gives
            // -1, not -1.3.
            sp.tmr_wait = sp.tmr_wait - dt < -1.0f ? -1.0f : sp.tmr_wait - dt;
            // Burst mode, and any other mode not named here, shares the continuous update.
            switch (sp.mode) {
            case SM_MODE_WAVES:
                sp.UpdateWaveMode(dt);
                break;
            case SM_MODE_AMBUSH:
                sp.UpdateAmbushWave(dt);
                break;
            default:
                sp.UpdateContinuous(dt);
                break;
            }
        }
    }
    if (psyche != nullptr)
        psyche->Timestep(dt, nullptr);
    Common_TimerUpd(dt);
}

void zNMEBuckotron::SelfSetup() {
    xBehaveMgr* mgr = xBehaveMgr_GetSelf();
    if (mgr == nullptr)
        return;
    psyche = mgr->Subscribe(&ent.base, 0);
    if (psyche == nullptr)
        return;
    psyche->BrainBegin();
    for (int32_t gid :
         {NME_GOAL_BUCK_RUNNING, NME_GOAL_BUCK_BIRTHING, NME_GOAL_BUCK_DYING, NME_GOAL_BUCK_DEAD})
        psyche->AddGoal(gid, nullptr);
    psyche->BrainEnd();
    psyche->gid_safegoal = NME_GOAL_BUCK_RUNNING;
}

int32_t zNMEBuckotron::TypeHandleMail(NMEMsg* mail) {
    if (mail == nullptr)
        return 0;
    if (mail->kind == NME_MSG_SYSEVENT)
        return mail->dataKind == NME_DATA_SYSEVENT ? Buck_SysMail(&mail->data.sysevent) : 0;
    if (mail->kind == NME_MSG_DAMAGE) {
        if (psyche != nullptr)
            psyche->GoalSet(IsPresent() ? NME_GOAL_BUCK_DYING : NME_GOAL_BUCK_DEAD, 1);
        return 1;
    }
    return 0;
}

int32_t zNMEBuckotron::Buck_SysMail(NMESysEvent* e) {
    if (e == nullptr)
        return 0;
    switch (e->event) {
    case 3:
    case 472: {
        const int32_t answer = DfltSysEventMail(e);
        // The idle sound restarts only when the machine is present, running and not in a cutscene.
        // The default answer is returned regardless.
        if (IsPresent() && GIDOfActive() == uint32_t(NME_GOAL_BUCK_RUNNING) && !inCutscene())
            NMEZap_PlayRow(this, kSndIdle);
        return answer;
    }
    case 4:
        NMEZap_StopRow(this, kSndIdle);
        return 0;
    case 473:
        DuploNotice(SM_NOTE_PAUSE, nullptr);
        NMEZap_StopRow(this, kSndIdle);
        return 0;
    case 308:
    case 309:
    case 310:
    case 311:
    case 312:
        return 1;
    // 313 and 314 pause and resume the spawner, and 456 kills its children; 473 above also pauses
    // it while stopping the idle sound.
    case 313:
        DuploNotice(SM_NOTE_PAUSE, nullptr);
        return 1;
    case 314:
        DuploNotice(SM_NOTE_RESUME, nullptr);
        return 1;
    case 456:
        DuploNotice(SM_NOTE_KILLKIDS, nullptr);
        return 1;
    default:
        return 0;
    }
}

uint32_t zNMEBuckotron::AnimPick(int32_t gid, en_npcgspot, xGoal*) {
    switch (gid) {
    case NME_GOAL_BUCK_BIRTHING: {
        // Reads and then flips the shared flag, so births alternate right, left, right across all
        // machines together.
        const bool right = sBirthRight;
        sBirthRight = !sBirthRight;
        return BuckAnim(right ? BUCK_ANIM_ATTACK_RIGHT : BUCK_ANIM_ATTACK_LEFT);
    }
    case NME_GOAL_BUCK_DYING:
        return BuckAnim(BUCK_ANIM_DEFEAT);
    default:
        return BuckAnim(BUCK_ANIM_IDLE);
    }
}

void zNMEBuckotron::DuploNotice(int32_t note, void* data) {
    if (spawner != nullptr)
        spawner->Notify(static_cast<en_smnote>(note), data);
}

bool zNMEBuckotron::HasBone(uint32_t bone) const {
    const xModelInstance* m = ent.model;
    // The model must have matrices; when MatCapacity is nonzero, the bone must also lie below it.
    if (m == nullptr || m->Mat == nullptr || bone > m->BoneCount)
        return false;
    return m->MatCapacity == 0 || bone < m->MatCapacity;
}

// ---- Goals -----------------------------------------------------------------------------------

int32_t zNMEGoalBuckRunning::Enter(float dt, void* data) {
    if (zNMEBuckotron* buck = buckOf(this); buck != nullptr && buck->IsPresent() && !inCutscene())
        NMEZap_PlayRow(buck, kSndIdle);
    return zNMEGoalCommon::Enter(dt, data);
}

int32_t zNMEGoalBuckRunning::Exit(float, void*) {
    NMEZap_StopRow(NME(), kSndIdle);
    return 0;
}

int32_t zNMEGoalBuckRunning::GoalHandleMail(NMEMsg* mail) {
    if (mail == nullptr || mail->kind != NME_MSG_SYSEVENT || mail->dataKind != NME_DATA_SYSEVENT ||
        mail->data.sysevent.event != kEventBorn)
        return 0;
    // Birthing is pushed rather than set, which leaves running beneath it.
    if (xPsyche* psy = GetPsyche())
        psy->GoalPush(NME_GOAL_BUCK_BIRTHING, 0);
    return 1;
}

int32_t zNMEGoalBuckBirthing::Enter(float dt, void* data) {
    if (!inCutscene())
        NMEZap_PlayRow(NME(), kSndBirth);
    return zNMEGoalPushAnim::Enter(dt, data);
}

int32_t zNMEGoalBuckBirthing::Process(en_trantype* kind, float dt, void* data) {
    zNMEBuckotron* buck = buckOf(this);
    // Without the nozzle bone no bubbles trail, but the birthing animation still runs.
    if (buck != nullptr && buck->HasBone(BUCK_BONE_NOZZLE)) {
        xVec3 nozzle{};
        xModelGetBoneLocation(nozzle, *buck->ent.model, BUCK_BONE_NOZZLE);
        zFX_SpawnBubbleTrail(&nozzle, 3);
    }
    return zNMEGoalPushAnim::Process(kind, dt, data);
}

int32_t zNMEGoalBuckDying::Enter(float dt, void* data) {
    if (zNMEBuckotron* buck = buckOf(this)) {
        buck->DuploNotice(SM_NOTE_STOP, nullptr);
        NMEZap_StopRow(buck, kSndIdle);
        if (buck->IsPresent() && !inCutscene())
            NMEZap_PlayRow(buck, kSndDefeat);
    }
    return zNMEGoalCommon::Enter(dt, data);
}

int32_t zNMEGoalBuckDying::Process(en_trantype* kind, float dt, void* data) {
    zNMEBuckotron* buck = buckOf(this);
    if (buck == nullptr)
        return zNMEGoalCommon::Process(kind, dt, data);
    const xAnimSingle* single = buck->AnimCurSingle();
    const float time = single != nullptr ? single->Time : 0.0f;
    // Switches to dead on the step that would reach the animation's end. For example, time 1.9
    // plus dt 0.2 against a duration of 2.0 switches now.
    if (time + dt >= buck->AnimDuration(nullptr)) {
        *kind = GOAL_TRAN_SET;
        return NME_GOAL_BUCK_DEAD;
    }
    FuriousBubbles(buck, dt);
    return zNMEGoalCommon::Process(kind, dt, data);
}

void zNMEGoalBuckDying::FuriousBubbles(zNMEBuckotron* buck, float) {
    const xMat4x3* m = buck->ent.model != nullptr ? buck->ent.model->Mat : nullptr;
    const xAnimSingle* single = buck->AnimCurSingle();
    const float dur = buck->AnimDuration(nullptr);
    if (m == nullptr || single == nullptr || !(dur >= 0.00001f))
        return;
    // Progress p runs from 0 to 1. The angle starts at pi and turns three full times, while the
    // height falls from 5 as (1-p)^3; p 0.5 gives a height of 0.625.
    float p = single->Time / dur;
    p = p < 0.0f ? 0.0f : (p > 1.0f ? 1.0f : p);
    const float a = xDangleClamp(kPi - 3.0f * kTwoPi * p);
    const float q = 1.0f - p;
    const float h = kSpiralHeight * q * q * q;
    const xVec3 from = m->pos + xVec3{0.0f, h, 0.0f};
    // The trail's end lies 5 units out along angle a in the model's right/at plane, so each trail
    // is a spoke from the falling centre.
    const xVec3 to = from + (m->right * std::sin(a) - m->at * std::cos(a)) * kSpiralHeight;
    zFX_SpawnBubbleTrail(&from, &to, 16, nullptr, nullptr);
}

int32_t zNMEGoalBuckDying::Exit(float, void*) {
    zNMEBuckotron* buck = buckOf(this);
    if (buck == nullptr || !buck->IsPresent())
        return 0;
    // Only a present machine explodes: the death effects fire first, then a hazard starts 1.1
    // above the model's position.
    buck->DeathFXKick();
    const xMat4x3* m = buck->ent.model != nullptr ? buck->ent.model->Mat : nullptr;
    if (m == nullptr)
        return 0;
    zNMEHazard* h = HAZ_Acquire();
    if (h == nullptr)
        return 0;
    // A hazard that cannot take the BUCK_HAZ_BUCKOBOOM setup is discarded unused.
    if (h->ConfigHelper(BUCK_HAZ_BUCKOBOOM) == 0) {
        h->Discard();
        return 0;
    }
    h->owner = &buck->ent.base;
    const xVec3 at = m->pos + Buckotron::Explode::vec_offset;
    h->Start(&at, 0.0f);
    return 0;
}

int32_t zNMEGoalBuckDead::Enter(float dt, void* data) {
    if (zNMECommon* nme = NME(); nme != nullptr && !nme->IsPresent())
        mode = 0;
    return zNMEGoalDead::Enter(dt, data);
}
