#include "game/gamemanager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/classes.h"
#include "app/configinfo.h"
#include "app/interfaces.h"
#include "app/messagebox.h"
#include "app/messages.h"
#include "app/services.h"
#include "core/log.h"
#include "core/services.h"
#include "core/tclmanager.h"
#include "files/filemgr.h"
#include "game/interfaces.h"
#include "game/services.h"
#include "support/fakeclock.h"
#include "support/fakeinputmanager.h"
#include "support/fakenetwork.h"
#include "support/kernelfixture.h"
#include "support/qrffixture.h"
#include "support/tclclock.h"
#include "support/tempdir.h"

namespace {

class SoundRecorder : public app::ISoundManager {
public:
    float sfx = -1, music = -1;
    bool headphones = false;
    void SetSfxVolume(float v) override { sfx = v; }
    void SetMusicVolume(float v) override { music = v; }
    float SfxVolume() const override { return sfx; }
    float MusicVolume() const override { return music; }
    void SetHeadphones(bool on) override { headphones = on; }
    bool Headphones() const override { return headphones; }
    int PlaySystemSound(int, float, bool) override { return -1; }
};

// A game manager in a kernel, with the file manager working in a temporary folder.
class GameManager : public testsupport::KernelTest {
protected:
    void SetUp() override {
        app::InstallAppClasses();
        files::InstallFilesClasses();
        game::InstallGameClasses();
        KernelTest::SetUp();
        Ok("create cfilemgr sys/filemgr");
        files::GetFileManager()->SetWorkingDirectory(root.Path());
        Ok("create cgamemgr /sys/gamemgr");
        gm = game::GetGameManager();
        ASSERT_NE(gm, nullptr);
    }
    void TearDown() override { KernelTest::TearDown(); }

    void AddMissions(int n) {
        for (int i = 0; i < n; ++i) {
            root.Write("m" + std::to_string(i) + ".qrf", "");
            Ok("/sys/gamemgr.addmission title m" + std::to_string(i) + ".qrf x");
        }
    }

