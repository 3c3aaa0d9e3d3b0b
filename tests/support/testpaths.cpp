/*
 * Turns relative fixture paths into absolute C strings. The build folder is derived from the
 * running program's own location, and the source folder is then read from the CMake cache inside
 * it. Each folder is looked up once, on first use, and a failed lookup exits the process.
 */
#include "support/testpaths.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

namespace testsupport {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void GiveUp(const std::string& what) {
    std::fprintf(stderr, "test paths: %s\n", what.c_str());
    std::exit(125);
}

const std::string& BuildFolder() {
    static const std::string folder = [] {
        std::error_code error;
        const fs::path program = fs::read_symlink("/proc/self/exe", error);
        if (error)
            GiveUp("cannot read /proc/self/exe: " + error.message());
        // Drops the program name and then its folder: /b/bin/test becomes /b.
        return program.parent_path().parent_path().string();
    }();
    return folder;
}

const std::string& SourceFolder() {
    static const std::string folder = [] {
        const std::string cache = BuildFolder() + "/CMakeCache.txt";
        std::ifstream in(cache);
        const std::string key = "CMAKE_HOME_DIRECTORY:INTERNAL=";
        for (std::string line; std::getline(in, line);)
            if (line.compare(0, key.size(), key) == 0)
                return line.substr(key.size());
        GiveUp("no source folder named in " + cache);
    }();
    return folder;
}

const char* Keep(std::string path) {
    static std::mutex lock;
    // Short strings may hold their characters inside the object, so moving one would invalidate a
    // pointer already handed out.
    static std::deque<std::string> kept; // a deque never moves what it holds
    std::lock_guard guard(lock);
    return kept.emplace_back(std::move(path)).c_str();
}

} // namespace

const char* SourcePath(const char* relative) {
    return Keep(SourceFolder() + "/" + relative);
}

const char* BuildPath(const char* relative) {
    return Keep(BuildFolder() + "/" + relative);
}

} // namespace testsupport
