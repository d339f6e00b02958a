// Asset records of any kind, one per layer of a scene pack, through the scene and a small
// picture of it (the records the drawing reads: models, textures, effects). The input is
// a list of records: a four-character type (first character first), a 16-bit length (high
// byte first) and that many bytes of record. The pack itself is always well formed, so the
// fuzzer's effort goes into the records.
#include "core/model/xAntenna.h"
#include "fuzz/fuzzScene.h"
#include "game/enemy/zNMEParFX.h"
#include "game/fx/zParCmd.h"
#include "tools/lib/vjpWriter.h"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20)
        return 0;
    vjpPack pack;
    size_t at = 0;
    while (at + 6 <= size && pack.assets.size() < 64) {
        uint32_t type = (uint32_t(data[at]) << 24) | (uint32_t(data[at + 1]) << 16) |
                        (uint32_t(data[at + 2]) << 8) | data[at + 3];
        size_t len = (size_t(data[at + 4]) << 8) | data[at + 5];
        at += 6;
        if (len > size - at)
            len = size - at;
        vjpAsset a;
        a.name = "A";
        a.name += std::to_string(pack.assets.size());
        a.type = type;
        a.data.assign(data + at, data + at + len);
        // Records begin with their own id: the pack's id for the asset is taken from there,
        // as the writer of real scenes does.
        if (len >= 4)
            a.id = (uint32_t(a.data[0]) << 24) | (uint32_t(a.data[1]) << 16) |
                   (uint32_t(a.data[2]) << 8) | a.data[3];
        at += len;
        vjpLayer layer;
        layer.assets.push_back(pack.assets.size());
        pack.assets.push_back(a);
        pack.layers.push_back(layer);
    }
    // The particle-command table as start-up fills it (the engine's rows and the game's), so
    // the systems' records are walked and run as in the game.
    static const bool commands = (zParCmdInit(), true);
    (void)commands;
    std::vector<uint8_t> bytes;
    std::string error;
    if (!vjpWritePack(pack, &bytes, &error, nullptr))
        return 0;
    // The enemy particle kinds come with the enemies' start-up in the scene run; the
    // antennas' set-up stands in for the scene's users of the kinds, which find their
    // textures by name in the records ("fx_sparky", "fx_gen_dust", "particle_cloud",
    // "fx_mach_ring", "fx_popper_spray").
    xAntennaGameHooks hooks{};
    hooks.partyInvite = [](int32_t) {
        for (int32_t kind : {NPAR_TYP_FOUNTAIN, NPAR_TYP_RAIN, NPAR_TYP_CLOUDS,
                             NPAR_TYP_MACHRINGS, NPAR_TYP_POPGAS})
            zNMEParFX_PartyInvite(kind, nullptr, 0);
    };
    xAntennaSetGameHooks(hooks);
    qv27fuzz::playScenePack(bytes.data(), bytes.size(), true);
    xAntennaSetGameHooks({});
    return 0;
}
