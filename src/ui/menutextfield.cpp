/*
 * Keeps editable text as a list of lines with a caret, and draws it scrolled and clipped inside an
 * area of the element. Keys and script calls edit the lines, then OnTextChange tells scripts about
 * the change and about text that outgrows the area. SetCaret both moves the caret and scrolls:
 * textOffset is added to the area's origin, so negative values move the text up and left, and
 * drawing and hit testing apply the same offset. Event handlers may delete the field, so its state
 * is completed before an event and its survival checked before going on.
 */
#include "ui/menutextfield.h"

#include <algorithm>
#include <cmath>

#include "core/objmanager.h"
#include "math/wholenumber.h"
#include "platform/gfx/gfxtypes.h"
#include "render/bitmapfont.h"
#include "render/renderdevice.h"
#include "render/services.h"
#include "ui/menumgr2.h"
#include "ui/services.h"

namespace ui {

namespace {

constexpr uint8_t KeyBackspace = 8;
// Windows virtual-key codes, to be compared with virtualKey only: as a character 46 is a full
// stop, so testing the character would make typing one delete text.
constexpr uint8_t KeyDelete = 46;

int32_t Length(const std::string& s) {
    return static_cast<int32_t>(s.size());
}

} // namespace

void CMenuTextField::SetColor(int32_t channel, uint32_t argb) {
    switch (channel) {
    case ChannelText:
        textColor = argb;
        break;
    case ChannelCaret:
        caretColor = argb;
        break;
    case ChannelOverLine:
        overLineColor = argb;
        break;
    case ChannelSelectedLine:
        selectedLineColor = argb;
        break;
    default:
        CMenuIElement::SetColor(channel, argb);
    }
}

uint32_t CMenuTextField::GetColor(int32_t channel) const {
    switch (channel) {
    case ChannelText:
        return textColor;
    case ChannelCaret:
        return caretColor;
    case ChannelOverLine:
        return overLineColor;
    case ChannelSelectedLine:
        return selectedLineColor;
    default:
        return CMenuIElement::GetColor(channel);
    }
}

// Falls back to the device's system font and gives null when there is no device either, so callers
// have to check.
render::CBitmapFont* CMenuTextField::TextFont() const {
    if (textFont != nullptr)
        return textFont;
    render::CRenderDevice* device = render::GetRenderDevice();
    return device != nullptr ? device->Builtins().SystemFont() : nullptr;
}

// The one line height behind scrolling, hit testing, the caret and drawing; a separate figure in
// one of them would put clicks or the caret on the wrong line. Spacing 20 with yScale 1.5 gives
// 30.
float CMenuTextField::LineStep() const {
    render::CBitmapFont* font = TextFont();
    CMenuMgr2* manager = GetMenuMgr();
    return (font != nullptr ? font->lineSpacing : 36.0f) * (manager != nullptr ? manager->yScale : 1.0f);
}

float CMenuTextField::TextWidth(const std::string& text) const {
    render::CBitmapFont* font = TextFont();
    float w = 0, h = 0;
    if (font != nullptr)
        font->MeasureText(text, w, h, true);
    return w;
}

float CMenuTextField::WidestLine() const {
    float widest = 0;
    for (const std::string& line : lines)
        widest = std::max(widest, TextWidth(line));
    return widest;
}

bool CMenuTextField::WithinReach(int32_t line) const {
    // An index past the end is allowed within MaxLineGap, and callers then grow the list with
    // empty lines. The limit keeps a huge index from allocating that many lines.
    return line >= 0 && static_cast<size_t>(line) < lines.size() + MaxLineGap;
}

bool CMenuTextField::Overflows() const {
    return WidestLine() > areaSize.x || static_cast<float>(lines.size()) * LineStep() > areaSize.y;
}

int32_t CMenuTextField::SliderMaxX() const {
    // A width of 350.7 in an area of 300 gives 50. Text that fits gives 1 and not 0, so a slider
    // running from 0 to this maximum keeps a usable range.
    int32_t v = static_cast<int32_t>(WidestLine() - areaSize.x);
    return v > 0 ? v : 1;
}

int32_t CMenuTextField::SliderMaxY() const {
    int32_t v = static_cast<int32_t>(static_cast<float>(lines.size()) * LineStep() - areaSize.y);
    return v > 0 ? v : 1;
}

// The field's own events may delete it (a script that closes its page): every step after one goes on only while
// the field lives.
void CMenuTextField::OnTextChange() {
    if (FireEventSurvives("ontextchange") && Overflows())
        FireEvent("onmodifysliders");
}

void CMenuTextField::AddText(const std::string& text) {
    if (text.empty())
        return;
    size_t p = 0;
    // Each piece becomes a line of its own; nothing is joined to the existing last line.
    // "ab\r\ncd" yields "ab" and then resumes at 4, past both break characters. A trailing newline
    // leaves p at the text's size, so one more pass adds an empty line.
    while (true) {
        size_t lf = text.find('\n', p);
        std::string piece;
        bool last = lf == std::string::npos;
        if (last) {
            piece = text.substr(p);
        } else {
            size_t cr = text.find('\r', p);
            if (cr != std::string::npos && cr < lf) {
                piece = text.substr(p, cr - p);
                p = cr + 2;
            } else {
                piece = text.substr(p, lf - p);
                p = lf + 1;
            }
        }
        // A negative maximum means no limit. A piece that does not fit is dropped whole, yet later
        // ones are still tried: with 8 of 10 used, "abc" is refused and a following "ab" accepted.
        if (maxCharCount < 0 || charCount + Length(piece) <= maxCharCount) {
            lines.push_back(piece);
            charCount += Length(piece);
        } else if (!FireEventSurvives("onmaxcharoverflow")) {
            return;
        }
        if (last || p > text.size())
            break;
    }
    OnTextChange();
}

void CMenuTextField::SetText(const std::string& text) {
    // Empty text leaves the old contents in place; ClearText is the way to empty the field.
    if (text.empty())
        return;
    lines.clear();
    charCount = 0;
    const uint32_t self = GetHandle();
    AddText(text);
    if (core::IsAlive(this, self))
        SetCaret(0, 0);
}

bool CMenuTextField::SetLineText(int32_t line, const std::string& text) {
    if (!WithinReach(line))
        return false;
    const size_t n = static_cast<size_t>(line);
    const int32_t old = n < lines.size() ? Length(lines[n]) : 0;
    // The replaced line's length is given back first: with 9 of 10 used, a line of 4 may become
    // one of 5. A refusal still returns true, as false only reports a line out of reach.
    if (maxCharCount >= 0 && charCount >= 0 && charCount - old + Length(text) > maxCharCount) {
        FireEvent("onmaxcharoverflow");
        return true;
    }
    if (n >= lines.size())
        lines.resize(n + 1);
    lines[n] = text;
    charCount += Length(text) - old;
    OnTextChange();
    return true;
}

void CMenuTextField::ClearText() {
    lines.clear();
    caretColumn = 0;
    charCount = 0;
}

std::string CMenuTextField::GetText() const {
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        // Breaks go between lines, not after the last, so AddText splits the result into the same
        // lines: "ab", "" and "cd" give "ab\r\n\r\ncd".
        if (i > 0)
            out += "\r\n";
        out += lines[i];
    }
    return out;
}