    testsupport::TempDir root;
    game::CGameManager* gm = nullptr;
};

TEST_F(GameManager, FreeMissionsAreLimitedToTheListComparedUnsigned) {
    EXPECT_EQ(Ok("/sys/gamemgr.setfreemissions 10; /sys/gamemgr.getfreemissions"), "0");
    AddMissions(4);
    struct Case {
        const char* value;
        const char* stored;
    } cases[] = {{"10", "4"}, {"-1", "4"}, {"2", "2"}, {"0", "0"}};
    for (const Case& c : cases)
        EXPECT_EQ(Ok(std::string("/sys/gamemgr.setfreemissions ") + c.value + "; /sys/gamemgr.getfreemissions"),
                  c.stored)
            << c.value;
    EXPECT_EQ(gm->Missions()[2].levelName, "m2.qrf");
    Ok("/sys/gamemgr.addmission title nosuchlevel.qrf x");
    EXPECT_EQ(gm->Missions().back().levelName, ""); // no file matched
}

TEST_F(GameManager, GameVariablesAndFixedAnswers) {
    gm->Options().SetGameVar(255, -7);
    EXPECT_EQ(Ok("/sys/gamemgr.getgamevar 255"), "-7");
    EXPECT_EQ(Err("/sys/gamemgr.getgamevar 256"), "TCLScript: gamevar does not exists!");
    EXPECT_EQ(Err("/sys/gamemgr.getgamevar -1"), "TCLScript: gamevar does not exists!");
    gm->Options().SetFlag(game::OptionsBlock::Subtitles, true);
    Ok("/sys/gamemgr.setsubtitles on; /sys/gamemgr.setlanguage german");
    EXPECT_EQ(Ok("/sys/gamemgr.getsubtitles"), "off");
    EXPECT_EQ(Ok("/sys/gamemgr.getlanguage"), "english");
    EXPECT_EQ(Ok("/sys/gamemgr.getkeyname 1280"), "none");
    Ok("/sys/gamemgr.setinvertaxis 1; /sys/gamemgr.setctrlsetting 3");
    EXPECT_TRUE(gm->Options().GetFlag(game::OptionsBlock::InvertAxis));
    EXPECT_EQ(Ok("/sys/gamemgr.getctrlsetting"), "3");
}

TEST_F(GameManager, KeyNamesUpperCaseTheLayoutsCharacterAndSkipBlanksAndControls) {
    testsupport::FakeInputManager input;
    core::ServiceAttachment attached(app::inputManagerSlot, static_cast<app::IInputManager*>(&input));
    input.characters = {{39, U'\u00F6'}, {40, U'\u00E9'}, {41, U'\u00FF'}, {26, U'\u00DF'}, {27, U'\u20AC'},
                        {43, 29},        {44, 30},        {45, U' '},      {1280, U'x'}};
    struct Case {
        int code;
        const char* name;
    } cases[] = {{39, "\xC3\x96"}, {40, "\xC3\x89"}, {41, "\xC5\xB8"}, {26, "\xC3\x9F"}, {27, "\xE2\x82\xAC"},
                 {43, "none"},     {44, "\x1E"},     {45, "none"},     {46, "none"},     {1280, "none"}};
    for (const Case& c : cases)
        EXPECT_EQ(Ok("/sys/gamemgr.getkeyname " + std::to_string(c.code)), c.name) << c.code;
}

TEST_F(GameManager, OptionsApplyOnlyWithTheRightVersionAndSaveAsTheProfile) {
    SoundRecorder sound;
    core::ServiceAttachment attached(app::soundManagerSlot, static_cast<app::ISoundManager*>(&sound));
    game::OptionsBlock block;
    block.SetInt(game::OptionsBlock::Version, 275);
    block.SetFloat(game::OptionsBlock::SfxVolume, 0.5f);
    gm->ApplyOptions(&block);
    EXPECT_EQ(sound.sfx, -1.0f); // a block of another version changes nothing
    block.SetInt(game::OptionsBlock::Version, 276);
    block.SetFloat(game::OptionsBlock::MusicVolume, 0.25f);
    block.SetProfileName("Ace");
    gm->ApplyOptions(&block);
    EXPECT_EQ(sound.sfx, 0.5f);
    EXPECT_EQ(sound.music, 0.25f);
    EXPECT_EQ(Ok("/sys/gamemgr.getsavegamename"), "Ace");

    sound.sfx = 0.75f;
    gm->profileFileName = "101";
    EXPECT_TRUE(gm->SaveOptions());
    std::string saved = root.Read("savegames/101/101.sav");
    ASSERT_EQ(saved.size(), game::OptionsBlock::Size);
    game::OptionsBlock back;
    std::memcpy(back.Data(), saved.data(), saved.size());
    EXPECT_EQ(back.GetFloat(game::OptionsBlock::SfxVolume), 0.75f);
    gm->profileFileName = "../101";
    EXPECT_FALSE(gm->SaveOptions()); // not a profile number: nothing written, and said so
}

TEST_F(GameManager, ASecondInitCreatesOnlyTheReleasedManagersAndGlobalsFollowThem) {
    ASSERT_TRUE(gm->InitManagers());
    uint32_t inputHandle = objects().Lookup("/sys/inputmgr")->GetHandle();
    EXPECT_EQ(Ok("set QODMGR"), "/sys/qodmgr");
    gm->ReleaseManagers();
    EXPECT_EQ(objects().Lookup("/sys/qodmgr"), nullptr);
    EXPECT_EQ(Ok("info exists QODMGR"), "0"); // a fresh interpreter: released managers have no variable
    EXPECT_EQ(Ok("set INPUTMGR"), "/sys/inputmgr");
    ASSERT_TRUE(gm->InitManagers());
    EXPECT_EQ(objects().Lookup("/sys/inputmgr")->GetHandle(), inputHandle); // kept, not made again
    EXPECT_NE(objects().Lookup("/sys/qodmgr"), nullptr);
    EXPECT_EQ(Ok("set QODMGR"), "/sys/qodmgr");
    EXPECT_EQ(Ok("set PLATFORM"), "win32");
    EXPECT_EQ(Ok("info exists NETSVR"), "0");
}

// The network's share of the game thread, counted.
class CountingNetworkStep : public game::INetworkStep {
public:
    void UpdateLevelFrame(float) override { ++levelFrames; }
    void UpdateIdle() override { ++idle; }
    int levelFrames = 0, idle = 0;
};

TEST_F(GameManager, EveryIterationWithoutALevelPollsTheNetwork) {
    testsupport::FakeClock clock;
    CountingNetworkStep network;
    core::ServiceAttachment attached(game::networkStepSlot, static_cast<game::INetworkStep*>(&network));
    gm->RunIdleIteration();
    gm->RunIdleIteration();
    EXPECT_EQ(network.idle, 2);
    EXPECT_EQ(network.levelFrames, 0);
}

// A game started without the menu names its player by the setting from the start, in a single game too: the network
// manager's "getplayername" answers it.
TEST_F(GameManager, AGameStartedWithoutTheMenuNamesThePlayerByTheSetting) {
    Ok("create cconfiginfo /sys/cfginfo; set CFG_NET_PLAYERNAME {\xC3\x85sa}");
    testsupport::FakeNetworkSink net;
    net.multiplayer = false;
    net.playerName.clear();
    core::ServiceAttachment attached(core::networkSinkSlot, static_cast<core::INetworkSink*>(&net));
    gm->Run();                           // nothing to play: the game ends
    EXPECT_EQ(net.playerName, "\xC5sa"); // in Windows-1252, as the wire and the fonts have it
}

// A menu whose frames take a given time on the clock.
class TimedMenu : public app::IMenuManager {
public:
    TimedMenu(testsupport::FakeClock& clock, uint32_t frameMs) : clock_(clock), frameMs_(frameMs) {}
    void Tick() override {
        ++frames;
        clock_.Advance(frameMs_);
    }
    int frames = 0;

private:
    testsupport::FakeClock& clock_;
    uint32_t frameMs_;
};

// A menu manager that a script made at the menu's place, before the game started its menu, is no menu: run, it would
// hold the game on a dead screen. It is removed, said in the log, and never ticked.
TEST_F(GameManager, AMenuManagerTheGameDidNotStartIsRemovedNotRun) {
    testsupport::FakeClock clock;
    std::vector<std::string> logged;
    const int sink = core::AddLogSink([&](core::LogLevel, std::string_view line) { logged.emplace_back(line); });
    Ok("create cmenumgr2 /sys/menumgr2");
    TimedMenu menu(clock, 2);
    core::ServiceAttachment attached(app::menuManagerSlot, static_cast<app::IMenuManager*>(&menu));
    gm->RunIdleIteration();
    gm->RunIdleIteration();
    core::RemoveLogSink(sink);
    EXPECT_EQ(menu.frames, 0);
    EXPECT_EQ(Ok("exists /sys/menumgr2"), "0");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0], "/sys/menumgr2 was made by a script, not by the game (the menu was not started in it): it is "
                         "removed");
}

