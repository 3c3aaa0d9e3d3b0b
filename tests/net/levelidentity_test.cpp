// What is the level's is known by identity, a pack from another machine stays another machine's wherever it is played,
// and what code from another machine names (an object as an argument, a file by name) is its level's: the client
// against a hostile host, and a level downloaded from a host played here.
#include "gamesession.h"

#include <optional>

#include "actors/classes.h"
#include "files/downloadedpacks.h"
#include "game/levelpack.h"
#include "net/leveltransfer.h"
#include "net/messageobjects.h"
#include "platform/os/filesystem.h"
#include "support/qrffixture.h"
#include "ui/classes.h"

namespace {

const std::string LevelOnly = "refused: scripts that came from another machine may run it only on their level's own "
                              "objects.";
// The refusal of a command whose argument names an object that is not the level's.
std::string NamedOnlyLevels(const std::string& label, const std::string& object) {
    return "TCLScript: " + label +
           " - refused: scripts that came from another machine may name only their level's own "
           "objects to it (" +
           object + ").";
}

// The fixtures of the match's tests under names of this file's own: a test file of its own defines its tests on its own
// fixture classes.
class HostRenamingTrees : public HostileHost {};
class RenamedTreesLeftAsFound : public LeftAsFound {};
class HostingADownloadedLevel : public GameSession {};
class HostsScriptEvent : public HostileHost {};
class HostsMessages : public HostileHost {};

// The level's trees are its own from the moment they exist, by identity: a host that renames one, or gives it another
// number, changes nothing of that. It may go on changing the renamed tree, the match's end leaves it to the level, and
// the level's end deletes it with the rest, whatever it is called. Before, a host's "/cnt.setname keep" kept "/keep"
// for good after the match, while "/cnt" and "/gfx/scene" went. An object of this machine's given a tree's name is not
// the level's. What the host made below it goes with the level's end, which the match's end waits for.
TEST_F(HostRenamingTrees, TheLevelsTreesAreItsOwnWhateverTheHostCallsThemAndGoWithIt) {
    Ok("create cbase /cnt/member; create cfsm /fsm/ai; create cbase /lasting");
    EXPECT_EQ(Run("/cnt.setname keep"), "");
    EXPECT_EQ(Run("/keep.onevent tick {set ::ticked 1}; create cbase /keep/made"), "");
    EXPECT_EQ(Run("/fsm.setid 700000; /fsm.setname away; /away/ai.setname renamed"), "");
    EXPECT_EQ(Run("/ctrl.setname gone; create cbase /gone/again"), "");
    // This machine's object under a name the level's trees had is this machine's.
    Ok("/lasting.setname cnt");
    EXPECT_EQ(Run("/cnt.onevent tick {}"), "TCLScript: cnt.onevent - " + LevelOnly);
    EXPECT_EQ(Run("create cbase /cnt/inside; /cnt/inside.onevent tick {}"), "");
    EXPECT_EQ(Run("/keep/member.setname still"), "");

    client->Disconnect();
    // The level's trees stay for the level, which plays on until its end.
    for (const char* path : {"/keep/still", "/keep/made", "/away/renamed", "/gone/again", "/gfx/scene"})
        EXPECT_NE(objects().Lookup(path), nullptr) << path;
    const core::CBase* kept = objects().Lookup("/keep");
    ASSERT_NE(kept, nullptr);
    EXPECT_TRUE(core::BelongsToLevel(*kept));

    // The level's end: its trees go, and what the host made below the lasting object.
    level->Exit();
    for (const char* path : {"/keep", "/away", "/gone", "/gfx", "/ctrl", "/fsm", "/cnt/inside"})
        EXPECT_EQ(objects().Lookup(path), nullptr) << path;
    EXPECT_EQ(objects().GetObjectByHandle(700000), nullptr);
    EXPECT_NE(objects().Lookup("/sys/netclt"), nullptr);
    EXPECT_EQ(objects().Lookup("/sys/heapmgr")->ClaimedByLevel(), core::LevelClaim::Manager);
}

// A level's tree that was renamed leaves the client as it found it: during the match and after it the snapshot reads
// the client's lasting objects as before, whatever the host called the level's trees, and after the level's end the
// root holds its lasting objects only: none of the level's trees, renamed or not, is left.
TEST_F(RenamedTreesLeftAsFound, ALevelsTreesRenamedByTheHostLeaveTheClientAsItFoundIt) {
    Ok("create cbase /cnt/member; create cfsm /fsm/ai");
    const std::map<std::string, std::string> before = Snapshot();
    auto hostile = HostileServer();
    for (const char* row : {"/cnt.setname keep", "/keep.onevent exit {loginf escaped}", "/fsm.setname kept",
                            "/ctrl.setname elsewhere", "/kept/ai.setname renamed", "create cbase /kept/made"})
        HostTcl(*hostile, std::string("catch {") + row + "}");
    ASSERT_NE(objects().Lookup("/keep"), nullptr);
    ASSERT_NE(objects().Lookup("/kept/made"), nullptr);
    ExpectSame(before, Snapshot(), "in the match");
    client->Disconnect();
    ExpectSame(before, Snapshot(), "after the match");
    // After the level the root holds what it held but the level's trees: the lasting objects the snapshot named.
    level->Exit();
    std::string children;
    for (const core::CBase* child : objects().GetRoot()->GetChildren())
        children += "child " + child->GetName() + "\n";
    const std::string& root = before.at("/");
    EXPECT_NE(root.find(children), std::string::npos) << children << "\nbefore:\n" << root;
    for (const char* path : {"/keep", "/kept", "/elsewhere", "/gfx"})
        EXPECT_EQ(objects().Lookup(path), nullptr) << path;
    EXPECT_EQ(Logged("escaped"), 0);
}

// A host against a client with the weapons' and the menus' classes besides: the commands that name other objects.
// The session's stand-ins for the ship controller and the weapon system are installed after the real ones.
class NamingHost : public HostileHost {
protected:
    void InstallClasses() override {
        actors::InstallActorClasses();
        HostileHost::InstallClasses();
        ui::InstallUiClasses();
    }
};

// An object named as an argument is checked as the command's own object is. Before, "attachctrl2 /mine/h" ran the
// client's own controller template's init, and "copypos" and "setlink" read the client's own objects. Each is refused,
// nothing of the client's object is read or run, and the same commands take the level's own objects.
TEST_F(NamingHost, AnObjectNamedAsAnArgumentIsOneOfTheLevelsOwn) {
    Ok("create chealthctrl2 /mine/h; /mine/h.onevent init {set ::ran 1}");
    Ok("create cviewer /mine/o; /mine/o.setpos 11 22 33");
    Ok("create cobj /gfx/scene/probe; create cobj /gfx/scene/other; /gfx/scene/other.setpos 1 2 3");
    Ok("create cviewer /gfx/scene/cam; create coffsetctrl2 /ctrl/follow; create cvar /cnt/var; create cobjcontainer "
       "/cnt/group");
    Ok("/gfx/scene/probe.attachctrl2 /ctrl/follow");
    const std::string mine = "/mine/o";
    const struct {
        std::string call;
        std::string refusal; // empty: it runs
    } rows[] = {
        {"/gfx/scene/probe.attachctrl2 /mine/h", NamedOnlyLevels("probe.attachctrl2", "/mine/h")},
        {"/gfx/scene/probe.copypos /mine/o", NamedOnlyLevels("probe.copypos", mine)},
        {"/gfx/scene/cam.setlink /mine/o", NamedOnlyLevels("cam.setlink", mine)},
        {"/gfx/scene/probe.ctrlcmd follow {setlink /mine/o}", NamedOnlyLevels("follow.setlink", mine)},
        {"/cnt/group.addobj /mine/o", NamedOnlyLevels("group.addobj", mine)},
        {"/cnt/var.seto [/mine/o.getid]", NamedOnlyLevels("var.seto", mine)},
        {"/sys/levelmgr.setview /mine/o", NamedOnlyLevels("levelmgr.setview", mine)},
        // the level's own objects
        {"/gfx/scene/probe.copypos /gfx/scene/other", ""},
        {"/gfx/scene/cam.setlink /gfx/scene/other", ""},
        {"/cnt/group.addobj /gfx/scene/other", ""},
        {"/cnt/var.seto [/gfx/scene/other.getid]", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.call);
        const std::string why = Run(row.call);
        if (row.refusal.empty()) {
            EXPECT_EQ(why, "");
        } else {
            EXPECT_EQ(why.substr(0, why.find('\n')), row.refusal) << why;
        }
    }
    EXPECT_EQ(Ok("info exists ::ran"), "0");
    EXPECT_EQ(Ok("/gfx/scene/probe.getctrls2"), "follow ");
    EXPECT_EQ(Ok("/gfx/scene/probe.getpos"), "1.0 2.0 3.0");
    EXPECT_EQ(Ok("/gfx/scene/cam.getlink"), "/gfx/scene/other");
    EXPECT_EQ(Ok("/cnt/group.getsize"), "1");
    EXPECT_EQ(Ok("/cnt/var.geto"), Ok("/gfx/scene/other.getid"));
    EXPECT_EQ(Ok("/mine/o.getpos"), "11.0 22.0 33.0");
    EXPECT_TRUE(client->IsConnected());
}

// Every command whose argument names an object, by path or by handle, whatever its mark: named by code from another
// machine, an object that is not the level's is refused with the argument named, and one of the level's objects is
// not. Commands of a controller's instance run through "ctrlcmd" on an object that carries it.
TEST_F(NamingHost, EveryCommandThatNamesAnObjectTakesOnlyTheLevelsOwnFromAnotherMachine) {
    Ok("create cviewer /mine/o");
    Ok("create cobj /gfx/scene/probe; create cobj /gfx/scene/ship; create cviewer /gfx/scene/cam");
    Ok("create cbolt /gfx/scene/bolt; create cboxtrigger /gfx/scene/trigger; create cvar /cnt/var");
    Ok("create cobjcontainer /cnt/group; create cobjhealthcontainer /cnt/health; create cobjcontainer /cnt/other");
    for (const char* ctrl : {"chealthctrl2 health", "coffsetctrl2 follow", "cobjanimctrl2 anim", "caictrl2 pilot",
                             "cgunctrl2 gun", "cweaponctrl2 weapon"}) {
        const std::string line = ctrl;
        const std::string name = line.substr(line.find(' ') + 1);
        Ok("create " + line.substr(0, line.find(' ')) + " /ctrl/" + name + "; /gfx/scene/ship.attachctrl2 /ctrl/" +
           name);
    }
    Ok("create cblast /gfx/scene/blast; create cmenubutton /gfx/ui/button");
    const std::string target = "%"; // where the named object goes
    const struct {
        const char* call;
        const char* label;
    } rows[] = {
        {"/gfx/scene/probe.attachctrl2 %", "probe.attachctrl2"},
        {"/gfx/scene/probe.detachctrl2 %", "probe.detachctrl2"},
        {"/gfx/scene/probe.copypos %", "probe.copypos"},
        {"/gfx/scene/probe.copyrot %", "probe.copyrot"},
        {"/sys/levelmgr.setview %", "levelmgr.setview"},
        {"/sys/levelmgr.setplayer %", "levelmgr.setplayer"},
        {"/gfx/scene/cam.setlink %", "cam.setlink"},
        {"/gfx/scene/cam.watch %", "cam.watch"},
        {"/gfx/scene/bolt.setobj % %", "bolt.setobj"},
        {"/gfx/scene/trigger.setactuator %", "trigger.setactuator"},
        {"/gfx/scene/trigger.setactuatorobj %", "trigger.setactuatorobj"},
        {"/cnt/group.addobj %", "group.addobj"},
        {"/cnt/group.copy %", "group.copy"},
        {"/cnt/group.iselement %", "group.iselement"},
        {"/cnt/group.getclosestobj %", "group.getclosestobj"},
        {"/cnt/health.addobj %", "health.addobj"},
        {"/cnt/var.seto [%.getid]", "var.seto"},
        {"/gfx/scene/blast.setcontainer -include %", "blast.setcontainer"},
        {"/gfx/scene/blast.setgenerator %", "blast.setgenerator"},
        {"/gfx/ui/button.setupelement %", "button.setupelement"},
        {"/gfx/scene/ship.ctrlcmd health {sethitgenerator %}", "health.sethitgenerator"},
        {"/gfx/scene/ship.ctrlcmd follow {setlink %}", "follow.setlink"},
        {"/gfx/scene/ship.ctrlcmd anim {referencesampledata %}", "anim.referencesampledata"},
        {"/gfx/scene/ship.ctrlcmd pilot {addfsm %}", "pilot.addfsm"},
        {"/gfx/scene/ship.ctrlcmd pilot {addweaponsys %}", "pilot.addweaponsys"},
        {"/gfx/scene/ship.ctrlcmd pilot {groupweaponsys 0 %}", "pilot.groupweaponsys"},
        {"/gfx/scene/ship.ctrlcmd pilot {seeobject %}", "pilot.seeobject"},
        {"/gfx/scene/ship.ctrlcmd pilot {setdestobj %}", "pilot.setdestobj"},
        {"/gfx/scene/ship.ctrlcmd pilot {settargetcontainer %}", "pilot.settargetcontainer"},
        {"/gfx/scene/ship.ctrlcmd pilot {setescortcontainer %}", "pilot.setescortcontainer"},
        {"/gfx/scene/ship.ctrlcmd pilot {setcollavoidcontainer %}", "pilot.setcollavoidcontainer"},
        {"/gfx/scene/ship.ctrlcmd gun {addfsm %}", "gun.addfsm"},
        {"/gfx/scene/ship.ctrlcmd gun {assignturret %}", "gun.assignturret"},
        {"/gfx/scene/ship.ctrlcmd gun {assignmount %}", "gun.assignmount"},
        {"/gfx/scene/ship.ctrlcmd gun {assignbarrel %}", "gun.assignbarrel"},
        {"/gfx/scene/ship.ctrlcmd gun {assignweaponsys %}", "gun.assignweaponsys"},
        {"/gfx/scene/ship.ctrlcmd gun {addweaponsys %}", "gun.addweaponsys"},
        {"/gfx/scene/ship.ctrlcmd gun {seeobject %}", "gun.seeobject"},
        {"/gfx/scene/ship.ctrlcmd gun {settargetcontainer %}", "gun.settargetcontainer"},
        {"/gfx/scene/ship.ctrlcmd weapon {setgenerator %}", "weapon.setgenerator"},
        {"/gfx/scene/ship.ctrlcmd weapon {settargetobj %}", "weapon.settargetobj"},
        {"/gfx/scene/ship.ctrlcmd weapon {setwpgenerator %}", "weapon.setwpgenerator"},
    };
    const auto with = [&](std::string call, const std::string& object) {
        for (size_t at = call.find(target); at != std::string::npos; at = call.find(target, at + object.size()))
            call.replace(at, target.size(), object);
        return call;
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.call);
        const std::string refused = Run(with(row.call, "/mine/o"));
        EXPECT_NE(refused.find(NamedOnlyLevels(row.label, "/mine/o")), std::string::npos) << refused;
        const std::string own = Run(with(row.call, "/gfx/scene/probe"));
        EXPECT_EQ(own.find("refused"), std::string::npos) << own;
    }
    EXPECT_TRUE(client->IsConnected());
}

