/*
 * Tests the reader of the game's INI settings. zMainReadINI reads a QV27.INI written into a
 * scratch data directory, inside a console run, and zMainParseINIGlobals reads text parsed in
 * memory. Before each test, SetUp saves the globals block, camera variables, video words, soak
 * settings and sound state, then resets them to a switched-on console's values; TearDown puts them
 * back, so one test's file cannot change the next test's start. Calls the reader makes into other
 * modules are announced through xTraceSet into gCalls, and gOnCall can look at the state at each
 * one. Tests compare the stored values, their conversions and the order of calls with expected
 * lists.
 */
#include "core/camera/xCamera.h"
#include "core/ini/xIni.h"
#include "core/pack/xST.h"
#include "core/snd/xSndMgr.h"
#include "core/text/xTextBox.h"
#include "core/util/xUtil.h"
#include "game/camera/zCamera.h"
#include "game/camera/zCameraFly.h"
#include "game/zCutsceneMgr.h"
#include "game/zGame.h"
#include "game/zGlobals.h"
#include "host/gfx/hostRwEngine.h"
#include "main/zMain.h"
#include "platform/file/iFile.h"
#include "platform/system/iSystem.h"
#include "testUtil.h"

#include "core/debug/xTrace.h"
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace qv27test;

namespace {

// Degrees times this give radians; 10 degrees give 0.17453292, the value the first test pins.
constexpr float DEG = 0.017453292f; // radians per degree, as the game converts

// ---- What the reader calls in other modules -----------------------------------------

std::vector<std::string> gCalls;
// Runs at each announced call, before the call is made: lets a test look at the state
// the reader has built up to that point.
std::function<void(const std::string&)> gOnCall;

// Installed with xTraceSet for each test. The call is appended before gOnCall runs, so inside
// gOnCall gCalls.back() is the current call and gCalls[size - 2] the one before it.
void recordCall(const char* call) {
    gCalls.push_back(call);
    if (gOnCall)
        gOnCall(call);
}

// Prints a code the way the traced mapping calls print theirs: xFourCCFromText's value as eight
// upper-case hex digits after 0x; the ten characters and terminator fit in 16 bytes.
std::string hexCode(const char* code) {
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08X", xFourCCFromText(code));
    return text;
}

// Builds the trace line expected from a scene or pointer mapping call, so expectations name the
// codes as text rather than as numbers.
std::string mapCall(const char* fn, const char* scene, const char* code) {
    return std::string(fn) + "(" + hexCode(scene) + ", " + hexCode(code) + ")";
}

// Keeps the recorded calls whose text begins with prefix, in their order; rfind at position 0 only
// tests the start of each string.
std::vector<std::string> callsStartingWith(const std::string& prefix) {
    std::vector<std::string> out;
    for (auto& c : gCalls)
        if (c.rfind(prefix, 0) == 0)
            out.push_back(c);
    return out;
}

// ---- Running the reader ---------------------------------------------------------------

// zMainReadINI on a data directory holding `text` as QV27.INI (no file when null).
void readIniFile(const char* text) {
    std::string dir = scratchDir("main_ini_file");
    // With text null nothing is written, which is how MissingFileAppliesNothing gets a directory
    // without the file.
    if (text)
        writeFile(dir + "/QV27.INI", text);
    // The console run only hosts the reader: the lambda reads the file from the -data directory
    // and calls hostPowerOff, and zMain is never entered.
    runConsole({"-data=" + dir, "-frames=10"}, [](int, char**) {
        zMainReadINI("QV27.INI");
        hostPowerOff();
    });
}

// zMainParseINIGlobals on parsed text.
void parseGlobals(const std::string& text) {
    // A copy, because xIniParse takes writable characters and the caller's text is const; the copy
    // must outlive the parsed file until xIniDestroy.
    std::string buffer = text;
    xIniFile* ini = xIniParse(buffer.data(), static_cast<int>(buffer.size()));
    zMainParseINIGlobals(ini);
    xIniDestroy(ini);
}

// ---- Module state: saved and restored around each test ----------------------------------

struct cameraVar {
    // The key exactly as the tests write it into a file.
    const char* key;
    float* var;
    float builtIn; // radians for angles
};

// Every camera key with the value the program holds before any file is read. saveState,
// restoreState and powerOnState each walk this table front to back, so its order is the order of
// the saved floats.
const cameraVar kCameraVars[] = {
    {"xcam_collis_radius", &xcam_collis_radius, 0.4f},
    {"xcam_collis_stiffness", &xcam_collis_stiffness, 0.3f},
    {"zcam_pad_pyaw_scale", &zcam_pad_pyaw_scale, 0.18124573f},
    {"zcam_pad_pitch_scale", &zcam_pad_pitch_scale, 0.01923077f},
    {"zcam_near_d", &zcam_near_d, 3.0f},
    {"zcam_near_h", &zcam_near_h, 1.8f},
    {"zcam_near_pitch", &zcam_near_pitch, 10.0f * DEG},
    {"zcam_far_d", &zcam_far_d, 5.0f},
    {"zcam_far_h", &zcam_far_h, 3.0f},
    {"zcam_far_pitch", &zcam_far_pitch, 15.0f * DEG},
    {"zcam_above_d", &zcam_above_d, 0.2f},
    {"zcam_above_h", &zcam_above_h, 2.2f},
    {"zcam_above_pitch", &zcam_above_pitch, 70.0f * DEG},
    {"zcam_below_d", &zcam_below_d, 0.6f},
    {"zcam_below_h", &zcam_below_h, 0.2f},
    {"zcam_below_pitch", &zcam_below_pitch, -70.0f * DEG},
    {"zcam_highbounce_d", &zcam_highbounce_d, 0.2f},
    {"zcam_highbounce_h", &zcam_highbounce_h, 5.0f},
    {"zcam_highbounce_pitch", &zcam_highbounce_pitch, 89.0f * DEG},
    {"zcam_wall_d", &zcam_wall_d, 7.5f},
    {"zcam_wall_h", &zcam_wall_h, 2.0f},
    {"zcam_wall_pitch", &zcam_wall_pitch, 18.0f * DEG},
    {"zcam_overrot_min", &zcam_overrot_min, 25.0f * DEG},
    {"zcam_overrot_mid", &zcam_overrot_mid, 90.0f * DEG},
    {"zcam_overrot_max", &zcam_overrot_max, 170.0f * DEG},
    {"zcam_overrot_rate", &zcam_overrot_rate, 0.1f},
    {"zcam_overrot_tstart", &zcam_overrot_tstart, 1.5f},
    {"zcam_overrot_tend", &zcam_overrot_tend, 2.5f},
    {"zcam_overrot_velmin", &zcam_overrot_velmin, 3.0f},
    {"zcam_overrot_velmax", &zcam_overrot_velmax, 5.0f},
    {"zcam_overrot_tmanual", &zcam_overrot_tmanual, 1.5f},
};

// Saved into the same float vector as the camera variables, after them, so restoreState must read
// them back in that order.
float* const kOtherFloats[] = {&gSkipTimeCutscene, &gSkipTimeFlythrough, &VBLANKS_PER_SEC,
                               &SECS_PER_VBLANK};
uint32_t* const kWords[] = {&FB_XRES, &FB_YRES, &FB_DEPTH, &SCENE_ID_MNU_START,
                            &SCENE_ID_MNU_INGAME};
// The video mode, the menu-on-boot switch and the three soak switches that BOOT sets.
int32_t* const kInts[] = {&gVidMode, &sShowMenuOnBoot, &gSoak, &enableSuperSoaker,
                          &enableMuttonMasher};

// A snapshot of everything the reader can write, taken in SetUp and put back in TearDown.
struct moduleState {
    // The whole globals block, copied byte for byte with memcpy.
    zGlobals g;
    std::vector<float> floats;
    std::vector<uint32_t> words;
    std::vector<int32_t> ints;
    // Only the pointer to the soak level list is kept, not the strings it points at.
    const char** levels;
    xSndGlobals snd;
    bool japanese;
};

moduleState saveState() {
    moduleState s;
    std::memcpy(&s.g, &globals, sizeof(globals));
    for (auto& c : kCameraVars)
        s.floats.push_back(*c.var);
    for (float* f : kOtherFloats)
        s.floats.push_back(*f);
    for (uint32_t* w : kWords)
        s.words.push_back(*w);
    for (int32_t* i : kInts)
        s.ints.push_back(*i);
    s.levels = soaklevels;
    s.snd = gSnd;
    s.japanese = xtextbox::japanese_word_breaking;
    return s;
}

void restoreState(const moduleState& s) {
    std::memcpy(&globals, &s.g, sizeof(globals));
    // One index runs through the camera variables and then kOtherFloats, matching the order
    // saveState pushed them; the word and int vectors each restart at 0.
    size_t n = 0;
    for (auto& c : kCameraVars)
        *c.var = s.floats[n++];
    for (float* f : kOtherFloats)
        *f = s.floats[n++];
    n = 0;
    for (uint32_t* w : kWords)
        *w = s.words[n++];
    n = 0;
    for (int32_t* i : kInts)
        *i = s.ints[n++];
    soaklevels = s.levels;
    gSnd = s.snd;
    xtextbox::japanese_word_breaking = s.japanese;
}

// The state of a console that has just been switched on.
void powerOnState() {
    // A zeroed block: any default a test sees afterwards must have been stored by the reader
    // itself.
    std::memset(&globals, 0, sizeof(globals));
    for (auto& c : kCameraVars)
        *c.var = c.builtIn;
    gSkipTimeCutscene = 1.0f;
    gSkipTimeFlythrough = 1.0f;
    VBLANKS_PER_SEC = 60.0f;
    SECS_PER_VBLANK = 1.0f / 60.0f;
    // 640 here while the reader stores 512, so a test can tell whether the reading set the width.
    FB_XRES = 640;
    FB_YRES = 480;
    FB_DEPTH = 24;
    gVidMode = 0;
    SCENE_ID_MNU_START = 0;
    SCENE_ID_MNU_INGAME = 0;
    // 1 here; FileWithoutKeysAppliesEveryDefault first sets it to 7, so the 1 it expects must come
    // from the reader.
    sShowMenuOnBoot = 1;
    gSoak = enableSuperSoaker = enableMuttonMasher = 0;
    soaklevels = nullptr;
    gSnd = xSndGlobals{};
    xtextbox::japanese_word_breaking = false;
}

class zMainINI : public ::testing::Test {
  protected:
    void SetUp() override {
        // The reader runs here outside a started console, where the kit's allocation
        // falls back to the process allocator.
        RwEngineTerm();
        // Saved before powerOnState overwrites the values, so TearDown returns the program's own
        // state.
        saved = saveState();
        powerOnState();
        gCalls.clear();
        gOnCall = nullptr;
        // From here on each call the reader announces lands in gCalls.
        xTraceSet(recordCall);
    }
    void TearDown() override {
        // Tracing stops and gOnCall is dropped before the restore; gOnCall lambdas capture locals
        // of the finished test by reference, such as modeWhenApplied and snapshots.
        xTraceSet(nullptr);
        gOnCall = nullptr;
        restoreState(saved);
    }
    moduleState saved;
};

// ---- Float keys of the player block: default, and a value from the file ---------------

struct floatKey {
    const char* key;
    float* field;
    // The value stored when the file lacks the key.
    float def;
};

// References bound once to the player blocks inside globals; they stay valid through the memset
// and memcpy done to globals, and kPlainFloatKeys takes field addresses through them.
zGlobalSettings& G = globals.player.g;
zPlayerCarryInfo& C = globals.player.carry;

// Keys stored as given (the conversions have their own tests).
const floatKey kPlainFloatKeys[] = {
    {"g.ComboTimer", &G.ComboTimer, 1.0f},
    {"g.SundaeTime", &G.SundaeTime, 6.0f},
    {"g.SundaeMult", &G.SundaeMult, 1.5f},
    {"g.BBashTime", &G.BBashTime, 0.3f},
    {"g.BBashDelay", &G.BBashDelay, 0.15f},
    {"g.BBashCVTime", &G.BBashCVTime, 0.15f},
    {"g.BBashHeight", &G.BBashHeight, 3.0f},
    {"g.BBounceSpeed", &G.BBounceSpeed, 10.0f},
    {"g.BBashGauntletDelay", &G.BBashGauntletDelay, 3.0f},
    {"g.BBashGauntletBlastRadius", &G.BBashGauntletBlastRadius, 4.0f},
    {"g.BSpinRadius", &G.BSpinRadius, 0.3f},
    {"g.BSpinReach", &G.BSpinReach, 1.22f},
    {"g.BSpinReachUpgrade", &G.BSpinReachUpgrade, 1.6f},
    {"g.DamageTimeHit", &G.DamageTimeHit, 0.5f},
    {"g.DamageTimeSurface", &G.DamageTimeSurface, 1.0f},
    {"g.DamageTimeEGen", &G.DamageTimeEGen, 1.0f},
    {"g.DamageSurfKnock", &G.DamageSurfKnock, 1.75f},
    {"g.DamageGiveHealthKnock", &G.DamageGiveHealthKnock, 1.75f},
    {"g.BubbleBowlTimeDelay", &G.BubbleBowlTimeDelay, 1.0f},
    {"g.BubbleBowlLaunchPosLeft", &G.BubbleBowlLaunchPosLeft, 0.0f},
    {"g.BubbleBowlLaunchPosUp", &G.BubbleBowlLaunchPosUp, 1.0f},
    {"g.BubbleBowlLaunchPosAt", &G.BubbleBowlLaunchPosAt, 1.5f},
    {"g.BubbleBowlLaunchVelLeft", &G.BubbleBowlLaunchVelLeft, 0.0f},
    {"g.BubbleBowlLaunchVelUp", &G.BubbleBowlLaunchVelUp, 0.0f},
    {"g.BubbleBowlLaunchVelAt", &G.BubbleBowlLaunchVelAt, 10.0f},
    {"g.BubbleBowlPercentIncrease", &G.BubbleBowlPercentIncrease, 0.85f},
    {"g.BubbleBowlMinSpeed", &G.BubbleBowlMinSpeed, 0.1f},
    {"g.BubbleBowlMinRecoverTime", &G.BubbleBowlMinRecoverTime, 0.15f},
    {"g.CartwheelDamageSize", &G.CartwheelDamageSize, 1.3f},
    {"g.SlideAccelVelMin", &G.SlideAccelVelMin, 6.0f},
    {"g.SlideAccelVelMax", &G.SlideAccelVelMax, 9.0f},
    {"g.SlideAccelStart", &G.SlideAccelStart, 9.0f},
    {"g.SlideAccelEnd", &G.SlideAccelEnd, 4.5f},
    {"g.SlideAccelPlayerFwd", &G.SlideAccelPlayerFwd, 5.0f},
    {"g.SlideAccelPlayerBack", &G.SlideAccelPlayerBack, 5.0f},
    {"g.SlideAccelPlayerSide", &G.SlideAccelPlayerSide, 15.0f},
    {"g.SlideVelMaxStart", &G.SlideVelMaxStart, 12.0f},
    {"g.SlideVelMaxEnd", &G.SlideVelMaxEnd, 17.0f},
    {"g.SlideVelMaxIncTime", &G.SlideVelMaxIncTime, 6.0f},
    {"g.SlideVelMaxIncAccel", &G.SlideVelMaxIncAccel, 1.0f},
    {"g.SlideAirHoldTime", &G.SlideAirHoldTime, 1.0f},
    {"g.SlideAirSlowTime", &G.SlideAirSlowTime, 1.5f},
    {"g.SlideAirDblHoldTime", &G.SlideAirDblHoldTime, 1.0f},
    {"g.SlideAirDblSlowTime", &G.SlideAirDblSlowTime, 1.5f},
    {"g.SlideVelDblBoost", &G.SlideVelDblBoost, 6.0f},
    {"g.RotMatchMatchTime", &G.RotMatchMatchTime, 0.1f},
    {"g.RotMatchRelaxTime", &G.RotMatchRelaxTime, 0.3f},
    {"g.Gravity", &G.Gravity, 30.0f},
    {"carry.minDist", &C.minDist, 0.675f},
    {"carry.maxDist", &C.maxDist, 1.9f},
    {"carry.minHeight", &C.minHeight, -0.2f},
    {"carry.maxHeight", &C.maxHeight, 0.4f},
    {"carry.throwMinDist", &C.throwMinDist, 1.5f},
    {"carry.throwMaxDist", &C.throwMaxDist, 12.0f},
    {"carry.throwHammerMinDist", &C.throwHammerMinDist, 1.5f},
    {"carry.throwHammerMaxDist", &C.throwHammerMaxDist, 12.0f},
    {"carry.throwMinHeight", &C.throwMinHeight, -3.0f},
    {"carry.throwMaxHeight", &C.throwMaxHeight, 5.0f},
    {"carry.throwMaxStack", &C.throwMaxStack, 2.75f},
    {"carry.grabLerpMin", &C.grabLerpMin, 0.0f},
    {"carry.grabLerpMax", &C.grabLerpMax, 0.2f},
    {"carry.throwGravity", &C.throwGravity, 30.0f},
    {"carry.throwHeight", &C.throwHeight, 3.75f},
    {"carry.throwDistance", &C.throwDistance, 10.0f},
    {"carry.throwPowerAddDistance", &C.throwPowerAddDistance, 10.0f},
    {"carry.fruitFloorDecayMin", &C.fruitFloorDecayMin, 0.3f},
    {"carry.fruitFloorDecayMax", &C.fruitFloorDecayMax, 6.0f},
    {"carry.fruitFloorBounce", &C.fruitFloorBounce, 0.15f},
    {"carry.fruitFloorFriction", &C.fruitFloorFriction, 0.4f},
    {"carry.fruitCeilingBounce", &C.fruitCeilingBounce, 0.1f},
    {"carry.fruitWallBounce", &C.fruitWallBounce, 0.5f},
    {"carry.fruitLifetime", &C.fruitLifetime, 15.0f},
};

// The ten power-up keys in the order of the entries of powerUp; index i here is index i of powerUp
// and powerUpInitial.
const char* const kPowerUpKeys[] = {"g.KarateSpin", "g.Bash",      "g.MachoBowl", "g.WaveGuitar",
                                    "g.BellyBump",  "g.Cartwheel", "g.BellyFlop", "g.Throw",
                                    "g.HealthVQ",   "g.HealthQel"};

} // namespace

