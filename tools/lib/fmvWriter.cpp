/*
 * Makes test and demo movies in memory and can also make damaged copies of their bytes. fmvWrite
 * sets up one FFV1 video stream and one stereo 16-bit PCM stream per sound track in a Matroska
 * muxer, whose AVIO callbacks write into a byte vector through the shared Out cursor. It first
 * encodes and flushes every picture, from layout.draw or fmvDrawNumbered, then each sound track in
 * turn from layout.sound. fmvWriteFile writes the finished bytes to disk. Without FFmpeg, fmvWrite
 * always fails.
 */
#include "tools/lib/fmvWriter.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#if QV27_HAVE_FFMPEG
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}
#endif

// Every pixel gets the same colour. rgba must hold width × height × 4 bytes, and the colour
// repeats every 32 frames, so frames 1 and 33 look the same.
void fmvDrawNumbered(uint32_t frame, uint32_t width, uint32_t height, uint8_t* rgba) {
    for (size_t i = 0; i < size_t(width) * height; i++) {
        rgba[i * 4 + 0] = fmvNumberedRed(frame);
        rgba[i * 4 + 1] = uint8_t(255 - fmvNumberedRed(frame));
        rgba[i * 4 + 2] = 64;
        rgba[i * 4 + 3] = 255;
    }
}

// Frame 3 gives 24; frame 32 gives 256 & 0xFF = 0.
uint8_t fmvNumberedRed(uint32_t frame) {
    return uint8_t((frame * 8) & 0xFF);
}

// If keep is larger than the input, the result is a full copy.
std::vector<uint8_t> fmvTruncate(const std::vector<uint8_t>& bytes, size_t keep) {
    return std::vector<uint8_t>(bytes.begin(), bytes.begin() + std::min(keep, bytes.size()));
}

// A step of 0, or a first index past the end, returns an unchanged copy. With first 10, step 100
// and mask 0x01, bytes 10, 110, 210 and so on each have bit 0 flipped.
std::vector<uint8_t> fmvFlipBits(const std::vector<uint8_t>& bytes, size_t first, size_t step,
                                 uint8_t mask) {
    std::vector<uint8_t> v = bytes;
    for (size_t i = first; i < v.size() && step > 0; i += step)
        v[i] ^= mask;
    return v;
}

fmvMovieLayout fmvLogoLayout() {
    fmvMovieLayout s;
    s.width = 160;
    s.height = 120;
    s.frames = 30;
    s.fps = 30;
    s.soundTracks = 1;
    s.sampleRate = 32000;
    const uint32_t w = s.width, h = s.height, frames = s.frames;
    s.draw = [w, h, frames](uint32_t f, uint8_t* px) {
        // t runs from 0 at frame 0 to 1 at frame 29.
        const float t = float(f) / float(frames - 1);
        // The sun's centre moves from x = -30, off the left edge, to x = 80 (w/2) on the last
        // frame, at a fixed height of 52.
        const float cx = -30.0f + t * (float(w) / 2 + 30.0f), cy = float(h) / 2 - 8;
        const float radius = 22.0f;
        // The bar grows from 0 to 120 px (w - 40), starting at x = 20.
        const uint32_t bar = uint32_t(t * float(w - 40));
        for (uint32_t y = 0; y < h; y++)
            for (uint32_t x = 0; x < w; x++) {
                uint8_t* p = px + (size_t(y) * w + x) * 4;
                // Night-blue background, lighter towards the bottom.
                p[0] = uint8_t(10 + y / 8);
                p[1] = uint8_t(20 + y / 4);
                p[2] = uint8_t(70 + y / 2);
                p[3] = 255;
                const float dx = float(x) - cx, dy = float(y) - cy;
                const float d = std::sqrt(dx * dx + dy * dy);
                if (d < radius) { // the sun rolling in
                    p[0] = 250;
                    // Since d < 22, d*3 stays below 66, so green stays between 135 and 200.
                    p[1] = uint8_t(200 - int(d * 3));
                    p[2] = 40;
                } else if (d < radius + 3) {
                    p[0] = 255;
                    p[1] = 255;
                    p[2] = 255;
                }
                // Rows 96 to 101 (h - 24 to h - 19).
                if (y >= h - 24 && y < h - 18 && x >= 20 && x < 20 + bar) { // the growing bar
                    p[0] = 255;
                    p[1] = 255;
                    p[2] = 255;
                }
            }
    };
    const uint32_t rate = s.sampleRate;
    // The track number is ignored, and i / rate gives the time in seconds.
    s.sound = [rate](int, uint32_t i, int ch) {
        // Three rising notes, a third of a second each, with a quick decay.
        static const float notes[3] = {523.25f, 659.25f, 783.99f};
        const float t = float(i) / float(rate);
        // The note index is capped at 2, so samples after 1 s keep sounding the last note.
        const int n = std::min(2, int(t * 3));
        const float local = t - float(n) / 3.0f;
        // local is the time since the current note began; after 1/3 s the envelope has dropped to
        // exp(-3), about 0.05.
        const float env = std::exp(-local * 9.0f);
        // Note 0 plays at 1.0 left and 0.4 right, and note 2 the reverse, so the jingle moves from
        // left to right.
        const float pan = ch == 0 ? 1.0f - 0.3f * float(n) : 0.4f + 0.3f * float(n);
        return 0.35f * env * pan * std::sin(2.0f * 3.14159265f * notes[n] * t);
    };
    return s;
}

