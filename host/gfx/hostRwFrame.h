// The rendering kit's frames: a hierarchy of transforms. Each frame has its own
// (modelling) matrix relative to its parent and a world matrix (LTM) derived from the
// chain to its root. Cameras and lights hang on frames and follow them.
#pragma once

#include "host/gfx/hostRwTypes.h"

struct RwFrame;

// The head of every kit object that can hang on a frame.
enum RwObjectType : RwUInt8 {
    rpATOMIC = 1,
    rpCLUMP = 2,
    rpLIGHT = 3,
    rwCAMERA = 4,
};

struct RwObjectHasFrame {
    RwUInt8 type;
    RwFrame* frame;
    RwObjectHasFrame* nextInFrame;
};

struct RwFrame {
    RwMatrix modelling;
    RwMatrix ltm;
    RwFrame* parent;
    RwFrame* child;
    RwFrame* next; // the next child of the same parent
    RwObjectHasFrame* objects;
    RwBool dirty; // the world matrices of this frame's hierarchy are stale
    // Hierarchical-animation plugin data: the node id of the frame and the skeleton it
    // heads (owned by the frame, destroyed with it), or null.
    RwInt32 hanimNodeID;
    struct RpHAnimHierarchy* hanimHierarchy;
    // Host side: material effects were mapped in this frame (its destruction takes it off
    // the materials).
    RwBool hostMatFXFrame;
};

typedef RwFrame* (*RwFrameCallBack)(RwFrame* frame, void* data);
typedef RwObjectHasFrame* (*RwObjectCallBack)(RwObjectHasFrame* object, void* data);

RwFrame* RwFrameCreate();
// Destroys one frame: its children become roots and its objects lose their frame.
RwBool RwFrameDestroy(RwFrame* frame);
RwBool RwFrameDestroyHierarchy(RwFrame* frame);
// Makes `child` a child of `parent`, leaving its previous parent; refuses a parent that
// lies below the child.
RwFrame* RwFrameAddChild(RwFrame* parent, RwFrame* child);
RwFrame* RwFrameRemoveChild(RwFrame* child);
RwFrame* RwFrameGetParent(const RwFrame* frame);
RwFrame* RwFrameGetRoot(const RwFrame* frame);
RwMatrix* RwFrameGetMatrix(RwFrame* frame);
// The world matrix, brought up to date when the hierarchy changed.
RwMatrix* RwFrameGetLTM(RwFrame* frame);
RwFrame* RwFrameTransform(RwFrame* frame, const RwMatrix* m, RwOpCombineType op);
RwFrame* RwFrameTranslate(RwFrame* frame, const RwV3d* v, RwOpCombineType op);
RwFrame* RwFrameRotate(RwFrame* frame, const RwV3d* axis, RwReal degrees, RwOpCombineType op);
RwFrame* RwFrameScale(RwFrame* frame, const RwV3d* v, RwOpCombineType op);
RwFrame* RwFrameSetIdentity(RwFrame* frame);
RwFrame* RwFrameOrthoNormalize(RwFrame* frame);
// Marks the frame's matrix as changed, so the world matrices below it follow.
RwFrame* RwFrameUpdateObjects(RwFrame* frame);
RwFrame* RwFrameForAllChildren(RwFrame* frame, RwFrameCallBack callBack, void* data);
RwFrame* RwFrameForAllObjects(RwFrame* frame, RwObjectCallBack callBack, void* data);
// Brings every changed hierarchy up to date. World matrices here follow on each read, so
// there is nothing left for it to do.
void _rwFrameSyncDirty();

// Hangs an object on a frame (null: takes it off its frame).
void hostRwObjectSetFrame(RwObjectHasFrame* object, RwFrame* frame);
