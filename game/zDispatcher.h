// Dispatchers: the game's state machine wired in the data.
#pragma once

struct xIniFile;

void zDispatcher_Startup();
void zDispatcherParseINI(xIniFile* ini);

class xSerial;
struct st_ZDISPATCH_DATA;
struct zScene;

// Resolves the dispatcher's references once every object exists.
void zDispatcher_InitDep(st_ZDISPATCH_DATA* dispatcher, zScene* scene);
void zDispatcher_Save(st_ZDISPATCH_DATA* dispatcher, xSerial* s);
void zDispatcher_Load(st_ZDISPATCH_DATA* dispatcher, xSerial* s);
