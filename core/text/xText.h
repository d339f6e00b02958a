// Text tables: the "TEXT" assets of the open packs, found by name or id. A text asset is a
// big-endian length word followed by the text and a NUL; names are case-blind.
#pragma once

#include <cstdint>

// The text of the asset named `name` from the first open pack (in slot order) that holds a
// text asset of that id, with its length; null when none does. The length is cut to the
// bytes the asset really holds, and to its first NUL.
const char* xTextFindString(const char* name, uint32_t* length);
// The same by asset id; id 0 gives null.
const char* xTextFindString(uint32_t id, uint32_t* length);