// ---- Built-in values and a missing file ------------------------------------------------

TEST_F(zMainINI, ModuleSettingsStartAtTheirBuiltInValues) {
    // SetUp had already put in the power-on values, so without this restore the loop would compare
    // kCameraVars with itself.
    restoreState(saved); // the values as the program holds them, not as SetUp set them
    for (auto& c : kCameraVars)
        EXPECT_FLOAT_EQ(*c.var, c.builtIn) << c.key;
    // Pins DEG's rounding: 10 degrees must come out as exactly this float.
    EXPECT_FLOAT_EQ(10.0f * DEG, 0.17453292f);
    EXPECT_EQ(gSkipTimeCutscene, 1.0f);
    EXPECT_EQ(gSkipTimeFlythrough, 1.0f);
}

TEST_F(zMainINI, MissingFileAppliesNothing) {
    // Non-zero bytes everywhere, so a key applied by mistake shows.
    std::memset(&globals, 0x5A, sizeof(globals));
    // A sound mode a ForceMono key would change, so an applied key shows.
    gSnd.soundMode = 2;
    moduleState before = saveState();

    // No file is written; the reader must return without storing defaults or announcing any call.
    readIniFile(nullptr);

    EXPECT_EQ(std::memcmp(&globals, &before.g, sizeof(globals)), 0);
    moduleState after = saveState();
    EXPECT_EQ(after.floats, before.floats);
    EXPECT_EQ(after.words, before.words);
    EXPECT_EQ(after.ints, before.ints);
    EXPECT_EQ(gSnd.soundMode, 2);
    EXPECT_EQ(soaklevels, nullptr);
    // Not even the letterbox, localisation and module-reader calls that a file without keys still
    // triggers.
    EXPECT_TRUE(gCalls.empty());
    // The console keeps its power-on video settings and scene ids.
    EXPECT_EQ(FB_XRES, 640u);
    EXPECT_EQ(FB_YRES, 480u);
    EXPECT_EQ(VBLANKS_PER_SEC, 60.0f);
    EXPECT_FLOAT_EQ(SECS_PER_VBLANK, 1.0f / 60.0f);
    EXPECT_EQ(SCENE_ID_MNU_START, 0u);
    EXPECT_EQ(SCENE_ID_MNU_INGAME, 0u);
    EXPECT_EQ(sShowMenuOnBoot, 1);
}

