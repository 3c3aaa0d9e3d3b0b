// The asset tools' one way to write a generated file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

namespace tools {

// Writes the bytes to the file, making its folder first. False when a step fails, and when there are no bytes: every
// writer the tools use returns nothing on failure, and an empty asset would only fail later, in the game.
inline bool WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    if (bytes.empty())
        return false;
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

} // namespace tools
