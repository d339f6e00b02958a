/*
 * Runs at most one conversation at a time across all talk boxes. The state lives in one shared
 * record plus a four-state machine (start, next page, wait, stop) that update_all advances each
 * frame. start_talk lays out the dialog box's text into jots. Each page is the run of jots that
 * fits the box's height, revealed up to the first tag whose trigger holds it back. Events fired
 * while in_update is set wait in a ring and are sent by flush_queue once a state change is
 * complete. ztalkboxEventCB turns scene events into starting, ending, retexting, showing or hiding
 * a box.
 */
#include "game/ui/zTalkBox.h"

#include "core/base/xBaseKind.h"
#include "core/event/xEvent.h"
#include "core/group/xGroup.h"
#include "core/ini/xIni.h"
#include "core/math/xMath3.h"
#include "core/pack/xST.h"
#include "platform/pad/iPad.h"
#include "core/str/xString.h"
#include "core/text/xText.h"
#include "core/text/xTextBox.h"
#include "game/event/zEvent.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zPlayer.h"
#include "game/scene/zScene.h"
#include "game/sound/zMusic.h"
#include "game/ui/zTalkBoxTags.h"
#include "game/ui/zTextBox.h"
#include "game/zGameState.h"
#include "game/zGlobals.h"

#include <bit>
#include <cstring>

