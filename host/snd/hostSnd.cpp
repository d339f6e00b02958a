/*
 * Emulates a software sound kit on the host. Banks read from the disc become sample records whose
 * data sit in an emulated auxiliary RAM, songs own runs of those records, and streams play either
 * a caller-filled ring of two halves or a window read from a bank file. Channels are addressed by
 * handles that pair a slot index with a serial, so a handle goes stale once its slot starts
 * another sound. hostSndMix drives playback: it first completes pending non-blocking opens, then,
 * in chunks of at most SUB_FRAMES output frames and groups of up to GROUP channels, decodes
 * DSP-ADPCM or PCM, resamples by linear interpolation, applies volume, pan, 3D distance and a
 * reverb send, and saturates to interleaved 16-bit stereo. All state lives in sKit and the lazily
 * made auxiliary RAM; forget() clears sKit at power-on and on FSOUND_Close, while the RAM's
 * contents are kept, and every load, open and play call refuses work until FSOUND_Init has run.
 */
#include "host/snd/hostSnd.h"

#include "host/dvd/hostDvd.h"
#include "host/os/hostOS.h"
#include "host/snd/hostSndOutput.h"
#include "host/snd/hostSndReverb.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

// ---------------------------------------------------------------------------------------
// Records. The header names them; only this file knows what is in them.

struct FSOUND_SAMPLE {
    bool used;
    FMUSIC_MODULE* song;   // the song that loaded it, or null
    FSOUND_STREAM* stream; // the stream it describes (its data are the stream's), or null
    char name[31];
    // SND_DATA_ADPCM or SND_DATA_PCM16; a sample folded down at load is PCM16 whatever its bank
    // held.
    hostSndDataKind kind;
    uint8_t channels;
    // Bank mode bits; after loading only the loop and HW3D/HW2D bits change
    // (FSOUND_Sample_SetMode), and startOn reads the loop and 3D bits when a sound starts.
    uint32_t mode;
    // In samples per channel: a sound that does not loop ends here, while a looping one plays up
    // to loopEnd inclusive (its limit is loopEnd + 1).
    uint32_t length;
    uint32_t loopStart, loopEnd;
    int frequency, volume, pan, priority;
    float minDistance, maxDistance;
    // Per channel decoder coefficients, start history and loop context; two suffice because only
    // records of at most two channels are ever played.
    hostSndAdpcmInfo adpcm[2];
    uint32_t aux;      // where its data lie in auxiliary RAM (none for a stream's sample)
    // freeSampleRecord returns the block only when this is nonzero.
    uint32_t auxBytes; // 0: no data of its own
};

struct FMUSIC_MODULE {
    bool used;
    // FSOUND_OPEN_OPENING until a load runs, then whatever loadSamples returned.
    int state;
    int first; // its samples: records first .. first + count - 1
    int count;
    // A load waiting for the next retrace, and when it was asked for.
    char path[DVD_PATH_MAX * 2];
    int offset, length;
    unsigned mode;
    OSTime asked;
};

struct FSOUND_STREAM {
    bool used;
    // FSOUND_OPEN_READY from creation for a callback stream; a file stream stays OPENING until
    // openFileStream has run.
    int state;
    FSOUND_SAMPLE* sample;
    unsigned mode;
    int channel; // the channel number playing it, -1 when none
    // Fed by the caller: a ring of two halves.
    FSOUND_STREAMCALLBACK callback;
    void* userdata;
    // Bytes in one half of the ring, a whole number of sample frames of every channel; bufferBytes
    // is twice it.
    uint32_t halfBytes;
    // The half playback reads now; when a read falls into the other half, this one is handed to
    // the callback before the switch, so the callback always refills the half just played out.
    int playHalf;
    // Set by FSOUND_GC_Stream_SetGCADPCMLoopContext; the next wrap keeps the decoder's running
    // history instead of loading the loop context, and clears the flag.
    bool continueAtWrap;
    // From a file: a window of the sample's data.
    DVDFileInfo file;
    // Whether `file` must be closed with the stream; forget() and FSOUND_Stream_Close check it.
    bool fileOpen;
    uint64_t dataStart; // file offset of the sample's data
    uint32_t dataBytes;
    uint32_t buffer;      // auxiliary-RAM offset of the ring or the window
    uint32_t bufferBytes; // its capacity
    uint64_t winStart;    // window: the data bytes it holds (from the start of the data)
    // 0 forces the next read from the disc; set so on each play and after a failed read.
    uint32_t winLen;
    // An open waiting for the next retrace, and when it was asked for.
    char path[DVD_PATH_MAX * 2];
    int offset, length;
    OSTime asked;
};

