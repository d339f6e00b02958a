// Task boxes: a character's small task dialogue. The task moves through six numbered states
// (not yet offered, offered, running, succeeded, failed, finished) on events from the scene
// and on the end of each talk, each state speaking its own text through a talk box; when it
// is finished it announces completion and can hand later talks to a follow-up task box. The
// state is saved with the game.
#pragma once

#include "core/base/xDynAsset.h"
#include "core/util/xEndian.h"
#include "game/ui/zTalkBox.h"

class xSerial;

// The task-box asset (big-endian, 52 bytes, used in place); the links follow it.
struct ztaskboxAsset {
    xDynAsset dyn;
    uint8_t persistent; // kept in the save game
    uint8_t loop;       // start over after completion
    uint8_t enable;     // enabled at load and after a reset
    uint8_t retry;      // the failure talk leads back to the offer
    be<uint32_t> talk_box;
    be<uint32_t> next_task;
    be<uint32_t> stages[6]; // a text id, or a group of text ids; 0: none
};
static_assert(sizeof(ztaskboxAsset) == 52);

class ztaskbox {
  public:
    enum state_enum : int32_t {
        STATE_INVALID = -1,
        STATE_BEGIN,
        STATE_DESCRIPTION,
        STATE_REMINDER,
        STATE_SUCCESS,
        STATE_FAILURE,
        STATE_END,
    };

    // The task's observer: told when a talk of the task box starts and when it stops.
    class callback {
      public:
        virtual ~callback() = default;
        virtual void on_talk_start() {}
        virtual void on_talk_stop() {}
    };

    // Every task-box talk reports to its task box through the one object of this kind.
    class talk_callback : public ztalkbox::callback {
      public:
        ztaskbox* task = nullptr;
        ztalkbox::answer_enum answer = ztalkbox::ANSWER_CONTINUE;
        void reset(ztaskbox& t);
        void on_start() override;
        void on_stop() override;
        void on_answer(ztalkbox::answer_enum a) override;
    };

    xBase base;
    uint8_t enabled;
    uint8_t talking;
    // Null when the asset is shorter than its record: such a box takes no events.
    const ztaskboxAsset* asset;
    int32_t state;
    callback* cb;
    ztaskbox* current; // itself while it runs, the follow-up after completion

    // Once per scene: forgets the task box whose talk runs.
    static void init();
    // Scene creation of a "game_object:task_box" asset (52 bytes, then the links).
    static void load(ztaskbox& box, xAssetView view);
    // True while some task box's talk runs.
    static bool is_running();

    void set_callback(callback* c);
    // The state has a text id and an asset with that id exists.
    bool exists(state_enum s) const;
    // The text of the id: a group gives its next member in turn; null when none.
    static const char* get_text(uint32_t id);
    void start_talk(xBase* npc);
    void stop_talk();
    void initiate();
    void succeed();
    void fail();
    void complete();
    void enable();
    void disable();
    void reset();
    void set_state(int32_t s);
    void on_talk_stop();

    // The state as one byte (-1 as 255), and back.
    void write(xSerial& s);
    void read(xSerial& s);
};

// Reset (10), Start and End Conversation (335, 336), Initiate Task (363), Set Success (364),
// Set Failure (365).
int32_t ztaskboxEventCB(xBase* from, xBase* to, uint32_t event, const float* param,
                        xParamWidget widget, uint32_t widgetID);

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zTaskBoxKind;
