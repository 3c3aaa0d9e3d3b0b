// The network manager: its commands, the messages the engine sends through it, chat lines, remote events and
// the server search, with the game server and client played by recording sessions.
#include "net/netmgr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/classes.h"
#include "net/messages.h"
#include "net/services.h"
#include "net/syncobject.h"
#include "platform/net/loopbackbackend.h"
#include "render/classes.h"
#include "render/textwindow.h"
#include "support/fakeclock.h"
#include "support/scenefixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Messages are compared through the bytes AppendTo writes, so one comparison covers header and
// payload together. The stamp is part of the header, so an expected message must be given the same
// stamp as the recorded one.
Bytes Encode(const net::NetMessage& m) {
    Bytes out;
    m.AppendTo(out);
    return out;
}

// Plays the game server: each call the manager makes lands in a vector in call order, and no
// network is touched. A test reads the vectors afterwards to see what the manager decided to send.
class RecordingServer : public net::INetServerSession {
public:
    void Update(float dt) override { updates.push_back(dt); }
    void Broadcast(net::NetMessage& m) override {
        // The message comes by reference, so the stamp is set in the caller's object before the
        // copy is stored. Tests comparing whole messages put the same 999 into the one they
        // expect.
        m.header.stamp = 999; // stamped once by the server
        broadcasts.push_back(m);
    }
    void SendTclCommand(int32_t slot, std::string_view text) override {
        // Slot and text are joined into one string, for example "1:incr ran", so a single vector
        // comparison checks the target, the text and the order of the calls.
        tcl.push_back(std::to_string(slot) + ":" + std::string(text));
    }
    // The manager gets a pointer to the member itself, so a ship that a test adds to the table is
    // visible to the next lookup.
    const net::SyncTable* ReceivedRecords() const override { return &received; }

    std::vector<float> updates;
    std::vector<net::NetMessage> broadcasts;
    std::vector<std::string> tcl;
    net::SyncTable received;
};

// Plays the game client. Send and SendNow fill separate vectors, which lets a test tell a message
// left for the next flush from one that must leave at once.
class RecordingClient : public net::INetClientSession {
public:
    void Update(float dt) override { updates.push_back(dt); }
    void Send(net::NetMessage& m) override { queued.push_back(m); }
    void SendNow(net::NetMessage& m) override { sentNow.push_back(m); }
    bool GetJoinAnswer(core::JoinAnswer& a) const override {
        // The answer is copied out even when the return value says that nobody has joined.
        a = answer;
        return joined;
    }
    // A fixed id that differs from the 0 getplayerid gives outside the client role, so a test can
    // see where the answer came from.
    int32_t OwnPlayerId() const override { return 3; }
    const net::SyncTable* ReceivedRecords() const override { return &received; }

    std::vector<float> updates;
    std::vector<net::NetMessage> queued, sentNow;
    core::JoinAnswer answer;
    bool joined = false;
    net::SyncTable received;
};

// A player's ship as the later network player class will be: a scene object with a name and an id.
class TestNetPlayer : public world::CObj, public net::INetPlayer {
public:
    int32_t PlayerId() const override { return id; }
    const std::string& PlayerName() const override { return name; }
    int32_t id = 0;
    std::string name;
    // Sets nothing but the parent class, so the ship brings no script commands of its own.
    static bool ClassInit(core::CClassDescriptor* d, core::CObjManager* k) {
        core::SetListedParent(d, k);
        return true;
    }
    static core::CBase* ClassFactory(core::CClassDescriptor*) { return new TestNetPlayer; }
};

