#include "game/application.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/classes.h"
#include "app/interfaces.h"
#include "app/messages.h"
#include "app/services.h"
#include "core/classlist.h"
#include "core/log.h"
#include "core/tclmanager.h"
#include "files/filemgr.h"
#include "game/gamemanager.h"
#include "platform/os/instancelock.h"
#include "platform/os/memorystatus.h"
#include "platform/os/nullwindowsystem.h"
#include "support/qrffixture.h"
#include "support/tempdir.h"

namespace {

// The whole program on the null window system, in a fresh working folder.
class Application : public ::testing::Test {
protected:
    void SetUp() override {
        app::InstallAppClasses();
        files::InstallFilesClasses();
        game::InstallGameClasses();
        ASSERT_NE(getcwd(previousDir, sizeof previousDir), nullptr);
        ASSERT_EQ(chdir(root.Path().c_str()), 0);
        hooks.instanceLockFolder = root.Path();
        hooks.readMemory = [this](platform::MemoryStatus& status) {
            status = memory;
            return true;
        };
        sink = core::AddLogSink([this](core::LogLevel level, std::string_view text) {
            log.emplace_back(text);
            levels.push_back(level);
        });
    }
    void TearDown() override {
        core::RemoveLogSink(sink);
        ASSERT_EQ(chdir(previousDir), 0);
    }

    int Run(const std::string& commandLine = "") { return game::RunApplication(commandLine, window, hooks); }

    std::vector<std::string> Boxes() const {
        std::vector<std::string> texts;
        for (const auto& box : window.ShownMessageBoxes())
            texts.push_back(box.text);
        return texts;
    }

    // Index of the first log line containing the text, or -1.
    int LogIndex(const std::string& text) const {
        for (size_t i = 0; i < log.size(); ++i)
            if (log[i].find(text) != std::string::npos)
                return static_cast<int>(i);
        return -1;
    }

