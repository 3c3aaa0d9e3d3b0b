#pragma once
// CMenuScroller ("cmenuscroller"): a scroll pane. A list of its children, the viewport children, is laid out one
// after another (horizontally or vertically, 4 units apart, centred across) and shown clipped to a viewport
// inside the element and shifted by a scroll offset; the other children are drawn as usual, on top. The
// scroller draws no scroll bars: it tells the script with "onmodifysliders" when its list changes and offers the
// ranges for the slider elements the script wires to "setspoffset".
//
// The list holds handles; an entry whose child has been deleted or has left the scroller is dropped the next time
// the list is used. Game thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "ui/menuelement.h"

namespace ui {

class CMenuScroller final : public CMenuIElement {
public:
    void Draw(const MenuFrame& parent) override;
    void OnMouseMove(math::Vec2 point) override;
    void OnLButtonDown(math::Vec2 point) override;
    void OnLButtonUp(math::Vec2 point) override;
    virtual void OnModifySliders() { FireEvent("onmodifysliders"); }

    void AddViewportChild(const std::string& name);
    void RemoveViewportChild(const std::string& name);
    // The viewport children still in the tree under this scroller, in list order.
    std::vector<CMenuElement*> ViewportChildren();
    int32_t SliderMax(bool horizontal);
    int32_t SliderMin(bool horizontal);

    math::Vec2 viewportPos;
    math::Vec2 viewportSize;
    math::Vec2 scrollOffset;
    float spacing = 4.0f;
    bool drawHorizontal = true;

    static inline core::CClassDescriptor* Descriptor = nullptr;
    static core::CommandTable Commands();

private:
    bool IsViewportChild(const core::CBase* child);
    std::vector<uint32_t> viewportChildren_;
};

} // namespace ui
