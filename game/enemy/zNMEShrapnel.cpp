/*
 * Maps enemy types to the shrapnel asset each bursts into on death. Post-init hashes each row's
 * name and looks the id up in the loaded packs. A row keeps the id and data only when the asset is
 * found with a nonzero size. Retrieval scans for the type's row and answers it only when that
 * row's asset was found, so it depends on post-init having run for the current scene.
 */
#include "game/enemy/zNMEShrapnel.h"

#include "core/pack/xST.h"
#include "core/str/xString.h"

zNMEShrapnelRow g_nmeShrapnelTable[NME_SHRAPNEL_ROWS] = {
    {56, "shrap_bucketjelly_death", 0, nullptr},
    {73, "shrap_flinger_v1_death", 0, nullptr},
    {74, "shrap_flinger_v2_death", 0, nullptr},
    {75, "shrap_flinger_v3_death", 0, nullptr},
    {67, "shrap_fogger_v1_death", 0, nullptr},
    {68, "shrap_fogger_v2_death", 0, nullptr},
    {69, "shrap_fogger_v3_death", 0, nullptr},
    {82, "shrap_miniquorv_v1_death", 0, nullptr},
    {83, "shrap_miniquorv_v2_death", 0, nullptr},
    {84, "shrap_miniquorv_v3_death", 0, nullptr},
    {85, "shrap_quorvin_v1_death", 0, nullptr},
    {86, "shrap_quorvin_v2_death", 0, nullptr},
    {87, "shrap_quorvin_v3_death", 0, nullptr},
    {79, "shrap_popper_v1_death", 0, nullptr},
    {80, "shrap_popper_v2_death", 0, nullptr},
    {81, "shrap_popper_v3_death", 0, nullptr},
    {70, "shrap_slammer_v1_death", 0, nullptr},
    {71, "shrap_slammer_v2_death", 0, nullptr},
    {72, "shrap_slammer_v3_death", 0, nullptr},
    {76, "shrap_spinner_v1_death", 0, nullptr},
    {77, "shrap_spinner_v2_death", 0, nullptr},
    {78, "shrap_spinner_v3_death", 0, nullptr},
    {58, "shrap_turret_v1_death", 0, nullptr},
    {59, "shrap_turret_v2_death", 0, nullptr},
    {60, "shrap_turret_v3_death", 0, nullptr},
    {88, "shrap_buckotron_bb_death", 0, nullptr},
    {89, "shrap_buckotron_de_death", 0, nullptr},
    {90, "shrap_buckotron_gg_death", 0, nullptr},
    {91, "shrap_buckotron_jk_death", 0, nullptr},
    {92, "shrap_buckotron_pt_death", 0, nullptr},
    {93, "shrap_buckotron_tr_death", 0, nullptr},
    {94, "shrap_buckotron_death", 0, nullptr},
    {48, "shrap_crate_wood", 0, nullptr},
    {49, "shrap_crate_hover", 0, nullptr},
    {50, "shrap_crate_shrink", 0, nullptr},
    {51, "shrap_crate_explode", 0, nullptr},
    {52, "shrap_crate_steel", 0, nullptr},
};

void zNMEShrapnelScenePostInit() {
    for (zNMEShrapnelRow& r : g_nmeShrapnelTable) {
        // Both are reset on every post-init, so a row never carries an id or asset left over from
        // an earlier scene's packs.
        r.id = 0;
        r.asset = nullptr;
        if (r.name == nullptr || r.name[0] == '\0')
            continue;
        const uint32_t id = xStrHash(r.name);
        uint32_t size = 0;
        const void* data = xSTFindAsset(id, &size);
        if (data != nullptr && size != 0) {
            r.id = id;
            r.asset = data;
        }
    }
}

const zNMEShrapnelRow* zNMEShrapnelRetrieveShrapnel(int32_t type) {
    for (const zNMEShrapnelRow& r : g_nmeShrapnelTable)
        if (r.type == type)
            return r.asset != nullptr ? &r : nullptr;
    return nullptr;
}