    testsupport::TempDir root;
    char previousDir[4096] = {};
    platform::NullWindowSystem window;
    game::ApplicationHooks hooks;
    platform::MemoryStatus memory{8ull << 30, 4ull << 30, true};
    std::vector<std::string> log;
    std::vector<core::LogLevel> levels;
    int sink = 0;
};

TEST_F(Application, StartsCreatesTheManagersInOrderWritesADefaultConfigurationAndEnds) {
    root.Write("missions.qsc", "exit\n");
    EXPECT_EQ(Run(), 0);
    const char* order[] = {"/sys/gamemgr",  "/sys/filemgr",  "/sys/console", "/sys/cfginfo", "/sys/renderdev",
                           "/sys/inputmgr", "/sys/soundmgr", "/sys/collmgr", "/sys/qodmgr",  "/sys/objanimmgr",
                           "/sys/heapmgr",  "/sys/vp",       "/sys/netmgr"};
    int previous = -1;
    for (const char* path : order) {
        int at = LogIndex(std::string("created ") + path + " ");
        EXPECT_GT(at, previous) << path;
        previous = at;
    }
    EXPECT_GT(LogIndex("game thread ends"), previous);
    std::string config = root.Read("config.qsc");
    EXPECT_EQ(config.rfind("#\n#\tconfig.qsc\n#\tVarno Configuration File\n", 0), 0u) << config;
    EXPECT_NE(config.find("set CFG_GFX_RESX 800\n"), std::string::npos);
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(Application, TheFirstLevelKeepsTheSoundManagerAndVideoPlayerOfStartUp) {
    // Start-up made them; the first level would otherwise open the sound device a second time.
    root.Write("missions.qsc", "$GAMEMGR.addmission One data/one.qrf {}\n");
    root.Write(
        "data/one.qrf",
        testsupport::MakePack({{"main.qsc", "create cbase /gfx/scene/viewer_000\nloginf {level one runs}\nexit\n"}}));
    EXPECT_EQ(Run(), 0);
    const auto count = [&](const std::string& text) {
        return std::count_if(log.begin(), log.end(),
                             [&](const std::string& line) { return line.find(text) != std::string::npos; });
    };
    ASSERT_GE(LogIndex("level one runs"), 0);
    EXPECT_EQ(count("created /sys/soundmgr "), 1);
    EXPECT_EQ(count("created /sys/vp "), 1);
}

// A mission that keeps its settings under a name of its own from a timed event and then ends the game. A guard
// ends a run whose event failed after a few frames, so that such a run reports instead of running for ever.
TEST_F(Application, AMissionsTimedEventSavesTheSettingsUnderItsOwnNameAndEndsTheGame) {
    root.Write("missions.qsc", "$GAMEMGR.addmission One data/one.qrf {}\n");
    root.Write("data/one.qrf", testsupport::MakePack({{"main.qsc", R"(
create cbase /gfx/scene/viewer_000
set CFG_NET_PLAYERNAME keeper
create cbase /ctrl/save
/ctrl/save.onevent save {/sys/cfginfo.writescript config_saved.qsc; loginf saved; exit}
/ctrl/save.delayevent save 1
set ::frames 0
create cbase /ctrl/guard
/ctrl/guard.onevent tick {
    if {[incr ::frames] > 50} {loginf "gave up"; exit} else {/ctrl/guard.delayevent tick 1}
}
/ctrl/guard.delayevent tick 1
)"}}));
    EXPECT_EQ(Run(), 0);
    EXPECT_GE(LogIndex("saved"), 0);
    EXPECT_EQ(LogIndex("gave up"), -1);
    const std::string saved = root.Read("config_saved.qsc");
    EXPECT_EQ(saved.rfind("#\n#\tconfig_saved.qsc\n#\tVarno Configuration File\n", 0), 0u) << saved;
    EXPECT_NE(saved.find("set CFG_NET_PLAYERNAME \"keeper\"\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("set CFG_GFX_RESX 800\n"), std::string::npos) << saved;
}

// A start that ends with nothing to play tells the player which file or folder is missing, and fails; it used to
// show a script's error about a file named ".qsc" and end as if all had gone well.
TEST_F(Application, NothingToPlayNamesWhatIsMissingAndFails) {
    struct Case {
        const char* what;
        const char* missions;
        bool dataFolder;
        const char* box;
    } cases[] = {
        {"a mission whose pack is missing", "$GAMEMGR.addmission One data/one.qrf {}\n", true,
         "The mission \"One\" cannot start: 'data/one.qrf' is missing."},
        {"a mission without the data folder", "$GAMEMGR.addmission One data/one.qrf {}\n", false,
         "The mission \"One\" cannot start: the data folder 'data/' is missing."},
        {"no mission and no data folder", "# no missions\n", false,
         "The level cannot be loaded: the data folder 'data/' is missing."},
        {"no mission and no pack", "# no missions\n", true,
         "The level cannot be loaded: no file matching '*.qrf' is in the data folder 'data/'."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(root / "data");
        if (c.dataFolder)
            root.MakeDir("data");
        root.Write("missions.qsc", c.missions);
        platform::NullWindowSystem fresh;
        log.clear();
        EXPECT_EQ(game::RunApplication("", fresh, hooks), 1);
        ASSERT_EQ(fresh.ShownMessageBoxes().size(), 1u);
        EXPECT_EQ(fresh.ShownMessageBoxes()[0].text, c.box);
        EXPECT_GE(LogIndex(c.box), 0);
        EXPECT_GE(LogIndex("nothing to play"), 0);
        EXPECT_GT(LogIndex("game thread ends"), LogIndex("nothing to play"));
        EXPECT_EQ(LogIndex("illegal file name"), -1);
        EXPECT_EQ(LogIndex("could not open file '.qsc'"), -1);
        EXPECT_EQ(LogIndex("could not open file '*.qsc'"), -1);
    }
}

// A script that makes one of the engine's managers before the game gets to it (on the first line of missions.qsc)
// does not take over the start: away from the manager's place it is refused and the log says where the engine keeps
// it; at the place, the level manager it made is removed with a word in the log, and the game loads its level.
TEST_F(Application, AManagerAScriptMakesEarlyDoesNotTakeOverTheStart) {
    const struct {
        const char* first;
        const char* logged;
    } rows[] = {
        {"create clevelmgr /x_pre", "create clevelmgr /x_pre refused: the engine keeps its one object of this class at "
                                    "/sys/levelmgr"},
        {"create cscene /x_pre", "create cscene /x_pre refused: the engine keeps its one object of this class at "
                                 "/gfx/scene"},
        {"create cmenumgr2 /x_pre", "create cmenumgr2 /x_pre refused: the engine keeps its one object of this class "
                                    "at /sys/menumgr2"},
        {"create clevelmgr /sys/levelmgr", "/sys/levelmgr was made by a script, not by the game (no level was loaded "
                                           "into it): it is removed"},
    };
    root.Write("data/one.qrf", testsupport::MakePack({{"main.qsc", "create cscene /gfx/scene\n"
                                                                   "create cbase /gfx/scene/viewer_000\n"
                                                                   "loginf {level one runs}\nexit\n"}}));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.first);
        root.Write("missions.qsc", std::string(row.first) + "\n$GAMEMGR.addmission One data/one.qrf {}\n");
        platform::NullWindowSystem fresh;
        log.clear();
        EXPECT_EQ(game::RunApplication("", fresh, hooks), 0);
        EXPECT_GE(LogIndex(row.logged), 0);
        EXPECT_GT(LogIndex("level one runs"), LogIndex(row.logged));
    }
}

// A configuration that stops with a Tcl error is kept beside the new one, which holds what was read before the
// error; the log says so once.
TEST_F(Application, AnUnreadableConfigurationIsKeptBesideTheNewOne) {
    root.Write("missions.qsc", "exit\n");
    const std::string broken = "set CFG_GFX_RESX 1024\nset CFG_GFX_RESY [expr {1/0}]\nset CFG_NET_PLAYERNAME lost\n";
    root.Write("config.qsc", broken);
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(root.Read("config.qsc.bad"), broken);
    const std::string config = root.Read("config.qsc");
    EXPECT_NE(config.find("set CFG_GFX_RESX 1024\n"), std::string::npos) << config;
    EXPECT_NE(config.find("set CFG_NET_PLAYERNAME \"player\"\n"), std::string::npos) << config;
    const int told = LogIndex("config.qsc could not be read (it is kept as config.qsc.bad and a new one is written)");
    ASSERT_GE(told, 0);
    EXPECT_NE(log[static_cast<size_t>(told)].find("divide by zero"), std::string::npos)
        << log[static_cast<size_t>(told)];
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& line) { return line.find("config.qsc.bad") != std::string::npos; }),
              1);
    EXPECT_EQ(levels[static_cast<size_t>(told)], core::LogLevel::Warning);
    // A missing file is no error to keep: the first start writes the defaults and nothing beside them, and says so
    // as news, not as a warning.
    std::filesystem::remove(root / "config.qsc");
    std::filesystem::remove(root / "config.qsc.bad");
    log.clear();
    levels.clear();
    platform::NullWindowSystem fresh;
    EXPECT_EQ(game::RunApplication("", fresh, hooks), 0);
    EXPECT_FALSE(root.Exists("config.qsc.bad"));
    EXPECT_TRUE(root.Exists("config.qsc"));
    for (size_t i = 0; i < log.size(); ++i) {
        if (log[i].find("config.qsc") != std::string::npos) {
            EXPECT_LT(levels[i], core::LogLevel::Warning) << log[i];
        }
    }
    const int firstStart = LogIndex("no config.qsc yet");
    ASSERT_GE(firstStart, 0);
    EXPECT_EQ(levels[static_cast<size_t>(firstStart)], core::LogLevel::Info);
}

TEST_F(Application, AnExistingConfigurationIsReadAndKept) {
    root.Write("missions.qsc", "exit\n");
    root.Write("config.qsc", "set CFG_GFX_RESX 1024\n");
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(root.Read("config.qsc"), "set CFG_GFX_RESX 1024\n");
}

TEST_F(Application, ASecondInstanceIsRefusedWithoutStartingTheGame) {
    platform::InstanceLock first;
    ASSERT_EQ(first.Acquire("VARNOPC", root.Path()), platform::InstanceLockResult::Acquired);
    root.Write("missions.qsc", "exit\n");
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"This Game is already running !"});
    EXPECT_EQ(LogIndex("created /sys/gamemgr"), -1);
    EXPECT_TRUE(first.Held());
}

TEST_F(Application, GraphicsAndMemoryRefusals) {
    struct Case {
        int graphicsCode;
        bool swap;
        uint64_t available;
        platform::MessageBoxAnswer answer;
        const char* boxStart;
        bool gameRuns;
    } cases[] = {
        {0, true, 4ull << 30, platform::MessageBoxAnswer::Ok, "This Game cannot start if WINDOWS is running in 16",
         false},
        {0x801, true, 4ull << 30, platform::MessageBoxAnswer::Ok, "This Game needs DirectX 9.0", false},
        {0x900, false, 200ull << 20, platform::MessageBoxAnswer::Ok, "Not enough free memory", false},
        {0x900, false, 1ull << 30, platform::MessageBoxAnswer::No, "Virtual memory is turned OFF", false},
        {0x900, false, 1ull << 30, platform::MessageBoxAnswer::Yes, "Virtual memory is turned OFF", true},
    };
    root.Write("missions.qsc", "exit\n");
    for (const Case& c : cases) {
        platform::NullWindowSystem fresh;
        fresh.QueueMessageBoxAnswer(c.answer);
        memory.hasPagingFile = c.swap;
        memory.availablePhysical = c.available;
        hooks.probeGraphics = [&c](platform::WindowSystem&) { return c.graphicsCode; };
        log.clear();
        EXPECT_EQ(game::RunApplication("", fresh, hooks), c.gameRuns ? 0 : 1) << c.boxStart;
        auto boxes = fresh.ShownMessageBoxes();
        ASSERT_EQ(boxes.size(), 1u) << c.boxStart;
        EXPECT_EQ(boxes[0].text.rfind(c.boxStart, 0), 0u) << boxes[0].text;
        EXPECT_EQ(boxes[0].caption, "");
        EXPECT_EQ(LogIndex("created /sys/gamemgr") >= 0, c.gameRuns) << c.boxStart;
    }
}

} // namespace

