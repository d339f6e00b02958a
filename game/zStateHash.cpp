/*
 * Turns the running game's state into a stream of words for a hostHash, so that two runs can be
 * compared frame by frame. zStateHashFeed feeds the global mode, state and frame count, then the
 * scene through zStateHashSceneFeed, then the random generator's position and the serialiser's
 * main buffer. feedScene walks the scene's objects and hands entities, counters and timers to
 * their own feeders. zStateHashProgress walks the save clients through xSerialTraverse and passes
 * the hash to its callback through a file-level pointer that is set only for that walk.
 */
#include "game/zStateHash.h"

#include "core/base/xBase.h"
#include "core/entity/xEnt.h"
#include "core/logic/xCounter.h"
#include "core/logic/xTimer.h"
#include "core/math/xRand.h"
#include "core/model/xModel.h"
#include "core/save/xSerial.h"
#include "game/scene/zScene.h"
#include "game/zGame.h"
#include "game/zGameState.h"
#include "game/zGlobals.h"
#include "host/os/hostHash.h"

namespace {

void feedVec(hostHash& h, const xVec3& v) {
    hostHashF32(h, v.x);
    hostHashF32(h, v.y);
    hostHashF32(h, v.z);
}

// The twelve numbers of a transform; the padding words hold nothing.
void feedMat(hostHash& h, const xMat4x3& m) {
    feedVec(h, m.right);
    feedVec(h, m.up);
    feedVec(h, m.at);
    feedVec(h, m.pos);
}

void feedEntity(hostHash& h, const xEnt* ent) {
    hostHashU32(h, ent->flags);
    if (ent->frame) {
        feedMat(h, ent->frame->transform);
        feedVec(h, ent->frame->velocity);
    }
    if (ent->model && ent->model->Mat)
        feedMat(h, *ent->model->Mat);
}

void feedScene(hostHash& h, const zScene* sc) {
    hostHashU32(h, sc->sceneID);
    hostHashU32(h, static_cast<uint32_t>(sc->numObjects));
    for (int32_t i = 0; i < sc->numObjects; i++) {
        const xBase* b = sc->objects ? sc->objects[i] : nullptr;
        if (!b) {
            // A missing object still feeds one word, so every object after it keeps its place in
            // the stream.
            hostHashU32(h, 0);
            continue;
        }
        hostHashU32(h, b->id);
        hostHashU32(h, b->baseType);
        hostHashU32(h, b->baseFlags);
        if (xBaseIsEntity(b)) {
            feedEntity(h, reinterpret_cast<const xEnt*>(b));
        } else if (b->kind == &xCounterKind) {
            const _xCounter* c = reinterpret_cast<const _xCounter*>(b);
            // Only the low 16 bits of the count are fed.
            hostHashU32(h, static_cast<uint16_t>(c->count));
            hostHashU32(h, c->state);
        } else if (b->kind == &xTimerKind) {
            const xTimer* t = reinterpret_cast<const xTimer*>(b);
            hostHashU32(h, t->state);
            hostHashF32(h, t->secondsLeft);
        }
    }
}

} // namespace

void zStateHashSceneFeed(hostHash& h) {
    const zScene* sc = globals.sceneCur;
    // The ready word goes in first, so a scene that is not ready feeds only this 0.
    hostHashU32(h, sc && sc->ready ? 1 : 0);
    if (sc && sc->ready) {
        feedScene(h, sc);
        const xEnt* player = globals.player.ent;
        // The model matrix's position is used first; the frame's position is used only when the
        // player has no model matrix.
        if (player && player->model && player->model->Mat)
            feedVec(h, player->model->Mat->pos);
        else if (player && player->frame)
            feedVec(h, player->frame->transform.pos);
    }
}

void zStateHashFeed(hostHash& h) {
    hostHashU32(h, static_cast<uint32_t>(gGameMode));
    hostHashU32(h, static_cast<uint32_t>(gGameState));
    hostHashU32(h, gFrameCount);
    zStateHashSceneFeed(h);

    xRandPosition r = xrand_GetPosition();
    hostHashBytes(h, r.words, sizeof(uint32_t) * static_cast<size_t>(r.wordCount));
    hostHashU32(h, static_cast<uint32_t>(r.next));
    hostHashU32(h, static_cast<uint32_t>(r.left));

    int32_t size = 0;
    const uint8_t* buffer = xSerialMainBuffer(&size);
    if (buffer && size > 0)
        hostHashBytes(h, buffer, static_cast<size_t>(size));
}

namespace {

// Holds the hash for feedClient during a single xSerialTraverse, since that callback gets no
// context of its own; it is null outside zStateHashProgress.
hostHash* sProgressHash = nullptr;

int feedClient(uint32_t id, xSerial* cursor) {
    hostHashU32(*sProgressHash, id);
    const st_SERIAL_CLIENTINFO* c = cursor->client;
    if (c != nullptr && c->buffer != nullptr && c->size > 0)
        hostHashBytes(*sProgressHash, c->buffer, static_cast<size_t>(c->size));
    return 1;
}

} // namespace

void zStateHashProgress(hostHash& h) {
    sProgressHash = &h;
    xSerialTraverse(feedClient);
    sProgressHash = nullptr;
}
