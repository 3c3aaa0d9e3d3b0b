#pragma once
// The elements of the scripted menus.
//
// CMenuElement ("cmenuelement"): a rectangle in the menu's 800 x 600 space with a textured, coloured body (plain
// or as a nine-patch), an optional label drawn with a bitmap font, a 2 x 2 transform (scale and rotation about a
// pivot) and a z value that orders it among its siblings. Its children are menu elements; they are drawn in the
// frame of their parent (its world origin, its world pivot and its own transform only) and receive the mouse
// operations in their local space (0, 0 at their top-left corner).
//
// CMenuIElement ("cmenuielement"): the element the user operates. It has an active flag (active and passive
// look), the menu's key focus, neighbours for key navigation held by handle (a deleted neighbour is simply not
// found) and the mouse and key events the scripts answer.
//
// Menu scripts create elements under the menu manager "/sys/menumgr2" (menumgr2.h); the manager draws the root
// element every frame and hands it the pointer. Game thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "app/keyevent.h"
#include "core/base.h"
#include "core/commandprototype.h"
#include "core/objmanager.h"
#include "math/types.h"
#include "math/vector.h"

namespace render {
class CBitmapFont;
}

namespace ui {

class CMenuMgr2;

// Row vector times matrix.
inline math::Vec2 operator*(math::Vec2 v, const math::Mat2& m) {
    return {v.x * m.m[0][0] + v.y * m.m[1][0], v.x * m.m[0][1] + v.y * m.m[1][1]};
}
math::Mat2 Mat2Product(const math::Mat2& a, const math::Mat2& b);
// m times the rotation by t, whose first row is (cos t, -sin t) and second row (sin t, cos t).
math::Mat2 Mat2Rotate(const math::Mat2& m, float t);
// diag(scale) times the rotation by t.
math::Mat2 ScaledRotation(math::Vec2 scale, float t);

// A body texture: the registry index (0 for none) and its rectangle, (u1, v1) the top-left corner.
struct TexRect {
    int32_t index = 0;
    float u1 = 0, u2 = 0, v1 = 0, v2 = 0;
};

// The colours addressed by SetColor, GetColor and the colour animations.
enum ColorChannel : int32_t {
    ChannelBack = 0,
    ChannelLabel = 1,
    ChannelText = 2,
    ChannelCaret = 3,
    ChannelOverLine = 4,
    ChannelSelectedLine = 5,
};

// The frame an element is drawn in: its parent's world origin, world pivot and transform.
struct MenuFrame {
    math::Vec2 origin;
    math::Vec2 pivot;
    math::Mat2 transform;
};

// What an element computes for itself from its parent's frame.
struct WorldFrame {
    math::Vec2 origin; // W0: where the element's position lands
    math::Vec2 pivot;  // WP
};

class CMenuElement : public core::CBase {
public:
    CMenuElement();
    ~CMenuElement() override;

    virtual void SetActive(bool) {}
    virtual void SetActiveAll(bool value);
    virtual void SetColor(int32_t channel, uint32_t argb);
    virtual uint32_t GetColor(int32_t channel) const;
    virtual void SetLabelPos(float x, float y);
    virtual void Draw(const MenuFrame& parent);
    // Hands the request to the animation player; false when no animation of that name exists.
    bool PlayColorAnim(const std::string& name, bool reverse, int repeatType, int32_t channel);
    bool PlayTransAnim(const std::string& name, bool reverse, int repeatType);

    // Points are in the element's local space.
    virtual void OnMouseMove(math::Vec2 point);
    virtual void OnMouseLeave();
    virtual void OnLButtonDown(math::Vec2 point);
    virtual void OnLButtonUp(math::Vec2 point);
    virtual void OnRButtonDown(math::Vec2 point);
    virtual void OnRButtonUp(math::Vec2 point);
    virtual void OnLButtonDblClk() {}
    virtual void UpdateLabelPos();
    virtual void UpdateLayout();
    virtual void DrawBody(const MenuFrame& parent, const WorldFrame& world);
    virtual void DrawLabel(const MenuFrame& parent, const WorldFrame& world);

