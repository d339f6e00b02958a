/*
 * Holds one upgrade sparkle trail as class-wide state, and plays an upgrade's movie. Start fills
 * the statics and sets the trail clock to 0. Update, called every frame, spawns particles in front
 * of the current camera while the clock is within the total. It then arms and counts down a 0.2 s
 * wait in fmvDelay, and clears effectStarted when the wait ends. PlayUpgradeFMV stops any current
 * chatter, picks the movie for the player's power-up level from the table, plays it, and then
 * plays the voice line.
 */
#include "game/hud/zUpgradeSparkle.h"

#include "core/math/xRand.h"
#include "core/snd/xSoundFX.h"
#include "game/event/zEvent.h"
#include "game/fx/zParPTank.h"
#include "game/menu/zMenu.h"
#include "game/player/zEntPlayerSound.h"
#include "game/sound/zFMV.h"
#include "game/ui/zUICustom.h"
#include "game/zGlobals.h"
#include "host/gfx/hostRwCamera.h"
#include "host/gfx/hostRwFrame.h"

xVec3 UpgradeSparkleEffect::sparkleStart{};
xVec3 UpgradeSparkleEffect::sparkleEnd{};
xVec3 UpgradeSparkleEffect::sparkleScale{1.0f, 1.0f, 2.0f};
xVec3 UpgradeSparkleEffect::sparkleVel{0.2f, 0.2f, 0.2f};
// Because this starts at 1e38, Update's spawn test fails until Start sets it to 0. With
// effectStarted false, the wait branch stays off as well.
float UpgradeSparkleEffect::sparkleTime = 1e38f;
float UpgradeSparkleEffect::totalTimeForEffect = 0.0f;
float UpgradeSparkleEffect::randomYOffset = 0.0f;
float UpgradeSparkleEffect::multiplier = 0.0f;
float UpgradeSparkleEffect::probability = 0.0f;
bool UpgradeSparkleEffect::effectStarted = false;
float UpgradeSparkleEffect::fmvDelay = -1.0f;

// Each row is indexed by upgrade, and its movie[level - 1] is the movie for that level. For
// example, upgrade 8 at level 2 plays movie 31, while upgrade 0 at level 1 finds 0 and plays
// nothing.
const zUpgradeMovieRow sPowerUpMovieTable[10] = {
    {0, {0, 26, 0}},  {1, {20, 27, 0}}, {2, {21, 28, 0}}, {3, {22, 29, 0}},  {4, {0, 33, 0}},
    {5, {23, 34, 0}}, {6, {24, 35, 0}}, {7, {25, 36, 0}}, {8, {30, 31, 32}}, {9, {37, 38, 39}},
};

namespace {

constexpr uint32_t EV_STOP = 19;
constexpr float WAIT_AFTER = 0.2f;

float randomFraction() {
    // Scales the 32-bit random value by 2^-32, giving a number from 0 to 1.
    return static_cast<float>(static_cast<double>(xrand_GenRandInt32()) * (1.0 / 4294967296.0));
}

} // namespace

void UpgradeSparkleEffect::Start(const xVec3& start, const xVec3& end, float total_time,
                                 float random_y, float mult, float prob) {
    sparkleStart = start;
    sparkleEnd = end;
    totalTimeForEffect = total_time;
    randomYOffset = random_y;
    multiplier = mult;
    probability = prob;
    sparkleTime = 0.0f;
    effectStarted = true;
}

