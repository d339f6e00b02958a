/*
 * Runs a bus stop as a small state machine driven by the player's distance and the board button.
 * Init reads the stop's marker position, Setup then finds the bus and the hint text box, and
 * Update runs each frame. A player within 1.3 units waits with a hint shown; pressing the board
 * button starts a ride with player control off and the bus animation playing. When the ride timer
 * runs out, the active character is swapped, and once the bus animation has started over the stop
 * returns to waiting. State changes are handled by comparing state with prevState, and the two
 * globals report the stop's status to other code.
 */
#include "game/entity/zBusStop.h"

#include "core/anim/xAnim.h"
#include "core/base/xBaseKind.h"
#include "core/collision/xBound.h"
#include "core/entity/xEnt.h"
#include "core/model/xModel.h"
#include "core/pack/xST.h"
#include "core/str/xString.h"
#include "game/player/zEntCruiseBubble.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zEntPlayerSound.h"
#include "game/scene/zScene.h"
#include "game/ui/zTextBox.h"
#include "game/zGlobals.h"
#include "platform/pad/iPad.h"

// True from the start of a ride until the stop goes back to waiting, or the player leaves during a
// ride or switch.
bool gBusStopIsRunning = false;
bool gBusStopIsWaiting = false;

namespace {

constexpr uint32_t EVENT_VISIBLE = 3;
constexpr uint32_t EVENT_INVISIBLE = 4;
constexpr uint32_t EVENT_ANIM_PLAY = 195;
constexpr uint32_t EVENT_START_CONVERSATION = 335;
constexpr uint32_t EVENT_END_CONVERSATION = 336;
constexpr uint32_t EVENT_SWITCH = 337;
constexpr uint32_t EVENT_BUS_SWITCH_CHARACTER = 375;
constexpr uint32_t EVENT_SCENE_RESET_DEATH = 476;
constexpr uint32_t EVENT_BUBBLE_SPAWN_ON = 774;
constexpr uint32_t EVENT_BUBBLE_SPAWN_OFF = 775;

constexpr uint32_t MARKER_SIZE = 12;
// Squared, so it can be compared with d·d without a square root: within 1.3 units counts as near.
constexpr float NEAR_RADIUS_SQ = 1.3f * 1.3f;
constexpr uint32_t BOARD_BUTTON = XPAD_R; // 0x1000
constexpr float BUS_RESTARTED = 0.1f;

constexpr const char* TEXT_BOX = "MESSAGE_02_TEXTBOX";
constexpr const char* HINT_TEXT = "{i:MNUC BUSSTOP TXT}";

// The hint's text box, when the scene has one of that name that is a text box.
ztextbox* sBusStopUI = nullptr;

// Events are dropped when Setup found no bus.
void tellBus(zBusStop* s, uint32_t event, const float* param = nullptr) {
    if (s->bus != nullptr)
        zEntEvent(s->bus, event, param);
}

// Sent only when the asset names a conversation; p0 is the first of the four parameters, the rest
// 0.
void tellConversation(zBusStop* s, uint32_t event, float p0 = 0.0f) {
    if (s->asset != nullptr && s->asset->conversation != 0u)
        zEntEvent(s->asset->conversation, event, p0, 0.0f, 0.0f, 0.0f);
}

void showHint() {
    if (sBusStopUI != nullptr)
        sBusStopUI->set_text(HINT_TEXT);
    zEntEvent(TEXT_BOX, EVENT_VISIBLE);
}

// The bus's animation has started over (or it has none to wait for).
bool busRestarted(const zBusStop* s) {
    // A bus that isn't an entity, or has no model or animation state, counts as restarted, so the
    // switching state can't hang.
    const xBase* b = s->bus;
    if (b == nullptr || b->kind == nullptr || (b->kind->flags & XKIND_ENTITY) == 0)
        return true;
    const xEnt* e = reinterpret_cast<const xEnt*>(b);
    const xModelInstance* m = e->model;
    if (m == nullptr || m->Anim == nullptr || m->Anim->Single == nullptr ||
        m->Anim->NumSingle == 0 || m->Anim->Single[0].State == nullptr)
        return true;
    const xAnimSingle& single = m->Anim->Single[0];
    // Example: Time 2.7 with LastTime 0.05 still counts as restarted, so a wrap is caught even
    // after time has moved on.
    return single.Time < BUS_RESTARTED ||
           (single.LastTime >= 0.0f && single.LastTime < BUS_RESTARTED);
}

// Runs once per transition, while prevState still holds the old state.
void enterState(zBusStop* s) {
    switch (s->state) {
    case ZBUSSTOP_AWAY:
        zEntEvent(TEXT_BOX, EVENT_INVISIBLE);
        gBusStopIsWaiting = false;
        // Walked away mid-ride: the ride ends here, or the player would stay frozen.
        if (s->prevState == ZBUSSTOP_RIDING || s->prevState == ZBUSSTOP_SWITCHING) {
            zEntPlayerControlOn(ZCONTROL_OWNER_BUS_STOP);
            tellConversation(s, EVENT_END_CONVERSATION);
            gBusStopIsRunning = false;
        }
        break;
    case ZBUSSTOP_WAITING:
        tellBus(s, EVENT_BUBBLE_SPAWN_OFF);
        showHint();
        zEntPlayerControlOn(ZCONTROL_OWNER_BUS_STOP);
        tellConversation(s, EVENT_END_CONVERSATION);
        gBusStopIsRunning = false;
        gBusStopIsWaiting = true;
        break;
    case ZBUSSTOP_RIDING: {
        const float none[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        tellBus(s, EVENT_BUBBLE_SPAWN_ON, none);
        zEntEvent(TEXT_BOX, EVENT_INVISIBLE);
        zEntPlayerControlOff(ZCONTROL_OWNER_BUS_STOP);
        tellConversation(s, EVENT_START_CONVERSATION);
        tellConversation(s, EVENT_SWITCH, 0.5f);
        const float play[4] = {2.0f, 0.0f, 0.0f, 0.0f};
        tellBus(s, EVENT_ANIM_PLAY, play);
        s->rideTimer = s->asset != nullptr ? s->asset->rideTime.get() : 0.0f;
        gBusStopIsRunning = true;
        gBusStopIsWaiting = false;
        break;
    }
    case ZBUSSTOP_SWITCHING:
        // Toggles the active character between 0 and 1.
        gCurrentPlayer = gCurrentPlayer == 0 ? 1 : 0;
        zEntPlayer_SNDPlayStream(ePlayerStreamSnd_Starting);
        zEntEvent(nullptr, 0, &s->base, EVENT_BUS_SWITCH_CHARACTER, nullptr, xParamWidget::none(),
                  0, FORCE_EVENT_IF_ENABLED);
        break;
    default:
        break;
    }
}

} // namespace

void zBusStop_Init(zBusStop& stop, xAssetView view) {
    stop.asset = view.at<zBusStopAsset>(0);
    // The base gets asset size 0 when the view holds no asset.
    xDynAssetBaseInit(stop.base, view, stop.asset != nullptr ? sizeof(zBusStopAsset) : 0);
    stop.base.eventFunc = zBusStopEventCB;
    stop.bus = nullptr;
    stop.pos = {0.0f, 0.0f, 0.0f};
    stop.state = stop.prevState = ZBUSSTOP_AWAY;
    stop.rideTimer = -1.0f;
    stop.placed = 0;
    if (stop.asset == nullptr)
        return;
    uint32_t size = 0;
    void* marker = xSTFindAsset(stop.asset->marker, &size);
    // The marker must be exactly three floats (12 bytes); otherwise placed stays 0 and Update
    // ignores this stop.
    if (marker == nullptr || size != MARKER_SIZE)
        return;
    const xAssetView where(marker, size);
    stop.pos = {where.f32(0), where.f32(4), where.f32(8)};
    stop.placed = 1;
    gBusStopIsWaiting = false;
}

void zBusStop_Setup(zBusStop* stop) {
    stop->bus = stop->asset != nullptr && stop->asset->bus != 0u
                    ? zSceneFindObject(stop->asset->bus)
                    : nullptr;
    stop->rideTimer = -1.0f;
    xBase* ui = zSceneFindObject(xStrHash(TEXT_BOX));
    // Accepted only when the object's kind is the text box kind.
    sBusStopUI =
        ui != nullptr && ui->kind == &zTextBoxKind ? reinterpret_cast<ztextbox*>(ui) : nullptr;
}

void zBusStop_Update(xBase* object, xScene*, float dt) {
    zBusStop* s = reinterpret_cast<zBusStop*>(object);
    const xEnt* player = globals.player.ent;
    if (s->placed == 0 || player == nullptr)
        return;

    const xVec3 d = xBoundCenter(player->bound) - s->pos;
    // Leaving the radius forces away from any state, while being inside turns only away into
    // waiting, so a ride or switch keeps going.
    if (xVec3Dot(&d, &d) < NEAR_RADIUS_SQ) {
        if (s->state == ZBUSSTOP_AWAY)
            s->state = ZBUSSTOP_WAITING;
    } else {
        s->state = ZBUSSTOP_AWAY;
    }

    if (s->state == ZBUSSTOP_WAITING) {
        const _tagxPad* pad = globals.pad[0];
        // Boarding needs pad 0's board button pressed while jumpState is 0 and no cruise bubble is
        // active.
        if (globals.player.jumpState == 0 && !cruise_bubble::active() && pad != nullptr &&
            (pad->pressed & BOARD_BUTTON) != 0) {
            s->state = ZBUSSTOP_RIDING;
            zEntPlayer_SNDStop(ePlayerSnd_Bus);
            zEntPlayer_SNDPlay(ePlayerSnd_Bus, false);
        }
        if (cruise_bubble::active()) {
            zEntEvent(TEXT_BOX, EVENT_INVISIBLE);
        } else if (sBusStopUI != nullptr && !sBusStopUI->active()) {
            showHint();
        }
    } else if (s->state == ZBUSSTOP_SWITCHING && s->prevState == ZBUSSTOP_SWITCHING) {
        // Only once the switch has been made: a bus whose animation is still near its start
        // (a short ride) would otherwise end the switching state before it switched.
        if (busRestarted(s))
            s->state = ZBUSSTOP_WAITING;
    }

    if (s->state != s->prevState)
        enterState(s);
    s->prevState = s->state;
    // This is set after prevState is stored, so the switch's enterState runs next frame. Example:
    // rideTime 1.0 with dt 0.4 gives 0.6, then 0.2, then a clamp to 0, and the next frame
    // switches. With rideTime 0, the switch is flagged on the very frame the ride starts.
    if (s->rideTimer == 0.0f && s->state == ZBUSSTOP_RIDING)
        s->state = ZBUSSTOP_SWITCHING;
    if (s->rideTimer > 0.0f) {
        s->rideTimer -= dt;
        // Clamping to exactly 0 lets the equality test above fire.
        if (s->rideTimer < 0.0f)
            s->rideTimer = 0.0f;
    }
}

// Every event is reported as handled; a death reset only stops the bus spawning bubbles.
int32_t zBusStopEventCB(xBase*, xBase* to, uint32_t event, const float*, xParamWidget, uint32_t) {
    if (event == EVENT_SCENE_RESET_DEATH)
        tellBus(reinterpret_cast<zBusStop*>(to), EVENT_BUBBLE_SPAWN_OFF);
    return 1;
}

const xBaseKind zBusStopKind = {
    .name = "game_object:BusStop",
    .baseType = BT_BUS_STOP,
    .size = sizeof(zBusStop),
    .assetSize = sizeof(zBusStopAsset),
    .init = xKindInit<zBusStop_Init>,
    .setup = [](xBase* b, xScene*) { zBusStop_Setup(xKindRecord<zBusStop>(b)); },
    .update = zBusStop_Update,
};
