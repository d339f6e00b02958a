/*
 * Runs the front end. zMenuStartup is called once. Each visit then runs zMenuInit, zMenuSetup,
 * zMenuLoop and zMenuExit, in that order. The loop drives the intro movies, the title's attract
 * and idle-voice clocks, scene update and render, and the save and load screens, until the game
 * mode becomes Game. The file-scope clock values time_last, time_current and the two title timers
 * are shared with zMenuPause and zMenuRestartIdleTimers, which move the clock so that time away
 * from the loop is not counted. Alongside this, it keeps default task states read from an ini
 * file, mirrors the player's power-up levels into counters, records a start-up memory-card check's
 * result and corrupt file names, and writes kind and index bytes into the pickup table asset.
 */
#include "game/menu/zMenu.h"

#include "core/anim/xAnim.h"
#include "core/base/xBaseKind.h"
#include "core/credits/xCM.h"
#include "core/debug/xDebug.h"
#include "core/debug/xTrace.h"
#include "core/entity/xEnt.h"
#include "core/event/xEvent.h"
#include "core/fx/xFX.h"
#include "core/fx/xScrFx.h"
#include "core/group/xGroup.h"
#include "core/ini/xIni.h"
#include "core/logic/xCounter.h"
#include "core/math/xColor.h"
#include "core/math/xMath3.h"
#include "core/math/xRand.h"
#include "core/model/xModel.h"
#include "core/pad/xPad.h"
#include "core/pad/xRumble.h"
#include "core/render/xSkyDome.h"
#include "core/save/xSaveGame.h"
#include "core/scene/xUpdateCull.h"
#include "core/snd/xSndMgr.h"
#include "core/str/xString.h"
#include "core/trc/xTRC.h"
#include "core/util/xAssetView.h"
#include "core/util/xUtil.h"
#include "game/camera/zCamera.h"
#include "game/env/zEnv.h"
#include "game/event/zEvent.h"
#include "game/sound/zFMV.h"
#include "game/player/zEntPlayer.h"
#include "game/saveload/zSaveLoad.h"
#include "game/scene/zScene.h"
#include "game/sound/zMusic.h"
#include "game/zGame.h"
#include "game/zGameExtras.h"
#include "game/zGameState.h"
#include "game/zGlobals.h"
#include "game/zPortal.h"
#include "host/gfx/hostRwRenderState.h"
#include "host/os/hostOS.h"
#include "platform/camera/iCamera.h"
#include "platform/file/iFile.h"
#include "platform/render/iDraw.h"
#include "platform/save/iSaveGame.h"
#include "platform/system/iSystem.h"
#include "platform/time/iTime.h"
#include "platform/trc/iTRC.h"

#include <cstdio>
#include <cstring>

uint32_t SCENE_ID_MNU_START = 0;
uint32_t SCENE_ID_MNU_INGAME = 0;

