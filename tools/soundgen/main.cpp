// soundgen system <out.xwb> | soundgen demo <level folder>
// Synthesises the game's original sounds and writes them as wave banks: the six system sounds (ADPCM) that are
// built into the program, and for the demo level an effects bank "sounds/demo.xwb" (the engine hum, ADPCM) and a
// streaming bank "music/music.xwb" (a short music loop, 16-bit stereo PCM). Everything is computed, nothing is
// recorded, and the output is the same on every run.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "media/adpcm.h"
#include "platform/common/bytereader.h"
#include "support/xwbwriter.h"
#include "writefile.h"

namespace {

// Each sound starts as a list of doubles, is shaped by a fade, a decay or a loop length, and
// becomes 16-bit only at the end, through ToI16. Mono effects go from a generator through
// AdpcmEntry into a bank; the stereo music is mixed in one function and stored as plain PCM. A
// sample list does not carry its rate, so the generator and the entry must be given the same one.
// Each bank is complete in memory before its file is written.
constexpr double kPi = 3.14159265358979323846;

using Samples = std::vector<double>; // -1..1

int16_t ToI16(double v) {
    // Clamping comes before scaling, so a mix that overshoots flattens at full level instead of
    // wrapping round. 1.0 becomes 32000, which leaves room below the 16-bit limit of 32767.
    v = std::fmax(-1.0, std::fmin(1.0, v));
    return static_cast<int16_t>(std::lrint(v * 32000.0));
}

// A small deterministic noise source.
struct Noise {
    uint32_t state = 0x12345678u;
    double Next() {
        // Unsigned overflow wraps by definition, so the sequence is the same on every platform.
        // The low 8 bits, the least random in such a generator, are dropped; the other 24, divided
        // by 2^23, give 0 to just under 2, hence -1 to just under 1.
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state >> 8) / 8388608.0 - 1.0;
    }
};

// Attack and release in seconds, linear.
double Envelope(double t, double length, double attack, double release) {
    if (t < attack)
        return t / attack;
    // With length 0.08 and release 0.03, t = 0.065 gives 0.5. The maximum with 0 keeps times past
    // the end silent rather than negative. Where attack and release overlap, the attack wins, as
    // it is tested first.
    if (t > length - release)
        return std::fmax(0.0, (length - t) / release);
    return 1.0;
}

Samples Tone(uint32_t rate, double seconds, double f0, double f1, double attack, double release, double harmonics) {
    const size_t n = static_cast<size_t>(seconds * rate);
    Samples out(n);
    double phase = 0;
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double f = f0 + (f1 - f0) * t / seconds;
        // The phase is summed step by step because the frequency glides. Taking sin(2 pi f t) with
        // the gliding f would move the pitch twice as far: a glide from 1100 to 1400 Hz would end
        // at 1700.
        phase += 2 * kPi * f / rate;
        const double v = std::sin(phase) + harmonics * std::sin(3 * phase) / 3;
        out[i] = 0.6 * v * Envelope(t, seconds, attack, release);
    }
    return out;
}

Samples Click(uint32_t rate, double seconds, double tone, uint32_t seed) {
    Noise noise{seed};
    const size_t n = static_cast<size_t>(seconds * rate);
    Samples out(n);
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / rate;
        // The decay reaches exp(-6), about 0.0025, at the end whatever the length, so a click
        // needs no release of its own.
        const double decay = std::exp(-t * 6.0 / seconds);
        out[i] = 0.7 * decay * (0.5 * noise.Next() + 0.5 * std::sin(2 * kPi * tone * t));
    }
    return out;
}

Samples Chime(uint32_t rate) {
    const double seconds = 0.35;
    const size_t n = static_cast<size_t>(seconds * rate);
    Samples out(n);
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double a = std::sin(2 * kPi * 660 * t) * std::exp(-t * 9);
        // The second note runs on its own clock from 0.09 s, so its sine starts at zero and comes
        // in without a jump. It is still at about an eighth of its level at 0.35 s, which is why
        // the envelope below has to fade the end.
        const double b = t > 0.09 ? std::sin(2 * kPi * 990 * (t - 0.09)) * std::exp(-(t - 0.09) * 8) : 0.0;
        out[i] = 0.45 * (a + b) * Envelope(t, seconds, 0.003, 0.03);
    }
    return out;
}

