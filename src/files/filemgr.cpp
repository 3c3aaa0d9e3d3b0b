/*
 * Opens, reads and closes files for the game's loaders, hiding whether the bytes come from the
 * open pack or from a file on disk. Find settles that once and records it in the FileHandle: a
 * non-null entry means the pack, and Read, Seek, Close and GetFileSize branch on it. Entry handles
 * share the pack's one system handle and keep their own position, while a loose handle owns its
 * system handle. Opening and closing a pack both change packSerial_, which makes older entry
 * handles stale. Both pack-opening methods close the current pack before they look for the next.
 */
#include "files/filemgr.h"

#include <algorithm>

#include "app/scriptfiles.h"
#include "core/log.h"
#include "core/tclobjref.h"
#include "files/downloadedpacks.h"
#include "files/filepacksource.h"
#include "files/filepath.h"
#include "platform/os/atomicfile.h"
#include "platform/os/filesystem.h"

namespace files {
namespace {

// Least time between two frames of the loading animation, so that many small reads do not each
// draw one.
constexpr uint64_t kProgressIntervalMs = 60;
// A gap longer than this counts as a new loading phase, and the animation starts again at frame 0.
constexpr uint64_t kProgressRestartMs = 3000;

} // namespace

CFileManager::CFileManager() : fs_(&platform::RealFileSystem()) {
    HoldForEngine();
}

// The pack is closed through fs_, so a file system given to SetFileSystem must outlive the
// manager.
CFileManager::~CFileManager() {
    CloseResourceFile();
    savegameList_.clear();
}

// Null falls back to the real file system, so fs_ can be used without a check. Handles are not
// carried over: swap only while no pack or loose file is open, since their numbers belong to the
// file system that opened them.
void CFileManager::SetFileSystem(platform::FileSystem* fs) {
    fs_ = fs != nullptr ? fs : &platform::RealFileSystem();
}

void CFileManager::SetWorkingDirectory(std::string path) {
    workDir_ = NormalizeSeparators(path);
}

// Kept as given, because Find puts it directly before the name: "data/" and "a.tga" give
// "data/a.tga", but "data" would give "dataa.tga".
void CFileManager::SetDataPath(std::string path) {
    dataPath_ = std::move(path);
}

void CFileManager::SetDataPathProvider(const DataPathProvider* provider) {
    dataPathProvider_ = provider;
}

std::string CFileManager::DataPath() const {
    return dataPathProvider_ != nullptr ? dataPathProvider_->DataPath() : dataPath_;
}

// Returns false so that a failing method can record its text and its result in one statement, as
// in "return ok || SetError(...)".
bool CFileManager::SetError(std::string text) {
    lastError_ = std::move(text);
    return false;
}

bool CFileManager::RefuseName(const char* method, const std::string& name) {
    SetError(std::string("ERROR: CFileManager::") + method + "(): illegal file name '" + name + "'!");
    core::LogPrintf(core::LogLevel::Warning, "%s", lastError_.c_str());
    return false;
}

// An absolute path is passed through because the data path may be one. Names from callers must
// therefore be checked with IsConfinedName before they get here.
std::string CFileManager::InWorkDir(const std::string& path) const {
    std::string normal = NormalizeSeparators(path);
    return IsAbsolutePath(normal) ? normal : JoinPath(workDir_, normal);
}

// Tries the exact spelling first and searches for another spelling only when that fails. A search
// that ends at the same path is not tried again. On failure the result is negative and *opened is
// left untouched.
int CFileManager::OpenLoose(const std::string& path, std::string* opened) {
    std::string exact = InWorkDir(path);
    int handle = fs_->OpenRead(exact);
    if (handle >= 0) {
        if (opened != nullptr)
            *opened = std::move(exact);
        return handle;
    }
    std::string resolved;
    if (ResolvePath(*fs_, workDir_, path, false, resolved) && resolved != exact) {
        handle = fs_->OpenRead(resolved);
        if (handle >= 0 && opened != nullptr)
            *opened = std::move(resolved);
    }
    return handle;
}

FileHandle CFileManager::Open(const std::string& name) {
    return Find(name, nullptr);
}

// The order of the steps is the rule here: the name is checked first, then the pack is asked, then
// the origin of the running script decides whether the game's folders may be searched at all.
// Moving the origin check below OpenLoose would let a downloaded level's script open the player's
// files.
FileHandle CFileManager::Find(const std::string& name, std::string* source) {
    FileHandle handle;
    if (!IsConfinedName(name)) {
        RefuseName("Open", name);
        return handle;
    }
    if (pack_ != nullptr) {
        if (const CResourceEntry* entry = pack_->FindEntry(name)) {
            // Nothing is opened for an entry: the handle borrows the pack's system handle, and for
            // that reason Close must not close it.
            handle.systemHandle = packHandle_;
            handle.entry = entry;
            handle.packSerial = packSerial_;
            // The pack as it was opened this time: one opened again, or another at the same place, is another source.
            if (source != nullptr)
                *source = "pack " + std::to_string(packSerial_) + " " + std::to_string(GetResourceFileId()) + " " +
                          packPath_ + " : " + name;
            return handle;
        }
    }
    // Code from another machine (a host's, a downloaded level's) names the files of its level, its pack's: a name the
    // pack lacks is not looked for in the game's folders, where the player's own files are.
    if (core::RunningOrigin() == core::Origin::OtherMachine &&
        std::find(installedNames_.begin(), installedNames_.end(), name) == installedNames_.end()) {
        SetError("ERROR: CFileManager::Open(): could not open '" + name +
                 "': scripts that came from another machine read only their level's own files!");
        return handle;
    }
    std::string opened;
    int system = OpenLoose(name, &opened);
    // Only the name was checked for confinement. The data path comes from the configuration and
    // may lie outside the working directory.
    if (system < 0) {
        system = OpenLoose(DataPath() + name, &opened);
    }
    if (system < 0) {
        SetError("ERROR: CFileManager::Open(): could not open '" + name + "'!");
        return handle;
    }
    if (source != nullptr)
        *source = "file " + opened;
    handle.systemHandle = system;
    return handle;
}

// Finds the source by really opening the file, so a failure also replaces the text in
// GetLastError.
std::string CFileManager::SourceOf(const std::string& name) {
    std::string source;
    FileHandle handle = Find(name, &source);
    if (!handle.IsOpen())
        return {};
    Close(handle);
    return source;
}

// Find compares this name letter for letter, case included, so it must be spelled exactly as it is
// later passed to Open.
CFileManager::InstalledFile::InstalledFile(std::string name) : manager_(GetFileManager()) {
    if (manager_ != nullptr)
        manager_->installedNames_.push_back(std::move(name));
}

// Removes the latest name, whichever it is, so these objects must end in the reverse order of
// their making, as scoped locals do. The manager may be gone by now: its pointer is compared with
// the current one before it is followed.
CFileManager::InstalledFile::~InstalledFile() {
    if (manager_ != nullptr && GetFileManager() == manager_ && !manager_->installedNames_.empty())
        manager_->installedNames_.pop_back();
}

bool CFileManager::InOpenPack(const std::string& name) const {
    return pack_ != nullptr && IsConfinedName(name) && pack_->FindEntry(name) != nullptr;
}

// Must be asked before handle.entry is followed, because that pointer dangles once its pack is
// closed. The serial tells openings apart even when the system reuses a handle number: the first
// opening has serial 1, its closing makes it 2, the next opening 3.
bool CFileManager::IsCurrentEntry(const FileHandle& handle) const {
    return pack_ != nullptr && handle.packSerial == packSerial_ && handle.systemHandle == packHandle_;
}

bool CFileManager::Read(FileHandle& handle, void* buffer, uint32_t count) {
    ShowProgress();
    if (!handle.IsOpen()) {
        return SetError("ERROR: CFileManager::Read() failed!");
    }
    auto* out = static_cast<uint8_t*>(buffer);
    if (handle.entry == nullptr) {
        uint32_t done = 0;
        // A system read may deliver less than was asked, so it is repeated until the count is
        // reached, the file ends (0) or an error occurs (negative).
        while (done < count) {
            int64_t n = fs_->Read(handle.systemHandle, out + done, count - done);
            if (n <= 0) {
                break;
            }
            done += static_cast<uint32_t>(n);
        }
        return done == count || SetError("ERROR: CFileManager::Read() failed!");
    }
    if (!IsCurrentEntry(handle)) {
        return SetError("ERROR: CFileManager::Read() failed!");
    }
    const uint32_t size = handle.entry->Size();
    // A request past the end is cut to what is there and still reported as a failure. With size
    // 10, position 8 and count 5, two bytes are delivered, the position becomes 10 and the result
    // is false.
    const uint32_t available = handle.position < size ? size - handle.position : 0;
    uint32_t remaining = std::min(count, available);
    bool ok = remaining == count;
    // Position in the pack file, not in the entry, since both the seek and the unscrambling need
    // it. Widened to 64 bits before the addition so that the sum cannot wrap.
    uint64_t filePos = static_cast<uint64_t>(handle.entry->dataOffset) + handle.position;
    // Needed on every call: other entry handles move the same system handle between two reads of
    // this one.
    if (remaining > 0 && fs_->Seek(packHandle_, static_cast<int64_t>(filePos), 0) != static_cast<int64_t>(filePos)) {
        return SetError("ERROR: CFileManager::Read() failed!");
    }
    while (remaining > 0) {
        ShowProgress();
        // An entry of 5000000 bytes is read as 2097152, 2097152 and 805696 bytes, with a chance
        // for an animation frame before each.
        uint32_t chunk = std::min(remaining, kPackReadChunk);
        int64_t n = fs_->Read(packHandle_, out, chunk);
        if (n <= 0) {
            ok = false; // the pack file changed on disk since it was checked
            break;
        }
        // filePos must still be the position of the first byte in out, so this comes before the
        // advance. It covers the n bytes that arrived, which may be fewer than chunk.
        ScramblePackBytes(out, static_cast<size_t>(n), filePos, key_);
        handle.position += static_cast<uint32_t>(n);
        filePos += static_cast<uint64_t>(n);
        out += n;
        remaining -= static_cast<uint32_t>(n);
    }
    return ok || SetError("ERROR: CFileManager::Read() failed!");
}

// For an entry only the stored position changes; Read does the system seek. The end itself is a
// valid target, anything beyond it is not: with size 100, End and -10 give 90, while End and 1 are
// refused and leave the position as it was.
bool CFileManager::Seek(FileHandle& handle, int32_t distance, SeekMethod method) {
    if (!handle.IsOpen()) {
        return SetError("ERROR: CFileManager::Seek() failed!");
    }
    if (handle.entry == nullptr) {
        // The values of SeekMethod are handed to the file system as its origin numbers, so they
        // must not be renumbered.
        return fs_->Seek(handle.systemHandle, distance, static_cast<int>(method)) >= 0 ||
               SetError("ERROR: CFileManager::Seek() failed!");
    }
    if (!IsCurrentEntry(handle)) {
        return SetError("ERROR: CFileManager::Seek() failed!");
    }
    int64_t base = method == SeekMethod::Begin     ? 0
                   : method == SeekMethod::Current ? handle.position
                                                   : handle.entry->Size();
    int64_t target = base + distance;
    if (target < 0 || target > handle.entry->Size()) {
        return SetError("ERROR: CFileManager::Seek() failed!");
    }
    handle.position = static_cast<uint32_t>(target);
    return true;
}

// Forgetting an entry works for a stale handle too, since the entry is not followed. A loose
// handle is marked closed even when the system reports a failure, so it cannot be closed twice.
bool CFileManager::Close(FileHandle& handle) {
    if (!handle.IsOpen()) {
        return SetError("ERROR: CFileManager::Close() failed (invalid filehandle)!");
    }
    if (handle.entry != nullptr) {
        handle.systemHandle = kInvalidSystemHandle;
        handle.entry = nullptr;
        return true;
    }
    bool ok = fs_->Close(handle.systemHandle);
    handle.systemHandle = kInvalidSystemHandle;
    return ok || SetError("ERROR: CFileManager::Close() failed!");
}

uint32_t CFileManager::GetFileSize(const FileHandle& handle) {
    if (!handle.IsOpen()) {
        return 0;
    }
    if (handle.entry != nullptr) {
        return IsCurrentEntry(handle) ? handle.entry->Size() : 0;
    }
    int64_t size = fs_->Size(handle.systemHandle);
    return size > 0 ? static_cast<uint32_t>(size) : 0;
}

// After success the handle is a loose one: it has a file position of its own, stays usable after
// the pack is closed, and Close really closes it.
bool CFileManager::GetIndividualHandle(FileHandle& handle) {
    if (!handle.IsOpen()) {
        return SetError("ERROR: CFileManager::GetIndividualHandle() failed (invalid filehandle)!");
    }
    if (handle.entry == nullptr) {
        return true;
    }
    const bool current = IsCurrentEntry(handle);
    // Copied out now because the next line wipes the handle. The wipe comes before the steps that
    // can fail, so after any failure there the caller holds a closed handle, no longer the entry.
    const uint32_t dataOffset = current ? handle.entry->dataOffset : 0; // a stale entry is gone with its pack
    handle = FileHandle{};
    int system = current ? fs_->OpenRead(packPath_) : -1;
    if (system < 0) {
        return SetError("ERROR: CFileManager::GetIndividualHandle() failed!");
    }
    if (fs_->Seek(system, dataOffset, 0) != static_cast<int64_t>(dataOffset)) {
        fs_->Close(system);
        return SetError("ERROR: CFileManager::GetIndividualHandle() failed!");
    }
    handle.systemHandle = system;
    return true;
}

// Only a strictly later creation time replaces the best match. With a.qrf at 5, b.qrf at 9 and
// c.qrf at 9, b.qrf wins. The accept function is asked last, and just for matches that would
// become the new best, so it does not see every match unless it refuses them all.
bool CFileManager::FindNewestIn(const std::string& folder, const std::string& namePattern, std::string& found,
                                const std::function<bool(const std::string&)>& accept) {
    std::vector<platform::DirItem> items;
    if (namePattern.empty() || !fs_->List(folder, items)) {
        return false;
    }
    // Name order stands in for the system's enumeration order, so ties resolve the same way on every run.
    std::sort(items.begin(), items.end(),
              [](const platform::DirItem& a, const platform::DirItem& b) { return a.name < b.name; });
    const platform::DirItem* best = nullptr;
    for (const platform::DirItem& item : items) {
        if (MatchWildcard(namePattern, item.name) && (best == nullptr || item.creationTime > best->creationTime) &&
            (!accept || accept(item.name))) {
            best = &item;
        }
    }
    if (best == nullptr) {
        return false;
    }
    found = best->name;
    return true;
}

bool CFileManager::FindNewestFile(std::string& pattern) {
    if (!IsConfinedName(pattern)) {
        return RefuseName("FindNewestFile", pattern);
    }
    std::string folder;
    std::string namePattern;
    SplitLast(pattern, folder, namePattern);
    std::string resolved = workDir_;
    if (!folder.empty() && !ResolvePath(*fs_, workDir_, folder, false, resolved)) {
        return false;
    }
    std::string found;
    if (!FindNewestIn(resolved, namePattern, found)) {
        return false;
    }
    pattern = std::move(found);
    return true;
}

bool CFileManager::Exists(const std::string& pattern) {
    // FindNewestFile overwrites its argument, so it works on a copy.
    std::string copy = pattern;
    return FindNewestFile(copy);
}

void CFileManager::ShowProgress() {
    if (!showProgress) {
        return;
    }
    uint64_t elapsed = progressTimer_.ElapsedMs();
    if (elapsed < kProgressIntervalMs) {
        return;
    }
    if (elapsed > kProgressRestartMs) {
        progressFrame_ = 0;
    }
    // Restarted even when no animation is ready, so the interval is measured from the last due
    // time and not from the last frame drawn.
    progressTimer_.Init();
    if (animation_ == nullptr || !animation_->IsReady()) {
        return;
    }
    animation_->DrawFrame(LoadingScreenState{loadingText, loadingCaption, loadingScreenTexture, progressFrame_});
    ++progressFrame_;
}

// An empty file is a success with empty text, so callers must go by the result and not by
// out.empty(). After a short read the partial bytes are discarded.
bool CFileManager::ReadWholeFile(const std::string& name, std::string& out) {
    out.clear();
    FileHandle handle = Open(name);
    if (!handle.IsOpen()) {
        return false;
    }
    out.resize(GetFileSize(handle));
    bool ok = Read(handle, out.data(), static_cast<uint32_t>(out.size()));
    Close(handle);
    if (!ok) {
        out.clear();
    }
    return ok;
}

std::string CFileManager::DownloadsFolder() const {
    return JoinPath(workDir_, app::DownloadsFolderName);
}

// The name becomes part of a path that is written to, so a separator, "." or ".." is refused. Such
// a refusal returns an empty string without setting an error text; only a folder that cannot be
// made sets one.
std::string CFileManager::PrepareDownloadPath(const std::string& bareName) {
    if (bareName.empty() || bareName == "." || bareName == ".." || !IsConfinedName(bareName) ||
        bareName.find_first_of("/\\") != std::string::npos)
        return std::string();
    const std::string relative = std::string(app::DownloadsFolderName) + "/" + bareName;
    if (!platform::MakeRealFolders(*fs_, workDir_, relative)) {
        SetError("ERROR: CFileManager::PrepareDownloadPath(): the folder '" + DownloadsFolder() +
                 "' cannot be made: something else is in its place!");
        core::LogPrintf(core::LogLevel::Warning, "%s", lastError_.c_str());
        return std::string();
    }
    return JoinPath(DownloadsFolder(), bareName);
}

// The old pack is closed before anything is checked, so each failure leaves no pack open, even for
// a refused name.
bool CFileManager::OpenResourceFile(const std::string& name) {
    CloseResourceFile();
    brokenPack_.clear();
    // A pack lies directly in the data directory: a name with a folder part is refused, not looked up.
    if (!IsConfinedName(name) || name.find_first_of("/\\") != std::string::npos) {
        return RefuseName("OpenResourceFile", name);
    }
    std::string folder;
    std::string namePattern;
    // Joined first and split afterwards, because the data path may end in the beginning of a file
    // name: "data/" and "menu.qrf" give the pattern "menu.qrf", while "data" would give
    // "datamenu.qrf" in the working directory.
    SplitLast(DataPath() + name, folder, namePattern);
    std::string resolved = workDir_;
    if (!folder.empty() && !ResolvePath(*fs_, workDir_, folder, false, resolved)) {
        return SetError("ERROR: CFileManager::OpenResourceFile(): no resource file matches '" + name + "'!");
    }
    // The downloads are another machine's by where they lie, whatever the data folder is set to.
    if (resolved == DownloadsFolder()) {
        return SetError("ERROR: CFileManager::OpenResourceFile(): the data folder is the folder of downloads, whose "
                        "packs came from another machine!");
    }
    // A pack an earlier version of the game downloaded into the data folder is not the player's, whatever it is
    // called: it is never opened as the game's own.
    const std::vector<std::string> recorded = RecordedDownloads(*this);
    std::string found;
    bool passedOver = false;
    // When the search fails, no candidate was accepted, so the function was asked about every
    // match. passedOver is then exact: it tells a pack refused because of the record from one that
    // does not exist.
    if (!FindNewestIn(resolved, namePattern, found, [&](const std::string& candidate) {
            const bool downloaded = IsRecorded(recorded, candidate);
            passedOver = passedOver || downloaded;
            return !downloaded;
        })) {
        if (passedOver)
            core::LogPrintf(core::LogLevel::Info,
                            "'%s' of the data folder came from another machine (%s): it is not opened as this "
                            "game's own",
                            namePattern.c_str(), app::DownloadedPacksFileName);
        return SetError("ERROR: CFileManager::OpenResourceFile(): no resource file matches '" + name + "'!");
    }
    return OpenPackIn(resolved, found, core::Origin::ThisMachine);
}

// A match in the folder of downloads is final: if it turns out to be broken, the data folder is
// not tried. Without a record the data folder is not searched at all.
bool CFileManager::OpenDownloadedPack(const std::string& name) {
    CloseResourceFile();
    brokenPack_.clear();
    if (!IsConfinedName(name) || name.find_first_of("/\\") != std::string::npos) {
        return RefuseName("OpenDownloadedPack", name);
    }
    std::string found;
    const std::string downloads = DownloadsFolder();
    if (fs_->Kind(downloads) == platform::PathKind::Directory && FindNewestIn(downloads, name, found))
        return OpenPackIn(downloads, found, core::Origin::OtherMachine);
    // What earlier versions downloaded lies in the data folder, named in their record.
    const std::vector<std::string> recorded = RecordedDownloads(*this);
    std::string folder;
    std::string namePattern;
    SplitLast(DataPath() + name, folder, namePattern);
    std::string resolved = workDir_;
    // The reverse of the test in OpenResourceFile: here only recorded packs are accepted, so an
    // unrecorded pack of the player's is not opened as another machine's.
    if (!recorded.empty() && (folder.empty() || ResolvePath(*fs_, workDir_, folder, false, resolved)) &&
        FindNewestIn(resolved, namePattern, found,
                     [&](const std::string& candidate) { return IsRecorded(recorded, candidate); }))
        return OpenPackIn(resolved, found, core::Origin::OtherMachine);
    return SetError("ERROR: CFileManager::OpenDownloadedPack(): no downloaded resource file matches '" + name + "'!");
}

// Expects that no pack is open, since it overwrites packHandle_ without closing it. The members
// change only after Load has succeeded; before that, a failure just closes the new handle.
// brokenPack_ is set for a pack that was found and opened but not loaded, which separates it from
// a missing one.
bool CFileManager::OpenPackIn(const std::string& folder, const std::string& found, core::Origin origin) {
    std::string path = JoinPath(folder, found);
    int system = fs_->OpenRead(path);
    if (system < 0) {
        return SetError("ERROR: CFileManager::OpenResourceFile(): could not open '" + found + "'!");
    }
    auto pack = std::make_unique<CResourceFile>();
    FilePackSource source(*fs_, system);
    if (!pack->Load(source)) {
        fs_->Close(system);
        SetError(pack->LastError());
        brokenPack_ = found + ": " + pack->Reason();
        core::LogPrintf(core::LogLevel::Error, "%s (%s)", lastError_.c_str(), found.c_str());
        return false;
    }
    pack->fileName = found;
    pack_ = std::move(pack);
    packHandle_ = system;
    packPath_ = std::move(path);
    packOrigin_ = origin;
    // A working copy that Read uses; SetResourceKey can replace it until the pack is closed.
    key_ = pack_->Key();
    ++packSerial_;
    return true;
}

// May be called with no pack open; the key is cleared in either case. The entries go with pack_,
// so entry handles still held by loaders must fail the serial check rather than be followed. Loose
// handles are not affected.
bool CFileManager::CloseResourceFile() {
    if (pack_ != nullptr) {
        fs_->Close(packHandle_);
        pack_.reset();
        packHandle_ = kInvalidSystemHandle;
        packPath_.clear();
        packOrigin_ = core::Origin::ThisMachine;
        ++packSerial_; // handles on the old pack's entries now read nothing
    }
    key_ = PackKey{};
    return true;
}

// The pointer belongs to the open pack and is valid only until that pack is closed.
const char* CFileManager::GetResourceFileName() const {
    return pack_ != nullptr ? pack_->fileName.c_str() : nullptr;
}

uint32_t CFileManager::GetResourceFileId() const {
    return pack_ != nullptr ? pack_->Id() : 0;
}

} // namespace files
