/*
 * Makes pack bytes in two ways: through the real pack writer from a list of paths and contents,
 * which can be gathered from a folder on disk, or by hand with RawPack. RawPack starts with a
 * complete header and appends whatever it is told, and its setters overwrite header fields in
 * place.
 */
#include "support/qrffixture.h"

#include <fstream>
#include <iterator>

#include "platform/common/bytereader.h"

namespace testsupport {

std::vector<uint8_t> MakePack(const PackFiles& packFiles, files::PackWriteOptions options) {
    files::ResourcePackWriter writer(options);
    for (const auto& [path, content] : packFiles) {
        writer.AddFile(path, std::vector<uint8_t>(content.begin(), content.end()));
    }
    std::vector<uint8_t> bytes;
    writer.Build(bytes);
    return bytes;
}

PackFiles FolderFiles(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    PackFiles files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        // Paths are made relative to the folder and use forward slashes on every platform. The
        // order of the entries is whatever the directory iteration yields.
        files.emplace_back(fs::relative(entry.path(), folder).generic_string(),
                           std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    }
    return files;
}

RawPack::RawPack(uint32_t id, uint8_t scrambleFlag, uint8_t variant) {
    // These 13 bytes, the directory offset and the id make up the 21-byte header. The offset stays
    // 0 until one of the directory calls patches it.
    bytes = {'Q', 'R', 'S', 'F', 'W', scrambleFlag, variant, 0, 0, 0, 0, 0, 0};
    U32(0);
    U32(id);
}

RawPack& RawPack::U16(uint16_t value) {
    platform::ByteWriter(bytes).U16(value);
    return *this;
}

RawPack& RawPack::U32(uint32_t value) {
    platform::ByteWriter(bytes).U32(value);
    return *this;
}

RawPack& RawPack::Text(const std::string& text) {
    platform::ByteWriter(bytes).Bytes(text);
    return *this;
}

RawPack& RawPack::Name(const std::string& name) {
    U16(static_cast<uint16_t>(name.size()));
    return Text(name);
}

// Call it after the file data and before appending the directory, since it takes the size at that
// moment.
RawPack& RawPack::DirectoryHere() {
    return SetDirectoryOffset(Size());
}

RawPack& RawPack::SetDirectoryOffset(uint32_t offset) {
    platform::ByteWriter(bytes).PatchU32(13, offset);
    return *this;
}

RawPack& RawPack::SetVersion(uint8_t version) {
    // Replaces the 'W' that the constructor put at offset 4.
    bytes[4] = version;
    return *this;
}

} // namespace testsupport
