#include "game/entity/zRaceTimer.h"

#include "core/base/xBaseKind.h"
#include "core/save/xSerial.h"

namespace {

// A race timer's start and end come from its asset; a negative value there means the time
// kept in the save.
void loadRaceTimer(zRaceTimer* rt, xSerial* s) {
    float kept = rt->bestTime;
    s->Read(&kept);
    rt->bestTime = kept;
    if (rt->asset == nullptr)
        return;
    const int32_t start = rt->asset->startTime;
    const int32_t end = rt->asset->endTime;
    rt->startTime = start < 0 ? kept : static_cast<float>(start);
    rt->endTime = end < 0 ? kept : static_cast<float>(end);
    const float sign = (rt->asset->flags & 1u) ? 1.0f : -1.0f;
    rt->victoryTime = (rt->startTime - rt->endTime) * sign;
}

} // namespace

const xBaseKind zRaceTimerKind = {
    .name = "game_object:RaceTimer",
    .baseType = BT_RACE_TIMER,
    .size = sizeof(zRaceTimer),
    .init = xKindInit<zRaceTimer::Load>,
    // The time kept is the best time: the load puts it where the asset asks for it.
    .save = [](xBase* b, xSerial* s) { s->Write(xKindRecord<zRaceTimer>(b)->bestTime); },
    .load = [](xBase* b, xSerial* s) { loadRaceTimer(xKindRecord<zRaceTimer>(b), s); },
    .update = [](xBase* b, xScene*, float dt) { xKindRecord<zRaceTimer>(b)->Update(dt); },
};
