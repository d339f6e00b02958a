// A scene's particle tanks for tests: the rendering kit, a camera at the origin looking
// along +z, a pack holding the atlas "partex0" and the steam texture, a player with a
// model, and the tanks built as a scene's set-up builds them.
#pragma once

#include "core/entity/xEnt.h"
#include "core/model/xModel.h"
#include "core/particle/xPTankPool.h"
#include "game/assetPackTest.h"
#include "game/fx/zParPTank.h"
#include "game/zGameScreenTransition.h"
#include "game/zGameState.h"
#include "game/zGlobals.h"
#include "host/gfx/hostRpPTank.h"
#include "host/gfx/hostRwFrame.h"
#include "testKit.h"

#include <cstring>
#include <memory>
#include <vector>

namespace ptanktest {

// Read callback for "RWTX" assets that ignores the asset bytes and returns a new 4x4 32-bit
// texture whose pixel bytes are all 255, reporting sizeof(RwTexture) as the loaded size.
inline void* readTexture(void*, uint32_t, void*, uint32_t, uint32_t* outsize) {
    RwRaster* r = RwRasterCreate(4, 4, 32, rwRASTERTYPETEXTURE | rwRASTERFORMAT8888);
    std::memset(r->pixels, 255, 4 * 4 * 4);
    *outsize = sizeof(RwTexture);
    return RwTextureCreate(r);
}
// Undoes readTexture by destroying the texture it returned.
inline void unloadTexture(void* data, uint32_t) {
    RwTextureDestroy(static_cast<RwTexture*>(data));
}
// Asset types passed to load(): textures go through the two callbacks above, "DYNA" uses
// assetpack's own row, and an empty row comes last.
inline const PKRAssetType kTypes[] = {
    {assetpack::code("RWTX"), readTexture, nullptr, unloadTexture}, assetpack::typeRow("DYNA"), {}};

// One particle of an atomic tank, read back.
struct particle {
    RwV3d pos;
    RwRGBA color;
    RwV2d size;
    RwTexCoords uv[2];
};

// Locks the atomic once per stream and copies element k from offset k times the stream's stride.
// Colour and size are read only when the data format includes them, and any stream whose lock
// fails leaves its field zeroed. A single unlock at the end releases all the locks.
inline particle read(RpAtomic* atomic, uint32_t k) {
    particle p{};
    RpPTankLockStruct l{};
    const RwUInt32 format = RpPTankAtomicGetDataFormat(atomic);
    if (RpPTankAtomicLock(atomic, &l, rpPTANKDFLAGPOSITION, rpPTANKLOCKREAD))
        std::memcpy(&p.pos, l.data + size_t(k) * l.stride, sizeof(p.pos));
    if ((format & rpPTANKDFLAGCOLOR) &&
        RpPTankAtomicLock(atomic, &l, rpPTANKDFLAGCOLOR, rpPTANKLOCKREAD))
        std::memcpy(&p.color, l.data + size_t(k) * l.stride, sizeof(p.color));
    if ((format & rpPTANKDFLAGSIZE) &&
        RpPTankAtomicLock(atomic, &l, rpPTANKDFLAGSIZE, rpPTANKLOCKREAD))
        std::memcpy(&p.size, l.data + size_t(k) * l.stride, sizeof(p.size));
    if (RpPTankAtomicLock(atomic, &l, rpPTANKDFLAGVTX2TEXCOORDS, rpPTANKLOCKREAD))
        std::memcpy(p.uv, l.data + size_t(k) * l.stride, sizeof(p.uv));
    RpPTankAtomicUnlock(atomic);
    return p;
}

class fixture : public assetpack::fixture {
  protected:
    std::unique_ptr<qv27test::testCamera> cam;
    xEnt player{};
    xModelInstance model{};
    xMat4x3 mat{};
    eGameMode savedMode = eGameMode_Game;
    // Hold the game mode and state that SetUp overwrites, so that TearDown can restore them.
    int32_t savedState = 0;

    // The pack's assets: both textures unless a test asks for others.
    virtual std::vector<vjpAsset> assets() {
        vjpAsset steam = assetpack::asset("steam", "RWTX", {0});
        steam.id = ZPARPTANK_STEAM_ID;
        return {assetpack::asset("partex0", "RWTX", {0}), steam};
    }

    // The order matters here. The kit and camera are started and the camera is begun before the
    // pack loads, and the game is put in play. The player gets identity axes, and any transition
    // camera is cleared. The tank pool is entered before the tanks are built, and gParPTank is
    // nulled before zParPTankInit so that init starts from an empty table. Snow is registered
    // last.
    void SetUp() override {
        assetpack::fixture::SetUp();
        ASSERT_TRUE(qv27test::startKit(64, 64));
        cam = std::make_unique<qv27test::testCamera>(64, 64);
        ASSERT_EQ(RwCameraBeginUpdate(cam->camera), cam->camera);
        load(assets(), kTypes);
        savedMode = gGameMode;
        savedState = gGameState;
        gGameMode = eGameMode_Game;
        gGameState = eGameState_Play;
        mat.right = {1, 0, 0};
        mat.up = {0, 1, 0};
        mat.at = {0, 0, 1};
        model.Mat = &mat;
        player.model = &model;
        globals.player.ent = &player;
        globals.camera.render_camera = cam->camera;
        sGameScreenTransCam = nullptr;
        xPTankPoolSceneEnter();
        gParPTank = nullptr;
        zParPTankInit();
        zParPTankRegisterSnow();
    }
    // Runs SetUp in reverse: the tanks are released before the pool they draw from, then the
    // globals and game state are restored before the kit is torn down.
    void TearDown() override {
        zParPTankExit();
        xPTankPoolSceneExit();
        globals.player.ent = nullptr;
        globals.camera.render_camera = nullptr;
        gGameMode = savedMode;
        gGameState = savedState;
        cam.reset();
        assetpack::fixture::TearDown();
    }
};

} // namespace ptanktest