namespace {

// Most decoded samples a channel keeps from one mix chunk to the next; mixGroup caps its leftover
// at this.
constexpr int CARRY = 32;
// Output frames mixed per chunk; hostSndMix cuts longer requests into chunks of this, and the
// accumulators hold one chunk.
constexpr int SUB_FRAMES = 256;
// Highest playback rate a channel takes, so a channel consumes at most eight source samples per
// output frame.
constexpr int MAX_FREQUENCY = HOST_SND_RATE * 8;
// One scratch row: the source samples a chunk can need at the top rate, the carried samples, a DSP
// frame of overshoot from decoding whole frames, and a further margin.
constexpr int SCRATCH = SUB_FRAMES * 8 + CARRY + DSP_FRAME_SAMPLES + 8;
// A handle is the serial shifted left by SERIAL_SHIFT over the slot index in the low 12 bits; with
// the serial masked to 19 bits the handle fits in 31 bits, so a valid handle is never negative.
constexpr uint32_t SERIAL_SHIFT = 12;
constexpr uint32_t SERIAL_MASK = 0x7FFFF;
// Size of the auxiliary-RAM block that FSOUND_Init uses from offset 0 when FSOUND_SetAramBlock was
// not called.
constexpr uint32_t DEFAULT_ARAM = 0xD00000;

struct channelRec {
    // Bumped on every start on this slot, wrapping past 0 to 1; a slot never started has 0.
    // Handles carry it so that an outdated one is refused.
    uint32_t serial;
    bool active, paused;
    FSOUND_SAMPLE* sample;
    FSOUND_STREAM* stream;
    int volume, pan, frequency, priority;
    // Set to exactly one of SND_MODE_LOOP_NORMAL and SND_MODE_LOOP_OFF at each start; read afresh
    // by each decode, so FSOUND_SetLoopMode acts at once.
    unsigned loop;
    bool is3D;
    float pos[3], vel[3];
    float minDistance, maxDistance;
    // Reverb send level 0..255, reset to 0 at each start; it counts only while the reverb is on.
    int send;
    // Where playback stands: the next sample to decode, the decoders' history, a loop
    // context to use on the frame playback jumped into, the decoded samples not yet played
    // (the first is the one at the play position) and the fraction past it.
    uint32_t srcPos;
    hostSndAdpcmState st[2];
    // Frame index whose predictor/scale byte comes from overridePS instead of the frame's own
    // header, -1 for none; the next frame decoded spends it, whichever frame that is.
    int64_t overrideFrame;
    uint8_t overridePS[2];
    // The source has nothing more (end without a loop, or a failed disc read); mixGroup then plays
    // out what is decoded and ends the channel.
    bool exhausted;
    int16_t carry[2][CARRY];
    int carryN;
    // Fraction of the play position past carry[0], in units of 2^-32 of a sample.
    uint32_t frac;
};

struct auxBlock {
    // One allocation in auxiliary RAM; blocks[] is kept sorted by off, which the first-fit search
    // relies on.
    uint32_t off, size;
};
// Room for one block per sample record and per stream buffer, plus spare.
constexpr int MAX_AUX_BLOCKS = HOST_SND_SAMPLES + HOST_SND_STREAMS + 16;

struct kit {
    bool started;
    // The region auxAlloc hands out, as offsets into the whole auxiliary RAM.
    uint32_t aramBase, aramSize;
    bool aramSet;
    // Slots in use, 1..HOST_SND_MAX_CHANNELS; handles, channel picking and the mix look only at
    // ch[0 .. maxChannels - 1].
    int maxChannels;
    int speakerMode;
    float rolloff;
    float listenerPos[3], listenerVel[3], listenerFwd[3], listenerTop[3];
    int streamBufferMs;
    channelRec ch[HOST_SND_MAX_CHANNELS];
    FSOUND_SAMPLE samples[HOST_SND_SAMPLES];
    FMUSIC_MODULE songs[HOST_SND_SONGS];
    FSOUND_STREAM streams[HOST_SND_STREAMS];
    auxBlock blocks[MAX_AUX_BLOCKS];
    int blockCount;
    // Bytes in use, counted in 32-byte-rounded block sizes, and the most ever in use since the
    // last reset; FSOUND_GetMemoryStats reports both.
    uint32_t auxUsed, auxHigh;
    FSOUND_DVDSTATUSCALLBACK dvdStatus;
    FSOUND_DVDUPDATECALLBACK dvdUpdate;
    // Set by driveError during a mix and handed to the update callback by the next FSOUND_Update.
    int pendingDriveError; // 0: none
    // 1 after FSOUND_AUXFX_SetReverbHi, 2 after the Dpl2 variant, 0 after shutdown or reset;
    // reported only while the reverb is on.
    int reverbCall;        // hostSndReverbCall
};

kit sKit;
uint8_t* sAram = nullptr; // the console's auxiliary RAM, made when first used

// Mixing scratch, shared by the channels (each is mixed whole before the next); a mono
// sound uses the first row only.
constexpr int GROUP = 16;
// One pair of rows per lane of a group: carried samples first, then newly decoded ones, indexed by
// the integer part of the lane's play position.
int16_t sScratch[GROUP][2][SCRATCH];
// Per-chunk sums, 32-bit so that many channels can add up before saturate() clips them at output;
// sAccAux feeds the reverb.
int32_t sAccL[SUB_FRAMES], sAccR[SUB_FRAMES], sAccAux[SUB_FRAMES];
int16_t sSideL[SUB_FRAMES], sSideR[SUB_FRAMES]; // one channel's frames before its gains

// Allocated zeroed on first use and never freed, so its contents outlive forget(); a failed
// allocation halts the console.
uint8_t* aram() {
    if (!sAram) {
        sAram = static_cast<uint8_t*>(std::calloc(HOST_SND_ARAM_SIZE, 1));
        if (!sAram)
            OSHalt("cannot allocate the sound kit's auxiliary RAM");
    }
    return sAram;
}

// Returns the kit to power-on state: reverb off, every open stream file closed before the records
// holding them are wiped, then every field zeroed and the defaults set (HOST_SND_CHANNELS slots,
// stereo, 200 ms stream buffers, a listener facing +z with +y up). Data already in auxiliary RAM
// are not cleared, only forgotten.
void forget() {
    static const kit kEmpty{};
    hostSndReverbOff();
    for (FSOUND_STREAM& s : sKit.streams)
        if (s.used && s.fileOpen)
            DVDClose(&s.file);
    sKit = kEmpty;
    sKit.maxChannels = HOST_SND_CHANNELS;
    sKit.speakerMode = FSOUND_SPEAKER_STEREO;
    sKit.streamBufferMs = 200;
    sKit.listenerFwd[2] = 1.0f;
    sKit.listenerTop[1] = 1.0f;
}
// Registers forget() to run at each power-on; the call is made while static objects are
// initialised, and the stored result is not read.
const bool sPowerOnHooked = hostAddPowerOnHook(forget);

// ---------------------------------------------------------------------------------------
// Auxiliary RAM: first fit, 32-byte blocks.

bool auxAlloc(uint32_t bytes, uint32_t* out) {
    // Rounds the size up to 32 bytes (0 takes 32), then walks the sorted blocks from aramBase: cur
    // is the end of the last block passed, and the first gap before a block that holds the size
    // wins; with no such gap the new block goes after the last one if it ends by aramBase +
    // aramSize. Example: blocks {0,64} and {128,32} and a request of 40 bytes (64 once rounded):
    // the gap 64..128 fits, so {64,64} is inserted between them. On failure nothing changes.
    uint64_t size = (static_cast<uint64_t>(bytes) + 31) & ~static_cast<uint64_t>(31);
    if (size == 0)
        size = 32;
    // The table can be full while memory is not.
    if (sKit.blockCount >= MAX_AUX_BLOCKS)
        return false;
    uint64_t cur = sKit.aramBase;
    const uint64_t end = static_cast<uint64_t>(sKit.aramBase) + sKit.aramSize;
    int at = sKit.blockCount;
    for (int i = 0; i < sKit.blockCount; i++) {
        if (sKit.blocks[i].off >= cur + size) {
            at = i;
            break;
        }
        cur = static_cast<uint64_t>(sKit.blocks[i].off) + sKit.blocks[i].size;
    }
    // Only a block placed after the last one needs the bound check: a gap before an existing block
    // lies inside the region already.
    if (at == sKit.blockCount && cur + size > end)
        return false;
    // Moves the later blocks up one place to keep the table sorted.
    for (int i = sKit.blockCount; i > at; i--)
        sKit.blocks[i] = sKit.blocks[i - 1];
    sKit.blocks[at] = auxBlock{static_cast<uint32_t>(cur), static_cast<uint32_t>(size)};
    sKit.blockCount++;
    sKit.auxUsed += static_cast<uint32_t>(size);
    if (sKit.auxUsed > sKit.auxHigh)
        sKit.auxHigh = sKit.auxUsed;
    *out = static_cast<uint32_t>(cur);
    return true;
}

void auxFree(uint32_t off) {
    // Only an exact block start frees anything; any other offset is ignored, and the high-water
    // mark stays as it is.
    for (int i = 0; i < sKit.blockCount; i++) {
        if (sKit.blocks[i].off == off) {
            sKit.auxUsed -= sKit.blocks[i].size;
            for (int j = i; j + 1 < sKit.blockCount; j++)
                sKit.blocks[j] = sKit.blocks[j + 1];
            sKit.blockCount--;
            return;
        }
    }
}

// ---------------------------------------------------------------------------------------
// Handles.

int channelOf(int handle) {
    // Splits a handle into slot index (low SERIAL_SHIFT bits) and serial. A serial of 0 matches
    // any, so a bare index 0..maxChannels - 1 reaches the slot whatever plays there; otherwise the
    // serial must be the slot's current one. Example: (5 << 12) | 3 = 20483 names slot 3 only
    // while its serial is 5; once the slot restarts (serial 6) it gives -1.
    if (handle < 0)
        return -1;
    int idx = handle & ((1 << SERIAL_SHIFT) - 1);
    uint32_t serial = static_cast<uint32_t>(handle) >> SERIAL_SHIFT;
    if (idx >= sKit.maxChannels)
        return -1;
    if (serial != 0 && serial != sKit.ch[idx].serial)
        return -1;
    return idx;
}

channelRec* live(int handle) {
    int i = channelOf(handle);
    // A known slot whose sound has finished counts as not live, so getters return their zero
    // values for it.
    if (i < 0 || !sKit.ch[i].active)
        return nullptr;
    return &sKit.ch[i];
}

int handleOf(int idx) {
    return static_cast<int>((sKit.ch[idx].serial << SERIAL_SHIFT) | static_cast<uint32_t>(idx));
}

void endChannel(channelRec& c) {
    // Unlinks the stream only when the stream's channel field names this very slot. The serial is
    // left as it is, so handles to the slot still match but fail live() until the next start.
    if (c.stream && c.stream->channel >= 0 && &sKit.ch[c.stream->channel] == &c)
        c.stream->channel = -1;
    c.active = false;
    c.paused = false;
    c.sample = nullptr;
    c.stream = nullptr;
}

// Applies `fn` to the channel of a handle, or to every sounding channel for FSOUND_ALL.
template <typename Fn> bool eachChannel(int handle, Fn fn) {
    // With FSOUND_ALL it reports success even when nothing sounds, and paused channels count as
    // sounding; otherwise a dead or outdated handle gives false and fn is not run.
    if (handle == FSOUND_ALL) {
        for (int i = 0; i < sKit.maxChannels; i++)
            if (sKit.ch[i].active)
                fn(sKit.ch[i]);
        return true;
    }
    channelRec* c = live(handle);
    if (!c)
        return false;
    fn(*c);
    return true;
}

int clampInt(int v, int lo, int hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

// Picks the channel for a new sound: the one asked for, else a free one, else the one of
// lowest priority when that is not above the new sound's.
int pickChannel(int want, int priority) {
    // An explicit channel keeps only its index bits: the slot is taken whatever plays there and
    // whatever the priorities, and an index at or past maxChannels fails.
    if (want >= 0) {
        int idx = want & ((1 << SERIAL_SHIFT) - 1);
        return idx < sKit.maxChannels ? idx : -1;
    }
    // Any negative request other than FSOUND_FREE is refused.
    if (want != FSOUND_FREE)
        return -1;
    for (int i = 0; i < sKit.maxChannels; i++)
        if (!sKit.ch[i].active)
            return i;
    // Every slot busy: the first slot of lowest priority is stolen if that priority does not
    // exceed the new sound's. Example: priorities {200, 50, 50} and a new sound of 100 take slot
    // 1; a new sound of 40 gets -1.
    int lowest = -1;
    for (int i = 0; i < sKit.maxChannels; i++)
        if (lowest < 0 || sKit.ch[i].priority < sKit.ch[lowest].priority)
            lowest = i;
    if (lowest >= 0 && sKit.ch[lowest].priority <= priority)
        return lowest;
    return -1;
}

void restartPlayback(channelRec& c) {
    // Puts playback at the sample's start: position 0, both decoders at the sample's initial
    // history, no loop context pending, nothing carried and no fraction. c.sample must already be
    // set.
    const FSOUND_SAMPLE* s = c.sample;
    c.srcPos = 0;
    for (int k = 0; k < 2; k++)
        c.st[k] = hostSndAdpcmState{s->adpcm[k].hist1, s->adpcm[k].hist2};
    c.overrideFrame = -1;
    c.exhausted = false;
    c.carryN = 0;
    c.frac = 0;
}

int startOn(int want, FSOUND_SAMPLE* s, FSOUND_STREAM* stream, bool paused) {
    // The sample's priority decides any stealing. A sound already on the slot is ended first, so
    // its stream loses the link, then the record is rebuilt from zero: 3D position, velocity and
    // send start at 0, while volume, pan, frequency, priority and distances come from the sample's
    // defaults.
    int idx = pickChannel(want, s->priority);
    if (idx < 0)
        return -1;
    channelRec& c = sKit.ch[idx];
    if (c.active)
        endChannel(c);
    // The serial wraps within SERIAL_MASK and skips 0, which channelOf reads as any serial: after
    // 0x7FFFF comes 1.
    uint32_t serial = (c.serial + 1) & SERIAL_MASK;
    c = channelRec{};
    c.serial = serial == 0 ? 1 : serial;
    c.active = true;
    c.paused = paused;
    c.sample = s;
    c.stream = stream;
    c.volume = s->volume;
    c.pan = s->pan;
    c.frequency = s->frequency;
    c.priority = s->priority;
    // A stream's own loop bits win when it has any, otherwise the sample's decide; when both bits
    // are set, LOOP_NORMAL wins.
    unsigned loopBits = stream ? stream->mode : s->mode;
    if (!(loopBits & (SND_MODE_LOOP_OFF | SND_MODE_LOOP_NORMAL)))
        loopBits = s->mode;
    c.loop = (loopBits & SND_MODE_LOOP_NORMAL) ? SND_MODE_LOOP_NORMAL : SND_MODE_LOOP_OFF;
    if (stream && stream->callback)
        c.loop = SND_MODE_LOOP_NORMAL; // the ring plays round and round
    // 3D when either the stream's or the sample's mode asks for HW3D.
    c.is3D = ((stream ? stream->mode | s->mode : s->mode) & SND_MODE_HW3D) != 0;
    c.minDistance = s->minDistance;
    c.maxDistance = s->maxDistance;
    restartPlayback(c);
    // Lets FSOUND_Stream_Stop find the slot the stream plays on.
    if (stream)
        stream->channel = idx;
    return handleOf(idx);
}

// ---------------------------------------------------------------------------------------
// Where a channel's bytes come from: a sample's data in auxiliary RAM, a user-fed stream's
// ring (asking the callback for more as playback leaves a half) or a file stream's window
// (read from the disc when playback leaves it). Null when the disc fails.

void fillHalf(FSOUND_STREAM& st, int half) {
    // Zeroes the half before the callback, so whatever the callback leaves unwritten plays as
    // silence; the callback's return value is not used.
    uint8_t* dst = aram() + st.buffer + static_cast<uint32_t>(half) * st.halfBytes;
    std::memset(dst, 0, st.halfBytes);
    st.callback(&st, dst, static_cast<int>(st.halfBytes), st.userdata);
}

void driveError() {
    // Reads the drive's state at the moment a stream read fell short; END and BUSY are reported as
    // DVD_STATE_FATAL_ERROR instead. The status callback hears of it at once, from inside the mix,
    // and FSOUND_Update passes it on once more to the update callback.
    int32_t status = DVDGetDriveStatus();
    if (status == DVD_STATE_END || status == DVD_STATE_BUSY)
        status = DVD_STATE_FATAL_ERROR;
    sKit.pendingDriveError = status;
    if (sKit.dvdStatus)
        sKit.dvdStatus(status);
}

const uint8_t* sourceBytes(channelRec& c, uint64_t off, uint32_t len) {
    // Returns a pointer to `len` bytes at data offset `off`. A sample's data and a callback ring
    // are addressed directly; the ring's half is judged from `off` alone.
    const FSOUND_SAMPLE* s = c.sample;
    FSOUND_STREAM* st = c.stream;
    if (!st)
        return aram() + s->aux + off;
    if (st->callback) {
        // Moving into the other half refills the half just left. Example: halves of 4096 bytes,
        // playHalf 0 and a read at offset 4100: half 0 goes to the callback, then playHalf becomes
        // 1.
        int half = off >= st->halfBytes ? 1 : 0;
        if (half != st->playHalf) {
            fillHalf(*st, st->playHalf);
            st->playHalf = half;
        }
        return aram() + st->buffer + off;
    }
    // A file stream rereads only when the requested bytes are not all in the window; the new
    // window starts exactly at `off` and holds up to bufferBytes, or what remains of the data.
    if (off < st->winStart || off + len > st->winStart + st->winLen) {
        uint64_t left = st->dataBytes - off;
        uint32_t want = left < st->bufferBytes ? static_cast<uint32_t>(left) : st->bufferBytes;
        int32_t got = DVDReadPrio(&st->file, aram() + st->buffer, static_cast<int32_t>(want),
                                  static_cast<int32_t>(st->dataStart + off), 2);
        // A read that cannot supply the whole request empties the window, so the next attempt
        // reads again, and reports the drive's state.
        if (got < static_cast<int32_t>(len)) {
            st->winLen = 0;
            driveError();
            return nullptr;
        }
        st->winStart = off;
        st->winLen = static_cast<uint32_t>(got);
    }
    return aram() + st->buffer + (off - st->winStart);
}

int16_t pcmAt(const uint8_t* p) {
    // Builds a 16-bit value low byte first, whatever the machine's own order.
    return static_cast<int16_t>(p[0] | (p[1] << 8));
}

// The loop context at a jump back to the loop start.
void wrap(channelRec& c) {
    // Only the position moves for PCM. For DSP-ADPCM each sample is predicted from the two before
    // it, so a jump needs the history stored for the loop start, and the frame holding loopStart
    // takes the stored loop predictor/scale.
    const FSOUND_SAMPLE* s = c.sample;
    c.srcPos = s->loopStart;
    if (s->kind != SND_DATA_ADPCM)
        return;
    // A callback ring asked to continue keeps its running history across this one wrap; the flag
    // is spent here.
    if (c.stream && c.stream->callback && c.stream->continueAtWrap) {
        c.stream->continueAtWrap = false;
        return;
    }
    for (int k = 0; k < s->channels; k++) {
        c.st[k] = hostSndAdpcmState{s->adpcm[k].loopHist1, s->adpcm[k].loopHist2};
        c.overridePS[k] = static_cast<uint8_t>(s->adpcm[k].loopPredScale);
    }
    c.overrideFrame = s->loopStart / DSP_FRAME_SAMPLES;
}

// Takes a sound on until its scratch holds `needed` samples, it has no more (false), or
// what comes next is a run of whole DSP-ADPCM frames in the kit's memory: that run, one per
// channel of the sound, goes into `runs` for the caller to decode (together with other
// sounds' runs) before it takes the sound on again, and the number of runs is returned.
// Jumps back at the loop end, 16-bit PCM, frames cut by a loop point and a stream's frames
// are done here.
int decodeUntilRun(channelRec& c, int16_t* const scr[2], uint32_t& valid, uint32_t needed,
                   hostSndAdpcmRun runs[2]) {
    while (valid < needed) {
        const FSOUND_SAMPLE* s = c.sample;
        const int nch = s->channels;
        // A looping sound runs to loopEnd inclusive, any other to length; a sound of length 0
        // never loops, so it ends at once.
        bool looping = c.loop == SND_MODE_LOOP_NORMAL && s->length > 0;
        uint32_t limit = looping ? s->loopEnd + 1 : s->length;
        // At the limit a looping sound jumps back and goes round again; a sound that does not loop
        // is marked exhausted.
        if (c.srcPos >= limit) {
            if (!looping) {
                c.exhausted = true;
                return 0;
            }
            wrap(c);
            continue;
        }
        if (s->kind == SND_DATA_ADPCM) {
            // Frames hold every channel in turn: channel k of frame f starts at byte (f * nch + k)
            // * DSP_FRAME_BYTES.
            uint32_t frame = c.srcPos / DSP_FRAME_SAMPLES;
            int i0 = static_cast<int>(c.srcPos % DSP_FRAME_SAMPLES);
            uint32_t left = limit - c.srcPos;
            const uint32_t frameBytes = DSP_FRAME_BYTES * static_cast<uint32_t>(nch);
            const uint64_t at = static_cast<uint64_t>(frame) * frameBytes;
            // The loop context applies only if this is the frame wrap() named; either way it is
            // spent now.
            bool useOverride = c.overrideFrame == static_cast<int64_t>(frame);
            c.overrideFrame = -1;
            // The fast path: a sample in memory, at a frame boundary, with a whole frame before
            // the limit. It takes the whole frames up to the limit but no more than cover what is
            // still needed, rounded up to a frame: one sample more than two frames' worth asks for
            // three frames.
            if (!c.stream && i0 == 0 && left >= DSP_FRAME_SAMPLES) {
                uint32_t count = left / DSP_FRAME_SAMPLES;
                uint32_t want = (needed - valid + DSP_FRAME_SAMPLES - 1) / DSP_FRAME_SAMPLES;
                if (count > want)
                    count = want;
                // Each run points at its channel's column of frames (stride frameBytes) and writes
                // straight into the scratch; position and valid count move on now, before
                // decoding, so the caller must decode the runs before anything reads those
                // samples.
                for (int k = 0; k < nch; k++)
                    runs[k] = hostSndAdpcmRun{sAram + s->aux + at + DSP_FRAME_BYTES * k,
                                              frameBytes,
                                              count,
                                              useOverride ? c.overridePS[k] : -1,
                                              s->adpcm[k].coef,
                                              &c.st[k],
                                              scr[k] + valid};
                valid += count * DSP_FRAME_SAMPLES;
                c.srcPos += count * DSP_FRAME_SAMPLES;
                return nch;
            }
            // Otherwise only part of one frame is decoded, from i0 to the frame's end or to the
            // limit if that comes first. Example: i0 = 5 with 3 samples left before the limit
            // gives samples 5, 6 and 7.
            int i1 = left < static_cast<uint32_t>(DSP_FRAME_SAMPLES - i0)
                         ? i0 + static_cast<int>(left)
                         : DSP_FRAME_SAMPLES;
            // Streams go through sourceBytes, which may refill a half or read the disc; a failed
            // read ends the sound.
            const uint8_t* src = c.stream ? sourceBytes(c, at, frameBytes) : sAram + s->aux + at;
            if (!src) {
                c.exhausted = true;
                return 0;
            }
            for (int k = 0; k < nch; k++) {
                const uint8_t* f = src + DSP_FRAME_BYTES * k;
                // A frame's first byte is its own predictor/scale unless the loop context
                // overrides it.
                hostSndAdpcmDecodeFrame(f, useOverride ? c.overridePS[k] : f[0], s->adpcm[k].coef,
                                        c.st[k], i0, i1, scr[k] + valid);
            }
            valid += static_cast<uint32_t>(i1 - i0);
            c.srcPos += static_cast<uint32_t>(i1 - i0);
            continue;
        }
        // PCM: as many samples as are still needed and lie before the limit.
        uint32_t count = limit - c.srcPos;
        if (count > needed - valid)
            count = needed - valid;
        uint32_t frameBytes = 2u * static_cast<uint32_t>(nch);
        // A file stream's window holds at most bufferBytes, so a longer read is cut to fit it.
        if (c.stream && !c.stream->callback && count * frameBytes > c.stream->bufferBytes)
            count = c.stream->bufferBytes / frameBytes;
        const uint8_t* src =
            sourceBytes(c, static_cast<uint64_t>(c.srcPos) * frameBytes, count * frameBytes);
        if (!src) {
            c.exhausted = true;
            return 0;
        }
        if (c.stream) {
            // Streams keep the file's byte order.
            for (uint32_t i = 0; i < count; i++) {
                // Left takes channel 0 and right the last channel; for a mono stream both rows get
                // the same sample.
                scr[0][valid + i] = pcmAt(src + i * frameBytes);
                scr[1][valid + i] = pcmAt(src + i * frameBytes + 2 * (nch - 1));
            }
        } else {
            // Sample data in auxiliary RAM were put in the machine's order at load; a mono sample
            // fills only row 0, the only one its mix reads.
            const int16_t* p = reinterpret_cast<const int16_t*>(src);
            if (nch == 1) {
                std::memcpy(scr[0] + valid, p, count * sizeof(int16_t));
            } else {
                for (uint32_t i = 0; i < count; i++) {
                    scr[0][valid + i] = p[2 * i];
                    scr[1][valid + i] = p[2 * i + 1];
                }
            }
        }
        valid += count;
        c.srcPos += count;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------
// Mixing.

struct gains {
    int32_t l, r, aux; // fixed point, 32768 = 1 (the only value above 32767)
};

int32_t q15(float v) {
    // NaN and values up to 0 give 0, 1 and above give exactly 32768, and anything else rounds but
    // stops at 32767, so 32768 means unity only. Example: 0.5 gives 16384, while 0.99999 rounds to
    // 32768 and is held at 32767.
    if (!(v > 0.0f))
        return 0;
    if (v >= 1.0f)
        return 32768;
    int32_t q = static_cast<int32_t>(v * 32768.0f + 0.5f);
    return q > 32767 ? 32767 : q;
}

float distanceGain(const channelRec& c, float d) {
    float mn = c.minDistance, mx = c.maxDistance;
    // Full gain up to minDistance.
    if (d <= mn)
        return 1.0f;
    // With a rolloff the gain falls as min / (min + rolloff * (d - min)), the distance held at
    // maxDistance when max exceeds min. Example: min 1, rolloff 1, d 4: 1 / (1 + 3) = 0.25. A min
    // of 0 gives 0 anywhere past it.
    if (sKit.rolloff > 0.0f) {
        if (d > mx && mx > mn)
            d = mx;
        float m = mn > 0.0f ? mn : 0.0f;
        float den = m + sKit.rolloff * (d - m);
        return den > 0.0f ? m / den : 0.0f;
    }
    // Without rolloff the gain falls linearly from 1 at minDistance to 0 at maxDistance: min 10,
    // max 30, d 20 gives 0.5. A max not above min silences everything beyond min.
    if (d >= mx || mx <= mn)
        return 0.0f;
    return (mx - d) / (mx - mn);
}

gains channelGains(const channelRec& c) {
    // Volume 0..255 scales the gain linearly; a 3D channel's distance gain multiplies into it.
    float g = c.volume / 255.0f;
    float pan = static_cast<float>(c.pan);
    // A 3D channel's pan is replaced by one from where it lies: the right direction is top ×
    // forward (with the default forward +z and top +y this is +x), and pan = 128 + 127 × the
    // cosine between right and the direction to the sound, so a sound straight to the right pans
    // to 255.
    if (c.is3D) {
        float v[3] = {c.pos[0] - sKit.listenerPos[0], c.pos[1] - sKit.listenerPos[1],
                      c.pos[2] - sKit.listenerPos[2]};
        float d = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        g *= distanceGain(c, d);
        const float* f = sKit.listenerFwd;
        const float* t = sKit.listenerTop;
        float right[3] = {t[1] * f[2] - t[2] * f[1], t[2] * f[0] - t[0] * f[2],
                          t[0] * f[1] - t[1] * f[0]};
        float rl = std::sqrt(right[0] * right[0] + right[1] * right[1] + right[2] * right[2]);
        pan = 128.0f;
        // A sound at the listener's position or a degenerate orientation stays centred.
        if (d > 1e-6f && rl > 1e-6f) {
            float x = (v[0] * right[0] + v[1] * right[1] + v[2] * right[2]) / (d * rl);
            x = x < -1.0f ? -1.0f : x > 1.0f ? 1.0f : x;
            pan = 128.0f + 127.0f * x;
        }
    }
    if (sKit.speakerMode == FSOUND_SPEAKER_MONO)
        pan = 128.0f;
    // One side stays full and the other falls linearly: pan 255 gives left 0 and right 1, pan 64
    // gives left 1 and right 0.5, and 128 keeps both full.
    float panL = pan <= 128.0f ? 1.0f : (255.0f - pan) / 127.0f;
    float panR = pan >= 128.0f ? 1.0f : pan / 128.0f;
    gains out;
    out.l = q15(g * panL);
    out.r = q15(g * panR);
    // The send counts only while the reverb is on.
    float send = hostSndReverbOn() ? c.send / 255.0f : 0.0f;
    // A stereo source sends both sides, each at half.
    out.aux = q15(g * send * (c.sample->channels == 2 ? 0.5f : 1.0f));
    return out;
}

// The inner loops, in two passes (resampleWide() below does both in one where the processor
// has AVX2). First linear interpolation between the decoded samples
// around the play position, one sample per output frame (each side of a stereo sound);
// then each side's gain, added into the accumulators. The second pass works on blocks of 16
// frames (past the end of the first pass's frames it adds zeros), which lets the compiler
// do it several frames at a time.
//
// `frames` frames of the first pass, from play position pos; the frames past them up to the next
// whole 16 are zero.
template <bool Stereo>
uint64_t interpolate(const int16_t* sl, const int16_t* sr, uint64_t pos, uint64_t step,
                     uint32_t frames, int16_t* tl, int16_t* tr) {
    // pos is 32.32 fixed point into the scratch: the high word indexes the sample, and the top 15
    // bits of the low word weight the next one. Example: a fraction of 0x80000000 gives f = 16384,
    // halfway between sl[k] and sl[k + 1]. Sample k + 1 is always read, which is why mixGroup's
    // needed reaches beyond the last index.
    for (uint32_t i = 0; i < frames; i++) {
        uint32_t k = static_cast<uint32_t>(pos >> 32);
        int32_t f = static_cast<int32_t>(static_cast<uint32_t>(pos) >> 17);
        int32_t a = sl[k];
        tl[i] = static_cast<int16_t>(a + (((sl[k + 1] - a) * f) >> 15));
        if (Stereo) {
            int32_t b = sr[k];
            tr[i] = static_cast<int16_t>(b + (((sr[k + 1] - b) * f) >> 15));
        }
        pos += step;
    }
    // The zeros let addScaled work in whole blocks of 16 without adding leftover samples; sSideL
    // and sSideR hold SUB_FRAMES, a multiple of 16.
    uint32_t end = (frames + 15) & ~15u;
    for (uint32_t i = frames; i < end; i++) {
        tl[i] = 0;
        if (Stereo)
            tr[i] = 0;
    }
    return pos;
}

#if defined(__x86_64__)
// Built for AVX2 too (chosen when the program starts), where the blocks of 16 go in one step;
// processors with AVX2 take resampleWide() instead, unless a test asks for the plain mix.
__attribute__((target_clones("avx2", "default")))
#endif
void addScaled(const int16_t* t, int32_t* acc, int32_t g, uint32_t frames) {
    // Adds gain-scaled samples over the frames rounded up to 16; the padding adds 0.
    const uint32_t end = (frames + 15) & ~15u;
    if (g == 0)
        return;
    // A unity gain is added as it is, because 32768 does not fit the 16-bit multiplier below; any
    // smaller gain is multiplied and shifted back by 15.
    if (g >= 32768) {
        for (uint32_t b = 0; b < end; b += 16)
            for (uint32_t j = 0; j < 16; j++)
                acc[b + j] += t[b + j];
        return;
    }
    const int16_t g16 = static_cast<int16_t>(g);
    for (uint32_t b = 0; b < end; b += 16)
        for (uint32_t j = 0; j < 16; j++)
            acc[b + j] += (static_cast<int32_t>(t[b + j]) * g16) >> 15;
}

#if defined(__x86_64__)
// Interpolation and gains in one pass, eight output frames at a time, on processors with
// AVX2: the interpolation of interpolate() and the gains of addScaled() (a gain of
// 32768, multiplied in and shifted back out, leaves the sample as it is; a gain of 0 adds
// nothing), so the same sums bit for bit, without the frames going through memory between
// the two. The frames past the last whole eight go one at a time.
template <bool Stereo>
__attribute__((target("avx2"))) uint64_t resampleWide(const int16_t* sl, const int16_t* sr,
                                                      uint64_t pos, uint64_t step, uint32_t frames,
                                                      const gains& g) {
    // The vector loop advances eight frames per step; the rest go through the scalar loop below.
    const uint32_t whole = frames & ~7u;
    const bool aux = g.aux != 0;
    if (whole > 0) {
        // p0 holds the 64-bit positions of frames 0 to 3 and p1 those of frames 4 to 7; each step
        // adds 8 × step to both.
        __m256i p0 = _mm256_add_epi64(_mm256_set1_epi64x(static_cast<long long>(pos)),
                                      _mm256_setr_epi64x(0, static_cast<long long>(step),
                                                         static_cast<long long>(2 * step),
                                                         static_cast<long long>(3 * step)));
        __m256i p1 = _mm256_add_epi64(p0, _mm256_set1_epi64x(static_cast<long long>(4 * step)));
        const __m256i by8 = _mm256_set1_epi64x(static_cast<long long>(8 * step));
        // Pick the high words (sample indices) or the low words (fractions) of the four 64-bit
        // positions into 32-bit lanes.
        const __m256i highs = _mm256_setr_epi32(1, 3, 5, 7, 1, 3, 5, 7);
        const __m256i lows = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
        const __m256i gl = _mm256_set1_epi32(g.l), gr = _mm256_set1_epi32(g.r);
        const __m256i ga = _mm256_set1_epi32(g.aux);
        // Adds (t × gain) >> 15 into eight accumulators; with t within 16 bits even a gain of
        // 32768 keeps the product within 32 bits.
        auto add = [](int32_t * acc, __m256i t, __m256i gain) __attribute__((target("avx2"))) {
            __m256i* at = reinterpret_cast<__m256i*>(acc);
            _mm256_storeu_si256(
                at, _mm256_add_epi32(_mm256_loadu_si256(at),
                                     _mm256_srai_epi32(_mm256_mullo_epi32(t, gain), 15)));
        };
        for (uint32_t i = 0; i < whole; i += 8) {
            // The two halves are joined so that lane i of k is frame i's index and lane i of f its
            // weight, shifted by 17 as in interpolate().
            const __m256i k = _mm256_inserti128_si256(
                _mm256_permutevar8x32_epi32(p0, highs),
                _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(p1, highs)), 1);
            const __m256i f = _mm256_srli_epi32(
                _mm256_inserti128_si256(
                    _mm256_permutevar8x32_epi32(p0, lows),
                    _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(p1, lows)), 1),
                17);
            // Every result lies between its two samples: it is the 16-bit frame as it stands.
            const __m256i pl = _mm256_i32gather_epi32(reinterpret_cast<const int*>(sl), k, 2);
            // Each gather fetched 32 bits at sample k (scale 2 bytes), so on this little-endian
            // machine the low half is sample k and the high half sample k + 1; both are
            // sign-extended before the same interpolation as interpolate().
            const __m256i al = _mm256_srai_epi32(_mm256_slli_epi32(pl, 16), 16);
            const __m256i bl = _mm256_srai_epi32(pl, 16);
            const __m256i rl = _mm256_add_epi32(
                al, _mm256_srai_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(bl, al), f), 15));
            add(sAccL + i, rl, gl);
            if (Stereo) {
                const __m256i pr = _mm256_i32gather_epi32(reinterpret_cast<const int*>(sr), k, 2);
                const __m256i ar = _mm256_srai_epi32(_mm256_slli_epi32(pr, 16), 16);
                const __m256i br = _mm256_srai_epi32(pr, 16);
                const __m256i rr = _mm256_add_epi32(
                    ar, _mm256_srai_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(br, ar), f), 15));
                add(sAccR + i, rr, gr);
                // Each side of a stereo sound goes to the send at the send gain, as in the plain
                // mix.
                if (aux) {
                    add(sAccAux + i, rl, ga);
                    add(sAccAux + i, rr, ga);
                }
            } else {
                // A mono sound feeds both sides from its one interpolated row.
                add(sAccR + i, rl, gr);
                if (aux)
                    add(sAccAux + i, rl, ga);
            }
            p0 = _mm256_add_epi64(p0, by8);
            p1 = _mm256_add_epi64(p1, by8);
        }
        pos += step * whole;
    }
    // Frames past the last whole eight, one at a time with the same arithmetic.
    for (uint32_t i = whole; i < frames; i++) {
        uint32_t k = static_cast<uint32_t>(pos >> 32);
        int32_t f = static_cast<int32_t>(static_cast<uint32_t>(pos) >> 17);
        int32_t a = sl[k];
        int32_t tl = static_cast<int16_t>(a + (((sl[k + 1] - a) * f) >> 15));
        int32_t tr = tl;
        if (Stereo) {
            int32_t b = sr[k];
            tr = static_cast<int16_t>(b + (((sr[k + 1] - b) * f) >> 15));
        }
        sAccL[i] += (tl * g.l) >> 15;
        sAccR[i] += (tr * g.r) >> 15;
        if (aux) {
            sAccAux[i] += (tl * g.aux) >> 15;
            if (Stereo)
                sAccAux[i] += (tr * g.aux) >> 15;
        }
        pos += step;
    }
    return pos;
}

