#pragma once
// A fresh folder for one test, removed with everything in it when the object goes. Tests point the file
// manager's working and data directories into it instead of changing the process's current directory.
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path_; }
    // Path() + "/" + relative.
    std::string operator/(const std::string& relative) const;

    // Writes a file below the folder, making the folders on its way.
    void Write(const std::string& relative, const std::string& content) const;
    void Write(const std::string& relative, const std::vector<uint8_t>& content) const;
    void MakeDir(const std::string& relative) const;
    bool Exists(const std::string& relative) const;
    // The file's bytes; empty when it cannot be read.
    std::string Read(const std::string& relative) const;

private:
    std::string path_;
};

} // namespace testsupport
