/*
 * Runs the console program from power-on. zMain clears module state and installs the hooks through
 * which the core layer calls game code. It then starts each subsystem in a fixed order, reads the
 * INI file and hands over to zMainLoop, which never returns. zMainLoop loads the boot, platform
 * and menu packs once, then cycles between the front-end menu and a game, started in the scene the
 * menu returned or, on a new game, in the boot scene. zMainShowProgressBar draws the loading text
 * during these steps and is also handed to the menu, game and sound layers as their progress
 * callback.
 */
#include "main/zMain.h"

#include "core/behave/xBehaveMgr.h"
#include "core/collision/xCollide.h"
#include "core/debug/xDebug.h"
#include "core/debug/xTrace.h"
#include "core/entity/xEnt.h"
#include "core/fmv/xFMV.h"
#include "core/font/xFont.h"
#include "core/fx/xFX.h"
#include "core/fx/xScrFx.h"
#include "core/fx/xShadow.h"
#include "core/fx/xShadowManager.h"
#include "game/entity/zEnt.h"
#include "core/fx/xShadowSimple.h"
#include "core/math/xMath.h"
#include "core/math/xMath3.h"
#include "core/math/xRand.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xAntenna.h"
#include "game/enemy/zNMECommon.h"
#include "game/enemy/zNMEParFX.h"
#include "game/zCutsceneMgr.h"
#include "core/model/xModel.h"
#include "core/pack/xST.h"
#include "core/pad/xPad.h"
#include "core/particle/xParMgr.h"
#include "core/render/xRenderBuffer.h"
#include "core/save/xSaveGame.h"
#include "core/save/xSerial.h"
#include "core/snd/xSndMgr.h"
#include "core/snd/xSoundFX.h"
#include "core/str/xString.h"
#include "core/text/xSubTitles.h"
#include "core/text/xText.h"
#include "core/text/xTextBox.h"
#include "core/trc/xTRC.h"
#include "core/util/xUtil.h"
#include "game/camera/zCameraTweak.h"
#include "game/entity/zEntSimpleObj.h"
#include "game/entity/zPlatform.h"
#include "game/enemy/zNMECentral.h"
#include "game/entity/zCollGeom.h"
#include "game/entity/zDestructible.h"
#include "game/entity/zGrid.h"
#include "core/scene/xUpdateCull.h"
#include "game/entity/zLight.h"
#include "game/fx/zCineFX.h"
#include "game/fx/zExplosion.h"
#include "game/fx/zFX.h"
#include "game/fx/zParCmd.h"
#include "game/fx/zShrapnel.h"
#include "game/hud/zHud.h"
#include "game/menu/zMenu.h"
#include "game/npc/zNPCMgr.h"
#include "game/player/zRewardsMgr.h"
#include "game/render/zRenderState.h"
#include "game/scene/zScene.h"
#include "game/ui/zUICustomExtras.h"
#include "game/zAssetTypes.h"
#include "game/zDispatcher.h"
#include "game/zGame.h"
#include "game/zGameState.h"
#include "game/zGlobals.h"
#include "game/zVar.h"
#include "game/surface/zSurface.h"
#include "host/gfx/hostRwCamera.h"
#include "host/os/hostOS.h"
#include "platform/camera/iCamera.h"
#include "platform/fmv/iFMV.h"
#include "platform/snd/iSnd.h"
#include "platform/system/iSystem.h"
#include "platform/time/iTime.h"
#include "platform/trc/iTRC.h"

#include <cstdio>
#include <cstring>

// Shared with the menu through zMain.h; zMainShowProgressBar clamps it to 100 before drawing and
// then adds 10 on every call but those with -2, so between calls it can read 110.
int32_t percentageDone = 0;