TEST_F(GameManager, TheMenuDrawsAtMostSixtyFramesASecondAndSleepsTheRest) {
    Ok("create cbase /sys/menumgr2");
    struct Case {
        uint32_t frameMs;
        int minFrames, maxFrames;
        bool sleeps;
    } cases[] = {{2, 59, 61, true}, {40, 24, 26, false}};
    testsupport::FakeClock clock;
    for (const Case& c : cases) {
        TimedMenu menu(clock, c.frameMs);
        core::ServiceAttachment attached(app::menuManagerSlot, static_cast<app::IMenuManager*>(&menu));
        const uint64_t start = clock.NowMs();
        const uint64_t slept = clock.SleptMs();
        while (clock.NowMs() - start < 1000)
            gm->RunIdleIteration();
        EXPECT_GE(menu.frames, c.minFrames) << c.frameMs;
        EXPECT_LE(menu.frames, c.maxFrames) << c.frameMs;
        // A menu slower than the limit is never held back.
        EXPECT_EQ(clock.SleptMs() > slept, c.sleeps) << c.frameMs;
    }
}

} // namespace

namespace {

TEST_F(GameManager, MessagesFollowTheTextLanguageSettingExactly) {
    Ok("create cconfiginfo /sys/cfginfo");
    Ok("set CFG_GAM_TEXTLANGUAGE fre");
    EXPECT_EQ(app::GetLocalizedMessage(47), "Erreur TCP - impossible de se connecter au serveur !");
    Ok("set CFG_GAM_TEXTLANGUAGE FRE");
    EXPECT_EQ(app::GetLocalizedMessage(47), "TCP Error - unable to connect to server!");
    Ok("set CFG_GAM_TEXTLANGUAGE ger");
    EXPECT_EQ(app::GetLocalizedMessage(18), "Nein");
}

} // namespace

namespace {

// A game client joining a server whose level it lacks: each step of 16 polls carries the download to the next
// percentage of the table, and the last step leaves the pack the server sent (by default the level's, "mp_canyon.qrf")
// where the game's client writes it, in the folder of downloads.
class DownloadingClient final : public game::IGameClient {
public:
    DownloadingClient(std::vector<uint8_t> pack, std::vector<uint32_t> steps, std::string name = "mp_canyon.qrf")
        : pack_(std::move(pack)), steps_(std::move(steps)), name_(std::move(name)) {}
    bool Connect(int32_t, uint32_t, uint16_t) override { return true; }
    void Disconnect() override {}
    void UpdateJoin() override {
        if (!downloading_)
            return;
        percent_ = steps_[std::min(polls_ / 16, steps_.size() - 1)];
        if (++polls_ == 16 * steps_.size()) {
            const std::string path = files::GetFileManager()->PrepareDownloadPath(name_);
            ASSERT_NE(path, "");
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(pack_.data()), static_cast<std::streamsize>(pack_.size()));
            downloading_ = false;
        }
    }
    bool IsJoined() const override { return true; }
    bool IsServerFull() const override { return false; }
    bool IsJoinAnswerRefused() const override { return false; }
    bool IsConnected() const override { return true; }
    bool IsDownloading() const override { return downloading_; }
    void RequestLevelDownload(bool start) override { downloading_ = start && polls_ == 0; }
    uint32_t GetDownloadPercent() const override { return percent_; }
    bool SyncClock() override { return true; }
    void StartSearch() override {}
    void StopSearch() override {}

private:
    std::vector<uint8_t> pack_;
    std::vector<uint32_t> steps_;
    std::string name_;
    size_t polls_ = 0;
    uint32_t percent_ = 0;
    bool downloading_ = false;
};

