/*
 * Draws rectangular text windows over the screen: a plain background, a grid of text cells, and a
 * scrolling list of lines that fade out. DrawClipped narrows the device viewport to the visible
 * part of the window and then calls Draw, where both text windows lay down the base background
 * before their own text. Printing only stores text, colour and timing in the window; nothing
 * reaches the device until the next draw. The text is drawn with one font taken from the render
 * device, so its blend type is set before use and put back to BlendNone afterwards.
 */
#include "render/textwindow.h"

#include <algorithm>
#include <cmath>

#include "core/classlist.h"
#include "render/bitmapfont.h"
#include "render/deviceguards.h"
#include "render/renderdevice.h"
#include "render/rendermode.h"

namespace render {

namespace {

// An index outside the range goes to the last entry, not the nearest one: with a count of 4, both
// -1 and 9 give 3. The count must be at least 1.
int32_t ClampIndex(int32_t value, int32_t count) {
    return value < 0 || value >= count ? count - 1 : value;
}

} // namespace

// ---- CBaseWindow -------------------------------------------------------------------------------------------------

CBitmapFont* CBaseWindow::Font() {
    CRenderDevice* device = GetRenderDevice();
    return device ? device->Builtins().StatsFont() : nullptr;
}

// Intersects the window with the screen rectangle; out is written only on success. A window at x
// -10 and 100 wide on a screen starting at 0 gives left 0, right 90 and a viewport 90 wide.
bool CBaseWindow::ClipRect(const platform::gfx::Viewport& screen, platform::gfx::Viewport& out) const {
    if (!show || width <= 0 || height <= 0)
        return false;
    // The viewport must lie on the screen: a window partly off it is clipped at the edge.
    const int32_t left = std::max(x, static_cast<int32_t>(screen.x));
    const int32_t top = std::max(y, static_cast<int32_t>(screen.y));
    const int32_t right = std::min(x + width, static_cast<int32_t>(screen.x + screen.width));
    const int32_t bottom = std::min(y + height, static_cast<int32_t>(screen.y + screen.height));
    if (right <= left || bottom <= top)
        return false;
    out = platform::gfx::Viewport{static_cast<uint32_t>(left),
                                  static_cast<uint32_t>(top),
                                  static_cast<uint32_t>(right - left),
                                  static_cast<uint32_t>(bottom - top),
                                  0.0f,
                                  1.0f};
    return true;
}

bool CBaseWindow::DrawClipped(float dt) {
    if (!show || width <= 0 || height <= 0)
        return false;
    CRenderDevice* device = GetRenderDevice();
    // Without a ready device there is no viewport to narrow, but Draw is still called and the
    // window counts as drawn.
    if (device == nullptr || !device->IsReady()) {
        Draw(dt);
        return true;
    }
    // The guard must exist before SetViewport, because the viewport it saved is the screen the
    // window is clipped against.
    ViewportGuard screen(*device);
    platform::gfx::Viewport rect;
    if (!ClipRect(screen.Saved(), rect)) {
        screen.Dismiss(); // nothing was changed
        return false;
    }
    device->Transforms().SetViewport(rect);
    Draw(dt);
    return true;
}

// The quad has the window's full size and position even when partly off screen; the viewport cuts
// it, so the texture is not squeezed. A back colour of 0 means no background, and without a
// texture the quad is plain colour with default coordinates.
void CBaseWindow::Draw(float) {
    CRenderDevice* device = GetRenderDevice();
    if (device == nullptr || !device->IsReady() || backColor == 0)
        return;
    device->Textures().SetTexture(backTexture, 0);
    device->States().SetRenderMode(BlendAlphaBlend, 0, -1);
    const bool textured = backTexture > 0;
    device->Draws().DrawQuad2D(static_cast<float>(x), static_cast<float>(y), static_cast<float>(width),
                               static_cast<float>(height), textured ? texU : 0, textured ? texV : 0,
                               textured ? texDU : 1, textured ? texDV : 1, backColor, 0);
}

// Resets the coordinates to the whole texture, so a rectangle has to be set after the texture.
void CBaseWindow::SetBackTexture(int index) {
    backTexture = index < 0 ? 0 : index;
    texU = texV = 0;
    texDU = texDV = 1;
}

// Takes texels and stores fractions of the current back texture: u 64 on a texture 256 wide
// becomes 0.25. When no size is known, the values are stored as given.
void CBaseWindow::SetBackTextureRect(float u, float v, float du, float dv) {
    uint32_t w = 0, h = 0;
    if (CRenderDevice* device = GetRenderDevice();
        device != nullptr && device->Textures().GetTextureSize(backTexture, w, h)) {
        if (w != 0) {
            u /= static_cast<float>(w);
            du /= static_cast<float>(w);
        }
        if (h != 0) {
            v /= static_cast<float>(h);
            dv /= static_cast<float>(h);
        }
    }
    texU = u;
    texV = v;
    texDU = du;
    texDV = dv;
}

// ---- CTabWindow --------------------------------------------------------------------------------------------------

CTabWindow::CTabWindow() {
    RebuildCells();
}

void CTabWindow::RebuildCells() {
    cells.assign(static_cast<size_t>(rows) * static_cast<size_t>(columns), TextCell{});
}

// Discards all cell text. Both sides stay at 1 or more because Draw divides by them.
void CTabWindow::SetGrid(int32_t rowCount, int32_t columnCount) {
    rows = std::clamp(rowCount, 1, MaxGridSide);
    columns = std::clamp(columnCount, 1, MaxGridSide);
    RebuildCells();
}

void CTabWindow::SetTab(int32_t row, int32_t column) {
    curRow = ClampIndex(row, rows);
    curColumn = ClampIndex(column, columns);
}

void CTabWindow::Print(std::string_view text) {
    // A grid made smaller may have left the current cell outside it.
    curRow = ClampIndex(curRow, rows);
    curColumn = ClampIndex(curColumn, columns);
    TextCell& cell = cells[static_cast<size_t>(curRow) * static_cast<size_t>(columns) + static_cast<size_t>(curColumn)];
    // Replaces what the cell held, cut to MaxTextLength. Colour and alignment are copied now, so
    // later changes to the window's settings leave this cell alone.
    cell.text.assign(text.substr(0, MaxTextLength));
    cell.color = textColor;
    cell.align = textAlign;
}

// Prints into another cell without moving the current one that Print uses.
void CTabWindow::TabPrint(std::string_view text, int32_t row, int32_t column) {
    const int32_t keepRow = curRow, keepColumn = curColumn;
    SetTab(row, column);
    Print(text);
    curRow = keepRow;
    curColumn = keepColumn;
}

// Cells are stored row by row: with 4 columns, row 1 column 2 is entry 6.
const TextCell& CTabWindow::Cell(int32_t row, int32_t column) const {
    return cells[static_cast<size_t>(ClampIndex(row, rows)) * static_cast<size_t>(columns) +
                 static_cast<size_t>(ClampIndex(column, columns))];
}

void CTabWindow::Draw(float dt) {
    CBaseWindow::Draw(dt);
    CRenderDevice* device = GetRenderDevice();
    if (device == nullptr || !device->IsReady())
        return;
    // Whole-pixel division leaves any remainder at the bottom and right: a width of 100 in 3
    // columns gives 33 each and one spare pixel.
    const int32_t rowHeight = height / rows;
    const int32_t columnWidth = width / columns;
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    if (showGrid) {
        // The background may have left its texture bound; the grid lines need plain white.
        device->Textures().SetTexture(0, 0);
        for (int32_t i = 1; i < rows; ++i)
            device->Draws().DrawQuad2D(fx, fy + static_cast<float>(i * rowHeight), static_cast<float>(width), 1.0f, 0,
                                       0, 1, 1, 0xFFFFFFFFu, 0);
        for (int32_t i = 1; i < columns; ++i)
            device->Draws().DrawQuad2D(fx + static_cast<float>(i * columnWidth), fy, 1.0f, static_cast<float>(height),
                                       0, 0, 1, 1, 0xFFFFFFFFu, 0);
    }
    CBitmapFont* font = Font();
    if (font == nullptr)
        return;
    font->blendType = BlendAlphaBlend;
    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t c = 0; c < columns; ++c) {
            const TextCell& cell =
                cells[static_cast<size_t>(r) * static_cast<size_t>(columns) + static_cast<size_t>(c)];
            float anchor = fx + static_cast<float>(c * columnWidth);
            // The anchor is the cell's left edge, right edge or middle; right wins if both flags
            // are set.
            if (cell.align & AlignRight)
                anchor += static_cast<float>(columnWidth);
            else if (cell.align & AlignCentre)
                anchor += static_cast<float>(columnWidth) * 0.5f;
            font->DrawText(anchor, fy + static_cast<float>(r * rowHeight), cell.color, cell.text, cell.align, 0);
        }
    }
    font->blendType = BlendNone;
}

