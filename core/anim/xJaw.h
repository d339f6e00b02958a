// Jaw lip-sync data: per sound, a curve of the speaker's jaw opening.
#pragma once

#include <cstdint>

// Does nothing yet (null). Once built: the lip-sync curve of a sound from the loaded "JAW "
// assets, or null when none has it.
void* xJaw_FindData(uint32_t soundId);
// Does nothing yet (0.0, closed). Once built: the jaw opening (0..1) of a curve at a time.
float xJaw_EvalData(void* data, float time);
