#include "core/hud/xHud.h"

#include "core/base/xBaseKind.h"
#include "core/mem/xMemMgr.h"
#include "core/save/xSerial.h"

#include <cmath>
#include <cstring>

namespace xhud {

namespace {

// A pool block: a link word, then the motive.
struct block {
    block* next_free;
    motive m;
};

block* sPool = nullptr;
block* sFree = nullptr;
uint32_t sInUse = 0;

motive* take() {
    if (sFree == nullptr)
        return nullptr;
    block* b = sFree;
    sFree = b->next_free;
    sInUse++;
    return &b->m;
}

void give(motive* m) {
    block* b = reinterpret_cast<block*>(reinterpret_cast<uint8_t*>(m) - offsetof(block, m));
    b->next_free = sFree;
    sFree = b;
    sInUse--;
}

// The life limit: true when the motive is to end now, where it stands.
bool outlived(motive& m, float dt) {
    if (m.life == 0.0f)
        return false;
    m.life_timer += dt;
    if (m.life_timer > m.life) {
        m.life_timer = 0.0f;
        return true;
    }
    return false;
}

// One refinement of the reciprocal square root, capped at 100,000; 0 for nothing to go.
float distance(float dx, float dy) {
    const float d2 = dx * dx + dy * dy;
    if (!(d2 > 0.0f))
        return 0.0f;
    float r = 1.0f / std::sqrt(d2);
    r = r * (1.5f - 0.5f * d2 * r * r);
    const float dist = d2 * r;
    return dist > 100000.0f ? 100000.0f : dist;
}

void hideLeft(widget& w, motive&) {
    w.hide(left, false, false);
}
void hideRight(widget& w, motive&) {
    w.hide(right, false, false);
}
void hideTop(widget& w, motive&) {
    w.hide(top, false, false);
}
void hideBottom(widget& w, motive&) {
    w.hide(bottom, false, false);
}

} // namespace

uint32_t motives_in_use() {
    return sInUse;
}

void widget::scene_enter() {
    sPool = static_cast<block*>(
        xMemAlloc(static_cast<unsigned>(gActiveHeap), MOTIVE_POOL_SIZE * sizeof(block), 8));
    sFree = nullptr;
    sInUse = 0;
    if (sPool == nullptr)
        return;
    for (uint32_t i = MOTIVE_POOL_SIZE; i-- > 0;) {
        sPool[i].next_free = sFree;
        sFree = &sPool[i];
    }
}

bool linear_motive_update(widget& w, motive& m, float dt) {
    if (outlived(m, dt))
        return false;
    const float delta = dt * m.speed;
    const float remaining = m.end - m.total;
    if (!m.reverse) {
        if ((delta >= 0.0f && delta >= remaining) || (delta < 0.0f && delta <= remaining)) {
            if (m.value != nullptr)
                *m.value += remaining;
            m.total = m.end;
            if (m.finish != nullptr)
                m.finish(w, m);
            return false;
        }
        if (m.value != nullptr)
            *m.value += delta;
        m.total += delta;
        return true;
    }
    if (remaining <= 0.0f) {
        if (m.value != nullptr)
            *m.value -= remaining;
        m.total = m.end;
        if (m.finish != nullptr)
            m.finish(w, m);
        return false;
    }
    if (m.value != nullptr)
        *m.value -= delta;
    m.total += delta;
    return true;
}

bool accelerate_motive_update(widget&, motive& m, float dt) {
    if (outlived(m, dt))
        return false;
    const float v = m.speed;
    m.speed = v + m.accel * dt;
    const float delta = v * dt + 0.5f * m.accel * dt * dt;
    const float remaining = m.end - m.total;
    if ((delta >= 0.0f && delta >= remaining) || (delta < 0.0f && delta <= remaining)) {
        if (m.value != nullptr)
            *m.value += remaining;
        m.total = m.end;
        return false;
    }
    if (m.value != nullptr)
        *m.value += delta;
    m.total += delta;
    return true;
}

bool shake_motive_update(widget&, motive& m, float dt) {
    if (outlived(m, dt))
        return false;
    m.step++;
    if (m.step > 100) {
        if (m.value != nullptr)
            *m.value -= m.total;
        m.total = 0.0f;
        m.step = 0;
        return false;
    }
    static const float sign[4] = {-1.0f, -1.0f, 1.0f, 1.0f};
    const float delta = m.speed * sign[m.step % 4];
    if (m.step % 4 == 0)
        m.speed *= m.accel;
    if (m.value != nullptr)
        *m.value += delta;
    m.total += delta;
    return true;
}

bool delay_motive_update(widget& w, motive& m, float dt) {
    if (outlived(m, dt))
        return false;
    m.total += dt;
    if (m.end - m.total >= 0.0f)
        return true;
    if (m.context != nullptr)
        m.context(w, m);
    return false;
}

bool widget::load(xAssetView view, uint32_t size) {
    visible = 1;
    enabled = 0;
    timing = 0;
    time = 0.0f;
    activity = 0;
    motives = nullptr;
    pending = nullptr;
    pending_tail = nullptr;
    current = render_context{};
    const widget_asset* a = view.fits(0, size) ? view.at<widget_asset>(0) : nullptr;
    if (a == nullptr) {
        base.eventFunc = nullptr;
        asset = nullptr;
        home = current;
        return false;
    }
    base.eventFunc = cb_dispatch;
    home = render_context{};
    home.x = a->x / 640.0f;
    home.y = a->y / 480.0f;
    home.z = a->z;
    home.w = a->w / 640.0f;
    home.h = a->h / 480.0f;
    home.r = home.g = home.b = home.a = 1.0f;
    current = home;
    return true;
}

void widget::add_motive(const motive& m) {
    motive* n = take();
    if (n == nullptr)
        return;
    *n = m;
    if (pending_tail != nullptr) {
        n->next = pending;
        if (pending == nullptr)
            pending_tail = &n->next;
        pending = n;
        return;
    }
    n->next = motives;
    motives = n;
}

void widget::update_motives(float dt) {
    if (timing)
        time += dt;
    pending_tail = &pending;
    motive** link = &motives;
    while (*link != nullptr) {
        motive* m = *link;
        if (m->update != nullptr && m->update(*this, *m, dt)) {
            link = &m->next;
            if (m->exclusive)
                break;
        } else {
            *link = m->next;
            give(m);
        }
    }
    if (pending != nullptr) {
        *pending_tail = motives;
        motives = pending;
        pending = nullptr;
    }
    pending_tail = nullptr;
    if (motives == nullptr)
        activity = 0;
}

void widget::clear_motives() {
    activity = 0;
    while (motives != nullptr) {
        motive* m = motives;
        const bool complete = m->finish == nullptr || m->finish(*this, *m);
        if (complete && m->value != nullptr) {
            *m->value += m->end - m->total;
            m->total = m->end;
        }
        motives = m->next;
        give(m);
    }
}

void widget::hide(move_direction dir, bool clear, bool immediate) {
    if (clear)
        clear_motives();
    activity = 2;
    const render_context& o = home;
    const float cx = o.x - 0.5f + 0.5f * o.w, cy = o.y - 0.5f + 0.5f * o.h;
    if (std::fabs(cx) + std::fabs(cy) <= 0.0001f) {
        current.a = 0.0f;
        return;
    }
    float tx, ty;
    if (std::fabs(cx) <= std::fabs(cy)) {
        ty = cy >= 0.0f ? 0.5f + o.h : -0.5f - o.h;
        tx = ty * cx / cy;
    } else {
        tx = cx >= 0.0f ? 0.5f + o.w : -0.5f - o.w;
        ty = tx * cy / cx;
    }
    const float dx = 0.5f + tx - 0.5f * o.w - current.x;
    const float dy = 0.5f + ty - 0.5f * o.h - current.y;
    const float dist = distance(dx, dy);
    float* value = nullptr;
    float d = 0.0f;
    if (dir == left || dir == right) {
        value = &current.x;
        d = dx;
    } else if (dir == top || dir == bottom) {
        value = &current.y;
        d = dy;
    }
    if (value != nullptr) {
        if (immediate) {
            *value += d;
        } else {
            motive m{};
            m.value = value;
            m.end = d;
            m.accel = 5.0f * dist * 5.0f * d;
            m.life = 2.0f;
            m.update = accelerate_motive_update;
            add_motive(m);
        }
    }
    if (immediate) {
        current.a = 0.0f;
        update_motives(0.0f);
    } else {
        motive m{};
        m.value = &current.a;
        m.speed = -current.a;
        m.end = -current.a;
        m.life = 2.0f;
        m.start_speed = -current.a;
        m.update = linear_motive_update;
        add_motive(m);
    }
}

void widget::show(move_direction dir, bool clear, bool immediate) {
    if (clear)
        clear_motives();
    activity = 1;
    const float dx = home.x - current.x, dy = home.y - current.y;
    if (dx * dx + dy * dy <= 1e-8f || immediate) {
        current.x = home.x;
        current.y = home.y;
        current.z = home.z;
        current.a = home.a;
        return;
    }
    const float dist = distance(dx, dy);
    const float vx = 10.0f * dx, vy = 10.0f * dy;
    const float k = -(vx * vx + vy * vy) / (2.0f * dist);
    motive m{};
    m.life = 1.0f;
    m.update = accelerate_motive_update;
    if (dir == left || dir == right) {
        m.value = &current.x;
        m.speed = vx;
        m.end = dx;
        m.accel = k * dx / dist;
        m.start_speed = vx;
        add_motive(m);
    } else if (dir == top || dir == bottom) {
        m.value = &current.y;
        m.speed = vy;
        m.end = dy;
        m.accel = k * dy / dist;
        m.start_speed = vy;
        m.exclusive = 1;
        add_motive(m);
    }
    motive f{};
    f.value = &current.a;
    f.speed = 3.0f * (home.a - current.a);
    f.end = home.a - current.a;
    f.life = 1.0f;
    f.start_speed = f.speed;
    f.update = linear_motive_update;
    add_motive(f);
}

void widget::delay_hide_widget(move_direction dir, float delay) {
    static void (*const actions[4])(widget&, motive&) = {hideLeft, hideRight, hideTop,
                                                         hideBottom};
    if (static_cast<uint32_t>(dir) > 3)
        return;
    motive m{};
    m.end = delay;
    m.context = actions[dir];
    m.life = delay + 0.1f;
    m.update = delay_motive_update;
    add_motive(m);
}

void widget::dispatcher(uint32_t event) {
    switch (event) {
    case 1:
        enabled = 1;
        break;
    case 2:
        enabled = 0;
        break;
    case 3:
    case 503:
        visible = 1;
        break;
    case 4:
    case 504:
        visible = 0;
        break;
    case 286:
        show(left, true, false);
        break;
    case 287:
        hide(left, true, false);
        break;
    default:
        break;
    }
}

int32_t cb_dispatch(xBase*, xBase* to, uint32_t event, const float*, xParamWidget, uint32_t) {
    if (to == nullptr || to->kind == nullptr)
        return 1;
    const xBaseKind* k = to->kind;
    if (k != &xHudImageWidgetKind && k != &xHudModelWidgetKind && k != &xHudUnitMeterWidgetKind &&
        k != &xHudFontMeterWidgetKind && k != &xHudTextWidgetKind)
        return 1;
    widget& w = *reinterpret_cast<widget*>(to);
    if (w.asset == nullptr)
        return 1;
    w.dispatcher(event);
    return 1;
}

} // namespace xhud

