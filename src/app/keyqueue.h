#pragma once
// The queue of key presses that the window thread hands to the game thread: the console, the menus and the
// level read it. Its memory comes from the general heap (not the game thread's pools), since two threads use it.
#include <deque>
#include <mutex>

#include "app/keyevent.h"

namespace app {

class KeyEventQueue {
public:
    // Window thread.
    void Push(const KeyEvent& event) {
        std::lock_guard lock(mutex_);
        if (events_.size() < MaxEvents)
            events_.push_back(event);
    }
    // Game thread: the oldest event; false when there is none.
    bool Pop(KeyEvent& event) {
        std::lock_guard lock(mutex_);
        if (events_.empty())
            return false;
        event = events_.front();
        events_.pop_front();
        return true;
    }
    void Clear() {
        std::lock_guard lock(mutex_);
        events_.clear();
    }

private:
    // Keys pressed while the game thread does not read them (a long load) are kept up to a limit, so a held
    // key cannot grow the queue without end.
    static constexpr size_t MaxEvents = 256;
    std::mutex mutex_;
    std::deque<KeyEvent> events_;
};

// The process's one queue.
KeyEventQueue& KeyQueue();

} // namespace app