// ---- CTextWindow -------------------------------------------------------------------------------------------------

CTextWindow::CTextWindow() {
    SetLineCount(1);
}

// Drops all text. The current line becomes the last entry, which is the bottom row while firstLine
// is 0.
void CTextWindow::SetLineCount(int32_t count) {
    lineCount = std::clamp(count, 1, MaxLines);
    lines.assign(static_cast<size_t>(lineCount), TextLine{});
    currentLine = lineCount - 1;
    firstLine = std::clamp(firstLine, 0, lineCount - 1);
}

// Colour and time belong to the whole line, so each non-empty piece recolours it and restarts its
// countdown. Text beyond MaxTextLength is dropped.
void CTextWindow::Append(std::string_view piece) {
    if (piece.empty())
        return;
    TextLine& line = lines[static_cast<size_t>(currentLine)];
    const size_t room = MaxTextLength - std::min(line.text.size(), MaxTextLength);
    line.text.append(piece.substr(0, room));
    line.color = textColor;
    line.remaining = showTime + fadeTime;
    // A line shown for ever that fades for ever less than that stays shown for ever.
    if (std::isnan(line.remaining))
        line.remaining = showTime;
}

// The lines form a ring. With 4 lines, first 0 and current 3, current becomes 0 and first 1: the
// oldest line is emptied and reused at the bottom, and the others move up a row without being
// copied.
void CTextWindow::NewLine() {
    currentLine = (currentLine + 1) % lineCount;
    if (currentLine == firstLine)
        firstLine = (firstLine + 1) % lineCount;
    lines[static_cast<size_t>(currentLine)].text.clear();
    newLinePending = false;
}

