// The resource pack reader on arbitrary bytes: a pack downloaded from another player may hold anything. A pack
// that loads must keep every entry inside the file, and the lookups must stay inside the tree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "files/respack.h"

namespace {

void Walk(const files::CResourceFile& pack, const files::CResourceDir& dir, uint64_t size, int depth,
          std::string& lastName) {
    if (depth > files::kPackMaxDepth) {
        std::abort();
    }
    for (const files::CResourceNode* node : dir.ListChildren()) {
        if (node->name.size() > files::kPackMaxNameLength) {
            std::abort();
        }
        lastName = node->name;
        if (node->IsDirectory()) {
            Walk(pack, *static_cast<const files::CResourceDir*>(node), size, depth + 1, lastName);
        } else {
            const auto* entry = static_cast<const files::CResourceEntry*>(node);
            if (static_cast<uint64_t>(entry->dataOffset) + entry->Size() > size) {
                std::abort();
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    files::MemoryPackSource source(data, size);
    files::CResourceFile pack;
    if (!pack.Load(source)) {
        if (pack.IsLoaded() || pack.LastError().empty()) {
            std::abort();
        }
        return 0;
    }
    std::string lastName;
    Walk(pack, *pack.Root(), size, 0, lastName);
    // Lookups with names taken from the pack itself and with the separator oddities the rules name.
    const std::string probes[] = {lastName, "a/b", "A\\B",  "a//b", "a/\\b",
                                  "/a",     "*",   "*.qsc", "a*b*", lastName + "/*"};
    for (const std::string& probe : probes) {
        pack.FindEntry(probe);
        pack.FindDirectory(pack.Root(), probe);
        pack.FindFile(probe, nullptr, false);
        pack.FindFile(probe, nullptr, true);
    }
    return 0;
}
