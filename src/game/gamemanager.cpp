#include "game/gamemanager.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "app/codepage.h"
#include "app/configinfo.h"
#include "app/console.h"
#include "app/cpuinfo.h"
#include "app/interfaces.h"
#include "app/messagebox.h"
#include "app/messages.h"
#include "app/scriptfiles.h"
#include "app/services.h"
#include "core/classlist.h"
#include "core/interfaces.h"
#include "core/kernel.h"
#include "core/log.h"
#include "core/objmanager.h"
#include "core/pathname.h"
#include "core/scriptclass.h"
#include "core/tclmanager.h"
#include "files/filemgr.h"
#include "files/filepath.h"
#include "game/levelmgr.h"
#include "game/levelpack.h"
#include "platform/common/asciistring.h"
#include "platform/os/clock.h"
#include "platform/os/filesystem.h"
#include "platform/os/registry.h"
#include "platform/os/windowsystem.h"

namespace game {
namespace {

core::CObjManager* Kernel() {
    return core::GetObjManager();
}

core::CBase* Find(const char* path) {
    return Kernel() ? Kernel()->Lookup(path) : nullptr;
}

void Release(const char* path) {
    if (core::CBase* object = Find(path))
        Kernel()->ReleaseObject(object);
}

// Whether two folder names of the game's folder name the same folder, as the file manager finds them: separators
// either way, "." and doubled separators left out, letters ignoring case.
bool SameFolder(const std::string& a, const std::string& b) {
    std::string left;
    std::string right;
    if (!core::ConfineName(a.empty() ? "." : a, &left) || !core::ConfineName(b.empty() ? "." : b, &right))
        return false;
    return platform::EqualsIgnoringAsciiCase(left, right);
}

// The data folder comes from a setting that scripts can change, and downloaded levels bring scripts: it must
// stay a relative folder inside the game, or files would be read from anywhere.
class ConfigDataPath final : public files::DataPathProvider {
public:
    std::string DataPath() const override {
        app::CConfigInfo* config = app::GetConfigInfo();
        if (config == nullptr)
            return "data/";
        const std::string& path = config->GetString(app::CFG_GAM_PATHDATA);
        if (!path.empty() && !core::ConfineName(path)) {
            core::LogPrintf(core::LogLevel::Warning, "CFG_GAM_PATHDATA '%s' leaves the game folder; using 'data/'",
                            path.c_str());
            return "data/";
        }
        return path;
    }
};

ConfigDataPath configDataPath;

// Upper case for the letters of Latin-1 (the characters the game's fonts can show); others stay as they are.
char32_t ToUpper(char32_t c) {
    if (c >= U'a' && c <= U'z')
        return c - 0x20;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return c - 0x20;
    if (c == 0xFF)
        return 0x178;
    return c;
}

std::string Utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// The handle of a hosted level's manager unless the game already keeps more objects than that between levels.
constexpr uint32_t NetworkLevelFirstHandle = 256;

// Messages of the tables that the start-up shows.
constexpr int ModeFallbackMessage = 60, NoDeviceMessage = 61, FullScreenWord = 62, WindowWord = 63;
// The join driver's box for a server whose level this game cannot follow.
constexpr int ServerHandlesBeyondReach = 64;
// The box of a menu that cannot start ("@" says why), and the reasons it gives.
constexpr int MenuCannotStartMessage = 66;
constexpr int NotInDataFolderReason = 68, NoDataFolderReason = 69, UnreadablePackReason = 70, NoMenuManagerReason = 71,
              NoMenuMadeReason = 72, UnloadableLevelReason = 73;
// The box of a client that cannot give its level's objects the server's numbers: it holds more objects already.
constexpr int ServerHandlesTaken = 67;

constexpr const char* CpuRefusal = "This game requires your computer have a FCMOVx compliant processor.\n"
                                   "Dieses Spiel ben\xF6tigt einen Prozessor mit FCMOVx-Befehlssatz.\n";

} // namespace

std::mutex& GameLock() {
    static std::mutex lock;
    return lock;
}

namespace {

// "the data folder 'data/' is missing" when it is, else empty.
std::string MissingDataFolder() {
    files::CFileManager* files = files::GetFileManager();
    const std::string data = files != nullptr ? files->DataPath() : "data/";
    std::string folder = data;
    while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\'))
        folder.pop_back();
    if (folder.empty() || (files != nullptr && files->FindNewestFile(folder)))
        return {};
    return "the data folder '" + data + "' is missing";
}

} // namespace

std::string MissingLevelText(const std::string& level) {
    if (std::string folder = MissingDataFolder(); !folder.empty())
        return folder;
    files::CFileManager* files = files::GetFileManager();
    const std::string data = files != nullptr ? files->DataPath() : "data/";
    if (level.empty())
        return "no level was named";
    if (level.find_first_of("*?") != std::string::npos)
        return "no file matching '" + level + "' is in the data folder '" + data + "'";
    return "'" + level + "' is not in the data folder '" + data + "'";
}

namespace {

// Whether the menu is there: its pack, or its script as a loose file.
bool MenuFound(files::CFileManager* files) {
    if (files == nullptr)
        return false;
    if (files->OpenResourceFile("menu.qrf")) {
        files->CloseResourceFile();
        return true;
    }
    files::FileHandle handle = files->Open("menu.qsc");
    if (!handle.IsOpen())
        return false;
    files->Close(handle);
    return true;
}

} // namespace

std::string GetKeyName(int inputCode) {
    if (inputCode < 1280) {
        app::IInputManager* input = app::GetInputManager();
        const char32_t c = input ? input->ScanCodeToAscii(inputCode) : 0;
        if (c >= 30 && c != U' ' && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF))
            return Utf8(ToUpper(c));
    }
    return "none";
}

CGameManager::CGameManager() {
    HoldForEngine();
}

void CGameManager::SetStatisticsDisplay(bool on) {
    if (app::IRenderDevice* device = app::GetRenderDevice())
        device->SetStatisticsDisplay(on);
}

int CGameManager::RunThread(platform::WindowSystem* window, std::function<void()> menuFrameDone) {
    // The x87 precision and exception-mask steps of the original start-up do nothing for SSE arithmetic,
    // which is what the engine's floats use here, so they are left out.
    // A game that could not start (the reason was shown in a box) ends with exit code 1.
    int exitCode = 1;
    {
        core::Kernel kernel;
        if (!kernel.Ok()) {
            app::ShowMessage(0, "CGameManager::RunThread(): Create CObjManager failed!");
        } else {
            auto* manager = static_cast<CGameManager*>(kernel.Objects().CreateByClassName("cgamemgr", "/sys/gamemgr"));
            if (manager == nullptr) {
                app::ShowMessage(0, "CGameManager::RunThread(): Create CGameManager failed!");
            } else {
                core::LogWrite(core::LogLevel::Info, "created /sys/gamemgr (cgamemgr)");
                manager->menuFrameDone = std::move(menuFrameDone);
                if (manager->Start(window)) {
                    manager->Run();
                    exitCode = manager->nothingToPlay_ ? 1 : 0;
                } else {
                    core::LogWrite(core::LogLevel::Error, "the game could not start");
                }
                manager->Exit();
            }
        }
    }
    core::LogWrite(core::LogLevel::Info, "game thread ends");
    if (window != nullptr) {
        if (exitCode != 0)
            window->PostQuit(exitCode);
        else
            window->PostClose();
    }
    return exitCode;
}

