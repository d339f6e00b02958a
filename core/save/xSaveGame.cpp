#include "core/save/xSaveGame.h"

#include "core/pack/xST.h"
#include "core/snd/xSndMgr.h"
#include "platform/save/iSaveGame.h"

void xSGStartup() {
    // The card layer keeps the sound fed during long transfers and stamps files with the
    // game code of the localisation.
    iSGSetHooks(iSGHooks{xSndMgrUpdate, xSTGetLocalizationEnum, nullptr});
    iSGStartup();
}

void xSGAddSaveClient(st_XSAVEGAME_DATA*, uint32_t, void*, xSGSaveInfoCB, xSGSaveWriteCB) {}

void xSGAddLoadClient(st_XSAVEGAME_DATA*, uint32_t, void*, xSGLoadCB) {}

int xSGWriteData(st_XSAVEGAME_DATA*, st_XSAVEGAME_WRITECONTEXT*, const char*, int, int) {
    return 0;
}

int xSGReadData(st_XSAVEGAME_DATA*, st_XSAVEGAME_READCONTEXT*, char*, int, int) {
    return 0;
}

namespace {

// hook: until the memory-card layer
st_XSAVEGAME_DATA* noCardInit(en_SAVEGAME_MODE) {
    return nullptr;
}
// hook: until the memory-card layer
int noCardCount(st_XSAVEGAME_DATA*, int* max) {
    if (max != nullptr)
        *max = 0;
    return 0;
}
// hook: until the memory-card layer
int noCardSlot(st_XSAVEGAME_DATA*, int) {
    return 0;
}
// hook: until the memory-card layer
int noCardFormat(st_XSAVEGAME_DATA*, int, int*) {
    return -1;
}
// hook: until the memory-card layer
int noCardCorrupt(st_XSAVEGAME_DATA*, char (*)[64], int) {
    return 0;
}
// hook: until the memory-card layer
int noCardRoom(st_XSAVEGAME_DATA*, int, int, int, int*, int*, int*) {
    return 0;
}
// hook: until the memory-card layer
int noCardDone(st_XSAVEGAME_DATA*) {
    return 1;
}

const xSGCardFuncs sNoCard = {noCardInit,   noCardCount,   noCardSlot, noCardSlot,
                              noCardFormat, noCardCorrupt, noCardRoom, noCardDone};
xSGCardFuncs sCard = sNoCard;

template <typename F> F either(F f, F builtIn) {
    return f != nullptr ? f : builtIn;
}

} // namespace

void xSGSetCardFuncs(const xSGCardFuncs* f) {
    if (f == nullptr) {
        sCard = sNoCard;
        return;
    }
    sCard.init = either(f->init, sNoCard.init);
    sCard.tgtCount = either(f->tgtCount, sNoCard.tgtCount);
    sCard.tgtPhysSlotIdx = either(f->tgtPhysSlotIdx, sNoCard.tgtPhysSlotIdx);
    sCard.tgtSelect = either(f->tgtSelect, sNoCard.tgtSelect);
    sCard.tgtIsFormat = either(f->tgtIsFormat, sNoCard.tgtIsFormat);
    sCard.checkForCorruptFiles = either(f->checkForCorruptFiles, sNoCard.checkForCorruptFiles);
    sCard.tgtHaveRoomStartup = either(f->tgtHaveRoomStartup, sNoCard.tgtHaveRoomStartup);
    sCard.done = either(f->done, sNoCard.done);
}

st_XSAVEGAME_DATA* xSGInit(en_SAVEGAME_MODE mode) {
    return sCard.init(mode);
}
int xSGTgtCount(st_XSAVEGAME_DATA* s, int* max) {
    return sCard.tgtCount(s, max);
}
int xSGTgtPhysSlotIdx(st_XSAVEGAME_DATA* s, int target) {
    return sCard.tgtPhysSlotIdx(s, target);
}
int xSGTgtSelect(st_XSAVEGAME_DATA* s, int target) {
    return sCard.tgtSelect(s, target);
}
int xSGTgtIsFormat(st_XSAVEGAME_DATA* s, int target, int* result) {
    return sCard.tgtIsFormat(s, target, result);
}
int xSGCheckForCorruptFiles(st_XSAVEGAME_DATA* s, char (*names)[64], int maxNames) {
    return sCard.checkForCorruptFiles(s, names, maxNames);
}
int xSGTgtHaveRoomStartup(st_XSAVEGAME_DATA* s, int target, int bytes, int slot, int* a, int* b,
                          int* c) {
    return sCard.tgtHaveRoomStartup(s, target, bytes, slot, a, b, c);
}
int xSGDone(st_XSAVEGAME_DATA* s) {
    return sCard.done(s);
}