void CMenuTextField::SetLegalChars(const std::string& chars) {
    legal.fill(false);
    // Through a signed char, bytes above 127 would be negative indexes, hence the cast. The table
    // filters typed characters only; AddText and SetLineText do not consult it.
    for (char c : chars)
        legal[static_cast<uint8_t>(c)] = true;
}

void CMenuTextField::SetCaret(int32_t x, int32_t y) {
    x = std::max(x, 0);
    y = std::max(y, 0);
    if (lines.empty())
        return;
    y = std::min(y, static_cast<int32_t>(lines.size()) - 1);
    const std::string& line = lines[static_cast<size_t>(y)];
    // The column is cut to the new line's length and not remembered: going from column 8 through a
    // line of 3 characters leaves it at 3.
    x = std::min(x, Length(line));
    caretColumn = x;
    caretLine = y;
    const float h = LineStep();
    if (h * static_cast<float>(y + 1) > areaSize.y - textOffset.y)
        textOffset.y = areaSize.y - h * static_cast<float>(y + 1);
    if (h * static_cast<float>(y) + textOffset.y < 0)
        textOffset.y = -h * static_cast<float>(y);
    const float w = TextWidth(line.substr(0, static_cast<size_t>(x)));
    if (w + caretWidth > areaSize.x - textOffset.x) {
        // The character at the caret is brought into view too. With area width 200, 210 before the
        // caret, caret width 2 and a character of 8, the offset is -20, and that character ends
        // exactly at the right edge.
        const float atCaret = x < Length(line) ? TextWidth(line.substr(static_cast<size_t>(x), 1)) : 0.0f;
        textOffset.x = areaSize.x - w - caretWidth - atCaret;
    }
    if (w + textOffset.x < 0)
        textOffset.x = -w;
}

