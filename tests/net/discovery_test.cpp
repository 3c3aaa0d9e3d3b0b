// Server discovery on the in-process loopback network: the datagrams byte for byte, who gets an answer, and the
// client's list of servers over time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/discovery.h"
#include "platform/net/loopbackbackend.h"
#include "support/fakeclock.h"

namespace discovery_test {

using Bytes = std::vector<uint8_t>;
using platform::net::Endpoint;

// The NUL is part of the wire format. Passing false leaves it off, to build a datagram whose text
// has no end.
Bytes Text(const std::string& s, bool nul = true) {
    Bytes b(s.begin(), s.end());
    if (nul)
        b.push_back(0);
    return b;
}

// The left operand is taken by value, so a chain of pluses grows one buffer piece by piece, in the
// order written, and the operands stay as they were.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The port's two bytes differ, so a swapped byte order shows. Slots and clients go out one higher
// than set here: 7 and 2 are announced as 8 and 3.
net::ServerAnnouncement Hall() {
    net::ServerAnnouncement s;
    s.gameType = "DM";
    s.levelDescription = "canyon";
    s.serverName = "hall";
    s.slots = 7;
    s.clients = 2;
    s.gamePort = 0x1234;
    return s;
}

TEST(DiscoveryWire, ProbeAndAnswerLayouts) {
    // The time follows the NUL-terminated magic with its lowest byte first: 0x01020304 becomes 4,
    // 3, 2, 1.
    EXPECT_EQ(net::BuildProbe(0x01020304), (Text("Q_NET_VARNO_CLIENT") + Bytes{4, 3, 2, 1}));
    // The two numbers differ in byte order: the port goes high byte first (0x12, 0x34), the echoed
    // time low byte first. The version's minor part comes before its major part, so 24, 5 is 5.24.
    Bytes answer = Text("Q_NET_VARNO_SERVER") + Bytes{0x12, 0x34} + Text("[DM] canyon") + Bytes{24, 5} + Text("hall") +
                   Bytes{0xDD, 0xCC, 0xBB, 0xAA, 8, 3};
    EXPECT_EQ(net::BuildAnswer(Hall(), 0xAABBCCDD), answer);
    net::DiscoveryAnswer parsed;
    ASSERT_TRUE(net::ParseAnswer(answer, parsed));
    EXPECT_EQ(parsed.gamePort, 0x1234);
    EXPECT_EQ(parsed.description, "[DM] canyon");
    EXPECT_EQ(parsed.versionMinor, 24);
    EXPECT_EQ(parsed.versionMajor, 5);
    EXPECT_EQ(parsed.serverName, "hall");
    EXPECT_EQ(parsed.echoedTime, 0xAABBCCDDu);
    EXPECT_EQ(parsed.maxPlayers, 8);
    EXPECT_EQ(parsed.players, 3);
}

TEST(DiscoveryWire, AnAnswerThatDoesNotFitIsCutAndIgnoredByClients) {
    net::ServerAnnouncement s = Hall();
    s.levelDescription = std::string(500, 'd'); // no room left for the version
    Bytes cut = net::BuildAnswer(s, 1);
    // 18 letters of magic, its NUL and two bytes of port make 21. A description that does not fit
    // is left out whole, not shortened.
    EXPECT_EQ(cut.size(), 21u);
    net::DiscoveryAnswer parsed;
    EXPECT_FALSE(net::ParseAnswer(cut, parsed));

    s.levelDescription = std::string(480, 'd'); // the version fits, the name and counts do not
    cut = net::BuildAnswer(s, 1);
    // The description takes 5 bytes for "[DM] ", 480 letters and a NUL, 486 in all, then 2 for the
    // version. That makes 509 bytes; "hall" with its NUL and the last six bytes would have made
    // 520.
    EXPECT_EQ(cut.size(), 21u + 486u + 2u);
    EXPECT_FALSE(net::ParseAnswer(cut, parsed));
}

TEST(DiscoveryWire, AnswersAreReadWithinTheBytesReceived) {
    Bytes answer = net::BuildAnswer(Hall(), 5);
    net::DiscoveryAnswer parsed;
    // Each prefix is refused, from the empty datagram to one a single byte short, so no field may
    // be taken as optional.
    for (size_t n = 0; n < answer.size(); ++n)
        EXPECT_FALSE(net::ParseAnswer({answer.data(), n}, parsed)) << n << " bytes";
    // Texts without their NUL inside the datagram.
    Bytes open = Text("Q_NET_VARNO_SERVER") + Bytes{0, 1} + Text("no end", false);
    EXPECT_FALSE(net::ParseAnswer(open, parsed));
    // Control bytes and the list's separator never reach the list.
    Bytes dirty = Text("Q_NET_VARNO_SERVER") + Bytes{0, 1} + Bytes{'a', 0xFF, 'b', 0x1B, 0} + Bytes{24, 5} +
                  Bytes{'n', '\n', 0} + Bytes{0, 0, 0, 0, 1, 1};
    // Such bytes are dropped and the rest is kept, so the answer still counts: 'a', 0xFF, 'b',
    // 0x1B reads as "ab".
    ASSERT_TRUE(net::ParseAnswer(dirty, parsed));
    EXPECT_EQ(parsed.description, "ab");
    EXPECT_EQ(parsed.serverName, "n");
}

TEST(DiscoveryWire, OnlyThisMachinesNetworksCountAsLocal) {
    std::vector<platform::net::InterfaceAddress> interfaces = {{0x7F000001, 0xFF000000}, {0xC0A80102, 0xFFFFFF00}};
    EXPECT_TRUE(net::IsLocalSource(0x7F000001, interfaces));
    // A loopback source counts as local even with no interfaces listed.
    EXPECT_TRUE(net::IsLocalSource(0x7F0000FE, {}));
    EXPECT_TRUE(net::IsLocalSource(0xC0A801FE, interfaces));  // 192.168.1.254
    EXPECT_FALSE(net::IsLocalSource(0xC0A80201, interfaces)); // 192.168.2.1
    EXPECT_FALSE(net::IsLocalSource(0x08080808, interfaces));
}

// A responder and a search on one loopback network.
class Discovery : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(responder.Open(network, 0, error)) << error;
        target = Endpoint{0x7FFFFFFF, responder.Port()};
    }
    // Runs frames of both sides for the time given, 10 ms apart.
    void Run(uint32_t ms, const net::ServerAnnouncement& server) {
        // The order matters: the search sends, the responder answers, and the second search poll
        // reads the answer before the clock moves. Run(510) polls at 0, 10 and so on up to 500 ms.
        for (uint32_t t = 0; t < ms; t += 10) {
            search.Poll();
            responder.Poll(server);
            search.Poll();
            clock.Advance(10);
        }
    }
    size_t Answers() const { return responder.AnswersSent(); }

    // The clock is handed to neither side, yet advancing it moves the time both go by. The network
    // is declared before the responder and the search that open on it, so it is destroyed after
    // them.
    testsupport::FakeClock clock;
    platform::net::LoopbackBackend network;
    net::DiscoveryResponder responder;
    net::ServerSearch search;
    Endpoint target;
};

