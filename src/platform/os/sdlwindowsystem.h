#pragma once
// The real window system: one SDL window on the window thread. Created through CreateWindowSystem; platform
// code only. SDL's video system is started by CreateMainWindow and stopped by the destructor.
#include <atomic>
#include <cstdint>
#include <string_view>

#include "platform/os/windowsystem.h"

union SDL_Event;
struct SDL_Window;

namespace platform {

// Whether the mouse may be captured under the named video driver: not under "offscreen" or "dummy" (in any
// case), whose window no one sits at.
bool VideoDriverCanCaptureMouse(std::string_view driver);

// Where a window of w x h goes on a desktop area (x, y, width, height): centred, and never beyond the area's left
// or top edge, so a window as large as the desktop covers it and a larger one keeps its top-left corner on it.
struct WindowPlace {
    int x = 0;
    int y = 0;
};
WindowPlace CentredInside(int areaX, int areaY, int areaWidth, int areaHeight, int width, int height);

class SdlWindowSystem final : public WindowSystem {
public:
    SdlWindowSystem() = default;
    ~SdlWindowSystem() override;

    bool CreateMainWindow(const MainWindowDesc& desc) override;
    MessageBoxAnswer ShowMessageBox(std::string_view text, std::string_view caption, MessageBoxType type) override;
    void* NativeWindowHandle() const override { return window_; }

protected:
    void CollectInput(bool block) override;
    void Wake() override;
    void ShowNative() override;
    bool SetClientSizeNative(int width, int height) override;
    bool SetMouseCaptureNative(bool on) override;
    // Pushed into SDL's queue behind the events reported so far (the input back end has seen each of them then);
    // the loop posts it once it has translated those.
    void QueueInputMark(uint64_t serial) override;

private:
    void Translate(const SDL_Event& event);
    void TranslateWindowEvent(const SDL_Event& event);
    void TranslateKeyDown(const SDL_Event& event);

    SDL_Window* window_ = nullptr;
    // Written by the window thread, read by Wake on any thread: the event type is stored before the video system is
    // marked started, so a Wake that finds it started finds the type too.
    std::atomic<bool> videoStarted_{false};
    std::atomic<uint32_t> wakeEventType_{0};
    int lastActive_ = -1; // -1 before the first activation change
};

} // namespace platform
