/*
 * Turns a line-oriented text description into 16-bit PCM, then into a sound-info description.
 * sndSynthParse reads the text in two states. Outside a sound it accepts asset-wide directives and
 * "sound", which appends a sound and points a renderer at it. Inside a sound, each part line
 * appends rendered samples to that sound until "end" clears the pointer. The renderer carries the
 * current envelope and the noise generator state, and both are reset at each "sound". sndSynthInfo
 * then hashes names into ids and places each sound in bank 0 or in a bank of its own.
 */
#include "tools/lib/sndSynth.h"

#include "core/str/xString.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

namespace {

// Off by default; envelopeAt then returns 1, so parts play at their given amplitude.
struct envelope {
    bool on = false;
    double attack = 0, decay = 0, sustain = 1, release = 0;
};

// Splits a line into words; double quotes group words, "#" starts a comment.
bool words(const std::string& line, std::vector<std::string>* out, std::string* error) {
    out->clear();
    size_t i = 0;
    // A '#' only starts a comment at the start of a word, which lets note names such as F#3
    // through. A quote only groups when it opens a word, and an empty pair yields an empty word.
    while (i < line.size()) {
        char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            i++;
            continue;
        }
        if (c == '#')
            break;
        std::string w;
        if (c == '"') {
            size_t end = line.find('"', i + 1);
            if (end == std::string::npos) {
                *error = "unterminated quote";
                return false;
            }
            w = line.substr(i + 1, end - i - 1);
            i = end + 1;
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
                w += line[i++];
        }
        out->push_back(w);
    }
    return true;
}

// The whole string must be a number within [lo, hi]. Trailing text, an empty string and NaN, which
// fails both comparisons, are refused.
bool number(const std::string& s, double lo, double hi, double* v) {
    char* end = nullptr;
    double r = std::strtod(s.c_str(), &end);
    if (s.empty() || *end != '\0' || !(r >= lo && r <= hi))
        return false;
    *v = r;
    return true;
}

// One period of a wave at phase p (0..1), -1..1.
bool waveOf(const std::string& name, int* wave) {
    // The index is the wave number waveAt switches on, so both must keep the same order.
    static const char* names[] = {"sine", "square", "saw", "triangle"};
    for (int i = 0; i < 4; i++)
        if (name == names[i]) {
            *wave = i;
            return true;
        }
    return false;
}

double waveAt(int wave, double p) {
    switch (wave) {
    case 0:
        return std::sin(2.0 * M_PI * p);
    case 1:
        return p < 0.5 ? 1.0 : -1.0;
    case 2:
        return 2.0 * p - 1.0;
    default:
        // Triangle: -1 at p = 0, 0 at p = 0.25, 1 at p = 0.5, back to -1 at p = 1.
        return p < 0.5 ? 4.0 * p - 1.0 : 3.0 - 4.0 * p;
    }
}

// t is the time from the start of the current part and length is that part's length, so each part
// gets its own attack, decay and release.
double envelopeAt(const envelope& e, double t, double length) {
    if (!e.on)
        return 1.0;
    double level;
    // The attack branch is only reached when attack > 0, and the decay branch only when decay > 0,
    // so neither division is by zero.
    if (t < e.attack)
        level = t / e.attack;
    else if (t < e.attack + e.decay)
        level = 1.0 - (1.0 - e.sustain) * (t - e.attack) / e.decay;
    else
        level = e.sustain;
    const double left = length - t;
    // Release fades to 0 over the part's last seconds: a release of 0.1 in a 1 s part gives half
    // level at t = 0.95.
    if (e.release > 0 && left < e.release)
        level *= left / e.release;
    return level;
}

struct renderer {
    sndSynthSound* sound;
    envelope env;
    uint32_t noise; // a linear congruential generator, seeded by the sound's name

    // Appends `seconds` of sound; `sample(i, t)` gives the raw value at sample i, time t.
    template <typename Fn> void part(double seconds, double amp, Fn sample) {
        // The sample count is rounded: 0.25 s at 32000 Hz gives 8000 samples, and 0 s appends
        // nothing.
        const size_t n = static_cast<size_t>(std::lround(seconds * sound->rate));
        for (size_t i = 0; i < n; i++) {
            const double t = static_cast<double>(i) / sound->rate;
            double v = sample(i, t) * amp * envelopeAt(env, t, seconds) * 32767.0;
            // Clamped to the int16 range before rounding, so amplitude 1 at full envelope reaches
            // 32767.
            v = v > 32767.0 ? 32767.0 : (v < -32768.0 ? -32768.0 : v);
            sound->pcm.push_back(static_cast<int16_t>(std::lround(v)));
        }
    }
    void tone(int wave, double hz0, double hz1, double seconds, double amp) {
        // Phase is accumulated from the current frequency rather than computed from t, so a glide
        // changes pitch without jumps in the wave. The value is taken before the phase advances,
        // so each tone starts at phase 0.
        double phase = 0.0;
        part(seconds, amp, [&](size_t, double t) {
            const double v = waveAt(wave, phase);
            const double hz = hz0 + (hz1 - hz0) * (seconds > 0 ? t / seconds : 0.0);
            phase += hz / sound->rate;
            // Keeps the phase in [0, 1), the range waveAt expects.
            phase -= std::floor(phase);
            return v;
        });
    }
    void noiseBurst(double seconds, double amp) {
        part(seconds, amp, [&](size_t, double) {
            // The generator state carries over between noise parts of the same sound and is
            // reseeded from the name at each sound, so the output is the same on every run.
            noise = noise * 1664525u + 1013904223u;
            // The top 24 bits, divided by 2^23 and shifted down by 1, give values in [-1, 1).
            return static_cast<double>(noise >> 8) / 8388608.0 - 1.0;
        });
    }
};