// A low hum whose every component fits a whole number of periods into the loop, so the loop has no seam.
Samples Hum(uint32_t rate, size_t n) {
    Samples out(n);
    const double length = static_cast<double>(n) / rate;
    // Rounds a frequency to whole periods per loop. In a loop of 1.5 s, 55 Hz would make 82.5
    // periods; it becomes 83, or 55.33 Hz. A frequency under half a period per loop would round to
    // 0.
    auto fit = [&](double f) { return std::round(f * length) / length; };
    const double f1 = fit(55), f2 = fit(110), f3 = fit(166), wobble = fit(3);
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double am = 0.8 + 0.2 * std::sin(2 * kPi * wobble * t);
        out[i] = 0.5 * am *
                 (0.6 * std::sin(2 * kPi * f1 * t) + 0.3 * std::sin(2 * kPi * f2 * t) +
                  0.15 * std::sin(2 * kPi * f3 * t + 0.5));
    }
    return out;
}

// Eight seconds of four chords, an arpeggio over a bass, in stereo.
std::vector<int16_t> Music(uint32_t rate) {
    const double seconds = 8.0;
    const size_t n = static_cast<size_t>(seconds * rate);
    std::vector<double> left(n), right(n);
    const double roots[4] = {220.0, 174.61, 261.63, 196.0}; // A, F, C, G
    const double chord[3] = {1.0, 1.2599, 1.4983};          // root, major third, fifth
    const double minorThird = 1.1892;
    for (int bar = 0; bar < 4; ++bar) {
        const double barStart = bar * 2.0;
        for (int step = 0; step < 8; ++step) {
            const double start = barStart + step * 0.25;
            const double ratio = step % 4 == 1 && bar == 0 ? minorThird : chord[step % 3];
            // The chord tones cycle with step % 3, and the second half of the bar sounds an octave
            // higher. Bar 1, step 5 is the fifth of 174.61 Hz, doubled: about 523 Hz.
            const double f = roots[bar] * ratio * (step >= 4 ? 2.0 : 1.0);
            // Even steps lean left (0.7 left, 0.3 right) and odd steps lean right by the same
            // amount.
            const double pan = 0.3 + 0.4 * ((step % 2) != 0);
            // A note lasts 0.5 s but the next starts after 0.25 s, so neighbours overlap and are
            // added, also across bars. The last one starts at 7.75 s and would run to 8.25 s; the
            // test against n cuts it at the end of the buffers.
            for (size_t i = static_cast<size_t>(start * rate); i < n && i < static_cast<size_t>((start + 0.5) * rate);
                 ++i) {
                const double t = static_cast<double>(i) / rate - start;
                const double v = 0.22 * std::sin(2 * kPi * f * t) * std::exp(-t * 6) * Envelope(t, 0.5, 0.004, 0.05);
                left[i] += v * (1 - pan);
                right[i] += v * pan;
            }
        }
        for (size_t i = static_cast<size_t>(barStart * rate); i < static_cast<size_t>((barStart + 2.0) * rate); ++i) {
            const double t = static_cast<double>(i) / rate - barStart;
            // The bass is an octave below the root and fades to zero within its bar, so the change
            // of pitch at the next bar makes no click.
            const double v = 0.25 * std::sin(2 * kPi * roots[bar] / 2 * t) * Envelope(t, 2.0, 0.02, 0.3);
            left[i] += v;
            right[i] += v;
        }
    }
    std::vector<int16_t> out(2 * n);
    for (size_t i = 0; i < n; ++i) {
        out[2 * i] = ToI16(left[i]);
        out[2 * i + 1] = ToI16(right[i]);
    }
    return out;
}

// Mono samples as ADPCM blocks, the last block padded with silence.
std::vector<uint8_t> EncodeAdpcm(const Samples& samples, uint32_t rate) {
    const uint32_t per = media::kAdpcmSamplesPerBlock;
    // Rounds up to whole blocks: if a block held 64 samples, 100 samples would take 2 blocks, and
    // the last 28 would stay at the zeros the buffer starts with.
    const uint32_t blocks = static_cast<uint32_t>((samples.size() + per - 1) / per);
    std::vector<uint8_t> pcm(size_t{blocks} * per * 2, 0);
    for (size_t i = 0; i < samples.size(); ++i) {
        platform::StoreLittle(pcm.data() + 2 * i, ToI16(samples[i]));
    }
    media::AdpcmCodec codec;
    codec.Init(media::MakeAdpcmFormat(1, rate, static_cast<uint16_t>(per)), media::AdpcmCodec::EncodePerBlock);
    std::vector<uint8_t> out(size_t{blocks} * codec.AdpcmBlockBytes());
    // An empty result is the only sign of a failed conversion; an empty sample list gives the
    // same.
    if (!codec.Convert(pcm, out, blocks))
        out.clear();
    return out;
}

