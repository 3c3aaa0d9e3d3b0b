// A level file from the server to a client over the loopback network: pieces of 4096 bytes, the checks of the
// name, size and pack id, the part file that a broken or stalled download leaves behind removed, and an
// existing file never replaced.
#include "net/leveltransfer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "net/connection.h"
#include "platform/net/loopbackbackend.h"
#include "platform/os/filesystem.h"
#include "support/qrffixture.h"
#include "support/tempdir.h"

namespace {

class LevelTransfer : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        auto listen = network.Listen({platform::net::LoopbackAddress, 0}, 1, why);
        ASSERT_NE(listen, nullptr) << why;
        auto near = network.Connect(listen->Local(), 100, why);
        platform::net::NetStatus status;
        auto far = listen->Accept(status);
        ASSERT_TRUE(server.Attach(std::move(far)));
        ASSERT_TRUE(client.Attach(std::move(near)));
        source.Write("host/mp_canyon.qrf", pack);
        dir.MakeDir("data");
    }

    // A pack of `size` bytes or more with the given id.
    static std::vector<uint8_t> Pack(uint32_t id, size_t size) {
        testsupport::RawPack raw(id);
        raw.bytes.resize(std::max(size, raw.bytes.size()), 0x5A);
        return raw.bytes;
    }

    bool Begin(const std::string& name, uint32_t size, uint32_t id = 77, uint64_t cap = 256u << 20) {
        return download.Begin(fs, dir / ("data/" + name), name, size, {"mp_canyon.qrf"}, cap, id, error);
    }

    using LevelDownload = net::LevelDownload;

    // Runs both sides until the download ends or nothing moves.
    LevelDownload::Status Transfer(uint64_t now = 1000) {
        for (int i = 0; i < 1000 && download.GetStatus() == net::LevelDownload::Status::Running; ++i) {
            upload.Pump(server);
            server.Flush();
            download.Pump(client, now);
        }
        return download.GetStatus();
    }

    platform::net::LoopbackBackend network;
    net::CNetConnection server, client;
    platform::PosixFileSystem fs;
    testsupport::TempDir dir, source;
    std::vector<uint8_t> pack = Pack(77, 9000);
    net::LevelUpload upload;
    net::LevelDownload download;
    std::string error;
};

TEST_F(LevelTransfer, PiecesOf4096BytesRebuildTheFileAndItGoesInPlace) {
    EXPECT_EQ(net::LevelPieces(4096), 1u);
    EXPECT_EQ(net::LevelPieces(4097), 2u);
    ASSERT_TRUE(upload.Open(fs, source / "host/mp_canyon.qrf"));
    ASSERT_EQ(upload.Size(), 9000u);
    ASSERT_TRUE(Begin("mp_canyon.qrf", upload.Size())) << error;
    EXPECT_TRUE(dir.Exists("data/mp_canyon.qrf.part"));
    EXPECT_EQ(Transfer(), LevelDownload::Status::Complete) << download.Error();
    EXPECT_EQ(download.Percent(), 100u);
    EXPECT_FALSE(dir.Exists("data/mp_canyon.qrf.part"));
    std::string got;
    int h = fs.OpenRead(dir / "data/mp_canyon.qrf");
    ASSERT_GE(h, 0);
    EXPECT_EQ(fs.Size(h), 9000);
    std::vector<uint8_t> bytes(9000);
    EXPECT_EQ(fs.Read(h, bytes.data(), bytes.size()), 9000);
    fs.Close(h);
    EXPECT_EQ(bytes, pack);
    // The padding of the last piece was read too: the stream is at a message boundary again.
    uint8_t rest[8];
    EXPECT_EQ(client.ReceiveRaw(rest, sizeof rest), 0u);
}