#endif

bool wideAvailable() {
#if defined(__x86_64__)
    __builtin_cpu_init(); // it may run before the runtime's own start-up has
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}
// Chosen while static objects are initialised; hostSndSetWide can turn it off for tests.
bool sResampleWide = wideAvailable();

// A channel being mixed: its gains, its step and where it stands in its scratch.
struct mixLane {
    channelRec* c;
    gains g;
    // step: source samples per output frame in 32.32; pos: the play position counted from the
    // start of the lane's scratch.
    uint64_t step, pos;
    // valid: samples in the scratch so far; needed: how many the chunk must have.
    uint32_t valid, needed;
};

// Mixes `frames` (at most SUB_FRAMES) of up to GROUP channels into the accumulators: first
// every channel's samples are decoded, the channels' runs of DSP-ADPCM frames together, then
// each is resampled.
void mixGroup(const int* idx, int n, uint32_t frames) {
    mixLane lane[GROUP];
    for (int g = 0; g < n; g++) {
        mixLane& l = lane[g];
        channelRec& c = sKit.ch[idx[g]];
        l.c = &c;
        // Gains are worked out once per chunk, so volume, pan and 3D changes take effect at chunk
        // boundaries.
        l.g = channelGains(c);
        const int freq = clampInt(c.frequency, 1, MAX_FREQUENCY);
        // Example: a channel at half HOST_SND_RATE gets step 0x80000000, half a source sample per
        // output frame.
        l.step = (static_cast<uint64_t>(freq) << 32) / HOST_SND_RATE;
        // The samples carried from the last chunk go first, and the position restarts from the
        // fraction past the first of them.
        for (int k = 0; k < 2; k++)
            std::memcpy(sScratch[g][k], c.carry[k],
                        sizeof(int16_t) * static_cast<size_t>(c.carryN));
        l.valid = static_cast<uint32_t>(c.carryN);
        l.pos = c.frac;
        // Covers every index the chunk's frames read, plus what the next chunk starts on. Example:
        // frac 0, step 1 << 32 and 256 frames give 258.
        l.needed = static_cast<uint32_t>((l.pos + l.step * frames) >> 32) + 2;
    }
    // Every channel's runs of frames are decoded together; a channel that meets a loop point
    // or needs more after its run goes round again.
    hostSndAdpcmRun runs[2 * GROUP];
    // Each pass collects at most two runs per lane; a lane already full returns 0 at once, and the
    // loop ends on the first pass that yields no run.
    for (;;) {
        int nRuns = 0;
        for (int g = 0; g < n; g++) {
            mixLane& l = lane[g];
            int16_t* const scr[2] = {sScratch[g][0], sScratch[g][1]};
            if (!l.c->exhausted)
                nRuns += decodeUntilRun(*l.c, scr, l.valid, l.needed, runs + nRuns);
        }
        if (nRuns == 0)
            break;
        hostSndAdpcmDecodeRuns(runs, nRuns);
    }
    uint32_t run[GROUP];
    for (int g = 0; g < n; g++) {
        mixLane& l = lane[g];
        run[g] = frames;
        if (l.c->exhausted) {
            // Past the last sample the sound has ended; the one before it fades into silence.
            sScratch[g][0][l.valid] = sScratch[g][1][l.valid] = 0;
            sScratch[g][0][l.valid + 1] = sScratch[g][1][l.valid + 1] = 0;
            uint64_t endPos = static_cast<uint64_t>(l.valid) << 32;
            // Frames may play only while their integer position is below valid. Example: valid 10,
            // pos 8.5 and step 1: positions 8.5 and 9.5 play, the second fading toward the zero at
            // 10, so 2 frames.
            uint64_t left = endPos > l.pos ? (endPos - l.pos + l.step - 1) / l.step : 0;
            if (left < run[g])
                run[g] = static_cast<uint32_t>(left);
        }
    }
    for (int g = 0; g < n; g++) {
        mixLane& l = lane[g];
        const int16_t* sl = sScratch[g][0];
        const int16_t* sr = sScratch[g][1];
#if defined(__x86_64__)
        // Both paths give the same sums; the wide one skips the intermediate rows.
        if (sResampleWide) {
            l.pos = l.c->sample->channels == 2
                        ? resampleWide<true>(sl, sr, l.pos, l.step, run[g], l.g)
                        : resampleWide<false>(sl, sr, l.pos, l.step, run[g], l.g);
            continue;
        }
#endif
        if (l.c->sample->channels == 2) {
            l.pos = interpolate<true>(sl, sr, l.pos, l.step, run[g], sSideL, sSideR);
            addScaled(sSideL, sAccL, l.g.l, run[g]);
            addScaled(sSideR, sAccR, l.g.r, run[g]);
            // The aux gain is 0 while the reverb is off, and addScaled then returns at once.
            addScaled(sSideL, sAccAux, l.g.aux, run[g]);
            addScaled(sSideR, sAccAux, l.g.aux, run[g]);
        } else {
            l.pos = interpolate<false>(sl, sr, l.pos, l.step, run[g], sSideL, sSideR);
            addScaled(sSideL, sAccL, l.g.l, run[g]);
            addScaled(sSideL, sAccR, l.g.r, run[g]);
            addScaled(sSideL, sAccAux, l.g.aux, run[g]);
        }
    }
    for (int g = 0; g < n; g++) {
        mixLane& l = lane[g];
        channelRec& c = *l.c;
        uint64_t pos = l.pos;
        // A lane that ran short has played its last sample, so the channel ends in this same
        // chunk.
        if (run[g] < frames) {
            endChannel(c);
            continue;
        }
        // The next chunk starts from the sample at the integer position; up to CARRY samples from
        // there on are kept, and the fraction stays in frac.
        uint32_t k = static_cast<uint32_t>(pos >> 32);
        int left = static_cast<int>(l.valid) - static_cast<int>(k);
        left = left < 0 ? 0 : left > CARRY ? CARRY : left;
        for (int ch = 0; ch < 2; ch++)
            std::memcpy(c.carry[ch], sScratch[g][ch] + k,
                        sizeof(int16_t) * static_cast<size_t>(left));
        c.carryN = left;
        c.frac = static_cast<uint32_t>(pos);
    }
}

