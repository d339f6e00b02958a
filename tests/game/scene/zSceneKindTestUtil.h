// The kind a hand-built test object of a base type is created as: the row of the scene's
// creation tables that files objects under that type (null when none does).
#pragma once

#include "game/scene/zSceneObjTypes.h"

namespace zscenetest {

inline const xBaseKind* kindOfType(uint8_t baseType) {
    for (const zSceneObjectInstanceDesc* row = sInitTable; row->name != nullptr; row++) {
        if (row->kind->baseType == baseType)
            return row->kind;
    }
    for (const dynamic_type_data& type : dynamic_types) {
        if (type.kind->baseType == baseType)
            return type.kind;
    }
    return nullptr;
}

} // namespace zscenetest
