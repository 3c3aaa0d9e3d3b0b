#include "app/configinfo.h"

#include <gtest/gtest.h>
#include <tcl.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/classes.h"
#include "core/log.h"
#include "platform/os/hostname.h"
#include "support/kernelfixture.h"
#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;
using app::CConfigInfo;

// Every setting's line after the six header lines, in index order, with the defaults.
const char* const DefaultLines = R"(
set CFG_GFX_RESX 800
set CFG_GFX_RESY 600
set CFG_GFX_BITDEPTH 32
set CFG_GFX_TEXSHRINK 0
set CFG_GFX_DETAILMAP 1
set CFG_GFX_WATERREFLECTIONS 63
set CFG_GFX_AALEVEL 0
set CFG_GFX_FILTERANISO 1
set CFG_GFX_SHADOWS 1
set CFG_GFX_VSYNC 0
set CFG_GFX_USEVS 1
set CFG_GFX_USEPS 1
set CFG_SND_MAX3DVOICES 32
set CFG_IPT_NEXTWPN1 78
set CFG_IPT_NEXTWPN2 0
set CFG_IPT_PREVWPN1 74
set CFG_IPT_PREVWPN2 0
set CFG_IPT_WPNONE1 2
set CFG_IPT_WPNONE2 0
set CFG_IPT_WPNTWO1 3
set CFG_IPT_WPNTWO2 0
set CFG_IPT_WPNTHREE1 4
set CFG_IPT_WPNTHREE2 0
set CFG_IPT_WPNFOUR1 5
set CFG_IPT_WPNFOUR2 0
set CFG_IPT_WPNFIVE1 6
set CFG_IPT_WPNFIVE2 0
set CFG_IPT_PRIMFIRE1 82
set CFG_IPT_PRIMFIRE2 0
set CFG_IPT_SCNDFIRE1 156
set CFG_IPT_SCNDFIRE2 0
set CFG_IPT_ACTION1 56
set CFG_IPT_ACTION2 33
set CFG_IPT_SHOWMAP1 15
set CFG_IPT_SHOWMAP2 50
set CFG_IPT_SHOWSTATS1 68
set CFG_IPT_SHOWSTATS2 0
set CFG_IPT_LOCKENEMY1 16
set CFG_IPT_LOCKENEMY2 0
set CFG_IPT_ZOOM1 29
set CFG_IPT_ZOOM2 0
set CFG_IPT_SWITCHFLIGHTMODE1 57
set CFG_IPT_SWITCHFLIGHTMODE2 0
set CFG_IPT_PAUSE1 25
set CFG_IPT_PAUSE2 0
set CFG_IPT_NOSELEFT1 75
set CFG_IPT_NOSELEFT2 0
set CFG_IPT_NOSERIGHT1 77
set CFG_IPT_NOSERIGHT2 0
set CFG_IPT_NOSEUP1 76
set CFG_IPT_NOSEUP2 0
set CFG_IPT_NOSEDOWN1 72
set CFG_IPT_NOSEDOWN2 0
set CFG_IPT_STRAFELEFT1 30
set CFG_IPT_STRAFELEFT2 0
set CFG_IPT_STRAFERIGHT1 32
set CFG_IPT_STRAFERIGHT2 0
set CFG_IPT_SINK1 46
set CFG_IPT_SINK2 0
set CFG_IPT_RAISE1 18
set CFG_IPT_RAISE2 0
set CFG_IPT_THRUST1 17
set CFG_IPT_THRUST2 0
set CFG_IPT_BRAKE1 31
set CFG_IPT_BRAKE2 0
set CFG_IPT_VIEWLEFT1 203
set CFG_IPT_VIEWLEFT2 0
set CFG_IPT_VIEWRIGHT1 205
set CFG_IPT_VIEWRIGHT2 0
set CFG_IPT_VIEWCHANGENEXT1 200
set CFG_IPT_VIEWCHANGENEXT2 0
set CFG_IPT_VIEWCHANGEPREV1 208
set CFG_IPT_VIEWCHANGEPREV2 0
set CFG_IPT_CHATMSGZERO1 7
set CFG_IPT_CHATMSGZERO2 0
set CFG_IPT_CHATMSGONE1 8
set CFG_IPT_CHATMSGONE2 0
set CFG_IPT_CHATMSGTWO1 9
set CFG_IPT_CHATMSGTWO2 0
set CFG_IPT_CHATMSGTHREE1 10
set CFG_IPT_CHATMSGTHREE2 0
set CFG_IPT_CHATMSGFOUR1 11
set CFG_IPT_CHATMSGFOUR2 0
set CFG_IPT_CHATMSGFIVE1 20
set CFG_IPT_CHATMSGFIVE2 0
set CFG_IPT_CHATMSGSIX1 21
set CFG_IPT_CHATMSGSIX2 0
set CFG_IPT_CHATMSGSEVEN1 22
set CFG_IPT_CHATMSGSEVEN2 0
set CFG_IPT_CHATMSGEIGHT1 23
set CFG_IPT_CHATMSGEIGHT2 0
set CFG_IPT_CHATMSGNINE1 24
set CFG_IPT_CHATMSGNINE2 0
set CFG_NET_SERVERPORT 0
set CFG_NET_PLAYERSHIP 0
set CFG_NET_PLAYERGROUP 0
set CFG_NET_AUTOBALANCE 1
set CFG_NET_JETONLY 0
set CFG_NET_FRIENDLYFIRE 0
set CFG_NET_MAXPLAYERS 8
set CFG_NET_FRAGLIMIT 10
set CFG_NET_TIMELIMIT 900
set CFG_NET_ALLOWMAPDOWNLOAD 0
set CFG_NET_MAXDOWNLOADMB 256
set CFG_NET_JOINTIMEOUT 10
set CFG_NET_IDLETIMEOUT 30
set CFG_GAM_DIFFICULTY 0
set CFG_SYS_BINKLOCK 0
set CFG_IPT_MOUSESENS 0.55
set CFG_IPT_MOUSECURVE 1
set CFG_IPT_DEATHZONE 15
set CFG_GAM_AUTOAIM 1
set CFG_SND_SFXVOLUME 1
set CFG_SND_MUSICVOLUME 1
set CFG_NET_SERVERNAME "@HOST@"
set CFG_NET_PLAYERNAME "player"
set CFG_NET_GAMETYPE "DM"
set CFG_IPT_DEVICE "mouse"
set CFG_GAM_AUDIOLANGUAGE "ger"
set CFG_GAM_TEXTLANGUAGE "ger"
set CFG_GAM_PATHFMV "program files/tavlek/varno/movies/"
set CFG_GAM_PATHDATA "data/"
set CFG_GAM_PATHMUSIC "music/"
set CFG_NET_CHATMSG0 ""
set CFG_NET_CHATMSG1 ""
set CFG_NET_CHATMSG2 ""
set CFG_NET_CHATMSG3 ""
set CFG_NET_CHATMSG4 ""
set CFG_NET_CHATMSG5 ""
set CFG_NET_CHATMSG6 ""
set CFG_NET_CHATMSG7 ""
set CFG_NET_CHATMSG8 ""
set CFG_NET_CHATMSG9 ""
)";

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// A kernel with "/sys/cfginfo", working in a folder of its own (parallel test processes never share a
// "config.qsc") and reading script files from the disk as the game does.
class Config : public testsupport::KernelTest {
protected:
    void SetUp() override {
        app::InstallAppClasses();
        ASSERT_FALSE(dir.Path().empty());
        folder = fs::canonical(dir.Path()); // as the process's current directory reads back
        dir.MakeDir("work");
        inWork = std::make_unique<testsupport::CurrentDirectory>(dir / "work");
        ASSERT_TRUE(inWork->Entered());
        KernelTest::SetUp();
        core::scriptFileSourceSlot.Detach(&scripts); // loose files of the test's folder
        cfg = static_cast<CConfigInfo*>(objects().CreateByClassName("cconfiginfo", "/sys/cfginfo"));
        ASSERT_NE(cfg, nullptr);
        ASSERT_EQ(app::GetConfigInfo(), cfg);
    }
    void TearDown() override {
        KernelTest::TearDown();
        inWork.reset();
    }

