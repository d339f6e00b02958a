// Sound-effect objects on the sound manager: Play and PlayMaybe, the environmental choice,
// the report when a sound ends, the unplaced object, attaching, lookups and short assets.
#include "core/snd/xSoundFX.h"

#include "core/base/xBaseKind.h"
#include "core/entity/xEnt.h"
#include "core/event/xEvent.h"
#include "core/logic/xLogic.h"
#include "core/math/xRand.h"
#include "sndMgrTestKit.h"

#include <cstring>
#include <deque>

using namespace sndmgrtest;

namespace {

std::vector<std::pair<uint32_t, uint32_t>> gSent; // (receiver id, event)

void sendEvent(xBase*, xBase* to, uint32_t event, const float*, xParamWidget, uint32_t) {
    gSent.push_back({to->id, event});
}
xBase* findNothing(uint32_t) {
    return nullptr;
}

class xSoundFXTest : public sndMgrTest {
  protected:
    std::deque<std::vector<uint8_t>> assets;
    std::deque<xSoundFX> objects;

    void SetUp() override {
        sndMgrTest::SetUp();
        gSent.clear();
        xLogicSetGameHooks({findNothing, sendEvent});
        xrand_RandomInit();
    }
    void TearDown() override {
        xLogicSetGameHooks({});
        sndMgrTest::TearDown();
    }

    // An object at `pos` playing `g`, with a link on event 191 when asked.
    xSoundFX& make(uint32_t id, iSndGroupHandle g, xVec3 pos = {0, 0, 5}, bool doneLink = false,
                   uint32_t flags = 0) {
        std::vector<uint8_t> bytes(32 + (doneLink ? 32 : 0), 0);
        auto put32 = [&](size_t at, uint32_t v) {
            for (int i = 0; i < 4; i++)
                bytes[at + i] = uint8_t(v >> (24 - 8 * i));
        };
        put32(0, id);
        bytes[4] = 75;
        bytes[5] = doneLink ? 1 : 0;
        for (int i = 0; i < 3; i++) {
            const float f = (&pos.x)[i];
            uint32_t u;
            std::memcpy(&u, &f, 4);
            put32(0x10 + 4 * size_t(i), u);
        }
        put32(0x1C, flags);
        if (doneLink) {
            bytes[32] = 0;
            bytes[33] = 191; // source event 191
            put32(36, 0x1234);
        }
        assets.push_back(bytes);
        objects.emplace_back();
        xSoundFX& s = objects.back();
        s.base.kind = &xSoundFXKind;
        xSoundFXInit(&s, xAssetView(assets.back().data(), assets.back().size()));
        s.base.kind = &xSoundFXKind;
        // The packs of these tests hold no groups: the test hands the group over.
        s.group = g;
        if (const xSndGroupHeader* head = xSndMgrGroupHeader(g))
            s.range2 = float(head->priority) * float(head->priority);
        return s;
    }
    static void send(xSoundFX& s, uint32_t event, const float* param = nullptr) {
        xSoundFXEventCB(nullptr, &s.base, event, param, xParamWidget::none(), 0);
    }
    static bool plays(const xSoundFX& s) { return s.handle != -1 && xSndMgrIsPlaying(s.handle); }
};

} // namespace

// PlayMaybe's parameter is the chance of silence in percent: 0 always plays, 100 never, 30
// about 70 times in 100; sent without parameters it plays like 0.
TEST_F(xSoundFXTest, PlayMaybeTakesItsParameterAsTheChanceOfSilence) {
    xSoundFX& s = make(1, group(SHORT, 0, 128, 100.0f));
    struct {
        float silence;
        int low, high;
    } cases[] = {{0.0f, 100, 100}, {100.0f, 0, 0}, {30.0f, 60, 80}};
    for (const auto& c : cases) {
        int played = 0;
        for (int i = 0; i < 100; i++) {
            send(s, XSOUNDFX_EVENT_PLAY_MAYBE, &c.silence);
            played += plays(s);
            send(s, XEVENT_STOP);
        }
        EXPECT_GE(played, c.low) << c.silence;
        EXPECT_LE(played, c.high) << c.silence;
    }
    send(s, XSOUNDFX_EVENT_PLAY_MAYBE, nullptr);
    EXPECT_TRUE(plays(s));
}

