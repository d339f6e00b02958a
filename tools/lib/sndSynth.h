// A small synthesiser for the demo's sounds, so that no recorded sample enters the
// repository: tones, noise bursts and note lists, shaped by envelopes, read from a text
// description and made into a sound-info asset (sndInfoWriter.h).
//
// Description format. One directive per line; blanks separate words; "#" starts a comment;
// double quotes group words ("a name with blanks").
//
//     info NAME              the sound-info asset's name (its id is the name's hash)
//     streambuffer           the asset asks for 500 ms stream buffers
//     rate HZ                sample rate of the sounds that follow (default 32000)
//     sound NAME [loop] [stream]
//         ...parts...        played one after the other
//     end
//
// A sound's id is the hash of its name. Sounds without "stream" go into bank 0, in the order
// given; each "stream" sound becomes a bank of its own. Parts:
//
//     envelope A D S R       for the parts that follow: attack and decay times (s), sustain
//                            level (0-1) and release time (s) at the end of each part
//                            (default: none, the part sounds at full level throughout)
//     tone WAVE HZ SECONDS AMP     WAVE: sine, square, saw or triangle; AMP 0-1
//     glide WAVE HZ0 HZ1 SECONDS AMP   a tone whose pitch moves from HZ0 to HZ1
//     noise SECONDS AMP      white noise (the same every time it is written)
//     rest SECONDS           silence
//     notes WAVE BPM AMP NOTE:BEATS...   a tune: notes C4, F#3, Bb5 ... (A4 = 440 Hz, equal
//                            temperament) or R for a rest, each lasting BEATS beats
#pragma once

#include "tools/lib/sndInfoWriter.h"

#include <cstdint>
#include <string>
#include <vector>

struct sndSynthSound {
    std::string name;
    bool loop = false;
    bool stream = false;
    uint32_t rate = 32000;
    std::vector<int16_t> pcm;
};

struct sndSynthDesc {
    std::string infoName;
    bool streamBuffer = false;
    std::vector<sndSynthSound> sounds;
};

// Parses and renders a description; false with "line N: message" in `error`.
bool sndSynthParse(const std::string& text, sndSynthDesc* out, std::string* error);

// The sound-info asset of the rendered sounds: bank 0 (DSP-ADPCM) holds the sounds played
// from memory; every streamed sound follows in a bank of its own. False with a message when
// a bank would hold more than 256 samples.
bool sndSynthInfo(const sndSynthDesc& desc, sndInfoDesc* out, std::string* error);
