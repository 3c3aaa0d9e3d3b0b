#pragma once
// A level file sent from the server to a joining client. Once the server has sent answer 24 (size and name), the
// raw file bytes follow on the same TCP stream with no message headers, cut into 4096-byte pieces; the final
// piece is padded to full size, so only the announced size says where the file ends.
//
// LevelUpload (server) reads the open pack through the file manager's file system and hands pieces to the
// connection a few at a time, once per frame, so the game thread never waits for a slow client.
//
// LevelDownload (client) trusts nothing of the server: the name must be a bare "name.qrf" that the join asked
// for, the size must be below the cap ("CFG_NET_MAXDOWNLOADMB"), the bytes go to a new "name.qrf.part" file
// (never an existing one) beside the path the caller gives (the client's folder of downloads,
// files/downloadedpacks.h) and no more are taken than announced; only a complete file whose pack id is the one
// the join answer named is renamed into place, and never over an existing file. A download that breaks off or
// stops making progress for StallTimeoutMs removes its part file. Game thread only.
#include <cstdint>
#include <string>
#include <vector>

namespace platform {
class FileSystem;
}

namespace net {

class CNetConnection;

constexpr uint32_t LevelPieceSize = 4096;

// The number of 4096-byte pieces that carry size bytes.
constexpr uint64_t LevelPieces(uint64_t size) {
    return (size + LevelPieceSize - 1) / LevelPieceSize;
}

// Whether the name is a bare pack name: letters, digits, '_', '-' and '.', not starting with '.', ending in
// ".qrf" (any case), at most 127 characters.
bool IsBarePackName(const std::string& name);

class LevelUpload {
public:
    // The most bytes waiting in a connection's backlog before the next piece goes.
    static constexpr size_t MaxQueued = 32 * 1024;

    // Opens the file; false when it cannot be read.
    bool Open(platform::FileSystem& fs, const std::string& path);
    bool IsOpen() const { return handle_ >= 0; }
    uint32_t Size() const { return size_; }
    // Queues pieces while the connection's backlog is short; true once every piece is queued (the file is then
    // closed). A read error queues padding for the rest, so the client's count stays right.
    bool Pump(CNetConnection& connection);
    void Close();

    ~LevelUpload() { Close(); }

private:
    platform::FileSystem* fs_ = nullptr;
    int handle_ = -1;
    uint32_t size_ = 0;
    uint64_t piecesSent_ = 0;
};

class LevelDownload {
public:
    static constexpr uint32_t StallTimeoutMs = 15000;

    enum class Status { Idle, Running, Complete, Failed };

    // Starts writing `name` announced with `size`: refused (false, with the reason) unless the name is a bare
    // pack name among `allowed`, the size is not 0 and at most maxBytes, `path` (where the finished file goes; empty:
    // nowhere) names no file yet and the part file can be made anew.
    bool Begin(platform::FileSystem& fs, const std::string& path, const std::string& name, uint32_t size,
               const std::vector<std::string>& allowed, uint64_t maxBytes, uint32_t expectedPackId, std::string& error);
    // Reads what the connection has of the pieces; at the end checks and renames the file. The status after.
    Status Pump(CNetConnection& connection, uint64_t nowMs);
    // Ends a download that is not complete: the part file is removed.
    void Abort();
    ~LevelDownload() { Abort(); }

    Status GetStatus() const { return status_; }
    uint32_t Received() const { return received_; }
    uint32_t Size() const { return size_; }
    // Whole per cent received; files under 100 bytes count as 0 until complete.
    uint32_t Percent() const;
    const std::string& Error() const { return error_; }
    const std::string& PartPath() const { return partPath_; }

private:
    bool Fail(std::string why);
    bool Finish();

    platform::FileSystem* fs_ = nullptr;
    std::string path_;
    std::string partPath_;
    int handle_ = -1;
    uint32_t size_ = 0;
    uint32_t received_ = 0;
    uint64_t rawTaken_ = 0; // bytes of the pieces, padding included
    uint32_t expectedPackId_ = 0;
    uint64_t lastProgressMs_ = 0;
    Status status_ = Status::Idle;
    std::string error_;
    std::vector<uint8_t> piece_;
};

} // namespace net
