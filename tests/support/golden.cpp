#include "support/golden.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace testsupport {

namespace {

std::vector<uint8_t> ToRgb(const std::vector<uint8_t>& bgra, uint32_t width, uint32_t height) {
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) {
        rgb[i * 3 + 0] = bgra[i * 4 + 2];
        rgb[i * 3 + 1] = bgra[i * 4 + 1];
        rgb[i * 3 + 2] = bgra[i * 4 + 0];
    }
    return rgb;
}

bool ReadPpm(const std::string& path, std::vector<uint8_t>& rgb, uint32_t& width, uint32_t& height) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    if (!(in >> magic >> width >> height >> maxValue) || magic != "P6" || maxValue != 255)
        return false;
    in.get();
    rgb.resize(static_cast<size_t>(width) * height * 3);
    return static_cast<bool>(in.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size())));
}

} // namespace

bool WritePpm(const std::string& path, const std::vector<uint8_t>& pixels, uint32_t width, uint32_t height) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << width << " " << height << "\n255\n";
    const std::vector<uint8_t> rgb = ToRgb(pixels, width, height);
    out.write(reinterpret_cast<const char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
    return static_cast<bool>(out);
}

std::string CompareGolden(const std::string& folder, const std::string& name, const std::vector<uint8_t>& pixels,
                          uint32_t width, uint32_t height, int tolerance, uint32_t allowedPixels) {
    const std::string path = folder + "/" + name + ".ppm";
    if (const char* update = std::getenv("VARNO_UPDATE_GOLDEN"); update != nullptr && std::strcmp(update, "1") == 0)
        return WritePpm(path, pixels, width, height) ? "" : "cannot write " + path;
    std::vector<uint8_t> golden;
    uint32_t w = 0, h = 0;
    if (!ReadPpm(path, golden, w, h)) {
        WritePpm(name + ".actual.ppm", pixels, width, height);
        return "no golden image " + path;
    }
    if (w != width || h != height)
        return "size differs from " + path;
    const std::vector<uint8_t> rgb = ToRgb(pixels, width, height);
    uint32_t differing = 0;
    int worst = 0;
    for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) {
        int d = 0;
        for (int c = 0; c < 3; ++c)
            d = std::max(d, std::abs(static_cast<int>(rgb[i * 3 + c]) - static_cast<int>(golden[i * 3 + c])));
        worst = std::max(worst, d);
        if (d > tolerance)
            ++differing;
    }
    if (differing <= allowedPixels)
        return "";
    WritePpm(name + ".actual.ppm", pixels, width, height);
    std::ostringstream text;
    text << differing << " pixels differ from " << path << " by more than " << tolerance << " (worst " << worst
         << "); see " << name << ".actual.ppm";
    return text.str();
}

} // namespace testsupport
