#pragma once
// Resource packs for tests: whole packs from the pack writer, and raw byte builders for the broken ones the
// writer never makes.
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "files/respackwriter.h"

namespace testsupport {

using PackFiles = std::vector<std::pair<std::string, std::string>>; // path in the pack, content

// A pack holding the files, built by the pack writer.
std::vector<uint8_t> MakePack(const PackFiles& packFiles, files::PackWriteOptions options = {});

// Every file below the folder (a level as the build staged it for its pack), by its path there.
PackFiles FolderFiles(const std::filesystem::path& folder);

// Builds a pack byte by byte: the 21-byte header first, then whatever the test appends.
class RawPack {
public:
    explicit RawPack(uint32_t id = 0, uint8_t scrambleFlag = 0, uint8_t variant = 0);

    RawPack& U16(uint16_t value);
    RawPack& U32(uint32_t value);
    RawPack& Text(const std::string& text);
    // A 16-bit length and the name's bytes.
    RawPack& Name(const std::string& name);
    // Marks the current end as the directory tree's start.
    RawPack& DirectoryHere();
    RawPack& SetDirectoryOffset(uint32_t offset);
    RawPack& SetVersion(uint8_t version);
    uint32_t Size() const { return static_cast<uint32_t>(bytes.size()); }

    std::vector<uint8_t> bytes;
};

} // namespace testsupport
