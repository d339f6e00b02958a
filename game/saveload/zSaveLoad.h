// The save and load screens and the autosave.
#pragma once

#include <cstdint>

// The autosave's watch, every frame: while an autosave is armed (and the game not paused) it
// shows "AUTO_SAVE" as long as the cached card answers; a card gone hides it, shows
// "AUTO_SAVE_FAILED", disarms, clears the autosave flag, enables reset and stalls the game.
void zSaveLoadAutoSaveUpdate();
// The save screens: the player picks a card and a game slot and the game is saved; blocks,
// ticking its own frames, until the player saves (1) or leaves (0). Back at the card pick
// goes to the title (in the start menu) or the pause menu; Cancel resumes play.
int32_t zSaveLoad_SaveLoop();
// The load screens: the player picks a card and a game slot and the game is loaded; returns
// the four characters of the scene to resume (first character in the top byte), "0000" when
// nothing was loaded in this run. Loading switches to Game state 0 and sets the autosave
// flag; leaving switches to Title state 0.
uint32_t zSaveLoad_LoadLoop();

// Stand-ins a test installs for the two loops (null puts the real ones back; a stand-in save
// loop counts as no save).
struct zSaveLoadLoopFuncs {
    void (*saveLoop)();
    uint32_t (*loadLoop)();
};
void zSaveLoadSetLoopFuncs(const zSaveLoadLoopFuncs* funcs);
// The real loops, which the two above run unless a test stood in for them.
int32_t zSaveLoad_SaveLoopScreens();
uint32_t zSaveLoad_LoadLoopScreens();

// The screens' events from a dispatcher: 168 Back (answer 4), 169 Cancel (2), 170 Retry (3),
// 173 OK (3), 171 Select Card (param[0]: the card's physical slot 0 or 1; also measures the
// room on it), 172 Select Slot (param[0]: game slot 0..2). A card or slot outside those
// ranges, and every other event, is ignored.
void zSaveLoad_DispatchCB(uint32_t event, const float* param);
// Arms (true) or disarms the autosave; resetting is off while it is armed.
void zSaveLoadPreAutoSave(bool arm);
// Performs the armed autosave with every sound paused; a failure shows "AUTO_SAVE_FAILED" and
// stalls the game. Either way "AUTO_SAVE" goes, the autosave is disarmed and reset enabled.
void zSaveLoad_TriggerAutoSave();
// Saves into the game slot of the autosave cache, without a screen: 1 written (the cache and
// the autosave flag set again), -1 not (cache emptied, flag cleared).
int32_t zSaveLoad_DoAutoSave();
// An autosave is armed.
extern bool preAutoSaving;

// ---- The screens' parts -----------------------------------------------------------------
// The player's answer to the prompt waiting: -1 none yet, 2 Cancel, 3 OK or Retry, 4 Back,
// 5 the card was pulled while the prompt waited.
extern int32_t saveLoadPromptSel;
// Set by a card check that found the card not ready, so the slot screen lists anew.
extern int32_t badCard;
// Seconds until a waiting prompt polls the card again (1.0 after each poll).
extern float dontPoll;
extern float saveload_time_last;
extern float saveload_time_elapsed;

// The tick's clock step for a reading of `now` seconds: the time since the last reading,
// one video field when that is below 0 or above 0.1 s; taken off dontPoll.
float zSaveLoad_TickClock(float now);
// A test's stand-in for the frame the tick runs after its clock step (pads, scene, drawing);
// null puts the real frame back.
void zSaveLoadSetTickFrame(void (*frame)(bool updatePads, float elapsed));

// The chosen card's presence: 1 there, 0 gone, 9 its slot holds another device, -1 the
// card layer did not count.
int32_t zSaveLoad_CardPresence();
// The card checks the screens make before they save or load (mode 1 loading, 0 saving);
// each shows its prompt and waits while the answer is bad.
int32_t zSaveLoad_CardCheck(int32_t card, int32_t mode);
// The missing-card prompt; returns the answer.
int32_t zSaveLoad_CardPrompt(int32_t mode);
int32_t zSaveLoad_CardCheckFormattedSingle(int32_t card);
int32_t zSaveLoad_CardCheckFormatted(int32_t card, int32_t mode);
int32_t zSaveLoad_CardCheckValid(int32_t card, int32_t mode);
int32_t zSaveLoad_CardCheckGames(int32_t card, int32_t mode);
int32_t zSaveLoad_CardCheckSpace(int32_t card, int32_t mode);
int32_t zSaveLoad_CardCheckGameSlot(int32_t card, int32_t game, int32_t mode);
int32_t zSaveLoad_CardCheckSlotEmpty(int32_t card, int32_t game);
int32_t zSaveLoad_CardCheckSlotOverwrite(int32_t card, int32_t game);
// The card pick and the slot screen: 1 when a usable card (a chosen slot) is settled.
int32_t zSaveLoad_CardPick(int32_t mode);
int32_t zSaveLoad_GameSelect(int32_t mode);

// ---- Saving and loading a game ---------------------------------------------------------
struct st_XSAVEGAME_DATA;
struct st_XSAVEGAME_WRITECONTEXT;
struct st_XSAVEGAME_READCONTEXT;

