/*
 * Turns events sent to dispatcher objects into global actions: game state switches, save/load
 * prompts, pad and sound options, HUD, music, credits, camera, pausing and warps. Option events
 * are routed through ZDSP_doCommand with the command helpers, so volume levels are stepped,
 * clamped and read back in one place. The module also builds gDispatcherWorlds from the INI file;
 * the Warp Set events pick a world and a task in it, Warp Go builds a portal from that entry, and
 * the lookup functions at the end search the same table. Store Options snapshots the options into
 * sStoredOptions for a later Restore Options.
 */
#include "game/zDispatcher.h"

#include "core/base/xBaseKind.h"
#include "core/base/xDynAsset.h"
#include "core/event/xEvent.h"
#include "core/fx/xScrFx.h"
#include "core/ini/xIni.h"
#include "core/math/xColor.h"
#include "core/camera/xCameraFX.h"
#include "core/credits/xCM.h"
#include "core/math/xMath.h"
#include "core/mem/xMemMgr.h"
#include "core/pad/xPad.h"
#include "core/pack/xST.h"
#include "core/save/xSerial.h"
#include "core/snd/xSndMgr.h"
#include "core/str/xString.h"
#include "game/camera/zCamera.h"
#include "game/event/zEvent.h"
#include "game/hud/zHud.h"
#include "game/hud/zUpgradeSparkle.h"
#include "game/player/zEntCruiseBubble.h"
#include "game/player/zEntPlayer.h"
#include "game/menu/zMenu.h"
#include "game/saveload/zSaveLoad.h"
#include "game/scene/zScene.h"
#include "game/sound/zFMV.h"
#include "game/sound/zMusic.h"
#include "game/ui/zUIMgr.h"
#include "game/zGame.h"
#include "game/zGameState.h"
#include "game/zGlobals.h"
#include "game/zPortal.h"
#include "platform/snd/iSnd.h"

#include <cstdio>
#include <cstring>

// Rewritten as a whole by zDispatcherParseINI: each world has two letters and ten tasks, and a
// world with no INI key reads as letters "XX" with every task "XX00" and no pointer.
zDispatcherWorld gDispatcherWorlds[ZDSP_WORLD_COUNT];

