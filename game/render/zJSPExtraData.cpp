#include "game/render/zJSPExtraData.h"

namespace zJSPExtraData {
void ShowAllAssociatedGroups(bool) {}
} // namespace zJSPExtraData
