// Dispatchers: the game's state machine wired in the data.
#pragma once

struct xIniFile;

void zDispatcher_Startup();
void zDispatcherParseINI(xIniFile* ini);