namespace {

// Raised by zDispatcher_scenePrepare and lowered by zDispatcher_sceneFinish; nothing else in this
// file reads it.
int32_t sPreparedScenes = 0;
// The warp selection as 0-based indices. They are set only through warpIndex, so they stay inside
// the table, and zDispatcherParseINI puts both back to 0.
int16_t sCurrentWorld = 0;
int16_t sCurrentTask = 0;

// The options Store Options keeps for Restore Options.
struct StoredOptions {
    int32_t vibration;
    int32_t soundMode;
    // Kept as 0..10 levels as levelOf reads them, not as raw volumes, so restoring them goes
    // through applyLevel.
    int32_t musicLevel;
    int32_t sfxLevel;
} sStoredOptions = {};

// The event ids a dispatcher acts on.
enum : uint32_t {
    // Several spans of ids (96..99, 137..166, 168..173, 758..760) are tested as ranges before the
    // switch, so an id inside a span never reaches its own case unless the range test leaves it
    // out.
    EV_PAD_CONFIG_A = 96,
    EV_PAD_CONFIG_D = 99,
    EV_PAD_VIBRATE_ON = 100,
    EV_PAD_VIBRATE_OFF = 101,
    EV_MONO_SOUND = 102,
    EV_STEREO_SOUND = 103,
    EV_MASTER_VOLUME_UP = 104,
    EV_MASTER_VOLUME_DOWN = 105,
    EV_MUSIC_VOLUME_UP = 106,
    EV_MUSIC_VOLUME_DOWN = 107,
    EV_SFX_VOLUME_UP = 108,
    EV_SFX_VOLUME_DOWN = 109,
    EV_SET_STATE_FIRST = 137,
    EV_SET_STATE_FIRST_TIME = 158,
    EV_SET_STATE_PLAY = 159,
    EV_SET_STATE_LAST = 166,
    EV_SET_CHECK_POINT = 194,
    EV_BACK = 168,
    EV_OK = 173,
    EV_GIVE_POWER_UP = 257,
    EV_FIRE_CRUISE_BUBBLE = 259,
    EV_CAR_SUCCESS_ANIM = 260,
    EV_CAR_FAILURE_ANIM = 261,
    EV_SHOW_HUD = 286,
    EV_HIDE_HUD = 287,
    EV_FADE_OUT = 288,
    EV_PLAY_MOVIE = 294,
    EV_MUSIC_REPLACE = 297,
    EV_SCREEN_ADJ_ON = 304,
    EV_SCREEN_ADJ_OFF = 305,
    EV_CAMERA_SHAKE = 509,
    EV_CREDITS_START = 528,
    EV_CREDITS_STOP = 529,
    EV_SET_SOUND_EFFECT = 534,
    EV_WARP_SET_WORLD = 537,
    EV_WARP_SET_TASK = 538,
    EV_WARP_GO = 539,
    EV_STORE_OPTIONS = 552,
    EV_RESTORE_OPTIONS = 553,
    EV_ENABLE_SCENE_DRAW = 585,
    EV_DISABLE_SCENE_DRAW = 586,
    EV_SET_CAMERA_START_ORIENTATION = 592,
    EV_UPGRADE_POWER_UP = 614,
    EV_FOLLOW_CAMERA_ORIENTATION = 616,
    EV_FORCE_SCENE_RESET = 632,
    EV_UI_ENABLE_HDR = 660,
    EV_UI_DISABLE_HDR = 661,
    EV_MUSIC_PLAY_TEMPORARY = 670,
    EV_MUSIC_STOP_TEMPORARY = 711,
    EV_CREDITS_SET_DEST = 743,
    EV_ALLOW_ATTRACT = 744,
    EV_DISALLOW_ATTRACT = 745,
    EV_AUTOSAVE = 748,
    EV_PAUSE_GAME_SAFE = 753,
    EV_USER_SELECT_YES = 758,
    EV_USER_SELECT_BACK = 760,
    EV_RESET_USER_SELECTION = 762,
    EV_PAUSE_GAME_NOW = 771,
    EV_PROMPT_IS_DEAD = 799,
    EV_UI_SPARK_TRAIL = 785,
    EV_SUBTITLES_ON = 792,
    EV_SUBTITLES_OFF = 793,
};

// xStrHash("Start") and xStrHash("WARP MARKER").
constexpr uint32_t kStartCameraHash = 0xBC44C2B2;
constexpr uint32_t kWarpMarkerHash = 0xD03C41C6;

// Packs four characters with the first in the top byte, e.g. code4('A','B','0','1') = 0x41423031.
// The casts through uint8_t keep a character with its top bit set from sign-extending into the
// higher bytes.
uint32_t code4(char a, char b, char c, char d) {
    return (static_cast<uint32_t>(static_cast<uint8_t>(a)) << 24) |
           (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 8) |
           static_cast<uint32_t>(static_cast<uint8_t>(d));
}

int32_t levelOf(int16_t category) {
    return static_cast<int32_t>(0.5f + 10.0f * xSndMgrGetUserVolume(category));
}

// Applies a level as the user volume 0.1 x level, clamped to 0..1: levels below 0 act as 0
// and above 10 as 10 (the sound manager keeps a user volume as it is given).
void applyLevel(int16_t category, int32_t level) {
    const float v = 0.1f * static_cast<float>(level);
    xSndMgrSetUserVolume(category, v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v));
}

// The effects volume goes to every category but music and is read back from category 0.
constexpr int16_t kSfxSetCategory = -2;
constexpr int16_t kSfxGetCategory = 0;

// Writes the mode into gSnd first, because iSndSetMode takes no argument.
void setSoundMode(int32_t mode) {
    gSnd.soundMode = mode;
    iSndSetMode();
}

// Runs ZDSP_doCommand with a single input value and no dispatcher, and returns what the command
// wrote; a command that writes nothing gives 0.
int32_t command(int32_t cmd, int32_t in) {
    int32_t out = 0;
    st_ZDISPATCH_CONTEXT ctx = {cmd, &in, &out};
    ZDSP_doCommand(nullptr, &ctx);
    return out;
}

// With no input, the volume step commands move the level by 1.
int32_t commandNoInput(int32_t cmd) {
    int32_t out = 0;
    st_ZDISPATCH_CONTEXT ctx = {cmd, nullptr, &out};
    ZDSP_doCommand(nullptr, &ctx);
    return out;
}

// Set Check Point: the widget must be the asset data of a "pointer" marker that holds its
// place and facing.
void setCheckPoint(const xParamWidget& widget) {
    // A widget that names an object, or that carries no asset data, is not a marker and is
    // ignored.
    if (widget.object != nullptr || widget.assetData == nullptr)
        return;
    const zPointerAsset* pointer = zSceneFindMarker(widget.assetData, widget.assetSize).pointer;
    if (pointer == nullptr)
        return;
    const xVec3 pos = {pointer->pos[0], pointer->pos[1], pointer->pos[2]};
    // The pointer's yaw is given in degrees and stored in radians: 90 becomes about 1.5708.
    zSceneStoreCheckPoint(pos, pointer->yaw * (3.14159265358979323846f / 180.0f), 0);
    zSceneDiscSpin(1.0f);
}

