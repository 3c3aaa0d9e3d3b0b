// The wave-bank reader and the ADPCM decoder on arbitrary bytes: banks arrive inside downloaded packs. A bank is
// refused, or every entry it gives lies within the file and decodes (or is refused) without reading outside it;
// the decoder takes any block.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "media/adpcm.h"
#include "media/wavebank.h"

namespace {

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void CheckBank(std::span<const uint8_t> bytes, bool streaming) {
    media::WaveBank bank;
    if (media::ParseWaveBank(bytes, bytes.size(), streaming, bank) != media::BankCheck::Ok) {
        return;
    }
    Check(bank.entries.size() == bank.entryCount);
    for (uint32_t i = 0; i < bank.entryCount; ++i) {
        const media::WaveBankEntry& entry = bank.entries[i];
        Check(uint64_t{bank.header.waveData.offset} + entry.playOffset + entry.playLength <= bytes.size());
        media::DecodedEntry decoded;
        if (!media::DecodeEntry(bytes, bank, i, decoded)) {
            continue;
        }
        Check(decoded.channels == 1 || decoded.channels == 2);
        Check(!decoded.pcm.empty() && decoded.pcm.size() % (decoded.channels * decoded.bitsPerSample / 8) == 0);
        if (entry.format.adpcm) {
            Check(decoded.pcm.size() / (128 * decoded.channels) == entry.playLength / (36 * decoded.channels));
        } else {
            Check(decoded.pcm.size() <= entry.playLength);
        }
    }
}

void CheckCodec(std::span<const uint8_t> bytes, uint16_t channels) {
    media::AdpcmCodec codec;
    Check(codec.Init(media::MakeAdpcmFormat(channels, 22050, media::kAdpcmSamplesPerBlock), media::AdpcmCodec::Decode));
    const uint32_t blocks = static_cast<uint32_t>(bytes.size() / codec.AdpcmBlockBytes());
    std::vector<uint8_t> pcm(size_t{blocks} * codec.PcmBlockBytes());
    codec.Convert(bytes, pcm, blocks);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    CheckBank(bytes, false);
    CheckBank(bytes, true);
    CheckCodec(bytes, 1);
    CheckCodec(bytes, 2);
    return 0;
}
