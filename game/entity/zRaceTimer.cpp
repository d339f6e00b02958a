/*
 * Race timers count a race's time up or down from values in their asset, pass through three
 * warning stages and then expire, and show their time in text through a tag. Load reads the asset,
 * and SetupTiming derives the start, end, victory time and warnings from it. Each scene update
 * calls Update, which advances elapsed and moves the state on by one stage at a time, sending each
 * stage's event from the timer to itself. EventHandler starts, stops, pauses and resets the timer
 * and records the best time. Only the best time is saved; loading a save puts it back into any
 * start or end that the asset marks negative.
 */
#include "game/entity/zRaceTimer.h"

#include "core/base/xBaseKind.h"
#include "core/save/xSerial.h"
#include "core/str/xString.h"
#include "game/event/zEvent.h"
#include "game/scene/zScene.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// States in the order Update walks them: Running, then Warned1, Warned2 and Warned3, then Expired.
// Update does nothing in Stopped or Expired.
enum : uint32_t {
    STATE_STOPPED = 0,
    STATE_RUNNING = 1,
    STATE_EXPIRED = 2,
    STATE_WARNED1 = 3,
    STATE_WARNED2 = 4,
    STATE_WARNED3 = 5
};

enum : uint32_t {
    EV_RUN = 18,
    EV_STOP = 19,
    EV_EXPIRED = 20,
    EV_RESET = 258,
    EV_PAUSE = 266,
    EV_RESUME = 267,
    EV_SET_BEST_TIME = 268,
    EV_WARNING1 = 269,
    EV_WARNING2 = 270,
    EV_WARNING3 = 271,
    EV_TIMER_ADD = 525
};

constexpr uint16_t BASE_FLAG_SAVED = 0x2;
// When counting up, a lower time is better, so the best time starts high enough for the first
// SetBestTime to replace it.
constexpr float NO_BEST_TIME_UP = 32768.0f;

// A race timer's start and end come from its asset; a negative value there means the time
// kept in the save.
void loadRaceTimer(zRaceTimer* rt, xSerial* s) {
    // The value read is stored before the asset check, so a timer with no asset still keeps its
    // saved best time.
    float kept = rt->bestTime;
    s->Read(&kept);
    rt->bestTime = kept;
    if (rt->asset == nullptr)
        return;
    const int32_t start = rt->asset->startTime;
    const int32_t end = rt->asset->endTime;
    rt->startTime = start < 0 ? kept : static_cast<float>(start);
    rt->endTime = end < 0 ? kept : static_cast<float>(end);
    // This follows the same rule as SetupTiming. Counting down from start 30 to end 0 gives 30;
    // counting up from 0 to end 90 gives (0 - 90) * -1 = 90. Warnings, state and elapsed are left
    // as they are.
    const float sign = (rt->asset->flags & 1u) ? 1.0f : -1.0f;
    rt->victoryTime = (rt->startTime - rt->endTime) * sign;
}

void tellSelf(zRaceTimer* rt, uint32_t event) {
    zEntEvent(&rt->base, 0, &rt->base, event, nullptr, xParamWidget::none(), 0,
              FORCE_EVENT_ALWAYS);
}

// A case-insensitive prefix test that compares only the first min(n, keyword length) characters.
// So "best" (n 4) matches "BestTime", and an empty key (n 0) matches any keyword.
bool sameWord(const char* a, const char* keyword, size_t n) {
    const size_t k = std::strlen(keyword);
    const size_t len = n < k ? n : k;
    for (size_t i = 0; i < len; i++)
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(keyword[i])))
            return false;
    return true;
}

// Rounds toward zero. Zero, negative and NaN all give 0, because the negated test is true for NaN.
// Very large times are clamped before the cast.
uint32_t wholeSeconds(float t) {
    if (!(t > 0.0f))
        return 0;
    return t >= 4294967040.0f ? 4294967040u : static_cast<uint32_t>(t);
}

} // namespace

void zRaceTimer::Load(xBase& object, xAssetView view) {
    zRaceTimer& timer = reinterpret_cast<zRaceTimer&>(object);
    // An asset shorter than the record is not used: the base is set up with size 0 and asset stays
    // null, so SetupTiming zeroes every time.
    const bool fits = view.size >= sizeof(zRaceTimerAsset);
    xDynAssetBaseInit(object, view, fits ? sizeof(zRaceTimerAsset) : 0);
    timer.asset = fits ? view.at<zRaceTimerAsset>(0) : nullptr;
    object.eventFunc = EventHandler;
    // countsDown is set before bestTime because the starting best time depends on it. SetupTiming
    // then reads that best time for any negative start or end.
    timer.countsDown = timer.asset != nullptr && (timer.asset->flags & 1u) ? 1 : 0;
    timer.bestTime = timer.countsDown ? 0.0f : NO_BEST_TIME_UP;
    timer.SetupTiming();
}