    static std::string ExpectedServerName() {
        std::string name = platform::HostName().substr(0, 15);
        return name.empty() ? "varno" : name;
    }

    testsupport::TempDir dir;
    std::unique_ptr<testsupport::CurrentDirectory> inWork;
    fs::path folder;
    CConfigInfo* cfg = nullptr;
};

TEST_F(Config, DefaultsAreSetAndMirroredIntoTclGlobals) {
    EXPECT_EQ(cfg->GetInt(app::CFG_GFX_RESX), 800);
    EXPECT_EQ(Ok("set CFG_GFX_RESX"), "800");
    EXPECT_EQ(cfg->GetString(app::CFG_NET_GAMETYPE), "DM");
    EXPECT_FLOAT_EQ(cfg->GetFloat(app::CFG_IPT_MOUSESENS), 0.55f);
    EXPECT_EQ(cfg->GetString(app::CFG_GAM_PATHDATA), "data/");

    for (int i = 0; i < CConfigInfo::IntCount; ++i)
        EXPECT_EQ(Ok("set " + cfg->GetIntName(i)), std::to_string(cfg->GetInt(i))) << i;
    for (int i = 0; i < CConfigInfo::FloatCount; ++i)
        EXPECT_EQ(std::stod(Ok("set " + cfg->GetFloatName(i))), static_cast<double>(cfg->GetFloat(i))) << i;
    for (int i = 0; i < CConfigInfo::StringCount; ++i)
        EXPECT_EQ(Ok("set " + cfg->GetStringName(i)), cfg->GetString(i)) << i;

    // Reads outside the ranges are harmless.
    EXPECT_EQ(cfg->GetInt(CConfigInfo::IntCount), 0);
    EXPECT_EQ(cfg->GetInt(-1), 0);
    EXPECT_EQ(cfg->GetFloat(CConfigInfo::FloatCount), 0.0f);
    EXPECT_EQ(cfg->GetString(CConfigInfo::StringCount), "");
}