int16_t saturate(int32_t v) {
    // Clips a summed value to the 16-bit range.
    return static_cast<int16_t>(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
}

// ---------------------------------------------------------------------------------------
// Loading banks.

bool readAt(DVDFileInfo& f, void* dst, uint64_t bytes, uint64_t at) {
    // Reads `bytes` at file offset `at` in pieces of at most 0x40000000 bytes, because DVDReadPrio
    // takes 32-bit signed sizes and offsets; an offset beyond that range or any short piece fails
    // the whole read.
    uint8_t* p = static_cast<uint8_t*>(dst);
    while (bytes > 0) {
        int32_t piece = bytes > 0x40000000u ? 0x40000000 : static_cast<int32_t>(bytes);
        if (at > 0x7fffffffu || DVDReadPrio(&f, p, piece, static_cast<int32_t>(at), 2) != piece)
            return false;
        p += piece;
        at += static_cast<uint64_t>(piece);
        bytes -= static_cast<uint64_t>(piece);
    }
    return true;
}

// An open bank: its header and section in memory, and where it lies in its file.
struct openBank {
    DVDFileInfo file;
    // The header and the section it announces, as far as the bank reaches.
    std::vector<uint8_t> head;
    hostSndBank bank;
    uint64_t base; // file offset of the bank
};

int openBankAt(const char* path, int offset, int length, openBank& ob) {
    // Negative offsets or lengths fail, as does an offset past the file's end. On success the file
    // stays open and the caller must close ob.file.
    if (!path || offset < 0 || length < 0 || !DVDOpen(path, &ob.file))
        return FSOUND_OPEN_FAILED;
    uint64_t fileLen = ob.file.length;
    if (static_cast<uint64_t>(offset) > fileLen) {
        DVDClose(&ob.file);
        return FSOUND_OPEN_FAILED;
    }
    ob.base = static_cast<uint64_t>(offset);
    uint64_t avail = fileLen - ob.base;
    // The length given may be longer than the bank (never shorter): it only bounds it.
    if (length > 0 && static_cast<uint64_t>(length) < avail)
        avail = static_cast<uint64_t>(length);
    // Up to 24 bytes are read first; hostSndBankHeaderBytes tells from them how long the header
    // is, or 0.
    uint8_t first[24] = {};
    uint64_t firstBytes = avail < 24 ? avail : 24;
    uint32_t headerBytes = 0;
    if (readAt(ob.file, first, firstBytes, ob.base))
        headerBytes = hostSndBankHeaderBytes(first, firstBytes);
    uint64_t sectionEnd = 0;
    if (headerBytes != 0 && firstBytes >= headerBytes) {
        // The section length is the little-endian 32-bit word at bytes 8..11 of the header.
        uint32_t section =
            static_cast<uint32_t>(first[8]) | (static_cast<uint32_t>(first[9]) << 8) |
            (static_cast<uint32_t>(first[10]) << 16) | (static_cast<uint32_t>(first[11]) << 24);
        sectionEnd = headerBytes + static_cast<uint64_t>(section);
    }
    // Only as much as the bank has: a section that runs past it is refused by the reader.
    uint64_t have = sectionEnd > avail ? avail : sectionEnd;
    // A failed first read or an unknown header leaves `have` at the bytes read, so hostSndBankOpen
    // decides on what there is.
    if (have < firstBytes)
        have = firstBytes;
    ob.head.assign(first, first + firstBytes);
    ob.head.resize(have);
    if (have > firstBytes &&
        !readAt(ob.file, ob.head.data() + firstBytes, have - firstBytes, ob.base + firstBytes)) {
        DVDClose(&ob.file);
        return FSOUND_OPEN_FAILED;
    }
    // Opening checks the header against what was read and the bank's length; the walk with no
    // callback then checks every sample entry before anything is loaded.
    hostSndBankError e = hostSndBankOpen(ob.head.data(), have, avail, &ob.bank);
    if (e == SND_BANK_OK)
        e = hostSndBankWalk(ob.bank, nullptr, nullptr);
    if (e != SND_BANK_OK) {
        OSReport("sound: the bank at %s+%d is refused: %s\n", path, offset,
                 hostSndBankErrorText(e));
        DVDClose(&ob.file);
        return FSOUND_OPEN_FAILED;
    }
    return FSOUND_OPEN_READY;
}

void describe(FSOUND_SAMPLE& r, const hostSndBank& b, const hostSndBankSample& s) {
    // Copies one bank sample's settings into a record: frequency held to MAX_FREQUENCY, volume,
    // pan and priority to 0..255, and distances 1 and 1e9 when the bank gives no 3D data. Data
    // location, song and stream links are left to the caller.
    r.used = true;
    std::memcpy(r.name, s.name, sizeof r.name);
    r.kind = b.kind;
    r.channels = static_cast<uint8_t>(s.channels);
    r.mode = s.mode;
    r.length = s.length;
    r.loopStart = s.loopStart;
    r.loopEnd = s.loopEnd;
    r.frequency = static_cast<int>(
        s.frequency > static_cast<uint32_t>(MAX_FREQUENCY) ? MAX_FREQUENCY : s.frequency);
    r.volume = clampInt(s.volume, 0, 255);
    r.pan = clampInt(s.pan, 0, 255);
    r.priority = clampInt(s.priority, 0, 255);
    r.minDistance = s.has3D ? s.minDistance : 1.0f;
    r.maxDistance = s.has3D ? s.maxDistance : 1000000000.0f;
    r.adpcm[0] = s.adpcm[0];
    r.adpcm[1] = s.adpcm[1];
}

void freeSampleRecord(FSOUND_SAMPLE& r) {
    // Ends every channel playing the record, over all HOST_SND_MAX_CHANNELS slots and not only
    // those in use, before its data go; then returns its auxiliary-RAM block and clears the
    // record.
    for (int i = 0; i < HOST_SND_MAX_CHANNELS; i++)
        if (sKit.ch[i].active && sKit.ch[i].sample == &r)
            endChannel(sKit.ch[i]);
    if (r.auxBytes)
        auxFree(r.aux);
    r = FSOUND_SAMPLE{};
}

// The mean of some of a sample's channels, rounded down as a shift would.
int16_t meanOf(const std::vector<int16_t>* chans, int nch, int step, int first, uint32_t i) {
    // Sums channels first, first + step, ... and divides, rounding toward minus infinity for a
    // negative sum: -3 over 2 gives -2.
    int32_t sum = 0, n = 0;
    for (int k = first; k < nch; k += step, n++)
        sum += chans[k][i];
    return static_cast<int16_t>(sum >= 0 ? sum / n : -((-sum + n - 1) / n));
}

// Reads one sample's data into auxiliary RAM: DSP-ADPCM as it is, PCM in this machine's
// byte order. A stereo sample asked to be mono becomes the mean of its sides, and a sample
// of more than two channels is folded to stereo (the even channels to the left, the odd
// ones to the right; or all to one when mono is asked for), as 16-bit PCM.
int loadData(openBank& ob, const hostSndBankSample& s, bool forceMono, FSOUND_SAMPLE& r) {
    // Bytes the bank stores for this sample.
    uint64_t need = hostSndBankDataNeeded(ob.bank.kind, s.length, s.channels);
    const int nch = s.channels;
    // Forced mono on two or more channels gives one channel, more than two gives two, and
    // otherwise the count is kept.
    const int outCh = forceMono && nch >= 2 ? 1 : nch > 2 ? 2 : nch;
    const bool fold = outCh != nch;
    // Folded data are stored as interleaved 16-bit PCM, 2 × outCh bytes per sample.
    uint64_t store = fold ? static_cast<uint64_t>(s.length) * 2 * outCh : need;
    if (store > 0xFFFFFFE0u || !auxAlloc(static_cast<uint32_t>(store), &r.aux))
        return FSOUND_OPEN_NO_MEMORY;
    // Set at once so that a failing read still lets freeSampleRecord return the block.
    r.auxBytes = static_cast<uint32_t>(store);
    uint8_t* dst = aram() + r.aux;
    if (!fold) {
        if (!readAt(ob.file, dst, need, ob.base + s.dataOffset))
            return FSOUND_OPEN_FAILED;
        // PCM is rewritten in place from low-byte-first to the machine's order; DSP-ADPCM stays as
        // read.
        if (r.kind == SND_DATA_PCM16)
            for (uint64_t i = 0; i + 1 < need; i += 2) {
                int16_t v = pcmAt(dst + i);
                std::memcpy(dst + i, &v, 2);
            }
        return FSOUND_OPEN_READY;
    }
    std::vector<uint8_t> raw(need);
    if (!readAt(ob.file, raw.data(), need, ob.base + s.dataOffset))
        return FSOUND_OPEN_FAILED;
    std::vector<int16_t> chans[SND_BANK_MAX_CHANNELS];
    for (int k = 0; k < nch; k++)
        chans[k].resize(s.length + DSP_FRAME_SAMPLES);
    if (r.kind == SND_DATA_ADPCM) {
        hostSndAdpcmState st[SND_BANK_MAX_CHANNELS];
        for (int k = 0; k < nch; k++)
            st[k] = {s.adpcm[k].hist1, s.adpcm[k].hist2};
        // Frames are decoded in file order, each channel with its own coefficients and a running
        // history from the sample's start context.
        uint64_t frames = hostSndAdpcmBytes(s.length) / DSP_FRAME_BYTES;
        for (uint64_t f = 0; f < frames; f++)
            for (int k = 0; k < nch; k++) {
                const uint8_t* p = raw.data() + (f * nch + k) * DSP_FRAME_BYTES;
                hostSndAdpcmDecodeFrame(p, p[0], s.adpcm[k].coef, st[k], 0, DSP_FRAME_SAMPLES,
                                        chans[k].data() + f * DSP_FRAME_SAMPLES);
            }
    } else {
        for (uint32_t i = 0; i < s.length; i++)
            for (int k = 0; k < nch; k++)
                chans[k][i] = pcmAt(raw.data() + 2 * (static_cast<uint64_t>(i) * nch + k));
    }
    for (uint32_t i = 0; i < s.length; i++)
        for (int o = 0; o < outCh; o++) {
            // Mono takes the mean of all channels; stereo puts the even channels on the left and
            // the odd on the right, so four channels give left = mean(0, 2) and right = mean(1,
            // 3).
            int16_t v = outCh == 1 ? meanOf(chans, nch, 1, 0, i) : meanOf(chans, nch, 2, o, i);
            std::memcpy(dst + 2 * (static_cast<uint64_t>(i) * outCh + o), &v, 2);
        }
    // The record now describes 16-bit PCM with the new channel count.
    r.kind = SND_DATA_PCM16;
    r.channels = static_cast<uint8_t>(outCh);
    r.mode = (r.mode & ~uint32_t(SND_MODE_GCADPCM | SND_MODE_8BITS)) | SND_MODE_16BITS;
    if (outCh == 1)
        r.mode = (r.mode & ~uint32_t(SND_MODE_STEREO)) | SND_MODE_MONO;
    return FSOUND_OPEN_READY;
}

// A run of `count` free sample records, or -1.
int freeRun(uint32_t count) {
    // First fit over contiguous free records: with records used, free, free, used, free, free,
    // free, a run of 3 starts at 4. A count of 0 or more than HOST_SND_SAMPLES fails.
    if (count == 0 || count > static_cast<uint32_t>(HOST_SND_SAMPLES))
        return -1;
    int run = 0;
    for (int i = 0; i < HOST_SND_SAMPLES; i++) {
        run = sKit.samples[i].used ? 0 : run + 1;
        if (run == static_cast<int>(count))
            return i - run + 1;
    }
    return -1;
}

// Loads every sample of a bank into records first .. first + count - 1.
int loadSamples(const char* path, int offset, int length, unsigned mode, bool single, int* firstOut,
                int* countOut) {
    // Serves whole songs and, with `single`, banks that must hold exactly one sample. The run is
    // only found free here; describe() marks each record used as it is filled.
    openBank ob;
    int state = openBankAt(path, offset, length, ob);
    if (state != FSOUND_OPEN_READY)
        return state;
    if (single && ob.bank.count != 1) {
        OSReport("sound: the bank at %s+%d is refused: %s\n", path, offset,
                 hostSndBankErrorText(SND_BANK_NOT_SINGLE));
        DVDClose(&ob.file);
        return FSOUND_OPEN_FAILED;
    }
    int first = freeRun(ob.bank.count);
    if (first < 0) {
        DVDClose(&ob.file);
        return FSOUND_OPEN_NO_MEMORY;
    }
    struct ctx {
        openBank* ob;
        int first;
        bool forceMono;
        int state;
        uint32_t done;
    } cx{&ob, first, (mode & SND_MODE_FORCEMONO) != 0, FSOUND_OPEN_READY, 0};
    hostSndBankWalk(
        ob.bank,
        [](void* p, uint32_t i, const hostSndBankSample& s) {
            ctx& c = *static_cast<ctx*>(p);
            FSOUND_SAMPLE& r = sKit.samples[c.first + static_cast<int>(i)];
            describe(r, c.ob->bank, s);
            // Counted before the data load, so a sample whose data fail is freed with the others.
            c.done = i + 1;
            c.state = loadData(*c.ob, s, c.forceMono, r);
            // Returning false stops the walk at the first failure.
            return c.state == FSOUND_OPEN_READY;
        },
        &cx);
    DVDClose(&ob.file);
    if (cx.state != FSOUND_OPEN_READY) {
        for (uint32_t i = 0; i < cx.done; i++)
            freeSampleRecord(sKit.samples[first + static_cast<int>(i)]);
        return cx.state;
    }
    *firstOut = first;
    *countOut = static_cast<int>(ob.bank.count);
    return FSOUND_OPEN_READY;
}

// The kit's loading thread runs while the console's threads wait: an open asked for without
// blocking is done once the console's clock has moved on by a millisecond (a caller that
// sleeps between its looks finds it done), if the next retrace has not done it before.
bool openTimeIsUp(OSTime asked) {
    return hostClockNow() - asked >= OSMillisecondsToTicks(1);
}

void loadSong(FMUSIC_MODULE& m) {
    // A failed load leaves first and count as the fresh record had them (count 0). Marking each
    // record with its song makes FSOUND_Sample_Free refuse it; FMUSIC_FreeSong frees them instead.
    m.state = loadSamples(m.path, m.offset, m.length, m.mode, false, &m.first, &m.count);
    for (int i = 0; i < m.count && m.state == FSOUND_OPEN_READY; i++)
        sKit.samples[m.first + i].song = &m;
}

// ---------------------------------------------------------------------------------------
// Streams.

FSOUND_STREAM* newStream() {
    // Takes the first unused record and clears it; the stream has no slot until it is played.
    for (FSOUND_STREAM& s : sKit.streams)
        if (!s.used) {
            s = FSOUND_STREAM{};
            s.used = true;
            s.channel = -1;
            return &s;
        }
    return nullptr;
}

FSOUND_SAMPLE* newSample() {
    // A single free record, cleared and marked used; data and settings are the caller's to fill.
    int i = freeRun(1);
    if (i < 0)
        return nullptr;
    sKit.samples[i] = FSOUND_SAMPLE{};
    sKit.samples[i].used = true;
    return &sKit.samples[i];
}

// Completes a file stream's open from its recorded path, offset and length; the bank must hold
// exactly one sample of at most two channels. On any failure st.state says why, and the stream
// record stays in use until the caller closes it.
void openFileStream(FSOUND_STREAM& st) {
    openBank ob;
    st.state = openBankAt(st.path, st.offset, st.length, ob);
    if (st.state != FSOUND_OPEN_READY)
        return;
    hostSndBankSample s{};
    if (ob.bank.count != 1) {
        OSReport("sound: the stream at %s+%d is refused: %s\n", st.path, st.offset,
                 hostSndBankErrorText(SND_BANK_NOT_SINGLE));
        st.state = FSOUND_OPEN_FAILED;
    } else {
        // The walk copies the single sample's description and stops after it.
        hostSndBankWalk(
            ob.bank,
            [](void* p, uint32_t, const hostSndBankSample& x) {
                *static_cast<hostSndBankSample*>(p) = x;
                return false;
            },
            &s);
        // A stream is mixed from its ring as it comes; only samples loaded whole are folded
        // down from more than two channels.
        if (s.channels > 2) {
            OSReport("sound: the stream at %s+%d is refused: it has %d channels (at most two "
                     "are streamed)\n",
                     st.path, st.offset, int(s.channels));
            st.state = FSOUND_OPEN_FAILED;
        }
    }
    FSOUND_SAMPLE* r = st.state == FSOUND_OPEN_READY ? newSample() : nullptr;
    if (st.state == FSOUND_OPEN_READY && !r)
        st.state = FSOUND_OPEN_NO_MEMORY;
    if (r) {
        describe(*r, ob.bank, s);
        r->stream = &st;
        st.sample = r;
        // A buffer of the asked length of sound, in whole frames of every channel.
        uint64_t perSample = ob.bank.kind == SND_DATA_ADPCM ? DSP_FRAME_BYTES : 2;
        uint64_t unit = perSample * s.channels;
        // Bytes of 16-bit sound for streamBufferMs. Example: a 32000 Hz stereo sample at 200 ms:
        // 32000 × 200 / 1000 × 2 × 2 = 25600 bytes.
        uint64_t bytes =
            static_cast<uint64_t>(r->frequency) * sKit.streamBufferMs / 1000 * 2u * s.channels;
        if (ob.bank.kind == SND_DATA_ADPCM)
            bytes = bytes * DSP_FRAME_BYTES / (2 * DSP_FRAME_SAMPLES);
        // Held to 4096..262144 bytes, then cut to whole frames of every channel, so the buffer
        // holds whole frames.
        bytes = bytes < 4096 ? 4096 : bytes > 262144 ? 262144 : bytes;
        bytes -= bytes % unit;
        if (!auxAlloc(static_cast<uint32_t>(bytes), &st.buffer)) {
            st.state = FSOUND_OPEN_NO_MEMORY;
        } else {
            st.bufferBytes = static_cast<uint32_t>(bytes);
            st.dataStart = ob.base + s.dataOffset;
            st.dataBytes =
                static_cast<uint32_t>(hostSndBankDataNeeded(ob.bank.kind, s.length, s.channels));
            // Empty window: the first decode reads from the disc.
            st.winLen = 0;
            DVDClose(&ob.file);
            // The stream reads through a file record of its own, which stays where it is.
            st.fileOpen = DVDOpen(st.path, &st.file);
            if (st.fileOpen)
                return;
            // Without its own file record the stream cannot read, so its buffer and sample are
            // given back.
            st.state = FSOUND_OPEN_FAILED;
            auxFree(st.buffer);
            st.bufferBytes = 0;
            r->stream = nullptr;
            freeSampleRecord(*r);
            st.sample = nullptr;
            return;
        }
        // No buffer could be had: the sample record is given back.
        r->stream = nullptr;
        freeSampleRecord(*r);
        st.sample = nullptr;
    }
    // Closes the bank's file on the paths that have not closed it already.
    DVDClose(&ob.file);
}

} // namespace

