/*
 * Moves a level file across a game link as raw bytes in pieces of fixed size, the last one filled
 * up with zeros. The upload appends pieces while the connection's backlog is short; the download
 * gathers them through ReceiveRaw and stores the file's own bytes without the filling. The data
 * grows under a ".part" name and gets its final name once the pack id has matched. Neither Pump
 * waits: it does what is possible now, keeps its progress in counters and has to be called again
 * until it reports an end.
 */
#include "net/leveltransfer.h"

#include <algorithm>
#include <cstring>

#include "core/log.h"
#include "files/respack.h"
#include "net/connection.h"
#include "platform/common/asciistring.h"
#include "platform/os/filesystem.h"

namespace net {

// The permitted characters include no slash, backslash or colon, so a name from the peer cannot
// lead into another folder. The shortest name is one character plus the extension, which also
// keeps size() - 4 below from wrapping; "MAP.QRF" passes because case is ignored there.
bool IsBarePackName(const std::string& name) {
    if (name.size() < 5 || name.size() > 127 || name.front() == '.')
        return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '-' || c == '.';
        if (!ok)
            return false;
    }
    if (name.find("..") != std::string::npos)
        return false;
    return platform::AsciiLowered(std::string_view(name).substr(name.size() - 4)) == ".qrf";
}

// ---- upload ----

bool LevelUpload::Open(platform::FileSystem& fs, const std::string& path) {
    Close();
    int handle = fs.OpenRead(path);
    if (handle < 0)
        return false;
    int64_t size = fs.Size(handle);
    // The size is kept in 32 bits, so a larger file is refused before the cast could cut it.
    if (size < 0 || size > static_cast<int64_t>(UINT32_MAX)) {
        fs.Close(handle);
        return false;
    }
    fs_ = &fs;
    handle_ = handle;
    size_ = static_cast<uint32_t>(size);
    piecesSent_ = 0;
    return true;
}

void LevelUpload::Close() {
    if (handle_ >= 0 && fs_ != nullptr)
        fs_->Close(handle_);
    handle_ = -1;
}

// True means there is nothing more to do: the file was sent, none was open, or the link broke.
bool LevelUpload::Pump(CNetConnection& connection) {
    if (handle_ < 0)
        return true;
    const uint64_t pieces = LevelPieces(size_);
    uint8_t piece[LevelPieceSize];
    // The backlog holds what the socket did not take, so a slow peer pauses the reading here and
    // the file does not pile up in memory.
    while (piecesSent_ < pieces && connection.BacklogSize() < MaxQueued && !connection.IsBroken()) {
        // Without this the last piece would carry leftovers of the one before it behind the file's
        // end.
        std::memset(piece, 0, sizeof piece);
        size_t filled = 0;
        // A read may return less than asked for, so it repeats until the piece is full or nothing
        // more comes. The piece is sent at full size either way, since the receiver counts whole
        // pieces.
        while (filled < sizeof piece) {
            int64_t n = fs_->Read(handle_, piece + filled, sizeof piece - filled);
            if (n <= 0)
                break;
            filled += static_cast<size_t>(n);
        }
        connection.Append(piece, sizeof piece);
        ++piecesSent_;
    }
    if (piecesSent_ < pieces && !connection.IsBroken())
        return false;
    Close();
    return true;
}

// ---- download ----

bool LevelDownload::Begin(platform::FileSystem& fs, const std::string& path, const std::string& name, uint32_t size,
                          const std::vector<std::string>& allowed, uint64_t maxBytes, uint32_t expectedPackId,
                          std::string& error) {
    Abort();
    // Abort turns a running download into Failed; resetting here means a refused Begin leaves
    // Idle.
    status_ = Status::Idle;
    if (!IsBarePackName(name)) {
        error = "the server named '" + name + "', which is no bare level file name";
        return false;
    }
    if (path.empty()) {
        error = "there is no folder to write '" + name + "' into";
        return false;
    }
    if (std::find(allowed.begin(), allowed.end(), name) == allowed.end()) {
        error = "the server offered '" + name + "', which is not the level it runs";
        return false;
    }
    if (size == 0 || size > maxBytes) {
        error = "the level file's size " + std::to_string(size) + " is outside 1 to " + std::to_string(maxBytes);
        return false;
    }
    if (fs.Kind(path) != platform::PathKind::None) {
        error = "'" + name + "' exists already";
        return false;
    }
    const std::string part = path + ".part";
    // A part file left by an earlier broken download is ours to replace; anything else at the path is not.
    if (fs.Kind(part) == platform::PathKind::File)
        fs.RemoveFile(part);
    int handle = fs.CreateNew(part);
    if (handle < 0) {
        error = "cannot create '" + part + "'";
        return false;
    }
    fs_ = &fs;
    path_ = path;
    partPath_ = part;
    handle_ = handle;
    size_ = size;
    received_ = 0;
    // Counts bytes taken off the link, filling included, while received_ counts bytes stored in
    // the file.
    rawTaken_ = 0;
    expectedPackId_ = expectedPackId;
    // Zero marks "not pumped yet": the stall time runs from the first Pump, not from Begin.
    lastProgressMs_ = 0;
    error_.clear();
    piece_.assign(LevelPieceSize, 0);
    status_ = Status::Running;
    return true;
}