namespace {

// Points either at this literal or, after "-ini=", into the argv string itself, so the command
// line must outlive every later zMainININame call.
const char* sININame = "QV27.INI";

// Save-data clients whose size is not the default one; the table ends at id 0.
const st_SERIAL_PERCID_SIZE sSerialClientSizes[] = {{xFourCC('P', 'L', 'Y', 'R'), 328}, {0, 0}};

// Main loop: set once, on the first entry.
bool sLoopEntered = false;
// The scene each menu pass starts in; taken from SCENE_ID_MNU_START on the first loop entry only.
uint32_t sMenuSceneId = 0;
// The scene of the current or last game: the boot scene at first, then whatever the menu returns,
// or the boot scene again after a new game.
uint32_t sGameSceneId = 0;

// Progress bar.
bool sProgressBoxReady = false;
// Built on the first progress-bar call, as sProgressBoxReady records, then reused with its text
// set again on each call.
xtextbox sProgressBox;
// Rebuilt by each progress-bar call and handed out by zMainProgressBarText, so it holds the last
// text drawn.
char sProgressText[256];

// Glyph size as a fraction of the screen, shared by the legal text and the progress box.
constexpr float TEXT_GLYPH_W = 0.0296875f;
constexpr float TEXT_GLYPH_H = 0.0458333f;

// Only two options act: "-launcher=" is reported and otherwise ignored, and "-ini=" replaces the
// INI name. The prefixes match without regard to case; when "-ini=" appears more than once the
// last one wins, and "-ini=" with nothing after it leaves an empty name.
void readCommandLine(int argc, char** argv) {
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        if (xMemicmp(arg, "-launcher=", 10) == 0 && std::strlen(arg) >= 10) {
            OSReport("Launcher detected; user=%s\n", arg + 10);
        } else if (xMemicmp(arg, "-ini=", 5) == 0 && std::strlen(arg) >= 5) {
            sININame = arg + 5;
        }
    }
}

// Must run before iSystemInit and the rest of zMain's start-up, since the core layer reaches game
// code only through the hook tables filled here. The lambdas read globals when called, so each
// answer is current when asked rather than when the hook was set.
void startHooks() {
    iSystemInitHooks hooks{};
    hooks.debugInit = xDebugInit;
    hooks.memInit = xMemInit;
    hooks.padInit = xPadInit;
    hooks.sndMgrInit = xSndMgrInit;
    hooks.mathInit = xMathInit;
    hooks.math3Init = xMath3Init;
    hooks.shadowInit = xShadowInit;
    hooks.fxInit = xFXInit;
    hooks.strHash = static_cast<uint32_t (*)(const char*)>(xStrHash);
    hooks.findAsset = xSTFindAsset;
    iSystemSetInitHooks(hooks);
    xPadSetGameHooks({zScene_ScreenAdjustMode, zMenuRunning, zGameIsPaused, globals.pad, 2});
    xEntGameHooks ent{};
    ent.gridUpdateEnt = zGridUpdateEnt;
    ent.collGeomEntSetup = zCollGeom_EntSetup;
    ent.destructibleSetDestroyedCB = zDestructibleSetDestroyedCB;
    ent.lightAddLocal = zLightAddLocal;
    ent.surfacePipe = zSurfacePipe;
    xEntSetGameHooks(ent);
    xShadowManager_SetParamsHook(
        [](xEnt* e, xVec3* centre, float* radius, float* opacity, int kind) {
            zEntGetShadowParams(e, centre, radius, opacity,
                                kind == 0 ? xEntShadow::RADIUS_CACHE : xEntShadow::RADIUS_RASTER);
        });
    // The grabbable query is narrowed to 1 or 0 for the collision layer.
    xCollideSetGameHooks({zSurfaceGetStandOn, zSurfaceGetRayMark, [](const xSurface* surf) {
                              return zSurfaceIsGrabbable(surf) ? 1u : 0u;
                          }});
    // The camera asks only after checking the entity's base type.
    xCameraSetGameHooks(
        {[](xEnt* e) {
             return zEntSimpleObj_UsePartialCameraCollision(reinterpret_cast<zEntSimpleObj*>(e));
         },
         [](xEnt* e) {
             return zPlatform_UsePartialCameraCollision(reinterpret_cast<zPlatform*>(e));
         }});
    xSndMgrSetGameHooks(
        {[] { return globals.cmgr != nullptr; },
         [] { return globals.sceneCur != nullptr ? globals.sceneCur->sceneID : 0u; },
         [] { return globals.frameTime; }});
    xUpdateCull_SetCamera(&globals.camera.mat);
    xAntennaGameHooks antenna{};
    antenna.healthRatio = zNMECommon_HealthRatio;
    antenna.simpleStatus = zNMECommon_SimpleStatus;
    antenna.isPresent = zNMECommon_IsPresent;
    antenna.cutscenePlaying = [] {
        return globals.cmgr != nullptr && globals.cmgr->csn != nullptr;
    };
    antenna.cheatEnabled = zUICustomExtrasManager::IsCheatEnabled;
    antenna.emitSparks = [](const xAntennaSparkSettings* settings, const xVec3* pos,
                            const xVec3* axis,
                            float scale) { SparkyEmitter{settings}.EmitOnAxis(pos, axis, scale); };
    antenna.partyInvite = [](int32_t type) { zNMEParFX_PartyInvite(type, nullptr, 0); };
    antenna.camera = &globals.camera.mat;
    xAntennaSetGameHooks(antenna);
    // Subtitles follow bit 0 of option_subtitles, which the INI reading sets.
    xSubTitlesSetOnQuery([] { return (globals.option_subtitles & 1) != 0; });
    xFontSetOverlaySource([] {
        return xFontOverlaySettings{globals.FlashWIP != 0, globals.Watermark,
                                    globals.WatermarkAlpha, globals.WatermarkSize,
                                    globals.frameTime};
    });
}

