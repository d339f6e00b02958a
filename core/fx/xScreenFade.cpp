#include "core/fx/xScreenFade.h"

#include "core/base/xBaseKind.h"
#include "core/event/xEvent.h"
#include "core/fx/xScrFx.h"
#include "core/logic/xLogic.h"

#include <cstring>

namespace ScreenFade::GlobalData {
// Fades started and not yet finished, across every screen-fade object.
int32_t cnt_fadesInProgress = 0;
} // namespace ScreenFade::GlobalData

namespace {

constexpr uint8_t BT_SCREEN_FADE = 110;
// What a negative time in the record stands for.
constexpr float DEFAULT_SECONDS = 2.0f;

using ScreenFade::GlobalData::cnt_fadesInProgress;

void defaultTime(be<float>& time) {
    if (time.get() < 0.0f)
        time = DEFAULT_SECONDS;
}

// Each channel from `a` toward `b` by t, truncated; the difference is signed, so a channel
// that falls does not wrap round.
xColor_tag lerp(const xColor_tag& a, const xColor_tag& b, float t) {
    const auto channel = [t](uint8_t from, uint8_t to) {
        const int32_t diff = static_cast<int32_t>(to) - static_cast<int32_t>(from);
        return static_cast<uint8_t>(
            static_cast<int32_t>(static_cast<float>(from) + static_cast<float>(diff) * t));
    };
    return {channel(a.r, b.r), channel(a.g, b.g), channel(a.b, b.b), channel(a.a, b.a)};
}

xColor_tag recordColor(const xScreenFadeAsset& a) {
    return {a.color[0], a.color[1], a.color[2], a.color[3]};
}

} // namespace

void xScreenFade::load(xScreenFade& fade, xAssetView asset) {
    fade = xScreenFade{};
    // The record is outside input: one too short for its fields makes an object that has
    // no record, no links and never fades.
    xScreenFadeAsset* record = asset.at<xScreenFadeAsset>(0);
    xDynAssetBaseInit(fade.base, asset, record != nullptr ? sizeof(xScreenFadeAsset) : 0);
    fade.base.baseType = BT_SCREEN_FADE;
    fade.base.eventFunc = cb_dispatch;
    fade.asset = record;
    fade.state = XSCREENFADE_IDLE;
    fade.startColor = g_CLEAR;
    fade.currentColor = g_CLEAR;
    fade.sender = nullptr;
    if (record != nullptr) {
        defaultTime(record->fadeDownTime);
        defaultTime(record->holdTime);
        defaultTime(record->fadeUpTime);
    }
}

int32_t xScreenFade::cb_dispatch(xBase* from, xBase* to, uint32_t event, const float*, xParamWidget,
                                 uint32_t) {
    if (to == nullptr || to->kind != &xScreenFadeKind)
        return 1;
    xScreenFade& fade = *xKindRecord<xScreenFade>(to);
    switch (event) {
    case XEVENT_START_FADE:
        if (fade.asset == nullptr)
            break;
        // A fade that is already running starts again, but it is still one fade: counting
        // it twice would leave the count above 0 for good.
        if (fade.state == XSCREENFADE_IDLE)
            cnt_fadesInProgress++;
        fade.sender = from;
        fade.state = XSCREENFADE_DOWN;
        fade.timer = 0.0f;
        break;
    case XEVENT_RESET:
    case XEVENT_SCENE_FINISH:
        fade.state = XSCREENFADE_IDLE;
        fade.sender = nullptr;
        cnt_fadesInProgress = 0;
        break;
    default:
        break;
    }
    return 1;
}

void xScreenFade::update(float dt) {
    if (xScrFxGamePaused() || state == XSCREENFADE_IDLE || asset == nullptr)
        return;
    timer += dt;
    const xColor_tag color = recordColor(*asset);
    switch (state) {
    case XSCREENFADE_DOWN: {
        const float time = asset->fadeDownTime;
        if (timer >= time) {
            state = XSCREENFADE_HOLD;
            timer = 0.0f;
            currentColor = color;
            xLogicSendEvent(&base, &base, XEVENT_FADE_DOWN_DONE);
        } else {
            currentColor = lerp(startColor, color, timer / time);
        }
        break;
    }
    case XSCREENFADE_HOLD:
        if (timer >= asset->holdTime) {
            state = XSCREENFADE_UP;
            timer = 0.0f;
        }
        break;
    case XSCREENFADE_UP: {
        const float time = asset->fadeUpTime;
        if (timer >= time) {
            state = XSCREENFADE_IDLE;
            currentColor = startColor;
            // Counted out before the announcement: a link that starts a fade again counts
            // the new one.
            if (cnt_fadesInProgress > 0)
                cnt_fadesInProgress--;
            xLogicSendEvent(&base, &base, XEVENT_FADE_UP_DONE);
        } else {
            currentColor = lerp(color, startColor, timer / time);
        }
        break;
    }
    default:
        break;
    }
}

bool xScreenFade_FadeInProgress() {
    return cnt_fadesInProgress > 0;
}

const xBaseKind xScreenFadeKind = {
    .name = "effect:ScreenFade",
    .baseType = BT_SCREEN_FADE,
    .size = sizeof(xScreenFade),
    .assetSize = sizeof(xScreenFadeAsset),
    .init = xKindInit<xScreenFade::load>,
};
