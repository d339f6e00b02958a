// The main INI file: read once at start-up, before the graphics start. Every key is
// optional and has a default; a file that cannot be loaded applies nothing, so the
// values keep their start-up state.
#include "main/zMain.h"

#include "core/camera/xCamera.h"
#include "core/debug/xTrace.h"
#include "core/fx/xScrFx.h"
#include "core/ini/xIni.h"
#include "core/math/xRand.h"
#include "core/pack/xST.h"
#include "core/snd/xSndMgr.h"
#include "core/str/xString.h"
#include "core/text/xTextBox.h"
#include "core/util/xUtil.h"
#include "game/camera/zCamera.h"
#include "game/camera/zCameraFly.h"
#include "game/menu/zMenu.h"
#include "game/player/zConfig.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zRewardsMgr.h"
#include "game/ui/zTalkBox.h"
#include "game/ui/zUICustomExtras.h"
#include "game/zCutsceneMgr.h"
#include "game/zDispatcher.h"
#include "game/zGame.h"
#include "game/zGlobals.h"
#include "host/gfx/hostRwEngine.h"
#include "platform/file/iFile.h"
#include "platform/snd/iSnd.h"
#include "platform/system/iSystem.h"

#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

// zMain and zMainLoop read it; zMainParseINIGlobals sets it from ShowMenuOnBoot, default 1.
int32_t sShowMenuOnBoot = 1;