void CMenuTextField::InsertChar(int32_t line, int32_t column, char c) {
    if (maxCharCount >= 0 && charCount >= maxCharCount) {
        FireEvent("onmaxcharoverflow");
        return;
    }
    if (!WithinReach(line))
        return;
    const size_t n = static_cast<size_t>(line);
    if (n >= lines.size())
        lines.resize(n + 1);
    std::string& text = lines[n];
    const size_t at = std::min(static_cast<size_t>(std::max(column, 0)), text.size());
    text.insert(at, 1, c);
    // The insertion has to come first, since SetCaret cuts the column to the line's length and
    // would hold the caret back at the end of a line.
    SetCaret(caretColumn + 1, line);
    ++charCount;
    OnTextChange();
}

void CMenuTextField::DeleteChar(int32_t line, int32_t column, bool forwards) {
    if (lines.empty() || line < 0 || line >= static_cast<int32_t>(lines.size()))
        return;
    const size_t n = static_cast<size_t>(line);
    std::string& text = lines[n];
    column = std::min(std::max(column, 0), Length(text));
    // Read before any edit, because the branches below change the lines. Deleting in a lone empty
    // line returns the field to having no lines at all.
    const bool onlyEmptyLine = lines.size() == 1 && lines[0].empty();
    if (!forwards) {
        if (column > 0) {
            text.erase(static_cast<size_t>(column - 1), 1);
            SetCaret(column - 1, line);
            --charCount;
        } else if (line > 0) {
            // Backspace at the start of a line joins it to the one above: "ab" and "cd" become
            // "abcd" with the caret at column 2. The length must be taken before the append, or
            // the caret would land at 4.
            const int32_t previousLength = Length(lines[n - 1]);
            lines[n - 1] += text;
            lines.erase(lines.begin() + line);
            SetCaret(previousLength, line - 1);
            --charCount;
        } else if (onlyEmptyLine) {
            lines.clear();
            charCount = 0;
        }
    } else if (column == Length(text) && n + 1 < lines.size()) {
        // Delete at the end of a line pulls the next one up. The caret stays where it is, so no
        // forward case calls SetCaret.
        text += lines[n + 1];
        lines.erase(lines.begin() + line + 1);
        --charCount;
    } else if (column == Length(text)) {
        if (onlyEmptyLine) {
            lines.clear();
            charCount = 0;
        }
    } else {
        text.erase(static_cast<size_t>(column), 1);
        --charCount;
    }
    OnTextChange();
}

void CMenuTextField::OnKeyChar(const app::KeyEvent& event) {
    const uint32_t self = GetHandle();
    CMenuIElement::OnKeyChar(event);
    // The base handler may have deleted the field, so survival is tested before editable is read.
    if (!core::IsAlive(this, self) || !editable)
        return;
    if (event.virtualKey == KeyBackspace)
        DeleteChar(caretLine, caretColumn, false);
    else if (event.virtualKey == KeyDelete)
        DeleteChar(caretLine, caretColumn, true);
    if (!core::IsAlive(this, self))
        return;
    const uint8_t c = static_cast<uint8_t>(event.character);
    if (c != 0 && legal[c])
        InsertChar(caretLine, caretColumn, static_cast<char>(c));
}

void CMenuTextField::OnKeyEnter() {
    if (editable && multiline) {
        if (lines.empty()) {
            // Enter in an empty field makes two lines: the empty one the caret was on and the new
            // one below.
            lines.resize(2);
        } else {
            const size_t n = static_cast<size_t>(std::min(caretLine, static_cast<int32_t>(lines.size()) - 1));
            const size_t at = std::min(static_cast<size_t>(caretColumn), lines[n].size());
            // The tail is copied before it is cut off: "abcd" with the caret at 2 becomes "ab" and
            // "cd", and the caret goes to the start of "cd".
            std::string rest = lines[n].substr(at);
            lines[n].erase(at);
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(n) + 1, rest);
        }
        SetCaret(0, caretLine + 1);
        const uint32_t self = GetHandle();
        OnTextChange();
        if (!core::IsAlive(this, self))
            return;
    }
    CMenuIElement::OnKeyEnter();
}

