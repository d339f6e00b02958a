#include "game/entity/zThrown.h"

#include "core/entity/xEnt.h"
#include "core/event/xEvent.h"
#include "core/model/xModel.h"
#include "core/str/xString.h"
#include "game/event/zEvent.h"
#include "game/player/zEntPlayer.h"
#include "game/zGlobals.h"

#include <cstring>

namespace {

// A row of the throwable models: the model's asset name, whether it is fruit (which has a
// lifetime and stacks) and how high a fruit stacked on it sits; the hashes are filled in
// when first needed.
struct ThrowableModel {
    const char* name;
    bool fruit;
    float stackHeight;
    uint32_t hash;
    uint32_t minfHash;
};

ThrowableModel sModels[] = {
    {"__default__", false, 0.0f, 0, 0},        {"reallybigrock", false, 0.0f, 0, 0},
    {"b3_roof_chunk_sm_a", false, 0.0f, 0, 0}, {"b3_roof_chunk_sm_b", false, 0.0f, 0, 0},
    {"b3_roof_chunk_sm_c", false, 0.0f, 0, 0}, {"b3_roof_chunk_sm_d", false, 0.0f, 0, 0},
    {"b3_roof_chunk_sm_e", false, 0.0f, 0, 0}, {"b3_roof_chunk_sm_f", false, 0.0f, 0, 0},
    {"crate_wood_bind", false, 0.0f, 0, 0},    {"crate_explode_bind", false, 0.0f, 0, 0},
    {"crate_steel_bind", false, 0.0f, 0, 0},   {"fruit_freezy", true, 0.77f, 0, 0},
    {"fruit_freezy_bind", true, 0.77f, 0, 0},  {"fruit_glow_blue", true, 0.92f, 0, 0},
    {"fruit_glow_green", true, 0.92f, 0, 0},   {"fruit_glow_orange", true, 0.92f, 0, 0},
    {"fruit_glow_red", true, 0.92f, 0, 0},     {"fruit_glow_yellow", true, 0.92f, 0, 0},
    {"fruit_throw", true, 0.92f, 0, 0},        {"fruit_throw_bind", true, 0.92f, 0, 0},
};
constexpr int32_t kModelCount = static_cast<int32_t>(sizeof(sModels) / sizeof(sModels[0]));
bool sHashed = false;

// A fruit killed by a touch expires on its next update.
constexpr float KILLED_LIFETIME = 1e-6f;
// An expired fruit waits at home this small, uncollidable, and grows back in half a second.
constexpr float GROWN_OUT = 1e-5f;
constexpr float REGROW_TIME = 0.5f;
// It waits while the player stands this close to its home.
constexpr float REGROW_CLEARANCE = 1.4f;
// What the player's collision tests an entity with, and the base flag that keeps an
// object updated however far from the camera.
constexpr uint8_t COLL_PLAYER = 0x10;
constexpr uint16_t BASE_ALWAYS_UPDATE = 0x80;

// The fruit's flashing as its lifetime runs out: (seconds left, colour multiplier), linearly
// between the pairs.
struct FlashStep {
    float time;
    float colour;
};
constexpr FlashStep kFruitPattern[] = {{6.0f, 1.0f}, {3.2f, 0.3f},  {3.0f, 1.0f},
                                       {2.2f, 0.3f}, {2.0f, 1.0f},  {1.2f, 0.3f},
                                       {1.0f, 1.0f}, {0.0f, 0.15f}, {-1.0f, 0.0f}};

struct zThrownStruct {
    xEnt* ent;
    xEnt* below;                           // the fruit this one rests on
    xEnt* stackTarget;                     // the fruit it was thrown onto
    void (*update)(xEnt*, xScene*, float); // the entity's own update, given back on release
    float lifetime;                        // seconds; 0 none
    const ThrowableModel* row;
    uint16_t resetFlag; // the entity's base-flag bit 0x10 when taken over
    int32_t inFlight;
    int32_t powered;
    xEntFrame frame; // lent to an entity that has no frame of its own
};

zThrownStruct sList[ZTHROWN_MAX];
float sFruitLifetime = 15.0f;

void hashModels() {
    if (sHashed)
        return;
    for (ThrowableModel& m : sModels) {
        m.hash = xStrHash(m.name);
        m.minfHash = xStrHashCat(m.hash, ".MINF");
    }
    sHashed = true;
}

// The row the entity's model matches, searching from row 1 (row 0 is only a fallback).
const ThrowableModel* findRow(const xEnt* ent) {
    if (ent == nullptr || ent->asset == nullptr)
        return nullptr;
    hashModels();
    const uint32_t id = ent->asset->modelInfoID;
    if (id == 0)
        return nullptr;
    for (int32_t i = 1; i < kModelCount; i++)
        if (sModels[i].hash == id || sModels[i].minfHash == id)
            return &sModels[i];
    return nullptr;
}

zThrownStruct* findRecord(const xEnt* ent) {
    if (ent == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < zThrownCount && i < ZTHROWN_MAX; i++)
        if (sList[i].ent == ent)
            return &sList[i];
    return nullptr;
}

void setColour(xEnt* ent, float c) {
    if (xModelInstance* m = ent->model) {
        m->RedMultiplier = c;
        m->GreenMultiplier = c;
        m->BlueMultiplier = c;
    }
}

void setScale(xEnt* ent, float s) {
    if (xModelInstance* m = ent->model)
        m->Scale = {s, s, s};
}

float flashColour(float left) {
    if (left > kFruitPattern[0].time)
        return 1.0f;
    int32_t i = 0;
    while (kFruitPattern[i + 2].time >= 0.0f && left < kFruitPattern[i + 1].time)
        i++;
    const FlashStep& a = kFruitPattern[i];
    const FlashStep& b = kFruitPattern[i + 1];
    if (a.time == b.time)
        return b.colour;
    const float f = (a.time - left) / (a.time - b.time);
    return a.colour + f * (b.colour - a.colour);
}

// The fruit bursts: it goes back home, tiny and uncollidable, to grow back later; whatever
// rested on it falls.
void expire(zThrownStruct& r) {
    xEnt* ent = r.ent;
    r.lifetime = 0.0f;
    setColour(ent, 1.0f);
    zPlayerGlobals& p = globals.player;
    if (p.carryEnt == ent) {
        p.carryEnt = nullptr;
        gReticleTarget[0] = nullptr;
    }
    for (xEnt*& t : gReticleTarget)
        if (t == ent)
            t = nullptr;
    // hook: until the fruit's shrapnel is built, the burst shows nothing
    if (ent->asset != nullptr)
        xEntReset(ent);
    zEntEvent(&ent->base, 0, &ent->base, XEVENT_COLLISION_VISIBLE_ON, nullptr, xParamWidget::none(),
              0, FORCE_EVENT_IF_ENABLED);
    setScale(ent, GROWN_OUT);
    ent->collCheckMask &= static_cast<uint8_t>(~COLL_PLAYER);
    ent->base.baseFlags &= static_cast<uint16_t>(~XBASE_KEEP);
    for (uint32_t i = 0; i < zThrownCount; i++) {
        zThrownStruct& o = sList[i];
        if (o.below == ent)
            o.below = nullptr; // falls, once thrown objects fly
        if (o.stackTarget == ent)
            o.stackTarget = nullptr;
    }
}

// One frame of a fruit's lifetime; true when it expired.
bool runLifetime(zThrownStruct& r, float dt) {
    if (r.lifetime == 0.0f)
        return false;
    r.lifetime -= dt;
    if (r.lifetime <= 0.0f) {
        expire(r);
        return true;
    }
    setColour(r.ent, flashColour(r.lifetime));
    return false;
}

void release(uint32_t index) {
    zThrownStruct& r = sList[index];
    xEnt* ent = r.ent;
    ent->update = r.update;
    ent->base.baseFlags &= static_cast<uint16_t>(~BASE_ALWAYS_UPDATE);
    if (ent->frame == &r.frame)
        ent->frame = nullptr;
    setColour(ent, 1.0f);
    ent->base.baseFlags =
        static_cast<uint16_t>((ent->base.baseFlags & ~XBASE_KEEP) | (r.resetFlag & XBASE_KEEP));
    const bool fruit = r.row != nullptr && r.row->fruit;
    // The last record fills the gap; a frame it lends moves with it.
    zThrownStruct& last = sList[zThrownCount - 1];
    if (&last != &r) {
        const bool lent = last.ent->frame == &last.frame;
        r = last;
        if (lent)
            r.ent->frame = &r.frame;
    }
    zThrownCount--;
    // hook: until thrown enemies and boulders are built, only objects are released here
    if ((ent->flags & 0x85) == 0x1 && fruit)
        ent->collCheckMask |= COLL_PLAYER;
}

} // namespace