void zRaceTimer::SetupTiming() {
    // Runs both on load and on Reset. The best time therefore survives a reset, while state,
    // elapsed and pause are cleared.
    state = STATE_STOPPED;
    elapsed = 0.0f;
    paused = 0;
    base.baseFlags |= BASE_FLAG_SAVED;
    if (asset == nullptr) {
        startTime = endTime = victoryTime = 0.0f;
        warning[0] = warning[1] = warning[2] = 0.0f;
        return;
    }
    const int32_t start = asset->startTime;
    const int32_t end = asset->endTime;
    startTime = start >= 0 ? static_cast<float>(start) : bestTime;
    endTime = end >= 0 ? static_cast<float>(end) : bestTime;
    countsDown = (asset->flags & 1u) ? 1 : 0;
    for (int i = 0; i < 3; i++)
        warning[i] = asset->warning[i];
    victoryTime = (startTime - endTime) * (countsDown ? 1.0f : -1.0f);
}

void zRaceTimer::Update(float dt) {
    if (paused || state == STATE_STOPPED || state == STATE_EXPIRED)
        return;
    elapsed += dt;
    const float e = elapsed, w1 = warning[0], w2 = warning[1], w3 = warning[2];
    // Counting down the warnings are times elapsed; counting up, times before the end.
    const float lo1 = countsDown ? w1 : endTime - w1, hi1 = countsDown ? w2 : endTime - w2;
    const float lo2 = countsDown ? w2 : endTime - w2, hi2 = countsDown ? w3 : endTime - w3;
    const float lo3 = countsDown ? w3 : endTime - w3;
    const float last = countsDown ? startTime : endTime;
    // Counting up with end 60 and warnings 30, 15 and 5, the windows are 30–45, 45–55 and 55–60,
    // and Expired comes at 60. Counting down with start 30, Expired comes when elapsed reaches 30.
    switch (state) {
    case STATE_RUNNING:
        // When both warnings of the pair are zero, the window test is skipped and the stage
        // advances on this update.
        if ((lo1 <= e && e < hi1) || (w1 == 0.0f && w2 == 0.0f)) {
            state = STATE_WARNED1;
            tellSelf(this, EV_WARNING1);
        }
        break;
    case STATE_WARNED1:
        if ((lo2 <= e && e < hi2) || (w2 == 0.0f && w3 == 0.0f)) {
            state = STATE_WARNED2;
            tellSelf(this, EV_WARNING2);
        }
        break;
    case STATE_WARNED2:
        // The third window is open at its low end and closes at the expiry time. A zero third
        // warning advances at once.
        if ((lo3 < e && e < last) || w3 == 0.0f) {
            state = STATE_WARNED3;
            tellSelf(this, EV_WARNING3);
        }
        break;
    case STATE_WARNED3:
        if (e >= last) {
            state = STATE_EXPIRED;
            tellSelf(this, EV_EXPIRED);
        }
        break;
    default:
        break;
    }
}

int32_t zRaceTimer::EventHandler(xBase*, xBase* to, uint32_t event, const float* param,
                                 xParamWidget, uint32_t) {
    zRaceTimer* t = xKindRecord<zRaceTimer>(to);
    switch (event) {
    case EV_RUN:
        // Run starts a stopped timer. In any other state it only clears the pause, so an expired
        // timer stays expired until Stop or Reset.
        if (t->state == STATE_STOPPED)
            t->state = STATE_RUNNING;
        else
            t->paused = 0;
        break;
    case EV_STOP:
        // Elapsed is kept, so a later Run continues from where the timer stopped. Only Reset
        // clears it.
        t->state = STATE_STOPPED;
        break;
    case EV_RESET:
        // Restores the base from its asset before SetupTiming. bestTime is not touched, so a
        // negative start or end picks up the best time recorded so far.
        if (t->asset != nullptr)
            xBaseReset(&t->base, &t->asset->base);
        t->SetupTiming();
        break;
    case EV_PAUSE:
        t->paused = 1;
        break;
    case EV_RESUME:
        t->paused = 0;
        if (t->state == STATE_STOPPED)
            t->state = STATE_RUNNING;
        break;
    case EV_SET_BEST_TIME:
        // Counting down, the best is the largest time left (victoryTime - elapsed). For example,
        // victory 60 and elapsed 42 give 18, which is kept if it beats the old best. Counting up,
        // the best is the smallest elapsed.
        if (t->countsDown) {
            if (t->victoryTime - t->elapsed > t->bestTime)
                t->bestTime = t->victoryTime - t->elapsed;
        } else if (t->elapsed < t->bestTime) {
            t->bestTime = t->elapsed;
        }
        break;
    case EV_TIMER_ADD:
        // Subtracting from elapsed gives more time. Counting down, the time left grows by
        // param[0]; counting up, the time shown shrinks by it.
        if (param != nullptr)
            t->elapsed -= param[0];
        break;
    default:
        break;
    }
    return 1;
}