namespace {

TEST_F(Application, AKernelThatCannotBeBuiltIsReportedAndTheProgramEnds) {
    // Without its interpreter object the object tree is of no use to the game thread.
    core::SetClassImplementation("ctclmanager", core::CTclManager::ClassInit, core::NullFactory);
    root.Write("missions.qsc", "exit\n");
    const int code = Run();
    core::SetClassImplementation("ctclmanager", core::CTclManager::ClassInit, core::CTclManager::ClassFactory);
    EXPECT_EQ(code, 1);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0], "CGameManager::RunThread(): Create CObjManager failed!");
    EXPECT_EQ(LogIndex("created /sys/gamemgr"), -1);
}

// The demo names its language, so a first start writes it into the configuration and every box and screen the
// game shows itself speaks the menus' English.
TEST_F(Application, TheDemoStartsInEnglish) {
    std::ifstream in(VARNO_DEMO_REGISTRY);
    std::stringstream text;
    text << in.rdbuf();
    root.Write("varno.reg", text.str());
    root.Write("missions.qsc", "exit\n");
    EXPECT_EQ(Run(), 0);
    const std::string config = root.Read("config.qsc");
    EXPECT_NE(config.find("set CFG_GAM_TEXTLANGUAGE \"english\"\n"), std::string::npos) << config;
    EXPECT_NE(config.find("set CFG_GAM_AUDIOLANGUAGE \"english\"\n"), std::string::npos);
    EXPECT_EQ(app::CurrentMessageLanguage(), app::MessageLanguage::English);
}