// Module state that a boot starts from (the console starts from power-on each time).
void resetStartState() {
    // Clears every global, so each value the INI file and start-up set later starts from zero. The
    // statics below go back to the values they have at program load for the same reason.
    std::memset(&globals, 0, sizeof(globals));
    sININame = "QV27.INI";
    percentageDone = 0;
    // Back to 1 here; zMainReadINI sets it again from ShowMenuOnBoot.
    sShowMenuOnBoot = 1;
    SCENE_ID_MNU_START = 0;
    SCENE_ID_MNU_INGAME = 0;
    sLoopEntered = false;
    sMenuSceneId = 0;
    sGameSceneId = 0;
    sProgressBoxReady = false;
    sProgressText[0] = '\0';
    xtextbox::reset_tags();
    xtextbox::clear_layout_cache();
    zMenuStartup();
    // The menu reports its loading progress through the same bar as start-up.
    zMenuSetProgressFunc(zMainShowProgressBar);
    xBehaveMgr_PowerOn();
    zNPCMgr_PowerOn();
    zNMECentral_PowerOn();
}

// Places a text box across 0.1 .. 0.9 of the screen, centred vertically on the height of
// its laid-out lines.
void centreBox(xtextbox& box) {
    box.bounds.x = 0.1f;
    box.bounds.w = 0.8f;
    int size = 0;
    // A limit of 1e38 lets every laid-out line count toward the height.
    const float h = box.yextent(1e38f, size, box.temp_layout(true), 0, -1);
    box.bounds.h = h;
    box.bounds.y = 0.5f - 0.5f * h;
}

// The game cannot go on without the boot pack or the pack of the scene it plays: one that
// is missing, empty, no pack at all or unreadable stops the run with one line that names
// the file and why.
void requirePack(uint32_t id) {
    // A pack already loaded as VJP returns at once; otherwise the loader's reason becomes the halt
    // message, cut to 640 bytes.
    if (xSTPackLoaded(id, XST_KIND_VJP))
        return;
    char text[640];
    std::snprintf(text, sizeof(text), "%s; the game cannot go on",
                  xSTWhyNotLoaded(id, XST_KIND_VJP));
    OSHalt(text);
}

} // namespace

const char* zMainININame() {
    return sININame;
}
const char* zMainProgressBarText() {
    return sProgressText;
}
uint32_t zMainGameSceneId() {
    return sGameSceneId;
}

