/*
 * Connects the platform movie player to the engine and steps texture movies. xFMVInstallHooks
 * starts from the platform's current hook table and points its pad, trouble-pad, language, volume,
 * sound-pause and asset-location entries at the small adapters here. It also gives the platform's
 * temporary-asset layer a count and a lookup of assets by type. The pause-sound callback is file
 * state read through xFMVPauseSound. xFMVGetTexture is called once per frame and decodes a new
 * frame only when the kit says one is due.
 */
#include "core/fmv/xFMV.h"

#include "core/pack/xPkrSvc.h"
#include "core/pack/xST.h"
#include "core/pad/xPad.h"
#include "core/snd/xSndMgr.h"
#include "core/trc/xTRC.h"
#include "host/gfx/hostRwRaster.h"
#include "platform/aram/iARAMTmp.h"
#include "platform/fmv/iFMV.h"

float sFMVVolumeScale = 1.0f;

namespace {

// Never null: xFMVSetPauseSoundCB swaps a null argument for the default, so xFMVPauseSound calls
// it unchecked.
xFMVPauseSoundCB sPauseSoundCB = DefaultFMVPauseSoundCB;

void padRead(int port) {
    xPadUpdate(port, 0.0f);
}

uint32_t padPressed(int port) {
    // A port outside 0..3 reads as nothing pressed instead of indexing past mPad.
    return port >= 0 && port < 4 ? mPad[port].pressed : 0;
}

int trcPadState() {
    return gTrcPad[0].state;
}

int localization() {
    return xSTGetLocalizationEnum();
}

bool assetLocation(const PKRAssetTOCInfo& info, const char** pack, uint32_t* offset,
                   uint32_t* size) {
    *pack = xST_xAssetID_VJPFullPath(info.aid);
    *offset = info.sector * 32 + info.plus_offset;
    *size = info.size;
    return *pack != nullptr;
}

int assetCount(uint32_t type) {
    return xSTAssetCountByType(type);
}

bool assetData(uint32_t type, int index, void** data, uint32_t* size) {
    PKRAssetTOCInfo info{};
    // False when the type has no asset at that index; data is then left untouched.
    if (!xSTGetAssetInfoByType(type, index, &info))
        return false;
    *data = info.mempos;
    *size = info.size;
    return true;
}

} // namespace

void xFMVInstallHooks() {
    // Only the fields set below change; any other hook in the table keeps its current value.
    iFMVHooks h = iFMVGetHooks();
    h.padRead = padRead;
    h.padPressed = padPressed;
    h.trcPadState = trcPadState;
    h.localization = localization;
    h.volume = xFMVGetBinkCompliantVolume;
    h.pauseSound = xFMVPauseSound;
    h.assetLocation = assetLocation;
    iFMVSetHooks(h);
    iARAMTmpSetAssets({assetCount, assetData});
}

xFMVPauseSoundCB xFMVSetPauseSoundCB(xFMVPauseSoundCB cb) {
    const xFMVPauseSoundCB before = sPauseSoundCB;
    sPauseSoundCB = cb ? cb : DefaultFMVPauseSoundCB;
    // Reinstalling on every set means whichever start-up path installs a callback also connects
    // the movie layer.
    xFMVInstallHooks();
    return before;
}

void xFMVPauseSound(bool pause) {
    sPauseSoundCB(pause);
    if (pause)
        xSndMgrUpdate();
}

void DefaultFMVPauseSoundCB(bool pause) {
    xSndMgrPauseSounds(-3, pause, true);
}

int32_t xFMVGetBinkCompliantVolume() {
    // With scale 1.0 and a damped volume of 0.5 this gives 16384.
    return static_cast<int32_t>(sFMVVolumeScale * 32768.0f * xSndMgrGetDampedVolume(4));
}

RwTexture* xFMVGetTexture(MOVIE* movie, unsigned short loop, unsigned short pause,
                          unsigned int startFrame, unsigned int endFrame, unsigned int) {
    if (!movie)
        return nullptr;
    HBINK b = movie->bink;
    if (!b)
        return movie->texture;
    if (endFrame == 0)
        endFrame = b->Frames;
    // A movie that has shown nothing yet, at the kit's frame 1, first jumps to startFrame + 1;
    // with startFrame 0 that is the kit's frame 1 again.
    if (b->LastFrameNum == 0 && b->FrameNum == 1)
        BinkGoto(b, startFrame + 1, 0);
    // The pause state first: a paused movie is never due, so it would never come back.
    if ((b->Paused != 0) != (pause != 0))
        BinkPause(b, pause != 0);
    // Not due yet: the texture keeps the frame it already holds.
    if (BinkWait(b))
        return movie->texture;
    BinkDoFrame(b);
    RwRaster* r = movie->raster;
    if (r) {
        // When the lock fails, the copy is skipped but the movie still advances below.
        if (uint8_t* px = RwRasterLock(r, 0, rwRASTERLOCKWRITE)) {
            BinkCopyToBuffer(b, px, RwRasterGetStride(r), uint32_t(RwRasterGetHeight(r)), 0, 0,
                             0x80000003);
            RwRasterUnlock(r);
        }
    }
    if (loop) {
        // With endFrame 100 and startFrame 10, reaching kit frame 100 sends the movie to frame 10
        // before stepping on.
        if (b->FrameNum >= endFrame && startFrame != 0)
            BinkGoto(b, startFrame, 0);
        BinkNextFrame(b);
    } else if (b->FrameNum < endFrame) {
        BinkNextFrame(b);
    }
    return movie->texture;
}