namespace {

// Event numbers this file takes or sends; the pad events 63 to 76 appear in update_all's table.
constexpr uint32_t EVENT_VISIBLE = 3;
constexpr uint32_t EVENT_INVISIBLE = 4;
constexpr uint32_t EVENT_FAST_VISIBLE = 503;
constexpr uint32_t EVENT_FAST_INVISIBLE = 504;
constexpr uint32_t EVENT_SET_TEXT = 334;
constexpr uint32_t EVENT_START_CONVERSATION = 335;
constexpr uint32_t EVENT_END_CONVERSATION = 336;
constexpr uint32_t EVENT_ADD_TEXT = 338;
constexpr uint32_t EVENT_CLEAR_TEXT = 339;
constexpr uint32_t EVENT_STOP_WAIT = 352;
constexpr uint32_t EVENT_ON_START = 353;
constexpr uint32_t EVENT_ON_END = 354;
constexpr uint32_t EVENT_ANSWER_YES = 453;
constexpr uint32_t EVENT_ANSWER_NO = 454;
constexpr uint32_t EVENT_CONNECT_IOWNYOU = 307;

// Fade time, in seconds, for ducking and restoring the music.
constexpr float MUSIC_FADE = 0.5f;

using namespace ztalkbox_detail;

// The one conversation record that every talk box shares, plus the layout of the active dialog
// box's text.
conversation shared;
xtextbox::layout page_layout;

// ---- States ------------------------------------------------------------------------------

struct state_type {
    // The number doubles as the state's index in states and as the value update returns to stay
    // put.
    int number;
    virtual ~state_type() = default;
    explicit state_type(int n) : number(n) {}
    virtual void start() {}
    virtual void stop() {}
    virtual int update(xScene&, float) = 0;
};

uint32_t pad_mask();
void set_prompt_boxes();
void reveal_page();
void fire(uint32_t event);
void flush_queue();

struct start_state_type : state_type {
    start_state_type() : state_type(1) {}
    void start() override {
        shared.begin_jot = shared.cursor = shared.end_jot = 0;
        // Resets the page window to empty with a zero-second timed wait, and update moves on to
        // the next state at once.
        shared.wait = {WAIT_TIMED, 0.0f, 0, 0};
    }
    int update(xScene&, float) override { return 2; }
};

struct next_state_type : state_type {
    next_state_type() : state_type(2) {}
    void start() override { reveal_page(); }
    // Waits when the page just revealed holds jots; an empty page means the layout is used up, and
    // the conversation stops.
    int update(xScene&, float) override { return shared.begin_jot < shared.end_jot ? 3 : 4; }
};

struct wait_state_type : state_type {
    wait_state_type() : state_type(3) {}
    void start() override {
        shared.answer = ztalkbox::ANSWER_NO;
        set_prompt_boxes();
    }
    int update(xScene&, float dt) override;
    void stop() override {
        // Leaving a yes/no question fires its answer event; the answer stays no unless A was
        // pressed.
        if ((shared.wait.flags & WAIT_BUTTON) && shared.wait.question == 1)
            fire(shared.answer == ztalkbox::ANSWER_YES ? EVENT_ANSWER_YES : EVENT_ANSWER_NO);
        shared.wait = {WAIT_TIMED, 0.0f, 0, 0};
    }
};

struct stop_state_type : state_type {
    stop_state_type() : state_type(4) {}
    // -1 is outside 1 to 4, so update_all ends the conversation.
    int update(xScene&, float) override { return -1; }
};

start_state_type start_state;
next_state_type next_state;
wait_state_type wait_state;
stop_state_type stop_state;
// Slot 0 is null so that state numbers index the array directly; update_all only indexes 1 to 4.
state_type* const states[5] = {nullptr, &start_state, &next_state, &wait_state, &stop_state};
state_type* current = nullptr;

// ---- Helpers -----------------------------------------------------------------------------

// A text box found by id, checked for its kind.
ztextbox* find_textbox(uint32_t id) {
    // Id 0 is never looked up. An object of another kind, or a box without an asset, gives null.
    xBase* b = id != 0 ? zSceneFindObject(id) : nullptr;
    if (b == nullptr || b->kind != &zTextBoxKind)
        return nullptr;
    ztextbox* t = xKindRecord<ztextbox>(b);
    return t->asset != nullptr ? t : nullptr;
}

const char* text_of(uint32_t id) {
    return id != 0 ? xTextFindString(id, nullptr) : nullptr;
}

// Events fired inside an update wait in the queue until the state change is complete.
void fire_on(xBase* target, uint32_t event) {
    if (target == nullptr)
        return;
    if (shared.in_update) {
        // One slot always stays unused so that a full ring (tail one behind head) differs from an
        // empty one (tail equals head).
        const uint32_t next = (shared.qtail + 1) % QUEUE_SLOTS;
        if (next == shared.qhead)
            return; // full: the 33rd waiting event is dropped
        shared.queue[shared.qtail] = {target, event};
        shared.qtail = next;
        return;
    }
    zEntEvent(target, 0, target, event, nullptr, xParamWidget::none(), 0, FORCE_EVENT_IF_ENABLED);
}

void fire(uint32_t event) {
    if (shared.active != nullptr)
        fire_on(&shared.active->base, event);
}

void flush_queue() {
    // in_update is cleared first so that events sent during the flush go out at once instead of
    // refilling the queue.
    shared.in_update = false;
    // Bounded: each pass takes one entry; events sent here are not queued (in_update is off).
    while (shared.qhead != shared.qtail) {
        const queued q = shared.queue[shared.qhead];
        shared.qhead = (shared.qhead + 1) % QUEUE_SLOTS;
        zEntEvent(q.target, 0, q.target, q.event, nullptr, xParamWidget::none(), 0,
                  FORCE_EVENT_IF_ENABLED);
    }
}

void music_restore(const ztalkbox* box) {
    // Volume is restored only when this box ducked it (duck_music 1).
    if (box != nullptr && box->asset != nullptr && box->asset->duck_music == 1)
        zMusicSetVolume(1.0f, MUSIC_FADE);
}

void deactivate(ztextbox* t) {
    if (t != nullptr)
        t->deactivate();
}

void show_box(ztextbox* t, const char* text, bool visible) {
    if (t == nullptr)
        return;
    // A missing text hides the box instead of showing it empty.
    if (text == nullptr) {
        t->deactivate();
        return;
    }
    t->set_text(text);
    if (visible)
        t->activate(true);
}

void set_prompt_boxes() {
    ztalkbox* a = shared.active;
    if (a == nullptr)
        return;
    const bool visible = (a->flags & ztalkbox::VISIBLE) != 0;
    const char* prompt;
    // Prompt texts are chosen by wait: 4 for a yes/no question, 0 for another button wait, 1 for
    // any other wait. The quit box shows 2 when quitting is allowed and 3 when it is not.
    if (shared.wait.flags & WAIT_BUTTON)
        prompt = a->prompt_text[shared.wait.question == 1 ? 4 : 0];
    else
        prompt = a->prompt_text[1];
    show_box(a->prompt_box, prompt, visible);
    const char* quit = shared.allow_quit ? a->prompt_text[2] : a->prompt_text[3];
    show_box(a->quit_box, quit, visible);
}

wait_context default_wait_of(const ztalkboxAsset& a) {
    wait_context w{};
    const uint8_t bits[4] = {WAIT_TIMED, WAIT_BUTTON, WAIT_VOICE, WAIT_SIGNAL};
    // Bit 0 of each asset wait byte enables one wait kind. A channel n from 1 to 31 selects bit n,
    // so 3 gives 0x8; any other channel, 0 included, matches every bit.
    for (int i = 0; i < 4; i++)
        if (a.wait_flags[i] & 1)
            w.flags |= bits[i];
    w.seconds = a.wait_seconds;
    const int32_t n = a.wait_channel;
    w.mask = n > 0 && n < 32 ? 1u << n : 0xFFFFFFFFu;
    w.question = 0;
    return w;
}

void stop_voices() {
    // Every queued voice is stopped, from the oldest on, which leaves the voice ring empty.
    while (shared.vhead != shared.vtail) {
        xSndMgrStop(shared.voices[shared.vhead]);
        shared.vhead = (shared.vhead + 1) % VOICE_SLOTS;
    }
    if (shared.speak_npc != nullptr) {
        xBase* npc = shared.speak_npc;
        shared.speak_npc = nullptr;
        // Sent at once, as the start is: the character hears stop and start in order.
        zEntEvent(npc, 0, npc, EVENT_NPC_SPEAK_STOP, nullptr, xParamWidget::none(), 0,
                  FORCE_EVENT_IF_ENABLED);
    }
    if (shared.speak_player) {
        shared.speak_player = false;
        zPlayer::SpeakStop();
    }
}

// The pad's newly pressed buttons when the pad may be read and the active box is visible.
uint32_t pad_mask() {
    // Reads nothing while the pad is not permitted or the active box is hidden, so a hidden
    // conversation cannot be answered or skipped.
    if (!(shared.permit & ztalkbox::PERMIT_PAD) || shared.active == nullptr ||
        !(shared.active->flags & ztalkbox::VISIBLE))
        return 0;
    _tagxPad* pad = globals.pad[0];
    return pad != nullptr ? pad->pressed : 0;
}

void consume(uint32_t bits) {
    // Clears the handled press so that other readers of the pad this frame do not see it again.
    if (_tagxPad* pad = globals.pad[0])
        pad->pressed &= ~bits;
}

int wait_state_type::update(xScene&, float dt) {
    wait_context& w = shared.wait;
    const uint32_t pad = pad_mask();
    // After B set quitting, every wait ends at once, so the remaining pages pass until the next
    // state finds none and stops. If quitting has since been forbidden, the flag is just dropped.
    if (shared.quitting) {
        if (shared.allow_quit)
            return 2;
        shared.quitting = false;
    }
    if (w.flags & WAIT_TIMED) {
        w.seconds -= dt;
        if (w.seconds <= 0.0f)
            return 2;
    }
    if (w.flags & WAIT_BUTTON) {
        // In a question, A answers yes. Y also leaves, keeping the no that the state's start set.
        if (w.question == 1) {
            if (pad & XPAD_A) {
                consume(XPAD_A);
                shared.answer = ztalkbox::ANSWER_YES;
                return 2;
            }
            if (pad & XPAD_Y) {
                consume(XPAD_Y);
                return 2;
            }
        } else if (pad & XPAD_A) {
            consume(XPAD_A);
            return 2;
        }
    }
    if (shared.allow_quit && (pad & XPAD_B)) {
        consume(XPAD_B);
        shared.quitting = true;
        return 2;
    }
    // Voices are checked from the newest back, and the wait ends as soon as any one of them has
    // stopped playing.
    if ((w.flags & WAIT_VOICE) && shared.vhead != shared.vtail) {
        uint32_t i = shared.vtail;
        while (i != shared.vhead) {
            i = (i + VOICE_SLOTS - 1) % VOICE_SLOTS;
            if (!xSndMgrIsPlaying(shared.voices[i]))
                return 2;
        }
    }
    // Only the bits of this wait's channel are consumed, so a signal for another channel stays
    // pending.
    if ((w.flags & WAIT_SIGNAL) && (shared.stop_wait & w.mask) != 0) {
        shared.stop_wait &= ~w.mask;
        return 2;
    }
    // 3 is this state's own number, so update_all stays in the wait.
    return 3;
}

void reveal_page() {
    ztalkbox* a = shared.active;
    if (a == nullptr || a->dialog_box == nullptr)
        return;
    xtextbox::layout& l = page_layout;
    const int total = static_cast<int>(l.jots_size);
    // A new page is cut only once the cursor has reached the old page's end. Otherwise a reveal
    // cut short by a tag resumes where it stopped.
    if (shared.cursor == shared.end_jot) {
        shared.begin_jot = shared.cursor;
        int size = 0;
        // yextent gives how many jots from begin_jot fit the box's height. With begin 10, 4
        // fitting jots and 12 in all, the page is jots 10 to 13; with begin 10 and 11 in all, the
        // end is clipped to 11.
        l.yextent(a->dialog_box->tb.bounds.h, size, shared.begin_jot, total);
        if (size == 0 && shared.begin_jot < total)
            size = 1; // a line taller than the box still shows, one jot per pass
        shared.end_jot = shared.begin_jot + size;
        if (shared.end_jot > total)
            shared.end_jot = total;
    }
    while (shared.cursor < shared.end_jot) {
        const xtextbox::jot& j = l.jots[shared.cursor++];
        if (j.tag != nullptr && j.tag->context != nullptr) {
            const tag_ops* ops = static_cast<const tag_ops*>(j.tag->context);
            // A trigger that returns false halts the reveal after its own jot. The wait state then
            // runs, and the next page pass continues from the cursor.
            if (ops->trigger != nullptr && !ops->trigger(j))
                break;
        }
        if (shared.active != a)
            return; // a tag ended or replaced the conversation
    }
    if (shared.cursor == shared.end_jot && shared.end_jot > shared.begin_jot) {
        int last = shared.end_jot - 1;
        // A closing page break is passed over when looking for a wait jot. If the page ends in a
        // wait jot, the wait that jot's tag set stays; otherwise the box's default wait applies.
        if ((l.jots[last].flags.second & xtextbox::JOT_PAGE_BREAK) &&
            shared.end_jot - shared.begin_jot > 1)
            last--;
        if (!is_wait_jot(l.jots[last]))
            shared.wait = shared.auto_wait;
    }
}

// Ends the running conversation in order.
void stop_conversation() {
    if (current == nullptr)
        return;
    // The order matters here. The state's stop can fire its answer before the on-end event, and
    // the callback runs before current is cleared.
    current->stop();
    ztalkbox* a = shared.active;
    if (a != nullptr) {
        deactivate(a->prompt_box);
        deactivate(a->quit_box);
        a->MasterTellSlaves(0);
    }
    zEntPlayerControlOn(ZCONTROL_OWNER_TALKBOX);
    fire(EVENT_ON_END);
    ztalkbox::callback* cb = shared.cb;
    if (cb != nullptr)
        cb->on_stop();
    current = nullptr;
    music_restore(a);
    if (a != nullptr)
        deactivate(a->prompt_box);
    shared.active = nullptr;
    stop_voices();
}

void relayout(ztalkbox& box) {
    // Lays the dialog box's text out again into the shared jots, which the page cursors index.
    page_layout.refresh(box.dialog_box->tb, true);
}

void restart() {
    if (current != nullptr)
        current->stop();
    // Restarts from the first page: the start state resets the page window to the new layout's
    // beginning.
    current = &start_state;
    current->start();
}

uint32_t id_param(const float* param) {
    // The first parameter carries a 32-bit asset id in a float's bits, so it is reinterpreted, not
    // converted.
    return param != nullptr ? std::bit_cast<uint32_t>(param[0]) : 0;
}

void apply_reset(ztalkbox& box) {
    // Visibility 4 makes the box start hidden.
    box.flags = box.asset->visibility != 4 ? ztalkbox::VISIBLE : 0;
    if (shared.active == &box) {
        // The conversation ends in order, so no state runs on without its box.
        stop_conversation();
    }
    box.trigger_pads = box.asset->trigger_pads;
}

} // namespace