void zMainOutputMgrSetup() {}

// Registered with the memory manager as its base-notify function; it only forwards to the scene's
// check.
void zMainMemLvlChkCB() {
    zSceneMemLvlChkCB();
}

// Order matters here. The reset comes before the command line, so "-ini=" survives, and the hooks
// go in before iSystemInit. The INI file is read before the graphics start, so its video system
// sets the frame-buffer size. The font pack loads before the legal text needs a font.
void zMain(int argc, char** argv) {
    resetStartState();
    // Set after the reset, which would otherwise leave it at zero.
    globals.padChosen = 1;
    xTrace("clear globals");
    readCommandLine(argc, argv);
    xTrace("command line");

    xTrace("random seed");
    xrand_RandomInit();
    startHooks();
    xTrace("console");
    iSystemInit(4);
    xTrace("output");
    zMainOutputMgrSetup();
    xTrace("movies");
    iFMVSystemInit();
    xTrace("level check");
    xMemRegisterBaseNotifyFunc(zMainMemLvlChkCB);
    xTrace("text variables");
    var_init();
    xTrace("system messages");
    xTRCInit();
    xTRCSetResetHook(zGameTRCReset);
    xTRCSetGameHooks(zGameTRCHooks());
    // From here every layer that reports loading progress draws the same bar.
    zGameShowProgressBar = zMainShowProgressBar;
    iSndSetProgressFunc(zMainShowProgressBar);
    xTrace("main INI");
    zMainReadINI(sININame);
    xTrace("game effects");
    zFX_GameInit();
    xTrace("movie sound");
    xFMVSetPauseSoundCB(QV27FMVPauseSoundCB);
    xTrace("graphics");
    iSystemInitGraphics();
    xTrace("utilities");
    xUtilStartup();
    xTrace("save data");
    xSerialStartup(128, sSerialClientSizes);
    xTrace("dispatcher and assets");
    zDispatcher_Startup();
    zAssetStartup();
    xMemPushBase();
    xTrace("font pack");
    zSceneLoadPackFile("FONT", 1, false, nullptr);
    xTrace("fonts");
    xfont::init();
    xTrace("first screen");
    // Shows the legal text for at least five seconds, before the pads are enabled.
    zMainFirstScreen(1);

    xTrace("pads");
    // Only the active pad is enabled, with rumble as the INI's option_vibration left it.
    globals.pad[0] = xPadEnable(globals.currentActivePad);
    globals.pad[1] = nullptr;
    xPadRumbleEnable(globals.currentActivePad, globals.option_vibration);

    xTrace("effects start-up");
    xScrFxInit();
    zSceneInstallFXHooks();
    xFXHighDynamicRangeInit();
    zExplosion::startup();
    xRenderBufferInit();
    xParMgrInit();
    zParCmdInit();
    zCameraTweakGlobal_Init();
    xSGStartup();
    // The card layer clears the autosave flag when the autosave's card is gone.
    xSGSetAutoSaveOffHook([] { globals.autoSaveArmed = 0; });
    xDebugTimestampScreen();
    xTrace("HUD");
    zHud::hud_system::instance().startup();

    // Read after zMainReadINI, so "ShowMenuOnBoot" 0 skips this card query as well as the first
    // menu.
    if (sShowMenuOnBoot) {
        xTrace("memory card query");
        zMainMemCardSpaceQuery();
    }

    xTrace("managers start-up");
    zShrapnel_GameInit();
    zCineFXStartup();
    xBehaveMgr_Startup();
    zNPCMgr_Startup();
    zNMECentral_Startup();
    xAntennaInit();
    zRewardsMgrStartup();
    xModelInitOnce();

    xTrace("main loop");
    // Never returns, which zMain's noreturn declaration relies on.
    zMainLoop();
}

