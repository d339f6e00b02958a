#include "game/render/zJSPExtraData.h"

void zJSPExtraData::ShowAllAssociatedGroups(bool) {}