// Answers every question with its first button and keeps what was drawn without waiting.
class ProgressBoxes final : public app::IMessageBoxPresenter {
public:
    bool CanPresent() const override { return true; }
    int Present(app::CMessageBox& box) override {
        asked.push_back(box.ComposeText());
        if (onAsk)
            onAsk();
        return 1;
    }
    std::function<void()> onAsk; // what happens while the player looks at a box
    void DrawOnce(app::CMessageBox& box) override { drawn.push_back(box.ComposeText()); }
    std::vector<std::string> asked, drawn;
};

TEST_F(GameManager, ALevelDownloadDrawsItsProgressBoxOnEveryStep) {
    testsupport::FakeClock clock;
    root.MakeDir("data");
    const std::vector<uint8_t> pack = testsupport::MakePack({{"mp_canyon.qsc", "# the level"}});
    testsupport::FakeNetworkSink net;
    net.host = false;
    net.hasAnswer = true;
    net.answer.levelName = "mp_canyon.qrf";
    net.answer.levelVersion =
        uint32_t{pack[17]} | uint32_t{pack[18]} << 8 | uint32_t{pack[19]} << 16 | uint32_t{pack[20]} << 24;
    DownloadingClient client(pack, {10, 10, 35, 100});
    ProgressBoxes boxes;
    core::ServiceAttachment attachedNet(core::networkSinkSlot, static_cast<core::INetworkSink*>(&net));
    core::ServiceAttachment attachedClient(game::gameClientSlot, static_cast<game::IGameClient*>(&client));
    core::ServiceAttachment attachedBoxes(app::messageBoxPresenterSlot,
                                          static_cast<app::IMessageBoxPresenter*>(&boxes));

    EXPECT_TRUE(gm->JoinServer());
    EXPECT_EQ(boxes.asked.size(), 1u) << "whether to download the level";
    EXPECT_EQ(boxes.drawn, (std::vector<std::string>{">10 %<", ">10 %<", ">35 %<", ">100 %<"}));
    EXPECT_EQ(gm->startLevel, "mp_canyon.qrf");
}

// A client whose join fails: the server stayed silent, the client refused its answer (a level manager's handle
// beyond the highest handle) and left, or the server, whose level the client lacks, closed the connection while the
// player thought about downloading it. Each shows the box that names its own cause.
class FailingJoinClient final : public game::IGameClient {
public:
    bool joined = false;
    bool refused = false;
    bool connected = true;
    bool Connect(int32_t, uint32_t, uint16_t) override { return true; }
    void Disconnect() override { connected = false; }
    void UpdateJoin() override {}
    bool IsJoined() const override { return joined; }
    bool IsServerFull() const override { return false; }
    bool IsJoinAnswerRefused() const override { return refused; }
    bool IsConnected() const override { return connected; }
    bool IsDownloading() const override { return false; }
    void RequestLevelDownload(bool) override {}
    uint32_t GetDownloadPercent() const override { return 0; }
    bool SyncClock() override { return false; }
    void StartSearch() override {}
    void StopSearch() override {}
};