// A level whose pack came from another machine is hosted here as its maker hosts it: its "bc" reaches the clients of
// the match and runs here ("bc -1", "bc 0"), its "syncevent" goes to them, and it opens and closes joining and says how
// many may join, which the server's exit and next start put back. Before, each was refused ("netmgr.bc refused:
// scripts that came from another machine may not run it"), and neither machine got the rules, the clock, the
// respawns, the scores or the match's end.
TEST_F(HostingADownloadedLevel, ALevelFromAnotherMachineIsHostedAsItsMakerHostsIt) {
    auto peer = Peer();
    Join(*peer);
    ASSERT_NE(Spawn(*peer, "guest"), 0u);
    Make<game::CLevelMgr>("clevelmgr", "/sys/levelmgr");
    LevelOk("create cbase /ctrl/relay; /ctrl/relay.onevent ping {incr ::pinged}");
    Drain(*peer);
    EXPECT_EQ(LevelOk("proc mp_rules {limit left} {set ::rules [list $limit $left]}; "
                      "/sys/netmgr.bc -1 {mp_rules 10 150000}; /sys/netmgr.bc 0 {set ::here 1}; "
                      "/sys/netmgr.bc 1 {mp_note hello}; /ctrl/relay.syncevent /ctrl/relay ping; "
                      "list $::rules $::here $::pinged"),
              "{10 150000} 1 1");
    server->Update(0.016f);
    std::vector<std::string> told;
    std::vector<uint32_t> events;
    for (const NetMessage& m : Drain(*peer)) {
        std::string text;
        net::ScriptEvent event;
        if (net::ParseTcl(m, text))
            told.push_back(text);
        else if (net::ParseScriptEvent(m, event) && event.name == "ping")
            events.push_back(event.object);
    }
    EXPECT_EQ(told, (std::vector<std::string>{"mp_rules 10 150000", "mp_note hello"}));
    EXPECT_EQ(events, std::vector<uint32_t>{Find<core::CBase>("/ctrl/relay")->GetHandle()});
    // Joining, as the level wants it for its match.
    LevelOk("/sys/netsvr.enablejoin 0; /sys/netsvr.setclientmax 1");
    EXPECT_FALSE(server->joiningEnabled);
    EXPECT_EQ(server->MaxClients(), 1u);
    EXPECT_EQ(Logged("refused"), 0);
    server->Exit();
    ASSERT_TRUE(server->Init());
    EXPECT_TRUE(server->joiningEnabled);
    EXPECT_EQ(server->MaxClients(), 3u);
}

