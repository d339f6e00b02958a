#include "game/zGameScreenTransition.h"

#include "core/debug/xDebug.h"
#include "core/math/xMath3.h"
#include "core/math/xRand.h"
#include "core/pack/xST.h"
#include "core/pad/xPad.h"
#include "core/util/xUtil.h"
#include "game/fx/zParPTank.h"
#include "game/menu/zMenu.h"
#include "game/zGame.h"
#include "game/zGameState.h"
#include "game/zGlobals.h"
#include "host/gfx/hostRpWorld.h"
#include "host/gfx/hostRwCamera.h"
#include "host/gfx/hostRwFrame.h"
#include "host/gfx/hostRwIm2D.h"
#include "host/gfx/hostRwRaster.h"
#include "host/gfx/hostRwRenderState.h"
#include "host/os/hostOS.h"
#include "platform/camera/iCamera.h"
#include "platform/mem/iMemMgr.h"
#include "platform/render/iDraw.h"
#include "platform/system/iSystem.h"
#include "platform/trc/iTRC.h"

RwCamera* sGameScreenTransCam = nullptr;
RpWorld* gWorld = nullptr;

namespace {

RpLight* sLight = nullptr;
RwFrame* sLightFrame = nullptr;

// The loading background and how it is drawn.
constexpr uint32_t bgID = 0x1D33B0BB;
constexpr uint8_t bgr = 96, bgg = 96, bgb = 96, bga = 128;
constexpr float bgu1 = 0.0f, bgv1 = 0.0f;
constexpr float bgu2 = 1.3333f, bgv2 = 1.0f;

constexpr uint32_t ASSET_RWTX = xFourCC('R', 'W', 'T', 'X');
constexpr int BUBBLES = 50;

bool sStandIn = false;
// A load that a halt cut short leaves nothing on for the next power-on.
const bool sPowerOnHooked = hostAddPowerOnHook([] { sStandIn = false; });

bool isOff() {
    return globals.AsyncLoadingScreen != 0 && !sStandIn;
}

RwTexture* background() {
    PKRAssetTOCInfo info{};
    // The type is checked before the cast, so an asset of another type is never drawn as a
    // texture; null means no background.
    if (!xSTGetAssetInfo(bgID, &info) || info.typeref == nullptr ||
        info.typeref->typetag != ASSET_RWTX)
        return nullptr;
    return static_cast<RwTexture*>(xSTFindAsset(bgID, nullptr));
}

void setState(RwRenderState state, intptr_t value) {
    RwRenderStateSet(state, reinterpret_cast<void*>(value));
}

void drawBackground(RwTexture* texture) {
    // An opaque copy with no depth test, so the background covers the cleared frame whatever its
    // alpha.
    setState(rwRENDERSTATESRCBLEND, rwBLENDONE);
    setState(rwRENDERSTATEDESTBLEND, rwBLENDZERO);
    setState(rwRENDERSTATEZTESTENABLE, 0);
    setState(rwRENDERSTATETEXTUREFILTER, rwFILTERLINEAR);
    RwRenderStateSet(rwRENDERSTATETEXTURERASTER, RwTextureGetRaster(texture));

    const float w = static_cast<float>(FB_XRES);
    const float h = static_cast<float>(FB_YRES);
    const float z = RwIm2DGetNearScreenZ();
    // Corners in triangle-strip order (top-left, bottom-left, top-right, bottom-right); each row
    // holds x, y, u, v.
    const float corner[4][4] = {
        {0.0f, 0.0f, bgu1, bgv1}, {0.0f, h, bgu1, bgv2}, {w, 0.0f, bgu2, bgv1}, {w, h, bgu2, bgv2}};
    RwIm2DVertex v[4];
    for (int i = 0; i < 4; i++) {
        RwIm2DVertexSetScreenX(&v[i], corner[i][0]);
        RwIm2DVertexSetScreenY(&v[i], corner[i][1]);
        RwIm2DVertexSetScreenZ(&v[i], z);
        RwIm2DVertexSetRecipCameraZ(&v[i], 1.0f);
        RwIm2DVertexSetIntRGBA(&v[i], bgr, bgg, bgb, bga);
        RwIm2DVertexSetU(&v[i], corner[i][2], 1.0f);
        RwIm2DVertexSetV(&v[i], corner[i][3], 1.0f);
    }
    RwIm2DRenderPrimitive(rwPRIMTYPETRISTRIP, v, 4);

    // Puts back depth testing and source-alpha blending for what is drawn afterwards.
    setState(rwRENDERSTATEZTESTENABLE, 1);
    setState(rwRENDERSTATESRCBLEND, rwBLENDSRCALPHA);
    setState(rwRENDERSTATEDESTBLEND, rwBLENDINVSRCALPHA);
}

// A random number in [0, 1).
float unit() {
    // The factor is 2^-32, so 0x80000000 gives 0.5 and the largest value stays below 1.
    return static_cast<float>(xrand_GenRandInt32()) * 2.3283064e-10f;
}

void spawnBubbles(RwCamera* camera) {
    RwFrame* frame = RwCameraGetFrame(camera);
    if (frame == nullptr)
        return;
    const RwMatrix* m = RwFrameGetMatrix(frame);
    const uint32_t bytes = sizeof(xVec3) * BUBBLES;
    // Temp memory is a stack: vel is popped before pos, and a failed vel push pops pos so nothing
    // stays pushed.
    xVec3* pos = static_cast<xVec3*>(iMemPushTemp(bytes));
    if (pos == nullptr)
        return;
    xVec3* vel = static_cast<xVec3*>(iMemPushTemp(bytes));
    if (vel == nullptr) {
        iMemPopTemp(pos);
        return;
    }
    for (int i = 0; i < BUBBLES; i++) {
        float off[3];
        for (float& o : off) {
            const float r1 = unit();
            const float r2 = unit();
            // Each axis offset lies in (-1.7, 1.7), around a point 1.2 units along the camera's at
            // vector.
            o = (r1 - 0.5f) + 2.4f * (r2 - 0.5f);
        }
        pos[i].x = m->pos.x + off[0] + 1.2f * m->at.x;
        pos[i].y = m->pos.y + off[1] + 1.2f * m->at.y;
        pos[i].z = m->pos.z + off[2] + 1.2f * m->at.z;
        // Sideways drift lies within ±0.5, vertical and forward drift within ±0.25.
        vel[i].x = 1.0f * (unit() - 0.5f);
        vel[i].y = 0.5f * (unit() - 0.5f);
        vel[i].z = 0.5f * (unit() - 0.5f);
    }
    zParPTankSpawnBubbles(pos, vel, BUBBLES, 1.0f);
    iMemPopTemp(vel);
    iMemPopTemp(pos);
}

} // namespace

