/*
 * Keeps a list of child handles laid end to end and shows that strip through a clipped window that
 * scrolls over it. Adding or removing an entry changes positions first and then fires
 * OnModifySliders, so a script that answers the event reads slider ranges computed from the new
 * layout. Draw paints the listed children inside the clip and the others after them, while
 * Dispatch offers the pointer to the others first and undoes the scroll shift for the listed ones.
 * A child's draw or event may run a script that deletes the scroller, so both test after each call
 * whether it is still alive.
 */
#include "ui/menuscroller.h"

#include <algorithm>
#include <cmath>

#include "core/objmanager.h"
#include "core/services.h"
#include "math/wholenumber.h"
#include "platform/gfx/gfxtypes.h"
#include "render/renderdevice.h"
#include "render/services.h"
#include "ui/menumgr2.h"
#include "ui/services.h"

namespace ui {

namespace {

// The scroller's children are walked by handle: a script run on the way (an element's draw or event) may delete
// any of them, or the scroller itself; each is looked up again at its turn.
std::vector<uint32_t> HandlesOf(const std::vector<CMenuElement*>& elements) {
    std::vector<uint32_t> handles;
    for (const CMenuElement* e : elements)
        handles.push_back(e->GetHandle());
    return handles;
}

// Gives null for a child that was deleted and also for one that a script has moved under another
// parent.
CMenuElement* ChildOf(const CMenuScroller* self, uint32_t handle) {
    CMenuElement* e = AsMenuElement(core::Resolve(handle));
    return e != nullptr && e->GetParent() == self ? e : nullptr;
}

} // namespace

std::vector<CMenuElement*> CMenuScroller::ViewportChildren() {
    std::vector<CMenuElement*> out;
    core::CObjManager* objects = core::GetObjManager();
    // One pass both prunes the list and collects the live entries in list order. Without an object
    // manager no handle resolves, so the whole list is emptied. The returned pointers hold only
    // until a script next runs.
    std::erase_if(viewportChildren_, [&](uint32_t handle) {
        CMenuElement* e = objects != nullptr ? AsMenuElement(objects->GetObjectByHandle(handle)) : nullptr;
        if (e == nullptr || e->GetParent() != this)
            return true;
        out.push_back(e);
        return false;
    });
    return out;
}

bool CMenuScroller::IsViewportChild(const core::CBase* child) {
    // Compares handles without pruning the list; child must not be null.
    return std::find(viewportChildren_.begin(), viewportChildren_.end(), child->GetHandle()) != viewportChildren_.end();
}

void CMenuScroller::AddViewportChild(const std::string& name) {
    if (GetChildren().empty()) {
        OnModifySliders();
        return;
    }
    CMenuElement* child = AsMenuElement(FindChild(name));
    if (child == nullptr)
        return;
    std::vector<CMenuElement*> list = ViewportChildren();
    // The new child starts after the sizes of all entries plus one gap for each. With widths 100
    // and 50 and spacing 4 the entries lie at 0 and 104, and the new one goes to 2 * 4 + 150 =
    // 158.
    float extent = static_cast<float>(list.size()) * spacing;
    for (CMenuElement* e : list)
        extent += drawHorizontal ? e->size.x : e->size.y;
    if (drawHorizontal)
        child->position = {extent, (viewportSize.y - child->size.y) * 0.5f};
    else
        child->position = {(viewportSize.x - child->size.x) * 0.5f, extent};
    viewportChildren_.push_back(child->GetHandle());
    OnModifySliders();
}

void CMenuScroller::RemoveViewportChild(const std::string& name) {
    std::vector<CMenuElement*> list = ViewportChildren();
    auto it = std::find_if(list.begin(), list.end(), [&](CMenuElement* e) { return e->GetName() == name; });
    if (it == list.end())
        return;
    CMenuElement* removed = *it;
    for (CMenuElement* e : list) {
        // Entries beyond the removed one close the gap: after removing a 100 wide entry at 0, the
        // one at 104 moves to 104 - (100 + 4) = 0. The removed entry keeps its position, so the
        // comparison stays valid through the loop. It also remains a child and is from then on
        // drawn unclipped with the others.
        if (drawHorizontal && e->position.x > removed->position.x) {
            e->position.x -= removed->size.x + spacing;
            e->position.y = (viewportSize.y - e->size.y) * 0.5f;
        } else if (!drawHorizontal && e->position.y > removed->position.y) {
            e->position.y -= removed->size.y + spacing;
            e->position.x = (viewportSize.x - e->size.x) * 0.5f;
        }
    }
    // The find cannot miss, since the entry came from the list just pruned.
    viewportChildren_.erase(std::find(viewportChildren_.begin(), viewportChildren_.end(), removed->GetHandle()));
    OnModifySliders();
}

int32_t CMenuScroller::SliderMax(bool horizontal) {
    std::vector<CMenuElement*> list = ViewportChildren();
    if (list.empty())
        return 0;
    float largest = -1e30f;
    for (CMenuElement* e : list)
        largest = std::max(largest, horizontal ? e->position.x + e->size.x : e->position.y + e->size.y);
    // How far the content reaches past the viewport, rounded down, plus one: an end at 154 with a
    // viewport of 100 gives 55. Content that fits gives zero or less, as the result is not
    // clamped: an end at 80 gives -19.
    return math::TruncatedToInt32(double(std::floor(largest - (horizontal ? viewportSize.x : viewportSize.y))) + 1);
}

int32_t CMenuScroller::SliderMin(bool horizontal) {
    std::vector<CMenuElement*> list = ViewportChildren();
    if (list.empty())
        return 0;
    float smallest = 1e30f;
    for (CMenuElement* e : list)
        smallest = std::min(smallest, horizontal ? e->position.x : e->position.y);
    // Follows the rounding of SliderMax, so a first entry at 0 gives 1.
    return math::TruncatedToInt32(double(std::floor(smallest)) + 1);
}

void CMenuScroller::Draw(const MenuFrame& parent) {
    currentTexture = InteractiveTexture();
    const WorldFrame world = ComputeWorldFrame(parent);
    if (!visible)
        return;
    DrawBody(parent, world);
    DrawLabel(parent, world);
    CMenuMgr2* manager = GetMenuMgr();
    render::CRenderDevice* device = render::GetRenderDevice();
    std::vector<CMenuElement*> list = ViewportChildren();
    const uint32_t self = GetHandle();
    bool alive = true;
    if (manager != nullptr && device != nullptr && !list.empty()) {
        const math::Vec2 s = manager->ScreenScale();
        const math::Vec2 corner = Place(parent, world, position + viewportPos);
        int64_t x = static_cast<int64_t>(corner.x * s.x), y = static_cast<int64_t>(corner.y * s.y);
        int64_t w = static_cast<int64_t>(viewportSize.x * s.x), h = static_cast<int64_t>(viewportSize.y * s.y);
        platform::gfx::Viewport saved;
        device->Transforms().GetViewport(saved);
        // The clip fields are unsigned, so a negative start is cut off and the size reduced to
        // keep the far edge: x -20 with w 100 becomes 0 with 80.
        if (x < 0) {
            w += x;
            x = 0;
        }
        if (y < 0) {
            h += y;
            y = 0;
        }
        // The clip is also held inside the viewport already set, so a scroller nested in another
        // cannot draw outside the outer one. The far edges must be taken before x and y are
        // raised, or raising them would push those edges outwards.
        const int64_t right = std::min<int64_t>(x + w, int64_t{saved.x} + saved.width);
        const int64_t bottom = std::min<int64_t>(y + h, int64_t{saved.y} + saved.height);
        x = std::max<int64_t>(x, saved.x);
        y = std::max<int64_t>(y, saved.y);
        if (w > 0 && h > 0 && right > x && bottom > y) {
            platform::gfx::Viewport clip = saved;
            clip.x = static_cast<uint32_t>(x);
            clip.y = static_cast<uint32_t>(y);
            clip.width = static_cast<uint32_t>(right - x);
            clip.height = static_cast<uint32_t>(bottom - y);
            device->Transforms().SetViewport(clip);
            // The scroll offset enters here but not in the clip corner above, so the content moves
            // while the window stays put.
            const MenuFrame inner{Place(parent, world, position + viewportPos + scrollOffset), world.pivot, transform};
            const std::vector<uint32_t> handles = HandlesOf(list);
            // Higher z values are drawn first and 0 last. With values 5, 5 and 2 the first pass
            // draws both fives, the second the two, and the third finds nothing and stops.
            // Negative values are never drawn.
            for (int32_t z = 1023; z >= 0 && alive; --z) {
                // Children with z values above the drawn range never show; the loop visits only those present.
                int32_t best = -1;
                for (uint32_t handle : handles)
                    if (const CMenuElement* e = ChildOf(this, handle);
                        e != nullptr && e->zValue <= z && e->zValue > best)
                        best = e->zValue;
                if (best == -1)
                    break;
                for (uint32_t handle : handles) {
                    if (CMenuElement* e = ChildOf(this, handle); e != nullptr && e->zValue == best)
                        e->Draw(inner);
                    if (!(alive = core::IsAlive(this, self)))
                        break;
                }
                z = best;
            }
            // The device must get its viewport back even when the scroller has died, which is why
            // the loop ends through a flag and does not return. Only locals are used here.
            device->Transforms().SetViewport(saved);
        }
    }
    if (!alive)
        return;
    // The ordinary children on top, unclipped.
    const MenuFrame frame{world.origin, world.pivot, transform};
    // An exclusive limit, so 1023 is the highest z drawn, as above. Each pass lowers it to the
    // value just drawn, which makes the loop end.
    int32_t bound = 1024;
    while (true) {
        int32_t best = -1;
        for (core::CBase* child : GetChildren())
            if (CMenuElement* e = AsMenuElement(child); e != nullptr && !IsViewportChild(e))
                if (e->zValue < bound && e->zValue > best)
                    best = e->zValue;
        if (best == -1)
            break;
        std::vector<uint32_t> handles;
        for (core::CBase* child : GetChildren())
            if (CMenuElement* e = AsMenuElement(child); e != nullptr && !IsViewportChild(e) && e->zValue == best)
                handles.push_back(e->GetHandle());
        for (uint32_t handle : handles) {
            if (CMenuElement* e = ChildOf(this, handle); e != nullptr && !IsViewportChild(e) && e->zValue == best)
                e->Draw(frame);
            if (!core::IsAlive(this, self))
                return;
        }
        bound = best;
    }
}

namespace {

template <class F> void Dispatch(CMenuScroller* self, math::Vec2 point, bool toMisses, F&& call) {
    std::vector<CMenuElement*> list = self->ViewportChildren();
    std::vector<CMenuElement*> ordinary;
    for (core::CBase* child : self->GetChildren())
        if (CMenuElement* e = AsMenuElement(child);
            e != nullptr && std::find(list.begin(), list.end(), e) == list.end())
            ordinary.push_back(e);
    const uint32_t selfHandle = self->GetHandle();
    // Reverses the shift Draw applies: with the viewport at 10 and an offset of -30, a pointer at
    // 50 falls on content position 50 - 10 + 30 = 70.
    const math::Vec2 shifted = point - self->viewportPos - self->scrollOffset;
    auto visit = [&](const std::vector<uint32_t>& handles, math::Vec2 at) {
        for (uint32_t handle : handles) {
            CMenuElement* e = ChildOf(self, handle);
            if (e == nullptr)
                continue;
            math::Vec2 local = e->ParentToLocal(at);
            if (e->HitTestSize(local))
                call(e, local, true);
            else if (toMisses)
                call(e, local, false);
            // False also keeps the second group from being visited.
            if (!core::IsAlive(self, selfHandle))
                return false;
        }
        return true;
    };
    if (visit(HandlesOf(ordinary), point))
        visit(HandlesOf(list), shifted);
}

} // namespace

void CMenuScroller::OnMouseMove(math::Vec2 point) {
    mouseOver = true;
    if (active)
        currentTexture = overTexture.index != 0 ? &overTexture : &passiveTexture;
    if (!FireEventSurvives("onmousemove"))
        return;
    // Misses are wanted here because no record is kept of which child was under the pointer; each
    // one not hit is told to leave on every move.
    Dispatch(this, point, true, [](CMenuElement* e, math::Vec2 p, bool hit) {
        if (hit)
            e->OnMouseMove(p);
        else
            e->OnMouseLeave();
    });
}

void CMenuScroller::OnLButtonDown(math::Vec2 point) {
    if (!FireEventSurvives("onlmouseclick"))
        return;
    // Each child containing the point gets the press, not just the topmost, and children it misses
    // hear nothing.
    Dispatch(this, point, false, [](CMenuElement* e, math::Vec2 p, bool) { e->OnLButtonDown(p); });
}

void CMenuScroller::OnLButtonUp(math::Vec2 point) {
    if (!FireEventSurvives("onlmouserelease"))
        return;
    Dispatch(this, point, false, [](CMenuElement* e, math::Vec2 p, bool) { e->OnLButtonUp(p); });
}

} // namespace ui
