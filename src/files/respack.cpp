/*
 * Parses a resource pack into a tree in memory, looks up nodes in it and unscrambles stored bytes.
 * Load reads the header, then lets TreeLoader build the nodes recursively from the bytes
 * TreeReader hands it; the tree is stored in root_ only once it is whole. The find methods walk
 * that tree and return pointers it owns, so a new Load makes them invalid. Entry data is not read
 * here: an entry gives only its offset and size, and ScramblePackBytes works on bytes already read
 * from there.
 */
#include "files/respack.h"

#include <string_view>

#include <algorithm>
#include <cstring>

#include "platform/common/asciistring.h"
#include "platform/common/bytereader.h"

namespace files {
namespace {

bool IsSep(char c) {
    return c == '/' || c == '\\';
}

// Reads the directory tree front to back in blocks, so a tree of many small records costs few reads of the
// source, and refuses to go past the end of the source.
class TreeReader {
public:
    // start must not exceed end, since Remaining subtracts them unsigned; Load checks the offset
    // before it makes a reader.
    TreeReader(PackSource& source, uint64_t start, uint64_t end) : source_(source), pos_(start), end_(end) {}

    uint64_t Remaining() const { return end_ - pos_; }

    bool Bytes(void* destination, size_t count) {
        auto* out = static_cast<uint8_t*>(destination);
        if (count > Remaining()) {
            return false;
        }
        while (count > 0) {
            if (pos_ < bufferStart_ || pos_ >= bufferStart_ + buffer_.size()) {
                size_t block = static_cast<size_t>(std::min<uint64_t>(kBlock, Remaining()));
                buffer_.resize(block);
                if (!source_.ReadAt(pos_, buffer_.data(), block)) {
                    // The buffer was already resized for the new block, so it is emptied lest its
                    // bytes pass for data at the old bufferStart_.
                    buffer_.clear();
                    return false;
                }
                bufferStart_ = pos_;
            }
            size_t at = static_cast<size_t>(pos_ - bufferStart_);
            size_t n = std::min(count, buffer_.size() - at);
            std::memcpy(out, buffer_.data() + at, n);
            out += n;
            count -= n;
            pos_ += n;
        }
        return true;
    }

    bool U16(uint16_t& value) { return Fixed(value); }
    bool U32(uint32_t& value) { return Fixed(value); }

private:
    // A record may straddle two blocks, so its bytes are gathered first and decoded as one piece.
    template <class T> bool Fixed(T& value) {
        uint8_t bytes[sizeof(T)];
        if (!Bytes(bytes, sizeof bytes)) {
            return false;
        }
        value = platform::LoadLittle<T>(bytes);
        return true;
    }

    static constexpr size_t kBlock = 64 * 1024;
    PackSource& source_;
    uint64_t pos_;
    uint64_t end_;
    std::vector<uint8_t> buffer_;
    uint64_t bufferStart_ = 0;
};

// The smallest child record: a kind and a directory body with an empty name and no children.
constexpr uint64_t kMinChildBytes = 2 + 2 + 4;

// Builds nodes from the byte stream in record order. Each method leaves the reader just behind
// what it parsed, so fields must be read in the order they are stored, and after a failure the
// position is of no use.
class TreeLoader {
public:
    TreeLoader(TreeReader& reader, uint64_t sourceSize) : reader_(reader), sourceSize_(sourceSize) {}

    const char* error = nullptr;

    bool Name(CResourceNode& node) {
        if (!reader_.U16(node.nameLength)) {
            return Fail("directory truncated");
        }
        // Checked before the resize: 255 bytes are accepted, 256 refused, though the 16-bit field
        // could ask for 65535.
        if (node.nameLength > kPackMaxNameLength) {
            return Fail("name too long");
        }
        node.name.resize(node.nameLength);
        if (!reader_.Bytes(node.name.data(), node.nameLength)) {
            return Fail("directory truncated");
        }
        return true;
    }

