#pragma once
// CMenuMgr2 ("cmenumgr2", "/sys/menumgr2"): runs the scripted front-end menus. The menus are pure script: start-up
// mounts "menu.qrf" and runs "menu.qsc", whose job is to build the element tree under the manager, then the root
// element is chosen. Between levels the game loop hands each iteration to Tick, which advances the menu clock, timed
// scripts and animations, turns the pointer and both mouse buttons into element events, routes keys to the key-focus
// element and the console, and draws and presents the menu. The manager owns the menu fonts by name and the animation
// player, draws the elements' quads and carries the profile commands. What the game tells the menu between frames (the
// servers found changed) reaches the scripts as an event of the next frame ("ServerListUpdate").
//
// The element pointers (root, key focus, input focus, message box, drag, cursor) are held by handle: elements
// belong to the object tree and a script may delete one at any time, so a deleted one reads as none.
//
// Game thread only; the attachment to app::menuManagerSlot and ui's own slot lasts from construction to
// destruction.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "app/interfaces.h"
#include "app/timer.h"
#include "core/base.h"
#include "core/commandprototype.h"
#include "math/types.h"

namespace media {
class CInputDevice;
class CInputMgr;
} // namespace media

namespace render {
class CBitmapFont;
}

namespace ui {

class CMenuElement;
class CMenuIElement;
class MenuAnimPlayer;

class CMenuMgr2 final : public core::CBase, public app::IMenuManager {
public:
    // Profile names are kept in a field of this many bytes, with the closing zero.
    static constexpr size_t ProfileNameField = 260;
    // Idle time after which attract mode fires.
    static constexpr uint64_t AttractModeMs = 45000;

    CMenuMgr2();
    ~CMenuMgr2() override;

    bool Init() override;
    bool Exit() override;
    // One menu frame; false (and nothing else done) when the manager has no children.
    bool TickFrame();
    void Tick() override { TickFrame(); }
    void ServerListChanged() override { serverListChanged = true; }
    bool DrawBehindMessageBox() override;
    // True while the menu draws itself behind a message box: its elements then show what they are and advance
    // nothing (an input selector that detects takes no key meant for the box).
    bool DrawingBehindMessageBox() const { return behindBox_; }

    uint32_t GetTimeMs() const { return static_cast<uint32_t>(timer_.ElapsedMs()); }
    // The menu time of the left press being handed out: when the player pressed (the frame that reads a press
    // can come well after it, and a double click is told by the time between two presses); the menu time now
    // outside such a hand-out.
    uint32_t ClickTimeMs() const { return clickTimeMs_ >= 0 ? static_cast<uint32_t>(clickTimeMs_) : GetTimeMs(); }
    // Starts the attract-mode idle time afresh ("setattractmode" with true). The menu's clock itself runs on, so the
    // frame time, the timed scripts and double clicks are not disturbed.
    void RestartIdleTimer() { idleStartMs_ = GetTimeMs(); }
    // Milliseconds since the idle time last started.
    uint32_t IdleMs() const { return GetTimeMs() - idleStartMs_; }
    // The font of that name, loaded on first use; the render device's system font when it cannot be loaded.
    render::CBitmapFont* GetFont(const std::string& name);
    // Whether the screen point lies inside the element's rectangle (both edges count), its corners brought into
    // the root's space.
    bool HitTest(math::Vec2 point, const CMenuElement* element) const;
    // One quad in menu space: corners bottom-left, top-left, bottom-right, top-right.
    bool DrawQuad(math::Vec2 a, math::Vec2 b, math::Vec2 c, math::Vec2 d, int32_t texture, float u1, float v1, float u2,
                  float v2, uint32_t color, int32_t blend);
    bool DrawQuadColours(math::Vec2 a, math::Vec2 b, math::Vec2 c, math::Vec2 d, int32_t texture, float u1, float v1,
                         float u2, float v2, const uint32_t (&colors)[4], int32_t blend);
    // "onkeydownesc" on the manager unless the input selection is on.
    void FireEscape();
    // The pointer events, as the tick dispatches them (tests call them directly).
    enum class MouseEvent { Move, LDown, LUp, RDown, RUp };
    void DispatchMouse(MouseEvent event, math::Vec2 point);
    // One key as the tick hands it out.
    void DispatchKey(const app::KeyEvent& event);

    // The element pointers, resolved through their handles.
    CMenuElement* Root() const;
    CMenuIElement* KeyFocus() const;
    CMenuElement* InputFocus() const;
    CMenuElement* MessageBox() const;
    CMenuElement* DragElement() const;
    CMenuElement* Cursor() const;
    void SetRoot(CMenuElement* element);
    void SetKeyFocus(CMenuIElement* element);
    void SetInputFocus(CMenuElement* element);
    void SetMessageBox(CMenuElement* element);
    void SetDragElement(CMenuElement* element);
    void SetCursor(CMenuElement* element);

    MenuAnimPlayer& Animations() { return *animations_; }
    math::Vec2 ScreenScale() const { return {xScale, yScale}; }
    // The pointer position last dispatched as a move.
    math::Vec2 LastPointer() const { return lastPointer_; }
    void UpdateScale();
    // The direct child of that name when it is a menu element.
    CMenuElement* ChildElement(const std::string& name) const;

    // Profiles (saved games holding the options block).
    void NewProfile(const std::string& name, int32_t value);
    void SaveProfile(const std::string& savegame, const std::string& name, int32_t value);
    void LoadProfile(const std::string& savegame);
    void DeleteProfile(const std::string& savegame);
    std::string GetActualProfile() const;
    std::string GetGameList() const;

    float xScale = 1, yScale = 1;
    bool leftButtonDown = false;
    bool rightButtonDown = false;
    bool serverListChanged = false;
    bool gameListRequested = false;
    bool attractMode = false;
    // Whether this is the first menu of the run: cleared by the first Exit.
    static bool FirstStart();

    static inline core::CClassDescriptor* Descriptor = nullptr;
    static core::CommandTable Commands();

private:
    // The root and the menu's own message box element, without the pointer.
    void DrawPages();
    // A game controller drives the menus as the keyboard does: its first hat as the arrow keys, its first button
    // as Enter and its second as Escape, each press queued as a key press; they are no mouse buttons then.
    static void QueuePadKeys(media::CInputMgr& input, const media::CInputDevice& device);
    void DrawFrame();

    app::CTimer timer_;
    std::unique_ptr<MenuAnimPlayer> animations_;
    uint32_t lastTime_ = 0;
    uint32_t idleStartMs_ = 0;
    uint32_t root_ = 0, keyFocus_ = 0, inputFocus_ = 0, messageBox_ = 0, drag_ = 0, cursor_ = 0;
    std::map<std::string, std::unique_ptr<render::CBitmapFont>> fonts_;
    math::Vec2 lastPointer_;
    int64_t clickTimeMs_ = -1;
    float soundAccumulator_ = 0;
    // The screen scale at which the root last updated its layout.
    math::Vec2 layoutScale_{1, 1};
    // What the screen shows, when it could be told.
    bool shownKnown_ = false;
    uint64_t shownFingerprint_ = 0;
    uint64_t shownPresent_ = 0;
    // The menu draws a frame of its own, or itself behind a message box.
    bool drawing_ = false;
    bool behindBox_ = false;

    friend class CMenuElement;
};

} // namespace ui