TEST_F(Config, ServerNameDefaultsToTheShortHostName) {
    const std::string& name = cfg->GetString(app::CFG_NET_SERVERNAME);
    EXPECT_EQ(name, ExpectedServerName());
    EXPECT_FALSE(name.empty());
    EXPECT_LE(name.size(), 15u);
    EXPECT_EQ(name.find('.'), std::string::npos);
}

TEST_F(Config, WritingTheDefaultsGivesTheHeaderThenOneLinePerSettingInIndexOrder) {
    Ok("/sys/cfginfo.writescript {}");
    std::vector<std::string> lines = Lines(ReadFile("config.qsc"));
    ASSERT_EQ(lines.size(), 6u + 133u);
    EXPECT_EQ(lines[0], "#");
    EXPECT_EQ(lines[1], "#\tconfig.qsc");
    EXPECT_EQ(lines[2], "#\tVarno Configuration File");
    EXPECT_EQ(lines[3].rfind("#\tbuild on ", 0), 0u) << lines[3];
    EXPECT_GT(lines[3].size(), std::string("#\tbuild on ").size() + 20); // ctime's date and time
    EXPECT_EQ(lines[4], "#");
    EXPECT_EQ(lines[5], "");

    std::string expected = DefaultLines + 1; // the listing starts on the line after R"(
    expected.replace(expected.find("@HOST@"), 6, ExpectedServerName());
    std::vector<std::string> want = Lines(expected);
    ASSERT_EQ(want.size(), 133u);
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(lines[6 + i], want[i]) << "line " << 7 + i;
}

TEST_F(Config, ScriptAssignmentsReachTheSettingsThroughTheTraces) {
    struct Case {
        const char* script;
        const char* result; // of the script: the assignment itself never fails
        std::function<bool(const CConfigInfo&)> holds;
    };
    const Case cases[] = {
        {"set CFG_GFX_RESX 1024", "1024", [](auto& c) { return c.GetInt(app::CFG_GFX_RESX) == 1024; }},
        {"set CFG_GFX_RESX abc", "abc", [](auto& c) { return c.GetInt(app::CFG_GFX_RESX) == 0; }},
        {"set CFG_GFX_RESY {}", "", [](auto& c) { return c.GetInt(app::CFG_GFX_RESY) == 0; }},
        {"incr CFG_GFX_BITDEPTH -16", "16", [](auto& c) { return c.GetInt(app::CFG_GFX_BITDEPTH) == 16; }},
        {"set CFG_IPT_DEATHZONE 20", "20", [](auto& c) { return c.GetFloat(app::CFG_IPT_DEATHZONE) == 20.0f; }},
        {"set CFG_IPT_MOUSESENS fast", "fast", [](auto& c) { return c.GetFloat(app::CFG_IPT_MOUSESENS) == 0.0f; }},
        {"set CFG_NET_PLAYERNAME {Ace Pilot}", "Ace Pilot",
         [](auto& c) { return c.GetString(app::CFG_NET_PLAYERNAME) == "Ace Pilot"; }},
        {"set CFG_GAM_PATHDATA mods/data/", "mods/data/",
         [](auto& c) { return c.GetString(app::CFG_GAM_PATHDATA) == "mods/data/"; }},
        // The video folder comes from the installation; scripts only change their variable.
        {"set CFG_GAM_PATHFMV elsewhere/", "elsewhere/",
         [](auto& c) { return c.GetString(app::CFG_GAM_PATHFMV) == "program files/tavlek/varno/movies/"; }},
        // Unsetting leaves the setting as it was.
        {"unset CFG_NET_MAXPLAYERS; info exists CFG_NET_MAXPLAYERS", "0",
         [](auto& c) { return c.GetInt(app::CFG_NET_MAXPLAYERS) == 8; }},
        // A procedure's global assignment is the same variable.
        {"proc p {} { global CFG_NET_FRAGLIMIT; set CFG_NET_FRAGLIMIT 25 }; p", "25",
         [](auto& c) { return c.GetInt(app::CFG_NET_FRAGLIMIT) == 25; }},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Ok(c.script), c.result) << c.script;
        EXPECT_TRUE(c.holds(*cfg)) << c.script;
    }
    EXPECT_EQ(Ok("set CFG_GFX_RESX"), "abc"); // the variable keeps the text
}

// A Tcl command that changes a setting from engine code, to call from inside a procedure.
int SetResolutionCommand(ClientData, Tcl_Interp*, int, Tcl_Obj* const*) {
    app::GetConfigInfo()->SetInt(app::CFG_GFX_RESX, 1280);
    app::GetConfigInfo()->SetString(app::CFG_NET_GAMETYPE, "TDM");
    app::GetConfigInfo()->SetString(app::CFG_NET_PLAYERNAME, "quiet", false);
    return TCL_OK;
}