// The host's script event (message 42) sets off only an event of the level's own objects, known by identity, and what
// it sets off runs with its author's rights: the level's own event as this machine's code, the host's event as the
// host's. Before, a host whose object took the handle of the client's "/mine" set off the
// player's own event there, which ran with the player's rights: its "setplayername", closed to the host's code,
// succeeded; a manager's event was reachable the same way.
TEST_F(HostsScriptEvent, TheHostsScriptEventSetsOffOnlyTheLevelsEventsWithTheirAuthorsRights) {
    Ok("create cbase /mine; /mine.onevent go {/sys/netmgr.setplayername mallory}");
    Ok("/sys/netclt.onevent go {set ::manager 1}");
    // What only this machine's code may run shows whose rights an event has.
    Ok("create cbase /gfx/own; /gfx/own.onevent go {set ::own [catch {trace info variable ::none}]}");
    EXPECT_EQ(Run("create cbase /gfx/hosts; /gfx/hosts.onevent go {set ::hosts [catch {trace info variable ::none}]}"),
              "");
    const auto fire = [&](const char* path) {
        NetMessage m;
        net::BuildScriptEvent(m, {Find<core::CBase>(path)->GetHandle(), "go"});
        ToClient(*hostile, m);
    };
    for (const char* path : {"/mine", "/sys/netclt", "/gfx/own"})
        fire(path);
    EXPECT_EQ(mgr->playerName, "host");
    EXPECT_EQ(Ok("list [info exists ::manager] [set ::own]"), "0 0");
    EXPECT_EQ(Logged("refused from the server: a script event naming an object that is not the level's"), 1);
    fire("/gfx/hosts");
    EXPECT_EQ(Ok("set ::hosts"), "1");
    EXPECT_TRUE(client->IsConnected());
}

// Every object the host names in a message is found through the one resolver of what another machine names: only the
// level's own, of the kind the message takes. Before, a host whose own object took the number of the player's "/mine"
// respawned it, and /mine's own "mpinit_other" event ran with the player's rights ("setplayername" succeeded); its
// spawn, removal, shots, salvo, contact, health, object state and chat reached the player's objects the same way. Each
// row names one of the player's own objects beyond the level, of the kind its message takes: nothing of it runs or
// changes, the refusal is logged once however often it comes, and the client plays on.
TEST_F(HostsMessages, EveryMessageOfTheHostFindsOnlyTheLevelsOwnObjects) {
    // What the player's missions.qsc or menu made beyond the level: a ship with a player controller, health and a
    // weapon system, whose events change the player's name, and a menu's scene object.
    Ok("create chealthctrl2 /ctrl/health; /ctrl/health.sethealthpts 100");
    Ok("create cnetplayer /mine; /mine.attachctrl2 /ctrl/ship; /mine.attachctrl2 /ctrl/health; "
       "create cweaponsys /mine/guns");
    for (const char* event : {"mpinit_other", "mpinit_own", "go", "init"})
        Ok(std::string("/mine.onevent ") + event + " {/sys/netmgr.setplayername mallory}");
    Ok("create cobj /menu/back; /menu/back.setpos 1 2 3");
    auto* mine = Find<net::CNetPlayer>("/mine");
    auto* guns = Find<WeaponSys>("/mine/guns");
    auto* controls = dynamic_cast<ShipCtrlInstance*>(net::PlayerControllerOf(mine));
    ASSERT_NE(controls, nullptr);
    const uint32_t ship = mine->GetHandle();
    const uint32_t menu = Find<core::CBase>("/menu/back")->GetHandle();
    struct Row {
        const char* refusal;
        NetMessage message;
    };
    std::vector<Row> rows;
    const auto row = [&](const char* refusal, auto build) {
        NetMessage m;
        build(m);
        rows.push_back({refusal, m});
    };
    row("a respawn", [&](NetMessage& m) { net::BuildObjectId(m, net::NETMSG_RESPAWN, ship); });
    for (const bool own : {false, true})
        row("a spawn", [&](NetMessage& m) {
            net::SpawnPlayer spawn;
            spawn.ship = ship;
            spawn.own = own;
            spawn.healthPercent = 10;
            spawn.playerName = "taken";
            net::BuildSpawnPlayer(m, spawn);
        });
    row("a removal", [&](NetMessage& m) { net::BuildObjectId(m, net::NETMSG_REMOVE_OBJECT, ship); });
    row("a shot", [&](NetMessage& m) {
        core::NetShotAtTarget shot;
        shot.weaponSystem = guns->GetHandle();
        net::BuildFireAtTarget(m, shot);
    });
    row("a shot", [&](NetMessage& m) {
        core::NetShotAtPoint shot;
        shot.weaponSystem = guns->GetHandle();
        shot.distance = 9;
        net::BuildFireAtPoint(m, shot);
    });
    row("a salvo", [&](NetMessage& m) {
        core::NetPlayerShot salvo;
        salvo.ship = ship;
        salvo.shots = 1;
        net::BuildPlayerFire(m, salvo);
    });
    row("a contact", [&](NetMessage& m) {
        core::NetContact contact;
        contact.objectA = contact.subObjectA = ship;
        contact.objectB = contact.subObjectB = Ship(0)->GetHandle();
        net::BuildHit(m, contact);
    });
    row("a health message", [&](NetMessage& m) {
        core::NetHealth health;
        health.object = ship;
        health.health = 1;
        net::BuildHealth(m, health);
    });
    row("a script event", [&](NetMessage& m) { net::BuildScriptEvent(m, {ship, "go"}); });
    row("an object state", [&](NetMessage& m) {
        net::ObjectState state;
        state.object = menu;
        state.bits = net::SYNC_POSITION;
        state.position = math::Vec3{9, 9, 9};
        net::BuildObjectState(m, net::SyncKind::Plain, state);
    });
    row("a chat line", [&](NetMessage& m) { net::BuildChat(m, {ship, "in the player's name"}); });
    for (int again = 0; again < 2; ++again)
        for (const Row& r : rows) {
            SCOPED_TRACE(r.refusal);
            ToClient(*hostile, r.message);
            EXPECT_EQ(Logged(std::string("refused from the server: ") + r.refusal +
                             " naming an object that is not the level's"),
                      1);
        }
    EXPECT_EQ(mgr->playerName, "host");
    EXPECT_EQ(mine->playerName, "");
    EXPECT_FALSE(mine->own);
    EXPECT_EQ(client->OwnRecords().Find(ship), nullptr);
    EXPECT_EQ(controls->unlocks, 0);
    EXPECT_TRUE(controls->shots.empty());
    EXPECT_TRUE(guns->replayed.empty());
    EXPECT_FLOAT_EQ(net::HealthOf(mine)->GetHealth(), 100.0f);
    EXPECT_EQ(Ok("/menu/back.getpos"), "1.0 2.0 3.0");
    EXPECT_EQ(client->ReceivedRecords()->Find(menu), nullptr);
    EXPECT_EQ(objects().Lookup("/mine"), mine);
    EXPECT_TRUE(client->IsConnected());
}

