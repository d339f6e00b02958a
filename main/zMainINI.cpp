// The main INI file: read once at start-up, before the graphics start.
#include "main/zMain.h"

#include "core/ini/xIni.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "game/zDispatcher.h"
#include "game/zGlobals.h"
#include "host/gfx/hostRwEngine.h"
#include "platform/file/iFile.h"
#include "platform/system/iSystem.h"

#include <cctype>
#include <cstring>

int32_t sShowMenuOnBoot = 1;
uint32_t SCENE_ID_MNU_START = 0;
uint32_t SCENE_ID_MNU_INGAME = 0;

namespace {

// The "BOOT" value: a list of scene codes separated by blanks or commas. The first code
// of exactly four characters is the boot scene.
void applyBoot(const char* value) {
    const char* p = value;
    while (*p) {
        while (*p == ' ' || *p == '\t' || *p == ',')
            p++;
        const char* start = p;
        while (*p && *p != ' ' && *p != '\t' && *p != ',')
            p++;
        if (p - start == 4) {
            for (int i = 0; i < 4; i++)
                globals.bootScene[i] =
                    static_cast<char>(std::toupper(static_cast<unsigned char>(start[i])));
            return;
        }
    }
}

} // namespace

void zMainReadINI(const char* name) {
    uint32_t size = 0;
    char* text = reinterpret_cast<char*>(iFileLoad(name, nullptr, &size));
    if (!text)
        return;
    xIniFile* ini = xIniParse(text, static_cast<int>(size));

    if (const char* boot = xIniGetString(ini, "BOOT", nullptr))
        applyBoot(boot);

    zMainParseINIGlobals(ini);
    zDispatcherParseINI(ini);
    xIniDestroy(ini);
    RwFree(text);
}

void zMainParseINIGlobals(xIniFile* ini) {
    globals.option_vibration = xIniGetInt(ini, "option_vibration", 1);

    SCENE_ID_MNU_INGAME = xFourCCFromText(xIniGetString(ini, "MNUI", "MNUI"));
    SCENE_ID_MNU_START = xFourCCFromText(xIniGetString(ini, "MNUS", "MNUS"));

    bool pal = std::strcmp(xIniGetString(ini, "VideoSystem", ""), "PAL") == 0;
    gVidMode = pal ? 1 : 0;
    iSystemGetWidthHeight(FB_XRES, FB_YRES, pal);
    FB_DEPTH = 24;
    VBLANKS_PER_SEC = pal ? 50.0f : 60.0f;
    SECS_PER_VBLANK = 1.0f / VBLANKS_PER_SEC;

    sShowMenuOnBoot = xIniGetInt(ini, "ShowMenuOnBoot", 1);
    globals.demoType = xIniGetInt(ini, "DemoType", 0);
}