    // Fires "ongetvisible" or "ongetinvisible" when the flag changes.
    void SetVisible(bool value);
    // This element and every descendant element, depth first.
    void SetVisibleAll(bool value);
    void SetLabelVisibleAll(bool value);
    void SetRotationDegrees(float degrees);
    void Rotate(float degrees);
    void Scale(float x, float y);
    void SetScale(float x, float y);
    // diag(scale) x R(rotation), as the animations rebuild it.
    void RebuildTransform() { transform = ScaledRotation(scale, rotation); }
    // Loads a texture into a rectangle: index 0 when it cannot be loaded.
    static TexRect LoadTexRect(const std::string& name, float u1, float v1, float u2, float v2);
    void SetPassiveTexture(const TexRect& texture);

    // The root is the element whose parent is the menu manager.
    bool IsRoot() const;
    WorldFrame ComputeWorldFrame(const MenuFrame& parent) const;
    // A point given in the parent's coordinates placed on the screen in the parent's frame.
    math::Vec2 Place(const MenuFrame& parent, const WorldFrame& world, math::Vec2 point) const;
    // Called by the menu manager on its root and its cursor element.
    void DrawRoot();
    // Draws the children of this z value and returns it, the largest below the bound; -1 when none is left.
    int32_t DrawChildrenAtZ(int32_t bound, const MenuFrame& frame);
    void DrawChildren(const MenuFrame& frame);
    // The product of the scales of the element and its ancestors below the root.
    math::Vec2 GetAccumulatedScale() const;
    bool HitTestSize(math::Vec2 local) const {
        return local.x > 0 && local.x < size.x && local.y > 0 && local.y < size.y;
    }
    // ((X - P - V) x M^-1) + V; the identity stands in for a singular transform.
    math::Vec2 ParentToLocal(math::Vec2 point) const;
    math::Vec2 ScreenToLocal(math::Vec2 point) const;
    math::Vec2 ToParentSpace(math::Vec2 point) const;
    // The menu-element parent, or null at the root.
    CMenuElement* ParentElement() const;
    // Calls `call` on each child element in order. A script run on the way (an event of a child) may delete
    // children, this element or its whole page: each child is taken by handle at its turn, and the walk ends
    // when this element is gone. False then: the caller touches nothing of it again.
    template <class F> bool EachChild(F&& call);

    // One quad (nine with ninePatch) over a rectangle given in the parent's coordinates, placed in the element's
    // frame: the body, and the subclasses' highlights and caret.
    void DrawRect(const MenuFrame& parent, const WorldFrame& world, math::Vec2 topLeft, math::Vec2 bottomRight,
                  const TexRect& texture, uint32_t color, int32_t blend, bool ninePatch = false) const;

    math::Vec2 position;
    math::Vec2 size;
    math::Vec2 pivot;
    math::Vec2 scale{1, 1};
    float rotation = 0;
    uint32_t lastClickTime = 0;
    math::Mat2 transform;
    TexRect passiveTexture;
    const TexRect* currentTexture = &passiveTexture;
    bool visible = true;
    uint32_t backColor = 0xFFFFFFFFu;
    int32_t blendType = 5;
    bool mouseOver = false;
    bool labelPosFixed = false;
    int32_t zValue = 0;
    bool leftDown = false;
    bool rightDown = false;
    bool addBool = false;
    std::string addString;
    std::string labelText;
    render::CBitmapFont* labelFont = nullptr; // null: the render device's system font at draw time
    math::Vec2 labelPos;
    uint32_t labelColor = 0xFFFFFFFFu;
    int32_t labelDrawFlags = 6;
    bool labelVisible = true;
    int32_t labelBlendType = 5;
    bool border = false;
    float borderSize = 10.0f;