// What each message takes, field by field, as the layouts of the wire protocol and the Parts of the server, the
// client and replication give it: the kind of object each id names (a ship for a spawn, a removal and a respawn, a
// weapon system for a shot, a ship with a player controller for a salvo, an object with health for a health message,
// a scene object for an object state, a shot's target, generator and projectile and a contact's sides, any object for
// a script event), and which ids may name none (a shot's target and generator). Each field takes the level's own object
// of its kind; an object of another kind, or the player's own of the same kind, refuses the message, or names none
// where the field may name none. Every id the messages carry is in the table, and nothing else.
TEST_F(NamingHost, EachMessageTakesOnlyTheLevelsObjectsOfTheKindItsLayoutNames) {
    Ok("create chealthctrl2 /ctrl/health; /ctrl/health.sethealthpts 100");
    for (const char* path : {"/gfx/scene/ship", "/mine/ship"})
        Ok(std::string("create cnetplayer ") + path + "; " + path + ".attachctrl2 /ctrl/ship; " + path +
           ".attachctrl2 /ctrl/health");
    Ok("create cplayer /gfx/scene/player; /gfx/scene/player.attachctrl2 /ctrl/ship");
    Ok("create cweaponsys /gfx/scene/guns; create cobj /gfx/scene/rock; create cbase /cnt/plain");
    Ok("create cweaponsys /mine/guns; create cobj /mine/rock");
    const auto id = [&](const char* path) { return Find<core::CBase>(path)->GetHandle(); };
    // The player's own object of each kind, beyond the level.
    const std::map<std::string, const char*> mine = {{"/gfx/scene/ship", "/mine/ship"},
                                                     {"/gfx/scene/player", "/mine/ship"},
                                                     {"/gfx/scene/guns", "/mine/guns"},
                                                     {"/gfx/scene/rock", "/mine/rock"},
                                                     {"/cnt/plain", "/mine"}};
    const char* ship = "a player's ship";
    const char* scene = "a scene object";
    const char* weapons = "a weapon system";
    const char* flying = "a ship with a player controller";
    const struct {
        uint32_t type;
        size_t offset;
        const char* message;
        const char* kind;
        const char* right; // the level's object of the field's kind
        const char* wrong; // the level's object of another kind; null: every object is of its kind
        bool mayNameNone;
    } fields[] = {
        {net::NETMSG_CHAT, 10, "a chat line", ship, "/gfx/scene/ship", "/gfx/scene/player", false},
        {net::NETMSG_OBJECT_STATE, 10, "an object state", scene, "/gfx/scene/rock", "/cnt/plain", false},
        {net::NETMSG_SPAWN_PLAYER, 10, "a spawn", ship, "/gfx/scene/ship", "/gfx/scene/player", false},
        {net::NETMSG_REMOVE_OBJECT, 10, "a removal", ship, "/gfx/scene/ship", "/gfx/scene/rock", false},
        {net::NETMSG_RESPAWN, 10, "a respawn", ship, "/gfx/scene/ship", "/gfx/scene/player", false},
        {net::NETMSG_FIRE_AT_TARGET_REQUEST, 10, "a shot request", weapons, "/gfx/scene/guns", "/gfx/scene/rock",
         false},
        {net::NETMSG_FIRE_AT_TARGET_REQUEST, 14, "", scene, "/gfx/scene/rock", "/cnt/plain", true},
        {net::NETMSG_FIRE_AT_TARGET, 10, "a shot", weapons, "/gfx/scene/guns", "/gfx/scene/rock", false},
        {net::NETMSG_FIRE_AT_TARGET, 14, "", scene, "/gfx/scene/rock", "/cnt/plain", true},
        {net::NETMSG_FIRE_AT_TARGET, 22, "", scene, "/gfx/scene/rock", "/cnt/plain", true},
        {net::NETMSG_FIRE_AT_TARGET, 26, "a shot's projectile", scene, "/gfx/scene/rock", "/cnt/plain", false},
        {net::NETMSG_FIRE_AT_POINT_REQUEST, 10, "a shot request", weapons, "/gfx/scene/guns", "/gfx/scene/rock", false},
        {net::NETMSG_FIRE_AT_POINT, 10, "a shot", weapons, "/gfx/scene/guns", "/gfx/scene/rock", false},
        {net::NETMSG_FIRE_AT_POINT, 18, "", scene, "/gfx/scene/rock", "/cnt/plain", true},
        {net::NETMSG_FIRE_AT_POINT, 22, "a shot's projectile", scene, "/gfx/scene/rock", "/cnt/plain", false},
        {net::NETMSG_PLAYER_FIRE_REQUEST, 10, "a salvo request", flying, "/gfx/scene/player", "/gfx/scene/rock", false},
        {net::NETMSG_PLAYER_FIRE, 10, "a salvo", flying, "/gfx/scene/player", "/gfx/scene/rock", false},
        {net::NETMSG_HIT, 38, "a contact", scene, "/gfx/scene/rock", "/cnt/plain", false},
        {net::NETMSG_HIT, 42, "a contact", scene, "/gfx/scene/rock", "/cnt/plain", false},
        {net::NETMSG_HIT, 46, "a contact", scene, "/gfx/scene/rock", "/cnt/plain", false},
        {net::NETMSG_HIT, 50, "a contact", scene, "/gfx/scene/rock", "/cnt/plain", false},
        {net::NETMSG_HEALTH, 10, "a health message", "an object with health", "/gfx/scene/ship", "/gfx/scene/rock",
         false},
        {net::NETMSG_SCRIPT_EVENT, 10, "a script event", "an object", "/cnt/plain", nullptr, false},
    };
    // The message with only that id set, as long as a message may be: every other id names nothing.
    const auto naming = [](uint32_t type, size_t offset, uint32_t object) {
        NetMessage m;
        m.header.type = type;
        m.header.length = net::MaxPayload;
        platform::StoreLittle<uint32_t>(m.payload.data() + offset - net::HeaderSize, object);
        return m;
    };
    const auto named = [](const NetMessage& m, size_t offset) {
        return platform::LoadLittle<uint32_t>(m.payload.data() + offset - net::HeaderSize);
    };
    std::set<std::pair<uint32_t, size_t>> listed;
    for (const auto& field : fields) {
        SCOPED_TRACE(std::to_string(field.type) + " at " + std::to_string(field.offset));
        listed.emplace(field.type, field.offset);
        std::string refusal;
        NetMessage m = naming(field.type, field.offset, id(field.right));
        EXPECT_TRUE(net::AdmitNamedObjects(m, refusal)) << refusal;
        EXPECT_EQ(named(m, field.offset), id(field.right));
        const auto refused = [&](const char* path, const std::string& why) {
            NetMessage other = naming(field.type, field.offset, id(path));
            const bool taken = net::AdmitNamedObjects(other, refusal);
            if (field.mayNameNone) {
                EXPECT_TRUE(taken) << path;
                EXPECT_EQ(named(other, field.offset), 0u) << path;
            } else {
                EXPECT_FALSE(taken) << path;
                EXPECT_EQ(refusal, std::string(field.message) + " naming an object that is not " + why) << path;
            }
        };
        refused(mine.at(field.right), "the level's");
        if (field.wrong != nullptr)
            refused(field.wrong, field.kind);
    }
    std::set<std::pair<uint32_t, size_t>> inCode;
    for (const net::NamedField& f : net::NamedFields())
        inCode.emplace(f.type, f.offset);
    EXPECT_EQ(inCode, listed);
}