// Warp Go: a portal into the selected world's selected task.
xPortalAsset sWarpAsset;
// Kept at file scope and rebuilt on each Warp Go.
_zPortal sWarpPortal;

void warpGo(const float* param) {
    // Both indices come from warpIndex, so this entry is always inside the table.
    const zDispatcherTask& entry = gDispatcherWorlds[sCurrentWorld].task[sCurrentTask];
    // Clears every field of the asset that is not set below.
    std::memset(&sWarpAsset, 0, sizeof(sWarpAsset));
    sWarpAsset.base.baseType = BT_PORTAL;
    sWarpAsset.assetCameraID = kStartCameraHash;
    // The arrival marker is the task's own pointer when the INI gave one, else the default warp
    // marker.
    sWarpAsset.assetMarkerID = entry.pointerHash != 0 ? entry.pointerHash : kWarpMarkerHash;
    sWarpAsset.ang = 0.0f;
    sWarpAsset.sceneID = entry.sceneCode;
    zMusicKill();
    zPortalInit(&sWarpPortal, xAssetView(&sWarpAsset, sizeof(sWarpAsset)));
    zSceneSwitch(&sWarpPortal, 1);
    // A non-zero param[0] enters the first-time state; no param, or 0, enters the play state.
    zGameStateSwitchEvent(param != nullptr && param[0] != 0.0f ? EV_SET_STATE_FIRST_TIME
                                                               : EV_SET_STATE_PLAY);
    // Turns off drawing of the current scene; EV_ENABLE_SCENE_DRAW is the event that turns it back
    // on.
    if (globals.sceneCur != nullptr)
        globals.sceneCur->enableDraw = 0;
}

// A warp number (1-based) as an index below `count`; anything else, and a number that is
// none, is the first.
int32_t warpIndex(const float* param, int32_t count) {
    // Worked cases with count 20: 3 gives index 2, 2.7 gives 1, 0 gives -1 and falls back to 0, 21
    // gives 20 and falls back to 0. NaN fails both tests and also gives 0.
    if (param == nullptr)
        return 0;
    const float i = param[0] - 1.0f;
    return i > -1.0f && i < static_cast<float>(count) ? static_cast<int32_t>(i) : 0;
}

// The asset named by a widget id, when it holds `need` bytes.
xAssetView widgetAsset(uint32_t widgetID, uint32_t need) {
    // An id of 0 names no asset.
    if (widgetID == 0)
        return {};
    uint32_t size = 0;
    void* data = xSTFindAsset(widgetID, &size);
    xAssetView view(data, size);
    // Callers test the returned view for emptiness before reading any of the `need` bytes.
    return view.fits(0, need) ? view : xAssetView();
}

} // namespace

void zDispatcher_Startup() {}
void zDispatcher_Shutdown() {}

