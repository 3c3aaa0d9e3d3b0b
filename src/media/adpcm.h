#pragma once
// The wave banks' 4-bit ADPCM: the IMA ADPCM algorithm (its 89-step table and 16-entry index table) in a block
// layout of its own, format tag 0x69. Every block holds exactly `samplesPerBlock` samples per channel (64 in
// every bank): the header sample, then the coded rest, so the last nibble of a 64-sample mono block is unused.
//
// Mono block (36 bytes for 64 samples): i16 first sample, u8 step index 0..88, u8 unused, then the codes, two per
// byte, the earlier in the low nibble. Stereo block (72 bytes): the left header, the right header, then groups of
// 4 bytes of left codes and 4 bytes of right codes, each little-endian word holding 8 codes, the earliest in the
// lowest nibble. Decoded PCM is 16-bit, stereo interleaved left first.
//
// The codec decodes (the sound manager, when a bank is loaded) and encodes (the tools that write banks) with one
// of three ways of choosing the step indexes; the encoders print what they chose on the standard output. Pure
// computation, no state beyond the object: any thread.
#include <cstdint>
#include <span>

namespace media {

inline constexpr uint16_t kPcmFormatTag = 1;
inline constexpr uint16_t kAdpcmFormatTag = 0x69;
inline constexpr uint32_t kAdpcmSamplesPerBlock = 64;
inline constexpr int kAdpcmMaxStepIndex = 88;

// The wave format record (with the ADPCM formats' one extra field, the samples per block).
struct WaveFormat {
    uint16_t formatTag = kPcmFormatTag;
    uint16_t channels = 1;
    uint32_t samplesPerSec = 0;
    uint32_t avgBytesPerSec = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 16;
    uint16_t extraSize = 0;
    uint16_t samplesPerBlock = 0;
};

// 4 x (c + 2 x ceil(ceil(4 x c x (s - 1) / 8) / 8)): 36 for one channel and 64 samples, 72 for two.
uint32_t AdpcmBlockAlign(uint32_t channels, uint32_t samplesPerBlock);
WaveFormat MakePcmFormat(uint16_t channels, uint32_t sampleRate);
WaveFormat MakeAdpcmFormat(uint16_t channels, uint32_t sampleRate, uint16_t samplesPerBlock);
// Tag 0x69, two extra bytes, one or two channels, 4 bits, and the block size of its channels and samples.
bool IsValidAdpcmFormat(const WaveFormat& format);

// One code: the new predictor (also the output sample); the step index moves by the code and stays in 0..88.
int16_t AdpcmDecodeSample(uint8_t code, int32_t& predictor, int32_t& stepIndex);
// The code of one sample; predictor and step index move exactly as the decoder will move them.
uint8_t AdpcmEncodeSample(int32_t sample, int32_t& predictor, int32_t& stepIndex);

class AdpcmCodec {
public:
    enum Mode : int { Decode = 0, EncodeNormal = 1, EncodeWholeFile = 2, EncodePerBlock = 3 };

    // False unless the format is a valid ADPCM format; decode in mode 0, encode in the others.
    bool Init(const WaveFormat& adpcmFormat, int mode);
    // Decodes (ADPCM source, PCM destination) or encodes (PCM source, ADPCM destination) whole blocks. False
    // when either side is shorter than the blocks need, when a block's step index is above 88, or before Init.
    bool Convert(std::span<const uint8_t> source, std::span<uint8_t> destination, uint32_t blockCount);

    const WaveFormat& Format() const { return format_; }
    // Bytes of one block on each side.
    uint32_t AdpcmBlockBytes() const { return format_.blockAlign; }
    uint32_t PcmBlockBytes() const { return uint32_t{format_.samplesPerBlock} * 2 * format_.channels; }

private:
    bool DecodeBlocks(const uint8_t* source, int16_t* destination, uint32_t blockCount) const;
    // Encodes with the step indexes as they stand and leaves them where the last block ended.
    void EncodeBlocks(const int16_t* source, uint8_t* destination, uint32_t blockCount);
    uint64_t Difference(const int16_t* original, const uint8_t* encoded, uint32_t blockCount) const;

    WaveFormat format_;
    int mode_ = -1;
    int32_t stepIndex_[2] = {0, 0};
};

} // namespace media
