/*
 * Runs each task box as a state machine over the six stage texts in its asset, speaking the
 * current stage's text through a talk box and moving on when that talk ends. Scene events enter
 * through ztaskboxEventCB. set_state skips forward over stages that have no text and calls
 * complete past the last one; complete fires the completion event and points `current` at the
 * follow-up box. Only one task box talks at a time: the file-level `shared` pointer and the single
 * `tcb` route the talk box's start and stop reports back to that box, and its on_talk_stop
 * advances the state. The state is saved and loaded as one byte.
 */
#include "game/ui/zTaskBox.h"

#include "core/base/xBaseKind.h"
#include "core/group/xGroup.h"
#include "core/pack/xST.h"
#include "core/event/xEvent.h"
#include "core/save/xSerial.h"
#include "core/text/xText.h"
#include "game/event/zEvent.h"
#include "game/scene/zScene.h"

#include <bit>

namespace {

constexpr uint32_t EVENT_START_CONVERSATION = 335;
constexpr uint32_t EVENT_END_CONVERSATION = 336;
constexpr uint32_t EVENT_INITIATE = 363;
constexpr uint32_t EVENT_SUCCESS = 364;
constexpr uint32_t EVENT_FAILURE = 365;
constexpr uint32_t EVENT_ON_COMPLETE = 368;
// Base flag set on persistent boxes so the kind's save and load hooks run for them.
constexpr uint16_t BASE_SAVE = 0x2;

// Follow-up chains in data may loop back; a walk along one stops after this many steps.
constexpr int MAX_CHAIN = 64;
// Groups of texts may hold groups; the walk stops this deep.
constexpr int MAX_GROUP_DEPTH = 8;

// The task box whose talk was last started. start_talk sets it; stop_talk and init clear it. A
// talk that ends by itself leaves it set, so is_running also checks its `talking` flag.
ztaskbox* shared = nullptr;
// One callback object serves every task-box talk; reset retargets it to the box that starts
// talking.
ztaskbox::talk_callback tcb;

// Null for id 0, for an object of another kind, and for a box whose asset was too short.
ztaskbox* find_taskbox(uint32_t id) {
    xBase* b = id != 0 ? zSceneFindObject(id) : nullptr;
    if (b == nullptr || b->kind != &zTaskBoxKind)
        return nullptr;
    ztaskbox* t = xKindRecord<ztaskbox>(b);
    return t->asset != nullptr ? t : nullptr;
}

// Same checks as find_taskbox, for talk boxes.
ztalkbox* find_talkbox(uint32_t id) {
    xBase* b = id != 0 ? zSceneFindObject(id) : nullptr;
    if (b == nullptr || b->kind != &zTalkBoxKind)
        return nullptr;
    ztalkbox* t = xKindRecord<ztalkbox>(b);
    return t->asset != nullptr ? t : nullptr;
}

// Valid states are BEGIN through END, which index the asset's six stages.
bool has_state(int32_t s) {
    return s >= ztaskbox::STATE_BEGIN && s <= ztaskbox::STATE_END;
}

// The task box of the chain that runs now: the follow-ups of completed ones.
ztaskbox* running(ztaskbox* t) {
    // Follows `current` until a box points at itself or a link is null. Example: A completed with
    // current B, and B runs with current B, so the result is B. A loop of completed boxes ends
    // after MAX_CHAIN steps.
    for (int i = 0; i < MAX_CHAIN && t != nullptr && t->current != nullptr && t->current != t; i++)
        t = t->current;
    return t;
}

} // namespace

// Clears the last answer for the new talk.
void ztaskbox::talk_callback::reset(ztaskbox& t) {
    task = &t;
    answer = ztalkbox::ANSWER_CONTINUE;
}

void ztaskbox::talk_callback::on_start() {
    if (task == nullptr)
        return;
    task->talking = 1;
    if (task->cb != nullptr)
        task->cb->on_talk_start();
}

void ztaskbox::talk_callback::on_stop() {
    if (task != nullptr)
        task->on_talk_stop();
}

// Only records the answer.
void ztaskbox::talk_callback::on_answer(ztalkbox::answer_enum a) {
    answer = a;
}

// Once per scene: forgets the talking box and clears the callback's target.
void ztaskbox::init() {
    shared = nullptr;
    tcb = talk_callback{};
}

