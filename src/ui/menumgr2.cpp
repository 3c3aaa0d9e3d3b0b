/*
 * Runs the menu: loads its script, feeds input to the elements, draws them and keeps player
 * profiles in saved games. Init runs the script that creates the elements and takes the first one
 * as root; after that TickFrame does one frame at a time, in the order timers and animations,
 * input, drawing, sound and idle check. The root, the focus elements, the message box, the dragged
 * element and the cursor are kept as handles and looked up at each use, so the code tests for null
 * each time. Positions are in an 800 by 600 space, which xScale and yScale tie to the back buffer.
 */
#include "ui/menumgr2.h"

#include <algorithm>

#include "app/console.h"
#include "app/messagebox.h"
#include "app/services.h"
#include "core/classdescriptor.h"
#include "core/codepage.h"
#include "core/log.h"
#include "core/objmanager.h"
#include "core/services.h"
#include "core/tclmanager.h"
#include "files/filemgr.h"
#include "files/optionsblock.h"
#include "files/services.h"
#include "game/gamemanager.h"
#include "game/services.h"
#include "media/inputdevice.h"
#include "media/inputmgr.h"
#include "media/services.h"
#include "media/soundmgr.h"
#include "platform/gfx/gfxtypes.h"
#include "platform/os/clock.h"
#include "render/bitmapfont.h"
#include "render/renderdevice.h"
#include "render/rendermode.h"
#include "render/services.h"
#include "ui/menuanim.h"
#include "ui/menuelement.h"
#include "ui/menuslider.h"
#include "ui/services.h"