// The packs are loaded once, with xMemPushBase between the groups. Each pass of the endless loop
// then runs one menu, or the boot scene, followed by one game.
void zMainLoop() {
    // On the first boot each -1 call advances the bar by ten; on later boots -1 calls draw
    // nothing.
    zMainShowProgressBar(-1);
    xTrace("condition variables");
    zVarInit(zVarEntryTable);
    zMainShowProgressBar(-1);

    xMemPushBase();
    xTrace("boot pack");
    zSceneLoadPackFile("BOOT", 1, false, nullptr);
    // Only the boot pack is required at this point.
    requirePack(xFourCC('B', 'O', 'O', 'T'));
    zMainShowProgressBar(-1);

    xTrace("platform pack");
    zSceneLoadPackFile("PLAT", 1, true, nullptr);
    zMainShowProgressBar(-1);

    xTrace("simple shadows");
    xShadowSimple_Init();
    zMainShowProgressBar(-1);

    xTrace("pickup table");
    globals.pickupTable =
        xSTFindAssetByType(xFourCC('P', 'I', 'C', 'K'), 0, &globals.pickupTableSize);
    zPickupTableInit();
    zMainShowProgressBar(-1);
    // Called twice in a row, so the bar moves twenty points across the pickup step.
    zMainShowProgressBar(-1);

    xMemPushBase();
    xTrace("menu pack");
    zSceneLoadPackFile("MNUC", 1, false, nullptr);
    zMainShowProgressBar(-1);

    xMemPushBase();
    xTrace("system message texts");
    xTRCInitMessages();

    // The menu scene and the first game scene are taken only on the first entry; later passes
    // change sGameSceneId through the loop below.
    if (!sLoopEntered) {
        sLoopEntered = true;
        sMenuSceneId = SCENE_ID_MNU_START;
        sGameSceneId = xFourCCFromText(globals.bootScene);
    }

    xMemPushBase();
    zMainShowProgressBar(-1);

    for (;;) {
        xTrace("cycle");
        // Each pass starts from an empty save buffer and a cleared extras status, whether it
        // follows boot or the end of a game.
        xSerialWipeMainBuffer();
        zUICustomExtrasManager::ResetExtrasStatus();

        uint32_t result;
        if (sShowMenuOnBoot) {
            xTrace("menu");
            zMenuInit(sMenuSceneId);
            zMainShowProgressBar(100);
            zMenuSetup();
            result = zMenuLoop();
            zMenuExit();
        } else {
            // Straight into the boot scene; every later pass shows the menu.
            sShowMenuOnBoot = 1;
            globals.padChosen = 1;
            xTrace("boot scene");
            zGameModeSwitch(eGameMode_Game);
            zGameStateSwitch(0);
            // Taking the boot scene as the result sends it down the same path as a scene picked in
            // the menu.
            result = sGameSceneId;
        }

        // A result of 0 means a new game: the variables are reset and the game starts in the boot
        // scene again. Any other value is the scene to enter.
        if (result != 0) {
            sGameSceneId = result;
            iTimeSetGame(0.0f);
        } else {
            xTrace("new game");
            zVarNewGame();
            iTimeSetGame(0.0f);
            sGameSceneId = xFourCCFromText(globals.bootScene);
        }

        xTrace("game init");
        zGameInit(sGameSceneId);
        // Checks the pack of the scene the game actually loaded, falling back to the requested id
        // when no scene is current.
        requirePack(globals.sceneCur != nullptr ? globals.sceneCur->sceneID : sGameSceneId);
        xTrace("game set-up");
        zGameSetup();
        // The scene a game starts in runs the effects' pre-render as one entered through a
        // portal does: without it no batched particle of that scene would ever move or show.
        if (globals.sceneCur != nullptr)
            globals.sceneCur->preRenderEffects = 1;
        iProfileClear(sGameSceneId);
        xTrace("game loop");
        zGameLoop();
        xTrace("game exit");
        zGameExit();
    }
}

