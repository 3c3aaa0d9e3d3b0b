// The game link and discovery on the system's sockets, on the loopback interface only (127.0.0.1, and the
// loopback broadcast address 127.255.255.255 for the probes).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/connection.h"
#include "net/discovery.h"
#include "net/messages.h"
#include "platform/net/socket.h"
#include "support/fakeclock.h"

namespace {

using platform::net::Endpoint;
using platform::net::NetStatus;

// Polls until the condition holds, for at most two seconds of real time (the kernel delivers loopback traffic
// at once; the bound only keeps a broken test from hanging).
bool Eventually(const std::function<bool()>& condition) {
    // This sleeps in real time because the kernel does not follow the fake clock the tests use.
    for (int i = 0; i < 2000; ++i) {
        // Conditions may have side effects, such as accepting a socket or taking a message off the
        // link. Once one has returned true it is not called again, so its result is not lost.
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // One last try, for something that arrived during the final sleep.
    return condition();
}

// Gives the bytes exactly as they travel, both for writing a message to the socket by hand and for
// comparing what arrived.
std::vector<uint8_t> Encode(const net::NetMessage& m) {
    std::vector<uint8_t> out;
    m.AppendTo(out);
    return out;
}

// A connected pair over real sockets. The accepted end is a CNetConnection, while the other stays
// a bare stream socket so that a test can choose which bytes go out and when.
class PosixLink : public ::testing::Test {
protected:
    void SetUp() override {
        backend = platform::net::CreatePosixBackend();
        std::string error;
        // Port 0 lets the system pick a free port, which the connect below reads back from the
        // listener.
        listener = backend->Listen({platform::net::LoopbackAddress, 0}, 4, error);
        ASSERT_NE(listener, nullptr) << error;
        ASSERT_NE(listener->Local().port, 0);
        // The kernel completes the connection through the listen queue before Accept is called, so
        // a single thread can play both ends.
        clientSocket = backend->Connect({platform::net::LoopbackAddress, listener->Local().port}, 2000, error);
        ASSERT_NE(clientSocket, nullptr) << error;
        std::unique_ptr<platform::net::StreamSocket> accepted;
        // Accept gives null while no connection is ready, hence the polling. The accepted socket
        // is kept outside the lambda and then handed to the server link.
        ASSERT_TRUE(Eventually([&] {
            NetStatus status;
            accepted = listener->Accept(status);
            return accepted != nullptr;
        }));
        ASSERT_TRUE(server.Attach(std::move(accepted)));
    }

    testsupport::FakeClock clock;
    std::unique_ptr<platform::net::NetworkBackend> backend;
    std::unique_ptr<platform::net::ListenSocket> listener;
    std::unique_ptr<platform::net::StreamSocket> clientSocket;
    net::CNetConnection server;
};

TEST_F(PosixLink, AMessageWrittenInSingleBytesArrivesWhole) {
    net::NetMessage m;
    net::BuildChat(m, {7, "across a real socket"});
    std::vector<uint8_t> bytes = Encode(m);
    net::NetMessage got;
    // Sends everything but the last byte. After each one the link must report no message and must
    // not take the partial data for an error, whether or not that byte has arrived yet.
    for (size_t i = 0; i + 1 < bytes.size(); ++i) {
        ASSERT_EQ(clientSocket->Send(&bytes[i], 1).status, NetStatus::Ok);
        EXPECT_FALSE(server.Receive(got));
        EXPECT_FALSE(server.IsBroken());
    }
    ASSERT_EQ(clientSocket->Send(&bytes.back(), 1).status, NetStatus::Ok);
    // The last byte completes the message, and the comparison shows that nothing was lost or
    // reordered between the pieces.
    ASSERT_TRUE(Eventually([&] { return server.Receive(got); }));
    EXPECT_EQ(Encode(got), bytes);
}

TEST_F(PosixLink, BothEndsTalkAndAClosedPeerIsNoticed) {
    net::CNetConnection client;
    // The bare socket moves into a second link, so from here on clientSocket is empty and both
    // ends speak in messages.
    ASSERT_TRUE(client.Attach(std::move(clientSocket)));
    net::NetMessage ping;
    net::BuildPing(ping, net::NETMSG_PING, "are you there");
    client.SendNow(ping);
    net::NetMessage got;
    ASSERT_TRUE(Eventually([&] { return server.Receive(got); }));
    EXPECT_EQ(got.header.type, net::NETMSG_PING);
    // The received message goes back with nothing but its type changed, so the acknowledgement
    // carries the same payload as the ping.
    got.header.type = net::NETMSG_PING_ACK;
    server.SendNow(got);
    ASSERT_TRUE(Eventually([&] { return client.Receive(got); }));
    EXPECT_EQ(got.header.type, net::NETMSG_PING_ACK);
    client.Close();
    // The link notices the close while reading, so Receive has to be called before IsBroken can
    // turn true.
    ASSERT_TRUE(Eventually([&] { return !server.Receive(got) && server.IsBroken(); }));
    EXPECT_EQ(server.LastError(), net::LinkError::PeerClosed);
    // Sending to a peer that went away never raises SIGPIPE; at worst the link breaks.
    server.SendNow(got);
}

TEST(PosixDiscovery, AClientFindsAServerByLoopbackBroadcast) {
    testsupport::FakeClock clock;
    auto backend = platform::net::CreatePosixBackend();
    net::DiscoveryResponder responder;
    std::string error;
    ASSERT_TRUE(responder.Open(*backend, 0, error)) << error;
    net::ServerSearch search;
    ASSERT_TRUE(search.Start(*backend, Endpoint{0x7FFFFFFF, responder.Port()}, error)) << error;
    net::ServerAnnouncement hall;
    hall.gameType = "TDM";
    hall.levelDescription = "canyon";
    hall.serverName = "hall";
    hall.gamePort = 40123;
    // The search sends a probe when its interval has passed on the fake clock. Time then stands
    // still, so the retries below send no second probe.
    clock.Advance(net::ServerSearch::ProbeIntervalMs);
    search.Poll();
    ASSERT_EQ(search.ProbesSent(), 1u);
    // Both ends are polled in every try: the responder must read the probe and answer before the
    // search has anything to read.
    ASSERT_TRUE(Eventually([&] {
        responder.Poll(hall);
        search.Poll();
        return !search.Servers().empty();
    }));
    const net::ServerInfo& info = search.Servers()[0];
    // The address comes from the sender of the answer and the port from the announcement, so this
    // is where the game listens, not the discovery port.
    EXPECT_EQ(info.address, (Endpoint{platform::net::LoopbackAddress, 40123}));
    EXPECT_EQ(info.description, "[TDM] canyon");
    EXPECT_EQ(info.serverName, "hall");
    EXPECT_EQ(info.maxPlayers, 1);
}

// Three games hosted on one machine share the discovery port (each binds it with address reuse): the broadcast
// probe reaches every one of them, and each answer, from one address with its own game port, is a server of its own.
TEST(PosixDiscovery, EveryGameHostedOnOneMachineIsFound) {
    testsupport::FakeClock clock;
    auto backend = platform::net::CreatePosixBackend();
    std::string error;
    std::vector<net::DiscoveryResponder> games(3);
    // The first game gets a free port from the system, and the others then open that same port.
    ASSERT_TRUE(games[0].Open(*backend, 0, error)) << error;
    for (size_t i = 1; i < games.size(); ++i)
        ASSERT_TRUE(games[i].Open(*backend, games[0].Port(), error)) << error;
    net::ServerSearch search;
    ASSERT_TRUE(search.Start(*backend, Endpoint{0x7FFFFFFF, games[0].Port()}, error)) << error;
    std::vector<net::ServerAnnouncement> announced(games.size());
    for (size_t i = 0; i < games.size(); ++i) {
        announced[i].gameType = "DM";
        announced[i].levelDescription = "canyon";
        announced[i].serverName = "game" + std::to_string(i);
        announced[i].gamePort = static_cast<uint16_t>(40200 + i);
    }
    clock.Advance(net::ServerSearch::ProbeIntervalMs);
    search.Poll();
    ASSERT_EQ(search.ProbesSent(), 1u);
    ASSERT_TRUE(Eventually([&] {
        for (size_t i = 0; i < games.size(); ++i)
            games[i].Poll(announced[i]);
        search.Poll();
        return search.Servers().size() == games.size();
    })) << search.Servers().size()
        << " found";
    // One probe was sent, so each game must have answered exactly once, however many times it was
    // polled.
    for (size_t i = 0; i < games.size(); ++i)
        EXPECT_EQ(games[i].AnswersSent(), 1u) << "game " << i;
    std::vector<uint16_t> ports;
    for (const net::ServerInfo& s : search.Servers()) {
        EXPECT_EQ(s.address.address, platform::net::LoopbackAddress);
        ports.push_back(s.address.port);
    }
    // The order in which the answers arrive is not fixed, so the ports are sorted before the
    // comparison.
    std::sort(ports.begin(), ports.end());
    EXPECT_EQ(ports, (std::vector<uint16_t>{40200, 40201, 40202}));
}

} // namespace
