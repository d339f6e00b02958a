// The conversation's shared record and the markup tags that steer a conversation (waits,
// voice lines, signals, quitting, control, teleport, showing and hiding talk boxes, pad
// events). Used by the talk box and its tests only.
#pragma once

#include "core/snd/xSndMgr.h"
#include "core/text/xTextBox.h"
#include "game/ui/zTalkBox.h"

#include <cstdint>

namespace ztalkbox_detail {

constexpr uint32_t EVENT_NPC_SPEAK_STOP = 230;
constexpr uint32_t EVENT_NPC_SPEAK_START = 233;

enum : uint8_t { WAIT_TIMED = 0x80, WAIT_BUTTON = 0x40, WAIT_VOICE = 0x20, WAIT_SIGNAL = 0x10 };

// What ends a wait: its flags, the seconds left, the stop-wait channels it listens to and
// whether the button answers a yes/no question (1).
struct wait_context {
    uint8_t flags;
    float seconds;
    uint32_t mask;
    uint32_t question;
};

constexpr uint32_t VOICE_SLOTS = 5;  // at most 4 voices stay in the ring
constexpr uint32_t QUEUE_SLOTS = 33; // at most 32 events wait

struct queued {
    xBase* target;
    uint32_t event;
};

// The one running conversation.
struct conversation {
    uint32_t permit = 0;
    ztalkbox* active = nullptr;
    int begin_jot = 0, cursor = 0, end_jot = 0; // the jots [begin, cursor) are shown
    wait_context wait{};
    wait_context auto_wait{}; // the default wait
    uint32_t stop_wait = 0;   // pending stop-wait bits
    iSndHandle voices[VOICE_SLOTS] = {};
    uint32_t vhead = 0, vtail = 0; // oldest at vhead
    bool allow_quit = false, quitting = false, in_update = false;
    ztalkbox::callback* cb = nullptr;
    queued queue[QUEUE_SLOTS] = {};
    uint32_t qhead = 0, qtail = 0;
    float volume = 1.0f;
    xBase* speak_npc = nullptr;
    bool speak_player = false;
    ztalkbox::answer_enum answer = ztalkbox::ANSWER_CONTINUE;
};

// A conversation tag's trigger: true lets the reveal go on.
struct tag_ops {
    bool (*trigger)(const xtextbox::jot& j);
};

conversation& state();
// The number of the conversation's current state (1 to 4); 0 when none runs.
int current_state();
// Fires on the target now, or queues it while inside an update.
void fire_event(xBase* target, uint32_t event);
void fire_active(uint32_t event);
// Stops every voice of the ring and tells the speakers to stop.
void cut_voices();
// The default wait the box's asset gives.
wait_context asset_wait(const ztalkbox& box);
// True when `caller` is the text object of the active box's dialogue box.
bool laying_out_active(const xtextbox& caller);
// A talk box by id, checked for its kind; null when none.
ztalkbox* find_talkbox(uint32_t id);
// Shows the quit-allowed text in the box's quit box when quitting is allowed.
void show_quit_box(ztalkbox& box);

// Registers the twelve conversation tags.
void register_conversation_tags();
// True when the jot is a `wait` tag.
bool is_wait_jot(const xtextbox::jot& j);

} // namespace ztalkbox_detail
