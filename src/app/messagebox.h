#pragma once
// CMessageBox: every message the user sees outside the scripted menus. Its text is looked up by number in the
// localized tables; message 0 shows the text passed in instead. Once a render device exists the game draws the
// box itself over the current picture and takes the answer from the keyboard or a click (IMessageBoxPresenter); the
// start-up checks run before that, so they fall back to the system's message box. With nobody to see it (a
// headless run) the text goes to the log and the default answer is taken, so a server never stalls on a box. A box
// that code from another machine causes is not waited for either: its text goes to the log, Show answers false (no,
// cancel) and the command under way fails.
#include <cstdint>
#include <string>
#include <string_view>

namespace app {

class CMessageBox;

// Draws a box in the game and waits for its answer; implemented by the rendering once the device exists.
class IMessageBoxPresenter {
public:
    virtual ~IMessageBoxPresenter() = default;
    // False when the device is not ready to draw (the system box is used then).
    virtual bool CanPresent() const = 0;
    // Runs frames with the box until it is answered; returns the focus (1 left, 2 right) at confirmation.
    virtual int Present(CMessageBox& box) = 0;
    // Draws one frame with the box over the current picture and returns at once: no answer, no sound. For
    // boxes that report on work the game thread is doing meanwhile.
    virtual void DrawOnce(CMessageBox& /*box*/) {}
};

class CMessageBox {
public:
    static constexpr const char* DefaultCaption = "Varno v5.24";

    CMessageBox() = default;
    explicit CMessageBox(std::string argumentText) : argument(std::move(argumentText)) {}

    void Setup(int number, const char* argumentText, const char* captionText, int boxType);

    // Shows the box and waits; true for OK or Yes. An empty argument or caption keeps the one the box has. False at
    // once, the text logged, while code from another machine runs.
    bool Show(std::string_view argumentText, std::string_view captionText, int boxType);

    // The box's text: the argument for message 0, else the message of the current language (Windows-1252).
    std::string ComposeText() const;

    // One input step of the drawn box: advances the blink, moves the focus with Left and Right, and returns
    // the focus when Enter was pressed (0 while unanswered). The masks are this and the previous step's.
    int UpdateInput(uint32_t currentActions, uint32_t previousActions);
    // Answers with button 1 (left) or 2 (right), as Enter on it would: the focus moves there and the answer's
    // sound plays; returns the button.
    int Confirm(int button);

    std::string argument;
    std::string caption;
    int32_t messageNumber = 0;
    int32_t type = 0; // 0 no buttons, 1 OK, 2 OK/Cancel, 3 Yes/No
    int32_t focus = 0;
    float blinkPhase = 0.0f;
    bool translucent = false;
    bool firstFrame = true;
};

// Shows message `number`, or `argument` as the text for 0, and waits for the answer.
bool ShowMessage(int number, std::string_view argument = {}, int boxType = 1,
                 std::string_view caption = CMessageBox::DefaultCaption);

// Interpolates two ARGB colours channel by channel with an 8-bit weight: (c0 * (255 - w) + c1 * w) >> 8.
uint32_t ColorLerp(uint32_t c0, uint32_t c1, uint32_t weight);

} // namespace app
