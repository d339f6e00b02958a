// The enemies' particle effects.
#pragma once

#include "core/math/xVec3.h"

#include <cstdint>

// Appends the enemy particle module "NPAR" to the enemy modules (the central start-up calls
// it between "MSUP" and "SPWN"). The module does nothing yet.
void zNMEParFX_Startup();

// Does nothing yet. Once built: prepares the particle party of `type` for the scene.
void zNMEParFX_PartyInvite(int32_t type, void** out, int32_t n);

// A spark emitter over a settings record (which starts with its particle party type).
struct SparkyEmitter {
    const void* settings;
    // Does nothing yet. Once built: emits a burst of sparks at pos along axis.
    void EmitOnAxis(const xVec3* pos, const xVec3* axis, float scale) const;
    // Does nothing yet. Once built: emits a burst of sparks at pos in the direction dir.
    void EmitInDir(const xVec3* pos, const xVec3* dir) const;
};
