#include "core/render/xTextureManager.h"

xTextureManager& xTextureManager::Get() {
    static xTextureManager sManager;
    return sManager;
}
void xTextureManager::FreeMemory() {}
void xTextureManager::FreeMemoryBlockingCall() {}