bool CGameManager::Start(platform::WindowSystem* window) {
    FireEvent("init");
    window_ = window;
    if (!InitManagers())
        return false;
    startupMediaUnused_ = true;
    return true;
}

core::CBase* CGameManager::EnsureManager(const char* className, const char* path, bool& created) {
    created = false;
    if (core::CBase* existing = Find(path))
        return existing;
    core::CBase* object = Kernel()->CreateByClassName(className, path);
    if (object != nullptr) {
        created = true;
        core::LogPrintf(core::LogLevel::Info, "created %s (%s)", object->GetFullName().c_str(), className);
    }
    return object;
}

void CGameManager::ConfigureFromFile() {
    app::CConfigInfo* config = app::GetConfigInfo();
    std::optional<platform::RegistryKey> key = platform::OpenRegistryKey();
    if (!config->SourceScriptFile(app::CConfigInfo::DefaultFileName)) {
        core::CTclManager* tcl = core::GetTclManager();
        const std::string error = tcl ? tcl->GetResultText() : "no interpreter";
        // A file that is there but could not be read is kept for the player to mend: the new one holds only what
        // was read before the error.
        std::string found = app::CConfigInfo::DefaultFileName;
        files::CFileManager* files = files::GetFileManager();
        if (files != nullptr && files->FindNewestFile(found)) {
            const std::string kept = std::string(app::CConfigInfo::DefaultFileName) + ".bad";
            platform::FileSystem& fs = files->System();
            const bool moved = fs.Rename(files::JoinPath(files->WorkingDirectory(), found),
                                         files::JoinPath(files->WorkingDirectory(), kept));
            const std::string what =
                moved ? "it is kept as " + kept + " and a new one is written" : "a new one is written over it";
            core::LogPrintf(core::LogLevel::Warning, "%s could not be read (%s): %s", found.c_str(), what.c_str(),
                            error.c_str());
        } else if (files != nullptr) {
            // The first start: there is nothing to read yet, and nothing has gone wrong.
            core::LogWrite(core::LogLevel::Info, "no config.qsc yet: a new one with the default settings is written");
        } else {
            core::LogPrintf(core::LogLevel::Warning, "config.qsc not read: %s", error.c_str());
        }
        std::string language;
        if (key && key->ReadString("language", language)) {
            config->SetString(app::CFG_GAM_AUDIOLANGUAGE, app::LanguageSetting(language));
            config->SetString(app::CFG_GAM_TEXTLANGUAGE, app::LanguageSetting(language));
        }
        if (!config->WriteConfigFile(app::CConfigInfo::DefaultFileName))
            core::LogWrite(core::LogLevel::Error, "config.qsc could not be written");
    }
    if (key) {
        std::string type;
        bool full = key->ReadString("installationType", type) && type == "FULLINSTALL";
        config->SetString(app::CFG_GAM_PATHFMV, full ? "movies/" : "program files/tavlek/varno/movies/", false);
    }
}

bool CGameManager::InitManagers() {
    bool created;
    // 1. the file manager (relative to the root, which is current)
    core::CBase* fileManager = EnsureManager("cfilemgr", "sys/filemgr", created);
    if (created)
        fileManager->Init();
    // 2. the console
    EnsureManager("cconsole", "/sys/console", created);
    // 3. the processor
    app::CCpuInfoSet* cpus = app::GetCpuInfoSet();
    if (cpus != nullptr && cpus->processorCount > 0 && (!app::HasFpu() || !cpus->AllUsableHaveCmov())) {
        app::ShowMessage(0, CpuRefusal);
        return false;
    }
    // 4. the configuration
    if (app::GetConfigInfo() == nullptr) {
        EnsureManager("cconfiginfo", "/sys/cfginfo", created);
        if (app::GetConfigInfo() != nullptr)
            ConfigureFromFile();
    }
    if (files::CFileManager* files = files::GetFileManager())
        files->SetDataPathProvider(&configDataPath);
    // 5. the render device
    EnsureManager("crenderdev", "/sys/renderdev", created);
    if (app::IRenderDevice* device = app::GetRenderDevice()) {
        if (created) {
            if (!StartRenderDevice(*device))
                return false;
            device->Clear();
            device->Present();
        } else {
            device->InitDevice(window_, 0, 0, 0);
        }
    }
    // 6. the console draws with the device
    if (app::CConsole* console = app::GetConsole())
        console->Init();
    // 7. input
    EnsureManager("cinputmgr", "/sys/inputmgr", created);
    if (created) {
        if (app::IInputManager* input = app::GetInputManager(); input != nullptr && !input->InitInput(window_)) {
            app::ShowMessage(0, "GameManager::Init(): inputmgr->Init() failed!");
            return false;
        }
    }
    if (!startupNotice_.empty()) {
        app::ShowMessage(0, startupNotice_);
        startupNotice_.clear();
    }
    // 8.-13. sound, collision, meshes, animations, object pools, video
    struct Step {
        const char* className;
        const char* path;
        bool init;
    };
    const Step steps[] = {
        {"csoundmgr", "/sys/soundmgr", true}, {"ccollmgr", "/sys/collmgr", false},
        {"cqodmgr", "/sys/qodmgr", true},     {"cobjanimmgr", "/sys/objanimmgr", true},
        {"cheapmgr", "/sys/heapmgr", true},   {"cvideoplayer", "/sys/vp", true},
    };
    for (const Step& step : steps) {
        core::CBase* manager = EnsureManager(step.className, step.path, created);
        if (created && step.init)
            manager->Init();
        if (created && manager == Find("/sys/soundmgr"))
            ApplyConfiguredVolumes();
    }
    // 14. the network manager is initialised again on every call
    if (core::CBase* net = EnsureManager("cnetmgr", "/sys/netmgr", created))
        net->Init();
    SetScriptGlobals();
    ApplyOptions(&options_);
    return true;
}

namespace {

std::string ModeText(int width, int height, int depth) {
    return std::to_string(width) + " x " + std::to_string(height) +
           (depth == 16 || depth == 32 ? std::string(" (") + app::GetLocalizedMessage(FullScreenWord).data() + ")"
                                       : std::string(" (") + app::GetLocalizedMessage(WindowWord).data() + ")");
}

} // namespace

