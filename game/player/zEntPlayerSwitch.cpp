/*
 * Swaps the player entity's model chain and per-character record in the middle of the player
 * update whenever `gCurrentPlayer` has changed or a boulder roll is pending. The car, second and
 * duo cases share one swap helper, and the caller clears `bubbleBowlRoll` itself. The
 * first-character case does more: it moves the entity's frame to the model's placement, animates
 * the model once and asks the update to run again this frame. The rolling-ball path may revert the
 * character.
 */
#include "game/player/zEntPlayerSwitch.h"

#include "core/entity/xEnt.h"
#include "core/model/xModel.h"
#include "game/camera/zCamera.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zEntPlayerBoulder.h"
#include "game/zGlobals.h"


namespace {

// The values of `gCurrentPlayer` handled here; any other value swaps nothing but is still recorded
// in `lastgCurrentPlayer` at the end.
constexpr int32_t PLAYER_FIRST = 0;
constexpr int32_t PLAYER_SECOND = 1;
constexpr int32_t PLAYER_CAR = 2;
constexpr int32_t PLAYER_DUO = 3;

// The new model stands where the entity's model stood. An entity that has no model yet
// (its asset names none) is placed by its motion frame, which the reset put at the asset's
// place.
void carryPlacement(const xEnt* ent, xModelInstance* to) {
    // Without a target instance or matrix there is nothing to write, and the new model keeps its
    // own placement.
    if (to == nullptr || to->Mat == nullptr)
        return;
    if (ent->model != nullptr && ent->model->Mat != nullptr)
        to->Mat[0] = ent->model->Mat[0];
    else if (ent->frame != nullptr)
        to->Mat[0] = ent->frame->transform;
}

// The shared swap: placement first, so it can still read the old model before `ent->model` is
// replaced.
void takeModel(xEnt* ent, xModelInstance* model, zPlayerCharData* data) {
    carryPlacement(ent, model);
    ent->model = model;
    globals.player.currentCharData = data;
    gReticleTarget[0] = nullptr;
    gReticleTarget[1] = nullptr;
}

} // namespace

void zEntPlayer_UpdateCharacterSwitchingInMidPlayerUpdate(xEnt* ent, xScene*, float dt) {
    // When nothing changed and no roll is pending, the call returns before anything else,
    // including the record of the last character.
    if (gCurrentPlayer == lastgCurrentPlayer && boulderRollShouldStart == 0)
        return;
    zPlayerGlobals& p = globals.player;
    if (gCurrentPlayer == PLAYER_CAR) {
        // A car without a model becomes the first character. A null first model also leaves
        // `ent->model` null, which the update checks right after this call.
        if (p.modelCar == nullptr) {
            takeModel(ent, p.modelTamblor, &p.tamblorData);
            gCurrentPlayer = PLAYER_FIRST;
        } else {
            // The car takes the duo's record `tambqelData`, not a record of its own.
            takeModel(ent, p.modelCar, &p.tambqelData);
            p.bubbleBowlRoll = 0;
        }
    } else if (gCurrentPlayer == PLAYER_FIRST) {
        // Writing both `transform` and `prevTransform` makes the frame's move since the last frame
        // start at zero, so the sub-steps see no jump from the switch.
        if (boulderRollShouldStart == 0 && gTambBall == 0 && p.modelTamblor != nullptr) {
            xModelInstance* model = p.modelTamblor;
            carryPlacement(ent, model);
            if (ent->frame != nullptr && model->Mat != nullptr) {
                ent->frame->transform = model->Mat[0];
                ent->frame->prevTransform = model->Mat[0];
            }
            ent->model = model;
            p.currentCharData = &p.tamblorData;
            gReticleTarget[0] = nullptr;
            gReticleTarget[1] = nullptr;
            // The new model is animated once here, and the rerun flag makes `zEntPlayer_Update`
            // run again with this character.
            xModelUpdate(model, dt);
            g_doPlayerUpdateAgainDueToPlayerSwitch = 1;
        } else if (BoulderRollCB(nullptr, nullptr, nullptr) != 0) {
            gCurrentPlayer = lastgCurrentPlayer;
            if (gCurrentPlayer == PLAYER_CAR && carCam != nullptr)
                zCamAdd(*carCam, true);
        }
    } else if (gCurrentPlayer == PLAYER_SECOND) {
        if (p.modelDorrel != nullptr) {
            takeModel(ent, p.modelDorrel, &p.dorrelData);
            p.bubbleBowlRoll = 0;
        }
    } else if (gCurrentPlayer == PLAYER_DUO) {
        if (p.modelTambQel != nullptr) {
            takeModel(ent, p.modelTambQel, &p.tambqelData);
            p.bubbleBowlRoll = 0;
        }
    }
    // Recorded after fallbacks and reverts too, so the next call stays quiet until something
    // changes again.
    lastgCurrentPlayer = gCurrentPlayer;
}
