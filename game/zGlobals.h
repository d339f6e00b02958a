// The one global game record: current scene, player, pads, options and the settings read
// from the main INI file.
#pragma once

#include <cstdint>

struct _tagxPad;
struct zScene;

// ---- Main INI file settings: records ------------------------------------------------

// Player tuning from the "g." keys (the field is the key without its prefix). Times in
// seconds, distances in world units, angles in radians.
struct zGlobalSettings {
    // Stick magnitudes: dead zone and full deflection.
    int16_t AnalogMin;
    int16_t AnalogMax;

    // Pickups: what a new game starts with, and the points of one shiny of each colour.
    int32_t InitialShinyCount;
    int32_t InitialVirarovCount;
    int32_t ShinyValuePurple;
    int32_t ShinyValueBlue;
    int32_t ShinyValueGreen;
    int32_t ShinyValueYellow;
    int32_t ShinyValueRed;

    // Rewards: combo window and the sundae bonus.
    float ComboTimer;
    float SundaeTime;
    float SundaeMult;

    // Moves.
    float BBashTime;
    float BBashDelay;
    float BBashCVTime;
    float BBashHeight;
    float BBounceSpeed;
    float BBashGauntletDelay;
    float BBashGauntletBlastRadius;
    float BSpinMinFrame; // the keys count frames at 30 per second; stored in seconds
    float BSpinMaxFrame;
    float BSpinRadius;
    float BSpinReach;
    float BSpinReachUpgrade;
    float DamageTimeHit;
    float DamageTimeSurface;
    float DamageTimeEGen;
    float DamageSurfKnock;
    float DamageGiveHealthKnock;
    // The player takes damage (1 from start-up), and five flags of the damage handling,
    // clear at start-up.
    uint32_t DamageEnabled;
    uint32_t DamageFlags[5];
    float BubbleBowlTimeDelay;
    float BubbleBowlLaunchPosLeft;
    float BubbleBowlLaunchPosUp;
    float BubbleBowlLaunchPosAt;
    float BubbleBowlLaunchVelLeft;
    float BubbleBowlLaunchVelUp;
    float BubbleBowlLaunchVelAt;
    float BubbleBowlPercentIncrease;
    float BubbleBowlMinSpeed;
    float BubbleBowlMinRecoverTime;
    float CartwheelDamageSize;
    float SlideAccelVelMin;
    float SlideAccelVelMax;
    float SlideAccelStart;
    float SlideAccelEnd;
    float SlideAccelPlayerFwd;
    float SlideAccelPlayerBack;
    float SlideAccelPlayerSide;
    float SlideVelMaxStart;
    float SlideVelMaxEnd;
    float SlideVelMaxIncTime;
    float SlideVelMaxIncAccel;
    float SlideAirHoldTime;
    float SlideAirSlowTime;
    float SlideAirDblHoldTime;
    float SlideAirDblSlowTime;
    float SlideVelDblBoost;

    // Rotation matching.
    float RotMatchMaxAngle; // degrees in the key
    float RotMatchMatchTime;
    float RotMatchRelaxTime;

    float Gravity;
};

// Carrying and throwing, from the "carry." keys.
struct zPlayerCarryInfo {
    float minDist;
    float maxDist;
    float minHeight;
    float maxHeight;
    float maxCosAngle; // degrees in the key, its cosine here
    float throwMinDist;
    float throwMaxDist;
    float throwHammerMinDist;
    float throwHammerMaxDist;
    float throwMinHeight;
    float throwMaxHeight;
    float throwMaxStack;
    float throwMaxCosAngle; // degrees in the key, its cosine here
    float grabLerpMin;
    float grabLerpMax;
    float throwGravity;
    float throwHeight;
    float throwDistance;
    float throwPowerAddDistance;
    float fruitFloorDecayMin;
    float fruitFloorDecayMax;
    float fruitFloorBounce;
    float fruitFloorFriction;
    float fruitCeilingBounce;
    float fruitWallBounce;
    float fruitLifetime;
};

// Power-up levels. The ten bytes lie together in this order and are also used as one
// array, indexed from KarateSpin.
struct zPlayerPowerUps {
    uint8_t KarateSpin;
    uint8_t Bash;
    uint8_t MachoBowl;
    uint8_t WaveGuitar;
    uint8_t BellyBump;
    uint8_t Cartwheel;
    uint8_t BellyFlop;
    uint8_t Throw;
    uint8_t HealthVQ;
    uint8_t HealthQel;
};
static_assert(sizeof(zPlayerPowerUps) == 10);

// The player block.
struct zPlayerGlobals {
    zGlobalSettings g;
    zPlayerCarryInfo carry;
    zPlayerPowerUps PowerUp;
    // The levels as the INI file gave them: what a new game starts with.
    zPlayerPowerUps powerUpInitial;
    uint32_t UnusedSkillPoints;
    // Factor on every change of the shiny points (1 from start-up).
    uint32_t shinyMultiplier;
    // Attract mode after a while without input during play.
    uint8_t AttractModeDuringGameplay;
};

struct zGlobals {
    // Set at start-up: only the active pad is polled each frame.
    int32_t padChosen;
    int32_t currentActivePad;
    // The record of the active pad, and null.
    _tagxPad* pad[2];

    // Boot scene: four characters, the first is the most significant byte of the id.
    char bootScene[4];
    // The first "PICK" asset of the loaded packs.
    void* pickupTable;

    // The current scene; null when none is loaded.
    zScene* sceneCur;

    int32_t option_vibration;
    int32_t demoType;

    // ---- Main INI file settings ---------------------------------------------------------
    zPlayerGlobals player;

    // Debug and test switches.
    int16_t ForceAllCinematics; // play every cutscene of a scene (1 in a soak test)
    uint8_t NoMusic;
    uint8_t NoCutscenes;
    uint8_t NoPadCheck; // no controller check in the game loop
    uint32_t NoMovies;
    int32_t AsyncLoadingScreen; // the loading screen is drawn by the loading thread

    // Watermark text drawn over the picture.
    char Watermark[128];
    uint8_t WatermarkAlpha;
    uint8_t FlashWIP; // the watermark flashes
    float WatermarkSize;

    int32_t option_subtitles;
    // ---- End of main INI file settings ------------------------------------------------
};

extern zGlobals globals;