TEST_F(Config, SettersWriteTheGlobalVariableEvenWhileAProcedureRuns) {
    Tcl_CreateObjCommand(kernel->Tcl().Interp(), "setresolution", SetResolutionCommand, nullptr, nullptr);
    EXPECT_EQ(Ok("proc p {} { setresolution; info exists CFG_GFX_RESX }; p"), "0"); // no local variable made
    EXPECT_EQ(Ok("set CFG_GFX_RESX"), "1280");
    EXPECT_EQ(cfg->GetInt(app::CFG_GFX_RESX), 1280);
    EXPECT_EQ(Ok("set CFG_NET_GAMETYPE"), "TDM");
    // Not published: the setting changes, its variable does not.
    EXPECT_EQ(cfg->GetString(app::CFG_NET_PLAYERNAME), "quiet");
    EXPECT_EQ(Ok("set CFG_NET_PLAYERNAME"), "player");
}

TEST_F(Config, PublishAllRefillsANewInterpreterAndTheTracesComeBack) {
    cfg->SetInt(app::CFG_GFX_RESY, 768);
    cfg->SetFloat(app::CFG_GAM_AUTOAIM, 0.25f);
    cfg->SetString(app::CFG_NET_CHATMSG3, "gg");
    kernel->Tcl().Exit();
    ASSERT_TRUE(kernel->Tcl().Init());
    EXPECT_EQ(Ok("info exists CFG_GFX_RESY"), "0");
    cfg->PublishAll();
    EXPECT_EQ(Ok("set CFG_GFX_RESY"), "768");
    EXPECT_EQ(Ok("set CFG_GAM_AUTOAIM"), "0.25");
    EXPECT_EQ(Ok("set CFG_NET_CHATMSG3"), "gg");
    EXPECT_EQ(Ok("set CFG_GFX_RESX"), "800");
    Ok("set CFG_GFX_RESX 640");
    EXPECT_EQ(cfg->GetInt(app::CFG_GFX_RESX), 640);
}

// Strings that a plain "..." would break or that would run code when the file is read.
const char* const HostileStrings[CConfigInfo::StringCount] = {
    "say \"hi\"",
    "[set ::pwned 1]",
    "$::pwned and ${x}",
    "back\\slash\\",
    "two\nlines",
    "cr\rhere",
    "", // CFG_GAM_PATHFMV: not traced, checked apart
    "brace } { open",
    "tab\there; semi",
    "\x01"
    "23 ctl\x7f",
    "\xc3\xbc"
    "nic\xc3\xb6"
    "de \xe2\x82\xac",
    "\\n not a newline",
    "\"",
    "#hash",
    "",
    "  spaces  ",
    "]]]",
    "\\",
    "plain",
};

// Every value in its setting's range, each setting's its own, the extremes where a setting takes any integer.
int32_t RoundTripValue(int index) {
    switch (index) {
    case app::CFG_GFX_BITDEPTH:
        return 16;
    case app::CFG_GFX_TEXSHRINK:
        return 2;
    case app::CFG_GFX_RESX:
        return INT32_MAX;
    case app::CFG_GFX_RESY:
        return INT32_MIN;
    case app::CFG_GAM_DIFFICULTY:
        return -400000;
    default:
        return index + 1;
    }
}

TEST_F(Config, EverySettingReadsBackUnchangedAfterWritingEvenHostileStrings) {
    for (int i = 0; i < CConfigInfo::IntCount; ++i)
        cfg->SetInt(i, RoundTripValue(i));
    const float floats[CConfigInfo::FloatCount] = {-2.5f, 0.125f, 1e-05f, 7.5f, 0.3f, 0.75f};
    for (int i = 0; i < CConfigInfo::FloatCount; ++i)
        cfg->SetFloat(i, floats[i]);
    for (int i = 0; i < CConfigInfo::StringCount; ++i)
        if (i != app::CFG_GAM_PATHFMV)
            cfg->SetString(i, HostileStrings[i]);
    Ok("/sys/cfginfo.writescript {}");
    std::string file = ReadFile("config.qsc");
    EXPECT_NE(file.find("\nset CFG_NET_CHATMSG9 \"plain\"\n"), std::string::npos) << file;

    for (int i = 0; i < CConfigInfo::IntCount; ++i)
        cfg->SetInt(i, 1);
    for (int i = 0; i < CConfigInfo::FloatCount; ++i)
        cfg->SetFloat(i, 1.0f);
    for (int i = 0; i < CConfigInfo::StringCount; ++i)
        if (i != app::CFG_GAM_PATHFMV)
            cfg->SetString(i, "x");

    Ok("/sys/cfginfo.readscript {}");
    for (int i = 0; i < CConfigInfo::IntCount; ++i)
        EXPECT_EQ(cfg->GetInt(i), RoundTripValue(i)) << cfg->GetIntName(i);
    for (int i = 0; i < CConfigInfo::FloatCount; ++i)
        EXPECT_EQ(cfg->GetFloat(i), floats[i]) << cfg->GetFloatName(i);
    for (int i = 0; i < CConfigInfo::StringCount; ++i) {
        if (i != app::CFG_GAM_PATHFMV) {
            EXPECT_EQ(cfg->GetString(i), HostileStrings[i]) << cfg->GetStringName(i);
        }
    }
    EXPECT_EQ(Ok("info exists pwned"), "0");
    EXPECT_EQ(Lines(file).size(), 6u + 133u); // no value broke a line
}

