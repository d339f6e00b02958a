// The game's view of particle emitters.
#pragma once

#include <cstdint>

struct xParEmitter;

// The particle emitter of the current scene with that id; null when no object has the id or
// the object is no particle emitter.
xParEmitter* zParEmitterFind(uint32_t id);
// The same for the id that the name hashes to (case-insensitive).
xParEmitter* zParEmitterFind(const char* name);
