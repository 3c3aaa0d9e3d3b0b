#pragma once
// CModeRequest: the display mode the render device was asked for, by Init and by the window (Resize), and
// whether the next Present must re-initialise the device with it. The render device keeps one.
//
// Threads: any. The window thread records a new window size while the game thread may be waiting for it (in a
// device operation it handed over), so the record has a small lock of its own that is never held while waiting
// for another thread; a resize can therefore never deadlock against the game thread.
#include <mutex>

namespace render {

class CModeRequest {
public:
    struct Mode {
        int width = 0;
        int height = 0;
        int bits = 0;
    };

    // Init's request: a width, height or bit depth of 0 keeps the value asked for before. Returns the mode now
    // asked for.
    Mode Merge(int width, int height, int bits);
    // A window's request: a mode other than the current one becomes pending; the same one changes nothing.
    void Request(int width, int height, int bits);
    // The bit depth asked for last.
    int Bits() const;
    // The mode asked for last (pending or in force).
    Mode Current() const;
    // The device must be initialised again with the current mode (a failed present, a failed recovery).
    void SetPending();
    bool Pending() const;
    // Takes a pending re-initialisation with its mode; false (mode untouched) when none is pending.
    bool Take(Mode& mode);

private:
    mutable std::mutex lock_;
    Mode mode_;
    bool pending_ = false;
};

} // namespace render