TEST_F(LevelTransfer, RefusesNamesSizesAndFilesItDidNotAskFor) {
    struct Case {
        const char* name;
        uint32_t size;
        uint64_t cap;
    };
    const Case cases[] = {
        {"../mp_canyon.qrf", 9000, 1u << 20},  // a path
        {"..", 9000, 1u << 20},                // not even a name
        {"sub/mp_canyon.qrf", 9000, 1u << 20}, // a folder
        {"mp_canyon.exe", 9000, 1u << 20},     // not a pack
        {"other.qrf", 9000, 1u << 20},         // not the level the join asked for
        {"mp_canyon.qrf", 0, 1u << 20},        // empty
        {"mp_canyon.qrf", 2u << 20, 1u << 20}, // above the cap
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(
            download.Begin(fs, dir / "data/mp_canyon.qrf", c.name, c.size, {"mp_canyon.qrf"}, c.cap, 77, error))
            << c.name << " " << c.size;
        EXPECT_FALSE(dir.Exists("data/mp_canyon.qrf.part")) << c.name;
    }
    // An existing file is never replaced.
    dir.Write("data/mp_canyon.qrf", std::string("mine"));
    EXPECT_FALSE(Begin("mp_canyon.qrf", 9000));
    EXPECT_FALSE(dir.Exists("data/mp_canyon.qrf.part"));
}

TEST_F(LevelTransfer, ABrokenDownloadLeavesNothingAndTheNextOneCompletes) {
    ASSERT_TRUE(upload.Open(fs, source / "host/mp_canyon.qrf"));
    ASSERT_TRUE(Begin("mp_canyon.qrf", upload.Size()));
    // One piece arrives, then the server goes away.
    uint8_t piece[4096] = {};
    server.Append(piece, sizeof piece);
    server.Flush();
    EXPECT_EQ(download.Pump(client, 1000), LevelDownload::Status::Running);
    EXPECT_EQ(download.Received(), 4096u);
    EXPECT_EQ(download.Percent(), 45u);
    server.Close();
    EXPECT_EQ(download.Pump(client, 1001), LevelDownload::Status::Failed);
    EXPECT_FALSE(dir.Exists("data/mp_canyon.qrf.part"));
    EXPECT_FALSE(dir.Exists("data/mp_canyon.qrf"));

    // A new connection: the download starts over and completes.
    net::CNetConnection server2, client2;
    std::string why;
    auto listen = network.Listen({platform::net::LoopbackAddress, 0}, 1, why);
    auto near = network.Connect(listen->Local(), 100, why);
    platform::net::NetStatus status;
    ASSERT_TRUE(server2.Attach(listen->Accept(status)));
    ASSERT_TRUE(client2.Attach(std::move(near)));
    ASSERT_TRUE(Begin("mp_canyon.qrf", upload.Size()));
    for (int i = 0; i < 100 && download.GetStatus() == LevelDownload::Status::Running; ++i) {
        upload.Pump(server2);
        server2.Flush();
        download.Pump(client2, 2000);
    }
    EXPECT_EQ(download.GetStatus(), LevelDownload::Status::Complete);
    EXPECT_TRUE(dir.Exists("data/mp_canyon.qrf"));
}

TEST_F(LevelTransfer, AStalledDownloadEndsAfterItsTimeout) {
    ASSERT_TRUE(Begin("mp_canyon.qrf", 9000));
    EXPECT_EQ(download.Pump(client, 1000), LevelDownload::Status::Running);
    EXPECT_EQ(download.Pump(client, 1000 + LevelDownload::StallTimeoutMs), LevelDownload::Status::Running);
    EXPECT_EQ(download.Pump(client, 1001 + LevelDownload::StallTimeoutMs), LevelDownload::Status::Failed);
    EXPECT_FALSE(dir.Exists("data/mp_canyon.qrf.part"));
}

TEST_F(LevelTransfer, AFileWithAnotherPackIdIsNotKept) {
    ASSERT_TRUE(upload.Open(fs, source / "host/mp_canyon.qrf"));
    ASSERT_TRUE(Begin("mp_canyon.qrf", upload.Size(), 78));
    EXPECT_EQ(Transfer(), LevelDownload::Status::Failed);
    EXPECT_FALSE(dir.Exists("data/mp_canyon.qrf.part"));
    EXPECT_FALSE(dir.Exists("data/mp_canyon.qrf"));
}

TEST_F(LevelTransfer, PercentOfASmallFileNeverDividesByZero) {
    source.Write("host/tiny.qrf", Pack(77, 50));
    ASSERT_TRUE(upload.Open(fs, source / "host/tiny.qrf"));
    ASSERT_TRUE(download.Begin(fs, dir / "data/tiny.qrf", "tiny.qrf", 50, {"tiny.qrf"}, 1u << 20, 77, error));
    EXPECT_EQ(download.Percent(), 0u);
    EXPECT_EQ(Transfer(), LevelDownload::Status::Complete);
    EXPECT_EQ(download.Percent(), 100u);
}

} // namespace
