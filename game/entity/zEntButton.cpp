/*
 * Runs a pressable button or pressure plate whose travel is driven by its mover (a mechanism).
 * Press and Hold send the button a press event, and the event callback turns an up button into one
 * going down. Each update follows the mover's mechanism state from going down to down, then coming
 * up, then up, and runs a state's entry actions once when the button reaches it. Render swaps in
 * the pressed model while the button is down, and tints a plain button with a colour pulse that
 * all buttons share and zEntButton_SceneUpdate advances. The kind's setup calls Reset before
 * Setup.
 */
#include "game/entity/zEntButton.h"

#include "core/base/xBaseKind.h"
#include "core/collision/xBound.h"
#include "core/entity/xEnt.h"
#include "core/event/xEvent.h"
#include "core/math/xMath3.h"
#include "core/math/xRand.h"
#include "core/model/xLightKit.h"
#include "core/model/xModel.h"
#include "core/pack/xST.h"
#include "core/save/xSerial.h"
#include "core/snd/xSndMgr.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "game/entity/zGrid.h"
#include "game/event/zEvent.h"
#include "game/fx/zFX.h"
#include "game/player/zEntPlayer.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "host/os/hostOS.h"

namespace {

constexpr uint32_t EVENT_BUTTON_PRESS = 55;
constexpr uint32_t EVENT_BUTTON_UNPRESS = 56;
constexpr uint32_t EVENT_TOGGLE = 15;
constexpr uint32_t EVENT_VISIBLE = 3;
constexpr uint32_t EVENT_INVISIBLE = 4;
constexpr uint32_t EVENT_COLLISION_RESET = 747;
constexpr uint32_t ASSET_MODL = xFourCC('M', 'O', 'D', 'L');
// Byte offset, in the button's asset, of the pressed model's asset id; 0 means no pressed model.
// The mode, timed-release flag, release time and press mask follow at 84, 92, 96 and 100.
constexpr uint32_t ASSET_PRESSED_MODEL = 80;

// The pulse: per second, in the multiplier's 0..1; channels between these.
constexpr float PULSE_RATE = 2.5f;
// Each channel is 0.6 + 0.4 * multiplier, so it stays within 0.6..1.0; a multiplier of 0.5 gives
// 0.8.
constexpr float PULSE_LOW = 0.6f;
constexpr float PULSE_SPAN = 0.4f;

// The bowl ball's press speaks at once; any other press now and then, a moment later.
constexpr uint32_t PRESS_BY_BOWL = 0x8;
// Rows in the current player's one-liner list.
constexpr uint32_t LINE_BOWL_BUTTON = 12;
constexpr uint32_t LINE_BUTTON = 15;
constexpr float LINE_BUTTON_DELAY = 0.2f;

// The pressure plate forgets its holders after this long without a Hold.
constexpr float HOLD_WINDOW = 0.5f;
// What the player's collision tests the button with.
constexpr uint8_t COLL_PLAYER = 0x10;

// Values no update ever sees, so the first update after a reset re-reads the mover and runs
// the up state's entry actions.
constexpr uint32_t STATE_NEVER = 5;
constexpr int32_t MECH_NEVER = 6;

// Position of the placed model's matrix, or the bound's centre when the entity has no model or no
// matrix.
xVec3 modelPos(const xEnt* e) {
    if (e->model != nullptr && e->model->Mat != nullptr)
        return e->model->Mat->pos;
    return xBoundCenter(e->bound);
}

// The mover's mechanism state; a button whose mover is no mechanism never leaves the start.
int32_t mechState(const _zEntButton* b) {
    if (b->motion.asset == nullptr || b->motion.type != XENTMOTION_TYPE_MECH)
        return XENTMECH_SLIDE_FWD;
    return b->motion.mech.state;
}

void playAt(const _zEntButton* b, const char* group) {
    const xVec3 pos = modelPos(&b->ent.ent);
    // Looks up the sound group by the hash of its name and plays it at the button's position.
    xSndMgrPlay(xSndMgrGetSoundGroup(xStrHash(group)), 0, &pos, nullptr, nullptr, nullptr, nullptr);
}

void tellSelf(_zEntButton* b, uint32_t event, xBase* from = nullptr) {
    // Sends the event to the button itself through zEntEvent, so zEntButtonEventCB handles it. The
    // sender is null unless one is given.
    zEntEvent(from, 0, &b->ent.ent.base, event, nullptr, xParamWidget::none(), 0,
              FORCE_EVENT_IF_ENABLED);
}

// The button names itself as the sender. The callback sends any button that is not up back up.
void unpress(_zEntButton* b) {
    tellSelf(b, EVENT_BUTTON_UNPRESS, &b->ent.ent.base);
    playAt(b, "Button_up");
}

zStreamedSound* line(uint32_t row) {
    // Null for a player index outside 0..3, for a missing list, or for a row past the list's
    // count.
    if (gCurrentPlayer < 0 || gCurrentPlayer > 3)
        return nullptr;
    const zStreamedSoundList& lines = sPlayerOneLiners[gCurrentPlayer];
    return lines.sounds != nullptr && lines.count > row ? &lines.sounds[row] : nullptr;
}

// Now and then a press is remarked on.
void maybeRemark() {
    // Speaks only when the low two random bits are both set, which is one press in four.
    if ((xrand_GenRandInt32() & 0x3) == 0x3)
        if (zStreamedSound* s = line(LINE_BUTTON))
            s->PlaySoundDelayed(LINE_BUTTON_DELAY);
}

// The press has no sender. The callback acts on it only while the button is up.
void press(_zEntButton* b) {
    tellSelf(b, EVENT_BUTTON_PRESS);
    playAt(b, "Button_press");
}

// Nothing happens for an entity without a bound update.
void boundUpdate(xEnt* e) {
    if (e->boundUpdate != nullptr) {
        xVec3 pos = modelPos(e);
        e->boundUpdate(e, &pos);
    }
}

// The entry actions of a state the button has just reached.
void enterState(_zEntButton* b) {
    // GOING_DOWN and COMING_UP set the mover running, and DOWN stops it. UP stops it only once the
    // mechanism is back at its start. A plate also sends itself the unpress event and the up
    // sound, which the callback ignores because the button is already up.
    switch (b->state) {
    case ZBUTTON_STATE_GOING_DOWN:
    case ZBUTTON_STATE_COMING_UP:
        xEntMotionRun(&b->motion);
        break;
    case ZBUTTON_STATE_DOWN:
        xEntMotionStop(&b->motion);
        break;
    case ZBUTTON_STATE_UP:
        if (mechState(b) == XENTMECH_SLIDE_FWD)
            xEntMotionStop(&b->motion);
        if (b->pressMode == ZBUTTON_MODE_PLATE)
            unpress(b);
        break;
    default:
        break;
    }
}


} // namespace