// ---- Every key's default -----------------------------------------------------------------

TEST_F(zMainINI, FileWithoutKeysAppliesEveryDefault) {
    std::memset(&globals, 0x5A, sizeof(globals));
    gSnd.soundMode = 2;
    xtextbox::japanese_word_breaking = true;
    sShowMenuOnBoot = 7;
    // Video values the reading must set itself, not find already in place.
    VBLANKS_PER_SEC = 7.0f;
    SECS_PER_VBLANK = 0.5f;
    FB_XRES = 1;
    FB_YRES = 1;

    // A file the parser accepts that names no key, so every default path runs.
    readIniFile("# nothing but a comment\n");

    // Keys that act only when present.
    EXPECT_EQ(globals.bootScene[0], 0x5A);
    EXPECT_EQ(globals.Watermark[0], 0x5A);
    EXPECT_EQ(gSnd.soundMode, 2);
    EXPECT_EQ(gSoak, 0);
    EXPECT_EQ(soaklevels, nullptr);

    EXPECT_EQ(globals.ForceAllCinematics, 0);
    EXPECT_EQ(globals.NoMusic, 0);
    EXPECT_EQ(globals.NoCutscenes, 0);
    EXPECT_EQ(globals.NoPadCheck, 0);
    EXPECT_EQ(globals.WatermarkAlpha, 48);
    EXPECT_EQ(globals.WatermarkSize, 40.0f);

    EXPECT_EQ(G.AnalogMin, 32);
    EXPECT_EQ(G.AnalogMax, 110);
    EXPECT_EQ(G.InitialShinyCount, 0);
    EXPECT_EQ(G.InitialVirarovCount, 0);
    EXPECT_EQ(G.ShinyValuePurple, 100);
    EXPECT_EQ(G.ShinyValueBlue, 25);
    EXPECT_EQ(G.ShinyValueGreen, 10);
    EXPECT_EQ(G.ShinyValueYellow, 5);
    EXPECT_EQ(G.ShinyValueRed, 1);
    for (auto& k : kPlainFloatKeys)
        EXPECT_EQ(*k.field, k.def) << k.key;
    // Defaults are frame counts at 30 per second: 2 frames give 0.0667 s and 20 frames 0.667 s.
    EXPECT_FLOAT_EQ(G.BSpinMinFrame, 2.0f / 30.0f);
    EXPECT_FLOAT_EQ(G.BSpinMaxFrame, 20.0f / 30.0f);
    EXPECT_FLOAT_EQ(G.RotMatchMaxAngle, 30.0f * DEG);
    // Cosine defaults: 0.70710677 is the cosine of 45 degrees, 0.90630779 that of 25 degrees.
    EXPECT_FLOAT_EQ(C.maxCosAngle, 0.70710677f);
    EXPECT_FLOAT_EQ(C.throwMaxCosAngle, 0.90630779f);
    EXPECT_EQ(G.DamageEnabled, 1u);
    for (uint32_t f : G.DamageFlags)
        EXPECT_EQ(f, 0u);

    for (auto& c : kCameraVars)
        EXPECT_FLOAT_EQ(*c.var, c.builtIn) << c.key;

    EXPECT_EQ(globals.NoMovies, 0u);
    EXPECT_EQ(gSkipTimeCutscene, 1.0f);
    EXPECT_EQ(gSkipTimeFlythrough, 1.0f);
    EXPECT_EQ(globals.option_vibration, 1);
    EXPECT_EQ(globals.option_subtitles, 0);

    for (int i = 0; i < 10; i++) {
        EXPECT_EQ(globals.player.powerUp[i], 0) << kPowerUpKeys[i];
        EXPECT_EQ(globals.player.powerUpInitial[i], 0) << kPowerUpKeys[i];
    }
    EXPECT_EQ(globals.player.skillPointsLeft, 0);
    EXPECT_EQ(globals.player.shinyMultiplier, 1u);

    // Without MNUI or MNUS keys the menu scene ids take these codes, not the 0 powerOnState left.
    EXPECT_EQ(SCENE_ID_MNU_INGAME, xFourCC('M', 'N', 'U', 'I'));
    EXPECT_EQ(SCENE_ID_MNU_START, xFourCC('M', 'N', 'U', 'S'));
    EXPECT_EQ(gVidMode, 0);
    // 512 rather than the power-on 640, and 60 retraces per second rather than the 7 set above:
    // the reader stores the video values even with no keys.
    EXPECT_EQ(FB_XRES, 512u);
    EXPECT_EQ(FB_YRES, 480u);
    EXPECT_EQ(FB_DEPTH, 24u);
    EXPECT_EQ(VBLANKS_PER_SEC, 60.0f);
    EXPECT_EQ(SECS_PER_VBLANK, 1.0f / 60.0f);
    // Japanese word breaking follows the localisation chosen from the region: on only for index
    // 10.
    EXPECT_EQ(xtextbox::japanese_word_breaking, xSTGetLocalizationEnum() == 10);

    EXPECT_EQ(sShowMenuOnBoot, 1);
    EXPECT_EQ(globals.AsyncLoadingScreen, 1);
    EXPECT_EQ(globals.demoType, 0);
    EXPECT_EQ(globals.FlashWIP, 0);
    EXPECT_EQ(globals.player.AttractModeDuringGameplay, 0);

    // The calls a keyless file still makes, in order: letterbox size 0 and alpha 255, localisation
    // US, and the other modules' readers, each handed the parsed file.
    const std::vector<std::string> expected = {
        "xScrFxLetterBoxSetSize(0)",
        "xScrFxLetterBoxSetAlpha(255)",
        "zRewardsMgr::ParseValuesFromIni(ini)",
        "xSTSetLocalizationCode(US)",
        "ztalkbox::load_settings(*ini)",
        "zEntPlayer_InitPlayerDefaultValues(ini)",
        "zMenuVQ_InitTaskDefaults(ini)",
        "zUICustomExtrasManager::InitExtrasList(ini)",
        "zDispatcherParseINI(ini)",
    };
    EXPECT_EQ(gCalls, expected);
}

