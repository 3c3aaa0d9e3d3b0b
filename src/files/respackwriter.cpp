/*
 * Builds a resource pack in memory from a tree of named nodes, and fills such a tree from a folder
 * on disk. AddFile and AddDirectory both go through Walk, which splits the path and makes the
 * folders on the way. Build then turns the finished tree into bytes in several walks that must
 * visit the children in the same order, since offsets are settled before any data is written.
 * PackFolder drives the whole: FolderPacker reads the folder into a writer, Build makes the bytes,
 * and only then is the output file created.
 */
#include "files/respackwriter.h"

#include <algorithm>
#include <functional>
#include <unordered_map>

#include "files/filepath.h"
#include "platform/common/asciistring.h"
#include "platform/os/filesystem.h"

namespace files {
namespace {

void PutU16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

// Low byte first whatever the machine's own byte order: 0x01020304 is stored as 04 03 02 01.
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
}

void PutName(std::vector<uint8_t>& out, const std::string& name) {
    // The length has 16 bits. Walk refuses names above kPackMaxNameLength, so the cast loses
    // nothing for names that come from the tree.
    PutU16(out, static_cast<uint16_t>(name.size()));
    out.insert(out.end(), name.begin(), name.end());
}

struct Fnv1a {
    uint32_t hash = 2166136261u;
    void Add(const void* data, size_t size) {
        const auto* p = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < size; ++i) {
            // XOR before multiply is what makes this the 1a variant; the product wraps modulo 2^32
            // by design. Changing either step changes every derived identity.
            hash = (hash ^ p[i]) * 16777619u;
        }
    }
};

} // namespace

bool ResourcePackWriter::Fail(std::string text) {
    lastError_ = std::move(text);
    return false;
}

ResourcePackWriter::Node* ResourcePackWriter::Walk(std::string_view path, bool lastIsFile, std::string& lastName) {
    std::vector<std::string> parts;
    size_t start = 0;
    // Runs one step past the end so that the last component is closed as well: "a/b" yields "a" at
    // i = 1 and "b" at i = 3. An empty path, a leading or trailing separator and a doubled one
    // each yield an empty part, which the loop below refuses.
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/' || path[i] == '\\') {
            parts.emplace_back(path.substr(start, i - start));
            start = i + 1;
        }
    }
    Node* dir = &root_;
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        if (part.empty() || part.size() > kPackMaxNameLength) {
            Fail("bad name in " + std::string(path));
            return nullptr;
        }
        // A file's last component is handed back by name and not looked up, so the caller decides
        // what a taken name means. Without lastIsFile the last component is found or made as a
        // folder like the others.
        if (i + 1 == parts.size() && lastIsFile) {
            lastName = part;
            return dir;
        }
        auto it = dir->children.find(part);
        if (it == dir->children.end()) {
            // Folders are made as the walk goes, so those made before a later component fails stay
            // in the tree.
            it = dir->children.emplace(part, std::make_unique<Node>()).first;
        } else if (!it->second->isDirectory) {
            Fail("path runs through a file: " + std::string(path));
            return nullptr;
        }
        dir = it->second.get();
    }
    return dir;
}

bool ResourcePackWriter::AddFile(std::string_view path, std::vector<uint8_t> data) {
    std::string name;
    Node* dir = Walk(path, true, name);
    if (dir == nullptr) {
        return false;
    }
    // Folders and files share one map, so a file is refused under a folder's name too.
    if (dir->children.count(name) != 0) {
        return Fail("path added twice: " + std::string(path));
    }
    auto node = std::make_unique<Node>();
    node->isDirectory = false;
    node->data = std::move(data);
    dir->children.emplace(std::move(name), std::move(node));
    return true;
}

// Naming a folder that exists already succeeds and leaves its children alone.
bool ResourcePackWriter::AddDirectory(std::string_view path) {
    std::string unused;
    return Walk(path, false, unused) != nullptr;
}

