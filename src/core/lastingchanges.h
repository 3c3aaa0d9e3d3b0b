#pragma once
// LastingChanges: what code that came from another machine changed of what outlives the match or the level it ran in,
// and how to put each of it back. Such code may run what a level's own scripts may run, but the game is left as it
// was found: before such code first changes a part of what lasts (the render device's look, its texture paths and
// the textures it loaded, the flags of the managers, the game variables as the player's profile would take them, the
// interpreter's globals), the part's owner keeps how to put that part back (KeepAsFound), and the end of the match,
// however it ends, or of the level such code ran in, whichever comes first, puts back all of it, the latest kept first
// (PutBackAsFound). A part is kept once until it is put back, so what comes back is what such code found. What is
// kept is put back the same way however such code came to run (a host's remote Tcl, a downloaded level, another
// machine's pack played here). A put-back finds what it puts back through its owner's process-wide pointer, so an
// owner gone meanwhile is passed. The Tcl manager keeps the game's one list. Game thread only.
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace core {

class LastingChanges {
public:
    LastingChanges();
    ~LastingChanges();
    LastingChanges(const LastingChanges&) = delete;
    LastingChanges& operator=(const LastingChanges&) = delete;

    // Keeps `putBack` for the part named `what`, unless one is kept for it already; true when it is kept now.
    bool Keep(std::string_view what, std::function<void()> putBack);
    bool Kept(std::string_view what) const;
    // Puts back every part, the latest kept first, and forgets them. A part kept while the others are put back stays
    // kept for the next time.
    void PutBack();

private:
    std::vector<std::pair<std::string, std::function<void()>>> kept_;
};

// While code that came from another machine runs: LastingChanges::Keep of the game's one list. True when the part is
// kept now; false otherwise (no such code runs, no list, or the part was kept already).
bool KeepAsFound(std::string_view what, std::function<void()> putBack);
// Whether KeepAsFound would keep the part named `what` now: such code runs and nothing is kept for the part yet. An
// owner whose state as found costs something to copy asks first.
bool KeepsAsFound(std::string_view what);
// The match, or a level such code ran in, ends: LastingChanges::PutBack of the game's one list.
void PutBackAsFound();

} // namespace core
