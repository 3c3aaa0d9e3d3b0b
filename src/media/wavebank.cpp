/*
 * Turns the bytes of a wave bank into a checked table of entries, and one entry of that table into
 * PCM. ParseWaveBank reads the header, then the bank data, and fills the entries only after the
 * region and size checks have passed. DecodeEntry takes the resulting bank with an image and
 * checks the format and sample range again, since parsing keeps entries that cannot be played. No
 * state is shared between calls: everything passes through the bank and the output argument.
 */
#include "media/wavebank.h"

#include "media/adpcm.h"
#include "platform/common/bytereader.h"

namespace media {
namespace {

// Longest name slot read; names are short words, a huge slot is a damaged bank.
constexpr uint32_t kMaxNameSlot = 4096;
// Applied on decoding, not on parsing: the 26-bit rate field can hold values up to 67108863.
constexpr uint32_t kMaxSampleRate = 200000;

bool Within(const BankRegion& region, uint64_t size) {
    return region.End() <= size;
}

} // namespace

// Example: 0x80158888 has tag 0, channels 2, rate 44100 and bit 31 set, so it is 16-bit stereo
// PCM.
EntryFormat EntryFormat::FromWord(uint32_t word) {
    EntryFormat f;
    f.adpcm = (word & 0x3) == 1;
    f.channels = (word >> 2) & 0x7;
    f.sampleRate = (word >> 5) & 0x3FFFFFF;
    f.bitsPerSample = (word >> 31) != 0 ? 16 : 8;
    return f;
}

// Not an exact inverse of FromWord: tags 2 and 3 come back as 0, and any width other than 16 is
// written as 8 bits.
uint32_t EntryFormat::ToWord() const {
    return (adpcm ? 1u : 0u) | (channels & 0x7) << 2 | (sampleRate & 0x3FFFFFF) << 5 |
           (bitsPerSample == 16 ? 1u << 31 : 0u);
}

bool ReadWaveBankHeader(std::span<const uint8_t> bytes, WaveBankHeader& header) {
    platform::ByteReader r(bytes);
    r.U32(header.magic);
    r.U32(header.version);
    // The list order is the file order; 8 bytes plus four regions of 8 make the 40-byte header.
    for (BankRegion* region : {&header.bankData, &header.entryTable, &header.names, &header.waveData}) {
        r.U32(region->offset);
        r.U32(region->length);
    }
    return r.Ok();
}

// The bank is reset first and filled along the way, so after any result but Ok it may hold a
// partial parse.
BankCheck ParseWaveBank(std::span<const uint8_t> image, uint64_t fileBytes, bool streaming, WaveBank& bank) {
    bank = WaveBank{};
    if (!ReadWaveBankHeader(image, bank.header) || bank.header.magic != kWaveBankMagic)
        return BankCheck::BadHeader;
    const WaveBankHeader& h = bank.header;
    // The 8 bytes are the flags and the entry count, the least the checks below need.
    if (h.bankData.length < 8 || !Within(h.bankData, image.size()))
        return BankCheck::BadHeader;
    platform::ByteReader data(image.subspan(h.bankData.offset, h.bankData.length));
    data.U32(bank.flags);
    data.U32(bank.entryCount);
    // The name slot and the alignment follow the 16-byte bank name and the entry size; a short bank data
    // region leaves them 0.
    if (data.Skip(16 + 4)) {
        data.U32(bank.nameSlotBytes);
        data.U32(bank.alignment);
    }
    if (streaming && !bank.IsStreaming())
        return BankCheck::NotStreaming;
    if (!streaming && bank.IsStreaming())
        return BankCheck::Streaming;
    if (!bank.HasNames())
        return BankCheck::NoNames;
    if (streaming && bank.entryCount == 0)
        return BankCheck::Empty;

    // The regions the loaders read from the image, and the table and names big enough for every entry.
    if (!Within(h.entryTable, image.size()) || !Within(h.names, image.size()) || !Within(h.waveData, fileBytes))
        return BankCheck::BadHeader;
    // The product is taken in 64 bits: 0x20000000 entries of 24 bytes would wrap to 0 in 32 bits
    // and pass. This also bounds the resize below by the table's real length.
    if (uint64_t{bank.entryCount} * kWaveBankEntryBytes > h.entryTable.length)
        return BankCheck::BadHeader;
    if (bank.entryCount != 0 && (bank.nameSlotBytes == 0 || bank.nameSlotBytes > kMaxNameSlot ||
                                 uint64_t{bank.entryCount} * bank.nameSlotBytes > h.names.length))
        return BankCheck::BadHeader;

    bank.entries.resize(bank.entryCount);
    platform::ByteReader table(image.subspan(h.entryTable.offset, h.entryTable.length));
    platform::ByteReader names(image.subspan(h.names.offset, h.names.length));
    for (WaveBankEntry& entry : bank.entries) {
        // Each pass must consume exactly 24 bytes (4 skipped, 12 read, 8 skipped), or later
        // entries would be read out of step.
        table.Skip(4);
        table.U32(entry.formatWord);
        table.U32(entry.playOffset);
        table.U32(entry.playLength);
        table.Skip(8);
        names.FixedString(bank.nameSlotBytes, entry.name);
        entry.format = EntryFormat::FromWord(entry.formatWord);
        const BankRegion samples{entry.playOffset, entry.playLength};
        if (samples.End() > h.waveData.length)
            return BankCheck::BadHeader;
    }
    if (!table.Ok() || !names.Ok())
        return BankCheck::BadHeader;
    return BankCheck::Ok;
}

bool DecodeEntry(std::span<const uint8_t> image, const WaveBank& bank, uint32_t index, DecodedEntry& out) {
    out = DecodedEntry{};
    if (index >= bank.entries.size())
        return false;
    const WaveBankEntry& entry = bank.entries[index];
    const EntryFormat& f = entry.format;
    if (f.channels < 1 || f.channels > 2 || f.sampleRate == 0 || f.sampleRate > kMaxSampleRate)
        return false;
    const uint64_t start = uint64_t{bank.header.waveData.offset} + entry.playOffset;
    // Measured against the image, not the file, so an entry fails when the image holds only the
    // bank's head.
    if (start + entry.playLength > image.size())
        return false;
    const std::span<const uint8_t> samples = image.subspan(static_cast<size_t>(start), entry.playLength);
    out.channels = f.channels;
    out.sampleRate = f.sampleRate;

    if (f.adpcm) {
        AdpcmCodec codec;
        if (!codec.Init(MakeAdpcmFormat(static_cast<uint16_t>(f.channels), f.sampleRate,
                                        static_cast<uint16_t>(kAdpcmSamplesPerBlock)),
                        AdpcmCodec::Decode))
            return false;
        const uint32_t blocks = entry.playLength / codec.AdpcmBlockBytes();
        if (blocks == 0)
            return false;
        out.bitsPerSample = 16;
        out.pcm.resize(size_t{blocks} * codec.PcmBlockBytes());
        return codec.Convert(samples, out.pcm, blocks);
    }
    out.bitsPerSample = f.bitsPerSample;
    // Bytes per sample frame: 16-bit stereo gives 4, so 10 bytes of samples are cut to 8.
    const uint32_t frame = f.channels * f.bitsPerSample / 8;
    const size_t whole = samples.size() - samples.size() % frame;
    if (whole == 0)
        return false;
    out.pcm.assign(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(whole));
    return true;
}

} // namespace media
