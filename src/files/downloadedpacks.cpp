/*
 * Reads the record of downloaded packs and looks names up in it. RecordedDownloads loads the text
 * and splits it into names, and IsRecorded searches such a list, so one read can serve many
 * lookups. A record that is missing, empty or over the size limit gives an empty list.
 */
#include "files/downloadedpacks.h"

#include <vector>

#include "app/scriptfiles.h"
#include "files/filemgr.h"
#include "files/filepath.h"
#include "platform/common/asciistring.h"

namespace files {
namespace {

// The record only ever held bare pack names; a file past this is no record the game wrote.
constexpr int64_t MaxRecordBytes = 1 << 20;

std::string RecordPath(CFileManager& files) {
    return JoinPath(files.WorkingDirectory(), app::DownloadedPacksFileName);
}

// The record's text; empty when there is none.
std::string ReadRecord(CFileManager& files) {
    platform::FileSystem& fs = files.System();
    const int handle = fs.OpenRead(RecordPath(files));
    if (handle < 0)
        return {};
    std::string text;
    const int64_t size = fs.Size(handle);
    if (size > 0 && size <= MaxRecordBytes) {
        text.resize(static_cast<size_t>(size));
        size_t done = 0;
        // One read may bring fewer bytes than asked for, so it repeats; after an error or an early
        // end the text is cut to what arrived.
        while (done < text.size()) {
            const int64_t n = fs.Read(handle, text.data() + done, text.size() - done);
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        text.resize(done);
    }
    fs.Close(handle);
    return text;
}

std::vector<std::string> Names(const std::string& text) {
    std::vector<std::string> names;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        // Accepts lines ending in LF or CR LF, and a last line without either. Blank lines and
        // those starting with # are skipped.
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line.front() != '#')
            names.push_back(std::move(line));
        start = end + 1;
    }
    return names;
}

} // namespace

std::vector<std::string> RecordedDownloads(CFileManager& files) {
    return Names(ReadRecord(files));
}

bool IsRecorded(const std::vector<std::string>& recorded, const std::string& pack) {
    for (const std::string& name : recorded)
        if (platform::EqualsIgnoringAsciiCase(name, pack))
            return true;
    return false;
}

} // namespace files
