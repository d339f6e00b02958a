// The sparkle trail that flies across the screen when an upgrade is given, and the upgrade's
// movie with its voice line. One effect runs at a time: idle (time 1e38) until Start, running
// until its time passes the total, then 0.2 s of wait before it is idle again.
#pragma once

#include "core/math/xVec3.h"

#include <cstdint>

class UpgradeSparkleEffect {
  public:
    // Screen points on a 640 x 480 screen (the third value is carried along).
    static xVec3 sparkleStart, sparkleEnd;
    static xVec3 sparkleScale; // (1, 1, 2): horizontal, vertical and depth in front
    static xVec3 sparkleVel;   // (0.2, 0.2, 0.2), not read
    static float sparkleTime;  // 1e38 when idle
    static float totalTimeForEffect;
    static float randomYOffset;
    static float multiplier;
    static float probability; // a frame's draw below it spawns nothing
    static bool effectStarted;
    static float fmvDelay; // -1 when idle

    // Starts a trail from `start` to `end` over `total_time` (the trail's own clock runs at
    // `multiplier` times the frame time, and only on frames that spawn).
    static void Start(const xVec3& start, const xVec3& end, float total_time, float random_y,
                      float multiplier, float probability);
    // Each frame of the front end's post-effect pass: while the trail runs and a camera is
    // current, two sparkle particles on the frames that spawn, on the view plane 2 units in
    // front of the camera; after it, the 0.2 s wait.
    static void Update(float dt);
    // The movie of upgrade 0..9 at the move's power-up level, full screen, then the front
    // end's idle clocks restart and the upgrade's voice line plays when a voice is free.
    // Any other upgrade does nothing.
    static void PlayUpgradeFMV(int32_t upgrade);
};

// A row of the upgrades' movie table: the movie at power-up levels 1, 2 and 3 (0: none).
struct zUpgradeMovieRow {
    uint32_t upgrade;
    uint32_t movie[3];
};
extern const zUpgradeMovieRow sPowerUpMovieTable[10];
