/*
 * Lays out and draws the tree of menu elements and routes the pointer and key events through it.
 * Drawing starts at DrawRoot: an element below the root turns its parent's MenuFrame into a
 * WorldFrame, draws its body and label, then passes its own frame to its children. The pointer
 * travels down the same tree, converted by ParentToLocal at each level and handed to the children
 * whose rectangle holds it. CMenuIElement wraps these steps with script events, an active flag and
 * the key focus it shares with the menu manager. An event may run a script that deletes the
 * element, so its liveness is checked before it is touched again.
 */
#include "ui/menuelement.h"

#include <cmath>

#include "core/classdescriptor.h"
#include "core/objmanager.h"
#include "core/services.h"
#include "core/tclmanager.h"
#include "math/matrix.h"
#include "render/bitmapfont.h"
#include "render/renderdevice.h"
#include "render/services.h"
#include "ui/menuanim.h"
#include "ui/menumgr2.h"
#include "ui/services.h"

namespace ui {

// Points are row vectors, so in a x b the matrix a acts first and b second.
math::Mat2 Mat2Product(const math::Mat2& a, const math::Mat2& b) {
    math::Mat2 out;
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c)
            out.m[r][c] = a.m[r][0] * b.m[0][c] + a.m[r][1] * b.m[1][c];
    return out;
}

// Appends the rotation after whatever m already does. At 90 degrees the point (1, 0) becomes (0,
// -1), which is a counter-clockwise turn with y pointing down.
math::Mat2 Mat2Rotate(const math::Mat2& m, float t) {
    math::Mat2 r;
    r.m[0][0] = std::cos(t);
    r.m[0][1] = -std::sin(t);
    r.m[1][0] = std::sin(t);
    r.m[1][1] = std::cos(t);
    return Mat2Product(m, r);
}

// Only the diagonal is written, which relies on a default Mat2 being the identity. Scale (2, 1)
// with 90 degrees gives the rows (0, -2) and (1, 0): the scaling happens along the element's own
// axes, before the turn.
math::Mat2 ScaledRotation(math::Vec2 scale, float t) {
    math::Mat2 m;
    m.m[0][0] = scale.x;
    m.m[1][1] = scale.y;
    return Mat2Rotate(m, t);
}

// The Descriptor test makes this return null, not fail, while the class has no descriptor yet.
// Callers use the null result to skip children that are not menu elements.
CMenuElement* AsMenuElement(core::CBase* object) {
    return object != nullptr && CMenuElement::Descriptor != nullptr && object->IsA(CMenuElement::Descriptor)
               ? static_cast<CMenuElement*>(object)
               : nullptr;
}

CMenuIElement* AsInteractiveElement(core::CBase* object) {
    return object != nullptr && CMenuIElement::Descriptor != nullptr && object->IsA(CMenuIElement::Descriptor)
               ? static_cast<CMenuIElement*>(object)
               : nullptr;
}

// ---- CMenuElement ------------------------------------------------------------------------------------------------

CMenuElement::CMenuElement() = default;
CMenuElement::~CMenuElement() = default;

// A plain element has no active flag of its own, but interactive elements may lie below it, so the
// request is still passed down.
void CMenuElement::SetActiveAll(bool value) {
    EachChild([&](CMenuElement* element) { element->SetActiveAll(value); });
}

// Only the back and label channels exist here; any other channel is ignored, and GetColor answers
// 0 for it.
void CMenuElement::SetColor(int32_t channel, uint32_t argb) {
    if (channel == ChannelBack)
        backColor = argb;
    else if (channel == ChannelLabel)
        labelColor = argb;
}

uint32_t CMenuElement::GetColor(int32_t channel) const {
    if (channel == ChannelBack)
        return backColor;
    if (channel == ChannelLabel)
        return labelColor;
    return 0;
}

// Once set here, the position is kept: labelPosFixed stops UpdateLabelPos from centring the label
// again.
void CMenuElement::SetLabelPos(float x, float y) {
    labelPos = {x, y};
    labelPosFixed = true;
}

bool CMenuElement::PlayColorAnim(const std::string& name, bool reverse, int repeatType, int32_t channel) {
    CMenuMgr2* manager = GetMenuMgr();
    return manager != nullptr && manager->Animations().PlayColorAnim(this, name, reverse, repeatType, channel);
}