// The save and load module's state, shared with the screens and the autosave: the physical
// card slot chosen (0 A, 1 B, -1 none), the game slot chosen (0..2, -1 none), the card of the
// last save or load, the scene code the last "ROOM" save wrote (its length fixes how many
// characters a "ROOM" load reads) and the one the last load read, the room needed and
// available on the chosen card, and what the card is used for (0 accessing, 1 loading, 2
// saving, 3 formatting).
extern int32_t currentCard;
extern int32_t currentGame;
extern int32_t autoSaveCard;
extern char currSceneStr[32];
extern char sceneRead[32];
extern int32_t sNeeded;
extern int32_t sAvailable;
extern int32_t sAccessType;

// Payload bytes a save needs on a card (the screens' room check).
constexpr int32_t ZSAVELOAD_SAVE_BYTES = 52224;

// One game slot of a card as the screens list it.
struct zSaveLoadGameEntry {
    char label[64];
    char date[32];
    int32_t progress; // percent
    int32_t size;     // card blocks of 8192 bytes, the file header's two included
    uint8_t thumbIndex; // 0xFF none
};
extern zSaveLoadGameEntry zSaveLoadGameTable[3];
// Clears the three entries (texts and thumbnail 0, numbers 0), as the screens do on start.
void zSaveLoad_ClearSlotTable();
// Fills the table from the card chosen by currentCard: an empty slot and a damaged file get
// the texts "SV EMPTY TXT" and "SV DAMAGED SAVE NAME TXT"; a stored game its leader's label,
// date, progress, size and thumbnail.
void zSaveLoad_ListSlots();

// The target (card index) for a physical slot: the only card when one is there, the slot
// itself when two are, -1 when none.
int32_t zSaveLoad_Target(int32_t physicalSlot);

// Saves the game into game slot currentGame of the card in slot currentCard: 1 saved; 7 the
// card is damaged or failed otherwise; 8 no card or the write failed; -1 any other failure.
// Success remembers the location in the autosave cache and sets the autosave flag; a failure
// empties the cache.
int32_t zSaveLoad_SaveGame();
// Loads game slot currentGame of the card in slot currentCard: 1 loaded (the preferences
// applied, sceneRead set, the serialiser's clients filled); 5 the card read failed; 7 the
// file is corrupt; -1 any other failure. Cache and flag as for saving.
int32_t zSaveLoad_LoadGame();

// The "ROOM" client: the current scene's code as four characters.
int xSGT_SaveInfoCB(void* data, st_XSAVEGAME_DATA* session, int* firstSize, int* reservedSize);
int xSGT_SaveProcCB(void* data, st_XSAVEGAME_DATA* session, st_XSAVEGAME_WRITECONTEXT* ctx);
// Fails (0) unless it reads as many capitals or digits as currSceneStr holds: the code picks
// which packs the game opens.
int xSGT_LoadLoadCB(void* data, st_XSAVEGAME_DATA* session, st_XSAVEGAME_READCONTEXT* ctx,
                    uint32_t id, int usedSize);
// The "PREF" client: sound output mode, music and effects volumes, vibration, subtitles.
int xSGT_SaveInfoPrefsCB(void* data, st_XSAVEGAME_DATA* session, int* firstSize,
                         int* reservedSize);
int xSGT_SaveProcPrefsCB(void* data, st_XSAVEGAME_DATA* session, st_XSAVEGAME_WRITECONTEXT* ctx);
// Applies what it reads at once: a stored mode replaces the current one only when neither is
// mono (and only a mode 0..2); volumes only when they are numbers.
int xSGT_LoadPrefsCB(void* data, st_XSAVEGAME_DATA* session, st_XSAVEGAME_READCONTEXT* ctx,
                     uint32_t id, int usedSize);

// Runs one reduced frame of the screens while they wait: the clock step, the pads, the disc
// check, the scene (where the menus hear the pads and send their events), the sound and the
// picture.
void zSaveLoad_Tick(bool updatePads);

// What the save flow knows of the memory cards, as the text variables show it (the module
// state above; the bad-card pair is the card message's own, core/trc/xTRC.h).
int32_t zSaveLoad_SpaceAvailable();
int32_t zSaveLoad_SpaceNeeded();
int32_t zSaveLoad_AccessKind();
int32_t zSaveLoad_AutoSaveCard();
int32_t zSaveLoad_SelectedCard();
int32_t zSaveLoad_SelectedGame();
// The label in the slot table of saved game `game`; games 3..7 (and others) read "Empty".
const char* zSaveLoad_GameName(int32_t game);
// Whether saved game `game` is on the card in slot currentCard (asked of the card; false
// while another session is open).
bool zSaveLoad_GameHasData(int32_t game);
// The description of slot `game` (0..2) into `buf` (at most `size` bytes, NUL included):
// "%d%%  %s    (%d %s)\n%s" with progress, short date, size, units and label; a second
// slot of the same label gets " (1)"; a label that is empty or holds a character outside
// the accepted set gives the damaged text.
void zSaveLoad_BuildName(char* buf, unsigned long size, int32_t game);
