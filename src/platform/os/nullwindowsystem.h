#pragma once
// The window system without a window: for tests and for runs that draw nothing. The loop delivers the events
// that a test injects, in the order they were injected, and serves requests exactly as the real window thread
// does; message boxes are answered from a script (or with their default answer) and never wait.
//
// RunMessageLoop waits (without a timer) until an event, a request or PostQuit arrives; a single-threaded test
// drives the loop with PumpPending instead.
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/os/windowsystem.h"

namespace platform {

class NullWindowSystem final : public WindowSystem {
public:
    struct ShownMessageBox {
        std::string text;
        std::string caption;
        MessageBoxType type;
        MessageBoxAnswer answer;
    };

    NullWindowSystem() = default;

    bool CreateMainWindow(const MainWindowDesc& desc) override;
    MessageBoxAnswer ShowMessageBox(std::string_view text, std::string_view caption, MessageBoxType type) override;
    void* NativeWindowHandle() const override { return nullptr; }

    // Any thread. An event delivered as given.
    void InjectEvent(const WindowEvent& event) { PostEvent(event); }
    // Any thread. A key press as the system reports one (Alt+F4 also queues Close).
    void InjectKeyDown(uint8_t virtualKey, uint8_t character, bool systemKey, bool leftOfOne = false) {
        PostKeyDown(virtualKey, character, systemKey, leftOfOne);
    }
    // The answer of the next message box; boxes beyond the script take their default answer.
    void QueueMessageBoxAnswer(MessageBoxAnswer answer);
    std::vector<ShownMessageBox> ShownMessageBoxes() const;

    bool WindowCreated() const;
    bool WindowShown() const;
    std::string Title() const;
    int ClientWidth() const;
    int ClientHeight() const;

protected:
    void CollectInput(bool block) override;
    void Wake() override {}
    void ShowNative() override;
    bool SetClientSizeNative(int width, int height) override;
    bool SetMouseCaptureNative(bool) override { return true; }

private:
    mutable std::mutex stateMutex_;
    bool created_ = false;
    bool windowShown_ = false;
    std::string title_;
    int width_ = 0;
    int height_ = 0;
    std::deque<MessageBoxAnswer> scriptedAnswers_;
    std::vector<ShownMessageBox> shownBoxes_;
};

} // namespace platform
