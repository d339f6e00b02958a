// Tikis.
#pragma once

// Hashes the names of the tikis' animations.
inline void ZNME_Tiki_Startup() {}