#if QV27_HAVE_FFMPEG

namespace {

// The state the AVIO callbacks share through their opaque pointer. pos is the write cursor, which
// seekBytes can move backwards, so later writes overwrite bytes in place.
struct Out {
    std::vector<uint8_t>* bytes;
    size_t pos = 0;
};

// Writes at pos and grows the vector only when the write runs past its end. Returning size reports
// that every byte was taken.
int writeBytes(void* opaque, uint8_t* buf, int size) {
    Out* o = static_cast<Out*>(opaque);
    if (o->pos + size_t(size) > o->bytes->size())
        o->bytes->resize(o->pos + size_t(size));
    std::memcpy(o->bytes->data() + o->pos, buf, size_t(size));
    o->pos += size_t(size);
    return size;
}

// AVSEEK_SIZE asks for the total size, and the AVSEEK_FORCE bit is ignored. An unknown whence or a
// negative target gives -1. Seeking past the end is allowed; the next write resizes the vector,
// which zero-fills the gap.
int64_t seekBytes(void* opaque, int64_t offset, int whence) {
    Out* o = static_cast<Out*>(opaque);
    if (whence & AVSEEK_SIZE)
        return int64_t(o->bytes->size());
    int64_t base = 0;
    switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET:
        base = 0;
        break;
    case SEEK_CUR:
        base = int64_t(o->pos);
        break;
    case SEEK_END:
        base = int64_t(o->bytes->size());
        break;
    default:
        return -1;
    }
    if (base + offset < 0)
        return -1;
    o->pos = size_t(base + offset);
    return int64_t(o->pos);
}

// Takes every packet the encoder has ready, rescales it from the codec time base to the stream
// time base and gives it to the interleaving writer. EAGAIN (more input needed) and EOF (fully
// flushed) both count as success.
bool drain(AVFormatContext* fmt, AVCodecContext* c, AVStream* st, AVPacket* pkt) {
    for (;;) {
        int r = avcodec_receive_packet(c, pkt);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return true;
        if (r < 0)
            return false;
        av_packet_rescale_ts(pkt, c->time_base, st->time_base);
        pkt->stream_index = st->index;
        if (av_interleaved_write_frame(fmt, pkt) < 0)
            return false;
    }
}

} // namespace

