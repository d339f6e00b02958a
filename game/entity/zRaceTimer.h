// Race timers: time a race or a timed task.
#pragma once

#include "core/base/xDynAsset.h"
#include "core/text/xTextBox.h"
#include "core/util/xEndian.h"

#include <cstdint>

// Dynamic asset "game_object:RaceTimer" (big-endian, used in place); links follow.
struct zRaceTimerAsset {
    // The dynamic-asset header: base, type-name hash, version, handle.
    xBaseAsset base;
    be<uint32_t> type;
    be<uint16_t> version;
    be<uint16_t> handle;
    // Bit 0: counts down.
    be<uint32_t> flags;
    // Seconds; negative means the best time.
    be<int32_t> startTime;
    be<int32_t> endTime;
    be<float> warning[3];
};
static_assert(sizeof(zRaceTimerAsset) == 40);

struct zRaceTimer {
    xBase base;
    uint32_t state;
    float elapsed;
    float bestTime;
    float startTime;
    float endTime;
    // start - end when counting down, end - start when counting up.
    float victoryTime;
    float warning[3];
    uint8_t countsDown;
    uint8_t paused;
    const zRaceTimerAsset* asset;

    // Scene creation of a "game_object:RaceTimer" asset (40 bytes, then the links); one too
    // short for its record keeps none and stays stopped. The best time starts at 0 counting
    // down, 32768 counting up (only here: a reset keeps it); then the timing set-up.
    static void Load(xBase& object, xAssetView view);
    // Nothing while paused, stopped or expired; otherwise elapsed grows by dt, then at most
    // one state advances: the three warnings (269, 270, 271; a warning of 0 advances at once)
    // and Expired (20), each sent from the timer to itself, forced.
    void Update(float dt);
    // Run (18), Stop (19), RaceTimerReset (258), Pause (266), Resume (267), SetBestTime
    // (268) and Timer Add (525: elapsed - param[0]).
    static int32_t EventHandler(xBase* from, xBase* to, uint32_t event, const float* param,
                                xParamWidget widget, uint32_t widgetID);
    // Stopped, start and end from the asset (a negative one takes the best time), victory
    // time, warnings, elapsed 0, saved with the scene, not paused.
    void SetupTiming();
    // The text tag "{RaceTimer:name}", "{RaceTimer:name.BestTime}" or
    // "{RaceTimer:name.VictoryTime}" (keywords in any case): the time left counting down (the
    // end time when that is negative) or the time elapsed counting up, the best time or the
    // victory time, in whole seconds: "%02d" under a minute, else "%d:%02d". A name that
    // finds no race timer shows nothing.
    static void ParseTagRaceTimer(xtextbox::jot& j, const xtextbox& laidOut,
                                  const xtextbox& caller, const xtextbox::split_tag& st);
};

// The race-timer text tag "RaceTimer", registered at every scene load.
inline const xtextbox::tag_type RaceTimerTag[1] = {
    {{"RaceTimer", 9}, zRaceTimer::ParseTagRaceTimer, nullptr, nullptr}};

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zRaceTimerKind;
