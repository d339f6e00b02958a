/*
 * Implements the movie kit on FFmpeg. openBytes takes a movie's bytes, from memory or a disc
 * range, and openMovie demuxes them through readBytes and seekBytes, keeping every video packet
 * and decoding the chosen sound stream whole into pcm. BinkDoFrame decodes the frame FrameNum
 * names on demand through decodeFrame, which replays packets from the start when asked for a frame
 * at or before the last one decoded, and BinkCopyToBufferRect copies the RGBA picture out. Timing
 * lives only in start and framesDone: BinkWait reads them through nextDue, and BinkPause shifts
 * them. The BINK record and the picture come from the allocator set by BinkSetMemory, and the
 * file-scope settings are reset by a power-on hook.
 */
#include "host/fmv/hostFmv.h"

#include "host/fmv/hostFmvLibs.h"

#include "host/dvd/hostDvd.h"
#include "host/os/hostOS.h"
#include "host/snd/hostSnd.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Set only as a pair by BinkSetMemory; while they are null, kitAlloc and kitFree use the C heap.
BinkMemAlloc sAlloc = nullptr;
BinkMemFree sFree = nullptr;
// The sound-stream index BINK_SNDTRACK picks, taken from the first id given to BinkSetSoundTrack.
uint32_t sTrack = 0;
// Movies opened successfully and not yet closed; openBytes raises it and BinkClose lowers it.
int sOpen = 0;
std::string sLastFailure; // the movie whose failure was reported last

[[maybe_unused]] void* kitAlloc(uint32_t size) { // unused without FFmpeg
    return sAlloc ? sAlloc(size) : std::malloc(size);
}

// A block must go back to the allocator it came from; kitAlloc and kitFree both read sAlloc and
// sFree at the time of the call.
void kitFree(void* p) {
    if (!p)
        return;
    if (sFree)
        sFree(p);
    else
        std::free(p);
}

// One line per failing movie: a movie that fails again at once (the player retries its
// opens) is not reported twice.
void reportFailure(const char* name, const char* reason) {
    // The key joins name and reason, e.g. "a.bik: read error", so the same movie failing for a new
    // reason is still printed.
    std::string key = std::string(name ? name : "?") + ": " + reason;
    if (key == sLastFailure)
        return;
    sLastFailure = key;
    std::fprintf(stderr, "movie %s\n", key.c_str());
}

// Runs at power-on: drops the custom allocator, the chosen track and the remembered failure.
void forget() {
    sAlloc = nullptr;
    sFree = nullptr;
    sTrack = 0;
    sLastFailure.clear();
}
// The hook is registered during static initialisation, so no caller has to install it.
const bool sPowerOnHooked = hostAddPowerOnHook(forget);

// Caps on a picture's side, on the packets kept and on the decoded samples, bounding what one
// movie file can make the host allocate.
constexpr uint32_t MAX_SIDE = 4096;
constexpr size_t MAX_PACKETS = 200000;
// Counted in int16 samples, two for each stereo frame.
constexpr size_t MAX_PCM = size_t(HOST_SND_RATE) * 2 * 60 * 20; // twenty minutes of stereo
constexpr int STREAM_HALF_BYTES = 4800 * 4;                     // 100 ms of stereo

} // namespace