// ---- Shared record and tag support -------------------------------------------------------

namespace ztalkbox_detail {

conversation& state() {
    return shared;
}

int current_state() {
    return current != nullptr ? current->number : 0;
}

void fire_event(xBase* target, uint32_t event) {
    fire_on(target, event);
}

void fire_active(uint32_t event) {
    fire(event);
}

void cut_voices() {
    stop_voices();
}

wait_context asset_wait(const ztalkbox& box) {
    return box.asset != nullptr ? default_wait_of(*box.asset) : wait_context{};
}

// True only when the caller is the active box's own dialog text box, so tags act only for the
// running conversation.
bool laying_out_active(const xtextbox& caller) {
    const ztalkbox* a = shared.active;
    return a != nullptr && a->dialog_box != nullptr && &caller == &a->dialog_box->tb;
}

ztalkbox* find_talkbox(uint32_t id) {
    xBase* b = id != 0 ? zSceneFindObject(id) : nullptr;
    if (b == nullptr || b->kind != &zTalkBoxKind)
        return nullptr;
    ztalkbox* t = xKindRecord<ztalkbox>(b);
    return t->asset != nullptr ? t : nullptr;
}

void show_quit_box(ztalkbox& box) {
    // The quit box is shown only when quitting is allowed and its text was found.
    if (box.quit_box != nullptr && shared.allow_quit && box.prompt_text[2] != nullptr) {
        box.quit_box->set_text(box.prompt_text[2]);
        box.quit_box->activate(true);
    }
}

} // namespace ztalkbox_detail

