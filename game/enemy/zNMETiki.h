// Tikis.
#pragma once

// Does nothing yet. Once built: hashes the names of the tikis' animations.
inline void ZNME_Tiki_Startup() {} // hook: until zNMETiki
