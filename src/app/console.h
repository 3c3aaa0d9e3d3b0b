#pragma once
// CConsole ("cconsole", the one object "/sys/console"): a line editor for Tcl commands inside the running game.
// '^' opens and closes it; while it is open, typed characters edit one input line (the current object's path
// as the prompt, ">", then the text, at most 159 characters in all), Enter evaluates the text in the engine's
// interpreter, and Up and Down step through the last 10 lines entered. The result of each line, or its error,
// is kept as output lines for the display.
//
// The console only opens while the render device can draw it; the device makes itself known through
// app::GetConsoleDevice(), and Init takes it. Everything the display needs (shown flag, edit line, cursor, output) is
// readable here, so drawing does not change the editor. Game thread only.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "app/boundedstringqueue.h"
#include "app/keyevent.h"
#include "app/services.h"
#include "core/base.h"
#include "core/commandprototype.h"

namespace app {

// What the console asks of the render device, which attaches itself to app::consoleDeviceSlot while it exists.
class IConsoleDevice {
public:
    virtual ~IConsoleDevice() = default;
    // True while the device exists and can draw.
    virtual bool CanDraw() const = 0;
};


class CConsole : public core::CBase {
public:
    static constexpr size_t HistorySize = 10;
    static constexpr size_t MaxLineLength = 159; // prompt, ">" and text
    static constexpr size_t MaxPromptLength = 255;
    static constexpr size_t MaxOutputLines = 32;

    // The codes HandleKey understands besides printable characters.
    enum Key : int {
        KeyBackspace = 8,
        KeyEnter = 13,
        KeyToggle = 94, // '^'
        KeyUp = 259,
        KeyDown = 260,
        KeyLeft = 261,
        KeyRight = 262,
        KeyDelete = 263,
        KeyHome = 264,
        KeyEnd = 265,
    };

    // Becomes the process-wide console: hidden, empty history, an empty line after the current object's path.
    CConsole();
    ~CConsole() override = default;

    // Takes the render device from app::GetConsoleDevice(), then fires "init".
    bool Init() override;

    // Opens the console; false (and nothing changes) while there is no device that can draw.
    bool Show();
    void Hide();
    bool IsVisible() const { return visible_; }

    // Evaluates a non-empty line (Windows-1252, as typed) in the interpreter and appends its result or error
    // to the output lines. False when the line failed or was empty.
    bool Execute(std::string_view line);

    // Translates a key event from the window thread into key codes; the key left of 1 toggles the console.
    void HandleKeyEvent(const KeyEvent& event);
    // Edits the line. Every key but '^' is ignored while hidden, unless force is set. Characters are bytes:
    // negative codes are the bytes 128..255.
    void HandleKey(int key, bool force);

    // Takes the current object's path (at most 255 characters) as the prompt; keeps the old one when there is
    // no object manager.
    const std::string& GetPrompt();

    // The whole input line: prompt, ">" and the typed text.
    const std::string& GetEditLine() const { return editLine_; }
    // The index in the edit line where the next character goes.
    size_t GetCursor() const { return cursor_; }
    // The typed text alone.
    std::string_view GetInputText() const;
    const BoundedStringQueue& GetHistory() const { return history_; }
    // 0 while a new line is edited, k while the k-th newest history entry is in the line.
    size_t GetHistoryPos() const { return historyPos_; }
    // The newest output line last.
    const std::deque<std::string>& GetOutput() const { return output_; }

    static inline core::CClassDescriptor* Descriptor = nullptr;
    static core::CommandTable Commands();

private:
    size_t InputStart() const { return prompt_.size() + 1; }
    void ResetLine(std::string_view text);
    void AppendOutput(std::string_view text);

    bool visible_ = false;
    IConsoleDevice* device_ = nullptr;
    BoundedStringQueue history_{true, HistorySize};
    std::string editLine_;
    size_t cursor_ = 0;
    size_t historyPos_ = 0;
    std::string prompt_;
    std::deque<std::string> output_;

    // In its slot for its whole life; declared last, so it leaves it before any member goes.
    core::ServiceAttachment<CConsole> attached_{consoleSlot, this};
};


} // namespace app