TEST_F(Config, AFileWithAnErrorHalfWayKeepsWhatItSetBeforeTheError) {
    WriteFile("config.qsc", "set CFG_GFX_RESX 1024\nset CFG_GFX_RESY [expr {1/0}]\nset CFG_GFX_BITDEPTH 16\n");
    std::vector<std::string> log;
    const int sink = core::AddLogSink([&](core::LogLevel, std::string_view line) { log.emplace_back(line); });
    EXPECT_EQ(Err("/sys/cfginfo.readscript {}"), "TCLScript: cfginfo.readscript - command execution error.");
    core::RemoveLogSink(sink);
    // The script's own error, with its place, is in the log.
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log.back().find("readscript config.qsc: "), std::string::npos) << log.back();
    EXPECT_NE(log.back().find("divide by zero"), std::string::npos) << log.back();
    EXPECT_NE(log.back().find("\nfile: config.qsc\nline: 2\n"), std::string::npos) << log.back();
    EXPECT_EQ(cfg->GetInt(app::CFG_GFX_RESX), 1024);
    EXPECT_EQ(cfg->GetInt(app::CFG_GFX_RESY), 600);
    EXPECT_EQ(cfg->GetInt(app::CFG_GFX_BITDEPTH), 32);
}

TEST_F(Config, AMissingFileFailsAndTheLogNamesIt) {
    std::vector<std::string> log;
    const int sink = core::AddLogSink([&](core::LogLevel, std::string_view line) { log.emplace_back(line); });
    EXPECT_EQ(Err("/sys/cfginfo.readscript {}"), "TCLScript: cfginfo.readscript - command execution error.");
    core::RemoveLogSink(sink);
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log.back().find("could not open file 'config.qsc'"), std::string::npos) << log.back();
    EXPECT_FALSE(cfg->SourceScriptFile("other.qsc"));
    WriteFile("other.qsc", "set CFG_NET_GAMETYPE LMS\n");
    Ok("/sys/cfginfo.readscript other.qsc");
    EXPECT_EQ(cfg->GetString(app::CFG_NET_GAMETYPE), "LMS");
}

// Reads as the file manager will: the working directory first, then the data folder that the setting names
// at the moment of reading.
class DataFolderSource : public core::IScriptFileSource {
public:
    bool ReadScriptFile(std::string_view name, std::string& text) override {
        for (std::string path :
             {std::string(name), app::GetConfigInfo()->GetString(app::CFG_GAM_PATHDATA) + std::string(name)}) {
            if (fs::exists(path)) {
                text = ReadFile(path);
                return true;
            }
        }
        return false;
    }
    bool ReadScriptHead(std::string_view, size_t, std::string&) override { return false; }
};

TEST_F(Config, TheDataFolderIsSetBeforeTheFileIsRead) {
    DataFolderSource source;
    core::ServiceAttachment attached(core::scriptFileSourceSlot, static_cast<core::IScriptFileSource*>(&source));
    fs::create_directory("data");
    WriteFile("data/config.qsc", "set CFG_NET_PLAYERNAME found\n");
    Ok("/sys/cfginfo.readscript {}");
    EXPECT_EQ(cfg->GetString(app::CFG_NET_PLAYERNAME), "found");
}

TEST_F(Config, TheFileRunsInTheSafeInterpreter) {
    for (const char* line :
         {"exec touch escaped", "open escaped w", "source /etc/hostname", "file delete x", "cd /", "load libfoo.so"}) {
        WriteFile("config.qsc", std::string("set CFG_GFX_RESX 1111\n") + line + "\nset CFG_GFX_RESX 2222\n");
        Err("/sys/cfginfo.readscript {}");
        EXPECT_EQ(cfg->GetInt(app::CFG_GFX_RESX), 1111) << line;
        EXPECT_FALSE(fs::exists("escaped")) << line;
        EXPECT_EQ(fs::current_path(), folder / "work") << line;
    }
}

TEST_F(Config, TheEngineWritesOnlyBelowTheWorkingDirectory) {
    fs::create_directory("sub");
    const char* refused[] = {"/tmp/varno-config-escape.qsc",
                             "../escape.qsc",
                             "sub/../../escape.qsc",
                             "sub/../x.qsc",
                             "\\escape.qsc",
                             "sub\\..\\..\\escape.qsc",
                             "bad\nname.qsc",
                             "sub/",
                             ".",
                             "./"};
    for (const char* name : refused)
        EXPECT_FALSE(cfg->WriteConfigFile(name)) << name;
    EXPECT_FALSE(fs::exists("/tmp/varno-config-escape.qsc"));
    EXPECT_FALSE(fs::exists(folder / "escape.qsc"));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1); // only "work"

    EXPECT_TRUE(cfg->WriteConfigFile("sub/cfg.qsc"));
    EXPECT_TRUE(cfg->WriteConfigFile("sub\\win.qsc"));
    EXPECT_TRUE(cfg->WriteConfigFile("./here.qsc"));
    EXPECT_TRUE(fs::exists("sub/cfg.qsc"));
    EXPECT_TRUE(fs::exists("sub/win.qsc"));
    EXPECT_TRUE(fs::exists("here.qsc"));
    EXPECT_EQ(Lines(ReadFile("sub/win.qsc"))[1], "#\tsub/win.qsc");
}