namespace {

// Event ids the menu sends.
constexpr uint32_t EVENT_VISIBLE = 3;
constexpr uint32_t EVENT_INVISIBLE = 4;
constexpr uint32_t EVENT_CONTROL_OFF = 8;
constexpr uint32_t EVENT_EVALUATE = 60;

// States of the Intro and Title modes the menu acts on.
constexpr int32_t INTRO_START = 0;
constexpr int32_t INTRO_MOVIES = 3;
constexpr int32_t TITLE_START = 0;
constexpr int32_t TITLE_ATTRACT = 1;

// Movie numbers: the intro sequence, and the attract movie.
constexpr uint32_t INTRO_MOVIES_LIST[] = {4, 7, 5, 1};
constexpr uint32_t ATTRACT_MOVIE = 6;

constexpr float ATTRACT_SECS = 45.0f;
constexpr float IDLE_VOICE_MIN = 46.0f;
constexpr float IDLE_VOICE_MAX = 90.0f;
constexpr int32_t SETTLE_FRAMES = 10;

// The code the load screen returns for a new game: "0000".
constexpr uint32_t NEW_GAME_CODE = 0x30303030;
// The empty world of the world table: "XX00".
constexpr uint32_t EMPTY_WORLD = xFourCC('X', 'X', '0', '0');

bool sInMenu = false;
bool sFirstBoot = true;
bool sAllowAttract = false;
// A new console starts on its first boot, wherever a switched-off run left the front end.
const bool sPowerOnHooked = hostAddPowerOnHook([] {
    sInMenu = false;
    sFirstBoot = true;
    sAllowAttract = false;
});
void (*sProgress)(int percent) = nullptr;

// time_last marks the start of the frame being timed. Moving it back or forward changes how much
// time the next frame reports.
float time_last = 0.0f;
float time_current = 0.0f;
float time_elapsed = 0.0f;
float sAttractMode_timer = ATTRACT_SECS;
float sOneLiner_timer = IDLE_VOICE_MIN;

// ---- Default task states ----------------------------------------------------------------

constexpr int32_t MAX_WORLDS = 20;
constexpr int32_t MAX_TASKS = 8;

struct zMenuWorldTasks {
    uint32_t world;
    uint8_t status[MAX_TASKS];
    int32_t taskCount;
};
// Rows are filled in ini order, and row w names its counters with number w + 1.
zMenuWorldTasks sDefaultWorldTasks[MAX_WORLDS];
int32_t sNumWorlds = 0;

// ---- Power-up counters ------------------------------------------------------------------

constexpr int32_t POWERUP_ROWS = 11;
constexpr int32_t POINTS_SLOT = 10;

struct zMenuPowerUpRow {
    int32_t id;
    const char* name;
    int32_t slot;
    _xCounter* counter;
};
// In every row, id equals slot. Slot 10 takes the player's skill points left instead of a power-up
// level.
zMenuPowerUpRow sPowerUpMenuTable[POWERUP_ROWS] = {
    {0, "POWERUP_COUNTER_KS", 0, nullptr},   {1, "POWERUP_COUNTER_BA", 1, nullptr},
    {2, "POWERUP_COUNTER_VQ", 2, nullptr},   {3, "POWERUP_COUNTER_SW", 3, nullptr},
    {4, "POWERUP_COUNTER_BB", 4, nullptr},   {5, "POWERUP_COUNTER_CW", 5, nullptr},
    {6, "POWERUP_COUNTER_BF", 6, nullptr},   {7, "POWERUP_COUNTER_TH", 7, nullptr},
    {8, "POWERUP_COUNTER_HS", 8, nullptr},   {9, "POWERUP_COUNTER_HP", 9, nullptr},
    {10, "POWERUP_COUNTER_PA", 10, nullptr},
};

// ---- Start-up card check ----------------------------------------------------------------

constexpr int32_t MAX_CORRUPT_NAMES = 3;
// The card asks for this much room for a saved game.
constexpr int32_t SAVE_BYTES = 52224;
// The save system's start-up mode.
constexpr en_SAVEGAME_MODE SG_MODE_STARTUP = XSG_MODE_SAVE;

int32_t card = -1;
int32_t corruptFileCount = 0;
char corruptFiles[MAX_CORRUPT_NAMES][64];

// ---- Pickup table -----------------------------------------------------------------------

struct zPickupTrans {
    const char* name;
    uint32_t hash;
    uint8_t kind;
    uint8_t index;
};
// zPickupTableInit fills in each hash. kind and index are then written into the matching "PICK"
// row.
zPickupTrans ptranstbl[] = {
    {"Nitro", 0, 0, 0},
    {"ManlinessRed", 0, 1, 0},
    {"ManlinessYellow", 0, 1, 1},
    {"ManlinessGreen", 0, 1, 2},
    {"ManlinessBlue", 0, 1, 3},
    {"ManlinessPurple", 0, 1, 4},
    {"WobbinFlinderToken", 0, 0, 2},
    {"WumbbyRoviz", 0, 0, 3},
    {"TreasureChest", 0, 0, 4},
};

// "PICK": a word, the row count, then rows beginning with the pickup's name hash and its
// kind and index bytes.
struct zPickupRow {
    be<uint32_t> hash;
    uint8_t kind;
    uint8_t index;
    uint8_t rest[14];
};
static_assert(sizeof(zPickupRow) == 20);
// The count is the word at offset 4, and the rows start at offset 8.
constexpr uint32_t PICK_HEADER = 8;

// ---- Helpers ----------------------------------------------------------------------------

float secondsSinceStartup() {
    return iTimeDiffSec(iTimeGet());
}

float idleVoiceDelay() {
    const float r = xrand_GenRandFloat();
    // Interpolates between 46 and 90 seconds; r = 0.5, for example, gives 68.
    return IDLE_VOICE_MIN * (1.0f - r) + IDLE_VOICE_MAX * r;
}

void progress(int percent) {
    if (sProgress != nullptr)
        sProgress(percent);
}

const char* sceneCode(uint32_t id) {
    return xUtil_idtag2string(id, 0);
}

void sendForced(xBase* to, uint32_t event) {
    if (to == nullptr)
        return;
    static const float zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // Sends the event with four zero parameters and the force-always flag. A null target is
    // ignored.
    zEntEvent(nullptr, 0, to, event, zero, xParamWidget::none(), 0, FORCE_EVENT_ALWAYS);
}

xBase* playerBase() {
    return globals.player.ent != nullptr ? &globals.player.ent->base : nullptr;
}

// The names come from the data and any object may carry one: only the object's kind says
// what its record is (its base-type byte is data too).
_xCounter* findCounter(const char* name) {
    xBase* b = zSceneFindObject(xStrHash(name));
    return b != nullptr && b->kind == &xCounterKind ? xKindRecord<_xCounter>(b) : nullptr;
}

xGroup* findGroup(const char* name) {
    xBase* b = zSceneFindObject(xStrHash(name));
    return b != nullptr && b->kind == &xGroupKind ? xKindRecord<xGroup>(b) : nullptr;
}

void playMovie(uint32_t movie, uint32_t buttons, float time, bool lockController) {
    xTrace("movie");
    zFMVPlay(zFMVFileGetName(movie), buttons, time, 0, true, lockController);
}

// The black overlay: depth off, the source and destination blends zero, one rectangle over
// the screen.
void drawBlackOverlay() {
    xTrace("black overlay");
    RwRenderStateSet(rwRENDERSTATEZTESTENABLE, rwIntState(0));
    RwRenderStateSet(rwRENDERSTATEZWRITEENABLE, rwIntState(0));
    RwRenderStateSet(rwRENDERSTATESRCBLEND, rwIntState(rwBLENDZERO));
    RwRenderStateSet(rwRENDERSTATEDESTBLEND, rwIntState(rwBLENDZERO));
    xScrFxDrawScreenSizeRectangle();
}

// Returns true on both intro frames, which makes the loop draw the black overlay over them. The
// first frame switches to the movies state and cuts to black. The next frame plays the four movies
// in list order, moves to the title in the attract state, and fades in over 0.1 s.
bool introFrame() {
    if (gGameMode != eGameMode_Intro)
        return false;
    if (gGameState == INTRO_START) {
        xTrace("intro start");
        zGameStateSwitch(INTRO_MOVIES);
        xScrFxFade(&g_CLEAR, &g_BLACK, 0.0f, 1);
        return true;
    }
    if (gGameState == INTRO_MOVIES) {
        xTrace("intro movies");
        for (uint32_t movie : INTRO_MOVIES_LIST)
            playMovie(movie, 0x10001, 0.0f, false);
        zGameModeSwitch(eGameMode_Title);
        zGameStateSwitch(TITLE_ATTRACT);
        xScrFxFade(&g_BLACK, &g_CLEAR, 0.1f, 1);
        return true;
    }
    return false;
}

void playIdleVoice() {
    iSndGroupHandle group = xSndMgrGetSoundGroup(xStrHash("BRISKER_START_MENU_IDLE_GRP"));
    if (group != nullptr)
        xSndMgrPlay(group, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void titleFrame() {
    sAttractMode_timer -= time_elapsed;
    sOneLiner_timer -= time_elapsed;
    // Attract needs all three: permission, movies on, and the 45 s timer run out. The state it
    // sets is handled further down in the same call.
    if (sAllowAttract && globals.NoMovies == 0 && sAttractMode_timer < 0.0f) {
        xTrace("attract");
        zGameStateSwitch(TITLE_ATTRACT);
    }
    if (sOneLiner_timer < 0.0f) {
        xTrace("idle voice");
        playIdleVoice();
        // After an idle line plays, the next one waits a fixed 46 s. Only a button press draws a
        // random delay.
        sOneLiner_timer = IDLE_VOICE_MIN;
    }

    if (gGameState == TITLE_ATTRACT) {
        // The first attract state after boot, which the intro leads into, plays no movie and only
        // clears the flag.
        if (sFirstBoot) {
            sFirstBoot = false;
        } else if (zFMVFileGetName(ATTRACT_MOVIE) != nullptr) {
            playMovie(ATTRACT_MOVIE, 0x3F3303, 0.1f, globals.padChosen != 0);
            // Restarting the clock after the movie keeps its length out of the next frame's
            // elapsed time.
            time_last = secondsSinceStartup();
            time_current = time_last;
        }
        zGameStateSwitch(TITLE_START);
        sAttractMode_timer = ATTRACT_SECS;
        return;
    }

    xTrace("music update");
    zMusicUpdate(time_elapsed);
    const xVec3 zero = {0.0f, 0.0f, 0.0f};
    for (int i = 0; i < 4; i++)
        xRumble::Manager::Get().Update(&mPad[i], zero, time_elapsed, true);

    const _tagxPad* pad = globals.pad[0];
    // Any pressed button on pad 0 restarts the attract countdown and draws a new idle-voice delay.
    if (pad != nullptr && pad->pressed != 0) {
        sAttractMode_timer = ATTRACT_SECS;
        sOneLiner_timer = idleVoiceDelay();
    }
}

void showFrame() {
    if (globals.sceneCur != nullptr) {
        xTrace("show frame");
        iCameraShowRaster(globals.camera.render_camera);
    } else {
        // Without a scene nothing is shown, yet the frame takes its retrace.
        xTrace("retrace");
        iVSync();
    }
}

uint32_t bootScene() {
    return xFourCCFromText(globals.bootScene);
}

// The save and load screens run their own loops; what they return decides the result.
uint32_t saveOrLoad() {
    if (gGameMode == eGameMode_Load) {
        zGameClockRestart();
        xTrace("load loop");
        uint32_t scene = zSaveLoad_LoadLoop();
        // The new-game code returns 0. Coming back to the menu scene returns the boot scene, and
        // any other code is the loaded scene.
        if (scene == NEW_GAME_CODE)
            return 0;
        if (scene == SCENE_ID_MNU_START)
            return bootScene();
        return scene;
    }
    if (gGameMode == eGameMode_Save) {
        zGameClockRestart();
        xTrace("save loop");
        zSaveLoad_SaveLoop();
        return bootScene();
    }
    return 0;
}

// One card's checks once it is known to be a memory card: format, corrupt files, room.
bool cardIsFine(st_XSAVEGAME_DATA* ctx, int32_t target, int32_t* a, int32_t* b, int32_t* c) {
    // Writes the same code to all three outputs: -1 for a zero format result, -5 for a negative
    // one, and -4 for corrupt files.
    auto problem = [&](int32_t code) {
        *a = *b = *c = code;
        return false;
    };
    int32_t formatted = 0;
    int32_t format = xSGTgtIsFormat(ctx, target, &formatted);
    if (format == 0)
        return problem(-1);
    if (format < 0)
        return problem(-5);
    // The card may hold more corrupt files than the names kept; only the count tells.
    char names[8][64];
    std::memset(names, 0, sizeof(names));
    int32_t count = xSGCheckForCorruptFiles(ctx, names, 8);
    if (count > 0) {
        // Capped at 3 so the count never indexes past the kept names. For example, 5 corrupt files
        // keep the first 3 names and report 3.
        corruptFileCount = count < MAX_CORRUPT_NAMES ? count : MAX_CORRUPT_NAMES;
        for (int32_t i = 0; i < corruptFileCount; i++) {
            // Copying 63 bytes and terminating keeps even a full 64-byte name ended.
            std::memcpy(corruptFiles[i], names[i], 63);
            corruptFiles[i][63] = '\0';
        }
        return problem(-4);
    }
    // The room check writes the three outputs itself; a nonzero result means the card is fine.
    return xSGTgtHaveRoomStartup(ctx, target, SAVE_BYTES, -1, a, b, c) != 0;
}

} // namespace

// ---- Front end --------------------------------------------------------------------------

void zMenuStartup() {
    sInMenu = false;
    sFirstBoot = true;
    sAllowAttract = false;
    card = -1;
    corruptFileCount = 0;
}

void zMenuSetProgressFunc(void (*fn)(int percent)) {
    sProgress = fn;
}

void zMenuInit(uint32_t sceneId) {
    sInMenu = true;
    xrand_GenRandInt32();
    progress(50);
    xTrace("menu scene load");
    // The front end has no scene to fall back on.
    if (!zSceneInit(sceneId, 0))
        zGameHaltSceneNotLoaded(sceneId);
    zScene* sc = globals.sceneCur;
    if (sc != nullptr) {
        xTrace("camera enter");
        zCamSceneEnter(*sc, g_I3);
        zGameNoteSceneLoaded(sc->sceneID);
    }
    zMusicInit();
    progress(90);
    // The first boot enters the intro; later visits go straight to the title.
    zGameModeSwitch(sFirstBoot ? eGameMode_Intro : eGameMode_Title);
    zGameStateSwitch(0);
}

void zMenuSetup() {
    sAttractMode_timer = ATTRACT_SECS;
    sAllowAttract = false;
    sOneLiner_timer = idleVoiceDelay();

    zScene* sc = globals.sceneCur;
    zGamePlayersInit(sc != nullptr ? sc->sceneID : 0);
    xTrace("menu scene setup");
    zSceneSetup();
    zGamePlayerStartMarker(true);

    xEnt* player = globals.player.ent;
    if (player != nullptr && player->model != nullptr && player->model->Anim != nullptr) {
        xAnimPlay* play = player->model->Anim;
        // The "Menu01" state is applied only when the table, the state and the single play are all
        // present.
        xAnimState* state =
            play->Table != nullptr ? xAnimTableGetState(play->Table, "Menu01") : nullptr;
        if (state != nullptr && play->Single != nullptr)
            xAnimPlaySetState(play->Single, state, 0.0f);
    }
    sendForced(playerBase(), EVENT_INVISIBLE);

    zEnvStartingCamera(sc != nullptr ? sc->envObject : nullptr);
    xSkyDome_Setup();
    xTrace("scene events");
    zEntEventAll(nullptr, 0, XEVENT_SCENE_PREPARE, nullptr);
    zEntEventAll(nullptr, 0, XEVENT_ROOM_PREPARE, nullptr);
    if (globals.updateMgr != nullptr)
        xUpdateCull_Update(globals.updateMgr, 100);
    sendForced(playerBase(), EVENT_CONTROL_OFF);
    xFXHighDynamicRangeEnable(false);
}

uint32_t zMenuLoop() {
    // Starting one vblank back makes the first frame report about one vblank, not the time the
    // menu took to load.
    time_last = secondsSinceStartup() - SECS_PER_VBLANK;
    g_flg_chEnabled = 0;
    xScrFxFade(&g_BLACK, &g_CLEAR, 0.0f, 1);
    int32_t countdown = SETTLE_FRAMES;
    uint32_t result = 0;

    do {
        xTrace("menu frame");
        // Runs before the frame is timed. Its result decides whether the overlay is drawn after
        // the scene.
        const bool blackOverlay = introFrame();

        time_current = secondsSinceStartup();
        time_elapsed = time_current - time_last;
        // A clock that went backwards is replaced by one vblank.
        if (time_elapsed < 0.0f)
            time_elapsed = SECS_PER_VBLANK;
        xCMupdate(time_elapsed);

        if (gGameMode == eGameMode_Title)
            titleFrame();
        // Set after titleFrame, so a movie played there, which reset time_current, is not counted
        // again.
        time_last = time_current;

        xTrace("pad");
        xPadUpdate(globals.currentActivePad, time_elapsed);
        // Pads 1 to 3 are polled as well, but only while no pad has been chosen.
        if (globals.padChosen == 0)
            for (int32_t i = 1; i < 4; i++)
                xPadUpdate(i, time_elapsed);

        iDrawBegin();
        // Sampled before the scene update. While paused, the player does not update, and the
        // camera updates only on the title.
        const bool frozen = zGameIsPaused();
        xTrace("scene update");
        zSceneUpdate(time_elapsed);
        xEnt* player = globals.player.ent;
        if (!frozen && player != nullptr && player->update != nullptr) {
            xTrace("player update");
            player->update(player, globals.sceneCur, time_elapsed);
        }
        xSndMgrUpdate();
        xTrace("disc check");
        iTRCDisk::TRCCheck();
        if (!frozen || gGameMode == eGameMode_Title) {
            xTrace("camera update");
            zCamUpdate(time_elapsed);
        }

        zCamPrepareRender();
        zCamBeginRender();
        xTrace("screen effects");
        xScrFxUpdate(globals.camera.render_camera, time_elapsed);
        xTrace("scene render");
        zSceneRender();
        xDebugUpdate();
        if (blackOverlay)
            drawBlackOverlay();
        xTrace("end render");
        iDrawEnd();
        zCamEndRender();
        showFrame();

        // The time the save or load loops take is removed from the next frame. For example, 0.01 s
        // of frame plus a 5 s load loop leaves time_last at now minus 0.01.
        const float frameSoFar = secondsSinceStartup() - time_last;
        result = saveOrLoad();
        time_last = secondsSinceStartup() - frameSoFar;

        zScene* sc = globals.sceneCur;
        // A pending portal switches the mode to Game, which ends the loop, and the result becomes
        // the portal's destination scene.
        if (sc != nullptr && sc->pendingPortal != nullptr) {
            xTrace("portal");
            if (gGameMode != eGameMode_Game)
                zGameModeSwitch(eGameMode_Game);
            zGameStateSwitch(eGameState_FirstTime);
            const xPortalAsset* asset = sc->pendingPortal->passet;
            result = asset != nullptr ? static_cast<uint32_t>(asset->sceneID) : 0;
        }

        gFrameCount++;
        // The first 10 frames skip the missing-pad check; after that, every frame checks pad 0.
        if (countdown > 0) {
            countdown--;
        } else {
            gGameOstrich = eGameOstrich_InScene;
            if (gTrcPad[0].state != TRC_PadInserted) {
                globals.padMessage = 1;
                xTRCPad(globals.currentActivePad, TRC_PadMissing);
            }
        }
        xTrace("file service");
        iFileAsyncService();
    } while (gGameMode != eGameMode_Game);

    g_flg_chEnabled = 0;
    return result;
}

void zMenuExit() {
    sendForced(playerBase(), EVENT_VISIBLE);
    zMusicKill();
    xTrace("sounds stop");
    xSndMgrStopSounds(-3, false);
    xTrace("camera exit");
    zCamSceneExit();
    zScene* sc = globals.sceneCur;
    // The id is read before zSceneExit, which is why the report can still name the scene.
    const uint32_t id = sc != nullptr ? sc->sceneID : 0;
    xTrace("scene exit");
    zSceneExit(0);
    if (sc != nullptr)
        OSReport("scene %s left\n", sceneCode(id));
    sInMenu = false;
    // Undoes the disable in zMenuSetup.
    xFXHighDynamicRangeEnable(true);
}

bool zMenuRunning() {
    return sInMenu;
}

bool zMenuIsFirstBoot() {
    return sFirstBoot;
}

void zMenuAllowAtract(bool allow) {
    sAllowAttract = allow;
}

bool zMenuIsAttractAllowed() {
    return sAllowAttract;
}

void zMenuPause(bool paused) {
    // Pausing changes nothing. Unpausing sets time_last one vblank back so the pause is not
    // counted as elapsed time.
    if (paused)
        return;
    time_last = secondsSinceStartup() - SECS_PER_VBLANK;
    zGameClockRestart();
}

// ---- Default task states ----------------------------------------------------------------

void zMenuVQ_InitTaskDefaults(xIniFile* ini) {
    // A null ini file leaves no worlds, and then every task reads as locked.
    std::memset(sDefaultWorldTasks, 0, sizeof(sDefaultWorldTasks));
    sNumWorlds = 0;
    if (ini == nullptr)
        return;
    int index = 0;
    for (;;) {
        const char* value = xIniGetString(ini, "TaskStatus", nullptr, index);
        if (index < 0 || value == nullptr)
            break;
        if (sNumWorlds >= MAX_WORLDS)
            continue; // the table is full: later values have no row
        // After leading whitespace come the world code's four characters, then one digit per
        // status with whitespace skipped. For example, "AB12 1 0 1" gives statuses 1, 0 and 1, so
        // taskCount is 3.
        while (*value == ' ' || *value == '\t' || *value == '\n' || *value == '\r')
            value++;
        if (std::strlen(value) < 4)
            continue; // too short for a world code
        zMenuWorldTasks& row = sDefaultWorldTasks[sNumWorlds++];
        row.world = xFourCC(value[0], value[1], value[2], value[3]);
        for (const char* p = value + 4; *p != '\0'; p++) {
            if (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')
                continue;
            if (row.taskCount >= MAX_TASKS)
                break; // more statuses than a row holds
            row.status[row.taskCount++] = static_cast<uint8_t>(*p - '0');
        }
    }
}

bool zMenuVQ_IsTaskUnlocked(uint32_t worldCode, uint32_t task) {
    // The empty world, and any world without a row, is locked.
    if (worldCode == EMPTY_WORLD)
        return false;
    for (int32_t w = 0; w < sNumWorlds; w++) {
        const zMenuWorldTasks& row = sDefaultWorldTasks[w];
        if (row.world != worldCode)
            continue;
        // A task past the row's statuses has no default: locked.
        return task < static_cast<uint32_t>(row.taskCount) && row.status[task] != 0;
    }
    return false;
}

int32_t zMenuVQ_TaskWorldCount() {
    return sNumWorlds;
}

bool zMenuVQ_TaskWorld(int32_t row, uint32_t* worldCode, int32_t* taskCount) {
    if (row < 0 || row >= sNumWorlds)
        return false;
    *worldCode = sDefaultWorldTasks[row].world;
    *taskCount = sDefaultWorldTasks[row].taskCount;
    return true;
}

void zMenuVQ_LoadTaskDefaults() {
    for (int32_t w = 0; w < sNumWorlds; w++) {
        const zMenuWorldTasks& row = sDefaultWorldTasks[w];
        const uint32_t code = row.world;
        for (int32_t t = 0; t < row.taskCount; t++) {
            char name[64];
            // For example, row 0 and task 2 give "COUNTER_01_03_" followed by the code's four
            // bytes, highest first.
            std::snprintf(name, sizeof(name), "COUNTER_%02d_%02d_%c%c%c%c", w + 1, t + 1,
                          static_cast<char>(code >> 24), static_cast<char>(code >> 16),
                          static_cast<char>(code >> 8), static_cast<char>(code));
            if (_xCounter* counter = findCounter(name))
                counter->count = row.status[t];
        }
    }
}

void zMenuVQ_SaveMenuCounters(xSerial* s) {
    xGroup* group = findGroup("TASK COUNTER GROUP");
    if (group == nullptr)
        return;
    const uint32_t count = xGroupGetCount(group);
    // Only counters in the group are written. Load walks the same group in the same order, so each
    // counter reads back its own value.
    for (uint32_t i = 0; i < count; i++) {
        xBase* b = xGroupGetItemPtr(group, i);
        if (b != nullptr && b->kind == &xCounterKind)
            xCounterSave(xKindRecord<_xCounter>(b), s);
    }
}

void zMenuVQ_LoadMenuCounters(xSerial* s) {
    xGroup* group = findGroup("TASK COUNTER GROUP");
    if (group == nullptr)
        return;
    const uint32_t count = xGroupGetCount(group);
    for (uint32_t i = 0; i < count; i++) {
        xBase* b = xGroupGetItemPtr(group, i);
        if (b != nullptr && b->kind == &xCounterKind)
            xCounterLoad(xKindRecord<_xCounter>(b), s);
    }
}

// ---- Power-up counters ------------------------------------------------------------------

void zMenuVQ_InitPowerUpMenu() {
    zMenuVQ_UpdatePowerUpMenu();
}

// The counters are looked up again at every refill: one found in an earlier scene is gone
// once that scene is left, and a reset may come before this scene's set-up found its own.
void zMenuVQ_UpdatePowerUpMenu() {
    // Each row's counter is found afresh in id order. A name not found leaves the row's counter
    // null, and the row is skipped below.
    for (int32_t id = 0; id < POWERUP_ROWS; id++)
        for (zMenuPowerUpRow& row : sPowerUpMenuTable)
            if (row.id == id)
                row.counter = findCounter(row.name);
    for (const zMenuPowerUpRow& row : sPowerUpMenuTable) {
        if (row.counter == nullptr)
            continue;
        // The points row gets the skill points left. Every other slot within the power-up range
        // gets that power-up's level.
        if (row.slot == POINTS_SLOT) {
            if (row.id == POINTS_SLOT)
                row.counter->count = globals.player.skillPointsLeft;
        } else if (row.slot >= 0 && row.slot < ZPLAYER_POWERUP_COUNT) {
            row.counter->count = globals.player.powerUp[row.slot];
        }
    }
    _xCounter* page = findCounter("PAUSESTATE MENU OR POWERUP COUNTER");
    // When that counter is 2 while the game is paused, the text group is sent the evaluate event.
    if (page != nullptr && page->count == 2 && zGameIsPaused()) {
        if (xGroup* texts = findGroup("PU SET TEXT ALL GROUP"))
            zEntEvent(&texts->base, EVENT_EVALUATE);
    }
}

// ---- Idle clocks ------------------------------------------------------------------------

void zMenuRestartIdleTimers() {
    time_last = secondsSinceStartup();
    time_current = time_last;
    sAttractMode_timer = ATTRACT_SECS;
}

float zMenuAttractTimeLeft() {
    return sAttractMode_timer;
}

// ---- Audio-stream guard -----------------------------------------------------------------

bool zMenuVQ_EnsureFreeAudioStream(bool mayStopMusic) {
    // If a voice is free after stopping sounds, it returns at once. Otherwise, only when allowed
    // and only while both music tracks play with track 1 temporary, track 0 is stopped and its
    // song is kept in resumeSong. The result is a fresh voice check.
    xSndMgrStopSounds(2, false);
    if (xSndMgrVoiceAvailable(0, 0))
        return true;
    if (mayStopMusic && sMusicTrack[0].handle != -1 && sMusicTrack[1].handle != -1 &&
        sMusicTrack[1].reason == eTrackReason_Temporary) {
        sMusic.resumeSong = sMusicTrack[0].songId;
        xSndMgrStop(sMusicTrack[0].handle);
        sMusicTrack[0].songId = 0;
    }
    return xSndMgrVoiceAvailable(0, 0);
}

// ---- Start-up card check ----------------------------------------------------------------

int32_t zMenuCardCheckStartup(int32_t* a, int32_t* b, int32_t* c) {
    // Null outputs are redirected to locals, so callers may pass only the codes they want.
    int32_t da = 0, db = 0, dc = 0;
    if (a == nullptr)
        a = &da;
    if (b == nullptr)
        b = &db;
    if (c == nullptr)
        c = &dc;
    // Cleared first so that names from an earlier check are not reported.
    corruptFileCount = 0;

    st_XSAVEGAME_DATA* ctx = xSGInit(SG_MODE_STARTUP);
    int32_t max = 0;
    const int32_t cards = xSGTgtCount(ctx, &max);
    bool fine = false;
    if (cards == 1) {
        const int32_t slot = xSGTgtPhysSlotIdx(ctx, 0);
        // With one card, only physical slot 1 is checked for a wrong device. A wrong device there
        // records that card, writes -2 and returns 0 before any card checks.
        const int32_t wrong = slot == 1 ? iSGCheckForWrongDevice() : -1;
        if (wrong >= 0) {
            card = wrong;
            *a = *b = *c = -2;
            xSGDone(ctx);
            return 0;
        }
        xSGTgtSelect(ctx, 0);
        fine = cardIsFine(ctx, 0, a, b, c);
        if (!fine)
            card = slot;
    } else if (cards <= 0) {
        // With no card, a wrong device gives -2, and otherwise -3. Either way the result is 0.
        const int32_t wrong = iSGCheckForWrongDevice();
        if (wrong >= 0) {
            card = wrong;
            *a = *b = *c = -2;
        } else {
            *a = *b = *c = -3;
        }
    } else {
        card = -1;
        // With several cards, only the first target is checked.
        xSGTgtSelect(ctx, 0);
        fine = cardIsFine(ctx, 0, a, b, c);
        if (!fine)
            card = xSGTgtPhysSlotIdx(ctx, 0);
    }
    xSGDone(ctx);
    return fine ? 1 : 0;
}

int32_t zMenuGetBadCard() {
    // Shifts by one, so no recorded card (-1) gives 0 and slot 0 gives 1.
    return card + 1;
}

int32_t zMenuGetCorruptFile(char (*names)[64]) {
    if (names != nullptr)
        for (int32_t i = 0; i < corruptFileCount; i++)
            std::memcpy(names[i], corruptFiles[i], 64);
    return corruptFileCount;
}

// ---- Pickup table -----------------------------------------------------------------------

void zPickupTableInit() {
    const xAssetView view(globals.pickupTable, globals.pickupTableSize);
    const uint32_t count = view.u32(4);
    // Only the rows really there count, whatever the header says.
    const uint32_t fit =
        view.size > PICK_HEADER ? (view.size - PICK_HEADER) / sizeof(zPickupRow) : 0;
    const uint32_t rows = count < fit ? count : fit;
    zPickupRow* table = view.array<zPickupRow>(PICK_HEADER, rows);
    for (zPickupTrans& t : ptranstbl) {
        t.hash = xStrHash(t.name);
        // Only the first table row with the name's hash is written.
        for (uint32_t i = 0; table != nullptr && i < rows; i++) {
            if (table[i].hash == t.hash) {
                table[i].kind = t.kind;
                table[i].index = t.index;
                break;
            }
        }
    }
}
