#pragma once
// CFileManager: the one object through which every loader reads its files (scripts, templates, textures,
// meshes, animations, terrain, water, sounds, music, fonts, videos). A name is looked up as an entry of the open
// resource pack first, then relative to the working directory, then below the data directory. Pack entries are
// unscrambled while they are read; loose files are read as they are. The manager also owns the open pack, the
// list of saved games and the loading screen's state, and draws the loading animation while files are read.
//
// Every name that reaches it may come from a script, a data file or another player, so names are confined:
// no absolute names and no ".." components; saved games are only ever decimal-numbered folders below
// "savegames"; files are written only below the working directory, through real folders, and each replaced in one
// step (platform/os/atomicfile.h).
//
// One instance, created by the game manager at "sys/filemgr" ("cfilemgr"); its constructor makes it the
// process-wide file manager (GetFileManager) and the Tcl manager's script source, and its destructor restores
// the previous ones. Game thread only:
// it takes no lock. Failures are reported by results; the text of the last one is kept in GetLastError.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/timer.h"
#include "core/base.h"
#include "core/commandprototype.h"
#include "core/origin.h"
#include "core/scriptsource.h"
#include "files/filescriptsource.h"
#include "files/loadinganim.h"
#include "files/respack.h"
#include "files/savegame.h"
#include "files/services.h"
#include "platform/os/filesystem.h"

namespace files {

inline constexpr int32_t kInvalidSystemHandle = -1;
// Pack entries are read with at most this many bytes per system read, so the loading animation gets its turn
// between the chunks of a large entry.
inline constexpr uint32_t kPackReadChunk = 2097152;

// The open-file record that every loader holds by value. An entry handle refers into the directory of the pack
// that was open when it was made; once that pack is closed the handle reads nothing.
struct FileHandle {
    int32_t systemHandle = kInvalidSystemHandle; // the pack file's handle for an entry, else the file's own
    const CResourceEntry* entry = nullptr;       // the pack entry, or null for a loose file
    uint32_t position = 0;                       // read position within the entry
    uint32_t packSerial = 0;                     // which opening of a pack the entry belongs to

    bool IsOpen() const { return systemHandle != kInvalidSystemHandle; }
};

enum class SeekMethod { Begin = 0, Current = 1, End = 2 };

// The folder that the configuration setting "CFG_GAM_PATHDATA" names. Read on every use, so a change of the
// setting takes effect at once.
class DataPathProvider {
public:
    virtual ~DataPathProvider() = default;
    virtual std::string DataPath() const = 0;
};

class CFileManager : public core::CBase {
public:
    CFileManager();
    ~CFileManager() override;
    CFileManager(const CFileManager&) = delete;
    CFileManager& operator=(const CFileManager&) = delete;

    // --- set-up -------------------------------------------------------------------------------------------
    // The file system used; null is the real one. Tests count reads or inject failures through it.
    void SetFileSystem(platform::FileSystem* fs);
    // The folder that names are relative to; empty (the default) is the process's current directory.
    void SetWorkingDirectory(std::string path);
    const std::string& WorkingDirectory() const { return workDir_; }
    // The data directory used while no provider is set ("data/" by default). It is put directly before a
    // name, so it normally ends with a separator; a relative one is relative to the working directory.
    void SetDataPath(std::string path);
    void SetDataPathProvider(const DataPathProvider* provider);
    std::string DataPath() const;
    // The loading animation drawn while reading; null (the default) draws nothing.
    void SetLoadingAnimation(LoadingAnimation* animation) { animation_ = animation; }

