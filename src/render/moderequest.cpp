/*
 * Keeps one requested mode and one pending flag, both touched only under the lock. Merge changes
 * the mode without raising the flag, Request raises it on a difference, and Take hands the mode
 * over and lowers it.
 */
#include "render/moderequest.h"

namespace render {

CModeRequest::Mode CModeRequest::Merge(int width, int height, int bits) {
    std::lock_guard lock(lock_);
    if (width != 0)
        mode_.width = width;
    if (height != 0)
        mode_.height = height;
    if (bits != 0)
        mode_.bits = bits;
    return mode_;
}

void CModeRequest::Request(int width, int height, int bits) {
    std::lock_guard lock(lock_);
    if (width != mode_.width || height != mode_.height || bits != mode_.bits) {
        mode_ = Mode{width, height, bits};
        pending_ = true;
    }
}

int CModeRequest::Bits() const {
    std::lock_guard lock(lock_);
    return mode_.bits;
}

CModeRequest::Mode CModeRequest::Current() const {
    std::lock_guard lock(lock_);
    return mode_;
}

void CModeRequest::SetPending() {
    std::lock_guard lock(lock_);
    pending_ = true;
}

bool CModeRequest::Pending() const {
    std::lock_guard lock(lock_);
    return pending_;
}

// Flag and mode are taken under one lock, so a Request arriving afterwards raises the flag again.
bool CModeRequest::Take(Mode& mode) {
    std::lock_guard lock(lock_);
    if (!pending_)
        return false;
    pending_ = false;
    mode = mode_;
    return true;
}

} // namespace render