void CMenuTextField::OnKeyUp() {
    SetCaret(caretColumn, caretLine - 1);
    CMenuIElement::OnKeyUp();
}

void CMenuTextField::OnKeyDown() {
    SetCaret(caretColumn, caretLine + 1);
    CMenuIElement::OnKeyDown();
}

// SetCaret clamps the column, so the caret stops at either end of a line and does not pass to a
// neighbouring one.
void CMenuTextField::OnKeyLeft() {
    SetCaret(caretColumn - 1, caretLine);
    CMenuIElement::OnKeyLeft();
}

void CMenuTextField::OnKeyRight() {
    SetCaret(caretColumn + 1, caretLine);
    CMenuIElement::OnKeyRight();
}

int32_t CMenuTextField::LineAt(math::Vec2 point) const {
    const float h = LineStep();
    if (lines.empty() || h <= 0)
        return -1;
    const int32_t k = math::TruncatedToInt32(point.y - areaPos.y - textOffset.y);
    const int32_t line = math::TruncatedToInt32(std::floor(static_cast<float>(k) / h));
    return line >= 0 && line < static_cast<int32_t>(lines.size()) ? line : -1;
}

namespace {

bool InsideArea(math::Vec2 p, math::Vec2 pos, math::Vec2 size) {
    return p.x > pos.x && p.x < pos.x + size.x && p.y > pos.y && p.y < pos.y + size.y;
}

} // namespace

void CMenuTextField::OnMouseMove(math::Vec2 point) {
    if (active && lineSelect)
        overLine = InsideArea(point, areaPos, areaSize) ? LineAt(point) : -1;
    CMenuIElement::OnMouseMove(point);
}

void CMenuTextField::OnMouseLeave() {
    overLine = -1;
    CMenuIElement::OnMouseLeave();
}

void CMenuTextField::OnLButtonUp(math::Vec2 point) {
    if (active) {
        if (lineSelect && InsideArea(point, areaPos, areaSize)) {
            const int32_t line = LineAt(point);
            const bool select = selectedLine == -1 || selectedLine != line;
            selectedLine = select ? line : -1;
            if (!FireEventSurvives(select ? "onlineselect" : "onlinedeselect"))
                return;
        }
        const uint32_t self = GetHandle();
        SetFocus();
        if (!core::IsAlive(this, self))
            return;
    }
    CMenuIElement::OnLButtonUp(point);
}

void CMenuTextField::UpdateLayout() {
    if (Overflows() && !FireEventSurvives("onmodifysliders"))
        return;
    CMenuIElement::UpdateLayout();
}

void CMenuTextField::Draw(const MenuFrame& parent) {
    currentTexture = InteractiveTexture();
    const WorldFrame world = ComputeWorldFrame(parent);
    CMenuMgr2* manager = GetMenuMgr();
    render::CRenderDevice* device = render::GetRenderDevice();
    if (visible) {
        DrawBody(parent, world);
        DrawLabel(parent, world);
        if (manager != nullptr && device != nullptr) {
            const math::Vec2 s = manager->ScreenScale();
            const math::Vec2 acc = GetAccumulatedScale();
            const math::Vec2 corner = Place(parent, world, position + areaPos);
            int64_t x = static_cast<int64_t>(corner.x * s.x), y = static_cast<int64_t>(corner.y * s.y);
            int64_t w = static_cast<int64_t>(areaSize.x * acc.x * s.x);
            int64_t h = static_cast<int64_t>(areaSize.y * acc.y * s.y);
            platform::gfx::Viewport saved;
            device->Transforms().GetViewport(saved);
            // The far edges are taken before x and y are moved inside the saved viewport. A corner
            // at -50 with width 200 must end at 150, leaving 150 visible; in the other order it
            // would end at 200. Signed 64-bit numbers hold such negative corners, which the
            // viewport's unsigned fields cannot.
            const int64_t right = std::min<int64_t>(x + w, int64_t{saved.x} + saved.width);
            const int64_t bottom = std::min<int64_t>(y + h, int64_t{saved.y} + saved.height);
            x = std::max<int64_t>(x, saved.x);
            y = std::max<int64_t>(y, saved.y);
            // An empty overlap draws nothing; its width or height would wrap to a huge unsigned
            // number.
            if (right > x && bottom > y) {
                platform::gfx::Viewport clip = saved;
                clip.x = static_cast<uint32_t>(x);
                clip.y = static_cast<uint32_t>(y);
                clip.width = static_cast<uint32_t>(right - x);
                clip.height = static_cast<uint32_t>(bottom - y);
                device->Transforms().SetViewport(clip);
                if (!lines.empty())
                    DrawTextLines(parent, world);
                if (editable && hasFocus)
                    DrawCaret(parent, world);
                if (lineSelect)
                    DrawLineSelect(parent, world);
                // The children drawn below must not inherit the clip.
                device->Transforms().SetViewport(saved);
            }
        }
    }
    DrawChildren(MenuFrame{world.origin, world.pivot, transform});
}