bool CGameManager::StartRenderDevice(app::IRenderDevice& device) {
    app::CConfigInfo* config = app::GetConfigInfo();
    const int width = config ? config->GetInt(app::CFG_GFX_RESX) : 800;
    const int height = config ? config->GetInt(app::CFG_GFX_RESY) : 600;
    const int depth = config ? config->GetInt(app::CFG_GFX_BITDEPTH) : 32;
    std::string why;
    if (device.CheckMode(width, height, depth, why) && device.InitDevice(window_, width, height, depth))
        return true;
    if (why.empty())
        why = device.DeviceErrorText();
    // The mode the configuration asks for cannot be shown: the desktop's size (else 800 x 600) in the same kind
    // of display, then in a window, is tried, kept in the configuration and told to the player, so a bad
    // setting never keeps the game from starting.
    int fallbackWidth = 800, fallbackHeight = 600;
    device.GetFallbackMode(fallbackWidth, fallbackHeight);
    struct Mode {
        int width, height, depth;
    };
    const Mode tries[] = {{fallbackWidth, fallbackHeight, depth}, {fallbackWidth, fallbackHeight, 0}, {800, 600, 0}};
    for (const Mode& mode : tries) {
        std::string unused;
        if (!device.CheckMode(mode.width, mode.height, mode.depth, unused) ||
            !device.InitDevice(window_, mode.width, mode.height, mode.depth))
            continue;
        core::LogPrintf(core::LogLevel::Warning,
                        "the screen mode %dx%d (bits %d) cannot be used: %s; using %dx%d (bits %d)", width, height,
                        depth, why.c_str(), mode.width, mode.height, mode.depth);
        if (config != nullptr) {
            config->SetInt(app::CFG_GFX_RESX, mode.width);
            config->SetInt(app::CFG_GFX_RESY, mode.height);
            config->SetInt(app::CFG_GFX_BITDEPTH, mode.depth);
            config->WriteConfigFile(app::CConfigInfo::DefaultFileName);
        }
        // Told once the keyboard works, so that the player can answer the box.
        startupNotice_ = app::FormatLocalizedMessage(
            ModeFallbackMessage, {ModeText(width, height, depth), ModeText(mode.width, mode.height, mode.depth)});
        return true;
    }
    core::LogPrintf(core::LogLevel::Error, "the graphics device cannot be started: %s",
                    device.DeviceErrorText().c_str());
    app::ShowMessage(0, app::FormatLocalizedMessage(NoDeviceMessage, {device.DeviceErrorText()}));
    return false;
}

void CGameManager::SetScriptGlobals() {
    core::CTclManager* tcl = core::GetTclManager();
    if (tcl == nullptr || !tcl->HasInterpreter())
        return;
    auto set = [tcl](const char* name, const std::string& value) { tcl->SetGlobal(name, value); };
    auto setPath = [&](const char* name, const char* path) {
        if (core::CBase* object = Find(path))
            set(name, object->GetFullName());
    };
    set("INTERPRETER", "/sys/interp");
    set("GAMEMGR", GetFullName());
    setPath("CONSOLE", "/sys/console");
    setPath("RNDDEV", "/sys/renderdev");
    setPath("INPUTMGR", "/sys/inputmgr");
    setPath("QODMGR", "/sys/qodmgr");
    setPath("OBJANIMMGR", "/sys/objanimmgr");
    setPath("HEAPMGR", "/sys/heapmgr");
    setPath("VP", "/sys/vp");
    setPath("SOUNDMGR", "/sys/soundmgr");
    setPath("NETMGR", "/sys/netmgr");
    setPath("NETSVR", "/sys/netsvr");
    setPath("NETCLT", "/sys/netclt");
    // Scripts written for the original platform test these; they keep its values.
    set("PLATFORM", "win32");
    set("LANGUAGE", "english");
    set("SUBLANGUAGE", "english");
}

void CGameManager::ResetInterpreter() {
    core::CTclManager* tcl = core::GetTclManager();
    if (tcl == nullptr)
        return;
    tcl->Exit();
    tcl->Init();
    SetScriptGlobals();
    if (app::CConfigInfo* config = app::GetConfigInfo())
        config->PublishAll();
}

void CGameManager::ReleaseManagers() {
    if (core::CBase* menu = Find("/sys/menumgr2")) {
        menu->Exit();
        Kernel()->ReleaseObject(menu);
    }
    // The sound manager and video player that start-up made have served nothing yet: the first menu or level
    // keeps them instead of opening the sound device again.
    for (std::string_view name : LevelManagers)
        if (!startupMediaUnused_ || (name != "vp" && name != "soundmgr"))
            Release(("/sys/" + std::string(name)).c_str());
    startupMediaUnused_ = false;
    if (app::IRenderDevice* device = app::GetRenderDevice(); device != nullptr && device->IsReady()) {
        device->ClearTextureAnimSlots();
        device->ReleaseTextures();
    }
    ResetInterpreter();
    Kernel()->CompactHandles();
    Kernel()->ClearTimers();
    Kernel()->ClearTemplates();
}

bool CGameManager::EnterMenu() {
    currentLevel.clear();
    menuMadeNothing_ = false;
    ReleaseManagers();
    InitManagers();
    // A menu that cannot start would leave the player before an empty, dead screen, and starting it again changes
    // nothing: the player is told why, in a box, and the game ends as a start that cannot play anything does.
    files::CFileManager* files = files::GetFileManager();
    if (!MenuFound(files)) {
        const std::string broken = files != nullptr ? files->GetBrokenPackText() : std::string();
        // The folder's name goes into the message tables' text, which is Windows-1252.
        const std::string data = app::Utf8ToWindows1252(files != nullptr ? files->DataPath() : "data/");
        if (!broken.empty())
            EndWithoutMenu(UnreadablePackReason, {"menu.qrf"}, broken);
        else if (!MissingDataFolder().empty())
            EndWithoutMenu(NoDataFolderReason, {data});
        else
            EndWithoutMenu(NotInDataFolderReason, {"menu.qrf", data});
        return false;
    }
    core::CBase* menu = Kernel()->CreateByClassName("cmenumgr2", "/sys/menumgr2");
    if (menu == nullptr) {
        EndWithoutMenu(NoMenuManagerReason, {});
        return false;
    }
    const uint32_t handle = menu->GetHandle();
    enteredMenu_ = handle;
    if (!menu->Init()) {
        if (core::CBase* still = Kernel()->GetObjectByHandle(handle))
            Kernel()->ReleaseObject(still);
        // A menu script may make no element of its own and only start a level (or end the game): the main loop serves
        // that request as it would after a menu frame, and the next menu start runs the script again. One that made no
        // menu (or failed: it has shown its error in a box of its own) and asked for nothing would do the same again
        // at every start.
        if (leaveMenuRequested_ || quitRequested_)
            menuMadeNothing_ = true;
        else
            EndWithoutMenu(NoMenuMadeReason, {});
        return false;
    }
    if (app::IRenderDevice* device = app::GetRenderDevice())
        device->SetAnisotropicFiltering(false);
    if (core::CTclManager* tcl = core::GetTclManager())
        tcl->SetCacheEnabled(false);
    return true;
}

