#pragma once
// The main window and the window thread: our layer in place of the Windows window, its message loop and the
// messages that the game thread sends to it.
//
// Threads. The thread that constructs the WindowSystem is the window thread (the process's main thread). It
// creates the main window, shows it and runs the message loop, which hands every window event to one handler,
// on this thread, in the order the events happened. The game thread reaches the window thread only through
// SendRequest, SetClientSize, PostClose and PostQuit; ShowMessageBox may be called on any thread.
//
// Requests. SendRequest runs a function on the window thread while the caller waits and returns its result:
// the render device's create, release, reset and lost-device test must run there. A request that the window
// thread can no longer serve (its loop has ended or is ending) fails at once instead of waiting for ever.
//
// Mouse capture. While the game wants it (a level is being flown) and the application is active, the mouse is
// held by the window: the pointer stays inside and its motion is reported without limit, as relative motion.
// It is let go when the game no longer wants it (menus, the console, pauses) and whenever the application loses
// the focus, and taken again when the focus comes back. Where no one sits at the window (the offscreen and dummy
// drivers) it is never taken.
//
// Backends, chosen once at start-up by CreateWindowSystem: SDL (a real window; with SDL_VIDEODRIVER=offscreen
// it needs no screen) and null (no window; a test injects the events, see nullwindowsystem.h). The loop takes
// every event off SDL's queue: other platform folders that need SDL's events (input) watch them with
// SDL_AddEventWatch.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "platform/os/messagebox.h"

namespace platform {

class WindowSystem;

enum class WindowEventType : uint8_t {
    FirstShow, // the window was shown for the first time: the engine starts its game thread here
    Size,      // restored, maximised or minimised
    Activate,  // the application became active or inactive
    Close,     // the user or the system asks to close (also Alt+F4 and PostClose)
    KeyDown,   // a key went down, also on auto-repeat
    Expose,    // the window's picture was lost (uncovered) and must be drawn again
};

enum class SizeKind : uint8_t { Restored, Maximized, Minimized };

struct WindowEvent {
    WindowEventType type = WindowEventType::Close;
    // Size: the new client area in pixels for Restored and Maximized (either may be 0, which the receiver
    // must not hand on as a back-buffer size); 0 by 0 for Minimized.
    SizeKind sizeKind = SizeKind::Restored;
    int width = 0;
    int height = 0;
    // Activate.
    bool active = false;
    // KeyDown: the Windows virtual-key code (virtualkeys.h), the character it types in Windows-1252 (0 when
    // none), whether Windows would call it a system key (Alt held, or F10), and whether it is the key left of 1
    // in the top row, told by its place on the keyboard whatever the layout labels it.
    uint8_t virtualKey = 0;
    uint8_t character = 0;
    bool systemKey = false;
    bool leftOfOne = false;

    static WindowEvent MakeFirstShow();
    static WindowEvent MakeSize(SizeKind kind, int width, int height);
    static WindowEvent MakeActivate(bool active);
    static WindowEvent MakeClose();
    static WindowEvent MakeExpose();
    static WindowEvent MakeKeyDown(uint8_t virtualKey, uint8_t character, bool systemKey, bool leftOfOne = false);
};

// Implemented by the engine's window procedure; called on the window thread only.
class WindowEventHandler {
public:
    virtual ~WindowEventHandler() = default;
    virtual void OnWindowEvent(WindowSystem& system, const WindowEvent& event) = 0;
};

struct MainWindowDesc {
    std::string title = "Varno v5.24";
    int width = 800;
    int height = 600;
    // An OpenGL window, for the GL device that draws into it.
    bool openGL = true;
    // Called on the window thread once the video system runs and before the window exists: the GL device
    // sets its framebuffer attributes here, as they must be known when the window is made.
    std::function<void()> beforeCreate;
};

class WindowSystem {
public:
    WindowSystem(const WindowSystem&) = delete;
    WindowSystem& operator=(const WindowSystem&) = delete;
    // Destroy it on the window thread once no other thread uses it (the game thread has been joined).
    virtual ~WindowSystem();

    // Window thread. Creates the main window, hidden: borderless, at the position the system chooses. False
    // when it cannot be created, with the reason in LastError().
    virtual bool CreateMainWindow(const MainWindowDesc& desc) = 0;

    // Window thread. Shows the main window and hides the mouse cursor over it. The first call queues the
    // FirstShow event, the first thing the loop delivers.
    void ShowMainWindow();

    // Window thread. Delivers window events and serves requests until PostQuit; returns PostQuit's exit code.
    // Requests still waiting when it returns fail, and every later one fails at once.
    int RunMessageLoop(WindowEventHandler& handler);

