// The platform's particle drawing: each operation turns every particle of a group into
// immediate-mode geometry, batched through the engine's shared render buffer (960 indices,
// 480 vertices a batch) and drawn with the system's texture.
#pragma once

#include <cstdint>

struct RwTexture;
struct xMat3x3;
struct xPar;
struct xParCmdTex;
struct xParGroup;
struct xRenderBuffer;

// What the drawing needs of the engine core, which installs it at its particle start-up.
struct iParMgrHooks {
    xRenderBuffer* buffer; // the shared batching buffer
    // The texture a particle system names, or null when it names none the scene has.
    RwTexture* (*sysTexture)(void* sys);
    // The engine's rotation from yaw, pitch and roll.
    void (*euler)(xMat3x3* o, float yaw, float pitch, float roll);
};
void iParMgrSetHooks(const iParMgrHooks& hooks);

// The engine's platform hooks for start-up, the frame's update and the frame's drawing;
// nothing is needed of them here.
void iParMgrInit();
void iParMgrUpdate(float dt);
void iParMgrRender();

// The drawing operations of the system types: 0 sprite (camera-facing squares), 1 streak
// and 6 inverse streak (a triangle back along the motion), 2 flat (level squares turned
// about the vertical), 3 static (nothing), 4 ground (squares turned about three axes), 5
// quad streak (a quad back along the motion). Each leaves the buffer empty. They are
// called only while a camera is in update.
void iParMgrRenderParSys_Sprite(void* sys, xParGroup* group);
void iParMgrRenderParSys_Streak(void* sys, xParGroup* group);
void iParMgrRenderParSys_Flat(void* sys, xParGroup* group);
void iParMgrRenderParSys_Static(void* sys, xParGroup* group);
void iParMgrRenderParSys_Ground(void* sys, xParGroup* group);
void iParMgrRenderParSys_QuadStreak(void* sys, xParGroup* group);
void iParMgrRenderParSys_InvStreak(void* sys, xParGroup* group);

// Add one particle to the buffer, flushing first when it lacks room.
void iRenderPushFlat(xPar* par, xParCmdTex* tex);
void iRenderPushQuadStreak(xPar* par, xParCmdTex* tex);
