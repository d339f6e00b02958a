// Generators.
#pragma once

#include "core/util/xUtil.h"
#include "game/entity/zEnt.h"

#include <cstdint>

class xSerial;
struct xScene;

struct zEGenerator {
    zEnt ent;
    uint32_t flags; // bit 0: on
    xVec3 src_pos;  // the beam's end points
    xVec3 dst_pos;
};

// Scene creation of an "EGEN" asset (its links begin at byte 104).
inline void zEGenerator_Init(zEGenerator* gen, xAssetView view) {
    xEntAsset* asset = view.at<xEntAsset>(0);
    zEntInit(&gen->ent, asset, xFourCC('E', 'G', 'E', 'N'));
    xBaseSetLinks(&gen->ent.ent.base, view, 104);
}

inline void zEGenerator_Setup(zEGenerator*, xScene*) {} // hook: until zEGenerator
inline void zEGenerator_Reset(zEGenerator*, xScene*) {} // hook: until zEGenerator
inline void zEGenerator_Save(zEGenerator*, xSerial*) {} // hook: until zEGenerator
inline void zEGenerator_Load(zEGenerator*, xSerial*) {} // hook: until zEGenerator

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zEGeneratorKind;
