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