void zDispatcherParseINI(xIniFile* ini) {
    // Clearing the table and the selection first means nothing from an earlier parse survives.
    std::memset(gDispatcherWorlds, 0, sizeof(gDispatcherWorlds));
    sCurrentWorld = 0;
    sCurrentTask = 0;
    for (int32_t w = 0; w < ZDSP_WORLD_COUNT; w++) {
        zDispatcherWorld& world = gDispatcherWorlds[w];
        char key[16];
        // Produces the keys "Menu01" .. "Menu20" for worlds 0..19.
        std::snprintf(key, sizeof(key), "Menu%02d", static_cast<int>(w + 1));
        // With no INI file every world falls to the "XX" default below.
        const char* value = ini != nullptr ? xIniGetString(ini, key, nullptr) : nullptr;
        if (value == nullptr) {
            world.letters[0] = 'X';
            world.letters[1] = 'X';
            for (zDispatcherTask& t : world.task)
                t = {code4('X', 'X', '0', '0'), 0};
            continue;
        }
        char copy[256];
        // strtok_r writes into its buffer, so the tokens are cut from a copy, which snprintf
        // bounds to 255 characters.
        std::snprintf(copy, sizeof(copy), "%s", value);
        int32_t filled = 0;
        bool first = true;
        char* save = nullptr;
        for (char* tok = strtok_r(copy, " ", &save); tok != nullptr;
             tok = strtok_r(nullptr, " ", &save)) {
            const size_t len = std::strlen(tok);
            // The first token supplies the world's two letters; the tokens after it are tasks.
            if (first) {
                // A token shorter than what is taken from it gives its end, a zero byte, for
                // each missing character; nothing past it is read.
                world.letters[0] = tok[0];
                world.letters[1] = len >= 2 ? tok[1] : '\0';
                first = false;
                continue;
            }
            // Entries past the tenth have no room in the world's row.
            if (filled >= ZDSP_TASK_COUNT)
                break;
            zDispatcherTask& t = world.task[filled++];
            const char* rest;
            // A token of three or more characters whose third is not '.' is a full scene code,
            // e.g. "ABC1.Foo" gives ABC1 with ".Foo" left over. Otherwise the world letters are
            // put in front: in world "JF", "03.Start" gives JF03 with ".Start" left over.
            if (len >= 3 && tok[2] != '.') {
                t.sceneCode = code4(tok[0], tok[1], tok[2], len >= 4 ? tok[3] : '\0');
                rest = tok + (len >= 4 ? 4 : len);
            } else {
                t.sceneCode =
                    code4(world.letters[0], world.letters[1], tok[0], len >= 2 ? tok[1] : '\0');
                rest = tok + (len >= 2 ? 2 : len);
            }
            // Only a remainder that begins with '.' names a pointer, hashed from the text after
            // the dot. "AB3" leaves an empty remainder, so its pointer hash is 0.
            t.pointerHash = rest[0] == '.' ? xStrHash(rest + 1) : 0;
        }
        // A key that is present but holds no tokens is treated like a missing one.
        if (first) {
            world.letters[0] = 'X';
            world.letters[1] = 'X';
        }
        // Tasks the key did not list become the world's letters followed by "00".
        for (int32_t i = filled; i < ZDSP_TASK_COUNT; i++)
            world.task[i] = {code4(world.letters[0], world.letters[1], '0', '0'), 0};
    }
}

void zDispatcher_scenePrepare() {
    sPreparedScenes++;
}

void zDispatcher_sceneFinish() {
    sPreparedScenes--;
}

st_ZDISPATCH_DATA* zDispatcher_memPool(int32_t count) {
    // Zero or negative counts allocate nothing; the byte count is computed in unsigned 32 bits.
    if (count < 1)
        return nullptr;
    return static_cast<st_ZDISPATCH_DATA*>(
        xMemAlloc(gActiveHeap, sizeof(st_ZDISPATCH_DATA) * static_cast<uint32_t>(count), 0));
}

st_ZDISPATCH_DATA* zDispatcher_getInst(st_ZDISPATCH_DATA* pool, int32_t i) {
    // A null pool gives a null instance.
    return pool != nullptr ? &pool[i] : nullptr;
}

void zDispatcher_Init(st_ZDISPATCH_DATA* dispatcher, xAssetView view) {
    // The asset opens with a base record, and the links follow directly after it.
    xBaseAsset* asset = view.at<xBaseAsset>(0);
    xBaseInit(&dispatcher->base, asset);
    dispatcher->rawass = asset;
    // Set after xBaseInit so that this handler is the one that receives the dispatcher's events.
    dispatcher->base.eventFunc = ZDSP_elcb_event;
    xBaseSetLinks(&dispatcher->base, view, sizeof(xBaseAsset));
}

void zDispatcher_InitDep(st_ZDISPATCH_DATA*, zScene*) {}

// A dispatcher's saved state is its base record.
void zDispatcher_Save(st_ZDISPATCH_DATA* dispatcher, xSerial* s) {
    // The cast relies on base being the first member of st_ZDISPATCH_DATA.
    xBaseSave(reinterpret_cast<xBase*>(dispatcher), s);
}

void zDispatcher_Load(st_ZDISPATCH_DATA* dispatcher, xSerial* s) {
    xBaseLoad(reinterpret_cast<xBase*>(dispatcher), s);
}

int32_t zDispatcher_GetMusicLevel() {
    return levelOf(XSND_CAT_MUSIC);
}
int32_t zDispatcher_GetSfxLevel() {
    return levelOf(kSfxGetCategory);
}