bool CMenuElement::PlayTransAnim(const std::string& name, bool reverse, int repeatType) {
    CMenuMgr2* manager = GetMenuMgr();
    return manager != nullptr && manager->Animations().PlayTransAnim(this, name, reverse, repeatType);
}

void CMenuElement::SetVisible(bool value) {
    // Setting the same value again fires nothing, so a script sees one event for each real change.
    if (visible == value)
        return;
    visible = value;
    FireEvent(value ? "ongetvisible" : "ongetinvisible");
}

void CMenuElement::SetVisibleAll(bool value) {
    // The handle is taken first because the event fired by SetVisible may delete this element,
    // after which its children must not be walked.
    const uint32_t self = GetHandle();
    SetVisible(value);
    if (core::IsAlive(this, self))
        EachChild([&](CMenuElement* element) { element->SetVisibleAll(value); });
}

// No event is fired on this path, so the child list cannot change under the loop and is walked
// directly, without EachChild's copy of handles.
void CMenuElement::SetLabelVisibleAll(bool value) {
    labelVisible = value;
    for (core::CBase* child : GetChildren())
        if (CMenuElement* element = AsMenuElement(child))
            element->SetLabelVisibleAll(value);
}

// The factor is pi / 180, so 90 degrees gives about 1.5708. The transform is rebuilt from scale
// and rotation, not turned further from its present state.
void CMenuElement::SetRotationDegrees(float degrees) {
    rotation = degrees * 0.017453292f;
    transform = ScaledRotation(scale, rotation);
}

void CMenuElement::Rotate(float degrees) {
    const float delta = degrees * 3.1415927f * 0.0055555557f;
    rotation += delta;
    // At most one full turn is taken off: 350 degrees plus 20 becomes 10. The angle therefore
    // stays within one turn as long as a single step is no larger than that.
    if (rotation > 6.2831855f)
        rotation -= 6.2831855f;
    else if (rotation < -6.2831855f)
        rotation += 6.2831855f;
    // Multiplying on the right keeps the transform equal to diag(scale) x R(rotation), the form
    // that RebuildTransform produces.
    transform = Mat2Rotate(transform, delta);
}

// Relative: Scale(2, 2) called twice gives a factor of 4. The first row takes x and the second
// takes y, which is a multiplication by diag(x, y) on the left, so the scaling stays ahead of the
// rotation.
void CMenuElement::Scale(float x, float y) {
    scale.x *= x;
    scale.y *= y;
    transform.m[0][0] *= x;
    transform.m[0][1] *= x;
    transform.m[1][0] *= y;
    transform.m[1][1] *= y;
}

// Absolute, unlike Scale: the old factors are dropped and the matrix is built afresh from the
// current rotation, with its rows scaled as in Scale.
void CMenuElement::SetScale(float x, float y) {
    scale = {x, y};
    math::Mat2 m = Mat2Rotate(math::Mat2{}, rotation);
    m.m[0][0] *= x;
    m.m[0][1] *= x;
    m.m[1][0] *= y;
    m.m[1][1] *= y;
    transform = m;
}

TexRect CMenuElement::LoadTexRect(const std::string& name, float u1, float v1, float u2, float v2) {
    TexRect t;
    if (render::CRenderDevice* device = render::GetRenderDevice()) {
        int index = device->Textures().LoadTexture(name);
        // A result of zero or below counts as "no texture". The rectangle is still filled in when
        // the load fails.
        t.index = index > 0 ? index : 0;
    }
    // Assigned by name because TexRect declares its fields in the order u1, u2, v1, v2, while the
    // arguments come as u1, v1, u2, v2.
    t.u1 = u1;
    t.v1 = v1;
    t.u2 = u2;
    t.v2 = v2;
    return t;
}

void CMenuElement::SetPassiveTexture(const TexRect& texture) {
    passiveTexture = texture;
    uint32_t width = 0, height = 0;
    render::CRenderDevice* device = render::GetRenderDevice();
    // The nine-patch border is a third of the rectangle's width in texture pixels: u from 0 to 0.5
    // on a texture 96 wide gives 16. Without a usable texture size it falls back to 10. Only the
    // width is used, for both directions.
    if (device != nullptr && texture.index != 0 && device->Textures().GetTextureSize(texture.index, width, height))
        borderSize = (texture.u2 - texture.u1) * static_cast<float>(width) * 0.33333334f;
    else
        borderSize = 10.0f;
}

