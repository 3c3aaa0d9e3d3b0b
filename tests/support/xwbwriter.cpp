/*
 * Builds a wave bank in memory in one forward pass. The header and entry table precede the data
 * they point to, so all offsets are computed first, and zero padding later brings the writer to
 * those positions.
 */
#include "support/xwbwriter.h"

#include "platform/common/bytereader.h"

namespace testsupport {

uint32_t XwbFormatWord(bool adpcm, uint32_t channels, uint32_t sampleRate, uint32_t bitsPerSample) {
    // The masks cut off oversized values, so 8 channels would be stored as 0. Stereo 16-bit PCM at
    // 44100 gives 0x80158888.
    return (adpcm ? 1u : 0u) | (channels & 0x7) << 2 | (sampleRate & 0x3FFFFFF) << 5 |
           (bitsPerSample == 16 ? 1u << 31 : 0u);
}

std::vector<uint8_t> WriteXwb(const XwbBank& bank) {
    const uint32_t count = static_cast<uint32_t>(bank.entries.size());
    const uint32_t bankDataOffset = 40;
    const uint32_t tableOffset = bankDataOffset + 40;
    const uint32_t namesOffset = tableOffset + 24 * count;
    const uint32_t namesLength = bank.nameSlot * count;
    // Zero would divide by zero below, so it counts as 1 here, while the bank data still stores
    // the given value.
    const uint32_t align = bank.alignment != 0 ? bank.alignment : 1;
    const uint32_t waveOffset = (namesOffset + namesLength + align - 1) / align * align;

    std::vector<uint32_t> offsets;
    uint32_t waveLength = 0;
    for (const XwbEntry& e : bank.entries) {
        // Padding goes before an entry, never after the last: sizes 5 and 3 at alignment 4 give
        // offsets 0 and 8 and a length of 11.
        waveLength = (waveLength + align - 1) / align * align;
        offsets.push_back(waveLength);
        waveLength += static_cast<uint32_t>(e.data.size());
    }

    std::vector<uint8_t> out;
    platform::ByteWriter w(out);
    w.Bytes("WBND");
    w.U32(bank.version);
    w.U32(bankDataOffset);
    w.U32(40);
    w.U32(tableOffset);
    w.U32(24 * count);
    w.U32(namesOffset);
    w.U32(namesLength);
    w.U32(waveOffset);
    w.U32(waveLength);

    w.U32(bank.flags);
    w.U32(count);
    w.FixedString(bank.bankName, 16);
    w.U32(24);
    w.U32(bank.nameSlot);
    w.U32(bank.alignment);
    w.U32(0);

    for (uint32_t i = 0; i < count; ++i) {
        const XwbEntry& e = bank.entries[i];
        w.U32(0);
        w.U32(e.formatWord);
        // Relative to the start of the wave data, not of the file.
        w.U32(offsets[i]);
        w.U32(static_cast<uint32_t>(e.data.size()));
        w.U32(0);
        w.U32(0);
    }
    for (const XwbEntry& e : bank.entries)
        w.FixedString(e.name, bank.nameSlot);
    w.Zeros(waveOffset - w.Size());
    for (uint32_t i = 0; i < count; ++i) {
        w.Zeros(waveOffset + offsets[i] - w.Size());
        w.Bytes(bank.entries[i].data.data(), bank.entries[i].data.size());
    }
    return out;
}

} // namespace testsupport