class NetManager : public testsupport::SceneTest {
protected:
    void InstallClasses() override {
        SceneTest::InstallClasses();
        render::InstallRenderClasses();
        net::InstallNetClasses();
        // This comes after InstallNetClasses, so the test's functions are the last ones set for
        // the name, and "cnetplayer" then creates a TestNetPlayer.
        core::SetClassImplementation("cnetplayer", TestNetPlayer::ClassInit, TestNetPlayer::ClassFactory);
    }
    void SetUp() override {
        SceneTest::SetUp();
        Ok("create cnetmgr /sys/netmgr");
        mgr = net::GetNetManager();
        ASSERT_NE(mgr, nullptr);
        auto backend = std::make_unique<platform::net::LoopbackBackend>();
        // The raw pointer is taken before the move. From then on the manager owns the backend, and
        // this pointer is good only for as long as the manager keeps it.
        network = backend.get();
        mgr->SetBackend(std::move(backend));
        // The manager has made its own server and client objects by now. From here on its calls go
        // to the two recorders.
        mgr->AttachServer(&server);
        mgr->AttachClient(&client);
    }
    void TearDown() override {
        // A test may have deleted the manager already, in which case the lookup gives null and
        // there is nothing to detach. Otherwise the recorders are taken off before the base class
        // tears the objects down.
        if (net::CNetMgr* m = net::GetNetManager()) {
            m->DetachServer(&server);
            m->DetachClient(&client);
        }
        SceneTest::TearDown();
    }
    // Host and Join differ in the first letter of the mode. Both leave ship index 0, and Join also
    // selects server 0 of the list, though no connection is needed because the client is a
    // recorder.
    void Host() { Ok("/sys/netmgr.setmultiplay s 0 0"); }
    void Join() { Ok("/sys/netmgr.setmultiplay c 0 0"); }
    // The object's name in the scene and the player's name are separate: lookups by path use the
    // first, chat lines and player queries the second.
    TestNetPlayer* Ship(const std::string& name, int32_t id, const std::string& playerName) {
        auto* ship = Make<TestNetPlayer>("cnetplayer", "/gfx/scene/" + name);
        ship->id = id;
        ship->name = playerName;
        return ship;
    }

    testsupport::FakeClock clock;
    net::CNetMgr* mgr = nullptr;
    platform::net::LoopbackBackend* network = nullptr;
    RecordingServer server;
    RecordingClient client;
};

// The manager creates the server and client objects along with itself and registers as the
// engine's network sink and step. Deleting it must undo all four, or the engine would keep
// pointers to a dead object.
TEST_F(NetManager, MakesTheServerAndClientObjectsAndTakesThemAlong) {
    ASSERT_NE(objects().Lookup("/sys/netsvr"), nullptr);
    EXPECT_EQ(objects().Lookup("/sys/netsvr")->GetClassDescriptor()->Name(), "cnetserver");
    EXPECT_EQ(objects().Lookup("/sys/netclt")->GetClassDescriptor()->Name(), "cnetclient");
    EXPECT_EQ(core::GetNetworkSink(), static_cast<core::INetworkSink*>(mgr));
    EXPECT_EQ(game::GetNetworkStep(), static_cast<game::INetworkStep*>(mgr));
    // No ship index has been set yet, so the test checks the range 0 to 7 and not a particular
    // value.
    EXPECT_GE(mgr->shipIndex, 0);
    EXPECT_LE(mgr->shipIndex, 7);
    EXPECT_EQ(Ok("/sys/netmgr.getservername"), "DEFAULT");
    EXPECT_EQ(Ok("/sys/netmgr.isserver"), "0");
    objects().DeleteObject("/sys/netmgr");
    EXPECT_EQ(objects().Lookup("/sys/netsvr"), nullptr);
    EXPECT_EQ(objects().Lookup("/sys/netclt"), nullptr);
    EXPECT_EQ(core::GetNetworkSink(), nullptr);
    EXPECT_EQ(game::GetNetworkStep(), nullptr);
}