bool CMenuElement::IsRoot() const {
    core::CBase* parent = GetParent();
    return parent != nullptr && CMenuMgr2::Descriptor != nullptr && parent->IsA(CMenuMgr2::Descriptor);
}

CMenuElement* CMenuElement::ParentElement() const {
    if (IsRoot())
        return nullptr;
    return AsMenuElement(GetParent());
}

WorldFrame CMenuElement::ComputeWorldFrame(const MenuFrame& parent) const {
    WorldFrame w;
    // The pivot, given relative to the element's position, is carried through the parent's
    // transform; the origin is then turned and scaled about it by the element's own. In a parent
    // frame with zero origin and pivot and an identity transform, position (100, 50), pivot (20,
    // 10) and scale 2 give the world pivot (120, 60) and the origin (80, 40).
    w.pivot = (position + pivot + parent.origin - parent.pivot) * parent.transform + parent.pivot;
    w.origin =
        w.pivot + (((position + parent.origin - parent.pivot) * parent.transform + parent.pivot) - w.pivot) * transform;
    return w;
}

// The same two steps as ComputeWorldFrame for a free point: the element's position lands on
// world.origin, and position + pivot lands on world.pivot.
math::Vec2 CMenuElement::Place(const MenuFrame& parent, const WorldFrame& world, math::Vec2 point) const {
    return world.pivot +
           (((point + parent.origin - parent.pivot) * parent.transform + parent.pivot) - world.pivot) * transform;
}

void CMenuElement::Draw(const MenuFrame& parent) {
    WorldFrame world = ComputeWorldFrame(parent);
    // The flag hides only the element's own body and label. Its children are drawn regardless,
    // which is why hiding a whole branch takes SetVisibleAll.
    if (visible) {
        DrawBody(parent, world);
        DrawLabel(parent, world);
    }
    DrawChildren(MenuFrame{world.origin, world.pivot, transform});
}

void CMenuElement::DrawChildren(const MenuFrame& frame) {
    if (GetChildren().empty())
        return;
    const uint32_t self = GetHandle();
    // Values are visited from high to low, so a child with a smaller z is drawn later. For
    // children with z 5, 0 and 5, the passes draw both fives, then the 0, then return -1. Only z
    // values from 0 to 1023 are reached: the bound is exclusive, and -1 means that none is left.
    int32_t z = 1024;
    do
        z = DrawChildrenAtZ(z, frame);
    while (z != -1 && core::IsAlive(this, self));
}

int32_t CMenuElement::DrawChildrenAtZ(int32_t bound, const MenuFrame& frame) {
    int32_t best = -1;
    for (core::CBase* child : GetChildren())
        if (CMenuElement* element = AsMenuElement(child))
            if (element->zValue < bound && element->zValue > best)
                best = element->zValue;
    if (best == -1)
        return -1;
    // A script run by a draw may change the children; walk a copy of the handles.
    std::vector<uint32_t> handles;
    for (core::CBase* child : GetChildren())
        if (CMenuElement* element = AsMenuElement(child); element != nullptr && element->zValue == best)
            handles.push_back(element->GetHandle());
    core::CObjManager* objects = core::GetObjManager();
    const uint32_t self = GetHandle();
    for (uint32_t handle : handles) {
        CMenuElement* element = objects != nullptr ? AsMenuElement(objects->GetObjectByHandle(handle)) : nullptr;
        // An earlier sibling's script may have deleted this child or moved it to another parent;
        // in either case it is skipped.
        if (element != nullptr && element->GetParent() == this)
            element->Draw(frame);
        // The -1 also ends the loop in DrawChildren once this element is gone.
        if (!core::IsAlive(this, self))
            return -1;
    }
    return best;
}