void ztaskbox::load(ztaskbox& box, xAssetView view) {
    // The asset pointer is null when the data is shorter than ztaskboxAsset.
    xDynAssetBaseInit(box.base, view, sizeof(ztaskboxAsset));
    box.asset = view.at<ztaskboxAsset>(0);
    box.enabled = 0;
    box.talking = 0;
    box.state = STATE_INVALID;
    box.cb = nullptr;
    box.current = nullptr;
    if (box.asset == nullptr) {
        // Too short for a task box: it keeps its base and takes no events.
        box.base.eventFunc = nullptr;
        return;
    }
    box.base.eventFunc = ztaskboxEventCB;
    // An enabled box starts at BEGIN, but set_state may skip ahead or even complete at once.
    if (box.asset->enable) {
        box.enabled = 1;
        box.set_state(STATE_BEGIN);
        // If set_state completed at once and found no follow-up, current is null; it is put back
        // to the box itself.
        box.current = box.current != nullptr ? box.current : &box;
    }
    if (box.asset->persistent)
        box.base.baseFlags |= BASE_SAVE;
}

bool ztaskbox::is_running() {
    return shared != nullptr && shared->talking;
}

void ztaskbox::set_callback(callback* c) {
    cb = c;
}

// Invalid or out-of-range states give false, so `stages[s]` is only read for 0 to 5.
bool ztaskbox::exists(state_enum s) const {
    if (asset == nullptr || !has_state(s))
        return false;
    // The id must also name a loaded asset; a dangling id counts as no text.
    const uint32_t id = asset->stages[s];
    return id != 0 && xSTFindAsset(id, nullptr) != nullptr;
}

// An id with no scene object is read as a text id. A group is replaced by one of its members
// (xGroupGetAny) and the walk repeats. Example: group G holding text T gives G, then T, then T's
// string. Any other object kind, or groups nested deeper than MAX_GROUP_DEPTH, give null.
const char* ztaskbox::get_text(uint32_t id) {
    for (int depth = 0; depth < MAX_GROUP_DEPTH && id != 0; depth++) {
        xBase* b = zSceneFindObject(id);
        if (b == nullptr)
            return xTextFindString(id, nullptr);
        if (b->kind != &xGroupKind)
            return nullptr;
        // xGroupGetAny decides which member is picked, so repeated calls may give different texts.
        id = xGroupGetAny(xKindRecord<xGroup>(b));
    }
    return nullptr;
}

// Sets current to this box, then skips states whose stage has no text. Example: set_state(SUCCESS)
// with no success text moves to END; with no end text either, the state becomes INVALID and
// complete runs. REMINDER passes straight to END, never to SUCCESS.
void ztaskbox::set_state(int32_t s) {
    state = s;
    current = this;
    // Each step moves to a later state; a state without a text is passed over.
    for (;;) {
        switch (state) {
        case STATE_BEGIN:
            if (exists(STATE_BEGIN))
                return;
            state = STATE_DESCRIPTION;
            continue;
        case STATE_DESCRIPTION:
            if (exists(STATE_DESCRIPTION))
                return;
            state = STATE_REMINDER;
            continue;
        case STATE_REMINDER:
        case STATE_SUCCESS:
        case STATE_FAILURE:
            if (exists(static_cast<state_enum>(state)))
                return;
            state = STATE_END;
            continue;
        case STATE_END:
            if (exists(STATE_END))
                return;
            state = STATE_INVALID;
            complete();
            return;
        // INVALID, or any out-of-range value such as a bad saved byte, completes the task.
        default:
            complete();
            return;
        }
    }
}

// Runs once per enable: the cleared `enabled` flag stops a second ON_COMPLETE event.
void ztaskbox::complete() {
    if (!enabled)
        return;
    state = STATE_INVALID;
    enabled = 0;
    zEntEvent(&base, 0, &base, EVENT_ON_COMPLETE, nullptr, xParamWidget::none(), 0,
              FORCE_EVENT_IF_ENABLED);
    // No follow-up, or one that cannot be found, leaves current null, which start_talk treats as
    // nothing to say.
    current = find_taskbox(asset->next_task);
}

// Walks the chain to the box that runs now, handing this box's observer on to each follow-up.
void ztaskbox::start_talk(xBase* npc) {
    ztaskbox* t = this;
    for (int i = 0; i < MAX_CHAIN; i++) {
        if (t->current == nullptr)
            return;
        if (t->current == t)
            break;
        // A talk handed on along the chain has no speaking character.
        t->current->cb = t->cb;
        t = t->current;
        npc = nullptr;
    }
    // The walk must reach a box that points at itself, is enabled and has a valid state, or no
    // talk starts.
    if (t->current != t || !t->enabled || !has_state(t->state))
        return;
    // A different box's talk is stopped first, so only one task talk runs.
    if (shared != nullptr && shared != t)
        shared->stop_talk();
    ztalkbox* talk = find_talkbox(t->asset->talk_box);
    const char* text = get_text(t->asset->stages[t->state]);
    if (talk == nullptr || text == nullptr)
        return;
    // shared and tcb are set before the talk box starts, because tcb is the callback passed to it.
    shared = t;
    tcb.reset(*t);
    talk->start_talk(text, &tcb, npc);
}