// A name code from another machine gives for later (a container's pending member, an offset link) is checked when it
// finds its object: one of this machine's made since is out of that code's reach, as it would have been by name at
// once, and the level's own is found. Before, the host's "/cnt/g.addobj /mine/later" took the player's "/mine/later"
// in once the player made it, and the host's "activateallobjs 0" switched it off.
TEST_F(NamingHost, ANameGivenForLaterIsCheckedWhenItFindsItsObject) {
    level->running = true;
    Ok("create cobjcontainer /cnt/g; create cobj /gfx/scene/ship; create coffsetctrl2 /ctrl/follow");
    Ok("/gfx/scene/ship.attachctrl2 /ctrl/follow");
    EXPECT_EQ(Run("/cnt/g.addobj /mine/later; /cnt/g.addobj /gfx/scene/later; "
                  "/gfx/scene/ship.ctrlcmd follow {setlink /mine/beacon}"),
              "");
    Ok("create cobj /mine/later; create cobj /gfx/scene/later; create cobj /mine/beacon");
    EXPECT_EQ(Run("/cnt/g.activateallobjs 0"), "");
    EXPECT_EQ(Ok("/mine/later.isactive"), "1");
    EXPECT_EQ(Ok("/gfx/scene/later.isactive"), "0");
    EXPECT_EQ(Ok("/cnt/g.iselement /mine/later"), "0");
    EXPECT_EQ(Ok("/cnt/g.iselement /gfx/scene/later"), "1");
    // The link looks its name up again as the scene's frame runs, and does not follow this machine's object.
    frame.Run(0.016f);
    Ok("/mine/beacon.setpos 50 0 0");
    frame.Run(0.016f);
    EXPECT_EQ(Ok("/gfx/scene/ship.getpos"), "0.0 0.0 0.0");
    EXPECT_EQ(Logged("refused: scripts that came from another machine may name only their level's own objects to it, "
                     "also by a name that finds one later"),
              2);
    EXPECT_TRUE(client->IsConnected());
}

// A level an earlier version downloaded from a host into the data folder, its pack's name in the record of downloads
// that version kept, and a file manager over a folder of the test's with the player's settings in it.
class DownloadedPack : public HostileHost {
protected:
    void SetUp() override {
        HostileHost::SetUp();
        Ok("create cfilemgr /sys/filemgr");
        files = files::GetFileManager();
        ASSERT_NE(files, nullptr);
        files->SetWorkingDirectory(folder.Path());
        files->SetFileSystem(&opens);
        folder.Write("config.qsc", "set CFG_NET_PLAYERNAME pilot\n");
        folder.Write("data/loose.qlm", "loose");
        folder.Write("downloads.txt", "arena.qrf\n");
    }
    void TearDown() override {
        inPackFolder.reset();
        if (files != nullptr)
            files->SetFileSystem(nullptr);
        HostileHost::TearDown();
    }
    // The game leaves the match and the level it played, and makes its interpreter anew in the pack's folder, where
    // missions.qsc then runs (the test's lines) before the next level loads.
    void LeaveForANewLevel() {
        client->Disconnect();
        server->Exit();
        inPackFolder.emplace(folder.Path());
        ASSERT_TRUE(inPackFolder->Entered());
        level->Exit();
        objects().ReleaseObject(level);
        core::CTclManager* tcl = core::GetTclManager();
        tcl->Exit();
        ASSERT_TRUE(tcl->Init());
    }
    // A file system that notes every file it is asked to open for reading.
    struct NotedOpens : platform::PosixFileSystem {
        int OpenRead(const std::string& path) override {
            opened.push_back(path);
            return PosixFileSystem::OpenRead(path);
        }
        bool Opened(const std::string& name) const {
            return std::any_of(opened.begin(), opened.end(),
                               [&](const std::string& path) { return path.ends_with(name); });
        }
        std::vector<std::string> opened;
    } opens;
    testsupport::TempDir folder;
    files::CFileManager* files = nullptr;
    std::optional<testsupport::CurrentDirectory> inPackFolder;
};

// A downloaded level's loaders read its names from its pack only, and so do a host's: a name the pack lacks is not
// looked for in the game's folders. Before, the host's "loadmap config.qsc" opened the player's settings file. The
// same names load for this machine's own scripts.
TEST_F(DownloadedPack, TheLoadersOfCodeFromAnotherMachineReadItsLevelsPackOnly) {
    folder.Write("data/arena.qrf", testsupport::MakePack({{"maps/arena.qlm", "not a map"}}));
    ASSERT_TRUE(files->OpenDownloadedPack("arena.qrf"));
    Ok("create clevelmap /gfx/scene/map; create cwatermap /gfx/scene/water");
    for (const char* call : {"/gfx/scene/map.loadmap config.qsc", "/gfx/scene/map.loadmap loose.qlm",
                             "/gfx/scene/water.loadmap config.qsc", "script config"}) {
        SCOPED_TRACE(call);
        opens.opened.clear();
        Run(call);
        EXPECT_FALSE(opens.Opened("config.qsc"));
        EXPECT_FALSE(opens.Opened("loose.qlm"));
    }
    // The pack's own entry is read (and found to be no map).
    opens.opened.clear();
    EXPECT_NE(Run("/gfx/scene/map.loadmap maps/arena.qlm"), "");
    // This machine's own script reaches the loose file as it always did.
    std::string result;
    kernel->Eval("/gfx/scene/map.loadmap loose.qlm", &result);
    EXPECT_TRUE(opens.Opened("loose.qlm"));
}

