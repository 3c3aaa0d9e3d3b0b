#include "app/messagebox.h"

#include "app/codepage.h"
#include "app/interfaces.h"
#include "app/messages.h"
#include "app/services.h"
#include "core/log.h"
#include "core/tclmanager.h"
#include "platform/os/windowsystem.h"

namespace app {
namespace {

void PlaySound(int index) {
    if (ISoundManager* sound = GetSoundManager())
        sound->PlaySystemSound(index, 0.0f, false);
}

// The label of the button that answered, in the current language, without the blanks that pad it.
std::string AnswerLabel(int type, bool positive) {
    const int label = type == 3 ? (positive ? 17 : 18) : type == 2 && !positive ? 20 : 19;
    std::string_view text = GetLocalizedMessage(label);
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return Windows1252ToUtf8(std::string(text));
}

// The keyboard is the box's from before it is shown until it has its answer (IInputManager::KeysForBox).
class KeysTaken {
public:
    KeysTaken() : input_(GetInputManager()) {
        if (input_ != nullptr)
            input_->KeysForBox(true);
    }
    ~KeysTaken() {
        if (input_ != nullptr)
            input_->KeysForBox(false);
    }
    KeysTaken(const KeysTaken&) = delete;
    KeysTaken& operator=(const KeysTaken&) = delete;

private:
    IInputManager* input_;
};

} // namespace

void CMessageBox::Setup(int number, const char* argumentText, const char* captionText, int boxType) {
    *this = CMessageBox();
    messageNumber = number;
    type = boxType;
    if (argumentText != nullptr)
        argument = argumentText;
    if (captionText != nullptr)
        caption = captionText;
    if (type == 1 || type == 2)
        focus = 1;
    else if (type == 3)
        focus = 2;
}

std::string CMessageBox::ComposeText() const {
    if (messageNumber == 0)
        return argument;
    return std::string(GetLocalizedMessage(messageNumber));
}

bool CMessageBox::Show(std::string_view argumentText, std::string_view captionText, int boxType) {
    if (!argumentText.empty())
        argument.assign(argumentText);
    if (!captionText.empty())
        caption.assign(captionText);
    type = boxType;
    if (type == 1 || type == 2)
        focus = 1;
    else if (type == 3)
        focus = 2;
    std::string text = ComposeText();
    // Code from another machine waits for no player: what the box says goes to the log, it takes no answer, and the
    // command that caused it fails.
    if (core::CTclManager* tcl = core::GetTclManager();
        tcl != nullptr && !tcl->MayWaitForPlayer("message box: " + Windows1252ToUtf8(text)))
        return false;
    // A script of this machine's that shows the box waits for the player meanwhile, which is no time of its own.
    core::CTclManager::PlayerWait waiting;
    bool positive = true; // nobody can answer without a window: the first button (OK or Yes), as every unseen box
    {
        const KeysTaken keys;
        // Every box is in the log too, whoever shows it: a headless run still tells what the player would have
        // seen. The box has the keyboard by now: a key pressed after this line can answer it.
        core::LogPrintf(core::LogLevel::Info, "message box: %s", Windows1252ToUtf8(text).c_str());
        if (IMessageBoxPresenter* presenter = GetMessageBoxPresenter();
            presenter != nullptr && presenter->CanPresent()) {
            positive = presenter->Present(*this) == 1;
        } else if (platform::WindowSystem* windowSystem = GetWindowSystem()) {
            platform::MessageBoxType systemType = type == 2   ? platform::MessageBoxType::OkCancel
                                                  : type == 3 ? platform::MessageBoxType::YesNo
                                                              : platform::MessageBoxType::Ok;
            positive = platform::IsPositive(
                windowSystem->ShowMessageBox(Windows1252ToUtf8(text), Windows1252ToUtf8(caption), systemType));
        }
    }
    // Logged once the keyboard is back: a key pressed after this line reaches what comes after the box.
    core::LogPrintf(core::LogLevel::Info, "message box answered: %s", AnswerLabel(type, positive).c_str());
    return positive;
}

int CMessageBox::UpdateInput(uint32_t currentActions, uint32_t previousActions) {
    blinkPhase += 0.033333335f;
    while (blinkPhase > 2.0f)
        blinkPhase -= 2.0f;
    auto pressed = [&](uint32_t bit) { return (currentActions & bit) != 0 && (previousActions & bit) == 0; };
    if (type == 2 || type == 3) {
        if (pressed(ActionLeft) && focus == 2) {
            PlaySound(0);
            focus = 1;
        }
        if (pressed(ActionRight) && focus == 1) {
            PlaySound(0);
            focus = 2;
        }
    }
    if (!pressed(ActionEnter))
        return 0;
    return Confirm(focus);
}

int CMessageBox::Confirm(int button) {
    focus = button;
    PlaySound(focus == 1 ? 1 : 2);
    return focus;
}

bool ShowMessage(int number, std::string_view argument, int boxType, std::string_view caption) {
    CMessageBox box;
    box.Setup(number, nullptr, nullptr, boxType);
    return box.Show(argument, caption, boxType);
}

uint32_t ColorLerp(uint32_t c0, uint32_t c1, uint32_t weight) {
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        uint32_t a = (c0 >> shift) & 0xFF;
        uint32_t b = (c1 >> shift) & 0xFF;
        result |= (((a * (255 - weight) + b * weight) >> 8) & 0xFF) << shift;
    }
    return result;
}

} // namespace app
