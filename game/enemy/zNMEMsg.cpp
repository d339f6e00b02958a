/*
 * Carries mail to enemies, at once or after a delay. A fixed pool of records is linked into a free
 * list. A delayed send copies the mail into a free record and appends it to the queue, and
 * Timestep later delivers it through zNMEMsg_Deliver, which finds the receiver by id. Every
 * delivery offers the mail to the current goal, then the class, then the default handler. The area
 * operations walk the NPC manager's list and filter by flags, type ranges and distance, while
 * g_lockarea and sYelling drop a nested notice or yell. ExplodeCollideData turns a blast's grid
 * walk into damage mail for base type 43 and an event 58 for the other listed types.
 */
#include "game/enemy/zNMEMsg.h"

#include "core/base/xBaseKind.h"
#include "core/collision/xCollide.h"
#include "core/collision/xGrid.h"
#include "core/collision/xQuickCull.h"
#include "core/entity/xEnt.h"
#include "core/model/xModel.h"
#include "game/event/zEvent.h"
#include "game/enemy/goals/zNMEGoals.h"
#include "game/enemy/zNMECommon.h"
#include "game/npc/zNPCMgr.h"
#include "game/zGlobals.h"

#include <cmath>
#include <cstring>

int32_t g_lockarea = 0;

namespace {

// The pool of delayed mail and the queue of what waits, in the order it was queued.
struct zNMEPostOffice {
    // Records not handed out are chained through their link field from freeList.
    NMEMsg pool[NME_POST_CAPACITY];
    NMEMsg* freeList;
    NMEMsg* queue[NME_POST_CAPACITY];
    // The live entries are queue[0, queued), oldest first.
    int32_t queued;
};
// Zero-initialised, so until SceneReset runs the free list is null and every delayed send is
// delivered at once.
zNMEPostOffice g_postoffice{};
// Set during a yell, so a Boo that yells again returns at once.
bool sYelling = false;

// Where an enemy stands: its model's position, else its bound's centre.
xVec3 nmePos(const zNMECommon* nme) {
    const xEnt& e = nme->ent;
    if (e.model != nullptr && e.model->Mat != nullptr)
        return e.model->Mat->pos;
    return e.bound.sph.center;
}

bool modelHidden(const zNMECommon* nme) {
    return nme->ent.model != nullptr && (nme->ent.model->Flags & XMODEL_HIDDEN) != 0;
}

// The area operations skip enemies with base flag 0x40; only AreaNotify with NME_AREA_NOUPDATE
// lets them through.
bool skipsUpdate(const zNMECommon* nme) {
    return (nme->ent.base.baseFlags & 0x40) != 0;
}

// Both bounds are inclusive: inRange(52, 47, 52) is true.
bool inRange(int32_t t, int32_t lo, int32_t hi) {
    return t >= lo && t <= hi;
}

// Null when the player, its model or its matrix is missing; callers then fall back to another
// centre.
const xVec3* playerPos() {
    const xEnt* p = globals.player.ent;
    if (p == nullptr || p->model == nullptr || p->model->Mat == nullptr)
        return nullptr;
    return &p->model->Mat->pos;
}

// Every enemy of the NPC manager's list, in list order.
template <typename F> void forEachEnemy(F op) {
    st_XORDEREDARRAY* list = zNPCMgr_GetNPCList();
    if (list == nullptr)
        return;
    for (int i = 0; i < list->cnt; i++) {
        // Null entries are skipped; a null list visits nothing.
        auto* b = static_cast<zNPC::base*>(list->list[i]);
        if (b != nullptr)
            op(static_cast<zNMECommon*>(b));
    }
}

zNMECommon* findEnemy(uint32_t id) {
    zNPCMgr* mgr = zNPCMgrSelf();
    if (mgr == nullptr)
        return nullptr;
    zNPC::base* b = mgr->FindNPC(id);
    // Null for an unknown id, and for a character whose enemyOf is null.
    if (b == nullptr || zNPC::enemyOf(&b->ent.base) == nullptr)
        return nullptr;
    return static_cast<zNMECommon*>(b);
}

// Offers the mail to the enemy's current goal, class and default.
int32_t offer(NMEMsg* mail, zNMECommon* nme) {
    if (nme->psyche != nullptr) {
        xGoal* g = nme->psyche->GetCurGoal();
        // Only the enemy goals take mail; their ids are the rows of the goal table.
        if (g != nullptr && zNMEGoals_Row(g->GetID()) != nullptr &&
            static_cast<zNMEGoalCommon*>(g)->GoalHandleMail(mail) != 0)
            return 1;
    }
    // The first non-zero handler ends the offer; the default handler's result is returned as it
    // is.
    if (nme->TypeHandleMail(mail) != 0)
        return 1;
    return nme->DfltHandleMail(mail);
}

} // namespace