TEST_F(NetManager, SetMultiplayChoosesTheModeByItsFirstLetter) {
    // The whole word "server" works like "s". For a host the last number is the ship index.
    Ok("/sys/netmgr.setmultiplay server 0 2");
    EXPECT_TRUE(mgr->multiplayer);
    EXPECT_TRUE(mgr->hosting);
    EXPECT_EQ(mgr->shipIndex, 2);
    EXPECT_EQ(Ok("/sys/netmgr.isserver"), "1");
    // "i": the address and port x 256 + ship index; hosting off even after an earlier "s".
    Ok("/sys/netmgr.setmultiplay i 2130706433 [expr {4000 * 256 + 1}]");
    EXPECT_TRUE(mgr->multiplayer);
    EXPECT_FALSE(mgr->hosting);
    // A server given by its address has no place in the search list, hence -1.
    EXPECT_EQ(mgr->serverIndex, -1);
    // 2130706433 is 0x7F000001, which is 127.0.0.1. The last argument is 4000 * 256 + 1 = 1024001:
    // divided by 256 it gives port 4000, and the remainder 1 is the ship index.
    EXPECT_EQ(mgr->serverAddress, 0x7F000001u);
    EXPECT_EQ(mgr->serverPort, 4000);
    EXPECT_EQ(mgr->shipIndex, 1);
    // 0x105 is 261, but the ship index comes out as 5: what lies above the low byte is dropped.
    // The first number is the server's place in the list.
    Ok("/sys/netmgr.setmultiplay c 3 0x105");
    EXPECT_EQ(mgr->serverIndex, 3);
    EXPECT_EQ(mgr->shipIndex, 5);
    // Any other letter: multiplayer off, nothing else changes.
    Ok("/sys/netmgr.setmultiplay n 9 7");
    EXPECT_FALSE(mgr->multiplayer);
    EXPECT_EQ(mgr->shipIndex, 5);
    EXPECT_EQ(mgr->serverIndex, 3);
    Ok("/sys/netmgr.setmultiplay {} 9 7");
    EXPECT_FALSE(mgr->multiplayer);
}

TEST_F(NetManager, NamesAndTheLevelDescription) {
    // The braces keep the description one argument despite its space.
    Ok("/sys/netmgr.setplayername ace; /sys/netmgr.setservername hall; /sys/netmgr.setleveldesc {the canyon}");
    EXPECT_EQ(Ok("/sys/netmgr.getplayername"), "ace");
    EXPECT_EQ(mgr->GetPlayerName(), "ace");
    EXPECT_EQ(Ok("/sys/netmgr.getservername"), "hall");
    EXPECT_EQ(Ok("/sys/netmgr.getleveldesc"), "the canyon");
    EXPECT_EQ(Ok("/sys/netmgr.getplayerid"), "0"); // not a client
    Join();
    // 3 is what the recording client answers in OwnPlayerId, so in the client role the command
    // asks the attached session.
    EXPECT_EQ(Ok("/sys/netmgr.getplayerid"), "3");
}

// The number given to bc counts players from 1, with 0 for the host itself, while the session
// counts slots from 0. So bc 2 goes to slot 1, bc 0 runs here without sending, and bc -1 does
// both: it is sent with slot -1 and also runs here.
TEST_F(NetManager, BcSendsToOneClientToAllOrRunsHereOnlyOnTheHost) {
    Ok("set ran 0");
    Join();
    Ok("/sys/netmgr.bc -1 {incr ran}");
    EXPECT_EQ(Ok("set ran"), "0"); // a client does nothing at all
    EXPECT_TRUE(server.tcl.empty());
    Host();
    Ok("/sys/netmgr.bc 0 {incr ran}");
    EXPECT_EQ(Ok("set ran"), "1");
    EXPECT_TRUE(server.tcl.empty());
    Ok("/sys/netmgr.bc 2 {incr ran}");
    // The counter stays at 1 because a command meant for one client must not run on the host too.
    EXPECT_EQ(Ok("set ran"), "1");
    Ok("/sys/netmgr.bc -1 {incr ran}");
    EXPECT_EQ(Ok("set ran"), "2");
    EXPECT_EQ(server.tcl, (std::vector<std::string>{"1:incr ran", "-1:incr ran"}));
}