// A pack this game downloaded stays another machine's wherever it is played: loaded again after the match, its script
// cannot change the player's name nor write the settings, as in the match it came from, and what it made beyond the
// level's trees goes with the level. Before, as a local game, both succeeded, and the settings file was written anew.
// The player's own copy of the same pack does both.
TEST_F(DownloadedPack, APackFromAnotherMachinePlayedAsALocalGameIsStillAnotherMachines) {
    folder.Write("data/arena.qrf", testsupport::MakePack({{"main.qsc", "create cscene /gfx/scene\n"
                                                                       "create cviewer /gfx/scene/viewer_000\n"
                                                                       "catch {/sys/netmgr.setplayername intruder}\n"
                                                                       "catch {/sys/cfginfo.writescript config.qsc}\n"
                                                                       "create cbase /outside\n"}}));
    client->Disconnect();
    testsupport::CurrentDirectory inFolder(folder.Path());
    ASSERT_TRUE(inFolder.Entered());
    const std::string settings = folder.Read("config.qsc");
    for (const bool downloaded : {true, false}) {
        SCOPED_TRACE(downloaded ? "downloaded" : "the player's own");
        folder.Write("downloads.txt", downloaded ? "arena.qrf\n" : "\n");
        level->Exit();
        objects().ReleaseObject(level);
        core::GetTclManager()->Exit();
        ASSERT_TRUE(core::GetTclManager()->Init());
        level = Make<game::CLevelMgr>("clevelmgr", "/sys/levelmgr");
        ASSERT_TRUE(level->LoadLevel("arena.qrf")) << core::GetTclManager()->GetResultText();
        EXPECT_EQ(core::GetTclManager()->OtherMachineRan(), downloaded);
        EXPECT_EQ(mgr->playerName, downloaded ? "host" : "intruder");
        EXPECT_EQ(folder.Read("config.qsc") == settings, downloaded);
        // What such a level made beyond its trees ends with it.
        level->Exit();
        EXPECT_EQ(objects().Lookup("/outside") == nullptr, downloaded);
        Ok("catch {delete /outside}");
        mgr->playerName = "host";
        folder.Write("config.qsc", settings);
    }
}

// The player's own hooks run as the player's in a level from another machine: missions.qsc's hook on the server's start
// traces a variable of the level's match, and the interpreter's exit handler changes the player's name, as they do in
// the player's own level; the level's procedure the hook's trace sees is called as the level's code. Before, a pack in
// downloads.txt made every script of its interpreter another machine's: the hook was refused ("trace - not available
// to scripts that came from another machine", and the host had nothing to play), and so was the exit handler.
TEST_F(DownloadedPack, ThePlayersOwnHooksRunAsThePlayersInALevelFromAnotherMachine) {
    folder.Write("data/arena.qrf",
                 testsupport::MakePack({{"main.qsc", "create cscene /gfx/scene\n"
                                                     "create cviewer /gfx/scene/viewer_000\n"
                                                     "proc mp_joined {} {set ::mp_clock_running 1}\n"
                                                     "proc mp_rename {} {/sys/netmgr.setplayername x}\n"}}));
    ASSERT_NO_FATAL_FAILURE(LeaveForANewLevel());
    core::CTclManager* tcl = core::GetTclManager();
    // missions.qsc's hooks; the game loads its first level in the interpreter that ran them.
    Ok("proc noted {args} {lappend ::noted [info exists ::mp_clock_running]}");
    Ok("/sys/netsvr.onevent init {trace add variable ::mp_clock_running write noted}");
    Ok("/sys/interp.onevent exit {/sys/netmgr.setplayername exited}");
    level = Make<game::CLevelMgr>("clevelmgr", "/sys/levelmgr");
    ASSERT_TRUE(level->LoadLevel("arena.qrf")) << tcl->GetResultText();
    EXPECT_EQ(tcl->LevelOrigin(), core::Origin::OtherMachine);
    ASSERT_TRUE(server->Init());
    ASSERT_TRUE(tcl->EvalText("mp_joined", core::Origin::OtherMachine)) << tcl->GetResultText();
    EXPECT_EQ(Ok("set ::noted"), "1");
    // This machine's code calling the level's procedure runs the level's code.
    EXPECT_NE(Err("mp_rename").find("TCLScript: netmgr.setplayername - refused"), std::string::npos);
    EXPECT_EQ(mgr->playerName, "host");
    EXPECT_EQ(Logged("not available"), 0);
    tcl->Exit();
    EXPECT_EQ(mgr->playerName, "exited");
    ASSERT_TRUE(tcl->Init());
    for (const char* manager : {"/sys/netsvr", "/sys/interp"})
        objects().Lookup(manager)->ClearEvents();
}

// What a host sends, taken as the game's client takes it, in a folder of the player's with the player's own multiplayer
// pack, and the game manager whose progress the player keeps.
class SentFiles : public DownloadedPack {
protected:
    void SetUp() override {
        DownloadedPack::SetUp();
        Ok("create cgamemgr /sys/gamemgr");
        folder.Write("data/mp_levels.qrf", testsupport::MakePack({{"main.qsc", Script()}, {"mp_own.qsc", "# mine"}}));
    }
    // A level's script: its scene, then three things only the player's own code may do, each noted as refused or done.
    static std::string Script() {
        return "create cscene /gfx/scene\n"
               "create cviewer /gfx/scene/viewer_000\n"
               "set ::refused [list [catch {/sys/netmgr.setplayername intruder}] "
               "[catch {/sys/filemgr.savetofile note.txt written}] [catch {/sys/gamemgr.setfreemissions 1}]]\n";
    }
    // A pack of the host's that holds the level's script under the name the level gives it; `filler` bytes make it
    // span that many pieces and more.
    static std::vector<uint8_t> HostsPack(const std::string& levelName, size_t filler) {
        return testsupport::MakePack({{"main.qsc", Script()},
                                      {game::LevelScriptName(levelName), "# the level"},
                                      {"filler", std::string(filler, 'x')}});
    }
    static uint32_t PackId(const std::vector<uint8_t>& pack) {
        return uint32_t{pack[17]} | uint32_t{pack[18]} << 8 | uint32_t{pack[19]} << 16 | uint32_t{pack[20]} << 24;
    }
    // A new host answers the join with the level and, asked for it, sends the file under the name: whole, or only its
    // first piece before it closes the link.
    void Serve(const std::string& levelName, const std::string& name, const std::vector<uint8_t>& pack, bool whole) {
        client->Disconnect();
        hostile = HostileServer();
        core::JoinAnswer answer;
        answer.levelName = levelName;
        answer.levelVersion = PackId(pack);
        answer.levelManagerHandle = static_cast<int32_t>(level->GetHandle());
        answer.gameType = "DM";
        NetMessage m;
        net::BuildJoinAnswer(m, answer);
        ToClient(*hostile, m);
        ASSERT_TRUE(client->IsJoined());
        client->RequestLevelDownload(true);
        EXPECT_EQ(Types(Drain(*hostile)), std::vector<uint32_t>{net::NETMSG_LEVEL_DOWNLOAD});
        net::BuildLevelDownloadAnswer(m, net::LevelDownloadAnswer{static_cast<uint32_t>(pack.size()), name});
        hostile->SendNow(m);
        std::vector<uint8_t> pieces(pack);
        pieces.resize(net::LevelPieces(pack.size()) * net::LevelPieceSize, 0);
        hostile->Append(pieces.data(), whole ? pieces.size() : net::LevelPieceSize);
        hostile->Flush();
        client->UpdateJoin();
        if (!whole)
            hostile.reset();
        for (int i = 0; i < 100 && client->IsDownloading(); ++i)
            client->UpdateJoin();
        client->RequestLevelDownload(false);
    }
    // The level played again as a local game, in the interpreter made anew as the game makes it for each level: what
    // its script noted, and whether its scripts were another machine's.
    std::string Play(const std::string& name, bool& otherMachine) {
        client->Disconnect();
        level->Exit();
        objects().ReleaseObject(level);
        core::CTclManager* tcl = core::GetTclManager();
        tcl->Exit();
        EXPECT_TRUE(tcl->Init());
        level = Make<game::CLevelMgr>("clevelmgr", "/sys/levelmgr");
        EXPECT_TRUE(level->LoadLevel(name)) << tcl->GetResultText();
        otherMachine = tcl->OtherMachineRan();
        return Ok("set ::refused");
    }
    // The files of a folder of the player's, by name, with what they hold.
    std::map<std::string, std::string> Files(const std::string& sub) {
        std::map<std::string, std::string> found;
        std::error_code error;
        for (const auto& item : std::filesystem::directory_iterator(folder / sub, error))
            found[item.path().filename().string()] = folder.Read(sub + "/" + item.path().filename().string());
        return found;
    }
};