    // --- files ---------------------------------------------------------------------------------------------
    // The pack entry of that name, else the file relative to the working directory, else the data directory
    // followed directly by the name; while code from another machine runs, the pack entry only. A closed handle
    // (IsOpen false) when nothing opened or the name is refused.
    FileHandle Open(const std::string& name);
    // Reads exactly count bytes. Fewer bytes available (end of a file or of a pack entry) is a failure; the
    // bytes that were there are delivered and the position moves past them.
    bool Read(FileHandle& handle, void* buffer, uint32_t count);
    bool Seek(FileHandle& handle, int32_t distance, SeekMethod method = SeekMethod::Begin);
    // An entry handle is merely forgotten (the pack stays open); a loose file is closed. Fails for a handle
    // that is not open.
    bool Close(FileHandle& handle);
    // An entry's size from the pack directory, a loose file's size (low 32 bits); 0 for a closed handle.
    uint32_t GetFileSize(const FileHandle& handle);
    // Gives an entry handle a system handle of its own on the pack file, positioned at the entry's first byte,
    // for a component that reads the file itself; from then on it reads the stored bytes (not unscrambled) and
    // its size is the pack file's. A loose handle is left as it is.
    bool GetIndividualHandle(FileHandle& handle);
    // The newest (by creation time) file or folder matching the pattern relative to the working directory
    // ("*" and "?" in its last component, letters ignoring case); the pattern is replaced by the match's bare
    // name. Among equal times the first in name order wins.
    bool FindNewestFile(std::string& pattern);
    bool Exists(const std::string& pattern);
    // One frame of the loading animation when one is due; called by every read.
    void ShowProgress();
    // Open, read whole and close: the way the Tcl manager reads scripts (through FileManagerScriptSource).
    bool ReadWholeFile(const std::string& name, std::string& out);
    // Whether Open would give the name's entry of the open pack.
    bool InOpenPack(const std::string& name) const;
    // Where the bytes Open would give for the name come from now, in a text that tells every source apart: the entry
    // of the open pack, as the pack was opened this time, or the file of the game's folders Open finds. Empty when
    // Open finds none.
    std::string SourceOf(const std::string& name);
    // A file of the game's installation that the engine opens for itself, whoever's script asked for it (a
    // cutscene's video and its subtitle script, which come with the game): while one lives, Open finds that one name
    // in the game's folders too while code from another machine runs, which reads nothing of the file (its picture
    // goes to the screen, its subtitles to the subtitle band). Game thread only.
    class InstalledFile {
    public:
        explicit InstalledFile(std::string name);
        ~InstalledFile();
        InstalledFile(const InstalledFile&) = delete;
        InstalledFile& operator=(const InstalledFile&) = delete;

    private:
        CFileManager* manager_;
    };

    // --- resource packs ------------------------------------------------------------------------------------
    // A pack is the player's own or another machine's by where it lies (files/downloadedpacks.h): the player's
    // own lie in the data directory, the packs downloaded from a server in the folder of downloads. Each opening
    // says which it looks for, so that nothing opened as the game's own (the menu, its loading texts and pictures,
    // the player's levels) is ever a download.
    //
    // Closes the open pack, then opens the newest pack matching the name (wildcards allowed) that lies directly
    // in the data directory and is the player's own: one that the old record of downloads names is passed over.
    // False, with no pack open, when none matches, it cannot be opened, or it is not a valid pack.
    bool OpenResourceFile(const std::string& name);
    // The same for a pack downloaded from a server: the newest match in the folder of downloads, else in the data
    // directory among the packs the old record names. The open pack is then another machine's.
    bool OpenDownloadedPack(const std::string& name);
    bool CloseResourceFile();
    // The open pack's bare file name, or null.
    const char* GetResourceFileName() const;
    // The open pack's identity number, 0 when none is open.
    uint32_t GetResourceFileId() const;
    // Whose the open pack is: OtherMachine for one OpenDownloadedPack opened; ThisMachine otherwise.
    core::Origin GetResourceFileOrigin() const { return pack_ != nullptr ? packOrigin_ : core::Origin::ThisMachine; }
    // Where the open pack lies on disk (a host sends that file to its clients); empty when none is open.
    const std::string& GetResourceFilePath() const { return packPath_; }
    void SetResourceKey(const PackKey& key) { key_ = key; }
    const PackKey& ResourceKey() const { return key_; }
    const CResourceFile* GetResourceFile() const { return pack_.get(); }
    // The folder of downloads: "downloads" in the working directory.
    std::string DownloadsFolder() const;
    // Where a pack downloaded from a server under that bare name is written: in the folder of downloads, which is
    // made as a real folder when it is missing. Empty when the name is not a bare file name or the folder cannot be
    // made (a file or a link in its place).
    std::string PrepareDownloadPath(const std::string& bareName);
    // The file system the manager works on (a download writes through it).
    platform::FileSystem& System() { return *fs_; }