// Engine code calls broadcasts and requests through the same sink without asking for the role; the
// manager drops those that don't fit it. Here five broadcasts pass and six requests vanish.
TEST_F(NetManager, TheHostBroadcastsItsDecisionsAndIgnoresRequests) {
    Host();
    core::INetworkSink* sink = core::GetNetworkSink();
    core::NetHealth health{21, 40, 80, 40};
    sink->BroadcastHealth(health);
    sink->BroadcastFireAtTarget({});
    sink->BroadcastFireAtPoint({});
    sink->BroadcastPlayerFire({});
    sink->BroadcastHit({});
    sink->SendFireAtTargetRequest(1, 2, 3);
    sink->SendFireAtPointRequest({});
    sink->SendPlayerFireRequest({});
    sink->SendAction(true);
    sink->SendBoost(true);
    sink->SendSpawnRequest(1, 0, "x");
    EXPECT_TRUE(client.queued.empty());
    EXPECT_TRUE(client.sentNow.empty());
    ASSERT_EQ(server.broadcasts.size(), 5u);
    std::vector<uint32_t> types;
    for (const net::NetMessage& m : server.broadcasts)
        types.push_back(m.header.type);
    // The types stand in the order of the calls: health 41, fire at target 35, fire at point 37,
    // player fire 39, hit 40.
    EXPECT_EQ(types, (std::vector<uint32_t>{41, 35, 37, 39, 40}));
    net::NetMessage expected;
    net::BuildHealth(expected, health);
    // BuildHealth knows nothing of the recorder's stamp, so it is set by hand before the bytes are
    // compared.
    expected.header.stamp = 999;
    EXPECT_EQ(Encode(server.broadcasts[0]), Encode(expected));
}

TEST_F(NetManager, AClientSendsRequestsAndIgnoresBroadcasts) {
    Join();
    core::INetworkSink* sink = core::GetNetworkSink();
    sink->BroadcastHealth({});
    sink->BroadcastHit({});
    sink->BroadcastScriptEvent(1, "go");
    sink->SendFireAtTargetRequest(1, 2, 3);
    sink->SendFireAtPointRequest({});
    sink->SendPlayerFireRequest({});
    sink->SendAction(false);
    sink->SendBoost(true);
    sink->SendSpawnRequest(4, 1, "ace");
    EXPECT_TRUE(server.broadcasts.empty());
    std::vector<uint32_t> types;
    for (const net::NetMessage& m : client.queued)
        types.push_back(m.header.type);
    // The three shot requests come first, then action 44 and boost 45. The spawn request is
    // missing here because it went through SendNow.
    EXPECT_EQ(types, (std::vector<uint32_t>{34, 36, 38, 44, 45}));
    ASSERT_EQ(client.sentNow.size(), 1u); // the spawn request leaves at once
    net::SpawnRequest request;
    ASSERT_TRUE(net::ParseSpawnRequest(client.sentNow[0], request));
    EXPECT_EQ(request.shipIndex, 4u);
    EXPECT_EQ(request.playerName, "ace");
    // Starts as true, so the false expected below can only come from the parsed message. Index 3
    // is the SendAction(false) call, after the three shot requests.
    bool down = true;
    ASSERT_TRUE(net::ParseAction(client.queued[3], down));
    EXPECT_FALSE(down);
    // Outside a network game nothing is sent.
    Ok("/sys/netmgr.setmultiplay off 0 0");
    sink->SendAction(true);
    // Still the five messages from before: "off" starts with neither "s", "c" nor "i", so the
    // manager is out of the network game and drops the action.
    EXPECT_EQ(client.queued.size(), 5u);
}

TEST_F(NetManager, SynceventRunsOnTheHostAndSendsTheEventWhenItsNameFits) {
    Host();
    Ok("set n 0; create cbase /o; /o.onevent go {incr n}");
    // 31 characters are already too many for the message. The handler counts in n just as the one
    // for "go" does, so n shows whether the event ran here even when nothing was sent.
    std::string longName(31, 'e');
    Ok("/o.onevent " + longName + " {incr n}");
    Ok("/o.syncevent /o go");
    ASSERT_EQ(server.broadcasts.size(), 1u);
    net::NetMessage expected;
    // The message names the object by its handle, not by its path.
    net::BuildScriptEvent(expected, {objects().Lookup("/o")->GetHandle(), "go"});
    expected.header.stamp = 999;
    EXPECT_EQ(Encode(server.broadcasts[0]), Encode(expected));
    // A name the message cannot carry whole runs here but is not sent.
    Ok("/o.syncevent /o " + longName);
    // One run for "go" and one for the long name, while the number of broadcasts stays at 1.
    EXPECT_EQ(Ok("set n"), "2");
    EXPECT_EQ(server.broadcasts.size(), 1u);
}

