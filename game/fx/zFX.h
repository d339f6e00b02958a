// Game effects.
#pragma once

void zFX_GameInit();