// Shared by every button. The multiplier lies in 0..1, and its sign (+1 or -1) is the direction it
// is moving.
float sColorMultiplier = 1.0f;
int32_t sColorMultiplierSign = 1;
float sRedMultiplier = 1.0f, sGreenMultiplier = 1.0f, sBlueMultiplier = 1.0f;

namespace {
// The pulse runs on from scene to scene, but starts at its top with the console: a run
// switched off leaves it anywhere in its cycle.
void restartPulse() {
    sColorMultiplier = 1.0f;
    sColorMultiplierSign = 1;
    sRedMultiplier = sGreenMultiplier = sBlueMultiplier = 1.0f;
}
// Registered during static initialisation; the flag only keeps the hook call's result.
const bool sPowerOnHooked = hostAddPowerOnHook(restartPulse);
} // namespace

// The multiplier moves 2.5 per second, is clamped at 0 or 1, and turns round at each end, so one
// sweep takes 0.4 s. For example, m = 0.95 with dt = 0.05 gives 1.075, which is clamped to 1 with
// the sign now -1; the next frame gives 0.875, and the channels become 0.95.
void zEntButton_SceneUpdate(float dt) {
    sColorMultiplier += PULSE_RATE * dt * static_cast<float>(sColorMultiplierSign);
    if (sColorMultiplier > 1.0f) {
        sColorMultiplier = 1.0f;
        sColorMultiplierSign = -sColorMultiplierSign;
    } else if (sColorMultiplier < 0.0f) {
        sColorMultiplier = 0.0f;
        sColorMultiplierSign = -sColorMultiplierSign;
    }
    const float c = PULSE_LOW + PULSE_SPAN * sColorMultiplier;
    sRedMultiplier = sGreenMultiplier = sBlueMultiplier = c;
}