// The host's script event runs the event it names, on an object of the level's only: the player's own objects and the
// managers that outlive the level are known by what they are, whatever their names, and nothing of theirs runs.
TEST_F(NetManager, AReceivedScriptEventRunsOnlyAnEventTheLevelsObjectHas) {
    testsupport::RootTreesLevel level;
    // Tells the manager which objects belong to the level. Locals are destroyed in reverse order,
    // so the level outlives the attachment that points to it.
    core::ServiceAttachment<core::ILevelExtent> levelAttached(core::levelExtentSlot, &level);
    // The braces put off [getname] until the event runs, so n collects the names of the objects
    // whose handler really ran. That it still holds just "o" at the end proves that none of the
    // refused messages ran anything.
    Ok("set n {}; create cbase /gfx/o; /gfx/o.onevent go {lappend n [getname]}");
    Ok("create cbase /sys/mine; /sys/mine.onevent go {lappend n [getname]}");
    uint32_t handle = objects().Lookup("/gfx/o")->GetHandle();
    net::NetMessage m;
    net::BuildScriptEvent(m, {handle, "go"});
    EXPECT_TRUE(net::CNetMgr::RunScriptEvent(m));
    EXPECT_EQ(Ok("set n"), "o");
    net::BuildScriptEvent(m, {handle, "init"}); // an event the object does not have
    EXPECT_FALSE(net::CNetMgr::RunScriptEvent(m));
    net::BuildScriptEvent(m, {handle + 1000, "go"}); // an object that does not exist
    EXPECT_FALSE(net::CNetMgr::RunScriptEvent(m));
    const char* refusal = nullptr;
    // This object does have a "go" handler, so the refusal can only come from where the object
    // lives. The optional second argument receives the reason as text.
    net::BuildScriptEvent(m, {objects().Lookup("/sys/mine")->GetHandle(), "go"}); // this machine's own object
    EXPECT_FALSE(net::CNetMgr::RunScriptEvent(m, &refusal));
    EXPECT_STREQ(refusal, "a script event naming an object that is not the level's");
    net::BuildScriptEvent(m, {handle, "go"});
    // The handle takes the first four payload bytes and the name starts at payload[4]. A length of
    // 5 therefore leaves a single name byte with no terminator inside the message.
    m.header.length = 5; // a name without its NUL
    m.payload[4] = 'g';
    EXPECT_FALSE(net::CNetMgr::RunScriptEvent(m));
    EXPECT_EQ(Ok("set n"), "o");
}

TEST_F(NetManager, ChatLinesGoToTheLogWindowOnlyFromPlayersShips) {
    TestNetPlayer* ship = Ship("player-1_h001", 1, "ace");
    // With no log window yet the line is dropped, not kept for later: it is absent from the lines
    // read at the end.
    mgr->LogLine(ship->GetHandle(), "no window yet");
    Ok("create ctextwindow /gfx/ui/mp_log");
    auto* log = dynamic_cast<render::CTextWindow*>(objects().Lookup("/gfx/ui/mp_log"));
    ASSERT_NE(log, nullptr);
    log->SetLineCount(4);
    mgr->LogLine(ship->GetHandle(), "hello");
    Ok("create cobj /gfx/scene/rock");
    // The rock exists but is no INetPlayer, and handle 0 below names no object at all. Neither has
    // a player name to put in front of the line, so both are dropped.
    mgr->LogLine(objects().Lookup("/gfx/scene/rock")->GetHandle(), "from a rock");
    mgr->LogLine(0, "from nobody");
    std::vector<std::string> lines;
    // The window has four lines and just one is filled, so the empty ones are skipped.
    for (int i = 0; i < log->lineCount; ++i)
        if (!log->Line(i).text.empty())
            lines.push_back(log->Line(i).text);
    EXPECT_EQ(lines, std::vector<std::string>{"ace: hello"});
    EXPECT_EQ(log->textColor, net::CNetMgr::LogColor);
}

