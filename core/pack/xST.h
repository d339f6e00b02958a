// The asset service: loaded packs and lookups of their assets.
#pragma once

#include <cstdint>

// Finds a loaded asset by id; null when it is not loaded.
void* xSTFindAsset(uint32_t aid, uint32_t* size);
// Finds the index-th asset of a type among the loaded packs; null when there is none.
void* xSTFindAssetByType(uint32_t type, int index, uint32_t* size);

// Localisation: the pack-name suffix ("_" + code) and the index of the region code.
void xSTSetLocalizationCode(const char* code);
const char* xSTGetLocalizationCode();
int xSTGetLocalizationEnum();