namespace {

// The record sizes of the kinds' assets: a shorter record is refused, and the links follow
// each record at that size.
constexpr uint32_t IMAGE_SIZE = 192, MODEL_SIZE = 168, UNIT_METER_SIZE = 412,
                   FONT_METER_SIZE = 352, TEXT_SIZE = 396;

template <uint32_t SIZE> void widgetInit(xBase* object, xAssetView view, const xBaseKind&) {
    xhud::widget& w = *reinterpret_cast<xhud::widget*>(object);
    w.asset = view.at<xDynAsset>(0);
    xDynAssetBaseInit(*object, view, view.fits(0, SIZE) ? SIZE : 0);
    w.load(view, SIZE);
}

} // namespace

const xBaseKind xHudModelWidgetKind = {
    .name = "hud:model",
    .baseType = 58,
    .size = sizeof(xhud::model_widget),
    .linksAt = MODEL_SIZE,
    .init = widgetInit<MODEL_SIZE>,
};

const xBaseKind xHudFontMeterWidgetKind = {
    .name = "hud:meter:font",
    .baseType = 59,
    .size = sizeof(xhud::font_meter_widget),
    .linksAt = FONT_METER_SIZE,
    .init = widgetInit<FONT_METER_SIZE>,
};

const xBaseKind xHudUnitMeterWidgetKind = {
    .name = "hud:meter:unit",
    .baseType = 60,
    .size = sizeof(xhud::unit_meter_widget),
    .linksAt = UNIT_METER_SIZE,
    .init = widgetInit<UNIT_METER_SIZE>,
};

const xBaseKind xHudTextWidgetKind = {
    .name = "hud:text",
    .baseType = 71,
    .size = sizeof(xhud::text_widget),
    .linksAt = TEXT_SIZE,
    .init = widgetInit<TEXT_SIZE>,
};

const xBaseKind xHudImageWidgetKind = {
    .name = "hud:image",
    .baseType = 28,
    .size = sizeof(xhud::image_widget),
    .linksAt = IMAGE_SIZE,
    .init = widgetInit<IMAGE_SIZE>,
};