TEST_F(Config, AFailedWriteLeavesTheOldFileWhole) {
    cfg->SetInt(app::CFG_GFX_RESX, 1600);
    Ok("/sys/cfginfo.writescript {}");
    std::string before = ReadFile("config.qsc");
    EXPECT_FALSE(fs::exists("config.qsc.tmp")); // nothing left beside a good write

    // The temporary file cannot be made: the write fails and the old file stays as it was.
    fs::create_directory("config.qsc.tmp");
    cfg->SetInt(app::CFG_GFX_RESX, 320);
    EXPECT_EQ(Err("/sys/cfginfo.writescript {}").rfind("TCLScript: cfginfo.writescript - could not write", 0), 0u);
    EXPECT_EQ(ReadFile("config.qsc"), before);
    Ok("/sys/cfginfo.readscript {}");
    EXPECT_EQ(cfg->GetInt(app::CFG_GFX_RESX), 1600);

    // The rename fails: the temporary file is removed.
    fs::create_directory("taken.qsc");
    EXPECT_FALSE(cfg->WriteConfigFile("taken.qsc"));
    EXPECT_FALSE(fs::exists("taken.qsc.tmp"));
    EXPECT_TRUE(fs::is_directory("taken.qsc"));
}

TEST_F(Config, TracesOutliveTheConfigurationHarmlessly) {
    // A script cannot delete the configuration; the engine's shutdown does.
    WriteFile("config.qsc", "delete /sys/cfginfo\nset CFG_GFX_RESX 5\n");
    Err("/sys/cfginfo.readscript {}");
    EXPECT_EQ(app::GetConfigInfo(), cfg);
    objects().DeleteObject("/sys/cfginfo");
    EXPECT_EQ(app::GetConfigInfo(), nullptr);
    EXPECT_EQ(Ok("set CFG_GFX_RESX 7"), "7");
}

// The setting's own value, as text: an integer, a float or a string setting of that name.
std::string SettingText(const CConfigInfo& cfg, const std::string& name) {
    for (int i = 0; i < CConfigInfo::IntCount; ++i)
        if (cfg.GetIntName(i) == name)
            return std::to_string(cfg.GetInt(i));
    for (int i = 0; i < CConfigInfo::FloatCount; ++i)
        if (cfg.GetFloatName(i) == name)
            return std::to_string(cfg.GetFloat(i));
    for (int i = 0; i < CConfigInfo::StringCount; ++i)
        if (cfg.GetStringName(i) == name)
            return cfg.GetString(i);
    return "<no setting>";
}

