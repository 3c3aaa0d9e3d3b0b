/*
 * Serialises animation blocks in file order: the header and set name, then for each block its id,
 * four flag bytes, target name and the sample blocks that the flags call for. Counts and flags are
 * taken from the lists unless the caller overrides them, which is how inconsistent files are made.
 */
#include "support/qanwriter.h"

#include "platform/common/bytereader.h"

namespace testsupport {
namespace {

// The block's id, an unread word, the count and the samples.
template <class Sample, class WriteSample>
void SampleBlock(platform::ByteWriter& out, const std::string& id, uint32_t count, const std::vector<Sample>& samples,
                 WriteSample write) {
    out.FixedString(id, 4);
    out.U32(0);
    // An override changes only this number: a count of 5 over two samples writes 5, then just two
    // samples.
    out.U32(count != UINT32_MAX ? count : static_cast<uint32_t>(samples.size()));
    for (const Sample& s : samples)
        write(s);
}

} // namespace

std::vector<uint8_t> WriteQan(const std::string& setName, const std::vector<QanWriterBlock>& blocks, uint32_t version,
                              uint32_t blockCount) {
    std::vector<uint8_t> bytes;
    platform::ByteWriter out(bytes);
    out.Bytes("QAN ");
    out.U32(0);
    out.U32(version);
    out.U32(blockCount != UINT32_MAX ? blockCount : static_cast<uint32_t>(blocks.size()));
    out.CString(setName);
    for (const QanWriterBlock& b : blocks) {
        out.FixedString(b.animId, 4);
        out.U32(0);
        const bool present[4] = {!b.position.empty(), !b.rotation.empty(), !b.scale.empty(), !b.visibility.empty()};
        uint8_t flags[4];
        for (int k = 0; k < 4; ++k) {
            flags[k] = static_cast<uint8_t>(b.flags[k] < 0 ? (present[k] ? 1 : 0) : b.flags[k]);
            out.U8(flags[k]);
        }
        out.CString(b.target);
        // Generic, so the same writer serves samples of 4, 5 and 2 floats.
        auto floats = [&out](const auto& sample) {
            for (float f : sample)
                out.F32(f);
        };
        // The flag decides, not the list: flag 1 with an empty list still writes a block header,
        // and flag 0 drops existing samples.
        if (flags[0] != 0)
            SampleBlock(out, b.ids[0], b.counts[0], b.position, floats);
        if (flags[1] != 0)
            SampleBlock(out, b.ids[1], b.counts[1], b.rotation, floats);
        if (flags[2] != 0)
            SampleBlock(out, b.ids[2], b.counts[2], b.scale, floats);
        // Written member by member, so the struct's padding stays out of the file.
        if (flags[3] != 0)
            SampleBlock(out, b.ids[3], b.counts[3], b.visibility, [&out](const QanWriterBlock::Visible& v) {
                out.F32(v.time);
                out.U8(v.visible);
            });
    }
    return bytes;
}

} // namespace testsupport
