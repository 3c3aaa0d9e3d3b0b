#pragma once
// Writes wave banks (".xwb", magic "WBND") for the tests and the demo's sound generator: a 40-byte header, the
// 40-byte bank data, the entry table (24 bytes per entry), one name slot per entry and the wave data, in that
// order. Sample data is written as given (PCM, or ADPCM blocks made by the caller with media::AdpcmCodec).
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// The entry format word: tag (0 PCM, 1 ADPCM) in bits 0-1, channels in 2-4, rate in 5-30, bit 31 for 16-bit PCM.
uint32_t XwbFormatWord(bool adpcm, uint32_t channels, uint32_t sampleRate, uint32_t bitsPerSample = 16);

struct XwbEntry {
    std::string name;
    uint32_t formatWord = 0;
    std::vector<uint8_t> data;
};

struct XwbBank {
    uint32_t version = 3;
    uint32_t flags = 0x10000; // entry names present; | 0x1 for a streaming bank
    std::string bankName = "bank";
    uint32_t nameSlot = 64;
    uint32_t alignment = 4;
    std::vector<XwbEntry> entries;
};

std::vector<uint8_t> WriteXwb(const XwbBank& bank);

// Header offsets for tests that damage a bank on purpose.
inline constexpr size_t kXwbBankDataOffset = 8;
inline constexpr size_t kXwbEntryTableOffset = 16;
inline constexpr size_t kXwbNamesOffset = 24;
inline constexpr size_t kXwbWaveDataOffset = 32;

} // namespace testsupport
