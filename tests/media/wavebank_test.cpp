// The wave-bank reader against banks made by the tests' writer, intact and damaged.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "media/wavebank.h"
#include "platform/common/bytereader.h"
#include "soundfixture.h"
#include "support/xwbwriter.h"

namespace {

using media::BankCheck;
using testsupport::XwbBank;
using testsupport::XwbFormatWord;

// One entry each of mono ADPCM, stereo 16-bit PCM and 8-bit PCM. The damage cases and the
// out-of-range read depend on there being exactly three, in this order. 0x80 is silence in
// unsigned 8-bit PCM.
XwbBank ThreeEntries() {
    XwbBank bank;
    bank.entries.push_back(soundtest::AdpcmEntry("Hum", 64 * 10));
    bank.entries.push_back(
        {"beep.left", XwbFormatWord(false, 2, 16000), soundtest::Pcm16(soundtest::Sine(200, 500, 16000))});
    bank.entries.push_back({"tick8", XwbFormatWord(false, 1, 11025, 8), std::vector<uint8_t>(300, 0x80)});
    return bank;
}

void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    platform::ByteWriter(bytes).PatchU32(at, value);
}

uint32_t GetU32(const std::vector<uint8_t>& bytes, size_t at) {
    uint32_t value = 0;
    platform::ByteReader in(bytes);
    EXPECT_TRUE(in.Seek(at) && in.U32(value));
    return value;
}

TEST(WaveBank, ReadsEntriesNamesAndFormats) {
    const std::vector<uint8_t> file = testsupport::WriteXwb(ThreeEntries());
    media::WaveBank bank;
    ASSERT_EQ(media::ParseWaveBank(file, file.size(), false, bank), BankCheck::Ok);
    EXPECT_EQ(bank.header.version, 3u);
    EXPECT_EQ(bank.entryCount, 3u);
    EXPECT_EQ(bank.nameSlotBytes, 64u);
    EXPECT_EQ(bank.alignment, 4u);
    ASSERT_EQ(bank.entries.size(), 3u);
    EXPECT_EQ(bank.entries[0].name, "Hum");
    EXPECT_TRUE(bank.entries[0].format.adpcm);
    EXPECT_EQ(bank.entries[0].format.sampleRate, 22050u);
    EXPECT_EQ(bank.entries[1].name, "beep.left");
    EXPECT_EQ(bank.entries[1].format.channels, 2u);
    EXPECT_EQ(bank.entries[2].format.bitsPerSample, 8u);

    media::DecodedEntry hum, beep, tick;
    ASSERT_TRUE(media::DecodeEntry(file, bank, 0, hum));
    EXPECT_EQ(hum.pcm.size(), 64u * 10 * 2);
    ASSERT_TRUE(media::DecodeEntry(file, bank, 1, beep));
    EXPECT_EQ(beep.pcm, soundtest::Pcm16(soundtest::Sine(200, 500, 16000)));
    ASSERT_TRUE(media::DecodeEntry(file, bank, 2, tick));
    EXPECT_EQ(tick.bitsPerSample, 8u);
    EXPECT_EQ(tick.pcm.size(), 300u);
    // The entries are numbered 0 to 2, so 3 is the first number out of range, and it has to be
    // refused rather than read.
    EXPECT_FALSE(media::DecodeEntry(file, bank, 3, tick));
}

TEST(WaveBank, TagsTwoAndThreeArePcmAndTheWordRoundTrips) {
    // The OR sets the two lowest bits of a word built as PCM. The value 1 is left out of the list;
    // the other three must all read as PCM.
    for (uint32_t tag : {0u, 2u, 3u})
        EXPECT_FALSE(media::EntryFormat::FromWord(tag | XwbFormatWord(false, 1, 8000)).adpcm) << tag;
    const media::EntryFormat f = media::EntryFormat::FromWord(XwbFormatWord(true, 2, 44100));
    EXPECT_TRUE(f.adpcm);
    EXPECT_EQ(f.channels, 2u);
    EXPECT_EQ(f.sampleRate, 44100u);
    EXPECT_EQ(f.ToWord(), XwbFormatWord(true, 2, 44100));
}

TEST(WaveBank, AnAdpcmEntryDropsItsTrailingPartBlock) {
    XwbBank bank;
    std::vector<uint8_t> data = soundtest::EncodeAdpcm(soundtest::Sine(64 * 28, 300, 22050));
    // A block is 36 bytes, so 27 blocks take 972 and 28 bytes are left over; the uncut data would
    // be 1008 bytes long.
    data.resize(1000); // 27 whole blocks and 28 bytes of a 28th
    bank.entries.push_back({"cut", XwbFormatWord(true, 1, 22050), data});
    const std::vector<uint8_t> file = testsupport::WriteXwb(bank);
    media::WaveBank parsed;
    ASSERT_EQ(media::ParseWaveBank(file, file.size(), false, parsed), BankCheck::Ok);
    media::DecodedEntry decoded;
    ASSERT_TRUE(media::DecodeEntry(file, parsed, 0, decoded));
    // Two bytes a sample: 27 blocks of 64 samples make 1728. Decoding the part block as well would
    // give more.
    EXPECT_EQ(decoded.pcm.size() / 2, 1728u);
}