    // Calls itself for each subdirectory. A false return abandons the whole tree, and the
    // unique_ptrs free the nodes built so far.
    bool DirectoryBody(CResourceDir& dir, int depth) {
        if (!Name(dir) || !Count(dir.sizeOrCount)) {
            return false;
        }
        for (uint32_t i = 0; i < dir.sizeOrCount; ++i) {
            uint16_t kind = 0;
            if (!reader_.U16(kind)) {
                return Fail("directory truncated");
            }
            // Counts across the whole tree, not per directory; the root is not included.
            if (++nodes_ > kPackMaxNodes) {
                return Fail("too many entries");
            }
            std::unique_ptr<CResourceNode> child;
            if (kind == 0) {
                // Bounds the recursion and so the stack: the root has depth 0, a directory at
                // depth 64 is still read, one at 65 is refused.
                if (depth + 1 > kPackMaxDepth) {
                    return Fail("directory tree too deep");
                }
                auto sub = std::make_unique<CResourceDir>();
                if (!DirectoryBody(*sub, depth + 1)) {
                    return false;
                }
                child = std::move(sub);
            } else if (kind == 1) {
                auto entry = std::make_unique<CResourceEntry>();
                if (!FileBody(*entry)) {
                    return false;
                }
                child = std::move(entry);
            } else {
                return Fail("unknown entry kind");
            }
            // sizeOrCount keeps the stored count, so with duplicate names it exceeds
            // children.size().
            std::string key = child->name;
            dir.children.emplace(std::move(key), std::move(child)); // a second child of the same name is dropped
        }
        return true;
    }

private:
    bool Count(uint32_t& count) {
        if (!reader_.U32(count)) {
            return Fail("directory truncated");
        }
        // Each child takes at least 8 bytes, so 80 bytes left allow a count of 10 and refuse 11. A
        // huge count is thus turned away before the loop starts.
        if (count > reader_.Remaining() / kMinChildBytes) {
            return Fail("child count larger than the directory");
        }
        return true;
    }

    bool FileBody(CResourceEntry& entry) {
        if (!Name(entry)) {
            return false;
        }
        if (!reader_.U32(entry.sizeOrCount) || !reader_.U32(entry.dataOffset)) {
            return Fail("directory truncated");
        }
        // Added in 64 bits, because offset 0xFFFFFFF0 plus size 0x20 would wrap to 0x10 in 32 bits
        // and pass.
        if (static_cast<uint64_t>(entry.dataOffset) + entry.sizeOrCount > sourceSize_) {
            return Fail("entry data outside the file");
        }
        return true;
    }

    bool Fail(const char* what) {
        // The first message stays, since it names the cause closest to the bad bytes.
        if (error == nullptr) {
            error = what;
        }
        return false;
    }