// A ship in the scene is not enough: the queries search the records received by the session of the
// current role. Both ships exist from the start, yet bob is found only once he is in the server's
// table, and eve, who is never added, stays unknown.
TEST_F(NetManager, PlayersAreFoundAmongTheReceivedRecordsByTheirId) {
    TestNetPlayer* two = Ship("player-0_h002", 2, "bob");
    Ship("player-0_h005", 5, "eve");
    EXPECT_EQ(Ok("/sys/netmgr.getplayernameid 2"), "unknown"); // no network game
    EXPECT_EQ(Ok("/sys/netmgr.getplayerobjid 2"), "");
    Host();
    EXPECT_EQ(Ok("/sys/netmgr.getplayernameid 2"), "unknown"); // not replicated from a client
    server.received.Add(*two);
    EXPECT_EQ(Ok("/sys/netmgr.getplayernameid 2"), "bob");
    EXPECT_EQ(Ok("/sys/netmgr.getplayerobjid 2"), "/gfx/scene/player-0_h002");
    EXPECT_EQ(Ok("/sys/netmgr.getplayernameid 5"), "unknown");
}

// Each role steps its own session and passes the frame time on unchanged. Without a network game
// neither session is stepped.
TEST_F(NetManager, TheStepRunsTheSessionOfTheRoleAndTheSearch) {
    mgr->UpdateLevelFrame(0.02f);
    EXPECT_TRUE(server.updates.empty());
    EXPECT_TRUE(client.updates.empty());
    Host();
    mgr->UpdateLevelFrame(0.02f);
    Join();
    mgr->UpdateLevelFrame(0.03f);
    // An idle update must not step the session, so each vector below still holds a single entry.
    mgr->UpdateIdle();
    EXPECT_EQ(server.updates, std::vector<float>{0.02f});
    EXPECT_EQ(client.updates, std::vector<float>{0.03f});
}

TEST_F(NetManager, TheSearchFindsAServerOfTheLoopbackAndListsIt) {
    net::DiscoveryResponder responder;
    std::string error;
    // Port 0 leaves the choice to the backend, which is why the search target below reads the port
    // back from the responder.
    ASSERT_TRUE(responder.Open(*network, 0, error));
    mgr->discoveryTarget = {0x7FFFFFFF, responder.Port()};
    net::ServerAnnouncement hall;
    hall.gameType = "DM";
    hall.levelDescription = "canyon";
    hall.serverName = "hall";
    hall.gamePort = 5000;
    Ok("/sys/netmgr.searchservers 1");
    // 60 steps of 10 ms give the search 600 ms of fake time. The manager polls before the
    // responder does, so an answer is picked up in a later step than the one that sent the probe.
    for (int step = 0; step < 60; ++step) {
        mgr->UpdateIdle();
        responder.Poll(hall);
        clock.Advance(10);
    }
    // A 0xFF byte follows each of the seven fields, the last one included, so splitting yields an
    // eighth, empty element.
    EXPECT_EQ(Ok("llength [split [/sys/netmgr.getservers] \\xff]"), "8"); // seven fields and what follows
    EXPECT_EQ(Ok("lrange [split [/sys/netmgr.getservers] \\xff] 0 3"), "0 {[DM] canyon} 5.24 hall");
    // The scripts know a server by its place in the list ("setmultiplay c"); its address is the engine's.
    ASSERT_EQ(mgr->Search().Servers().size(), 1u);
    // The address is where the answer came from, and the port is the announced game port 5000, not
    // the port the responder listens on.
    EXPECT_EQ(mgr->Search().Servers()[0].address, (platform::net::Endpoint{platform::net::LoopbackAddress, 5000}));
    Ok("/sys/netmgr.searchservers 0");
    EXPECT_FALSE(mgr->Search().IsRunning());
}

} // namespace
