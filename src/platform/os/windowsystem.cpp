/*
 * Runs the window thread's loop over one queue in which window events, requests from other
 * threads, capture changes and input marks wait in a single order. A thread that adds an item does
 * so under mutex_, then notifies changed_ and calls Wake, so that a loop blocked in CollectInput
 * returns and DispatchQueued can drain the queue. Answers go back the same way: the loop writes
 * them under mutex_ and notifies changed_ for the waiting caller. Once quitRequested_ or ended_ is
 * set nothing more is queued, and EndLoop fails the requests still waiting.
 */
#include "platform/os/windowsystem.h"

#include <algorithm>
#include <chrono>

#include "platform/os/nullwindowsystem.h"
#include "platform/os/sdlwindowsystem.h"
#include "platform/os/virtualkeys.h"

namespace platform {

WindowEvent WindowEvent::MakeFirstShow() {
    WindowEvent e;
    e.type = WindowEventType::FirstShow;
    return e;
}

WindowEvent WindowEvent::MakeSize(SizeKind kind, int width, int height) {
    WindowEvent e;
    e.type = WindowEventType::Size;
    e.sizeKind = kind;
    e.width = width;
    e.height = height;
    return e;
}

WindowEvent WindowEvent::MakeActivate(bool active) {
    WindowEvent e;
    e.type = WindowEventType::Activate;
    e.active = active;
    return e;
}

WindowEvent WindowEvent::MakeClose() {
    WindowEvent e;
    e.type = WindowEventType::Close;
    return e;
}

WindowEvent WindowEvent::MakeExpose() {
    WindowEvent e;
    e.type = WindowEventType::Expose;
    return e;
}

WindowEvent WindowEvent::MakeKeyDown(uint8_t virtualKey, uint8_t character, bool systemKey, bool leftOfOne) {
    WindowEvent e;
    e.type = WindowEventType::KeyDown;
    e.virtualKey = virtualKey;
    e.character = character;
    e.systemKey = systemKey;
    e.leftOfOne = leftOfOne;
    return e;
}

WindowSystem::WindowSystem() : windowThread_(std::this_thread::get_id()) {}

// The backend's part of the object is already gone here, so EndLoop must keep to this class's own
// members and call none of the virtual methods.
WindowSystem::~WindowSystem() {
    EndLoop();
}

void WindowSystem::ShowMainWindow() {
    ShowNative();
    if (!shown_) {
        shown_ = true;
        PostEvent(WindowEvent::MakeFirstShow());
    }
}

int WindowSystem::RunMessageLoop(WindowEventHandler& handler) {
    for (;;) {
        // Draining comes before the first blocking wait, so events queued before the loop started,
        // such as FirstShow, do not have to wait for new input.
        DispatchQueued(handler);
        {
            std::lock_guard lock(mutex_);
            if (quitRequested_ || ended_)
                break;
        }
        CollectInput(true);
    }
    EndLoop();
    std::lock_guard lock(mutex_);
    return exitCode_;
}

bool WindowSystem::PumpPending(WindowEventHandler& handler) {
    if (LoopEnded())
        return false;
    // Collecting first lets input that has already arrived reach the handler in this same call.
    CollectInput(false);
    DispatchQueued(handler);
    {
        std::lock_guard lock(mutex_);
        if (!quitRequested_)
            return true;
    }
    EndLoop();
    return false;
}

void WindowSystem::DispatchQueued(WindowEventHandler& handler) {
    for (;;) {
        Item item;
        {
            std::lock_guard lock(mutex_);
            // Tested again for each item: when a handler calls PostQuit, the items behind it are
            // not delivered. The lock is dropped before the item is handled, so handlers may post
            // events or quit without deadlock.
            if (quitRequested_ || ended_ || queue_.empty())
                return;
            item = queue_.front();
            queue_.pop_front();
        }
        if (item.captureChanged) {
            ApplyMouseCapture();
        } else if (item.inputMark != 0) {
            {
                std::lock_guard lock(mutex_);
                // Serials are handed out and queued under separate locks, so mark 2 can arrive
                // before mark 1. Taking the maximum keeps the count at 2 when 1 follows.
                inputMarksPassed_ = std::max(inputMarksPassed_, item.inputMark);
            }
            changed_.notify_all();
        } else if (item.request) {
            bool result = (*item.request->function)();
            {
                std::lock_guard lock(mutex_);
                item.request->result = result;
                // The Request lives on the waiting caller's stack. Once done is set and the lock
                // released, that caller may return, so item.request must not be touched after this
                // block.
                item.request->done = true;
            }
            changed_.notify_all();
        } else {
            if (item.event.type == WindowEventType::Activate) {
                focused_ = item.event.active;
                ApplyMouseCapture();
            }
            handler.OnWindowEvent(*this, item.event);
        }
    }
}

void WindowSystem::ApplyMouseCapture() {
    bool wanted;
    {
        std::lock_guard lock(mutex_);
        wanted = captureWanted_;
    }
    const bool on = wanted && focused_;
    if (on == captured_.load())
        return;
    // Letting go always counts as done: the game must never think it still holds the mouse.
    if (SetMouseCaptureNative(on) || !on)
        captured_ = on;
}

void WindowSystem::SetMouseCapture(bool wanted) {
    {
        std::lock_guard lock(mutex_);
        if (quitRequested_ || ended_ || wanted == captureWanted_)
            return;
        captureWanted_ = wanted;
        Item item;
        // The item carries no value, as ApplyMouseCapture reads the latest wish. After a quick
        // true and false, the first item may already see false and the second then changes
        // nothing.
        item.captureChanged = true;
        queue_.push_back(item);
    }
    changed_.notify_all();
    Wake();
}

void WindowSystem::EndLoop() {
    {
        std::lock_guard lock(mutex_);
        // Set under the same lock that fails the queue: a SendRequest either sees ended_ or
        // already has its item here to be failed, so none is left waiting.
        ended_ = true;
        for (Item& item : queue_) {
            if (item.request) {
                item.request->result = false;
                item.request->done = true;
            }
        }
        queue_.clear();
    }
    changed_.notify_all();
}

bool WindowSystem::LoopEnded() const {
    std::lock_guard lock(mutex_);
    return ended_;
}

bool WindowSystem::SendRequest(const std::function<bool()>& request) {
    if (IsWindowThread())
        return request();
    Request r;
    r.function = &request;
    std::unique_lock lock(mutex_);
    if (quitRequested_ || ended_)
        return false;
    Item item;
    item.request = &r;
    queue_.push_back(item);
    lock.unlock();
    changed_.notify_all();
    Wake();
    lock.lock();
    // This wait needs no test for quit, because a queued request is finished either by
    // DispatchQueued or by EndLoop. Leaving earlier would leave the queue pointing at a dead
    // Request.
    changed_.wait(lock, [&] { return r.done; });
    return r.result;
}

bool WindowSystem::WaitForReportedInput(uint32_t timeoutMs) {
    if (IsWindowThread())
        return false;
    uint64_t serial = 0;
    {
        std::lock_guard lock(mutex_);
        if (quitRequested_ || ended_)
            return false;
        serial = ++inputMarksAsked_;
    }
    QueueInputMark(serial);
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                      [&] { return inputMarksPassed_ >= serial || quitRequested_ || ended_; });
    return inputMarksPassed_ >= serial;
}

