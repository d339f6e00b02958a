// Extra data of the level geometry: the groups associated with its parts.
#pragma once

namespace zJSPExtraData {
// Shows or hides every group associated with the level geometry's extra data.
void ShowAllAssociatedGroups(bool show);
} // namespace zJSPExtraData