void CMenuTextField::DrawTextLines(const MenuFrame& parent, const WorldFrame& world) {
    render::CBitmapFont* font = TextFont();
    CMenuMgr2* manager = GetMenuMgr();
    if (font == nullptr || manager == nullptr)
        return;
    const math::Vec2 s = manager->ScreenScale();
    const math::Vec2 acc = GetAccumulatedScale();
    const float h = LineStep();
    float anchorX = 0;
    // Flag 1 anchors at the right edge and 2 at the middle: an area of 200 starting at 10 gives
    // 210 and 110, against 10 for the rest.
    switch (textDrawFlags) {
    case 0:
        anchorX = areaPos.x + textOffset.x;
        break;
    case 1:
        anchorX = areaPos.x + textOffset.x + areaSize.x;
        break;
    case 2:
        anchorX = areaPos.x + textOffset.x + areaSize.x * 0.5f;
        break;
    default:
        anchorX = areaPos.x + textOffset.x;
        break;
    }
    size_t first = 0, last = multiline ? lines.size() : 1;
    if (multiline && textOffset.y < 0 && h > 0) {
        const int32_t k = math::TruncatedToInt32(std::floor(-textOffset.y / (h * acc.y)));
        if (k > 0)
            first = static_cast<size_t>(k - 1);
    }
    font->SetScale(acc.x * s.x, acc.y * s.y);
    font->blendType = static_cast<uint32_t>(textBlendType);
    for (size_t i = first; i < last && i < lines.size(); ++i) {
        const math::Vec2 anchor{anchorX, areaPos.y + textOffset.y + static_cast<float>(i) * h};
        const math::Vec2 p = Place(parent, world, position + anchor);
        font->DrawText(p.x * s.x, p.y * s.y, textColor, lines[i], static_cast<uint32_t>(textDrawFlags), 0);
    }
    // The font may be the device's system font, which other elements use too, so its blend type
    // and scale are put back.
    font->blendType = 0;
    font->SetScale(1.0f, 1.0f);
}

void CMenuTextField::DrawLineSelect(const MenuFrame& parent, const WorldFrame& world) {
    const float h = LineStep();
    TexRect none;
    auto highlight = [&](int32_t line, uint32_t color) {
        if (line < 0)
            return;
        const float top = areaPos.y + static_cast<float>(line) * h + textOffset.y;
        DrawRect(parent, world, position + math::Vec2{areaPos.x, top},
                 position + math::Vec2{areaPos.x + areaSize.x, top + h}, none, color, 5);
    };
    // The line under the pointer comes second, so its colour lies on top when it is also the
    // selected one.
    highlight(selectedLine, selectedLineColor);
    highlight(overLine, overLineColor);
}

void CMenuTextField::DrawCaret(const MenuFrame& parent, const WorldFrame& world) {
    const float h = LineStep();
    std::string before;
    // The column is cut to the line's present length, because SetLineText can shorten a line
    // without moving the caret. With no such line the caret stands at the left.
    if (caretLine >= 0 && caretLine < static_cast<int32_t>(lines.size()))
        before = lines[static_cast<size_t>(caretLine)].substr(
            0, static_cast<size_t>(std::min(caretColumn, Length(lines[static_cast<size_t>(caretLine)]))));
    const float x = areaPos.x + textOffset.x + TextWidth(before);
    const float y = areaPos.y + textOffset.y + h * static_cast<float>(caretLine);
    if (y < areaPos.y - h || y > areaPos.y + areaSize.y + h)
        return;
    TexRect none;
    DrawRect(parent, world, position + math::Vec2{x, y}, position + math::Vec2{x + caretWidth, y + h}, none, caretColor,
             caretBlendType);
}

} // namespace ui