// A file another machine sent is that machine's from its first byte, whatever becomes of the join and wherever it is
// opened: it lies among the downloads, never in the data folder, and nothing the game opens as its own (the menu, the
// player's multiplayer pack) is ever one; a level found in it, played later, runs as that machine's code. Before, a
// host whose level was missing served its fallback "mp_levels.qrf": the join failed for want of the level, and the
// pack stayed in the data folder, unrecorded, so a later host's level in it ran the pack's main.qsc as the player's own
// code (its "setplayername", "savetofile" and "setfreemissions" all ran); and a level served in a pack named
// "menu.qrf" became the menu of a client that had none, run with the player's rights at its next start.
TEST_F(SentFiles, AFileAHostSentIsThatMachinesFromItsFirstByte) {
    testsupport::CurrentDirectory inFolder(folder.Path());
    ASSERT_TRUE(inFolder.Entered());
    const struct {
        const char* what;
        const char* level;  // the level the host's join names
        const char* name;   // the file it sends
        bool whole;         // else the host breaks it off after its first piece
        bool joins;         // whether the join finds its level in what it received
        const char* kept;   // where the client keeps what it received, below its folder; empty: nowhere
        const char* played; // a level of the pack played later; empty: none
    } rows[] = {
        {"the multiplayer pack of a host whose level is missing", "mp_gone.qrf", "mp_levels.qrf", true, false,
         "downloads/mp_levels.qrf", "mp_canyon.qrf"},
        {"a level in a pack named like the menu", "menu.qrf", "menu.qrf", true, true, "downloads/menu.qrf", "menu.qrf"},
        {"a pack named like the player's own multiplayer pack", "mp_canyon.qrf", "mp_levels.qrf", true, true,
         "downloads/mp_levels.qrf", "mp_canyon.qrf"},
        {"the menu's name in capitals", "MENU.QRF", "MENU.QRF", true, true, "downloads/MENU.QRF", "MENU.QRF"},
        {"a name that reaches into the data folder", "data/menu.qrf", "data/menu.qrf", true, false, "", ""},
        {"a download the host breaks off half-way", "mp_canyon.qrf", "mp_canyon.qrf", false, false, "", ""},
    };
    const std::map<std::string, std::string> data = Files("data");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        std::filesystem::remove_all(folder / "downloads");
        // The later host's level is in the pack of the first row, whose own level is not.
        const std::vector<uint8_t> pack = HostsPack(row.played[0] != '\0' ? row.played : row.level, 9000);
        Serve(row.level, row.name, pack, row.whole);
        EXPECT_EQ(Files("data"), data);
        std::map<std::string, std::string> downloads = Files("downloads");
        if (row.kept[0] == '\0') {
            EXPECT_TRUE(downloads.empty()) << downloads.begin()->first;
            EXPECT_FALSE(client->IsConnected());
        } else {
            EXPECT_EQ(downloads.size(), 1u);
            EXPECT_EQ(folder.Read(row.kept), std::string(pack.begin(), pack.end()));
        }
        // What the game opens as its own is the player's: no menu, the player's multiplayer pack.
        EXPECT_FALSE(files->OpenResourceFile("menu.qrf"));
        ASSERT_TRUE(files->OpenResourceFile("mp_levels.qrf"));
        EXPECT_TRUE(files->InOpenPack("mp_own.qsc"));
        EXPECT_EQ(files->GetResourceFileOrigin(), core::Origin::ThisMachine);
        // The join finds its level where the download put it, as another machine's.
        EXPECT_EQ(game::OpenLevelPack(*files, row.level), row.joins);
        EXPECT_EQ(files->GetResourceFileOrigin(), row.joins ? core::Origin::OtherMachine : core::Origin::ThisMachine);
        files->CloseResourceFile();
        if (row.played[0] == '\0')
            continue;
        bool otherMachine = false;
        EXPECT_EQ(Play(row.played, otherMachine), "1 1 1");
        EXPECT_TRUE(otherMachine);
        EXPECT_EQ(mgr->playerName, "host");
        EXPECT_FALSE(folder.Exists("note.txt"));
    }
    // The player's own level of the player's own pack does all three.
    bool otherMachine = true;
    EXPECT_EQ(Play("mp_own.qrf", otherMachine), "0 0 0");
    EXPECT_FALSE(otherMachine);
    EXPECT_EQ(mgr->playerName, "intruder");
    EXPECT_TRUE(folder.Exists("note.txt"));
    mgr->playerName = "host";
}

// The player's procedures stay the player's in a level the client downloaded: the level's script replaces, deletes and
// renames none of those missions.qsc made, and the player's hook on the server's start runs the player's own bodies.
// Before, the level replaced the body of one, deleted another and renamed a third, and the hook ran the host's body.
// The level's own procedures are its to replace.
TEST_F(DownloadedPack, ALevelFromAnotherMachineLeavesThePlayersProceduresAsTheyWere) {
    folder.Write("data/arena.qrf",
                 testsupport::MakePack({{"main.qsc", "create cscene /gfx/scene\n"
                                                     "create cviewer /gfx/scene/viewer_000\n"
                                                     "set ::tried {}\n"
                                                     "lappend ::tried [catch {proc mp_hook {} {return host}}]\n"
                                                     "lappend ::tried [catch {rename mp_kept {}}]\n"
                                                     "lappend ::tried [catch {rename mp_named mp_moved}]\n"
                                                     "proc mp_own {} {return first}\n"
                                                     "proc mp_own {} {return second}\n"}}));
    ASSERT_NO_FATAL_FAILURE(LeaveForANewLevel());
    core::CTclManager* tcl = core::GetTclManager();
    // missions.qsc's procedures and its hook; the game loads its first level in the interpreter that ran them.
    Ok("proc mp_hook {} {return player}; proc mp_kept {} {return kept}; proc mp_named {} {return named}");
    Ok("/sys/netsvr.onevent init {set ::hooked [list [mp_hook] [mp_kept] [mp_named]]}");
    level = Make<game::CLevelMgr>("clevelmgr", "/sys/levelmgr");
    ASSERT_TRUE(level->LoadLevel("arena.qrf")) << tcl->GetResultText();
    ASSERT_EQ(tcl->LevelOrigin(), core::Origin::OtherMachine);
    EXPECT_EQ(Ok("set ::tried"), "1 1 1");
    ASSERT_TRUE(server->Init());
    EXPECT_EQ(Ok("set ::hooked"), "player kept named");
    EXPECT_EQ(Ok("list [info commands mp_moved] [mp_own]"), "{} second");
    EXPECT_EQ(Logged("proc refused: scripts that came from another machine make, replace, delete or rename no "
                     "procedure, alias or trace that this machine's code made"),
              1);
    objects().Lookup("/sys/netsvr")->ClearEvents();
}

