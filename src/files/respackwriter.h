#pragma once
// Writes resource packs: the pack tool packs the demo data with it and the tests build their packs with it.
//
// A pack is laid out as the 21-byte header, then every file's data in tree order (each folder's children in
// byte order of their names, depth first), then the directory tree. A scrambled pack stores each data byte at
// file position p XORed with key[p mod 8], the key built from the pack's identity number, which is written as
// the header's key bytes.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "files/respack.h"
#include "platform/os/filesystem.h"

namespace files {

struct PackWriteOptions {
    bool scrambled = true;
    // The identity number (the header's key bytes). 0 takes a number derived from the names and contents, so
    // the same folder always gives the same pack and any change gives another identity.
    uint32_t id = 0;
};

class ResourcePackWriter {
public:
    explicit ResourcePackWriter(PackWriteOptions options = {}) : options_(options) {}

    // Adds a file under its path ("/" or "\" between components); folders on the way are made. Names are stored
    // as given: lookups by path lower-case the path, so a file meant to be found by path has a lower-case name.
    // False (and LastError) for an empty component, a name longer than 255 bytes, or a path that is already
    // taken or runs through a file.
    bool AddFile(std::string_view path, std::vector<uint8_t> data);
    // Adds an empty folder (and the folders on its way).
    bool AddDirectory(std::string_view path);

    // The pack's bytes; false when the data does not fit the format's 32-bit offsets.
    bool Build(std::vector<uint8_t>& out);

    // The identity the last Build wrote.
    uint32_t Id() const { return id_; }
    const std::string& LastError() const { return lastError_; }

private:
    struct Node {
        bool isDirectory = true;
        std::vector<uint8_t> data;
        std::map<std::string, std::unique_ptr<Node>> children;
    };

    Node* Walk(std::string_view path, bool lastIsFile, std::string& lastName);
    bool Fail(std::string text);

    PackWriteOptions options_;
    Node root_;
    uint32_t id_ = 0;
    std::string lastError_;
};

// Packs every regular file and folder below `folder` into a new pack at `outPath`, names lower-cased so that
// lookups by path find them. Symbolic links and other special files are left out and named in `skipped`.
// False with `error` when the folder cannot be read, two names differ only in case, a name is too long, the
// data is too large, or the pack cannot be written.
bool PackFolder(platform::FileSystem& fs, const std::string& folder, const std::string& outPath,
                const PackWriteOptions& options, std::string& error, std::vector<std::string>* skipped = nullptr);

} // namespace files