void CMenuElement::DrawRoot() {
    CMenuMgr2* manager = GetMenuMgr();
    if (manager == nullptr)
        return;
    math::Vec2 s = manager->ScreenScale();
    if (s.x != manager->layoutScale_.x && s.y != manager->layoutScale_.y) {
        manager->layoutScale_ = s;
        UpdateLayout();
    }
    // The root's rectangle is drawn as it stands, with neither its transform nor its visible flag
    // applied, and without a label. Its children start from a zero origin and pivot, so of the
    // root's placement only the transform reaches them.
    const TexRect& t = *currentTexture;
    math::Vec2 a = position, c = position + size;
    manager->DrawQuad({a.x, c.y}, a, c, {c.x, a.y}, t.index, t.u1, t.v1, t.u2, t.v2, backColor, blendType);
    DrawChildren(MenuFrame{{0, 0}, {0, 0}, transform});
}

math::Vec2 CMenuElement::GetAccumulatedScale() const {
    // The element's own scale counts once.
    math::Vec2 s = scale;
    // The walk stops before the root, whose scale is left out: an element scaled 2 in a parent
    // scaled 0.5 under a root scaled 3 gives 1.
    for (const CMenuElement* e = ParentElement(); e != nullptr && !e->IsRoot(); e = e->ParentElement()) {
        s.x *= e->scale.x;
        s.y *= e->scale.y;
    }
    return s;
}

// Undoes the element's placement to turn a point of the parent's space into its own. With position
// (100, 50), a zero pivot and scale 2, the point (120, 60) becomes (10, 5). An element scaled to
// zero has no inverse, hence the identity.
math::Vec2 CMenuElement::ParentToLocal(math::Vec2 point) const {
    math::Mat2 inverse;
    if (!math::Mat2Inverse(transform, inverse))
        inverse = math::Mat2{};
    return (point - position - pivot) * inverse + pivot;
}

// Recurses up to the root first, then converts one level at a time on the way back down.
math::Vec2 CMenuElement::ScreenToLocal(math::Vec2 point) const {
    CMenuElement* parent = ParentElement();
    return parent == nullptr ? ParentToLocal(point) : ParentToLocal(parent->ScreenToLocal(point));
}

math::Vec2 CMenuElement::ToParentSpace(math::Vec2 point) const {
    CMenuElement* parent = ParentElement();
    if (parent == nullptr)
        return point;
    return parent->ToParentSpace((point + position - pivot) * transform + pivot);
}

void CMenuElement::OnMouseMove(math::Vec2 point) {
    mouseOver = true;
    // A child that is not under the pointer is told so on every move, even if the pointer was
    // never over it. That clears its button flags, so sliding off an element drops its press.
    EachChild([&](CMenuElement* element) {
        math::Vec2 local = element->ParentToLocal(point);
        if (element->HitTestSize(local))
            element->OnMouseMove(local);
        else
            element->OnMouseLeave();
    });
}

void CMenuElement::OnMouseLeave() {
    // Cleared before the early return, so a press is dropped even when the pointer was not
    // recorded as being over the element.
    leftDown = false;
    rightDown = false;
    if (!mouseOver)
        return;
    mouseOver = false;
    // Only children that still have the pointer are told, so the walk follows the hovered branch
    // alone.
    EachChild([](CMenuElement* element) {
        if (element->mouseOver)
            element->OnMouseLeave();
    });
}

namespace {

// False when the element did not live through its children's scripts.
template <class F> bool ToHitChildren(CMenuElement* self, math::Vec2 point, F&& call) {
    // The z value plays no part: where siblings overlap, each one under the point gets the call,
    // in child order. HitTestSize is strict, so a point exactly on an edge hits nothing.
    return self->EachChild([&](CMenuElement* element) {
        math::Vec2 local = element->ParentToLocal(point);
        if (element->HitTestSize(local))
            call(element, local);
    });
}

} // namespace

void CMenuElement::OnLButtonDown(math::Vec2 point) {
    // The flags are set before the children are called, because a child's script may delete this
    // element and nothing of it may be written afterwards.
    mouseOver = true;
    leftDown = true;
    ToHitChildren(this, point, [](CMenuElement* e, math::Vec2 p) { e->OnLButtonDown(p); });
}

void CMenuElement::OnLButtonUp(math::Vec2 point) {
    mouseOver = true;
    // leftDown stays set while the children handle the release, and is cleared only if this
    // element lived through it.
    if (ToHitChildren(this, point, [](CMenuElement* e, math::Vec2 p) { e->OnLButtonUp(p); }))
        leftDown = false;
}