TEST_F(Discovery, TheFirstProbeLeavesAfterHalfASecondAndTheServerIsListed) {
    std::string error;
    ASSERT_TRUE(search.Start(network, target, error)) << error;
    int changes = 0;
    search.AddListener([&] { ++changes; });
    // The last poll here is at 480 ms; the next call polls at 490 and 500, and the probe leaves at
    // 500.
    Run(490, Hall());
    EXPECT_EQ(search.ProbesSent(), 0u);
    Run(20, Hall());
    EXPECT_EQ(search.ProbesSent(), 1u);
    ASSERT_EQ(search.Servers().size(), 1u);
    const net::ServerInfo& info = search.Servers()[0];
    // The address is where the answer came from, but the port is the game port written in it, not
    // the one the responder listens on.
    EXPECT_EQ(info.address, (Endpoint{platform::net::LoopbackAddress, 0x1234}));
    EXPECT_EQ(info.serverName, "hall");
    EXPECT_EQ(info.players, 3);
    EXPECT_LE(info.ping, 10u);
    EXPECT_EQ(changes, 1);
    const char s = static_cast<char>(0xFF);
    // Each field ends in the separator, the last one too. Players come before the maximum here,
    // the reverse of the datagram, and the ping keeps a space after its unit.
    EXPECT_EQ(search.ListText(),
              std::string("0") + s + "[DM] canyon" + s + "5.24" + s + "hall" + s + "0ms " + s + "3" + s + "8" + s);
}

TEST_F(Discovery, ASilentServerExpiresAndAnswersKeepTheirPlace) {
    std::string error;
    ASSERT_TRUE(search.Start(network, target, error));
    net::ServerAnnouncement other = Hall();
    other.gamePort = 0x4321;
    other.serverName = "yard";
    Run(510, Hall());
    ASSERT_EQ(search.Servers().size(), 1u);
    // The same server again updates its entry in place; another port is another entry.
    net::DiscoveryResponder second;
    ASSERT_TRUE(second.Open(network, responder.Port(), error));
    // These 600 ms take in a further probe, which both responders answer. Here the search reads
    // answers one frame later, at its next poll.
    for (int frame = 0; frame < 60; ++frame) {
        search.Poll();
        responder.Poll(Hall());
        second.Poll(other);
        clock.Advance(10);
    }
    ASSERT_EQ(search.Servers().size(), 2u);
    EXPECT_EQ(search.Servers()[0].serverName, "hall");
    EXPECT_EQ(search.Servers()[1].serverName, "yard");
    // The first server stops answering: gone between 3001 and 3500 ms after its last answer.
    uint64_t lastHeard = search.Servers()[0].lastSeenMs;
    // The first responder is no longer polled, so it falls silent. The 4000 ms bound ends the loop
    // should the entry never expire.
    while (search.Servers().size() == 2u && clock.NowMs() < lastHeard + 4000) {
        search.Poll();
        second.Poll(other);
        clock.Advance(10);
    }
    ASSERT_EQ(search.Servers().size(), 1u);
    EXPECT_EQ(search.Servers()[0].serverName, "yard");
    // The clock has already moved 10 ms past the poll that dropped the entry.
    EXPECT_GE(clock.NowMs(), lastHeard + net::ServerSearch::ExpiryMs);
    EXPECT_LT(clock.NowMs(), lastHeard + 3500);
}