int32_t zNMEMsg_Deliver(NMEMsg* mail, zNMECommon* receiver) {
    if (mail == nullptr)
        return 0;
    // An explicit receiver wins; the mail's receiver id is not checked against it.
    if (receiver == nullptr)
        receiver = findEnemy(mail->receiver);
    if (receiver == nullptr)
        return 0;
    return offer(mail, receiver);
}

void zNMEMsg_SendMsg(NMEMsg* mail, zNMECommon* receiver, float delay) {
    if (mail == nullptr)
        return;
    zNMEPostOffice& po = g_postoffice;
    // Queued only with a delay above 0, a free record and room in the queue. A delay of 0.5 with
    // 64 mails waiting is delivered now.
    if (delay > 0.0f && po.freeList != nullptr && po.queued < NME_POST_CAPACITY) {
        NMEMsg* m = po.freeList;
        po.freeList = m->link;
        *m = *mail;
        // The copied link still pointed into the free list.
        m->link = nullptr;
        m->delay = delay;
        po.queue[po.queued++] = m;
        return;
    }
    zNMEMsg_Deliver(mail, receiver);
}

void zNMEMsg_SendMsg(en_npcmsg kind, zNMECommon* receiver, float) {
    if (receiver == nullptr)
        return;
    // Built per call: a handler that sends again gets a record of its own.
    NMEMsg mail{};
    mail.kind = kind;
    mail.receiver = receiver->ent.base.id;
    mail.sender = 0;
    mail.dataKind = NME_DATA_NONE;
    zNMEMsg_Deliver(&mail, receiver);
}

void zNMEMsg_AreaNotify(zNMECommon* sender, NMEMsg* mail, float radius, int32_t flags,
                        const int32_t* types) {
    if (mail == nullptr)
        return;
    xVec3 centre{0.0f, 0.0f, 0.0f};
    const xVec3* pp = playerPos();
    if ((flags & NME_AREA_ONPLAYER) != 0 && pp != nullptr)
        centre = *pp;
    else if (sender != nullptr)
        centre = nmePos(sender);
    // A payload already present is kept. The caller's mail is changed in place.
    if (mail->dataKind == NME_DATA_NONE) {
        mail->dataKind = NME_DATA_AREA;
        mail->data.area.sender = sender;
        mail->data.area.pos = centre;
    }
    // A null list or a leading 0 means any type.
    const bool anyType = types == nullptr || types[0] == 0;
    const float r2 = radius * radius;
    forEachEnemy([&](zNMECommon* nme) {
        if ((flags & NME_AREA_NOUPDATE) == 0 && skipsUpdate(nme))
            return;
        if ((flags & NME_AREA_SENDER) == 0 && nme == sender)
            return;
        // The same-type test needs a sender; without one it is passed.
        if ((flags & NME_AREA_SAMETYPE) != 0 && sender != nullptr && sender->typeId != nme->typeId)
            return;
        const int32_t t = nme->typeId;
        if (!anyType) {
            bool listed = false;
            for (const int32_t* p = types; *p != 0; p++)
                listed = listed || *p == t;
            if (!listed)
                return;
        }
        // Without NME_AREA_ANYTYPE the type must fall in a range whose flag is set. Type 70 with
        // only NME_AREA_TIKIS is dropped.
        if ((flags & NME_AREA_ANYTYPE) == 0) {
            const bool tiki = inRange(t, 47, 52) && (flags & NME_AREA_TIKIS) != 0;
            const bool robot = inRange(t, 66, 87) && (flags & NME_AREA_ROBOTS) != 0;
            const bool friendly = inRange(t, 101, 103) && (flags & NME_AREA_FRIENDS) != 0;
            if (!tiki && !robot && !friendly)
                return;
        }
        if ((flags & NME_AREA_DEAD) == 0 && nme->IsAlive() == 0)
            return;
        const xVec3 p = nmePos(nme);
        // The height band is a fixed 2.0 whatever the radius.
        if (std::fabs(p.y - centre.y) > 2.0f)
            return;
        const float dx = p.x - centre.x, dz = p.z - centre.z;
        // Compared squared. With radius 3, dx 2 and dz 2 give 8 ≤ 9, so the enemy passes.
        if (dx * dx + dz * dz > r2)
            return;
        // Rewritten per enemy, so afterwards the mail holds the last receiver's id.
        mail->receiver = nme->ent.base.id;
        offer(mail, nme);
    });
}