// The dispatcher argument is not used. Input and output are both optional: put writes only when an
// output pointer exists.
int32_t ZDSP_doCommand(st_ZDISPATCH_DATA*, st_ZDISPATCH_CONTEXT* ctx) {
    const int32_t* in = ctx->indata;
    int32_t* out = ctx->outdata;
    auto put = [out](int32_t v) {
        if (out != nullptr)
            *out = v;
    };
    // Volume steps: the new level from the current one, applied and read back.
    auto volume = [&](int16_t setCat, int16_t getCat, int32_t kind) {
        const int32_t cur = levelOf(getCat);
        const int32_t step = in != nullptr ? *in : 1;
        int32_t level = cur;
        if (kind == 0)
            level = in != nullptr ? *in : cur;
        else if (kind > 0)
            level = cur + step;
        else
            level = cur - step;
        applyLevel(setCat, level);
        put(levelOf(getCat));
    };
    switch (ctx->cmd) {
    // Commands 0 and 1 only report 0, so the pad configuration events change nothing here.
    case 0:
    case 1:
        put(0);
        break;
    case 2:
        // Only bit 0 of the vibration option is reported.
        put(globals.option_vibration & 1);
        break;
    case 3:
        // Stores the option and enables or disables rumble on the active pad with the same value.
        if (in != nullptr) {
            globals.option_vibration = *in;
            xPadRumbleEnable(globals.currentActivePad, *in);
        }
        break;
    case 5:
        if (in != nullptr)
            globals.option_subtitles = *in;
        break;
    case 6:
        // Reports 1 for any non-zero sound mode.
        put(gSnd.soundMode != 0 ? 1 : 0);
        break;
    case 7:
        // Input 0 selects mode 0 and input 1 selects mode 2; any other input, or none, leaves the
        // mode as it is. The current mode is written back either way.
        if (in != nullptr && *in == 0)
            setSoundMode(0);
        else if (in != nullptr && *in == 1)
            setSoundMode(2);
        put(gSnd.soundMode);
        break;
    case 12:
        put(levelOf(XSND_CAT_MUSIC));
        break;
    case 13:
        volume(XSND_CAT_MUSIC, XSND_CAT_MUSIC, 0);
        break;
    case 14:
        volume(XSND_CAT_MUSIC, XSND_CAT_MUSIC, 1);
        break;
    case 15:
        volume(XSND_CAT_MUSIC, XSND_CAT_MUSIC, -1);
        break;
    case 16:
        put(levelOf(kSfxGetCategory));
        break;
    case 17:
        volume(kSfxSetCategory, kSfxGetCategory, 0);
        break;
    case 18:
        volume(kSfxSetCategory, kSfxGetCategory, 1);
        break;
    case 19:
        volume(kSfxSetCategory, kSfxGetCategory, -1);
        break;
    case 20:
        put(zGameStateGet());
        break;
    case 21:
        if (in != nullptr)
            zGameStateSwitch(*in);
        put(zGameStateGet());
        break;
    case 22:
        put(static_cast<int32_t>(zGameModeGet()));
        break;
    case 23:
        if (in != nullptr)
            zGameModeSwitch(static_cast<eGameMode>(*in));
        put(static_cast<int32_t>(zGameModeGet()));
        break;
    default:
        break;
    }
    // Unknown commands also return 1, leaving the output untouched.
    return 1;
}