TEST_F(Discovery, ProbesFromForeignNetworksOrWithAnotherMagicGetNoAnswer) {
    network.SetInterfaces({{platform::net::LoopbackAddress, 0xFF000000}, {0xC0A80102, 0xFFFFFF00}});
    std::string error;
    ASSERT_TRUE(responder.Open(network, responder.Port(), error)); // reads the interfaces again
    Bytes probe = net::BuildProbe(7);
    network.InjectDatagram(responder.Port(), {0x0A000001, 5000}, probe); // 10.0.0.1: another network
    responder.Poll(Hall());
    EXPECT_EQ(Answers(), 0u);
    Bytes wrong = probe;
    wrong[2] = 'X';
    // This source is on a listed network, so the content alone must keep the responder silent. The
    // second datagram stops after the magic, its NUL and one of the four time bytes.
    network.InjectDatagram(responder.Port(), {0xC0A80107, 5000}, wrong);
    network.InjectDatagram(responder.Port(), {0xC0A80107, 5000}, Bytes(probe.begin(), probe.begin() + 20));
    responder.Poll(Hall());
    EXPECT_EQ(Answers(), 0u);
    // The unchanged probe from a local address is answered, which shows that the silence before
    // came from the checks.
    network.InjectDatagram(responder.Port(), {0xC0A80102, 5000}, probe); // this machine's own address
    responder.Poll(Hall());
    EXPECT_EQ(Answers(), 1u);
}

TEST_F(Discovery, AnswersAreRateBounded) {
    Bytes probe = net::BuildProbe(7);
    for (int i = 0; i < 200; ++i)
        network.InjectDatagram(responder.Port(), {platform::net::LoopbackAddress, 6000}, probe);
    // The clock stands still, so further polls earn no further answers once the allowance is
    // spent.
    for (int i = 0; i < 10; ++i)
        responder.Poll(Hall());
    EXPECT_EQ(Answers(), net::DiscoveryResponder::MaxAnswersPerSecond);
    clock.Advance(500);
    for (int i = 0; i < 50; ++i)
        network.InjectDatagram(responder.Port(), {platform::net::LoopbackAddress, 6000}, probe);
    responder.Poll(Hall());
    // The count is a running total: a full allowance, then half of one for the 500 ms passed. The
    // allowance grows back with time instead of returning whole at each new second.
    EXPECT_EQ(Answers(), net::DiscoveryResponder::MaxAnswersPerSecond * 3 / 2);
}

TEST_F(Discovery, TheListHasACap) {
    std::string error;
    ASSERT_TRUE(search.Start(network, target, error));
    const uint16_t searchPort = search.Port();
    for (uint32_t i = 0; i < 100; ++i) {
        net::ServerAnnouncement s = Hall();
        // Ports 1000 to 1099 make each answer an entry of its own; with one port they would all
        // update the same entry.
        s.gamePort = static_cast<uint16_t>(1000 + i);
        network.InjectDatagram(searchPort, {0x7F000002, 1}, net::BuildAnswer(s, 0));
    }
    for (int i = 0; i < 4; ++i)
        search.Poll();
    ASSERT_GT(searchPort, 0);
    EXPECT_EQ(search.Servers().size(), net::ServerSearch::MaxServers);
}

TEST_F(Discovery, StartingTwiceKeepsTheSearchAndStopTellsWhetherOneRan) {
    std::string error;
    EXPECT_FALSE(search.Stop());
    ASSERT_TRUE(search.Start(network, target, error));
    Run(510, Hall());
    ASSERT_EQ(search.Servers().size(), 1u);
    // Starting a running search succeeds and leaves its list alone.
    EXPECT_TRUE(search.Start(network, target, error));
    EXPECT_EQ(search.Servers().size(), 1u);
    EXPECT_TRUE(search.Stop());
    EXPECT_FALSE(search.IsRunning());
    ASSERT_TRUE(search.Start(network, target, error));
    EXPECT_TRUE(search.Servers().empty()); // a new search starts with an empty list
}

} // namespace discovery_test
