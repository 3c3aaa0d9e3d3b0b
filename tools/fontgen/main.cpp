// fontgen: draws the render device's built-in resources into a folder: the two system fonts ("sysfontt" with
// its symbol glyphs, "sysfontt2" for the statistics) as DXT5 atlases with their ".abc" blocks, the loading
// animation (DXT1), the light spot (DXT5) and the mouse cursor (A8R8G8B8). The same inputs give the same bytes.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "fontatlas.h"
#include "pictures.h"
#include "platform/gfx/formats.h"
#include "support/ddswriter.h"

namespace {

// Creates the file or replaces an existing one. On failure it prints the reason itself and returns
// false, so callers only pass the result on; a file that was cut short stays in the folder.
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        std::fprintf(stderr, "fontgen: cannot create %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose stands first so that it runs even after a short write. Its result counts as well,
    // because buffered bytes may fail to be written only then.
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        std::fprintf(stderr, "fontgen: cannot write %s\n", path.c_str());
    }
    return ok;
}

// A one-level DDS image of the canvas in the format: DXT1, DXT5 or A8R8G8B8.
std::vector<uint8_t> Dds(const fontgen::Canvas& canvas, platform::gfx::Format format) {
    testsupport::DdsFile file;
    file.width = canvas.width;
    file.height = canvas.height;
    std::vector<uint8_t> surface;
    if (format == platform::gfx::Format::A8R8G8B8) {
        file.layout = testsupport::DdsLayout::Argb8888;
        for (uint32_t argb : canvas.pixels) {
            // Bytes go out lowest first, which is blue, green, red, alpha: 0x80FF0000 becomes 00
            // 00 FF 80.
            for (int i = 0; i < 4; ++i) {
                surface.push_back(static_cast<uint8_t>(argb >> (8 * i)));
            }
        }
    } else {
        // Whatever is neither A8R8G8B8 nor DXT1 is labelled DXT5, so a further format needs its
        // own case here.
        file.layout =
            format == platform::gfx::Format::Dxt1 ? testsupport::DdsLayout::Dxt1 : testsupport::DdsLayout::Dxt5;
        // The encoder writes straight into this buffer, so it has to have its full size first.
        surface.resize(platform::gfx::LevelBytes(format, canvas.width, canvas.height));
        platform::gfx::EncodeFromArgb(format, canvas.pixels.data(), canvas.width, canvas.height, surface.data());
    }
    file.surfaces.push_back(std::move(surface));
    return testsupport::WriteDds(file);
}

// Both files come from one BuildFont call, because the metrics hold texture coordinates into that
// very atlas. If the font cannot be built neither file is touched, and if the atlas cannot be
// written the metrics are not tried.
bool WriteFont(const std::string& folder, const std::string& name, const fontgen::FontStyle& style) {
    fontgen::BuiltFont font;
    std::string error;
    if (!fontgen::BuildFont(style, font, error)) {
        std::fprintf(stderr, "fontgen: %s: %s\n", name.c_str(), error.c_str());
        return false;
    }
    return WriteFile(folder + "/" + name + ".dds", Dds(font.atlas, platform::gfx::Format::Dxt5)) &&
           WriteFile(folder + "/" + name + ".abc", font.metrics);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: fontgen <out folder> <DejaVuSans.ttf> <DejaVuSansMono.ttf>\n");
        return 2;
    }
    const std::string folder = argv[1];
    // A folder that already exists is fine. Only the last part of the path is created, so its
    // parent must be there.
    if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "fontgen: cannot create %s: %s\n", folder.c_str(), std::strerror(errno));
        return 1;
    }

    fontgen::FontStyle system;
    system.fontFile = argv[2];
    system.pixelSize = 15;
    system.lineHeight = 22;
    system.topOffset = 1.0f;
    system.unusedValue = 1.0f;
    system.lineSpacing = 20.0f;
    system.symbols = true;

    // Symbols stay off here, so characters such as 0xB1 are taken from the font file, unlike in
    // the system font.
    fontgen::FontStyle statistics;
    statistics.fontFile = argv[3];
    statistics.pixelSize = 14;
    statistics.lineHeight = 21;
    statistics.topOffset = 0.0f;
    statistics.unusedValue = 2.0f;
    statistics.lineSpacing = 19.0f;

    using platform::gfx::Format;
    // The chain stops at the first failure and leaves the files written before it. The light spot
    // needs DXT5 for its gradual alpha.
    const bool ok = WriteFont(folder, "sysfontt", system) && WriteFont(folder, "sysfontt2", statistics) &&
                    WriteFile(folder + "/loadanim.dds", Dds(fontgen::LoadingAnimation(64), Format::Dxt1)) &&
                    WriteFile(folder + "/lightspot.dds", Dds(fontgen::LightSpot(64), Format::Dxt5)) &&
                    WriteFile(folder + "/cursor.dds", Dds(fontgen::Cursor(32), Format::A8R8G8B8));
    return ok ? 0 : 1;
}
