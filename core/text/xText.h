// Text tables: strings looked up by name.
#pragma once

#include <cstdint>

// The text asset of the given name among the loaded packs, with its length; null when
// no loaded pack holds it.
const char* xTextFindString(const char* name, uint32_t* length);
