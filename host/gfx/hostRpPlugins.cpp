/*
 * Attaches a plugin by setting its fault bit in a shared mask, which hostRpAttachedPlugins reads
 * and hostRpPluginsReset clears. Attaching fails when that fault is injected or the engine is not
 * in its initialised state.
 */
#include "host/gfx/hostRpPlugins.h"

#include "host/gfx/hostRwEngine.h"

namespace {

RwUInt32 sAttached = 0;

RwBool attach(RwUInt32 fault) {
    if ((hostRwGetFaults() & fault) != 0 || RwEngineGetStatus() != rwENGINESTATUSINITED)
        return 0;
    // A plugin's fault bit doubles as its attached bit, so attaching it twice leaves the mask as
    // it was.
    sAttached |= fault;
    return 1;
}

} // namespace

RwBool RpWorldPluginAttach() {
    return attach(HOST_RW_FAIL_WORLD_PLUGIN);
}
RwBool RpCollisionPluginAttach() {
    return attach(HOST_RW_FAIL_COLLISION_PLUGIN);
}
RwBool RpMatFXPluginAttach() {
    return attach(HOST_RW_FAIL_MATFX_PLUGIN);
}
RwBool RpSkinPluginAttach() {
    return attach(HOST_RW_FAIL_SKIN_PLUGIN);
}
RwBool RpHAnimPluginAttach() {
    return attach(HOST_RW_FAIL_HANIM_PLUGIN);
}
RwBool RpUserDataPluginAttach() {
    return attach(HOST_RW_FAIL_USERDATA_PLUGIN);
}
RwBool RpPTankPluginAttach() {
    return attach(HOST_RW_FAIL_PTANK_PLUGIN);
}

RwUInt32 hostRpAttachedPlugins() {
    return sAttached;
}

void hostRpPluginsReset() {
    sAttached = 0;
}
