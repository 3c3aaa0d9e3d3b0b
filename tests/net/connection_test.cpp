// A game link on a scripted socket and on the in-process loopback network: whole messages out of any cut of
// the stream, batched sends, the stamps, and the peers that stall, flood or lie.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "net/connection.h"
#include "net/messages.h"
#include "platform/net/loopbackbackend.h"
#include "support/fakeclock.h"

namespace connection_test {

using Bytes = std::vector<uint8_t>;
using platform::net::IoResult;
using platform::net::NetStatus;

// A socket whose peer the test plays: what arrives is queued by the test, every send is recorded, and the
// socket takes at most `room` bytes before it would block.
class ScriptedStream final : public platform::net::StreamSocket {
public:
    // Shared by the test and the stream, since the link takes ownership of the stream itself. It
    // outlives the stream, so a test can attach a second stream to the same peer after a close.
    struct State {
        std::deque<uint8_t> inbox;
        std::vector<Bytes> sends;
        // A budget for all sends together, not for one call: Send lowers it, and a test sets it
        // again to let the peer read on.
        size_t room = 1 << 20;
        bool peerClosed = false;
        bool failing = false;
    };
    explicit ScriptedStream(std::shared_ptr<State> state) : state_(std::move(state)) {}

    // Takes as much as room allows and reports the count, so a large send may be cut short. With
    // room 100, a longer send takes 100 bytes and the next one would block. Calls that take
    // nothing leave no entry in sends.
    IoResult Send(const void* data, size_t size) override {
        if (state_->failing)
            return IoResult{NetStatus::Failed, 0, 104};
        size_t n = std::min(size, state_->room);
        if (n == 0)
            return IoResult{NetStatus::WouldBlock, 0, 0};
        state_->room -= n;
        const auto* p = static_cast<const uint8_t*>(data);
        state_->sends.emplace_back(p, p + n);
        return IoResult{NetStatus::Ok, n, 0};
    }
    IoResult Receive(void* data, size_t size) override {
        // The close shows only once the inbox is empty, as on a real stream, where bytes sent
        // before the close still arrive.
        if (state_->inbox.empty())
            return state_->peerClosed ? IoResult{NetStatus::Closed, 0, 0} : IoResult{NetStatus::WouldBlock, 0, 0};
        size_t n = std::min(size, state_->inbox.size());
        std::copy_n(state_->inbox.begin(), n, static_cast<uint8_t*>(data));
        state_->inbox.erase(state_->inbox.begin(), state_->inbox.begin() + static_cast<std::ptrdiff_t>(n));
        return IoResult{NetStatus::Ok, n, 0};
    }
    bool SetNoDelay(bool) override { return true; }
    void Shutdown() override {}
    platform::net::Endpoint Peer() const override { return {}; }

private:
    std::shared_ptr<State> state_;
};

Bytes Encode(const net::NetMessage& m) {
    Bytes out;
    m.AppendTo(out);
    return out;
}

net::NetMessage Chat(const std::string& text) {
    net::NetMessage m;
    net::BuildChat(m, {1, text});
    return m;
}

// Starts each test with the link attached to a fresh scripted peer. The clock is not handed to the
// link, yet advancing it drives the link's timeouts; it is declared first, so it exists before the
// link and is destroyed after it.
class Link : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(link.Attach(std::make_unique<ScriptedStream>(peer))); }
    void Arrive(const Bytes& bytes) { peer->inbox.insert(peer->inbox.end(), bytes.begin(), bytes.end()); }
    // Joins the recorded sends into one stream, for checks that do not depend on how the link cut
    // it.
    Bytes AllSent() const {
        Bytes out;
        for (const Bytes& s : peer->sends)
            out.insert(out.end(), s.begin(), s.end());
        return out;
    }

    testsupport::FakeClock clock;
    std::shared_ptr<ScriptedStream::State> peer = std::make_shared<ScriptedStream::State>();
    net::CNetConnection link;
};

