#include "game/npc/zNPCMgr.h"

#include "core/behave/xFactory.h"

namespace {
xFactory* sFactory = nullptr;
} // namespace

void zNPCMgr_Startup() {
    // Made once per boot on the start-up level, which no scene ever pops.
    sFactory = new (0, nullptr) xFactory(ZNPCMGR_FACTORY_TYPES);
}

void zNPCMgr_Shutdown() {
    delete sFactory;
    sFactory = nullptr;
}

xFactory* zNPCMgr_GetFactory() {
    return sFactory;
}

void zNPCMgr_scenePrepare(int32_t) {}
void zNPCMgr_sceneInit() {}
void zNPCMgr_scenePostInit() {}
void zNPCMgr_sceneReset() {}

void zNPCMgr_sceneFinish() {
    if (sFactory != nullptr)
        sFactory->DestroyAll();
}