// ---- The talk box ------------------------------------------------------------------------

void ztalkbox::init() {
    register_conversation_tags();
    reset_all();
}

void ztalkbox::load(ztalkbox& box, xAssetView view) {
    xDynAssetBaseInit(box.base, view, sizeof(ztalkboxAsset));
    // view.at gives null for an asset too short for the record, which the branch below handles.
    box.asset = view.at<ztalkboxAsset>(0);
    box.flags = 0;
    box.dialog_box = box.prompt_box = box.quit_box = nullptr;
    for (const char*& t : box.prompt_text)
        t = nullptr;
    box.trigger_pads = 0;
    box.npc = nullptr;
    if (box.asset == nullptr) {
        // Too short for a talk box: it keeps its base and takes no events.
        box.base.eventFunc = nullptr;
        return;
    }
    box.base.eventFunc = ztalkboxEventCB;
    const ztalkboxAsset& a = *box.asset;
    box.dialog_box = find_textbox(a.dialog_box);
    box.prompt_box = find_textbox(a.prompt_box);
    box.quit_box = find_textbox(a.quit_box);
    for (int i = 0; i < 5; i++)
        box.prompt_text[i] = text_of(a.prompt_text[i]);
    box.flags = a.visibility != 4 ? VISIBLE : 0;
    box.trigger_pads = a.trigger_pads;
}

