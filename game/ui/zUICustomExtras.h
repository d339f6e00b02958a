// The extras screen's list of unlocked extras.
#pragma once

struct xIniFile;

namespace zUICustomExtrasManager {
void ResetExtrasStatus();
// Builds the list of extras from the "Extra" keys of the parsed main INI file.
void InitExtrasList(xIniFile* ini);
} // namespace zUICustomExtrasManager
