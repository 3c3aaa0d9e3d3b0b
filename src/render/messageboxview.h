#pragma once
// The game's own drawing of a message box (app::CMessageBox) over the current picture, and the wait for its
// answer. The render device owns one and installs it as the message-box presenter while it exists; until the
// device is ready the boxes fall back to the system's own. Each frame of the box draws the picture under it anew:
// over the menu the menu draws itself, without its own pointer (app::IMenuManager::DrawBehindMessageBox); elsewhere
// (a level, the loading screen, a video) the picture that was on the screen when the box came is kept
// (keptpicture.h) and drawn again.
//
// The answer comes from the input manager's action masks (Enter confirms, Left and Right move the focus), or from
// the pointer: a click on a button (pressed and released over it) answers with that button, and the box draws the
// one pointer while the mouse is the current device (the system's own is hidden over the game's window). Each step
// draws a frame, updates the input, sleeps 20 ms on the engine clock (a fake one in tests) and reads the masks. Without
// an input manager nobody can answer: one frame is drawn and the box takes the answer every unseen box takes (the left
// button). A quit request (core::IEngineHooks) ends the wait at the next step with the right button of a two-button
// box. Game thread only.
#include <cstdint>

#include "app/messagebox.h"

namespace render {

// The colours of the game's drawn panels: the message box and the level's pause panel share them. The texts are
// light on the dark panel and on the blue title bar, so that they can be read (a dark blue title on the blue bar
// could not).
namespace panelcolour {
inline constexpr uint32_t Back = 0xAF203A47u;
inline constexpr uint32_t Frame = 0xFF516D9Cu;
inline constexpr uint32_t Title = 0xFFFFFFFFu;
inline constexpr uint32_t Text = 0xFFE0E8FFu;
inline constexpr uint32_t Highlight = 0xFF7391C4u;
inline constexpr uint32_t HighlightFaded = 0x0F7391C4u;
// The frame of a box's focused button: it says which answer Enter gives at every phase of the fill's pulse, which
// fades the fill almost to nothing once in each of its periods.
inline constexpr uint32_t FocusFrame = 0xFFC8D8F8u;
} // namespace panelcolour

class CRenderDevice;
class CKeptPicture;

// Where a box and its buttons lie on the back buffer, in pixels.
struct MessageBoxLayout {
    struct Area {
        float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        bool Holds(float x, float y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
    };
    Area box;
    float captionHeight = 0;
    float textTop = 0;
    // The buttons from the left: the answer of the first is 1, of the second 2.
    int buttonCount = 0;
    Area buttons[2];
};

class CMessageBoxView final : public app::IMessageBoxPresenter {
public:
    static constexpr uint32_t StepSleepMs = 20;

    explicit CMessageBoxView(CRenderDevice& device) : device_(device) {}

    bool CanPresent() const override;
    int Present(app::CMessageBox& box) override;
    void DrawOnce(app::CMessageBox& box) override { DrawFrame(box, false); }

    // One complete frame with the box over a cleared screen: a scene the caller had open is ended with it and a
    // new one begun afterwards, so the caller's frame can go on.
    void DrawFrame(app::CMessageBox& box, bool withSound);
    // Draws the box into the current scene, centred on the screen, with the system font; the first frame drawn
    // with sound plays the box's sound.
    void Draw(app::CMessageBox& box, bool withSound);
    // The box's place and its buttons' on the screen as drawn now; nothing without the system font.
    MessageBoxLayout Layout(const app::CMessageBox& box) const;

private:
    // One frame of Present: the picture under the box, the box, and the pointer where the mouse points (none for a
    // controller).
    void DrawFrame(app::CMessageBox& box, bool withSound, const int* pointer, CKeptPicture* under);
    void DrawPointer(float x, float y);
    void DrawButton(const char* label, const MessageBoxLayout::Area& area, bool highlighted, float blinkPhase);
    void Rect(float x0, float y0, float x1, float y1, uint32_t colour);
    // A frame `thickness` pixels wide outside the rectangle.
    void Frame(float x0, float y0, float x1, float y1, float thickness, uint32_t colour);

    CRenderDevice& device_;
};

} // namespace render