void CGameManager::EndWithoutMenu(int reason, std::initializer_list<std::string> arguments, const std::string& detail) {
    const auto reasonIn = [&](app::MessageLanguage language) {
        return app::FormatMessageIn(reason, language, arguments);
    };
    // The log speaks English and names what the reader of the pack found wrong.
    std::string logged = app::Windows1252ToUtf8(app::FormatMessageIn(
        MenuCannotStartMessage, app::MessageLanguage::English, {reasonIn(app::MessageLanguage::English)}));
    if (!detail.empty())
        logged += " (" + detail + ")";
    core::LogPrintf(core::LogLevel::Error, "%s The game ends.", logged.c_str());
    app::ShowMessage(0, app::FormatLocalizedMessage(MenuCannotStartMessage, {reasonIn(app::CurrentMessageLanguage())}));
    nothingToPlay_ = true;
    quitRequested_ = true;
}

void CGameManager::LeaveMenu() {
    if (core::CBase* menu = Find("/sys/menumgr2")) {
        menu->Exit();
        Kernel()->ReleaseObject(menu);
    }
    if (files::CFileManager* files = files::GetFileManager())
        files->ClearSavegameList();
    if (app::IRenderDevice* device = app::GetRenderDevice())
        device->SetAnisotropicFiltering(true);
    if (core::CTclManager* tcl = core::GetTclManager())
        tcl->SetCacheEnabled(true);
}

bool CGameManager::Exit() {
    ReleaseManagers();
    Release("/sys/renderdev");
    if (app::CConsole* console = app::GetConsole()) {
        console->Hide();
        Kernel()->ReleaseObject(console);
    }
    Release("/sys/interp");
    return true;
}

void CGameManager::ApplyConfiguredVolumes() {
    app::CConfigInfo* config = app::GetConfigInfo();
    app::ISoundManager* sound = app::GetSoundManager();
    if (config == nullptr || sound == nullptr)
        return;
    sound->SetSfxVolume(config->GetFloat(app::CFG_SND_SFXVOLUME));
    sound->SetMusicVolume(config->GetFloat(app::CFG_SND_MUSICVOLUME));
}

bool CGameManager::ApplyOptions(const OptionsBlock* block) {
    if (block == nullptr || !block->IsValid())
        return true;
    if (block != &options_)
        options_ = *block;
    if (app::ISoundManager* sound = app::GetSoundManager()) {
        sound->SetSfxVolume(options_.GetFloat(OptionsBlock::SfxVolume));
        sound->SetMusicVolume(options_.GetFloat(OptionsBlock::MusicVolume));
        sound->SetHeadphones(options_.GetFlag(OptionsBlock::Headphones));
    }
    if (app::IVideoPlayer* video = app::GetVideoPlayer())
        video->SetComSeqVolume(options_.GetFloat(OptionsBlock::ComSeqVolume));
    if (app::IRenderDevice* device = app::GetRenderDevice())
        device->EnableSubtitles(options_.GetFlag(OptionsBlock::Subtitles));
    return true;
}

bool CGameManager::SaveOptions() {
    // Nothing that code from another machine runs writes the player's profile.
    if (!options_.IsValid() || !core::ScriptMayChangePlayerData())
        return true;
    if (app::ISoundManager* sound = app::GetSoundManager()) {
        options_.SetFloat(OptionsBlock::SfxVolume, sound->SfxVolume());
        options_.SetFloat(OptionsBlock::MusicVolume, sound->MusicVolume());
        options_.SetFlag(OptionsBlock::Headphones, sound->Headphones());
    }
    if (app::IVideoPlayer* video = app::GetVideoPlayer())
        options_.SetFloat(OptionsBlock::ComSeqVolume, video->ComSeqVolume());
    if (app::IRenderDevice* device = app::GetRenderDevice())
        options_.SetFlag(OptionsBlock::Subtitles, device->SubtitlesEnabled());
    files::CFileManager* files = files::GetFileManager();
    if (files == nullptr)
        return false;
    return files->WriteSavegame(profileFileName, options_.Data(), OptionsBlock::Size) == files::kSavegameOk;
}

void CGameManager::SetPause(bool pause) {
    if (CLevelMgr* level = GetLevelManager())
        level->RequestPause(pause);
    if (app::IInputManager* input = app::GetInputManager()) {
        if (pause)
            input->Unacquire();
        else
            input->Acquire();
    }
}

void CGameManager::RequestQuit() {
    if (app::IVideoPlayer* video = app::GetVideoPlayer())
        video->RequestSkip();
    QuitLevel();
    quitRequested_ = true;
}

void CGameManager::QuitLevel() {
    if (CLevelMgr* level = GetLevelManager())
        level->RequestQuit();
}

std::string CGameManager::ResolveLevelName(const std::string& name) {
    std::string pattern = name;
    files::CFileManager* files = files::GetFileManager();
    if (files == nullptr || pattern.empty())
        return {};
    if (files->FindNewestFile(pattern))
        return pattern;
    // A level is loaded by its pack's bare name from the data folder or, downloaded, from the folder of downloads
    // (levelpack.h): a mission that names a level of the data folder that was downloaded instead plays it from there.
    std::string folder;
    std::string bare;
    files::SplitLast(name, folder, bare);
    if (!SameFolder(folder, files->DataPath()))
        return {};
    pattern = std::string(app::DownloadsFolderName) + "/" + bare;
    if (files->FindNewestFile(pattern))
        return pattern;
    return {};
}

void CGameManager::SetStartLevelName(const std::string& name) {
    std::string found = ResolveLevelName(name);
    if (!found.empty()) {
        startLevel = found;
        return;
    }
    size_t slash = name.rfind('/');
    startLevel = slash == std::string::npos ? name : name.substr(slash + 1);
}

void CGameManager::AddMission(const std::string& title, const std::string& levelName, const std::string& picture) {
    missions_.push_back({title, ResolveLevelName(levelName), picture, levelName});
}

void CGameManager::AddShowroom(const std::string& title, const std::string& levelName, const std::string& picture) {
    showrooms_.push_back({title, ResolveLevelName(levelName), picture, levelName});
}