void WindowSystem::PostInputMark(uint64_t serial) {
    {
        std::lock_guard lock(mutex_);
        if (quitRequested_ || ended_)
            return;
        Item item;
        item.inputMark = serial;
        queue_.push_back(item);
    }
    changed_.notify_all();
    Wake();
}

void WindowSystem::PostEvent(const WindowEvent& event) {
    {
        std::lock_guard lock(mutex_);
        if (quitRequested_ || ended_)
            return;
        Item item;
        item.event = event;
        queue_.push_back(item);
    }
    changed_.notify_all();
    Wake();
}

void WindowSystem::PostKeyDown(uint8_t virtualKey, uint8_t character, bool systemKey, bool leftOfOne) {
    PostEvent(WindowEvent::MakeKeyDown(virtualKey, character, systemKey, leftOfOne));
    if (systemKey && virtualKey == VK_F4)
        PostEvent(WindowEvent::MakeClose());
}

void WindowSystem::PostClose() {
    PostEvent(WindowEvent::MakeClose());
}

void WindowSystem::PostQuit(int exitCode) {
    {
        std::lock_guard lock(mutex_);
        // The first call wins: a later one cannot change the exit code.
        if (quitRequested_ || ended_)
            return;
        quitRequested_ = true;
        exitCode_ = exitCode;
    }
    changed_.notify_all();
    Wake();
}

bool WindowSystem::SetClientSize(int width, int height) {
    if (width <= 0 || height <= 0)
        return false;
    return SendRequest([&] { return SetClientSizeNative(width, height); });
}

void WindowSystem::WaitForQueued() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !queue_.empty() || quitRequested_ || ended_; });
}

std::unique_ptr<WindowSystem> CreateWindowSystem(bool null) {
    if (null)
        return std::make_unique<NullWindowSystem>();
    return std::make_unique<SdlWindowSystem>();
}

} // namespace platform
