#pragma once
// An input manager for tests of the areas below the media area: it plays back one action mask per input step
// (and, when given, the pad buttons pressed and the device buttons that went down in each step), queues the key
// presses it is given, and names keys by a table the test fills. The sticks and the device's axes hold what the
// test sets. The masks stand for keys: a step taken while the keys are ignored has nothing pressed.
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/interfaces.h"

namespace testsupport {

class FakeInputManager final : public app::IInputManager {
public:
    FakeInputManager() = default;
    // `held`: the mask of the step before the first one.
    explicit FakeInputManager(std::vector<uint32_t> masks, uint32_t held = 0)
        : masks_(std::move(masks)), current_(held) {}

    bool InitInput(platform::WindowSystem*) override { return true; }
    int Update(float) override {
        previous_ = current_;
        current_ = step_ < masks_.size() && !keysIgnored ? masks_[step_] : 0;
        padPressed_ = step_ < padSteps.size() ? padSteps[step_] : 0;
        deviceDown_ = step_ < deviceButtonSteps.size() ? deviceButtonSteps[step_] : 0;
        ++step_;
        if (onStep)
            onStep(step_);
        return 0;
    }
    void SetInactive(bool inactive) override { inactive_ = inactive; }
    void Acquire() override { ++acquires_; }
    void Unacquire() override { ++unacquires_; }
    bool ChangeDevice(const std::string&) override { return true; }
    bool CanBePressed() const override { return pressable; }
    void SetMouseCapture(bool wanted) override { captureWishes.push_back(wanted); }
    void IgnoreKeys(bool on) override { keysIgnored = on; }
    uint32_t CurrentActions() const override { return current_; }
    uint32_t PreviousActions() const override { return previous_; }
    void PushKeyEvent(const app::KeyEvent& event) override { keys_.push_back(event); }
    bool PopKeyEvent(app::KeyEvent& event) override {
        if (keys_.empty())
            return false;
        event = keys_.front();
        keys_.pop_front();
        return true;
    }
    char32_t ScanCodeToAscii(int scanCode) const override {
        auto it = characters.find(scanCode);
        return it == characters.end() ? 0 : it->second;
    }
    float GetStickAxis(int axis) const override {
        return axis >= 0 && axis < 4 ? sticks[static_cast<size_t>(axis)] : 0.0f;
    }
    int GetDeviceAxis(int code) const override {
        return code >= 4096 && code < 4104 ? deviceAxes[static_cast<size_t>(code - 4096)] : 0;
    }
    bool AnalogButtonPressed(int button) const override {
        return button >= 0 && button < 8 && (padPressed_ >> button & 1u) != 0;
    }
    bool DeviceButtonWentDown(int button) const override {
        return button >= 0 && button < 16 && (deviceDown_ >> button & 1u) != 0;
    }
    bool PointerPosition(int& x, int& y) const override {
        if (!pointer)
            return false;
        x = (*pointer)[0];
        y = (*pointer)[1];
        return true;
    }
    // Appends steps to play back after the ones given so far.
    void AddSteps(const std::vector<uint32_t>& masks) {
        if (masks_.size() < step_)
            masks_.resize(step_, 0); // the steps played past the end had nothing pressed
        masks_.insert(masks_.end(), masks.begin(), masks.end());
    }

    bool keysIgnored = false;
    size_t Steps() const { return step_; }
    bool Inactive() const { return inactive_; }
    int Acquires() const { return acquires_; }
    int Unacquires() const { return unacquires_; }
    size_t QueuedKeys() const { return keys_.size(); }

    std::map<int, char32_t> characters;
    // False plays a run without input devices.
    bool pressable = true;
    // Per step: bit n set when analog pad button n was pressed, or device button n went down, in that step.
    std::vector<uint32_t> padSteps;
    std::vector<uint32_t> deviceButtonSteps;
    std::array<float, 4> sticks{};
    std::array<int, 8> deviceAxes{};
    // Where the mouse's pointer is, on the back buffer; none while a game controller is the current device.
    std::optional<std::array<int, 2>> pointer;
    // Called after every step with the number of steps taken so far.
    std::function<void(size_t)> onStep;
    // Every wish for the mouse capture, in order.
    std::vector<bool> captureWishes;

private:
    std::vector<uint32_t> masks_;
    size_t step_ = 0;
    uint32_t current_ = 0;
    uint32_t previous_ = 0;
    uint32_t padPressed_ = 0;
    uint32_t deviceDown_ = 0;
    bool inactive_ = false;
    int acquires_ = 0;
    int unacquires_ = 0;
    std::deque<app::KeyEvent> keys_;
};

} // namespace testsupport
