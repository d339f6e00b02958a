/*
 * Keeps frames in a tree of parent, first-child and next-sibling links, with each frame's objects
 * on a singly linked list. Any change to a frame's modelling matrix or its place in the tree only
 * sets its root's dirty flag. RwFrameGetLTM then recomputes every world matrix of that hierarchy
 * from the root down before answering. Destroying a frame turns its children into roots, takes its
 * objects off it and releases its animation hierarchy.
 */
#include "host/gfx/hostRwFrame.h"

#include "host/gfx/hostRpClump.h"

#include "host/gfx/hostRwEngine.h"
#include "host/gfx/hostRwMatrix.h"
#include "host/gfx/hostRpSkin.h"

namespace {

// RwFrameGetLTM reads only the root's flag, so marking the root covers any frame of the tree.
void markDirty(RwFrame* frame) {
    RwFrameGetRoot(frame)->dirty = 1;
}

// Walks frame and its later siblings; each gets its modelling matrix combined with the parent's
// LTM (or the modelling matrix alone with no parent), then the walk recurses into its children
// with that result.
void syncBelow(RwFrame* frame, const RwMatrix* parentLtm) {
    for (RwFrame* f = frame; f; f = f->next) {
        if (parentLtm)
            RwMatrixMultiply(&f->ltm, &f->modelling, parentLtm);
        else
            f->ltm = f->modelling;
        syncBelow(f->child, &f->ltm);
    }
}

void unlinkFromParent(RwFrame* child) {
    RwFrame* parent = child->parent;
    if (!parent)
        return;
    // Walks the pointers that lead to each child, so removing the first child rewrites
    // parent->child and removing a later one rewrites its previous sibling's next.
    for (RwFrame** link = &parent->child; *link; link = &(*link)->next) {
        if (*link == child) {
            *link = child->next;
            break;
        }
    }
    child->parent = nullptr;
    child->next = nullptr;
}

} // namespace

RwFrame* RwFrameCreate() {
    RwFrame* frame = static_cast<RwFrame*>(RwMalloc(sizeof(RwFrame), 0));
    if (!frame)
        return nullptr;
    *frame = RwFrame{};
    RwMatrixSetIdentity(&frame->modelling);
    RwMatrixSetIdentity(&frame->ltm);
    return frame;
}

RwBool RwFrameDestroy(RwFrame* frame) {
    if (!frame)
        return 0;
    unlinkFromParent(frame);
    // Each detached child becomes a root whose world matrix is now its modelling matrix alone, so
    // it is flagged for recomputation.
    while (frame->child) {
        RwFrame* c = frame->child;
        unlinkFromParent(c);
        c->dirty = 1;
    }
    // hostRwObjectSetFrame with null unlinks the head object, so the loop ends once the list is
    // empty.
    while (frame->objects)
        hostRwObjectSetFrame(frame->objects, nullptr);
    if (frame->hanimHierarchy)
        RpHAnimHierarchyDestroy(frame->hanimHierarchy);
    if (frame->hostMatFXFrame)
        hostRpMaterialForgetFrame(frame);
    RwFree(frame);
    return 1;
}

RwBool RwFrameDestroyHierarchy(RwFrame* frame) {
    if (!frame)
        return 0;
    // Destroying a child unlinks it from frame->child, so each pass takes the next child until
    // none is left; the recursion is as deep as the tree.
    while (frame->child)
        RwFrameDestroyHierarchy(frame->child);
    return RwFrameDestroy(frame);
}

RwFrame* RwFrameAddChild(RwFrame* parent, RwFrame* child) {
    if (!parent || !child)
        return nullptr;
    // Walks up from parent: if child is parent itself or one of its ancestors, linking would make
    // a cycle, so the call is refused.
    for (RwFrame* p = parent; p; p = p->parent)
        if (p == child)
            return nullptr;
    unlinkFromParent(child);
    child->parent = parent;
    // New children go to the front of the sibling list.
    child->next = parent->child;
    parent->child = child;
    markDirty(parent);
    return parent;
}

RwFrame* RwFrameRemoveChild(RwFrame* child) {
    if (!child)
        return nullptr;
    unlinkFromParent(child);
    // It is now a root, so its own flag is the one RwFrameGetLTM reads.
    child->dirty = 1;
    return child;
}