int32_t ZDSP_elcb_event(xBase*, xBase* to, uint32_t event, const float* param, xParamWidget widget,
                        uint32_t widgetID) {
    st_ZDISPATCH_DATA* dispatcher = reinterpret_cast<st_ZDISPATCH_DATA*>(to);
    // The state events 137..166 go straight to the game state, except 164 and 158. 158 reaches its
    // own case below, which also disarms autosave first.
    if (event >= EV_SET_STATE_FIRST && event <= EV_SET_STATE_LAST && event != 164 &&
        event != EV_SET_STATE_FIRST_TIME) {
        zGameStateSwitchEvent(static_cast<int>(event));
        return 1;
    }
    // Back/OK, the user selection events and Prompt Is Dead are answered by the save/load prompt.
    if ((event >= EV_BACK && event <= EV_OK) ||
        (event >= EV_USER_SELECT_YES && event <= EV_USER_SELECT_BACK) ||
        event == EV_RESET_USER_SELECTION || event == EV_PROMPT_IS_DEAD) {
        zSaveLoad_DispatchCB(event, param);
        return 1;
    }
    // The four pad configurations become command 1 with input 0..3.
    if (event >= EV_PAD_CONFIG_A && event <= EV_PAD_CONFIG_D) {
        command(1, static_cast<int32_t>(event - EV_PAD_CONFIG_A));
        return 1;
    }
    switch (event) {
    case XEVENT_RESET: {
        if (dispatcher->rawass == nullptr)
            break;
        // Initialised again as at creation; the links were checked against the asset then.
        const xLinkAsset* links = dispatcher->base.link;
        // Links are set only by xBaseSetLinks at creation, so the pointer and count are kept here
        // across the reset and init and then put back, together with this handler.
        const uint8_t linkCount = dispatcher->base.linkCount;
        xBaseReset(&dispatcher->base, dispatcher->rawass);
        xBaseInit(&dispatcher->base, dispatcher->rawass);
        dispatcher->base.eventFunc = ZDSP_elcb_event;
        dispatcher->base.link = links;
        dispatcher->base.linkCount = linkCount;
        break;
    }
    case EV_PAD_VIBRATE_ON: {
        // Read before command 3 so the rumble effect starts only when vibration goes from off to
        // on. It is sent to the widget object with the pad index as param[0].
        const bool wasOn = (globals.option_vibration & 1) != 0;
        command(3, 1);
        if (widget.object != nullptr && !wasOn) {
            const float p[4] = {static_cast<float>(globals.currentActivePad), 0.0f, 0.0f, 0.0f};
            zEntEvent(widget.object, XEVENT_START_RUMBLE_EFFECT, p);
        }
        break;
    }
    case EV_PAD_VIBRATE_OFF:
        command(3, 0);
        break;
    case EV_MONO_SOUND:
        command(7, 0);
        break;
    case EV_STEREO_SOUND:
        command(7, 1);
        break;
    case EV_MASTER_VOLUME_UP:
    // Master volume steps are accepted and do nothing.
    case EV_MASTER_VOLUME_DOWN:
        break;
    case EV_MUSIC_VOLUME_UP:
        commandNoInput(14);
        break;
    case EV_MUSIC_VOLUME_DOWN:
        commandNoInput(15);
        break;
    case EV_SFX_VOLUME_UP:
        commandNoInput(18);
        break;
    case EV_SFX_VOLUME_DOWN:
        commandNoInput(19);
        break;
    case EV_SET_STATE_FIRST_TIME:
        // After this, EV_AUTOSAVE does nothing until autoSaveArmed is set again.
        globals.autoSaveArmed = 0;
        zGameStateSwitchEvent(EV_SET_STATE_FIRST_TIME);
        break;
    case EV_SET_CHECK_POINT:
        setCheckPoint(widget);
        break;
    case EV_GIVE_POWER_UP:
    case EV_UPGRADE_POWER_UP:
        // Passed on to the player entity with the original event, params and widget.
        if (globals.player.ent != nullptr)
            zEntEvent(nullptr, 0, reinterpret_cast<xBase*>(globals.player.ent), event, param,
                      widget, widgetID, FORCE_EVENT_IF_ENABLED);
        break;
    case EV_FIRE_CRUISE_BUBBLE:
        if (cruise_bubble::CheckAbilityToLaunch())
            cruise_bubble::launch();
        break;
    case EV_CAR_SUCCESS_ANIM:
    case EV_CAR_FAILURE_ANIM:
        // Acts only when gCurrentPlayer is 2.
        if (gCurrentPlayer == 2)
            zEntPlayerCarAnimRequest(event == EV_CAR_SUCCESS_ANIM);
        break;
    case EV_SHOW_HUD:
        zHud::show();
        break;
    case EV_HIDE_HUD:
        zHud::hide();
        break;
    case EV_PLAY_MOVIE:
        // The range test makes the float-to-uint32 conversion defined: negative, NaN and too-large
        // numbers play nothing.
        if (param != nullptr && param[0] >= 0.0f && param[0] < 4294967296.0f) {
            if (const char* name = zFMVFileGetName(static_cast<uint32_t>(param[0])))
                zFMVPlay(name, 0x90001, 0.1f, 0, true, true);
        }
        break;
    case EV_MUSIC_REPLACE:
        zMusicNewSongEvent(param, widgetID);
        break;
    case EV_MUSIC_PLAY_TEMPORARY:
        // The temporary song starts only once a free audio stream is ensured.
        if (zMenuVQ_EnsureFreeAudioStream(true))
            zMusicTempSongEvent(param, widgetID);
        break;
    case EV_MUSIC_STOP_TEMPORARY:
        zMusicTempSongStopEvent();
        break;
    case EV_SCREEN_ADJ_ON:
        // Enables screen adjustment first, then calls zSceneSetOldScreenAdj.
        zSceneEnableScreenAdj(1);
        zSceneSetOldScreenAdj();
        break;
    case EV_SCREEN_ADJ_OFF:
        zSceneEnableScreenAdj(0);
        break;
    case EV_CAMERA_SHAKE:
        // Reads four params: param[0] through param[3].
        if (param != nullptr)
            xCameraFXShake(param[0], param[1], param[2], param[3], 0.0f, nullptr, nullptr, false);
        break;
    case EV_CREDITS_START:
        // Credits run from the widget's asset data, with param[0] (0 without params) and this
        // dispatcher passed to xCMstart.
        xCMstart(widget.assetData, widget.assetSize, param != nullptr ? param[0] : 0.0f,
                 &dispatcher->base);
        break;
    case EV_CREDITS_STOP:
        xCMstop();
        break;
    case EV_CREDITS_SET_DEST:
        if (param != nullptr)
            xCMsetDest(param[0], param[1], param[2], param[3]);
        break;
    case EV_FOLLOW_CAMERA_ORIENTATION: {
        if (param == nullptr)
            break;
        // Adds 180 degrees and converts to radians. A clamped yaw of exactly 0, such as from
        // param[0] = -180, is passed on as x2PI instead.
        float yaw = xAngleClamp((180.0f + param[0]) * (3.14159265358979323846f / 180.0f));
        if (yaw == 0.0f)
            yaw = x2PI;
        zCameraTurnFollow(yaw, param[1]);
        break;
    }
    case EV_AUTOSAVE:
        if (globals.autoSaveArmed)
            zSaveLoad_TriggerAutoSave();
        break;
    case EV_PAUSE_GAME_SAFE:
        // The safe variant pauses only when zGameOkToPause allows it; Pause Now below does not
        // ask.
        if (zGameOkToPause() != 0)
            zGamePause();
        break;
    case EV_PAUSE_GAME_NOW:
        zGamePause();
        break;
    case EV_FADE_OUT: {
        const xColor_tag clear = {0, 0, 0, 0};
        const xColor_tag black = {0, 0, 0, 255};
        // Fades from transparent to opaque black over param[0], or 0 when there are no params.
        xScrFxFade(&clear, &black, param != nullptr ? param[0] : 0.0f, 1);
        break;
    }
    case EV_SET_SOUND_EFFECT:
        // A number no effect can have (not a number, or past the integers) is refused.
        if (param != nullptr && param[0] > -2147483648.0f && param[0] < 2147483648.0f)
            xSndMgrSetEffect(static_cast<xSndEffect>(param[0]));
        break;
    case EV_WARP_SET_WORLD:
        // A world or task given out of range, or missing, selects the first one.
        sCurrentWorld = static_cast<int16_t>(warpIndex(param, ZDSP_WORLD_COUNT));
        break;
    case EV_WARP_SET_TASK:
        sCurrentTask = static_cast<int16_t>(warpIndex(param, ZDSP_TASK_COUNT));
        break;
    case EV_WARP_GO:
        warpGo(param);
        break;
    case EV_STORE_OPTIONS:
        // Levels are stored as 0..10 readings, not as raw volumes.
        sStoredOptions.vibration = globals.option_vibration;
        sStoredOptions.soundMode = gSnd.soundMode;
        sStoredOptions.musicLevel = levelOf(XSND_CAT_MUSIC);
        sStoredOptions.sfxLevel = levelOf(kSfxGetCategory);
        break;
    case EV_RESTORE_OPTIONS:
        // sStoredOptions starts zeroed, so a restore with no earlier store turns vibration off and
        // sets mode 0 and both levels to 0.
        xPadRumbleEnable(globals.currentActivePad, sStoredOptions.vibration);
        globals.option_vibration = sStoredOptions.vibration;
        setSoundMode(sStoredOptions.soundMode);
        applyLevel(XSND_CAT_MUSIC, sStoredOptions.musicLevel);
        applyLevel(kSfxSetCategory, sStoredOptions.sfxLevel);
        break;
    case EV_ENABLE_SCENE_DRAW:
    case EV_DISABLE_SCENE_DRAW:
        if (globals.sceneCur != nullptr)
            globals.sceneCur->enableDraw = event == EV_ENABLE_SCENE_DRAW ? 1 : 0;
        break;
    case EV_SET_CAMERA_START_ORIENTATION: {
        // Three floats at byte 28: an asset shorter than that holds none.
        const xAssetView a = widgetAsset(widgetID, 40);
        if (a) {
            for (int i = 0; i < 3; i++)
                zcam_startOrientation[i] = a.f32(28 + 4 * i);
            // Marks the start orientation as having been given.
            zcam_startOrientationSet = true;
        }
        break;
    }
    case EV_FORCE_SCENE_RESET:
        // A forced reset is carried out by switching to the LoseChance state.
        zGameStateSwitch(eGameState_LoseChance);
        break;
    case EV_UI_ENABLE_HDR:
    case EV_UI_DISABLE_HDR:
        zUIMgrEnableHDR(event == EV_UI_ENABLE_HDR);
        break;
    case EV_ALLOW_ATTRACT:
    case EV_DISALLOW_ATTRACT:
        zMenuAllowAtract(event == EV_ALLOW_ATTRACT);
        break;
    case EV_UI_SPARK_TRAIL: {
        // The place (three floats at byte 16) and the length (byte 28).
        const xAssetView a = widgetAsset(widgetID, 32);
        if (!a)
            break;
        // The widget's place is offset by param[0..2] when params are given.
        xVec3 start = {a.f32(16), a.f32(20), a.f32(24)};
        if (param != nullptr) {
            start.x += param[0];
            start.y += param[1];
            start.z += param[2];
        }
        // The end lies the length away from the start along x.
        const xVec3 end = {start.x + a.f32(28), start.y, start.z};
        UpgradeSparkleEffect::Start(start, end, 2.0f, 0.1f, 1.5f, 0.5f);
        break;
    }
    case EV_SUBTITLES_ON:
        // Subtitles are set through command 5 with 1 or 0.
        command(5, 1);
        break;
    case EV_SUBTITLES_OFF:
        command(5, 0);
        break;
    default:
        break;
    }
    // Every event, known or not, is reported as handled.
    return 1;
}

