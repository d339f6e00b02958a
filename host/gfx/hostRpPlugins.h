// Attaching the rendering kit's plugins. Each must be attached after the engine is
// initialised and before it opens; each returns non-zero on success. The plugins' own
// operations come with the parts of the kit that use them.
#pragma once

#include "host/gfx/hostRwTypes.h"

RwBool RpWorldPluginAttach();
RwBool RpCollisionPluginAttach();
RwBool RpMatFXPluginAttach();
RwBool RpSkinPluginAttach();
RwBool RpHAnimPluginAttach();
RwBool RpUserDataPluginAttach();
RwBool RpPTankPluginAttach();

// Host side: the plugins attached since the kit was last put back to power-on, as a mask
// of the plugins' fault bits (HOST_RW_FAIL_WORLD_PLUGIN ... HOST_RW_FAIL_PTANK_PLUGIN).
RwUInt32 hostRpAttachedPlugins();
// Detaches them all; the kit's reset calls it.
void hostRpPluginsReset();
