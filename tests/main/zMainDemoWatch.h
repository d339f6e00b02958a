// What the demo tests that play DM01 through the program read of the game state at a frame's
// end: the player standing in DM01 (not while the scenes' memory changes hands), its
// animation state's name, and an entity of the scene by name.
#pragma once

#include "core/anim/xAnim.h"
#include "core/entity/xEnt.h"
#include "core/model/xModel.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "host/os/hostOS.h"
#include "host/snd/hostSndOutput.h"
#include "main/zMain.h"
#include "main/zMainRun.h"
#include "testUtil.h"

#include <cstdio>
#include <string>
#include <vector>

namespace qv27test {

// The player's entity when DM01 is the scene and the entity and its frame are live, or null.
inline const xEnt* demoPlayerInDM01() {
    const zScene* sc = globals.sceneCur;
    const xEnt* ent = globals.player.ent;
    if (sc == nullptr || hostIsPoisoned(sc) || sc->sceneID != xFourCC('D', 'M', '0', '1') ||
        ent == nullptr ||
        hostIsPoisoned(ent) || ent->frame == nullptr || hostIsPoisoned(ent->frame))
        return nullptr;
    return ent;
}

// The name of the animation state the entity's model plays, or "".
inline const char* demoStateName(const xEnt* ent) {
    const xModelInstance* m = ent->model;
    if (m == nullptr || m->Anim == nullptr || m->Anim->Single == nullptr ||
        m->Anim->Single[0].State == nullptr || m->Anim->Single[0].State->Name == nullptr)
        return "";
    return m->Anim->Single[0].State->Name;
}

// The scene's entity of that name, of that kind when kind is not null.
inline const xEnt* demoEntity(const char* name, const xBaseKind* kind) {
    const xBase* b = zSceneFindObject(xStrHash(name));
    if (b == nullptr || (kind != nullptr && b->kind != kind) || !xBaseIsEntity(b))
        return nullptr;
    return xEntFromBase(const_cast<xBase*>(b));
}

// Plays the demo data's pad script `pad` (a file name in data/demo) through the program to
// `frames`, writing the PNG pictures of the frames `pngs` ("908,1026") into pngDir, with
// `watch` called at the end of each frame while *armed is true (it is set for the run only),
// and the mixed sound written as a WAV file to `wav` when it is not empty.
inline void playDemoPad(const std::string& pad, int frames, const std::string& pngs,
                        const std::string& pngDir, hostFrameObserver watch, bool* armed,
                        const std::string& wav = std::string()) {
    zMainRunWatch();
    hostAddFrameObserver(watch);
    *armed = true;
    std::vector<std::string> args = {"-data=" QV27_DEMO_DIR, "-input=" QV27_DEMO_DIR "/" + pad,
                                     "-frames=" + std::to_string(frames), "-png=" + pngs,
                                     "-pngdir=" + pngDir};
    if (!wav.empty()) {
        // As the program's own start does: the mix goes to the file from the first retrace.
        std::snprintf(hostEditOptions().wavFile, sizeof(hostOptions::wavFile), "%s", wav.c_str());
        char err[256] = {};
        if (hostSndOutputInstall(err, sizeof err))
            args.push_back("-wav=" + wav);
    }
    runConsole(args, [](int argc, char** argv) { zMain(argc, argv); });
    *armed = false;
}

} // namespace qv27test
