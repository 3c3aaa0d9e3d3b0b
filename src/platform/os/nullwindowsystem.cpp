/*
 * Plays the part of a window by keeping its title, size and shown state in fields, all guarded by
 * stateMutex_. Message boxes take the next scripted answer and are recorded for later inspection.
 * Work that leaves the object, such as logging a box or posting a size event, is done after the
 * mutex is released.
 */
#include "platform/os/nullwindowsystem.h"

#include "platform/os/oslog.h"

namespace platform {

// A second call fails and leaves the first window's title and size as they were.
bool NullWindowSystem::CreateMainWindow(const MainWindowDesc& desc) {
    std::lock_guard lock(stateMutex_);
    if (created_) {
        lastError_ = "the main window exists already";
        return false;
    }
    created_ = true;
    title_ = desc.title;
    width_ = desc.width;
    height_ = desc.height;
    return true;
}

MessageBoxAnswer NullWindowSystem::ShowMessageBox(std::string_view text, std::string_view caption,
                                                  MessageBoxType type) {
    MessageBoxAnswer answer = DefaultAnswer(type);
    {
        std::lock_guard lock(stateMutex_);
        // Scripted answers are used up in order and are not checked against the box type.
        if (!scriptedAnswers_.empty()) {
            answer = scriptedAnswers_.front();
            scriptedAnswers_.pop_front();
        }
        shownBoxes_.push_back({std::string(text), std::string(caption), type, answer});
    }
    // Outside the lock, so a log hook may query this object without deadlocking on stateMutex_.
    OsLog(UnseenMessageBoxLine(caption, text, answer));
    return answer;
}

void NullWindowSystem::QueueMessageBoxAnswer(MessageBoxAnswer answer) {
    std::lock_guard lock(stateMutex_);
    scriptedAnswers_.push_back(answer);
}

std::vector<NullWindowSystem::ShownMessageBox> NullWindowSystem::ShownMessageBoxes() const {
    std::lock_guard lock(stateMutex_);
    return shownBoxes_;
}

bool NullWindowSystem::WindowCreated() const {
    std::lock_guard lock(stateMutex_);
    return created_;
}

bool NullWindowSystem::WindowShown() const {
    std::lock_guard lock(stateMutex_);
    return windowShown_;
}

std::string NullWindowSystem::Title() const {
    std::lock_guard lock(stateMutex_);
    return title_;
}

int NullWindowSystem::ClientWidth() const {
    std::lock_guard lock(stateMutex_);
    return width_;
}

int NullWindowSystem::ClientHeight() const {
    std::lock_guard lock(stateMutex_);
    return height_;
}

void NullWindowSystem::CollectInput(bool block) {
    // There is no outside input to gather, so a call that may not block has nothing to do.
    if (block)
        WaitForQueued();
}

void NullWindowSystem::ShowNative() {
    std::lock_guard lock(stateMutex_);
    windowShown_ = true;
}

bool NullWindowSystem::SetClientSizeNative(int width, int height) {
    {
        std::lock_guard lock(stateMutex_);
        // Before the window is created a resize changes nothing and posts no event.
        if (!created_)
            return false;
        width_ = width;
        height_ = height;
    }
    PostEvent(WindowEvent::MakeSize(SizeKind::Restored, width, height));
    return true;
}

} // namespace platform
