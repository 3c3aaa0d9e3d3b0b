#include "support/qrffixture.h"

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

RawPack::RawPack(uint32_t id, uint8_t scrambleFlag, uint8_t variant) {
    bytes = {'Q', 'R', 'S', 'F', 'W', scrambleFlag, variant, 0, 0, 0, 0, 0, 0};
    U32(0);
    U32(id);
}

RawPack& RawPack::U16(uint16_t value) {
    bytes.push_back(static_cast<uint8_t>(value));
    bytes.push_back(static_cast<uint8_t>(value >> 8));
    return *this;
}

RawPack& RawPack::U32(uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
    return *this;
}

RawPack& RawPack::Text(const std::string& text) {
    bytes.insert(bytes.end(), text.begin(), text.end());
    return *this;
}

RawPack& RawPack::Name(const std::string& name) {
    U16(static_cast<uint16_t>(name.size()));
    return Text(name);
}

RawPack& RawPack::DirectoryHere() {
    return SetDirectoryOffset(Size());
}

RawPack& RawPack::SetDirectoryOffset(uint32_t offset) {
    for (int i = 0; i < 4; ++i) {
        bytes[13 + i] = static_cast<uint8_t>(offset >> (8 * i));
    }
    return *this;
}

RawPack& RawPack::SetVersion(uint8_t version) {
    bytes[4] = version;
    return *this;
}

} // namespace testsupport