// Leaves the tree unchanged, so it can be called again after more files are added. The children
// are kept in a std::map, which gives each walk below the same byte order of names.
bool ResourcePackWriter::Build(std::vector<uint8_t>& out) {
    // First pass: place every file's data after the header, in tree order, and derive the identity.
    std::unordered_map<const Node*, uint32_t> offsets;
    // Kept in 64 bits so that a sum beyond 32 bits is noticed instead of wrapping. With the
    // 21-byte header and files of 10 and 5 bytes, the files land at 21 and 31 and the directory at
    // 36.
    uint64_t pos = kPackHeaderSize;
    Fnv1a fnv;
    bool tooLarge = false;
    std::function<void(const Node&)> place = [&](const Node& dir) {
        for (const auto& [name, child] : dir.children) {
            fnv.Add(name.data(), name.size());
            uint8_t kind = child->isDirectory ? 0 : 1;
            fnv.Add(&kind, 1);
            if (child->isDirectory) {
                place(*child);
                // Marks the end of the folder in the hash, so that moving a file from inside a
                // folder to just after it gives another identity.
                fnv.Add("/", 1);
                continue;
            }
            // The cast can cut the value only once pos has passed 32 bits; tooLarge is set by then
            // and Build fails before an offset is used.
            offsets[child.get()] = static_cast<uint32_t>(pos);
            uint64_t size = child->data.size();
            uint8_t sizeBytes[4] = {static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8),
                                    static_cast<uint8_t>(size >> 16), static_cast<uint8_t>(size >> 24)};
            fnv.Add(sizeBytes, sizeof sizeBytes);
            fnv.Add(child->data.data(), child->data.size());
            pos += child->data.size();
            // Checked after the addition, so the end of the last file, which is also the
            // directory's offset, must fit in 32 bits.
            if (pos > 0xFFFFFFFFu || child->data.size() > 0xFFFFFFFFu) {
                tooLarge = true;
            }
        }
    };
    place(root_);
    if (tooLarge) {
        return Fail("data larger than a pack can address");
    }
    // A number given in the options wins over the hash. A hash of 0 becomes 1, so id_ is nonzero
    // after this line. The key below is made from it, so it must be settled first.
    id_ = options_.id != 0 ? options_.id : (fnv.hash != 0 ? fnv.hash : 1);
    const uint32_t dirOffset = static_cast<uint32_t>(pos);
    const PackKey key = options_.scrambled ? MakePackKey(id_) : PackKey{};

    out.clear();
    out.reserve(static_cast<size_t>(pos) + 64);
    out.insert(out.end(), {'Q', 'R', 'S', 'F', kPackVersion, static_cast<uint8_t>(options_.scrambled ? 1 : 0), 0});
    // These six bytes complete the header: 7 + 6 + 4 + 4 = 21, the position the first file's
    // offset counts from.
    out.insert(out.end(), 6, 0);
    PutU32(out, dirOffset);
    PutU32(out, id_);

    std::function<void(const Node&)> writeData = [&](const Node& dir) {
        for (const auto& [name, child] : dir.children) {
            if (child->isDirectory) {
                writeData(*child);
                continue;
            }
            size_t at = out.size();
            out.insert(out.end(), child->data.begin(), child->data.end());
            // The position in the pack is passed along because the key byte depends on it: data
            // starting at 21 begins with key[5]. Working on the copy in out keeps the node's own
            // data plain for another Build.
            ScramblePackBytes(out.data() + at, child->data.size(), at, key);
        }
    };
    writeData(root_);

    // Writes a folder as name, child count and children. Each child is led by a 16-bit kind: 0 is
    // followed by a whole folder record, 1 by a file's name, size and offset.
    std::function<void(const std::string&, const Node&)> writeDir = [&](const std::string& name, const Node& dir) {
        PutName(out, name);
        PutU32(out, static_cast<uint32_t>(dir.children.size()));
        for (const auto& [childName, child] : dir.children) {
            PutU16(out, child->isDirectory ? 0 : 1);
            if (child->isDirectory) {
                writeDir(childName, *child);
            } else {
                PutName(out, childName);
                PutU32(out, static_cast<uint32_t>(child->data.size()));
                PutU32(out, offsets[child.get()]);
            }
        }
    };
    // A folder's kind is written by its parent; the root has none, so its kind is written here.
    PutU16(out, 0);
    writeDir("ROOT", root_);
    return true;
}