// Per-movie state behind BINK::impl: the file bytes and read position, the last picture, the
// decoded sound and its stream, and the clock. It is freed only by destroy.
struct hostFmvMovie {
    std::string name;
    std::vector<uint8_t> bytes;
    // Read offset into bytes, moved by readBytes and seekBytes.
    size_t pos = 0;
    uint8_t* picture = nullptr; // Width x Height RGBA, from the kit's memory
    bool havePicture = false;
    // Set by the first frame that fails, so a movie prints at most one such line.
    bool reportedDecode = false;
    std::vector<int16_t> pcm; // the sound track, stereo at the kit's rate
    size_t pcmPos = 0;        // in samples (two a frame)
    FSOUND_STREAM* stream = nullptr;
    int channel = -1;
    int volume = 255;
    bool started = false;
    OSTime start = 0;        // when the first frame was decoded (moved on by pauses)
    // Counts BinkDoFrame calls, not frame numbers, so nextDue advances even when a frame is
    // repeated or skipped.
    uint64_t framesDone = 0; // frames decoded so far
    OSTime pausedAt = 0;
#if QV27_HAVE_FFMPEG
    AVFormatContext* fmt = nullptr;
    AVIOContext* avio = nullptr;
    AVCodecContext* video = nullptr;
    AVFrame* frame = nullptr;
    SwsContext* sws = nullptr;
    int videoStream = -1;
    std::vector<AVPacket*> packets; // the video stream's packets in file order
    size_t nextPacket = 0;
    uint32_t decoded = 0; // frames the decoder has given since it started over
    // Set once the null packet has been sent; after that, an EAGAIN from the decoder means no more
    // frames will come.
    bool drained = false;
#endif
};

// Loads and then releases the libraries at once, so a true answer leaves no hold behind.
bool hostFmvAvailable() {
    if (!hostFmvLibsAcquire())
        return false;
    hostFmvLibsRelease();
    return true;
}

void BinkSetMemory(BinkMemAlloc alloc, BinkMemFree free) {
    // A pair with either half missing is treated as no allocator.
    sAlloc = alloc && free ? alloc : nullptr;
    sFree = alloc && free ? free : nullptr;
}

void BinkSetSoundSystem(BinkAramAlloc, BinkAramFree) {}

void BinkSetSoundTrack(uint32_t count, const uint32_t* trackIds) {
    // Only the first id is kept; an empty list gives track 0.
    sTrack = count > 0 && trackIds ? trackIds[0] : 0;
}

int hostFmvOpenCount() {
    return sOpen;
}

int hostFmvSoundChannel(HBINK bink) {
    // -1 while no sound is playing, as before the first BinkDoFrame.
    return bink && bink->impl ? bink->impl->channel : -1;
}

namespace {

// Also called from openBytes on half-opened movies, so each field may still be unset. The sound
// stream is stopped before the record is deleted, because streamFeed reads pcm through it.
void destroy(BINK* b) {
    if (!b)
        return;
    hostFmvMovie* m = b->impl;
    if (m) {
        if (m->stream) {
            FSOUND_Stream_Stop(m->stream);
            FSOUND_Stream_Close(m->stream);
        }
#if QV27_HAVE_FFMPEG
        for (AVPacket*& p : m->packets)
            ffmpeg.av_packet_free(&p);
        ffmpeg.sws_freeContext(m->sws);
        ffmpeg.av_frame_free(&m->frame);
        ffmpeg.avcodec_free_context(&m->video);
        if (m->fmt)
            ffmpeg.avformat_close_input(&m->fmt);
        if (m->avio) {
            // The AVIO buffer is freed through the context's field, since FFmpeg may have replaced
            // the buffer it was given.
            ffmpeg.av_freep(&m->avio->buffer);
            ffmpeg.avio_context_free(&m->avio);
        }
#endif
        kitFree(m->picture);
        delete m;
        hostFmvLibsRelease(); // the hold the movie took when it opened
    }
    kitFree(b);
}

#if QV27_HAVE_FFMPEG

// FFmpeg's read callback: copies up to size bytes from pos and reports end of file once pos
// reaches the end, never reading past bytes.
int readBytes(void* opaque, uint8_t* buf, int size) {
    hostFmvMovie* m = static_cast<hostFmvMovie*>(opaque);
    if (size <= 0 || m->pos >= m->bytes.size())
        return AVERROR_EOF;
    size_t n = m->bytes.size() - m->pos;
    if (n > static_cast<size_t>(size))
        n = static_cast<size_t>(size);
    std::memcpy(buf, m->bytes.data() + m->pos, n);
    m->pos += n;
    return static_cast<int>(n);
}

// FFmpeg's seek callback. AVSEEK_SIZE asks only for the length; any other seek must land within
// [0, size], e.g. SEEK_END with offset -10 on 1000 bytes sets pos to 990.
int64_t seekBytes(void* opaque, int64_t offset, int whence) {
    hostFmvMovie* m = static_cast<hostFmvMovie*>(opaque);
    const int64_t size = static_cast<int64_t>(m->bytes.size());
    if (whence & AVSEEK_SIZE)
        return size;
    int64_t base;
    switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET:
        base = 0;
        break;
    case SEEK_CUR:
        base = static_cast<int64_t>(m->pos);
        break;
    case SEEK_END:
        base = size;
        break;
    default:
        return AVERROR(EINVAL);
    }
    // Checks base + offset for signed overflow before computing it.
    if ((offset > 0 && base > INT64_MAX - offset))
        return AVERROR(EINVAL);
    const int64_t to = base + offset;
    if (to < 0 || to > size)
        return AVERROR(EINVAL);
    m->pos = static_cast<size_t>(to);
    return to;
}