int32_t zDispatcher_GetCurrentWorld() {
    return sCurrentWorld;
}
int32_t zDispatcher_GetCurrentTask() {
    return sCurrentTask;
}

bool zDispatcher_FindWorldTask(uint32_t sceneID, int32_t* world, int32_t* task) {
    int32_t w = 0;
    int32_t t = 0;
    // The outer loop stops once a world has matched, and the inner break ends the task scan, so
    // the first match in world order, then task order, wins.
    for (int32_t i = 0; i < ZDSP_WORLD_COUNT && w == 0; i++)
        for (int32_t j = 0; j < ZDSP_TASK_COUNT; j++)
            if (gDispatcherWorlds[i].task[j].sceneCode == sceneID) {
                w = i + 1;
                t = j + 1;
                break;
            }
    if (world != nullptr)
        *world = w;
    if (task != nullptr)
        *task = t;
    return w != 0;
}

namespace {
// The 0-based index of the first world that lists the scene in any task; -1 when none does.
int32_t worldHolding(uint32_t sceneID) {
    for (int32_t i = 0; i < ZDSP_WORLD_COUNT; i++)
        for (const zDispatcherTask& t : gDispatcherWorlds[i].task)
            if (t.sceneCode == sceneID)
                return i;
    return -1;
}
} // namespace

