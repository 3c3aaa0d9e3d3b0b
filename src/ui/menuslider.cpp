/*
 * Holds one number with a lower and an upper bound and lets the mouse or a script move it, drawing
 * a fader and an optional colour fill from it. Clicks, drags and scripted steps change value and
 * then call Notify, which rewrites the label and raises an event. FaderPosition is the one mapping
 * from value to place; hit tests, track clicks and drawing share it. A handler may delete the
 * slider during Notify, so code that continues afterwards checks a handle taken beforehand.
 */
#include "ui/menuslider.h"
#include "app/messagebox.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "core/objmanager.h"
#include "ui/menumgr2.h"
#include "ui/services.h"

namespace ui {

CMenuSlider::CMenuSlider() {
    labelText = "50";
}

void CMenuSlider::Notify() {
    // The whole part as digits, however large (a value the integers cannot hold must not turn into another).
    char text[64];
    // Adding 0.0 turns a negative zero into plain zero: -0.4 truncates to -0.0, which would print
    // as "-0". The largest float has 39 digits, so the buffer holds it.
    std::snprintf(text, sizeof text, "%.0f", static_cast<double>(std::trunc(value)) + 0.0);
    labelText = text;
    FireEvent("onsliderchange");
}

math::Vec2 CMenuSlider::FaderPosition() const {
    const math::Vec2 s = GetAccumulatedScale();
    const float range = Range();
    // A zero range has no position along the track: the fader rests at its start.
    const float t = range != 0 ? (value - minimum) / range : 0.0f;
    // With size 220 along the axis, both ends 10 and scale 1, value 50 of 0 to 100 gives 10 + 200
    // * 0.5 = 110.
    const float along = lineStart + ((Extent() - lineEnd - lineStart) / Axis(s)) * t;
    if (drawHorizontal)
        return {along, size.y * 0.5f};
    return {size.x * 0.5f, along};
}

bool CMenuSlider::OverFader(math::Vec2 local) const {
    const math::Vec2 s = GetAccumulatedScale();
    const math::Vec2 f = FaderPosition();
    const math::Vec2 a{(f.x - faderSize.x * 0.5f) * s.x, (f.y - faderSize.y * 0.5f) * s.y};
    const math::Vec2 c{(f.x + faderSize.x * 0.5f) * s.x, (f.y + faderSize.y * 0.5f) * s.y};
    return local.x > a.x && local.x < c.x && local.y > a.y && local.y < c.y;
}

void CMenuSlider::Increment() {
    // A smooth slider steps by a tenth of its range, rounded down: 10 for 0 to 100. The minimum is
    // applied last, so it wins if the bounds cross.
    float step = smooth ? std::floor(Range() * 0.1f) : 1.0f;
    value = std::fmax(std::fmin(value + step, maximum), minimum);
    Notify();
}

void CMenuSlider::Decrement() {
    float step = smooth ? std::floor(Range() * 0.1f) : 1.0f;
    value = std::fmax(std::fmin(value - step, maximum), minimum);
    Notify();
}

void CMenuSlider::OnLButtonDown(math::Vec2 point) {
    // A zero range cannot be dragged.
    const bool onFader = active && OverFader(point) && Range() != 0;
    if (onFader) {
        if (CMenuMgr2* manager = GetMenuMgr())
            manager->SetDragElement(this);
        currentFader = &faderClick;
        dragging = true;
        lastDragPoint = ToParentSpace(point);
    }
    const uint32_t self = GetHandle();
    CMenuIElement::OnLButtonDown(point);
    // OnLButtonUp takes a set leftDown for a click on the track. Clearing it after the base
    // handler keeps a release off the fader from also stepping the value.
    if (onFader && core::IsAlive(this, self))
        leftDown = false;
}

void CMenuSlider::DragMove(math::Vec2 point) {
    if (dragging) {
        const float track = Extent() - lineEnd - lineStart;
        const float d = Axis(point - lastDragPoint);
        float v = track != 0 ? value + Range() * (d / track) : value;
        if (v <= minimum)
            v = minimum;
        else if (v >= maximum)
            v = maximum;
        // Travel of 20 on a track of 200 with range 100 adds 10. lastDragPoint advances only with
        // the value, so after overshooting a bound the pointer must come back to that point before
        // the fader moves again.
        if (v != value) {
            value = v;
            lastDragPoint = point;
            const uint32_t self = GetHandle();
            Notify();
            if (!core::IsAlive(this, self))
                return;
        }
    }
    currentFader = &faderOver;
}

void CMenuSlider::DragEnd() {
    if (!smooth)
        value = std::floor(value + 0.5f);
}

void CMenuSlider::OnMouseLeave() {
    if (active) {
        currentFader = &faderNormal;
        dragging = false;
    }
    CMenuIElement::OnMouseLeave();
}

void CMenuSlider::OnLButtonUp(math::Vec2 point) {
    if (active) {
        if (OverFader(point)) {
            currentFader = &faderOver;
        } else {
            currentFader = &faderNormal;
            // A press on the fader has cleared leftDown, so a drag released here does not step.
            // With the fader at 110, a click at 60 steps down and one at 160 steps up.
            if (leftDown && Range() != 0) {
                const uint32_t self = GetHandle();
                if (Axis(point) < Axis(FaderPosition()))
                    Decrement();
                else
                    Increment();
                if (!core::IsAlive(this, self))
                    return;
            }
        }
    }
    CMenuIElement::OnLButtonUp(point);
}

void CMenuSlider::OnMouseMove(math::Vec2 point) {
    if (active)
        currentFader = OverFader(point) ? &faderOver : &faderNormal;
    CMenuIElement::OnMouseMove(point);
}

void CMenuSlider::Draw(const MenuFrame& parent) {
    currentTexture = InteractiveTexture();
    const WorldFrame world = ComputeWorldFrame(parent);
    if (visible) {
        // DrawFill divides by the number of colours less one, so it needs at least two.
        if (fillDraw && fillColors.size() >= 2)
            DrawFill(parent, world);
        DrawBody(parent, world);
        DrawLabel(parent, world);
        DrawFader(parent, world);
    }
    DrawChildren(MenuFrame{world.origin, world.pivot, transform});
}

void CMenuSlider::DrawFader(const MenuFrame& parent, const WorldFrame& world) {
    CMenuMgr2* manager = GetMenuMgr();
    if (manager == nullptr)
        return;
    const math::Vec2 f = FaderPosition();
    const math::Vec2 a = position + math::Vec2{f.x - faderSize.x * 0.5f, f.y - faderSize.y * 0.5f};
    const math::Vec2 c = position + math::Vec2{f.x + faderSize.x * 0.5f, f.y + faderSize.y * 0.5f};
    const TexRect& t = *currentFader;
    manager->DrawQuad(Place(parent, world, {a.x, c.y}), Place(parent, world, a), Place(parent, world, c),
                      Place(parent, world, {c.x, a.y}), t.index, t.u1, t.v1, t.u2, t.v2, faderColor, faderBlendType);
}

void CMenuSlider::DrawFill(const MenuFrame& parent, const WorldFrame& world) {
    CMenuMgr2* manager = GetMenuMgr();
    const float range = Range();
    if (manager == nullptr || range == 0)
        return;
    const size_t n = fillColors.size();
    const float segment = (Extent() - lineStart - lineEnd) / static_cast<float>(n - 1);
    // The count of segments measures the value itself against the range, not value - minimum as the fader does: a
    // slider that starts above 0 draws more of its colours, and the last segment drawn still ends at the fader.
    const float k = std::floor(value / range * static_cast<float>(n - 1) + 1.0f);
    if (!(k > 0))
        return;
    // Three colours make two segments: value 75 of 0 to 100 gives k = floor(0.75 * 2 + 1) = 2, and
    // a full slider gives 3, cut to 2. The cap comes before the cast because a float too large for
    // size_t has no defined conversion.
    const size_t count = std::min(static_cast<size_t>(std::fmin(k, static_cast<float>(n - 1))), n - 1);
    const float faderAlong = Axis(FaderPosition());
    const float across = drawHorizontal ? fillPos.y : fillPos.x;
    const float acrossSize = drawHorizontal ? fillSize.y : fillSize.x;
    for (size_t i = 0; i < count; ++i) {
        const float start = lineStart + static_cast<float>(i) * segment;
        float end = lineStart + static_cast<float>(i + 1) * segment;
        uint32_t c0 = fillColors[i], c1 = fillColors[i + 1];
        if (i + 1 == count) {
            end = faderAlong;
            // The last segment's end colour is blended by the part covered. On a track of 200
            // starting at 10, value 75 puts the fader at 160, halfway from 110 to 210, so t is 0.5
            // and the blend 127.
            float t = segment != 0 ? (faderAlong - start) / segment : 1.0f;
            t = std::fmin(std::fmax(t, 0.0f), 1.0f);
            c1 = app::ColorLerp(c0, c1, static_cast<uint32_t>(t * 255.0f));
        }
        math::Vec2 tl, br;
        uint32_t colors[4];
        if (drawHorizontal) {
            tl = position + math::Vec2{start, across};
            br = position + math::Vec2{end, across + acrossSize};
            colors[0] = c0, colors[1] = c0, colors[2] = c1, colors[3] = c1;
        } else {
            tl = position + math::Vec2{across, start};
            br = position + math::Vec2{across + acrossSize, end};
            // Colours follow the corner order of the call below, so c0 sits on the two corners at
            // start and c1 on the two at end.
            colors[0] = c1, colors[1] = c0, colors[2] = c1, colors[3] = c0;
        }
        manager->DrawQuadColours(Place(parent, world, {tl.x, br.y}), Place(parent, world, tl), Place(parent, world, br),
                                 Place(parent, world, {br.x, tl.y}), 0, 0, 0, 1, 1, colors, 5);
    }
}

} // namespace ui