    static inline core::CClassDescriptor* Descriptor = nullptr;
    static core::CommandTable Commands();

    // The label's font: the chosen one or the render device's system font; null without either.
    render::CBitmapFont* LabelFont() const;

protected:
    // The label drawn with the font scaled by the given factor (times the screen scale).
    void DrawLabelScaled(const MenuFrame& parent, const WorldFrame& world, math::Vec2 scaleFactor);
};

// Script words of "setlabeldrawflags" ("left", "right", "xcentred", "ycentred", "fullcentred", "truncated"); false
// for any other word, with out untouched. The blend words are render::BlendTypeFromWord's.
bool DrawFlagsFromWord(const std::string& word, int32_t& out);

// Whether the object is a menu element (of "cmenuelement" or a class derived from it).
CMenuElement* AsMenuElement(core::CBase* object);

template <class F> bool CMenuElement::EachChild(F&& call) {
    std::vector<uint32_t> handles;
    for (core::CBase* child : GetChildren())
        handles.push_back(child->GetHandle());
    const uint32_t self = GetHandle();
    for (uint32_t handle : handles) {
        CMenuElement* element = AsMenuElement(core::Resolve(handle));
        if (element == nullptr || element->GetParent() != this)
            continue;
        call(element);
        if (!core::IsAlive(this, self))
            return false;
    }
    return true;
}

// Directions of the key neighbours.
enum Neighbour : int { NeighbourLeft = 0, NeighbourRight = 1, NeighbourUp = 2, NeighbourDown = 3 };

class CMenuIElement : public CMenuElement {
public:
    CMenuIElement();
    ~CMenuIElement() override;

    void SetActive(bool value) override;
    void SetActiveAll(bool value) override;
    void Draw(const MenuFrame& parent) override;
    void OnMouseMove(math::Vec2 point) override;
    void OnMouseLeave() override;
    void OnLButtonDown(math::Vec2 point) override;
    void OnLButtonUp(math::Vec2 point) override;
    void OnRButtonDown(math::Vec2 point) override;
    void OnRButtonUp(math::Vec2 point) override;
    void OnLButtonDblClk() override;

    virtual void OnGetActive();
    virtual void OnGetPassive();
    virtual void OnGetFocus() { FireEvent("ongetfocus"); }
    virtual void OnLoseFocus() { FireEvent("onloosefocus"); }
    virtual void OnKeyEnter() { FireEvent("onkeydownenter"); }
    virtual void OnKeyEsc();
    virtual void OnKeyTab() { FireEvent("onkeydowntab"); }
    virtual void OnKeyUp() { KeyNavigate("onkeydownup", NeighbourUp); }
    virtual void OnKeyDown() { KeyNavigate("onkeydowndown", NeighbourDown); }
    virtual void OnKeyLeft() { KeyNavigate("onkeydownleft", NeighbourLeft); }
    virtual void OnKeyRight() { KeyNavigate("onkeydownright", NeighbourRight); }
    virtual void OnKeyChar(const app::KeyEvent& event);

    void SetFocus();
    bool LoseFocus();
    // Stores the handle of the interactive element at the path; anything else leaves the neighbour unchanged.
    void SetNeighbour(const std::string& path, int direction);
    CMenuIElement* GetNeighbour(int direction) const;
    // The texture Draw shows when nothing more special applies: the over or active texture of an active element
    // when it has one, else the passive texture.
    const TexRect* InteractiveTexture() const;

    bool active = true;
    bool hasFocus = false;
    app::KeyEvent lastKey{};
    TexRect activeTexture;
    TexRect overTexture;
    uint32_t neighbours[4] = {0, 0, 0, 0}; // left, right, up, down

    static inline core::CClassDescriptor* Descriptor = nullptr;
    static core::CommandTable Commands();

private:
    void KeyNavigate(const char* event, int direction);
};

CMenuIElement* AsInteractiveElement(core::CBase* object);

} // namespace ui
