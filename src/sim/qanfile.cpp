/*
 * Reads a QAN animation front to back through one shared reader and turns its bytes into sample
 * lists. ParseQan checks the header, then passes each anim block to ReadAnimBlock, which calls
 * ReadSampleBlock for the flags that are set. These two report failure as a message pointer, null
 * meaning success. ParseQan stops at the first message and hands it to Fail, which empties the
 * result, so a caller gets either the complete file or nothing.
 */
#include "sim/qanfile.h"

#include <cmath>
#include <set>

#include "platform/common/bytereader.h"

namespace sim {
namespace {

constexpr size_t NameLimit = 260; // at most 259 characters and the NUL

bool Fail(QanFile& file, std::string& error, const char* text) {
    // Emptying the file also releases the sample lists of the blocks read before the failure.
    file = QanFile{};
    error = text;
    return false;
}

// One sample block: its id, the unread word, the count and the samples, each number finite.
const char* ReadSampleBlock(platform::ByteReader& in, const char* id, const char* idError, int valueCount,
                            bool byteValue, SampleListPtr& out) {
    uint32_t unread = 0, count = 0;
    if (!in.Fits(4))
        return qanerror::Truncated;
    if (!in.Tag(id))
        return idError;
    if (!in.U32(unread) || !in.U32(count))
        return qanerror::Truncated;
    // Bytes per sample, the time included: 4 + 12 = 16 for a position, 20 for a rotation, 8 for a
    // scale, and 5 for a visibility sample with its single byte.
    const uint64_t sampleSize = 4 + (byteValue ? 1 : 4 * static_cast<uint64_t>(valueCount));
    // This comes before Create so that a huge count cannot reserve memory for samples that are not
    // there. The reads in the loop rely on it too, which is why their results are not tested.
    if (!in.Fits(count, sampleSize))
        return qanerror::Truncated;
    out.reset(CSampleList::Create(valueCount, count));
    float values[4] = {};
    for (uint32_t i = 0; i < count; ++i) {
        float time = 0;
        in.F32(time);
        if (!std::isfinite(time))
            return qanerror::BadNumber;
        if (byteValue) {
            uint8_t visible = 0;
            in.U8(visible);
            // Any non-zero byte is stored as 1, so 1 and 255 read back the same.
            out->AppendWord(time, visible != 0 ? 1u : 0u);
            continue;
        }
        for (int k = 0; k < valueCount; ++k) {
            in.F32(values[k]);
            if (!std::isfinite(values[k]))
                return qanerror::BadNumber;
        }
        out->Append(time, std::span<const float>(values, static_cast<size_t>(valueCount)));
    }
    return nullptr;
}

const char* ReadAnimBlock(platform::ByteReader& in, QanBlock& block) {
    if (!in.Fits(4))
        return qanerror::Truncated;
    if (!in.Tag("ANIM"))
        return qanerror::AnimBlockId;
    uint32_t unread = 0;
    uint8_t flags[4] = {};
    if (!in.U32(unread) || !in.Copy(flags, 4) || !in.CString(block.target, NameLimit))
        return qanerror::Truncated;
    const char* error = nullptr;
    // A clear flag leaves its list null. Once one block fails, the later ones are skipped and the
    // first message is returned.
    if (flags[0] != 0)
        error = ReadSampleBlock(in, "POSS", qanerror::PosBlockId, 3, false, block.position);
    if (error == nullptr && flags[1] != 0)
        error = ReadSampleBlock(in, "ROTS", qanerror::RotBlockId, 4, false, block.rotation);
    if (error == nullptr && flags[2] != 0)
        error = ReadSampleBlock(in, "SCLS", qanerror::SclBlockId, 1, false, block.scale);
    if (error == nullptr && flags[3] != 0)
        error = ReadSampleBlock(in, "VISS", qanerror::VisBlockId, 1, true, block.visibility);
    return error;
}

} // namespace

bool IsPlainObjectName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string_view::npos;
}

bool ParseQan(std::span<const uint8_t> bytes, bool splines, QanFile& file, std::string& error) {
    file = QanFile{};
    platform::ByteReader in(bytes);
    if (!in.Fits(4))
        return Fail(file, error, qanerror::Truncated);
    if (!in.Tag("QAN "))
        return Fail(file, error, qanerror::HeaderId);
    uint32_t unread = 0, version = 0, count = 0;
    if (!in.U32(unread) || !in.U32(version) || !in.U32(count))
        return Fail(file, error, qanerror::Truncated);
    if (version != QanVersion)
        return Fail(file, error, qanerror::Version);
    if (count == 0)
        return Fail(file, error, qanerror::NoBlocks);
    if (!in.CString(file.setName, NameLimit))
        return Fail(file, error, qanerror::Truncated);
    if (!IsPlainObjectName(file.setName))
        return Fail(file, error, qanerror::SetName);

    // Filled only for spline files. Names are compared exactly, so two that differ only in case
    // count as different.
    std::set<std::string, std::less<>> splineNames;
    for (uint32_t i = 0; i < count; ++i) {
        // Nothing is reserved for the count: a count larger than the blocks present ends at the first one missing.
        QanBlock& block = file.blocks.emplace_back();
        if (const char* blockError = ReadAnimBlock(in, block))
            return Fail(file, error, blockError);
        if (splines && (!IsPlainObjectName(block.target) || !splineNames.insert(block.target).second))
            return Fail(file, error, qanerror::SplineName);
    }
    error.clear();
    return true;
}

} // namespace sim