void CMenuElement::OnRButtonDown(math::Vec2 point) {
    mouseOver = true;
    rightDown = true;
    ToHitChildren(this, point, [](CMenuElement* e, math::Vec2 p) { e->OnRButtonDown(p); });
}

void CMenuElement::OnRButtonUp(math::Vec2 point) {
    mouseOver = true;
    if (ToHitChildren(this, point, [](CMenuElement* e, math::Vec2 p) { e->OnRButtonUp(p); }))
        rightDown = false;
}

// Bit 2 centres along x and bit 4 along y. The default flags, 6, do both: a 200 x 40 element gets
// the label position (100, 20). An axis without its bit keeps its old value.
void CMenuElement::UpdateLabelPos() {
    if (labelPosFixed)
        return;
    if (labelDrawFlags & 2)
        labelPos.x = size.x * 0.5f;
    if (labelDrawFlags & 4)
        labelPos.y = size.y * 0.5f;
}

// Does no layout of its own; it only carries the request down to descendants that override it.
void CMenuElement::UpdateLayout() {
    EachChild([](CMenuElement* element) { element->UpdateLayout(); });
}

void CMenuElement::DrawRect(const MenuFrame& parent, const WorldFrame& world, math::Vec2 topLeft,
                            math::Vec2 bottomRight, const TexRect& texture, uint32_t color, int32_t blend,
                            bool ninePatch) const {
    CMenuMgr2* manager = GetMenuMgr();
    if (manager == nullptr)
        return;
    auto quad = [&](math::Vec2 tl, math::Vec2 br, float u1, float v1, float u2, float v2) {
        // The corners go out as bottom left, top left, bottom right, top right, the order DrawRoot
        // uses too. Each is placed separately, so the quad turns and scales with the element.
        manager->DrawQuad(Place(parent, world, {tl.x, br.y}), Place(parent, world, tl), Place(parent, world, br),
                          Place(parent, world, {br.x, tl.y}), texture.index, u1, v1, u2, v2, color, blend);
    };
    if (!ninePatch) {
        quad(topLeft, bottomRight, texture.u1, texture.v1, texture.u2, texture.v2);
        return;
    }
    // The corner cells keep the size b while the middle ones stretch, and each cell takes a third
    // of the texture rectangle. For a 100 x 60 rectangle at (0, 0) with b = 10, the columns lie at
    // 0, 10, 90, 100 and the rows at 0, 10, 50, 60. The rectangle must be at least 2b in each
    // direction, or the inner lines cross.
    const float b = borderSize;
    const float xs[4] = {topLeft.x, topLeft.x + b, bottomRight.x - b, bottomRight.x};
    const float ys[4] = {topLeft.y, topLeft.y + b, bottomRight.y - b, bottomRight.y};
    const float cu = (texture.u2 - texture.u1) * 0.33333334f;
    const float cv = (texture.v2 - texture.v1) * 0.33333334f;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            quad({xs[column], ys[row]}, {xs[column + 1], ys[row + 1]}, texture.u1 + column * cu, texture.v1 + row * cv,
                 texture.u1 + (column + 1) * cu, texture.v1 + (row + 1) * cv);
}

void CMenuElement::DrawBody(const MenuFrame& parent, const WorldFrame& world) {
    DrawRect(parent, world, position, position + size, *currentTexture, backColor, blendType, border);
}

render::CBitmapFont* CMenuElement::LabelFont() const {
    if (labelFont != nullptr)
        return labelFont;
    render::CRenderDevice* device = render::GetRenderDevice();
    return device != nullptr ? device->Builtins().SystemFont() : nullptr;
}

// Only the anchor goes through the transform; the text gets its scale through the font and is not
// rotated. DrawText receives the position and size already multiplied by the screen scale, whereas
// DrawQuad is given plain menu coordinates.
void CMenuElement::DrawLabelScaled(const MenuFrame& parent, const WorldFrame& world, math::Vec2 scaleFactor) {
    render::CBitmapFont* font = LabelFont();
    CMenuMgr2* manager = GetMenuMgr();
    if (!labelVisible || labelText.empty() || font == nullptr || manager == nullptr)
        return;
    math::Vec2 s = manager->ScreenScale();
    math::Vec2 anchor = Place(parent, world, position + labelPos);
    font->SetScale(scaleFactor.x * s.x, scaleFactor.y * s.y);
    font->blendType = static_cast<uint32_t>(labelBlendType);
    font->DrawText(anchor.x * s.x, anchor.y * s.y, labelColor, labelText, static_cast<uint32_t>(labelDrawFlags), 0);
    // One font can serve many labels, so the scale is put back to 1 for whoever draws with it
    // next.
    font->SetScale(1.0f, 1.0f);
}

