/*
 * Keeps three free-list pools, of effect records, shake states and rotation-match states, and runs
 * each entity's effect chain. makePool threads a heap block into a list and pop hands out its
 * head. Freeing, and the shake's own removal, push a record back at the head. The three heads are
 * shared file state, so a pool's init must run before its alloc; running init again replaces the
 * head.
 */
#include "core/entity/xFFX.h"

#include "core/entity/xEnt.h"
#include "core/mem/xMemMgr.h"

#include <cmath>

namespace {

xFFX* sFFXFree;
xFFXShakeState* sShakeFree;
xFFXRotMatchState* sRotMatchFree;

// A block of count records from the level heap, threaded into a free list: record i links
// to record i - 1 and the head is the last record.
template <class T> T* makePool(uint32_t count) {
    if (count == 0)
        return nullptr;
    T* block = static_cast<T*>(xMemAlloc(gActiveHeap, count * sizeof(T), 0));
    if (block == nullptr)
        return nullptr;
    // Record 0 ends the list, so with count 3 the list runs 2, 1, 0, null.
    block[0].next = nullptr;
    for (uint32_t i = 1; i < count; i++)
        block[i].next = &block[i - 1];
    return &block[count - 1];
}

template <class T> T* pop(T*& head) {
    T* r = head;
    if (r != nullptr) {
        head = r->next;
        // Clearing next keeps a handed-out record from still pointing into the free list.
        r->next = nullptr;
    }
    return r;
}

// The chain from the tail to the head is the order of adding; chains are short, so the
// walk recurses.
void applyFrom(xFFX* f, xEnt* ent, xScene* scene, float dt) {
    if (f == nullptr)
        return;
    // Recursing to the tail first runs the earliest-added effect first, because adding pushes at
    // the head.
    applyFrom(f->next, ent, scene, dt);
    if ((f->flags & XFFX_ENABLED) && f->func != nullptr)
        f->func(ent, scene, dt, f->data);
}

} // namespace

void xFFXPoolInit(uint32_t count) {
    sFFXFree = makePool<xFFX>(count);
}

void xFFXShakePoolInit(uint32_t count) {
    sShakeFree = makePool<xFFXShakeState>(count);
}

void xFFXRotMatchPoolInit(uint32_t count) {
    sRotMatchFree = makePool<xFFXRotMatchState>(count);
}

xFFX* xFFXAlloc() {
    return pop(sFFXFree);
}

xFFXShakeState* xFFXShakeAlloc() {
    return pop(sShakeFree);
}

xFFXRotMatchState* xFFXRotMatchAlloc() {
    return pop(sRotMatchFree);
}

void xFFXShakeFree(xFFXShakeState* s) {
    if (s == nullptr)
        return;
    s->next = sShakeFree;
    sShakeFree = s;
}

int16_t xFFXAddEffect(xEnt* ent, xFFX* f) {
    f->next = ent->effects;
    ent->effects = f;
    f->flags |= XFFX_ENABLED;
    // Post-increment returns the count before the push, e.g. 0 for the first effect.
    return static_cast<int16_t>(ent->effectCount++);
}

int16_t xFFXAddEffect(xEnt* ent, xFFXFunc func, void* data) {
    xFFX* f = xFFXAlloc();
    if (f == nullptr)
        return -1;
    // Cleared so that only the enable bit, set by the inner add, is on.
    f->flags = 0;
    f->func = func;
    f->data = data;
    return xFFXAddEffect(ent, f);
}

void xFFXApply(xEnt* ent, xScene* scene, float dt) {
    applyFrom(ent->effects, ent, scene, dt);
}

void xFFXShakeUpdateEnt(xEnt* ent, xScene*, float dt, void* data) {
    xFFXShakeState* s = static_cast<xFFXShakeState*>(data);
    const float t = s->tmr + dt;
    const float value = std::sin(s->freq * t) * std::exp(s->alpha * t);
    // On the first frame nothing has been applied yet, so lval is 0 and the whole value goes on.
    if (s->tmr == 0.0f) {
        s->lval = 0.0f;
    } else if (s->tmr >= s->dur && s->lval * value < 0.0f) {
        for (xFFX** p = &ent->effects; *p != nullptr; p = &(*p)->next) {
            if ((*p)->data == data) {
                xFFX* f = *p;
                *p = f->next;
                f->next = sFFXFree;
                sFFXFree = f;
                if (ent->effectCount > 0)
                    ent->effectCount--;
                break;
            }
        }
        xFFXShakeFree(s);
        return;
    }
    if (ent->frame != nullptr)
        ent->frame->transform.pos += s->disp * (value - s->lval);
    s->lval = value;
    s->tmr = t;
}