// A first start takes the installation's language into the configuration as the messages read it, so a game that
// began in German goes on in German once its configuration exists (the settings are compared whole).
TEST_F(Application, TheInstallationLanguageKeepsItsMeaningInTheConfiguration) {
    root.Write("varno.reg", "language=german\n");
    root.Write("missions.qsc", "exit\n");
    EXPECT_EQ(Run(), 0);
    const std::string config = root.Read("config.qsc");
    EXPECT_NE(config.find("set CFG_GAM_TEXTLANGUAGE \"ger\"\n"), std::string::npos) << config;
    EXPECT_NE(config.find("set CFG_GAM_AUDIOLANGUAGE \"ger\"\n"), std::string::npos);
    // Every value means in the configuration what it meant without one.
    for (const char* value : {"german", "ger", "french", "fre", "english", "francais", ""}) {
        root.Write("varno.reg", std::string("language=") + value + "\n");
        const std::string setting = app::LanguageSetting(value);
        const app::MessageLanguage inConfiguration = setting == "ger"   ? app::MessageLanguage::German
                                                     : setting == "fre" ? app::MessageLanguage::French
                                                                        : app::MessageLanguage::English;
        EXPECT_EQ(inConfiguration, app::CurrentMessageLanguage()) << value;
    }
}

TEST_F(Application, WithoutConfigurationMessagesTakeTheInstallationLanguage) {
    root.Write("varno.reg", "language=german\n");
    EXPECT_EQ(app::CurrentMessageLanguage(), app::MessageLanguage::German);
    root.Write("varno.reg", "language=francais\n");
    EXPECT_EQ(app::CurrentMessageLanguage(), app::MessageLanguage::English);
    root.Write("varno.reg", "language=fre\n");
    EXPECT_EQ(app::CurrentMessageLanguage(), app::MessageLanguage::French);
}

} // namespace