void zRaceTimer::ParseTagRaceTimer(xtextbox::jot& j, const xtextbox&, const xtextbox&,
                                   const xtextbox::split_tag& st) {
    // Set before any check, so even a tag that shows nothing is flagged dynamic.
    j.flags.second |= xtextbox::JOT_DYNAMIC;
    if (st.action.size != 1 || st.action.text[0] != ':' || st.value.size == 0)
        return;
    const char* v = st.value.text;
    const size_t n = st.value.size;
    // The name runs up to the first '.'. For example, "Lap1.besttime" hashes "Lap1" (dot 4) and
    // tests "besttime". With no dot, the whole value is the name and the current time is shown.
    size_t dot = 0;
    while (dot < n && v[dot] != '.')
        dot++;
    bool best = false, victory = false;
    if (dot < n) {
        const char* key = v + dot + 1;
        const size_t keyLen = n - dot - 1;
        best = sameWord(key, "BestTime", keyLen);
        victory = !best && sameWord(key, "VictoryTime", keyLen);
    }
    const xBase* b = zSceneFindObject(xStrHash(v, dot));
    // Only an object of the race-timer kind is read; anything else leaves the jot without an
    // insert.
    if (b == nullptr || b->kind != &zRaceTimerKind)
        return;
    const zRaceTimer* t = reinterpret_cast<const zRaceTimer*>(b);
    j.flags.second |= xtextbox::JOT_INSERT;
    uint32_t s;
    if (best) {
        s = wholeSeconds(t->bestTime);
    } else if (victory) {
        s = wholeSeconds(t->victoryTime);
    } else if (t->countsDown) {
        // With victory 30 and elapsed 12, the tag shows 18. At elapsed 32 the time left is -2, so
        // the end time is shown instead.
        const float left = t->victoryTime - t->elapsed;
        s = wholeSeconds(left < 0.0f ? t->endTime : left);
    } else {
        s = wholeSeconds(t->elapsed);
    }
    char text[48];
    // For example, 7 seconds gives "07", 75 gives "1:15" and 600 gives "10:00".
    if (s < 60)
        std::snprintf(text, sizeof(text), "%02u", s);
    else
        std::snprintf(text, sizeof(text), "%u:%02u", s / 60, s % 60);
    // The layout gives a tag 32 bytes of context; the text's own length is what is drawn.
    char* out = static_cast<char*>(j.context);
    if (out == nullptr)
        return;
    // At most 31 characters plus the terminator go into the 32-byte context. context_size counts
    // what was written, not the terminator.
    std::snprintf(out, 32, "%.*s", 31, text);
    j.context_size = static_cast<uint16_t>(std::strlen(out));
}

// Init runs Load and each scene update runs Update; save and load carry only the best time.
const xBaseKind zRaceTimerKind = {
    .name = "game_object:RaceTimer",
    .baseType = BT_RACE_TIMER,
    .size = sizeof(zRaceTimer),
    .assetSize = sizeof(zRaceTimerAsset),
    .init = xKindInit<zRaceTimer::Load>,
    // The time kept is the best time: the load puts it where the asset asks for it.
    .save = [](xBase* b, xSerial* s) { s->Write(xKindRecord<zRaceTimer>(b)->bestTime); },
    .load = [](xBase* b, xSerial* s) { loadRaceTimer(xKindRecord<zRaceTimer>(b), s); },
    .update = [](xBase* b, xScene*, float dt) { xKindRecord<zRaceTimer>(b)->Update(dt); },
};