void ztalkbox::load_settings(xIniFile& ini) {
    // The talk box volume defaults to 1.0 when the setting is absent, and reset_all keeps it.
    shared.volume = xIniGetFloat(&ini, "talk_box.volume", 1.0f);
}

void ztalkbox::reset_all() {
    const float volume = shared.volume;
    shared = conversation{};
    shared.volume = volume;
    shared.permit = PERMIT_ALL;
    current = nullptr;
    page_layout.clear();
}

ztalkbox* ztalkbox::get_active() {
    return shared.active;
}

void ztalkbox::permit(unsigned int add, unsigned int remove) {
    // Bits are removed before added, so a bit named in both ends up set.
    shared.permit = (shared.permit & ~remove) | add;
}

void ztalkbox::start_talk(unsigned int text_id, callback* cb, xBase* who) {
    // Id 0 starts with no new text, keeping whatever the dialog box already holds. An id with no
    // string starts nothing.
    if (text_id == 0) {
        start_talk(static_cast<const char*>(nullptr), cb, who);
        return;
    }
    if (const char* t = xTextFindString(text_id, nullptr))
        start_talk(t, cb, who);
}

void ztalkbox::start_talk(const char* text, callback* cb, xBase* who) {
    if (asset == nullptr || dialog_box == nullptr)
        return; // no dialogue box to show the page in: refused
    npc = who;
    // This box's own conversation ends in order first.
    stop_talk();
    xSndMgrStopSounds(2, false);
    // Another box's conversation is cut without its end sequence: no on-end event and no callback
    // run for it.
    if (ztalkbox* other = shared.active; other != nullptr && other != this) {
        music_restore(other);
        deactivate(other->prompt_box);
        shared.active = nullptr;
    }
    shared.active = this;
    dialog_box->deactivate();
    if (flags & VISIBLE)
        if (prompt_box != nullptr)
            prompt_box->activate(true);
    // SKIP makes the next render_all draw nothing and clear the flag, so the first frame shows no
    // half-built page.
    dialog_box->flags |= ztextbox::SKIP;
    if (asset->duck_music == 1)
        zMusicSetVolume(gDialogueMusicLevel, MUSIC_FADE);
    shared.cb = cb;
    shared.stop_wait = 0;
    shared.auto_wait = default_wait_of(*asset);
    shared.allow_quit = asset->allow_quit != 0;
    shared.quitting = false;
    // A trapping box takes the player's control for the talk; any other box gives it back.
    if (asset->trap != 0)
        zEntPlayerControlOff(ZCONTROL_OWNER_TALKBOX);
    else
        zEntPlayerControlOn(ZCONTROL_OWNER_TALKBOX);
    MasterTellSlaves(1);
    set_prompt_boxes();
    dialog_box->deactivate();
    if (text != nullptr)
        dialog_box->set_text(text);
    dialog_box->refresh();
    relayout(*this);
    // current is set before the on-start event and callback so that they can stop or replace the
    // conversation. The start state begins only if it is still current and this box is still
    // active.
    current = &start_state;
    fire(EVENT_ON_START);
    if (cb != nullptr)
        cb->on_start();
    if (current == &start_state && shared.active == this)
        current->start();
}