RwFrame* RwFrameGetParent(const RwFrame* frame) {
    return frame ? frame->parent : nullptr;
}

RwFrame* RwFrameGetRoot(const RwFrame* frame) {
    RwFrame* f = const_cast<RwFrame*>(frame);
    while (f && f->parent)
        f = f->parent;
    return f;
}

RwMatrix* RwFrameGetMatrix(RwFrame* frame) {
    // Changes written through this pointer do not mark the hierarchy; call RwFrameUpdateObjects
    // after them.
    return &frame->modelling;
}

RwMatrix* RwFrameGetLTM(RwFrame* frame) {
    RwFrame* root = RwFrameGetRoot(frame);
    // Example: root A with child B. After RwFrameTranslate(B), A is dirty, so reading either LTM
    // sets A's to A's modelling, sets B's from B's modelling and A's LTM, then clears the flag.
    if (root->dirty) {
        root->ltm = root->modelling;
        syncBelow(root->child, &root->ltm);
        root->dirty = 0;
    }
    return &frame->ltm;
}

RwFrame* RwFrameTransform(RwFrame* frame, const RwMatrix* m, RwOpCombineType op) {
    // Any other op leaves the matrix unchanged but still marks the tree.
    switch (op) {
    case rwCOMBINEREPLACE:
        frame->modelling = *m;
        break;
    case rwCOMBINEPRECONCAT:
        RwMatrixMultiply(&frame->modelling, m, &frame->modelling);
        break;
    case rwCOMBINEPOSTCONCAT:
        RwMatrixMultiply(&frame->modelling, &frame->modelling, m);
        break;
    }
    markDirty(frame);
    return frame;
}

RwFrame* RwFrameTranslate(RwFrame* frame, const RwV3d* v, RwOpCombineType op) {
    RwMatrixTranslate(&frame->modelling, v, op);
    markDirty(frame);
    return frame;
}

RwFrame* RwFrameRotate(RwFrame* frame, const RwV3d* axis, RwReal degrees, RwOpCombineType op) {
    RwMatrixRotate(&frame->modelling, axis, degrees, op);
    markDirty(frame);
    return frame;
}

RwFrame* RwFrameScale(RwFrame* frame, const RwV3d* v, RwOpCombineType op) {
    RwMatrixScale(&frame->modelling, v, op);
    markDirty(frame);
    return frame;
}

RwFrame* RwFrameSetIdentity(RwFrame* frame) {
    RwMatrixSetIdentity(&frame->modelling);
    markDirty(frame);
    return frame;
}

RwFrame* RwFrameOrthoNormalize(RwFrame* frame) {
    RwMatrixOrthoNormalize(&frame->modelling, &frame->modelling);
    markDirty(frame);
    return frame;
}

RwFrame* RwFrameUpdateObjects(RwFrame* frame) {
    markDirty(frame);
    return frame;
}

RwFrame* RwFrameForAllChildren(RwFrame* frame, RwFrameCallBack callBack, void* data) {
    for (RwFrame* c = frame->child; c;) {
        RwFrame* next = c->next;
        // The next sibling is read before the call so the callback may detach or destroy c; a null
        // return stops the walk.
        if (!callBack(c, data))
            break;
        c = next;
    }
    return frame;
}

RwFrame* RwFrameForAllObjects(RwFrame* frame, RwObjectCallBack callBack, void* data) {
    for (RwObjectHasFrame* o = frame->objects; o;) {
        RwObjectHasFrame* next = o->nextInFrame;
        if (!callBack(o, data))
            break;
        o = next;
    }
    return frame;
}

void _rwFrameSyncDirty() {}

void hostRwObjectSetFrame(RwObjectHasFrame* object, RwFrame* frame) {
    if (object->frame) {
        // Unlinks from the old frame's list first, so giving the same frame again moves the object
        // to the list's head.
        for (RwObjectHasFrame** link = &object->frame->objects; *link;
             link = &(*link)->nextInFrame) {
            if (*link == object) {
                *link = object->nextInFrame;
                break;
            }
        }
    }
    object->frame = frame;
    object->nextInFrame = nullptr;
    if (frame) {
        object->nextInFrame = frame->objects;
        frame->objects = object;
    }
}