// ---------------------------------------------------------------------------------------
// Start-up and the whole kit.

float FSOUND_GetVersion() {
    return 3.73f;
}

bool FSOUND_SetAramBlock(uint32_t address, uint32_t size) {
    // Only before FSOUND_Init, not empty and wholly inside the auxiliary RAM; the sum is taken in
    // 64 bits so a large address and size cannot wrap.
    if (sKit.started || size == 0 || static_cast<uint64_t>(address) + size > HOST_SND_ARAM_SIZE)
        return false;
    sKit.aramBase = address;
    sKit.aramSize = size;
    // Marks the block as chosen so FSOUND_Init keeps it; FSOUND_Close forgets it again.
    sKit.aramSet = true;
    return true;
}

bool FSOUND_SetMixer(int) {
    // Any mixer is accepted before Init, and none is recorded.
    return !sKit.started;
}

bool FSOUND_SetMaxHardwareChannels(int max) {
    // Only before Init, from 1 to HOST_SND_MAX_CHANNELS; the value survives FSOUND_Close but not a
    // power-on.
    if (sKit.started || max < 1 || max > HOST_SND_MAX_CHANNELS)
        return false;
    sKit.maxChannels = max;
    return true;
}

bool FSOUND_Init(int mixRate, int, unsigned) {
    // Only the mix rate's sign is checked; the mix itself runs at HOST_SND_RATE.
    if (sKit.started || mixRate <= 0)
        return false;
    if (!sKit.aramSet) {
        sKit.aramBase = 0;
        sKit.aramSize = DEFAULT_ARAM;
    }
    // The auxiliary RAM is made now, so a failed allocation halts at start-up rather than during a
    // load.
    aram();
    sKit.started = true;
    // Its voices move on at every retrace from now on, whether or not the mix goes anywhere.
    hostSndOutputMixEachRetrace();
    return true;
}

