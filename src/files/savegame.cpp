// The file manager's saved-game operations. They work on the folders directly and never read from a pack.
#include "files/savegame.h"

#include <algorithm>
#include <cstdlib>

#include "core/log.h"
#include "files/filemgr.h"
#include "files/filepath.h"
#include "files/optionsblock.h"
#include "platform/common/asciistring.h"
#include "platform/common/bytereader.h"
#include "platform/os/atomicfile.h"
#include "platform/os/filesystem.h"

namespace files {
namespace {

// A field of the block as the listing shows it: progress counters and the profile number are unsigned.
std::string Unsigned(const OptionsBlock& block, size_t offset) {
    // The cast shows a stored -1 as 4294967295.
    return std::to_string(static_cast<uint32_t>(block.GetInt(offset)));
}

} // namespace

// Nine digits at most keep the number within 32 bits, so 999999999 is the highest. Leading zeros
// pass as long as another digit is not 0: "007" is accepted, "000" is not.
bool IsProfileFolderName(std::string_view name) {
    if (name.empty() || name.size() > 9) {
        return false;
    }
    bool nonZero = false;
    for (char c : name) {
        if (!platform::IsAsciiDigit(c)) {
            return false;
        }
        nonZero = nonZero || c != '0';
    }
    return nonZero;
}

// When ResolvePath gives no path, the folder's plain name is joined to the working directory, so
// callers get a path even if nothing exists there yet.
std::string CFileManager::SavegameRoot(bool forWriting) {
    std::string root;
    if (!ResolvePath(*fs_, workDir_, kSavegameFolder, true, root)) {
        root = JoinPath(workDir_, kSavegameFolder);
    }
    if (forWriting) {
        // The result is not looked at here; WriteSavegame checks what stands at the path
        // afterwards.
        fs_->MakeDirectory(root);
    }
    return root;
}

// The name is checked before a path is built from it or a folder made. The results tell a profile
// that could not be created (kSavegameNoFile) from one whose writing failed (kSavegameShortWrite).
int CFileManager::WriteSavegame(const std::string& name, const void* buffer, uint32_t count) {
    if (!IsProfileFolderName(name)) {
        RefuseName("WriteSavegame", name);
        return kSavegameNoFile;
    }
    // A profile is written only into real folders: a link at "savegames" or at the profile's folder would lead
    // the write (and the making of the folders) out of the game's folder.
    const std::string root = SavegameRoot(true);
    const std::string folder = JoinPath(root, name);
    const std::string target = JoinPath(folder, name + ".sav");
    // The order matters: the profile's folder is made only once the root is known to be a real
    // folder, as the making itself would otherwise follow a link.
    if (fs_->Kind(root) != platform::PathKind::Directory || !fs_->MakeDirectory(folder)) {
        SetError("ERROR: CFileManager::WriteSavegame(): '" + folder + "' is no real folder!");
        core::LogPrintf(core::LogLevel::Warning, "%s", lastError_.c_str());
        return kSavegameNoFile;
    }
    // Written beside the profile and renamed over it, so that a crash leaves the old profile or the new one.
    switch (platform::WriteFileAtomically(*fs_, target, {static_cast<const char*>(buffer), count})) {
    case platform::AtomicWriteResult::Written:
        break;
    case platform::AtomicWriteResult::NotWritten:
        SetError("ERROR: CFileManager::WriteSavegame(): could not write '" + target + "'!");
        return kSavegameShortWrite;
    default:
        SetError("ERROR: CFileManager::WriteSavegame(): could not create '" + target + "'!");
        return kSavegameNoFile;
    }
    // Made only after the profile is written, and its result does not count: the save has
    // succeeded by then.
    fs_->MakeDirectory(JoinPath(folder, "input"));
    return kSavegameOk;
}

// Fills at most count bytes. A longer file still gives kSavegameOk with its first count bytes; a
// shorter one gives kSavegameShortRead and leaves the rest of the buffer as it was. With
// kSavegameNoFile the buffer is not touched.
int CFileManager::ReadSavegame(void* buffer, uint32_t count, const std::string& name) {
    if (!IsProfileFolderName(name)) {
        RefuseName("ReadSavegame", name);
        return kSavegameNoFile;
    }
    std::string path;
    if (!ResolvePath(*fs_, workDir_, std::string(kSavegameFolder) + "/" + name + "/" + name + ".sav", false, path)) {
        return kSavegameNoFile;
    }
    int handle = fs_->OpenRead(path);
    if (handle < 0) {
        return kSavegameNoFile;
    }
    auto* out = static_cast<uint8_t*>(buffer);
    uint32_t done = 0;
    while (done < count) {
        int64_t n = fs_->Read(handle, out + done, count - done);
        if (n <= 0) {
            break;
        }
        done += static_cast<uint32_t>(n);
    }
    fs_->Close(handle);
    return done < count ? kSavegameShortRead : kSavegameOk;
}

// A gap is filled first: with profiles in 101 and 103 the result is 102. Nothing is created or
// reserved, so two calls without a write between them give the same number.
uint32_t CFileManager::GetNextSavegameNumber() {
    std::string root = SavegameRoot(false);
    std::vector<platform::DirItem> items;
    uint32_t n = kFirstSavegameNumber;
    // Probes 101, 102, ... and stops at the first folder without a ".sav" file; that number is free even when
    // an earlier profile's file carries another name.
    for (; n < 999999999u; ++n) {
        if (!fs_->List(JoinPath(root, std::to_string(n)), items)) {
            break;
        }
        bool hasSave = std::any_of(items.begin(), items.end(), [](const platform::DirItem& item) {
            return item.kind == platform::PathKind::File && MatchWildcard("*.sav", item.name);
        });
        if (!hasSave) {
            break;
        }
    }
    return n;
}

// Replaces the list, so positions handed to GetSavegameName count in the order of the latest call.
// A folder that cannot be listed, such as one not made yet, gives an empty list and still true.
bool CFileManager::BuildSavegameList() {
    savegameList_.clear();
    std::vector<platform::DirItem> items;
    if (!fs_->List(SavegameRoot(false), items)) {
        return true;
    }
    for (platform::DirItem& item : items) {
        if (item.kind == platform::PathKind::Directory && IsProfileFolderName(item.name)) {
            savegameList_.push_back(SavegameRecord{std::move(item.name), item.creationTime});
        }
    }
    std::sort(savegameList_.begin(), savegameList_.end(), [](const SavegameRecord& a, const SavegameRecord& b) {
        if (a.creationTime != b.creationTime) {
            return a.creationTime < b.creationTime;
        }
        // Folders of the same age are ordered by number, not by text, which would put "1000"
        // before "101".
        return std::strtoul(a.name.c_str(), nullptr, 10) < std::strtoul(b.name.c_str(), nullptr, 10);
    });
    return true;
}

// Returns true in every case, a refused name included, and rebuilds the list each time. A caller
// who must know whether the profile is gone has to look at the list.
bool CFileManager::DeleteSavegame(const std::string& name) {
    if (!IsProfileFolderName(name)) {
        RefuseName("DeleteSavegame", name);
        BuildSavegameList();
        return true;
    }
    std::string folder = JoinPath(SavegameRoot(false), name);
    std::vector<platform::DirItem> items;
    // Only a real folder is emptied: a link would lead the deletion out of "savegames".
    if (fs_->Kind(folder) == platform::PathKind::Directory && fs_->List(folder, items)) {
        for (const platform::DirItem& item : items) {
            std::string path = JoinPath(folder, item.name);
            // The files in "input" are removed before the folder itself. This goes one level deep:
            // folders inside "input" are left alone, and other subfolders are handed to
            // RemoveDirectory without being emptied.
            if (item.kind == platform::PathKind::Directory && platform::EqualsIgnoringAsciiCase(item.name, "input")) {
                std::vector<platform::DirItem> inputItems;
                if (fs_->List(path, inputItems)) {
                    for (const platform::DirItem& inputItem : inputItems) {
                        if (inputItem.kind != platform::PathKind::Directory) {
                            fs_->RemoveFile(JoinPath(path, inputItem.name));
                        }
                    }
                }
            }
            if (item.kind == platform::PathKind::Directory) {
                fs_->RemoveDirectory(path);
            } else {
                // Takes everything that is not a real folder, so a link is removed as an entry and
                // its target is not entered.
                fs_->RemoveFile(path);
            }
        }
        fs_->RemoveDirectory(folder);
    }
    BuildSavegameList();
    return true;
}

// Gives one line per profile, ending in a newline, with nine fields parted by the byte 0xFF:
// profile name, folder name, four progress values, game variable 220, profile number and score
// sum. The list is rebuilt first, so the lines stand in the order GetSavegameName counts in.
std::string CFileManager::GetSavegameList() {
    BuildSavegameList();
    std::string text;
    const char sep = static_cast<char>(0xFF);
    for (const SavegameRecord& record : savegameList_) {
        // A new block for each record keeps one profile's values out of the next line. The result
        // of the read is not checked, so a profile that cannot be read still gets its line, and
        // line numbers keep matching list positions.
        OptionsBlock block;
        ReadSavegame(block.Data(), OptionsBlock::Size, record.name);
        // The name field in full: a name that fills it shows all its bytes.
        std::string profileName;
        platform::ByteReader in(block.Data(), OptionsBlock::Size);
        in.Seek(OptionsBlock::ProfileName);
        in.FixedString(OptionsBlock::ProfileNameSize, profileName);
        // Adds the five even-numbered variables from 110 to 118: values 10, 0, 5, 0 and 20 show as
        // 35. The sum and variable 220 are printed signed, unlike the fields that go through
        // Unsigned.
        const int scoreSum = block.GetGameVar(110) + block.GetGameVar(112) + block.GetGameVar(114) +
                             block.GetGameVar(116) + block.GetGameVar(118);
        text += profileName;
        text += sep;
        text += record.name;
        for (size_t offset : {OptionsBlock::FreeMissions, OptionsBlock::LastMission, OptionsBlock::FreeShowrooms,
                              OptionsBlock::LastShowroom}) {
            text += sep;
            text += Unsigned(block, offset);
        }
        text += sep;
        text += std::to_string(block.GetGameVar(220));
        text += sep;
        text += Unsigned(block, OptionsBlock::ProfileNumber);
        text += sep;
        text += std::to_string(scoreSum);
        text += '\n';
    }
    return text;
}

// Reads the list as last built and does not refresh it, so a profile written since then is
// missing. A position past the end gives an empty name.
std::string CFileManager::GetSavegameName(size_t index) const {
    return index < savegameList_.size() ? savegameList_[index].name : std::string();
}

} // namespace files
