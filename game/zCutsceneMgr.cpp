

#include "game/zCutsceneMgr.h"

#include "core/base/xBaseKind.h"
#include "core/save/xSerial.h"

float gSkipTimeCutscene = 1.0f;

void zCutsceneMgrFinishLoad(xBase*) {}

const xBaseKind zCutsceneMgrKind = {
    .name = "CutSceneMgr",
    .baseType = 40,
    .size = sizeof(zCutsceneMgr),
    .init = xKindInit<zCutsceneMgrInit>,
};
