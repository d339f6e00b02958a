// Talk boxes: conversations. A talk box shows a marked-up text page by page in its dialogue
// text box, waits between pages (a time, a button, a voice line's end or a signal from the
// scene), asks yes/no questions, plays voice lines and reports through events and an
// observer. At most one conversation runs in the whole game; its state is one shared record,
// and the box that runs it is the active talk box.
#pragma once

#include "core/base/xDynAsset.h"
#include "core/snd/xSndMgr.h"
#include "core/util/xEndian.h"

struct xIniFile;
struct xScene;
class ztextbox;

// The talk-box asset (big-endian, 72 bytes, used in place); the links follow it.
struct ztalkboxAsset {
    xDynAsset dyn;
    be<uint32_t> dialog_box; // required
    be<uint32_t> prompt_box; // 0: none
    be<uint32_t> quit_box;   // 0: none
    uint8_t trap;            // take the player's control during a conversation
    uint8_t unused0;
    uint8_t allow_quit;   // quitting allowed when a conversation starts
    uint8_t trigger_pads; // 0 never, 1 while controlled, 2 while not, 3 always
    uint8_t unused1[2];
    uint8_t visibility; // 4: hidden at load and reset
    uint8_t duck_music;
    be<uint32_t> teleport;       // default teleport target
    uint8_t wait_flags[4];       // timed, button, voice, signal (bit 0 of each)
    be<float> wait_seconds;      // default wait time
    be<int32_t> wait_channel;    // 1..31: that channel only; else every channel
    be<uint32_t> prompt_text[5]; // button, no button, quit allowed, quit not allowed, question
};
static_assert(sizeof(ztalkboxAsset) == 72);

class ztalkbox {
  public:
    enum : uint8_t { VISIBLE = 0x80 };
    enum answer_enum : uint32_t { ANSWER_CONTINUE, ANSWER_YES, ANSWER_NO };
    enum : uint32_t { PERMIT_RENDER = 0x1, PERMIT_PAD = 0x2, PERMIT_ALL = 0xFFFFFFFFu };

    // The observer of a conversation; every operation does nothing unless overridden.
    class callback {
      public:
        virtual ~callback() = default;
        virtual void on_signal(unsigned int) {}
        virtual void on_start() {}
        virtual void on_stop() {}
        virtual void on_answer(answer_enum) {}
    };

    xBase base;
    uint8_t flags;
    // Null when the asset is shorter than its record: such a box takes no events and never
    // talks.
    const ztalkboxAsset* asset;
    // The dialogue box is null when its id names no text box; such a box never starts.
    ztextbox* dialog_box;
    ztextbox* prompt_box;
    ztextbox* quit_box;
    // Button prompt, no-button prompt, quit allowed, quit not allowed, question (null: none).
    const char* prompt_text[5];
    uint32_t trigger_pads;
    xBase* npc; // the character of the running conversation, may be null

    // Once per scene: registers the conversation tags, builds the states and resets the
    // shared record.
    static void init();
    // Scene creation of a "game_object:talk_box" asset (72 bytes, then the links); the text
    // boxes are created before any talk box.
    static void load(ztalkbox& box, xAssetView view);
    // Reads "talk_box.volume" (default 1.0), the voice volume of conversations.
    static void load_settings(xIniFile& ini);
    // Forgets the running conversation (no sound stopped, no control changed) and sets every
    // permission.
    static void reset_all();
    // The conversation's state machine; nothing while the game is paused.
    static void update_all(xScene& s, float dt);
    // Draws the revealed part of the page.
    static void render_all();
    // The talk box that runs the conversation; null when none.
    static ztalkbox* get_active();
    // permissions := (permissions without `remove`) with `add`.
    static void permit(unsigned int add, unsigned int remove);

    // Text id 0 keeps the dialogue box's text; an id that names no text does nothing.
    void start_talk(unsigned int text_id, callback* cb, xBase* npc);
    // A null text keeps the dialogue box's text.
    void start_talk(const char* text, callback* cb, xBase* npc);
    // Ends the conversation when this box runs it.
    void stop_talk();
    void set_text(unsigned int id);
    void set_text(const char* text);
    void add_text(unsigned int id);
    void hide();
    void show();
    // Walks the links that connect this box to the characters it commands (event 307),
    // through groups at any depth. Those characters are told nothing.
    void MasterTellSlaves(int speaking);
};

// Handles Visible/Invisible (3, 4, 503, 504), Reset and Scene Finish (10, 88), Set Text
// (334), Start and End Conversation (335, 336), Add Text (338), Clear Text (339) and Stop
// Wait (352).
int32_t ztalkboxEventCB(xBase* from, xBase* to, uint32_t event, const float* param,
                        xParamWidget widget, uint32_t widgetID);

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zTalkBoxKind;