void ztalkbox::stop_talk() {
    if (shared.active == this)
        stop_conversation();
}

void ztalkbox::set_text(unsigned int id) {
    // Id 0 is ignored, while an unknown id reaches the text overload as null and clears the text.
    if (id == 0)
        return;
    set_text(xTextFindString(id, nullptr));
}

void ztalkbox::set_text(const char* text) {
    if (dialog_box == nullptr)
        return;
    if (text != nullptr)
        dialog_box->set_text(text);
    else
        dialog_box->clear_text();
    dialog_box->refresh();
    // A running conversation in this box is laid out again and restarts from the first page.
    if (shared.active == this && current != nullptr) {
        relayout(*this);
        restart();
    }
}

void ztalkbox::add_text(unsigned int id) {
    const char* t = text_of(id);
    if (t == nullptr || dialog_box == nullptr)
        return;
    dialog_box->add_text(t);
    dialog_box->refresh();
    // Added text only extends the layout, so the pages already shown and the cursors stay.
    if (shared.active == this && current != nullptr)
        page_layout.refresh_end(dialog_box->tb);
}

void ztalkbox::hide() {
    flags &= static_cast<uint8_t>(~VISIBLE);
    deactivate(prompt_box);
    deactivate(quit_box);
}

void ztalkbox::show() {
    flags |= VISIBLE;
    if (shared.active == this) {
        if (prompt_box != nullptr)
            prompt_box->activate(true);
        show_quit_box(*this);
    }
}

namespace {

// Groups nest at most this deep when the links are walked; data may hold cycles.
constexpr int MAX_GROUP_DEPTH = 8;

void tell(xBase* b, int depth) {
    if (b == nullptr || depth > MAX_GROUP_DEPTH)
        return;
    if (b->kind == &xGroupKind) {
        xGroup* g = xKindRecord<xGroup>(b);
        const uint32_t n = xGroupGetCount(g);
        for (uint32_t i = 0; i < n; i++)
            tell(xGroupGetItemPtr(g, i), depth + 1);
    }
    // Characters reached here are told nothing: they keep doing what they do.
}

} // namespace

void ztalkbox::MasterTellSlaves(int) {
    for (uint32_t i = 0; i < base.linkCount && base.link != nullptr; i++) {
        const xLinkAsset& l = base.link[i];
        if (l.dstEvent == EVENT_CONNECT_IOWNYOU)
            tell(zSceneFindObject(l.dstAssetID), 0);
    }
}