// Returns an opened decoder for the stream, or null: avcodec_free_context nulls c on failure, so
// one return serves both cases.
AVCodecContext* openDecoder(AVStream* st) {
    const AVCodec* codec = ffmpeg.avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec)
        return nullptr;
    AVCodecContext* c = ffmpeg.avcodec_alloc_context3(codec);
    if (!c)
        return nullptr;
    // One thread: the same pictures whatever the machine.
    c->thread_count = 1;
    c->flags |= AV_CODEC_FLAG_BITEXACT;
    if (ffmpeg.avcodec_parameters_to_context(c, st->codecpar) < 0 ||
        ffmpeg.avcodec_open2(c, codec, nullptr) < 0)
        ffmpeg.avcodec_free_context(&c);
    return c;
}

// Decodes the whole sound stream into stereo 16-bit samples at the kit's rate.
void decodeSound(hostFmvMovie* m, AVCodecContext* dec, const std::vector<AVPacket*>& packets) {
    AVChannelLayout in{};
    // Refuses streams with no channels, more than eight, or no sample rate before building the
    // resampler.
    if (dec->ch_layout.nb_channels <= 0 || dec->ch_layout.nb_channels > 8 || dec->sample_rate <= 0)
        return;
    // An unspecified order is given the default layout for its channel count so the resampler can
    // be set up.
    if (dec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        ffmpeg.av_channel_layout_default(&in, dec->ch_layout.nb_channels);
    else if (ffmpeg.av_channel_layout_copy(&in, &dec->ch_layout) < 0)
        return;
    AVChannelLayout out = AV_CHANNEL_LAYOUT_STEREO;
    SwrContext* swr = nullptr;
    if (ffmpeg.swr_alloc_set_opts2(&swr, &out, AV_SAMPLE_FMT_S16, HOST_SND_RATE, &in,
                                   dec->sample_fmt, dec->sample_rate, 0, nullptr) < 0 ||
        ffmpeg.swr_init(swr) < 0) {
        ffmpeg.swr_free(&swr);
        ffmpeg.av_channel_layout_uninit(&in);
        return;
    }
    AVFrame* f = ffmpeg.av_frame_alloc();
    // take appends one frame's converted samples; a null fr drains what the resampler still holds.
    auto take = [&](const AVFrame* fr) {
        if (fr && (fr->ch_layout.nb_channels != in.nb_channels ||
                   fr->sample_rate != dec->sample_rate || fr->format != dec->sample_fmt))
            return; // the stream changed its kind mid-way: not this track's sound
        // want is counted in stereo frames and pcm grows by two samples for each, e.g. want 1024
        // reserves 2048 int16, which is then cut back to what swr_convert gave.
        const int want = ffmpeg.swr_get_out_samples(swr, fr ? fr->nb_samples : 0);
        // A frame that would pass MAX_PCM is dropped whole.
        if (want <= 0 || m->pcm.size() + size_t(want) * 2 > MAX_PCM)
            return;
        const size_t at = m->pcm.size();
        m->pcm.resize(at + size_t(want) * 2);
        uint8_t* dst = reinterpret_cast<uint8_t*>(m->pcm.data() + at);
        const int got = ffmpeg.swr_convert(
            swr, &dst, want, fr ? const_cast<const uint8_t**>(fr->extended_data) : nullptr,
            fr ? fr->nb_samples : 0);
        m->pcm.resize(at + size_t(got > 0 ? got : 0) * 2);
    };
    for (AVPacket* p : packets) {
        // A packet the decoder refuses is skipped; the packets after it still decode.
        if (ffmpeg.avcodec_send_packet(dec, p) < 0)
            continue;
        while (ffmpeg.avcodec_receive_frame(dec, f) == 0)
            take(f);
    }
    // The null packet makes the decoder give up its last frames; take(nullptr) then flushes the
    // resampler.
    ffmpeg.avcodec_send_packet(dec, nullptr);
    while (ffmpeg.avcodec_receive_frame(dec, f) == 0)
        take(f);
    take(nullptr);
    ffmpeg.av_frame_free(&f);
    ffmpeg.swr_free(&swr);
    ffmpeg.av_channel_layout_uninit(&in);
}

// The reason the movie cannot be played, or null.
const char* openMovie(BINK* b, hostFmvMovie* m, uint32_t flags) {
    constexpr int AVIO_BUFFER = 4096;
    uint8_t* buf = static_cast<uint8_t*>(ffmpeg.av_malloc(AVIO_BUFFER));
    if (!buf)
        return "out of memory";
    // Read-only custom I/O over m->bytes: there is no write callback.
    m->avio = ffmpeg.avio_alloc_context(buf, AVIO_BUFFER, 0, m, readBytes, nullptr, seekBytes);
    if (!m->avio) {
        ffmpeg.av_free(buf);
        return "out of memory";
    }
    m->fmt = ffmpeg.avformat_alloc_context();
    if (!m->fmt)
        return "out of memory";
    m->fmt->pb = m->avio;
    // The custom-I/O flag keeps FFmpeg from freeing pb, which destroy frees itself.
    m->fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
    if (ffmpeg.avformat_open_input(&m->fmt, nullptr, nullptr, nullptr) < 0) {
        m->fmt = nullptr; // freed by the failed open
        return "not a movie FFmpeg can read";
    }
    if (ffmpeg.avformat_find_stream_info(m->fmt, nullptr) < 0)
        return "no streams found";
    // Every stream starts discarded; only the video stream and the chosen sound stream are
    // switched back on, so av_read_frame skips the rest.
    for (unsigned i = 0; i < m->fmt->nb_streams; i++)
        m->fmt->streams[i]->discard = AVDISCARD_ALL;
    m->videoStream = ffmpeg.av_find_best_stream(m->fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (m->videoStream < 0)
        return "no pictures";
    AVStream* vs = m->fmt->streams[m->videoStream];
    vs->discard = AVDISCARD_DEFAULT;
    const AVCodecParameters* vp = vs->codecpar;
    if (vp->width <= 0 || vp->height <= 0 || uint32_t(vp->width) > MAX_SIDE ||
        uint32_t(vp->height) > MAX_SIDE)
        return "bad picture size";
    m->video = openDecoder(vs);
    if (!m->video)
        return "no decoder for its pictures";

    // Sound tracks: the file's sound streams in order.
    std::vector<int> tracks;
    for (unsigned i = 0; i < m->fmt->nb_streams; i++)
        if (m->fmt->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            tracks.push_back(static_cast<int>(i));
    int soundStream = -1;
    // BINK_NOSOUND takes precedence over BINK_SNDTRACK. BINK_SNDTRACK with sTrack 2 in a file of
    // two sound streams chooses none.
    if (flags & BINK_NOSOUND)
        soundStream = -1;
    else if (flags & BINK_SNDTRACK)
        soundStream = sTrack < tracks.size() ? tracks[sTrack] : -1;
    else
        soundStream = tracks.empty() ? -1 : tracks[0];
    AVCodecContext* sound = soundStream >= 0 ? openDecoder(m->fmt->streams[soundStream]) : nullptr;
    if (sound)
        m->fmt->streams[soundStream]->discard = AVDISCARD_DEFAULT;

    std::vector<AVPacket*> soundPackets;
    AVPacket* pkt = ffmpeg.av_packet_alloc();
    // Reads the whole file once, cloning the packets it keeps, and stops at MAX_PACKETS counted
    // across both streams.
    while (pkt && ffmpeg.av_read_frame(m->fmt, pkt) >= 0) {
        if (m->packets.size() + soundPackets.size() >= MAX_PACKETS) {
            ffmpeg.av_packet_unref(pkt);
            break;
        }
        if (pkt->stream_index == m->videoStream)
            m->packets.push_back(ffmpeg.av_packet_clone(pkt));
        else if (sound && pkt->stream_index == soundStream)
            soundPackets.push_back(ffmpeg.av_packet_clone(pkt));
        ffmpeg.av_packet_unref(pkt);
    }
    ffmpeg.av_packet_free(&pkt);
    // The sound is decoded here once and its decoder and packets are freed; only the video packets
    // stay with the movie.
    if (sound)
        decodeSound(m, sound, soundPackets);
    for (AVPacket*& p : soundPackets)
        ffmpeg.av_packet_free(&p);
    ffmpeg.avcodec_free_context(&sound);
    if (m->packets.empty())
        return "no pictures";

    m->frame = ffmpeg.av_frame_alloc();
    // Four bytes a pixel. MAX_SIDE keeps width * height * 4 within 32 bits: 4096 * 4096 * 4 =
    // 67108864.
    m->picture = static_cast<uint8_t*>(kitAlloc(uint32_t(vp->width) * uint32_t(vp->height) * 4));
    if (!m->frame || !m->picture)
        return "out of memory";
    // Cleared so the picture holds defined bytes before any frame is decoded into it.
    std::memset(m->picture, 0, size_t(vp->width) * size_t(vp->height) * 4);

    // Uses the average rate first, then the stream's base rate, and falls back to 30/1 when
    // neither is usable or the integer rate exceeds 240; 30000/1001 counts as 29 and passes.
    AVRational rate = vs->avg_frame_rate;
    if (rate.num <= 0 || rate.den <= 0)
        rate = vs->r_frame_rate;
    if (rate.num <= 0 || rate.den <= 0 || rate.num / rate.den > 240)
        rate = AVRational{30, 1};
    b->Width = uint32_t(vp->width);
    b->Height = uint32_t(vp->height);
    // Each video packet counts as one frame.
    b->Frames = static_cast<uint32_t>(m->packets.size());
    b->FrameRate = uint32_t(rate.num);
    b->FrameRateDiv = uint32_t(rate.den);
    // NumTracks is 1 whenever a sound stream was chosen, even if its decoder did not open.
    b->NumTracks = sound || soundStream >= 0 ? 1 : 0;
    if ((flags & BINK_SNDTRACK) && soundStream < 0)
        b->NumTracks = 0;
    return nullptr;
}

// Puts frame `n` (1-based) of the movie into its picture.
bool decodeFrame(hostFmvMovie* m, uint32_t n, uint32_t width, uint32_t height) {
    // Going back, or asking again for the frame decoded last, flushes the decoder and replays from
    // the first packet: with decoded 5 and n 3, frames 1 to 3 are decoded again.
    if (n <= m->decoded) {
        ffmpeg.avcodec_flush_buffers(m->video);
        m->nextPacket = 0;
        m->decoded = 0;
        m->drained = false;
    }
    while (m->decoded < n) {
        int r = ffmpeg.avcodec_receive_frame(m->video, m->frame);
        if (r == 0) {
            m->decoded++;
            // Frames before n are decoded and thrown away, so a jump forward costs every frame in
            // between.
            if (m->decoded < n) {
                ffmpeg.av_frame_unref(m->frame);
                continue;
            }
            // A frame whose size differs from the opened size is not converted, and the last
            // picture stays.
            bool ok = m->frame->width == int(width) && m->frame->height == int(height) &&
                      m->frame->format >= 0;
            if (ok) {
                // Input and output sizes match, so point sampling only converts the pixel format;
                // the cached context is reused while the input format stays the same.
                m->sws = ffmpeg.sws_getCachedContext(
                    m->sws, int(width), int(height), AVPixelFormat(m->frame->format), int(width),
                    int(height), AV_PIX_FMT_RGBA, SWS_POINT | SWS_BITEXACT | SWS_ACCURATE_RND,
                    nullptr, nullptr, nullptr);
                uint8_t* dst[4] = {m->picture, nullptr, nullptr, nullptr};
                int stride[4] = {int(width) * 4, 0, 0, 0};
                ok = m->sws && ffmpeg.sws_scale(m->sws, m->frame->data, m->frame->linesize, 0,
                                                int(height), dst, stride) == int(height);
            }
            ffmpeg.av_frame_unref(m->frame);
            if (ok)
                m->havePicture = true;
            return ok;
        }
        // Any result other than EAGAIN, or EAGAIN after draining, means frame n will not come.
        if (r != AVERROR(EAGAIN) || m->drained)
            return false;
        if (m->nextPacket < m->packets.size()) {
            // A damaged packet is left out; the frames after it still come.
            ffmpeg.avcodec_send_packet(m->video, m->packets[m->nextPacket++]);
        } else {
            // With the packets used up, the null packet asks the decoder for the frames it still
            // holds.
            ffmpeg.avcodec_send_packet(m->video, nullptr);
            m->drained = true;
        }
    }
    return false;
}

#endif

// Sound callback: length is in bytes, so want is a count of int16 samples. Once the track ends,
// the rest of the buffer is filled with silence, and returning true keeps the stream running.
bool streamFeed(FSOUND_STREAM*, void* buffer, int length, void* userdata) {
    hostFmvMovie* m = static_cast<hostFmvMovie*>(userdata);
    int16_t* out = static_cast<int16_t*>(buffer);
    const size_t want = static_cast<size_t>(length) / 2;
    size_t n = 0;
    if (m->pcmPos < m->pcm.size()) {
        n = m->pcm.size() - m->pcmPos;
        if (n > want)
            n = want;
        std::memcpy(out, m->pcm.data() + m->pcmPos, n * 2);
        m->pcmPos += n;
    }
    std::memset(out + n, 0, (want - n) * 2);
    return true;
}

void startSound(hostFmvMovie* m) {
    // Starts at most once per movie, and not at all when there is no decoded sound.
    if (m->stream || m->pcm.empty())
        return;
    m->stream = FSOUND_Stream_Create(streamFeed, STREAM_HALF_BYTES,
                                     SND_MODE_16BITS | SND_MODE_STEREO, HOST_SND_RATE, m);
    if (!m->stream)
        return;
    // Started paused so the volume is set before anything is heard, then unpaused.
    m->channel = FSOUND_Stream_PlayEx(FSOUND_FREE, m->stream, nullptr, true);
    if (m->channel >= 0) {
        FSOUND_SetVolume(m->channel, m->volume);
        FSOUND_SetPaused(m->channel, false);
    }
}

// Shared open path: it takes a library hold that destroy gives back, so every failure after the
// hold either goes through destroy or releases the hold directly.
HBINK openBytes(std::vector<uint8_t>&& bytes, uint32_t flags, const char* name) {
#if QV27_HAVE_FFMPEG
    if (!hostFmvLibsAcquire())
        return nullptr; // the loader has said what is missing
    BINK* b = static_cast<BINK*>(kitAlloc(sizeof(BINK)));
    if (!b) {
        hostFmvLibsRelease();
        reportFailure(name, "out of memory");
        return nullptr;
    }
    *b = BINK{};
    b->impl = new hostFmvMovie;
    b->impl->name = name ? name : "";
    b->impl->bytes = std::move(bytes);
    // Silences FFmpeg's own log; failures are reported through reportFailure alone.
    ffmpeg.av_log_set_level(AV_LOG_QUIET);
    if (const char* why = openMovie(b, b->impl, flags)) {
        reportFailure(name, why);
        destroy(b);
        return nullptr;
    }
    // The first BinkDoFrame decodes frame 1.
    b->FrameNum = 1;
    sOpen++;
    // A success forgets a remembered failure of the same name, so a later failure of that movie is
    // printed again.
    if (sLastFailure.rfind(b->impl->name + ":", 0) == 0)
        sLastFailure.clear();
    return b;
#else
    (void)bytes;
    (void)flags;
    (void)name;
    hostFmvLibsAcquire(); // says once that this build has no movies
    return nullptr;
#endif
}

} // namespace

HBINK BinkOpenMemory(const void* bytes, size_t size, uint32_t flags, const char* name) {
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    // Null bytes give an empty vector, which openMovie then refuses.
    std::vector<uint8_t> v(p, p + (p ? size : 0));
    return openBytes(std::move(v), flags, name);
}

HBINK BinkOpenFileRange(DVDFileInfo* file, uint32_t offset, uint32_t size, uint32_t flags,
                        const char* name) {
    // The range must lie within the file (checked in 64 bits) and fit the signed length
    // DVDReadPrio takes.
    if (!file || file->handle == 0 || uint64_t(offset) + size > file->length || size > 0x7FFFFFFF) {
        reportFailure(name, "the movie lies outside its file");
        return nullptr;
    }
    std::vector<uint8_t> v(size);
    if (DVDReadPrio(file, v.data(), int32_t(size), int32_t(offset), 2) != int32_t(size)) {
        reportFailure(name, "read error");
        return nullptr;
    }
    return openBytes(std::move(v), flags, name);
}

HBINK BinkOpen(const char* discPath, uint32_t flags) {
    DVDFileInfo f{};
    if (!discPath || !DVDOpen(discPath, &f)) {
        reportFailure(discPath, "no such file");
        return nullptr;
    }
    // Opens the whole file as one range; the file is closed here whatever the result, since the
    // bytes have already been copied.
    HBINK b = BinkOpenFileRange(&f, 0, f.length, flags, discPath);
    DVDClose(&f);
    return b;
}

void BinkClose(HBINK bink) {
    if (!bink)
        return;
    sOpen--;
    destroy(bink);
}

void BinkSetVolume(HBINK bink, uint32_t, int32_t volume) {
    if (!bink)
        return;
    if (volume < 0)
        volume = 0;
    if (volume > 32768)
        volume = 32768;
    // Maps 0..32768 onto the sound kit's 0..255: 16384 gives 127.
    bink->impl->volume = int(int64_t(volume) * 255 / 32768);
    if (bink->impl->channel >= 0)
        FSOUND_SetVolume(bink->impl->channel, bink->impl->volume);
}

namespace {
// When the next frame falls due: one frame time after the one decoded last, counted from
// the first so that no rounding adds up.
OSTime nextDue(const BINK* b) {
    // tps is timer ticks per second. 128-bit arithmetic keeps framesDone * FrameRateDiv * tps from
    // overflowing. At 30/1, after 3 frames the next is due at start + tps / 10.
    const __int128 tps = HOST_BUS_CLOCK / 4;
    return OSTime(__int128(b->impl->start) +
                  __int128(b->impl->framesDone) * b->FrameRateDiv * tps / b->FrameRate);
}
} // namespace

bool BinkWait(HBINK bink) {
    if (!bink || bink->Paused)
        return true;
    // Before the first frame nothing is due yet, so the caller decodes at once.
    if (!bink->impl->started)
        return false;
    return OSGetTime() < nextDue(bink);
}

bool BinkDoFrame(HBINK bink) {
    if (!bink)
        return false;
    hostFmvMovie* m = bink->impl;
    if (!m->started) {
        m->started = true;
        m->start = OSGetTime();
        startSound(m);
    }
    // Counted before the decode, so a frame that fails still advances the clock.
    m->framesDone++;
#if QV27_HAVE_FFMPEG
    const uint32_t n = bink->FrameNum;
    // A FrameNum outside 1..Frames decodes nothing.
    if (n < 1 || n > bink->Frames)
        return false;
    if (decodeFrame(m, n, bink->Width, bink->Height)) {
        bink->LastFrameNum = n;
        return true;
    }
    if (!m->reportedDecode) {
        m->reportedDecode = true;
        std::fprintf(stderr, "movie %s: frame %u does not decode\n", m->name.c_str(), n);
    }
#endif
    return false;
}

void BinkNextFrame(HBINK bink) {
    if (!bink)
        return;
    // Wraps from the last frame to 1; a FrameNum beyond Frames wraps too.
    bink->FrameNum = bink->FrameNum >= bink->Frames ? 1 : bink->FrameNum + 1;
}

void BinkGoto(HBINK bink, uint32_t frame, uint32_t) {
    if (!bink)
        return;
    if (frame < 1)
        frame = 1;
    if (frame > bink->Frames)
        frame = bink->Frames;
    bink->FrameNum = frame;
}

int32_t BinkPause(HBINK bink, int32_t pause) {
    if (!bink)
        return 0;
    hostFmvMovie* m = bink->impl;
    const uint32_t want = pause ? 1 : 0;
    // Asking for the current state changes nothing.
    if (want != bink->Paused) {
        const OSTime now = OSGetTime();
        // Resuming moves start on by the paused span so that nextDue ignores it; a pause before
        // the first frame shifts nothing, since start is set later.
        if (want)
            m->pausedAt = now;
        else if (m->started)
            m->start += now - m->pausedAt;
        bink->Paused = want;
        if (m->channel >= 0)
            FSOUND_SetPaused(m->channel, want != 0);
    }
    return int32_t(bink->Paused);
}

bool BinkCopyToBufferRect(HBINK bink, void* dest, int32_t pitch, uint32_t height, uint32_t x,
                          uint32_t y, uint32_t srcX, uint32_t srcY, uint32_t w, uint32_t h,
                          uint32_t) {
    // Copies nothing until a frame has been decoded into the picture.
    if (!bink || !dest || pitch <= 0 || !bink->impl->havePicture)
        return false;
    if (srcX >= bink->Width || srcY >= bink->Height)
        return false;
    // Clips the source rectangle to the picture and then to the destination, whose width in pixels
    // is pitch / 4: Width 640, srcX 600, w 100 copies 40 pixels.
    if (w > bink->Width - srcX)
        w = bink->Width - srcX;
    if (h > bink->Height - srcY)
        h = bink->Height - srcY;
    const uint32_t destWidth = uint32_t(pitch) / 4;
    // A start point outside the destination copies nothing yet still answers true.
    if (x >= destWidth || y >= height)
        return true;
    if (w > destWidth - x)
        w = destWidth - x;
    if (h > height - y)
        h = height - y;
    uint8_t* d = static_cast<uint8_t*>(dest);
    for (uint32_t r = 0; r < h; r++) {
        // Copied row by row, since the destination pitch can be wider than the rectangle.
        const uint8_t* src = bink->impl->picture + (size_t(srcY + r) * bink->Width + srcX) * 4;
        std::memcpy(d + size_t(y + r) * size_t(pitch) + size_t(x) * 4, src, size_t(w) * 4);
    }
    return true;
}

bool BinkCopyToBuffer(HBINK bink, void* dest, int32_t pitch, uint32_t height, uint32_t x,
                      uint32_t y, uint32_t flags) {
    // The whole picture at (x, y); the rectangle call does the clipping.
    return bink && BinkCopyToBufferRect(bink, dest, pitch, height, x, y, 0, 0, bink->Width,
                                        bink->Height, flags);
}