// A line break at the very end is only remembered, and the next Print carries it out. Printing
// "a\nb\n" therefore leaves b on the bottom row instead of an empty line.
void CTextWindow::Print(std::string_view text, size_t length) {
    text = text.substr(0, std::min(length, text.size()));
    if (newLinePending)
        NewLine();
    size_t start = 0;
    for (size_t br = text.find('\n'); br != std::string_view::npos; br = text.find('\n', start)) {
        Append(text.substr(start, br - start));
        start = br + 1;
        if (start < text.size())
            NewLine();
        else
            newLinePending = true;
    }
    Append(text.substr(std::min(start, text.size())));
}

uint32_t CTextWindow::FadedColor(const TextLine& line) const {
    const float r = line.remaining;
    if (r <= 0)
        return 0;
    if (r > fadeTime || fadeTime <= 0)
        return line.color;
    // A fade that lasts for ever has only begun: its weight is full.
    const float share = r / fadeTime;
    // Only the top byte, alpha, fades to 0; the other channels mix with themselves. With half the
    // fade left the weight is 127, so alpha 255 becomes 126, while a colour channel of 255 becomes
    // 254 through the division by 256.
    const auto w = share < 1.0f ? static_cast<uint32_t>(std::max(share * 255.0f, 0.0f)) : 255u;
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t c = (line.color >> shift) & 0xFF;
        const uint32_t c0 = shift == 24 ? 0 : c;
        out |= ((c * w + c0 * (255 - w)) / 256 & 0xFF) << shift;
    }
    return out;
}

// Counts from the top row shown, not from the start of the storage; i must not be negative.
const TextLine& CTextWindow::Line(int32_t i) const {
    return lines[static_cast<size_t>((firstLine + i) % lineCount)];
}

void CTextWindow::Draw(float dt) {
    CBaseWindow::Draw(dt);
    CBitmapFont* font = Font();
    if (font == nullptr)
        return;
    font->blendType = BlendAlphaBlend;
    for (int32_t i = 0; i < lineCount; ++i) {
        TextLine& line = lines[static_cast<size_t>((firstLine + i) % lineCount)];
        const uint32_t colour = FadedColor(line);
        // The colour was taken before this step, so a new line is first shown with its full time.
        // Lines age only here: while the window is not drawn, their time stands still.
        if (line.remaining > 0)
            line.remaining -= dt;
        font->DrawText(static_cast<float>(x), static_cast<float>(y) + static_cast<float>(i) * font->LineHeight(),
                       colour, line.text, TextDrawFlags::Left, 0);
    }
    font->blendType = BlendNone;
}

} // namespace render