void zThrown_Setup(zScene*) {
    hashModels();
    sFruitLifetime = globals.player.carry.fruitLifetime;
    // hook: until thrown objects fly, the scene's throwables are not marked for the grab
}

void zThrown_Reset() {
    while (zThrownCount > 0) {
        xEnt* ent = sList[zThrownCount - 1].ent;
        release(zThrownCount - 1);
        // A fruit caught growing back is full size again.
        setScale(ent, 1.0f);
        if (ent->model != nullptr)
            ent->model->Scale.x = 0.0f;
        ent->collCheckMask |= COLL_PLAYER;
    }
}

int32_t zThrown_IsFruit(xEnt* ent, float* height) {
    const ThrowableModel* row = findRow(ent);
    if (row == nullptr || !row->fruit)
        return 0;
    if (height != nullptr)
        *height = row->stackHeight;
    return 1;
}

void zThrown_AddFruit(xEnt* ent) {
    if (zThrownStruct* r = findRecord(ent)) {
        r->below = nullptr;
        r->stackTarget = nullptr;
        ent->update = zFruit_Update;
        ent->base.baseFlags |= BASE_ALWAYS_UPDATE;
        r->powered = 0;
        r->inFlight = 0;
        return;
    }
    const ThrowableModel* row = findRow(ent);
    if (row == nullptr || !row->fruit)
        return;
    // A full list takes no more: the fruit stays where it is, outside the controller.
    if (zThrownCount >= ZTHROWN_MAX)
        return;
    zThrownStruct& r = sList[zThrownCount++];
    r = {};
    r.ent = ent;
    r.lifetime = sFruitLifetime;
    r.row = row;
    r.update = ent->update;
    r.resetFlag = ent->base.baseFlags & XBASE_KEEP;
    ent->update = zFruit_Update;
    ent->base.baseFlags |= BASE_ALWAYS_UPDATE;
    if (ent->frame == nullptr) {
        ent->frame = &r.frame;
        if (ent->model != nullptr && ent->model->Mat != nullptr)
            r.frame.transform = ent->model->Mat[0];
    }
}