// ---- Values from the file ------------------------------------------------------------------

TEST_F(zMainINI, AThrowGravityOrHeightNotAboveZeroTakesItsDefault) {
    // Zero and negative values both fall back: gravity 0 or -9 gives 30, height -2 or 0 gives
    // 3.75; only positive values are kept.
    const struct {
        const char* text;
        float gravity;
        float height;
    } cases[] = {
        {"carry.throwGravity = 0\ncarry.throwHeight = -2\n", 30.0f, 3.75f},
        {"carry.throwGravity = -9\ncarry.throwHeight = 0\n", 30.0f, 3.75f},
        {"carry.throwGravity = 12\ncarry.throwHeight = 2\n", 12.0f, 2.0f},
    };
    for (const auto& c : cases) {
        // Every case sets both keys, since globals are not reset between the cases.
        readIniFile(c.text);
        EXPECT_EQ(C.throwGravity, c.gravity) << c.text;
        EXPECT_EQ(C.throwHeight, c.height) << c.text;
    }
}

TEST_F(zMainINI, FileValuesLandWithTheirConversions) {
    // Values chosen to overflow or mis-sign each key's storage, so the expectations show the
    // narrowing each key applies.
    std::string text = "ForceAllCinematics = 70000\n"
                       "NoMusic = 5\nNoCutscenes = -1\nNoPadCheck = 1\n"
                       "Watermark = WIP build\nWatermarkAlpha = 300\nWatermarkSize = 12.5\n"
                       "g.AnalogMin = 70000\ng.AnalogMax = -5\n"
                       "ScrFxLetterBoxSize = 12.5\nScrFxLetterBoxAlpha = 273\n"
                       "g.InitialShinyCount = 7\ng.InitialVirarovCount = 8\n"
                       "g.ShinyValuePurple = 1\ng.ShinyValueBlue = 2\ng.ShinyValueGreen = 3\n"
                       "g.ShinyValueYellow = 4\ng.ShinyValueRed = 9\n"
                       "g.BSpinMinFrame = 3\ng.BSpinMaxFrame = 15\n"
                       "g.RotMatchMaxAngle = 90\n"
                       "carry.maxCosAngle = 60\ncarry.throwMaxCosAngle = 0\n"
                       "NoMovies = 2\noption_vibration = 0\noption_subtitles = 1\n"
                       "g.UnusedSkillPoints = 12\n"
                       "ShowMenuOnBoot = 0\nAsyncLoadingScreen = 0\nDemoType = 2\n"
                       "FlashWIP = 7\ng.AttractModeDuringGameplay = 259\n";
    // Each plain float key gets its default plus 0.25, so a default left in place cannot pass for
    // the file's value.
    for (auto& k : kPlainFloatKeys)
        text += std::string(k.key) + " = " + std::to_string(k.def + 0.25f) + "\n";
    // Power-ups 1 to 9, and 257 for the last key, which one byte holds as 1.
    for (int i = 0; i < 10; i++)
        text += std::string(kPowerUpKeys[i]) + " = " + std::to_string(i == 9 ? 257 : i + 1) + "\n";

    readIniFile(text.c_str());

    // Narrowed to 16 bits: 70000 - 65536 = 4464.
    EXPECT_EQ(globals.ForceAllCinematics, static_cast<int16_t>(70000));
    // These switches are stored as 0 or 1: 5 and -1 both give 1.
    EXPECT_EQ(globals.NoMusic, 1);
    EXPECT_EQ(globals.NoCutscenes, 1);
    EXPECT_EQ(globals.NoPadCheck, 1);
    EXPECT_STREQ(globals.Watermark, "WIP build");
    // Only the low byte is kept: 300 & 0xFF = 44.
    EXPECT_EQ(globals.WatermarkAlpha, 300 & 0xFF);
    EXPECT_EQ(globals.WatermarkSize, 12.5f);
    // The same 16-bit narrowing as ForceAllCinematics gives 4464; -5 fits and is kept.
    EXPECT_EQ(G.AnalogMin, static_cast<int16_t>(70000));
    EXPECT_EQ(G.AnalogMax, -5);
    EXPECT_EQ(G.InitialShinyCount, 7);
    EXPECT_EQ(G.InitialVirarovCount, 8);
    EXPECT_EQ(G.ShinyValuePurple, 1);
    EXPECT_EQ(G.ShinyValueBlue, 2);
    EXPECT_EQ(G.ShinyValueGreen, 3);
    EXPECT_EQ(G.ShinyValueYellow, 4);
    EXPECT_EQ(G.ShinyValueRed, 9);
    for (auto& k : kPlainFloatKeys)
        EXPECT_NEAR(*k.field, k.def + 0.25f, 1e-5f) << k.key;

    // Frames at 30 per second become seconds; degrees become radians or cosines.
    EXPECT_FLOAT_EQ(G.BSpinMinFrame, 0.1f);
    // 15 frames / 30 = 0.5 s, as 3 frames / 30 gave the 0.1 s above.
    EXPECT_FLOAT_EQ(G.BSpinMaxFrame, 0.5f);
    // 90 degrees times DEG, pi/2 as a float.
    EXPECT_FLOAT_EQ(G.RotMatchMaxAngle, 1.5707964f);
    // cos 60 degrees = 0.5 within rounding, and cos 0 = 1 exactly.
    EXPECT_NEAR(C.maxCosAngle, 0.5f, 1e-6f);
    EXPECT_EQ(C.throwMaxCosAngle, 1.0f);

    // NoMovies keeps 2, unlike the switches above that fold to 1.
    EXPECT_EQ(globals.NoMovies, 2u);
    EXPECT_EQ(globals.option_vibration, 0);
    EXPECT_EQ(globals.option_subtitles, 1);
    // One byte each, in the record's order; the new-game copy matches.
    const uint8_t expectedBytes[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 1};
    for (int i = 0; i < 10; i++) {
        EXPECT_EQ(globals.player.powerUp[i], expectedBytes[i]) << kPowerUpKeys[i];
        EXPECT_EQ(globals.player.powerUpInitial[i], expectedBytes[i]);
    }
    // The named indices tie the key order to powerUp's layout: MachoBowl is the third key, set to
    // 3, HealthVQ the ninth, set to 9.
    EXPECT_EQ(globals.player.powerUp[ZPLAYER_POWERUP_MACHOBOWL], 3);
    EXPECT_EQ(globals.player.powerUp[ZPLAYER_POWERUP_HEALTH_VQ], 9);
    // A game without a saved player starts at full health: 3 plus the health power-up.
    EXPECT_EQ(globals.player.tamblorData.MaxHealth, 12);
    EXPECT_EQ(globals.player.tamblorData.Health, 12);
    EXPECT_EQ(globals.player.dorrelData.MaxHealth, 4);
    EXPECT_EQ(globals.player.dorrelData.Health, 4);
    EXPECT_EQ(globals.player.skillPointsLeft, 12);
    EXPECT_EQ(sShowMenuOnBoot, 0);
    EXPECT_EQ(globals.AsyncLoadingScreen, 0);
    EXPECT_EQ(globals.demoType, 2);
    // FlashWIP 7 is stored as 1; AttractModeDuringGameplay 259 keeps its low byte, 3.
    EXPECT_EQ(globals.FlashWIP, 1);
    EXPECT_EQ(globals.player.AttractModeDuringGameplay, 3);

    // The size 12.5 passes through unchanged; the alpha 273 is passed as a byte, 273 - 256 = 17.
    EXPECT_EQ(
        callsStartingWith("xScrFxLetterBox"),
        (std::vector<std::string>{"xScrFxLetterBoxSetSize(12.5)", "xScrFxLetterBoxSetAlpha(17)"}));
}