void zEntButton_Render(xEnt* ent) {
    _zEntButton* b = reinterpret_cast<_zEntButton*>(ent);
    xModelInstance* main = ent->model;
    // While down, the pressed model borrows the main model's light kit and matrix and stands in
    // for it during one render. The main model is put back afterwards, and no pulse is applied.
    if (b->state == ZBUTTON_STATE_DOWN && b->pressedModel != nullptr && main != nullptr) {
        b->pressedModel->LightKit = main->LightKit;
        b->pressedModel->Mat = main->Mat;
        ent->model = b->pressedModel;
        xEntRender(ent);
        ent->model = main;
        return;
    }
    // Only plain buttons pulse; a plate's model keeps its own multipliers.
    if (b->pressMode == ZBUTTON_MODE_BUTTON && main != nullptr) {
        main->RedMultiplier = sRedMultiplier;
        main->GreenMultiplier = sGreenMultiplier;
        main->BlueMultiplier = sBlueMultiplier;
    }
    xEntRender(ent);
}

void zEntButton_Save(_zEntButton* button, xSerial* s) {
    xEntSave(&button->ent.ent, s);
    // Two bits follow the entity's state. UP and COMING_UP both save 0, 0.
    s->Write_b1(button->state == ZBUTTON_STATE_DOWN ? 1 : 0);
    s->Write_b1(button->state == ZBUTTON_STATE_GOING_DOWN ? 1 : 0);
}

void zEntButton_Load(_zEntButton* button, xSerial* s) {
    xEntLoad(&button->ent.ent, s);
    int down = 0, goingDown = 0;
    s->Read_b1(&down);
    s->Read_b1(&goingDown);
    // A button saved as down or going down comes back going down, so its mover runs to the far end
    // again. Otherwise the state the reset left stays.
    if (down == 1 || goingDown == 1)
        button->state = ZBUTTON_STATE_GOING_DOWN;
}

void zEntButton_Init(_zEntButton* button, xAssetView view) {
    // The four-character code selects the button kind's collision and model loading in zEntInit.
    zEntInit(&button->ent, view.at<xEntAsset>(0), xFourCC('B', 'U', 'T', 'N'));
    xEnt& e = button->ent.ent;
    xBaseSetLinks(&e.base, view, ZBUTTON_ASSET_SIZE);
    e.physFlags |= XENT_PHYS_MOVE;
    e.collPenMask |= COLL_PLAYER;
    e.collCheckMask |= COLL_PLAYER;
    e.update = zEntButton_Update;
    e.move = zEntButton_Move;
    e.base.eventFunc = zEntButtonEventCB;
    e.render = zEntButton_Render;
    button->pressedModel = nullptr;
    // The pressed model is loaded only when its id is non-zero and names a model asset. It becomes
    // an instance of its own, whose matrix Update keeps equal to the main model's.
    if (const uint32_t id = view.u32(ASSET_PRESSED_MODEL, 0); id != 0)
        if (void* atomic = xSTFindAssetOfType(id, ASSET_MODL, nullptr))
            button->pressedModel = xEntLoadModel(nullptr, static_cast<RpAtomic*>(atomic), nullptr);
    button->pressMode = view.u32(84, 0);
    button->timedRelease = view.u32(92, 0);
    button->releaseTime = view.f32(96, 0.0f);
    button->pressMask = view.u32(100, 0);
    button->state = ZBUTTON_STATE_UP;
    button->prevState = ZBUTTON_STATE_UP;
    button->holdWindow = 0.0f;
    button->heldByPlayer = 0;
    // Nothing is pending: a press restarts the count.
    button->timePressed = button->releaseTime;
    xEntMotionInit(&button->motion, &e, view.at<xEntMotionAsset>(ZBUTTON_MOTION_OFFSET));
    // The mover is started once, and its first mechanism state is recorded, so Update reacts only
    // to later changes.
    xEntMotionRun(&button->motion);
    button->lastMechState = mechState(button);
}

