#pragma once
// Resource packs (".qrf"): one file holding a tree of named files whose bytes are stored scrambled.
//
// Layout, little-endian: a 21-byte header (magic "QRSF", version byte 'W', scramble flag, variant byte, six
// bytes not read, the 32-bit offset of the directory tree, four key bytes that are also the pack's identity
// number), then entry data and the directory tree wherever the offsets say. The tree is depth first: the
// root is a 16-bit kind 0 and a directory body; a directory body is a 16-bit name length, the name, a 32-bit
// child count and the children; a child is a 16-bit kind (0 directory, 1 file) and its body; a file body is
// a 16-bit name length, the name, the 32-bit data size and the 32-bit absolute data offset.
//
// Packs are downloaded from other players, so Load trusts nothing: every count, name length, offset, size and
// the depth of the tree are checked against the bytes present, and a pack that fails any check is refused
// whole.
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace files {

inline constexpr size_t kPackHeaderSize = 21;
inline constexpr uint8_t kPackVersion = 'W';
inline constexpr size_t kPackMaxNameLength = 255;
// Far deeper and larger than any pack the game ships; a bound for what a hostile pack can make us build.
inline constexpr int kPackMaxDepth = 64;
inline constexpr uint32_t kPackMaxNodes = 1u << 20;

using PackKey = std::array<uint8_t, 8>;

struct ResourcePackHeader {
    std::array<uint8_t, kPackHeaderSize> bytes{};

    uint8_t Version() const { return bytes[4]; }
    uint8_t ScrambleFlag() const { return bytes[5]; }
    uint8_t Variant() const { return bytes[6]; }
    uint32_t DirectoryOffset() const;
    // Header bytes 17 to 20 read as one number: the pack's identity.
    uint32_t Id() const;
    // Flag 0 with variant 0 or 1 marks a pack stored plain; anything else is scrambled.
    bool IsScrambled() const { return !(ScrambleFlag() == 0 && (Variant() == 0 || Variant() == 1)); }
};

// The eight key bytes built from the four key bytes k0..k3 of the header: k0, k1, k2, k3, k0+k1, k1+k2, k2+k3,
// k0+k3 (each modulo 256).
PackKey MakePackKey(uint32_t id);

// XORs every byte with the key byte of its absolute position in the pack file; applied to stored bytes it
// unscrambles, applied to plain bytes it scrambles. The key index follows the file position, so any part of
// an entry can be unscrambled on its own.
void ScramblePackBytes(uint8_t* data, size_t count, uint64_t filePosition, const PackKey& key);

// Where Load reads a pack from: the open pack file, or bytes in memory.
class PackSource {
public:
    virtual ~PackSource() = default;
    virtual uint64_t Size() = 0;
    // Exactly `count` bytes from `offset`; false when they cannot all be read.
    virtual bool ReadAt(uint64_t offset, void* destination, size_t count) = 0;
};

class MemoryPackSource final : public PackSource {
public:
    MemoryPackSource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint64_t Size() override { return size_; }
    bool ReadAt(uint64_t offset, void* destination, size_t count) override;

private:
    const uint8_t* data_;
    size_t size_;
};

class CResourceNode {
public:
    virtual ~CResourceNode() = default;
    bool IsDirectory() const { return kind == 0; }

    uint16_t kind = 0; // 0 directory, 1 file
    uint16_t nameLength = 0;
    std::string name;
    uint32_t sizeOrCount = 0; // a file's data size, a directory's child count as stored
};

class CResourceEntry final : public CResourceNode {
public:
    CResourceEntry() { kind = 1; }
    uint32_t Size() const { return sizeOrCount; }

    uint32_t dataOffset = 0; // absolute position of the entry's first byte in the pack file
};

class CResourceDir : public CResourceNode {
public:
    // Byte-wise name order; the directory owns its children.
    using ChildMap = std::map<std::string, std::unique_ptr<CResourceNode>>;

    const CResourceNode* Child(const std::string& childName) const;
    std::vector<const CResourceNode*> ListChildren() const;

    ChildMap children;
};

class CResourceRoot final : public CResourceDir {
public:
    CResourceRoot() { name = "ROOT"; }
};

class CResourceFile {
public:
    // Reads the header and the directory tree. On failure the pack holds no tree and LastError says why.
    bool Load(PackSource& source);

    // The file entry at the path, or null. Components are separated by "/" or "\"; a run of the same separator
    // counts as one, any other empty component finds nothing; components are lower-cased (A to Z only) and
    // compared byte by byte, so entries stored with capitals are never found by path.
    const CResourceEntry* FindEntry(std::string_view path) const;
    // The directory at the path below start (leading separators ignored), or null.
    const CResourceDir* FindDirectory(const CResourceDir* start, std::string_view path) const;
    // The first node in name order of the pattern's directory whose name matches the pattern's last component
    // (MatchPackPattern: names compared as stored, no lower-casing). The part before the last separator is a
    // directory path from start (null: the root). filesOnly leaves directories out.
    const CResourceNode* FindFile(std::string_view pattern, const CResourceDir* start = nullptr,
                                  bool filesOnly = false) const;

    bool IsLoaded() const { return root_ != nullptr; }
    const ResourcePackHeader& Header() const { return header_; }
    const CResourceRoot* Root() const { return root_.get(); }
    uint32_t Id() const { return header_.Id(); }
    // All zero for a pack stored plain.
    const PackKey& Key() const { return key_; }
    // Bytes of the pack file when it was loaded; every entry lies within them.
    uint64_t SourceSize() const { return sourceSize_; }
    const std::string& LastError() const { return lastError_; }
    // Why the last Load failed, in words a player can act on ("the pack's directory lies outside the file").
    const std::string& Reason() const { return reason_; }

    // The bare file name the pack was found under (set by whoever opened it).
    std::string fileName;

private:
    bool Fail(const char* what);

    ResourcePackHeader header_;
    std::unique_ptr<CResourceRoot> root_;
    PackKey key_{};
    uint64_t sourceSize_ = 0;
    std::string lastError_;
    std::string reason_;
};

// Whether a pack entry's name matches a lookup pattern; bytes compare as they are. A pattern without a star
// matches every name that ends with it ("x.qsc" finds "abx.qsc"), as the packs of existing levels expect. With
// stars: the text before the first star begins the name, each text between two stars occurs in it at or after
// that text's place in the pattern, and the text after the last star ends it ("abc*", "*.qsc", "a*03.qsc").
bool MatchPackPattern(std::string_view pattern, std::string_view name);

} // namespace files