    // Window thread. Delivers the events and serves the requests that are waiting now, without waiting for
    // more; false once PostQuit has ended the loop. For tests that drive the loop step by step.
    bool PumpPending(WindowEventHandler& handler);

    // Any thread. Runs the request on the window thread and returns its result; on the window thread itself
    // it runs at once. False without running it when the loop has ended or PostQuit has been called.
    bool SendRequest(const std::function<bool()>& request);

    // Any thread but the window thread. Waits until the handler has been given every event of the input the
    // platform reported before the call (an input back end sees a key the moment it is reported, the handler only
    // once the loop reaches it). False when it could not: on the window thread, once the loop has ended or is
    // ending, or after `timeoutMs`.
    bool WaitForReportedInput(uint32_t timeoutMs);

    // Any thread. Queues a Close event, as the system's close does.
    void PostClose();

    // Any thread. Ends the message loop after the event or request being handled now.
    void PostQuit(int exitCode);

    // Any thread. Resizes the main window's client area on the window thread; a Size event follows.
    bool SetClientSize(int width, int height);

    // Any thread, cheap to call every frame: whether the game wants the mouse captured. The window thread takes
    // or lets go of it as the wish and the focus allow.
    void SetMouseCapture(bool wanted);
    // Any thread: whether the mouse is captured now.
    bool MouseCaptured() const { return captured_.load(); }

    // Any thread. Shows the system's message box (UTF-8 texts) and waits for the answer. Where no one can see
    // it (no screen, the offscreen driver, the null backend) it writes the box to the OS log and returns the
    // default answer at once.
    virtual MessageBoxAnswer ShowMessageBox(std::string_view text, std::string_view caption, MessageBoxType type) = 0;

    // The SDL_Window* of the main window, for the other platform folders (the GL device); null before
    // CreateMainWindow and with the null backend. Engine code must not look into it.
    virtual void* NativeWindowHandle() const = 0;

    bool IsWindowThread() const { return std::this_thread::get_id() == windowThread_; }
    bool LoopEnded() const;
    const std::string& LastError() const { return lastError_; }

protected:
    WindowSystem();

    // Any thread. Queue an event for the loop; dropped once the loop is ending.
    void PostEvent(const WindowEvent& event);
    // A key press as the system reports it: Alt+F4 also asks to close, after the key itself.
    void PostKeyDown(uint8_t virtualKey, uint8_t character, bool systemKey, bool leftOfOne = false);

    // Window thread: takes the platform's input and turns it into posted events; with block set, first waits
    // until there is some or Wake is called.
    virtual void CollectInput(bool block) = 0;
    // Any thread: makes a blocked CollectInput return.
    virtual void Wake() = 0;
    virtual void ShowNative() = 0;
    virtual bool SetClientSizeNative(int width, int height) = 0;
    // Window thread: takes (true) or lets go of the mouse; false when it cannot be taken.
    virtual bool SetMouseCaptureNative(bool on) = 0;

    // For a backend without input of its own: waits until an event or request is queued or quit is asked.
    void WaitForQueued();

    // Any thread: puts mark `serial` behind the input the platform has reported so far, to be posted (PostInputMark)
    // once everything before it has been. A backend whose input is posted as it is reported posts it at once.
    virtual void QueueInputMark(uint64_t serial) { PostInputMark(serial); }
    // Any thread: queues the mark behind every event posted until now; the loop passes it on in its turn.
    void PostInputMark(uint64_t serial);

    std::string lastError_;

private:
    struct Request {
        const std::function<bool()>* function = nullptr;
        bool done = false;
        bool result = false;
    };
    struct Item {
        WindowEvent event;
        Request* request = nullptr;
        bool captureChanged = false; // the game's wish for the mouse changed
        uint64_t inputMark = 0;      // a mark of WaitForReportedInput (0: none)
    };

    void DispatchQueued(WindowEventHandler& handler);
    // Window thread: brings the capture in line with the wish and the focus.
    void ApplyMouseCapture();
    void EndLoop();

    const std::thread::id windowThread_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Item> queue_;
    bool quitRequested_ = false;
    bool ended_ = false;
    bool shown_ = false;
    int exitCode_ = 0;
    bool captureWanted_ = false; // guarded by mutex_
    bool focused_ = false;       // window thread: the last Activate event said active
    std::atomic<bool> captured_{false};
    // The marks of WaitForReportedInput: the last one handed out and the last one the loop reached (mutex_).
    uint64_t inputMarksAsked_ = 0;
    uint64_t inputMarksPassed_ = 0;
};

// The backend for this run: null for tests and runs without a window, else SDL. Called once, on the thread
// that will be the window thread.
std::unique_ptr<WindowSystem> CreateWindowSystem(bool null);

} // namespace platform
