// The demo scene's save and its parse, disk aside. The save is the game's own: the scene's
// state written into the serialiser's clients, the container built with its leader, "ROOM",
// "PREF" and the clients, its CRC, and the card file with its header handed to a card whose
// store writes nothing to the disk. The parse checks that container from memory and hands
// each block to the program's load clients. Budget: 1 ms of CPU each, 6% of the video frame.
#include "benchMain.h"

#include "core/mem/xMemMgr.h"
#include "core/pack/xST.h"
#include "core/save/xSaveGame.h"
#include "core/save/xSerial.h"
#include "core/util/xUtil.h"
#include "game/menu/zMenu.h"
#include "game/saveload/zSaveLoad.h"
#include "game/scene/zScene.h"
#include "game/zAssetTypes.h"
#include "game/zGlobals.h"
#include "host/card/hostCard.h"
#include "host/dvd/hostDvd.h"
#include "host/os/hostOS.h"
#include "platform/save/iSaveGame.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace {

double cpuSeconds() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The demo scene entered on a fresh console, with a card in slot A.
struct demoScene {
    bool ok = false;
    demoScene() {
        OSInit();
        xMemInit();
        std::snprintf(hostEditOptions().dataDir, sizeof(hostOptions::dataDir), "%s",
                      QV27_BENCH_DEMO_DIR);
        DVDInit();
        const std::string card = std::string(QV27_BENCH_TMP) + "/savegame-card";
        std::filesystem::remove_all(card);
        std::filesystem::create_directories(card);
        hostCardMake(card.c_str(), false, hostCardDesc{});
        hostCardSetSlot(0, card.c_str());
        hostCardSetSlot(1, nullptr);
        xSGStartup();
        static const st_SERIAL_PERCID_SIZE sizes[] = {{xFourCC('P', 'L', 'Y', 'R'), 328}, {0, 0}};
        xSerialStartup(128, sizes);
        SCENE_ID_MNU_START = xFourCC('M', 'N', 'U', 'S');
        xSTSetLocalizationCode("US");
        zAssetStartup();
        zSceneInit(xFourCC('D', 'M', '0', '1'), 0);
        zSceneSetup();
        ok = globals.sceneCur != nullptr;
        currentCard = 0;
        currentGame = 0;
    }
    ~demoScene() {
        if (globals.sceneCur != nullptr)
            zSceneExit(0);
        hostCardStopDiskAfter(-1);
        hostResetOptions();
    }
};

void BM_SaveGameDemo(benchmark::State& state) {
    demoScene scene;
    if (!scene.ok) {
        state.SkipWithError("the demo scene did not load");
        return;
    }
    // One save first, so the card file exists and every timed save replaces it.
    if (const int32_t r = zSaveLoad_SaveGame(); r != 1) {
        std::fprintf(stderr, "the first save gave %d\n", r);
        state.SkipWithError("the save failed");
        return;
    }
    // The payload as written, parsed again and again.
    st_ISGSESSION* c = iSGSessionBegin(nullptr, nullptr, 0);
    std::vector<char> payload;
    if (iSGTgtSetActive(c, 0)) {
        const char* name = iSGMakeName(ISG_NGTYP_GAMEFILE, nullptr, 0);
        const int32_t n = iSGFileSize(c, name);
        if (n > 0) {
            payload.resize(size_t(n));
            if (!iSGLoadFile(c, name, payload.data(), 0))
                payload.clear();
        }
    }
    iSGSessionEnd(c);
    if (payload.empty()) {
        state.SkipWithError("the save could not be read back");
        return;
    }
    // From here on the card's store writes nothing to the disk.
    hostCardStopDiskAfter(0);
    double saveCpu = 0;
    for (auto _ : state) {
        const double t0 = cpuSeconds();
        const int32_t r = zSaveLoad_SaveGame();
        saveCpu += cpuSeconds() - t0;
        if (r != 1) {
            state.SkipWithError("the save failed");
            return;
        }
    }

    double parseCpu = 0;
    for (int i = 0; i < int(state.iterations()); i++) {
        const double t0 = cpuSeconds();
        st_XSAVEGAME_DATA* s = xSGInit(XSG_MODE_LOAD);
        xSGAddLoadClient(s, xFourCC('R', 'O', 'O', 'M'), nullptr, xSGT_LoadLoadCB);
        xSGAddLoadClient(s, xFourCC('P', 'R', 'E', 'F'), nullptr, xSGT_LoadPrefsCB);
        xSerial_svgame_register(s, XSG_MODE_LOAD);
        const int r = xSGLoadFromMemory(s, payload.data(), int(payload.size())) ? xSGWrapup(s) : 0;
        xSGDone(s);
        parseCpu += cpuSeconds() - t0;
        if (r != 1) {
            state.SkipWithError("the parse failed");
            return;
        }
    }
    const double n = double(state.iterations());
    benchReport(state, "demo scene's save: scene state, container, CRC, card file (disk aside)",
                "save_ms", saveCpu * 1e3 / n, kVideoFrameMs, 0.06, false,
                "BM_SaveGameDemo: CPU time of zSaveLoad_SaveGame, mean of 200 saves");
    benchReport(state, "demo scene's save parsed: checks and load clients", "parse_ms",
                parseCpu * 1e3 / n, kVideoFrameMs, 0.06, false,
                "BM_SaveGameDemo: CPU time of a load session from memory, mean of 200");
}
BENCHMARK(BM_SaveGameDemo)->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace
