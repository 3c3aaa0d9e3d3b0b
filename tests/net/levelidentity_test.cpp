// What is the level's is known by identity, a pack from another machine stays another machine's wherever it is played,
// and what code from another machine names (an object as an argument, a file by name) is its level's: the client
// against a hostile host, and a level downloaded from a host played here.
#include "gamesession.h"

#include "actors/classes.h"
#include "files/downloadedpacks.h"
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

// The level's trees are its own from the moment they exist, by identity: a host that renames one, or gives it another
// number, changes nothing of that. It may go on changing the renamed tree, the match's end leaves it to the level, and
// the level's end deletes it with the rest, whatever it is called. Before, a host's "/cnt.setname keep" kept "/keep"
// for good after the match, while "/cnt" and "/gfx/scene" went. An object of this machine's given a tree's name is not
// the level's.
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
    // What the host made below the lasting object goes with the match; the level's trees stay for the level.
    EXPECT_EQ(objects().Lookup("/cnt/inside"), nullptr);
    for (const char* path : {"/keep/still", "/keep/made", "/away/renamed", "/gone/again", "/gfx/scene"})
        EXPECT_NE(objects().Lookup(path), nullptr) << path;
    const core::CBase* kept = objects().Lookup("/keep");
    ASSERT_NE(kept, nullptr);
    EXPECT_TRUE(core::BelongsToLevel(*kept));

    level->Exit();
    for (const char* path : {"/keep", "/away", "/gone", "/gfx", "/ctrl", "/fsm"})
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
// host's, charged to the host's share. Before, a host whose object took the handle of the client's "/mine" set off the
// player's own event there, which ran with the player's rights: its "setplayername", closed to the host's code,
// succeeded; a manager's event was reachable the same way.
TEST_F(HostsScriptEvent, TheHostsScriptEventSetsOffOnlyTheLevelsEventsWithTheirAuthorsRights) {
    Ok("create cbase /mine; /mine.onevent go {/sys/netmgr.setplayername mallory}");
    Ok("/sys/netclt.onevent go {set ::manager 1}");
    // What only this machine's code may run shows whose rights an event has.
    Ok("create cbase /gfx/own; /gfx/own.onevent go {set ::own [catch {trace info variable ::none}]}");
    EXPECT_EQ(Run("create cbase /gfx/hosts; /gfx/hosts.onevent go {set ::hosts [catch {trace info variable ::none}]}"),
              "");
    core::CTclManager* tcl = core::GetTclManager();
    const auto fire = [&](const char* path) {
        NetMessage m;
        net::BuildScriptEvent(m, {Find<core::CBase>(path)->GetHandle(), "go"});
        ToClient(*hostile, m);
    };
    for (const char* path : {"/mine", "/sys/netclt", "/gfx/own"})
        fire(path);
    EXPECT_EQ(mgr->playerName, "host");
    EXPECT_EQ(Ok("list [info exists ::manager] [set ::own]"), "0 0");
    EXPECT_EQ(Logged("refused from the server: a script event of an object that is not the level's"), 1);
    const uint64_t used = tcl->NetworkShareUsedUs();
    fire("/gfx/hosts");
    EXPECT_EQ(Ok("set ::hosts"), "1");
    EXPECT_GT(tcl->NetworkShareUsedUs(), used);
    EXPECT_TRUE(client->IsConnected());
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

// A level downloaded from a host, its pack's name in the record of downloads, and a file manager over a folder of the
// test's with the player's settings in it.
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
        if (files != nullptr)
            files->SetFileSystem(nullptr);
        HostileHost::TearDown();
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
};

// A downloaded level's loaders read its names from its pack only, and so do a host's: a name the pack lacks is not
// looked for in the game's folders. Before, the host's "loadmap config.qsc" opened the player's settings file. The
// same names load for this machine's own scripts.
TEST_F(DownloadedPack, TheLoadersOfCodeFromAnotherMachineReadItsLevelsPackOnly) {
    folder.Write("data/arena.qrf", testsupport::MakePack({{"maps/arena.qlm", "not a map"}}));
    ASSERT_TRUE(files->OpenResourceFile("arena.qrf"));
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
    client->Disconnect();
    server->Exit();
    testsupport::CurrentDirectory inFolder(folder.Path());
    ASSERT_TRUE(inFolder.Entered());
    level->Exit();
    objects().ReleaseObject(level);
    core::CTclManager* tcl = core::GetTclManager();
    tcl->Exit();
    ASSERT_TRUE(tcl->Init());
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

} // namespace
