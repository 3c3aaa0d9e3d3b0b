/*
 * Encodes ARGB words as an image file held in memory. The words are unpacked to bytes in red,
 * green, blue order, then the extension picks an stb encoder, whose output Append gathers, or the
 * PPM branch, which builds the file by hand. The one-colour overload fills a picture and takes the
 * same path.
 */
#include "support/imagewriter.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wtype-limits"
#pragma GCC diagnostic ignored "-Wconversion"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace testsupport {
namespace {

// The encoder may call this several times for one image, so each piece goes at the end. The
// context is the vector given as &out.
void Append(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

} // namespace

std::vector<uint8_t> WriteImage(const std::string& extension, uint32_t width, uint32_t height,
                                const std::vector<uint32_t>& argb) {
    const int w = static_cast<int>(width), h = static_cast<int>(height);
    const bool alpha = extension == "tga" || extension == "png";
    const int comp = alpha ? 4 : 3;
    std::vector<uint8_t> pixels;
    // The encoders read width x height pixels from this buffer, so argb must hold at least that
    // many words.
    for (uint32_t c : argb) {
        pixels.push_back(static_cast<uint8_t>(c >> 16));
        pixels.push_back(static_cast<uint8_t>(c >> 8));
        pixels.push_back(static_cast<uint8_t>(c));
        if (alpha)
            pixels.push_back(static_cast<uint8_t>(c >> 24));
    }
    std::vector<uint8_t> out;
    if (extension == "ppm") {
        std::string header = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
        out.assign(header.begin(), header.end());
        out.insert(out.end(), pixels.begin(), pixels.end());
    } else if (extension == "tga") {
        // This is a global switch of stb and stays off after the call; it makes the TGA
        // uncompressed.
        stbi_write_tga_with_rle = 0;
        stbi_write_tga_to_func(Append, &out, w, h, comp, pixels.data());
    } else if (extension == "bmp" || extension == "dib") {
        stbi_write_bmp_to_func(Append, &out, w, h, comp, pixels.data());
    } else if (extension == "png") {
        // The last argument is the row length in bytes: rows are packed, so 5 pixels take 20.
        stbi_write_png_to_func(Append, &out, w, h, comp, pixels.data(), w * comp);
    } else if (extension == "jpg") {
        // Even at quality 100 JPEG is lossy, so decoded colours can be slightly off.
        stbi_write_jpg_to_func(Append, &out, w, h, comp, pixels.data(), 100);
    }
    return out;
}

std::vector<uint8_t> WriteImage(const std::string& extension, uint32_t width, uint32_t height, uint32_t argb) {
    return WriteImage(extension, width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height, argb));
}

} // namespace testsupport