// A value outside what the game can use is held to the setting's range, in the setting and its variable, and said
// once a setting; values that the scripts use stay as they are.
TEST_F(Config, OutOfRangeSettingsAreHeldToTheirRangeWithOneWarning) {
    struct Case {
        const char* name;
        const char* assigned;
        const char* variable; // afterwards; the assigned text when it is in range
        const char* setting;
    } cases[] = {
        {"CFG_GFX_BITDEPTH", "7", "0", "0"},
        {"CFG_GFX_BITDEPTH", "16", "16", "16"},
        {"CFG_GFX_TEXSHRINK", "7", "3", "3"},
        {"CFG_GFX_TEXSHRINK", "-1", "0", "0"},
        {"CFG_GFX_WATERREFLECTIONS", "-1", "63", "63"},
        {"CFG_GFX_WATERREFLECTIONS", "127", "63", "63"},
        {"CFG_GFX_AALEVEL", "64", "16", "16"},
        {"CFG_SND_MAX3DVOICES", "0", "8", "8"},
        {"CFG_SND_MAX3DVOICES", "100000", "256", "256"},
        {"CFG_IPT_THRUST1", "100000", "0", "0"},
        {"CFG_IPT_THRUST1", "1311", "1311", "1311"},
        {"CFG_IPT_THRUST2", "4103", "4103", "4103"},
        {"CFG_IPT_THRUST2", "2000", "0", "0"},
        {"CFG_NET_SERVERPORT", "70000", "65535", "65535"},
        {"CFG_NET_MAXPLAYERS", "100000", "256", "256"},
        {"CFG_NET_MAXPLAYERS", "0", "1", "1"},
        {"CFG_NET_MAXPLAYERS", "2", "2", "2"},
        {"CFG_NET_FRAGLIMIT", "-5", "0", "0"},
        {"CFG_NET_TIMELIMIT", "3000000", "2147483", "2147483"},
        {"CFG_NET_IDLETIMEOUT", "-1", "0", "0"},
        {"CFG_GAM_DIFFICULTY", "-3", "-3", "-3"},
        {"CFG_GFX_RESX", "100000", "100000", "100000"}, // the graphics device's to refuse, and it says so
        {"CFG_GFX_SHADOWS", "5", "5", "5"},
        {"CFG_SND_SFXVOLUME", "inf", "1.0", "1.000000"},
        {"CFG_SND_SFXVOLUME", "1e300", "1.0", "1.000000"},
        {"CFG_SND_MUSICVOLUME", "-0.5", "0.0", "0.000000"},
        {"CFG_SND_MUSICVOLUME", "0.25", "0.25", "0.250000"},
        {"CFG_IPT_DEATHZONE", "250", "100.0", "100.000000"},
        {"CFG_IPT_MOUSECURVE", "0", "0.10000000149011612", "0.100000"},
        {"CFG_IPT_MOUSESENS", "-inf", "-3.0", "-3.000000"},
        {"CFG_GAM_AUTOAIM", "0", "0", "0.000000"},
        {"CFG_GAM_PATHDATA", "/etc/", "data/", "data/"},
        {"CFG_GAM_PATHDATA", "../elsewhere/", "data/", "data/"},
        {"CFG_GAM_PATHDATA", "levels/", "levels/", "levels/"},
    };
    std::vector<std::string> warnings;
    const int sink = core::AddLogSink([&](core::LogLevel level, std::string_view line) {
        if (level == core::LogLevel::Warning)
            warnings.emplace_back(line);
    });
    std::set<std::string> held;
    for (const Case& c : cases) {
        EXPECT_EQ(Ok(std::string("set ") + c.name + " " + c.assigned), c.variable) << c.name << " " << c.assigned;
        EXPECT_EQ(Ok(std::string("set ") + c.name), c.variable) << c.name << " " << c.assigned;
        EXPECT_EQ(SettingText(*cfg, c.name), c.setting) << c.name << " " << c.assigned;
        if (std::string(c.assigned) != c.variable)
            held.insert(c.name);
    }
    core::RemoveLogSink(sink);
    // One warning for each setting that was held, however often, naming the value and what was used instead.
    ASSERT_EQ(warnings.size(), held.size());
    for (const std::string& line : warnings)
        EXPECT_TRUE(held.count(line.substr(0, line.find(' ')))) << line;
    EXPECT_NE(std::find(warnings.begin(), warnings.end(),
                        "CFG_GFX_BITDEPTH 7 is out of its range (16 or 32 for full screen, 0 for a window): 0 is used"),
              warnings.end());
    EXPECT_NE(std::find(warnings.begin(), warnings.end(),
                        "CFG_NET_MAXPLAYERS 100000 is out of its range (1 to 256): 256 is used"),
              warnings.end());
    EXPECT_NE(
        std::find(warnings.begin(), warnings.end(), "CFG_SND_SFXVOLUME inf is out of its range (0 to 1): 1 is used"),
        warnings.end());
}

// A configuration file with values out of range is written back with the values held.
TEST_F(Config, AFileWithOutOfRangeValuesIsWrittenBackHeld) {
    WriteFile("config.qsc", "set CFG_GFX_BITDEPTH 7\nset CFG_NET_MAXPLAYERS 100000\nset CFG_SND_SFXVOLUME inf\n");
    Ok("/sys/cfginfo.readscript {}");
    Ok("/sys/cfginfo.writescript {}");
    const std::string file = ReadFile("config.qsc");
    for (const char* line : {"set CFG_GFX_BITDEPTH 0\n", "set CFG_NET_MAXPLAYERS 256\n", "set CFG_SND_SFXVOLUME 1\n"})
        EXPECT_NE(file.find(line), std::string::npos) << line;
}

// "writescript" writes the settings to the file it is given, where scripts may write (app/scriptfiles.h has the rule
// and its table), and none at all while scripts from another machine run.
TEST_F(Config, WritescriptWritesTheSettingsToTheFileItIsGiven) {
    Ok("set CFG_NET_PLAYERNAME keeper");
    Ok("/sys/cfginfo.writescript config_saved.qsc");
    EXPECT_EQ(Lines(ReadFile("config_saved.qsc"))[1], "#\tconfig_saved.qsc");
    Ok("set CFG_NET_PLAYERNAME other");
    Ok("/sys/cfginfo.readscript config_saved.qsc");
    EXPECT_EQ(cfg->GetString(app::CFG_NET_PLAYERNAME), "keeper");
    Ok("/sys/cfginfo.writescript {}");
    EXPECT_TRUE(fs::exists("config.qsc"));

    for (const char* name : {"missions.qsc", "data/x.qsc", "../config.qsc"}) {
        EXPECT_EQ(Err(std::string("/sys/cfginfo.writescript {") + name + "}")
                      .rfind(std::string("TCLScript: cfginfo.writescript - could not write '") + name + "': ", 0),
                  0u)
            << name;
        EXPECT_FALSE(fs::exists(name)) << name;
    }
    fs::remove("config.qsc");
    EXPECT_EQ(LevelErr("/sys/cfginfo.writescript config.qsc"),
              "TCLScript: cfginfo.writescript - refused: scripts that came from another machine may not run it.");
    EXPECT_FALSE(fs::exists("config.qsc"));
}

} // namespace

