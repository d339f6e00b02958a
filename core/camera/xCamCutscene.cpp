/*
 * Shows a cutscene's camera track. start keeps the view it takes over, and stop puts that view
 * back. update evaluates each camera entry of the current chunk at the render time, and the last
 * entry that evaluates wins. set_from_mat then keeps coord and orient in step with the matrix for
 * blends.
 */
#include "core/camera/xCamCutscene.h"

#include "core/cutscene/xCutscene.h"

void xCamCutscene::create() {
    xCam::create();
    cutscene = nullptr;
    // A playing cutscene is shown over every camera of the game.
    priority = XCAMCUTSCENE_PRIORITY;
}

void xCamCutscene::start() {
    flags |= XCAM_RUNNING;
    saved_ = mat;
    coord_type = XCAM_COORD_CARTESIAN;
    orient_type = XCAM_ORIENT_QUAT;
    set_from_mat();
}

void xCamCutscene::stop() {
    flags &= ~XCAM_RUNNING;
    mat = saved_;
}

void xCamCutscene::update(xScene&, float) {
    xCutscene* cs = cutscene;
    if (!cs || cs->currentNumber < 0)
        return;
    const xCutsceneChunkView& chunk = cs->currentChunk;
    uint64_t pos = sizeof(xCutsceneTime);
    xCutsceneEntry* e;
    xAssetView payload;
    for (uint32_t i = 0; i < chunk.numEntries && iCSChunkNextEntry(chunk, &pos, &e, &payload);
         i++) {
        if (e->dataType != XCSN_ENTRY_CAMERA)
            continue;
        xMat4x3 m;
        float f;
        if (xCutsceneCameraEval(payload, cs->renderTime, &m, &f)) {
            mat = m;
            fov = f;
        }
    }
    set_from_mat();
}

xCam* xCamCutscene::get_next() {
    return nullptr;
}