void FSOUND_Close() {
    // Streams go first, each freeing its own sample, then songs with their samples, then any
    // records left; the kit then returns to power-on state keeping only maxChannels, so
    // FSOUND_Init must run again before anything plays.
    for (FSOUND_STREAM& s : sKit.streams)
        if (s.used)
            FSOUND_Stream_Close(&s);
    for (FMUSIC_MODULE& m : sKit.songs)
        if (m.used)
            FMUSIC_FreeSong(&m);
    for (FSOUND_SAMPLE& s : sKit.samples)
        if (s.used)
            freeSampleRecord(s);
    int maxChannels = sKit.maxChannels;
    forget();
    sKit.maxChannels = maxChannels;
}

bool FSOUND_SetSpeakerMode(int mode) {
    // In this file only MONO changes the mix (centred pans and a summed output); STEREO and DPL2
    // mix alike.
    if (mode != FSOUND_SPEAKER_MONO && mode != FSOUND_SPEAKER_STEREO && mode != FSOUND_SPEAKER_DPL2)
        return false;
    sKit.speakerMode = mode;
    return true;
}

int FSOUND_GetSpeakerMode() {
    return sKit.speakerMode;
}

bool FSOUND_3D_SetRolloffFactor(float factor) {
    // 0 to 10; NaN fails the first test.
    if (!(factor >= 0.0f) || factor > 10.0f)
        return false;
    sKit.rolloff = factor;
    return true;
}