void ztalkbox::update_all(xScene& s, float dt) {
    // Nothing runs while paused, not even the queue flush.
    if (zGameIsPaused())
        return;
    // Every state change either stays, ends the conversation or moves on; a conversation
    // whose pages never stop passing still ends when the layout runs out, so this loop ends.
    while (current != nullptr) {
        shared.in_update = true;
        const int n = current->update(s, dt);
        if (n == current->number)
            break;
        // A state number outside 1 to 4, such as stop's -1, ends the conversation.
        if (n < 0 || n > 4) {
            stop_conversation();
            break;
        }
        // The old state stops and the new one starts before queued events go out, so their
        // handlers see the new state.
        current->stop();
        current = states[n];
        current->start();
        flush_queue();
    }
    ztalkbox* a = shared.active;
    if (current != nullptr && a != nullptr) {
        const uint32_t mode = a->trigger_pads;
        const bool owned = globals.player.controlOwner != 0;
        // trigger_pads mode 3 always forwards pad presses, 1 only while some owner holds the
        // player's control, 2 only while none does, and 0 never.
        const bool allowed = mode == 3 || (mode == 1 && owned) || (mode == 2 && !owned);
        if (allowed) {
            shared.in_update = true;
            static const struct {
                uint32_t bit, event;
            } pads[] = {{0x10, 73},    {0x40, 74},    {0x80, 76},    {0x20, 75},   {0x1, 71},
                        {0x2, 72},     {0x1000, 69},  {0x2000, 70},  {0x100, 67},  {0x200, 68},
                        {0x10000, 63}, {0x20000, 65}, {0x40000, 66}, {0x80000, 64}};
            // Each newly pressed button in the table fires its event on the active box; several
            // buttons give several events.
            const uint32_t m = pad_mask();
            for (const auto& p : pads)
                if (m & p.bit)
                    fire(p.event);
        }
    }
    // Also clears in_update when no state ran.
    flush_queue();
}

void ztalkbox::render_all() {
    ztalkbox* a = shared.active;
    if (!(shared.permit & PERMIT_RENDER) || current == nullptr || a == nullptr ||
        !(a->flags & VISIBLE) || a->dialog_box == nullptr)
        return;
    ztextbox& d = *a->dialog_box;
    d.deactivate();
    if (d.flags & ztextbox::SKIP) {
        d.flags &= static_cast<uint8_t>(~ztextbox::SKIP);
        return;
    }
    d.render_backdrop();
    // Draws only the revealed jots, from the page's start up to the cursor.
    if (shared.cursor > shared.begin_jot)
        d.tb.render(page_layout, shared.begin_jot, shared.cursor);
}

int32_t ztalkboxEventCB(xBase*, xBase* to, uint32_t event, const float* param, xParamWidget,
                        uint32_t) {
    if (to == nullptr || to->kind != &zTalkBoxKind)
        return 1;
    ztalkbox& box = *xKindRecord<ztalkbox>(to);
    if (box.asset == nullptr)
        return 1;
    // Only the outermost call ends queuing. Calls nested in an update or another event leave
    // in_update set, so their events stay queued.
    const bool outer = !shared.in_update;
    shared.in_update = true;
    bool flush = false;
    switch (event) {
    case EVENT_VISIBLE:
    case EVENT_FAST_VISIBLE:
        box.show();
        break;
    case EVENT_INVISIBLE:
    case EVENT_FAST_INVISIBLE:
        box.hide();
        break;
    case XEVENT_RESET:
    case XEVENT_SCENE_FINISH:
        apply_reset(box);
        break;
    case EVENT_SET_TEXT:
        if (const uint32_t id = id_param(param); id != 0)
            box.set_text(id);
        break;
    case EVENT_START_CONVERSATION:
        box.start_talk(id_param(param), nullptr, nullptr);
        flush = true;
        break;
    case EVENT_END_CONVERSATION:
        box.stop_talk();
        flush = true;
        break;
    case EVENT_ADD_TEXT:
        box.add_text(id_param(param));
        break;
    case EVENT_CLEAR_TEXT:
        box.set_text(static_cast<const char*>(nullptr));
        break;
    case EVENT_STOP_WAIT:
        if (shared.active == &box) {
            uint32_t mask = 0;
            if (param != nullptr)
                for (int i = 0; i < 4; i++) {
                    const float p = param[i];
                    // Parameters from 1 to 31 pick channel bits: {3, 5, 0, 0} gives 0x28. When
                    // none is valid, every wait signal is set.
                    if (p >= 1.0f && p < 32.0f)
                        mask |= 1u << static_cast<uint32_t>(p);
                }
            shared.stop_wait |= mask != 0 ? mask : 0xFFFFFFFFu;
        }
        flush = true;
        break;
    default:
        break;
    }
    if (outer) {
        if (flush)
            flush_queue();
        else
            shared.in_update = false;
    }
    return 1;
}

const xBaseKind zTalkBoxKind = {
    .name = "game_object:talk_box",
    .baseType = 52,
    .size = sizeof(ztalkbox),
    .assetSize = sizeof(ztalkboxAsset),
    .init = xKindInit<ztalkbox::load>,
};