void zNMEMsg_AreaNotify(zNMECommon* sender, en_npcmsg kind, float radius, int32_t flags,
                        int32_t type) {
    // A notice raised by a handler during this delivery returns here.
    if (g_lockarea != 0)
        return;
    g_lockarea = 1;
    NMEMsg mail{};
    mail.kind = kind;
    mail.sender = sender != nullptr ? sender->ent.base.id : NME_SENDER_FAKE;
    mail.receiver = 0;
    mail.dataKind = NME_DATA_NONE;
    // A type of 0 makes the list empty, which means any type.
    const int32_t types[2] = {type, 0};
    zNMEMsg_AreaNotify(sender, &mail, radius, flags, types);
    g_lockarea = 0;
}

void zNMEMsg_AreaNMEYellBoo(zNMECommon* yeller, float radius, const xVec3* centre) {
    if (sYelling)
        return;
    sYelling = true;
    xVec3 c{0.0f, 0.0f, 0.0f};
    if (centre != nullptr)
        c = *centre;
    else if (yeller != nullptr)
        c = yeller->ent.bound.sph.center;
    const float r2 = radius * radius;
    forEachEnemy([&](zNMECommon* nme) {
        if (nme == yeller || skipsUpdate(nme) || (nme->status & NME_STAT_ACTIVE) == 0 ||
            modelHidden(nme) || !inRange(nme->typeId, 66, 87))
            return;
        const xVec3 d = nmePos(nme) - c;
        // A 3-D sphere, unlike AreaNotify's height band and disc.
        if (d.x * d.x + d.y * d.y + d.z * d.z > r2)
            return;
        nme->Boo(yeller);
    });
    sYelling = false;
}