void CGameManager::ClearMissions() {
    missions_.clear();
    showrooms_.clear();
}

bool CGameManager::LoadLevel(const std::string& name) {
    if (CLevelMgr* existing = GetLevelManager()) {
        if (existing->GetHandle() == loadedLevel_)
            return false;
        DropManagerNotMadeHere(existing, "no level was loaded into it");
    }
    SaveOptions();
    files::CFileManager* files = files::GetFileManager();
    if (name == currentLevel)
        RestartLevelMedia();
    else
        PrepareNewLevel(name, files);
    ShowLevelLoadingScreen(files);
    Kernel()->CompactHandles();
    if (core::CBase* server = Find("/sys/netsvr"))
        server->Exit();
    if (!ReserveLevelHandles())
        return false;
    auto* level = static_cast<CLevelMgr*>(Kernel()->CreateByClassName("clevelmgr", "/sys/levelmgr"));
    if (level == nullptr)
        return false;
    loadedLevel_ = level->GetHandle();
    level->SetSavedStateVars(savedStateVars);
    savedStateVars.clear();
    core::INetworkSink* net = core::GetNetworkSink();
    bool networkGame = net != nullptr && net->IsMultiplayer();
    if (networkGame)
        PublishNetworkGlobals(*net);
    bool ok = level->LoadLevel(name);
    currentLevel = name;
    if (files != nullptr) {
        files->loadingCaption.clear();
        files->loadingText.clear();
        files->loadingScreenTexture = 0;
    }
    if (networkGame && net->IsHost())
        ok = ServeLoadedLevel(*level, *net, ok);
    else if (networkGame)
        ok = JoinLoadedLevel(*level, *net, ok);
    if (ok)
        return true;
    DiscardFailedLevel(*level);
    return false;
}

// The same level again: only the sound and the videos start afresh, so the volumes apply again. Those that
// start-up made for the first level have served nothing yet and are fresh as they are.
void CGameManager::RestartLevelMedia() {
    if (!startupMediaUnused_) {
        Release("/sys/vp");
        Release("/sys/soundmgr");
    }
    startupMediaUnused_ = false;
    bool created;
    if (core::CBase* sound = EnsureManager("csoundmgr", "/sys/soundmgr", created); sound != nullptr) {
        if (created)
            sound->Init();
        ApplyConfiguredVolumes();
    }
    if (core::CBase* video = EnsureManager("cvideoplayer", "/sys/vp", created); video != nullptr && created)
        video->Init();
    ApplyOptions(&options_);
}

// Another level: every manager anew, and a mission's picture, title and loading text for its loading screen.
void CGameManager::PrepareNewLevel(const std::string& name, files::CFileManager* files) {
    ReleaseManagers();
    InitManagers();
    savedStateVars.clear();
    for (size_t i = 0; i < missions_.size(); ++i) {
        if (missions_[i].levelName != name)
            continue;
        loadingScreen = missions_[i].picture;
        loadingText.clear();
        options_.SetInt(OptionsBlock::LastMission, static_cast<int32_t>(i));
        // The loading text comes from the menu pack, or from a loose file of the data folder where there is none.
        if (files != nullptr) {
            files->OpenResourceFile("menu.qrf");
            if (core::CTclManager* tcl = core::GetTclManager())
                tcl->RunScriptFile("loadtext.qsc", core::CTclManager::Uncached);
            files->CloseResourceFile();
        }
        loadingCaption = missions_[i].title;
        if (size_t lf = loadingCaption.find('\n'); lf != std::string::npos)
            loadingCaption[lf] = ' ';
        break;
    }
}

// The file manager shows the caption and text while the level loads; here they are used up.
void CGameManager::ShowLevelLoadingScreen(files::CFileManager* files) {
    if (files != nullptr) {
        files->loadingCaption = loadingCaption;
        files->loadingText = loadingText;
    }
    ShowLoadingScreen(loadingScreen);
    loadingText.clear();
    loadingCaption.clear();
    loadingScreen.clear();
}

// The level's objects are known to the host and its clients by handle, so each side's level manager and the
// objects after it must get the same numbers whatever else each game made before (a menu, a search, earlier
// levels): the host starts its level at a number above what a game keeps between levels, and a client at the
// host's number. A client that holds more objects than that already cannot follow the host: it leaves the game,
// and its player hears why, before the level is made.
bool CGameManager::ReserveLevelHandles() {
    core::INetworkSink* net = core::GetNetworkSink();
    if (net == nullptr || !net->IsMultiplayer())
        return true;
    core::JoinAnswer answer;
    if (net->IsHost()) {
        Kernel()->SkipHandlesTo(std::max<uint32_t>(Kernel()->NextHandle(), NetworkLevelFirstHandle));
        return true;
    }
    if (!net->GetJoinAnswer(answer) || answer.levelManagerHandle <= 0)
        return true;
    const uint32_t first = static_cast<uint32_t>(answer.levelManagerHandle);
    if (Kernel()->SkipHandlesTo(first))
        return true;
    core::LogPrintf(core::LogLevel::Warning,
                    "the server's level starts at object %u, and this game has numbered %u objects already; leaving "
                    "the game",
                    first, Kernel()->NextHandle() - 1);
    if (IGameClient* client = GetGameClient())
        client->Disconnect();
    app::ShowMessage(ServerHandlesTaken);
    return false;
}

// The host serves the level it loaded; without a server object the load fails. Its own ship is in the level
// before the server starts, so that the server's "init" finds it ($PLAYER) and no client can join before it.
bool CGameManager::ServeLoadedLevel(CLevelMgr& level, core::INetworkSink& net, bool loaded) {
    core::CBase* server = Find("/sys/netsvr");
    if (server == nullptr)
        return false;
    if (app::CConfigInfo* config = app::GetConfigInfo())
        net.SetServerName(app::Utf8ToWindows1252(config->GetString(app::CFG_NET_SERVERNAME)));
    net.SpawnOwnPlayer(net.ShipIndex());
    const bool ok = server->Init() && loaded;
    if (ok)
        level.FireEvent("serverstart");
    return ok;
}

// Object handles are replicated: the client's level manager must have the server's handle. A client whose level
// did not load (or whose objects would not match the server's) leaves the game; one whose level matches asks
// for its ship.
bool CGameManager::JoinLoadedLevel(CLevelMgr& level, core::INetworkSink& net, bool loaded) {
    bool ok = loaded;
    core::JoinAnswer answer;
    const bool answered = net.GetJoinAnswer(answer);
    if (!answered || answer.levelManagerHandle != static_cast<int32_t>(level.GetHandle())) {
        if (ok)
            core::LogPrintf(core::LogLevel::Warning, "the level manager is object %u here, %d on the server",
                            level.GetHandle(), answered ? answer.levelManagerHandle : -1);
        ok = false;
    }
    app::CConfigInfo* config = app::GetConfigInfo();
    if (ok) {
        net.SendSpawnRequest(net.ShipIndex(), config ? config->GetInt(app::CFG_NET_PLAYERGROUP) : 0,
                             net.GetPlayerName());
    } else {
        core::LogPrintf(core::LogLevel::Warning, "the level does not match the server's; leaving the game");
        if (IGameClient* client = GetGameClient())
            client->Disconnect();
    }
    return ok;
}

