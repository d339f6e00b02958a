// The player's sounds in the demo run, as the README's run command plays it (the demo data
// with DEMO.PAD): each press of A starts the jump's sound group in the frame the game reads
// it, each landing from a fall starts the landing group in the frame the player touches the
// floor, and each footstep of the walk and the run starts the group its animation effect
// names in the frame the animation passes the effect's time. The frames come from the pad
// script and from the game state of the same run; the groups from the data (the sound table
// of the player's sounds, the animation table's effects). The run's WAV file shows each
// sound's onset at the start of that frame's share of the mix.
#include "core/anim/xAnim.h"
#include "core/entity/xEnt.h"
#include "core/model/xModel.h"
#include "core/snd/xSndMgr.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "game/npc/zNPC.h"
#include "game/player/zEntPlayer.h"
#include "game/scene/zScene.h"
#include "game/zAssetTypes.h"
#include "game/zCutsceneMgr.h"
#include "game/zGameState.h"
#include "game/zGlobals.h"
#include "host/os/hostOS.h"
#include "host/pad/hostPad.h"
#include "host/snd/hostSndOutput.h"
#include "main/zMain.h"
#include "main/zMainRun.h"
#include "testUtil.h"
#include "testLacks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace qv27test;

namespace {

// The player's sound groups by their sound numbers: 1 landing, 2 jump, 3 double jump.
const uint32_t kLandGroup = xStrHash("vq_land_grp");
const uint32_t kJumpGroup = xStrHash("VQ_jump_sngl_grp");
const uint32_t kDoubleJumpGroup = xStrHash("VQ_jump_dub_grp");
// A landing plays from a falling speed above 5 units a second on (the first character).
constexpr float kSilentLandingSpeed = 5.0f;

struct voiceStart {
    uint32_t frame;
    uint32_t group; // the group's asset id
    bool onPlayer;  // attached to the player entity
};

// The game state at the end of one frame (`frame` as the retrace counter gives it).
struct frameState {
    bool inPlay = false; // the player plays in DM01
    int32_t jumpState = 0;
    int32_t wallJumpState = 0;
    float velocityY = 0.0f;
    uint32_t canDoubleJump = 0;
    // The footstep groups whose effect time the walk or the run passed in this frame.
    std::vector<uint32_t> stepsDue;
};

struct runLog {
    std::map<uint32_t, frameState> frames;
    std::vector<voiceStart> starts;
};

runLog sLog;
std::set<iSndHandle> sSeen;
const xAnimState* sLastState = nullptr;
float sLastTime = 0.0f;
bool sArmed = false;

// Whether an animation that went from `before` to `now` (looping round when now < before)
// passed `at`.
bool passed(float before, float now, float at) {
    if (now >= before)
        return at > before && at <= now;
    return at > before || at <= now;
}

void watch(uint32_t frame) {
    if (!sArmed)
        return;
    for (const xSndVoiceInfo& v : gSnd.voices) {
        if (v.flags == 0 || v.handle == -1 || v.group == nullptr || !sSeen.insert(v.handle).second)
            continue;
        sLog.starts.push_back(
            {frame, v.group->assetId, v.parent != nullptr && v.parent == globals.player.ent});
    }
    frameState s;
    const zScene* sc = globals.sceneCur;
    const xEnt* ent = globals.player.ent;
    const bool seen = sc != nullptr && sc->sceneID == xFourCC('D', 'M', '0', '1') &&
                      ent != nullptr && !hostIsPoisoned(ent) && ent->frame != nullptr &&
                      !hostIsPoisoned(ent->frame) && ent->model != nullptr &&
                      ent->model->Anim != nullptr;
    if (!seen) {
        sLastState = nullptr;
        sLog.frames[frame] = s;
        return;
    }
    // Paused, or while a cutscene plays, the player neither moves nor sounds.
    const bool cutscene = globals.cmgr != nullptr && globals.cmgr->csn != nullptr;
    s.inPlay = gGameMode == eGameMode_Game && !cutscene;
    s.jumpState = globals.player.jumpState;
    s.wallJumpState = globals.player.wallJumpState;
    s.velocityY = ent->frame->velocity.y;
    s.canDoubleJump = globals.player.canDoubleJump;
    const xAnimSingle* single = ent->model->Anim->Single;
    const xAnimState* state = single->State;
    const float before = state == sLastState ? sLastTime : 0.0f;
    if (state != nullptr && s.inPlay)
        for (const xAnimEffect* e = state->Effects; e != nullptr; e = e->Next)
            if (e->Callback == soundEffectCB && e->Param >= 100 &&
                passed(before, single->Time, e->StartTime))
                s.stepsDue.push_back(
                    reinterpret_cast<const zAnimFxSoundGroup*>(e + 1)->soundGroupID.get());
    sLastState = state;
    sLastTime = single->Time;
    sLog.frames[frame] = s;
}

int16_t sampleAt(const std::string& wav, uint64_t frame, int side) {
    const size_t at = 44 + 4 * frame + 2 * side;
    if (at + 2 > wav.size())
        return 0;
    return static_cast<int16_t>(static_cast<uint8_t>(wav[at]) | static_cast<uint8_t>(wav[at + 1])
                                                                    << 8);
}

// Mean square of the sound and of its change from sample to sample (which brings out noise
// bursts over the song) over `count` stereo frames from `first`.
void loudness(const std::string& wav, uint64_t first, uint64_t count, double& level, double& edge) {
    level = edge = 0.0;
    for (uint64_t f = first; f < first + count; f++)
        for (int side = 0; side < 2; side++) {
            const double s = sampleAt(wav, f, side);
            const double d = s - sampleAt(wav, f - 1, side);
            level += s * s;
            edge += d * d;
        }
    level /= double(count);
    edge /= double(count);
}

// How much louder the sound is just after stereo frame `at` than just before it.
double onsetAt(const std::string& wav, uint64_t at, uint64_t span) {
    double levelBefore, edgeBefore, levelAfter, edgeAfter;
    loudness(wav, at - span, span, levelBefore, edgeBefore);
    loudness(wav, at, span, levelAfter, edgeAfter);
    const double byLevel = levelBefore > 0.0 ? levelAfter / levelBefore : 0.0;
    const double byEdge = edgeBefore > 0.0 ? edgeAfter / edgeBefore : 0.0;
    return byLevel > byEdge ? byLevel : byEdge;
}

} // namespace