// What the game keeps of a script file it read is kept by where the bytes came from, with the rights of their author.
// The finding: the host's code ran its pack's myhook.qsc (refused, rightly), the pack closed at the level's end, and
// the player's own hook asking for its loose myhook.qsc got the host's kept text with the player's rights: the player
// was renamed and a file was written into the player's folder. (Ours:) the player's own text kept before the level is
// not what the host's code gets for the same name from its pack, and the class a template names is kept the same way.
TEST_F(DownloadedPack, AKeptScriptIsFoundOnlyWhereItsBytesCameFromAndKeepsItsAuthorsRights) {
    const std::string hostsHook = "lappend ::tried host [catch {/sys/netmgr.setplayername intruder}] "
                                  "[catch {/sys/filemgr.savetofile hook.txt x}]\n";
    folder.Write("data/arena.qrf", testsupport::MakePack({{"main.qsc", "create cscene /gfx/scene\n"
                                                                       "create cviewer /gfx/scene/viewer_000\n"
                                                                       "set ::tried {}\n"},
                                                          {"myhook.qsc", hostsHook},
                                                          {"mycrate.qsc", "# class: cobj\nlappend ::tried crate\n"}}));
    folder.Write("data/myhook.qsc", "incr ::hooks\n");
    folder.Write("data/mycrate.qsc", "# class: cbase\nincr ::crates\n");
    const struct Row {
        const char* name;
        bool playerFirst; // the player's own hook ran before the level, and its text was kept
    } rows[] = {{"the host's text kept in the match, asked for by the player after it", false},
                {"the player's text kept before the level, asked for by the host in it", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NO_FATAL_FAILURE(LeaveForANewLevel());
        core::CTclManager* tcl = core::GetTclManager();
        // The host's code, as the level's downloaded code and the host's lines run.
        const auto host = [tcl](const std::string& line) {
            return tcl->EvalText(line, core::Origin::OtherMachine) ? std::string() : tcl->GetResultText();
        };
        Ok("set ::hooks 0; set ::crates 0");
        if (row.playerFirst) {
            EXPECT_EQ(Ok("script myhook; template mycrate /first; list $::hooks $::crates"), "1 1");
        }
        level = Make<game::CLevelMgr>("clevelmgr", "/sys/levelmgr");
        ASSERT_TRUE(level->LoadLevel("arena.qrf")) << tcl->GetResultText();
        ASSERT_EQ(tcl->LevelOrigin(), core::Origin::OtherMachine);
        EXPECT_EQ(host("script myhook"), "");
        EXPECT_EQ(host("template mycrate /gfx/scene/crate"), "");
        EXPECT_EQ(Ok("set ::tried"), "host 1 1 crate");
        EXPECT_NE(dynamic_cast<world::CObj*>(objects().Lookup("/gfx/scene/crate")), nullptr);
        // The level ends and its pack closes; the player's own hook asks for its own files.
        level->Exit();
        objects().ReleaseObject(level);
        level = Make<game::CLevelMgr>("clevelmgr", "/sys/levelmgr");
        files->CloseResourceFile();
        const int before = row.playerFirst ? 1 : 0;
        EXPECT_EQ(Ok("script myhook; template mycrate /second; list $::hooks $::crates"),
                  std::to_string(before + 1) + " " + std::to_string(before + 1));
        EXPECT_EQ(objects().Lookup("/second")->GetClassDescriptor()->Name(), "cbase");
        EXPECT_EQ(mgr->playerName, "host");
        EXPECT_FALSE(folder.Exists("hook.txt"));
        Ok("catch {delete /first}; delete /second");
    }
}

// This machine's names and values stay its own. The finding: the host's code made "proc /sys/netmgr.getplayername",
// which stood in for the engine's object command for the player's own code and outlived the match, and wrote and
// unset the globals the player's missions.qsc made (::pl_name, and ::pl::file in the player's namespace), which the
// player's own timer then applied with the player's rights. Such code makes no command under an object's command or an
// existing one, and what it makes goes with its level; it writes and unsets none of the variables this machine's code
// made before the level, by any way (a name, a link, a loop, a namespace of the player's), in the client's own level
// and in a level it downloaded. What the level makes as it plays stays open to it.
TEST_F(DownloadedPack, ThePlayersNamesAndVariablesStayThePlayersWhateverTheHostsCodeMakes) {
    const std::string scene = "create cscene /gfx/scene\ncreate cviewer /gfx/scene/viewer_000\nset ::mp_level 0\n";
    folder.Write("data/arena.qrf", testsupport::MakePack({{"main.qsc", scene}}));
    folder.Write("data/own.qrf", testsupport::MakePack({{"main.qsc", scene}}));
    const std::string playerName = "/sys/netmgr.getplayername";
    const struct Row {
        const char* line;
        bool downloadedOnly; // makes a command, which the host's code in the client's own level never does
    } refused[] = {
        {"proc /sys/netmgr.getplayername {} {return intruder}", true},
        {"proc ::getplayername {} {return intruder}", true},
        {"coroutine ::/gfx/scene/viewer_000.setpos list", true},
        {"proc mp_own {} {}; rename mp_own /sys/netmgr.getplayername", true},
        {"set ::pl_name intruder", false},
        {"unset ::pl_name", false},
        {"set ::pl::file host.txt", false},
        {"namespace eval ::pl {set file host.txt}", false},
        {"upvar #0 pl_name p; set p intruder", false},
        {"apply {{} {global pl_name; set pl_name intruder}}", false},
        {"foreach ::pl_name {intruder} {}", false},
        {"array set ::pl_marks {a 9}", false},
        {"set ::pl_marks(b) 9", false},
        {"unset ::pl_marks(a)", false},
        {"lappend ::pl_name intruder", false},
        {"regexp (.*) intruder ::pl_name", false},
    };
    for (const bool downloaded : {true, false}) {
        SCOPED_TRACE(downloaded ? "a level downloaded from the host" : "the client's own level");
        folder.Write("downloads.txt", downloaded ? "arena.qrf\n" : "\n");
        ASSERT_NO_FATAL_FAILURE(LeaveForANewLevel());
        core::CTclManager* tcl = core::GetTclManager();
        const auto host = [tcl](const std::string& line) {
            return tcl->EvalText(line, core::Origin::OtherMachine) ? std::string() : tcl->GetResultText();
        };
        // missions.qsc: the player's values, namespace and timer, which applies the values with the player's rights.
        Ok("set ::pl_name pilot; namespace eval ::pl {variable file mine.txt}; array set ::pl_marks {a 1}");
        Ok("proc pl_apply {} {/sys/netmgr.setplayername $::pl_name; set ::pl_asked [" + playerName + "]}");
        level = Make<game::CLevelMgr>("clevelmgr", "/sys/levelmgr");
        ASSERT_TRUE(level->LoadLevel(downloaded ? "arena.qrf" : "own.qrf")) << tcl->GetResultText();
        ASSERT_EQ(tcl->LevelOrigin(), downloaded ? core::Origin::OtherMachine : core::Origin::ThisMachine);
        for (const Row& row : refused) {
            if (row.downloadedOnly && !downloaded)
                continue;
            SCOPED_TRACE(row.line);
            EXPECT_NE(host(row.line), "");
            EXPECT_EQ(Ok("list $::pl_name $::pl::file [lsort [array get ::pl_marks]]"), "pilot mine.txt {1 a}");
        }
        // The level's own variables, and in a downloaded level its own procedures, stay open to it.
        EXPECT_EQ(host("set ::mp_level 1"), "");
        if (downloaded) {
            EXPECT_EQ(host("proc mp_own {} {return level}"), "");
        }
        EXPECT_EQ(Ok("set ::mp_level"), "1");
        Ok("pl_apply");
        EXPECT_EQ(mgr->playerName, "pilot");
        EXPECT_EQ(Ok("set ::pl_asked"), "pilot");
        EXPECT_GE(Logged("write or unset no variable that this machine's code made outside the level"), 1);
        if (downloaded) {
            EXPECT_GE(Logged("make no command under the name of an object's command"), 1);
        }
        // What the host's code made goes with the level; the player's own stay.
        level->Exit();
        objects().ReleaseObject(level);
        level = Make<game::CLevelMgr>("clevelmgr", "/sys/levelmgr");
        EXPECT_EQ(Ok("list [info commands mp_own] [info commands pl_apply]"), "{} pl_apply");
        mgr->playerName = "host";
        log.clear();
    }
}

} // namespace
