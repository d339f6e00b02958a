// A save's payload as the card hands it back, through the save-game engine's container
// checks and the program's own load clients: the leader, "ROOM", "PREF" and the serialiser's
// version, client and fill blocks. The seeds are the demo scene's save.
#include "core/save/xSaveGame.h"
#include "core/save/xSerial.h"
#include "core/util/xUtil.h"
#include "fuzz/fuzzHost.h"
#include "game/saveload/zSaveLoad.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20 || size == 0)
        return 0;
    qv27fuzz::powerOnOnce();
    static const st_SERIAL_PERCID_SIZE sizes[] = {{xFourCC('P', 'L', 'Y', 'R'), 328}, {0, 0}};
    xSerialStartup(128, sizes);
    st_XSAVEGAME_DATA* s = xSGInit(XSG_MODE_LOAD);
    xSGAddLoadClient(s, xFourCC('R', 'O', 'O', 'M'), nullptr, xSGT_LoadLoadCB);
    xSGAddLoadClient(s, xFourCC('P', 'R', 'E', 'F'), nullptr, xSGT_LoadPrefsCB);
    xSerial_svgame_register(s, XSG_MODE_LOAD);
    if (xSGLoadFromMemory(s, reinterpret_cast<const char*>(data), static_cast<int>(size)))
        xSGWrapup(s);
    xSGDone(s);
    xSerialShutdown();
    return 0;
}
