#include "app/console.h"

#include "app/codepage.h"
#include "core/classdescriptor.h"
#include "core/classlist.h"
#include "core/objmanager.h"
#include "core/tclmanager.h"
#include "platform/os/virtualkeys.h"

namespace app {
namespace {


// A line may delete the console itself ("delete /sys/console"); its handle slot is then cleared for good.
bool StillExists(const core::CBase* object, uint32_t handle) {
    core::CObjManager* kernel = core::GetObjManager();
    return handle == 0 || kernel == nullptr || kernel->GetObjectByHandle(handle) == object;
}

int KeyOfVirtualKey(uint8_t virtualKey) {
    switch (virtualKey) {
    case platform::VK_UP:
        return CConsole::KeyUp;
    case platform::VK_DOWN:
        return CConsole::KeyDown;
    case platform::VK_LEFT:
        return CConsole::KeyLeft;
    case platform::VK_RIGHT:
        return CConsole::KeyRight;
    case platform::VK_DELETE:
        return CConsole::KeyDelete;
    case platform::VK_HOME:
        return CConsole::KeyHome;
    case platform::VK_END:
        return CConsole::KeyEnd;
    default:
        return 0;
    }
}

} // namespace


CConsole::CConsole() {
    HoldForEngine();
    GetPrompt();
    ResetLine({});
}

bool CConsole::Init() {
    device_ = GetConsoleDevice();
    return CBase::Init();
}

bool CConsole::Show() {
    // A device that has gone since Init is no longer the installed one.
    if (device_ == nullptr || device_ != GetConsoleDevice() || !device_->CanDraw())
        return false;
    visible_ = true;
    return true;
}

void CConsole::Hide() {
    visible_ = false;
}

const std::string& CConsole::GetPrompt() {
    core::CObjManager* kernel = core::GetObjManager();
    if (kernel != nullptr && kernel->GetCurrent() != nullptr)
        prompt_ = kernel->GetCurrent()->GetFullName().substr(0, MaxPromptLength);
    return prompt_;
}

std::string_view CConsole::GetInputText() const {
    return std::string_view(editLine_).substr(std::min(InputStart(), editLine_.size()));
}

void CConsole::ResetLine(std::string_view text) {
    editLine_ = prompt_;
    editLine_ += '>';
    editLine_.append(text);
    cursor_ = editLine_.size();
}

void CConsole::AppendOutput(std::string_view text) {
    while (!text.empty()) {
        size_t end = text.find('\n');
        output_.emplace_back(text.substr(0, end));
        if (output_.size() > MaxOutputLines)
            output_.pop_front();
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
}

bool CConsole::Execute(std::string_view line) {
    if (line.empty())
        return false;
    core::CTclManager* tcl = core::GetTclManager();
    if (tcl == nullptr || !tcl->HasInterpreter()) {
        AppendOutput("no interpreter");
        return false;
    }
    // Typed bytes are Windows-1252; the interpreter reads UTF-8.
    core::CTclObjRef script = core::CTclObjRef::FromText(Windows1252ToUtf8(line));
    uint32_t handle = GetHandle();
    // What the player types is the player's own doing: a match pays nothing of it.
    core::CTclManager::PlayerDirect direct(tcl);
    bool ok = tcl->EvalScript(&script, 0);
    // The result comes back in UTF-8; the console's font shows Windows-1252.
    if (StillExists(this, handle))
        AppendOutput(Utf8ToWindows1252(tcl->GetResultText()));
    return ok;
}

void CConsole::HandleKeyEvent(const KeyEvent& event) {
    // The key left of 1 opens and closes the console on every layout, whatever it types: on some it is a dead
    // key that types nothing until the next key, on others it types another character than '^'.
    if (event.leftOfOne != 0) {
        HandleKey(KeyToggle, false);
        return;
    }
    if (int key = KeyOfVirtualKey(event.virtualKey))
        HandleKey(key, false);
    if (event.character != 0)
        HandleKey(static_cast<int8_t>(event.character), event.force != 0);
}

void CConsole::HandleKey(int key, bool force) {
    if (key == KeyToggle) {
        if (visible_)
            Hide();
        else
            Show();
        return;
    }
    if (!visible_ && !force)
        return;
    const size_t start = InputStart();
    const size_t end = editLine_.size();
    switch (key) {
    case KeyBackspace:
        if (cursor_ > start)
            editLine_.erase(--cursor_, 1);
        break;
    case KeyEnter: {
        std::string text(GetInputText());
        if (!text.empty() && (history_.Empty() || history_.At(0) != text))
            history_.Push(text);
        historyPos_ = 0;
        uint32_t handle = GetHandle();
        Execute(text);
        if (!StillExists(this, handle))
            return;
        // The line may have changed the current object.
        GetPrompt();
        ResetLine({});
        break;
    }
    case KeyUp:
        if (!history_.Empty()) {
            if (historyPos_ < history_.Size())
                ++historyPos_;
            ResetLine(history_.At(historyPos_ - 1));
        }
        break;
    case KeyDown:
        if (historyPos_ > 0)
            --historyPos_;
        ResetLine(historyPos_ == 0 ? std::string_view() : std::string_view(history_.At(historyPos_ - 1)));
        break;
    case KeyLeft:
        if (cursor_ > start)
            --cursor_;
        break;
    case KeyRight:
        if (cursor_ < end)
            ++cursor_;
        break;
    case KeyDelete:
        if (cursor_ < end)
            editLine_.erase(cursor_, 1);
        break;
    case KeyHome:
        cursor_ = start;
        break;
    case KeyEnd:
        cursor_ = end;
        break;
    default:
        if (key > 127)
            break;
        // Characters beyond the line's length are dropped without notice.
        if (editLine_.size() < MaxLineLength) {
            editLine_.insert(cursor_, 1, static_cast<char>(key));
            ++cursor_;
        }
        break;
    }
}

} // namespace app