TEST_F(Link, AMessageArrivingByteByByteIsHandedOutWholeOnce) {
    net::NetMessage sent = Chat("one byte at a time");
    sent.header.stamp = 4242;
    Bytes bytes = Encode(sent);
    net::NetMessage got;
    for (size_t i = 0; i + 1 < bytes.size(); ++i) {
        Arrive({bytes[i]});
        ASSERT_FALSE(link.Receive(got)) << "after byte " << i;
        ASSERT_EQ(link.LastError(), net::LinkError::WouldBlock);
    }
    Arrive({bytes.back()});
    ASSERT_TRUE(link.Receive(got));
    // Encoding again compares the whole message at once, the stamp 4242 included.
    EXPECT_EQ(Encode(got), bytes);
    EXPECT_FALSE(link.Receive(got));
    EXPECT_EQ(link.LastError(), net::LinkError::WouldBlock);
}

TEST_F(Link, AMessageTricklingInLongerThanTheTimeoutIsCutOff) {
    Bytes bytes = Encode(Chat("slowly"));
    net::NetMessage got;
    // A byte comes every 1000 ms, so the message keeps making progress. The link must still break
    // before the last byte completes it, which shows that a steady trickle does not keep an
    // unfinished message alive.
    for (size_t i = 0; i < bytes.size() && !link.IsBroken(); ++i) {
        Arrive({bytes[i]});
        link.Receive(got);
        clock.Advance(1000);
    }
    EXPECT_TRUE(link.IsBroken());
    EXPECT_EQ(link.LastError(), net::LinkError::Incomplete);
}

TEST_F(Link, APeerThatStopsInTheMiddleOfAMessageIsCutOffAfterTheTimeout) {
    Bytes bytes = Encode(Chat("never finished"));
    Arrive(Bytes(bytes.begin(), bytes.begin() + 12));
    net::NetMessage got;
    EXPECT_FALSE(link.Receive(got));
    clock.Advance(net::CNetConnection::IncompleteTimeoutMs);
    EXPECT_FALSE(link.Receive(got));
    EXPECT_FALSE(link.IsBroken()); // exactly the timeout is still allowed
    clock.Advance(1);
    EXPECT_FALSE(link.Receive(got));
    EXPECT_TRUE(link.IsBroken());
    EXPECT_EQ(link.LastError(), net::LinkError::Incomplete);
    // Nothing more comes out of a broken link, whatever arrives.
    Arrive(Bytes(bytes.begin() + 12, bytes.end()));
    EXPECT_FALSE(link.Receive(got));
}

TEST_F(Link, AnIdleLinkWithNothingBufferedNeverTimesOut) {
    net::NetMessage got;
    // Silence alone breaks nothing: the timeout applies to a message that has started.
    clock.Advance(60000);
    EXPECT_FALSE(link.Receive(got));
    EXPECT_FALSE(link.IsBroken());
}

TEST_F(Link, ABadHeaderOrAClosingPeerBreaksTheLink) {
    // A type outside the protocol still frames its message: it is handed out whole, for the owner to judge.
    Bytes unknown = Encode(Chat("x"));
    unknown[0] = 99;
    Arrive(unknown);
    net::NetMessage got;
    ASSERT_TRUE(link.Receive(got));
    EXPECT_EQ(got.header.type, 99u);
    EXPECT_FALSE(link.IsBroken());
    // A length above 256 does not: nothing after it can be read as a message.
    Bytes header = Encode(Chat("x"));
    // Both bytes set to 1 make the length 0x0101, which is 257 and one above the limit.
    header[4] = 0x01;
    header[5] = 0x01;
    Arrive(header);
    EXPECT_FALSE(link.Receive(got));
    EXPECT_EQ(link.LastError(), net::LinkError::BadHeader);
    EXPECT_TRUE(link.IsBroken());

    link.Close();
    EXPECT_EQ(link.state, net::CONN_FREE);
    // Bytes left in the shared state would reach the new stream ahead of the next message.
    peer->inbox.clear();
    ASSERT_TRUE(link.Attach(std::make_unique<ScriptedStream>(peer)));
    Arrive(Encode(Chat("last words")));
    peer->peerClosed = true;
    ASSERT_TRUE(link.Receive(got)); // what came before the close is still delivered
    EXPECT_FALSE(link.Receive(got));
    EXPECT_EQ(link.LastError(), net::LinkError::PeerClosed);
}