void zEntButton_Setup(_zEntButton* button, xScene* sc) {
    zEntSetup(&button->ent);
    xEntMotionSetup(&button->motion, sc);
}

void zEntButton_Reset(_zEntButton* button, xScene* sc) {
    xEnt& e = button->ent.ent;
    if (e.asset != nullptr)
        xEntReset(&e);
    // The asset the init found (null when the button's asset was too short for one).
    xEntMotionInit(&button->motion, &e, button->motion.asset);
    xEntMotionReset(&button->motion, sc);
    e.physFlags |= XENT_PHYS_MOVE;
    e.collPenMask |= COLL_PLAYER;
    // Shown again only when the asset's visible flag is set.
    if (e.asset != nullptr && (e.asset->flags & XENT_VISIBLE) != 0)
        xEntShow(&e);
    e.collCheckMask |= COLL_PLAYER;
    boundUpdate(&e);
    // The collision grids filed the button where its bound stood when they were made; a
    // button at rest never moves again to be filed anew, and the attacks that press it look
    // for it in the cells about them.
    zGridUpdateEnt(&e);
    button->state = ZBUTTON_STATE_UP;
    xEntMotionStop(&button->motion);
    // With both previous values unreachable, the next update runs UP's entry actions. For a plate
    // that includes the unpress.
    button->prevState = STATE_NEVER;
    button->lastMechState = MECH_NEVER;
}

void zEntButton_Update(xEnt* ent, xScene* sc, float dt) {
    _zEntButton* b = reinterpret_cast<_zEntButton*>(ent);
    if (b->pressedModel != nullptr && ent->model != nullptr)
        b->pressedModel->Mat = ent->model->Mat; // the two share their placement
    xEntUpdate(ent, sc, dt);

    // Follow the mover: resting at the far end is down, the way back is coming up, and the
    // start after coming up is up again.
    const int32_t mech = mechState(b);
    if (mech != b->lastMechState) {
        // Reacts only when the mechanism state changes. Example: a press leads to GOING_DOWN and
        // the mover runs; the mechanism reaches RETURN_DELAY, the button goes DOWN, and DOWN's
        // entry stops the mover there. An unpress later leads to COMING_UP and the mover runs; the
        // mechanism reaches SLIDE_FWD and the button is UP again.
        if (mech == XENTMECH_RETURN_DELAY && !xEntMotionIsStopped(&b->motion))
            b->state = ZBUTTON_STATE_DOWN;
        else if (mech == XENTMECH_SLIDE_FWD && b->state == ZBUTTON_STATE_COMING_UP)
            b->state = ZBUTTON_STATE_UP;
        else if (mech == XENTMECH_SLIDE_BACK)
            b->state = ZBUTTON_STATE_COMING_UP;
        b->lastMechState = mech;
    }
    if (b->state != b->prevState) {
        enterState(b);
        b->prevState = b->state;
    }

    // The press event zeroes timePressed, and the count grows only with timedRelease set. With
    // releaseTime 2 and dt 0.5, the fifth update reaches 2.5 > 2 and unpresses a button that is
    // down. Without timedRelease the count stays at 0 and never releases.
    if (b->pressMode == ZBUTTON_MODE_BUTTON) {
        if (b->timedRelease != 0 && b->state != ZBUTTON_STATE_UP)
            b->timePressed += dt;
        if (b->timePressed > b->releaseTime && b->state == ZBUTTON_STATE_DOWN)
            unpress(b);
    } else if (b->pressMode == ZBUTTON_MODE_PLATE) {
        // A plate that no Hold has marked starts back up directly. It sends the unpress when it
        // reaches UP.
        if (b->heldByPlayer == 0 && b->state != ZBUTTON_STATE_UP)
            b->state = ZBUTTON_STATE_COMING_UP;
    }

    // The window counts down on its own and is not restarted by Hold. Every 0.5 s it clears the
    // held mark, and because the plate test above runs first, the plate starts up on the following
    // update unless a Hold marks it again.
    b->holdWindow -= dt;
    if (b->holdWindow < 0.0f) {
        b->holdWindow = HOLD_WINDOW;
        b->heldByPlayer = 0;
    }
}