void zNMEMsg_AreaNMEExplode(zNMECommon* bomber, float radius, const xVec3* centre, float speed) {
    xVec3 c{0.0f, 0.0f, 0.0f};
    if (centre != nullptr)
        c = *centre;
    else if (bomber != nullptr)
        c = bomber->ent.bound.sph.center;
    // Turns a near-zero speed into -1, which later gives a delay of -1 and so an immediate
    // delivery.
    if (speed < 0.00001f)
        speed = -1.0f;
    const float r2 = radius * radius;
    forEachEnemy([&](zNMECommon* nme) {
        if (nme == bomber || !xEntIsVisible(&nme->ent) || skipsUpdate(nme) || modelHidden(nme))
            return;
        // Both vulnerability bits must be set.
        if ((nme->flg_vuln & NME_VULN_ANY) == 0 || (nme->flg_vuln & NME_VULN_BLAST) == 0)
            return;
        const xVec3 p = nmePos(nme);
        const xVec3 off = p - c;
        const float d2 = off.x * off.x + off.y * off.y + off.z * off.z;
        if (d2 > r2 || nme->IsAlive() == 0)
            return;
        // Points from the enemy toward the blast centre.
        xVec3 dir = c - p;
        const float len = std::sqrt(d2);
        if (len > 0.00001f) {
            dir = dir * (1.0f / len);
        } else if (std::fabs(dir.x) > std::fabs(dir.z)) {
            dir = {dir.x > 0.0f ? 1.0f : -1.0f, 0.0f, 0.0f};
        } else {
            dir = {0.0f, 0.0f, dir.z > 0.0f ? 1.0f : -1.0f};
        }
        // Tikis take the damage at once, with no mail and no delay.
        if (inRange(nme->typeId, 47, 52)) {
            nme->Damage(23, nullptr, &dir, -1, 1);
            return;
        }
        // A record per enemy: a handler may post mail of its own.
        NMEMsg mail{};
        mail.kind = NME_MSG_DAMAGE;
        mail.sender = bomber != nullptr ? bomber->ent.base.id : 0;
        mail.receiver = nme->ent.base.id;
        mail.dataKind = NME_DATA_DAMAGE;
        mail.data.damage.kind = 23;
        mail.data.damage.attacker = bomber != nullptr ? &bomber->ent.base : nullptr;
        mail.data.damage.vec = dir;
        mail.data.damage.amount = -1;
        mail.data.damage.level = 0;
        // A length of 6 at speed 12 queues the mail for 0.5 s; with speed -1 the delay is -1 and
        // the mail goes out now.
        const float delay = len > 0.0f && speed > 0.0f ? len / speed : -1.0f;
        zNMEMsg_SendMsg(&mail, nme, delay);
    });
}

void zNMEMsg_AreaPlayerStun(float stunTime, float radius, const xVec3* centre) {
    xVec3 c{0.0f, 0.0f, 0.0f};
    if (centre != nullptr)
        c = *centre;
    else if (const xVec3* pp = playerPos())
        c = *pp;
    // One record serves every robot; only its receiver changes.
    NMEMsg mail{};
    mail.kind = NME_MSG_STUN;
    mail.sender = 0;
    mail.dataKind = NME_DATA_STUN;
    mail.data.stun.tym_stuntime = stunTime;
    const float r2 = radius * radius;
    forEachEnemy([&](zNMECommon* nme) {
        if (skipsUpdate(nme) || (nme->status & NME_STAT_ACTIVE) == 0 || modelHidden(nme) ||
            (nme->flg_vuln & NME_VULN_STUN) == 0)
            return;
        const int32_t t = nme->typeId;
        // Robots 66–87, types 95–98 and type 100.
        if (!inRange(t, 66, 87) && !inRange(t, 95, 98) && t != 100)
            return;
        const xVec3 p = nmePos(nme);
        // Here the height band equals the radius.
        if (std::fabs(p.y - c.y) > radius)
            return;
        const float dx = p.x - c.x, dz = p.z - c.z;
        if (dx * dx + dz * dz > r2)
            return;
        mail.receiver = nme->ent.base.id;
        offer(&mail, nme);
    });
}

// ---- The module ------------------------------------------------------------------------

void zMODMessage::Timestep(float dt) {
    zNMEPostOffice& po = g_postoffice;
    // Walked from the newest entry down, so mail a handler appends is not visited this frame.
    for (int32_t i = po.queued - 1; i >= 0; i--) {
        NMEMsg* m = po.queue[i];
        m->delay -= dt;
        // The clamp bounds how far a long frame drives the delay below zero.
        if (m->delay < -1.0f)
            m->delay = -1.0f;
        // Due once the delay drops below 0. A delay of 0.01 with dt 0.016 falls due on the first
        // frame.
        if (m->delay >= 0.0f)
            continue;
        // Out of the queue before delivery: a handler may queue mail of its own.
        for (int32_t j = i; j + 1 < po.queued; j++)
            po.queue[j] = po.queue[j + 1];
        po.queued--;
        // Delivered from a local copy, since the record is already back on the free list for the
        // handler to reuse.
        NMEMsg mail = *m;
        m->link = po.freeList;
        po.freeList = m;
        mail.link = nullptr;
        zNMEMsg_Deliver(&mail, nullptr);
        // Keeps i inside the queue if delivery shrank it.
        if (i > po.queued)
            i = po.queued;
    }
}