TEST(zMainDemoPlayerSound, FootstepsJumpsAndLandingsStartInTheFramesThePadScriptMakesThem) {
    QV27_NEEDS_DEMO();
    // The presses of A in the pad script: the frames where A goes down.
    char err[512] = {};
    ASSERT_TRUE(hostPadLoadScript(QV27_DEMO_DIR "/DEMO.PAD", err, sizeof err)) << err;
    std::vector<uint32_t> presses;
    bool held = false;
    for (uint32_t f = 0; f < 20000; f++) {
        const hostPadStatus st = hostPadScriptStatus(0, f);
        const bool a = st.err == HOST_PAD_ERR_NONE && (st.buttons & HOST_PAD_A) != 0;
        if (a && !held)
            presses.push_back(f);
        held = a;
    }
    hostPadClearScript();
    ASSERT_FALSE(presses.empty()) << "the demo's pad script never jumps";
    // Long enough for the last jump to come down and walk on.
    const uint32_t frames = presses.back() + 150;

    const std::string wav = scratchDir("demo_player_sound") + "/run.wav";
    std::snprintf(hostEditOptions().wavFile, sizeof(hostOptions::wavFile), "%s", wav.c_str());
    ASSERT_TRUE(hostSndOutputInstall(err, sizeof err)) << err;
    zMainRunWatch();
    hostAddFrameEndObserver(watch);
    sLog = {};
    sArmed = true;
    const hostRunResult r =
        runConsole({"-nodraw", "-data=" QV27_DEMO_DIR, "-input=" QV27_DEMO_DIR "/DEMO.PAD",
                    "-frames=" + std::to_string(frames), "-wav=" + wav},
                   [](int argc, char** argv) { zMain(argc, argv); });
    sArmed = false;
    EXPECT_EQ(r.kind, HOST_STOP_POWER_OFF) << r.reason;
    const std::map<uint32_t, frameState>& fs = sLog.frames;
    auto stateAt = [&](uint32_t f) {
        auto it = fs.find(f);
        return it != fs.end() ? it->second : frameState{};
    };
    auto started = [&](uint32_t f, uint32_t group) {
        int n = 0;
        for (const voiceStart& v : sLog.starts)
            n += v.frame == f && v.group == group && v.onPlayer ? 1 : 0;
        return n;
    };

    // Jumps. The game reads the pad at the start of a frame: a press the script gives from
    // frame F is read in the frame the retrace counter ends as F + 1. On the ground it is
    // the jump; in the air against a wall to jump from, the wall jump, whose launch comes
    // before the double jump's turn and makes no sound, and whose flight off the wall starts
    // the jump's sound; elsewhere in the air, while a second jump is left, the double jump.
    int jumps = 0;
    for (uint32_t press : presses) {
        const uint32_t f = press + 1;
        const frameState before = stateAt(f - 1);
        if (!before.inPlay || !stateAt(f).inPlay)
            continue;
        SCOPED_TRACE("A pressed at frame " + std::to_string(press));
        const bool onGround = before.jumpState == 0 || before.jumpState == 1;
        if (onGround) {
            EXPECT_EQ(started(f, kJumpGroup), 1);
            EXPECT_EQ(stateAt(f).jumpState, 2);
        } else if (before.wallJumpState == 0 && stateAt(f).wallJumpState == 1) {
            EXPECT_EQ(started(f, kDoubleJumpGroup), 0);
            uint32_t flight = f + 1;
            while (flight < frames && stateAt(flight).wallJumpState == 1)
                flight++;
            ASSERT_EQ(stateAt(flight).wallJumpState, 2) << "the wall jump never leaves the wall";
            EXPECT_EQ(started(flight, kJumpGroup), 1);
        } else if (before.canDoubleJump != 0) {
            EXPECT_EQ(started(f, kDoubleJumpGroup), 1);
        }
        jumps++;
    }
    EXPECT_GT(jumps, 0) << "no press of A reached the player in DM01";
    for (const voiceStart& v : sLog.starts)
        if (v.group == kJumpGroup || v.group == kDoubleJumpGroup) {
            SCOPED_TRACE("a jump's sound at frame " + std::to_string(v.frame));
            EXPECT_TRUE(v.onPlayer);
        }

    // Landings: the frames where the player comes back onto the floor.
    int landings = 0;
    for (const auto& [f, s] : fs) {
        const frameState before = stateAt(f - 1);
        if (!s.inPlay || !before.inPlay || before.jumpState == 0 || s.jumpState != 0)
            continue;
        if (-before.velocityY > kSilentLandingSpeed) {
            SCOPED_TRACE("landing at frame " + std::to_string(f));
            EXPECT_EQ(started(f, kLandGroup), 1);
            landings++;
        }
    }
    EXPECT_GT(landings, 0) << "the run never lands from a fall";
    for (const voiceStart& v : sLog.starts)
        if (v.group == kLandGroup) {
            SCOPED_TRACE("a landing sound at frame " + std::to_string(v.frame));
            EXPECT_TRUE(v.onPlayer);
            EXPECT_EQ(stateAt(v.frame).jumpState, 0);
            EXPECT_NE(stateAt(v.frame - 1).jumpState, 0);
        }

    // Footsteps: every effect time the walk or the run passes starts the effect's group on
    // the player, and the groups start nowhere else.
    std::set<uint32_t> stepGroups;
    int steps = 0;
    for (const auto& [f, s] : fs)
        for (uint32_t g : s.stepsDue) {
            SCOPED_TRACE("footstep at frame " + std::to_string(f));
            stepGroups.insert(g);
            EXPECT_GE(started(f, g), 1);
            steps++;
        }
    EXPECT_GT(steps, 3) << "the run hardly walks";
    EXPECT_EQ(stepGroups, std::set<uint32_t>{xStrHash("DM01 STEP SG")});
    for (const voiceStart& v : sLog.starts)
        if (stepGroups.count(v.group)) {
            const frameState& s = stateAt(v.frame);
            int due = 0;
            for (uint32_t g : s.stepsDue)
                due += g == v.group ? 1 : 0;
            EXPECT_GE(due, 1) << "a footstep at frame " << v.frame << " where no stride falls";
        }

    // The WAV: the retrace that ends frame F mixes its share of the sound, stereo frames
    // [(F - 1) n, F n) with n of them a video frame; a sound started in frame F begins right
    // at the start of that share. Checked where no other sound started in the frames before
    // (a sound ringing out can hide a quiet one): the sound steps up there, well above the
    // song's own steps from share to share, and clearly more than at the start of the share
    // before.
    const std::string bytes = readFile(wav);
    ASSERT_GT(bytes.size(), 44u);
    const uint32_t rate = static_cast<uint8_t>(bytes[24]) | static_cast<uint8_t>(bytes[25]) << 8 |
                          static_cast<uint8_t>(bytes[26]) << 16;
    const uint64_t n = rate / 60;
    ASSERT_EQ(bytes.size(), 44u + uint64_t(frames) * n * 4u);
    const uint64_t span = n * 3 / 10; // the first and last 30 percent of a share
    int heard = 0;
    for (const voiceStart& v : sLog.starts) {
        if (!v.onPlayer)
            continue;
        bool alone = true;
        for (const voiceStart& o : sLog.starts)
            alone = alone && (&o == &v || o.frame > v.frame || o.frame + 5 < v.frame);
        if (!alone || v.frame < 3)
            continue;
        SCOPED_TRACE("sound of frame " + std::to_string(v.frame));
        const double here = onsetAt(bytes, uint64_t(v.frame - 1) * n, span);
        EXPECT_GT(here, 1.3);
        // Louder than the frame before: a sound still ringing from earlier (the portal's, the
        // music's rise) can keep that frame loud too.
        EXPECT_LT(onsetAt(bytes, uint64_t(v.frame - 2) * n, span) * 1.2, here);
        heard++;
    }
    EXPECT_GT(heard, 3);
}