namespace {

bool ReadWholeFile(platform::FileSystem& fs, const std::string& path, std::vector<uint8_t>& data) {
    int handle = fs.OpenRead(path);
    if (handle < 0) {
        return false;
    }
    int64_t size = fs.Size(handle);
    bool ok = size >= 0 && size <= 0xFFFFFFFFll;
    if (ok) {
        data.resize(static_cast<size_t>(size));
        size_t done = 0;
        // A read may return less than asked, so it repeats until the size taken at the start is
        // reached. An end or error before that fails the file; an empty file succeeds without a
        // read.
        while (ok && done < data.size()) {
            int64_t n = fs.Read(handle, data.data() + done, data.size() - done);
            ok = n > 0;
            done += ok ? static_cast<size_t>(n) : 0;
        }
    }
    fs.Close(handle);
    return ok;
}

bool WriteWholeFile(platform::FileSystem& fs, const std::string& path, const std::vector<uint8_t>& data) {
    int handle = fs.CreateWrite(path);
    if (handle < 0) {
        return false;
    }
    size_t done = 0;
    bool ok = true;
    while (ok && done < data.size()) {
        int64_t n = fs.Write(handle, data.data() + done, data.size() - done);
        ok = n > 0;
        done += ok ? static_cast<size_t>(n) : 0;
    }
    // Close comes first so that the handle is released after a failed write too, and its own
    // failure counts as a failed write.
    return fs.Close(handle) && ok;
}

struct FolderPacker {
    platform::FileSystem& fs;
    ResourcePackWriter& writer;
    std::string& error;
    std::vector<std::string>* skipped;

    // Packs one folder level and calls itself for subfolders; the folder given to PackFolder has
    // depth 0.
    bool Add(const std::string& diskPath, const std::string& packPath, int depth) {
        if (depth > kPackMaxDepth) {
            error = "folders nested too deeply: " + diskPath;
            return false;
        }
        std::vector<platform::DirItem> items;
        if (!fs.List(diskPath, items)) {
            error = "cannot read the folder " + diskPath;
            return false;
        }
        // Makes the order of skipped entries and the choice of the first error independent of the
        // order List returns. The order inside the pack comes from the writer's map.
        std::sort(items.begin(), items.end(),
                  [](const platform::DirItem& a, const platform::DirItem& b) { return a.name < b.name; });
        std::map<std::string, std::string> lowered;
        for (const platform::DirItem& item : items) {
            std::string itemDisk = JoinPath(diskPath, item.name);
            if (item.kind != platform::PathKind::File && item.kind != platform::PathKind::Directory) {
                if (skipped != nullptr) {
                    skipped->push_back(itemDisk);
                }
                continue;
            }
            std::string lower = platform::AsciiLowered(item.name);
            // Keyed by the lowered name, with the name on disk as the value for the message:
            // "A.txt" and "a.txt" both give "a.txt", and the second one stops the packing.
            auto [it, inserted] = lowered.emplace(lower, item.name);
            if (!inserted) {
                error = "names differ only in case: " + JoinPath(diskPath, it->second) + " and " + itemDisk;
                return false;
            }
            std::string itemPack = packPath.empty() ? lower : packPath + "/" + lower;
            if (item.kind == platform::PathKind::Directory) {
                // The folder is added before its contents, so an empty one gets into the pack too.
                if (!writer.AddDirectory(itemPack) || !Add(itemDisk, itemPack, depth + 1)) {
                    // A nested Add has set error already, and its message is kept. Still empty
                    // means that AddDirectory failed, whose reason is in the writer. This relies
                    // on PackFolder clearing error at the start.
                    if (error.empty()) {
                        error = writer.LastError();
                    }
                    return false;
                }
                continue;
            }
            std::vector<uint8_t> data;
            if (!ReadWholeFile(fs, itemDisk, data)) {
                error = "cannot read " + itemDisk;
                return false;
            }
            if (!writer.AddFile(itemPack, std::move(data))) {
                error = writer.LastError();
                return false;
            }
        }
        return true;
    }
};

} // namespace

bool PackFolder(platform::FileSystem& fs, const std::string& folder, const std::string& outPath,
                const PackWriteOptions& options, std::string& error, std::vector<std::string>* skipped) {
    error.clear();
    if (fs.Kind(folder) != platform::PathKind::Directory) {
        error = "not a folder: " + folder;
        return false;
    }
    ResourcePackWriter writer(options);
    FolderPacker packer{fs, writer, error, skipped};
    if (!packer.Add(folder, "", 0)) {
        return false;
    }
    std::vector<uint8_t> bytes;
    if (!writer.Build(bytes)) {
        error = writer.LastError();
        return false;
    }
    // The output is touched only after everything has been read and built, so an earlier failure
    // leaves a file at outPath as it was.
    if (!WriteWholeFile(fs, outPath, bytes)) {
        error = "cannot write " + outPath;
        return false;
    }
    return true;
}

} // namespace files
