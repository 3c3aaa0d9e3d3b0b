/*
 * Converts between 16-bit PCM and blocks of 4-bit ADPCM codes. Each block opens with a 4-byte
 * header per channel holding its first sample and step index, so a block decodes without the ones
 * before it. Convert checks the buffer sizes and then decodes, or encodes in one of three ways
 * that differ in how the starting step index is picked. The two searching modes encode trials and
 * compare them through Difference, which decodes them again. The encoder's step indices live in
 * stepIndex_ and carry over from block to block. Convert refuses to work after Init has rejected a
 * format or mode.
 */
#include "media/adpcm.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/common/bytereader.h"

namespace media {
namespace {

// Step sizes by step index, from fine to coarse. The last valid index is 88, so kAdpcmMaxStepIndex
// must not exceed it.
constexpr int16_t kStepTable[89] = {
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

// Change of step index for each code. Magnitudes 0 to 3 shrink the step slowly, 4 to 7 grow it
// fast. Bit 3 is the sign and has no influence, so the second half repeats the first.
constexpr int8_t kIndexTable[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

int32_t Saturate(int32_t v) {
    return std::clamp<int32_t>(v, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max());
}

// Shared by encoder and decoder so that their step sizes move in lockstep. Index 3 with code 7
// becomes 11; index 0 with code 0 stays 0.
void MoveIndex(uint8_t code, int32_t& stepIndex) {
    stepIndex = std::clamp<int32_t>(stepIndex + kIndexTable[code & 0xF], 0, kAdpcmMaxStepIndex);
}

// Where code k (0-based, after the header sample) of a channel lies within a block: its byte and nibble.
struct CodePlace {
    // Counted from the start of the block, header included.
    uint32_t byte;
    // 0 or 4: the earlier code of a pair sits in the low nibble.
    uint32_t shift;
};
// Mono code 5 lies in byte 4 + 2 = 6, high nibble. For stereo, code 11 of channel 1 is in group 1
// at position 3: byte 8 + 8 + 4 + 1 = 21, high nibble.
CodePlace PlaceOf(uint32_t channels, uint32_t channel, uint32_t k) {
    if (channels == 1)
        return {4 + k / 2, (k % 2) * 4};
    // Stereo: groups of 8 bytes, 4 of left codes then 4 of right codes, 8 codes per 32-bit word.
    const uint32_t group = k / 8;
    const uint32_t within = k % 8;
    return {8 + group * 8 + channel * 4 + within / 2, (within % 2) * 4};
}

} // namespace

// Size in bytes of one block. The header supplies the first sample, so only samplesPerBlock - 1
// codes per channel follow, padded up to a multiple of 8 bytes. With 505 samples, mono needs 252
// code bytes, padded to 256, plus 4 of header: 260. Stereo needs 504 plus 8: 512.
uint32_t AdpcmBlockAlign(uint32_t channels, uint32_t samplesPerBlock) {
    if (samplesPerBlock == 0)
        return 4 * channels;
    const uint64_t codeBytes = (4ull * channels * (samplesPerBlock - 1) + 7) / 8;
    return static_cast<uint32_t>(4 * (channels + 2 * ((codeBytes + 7) / 8)));
}

WaveFormat MakePcmFormat(uint16_t channels, uint32_t sampleRate) {
    WaveFormat f;
    f.formatTag = kPcmFormatTag;
    f.channels = channels;
    f.samplesPerSec = sampleRate;
    // One frame, 2 bytes per channel: stereo at 44100 gives 4, and 176400 bytes per second.
    f.blockAlign = static_cast<uint16_t>(2 * channels);
    f.avgBytesPerSec = sampleRate * f.blockAlign;
    f.bitsPerSample = 16;
    f.extraSize = 0;
    return f;
}

WaveFormat MakeAdpcmFormat(uint16_t channels, uint32_t sampleRate, uint16_t samplesPerBlock) {
    WaveFormat f;
    f.formatTag = kAdpcmFormatTag;
    f.channels = channels;
    f.samplesPerSec = sampleRate;
    f.blockAlign = static_cast<uint16_t>(AdpcmBlockAlign(channels, samplesPerBlock));
    // Rounded down: 22050 samples per second in blocks of 512 bytes and 505 samples give 22355.
    f.avgBytesPerSec = samplesPerBlock != 0 ? sampleRate * f.blockAlign / samplesPerBlock : 0;
    f.bitsPerSample = 4;
    f.extraSize = 2;
    f.samplesPerBlock = samplesPerBlock;
    return f;
}

// blockAlign has to match the computed size exactly, since the block loops advance by it and
// PlaceOf relies on the block having room for every code.
bool IsValidAdpcmFormat(const WaveFormat& f) {
    return f.formatTag == kAdpcmFormatTag && f.extraSize == 2 && (f.channels == 1 || f.channels == 2) &&
           f.bitsPerSample == 4 && f.samplesPerBlock != 0 &&
           f.blockAlign == AdpcmBlockAlign(f.channels, f.samplesPerBlock);
}

// Bits 2, 1 and 0 add the step, its half and its quarter; bit 3 negates the sum. At index 0 the
// step is 7, so code 7 from predictor 0 gives 0 + 7 + 3 + 1 = 11 and moves the index to 8.
int16_t AdpcmDecodeSample(uint8_t code, int32_t& predictor, int32_t& stepIndex) {
    const int32_t step = kStepTable[std::clamp(stepIndex, 0, kAdpcmMaxStepIndex)];
    // The constant eighth puts the result near the middle of the range of differences that share
    // this code.
    int32_t delta = step >> 3;
    if (code & 4)
        delta += step;
    if (code & 2)
        delta += step >> 1;
    if (code & 1)
        delta += step >> 2;
    if (code & 8)
        delta = -delta;
    predictor = Saturate(predictor + delta);
    MoveIndex(code, stepIndex);
    return static_cast<int16_t>(predictor);
}

// Quantises the difference from the predictor by successive subtraction. With predictor 0 and step
// 7, sample 10 takes 7 (code 4, rest 3), then 3 (code 6, rest 0), and the predictor becomes 10, as
// AdpcmDecodeSample would make it from code 6.
uint8_t AdpcmEncodeSample(int32_t sample, int32_t& predictor, int32_t& stepIndex) {
    const int32_t step = kStepTable[std::clamp(stepIndex, 0, kAdpcmMaxStepIndex)];
    const int32_t error = sample - predictor;
    uint8_t code = error < 0 ? 8 : 0;
    int32_t rest = error < 0 ? -error : error;
    if (rest >= step) {
        code |= 4;
        rest -= step;
    }
    if (rest >= step >> 1) {
        code |= 2;
        rest -= step >> 1;
    }
    if (rest >= step >> 2) {
        code |= 1;
        rest -= step >> 2;
    }
    // Taking the unused rest back out of the sample leaves the old predictor plus the parts that
    // were coded. This must equal the decoder's value, eighth included; otherwise the two drift
    // apart over the block.
    predictor = Saturate(error >= 0 ? sample - rest + (step >> 3) : sample + rest - (step >> 3));
    MoveIndex(code, stepIndex);
    return code;
}

bool AdpcmCodec::Init(const WaveFormat& adpcmFormat, int mode) {
    if (!IsValidAdpcmFormat(adpcmFormat) || mode < Decode || mode > EncodePerBlock) {
        // A negative mode makes Convert return false until a later Init succeeds.
        mode_ = -1;
        return false;
    }
    format_ = adpcmFormat;
    mode_ = mode;
    // Only EncodeNormal starts from these values; the searching modes set their own start for each
    // trial, and decoding reads the index from the block headers.
    stepIndex_[0] = stepIndex_[1] = 0;
    return true;
}

// Stops with false at the first header whose step index is out of range; blocks before it have
// already been written. Output samples are interleaved by channel.
bool AdpcmCodec::DecodeBlocks(const uint8_t* source, int16_t* destination, uint32_t blockCount) const {
    const uint32_t channels = format_.channels;
    const uint32_t samples = format_.samplesPerBlock;
    for (uint32_t b = 0; b < blockCount; ++b) {
        const uint8_t* block = source + size_t{b} * format_.blockAlign;
        int16_t* out = destination + size_t{b} * samples * channels;
        platform::ByteReader header(block, 4 * channels);
        int32_t predictor[2] = {0, 0};
        int32_t index[2] = {0, 0};
        for (uint32_t c = 0; c < channels; ++c) {
            int16_t first = 0;
            uint8_t stepIndex = 0;
            header.I16(first);
            header.U8(stepIndex);
            // The fourth header byte carries nothing; EncodeBlocks leaves it 0.
            header.Skip(1);
            if (stepIndex > kAdpcmMaxStepIndex)
                return false;
            predictor[c] = first;
            index[c] = stepIndex;
            out[c] = first;
        }
        // Code k yields sample k + 1, sample 0 being the header's. With one sample per block the
        // loop does not run.
        for (uint32_t k = 0; k + 1 < samples; ++k) {
            for (uint32_t c = 0; c < channels; ++c) {
                const CodePlace place = PlaceOf(channels, c, k);
                const auto code = static_cast<uint8_t>((block[place.byte] >> place.shift) & 0xF);
                out[(k + 1) * channels + c] = AdpcmDecodeSample(code, predictor[c], index[c]);
            }
        }
    }
    return true;
}

// Each block restarts the predictor from its first sample, but the step index continues from
// wherever the previous block, or the previous call, left it. The searching modes depend on this
// to set the start beforehand and read the end afterwards.
void AdpcmCodec::EncodeBlocks(const int16_t* source, uint8_t* destination, uint32_t blockCount) {
    const uint32_t channels = format_.channels;
    const uint32_t samples = format_.samplesPerBlock;
    for (uint32_t b = 0; b < blockCount; ++b) {
        uint8_t* block = destination + size_t{b} * format_.blockAlign;
        const int16_t* in = source + size_t{b} * samples * channels;
        // Codes are OR-ed in a nibble at a time, so the block must start out zero; this also
        // clears the padding.
        std::memset(block, 0, format_.blockAlign);
        int32_t predictor[2] = {0, 0};
        for (uint32_t c = 0; c < channels; ++c) {
            platform::StoreLittle(block + 4 * c, in[c]);
            // Stored before any code is made, because the decoder needs the index the block starts
            // with.
            block[4 * c + 2] = static_cast<uint8_t>(stepIndex_[c]);
            predictor[c] = in[c];
        }
        for (uint32_t k = 0; k + 1 < samples; ++k) {
            for (uint32_t c = 0; c < channels; ++c) {
                const uint8_t code = AdpcmEncodeSample(in[(k + 1) * channels + c], predictor[c], stepIndex_[c]);
                const CodePlace place = PlaceOf(channels, c, k);
                block[place.byte] = static_cast<uint8_t>(block[place.byte] | code << place.shift);
            }
        }
    }
}

// For each block, the mean of the squared differences of its first 64 values, summed over the blocks. (Weighting
// each block by (2^64 - 1) / blocks, as a 64-bit product, wraps around for any real error and would make the
// searches pick encodings by the wrapped value.)
uint64_t AdpcmCodec::Difference(const int16_t* original, const uint8_t* encoded, uint32_t blockCount) const {
    const uint32_t values = format_.samplesPerBlock * format_.channels;
    std::vector<int16_t> decoded(size_t{blockCount} * values);
    // The result needs no test: these blocks come from EncodeBlocks, whose step indices stay
    // within the table.
    DecodeBlocks(encoded, decoded.data(), blockCount);
    uint64_t total = 0;
    for (uint32_t b = 0; b < blockCount; ++b) {
        uint64_t sum = 0;
        // Values are interleaved, so for stereo 64 of them cover 32 samples of each channel.
        for (uint32_t i = 0; i < std::min<uint32_t>(64, values); ++i) {
            const int64_t d = int64_t{original[size_t{b} * values + i]} - decoded[size_t{b} * values + i];
            sum += static_cast<uint64_t>(d * d);
        }
        // Integer division: a block whose squares sum to less than 64 counts as 0, so different
        // encodings can tie.
        total += sum / 64;
    }
    return total;
}

// Both buffers may be larger than needed; bytes past blockCount blocks are neither read nor
// written. They must not overlap, because the destination is zeroed before the source is read.
bool AdpcmCodec::Convert(std::span<const uint8_t> source, std::span<uint8_t> destination, uint32_t blockCount) {
    if (mode_ < 0)
        return false;
    // The sizes are multiplied in 64 bits so that a large blockCount cannot wrap and slip past the
    // check below.
    const uint64_t adpcmBytes = uint64_t{blockCount} * AdpcmBlockBytes();
    const uint64_t pcmBytes = uint64_t{blockCount} * PcmBlockBytes();
    const bool decoding = mode_ == Decode;
    if (source.size() < (decoding ? adpcmBytes : pcmBytes) || destination.size() < (decoding ? pcmBytes : adpcmBytes))
        return false;
    std::fill_n(destination.begin(), decoding ? pcmBytes : adpcmBytes, uint8_t{0});

    // PCM is handled as host-order samples here and stored little-endian at the edges.
    const uint32_t values = static_cast<uint32_t>(pcmBytes / 2);
    std::vector<int16_t> pcm(values);
    if (decoding) {
        // Decoding goes to pcm first, so a bad header leaves the destination all zero rather than
        // partly filled.
        if (!DecodeBlocks(source.data(), pcm.data(), blockCount))
            return false;
        for (uint32_t i = 0; i < values; ++i)
            platform::StoreLittle(destination.data() + 2 * size_t{i}, pcm[i]);
        return true;
    }
    for (uint32_t i = 0; i < values; ++i)
        pcm[i] = platform::LoadLittle<int16_t>(source.data() + 2 * size_t{i});
    uint8_t* out = destination.data();

    // The step index is not reset here, so successive calls continue like one stream.
    if (mode_ == EncodeNormal) {
        std::printf("Using normal encoding...\n");
        EncodeBlocks(pcm.data(), out, blockCount);
        std::printf("Difference between original and decoded streams: 0x%" PRIx64 "\n",
                    Difference(pcm.data(), out, blockCount));
        return true;
    }
    // Tries every starting index for the first block and lets it run on through the rest, keeping
    // the encoding with the least difference.
    if (mode_ == EncodeWholeFile) {
        std::printf("Using whole file encoding...\n");
        std::vector<uint8_t> trial(adpcmBytes);
        uint64_t best = 0;
        int chosen = -1;
        for (int start = 0; start <= kAdpcmMaxStepIndex; ++start) {
            stepIndex_[0] = stepIndex_[1] = start;
            EncodeBlocks(pcm.data(), trial.data(), blockCount);
            const uint64_t difference = Difference(pcm.data(), trial.data(), blockCount);
            // The first trial is always taken. Strict comparison means that the lowest start wins
            // a tie.
            if (chosen < 0 || difference < best) {
                best = difference;
                chosen = start;
                std::memcpy(out, trial.data(), trial.size());
            }
        }
        std::printf("Difference between original and decoded streams: 0x%" PRIx64 "\n", best);
        std::printf("Step index chosen: %d\n", chosen);
        return true;
    }

    std::printf("Using per-block encoding\n\n");
    std::vector<uint8_t> trial(AdpcmBlockBytes());
    int previous = -1;
    for (uint32_t b = 0; b < blockCount; ++b) {
        const int16_t* in = pcm.data() + size_t{b} * format_.samplesPerBlock * format_.channels;
        // The first block searches the whole range, later ones only 24 either side of the previous
        // block's chosen start: 50 gives 26 to 74, and 10 gives 0 to 34. This bounds the number of
        // trial encodings per block.
        const int low = previous < 0 ? 0 : std::max(previous - 24, 0);
        const int high = previous < 0 ? kAdpcmMaxStepIndex : std::min(previous + 24, kAdpcmMaxStepIndex);
        uint64_t best = 0;
        int chosen = -1;
        int32_t ends[2] = {0, 0};
        for (int start = low; start <= high; ++start) {
            stepIndex_[0] = stepIndex_[1] = start;
            EncodeBlocks(in, trial.data(), 1);
            const uint64_t difference = Difference(in, trial.data(), 1);
            if (chosen < 0 || difference < best) {
                best = difference;
                chosen = start;
                // Later trials overwrite stepIndex_, so the end state of the best one is kept
                // aside.
                ends[0] = stepIndex_[0];
                ends[1] = stepIndex_[1];
                std::memcpy(out + size_t{b} * AdpcmBlockBytes(), trial.data(), trial.size());
            }
        }
        // Leaves the codec as if the chosen encoding had been the last one made.
        stepIndex_[0] = ends[0];
        stepIndex_[1] = ends[1];
        previous = chosen;
    }
    std::printf("Difference between original and decoded streams: 0x%" PRIx64 "\n",
                Difference(pcm.data(), out, blockCount));
    return true;
}

} // namespace media
