// The asset service: loaded packs and lookups of their assets.
#pragma once

#include <cstdint>

// The data of the asset with this id from the first loaded pack that has it, with its size
// when `size` is given; null for id 0 or when no pack has it.
void* xSTFindAsset(uint32_t id, uint32_t* size);
// Finds the index-th asset of a type among the loaded packs; null when there is none.
void* xSTFindAssetByType(uint32_t type, int index, uint32_t* size);
// The kept name of an asset; null when no pack knows it.
const char* xSTAssetName(uint32_t id);

// Localisation: the pack-name suffix ("_" + code) and the index of the region code.
void xSTSetLocalizationCode(const char* code);
const char* xSTGetLocalizationCode();
int xSTGetLocalizationEnum();