void zGameScreenTransitionBegin() {
    if (isOff())
        return;
    gGameOstrich = eGameOstrich_Loading;
    globals.padMessage = 0;
    sGameScreenTransCam = iCameraCreate(static_cast<int>(FB_XRES), static_cast<int>(FB_YRES), 0);
    // Without a camera, Begin stops with no light or world. Update then skips the clear and the
    // background but still prints and spawns bubbles.
    if (sGameScreenTransCam == nullptr)
        return;
    sLight = RpLightCreate(rpLIGHTDIRECTIONAL);
    if (sLight != nullptr) {
        const RwRGBAReal colour{1.0f, 1.0f, 1.0f, 0.0f};
        RpLightSetColor(sLight, &colour);
        sLightFrame = RwFrameCreate();
        if (sLightFrame != nullptr)
            RpLightSetFrame(sLight, sLightFrame);
    }
    const RwBBox box{{10000.0f, 10000.0f, 10000.0f}, {-10000.0f, -10000.0f, -10000.0f}};
    gWorld = RpWorldCreate(&box);
    // The camera joins the world only when the world exists, and End follows the same split.
    if (gWorld != nullptr)
        RpWorldAddCamera(gWorld, sGameScreenTransCam);
}

void zGameScreenTransitionUpdate(float dt, const char* text) {
    if (isOff() || zMenuIsFirstBoot())
        return;
    // Forwards with no clear colour, which the three-argument form treats as opaque black.
    zGameScreenTransitionUpdate(dt, text, nullptr);
}

void zGameScreenTransitionUpdate(float dt, const char* text, const uint8_t* clearColour) {
    if (isOff() || zMenuIsFirstBoot())
        return;
    RwRGBA clear{0, 0, 0, 255};
    if (clearColour != nullptr)
        clear = {clearColour[0], clearColour[1], clearColour[2], clearColour[3]};

    // The pad is updated on each loading frame, so input keeps being read during the load.
    xPadUpdate(globals.currentActivePad, gRealTimeElapsed);
    iDrawBegin();
    if (sGameScreenTransCam != nullptr) {
        iTRCDisk::TRCCheck();
        RwCameraClear(sGameScreenTransCam, &clear, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
        RwCameraBeginUpdateWrapper(sGameScreenTransCam);
        if (RwTexture* texture = background())
            drawBackground(texture);
    }
    xprintf("Loading... %3.2f\n", dt);
    if (text != nullptr)
        xprintf("%s", text);
    xDebugUpdate();
    // Bubbles are placed relative to whichever camera is current; when none is, they are skipped.
    if (RwCamera* current = RwCameraGetCurrentCamera())
        spawnBubbles(current);
    iDrawEnd();
    if (sGameScreenTransCam != nullptr) {
        RwCameraEndUpdate(sGameScreenTransCam);
        iCameraShowRaster(sGameScreenTransCam);
    }
}

void zGameScreenTransitionEnd() {
    if (isOff())
        return;
    _rwFrameSyncDirty();
    if (sLight != nullptr) {
        // The light is detached from its frame before either is destroyed. The camera leaves the
        // world before it is destroyed, and the world goes last.
        RpLightSetFrame(sLight, nullptr);
        RpLightDestroy(sLight);
        sLight = nullptr;
    }
    if (sLightFrame != nullptr) {
        RwFrameDestroy(sLightFrame);
        sLightFrame = nullptr;
    }
    if (gWorld != nullptr) {
        if (sGameScreenTransCam != nullptr) {
            RpWorldRemoveCamera(gWorld, sGameScreenTransCam);
            iCameraDestroy(sGameScreenTransCam);
        }
        RpWorldDestroy(gWorld);
        gWorld = nullptr;
    } else if (sGameScreenTransCam != nullptr) {
        iCameraDestroy(sGameScreenTransCam);
    }
    // Nulled on every path so the next Begin starts from nothing.
    sGameScreenTransCam = nullptr;
}

void zGameScreenTransitionStandIn(bool on) {
    sStandIn = on;
}