    TreeReader& reader_;
    uint64_t sourceSize_;
    uint32_t nodes_ = 0;
};

} // namespace

uint32_t ResourcePackHeader::DirectoryOffset() const {
    return platform::LoadLittle<uint32_t>(&bytes[13]);
}

uint32_t ResourcePackHeader::Id() const {
    return platform::LoadLittle<uint32_t>(&bytes[17]);
}

PackKey MakePackKey(uint32_t id) {
    uint8_t k[4];
    // Splits the number back into header bytes 17 to 20 in file order. Bytes 01 02 03 04 give the
    // key 01 02 03 04 03 05 07 05.
    platform::StoreLittle(k, id);
    const uint8_t k0 = k[0], k1 = k[1], k2 = k[2], k3 = k[3];
    return PackKey{k0,
                   k1,
                   k2,
                   k3,
                   static_cast<uint8_t>(k0 + k1),
                   static_cast<uint8_t>(k1 + k2),
                   static_cast<uint8_t>(k2 + k3),
                   static_cast<uint8_t>(k0 + k3)};
}

void ScramblePackBytes(uint8_t* data, size_t count, uint64_t filePosition, const PackKey& key) {
    // filePosition must be the absolute position of data[0] in the pack, even for a part from the
    // middle of an entry. At position 13 the key index runs 5, 6, 7, 0.
    size_t k = static_cast<size_t>(filePosition % 8);
    for (size_t i = 0; i < count; ++i) {
        data[i] ^= key[k];
        k = (k + 1) & 7;
    }
}

bool MemoryPackSource::ReadAt(uint64_t offset, void* destination, size_t count) {
    if (offset > size_ || count > size_ - offset) {
        return false;
    }
    // memcpy must not be given a null pointer even for zero bytes, and an empty source may have
    // one.
    if (count > 0) {
        std::memcpy(destination, data_ + offset, count);
    }
    return true;
}

const CResourceNode* CResourceDir::Child(const std::string& childName) const {
    auto it = children.find(childName);
    return it == children.end() ? nullptr : it->second.get();
}

std::vector<const CResourceNode*> CResourceDir::ListChildren() const {
    std::vector<const CResourceNode*> list;
    list.reserve(children.size());
    for (const auto& [childName, node] : children) {
        list.push_back(node.get());
    }
    return list;
}

namespace {

// What each refusal of Load means to someone who has the file in front of them.
const char* PackFailureReason(std::string_view what) {
    struct Row {
        const char* what;
        const char* reason;
    };
    static constexpr Row Rows[] = {
        {"could not read the header", "the file is too short to be a pack"},
        {"wrong version", "the file is no pack of this game"},
        {"directory offset outside the file", "the pack's directory lies outside the file"},
        {"directory truncated", "the pack's directory is cut short"},
        {"name too long", "an entry of the pack has a name that is too long"},
        {"too many entries", "the pack has too many entries"},
        {"directory tree too deep", "the pack's folders are nested too deep"},
        {"entry data outside the file", "an entry's data lies outside the file"},
    };
    // The match is on the exact text given to Fail, so a reworded message needs its row changed
    // too, or it falls to the general reason below, as "unknown entry kind" does.
    for (const Row& row : Rows)
        if (what == row.what)
            return row.reason;
    return "the pack's directory is damaged";
}

} // namespace

// Leaves the object as an unloaded pack with both messages set; what was already read into header_
// and sourceSize_ stays.
bool CResourceFile::Fail(const char* what) {
    root_.reset();
    key_ = PackKey{};
    lastError_ = std::string("ERROR: CResourceFile::Load(): ") + what + "!";
    reason_ = PackFailureReason(what);
    return false;
}

bool CResourceFile::Load(PackSource& source) {
    root_.reset();
    key_ = PackKey{};
    lastError_.clear();
    reason_.clear();
    sourceSize_ = source.Size();
    if (!source.ReadAt(0, header_.bytes.data(), kPackHeaderSize)) {
        return Fail("could not read the header");
    }
    if (header_.Version() != kPackVersion) {
        return Fail("wrong version");
    }
    uint32_t dirOffset = header_.DirectoryOffset();
    if (dirOffset < kPackHeaderSize || dirOffset >= sourceSize_) {
        return Fail("directory offset outside the file");
    }
    TreeReader reader(source, dirOffset, sourceSize_);
    uint16_t rootKind = 0;
    if (!reader.U16(rootKind)) {
        return Fail("directory truncated");
    }
    if (rootKind != 0) {
        return Fail("root is not a directory");
    }
    auto root = std::make_unique<CResourceRoot>();
    TreeLoader loader(reader, sourceSize_);
    // The root's stored name replaces the "ROOT" that its constructor set.
    if (!loader.DirectoryBody(*root, 0)) {
        return Fail(loader.error != nullptr ? loader.error : "directory truncated");
    }
    root_ = std::move(root);
    if (header_.IsScrambled()) {
        key_ = MakePackKey(header_.Id());
    }
    return true;
}

// Handles one component per turn of the loop. With path "a//b" the first turn looks up "a" and
// skips both slashes, the second finds "b" at the end of the path and must meet a file there.
const CResourceEntry* CResourceFile::FindEntry(std::string_view path) const {
    const CResourceDir* dir = root_.get();
    while (dir != nullptr) {
        size_t sep = 0;
        while (sep < path.size() && !IsSep(path[sep])) {
            ++sep;
        }
        std::string_view component = path.substr(0, sep);
        // Reached by an empty path, a leading separator, a trailing one or a mix such as "a/\b".
        if (component.empty()) {
            return nullptr;
        }
        const CResourceNode* node = dir->Child(platform::AsciiLowered(component));
        if (sep == path.size()) {
            return (node != nullptr && !node->IsDirectory()) ? static_cast<const CResourceEntry*>(node) : nullptr;
        }
        if (node == nullptr || !node->IsDirectory()) {
            return nullptr;
        }
        // Further copies of the same separator are skipped; the other separator makes an empty component.
        size_t rest = sep + 1;
        while (rest < path.size() && path[rest] == path[sep]) {
            ++rest;
        }
        path = path.substr(rest);
        dir = static_cast<const CResourceDir*>(node);
    }
    return nullptr;
}

// Looser than FindEntry: separators of both kinds are stripped at each turn, so "a/\b" and "a/"
// work, and an empty path gives back start itself. A null start gives null.
const CResourceDir* CResourceFile::FindDirectory(const CResourceDir* start, std::string_view path) const {
    const CResourceDir* dir = start;
    while (dir != nullptr) {
        while (!path.empty() && IsSep(path.front())) {
            path.remove_prefix(1);
        }
        if (path.empty()) {
            return dir;
        }
        size_t sep = 0;
        while (sep < path.size() && !IsSep(path[sep])) {
            ++sep;
        }
        const CResourceNode* node = dir->Child(platform::AsciiLowered(path.substr(0, sep)));
        if (node == nullptr || !node->IsDirectory()) {
            return nullptr;
        }
        if (sep < path.size()) {
            size_t rest = sep + 1;
            while (rest < path.size() && path[rest] == path[sep]) {
                ++rest;
            }
            path = path.substr(rest);
        } else {
            path = {};
        }
        dir = static_cast<const CResourceDir*>(node);
    }
    return nullptr;
}

const CResourceNode* CResourceFile::FindFile(std::string_view pattern, const CResourceDir* start,
                                             bool filesOnly) const {
    if (start == nullptr) {
        start = root_.get();
    }
    if (start == nullptr) {
        return nullptr;
    }
    const CResourceDir* dir = start;
    std::string_view namePattern = pattern;
    size_t sep = pattern.find_last_of("/\\");
    if (sep != std::string_view::npos) {
        // The directory part is lower-cased by FindDirectory while the last component is compared
        // as written, so "DATA/x.qsc" can find "x.qsc" in "data" but "data/X.QSC" cannot.
        dir = FindDirectory(start, pattern.substr(0, sep));
        if (dir == nullptr) {
            return nullptr;
        }
        namePattern = pattern.substr(sep + 1);
    }
    for (const auto& [childName, node] : dir->children) {
        if (filesOnly && node->IsDirectory()) {
            continue;
        }
        if (MatchPackPattern(namePattern, childName)) {
            return node.get();
        }
    }
    return nullptr;
}

// For "a*03.qsc" the first star is at 1: the name must begin with "a" and, with no further star,
// end with "03.qsc", so "a103.qsc" matches and "b103.qsc" does not.
bool MatchPackPattern(std::string_view pattern, std::string_view name) {
    const size_t firstStar = pattern.find('*');
    if (firstStar == std::string_view::npos)
        return name.ends_with(pattern);
    if (!name.starts_with(pattern.substr(0, firstStar)))
        return false;
    std::string_view rest = pattern.substr(firstStar + 1);
    size_t from = firstStar;
    for (size_t star = rest.find('*'); star != std::string_view::npos; star = rest.find('*')) {
        if (name.find(rest.substr(0, star), from) == std::string_view::npos)
            return false;
        rest = rest.substr(star + 1);
        from = star;
    }
    return name.ends_with(rest);
}

} // namespace files