TEST_F(zMainINI, ValuesThatAreNotNumbersReadAsZero) {
    // Text that is not a number is read as 0 for float and int keys alike; the default is not
    // used.
    parseGlobals("g.Gravity = fast\ng.ShinyValueRed = many\ngSkipTimeFlythrough = soon\n");
    EXPECT_EQ(G.Gravity, 0.0f);
    EXPECT_EQ(G.ShinyValueRed, 0);
    EXPECT_EQ(gSkipTimeFlythrough, 0.0f);
}

TEST_F(zMainINI, SkipTimesAreClamped) {
    // Cutscene skip times below 1, nan included, are stored as 1; flythrough times below 0, or
    // nan, as 0; others are kept. So 0.2 gives 1, -3 gives 0, 7 gives 7.
    struct skipCase {
        const char* cutscene;
        const char* flythrough;
        float cutsceneStored;
        float flythroughStored;
    } cases[] = {
        {"0.2", "-3", 1.0f, 0.0f}, {"2.5", "0.5", 2.5f, 0.5f}, {"-1", "0", 1.0f, 0.0f},
        {"1", "7", 1.0f, 7.0f},    {"nan", "nan", 1.0f, 0.0f},
    };
    for (auto& c : cases) {
        parseGlobals(std::string("gSkipTimeCutscene = ") + c.cutscene +
                     "\ngSkipTimeFlythrough = " + c.flythrough + "\n");
        EXPECT_EQ(gSkipTimeCutscene, c.cutsceneStored) << c.cutscene;
        EXPECT_EQ(gSkipTimeFlythrough, c.flythroughStored) << c.flythrough;
    }
}