void zEntButton_Move(xEnt* ent, xScene* sc, float dt, xEntFrame* frame) {
    _zEntButton* b = reinterpret_cast<_zEntButton*>(ent);
    // The press travel rides along with whatever carries the button.
    const xEnt* driver = ent->driver;
    // Applies only to a mechanism mover carried in drive mode 0. Both end points of the travel
    // move by the driver's displacement for this frame.
    if (driver != nullptr && driver->frame != nullptr && ent->driveMode == 0 &&
        b->motion.asset != nullptr && b->motion.type == XENTMOTION_TYPE_MECH) {
        const xVec3 d = driver->frame->transform.pos - driver->frame->prevTransform.pos;
        b->motion.mech.apos += d;
        b->motion.mech.bpos += d;
    }
    xEntMotionMove(&b->motion, sc, dt, frame);
}

void zEntButton_Press(_zEntButton* button, uint32_t mask) {
    // The mask must share a bit with the button's press mask, and the button must be up.
    if ((mask & button->pressMask) == 0 || button->state != ZBUTTON_STATE_UP)
        return;
    press(button);
    // A press by the bowl ball speaks at once, and only for players 0 and 1. Any other press has a
    // one-in-four chance of a delayed remark.
    if (mask & PRESS_BY_BOWL) {
        if (gCurrentPlayer == 0 || gCurrentPlayer == 1)
            if (zStreamedSound* s = line(LINE_BOWL_BUTTON))
                s->PlaySound();
    } else {
        maybeRemark();
    }
}

void zEntButton_Hold(_zEntButton* button, uint32_t mask) {
    if ((mask & button->pressMask) == 0)
        return;
    const xEnt& e = button->ent.ent;
    // With the stand bit on a box bound, the player's position is taken into the box's frame,
    // using the bound's matrix or else the model's. Its height is dropped, so only the footprint
    // is tested.
    if ((mask & ZBUTTON_HOLD_STAND) != 0 && e.bound.type == XBOUND_TYPE_OBB) {
        const xEnt* player = globals.player.ent;
        const xMat4x3* m = e.bound.mat != nullptr ? e.bound.mat
                           : e.model != nullptr   ? e.model->Mat
                                                  : nullptr;
        if (player == nullptr || m == nullptr)
            return;
        const xVec3 d = modelPos(player) - m->pos;
        xVec3 local;
        xMat3x3Tolocal(&local, m, &d);
        local.y = 0.0f;
        if (!xPointInBox(&e.bound.box.box, &local))
            return;
    }
    // An up button is pressed. A button already moving or down is only marked as held, which keeps
    // a plate down until the next window clears the mark.
    if (button->state == ZBUTTON_STATE_UP) {
        press(button);
        maybeRemark();
    } else {
        button->heldByPlayer = 1;
    }
}