uint32_t zDispatcher_FindTaskPointer(uint32_t sceneID, int32_t task) {
    const int32_t w = worldHolding(sceneID);
    // Tasks are numbered 1..10 here, so `task - 1` indexes the row.
    if (w < 0 || task < 1 || task > ZDSP_TASK_COUNT)
        return 0;
    return gDispatcherWorlds[w].task[task - 1].pointerHash;
}

uint32_t zDispatcher_FindNextValidWorld(uint32_t sceneID) {
    const int32_t start = worldHolding(sceneID);
    if (start < 0)
        return sceneID;
    for (int32_t n = 0; n < ZDSP_WORLD_COUNT; n++) {
        // The scan starts at the scene's own world and wraps: starting from world index 3 it tests
        // 3, 4, .. 19, 0, 1, 2. Only each world's first task is tested, even when the scene is a
        // later task of its world.
        const int32_t w = (start + n) % ZDSP_WORLD_COUNT;
        const uint32_t first = gDispatcherWorlds[w].task[0].sceneCode;
        if (zMenuVQ_IsTaskUnlocked(first, 0))
            return n == 0 ? sceneID : first;
    }
    return sceneID;
}

// Kind record: setup calls zDispatcher_InitDep, which does nothing, and save and load forward to
// the base record functions.
const xBaseKind zDispatcherKind = {
    .name = "Dispatcher",
    .baseType = BT_DISPATCHER,
    .size = sizeof(st_ZDISPATCH_DATA),
    .init = xKindInit<zDispatcher_Init>,
    .setup =
        [](xBase* b, xScene* sc) {
            zDispatcher_InitDep(xKindRecord<st_ZDISPATCH_DATA>(b), static_cast<zScene*>(sc));
        },
    .save = [](xBase* b, xSerial* s) { zDispatcher_Save(xKindRecord<st_ZDISPATCH_DATA>(b), s); },
    .load = [](xBase* b, xSerial* s) { zDispatcher_Load(xKindRecord<st_ZDISPATCH_DATA>(b), s); },
};