// Shows the demo's legal text when demoType is set and that string exists, else the plain legal
// text, centred on the screen. With show 0 the screen stays black for the same time.
void zMainFirstScreen(int show) {
    // The camera lives only for this screen and is destroyed after the wait.
    RwCamera* camera = iCameraCreate(static_cast<int>(FB_XRES), static_cast<int>(FB_YRES), 0);
    RwRGBA clear{0, 0, 0, 0};

    const char* text = nullptr;
    if (globals.demoType != 0)
        text = xTextFindString("LEGAL TEXT DEMO", nullptr);
    if (!text)
        text = xTextFindString("LEGAL TEXT", nullptr);

    xtextbox box = xtextbox::create();
    box.font.id = 1;
    box.font.width = TEXT_GLYPH_W;
    box.font.height = TEXT_GLYPH_H;
    box.font.color = {255, 230, 0, 200};
    box.set_text(text ? text : "");
    centreBox(box);

    // Three times, so that every frame buffer holds the picture.
    for (int i = 0; i < 3; i++) {
        RwCameraClear(camera, &clear, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
        RwCameraBeginUpdateWrapper(camera);
        if (show)
            box.render(box.temp_layout(true), 0, -1);
        RwCameraEndUpdate(camera);
        iCameraShowRaster(camera);
    }
    iCameraShowRaster(camera);

    // At least five seconds, with the disc check running; a disc error that holds the
    // check longer only makes the wait end sooner after it.
    iTime start = iTimeGet();
    do {
        iTRCDisk::TRCCheck();
    } while (iTimeDiffSec(start, iTimeGet()) < 5.0f);

    iCameraDestroy(camera);
}

// Example: on a first boot at percentageDone 30, a -1 call puts three characters of the loading
// text before the white colour tag and the rest after it, then leaves 40. A -2 call draws the same
// without advancing. A value of 0 .. 100 in game or title mode sets the percentage before drawing.
void zMainShowProgressBar(int percent) {
    // Outside the first boot only explicit percentages draw.
    if (!zMenuIsFirstBoot() && (percent == -1 || percent == -2))
        return;

    eGameMode mode = zGameModeGet();
    if ((mode == eGameMode_Game || mode == eGameMode_Title) && percent >= 0)
        percentageDone = percent;
    // Clamped here because the step at the end can leave it at 110.
    if (percentageDone > 100)
        percentageDone = 100;

    int done = percentageDone / 10;
    const char* loading = xTextFindString("startup_loading_text", nullptr);
    // Ten blanks, so the split still has ten positions when the string is missing.
    if (!loading)
        loading = "          ";
    int len = static_cast<int>(std::strlen(loading));
    // The split never passes the string's end: a 4-character text at 70 gives split 4 and an empty
    // white part.
    int split = done < len ? done : len;
    std::snprintf(sProgressText, sizeof(sProgressText),
                  "{font=0}{h*2}{w*2}%.*s{color=FFFFFFFF}%s{~:c}", split, loading, loading + split);

    // A new camera on each call, destroyed before returning, so nothing of the bar stays allocated
    // between calls.
    RwCamera* camera = iCameraCreate(static_cast<int>(FB_XRES), static_cast<int>(FB_YRES), 0);
    RwRGBA clear{0, 0, 0, 0};
    RwCameraClear(camera, &clear, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
    RwCameraBeginUpdateWrapper(camera);

    if (!sProgressBoxReady) {
        sProgressBoxReady = true;
        sProgressBox = xtextbox::create();
        sProgressBox.font.id = 0;
        sProgressBox.font.width = TEXT_GLYPH_W;
        sProgressBox.font.height = TEXT_GLYPH_H;
        sProgressBox.font.color = {255, 230, 0, 255};
    }
    const char* background = xTextFindString("startup_loading_background", nullptr);
    sProgressBox.set_text(background ? background : "");
    centreBox(sProgressBox);
    sProgressBox.render(sProgressBox.temp_layout(true), 0, -1);

    RenderText(sProgressText, true);
    RwCameraEndUpdate(camera);
    iCameraShowRaster(camera);
    iCameraDestroy(camera);

    // A -2 call redraws the current value without moving it; every other call, explicit
    // percentages included, steps ten further.
    if (percent != -2)
        percentageDone += 10;
}