// A note name (C4, F#3, Bb5) as a frequency; R is a rest (0 Hz).
bool noteHz(const std::string& s, double* hz) {
    if (s == "R") {
        *hz = 0.0;
        return true;
    }
    // Semitones above C for the letters A to G, indexed by letter - 'A'.
    static const int steps[] = {9, 11, 0, 2, 4, 5, 7}; // A B C D E F G from C
    if (s.size() < 2 || s[0] < 'A' || s[0] > 'G')
        return false;
    int semis = steps[s[0] - 'A'];
    size_t i = 1;
    if (s[i] == '#' || s[i] == 'b') {
        semis += s[i] == '#' ? 1 : -1;
        i++;
    }
    // Exactly one octave digit 0-8 must end the name, so "C10" and "Cx4" are refused.
    if (i + 1 != s.size() || s[i] < '0' || s[i] > '8')
        return false;
    // MIDI numbering puts A4 at 69. F#3 gives 5 + 1 = 6 and 12 × 4 + 6 = 54, about 185 Hz; A4
    // gives 12 × 5 + 9 = 69, which is 440 Hz.
    const int midi = 12 * (s[i] - '0' + 1) + semis;
    *hz = 440.0 * std::pow(2.0, (midi - 69) / 12.0);
    return true;
}

} // namespace

bool sndSynthParse(const std::string& text, sndSynthDesc* out, std::string* error) {
    *out = sndSynthDesc{};
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    uint32_t rate = 32000;
    // r.sound is null outside a sound, and that decides which set of directives a line is checked
    // against.
    renderer r{nullptr, {}, 0};
    auto fail = [&](const std::string& msg) {
        *error = "line " + std::to_string(lineNo) + ": " + msg;
        return false;
    };
    while (std::getline(in, line)) {
        lineNo++;
        std::vector<std::string> w;
        std::string msg;
        if (!words(line, &w, &msg))
            return fail(msg);
        if (w.empty())
            continue;
        const std::string& op = w[0];
        if (r.sound == nullptr) {
            if (op == "info" && w.size() == 2) {
                out->infoName = w[1];
            } else if (op == "streambuffer" && w.size() == 1) {
                out->streamBuffer = true;
            } else if (op == "rate" && w.size() == 2) {
                double v;
                if (!number(w[1], 1000, 48000, &v))
                    return fail("bad rate \"" + w[1] + "\"");
                // The rate is truncated to a whole number and applies only to sounds declared
                // after it.
                rate = static_cast<uint32_t>(v);
            } else if (op == "sound" && w.size() >= 2) {
                sndSynthSound s;
                s.name = w[1];
                s.rate = rate;
                for (size_t i = 2; i < w.size(); i++) {
                    if (w[i] == "loop")
                        s.loop = true;
                    else if (w[i] == "stream")
                        s.stream = true;
                    else
                        return fail("unknown sound option \"" + w[i] + "\"");
                }
                out->sounds.push_back(s);
                // The pointer into out->sounds stays valid because sounds are only appended while
                // no sound is open. The seed is the name's hash with bit 0 set, and the envelope
                // starts off again.
                r = renderer{&out->sounds.back(), {}, xStrHash(s.name.c_str()) | 1u};
            } else {
                return fail("unknown directive \"" + op + "\"");
            }
            continue;
        }
        double v[5];
        int wave = 0;
        if (op == "end" && w.size() == 1) {
            if (r.sound->pcm.empty())
                return fail("sound \"" + r.sound->name + "\" has no sound in it");
            // Closing the sound lets the next line declare another sound or directive.
            r.sound = nullptr;
        } else if (op == "envelope" && w.size() == 5) {
            if (!number(w[1], 0, 60, &v[0]) || !number(w[2], 0, 60, &v[1]) ||
                !number(w[3], 0, 1, &v[2]) || !number(w[4], 0, 60, &v[3]))
                return fail("bad envelope");
            r.env = envelope{true, v[0], v[1], v[2], v[3]};
        } else if (op == "tone" && w.size() == 5) {
            if (!waveOf(w[1], &wave) || !number(w[2], 1, 20000, &v[0]) ||
                !number(w[3], 0, 60, &v[1]) || !number(w[4], 0, 1, &v[2]))
                return fail("bad tone");
            // A tone is a glide whose start and end frequencies are equal.
            r.tone(wave, v[0], v[0], v[1], v[2]);
        } else if (op == "glide" && w.size() == 6) {
            if (!waveOf(w[1], &wave) || !number(w[2], 1, 20000, &v[0]) ||
                !number(w[3], 1, 20000, &v[1]) || !number(w[4], 0, 60, &v[2]) ||
                !number(w[5], 0, 1, &v[3]))
                return fail("bad glide");
            r.tone(wave, v[0], v[1], v[2], v[3]);
        } else if (op == "noise" && w.size() == 3) {
            if (!number(w[1], 0, 60, &v[0]) || !number(w[2], 0, 1, &v[1]))
                return fail("bad noise");
            r.noiseBurst(v[0], v[1]);
        } else if (op == "rest" && w.size() == 2) {
            if (!number(w[1], 0, 60, &v[0]))
                return fail("bad rest");
            r.part(v[0], 0.0, [](size_t, double) { return 0.0; });
        } else if (op == "notes" && w.size() >= 5) {
            if (!waveOf(w[1], &wave) || !number(w[2], 1, 1000, &v[0]) || !number(w[3], 0, 1, &v[1]))
                return fail("bad notes");
            // Seconds per beat: 120 BPM gives 0.5 s, so C4:2 lasts 1 s.
            const double beat = 60.0 / v[0];
            for (size_t i = 4; i < w.size(); i++) {
                const size_t colon = w[i].find(':');
                double hz, beats;
                if (colon == std::string::npos || !noteHz(w[i].substr(0, colon), &hz) ||
                    !number(w[i].substr(colon + 1), 0, 64, &beats))
                    return fail("bad note \"" + w[i] + "\"");
                // A rest note renders silence but still takes up its beats.
                if (hz == 0.0)
                    r.part(beats * beat, 0.0, [](size_t, double) { return 0.0; });
                else
                    r.tone(wave, hz, hz, beats * beat, v[1]);
            }
        } else {
            return fail("unknown part \"" + op + "\"");
        }
    }
    if (r.sound != nullptr)
        return fail("sound \"" + r.sound->name + "\" has no \"end\"");
    // An asset name is required; a description with no sounds at all is otherwise accepted.
    if (out->infoName.empty())
        return fail("no \"info\" line names the asset");
    return true;
}