testsupport::XwbEntry AdpcmEntry(const std::string& name, const Samples& samples, uint32_t rate) {
    return testsupport::XwbEntry{name, testsupport::XwbFormatWord(true, 1, rate), EncodeAdpcm(samples, rate)};
}

bool WriteSystemBank(const std::filesystem::path& path) {
    testsupport::XwbBank bank;
    bank.bankName = "syssound";
    bank.entries.push_back(AdpcmEntry("beep_5_1_l", Tone(44100, 0.08, 880, 880, 0.004, 0.03, 0.1), 44100));
    bank.entries.push_back(AdpcmEntry("sfx_ticker", Click(44100, 0.015, 2400, 7), 44100));
    bank.entries.push_back(AdpcmEntry("sfx_ticker_1", Click(44100, 0.012, 3200, 11), 44100));
    bank.entries.push_back(AdpcmEntry("sfx_msg_2", Chime(44100), 44100));
    // 16,000 Hz can hold tones up to 8,000 Hz. The highest part of these two beeps, the third
    // harmonic of 1400 Hz, lies at 4200 Hz.
    bank.entries.push_back(AdpcmEntry("sfx_beep_no", Tone(16000, 0.18, 240, 180, 0.005, 0.05, 0.6), 16000));
    bank.entries.push_back(AdpcmEntry("sfx_beep_yes", Tone(16000, 0.15, 1100, 1400, 0.005, 0.04, 0.1), 16000));
    return tools::WriteFile(path, testsupport::WriteXwb(bank));
}

bool WriteDemoBanks(const std::filesystem::path& folder) {
    testsupport::XwbBank effects;
    effects.bankName = "demo";
    // A 3D sound source plays its entry at 48,000 Hz at pitch 0, so the hum is made at that rate (two seconds).
    const uint32_t humRate = 48000;
    // The length is a whole number of blocks, so EncodeAdpcm adds no padding; silence at the end
    // would break the seamless loop.
    effects.entries.push_back(AdpcmEntry("engine_hum", Hum(humRate, 1500 * media::kAdpcmSamplesPerBlock), humRate));
    effects.entries.push_back(AdpcmEntry("chime", Chime(22050), 22050));

    testsupport::XwbBank music;
    music.bankName = "music";
    music.flags = 0x10001;
    const uint32_t musicRate = 22050;
    const std::vector<int16_t> samples = Music(musicRate);
    testsupport::XwbEntry loop{"demo_loop", testsupport::XwbFormatWord(false, 2, musicRate), {}};
    // The writer fills loop.data in place, so all samples must be written before the entry is
    // moved into the bank.
    platform::ByteWriter pcm(loop.data);
    for (int16_t s : samples) {
        pcm.I16(s);
    }
    music.entries.push_back(std::move(loop));
    // The music bank is written only if the effects bank was; a failure there leaves the first
    // file in place.
    return tools::WriteFile(folder / "sounds" / "demo.xwb", testsupport::WriteXwb(effects)) &&
           tools::WriteFile(folder / "music" / "music.xwb", testsupport::WriteXwb(music));
}

} // namespace

int main(int argc, char** argv) {
    // The mode stays empty unless there are exactly two arguments, so argv[2] is read only when it
    // exists.
    const std::string mode = argc == 3 ? argv[1] : "";
    bool ok = false;
    if (mode == "system")
        ok = WriteSystemBank(argv[2]);
    else if (mode == "demo")
        ok = WriteDemoBanks(argv[2]);
    else {
        std::fprintf(stderr, "usage: soundgen system <out.xwb> | soundgen demo <level folder>\n");
        return 2;
    }
    if (!ok) {
        std::fprintf(stderr, "soundgen: writing failed\n");
        return 1;
    }
    return 0;
}
