// A pack file through the asset service: table of contents, every layer loaded, the assets
// looked up by type, index and name, the scene's packs switched to and unloaded.
#include "core/pack/xST.h"
#include "fuzz/fuzzHost.h"
#include "game/zAssetTypes.h"
#include "platform/file/iFile.h"

namespace {

constexpr uint32_t kScene =
    (uint32_t('F') << 24) | (uint32_t('Z') << 16) | (uint32_t('0') << 8) | '1';

void loadPack() {
    zAssetStartup();
    if (xSTPreLoadScene(kScene, nullptr, XST_KIND_VJP) != 0 &&
        xSTQueueSceneAssets(kScene, XST_KIND_VJP) != 0) {
        for (int step = 0; step < 100000 && xSTLoadStep(kScene) < 1.0f; step++) {
        }
        xSTSwitchScene(kScene, nullptr, nullptr);
        int count = xSTAssetCountByType(0);
        for (int i = 0; i < count && i < 4096; i++) {
            PKRAssetTOCInfo info;
            if (xSTGetAssetInfoByType(0, i, &info) != 0) {
                xSTFindAsset(info.aid, nullptr);
                xSTAssetName(info.aid);
                xST_xAssetID_VJPFullPath(info.aid);
            }
        }
        xSTUnLoadSceneMany(kScene, 7);
    }
    zAssetShutdown();
    iFileAsyncService();
    hostPowerOff();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4 << 20)
        return 0;
    qv27fuzz::powerOn();
    qv27fuzz::putFile("FZ/FZ01.VJP", data, size);
    qv27fuzz::runConsole(loadPack);
    return 0;
}
