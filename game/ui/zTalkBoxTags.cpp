/*
 * Adds the conversation tags (wait, auto_wait, signal, sound, teleport, trap, allow_quit and
 * others) to the text box's markup. Each tag has a parse step that runs while a page is laid out
 * and packs its arguments into the jot. Some also have a reset step for their "~" or "reset" form.
 * Each has a trigger that runs when the reveal reaches the jot. Most parse steps act only while
 * the active talk box's text is laid out. Triggers act on the one shared conversation record from
 * state(). register_conversation_tags must run before any text that uses these tags is laid out.
 */
#include "game/ui/zTalkBoxTags.h"

#include "core/math/xMath3.h"
#include "core/model/xModel.h"
#include "core/pack/xST.h"
#include "core/str/xString.h"
#include "core/util/xAssetView.h"
#include "core/util/xUtil.h"
#include "game/event/zEvent.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zPlayer.h"
#include "game/scene/zScene.h"
#include "game/ui/zTextBox.h"
#include "game/zGlobals.h"

#include <cstring>

namespace ztalkbox_detail {
namespace {

using jot = xtextbox::jot;
using split_tag = xtextbox::split_tag;
using tag_entry = xtextbox::tag_entry;
using tag_entry_list = xtextbox::tag_entry_list;

// Degrees to radians: a pointer heading of 90 becomes about 1.5708.
constexpr float DEG_TO_RAD = 0.017453292f;
// The top bit of a signal mask marks a signal that still fires while quitting; signal numbers use
// only bits 0 to 19.
constexpr uint32_t SIGNAL_NEEDED = 0x80000000u;

substr sz(const char* s) {
    return {s, std::strlen(s)};
}

bool equals(const substr& a, const char* b) {
    return icompare(a, sz(b)) == 0;
}

// "no", "n", "0", "false", "f", "off" count as no; anything else as yes.
bool negative(const substr& v) {
    static const char* const no[] = {"no", "n", "0", "false", "f", "off"};
    for (const char* n : no)
        if (equals(v, n))
            return true;
    return false;
}

// The tag's own yes/no flag: no only for "=" with exactly one value that counts as no.
bool own_flag(const tag_entry_list& list) {
    if (list.size == 0)
        return true;
    const tag_entry& e = list.entries[0];
    return !(e.op == '=' && e.args_size == 1 && negative(e.args[0]));
}

const tag_entry* entry(const tag_entry_list& list, const char* name) {
    return xtextbox::find_entry(list, sz(name));
}

// The registered entry of the tag the jot runs (the reset form names it by its value).
void mark(jot& j, const split_tag& st) {
    const bool reset = equals(st.name, "~") || equals(st.name, "reset");
    j.tag = xtextbox::find_format_tag(reset ? st.value : st.name);
}

template <typename T> void put(jot& j, const T& data) {
    // The jot's context holds 32 bytes, so every packed struct must fit in that.
    static_assert(sizeof(T) <= 32, "a tag finds at least 32 bytes of context");
    std::memcpy(j.context, &data, sizeof(T));
    j.context_size = sizeof(T);
}

// A jot whose context size differs from T reads as a zeroed T, so its trigger sees all-default
// values.
template <typename T> T get(const jot& j) {
    T data{};
    if (j.context != nullptr && j.context_size == sizeof(T))
        std::memcpy(&data, j.context, sizeof(T));
    return data;
}

// ---- Waits -------------------------------------------------------------------------------

wait_context wait_from(const tag_entry_list& list, uint32_t first) {
    wait_context w{};
    for (uint32_t i = first; i < list.size; i++) {
        const tag_entry& e = list.entries[i];
        if (equals(e.name, "wait") && e.args_size > 0) {
            float s = 0.0f;
            xtextbox::read_list(e, &s, 1);
            w.seconds = s;
            w.flags |= WAIT_TIMED;
        } else if (equals(e.name, "prompt")) {
            w.flags |= WAIT_BUTTON;
            w.question = e.op == '=' && e.args_size == 1 && equals(e.args[0], "yesno") ? 1 : 0;
        } else if (equals(e.name, "sound")) {
            w.flags |= WAIT_VOICE;
        } else if (equals(e.name, "event")) {
            w.flags |= WAIT_SIGNAL;
            // A later "event" entry replaces the mask of an earlier one. With no values or a value
            // of 0 the mask covers every channel. Otherwise "event=3,5" gives (1<<3)|(1<<5) =
            // 0x28; values outside 1..31 are dropped.
            w.mask = 0;
            if (e.args_size == 0) {
                w.mask = 0xFFFFFFFFu;
            } else if (e.op == '=') {
                int n[32];
                const unsigned long c = xtextbox::read_list(e, n, 32);
                for (unsigned long k = 0; k < c; k++) {
                    if (n[k] == 0)
                        w.mask = 0xFFFFFFFFu;
                    else if (n[k] > 0 && n[k] < 32)
                        w.mask |= 1u << n[k];
                }
            }
        }
    }
    return w;
}

void parse_wait(jot& j, const xtextbox&, const xtextbox& caller, const split_tag& st) {
    if (!laying_out_active(caller))
        return;
    const tag_entry_list list = xtextbox::read_tag(st.tag);
    wait_context w;
    // A bare "wait" tag, with no entries or one entry that has no operator and no values, uses the
    // current auto wait. Any other form is read from its first entry on, so "wait=1.5" waits 1.5
    // seconds.
    if (list.size <= 1 && (list.size == 0 || list.entries[0].args_size == 0) &&
        (list.size == 0 || list.entries[0].op == 0))
        w = state().auto_wait;
    else
        w = wait_from(list, 0);
    put(j, w);
    mark(j, st);
}

// Returns false only when it stores the jot's wait into the shared record. When quitting is under
// way and allowed, it stores nothing and returns true.
bool trigger_wait(const jot& j) {
    conversation& c = state();
    if (c.quitting && c.allow_quit)
        return true;
    c.wait = get<wait_context>(j);
    return false;
}

void parse_auto_wait(jot& j, const xtextbox&, const xtextbox& caller, const split_tag& st) {
    if (!laying_out_active(caller))
        return;
    const tag_entry_list list = xtextbox::read_tag(st.tag);
    wait_context w{};
    // "auto_wait=no" (or any negative value) clears the auto wait to no waiting at all. Otherwise
    // the entries after the first give the new auto wait.
    const bool off = list.size > 0 && list.entries[0].op == '=' && list.entries[0].args_size > 0 &&
                     negative(list.entries[0].args[0]);
    if (!off)
        w = wait_from(list, 1);
    // The new auto wait is stored at parse time, so later bare waits on the same page already use
    // it. The trigger stores it again when the reveal reaches the jot.
    state().auto_wait = w;
    put(j, w);
    mark(j, st);
}

void reset_auto_wait(jot& j, const xtextbox&, const xtextbox& caller, const split_tag& st) {
    if (!laying_out_active(caller))
        return;
    // The reset form goes back to the waits given in the active box's asset.
    const wait_context w = asset_wait(*state().active);
    put(j, w);
    mark(j, st);
}

bool trigger_auto_wait(const jot& j) {
    state().auto_wait = get<wait_context>(j);
    return true;
}

// ---- Quitting and control ----------------------------------------------------------------

void parse_flag(jot& j, const xtextbox&, const xtextbox&, const split_tag& st) {
    // Runs even when the caller is not the active box. Its value comes from own_flag: 1 for yes, 0
    // for no.
    j.context_int = own_flag(xtextbox::read_tag(st.tag)) ? 1 : 0;
    mark(j, st);
}

void reset_allow_quit(jot& j, const xtextbox&, const xtextbox& caller, const split_tag& st) {
    if (!laying_out_active(caller))
        return;
    // The reset form restores the asset's allow_quit of the active box.
    j.context_int = state().active->asset->allow_quit != 0 ? 1 : 0;
    mark(j, st);
}

void reset_trap(jot& j, const xtextbox&, const xtextbox& caller, const split_tag& st) {
    if (!laying_out_active(caller))
        return;
    j.context_int = state().active->asset->trap != 0 ? 1 : 0;
    mark(j, st);
}

bool trigger_allow_quit(const jot& j) {
    state().allow_quit = j.context_int != 0;
    return true;
}

bool trigger_trap(const jot& j) {
    // Yes takes the player's control under the talk-box owner; no gives it back.
    if (j.context_int != 0)
        zEntPlayerControlOff(ZCONTROL_OWNER_TALKBOX);
    else
        zEntPlayerControlOn(ZCONTROL_OWNER_TALKBOX);
    return true;
}

// A pause jot does nothing when reached and lets the reveal go on.
bool trigger_pause(const jot&) {
    return true;
}

// ---- Signals -----------------------------------------------------------------------------

void parse_signal(jot& j, const xtextbox&, const xtextbox& caller, const split_tag& st) {
    if (!laying_out_active(caller))
        return;
    const tag_entry_list list = xtextbox::read_tag(st.tag);
    uint32_t mask = 0;
    // Only the ":" form names signals. ":" with no values sets all low 31 bits, and only bits 0 to
    // 19 are ever fired. ":2,12" sets bits 2 and 12; numbers outside 0..19 are dropped.
    if (list.size > 0 && list.entries[0].op == ':') {
        const tag_entry& e = list.entries[0];
        if (e.args_size == 0) {
            mask = 0x7FFFFFFFu;
        } else {
            int n[20];
            const unsigned long c = xtextbox::read_list(e, n, 20);
            for (unsigned long k = 0; k < c; k++)
                if (n[k] >= 0 && n[k] < 20)
                    mask |= 1u << n[k];
        }
    }
    // A "need" entry marks the signal as needed, except "need=" with a negative first value such
    // as "need=no".
    if (const tag_entry* need = entry(list, "need"))
        if (need->op != '=' || need->args_size == 0 || !negative(need->args[0]))
            mask |= SIGNAL_NEEDED;
    j.context_int = static_cast<int32_t>(mask);
    mark(j, st);
}

bool trigger_signal(const jot& j) {
    conversation& c = state();
    const uint32_t mask = static_cast<uint32_t>(j.context_int);
    // While quitting, only needed signals fire; the rest are skipped silently.
    if (c.quitting && !(mask & SIGNAL_NEEDED))
        return true;
    for (uint32_t n = 0; n < 20; n++)
        if (mask & (1u << n))
            fire_active(n < 10 ? 342 + n : 447 + n);
    if (c.cb != nullptr)
        c.cb->on_signal(mask & ~SIGNAL_NEEDED);
    return true;
}

// ---- Talk boxes by name ------------------------------------------------------------------

// The id of the name after ":", 0 when there is none.
uint32_t named_id(const split_tag& st) {
    const tag_entry_list list = xtextbox::read_tag(st.tag);
    if (list.size == 0 || list.entries[0].op != ':' || list.entries[0].args_size == 0)
        return 0;
    const substr& v = list.entries[0].args[0];
    return xStrHash(v.text, v.size);
}

void parse_named(jot& j, const xtextbox&, const xtextbox&, const split_tag& st) {
    // Needs a running conversation, not the active box's own layout. A tag without a ":" name is
    // left unmarked.
    if (state().active == nullptr)
        return;
    const uint32_t id = named_id(st);
    if (id == 0)
        return;
    j.context_int = static_cast<int32_t>(id);
    mark(j, st);
}

bool trigger_resethide(const jot& j) {
    if (ztalkbox* t = find_talkbox(static_cast<uint32_t>(j.context_int)))
        t->hide();
    return true;
}

bool trigger_show(const jot& j) {
    ztalkbox* t = find_talkbox(static_cast<uint32_t>(j.context_int));
    if (t == nullptr)
        return true;
    t->flags |= ztalkbox::VISIBLE;
    // The prompt and quit boxes are brought back only for the box that runs the conversation.
    if (state().active == t) {
        if (t->prompt_box != nullptr)
            t->prompt_box->activate(true);
        show_quit_box(*t);
    }
    return true;
}

void parse_triggerpads(jot& j, const xtextbox&, const xtextbox&, const split_tag& st) {
    if (state().active == nullptr)
        return;
    const tag_entry_list list = xtextbox::read_tag(st.tag);
    if (list.size == 0 || list.entries[0].op != ':' || list.entries[0].args_size != 1)
        return;
    const substr& v = list.entries[0].args[0];
    // The value must be "name.ForceActive", compared case-blind. Characters after "ForceActive"
    // are ignored. ":guide.ForceActive" stores the hash of "guide".
    unsigned long dot = 0;
    while (dot < v.size && v.text[dot] != '.')
        dot++;
    if (dot >= v.size)
        return; // no ".ForceActive": nothing to do
    const substr rest = {v.text + dot + 1, v.size - dot - 1};
    constexpr unsigned long N = 11; // "ForceActive"
    if (rest.size < N || icompare({rest.text, N}, sz("ForceActive")) != 0)
        return;
    j.context_int = static_cast<int32_t>(xStrHash(v.text, dot));
    mark(j, st);
}

bool trigger_triggerpads(const jot& j) {
    // 3 lets the box's trigger pads work whether or not the player is controlled.
    if (ztalkbox* t = find_talkbox(static_cast<uint32_t>(j.context_int)))
        t->trigger_pads = 3;
    return true;
}

// ---- Teleport ----------------------------------------------------------------------------

struct teleport_data {
    uint8_t has_pos;
    uint8_t has_heading;
    float pos[3];
    float heading;
};

void parse_teleport(jot& j, const xtextbox&, const xtextbox&, const split_tag& st) {
    const conversation& c = state();
    if (c.active == nullptr)
        return;
    uint32_t id = named_id(st);
    // With no ":" name, the active box's default teleport target is used. With neither, the tag is
    // left unmarked.
    if (id == 0)
        id = c.active->asset->teleport;
    if (id == 0)
        return;
    uint32_t size = 0;
    void* data = xSTFindAssetOfType(id, xFourCC('D', 'Y', 'N', 'A'), &size);
    const xAssetView v(data, size);
    teleport_data t{};
    // The dynamic asset's type hash is at offset 8 and its position at 16..27. A pointer adds a
    // heading in degrees at 28, so the asset must hold 32 bytes.
    const uint32_t type = v.u32(8);
    if (type == xStrHash("location") && v.fits(16, 12)) {
        t.has_pos = 1;
    } else if (type == xStrHash("pointer") && v.fits(16, 16)) {
        t.has_pos = 1;
        t.has_heading = 1;
        t.heading = v.f32(28) * DEG_TO_RAD;
    } else {
        return; // neither a location nor a pointer, or too short for one
    }
    for (int k = 0; k < 3; k++)
        t.pos[k] = v.f32(16 + 4 * k);
    put(j, t);
    mark(j, st);
}

bool trigger_teleport(const jot& j) {
    const teleport_data t = get<teleport_data>(j);
    xEnt* ent = globals.player.ent;
    if (ent == nullptr)
        return true;
    // The position goes to both the entity frame and the model matrix when they exist. The heading
    // replaces only the matrix's Euler x, so the other angles stay as they were.
    xMat4x3* m = ent->model != nullptr ? ent->model->Mat : nullptr;
    if (t.has_pos) {
        const xVec3 p = {t.pos[0], t.pos[1], t.pos[2]};
        if (ent->frame != nullptr)
            ent->frame->transform.pos = p;
        if (m != nullptr)
            m->pos = p;
    }
    if (t.has_heading && m != nullptr) {
        xVec3 e;
        xMat3x3GetEuler(m, &e);
        e.x = t.heading;
        xMat3x3Euler(m, &e);
    }
    return true;
}

// ---- Voices ------------------------------------------------------------------------------

enum : uint8_t { ACTION_REPLACE, ACTION_ADD, ACTION_REMOVE };
enum : uint32_t { SPEAKER_NONE, SPEAKER_PLAYER, SPEAKER_CHARACTER };

struct sound_data {
    iSndGroupHandle group; // null: no voice
    uint32_t group_id;
    uint32_t speaker;
    float volume[2];
    uint8_t action;
    uint8_t volume_given;
    uint8_t anim;
};

void parse_sound(jot& j, const xtextbox&, const xtextbox& caller, const split_tag& st) {
    if (!laying_out_active(caller))
        return;
    const tag_entry_list list = xtextbox::read_tag(st.tag);
    sound_data s{};
    // By default the speaker is the conversation's character and the two volumes are 1.0.
    s.speaker = SPEAKER_CHARACTER;
    s.volume[0] = s.volume[1] = 1.0f;
    if (const tag_entry* a = entry(list, "action"); a != nullptr && a->args_size > 0) {
        if (equals(a->args[0], "add"))
            s.action = ACTION_ADD;
        else if (equals(a->args[0], "remove"))
            s.action = ACTION_REMOVE;
    }
    // "remove" never looks up a group. A name with no sound group leaves group null and id 0, so
    // the trigger only handles the action.
    if (s.action != ACTION_REMOVE && list.size > 0 && list.entries[0].op == ':' &&
        list.entries[0].args_size > 0) {
        const substr& v = list.entries[0].args[0];
        s.group_id = xStrHash(v.text, v.size);
        s.group = xSndMgrGetSoundGroup(s.group_id);
        if (s.group == nullptr)
            s.group_id = 0;
    }
    if (s.group != nullptr) {
        if (const tag_entry* v = entry(list, "volume"); v != nullptr && v->args_size > 0) {
            float f[2] = {1.0f, 1.0f};
            const unsigned long n = xtextbox::read_list(*v, f, 2);
            s.volume[0] = f[0];
            // A single volume value fills both slots: "volume=0.6" gives 0.6 and 0.6.
            s.volume[1] = n > 1 ? f[1] : f[0];
            s.volume_given = 1;
        }
    }
    if (const tag_entry* e = entry(list, "speaker"); e != nullptr && e->args_size > 0) {
        const substr& v = e->args[0];
        if (equals(v, "pc"))
            s.speaker = SPEAKER_PLAYER;
        else if (equals(v, "none"))
            s.speaker = SPEAKER_NONE;
        else
            s.speaker = xStrHash(v.text, v.size);
    }
    if (const tag_entry* e = entry(list, "anim"); e != nullptr && e->args_size > 0) {
        int n = 0;
        xtextbox::read_list(*e, &n, 1);
        // The anim number is kept in a byte; the trigger subtracts 1, so an absent anim becomes
        // -1.
        s.anim = static_cast<uint8_t>(n);
    }
    put(j, s);
    mark(j, st);
}

void reset_sound(jot& j, const xtextbox&, const xtextbox& caller, const split_tag& st) {
    if (!laying_out_active(caller))
        return;
    sound_data s{};
    // The reset form packs no group, so its trigger cuts the current voices and plays nothing.
    s.action = ACTION_REPLACE;
    put(j, s);
    mark(j, st);
}

uint32_t voice_count(const conversation& c) {
    // Counts voices in the ring from head to tail. With 4 slots, head 3 and tail 1 give (1+4-3)%4
    // = 2. One slot is always kept free, so a full ring holds VOICE_SLOTS-1 voices.
    return (c.vtail + VOICE_SLOTS - c.vhead) % VOICE_SLOTS;
}

bool trigger_sound(const jot& j) {
    conversation& c = state();
    const sound_data s = get<sound_data>(j);
    // While quitting, every voice tag only silences the conversation.
    if (c.quitting) {
        cut_voices();
        return true;
    }
    if (s.action == ACTION_REPLACE) {
        cut_voices();
    } else if (s.action == ACTION_REMOVE) {
        // "remove" stops the oldest voice and never starts a new one.
        if (voice_count(c) > 0) {
            xSndMgrStop(c.voices[c.vhead]);
            c.vhead = (c.vhead + 1) % VOICE_SLOTS;
        }
        return true;
    }
    if (s.group == nullptr)
        return true;
    // The louder of the two volumes is scaled by the conversation volume: volumes 0.5 and 0.8 at a
    // conversation volume of 1.0 give 0.8.
    const float volume = (s.volume[0] > s.volume[1] ? s.volume[0] : s.volume[1]) * c.volume;
    xSndMgrStopSounds(2, false);
    gSnd.stateFlags &= ~XSND_STATE_SPEECH;
    const iSndHandle h = xSndMgrPlay(s.group, 0, nullptr, nullptr, nullptr, &volume, nullptr);
    // When the ring is full, the oldest voice is stopped and dropped so the new handle fits.
    if (voice_count(c) == VOICE_SLOTS - 1) {
        xSndMgrStop(c.voices[c.vhead]);
        c.vhead = (c.vhead + 1) % VOICE_SLOTS;
    }
    c.voices[c.vtail] = h;
    c.vtail = (c.vtail + 1) % VOICE_SLOTS;

    xBase* npc = nullptr;
    bool player = false;
    if (s.speaker == SPEAKER_PLAYER) {
        player = true;
    } else if (s.speaker == SPEAKER_CHARACTER) {
        npc = c.active != nullptr ? c.active->npc : nullptr;
    } else if (s.speaker != SPEAKER_NONE) {
        // A named speaker talks only if it is an enemy-type object or the player; any other object
        // plays the voice with no speaking animation.
        if (xBase* b = zSceneFindObject(s.speaker)) {
            if (b->baseType == BT_ENEMY)
                npc = b;
            else if (b->baseType == BT_PLAYER)
                player = true;
        }
    }
    const int32_t anim = static_cast<int32_t>(s.anim) - 1;
    if (npc != nullptr) {
        const float p[4] = {static_cast<float>(anim), 0.0f, 0.0f, 0.0f};
        // The character is told to start speaking with the anim in the first parameter and the
        // sound group id as the widget id.
        zEntEvent(npc, 0, npc, EVENT_NPC_SPEAK_START, p, xParamWidget::none(), s.group_id,
                  FORCE_EVENT_IF_ENABLED);
        c.speak_npc = npc;
    } else if (player) {
        zPlayer::SpeakStart(s.group, anim);
        c.speak_player = true;
    }
    return true;
}

// ---- The table ---------------------------------------------------------------------------

const tag_ops ops_allow_quit = {trigger_allow_quit};
const tag_ops ops_auto_wait = {trigger_auto_wait};
const tag_ops ops_pause = {trigger_pause};
const tag_ops ops_resethide = {trigger_resethide};
const tag_ops ops_show = {trigger_show};
const tag_ops ops_signal = {trigger_signal};
const tag_ops ops_sound = {trigger_sound};
const tag_ops ops_teleport = {trigger_teleport};
const tag_ops ops_trap = {trigger_trap};
const tag_ops ops_triggerpads = {trigger_triggerpads};
const tag_ops ops_wait = {trigger_wait};

void parse_pause(jot& j, const xtextbox&, const xtextbox& caller, const split_tag& st) {
    if (laying_out_active(caller))
        mark(j, st);
}

// The tag's context pointer is the address of its ops record, which is how is_wait_jot recognises
// a wait jot.
void* ops(const tag_ops& o) {
    return const_cast<tag_ops*>(&o);
}

// Sorted by name, case-blind.
const xtextbox::tag_type new_tags[] = {
    {{"allow_quit", 10}, parse_flag, reset_allow_quit, ops(ops_allow_quit)},
    {{"aq", 2}, parse_flag, reset_allow_quit, ops(ops_allow_quit)},
    {{"auto_wait", 9}, parse_auto_wait, reset_auto_wait, ops(ops_auto_wait)},
    {{"pause", 5}, parse_pause, nullptr, ops(ops_pause)},
    {{"resethide", 9}, parse_named, nullptr, ops(ops_resethide)},
    {{"show", 4}, parse_named, nullptr, ops(ops_show)},
    {{"signal", 6}, parse_signal, nullptr, ops(ops_signal)},
    {{"sound", 5}, parse_sound, reset_sound, ops(ops_sound)},
    {{"teleport", 8}, parse_teleport, nullptr, ops(ops_teleport)},
    {{"trap", 4}, parse_flag, reset_trap, ops(ops_trap)},
    {{"triggerpads", 11}, parse_triggerpads, nullptr, ops(ops_triggerpads)},
    {{"wait", 4}, parse_wait, nullptr, ops(ops_wait)},
};

} // namespace

void register_conversation_tags() {
    // The count comes from the array itself, so adding a row needs no other change.
    xtextbox::register_tags(new_tags, sizeof(new_tags) / sizeof(new_tags[0]));
}

bool is_wait_jot(const xtextbox::jot& j) {
    // Matches by the wait tag's ops record, so it is true only for jots marked by the wait tag,
    // including its reset form.
    return j.tag != nullptr && j.tag->context == ops(ops_wait);
}

} // namespace ztalkbox_detail