bool sndSynthInfo(const sndSynthDesc& d, sndInfoDesc* out, std::string* error) {
    *out = sndInfoDesc{};
    out->assetId = xStrHash(d.infoName.c_str());
    out->streamBuffer = d.streamBuffer;
    sndBankDesc bank0;
    for (const sndSynthSound& s : d.sounds) {
        sndInfoSound rec;
        rec.id = xStrHash(s.name.c_str());
        rec.flags =
            static_cast<uint8_t>((s.loop ? SND_INFO_LOOP : 0) | (s.stream ? SND_INFO_STREAMED : 0));
        sndBankSample smp;
        smp.name = s.name;
        smp.left = s.pcm;
        smp.frequency = s.rate;
        smp.loop = s.loop;
        if (s.stream) {
            sndBankDesc b;
            b.samples.push_back(smp);
            out->banks.push_back(b); // bank 0 goes in front below
            // Streamed banks are numbered from 1 here, leaving 0 for bank 0, which is only known
            // to exist after the loop. With A in memory and B and C streamed, B gets bank 1 and C
            // gets bank 2.
            rec.bank = static_cast<uint8_t>(out->banks.size());
        } else {
            // The sample index is one byte, so at most 256 memory sounds fit.
            if (bank0.samples.size() >= 256) {
                *error = "bank 0 holds at most 256 sounds";
                return false;
            }
            rec.sample = static_cast<uint8_t>(bank0.samples.size());
            bank0.samples.push_back(smp);
        }
        out->sounds.push_back(rec);
    }
    // Bank 0 is loaded only when some sound plays from memory.
    out->loadBank0 = !bank0.samples.empty();
    // 254 streamed banks plus bank 0 stay within the 255 banks sndInfoWrite accepts.
    if (out->banks.size() > 254) {
        *error = "at most 254 streamed sounds";
        return false;
    }
    // With no memory sounds every record is streamed, so shifting each bank down by one renumbers
    // B and C from 1 and 2 to 0 and 1.
    if (out->loadBank0) {
        out->banks.insert(out->banks.begin(), bank0);
    } else {
        // Without sounds in memory the streams' banks start at 0.
        for (sndInfoSound& rec : out->sounds)
            rec.bank = static_cast<uint8_t>(rec.bank - 1);
    }
    return true;
}
