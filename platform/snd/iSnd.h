// The platform sound layer over the sound kit.
#pragma once

// Applies the sound manager's output mode (0 mono, 1 stereo, 2 surround) to the kit.
void iSndSetMode();