void CMenuElement::DrawLabel(const MenuFrame& parent, const WorldFrame& world) {
    DrawLabelScaled(parent, world, GetAccumulatedScale());
}

// ---- CMenuIElement -----------------------------------------------------------------------------------------------

CMenuIElement::CMenuIElement() = default;

CMenuIElement::~CMenuIElement() = default;

void CMenuIElement::SetActive(bool value) {
    if (value == active)
        return;
    active = value;
    if (value) {
        // A press that went down while the element was passive is not its press: the click that shows a page must
        // not also click what lies under the pointer on it when the button comes up.
        leftDown = false;
        rightDown = false;
        OnGetActive();
        return;
    }
    // "ongetpassive" may delete the element, so hasFocus is read only after the check. After
    // LoseFocus, which runs another script, nothing but the manager is touched.
    const uint32_t self = GetHandle();
    OnGetPassive();
    if (!core::IsAlive(this, self))
        return;
    CMenuMgr2* manager = GetMenuMgr();
    if (manager == nullptr || !hasFocus)
        return;
    if (CMenuIElement* focus = manager->KeyFocus()) {
        if (!focus->LoseFocus())
            return;
    }
    manager->SetKeyFocus(nullptr);
}

// The element switches itself first, then its descendants, so their events follow its own.
void CMenuIElement::SetActiveAll(bool value) {
    const uint32_t self = GetHandle();
    SetActive(value);
    if (core::IsAlive(this, self))
        CMenuElement::SetActiveAll(value);
}

void CMenuIElement::OnGetActive() {
    // The texture is chosen before the event fires. An element without an active texture keeps its
    // passive look.
    currentTexture = activeTexture.index != 0 ? &activeTexture : &passiveTexture;
    FireEvent("ongetactive");
}

void CMenuIElement::OnGetPassive() {
    currentTexture = &passiveTexture;
    FireEvent("ongetpassive");
}

// Escape goes to the manager and fires no event on the focused element.
void CMenuIElement::OnKeyEsc() {
    if (CMenuMgr2* manager = GetMenuMgr())
        manager->FireEscape();
}

void CMenuIElement::OnKeyChar(const app::KeyEvent& event) {
    // The key is held only while "onkeydown" runs and is blanked afterwards, provided the element
    // is still there to be written to.
    lastKey = event;
    if (FireEventSurvives("onkeydown"))
        lastKey = app::KeyEvent{};
}

// The script's event comes first and the neighbour is looked up after it, so a handler can still
// redirect the move. A missing neighbour leaves the focus where it is, and so does a passive one,
// since SetFocus ignores passive elements.
void CMenuIElement::KeyNavigate(const char* event, int direction) {
    if (!FireEventSurvives(event))
        return;
    if (CMenuIElement* neighbour = GetNeighbour(direction))
        neighbour->SetFocus();
}

void CMenuIElement::SetFocus() {
    if (!active || hasFocus)
        return;
    CMenuMgr2* manager = GetMenuMgr();
    CMenuIElement* focus = manager != nullptr ? manager->KeyFocus() : nullptr;
    const uint32_t self = GetHandle();
    // The old focus's "onloosefocus" may delete this element.
    const bool lost = focus == nullptr || focus->LoseFocus();
    if (!core::IsAlive(this, self))
        return;
    // The manager's focus and this element's flag are set together and before OnGetFocus, so the
    // "ongetfocus" script already finds both in place.
    if (lost) {
        if (manager != nullptr)
            manager->SetKeyFocus(this);
        hasFocus = true;
    }
    OnGetFocus();
}

// The flag is cleared before the event, so a nested call from the script returns false and does
// not fire it again. The manager's focus pointer is not changed here; SetFocus and SetActive do
// that.
bool CMenuIElement::LoseFocus() {
    if (!hasFocus)
        return false;
    hasFocus = false;
    OnLoseFocus();
    return true;
}