TEST_F(Link, MessagesQueuedInOneFrameLeaveInOneSendInQueueOrder) {
    net::NetMessage a = Chat("first"), b = Chat("second");
    link.Send(a);
    link.Send(b);
    EXPECT_TRUE(peer->sends.empty()); // nothing leaves before the flush
    link.Flush();
    ASSERT_EQ(peer->sends.size(), 1u);
    Bytes expected = Encode(a);
    Bytes second = Encode(b);
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(peer->sends[0], expected);
    link.Flush(); // an empty buffer sends nothing
    EXPECT_EQ(peer->sends.size(), 1u);
}

TEST_F(Link, AMessageThatWouldOverflowTheBufferFlushesItFirst) {
    net::NetMessage big;
    net::BuildTcl(big, std::string(300, 'x')); // 266 bytes on the wire
    size_t queued = 0;
    // Fills the buffer until one more message would pass SendBufferSize - 1. The next Send then
    // has to push out the queued bytes and keep its own message for the later Flush.
    while (queued + 266 <= net::CNetConnection::SendBufferSize - 1) {
        link.Send(big);
        queued += 266;
    }
    EXPECT_TRUE(peer->sends.empty());
    link.Send(big);
    ASSERT_EQ(peer->sends.size(), 1u);
    EXPECT_EQ(peer->sends[0].size(), queued);
    link.Flush();
    EXPECT_EQ(AllSent().size(), queued + 266);
}

TEST_F(Link, SendNowLeavesAtOnceAndTheStampedLinkStampsWhileQueueKeepsTheStamp) {
    net::NetClock netClock;
    clock.Advance(1234);
    net::CStampedConnection stamped(netClock);
    // A state of its own keeps these sends apart from those of the fixture's link.
    auto other = std::make_shared<ScriptedStream::State>();
    ASSERT_TRUE(stamped.Attach(std::make_unique<ScriptedStream>(other)));
    net::NetMessage m = Chat("stamped");
    // The stamp is written into the caller's message, so m itself shows it after the call.
    stamped.SendNow(m);
    ASSERT_EQ(other->sends.size(), 1u);
    EXPECT_EQ(m.header.stamp, 1234u);
    net::NetMessage relayed = Chat("relayed");
    relayed.header.stamp = 77;
    // Queue passes a message on with the stamp it came with: 77 goes out unchanged although the
    // clock has moved to 1234.
    stamped.Queue(relayed);
    stamped.Flush();
    ASSERT_EQ(other->sends.size(), 2u);
    EXPECT_EQ(other->sends[1], Encode(relayed));
    net::NetMessage plain = Chat("plain");
    link.SendNow(plain); // the base class leaves the stamp alone
    EXPECT_EQ(plain.header.stamp, net::NoStamp);
}

TEST_F(Link, APeerThatStopsReadingIsBufferedForAWhileThenCutOff) {
    peer->room = 100;
    // 200 characters exceed the room of 100, so the first 100 bytes leave and the rest waits in
    // the backlog.
    net::NetMessage m = Chat(std::string(200, 'z'));
    link.SendNow(m);
    EXPECT_EQ(AllSent().size(), 100u);
    EXPECT_GT(link.BacklogSize(), 0u);
    // The backlog goes first once the peer reads again, in order.
    peer->room = 1000;
    link.Flush();
    EXPECT_EQ(AllSent(), Encode(m));
    EXPECT_EQ(link.BacklogSize(), 0u);
    // A peer that never reads again.
    peer->room = 0;
    link.SendNow(m);
    clock.Advance(net::CNetConnection::SendStallTimeoutMs + 1);
    // Advancing the clock calls nothing on the link; this flush gives it the chance to notice the
    // stall.
    link.Flush();
    EXPECT_TRUE(link.IsBroken());
    EXPECT_EQ(link.LastError(), net::LinkError::SendStalled);
}