// A level manager or menu manager that a script made at its place before the game got there: run, it would hold the
// game in an empty level or a dead menu. It goes, and the game goes on as if it had never been made.
void CGameManager::DropManagerNotMadeHere(core::CBase* manager, const char* why) {
    core::LogPrintf(core::LogLevel::Warning, "%s was made by a script, not by the game (%s): it is removed",
                    manager->GetFullName().c_str(), why);
    Kernel()->ReleaseObject(manager);
    Kernel()->SetCurrent(Kernel()->GetRoot());
}

// A level that did not load goes, and the managers start afresh for whatever comes next.
void CGameManager::DiscardFailedLevel(CLevelMgr& level) {
    level.Exit();
    Kernel()->ReleaseObject(&level);
    Kernel()->SetCurrent(Kernel()->Lookup("/"));
    ReleaseManagers();
    InitManagers();
}

void CGameManager::PublishNetworkGlobals(core::INetworkSink& net) {
    core::CTclManager* tcl = core::GetTclManager();
    if (tcl == nullptr || !tcl->HasInterpreter())
        return;
    std::string gameType;
    if (net.IsHost()) {
        app::CConfigInfo* config = app::GetConfigInfo();
        // Without a server object the host publishes nothing; the load then fails.
        if (config == nullptr || Find("/sys/netsvr") == nullptr)
            return;
        gameType = config->GetString(app::CFG_NET_GAMETYPE);
        tcl->SetGlobal("GAMETYPE", gameType);
        tcl->SetGlobal("AUTOBALANCE", config->GetInt(app::CFG_NET_AUTOBALANCE) ? "1" : "0");
        tcl->SetGlobal("JETMODEONLY", config->GetInt(app::CFG_NET_JETONLY) ? "1" : "0");
        tcl->SetGlobal("FRIENDLYFIRE", config->GetInt(app::CFG_NET_FRIENDLYFIRE) ? "1" : "0");
        tcl->SetGlobal("MP_MAXPLAYERCNT", static_cast<int>(config->GetInt(app::CFG_NET_MAXPLAYERS)));
    } else {
        core::JoinAnswer answer;
        if (!net.GetJoinAnswer(answer))
            return;
        gameType = answer.gameType;
        tcl->SetGlobal("GAMETYPE", gameType);
        tcl->SetGlobal("AUTOBALANCE", answer.autoBalance ? "1" : "0");
        tcl->SetGlobal("JETMODEONLY", answer.jetModeOnly ? "1" : "0");
        tcl->SetGlobal("FRIENDLYFIRE", answer.friendlyFire ? "1" : "0");
        tcl->SetGlobal("MP_MAXPLAYERCNT", static_cast<int>(answer.maxPlayers));
    }
    if (gameType == "DM")
        net.SetGameTypeCode(0);
    else if (gameType == "TDM")
        net.SetGameTypeCode(1);
    else if (gameType == "LMS")
        net.SetGameTypeCode(2);
}

void CGameManager::ShowLoadingScreen(const std::string& picture) {
    if (ILevelRenderer* renderer = GetLevelRenderer())
        renderer->ShowLoadingScreen(picture);
}

void CGameManager::RestartLevel(bool managersAnew) {
    // A host's level loads again as a new one, as a client that joins it loads it: the managers a restart keeps hold
    // objects of their own, and the level's objects must get the numbers they get on the client.
    if (core::INetworkSink* net = core::GetNetworkSink(); net != nullptr && net->IsMultiplayer() && net->IsHost()) {
        ResetInterpreter();
        const std::string level = currentLevel;
        currentLevel.clear();
        LoadLevel(level);
        return;
    }
    if (managersAnew) {
        ReleaseManagers(); // the interpreter too
        InitManagers();
    } else {
        ResetInterpreter();
    }
    LoadLevel(currentLevel);
}

void CGameManager::ChangeLevel(int mode, const std::string& name) {
    if (mode == 1)
        ShowLoadingScreen("");
    if (mode == 2) {
        for (size_t i = 0; i < missions_.size(); ++i)
            if (!name.empty() && missions_[i].levelName == name) {
                options_.SetInt(OptionsBlock::LastMission, static_cast<int32_t>(i));
                break;
            }
    }
    if (!name.empty())
        LoadLevel(name);
}

bool CGameManager::RequestStartLevel(const std::string& name) {
    // A running level is never replaced from under its own script: the level ends first ("restartlevel",
    // finishing it or leaving to the menu), and only then can another start.
    if (GetLevelManager() != nullptr) {
        core::LogPrintf(core::LogLevel::Warning, "startlevel %s: a level is running", core::LogExcerpt(name).c_str());
        return false;
    }
    startLevelRequested_ = true;
    requestedLevel_ = name;
    return true;
}

void CGameManager::RequestRestartLevel() {
    if (CLevelMgr* level = GetLevelManager()) {
        level->restart = true;
        level->RequestQuit();
        return;
    }
    restartRequested_ = true;
}

void CGameManager::RequestClearMem() {
    // Releasing the managers under a level would take its timers, pools, meshes and interpreter state from
    // under it: the level would run on empty, and its restart could not load.
    if (GetLevelManager() != nullptr) {
        core::LogWrite(core::LogLevel::Warning, "clearmem: refused while a level runs");
        return;
    }
    clearMemRequested_ = true;
}

void CGameManager::ServeRequests() {
    if (clearMemRequested_) {
        clearMemRequested_ = false;
        // A level loaded since the request (the menu asked, then started one) keeps its managers.
        if (GetLevelManager() == nullptr)
            ReleaseManagers();
        else
            core::LogWrite(core::LogLevel::Warning, "clearmem: dropped, a level was loaded meanwhile");
    }
    if (GetLevelManager() != nullptr)
        return;
    if (restartRequested_) {
        restartRequested_ = false;
        RestartLevel();
    } else if (startLevelRequested_) {
        startLevelRequested_ = false;
        LoadLevel(requestedLevel_);
    }
}

void CGameManager::PumpConsoleKeys() {
    app::IInputManager* input = app::GetInputManager();
    if (input == nullptr)
        return;
    while (input->Update(0.0f) == 3) {
    }
    app::CConsole* console = app::GetConsole();
    // While a menu exists the key presses stay queued for it.
    if (Find("/sys/menumgr2") != nullptr || console == nullptr)
        return;
    app::KeyEvent event;
    while (input->PopKeyEvent(event))
        console->HandleKeyEvent(event);
}

