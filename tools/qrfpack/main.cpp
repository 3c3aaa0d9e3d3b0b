// qrfpack: packs a folder into a scrambled resource pack, or lists what a pack holds.
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "files/filepacksource.h"
#include "files/respack.h"
#include "files/respackwriter.h"
#include "platform/os/filesystem.h"

namespace {

// Turns the command line into one of two jobs, each of which returns the process's exit code: 0
// for success, 1 for a failure told on stderr, 2 for wrong usage. Packing is handed whole to the
// library. Listing loads the pack through an open file handle, then walks its directory tree from
// the root and prints it to stdout.
int Usage() {
    std::fprintf(stderr, "usage: qrfpack pack <folder> <out.qrf>\n"
                         "       qrfpack list <pack.qrf>\n");
    return 2;
}

int Pack(const std::string& folder, const std::string& out) {
    std::string error;
    std::vector<std::string> skipped;
    if (!files::PackFolder(platform::RealFileSystem(), folder, out, files::PackWriteOptions{}, error, &skipped)) {
        std::fprintf(stderr, "qrfpack: %s\n", error.c_str());
        return 1;
    }
    // Left-out paths are only a warning: the pack itself was written, so the exit code stays 0.
    for (const std::string& path : skipped) {
        std::fprintf(stderr, "qrfpack: left out (not a regular file or folder): %s\n", path.c_str());
    }
    return 0;
}

int List(const std::string& path) {
    platform::FileSystem& fs = platform::RealFileSystem();
    int handle = fs.OpenRead(path);
    if (handle < 0) {
        std::fprintf(stderr, "qrfpack: cannot open %s\n", path.c_str());
        return 1;
    }
    files::CResourceFile pack;
    files::FilePackSource source(fs, handle);
    bool loaded = pack.Load(source);
    // Closing before the result is looked at covers the failed load as well; the listing below
    // needs only names and sizes from the nodes.
    fs.Close(handle);
    if (!loaded) {
        std::fprintf(stderr, "qrfpack: %s: %s\n", path.c_str(), pack.LastError().c_str());
        return 1;
    }
    std::printf("id %08x, %s\n", pack.Id(), pack.Header().IsScrambled() ? "scrambled" : "plain");
    // A std::function, since a lambda held by auto could not call itself by name. The prefix
    // carries the path so far: inside folder a, a file b prints as a/b.
    std::function<void(const files::CResourceDir&, const std::string&)> walk = [&](const files::CResourceDir& dir,
                                                                                   const std::string& prefix) {
        for (const files::CResourceNode* node : dir.ListChildren()) {
            std::string name = prefix + node->name;
            if (node->IsDirectory()) {
                std::printf("%10s  %s/\n", "", name.c_str());
                walk(*static_cast<const files::CResourceDir*>(node), name + "/");
            } else {
                std::printf("%10u  %s\n", node->sizeOrCount, name.c_str());
            }
        }
    };
    walk(*pack.Root(), "");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "pack") == 0) {
        return Pack(argv[2], argv[3]);
    }
    if (argc == 3 && std::strcmp(argv[1], "list") == 0) {
        return List(argv[2]);
    }
    return Usage();
}