// Only the box that holds `shared` is stopped, found through the same chain walk as start_talk.
void ztaskbox::stop_talk() {
    ztaskbox* t = running(this);
    if (t == nullptr || !t->enabled || !has_state(t->state) || t != shared)
        return;
    if (ztalkbox* talk = find_talkbox(t->asset->talk_box))
        talk->stop_talk();
    shared = nullptr;
}

// Takes effect only from BEGIN; set_state may skip past an empty description.
void ztaskbox::initiate() {
    if (state == STATE_BEGIN)
        set_state(STATE_DESCRIPTION);
}

// Success and failure are taken only from BEGIN, DESCRIPTION or REMINDER; later states ignore
// them.
void ztaskbox::succeed() {
    if (state >= STATE_BEGIN && state <= STATE_REMINDER)
        set_state(STATE_SUCCESS);
}

void ztaskbox::fail() {
    if (state >= STATE_BEGIN && state <= STATE_REMINDER)
        set_state(STATE_FAILURE);
}

// Enabling again restarts at BEGIN and resets current to this box.
void ztaskbox::enable() {
    if (enabled)
        return;
    enabled = 1;
    set_state(STATE_BEGIN);
}

void ztaskbox::disable() {
    if (!enabled)
        return;
    // Runs while enabled and state are still valid, because stop_talk checks both.
    stop_talk();
    enabled = 0;
    state = STATE_INVALID;
    // Detaches any follow-up chain, so later talks stay on this box.
    current = this;
}

void ztaskbox::reset() {
    disable();
    if (asset != nullptr && asset->enable)
        enable();
}

// When a talk ends, DESCRIPTION moves to REMINDER and SUCCESS moves to END. BEGIN and REMINDER
// stay where they are, so the next talk repeats them.
void ztaskbox::on_talk_stop() {
    talking = 0;
    switch (state) {
    case STATE_DESCRIPTION:
        set_state(STATE_REMINDER);
        break;
    case STATE_SUCCESS:
        set_state(STATE_END);
        break;
    case STATE_FAILURE:
        // With retry, a failure goes back to the offer's description; otherwise it moves to END.
        set_state(asset->retry ? STATE_DESCRIPTION : STATE_END);
        break;
    // A completed task that loops restarts at BEGIN.
    case STATE_INVALID:
        if (asset->loop)
            set_state(STATE_BEGIN);
        break;
    default:
        break;
    }
    // The observer hears of the stop after the state has moved.
    if (cb != nullptr)
        cb->on_talk_stop();
}

// Only the low byte is kept, so INVALID (-1) is written as 255.
void ztaskbox::write(xSerial& s) {
    s.Write(static_cast<unsigned char>(state & 0xFF));
}

void ztaskbox::read(xSerial& s) {
    unsigned char b = static_cast<unsigned char>(state & 0xFF);
    s.Read(&b);
    // The int8_t cast turns 255 back into -1. set_state then re-skips empty stages, and an invalid
    // value completes the task.
    set_state(static_cast<int8_t>(b));
}

// Every event is answered with 1. Other kinds and boxes with a short asset ignore all events.
int32_t ztaskboxEventCB(xBase*, xBase* to, uint32_t event, const float*, xParamWidget, uint32_t) {
    if (to == nullptr || to->kind != &zTaskBoxKind)
        return 1;
    ztaskbox& t = *xKindRecord<ztaskbox>(to);
    if (t.asset == nullptr)
        return 1;
    switch (event) {
    case XEVENT_RESET:
        t.reset();
        break;
    case EVENT_START_CONVERSATION:
        t.start_talk(nullptr);
        break;
    case EVENT_END_CONVERSATION:
        t.stop_talk();
        break;
    case EVENT_INITIATE:
        t.initiate();
        break;
    case EVENT_SUCCESS:
        t.succeed();
        break;
    case EVENT_FAILURE:
        t.fail();
        break;
    default:
        break;
    }
    return 1;
}

// The save and load hooks store the state byte through write and read.
const xBaseKind zTaskBoxKind = {
    .name = "game_object:task_box",
    .baseType = BT_TASK_BOX,
    .size = sizeof(ztaskbox),
    .assetSize = sizeof(ztaskboxAsset),
    .init = xKindInit<ztaskbox::load>,
    .save = [](xBase* b, xSerial* s) { xKindRecord<ztaskbox>(b)->write(*s); },
    .load = [](xBase* b, xSerial* s) { xKindRecord<ztaskbox>(b)->read(*s); },
};