TEST_F(Link, TheBacklogHasACap) {
    peer->room = 0;
    net::NetMessage m;
    net::BuildTcl(m, std::string(300, 'q'));
    // Runs long enough to pass the cap: if that were 1000, 1000 / 266 + 2 would be 5 messages, or
    // 1330 bytes. The clock stands still, so the break cannot come from the stall timeout.
    for (size_t i = 0; i < net::CNetConnection::MaxBacklog / 266 + 2 && !link.IsBroken(); ++i)
        link.SendNow(m);
    EXPECT_TRUE(link.IsBroken());
    EXPECT_LE(link.BacklogSize(), net::CNetConnection::MaxBacklog);
}

TEST_F(Link, ASendErrorBreaksTheLink) {
    peer->failing = true;
    net::NetMessage m = Chat("lost");
    link.SendNow(m);
    EXPECT_TRUE(link.IsBroken());
    EXPECT_EQ(link.LastError(), net::LinkError::Socket);
}

TEST_F(Link, RawBytesFollowTheMessageThatAnnouncedThem) {
    net::NetMessage announce;
    net::BuildLevelDownloadAnswer(announce, {6, "lv.qrf"});
    Bytes stream = Encode(announce);
    // These six bytes arrive in one burst with the announcement, so any the link has already read
    // must come out through ReceiveRaw instead of being parsed as a header.
    stream.insert(stream.end(), {1, 2, 3, 4, 5, 6});
    Arrive(stream);
    net::NetMessage got;
    ASSERT_TRUE(link.Receive(got));
    uint8_t raw[6] = {};
    EXPECT_EQ(link.ReceiveRaw(raw, 4), 4u);
    // Asks for four bytes with two left and gets a short count; once nothing is left the result is
    // 0 with WouldBlock.
    EXPECT_EQ(link.ReceiveRaw(raw + 4, 4), 2u);
    EXPECT_EQ(raw[5], 6);
    EXPECT_EQ(link.ReceiveRaw(raw, 4), 0u);
    EXPECT_EQ(link.LastError(), net::LinkError::WouldBlock);
}

// ---- the same link between two ends of the loopback network ----

TEST(LoopbackLink, TwoEndsExchangeMessagesThroughTheInProcessNetwork) {
    testsupport::FakeClock clock;
    platform::net::LoopbackBackend network;
    std::string error;
    // Port 0 lets the network pick one, which the client then takes from the listener's local
    // endpoint.
    auto listener = network.Listen({platform::net::AnyAddress, 0}, 4, error);
    ASSERT_NE(listener, nullptr) << error;
    net::CNetConnection client, server;
    // Connect returns before Accept is called, so both ends can run in one thread while the
    // connection waits in the listener.
    ASSERT_TRUE(client.Attach(network.Connect({platform::net::LoopbackAddress, listener->Local().port}, 100, error)));
    NetStatus status;
    ASSERT_TRUE(server.Attach(listener->Accept(status)));
    net::NetMessage m = Chat("over the loopback");
    client.SendNow(m);
    net::NetMessage got;
    ASSERT_TRUE(server.Receive(got));
    EXPECT_EQ(Encode(got), Encode(m));
    // Closing one end is seen by the other.
    client.Close();
    EXPECT_FALSE(server.Receive(got));
    EXPECT_EQ(server.LastError(), net::LinkError::PeerClosed);
}

} // namespace connection_test
