#pragma once
// CMenuSlider ("cmenuslider"): the fader of the options menus and the scroll bar scripts pair with a scroller.
// Its value is bounded by a minimum and a maximum and shown as the element's label; the fader rides a horizontal
// or vertical track inside the element, optionally over a segmented colour fill bar. Dragging (via the menu
// manager's drag element), clicking the track next to the fader and script commands all move the value, and
// every change raises "onsliderchange", so scripts see a mouse change and a scripted one alike.
//
// A slider whose minimum equals its maximum shows an empty track: its fader sits at the track's start and does
// not move, and it fills nothing. The fill grows with value - minimum. Game thread only.
#include <cstdint>
#include <vector>

#include "ui/menuelement.h"

namespace ui {

class CMenuSlider final : public CMenuIElement {
public:
    CMenuSlider();

    void Draw(const MenuFrame& parent) override;
    void OnMouseMove(math::Vec2 point) override;
    void OnMouseLeave() override;
    void OnLButtonDown(math::Vec2 point) override;
    void OnLButtonUp(math::Vec2 point) override;

    // Called by the menu manager for every pointer move (root space) while this slider is its drag element.
    void DragMove(math::Vec2 point);
    void DragEnd();
    void Increment();
    void Decrement();
    // The label holds the value truncated toward zero; then "onsliderchange".
    void Notify();
    // The fader's centre in the element's local space.
    math::Vec2 FaderPosition() const;
    bool OverFader(math::Vec2 local) const;

    bool drawHorizontal = true;
    bool smooth = true;
    math::Vec2 faderSize;
    bool dragging = false;
    float lineStart = 10.0f;
    float lineEnd = 10.0f;
    math::Vec2 lastDragPoint;
    TexRect faderNormal, faderOver, faderClick;
    const TexRect* currentFader = &faderNormal;
    uint32_t faderColor = 0xFFFFFFFFu;
    int32_t faderBlendType = 5;
    float minimum = 0;
    float maximum = 100;
    float value = 50;
    bool fillDraw = false;
    math::Vec2 fillPos;
    math::Vec2 fillSize;
    std::vector<uint32_t> fillColors;

    static inline core::CClassDescriptor* Descriptor = nullptr;
    static core::CommandTable Commands();

private:
    float Axis(math::Vec2 v) const { return drawHorizontal ? v.x : v.y; }
    float Extent() const { return Axis(size); }
    float Range() const { return maximum - minimum; }
    void DrawFader(const MenuFrame& parent, const WorldFrame& world);
    void DrawFill(const MenuFrame& parent, const WorldFrame& world);
};

} // namespace ui