bool fmvWrite(const fmvMovieLayout& layout, std::vector<uint8_t>& out, std::string& error) {
    out.clear();
    Out sink{&out};
    AVFormatContext* fmt = nullptr;
    avformat_alloc_output_context2(&fmt, nullptr, "matroska", nullptr);
    if (!fmt) {
        error = "no Matroska writer";
        return false;
    }
    // The bit-exact flags on the container and on each codec help the bytes repeat from run to
    // run.
    fmt->flags |= AVFMT_FLAG_BITEXACT;
    // A 64 KiB I/O buffer, which is freed at the end through fmt->pb->buffer.
    uint8_t* buf = static_cast<uint8_t*>(av_malloc(65536));
    fmt->pb = avio_alloc_context(buf, 65536, 1, &sink, nullptr, writeBytes, seekBytes);

    const AVCodec* vcodec = avcodec_find_encoder(AV_CODEC_ID_FFV1);
    const AVCodec* acodec = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
    AVStream* vs = avformat_new_stream(fmt, nullptr);
    AVCodecContext* vc = vcodec ? avcodec_alloc_context3(vcodec) : nullptr;
    std::vector<AVStream*> as;
    std::vector<AVCodecContext*> ac;
    // If either encoder is missing, the header and all encoding are skipped, but the cleanup below
    // still runs.
    bool ok = vc != nullptr && acodec != nullptr;
    if (ok) {
        vc->width = int(layout.width);
        vc->height = int(layout.height);
        // 0RGB32 takes one 32-bit word per pixel, filled as 0x00RRGGBB further down.
        vc->pix_fmt = AV_PIX_FMT_0RGB32;
        vc->time_base = AVRational{1, int(layout.fps)};
        vc->framerate = AVRational{int(layout.fps), 1};
        // Each picture is coded as a key frame.
        vc->gop_size = 1;
        vc->thread_count = 1;
        vc->flags |= AV_CODEC_FLAG_BITEXACT;
        // Some containers want the codec setup stored in their header rather than in the stream.
        if (fmt->oformat->flags & AVFMT_GLOBALHEADER)
            vc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        ok = avcodec_open2(vc, vcodec, nullptr) >= 0 &&
             avcodec_parameters_from_context(vs->codecpar, vc) >= 0;
        // The muxer may change the stream time base when it writes the header, which is why drain
        // rescales each packet to st->time_base.
        vs->time_base = vc->time_base;
        vs->avg_frame_rate = vc->framerate;
    }
    // Each sound track gets its own stream and encoder with a 1/sampleRate time base, so its pts
    // counts samples.
    for (int t = 0; ok && t < layout.soundTracks; t++) {
        AVStream* s = avformat_new_stream(fmt, nullptr);
        AVCodecContext* c = avcodec_alloc_context3(acodec);
        as.push_back(s);
        ac.push_back(c);
        c->sample_fmt = AV_SAMPLE_FMT_S16;
        c->sample_rate = int(layout.sampleRate);
        c->ch_layout = AV_CHANNEL_LAYOUT_STEREO;
        c->time_base = AVRational{1, int(layout.sampleRate)};
        c->flags |= AV_CODEC_FLAG_BITEXACT;
        ok = avcodec_open2(c, acodec, nullptr) >= 0 &&
             avcodec_parameters_from_context(s->codecpar, c) >= 0;
        s->time_base = c->time_base;
    }
    ok = ok && avformat_write_header(fmt, nullptr) >= 0;

    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // A scratch RGBA picture that is reused for every frame.
    std::vector<uint8_t> rgba(size_t(layout.width) * layout.height * 4);
    for (uint32_t f = 0; ok && f < layout.frames; f++) {
        // Drops the previous frame's buffer reference before a new buffer is taken, since the
        // encoder may still hold the old one.
        av_frame_unref(frame);
        frame->format = vc->pix_fmt;
        frame->width = vc->width;
        frame->height = vc->height;
        // Alignment 0 lets FFmpeg choose, so linesize may be wider than width × 4, and rows are
        // reached through linesize.
        ok = av_frame_get_buffer(frame, 0) >= 0;
        if (!ok)
            break;
        if (layout.draw)
            layout.draw(f, rgba.data());
        else
            fmvDrawNumbered(f, layout.width, layout.height, rgba.data());
        for (uint32_t y = 0; y < layout.height; y++) {
            uint32_t* row =
                reinterpret_cast<uint32_t*>(frame->data[0] + size_t(y) * frame->linesize[0]);
            for (uint32_t x = 0; x < layout.width; x++) {
                const uint8_t* p = &rgba[(size_t(y) * layout.width + x) * 4];
                // Alpha is dropped; for example (250, 200, 40) becomes 0x00FAC828.
                row[x] = (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
            }
        }
        // The time base is 1/fps, so pts is simply the frame number.
        frame->pts = f;
        ok = avcodec_send_frame(vc, frame) >= 0 && drain(fmt, vc, vs, pkt);
    }
    // A null frame flushes the encoder, and drain then collects the packets left until EOF.
    if (ok)
        ok = avcodec_send_frame(vc, nullptr) >= 0 && drain(fmt, vc, vs, pkt);

    // Computed in 64 bits so the product cannot overflow. The logo gives 32000 × 30 / 30 = 32000
    // samples; the defaults give 32000 × 10 / 30 = 10666.
    const uint32_t samples = uint32_t(uint64_t(layout.sampleRate) * layout.frames / layout.fps);
    constexpr uint32_t CHUNK = 1024;
    // Tracks are encoded one after another, after all the video. The interleaving writer orders
    // the packets by time.
    for (size_t t = 0; ok && t < ac.size(); t++) {
        for (uint32_t at = 0; ok && at < samples; at += CHUNK) {
            // The last chunk is shorter; 10666 samples make ten chunks of 1024 and one of 426.
            const uint32_t n = std::min(CHUNK, samples - at);
            av_frame_unref(frame);
            frame->format = AV_SAMPLE_FMT_S16;
            frame->sample_rate = int(layout.sampleRate);
            frame->nb_samples = int(n);
            av_channel_layout_copy(&frame->ch_layout, &ac[t]->ch_layout);
            ok = av_frame_get_buffer(frame, 0) >= 0;
            if (!ok)
                break;
            // The stereo samples are interleaved, so sample i of channel ch sits at s[i*2 + ch].
            int16_t* s = reinterpret_cast<int16_t*>(frame->data[0]);
            for (uint32_t i = 0; i < n; i++)
                for (int ch = 0; ch < 2; ch++) {
                    float v = layout.sound ? layout.sound(int(t), at + i, ch) : 0.0f;
                    // Values are clamped to -1..1 before scaling, so 1.0 becomes 32767 and -1.0
                    // becomes -32767.
                    v = std::max(-1.0f, std::min(1.0f, v));
                    s[i * 2 + ch] = int16_t(std::lround(v * 32767.0f));
                }
            // pts is the index of the chunk's first sample.
            frame->pts = at;
            ok = avcodec_send_frame(ac[t], frame) >= 0 && drain(fmt, ac[t], as[t], pkt);
        }
        if (ok)
            ok = avcodec_send_frame(ac[t], nullptr) >= 0 && drain(fmt, ac[t], as[t], pkt);
    }
    if (ok)
        ok = av_write_trailer(fmt) >= 0;
    // Every FFmpeg failure reports this same message.
    if (!ok)
        error = "FFmpeg refused to write the movie";

    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&vc);
    for (AVCodecContext*& c : ac)
        avcodec_free_context(&c);
    av_freep(&fmt->pb->buffer);
    avio_context_free(&fmt->pb);
    avformat_free_context(fmt);
    return ok;
}

#else

// Always fails and leaves out empty.
bool fmvWrite(const fmvMovieLayout&, std::vector<uint8_t>& out, std::string& error) {
    out.clear();
    error = "built without FFmpeg";
    return false;
}

#endif

// The movie is built in memory first, so the file is opened only once encoding has worked. It also
// returns false when not every byte is written or closing fails.
bool fmvWriteFile(const fmvMovieLayout& layout, const char* path, std::string& error) {
    std::vector<uint8_t> bytes;
    if (!fmvWrite(layout, bytes, error))
        return false;
    FILE* f = std::fopen(path, "wb");
    if (!f) {
        error = std::string("cannot write ") + path;
        return false;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}