void UpgradeSparkleEffect::Update(float dt) {
    RwCamera* camera = RwCameraGetCurrentCamera();
    RwFrame* frame = camera != nullptr ? RwCameraGetFrame(camera) : nullptr;
    // With no current camera frame, nothing spawns and the trail clock does not advance.
    if (sparkleTime <= totalTimeForEffect && frame != nullptr) {
        // A draw below probability skips the frame entirely, clock included. The higher the
        // probability, the longer the trail takes in real time.
        if (randomFraction() >= probability) {
            // The screen points on the camera's view plane, sparkleScale.z in front of it.
            const RwV2d* window = RwCameraGetViewWindow(camera);
            const float ww = window != nullptr ? window->x : 0.0f;
            const float wh = window != nullptr ? window->y : 0.0f;
            // Maps a 640-wide x onto the view plane. For example, x = 0 gives 2 * ww, x = 320
            // gives 0 and x = 640 gives -2 * ww. v does the same for 480 rows. Without a view
            // window, both maps return 0.
            auto h = [ww](float x) { return 2.0f * ww * (1.0f - 2.0f * x / 640.0f); };
            auto v = [wh](float y) { return 2.0f * wh * (1.0f - 2.0f * y / 480.0f); };
            // Gives view-plane units per unit of trail clock, so across runs from h(start.x) at
            // clock 0 to h(end.x) at the total. A zero total gives speed 0 instead of a division
            // by zero.
            const float speed = totalTimeForEffect != 0.0f
                                    ? (h(sparkleEnd.x) - h(sparkleStart.x)) / totalTimeForEffect
                                    : 0.0f;
            const RwMatrix* m = RwFrameGetLTM(frame);
            for (int i = 0; i < 2; i++) {
                float jitter = randomYOffset * randomFraction();
                // The parity of the jitter times 1000 picks the sign. For example, 0.0123 gives
                // 12, which is even, so the jitter stays above the start height.
                if (static_cast<int32_t>(1000.0f * jitter) & 1)
                    jitter = -jitter;
                const float across = sparkleScale.x * (sparkleTime * speed + h(sparkleStart.x));
                const float up = sparkleScale.y * v(sparkleStart.y) + jitter;
                const float ahead = sparkleScale.z;
                xVec3 pos;
                // The camera's world position, plus its right, up and at axes weighted by across,
                // up and ahead.
                pos.x = m->pos.x + m->right.x * across + m->up.x * up + m->at.x * ahead;
                pos.y = m->pos.y + m->right.y * across + m->up.y * up + m->at.y * ahead;
                pos.z = m->pos.z + m->right.z * across + m->up.z * up + m->at.z * ahead;
                const xVec3 vel = {speed, 0.0f, 0.0f};
                zParPTankSpawnEffectsParticles(&pos, &vel, 1);
                // The clock advances once per particle, so a spawning frame adds 2 * dt *
                // multiplier.
                sparkleTime += dt * multiplier;
            }
        }
    }
    if (sparkleTime > totalTimeForEffect && effectStarted) {
        if (fmvDelay == -1.0f) {
            fmvDelay = WAIT_AFTER;
        } else {
            fmvDelay -= dt;
            // Once the wait drops below 0, the effect is idle again. sparkleTime stays above the
            // total, so nothing spawns until the next Start.
            if (fmvDelay < 0.0f) {
                effectStarted = false;
                fmvDelay = -1.0f;
            }
        }
    }
}

void UpgradeSparkleEffect::PlayUpgradeFMV(int32_t upgrade) {
    if (upgrade < 0 || upgrade >= 10)
        return;
    // Any chatter still running gets event 19 and is dropped before the movie starts.
    if (zUICustomCurrentChatter != nullptr)
        zEntEvent(&zUICustomCurrentChatter->base, EV_STOP);
    zUICustomCurrentChatter = nullptr;

    const uint8_t level = globals.player.powerUp[upgrade];
    // Only levels 1 to 3 index the row; level 0 and anything higher give 0.
    const uint32_t movie =
        level >= 1 && level <= 3 ? sPowerUpMovieTable[upgrade].movie[level - 1] : 0;
    // 0 in the table is a level without a movie of its own.
    if (movie != 0) {
        zFMVPlay(zFMVFileGetName(movie), 1, 0.1f, 0, true, true);
        // Resets the attract countdown to 45 s and restarts the menu's frame clock now, so the
        // movie's length is not counted as the next frame's elapsed time.
        zMenuRestartIdleTimers();
    }
    // With true, the guard may stop the main music track to free a voice. If no voice is free, the
    // line is skipped.
    if (zMenuVQ_EnsureFreeAudioStream(true))
        zEntPlayer_SNDPlayUpgradeVO(upgrade);
}
