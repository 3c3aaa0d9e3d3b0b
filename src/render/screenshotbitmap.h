#pragma once
// CQBitmap: a 32-bit copy of the back buffer, taken by the render device, that can save itself as an uncompressed
// 24-bit BMP. Only screenshots and frame capture in the level manager use it, and only briefly: make it, let the
// device fill it, save it under the caller's name, throw it away.
//
// File names may be built from a pack's name while capturing, so they are confined: no absolute names and no
// ".." components, written below the working directory only. Game thread only.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class FileSystem;
}

namespace render {

class CQBitmap {
public:
    // Bitmaps larger than this either way are refused: the BMP header's sizes must fit in 32 bits.
    static constexpr uint32_t kMaxSide = 16384;

    CQBitmap() = default;
    CQBitmap(const CQBitmap&) = delete;
    CQBitmap& operator=(const CQBitmap&) = delete;

    // Replaces the pixel array with one of width x height pixels (contents left as they are allocated). False, leaving
    // the bitmap as it was, for a side above kMaxSide.
    bool Resize(uint32_t width, uint32_t height);
    // Resizes to width x height and copies that much of a surface read back by the graphics layer (top row
    // first, 4 bytes per pixel: blue, green, red, alpha). False, leaving the bitmap as it was, when the surface
    // is smaller than the size asked for or holds fewer rows than are copied.
    bool CopyFromReadback(const std::vector<uint8_t>& surface, uint32_t surfaceWidth, uint32_t surfaceHeight,
                          uint32_t width, uint32_t height);

    // The BMP file's bytes: the 54-byte header, then the rows from the bottom of the image up, 3 bytes per
    // pixel (blue, green, red), each row padded with zeros to a multiple of 4 bytes. Empty without a pixel array.
    std::vector<uint8_t> EncodeBmp() const;
    // Writes the BMP file at the path, relative to the file manager's working directory (the process's current
    // directory when there is no file manager). True when the file was created and every byte written.
    bool SaveBMP(const std::string& path);
    // The same with a chosen file system and working directory (empty: the current directory).
    bool SaveBMP(platform::FileSystem& fs, const std::string& workingDirectory, const std::string& path);

    uint32_t Width() const { return width_; }
    uint32_t Height() const { return height_; }
    bool HasPixels() const { return pixels_ != nullptr; }
    // Row by row from the top, each row from the left: blue in bits 0-7, green 8-15, red 16-23, alpha 24-31.
    uint32_t* Pixels() { return pixels_.get(); }
    const uint32_t* Pixels() const { return pixels_.get(); }
    const std::string& GetErrorText() const { return errorText_; }

private:
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    std::unique_ptr<uint32_t[]> pixels_;
    std::string errorText_;
};

} // namespace render
