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
    // short for its record keeps none.
    static void Load(xBase& object, xAssetView view) {
        xDynAsset& a = *view.at<xDynAsset>(0);
        zRaceTimer& timer = reinterpret_cast<zRaceTimer&>(object);
        const bool fits = view.size >= sizeof(zRaceTimerAsset);
        xDynAssetBaseInit(object, view, fits ? sizeof(zRaceTimerAsset) : 0);
        timer.asset = fits ? reinterpret_cast<const zRaceTimerAsset*>(&a) : nullptr;
    }

    void Update(float) {} // hook: until zRaceTimer
};

// The race-timer text tag "RaceTimer", registered at every scene load; parsing it comes with
// the race timer's module.
inline const xtextbox::tag_type RaceTimerTag[1] = {{{"RaceTimer", 9}, nullptr, nullptr, nullptr}};

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zRaceTimerKind;