TEST(WaveBank, RefusesDamagedBanks) {
    const std::vector<uint8_t> good = testsupport::WriteXwb(ThreeEntries());
    // The header gives each region's offset, with its length four bytes further on. Fields inside
    // a region are reached from the offset read here, so the cases follow the writer's layout.
    const uint32_t table = GetU32(good, testsupport::kXwbEntryTableOffset);
    const uint32_t names = GetU32(good, testsupport::kXwbNamesOffset);
    const uint32_t bankData = GetU32(good, testsupport::kXwbBankDataOffset);
    const uint32_t wave = GetU32(good, testsupport::kXwbWaveDataOffset);
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
        BankCheck expected;
    };
    // An entry takes 24 bytes, so table + 24 + 8 lies in the second entry, and table + 12 is the
    // first one's length. The offset 0xFFFFFFF0 also tries a sum that passes 32 bits: with the 72
    // bytes of three entries it would wrap to 56 and look valid. A count of 4 is the smallest that
    // outgrows the table.
    const Case cases[] = {
        {"magic", 0, 0x444E4258, BankCheck::BadHeader},
        {"bank data beyond the file", testsupport::kXwbBankDataOffset, static_cast<uint32_t>(good.size()),
         BankCheck::BadHeader},
        {"entry table beyond the file", testsupport::kXwbEntryTableOffset, 0xFFFFFFF0u, BankCheck::BadHeader},
        {"names region beyond the file", testsupport::kXwbNamesOffset + 4, 0x7FFFFFFFu, BankCheck::BadHeader},
        {"wave data beyond the file", testsupport::kXwbWaveDataOffset + 4, 0x10000000u, BankCheck::BadHeader},
        {"more entries than the table holds", bankData + 4, 4, BankCheck::BadHeader},
        {"a huge entry count", bankData + 4, 0xFFFFFFFFu, BankCheck::BadHeader},
        {"a zero name slot", bankData + 28, 0, BankCheck::BadHeader},
        {"an entry beyond the wave data", table + 24 + 8, 0xFFFFFF00u, BankCheck::BadHeader},
        {"an entry length beyond the wave data", table + 12, GetU32(good, testsupport::kXwbWaveDataOffset + 4) + 1,
         BankCheck::BadHeader},
        {"names flag clear, names present", bankData, 0, BankCheck::NoNames},
        {"streaming flag set", bankData, 0x10001, BankCheck::Streaming},
    };
    (void)names;
    (void)wave;
    // Each case starts from a fresh copy, so exactly one field is changed and the result can be
    // put down to it.
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        PutU32(bytes, c.at, c.value);
        media::WaveBank bank;
        EXPECT_EQ(media::ParseWaveBank(bytes, bytes.size(), false, bank), c.expected) << c.what;
    }
    // A streaming load refuses an effects bank and an empty streaming bank.
    media::WaveBank bank;
    EXPECT_EQ(media::ParseWaveBank(good, good.size(), true, bank), BankCheck::NotStreaming);
    XwbBank empty;
    empty.flags = 0x10001;
    const std::vector<uint8_t> emptyFile = testsupport::WriteXwb(empty);
    EXPECT_EQ(media::ParseWaveBank(emptyFile, emptyFile.size(), true, bank), BankCheck::Empty);
}

TEST(WaveBank, EveryCutOfAFileIsRefusedOrReadWithinItsBytes) {
    const std::vector<uint8_t> good = testsupport::WriteXwb(ThreeEntries());
    for (size_t size = 0; size < good.size(); ++size) {
        // The cut is a vector of its own with only size bytes, so a read past the end leaves the
        // allocation instead of quietly finding the rest of the good file.
        const std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size));
        media::WaveBank bank;
        if (media::ParseWaveBank(cut, cut.size(), false, bank) != BankCheck::Ok)
            continue;
        // Only the padding after the last entry may be missing.
        for (uint32_t i = 0; i < bank.entryCount; ++i) {
            media::DecodedEntry decoded;
            media::DecodeEntry(cut, bank, i, decoded);
        }
    }
}

TEST(WaveBank, EntriesWithoutAPlayableFormatFailToDecode) {
    XwbBank bank;
    // 600 bytes are 100 whole frames of three 16-bit channels, so it is the channel count and not
    // the size that makes the entry unplayable.
    bank.entries.push_back({"three", XwbFormatWord(false, 3, 22050), std::vector<uint8_t>(600, 0)});
    bank.entries.push_back({"norate", XwbFormatWord(false, 1, 0), std::vector<uint8_t>(600, 0)});
    // One whole ADPCM block, whose header gives step index 0xFF; the IMA step table ends at 88.
    bank.entries.push_back({"badstep", XwbFormatWord(true, 1, 22050), std::vector<uint8_t>(36, 0xFF)});
    bank.entries.push_back({"empty", XwbFormatWord(false, 1, 22050), {}});
    const std::vector<uint8_t> file = testsupport::WriteXwb(bank);
    media::WaveBank parsed;
    // The bank as a whole is accepted: an unplayable format is found by DecodeEntry, one entry at
    // a time, so it doesn't cost the bank its other entries.
    ASSERT_EQ(media::ParseWaveBank(file, file.size(), false, parsed), BankCheck::Ok);
    for (uint32_t i = 0; i < 4; ++i) {
        media::DecodedEntry decoded;
        EXPECT_FALSE(media::DecodeEntry(file, parsed, i, decoded)) << parsed.entries[i].name;
    }
}

} // namespace