void zMODMessage::SceneReset() {
    zNMEPostOffice& po = g_postoffice;
    std::memset(static_cast<void*>(po.pool), 0, sizeof(po.pool));
    // Linked in index order, so the last record is handed out first.
    po.freeList = nullptr;
    for (NMEMsg& m : po.pool) {
        m.link = po.freeList;
        po.freeList = &m;
    }
    // Queued records are simply dropped; no mail goes out.
    po.queued = 0;
}

// Clears both guards and builds the pool through a temporary module object.
void zNMEMsg_Startup() {
    g_lockarea = 0;
    sYelling = false;
    zMODMessage reset;
    reset.SceneReset();
}

int32_t zNMEMsg_QueueCount() {
    return g_postoffice.queued;
}

// ---- Explosions and the world's objects ------------------------------------------------------

int32_t ExplodeCollideData::operator()(xEnt& ent) {
    constexpr uint8_t kCheckedByEnemies = 0x08;
    constexpr uint8_t kModelLevel = 5;
    // Only what enemies collide with (its checked-by byte), against its model when it
    // collides at the model's level.
    if (&ent == bomber || (ent.collCheckMask & kCheckedByEnemies) == 0)
        return 1;
    xCollis c = {};
    // Starts far away so that any reported hit counts.
    c.dist = 1e38f;
    if (ent.collisionLevel == kModelLevel && ent.model != nullptr)
        xBoundHitsModel(&bound, ent.model, &c, 1, 3.14159265f / 4.0f);
    else
        xBoundHitsBound(&bound, &ent.bound, &c);
    // Flag bit 1 marks a hit.
    if ((c.flags & 1) == 0)
        return 1;
    static const uint8_t kHitTypes[] = {6, 11, 12, 18, 23, 98, 24, 27, 43, 47, 0};
    // An object without a kind gets type 0, which the zero-terminated list cannot match, so it is
    // skipped.
    const uint8_t bt = ent.base.kind != nullptr ? ent.base.kind->baseType : 0;
    bool listed = false;
    for (const uint8_t* t = kHitTypes; *t != 0 && !listed; t++)
        listed = *t == bt;
    if (!listed)
        return 1;
    if (bt == 43) {
        float delay = -1.0f;
        if (ent.model != nullptr && ent.model->Mat != nullptr) {
            const xVec3 off = ent.model->Mat[0].pos - bound.sph.center;
            const float d = off.length();
            // Without a model, or with a speed or distance this small, the delay stays -1 and the
            // mail goes out now. A distance of 4 at speed 8 gives 0.5 s.
            if (speed > 0.00001f && d > 0.1f) {
                // The damage direction points from the blast centre to the object.
                mail.data.damage.vec = off * (1.0f / d);
                delay = d / speed;
            }
        }
        mail.receiver = ent.base.id;
        // A null receiver, so the enemy is found by the mail's id.
        zNMEMsg_SendMsg(&mail, nullptr, delay);
        return 1;
    }
    static const float kHitParam[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    zEntEvent(bomber != nullptr ? &bomber->base : nullptr, 0, &ent.base, 58, kHitParam,
              xParamWidget::none(), 0, FORCE_EVENT_ALWAYS);
    return 1;
}

void zNMEMsg_ExplodeObjects(xEnt* bomber, float radius, const xVec3& centre) {
    // Zeroed, so the mail has kind 0 and no payload.
    ExplodeCollideData data{};
    data.bomber = bomber;
    data.speed = -1.0f;
    data.bound.type = XBOUND_TYPE_SPHERE;
    data.bound.sph.center = centre;
    data.bound.sph.r = radius;
    const xSphere sph = {centre, radius};
    xQuickCullForSphere(&xqc_def_ctrl, &data.bound.qcd, &sph);
    // A null entity keeps the walk going; otherwise the callback's result decides.
    auto cb = [&data](xEnt* e) { return e == nullptr || data(*e) != 0; };
    xGridCheckBound(colls_grid, data.bound, data.bound.qcd, cb);
}