bool CGameManager::IsLevelAvailable(const std::string& name) {
    files::CFileManager* files = files::GetFileManager();
    return files != nullptr && OpenLevelPack(*files, name);
}

namespace {

// Whatever packs a join opens to look for its level (a download among them), it leaves open the pack it found open,
// the player's own (the menu's), or none: no pack from another machine stays open for the menu's code, nor for the
// code that runs as the menu is left.
class KeptPack {
public:
    explicit KeptPack(files::CFileManager* files) : files_(files) {
        if (files_ != nullptr && files_->GetResourceFileName() != nullptr &&
            files_->GetResourceFileOrigin() == core::Origin::ThisMachine)
            name_ = files_->GetResourceFileName();
    }
    ~KeptPack() {
        if (files_ == nullptr || files::GetFileManager() != files_)
            return;
        const char* open = files_->GetResourceFileName();
        if (open != nullptr && open == name_ && files_->GetResourceFileOrigin() == core::Origin::ThisMachine)
            return;
        if (name_.empty() || !files_->OpenResourceFile(name_))
            files_->CloseResourceFile();
    }
    KeptPack(const KeptPack&) = delete;
    KeptPack& operator=(const KeptPack&) = delete;

private:
    files::CFileManager* files_;
    std::string name_;
};

} // namespace

bool CGameManager::JoinServer() {
    core::INetworkSink* net = core::GetNetworkSink();
    IGameClient* client = GetGameClient();
    if (client != nullptr)
        client->StopSearch();
    if (net == nullptr || !net->IsMultiplayer() || net->IsHost())
        return true;
    leaveMenuRequested_ = false;
    const KeptPack kept(files::GetFileManager());
    const auto fail = [&] {
        if (client != nullptr) {
            client->Disconnect();
            client->StartSearch();
        }
        return false;
    };
    int32_t index = 0;
    uint32_t address = 0;
    uint16_t port = 0;
    net->GetChosenServer(index, address, port);
    if (client == nullptr || !client->Connect(index, address, port)) {
        app::ShowMessage(47);
        return fail();
    }
    // Every wait below polls the client; a silent server cannot hold the game longer than its timeout, and a
    // quit request ends the wait at once.
    const auto pollWhile = [&](auto&& condition, uint32_t timeoutMs) {
        const uint64_t start = platform::NowMs();
        while (condition() && !quitRequested_ && platform::NowMs() - start < timeoutMs) {
            client->UpdateJoin();
            platform::SleepMs(1);
        }
    };
    pollWhile([&] { return !client->IsJoined() && !client->IsServerFull() && client->IsConnected(); }, 5000);
    if (client->IsServerFull()) {
        app::ShowMessage(52);
        return fail();
    }
    core::JoinAnswer answer;
    if (!client->IsJoined() || !net->GetJoinAnswer(answer)) {
        // The level name did come when the client refused the answer that carried it: the player hears why.
        const int why = client->IsJoinAnswerRefused() ? ServerHandlesBeyondReach : 48;
        app::ShowMessage(why);
        return fail();
    }
    constexpr int LevelMissing = 49;
    if (!IsLevelAvailable(answer.levelName)) {
        if (!app::ShowMessage(LevelMissing, {}, 3))
            return fail();
        client->RequestLevelDownload(true);
        pollWhile([&] { return client->IsConnected() && !client->IsDownloading(); }, 5000);
        uint32_t shown = 0;
        app::CMessageBox progress;
        progress.Setup(0, ">0 %<", nullptr, 0);
        while (client->IsDownloading() && !quitRequested_) {
            for (int i = 0; i < 16 && client->IsDownloading(); ++i)
                client->UpdateJoin();
            uint32_t percent = client->GetDownloadPercent();
            if (percent > shown) {
                shown = percent;
                char text[32];
                std::snprintf(text, sizeof text, ">%u %%<", percent);
                progress.argument = text;
                core::LogPrintf(core::LogLevel::Info, "level download %s", text);
            }
            // Every step draws the box, so the screen shows the download going on instead of the last menu
            // frame standing still.
            if (app::IMessageBoxPresenter* presenter = app::GetMessageBoxPresenter();
                presenter != nullptr && presenter->CanPresent())
                presenter->DrawOnce(progress);
            platform::SleepMs(1);
        }
        client->RequestLevelDownload(false);
        if (!IsLevelAvailable(answer.levelName)) {
            // The server may have given up on this client while its player thought about the question: say so.
            if (!client->IsConnected()) {
                app::ShowMessage(51);
                return fail();
            }
            return fail();
        }
    }
    files::CFileManager* files = files::GetFileManager();
    if (files == nullptr || files->GetResourceFileId() != answer.levelVersion) {
        app::ShowMessage(50);
        leaveMenuRequested_ = true;
        startLevel = answer.levelName;
        return fail();
    }
    if (!client->SyncClock()) {
        leaveMenuRequested_ = true;
        startLevel = answer.levelName;
        return fail();
    }
    startLevel = answer.levelName;
    return true;
}

void CGameManager::Run() {
    core::CTclManager* tcl = core::GetTclManager();
    if (tcl != nullptr && !tcl->RunScriptFile("missions.qsc", core::CTclManager::Uncached))
        core::LogPrintf(core::LogLevel::Warning, "missions.qsc: %s", tcl->GetResultText().c_str());
    files::CFileManager* files = files::GetFileManager();
    menuMode_ = MenuFound(files);
    if (!menuMode_ && !quitRequested_) {
        // The player's name is the setting's from the start, in a single game as in a network game.
        core::INetworkSink* net = core::GetNetworkSink();
        if (net != nullptr)
            if (app::CConfigInfo* config = app::GetConfigInfo())
                net->SetPlayerName(app::Utf8ToWindows1252(config->GetString(app::CFG_NET_PLAYERNAME)));
        if (net != nullptr && net->IsMultiplayer() && !net->IsHost()) {
            // A client without a menu joins at once and plays the server's level, or ends.
            // As the host starts its first level: the server's objects and this client's come out alike.
            if (JoinServer()) {
                currentLevel = startLevel;
                LoadLevel(currentLevel);
            }
        } else if (!missions_.empty() && missions_.front().levelName.empty()) {
            // The first mission's level is not there: the player hears which file, not a script's error.
            const MissionEntry& first = missions_.front();
            std::string why = MissingDataFolder();
            if (why.empty())
                why = first.wanted.empty() ? "it names no level" : "'" + first.wanted + "' is missing";
            const std::string text = "The mission \"" + first.title + "\" cannot start: " + why + ".";
            core::LogPrintf(core::LogLevel::Error, "%s", text.c_str());
            app::ShowMessage(0, app::Utf8ToWindows1252(text));
        } else if (!missions_.empty()) {
            currentLevel = missions_.front().levelName;
            LoadLevel(currentLevel);
        } else {
            LoadLevel("*.qrf");
        }
        // Without a menu, a game whose first level did not load has nothing to play: its error has been shown,
        // and the game ends, as a start-up that fails does, instead of waiting for a quit nobody can ask for.
        if (GetLevelManager() == nullptr && !quitRequested_) {
            core::LogPrintf(core::LogLevel::Error, "nothing to play: no menu and no level could be started");
            nothingToPlay_ = true;
            quitRequested_ = true;
        }
    }
    while (!quitRequested_) {
        ServeRequests();
        if (CLevelMgr* level = GetLevelManager(); level != nullptr && level->GetHandle() != loadedLevel_)
            DropManagerNotMadeHere(level, "no level was loaded into it");
        else if (level != nullptr)
            RunLevelIteration(level);
        else
            RunIdleIteration();
    }
    ReleaseManagers();
}

