// Text tables: strings looked up by name.
#pragma once

#include <cstdint>

// The text asset of the given name among the loaded packs, with its length; null when
// no loaded pack holds it.
const char* xTextFindString(const char* name, uint32_t* length);
// Does nothing yet (null). Once built: the text asset with that id among the loaded packs.
const char* xTextFindStringByID(uint32_t id, uint32_t* length);
