#include "render/screenshotbitmap.h"

#include <cstring>
#include <new>

#include "files/filemgr.h"
#include "files/filepath.h"
#include "platform/common/bytereader.h"
#include "platform/os/atomicfile.h"
#include "platform/os/filesystem.h"

namespace render {
namespace {

constexpr uint32_t kHeaderBytes = 54;

uint32_t RowBytes(uint32_t width) {
    return (width * 3 + 3) & ~3u;
}

// The file header and the 40-byte information header of a bottom-up 24-bit picture, appended to out.
void WriteHeader(std::vector<uint8_t>& out, uint32_t width, uint32_t height) {
    platform::ByteWriter w(out);
    w.Bytes("BM");
    w.U32(kHeaderBytes + RowBytes(width) * height);
    w.Zeros(4);
    w.U32(kHeaderBytes); // where the pixels start
    w.U32(40);
    w.U32(width);
    w.U32(height);
    w.U16(1);  // planes
    w.U16(24); // bits per pixel
    w.Zeros(kHeaderBytes - 30);
}

// Source row y of the image as one file row: blue, green, red per pixel, then zero padding.
void EncodeRow(const uint32_t* row, uint32_t width, uint8_t* out) {
    uint32_t x = 0;
    for (; x < width; ++x) {
        out[3 * x] = static_cast<uint8_t>(row[x]);
        out[3 * x + 1] = static_cast<uint8_t>(row[x] >> 8);
        out[3 * x + 2] = static_cast<uint8_t>(row[x] >> 16);
    }
    std::memset(out + 3 * x, 0, RowBytes(width) - 3 * x);
}

} // namespace

bool CQBitmap::Resize(uint32_t width, uint32_t height) {
    if (width > kMaxSide || height > kMaxSide) {
        return false;
    }
    std::unique_ptr<uint32_t[]> pixels(new (std::nothrow) uint32_t[static_cast<size_t>(width) * height]);
    if (!pixels) {
        return false;
    }
    pixels_ = std::move(pixels);
    width_ = width;
    height_ = height;
    return true;
}

bool CQBitmap::CopyFromReadback(const std::vector<uint8_t>& surface, uint32_t surfaceWidth, uint32_t surfaceHeight,
                                uint32_t width, uint32_t height) {
    const size_t pitch = static_cast<size_t>(surfaceWidth) * 4;
    if (width > surfaceWidth || height > surfaceHeight || (pitch > 0 && surface.size() / pitch < height)) {
        return false;
    }
    if (!Resize(width, height)) {
        return false;
    }
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* row = surface.data() + y * pitch;
        for (uint32_t x = 0; x < width; ++x) {
            pixels_[static_cast<size_t>(y) * width + x] = platform::LoadLittle<uint32_t>(row + 4 * x);
        }
    }
    return true;
}

std::vector<uint8_t> CQBitmap::EncodeBmp() const {
    if (!pixels_) {
        return {};
    }
    const uint32_t rowBytes = RowBytes(width_);
    std::vector<uint8_t> out;
    WriteHeader(out, width_, height_);
    out.resize(kHeaderBytes + static_cast<size_t>(rowBytes) * height_);
    for (uint32_t i = 0; i < height_; ++i) {
        const uint32_t y = height_ - 1 - i;
        EncodeRow(pixels_.get() + static_cast<size_t>(y) * width_, width_, out.data() + kHeaderBytes + i * rowBytes);
    }
    return out;
}

bool CQBitmap::SaveBMP(const std::string& path) {
    const files::CFileManager* fileManager = files::GetFileManager();
    return SaveBMP(platform::RealFileSystem(), fileManager ? fileManager->WorkingDirectory() : std::string(), path);
}

bool CQBitmap::SaveBMP(platform::FileSystem& fs, const std::string& workingDirectory, const std::string& path) {
    if (!pixels_) {
        errorText_ = "CQBitmap::SaveBMP(): no map found!";
        return false;
    }
    // The name as found on disk below the working directory, through real folders only: a link on the way would
    // lead the picture out of the game's folder.
    std::string resolved;
    const std::string base = files::JoinPath(workingDirectory, "");
    bool ok = files::IsConfinedName(path) && files::ResolvePath(fs, workingDirectory, path, true, resolved) &&
              resolved.compare(0, base.size(), base) == 0 &&
              platform::MakeRealFolders(fs, workingDirectory, resolved.substr(base.size()));
    if (ok) {
        // A picture that a crash may cost is not worth waiting for the disk: a capture writes one every frame.
        const std::vector<uint8_t> bytes = EncodeBmp();
        const std::string_view contents(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        ok = platform::WriteFileAtomically(fs, resolved, contents, platform::AtomicWriteOptions{false}) ==
             platform::AtomicWriteResult::Written;
    }
    if (!ok)
        errorText_ = "CQBitmap::SaveBMP(): Create " + path + " failed!";
    return ok;
}

} // namespace render
