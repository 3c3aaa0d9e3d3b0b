// qangen <out folder>: the demo level's object animations, written with the test fixtures' QAN writer as QAN
// files under "anims/": "hover.qan", the set "hover", in which the hull (the scene's child "hull") rises and
// falls and turns a little, three seconds to a loop.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/qanwriter.h"

namespace {

constexpr float DegreesToRadians = 0.0174532924f;

// The rotation by the angle about the y axis: time, x, y, z, w.
std::array<float, 5> Yaw(float time, float degrees) {
    const float half = degrees * DegreesToRadians / 2;
    return {time, 0, std::sin(half), 0, std::cos(half)};
}

bool Save(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: qangen <out folder>\n");
        return 2;
    }
    const std::filesystem::path folder = std::filesystem::path(argv[1]) / "anims";
    std::error_code error;
    std::filesystem::create_directories(folder, error);

    // Keys in seconds, placed in the scene's frame (the hull's parent).
    testsupport::QanWriterBlock hull;
    hull.target = "hull";
    hull.position = {{0, 10, 70, -20}, {1.5f, 10, 76, -20}, {3, 10, 70, -20}};
    hull.rotation = {Yaw(0, 45), Yaw(1.5f, 55), Yaw(3, 45)};
    if (!Save(folder / "hover.qan", testsupport::WriteQan("hover", {hull}))) {
        std::fprintf(stderr, "qangen: cannot write %s\n", (folder / "hover.qan").c_str());
        return 1;
    }
    return 0;
}