namespace ui {

namespace {

// The sum of Direct3D's XYZRHW 0x004, DIFFUSE 0x040 and TEX1 0x100. render::FontVertex has to
// match it in field order: x, y, z, w, colour, u, v.
constexpr uint32_t ScreenFvf = 0x144; // pre-transformed position, diffuse colour, one coordinate set
// Windows virtual-key codes. DispatchKey compares them with the event's key, and QueuePadKeys
// queues the same values for a pad.
constexpr uint8_t KeyTab = 9, KeyEnter = 13, KeyEscape = 27, KeyLeft = 37, KeyUp = 38, KeyRight = 39, KeyDown = 40;

} // namespace

CMenuMgr2::CMenuMgr2() : animations_(std::make_unique<MenuAnimPlayer>()) {
    HoldForEngine();
    UpdateScale();
    // Attached after the scale is set, so whoever finds the manager through either slot finds
    // usable factors.
    menuMgrSlot.Attach(this);
    app::menuManagerSlot.Attach(this);
}

// Leaves both slots, in the reverse order of the constructor, before the fonts go, so neither slot
// leads to a manager whose fonts are already freed.
CMenuMgr2::~CMenuMgr2() {
    app::menuManagerSlot.Detach(this);
    menuMgrSlot.Detach(this);
    for (auto& [name, font] : fonts_)
        font->Free();
}

// The flag lives in the game manager, where Exit sets it, and not in this object. Without a game
// manager each start counts as the first.
bool CMenuMgr2::FirstStart() {
    game::CGameManager* game = game::GetGameManager();
    return game == nullptr || !game->menuLeftBefore;
}

// Computes the factors from menu units to back buffer pixels, separately for each axis: 1280 x 720
// gives 1.6 and 1.2.
void CMenuMgr2::UpdateScale() {
    render::CRenderDevice* device = render::GetRenderDevice();
    // Falling back to 1 keeps both factors above zero, which TickFrame needs because it divides
    // the pointer position by them.
    if (device == nullptr || device->GetWidth() <= 0 || device->GetHeight() <= 0) {
        xScale = yScale = 1.0f;
        return;
    }
    xScale = static_cast<float>(device->GetWidth()) / 800.0f;
    yScale = static_cast<float>(device->GetHeight()) / 600.0f;
}

// Fails when the script fails or leaves no children. The order matters: the Tcl variable, the
// resource pack and the texture path have to be in place before the script runs, and the root is
// chosen before "init" fires.
bool CMenuMgr2::Init() {
    timer_.Init();
    lastTime_ = 0;
    idleStartMs_ = 0;
    core::CTclManager* tcl = core::GetTclManager();
    // Gives scripts a variable with this manager's object path, so that menu.qsc can address it.
    if (tcl != nullptr)
        tcl->EvalText("set MENUMGR2 /sys/menumgr2");
    // A pack that does not open is no failure by itself. Its text is kept, and is shown in place
    // of the interpreter's message if the script then fails.
    std::string brokenPack;
    if (files::CFileManager* files = files::GetFileManager(); files != nullptr && !files->OpenResourceFile("menu.qrf"))
        brokenPack = files->GetBrokenPackText();
    render::CRenderDevice* device = render::GetRenderDevice();
    if (device != nullptr)
        device->Textures().SetTexturePath("menutex/");
    // Stays true without an interpreter; Init then ends at the empty child list unless children
    // exist already. It also means that a false value proves tcl is not null, which the error box
    // relies on.
    bool ran = true;
    if (tcl != nullptr) {
        tcl->SetPath("");
        ran = tcl->RunScriptFile("menu.qsc", core::CTclManager::Uncached);
    }
    // Put back before the result is looked at, so the path for the script's textures does not
    // outlive the run even when the script failed.
    if (device != nullptr)
        device->Textures().SetTexturePath("../");
    if (!ran) {
        app::CMessageBox box;
        // The interpreter's text is UTF-8; the box shows Windows-1252.
        box.Show(core::Utf8ToWindows1252(brokenPack.empty() ? tcl->GetResultText() : brokenPack), "ERROR", 1);
        return false;
    }
    if (GetChildren().empty())
        return false;
    // Takes the first child that is a menu element and passes over other kinds of objects. If
    // there is none, root_ is left alone and Init still succeeds.
    for (core::CBase* child : GetChildren())
        if (CMenuElement* element = AsMenuElement(child)) {
            root_ = element->GetHandle();
            break;
        }
    leftButtonDown = false;
    // The queue is emptied twice: before "init", so that keys pressed while the script loaded do
    // not reach the menu, and after it, for those that came in while the handler ran.
    media::CInputMgr* input = media::GetInputMgr();
    if (input != nullptr)
        input->ClearKeyQueue();
    FireEvent("init");
    if (input != nullptr)
        input->ClearKeyQueue();
    return true;
}

bool CMenuMgr2::Exit() {
    // Set before the event fires, so a handler of "exit" that asks FirstStart already gets false.
    if (game::CGameManager* game = game::GetGameManager())
        game->menuLeftBefore = true;
    return FireEvent("exit");
}

CMenuElement* CMenuMgr2::Root() const {
    return core::Resolve<CMenuElement>(root_);
}
// Null in two cases: when the handle leads to no element, and when the element it leads to is not
// an interactive one.
CMenuIElement* CMenuMgr2::KeyFocus() const {
    return AsInteractiveElement(core::Resolve<CMenuElement>(keyFocus_));
}
CMenuElement* CMenuMgr2::InputFocus() const {
    return core::Resolve<CMenuElement>(inputFocus_);
}
CMenuElement* CMenuMgr2::MessageBox() const {
    return core::Resolve<CMenuElement>(messageBox_);
}
CMenuElement* CMenuMgr2::DragElement() const {
    return core::Resolve<CMenuElement>(drag_);
}
CMenuElement* CMenuMgr2::Cursor() const {
    return core::Resolve<CMenuElement>(cursor_);
}

namespace {

// Handle 0 stands for no element, so passing null to any of the setters below clears that role.
uint32_t HandleOf(const CMenuElement* element) {
    return element != nullptr ? element->GetHandle() : 0;
}

} // namespace

void CMenuMgr2::SetRoot(CMenuElement* element) {
    root_ = HandleOf(element);
}
void CMenuMgr2::SetKeyFocus(CMenuIElement* element) {
    keyFocus_ = HandleOf(element);
}
void CMenuMgr2::SetInputFocus(CMenuElement* element) {
    inputFocus_ = HandleOf(element);
}
void CMenuMgr2::SetMessageBox(CMenuElement* element) {
    messageBox_ = HandleOf(element);
}
void CMenuMgr2::SetDragElement(CMenuElement* element) {
    drag_ = HandleOf(element);
}
void CMenuMgr2::SetCursor(CMenuElement* element) {
    cursor_ = HandleOf(element);
}

// A child of that name that is not a menu element counts as not found, because AsMenuElement
// narrows the result.
CMenuElement* CMenuMgr2::ChildElement(const std::string& name) const {
    if (GetChildren().empty())
        return nullptr;
    return AsMenuElement(FindChild(name));
}

// Loads a font on its first request and answers from the cache after that. The cache is asked
// before the device, so a font already loaded is found even while there is no device.
render::CBitmapFont* CMenuMgr2::GetFont(const std::string& name) {
    auto it = fonts_.find(name);
    if (it != fonts_.end())
        return it->second.get();
    render::CRenderDevice* device = render::GetRenderDevice();
    if (device == nullptr)
        return nullptr;
    auto font = std::make_unique<render::CBitmapFont>();
    // The system font belongs to the device and stays out of fonts_, whose entries the destructor
    // frees. The failed name is not remembered either, so the next request tries to load it again.
    if (!font->Load(device, name))
        return device->Builtins().SystemFont();
    // Taken before the move empties the local pointer. It stays valid as the map grows, since the
    // map holds the owner and the font itself does not move.
    render::CBitmapFont* kept = font.get();
    fonts_.emplace(name, std::move(font));
    return kept;
}

bool CMenuMgr2::HitTest(math::Vec2 point, const CMenuElement* element) const {
    // The corners are in the parent's space; the parent brings them up to the root's.
    const CMenuElement* parent = element->ParentElement();
    const math::Vec2 a = parent != nullptr ? parent->ToParentSpace(element->position) : element->position;
    const math::Vec2 c = parent != nullptr ? parent->ToParentSpace(element->position + element->size)
                                           : element->position + element->size;
    // All four edges count as inside. An element without a parent at x 100 with width 50 is hit
    // from 100 up to and including 150.
    return a.x <= point.x && point.x <= c.x && a.y <= point.y && point.y <= c.y;
}

bool CMenuMgr2::DrawQuad(math::Vec2 a, math::Vec2 b, math::Vec2 c, math::Vec2 d, int32_t texture, float u1, float v1,
                         float u2, float v2, uint32_t color, int32_t blend) {
    const uint32_t colors[4] = {color, color, color, color};
    return DrawQuadColours(a, b, c, d, texture, u1, v1, u2, v2, colors, blend);
}

// The corners come in triangle strip order, not around the rim. By their texture coordinates a and
// b are the u1 side and c and d the u2 side, with v2 at a and c. The triangles are a, b, c and b,
// c, d; corners passed in a circle would give a folded quad.
bool CMenuMgr2::DrawQuadColours(math::Vec2 a, math::Vec2 b, math::Vec2 c, math::Vec2 d, int32_t texture, float u1,
                                float v1, float u2, float v2, const uint32_t (&colors)[4], int32_t blend) {
    render::CRenderDevice* device = render::GetRenderDevice();
    // Having no device ready is not an error: the quad is skipped and the caller is told true.
    if (device == nullptr || !device->IsReady())
        return true;
    auto vertex = [&](math::Vec2 p, uint32_t colour, float u, float v) {
        // The small shift is in menu units and so grows with the scale: y 100 at yScale 2 ends up
        // at pixel 199. The vertices are already in screen space, hence the fixed z of 0 and w of
        // 1.
        return render::FontVertex{(p.x - 0.03125f) * xScale, (p.y - 0.5f) * yScale, 0.0f, 1.0f, colour, u, v};
    };
    const render::FontVertex quad[4] = {vertex(a, colors[0], u1, v2), vertex(b, colors[1], u1, v1),
                                        vertex(c, colors[2], u2, v2), vertex(d, colors[3], u2, v1)};
    device->Textures().SetTexture(texture, 0);
    // Only the low four bits of the blend value enter the mode, so a larger value cannot spill
    // into the lighting and z-write flags.
    const uint32_t mode =
        render::rendermode::LightingOff | render::rendermode::ZWriteOff | (static_cast<uint32_t>(blend) & 0xF);
    device->States().SetRenderMode(mode, blend == render::BlendColorModulate ? 1 : 0, -1);
    device->Draws().SetPrimitiveType(platform::gfx::PrimitiveType::TriangleStrip);
    if (device->Shaders().GetCurrentVertexShader() != ScreenFvf)
        device->Shaders().SetVertexShader(ScreenFvf);
    // The 2 is the number of triangles, not of vertices: a strip makes two out of four corners.
    device->Draws().DrawPrimitiveUP(quad, sizeof(render::FontVertex), 2);
    // The triangle strip setting is for this quad only; later draws find the triangle list again.
    device->Draws().SetPrimitiveType(platform::gfx::PrimitiveType::TriangleList);
    return true;
}

// While the input device has a selection active, Escape is swallowed here and the menu script does
// not hear of it.
void CMenuMgr2::FireEscape() {
    media::CInputMgr* input = media::GetInputMgr();
    if (input != nullptr && input->Device() != nullptr && input->Device()->selectionActive)
        return;
    FireEvent("onkeydownesc");
}

// Offers the event to one receiver in a fixed order: message box, input focus, dragged slider,
// root. The first two are modal: if one is present, a point outside it is dropped and nothing
// behind it hears of the event.
void CMenuMgr2::DispatchMouse(MouseEvent event, math::Vec2 point) {
    auto send = [&](CMenuElement* element, math::Vec2 local) {
        switch (event) {
        case MouseEvent::Move:
            element->OnMouseMove(local);
            break;
        case MouseEvent::LDown:
            element->OnLButtonDown(local);
            break;
        case MouseEvent::LUp:
            element->OnLButtonUp(local);
            break;
        case MouseEvent::RDown:
            element->OnRButtonDown(local);
            break;
        case MouseEvent::RUp:
            element->OnRButtonUp(local);
            break;
        }
    };
    // The box also gets its leave call from here, because the return below keeps the move from any
    // other element that could notice the pointer going. Testing mouseOver limits the call to a
    // box that still counts the pointer as inside.
    if (CMenuElement* box = MessageBox()) {
        if (HitTest(point, box))
            send(box, box->ParentToLocal(point));
        else if (event == MouseEvent::Move && box->mouseOver)
            box->OnMouseLeave();
        return;
    }
    if (CMenuElement* focus = InputFocus()) {
        if (HitTest(point, focus))
            send(focus, focus->ScreenToLocal(point));
        return;
    }
    CMenuElement* root = Root();
    if (root == nullptr)
        return;
    // A release ends any drag, and then goes on to the root like an ordinary one. drag_ is cleared
    // before DragEnd, so code run from there no longer finds a dragged element.
    if (event == MouseEvent::LUp) {
        if (auto* slider = dynamic_cast<CMenuSlider*>(DragElement())) {
            drag_ = 0;
            slider->DragEnd();
        } else {
            drag_ = 0;
        }
    }
    if (event == MouseEvent::Move) {
        // During a slider drag the moves go to the slider alone, even with the pointer outside it,
        // and the elements under the pointer get none.
        if (auto* slider = dynamic_cast<CMenuSlider*>(DragElement())) {
            slider->DragMove(point);
            return;
        }
    }
    send(root, point);
}

// Without a key focus only Escape has an effect. With one, the navigation keys each have their own
// method, and the focus element decides what they do.
void CMenuMgr2::DispatchKey(const app::KeyEvent& event) {
    CMenuIElement* focus = KeyFocus();
    if (focus == nullptr) {
        if (event.virtualKey == KeyEscape)
            FireEscape();
        return;
    }
    switch (event.virtualKey) {
    case KeyTab:
        focus->OnKeyTab();
        break;
    case KeyEnter:
        focus->OnKeyEnter();
        break;
    case KeyEscape:
        focus->OnKeyEsc();
        break;
    case KeyLeft:
        focus->OnKeyLeft();
        break;
    case KeyUp:
        focus->OnKeyUp();
        break;
    case KeyRight:
        focus->OnKeyRight();
        break;
    case KeyDown:
        focus->OnKeyDown();
        break;
    // The other keys are passed as the whole event, since the receiver needs the character as well
    // as the key code.
    default:
        focus->OnKeyChar(event);
    }
}

// Runs one menu frame and returns false when there are no children. The two list events fire
// before that test, so they are delivered even to an empty menu.
bool CMenuMgr2::TickFrame() {
    if (serverListChanged) {
        // Cleared before the event fires, so an update that arrives while the handler runs is kept
        // for the next frame.
        serverListChanged = false;
        FireEvent("ServerListUpdate");
    }
    if (gameListRequested) {
        gameListRequested = false;
        FireEvent("GameListUpdate");
    }
    // Done each frame, ahead of the pointer and the drawing, so that a changed back buffer size
    // applies to both at once.
    UpdateScale();
    if (GetChildren().empty())
        return false;
    const uint32_t now = GetTimeMs();
    // Milliseconds since the previous frame, turned into seconds below: 250 gives a dt of 0.25.
    const uint32_t elapsedMs = now - lastTime_;
    lastTime_ = now;
    const float dt = static_cast<float>(elapsedMs) * 0.001f;
    if (core::CObjManager* objects = core::GetObjManager())
        objects->UpdateTimers(dt);
    animations_->Update(dt);

    // A menu whose script left no element has no root: it draws nothing and fires nothing.
    media::CInputMgr* input = media::GetInputMgr();
    media::CInputDevice* device = input != nullptr ? input->Device() : nullptr;
    if (Root() != nullptr && device != nullptr) {
        // The cursor runs over the back buffer's pixels; the menu lives in its 800 x 600 space at every
        // resolution, so the pointer reaches every edge of it and stays on the screen.
        const math::Vec2 p{static_cast<float>(device->GetCursorAxis(4096)) / xScale,
                           static_cast<float>(device->GetCursorAxis(4097)) / yScale};
        // A pad's first two buttons are Enter and Escape (QueuePadKeys); taken as mouse buttons as well they
        // would also click whatever lies under the pointer the mouse left behind.
        const media::InputDeviceInfo* current = device->Current();
        // Only a device known to be a controller is shut out; one without information still works
        // as a mouse. With pointer false both buttons read as released, so a button held until
        // then gets its release event.
        const bool pointer = current == nullptr || current->kind != media::InputDeviceKind::Controller;
        const bool left = pointer && device->buttons[0] != 0, right = pointer && device->buttons[1] != 0;
        if (left && !leftButtonDown) {
            // Set before the press is sent and cleared only after the release is sent, so handlers
            // of either event see the button as down.
            leftButtonDown = true;
            // The frame that reads the press may come well after it: the press counts from when it was made.
            const uint64_t clockNow = platform::NowMs(), pressedAt = device->ButtonChangeMs(0);
            const uint32_t menuNow = GetTimeMs();
            // Carries the age of the press over to the menu's clock. With clockNow 10000,
            // pressedAt 9970 and menuNow 5000 the press is 30 ms old and counts from 4970. The
            // minimum stops the result at 0 for a press older than the menu clock, and a press
            // time of 0 or in the future falls back to menuNow.
            clickTimeMs_ = pressedAt != 0 && pressedAt <= clockNow
                               ? menuNow - std::min<uint64_t>(clockNow - pressedAt, menuNow)
                               : menuNow;
            DispatchMouse(MouseEvent::LDown, p);
            // The click time holds only while the press is being dispatched; -1 means there is
            // none.
            clickTimeMs_ = -1;
        } else if (!left && leftButtonDown) {
            DispatchMouse(MouseEvent::LUp, p);
            leftButtonDown = false;
        }
        if (right && !rightButtonDown) {
            rightButtonDown = true;
            DispatchMouse(MouseEvent::RDown, p);
        } else if (!right && rightButtonDown) {
            DispatchMouse(MouseEvent::RUp, p);
            rightButtonDown = false;
        }
        // A move is sent only when the position differs from the last one sent, and after the
        // buttons of the same frame.
        if (p.x != lastPointer_.x || p.y != lastPointer_.y) {
            DispatchMouse(MouseEvent::Move, p);
            lastPointer_ = p;
        }
        // Centres the cursor element on the pointer: with the pointer at x 400 and a width of 32
        // it starts at 384.
        if (CMenuElement* cursor = Cursor())
            cursor->position = {p.x - cursor->size.x * 0.5f, p.y - cursor->size.y * 0.5f};
    }
    // Comes before the queue is read, so a pad press takes effect in the frame that sees it.
    if (device != nullptr)
        QueuePadKeys(*input, *device);
    if (input != nullptr) {
        app::KeyEvent event;
        while (input->PopKeyEvent(event)) {
            // Noted before the dispatch, which may itself change the focus. With no focus only one
            // event is handled per frame and the rest wait in the queue; with focus the loop goes
            // on. The console gets each event taken out, even when there is no root.
            const bool focused = KeyFocus() != nullptr;
            if (Root() != nullptr)
                DispatchKey(event);
            if (app::CConsole* console = app::GetConsole())
                console->HandleKeyEvent(event);
            if (!focused)
                break;
        }
    }
    // Drawn after the input, so the picture already shows what this frame's events changed.
    DrawFrame();
    soundAccumulator_ += dt;
    // The sound is updated only once more than a tenth of a second has gathered: at 40 ms a frame,
    // on every third frame.
    if (media::CSoundManager2* sound = media::GetSoundManager(); sound != nullptr && soundAccumulator_ > 0.1f) {
        sound->UpdateSound(nullptr, dt, 1.0f);
        soundAccumulator_ = 0;
    }
    // The idle time runs from the last "setattractmode" with true, or from the last attract mode: a menu that waits
    // for a player who does nothing restarts it on the input it hears of.
    if (attractMode && IdleMs() >= AttractModeMs) {
        FireEvent("playattractmode");
        // The timer starts over, so the last frame time has to go back to zero with it; an old,
        // larger value would make the unsigned difference in the next frame wrap round to a huge
        // step. The idle count starts afresh too.
        lastTime_ = 0;
        idleStartMs_ = 0;
        timer_.Init();
        if (input != nullptr)
            input->ClearKeyQueue();
    }
    return true;
}

// Turns pad presses into key events, so a pad goes through DispatchKey like a keyboard. Other
// devices add nothing here.
void CMenuMgr2::QueuePadKeys(media::CInputMgr& input, const media::CInputDevice& device) {
    const media::InputDeviceInfo* current = device.Current();
    if (current == nullptr || current->kind != media::InputDeviceKind::Controller)
        return;
    struct PadKey {
        int word;
        uint8_t key;
    };
    // The first hat's four main directions (hat words follow the sixteen buttons, one per 45 degrees from up),
    // the first button as Enter and the second as Escape.
    static constexpr PadKey PadKeys[] = {{media::DeviceButtonCount + 0, KeyUp},
                                         {media::DeviceButtonCount + 2, KeyRight},
                                         {media::DeviceButtonCount + 4, KeyDown},
                                         {media::DeviceButtonCount + 6, KeyLeft},
                                         {0, KeyEnter},
                                         {1, KeyEscape}};
    for (const PadKey& k : PadKeys) {
        const auto w = static_cast<size_t>(k.word);
        // Only the change from up to down counts, so a held button gives one key and does not
        // repeat. Hat right, for instance, is word 16 + 2, two steps of 45 degrees from up.
        if (device.buttons[w] != 0 && device.prevButtons[w] == 0)
            input.PushKeyEvent(app::KeyEvent{k.key, 0, 0, 0});
    }
}

// Draws and presents the page only if it differs from what is on the screen. The same draw
// function serves the fingerprint and the real drawing, so it can run twice in a frame and should
// not advance any state.
void CMenuMgr2::DrawFrame() {
    render::CRenderDevice* device = render::GetRenderDevice();
    if (device == nullptr || !device->IsReady())
        return;
    auto draw = [this] {
        // Marks that the menu is drawing, which makes DrawBehindMessageBox refuse to start a
        // second pass inside this one.
        drawing_ = true;
        DrawPages();
        if (CMenuElement* cursor = Cursor())
            cursor->DrawRoot();
        drawing_ = false;
    };
    // A page that shows what is on the screen already is not drawn again: an idle menu costs next to nothing.
    uint64_t fingerprint = 0;
    const bool known = device->FingerprintFrame(draw, fingerprint);
    // Fetched ahead of the test, so it is read each time and not only when the earlier conditions
    // hold.
    const bool lost = device->TakeFrameInvalid();
    // Skipping needs all of it: a known fingerprint equal to the one last shown, no lost frame,
    // and no present by anyone else since, which the serial number would reveal.
    if (known && !lost && shownKnown_ && fingerprint == shownFingerprint_ && device->PresentSerial() == shownPresent_)
        return;
    // Forgotten before drawing starts. If the scene cannot begin or the present fails, it stays
    // unset and the next frame is drawn in full.
    shownKnown_ = false;
    device->Clear(true);
    if (!device->BeginScene(0.0f))
        return;
    draw();
    device->EndScene();
    if (device->Present()) {
        shownKnown_ = known;
        shownFingerprint_ = fingerprint;
        // Read after the menu's own present, so that only later presents make it differ.
        shownPresent_ = device->PresentSerial();
    }
}

// The box comes after the root and so lies over it. It starts from a fresh MenuFrame and takes
// over nothing from the root's drawing.
void CMenuMgr2::DrawPages() {
    if (CMenuElement* root = Root())
        root->DrawRoot();
    if (CMenuElement* box = MessageBox())
        box->Draw(MenuFrame{});
}

bool CMenuMgr2::DrawBehindMessageBox() {
    render::CRenderDevice* device = render::GetRenderDevice();
    // The caller must already have a scene open, since none is begun or presented here. False
    // means that nothing was drawn.
    if (drawing_ || Root() == nullptr || device == nullptr || !device->InScene())
        return false;
    // The menu's own pointer stays out: the box draws the pointer, where the mouse points now. Left in the picture,
    // it stood frozen beside the box's.
    drawing_ = behindBox_ = true;
    device->Clear(true);
    DrawPages();
    drawing_ = behindBox_ = false;
    return true;
}

// ---- profiles ----------------------------------------------------------------------------------------------------

void CMenuMgr2::NewProfile(const std::string& name, int32_t value) {
    files::OptionsBlock block;
    // The version has to be stamped in, because a freshly made OptionsBlock does not count as
    // valid; LoadProfile uses a bare one to stand for no profile.
    block.SetInt(files::OptionsBlock::Version, files::OptionsBlock::ValidVersion);
    block.SetInt(files::OptionsBlock::MaxContinues, 9);
    block.SetProfileName(name);
    block.SetInt(files::OptionsBlock::ProfileNumber, value);
    block.SetFloat(files::OptionsBlock::MusicVolume, 0.875f);
    block.SetFloat(files::OptionsBlock::SfxVolume, 0.875f);
    block.SetFloat(files::OptionsBlock::ComSeqVolume, 0.875f);
    const uint8_t flags[7] = {0, 0, 1, 0, 1, 0, 1};
    // Writes seven neighbouring bytes, the first of them at the Subtitles offset itself, so that
    // one starts as 0.
    for (size_t i = 0; i < 7; ++i)
        block.Data()[files::OptionsBlock::Subtitles + i] = flags[i];
    files::CFileManager* files = files::GetFileManager();
    if (files == nullptr)
        return;
    // The saved game is named by the next free number, not by the profile's name. Two profiles can
    // therefore bear the same name without one overwriting the other.
    const std::string savegame = std::to_string(files->GetNextSavegameNumber());
    files->WriteSavegame(savegame, block.Data(), files::OptionsBlock::Size);
    // The file is written even without a game manager; with one, the new profile becomes the
    // current one at once.
    if (game::CGameManager* game = game::GetGameManager()) {
        game->ApplyOptions(&block);
        game->profileFileName = savegame;
    }
}

void CMenuMgr2::SaveProfile(const std::string& savegame, const std::string& name, int32_t value) {
    game::CGameManager* game = game::GetGameManager();
    files::CFileManager* files = files::GetFileManager();
    if (game == nullptr)
        return;
    // Brings the game's block up to date first; the name and number are then written over it. The
    // block is a reference to the options in use, so both changes last beyond the file.
    game->SaveOptions();
    files::OptionsBlock& block = game->Options();
    // An empty name means that the profile keeps the one it has.
    if (!name.empty())
        block.SetProfileName(name);
    block.SetInt(files::OptionsBlock::ProfileNumber, value);
    if (files != nullptr)
        files->WriteSavegame(savegame, block.Data(), files::OptionsBlock::Size);
}

void CMenuMgr2::LoadProfile(const std::string& savegame) {
    files::OptionsBlock block;
    files::CFileManager* files = files::GetFileManager();
    // A failed read may have filled part of the block, so it is replaced by an empty one, which
    // the validity test below recognises.
    if (files == nullptr ||
        files->ReadSavegame(block.Data(), files::OptionsBlock::Size, savegame) != files::kSavegameOk)
        block = files::OptionsBlock();
    game::CGameManager* game = game::GetGameManager();
    if (game == nullptr)
        return;
    // A name that holds no profile (mistyped, deleted, damaged) still becomes the current one, with the options in
    // use kept: a block that was not read is no options block, and applying ignores it. The next save writes them
    // under that name.
    if (!block.IsValid())
        core::LogPrintf(core::LogLevel::Warning, "loadprofile %s: no profile of that name; the options in use stay",
                        core::LogExcerpt(savegame).c_str());
    game->ApplyOptions(&block);
    game->profileFileName = savegame;
}

void CMenuMgr2::DeleteProfile(const std::string& savegame) {
    if (files::CFileManager* files = files::GetFileManager())
        files->DeleteSavegame(savegame);
    // The profile in use that is deleted is in use no more: its block would otherwise be saved again under its
    // folder at the next mission, bringing it back.
    game::CGameManager* game = game::GetGameManager();
    // The test for an empty name is needed because profileFileName is empty when no profile is
    // current: two empty names would match and wipe the options in use.
    if (game != nullptr && !savegame.empty() && game->profileFileName == savegame) {
        game->profileFileName.clear();
        game->Options() = files::OptionsBlock();
    }
}

// Gives the name of the saved game that holds the current profile, not the profile's own name.
// That name is only the fallback, without a file manager or when no saved game bears it. Options
// that are not valid give an empty string.
std::string CMenuMgr2::GetActualProfile() const {
    game::CGameManager* game = game::GetGameManager();
    files::CFileManager* files = files::GetFileManager();
    if (game == nullptr || !game->Options().IsValid())
        return std::string();
    const std::string name = game->Options().GetProfileName();
    if (files == nullptr)
        return name;
    auto holdsName = [&](const std::string& savegame) {
        files::OptionsBlock block;
        // Less strict than LoadProfile: any result but a missing file will do, as long as the name
        // in the block matches.
        return files->ReadSavegame(block.Data(), files::OptionsBlock::Size, savegame) != files::kSavegameNoFile &&
               block.GetProfileName() == name;
    };
    // Two profiles may share a name (older menus made them): the one in use is the saved game it was loaded from or
    // made as, while that still holds its name, and only otherwise the first of that name. Saving the options of
    // the one loaded into the other would mix up the two pilots.
    if (!game->profileFileName.empty() && holdsName(game->profileFileName))
        return game->profileFileName;
    // The list is rebuilt only here, once the current saved game has not settled the matter.
    files->BuildSavegameList();
    for (const files::SavegameRecord& record : files->SavegameList())
        if (holdsName(record.name))
            return record.name;
    return name;
}

std::string CMenuMgr2::GetGameList() const {
    files::CFileManager* files = files::GetFileManager();
    return files != nullptr ? files->GetSavegameList() : std::string();
}

} // namespace ui
