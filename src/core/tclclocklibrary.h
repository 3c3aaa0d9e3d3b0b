#pragma once
// TclClockLibrary: Tcl's "clock format", "clock scan" and "clock add" for the game's interpreter. Tcl keeps them in
// its script library (clock.tcl, with the message catalogues and time zones it reads as it needs them), which the
// game's safe interpreter cannot load: its file, source and open are hidden. As Tcl's own safe interpreters have them,
// the work is done on the trusted side: an interpreter of the library's own, which no script reaches, loads clock.tcl
// before any script's words come to it, is then made safe itself, and from then on reads only files inside Tcl's
// library folder (a locale's message catalogue, a time zone file of Tcl's own). Whatever a script names as a locale
// or a time zone, no other file is read: the local time zone is the C library's, as Tcl takes it where it has no zone
// file of its own.
//
// The game's interpreter gets the three subcommands in place of Tcl's loading stubs; each hands its words to the
// library's interpreter and takes back its result, or its error with the error code. That interpreter is made on the
// first call and serves every game interpreter the manager makes after it. The library's work is its caller's: it stops
// where its caller's time is spent (SetSpent), as the caller's own commands would, and the procedures it keeps for the
// formats it was given are dropped once they are many, so a stream of formats never grows without end. Game thread
// only.
#include <tcl.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace core {

class TclClockLibrary {
public:
    TclClockLibrary();
    ~TclClockLibrary();
    TclClockLibrary(const TclClockLibrary&) = delete;
    TclClockLibrary& operator=(const TclClockLibrary&) = delete;

    // Puts "::tcl::clock::format", "::tcl::clock::scan" and "::tcl::clock::add" into the game's interpreter.
    void Install(Tcl_Interp* interp);
    // What says that the time of the script that calls is spent: the library's work then stops with an error, and the
    // caller's own limit ends its script. Null: the library's work is not bounded.
    void SetSpent(std::function<bool()> spent) { spent_ = std::move(spent); }
    // The procedures the library keeps for the formats it compiled (for tests).
    size_t KeptFormats() const;

private:
    struct Subcommand {
        TclClockLibrary* library = nullptr;
        const char* name = nullptr; // the procedure of clock.tcl, in the library's interpreter
    };
    static int Forward(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);
    // Makes the library's interpreter with clock.tcl loaded; false, with loadError_ saying why, when it cannot.
    bool Load();
    // The path with every link resolved, when it names something inside Tcl's library folder; else empty.
    std::string InsideLibrary(const char* path) const;
    // The library's "source" and the file tests clock.tcl and its message catalogues ask.
    static int Source(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);
    static int FileTest(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);
    // The library's time limit: a millisecond ahead, moved on for as long as the caller's time is not spent.
    void ArmLimit();
    static void OnLimit(ClientData data, Tcl_Interp* interp);
    // Drops the compiled formats once there are more than a level could want.
    void BoundKeptFormats();

    struct FileTestCommand {
        const TclClockLibrary* library = nullptr;
        size_t row = 0; // which test (tclclocklibrary.cpp)
    };

    std::array<Subcommand, 3> subcommands_;
    std::array<FileTestCommand, 4> fileTests_;
    Tcl_Interp* library_ = nullptr;
    std::string root_; // Tcl's library folder, every link resolved
    std::string loadError_;
    std::function<bool()> spent_;
    uint32_t callsSinceCount_ = 0;
};

} // namespace core