int32_t zThrown_KillFruit(xEnt* ent) {
    zThrownStruct* r = findRecord(ent);
    if (r == nullptr || r->row == nullptr || !r->row->fruit)
        return 0;
    r->lifetime = KILLED_LIFETIME;
    return 1;
}

int32_t zThrown_IsStacked(xEnt* ent) {
    for (uint32_t i = 0; i < zThrownCount; i++)
        if (sList[i].below == ent || (sList[i].ent == ent && sList[i].below != nullptr))
            return 1;
    return 0;
}

void zThrown_Remove(xEnt* ent) {
    for (uint32_t i = 0; i < zThrownCount; i++) {
        if (sList[i].ent == ent) {
            release(i);
            return;
        }
    }
}

void zFruit_Update(xEnt* ent, xScene* sc, float dt) {
    zThrownStruct* r = findRecord(ent);
    xModelInstance* model = ent->model;
    if (r == nullptr || model == nullptr) {
        xEntBeginUpdate(ent, sc, dt);
        xEntEndUpdate(ent, sc, dt);
        return;
    }
    if (model->Scale.x != 0.0f) {
        // Growing back: not while the player stands at its home.
        if (model->Scale.x == GROWN_OUT) {
            const xEnt* player = globals.player.ent;
            if (player != nullptr && player->model != nullptr && model->Mat != nullptr) {
                xVec3 d = player->model->Mat->pos - model->Mat->pos;
                if (xVec3Length2(&d) < REGROW_CLEARANCE * REGROW_CLEARANCE) {
                    xEntBeginUpdate(ent, sc, dt);
                    xEntEndUpdate(ent, sc, dt);
                    return;
                }
            }
            ent->collCheckMask |= COLL_PLAYER;
        }
        const float s = model->Scale.x + dt / REGROW_TIME;
        const bool grown = s >= 1.0f;
        setScale(ent, grown ? 1.0f : s);
        if (grown)
            model->Scale.x = 0.0f; // scaling off
        xEntBeginUpdate(ent, sc, dt);
        xEntEndUpdate(ent, sc, dt);
        if (grown)
            zThrown_Remove(ent);
        return;
    }
    xEntBeginUpdate(ent, sc, dt);
    xEntEndUpdate(ent, sc, dt);
    runLifetime(*r, dt);
}