bool LevelDownload::Fail(std::string why) {
    error_ = std::move(why);
    core::LogPrintf(core::LogLevel::Warning, "level download: %s", error_.c_str());
    Abort();
    status_ = Status::Failed;
    return false;
}

// An open handle is the sign that the part file belongs to this download, so the file is removed
// only then. It is closed first because Windows can refuse to delete an open file.
void LevelDownload::Abort() {
    if (handle_ >= 0 && fs_ != nullptr) {
        fs_->Close(handle_);
        fs_->RemoveFile(partPath_);
    }
    handle_ = -1;
    if (status_ == Status::Running)
        status_ = Status::Failed;
}

uint32_t LevelDownload::Percent() const {
    if (status_ == Status::Complete)
        return 100;
    if (size_ == 0)
        return 0;
    // Widened first, as 50,000,000 * 100 no longer fits 32 bits.
    return static_cast<uint32_t>(static_cast<uint64_t>(received_) * 100 / size_);
}

LevelDownload::Status LevelDownload::Pump(CNetConnection& connection, uint64_t nowMs) {
    if (status_ != Status::Running)
        return status_;
    if (lastProgressMs_ == 0)
        lastProgressMs_ = nowMs;
    const uint64_t total = LevelPieces(size_) * LevelPieceSize;
    while (rawTaken_ < total) {
        const size_t inPiece = static_cast<size_t>(rawTaken_ % LevelPieceSize);
        // Asks for no more than the rest of this piece, so bytes that follow the last piece stay
        // with the connection for its next message.
        size_t got = connection.ReceiveRaw(piece_.data() + inPiece, LevelPieceSize - inPiece);
        if (got == 0) {
            if (connection.LastError() != LinkError::WouldBlock) {
                Fail("the connection broke off");
                return status_;
            }
            if (nowMs - lastProgressMs_ > StallTimeoutMs) {
                Fail("no data for " + std::to_string(StallTimeoutMs / 1000) + " s");
                return status_;
            }
            return status_;
        }
        lastProgressMs_ = nowMs;
        rawTaken_ += got;
        if (rawTaken_ % LevelPieceSize != 0)
            continue;
        // A whole piece: its meaningful bytes go to the file.
        const uint32_t keep = std::min<uint32_t>(LevelPieceSize, size_ - received_);
        size_t written = 0;
        while (written < keep) {
            int64_t n = fs_->Write(handle_, piece_.data() + written, keep - written);
            if (n <= 0) {
                Fail("cannot write '" + partPath_ + "'");
                return status_;
            }
            written += static_cast<size_t>(n);
        }
        received_ += keep;
    }
    Finish();
    return status_;
}

bool LevelDownload::Finish() {
    files::ResourcePackHeader header;
    // The write position is at the end by now, so the header is read back from the start.
    bool headerRead = fs_->Seek(handle_, 0, 0) == 0 && fs_->Read(handle_, header.bytes.data(), header.bytes.size()) ==
                                                           static_cast<int64_t>(header.bytes.size());
    if (!headerRead)
        return Fail("the level file is no pack");
    if (header.Id() != expectedPackId_)
        return Fail("the level file's pack id differs from the server's");
    // Flushed before the rename, so the final name does not appear ahead of the data.
    fs_->Sync(handle_);
    fs_->Close(handle_);
    handle_ = -1;
    // Never over a file that appeared meanwhile.
    if (fs_->Kind(path_) != platform::PathKind::None || !fs_->Rename(partPath_, path_)) {
        // Removed here because the handle is already -1, and Abort, called by Fail, would leave
        // the file behind.
        fs_->RemoveFile(partPath_);
        return Fail("cannot put the level file in place");
    }
    status_ = Status::Complete;
    return true;
}

} // namespace net
