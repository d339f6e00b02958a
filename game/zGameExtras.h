// Cheats and calendar extras.
#pragma once

#include <cstdint>

class xSerial;

// The cheats switched on. Besides the cheat table's bits the extras screen keeps bits of its
// own here; the cruise bubble reads 0x20000000.
extern uint32_t g_flg_chEnabled;

// Cheat flag bits of the cheat table.
enum : uint32_t {
    ZCHEAT_MAX_HEALTH_SLOTS = 0x00000100,
    ZCHEAT_ALL_MOVES = 0x00020000,
    ZCHEAT_MONEY = 0x00040000,
    ZCHEAT_ALL_UPGRADED_MOVES = 0x00400000,
    ZCHEAT_ALL_TASKS = 0x00800000,
    ZCHEAT_TAMBLOR_CAVEMAN = 0x02000000,
    ZCHEAT_TAMBLOR_RIPPED_SHORTS = 0x04000000,
    ZCHEAT_DORREL_TOKEN_BRAND = 0x08000000,
    ZCHEAT_DORREL_CAVEMAN = 0x10000000,
};

// Pad bits of a cheat code: the code buttons X and Y, typed while L and R are held.
enum : uint32_t {
    ZCHEAT_BUTTON_X = 0x20000,
    ZCHEAT_BUTTON_Y = 0x40000,
    ZCHEAT_HOLD_L = 0x100,
    ZCHEAT_HOLD_R = 0x1000,
    ZCHEAT_ALLOWED = 0x61100,
};

constexpr int32_t ZCHEAT_CODE_WORDS = 16;
constexpr int32_t ZCHEAT_MAX_PRESSES = 32;

// A row of the cheat table; the table ends with a row whose code is null. Every code is
// eight zero words followed by eight presses of X or Y.
struct zCheat {
    const uint32_t* code;
    void (*callback)();
    uint32_t flags;
    uint32_t options; // bit 0: the flags toggle instead of being set
};
extern const zCheat cheatList[];

// The cheat input state: presses oldest first, presses since the last clear and the
// seconds left for the next press.
extern uint32_t sCheatPressed[ZCHEAT_CODE_WORDS];
extern int32_t sCheatInputCount;
extern float sCheatTimer;

// A costume by its player tag; rows 0 to 3 are unlocked by the extras screen, rows 4 to 7
// are the cheat costumes.
struct zExtraCostume {
    uint32_t playerTag;
    uint32_t character; // 0 Tamblor, 1 Dorrel
    uint32_t cheatFlags;
};
constexpr int32_t ZEXTRA_COSTUME_COUNT = 8;
extern const zExtraCostume sExtraCostumeList[ZEXTRA_COSTUME_COUNT];

// The cheat input; acts only in the Pause mode, reading the globals' pad. Steps, successes
// and failures play "CHEAT_STEP_GRP", "CHEAT_SUCCESS" and "CHEAT_FAILED_GRP".
void zGameCheatsUpdate(float dt);
uint32_t zGameExtras_CheatFlags();

// How the cheats play their sound groups, by name: the sound manager unless a test stands in
// for it; null puts the sound manager back.
void zGameExtras_SetSoundFunc(void (*play)(const char* group));

// Writes the low 16 bits of the cheat flags as one integer.
void zGameExtras_Save(xSerial* s);
// Reads one integer (0 when nothing can be read) and adds its bits to the cheat flags.
void zGameExtras_Load(xSerial* s);
// At a scene reset: resets every enabled calendar item while extras are enabled.
void zGameExtras_SceneReset();

// Empty: the scene update calls it.
void DoTheResetinator();

struct EGGItem;

// What a calendar item does once it is enabled; each entry may be null.
struct EGGItemFuncs {
    void (*update)(float dt, EGGItem* item);
    void (*init)(EGGItem* item);
    void (*reset)(EGGItem* item);
    void (*done)(EGGItem* item);
};

// A calendar item; the table ends with a row whose check is null.
struct EGGItem {
    int32_t (*check)(EGGItem* item);
    EGGItemFuncs* funcs;
    int32_t enabled;
    int32_t spare;
};

extern EGGItem g_eggBasket[];
// True when at least one item was enabled at set-up.
extern bool g_enableGameExtras;
// The date read at set-up; 0 when extras are shut down.
extern int32_t g_currMonth;
extern int32_t g_currDay;
// Date bits (holidays and other days); bits are only ever added.
extern uint32_t g_gameExtraFlags;

// Adds the bits of the date the set-up read from the host calendar (`g_currMonth`,
// `g_currDay`) to the date flags; always 0, so the item never enables extras.
int32_t EGG_check_ExtrasFlags(EGGItem* item);

// The date stored at set-up and the date flags.
void zGameExtras_MoDay(int32_t* month, int32_t* day);
uint32_t zGameExtras_ExtrasFlags();

// The treasure chests the next locked extra needs, as the extras screen last found it.
int32_t zGameExtras_ChestsNeeded();