namespace {

// The file gives these values in degrees, and they are kept in radians.
constexpr float DEG_TO_RAD = 0.017453292f;
constexpr float RAD_TO_DEG = 57.29578f;

// Most codes a mapping line gives for one scene.
constexpr int MAX_MAPPING_CODES = 10;

// Formats into 128 bytes, so a longer call text is cut short before it reaches the step trace.
__attribute__((format(printf, 1, 2))) void traceCall(const char* format, ...) {
    char text[128];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    xTrace(text);
}

// Any non-zero integer counts as set, so 2 or -1 give 1; an absent key gives 0.
uint8_t flagKey(xIniFile* ini, const char* key) {
    return xIniGetInt(ini, key, 0) != 0 ? 1 : 0;
}

// ---- "BOOT" -----------------------------------------------------------------------------

inline bool isBootSeparator(char c) {
    return c == ' ' || c == '\t' || c == ',';
}

// Finds the next token of a "BOOT" list from `p`; returns its length (0 at the end) and
// leaves `start` on it.
size_t nextBootToken(const char*& p, const char*& start) {
    // Example: from "  HB01,JF01" it skips the blanks, leaves start on H and p on the comma, and
    // returns 4; the next call skips the comma.
    while (isBootSeparator(*p))
        p++;
    start = p;
    while (*p && !isBootSeparator(*p))
        p++;
    return static_cast<size_t>(p - start);
}

// The named soak modes use the whole built-in list and boot into its first scene. gSoak is set for
// all four modes; the other two flags are set only as applyBoot asks.
void applySoakBoot(bool superSoak, bool buttonMash) {
    gSoak = 1;
    if (superSoak)
        enableSuperSoaker = 1;
    if (buttonMash)
        enableMuttonMasher = 1;
    soaklevels = allsoaklevels;
    std::memcpy(globals.bootScene, allsoaklevels[0], 4);
}

// The scene codes of the last "BOOT" list read: kept here, not allocated, so that reading
// the INI file again (each power-on does) neither leaks the previous list nor frees one the
// game may still hold. Codes beyond BOOT_LIST_MAX are not kept.
constexpr int BOOT_LIST_MAX = 256;
// Four characters and a terminator each.
char sBootCodes[BOOT_LIST_MAX][5];
// One slot more than the codes, for the null entry that ends the list handed to soaklevels.
const char* sBootList[BOOT_LIST_MAX + 1];

// A list of scene codes separated by blanks or commas; the codes of exactly four
// characters are kept in order, the first is the boot scene. A list that keeps no code
// is treated as if "BOOT" were absent: neither a boot scene nor a soak test follows from
// it (a soak test would have nothing to switch to).
void applyBootList(const char* value) {
    // Example: "hb01, JF01, X" keeps hb01 and JF01 and drops X. The boot scene becomes HB01, since
    // only the first code is upper-cased, and with two codes kept gSoak is set. A single code sets
    // the boot scene and soaklevels but starts no soak test.
    int kept = 0;
    const char* start;
    for (const char* p = value; kept < BOOT_LIST_MAX;) {
        size_t len = nextBootToken(p, start);
        if (len == 0)
            break;
        // Tokens of another length are skipped but still consumed, so reading goes on after them.
        if (len != 4)
            continue;
        std::memcpy(sBootCodes[kept], start, 4);
        sBootCodes[kept][4] = '\0';
        kept++;
    }
    if (kept == 0)
        return;
    for (int i = 0; i < kept; i++)
        sBootList[i] = sBootCodes[i];
    // soaklevels points at this static list, which a later read of the file overwrites in place.
    sBootList[kept] = nullptr;

    xStrupr(sBootCodes[0]);
    std::memcpy(globals.bootScene, sBootCodes[0], 4);
    soaklevels = sBootList;
    if (kept != 1)
        gSoak = 1;
}

// The four mode names match without regard to case; anything else is read as a scene list.
// SuperSoak and SuperMash set the super-soak flag, ButtonMash and SuperMash the masher flag, and
// plain Soak neither.
void applyBoot(const char* value) {
    bool soak = xStricmp(value, "Soak") == 0;
    bool superSoak = xStricmp(value, "SuperSoak") == 0;
    bool buttonMash = xStricmp(value, "ButtonMash") == 0;
    bool superMash = xStricmp(value, "SuperMash") == 0;
    if (soak || superSoak || buttonMash || superMash)
        applySoakBoot(superSoak || superMash, buttonMash || superMash);
    else
        applyBootList(value);
}

// ---- Player settings ----------------------------------------------------------------------

struct playerFloatKey {
    // The key name, the member of zGlobalSettings it fills, and the value used when the key is
    // absent.
    const char* key;
    float zGlobalSettings::*field;
    float def;
};

// The move keys, in reading order.
const playerFloatKey sMoveKeys[] = {
    {"g.BBashTime", &zGlobalSettings::BBashTime, 0.3f},
    {"g.BBashDelay", &zGlobalSettings::BBashDelay, 0.15f},
    {"g.BBashCVTime", &zGlobalSettings::BBashCVTime, 0.15f},
    {"g.BBashHeight", &zGlobalSettings::BBashHeight, 3.0f},
    {"g.BBounceSpeed", &zGlobalSettings::BBounceSpeed, 10.0f},
    {"g.BBashGauntletDelay", &zGlobalSettings::BBashGauntletDelay, 3.0f},
    {"g.BBashGauntletBlastRadius", &zGlobalSettings::BBashGauntletBlastRadius, 4.0f},
    {"g.BSpinMinFrame", &zGlobalSettings::BSpinMinFrame, 2.0f},
    {"g.BSpinMaxFrame", &zGlobalSettings::BSpinMaxFrame, 20.0f},
    {"g.BSpinRadius", &zGlobalSettings::BSpinRadius, 0.3f},
    {"g.BSpinReach", &zGlobalSettings::BSpinReach, 1.22f},
    {"g.BSpinReachUpgrade", &zGlobalSettings::BSpinReachUpgrade, 1.6f},
    {"g.DamageTimeHit", &zGlobalSettings::DamageTimeHit, 0.5f},
    {"g.DamageTimeSurface", &zGlobalSettings::DamageTimeSurface, 1.0f},
    {"g.DamageTimeEGen", &zGlobalSettings::DamageTimeEGen, 1.0f},
    {"g.DamageSurfKnock", &zGlobalSettings::DamageSurfKnock, 1.75f},
    {"g.DamageGiveHealthKnock", &zGlobalSettings::DamageGiveHealthKnock, 1.75f},
    {"g.BubbleBowlTimeDelay", &zGlobalSettings::BubbleBowlTimeDelay, 1.0f},
    {"g.BubbleBowlLaunchPosLeft", &zGlobalSettings::BubbleBowlLaunchPosLeft, 0.0f},
    {"g.BubbleBowlLaunchPosUp", &zGlobalSettings::BubbleBowlLaunchPosUp, 1.0f},
    {"g.BubbleBowlLaunchPosAt", &zGlobalSettings::BubbleBowlLaunchPosAt, 1.5f},
    {"g.BubbleBowlLaunchVelLeft", &zGlobalSettings::BubbleBowlLaunchVelLeft, 0.0f},
    {"g.BubbleBowlLaunchVelUp", &zGlobalSettings::BubbleBowlLaunchVelUp, 0.0f},
    {"g.BubbleBowlLaunchVelAt", &zGlobalSettings::BubbleBowlLaunchVelAt, 10.0f},
    {"g.BubbleBowlPercentIncrease", &zGlobalSettings::BubbleBowlPercentIncrease, 0.85f},
    {"g.BubbleBowlMinSpeed", &zGlobalSettings::BubbleBowlMinSpeed, 0.1f},
    {"g.BubbleBowlMinRecoverTime", &zGlobalSettings::BubbleBowlMinRecoverTime, 0.15f},
    {"g.CartwheelDamageSize", &zGlobalSettings::CartwheelDamageSize, 1.3f},
    {"g.SlideAccelVelMin", &zGlobalSettings::SlideAccelVelMin, 6.0f},
    {"g.SlideAccelVelMax", &zGlobalSettings::SlideAccelVelMax, 9.0f},
    {"g.SlideAccelStart", &zGlobalSettings::SlideAccelStart, 9.0f},
    {"g.SlideAccelEnd", &zGlobalSettings::SlideAccelEnd, 4.5f},
    {"g.SlideAccelPlayerFwd", &zGlobalSettings::SlideAccelPlayerFwd, 5.0f},
    {"g.SlideAccelPlayerBack", &zGlobalSettings::SlideAccelPlayerBack, 5.0f},
    {"g.SlideAccelPlayerSide", &zGlobalSettings::SlideAccelPlayerSide, 15.0f},
    {"g.SlideVelMaxStart", &zGlobalSettings::SlideVelMaxStart, 12.0f},
    {"g.SlideVelMaxEnd", &zGlobalSettings::SlideVelMaxEnd, 17.0f},
    {"g.SlideVelMaxIncTime", &zGlobalSettings::SlideVelMaxIncTime, 6.0f},
    {"g.SlideVelMaxIncAccel", &zGlobalSettings::SlideVelMaxIncAccel, 1.0f},
    {"g.SlideAirHoldTime", &zGlobalSettings::SlideAirHoldTime, 1.0f},
    {"g.SlideAirSlowTime", &zGlobalSettings::SlideAirSlowTime, 1.5f},
    {"g.SlideAirDblHoldTime", &zGlobalSettings::SlideAirDblHoldTime, 1.0f},
    {"g.SlideAirDblSlowTime", &zGlobalSettings::SlideAirDblSlowTime, 1.5f},
    {"g.SlideVelDblBoost", &zGlobalSettings::SlideVelDblBoost, 6.0f},
};

// Same shape as playerFloatKey, for the members of zPlayerCarryInfo.
struct carryFloatKey {
    const char* key;
    float zPlayerCarryInfo::*field;
    float def;
};

// The two CosAngle entries hold angles in degrees at this stage; zMainParseINIGlobals turns them
// into cosines after reading.
const carryFloatKey sCarryKeys[] = {
    {"carry.minDist", &zPlayerCarryInfo::minDist, 0.675f},
    {"carry.maxDist", &zPlayerCarryInfo::maxDist, 1.9f},
    {"carry.minHeight", &zPlayerCarryInfo::minHeight, -0.2f},
    {"carry.maxHeight", &zPlayerCarryInfo::maxHeight, 0.4f},
    {"carry.maxCosAngle", &zPlayerCarryInfo::maxCosAngle, 45.0f},
    {"carry.throwMinDist", &zPlayerCarryInfo::throwMinDist, 1.5f},
    {"carry.throwMaxDist", &zPlayerCarryInfo::throwMaxDist, 12.0f},
    {"carry.throwHammerMinDist", &zPlayerCarryInfo::throwHammerMinDist, 1.5f},
    {"carry.throwHammerMaxDist", &zPlayerCarryInfo::throwHammerMaxDist, 12.0f},
    {"carry.throwMinHeight", &zPlayerCarryInfo::throwMinHeight, -3.0f},
    {"carry.throwMaxHeight", &zPlayerCarryInfo::throwMaxHeight, 5.0f},
    {"carry.throwMaxStack", &zPlayerCarryInfo::throwMaxStack, 2.75f},
    {"carry.throwMaxCosAngle", &zPlayerCarryInfo::throwMaxCosAngle, 25.0f},
    {"carry.grabLerpMin", &zPlayerCarryInfo::grabLerpMin, 0.0f},
    {"carry.grabLerpMax", &zPlayerCarryInfo::grabLerpMax, 0.2f},
    {"carry.throwGravity", &zPlayerCarryInfo::throwGravity, 30.0f},
    {"carry.throwHeight", &zPlayerCarryInfo::throwHeight, 3.75f},
    {"carry.throwDistance", &zPlayerCarryInfo::throwDistance, 10.0f},
    {"carry.throwPowerAddDistance", &zPlayerCarryInfo::throwPowerAddDistance, 10.0f},
    {"carry.fruitFloorDecayMin", &zPlayerCarryInfo::fruitFloorDecayMin, 0.3f},
    {"carry.fruitFloorDecayMax", &zPlayerCarryInfo::fruitFloorDecayMax, 6.0f},
    {"carry.fruitFloorBounce", &zPlayerCarryInfo::fruitFloorBounce, 0.15f},
    {"carry.fruitFloorFriction", &zPlayerCarryInfo::fruitFloorFriction, 0.4f},
    {"carry.fruitCeilingBounce", &zPlayerCarryInfo::fruitCeilingBounce, 0.1f},
    {"carry.fruitWallBounce", &zPlayerCarryInfo::fruitWallBounce, 0.5f},
    {"carry.fruitLifetime", &zPlayerCarryInfo::fruitLifetime, 15.0f},
};

// Maps a key to its index in the player's powerUp bytes.
struct powerUpKey {
    const char* key;
    int32_t index;
};

// Reading order, which is not the order of the bytes.
const powerUpKey sPowerUpKeys[] = {
    {"g.KarateSpin", ZPLAYER_POWERUP_KARATESPIN},
    {"g.MachoBowl", ZPLAYER_POWERUP_MACHOBOWL},
    {"g.WaveGuitar", ZPLAYER_POWERUP_WAVEGUITAR},
    {"g.Cartwheel", ZPLAYER_POWERUP_CARTWHEEL},
    {"g.Bash", ZPLAYER_POWERUP_BASH},
    {"g.BellyFlop", ZPLAYER_POWERUP_BELLYFLOP},
    {"g.BellyBump", ZPLAYER_POWERUP_BELLYBUMP},
    {"g.Throw", ZPLAYER_POWERUP_THROW},
    {"g.HealthVQ", ZPLAYER_POWERUP_HEALTH_VQ},
    {"g.HealthQel", ZPLAYER_POWERUP_HEALTH_QEL},
};

// ---- Camera -------------------------------------------------------------------------------

enum cameraKeyKind {
    CAM_PLAIN, // as given
    CAM_PITCH, // degrees or radians, as "zcam_highbounce_pitch" decides
    CAM_ANGLE, // always degrees
};

// A pointer to the camera variable the key fills, and how the key's unit is read.
struct cameraKey {
    const char* key;
    float* var;
    cameraKeyKind kind;
};

// The six pitch entries follow the file-wide pitch unit; the three overrot angles are always given
// in degrees.
const cameraKey sCameraKeys[] = {
    {"xcam_collis_radius", &xcam_collis_radius, CAM_PLAIN},
    {"xcam_collis_stiffness", &xcam_collis_stiffness, CAM_PLAIN},
    {"zcam_pad_pyaw_scale", &zcam_pad_pyaw_scale, CAM_PLAIN},
    {"zcam_pad_pitch_scale", &zcam_pad_pitch_scale, CAM_PLAIN},
    {"zcam_near_d", &zcam_near_d, CAM_PLAIN},
    {"zcam_near_h", &zcam_near_h, CAM_PLAIN},
    {"zcam_near_pitch", &zcam_near_pitch, CAM_PITCH},
    {"zcam_far_d", &zcam_far_d, CAM_PLAIN},
    {"zcam_far_h", &zcam_far_h, CAM_PLAIN},
    {"zcam_far_pitch", &zcam_far_pitch, CAM_PITCH},
    {"zcam_above_d", &zcam_above_d, CAM_PLAIN},
    {"zcam_above_h", &zcam_above_h, CAM_PLAIN},
    {"zcam_above_pitch", &zcam_above_pitch, CAM_PITCH},
    {"zcam_below_d", &zcam_below_d, CAM_PLAIN},
    {"zcam_below_h", &zcam_below_h, CAM_PLAIN},
    {"zcam_below_pitch", &zcam_below_pitch, CAM_PITCH},
    {"zcam_highbounce_d", &zcam_highbounce_d, CAM_PLAIN},
    {"zcam_highbounce_h", &zcam_highbounce_h, CAM_PLAIN},
    {"zcam_highbounce_pitch", &zcam_highbounce_pitch, CAM_PITCH},
    {"zcam_wall_d", &zcam_wall_d, CAM_PLAIN},
    {"zcam_wall_h", &zcam_wall_h, CAM_PLAIN},
    {"zcam_wall_pitch", &zcam_wall_pitch, CAM_PITCH},
    {"zcam_overrot_min", &zcam_overrot_min, CAM_ANGLE},
    {"zcam_overrot_mid", &zcam_overrot_mid, CAM_ANGLE},
    {"zcam_overrot_max", &zcam_overrot_max, CAM_ANGLE},
    {"zcam_overrot_rate", &zcam_overrot_rate, CAM_PLAIN},
    {"zcam_overrot_tstart", &zcam_overrot_tstart, CAM_PLAIN},
    {"zcam_overrot_tend", &zcam_overrot_tend, CAM_PLAIN},
    {"zcam_overrot_velmin", &zcam_overrot_velmin, CAM_PLAIN},
    {"zcam_overrot_velmax", &zcam_overrot_velmax, CAM_PLAIN},
    {"zcam_overrot_tmanual", &zcam_overrot_tmanual, CAM_PLAIN},
};

// Each key defaults to the variable's current value, given in the key's own unit.
void readCameraSettings(xIniFile* ini) {
    // Older files give the pitches in radians; a file that states the high-bounce pitch
    // as anything but 180 gives all six in degrees.
    bool pitchDegrees = xIniGetFloat(ini, "zcam_highbounce_pitch", 180.0f) != 180.0f;

    for (const cameraKey& k : sCameraKeys) {
        bool degrees = k.kind == CAM_ANGLE || (k.kind == CAM_PITCH && pitchDegrees);
        // Example: a variable holding 0.5 rad offers 28.65 as the default of a degree key, and the
        // second loop turns that back into 0.5, so an absent key leaves the variable as it was.
        float def = degrees ? *k.var * RAD_TO_DEG : *k.var;
        *k.var = xIniGetFloat(ini, k.key, def);
    }
    // Converts only after all reads, so every key is read in the unit the file uses.
    for (const cameraKey& k : sCameraKeys) {
        if (k.kind == CAM_ANGLE || (k.kind == CAM_PITCH && pitchDegrees))
            *k.var *= DEG_TO_RAD;
    }
}

// ---- Video and region ---------------------------------------------------------------------

void applyVideoSystem(bool pal) {
    // 1 for PAL, 0 for NTSC.
    gVidMode = pal ? 1 : 0;
    unsigned int w, h;
    iSystemGetWidthHeight(w, h, pal);
    FB_XRES = w;
    FB_YRES = h;
    FB_DEPTH = 24;
    // 50 or 60 retraces a second. zMainParseINIGlobals derives SECS_PER_VBLANK from this later, so
    // that step must follow this call.
    VBLANKS_PER_SEC = pal ? 50.0f : 60.0f;
}

// ---- Scene mappings -----------------------------------------------------------------------

inline bool isBlank(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// Takes the next four characters as an upper-case code; false when the line ends before
// four characters (the code is then not used, and nothing past the line's end is read).
bool takeCode(const char*& p, uint32_t* code) {
    // Zero-filled, so a short line yields a code padded with zero bytes, which the caller then
    // drops.
    char c[4] = {};
    int i = 0;
    for (; i < 4 && *p; i++, p++)
        c[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    *code = xFourCC(c[0], c[1], c[2], c[3]);
    // Example: "jf0" moves p to the end and returns false; "jf01x" returns true with JF01 and
    // leaves p on x.
    return i == 4;
}

// "SCENE CODE CODE ...": one call per code, at most ten per line.
void readMappingLine(const char* line, void (*add)(uint32_t, uint32_t), const char* addName) {
    // Example: "JF01 play spng" makes two calls, (JF01, PLAY) and (JF01, SPNG). Codes need no
    // blank between them, and an eleventh code and anything after it are ignored.
    const char* p = line;
    while (isBlank(*p))
        p++;
    uint32_t scene = 0;
    // A line whose scene code is shorter than four characters adds nothing.
    if (!takeCode(p, &scene))
        return;
    for (int i = 0; i < MAX_MAPPING_CODES; i++) {
        while (isBlank(*p))
            p++;
        if (!*p)
            break;
        uint32_t code = 0;
        if (!takeCode(p, &code))
            break;
        traceCall("%s(0x%08X, 0x%08X)", addName, scene, code);
        add(scene, code);
    }
}

void readMappings(xIniFile* ini, const char* key, void (*add)(uint32_t, uint32_t),
                  const char* addName) {
    int index = 0;
    // The index goes to each xIniGetString call, and the loop ends when no further line is
    // returned.
    while (const char* line = xIniGetString(ini, key, nullptr, index))
        readMappingLine(line, add, addName);
}

} // namespace

// Order matters here: PATH is applied before anything else, and BOOT before ForceAllCinematics, so
// a soak test that BOOT starts forces every cinematic.
void zMainReadINI(const char* name) {
    uint32_t size = 0;
    // A file that cannot be loaded returns before any key is applied; otherwise the buffer is
    // given back with RwFree at the end.
    char* text = reinterpret_cast<char*>(iFileLoad(name, nullptr, &size));
    if (!text)
        return;
    xIniFile* ini = xIniParse(text, static_cast<int>(size));

    if (const char* path = xIniGetString(ini, "PATH", nullptr))
        iFileSetPath(path);
    if (const char* boot = xIniGetString(ini, "BOOT", nullptr))
        applyBoot(boot);

    globals.ForceAllCinematics = static_cast<int16_t>(xIniGetInt(ini, "ForceAllCinematics", 0));
    if (gSoak)
        globals.ForceAllCinematics = 1;
    globals.NoMusic = flagKey(ini, "NoMusic");
    // Only a set ForceMono acts, applying sound mode 0 at once through iSndSetMode; without it the
    // sound mode is left as it is.
    if (flagKey(ini, "ForceMono")) {
        gSnd.soundMode = 0;
        traceCall("iSndSetMode()");
        iSndSetMode();
    }
    globals.NoCutscenes = flagKey(ini, "NoCutscenes");
    globals.NoPadCheck = flagKey(ini, "NoPadCheck");
    // Cut to the buffer's size; an absent key leaves the watermark as it was.
    if (const char* mark = xIniGetString(ini, "Watermark", nullptr))
        std::snprintf(globals.Watermark, sizeof(globals.Watermark), "%s", mark);
    // Cast to a byte: 48 by default, while 300 would become 44.
    globals.WatermarkAlpha = static_cast<uint8_t>(xIniGetInt(ini, "WatermarkAlpha", 48));
    globals.WatermarkSize = xIniGetFloat(ini, "WatermarkSize", 40.0f);

    zMainParseINIGlobals(ini);
    traceCall("zDispatcherParseINI(ini)");
    zDispatcherParseINI(ini);

    xIniDestroy(ini);
    RwFree(text);
}

// Fills the player's settings, the camera, video and region, the scene mappings and the menu flags
// from one parsed file. Each key read here has a default, so a file without these keys still sets
// every value they cover.
void zMainParseINIGlobals(xIniFile* ini) {
    zPlayerGlobals& player = globals.player;
    zGlobalSettings& g = player.g;

    // General and pickups.
    g.AnalogMin = static_cast<int16_t>(xIniGetInt(ini, "g.AnalogMin", 32));
    g.AnalogMax = static_cast<int16_t>(xIniGetInt(ini, "g.AnalogMax", 110));
    float letterBoxSize = xIniGetFloat(ini, "ScrFxLetterBoxSize", 0.0f);
    traceCall("xScrFxLetterBoxSetSize(%g)", letterBoxSize);
    xScrFxLetterBoxSetSize(letterBoxSize);
    uint8_t letterBoxAlpha = static_cast<uint8_t>(xIniGetInt(ini, "ScrFxLetterBoxAlpha", 255));
    traceCall("xScrFxLetterBoxSetAlpha(%u)", letterBoxAlpha);
    xScrFxLetterBoxSetAlpha(letterBoxAlpha);
    g.InitialShinyCount = xIniGetInt(ini, "g.InitialShinyCount", 0);
    g.InitialVirarovCount = xIniGetInt(ini, "g.InitialVirarovCount", 0);
    g.ShinyValuePurple = xIniGetInt(ini, "g.ShinyValuePurple", 100);
    g.ShinyValueBlue = xIniGetInt(ini, "g.ShinyValueBlue", 25);
    g.ShinyValueGreen = xIniGetInt(ini, "g.ShinyValueGreen", 10);
    g.ShinyValueYellow = xIniGetInt(ini, "g.ShinyValueYellow", 5);
    g.ShinyValueRed = xIniGetInt(ini, "g.ShinyValueRed", 1);

    traceCall("zRewardsMgr::ParseValuesFromIni(ini)");
    zRewardsMgr::ParseValuesFromIni(ini);
    g.ComboTimer = xIniGetFloat(ini, "g.ComboTimer", 1.0f);
    g.SundaeTime = xIniGetFloat(ini, "g.SundaeTime", 6.0f);
    g.SundaeMult = xIniGetFloat(ini, "g.SundaeMult", 1.5f);

    // Player moves.
    for (const playerFloatKey& k : sMoveKeys)
        g.*k.field = xIniGetFloat(ini, k.key, k.def);
    // The spin window is given in frames at 30 a second and kept in seconds: the defaults 2 and 20
    // become about 0.067 and 0.667.
    g.BSpinMinFrame *= 1.0f / 30.0f;
    g.BSpinMaxFrame *= 1.0f / 30.0f;
    // Damage is enabled and every damage flag cleared, whatever the file holds.
    g.DamageEnabled = 1;
    for (uint32_t& f : g.DamageFlags)
        f = 0;
    // Given in degrees and kept in radians: 30 becomes about 0.524.
    g.RotMatchMaxAngle = xIniGetFloat(ini, "g.RotMatchMaxAngle", 30.0f) * DEG_TO_RAD;
    g.RotMatchMatchTime = xIniGetFloat(ini, "g.RotMatchMatchTime", 0.1f);
    g.RotMatchRelaxTime = xIniGetFloat(ini, "g.RotMatchRelaxTime", 0.3f);

    readCameraSettings(ini);

    g.Gravity = xIniGetFloat(ini, "g.Gravity", 30.0f);
    globals.NoMovies = static_cast<uint32_t>(xIniGetInt(ini, "NoMovies", 0));
    // Written as "not at least" so that a value that is not a number is clamped too.
    gSkipTimeCutscene = xIniGetFloat(ini, "gSkipTimeCutscene", 1.0f);
    if (!(gSkipTimeCutscene >= 1.0f))
        gSkipTimeCutscene = 1.0f;
    // Unlike the cutscene time, the flythrough time may go down to 0.
    gSkipTimeFlythrough = xIniGetFloat(ini, "gSkipTimeFlythrough", 1.0f);
    if (!(gSkipTimeFlythrough >= 0.0f))
        gSkipTimeFlythrough = 0.0f;
    globals.option_vibration = xIniGetInt(ini, "option_vibration", 1);
    globals.option_subtitles = xIniGetInt(ini, "option_subtitles", 0);

    // Carrying and throwing; the two cone angles are kept as cosines.
    zPlayerCarryInfo& carry = player.carry;
    for (const carryFloatKey& k : sCarryKeys)
        carry.*k.field = xIniGetFloat(ini, k.key, k.def);
    // The throw's arc divides by both: a gravity or a height that is not above 0 takes its
    // default.
    if (!(carry.throwGravity > 0.0f))
        carry.throwGravity = 30.0f;
    if (!(carry.throwHeight > 0.0f))
        carry.throwHeight = 3.75f;
    // Example: the defaults 45 and 25 degrees become cosines of about 0.707 and 0.906.
    carry.maxCosAngle = std::cos(carry.maxCosAngle * DEG_TO_RAD);
    carry.throwMaxCosAngle = std::cos(carry.throwMaxCosAngle * DEG_TO_RAD);

    // Power-ups.
    for (const powerUpKey& k : sPowerUpKeys)
        player.powerUp[k.index] = static_cast<uint8_t>(xIniGetInt(ini, k.key, 0));
    // powerUpInitial keeps the values as read, so later changes to powerUp leave it as it is.
    std::memcpy(player.powerUpInitial, player.powerUp, sizeof(player.powerUpInitial));
    // A game that starts without a saved player (the boot scene, a new game) starts at full
    // health, with the maximum the saved-state load works out from the same power-ups;
    // otherwise everything that needs a living player would wait for a save that never comes.
    player.tamblorData.MaxHealth = 3 + player.powerUp[ZPLAYER_POWERUP_HEALTH_VQ];
    player.dorrelData.MaxHealth = 3 + player.powerUp[ZPLAYER_POWERUP_HEALTH_QEL];
    zEntPlayerHealthResetAll();
    player.UnusedSkillPoints = static_cast<uint32_t>(xIniGetInt(ini, "g.UnusedSkillPoints", 0));
    // Narrowed to 16 bits for the running count.
    player.skillPointsLeft = static_cast<int16_t>(player.UnusedSkillPoints);
    player.shinyMultiplier = 1;

    // Menus, video and region.
    SCENE_ID_MNU_INGAME = xFourCCFromText(xIniGetString(ini, "MNUI", "MNUI"));
    SCENE_ID_MNU_START = xFourCCFromText(xIniGetString(ini, "MNUS", "MNUS"));
    // Only the exact, case-sensitive "PAL" chooses PAL; any other value, or none, gives NTSC.
    bool pal = std::strcmp(xIniGetString(ini, "VideoSystem", ""), "PAL") == 0;
    applyVideoSystem(pal);
    const char* region = xIniGetString(ini, "DefaultRegion", "");
    // A missing or invalid region follows the video system: UK for PAL, US for NTSC.
    if (!xRegionCodeIsValid(region))
        region = pal ? "UK" : "US";
    traceCall("xSTSetLocalizationCode(%s)", region);
    xSTSetLocalizationCode(region);
    xtextbox::japanese_word_breaking = xSTGetLocalizationEnum() == 10;
    // Example: PAL gives 1/50 = 0.02 seconds a retrace, NTSC about 0.0167.
    SECS_PER_VBLANK = 1.0f / VBLANKS_PER_SEC;
    // One call per code on each line, as readMappingLine reads it.
    readMappings(ini, "ScenePlayerMapping", zConfig_setScenePlayer_MapEntry,
                 "zConfig_setScenePlayer_MapEntry");
    readMappings(ini, "PointerPlayerMapping", zConfig_setPointerPlayer_MapEntry,
                 "zConfig_setPointerPlayer_MapEntry");

    // The other modules' own keys.
    traceCall("ztalkbox::load_settings(*ini)");
    ztalkbox::load_settings(*ini);
    traceCall("zEntPlayer_InitPlayerDefaultValues(ini)");
    zEntPlayer_InitPlayerDefaultValues(ini);
    traceCall("zMenuVQ_InitTaskDefaults(ini)");
    zMenuVQ_InitTaskDefaults(ini);
    traceCall("zUICustomExtrasManager::InitExtrasList(ini)");
    zUICustomExtrasManager::InitExtrasList(ini);

    // zMain checks this after reading the INI, so 0 skips both the card query and the first menu.
    sShowMenuOnBoot = xIniGetInt(ini, "ShowMenuOnBoot", 1);
    globals.AsyncLoadingScreen = xIniGetInt(ini, "AsyncLoadingScreen", 1);
    // Read before zMainFirstScreen, which picks the demo legal text when this is non-zero.
    globals.demoType = xIniGetInt(ini, "DemoType", 0);
    globals.FlashWIP = flagKey(ini, "FlashWIP");
    player.AttractModeDuringGameplay =
        static_cast<uint8_t>(xIniGetInt(ini, "g.AttractModeDuringGameplay", 0));
}
