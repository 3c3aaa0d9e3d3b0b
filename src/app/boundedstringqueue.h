#pragma once
// BoundedStringQueue: the newest strings first; when bounded, pushing onto a full queue drops the oldest.
// The console keeps its line history in one.
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace app {

class BoundedStringQueue {
public:
    BoundedStringQueue(bool bounded, size_t maxCount) : bounded_(bounded), maxCount_(maxCount) {}

    void Push(std::string_view text) {
        if (bounded_ && entries_.size() >= maxCount_ && !entries_.empty())
            entries_.pop_back();
        entries_.emplace_front(text);
    }
    size_t Size() const { return entries_.size(); }
    bool Empty() const { return entries_.empty(); }
    // 0 is the newest entry.
    const std::string& At(size_t k) const { return entries_[k]; }

private:
    bool bounded_;
    size_t maxCount_;
    std::deque<std::string> entries_;
};

} // namespace app
