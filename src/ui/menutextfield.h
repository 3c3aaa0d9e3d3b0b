#pragma once
// CMenuTextField ("cmenutextfield"): bitmap-font text lines, clipped to a text area of the element and scrolled
// by a text offset. One class serves three uses in the scripts: a read-only text box; a list whose lines the mouse
// picks ("onlineselect", "onlinedeselect"); and an input field with a caret, a set of allowed characters and a
// length limit. Keys reach it while it has the menu's key focus.
//
// The text has no bound but the maximum character count (-1: none). A line number from a script may lie at most
// MaxLineGap lines beyond the last line: "setlinetext" further out fails instead of appending empty lines up to
// the number. Game thread only.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "ui/menuelement.h"

namespace ui {

class CMenuTextField final : public CMenuIElement {
public:
    static constexpr int32_t MaxLineGap = 4096;

    void SetColor(int32_t channel, uint32_t argb) override;
    uint32_t GetColor(int32_t channel) const override;
    void Draw(const MenuFrame& parent) override;
    void OnMouseMove(math::Vec2 point) override;
    void OnMouseLeave() override;
    void OnLButtonUp(math::Vec2 point) override;
    void UpdateLayout() override;
    void OnKeyEnter() override;
    void OnKeyUp() override;
    void OnKeyDown() override;
    void OnKeyLeft() override;
    void OnKeyRight() override;
    void OnKeyChar(const app::KeyEvent& event) override;

    void OnTextChange();
    void AddText(const std::string& text);
    void SetText(const std::string& text);
    // False (nothing changed) for a negative line number or one more than MaxLineGap beyond the last line.
    bool SetLineText(int32_t line, const std::string& text);
    void ClearText();
    std::string GetText() const;
    void SetCaret(int32_t x, int32_t y);
    void InsertChar(int32_t line, int32_t column, char c);
    void DeleteChar(int32_t line, int32_t column, bool forwards);
    void SetLegalChars(const std::string& chars);
    // The line at a point of the element's local space, or -1.
    int32_t LineAt(math::Vec2 point) const;
    float LineStep() const;
    float WidestLine() const;
    int32_t SliderMaxX() const;
    int32_t SliderMaxY() const;
    render::CBitmapFont* TextFont() const;

    bool multiline = true;
    bool editable = false;
    bool lineSelect = false;
    std::vector<std::string> lines;
    render::CBitmapFont* textFont = nullptr; // null: the render device's system font
    int32_t textDrawFlags = 0;
    uint32_t textColor = 0xFFFFFFFFu;
    int32_t textBlendType = 5;
    math::Vec2 areaPos;
    math::Vec2 areaSize{10, 10};
    math::Vec2 textOffset;
    std::array<bool, 256> legal{};
    int32_t charCount = 0;
    int32_t maxCharCount = -1;
    uint32_t selectedLineColor = 0x88FFFFFFu;
    uint32_t overLineColor = 0x88888888u;
    int32_t selectedLine = -1;
    int32_t overLine = -1;
    int32_t caretColumn = 0, caretLine = 0;
    float caretWidth = 2.0f;
    uint32_t caretColor = 0x88FFFFFFu;
    int32_t caretBlendType = 5;

    static inline core::CClassDescriptor* Descriptor = nullptr;
    static core::CommandTable Commands();

private:
    float TextWidth(const std::string& text) const;
    bool Overflows() const;
    // Whether a line number is one a script may write to (see MaxLineGap).
    bool WithinReach(int32_t line) const;
    void DrawTextLines(const MenuFrame& parent, const WorldFrame& world);
    void DrawLineSelect(const MenuFrame& parent, const WorldFrame& world);
    void DrawCaret(const MenuFrame& parent, const WorldFrame& world);
};

} // namespace ui
