#pragma once
// A fresh folder for one test under the system's temporary folder, removed with everything in it when the object
// goes. Tests point the file manager's working and data directories (and any other folder the code under test
// takes) into it instead of changing the process's current directory.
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

// Makes a folder the process's current directory for the object's lifetime and then restores the one before.
// Only for code that works relative to the current directory by design (the configuration file is read and
// written where the game runs); everything else is pointed at a TempDir instead.
class CurrentDirectory {
public:
    explicit CurrentDirectory(const std::string& path);
    ~CurrentDirectory();
    CurrentDirectory(const CurrentDirectory&) = delete;
    CurrentDirectory& operator=(const CurrentDirectory&) = delete;

    // False when the folder could not be made current (nothing is restored then).
    bool Entered() const { return !previous_.empty(); }

private:
    std::string previous_;
};

} // namespace testsupport