namespace {

// A menu manager whose start fails (and that ends the game at its third, should it be started that often); it
// counts its starts and the frames the main loop asks of it.
class FailingMenu final : public core::CBase, public app::IMenuManager {
public:
    static inline int starts = 0;
    static inline int frames = 0;
    bool Init() override {
        if (++starts == 3)
            game::GetGameManager()->RequestQuit();
        return false;
    }
    void Tick() override {
        if (++frames == 3)
            game::GetGameManager()->RequestQuit();
    }
    static bool ClassInit(core::CClassDescriptor* descriptor, core::CObjManager* kernel) {
        core::SetListedParent(descriptor, kernel);
        return true;
    }
    static core::CBase* Factory(core::CClassDescriptor*) { return new FailingMenu; }
    static core::CBase* PlainFactory(core::CClassDescriptor*) { return new core::CBase; }

private:
    core::ServiceAttachment<app::IMenuManager> attached_{app::menuManagerSlot, this};
};

// Starting a menu that did not start (and asked for no level) again changes nothing: the game says so in a box and
// ends at once with exit code 1, as a start that cannot play anything does, instead of trying it frame after frame.
TEST_F(Application, AMenuThatFailsToStartLeavesNoManagerAndEndsTheGame) {
    core::SetClassImplementation("cmenumgr2", FailingMenu::ClassInit, FailingMenu::Factory);
    root.Write("menu.qsc", "# the menu\n");
    EXPECT_EQ(Run(), 1);
    core::SetClassImplementation("cmenumgr2", FailingMenu::ClassInit, FailingMenu::PlainFactory);
    EXPECT_EQ(FailingMenu::starts, 1);
    EXPECT_EQ(FailingMenu::frames, 0) << "a menu that did not start runs no frames";
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& line) { return line.find("The menu cannot start") != line.npos; }),
              1);
    // Without a configuration or an installation's language, the game speaks German, its reasons too.
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Das Men\u00fc kann nicht starten: sein Skript ist fehlgeschlagen oder "
                                                "hat kein Men\u00fcelement angelegt."});
}

} // namespace