namespace {

// The player's settings are this machine's own: while code from another machine runs, every way a Tcl script has of
// writing or unsetting a setting's variable is undone from the setting's own value and said once a setting, a write
// fails with the refusal, and the setting, its variable and the file the settings make stay as they were. A
// variable of a new CFG_ name is no setting and never reaches the file.
TEST_F(Config, CodeFromAnotherMachineChangesNoSetting) {
    const std::string before = cfg->FormatConfigFile("config.qsc", "today\n");
    // Made as the engine makes its own commands, so such code may call it.
    kernel->Tcl().AddTclCommand("setresolution", SetResolutionCommand, core::Mark::Open);
    std::vector<std::string> warnings;
    const int sink = core::AddLogSink([&](core::LogLevel level, std::string_view line) {
        if (level == core::LogLevel::Warning)
            warnings.emplace_back(line);
    });
    struct Row {
        const char* script;
        const char* setting; // the setting it tries to change
        bool fails;          // a write fails; Tcl goes on after an unset, whose variable comes back
    } rows[] = {
        {"set CFG_GAM_PATHDATA nowhere/", "CFG_GAM_PATHDATA", true},
        {"set ::CFG_NET_PLAYERNAME intruder", "CFG_NET_PLAYERNAME", true},
        {"upvar #0 CFG_GAM_TEXTLANGUAGE t; set t fre", "CFG_GAM_TEXTLANGUAGE", true},
        {"namespace eval :: {set CFG_GAM_AUDIOLANGUAGE fre}", "CFG_GAM_AUDIOLANGUAGE", true},
        {"namespace eval :: {variable CFG_NET_SERVERNAME evil}", "CFG_NET_SERVERNAME", true},
        {"proc p {} {global CFG_GFX_RESX; set CFG_GFX_RESX 1}; p", "CFG_GFX_RESX", true},
        {"incr CFG_GFX_RESY", "CFG_GFX_RESY", true},
        {"append CFG_NET_GAMETYPE X", "CFG_NET_GAMETYPE", true},
        {"lappend CFG_NET_CHATMSG0 spam", "CFG_NET_CHATMSG0", true},
        {"dict set CFG_NET_CHATMSG1 k v", "CFG_NET_CHATMSG1", true},
        {"foreach CFG_NET_SERVERPORT {1 2} {}", "CFG_NET_SERVERPORT", true},
        {"scan 9 %d CFG_NET_MAXPLAYERS", "CFG_NET_MAXPLAYERS", true},
        {"regexp (.*) mods/ -> CFG_GAM_PATHMUSIC", "CFG_GAM_PATHMUSIC", true},
        {"binary scan \\x05 c CFG_GFX_TEXSHRINK", "CFG_GFX_TEXSHRINK", true},
        {"set CFG_IPT_MOUSESENS 3", "CFG_IPT_MOUSESENS", true},
        {"set CFG_GAM_PATHFMV elsewhere/", "CFG_GAM_PATHFMV", true},
        {"unset CFG_NET_FRAGLIMIT", "CFG_NET_FRAGLIMIT", false},
        {"upvar #0 CFG_NET_TIMELIMIT t2; unset t2", "CFG_NET_TIMELIMIT", false},
    };
    for (const Row& row : rows) {
        const std::string value = SettingText(*cfg, row.setting);
        const std::string variable = Ok(std::string("set ::") + row.setting);
        const std::string refusal = std::string("TCLScript: ") + row.setting +
                                    " - refused: scripts that came from another machine change no settings.";
        if (row.fails)
            EXPECT_NE(LevelErr(row.script).find(refusal), std::string::npos) << row.script;
        else
            LevelOk(row.script);
        EXPECT_EQ(SettingText(*cfg, row.setting), value) << row.script;
        EXPECT_EQ(Ok(std::string("set ::") + row.setting), variable) << row.script;
        // The variable keeps its trace: the next try is refused as well.
        EXPECT_NE(LevelErr(std::string("set ::") + row.setting + " 7").find(refusal), std::string::npos) << row.script;
        EXPECT_EQ(std::count(warnings.begin(), warnings.end(), refusal), 1) << row.script;
    }
    // An engine command such code calls changes the running game only: the settings keep their values.
    LevelOk("setresolution");
    EXPECT_EQ(cfg->GetInt(app::CFG_GFX_RESX), 800);
    EXPECT_EQ(cfg->GetString(app::CFG_NET_GAMETYPE), "DM");
    EXPECT_EQ(cfg->GetString(app::CFG_NET_PLAYERNAME), "player");
    EXPECT_EQ(Ok("set CFG_GFX_RESX"), "800");
    // A new CFG_ variable is made, and is no setting.
    EXPECT_EQ(LevelOk("set CFG_GAM_NEWTHING 1"), "1");
    core::RemoveLogSink(sink);
    EXPECT_EQ(cfg->FormatConfigFile("config.qsc", "today\n"), before);
}

} // namespace