TEST_F(zMainINI, WatermarkCopyIsBounded) {
    std::string longText(300, 'W');
    readIniFile(("Watermark = " + longText + "\nWatermarkAlpha = 5\n").c_str());
    // 300 characters are cut to 127, and the key after the long value is still read.
    EXPECT_EQ(std::strlen(globals.Watermark), 127u);
    EXPECT_EQ(std::string(globals.Watermark), longText.substr(0, 127));
    EXPECT_EQ(globals.WatermarkAlpha, 5);

    // A shorter value replaces the long one whole, its terminator ending it at one character.
    readIniFile("Watermark = x\n");
    EXPECT_STREQ(globals.Watermark, "x");
}

TEST_F(zMainINI, PathIsRecorded) {
    readIniFile("PATH = /disc/root/\n");
    // The PATH value, trailing slash included, reaches the file layer and reads back through
    // iFileGetPath.
    EXPECT_STREQ(iFileGetPath(), "/disc/root/");
}

TEST_F(zMainINI, ForceMonoSetsAndAppliesMonoOutput) {
    gSnd.soundMode = 2;
    // 0 leaves the mode alone and makes no iSndSetMode call.
    readIniFile("ForceMono = 0\n");
    EXPECT_EQ(gSnd.soundMode, 2);
    EXPECT_TRUE(callsStartingWith("iSndSetMode").empty());

    int modeWhenApplied = -1;
    // gOnCall runs before the announced call, so this reads soundMode as iSndSetMode will find it.
    gOnCall = [&](const std::string& call) {
        if (call == "iSndSetMode()")
            modeWhenApplied = gSnd.soundMode;
    };
    // Any non-zero value counts; 3 here.
    readIniFile("ForceMono = 3\n");
    EXPECT_EQ(gSnd.soundMode, 0);
    EXPECT_EQ(modeWhenApplied, 0);
    EXPECT_EQ(callsStartingWith("iSndSetMode").size(), 1u);
}

// ---- "BOOT" ------------------------------------------------------------------------------

TEST_F(zMainINI, BootChoosesTheBootSceneOrASoakTest) {
    // Traced cases: "ab01" boots AB01 with a one-entry list and no soak; a second valid code turns
    // soak on, while words that are not four characters, such as "xyz", "cd0333" or an empty one
    // between commas, are skipped, and only the first code is upper-cased. The words soak,
    // supersoak, buttonmash and supermash, in any letter case, boot AM01 with the built-in list.
    struct bootCase {
        const char* value;
        const char* bootScene; // null: left unset
        // Expected gSoak, enableSuperSoaker and enableMuttonMasher.
        int soak, superSoak, mash;
        std::vector<std::string> levels; // empty: list left unset
        // True when soaklevels must point at allsoaklevels rather than at a list built from the
        // value.
        bool builtInList;
    } cases[] = {
        {"ab01", "AB01", 0, 0, 0, {"AB01"}, false},
        {"ab01, cd02 xyz\tcd0333,,EF03", "AB01", 1, 0, 0, {"AB01", "cd02", "EF03"}, false},
        {"toolong x ab12", "AB12", 0, 0, 0, {"AB12"}, false},
        {"soak", "AM01", 1, 0, 0, {}, true},
        {"supersoak", "AM01", 1, 1, 0, {}, true},
        {"BUTTONMASH", "AM01", 1, 0, 1, {}, true},
        {"SuperMash", "AM01", 1, 1, 1, {}, true},
        // No four-character code: treated as if "BOOT" were absent.
        {"abc, abcde", nullptr, 0, 0, 0, {}, false},
        {"", nullptr, 0, 0, 0, {}, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.value);
        // Power-on values for each case, since the soak switches and list would otherwise carry
        // over.
        powerOnState();
        // ForceAllCinematics = 0 comes after BOOT, so the check below shows a soak test overriding
        // a later key.
        readIniFile((std::string("BOOT = ") + c.value + "\nForceAllCinematics = 0\n").c_str());

        // Compared as four raw bytes; an unset scene stays zero from powerOnState.
        std::string boot(globals.bootScene, 4);
        EXPECT_EQ(boot, c.bootScene ? std::string(c.bootScene) : std::string(4, '\0'));
        EXPECT_EQ(gSoak, c.soak);
        EXPECT_EQ(enableSuperSoaker, c.superSoak);
        EXPECT_EQ(enableMuttonMasher, c.mash);
        // A soak test plays every cutscene whatever the file says.
        EXPECT_EQ(globals.ForceAllCinematics, c.soak);

        if (c.builtInList) {
            EXPECT_EQ(soaklevels, allsoaklevels);
        } else if (c.levels.empty()) {
            EXPECT_EQ(soaklevels, nullptr);
        } else {
            ASSERT_NE(soaklevels, nullptr);
            std::vector<std::string> got;
            // The built list ends at a null entry.
            for (const char** p = soaklevels; *p; p++)
                got.push_back(*p);
            EXPECT_EQ(got, c.levels);
        }
    }
}

TEST_F(zMainINI, BuiltInSoakListHoldsThe32ScenesInOrder) {
    const char* expected =
        "AM01 AM02 AM03 BB01 BB02 BB03 DE01 DE02 TT01 TT02 B101 TR01 TR02 TR03 JK01 JK02 "
        "B201 GG02 SC02 B301 PT01 PT02 PT03 B401 B402 BL01 BL02 BL03 BL04 FB01 FB02 FB03 ";
    std::string got;
    // 32 names, then the null that ends the list.
    for (int i = 0; i < 32; i++)
        got += std::string(allsoaklevels[i]) + " ";
    EXPECT_EQ(got, expected);
    EXPECT_EQ(allsoaklevels[32], nullptr);
}