int32_t zEntButtonEventCB(xBase*, xBase* to, uint32_t event, const float* param, xParamWidget,
                          uint32_t widgetID) {
    // Always returns 1. A target of another kind is left untouched.
    if (to == nullptr || to->kind != &zEntButtonKind)
        return 1;
    _zEntButton* b = xKindRecord<_zEntButton>(to);
    xEnt& e = b->ent.ent;
    switch (event) {
    case EVENT_BUTTON_PRESS:
        if (b->state == ZBUTTON_STATE_UP) {
            b->state = ZBUTTON_STATE_GOING_DOWN;
            b->timePressed = 0.0f;
        }
        break;
    case EVENT_BUTTON_UNPRESS:
        if (b->state != ZBUTTON_STATE_UP)
            b->state = ZBUTTON_STATE_COMING_UP;
        break;
    case EVENT_TOGGLE:
        if (b->state == ZBUTTON_STATE_UP) {
            // Toggle presses an up button with the button as the sender, and otherwise unpresses
            // it.
            tellSelf(b, EVENT_BUTTON_PRESS, to);
            playAt(b, "Button_press");
        } else {
            unpress(b);
        }
        break;
    case XEVENT_RESET:
        zEntButton_Reset(b, globals.sceneCur);
        break;
    case EVENT_VISIBLE:
    case XEVENT_FAST_VISIBLE:
        xEntShow(&e);
        boundUpdate(&e);
        // Showing re-runs the bound update so collision matches the model again.
        zFXPopFromEvent(&e, param, true);
        break;
    case EVENT_INVISIBLE:
    case XEVENT_FAST_INVISIBLE:
        xEntHide(&e);
        zFXPopFromEvent(&e, param, false);
        break;
    case XEVENT_COLLISION_VISIBLE_ON:
        // The collision-visible pair also switches the player collision bit on or off together
        // with the visibility.
        e.collCheckMask |= COLL_PLAYER;
        xEntShow(&e);
        boundUpdate(&e);
        zFXPopFromEvent(&e, param, true);
        break;
    case XEVENT_COLLISION_VISIBLE_OFF:
        e.collCheckMask &= static_cast<uint8_t>(~COLL_PLAYER);
        xEntHide(&e);
        zFXPopFromEvent(&e, param, false);
        break;
    case XEVENT_LAUNCH_SHRAPNEL:
    case XEVENT_CAMERA_COLLIDE_OFF:
    case XEVENT_CAMERA_COLLIDE_ON:
    case XEVENT_CAMERA_COLLIDE_PARTIAL:
        zEntEventCommon(&e, event, param, widgetID);
        break;
    case ZENT_ANIM_PLAY:
    case ZENT_ANIM_PLAY_LOOP:
    case ZENT_ANIM_STOP:
    case ZENT_ANIM_PAUSE:
    case ZENT_ANIM_RESUME:
    case ZENT_ANIM_TOGGLE_PAUSE:
    case ZENT_ANIM_PLAY_RANDOM:
    case ZENT_ANIM_PLAY_MAYBE:
        zEntAnimEvent(&b->ent, event, param);
        break;
    case XEVENT_SET_LIGHTKIT:
        // Both models take the kit.
        if (xLightKit* kit = zEntEventCommon(&e, event, param, widgetID); kit && b->pressedModel)
            xModelSetLightKit(b->pressedModel, kit);
        break;
    case XEVENT_COLLISION_ON:
    case EVENT_COLLISION_RESET:
        e.collCheckMask |= COLL_PLAYER;
        break;
    case XEVENT_COLLISION_OFF:
        e.collCheckMask &= static_cast<uint8_t>(~COLL_PLAYER);
        break;
    default:
        break;
    }
    return 1;
}

const xBaseKind zEntButtonKind = {
    .name = "Button",
    .baseType = BT_BUTTON,
    .size = sizeof(_zEntButton),
    .flags = XKIND_ENTITY,
    .init = xKindInit<zEntButton_Init>,
    .setup =
        [](xBase* b, xScene* sc) {
            // Reset comes before Setup, so the mover is reset before xEntMotionSetup sees the
            // scene.
            zEntButton_Reset(xKindRecord<_zEntButton>(b), sc);
            zEntButton_Setup(xKindRecord<_zEntButton>(b), sc);
        },
    .save = [](xBase* b, xSerial* s) { zEntButton_Save(xKindRecord<_zEntButton>(b), s); },
    .load = [](xBase* b, xSerial* s) { zEntButton_Load(xKindRecord<_zEntButton>(b), s); },
};