TEST_F(GameManager, AJoinThatFailsShowsTheBoxOfItsCause) {
    testsupport::FakeClock clock;
    const std::string question = "Level not found on client!\nTry to download from server?";
    const struct {
        const char* what;
        bool joined, refused, closedWhileAsked;
        std::vector<std::string> boxes;
    } rows[] = {
        {"a silent server", false, false, false, {"Level name has not been sent within 5 seconds!"}},
        {"an answer beyond reach",
         false,
         true,
         false,
         {"This server's game cannot be joined:\nit numbers its objects beyond what this game can follow."}},
        {"a server that closed during the question", true, false, true, {question, "Connection to server lost!"}},
    };
    for (const auto& row : rows) {
        testsupport::FakeNetworkSink net;
        net.host = false;
        net.hasAnswer = row.joined;
        net.answer.levelName = "mp_elsewhere.qrf"; // not on this machine
        FailingJoinClient client;
        client.joined = row.joined;
        client.refused = row.refused;
        client.connected = !row.refused;
        ProgressBoxes boxes;
        if (row.closedWhileAsked)
            boxes.onAsk = [&] { client.connected = false; };
        core::ServiceAttachment attachedNet(core::networkSinkSlot, static_cast<core::INetworkSink*>(&net));
        core::ServiceAttachment attachedClient(game::gameClientSlot, static_cast<game::IGameClient*>(&client));
        core::ServiceAttachment attachedBoxes(app::messageBoxPresenterSlot,
                                              static_cast<app::IMessageBoxPresenter*>(&boxes));
        EXPECT_FALSE(gm->JoinServer());
        EXPECT_EQ(boxes.asked, row.boxes) << row.what;
    }
}

} // namespace

namespace {

// A client of a network game in a folder of its own (config.qsc is read and written where the game runs), joining a
// server whose level is the pack "mp_canyon.qrf": downloaded by the join when the folder lacks it.
class ClientLevel : public GameManager {
protected:
    void SetUp() override {
        GameManager::SetUp();
        here = std::make_unique<testsupport::CurrentDirectory>(root.Path());
        ASSERT_TRUE(here->Entered());
        root.MakeDir("data");
        net.host = false;
        net.hasAnswer = true;
        net.answer.levelName = "mp_canyon.qrf";
        net.answer.levelManagerHandle = 400;
    }
    void TearDown() override {
        GameManager::TearDown();
        here.reset();
    }

    void UsePack(const std::string& levelScript) {
        pack = testsupport::MakePack({{"mp_canyon.qsc", "create cbase /gfx/scene/viewer_000\n" + levelScript}});
        net.answer.levelVersion = PackId(pack);
    }
    static uint32_t PackId(const std::vector<uint8_t>& bytes) {
        return uint32_t{bytes[17]} | uint32_t{bytes[18]} << 8 | uint32_t{bytes[19]} << 16 | uint32_t{bytes[20]} << 24;
    }

    // Joins as the join driver does (downloading the level's pack when it is missing) and loads the level.
    bool JoinAndLoad() {
        DownloadingClient client(pack, {100}, net.answer.levelName);
        ProgressBoxes boxes;
        core::ServiceAttachment attachedClient(game::gameClientSlot, static_cast<game::IGameClient*>(&client));
        core::ServiceAttachment attachedBoxes(app::messageBoxPresenterSlot,
                                              static_cast<app::IMessageBoxPresenter*>(&boxes));
        return gm->JoinServer() && gm->LoadLevel(gm->startLevel);
    }

    // The game started anew in the same folder: nothing of the run before is left but its files.
    void Restart() {
        kernel.reset();
        kernel = std::make_unique<core::Kernel>();
        ASSERT_TRUE(kernel->Ok());
        Ok("create cfilemgr sys/filemgr");
        files::GetFileManager()->SetWorkingDirectory(root.Path());
        Ok("create cgamemgr /sys/gamemgr");
        gm = game::GetGameManager();
    }