// ---- Video system and region ---------------------------------------------------------------

TEST_F(zMainINI, VideoSystemAndRegion) {
    // Only upper-case PAL picks mode 1 with 528 lines at 50 Hz, 0.02 s per retrace, and region UK;
    // anything else, lower-case "pal" included, gives 480 lines at 60 Hz and US. The width is 512
    // either way.
    struct videoCase {
        const char* lines;
        int mode;
        uint32_t height;
        float rate;
        float secsPerVblank;
        const char* region;
    } cases[] = {
        {"VideoSystem = PAL\n", 1, 528, 50.0f, 0.02f, "UK"},
        {"VideoSystem = pal\n", 0, 480, 60.0f, 1.0f / 60.0f, "US"},
        {"VideoSystem = NTSC\n", 0, 480, 60.0f, 1.0f / 60.0f, "US"},
        {"", 0, 480, 60.0f, 1.0f / 60.0f, "US"},
        // Codes that are not region codes fall back by video system.
        {"VideoSystem = PAL\nDefaultRegion = GB\n", 1, 528, 50.0f, 0.02f, "UK"},
        {"DefaultRegion = GB\n", 0, 480, 60.0f, 1.0f / 60.0f, "US"},
        {"DefaultRegion = U\n", 0, 480, 60.0f, 1.0f / 60.0f, "US"},
        {"DefaultRegion = USA\n", 0, 480, 60.0f, 1.0f / 60.0f, "US"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.lines);
        powerOnState();
        // Values the reading must set itself, not find already in place.
        VBLANKS_PER_SEC = 7.0f;
        SECS_PER_VBLANK = 0.5f;
        FB_XRES = 1;
        FB_YRES = 1;
        gVidMode = 5;
        // Cleared so the one localisation call of this case is the only one found.
        gCalls.clear();
        parseGlobals(c.lines);
        EXPECT_EQ(gVidMode, c.mode);
        EXPECT_EQ(FB_XRES, 512u);
        EXPECT_EQ(FB_YRES, c.height);
        EXPECT_EQ(FB_DEPTH, 24u);
        EXPECT_EQ(VBLANKS_PER_SEC, c.rate);
        EXPECT_FLOAT_EQ(SECS_PER_VBLANK, c.secsPerVblank);
        EXPECT_EQ(
            callsStartingWith("xSTSetLocalizationCode"),
            std::vector<std::string>{std::string("xSTSetLocalizationCode(") + c.region + ")"});
        EXPECT_EQ(xtextbox::japanese_word_breaking, xSTGetLocalizationEnum() == 10);
    }
}

TEST_F(zMainINI, ValidRegionCodeBecomesTheLocalisation) {
    // A region code (any case) is passed on as written and names its index among the 21
    // codes; anything else gives "US" on an NTSC console. Index 10, "JP", turns on the
    // Japanese word breaking.
    const struct {
        const char* code;
        const char* passed;
        int index;
    } cases[] = {
        {"jp", "jp", 10}, {"FR", "FR", 8}, {"uk", "uk", 20}, {"Tw", "Tw", 19},
        {"US", "US", 0},  {"GB", "US", 0}, {"XX", "US", 0},  {"USA", "US", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        gCalls.clear();
        // Set before each case so a region other than JP must turn it off.
        xtextbox::japanese_word_breaking = true;
        parseGlobals(std::string("DefaultRegion = ") + c.code + "\n");
        EXPECT_EQ(
            callsStartingWith("xSTSetLocalizationCode"),
            std::vector<std::string>{std::string("xSTSetLocalizationCode(") + c.passed + ")"});
        // The code may be any letter case: "jp" and "Tw" name indices 10 and 19 although passed on
        // unchanged.
        EXPECT_EQ(xSTGetLocalizationEnum(), c.index);
        EXPECT_EQ(xtextbox::japanese_word_breaking, c.index == 10);
    }
}

TEST_F(zMainINI, MenuSceneIdsTakeFourCharactersPaddedWithZero) {
    // "AB" is padded with zero bytes to four characters, "MNUSXYZ" cut to its first four, and an
    // empty value gives 0.
    parseGlobals("MNUI = AB\nMNUS = MNUSXYZ\n");
    EXPECT_EQ(SCENE_ID_MNU_INGAME, xFourCC('A', 'B', 0, 0));
    EXPECT_EQ(SCENE_ID_MNU_START, xFourCC('M', 'N', 'U', 'S'));
    parseGlobals("MNUI =\n");
    EXPECT_EQ(SCENE_ID_MNU_INGAME, 0u);
}

// ---- Camera --------------------------------------------------------------------------------

TEST_F(zMainINI, CameraPitchUnitsFollowTheHighBouncePitch) {
    struct cameraCase {
        const char* lines;
        float nearPitch;
        float highBouncePitch;
        float overrotMin;
    } cases[] = {
        // No high-bounce pitch: pitches in radians; over-rotation angles always degrees.
        {"zcam_near_pitch = 0.5\nzcam_overrot_min = 30\n", 0.5f, 89.0f * DEG, 30.0f * DEG},
        // A high-bounce pitch other than 180: every pitch in degrees.
        {"zcam_highbounce_pitch = 89\nzcam_near_pitch = 0.5\n", 0.5f * DEG, 89.0f * DEG,
         25.0f * DEG},
        {"zcam_highbounce_pitch = 45\n", 10.0f * DEG, 45.0f * DEG, 25.0f * DEG},
        // Exactly 180 keeps radians, so the high-bounce pitch itself is 180 radians.
        {"zcam_highbounce_pitch = 180\nzcam_near_pitch = 0.5\n", 0.5f, 180.0f, 25.0f * DEG},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.lines);
        // Power-on values each case, since the previous case changed the pitch variables.
        powerOnState();
        parseGlobals(c.lines);
        EXPECT_FLOAT_EQ(zcam_near_pitch, c.nearPitch);
        EXPECT_FLOAT_EQ(zcam_highbounce_pitch, c.highBouncePitch);
        EXPECT_FLOAT_EQ(zcam_overrot_min, c.overrotMin);
        // Keys not in the file keep the variables' values in either unit.
        EXPECT_FLOAT_EQ(zcam_far_pitch, 15.0f * DEG);
        EXPECT_FLOAT_EQ(zcam_below_pitch, -70.0f * DEG);
        EXPECT_FLOAT_EQ(zcam_overrot_max, 170.0f * DEG);
        EXPECT_FLOAT_EQ(zcam_near_d, 3.0f);
    }
}