void CMenuIElement::SetNeighbour(const std::string& path, int direction) {
    if (direction < 0 || direction > 3)
        return;
    if (CMenuIElement* element = AsInteractiveElement(core::LookupArgument(path)))
        neighbours[direction] = element->GetHandle();
}

CMenuIElement* CMenuIElement::GetNeighbour(int direction) const {
    core::CObjManager* objects = core::GetObjManager();
    // Handle 0 means no neighbour was set. The lookup is repeated on each call, since the element
    // may have been deleted since the last one.
    if (objects == nullptr || direction < 0 || direction > 3 || neighbours[direction] == 0)
        return nullptr;
    return AsInteractiveElement(objects->GetObjectByHandle(neighbours[direction]));
}

// The fallback goes straight to the passive texture: a hovered element without an over texture
// does not show its active one.
const TexRect* CMenuIElement::InteractiveTexture() const {
    if (active) {
        const TexRect& candidate = mouseOver ? overTexture : activeTexture;
        if (candidate.index != 0)
            return &candidate;
    }
    return &passiveTexture;
}

void CMenuIElement::Draw(const MenuFrame& parent) {
    // Chosen again on every draw, so a change of hover, active flag or texture shows in the next
    // frame without any notification.
    currentTexture = InteractiveTexture();
    CMenuElement::Draw(parent);
}

// Each step below may run a script that deletes the element (its own event, or one of its children's): it goes
// on only while the element lives.
void CMenuIElement::OnMouseMove(math::Vec2 point) {
    const uint32_t self = GetHandle();
    // Read before the base call, which sets mouseOver; otherwise entering could not be told from
    // moving within. The children's events come before this element's own.
    bool wasOver = mouseOver;
    CMenuElement::OnMouseMove(point);
    if (core::IsAlive(this, self) && active && !wasOver)
        FireEvent("onmouseenter");
}

void CMenuIElement::OnMouseLeave() {
    // Fired while mouseOver is still set, ahead of the base call that clears it and tells the
    // children. Leaving therefore runs from parent to child, the reverse of entering.
    if (active && mouseOver && !FireEventSurvives("onmouseleave"))
        return;
    CMenuElement::OnMouseLeave();
}

void CMenuIElement::OnLButtonDown(math::Vec2 point) {
    const uint32_t self = GetHandle();
    CMenuElement::OnLButtonDown(point);
    if (!core::IsAlive(this, self) || !active)
        return;
    CMenuMgr2* manager = GetMenuMgr();
    uint32_t t = manager != nullptr ? manager->ClickTimeMs() : 0;
    // Presses less than 300 ms apart make a double click. Presses at 1000, 1200 and 1300 give
    // single, double, single: the second resets the time to 0, so the third cannot pair with it.
    // The unsigned difference also stays correct when the clock wraps.
    if (t - lastClickTime > 299) {
        lastClickTime = t;
    } else {
        lastClickTime = 0;
        OnLButtonDblClk();
        if (!core::IsAlive(this, self))
            return;
    }
    // Also fired for the second press of a double click, after "onlmousedblclick".
    FireEvent("onlmouseclick");
}

void CMenuIElement::OnLButtonUp(math::Vec2 point) {
    // leftDown limits the event to presses that began on this element and were not dropped by
    // leaving it. It must fire before the base call, which clears that flag.
    if (active && leftDown && !FireEventSurvives("onlmouserelease"))
        return;
    CMenuElement::OnLButtonUp(point);
}

void CMenuIElement::OnRButtonDown(math::Vec2 point) {
    const uint32_t self = GetHandle();
    CMenuElement::OnRButtonDown(point);
    // The children have already handled the press by now. The right button has no double click.
    if (core::IsAlive(this, self) && active)
        FireEvent("onrmouseclick");
}

void CMenuIElement::OnRButtonUp(math::Vec2 point) {
    // As with the left button, only a press that began here is reported, and before the base call
    // clears rightDown.
    if (active && rightDown && !FireEventSurvives("onrmouserelease"))
        return;
    CMenuElement::OnRButtonUp(point);
}

void CMenuIElement::OnLButtonDblClk() {
    if (active)
        FireEvent("onlmousedblclick");
}

} // namespace ui