    static std::vector<std::string> Lines(const std::string& text) {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    int Logged(const std::string& text) const {
        return static_cast<int>(std::count_if(log.begin(), log.end(),
                                              [&](const std::string& line) { return line.find(text) != line.npos; }));
    }

    std::unique_ptr<testsupport::CurrentDirectory> here;
    testsupport::FakeClock clock;
    testsupport::FakeNetworkSink net;
    core::ServiceAttachment<core::INetworkSink> attachedNet{core::networkSinkSlot, &net};
    std::vector<uint8_t> pack;
    std::vector<std::string> log;
    int sink = core::AddLogSink([this](core::LogLevel, std::string_view text) { log.emplace_back(text); });
    ~ClientLevel() override { core::RemoveLogSink(sink); }
};

// A client's own copy of the level (one it had before it joined) runs its scripts as its own, under the limit of
// this machine's scripts; a copy it downloaded from a server, in this join or in one before the game was started
// anew (among the downloads, or in the data folder named in the record an earlier version kept), stays another
// machine's, and the same event is stopped at the limit of such scripts. The event works for 3 s
// of Tcl's clock, which moves only as Tcl reads it, so nothing waits.
TEST_F(ClientLevel, AnOwnCopyOfTheLevelRunsAsTheClientsOwnADownloadedOneStaysAnotherMachines) {
    UsePack("create cbase /ctrl/work\n"
            "/ctrl/work.onevent work {\n"
            "    set start [clock milliseconds]\n"
            "    while {[clock milliseconds] - $start < 3000} {}\n"
            "    set ::worked 1\n"
            "}\n");
    testsupport::TestTclClock tclClock(1000);
    const struct {
        const char* what;
        const char* before; // where the pack lies before the join; empty: nowhere
        bool recorded;      // in the record of downloads that earlier versions wrote
        bool runsToItsEnd;
    } rows[] = {
        {"the client's own copy", "data/mp_canyon.qrf", false, true},
        {"downloaded in this join", "", false, false},
        {"downloaded in a join before the game was started anew", "downloads/mp_canyon.qrf", false, false},
        {"downloaded into the data folder by an earlier version", "data/mp_canyon.qrf", true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Restart();
        for (const char* where : {"data/mp_canyon.qrf", "downloads/mp_canyon.qrf", "downloads.txt"})
            std::filesystem::remove(root / where);
        if (row.before[0] != '\0')
            root.Write(row.before, pack);
        if (row.recorded)
            root.Write("downloads.txt", "# Level packs downloaded from a server\nmp_canyon.qrf\n");
        ASSERT_TRUE(JoinAndLoad());
        core::CBase* work = objects().Lookup("/ctrl/work");
        ASSERT_NE(work, nullptr);
        log.clear();
        EXPECT_EQ(work->FireEvent("work"), row.runsToItsEnd);
        EXPECT_EQ(Ok("info exists ::worked"), row.runsToItsEnd ? "1" : "0");
        EXPECT_EQ(Logged("stopped: it ran longer than its time limit of 2000 ms"), row.runsToItsEnd ? 0 : 1);
    }
}

// A join's download lies among the downloads, whatever becomes of the join: never in the data folder, and no record is
// written after the join, as the pack is another machine's by where it lies.
TEST_F(ClientLevel, AJoinsDownloadLiesAmongTheDownloadsOnly) {
    UsePack("");
    ASSERT_TRUE(JoinAndLoad());
    EXPECT_EQ(root.Read("downloads/mp_canyon.qrf"), std::string(pack.begin(), pack.end()));
    EXPECT_FALSE(root.Exists("data/mp_canyon.qrf"));
    EXPECT_FALSE(root.Exists("downloads.txt"));
    EXPECT_EQ(core::GetTclManager()->LevelOrigin(), core::Origin::OtherMachine);
}

// A level's scripts make procedures, namespaces and coroutines of their own, tail-call, rename and redefine them, and
// call them from their events and timed scripts: a downloaded level, whose every script runs as another machine's,
// does all of it as the client's own copy of the same level does, with nothing refused.
TEST_F(ClientLevel, ADownloadedLevelRunsTheProceduresItMakesAsAnOwnCopyDoes) {
    UsePack("proc mp_fact {n} {expr {$n < 2 ? 1 : $n * [mp_fact [expr {$n - 1}]]}}\n"
            "proc mp_down {n} {if {$n == 0} {return 0}; tailcall mp_down [expr {$n - 1}]}\n"
            "proc mp_note {text} {return old:$text}\n"
            "rename mp_note mp_old_note\n"
            "proc mp_note {text} {return [mp_old_note $text]+new}\n"
            "namespace eval ::mp {variable count 0; proc bump {} {variable count; incr count}}\n"
            "proc ::tcl::mathfunc::clamp {x} {expr {min(max($x, 0), 1)}}\n"
            "coroutine mp_turns apply {{} {set i 0; while 1 {yield [incr i]}}}\n"
            "create cbase /ctrl/mp_tick\n"
            "/ctrl/mp_tick.onevent tick {\n"
            "    lappend ::ticks [mp_fact 5] [mp_down 2000] [mp_note t] [::mp::bump] [expr {clamp(3)}] [mp_turns]\n"
            "    /ctrl/mp_tick.delayevent tick 100\n"
            "}\n"
            "/ctrl/mp_tick.delayevent tick 100\n");
    const struct {
        const char* what;
        bool ownCopy;
    } rows[] = {{"the client's own copy", true}, {"downloaded", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Restart();
        std::filesystem::remove(root / "data/mp_canyon.qrf");
        std::filesystem::remove(root / "downloads/mp_canyon.qrf");
        if (row.ownCopy)
            root.Write("data/mp_canyon.qrf", pack);
        ASSERT_TRUE(JoinAndLoad());
        log.clear();
        for (int frame = 0; frame < 2; ++frame)
            objects().UpdateTimers(0.1f);
        EXPECT_EQ(Ok("set ::ticks"), "120 0 old:t+new 1 1 2 120 0 old:t+new 2 1 3");
        EXPECT_EQ(Logged("refused"), 0);
        EXPECT_EQ(Logged("not available"), 0);
        EXPECT_EQ(Logged("stopped"), 0);
    }
}

// A pack a host sent is another machine's whatever becomes of the join it came with. A host whose level is missing
// serves its multiplayer pack, which lacks that level: the join fails, and the menu goes on with its own pack open
// again, not the download. A later host plays a level that pack holds: the client joins without downloading and the
// pack's scripts run as another machine's. Before, the pack stayed in the data folder, unrecorded as the join had
// failed, and the later level's main.qsc wrote the player's files and freed missions as the player's own code. The
// same pack in the player's own data folder does all of it.
TEST_F(ClientLevel, APackFromAFailedJoinIsAnotherMachinesWhenALaterJoinPlaysIt) {
    root.Write("data/menu.qrf", testsupport::MakePack({{"menu.qsc", "# the player's menu"}}));
    const std::vector<uint8_t> shared = testsupport::MakePack(
        {{"main.qsc", "create cbase /gfx/scene/viewer_000\n"
                      "set ::refused [list [catch {/sys/filemgr.savetofile note.txt written}] "
                      "[catch {/sys/gamemgr.setfreemissions 1}] [catch {/sys/cfginfo.writescript config.qsc}]]\n"},
         {"mp_canyon.qsc", "# the later host's level"}});
    net.answer.levelVersion = PackId(shared);
    for (const bool sent : {true, false}) {
        SCOPED_TRACE(sent ? "sent by the host of a failed join" : "the player's own");
        Restart();
        for (const char* where : {"data/mp_levels.qrf", "downloads/mp_levels.qrf", "note.txt"})
            std::filesystem::remove(root / where);
        files::CFileManager* files = files::GetFileManager();
        if (sent) {
            ASSERT_TRUE(files->OpenResourceFile("menu.qrf"));
            net.answer.levelName = "mp_gone.qrf";
            DownloadingClient client(shared, {100}, "mp_levels.qrf");
            ProgressBoxes boxes;
            core::ServiceAttachment attachedClient(game::gameClientSlot, static_cast<game::IGameClient*>(&client));
            core::ServiceAttachment attachedBoxes(app::messageBoxPresenterSlot,
                                                  static_cast<app::IMessageBoxPresenter*>(&boxes));
            EXPECT_FALSE(gm->JoinServer());
            EXPECT_EQ(boxes.asked.size(), 1u) << "whether to download the level";
            ASSERT_NE(files->GetResourceFileName(), nullptr);
            EXPECT_STREQ(files->GetResourceFileName(), "menu.qrf");
            EXPECT_EQ(files->GetResourceFileOrigin(), core::Origin::ThisMachine);
            EXPECT_TRUE(root.Exists("downloads/mp_levels.qrf"));
        } else {
            root.Write("data/mp_levels.qrf", shared);
        }
        EXPECT_FALSE(root.Exists("data/mp_levels.qrf") && sent);
        // The later host: its level is in the pack, so nothing is asked nor downloaded.
        net.answer.levelName = "mp_canyon.qrf";
        DownloadingClient client({}, {100}, "unasked.qrf");
        ProgressBoxes boxes;
        core::ServiceAttachment attachedClient(game::gameClientSlot, static_cast<game::IGameClient*>(&client));
        core::ServiceAttachment attachedBoxes(app::messageBoxPresenterSlot,
                                              static_cast<app::IMessageBoxPresenter*>(&boxes));
        ASSERT_TRUE(gm->JoinServer());
        EXPECT_TRUE(boxes.asked.empty()) << boxes.asked.front();
        ASSERT_TRUE(gm->LoadLevel(gm->startLevel)) << core::GetTclManager()->GetResultText();
        EXPECT_EQ(Ok("set ::refused"), sent ? "1 1 1" : "0 0 0");
        EXPECT_EQ(root.Exists("note.txt"), !sent);
    }
}

// A host serves its level in a pack named "menu.qrf". The client without a menu of its own downloads it and plays the
// level as the host's code; at its next start that pack is no menu of its (the game has none to show and says so),
// and a mission of the player's own does not read its loading text from it. Before, it was the client's menu at the
// next start, run with the player's rights, and its loadtext.qsc ran. The player's own loading text is found as the
// game tries its menu pack: a loose loadtext.qsc of the data folder when there is no menu pack, else the pack's.
TEST_F(ClientLevel, APackNamedLikeTheMenuThatAHostSentIsNeverTheMenu) {
    pack = testsupport::MakePack({{"menu.qsc", "set ::menu 1\n"},
                                  {"loadtext.qsc", "set ::loadtext sent\n"},
                                  {"main.qsc", "create cbase /gfx/scene/viewer_000\n"
                                               "set ::refused [catch {/sys/filemgr.savetofile note.txt written}]\n"}});
    net.answer.levelVersion = PackId(pack);
    net.answer.levelName = "menu.qrf";
    ASSERT_TRUE(JoinAndLoad());
    EXPECT_EQ(Ok("set ::refused"), "1");
    EXPECT_TRUE(root.Exists("downloads/menu.qrf"));
    EXPECT_FALSE(root.Exists("data/menu.qrf"));

    Restart();
    ProgressBoxes boxes;
    core::ServiceAttachment attachedBoxes(app::messageBoxPresenterSlot,
                                          static_cast<app::IMessageBoxPresenter*>(&boxes));
    EXPECT_FALSE(gm->EnterMenu());
    EXPECT_EQ(Ok("info exists ::menu"), "0");
    ASSERT_EQ(boxes.asked.size(), 1u);
    EXPECT_NE(boxes.asked[0].find("menu.qrf"), std::string::npos) << boxes.asked[0];

    net.multiplayer = false;
    root.Write("data/mp_own.qrf", testsupport::MakePack({{"mp_own.qsc", "create cbase /gfx/scene/viewer_000\n"}}));
    const struct {
        const char* what;
        const char* loose; // data/loadtext.qsc, or none
        bool ownMenu;      // data/menu.qrf with a loadtext.qsc of its own
        const char* text;  // what the level's loading text set, or none
    } rows[] = {
        {"only the pack the host sent", nullptr, false, nullptr},
        {"a loose loading text and no menu pack", "set ::loadtext loose\n", false, "loose"},
        {"the player's own menu pack beside it", "set ::loadtext loose\n", true, "own"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Restart();
        if (row.loose != nullptr)
            root.Write("data/loadtext.qsc", row.loose);
        if (row.ownMenu)
            root.Write("data/menu.qrf", testsupport::MakePack({{"loadtext.qsc", "set ::loadtext own\n"}}));
        Ok("/sys/gamemgr.addmission Own data/mp_own.qrf {}");
        ASSERT_TRUE(gm->LoadLevel("mp_own.qrf")) << core::GetTclManager()->GetResultText();
        EXPECT_EQ(Ok("info exists ::loadtext"), row.text != nullptr ? "1" : "0");
        if (row.text != nullptr) {
            EXPECT_EQ(Ok("set ::loadtext"), row.text);
        }
    }
}

// A downloaded level's scripts change none of the player's settings, however they write them: the data folder
// (which would keep the menu from being found after the match), the player's name and the text language stay the
// player's, and so does the configuration file the game writes afterwards.
TEST_F(ClientLevel, ADownloadedLevelChangesNoneOfThePlayersSettings) {
    const struct {
        const char* tcl;
        app::ConfigString setting;
    } rows[] = {
        {"set CFG_GAM_PATHDATA nowhere/", app::CFG_GAM_PATHDATA},
        {"upvar #0 CFG_NET_PLAYERNAME name; set name intruder", app::CFG_NET_PLAYERNAME},
        {"namespace eval :: {set CFG_GAM_TEXTLANGUAGE fre}", app::CFG_GAM_TEXTLANGUAGE},
        {"unset ::CFG_GAM_AUDIOLANGUAGE; set CFG_GAM_AUDIOLANGUAGE fre", app::CFG_GAM_AUDIOLANGUAGE},
    };
    std::string script;
    for (const auto& row : rows)
        script += std::string("lappend ::refused [catch {") + row.tcl + "}]\n";
    UsePack(script);
    ASSERT_TRUE(gm->InitManagers());
    const std::vector<std::string> before = [&] {
        Ok("/sys/cfginfo.writescript {}");
        return Lines(root.Read("config.qsc"));
    }();
    std::vector<std::string> values;
    for (const auto& row : rows)
        values.push_back(app::GetConfigInfo()->GetString(row.setting));

    ASSERT_TRUE(JoinAndLoad());
    EXPECT_EQ(Ok("set ::refused"), "1 1 1 1");
    for (size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(app::GetConfigInfo()->GetString(rows[i].setting), values[i]) << rows[i].tcl;
        EXPECT_EQ(Ok("set ::" + app::GetConfigInfo()->GetStringName(rows[i].setting)), values[i]) << rows[i].tcl;
    }
    EXPECT_EQ(files::GetFileManager()->DataPath(), "data/");
    // After the match the player's own scripts save the settings: the file is the one from before.
    gm->ReleaseManagers();
    Ok("/sys/cfginfo.writescript {}");
    std::vector<std::string> after = Lines(root.Read("config.qsc"));
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
        if (i != 3) { // "build on" and the time of writing
            EXPECT_EQ(after[i], before[i]) << "line " << i + 1;
        }
    }
}

} // namespace