TEST_F(zMainINI, CameraKeysLandInTheirVariables) {
    // The keys read as angles; every other camera key is stored as written.
    auto isAngle = [](const std::string& key) {
        return key.ends_with("_pitch") || key.ends_with("overrot_min") ||
               key.ends_with("overrot_mid") || key.ends_with("overrot_max");
    };
    std::string text;
    for (auto& c : kCameraVars) {
        // Angle keys are left out of this text, so no high-bounce pitch is present and pitches
        // stay in radians.
        if (!isAngle(c.key))
            text += std::string(c.key) + " = " + std::to_string(c.builtIn + 1.0f) + "\n";
    }
    // Without a high-bounce pitch, 100 for the mid over-rotation still converts from degrees,
    // while 0.25 for the wall pitch is kept as radians.
    text += "zcam_overrot_mid = 100\nzcam_wall_pitch = 0.25\n";
    parseGlobals(text);
    for (auto& c : kCameraVars) {
        if (!isAngle(c.key)) {
            EXPECT_NEAR(*c.var, c.builtIn + 1.0f, 1e-5f) << c.key;
        }
    }
    EXPECT_FLOAT_EQ(zcam_overrot_mid, 100.0f * DEG);
    EXPECT_FLOAT_EQ(zcam_wall_pitch, 0.25f);
}

// ---- Scene mappings ------------------------------------------------------------------------

TEST_F(zMainINI, MappingLinesGiveOneCallPerCode) {
    parseGlobals("PointerPlayerMapping = bb01 ptr1\n"
                 "ScenePlayerMapping =  jk0? pls1\tplS2\n"
                 "ScenePlayerMapping = AB01PLS1 PLS2\n"
                 "ScenePlayerMapping = CD01 A1 A2 A3 A4 A5 A6 A7 A8 A9 B0 B1 B2\n"
                 "ScenePlayerMapping = EF01 PLS1 PL\n"
                 "ScenePlayerMapping = GH\n"
                 "ScenePlayerMapping =\n"
                 "PointerPlayerMapping = bb02 ptr2 ptr3\n");
    // The two traced mapping calls; codes reach them upper-cased, as "jk0?", "plS2" and "bb01"
    // show.
    const char* S = "zConfig_setScenePlayer_MapEntry";
    const char* P = "zConfig_setPointerPlayer_MapEntry";
    std::vector<std::string> expected = {
        mapCall(S, "JK0?", "PLS1"),
        mapCall(S, "JK0?", "PLS2"),
        // Four characters at a time, blanks or not.
        mapCall(S, "AB01", "PLS1"),
        mapCall(S, "AB01", "PLS2"),
    };
    // Four characters at a time, blanks included.
    for (const char* code : {"A1 A", "2 A3", "A4 A", "5 A6", "A7 A", "8 A9", "B0 B", "1 B2"})
        expected.push_back(mapCall(S, "CD01", code));
    // A code shorter than four characters at the line's end is left out, and so is a line
    // whose scene code is short; nothing past the line is read.
    expected.push_back(mapCall(S, "EF01", "PLS1"));
    // Every scene mapping comes before every pointer mapping.
    expected.push_back(mapCall(P, "BB01", "PTR1"));
    expected.push_back(mapCall(P, "BB02", "PTR2"));
    expected.push_back(mapCall(P, "BB02", "PTR3"));
    // Only the zConfig_ calls are compared; the reader's other announced calls are left out.
    EXPECT_EQ(callsStartingWith("zConfig_"), expected);
}

TEST_F(zMainINI, MappingLineStopsAfterTenCodes) {
    // Twelve codes follow the scene code; calls stop after C010, and C011 and C012 are dropped.
    parseGlobals("ScenePlayerMapping = SC01 C001 C002 C003 C004 C005 C006 C007 C008 C009 C010 "
                 "C011 C012\n");
    std::vector<std::string> calls = callsStartingWith("zConfig_");
    ASSERT_EQ(calls.size(), 10u);
    EXPECT_EQ(calls.front(), mapCall("zConfig_setScenePlayer_MapEntry", "SC01", "C001"));
    EXPECT_EQ(calls.back(), mapCall("zConfig_setScenePlayer_MapEntry", "SC01", "C010"));
}

// ---- Order of the other modules' readers ---------------------------------------------------

TEST_F(zMainINI, ReadersAreCalledInOrderBetweenTheKeys) {
    // Sentinels show which keys were applied when each reader ran.
    std::memset(&globals, 0x5A, sizeof(globals));
    sShowMenuOnBoot = 7;
    // One flag per key, true when that key's file value was already stored at the time of the
    // call.
    struct seen {
        bool shinyRead, comboRead, mappingsRead, showMenuRead, demoRead;
    };
    std::vector<std::pair<std::string, seen>> snapshots;
    // Appends a snapshot at each announced call before it is made; since recordCall appends first,
    // gCalls[size - 2] is the call just before, so mappingsRead is true only when a mapping call
    // directly precedes.
    gOnCall = [&](const std::string& call) {
        snapshots.push_back(
            {call,
             {G.ShinyValueRed == 9, G.ComboTimer == 4.0f,
              gCalls.size() > 1 && gCalls[gCalls.size() - 2].rfind("zConfig_", 0) == 0,
              sShowMenuOnBoot == 0, globals.demoType == 3}});
    };
    // Each value differs from both the default and the 0x5A sentinel, so a snapshot tells whether
    // the key has been stored yet.
    readIniFile("g.ShinyValueRed = 9\ng.ComboTimer = 4\nShowMenuOnBoot = 0\nDemoType = 3\n"
                "PointerPlayerMapping = AB01 PTR1\n");

    std::vector<std::string> order;
    for (auto& s : snapshots)
        order.push_back(s.first);
    const std::vector<std::string> expected = {
        "xScrFxLetterBoxSetSize(0)",
        "xScrFxLetterBoxSetAlpha(255)",
        "zRewardsMgr::ParseValuesFromIni(ini)",
        "xSTSetLocalizationCode(US)",
        mapCall("zConfig_setPointerPlayer_MapEntry", "AB01", "PTR1"),
        "ztalkbox::load_settings(*ini)",
        "zEntPlayer_InitPlayerDefaultValues(ini)",
        "zMenuVQ_InitTaskDefaults(ini)",
        "zUICustomExtrasManager::InitExtrasList(ini)",
        "zDispatcherParseINI(ini)",
    };
    ASSERT_EQ(order, expected);

    // The rewards keys are read right after the shiny values, before the combo timer.
    EXPECT_TRUE(snapshots[2].second.shinyRead);
    EXPECT_FALSE(snapshots[2].second.comboRead);
    // The four readers come after the mappings and before "ShowMenuOnBoot".
    EXPECT_TRUE(snapshots[5].second.mappingsRead);
    for (size_t i = 5; i <= 8; i++)
        EXPECT_FALSE(snapshots[i].second.showMenuRead) << order[i];
    // The dispatcher's keys come last of all.
    EXPECT_TRUE(snapshots[9].second.showMenuRead);
    // The dispatcher, at index 9, already sees ShowMenuOnBoot and DemoType stored.
    EXPECT_TRUE(snapshots[9].second.demoRead);
}