void CGameManager::RunLevelIteration(CLevelMgr* level) {
    level->Run();
    core::INetworkSink* net = core::GetNetworkSink();
    const bool networkGame = net != nullptr && net->IsMultiplayer();
    if (networkGame) {
        // A network level always ends as finished, and its links end with it.
        if (core::CBase* server = Find("/sys/netsvr"))
            server->Exit();
        if (core::CBase* client = Find("/sys/netclt"))
            client->Exit(); // which disconnects it
        level->FinishLevel();
        // Without a menu there is nothing to go back to: a host or client started straight into the match ends
        // with it instead of idling without a level.
        if (!menuMode_)
            quitRequested_ = true;
    }
    // What code from another machine loaded goes back at the level's end: a restart then needs its managers anew.
    core::CTclManager* tcl = core::GetTclManager();
    const bool putBack = tcl != nullptr && tcl->OtherMachineRan();
    level->Exit();
    bool restart = level->restart;
    bool finished = level->finished;
    if (restart && networkGame && !net->IsHost()) {
        // The match's level is the host's: a client cannot play it again on its own, and the restart the host's
        // code asked for has ended the match it was in.
        restart = false;
        app::ShowMessage(app::HostEndedMatchMessage);
    }
    if (restart && !quitRequested_) {
        // A failed mission that restarts keeps what its scripts saved.
        savedStateVars.clear();
        if (level->missionFailed)
            level->GetSavedStateVars(savedStateVars);
        Kernel()->ReleaseObject(level);
        RestartLevel(putBack);
        return;
    }
    Kernel()->ReleaseObject(level);
    if (!finished) {
        if (!quitRequested_)
            ChangeLevel(1, "");
        return;
    }
    if (quitRequested_)
        return;
    const size_t count = missions_.size();
    const size_t next = FreeNextMission(currentLevel);
    if (!networkGame && next < count && static_cast<int32_t>(next) == options_.GetInt(OptionsBlock::FreeMissions)) {
        ChangeLevel(2, missions_[next].levelName);
        ChangeLevel(1, "");
        return;
    }
    SaveOptions();
    ChangeLevel(1, "");
}

size_t CGameManager::FreeNextMission(const std::string& level) {
    const size_t count = missions_.size();
    size_t index = count;
    for (size_t i = 0; i < count; ++i)
        if (missions_[i].levelName == level) {
            index = i;
            break;
        }
    size_t next = index + 1;
    while (next < count && missions_[next].levelName.empty())
        ++next;
    const int32_t freeMissions = options_.GetInt(OptionsBlock::FreeMissions);
    if (next <= count && static_cast<size_t>(std::max(freeMissions, 0)) <= next)
        options_.SetInt(OptionsBlock::FreeMissions, static_cast<int32_t>(next));
    return next;
}

void CGameManager::RecordMissionWon(const std::string& level) {
    FreeNextMission(level);
    SaveOptions();
}

void CGameManager::RunIdleIteration() {
    bool ranFrame = false;
    auto menuFrame = [&] {
        { std::lock_guard gate(GameLock()); }
        if (app::IMenuManager* menu = app::GetMenuManager()) {
            menu->Tick();
            ranFrame = true;
            if (menuFrameDone)
                menuFrameDone();
        }
    };
    core::CBase* menuObject = Find("/sys/menumgr2");
    if (menuObject != nullptr && core::IsOfClass(menuObject, "cmenumgr2") && menuObject->GetHandle() != enteredMenu_) {
        DropManagerNotMadeHere(menuObject, "the menu was not started in it");
    } else if (menuObject != nullptr) {
        menuFrame();
    } else if (menuMode_) {
        if (EnterMenu())
            if (app::CConsole* console = app::GetConsole())
                console->Hide();
        if (Find("/sys/menumgr2") != nullptr)
            menuFrame();
    }
    // A menu that asked to join a game chose it by its place in the list of games found: the search must not
    // change the list before the join has taken its entry.
    if (INetworkStep* step = GetNetworkStep(); step != nullptr && !leaveMenuRequested_)
        step->UpdateIdle();
    if (leaveMenuRequested_) {
        if (core::INetworkSink* net = core::GetNetworkSink())
            if (app::CConfigInfo* config = app::GetConfigInfo())
                net->SetPlayerName(app::Utf8ToWindows1252(config->GetString(app::CFG_NET_PLAYERNAME)));
        if (JoinServer()) {
            LeaveMenu();
            leaveMenuRequested_ = false;
            const bool loaded = LoadLevel(startLevel);
            // A menu that is nothing but the start of this level would start it again, and fail again, for good.
            if (!loaded && menuMadeNothing_ && GetLevelManager() == nullptr && !quitRequested_)
                EndWithoutMenu(UnloadableLevelReason, {});
        } else {
            // The join driver has shown why; the menu goes on with the mouse, and a join that asked to leave the
            // menu anyway (a failed level-version or clock check) leaves it.
            if (app::IInputManager* input = app::GetInputManager())
                input->ChangeDevice("Mouse");
            if (leaveMenuRequested_)
                LeaveMenu();
            leaveMenuRequested_ = false;
        }
    }
    PumpConsoleKeys();
    // Nothing drew a frame (no menu and no level to run): wait a little instead of spinning a processor.
    if (!ranFrame) {
        platform::SleepMs(10);
        menuLimiter_.Restart();
    } else {
        menuLimiter_.Wait();
    }
}

void InstallGameClasses() {
    core::RegisterScriptClass<CGameManager>("cgamemgr", {CGameManager::Commands()});
    core::RegisterScriptClass<CLevelMgr>("clevelmgr", {CLevelMgr::Commands()});
}

} // namespace game