bool FSOUND_3D_Listener_SetAttributes(const float pos[3], const float vel[3], float fx, float fy,
                                      float fz, float tx, float ty, float tz) {
    // A null position or velocity keeps the old one; the orientation is always replaced and need
    // not be of unit length, since channelGains divides by the lengths.
    for (int i = 0; i < 3; i++) {
        if (pos)
            sKit.listenerPos[i] = pos[i];
        if (vel)
            sKit.listenerVel[i] = vel[i];
    }
    sKit.listenerFwd[0] = fx;
    sKit.listenerFwd[1] = fy;
    sKit.listenerFwd[2] = fz;
    sKit.listenerTop[0] = tx;
    sKit.listenerTop[1] = ty;
    sKit.listenerTop[2] = tz;
    return true;
}

void FSOUND_Update() {
    // A drive error noted during a mix reaches the update callback once, on the caller's thread,
    // and is cleared even when no callback is set.
    if (sKit.pendingDriveError != 0) {
        int status = sKit.pendingDriveError;
        sKit.pendingDriveError = 0;
        if (sKit.dvdUpdate)
            sKit.dvdUpdate(status);
    }
}

bool FSOUND_GetMemoryStats(unsigned* current, unsigned* highwater) {
    // Either pointer may be null.
    if (current)
        *current = sKit.auxUsed;
    if (highwater)
        *highwater = sKit.auxHigh;
    return true;
}

void FSOUND_GC_SetDvdStatusCallback(FSOUND_DVDSTATUSCALLBACK cb) {
    sKit.dvdStatus = cb;
}

void FSOUND_GC_SetUpdateDvdStatusCallback(FSOUND_DVDUPDATECALLBACK cb) {
    sKit.dvdUpdate = cb;
}

// ---------------------------------------------------------------------------------------
// Channels.

int FSOUND_PlaySoundEx(int channel, FSOUND_SAMPLE* sample, void*, bool paused) {
    // Stream samples are refused here; they play through FSOUND_Stream_PlayEx, which links the
    // stream to its slot.
    if (!sKit.started || !sample || !sample->used || sample->stream)
        return -1;
    return startOn(channel, sample, nullptr, paused);
}

bool FSOUND_StopSound(int channel) {
    // With FSOUND_ALL every sounding channel ends, those of streams included.
    return eachChannel(channel, [](channelRec& c) { endChannel(c); });
}

bool FSOUND_SetPaused(int channel, bool paused) {
    // Paused channels are left out of the mix and keep their place.
    return eachChannel(channel, [paused](channelRec& c) { c.paused = paused; });
}

bool FSOUND_GetPaused(int channel) {
    channelRec* c = live(channel);
    return c && c->paused;
}

bool FSOUND_IsPlaying(int channel) {
    return live(channel) != nullptr;
}

bool FSOUND_SetVolume(int channel, int volume) {
    // Values outside 0..255 are held to the range, not refused; the new gain applies from the next
    // chunk.
    volume = clampInt(volume, 0, 255);
    return eachChannel(channel, [volume](channelRec& c) { c.volume = volume; });
}

int FSOUND_GetVolume(int channel) {
    channelRec* c = live(channel);
    return c ? c->volume : 0;
}

bool FSOUND_SetFrequency(int channel, int hz) {
    // Held to 1..MAX_FREQUENCY; the new step applies from the next chunk.
    hz = clampInt(hz, 1, MAX_FREQUENCY);
    return eachChannel(channel, [hz](channelRec& c) { c.frequency = hz; });
}

int FSOUND_GetFrequency(int channel) {
    channelRec* c = live(channel);
    return c ? c->frequency : 0;
}

bool FSOUND_SetPan(int channel, int pan) {
    pan = clampInt(pan, 0, 255);
    return eachChannel(channel, [pan](channelRec& c) { c.pan = pan; });
}

int FSOUND_GetPan(int channel) {
    channelRec* c = live(channel);
    return c ? c->pan : 0;
}

bool FSOUND_SetPriority(int channel, int priority) {
    priority = clampInt(priority, 0, 255);
    return eachChannel(channel, [priority](channelRec& c) { c.priority = priority; });
}

int FSOUND_GetPriority(int channel) {
    channelRec* c = live(channel);
    return c ? c->priority : 0;
}

bool FSOUND_SetLoopMode(int channel, unsigned mode) {
    // A mode without either loop bit is refused, and with both looping wins. The change acts at
    // the next decode: switching looping off lets the sound run on to its length.
    if (!(mode & (SND_MODE_LOOP_OFF | SND_MODE_LOOP_NORMAL)))
        return false;
    unsigned loop = (mode & SND_MODE_LOOP_NORMAL) ? SND_MODE_LOOP_NORMAL : SND_MODE_LOOP_OFF;
    return eachChannel(channel, [loop](channelRec& c) { c.loop = loop; });
}

unsigned FSOUND_GetLoopMode(int channel) {
    channelRec* c = live(channel);
    return c ? c->loop : 0;
}

int FSOUND_GetSubChannel(int channel, int subchannel) {
    // Only subchannel 0 exists: it is the slot index of a live handle, without the serial.
    if (subchannel != 0)
        return -1;
    return live(channel) ? channelOf(channel) : -1;
}

FSOUND_SAMPLE* FSOUND_GetCurrentSample(int channel) {
    channelRec* c = live(channel);
    return c ? c->sample : nullptr;
}

bool FSOUND_3D_SetAttributes(int channel, const float pos[3], const float vel[3]) {
    // Null arrays keep the old values; the new position counts from the next chunk's gains.
    return eachChannel(channel, [pos, vel](channelRec& c) {
        for (int i = 0; i < 3; i++) {
            if (pos)
                c.pos[i] = pos[i];
            if (vel)
                c.vel[i] = vel[i];
        }
    });
}

bool FSOUND_3D_SetMinMaxDistance(int channel, float minDistance, float maxDistance) {
    // Negative or NaN distances fail; a max below min is accepted, and distanceGain handles it.
    if (!(minDistance >= 0.0f) || !(maxDistance >= 0.0f))
        return false;
    return eachChannel(channel, [minDistance, maxDistance](channelRec& c) {
        c.minDistance = minDistance;
        c.maxDistance = maxDistance;
    });
}

bool FSOUND_AUXFX_SetLevels(int channel, int levelA, int) {
    // Level A becomes the send, held to 0..255; the second level is not used.
    int send = clampInt(levelA, 0, 255);
    return eachChannel(channel, [send](channelRec& c) { c.send = send; });
}

bool FSOUND_AUXFX_SetReverbHi(int effect, float time, float preDelay, float coloration,
                              float damping, float crosstalk, float mix) {
    // Only effect 0; the settings go to the reverb, and the call kind is kept for
    // hostSndReverbCall.
    if (effect != 0)
        return false;
    hostSndReverbSet(hostSndReverbSettings{time, preDelay, coloration, damping, crosstalk, mix});
    sKit.reverbCall = 1;
    return true;
}

bool FSOUND_AUXFX_SetReverbHiDpl2(float time, float preDelay, float coloration, float damping,
                                  float mix) {
    // The same reverb with no crosstalk, recorded as kind 2.
    hostSndReverbSet(hostSndReverbSettings{time, preDelay, coloration, damping, 0.0f, mix});
    sKit.reverbCall = 2;
    return true;
}

bool FSOUND_AUXFX_ShutdownEffect(int effect) {
    // Only effect 0.
    if (effect != 0)
        return false;
    hostSndReverbOff();
    sKit.reverbCall = 0;
    return true;
}

// ---------------------------------------------------------------------------------------
// Samples.

FSOUND_SAMPLE* FSOUND_Sample_Load(int index, const char* path, unsigned mode, int offset,
                                  int length) {
    // Only FSOUND_FREE placement is taken; the bank must hold exactly one sample, which lands in
    // the first free record.
    if (!sKit.started || index != FSOUND_FREE)
        return nullptr;
    int first = -1, count = 0;
    if (loadSamples(path, offset, length, mode, true, &first, &count) != FSOUND_OPEN_READY)
        return nullptr;
    return &sKit.samples[first];
}

void FSOUND_Sample_Free(FSOUND_SAMPLE* sample) {
    // Song and stream samples are refused, being freed with their song or stream; channels playing
    // the sample end first.
    if (sample && sample->used && !sample->song && !sample->stream)
        freeSampleRecord(*sample);
}

bool FSOUND_Sample_SetMode(FSOUND_SAMPLE* sample, unsigned mode) {
    if (!sample || !sample->used)
        return false;
    // Only the loop bits and HW3D/HW2D can change; a group the new mode does not mention keeps its
    // old bits, and in a clash LOOP_NORMAL beats LOOP_OFF and HW3D beats HW2D. Example: LOOP_OFF |
    // HW2D given HW3D becomes LOOP_OFF | HW3D. Channels already playing keep the loop and 3D
    // choice they started with.
    const unsigned settable =
        SND_MODE_LOOP_OFF | SND_MODE_LOOP_NORMAL | SND_MODE_HW3D | SND_MODE_HW2D;
    unsigned keep = sample->mode & ~settable;
    if (!(mode & (SND_MODE_LOOP_OFF | SND_MODE_LOOP_NORMAL)))
        keep |= sample->mode & (SND_MODE_LOOP_OFF | SND_MODE_LOOP_NORMAL);
    if (!(mode & (SND_MODE_HW3D | SND_MODE_HW2D)))
        keep |= sample->mode & (SND_MODE_HW3D | SND_MODE_HW2D);
    if ((mode & SND_MODE_LOOP_NORMAL) && (mode & SND_MODE_LOOP_OFF))
        mode &= ~SND_MODE_LOOP_OFF;
    if ((mode & SND_MODE_HW3D) && (mode & SND_MODE_HW2D))
        mode &= ~SND_MODE_HW2D;
    sample->mode = keep | (mode & settable);
    return true;
}

unsigned FSOUND_Sample_GetMode(FSOUND_SAMPLE* sample) {
    return sample && sample->used ? sample->mode : 0;
}

bool FSOUND_Sample_GetDefaults(FSOUND_SAMPLE* sample, int* frequency, int* volume, int* pan,
                               int* priority) {
    if (!sample || !sample->used)
        return false;
    if (frequency)
        *frequency = sample->frequency;
    if (volume)
        *volume = sample->volume;
    if (pan)
        *pan = sample->pan;
    if (priority)
        *priority = sample->priority;
    return true;
}

unsigned FSOUND_Sample_GetLength(FSOUND_SAMPLE* sample) {
    return sample && sample->used ? sample->length : 0;
}

bool FSOUND_Sample_GetLoopPoints(FSOUND_SAMPLE* sample, unsigned* start, unsigned* end) {
    if (!sample || !sample->used)
        return false;
    if (start)
        *start = sample->loopStart;
    if (end)
        *end = sample->loopEnd;
    return true;
}

const char* FSOUND_Sample_GetName(FSOUND_SAMPLE* sample) {
    return sample && sample->used ? sample->name : nullptr;
}

bool FSOUND_GC_Sample_SetGCADPCMInfo(FSOUND_SAMPLE* sample, const hostSndAdpcmInfo* info) {
    // `info` must hold one entry per channel. Coefficients take effect at the next frame decoded,
    // the history only at the next start or loop jump.
    if (!sample || !sample->used || !info || sample->kind != SND_DATA_ADPCM)
        return false;
    for (int k = 0; k < sample->channels; k++)
        sample->adpcm[k] = info[k];
    return true;
}

// ---------------------------------------------------------------------------------------
// Songs.

FMUSIC_MODULE* FMUSIC_LoadSongEx(const char* path, int offset, int length, unsigned mode,
                                 const int*, int) {
    // The path must fit the record. A non-blocking load only records the request: it runs at the
    // next mix (hostSndRunPending) or when FMUSIC_GetOpenState finds a millisecond of console time
    // gone. A blocking load returns the song even when it failed, its state telling.
    if (!sKit.started || !path || std::strlen(path) >= sizeof(FMUSIC_MODULE::path))
        return nullptr;
    for (FMUSIC_MODULE& m : sKit.songs) {
        if (m.used)
            continue;
        m = FMUSIC_MODULE{};
        m.used = true;
        m.first = -1;
        std::snprintf(m.path, sizeof m.path, "%s", path);
        m.offset = offset;
        m.length = length;
        m.mode = mode;
        m.state = FSOUND_OPEN_OPENING;
        m.asked = hostClockNow();
        if (!(mode & SND_MODE_NONBLOCKING))
            loadSong(m);
        return &m;
    }
    // Past the checks above, null only when every song record is in use.
    return nullptr;
}