// Of the requested environmental sounds within range only the most important plays; when it
// is stopped the other takes over at the next update. On equal importance the nearer plays.
TEST_F(xSoundFXTest, TheMostImportantEnvironmentalSoundPlays) {
    xSoundFX& low = make(1, group(LOOP, 0, 130, 1000.0f, 0, XSND_GROUP_ENV_STREAM), {0, 0, 20});
    xSoundFX& high = make(2, group(LOOP, 0, 140, 1000.0f, 0, XSND_GROUP_ENV_STREAM), {0, 0, 30});
    xSoundFX& far = make(3, group(LOOP, 0, 200, 1000.0f, 0, XSND_GROUP_ENV_STREAM), {0, 0, 250});
    send(low, XSOUNDFX_EVENT_PLAY);
    send(high, XSOUNDFX_EVENT_PLAY);
    send(far, XSOUNDFX_EVENT_PLAY); // beyond its range of 200
    EXPECT_FALSE(plays(low)) << "the update decides";
    xSoundFXUpdateEnvironmentalStreamSounds(&objects[0], 3);
    EXPECT_FALSE(plays(low));
    EXPECT_TRUE(plays(high));
    EXPECT_FALSE(plays(far));

    send(high, XEVENT_STOP);
    EXPECT_TRUE(plays(high)) << "left to the update";
    xSoundFXUpdateEnvironmentalStreamSounds(&objects[0], 3);
    EXPECT_TRUE(plays(low));
    EXPECT_FALSE(plays(high));
    EXPECT_EQ(high.handle, -1);

    // Equal importance: the nearer one.
    objects.clear();
    xSoundFXSceneExit();
    xSoundFX& a = make(4, group(LOOP, 0, 100, 1000.0f, 0, XSND_GROUP_ENV_STREAM), {0, 0, 40});
    xSoundFX& b = make(5, group(LOOP, 0, 100, 1000.0f, 0, XSND_GROUP_ENV_STREAM), {0, 0, 10});
    send(a, XSOUNDFX_EVENT_PLAY);
    send(b, XSOUNDFX_EVENT_PLAY);
    xSoundFXUpdateEnvironmentalStreamSounds(&objects[0], 2);
    EXPECT_TRUE(plays(b));
    EXPECT_FALSE(plays(a));
    const iSndHandle kept = b.handle;
    xSoundFXUpdateEnvironmentalStreamSounds(&objects[0], 2);
    EXPECT_EQ(b.handle, kept) << "the playing one is not restarted";
}

// An object with a link on event 191 tells it once when its sound has ended; its handle
// becomes null.
TEST_F(xSoundFXTest, AnEndedSoundIsReportedOnce) {
    xSoundFX& s = make(0x77, group(SHORT), {0, 0, 5}, true);
    xSoundFX& quiet = make(0x78, group(SHORT), {0, 0, 5}, false);
    send(s, XSOUNDFX_EVENT_PLAY);
    send(quiet, XSOUNDFX_EVENT_PLAY);
    xSoundFXUpdateEnvironmentalStreamSounds(&objects[0], 2);
    EXPECT_TRUE(gSent.empty());
    mix(4800);
    xSndMgrUpdate();
    xSoundFXUpdateEnvironmentalStreamSounds(&objects[0], 2);
    xSoundFXUpdateEnvironmentalStreamSounds(&objects[0], 2);
    ASSERT_EQ(gSent.size(), 1u);
    EXPECT_EQ(gSent[0], std::make_pair(uint32_t(0x77), XSOUNDFX_EVENT_DONE));
    EXPECT_EQ(s.handle, -1);
}

// The one unplaced object plays at the listener; an object attached to a missing object
// plays nothing; lookups of an unknown id find nothing; an asset too short for its record
// keeps no links and plays nothing.
TEST_F(xSoundFXTest, PlacesAttachmentsLookupsAndShortAssets) {
    xSoundFX& unplaced = make(XSOUNDFX_UNPLACED_ID, group(ONE_SHOT));
    xSoundFX& placed = make(9, group(ONE_SHOT), {3, 0, 4});
    xSoundFX& attached = make(10, group(ONE_SHOT), {0, 0, 1}, false, XSOUNDFX_ATTACH);
    send(unplaced, XSOUNDFX_EVENT_PLAY);
    send(placed, XSOUNDFX_EVENT_PLAY);
    send(attached, XSOUNDFX_EVENT_PLAY);
    ASSERT_TRUE(plays(unplaced));
    EXPECT_EQ(voiceOf(unplaced.handle)->flags & XSND_VOICE_3D, 0u);
    ASSERT_TRUE(plays(placed));
    EXPECT_NE(voiceOf(placed.handle)->flags & XSND_VOICE_3D, 0u);
    EXPECT_FLOAT_EQ(voiceOf(placed.handle)->position.x, 3.0f);
    EXPECT_EQ(attached.handle, -1);

    EXPECT_EQ(xSoundFXGet(&objects[0], 3, 9), &placed);
    EXPECT_EQ(xSoundFXGet(&objects[0], 3, 0x4242), nullptr);
    EXPECT_EQ(xSoundFXGet(nullptr, 0, 9), nullptr);

    std::vector<uint8_t> shortAsset(20, 0);
    shortAsset[5] = 3; // three links claimed
    xSoundFX cut{};
    cut.base.kind = &xSoundFXKind;
    xSoundFXInit(&cut, xAssetView(shortAsset.data(), shortAsset.size()));
    EXPECT_EQ(cut.base.linkCount, 0);
    cut.base.kind = &xSoundFXKind;
    send(cut, XSOUNDFX_EVENT_PLAY);
    EXPECT_EQ(cut.handle, -1);
}
