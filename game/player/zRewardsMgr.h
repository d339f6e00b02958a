// The rewards manager.
#pragma once

struct xIniFile;

void zRewardsMgrStartup();

class zRewardsMgr {
  public:
    // Reads the rewards keys of the parsed main INI file; once, at start-up.
    static void ParseValuesFromIni(xIniFile* ini);
};