    // --- saved games ---------------------------------------------------------------------------------------
    // Writes the block as savegames/N/N.sav through a temporary file renamed into place, then makes the folder
    // "input". kSavegameOk, kSavegameShortWrite, or kSavegameNoFile (also for a name that is not a profile
    // number).
    int WriteSavegame(const std::string& name, const void* buffer, uint32_t count);
    // kSavegameOk, kSavegameShortRead (the bytes that were there are delivered), or kSavegameNoFile.
    int ReadSavegame(void* buffer, uint32_t count, const std::string& name);
    // The first number from 101 upward whose folder holds no ".sav" file.
    uint32_t GetNextSavegameNumber();
    // Rebuilds the list of profile folders, oldest first, so the most recently created one is last.
    bool BuildSavegameList();
    // Removes the profile folder with its ".sav" file and the files of its "input" folder, then rebuilds the
    // list. Only a real folder (not a link) with a profile number as its name is touched.
    bool DeleteSavegame(const std::string& name);
    // Rebuilds the list and gives one line per profile: profile name, folder, free missions, last mission,
    // free showrooms, last showroom, game variable 220, the profile's integer, and the sum of game variables
    // 110 to 118 (even ones), separated by the byte 0xFF, each line ending in a newline.
    std::string GetSavegameList();
    // The folder name of the list's element at the index; empty when there is none.
    std::string GetSavegameName(size_t index) const;
    const std::vector<SavegameRecord>& SavegameList() const { return savegameList_; }
    void ClearSavegameList() { savegameList_.clear(); }

    // --- script commands (registered as "findfile", "savetofile", "showprogress") --------------------------
    // Whether a file matches the pattern in the working directory; neither the data directory nor the pack is
    // searched.
    bool FindFileCommand(const std::string& pattern);
    // Writes the text to the named file relative to the working directory where scripts may write (app/scriptfiles.h:
    // not a pack, the mission list or the installation's settings, nor in the data or videos' folder, never through
    // a link), replacing an existing file in one step. Refused while scripts from another machine run.
    bool SaveToFileCommand(const std::string& name, const std::string& text);
    void ShowProgressCommand(bool show) { showProgress = show; }

    const std::string& GetLastError() const { return lastError_; }
    // When the last OpenResourceFile found its pack but could not read it: the pack's name and why ("demo.qrf:
    // the pack's directory lies outside the file"), for the box that tells the player; else empty.
    const std::string& GetBrokenPackText() const { return brokenPack_; }

    static inline core::CClassDescriptor* Descriptor = nullptr;
    static core::CommandTable Commands();

    // The loading screen's state, written directly by the game manager while a level loads.
    std::string loadingText;
    std::string loadingCaption;
    int32_t loadingScreenTexture = 0;
    bool showProgress = true;

private:
    bool SetError(std::string text);
    bool RefuseName(const char* method, const std::string& name);
    std::string InWorkDir(const std::string& path) const;
    // The file at that path of the working directory (or the one a case-insensitive match finds), and which it opened.
    int OpenLoose(const std::string& path, std::string* opened = nullptr);
    // Open, saying where the bytes come from (SourceOf) when `source` is given.
    FileHandle Find(const std::string& name, std::string* source);
    // `accept` (when given) passes over the matches it refuses.
    bool FindNewestIn(const std::string& folder, const std::string& namePattern, std::string& found,
                      const std::function<bool(const std::string&)>& accept = {});
    bool OpenPackIn(const std::string& folder, const std::string& name, core::Origin origin);
    bool IsCurrentEntry(const FileHandle& handle) const;
    std::string SavegameRoot(bool forWriting);

    platform::FileSystem* fs_;
    std::string workDir_;
    std::string dataPath_ = "data/";
    const DataPathProvider* dataPathProvider_ = nullptr;
    LoadingAnimation* animation_ = nullptr;

    std::unique_ptr<CResourceFile> pack_;
    int32_t packHandle_ = kInvalidSystemHandle;
    std::string packPath_;
    core::Origin packOrigin_ = core::Origin::ThisMachine;
    uint32_t packSerial_ = 0;
    PackKey key_{};

    app::CTimer progressTimer_;
    uint32_t progressFrame_ = 0;

    std::vector<SavegameRecord> savegameList_;
    std::vector<std::string> installedNames_; // InstalledFile's, the latest last
    std::string lastError_;
    std::string brokenPack_;
    FileManagerScriptSource scriptSource_{*this};

    // In its slots for its whole life; declared last, so it leaves them before any member goes.
    core::ServiceAttachment<CFileManager> attached_{fileManagerSlot, this};
    core::ServiceAttachment<core::IScriptFileSource> scriptSourceAttached_{core::scriptFileSourceSlot, &scriptSource_};
};

// Supplies the classes of this area ("cfilemgr") to the class registry.
void InstallFilesClasses();

} // namespace files
