#pragma once
// Wave banks: files with the extension ".xwb" and the magic "WBND". A 40-byte header names four regions, in file
// order: the bank data (flags, entry count, name slot size, read alignment), the entry table (24 bytes per
// entry: format word, place and length of the samples), the entry names (one zero-terminated name per slot) and
// the wave data. Entries are PCM or the 64-samples-per-block ADPCM of adpcm.h.
//
// Banks arrive inside downloaded packs, so nothing in them is trusted: ParseWaveBank checks every region
// against the file, every entry count against its table, every name against its slot and every entry's samples
// against the wave data before anything is used. Pure computation: any thread.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace media {

inline constexpr uint32_t kWaveBankMagic = 0x444E4257; // "WBND"
inline constexpr uint32_t kWaveBankHeaderBytes = 40;
inline constexpr uint32_t kWaveBankDataBytes = 40;
inline constexpr uint32_t kWaveBankEntryBytes = 24;
inline constexpr uint32_t kBankFlagStreaming = 0x1;
inline constexpr uint32_t kBankFlagEntryNames = 0x10000;

// The entry's format word: bits 0-1 the tag (1 ADPCM; 0, 2 and 3 PCM), 2-4 the channels, 5-30 the rate in Hz,
// 31 the PCM sample width (1: 16 bits, 0: 8 bits).
struct EntryFormat {
    bool adpcm = false;
    uint32_t channels = 1;
    uint32_t sampleRate = 0;
    uint32_t bitsPerSample = 16;

    static EntryFormat FromWord(uint32_t word);
    uint32_t ToWord() const;
};

struct BankRegion {
    uint32_t offset = 0;
    uint32_t length = 0;
    uint64_t End() const { return uint64_t{offset} + length; }
};

struct WaveBankHeader {
    uint32_t magic = 0;
    uint32_t version = 0;
    BankRegion bankData;
    BankRegion entryTable;
    BankRegion names;
    BankRegion waveData;
};

struct WaveBankEntry {
    uint32_t formatWord = 0;
    uint32_t playOffset = 0; // from the start of the wave data
    uint32_t playLength = 0; // bytes
    EntryFormat format;
    std::string name;
};

struct WaveBank {
    WaveBankHeader header;
    uint32_t flags = 0;
    uint32_t entryCount = 0;
    uint32_t nameSlotBytes = 0;
    uint32_t alignment = 0;
    std::vector<WaveBankEntry> entries;

    bool IsStreaming() const { return (flags & kBankFlagStreaming) != 0; }
    bool HasNames() const { return (flags & kBankFlagEntryNames) != 0; }
};

enum class BankCheck {
    Ok,
    BadHeader,    // no magic, or a region that does not lie within the file
    Streaming,    // a streaming bank where an effects bank was wanted
    NotStreaming, // the other way round
    NoNames,      // the entry-names flag is clear
    Empty,        // no entries
};

// The header at the start of the bytes; false when fewer than 40 bytes are there.
bool ReadWaveBankHeader(std::span<const uint8_t> bytes, WaveBankHeader& header);

// Parses the bank in the image (the whole file, or for a streaming bank its head up to the end of the names),
// whose file holds fileBytes bytes, and checks in the loaders' order: the magic, the streaming flag as wanted,
// the names flag, for a streaming bank at least one entry; then that the bank data, entry table and names lie
// within the image, the table and the names hold every entry, and each entry's samples lie within the wave data
// and the file. An entry whose format cannot be played (a channel count other than 1 or 2, a rate of 0) is kept:
// the entry fails when a buffer is made from it.
BankCheck ParseWaveBank(std::span<const uint8_t> image, uint64_t fileBytes, bool streaming, WaveBank& bank);

// PCM ready for a sound buffer: 16-bit (or 8-bit PCM entries as they are), the entry's channels and rate.
struct DecodedEntry {
    uint32_t channels = 1;
    uint32_t sampleRate = 0;
    uint32_t bitsPerSample = 16;
    std::vector<uint8_t> pcm;
};

// The playable samples of an entry of a parsed full image: ADPCM entries decoded whole block by block (a
// trailing part of a block is dropped), PCM entries copied. False when the entry has no playable format, its
// step indexes are bad, or it has no whole sample.
bool DecodeEntry(std::span<const uint8_t> image, const WaveBank& bank, uint32_t index, DecodedEntry& out);

} // namespace media
