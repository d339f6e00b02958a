// INI text: the parser, its getters, the main INI reader's use of every key it knows, the
// dispatcher's world table from the "MenuNN" keys, looked up as the scene switch does, and
// the explosion types read from the same text as from "EXPLODE.INI".
#include "core/ini/xIni.h"
#include "fuzz/fuzzHost.h"
#include "game/fx/zExplosion.h"
#include "game/zDispatcher.h"
#include "main/zMain.h"

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20)
        return 0;
    qv27fuzz::powerOnOnce();
    // The parser writes into its text, so it gets a copy of exactly the input's size (or
    // no buffer at all for an empty input, as an empty file may come).
    std::vector<char> text(data, data + size);
    xIniFile* ini = xIniParse(size != 0 ? text.data() : nullptr, static_cast<int>(size));
    int index = 0;
    while (index >= 0)
        xIniGetString(ini, "Scene", nullptr, index);
    for (int i = 0; i < ini->NumSections; i++)
        (void)std::strlen(ini->Sections[i].sec);
    xIniGetFloat(ini, "g", 0.0f);
    xIniGetInt(ini, "Language", 0);
    zMainParseINIGlobals(ini);
    zDispatcherParseINI(ini);
    for (const zDispatcherWorld& w : gDispatcherWorlds)
        for (const zDispatcherTask& t : w.task) {
            int32_t world = 0, task = 0;
            zDispatcher_FindWorldTask(t.sceneCode, &world, &task);
        }
    xIniDestroy(ini);
    zExplosion::load_types(reinterpret_cast<const char*>(data), size);
    for (int32_t i = 0; i < zExplosion::type_count(); i++) {
        const zExplosion::ini_config* c = zExplosion::type_config(i);
        (void)std::strlen(c->name);
        for (int32_t k = 0; k < c->anim_size; k++)
            (void)c->anim[k].glow;
    }
    return 0;
}
