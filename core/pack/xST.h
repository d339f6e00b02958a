// The asset service: loaded packs and lookups of their assets.
#pragma once

#include <cstdint>

// Finds the index-th asset of a type among the loaded packs; null when there is none.
void* xSTFindAssetByType(uint32_t type, int index, uint32_t* size);