int FMUSIC_GetOpenState(FMUSIC_MODULE* song) {
    if (!song || !song->used)
        return FSOUND_OPEN_FAILED;
    // Polling may finish the load itself once the console clock has moved a millisecond past the
    // request.
    if (song->state == FSOUND_OPEN_OPENING && openTimeIsUp(song->asked))
        loadSong(*song);
    return song->state;
}

bool FMUSIC_FreeSong(FMUSIC_MODULE* song) {
    if (!song || !song->used)
        return false;
    // Samples exist only for a loaded song; channels playing them end with them.
    if (song->state == FSOUND_OPEN_READY)
        for (int i = 0; i < song->count; i++)
            freeSampleRecord(sKit.samples[song->first + i]);
    *song = FMUSIC_MODULE{};
    return true;
}

FSOUND_SAMPLE* FMUSIC_GetSample(FMUSIC_MODULE* song, int index) {
    if (!song || !song->used || song->state != FSOUND_OPEN_READY || index < 0 ||
        index >= song->count)
        return nullptr;
    return &sKit.samples[song->first + index];
}

int FMUSIC_GetNumSamples(FMUSIC_MODULE* song) {
    return song && song->used && song->state == FSOUND_OPEN_READY ? song->count : 0;
}

// ---------------------------------------------------------------------------------------
// Streams.

bool FSOUND_Stream_SetBufferSize(int ms) {
    // 50 to 2000 ms; applies to file streams opened afterwards.
    if (ms < 50 || ms > 2000)
        return false;
    sKit.streamBufferMs = ms;
    return true;
}

FSOUND_STREAM* FSOUND_Stream_Open(const char* path, unsigned mode, int offset, int length) {
    // A non-blocking open is finished later, as for songs; a blocking one returns the stream
    // whatever its state, and a failed stream must still be closed.
    if (!sKit.started || !path || std::strlen(path) >= sizeof(FSOUND_STREAM::path))
        return nullptr;
    FSOUND_STREAM* st = newStream();
    if (!st)
        return nullptr;
    std::snprintf(st->path, sizeof st->path, "%s", path);
    st->offset = offset;
    st->length = length;
    st->mode = mode;
    st->state = FSOUND_OPEN_OPENING;
    st->asked = hostClockNow();
    if (!(mode & SND_MODE_NONBLOCKING))
        openFileStream(*st);
    return st;
}

FSOUND_STREAM* FSOUND_Stream_Create(FSOUND_STREAMCALLBACK callback, int length, unsigned mode,
                                    int rate, void* userdata) {
    if (!sKit.started || !callback || length <= 0 || rate <= 0)
        return nullptr;
    bool adpcm = (mode & SND_MODE_GCADPCM) != 0;
    int channels = (mode & SND_MODE_STEREO) ? 2 : 1;
    uint32_t unit = (adpcm ? DSP_FRAME_BYTES : 2u) * static_cast<uint32_t>(channels);
    // Each half is the asked length cut to whole frames of every channel. Example: stereo PCM and
    // 4098 bytes: a unit of 4, halves of 4096, a ring of 2048 samples and loopEnd 2047.
    uint32_t half = static_cast<uint32_t>(length) - static_cast<uint32_t>(length) % unit;
    if (half == 0 || half > 0x1000000)
        return nullptr;
    FSOUND_STREAM* st = newStream();
    FSOUND_SAMPLE* s = st ? newSample() : nullptr;
    uint32_t buffer = 0;
    // On any failure both records taken so far are cleared again, leaving nothing in use.
    if (!s || !auxAlloc(2 * half, &buffer)) {
        if (s)
            *s = FSOUND_SAMPLE{};
        if (st)
            *st = FSOUND_STREAM{};
        return nullptr;
    }
    uint32_t frames = 2 * half / unit;
    s->stream = st;
    s->kind = adpcm ? SND_DATA_ADPCM : SND_DATA_PCM16;
    s->channels = static_cast<uint8_t>(channels);
    s->mode = mode | SND_MODE_LOOP_NORMAL;
    // The sample covers the whole ring and loops over it.
    s->length = adpcm ? frames * DSP_FRAME_SAMPLES : frames;
    s->loopStart = 0;
    s->loopEnd = s->length - 1;
    s->frequency = clampInt(rate, 1, MAX_FREQUENCY);
    s->volume = 255;
    s->pan = 128;
    s->priority = 255;
    s->minDistance = 1.0f;
    s->maxDistance = 1000000000.0f;
    st->state = FSOUND_OPEN_READY;
    st->sample = s;
    st->mode = mode;
    st->callback = callback;
    st->userdata = userdata;
    st->halfBytes = half;
    st->buffer = buffer;
    st->bufferBytes = 2 * half;
    return st;
}

int FSOUND_Stream_GetOpenState(FSOUND_STREAM* stream) {
    if (!stream || !stream->used)
        return FSOUND_OPEN_FAILED;
    if (stream->state == FSOUND_OPEN_OPENING && openTimeIsUp(stream->asked))
        openFileStream(*stream);
    return stream->state;
}

int FSOUND_Stream_PlayEx(int channel, FSOUND_STREAM* stream, void*, bool paused) {
    // Playing again first stops the stream where it was; each play starts from the data's
    // beginning.
    if (!sKit.started || !stream || !stream->used || stream->state != FSOUND_OPEN_READY)
        return -1;
    FSOUND_Stream_Stop(stream);
    if (stream->callback) {
        // Both halves are filled before the first sample sounds, and a pending continue flag is
        // dropped.
        stream->continueAtWrap = false;
        fillHalf(*stream, 0);
        fillHalf(*stream, 1);
        stream->playHalf = 0;
    } else {
        stream->winLen = 0;
    }
    return startOn(channel, stream->sample, stream, paused);
}

bool FSOUND_Stream_Stop(FSOUND_STREAM* stream) {
    if (!stream || !stream->used)
        return false;
    if (stream->channel >= 0)
        endChannel(sKit.ch[stream->channel]);
    stream->channel = -1;
    return true;
}

bool FSOUND_Stream_Close(FSOUND_STREAM* stream) {
    if (!stream || !stream->used)
        return false;
    // Stops the slot, closes the file record, returns the ring or window, then frees the sample;
    // the record is cleared for reuse.
    FSOUND_Stream_Stop(stream);
    if (stream->fileOpen)
        DVDClose(&stream->file);
    if (stream->bufferBytes)
        auxFree(stream->buffer);
    if (stream->sample) {
        stream->sample->stream = nullptr;
        freeSampleRecord(*stream->sample);
    }
    *stream = FSOUND_STREAM{};
    return true;
}

FSOUND_SAMPLE* FSOUND_Stream_GetSample(FSOUND_STREAM* stream) {
    return stream && stream->used ? stream->sample : nullptr;
}

bool FSOUND_GC_Stream_SetGCADPCMLoopContext(FSOUND_STREAM* stream) {
    // Only callback streams; the flag lasts until the next wrap.
    if (!stream || !stream->used || !stream->callback)
        return false;
    stream->continueAtWrap = true;
    return true;
}

// ---------------------------------------------------------------------------------------
// Host side.

void hostSndRunPending() {
    // Runs every pending non-blocking load and open now, waiting on the disc; hostSndMix calls it
    // before each mix.
    if (!sKit.started)
        return;
    for (FMUSIC_MODULE& m : sKit.songs)
        if (m.used && m.state == FSOUND_OPEN_OPENING)
            loadSong(m);
    for (FSOUND_STREAM& s : sKit.streams)
        if (s.used && s.state == FSOUND_OPEN_OPENING)
            openFileStream(s);
}

void hostSndMix(int16_t* out, uint32_t frames) {
    hostSndRunPending();
    // Works in chunks of at most SUB_FRAMES frames; `out` receives frames × 2 interleaved values,
    // left first. Before FSOUND_Init it writes silence.
    while (frames > 0) {
        uint32_t n = frames < static_cast<uint32_t>(SUB_FRAMES) ? frames : SUB_FRAMES;
        std::memset(sAccL, 0, sizeof(int32_t) * n);
        std::memset(sAccR, 0, sizeof(int32_t) * n);
        std::memset(sAccAux, 0, sizeof(int32_t) * n);
        if (sKit.started) {
            int idx[GROUP];
            int count = 0;
            // Unpaused sounding channels gather into groups of GROUP; a group is mixed when full
            // or once the last slot has been seen.
            for (int i = 0; i < sKit.maxChannels; i++) {
                const channelRec& c = sKit.ch[i];
                if (c.active && !c.paused)
                    idx[count++] = i;
                if (count == GROUP || (count > 0 && i + 1 == sKit.maxChannels)) {
                    mixGroup(idx, count, n);
                    count = 0;
                }
            }
            // The reverb works on the chunk's send sum together with both sides.
            hostSndReverbRun(sAccAux, sAccL, sAccR, n);
        }
        bool mono = sKit.speakerMode == FSOUND_SPEAKER_MONO;
        for (uint32_t i = 0; i < n; i++) {
            int32_t l = sAccL[i], r = sAccR[i];
            // Mono output is the mean of both sides, halved by a shift.
            if (mono)
                l = r = (l + r) >> 1;
            out[2 * i] = saturate(l);
            out[2 * i + 1] = saturate(r);
        }
        out += 2 * n;
        frames -= n;
    }
}

uint32_t hostSndSampleDecode(FSOUND_SAMPLE* s, int channel, uint32_t first, uint32_t count,
                             int16_t* out) {
    // Decodes part of one channel of a loaded sample to 16-bit, outside the mix. Stream samples, a
    // bad channel or a start past the end give 0, and the count is cut at the sample's end.
    if (!s || !s->used || s->stream || channel < 0 || channel >= s->channels || first >= s->length)
        return 0;
    if (count > s->length - first)
        count = s->length - first;
    const uint8_t* data = aram() + s->aux;
    if (s->kind == SND_DATA_PCM16) {
        for (uint32_t i = 0; i < count; i++)
            std::memcpy(&out[i],
                        data + 2 * ((first + static_cast<uint64_t>(i)) * s->channels +
                                    static_cast<uint64_t>(channel)),
                        2);
        return count;
    }
    // DSP-ADPCM is decoded from the sample's start on each call, since the history carries from
    // frame to frame; samples before `first` are decoded and dropped, so a first of 20 still
    // decodes from frame 0.
    hostSndAdpcmState st{s->adpcm[channel].hist1, s->adpcm[channel].hist2};
    int16_t frame[DSP_FRAME_SAMPLES];
    uint32_t done = 0;
    for (uint32_t f = 0; done < count; f++) {
        const uint8_t* p =
            data + (static_cast<uint64_t>(f) * s->channels + channel) * DSP_FRAME_BYTES;
        hostSndAdpcmDecodeFrame(p, p[0], s->adpcm[channel].coef, st, 0, DSP_FRAME_SAMPLES, frame);
        for (uint32_t i = 0; i < DSP_FRAME_SAMPLES && done < count; i++) {
            uint32_t at = f * DSP_FRAME_SAMPLES + i;
            if (at >= first)
                out[done++] = frame[i];
        }
    }
    return count;
}

int hostSndSampleChannels(FSOUND_SAMPLE* sample) {
    return sample && sample->used ? sample->channels : 0;
}

void hostSndSetWide(bool wide) {
    // The wide resampler only where the processor has AVX2; the request passes to the ADPCM
    // decoder as asked.
    sResampleWide = wide && wideAvailable();
    hostSndAdpcmSetWide(wide);
}

int hostSndReverbCall() {
    // 0 while the reverb is off, whatever was last set.
    return hostSndReverbOn() ? sKit.reverbCall : 0;
}

void hostSndReset() {
    // The same as a power-on: channels, samples, songs and streams are dropped and stream files
    // closed, while the auxiliary RAM stays allocated.
    forget();
}
