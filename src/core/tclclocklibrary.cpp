#include "core/tclclocklibrary.h"

#include <unistd.h>

#include <filesystem>
#include <iterator>
#include <string_view>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

namespace core {
namespace {

constexpr const char* ClockProcedures[] = {"format", "scan", "add"};

// The file tests clock.tcl and msgcat ask, answered only for files inside Tcl's library folder.
enum class FileQuery { Exists, IsFile, IsDirectory, Readable };
struct FileTestRow {
    const char* name;
    FileQuery query;
};
constexpr FileTestRow FileTests[4] = {
    {"exists", FileQuery::Exists},
    {"isfile", FileQuery::IsFile},
    {"isdirectory", FileQuery::IsDirectory},
    {"readable", FileQuery::Readable},
};
// What a safe interpreter hides of "file" that only takes a name apart, and that the library uses on its names.
constexpr const char* NameParts[] = {"dirname", "tail", "rootname", "extension"};

} // namespace

TclClockLibrary::TclClockLibrary() {
    static_assert(std::size(ClockProcedures) == std::tuple_size_v<decltype(subcommands_)>);
    for (size_t i = 0; i < subcommands_.size(); ++i)
        subcommands_[i] = {this, ClockProcedures[i]};
}

TclClockLibrary::~TclClockLibrary() {
    if (library_ != nullptr)
        Tcl_DeleteInterp(library_);
}

void TclClockLibrary::Install(Tcl_Interp* interp) {
    for (Subcommand& subcommand : subcommands_) {
        const std::string name = std::string("::tcl::clock::") + subcommand.name;
        Tcl_CreateObjCommand(interp, name.c_str(), Forward, &subcommand, nullptr);
    }
}

int TclClockLibrary::Forward(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    const auto* subcommand = static_cast<const Subcommand*>(data);
    TclClockLibrary& self = *subcommand->library;
    if (!self.Load()) {
        const std::string text = std::string("clock ") + subcommand->name + ": " + self.loadError_;
        Tcl_SetObjResult(interp, Tcl_NewStringObj(text.c_str(), -1));
        return TCL_ERROR;
    }
    std::vector<Tcl_Obj*> words(objv, objv + objc);
    words[0] = Tcl_NewStringObj((std::string("::tcl::clock::") + subcommand->name).c_str(), -1);
    Tcl_IncrRefCount(words[0]);
    const bool bounded = static_cast<bool>(self.spent_);
    if (bounded) {
        self.ArmLimit();
        Tcl_LimitTypeSet(self.library_, TCL_LIMIT_TIME);
    }
    const int code = Tcl_EvalObjv(self.library_, objc, words.data(), TCL_EVAL_GLOBAL);
    if (bounded)
        Tcl_LimitTypeReset(self.library_, TCL_LIMIT_TIME);
    Tcl_DecrRefCount(words[0]);
    self.BoundKeptFormats();
    Tcl_SetObjResult(interp, Tcl_GetObjResult(self.library_));
    if (code != TCL_OK) {
        // The error's code says what was wrong (CLOCK badOption, CLOCK badTimeZone, ...); where in clock.tcl it arose
        // is the library's own.
        Tcl_Obj* options = Tcl_GetReturnOptions(self.library_, code);
        Tcl_IncrRefCount(options);
        Tcl_Obj* key = Tcl_NewStringObj("-errorcode", -1);
        Tcl_IncrRefCount(key);
        Tcl_Obj* errorCode = nullptr;
        if (Tcl_DictObjGet(nullptr, options, key, &errorCode) == TCL_OK && errorCode != nullptr)
            Tcl_SetObjErrorCode(interp, errorCode);
        Tcl_DecrRefCount(key);
        Tcl_DecrRefCount(options);
    }
    Tcl_ResetResult(self.library_);
    return code == TCL_OK ? TCL_OK : TCL_ERROR;
}

namespace {

// More formats than a level could want: each is a procedure of a few kilobytes, compiled again when it is used next.
constexpr size_t MostKeptFormats = 1000;
constexpr const char* KeptFormatsPattern = "::tcl::clock::*proc'*";

} // namespace

void TclClockLibrary::ArmLimit() {
    Tcl_Time at;
    Tcl_GetTime(&at);
    at.usec += 1000;
    at.sec += at.usec / 1000000;
    at.usec %= 1000000;
    Tcl_LimitSetTime(library_, &at);
}

void TclClockLibrary::OnLimit(ClientData data, Tcl_Interp*) {
    auto* self = static_cast<TclClockLibrary*>(data);
    // Left as it is, the limit is exceeded and the library's work ends with an error.
    if (self->spent_ && !self->spent_())
        self->ArmLimit();
}

size_t TclClockLibrary::KeptFormats() const {
    if (library_ == nullptr)
        return 0;
    Tcl_Obj* words[] = {Tcl_NewStringObj("info", -1), Tcl_NewStringObj("procs", -1),
                        Tcl_NewStringObj(KeptFormatsPattern, -1)};
    Tcl_Obj* command = Tcl_NewListObj(3, words);
    Tcl_IncrRefCount(command);
    int count = 0;
    if (Tcl_EvalObjEx(library_, command, TCL_EVAL_GLOBAL) != TCL_OK ||
        Tcl_ListObjLength(nullptr, Tcl_GetObjResult(library_), &count) != TCL_OK)
        count = 0;
    Tcl_DecrRefCount(command);
    Tcl_ResetResult(library_);
    return static_cast<size_t>(count);
}

void TclClockLibrary::BoundKeptFormats() {
    // Counted now and then: a call compiles at most one format of each kind.
    if (library_ == nullptr || ++callsSinceCount_ < 64)
        return;
    callsSinceCount_ = 0;
    if (KeptFormats() <= MostKeptFormats)
        return;
    // Tcl's own clearing of the library's caches: the procedures, the names that find them, the time zones read.
    Tcl_EvalEx(library_, "::tcl::clock::ClearCaches", -1, TCL_EVAL_GLOBAL);
    Tcl_ResetResult(library_);
}

bool TclClockLibrary::Load() {
    if (library_ != nullptr)
        return true;
    // A library that could not be loaded once is not looked for at every call.
    if (!loadError_.empty())
        return false;
    Tcl_Interp* interp = Tcl_CreateInterp();
    if (interp == nullptr) {
        loadError_ = "no interpreter for Tcl's clock library";
        return false;
    }
    const auto fail = [&](std::string why) {
        loadError_ = std::move(why);
        Tcl_DeleteInterp(interp);
        return false;
    };
    if (Tcl_Init(interp) != TCL_OK)
        return fail(std::string("Tcl's library cannot be found: ") + Tcl_GetStringResult(interp));
    const char* library = Tcl_GetVar(interp, "tcl_library", TCL_GLOBAL_ONLY);
    std::error_code error;
    root_ = library != nullptr ? std::filesystem::canonical(library, error).string() : std::string();
    if (root_.empty() || error)
        return fail("Tcl's library folder cannot be found");
    // clock.tcl, and the message catalogue package it needs, load now: with Tcl's full rights, before any script's
    // words reach the library.
    if (Tcl_Eval(interp, "::tcl::clock::format 0 -gmt 1") != TCL_OK)
        return fail(std::string("Tcl's clock library cannot be loaded: ") + Tcl_GetStringResult(interp));
    Tcl_MakeSafe(interp);
    // From here on, what it reads is inside Tcl's library folder, whatever name a script gave.
    Tcl_CreateObjCommand(interp, "source", Source, this, nullptr);
    if (Tcl_ExposeCommand(interp, "file", "file") != TCL_OK)
        return fail(std::string("Tcl's file command cannot be given to the clock library: ") +
                    Tcl_GetStringResult(interp));
    for (const char* part : NameParts) {
        // The safe interpreter keeps a refusal at the subcommand's name; Tcl's own takes its place again.
        const std::string hidden = std::string("tcl:file:") + part, exposed = std::string("tcl_file_") + part;
        const std::string name = std::string("::tcl::file::") + part;
        Tcl_DeleteCommand(interp, name.c_str());
        if (Tcl_ExposeCommand(interp, hidden.c_str(), exposed.c_str()) != TCL_OK ||
            Tcl_Eval(interp, ("rename " + exposed + " " + name).c_str()) != TCL_OK)
            return fail(std::string("Tcl's file ") + part + " cannot be given to the clock library");
    }
    static_assert(std::size(FileTests) == std::tuple_size_v<decltype(fileTests_)>);
    for (size_t i = 0; i < fileTests_.size(); ++i) {
        fileTests_[i] = {this, i};
        const std::string name = std::string("::tcl::file::") + FileTests[i].name;
        Tcl_CreateObjCommand(interp, name.c_str(), FileTest, &fileTests_[i], nullptr);
    }
    Tcl_LimitAddHandler(interp, TCL_LIMIT_TIME, OnLimit, this, nullptr);
    Tcl_ResetResult(interp);
    library_ = interp;
    return true;
}

std::string TclClockLibrary::InsideLibrary(const char* path) const {
    std::error_code error;
    const std::string resolved = std::filesystem::canonical(path, error).string();
    if (error || resolved.size() <= root_.size() || resolved.compare(0, root_.size(), root_) != 0 ||
        resolved[root_.size()] != '/')
        return {};
    return resolved;
}

int TclClockLibrary::Source(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    const auto& self = *static_cast<const TclClockLibrary*>(data);
    const char* encoding = nullptr;
    if (objc == 4 && std::string_view(Tcl_GetString(objv[1])) == "-encoding")
        encoding = Tcl_GetString(objv[2]);
    else if (objc != 2) {
        Tcl_WrongNumArgs(interp, 1, objv, "?-encoding name? fileName");
        return TCL_ERROR;
    }
    const char* name = Tcl_GetString(objv[objc - 1]);
    const std::string path = self.InsideLibrary(name);
    if (path.empty()) {
        Tcl_SetObjResult(interp, Tcl_ObjPrintf("couldn't read file \"%s\": not in Tcl's library", name));
        return TCL_ERROR;
    }
    Tcl_Obj* file = Tcl_NewStringObj(path.c_str(), -1);
    Tcl_IncrRefCount(file);
    const int code = Tcl_FSEvalFileEx(interp, file, encoding);
    Tcl_DecrRefCount(file);
    return code;
}

int TclClockLibrary::FileTest(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    const auto& test = *static_cast<const FileTestCommand*>(data);
    if (objc != 2) {
        Tcl_WrongNumArgs(interp, 1, objv, "name");
        return TCL_ERROR;
    }
    const std::string path = test.library->InsideLibrary(Tcl_GetString(objv[1]));
    bool answer = false;
    if (!path.empty()) {
        std::error_code error;
        switch (FileTests[test.row].query) {
        case FileQuery::Exists:
            answer = true;
            break;
        case FileQuery::IsFile:
            answer = std::filesystem::is_regular_file(path, error);
            break;
        case FileQuery::IsDirectory:
            answer = std::filesystem::is_directory(path, error);
            break;
        case FileQuery::Readable:
            answer = access(path.c_str(), R_OK) == 0;
            break;
        }
    }
    Tcl_SetObjResult(interp, Tcl_NewBooleanObj(answer ? 1 : 0));
    return TCL_OK;
}

} // namespace core
