/*
 * Gives a test its own folder on disk and, where needed, a temporary change of the current
 * directory, both undone by destructors. The file helpers of TempDir take paths relative to its
 * folder and join them through operator/.
 */
#include "support/tempdir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace testsupport {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "varno-test-XXXXXX").string();
    // mkdtemp replaces the X characters in the buffer it is given, so it needs a writable string,
    // and it creates the folder in the same step.
    char* made = mkdtemp(pattern.data());
    path_ = made != nullptr ? std::string(made) : std::string();
}

TempDir::~TempDir() {
    if (!path_.empty()) {
        // The error code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
}

std::string TempDir::operator/(const std::string& relative) const {
    return path_ + "/" + relative;
}

void TempDir::Write(const std::string& relative, const std::string& content) const {
    std::filesystem::path path = *this / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

void TempDir::Write(const std::string& relative, const std::vector<uint8_t>& content) const {
    Write(relative, std::string(content.begin(), content.end()));
}

void TempDir::MakeDir(const std::string& relative) const {
    std::filesystem::create_directories(*this / relative);
}

bool TempDir::Exists(const std::string& relative) const {
    std::error_code ec;
    // Looks at the entry itself without following links, so a symbolic link whose target is gone
    // still counts as existing.
    return std::filesystem::exists(std::filesystem::symlink_status(*this / relative, ec));
}

std::string TempDir::Read(const std::string& relative) const {
    std::ifstream in(*this / relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

CurrentDirectory::CurrentDirectory(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path previous = std::filesystem::current_path(ec);
    if (ec)
        return;
    // The old directory is remembered only once the change has succeeded, so an empty previous_
    // means there is nothing to restore.
    std::filesystem::current_path(path, ec);
    if (!ec)
        previous_ = previous.string();
}

CurrentDirectory::~CurrentDirectory() {
    if (!previous_.empty()) {
        std::error_code ec;
        std::filesystem::current_path(previous_, ec);
    }
}

} // namespace testsupport
